// Agent value notifications (server messages 160, 161, 163, 164) through the real
// message layer: every kind reaches the view operation it names, the three pools per
// agent, the words they leave in the character object and the context, what the server
// may not send, and a seeded fuzz of the character agents' messages.
#include <cmath>
#include <limits>
#include <random>
#include "charagents.h"
#include "support/fuzzseed.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcaps.h"

using namespace charagents;

namespace {

// The three numbers differ from one another, so a swapped argument shows up in the expected words.
// S must not be 0, because Value and Float read a source of 0 as "no second agent" and pick the
// shorter message.
const uint32_t A = 7, S = 3, V = 42;
// With all bits set it cannot be mistaken for a small operation number, so 0 stays usable as an
// expected call.
const uint32_t NONE = ~0u;

// Sends one agent value per call through the message layer and reads the result back from the
// context. An ASSERT inside a helper leaves the helper, not the test, so a refused message is
// reported and the test runs on.
class CharValuesTest : public CCharAgentsTest {
protected:
    // 160 without a second agent, else 161.
    void Value (uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
        // The words go out as kind, agent, source, value, and 160 drops the third. A source of 0
        // therefore cannot be sent as 161 from here, which matters for kinds 14 and 15, whose
        // source is a slot: slot 0 travels as 160.
        if (source)
            ASSERT_EQ(1, Msg(161, { Num(kind), Num(agent), Num(source), Num(value) }));
        else
            ASSERT_EQ(1, Msg(160, { Num(kind), Num(agent), Num(value) }));
    }
    // The float travels as its bit pattern in an integer field, so NaN or infinity would arrive
    // unchanged.
    void Float (uint32_t kind, uint32_t agent, uint32_t source, float value) {
        if (source)
            ASSERT_EQ(1, Msg(164, { Num(kind), Num(agent), Num(source), Num(Bits(value)) }));
        else
            ASSERT_EQ(1, Msg(163, { Num(kind), Num(agent), Num(Bits(value)) }));
    }
    // Gives the live record, so a test can also plant pool values in it. Send a message for the
    // agent first: it is the message that makes the array reach that index.
    CharCliAgentValues & Rec (uint32_t agent) { return Ctx()->agentValues[agent]; }
};

// Words left out of an initializer are 0 and are compared as well, so { S } also demands that
// words 1 to 3 be 0.
struct ExpectedCall {
    uint32_t call;              // NONE: no view call
    uint32_t words[4];
    float    value;
};

// Each integer kind with agent 7, second agent 3 and value 42 reaches its view operation
// with the arguments it names, or none.
TEST_F(CharValuesTest, IntegerKindsReachTheirViewOperations) {
    // The view has to exist first, since without one most kinds make no call at all. Taking the
    // calls here drops whatever its creation recorded, so the loop sees one kind's calls at a
    // time.
    AvCreateCharViewFor(A, CHAR_CLASS_PLAYER_BASE + 1, 1);
    TakeCalls();
    // One entry for each kind from 0 to 66. A kind not filled in below is expected to leave the
    // view alone.
    std::vector<ExpectedCall> table(67, ExpectedCall { NONE, {}, 0.0f });
    // These carry no arguments: 42 and the second agent are sent with them too, yet all four words
    // must be 0.
    static const struct Plain { uint32_t kind, call; } s_plain[] = {
        { 0, AV_CALL_CHAR_UPDATE_APPEARANCE }, { 14, AV_CALL_CHAR_UPDATE_APPEARANCE },
        { 15, AV_CALL_CHAR_UPDATE_APPEARANCE }, { 1, AV_CALL_CHAR_QUEUE0 }, { 2, AV_CALL_CHAR_QUEUE1 },
        { 3, AV_CALL_CHAR_STOP_ATTACK }, { 9, AV_CALL_CHAR_SIGNAL }, { 12, AV_CALL_CHAR_CLEAR_NPC_MARKER },
        { 13, AV_CALL_CHAR_RESTORE_APPEARANCE }, { 19, AV_CALL_CHAR_SET_OFFHAND_NEXT },
        { 46, AV_CALL_CHAR_QUEUE17 }, { 47, AV_CALL_CHAR_QUEUE18 }, { 49, AV_CALL_CHAR_INTERRUPT },
        { 58, AV_CALL_CHAR_QUEUE22 }, { 59, AV_CALL_CHAR_END_CASTING },
    };
    for (const Plain & p : s_plain)
        table[p.kind] = { p.call, {}, 0.0f };
    // These pass the value on as word 0 and drop the second agent.
    static const struct Valued { uint32_t kind, call; } s_valued[] = {
        { 11, AV_CALL_CHAR_SET_NPC_MARKER }, { 29, AV_CALL_CHAR_SET_GLOW }, { 30, AV_CALL_CHAR_SET_GUILD },
        { 31, AV_CALL_CHAR_REAPPLY_GUILD }, { 36, AV_CALL_CHAR_SET_LEVEL }, { 37, AV_CALL_CHAR_SET_LEVEL_CELEBRATE },
        { 39, AV_CALL_CHAR_PICK_UP }, { 65, AV_CALL_CHAR_SET_TEAM_COLOR }, { 66, AV_CALL_CHAR_SET_WEAPON_POSE },
    };
    for (const Valued & v : s_valued)
        table[v.kind] = { v.call, { V }, 0.0f };
    table[4] = { AV_CALL_CHAR_ATTACK, { S, 0 }, 0.0f };
    // Kinds 6 and 7 share one operation, and word 1 tells them apart: 1 for kind 6, 0 for kind 7.
    table[6] = { AV_CALL_CHAR_SET_AURA, { V, 1 }, 0.0f };
    table[7] = { AV_CALL_CHAR_SET_AURA, { V, 0 }, 0.0f };
    table[20] = { AV_CALL_CHAR_PLAY_EFFECT, { S, V }, 0.0f };
    // Kind 21 names the agent itself where kind 20 names the second agent, although the message
    // carries 3 in both cases.
    table[21] = { AV_CALL_CHAR_PLAY_EFFECT, { A, V }, 0.0f };
    // Words 1 and 2 are 0 because the loop sends kind 22 before kinds 23 to 27 have collected
    // anything.
    table[22] = { AV_CALL_CHAR_EMOTE, { V, 0, 0 }, 0.0f };
    // The value 42 is 0x2A, which lacks bit 0x10, so the mark is visible: 0x2A | 0x10 is 0x3A.
    table[28] = { AV_CALL_CHAR_EMOTE, { V, V, V | 0x10 }, 0.0f };     // after 23-27 set every word
    // The 42 sent with kind 35 appears nowhere in the call; the value is a fixed 0.4. The float
    // kind 63 reaches the same operation with a value of its own.
    table[35] = { AV_CALL_CHAR_KNOCKDOWN, {}, 0.4f };
    table[38] = { AV_CALL_CHAR_ATTACK_RESULT, { S, V }, 0.0f };
    // Word 0 selects the stat, 0 for kind 41 and 1 for kind 42. PoolsPerKind shows the matching
    // pools: 0 and 1 for the former, 2 for the latter.
    table[41] = { AV_CALL_CHAR_SET_STAT_MAX, { 0, V }, 0.0f };
    table[42] = { AV_CALL_CHAR_SET_STAT_MAX, { 1, V }, 0.0f };
    table[50] = { AV_CALL_CHAR_USE_SKILL, { S, V }, 0.0f };
    table[54] = { AV_CALL_CHAR_SHOW_DAMAGE, { 0, V }, 0.0f };
    // The order is value then agent here, the reverse of kind 50 above.
    table[60] = { AV_CALL_CHAR_ACTIVATE_SKILL, { V, S }, 0.0f };
    // The kinds run in ascending order over one context, so what one leaves behind reaches the
    // next. The expectations for 22 and 28 depend on that order.
    for (uint32_t kind = 0; kind <= 66; ++kind) {
        // For kinds 14 and 15 the second number is a slot, not an agent. Slot 2 is accepted;
        // BadValuesAreDropped shows slot 5 being refused.
        const uint32_t source = kind == 14 || kind == 15 ? 2 : S;
        Value(kind, A, source, V);
        const std::vector<AvCall> calls = TakeCalls();
        const ExpectedCall & e = table[kind];
        // Kind 32 makes two calls, which a table entry cannot express: the rate of stat 1 goes to
        // 0, then its fraction to 1. This branch must come before the NONE test, because the table
        // entry for 32 still says NONE.
        if (kind == 32) {
            ASSERT_EQ(2u, calls.size());
            EXPECT_EQ((uint32_t)AV_CALL_CHAR_SET_STAT_RATE, calls[0].call);
            EXPECT_EQ(1u, calls[0].words[0]);
            EXPECT_EQ(0.0f, calls[0].value);
            EXPECT_EQ((uint32_t)AV_CALL_CHAR_SET_STAT_FRACTION, calls[1].call);
            EXPECT_EQ(1.0f, calls[1].value);
            continue;
        }
        if (e.call == NONE) {
            EXPECT_TRUE(calls.empty()) << "kind " << kind;
            continue;
        }
        ASSERT_EQ(1u, calls.size()) << "kind " << kind;
        EXPECT_EQ(e.call, calls[0].call) << "kind " << kind;
        EXPECT_EQ(A, calls[0].agent) << "kind " << kind;
        for (unsigned w = 0; w < 4; ++w)
            EXPECT_EQ(e.words[w], calls[0].words[w]) << "kind " << kind << " word " << w;
        EXPECT_EQ(e.value, calls[0].value) << "kind " << kind;
    }
    // Kind 48 goes to the interface; 10 and 64 to the context.
    ASSERT_EQ(1u, Posts().size());
    // The single post counted above covers the whole loop, so the other 66 kinds are shown to post
    // nothing.
    EXPECT_EQ(AV_UI_MSG_SKILL_INSTANT, Posts()[0].msgId);
    EXPECT_EQ(std::vector<uint32_t>({ A, V }), Posts()[0].words);
    EXPECT_EQ(A, Ctx()->valueAgent);
}

TEST_F(CharValuesTest, FloatKindsReachTheirViewOperations) {
    AvCreateCharViewFor(A, CHAR_CLASS_PLAYER_BASE + 1, 1);
    TakeCalls();
    std::vector<ExpectedCall> table(67, ExpectedCall { NONE, {}, 0.0f });
    // 0.25 has an exact binary form, so the comparisons below can ask for equality.
    const float x = 0.25f;
    // Kinds 16, 17 and 18 share one operation, and word 2 numbers them 0, 1 and 2. Word 1 is the
    // place for a pending value from kind 10, which is 0 here because none was sent.
    for (uint32_t kind : { 16, 17, 18 })
        table[kind] = { AV_CALL_CHAR_CHANGE_HEALTH, { S, 0, kind - 16 }, x };
    table[33] = { AV_CALL_CHAR_SET_STAT_FRACTION, { 0 }, x };
    table[34] = { AV_CALL_CHAR_SET_STAT_FRACTION, { 1 }, x };
    table[43] = { AV_CALL_CHAR_SET_STAT_RATE, { 0 }, x };
    table[44] = { AV_CALL_CHAR_SET_STAT_RATE, { 1 }, x };
    // In these four, word 1 is the stat (0 for 52 and 53, 1 for 55 and 56), word 2 the pending
    // value, and word 3 separates the two kinds of each pair.
    table[52] = { AV_CALL_CHAR_CHANGE_STAT, { S, 0, 0, 0 }, x };
    table[53] = { AV_CALL_CHAR_CHANGE_STAT, { S, 0, 0, 1 }, x };
    table[55] = { AV_CALL_CHAR_CHANGE_STAT, { S, 1, 0, 0 }, x };
    table[56] = { AV_CALL_CHAR_CHANGE_STAT, { S, 1, 0, 1 }, x };
    table[61] = { AV_CALL_CHAR_SET_NEXT_ACTIVATION, {}, x };
    table[62] = { AV_CALL_CHAR_CHANGE_ENERGY, { 0 }, x };
    table[63] = { AV_CALL_CHAR_KNOCKDOWN, {}, x };
    // Runs past the table's last kind on purpose. The test of kind > 66 stands first in the
    // condition below, so the table is not indexed with 67 to 70.
    for (uint32_t kind = 0; kind <= 70; ++kind) {
        // Every kind goes out as 164 with second agent 3; kinds that have no use for it must not
        // let it show in their words.
        Float(kind, A, S, x);
        const std::vector<AvCall> calls = TakeCalls();
        if (kind > 66 || table[kind].call == NONE) {
            EXPECT_TRUE(calls.empty()) << "kind " << kind;
            continue;
        }
        const ExpectedCall & e = table[kind];
        ASSERT_EQ(1u, calls.size()) << "kind " << kind;
        EXPECT_EQ(e.call, calls[0].call) << "kind " << kind;
        for (unsigned w = 0; w < 4; ++w)
            EXPECT_EQ(e.words[w], calls[0].words[w]) << "kind " << kind << " word " << w;
        EXPECT_EQ(e.value, calls[0].value) << "kind " << kind;
    }
}

// Kinds 23-27 collect words for the next 22 (whose form the highest set word decides)
// or 28; either leaves all five words 0. Kind 10's value goes to one float kind only.
TEST_F(CharValuesTest, PendingEffectAndPendingValue) {
    AvCreateCharViewFor(A, CHAR_CLASS_PLAYER_BASE + 1, 1);
    TakeCalls();
    // Each case sends its collecting kinds in the listed order and then one kind 22 with value 42.
    // A value from 26 wins over one from 27, and 27 over 25, whatever the order of arrival: the
    // third case sends 26, 27 and 25 and gets the form of 26 with its 8. With 23 and 24 alone the
    // plain emote carries both.
    static const struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> collect;     // kind, value
        uint32_t call;
        uint32_t words[3];
    } s_cases[] = {
        { { { 23, 5 }, { 24, 6 } }, AV_CALL_CHAR_EMOTE, { V, 6, 5 } },
        { { { 25, 7 }, { 23, 5 } }, AV_CALL_CHAR_PROFESSION_EMOTE, { V, 7 } },
        { { { 26, 8 }, { 27, 9 }, { 25, 7 } }, AV_CALL_CHAR_EMOTE_GHOST_A, { V, 8 } },
        { { { 27, 9 }, { 25, 7 } }, AV_CALL_CHAR_EMOTE_GHOST_B, { V, 9 } },
    };
    // All cases share one context, so a word left over from one case would change the form of the
    // next.
    for (const Case & c : s_cases) {
        for (const auto & kv : c.collect)
            Value(kv.first, A, 0, kv.second);
        Value(22, A, 0, V);
        const std::vector<AvCall> calls = TakeCalls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(c.call, calls[0].call);
        for (unsigned w = 0; w < 3; ++w)
            EXPECT_EQ(c.words[w], calls[0].words[w]) << w;
        // Words the chosen form did not use are cleared too, such as the 9 and the 7 of the third
        // case.
        for (uint32_t word : Ctx()->pendingEffect)
            EXPECT_EQ(0u, word);
    }
    // 0x3 | 0x10 gives the 0x13 expected in word 2. The 0x9 from kind 26 must not turn up there,
    // but is cleared along with the rest.
    Value(23, A, 0, 0x3);
    Value(26, A, 0, 0x9);
    Value(28, A, 0, V);
    std::vector<AvCall> calls = TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(0x13u, calls[0].words[2]) << "28 marks word 0 with 0x10 and ignores word 3";
    EXPECT_EQ(0u, Ctx()->pendingEffect[3]);

