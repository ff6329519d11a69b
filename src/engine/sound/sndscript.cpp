// Sound scripts: compiled programs from the archive that play other sound files with
// chosen volumes, pans, pitches, envelopes and categories, wait, loop, draw random
// numbers, read and write global values, and drive music and the reverb environment.
//
// Script files are archived data: every number is a 32-bit integer with wrapping
// arithmetic, every read is bounded by the code, the stack, the variables and the string
// table, and any fault ends the script (its player goes once its children are done).
#include <new>
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/sound/sndlocal.h"

namespace {

const uint32_t CHUNK_STRINGS    = 1;
const uint32_t CHUNK_CODE       = 2;
// Appended to the bytecode by SndScriptCompile, so code that runs off its end stops there.
const uint8_t  OP_END           = 10;
const unsigned OP_COUNT         = 48;
const unsigned STACK_SIZE       = 32;
const unsigned VARIABLES        = 32;
// The limit holds both for values a script sets itself and for those set through
// SndScriptSetVariable.
const unsigned NAMED_MAX        = 64;    // named variables per context
const unsigned CHILDREN_MAX     = 64;    // child sounds per context
// Bounds a loop that has no wait in it: after 499 instructions without a pause the script is
// ended, not suspended.
const unsigned RUN_MAX          = 499;   // instructions in one run
// What Run returns when the script has ended but children or music are still held.
const uint32_t ENDED_LOOK_MS    = 100;
const uint32_t CHILD_WAIT_MS    = 500;
const uint32_t WAIT_MAX_MS      = 300000;
const uint32_t START_FLAG_MASK  = 0x8001A000;   // handle-less mark, lip sync, not interrupting, priority
const uint32_t FLAGS_3D         = SND_FLAG_3D | SND_FLAG_RANGE;
const uint32_t FLAGS_3D_MOVING  = SND_FLAG_3D | SND_FLAG_RANGE | SND_FLAG_MOVING;
const int      MODE_UNKNOWN     = 3;
// Factor for the range operand of instruction 43: an operand of 20 gives a range of 240.
const float    RANGE_UNIT       = 12.0f;

//============================================================================
// Code
//============================================================================
class CScriptCode : public CRefObject {
public:
    CByteArray       m_code;      // the file's bytecode and one end instruction
    TArray<wchar_t>  m_text;      // the strings, each ended by 0
    TArray<unsigned> m_strings;   // offsets into m_text
    wchar_t          m_folder[SND_PATH_CHARS];
};

struct NamedValue {
    uint32_t key;
    int      value;
};

// One running script. Run executes from m_pc until a wait, the end or a fault, and can be called
// again to go on from there; stack, variables and gathered play settings survive between runs.
class CScriptContext : public CRefObject {
public:
    CScriptContext (HSndScriptCode code, CScriptCode * object, const float position[3], float range, uint32_t flags);
    ~CScriptContext () override;

    uint32_t Run ();
    void     CloseChildren ();
    void     Reset ();

    HSndScriptCode  m_codeHandle;
    // Borrowed: m_codeHandle is the duplicate that keeps the code open while this context uses it.
    CScriptCode *   m_code;
    // Settings for the next sound, gathered by instructions 14 to 24 and others. Play copies them,
    // then restores the flags and empties the envelopes, so an option whose flag was dropped must
    // be set again.
    SndPlayInfo     m_info;
    // Owned handles. Run closes those whose sound has ended, which also frees places under
    // CHILDREN_MAX.
    TArray<HSound>  m_children;
    HMusic          m_music;
    // Set by instruction 29 and cleared by SndScriptTakeEvent; m_eventValue is kept after that.
    bool            m_eventRaised;
    int             m_eventValue;
    uint32_t        m_savedFlags;
    // Asked of the category at the first non-music play and kept from then on, even if the script
    // changes its category.
    int             m_3dMode;
    int             m_pc;         // -1: ended
    unsigned        m_depth;
    int             m_stack[STACK_SIZE];
    int             m_vars[VARIABLES];
    TArray<NamedValue> m_named;

private:
    // Execution helpers: each marks a fault, which ends the script after the instruction.
    void Push (int value);
    int  Pop ();
    int  PopRange (int lo, int hi);
    int  & Top ();
    int  & Var (unsigned n);
    bool Execute (uint8_t op, const uint8_t * operand, uint32_t * delay);
    bool Play (int n);
    bool PlayMusic (int n, int p1, int p2, int p3);
    bool ResolveName (int n, wchar_t path[SND_PATH_CHARS]);
    int64_t Random (int64_t lo, int64_t hi);
    int  RandomOther (int a, int b, int other);
    bool SetNamed (uint32_t key, int value);
    int  Named (uint32_t key) const;

