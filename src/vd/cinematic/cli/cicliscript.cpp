// The cinematic script: the byte stream parsed into statement records, the groups the
// server starts, the timed events that run as the clock reaches them, the camera keys
// with their tokens, and the sounds and characters the scene touched, put back when it
// goes.
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/cinematic/cli/ciclilocal.h"
#include "vd/cinematic/cli/cicliscript.h"
#include "vd/ui/uimsg.h"

namespace {

const float    PI                  = 3.14159265358979f;
const float    TWO_PI              = 2 * PI;

// Key motion flags.
const uint32_t MOTION_EASE_CUBIC   = 0x01;
const uint32_t MOTION_DECREASING   = 0x02;
const uint32_t MOTION_INCREASING   = 0x04;
const uint32_t MOTION_EASE_ROOT    = 0x08;
const uint32_t MOTION_FOLLOW       = 0x10;
const uint32_t MOTION_MOVES        = 0x20;
const uint32_t MOTION_RESOLVE      = 0x40;
const uint32_t MOTION_READY        = 0x80;
const uint32_t MOTION_DIRECTION    = MOTION_DECREASING | MOTION_INCREASING;
// Both bits together mark a key that tracks its character continuously. CINE_LOOK_AT_CHARACTER
// gets RESOLVE alone, so tests for following must compare against the whole mask.
const uint32_t MOTION_FOLLOWS      = MOTION_FOLLOW | MOTION_RESOLVE;

// Sound types of the statements' plays and of the volume categories 0..3.
const unsigned SOUND_CATEGORIES    = 4;
const unsigned s_categoryTypes[SOUND_CATEGORIES] = { 0, 1, 3, 4 };
const uint32_t PLAY_PRIORITY       = 0x2000;
const uint32_t PLAY_LIP_SYNC       = 0x10000;

const uint32_t SOUND_VALUE_SCRIPT  = 0x302FD00D;   // 1 while a script exists
const uint32_t SOUND_CALLBACK_LINE = 0x9F04894D;   // the dialogue's cue for the second line
const uint32_t SECOND_LINE_MS      = 10000;
const TextId   TEXT_SAY            = 754;          // %str1%: %str2%

// Repeats can feed each other: a script that schedules or repeats more than this is not
// a scene.
const unsigned EVENTS_MAX          = 8192;
const unsigned REPEATS_MAX         = 8192;
// Larger than REPEATS_MAX, so the limit test in Repeat goes on succeeding once this is stored,
// while the message is logged a single time.
const unsigned REPEATS_ENDED       = ~0u;

// The colours of statements 12 and 86.
struct Colour {
    uint8_t red, green, blue, alpha, fadeFlags;
};
const Colour s_colours[] = {
    { 0, 0, 0, 255, 7 }, { 0, 24, 3, 140, 7 }, { 0, 0, 0, 85, 7 }, { 40, 140, 255, 35, 4 }, { 0, 5, 30, 70, 7 },
    { 255, 85, 0, 20, 4 }, { 240, 0, 80, 90, 4 }, { 94, 38, 18, 255, 7 }, { 255, 255, 255, 240, 4 },
    { 255, 255, 255, 255, 4 },
};
const uint32_t FADE_BLACK       = 0xFF000000;
const uint32_t FADE_BLACK_FLAGS = 7;

// Statements scheduled as timed events, and those a Repeat replays.
bool IsTimed (uint32_t s) {
    return s == 1 || (s >= 10 && s <= 22) || s == 27 || s == 28 || s == 34 || s == 37 || s == 40 || s == 41 ||
        s == 44 || (s >= 50 && s <= 58) || s == 76 || (s >= 82 && s <= 86) || s == 89 || s == 90;
}

// A subset of IsTimed. The sound statements 14 to 19 are left out, so a loop does not start them
// again. The repeat statement has to pass this test itself, or a loop would end after one round.
bool IsRepeated (uint32_t s) {
    return s == 1 || (s >= 10 && s <= 12) || s == 34 || s == 40 || s == 41 || s == 50 || s == 51 ||
        (s >= 54 && s <= 58) || s == 76 || s == 89 || s == 90;
}

// Records hold raw 32-bit words whatever the field's type, and this turns a word written with
// CineFloatBits back into its float. The memcpy avoids the undefined behaviour of reading it
// through a float pointer.
float Bits (uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// The result is wrapped, so 270 degrees comes out as about -1.571, the same direction as -90.
float DegreesToRadians (int32_t degrees) {
    return CineWrapAngle((float)degrees * PI / 180);
}

// The input is a share from 0 to 1, and both curves keep those ends. Halfway in time, the cubic
// has covered 0.125 of the way (slow start) and the root about 0.79 (fast start).
float Ease (uint32_t flags, float f) {
    if (flags & MOTION_EASE_CUBIC)
        return f * f * f;
    if (flags & MOTION_EASE_ROOT)
        return std::pow(f, 0.333f);
    return f;
}

// The share of the way from t1 to t2 at t (1 for equal times).
float Share (float t, float t1, float t2) {
    // Also keeps the division below from dividing by zero. Between times 2 and 4, a t of 3 gives
    // 0.5; a t outside the pair is held at 0 or 1, so keys are not overshot.
    if (t2 <= t1)
        return 1;
    const float f = (t - t1) / (t2 - t1);
    return f < 0 ? 0 : f > 1 ? 1 : f;
}

// The motion word's bits 3 and 4 pick the easing, bits 1 and 2 the yaw direction, and any nonzero
// value means the camera moves. For an angle key, 0x0B gives MOVES, EASE_CUBIC and DECREASING; 0
// leaves a cut at the key's time. A follow key ignores the word and so has no MOVES: the view
// jumps to it.
uint32_t MotionFlags (uint32_t statement, uint32_t motion) {
    if (statement == CINE_LOOK_AT_FOLLOW)
        return MOTION_FOLLOWS;
    uint32_t flags = 0;
    if (motion) {
        flags = MOTION_MOVES;
        switch ((motion >> 3) & 3) {
            case 0: break;
            case 1: flags |= MOTION_EASE_CUBIC; break;
            default: flags |= MOTION_EASE_ROOT; break;
        }
        if (statement == CINE_CAMERA_ANGLE || statement == CINE_CAMERA_ANGLE_START) {
            if ((motion & 6) == 2)
                flags |= MOTION_DECREASING;
            else if (motion & 4)
                flags |= MOTION_INCREASING;
        }
    }
    if (statement == CINE_LOOK_AT_CHARACTER)
        flags |= MOTION_RESOLVE;
    return flags;
}

void LogInvalid (const char why[]) {
    LogMsg(2, "Invalid cinematic script received (%s)", why);
}

// The second line of statement 41, shown when the dialogue's sound calls for it.
TArray<wchar_t> s_secondLine(128);

// Can run at any time between ScriptCreate and ScriptDestroy, also when no statement 41 has stored
// a line yet, hence the test for an empty array. The buffer is shared by the whole file and not
// kept per script.
void OnSecondLineCue (void *) {
    if (!s_secondLine.Count())
        return;
    CinematicSubtitle subtitle = { s_secondLine.Ptr(), SECOND_LINE_MS };
    CineBroadcast(CINEMATIC_UI_MSG_SUBTITLE, &subtitle);
}

} // namespace

// fmod leaves a value strictly between -2 pi and 2 pi with the sign of the input, so one
// correction is enough to bring it into -pi to pi.
float CineWrapAngle (float radians) {
    radians = std::fmod(radians, TWO_PI);
    if (radians > PI)
        radians -= TWO_PI;
    else if (radians < -PI)
        radians += TWO_PI;
    return radians;
}

//===========================================================================
// Parsing
//===========================================================================
namespace {

class CReader {
public:
    CReader (const uint8_t data[], unsigned bytes) : m_data(data), m_bytes(bytes) {}
    bool     More () const { return m_at < m_bytes; }
    // False past the end (nothing read).
    bool Read (unsigned width, uint32_t * value) {
        // m_at never passes m_bytes, so the unsigned subtraction cannot wrap; comparing m_at +
        // width instead could overflow.
        if (m_bytes - m_at < width)
            return false;
        uint32_t v = 0;
        // The lowest byte comes first: bytes 0x10 0x27 read as a 16-bit field give 0x2710, which
        // is 10000.
        for (unsigned i = 0; i < width; ++i)
            v |= (uint32_t)m_data[m_at + i] << (8 * i);
        m_at += width;
        *value = v;
        return true;
    }
    // A run of 16-bit words up to and including a 0 word, appended to the pool.
    bool ReadString (TArray<wchar_t> * pool, uint32_t * index) {
        // The terminator is looked for before anything is copied, so a string that breaks off
        // leaves both the pool and the read position untouched. Words are counted from the current
        // position, which may be odd; they are built from two bytes and need no alignment.
        for (unsigned at = m_at; m_bytes - at >= 2; at += 2) {
            if (m_data[at] || m_data[at + 1])
                continue;
            *index = pool->Count();
            for (; m_at <= at; m_at += 2)
                pool->Add((wchar_t)(m_data[m_at] | m_data[m_at + 1] << 8));
            return true;
        }
        return false;
    }

private:
    const uint8_t * m_data;
    unsigned        m_bytes;
    unsigned        m_at = 0;
};

// Reads one record's fields into rec; false (logged) when the data breaks off or the
// statement is unknown.
bool ReadRecord (CReader * reader, bool loopIds, TArray<wchar_t> * pool, CineRecord * rec) {
    uint32_t statement;
    if (!reader->Read(1, &statement))
        return false;
    // Records carry no length, so the definition is what tells where one ends. An unknown
    // statement therefore cannot be skipped and parsing has to stop there.
    const CineStatementDef * def = CineStatementFind(statement);
    if (!def) {
        LogMsg(2, "Invalid cinematic script received (statement %u has no definition)", statement);
        return false;
    }
    *rec = CineRecord{};
    rec->statement = statement;
    // The statement number was the first field.
    for (unsigned i = 1; i < CINE_FIELDS_MAX && def->fields[i].target != CINE_TO_END; ++i) {
        const CineField field = def->fields[i];
        // The stream holds loop ids when its first byte is nonzero. Without them the field takes
        // up no bytes, so it must be passed over before the read, or all later fields would be
        // taken from the wrong place.
        if (field.target == CINE_TO_LOOP_ID && !loopIds)
            continue;
        uint32_t value;
        bool read;
        switch (field.encoding) {
            case CINE_ENC_BYTE:   read = reader->Read(1, &value); break;
            case CINE_ENC_U16:    read = reader->Read(2, &value); break;
            case CINE_ENC_U32:
            case CINE_ENC_U32B:   read = reader->Read(4, &value); break;
            // For a string, the value stored in the record is its index in the pool. An index
            // stays good when the pool grows and moves, where a pointer would not.
            case CINE_ENC_STRING: read = reader->ReadString(pool, &value); break;
            default:
                LogMsg(2, "Invalid cinematic script received (encoding %u)", field.encoding);
                return false;
        }
        if (!read) {
            LogInvalid("a field runs past the end");
            return false;
        }
        // Floats from integers keep their sign: positions lie on both sides of 0.
        switch (field.target) {
            case CINE_TO_STATEMENT: break;
            case CINE_TO_LOOP_ID:   rec->loopId = value; break;
            case CINE_TO_GROUP:     rec->group = value; break;
            // Milliseconds become seconds, the unit of the script's clock: 2500 gives 2.5.
            case CINE_TO_TIME:      rec->time = (float)value / 1000; break;
            case CINE_TO_A_FLOAT:   rec->a = CineFloatBits((float)(int32_t)value); break;
            // The reader returns unsigned values, so the cast to the field's own width brings the
            // sign back: 0xFFA6 becomes -90 before it is turned into radians.
            case CINE_TO_B_ANGLE16: rec->b = CineFloatBits(DegreesToRadians((int16_t)value)); break;
            case CINE_TO_C_ANGLE8:  rec->c = CineFloatBits(DegreesToRadians((int8_t)value)); break;
            case CINE_TO_D:         rec->d = value; break;
            case CINE_TO_A_ANGLE8:  rec->a = CineFloatBits(DegreesToRadians((int8_t)value)); break;
            case CINE_TO_B: case CINE_TO_B2: case CINE_TO_B3: rec->b = value; break;
            case CINE_TO_A: case CINE_TO_A2: case CINE_TO_A3: rec->a = value; break;
            case CINE_TO_C: case CINE_TO_C2: rec->c = value; break;
            case CINE_TO_B_FLOAT:   rec->b = CineFloatBits((float)(int32_t)value); break;
            case CINE_TO_C_FLOAT:   rec->c = CineFloatBits((float)(int32_t)value); break;
            case CINE_TO_D_FLOAT:   rec->d = CineFloatBits((float)(int32_t)value); break;
            default:
                LogMsg(2, "Invalid cinematic script received (target %u)", field.target);
                return false;
        }
    }
    return true;
}

} // namespace

// Tokens stay unique, so the searches can stop at the first match. As definitions are handled
// while parsing, the last one for a token holds for the whole script, even for records that stand
// before it.
static void DefinePosition (CineScript * script, uint32_t token, const MathVec3 & point) {
    for (unsigned i = 0; i < script->positions.Count(); ++i) {
        if (script->positions[i].token == token) {
            script->positions[i].point = point;
            return;
        }
    }
    script->positions.Add({ token, point });
}

static void Parse (CineScript * script, const uint8_t data[], unsigned bytes) {
    if (bytes < 1) {
        LogInvalid("no data");
        return;
    }
    CReader reader(data, bytes);
    uint32_t loopIds;
    reader.Read(1, &loopIds);
    CineRecord rec;
    // Stops at the first record that cannot be read but keeps those before it, so a damaged script
    // still plays its sound part.
    while (reader.More() && ReadRecord(&reader, loopIds != 0, &script->pool, &rec)) {
        if (rec.statement == CINE_POSITION_DEFINE) {
            // Positions go to the token table and not to the records, so they belong to no group
            // and are known before any group starts.
            DefinePosition(script, rec.a, { Bits(rec.b), Bits(rec.c), Bits(rec.d) });
        }
        else if (rec.statement == CINE_POSITION_GROUND) {
            const float x = Bits(rec.b), y = Bits(rec.c);
            // The stream gives x and y alone; the height is taken from the ground once, here, and
            // stays fixed afterwards.
            DefinePosition(script, rec.a, { x, y, CineGroundAltitude(x, y) });
        }
        else {
            script->records.Add(rec);
        }
    }

    // Each group's records lie together; a group met again ends the valid part.
    unsigned count = 0;
    // Cuts the records into runs of equal group number. For groups 0, 0, 2, 2, 0 the second run of
    // 0 stops the loop at count 4, giving group 0 first 0 and count 2, and group 2 first 2 and
    // count 2.
    for (; count < script->records.Count(); ++count) {
        const uint32_t group = script->records[count].group;
        if (count && group == script->records[count - 1].group)
            continue;
        // A nonzero count means the group already had its run. Numbers that were skipped over hold
        // a count of 0 from the fill below, so they can still be met for the first time later.
        if (group < script->groups.Count() && script->groups[group].count) {
            LogMsg(2, "Invalid cinematic script received (group %u is not contiguous)", group);
            break;
        }
        if (group >= script->groups.Count()) {
            const unsigned old = script->groups.Count();
            script->groups.SetCount(group + 1);
            for (unsigned i = old; i <= group; ++i)
                script->groups[i] = CineGroup{ 0, 0 };
        }
        script->groups[group].first = count;
        // Counted below once the run is known.
        script->groups[group].count = 1;
    }
    // Must come before the counting loop: a record past the break would stretch its group's count
    // over the records of other groups.
    script->records.SetCount(count);
    for (unsigned i = 0; i < count; ++i) {
        CineGroup & group = script->groups[script->records[i].group];
        // Rewritten for each record of the run, so the last one leaves the full length: with first
        // 2, the record at 3 sets the count to 2.
        group.count = i - group.first + 1;
    }
}

//===========================================================================
// Creation and end
//===========================================================================
CineScript * ScriptCreate (const uint8_t data[], unsigned bytes) {
    CineScript * script = new CineScript;
    script->fov = script->startFov = CINE_DEFAULT_FOV;
    Parse(script, data, bytes);
    CineCallbackAdd(SOUND_CALLBACK_LINE, OnSecondLineCue);
    CineGlobalValueSet(SOUND_VALUE_SCRIPT, 1);
    return script;
}

// Undoes what the script left in the world as well as freeing it. The sounds and lip-syncing
// agents were noted by PlaySound as they started; the characters are those ScriptDefineCharacter
// holds, and they go back to full with no fade time.
void ScriptDestroy (CineScript * script) {
    if (!script)
        return;
    for (unsigned i = 0; i < script->lipSyncAgents.Count(); ++i)
        CineCharStopLipSync(script->lipSyncAgents[i]);
    for (unsigned i = 0; i < script->sounds.Count(); ++i)
        CineSoundStop(script->sounds[i]);
    CineGlobalValueSet(SOUND_VALUE_SCRIPT, 0);
    // Removed before the stored line is cleared, so the cue is no longer registered once the
    // script is gone.
    CineCallbackRemove(SOUND_CALLBACK_LINE);
    for (unsigned i = 0; i < script->characters.Count(); ++i)
        CineCharFade(script->characters[i].agent, 1, 0);
    s_secondLine.Clear();
    CinePostFadeOut(0);
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type)
        CineTypeFade(type, 1, 250);
    delete script;
}

