// The travel dialog on the interface's test fixture: its forms by the destination (a
// guild hall without a district chooser, a harbour with its ports), the destination it
// answers before and after the player's choices, the holding guild's tabard, and a
// harbour left without ports.
#include <string>
#include <vector>
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame_local.h"
#include "support/loglines.h"
#include "vd/char/charlocal.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/controls/uictldistrict.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "vd/ui/ui.h"
#include "vd/ui/uitest.h"

using namespace uitest;

namespace gmmapinfotest {

enum : uint32_t { CHILD_TRAVEL = 2, CHILD_DISTRICT = 3, CHILD_PORTS = 5, CHILD_TABARD = 7, CHILD_PORTS_TITLE = 9 };
const uint32_t HARBOUR = 50;
const uint32_t HUB_WORLD_1 = 12;        // the realm's hubs: chapters 0 and 1, world 1
const uint32_t HUB_WORLD_2 = 60;        // chapter 2, world 2

std::vector<uint32_t> s_travel;

uint32_t ParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        if (((const FrameNotifyMsg *)data)->notifyId == GM_MAP_INFO_NOTIFY_TRAVEL)
            s_travel.push_back(((const FrameNotifyMsg *)data)->notifyId);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmMapInfoTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        m_parent = FrameCreate(Root(), 0, 902, ParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 800, 600 });
        s_travel.clear();
    }
    void TearDown () override {
        FrameDestroy(m_parent);
        for (CBitArray & bits : CharCliGetContext()->missionBits)
            bits.Clear();
        GuildLocationsClear();
        ConstMissionStandInReset();
        uint32_t * masks = missiontest::Context().campaignMasks;
        masks[MISSION_CAMPAIGN_OWNED] = 0;
        UiTest::TearDown();
    }
    static ConstMissionClientData Row (uint32_t type, uint32_t world = 1, uint32_t flags = 0) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.world = world;
        row.mapType = type;
        row.flags = flags;
        row.position[0] = 300;
        row.position[1] = 400;
        row.nameText = 687;
        row.descText = 688;
        return row;
    }
    FrameId Open (uint32_t map, const ConstMissionClientData & row) {
        ConstMissionStandIn(map, row);
        GmMapInfoCreate create = { map, { 100, 100 } };
        const FrameId info = FrameCreate(m_parent, 0, 5, GmMapInfoProc, &create, nullptr);
        FrameSetRect(info, { 100, 100 }, { 300, 400 });
        Turn();
        return info;
    }
    static GmMapInfoChoice Choice (FrameId info) {
        GmMapInfoChoice choice = { 99, 99, 99, 99 };
        FrameSendMsg(info, GM_MAP_INFO_MSG_CHOICE, nullptr, &choice);
        return choice;
    }
    static void ExpectPreferred (const GmMapInfoChoice & c, uint32_t map, const char * what) {
        int32_t territory = -1, language = -1;
        UiGetPreferredDistrict(map, &territory, &language);
        EXPECT_EQ(map, c.mapId) << what;
        EXPECT_EQ(territory, c.territory) << what;
        EXPECT_EQ((uint32_t)language, c.language) << what;
        EXPECT_EQ(0u, c.district) << what;
    }
    // Ports for a role-playing character owning chapters 1 and 2 with both hubs reached:
    // 60, 12 and 12 again (chapter 0's hub).
    static void TwoPorts () {
        missiontest::Context().campaignMasks[MISSION_CAMPAIGN_OWNED] = 0x6;
        CharCliGetContext()->missionBits[4].Set(HUB_WORLD_1);
        CharCliGetContext()->missionBits[4].Set(HUB_WORLD_2);
    }
    static FrameId Ports (FrameId info) {
        const FrameId view = FrameGetChild(info, CHILD_PORTS);
        return view ? CtlViewGetPage(view) : 0;
    }
    FrameId m_parent = 0;
};

