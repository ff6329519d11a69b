// The inventory interface's services over the recording driver: the item helpers' requests
// (each as the character or item client sends it), the gold limits, display and edit, the
// split prompts, the item tooltips, the marketplace prompt and the dye dialog. The item and
// character clients are filled as the server fills them (records handed to their own
// receive procedures).
#include "vd/ui/uitest.h"
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charlocal.h"
#include "vd/const/constitem.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmtipitem.h"
#include "vd/ui/game/inventory/gmdye.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/game/marketplace/marpconfirmremoval.h"

using namespace uitest;

namespace gminvtest {

// These numbers come back as plain decimal text in the expected request strings, so a change here
// must be carried into those strings. For example "55 32 50" holds HERO_AGENT and then SWORD, and
// "120 52 12 1" holds STACK, the id of the second bag and the place.
const uint32_t PLAYER    = 1;
const uint32_t OWN_AGENT = 21;
const uint32_t INV       = itemfeed::INVENTORY;
const uint32_t EQUIP_BAG = itemfeed::EQUIP_BAG;
const uint32_t HERO_INV  = 77, HERO_EQUIP_BAG = 78, HERO_AGENT = 32;
// A bag's slot and its id differ on purpose in the checks: callers pass the slot, requests carry
// the id. Slot 2 given to GmItemMoveToBag must appear as 12 in the record, so a helper that sent
// the slot itself would fail.
const uint32_t BACKPACK  = 11, SECOND_BAG = 12;     // bag ids of slots 0 and 2
const uint32_t BACKPACK_ITEM = 40, EMPTY_BAG_ITEM = 41;
const uint32_t SWORD = 50, HELM = 51, STACK = 52, HERO_HELM = 53;
const uint32_t WEAPON_TYPE = 2, HELM_TYPE = 4, PLAIN_TYPE = 0;

typedef std::vector<std::string> Sent;
// These lists sit at namespace scope because the send traces and the frame procedure are plain
// functions that get no pointer to the fixture. Records of the character client and of the item
// client go into the same s_sent, in sending order, so a request sent through the wrong client or
// an extra one shows up as well.
inline Sent s_sent;
inline std::vector<FrameNotifyMsg> s_notes;

// Turns a record into its 32-bit words in decimal, parted by single spaces. A tail shorter than 4
// bytes is dropped: 10 bytes give two words. The words are copied out with memcpy, so the record
// needs no particular alignment.
std::string Words (const void * record, unsigned bytes) {
    std::ostringstream line;
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        memcpy(&word, (const uint8_t *)record + i, 4);
        line << (i ? " " : "") << word;
    }
    return line.str();
}
void OnCharSend (const void * record, unsigned bytes) {
    s_sent.push_back(Words(record, bytes));
}
// The item client's trace hands over the size first and the record second, the reverse of the
// character client's, so the two callbacks cannot be merged into one.
void OnItemSend (unsigned bytes, const void * record) {
    s_sent.push_back(Words(record, bytes));
}
// Swapping leaves s_sent empty, so the next check sees just what was sent since this call. Tests
// also call it without using the result, to throw away what their preparation sent.
Sent TakeSent () {
    Sent sent;
    sent.swap(s_sent);
    return sent;
}

// A parent that keeps what its children tell it (the controls' own notifications, from 6).
uint32_t RecorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The notice is stored by value, because the struct that data points to may live on the
    // sender's stack, as it does in Notify below. Notices with ids below 6 are not recorded, but
    // they still reach FrameDefProc like the rest.
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && ((const FrameNotifyMsg *)data)->notifyId >= 6)
        s_notes.push_back(*(const FrameNotifyMsg *)data);
    return FrameDefProc(hdr, data, result);
}

// Hands a server message to the character client's own receive handler, found by comparing the
// first word with the first command of each table entry. An unknown message gives -1, which the
// ASSERT_EQ(1, ...) around the calls turns into a failure. The list must hold at least the message
// number, since words[0] is read without a check.
int CharMsg (std::vector<uint32_t> words) {
    unsigned count;
    const MsgDef * defs = CharMsgRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    return -1;
}

// Builds the item description passed to itemfeed::DescribeDetail. Items differ here in type, flags
// and dye colours; the file word is 100 for every one, so nothing tested here can depend on it.
itemfeed::Summary Sum (uint32_t type, uint32_t flags = 0, uint32_t dyeColors = 0) {
    itemfeed::Summary s;
    s.fileWord = 100;
    s.type = type;
    s.flags = flags;
    s.dyeColors = dyeColors;
    return s;
}

// Copies a coded text up to its terminator so that it can be compared by content. A null pointer
// becomes an empty string instead of being read.
std::wstring Coded (const CodedString * coded) {
    return coded ? std::wstring(coded) : std::wstring();
}

