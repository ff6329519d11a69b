// The observed-parties bar: the character client's team order becomes rosters of the
// game's parties in columns, tokens without a party are skipped, and the list holds still
// while the mouse is over it.
#include "vd/ui/uitest.h"
#include <cstring>
#include "base/rtl/array.h"
#include "engine/event/event.h"
#include "support/loglines.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partycli.h"
#include "vd/ui/game/party/ptobserved.h"

using namespace uitest;

namespace ptobservedtest {

struct PartyRecord {
    uint32_t id, partyId, teamToken, flags, teamColorId, territory;
    wchar_t  name[MISSION_PARTY_NAME_CHARS];
};

TEST(PtObservedColumnsTest, ColumnsOf220RoundedUp) {
    const struct { float width; unsigned count, shown; } cases[] = {
        { 440, 3, 2 }, { 441, 3, 3 }, { 1000, 3, 3 }, { 220, 5, 1 }, { 1, 5, 1 }, { 0, 5, 0 }, { 660, 0, 0 },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.shown, PtObservedColumns(c.width, c.count)) << c.width << " " << c.count;
}

class PtObservedTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        for (uint32_t party = 1; party <= 3; ++party) {
            PartyRecord record = { 434, party, 100 + party, TEAM_PARTY_FLAG_ACCOUNT, party, 1, L"Party" };
            MissionCliRecvTeamParty(&record, nullptr);
        }
        m_bar = FrameCreate(Root(), 0, 963, PtObservedPartiesHudProc, nullptr, nullptr);
        FrameSetRect(m_bar, { 0, 0 }, { 440, 200 });
        Broadcast(PARTY_UI_MSG_BIT8);
        Turn();
        m_list = FrameGetChild(m_bar, PT_OBSERVED_CHILD_LIST);
    }
    void TearDown () override {
        FrameDestroy(m_bar);
        MissionCliGameReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    void Report (std::initializer_list<uint32_t> tokens) {
        const std::vector<uint32_t> list(tokens);
        CharCliObserverTeams teams = { (uint32_t)list.size(), list.data() };
        Broadcast(CHAR_UI_MSG_OBSERVER_TEAMS, &teams);
        Turn();
    }
    std::vector<uint32_t> Parties () {
        const TArray<uint32_t> * ids = nullptr;
        FrameSendMsg(m_list, PT_OBSERVED_MSG_IDS, nullptr, &ids);
        return ids ? std::vector<uint32_t>(ids->Ptr(), ids->Ptr() + ids->Count()) : std::vector<uint32_t>();
    }
    bool RosterShown (uint32_t party) {
        const FrameId roster = FrameGetChild(m_list, PT_OBSERVED_ROSTER_FIRST + party);
        return roster && FrameIsShown(roster);
    }
    // A mouse event at a point of the window (fractions from its lower-left corner).
    void Mouse (unsigned id, float x, float y) {
        EventMouseData mouse = { 0, 0, x, y, 0, 0 };
        Raise(id, sizeof(mouse), &mouse);
    }
    FrameId m_bar = 0, m_list = 0;
};

TEST_F(PtObservedTest, ReportsBecomeRostersAndHoldWhileHovered) {
    ASSERT_TRUE(m_list);
    EXPECT_FALSE(FrameIsShown(m_list)) << "hidden until a report names a party";
    Report({ 103, 999, 101, 102 });
    EXPECT_TRUE(FrameIsShown(m_list));
    EXPECT_EQ((std::vector<uint32_t> { 3, 1, 2 }), Parties()) << "in the report's order, token 999 skipped";
    // 440 wide: two columns of the three parties.
    EXPECT_TRUE(RosterShown(3));
    EXPECT_TRUE(RosterShown(1));
    EXPECT_FALSE(RosterShown(2));

    // The mouse over the list: a new order waits until it leaves.
    FramePointF centre;
    FrameSizeF root;
    FrameGetRootSize(&root);
    FrameSizeF list = {};
    FrameGetRects(m_list, nullptr, &list, nullptr, nullptr);
    FrameMapPointBetween(&centre, m_list, { list.w / 2, list.h / 2 }, 0);
    Mouse(EVENT_MOUSE_MOVE, centre.x / root.w, centre.y / root.h);
    Turn();
    Report({ 102 });
    EXPECT_EQ((std::vector<uint32_t> { 3, 1, 2 }), Parties()) << "unchanged while hovered";
    Mouse(EVENT_MOUSE_MOVE, 0.99f, 0.99f);
    Turn();
    Report({ 102 });
    EXPECT_EQ((std::vector<uint32_t> { 2 }), Parties());
    EXPECT_TRUE(RosterShown(2));
    EXPECT_FALSE(RosterShown(3));

    // Nothing found hides the list; a report with a count but no tokens is dropped.
    Report({ 998 });
    EXPECT_FALSE(FrameIsShown(m_list));
    CLogLines log;
    CharCliObserverTeams broken = { 2, nullptr };
    Broadcast(CHAR_UI_MSG_OBSERVER_TEAMS, &broken);
    EXPECT_TRUE(log.Saw(L"without tokens"));
}

} // namespace ptobservedtest
