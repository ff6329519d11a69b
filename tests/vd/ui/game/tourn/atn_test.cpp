// The automated tournaments window: its state, instance, month and pairing rules as
// tables, and the window over the mission client's tournaments and rounds (fed through
// its receive procedures) with its round requests traced; a seeded fuzz of tournament,
// entry and match messages with the window open.
#include "vd/ui/uitest.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/time.h"
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "support/fuzzseed.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/game/gmsocial.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/tourn/atn.h"

using namespace uitest;

namespace atntest {

// The mission client's rows as its receive procedures read them.
struct TournMsg {
    uint32_t id = 374;
    // Zeroed, so the words AddTournament does not set (9, 11 and 18 to 21) go out as 0.
    uint32_t f[23] = {};
};
struct IndexMsg {
    uint32_t id, tournIndex;
};
struct EntryMsg {
    uint32_t id = 378;
    // These have no defaults, so the sender must set all three before the message goes out.
    uint32_t tournIndex, type, state;
    wchar_t  name[64] = {};
};
struct MatchMsg {
    uint32_t id = 381, g1 = 1;
    wchar_t  name[64] = {};
    wchar_t  tag[6] = {};
    // The defaults are mostly distinct small numbers, so a value shown in the wrong column can be
    // told apart. Parties puts the opponent in g4 and the status in g19, and by default a party
    // has no opponent.
    uint32_t g4 = 0xFFFFFFFF, g5 = 1, g6 = 2, g7 = 3, g8 = 4, g9 = 5, g10 = 6, g11 = 7, g12 = 8, g13 = 9, g14 = 10,
             g15 = 11, g16 = 12, g17 = 0, g18 = 0, g19 = 1, g20 = 1;
};
struct RoundMsg {
    uint32_t id = 382, tournIndex, round, value;
};

// What a test says about a tournament. The tests fill it by position and leave off the tail, so {
// 6, 0, 0, 2 } is index 6, type 0, no instances and period 2, with 4 of 4 rounds, start 1000 and
// ticket 3 by default. Reordering the members would silently change those calls.
struct Tourn {
    uint32_t index;
    uint32_t type = 0;
    uint32_t instances = 2;
    uint32_t period = 2;
    uint32_t total = 4, current = 4;
    uint32_t start = 1000;
    uint32_t ticket = 3;
};
// Feeds one tournament in through the client's receive procedure. Sending an index that is already
// there replaces its record, which the tests use to change a tournament while the window shows it.
void AddTournament (const Tourn & t) {
    TournMsg msg;
    msg.f[0] = t.index;
    msg.f[1] = t.type;
    msg.f[2] = 5000 + t.index;
    msg.f[3] = 100298;
    msg.f[4] = (uint32_t)TimeGetSeconds();      // the server's now: no offset
    // The other two times derive from the start: 1000 gives 3457000 for f[6] and 4600 for f[7].
    // The sums are unsigned and wrap for a start close to the top of the range, which the fuzz can
    // draw.
    msg.f[5] = t.start;
    msg.f[6] = t.start + 86400 * 40;
    msg.f[7] = t.start + 3600;
    msg.f[8] = t.instances;
    msg.f[10] = t.total;
    msg.f[12] = t.current;
    msg.f[13] = 6;
    msg.f[14] = 7;
    msg.f[15] = 8;
    msg.f[16] = 9;
    msg.f[17] = t.ticket;
    msg.f[22] = t.period;
    MissionCliRecvTournAdd(&msg, nullptr);
}
void RemoveTournament (uint32_t index) {
    const IndexMsg msg = { 375, index };
    MissionCliRecvTournRemove(&msg, nullptr);
}
// A round's parties: {opponent, status} each, then 382.
void Parties (uint32_t index, uint32_t round, const std::vector<std::pair<uint32_t, uint32_t>> & parties) {
    // Opponents name parties by their place in this list, counted from 0, while g1 counts from 1.
    // So { 1, 1 }, { 0, 1 } is two parties naming each other, both with status 1.
    for (unsigned i = 0; i < parties.size(); ++i) {
        MatchMsg m;
        m.g1 = i + 1;
        wcscpy(m.name, (L"Party " + std::to_wstring(i)).c_str());
        m.g4 = parties[i].first;
        m.g19 = parties[i].second;
        MissionCliRecvTournMatch(&m, nullptr);
    }
    // The round message goes last because it takes the matches sent before it as its own. With no
    // parties it makes an empty round. Its members have no defaults, so all three are set here.
    RoundMsg r;
    r.tournIndex = index;
    r.round = round;
    r.value = 0;
    MissionCliRecvTournRound(&r, nullptr);
}
const uint32_t NONE = ATN_OPPONENT_NONE;

// Builds the input of the pairing rule directly, without the mission client. Fields other than
// opponent and status stay zero.
std::vector<AtnParty> PartiesOf (const std::vector<std::pair<uint32_t, uint32_t>> & v) {
    std::vector<AtnParty> parties;
    for (const auto & p : v) {
        AtnParty party = {};
        party.opponent = p.first;
        party.status = p.second;
        parties.push_back(party);
    }
    return parties;
}
// Writes the rows as "index:position " so that a failure prints the whole order. The expected
// strings need the trailing space too.
std::string Rows (const std::vector<AtnRow> & rows) {
    std::string s;
    for (const AtnRow & r : rows)
        s += std::to_string(r.index) + ":" + std::to_string(r.position) + " ";
    return s;
}

//===========================================================================
// Rules
//===========================================================================
TEST(AtnRules, StateAndInstanceChoice) {
    // Period 1 gives state 0 even with 2 of 4 rounds played. In period 2 the rounds decide: 0 of 4
    // is state 1 and 3 of 4 is state 2. With 4 of 4, or a count past the total such as 9 of 4, the
    // state is 3.
    static const struct { uint32_t period, total, current, state; } s_states[] = {
        { 1, 4, 2, 0 }, { 2, 4, 0, 1 }, { 2, 4, 3, 2 }, { 3, 4, 4, 3 }, { 0, 4, 9, 3 },
    };
    for (const auto & c : s_states) {
        AtnTourn t = {};
        t.period = c.period;
        t.roundTotal = c.total;
        t.roundCurrent = c.current;
        EXPECT_EQ(c.state, AtnTournGetState(t)) << c.period << " " << c.current << "/" << c.total;
    }
    // The order of preference is the instance passed in, the remembered one, the player's, then 1.
    // The remembered one counts only up to the number of instances: 5 of 4 is dropped for the
    // player's 2, while 4 of 4 is kept.
    static const struct { uint32_t passed, remembered, instances, player, chosen; } s_choices[] = {
        { 3, 2, 4, 1, 3 },      // passed in
        { 0, 4, 4, 1, 4 },      // the remembered one, the last included
        { 0, 5, 4, 2, 2 },      // no longer there: the player's
        { 0, 0, 4, 0, 1 },      // none: 1
        { 0, 3, 0, 0, 1 },      // a tournament without instances
    };
    for (const auto & c : s_choices)
        EXPECT_EQ(c.chosen, AtnChooseInstance(c.passed, c.remembered, c.instances, c.player))
            << c.passed << " " << c.remembered << " " << c.instances << " " << c.player;
}

TEST(AtnRules, TheMonthTableAndTheMonthOfATime) {
    const AtnMonthTexts jan = AtnMonthTextsOf(1);
    EXPECT_EQ(41160u, jan.a);
    EXPECT_EQ(10666u, jan.b);
    EXPECT_EQ(10690u, jan.c);
    EXPECT_EQ(10696u, jan.d);
    EXPECT_EQ(39732u, jan.e);
    const AtnMonthTexts nov = AtnMonthTextsOf(11);
    // Comparing the five texts as one vector prints them all when one differs.
    EXPECT_EQ((std::vector<uint32_t>{ 41160, 22084, 22072, 10678, 22078 }),
        (std::vector<uint32_t>{ nov.a, nov.b, nov.c, nov.d, nov.e }));
    // Months outside 1 to 12 do not run off the table: all five texts become 10666, the one
    // January has as its second.
    for (uint32_t month : { 0u, 13u, 0xFFFFFFFFu }) {
        const AtnMonthTexts m = AtnMonthTextsOf(month);
        EXPECT_EQ((std::vector<uint32_t>(5, 10666)), (std::vector<uint32_t>{ m.a, m.b, m.c, m.d, m.e })) << month;
    }
    const uint32_t DAY = 86400;
    EXPECT_EQ(1u, AtnMonthOf(0));
    EXPECT_EQ(1u, AtnMonthOf(31 * DAY - 1));
    EXPECT_EQ(2u, AtnMonthOf(31 * DAY));
    // Time counts from 2001-01-01. The years 2001 to 2003 have 365 days each, so day 1095 is
    // 2004-01-01 and 59 days later is 29 February. The next day must already be March.
    EXPECT_EQ(2u, AtnMonthOf((3 * 365 + 31 + 28) * DAY)) << "2004-02-29";
    EXPECT_EQ(3u, AtnMonthOf((3 * 365 + 31 + 29) * DAY));
    // Twenty-five years with six leap days (2004 to 2024) reach 2026-01-01, and 350 days after
    // that is 17 December.
    EXPECT_EQ(12u, AtnMonthOf((25 * 365 + 6 + 350) * DAY)) << "2026-12-17";
    // The same bits read as a signed number are -1, one second before 2001, which would give
    // December.
    EXPECT_EQ(2u, AtnMonthOf(0xFFFFFFFFu)) << "the last second the field holds, 2137-02-07";
}

// A type-1 tournament's description takes the month of its end as the detail shows its
// dates: in local time. Around each month's turn the two agree in any time zone (CTest
// also runs this test in one five hours west of UTC, where 1 February 00:30 UTC is still
// 31 January).
TEST(AtnTimeZone, TheDescriptionsMonthIsTheMonthTheDatesShow) {
    const uint32_t DAY = 86400;
    // The starts of February, March and December 2001, in UTC.
    for (uint32_t monthStart : { 31 * DAY, (31 + 28) * DAY, 334 * DAY }) {
        // Time zones lie within 14 hours of UTC, so the outer offsets fall on either side of the
        // turn in local time as well, and the half hours sit close to it.
        for (int32_t offset : { -14 * 3600, -1800, 0, 1800, 14 * 3600 }) {
            // A negative offset wraps when cast, and the unsigned addition wraps back, so it
            // subtracts: 2678400 - 50400 = 2628000. The earliest month start is far above 14
            // hours, so the result never falls below 0.
            const uint32_t end = monthStart + (uint32_t)offset;
            TimeDesc shown = {};
            OsTimeToLocalDesc(TimeSecondsToFileTime(end), &shown);
            EXPECT_EQ(shown.month, AtnMonthOf(end)) << "the end " << end << " s after 2001-01-01 UTC";
        }
    }
}

// Two parties pair only if each names the other and they are not both of status 5. Pairs come
// first, in the order of their first member, with positions 0 and 1, then 2 and 3, then 0 and 1
// again. Everyone else follows in list order with position 4.
TEST(AtnRules, MutualOpponentsPairAndTheRestFollow) {
    // In the third case party 0 names 1, 1 names 2 and 2 names 1. Only 1 and 2 agree, so they lead
    // as "1:0 2:1" and party 0 ends up as "0:4", although it named a party that exists.
    static const struct {
        const char * what;
        std::vector<std::pair<uint32_t, uint32_t>> parties;
        const char * rows;
    } s_cases[] = {
        { "a mutual pair", { { 1, 1 }, { 0, 1 } }, "0:0 1:1 " },
        { "pairs alternate, the unpaired after them", { { 1, 1 }, { 0, 1 }, { NONE, 1 }, { 4, 1 }, { 3, 1 } },
          "0:0 1:1 3:2 4:3 2:4 " },
        { "an opponent naming a third party", { { 1, 1 }, { 2, 1 }, { 1, 1 } }, "1:0 2:1 0:4 " },
        { "both status 5 stay apart", { { 1, 5 }, { 0, 5 } }, "0:4 1:4 " },
        { "one status 5 still pairs", { { 1, 5 }, { 0, 2 } }, "0:0 1:1 " },
        { "an opponent past the parties", { { 7, 1 }, { 0, 1 } }, "0:4 1:4 " },
        { "a party its own opponent", { { 0, 1 }, { NONE, 1 } }, "0:4 1:4 " },
        { "a third pair takes the first shade again", { { 1, 1 }, { 0, 1 }, { 3, 1 }, { 2, 1 }, { 5, 1 }, { 4, 1 } },
          "0:0 1:1 2:2 3:3 4:0 5:1 " },
        { "none", {}, "" },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.rows, Rows(AtnPairParties(PartiesOf(c.parties)))) << c.what;
}

TEST(AtnRules, StatusTitleTypeAndPeriodTexts) {
    // Statuses 0 and 11 have the same text, 100298, that numbers past the table get.
    const uint32_t status[14] = { 100298, 61760, 61761, 61762, 61763, 63121, 63126, 61764, 61765, 63123, 63122, 100298,
                                  63125, 63247 };
    for (uint32_t s = 0; s < 14; ++s)
        EXPECT_EQ(status[s], AtnStatusText(s)) << s;
    EXPECT_EQ(100298u, AtnStatusText(14));
    EXPECT_EQ(100298u, AtnStatusText(0xFFFFFFFF));
    // An unknown type falls back to the title of type 0, unlike the period and type texts below,
    // which answer false and give no text.
    EXPECT_EQ(59860u, AtnTitleText(0));
    EXPECT_EQ(59858u, AtnTitleText(1));
    EXPECT_EQ(73505u, AtnTitleText(3));
    EXPECT_EQ(59860u, AtnTitleText(5));
    uint32_t text = 0;
    // Periods 2 and 3 share one text.
    const uint32_t periods[6] = { 59861, 59862, 73510, 73510, 73511, 59879 };
    for (uint32_t p = 0; p < 6; ++p) {
        ASSERT_TRUE(AtnPeriodText(p, &text));
        EXPECT_EQ(periods[p], text);
    }
    EXPECT_FALSE(AtnPeriodText(6, &text)) << "a period outside the table leaves its line out";
    ASSERT_TRUE(AtnTypeText(1, &text));
    EXPECT_EQ(61748u, text);
    EXPECT_FALSE(AtnTypeText(2, &text));
}

//===========================================================================
// The window
//===========================================================================
// What the heads-up redirect button hears: the value is the data itself, not a pointer
// to it (a pointer would read as "open" for ever).
std::vector<uintptr_t> s_open;
uint32_t OpenRecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == ATN_UI_MSG_OPEN_CHANGED)
        s_open.push_back((uintptr_t)data);
    // The message is only noted and still gets its default handling.
    return FrameDefProc(hdr, data, result);
}