// The player (agent 21) with equipment, a backpack in slot 0 (item 40, 4 places) and a
// second bag in slot 2; hero 4 (agent 32) with an inventory of its own.
class GmInventoryTest : public UiTest {
protected:
    // The order matters: the item client is emptied first, then the player, bags and hero are fed
    // in, and the send traces go in last. Tests therefore start with empty lists and with the
    // world already in place.
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        AddComposites();
        ItemCliReset();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        CharCliPlayerRow(PLAYER)->agent = OWN_AGENT;
        itemfeed::Inventory(INV);
        // Both bag items are described before the bags that name them, so that each bag refers to
        // an item the client already knows.
        itemfeed::DescribeDetail(BACKPACK_ITEM, Sum(ITEM_TYPE_BAG));
        itemfeed::DescribeDetail(EMPTY_BAG_ITEM, Sum(ITEM_TYPE_BAG));
        itemfeed::Bag(INV, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 4, BACKPACK_ITEM);
        // Slot 1 gets no bag. Nothing is placed in this bag by the base set-up, which lets the
        // move test treat item 41 as an empty bag in use.
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 2, SECOND_BAG, 4, EMPTY_BAG_ITEM);
        // Message 115 brings in hero 4, and 114 then ties that hero to agent 32 and inventory 77.
        // The mapping tests and the requests made for a hero rest on this pair. A handler that
        // accepts its message returns 1.
        ASSERT_EQ(1, CharMsg({ 115, 4, 3, 0, 0, 904, 954, 0, 0 }));
        ASSERT_EQ(1, CharMsg({ 114, 4, HERO_AGENT, HERO_INV, 1 }));
        itemfeed::Inventory(HERO_INV, 1);
        itemfeed::Bag(HERO_INV, ITEM_BAG_TYPE_EQUIP, 0, HERO_EQUIP_BAG, ITEM_EQUIP_SLOTS);
        // Controls under test are created as children of this frame, so what they notify passes
        // through RecorderProc and lands in s_notes.
        m_parent = FrameCreate(Root(), 0, 960, RecorderProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 600, 400 });
        CharMsgSetSendTrace(OnCharSend);
        ItemMsgSetSendTrace(OnItemSend);
        s_sent.clear();
        s_notes.clear();
    }
    void TearDown () override {
        // The traces come off first, so nothing sent during the clean-up is recorded. The frames
        // are destroyed while the item and character clients still hold their data, since controls
        // may look at it as they go.
        CharMsgSetSendTrace(nullptr);
        ItemMsgSetSendTrace(nullptr);
        FrameDestroy(m_parent);
        ItemCliReset();
        CharCliContextReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // The gold on hand, then in storage, set as the server moves it (add or remove).
    static void Gold (uint32_t onHand, uint32_t stored) {
        // Both amounts are read before anything is sent, and the client is moved by the
        // difference. From 2500 on hand to 7, message 338 goes in with 2493; a rise would use 323.
        // An amount that is already right sends no message. A failed ASSERT in here ends Gold
        // itself, not the test that called it.
        const uint32_t hand = ItemCliGetGold(), storage = ItemCliGetStorageGold();
        if (onHand != hand) {
            ASSERT_EQ(1, itemfeed::Words({ onHand > hand ? 323u : 338u, INV,
                onHand > hand ? onHand - hand : hand - onHand }));
        }
        if (stored != storage) {
            ASSERT_EQ(1, itemfeed::Words({ stored > storage ? 324u : 339u, INV,
                stored > storage ? stored - storage : storage - stored }));
        }
    }
    // A child's notification as the child raises it.
    static void Notify (FrameId frame, uint32_t childCode, uint32_t notifyId, uintptr_t value1 = 0) {
        // The notice goes straight to the parent with the child's id and code filled in; the child
        // itself is not touched. A test that needs the child in a certain state has to set it
        // beforehand, as Type does with the text.
        FrameNotifyMsg notify = { FrameGetChild(frame, childCode), childCode, notifyId, value1, 0, 0 };
        FrameMsgSend(FrameFromPublicId(frame), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }
    // An engine message, as the frame layer sends it.
    static void Engine (FrameId frame, uint32_t msgId, void * data) {
        FrameMsgSend(FrameFromPublicId(frame), msgId, data, nullptr);
    }
    // Empties s_notes in the same way as TakeSent does the requests. Tests call it just before the
    // step they check, so that notices raised while a control was created or prepared are not
    // counted.
    static std::vector<FrameNotifyMsg> TakeNotes () {
        std::vector<FrameNotifyMsg> notes;
        notes.swap(s_notes);
        return notes;
    }
    static std::wstring EditText (FrameId edit) {
        // The buffer starts zeroed, so an edit with no text reads back as an empty string. The
        // texts compared here are far shorter than its 32 characters.
        wchar_t text[32] = {};
        CtlEditGetText(edit, 32, text);
        return text;
    }
    static void Type (FrameId frame, uint32_t childCode, const wchar_t text[]) {
        // The text must be in the box before the change is announced, because the parent reads the
        // box when it handles the notice.
        CtlEditSetText(FrameGetChild(frame, childCode), text);
        Notify(frame, childCode, CTL_EDIT_NOTIFY_CHANGED);
    }
    // Reads a plain text control; MarkupOf below does the same for a markup control, which answers
    // a different message. The gold displays and the dye warning need this one, the tooltips and
    // the marketplace prompt the other. An array without elements is turned into an empty string,
    // without using its pointer.
    static std::wstring CodedTextOf (FrameId text) {
        TArray<wchar_t> coded;
        FrameSendMsg(text, CTLTEXT_MSG_GET_CODED, nullptr, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    static std::wstring MarkupOf (FrameId text) {
        TArray<wchar_t> coded;
        FrameSendMsg(text, CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }

    FrameId m_parent = 0;
};

//===========================================================================
// Item helpers
//===========================================================================
TEST_F(GmInventoryTest, MaskTestsAndTheAgentInventoryMapping) {
    // The rows place the weapon group in the low two bits and the armor group in bits 2 to 8 (0x4
    // to 0x100). One bit of a group is enough, as 0x2 and 0x100 show, and the groups do not
    // exclude each other: 0x1FF counts as both, 0 as neither.
    const struct { uint32_t mask; bool armor, weapon; } s_masks[] = {
        { 0x3, false, true }, { 0x2, false, true }, { 0x4, true, false }, { 0x100, true, false },
        { 0x1FC, true, false }, { 0, false, false }, { 0x1FF, true, true },
    };
    for (const auto & c : s_masks) {
        EXPECT_EQ(c.armor, GmItemEquipMaskIsArmor(c.mask)) << c.mask;
        EXPECT_EQ(c.weapon, GmItemEquipMaskIsWeapon(c.mask)) << c.mask;
    }
    // The mapping is checked in both directions, for the player and for the hero. 0 is the answer
    // for an inventory or an agent that belongs to neither, so 0 cannot serve as a valid id.
    EXPECT_EQ((uint32_t)OWN_AGENT, GmItemGetInventoryAgent(INV));
    EXPECT_EQ(HERO_AGENT, GmItemGetInventoryAgent(HERO_INV));
    EXPECT_EQ(0u, GmItemGetInventoryAgent(99));
    EXPECT_EQ(INV, GmItemGetAgentInventory(OWN_AGENT));
    EXPECT_EQ(HERO_INV, GmItemGetAgentInventory(HERO_AGENT));
    EXPECT_EQ(0u, GmItemGetAgentInventory(99)) << "no hero of the player";
}

TEST_F(GmInventoryTest, EachHelperSendsItsRequest) {
    itemfeed::DescribeDetail(SWORD, Sum(WEAPON_TYPE));
    itemfeed::DescribeDetail(HELM, Sum(HELM_TYPE));
    itemfeed::DescribeDetail(STACK, Sum(PLAIN_TYPE), 10);
    itemfeed::DescribeDetail(HERO_HELM, Sum(HELM_TYPE));
    itemfeed::DescribeDetail(60, Sum(PLAIN_TYPE));
    // These placements decide what the cases may do. The backpack now holds items, so its own bag
    // item must refuse to move, while the second bag stays empty and may. Both helms sit in
    // equipment place 4, which is the 4 in requests such as "85 4 12 0": they name the place, not
    // the item.
    itemfeed::Place(INV, SWORD, BACKPACK, 0);
    itemfeed::Place(INV, STACK, BACKPACK, 1);
    itemfeed::Place(INV, HELM, EQUIP_BAG, 4);
    itemfeed::Place(HERO_INV, HERO_HELM, HERO_EQUIP_BAG, 4);
    itemfeed::Place(INV, 60, BACKPACK, 2);
    // Drops whatever the feeding above may have sent, so that the first case is compared with its
    // own request alone.
    TakeSent();
    // The acts are plain function pointers, so their lambdas capture nothing and use constants
    // only. An empty list in sent means that the call must send nothing at all.
    struct Case {
        const char * what;
        Sent         sent;
        void (* act) ();
    } const s_cases[] = {
        { "equip on the player: 54 with the item only", { "54 50" }, [] { GmItemEquip(SWORD, OWN_AGENT); } },
        { "equip on a hero: 55 with the agent, then the item", { "55 32 50" },
          [] { GmItemEquip(SWORD, HERO_AGENT); } },
        { "equip on an agent that is no hero: nothing", {}, [] { GmItemEquip(SWORD, 99); } },
        { "3 of a stack of 10: the partial move", { "123 52 3 12 255" },
          [] { GmItemMoveToBag(STACK, 3, 2, GM_ITEM_SLOT_ANY); } },
        { "10 of 10: the whole stack", { "120 52 12 1" }, [] { GmItemMoveToBag(STACK, 10, 2, 1); } },
        { "a bag in use that holds items never moves", {}, [] { GmItemMoveToBag(BACKPACK_ITEM, 1, 2, 0); } },
        { "an empty bag in use: the bag request", { "131 41 11 4" },
          [] { GmItemMoveToBag(EMPTY_BAG_ITEM, 1, 0, 3); } },
        { "the player's helm into bag 2: message 85", { "85 4 12 0" }, [] { GmItemMoveToBag(HELM, 1, 2, 0); } },
        { "a hero's helm into bag 2: message 86 with the hero", { "86 32 4 12 1" },
          [] { GmItemMoveToBag(HERO_HELM, 1, 2, 1); } },
        { "unequip from a hero", { "86 32 0 11 255" },
          [] { GmItemUnequipToBag(HERO_AGENT, 0, 0, GM_ITEM_SLOT_ANY); } },
        { "unequip from the player", { "85 4 11 2" }, [] { GmItemUnequipToBag(OWN_AGENT, 4, 0, 2); } },
    };
    // The cases share one world and no server reply is fed in between, so an item asked to move
    // still lies where it was placed. In "123 52 3 12 255", 52 is the stack, 3 the count, 12 the
    // id of the bag in slot 2 and 255 stands for any place. Asking for all 10 of 10 switches to
    // message 120, which has no count.
    for (const Case & c : s_cases) {
        c.act();
        EXPECT_EQ(c.sent, TakeSent()) << c.what;
    }
}

//===========================================================================
// Gold
//===========================================================================
TEST_F(GmInventoryTest, DepositAndWithdrawalLimits) {
    // The rows follow two rules. A deposit is the smaller of the gold on hand and the room left
    // below 1,000,000 in storage; a withdrawal is the smaller of the stored gold and the room left
    // below 100,000 on hand. With 70000 and 40000 the deposit is 70000, and the withdrawal is
    // 100000 - 70000 = 30000.
    const struct { uint32_t onHand, stored, deposit, withdraw; } s_cases[] = {
        { 99999, 50, 99999, 1 },
        { 100000, 50, 100000, 0 },
        { 500, 999999, 1, 99500 },
        { 500, 1000000, 0, 99500 },
        { 99999, 0, 99999, 0 },
        { 0, 0, 0, 0 },
        { 70000, 40000, 70000, 30000 },
    };
    for (const auto & c : s_cases) {
        // Gold moves on from the previous row's amounts, so the table also runs through both
        // adding and removing. From the fourth row to the fifth the gold on hand rises by 99499
        // while storage falls by 1000000.
        Gold(c.onHand, c.stored);
        EXPECT_EQ(c.deposit, GmGoldGetDepositLimit()) << c.onHand << " " << c.stored;
        EXPECT_EQ(c.withdraw, GmGoldGetWithdrawLimit()) << c.onHand << " " << c.stored;
    }
}

TEST_F(GmInventoryTest, GoldEditArithmeticTypingAndSteps) {
    // The fields are the present value, the minimum and the maximum, in that order.
    const GmGoldEditRange range = { 3456, 0, 20000 };
    uint32_t total = 0;
    EXPECT_TRUE(GmGoldEditTyped(range, true, 12, &total));
    EXPECT_EQ(12456u, total) << "platinum 12 keeps the gold part";
    // A typed number replaces its own part of the value and keeps the other one. Here the 3
    // platinum of 3456 stay and 1500 takes the place of 456, giving 3000 + 1500 = 4500.
    EXPECT_TRUE(GmGoldEditTyped(range, false, 1500, &total));
    EXPECT_EQ(4500u, total) << "a gold number of 1000 or more adds to the total";
    EXPECT_FALSE(GmGoldEditTyped(range, true, 21, &total)) << "beyond the maximum";
    // Platinum 2 would make 2456, which lies under the minimum of 3000. Typed values out of range
    // are refused, not clamped, unlike the steps below.
    EXPECT_FALSE(GmGoldEditTyped({ 3456, 3000, 20000 }, true, 2, &total)) << "below the minimum";
    EXPECT_FALSE(GmGoldEditTyped(range, true, 0xFFFFFFFF, &total)) << "past 32 bits";

    const struct { GmGoldEditRange range; uint32_t unit; int direction; uint32_t value; } s_steps[] = {
        { { 500, 0, 5000 }, 1000, -1, 500 },            // down below 0: nothing
        { { 500, 0, 5000 }, 1, -1, 499 },
        { { 4500, 0, 5000 }, 1000, 1, 5000 },           // up near the maximum stops there
        { { 0xFFFFFFF0, 0, 0xFFFFFFF8 }, 1000, 1, 0xFFFFFFF8 },  // past 32 bits: the maximum
        { { 10, 20, 50 }, 1, 1, 20 },                   // clamped up to the minimum
    };
    // A step down that would pass 0 leaves the value alone, so 500 less 1000 stays 500, whereas a
    // step up stops at the maximum: 4500 + 1000 gives 5000. In the row near the top of 32 bits a
    // plain sum would wrap round to 984, so the overflow has to be noticed before the result is
    // compared with the maximum.
    for (const auto & c : s_steps)
        EXPECT_EQ(c.value, GmGoldEditStep(c.range, c.unit, c.direction)) << c.range.value << " " << c.unit;
}

TEST_F(GmInventoryTest, GoldEditBoxesFollowTypingSpinnersAndFallingGold) {
    // The gold is set before the edit is created, because an edit of the on-hand style takes its
    // maximum from the gold on hand.
    Gold(20000, 0);
    const FrameId edit = FrameCreate(m_parent, GM_GOLD_EDIT_STYLE_ON_HAND, 1, GmGoldEditProc, nullptr, nullptr);
    const FrameId gold = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_GOLD);
    const FrameId plat = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_PLAT);
    uint32_t value = 1, maximum = 0;
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM, nullptr, &maximum);
    EXPECT_EQ(20000u, maximum);
    TakeNotes();
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_VALUE, (void *)(uintptr_t)3456, nullptr);
    EXPECT_EQ(L"3", EditText(plat));
    EXPECT_EQ(L"456", EditText(gold));
    EXPECT_TRUE(TakeNotes().empty()) << "messages notify nothing";

    // 12 platinum joins the 456 gold still in the other box, so the value is 12456. Unlike the
    // value set by message above, a typed one is announced to the parent, with the whole new value
    // and not just the part that was typed.
    Type(edit, GM_GOLD_EDIT_CHILD_PLAT, L"12");
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
    EXPECT_EQ(12456u, value);
    std::vector<FrameNotifyMsg> notes = TakeNotes();
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(GM_GOLD_EDIT_NOTIFY_VALUE, notes[0].notifyId);
    EXPECT_EQ(12456u, notes[0].value1);

    // 21 platinum would make 21456, above the maximum of 20000. The old value stays, and since
    // nothing changed there is no notice either.
    Type(edit, GM_GOLD_EDIT_CHILD_PLAT, L"21");
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
    EXPECT_EQ(12456u, value) << "beyond the maximum: refused";
    EXPECT_EQ(L"12", EditText(plat)) << "both boxes rewritten";
    EXPECT_EQ(L"456", EditText(gold));
    EXPECT_TRUE(TakeNotes().empty());

    // On these spinners the start step raises and the end step lowers. One platinum up takes 12456
    // to 13456, then one gold down gives 13455.
    Notify(edit, GM_GOLD_EDIT_CHILD_PLAT_SPIN, CTL_SCROLL_NOTIFY_STEP_START);
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
    EXPECT_EQ(13456u, value);
    Notify(edit, GM_GOLD_EDIT_CHILD_GOLD_SPIN, CTL_SCROLL_NOTIFY_STEP_END);
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
    EXPECT_EQ(13455u, value);
    EXPECT_EQ(L"455", EditText(gold));
    // Drops the notices of the two spinner steps, so the count of two below covers the fall of the
    // gold alone.
    TakeNotes();

    // The gold on hand falls below the value: 6 with the new value, then 7; at 0 with a
    // minimum of 1, 8 as well.
    Gold(5000, 0);
    notes = TakeNotes();
    ASSERT_EQ(2u, notes.size());
    EXPECT_EQ(GM_GOLD_EDIT_NOTIFY_VALUE, notes[0].notifyId);
    EXPECT_EQ(5000u, notes[0].value1);
    EXPECT_EQ(GM_GOLD_EDIT_NOTIFY_MAXIMUM, notes[1].notifyId);
    EXPECT_EQ(L"5", EditText(plat));
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, (void *)(uintptr_t)1, nullptr);
    Gold(0, 0);
    notes = TakeNotes();
    ASSERT_FALSE(notes.empty());
    // With no gold the maximum of 0 lies below the minimum of 1, so no amount is possible. Other
    // notices may come before this one, which is why just the last is checked. The gold split
    // prompt closes itself on this condition.
    EXPECT_EQ(GM_GOLD_EDIT_NOTIFY_NOTHING, notes.back().notifyId);

    // Unfollowed, the gold no longer moves the maximum.
    FrameSendMsg(edit, GM_GOLD_EDIT_MSG_FOLLOW, nullptr, nullptr);
    Gold(9000, 0);
    EXPECT_TRUE(TakeNotes().empty());
    FrameDestroy(edit);
}