    // Cleared before an instruction and checked after it. The helpers return a usable value or
    // reference on a fault, so the instruction can finish before the script ends.
    bool m_fault;
};

CScriptCode * CodeOf (HSndScriptCode handle) {
    return static_cast<CScriptCode *>(HandleGetObject(handle, HANDLE_KEY_SND_CODE));
}

// The pointer is borrowed from the handle. The interface functions use it directly, so their
// handle must be an open context.
CScriptContext * ContextOf (HSndScriptContext handle) {
    return static_cast<CScriptContext *>(HandleGetObject(handle, HANDLE_KEY_SND_CONTEXT));
}

// Instructions 0 and 1 carry a variable number, 2 a 32-bit constant and 7 to 9 a 16-bit jump
// target. With its opcode byte, instruction 2 is thus 5 bytes long.
unsigned OperandBytes (uint8_t op) {
    switch (op) {
        case 0: case 1:        return 1;
        case 2:                return 4;
        case 7: case 8: case 9: return 2;
        default:               return 0;
    }
}

//============================================================================
// Context
//============================================================================
CScriptContext::CScriptContext (HSndScriptCode code, CScriptCode * object, const float position[3], float range,
                                uint32_t flags)
    : m_codeHandle(HandleDuplicate(code)), m_code(object), m_children(64), m_music(nullptr), m_eventRaised(false),
      m_eventValue(-1), m_3dMode(MODE_UNKNOWN), m_pc(0), m_depth(0), m_stack(), m_vars(), m_named(16), m_fault(false) {
    // Of the starter's flags, those in the mask survive; the type begins as effect whatever the
    // starter gave. This set is what Play returns to after a sound.
    m_savedFlags = (flags & START_FLAG_MASK) | SND_TYPE_EFFECT;
    m_info.flags = m_savedFlags;
    m_info.range = range;
    for (unsigned i = 0; i < 3; ++i)
        m_info.position[i] = position ? position[i] : 0.0f;
}

CScriptContext::~CScriptContext () {
    CloseChildren();
    HandleClose(m_codeHandle);
}

// Gives up the handles without asking the sounds to stop; SndScriptStop is the one that fades the
// children first.
void CScriptContext::CloseChildren () {
    for (unsigned i = 0; i < m_children.Count(); ++i)
        HandleClose(m_children[i]);
    m_children.Clear();
    if (m_music) {
        HandleClose(m_music);
        m_music = nullptr;
    }
}

// Starts the program over with an empty stack and zeroed variables. The named values, the last
// event and the play settings are kept.
void CScriptContext::Reset () {
    CloseChildren();
    m_pc = 0;
    m_depth = 0;
    MemZero(m_stack, sizeof(m_stack));
    MemZero(m_vars, sizeof(m_vars));
}

void CScriptContext::Push (int value) {
    if (m_depth >= STACK_SIZE) {
        m_fault = true;
        return;
    }
    m_stack[m_depth++] = value;
}

// On an empty stack it marks the fault and returns slot 0, leaving the depth at 0.
int CScriptContext::Pop () {
    if (!m_depth) {
        m_fault = true;
        return m_stack[0];
    }
    return m_stack[--m_depth];
}

// Gives lo on a bad value, so the arithmetic that follows stays in range until the fault ends the
// script.
int CScriptContext::PopRange (int lo, int hi) {
    const int value = Pop();
    if (value < lo || value > hi) {
        m_fault = true;
        return lo;
    }
    return value;
}

int & CScriptContext::Top () {
    if (!m_depth) {
        m_fault = true;
        return m_stack[0];
    }
    return m_stack[m_depth - 1];
}

// The operand is a byte and can name up to 255, while there are 32 variables; a higher number
// faults and refers to variable 0.
int & CScriptContext::Var (unsigned n) {
    if (n >= VARIABLES) {
        m_fault = true;
        return m_vars[0];
    }
    return m_vars[n];
}

// A random integer in [lo, hi]; the span fits 32 bits (the whole int range at most).
int64_t CScriptContext::Random (int64_t lo, int64_t hi) {
    // Needs lo <= hi. The offset is unsigned and added in 64 bits: from -2147483648 the largest
    // offset, 4294967295, reaches 2147483647.
    const uint32_t span = (uint32_t)(hi - lo);
    CRandom * random = SndGetRandom();
    uint32_t offset;
    // The full span has one value more than 32 bits can count, so this case joins two draws in
    // place of a range draw.
    if (span == 0xFFFFFFFF)
        offset = random->Get() << 16 ^ random->Get();
    else
        offset = random->GetRange(0, span);
    return lo + offset;
}

bool CScriptContext::ResolveName (int n, wchar_t path[SND_PATH_CHARS]) {
    if (n < 0 || (unsigned)n >= m_code->m_strings.Count())
        return false;
    const wchar_t * name = m_code->m_text.Ptr() + m_code->m_strings[n];
    const unsigned folderChars = StrLen(m_code->m_folder);
    // The 2 leaves room for a separator and the final 0. An empty name is refused, so it cannot
    // resolve to the folder itself.
    if (StrLen(name) + folderChars + 2 > SND_PATH_CHARS || !name[0])
        return false;
    if (folderChars)
        PathCombine(path, m_code->m_folder, name, SND_PATH_CHARS);
    else
        StrCopy(path, name, SND_PATH_CHARS);
    return true;
}

bool CScriptContext::PlayMusic (int n, int p1, int p2, int p3) {
    wchar_t path[SND_PATH_CHARS];
    if (!ResolveName(n, path))
        return false;
    // Comes after the name is resolved, so a bad name leaves the music library's parameters alone.
    SndMusicLibrarySetParams(p1, p2, p3);
    if (m_music)
        HandleClose(m_music);
    SndPlayInfo info;
    info.flags = m_info.flags & ~SND_FLAG_HANDLELESS;
    info.volumeOffset = m_info.volumeOffset;
    info.userVolume = m_info.userVolume;
    // May leave m_music null if no music started. The function still returns true, as only an
    // unresolvable name ends the script.
    m_music = SndPlayMusic(path, info);
    return true;
}

bool CScriptContext::Play (int n) {
    bool played;
    if ((m_info.flags & SND_FLAG_TYPE_MASK) == SND_TYPE_MUSIC) {
        // Set before PlayMusic because that copies m_info.flags; the common ending below takes it
        // off again.
        m_info.flags |= SND_FLAG_MUSIC_FROM_FILE;
        played = PlayMusic(n, 0, 0, 0);
    }
    else {
        if (m_3dMode == MODE_UNKNOWN) {
            m_3dMode = SndGetCategory(m_info.categoryId)->Get3dMode();
            m_info.flags |= m_3dMode == 1 ? FLAGS_3D : m_3dMode == 2 ? FLAGS_3D_MOVING : 0;
        }
        wchar_t path[SND_PATH_CHARS];
        // False for a bad name or a full child list, and instruction 13 then ends the script. A
        // sound that merely fails to start is not added, and the script goes on.
        played = ResolveName(n, path) && m_children.Count() < CHILDREN_MAX;
        if (played) {
            // The mark of a handle-less player is the player's own, not a request.
            SndPlayInfo info = m_info;
            info.flags &= ~SND_FLAG_HANDLELESS;
            if (HSound child = SndPlayEx(path, info))
                m_children.Add(child);
        }
    }
    // Drops what the script asked for this sound, including its type and category flag, then puts
    // the category's 3D flags back for the sounds to come.
    m_info.flags = m_savedFlags;
    if (m_3dMode == 1)
        m_info.flags |= FLAGS_3D;
    else if (m_3dMode == 2)
        m_info.flags |= FLAGS_3D_MOVING;
    m_info.volumeEnvelope.Clear();
    m_info.panEnvelope.Clear();
    m_info.pitchEnvelope.Clear();
    return played;
}

// A random value between a and b other than other: spans in 64 bits, as the bounds may lie anywhere.
int CScriptContext::RandomOther (int a, int b, int other) {
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    int64_t r = Random(lo, hi);
    // Moves on by at least 1 and wraps past the top. With bounds 1 and 4 and other 4, a draw of 4
    // becomes 5 or 6, which wrap to 1 or 2. If both bounds equal other, the wrap leads back to it
    // and that value is returned.
    if (r == other) {
        const int64_t gap = hi - lo - 1;
        r = other + Random(1, gap > 1 ? gap : 1);
        if (r > hi)
            r = r + lo - hi - 1;
    }
    return (int)r;
}

// False when the key is new and the table is full.
bool CScriptContext::SetNamed (uint32_t key, int value) {
    unsigned i = 0;
    while (i < m_named.Count() && m_named[i].key != key)
        ++i;
    // A known key can still be changed when the table is full; the limit concerns new keys.
    if (i == m_named.Count()) {
        if (i >= NAMED_MAX)
            return false;
        m_named.Add(NamedValue{ key, 0 });
    }
    m_named[i].value = value;
    return true;
}

// The last value set under the key; 0 for an unknown key.
int CScriptContext::Named (uint32_t key) const {
    int value = 0;
    for (unsigned i = 0; i < m_named.Count(); ++i)
        if (m_named[i].key == key)
            value = m_named[i].value;
    return value;
}

// One instruction; false ends the script at once. *delay set: the run returns it.
bool CScriptContext::Execute (uint8_t op, const uint8_t * operand, uint32_t * delay) {
    int a, b, c, d;
    switch (op) {
        case 0:  Push(Var(operand[0])); break;
        // The value stays on the stack after the store; instruction 3 is there to drop it.
        case 1:  Var(operand[0]) = Top(); break;
        case 2:  Push((int32_t)MemGetLe32(operand)); break;
        case 3:  Pop(); break;
        case 4:  b = Pop(); Top() = (int)((uint32_t)Top() + (uint32_t)b); break;
        // The right operand is on top: pushing 7, then 3, leaves 4. The sums go through unsigned
        // so that overflow wraps instead of being undefined.
        case 5:  b = Pop(); Top() = (int)((uint32_t)Top() - (uint32_t)b); break;
        case 6:  b = Pop(); Top() = Top() < b; break;
        case 7:
        case 8:
        case 9: {
            // An offset from the start of the code, low byte first. It is not checked here; Run
            // tests the counter before it reads the next opcode.
            const int target = operand[0] | operand[1] << 8;
            // Instruction 9 jumps regardless, 7 on zero and 8 on anything else; the latter two
            // consume the tested value.
            const bool jump = op == 9 || (op == 7 ? Pop() == 0 : Pop() != 0);
            if (jump && !m_fault) {
                m_pc = target;
                return true;
            }
            break;
        }
        case 10: return false;
        case 11:
            a = Pop();
            // A wait outside 1 to 300000 ends the script, yet Run returns 1 and not 0, so the
            // ending is seen on the following run.
            if (a < 1 || (uint32_t)a > WAIT_MAX_MS) {
                *delay = 1;
                return false;
            }
            *delay = (uint32_t)a;
            break;
        // The bounds may come in either order; Random itself needs the lower one first.
        case 12: a = Pop(); b = Pop(); Push((int)(a < b ? Random(a, b) : Random(b, a))); break;
        case 13:
            a = Pop();
            if (!m_fault && !Play(a))
                return false;
            break;
        case 14: m_info.pan = (float)PopRange(-100, 100) / 100.0f; m_info.flags |= SND_FLAG_PAN; break;
        case 15:
            m_info.volumeOffset = SndVolumeToLevel((float)PopRange(0, 100) / 100.0f);
            m_info.flags |= SND_FLAG_VOLUME_OFFSET;
            break;
        case 16: m_info.pitch = (float)PopRange(20, 200) / 100.0f; m_info.flags |= SND_FLAG_PITCH; break;
        case 17:
            a = Pop();
            // A pan set earlier for this sound wins, and the 3D request is then ignored.
            if (!(m_info.flags & SND_FLAG_PAN))
                m_info.flags |= a == 1 ? FLAGS_3D : a == 2 ? FLAGS_3D_MOVING : 0;
            break;
        // The operand is checked and dropped; nothing else depends on it.
        case 18: PopRange(0, 4); break;
        case 19:
            // Zero asks for looping, which is refused without a fault when the script was started
            // handle-less. Any other number makes the sound timed.
            a = Pop();
            m_info.duration = (uint32_t)a;
            if (a)
                m_info.flags |= SND_FLAG_TIMED;
            else if (!(m_savedFlags & SND_FLAG_HANDLELESS))
                m_info.flags |= SND_FLAG_LOOPING;
            break;
        case 20:
            // The key's level is on top of the stack and AddKey's second argument beneath it. Keys
            // add up over repeated instructions until Play empties the envelope; 21 and 22 work
            // alike for pan and pitch.
            a = PopRange(SND_LEVEL_SILENT, 0);
            b = Pop();
            m_info.volumeEnvelope.AddKey(a, (uint32_t)b);
            m_info.flags |= SND_FLAG_VOLUME_ENVELOPE | SND_FLAG_VOLUME_OFFSET;
            break;
        case 21:
            a = PopRange(-100, 100);
            b = Pop();
            m_info.panEnvelope.AddKey((float)a / 100.0f, (uint32_t)b);
            m_info.flags |= SND_FLAG_PAN_ENVELOPE | SND_FLAG_PAN;
            break;
        case 22:
            a = PopRange(20, 200);
            b = Pop();
            m_info.pitchEnvelope.AddKey((float)a / 100.0f, (uint32_t)b);
            m_info.flags |= SND_FLAG_PITCH_ENVELOPE | SND_FLAG_PITCH;
            break;
        case 23: m_info.volumeOffset = PopRange(SND_LEVEL_SILENT, 0); m_info.flags |= SND_FLAG_VOLUME_OFFSET; break;
        case 24:
            a = Pop();
            // The category's type replaces the current one, so with a music category the next play
            // instruction takes the music branch of Play.
            m_info.flags = (m_info.flags & ~SND_FLAG_TYPE_MASK) | SND_FLAG_CATEGORY;
            m_info.categoryId = (uint32_t)a;
            m_info.flags |= (uint32_t)SndGetCategory(m_info.categoryId)->GetSoundType() & SND_FLAG_TYPE_MASK;
            break;
        case 25: Push(SndGetMusicValue()); break;
        case 26:
            a = Pop(); b = Pop(); c = Pop(); d = Pop();
            // The type stays music after this instruction, since PlayMusic does not restore the
            // flags; the next Play does.
            m_info.flags = (m_info.flags & ~SND_FLAG_TYPE_MASK) | SND_TYPE_MUSIC;
            if (!m_fault && !PlayMusic(a, b, c, d))
                return false;
            break;
        case 27:
            // Returns true with a delay set, which makes Run step back and repeat this instruction
            // until the children and music are gone.
            if (m_children.Count() || m_music) {
                *delay = CHILD_WAIT_MS;
                return true;
            }
            break;
        case 28: b = Pop(); Top() = Top() == b; break;
        // SndBlendEnvironment reads this value through SndScriptGetEvent as an index into the
        // loaded environments.
        case 29: m_eventValue = Pop(); m_eventRaised = true; break;
        case 30: Push(m_music && SndIsMusicPlaying(m_music)); break;
        case 31: SndStopMusic(); break;
        case 32: SndSetMusicValues(Pop(), 0); break;
        case 33: Push((int)(m_info.flags & SND_FLAG_PRIORITY)); break;
        case 34: Push(SndGetGlobalValue(SND_KEY_MUSIC_STATE)); break;
        // Pushes the masked bit, not 0 or 1: with state 6, operand 1 gives 2. Masking the count
        // with 31 keeps the shift defined, so 33 tests bit 1.
        case 35: b = Pop(); Push((int)((1u << (b & 31)) & (uint32_t)SndGetGlobalValue(SND_KEY_MUSIC_STATE))); break;
        case 36: m_info.flags |= SND_FLAG_LIP_SYNC; break;
        case 37: SndInvokeCallback((uint32_t)Pop()); break;
        case 38: SndStopMusicFade((uint32_t)Pop()); break;
        // The top two numbers are the bounds, the third the value to avoid.
        case 39: a = Pop(); b = Pop(); c = Pop(); Push(RandomOther(a, b, c)); break;
        case 40: b = Pop(); Top() = Top() != b; break;
        case 41:
            // Script data must not reach the fader's checks: a bad type or scale ends it.
            a = Pop(); b = Pop(); c = Pop();
            if ((unsigned)a >= SND_NUM_TYPES || b < 0 || b > 100)
                return false;
            if (!m_fault)
                SndFadeType(a, (float)b / 100.0f, (uint32_t)c);
            break;
        case 42: a = Pop(); b = Pop(); SndFadeReverb((float)a / 100.0f, (uint32_t)b); break;
        case 43: m_info.range = (float)Pop() * RANGE_UNIT; break;
        case 44:
            a = Pop(); b = Pop();
            if (!m_fault && !SetNamed((uint32_t)a, b))
                return false;
            break;
        case 45: Push(Named((uint32_t)Pop())); break;
        case 46: a = Pop(); b = Pop(); SndSetGlobalValue((uint32_t)a, b); break;
        case 47: Push(SndGetGlobalValue((uint32_t)Pop())); break;
        default: return false;
    }
    return !m_fault;
}

// The return value is the time in milliseconds until the next run is wanted; 0 means that the
// script has ended and holds no sounds. Letting ended children go comes first, because instruction
// 27 judges by what is still held.
uint32_t CScriptContext::Run () {
    // 1. Children that ended, and music that ended, are let go.
    for (unsigned i = 0; i < m_children.Count();) {
        if (SndIsPlaying(m_children[i])) {
            ++i;
            continue;
        }
        HandleClose(m_children[i]);
        // The last child fills the gap, as order does not matter here. The index stays put so that
        // the moved one is examined too.
        m_children[i] = m_children.Last();
        m_children.Pop();
    }
    if (m_music && !SndIsMusicPlaying(m_music)) {
        HandleClose(m_music);
        m_music = nullptr;
    }

    // 2. Instructions from the counter.
    const uint8_t * code = m_code->m_code.Ptr();
    const unsigned bytes = m_code->m_code.Count();
    // An ended script has a counter of -1 and skips the loop, so later runs just look after its
    // remaining sounds.
    for (unsigned executed = 0; m_pc >= 0; ++executed) {
        if (executed >= RUN_MAX || (unsigned)m_pc >= bytes) {
            m_pc = -1;
            break;
        }
        const uint8_t op = code[m_pc];
        const unsigned length = 1 + OperandBytes(op);
        // The whole instruction must lie within the code, which is what lets Execute read its
        // operand bytes without checks.
        if (op >= OP_COUNT || m_pc + length > bytes) {
            m_pc = -1;
            break;
        }
        const int pc = m_pc;
        // Advanced before Execute so that a jump can overwrite it, and so that a wait resumes at
        // the following instruction.
        m_pc += (int)length;
        uint32_t delay = 0;
        m_fault = false;
        if (!Execute(op, code + pc + 1, &delay)) {
            m_pc = -1;
            if (delay)
                return delay;
            break;
        }
        if (op == 27 && delay) {
            // Back to the wait for children: the next run lets go of those that ended and then
            // tests again.
            m_pc = pc;   // runs again
            return delay;
        }
        if (delay)
            return delay;
    }

    // 3. Ended.
    return m_children.Count() || m_music ? ENDED_LOOK_MS : 0;
}

} // namespace