// Opens the window over a reset mission client and drives it as its controls would: helpers notify
// a parent frame in a control's name, and the state is read back through the window's own messages
// and child frames.
class AtnTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        GmContextReset();
        MissionCliContextReset();
        // The trace is shared between tests, so leftovers would upset the request counts.
        missiontest::s_sent.clear();
        MissionCliSetSendTrace(missiontest::RecordSend);
        s_open.clear();
        // The filter is a preference and outlives the window, so it is set back to 0 both before
        // and after each test.
        PrefSetValue(ATN_PREF_FILTER, 0);
        m_parent = FrameCreate(Root(), 0, 963, FrameDefProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 600, 600 });
        m_recorder = FrameCreate(Root(), 0, 964, OpenRecorderProc, nullptr, nullptr);
        // The recorder lies outside the window's parent and hears of its opening and closing
        // through this subscription.
        FrameSubscribeMsg(m_recorder, ATN_UI_MSG_OPEN_CHANGED);
    }
    // The frames go first, while the mission client's tournaments and the send trace still exist,
    // since the window works on both. Destroying the parent also takes a window that a test left
    // open.
    void TearDown () override {
        FrameDestroy(m_parent);
        FrameDestroy(m_recorder);
        MissionCliSetSendTrace(nullptr);
        MissionCliContextReset();
        GmContextReset();
        PrefSetValue(ATN_PREF_FILTER, 0);
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // Opens the window as child 9 of the parent, the code IsOpen looks for. The agent's address is
    // passed through as it is, null by default.
    void Open (const uint32_t * agent = nullptr) {
        m_window = FrameCreate(m_parent, 0, 9, AtnMainProc, (void *)agent, L"AutoTourn");
        FrameSetRect(m_window, { 0, 0 }, { 600, 600 });
        Turn();
    }
    // The window can close itself while m_window keeps its old id, so the parent is asked whether
    // that frame is still its child.
    bool IsOpen () const { return m_window && FrameGetChild(m_parent, 9) == m_window; }
    // Mode 0 is the page of one tournament and 1 is the list. The start value 9 is neither, so an
    // unanswered message cannot pass for a mode.
    uint32_t Mode () const {
        uint32_t mode = 9;
        FrameSendMsg(m_window, ATN_MAIN_MSG_MODE, nullptr, &mode);
        return mode;
    }
    // Instances count from 1, so 0 means that nothing answered.
    uint32_t Instance () const {
        uint32_t instance = 0;
        FrameSendMsg(m_window, ATN_MAIN_MSG_INSTANCE, nullptr, &instance);
        return instance;
    }
    FrameId ListPage () const { return FrameGetChild(m_window, ATN_MAIN_CHILD_LIST_PAGE); }
    FrameId Page () const { return FrameGetChild(m_window, ATN_MAIN_CHILD_PARTIES); }
    // The frame whose children are the tournament items lies deep: list page, list, view, then the
    // view's page. It is looked up anew on each call and not kept.
    FrameId TournList () const {
        return CtlViewGetPage(FrameGetChild(FrameGetChild(ListPage(), ATN_SELECT_CHILD_LIST), ATN_LIST_CHILD_VIEW));
    }
    // Reads the order as shown, by walking the sibling frames. An item's child code is its
    // tournament's index.
    std::vector<uint32_t> TournOrder () const {
        std::vector<uint32_t> ids;
        for (FrameId item = FrameGetRelative(TournList(), FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(TournList(), FRAME_REL_CHILD_NEXT, item))
            ids.push_back(FrameGetChildCode(item));
        return ids;
    }
    // Selects the tournament and then tells the list page that its choose button was clicked, as
    // the button itself would.
    void Choose (uint32_t id) {
        CtlFrameListSelect(TournList(), id);
        FrameNotifyParent(FrameGetChild(ListPage(), ATN_SELECT_CHILD_CHOOSE), CTLBTN_NOTIFY_CLICKED, 0, 0);
        Turn();
    }
    // Keeps only message 157 from all the traced sends. Its words are the message number, the
    // tournament, the instance and a last word that the first request has as 0.
    std::vector<std::vector<uint32_t>> Requests () const {
        std::vector<std::vector<uint32_t>> requests;
        for (const auto & words : missiontest::s_sent)
            if (!words.empty() && words[0] == 157)
                requests.push_back(words);
        return requests;
    }
    // The poll, as its timer raises it.
    void Poll () {
        // The timer message is sent straight to the window, so no test waits out the poll
        // interval. FrameMsgSend takes the internal frame, hence the conversion from the public
        // id.
        FrameMsgTimer timer = { ATN_MAIN_TIMER_POLL, ATN_POLL_SECONDS };
        FrameMsgSend(FrameFromPublicId(m_window), FRAME_MSG_TIMER, &timer, nullptr);
    }
    FrameId PartyList () const { return FrameGetChild(Page(), ATN_PARTIES_CHILD_LIST); }
    // "kind:index:position" of every row, category by category.
    std::string PartyRows () const {
        // Category frames have codes from 1, so 1 is subtracted to give the kind. Categories
        // without rows leave nothing in the string.
        std::string s;
        const FrameId list = CtlViewGetPage(FrameGetChild(PartyList(), ATN_PLIST_CHILD_VIEW));
        for (FrameId category = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); category;
             category = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, category)) {
            const FrameId rows = FrameGetChild(category, ATN_CATEGORY_CHILD_ROWS);
            for (FrameId row = FrameGetRelative(rows, FRAME_REL_CHILD_FIRST, 0); row;
                 row = FrameGetRelative(rows, FRAME_REL_CHILD_NEXT, row)) {
                AtnRowInfo info = {};
                FrameSendMsg(row, ATN_ROW_MSG_GET, nullptr, &info);
                s += std::to_string(FrameGetChildCode(category) - 1) + ":" + std::to_string(info.index) + ":"
                    + std::to_string(info.position) + " ";
            }
        }
        return s;
    }
    // Walks the rows exactly as PartyRows does, so the nth band belongs to the nth entry of that
    // string.
    std::vector<uint32_t> Bands () const {
        std::vector<uint32_t> bands;
        const FrameId list = CtlViewGetPage(FrameGetChild(PartyList(), ATN_PLIST_CHILD_VIEW));
        for (FrameId category = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); category;
             category = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, category)) {
            const FrameId rows = FrameGetChild(category, ATN_CATEGORY_CHILD_ROWS);
            for (FrameId row = FrameGetRelative(rows, FRAME_REL_CHILD_FIRST, 0); row;
                 row = FrameGetRelative(rows, FRAME_REL_CHILD_NEXT, row)) {
                AtnRowInfo info = {};
                FrameSendMsg(row, ATN_ROW_MSG_GET, nullptr, &info);
                bands.push_back(info.band);
            }
        }
        return bands;
    }

    FrameId m_parent = 0;
    FrameId m_recorder = 0;
    FrameId m_window = 0;
};

