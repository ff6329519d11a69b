// Random and damaged server streams through the test channel, cut at random points,
// each piece in a buffer that ends at a page the process may not touch: nothing may
// assert, read past the piece or hand a handler a message outside its description.
#include <gtest/gtest.h>
#include <windows.h>
#include <random>
#include "msgtest.h"

using namespace msgtest;

namespace {

typedef std::vector<uint8_t> Bytes;

const unsigned FUZZ_SEED    = 20240618;
const unsigned FUZZ_STREAMS = 4000;
const unsigned PAGE_BYTES   = 4096;

// One page to read from and a no-access page right after it.
class CGuardedBuffer {
public:
    CGuardedBuffer () {
        m_base = (uint8_t *)VirtualAlloc(nullptr, 2 * PAGE_BYTES, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        VirtualProtect(m_base + PAGE_BYTES, PAGE_BYTES, PAGE_NOACCESS, &old);
    }
    ~CGuardedBuffer () { VirtualFree(m_base, 0, MEM_RELEASE); }
    // The bytes placed so that the last one is the last byte before the guard page.
    const uint8_t * Place (const uint8_t * data, size_t bytes) {
        uint8_t * at = m_base + PAGE_BYTES - bytes;
        memcpy(at, data, bytes);
        return at;
    }
private:
    uint8_t * m_base;
};

class CFuzz {
public:
    explicit CFuzz (unsigned seed) : m_rng(seed) {}

    unsigned Below (unsigned n) { return (unsigned)(m_rng() % n); }

    EveryMsg RandomEvery () {
        EveryMsg m;
        for (size_t i = 0; i < sizeof(m); ++i)
            ((uint8_t *)&m)[i] = (uint8_t)m_rng();
        m.id = MSG_EVERY;
        m.int1 &= 0xFF;
        m.int3 &= 0xFFFFFF;
        m.count1 = Below(EVERY_VAR1_MAX + 1);
        m.count2 = Below(EVERY_VAR2_MAX + 1);
        RandomString(m.str, EVERY_STRING_CHARS);
        m.repeat = Below(EVERY_GROUPS + 1);
        for (EveryGroup & g : m.group) {
            g.int2 &= 0xFFFF;
            g.count = Below(GROUP_VAR_MAX + 1);
            RandomString(g.str, GROUP_STRING_CHARS);
        }
        return m;
    }

    Bytes RandomStream (std::vector<EveryMsg> * sent) {
        Bytes plain;
        for (unsigned n = 1 + Below(5); n; --n) {
            if (Below(4)) {
                sent->push_back(RandomEvery());
                Bytes one = Encode(sent->back(), false);
                plain.insert(plain.end(), one.begin(), one.end());
            }
            else {
                sent->push_back(EveryMsg {});
                plain.push_back(MSG_EMPTY);
                plain.push_back(0);
            }
        }
        return plain;
    }

    void Damage (Bytes * bytes) {
        switch (Below(3)) {
            case 0:                                             // a few flipped bits
                for (unsigned n = 1 + Below(4); n; --n)
                    (*bytes)[Below((unsigned)bytes->size())] ^= (uint8_t)(1 << Below(8));
                break;
            case 1: {                                           // a run of noise
                size_t at = Below((unsigned)bytes->size());
                for (size_t i = at; i < bytes->size() && i < at + 1 + Below(16); ++i)
                    (*bytes)[i] = (uint8_t)m_rng();
                break;
            }
            default:                                            // noise throughout
                for (uint8_t & b : *bytes)
                    b = (uint8_t)m_rng();
                break;
        }
    }

