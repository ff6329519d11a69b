/*
 * Plays the server's side of a game connection in memory, so that tests can push messages through
 * the real receive code. Encode turns field values into plain wire bytes by walking the
 * description registered for a message, and RandomMessage fills in random values and may then
 * damage the result. CFeed encrypts such bytes with the key it sent in the first packet and hands
 * them to the connection, whose cipher state must stay in step with its own. TraceText goes the
 * other way and writes the arguments a handler was given as one comparable line. The rows have to
 * be registered on the game channel first, since without a description there is nothing to encode
 * from.
 */
#include "charfeed.h"
#include <gtest/gtest.h>
#include <cstring>
#include "engine/agent/agent.h"
#include "net/msg/msg.h"
#include "net/msg/msglocal.h"
#include "vd/char/charlocal.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"

namespace charfeed {

namespace {

// The client loads its preferences before any game connection, and the character
// client's preference messages (182, 224) rely on it. Any fed stream may come to carry
// them (a message cut short shifts the boundaries of what follows), and a game server's
// entry reads the language preferences on the game thread whatever test runs first: so
// every program that feeds messages starts with them loaded, as the client does.
class CPrefsLoaded : public ::testing::Environment {
public:
    // GoogleTest sets up global environments before the first test runs, so no test has to load
    // the preferences itself.
    void SetUp () override { PrefLoad(); }
};

::testing::Environment * const s_prefsLoaded = ::testing::AddGlobalTestEnvironment(new CPrefsLoaded);

const unsigned GAME_CHANNEL = 0;
const uint8_t  KEY_SEED     = 0x3C;

int Agreed (void *, unsigned code) {
    return code == 0;
}

// The description registered on the game channel (any module's).
const MsgDef * RecvDef (uint32_t messageId) {
    unsigned maxBytes;
    // The channel is released again before the return, so the description must be used while the
    // rows are still registered. A missing channel gives null, as an unknown message does.
    MsgChannel * channel = MsgChannelAcquire(GAME_CHANNEL, nullptr, &maxBytes);
    const MsgDef * def = channel ? MsgChannelGetRecvDef(channel, messageId) : nullptr;
    if (channel)
        MsgChannelRelease(channel);
    return def;
}

// Lowest byte first: 0x1234 in two bytes goes out as 34 12. At most four bytes can be asked for,
// as a larger shift would exceed the value's width.
void Put (Bytes * out, uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

// Writes one field in the layout its type calls for. Only an array count looks at next, because
// the word after it describes the elements that are written together with the count.
void EncodeField (Bytes * out, uint32_t cmd, const Value & v, const uint32_t * next) {
    const unsigned count = MSG_FIELD_COUNT_GET(cmd);
    switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_DWORD:
        case MSG_FIELD_DWORD_X1:
            Put(out, v.word, 4);
            break;
        case MSG_FIELD_DWORD_X2:
        case MSG_FIELD_DWORD_X3:
            for (unsigned i = 0; i < (MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_DWORD_X2 ? 2u : 3u); ++i)
                Put(out, v.words[i], 4);
            break;
        case MSG_FIELD_INT:
            // For integers the count part of the field word is the width in bytes.
            Put(out, v.word, count);
            break;
        case MSG_FIELD_BLOB:
            // Exactly count bytes: the value's, then zeros.
            for (unsigned i = 0; i < count; ++i)
                out->push_back(i < v.bytes.size() ? v.bytes[i] : 0);
            break;
        case MSG_FIELD_STRING:
            // The length is in UTF-16 units, not bytes, and no terminator follows the text.
            Put(out, (uint32_t)v.text.size(), 2);
            for (uint16_t unit : v.text)
                Put(out, unit, 2);
            break;
        case MSG_FIELD_ARRAY_COUNT:
            ASSERT(next && MSG_FIELD_TYPE_GET(*next) == MSG_FIELD_VAR_BLOB);
            // Index 2 marks four-byte elements and other indexes take bytes; the prefix counts
            // elements either way. The list 5, 6 goes out as 02 00, then 05 00 00 00 and 06 00 00
            // 00.
            if (MSG_FIELD_INDEX_GET(cmd) == 2) {
                Put(out, (uint32_t)v.elems.size(), 2);
                for (uint32_t e : v.elems)
                    Put(out, e, 4);
            }
            else {
                Put(out, (uint32_t)v.bytes.size(), 2);
                out->insert(out->end(), v.bytes.begin(), v.bytes.end());
            }
            break;
        default:
            // An unknown field type fails the test, since writing nothing would silently shift
            // every field after it.
            ADD_FAILURE() << "field word " << cmd;
    }
}

} // namespace

CFeed::CFeed () {
    AgentMsgRegister();
    CharMsgRegister();
    // Comes after the registrations, because the connection is created on the channel they fill.
    Open();
}

CFeed::~CFeed () {
    Close();
}

void CFeed::Open () {
    m_conn = MsgConnCreate(nullptr, GAME_CHANNEL, Agreed, 0, nullptr, 0, nullptr);
    EXPECT_NE(nullptr, m_conn);
    // No key record: the agreed key is the server's 20 bytes, sent in packet 1.
    uint8_t key[MSG_RC4_KEY_BYTES];
    // A fixed pattern, cut to a byte: 0x3C, 0x4D, 0x5E and so on, so every run encrypts alike.
    for (unsigned i = 0; i < sizeof(key); ++i)
        key[i] = (uint8_t)(KEY_SEED + 17 * i);
    // The packet's type, then its whole length including these two bytes: 2 + 20 = 22.
    Bytes packet = { 1, (uint8_t)(2 + sizeof(key)) };
    packet.insert(packet.end(), key, key + sizeof(key));
    // Starts the test's sending cipher from the same key the connection is about to receive. Every
    // Open does this afresh, so both ends begin at the same point of the key stream.
    MsgRc4Init(&m_send, sizeof(key), key);
    EXPECT_EQ(1, MsgConnReceive(m_conn, packet.data(), (unsigned)packet.size(), nullptr));
}

void CFeed::Close () {
    if (m_conn)
        MsgConnDestroy(m_conn, false, 0);
    m_conn = nullptr;
}

int CFeed::Feed (const Bytes & plain) {
    if (plain.empty())
        return 1;
    Bytes sealed(plain.size());
    // RC4 is a stream cipher: each byte encrypted here moves m_send on, so the sealed bytes must
    // all reach the connection, once and in order, or later feeds decrypt to noise.
    Rc4Process(&m_send, sealed.data(), (unsigned)plain.size(), plain.data());
    const int result = MsgConnReceive(m_conn, sealed.data(), (unsigned)sealed.size(), nullptr);
    // A refused feed leaves the old connection unusable for further messages, so both it and the
    // cipher state are replaced before returning.
    if (!result) {
        Close();
        Open();
    }
    return result;
}

bool RegisterGameRows () {
    const uint32_t connectionRow = 12;      // only the whole registration puts it there
    const bool registered = RecvDef(connectionRow) != nullptr;
    // Row 12 shows that the full set is already there. False tells the caller that the rows are
    // not its own to remove.
    if (registered)
        return false;
    unsigned maxBytes;
    if (MsgChannel * channel = MsgChannelAcquire(GAME_CHANNEL, nullptr, &maxBytes)) {
        // Only the existence of the channel matters here, so the reference is given back before
        // the rows are taken away.
        MsgChannelRelease(channel);
        NetCliGameUnregister();             // some modules' rows alone: registered afresh
    }
    NetCliGameRegister();
    return true;
}

Bytes Encode (uint32_t messageId, const std::vector<Value> & values) {
    const MsgDef * def = RecvDef(messageId);
    EXPECT_TRUE(def) << messageId;
    if (!def)
        return Bytes();
    Bytes out;
    Put(&out, messageId, 2);
    size_t at = 0;
    // Entry 0 of the description is not a field; the message id has already been written by hand.
    for (unsigned i = 1; i < def->count; ++i) {
        const uint32_t cmd = def->cmds[i];
        const unsigned type = MSG_FIELD_TYPE_GET(cmd);
        // Takes no entry from values, so one Value covers both the count and its elements.
        if (type == MSG_FIELD_VAR_BLOB)
            continue;                           // written with its count
        EXPECT_LT(at, values.size()) << messageId;
        if (at >= values.size())
            return out;
        const Value & v = values[at++];
        if (type == MSG_FIELD_STRUCT_ARRAY) {
            // A struct array's group count is a single byte, unlike the two-byte counts of strings
            // and arrays.
            out.push_back((uint8_t)v.groups.size());
            for (const std::vector<uint32_t> & group : v.groups) {
                for (unsigned g = i + 1; g < def->count; ++g) {
                    Value field;
                    // The words after the struct array describe one group, so g - i - 1 is the
                    // position within it; integers missing from a short group go out as 0.
                    field.word = g - i - 1 < group.size() ? group[g - i - 1] : 0;
                    EncodeField(&out, def->cmds[g], field, nullptr);
                }
            }
            break;                              // the group is the rest of the message
        }
        EncodeField(&out, cmd, v, i + 1 < def->count ? &def->cmds[i + 1] : nullptr);
    }
    return out;
}

// Builds one value for each field that Encode will ask for, in the same order, then encodes them
// and damages the bytes if the mode says so. An unregistered message gives an empty result, which
// Feed accepts without touching the connection.
Bytes RandomMessage (std::mt19937 & rng, uint32_t messageId) {
    const MsgDef * def = RecvDef(messageId);
    if (!def)
        return Bytes();
    const unsigned mode = rng() % 8;            // 0 over a limit, 1 cut short, 2 flipped, else valid
    std::vector<Value> values;
    for (unsigned i = 1; i < def->count; ++i) {
        const uint32_t cmd = def->cmds[i];
        const unsigned count = MSG_FIELD_COUNT_GET(cmd);
        // In mode 0 each field tosses a coin, so a message may break several limits at once or, by
        // chance, none.
        const bool over = mode == 0 && rng() % 2;
        Value v;
        v.word = rng();
        for (uint32_t & w : v.words)
            w = rng();
        switch (MSG_FIELD_TYPE_GET(cmd)) {
            case MSG_FIELD_INT:
                // Four bytes are handled apart because shifting a 32-bit one by 32 is undefined;
                // two bytes give the mask 0xFFFF.
                v.word &= count == 4 ? 0xFFFFFFFF : (1u << (8 * count)) - 1;
                break;
            case MSG_FIELD_BLOB:
                v.bytes.resize(count);
                for (uint8_t & byte : v.bytes)
                    byte = (uint8_t)rng();
                break;
            case MSG_FIELD_STRING:
                // A valid string stays below count, and a length of exactly count is already over.
                // Arrays differ: they may hold count elements, so their excess starts at count +
                // 1.
                v.text.resize(over ? count + rng() % 4 : rng() % count);
                for (uint16_t & unit : v.text)
                    unit = (uint16_t)rng();
                break;
            case MSG_FIELD_ARRAY_COUNT: {
                const unsigned n = over ? count + 1 + rng() % 4 : rng() % (count + 1);
                if (MSG_FIELD_INDEX_GET(cmd) == 2)
                    for (unsigned e = 0; e < n; ++e)
                        v.elems.push_back(rng());
                else
                    for (unsigned e = 0; e < n; ++e)
                        v.bytes.push_back((uint8_t)rng());
                // Encode writes the elements with the count and expects no separate value for
                // them.
                ++i;                            // its elements
                break;
            }
            case MSG_FIELD_STRUCT_ARRAY: {
                const unsigned n = over ? count + 1 + rng() % 4 : rng() % (count + 1);
                v.groups.resize(n);
                for (std::vector<uint32_t> & group : v.groups)
                    for (unsigned g = i + 1; g < def->count; ++g) {
                        // Integers within their width; a string in a group goes out empty.
                        const unsigned width = MSG_FIELD_COUNT_GET(def->cmds[g]);
                        const bool narrow = MSG_FIELD_TYPE_GET(def->cmds[g]) == MSG_FIELD_INT && width < 4;
                        group.push_back(narrow ? rng() & ((1u << 8 * width) - 1) : rng());
                    }
                i = def->count;                 // the group is the rest
                break;
            }
            default:
                break;
        }
        values.push_back(v);
    }
    // Encode asserts nothing about limits: it writes what it is given.
    Bytes out = Encode(messageId, values);
    // The two id bytes are kept, and at least one byte after them is lost: a 10-byte message ends
    // up with 2 to 9.
    if (mode == 1 && out.size() > 2)
        out.resize(2 + rng() % (out.size() - 2));
    if (mode == 2)
        for (unsigned flips = 1 + rng() % 3; flips--; )
            out[rng() % out.size()] ^= (uint8_t)(1 + rng() % 255);
    return out;
}

namespace {

std::string Words (const uint32_t * words, unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string(words[i]);
    // An empty list still prints a dash, so the line keeps its number of fields.
    return text.empty() ? "-" : text;
}

std::string Hex (const void * data, unsigned bytes) {
    static const char s_digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < bytes; ++i) {
        text += s_digits[((const uint8_t *)data)[i] >> 4];
        text += s_digits[((const uint8_t *)data)[i] & 15];
    }
    return text.empty() ? "-" : text;
}

template <class T>
const T * Ptr (uintptr_t word) {
    return (const T *)word;
}

} // namespace