//============================================================================
// Interface
//============================================================================
HSndScriptCode SndScriptCompile (const wchar_t path[], HRiff riff) {
    CScriptCode * code = new CScriptCode();
    code->m_folder[0] = 0;
    // For a path that is an archive file id the folder stays empty, and ResolveName uses the
    // script's names as they stand.
    if (!ExtractArchiveFileId(path, nullptr))
        PathGetDirectory(code->m_folder, path, SND_PATH_CHARS);

    unsigned textBytes = 0;
    const wchar_t * text = (const wchar_t *)RiffChunkLockRead(riff, CHUNK_STRINGS, &textBytes);
    const unsigned chars = text ? textBytes / 2 : 0;
    // The extra character closes the last string even if the chunk does not, and the scan below
    // depends on it to stop.
    wchar_t * copy = code->m_text.AddCount(chars + 1);
    if (chars)
        MemCopy(copy, text, chars * sizeof(wchar_t));
    copy[chars] = 0;
    if (text)
        RiffChunkUnlockRead(riff, CHUNK_STRINGS);
    // Records where each string begins: "ab", 0, "c", 0 gives the offsets 0 and 3. An empty string
    // gets an entry too, which keeps the numbers used by the bytecode in step.
    for (unsigned start = 0; start < chars;) {
        code->m_strings.Add(start);
        while (copy[start])
            ++start;
        ++start;
    }

    unsigned codeBytes = 0;
    const void * bytecode = RiffChunkLockRead(riff, CHUNK_CODE, &codeBytes);
    if (bytecode) {
        MemCopy(code->m_code.AddCount(codeBytes), bytecode, codeBytes);
        RiffChunkUnlockRead(riff, CHUNK_CODE);
    }
    // Also makes a file without a code chunk a valid script that ends on its first instruction.
    code->m_code.Add(OP_END);
    return HandleCreate(code, "HSndScriptCode", HANDLE_KEY_SND_CODE);
}

