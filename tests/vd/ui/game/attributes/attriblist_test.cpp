// The attribute list on the interface's test fixture (the recording driver): the rank
// buttons' visibility, enabling and labels by points, map and rank, the level's colours,
// rows following attributes gained and lost, and a raise through the rows that shows at
// once and goes to the server.
#include "vd/ui/game/gmviewtest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "vd/const/constskill.h"
#include "vd/ui/game/attributes/attributes.h"

namespace attriblisttest {

using namespace gmviewtest;

const uint32_t AGENT   = 31;
const uint32_t PRIMARY = 1;

std::vector<std::vector<uint32_t>> s_sent;
void RecordSend (const void * record, unsigned bytes) {
    const uint32_t * words = (const uint32_t *)record;
    s_sent.emplace_back(words, words + bytes / 4);
}

class AttribListTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
        missiontest::Context().mapId = GM_TEST_MAP;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        missiontest::Context().travelFlags = 0;
        s_sent.clear();
        CharMsgSetSendTrace(RecordSend);
    }
    void TearDown () override {
        if (m_list)
            FrameDestroy(m_list);
        CharMsgSetSendTrace(nullptr);
        CharCliGetContext()->attribStates.Clear();
        ConstMissionStandInReset();
        GmViewUiTest::TearDown();
    }
    static void SetMapFlags (uint32_t flags) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.flags = flags;
        ConstMissionStandIn(GM_TEST_MAP, row);
    }
    // A state for the agent with the points to spend; every attribute at rank 0 and
    // unlisted.
    static CharCliAttribState * State (int32_t points) {
        TArray<CharCliAttribState> & states = CharCliGetContext()->attribStates;
        unsigned index = 0;
        if (CharCliAttribState * found = states.FindSorted(AGENT, &index)) {
            found->attribPointsAvail = points;
            return found;
        }
        CharCliAttribState fresh;
        fresh.agent = AGENT;
        for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a)
            fresh.attrib[a] = { a, 0, 0, 0, CHAR_ATTRIB_NO_RAISE };
        fresh.nextSequence = 0;
        fresh.attribPointsAvail = points;
        fresh.attribPointsTotal = 200;
        states.Add(fresh);
        return states.At(states.Count() - 1);
    }
    // The attribute listed at a rank, its cost and refund as the client's table has them.
    static void Listed (CharCliAttribState * state, uint32_t attrib, uint32_t rank, uint32_t modified, bool mayRaise) {
        static const uint32_t s_points[] = { 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20 };
        CharCliAttribEntry & entry = state->attrib[attrib];
        entry.baseValue = rank;
        entry.value = modified;
        entry.refund = rank ? s_points[rank - 1] : 0;
        entry.cost = mayRaise && rank < 12 ? s_points[rank] : CHAR_ATTRIB_NO_RAISE;
        unsigned i = 0;
        while (i < state->listed.Count() && state->listed[i] < attrib)
            ++i;
        if (i == state->listed.Count() || state->listed[i] != attrib)
            state->listed.Insert(attrib, i);
    }
    FrameId Open () {
        m_list = FrameCreate(Root(), 0, 0x7A01, AttribListProc, nullptr, nullptr);
        FrameSetRect(m_list, { 50, 50 }, { 300, 400 });
        FrameSendMsg(m_list, ATTRIB_LIST_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
        Turn();
        return m_list;
    }
    FrameId Items () const { return CtlViewGetPage(FrameGetChild(m_list, ATTRIB_LIST_CHILD_VIEW)); }
    FrameId Row (uint32_t attrib) const { return CtlFrameListGetItemFrameId(Items(), attrib); }
    std::vector<uint32_t> Rows () const {
        std::vector<uint32_t> ids;
        FrameId item = 0;
        uint32_t id = 0;
        for (CtlFrameListGetRelativeItem(Items(), CTL_FLIST_REL_FIRST, 0, &item, &id); item;
             CtlFrameListGetRelativeItem(Items(), CTL_FLIST_REL_AFTER, id, &item, &id))
            ids.push_back(id);
        return ids;
    }
    FrameId Button (uint32_t attrib, uint32_t code) const {
        return FrameGetChild(FrameGetChild(Row(attrib), code), ATTRIB_BTN_CHILD_BUTTON);
    }
    // The level's coded text (text 4 with the rank shown), read before it decodes.
    std::wstring LevelText (uint32_t attrib) const {
        TArray<wchar_t> text;
        CtlTextGetCodedText(FrameGetChild(FrameGetChild(Row(attrib), ATTRIB_ROW_CHILD_LEVEL), ATTRIB_LEVEL_CHILD_TEXT),
            &text);
        return text.Count() ? std::wstring(text.Ptr()) : L"";
    }
    static std::wstring Number (uint32_t n) { return TextEncode(4, TEXT_PARAM_NUM_FIRST, n, 0); }

    FrameId m_list = 0;
};

