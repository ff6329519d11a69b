// What a game shows, through the message layer on the test clock: the clock, the
// progress bars, notice lines, game results by kind, creation's relay and the other
// relays, with the UI messages each step broadcasts; hostile bar rows and a seeded fuzz
// of these rows over a game with parties and bars.
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "engine/frame/frame.h"
#include "engine/frame/frame_local.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "support/fuzzseed.h"
#include "support/testclock.h"
#include "vd/char/charfeed.h"
#include "vd/const/constcolor.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/netcli.h"
#include "vd/party/partycli.h"
#include "vd/party/partytest.h"
#include "vd/ui/uimsg.h"

namespace {

// Encodes server messages by hand, feeds them through the message layer on the test's own thread
// and compares the UI messages that come out. Feed runs the handler at once, the handler
// broadcasts, and Listener copies the payload into s_heard, so a test can look at the result right
// after Feed returns. Outgoing messages collect in s_sent in the same way. The mission context,
// the party client and both lists are global, so the fixture resets them around each test. Time
// passes only through m_clock, and bars move only through MissionCliProgressUpdate.
typedef charfeed::Bytes Bytes;
using charfeed::Num;
using charfeed::Text;
using charfeed::Value;
using missiontest::RecordSend;
using missiontest::s_sent;

const uint32_t SHOW_MAP = 40;

// Copies the float's bits into the message word unconverted, so NaN and infinities can be sent as
// well.
Value Real (float value) {
    Value v;
    memcpy(&v.word, &value, 4);
    return v;
}

// The reverse view, for comparing floats inside lists of words: -1.0f becomes 0xBF800000.
uint32_t Bits (float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// The server's messages.
Bytes ClockSet (const std::wstring & text, uint32_t flags, uint32_t elapsed, uint32_t duration) {
    // Times are in milliseconds. A duration of 0 makes the clock count up from elapsed; any other
    // duration makes it report what is left.
    return charfeed::Encode(390, { Text(text), Num(flags), Num(elapsed), Num(duration) });
}
Bytes One (uint32_t id, uint32_t value) {
    return charfeed::Encode(id, { Num(value) });
}
Bytes None (uint32_t id) {
    return charfeed::Encode(id, {});
}
Bytes BarAdd (uint32_t bar, const std::wstring & text1, const std::wstring & text2, uint32_t orientation, float rate,
    float fill) {
    // The fixed 11 and 12 come back as value1 and value2 of the bar. BarUpdate sends 21 and 22
    // instead, which shows which row wrote them last.
    return charfeed::Encode(421, { Num(bar), Text(text1), Text(text2), Num(orientation), Real(rate), Real(fill),
        Num(11), Num(12) });
}
Bytes BarUpdate (uint32_t bar, uint32_t orientation, float rate, float fill) {
    return charfeed::Encode(423, { Num(bar), Num(orientation), Real(rate), Real(fill), Num(21), Num(22) });
}
Bytes BarTexts (uint32_t bar, const std::wstring & text1, const std::wstring & text2) {
    // Replaces both texts at once; an empty string clears the one it stands for.
    return charfeed::Encode(424, { Num(bar), Text(text1), Text(text2) });
}
Bytes Fragment (const std::wstring & text) {
    // Adds one piece to the pending notice. Message 383 closes it as a coloured line, 384 as plain
    // text.
    return charfeed::Encode(436, { Text(text) });
}
Bytes MissionResult (uint32_t kind, uint32_t key) {
    // key is a team token from ColoredParty, or 0 for a result that names no team.
    return charfeed::Encode(405, { Num(kind), Num(key) });
}
Bytes ColoredParty (uint32_t partyId, uint32_t token, uint32_t colorId) {
    // Every party gets the same name, so results tell parties apart by token and colour only. A
    // colorId of 0 means no team colour.
    return charfeed::Encode(434, { Num(partyId), Num(token), Num(0), Num(colorId), Num(1), Text(L"Wardens") });
}

// What the interface was told, in order.
struct Heard {
    uint32_t              msgId;
    // The layout depends on msgId, as Listener fills it. For a notice line it is guild flag, bits
    // of the seconds, colour, which is why tests read the colour from words[2].
    std::vector<uint32_t> words;
    std::wstring          text;
    std::wstring          second;
    // Tells a null second text from an empty one, since both leave second empty.
    bool                  hasSecond = false;
    // Number of messages already sent when the broadcast arrived; it proves the order of a send
    // and a broadcast.
    size_t                sentBefore = 0;
};
std::vector<Heard> s_heard;

// Must agree with the cases in Listener: an id listed here without a case there would go to
// FrameDefProc and never be recorded.
const uint32_t s_shown[] = {
    UI_MSG_NOTICE_LINE, UI_MSG_CLOCK_GONE, UI_MSG_CLOCK_CHANGED, UI_MSG_CREDITS_ROLL, UI_MSG_MISSION_409,
    UI_MSG_NOTICE_TEXT, UI_MSG_PROGRESS_ADDED, UI_MSG_PROGRESS_REMOVED, UI_MSG_PROGRESS_CHANGED,
    UI_MSG_CHAR_CREATE_READY, UI_MSG_CHAR_CREATED, UI_MSG_CHAR_NAME_REFUSED, UI_MSG_CHAR_SUMMARY,
    UI_MSG_SERVER_MESSAGE,
};

// Copies whatever the payload points to, so a record stays valid after the broadcast has returned.
// Returns 1 for recorded messages; others pass to FrameDefProc and leave s_heard alone.
uint32_t Listener (const FrameMsgHdr & hdr, void * data, void * result) {
    Heard heard;
    heard.msgId = hdr.msgId;
    heard.sentBefore = s_sent.size();
    const uint32_t * words = (const uint32_t *)data;
    switch (hdr.msgId) {
        case UI_MSG_NOTICE_LINE: {
            const UiMsgNoticeLine & line = *(const UiMsgNoticeLine *)data;
            heard.text = line.text;
            heard.hasSecond = line.secondText != nullptr;
            heard.second = line.secondText ? line.secondText : L"";
            heard.words = { line.guildFlag, Bits(line.seconds), line.color };
            break;
        }
        case UI_MSG_CLOCK_CHANGED: {
            const UiMsgClock & clock = *(const UiMsgClock *)data;
            heard.words = { clock.flag0, clock.flag1 };
            heard.text = clock.text;
            break;
        }
        case UI_MSG_CHAR_CREATED: {
            const UiMsgCharCreated & created = *(const UiMsgCharCreated *)data;
            // Flattened to four block words, the value, then one word for each summary byte, so a
            // three-byte summary gives eight words.
            heard.words.assign(created.block, created.block + 4);
            heard.words.push_back(created.value);
            heard.words.insert(heard.words.end(), created.summary, created.summary + created.summaryBytes);
            heard.text = created.name;
            break;
        }
        case UI_MSG_NOTICE_TEXT:
        case UI_MSG_SERVER_MESSAGE:
            // Here data is the string itself, not a structure holding a pointer to it.
            heard.text = (const wchar_t *)data;
            break;
        case UI_MSG_MISSION_409:
            heard.words.assign(words, words + 2);
            break;
        case UI_MSG_CHAR_SUMMARY:
            heard.words.assign(words, words + 3);
            break;
        case UI_MSG_CREDITS_ROLL:
        case UI_MSG_CHAR_NAME_REFUSED:
        case UI_MSG_PROGRESS_ADDED:
        case UI_MSG_PROGRESS_REMOVED:
        case UI_MSG_PROGRESS_CHANGED:
            heard.words = { *words };
            break;
        // These two carry nothing the tests read, so data is not touched and words stays empty.
        case UI_MSG_CLOCK_GONE:
        case UI_MSG_CHAR_CREATE_READY:
            break;
        default:
            return FrameDefProc(hdr, data, result);
    }
    s_heard.push_back(heard);
    return 1;
}

// The ids in order of arrival; comparing the whole list also catches a missing, extra or misplaced
// broadcast.
std::vector<uint32_t> HeardIds () {
    std::vector<uint32_t> ids;
    for (const Heard & heard : s_heard)
        ids.push_back(heard.msgId);
    return ids;
}

class MissionShowTest : public ::testing::Test {
protected:
    void SetUp () override {
        // The test clock is in place before the rest of the setup and is released last in
        // TearDown, so code that asks for the time in between gets the test's time.
        m_clock.reset(new CTestClock(50000));
        missiontest::RegisterGameRows();
        m_feed.reset(new charfeed::CFeed());
        // The context and the party client are global and could still hold the state of an earlier
        // test.
        missiontest::ResetContext();
        PartyCliReset();
        MissionCliSetSendTrace(RecordSend);
        s_sent.clear();
        s_heard.clear();
        FrameRootCreate();
        m_listener = FrameCreate(0, 0, 0, Listener, nullptr, nullptr);
        for (uint32_t msgId : s_shown)
            FrameSubscribeMsg(m_listener, msgId);
    }
    void TearDown () override {
        // The listener goes before the resets, so nothing they broadcast reaches Listener.
        FrameDestroy(m_listener);
        FrameRootDestroy();
        MissionCliSetSendTrace(nullptr);
        missiontest::ResetContext();
        PartyCliReset();
        // Takes back the map type that EnterGame set, which would otherwise carry over into later
        // tests.
        ConstMissionStandInReset();
        m_feed.reset();
        missiontest::UnregisterGameRows();
        m_clock.reset();
    }

    void Feed (const Bytes & bytes) {
        // A result of 1 does not mean the row was accepted: rows the client drops give 1 too, so a
        // drop has to be checked by its effects. The id is the first two bytes, low byte first:
        // 421 is A5 01.
        EXPECT_EQ(1, m_feed->Feed(bytes)) << "message " << (bytes[0] | bytes[1] << 8);
    }

    // A game map of the type, with parties 1 (token 0xA1, colour 2), 2 (0xB2, no colour)
    // and 3 (0xC3, colour 3); the player's own party is ownParty.
    void EnterGame (uint32_t mapType, uint32_t ownParty, bool observer) {
        // Puts the context on a game map by writing its fields directly, without map messages. The
        // parties then go through real 434 messages, so the team table is filled by the client's
        // own handler.
        MissionCliContext & c = missiontest::Context();
        c.mapId = SHOW_MAP;
        c.map = MISSION_CLI_MAP_GAME;
        c.playerFlags = MISSION_PLAYER_CONNECTED | (observer ? MISSION_PLAYER_OBSERVER : 0);
        // The results read this type: kind 16 shows its value line on type 5 but not on 0, 3 or
        // 16.
        ConstMissionStandInSetType(SHOW_MAP, mapType);
        Feed(ColoredParty(1, 0xA1, 2));
        Feed(ColoredParty(2, 0xB2, 0));
        Feed(ColoredParty(3, 0xC3, 3));
        partytest::SetOwnParty(ownParty);
    }

    uint32_t Remaining (bool * has = nullptr) {
        // A marker: without a clock the call must write 0, and an untouched 0xDEAD would show that
        // it did not.
        uint32_t remaining = 0xDEAD;
        const bool got = MissionCliClockGetRemaining(&remaining);
        if (has)
            *has = got;
        return remaining;
    }

    std::unique_ptr<CTestClock>      m_clock;
    std::unique_ptr<charfeed::CFeed> m_feed;
    FrameId                          m_listener = 0;
};

//===========================================================================
// The clock
//===========================================================================
// Each step: a message (or none) after an advance of the test clock, then what the clock
// reports (or no clock) and the UI messages that step broadcast.
TEST_F(MissionShowTest, ClockStepsOnTheTestClock) {
    // A table marker that no step has as a real time. It stands for "the query returns false and
    // writes 0".
    const uint32_t NO_CLOCK = 0xFFFFFFFF;
    const uint32_t GONE = UI_MSG_CLOCK_GONE, CHANGED = UI_MSG_CLOCK_CHANGED;
    struct Step {
        const char *          what;
        unsigned              advanceMs;
        // Empty when the step only lets time pass.
        Bytes                 msg;
        uint32_t              remaining;
        std::vector<uint32_t> heard;
    };
    // The steps act on one clock and build on each other, so their order matters. The second clock
    // starts with 10000 - 2000 = 8000 left. Elapsed 4000 would cut that to 6000 and is ignored,
    // while 1000 raises it to 9000; 4000 ms later 5000 remain. Stopping at 3000 holds 7000 through
    // the next minute. Once stopped, the clock takes 9500, leaving 500, and 12000, which reports 0
    // instead of a negative time.
    const Step steps[] = {
        { "no clock: corrections, stops and texts do nothing", 0, One(389, 5), NO_CLOCK, {} },
        { "", 0, One(391, 5), NO_CLOCK, {} },
        { "", 0, charfeed::Encode(392, { Text(L"x"), Num(1) }), NO_CLOCK, {} },
        { "", 0, None(388), NO_CLOCK, {} },
        { "counting up from 500 ms", 0, ClockSet(L"up", 2, 500, 0), 500, { CHANGED } },
        { "", 1000, {}, 1500, {} },
        { "a second clock frees the first", 0, ClockSet(L"down", 0, 2000, 10000), 8000, { GONE, CHANGED } },
        { "a correction moving the start earlier is ignored", 0, One(389, 4000), 8000, {} },
        { "one moving it later is taken", 0, One(389, 1000), 9000, { CHANGED } },
        { "", 4000, {}, 5000, {} },
        { "stopped at 3000 ms it no longer advances", 0, One(391, 3000), 7000, {} },
        { "", 60000, {}, 7000, {} },
        { "a stopped clock takes a different elapsed time", 0, One(389, 3000), 7000, {} },
        { "", 0, One(389, 9500), 500, { CHANGED } },
        { "past its duration it reports 0", 0, One(389, 12000), 0, { CHANGED } },
        { "the text and flag change", 0, charfeed::Encode(392, { Text(L"later"), Num(7) }), 0, { CHANGED } },
        { "removed", 0, None(388), NO_CLOCK, { GONE } },
        { "removed again: nothing", 0, None(388), NO_CLOCK, {} },
        { "running past its duration", 0, ClockSet(L"short", 0, 0, 100), 100, { CHANGED } },
        { "", 250, {}, 0, {} },
    };
    for (const Step & step : steps) {
        // Cleared for each step, so the list compared below holds only what this step broadcast.
        s_heard.clear();
        // Time moves before the message is fed, so a message sees the clock after the step's
        // advance.
        m_clock->Advance(step.advanceMs);
        if (!step.msg.empty())
            Feed(step.msg);
        bool has = false;
        const uint32_t remaining = Remaining(&has);
        if (step.remaining == NO_CLOCK) {
            EXPECT_FALSE(has) << step.what;
            EXPECT_EQ(0u, remaining) << step.what;
        }
        else {
            // A clock past its duration still exists: the last step gets true with 0 left, and
            // running out broadcasts nothing.
            EXPECT_TRUE(has) << step.what;
            EXPECT_EQ(step.remaining, remaining) << step.what;
        }
        EXPECT_EQ(step.heard, HeardIds()) << step.what;
    }
}

TEST_F(MissionShowTest, ClockPayloadsCarryTheFlagsAndText) {
    Feed(ClockSet(L"Defend the gate", 2, 0, 60000));
    ASSERT_EQ(1u, s_heard.size());
    // Flags 2 has bit 0 clear and bit 1 set, which the payload splits into flag0 = 0 and flag1 =
    // 1.
    EXPECT_EQ((std::vector<uint32_t> { 0, 1 }), s_heard[0].words);
    EXPECT_EQ(L"Defend the gate", s_heard[0].text);
    // 392 changes only the text and bit 0, so the 2 from the first message survives and the flags
    // end as 3 beside the running bit.
    Feed(charfeed::Encode(392, { Text(L"Hold"), Num(1) }));
    ASSERT_EQ(2u, s_heard.size());
    EXPECT_EQ((std::vector<uint32_t> { 1, 1 }), s_heard[1].words) << "bit 0 set, bit 1 kept";
    EXPECT_EQ(L"Hold", s_heard[1].text);
    EXPECT_EQ(MISSION_CLOCK_FLAG_RUNNING | 3, missiontest::Context().clock->flags);
    MissionCliContextReset();
    bool has = true;
    Remaining(&has);
    EXPECT_FALSE(has) << "the connection's end drops the clock";
}

//===========================================================================
// Progress bars
//===========================================================================
TEST_F(MissionShowTest, BarsAddChangeAnimateAndGo) {
    Feed(BarAdd(3, L"", L"tip", 0xFF, -0.5f, 0.2f));
    // Id 0 is a valid bar, not a marker for none.
    Feed(BarAdd(0, L"\x0101", L"", 2, 0.25f, 0.9f));
    MissionCliProgressInfo info;
    ASSERT_TRUE(MissionCliProgressGet(3, &info));
    EXPECT_EQ(3u, info.id);
    EXPECT_EQ(nullptr, info.text1) << "an empty string is no text";
    EXPECT_STREQ(L"tip", info.text2);
    EXPECT_EQ(0xFFFFFFFFu, info.orientation) << "the byte is sign-extended";
    EXPECT_FLOAT_EQ(-0.5f, info.rate);
    EXPECT_EQ(11u, info.value1);
    EXPECT_EQ(12u, info.value2);

    // Rate -0.5 from 0.2 reaches 0 after 0.4 and stays; rate 0.25 from 0.9 stops at 1.
    struct Tick {
        float dt, fill3, fill0;
    };
    // One update moves both bars. Bar 3 goes 0.2 - 0.5 x 0.2 = 0.1, then 0; bar 0 goes 0.9 + 0.25
    // x 0.2 = 0.95, then 1. The long third step shows that both hold at their ends.
    for (const Tick & tick : { Tick { 0.2f, 0.1f, 0.95f }, Tick { 0.2f, 0.0f, 1.0f }, Tick { 1.0f, 0.0f, 1.0f } }) {
        MissionCliProgressUpdate(tick.dt);
        MissionCliProgressGet(3, &info);
        // Compared with a tolerance, because steps such as 0.2 x 0.5 are not exact in binary
        // floats.
        EXPECT_NEAR(tick.fill3, info.fill, 1e-6);
        MissionCliProgressGet(0, &info);
        EXPECT_NEAR(tick.fill0, info.fill, 1e-6);
    }

    // The new fill applies at once, without moving there from the old one. 0x80 is the lowest
    // signed byte and widens to -128.
    Feed(BarUpdate(3, 0x80, 1.0f, 0.5f));
    Feed(BarTexts(3, L"\x0102", L""));
    MissionCliProgressGet(3, &info);
    EXPECT_EQ((uint32_t)-128, info.orientation);
    EXPECT_FLOAT_EQ(0.5f, info.fill);
    EXPECT_EQ(21u, info.value1);
    EXPECT_STREQ(L"\x0102", info.text1);
    EXPECT_EQ(nullptr, info.text2);

    Feed(One(422, 3));
    // A query for a missing bar returns false but still writes the record, so info no longer holds
    // the values read before.
    EXPECT_FALSE(MissionCliProgressGet(3, &info));
    const MissionCliProgressInfo zero = {};
    EXPECT_EQ(0, memcmp(&zero, &info, sizeof(info))) << "the record is zeroed";
    // The id is free again.
    Feed(BarAdd(3, L"", L"", 0, 0, 0));
    EXPECT_TRUE(MissionCliProgressGet(3, &info));

    // The three updates above leave no entry here: moving the fill broadcasts nothing, and only
    // server messages do.
    const std::vector<uint32_t> ids = { UI_MSG_PROGRESS_ADDED, UI_MSG_PROGRESS_ADDED, UI_MSG_PROGRESS_CHANGED,
        UI_MSG_PROGRESS_CHANGED, UI_MSG_PROGRESS_REMOVED, UI_MSG_PROGRESS_ADDED };
    EXPECT_EQ(ids, HeardIds());
    std::vector<uint32_t> barIds;
    for (const Heard & heard : s_heard)
        barIds.push_back(heard.words[0]);
    EXPECT_EQ((std::vector<uint32_t> { 3, 0, 3, 3, 3, 3 }), barIds);

    // Bar 0 was never removed and bar 3 was added again, so the reset has two live bars to drop.
    MissionCliContextReset();
    EXPECT_FALSE(MissionCliProgressGet(0, &info));
    EXPECT_FALSE(MissionCliProgressGet(3, &info));
}

// Rate and fill are the server's float bits: NaN and infinities too. An update leaves
// every fill within 0..1.
TEST_F(MissionShowTest, BarsOfNonFiniteValuesStayWithinTheirBounds) {
    const float NAN_VALUE = std::numeric_limits<float>::quiet_NaN();
    const float INF = std::numeric_limits<float>::infinity();
    // Each expected value is fill + rate x dt brought into 0..1. Infinite sums end at 1 or 0 by
    // their sign. NaN compares false with everything, so a plain range check would let it through;
    // here it must come out as 0, also when it arises from infinity x 0.
    const struct {
        float rate, fill, dt, expected;
    } cases[] = {
        { 0.5f, NAN_VALUE, 0.1f, 0.0f },
        { NAN_VALUE, 0.5f, 0.1f, 0.0f },
        { INF, 0.5f, 0.0f, 0.0f },          // 0 x infinity
        { INF, 0.5f, 0.1f, 1.0f },
        { -INF, 0.5f, 0.1f, 0.0f },
        { 0.0f, INF, 0.1f, 1.0f },
        { 0.0f, -INF, 0.1f, 0.0f },
    };
    for (const auto & c : cases) {
        // Every case adds bar 1 again, and a taken id would be dropped, so the earlier bar has to
        // go first.
        missiontest::ResetContext();
        Feed(BarAdd(1, L"", L"", 0, c.rate, c.fill));
        MissionCliProgressUpdate(c.dt);
        MissionCliProgressInfo info;
        ASSERT_TRUE(MissionCliProgressGet(1, &info));
        // Exact comparison is right here: each result is one of the two bounds, not a rounded sum.
        EXPECT_EQ(c.expected, info.fill) << "rate " << c.rate << " fill " << c.fill << " dt " << c.dt;
    }
}

// The server must name ids below 32, add each bar once and change only bars it added:
// anything else is logged and dropped, with nothing broadcast and the bars as they were.
TEST_F(MissionShowTest, HostileBarRowsAreDropped) {
    Feed(BarAdd(5, L"", L"kept", 1, 0.5f, 0.5f));
    // Drops the broadcast of bar 5's own creation, so any entry from here on comes from a bad row.
    s_heard.clear();
    // Two kinds of bad id: 32, 40, 99, 200 and 255 lie past the last valid id 31, while 6, 7 and
    // 31 are valid but have no bar. Id 5 is the one that is taken.
    const struct {
        const char * what;
        Bytes        msg;
    } rows[] = {
        { "add id 32", BarAdd(32, L"", L"", 0, 0, 0) },
        { "add id 255", BarAdd(255, L"", L"", 0, 0, 0) },
        { "add a taken id", BarAdd(5, L"", L"other", 0, 0, 0) },
        { "remove a missing bar", One(422, 6) },
        { "remove id 200", One(422, 200) },
        { "update a missing bar", BarUpdate(7, 0, 0, 0) },
        { "update id 40", BarUpdate(40, 0, 0, 0) },
        { "texts of a missing bar", BarTexts(31, L"a", L"b") },
        { "texts of id 99", BarTexts(99, L"a", L"b") },
    };
    for (const auto & row : rows) {
        Feed(row.msg);
        EXPECT_TRUE(s_heard.empty()) << row.what;
    }
    MissionCliProgressInfo info;
    ASSERT_TRUE(MissionCliProgressGet(5, &info));
    EXPECT_STREQ(L"kept", info.text2);
    EXPECT_FLOAT_EQ(0.5f, info.fill);
    // Neither the adds nor the changes may have created a bar, and a query with an id past 31 must
    // return false as well.
    for (uint32_t id : { 6u, 7u, 31u, 32u, 99u })
        EXPECT_FALSE(MissionCliProgressGet(id, &info)) << id;
}

//===========================================================================
// Notices
//===========================================================================
TEST_F(MissionShowTest, FragmentsCloseIntoOneLine) {
    Feed(Fragment(L"\x0108\x0107"));
    Feed(Fragment(L"\x0101\x0001"));
    // The value picks the colour: 0 gives red here, and 5 gives green below.
    Feed(One(383, 0));
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(UI_MSG_NOTICE_LINE, s_heard[0].msgId);
    EXPECT_EQ(L"\x0108\x0107\x0101\x0001", s_heard[0].text);
    EXPECT_FALSE(s_heard[0].hasSecond);
    // The line carries no guild flag and -1 as its seconds.
    EXPECT_EQ((std::vector<uint32_t> { 0, Bits(-1.0f), MISSION_COLOR_RED }), s_heard[0].words);
    // With nothing pending, 384 still broadcasts, with an empty text. That shows the closed line
    // was not kept for the next notice.
    Feed(None(384));
    ASSERT_EQ(2u, s_heard.size());
    EXPECT_EQ(UI_MSG_NOTICE_TEXT, s_heard[1].msgId);
    EXPECT_EQ(L"", s_heard[1].text) << "383 freed the text";
    Feed(Fragment(L"\x0109"));
    Feed(One(383, 5));
    ASSERT_EQ(3u, s_heard.size());
    EXPECT_EQ(L"\x0109", s_heard[2].text);
    EXPECT_EQ(MISSION_COLOR_GREEN, s_heard[2].words[2]);
    Feed(Fragment(L"\x010A"));
    Feed(None(384));
    EXPECT_EQ(L"\x010A", s_heard[3].text);

    // A notice never closed stops growing at 4096 units: later fragments are dropped.
    const std::wstring hundred(100, L'x');
    // Forty fragments make 4000 units. The next would make 4100, over the limit, so it is dropped
    // whole instead of being cut to the 96 units left, and so are the nine after it.
    for (unsigned i = 0; i < 50; ++i)
        Feed(Fragment(hundred));
    EXPECT_EQ(4000u, missiontest::Context().noticeText.Count());
    Feed(None(384));
    EXPECT_EQ(std::wstring(4000, L'x'), s_heard[4].text);
}

//===========================================================================
// Game results
//===========================================================================

const CodedString * TeamName (uint32_t colorId) {
    // A team without a colour gets text 3 in place of a colour name.
    return TextFromId(colorId ? ConstColorGetTeamColorText(colorId) : 3);
}

std::wstring WithTeam (TextId id, uint32_t colorId) {
    // The name is copied first, so it does not depend on the storage TextFromId returned while
    // TextEncode builds the new string.
    const std::wstring team = TeamName(colorId);
    return TextEncode(id, 10, team.c_str(), 0);
}

std::wstring Plain (TextId id) {
    return TextFromId(id);
}

// The key picks the team and the table checks how the line depends on who watches. For kind 2 the
// player reads 2630 in green when the key is 0xA1, the own party, and 2631 in red for 0xC3. An
// observer gets 2632 with the team's name for either side.
TEST_F(MissionShowTest, ResultKindsByPlayerAndObserver) {
    const uint32_t GREEN = MISSION_COLOR_GREEN, RED = MISSION_COLOR_RED, WHITE = MISSION_COLOR_WHITE;
    const uint32_t NOTHING = 0;
    struct Case {
        uint32_t     kind;
        // 0 names no team and 0xDEAD is a token no party holds; they differ. For kind 2, key 0 is
        // a loss to the player, while an unknown token shows nothing.
        uint32_t     key;
        bool         observer;
        // Matters to kind 16, whose second line with the value 77 appears on type 5 but not on 0,
        // 3 or 16.
        uint32_t     mapType;
        std::wstring text;              // empty: nothing shown
        std::wstring second;            // empty: none
        // Observer lines of kinds 2, 4, 6, 16 and 17 take the team's light colour. For kind 2, a
        // team without a colour, or no team, falls back to green.
        uint32_t     color;
    };
    // The player's party is 1 (token 0xA1, colour 2); party 3 (0xC3) has colour 3 and
    // party 2 (0xB2) none; the result value is 77.
    const Case cases[] = {
        { 0, 0xA1, false, 5, Plain(2628), L"", RED },
        { 0, 0xB2, false, 5, L"", L"", NOTHING },
        { 0, 0xA1, true, 5, L"", L"", NOTHING },
        { 1, 0xA1, false, 5, Plain(2629), L"", RED },
        { 2, 0xA1, false, 5, Plain(2630), L"", GREEN },
        { 2, 0xC3, false, 5, Plain(2631), L"", RED },
        { 2, 0, false, 5, Plain(2631), L"", RED },
        { 2, 0xC3, true, 5, WithTeam(2632, 3), L"", ConstColorGetTeamColorLight(3) },
        { 2, 0xB2, true, 5, WithTeam(2632, 0), L"", GREEN },
        { 2, 0, true, 5, WithTeam(2632, 0), L"", GREEN },
        { 2, 0xDEAD, false, 5, L"", L"", NOTHING },
        { 3, 0xA1, false, 5, Plain(37712), L"", GREEN },
        { 4, 0xC3, false, 5, WithTeam(2638, 3), L"", RED },
        { 4, 0xC3, true, 5, WithTeam(2638, 3), L"", ConstColorGetTeamColorLight(3) },
        { 5, 0xB2, false, 5, Plain(2634), L"", RED },
        { 6, 0xA1, false, 5, Plain(2639), L"", RED },
        { 6, 0xC3, false, 5, L"", L"", NOTHING },
        { 6, 0xC3, true, 5, WithTeam(2640, 3), L"", ConstColorGetTeamColorLight(3) },
        { 7, 0xA1, false, 5, Plain(2641), L"", WHITE },
        { 7, 0xC3, true, 5, Plain(2641), L"", WHITE },
        { 8, 0, false, 5, Plain(2642), L"", WHITE },
        { 9, 0xA1, false, 5, Plain(2643), L"", GREEN },
        { 10, 0xC3, false, 5, Plain(28139), L"", RED },
        { 11, 0xA1, false, 5, Plain(54746), L"", RED },
        { 11, 0xC3, false, 5, Plain(54745), L"", GREEN },
        { 11, 0xC3, true, 5, WithTeam(54747, 3), L"", WHITE },
        { 12, 0xC3, true, 5, Plain(58608), L"", WHITE },
        { 13, 0xA1, false, 5, L"", L"", NOTHING },
        { 14, 0, false, 5, Plain(2646), Plain(2653), WHITE },
        { 15, 0, true, 5, Plain(2647), L"", WHITE },
        { 16, 0xA1, false, 5, Plain(2648), TextEncode(2652, 1, 77, 0), GREEN },
        { 16, 0xA1, false, 3, Plain(2648), L"", GREEN },
        { 16, 0xA1, false, 16, Plain(2648), L"", GREEN },
        { 16, 0xA1, false, 0, Plain(2648), L"", GREEN },
        { 16, 0xC3, false, 5, L"", L"", NOTHING },
        { 16, 0xC3, true, 5, WithTeam(2649, 3), L"", ConstColorGetTeamColorLight(3) },
        { 17, 0xA1, false, 7, Plain(2650), TextEncode(2652, 1, 77, 0), GREEN },
        { 17, 0xC3, true, 7, WithTeam(2651, 3), L"", ConstColorGetTeamColorLight(3) },
        { 18, 0xA1, false, 5, L"", L"", NOTHING },
        { 255, 0xA1, true, 5, L"", L"", NOTHING },
    };
    for (const Case & c : cases) {
        // The result value and the team table live in the context, so each case starts from an
        // empty one.
        missiontest::ResetContext();
        EnterGame(c.mapType, 1, c.observer);
        // Has to come before the result: 405 carries only kind and key, and the second line takes
        // its 77 from here.
        Feed(One(396, 77));
        // Leaves out anything the setup messages broadcast, so the single entry expected below is
        // the result's.
        s_heard.clear();
        Feed(MissionResult(c.kind, c.key));
        const std::string what = "kind " + std::to_string(c.kind) + " key " + std::to_string(c.key)
            + (c.observer ? " observer" : " player") + " map type " + std::to_string(c.mapType);
        if (c.text.empty()) {
            EXPECT_TRUE(s_heard.empty()) << what;
            continue;
        }
        ASSERT_EQ(1u, s_heard.size()) << what;
        EXPECT_EQ(c.text, s_heard[0].text) << what;
        // Checked apart from the text, because a null second text and an empty one would compare
        // equal in the next line.
        EXPECT_EQ(!c.second.empty(), s_heard[0].hasSecond) << what;
        EXPECT_EQ(c.second, s_heard[0].second) << what;
        EXPECT_EQ(c.color, s_heard[0].words[2]) << what;
    }
}

TEST_F(MissionShowTest, AResultOutsideAGameFindsNoParty) {
    // On an outpost the team table is not asked: a keyed result shows nothing, an
    // unkeyed one is a loss for the player.
    missiontest::SetInGame(true);
    Feed(MissionResult(2, 0xA1));
    EXPECT_TRUE(s_heard.empty());
    // Key 0 needs no team lookup, so the line is the same as on a game map.
    Feed(MissionResult(2, 0));
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(Plain(2631), s_heard[0].text);
}

// The team table the results read, before it is filled and after the connection's end:
// a token check finds nothing rather than looking into a table without slots.
TEST_F(MissionShowTest, TeamTokensAreCheckedOnAnEmptyTable) {
    EXPECT_FALSE(MissionCliValidateTeam(0xA1));
    EnterGame(5, 1, false);
    EXPECT_TRUE(MissionCliValidateTeam(0xA1));
    // EnterGame gave out 0xA1, 0xB2 and 0xC3; a neighbouring value must not match.
    EXPECT_FALSE(MissionCliValidateTeam(0xA2));
    MissionCliContextReset();
    EXPECT_FALSE(MissionCliValidateTeam(0xA1));
}

//===========================================================================
// Creation's relay and the other relays
//===========================================================================
TEST_F(MissionShowTest, CreationRelay) {
    Feed(None(399));
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(UI_MSG_CHAR_CREATE_READY, s_heard[0].msgId);
    EXPECT_EQ(1u, s_heard[0].sentBefore) << "144 goes before the broadcast";
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t> { 144 }), s_sent[0]);