    // Cut points: pieces of 1 to 300 bytes after a first one of at least `whole` bytes
    // (a handshake packet must arrive in one piece).
    std::vector<size_t> Cuts (size_t total, size_t whole) {
        std::vector<size_t> cuts;
        for (size_t at = whole - 1; at < total; ) {
            at += 1 + Below(300);
            cuts.push_back(at < total ? at : total);
        }
        return cuts;
    }

private:
    void RandomString (wchar_t * s, unsigned maxChars) {
        unsigned n = Below(maxChars);
        for (unsigned i = 0; i < n; ++i)
            s[i] = (wchar_t)(1 + Below(0xFFFF));
        s[n] = 0;
    }

    std::mt19937 m_rng;
};

// What any handler may rely on, whatever the bytes were.
::testing::AssertionResult WithinDescription (const EveryMsg & m) {
    if (m.count1 > EVERY_VAR1_MAX || m.count2 > EVERY_VAR2_MAX || m.repeat > EVERY_GROUPS)
        return ::testing::AssertionFailure() << "count above its maximum";
    if (StringChars(m.str, EVERY_STRING_CHARS) == EVERY_STRING_CHARS)
        return ::testing::AssertionFailure() << "string without terminator";
    for (unsigned g = 0; g < m.repeat; ++g) {
        if (m.group[g].count > GROUP_VAR_MAX || StringChars(m.group[g].str, GROUP_STRING_CHARS) == GROUP_STRING_CHARS)
            return ::testing::AssertionFailure() << "group " << g << " outside its description";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(MsgConnFuzz, RandomAndDamagedStreams) {
    CFuzz fuzz(FUZZ_SEED);
    CGuardedBuffer guarded;
    unsigned intact = 0, dropped = 0;
    for (unsigned stream = 0; stream < FUZZ_STREAMS; ++stream) {
        ResetRecorders();
        ServerSide server((uint8_t)stream);
        MsgConn * conn = MsgConnCreate(nullptr, TEST_CHANNEL, Callback, NO_RECORD_BYTES, nullptr, 0, nullptr);
        std::vector<EveryMsg> sent;
        Bytes plain = fuzz.RandomStream(&sent);
        const bool damaged = fuzz.Below(3) != 0;
        if (damaged)
            fuzz.Damage(&plain);
        Bytes wire = server.KeyPacket();
        Bytes sealed = server.Seal(plain);
        wire.insert(wire.end(), sealed.begin(), sealed.end());
        const bool anywhere = damaged && !fuzz.Below(8);
        if (anywhere)
            fuzz.Damage(&wire);                                 // the handshake too, now and then

        bool failed = false;
        size_t from = 0;
        for (size_t to : fuzz.Cuts(wire.size(), anywhere ? 1 : server.KeyPacket().size())) {
            const size_t handledBefore = g_received.size();
            int result = MsgConnReceive(conn, guarded.Place(wire.data() + from, to - from), (unsigned)(to - from), nullptr);
            if (failed) {
                ASSERT_EQ(0, result) << "stream " << stream << ": a failed connection came back";
                ASSERT_EQ(handledBefore, g_received.size()) << "stream " << stream;
            }
            failed = failed || !result;
            from = to;
        }
        for (size_t i = 0; i < g_received.size(); ++i) {
            if (g_received[i].id == MSG_EVERY) {
                ASSERT_TRUE(WithinDescription(ReceivedEvery(i))) << "stream " << stream << " message " << i;
            }
        }
        if (!damaged) {
            ASSERT_FALSE(failed) << "stream " << stream;
            ASSERT_EQ(sent.size(), g_received.size()) << "stream " << stream;
            for (size_t i = 0; i < sent.size(); ++i) {
                if (sent[i].id == MSG_EVERY) {
                    ASSERT_TRUE(SameMessage(sent[i], ReceivedEvery(i))) << "stream " << stream << " message " << i;
                }
            }
            ++intact;
        }
        dropped += failed;
        MsgConnDestroy(conn, false, 0);
    }
    // Both kinds of stream were exercised.
    EXPECT_GT(intact, FUZZ_STREAMS / 5);
    EXPECT_GT(dropped, FUZZ_STREAMS / 5);
}