TEST_F(AtnTest, TheListSortsByStartAndChoosingAsksForTheShownInstance) {
    // The smallest id, 3, has the latest start and the two equal starts arrive as 7 before 5, so
    // neither sorting by id alone nor keeping the order of arrival gives 5, 7, 3.
    AddTournament({ 7, 0, 2, 2, 4, 4, 2000 });
    AddTournament({ 3, 1, 2, 2, 4, 4, 3000 });
    AddTournament({ 5, 0, 2, 2, 4, 4, 2000 });
    const uint32_t gone = 0xABCD;
    Open(&gone);
    EXPECT_EQ((std::vector<uintptr_t>{ 1 }), s_open) << "the window tells it is open";
    EXPECT_EQ(1u, Mode());
    // Starts at 0, so the 1 can only come from a window that answered the broadcast.
    uint32_t answer = 0;
    FrameBroadcastMsg(ATN_UI_MSG_IS_OPEN, nullptr, &answer);
    EXPECT_EQ(1u, answer);
    EXPECT_EQ((std::vector<uint32_t>{ 5, 7, 3 }), TournOrder()) << "by start, ties by id";
    uint32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(TournList(), &selected));
    EXPECT_EQ(5u, selected) << "the first selected when the list was empty";
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(ListPage(), ATN_SELECT_CHILD_CHOOSE)));

    Choose(7);
    EXPECT_EQ(0u, Mode());
    EXPECT_TRUE(FrameIsShown(Page()));
    EXPECT_FALSE(FrameIsShown(ListPage()));
    ASSERT_EQ(1u, Requests().size());
    EXPECT_EQ((std::vector<uint32_t>{ 157, 7, 1, 0 }), Requests()[0]) << "instance 1: none remembered, none the player's";
    // The poll within 2 s of the round's arrival asks for nothing.
    Parties(7, 1, { { NONE, 1 } });
    Poll();
    EXPECT_EQ(1u, Requests().size());

    // Another instance; back; the same tournament shows it again.
    FrameNotifyParent(Page(), ATN_PARTIES_NOTIFY_INSTANCE, 2, 0);
    // The page reports the chosen instance to the window, which shows it and asks for its round at
    // once: the third word of the new request is 2.
    EXPECT_EQ(2u, Instance());
    ASSERT_EQ(2u, Requests().size());
    EXPECT_EQ(2u, Requests()[1][2]);
    FrameNotifyParent(FrameGetChild(Page(), ATN_PARTIES_CHILD_BACK), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(1u, Mode());
    Choose(7);
    EXPECT_EQ(2u, Instance()) << "the last instance remembered";
    // With fewer instances the remembered one no longer counts.
    FrameNotifyParent(FrameGetChild(Page(), ATN_PARTIES_CHILD_BACK), CTLBTN_NOTIFY_CLICKED, 0, 0);
    // Tournament 7 comes again with one instance. The remembered 2 is now past the end and none is
    // the player's, so the choice falls to 1.
    AddTournament({ 7, 0, 1, 2, 4, 4, 2000 });
    Choose(7);
    EXPECT_EQ(1u, Instance());

    // Destroyed here and not left to TearDown, so that the closing 0 can be checked.
    FrameDestroy(m_window);
    EXPECT_EQ((std::vector<uintptr_t>{ 1, 0 }), s_open);
}

