// The agents' sounds: foot steps by ground and walker kind, armour rattle on steps,
// weapon hits by weapon kind and struck material (with a crowd layer while many hits
// land), missile whooshes, model events such as impacts and pain, and a few fixed
// sounds. Most files are named by the models: a model carries a list of sound files per
// key, of which one is picked at random.
//
// Every sound is fire-and-forget: played at the agent's point without a handle, the
// values its script reads given with the play (a new sound's script does not exist yet
// when the play returns).
#include <cmath>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/random.h"
#include "engine/sound/snd.h"
#include "vd/agentview/avlocal.h"

namespace {

// Play flags: an effect sound; without a handle; a focus character's get priority.
const uint32_t PLAY_EFFECT            = SND_TYPE_EFFECT;
const uint32_t PLAY_FOCUS             = SND_FLAG_PRIORITY;

// The hit table: weapon sound kinds 1..7 by struck-material bit 0x1..0x200.
const unsigned HIT_KINDS              = 7;
const unsigned MATERIAL_BITS          = 10;
const uint32_t HIT_FILES[HIT_KINDS][MATERIAL_BITS] = {
    {  79815,  87269,  79822,  79828, 175198,  89729,  79839,  79840, 175204,  79839 },
    {  78310, 111855,  78332,  78343, 175210, 111855,  78354,  78522, 175214,  78354 },
    {  78959,  78970,  78981,  78986, 175220, 111856,  79008,  79019, 175221,  79008 },
    { 175238, 175249, 175260, 175271, 175272, 175283, 175294, 175300, 175311, 175294 },
    { 205556, 205567, 205578, 205589, 205590, 205601, 205612, 205623, 205634, 205612 },
    { 205645, 205656, 205667, 205678, 205679, 205690, 205701, 205712, 205723, 205701 },
    {  80405,  79041,  79050,  79504, 175316, 111857,  79085,  79096, 175320,  79085 },
};
// Per weapon sound kind 0..14 (0: none).
const unsigned WEAPON_KINDS           = 15;
const uint32_t CROWD_FILES[WEAPON_KINDS] = {
    0, 0, 78952, 78953, 175227, 205545, 0, 35027, 0, 0, 0, 0, 0, 0, 0,
};
const uint32_t FALLBACK_FILES[WEAPON_KINDS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 111858, 107746, 111859, 107738, 111861, 107742, 111860,
};
// A weapon kind 0 hit sounds as the attacker's own model says, per struck-material bit.
const uint32_t MODEL_HIT_KEYS[MATERIAL_BITS][2] = {
    { 0x301369CE, 0x314AC299 }, { 0x34BCBF43, 0x33D97C67 }, { 0x3002959E, 0x314AC299 },
    { 0x32F8E42D, 0x4C0EC2AB }, { 0x3732DB6D, 0x32F8E42D }, { 0x33D97C67, 0x34BCBF43 },
    { 0x4C0EC2AB, 0x32F8E42D }, { 0x314AC299, 0x301369CE }, { 0x300F55E9, 0x314AC299 },
    { 0x4C0EC2AB, 0x32F8E42D },
};
const uint32_t MODEL_HIT_GENERIC      = 0x371374D6;
const uint32_t HIT_TABLE_KIND_0       = 3;      // kind 0's row when the model has nothing

const uint32_t MODEL_EVENT_KEYS[AV_SOUND_MODEL_EVENTS] = {
    0x300F0AA8, 0xC0933155, 0x9D240AA8, 0x4FA575C2, 0x7F99CF5D, 0x3282286F,
};

// Step keys: rows by ground kind / 4 (1..12), columns by walker kind and foot. Rows 1
// and 2 begin as the models name them; the others follow the same spacing from bases of
// our own, and ground kind 48 steps as ground kind 8.
const unsigned STEP_ROWS              = 12;
const unsigned STEP_COLUMNS           = 20;
const uint32_t STEP_ROW_BASES[STEP_ROWS] = {
    0xD5197425, 0x3634EAA8, 0x41A20C11, 0x4C3E5D02, 0x57DA1F33, 0x6276A044,
    0x6D12E155, 0x78AF2266, 0x834B6377, 0x8EE7A488, 0x99839599, 0x3634EAA8,
};
const uint32_t STEP_WALKER_STRIDE     = 0x211;
const uint32_t STEP_FOOT_STRIDE       = 0x8A;
const uint32_t WALKER_DEFAULT         = 2;

// Armour steps: the first of these equipment bits the walker has names the file.
const uint32_t ARMOUR_BITS[4]         = { 0x20, 0x2, 0x200, 0x40 };
const uint32_t ARMOUR_FILES[2][4]     = {
    { 230139, 230040, 230106, 230073 },
    { 230128, 230029, 230095, 230062 },
};
const int      QUALITY_ARMOUR_FOCUS   = 1;
const int      QUALITY_ARMOUR_OTHERS  = 2;

const uint32_t FILE_WHOOSH            = 301114;
const uint32_t FILE_SPECIAL_HIT       = 276806;
const uint32_t FILE_EFFECT_0          = 230194;

const uint32_t VALUE_HIT_CRITICAL     = 0xD2064289;
const uint32_t VALUE_HIT_FATAL        = 0xD204D98E;
const uint32_t VALUE_WHOOSH_MS        = 0xF604410C;
const uint32_t VALUE_SPECIAL_A        = 0x590BA63D;
const uint32_t VALUE_SPECIAL_C        = 0x590BC47E;
const uint32_t VALUE_SPECIAL_BIT      = 0x590BC668;
const int      WHOOSH_MIN_MS          = 100;
const float    WHOOSH_LEAD            = 0.22f;
const float    WHOOSH_ALONG           = 0.9f;

// The hit-rate meter: four buckets of 1.5 seconds on the trigger clock.
const unsigned METER_BUCKETS          = 4;
const float    METER_BUCKET_SECONDS   = 1.5f;
const unsigned CROWD_HITS             = 15;
const unsigned CROWD_CHANCE           = 6;

struct HitMeter {
    unsigned counts[METER_BUCKETS];
    unsigned oldest;
    float    start;
    unsigned total;
};

HitMeter                s_meter;
TArray<const wchar_t *> s_files;            // the model's files for a key, reused
AvSoundTrace            s_trace;

void MeterReset () {
    s_meter = HitMeter{ {}, 0, 0, 0 };
}

void MeterCount () {
    const float now = (float)TriggerGetClock();
    if (now - s_meter.start >= METER_BUCKET_SECONDS * METER_BUCKETS * 2) {
        MeterReset();
        s_meter.start = now;
    }
    // A clock that went back (a reset) counts in the oldest bucket.
    unsigned passed = now > s_meter.start ? (unsigned)std::floor((now - s_meter.start) / METER_BUCKET_SECONDS) : 0;
    while (passed >= METER_BUCKETS) {
        s_meter.total -= s_meter.counts[s_meter.oldest];
        s_meter.counts[s_meter.oldest] = 0;
        s_meter.oldest = (s_meter.oldest + 1) % METER_BUCKETS;
        s_meter.start += METER_BUCKET_SECONDS;
        --passed;
    }
    ++s_meter.counts[(s_meter.oldest + passed) % METER_BUCKETS];
    ++s_meter.total;
}

// The one way out: a positional effect sound without a handle, started with its values.
// A range of 0 is the device's default one.
void Play (const wchar_t path[], const MathVec3 & at, float range, bool focus, const SndScriptValue values[] = nullptr,
        unsigned count = 0) {
    ASSERT(count <= SND_SCRIPT_START_VALUES);
    SndPlayInfo info;
    info.flags = PLAY_EFFECT | SND_FLAG_NO_HANDLE | SND_FLAG_3D | (focus ? PLAY_FOCUS : 0);
    info.position[0] = at.x;
    info.position[1] = at.y;
    info.position[2] = at.z;
    if (range > 0) {
        info.flags |= SND_FLAG_RANGE;
        info.range = range;
    }
    for (unsigned i = 0; i < count; ++i)
        info.startValues[i] = values[i];
    info.startValueCount = count;
    if (s_trace) {
        AvSoundPlayed played = { path, info.flags, at, range, count, {} };
        for (unsigned i = 0; i < count; ++i)
            played.values[i] = values[i];
        s_trace(played);
    }
    SndPlayEx(path, info);
}

void PlayFileId (uint32_t fileId, const MathVec3 & at, float range, bool focus, const SndScriptValue values[] = nullptr,
        unsigned count = 0) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    Play(path, at, range, focus, values, count);
}