    // The first Float takes the 77 and the second finds 0. After the 78, kind 56 hands it on in
    // word 2, while kind 16 uses word 1.
    Value(10, A, 0, 77);
    Float(16, A, 0, 0.5f);
    Float(16, A, 0, 0.5f);
    Value(10, A, 0, 78);
    Float(56, A, S, 0.5f);
    calls = TakeCalls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(77u, calls[0].words[1]);
    EXPECT_EQ(0u, calls[1].words[1]) << "consumed once";
    EXPECT_EQ(78u, calls[2].words[2]);
    EXPECT_EQ(0u, Ctx()->pendingValue);
}

// Without a view the character data takes the stat changes; the view's queue alone the
// rest.
TEST_F(CharValuesTest, WithoutAViewTheDataTakesTheStats) {
    Float(33, A, 0, 0.5f);
    Float(63, A, 0, 1.0f);
    Value(41, A, 0, 100);
    Value(1, A, 0, 0);
    const std::vector<AvCall> calls = TakeCalls();
    // Four messages leave two calls: the fraction and the maximum are recorded with viewed false,
    // while kinds 63 and 1, which need a view, leave nothing.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_SET_STAT_FRACTION, calls[0].call);
    EXPECT_FALSE(calls[0].viewed);
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_SET_STAT_MAX, calls[1].call);
    EXPECT_FALSE(calls[1].viewed);
}