TEST_F(AtnTest, PartiesPairByOpponentAndTheFilterListsThemAll) {
    AddTournament({ 4, 1, 1, 3, 4, 4 });     // state 3
    Open();
    Choose(4);
    // Parties 0 and 1 pair, and so do 3 and 4. Party 2 names nobody, and 5 and 6 name each other
    // but both have status 5, so these three follow unpaired with position 4.
    Parties(4, 1, { { 1, 1 }, { 0, 1 }, { NONE, 2 }, { 4, 1 }, { 3, 1 }, { 6, 5 }, { 5, 5 } });
    Turn();
    EXPECT_EQ("2:0:0 2:1:1 2:3:2 2:4:3 2:2:4 2:5:4 2:6:4 ", PartyRows());
    // The first row of a pair carries the band and the second has none. Positions 0 and 2 have
    // different strengths, and unpaired rows stay plain.
    EXPECT_EQ((std::vector<uint32_t>{ 0x40FFFFFF, 0, 0x20FFFFFF, 0, 0, 0, 0 }), Bands()) << "pairs alternate shades";
    const FrameId header = FrameGetChild(PartyList(), ATN_PLIST_CHILD_HEADER);
    for (uint32_t column = 1; column <= 5; ++column)
        EXPECT_TRUE(FrameHasTip(FrameGetChild(header, column))) << "the column titles explain themselves: " << column;
    // The menu's face shows the filter in force; the menu's own open and close leave it.
    FrameId face = 0;
    FrameSendMsg(FrameGetChild(Page(), ATN_PARTIES_CHILD_FILTER), UI_CTLMENU_MSG_BUTTON, nullptr, &face);
    ASSERT_TRUE(face);
    auto shown = [face] () {
        // Starts at 7, which is no filter value, so a face that does not answer is noticed.
        uint32_t filter = 7;
        FrameSendMsg(face, ATN_FILTER_FACE_MSG_GET, nullptr, &filter);
        return filter;
    };
    FrameSizeF faceSize = {};
    FrameMeasure(face, &faceSize, { 0, 0 });
    EXPECT_EQ(24.f, faceSize.w);
    EXPECT_EQ(24.f, faceSize.h);
    EXPECT_EQ(0u, shown());
    FrameNotifyParent(Page(), ATN_PARTIES_NOTIFY_FILTER, 1, 0);
    EXPECT_EQ(1u, PrefGetValue(ATN_PREF_FILTER));
    EXPECT_EQ(1u, shown());
    FrameSendMsg(face, CTLBTN_MSG_SET_CHECKED, nullptr, nullptr);
    EXPECT_EQ(1u, shown()) << "the menu unchecks its button as it closes";
    EXPECT_TRUE(FrameHasTip(FrameGetChild(Page(), ATN_PARTIES_CHILD_FILTER))) << "the filter menu's tooltip";
    // With the filter on, pairing is dropped: all seven parties stand in the order they were sent,
    // each with position 4.
    EXPECT_EQ("2:0:4 2:1:4 2:2:4 2:3:4 2:4:4 2:5:4 2:6:4 ", PartyRows());
    FrameNotifyParent(Page(), ATN_PARTIES_NOTIFY_FILTER, 0, 0);
    EXPECT_EQ(0u, PrefGetValue(ATN_PREF_FILTER));
    EXPECT_EQ(0u, shown());

    // State 2: the standing pairs, then every party; parties without the flag stay out of
    // the first category.
    AddTournament({ 4, 1, 1, 3, 4, 2 });        // a new record: its rounds come again
    Parties(4, 1, { { 1, 1 }, { 0, 1 }, { NONE, 2 }, { 4, 1 }, { 3, 1 }, { 6, 5 }, { 5, 5 } });
    Turn();
    // The seven parties show twice: in category 1 in the paired order seen before, and in category
    // 2 in plain order. Category 0 has no rows.
    EXPECT_EQ("1:0:0 1:1:1 1:3:2 1:4:3 1:2:4 1:5:4 1:6:4 2:0:4 2:1:4 2:2:4 2:3:4 2:4:4 2:5:4 2:6:4 ", PartyRows());

    // A round of no parties shows the empty notice: 61759, and 61758 while signing up.
    Parties(4, 1, {});
    Turn();
    const FrameId empty = FrameGetChild(PartyList(), ATN_PLIST_CHILD_EMPTY);
    EXPECT_TRUE(FrameIsShown(empty));
    EXPECT_EQ(std::wstring(TextFromId(61759)), CodedText(empty));
    AddTournament({ 4, 1, 1, 1, 4, 0 });     // period 1: state 0
    // Tells the open window that the table changed, so it reads the new record and picks the
    // notice for state 0.
    FrameBroadcastMsg(UI_MSG_TOURN_TABLE, nullptr, nullptr);
    Turn();
    EXPECT_EQ(std::wstring(TextFromId(61758)), CodedText(empty));
    FrameDestroy(m_window);
}