uint32_t StepKey (unsigned row, unsigned column) {
    return STEP_ROW_BASES[row] + (column / 2) * STEP_WALKER_STRIDE + (column % 2) * STEP_FOOT_STRIDE;
}

// One of the set bits, each as likely.
uint32_t PickBit (uint32_t bits) {
    unsigned count = 0;
    for (uint32_t rest = bits; rest; rest &= rest - 1)
        ++count;
    if (count > 1)
        for (unsigned r = RandGet() % count; r; --r)
            bits &= bits - 1;
    return bits & (~bits + 1);
}

} // namespace

//===========================================================================
// The module
//===========================================================================
void AvSoundsCreate () {
    MeterReset();
}

void AvSoundsDestroy () {
    s_files.SetAllocCount(0, 0);
}

void AvSoundSetTrace (AvSoundTrace trace) {
    s_trace = trace;
}

uint32_t AvSoundGetStepKey (uint32_t groundRow, uint32_t walker, uint32_t foot) {
    if (groundRow < 1 || groundRow > STEP_ROWS || walker < 1 || walker > STEP_COLUMNS / 2 || foot > 1)
        return 0;
    return StepKey(groundRow - 1, (walker - 1) * 2 + foot);
}

//===========================================================================
// Choosing and playing
//===========================================================================
const wchar_t * AvSoundPickModelSound (HModel model, uint32_t key) {
    ASSERT(!s_files.Count());
    ModelGetSoundFiles(model, key, &s_files);
    const wchar_t * name = nullptr;
    if (s_files.Count())
        name = s_files[s_files.Count() == 1 ? 0 : RandGet() % s_files.Count()];
    s_files.Clear();
    return name;
}