TEST_F(CharValuesTest, PoolsPerKind) {
    // Kind 1 touches no pool, so the new record shows its starting state: value 1 of 1, rate 0.
    // The array grows to the agent's index plus one.
    Value(1, 500, 0, 0);
    ASSERT_EQ(501u, Ctx()->agentValues.Count());
    for (const CharPool & pool : Rec(500).pool) {
        EXPECT_EQ(1.0f, pool.value);
        EXPECT_EQ(1.0f, pool.max);
        EXPECT_EQ(0.0f, pool.rate);
    }
    // A full pool of 1 of 1 becomes 200 of 200.
    Value(41, A, 0, 200);                       // pools 0 and 1: the value moves along
    EXPECT_EQ(200.0f, Rec(A).pool[0].max);
    EXPECT_EQ(200.0f, Rec(A).pool[0].value);
    EXPECT_EQ(200.0f, Rec(A).pool[1].max);
    Value(42, A, 0, 50);
    EXPECT_EQ(50.0f, Rec(A).pool[2].max);
    // Fractions and rates are taken of the pool's maximum: 0.5 x 200 is 100, 0.2 x 50 is 10, 0.1 x
    // 200 is a rate of 20 and -0.5 x 50 one of -25. Kind 33 changes pool 0 and leaves pool 1 at
    // 200.
    Float(33, A, 0, 0.5f);
    EXPECT_EQ(100.0f, Rec(A).pool[0].value);
    Float(34, A, 0, 0.2f);
    EXPECT_EQ(10.0f, Rec(A).pool[2].value);
    Float(43, A, 0, 0.1f);
    EXPECT_FLOAT_EQ(20.0f, Rec(A).pool[0].rate);
    Float(44, A, 0, -0.5f);
    EXPECT_FLOAT_EQ(-25.0f, Rec(A).pool[2].rate);
    Float(16, A, 0, 0.5f);                      // pool 2: + 0.5 x 50, capped
    EXPECT_FLOAT_EQ(35.0f, Rec(A).pool[2].value);
    // 35 - 2 x 50 would be -65.
    Float(55, A, 0, -2.0f);                     // clamped at 0
    EXPECT_FLOAT_EQ(0.0f, Rec(A).pool[2].value);
    // 52 and 62 start from the smaller of pools 0 and 1.
    Float(33, A, 0, 0.5f);                      // pool 0: 100, pool 1: 200
    Float(43, A, 0, 0.0f);
    // The smaller of 100 and 200 plus 0.25 x 200 gives 150.
    Float(52, A, 0, 0.25f);
    EXPECT_FLOAT_EQ(150.0f, Rec(A).pool[0].value);
    // Pool 1 is planted by hand to make it the smaller one. Kind 62 then counts from 20 and not
    // from pool 0's 150: 20 + 0.25 x 200 is 70.
    Rec(A).pool[1].value = 20.0f;
    Float(62, A, 0, 0.25f);
    EXPECT_FLOAT_EQ(70.0f, Rec(A).pool[0].value);
    // Kind 32 fills pool 2 to its maximum and stops its rate, which was still -25. The value sent
    // with it plays no part.
    Value(32, A, 0, 0);
    EXPECT_EQ(50.0f, Rec(A).pool[2].value);
    EXPECT_EQ(0.0f, Rec(A).pool[2].rate);
    // DEAD drops the pools; a new range then leaves the value where it is.
    ASSERT_TRUE(CharCliAgentValuesSetStatus(A, CHAR_STATUS_DEAD));
    for (const CharPool & pool : Rec(A).pool) {
        EXPECT_EQ(0.0f, pool.value);
        EXPECT_EQ(0.0f, pool.rate);
    }
    // Unlike the step from 1 to 200 above, the value does not follow the new maximum after DEAD.
    Value(41, A, 0, 300);
    EXPECT_EQ(300.0f, Rec(A).pool[0].max);
    EXPECT_EQ(0.0f, Rec(A).pool[0].value);
    // AGENT_MAX_ID is itself out of range; the last usable id is one below it.
    EXPECT_FALSE(CharCliAgentValuesSetStatus(AGENT_MAX_ID, 0));
}