// A row's columns: the name with its tag, the score of the state's set, the points with
// the second number in three digits or more (never cut), and the status text.
TEST_F(AtnTest, ARowShowsItsNumbersWhole) {
    AddTournament({ 4, 1, 1, 3, 4, 4 });     // state 3: the first set
    Open();
    Choose(4);
    // Short numbers are padded to three digits, longer ones are kept whole, and the largest value
    // must read as unsigned, not as -1.
    static const struct { uint32_t n4; const wchar_t * points; } s_points[] = {
        { 7, L"007" }, { 1234567, L"1234567" }, { 0xFFFFFFFF, L"4294967295" },
    };
    for (const auto & c : s_points) {
        MatchMsg m;
        wcscpy(m.name, L"Alpha");
        wcscpy(m.tag, L"TG");
        m.g9 = c.n4;
        // Status 5 has the text 63121 checked below. No row has an opponent either, so the rows
        // keep the order they were sent in and row i matches s_points[i].
        m.g19 = 5;
        MissionCliRecvTournMatch(&m, nullptr);
    }
    RoundMsg r;
    r.tournIndex = 4;
    r.round = 1;
    r.value = 0;
    MissionCliRecvTournRound(&r, nullptr);
    Turn();
    const FrameId list = CtlViewGetPage(FrameGetChild(PartyList(), ATN_PLIST_CHILD_VIEW));
    // In state 3 the parties are listed in one category only, so the first one holds all three
    // rows.
    const FrameId rows = FrameGetChild(FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0), ATN_CATEGORY_CHILD_ROWS);
    unsigned i = 0;
    for (FrameId row = FrameGetRelative(rows, FRAME_REL_CHILD_FIRST, 0); row;
         row = FrameGetRelative(rows, FRAME_REL_CHILD_NEXT, row), ++i) {
        // Stops before s_points is read past its end if there are more rows than matches sent.
        ASSERT_LT(i, 3u);
        const std::wstring name = CodedText(FrameGetChild(row, ATN_ROW_CHILD_NAME));
        // Searches and does not compare, because one text holds the name together with the tag,
        // and the points stand among other text.
        EXPECT_NE(std::wstring::npos, name.find(L"Alpha"));
        EXPECT_NE(std::wstring::npos, name.find(L"TG"));
        const std::wstring points = CodedText(FrameGetChild(row, ATN_ROW_CHILD_POINTS));
        EXPECT_NE(std::wstring::npos, points.find(s_points[i].points)) << i;
        EXPECT_EQ(std::wstring(TextFromId(63121)), CodedText(FrameGetChild(row, ATN_ROW_CHILD_STATUS)));
    }
    // Without this count, a list with no rows would pass the loop unchecked.
    EXPECT_EQ(3u, i);
    FrameDestroy(m_window);
}

