// The item helpers and the dye dialog against the realm's game server (tests/realm/servers/
// items.py): each request as the server read it ("game chars", "game items sent") and its
// answer as the item client took it: the worn shield taken off into the backpack (85) and
// put on again (54), a salve stack split into a new item (123), and a dye applied (112),
// after which the shield is described again with the mix and the dyed flag.
#include "../gmviewtest.h"
#include "vd/item/itemcli.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/inventory/gmdye.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "engine/controls/ctlbtn.h"

namespace gminvrealmtest {

using namespace gmviewtest;

const uint32_t SHIELD = 9002, SALVE = 9003, DYE = 9400;   // items.FIXTURE, and the dye sent
const uint32_t SHIELD_SLOT = 1;
const uint32_t SPLIT_ITEM = 9500;                           // items.SPLIT_FIRST
const uint32_t BLUE = 5;

// The view on the recording driver: no desktop needed.
class GmInventoryRealmTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        s_updated = 0;
    }
    // Counts 0x10000104 for the shield.
    static uint32_t ListenerProc (const FrameMsgHdr & hdr, void * data, void * result) {
        if (hdr.msgId == UI_MSG_ITEM_UPDATED && data && *(const uint32_t *)data == SHIELD)
            ++s_updated;
        return FrameDefProc(hdr, data, result);
    }
    void Start () {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        ASSERT_EQ("", Realm("game items enter"));
        ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(SHIELD) && ItemCliValidate(SALVE); }));
        RealmRequests({ "54", "85" });
    }
    inline static unsigned s_updated = 0;
};

TEST_F(GmInventoryRealmTest, TheShieldComesOffGoesOnAndTheSalveSplits) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SHIELD_SLOT, ItemCliGetEquipSlot(SHIELD));
    const uint32_t backpack = ItemCliInvGetBagId(0);

    GmItemMoveToBag(SHIELD, 1, 0, GM_ITEM_SLOT_ANY);
    EXPECT_EQ(std::vector<std::string>({ "85 1 " + std::to_string(backpack) + " 255" }), RealmRequests({ "54", "85" }));
    ASSERT_TRUE(UntilPosted([] { return ItemCliGetEquipSlot(SHIELD) == ITEM_EQUIP_SLOTS; }));
    EXPECT_EQ(0u, ItemCliGetBagSlot(SHIELD)) << "in the backpack";

    GmItemEquip(SHIELD, OWN_AGENT);
    EXPECT_EQ(std::vector<std::string>({ "54 9002" }), RealmRequests({ "54", "85" }));
    ASSERT_TRUE(UntilPosted([] { return ItemCliGetEquipSlot(SHIELD) == SHIELD_SLOT; }));

    const uint32_t salve = ItemCliGetQuantity(SALVE);
    ASSERT_GT(salve, 2u);
    GmItemMoveToBag(SALVE, 2, 0, GM_ITEM_SLOT_ANY);
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(SPLIT_ITEM); }));
    EXPECT_EQ(2u, ItemCliGetQuantity(SPLIT_ITEM));
    EXPECT_EQ(salve - 2, ItemCliGetQuantity(SALVE));
    const std::string sent = Realm("game items sent");
    EXPECT_NE(std::string::npos, sent.find("123 9003 2 " + std::to_string(backpack) + " 255")) << sent;
    EXPECT_EQ("0", Realm("game count itemfaults"));
}

TEST_F(GmInventoryRealmTest, ApplyingADyeSendsOneRequestAndTheNewDyeArrives) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game items dye " + std::to_string(DYE) + " " + std::to_string(BLUE)));
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(DYE) && GmDyeGetColors(DYE) == BLUE; }));
    const FrameId listener = FrameCreate(Root(), 0, 965, ListenerProc, nullptr, nullptr);
    FrameSubscribeMsg(listener, UI_MSG_ITEM_UPDATED);

    uint32_t open[] = { DYE, SHIELD };
    FrameBroadcastMsg(0x10000190, open, nullptr);
    const FrameId dialog = DialogGetFrame(View(), DLG_DYE);
    ASSERT_TRUE(dialog);
    const FrameId apply = FrameGetChild(dialog, GM_DYE_CHILD_APPLY);
    ASSERT_TRUE(apply);
    ASSERT_TRUE(FrameIsEnabled(apply)) << "a dye and an item of the player's";
    FrameSendMsg(apply, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(dialog)) << "gone at once";

    ASSERT_TRUE(UntilPosted([] {
        const ItemData * data = ItemCliGetData(SHIELD);
        return data && (data->flags & GM_DYE_ITEM_FLAG_DYED) && data->dyeColors == BLUE && !ItemCliValidate(DYE);
    }));
    EXPECT_GE(s_updated, 1u) << "0x10000104 for the shield";
    const std::string sent = Realm("game items sent");
    EXPECT_NE(std::string::npos, sent.find("112 9002 9400")) << sent;
    FrameDestroy(listener);
}

} // namespace gminvrealmtest