TEST_F(GmInventoryTest, GoldDisplayShowsPartsFollowsGoldAndTurnsRed) {
    // Builds the coded text expected for a number. Comparing coded texts avoids depending on how
    // the number would finally be spelled on screen.
    const auto number = [](uint32_t n) { return Coded(TextEncode(4, TEXT_PARAM_NUM_FIRST, n, 0)); };
    const struct { uint32_t styles, amount; bool platinumShown; uint32_t plat, gold; } s_cases[] = {
        { 0, 999, false, 0, 999 },
        { 0, 1000, true, 1, 0 },
        { GM_GOLD_STYLE_SHOW_PLATINUM, 0, true, 0, 0 },
        { 0, 123456, true, 123, 456 },
    };
    // The platinum part is the amount divided by 1000 and the gold part is the rest: 123456 shows
    // 123 and 456. The platinum text and coin are hidden together below 1000, unless the style
    // asks for them, as the row with amount 0 does.
    for (const auto & c : s_cases) {
        const FrameId display = FrameCreate(m_parent, c.styles, 2, GmGoldProc, nullptr, nullptr);
        FrameSendMsg(display, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)c.amount, nullptr);
        EXPECT_EQ(c.platinumShown, FrameIsShown(FrameGetChild(display, GM_GOLD_CHILD_PLAT_TEXT))) << c.amount;
        EXPECT_EQ(c.platinumShown, FrameIsShown(FrameGetChild(display, GM_GOLD_CHILD_PLAT_COIN))) << c.amount;
        EXPECT_EQ(number(c.gold), CodedTextOf(FrameGetChild(display, GM_GOLD_CHILD_GOLD_TEXT))) << c.amount;
        if (c.platinumShown) {
            EXPECT_EQ(number(c.plat), CodedTextOf(FrameGetChild(display, GM_GOLD_CHILD_PLAT_TEXT))) << c.amount;
        }
        FrameDestroy(display);
    }

    // On hand: follows 0x100000EA; its coins drag gold on hand.
    Gold(2500, 70);
    // No amount is sent to this display. It reads the 2500 on hand, so its gold part is 500, and
    // the 70 in storage do not count.
    const FrameId onHand = FrameCreate(m_parent, GM_GOLD_STYLE_ON_HAND, 3, GmGoldProc, nullptr, nullptr);
    EXPECT_EQ(number(500), CodedTextOf(FrameGetChild(onHand, GM_GOLD_CHILD_GOLD_TEXT)));
    // Whether the coin can be dragged is visible in its enabled state; the no-drag style further
    // down leaves the same coin disabled.
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(onHand, GM_GOLD_CHILD_GOLD_COIN)));
    Gold(7, 70);
    EXPECT_EQ(number(7), CodedTextOf(FrameGetChild(onHand, GM_GOLD_CHILD_GOLD_TEXT)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(onHand, GM_GOLD_CHILD_PLAT_TEXT)));
    const FrameId noDrag = FrameCreate(m_parent, GM_GOLD_STYLE_ON_HAND | GM_GOLD_STYLE_NO_DRAG, 4, GmGoldProc,
        nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(noDrag, GM_GOLD_CHILD_GOLD_COIN)));

    // A price equal to the gold available is not red; one more is; the account style
    // counts storage too.
    const auto color = [](FrameId display) {
        uint32_t argb = 0;
        FrameSendMsg(FrameGetChild(display, GM_GOLD_CHILD_GOLD_TEXT), CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    };
    const FrameId price = FrameCreate(m_parent, GM_GOLD_STYLE_AFFORDABILITY, 5, GmGoldProc, nullptr, nullptr);
    const FrameId account = FrameCreate(m_parent, GM_GOLD_STYLE_AFFORDABILITY_WITH_ACCOUNT, 6, GmGoldProc, nullptr,
        nullptr);
    // 7 gold are on hand and 70 in storage, so 7 and 77 are the highest amounts the two styles can
    // still pay. The next pair, 8 and 78, is one above each limit.
    FrameSendMsg(price, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)7, nullptr);
    FrameSendMsg(account, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)77, nullptr);
    EXPECT_EQ(GM_GOLD_COLOR, color(price));
    EXPECT_EQ(GM_GOLD_COLOR, color(account));
    FrameSendMsg(price, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)8, nullptr);
    FrameSendMsg(account, GM_GOLD_MSG_SET_AMOUNT, (void *)(uintptr_t)78, nullptr);
    EXPECT_EQ(GM_GOLD_COLOR_UNAFFORDABLE, color(price));
    EXPECT_EQ(GM_GOLD_COLOR_UNAFFORDABLE, color(account));
    // One more gold on hand lifts both limits, to 8 and 78. Nothing is sent to the displays, so
    // their colours must change through the gold notice alone.
    Gold(8, 70);
    EXPECT_EQ(GM_GOLD_COLOR, color(price)) << "recoloured when the gold changes";
    EXPECT_EQ(GM_GOLD_COLOR, color(account));
}