// Each message has its own argument layout, so the switch decides which words are numbers, which
// are pointers and which argument gives an array's length. A wrong pairing would read past the
// handler's data.
std::string TraceText (unsigned messageId, const uintptr_t args[], unsigned count) {
    std::string text = std::to_string(messageId);
    const auto add = [&text] (const std::string & word) { text += " " + word; };
    // Keeps the low 32 bits and prints them unsigned; arguments that can be negative need their
    // own conversion, as in message 147.
    const auto num = [&add] (uintptr_t word) { add(std::to_string((uint32_t)word)); };
    switch (messageId) {
        case 59:
            num(args[0]);
            num(args[1]);
            // Three parallel arrays, all of the length in args[1].
            for (unsigned i = 2; i < 5; ++i)
                add("| " + Words(Ptr<uint32_t>(args[i]), (unsigned)args[1]));
            break;
        case 75:
        case 138:
        case 251:
            num(args[0]);
            add("| " + Hex(Ptr<uint8_t>(args[1]), (unsigned)args[0]));
            break;
        case 87:
            num(args[0]);
            num(args[1]);
            add("| " + Words(Ptr<uint32_t>(args[2]), (unsigned)args[1]));
            break;
        case 89: {
            for (unsigned i = 0; i < 6; ++i)
                num(args[i]);
            std::string name;
            for (const wchar_t * c = Ptr<wchar_t>(args[6]); *c; ++c)
                name += (char)*c;
            add(name.empty() ? "-" : name);
            break;
        }
        case 120:
            num(args[0]);
            num(args[1]);
            // args[1] counts records, not words, so the pointer moves on by a whole record each
            // time.
            for (unsigned i = 0; i < args[1]; ++i)
                add("| " + Words(Ptr<uint32_t>(args[2]) + i * CHAR_NOTICE_RECORD_WORDS, CHAR_NOTICE_RECORD_WORDS));
            break;
        case 132:
        case 216:
        case 217:
        case 250:
        case 225:
            num(args[0]);
            num(args[1]);
            add("| " + Words(Ptr<uint32_t>(args[2]), (unsigned)args[1]));
            break;
        case 146:
            num(args[0]);
            num(args[1]);
            num(args[2]);
            text += " |";
            for (unsigned i = 0; i < args[2]; ++i)
                add(std::to_string(Ptr<int16_t>(args[3])[i]) + "," + std::to_string(Ptr<int16_t>(args[4])[i]));
            break;
        case 147:
            add(std::to_string((int)(intptr_t)args[0]));
            add(std::to_string((int)(intptr_t)args[1]));
            num(args[2]);
            break;
        case 149:
            // The arguments come in pairs of byte count and pointer: set 0 uses args[0] and
            // args[1], set 1 uses args[2] and args[3].
            for (unsigned set = 0; set < CHAR_MISSION_SETS; ++set)
                add("| " + Hex(Ptr<uint8_t>(args[2 * set + 1]), (unsigned)args[2 * set]));
            break;
        default:
            // The shared and one-field handlers: their words; records: the id alone.
            if (messageId == 160 || messageId == 161 || messageId == 163 || messageId == 164 || messageId == 191
                || messageId == 227 || messageId == 228)
                for (unsigned i = 0; i < count; ++i)
                    num(args[i]);
            break;
    }
    return text;
}

} // namespace charfeed