// Releases the memory and nothing else: sounds, characters, the cue and the global value are left
// as they are, unlike in ScriptDestroy.
void ScriptFree (CineScript * script) {
    delete script;
}

void ScriptBegin (CineScript * script) {
    script->flags |= CINE_SCRIPT_BEGUN;
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type) {
        // The volume has to be read before the fade, as ScriptEnd hands this saved value back.
        script->savedVolumes[type] = CineTypeVolumeGet(type);
        CineTypeFade(type, 1, 0);
    }
    ScriptCaptureCamera(script);
}

void ScriptEnd (CineScript * script) {
    // The flag is set by statement 13, the one that fades sound categories. A script that ran none
    // has no volumes to put back.
    if (!(script->flags & CINE_SCRIPT_VOLUMES))
        return;
    for (unsigned type = 0; type < SND_NUM_TYPES; ++type) {
        CineTypeVolumeSet(type, script->savedVolumes[type]);
        CineTypeFade(type, 1, 0);
    }
}

// Drops all keys and pending events and puts the camera at its starting values. The current flags
// must fall together with the key lists, since ScriptAdvance reads element 0 of a list on the
// strength of its flag.
void ScriptStop (CineScript * script) {
    script->flags |= CINE_SCRIPT_FINISH;
    script->angles.Clear();
    script->fovs.Clear();
    script->lookAts.Clear();
    script->events.Clear();
    script->angle = script->startAngle;
    script->fov = script->startFov;
    script->lookAt = script->startLookAt;
    script->currentAngle = script->currentFov = script->currentLookAt = false;
}