HSndScriptContext SndScriptCreateContext (HSndScriptCode code, const float position[3], float range, uint32_t flags) {
    CScriptCode * object = CodeOf(code);
    if (!object)
        return nullptr;
    CScriptContext * context = new CScriptContext(code, object, position, range, flags);
    return HandleCreate(context, "HSndScriptContext", HANDLE_KEY_SND_CONTEXT);
}

uint32_t SndScriptRun (HSndScriptContext handle) {
    return ContextOf(handle)->Run();
}

// The counter is set to -1 first, so a later run executes nothing. Children get the fade and their
// handles are closed right away; the music handle is closed without a stop call.
void SndScriptStop (HSndScriptContext handle, uint32_t fadeMs) {
    CScriptContext * context = ContextOf(handle);
    context->m_pc = -1;
    for (unsigned i = 0; i < context->m_children.Count(); ++i) {
        SndStop(context->m_children[i], fadeMs);
        HandleClose(context->m_children[i]);
    }
    context->m_children.Clear();
    if (context->m_music) {
        HandleClose(context->m_music);
        context->m_music = nullptr;
    }
}

// Kept in m_info as well, so sounds the script starts later begin at the new place.
void SndScriptSetPosition (HSndScriptContext handle, const float position[3]) {
    CScriptContext * context = ContextOf(handle);
    for (unsigned i = 0; i < 3; ++i)
        context->m_info.position[i] = position[i];
    for (unsigned i = 0; i < context->m_children.Count(); ++i)
        SndSetPosition(context->m_children[i], position);
}