//===========================================================================
// Split prompts
//===========================================================================
TEST_F(GmInventoryTest, ItemSplitCountsFollowsTheStackAndClosesSilently) {
    itemfeed::DescribeDetail(STACK, Sum(PLAIN_TYPE), 5);
    itemfeed::Place(INV, STACK, BACKPACK, 1);
    GmItemSplit create = { STACK, TextFromId(32942), TextFromId(32945) };
    FrameId prompt = FrameCreate(m_parent, 0, 7, GmItemSplitProc, &create, nullptr);
    const FrameId edit = FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_EDIT);
    const FrameId ok = FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_OK);
    EXPECT_EQ(L"1", EditText(edit));
    EXPECT_TRUE(FrameIsEnabled(ok));

    // The count starts at 1, which is also its lowest value, so the step down has nowhere to go.
    // The edit shows the result, since the prompt and not the spinner holds the count.
    Notify(prompt, GM_ITEM_SPLIT_CHILD_SPINNER, CTL_SCROLL_NOTIFY_STEP_END);
    EXPECT_EQ(L"1", EditText(edit)) << "down from 1 does nothing";
    FrameSendMsg(FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_MAX), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(L"5", EditText(edit));
    Notify(prompt, GM_ITEM_SPLIT_CHILD_SPINNER, CTL_SCROLL_NOTIFY_STEP_START);
    EXPECT_EQ(L"5", EditText(edit)) << "up past the stack does nothing";

    // Typed: beyond the stack keeps the count; a leading 0 is still decimal; 0 or nothing
    // disables OK.
    const struct { const wchar_t * typed; const wchar_t * shown; bool ok; } s_typed[] = {
        { L"4", L"4", true }, { L"12", L"4", true }, { L"010", L"4", true }, { L"03", L"3", true },
        { L"0", L"", false }, { L"", L"", false }, { L"2", L"2", true },
    };
    // The rows run in order against the same prompt, so the 4 shown after "12" and "010" is the
    // count accepted in the first row: both go beyond the stack of 5. The last row shows that OK
    // comes back once a valid count follows an empty box.
    for (const auto & c : s_typed) {
        Type(prompt, GM_ITEM_SPLIT_CHILD_EDIT, c.typed);
        EXPECT_EQ(c.shown, EditText(edit)) << c.typed;
        EXPECT_EQ(c.ok, FrameIsEnabled(ok)) << c.typed;
    }
    uint32_t parsed = 0;
    // The typed row for "010" cannot settle how it is read, because octal 8 would exceed the stack
    // of 5 just as decimal 10 does. Asking the parser directly does.
    EXPECT_TRUE(GmItemSplitParseCount(L"010", &parsed));
    EXPECT_EQ(10u, parsed) << "decimal, as the gold edit reads";

    // The stack shrinks to 3 while 4 is shown: 3, and Max relabelled.
    Type(prompt, GM_ITEM_SPLIT_CHILD_EDIT, L"4");
    // The broadcast carries nothing but the item's id, so the new count has to be in the item
    // client before it goes out.
    itemfeed::Detail(STACK, 3);
    Broadcast(UI_MSG_ITEM_UPDATED, std::vector<uint32_t>{ STACK }.data());
    EXPECT_EQ(L"3", EditText(edit));

    // The target round trip, then OK: 6 with {item, count} and the prompt goes.
    GmItemSplitTarget target = { 2, 1 }, back = { -1, 0 };
    FrameSendMsg(prompt, GM_ITEM_SPLIT_MSG_SET_TARGET, &target, nullptr);
    FrameSendMsg(prompt, GM_ITEM_SPLIT_MSG_GET_TARGET, nullptr, &back);
    EXPECT_EQ(2, back.bag);
    EXPECT_EQ(1u, back.slot);
    TakeNotes();
    FrameSendMsg(ok, CTLBTN_MSG_CLICK, nullptr, nullptr);
    std::vector<FrameNotifyMsg> notes = TakeNotes();
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(GM_SPLIT_NOTIFY_ACCEPT, notes[0].notifyId);
    EXPECT_FALSE(FrameIsValid(prompt));

    // The item leaves its bag while a prompt is open: gone without a word.
    prompt = FrameCreate(m_parent, 0, 7, GmItemSplitProc, &create, nullptr);
    TakeNotes();
    // The words are the inventory, the item, the bag's slot (0, not the id 11) and the place
    // within the bag. They must match where the stack was placed at the start of the test.
    const uint32_t left[] = { INV, STACK, 0, 1 };
    Broadcast(UI_MSG_ITEM_BAG_LEFT, left);
    EXPECT_FALSE(FrameIsValid(prompt));
    EXPECT_TRUE(TakeNotes().empty());
}