bool ScriptIsBegun (const CineScript * script) {
    return (script->flags & CINE_SCRIPT_BEGUN) != 0;
}

void ScriptSetFinish (CineScript * script) {
    script->flags |= CINE_SCRIPT_FINISH;
}

// Finishing is a request: the script counts as over once the events already scheduled have run
// too. Camera keys do not hold it open.
bool ScriptIsOver (const CineScript * script) {
    return (script->flags & CINE_SCRIPT_FINISH) && !script->events.Count();
}

// The name is copied with its terminator, so the caller's string need not outlive the call. Naming
// a token again replaces its entry; the earlier name stays in the pool, because indexes into it
// must not shift.
void ScriptDefineCharacter (CineScript * script, uint32_t token, AgentId agent, const wchar_t name[]) {
    const uint32_t index = script->pool.Count();
    script->pool.AddRange(name, (unsigned)wcslen(name) + 1);
    for (unsigned i = 0; i < script->characters.Count(); ++i) {
        if (script->characters[i].token == token) {
            script->characters.RemoveAt(i);
            break;
        }
    }
    script->characters.Add({ token, agent, index });
}

//===========================================================================
// Groups and the clock
//===========================================================================
static bool AddEvent (CineScript * script, const CineEvent & event, unsigned index) {
    // False means the queue is full and the event is lost. Both callers stop adding then, which
    // keeps the message from being logged for each remaining record.
    if (script->events.Count() >= EVENTS_MAX) {
        LogMsg(2, "Cinematic: more than %u scheduled statements; statement %u dropped", EVENTS_MAX, event.statement);
        return false;
    }
    script->events.Insert(event, index);
    return true;
}