bool AvSoundPlayModelEvent (HModel model, uint32_t event, const MathVec3 & at, bool focus) {
    ASSERT(event < AV_SOUND_MODEL_EVENTS);
    if (!model)
        return false;
    const wchar_t * name = AvSoundPickModelSound(model, MODEL_EVENT_KEYS[event]);
    if (!name)
        return false;
    Play(name, at, 0, focus);
    return true;
}

void AvSoundPlayStep (HModel model, uint32_t foot, uint32_t walker, uint32_t groundRow, const MathVec3 & at,
        bool focus) {
    ASSERT(groundRow && "tileType");
    ASSERT(foot <= 1);
    if (!walker)
        walker = WALKER_DEFAULT;
    // Walker kinds past the table's run into the next ground row, as the index says;
    // rows past the last have no step.
    const uint32_t index = (groundRow - 1) * STEP_COLUMNS + (walker - 1) * 2 + foot;
    if (index >= STEP_ROWS * STEP_COLUMNS || !model)
        return;
    if (const wchar_t * name = AvSoundPickModelSound(model, StepKey(index / STEP_COLUMNS, index % STEP_COLUMNS)))
        Play(name, at, 0, focus);
}

void AvSoundPlayArmourStep (uint32_t set, uint32_t equipment, const MathVec3 & at, bool focus) {
    const int quality = SndGetQuality();
    if (quality < (focus ? QUALITY_ARMOUR_FOCUS : QUALITY_ARMOUR_OTHERS) || set > 1)
        return;
    for (unsigned i = 0; i < 4; ++i) {
        if (equipment & ARMOUR_BITS[i]) {
            PlayFileId(ARMOUR_FILES[set][i], at, 0, focus);
            return;
        }
    }
}