TEST_F(GmInventoryTest, GoldSplitTakesTheMaximumAndClosesWhenNothingCanMove) {
    Gold(3000, 999999);
    GmGoldSplit create = { TextFromId(809), TextFromId(808) };
    const FrameId prompt = FrameCreate(m_parent, 0, 8, GmGoldSplitProc, &create, nullptr);
    const FrameId ok = FrameGetChild(prompt, GM_GOLD_SPLIT_CHILD_OK);
    EXPECT_FALSE(FrameIsEnabled(ok)) << "disabled at first";
    // Without the deposit style the nearly full storage sets no limit, so Max takes the whole 3000
    // on hand. OK becomes usable once there is an amount to move.
    FrameSendMsg(FrameGetChild(prompt, GM_GOLD_SPLIT_CHILD_MAX), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_TRUE(FrameIsEnabled(ok));
    TakeNotes();
    FrameSendMsg(ok, CTLBTN_MSG_CLICK, nullptr, nullptr);
    std::vector<FrameNotifyMsg> notes = TakeNotes();
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(3000u, notes[0].value1) << "the gold on hand";
    EXPECT_FALSE(FrameIsValid(prompt));

    // A deposit into a storage holding 999,999 may move 1; a full one nothing: that
    // prompt goes by itself.
    const FrameId deposit = FrameCreate(m_parent, GM_GOLD_SPLIT_STYLE_DEPOSIT, 9, GmGoldSplitProc, &create, nullptr);
    uint32_t maximum = 0;
    FrameSendMsg(FrameGetChild(deposit, GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_GET_MAXIMUM, nullptr, &maximum);
    EXPECT_EQ(1u, maximum);
    Gold(3000, 1000000);
    EXPECT_FALSE(FrameIsValid(deposit)) << "the edit said nothing can be moved";
    const FrameId full = FrameCreate(m_parent, GM_GOLD_SPLIT_STYLE_DEPOSIT, 10, GmGoldSplitProc, &create, nullptr);
    // Here nothing can be moved from the start. The prompt is not required to be gone by the time
    // FrameCreate returns, so the test waits for it rather than checking at once.
    EXPECT_TRUE(Until([&] { return !FrameIsValid(full); }));
}

//===========================================================================
// Tooltips
//===========================================================================
TEST_F(GmInventoryTest, TooltipsNameDescribeCapAndRebuild) {
    itemfeed::DescribeDetail(STACK, Sum(PLAIN_TYPE), 250, L"Arrow");
    itemfeed::Place(INV, STACK, BACKPACK, 1);
    const uint32_t record[] = { STACK, 255 };
    const FrameId tip = FrameCreate(m_parent, 0, 11, GmTipItemProc, (void *)record, nullptr);
    const FrameId name = FrameGetChild(tip, GM_TIP_ITEM_CHILD_NAME);
    const FrameId desc = FrameGetChild(tip, GM_TIP_ITEM_CHILD_DESC);
    ASSERT_TRUE(name && desc);
    TArray<wchar_t> built, builtDesc;
    // The expected text comes from the item client with the same item and the same 255 as in the
    // tip's record, so the tip is compared with what the client builds and not with a fixed
    // wording.
    ItemCliBuildName(STACK, 255, 0, 0, &built, &builtDesc);
    EXPECT_EQ(std::wstring(built.Ptr()), MarkupOf(name));
    if (!builtDesc.Count() || !builtDesc[0]) {
        EXPECT_EQ(Coded(TextFromId(1)), MarkupOf(desc)) << "text 1 for no description";
    }
    FrameSizeF size = { 0, 0 };
    // Room for 800 by 600 is offered, far more than the cap, so the cap itself decides the width.
    // The extra half pixel allows for rounding.
    FrameMeasure(tip, &size, { 800, 600 });
    EXPECT_LE(size.w, 400.5f) << "an offered 800 is capped at 400";

    // The stack tip: 250 in stacks of 100 is two stacks (1060); 50 under one (1061).
    const uint32_t stack[] = { STACK, 100, 255 };
    const FrameId stackTip = FrameCreate(m_parent, 0, 12, GmTipItemStackProc, (void *)stack, nullptr);
    const std::wstring arrow = Coded(ItemCliGetName(STACK, 255, 0));
    // After the text id the arguments come in pairs, a parameter and its value, up to the closing
    // 0. Here parameter 1 is the number of stacks and parameter 2 the stack size: 250 / 100 gives
    // 2, and the remaining 50 do not appear.
    EXPECT_EQ(Coded(TextEncode(1060, TEXT_PARAM_CODED_FIRST, arrow.c_str(), 1, 2, 2, 100, 0)),
        MarkupOf(FrameGetChild(stackTip, GM_TIP_ITEM_CHILD_STACK)));
    itemfeed::Detail(STACK, 50, L"Arrow");
    Broadcast(UI_MSG_ITEM_UPDATED, std::vector<uint32_t>{ STACK }.data());
    // The name is asked for again after the count has changed, so that the comparison uses the
    // name belonging to 50 items and not the one read at 250.
    const std::wstring arrows = Coded(ItemCliGetName(STACK, 255, 0));
    EXPECT_EQ(Coded(TextEncode(1061, TEXT_PARAM_CODED_FIRST, arrows.c_str(), 1, 100, 0)),
        MarkupOf(FrameGetChild(stackTip, GM_TIP_ITEM_CHILD_STACK))) << "rebuilt on 0x10000104";

    // A PvP tip keeps its text when an item whose id equals its index changes.
    const uint32_t pvp[] = { 5, 255 };
    const FrameId pvpTip = FrameCreate(m_parent, 0, 13, GmTipItemPvpProc, (void *)pvp, nullptr);
    const std::wstring before = MarkupOf(FrameGetChild(pvpTip, GM_TIP_ITEM_CHILD_NAME));
    itemfeed::DescribeDetail(5, Sum(PLAIN_TYPE), 1, L"Other");
    Broadcast(UI_MSG_ITEM_UPDATED, std::vector<uint32_t>{ 5 }.data());
    EXPECT_EQ(before, MarkupOf(FrameGetChild(pvpTip, GM_TIP_ITEM_CHILD_NAME)));

    // An item that goes keeps the tip's text (no assertion); an index past the tables
    // shows nothing.
    itemfeed::KeptRemoved(0, STACK);
    Broadcast(UI_MSG_ITEM_UPDATED, std::vector<uint32_t>{ STACK }.data());
    EXPECT_FALSE(MarkupOf(FrameGetChild(stackTip, GM_TIP_ITEM_CHILD_NAME)).empty());
    // Valid indexes end at the count less one, so the count itself is the first index outside the
    // tables.
    const uint32_t badPvp[] = { ITEM_PVP_ITEM_COUNT, 255 };
    const FrameId badTip = FrameCreate(m_parent, 0, 14, GmTipItemPvpProc, (void *)badPvp, nullptr);
    EXPECT_TRUE(MarkupOf(FrameGetChild(badTip, GM_TIP_ITEM_CHILD_NAME)).empty());
}

TEST_F(GmInventoryTest, ATipOfStyle0x1000DescribesForTheWearersLevel) {
    itemfeed::DescribeDetail(HELM, Sum(HELM_TYPE));
    itemfeed::Place(INV, HELM, BACKPACK, 0);
    itemfeed::DescribeDetail(HERO_HELM, Sum(HELM_TYPE));
    itemfeed::Place(HERO_INV, HERO_HELM, HERO_EQUIP_BAG, 4);
    // Without agent views the levels are 0: both tips build what the client builds with 0.
    for (uint32_t item : { HELM, HERO_HELM }) {
        // One helm is in the player's inventory and the other is worn by the hero, so the owner is
        // looked up on both sides. Each tip is destroyed before its record leaves scope and before
        // the next one takes the same child code.
        const uint32_t record[] = { item, 255 };
        const FrameId tip = FrameCreate(m_parent, GM_TIP_ITEM_STYLE_OWNER_LEVEL, 15, GmTipItemProc, (void *)record,
            nullptr);
        TArray<wchar_t> name, desc;
        ItemCliBuildName(item, 255, 0, 0, &name, &desc);
        EXPECT_EQ(std::wstring(name.Count() ? name.Ptr() : L""), MarkupOf(FrameGetChild(tip, GM_TIP_ITEM_CHILD_NAME)));
        FrameDestroy(tip);
    }
}

//===========================================================================
// Marketplace prompt
//===========================================================================
TEST_F(GmInventoryTest, MarketplacePromptAnswersOnceAndKeepsItsContext) {
    itemfeed::DescribeDetail(SWORD, Sum(WEAPON_TYPE), 1, L"Sword");
    itemfeed::DescribeDetail(HELM, Sum(HELM_TYPE), 1, L"Helm");
    EXPECT_FALSE(MarpIsItemListed(SWORD)) << "no item is listed here";
    for (uint32_t reason = 6; reason <= 9; ++reason)
        EXPECT_EQ(78779u, MarpReasonText(reason));

    // With a display item the text names it; the answers carry the target.
    const MarpConfirmRemoval create = { SWORD, HELM, MARP_REASON_EQUIP };
    FrameId prompt = FrameCreate(m_parent, 0, 16, MarpConfirmRemovalProc, (void *)&create, nullptr);
    TArray<wchar_t> helm, desc;
    // The prompt builds the name with 0xF7, which is the 255 of the tooltips without bit 3 (0x08).
    // The expected name must use the same value, or the two texts could differ.
    ItemCliBuildName(HELM, 0xF7, 0, 0, &helm, &desc);
    EXPECT_EQ(Coded(TextEncode(78776, TEXT_PARAM_CODED_FIRST, helm.Ptr(), 0)),
        MarkupOf(FrameGetChild(prompt, MARP_CHILD_TEXT)));
    FrameSendMsg(prompt, MARP_MSG_SET_AGENT, (void *)(uintptr_t)OWN_AGENT, nullptr);
    const MarpInventorySlot slot = { 2, 3 };
    FrameSendMsg(prompt, MARP_MSG_SET_SLOT, (void *)&slot, nullptr);
    uint32_t agent = 0, target = 0;
    MarpInventorySlot back = {};
    FrameSendMsg(prompt, MARP_MSG_GET_AGENT, nullptr, &agent);
    FrameSendMsg(prompt, MARP_MSG_GET_SLOT, nullptr, &back);
    FrameSendMsg(prompt, MARP_MSG_GET_TARGET, nullptr, &target);
    EXPECT_EQ((uint32_t)OWN_AGENT, agent);
    EXPECT_EQ(3u, back.slot);
    EXPECT_EQ(SWORD, target);
    TakeNotes();
    FrameSendMsg(FrameGetChild(prompt, MARP_CHILD_ACCEPT), CTLBTN_MSG_CLICK, nullptr, nullptr);
    std::vector<FrameNotifyMsg> notes = TakeNotes();
    // Exactly one notice is expected: the prompt also goes away on Accept, and that must not add a
    // cancel after the answer.
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(MARP_NOTIFY_ACCEPT, notes[0].notifyId);
    EXPECT_EQ(SWORD, notes[0].value1);
    EXPECT_FALSE(FrameIsValid(prompt));

    // Closed from its close box: 7 with the target, once.
    prompt = FrameCreate(m_parent, 0, 16, MarpConfirmRemovalProc, (void *)&create, nullptr);
    FrameClose(prompt);
    notes = TakeNotes();
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(MARP_NOTIFY_CANCEL, notes[0].notifyId);
    EXPECT_EQ(SWORD, notes[0].value1);
}

//===========================================================================
// Dye dialog
//===========================================================================
const uint32_t DYE_TYPE = GM_DYE_ITEM_TYPE;
// Colours are 4-bit codes, and several are packed into one word from the lowest four bits up. RED
// | BLUE << 4 is 0x53, BLUE | RED << 4 is 0x35.
const uint32_t RED = 3, BLUE = 5, GREEN = 7;
const uint32_t DYE_RED = 70, DYE_BLUE = 71, DYE_MIXED = 72, DYE_STACK = 73, DYE_NONE = 74, COAT = 75, DYED_COAT = 76;

// The modifier's number sits from bit 20 up and the packed colours lie below it. Red with green
// gives 0x24E00073, as 590 is 0x24E.
uint32_t Modifier590 (uint32_t colors) {
    return 590u << 20 | colors;
}

class GmDyeTest : public GmInventoryTest {
protected:
    void SetUp () override {
        GmInventoryTest::SetUp();
        // The four coloured dyes fill the backpack's 4 places. The rest, including the dye with no
        // colour modifier, go into the second bag.
        Dye(DYE_RED, RED, 1, 1);
        Dye(DYE_BLUE, BLUE, 1, 2);
        Dye(DYE_MIXED, RED | GREEN << 4, 1, 3);
        Dye(DYE_STACK, BLUE, 3, 4);
        itemfeed::DescribeDetail(DYE_NONE, Sum(DYE_TYPE));
        itemfeed::Place(INV, DYE_NONE, SECOND_BAG, 0);
        itemfeed::DescribeDetail(COAT, Sum(HELM_TYPE));
        itemfeed::Place(INV, COAT, SECOND_BAG, 1);
        // Dyed blue and red already.
        itemfeed::DescribeDetail(DYED_COAT, Sum(HELM_TYPE, GM_DYE_ITEM_FLAG_DYED, BLUE | RED << 4));
        itemfeed::Place(INV, DYED_COAT, SECOND_BAG, 2);
        TakeSent();
    }
    static void Dye (uint32_t item, uint32_t colors, uint32_t quantity, uint32_t cell) {
        itemfeed::DescribeDetail(item, Sum(DYE_TYPE), quantity, L"", { Modifier590(colors) });
        // Callers count cells from 1 while the feed counts places from 0. The cell must be 1 to 4
        // to stay within the backpack; 0 would wrap round in unsigned arithmetic.
        itemfeed::Place(INV, item, BACKPACK, cell - 1);
    }
    // The dialog is given the dye first and the item second. Either may be 0 for none, as when it
    // is opened with a dye alone.
    FrameId Open (uint32_t dye, uint32_t item) {
        const uint32_t create[] = { dye, item };
        return FrameCreate(m_parent, 0, 20, GmDyeProc, (void *)create, nullptr);
    }
    static void DropDye (FrameId dialog, uint32_t slot, uint32_t dye) {
        uint32_t answer = 0, value = dye;
        // The drag holds a pointer to the dropped item's id and the address where the answer goes.
        // Both are locals, so they have to last until the message has been handled. The slot
        // counts from 0.
        FrameDragMsg drag = { 0, 0, 5, &value, (uintptr_t)&answer, 0, 0 };
        Engine(FrameGetChild(dialog, GM_DYE_CHILD_SLOT_FIRST + slot), FRAME_MSG_DROP, &drag);
    }
    static std::vector<uint32_t> Slots (FrameId dialog) {
        std::vector<uint32_t> slots;
        for (uint32_t slot = 0; slot < GM_DYE_SLOTS; ++slot) {
            // Set to 0 before asking, so a slot that writes nothing is reported as empty.
            uint32_t item = 0;
            FrameSendMsg(FrameGetChild(dialog, GM_DYE_CHILD_SLOT_FIRST + slot), 70, nullptr, &item);
            slots.push_back(item);
        }
        return slots;
    }
    std::wstring Warning (FrameId dialog) {
        return CodedTextOf(FrameGetChild(dialog, GM_DYE_CHILD_WARNING));
    }
};

TEST_F(GmDyeTest, MixCountsAndWarnings) {
    EXPECT_EQ(0u, GmDyeColorCounts(0));
    EXPECT_EQ(GmDyeColorCounts(RED | BLUE << 4), GmDyeColorCounts(BLUE | RED << 4)) << "order is ignored";
    // A colour's count sits at twice its code in bits: red has code 3, so two reds are a 2 at bit
    // 6, or 0x80. Counting instead of keeping positions is what makes two orders of the same
    // colours equal.
    EXPECT_EQ(2u << (2 * RED), GmDyeColorCounts(RED | RED << 4));
    const uint32_t five[GM_DYE_SLOTS] = { RED | GREEN << 4, BLUE, RED, GREEN };
    // Colours are taken slot by slot, the lowest one of a dye first, giving red, green, blue, red,
    // green. Each new one pushes the others up by four bits and just four are kept, so the first
    // red drops out and 0x7537 remains.
    EXPECT_EQ(GREEN | RED << 4 | BLUE << 8 | GREEN << 12, GmDyeMix(five)) << "the last four, newest lowest";

    const uint32_t none[GM_DYE_SLOTS] = {}, redRed[GM_DYE_SLOTS] = { RED, RED }, redBlue[GM_DYE_SLOTS] = { RED, BLUE },
        mixed[GM_DYE_SLOTS] = { RED, RED | GREEN << 4 }, blueRed[GM_DYE_SLOTS] = { BLUE, RED };
    const struct { const char * what; uint32_t item; const uint32_t * slots; uint32_t warning; } s_cases[] = {
        { "no item, dyes present", 0, redBlue, GM_DYE_WARNING_NO_ITEM },
        { "no mix", COAT, none, GM_DYE_WARNING_NO_MIX },
        { "one colour with two", COAT, mixed, GM_DYE_WARNING_MIXED_KINDS },
        { "two dyes of one colour", COAT, redRed, GM_DYE_WARNING_ONE_COLOR },
        { "dyed the same in another order", DYED_COAT, redBlue, GM_DYE_WARNING_SAME_DYE },
        { "dyed the same in its order", DYED_COAT, blueRed, GM_DYE_WARNING_SAME_DYE },
        { "dyed differently", DYED_COAT, redRed, GM_DYE_WARNING_ONE_COLOR },
        { "a fresh mix", COAT, redBlue, GM_DYE_WARNING_NONE },
    };
    // The warning needs the slots as well as the mix, because the mix no longer tells which
    // colours came from the same dye. Red beside a red and green dye is refused for its slots, not
    // for its colours.
    for (const auto & c : s_cases)
        EXPECT_EQ(c.warning, GmDyeWarning(c.item, GmDyeMix(c.slots), c.slots)) << c.what;
    // A single dye of one colour raises no warning; the one-colour warning above takes two dyes.
    // Green also differs from the blue and red already on the coat.
    const uint32_t greenOnly[GM_DYE_SLOTS] = { GREEN };
    EXPECT_EQ(GM_DYE_WARNING_NONE, GmDyeWarning(DYED_COAT, GmDyeMix(greenOnly), greenOnly));

    EXPECT_TRUE(GmDyeCanDye(COAT));
    EXPECT_FALSE(GmDyeCanDye(DYE_RED)) << "a dye takes no dye";
    EXPECT_FALSE(GmDyeCanDye(0));
    EXPECT_FALSE(GmDyeCanDye(999)) << "an item the client does not know";
    EXPECT_EQ(GM_DOLL_FRAMING_BODY, GmDyeCameraPreset(9)) << "worn nowhere: the whole figure";
    // The number passed in and the number returned belong to different scales: the 9 given above
    // is a place on the body, while the 9 returned below is a camera preset.
    EXPECT_EQ(11u, GmDyeCameraPreset(4));
    EXPECT_EQ(9u, GmDyeCameraPreset(7));
}

TEST_F(GmDyeTest, AStackFillsAsManySlotsAsItHoldsAndADyeWithoutColoursIsRefused) {
    const FrameId dialog = Open(DYE_STACK, COAT);
    EXPECT_EQ(std::vector<uint32_t>({ DYE_STACK, 0, 0, 0 }), Slots(dialog));
    // The stack holds 3 dyes. With the first slot filled on opening, drops two and three use them
    // up, so the drop into the fourth slot has to take one back from another slot.
    for (uint32_t slot = 1; slot < GM_DYE_SLOTS; ++slot)
        DropDye(dialog, slot, DYE_STACK);
    EXPECT_EQ(std::vector<uint32_t>({ DYE_STACK, DYE_STACK, 0, DYE_STACK }), Slots(dialog))
        << "slot 3 loses it when slot 4 takes it";

    // One dye of a stack of one moves out of the first slot.
    DropDye(dialog, 1, DYE_RED);
    // There is just one red dye, so dropping it on the third slot must clear the second, where it
    // lay a moment before. The slots holding the stack are left as they were.
    DropDye(dialog, 2, DYE_RED);
    EXPECT_EQ(std::vector<uint32_t>({ DYE_STACK, 0, DYE_RED, DYE_STACK }), Slots(dialog));

    // The answer starts at 1, so a refusal is seen as a 0 really written by the slot. The query
    // merely asks whether a drop would be taken; DropDye sends the drop itself.
    uint32_t answer = 1, value = DYE_NONE;
    FrameDragMsg drag = { 0, 0, 5, &value, (uintptr_t)&answer, 0, 0 };
    Engine(FrameGetChild(dialog, GM_DYE_CHILD_SLOT_FIRST + 1), FRAME_MSG_DROP_QUERY, &drag);
    EXPECT_EQ(0u, answer) << "a dye without colours";
    // The drag points at value and answer, so changing those two is enough to ask again, this time
    // about a coat.
    value = COAT;
    answer = 1;
    Engine(FrameGetChild(dialog, GM_DYE_CHILD_SLOT_FIRST + 1), FRAME_MSG_DROP_QUERY, &drag);
    EXPECT_EQ(0u, answer) << "no dye";
    FrameDestroy(dialog);

    // Opened with a dye that has no colours: the slot stays empty, no mix.
    const FrameId refused = Open(DYE_NONE, COAT);
    EXPECT_EQ(std::vector<uint32_t>({ 0, 0, 0, 0 }), Slots(refused));
    EXPECT_EQ(Coded(TextFromId(GM_DYE_WARNING_NO_MIX)), Warning(refused));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(refused, GM_DYE_CHILD_APPLY)));
}