void ScriptStartGroup (CineScript * script, uint32_t group) {
    if (group >= script->groups.Count())
        return;
    // Group 1 starts the scene's time: the clock goes back to 0 and the camera is captured afresh.
    // Other groups are placed relative to the clock as it stands.
    if (group == 1) {
        script->clock = 0;
        ScriptCaptureCamera(script);
    }
    // The group's camera keys move from where the camera is now.
    if (group != 0) {
        script->angles.Add({ script->clock, CINE_CAMERA_ANGLE, 0, script->angle });
        script->fovs.Add({ script->clock, CINE_CAMERA_FOV, 0, script->fov, 0 });
        // READY is needed here: ScriptResolveLookAt would otherwise replace the captured point
        // with startLookAt, as it does for scripted keys of this statement.
        script->lookAts.Add({ script->clock, CINE_LOOK_AT_START, MOTION_READY, 0, 0, 0, script->lookAt });
    }
    const CineGroup & g = script->groups[group];
    bool full = false;
    for (unsigned i = g.first; i < g.first + g.count; ++i) {
        const CineRecord & rec = script->records[i];
        // Record times count from the start of the group: a record at 2.5 in a group started at
        // clock 10 is due at 12.5.
        const float time = script->clock + rec.time;
        const uint32_t flags = MotionFlags(rec.statement, rec.d);
        switch (rec.statement) {
            case CINE_CAMERA_ANGLE:
            case CINE_CAMERA_ANGLE_START:
                script->angles.Add({ time, rec.statement, flags, { Bits(rec.a), Bits(rec.b), Bits(rec.c), rec.d } });
                break;
            case CINE_CAMERA_FOV:
            case CINE_CAMERA_FOV_START:
                script->fovs.Add({ time, rec.statement, flags, Bits(rec.a), rec.d });
                break;
            case CINE_LOOK_AT_CHARACTER:
            case CINE_LOOK_AT_POSITION:
            case CINE_LOOK_AT_RELATIVE:
            case CINE_LOOK_AT_START:
            case CINE_LOOK_AT_FOLLOW:
                script->lookAts.Add({ time, rec.statement, flags, rec.a, rec.d, rec.b, script->lookAt });
                break;
            default:
                // Once the queue is full the group's remaining timed statements are passed over,
                // but the loop goes on so that its camera keys are still added.
                if (IsTimed(rec.statement) && !full)
                    full = !AddEvent(script, { time, rec.statement, rec.loopId, rec.a, rec.b, rec.c },
                        script->events.Count());
                break;
        }
    }
    script->currentAngle |= script->angles.Count() != 0;
    script->currentFov |= script->fovs.Count() != 0;
    script->currentLookAt |= script->lookAts.Count() != 0;
}