void AvSoundPlayHit (HModel attacker, uint32_t weaponKind, uint32_t materials, const MathVec3 & at, float range,
        bool critical, bool fatal, bool focus) {
    MeterCount();
    if (weaponKind < WEAPON_KINDS && CROWD_FILES[weaponKind] && s_meter.total > CROWD_HITS
            && RandGet() % CROWD_CHANCE == 0)
        PlayFileId(CROWD_FILES[weaponKind], at, range, focus);

    ASSERT(materials && "targets");
    const uint32_t bit = PickBit(materials & ((1u << MATERIAL_BITS) - 1));
    if (!bit)
        return;
    const unsigned column = MathHighBitPos(bit);
    const SndScriptValue values[2] = { { VALUE_HIT_CRITICAL, 1 }, { VALUE_HIT_FATAL, 1 } };
    SndScriptValue given[2];
    unsigned count = 0;
    if (critical)
        given[count++] = values[0];
    if (fatal)
        given[count++] = values[1];

    if (weaponKind == 0 && attacker) {
        for (uint32_t key : { MODEL_HIT_KEYS[column][0], MODEL_HIT_KEYS[column][1], MODEL_HIT_GENERIC }) {
            if (const wchar_t * name = AvSoundPickModelSound(attacker, key)) {
                Play(name, at, range, focus, given, count);
                return;
            }
        }
    }
    uint32_t file = 0;
    if (weaponKind == 0)
        file = HIT_FILES[HIT_TABLE_KIND_0 - 1][column];
    else if (weaponKind <= HIT_KINDS)
        file = HIT_FILES[weaponKind - 1][column];
    if (!file && weaponKind < WEAPON_KINDS)
        file = FALLBACK_FILES[weaponKind];
    if (file)
        PlayFileId(file, at, range, focus, given, count);
}

void AvSoundPlayWhoosh (float flightSeconds, const MathVec3 & from, const MathVec3 & to, bool focus) {
    const MathVec3 at = { from.x + WHOOSH_ALONG * (to.x - from.x), from.y + WHOOSH_ALONG * (to.y - from.y),
                          from.z + WHOOSH_ALONG * (to.z - from.z) };
    // The server's flight time: a non-finite one plays the shortest whoosh.
    const float ms = (flightSeconds - WHOOSH_LEAD) * 1000;
    const int lead = std::isfinite(ms) && ms < (float)INT32_MAX ? (int)ms : WHOOSH_MIN_MS;
    const SndScriptValue value = { VALUE_WHOOSH_MS, lead > WHOOSH_MIN_MS ? lead : WHOOSH_MIN_MS };
    PlayFileId(FILE_WHOOSH, at, 0, focus, &value, 1);
}

void AvSoundPlaySpecialHit (uint32_t a, uint32_t bits, uint32_t c, const MathVec3 & at, bool focus) {
    const SndScriptValue values[3] = {
        { VALUE_SPECIAL_A, (int)a },
        { VALUE_SPECIAL_C, (int)c },
        { VALUE_SPECIAL_BIT, bits ? (int)MathHighBitPos(bits) : 0 },
    };
    PlayFileId(FILE_SPECIAL_HIT, at, 0, focus, values, 3);
}

void AvSoundPlayFile (const wchar_t name[], const MathVec3 & at, bool focus) {
    Play(name, at, 0, focus);
}

void AvSoundPlayEffect (uint32_t effect, const MathVec3 & at, bool focus) {
    ASSERT(effect < AV_SOUND_EFFECTS && "effect < SOUND_EFFECTS");
    PlayFileId(FILE_EFFECT_0, at, 0, focus);
}

uint32_t AvSoundKindOfItemType (uint32_t type) {
    switch (type) {
        case 3:  return 9;
        case 4:  return 12;
        case 5:  return 13;
        case 6:  return 8;
        case 7:
        case 13: return 10;
        case 8:  return 14;
        case 11: return 11;
        default: return 3;
    }
}