    Value block;
    // Sixteen bytes, read as four little-endian words: 1, 2, 3 and 4.
    block.bytes = { 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0 };
    // The counted bytes go with the count's value.
    Value summary;
    // The zero in the middle shows that the bytes are passed on by count and not as a string that
    // ends at 0.
    summary.bytes = { 6, 0, 9 };
    Feed(charfeed::Encode(397, { block, Text(L"Ysolde"), Num(0x1234), summary }));
    ASSERT_EQ(2u, s_heard.size());
    EXPECT_EQ(UI_MSG_CHAR_CREATED, s_heard[1].msgId);
    EXPECT_EQ((std::vector<uint32_t> { 1, 2, 3, 4, 0x1234, 6, 0, 9 }), s_heard[1].words);
    EXPECT_EQ(L"Ysolde", s_heard[1].text);

    Feed(One(400, 17));
    ASSERT_EQ(3u, s_heard.size());
    EXPECT_EQ(UI_MSG_CHAR_NAME_REFUSED, s_heard[2].msgId);
    EXPECT_EQ(17u, s_heard[2].words[0]);

    const uint8_t bytes[8] = { 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0 };
    // Called directly, as no server message leads to it; the request appears in s_sent as message
    // 145.
    MissionCliCharCreate(L"A name much longer than nineteen", bytes);
    ASSERT_EQ(2u, s_sent.size());
    const std::vector<uint32_t> & sent = s_sent[1];
    EXPECT_EQ(145u, sent[0]);
    const wchar_t * name = (const wchar_t *)&sent[1];
    // The 19 characters kept end with the space after "longer", and a terminator follows them.
    EXPECT_EQ(std::wstring(L"A name much longer "), std::wstring(name)) << "cut to 19 characters";
    // The eight bytes come after the full fixed-size name field, not after the end of the shorter
    // name.
    EXPECT_EQ(0, memcmp(bytes, (const uint8_t *)&sent[1] + MISSION_CREATE_NAME_CHARS * sizeof(wchar_t), 8));
}