void ScriptAdvance (CineScript * script, float seconds) {
    script->clock += seconds;
    // The first key's time is tested because a group can start before its first key is due, as
    // with group 0, which gets no key for the present camera.
    if (script->currentAngle && script->angles[0].time <= script->clock)
        ScriptUpdateAngle(script, script->clock);
    if (script->currentFov && script->fovs[0].time <= script->clock)
        ScriptUpdateFov(script, script->clock);
    if (script->currentLookAt && script->lookAts[0].time <= script->clock)
        ScriptUpdateLookAt(script, script->clock);
    // Only the head of the queue is tested, so an event waits for those ahead of it even if its
    // own time has come. Events added by a Repeat that are already due run in this same loop.
    while (script->events.Count() && script->events[0].time <= script->clock) {
        // Copied and removed before it runs, because a Repeat inserts into this array and would
        // move or shift the element under a reference.
        const CineEvent event = script->events[0];
        script->events.RemoveAt(0);
        ScriptRunEvent(script, event);
    }
}

//===========================================================================
// Camera keys
//===========================================================================
static void InitAngle (CineScript * script, CineAngleKey * key) {
    if (key->statement == CINE_CAMERA_ANGLE_START) {
        key->angle = script->startAngle;
        key->statement = CINE_CAMERA_ANGLE;
    }
}

// Readies a pair of keys to move between: start keys take the starting angle, and the
// yaw of the next is placed so that it turns the chosen way.
static void PrepareAngles (CineScript * script, CineAngleKey * current, CineAngleKey * next) {
    InitAngle(script, current);
    InitAngle(script, next);
    current->angle.yaw = CineWrapAngle(current->angle.yaw);
    next->angle.yaw = CineWrapAngle(next->angle.yaw);
    if (!(next->flags & MOTION_DIRECTION)) {
        const float d = next->angle.yaw - current->angle.yaw;
        // With no direction given, the shorter turn is taken. From 3.0 to -3.0 the difference is
        // -6, below -pi, so the yaw increases.
        next->flags |= (d <= 0 && d >= -PI) || d > PI ? MOTION_DECREASING : MOTION_INCREASING;
    }
    // The interpolation is linear, so the target is moved a full turn to lie on the chosen side.
    // In the case of 3.0 to -3.0 it becomes about 3.283, a turn of 0.283 rather than 6.
    if ((next->flags & MOTION_INCREASING) && next->angle.yaw < current->angle.yaw)
        next->angle.yaw += TWO_PI;
    else if ((next->flags & MOTION_DECREASING) && !(next->flags & MOTION_INCREASING) &&
            next->angle.yaw > current->angle.yaw)
        next->angle.yaw -= TWO_PI;
    current->flags |= MOTION_READY;
    next->flags |= MOTION_READY;
}

void ScriptUpdateAngle (CineScript * script, float t) {
    TArray<CineAngleKey> & keys = script->angles;
    // Passed keys are dropped until element 0 is the last one reached, so a long frame can skip
    // several keys and still end at the right one. The last key is kept, which leaves the list
    // non-empty.
    while (keys.Count() > 1 && keys[1].time <= t) {
        keys.RemoveAt(0);
        InitAngle(script, &keys[0]);
        script->angle = keys[0].angle;
    }
    CineAngleKey & current = keys[0];
    if (!(current.flags & MOTION_READY)) {
        InitAngle(script, &current);
        // Assigned, not added: the motion bits told how to arrive at this key and have no more use
        // once it is the current one.
        current.flags = MOTION_READY;
    }
    // The next key decides whether there is any movement. Without MOVES the current angle holds
    // until the next key's time, and then the view cuts.
    if (keys.Count() > 1 && (keys[1].flags & MOTION_MOVES)) {
        CineAngleKey & next = keys[1];
        if (!(next.flags & MOTION_READY))
            PrepareAngles(script, &current, &next);
        const float f = Ease(next.flags, Share(t, current.time, next.time));
        script->angle.distance = current.angle.distance + (next.angle.distance - current.angle.distance) * f;
        script->angle.yaw = current.angle.yaw + (next.angle.yaw - current.angle.yaw) * f;
        script->angle.pitch = current.angle.pitch + (next.angle.pitch - current.angle.pitch) * f;
        script->angle.motion = next.angle.motion;
    }
    else {
        script->angle = current.angle;
    }
}

// A value out of range gives the default, not the nearest limit. The lower bound is 30 degrees in
// radians. NaN fails both comparisons, so it needs its own test.
static float ClampFov (float fov, float highest) {
    return fov < 0.5235988f || fov > highest || std::isnan(fov) ? CINE_DEFAULT_FOV : fov;
}

void ScriptUpdateFov (CineScript * script, float t) {
    TArray<CineFovKey> & keys = script->fovs;
    auto init = [script] (CineFovKey * key) {
        if (key->statement == CINE_CAMERA_FOV_START) {
            key->fov = script->startFov;
            key->statement = CINE_CAMERA_FOV;
        }
    };
    while (keys.Count() > 1 && keys[1].time <= t) {
        keys.RemoveAt(0);
        init(&keys[0]);
        script->fov = keys[0].fov;
    }
    CineFovKey & current = keys[0];
    if (!(current.flags & MOTION_READY)) {
        init(&current);
        current.flags = MOTION_READY;
    }
    // Interpolates from the keys' own values and checks the result afterwards, so an odd key value
    // does not spread into the stored keys.
    float fov = current.fov;
    if (keys.Count() > 1 && (keys[1].flags & MOTION_MOVES)) {
        CineFovKey & next = keys[1];
        if (!(next.flags & MOTION_READY)) {
            init(&next);
            next.flags |= MOTION_READY;
        }
        fov = current.fov + (next.fov - current.fov) * Ease(next.flags, Share(t, current.time, next.time));
    }
    script->fov = ClampFov(fov, PI);
}