TEST_F(CharValuesTest, CharacterObjectAndAgentRowWords) {
    CharCliCharacter * character = MakeChar(A, CHAR_CLASS_PLAYER_BASE + 1);
    ASSERT_TRUE(character);
    ASSERT_TRUE(MakeChar(S, CHAR_CLASS_PLAYER_BASE + 2));
    // No character was made for agent 99, so the push time stays 0. Kind 50 below names S, which
    // exists, and stamps it.
    Value(4, A, 99, 0);                         // not a valid agent
    EXPECT_EQ(0u, character->m_pushedMs);
    Value(50, A, S, 0);
    EXPECT_NE(0u, character->m_pushedMs) << "never 0 once set";
    Value(8, A, 0, 1);
    EXPECT_EQ(CHAR_FLAG_MOVE_LOCKED, character->m_flags & CHAR_FLAG_MOVE_LOCKED);
    Value(8, A, 0, 0);
    EXPECT_EQ(0u, character->m_flags & CHAR_FLAG_MOVE_LOCKED);
    Value(13, A, 0, 0x5);
    EXPECT_EQ(0x5u, character->m_value13);

    Value(0, A, 0, 0x1234);
    Value(14, A, 4, 0x00020011);
    // Slot 0 makes Value send message 160, so this also shows that kind 15 without a second number
    // means slot 0.
    Value(15, A, 0, 0xC0);
    Value(36, A, 0, 555);
    EXPECT_EQ(0x1234u, CharCliAgentGetCompositeData(A));
    EXPECT_EQ(0x00020011u, CharCliAgentGetCompositeItem(A, 4));
    EXPECT_EQ(0xC0u, CharCliAgentGetCompositeItemColor(A, 0));
    EXPECT_EQ(555u, Ctx()->agents[A].labelOverride);
    // 37 also names the level of the agent's active hero.
    Ctx()->heroes.active.Add(CharCliActiveHero { 12, A, 0, 0, {}, 0 });
    // The two rows agree in their first two members, 12 and A. The label stands at 555 from kind
    // 36, so the 15 read back in both places has to come from kind 37.
    Ctx()->heroes.data.Add(CharCliHeroData { 12, A, 1, {}, 0, 0, 0, {}, {}, {} });
    Value(37, A, 0, 15);
    EXPECT_EQ(15u, Ctx()->heroes.data[0].level);
    EXPECT_EQ(15u, Ctx()->agents[A].labelOverride);

    // Without a server the values keep the pools and the character's words; the agent
    // row and the views, which only show them, are left alone.
    TakeCalls();
    // Kinds 0, 1 and 13 each reached the view in the first test, and 33 makes a call even without
    // a view; with this flag none of them may. The last line expects 0.5 because this agent's
    // maximum is still the initial 1.
    Ctx()->clientFlags |= CHAR_CLIENT_FLAG_SYNTH;
    Value(1, A, 0, 0);
    Value(0, A, 0, 0x4321);
    Value(13, A, 0, 0x6);
    Float(33, A, 0, 0.5f);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(0x1234u, CharCliAgentGetCompositeData(A));
    EXPECT_EQ(0x6u, character->m_value13);
    EXPECT_EQ(0.5f, Rec(A).pool[0].value);
}