TEST_F(MissionShowTest, RelaysOfTheServer) {
    Feed(One(401, 9));
    Feed(One(409, 2));
    Feed(charfeed::Encode(417, { Text(L"\x0110\x0001") }));
    Feed(charfeed::Encode(438, { Num(412), Num(3), Num(0xABCDEF) }));
    const std::vector<uint32_t> ids = { UI_MSG_CREDITS_ROLL, UI_MSG_MISSION_409, UI_MSG_SERVER_MESSAGE,
        UI_MSG_CHAR_SUMMARY };
    ASSERT_EQ(ids, HeardIds());
    EXPECT_EQ(9u, s_heard[0].words[0]);
    // The server's single value arrives as the second word, behind a 0.
    EXPECT_EQ((std::vector<uint32_t> { 0, 2 }), s_heard[1].words);
    EXPECT_EQ(L"\x0110\x0001", s_heard[2].text);
    EXPECT_EQ((std::vector<uint32_t> { 412, 3, 0xABCDEF }), s_heard[3].words);

    // The load is sent as float bits and kept for a query; 0.375 is exact in binary.
    Feed(One(415, Bits(0.375f)));
    float cpu = 0;
    NetCliGetServerCpu(&cpu);
    EXPECT_FLOAT_EQ(0.375f, cpu);

    // Music cues up to 22 reach the sound's music values (mode and cue key of the game
    // data's row); 23 and up are ignored.
    Feed(One(416, 0));
    EXPECT_EQ(4, SndGetGlobalValue(SND_KEY_MUSIC_VALUE));
    EXPECT_EQ((int)0x3060A72D, SndGetGlobalValue(SND_KEY_MUSIC_STATE));
    Feed(One(416, 22));
    EXPECT_EQ(0, SndGetGlobalValue(SND_KEY_MUSIC_VALUE));
    EXPECT_EQ((int)0x3000074B, SndGetGlobalValue(SND_KEY_MUSIC_STATE));
    // Sets values no cue row above gave, so finding -5 afterwards proves that the two cues out of
    // range wrote nothing.
    SndSetMusicValues(-5, -6);
    Feed(One(416, 23));
    Feed(One(416, 0xFFFF));
    EXPECT_EQ(-5, SndGetGlobalValue(SND_KEY_MUSIC_VALUE));

    // Map effects without a map are dropped, not asserted.
    Feed(charfeed::Encode(404, { Num(1), Num(2), Num(3000) }));
    // Only the result of Feed is checked for these values; what they might broadcast is not
    // compared.
    for (uint32_t value : { 0u, 1u, 2u, 3u, 255u })
        Feed(One(431, value));
}