TEST_F(AtnTest, NoInstancesHideTheListAndFilterAndAGoneTournamentLeavesThePage) {
    // Tournament 6 has no instances and 8 has three, so the same page must first hide its instance
    // list and filter and then show them again.
    AddTournament({ 6, 0, 0, 2 });
    AddTournament({ 8, 0, 3, 2 });
    Open();
    Choose(6);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Page(), ATN_PARTIES_CHILD_DROP)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Page(), ATN_PARTIES_CHILD_FILTER)));
    FrameNotifyParent(FrameGetChild(Page(), ATN_PARTIES_CHILD_BACK), CTLBTN_NOTIFY_CLICKED, 0, 0);
    Choose(8);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Page(), ATN_PARTIES_CHILD_DROP)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Page(), ATN_PARTIES_CHILD_FILTER)));
    uint32_t count = 0;
    // This message returns the count through the data argument and not through the result. There
    // is one entry for each instance.
    FrameSendMsg(FrameGetChild(Page(), ATN_PARTIES_CHILD_DROP), CTL_DROPLIST_MSG_COUNT, &count, nullptr);
    EXPECT_EQ(3u, count);

    // Removed while shown: back to the list.
    RemoveTournament(8);
    Turn();
    EXPECT_EQ(1u, Mode());
    EXPECT_EQ((std::vector<uint32_t>{ 6 }), TournOrder());

    // Shown directly (frame message 70): the back button is hidden and a removal closes.
    const uint32_t id = 6;
    FrameSendMsg(m_window, ATN_MAIN_MSG_SHOW, (void *)&id, nullptr);
    EXPECT_EQ(0u, Mode());
    // Without a list to go back to, the page offers no way back, so removing its tournament has to
    // end the window instead of switching to mode 1.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Page(), ATN_PARTIES_CHILD_BACK)));
    RemoveTournament(6);
    // The close takes effect in a later turn, so the test waits for it.
    EXPECT_TRUE(Until([this] { return !IsOpen(); }));
}

