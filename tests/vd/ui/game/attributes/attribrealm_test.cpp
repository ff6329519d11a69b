// The attribute list against the realm's game server (tests/realm/servers/attribs.py): a
// click on a raise button shows the new rank at once; while the realm holds its answer
// the rank stays raised and pending, and once answered it settles on the realm's rank
// and points.
#include "vd/ui/game/gmviewtest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "vd/char/charstats.h"
#include "vd/ui/game/attributes/attributes.h"

namespace attribrealmtest {

using namespace gmviewtest;

const uint32_t ATTRIB = 18;

class GmViewUiAttribRealmTest : public GmViewUiTest {
protected:
    static unsigned Pending () {
        unsigned index;
        const CharCliAttribState * state = CharCliGetContext()->attribStates.FindSorted(OWN_AGENT, &index);
        return state ? state->mods.Count() : ~0u;
    }
    static uint32_t Rank () {
        const CharCliAttribEntry * entry = CharCliAttribGet(OWN_AGENT, ATTRIB);
        return entry ? entry->baseValue : ~0u;
    }
    static std::wstring Level (FrameId list) {
        const FrameId row = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW)),
            ATTRIB);
        TArray<wchar_t> text;
        CtlTextGetCodedText(FrameGetChild(FrameGetChild(row, ATTRIB_ROW_CHILD_LEVEL), ATTRIB_LEVEL_CHILD_TEXT), &text);
        return text.Count() ? std::wstring(text.Ptr()) : L"";
    }
    static std::wstring Number (uint32_t n) { return TextEncode(4, TEXT_PARAM_NUM_FIRST, n, 0); }
};

TEST_F(GmViewUiAttribRealmTest, ARaiseShowsPendingAtOnceAndSettles) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
    missiontest::Context().mapId = GM_TEST_MAP;
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    // Every campaign owned, so that the character's professions list their attributes.
    uint32_t * masks = missiontest::Context().campaignMasks;
    masks[MISSION_CAMPAIGN_OWNED] = masks[MISSION_CAMPAIGN_PVP] = 0xFF;
    ASSERT_EQ("", Realm("game attribs attribs 17,18,19,20,21,22,24,25"));
    ASSERT_EQ("", Realm("game attribs give 21 1 2 20"));
    ASSERT_TRUE(UntilPosted([] {
        return CharCliAttribGet(OWN_AGENT, ATTRIB) && CharCliAttribGet(OWN_AGENT, ATTRIB)->cost == 1;
    }));

    const FrameId list = FrameCreate(Root(), 0, 0x7A11, AttribListProc, nullptr, nullptr);
    FrameSetRect(list, { 50, 50 }, { 300, 400 });
    FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, (void *)(uintptr_t)OWN_AGENT, nullptr);
    Turn();
    ASSERT_EQ(Number(0), Level(list));
    const FrameId row = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(list, ATTRIB_LIST_CHILD_VIEW)),
        ATTRIB);
    const FrameId raise = FrameGetChild(FrameGetChild(row, ATTRIB_ROW_CHILD_INC), ATTRIB_BTN_CHILD_BUTTON);

    // Held by the realm: shown raised at once, pending.
    ASSERT_EQ("", Realm("game attribs hold on"));
    FrameSendMsg(raise, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Number(1), Level(list));
    EXPECT_EQ(1u, Pending());
    EXPECT_EQ(19, CharCliAttribGetPointsAvail(OWN_AGENT));
    ASSERT_TRUE(UntilPosted([] {
        MsgConnFlush(NetCliGetGameConn());
        return Realm("game attribs info 18").find("held=1") != std::string::npos;
    }));
    EXPECT_EQ(Number(1), Level(list));

    // Answered: settled on the realm's rank and points.
    ASSERT_EQ("", Realm("game attribs hold off"));
    ASSERT_TRUE(UntilPosted([] { return Pending() == 0; }));
    EXPECT_EQ(1u, Rank());
    EXPECT_EQ(Number(1), Level(list));
    EXPECT_EQ(19, CharCliAttribGetPointsAvail(OWN_AGENT));
    EXPECT_EQ("rank=1 points=19 held=0 answered=1", Realm("game attribs info 18"));
    FrameDestroy(list);
    Turn();
    ConstMissionStandInReset();
}

