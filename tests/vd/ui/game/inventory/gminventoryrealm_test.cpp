// The item helpers and the dye dialog against the realm's game server (tests/realm/servers/
// items.py): each request as the server read it ("game chars", "game items sent") and its
// answer as the item client took it: the worn shield taken off into the backpack (85) and
// put on again (54), a salve stack split into a new item (123), and a dye applied (112),
// after which the shield is described again with the mix and the dyed flag.
#include "../gmviewtest.h"
#include "support/loglines.h"
#include "vd/item/itemcli.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/inventory/gmdye.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/game/inventory/gminvlocal.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"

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

//===========================================================================
// The inventory's panes through the realm: each drop or click becomes the request the
// realm reads, and its answer shows in the panes.
//===========================================================================
const uint32_t HILT = 9004, PARCEL = 9600;      // items.FIXTURE, items.AUX_FIRST
const uint32_t STORAGE_BAG = 12, AUX_BAG = 15;  // items.STORAGE_BAGS, items.AUX_BAG
const uint32_t POUCH = 9005, BACKPACK_ITEM = 9006; // items.POUCH, items.BACKPACK_ITEM

class InvPanesRealmTest : public GmInventoryRealmTest {
protected:
    // The whole inventory: the items described, placed and the gold (sent last).
    void Start () {
        ASSERT_NO_FATAL_FAILURE(GmInventoryRealmTest::Start());
        ASSERT_TRUE(UntilPosted([] {
            return ItemCliGetEquipSlot(9001) == 0 && ItemCliGetBagSlot(HILT) == 0 && ItemCliGetStorageGold() == 50000;
        }));
    }
    void StartWithStorage () {
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ("", Realm("game items storage"));
        ASSERT_TRUE(UntilPosted([] { return ItemCliGetStorageBagCount() == 2 && ItemCliInvGetBagId(6) == AUX_BAG; }));
    }
    static uint32_t DragOnto (FrameId target, uint32_t kind, uint32_t item) {
        uint32_t answer = 0;
        FrameDragMsg msg = { 1, 1, kind, &item, (uintptr_t)&answer, 0, 0 };
        FrameMsgSend(FrameFromPublicId(target), FRAME_MSG_DROP_QUERY, &msg, nullptr);
        const uint32_t queried = answer;
        if (answer)
            FrameMsgSend(FrameFromPublicId(target), FRAME_MSG_DROP, &msg, nullptr);
        return queried;
    }
    static uint32_t Shown (FrameId cell) {
        uint32_t item = 0;
        if (cell)
            FrameSendMsg(cell, GM_ITEM_MSG_GET_ID, nullptr, &item);
        return item;
    }
    static void Notify (FrameId parent, uint32_t code, uint32_t notifyId, uintptr_t value1) {
        FrameNotifyMsg note = { FrameGetChild(parent, code), code, notifyId, value1, 0, 0 };
        FrameMsgSend(FrameFromPublicId(parent), FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
};

TEST_F(InvPanesRealmTest, StorageOpensTakesADropOnItsTabAndMovesGoldBothWays) {
    ASSERT_NO_FATAL_FAILURE(StartWithStorage());
    // The server's storage notice (character message 131, kind 0) opens the pane.
    ASSERT_EQ("", Realm("game char 131 21 0 0"));
    ASSERT_TRUE(UntilPosted([this] { return DialogGetFrame(View(), DLG_INV_ACCOUNT) != 0; }));
    const FrameId account = DialogGetFrame(View(), DLG_INV_ACCOUNT);
    const FrameId pages = FrameGetChild(account, INV_ACCOUNT_CHILD_PAGES);
    ASSERT_TRUE(FrameGetChild(pages, 0) && FrameGetChild(pages, 1)) << "a page per storage bag";

    // The hilt dropped on the first tab goes into the first storage bag at any place.
    EXPECT_EQ(INV_ANSWER_ACCEPT, DragOnto(FrameGetChild(pages, ~0u), INV_DRAG_ITEM, HILT));
    const FrameId page = FrameGetChild(pages, 0);
    ASSERT_TRUE(UntilPosted([page] { return Shown(FrameGetChild(page, INV_BAG_CHILD_FIRST_CELL)) == HILT; }));
    EXPECT_EQ(7u, ItemCliGetBagSlot(HILT));

    // Deposit 234 through the prompt, then withdraw 34.
    const uint32_t onHand = ItemCliGetGold(), stored = ItemCliGetStorageGold();
    FrameSendMsg(FrameGetChild(account, INV_ACCOUNT_CHILD_DEPOSIT), CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_TRUE(FrameGetChild(account, INV_ACCOUNT_CHILD_DEPOSIT_PROMPT)) << "more than 1 gold: a prompt";
    Notify(account, INV_ACCOUNT_CHILD_DEPOSIT_PROMPT, 6, 234);
    ASSERT_TRUE(UntilPosted([=] { return ItemCliGetGold() == onHand - 234 && ItemCliGetStorageGold() == stored + 234; }));
    FrameSendMsg(FrameGetChild(account, INV_ACCOUNT_CHILD_WITHDRAW), CTLBTN_MSG_CLICK, nullptr, nullptr);
    Notify(account, INV_ACCOUNT_CHILD_WITHDRAW_PROMPT, 6, 34);
    ASSERT_TRUE(UntilPosted([=] { return ItemCliGetGold() == onHand - 200 && ItemCliGetStorageGold() == stored + 200; }));

    const std::string sent = Realm("game items sent");
    EXPECT_NE(std::string::npos, sent.find("120 9004 12 255")) << sent;
    EXPECT_NE(std::string::npos, sent.find("130 " + std::to_string(onHand - 234) + " " + std::to_string(stored + 234)))
        << sent;
    EXPECT_EQ("0", Realm("game count itemfaults"));
}

TEST_F(InvPanesRealmTest, TheWindowMovesTakesOffEquipsAndTrashesByDrops) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const FrameId window = GmViewShowDialog(View(), DLG_INVENTORY, true, nullptr);
    ASSERT_TRUE(window);
    FrameSendMsg(window, INV_MSG_OPEN_BAG, (void *)0, nullptr);
    const FrameId backpack = FrameGetChild(window, 0);
    ASSERT_TRUE(backpack);
    auto cell = [backpack](uint32_t index) { return FrameGetChild(backpack, index + INV_BAG_CHILD_FIRST_CELL); };
    const FrameId equipment = FrameGetChild(window, INV_CHILD_EQUIPMENT);
    const FrameId offHand = FrameGetChild(equipment, INV_EQUIP_CHILD_FIRST_CELL + SHIELD_SLOT);
    ASSERT_EQ(SALVE, Shown(cell(0)));
    ASSERT_EQ(SHIELD, Shown(offHand));

    // A move between cells.
    EXPECT_EQ(INV_ANSWER_MOVE, DragOnto(cell(5), INV_DRAG_ITEM, SALVE));
    ASSERT_TRUE(UntilPosted([&] { return Shown(cell(5)) == SALVE && !Shown(cell(0)); }));
    // The shield taken off onto an empty cell, then worn again by a drop on its cell.
    EXPECT_EQ(INV_ANSWER_MOVE, DragOnto(cell(6), INV_DRAG_ITEM, SHIELD));
    ASSERT_TRUE(UntilPosted([&] { return Shown(cell(6)) == SHIELD && !Shown(offHand); }));
    EXPECT_EQ(INV_ANSWER_EQUIP, DragOnto(offHand, INV_DRAG_ITEM, SHIELD));
    ASSERT_TRUE(UntilPosted([&] { return Shown(offHand) == SHIELD && !Shown(cell(6)); }));
    // The salve into the trash, confirmed.
    const FrameId trash = FrameGetChild(FrameGetChild(window, INV_CHILD_BAGS), INV_BAR_CHILD_TRASH);
    EXPECT_EQ(INV_ANSWER_TRASH, DragOnto(trash, INV_DRAG_ITEM, SALVE));
    Notify(trash, 1, 10, 0);
    ASSERT_TRUE(UntilPosted([&] { return !ItemCliValidate(SALVE) && !Shown(cell(5)); }));

    const std::string sent = Realm("game items sent");
    EXPECT_NE(std::string::npos, sent.find("120 9003 11 5")) << sent;
    EXPECT_NE(std::string::npos, sent.find("111 9003")) << sent;
    const std::vector<std::string> chars = RealmRequests({ "54", "85" });
    EXPECT_EQ(std::vector<std::string>({ "85 1 11 6", "54 9002" }), chars);
    EXPECT_EQ("0", Realm("game count itemfaults"));
}

TEST_F(InvPanesRealmTest, AcceptAllTakesTheWaitingItemsAndThePaneCloses) {
    ASSERT_NO_FATAL_FAILURE(StartWithStorage());
    ASSERT_EQ("", Realm("game items aux 2"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliInvGetBagItemCount(6) == 2; }));
    const FrameId aux = GmViewShowDialog(View(), DLG_INV_AUXILIARY, true, nullptr);
    ASSERT_TRUE(aux);
    FrameSendMsg(FrameGetChild(aux, INV_AUX_CHILD_ACCEPT), CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_TRUE(UntilPosted([aux] { return !FrameIsValid(aux); })) << "gone with its last item";
    EXPECT_EQ(0u, ItemCliGetBagSlot(PARCEL)) << "in the backpack";
    EXPECT_EQ(0u, ItemCliGetBagSlot(PARCEL + 1));
    EXPECT_NE(std::string::npos, Realm("game items sent").find("121 15"));
    EXPECT_EQ("0", Realm("game count itemfaults"));
}

TEST_F(InvPanesRealmTest, AComponentDroppedOnTheSwordUpgradesItOnAccept) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const uint32_t SWORD = 9001;
    ASSERT_TRUE(ItemCliCanApplyUpgrade(SWORD, HILT));
    const FrameId window = GmViewShowDialog(View(), DLG_INVENTORY, true, nullptr);
    ASSERT_TRUE(window);
    const FrameId hand = FrameGetChild(FrameGetChild(window, INV_CHILD_EQUIPMENT), INV_EQUIP_CHILD_FIRST_CELL);
    ASSERT_EQ(SWORD, Shown(hand));

    // The hilt over the worn sword: asked about (134, answered 366), the kind told (133,
    // answered 365), and the confirmation opens.
    EXPECT_EQ(INV_ANSWER_UPGRADE, DragOnto(hand, INV_DRAG_COMPONENT, HILT));
    ASSERT_TRUE(UntilPosted([this] { return DialogGetFrame(View(), DLG_INV_UPGRADE) != 0; }));
    const FrameId dialog = DialogGetFrame(View(), DLG_INV_UPGRADE);
    FrameSendMsg(FrameGetChild(dialog, INV_UPGRADE_CHILD_ACCEPT), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(dialog));
    // The realm's answer to 136: the hilt is used up and the sword described again.
    ASSERT_TRUE(UntilPosted([] { return !ItemCliValidate(HILT); }));
    const std::string sent = Realm("game items sent");
    const size_t asked = sent.find("134 1 9001"), told = sent.find("133 "), done = sent.find("136");
    ASSERT_NE(std::string::npos, asked) << sent;
    ASSERT_NE(std::string::npos, told) << sent;
    ASSERT_NE(std::string::npos, done) << sent;
    EXPECT_TRUE(asked < told && told < done) << sent;
    EXPECT_EQ(std::string::npos, sent.find("135")) << "accepted, not declined: " << sent;
    EXPECT_EQ("0", Realm("game count itemfaults"));
}

TEST_F(InvPanesRealmTest, APouchGoesOntoTheBarAndTheBackpackSwapsWithIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game items pouch"));
    ASSERT_TRUE(UntilPosted([] { return ItemCliValidate(POUCH) && ItemCliGetBagSlot(POUCH) == 0; }));
    const FrameId window = GmViewShowDialog(View(), DLG_INVENTORY, true, nullptr);
    ASSERT_TRUE(window);
    const FrameId bar = FrameGetChild(window, INV_CHILD_BAGS);
    auto barCell = [bar](uint32_t index) { return FrameGetChild(bar, index); };
    ASSERT_EQ(BACKPACK_ITEM, Shown(barCell(0)));
    ASSERT_EQ(0u, Shown(barCell(2)));

    // The pouch, whose bag is not in use, onto the empty cell of bag slot 2: it becomes
    // that bag (113, answered 329).
    EXPECT_EQ(INV_ANSWER_MOVE, DragOnto(barCell(2), INV_DRAG_BAG_ITEM, POUCH));
    ASSERT_TRUE(UntilPosted([&] { return Shown(barCell(2)) == POUCH && ItemCliInvGetBagItem(2) == POUCH; }));
    // The backpack, holding items, onto the pouch's cell: the two bags change slots (122,
    // answered 335).
    EXPECT_EQ(INV_ANSWER_MOVE, DragOnto(barCell(2), INV_DRAG_BAG_ITEM, BACKPACK_ITEM));
    ASSERT_TRUE(UntilPosted([&] {
        return ItemCliInvGetBagItem(2) == BACKPACK_ITEM && ItemCliInvGetBagItem(0) == POUCH
            && Shown(barCell(2)) == BACKPACK_ITEM && Shown(barCell(0)) == POUCH;
    }));
    EXPECT_EQ(2u, ItemCliGetBagSlot(SALVE)) << "the salve went with its bag";

    const std::string sent = Realm("game items sent");
    EXPECT_NE(std::string::npos, sent.find("113 9005 3")) << "bag slot 2, sent as 3: " << sent;
    EXPECT_NE(std::string::npos, sent.find("122 0 2")) << sent;
    EXPECT_EQ("0", Realm("game count itemfaults"));

    // The server names slots past the carried bags (or an empty first one) in 335: each is
    // logged and dropped, the bags and the bar as they were; a fit swap after them (read
    // in order) brings the backpack back to slot 0.
    CLogLines log;
    for (const char * slots : { "2 7", "7 2", "200 0", "3 1" })
        ASSERT_EQ("", Realm(std::string("game items send 335 1 ") + slots));
    ASSERT_EQ("", Realm("game items send 335 1 2 0"));
    ASSERT_TRUE(UntilPosted([&] { return ItemCliInvGetBagItem(0) == BACKPACK_ITEM; }));
    EXPECT_EQ(POUCH, ItemCliInvGetBagItem(2));
    EXPECT_TRUE(UntilPosted([&] { return Shown(barCell(0)) == BACKPACK_ITEM && Shown(barCell(2)) == POUCH; }));
    int dropped = 0;
    for (const std::wstring & line : log.Take())
        dropped += line.compare(0, 2, L"2:") == 0 && line.find(L"Swap bags") != std::wstring::npos;
    EXPECT_EQ(4, dropped);
    ASSERT_EQ("", Realm("game items send 335 1 0 2"));
    EXPECT_TRUE(UntilPosted([&] { return ItemCliInvGetBagItem(2) == BACKPACK_ITEM; })) << "the realm's order again";
}

} // namespace gminvrealmtest