TEST_F(AtnTest, TheDetailLeavesOutLinesOutsideItsTables) {
    AddTournament({ 9, 7, 2, 9, 4, 4, 1000, 40 });      // type 7, period 9, ticket 40: all unknown
    Open();
    const FrameId detail = FrameGetChild(FrameGetChild(ListPage(), ATN_SELECT_CHILD_LIST), ATN_LIST_CHILD_DETAIL);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, 3))) << "the name and start";
    // Numbers without a text hide their lines, in keeping with the text rules above that answer
    // false for a value outside the table.
    for (uint32_t line : { 2u, 4u, 5u })
        EXPECT_FALSE(FrameIsShown(FrameGetChild(detail, line))) << line;
    // The same index with known values. The detail's frame id is still used after the broadcast,
    // so this also checks that the lines reappear in place.
    AddTournament({ 9, 1, 2, 2, 4, 4, 1000, 3 });
    FrameBroadcastMsg(UI_MSG_TOURN_TABLE, nullptr, nullptr);
    for (uint32_t line : { 1u, 2u, 3u, 4u, 5u })
        EXPECT_TRUE(FrameIsShown(FrameGetChild(detail, line))) << line;
    EXPECT_FALSE(FrameIsShown(FrameGetChild(detail, 0))) << "no description text";
    FrameDestroy(m_window);
}

