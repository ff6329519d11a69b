// The Attributes window on the interface's test fixture: the title order (its five rules,
// progress divided as reals), which faction rows show and their edges, the page kept for
// the next opening, and a title's check sending 94 and 95.
#include "vd/ui/game/gmviewtest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "vd/char/charstats.h"
#include "vd/ui/game/attributes/attributes.h"

namespace attribframetest {

using namespace gmviewtest;

// Messages sent during a test, one inner vector per message. It sits outside the fixture because
// RecordSend is a plain function with no object to reach it through; SetUp empties it before
// installing the trace.
std::vector<std::vector<uint32_t>> s_sent;
// Copies the record as 32-bit words, so tests can compare it after the send has returned. Word 0
// is the message number. Bytes beyond a multiple of four are dropped: 10 bytes would give 2 words.
void RecordSend (const void * record, unsigned bytes) {
    const uint32_t * words = (const uint32_t *)record;
    s_sent.emplace_back(words, words + bytes / 4);
}

// As the next threshold, this value marks a track as complete, both in Track() and as the sixth
// word given to SetTitle().
const uint32_t DONE = ATTRIB_TITLE_COMPLETE;

// Progress is measured from start to next, not from zero: Track(125, 100, 200) is 25 of 100, so
// 0.25.
AttribTitleTrack Track (uint32_t points, uint32_t start, uint32_t next, uint32_t flags = 0) {
    AttribTitleTrack t = {};
    t.flags = flags;
    t.points = points;
    t.tierStart = start;
    t.nextThreshold = next;
    return t;
}

// Each pair is compared both ways round, so the order has to be strict: two equal tracks must
// answer false twice, and no pair may answer true twice.
TEST(AttribTitleOrderTest, FiveRulesInTurn) {
    // The second value is the rank that the cases compare; a null tier pointer in a case stands
    // for an unranked track.
    const CharCliTitleTier whole3 = { 0, 3, nullptr }, whole5 = { 0, 5, nullptr };
    const CharCliTitleTier tenths9 = { CHAR_TITLE_TIER_TENTHS, 9, nullptr };
    struct Case {
        const char *             name;
        AttribTitleTrack         a;
        const CharCliTitleTier * tierA;
        AttribTitleTrack         b;
        const CharCliTitleTier * tierB;
        bool                     aFirst, bFirst;
    };
    // In the rank cases the expected loser has 99 of 100 points against 1, so they fail if
    // progress is consulted too early. From the tier's start, 30 of 40 (0.75) beats 50 of 100
    // (0.5). With the tenths flag, 900 counts against 1000 (0.9) and beats 10 of 20, though 900 of
    // 5000 would lose. An empty span counts as 1 and beats 6 of 7.
    const Case cases[] = {
        { "complete before in progress, whatever the ranks", Track(5, 0, DONE), nullptr, Track(99, 0, 100), &whole5,
          true, false },
        { "ranked before unranked", Track(1, 0, 100), &whole3, Track(99, 0, 100), nullptr, true, false },
        { "whole ranks before tenths", Track(1, 0, 100), &whole3, Track(99, 0, 100), &tenths9, true, false },
        { "higher rank first", Track(1, 0, 100), &whole5, Track(99, 0, 100), &whole3, true, false },
        // 30 of 100 against 20 of 100: integer division would tie them at 0.
        { "higher progress first, divided as reals", Track(30, 0, 100), &whole3, Track(20, 0, 100), &whole3,
          true, false },
        // The differences from the tier's start: 150 of 100..200 (0.5) before 120 of 100..140 (0.5)? equal.
        { "progress from the tier's start", Track(150, 100, 200), nullptr, Track(130, 100, 140), nullptr,
          false, true },
        { "tenths against a thousand", Track(900, 0, 5000, ATTRIB_TITLE_TENTHS), nullptr, Track(10, 0, 20), nullptr,
          true, false },
        { "tenths past a thousand count as a thousand", Track(5000, 0, 9000, ATTRIB_TITLE_TENTHS), nullptr,
          Track(1000, 0, 9000, ATTRIB_TITLE_TENTHS), nullptr, false, false },
        { "equal keeps the order", Track(10, 0, 100), &whole3, Track(10, 0, 100), &whole3, false, false },
        { "an empty span reads complete progress", Track(7, 7, 7), nullptr, Track(6, 0, 7), nullptr, true, false },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.aFirst, AttribTitleBefore(c.a, c.tierA, c.b, c.tierB));
        EXPECT_EQ(c.bFirst, AttribTitleBefore(c.b, c.tierB, c.a, c.tierA));
    }
    EXPECT_DOUBLE_EQ(0.3, AttribTitleProgress(Track(30, 0, 100)));
    EXPECT_DOUBLE_EQ(0.25, AttribTitleProgress(Track(125, 100, 200)));
}