void ScriptUpdateLookAt (CineScript * script, float t) {
    TArray<CineLookAtKey> & keys = script->lookAts;
    while (keys.Count() > 1 && keys[1].time <= t) {
        keys.RemoveAt(0);
        // A key that was cut to, or passed within one frame, has not been resolved yet and gets
        // its point here, while script->lookAt still holds the previous one as a fallback.
        if (!(keys[0].flags & MOTION_READY))
            ScriptResolveLookAt(script, &keys[0]);
        script->lookAt = keys[0].point;
    }
    CineLookAtKey & current = keys[0];
    const bool follows = (current.flags & MOTION_FOLLOWS) == MOTION_FOLLOWS;
    // A following key is resolved on each update even when READY, so the view stays on a character
    // that walks.
    if (!(current.flags & MOTION_READY) || follows)
        ScriptResolveLookAt(script, &current);
    // A following key is not blended toward the next one: it holds its character until that key's
    // time comes.
    if (keys.Count() < 2 || follows || !(keys[1].flags & MOTION_MOVES)) {
        script->lookAt = current.point;
    }
    else {
        CineLookAtKey & next = keys[1];
        // A next key aimed at a character is resolved again on each update, so the movement ends
        // where the character is then and not where it was at the start.
        if (!(next.flags & MOTION_READY) || (next.flags & MOTION_RESOLVE))
            ScriptResolveLookAt(script, &next);
        const float f = Ease(next.flags, Share(t, current.time, next.time));
        script->lookAt.x = current.point.x + (next.point.x - current.point.x) * f;
        script->lookAt.y = current.point.y + (next.point.y - current.point.y) * f;
        script->lookAt.z = current.point.z + (next.point.z - current.point.z) * f;
    }
    if (keys.Count() > 1 && (keys[1].flags & MOTION_MOVES))
        script->flags |= CINE_SCRIPT_MOVING;
    else
        script->flags &= ~CINE_SCRIPT_MOVING;
}

const CineCharToken * ScriptFindCharacter (const CineScript * script, uint32_t token) {
    for (unsigned i = 0; i < script->characters.Count(); ++i) {
        if (script->characters[i].token == token)
            return script->characters.At(i);
    }
    return nullptr;
}

const CinePositionToken * ScriptFindPosition (const CineScript * script, uint32_t token) {
    for (unsigned i = 0; i < script->positions.Count(); ++i) {
        if (script->positions[i].token == token)
            return script->positions.At(i);
    }
    return nullptr;
}

void ScriptResolveLookAt (CineScript * script, CineLookAtKey * key) {
    // The fallback when a token or agent cannot be found: the view stays where it is. Those early
    // returns also leave READY unset on a key that was never resolved, so it is tried again on the
    // next update.
    key->point = script->lookAt;
    switch (key->statement) {
        case CINE_LOOK_AT_CHARACTER:
        case CINE_LOOK_AT_FOLLOW: {
            const CineCharToken * character = ScriptFindCharacter(script, key->token);
            if (!character) {
                LogMsg(2, "Character token %d unavailable for resolution", (int)key->token);
                return;
            }
            if (!AvValidate(character->agent))
                return;
            AvGetPosition(&key->point, character->agent);
            // Heights are subtracted because z decreases upward. An agent 80 tall standing at z 0
            // is looked at at z -60, three quarters of the way up.
            key->point.z -= 0.75f * AvGetHeight(character->agent);
            break;
        }
        case CINE_LOOK_AT_POSITION:
        case CINE_LOOK_AT_RELATIVE: {
            const CinePositionToken * position = ScriptFindPosition(script, key->token);
            if (!position) {
                LogMsg(2, "Position token %d unavailable for resolution", (int)key->token);
                return;
            }
            key->point = position->point;
            // Here token names the position and token2 the character, whose full height raises the
            // point.
            if (key->statement == CINE_LOOK_AT_RELATIVE) {
                const CineCharToken * character = ScriptFindCharacter(script, key->token2);
                if (!character) {
                    LogMsg(2, "Relative token %d unavailable for resolution", (int)key->token2);
                    return;
                }
                if (!AvValidate(character->agent))
                    return;
                key->point.z -= AvGetHeight(character->agent);
            }
            break;
        }
        case CINE_LOOK_AT_START:
            key->point = script->startLookAt;
            break;
        default:
            ASSERTMSG("No valid case for switch variable 'key->statement'");
    }
    key->flags |= MOTION_READY;
}

// Places the camera on a sphere around the look-at point. With distance 200, yaw 0 and a pitch of
// 30 degrees it stands about 173.2 along x and 100 above the point, as z decreases upward.
// cameraFlags is only added to, so the caller must initialise it.
void ScriptGetCamera (CineScript * script, MathVec3 * position, MathVec3 * lookAt, float * fov,
        uint32_t * cameraFlags) {
    *lookAt = script->lookAt;
    const CineAngle & a = script->angle;
    if (a.distance == 0) {
        LogMsg(2, "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) lookAtStart=(%g,%g,%g), flags=%x",
            (int)CineMapId(), (double)script->clock, (double)lookAt->x, (double)lookAt->y, (double)lookAt->z,
            (double)a.yaw, (double)a.pitch, (int)a.motion, (double)script->startLookAt.x,
            (double)script->startLookAt.y, (double)script->startLookAt.z, script->flags);
    }
    const float g = std::cos(a.pitch) * a.distance;
    position->x = lookAt->x + std::cos(a.yaw) * g;
    position->y = lookAt->y + std::sin(a.yaw) * g;
    position->z = lookAt->z - a.distance * std::sin(a.pitch) - script->heightOffset;
    *fov = ClampFov(script->fov, 2.3561945f);
    if (script->flags & CINE_SCRIPT_MOVING)
        *cameraFlags |= CINEMATIC_CAMERA_MOVING;
}