// Message 70 before any choice: the map with its preferred territory and language, district
// 0; a plain map has a district chooser and no port list, a guild hall neither.
TEST_F(GmMapInfoTest, DestinationBeforeAChoiceAndTheGuildHallForm) {
    const FrameId plain = Open(21, Row(1));
    ExpectPreferred(Choice(plain), 21, "plain");
    EXPECT_TRUE(FrameGetChild(plain, CHILD_DISTRICT));
    EXPECT_FALSE(FrameGetChild(plain, CHILD_PORTS));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(plain, CHILD_TRAVEL)));
    FrameDestroy(plain);

    const FrameId hall = Open(22, Row(4, 3));
    EXPECT_FALSE(FrameGetChild(hall, CHILD_DISTRICT));
    ExpectPreferred(Choice(hall), 22, "hall");

    // Travel asks the parent; Cancel closes the dialog.
    s_travel.clear();
    FrameNotifyParent(FrameGetChild(hall, CHILD_TRAVEL), 6, 0, 0);
    EXPECT_EQ(std::vector<uint32_t> { 6 }, s_travel);
    FrameNotifyParent(FrameGetChild(hall, 1), 6, 0, 0);
    EXPECT_FALSE(FrameIsValid(hall));

    // Game data marking a guild hall as a harbour: logged, and the guild-hall form.
    CLogLines log;
    TwoPorts();
    const FrameId odd = Open(23, Row(4, 3, 0x10000));
    EXPECT_FALSE(FrameGetChild(odd, CHILD_DISTRICT));
    EXPECT_FALSE(FrameGetChild(odd, CHILD_PORTS));
    ExpectPreferred(Choice(odd), 23, "a hall marked as a harbour");
    EXPECT_TRUE(log.Saw(L"marked as a harbour"));
}

// A harbour lists the ports of other worlds, each once, and opens on the first; a district
// chosen and then another port resets the district to 0 and takes that port's preferred
// territory and language.
TEST_F(GmMapInfoTest, AHarbourSailsFromItsFirstPortAndAPortChangeResetsTheDistrict) {
    TwoPorts();
    const FrameId info = Open(HARBOUR, Row(0, 3, 0x10000));
    const FrameId page = Ports(info);
    ASSERT_TRUE(page);
    EXPECT_TRUE(FrameGetChild(info, CHILD_PORTS_TITLE));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(page, HUB_WORLD_1));
    EXPECT_TRUE(CtlFrameListGetItemFrameId(page, HUB_WORLD_2));
    ExpectPreferred(Choice(info), HUB_WORLD_2, "the first port");

    UiDistrict district = { HUB_WORLD_2, 2, 3, 5 };
    FrameNotifyParent(FrameGetChild(info, CHILD_DISTRICT), UI_CTLDISTRICT_NOTIFY_CHOSEN, (uintptr_t)&district, 0);
    GmMapInfoChoice c = Choice(info);
    EXPECT_EQ(5u, c.district);
    EXPECT_EQ(2, c.territory);
    EXPECT_EQ(3u, c.language);

    CtlFrameListSelect(page, HUB_WORLD_1);
    ExpectPreferred(Choice(info), HUB_WORLD_1, "another port");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(info, CHILD_TRAVEL)));

    // A port's own world is not listed.
    FrameDestroy(info);
    const FrameId sameWorld = Open(HARBOUR, Row(0, 1, 0x10000));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(Ports(sameWorld), HUB_WORLD_1));
    ExpectPreferred(Choice(sameWorld), HUB_WORLD_2, "the other world's port");
}

// The mission bits may change between the tag and the click: a harbour with no port left
// shows an empty list, disables Travel, answers no map and logs.
TEST_F(GmMapInfoTest, AHarbourWithoutPortsCannotTravel) {
    CLogLines log;
    const FrameId info = Open(HARBOUR, Row(0, 3, 0x10000));
    ASSERT_TRUE(Ports(info));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(info, CHILD_TRAVEL)));
    EXPECT_EQ(GM_MAP_NONE, Choice(info).mapId);
    EXPECT_TRUE(log.Saw(L"no port"));
}

// A place a guild can hold: the tabard shows while a guild holds it and hides without one;
// the frontier data's change refreshes it.
TEST_F(GmMapInfoTest, TheHoldingGuildsTabard) {
    ConstMissionClientData row = Row(1, 2);
    row.value10 = 3;
    const FrameId info = Open(21, row);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(info, CHILD_TABARD))) << "no holding guild";
    GuildLocation held = {};
    held.key = 21;
    held.kind = 1;
    held.word = 4;
    held.cape[0] = 1;
    held.cape[5] = 0;
    GuildLocationAdd(held);
    GuildLocationBatchEnd(1, 1);
    Broadcast(0x100000CB);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(info, CHILD_TABARD)));
    GuildLocationsClear();
    Broadcast(0x100000CB);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(info, CHILD_TABARD)));
}

} // namespace gmmapinfotest