//===========================================================================
// Salvage through the realm (tests/realm/servers/itemsalvage.py): the kit dropped on the
// staff asks the server (125), whose offer (359) opens the dialog; each way out is the
// answer the realm reads.
//===========================================================================
namespace gminvrealmtest {

const uint32_t SALVAGE_KIT = 9801, SALVAGE_TARGET = 9802, FIRST_PART = 9810, FIRST_MATERIAL = 9830;

class InvSalvageRealmTest : public InvPanesRealmTest {
protected:
    // The kit over the staff's cell in the backpack, dropped.
    void Offer (const std::string & parts) {
        ASSERT_EQ("", Realm("game items salvage parts " + parts));
        ASSERT_EQ("", Realm("game items salvage"));
        ASSERT_TRUE(UntilPosted([] { return InBackpack(SALVAGE_TARGET) && InBackpack(SALVAGE_KIT); }));
        const FrameId window = GmViewShowDialog(View(), DLG_INVENTORY, true, nullptr);
        ASSERT_TRUE(window);
        FrameSendMsg(window, INV_MSG_OPEN_BAG, (void *)0, nullptr);
        const FrameId backpack = FrameGetChild(window, 0);
        ASSERT_TRUE(backpack);
        FrameId target = 0;
        for (uint32_t cell = 0; cell < 20 && !target; ++cell)
            if (Shown(FrameGetChild(backpack, cell + INV_BAG_CHILD_FIRST_CELL)) == SALVAGE_TARGET)
                target = FrameGetChild(backpack, cell + INV_BAG_CHILD_FIRST_CELL);
        ASSERT_TRUE(target) << "the staff in the backpack";
        EXPECT_EQ(INV_ANSWER_SALVAGE_RARE, DragOnto(target, INV_DRAG_SALVAGE, SALVAGE_KIT)) << "worth keeping";
        ASSERT_TRUE(UntilPosted([this] { return DialogGetFrame(View(), DLG_SALVAGE) != 0; }));
    }
    FrameId Dialog () {
        return DialogGetFrame(View(), DLG_SALVAGE);
    }
    static bool InBackpack (uint32_t item) {
        return ItemCliValidate(item) && ItemCliGetBagSlot(item) == 0;
    }
};

TEST_F(InvSalvageRealmTest, APartIsKeptADeclineChangesNothingAndMaterialsReplaceTheItem) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string asked = "125 1 " + std::to_string(SALVAGE_KIT) + " " + std::to_string(SALVAGE_TARGET);