//===========================================================================
// Timed events
//===========================================================================
namespace {

// Plays a statement's sound: at a character (token given), at a position token, or
// unplaced; a token the script does not know plays nothing.
void PlaySound (CineScript * script, unsigned type, uint32_t file, uint32_t volume, const uint32_t * charToken,
        const uint32_t * positionToken, bool lipSync) {
    if (!file)
        return;
    uint32_t flags = type | PLAY_PRIORITY;
    MathVec3 at;
    const MathVec3 * place = nullptr;
    AgentId agent = 0;
    if (charToken) {
        const CineCharToken * character = ScriptFindCharacter(script, *charToken);
        if (!character)
            return;
        // Holds for types whose two low bits are clear, such as type 4 of statement 19; the type 1
        // of statement 15 does not get the flag.
        if (!(type & 3))
            flags |= PLAY_LIP_SYNC;
        // A known character whose agent is not valid at the moment still has its sound played, but
        // unplaced and without lip sync.
        if (AvValidate(character->agent)) {
            agent = character->agent;
            AvGetPosition(&at, agent);
            place = &at;
        }
    }
    else if (positionToken) {
        const CinePositionToken * position = ScriptFindPosition(script, *positionToken);
        if (!position)
            return;
        at = position->point;
        place = &at;
    }
    const HSound sound = CinePlaySound(file, flags, place);
    if (!sound)
        return;
    // 100 or more leaves the sound at the volume it started with; 40 sets 0.4.
    if (volume < 100)
        CineSoundSetVolume(sound, (float)volume / 100);
    // Kept so that ScriptDestroy can stop it; the agents noted below have their lip sync stopped
    // there too.
    script->sounds.Add(sound);
    if (lipSync && agent) {
        CineCharLipSync(agent, sound);
        script->lipSyncAgents.Add(agent);
    }
}

// A string runs to its 0 word, which both ReadString and ScriptDefineCharacter store in the pool.
// The pointer leads into the pool, so use it before the pool grows again.
const wchar_t * PoolString (const CineScript * script, uint32_t index) {
    return index < script->pool.Count() ? script->pool.Ptr() + index : L"";
}

// The line of statements 40 and 41: "name: line", or null (logged) when either is not
// a valid coded text.
const wchar_t * SayText (const CineScript * script, const CineCharToken & character, uint32_t line) {
    const wchar_t * name = PoolString(script, character.name);
    const wchar_t * text = PoolString(script, line);
    if (!TextValidateCoded(name) || !TextValidateCoded(text)) {
        LogMsg(2, "Cinematic: a line of character token %u is not a valid text; not shown", character.token);
        return nullptr;
    }
    return TextEncode(TEXT_SAY, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1, text, 0);
}

void Subtitle (const wchar_t text[], uint32_t milliseconds) {
    CinematicSubtitle subtitle = { text, milliseconds };
    CineBroadcast(CINEMATIC_UI_MSG_SUBTITLE, &subtitle);
}

// The fourth entry of s_colours, 40, 140, 255 with alpha 35, gives 0x23288CFF.
uint32_t ColourArgb (const Colour & c) {
    return (uint32_t)c.alpha << 24 | (uint32_t)c.red << 16 | (uint32_t)c.green << 8 | c.blue;
}

// Replays the records of the event's loop at the event's time, each inserted in time
// order after the one inserted before it.
void Repeat (CineScript * script, const CineEvent & event) {
    // The event's a is the number of rounds left. Testing it for 0 also keeps the a - 1 below from
    // wrapping round.
    if (!event.a)
        return;
    if (script->repeats >= REPEATS_MAX) {
        if (script->repeats != REPEATS_ENDED)
            LogMsg(2, "Cinematic: more than %u repeated statements; the repeats end", REPEATS_MAX);
        script->repeats = REPEATS_ENDED;
        return;
    }
    unsigned from = 0;
    // Searches the whole script, not one group. In a stream without loop ids the records share the
    // same default id, so all its repeatable records are replayed.
    for (unsigned i = 0; i < script->records.Count(); ++i) {
        const CineRecord & rec = script->records[i];
        if (rec.loopId != event.loopId || !IsRepeated(rec.statement))
            continue;
        // A Repeat at clock 10 with a = 2, in a loop with records at 0 and 1.5 and itself at 4,
        // schedules 10, 11.5 and 14, the last with a = 1. That one schedules 14, 15.5 and 18 with
        // a = 0, which ends the loop.
        const CineEvent again = { event.time + rec.time, rec.statement, rec.loopId,
            rec.statement == CINE_REPEAT ? event.a - 1 : rec.a, rec.b, rec.c };
        unsigned at = from;
        // The <= puts the new event behind those with an equal time, and starting at from keeps
        // the records of one loop in their script order.
        while (at < script->events.Count() && script->events[at].time <= again.time)
            ++at;
        if (!AddEvent(script, again, at))
            return;
        ++script->repeats;
        from = at + 1;
    }
}

} // namespace