//===========================================================================
// Seeded fuzz
//===========================================================================
// The rows of this file, random and broken on purpose, over a game with parties, a clock
// and bars: whatever arrives is taken or dropped, and the bars stay consistent.
TEST_F(MissionShowTest, SeededFuzzOfTheShowRows) {
    const unsigned seed = FuzzSeed();
    // Printed and flushed before the first round, so the seed is on record even if a round ends
    // the process.
    printf("VD_FUZZ_SEED=%u\n", seed);
    fflush(stdout);
    // The standard fixes this generator's output, so the same seed repeats the same run.
    std::mt19937 rng(seed);
    const uint32_t rows[] = { 383, 384, 388, 389, 390, 391, 392, 396, 397, 399, 400, 401, 404, 405, 409, 415, 416,
        417, 421, 422, 423, 424, 431, 436, 438 };
    for (unsigned round = 0; round < 30; ++round) {
        // The random rows can remove the clock and the bars, so rounds 0, 10 and 20 start over
        // from a known game.
        if (round % 10 == 0) {
            missiontest::ResetContext();
            // Round 0 gives map type 16 with party 1, round 10 type 5 with party 2 as an observer,
            // and round 20 type 16 with party 3.
            EnterGame(round % 20 ? 5 : 16, 1 + round % 3, round % 20 == 10);
            Feed(BarAdd(4, L"", L"", 0, 0.1f, 0.5f));
            Feed(ClockSet(L"t", 0, 0, 1000));
        }
        for (uint32_t id : rows)
            missiontest::FeedRandomRow(rng, id, m_feed);
        // Small bar ids more often, so that changes find bars.
        Bytes add = BarAdd(rng() % 40, L"", L"", rng() & 0xFF, 0.5f, 0.5f);
        // Fed directly and not through the fixture's Feed, so the result is not checked. Ids run
        // from 0 to 39, so about one in five is past the last valid id 31.
        m_feed->Feed(add);
        m_feed->Feed(BarUpdate(rng() % 40, 0, -1.0f, 2.0f));
        m_feed->Feed(One(422, rng() % 40));
        // Has to run before the check of the fills below: the update is what brings every fill
        // into 0..1, and the row above just sent a fill of 2.
        MissionCliProgressUpdate(0.5f);
        uint32_t remaining;
        // The return value is ignored, since a random 388 may have removed the clock.
        MissionCliClockGetRemaining(&remaining);

        // Bars are held twice, in a linked list and in an array indexed by id. The loop checks
        // that each listed bar sits in its own slot; the equal counts afterwards show that no slot
        // holds a bar the list lacks.
        const MissionCliProgressBars & bars = missiontest::Context().progressBars;
        unsigned listed = 0;
        for (const MissionCliProgressBar * bar = bars.list.Head(); bar; bar = bars.list.Next(bar)) {
            ++listed;
            // Comes before the array lookup, which would otherwise be made with an id out of
            // range.
            ASSERT_LT(bar->id, MISSION_PROGRESS_BARS);
            ASSERT_EQ(bar, bars.m_array[bar->id]);
            ASSERT_TRUE(bar->fill >= 0 && bar->fill <= 1) << bar->fill;
        }
        unsigned slots = 0;
        for (unsigned i = 0; i < bars.m_array.Count(); ++i)
            slots += bars.m_array[i] != nullptr;
        ASSERT_EQ(listed, slots);
        // The array grows with the ids used, so rows with large ids must not have stretched it
        // past its 32 slots.
        ASSERT_LE(bars.m_array.Count(), MISSION_PROGRESS_BARS);
    }
    // Runs the game reset over whatever the random rows left behind, before TearDown clears the
    // context.
    MissionCliGameReset();
}

} // namespace