// What the server may not send is logged and dropped before a pool or a table sees it.
TEST_F(CharValuesTest, BadValuesAreDropped) {
    // One good range first gives the pools known contents, 100 of 100, which the checks at the end
    // must find untouched.
    Value(41, A, 0, 100);
    TakeCalls();
    // The value column holds float bits for 163 and 164, and source is used by 161 and 164 alone.
    // The 3e38 of the last case is finite in itself, but taken of the maximum 100 it would exceed
    // the float range, so the rate is refused as well.
    static const struct Case {
        uint32_t     id;
        uint32_t     kind, agent, source, value;
        const wchar_t * logged;
    } s_cases[] = {
        { 161, 14, A, 5, 1, L"2:Agent value kind 14 for slot 5" },
        { 161, 15, A, 0xFFFFFFFF, 1, L"2:Agent value kind 15 for slot 4294967295" },
        { 160, 41, A, 0, 0, L"2:Agent value kind 41 with range 0" },
        { 160, 67, A, 0, 1, L"2:Agent value of unknown kind 67" },
        { 160, 0xFFFFFFFF, A, 0, 1, L"2:Agent value of unknown kind 4294967295" },
        { 160, 1, AGENT_MAX_ID, 0, 1, L"2:Agent value for agent 16384 beyond the agent bound" },
        { 163, 33, A, 0, Bits(1.5f), L"2:Agent value kind 33 with fraction 1.5" },
        { 163, 34, A, 0, Bits(-0.25f), L"2:Agent value kind 34 with fraction -0.25" },
        { 163, 33, A, 0, Bits(std::numeric_limits<float>::quiet_NaN()), L"is not a finite number" },
        { 164, 16, A, S, Bits(std::numeric_limits<float>::infinity()), L"is not a finite number" },
        { 163, 43, A, 0, Bits(3e38f), L"2:Agent value kind 43 of" },
    };
    for (const Case & c : s_cases) {
        // The result is 1 as for a good message: a refused value is dropped by the handler and
        // does not count as a broken message.
        if (c.id == 160 || c.id == 163)
            EXPECT_EQ(1, Msg(c.id, { Num(c.kind), Num(c.agent), Num(c.value) }));
        else
            EXPECT_EQ(1, Msg(c.id, { Num(c.kind), Num(c.agent), Num(c.source), Num(c.value) }));
        EXPECT_TRUE(m_log.Saw(c.logged)) << c.id << " kind " << c.kind;
    }
    EXPECT_TRUE(TakeCalls().empty());
    // Agent 7 made the array 8 long, and the message for AGENT_MAX_ID must not have grown it.
    EXPECT_EQ(A + 1, Ctx()->agentValues.Count());
    EXPECT_EQ(0u, Ctx()->agents.Count());
    EXPECT_EQ(100.0f, Rec(A).pool[0].value);
    EXPECT_EQ(100.0f, Rec(A).pool[0].max);
    EXPECT_EQ(0.0f, Rec(A).pool[0].rate);
}