TEST_F(AttribListTest, RankButtonsFollowRankPointsAndMap) {
    struct Case {
        const char * name;
        uint32_t     rank;
        int32_t      points;
        bool         mayRaise;
        uint32_t     map, mapFlags, travelFlags;
        AttribBtnLook dec, inc;
    };
    const uint32_t GAME = MISSION_CLI_MAP_GAME, PVP = 0x40000, FLAG1 = MISSION_TRAVEL_NO_REPORT;
    const Case cases[] = {
        { "rank 0: no decrease", 0, 10, true, 0, 0, 0, { false, true, 0 }, { true, true, 1 } },
        { "rank 3, 4 points pay the cost of 4", 3, 4, true, 0, 0, 0, { true, true, 3 }, { true, true, 4 } },
        { "rank 3, 3 points: shown, disabled", 3, 3, true, 0, 0, 0, { true, true, 3 }, { true, false, 4 } },
        { "rank 12: no increase", 12, 100, true, 0, 0, 0, { true, true, 20 }, { false, false, 0xFFFFFFFF } },
        { "a profession the agent lacks", 2, 100, false, 0, 0, 0, { true, true, 2 }, { false, true, 0xFFFFFFFF } },
        { "points below 0 pay nothing", 0, -5, true, 0, 0, 0, { false, true, 0 }, { true, false, 1 } },
        { "game map: no lowering", 3, 10, true, GAME, 0, 0, { true, false, 3 }, { true, true, 4 } },
        { "game map with flag 1: lowering allowed", 3, 10, true, GAME, 0, FLAG1, { true, true, 3 }, { true, true, 4 } },
        { "PvP flags in a game map bar raising", 3, 10, true, GAME, PVP, 0, { true, false, 3 }, { true, false, 4 } },
        { "PvP flags in an outpost do not", 3, 10, true, 0, PVP, 0, { true, true, 3 }, { true, true, 4 } },
    };
    const uint32_t ATTRIB = 5;
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        missiontest::Context().map = c.map;
        missiontest::Context().travelFlags = c.travelFlags;
        SetMapFlags(c.mapFlags);
        Listed(State(c.points), ATTRIB, c.rank, c.rank, c.mayRaise);
        const AttribBtnLook dec = AttribBtnGetLook(AGENT, ATTRIB, false);
        const AttribBtnLook inc = AttribBtnGetLook(AGENT, ATTRIB, true);
        EXPECT_EQ(c.dec.shown, dec.shown);
        EXPECT_EQ(c.inc.shown, inc.shown);
        if (c.dec.shown) {
            EXPECT_EQ(c.dec.enabled, dec.enabled);
            EXPECT_EQ(c.dec.label, dec.label);
        }
        if (c.inc.shown) {
            EXPECT_EQ(c.inc.enabled, inc.enabled);
            EXPECT_EQ(c.inc.label, inc.label);
        }
    }
}

TEST_F(AttribListTest, LevelShowsTheModifiedRankInItsColour) {
    struct Case {
        uint32_t rank, modified, shown, color;
    };
    const Case cases[] = {
        { 9, 11, 11, ATTRIB_LEVEL_COLOR_ABOVE },
        { 9, 7, 7, ATTRIB_LEVEL_COLOR_BELOW },
        { 4, 4, 4, ATTRIB_LEVEL_COLOR_EQUAL },
        { 2, 0xFFFFFFFD, 0, ATTRIB_LEVEL_COLOR_BELOW },     // below 0 shows 0
        { 0, 0xFFFFFFFF, 0, ATTRIB_LEVEL_COLOR_EQUAL },
    };
    for (const Case & c : cases) {
        const CharCliAttribEntry entry = { 1, c.rank, c.modified, 0, 0 };
        EXPECT_EQ(c.shown, AttribLevelShownRank(entry)) << c.rank << " " << (int32_t)c.modified;
        EXPECT_EQ(c.color, AttribLevelColor(entry)) << c.rank << " " << (int32_t)c.modified;
    }
}

