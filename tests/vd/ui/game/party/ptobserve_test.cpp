// The party window's observe panel: a party button per party of the game with the list
// button after them, the cells' wrapping, the chosen party's roster, the emblem layer of
// a guild's party and the placement record of the list button.
#include "vd/ui/uitest.h"
#include <cstring>
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frame_local.h"
#include "support/loglines.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partycli.h"
#include "vd/ui/game/party/party.h"

using namespace uitest;

namespace ptobservetest {

struct PartyRecord {
    uint32_t id, partyId, teamToken, flags, teamColorId, territory;
    wchar_t  name[MISSION_PARTY_NAME_CHARS];
};
struct GuildRecord {
    uint32_t id, partyId;
    uint32_t block[7];
    uint32_t rating, flags;
    wchar_t  name[MISSION_GUILD_NAME_CHARS];
    wchar_t  tag[MISSION_GUILD_TAG_CHARS + 1];
};

TEST(PtObserveCellsTest, CellsOf24OneApartWithTheListButtonEightAfter) {
    const struct { unsigned parties; float width; std::vector<FramePointF> cells; } cases[] = {
        // One party: its button and the list button, 8 apart.
        { 1, 200, { { 0, 0 }, { 32, 0 } } },
        { 0, 200, { { 0, 0 } } },
        { 3, 200, { { 0, 0 }, { 25, 0 }, { 50, 0 }, { 82, 0 } } },
        // 80 wide: a cell starting past 56 goes to the next row, 25 lower.
        { 3, 80, { { 0, 0 }, { 25, 0 }, { 50, 0 }, { 0, 25 } } },
        { 4, 60, { { 0, 0 }, { 25, 0 }, { 0, 25 }, { 25, 25 }, { 0, 50 } } },
    };
    for (const auto & c : cases) {
        const std::vector<FramePointF> cells = PtObserveCells(c.parties, c.width);
        ASSERT_EQ(c.cells.size(), cells.size()) << c.parties << " at " << c.width;
        for (size_t i = 0; i < cells.size(); ++i) {
            EXPECT_EQ(c.cells[i].x, cells[i].x) << c.parties << " at " << c.width << " cell " << i;
            EXPECT_EQ(c.cells[i].y, cells[i].y) << c.parties << " at " << c.width << " cell " << i;
        }
    }
}

TEST(PtObserveImageTest, BackgroundsByState) {
    const struct { bool party, checked, pushed, hover; uint32_t image; } cases[] = {
        { true, true, true, true, 1 }, { false, true, false, false, 1 },
        { false, false, true, false, 0 }, { false, false, true, true, 3 }, { false, false, false, true, 3 },
        { true, false, true, true, 2 }, { true, false, false, true, 3 }, { true, false, false, false, 0 },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.image, PtObserveBackgroundImage(c.party, c.checked, c.pushed, c.hover))
            << c.party << c.checked << c.pushed << c.hover;
}

class PtObserveTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
    }
    void TearDown () override {
        if (m_panel)
            FrameDestroy(m_panel);
        MissionCliGameReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    static void Party (uint32_t party, uint32_t token, uint32_t flags, uint32_t color) {
        PartyRecord record = { 434, party, token, flags, color, 1, L"Party" };
        MissionCliRecvTeamParty(&record, nullptr);
    }
    static void Guild (uint32_t party, uint32_t emblem) {
        GuildRecord record = { 435, party, { 1, 2, 3, 4, 5, emblem, 7 }, 1800, 0, L"Long Guild", L"LG" };
        MissionCliRecvTeamGuild(&record, nullptr);
    }
    void Open () {
        m_panel = FrameCreate(Root(), 0x300, 943, PtObserveProc, nullptr, nullptr);
        FrameSetRect(m_panel, { 100, 100 }, { 200, 300 });
        Turn();
    }
    FrameId Switch () const { return FrameGetChild(m_panel, PT_OBSERVE_CHILD_SWITCH); }
    FrameId Button (uint32_t party) const { return FrameGetChild(Switch(), party + 1); }
    bool Checked (uint32_t party) const {
        uint32_t checked = 0;
        FrameSendMsg(Button(party), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    uint32_t Chosen () const {
        uint32_t party = 0;
        FrameSendMsg(Switch(), PT_OBSERVE_SWITCH_MSG_PARTY, nullptr, &party);
        return party;
    }
    bool Emblem (uint32_t party) const {
        uint32_t emblem = 0;
        FrameSendMsg(Button(party), PT_OBSERVE_BUTTON_MSG_HAS_EMBLEM, nullptr, &emblem);
        return emblem != 0;
    }

    FrameId m_panel = 0;
};

TEST_F(PtObserveTest, OnePartysButtonIsCheckedBesideTheListButton) {
    Party(4, 0x100, TEAM_PARTY_FLAG_ACCOUNT, 2);
    Open();
    ASSERT_TRUE(Button(4));
    EXPECT_TRUE(Checked(4));
    EXPECT_EQ(4u, Chosen());
    const FrameId list = FrameGetChild(Switch(), PT_OBSERVE_SWITCH_CHILD_LIST);
    ASSERT_TRUE(list);
    FramePointF party = {}, listAt = {};
    FrameGetRects(Button(4), &party, nullptr, nullptr, nullptr);
    FrameGetRects(list, &listAt, nullptr, nullptr, nullptr);
    EXPECT_EQ(32, listAt.x - party.x) << "24 wide, then 8 before the list button";
    EXPECT_EQ(party.y, listAt.y);
    EXPECT_TRUE(FrameGetChild(m_panel, PT_OBSERVE_CHILD_VIEW)) << "the chosen party's roster";
}

// Each button's tip opens above it, centred (anchor 8, alignment 1): the party's name
// on a party button, text 1234 on the list button.
TEST_F(PtObserveTest, TheButtonsTipsOpenAboveThem) {
    Party(1, 0x100, TEAM_PARTY_FLAG_ACCOUNT, 2);
    Party(2, 0x200, TEAM_PARTY_FLAG_ACCOUNT, 3);
    Open();
    for (const FrameId button : { Button(1), Button(2), FrameGetChild(Switch(), PT_OBSERVE_SWITCH_CHILD_LIST) }) {
        ASSERT_TRUE(button);
        const FrameTipView tip = FrameTipGetView(FrameFromPublicId(button));
        EXPECT_TRUE(tip.proc);
        EXPECT_EQ(8u, tip.anchorFlags) << "button " << FrameGetChildCode(button);
        EXPECT_EQ(1u, tip.alignFlags) << "button " << FrameGetChildCode(button);
    }
}

TEST_F(PtObserveTest, ChoosingAPartyMovesTheCheckAndAPlacementChoosesToo) {
    // Parties 1 and 2 share a token; 3 has its own.
    Party(1, 0x100, TEAM_PARTY_FLAG_ACCOUNT, 2);
    Party(2, 0x100, TEAM_PARTY_FLAG_ACCOUNT, 2);
    Party(3, 0x200, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_GUILD_INFO, 5);
    EXPECT_EQ((std::vector<uint32_t> { 1, 2, 3 }), PtObserveGameParties());
    Open();
    EXPECT_EQ(1u, Chosen());
    FrameSendMsg(Button(3), CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_EQ(3u, Chosen());
    EXPECT_TRUE(Checked(3));
    EXPECT_FALSE(Checked(1));
    const PtObservePlacement placement = { { 0, 0, 10, 10 }, 2 };
    FrameSendMsg(m_panel, PT_OBSERVE_MSG_PLACE, (void *)&placement, nullptr);
    EXPECT_EQ(2u, Chosen());
    EXPECT_FALSE(Checked(3));
    // A placement naming a party the game lacks changes nothing.
    CLogLines log;
    const PtObservePlacement stranger = { { 0, 0, 10, 10 }, 77 };
    FrameSendMsg(m_panel, PT_OBSERVE_MSG_PLACE, (void *)&stranger, nullptr);
    EXPECT_EQ(2u, Chosen());
    EXPECT_TRUE(log.Saw(L"party 77"));
}

TEST_F(PtObserveTest, AGuildPartysButtonCarriesItsEmblem) {
    Party(1, 0x100, TEAM_PARTY_FLAG_ACCOUNT, 0);
    Party(2, 0x200, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_GUILD_INFO, 5);
    Guild(2, 3);
    Party(3, 0x300, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_GUILD_INFO, 6);
    Guild(3, 0x606);        // no emblem of the game's
    CLogLines log;
    Open();
    EXPECT_FALSE(Emblem(1)) << "no guild: the team colour alone (colour 7 for none)";
    EXPECT_TRUE(Emblem(2));
    EXPECT_FALSE(Emblem(3));
    EXPECT_TRUE(log.Saw(L"emblem 1542"));
}

// The parties of the observed game arrive or change while the panel is open (the party
// client's 0x10000129): new parties get a button in party order, the choice stays while
// its party does, and a gone choice passes to the first party left, or to none.
TEST_F(PtObserveTest, TheButtonsFollowTheGamesParties) {
    Party(4, 0x100, TEAM_PARTY_FLAG_ACCOUNT, 2);
    Open();
    ASSERT_EQ(4u, Chosen());
    Party(2, 0x200, TEAM_PARTY_FLAG_ACCOUNT, 3);
    Broadcast(PARTY_UI_MSG_BIT8);
    Turn();
    ASSERT_TRUE(Button(2));
    EXPECT_EQ(4u, Chosen());
    EXPECT_TRUE(Checked(4));
    EXPECT_FALSE(Checked(2));
    FramePointF two = {}, four = {}, list = {};
    FrameGetRects(Button(2), &two, nullptr, nullptr, nullptr);
    FrameGetRects(Button(4), &four, nullptr, nullptr, nullptr);
    FrameGetRects(FrameGetChild(Switch(), PT_OBSERVE_SWITCH_CHILD_LIST), &list, nullptr, nullptr, nullptr);
    EXPECT_EQ(25, four.x - two.x) << "party order";
    EXPECT_EQ(32, list.x - four.x);

    // Another game's parties: the old buttons go, the first new party is chosen and shown.
    MissionCliGameReset();
    Party(6, 0x300, TEAM_PARTY_FLAG_ACCOUNT, 4);
    Party(7, 0x300, TEAM_PARTY_FLAG_ACCOUNT, 4);
    Broadcast(PARTY_UI_MSG_BIT8);
    Turn();
    EXPECT_FALSE(Button(2));
    EXPECT_FALSE(Button(4));
    ASSERT_TRUE(Button(6));
    ASSERT_TRUE(Button(7));
    EXPECT_EQ(6u, Chosen());
    EXPECT_TRUE(Checked(6));
    EXPECT_TRUE(FrameGetChild(m_panel, PT_OBSERVE_CHILD_VIEW));

    // No party left: nothing chosen, no roster.
    MissionCliGameReset();
    Broadcast(PARTY_UI_MSG_BIT8);
    Turn();
    EXPECT_FALSE(Button(6));
    EXPECT_EQ(0u, Chosen());
    EXPECT_FALSE(FrameGetChild(m_panel, PT_OBSERVE_CHILD_VIEW));
    EXPECT_TRUE(FrameGetChild(Switch(), PT_OBSERVE_SWITCH_CHILD_LIST));
}

} // namespace ptobservetest
