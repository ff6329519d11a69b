// Character messages through the real message layer without a server: a connection on
// game channel 0 with no socket, its key agreed by the test acting as the server, fed
// wire bytes that the test encodes from the registered descriptions (valid, or broken on
// purpose by a seeded generator). Later topics of the character client reuse it to drive
// their handlers and to fuzz them.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include "base/crypt/cptrc4.h"

struct MsgConn;

namespace charfeed {

typedef std::vector<uint8_t> Bytes;

class CFeed {
public:
    CFeed ();                   // registers the channel's rows when a client stop removed them
    ~CFeed ();
    CFeed (const CFeed &) = delete;
    CFeed & operator= (const CFeed &) = delete;

    // The receive call's result for these plain message bytes (1 keeps the connection).
    // After a 0 the connection is made again, so the next feed starts clean.
    int Feed (const Bytes & plain);

private:
    void Open ();
    void Close ();

    MsgConn * m_conn = nullptr;
    Rc4State  m_send;
};

// One value per field of a receive description, in the field's slot kind: integers (and
// real bits), strings as UTF-16 units, arrays as their elements; a struct array as its
// groups, each a list of integers.
struct Value {
    uint32_t                           word = 0;
    uint32_t                           words[3] = {};
    std::vector<uint16_t>              text;
    std::vector<uint32_t>              elems;      // u32 arrays
    Bytes                              bytes;      // byte arrays
    std::vector<std::vector<uint32_t>> groups;
};

// The value of one field: an integer, a string, a u32 array, a byte array.
inline Value Num (uint32_t word) {
    Value v;
    v.word = word;
    return v;
}

inline Value Text (const std::wstring & text) {
    Value v;
    v.text.assign(text.begin(), text.end());
    return v;
}

inline Value List (std::vector<uint32_t> elems) {
    Value v;
    v.elems = std::move(elems);
    return v;
}

inline Value Blob (const Bytes & bytes) {
    Value v;
    v.bytes = bytes;
    return v;
}

// The wire bytes of a server message from its registered description, written as given:
// counts and lengths are not held to their limits.
Bytes Encode (uint32_t messageId, const std::vector<Value> & values);

// Random wire bytes for a server message: mostly well-formed with random values and
// counts, sometimes with a count or length above its limit, cut short, or with bytes
// flipped.
Bytes RandomMessage (std::mt19937 & rng, uint32_t messageId);

// Registers every game module's rows on channel 0 (NetCliGameRegister) unless the
// connection's own rows are there: a realm test's client stop in the same program takes
// them all away, and tests that hand messages to the rows' handlers would then find none.
// True when it registered them, for the caller to take them away again when it is done
// (NetCliGameUnregister), leaving the channel as it found it.
bool RegisterGameRows ();

// What a receive procedure handed its handler (CharMsgSetTrace), as one line: the id,
// then the arguments, arrays written out ("59 AGENT N | ids | bases | values"); only
// the id for messages that go on as their record.
std::string TraceText (unsigned messageId, const uintptr_t args[], unsigned count);

} // namespace charfeed