TEST_F(GmDyeTest, ItemsAndDyesThatGoLeaveAndApplySendsOneRequest) {
    const FrameId dialog = Open(DYE_RED, 0);
    EXPECT_EQ(Coded(TextFromId(GM_DYE_WARNING_NO_ITEM)), Warning(dialog));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, GM_DYE_CHILD_APPLY)));

    uint32_t answer = 0, value = COAT;
    FrameDragMsg drag = { 0, 0, 5, &value, (uintptr_t)&answer, 0, 0 };
    const FrameId preview = FrameGetChild(dialog, GM_DYE_CHILD_PREVIEW);
    EXPECT_TRUE(FrameHasClass(preview, UiCtlBorderProc)) << "the figure is framed";
    Engine(preview, FRAME_MSG_DROP, &drag);
    EXPECT_EQ(GM_DYE_DROP_ANSWER, answer);
    EXPECT_EQ(Coded(TextFromId(GM_DYE_WARNING_NONE)), Warning(dialog));
    GmDollInfo info = {};
    // The preview figure must wear the coat at the place belonging to its type and already show
    // the red mix there, before anything has been applied.
    ASSERT_TRUE(GmDollGetInfo(preview, &info));
    EXPECT_EQ(COAT, info.items[ItemCliTypeGetSlotKind(HELM_TYPE)]);
    EXPECT_EQ(RED, info.dyes[ItemCliTypeGetSlotKind(HELM_TYPE)]);

    // The dye leaves its bag (used up elsewhere): the slot empties.
    const uint32_t leftDye[] = { INV, DYE_RED, 0, 0 };
    Broadcast(UI_MSG_ITEM_BAG_LEFT, leftDye);
    EXPECT_EQ(std::vector<uint32_t>({ 0, 0, 0, 0 }), Slots(dialog));
    EXPECT_EQ(Coded(TextFromId(GM_DYE_WARNING_NO_MIX)), Warning(dialog));
    DropDye(dialog, 0, DYE_BLUE);
    // The red dye can be used again because the broadcast alone said that it had left; the item
    // client was never told to remove it.
    DropDye(dialog, 1, DYE_RED);
    // The item leaves: the preview lets it go and the warning says so.
    const uint32_t leftCoat[] = { INV, COAT, 2, 1 };
    Broadcast(UI_MSG_ITEM_BAG_LEFT, leftCoat);
    EXPECT_EQ(Coded(TextFromId(GM_DYE_WARNING_NO_ITEM)), Warning(dialog));
    itemfeed::Place(INV, COAT, SECOND_BAG, 1);
    // The drag still points at value, which holds the coat, so the same message puts it back into
    // the preview.
    Engine(preview, FRAME_MSG_DROP, &drag);
    TakeSent();
    FrameSendMsg(FrameGetChild(dialog, GM_DYE_CHILD_APPLY), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // The request carries the coat, the number of dyes, then the four slots in order with 0 for
    // the empty ones: 2 dyes, 71 (blue) and 70 (red). Clearing the list just before the click
    // leaves this as the only record expected.
    EXPECT_EQ(Sent({ "112 75 2 71 70 0 0" }), TakeSent());
    EXPECT_FALSE(FrameIsValid(dialog)) << "gone without waiting";
}

} // namespace gminvtest
