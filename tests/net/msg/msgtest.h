// The message-layer tests' test channel, described here from the wire format (the realm
// describes the same channel on its own, in tests/realm/servers/msgpeer.py), with its
// message structs, the realm's sample message, a wire encoder of the test's own and a
// recorder of handler calls.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>
#include "base/crypt/cptrc4.h"
#include "base/rtl/err.h"
#include "net/msg/msg.h"
#include "net/msg/msglocal.h"

struct PropContext;

namespace msgtest {

const unsigned TEST_CHANNEL = 1;        // registered by msgtest.cpp's static initialiser
enum { MSG_EMPTY, MSG_EVERY, MSG_BULK };

const unsigned EVERY_STRING_CHARS  = 32;
const unsigned GROUP_STRING_CHARS  = 8;
const unsigned EVERY_GROUPS        = 4;
const unsigned EVERY_VAR1_MAX      = 8;    // u16 elements
const unsigned EVERY_VAR2_MAX      = 6;    // bytes
const unsigned GROUP_VAR_MAX       = 4;    // u32 elements

#pragma pack(push, 1)
struct EveryGroup {
    uint32_t int2;
    wchar_t  str[GROUP_STRING_CHARS];
    uint32_t count;
    uint8_t  var[GROUP_VAR_MAX * 4];
    uint32_t dword;
};

// Every field type; the struct array last.
struct EveryMsg {
    uint32_t   id;
    uint32_t   dword;
    uint32_t   x1;
    uint32_t   x2[2];
    uint32_t   x3[3];
    uint32_t   int1;                    // 1 byte on the wire
    uint32_t   int3;                    // 3 bytes
    uint32_t   intb4;                   // 4 bytes
    uint8_t    blob5[5];
    uint8_t    blobb3[3];
    uint32_t   count1;
    uint8_t    var1[EVERY_VAR1_MAX * 2];
    uint32_t   count2;
    uint8_t    var2[EVERY_VAR2_MAX];
    wchar_t    str[EVERY_STRING_CHARS];
    uint32_t   repeat;
    EveryGroup group[EVERY_GROUPS];
};

struct BulkMsg {                        // 1500 bytes on the wire
    uint32_t id;
    uint8_t  a[500];
    uint8_t  b[500];
    uint8_t  c[498];
};
#pragma pack(pop)
static_assert(sizeof(EveryMsg) == 326, "EveryMsg layout drifted");

extern const uint32_t s_everyCmds[21];

// The message the realm's peer sends right after its key packet.
EveryMsg Sample ();
// A message with every count at its limit and non-zero bytes everywhere.
EveryMsg Full ();

// The wire bytes of a message of the test channel, encoded here field by field.
std::vector<uint8_t> Encode (const EveryMsg & msg, bool flag);
std::vector<uint8_t> EncodeEmpty (bool flag);

// The characters of a string before its terminator, at most maxChars.
unsigned StringChars (const wchar_t * s, unsigned maxChars);

// Structs compare by their wire meaning: bytes past a count or a string's terminator
// and groups past the repetition count are not part of the message.
bool SameMessage (const EveryMsg & a, const EveryMsg & b);

// Handler calls of the test channel, in order.
struct Received {
    unsigned             id;
    std::vector<uint8_t> bytes;         // the struct
    void *               userArg;
};
extern std::vector<Received> g_received;
extern int                   g_handlerResult;   // what the handlers return (default 1)
EveryMsg ReceivedEvery (size_t index);

// A key-exchange record that is not version 1: the key material stays zero, so the
// agreed key is the server's 20 bytes and a test can run the server's side itself.
const unsigned NO_RECORD_BYTES = 0;

// The server's side of a connection agreed without a record.
struct ServerSide {
    uint8_t  key[MSG_RC4_KEY_BYTES];
    Rc4State send;
    Rc4State recv;

    explicit ServerSide (uint8_t seed = 0x5A);
    std::vector<uint8_t> KeyPacket () const;                // {1, 22, key}
    std::vector<uint8_t> Seal (const std::vector<uint8_t> & plain);   // encrypts toward the client
    std::vector<uint8_t> Open (const std::vector<uint8_t> & cipher);  // decrypts the client's bytes
};

// Call-back that records its codes.
extern std::vector<unsigned> g_callbackCodes;
extern int                   g_callbackResult;
int Callback (void * userArg, unsigned code);

// Resets the recorders and results.
void ResetRecorders ();

// Runs the calling thread on an interactive property context of its own whose clock
// the test moves: TimeGetMs starts at `startMs` (far from the real clock's readings).
class CContextTime {
public:
    explicit CContextTime (unsigned startMs);
    ~CContextTime ();
    CContextTime (const CContextTime &) = delete;
    CContextTime & operator= (const CContextTime &) = delete;
    unsigned Advance (unsigned ms);
private:
    PropContext * m_context;
};

} // namespace msgtest