// The rows on screen: one per listed attribute in the client's order; the buttons and
// level follow the entry; a click raises at once, sends 15 and updates the row; rows come
// and go with the attributes.
TEST_F(AttribListTest, RowsFollowTheAgentsAttributesAndARaiseShowsAtOnce) {
    CharCliAgentSetProfessions(AGENT, PRIMARY, 0, 0);
    uint32_t cursor = 0;
    const uint32_t first = ConstAttribGetNextOfProfession(PRIMARY, &cursor);
    const uint32_t second = ConstAttribGetNextOfProfession(PRIMARY, &cursor);
    ASSERT_LT(second, CHAR_ATTRIBS);
    CharCliAttribState * state = State(4);
    Listed(state, first, 3, 3, true);
    Listed(state, second, 0, 0, true);
    Open();
    EXPECT_EQ((std::vector<uint32_t>{ first, second }), Rows());

    // Rank 3 with 4 points: both buttons, the increase one enabled; rank 0 has no decrease.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(first), ATTRIB_ROW_CHILD_DEC)));
    EXPECT_TRUE(FrameIsEnabled(Button(first, ATTRIB_ROW_CHILD_INC)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Row(second), ATTRIB_ROW_CHILD_DEC)));
    EXPECT_EQ(Number(3), LevelText(first));

    // A click raises to 4 at once: all 4 points spent, so the other row's raise (cost 1)
    // is disabled too; the server hears 15 {agent, change, attribute}.
    FrameSendMsg(Button(first, ATTRIB_ROW_CHILD_INC), CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_EQ(Number(4), LevelText(first));
    EXPECT_EQ(0, CharCliAttribGetPointsAvail(AGENT));
    EXPECT_FALSE(FrameIsEnabled(Button(first, ATTRIB_ROW_CHILD_INC)));
    EXPECT_FALSE(FrameIsEnabled(Button(second, ATTRIB_ROW_CHILD_INC)));
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ(15u, s_sent[0][0]);
    EXPECT_EQ(first, s_sent[0].back());

    // Lowering it gives the points back and sends 14.
    FrameSendMsg(Button(first, ATTRIB_ROW_CHILD_DEC), CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_EQ(Number(3), LevelText(first));
    EXPECT_EQ(4, CharCliAttribGetPointsAvail(AGENT));
    EXPECT_TRUE(FrameIsEnabled(Button(second, ATTRIB_ROW_CHILD_INC)));
    ASSERT_EQ(2u, s_sent.size());
    EXPECT_EQ(14u, s_sent[1][0]);

    // An attribute lost leaves; a new entry of another agent is not this list's.
    const CharCliAttribNotice lost = { AGENT, second };
    FrameBroadcastMsg(CHAR_UI_MSG_ATTRIB_UNLISTED, (void *)&lost, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{ first }), Rows());
    const CharCliAttribEntry gained = { second, 0, 0, 0, 1 };
    const CharCliAttribChanged elsewhere = { AGENT + 1, &gained };
    FrameBroadcastMsg(CHAR_UI_MSG_ATTRIB_CHANGED, (void *)&elsewhere, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{ first }), Rows());
    const CharCliAttribChanged mine = { AGENT, &gained };
    FrameBroadcastMsg(CHAR_UI_MSG_ATTRIB_CHANGED, (void *)&mine, nullptr);
    EXPECT_EQ(2u, Rows().size());

    // Another agent: its own (empty) list; none: nothing.
    FrameSendMsg(m_list, ATTRIB_LIST_MSG_SET_AGENT, (void *)(uintptr_t)(AGENT + 1), nullptr);
    EXPECT_TRUE(Rows().empty());
    FrameSendMsg(m_list, ATTRIB_LIST_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{ first, second }), Rows());
}

// Server-looking messages with odd words (null records, attributes out of range, unknown
// agents) reach the list without an assertion.
TEST_F(AttribListTest, OddNoticesAreIgnored) {
    CharCliAgentSetProfessions(AGENT, PRIMARY, 0, 0);
    Listed(State(4), 1, 1, 1, true);
    Open();
    const CharCliAttribNotice outside = { AGENT, 5000 };
    FrameBroadcastMsg(CHAR_UI_MSG_ATTRIB_UNLISTED, (void *)&outside, nullptr);
    const CharCliAttribEntry bad = { 5000, 0, 0, 0, 1 };
    const CharCliAttribChanged odd = { AGENT, &bad };
    FrameBroadcastMsg(CHAR_UI_MSG_ATTRIB_CHANGED, (void *)&odd, nullptr);
    const CharCliAttribChanged none = { AGENT, nullptr };
    FrameBroadcastMsg(CHAR_UI_MSG_ATTRIB_CHANGED, (void *)&none, nullptr);
    FrameBroadcastMsg(CHAR_UI_MSG_ATTRIB_POINTS, nullptr, nullptr);
    FrameBroadcastMsg(UI_MSG_PROFESSION_CHANGED, nullptr, nullptr);
    Turn();
    EXPECT_EQ(1u, Rows().size());
}

} // namespace attriblisttest