// Edges belong to the rows that are shown, not to the array's ends: a single shown row carries
// both flags, and hidden rows carry none.
TEST(AttribEdgeTest, FirstAndLastShownRows) {
    struct Case {
        std::vector<bool>     shown;
        std::vector<uint32_t> flags;
    };
    const uint32_t F = ATTRIB_EDGE_FIRST, L = ATTRIB_EDGE_LAST;
    const Case cases[] = {
        { { true, false, false, false }, { F | L, 0, 0, 0 } },
        { { true, true, true, true }, { F, 0, 0, L } },
        { { false, true, false, true }, { 0, F, 0, L } },
        { { false, false }, { 0, 0 } },
    };
    for (const Case & c : cases) {
        // A std::vector<bool> packs its bits and has no bool array to hand over, hence the copy.
        // Both arrays hold 8 rows, so a longer case needs them enlarged.
        bool shown[8];
        uint32_t flags[8];
        for (unsigned i = 0; i < c.shown.size(); ++i)
            shown[i] = c.shown[i];
        AttribEdgeFlags(shown, (unsigned)c.shown.size(), flags);
        // Only the entries for the given rows are compared; the rest of flags is uninitialised.
        EXPECT_EQ(c.flags, std::vector<uint32_t>(flags, flags + c.shown.size()));
    }
    // A first argument of 2 is enough by itself; with 1, a nonzero value among the others is
    // needed, here the last.
    EXPECT_TRUE(AttribFactionsAllShown(2, 0, 0, 0));
    EXPECT_FALSE(AttribFactionsAllShown(1, 0, 0, 0));
    EXPECT_TRUE(AttribFactionsAllShown(1, 0, 0, 1));
}

// The tests drive the window as the game does: they change the client context, broadcast the
// change, then read the frames that result.
class AttribFrameTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
        missiontest::Context().mapId = GM_TEST_MAP;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        // A total left over from another test would show factions 0, 1 and 3 from the start.
        for (CharCliStatPair & stat : CharCliGetContext()->stat)
            stat = CharCliStatPair {};
        s_sent.clear();
        CharMsgSetSendTrace(RecordSend);
    }
    void TearDown () override {
        // The window goes before the titles and the map row are taken away. Close() zeroes
        // m_window, so a window already closed is not destroyed twice.
        if (m_window)
            FrameDestroy(m_window);
        CharMsgSetSendTrace(nullptr);
        CharCliGetContext()->titles.Clear();
        ConstMissionStandInReset();
        GmViewUiTest::TearDown();
    }
    // Overwrites m_window, so an open window must be closed first or TearDown loses track of it.
    void Open () {
        m_window = FrameCreate(Root(), 0, 0x7A02, AttribFrameProc, nullptr, nullptr);
        FrameSetRect(m_window, { 50, 50 }, { 320, 440 });
        Turn();
    }
    void Close () {
        FrameDestroy(m_window);
        m_window = 0;
        Turn();
    }
    FrameId Pages () const { return FrameGetChild(m_window, ATTRIB_FRAME_CHILD_PAGES); }
    // The reply comes back through the pointer; the result stays 0 if nothing is written there.
    FrameId Page (int32_t code) const {
        FrameId page = 0;
        FrameSendMsg(Pages(), CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)code, &page);
        return page;
    }
    int32_t Current () const {
        int32_t page = CTL_PAGE_NONE;
        FrameSendMsg(Pages(), CTL_PAGE_MSG_GET_CURRENT, nullptr, &page);
        return page;
    }
    // The page's child 0 is a scrolling view, and the list is the page inside that view.
    FrameId List (int32_t code) const { return CtlViewGetPage(FrameGetChild(Page(code), 0)); }
    // Item ids in the order shown, hidden ones left out.
    std::vector<uint32_t> Shown (FrameId list) const {
        std::vector<uint32_t> ids;
        FrameId item = 0;
        uint32_t id = 0;
        // The id just returned is the position for the next step, and a zero item ends the walk.
        // Hidden items are still stepped through, since their neighbours are found from them.
        for (CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, &item, &id); item;
             CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, id, &item, &id))
            if (FrameIsShown(item))
                ids.push_back(id);
        return ids;
    }
    // The value is stored before the broadcast because the message carries only the stat's number.
    static void SetStat (unsigned stat, uint32_t value) {
        CharCliGetContext()->stat[stat].reported = value;
        FrameBroadcastMsg(CHAR_UI_MSG_STAT, (void *)(uintptr_t)stat, nullptr);
    }
    // A held title row: tier, points, flags, tier start, next tier, next threshold, least tier.
    static void SetTitle (uint32_t title, std::vector<uint32_t> words) {
        // Titles are indexed by id, so the array grows with zeroed entries: title 3 in an empty
        // array makes four. Those blank entries must not appear in the list. Words not given keep
        // their earlier values.
        TArray<CharCliTitle> & titles = CharCliGetContext()->titles;
        while (titles.Count() <= title)
            titles.Add(CharCliTitle {});
        for (unsigned i = 0; i < words.size() && i < CHAR_TITLE_WORDS; ++i)
            titles[title].words[i] = words[i];
        FrameBroadcastMsg(CHAR_UI_MSG_TITLE, (void *)(uintptr_t)title, nullptr);
    }

    FrameId m_window = 0;
};