    // Declined by the close box: the realm reads 126, the staff stays.
    ASSERT_NO_FATAL_FAILURE(Offer("2"));
    FrameClose(Dialog());
    EXPECT_FALSE(Dialog());
    // Two parts offered: the second kept.
    ASSERT_NO_FATAL_FAILURE(Offer("2"));
    const FrameId dialog = Dialog();
    FrameSendMsg(FrameGetChild(dialog, INV_SALVAGE_CHILD_LIST), CTL_FLIST_MSG_SELECT, (void *)1, nullptr);
    FrameSendMsg(FrameGetChild(dialog, INV_SALVAGE_CHILD_SALVAGE), CTLBTN_MSG_CLICK, nullptr, nullptr);
    const uint32_t kept = FIRST_PART + 3;         // the second offer's second part
    ASSERT_TRUE(UntilPosted([=] { return !ItemCliValidate(SALVAGE_TARGET) && InBackpack(kept); }));
    // No parts: the materials at once.
    ASSERT_NO_FATAL_FAILURE(Offer("0"));
    FrameSendMsg(FrameGetChild(Dialog(), INV_SALVAGE_CHILD_SALVAGE), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(Dialog());
    ASSERT_TRUE(UntilPosted([] { return !ItemCliValidate(SALVAGE_TARGET) && InBackpack(FIRST_MATERIAL + 4); }));

    const std::string sent = Realm("game items sent");
    EXPECT_EQ(asked + "|126|" + asked + "|129 1|" + asked + "|128", sent.substr(sent.find(asked))) << sent;
    EXPECT_EQ("0", Realm("game count itemfaults"));
}

// An offer of an item that cannot be salvaged (the kit itself: no formula) is declined
// (126) and the player reads why in the game view's error line (channel 7, text 2516).
TEST_F(InvSalvageRealmTest, AnOfferOfAnItemThatCannotBeSalvagedIsDeclinedWithItsNotice) {
    const uint32_t TEXT_NOT_SALVAGEABLE = 2516;
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game items salvage"));
    ASSERT_TRUE(UntilPosted([] { return InBackpack(SALVAGE_KIT); }));
    ASSERT_EQ("", Realm("game items salvage offer " + std::to_string(SALVAGE_KIT)));
    ASSERT_TRUE(UntilPosted([this] { return FrameGetChild(View(), GM_VIEW_CHILD_ERROR_TEXT) != 0; }))
        << "the notice reaches the player";
    EXPECT_EQ(std::wstring(TextFromId(TEXT_NOT_SALVAGEABLE)), CodedText(FrameGetChild(View(), GM_VIEW_CHILD_ERROR_TEXT)));
    EXPECT_FALSE(Dialog());
    ASSERT_TRUE(UntilPosted([] {
        MsgConnFlush(NetCliGetGameConn());
        return ("|" + Realm("game items sent") + "|").find("|126|") != std::string::npos;
    })) << "declined";
    EXPECT_EQ("0", Realm("game count itemfaults"));
}

// The server withdraws the offer (360): the dialog goes and the staff stays.
TEST_F(InvSalvageRealmTest, AnOfferTheServerWithdrawsClosesTheDialog) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Offer("2"));
    ASSERT_EQ("", Realm("game items salvage withdraw"));
    EXPECT_TRUE(UntilPosted([this] { return !Dialog(); })) << "withdrawn";
    EXPECT_TRUE(InBackpack(SALVAGE_TARGET));
    EXPECT_EQ("0", Realm("game count itemfaults"));
}

} // namespace gminvrealmtest