// What a server tells at a map entry (234 and the standings 235-238) and with a
// profession change (184 for the character client, 167 for the character's view) is what
// the window shows: both professions, the experience bar within the level's range, the
// faction every map shows with its points out of its standing.
TEST_F(GmViewUiAttribRealmTest, TheWindowShowsTheProgressAndProfessionsTheServerTells) {
    const uint32_t EXPERIENCE = 3600, FACTION_POINTS = 1200, FACTION_MAX = 10000, LEVEL = 4;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
    missiontest::Context().mapId = GM_TEST_MAP;
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    ASSERT_EQ("", Realm("game progress enter"));
    ASSERT_EQ("", Realm("game attribs give 21 1 2 20"));
    ASSERT_TRUE(UntilPosted([] {
        uint32_t primary = 0, secondary = 0;
        AvGetCharProfessions(OWN_AGENT, &primary, &secondary);
        return CharCliStatGet(9) == LEVEL && CharCliStandingGet2() == FACTION_MAX && secondary == 2;
    }));

    const FrameId window = FrameCreate(Root(), 0, 0x7A03, AttribFrameProc, nullptr, nullptr);
    FrameSetRect(window, { 50, 50 }, { 320, 440 });
    Turn();
    TArray<wchar_t> text;
    CtlTextGetCodedText(FrameGetChild(window, ATTRIB_FRAME_CHILD_PROFESSIONS), &text);
    ASSERT_TRUE(text.Count());
    EXPECT_EQ(std::wstring(TextEncode(767, TEXT_PARAM_CODED_FIRST, TextFromId(ConstCharGetProfessionText(1)),
        TEXT_PARAM_CODED_FIRST + 1, TextFromId(ConstCharGetProfessionText(2)), 0)), std::wstring(text.Ptr()));

    // A bar's label shows only where the bar holds 0.85 of a text line within its border
    // (2 on every side).
    auto labelled = [] (FrameId frame) {
        FrameSizeF size = { 0, 0 };
        FrameGetSize(frame, &size);
        return size.h - 4 >= 0.85f * FrameGetTextHeight(frame);
    };
    auto bar = [] (FrameId frame) {
        uint32_t current = 0, maximum = 0;
        FrameSendMsg(frame, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        FrameSendMsg(frame, CTL_PROGRESS_MSG_GET_MAXIMUM, nullptr, &maximum);
        return std::make_pair(current, maximum);
    };
    uint32_t start = 0, term = 0;
    CharCliExperienceGetSkillRange(EXPERIENCE, &start, &term);
    const FrameId stats = FrameGetChild(window, ATTRIB_FRAME_CHILD_STATS);
    EXPECT_EQ(std::make_pair(EXPERIENCE - start, term - start), bar(FrameGetChild(stats, ATTRIB_STATS_CHILD_BAR)));
    EXPECT_TRUE(labelled(FrameGetChild(stats, ATTRIB_STATS_CHILD_BAR))) << "room for the experience";
    FrameId pages = FrameGetChild(window, ATTRIB_FRAME_CHILD_PAGES), factions = 0;
    FrameSendMsg(pages, CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)ATTRIB_PAGE_FACTIONS, &factions);
    const FrameId list = CtlViewGetPage(FrameGetChild(factions, 0));
    const FrameId row = CtlFrameListGetItemFrameId(list, 2);
    ASSERT_TRUE(row);
    EXPECT_EQ(std::make_pair(FACTION_POINTS, FACTION_MAX), bar(FrameGetChild(row, ATTRIB_FACTION_CHILD_BAR)));
    EXPECT_TRUE(labelled(FrameGetChild(row, ATTRIB_FACTION_CHILD_BAR))) << "room for the points";
    FrameDestroy(window);
    Turn();
    ConstMissionStandInReset();
}

} // namespace attribrealmtest