void SndScriptSetVolume (HSndScriptContext handle, float volume) {
    CScriptContext * context = ContextOf(handle);
    for (unsigned i = 0; i < context->m_children.Count(); ++i)
        SndSetVolume(context->m_children[i], volume);
    if (context->m_music)
        SndSetMusicVolume(context->m_music, volume);
}

// Passes values in from outside; the script reads them with instruction 45. A new key is dropped
// silently when the table is full, where the script's own instruction 44 would end it.
void SndScriptSetVariable (HSndScriptContext handle, uint32_t key, int value) {
    CScriptContext * context = ContextOf(handle);
    for (unsigned i = 0; i < context->m_named.Count(); ++i) {
        if (context->m_named[i].key == key) {
            context->m_named[i].value = value;
            return;
        }
    }
    if (context->m_named.Count() < NAMED_MAX)
        context->m_named.Add(NamedValue{ key, value });
}

// Gives -1 until the script raises its first event, and afterwards the latest value even once the
// event has been taken.
int SndScriptGetEvent (HSndScriptContext handle) {
    return ContextOf(handle)->m_eventValue;
}

// Reports a raise once: several events between two calls count as one, of which the last value
// remains.
bool SndScriptTakeEvent (HSndScriptContext handle) {
    CScriptContext * context = ContextOf(handle);
    const bool raised = context->m_eventRaised;
    context->m_eventRaised = false;
    return raised;
}

// Takes the first child with a level other than 0, so silent children do not hide a speaking one.
float SndScriptGetLipLevel (HSndScriptContext handle) {
    CScriptContext * context = ContextOf(handle);
    for (unsigned i = 0; i < context->m_children.Count(); ++i) {
        const float level = SndGetLipLevel(context->m_children[i]);
        if (level != 0)
            return level;
    }
    return 0;
}

void SndScriptReset (HSndScriptContext handle) {
    ContextOf(handle)->Reset();
}