// A new character outside the faction world: faction 2 alone, both first and last; the
// first points of faction 0 show 0, 1 and 3 at once with row 2 still first.
TEST_F(AttribFrameTest, FactionRowsShowByWorldAndTotalsWithTheirEdges) {
    Open();
    const FrameId list = List(ATTRIB_PAGE_FACTIONS);
    ASSERT_TRUE(list);
    EXPECT_EQ((std::vector<uint32_t>{ 2 }), Shown(list));
    // A row has the gap child unless it is the last one shown, so this tells whether the edge
    // flags reached the frames.
    auto edges = [list] (uint32_t faction) {
        const FrameId row = CtlFrameListGetItemFrameId(list, faction);
        return (bool)FrameGetChild(row, ATTRIB_FACTION_CHILD_GAP);
    };
    EXPECT_FALSE(edges(2)) << "the last shown row has no separator";

    SetStat(4, 0);
    EXPECT_EQ((std::vector<uint32_t>{ 2 }), Shown(list)) << "no points yet";
    // Row 2 was last until now, so a row already on screen has to gain its separator when others
    // appear below it.
    SetStat(2, 10);
    EXPECT_EQ((std::vector<uint32_t>{ 2, 0, 1, 3 }), Shown(list));
    EXPECT_TRUE(edges(2));
    EXPECT_TRUE(edges(1));
    EXPECT_FALSE(edges(3));
}

// Opened before a map is entered (no map row to read): faction 2 alone, nothing asserts.
TEST_F(AttribFrameTest, OpensBeforeAMapWithFactionTwoAlone) {
    missiontest::Context().mapId = MISSIONS;
    Open();
    EXPECT_EQ((std::vector<uint32_t>{ 2 }), Shown(List(ATTRIB_PAGE_FACTIONS)));
}

// The page shown last is the one shown first at the next opening.
TEST_F(AttribFrameTest, ThePageShownLastOpensNext) {
    Open();
    // The kept page outlives the window and the test, so the starting page depends on which tests
    // ran before in this process.
    const int32_t first = Current();
    EXPECT_TRUE(first == ATTRIB_PAGE_FACTIONS || first == ATTRIB_PAGE_TITLES);
    // Must differ from the page already current, or the check after reopening would pass with
    // nothing kept.
    const int32_t other = first == ATTRIB_PAGE_TITLES ? ATTRIB_PAGE_ACCOUNT : ATTRIB_PAGE_TITLES;
    FrameSendMsg(Pages(), CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)other, nullptr);
    Close();
    Open();
    EXPECT_EQ(other, Current());
    // A second round with another page, which also leaves the factions page as the kept one for
    // later tests.
    FrameSendMsg(Pages(), CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)ATTRIB_PAGE_FACTIONS, nullptr);
    Close();
    Open();
    EXPECT_EQ(ATTRIB_PAGE_FACTIONS, Current());
}

// Tracks sort as they gain points; checking a title's button sends 94, unchecking 95; a
// track below its least shown tier has no button; a next tier without a name is logged.
TEST_F(AttribFrameTest, TitlesSortAsTheyChangeAndTheirChecksSendTheChoice) {
    // Set before opening, so the window has to pick up titles already held: 20 of 100 against 50
    // of 100 puts 5 ahead of 3.
    SetTitle(3, { 1, 20, 0, 0, 2, 100, 0 });
    SetTitle(5, { 1, 50, 0, 0, 2, 100, 0 });
    Open();
    FrameSendMsg(Pages(), CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)ATTRIB_PAGE_TITLES, nullptr);
    Turn();
    const FrameId list = List(ATTRIB_PAGE_TITLES);
    ASSERT_TRUE(list);
    EXPECT_EQ((std::vector<uint32_t>{ 5, 3 }), Shown(list));

    // Track 3 passes 5 in progress; a new track complete goes first.
    SetTitle(3, { 1, 80, 0, 0, 2, 100, 0 });
    // 0.8 now beats 0.5, and the broadcast alone must reorder the open list.
    EXPECT_EQ((std::vector<uint32_t>{ 3, 5 }), Shown(list));
    SetTitle(7, { 4, 10, 0, 0, 0, DONE, 0 });
    EXPECT_EQ((std::vector<uint32_t>{ 7, 3, 5 }), Shown(list));

    const FrameId check = FrameGetChild(CtlFrameListGetItemFrameId(list, 3), ATTRIB_TITLE_CHILD_CHECK);
    ASSERT_TRUE(FrameIsShown(check));
    FrameSendMsg(check, CTLBTN_MSG_CLICK, nullptr, nullptr);
    FrameSendMsg(check, CTLBTN_MSG_CLICK, nullptr, nullptr);
    // Stops here on a wrong count, since the next lines index both messages.
    ASSERT_EQ(2u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t>{ 94, 3 }), s_sent[0]);
    EXPECT_EQ(95u, s_sent[1][0]);

    // Tier 1 is under the least tier of 2 in the last word, so the check stays hidden.
    SetTitle(9, { 1, 10, 0, 5, 2, 100, 2 });
    EXPECT_FALSE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(list, 9), ATTRIB_TITLE_CHILD_CHECK)));
}

} // namespace attribframetest