// Sends 400 random steps, in and out of any sensible order, to the open window. It asserts nothing
// about the content: the test passes if the window and the client get through them all.
TEST_F(AtnTest, AFuzzOfTournamentEntryAndMatchMessagesNeverBreaksTheWindow) {
    // All choices come from this one generator, so the same seed repeats the same steps.
    const unsigned seed = FuzzSeed();
    std::mt19937 rng(seed);
    Open();
    for (unsigned step = 0; step < 400; ++step) {
        // Removing a tournament that was shown directly closes the window, so it is opened again
        // for the next step.
        if (!IsOpen())
            Open();
        // Only five indices, so that messages often meet a tournament that is already there, shown
        // or just removed.
        const uint32_t index = 1 + rng() % 5;
        switch (rng() % 10) {
            case 0: case 1: {
                Tourn t;
                t.index = index;
                t.type = rng() % 4;
                // Three times in four a small number from 0 to 4, otherwise anything up to 255.
                t.instances = rng() % 4 ? rng() % 5 : rng() % 256;
                t.period = rng() % 8;
                t.total = rng() % 6;
                // Drawn apart from the total, so more rounds may have been played than there are,
                // such as 5 of 0.
                t.current = rng() % 6;
                // Two times in three within 0 to 39, otherwise any 32-bit number.
                t.ticket = rng() % 3 ? rng() % 40 : rng();
                t.start = rng();
                AddTournament(t);
                break;
            }
            case 2:
                // A removal is sent only for a tournament the client holds. Entries and rounds
                // below are also sent for indices it does not.
                if (MissionCliTournGet(index))
                    RemoveTournament(index);
                break;
            case 3: {
                EntryMsg e;
                e.tournIndex = index;
                e.type = rng() % 3;
                e.state = rng() % 14;
                MissionCliRecvTournEntryAdd(&e, nullptr);
                break;
            }
            case 4: case 5: {
                std::vector<std::pair<uint32_t, uint32_t>> parties(rng() % 9);
                // Opponents are mostly 0 to 9 and so may be the party itself or lie past the end
                // of up to eight parties. Statuses reach 15, beyond the 14 in the table. The
                // braces fix the order of the draws, which keeps a seed repeatable.
                for (auto & p : parties)
                    p = { rng() % 3 ? rng() % 10 : rng(), rng() % 16 };
                Parties(index, rng() % 4, parties);
                break;
            }
            case 6:
                // In list mode the first tournament is chosen, if there is one. On the page an
                // instance from 0 to 5 is picked, whether or not the tournament has it.
                if (Mode() == 1) {
                    if (const FrameId first = FrameGetRelative(TournList(), FRAME_REL_CHILD_FIRST, 0))
                        Choose(FrameGetChildCode(first));
                }
                else
                    FrameNotifyParent(Page(), ATN_PARTIES_NOTIFY_INSTANCE, rng() % 6, 0);
                break;
            case 7:
                // Filter and back belong to the tournament page, so they are sent only while it is
                // shown.
                if (Mode() == 0)
                    FrameNotifyParent(Page(), rng() % 2 ? ATN_PARTIES_NOTIFY_FILTER : ATN_PARTIES_NOTIFY_BACK, rng() % 2, 0);
                break;
            // The index may name a tournament that does not exist.
            case 8: {
                const uint32_t id = index;
                FrameSendMsg(m_window, ATN_MAIN_MSG_SHOW, (void *)&id, nullptr);
                break;
            }
            default:
                Poll();
                break;
        }
        // A turn after each step lets the window act on that message before the next one arrives.
        Turn();
    }
    SUCCEED() << "seed " << seed;
}

} // namespace atntest
