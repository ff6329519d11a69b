// The test channel and the helpers of msgtest.h.
#include "msgtest.h"
#include "base/rtl/err.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

namespace msgtest {

#define W(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)

// The words follow the order of EveryMsg's fields, and the five after STRUCT_ARRAY describe one
// EveryGroup. The index of each ARRAY_COUNT agrees with the shift from elements to bytes that
// Encode applies: 1 for var1 (count * 2), 0 for var2, 2 for a group's var (count * 4). A field
// added here needs the same place in the struct and in Encode.
const uint32_t s_everyCmds[21] = {
    MSG_EVERY,
    W(DWORD, 0, 0), W(DWORD_X1, 0, 0), W(DWORD_X2, 0, 0), W(DWORD_X3, 0, 0),
    W(INT, 0, 1), W(INT, 0, 3), W(INT_B, 0, 4),
    W(BLOB, 0, 5), W(BLOB_B, 0, 3),
    W(ARRAY_COUNT, 1, EVERY_VAR1_MAX), W(VAR_BLOB, 0, 0),
    W(ARRAY_COUNT, 0, EVERY_VAR2_MAX), W(VAR_BLOB_B, 0, 0),
    W(STRING, 1, EVERY_STRING_CHARS),
    W(STRUCT_ARRAY, 0, EVERY_GROUPS),
    W(INT, 0, 2), W(STRING, 1, GROUP_STRING_CHARS), W(ARRAY_COUNT, 2, GROUP_VAR_MAX), W(VAR_BLOB, 0, 0), W(DWORD, 0, 0),
};
static const uint32_t s_emptyCmds[] = { MSG_EMPTY };
// The blobs hold 500 + 500 + 498 = 1498 bytes, which with the 2-byte id make 1500 on the wire.
static const uint32_t s_bulkCmds[]  = { MSG_BULK, W(BLOB, 0, 500), W(BLOB, 0, 500), W(BLOB, 0, 498) };

std::vector<Received> g_received;
int                   g_handlerResult = 1;
std::vector<unsigned> g_callbackCodes;
int                   g_callbackResult = 1;

// Copies the whole struct, whose size follows from its id: 326 bytes for MSG_EVERY, 1502 for
// MSG_BULK, and just the 4-byte id for anything else.
static int Record (const void * msg, void * userArg) {
    uint32_t id;
    memcpy(&id, msg, sizeof(id));
    size_t bytes = id == MSG_EVERY ? sizeof(EveryMsg) : id == MSG_BULK ? sizeof(BulkMsg) : sizeof(uint32_t);
    const uint8_t * data = (const uint8_t *)msg;
    g_received.push_back(Received { id, std::vector<uint8_t>(data, data + bytes), userArg });
    return g_handlerResult;
}

// Each definition stands at the index equal to its message id: MSG_EMPTY 0, MSG_EVERY 1, MSG_BULK
// 2.
static const MsgDef s_defs[] = {
    { s_emptyCmds, ARRSIZE(s_emptyCmds), Record },
    { s_everyCmds, ARRSIZE(s_everyCmds), Record },
    { s_bulkCmds,  ARRSIZE(s_bulkCmds),  Record },
};

// Registered from a static initialiser, as the game modules do: it may run before the
// registry's own initialiser has made its lock.
static struct TestChannelRegister {
    TestChannelRegister () {
        MsgChannelRegister(TEST_CHANNEL, nullptr, s_defs, ARRSIZE(s_defs), s_defs, ARRSIZE(s_defs));
    }
} s_register;

// Copies the terminator too and checks no bound, so the text must fit its array: at most 31
// characters for str and 7 for a group's str.
static void SetString (wchar_t * dst, const wchar_t * text) {
    while ((*dst++ = *text++) != 0) {
    }
}

// Fields not set here stay zero, so group[1] has an empty string and no array elements. The
// message takes 109 bytes on the wire: 75 up to and including the repeat count, 24 for group[0]
// and 10 for group[1]. The realm sends the same values, so a change here has to be made there as
// well.
EveryMsg Sample () {
    EveryMsg m = {};
    m.id = MSG_EVERY;
    m.dword = 0x01020304;
    m.x1 = 0xA1B2C3D4;
    m.x2[0] = 5;
    m.x2[1] = 0xFFFFFFFF;
    m.x3[0] = 7;
    m.x3[1] = 8;
    m.x3[2] = 9;
    m.int1 = 0xAB;
    m.int3 = 0x123456;
    m.intb4 = 0xDEADBEEF;
    memcpy(m.blob5, "\x00\x01\x02\x03\x04", 5);
    memcpy(m.blobb3, "xyz", 3);
    m.count1 = 3;
    memcpy(m.var1, "\x10\x11\x20\x21\x30\x31", 6);
    m.count2 = 0;
    SetString(m.str, L"Realm \u00e9\u4e16");
    m.repeat = 2;
    m.group[0].int2 = 0x7FFF;
    SetString(m.group[0].str, L"abc");
    m.group[0].count = 2;
    for (uint8_t i = 0; i < 8; ++i)
        m.group[0].var[i] = i;
    m.group[0].dword = 42;
    m.group[1].int2 = 1;
    m.group[1].dword = 0xFFFFFFFF;
    return m;
}

EveryMsg Full () {
    EveryMsg m;
    // The fill leaves no zero byte behind; the fields set below are those with a narrower wire
    // width, a limit or a terminator to respect. The result encodes to 137 + 4 * 40 = 297 bytes.
    memset(&m, 0xC5, sizeof(m));
    m.id = MSG_EVERY;
    m.int1 = 0xFF;
    m.int3 = 0xFFFFFF;
    m.count1 = EVERY_VAR1_MAX;
    m.count2 = EVERY_VAR2_MAX;
    for (unsigned i = 0; i + 1 < EVERY_STRING_CHARS; ++i)
        m.str[i] = (wchar_t)(0x41 + i);
    m.str[EVERY_STRING_CHARS - 1] = 0;
    m.repeat = EVERY_GROUPS;
    for (unsigned g = 0; g < EVERY_GROUPS; ++g) {
        m.group[g].int2 = 0xFFFF - g;
        for (unsigned i = 0; i + 1 < GROUP_STRING_CHARS; ++i)
            m.group[g].str[i] = (wchar_t)(0x3041 + g + i);
        m.group[g].str[GROUP_STRING_CHARS - 1] = 0;
        m.group[g].count = GROUP_VAR_MAX;
    }
    return m;
}

//===========================================================================
// Encoding, from the wire format
//===========================================================================
static void Put (std::vector<uint8_t> * out, uint32_t value, unsigned bytes) {
    // Low byte first, dropping whatever lies above the given width: 0x123456 in 3 bytes becomes 56
    // 34 12.
    for (unsigned i = 0; i < bytes; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

static void PutBytes (std::vector<uint8_t> * out, const void * data, size_t bytes) {
    const uint8_t * p = (const uint8_t *)data;
    out->insert(out->end(), p, p + bytes);
}

unsigned StringChars (const wchar_t * s, unsigned maxChars) {
    unsigned n = 0;
    // The bound is tested before the character is read. A result equal to maxChars therefore means
    // that no terminator was found, which SameMessage relies on.
    while (n < maxChars && s[n])
        ++n;
    return n;
}

static void PutString (std::vector<uint8_t> * out, const wchar_t * s, unsigned maxChars) {
    unsigned n = StringChars(s, maxChars);
    // The length counts characters, not bytes, and no terminator follows: "abc" becomes 03 00 61
    // 00 62 00 63 00.
    Put(out, n, 2);
    for (unsigned i = 0; i < n; ++i)
        Put(out, (uint16_t)s[i], 2);
}

// Counts and the repetition count are used as they stand, so they must not exceed the arrays of
// the struct.
std::vector<uint8_t> Encode (const EveryMsg & m, bool flag) {
    std::vector<uint8_t> out;
    // The flag is the top bit of the 2-byte id: MSG_EVERY goes out as 01 00, or as 01 80 with the
    // flag.
    Put(&out, m.id | (flag ? 0x8000 : 0), 2);
    Put(&out, m.dword, 4);
    Put(&out, m.x1, 4);
    for (uint32_t w : m.x2)
        Put(&out, w, 4);
    for (uint32_t w : m.x3)
        Put(&out, w, 4);
    Put(&out, m.int1, 1);
    Put(&out, m.int3, 3);
    Put(&out, m.intb4, 4);
    PutBytes(&out, m.blob5, 5);
    PutBytes(&out, m.blobb3, 3);
    Put(&out, m.count1, 2);
    PutBytes(&out, m.var1, m.count1 * 2);
    Put(&out, m.count2, 2);
    PutBytes(&out, m.var2, m.count2);
    PutString(&out, m.str, EVERY_STRING_CHARS);
    Put(&out, m.repeat, 1);
    for (unsigned g = 0; g < m.repeat; ++g) {
        const EveryGroup & group = m.group[g];
        Put(&out, group.int2, 2);
        PutString(&out, group.str, GROUP_STRING_CHARS);
        Put(&out, group.count, 2);
        PutBytes(&out, group.var, group.count * 4);
        Put(&out, group.dword, 4);
    }
    return out;
}

std::vector<uint8_t> EncodeEmpty (bool flag) {
    std::vector<uint8_t> out;
    Put(&out, MSG_EMPTY | (flag ? 0x8000 : 0), 2);
    return out;
}

bool SameMessage (const EveryMsg & a, const EveryMsg & b) {
    // Equal wire forms, and terminated strings in both (the decoder's promise).
    auto terminated = [](const EveryMsg & m) {
        // Encode stops at the array's end without complaint, so a missing terminator has to be
        // caught here.
        if (StringChars(m.str, EVERY_STRING_CHARS) >= EVERY_STRING_CHARS)
            return false;
        for (unsigned g = 0; g < m.repeat && g < EVERY_GROUPS; ++g) {
            if (StringChars(m.group[g].str, GROUP_STRING_CHARS) >= GROUP_STRING_CHARS)
                return false;
        }
        return true;
    };
    return terminated(a) && terminated(b) && Encode(a, false) == Encode(b, false);
}

// A wrong index or another message's id gives an all-zero message. Its id is then MSG_EMPTY, so
// comparing it with a MSG_EVERY message fails instead of reading out of range.
EveryMsg ReceivedEvery (size_t index) {
    EveryMsg m = {};
    if (index < g_received.size() && g_received[index].id == MSG_EVERY)
        memcpy(&m, g_received[index].bytes.data(), sizeof(m));
    return m;
}

//===========================================================================
// The server's side
//===========================================================================
ServerSide::ServerSide (uint8_t seed) {
    for (unsigned i = 0; i < MSG_RC4_KEY_BYTES; ++i)
        key[i] = (uint8_t)(seed + 31 * i);
    MsgRc4Init(&send, sizeof(key), key);
    // Both directions start from the same key state and then advance separately.
    recv = send;
}

std::vector<uint8_t> ServerSide::KeyPacket () const {
    std::vector<uint8_t> packet(2 + MSG_RC4_KEY_BYTES);
    packet[0] = 1;
    // The length byte counts the two leading bytes as well: 2 + 20 = 22.
    packet[1] = (uint8_t)packet.size();
    memcpy(packet.data() + 2, key, sizeof(key));
    return packet;
}

// Each call moves the send stream on by the size of its input, so packets must be sealed once each
// and in the order the client receives them. Open has the same rule for the client's bytes.
std::vector<uint8_t> ServerSide::Seal (const std::vector<uint8_t> & plain) {
    std::vector<uint8_t> out(plain.size());
    if (!plain.empty())
        Rc4Process(&send, out.data(), (unsigned)plain.size(), plain.data());
    return out;
}

std::vector<uint8_t> ServerSide::Open (const std::vector<uint8_t> & cipher) {
    std::vector<uint8_t> out(cipher.size());
    if (!cipher.empty())
        Rc4Process(&recv, out.data(), (unsigned)cipher.size(), cipher.data());
    return out;
}

int Callback (void * userArg, unsigned code) {
    (void)userArg;
    g_callbackCodes.push_back(code);
    return g_callbackResult;
}

// The recorders are globals that outlive a single test, so a test that counts entries must start
// from here.
void ResetRecorders () {
    g_received.clear();
    g_handlerResult = 1;
    g_callbackCodes.clear();
    g_callbackResult = 1;
}

CContextTime::CContextTime (unsigned startMs) {
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    // The context is made current before the clock calls, which take no context argument.
    PropContextSet(m_context);
    TimeUseContextTime();
    TimeSetContext(TIME_EPOCH_2001, startMs);
}

CContextTime::~CContextTime () {
    // The clock and the thread let go of the context before it is destroyed. The thread is left
    // with no context, whatever it had before.
    TimeUseRealTime();
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
}

unsigned CContextTime::Advance (unsigned ms) {
    return TimeAdvance(ms);
}

} // namespace msgtest

#undef W