// A seeded stream of the players' and agents' messages with huge ids, class bits, unknown
// agents, NaN and kinds past 66, some agents real characters: nothing stops the client
// and no table grows past its cap. Every game row is registered, as in a game, so bytes
// a broken message leaves behind reach the other modules' handlers too.
TEST_F(CharValuesTest, SeededFuzzOfPlayerAndAgentMessages) {
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    RegisterGameRows();
    std::mt19937 rng(seed);
    // Agents 1 to 6 become characters, the odd ones with monster classes and the even ones with
    // player classes.
    for (AgentId agent = 1; agent <= 6; ++agent)
        MakeChar(agent, (agent & 1 ? CHAR_CLASS_MONSTER_BASE : CHAR_CLASS_PLAYER_BASE) + agent, agent);
    // Mixes small ids, which include 0 and the six real agents, with any 32-bit number, class ids
    // of both bases, the three ids around the agent bound and all bits set.
    const auto id = [&rng] () -> uint32_t {
        switch (rng() % 6) {
            case 0:  return rng() % 8;
            case 1:  return rng();
            case 2:  return CHAR_CLASS_PLAYER_BASE + rng() % 8;
            case 3:  return CHAR_CLASS_MONSTER_BASE + rng() % 8;
            case 4:  return AGENT_MAX_ID - 1 + rng() % 3;
            default: return 0xFFFFFFFF;
        }
    };
    // Two draws in three pick a listed value, the rest are raw bits.
    const auto real = [&rng] () -> uint32_t {
        static const float s_reals[] = { 0.0f, 0.5f, 1.0f, -1.0f, 2.0f, 1e30f, -1e30f,
            std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
        return rng() % 3 ? Bits(s_reals[rng() % (sizeof(s_reals) / sizeof(s_reals[0]))]) : (uint32_t)rng();
    };
    static const uint32_t s_ids[] = { 49, 50, 51, 62, 86, 87, 88, 89, 90, 92, 113, 155, 156, 160, 161, 163, 164, 171,
        175, 176, 191, 243, 245 };
    unsigned kept = 0;
    for (unsigned step = 0; step < 4000; ++step) {
        const uint32_t msgId = s_ids[rng() % (sizeof(s_ids) / sizeof(s_ids[0]))];
        std::vector<charfeed::Value> values;
        // Three in four kinds lie in 0 to 69, which still includes the unknown 67, 68 and 69; the
        // rest are arbitrary.
        const uint32_t kind = rng() % 4 ? rng() % 70 : (uint32_t)rng();
        switch (msgId) {
            // Braced initializers are evaluated from left to right, so the random draws come in a
            // fixed order and a seed repeats its run.
            case 160: values = { Num(kind), Num(id()), Num(id()) }; break;
            case 161: values = { Num(kind), Num(id()), Num(id()), Num(id()) }; break;
            case 163: values = { Num(kind), Num(id()), Num(real()) }; break;
            case 164: values = { Num(kind), Num(id()), Num(id()), Num(real()) }; break;
            case 89:  values = { Num(id()), Num(id()), Num(id()), Num(id()), Num(id()), Num(id()), Text(L"F") }; break;
            case 171: values = { Num(id()), Num(id()), Num(id()) }; break;
            case 175: values = { Num(id()), Num(id()) }; break;
            default:  break;
        }
        // Well-formed with the server's numbers, or the generator's mix of broken and not.
        if (!values.empty() && rng() % 4)
            kept += Msg(msgId, values);
        else
            kept += m_feed->Feed(charfeed::RandomMessage(rng, msgId));
        // The views play what came, a frame now and then.
        if (step % 40 == 39)
            AvUpdate(1.0f / 30);
    }
    // More than half the messages must be taken; otherwise the run would say little about the
    // handlers.
    EXPECT_GT(kept, 2000u);
    // Whatever the flood left, the views' pumps work off within the congestion's 6
    // seconds and the triggers' own times.
    for (unsigned frame = 0; frame < 30 * 10 && AvCharGetActionCount(); ++frame)
        AvUpdate(1.0f / 30);
    // The loop above stops early once no action is left, or after 300 frames, which is ten
    // seconds.
    EXPECT_EQ(0u, AvCharGetActionCount());
    const CharCliContext * c = Ctx();
    EXPECT_LE(c->players.Count(), CHAR_PLAYER_ID_LIMIT);
    EXPECT_LE(c->monsterClasses.Count(), CHAR_MONSTER_CLASS_LIMIT);
    EXPECT_LE(c->agents.Count(), AGENT_MAX_ID);
    EXPECT_LE(c->agentValues.Count(), AGENT_MAX_ID);
    EXPECT_LE(c->listedAgents.Count(), AGENT_MAX_ID);
    EXPECT_LE(c->agentDisplay.Count(), AGENT_MAX_ID);
    // NaN is among the values sent, and once in a pool it would spoil every later sum there.
    for (unsigned i = 0; i < c->agentValues.Count(); ++i)
        for (const CharPool & pool : c->agentValues[i].pool)
            EXPECT_FALSE(std::isnan(pool.value) || std::isnan(pool.max) || std::isnan(pool.rate)) << i;
}

} // namespace