void ScriptRunEvent (CineScript * script, const CineEvent & e) {
    const CineCharToken * character = nullptr;
    switch (e.statement) {
        case 15: case 19: case 27: case 37: case 40: case 41: case 44: case 50: case 51: case 52: case 53: case 54:
        case 55: case 56: case 57: case 58:
            // Statements on a character token the server never named do nothing.
            character = ScriptFindCharacter(script, e.a);
            // Statements 15 and 19 are let through because PlaySound looks the token up itself;
            // the other cases can rely on character being set.
            if (!character && e.statement != 15 && e.statement != 19)
                return;
            break;
        default:
            break;
    }
    const AgentId agent = character ? character->agent : 0;
    switch (e.statement) {
        case 1:
            break;
        case 10: {
            float words[] = { (float)e.a / 1000 };
            CineBroadcast(CINEMATIC_UI_MSG_FADE_IN, words);
            break;
        }
        case 11:
        case 12: {
            // The message mixes a float with integer words, so the time in seconds travels as its
            // bits. Statement 11, and statement 12 with an index outside the table, keep the black
            // set here.
            uint32_t words[] = { CineFloatBits((float)e.a * 0.001f), FADE_BLACK, FADE_BLACK_FLAGS };
            if (e.statement == 12 && e.b < ARRSIZE(s_colours)) {
                words[1] = ColourArgb(s_colours[e.b]);
                words[2] = s_colours[e.b].fadeFlags;
            }
            CineBroadcast(CINEMATIC_UI_MSG_FADE_OUT, words);
            break;
        }
        case 13: {
            if (e.a >= SOUND_CATEGORIES) {
                LogMsg(2, "Cinematic: sound category %u out of range; statement skipped", e.a);
                break;
            }
            uint32_t volume = e.b;
            if (volume > 100) {
                LogMsg(2, "Cinematic: sound volume %u above 100; 100 used", volume);
                volume = 100;
            }
            // The script's category is mapped to a sound type: category 2 at volume 40 fades type
            // 3 to 0.4. The flag then makes ScriptEnd restore the volumes.
            CineTypeFade(s_categoryTypes[e.a], (float)volume / 100, e.c);
            script->flags |= CINE_SCRIPT_VOLUMES;
            break;
        }
        case 14: PlaySound(script, 1, e.a, e.b, nullptr, nullptr, false); break;
        case 15: PlaySound(script, 1, e.b, e.c, &e.a, nullptr, false); break;
        case 16: PlaySound(script, 3, e.a, e.b, nullptr, nullptr, false); break;
        case 17: PlaySound(script, 1, e.b, e.c, nullptr, &e.a, false); break;
        case 18: PlaySound(script, 4, e.a, e.b, nullptr, nullptr, false); break;
        case 19: PlaySound(script, 4, e.b, e.c, &e.a, nullptr, true); break;
        case 20: CineEnvFade(e.a, e.b, (float)e.c / 1000); break;
        case 21: {
            // A strength of 50 becomes 0.5 * 32 = 16, and a time of 1500 becomes 1.5 seconds.
            float words[] = { (float)e.a * 0.01f * 32, (float)e.b / 1000 };
            CineBroadcast(UI_MSG_CAMERA_SHAKE, words);
            break;
        }
        case 22: {
            float words[] = { (float)e.a, (float)e.b * 0.01f, (float)e.c / 1000 };
            CineBroadcast(UI_MSG_CAMERA_SHAKE_SMOOTH, words);
            break;
        }
        case 27:
            if (!AvValidate(agent)) {
                LogMsg(2, "Character token %d invalid agent", (int)e.a);
                break;
            }
            // Raises the camera by what the character has over a height of 80: for a height of 120
            // the offset is 40, which ScriptGetCamera subtracts from z. It stays until statement
            // 28 clears it.
            script->heightOffset = AvGetHeight(agent) - 80;
            break;
        case 28:
            script->heightOffset = 0;
            break;
        case 34:
            if (!TextValidateCoded(PoolString(script, e.a))) {
                LogMsg(2, "Cinematic: a subtitle is not a valid text; not shown");
                break;
            }
            // The statement gives seconds and the subtitle takes milliseconds: 6 becomes 6000.
            Subtitle(PoolString(script, e.a), e.b * 1000);
            break;
        case 37: CineCharFade(agent, (float)e.b / 100, e.c); break;
        case 40:
        case 41:
            if (const wchar_t * text = SayText(script, *character, e.b)) {
                Subtitle(text, SECOND_LINE_MS);
                if (e.statement == 41) {
                    if (const wchar_t * second = SayText(script, *character, e.c))
                        s_secondLine.Assign(second, (unsigned)wcslen(second) + 1);
                }
            }
            break;
        case 44: CineCharWeaponsHidden(agent, e.b != 0); break;
        case 50: CineCharAnimate(agent, e.b, false, 0); break;
        case 51: CineCharAnimate(agent, e.b, true, 0); break;
        case 52:
        case 53:
            // An offset of 0 is reported and the animation is still played.
            if (!e.c) {
                LogMsg(2, e.statement == 52 ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                    : "CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
            }
            CineCharAnimate(agent, e.b, e.statement == 53, e.c);
            break;
        case 54: CineCharAnimateLoopEnd(agent); break;
        case 55: CineCharSequencePlay(agent, e.b, false); break;
        case 56: CineCharSequenceStop(agent, e.b); break;
        case 57: CineCharSequenceValue(agent, e.b, (float)e.c / 100); break;
        case 58: CineCharSequencePlay(agent, e.b, true); break;
        case 76: {
            if (!TextValidateCoded(PoolString(script, e.a)) || !TextValidateCoded(PoolString(script, e.b))) {
                LogMsg(2, "Cinematic: a title is not a valid text; not shown");
                break;
            }
            CinematicTitle title = { PoolString(script, e.a), PoolString(script, e.b), e.c };
            CineBroadcast(CINEMATIC_UI_MSG_TITLE, &title);
            break;
        }
        case 82: CinePostFadeIn((float)e.a / 1000); break;
        case 83: CinePostLevel((float)e.a / 100); break;
        case 84: CinePostSaturation((float)e.a / 100, (float)e.b / 100); break;
        case 85: CinePostFadeOut((float)e.a / 1000); break;
        case 86: {
            // The tint takes the colour without its alpha, since the strengths are passed
            // separately: entry 3 gives 0x288CFF. An index outside the table gives black.
            const uint32_t rgb = e.c < ARRSIZE(s_colours) ? ColourArgb(s_colours[e.c]) & 0xFFFFFF : 0;
            CinePostTint((float)e.a / 100, rgb, (float)e.b / 100);
            break;
        }
        case 89: CineTerrainFlag(e.a); break;
        case CINE_REPEAT: Repeat(script, e); break;
        default:
            ASSERTMSG("No valid case for switch variable 'e.statement'");
    }
}
