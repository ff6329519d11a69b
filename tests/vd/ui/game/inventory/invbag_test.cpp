// The inventory window's grid over the recording driver: bag panes and their cells, the
// drag-and-drop rules (what each cell answers a drag and what a drop then asks for), the
// grid's geometry and the pane following the item client. Items are made as the server
// makes them (records handed to the item client's receive procedures).
#include "vd/ui/uitest.h"
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtex.h"
#include "vd/account/accountcli.h"
#include "vd/char/charlocal.h"
#include "vd/char/charstats.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uiicon.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/inventory/gminvlocal.h"
#include "support/loglines.h"

using namespace uitest;

namespace invbagtest {

// Drives the inventory controls the way a running client would, and judges both the answer a
// control gives and the text of what it then asks for. The fixture feeds one inventory to the item
// client, makes a listener frame as parent of the panes, and hooks the item and character send
// traces. Game messages, pane notifications and outgoing records all become strings in one shared
// list, so their order is checked too. Tests empty that list just before the step they judge,
// otherwise leftovers would count against it. Requests are recorded and not carried out: an item
// changes place when a test feeds the matching record.
const uint32_t PLAYER    = 1;
const uint32_t OWN_AGENT = 21;
const uint32_t INV       = itemfeed::INVENTORY;
const uint32_t EQUIP_BAG = itemfeed::EQUIP_BAG;
const uint32_t BACKPACK = 11, SECOND_BAG = 12, EQUIP_PACK = 13;        // bag ids of slots 0, 2 and 4
// A bag in use has two ids, its bag id and the id of the item that is the bag. Drags carry the
// item id, while a request may name either: in "send 131 41 11 0" the empty bag's item 41 goes
// into bag 11. LOOSE_BAG is a bag item lying in a backpack cell and has no bag id.
const uint32_t BACKPACK_ITEM = 40, EMPTY_BAG_ITEM = 41, PACK_ITEM = 42, LOOSE_BAG = 43;
// The ids differ from one another and from the bag ids, so an expected string names its item
// without doubt: "move 53 0 1 0" can be about SINGLE alone.
const uint32_t SWORD = 50, HELM = 51, STACK = 52, SINGLE = 53, COMPONENT = 54, DYE = 55, TOOL = 56, KIT = 57,
               EXPERT_KIT = 58, BOOK = 59, RARE = 60;
const uint32_t WEAPON_TYPE = 2, HELM_TYPE = 4, PLAIN_TYPE = 0;
// The three tools share type 29 and differ in the argument of MOD_TOOL: 1 for TOOL, 2 for KIT and
// 3 for EXPERT_KIT.
const uint32_t MOD_UPGRADE_TARGET = 603, MOD_TOOL = 606;

// Filled by the listener and by both send hooks in order of arrival. A salvage drop therefore has
// to leave "salvage 50 57" before "send 125 1 57 50"; the same two strings the other way round
// fail the comparison.
inline std::vector<std::string> s_events;
inline uint32_t s_aggregateOpen = 0;     // the dialog host's answer to notification 8

// Writes a record as decimal 32-bit words with single spaces between them, so the 16 bytes of {
// 53, 0, 1, 0 } become "53 0 1 0". Trailing bytes that do not fill a word are left out, and a size
// of 0 gives an empty string.
std::string Words (const void * record, unsigned bytes) {
    std::ostringstream line;
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        // Copying the bytes reads the word whatever the record's real type or alignment, which
        // dereferencing a cast pointer would not allow.
        memcpy(&word, (const uint8_t *)record + i, 4);
        line << (i ? " " : "") << word;
    }
    return line.str();
}
// Takes the size before the record, the reverse of OnCharSend, because each has to match the
// signature of its own trace hook. The prefix keeps the two apart in the list: "send" for item
// records, "char" for character records.
void OnItemSend (unsigned bytes, const void * record) {
    s_events.push_back("send " + Words(record, bytes));
}
void OnCharSend (const void * record, unsigned bytes) {
    s_events.push_back("char " + Words(record, bytes));
}

// Hears the game view's messages and the pane's notifications.
uint32_t ListenerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // Four words: the item, the bag slot, the cell and whether to ask for a split. "move 52 0
        // 1 1" is the stack of 2 going to cell 1 of bag slot 0 with the split asked for. A drop on
        // a whole bag, such as a bar cell or a storage tab, has 255 in place of the cell.
        case INV_UI_MSG_MOVE:
            s_events.push_back("move " + Words(data, 16));
            return 0;
        // Two words, the item and the agent to wear it, as in "equip 50 21".
        case GM_VIEW_UI_MSG_EQUIP:
            s_events.push_back("equip " + Words(data, 8));
            return 0;
        case INV_UI_MSG_DYE:
            s_events.push_back("dye " + Words(data, 8));
            return 0;
        // The item comes first and the kit second here, while the record sent to the server has
        // them the other way round: "salvage 50 57" is followed by "send 125 1 57 50".
        case INV_UI_MSG_SALVAGE:
            s_events.push_back("salvage " + Words(data, 8));
            return 0;
        case INV_UI_MSG_UPGRADE:
            s_events.push_back("upgrade " + Words(data, 16));
            return 0;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
            // With a pointer in value2 this notification is a question, so the answer is written
            // through the pointer and nothing is recorded. Without one it drops to the test below
            // and is recorded like the other ids from 6 up.
            if (note.notifyId == 8 && note.value2) {
                *(uint32_t *)note.value2 = s_aggregateOpen;
                break;
            }
            // Ids below 6 are passed on without a record, so expected lists need not mention them.
            // The string holds the id and value1, as in "note 11 50" for the sword dropped on the
            // hand cell; value2 is left out.
            if (note.notifyId >= 6)
                s_events.push_back("note " + std::to_string(note.notifyId) + " " + std::to_string(note.value1));
            break;
        }
        default:
            break;
    }
    // Reached by notifications and by messages not named above. The five game messages have
    // returned 0 before this, so the default procedure does not see them.
    return FrameDefProc(hdr, data, result);
}

// The picture word is the same for each item made here, so items differ in type, flags and
// formula, the values the drop rules are tried against. A formulaPlusOne of 0 is what the salvage
// cases call an item without formula; RARE is given 6.
itemfeed::Summary Sum (uint32_t type, uint32_t flags = 0, uint32_t formulaPlusOne = 0) {
    itemfeed::Summary s;
    s.fileWord = 100;
    s.type = type;
    s.flags = flags;
    s.formulaPlusOne = formulaPlusOne;
    return s;
}
// Packs a modifier word with the id from bit 20 up and the argument from bit 8 up, leaving the low
// byte 0. Code(606, 2) is 0x25E00200. The argument must stay below 4096, or it runs into the id's
// bits.
uint32_t Code (uint32_t id, uint32_t arg1) {
    return id << 20 | arg1 << 8;
}

// The player (agent 21): a backpack in bag slot 0 (item 40, 5 cells) holding a sword, a
// stack of 2, a single item and the loose bag item 43; an empty second bag in slot 2
// (item 41); a pack in slot 4 (item 42); a helm worn; tools and a book in the pack.
class InvBagTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        AddComposites();
        // The item client's state is shared by the whole process, so it is emptied before this
        // test's inventory is fed in.
        ItemCliReset();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        // Ties the player to agent 21. The double-click test depends on it: the sword there is
        // expected to be equipped on 21.
        CharCliPlayerRow(PLAYER)->agent = OWN_AGENT;
        // The feed runs from the whole to its parts: the inventory, the bag items, the bags that
        // name those items, the other items, and last their places. Each record then refers to
        // something the client has already been told of.
        itemfeed::Inventory(INV);
        for (uint32_t bag : { BACKPACK_ITEM, EMPTY_BAG_ITEM, PACK_ITEM, LOOSE_BAG })
            itemfeed::DescribeDetail(bag, Sum(ITEM_TYPE_BAG));
        itemfeed::Bag(INV, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
        // Five cells, of which cell 1 is left empty below. It is the free target for moves, while
        // cells 0 and 2 serve as the occupied ones.
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 5, BACKPACK_ITEM);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 2, SECOND_BAG, 4, EMPTY_BAG_ITEM);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 4, EQUIP_PACK, 6, PACK_ITEM);
        // The sword has flag 0x10000 and no formula, RARE has a formula and no flags. The salvage
        // cases need both: the kit over the sword is answered INV_ANSWER_SALVAGE_RARE, the expert
        // kit over RARE INV_ANSWER_SALVAGE.
        itemfeed::DescribeDetail(SWORD, Sum(WEAPON_TYPE, 0x10000), 1, L"Sword");
        itemfeed::DescribeDetail(HELM, Sum(HELM_TYPE), 1, L"Helm");
        // Two is the smallest count for which the split key makes a difference; SINGLE, made with
        // the default count, is its counterpart.
        itemfeed::DescribeDetail(STACK, Sum(PLAIN_TYPE), 2);
        itemfeed::DescribeDetail(SINGLE, Sum(PLAIN_TYPE));
        itemfeed::DescribeDetail(RARE, Sum(WEAPON_TYPE, 0, 6));
        itemfeed::DescribeDetail(COMPONENT, Sum(ITEM_TYPE_UPGRADE, 0x10000), 1, L"", { Code(MOD_UPGRADE_TARGET, 2) });
        itemfeed::DescribeDetail(DYE, Sum(10), 1);
        itemfeed::DescribeDetail(TOOL, Sum(29), 1, L"", { Code(MOD_TOOL, 1) });
        itemfeed::DescribeDetail(KIT, Sum(29), 1, L"", { Code(MOD_TOOL, 2) });
        itemfeed::DescribeDetail(EXPERT_KIT, Sum(29), 1, L"", { Code(MOD_TOOL, 3) });
        // Described but not placed in a bag. The book drag carries the item id and a page number,
        // so the drop cases need no cell for it.
        itemfeed::DescribeDetail(BOOK, Sum(ITEM_TYPE_BOOK));
        itemfeed::Place(INV, SWORD, BACKPACK, 0);
        itemfeed::Place(INV, STACK, BACKPACK, 2);
        itemfeed::Place(INV, SINGLE, BACKPACK, 3);
        itemfeed::Place(INV, LOOSE_BAG, BACKPACK, 4);
        // Cell 4 of the equipment bag is what counts as worn. Taking the helm off names that cell
        // first: "char 85 4 12 255" is cell 4 into bag 12 with no cell chosen.
        itemfeed::Place(INV, HELM, EQUIP_BAG, 4);
        itemfeed::Place(INV, COMPONENT, EQUIP_PACK, 0);
        itemfeed::Place(INV, DYE, EQUIP_PACK, 1);
        itemfeed::Place(INV, TOOL, EQUIP_PACK, 2);
        itemfeed::Place(INV, KIT, EQUIP_PACK, 3);
        itemfeed::Place(INV, EXPERT_KIT, EQUIP_PACK, 4);
        itemfeed::Place(INV, RARE, EQUIP_PACK, 5);
        // Made as the parent of the panes and lone cells, so that what they notify upwards arrives
        // in ListenerProc. It also answers the question whether the aggregate is open.
        m_listener = FrameCreate(Root(), 0, 961, ListenerProc, nullptr, nullptr);
        FrameSetRect(m_listener, { 0, 0 }, { 600, 400 });
        for (uint32_t msg : { INV_UI_MSG_MOVE, GM_VIEW_UI_MSG_EQUIP, INV_UI_MSG_DYE, INV_UI_MSG_SALVAGE,
                              INV_UI_MSG_UPGRADE })
            FrameSubscribeMsg(m_listener, msg);
        // The hooks go in after the inventory has been fed and the list is emptied last, so a test
        // starts with no events from its own set-up.
        ItemMsgSetSendTrace(OnItemSend);
        CharMsgSetSendTrace(OnCharSend);
        s_events.clear();
    }
    void TearDown () override {
        // A global outlives the test, and a 1 left here would make the inventory window of a later
        // test start on bag 4.
        s_aggregateOpen = 0;
        // Unhooked before the frames go, because destroying a pane can send something itself: an
        // unanswered upgrade dialog sends 135 as it is destroyed.
        ItemMsgSetSendTrace(nullptr);
        CharMsgSetSendTrace(nullptr);
        // The listener is destroyed while the item and character clients still hold their data, so
        // panes closing with it can still look up what they show.
        FrameDestroy(m_listener);
        ItemCliReset();
        CharCliContextReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // Hands over the recorded strings and leaves the list empty in one step, so a second call
    // straight after returns nothing. Called with its result ignored, it serves to drop whatever
    // came before the step to be judged.
    static std::vector<std::string> TakeEvents () {
        std::vector<std::string> events;
        events.swap(s_events);
        return events;
    }
    FrameId Pane (uint32_t bagSlot, uint32_t styles = 0) {
        // The bag slot travels as the pointer's own value, not as an address, so a null parameter
        // means slot 0. It also sets the child code, 1 + slot, which lets panes of different slots
        // live side by side under the listener.
        const FrameId pane = FrameCreate(m_listener, styles, 1 + bagSlot, InvBagProc, (void *)(uintptr_t)bagSlot,
            nullptr);
        FrameSetRect(pane, { 0, 0 }, { 300, 200 });
        return pane;
    }
    // A lone cell as the equipment pane and the bags bar make theirs.
    FrameId LoneCell (uint32_t code, uint32_t item, uint32_t flags, uint32_t mask) {
        const FrameId cell = FrameCreate(m_listener, 0, code, InvSlotProc, nullptr, nullptr);
        // Mask, flags and item are values carried in the pointer argument. The item is sent last,
        // when the cell already has the mask and flags it will be judged by.
        FrameSendMsg(cell, INV_SLOT_MSG_EQUIP_MASK, (void *)(uintptr_t)mask, nullptr);
        FrameSendMsg(cell, INV_SLOT_MSG_FLAGS, (void *)(uintptr_t)flags, nullptr);
        FrameSendMsg(cell, INV_SLOT_MSG_ITEM, (void *)(uintptr_t)item, nullptr);
        return cell;
    }
    // The drop query, then (when it was answered) the drop, as the frame layer sends them.
    static uint32_t DragOnto (FrameId target, uint32_t kind, const void * data, uint32_t modifiers = 0) {
        // Starting at 0 makes a target that writes nothing count as one that refuses, and no drop
        // is sent to it then.
        uint32_t answer = 0;
        // In the query the answer field holds the address of a local for the target to write
        // through. The drag-move messages built by hand in the cursor tests hold the answer itself
        // in that field.
        FrameDragMsg msg = { 1, 1, kind, (void *)data, (uintptr_t)&answer, modifiers, 0 };
        FrameMsgSend(FrameFromPublicId(target), FRAME_MSG_DROP_QUERY, &msg, nullptr);
        // Kept apart because the drop is sent with the same message, which still points at answer;
        // what the test gets back is what the query said.
        const uint32_t queried = answer;
        if (answer)
            FrameMsgSend(FrameFromPublicId(target), FRAME_MSG_DROP, &msg, nullptr);
        return queried;
    }
    // Speaks to the pane as if one of its cells had, with that cell's frame and child code, so
    // that the pane's own reaction can be tried without mouse input. Cell n has the code n +
    // INV_BAG_CHILD_FIRST_CELL.
    static void Note (FrameId pane, uint32_t cell, uint32_t notifyId, uintptr_t value1 = 0, uintptr_t value2 = 0) {
        const uint32_t code = cell + INV_BAG_CHILD_FIRST_CELL;
        FrameNotifyMsg notify = { FrameGetChild(pane, code), code, notifyId, value1, value2, 0 };
        FrameMsgSend(FrameFromPublicId(pane), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }
    static uint32_t CellItem (FrameId pane, uint32_t cell) {
        // Stays 0 when the cell gives no item, so 0 reads as an empty cell.
        uint32_t item = 0;
        FrameSendMsg(FrameGetChild(pane, cell + INV_BAG_CHILD_FIRST_CELL), GM_ITEM_MSG_GET_ID, nullptr, &item);
        return item;
    }

    FrameId m_listener = 0;
};

//===========================================================================
// Drag and drop
//===========================================================================
TEST_F(InvBagTest, EveryTargetAnswersEachDragByTheRules) {
    // These three checks guard the table below. If the client could not equip or upgrade these
    // items, refusals would come out for the wrong reason, so the test stops here instead.
    ASSERT_TRUE(ItemCliCanEquip(SWORD) && (ItemCliGetEquipSlotMask(SWORD) & 1)) << "the sword goes in a hand";
    const uint32_t headMask = ItemCliGetEquipSlotMask(HELM);
    ASSERT_TRUE(ItemCliCanEquip(HELM) && headMask) << "the helm is worn";
    ASSERT_TRUE(ItemCliCanApplyUpgrade(SWORD, COMPONENT)) << "the component fits the sword";
    const FrameId backpack = Pane(0);
    const FrameId pack = Pane(4);
    const uint32_t emptyCell = 1 + INV_BAG_CHILD_FIRST_CELL, swordCell = INV_BAG_CHILD_FIRST_CELL,
                   stackCell = 2 + INV_BAG_CHILD_FIRST_CELL;
    // Equipment cells as the equipment pane makes them, and bar cells holding bag items.
    const FrameId hand = LoneCell(20, 0, INV_CELL_HAND, 0x1);
    const FrameId chest = LoneCell(21, 0, 0, 0x4);
    // The mask is the helm's own, read from the client, so the slot would fit. What is left to
    // cause the refusal is INV_CELL_LOCKED.
    const FrameId heroHead = LoneCell(22, 0, INV_CELL_LOCKED, headMask);
    const FrameId bar = FrameCreate(m_listener, 0, 30, InvBagsProc, nullptr, nullptr);
    const FrameId bar0 = FrameGetChild(bar, 0), bar1 = FrameGetChild(bar, 1), bar2 = FrameGetChild(bar, 2),
                  bar3 = FrameGetChild(bar, 3), bar4 = FrameGetChild(bar, 4);
    const FrameId trash = FrameGetChild(bar, INV_BAR_CHILD_TRASH);
    const uint32_t book[2] = { BOOK, 3 };
    // The drag carries 100 gold but the expected record is "send 130 0 1": the amount deposited is
    // the single gold on hand, not the amount dragged.
    const uint32_t gold = 100;
    // A storage pane of one storage bag, with one gold on hand to deposit.
    itemfeed::Bag(INV, ITEM_BAG_TYPE_STORAGE, 7, 16, 5);
    itemfeed::Words({ 323, INV, 1 });
    const InvAccountCreate storage = { 0, 0, 0 };
    const FrameId account = FrameCreate(m_listener, 0, 31, InvAccountProc, (void *)&storage, nullptr);
    // A page has its number as child code and its tab the bitwise complement of it, so ~0u is the
    // tab of page 0.
    const FrameId storageTab = FrameGetChild(FrameGetChild(account, INV_ACCOUNT_CHILD_PAGES), ~0u);
    ASSERT_TRUE(storageTab);

    struct Case {
        const char * what;
        FrameId      target;
        uint32_t     kind;
        const void * data;
        // The value 4 is the split key. On STACK, with a count of 2, it turns the last word of the
        // move into 1; on SINGLE the move stays "move 53 0 1 0".
        uint32_t     modifiers;
        uint32_t     answer;
        std::vector<std::string> events;
    };
    // Takes the id by reference because the drag holds its address until the loop below runs. By
    // value, or given a literal, the pointer would outlive what it points to.
    auto item = [](const uint32_t & id) { return (const void *)&id; };
    // An id the item client has not been told of, for a drag whose item has gone meanwhile.
    static const uint32_t GONE = 999;
    // The rows share one set of panes and run in order. That works because a drop asks and does
    // not move: nothing here plays the server's part, so SINGLE is still in cell 3 after several
    // rows have asked to move it. A row that did change the layout would alter the answers of
    // those after it.
    const Case s_cases[] = {
        // Items and bag items onto bag cells.
        { "item onto an empty bag cell", FrameGetChild(backpack, emptyCell), INV_DRAG_ITEM, item(SINGLE), 0,
          INV_ANSWER_MOVE, { "move 53 0 1 0" } },
        { "its own cell refuses the item", FrameGetChild(backpack, swordCell), INV_DRAG_ITEM, item(SWORD), 0,
          INV_ANSWER_NONE, {} },
        { "an equippable item onto a bag cell moves (the cell has no equip mask)",
          FrameGetChild(backpack, emptyCell), INV_DRAG_ITEM, item(SWORD), 0, INV_ANSWER_MOVE, { "move 50 0 1 0" } },
        { "a worn helm onto an occupied bag cell is refused", FrameGetChild(backpack, stackCell), INV_DRAG_ITEM,
          item(HELM), 0, INV_ANSWER_NONE, {} },
        { "a worn helm onto an empty bag cell comes off into it", FrameGetChild(backpack, emptyCell),
          INV_DRAG_ITEM, item(HELM), 0, INV_ANSWER_MOVE, { "move 51 0 1 0" } },
        { "split key with a stack of 2 asks for the split", FrameGetChild(backpack, emptyCell), INV_DRAG_ITEM,
          item(STACK), 4, INV_ANSWER_MOVE, { "move 52 0 1 1" } },
        { "split key with one item is a plain move", FrameGetChild(backpack, emptyCell), INV_DRAG_ITEM,
          item(SINGLE), 4, INV_ANSWER_MOVE, { "move 53 0 1 0" } },
        { "an empty bag in use onto a bag cell", FrameGetChild(backpack, emptyCell), INV_DRAG_BAG_ITEM,
          item(EMPTY_BAG_ITEM), 0, INV_ANSWER_MOVE, { "move 41 0 1 0" } },
        { "a bag holding items onto a bag cell is refused", FrameGetChild(backpack, emptyCell), INV_DRAG_BAG_ITEM,
          item(BACKPACK_ITEM), 0, INV_ANSWER_NONE, {} },
        // An item dragged out of the own trade cart: a bag cell takes it back, nothing moves.
        { "a cart item onto a bag cell is taken back", FrameGetChild(backpack, emptyCell), INV_DRAG_TRADE_CART,
          item(SINGLE), 0, INV_ANSWER_ACCEPT, {} },
        { "a cart item onto an occupied bag cell is taken back too", FrameGetChild(backpack, swordCell),
          INV_DRAG_TRADE_CART, item(SINGLE), 0, INV_ANSWER_ACCEPT, {} },
        { "a cart item onto the hand cell is refused", hand, INV_DRAG_TRADE_CART, item(SWORD), 0, INV_ANSWER_NONE,
          {} },
        { "a cart item the client no longer holds is refused", FrameGetChild(backpack, emptyCell),
          INV_DRAG_TRADE_CART, item(GONE), 0, INV_ANSWER_NONE, {} },
        // Book items.
        { "a book page onto an empty cell", FrameGetChild(backpack, emptyCell), INV_DRAG_BOOK, book, 0,
          INV_ANSWER_MOVE, { "send 109 59 3 11 1" } },
        { "a book page onto an occupied cell is refused", FrameGetChild(backpack, swordCell), INV_DRAG_BOOK, book,
          0, INV_ANSWER_NONE, {} },
        // Targeted uses.
        { "a component onto the sword it fits", FrameGetChild(backpack, swordCell), INV_DRAG_COMPONENT,
          item(COMPONENT), 0, INV_ANSWER_UPGRADE, { "upgrade 0 0 50 54" } },
        { "a component onto an empty cell is refused", FrameGetChild(backpack, emptyCell), INV_DRAG_COMPONENT,
          item(COMPONENT), 0, INV_ANSWER_NONE, {} },
        { "a dye onto the player's sword opens the preview", FrameGetChild(backpack, swordCell), INV_DRAG_DYE,
          item(DYE), 0, INV_ANSWER_DYE, { "dye 55 50" } },
        { "a tool onto another item", FrameGetChild(backpack, swordCell), INV_DRAG_TOOL, item(TOOL), 0,
          INV_ANSWER_TOOL, { "send 114 56 50" } },
        { "a salvage kit over a sword without formula but a salvage flag", FrameGetChild(backpack, swordCell),
          INV_DRAG_SALVAGE, item(KIT), 0, INV_ANSWER_SALVAGE_RARE, { "salvage 50 57", "send 125 1 57 50" } },
        { "a salvage kit over a plain item without formula is refused", FrameGetChild(backpack, stackCell),
          INV_DRAG_SALVAGE, item(KIT), 0, INV_ANSWER_NONE, {} },
        { "an expert kit over a salvageable item answers 12", FrameGetChild(pack, 5 + INV_BAG_CHILD_FIRST_CELL),
          INV_DRAG_SALVAGE, item(EXPERT_KIT), 0, INV_ANSWER_SALVAGE, { "salvage 60 58", "send 125 1 58 60" } },
        { "gold is nothing a cell takes", FrameGetChild(backpack, emptyCell), INV_DRAG_GOLD, &gold, 0,
          INV_ANSWER_NONE, {} },
        // Equipment cells.
        { "the sword onto the hand cell equips", hand, INV_DRAG_ITEM, item(SWORD), 0, INV_ANSWER_EQUIP,
          { "note 11 50" } },
        { "the sword onto the chest cell is refused", chest, INV_DRAG_ITEM, item(SWORD), 0, INV_ANSWER_NONE, {} },
        { "a hero's head cell refuses the helm", heroHead, INV_DRAG_ITEM, item(HELM), 0, INV_ANSWER_NONE, {} },
        // Bags-bar cells (bag items of slots 0, 2 and 4; 1 and 3 empty).
        { "an item onto the bar cell of a bag in use goes into that bag", bar2, INV_DRAG_ITEM, item(SINGLE), 0,
          INV_ANSWER_MOVE, { "move 53 2 255 0" } },
        { "a plain item onto the bar cell of bag slot 4 is refused", bar4, INV_DRAG_ITEM, item(SINGLE), 0,
          INV_ANSWER_NONE, {} },
        { "the sword onto the bar cell of bag slot 4 goes into the pack", bar4, INV_DRAG_ITEM, item(SWORD), 0,
          INV_ANSWER_MOVE, { "move 50 4 255 0" } },
        { "a worn helm onto a bar cell comes off into that bag", bar2, INV_DRAG_ITEM, item(HELM), 0,
          INV_ANSWER_MOVE, { "char 85 4 12 255" } },
        { "a bag holding items onto a bar cell moves the bag there", bar2, INV_DRAG_BAG_ITEM, item(BACKPACK_ITEM),
          0, INV_ANSWER_MOVE, { "send 122 0 2" } },
        { "an empty bag in use onto an empty bar cell moves the bag there", bar3, INV_DRAG_BAG_ITEM,
          item(EMPTY_BAG_ITEM), 0, INV_ANSWER_MOVE, { "send 122 2 3" } },
        { "an empty bag in use onto an occupied bar cell goes into that bag", bar0, INV_DRAG_BAG_ITEM,
          item(EMPTY_BAG_ITEM), 0, INV_ANSWER_MOVE, { "send 131 41 11 0" } },
        { "a loose bag onto an empty bar cell is worn there", bar1, INV_DRAG_BAG_ITEM, item(LOOSE_BAG), 0,
          INV_ANSWER_MOVE, { "send 113 43 2" } },
        { "a loose bag onto an occupied bar cell goes into that bag", bar0, INV_DRAG_BAG_ITEM, item(LOOSE_BAG), 0,
          INV_ANSWER_MOVE, { "move 43 0 255 0" } },
        { "a bag onto the bar cell of bag slot 4 is refused", bar4, INV_DRAG_BAG_ITEM, item(LOOSE_BAG), 0,
          INV_ANSWER_NONE, {} },
        // The trash asks first (below).
        { "an item onto the trash", trash, INV_DRAG_ITEM, item(SINGLE), 0, INV_ANSWER_TRASH, {} },
        { "the bag of slot 0 onto the trash is refused", trash, INV_DRAG_BAG_ITEM, item(BACKPACK_ITEM), 0,
          INV_ANSWER_NONE, {} },
        { "an empty bag of slot 2 onto the trash", trash, INV_DRAG_BAG_ITEM, item(EMPTY_BAG_ITEM), 0,
          INV_ANSWER_TRASH, {} },
        // Storage: a tab takes items into its page's bag; the pane takes gold on hand.
        { "an item onto a storage tab goes into its bag", storageTab, INV_DRAG_ITEM, item(SINGLE), 0,
          INV_ANSWER_ACCEPT, { "move 53 7 255 0" } },
        { "a stack onto a storage tab with the split key", storageTab, INV_DRAG_ITEM, item(STACK), 4,
          INV_ANSWER_ACCEPT, { "move 52 7 255 1" } },
        { "a bag item onto a storage tab is refused", storageTab, INV_DRAG_BAG_ITEM, item(LOOSE_BAG), 0,
          INV_ANSWER_NONE, {} },
        { "gold on hand onto the storage pane deposits it", account, INV_DRAG_GOLD, &gold, 0, INV_ANSWER_ACCEPT,
          { "send 130 0 1" } },
        { "an item onto the storage pane is refused", account, INV_DRAG_ITEM, item(SINGLE), 0, INV_ANSWER_NONE,
          {} },
    };
    for (const Case & c : s_cases) {
        TakeEvents();
        EXPECT_EQ(c.answer, DragOnto(c.target, c.kind, c.data, c.modifiers)) << c.what;
        // Checked for refusals too. Their list is empty, since DragOnto sends no drop after an
        // answer of 0.
        EXPECT_EQ(c.events, TakeEvents()) << c.what;
    }

    // The trash's confirmation destroys the last item dropped, once.
    const FrameId prompt = FrameGetChild(trash, 1);
    ASSERT_TRUE(prompt) << "a confirmation";
    for (int answer = 0; answer < 2; ++answer) {
        // Built by hand under the prompt's frame and code 1, so the confirmation needs no button
        // press. It is sent twice, and the single record expected below shows that the second one
        // asks for nothing more.
        FrameNotifyMsg confirmed = { prompt, 1, 10, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(trash), FRAME_MSG_CHILD_NOTIFY, &confirmed, nullptr);
    }
    EXPECT_EQ(std::vector<std::string>{ "send 111 53" }, TakeEvents());
}

// The server may place an item before it describes it: the item drags and moves like any
// other, but nothing that needs its detail (equipping, its material element) takes it.
TEST_F(InvBagTest, AnItemPlacedBeforeItsDetailMovesButIsNeitherWornNorStored) {
    const uint32_t UNDESCRIBED = 63, MATERIALS = 18;
    // Describe gives the client the summary without the detail, which the assertion below
    // confirms: the item is valid and its detail unknown. Its type is the sword's, so a refusal by
    // the hand cell comes from the lack of detail and not from the kind of item.
    itemfeed::Describe(UNDESCRIBED, Sum(WEAPON_TYPE));
    // Put into the second bag to keep cell 1 of the backpack free as a target.
    itemfeed::Place(INV, UNDESCRIBED, SECOND_BAG, 0);
    ASSERT_TRUE(ItemCliValidate(UNDESCRIBED) && !ItemCliIsDetailKnown(UNDESCRIBED));
    itemfeed::Bag(INV, ITEM_BAG_TYPE_STORAGE, 7, 16, 5);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_SPECIAL, 5, MATERIALS, ITEM_ELEMENTS);
    const InvAccountCreate create = { 0, 1, 0 };
    const FrameId account = FrameCreate(m_listener, 0, 50, InvAccountProc, (void *)&create, nullptr);
    const FrameId pages = FrameGetChild(account, INV_ACCOUNT_CHILD_PAGES);
    const FrameId doll = FrameCreate(m_listener, 0, 51, GmAgentDollProc, nullptr, nullptr);
    FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)OWN_AGENT, nullptr);
    const FrameId backpack = Pane(0);
    const FrameId hand = LoneCell(20, 0, INV_CELL_HAND, 0x1);
    // A control for the refusal below: the doll does take a sword whose detail is known, so
    // refusing the other item is not just a doll that takes nothing.
    ASSERT_EQ(INV_ANSWER_EQUIP, DragOnto(doll, INV_DRAG_ITEM, &SWORD)) << "the doll takes a described sword";
    TakeEvents();

    const struct { const char * what; FrameId target; uint32_t answer; } s_cases[] = {
        { "an empty bag cell", FrameGetChild(backpack, 1 + INV_BAG_CHILD_FIRST_CELL), INV_ANSWER_MOVE },
        { "a storage tab", FrameGetChild(pages, ~0u), INV_ANSWER_ACCEPT },
        { "the hand cell", hand, INV_ANSWER_NONE },
        { "the doll", doll, INV_ANSWER_NONE },
        { "the material tab", FrameGetChild(pages, ~INV_ACCOUNT_PAGE_MATERIAL), INV_ANSWER_NONE },
        { "the material pane", FrameGetChild(pages, INV_ACCOUNT_PAGE_MATERIAL), INV_ANSWER_NONE },
    };
    for (const auto & c : s_cases) {
        ASSERT_TRUE(c.target) << c.what;
        EXPECT_EQ(c.answer, DragOnto(c.target, INV_DRAG_ITEM, &UNDESCRIBED)) << c.what;
    }
    // Six drops leave two moves, in table order: cell 1 of bag slot 0, then bag slot 7 with no
    // cell chosen. The four refusals add nothing.
    EXPECT_EQ(std::vector<std::string>({ "move 63 0 1 0", "move 63 7 255 0" }), TakeEvents());
    FrameDestroy(doll);
    FrameDestroy(account);
}

TEST_F(InvBagTest, TheSourceShowsTheCursorOfTheAnswer) {
    // The fields of the cursor are art, refused and overlay. In these rows refused goes with an
    // answer of 0, and overlay with the dye and tool kinds whatever the answer. Salvage has its
    // own art instead, and a hover answer shows the plain salvage art as accepted.
    const struct { uint32_t kind, answer; InvCursor cursor; } s_cases[] = {
        { INV_DRAG_ITEM, INV_ANSWER_MOVE, { INV_CURSOR_ITEM, false, false } },
        { INV_DRAG_BAG_ITEM, 0, { INV_CURSOR_NO_ITEM, true, false } },
        { INV_DRAG_DYE, INV_ANSWER_DYE, { INV_CURSOR_TARGETED, false, true } },
        { INV_DRAG_TOOL, 0, { INV_CURSOR_TARGETED, true, true } },
        { INV_DRAG_SALVAGE, INV_ANSWER_SALVAGE_RARE, { INV_CURSOR_SALVAGE_RARE, false, false } },
        { INV_DRAG_SALVAGE, INV_ANSWER_HOVER, { INV_CURSOR_SALVAGE, false, false } },
        { INV_DRAG_SALVAGE, 0, { INV_CURSOR_SALVAGE, true, false } },
    };
    for (const auto & c : s_cases) {
        const InvCursor cursor = InvSlotDragCursor(c.kind, c.answer);
        EXPECT_EQ(c.cursor.art, cursor.art) << c.kind << " " << c.answer;
        EXPECT_EQ(c.cursor.refused, cursor.refused) << c.kind << " " << c.answer;
        EXPECT_EQ(c.cursor.overlay, cursor.overlay) << c.kind << " " << c.answer;
    }
}

// While a drag runs its source cell shows the drag's cursor; once it ends (dropped or
// refused) the cell shows its item's cursor again, not the last drag cursor.
TEST_F(InvBagTest, ACellShowsItsItemCursorAgainOnceItsDragEnds) {
    const uint32_t MATERIALS = 18, ORE = 62, ELEMENT = 4;
    itemfeed::Bag(INV, ITEM_BAG_TYPE_SPECIAL, INV_BAG_SLOT_MATERIAL, MATERIALS, ITEM_ELEMENTS);
    // The element number does two jobs: as the argument of the item's modifier it makes the ore a
    // material, and it is also the cell of the material bag the ore is placed in.
    itemfeed::DescribeDetail(ORE, Sum(PLAIN_TYPE), 3, L"", { Code(592, ELEMENT) });
    itemfeed::Place(INV, ORE, MATERIALS, ELEMENT);
    ASSERT_NE(INV_ELEMENT_NONE, InvElementCell(ELEMENT));
    const FrameId backpack = Pane(0);
    // As with a bag pane, the parameter is the bag slot itself. Its cells are found under
    // InvElementCell(element) + 1, which is not the order of the bag's own cells.
    const FrameId materials = FrameCreate(m_listener, 0, 40, InvElementBagProc,
        (void *)(uintptr_t)INV_BAG_SLOT_MATERIAL, nullptr);
    const struct { const char * what; FrameId cell; uint32_t item; } s_cells[] = {
        { "bag cell", FrameGetChild(backpack, INV_BAG_CHILD_FIRST_CELL), SWORD },
        { "element cell", FrameGetChild(materials, InvElementCell(ELEMENT) + 1), ORE },
    };
    // Whether the frame's own cursor is the art of that archive file.
    auto shows = [](FrameId frame, uint32_t fileId) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(fileId, path);
        const HGrTexture expected = GrTextureCreateFromFile(path, 0);
        const HGrTexture shown = FrameGetCursorTexture(frame);
        // Compares the data behind the handles, because the two handles come from separate calls
        // and prove nothing themselves. A frame without a cursor of its own counts as not showing
        // the art.
        const bool same = shown && IGrTextureGetData(shown) == IGrTextureGetData(expected);
        GrTextureDestroy(shown);
        GrTextureDestroy(expected);
        return same;
    };
    for (const auto & c : s_cells) {
        ASSERT_TRUE(c.cell) << c.what;
        EXPECT_TRUE(shows(c.cell, INV_CURSOR_OVER_ITEM)) << c.what;
        // The item pointer refers to the table entry, which lives as long as the loop, and the
        // answer is given by value.
        FrameDragMsg drag = { 1, 1, INV_DRAG_ITEM, (void *)&c.item, INV_ANSWER_MOVE, 0, 0 };
        FrameMsgSend(FrameFromPublicId(c.cell), FRAME_MSG_DRAG_MOVE, &drag, nullptr);
        EXPECT_TRUE(shows(c.cell, INV_CURSOR_ITEM)) << c.what << ": taken while dragged";
        drag.answer = 0;
        FrameMsgSend(FrameFromPublicId(c.cell), FRAME_MSG_DRAG_MOVE, &drag, nullptr);
        // A refused drag has to differ from the resting cursor; otherwise the last check would
        // pass even if the end of the drag restored nothing.
        EXPECT_FALSE(shows(c.cell, INV_CURSOR_OVER_ITEM)) << c.what << ": refused while dragged";
        FrameMsgSend(FrameFromPublicId(c.cell), FRAME_MSG_DRAG_END, &drag, nullptr);
        EXPECT_TRUE(shows(c.cell, INV_CURSOR_OVER_ITEM)) << c.what << ": its item's cursor once the drag ended";
    }
    FrameDestroy(materials);
    FrameDestroy(backpack);
}

// A targeted use drags its item's picture over the targeted cursor, with the refusal mark
// over both where the target refuses it: a cursor picture of its own (the bare art before),
// made again only when the answer changes it.
TEST_F(InvBagTest, ATargetedUsesCursorCarriesItsPictureAndTheRefusalMark) {
    const FrameId pack = Pane(4);
    const FrameId dyeCell = FrameGetChild(pack, 1 + INV_BAG_CHILD_FIRST_CELL);
    ASSERT_EQ(DYE, CellItem(pack, 1));
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(9079, path);
    const HGrTexture picture = GrTextureCreateFromFile(path, 0);
    // Pairs the drag kind with the picture to carry. The test gives up its own handle right after
    // the message, before it looks at a cursor.
    const InvTargetedUse use = { INV_DRAG_DYE, picture };
    FrameSendMsg(dyeCell, INV_SLOT_MSG_TARGETED, (void *)&use, nullptr);
    GrTextureDestroy(picture);
    FileIdToPath(INV_CURSOR_TARGETED, path);
    const HGrTexture bare = GrTextureCreateFromFile(path, 0);
    // Sends one drag move with the given answer and returns the id of the cursor's texture data,
    // or 0 without a cursor. A different id means a different picture, which is how the test
    // notices a cursor that was made again without looking at its pixels.
    auto cursorAt = [&](uint32_t answer) {
        FrameDragMsg drag = { 1, 1, INV_DRAG_DYE, (void *)&DYE, answer, 0, 0 };
        FrameMsgSend(FrameFromPublicId(dyeCell), FRAME_MSG_DRAG_MOVE, &drag, nullptr);
        const HGrTexture shown = FrameGetCursorTexture(dyeCell);
        const uint32_t id = shown ? IGrTextureGetData(shown)->GetId() : 0;
        GrTextureDestroy(shown);
        return id;
    };
    const uint32_t bareId = IGrTextureGetData(bare)->GetId();
    const uint32_t refused = cursorAt(0);
    ASSERT_TRUE(refused);
    EXPECT_NE(bareId, refused) << "refused: the art with the dye and the mark";
    EXPECT_EQ(refused, cursorAt(0)) << "the same answer keeps the cursor";
    const uint32_t accepted = cursorAt(INV_ANSWER_DYE);
    ASSERT_TRUE(accepted);
    EXPECT_NE(bareId, accepted) << "accepted: the art with the dye";
    EXPECT_NE(refused, accepted);
    GrTextureDestroy(bare);
    // Ends the drag before the pane holding its source cell is destroyed.
    FrameDragCancel();
    FrameDestroy(pack);
}

TEST_F(InvBagTest, AComponentPlaysItsKindsSound) {
    // Both arguments count: 2 with 0x10000 gives 144763, but 2 without a flag and 7 with 0x10000
    // both give 144762, the sound for pairs that have none of their own.
    EXPECT_EQ(144763u, InvComponentSound(2, 0x10000));
    EXPECT_EQ(144772u, InvComponentSound(32, 0x100000));
    EXPECT_EQ(144770u, InvComponentSound(35, 0x100000));
    EXPECT_EQ(144762u, InvComponentSound(2, 0));
    EXPECT_EQ(144762u, InvComponentSound(7, 0x10000));
    // 0x110000 is 0x10000 and 0x100000 together, so this settles which of two kind bits is looked
    // at first. With no bit set the kind is 3.
    EXPECT_EQ(0u, InvComponentKind(0x110000)) << "0x10000 wins";
    EXPECT_EQ(2u, InvComponentKind(0x4000000));
    EXPECT_EQ(3u, InvComponentKind(0));
}

//===========================================================================
// The pane
//===========================================================================
TEST_F(InvBagTest, ColumnsAndPacking) {
    // A cell is 41 wide and the margins take 6. For a width of 300 that is (300 - 6) / 41 = 7.17,
    // so 7 columns; a width of 150 would give 3 but the grid does not go below 5.
    EXPECT_EQ(7u, InvBagGetGrid(INV_BAG_STYLE_FIT, 300, 0).columns);
    EXPECT_EQ(5u, InvBagGetGrid(INV_BAG_STYLE_FIT, 150, 0).columns);
    EXPECT_EQ(5u, InvBagGetGrid(0, 900, 0).columns) << "only the fitting style widens";
    // Twelve cells in 5 columns need 3 rows, the last one partly filled, hence 3 * 50 + 6 high and
    // 5 * 41 + 6 wide.
    const FrameSizeF plain = InvBagMeasure(InvBagGetGrid(0, 0, 0), 12);
    EXPECT_EQ(5 * 41 + 6, plain.w);
    EXPECT_EQ(3 * 50 + 6, plain.h);
    EXPECT_EQ(1, InvBagMeasure(InvBagGetGrid(0, 0, 0), 0).h) << "no rows";

    // Packed bags of 20 and 5 cells: the second starts a row of its own.
    ItemCliReset();
    // A packed grid depends on the bags before it as the client knows them, so the inventory is
    // built anew with just the two bags being measured.
    itemfeed::Inventory(INV);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 20, BACKPACK_ITEM);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 1, SECOND_BAG, 5, EMPTY_BAG_ITEM);
    // 20 cells fill 4 rows of 5 exactly, so nothing is left over to share: offset 0, and the
    // second bag starts at the left edge just below a gap of 2.
    InvBagGrid second = InvBagGetGrid(INV_BAG_STYLE_PACKED, 0, 1);
    EXPECT_EQ(0u, second.offset);
    EXPECT_EQ(2, second.top);
    EXPECT_EQ(4, InvBagCellPlace(second, 0).x);
    EXPECT_EQ(2, InvBagCellPlace(second, 0).y);
    EXPECT_EQ(50, InvBagMeasure(second, 5).h);
    // Bags of 18 and 5: its first two cells complete the first bag's last row.
    ItemCliReset();
    itemfeed::Inventory(INV);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 18, BACKPACK_ITEM);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 1, SECOND_BAG, 5, EMPTY_BAG_ITEM);
    // 18 cells leave 18 mod 5 = 3 in the last row, so the second bag starts in column 3. Its cells
    // 0 and 1 lie above its own top, at y -50, and cell 2 is the first on its own row at y 0.
    // Counting just that row makes the height 50 for cells 2 to 4.
    second = InvBagGetGrid(INV_BAG_STYLE_PACKED, 0, 1);
    EXPECT_EQ(3u, second.offset);
    EXPECT_EQ(0, second.top);
    EXPECT_EQ(4 + 3 * 41, InvBagCellPlace(second, 0).x);
    EXPECT_EQ(-50, InvBagCellPlace(second, 0).y) << "on the previous bag's last row";
    EXPECT_EQ(4 + 4 * 41, InvBagCellPlace(second, 1).x);
    EXPECT_EQ(4, InvBagCellPlace(second, 2).x);
    EXPECT_EQ(0, InvBagCellPlace(second, 2).y);
    EXPECT_EQ(50, InvBagMeasure(second, 5).h) << "one row of its own";
}

TEST_F(InvBagTest, ThePaneFollowsTheItemClientAndIgnoresBadIndexes) {
    const FrameId pane = Pane(0);
    EXPECT_EQ(SWORD, CellItem(pane, 0));
    EXPECT_EQ(0u, CellItem(pane, 1));
    // Turns the child into a null or non-null pointer so that it can be compared with nullptr.
    // Index 5 would be a sixth cell.
    EXPECT_EQ(nullptr, FrameGetChild(pane, 5 + INV_BAG_CHILD_FIRST_CELL) ? (void *)1 : nullptr) << "five cells";

    // The server moves the single item into cell 1 (it leaves cell 3).
    itemfeed::Place(INV, SINGLE, BACKPACK, 1);
    // The pane is not told anything by the test; the item client's own messages have to empty cell
    // 3 and fill cell 1.
    EXPECT_EQ(SINGLE, CellItem(pane, 1));
    EXPECT_EQ(0u, CellItem(pane, 3));

    // Messages naming a cell past the pane, or an item the client does not hold.
    const uint32_t past[4] = { INV, SWORD, 0, 9 };
    Broadcast(UI_MSG_ITEM_BAG_ENTERED, past);
    Broadcast(UI_MSG_ITEM_BAG_LEFT, past);
    const uint32_t unknown[4] = { INV, 999, 0, 1 };
    Broadcast(UI_MSG_ITEM_BAG_ENTERED, unknown);
    EXPECT_EQ(SINGLE, CellItem(pane, 1)) << "the pane is as it was";
    EXPECT_EQ(SWORD, CellItem(pane, 0));

    // A new icon for a held item comes as the id itself (not a record): the cells take it
    // so (a cell reading it as an address ended the process).
    UiIconInvalidateItem(SWORD);
    UiIconInvalidateItem(999);
    EXPECT_EQ(SWORD, CellItem(pane, 0));

    // The bag grows: one cell per slot index, and the parent hears of the new size.
    TakeEvents();
    // Sets the bag's size to 8. The result of 1 shows that the record was taken, without which the
    // checks after it would say nothing about the pane.
    ASSERT_EQ(1, itemfeed::Words({ 332, INV, BACKPACK, 8 }));
    EXPECT_TRUE(FrameGetChild(pane, 7 + INV_BAG_CHILD_FIRST_CELL));
    EXPECT_EQ(SWORD, CellItem(pane, 0));
    EXPECT_EQ(std::vector<std::string>{ "note 7 0" }, TakeEvents());

    // Bags 0 and 2 swap: the pane goes.
    const uint32_t swapped[3] = { INV, 2, 0 };
    // The two words after the inventory are the slots that changed places. The pane shows slot 0,
    // so its bag is no longer the one it was made for.
    Broadcast(UI_MSG_ITEM_BAGS_SWAPPED, swapped);
    EXPECT_FALSE(FrameIsValid(pane));
}

TEST_F(InvBagTest, DoubleClicksUseEquipOrWearABag) {
    const FrameId backpack = Pane(0);
    TakeEvents();
    Note(backpack, 0, INV_SLOT_NOTIFY_DOUBLE);
    EXPECT_EQ(std::vector<std::string>{ "equip 50 21" }, TakeEvents()) << "equipped on the controlled agent";
    Note(backpack, 4, INV_SLOT_NOTIFY_DOUBLE);
    // The last word is the bag slot plus 1, as the bar shows: dropping the same bag on bar cell 1
    // sends 2. A 0 here names no slot and leaves the choice open.
    EXPECT_EQ(std::vector<std::string>{ "send 113 43 0" }, TakeEvents()) << "the loose bag goes into a free slot";
    Note(backpack, 3, INV_SLOT_NOTIFY_DOUBLE);
    EXPECT_TRUE(TakeEvents().empty()) << "a plain item does nothing";
}

TEST_F(InvBagTest, AnItemLeavingMidDragEndsTheDrag) {
    const FrameId pane = Pane(0);
    const FrameId cell = FrameGetChild(pane, INV_BAG_CHILD_FIRST_CELL);
    // Pressed, then moved 3 units: the drag begins.
    FrameMouseMsg mouse = { 0, 0, 10, 10, 1, 1, 0 };
    FrameMsgSend(FrameFromPublicId(cell), FRAME_MSG_BUTTON_DOWN, &mouse, nullptr);
    mouse.x = 13;
    FrameMsgSend(FrameFromPublicId(cell), FRAME_MSG_MOUSE_MOVE, &mouse, nullptr);
    // Drops what pressing and starting the drag recorded, so the notification looked for below
    // must come from the item's removal.
    TakeEvents();
    itemfeed::KeptRemoved(0, SWORD);
    const std::vector<std::string> events = TakeEvents();
    // Searched for and not compared as a whole list, because the removal may make the pane report
    // other things as well.
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "note 6 0"))
        << "the drag ended and the pane said so";
}

//===========================================================================
// The inventory window
//===========================================================================
TEST_F(InvBagTest, TheWindowOpensSwitchesAndClosesBags) {
    // The preference stores the slot plus 1, which leaves 0 free to mean that no bag was open.
    PrefSetValue(INV_PREF_LAST_BAG, 2 + 1);
    const FrameId window = FrameCreate(m_listener, 0, 40, InventoryProc, nullptr, nullptr);
    FrameSetRect(window, { 0, 0 }, { 300, 600 });
    EXPECT_EQ(2u, InvGetSelectedBag(window)) << "the remembered bag";
    EXPECT_TRUE(FrameGetChild(window, 2));

    // Keys from 178 up stand for the bag slots in order, so 178 + 2 is the key of the bag that is
    // already open.
    FrameKeyMsg key = { 178 + 2, 0, 0 };
    FrameMsgSend(FrameFromPublicId(window), FRAME_MSG_KEY_DOWN, &key, nullptr);
    EXPECT_EQ(2u, InvGetSelectedBag(window)) << "a key never closes its open bag";
    FrameSendMsg(window, INV_MSG_OPEN_BAG, (void *)2, nullptr);
    EXPECT_EQ(2u, InvGetSelectedBag(window));
    FrameSendMsg(window, INV_MSG_TOGGLE_BAG, (void *)2, nullptr);
    // ITEM_BAG_SLOTS, one past the last slot, is what the window reports when no bag is open.
    EXPECT_EQ((uint32_t)ITEM_BAG_SLOTS, InvGetSelectedBag(window)) << "the toggle closes it";
    EXPECT_FALSE(FrameGetChild(window, 2));

    key.key = 178 + 1;
    FrameMsgSend(FrameFromPublicId(window), FRAME_MSG_KEY_DOWN, &key, nullptr);
    EXPECT_EQ((uint32_t)ITEM_BAG_SLOTS, InvGetSelectedBag(window)) << "bag slot 1 holds no bag";
    key.key = 178 + 0;
    FrameMsgSend(FrameFromPublicId(window), FRAME_MSG_KEY_DOWN, &key, nullptr);
    EXPECT_EQ(0u, InvGetSelectedBag(window));
    EXPECT_EQ(1u, PrefGetValue(INV_PREF_LAST_BAG)) << "remembered as slot + 1";

    // Swapping two other bags leaves it open; swapping it closes it.
    const uint32_t others[3] = { INV, 2, 4 };
    Broadcast(UI_MSG_ITEM_BAGS_SWAPPED, others);
    EXPECT_EQ(0u, InvGetSelectedBag(window));
    const uint32_t mine[3] = { INV, 2, 0 };
    Broadcast(UI_MSG_ITEM_BAGS_SWAPPED, mine);
    EXPECT_EQ((uint32_t)ITEM_BAG_SLOTS, InvGetSelectedBag(window));

    // The aggregate pane opens: bag 4 replaces the open bag; it closes: the remembered
    // bag comes back. While it is open a hover over a bag icon switches nothing.
    FrameSendMsg(window, INV_MSG_OPEN_BAG, (void *)0, nullptr);
    // The answer is changed before the message is sent, because the window asks its host for the
    // state through notification 8 and has to find the new one. The same order is kept when the
    // aggregate closes.
    s_aggregateOpen = 1;
    FrameSendMsg(window, INV_MSG_AGGREGATE_OPENED, nullptr, nullptr);
    EXPECT_EQ(4u, InvGetSelectedBag(window));
    // The value is the bag slot hovered over. The same notice is sent again once the aggregate is
    // closed, and then it does switch to bag 2; so what held it back the first time was the open
    // aggregate, not the notice.
    FrameNotifyMsg hover = { FrameGetChild(window, INV_CHILD_BAGS), INV_CHILD_BAGS, INV_BAGS_NOTIFY_HOVER, 2, 0, 0 };
    FrameMsgSend(FrameFromPublicId(window), FRAME_MSG_CHILD_NOTIFY, &hover, nullptr);
    EXPECT_EQ(4u, InvGetSelectedBag(window));
    s_aggregateOpen = 0;
    FrameSendMsg(window, INV_MSG_AGGREGATE_CLOSED, nullptr, nullptr);
    EXPECT_EQ(0u, InvGetSelectedBag(window));
    // A hover switch hides the open pane (a drag may have begun there) and opens the other.
    FrameMsgSend(FrameFromPublicId(window), FRAME_MSG_CHILD_NOTIFY, &hover, nullptr);
    EXPECT_EQ(2u, InvGetSelectedBag(window));
    // The source cell of a drag lives in this pane, so destroying the pane at the switch would end
    // the drag that the hover is meant to help.
    ASSERT_TRUE(FrameGetChild(window, 0)) << "kept until the drag ends";
    EXPECT_FALSE(FrameIsShown(FrameGetChild(window, 0)));
    // Sent under the open pane's frame and code, yet it is the hidden pane 0 that goes and pane 2
    // that stays.
    FrameNotifyMsg ended = { FrameGetChild(window, 2), 2, INV_BAG_NOTIFY_DRAG_END, 0, 0, 0 };
    FrameMsgSend(FrameFromPublicId(window), FRAME_MSG_CHILD_NOTIFY, &ended, nullptr);
    EXPECT_FALSE(FrameGetChild(window, 0));
    EXPECT_TRUE(FrameGetChild(window, 2));
    FrameDestroy(window);
}

TEST_F(InvBagTest, WithTheAggregateOpenTheWindowStartsOnBagFour) {
    PrefSetValue(INV_PREF_LAST_BAG, 2 + 1);
    // Set before the window is made, since it picks its first bag while being created. The
    // preference names bag 2, so getting 4 shows that the open aggregate outweighs the remembered
    // bag.
    s_aggregateOpen = 1;
    const FrameId window = FrameCreate(m_listener, 0, 40, InventoryProc, nullptr, nullptr);
    EXPECT_EQ(4u, InvGetSelectedBag(window));
    FrameDestroy(window);
}

TEST_F(InvBagTest, OnlyCarriedBagsOpenInTheWindow) {
    // A storage bag (slot 7, which has a bag item here) opens nothing: its pane would take
    // the equipment pane's child code.
    const uint32_t STORAGE_BAG = 14, STORAGE_BAG_ITEM = 44;
    itemfeed::DescribeDetail(STORAGE_BAG_ITEM, Sum(ITEM_TYPE_BAG));
    // Given a bag item on purpose: an empty slot would be refused for having no bag, as slot 1 is
    // in the window test, and the rule on storage slots would go untried.
    itemfeed::Bag(INV, ITEM_BAG_TYPE_STORAGE, 7, STORAGE_BAG, 5, STORAGE_BAG_ITEM);
    ASSERT_EQ(STORAGE_BAG_ITEM, ItemCliInvGetBagItem(7));
    PrefSetValue(INV_PREF_LAST_BAG, 0);
    const FrameId window = FrameCreate(m_listener, 0, 40, InventoryProc, nullptr, nullptr);
    const FrameId equipment = FrameGetChild(window, INV_CHILD_EQUIPMENT);
    for (uint32_t msg : { INV_MSG_OPEN_BAG, INV_MSG_TOGGLE_BAG }) {
        FrameSendMsg(window, msg, (void *)7, nullptr);
        EXPECT_EQ((uint32_t)ITEM_BAG_SLOTS, InvGetSelectedBag(window)) << msg;
        // The same frame id means that the equipment pane was neither replaced nor destroyed by
        // the request.
        EXPECT_EQ(equipment, FrameGetChild(window, INV_CHILD_EQUIPMENT)) << msg;
    }

    // A swap in another inventory leaves the open bag alone.
    FrameSendMsg(window, INV_MSG_OPEN_BAG, (void *)0, nullptr);
    // It names slot 0, the open one, so the inventory id is the one thing that can keep the bag
    // open.
    const uint32_t elsewhere[3] = { INV + 1, 0, 2 };
    Broadcast(UI_MSG_ITEM_BAGS_SWAPPED, elsewhere);
    EXPECT_EQ(0u, InvGetSelectedBag(window));
    FrameDestroy(window);
}

//===========================================================================
// Account storage and the other panes
//===========================================================================
TEST_F(InvBagTest, StoragePagesUnlockByAccountAndTakeTheirPlacesLabels) {
    // The rows agree with 1 page, plus k up to 3, plus bought pages up to 9, plus 1 for the extra
    // page: 1 + 2 + 3 = 6, 1 + 3 = 4, 1 + 9 = 10 and 1 + 1 = 2.
    const struct { uint32_t campaigns, bought; bool extra; unsigned pages; } s_unlocks[] = {
        { 0x7, 3, false, 6 },       // campaigns 0, 1 and 2 (k = 2) and 3 bought pages
        { 0x3F, 0, false, 4 },      // k = 5 still gives 4 campaign pages
        { 0x1, 12, false, 10 },     // at most 9 bought pages count
        { 0x0, 0, true, 2 },        // the extra page
    };
    for (const auto & c : s_unlocks)
        EXPECT_EQ(c.pages, InvAccountUnlockedPages(c.campaigns, c.bought, c.extra)) << c.campaigns << " " << c.bought;

    // Without the extra page, page i takes position i + 1; with it and 6 regular pages
    // (7 unlocked), page 6 is the extra page and page 7 takes position 7.
    const struct { uint32_t page; bool extra; unsigned unlocked; uint32_t text, icon; } s_tabs[] = {
        { 0, false, 6, 47760, 0 },   { 6, false, 6, 87536, 10 },  { 13, false, 6, 100279, 16 },
        { 5, true, 7, 87535, 9 },    { 6, true, 7, 100279, 16 },  { 7, true, 7, 87536, 10 },
        { 14, true, 7, 18435, 17 },  { 14, false, 1, 18435, 17 },
    };
    for (const auto & c : s_tabs) {
        // Label and icon hang on the position, not on the page. Page 6 with the extra page reads
        // like page 13 without it, 100279 and icon 16, so the extra page takes position 14, and
        // the regular pages after it close up.
        const uint32_t position = InvAccountTabPosition(c.page, c.extra, c.unlocked);
        EXPECT_EQ(c.text, InvAccountTabLabel(position)) << c.page << " " << c.extra;
        EXPECT_EQ(c.icon, InvAccountTabIcon(position)) << c.page << " " << c.extra;
    }

    // The arguments are the gold carried and the gold stored. A deposit needs something carried
    // and room below 1,000,000; a withdrawal needs something stored and less than 100,000 carried.
    EXPECT_TRUE(InvAccountCanDeposit(1, 0));
    EXPECT_FALSE(InvAccountCanDeposit(0, 0));
    EXPECT_FALSE(InvAccountCanDeposit(5, 1000000)) << "storage full";
    EXPECT_TRUE(InvAccountCanWithdraw(99999, 1));
    EXPECT_FALSE(InvAccountCanWithdraw(100000, 1)) << "carrying all one may";
    EXPECT_FALSE(InvAccountCanWithdraw(0, 0));
}

TEST_F(InvBagTest, TheStoragePaneShowsItsPagesTakesDropsOnTabsAndMovesGold) {
    const uint32_t STORAGE_A = 16, STORAGE_B = 17, MATERIALS = 18, ORE = 62, ELEMENT = 4;
    itemfeed::Bag(INV, ITEM_BAG_TYPE_STORAGE, 7, STORAGE_A, 5);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_STORAGE, 8, STORAGE_B, 5);
    itemfeed::Bag(INV, ITEM_BAG_TYPE_SPECIAL, 5, MATERIALS, ITEM_ELEMENTS);
    itemfeed::DescribeDetail(ORE, Sum(PLAIN_TYPE), 3, L"", { Code(592, ELEMENT) });
    ASSERT_EQ(2u, ItemCliGetStorageBagCount());
    ASSERT_EQ(ELEMENT, ItemCliGetElement(ORE));
    ASSERT_NE(INV_ELEMENT_NONE, InvElementCell(ELEMENT)) << "the game data keeps this element";
    itemfeed::Words({ 323, INV, 1 });                  // 1 gold on hand
    // Worked out from the same clients the pane reads, so the expectation holds whatever campaigns
    // and features the test environment has.
    const unsigned unlocked = InvAccountUnlockedPages(MissionCliGetOwnedCampaignMask(),
        AccountCliGetFeatureTotal(100), false);

    const InvAccountCreate create = { 0, 1, 0 };
    const FrameId pane = FrameCreate(m_listener, 0, 50, InvAccountProc, (void *)&create, nullptr);
    FrameSetRect(pane, { 0, 0 }, { 400, 400 });
    const FrameId pages = FrameGetChild(pane, INV_ACCOUNT_CHILD_PAGES);
    auto tab = [&](uint32_t page) { return FrameGetChild(pages, ~page); };
    ASSERT_TRUE(FrameGetChild(pages, 0) && FrameGetChild(pages, 1)) << "a page per storage bag";
    for (uint32_t page = 0; page < INV_ACCOUNT_PAGES; ++page) {
        // A page that cannot be used still has its tab, disabled. A tab is enabled when its page
        // is unlocked and one of the two storage bags fed above stands behind it.
        ASSERT_TRUE(tab(page)) << "every page has its place";
        EXPECT_EQ(page < unlocked && page < 2, FrameIsEnabled(tab(page))) << page;
    }
    ASSERT_TRUE(tab(INV_ACCOUNT_PAGE_MATERIAL)) << "the material page";

    // Items dropped on a tab go into that page's bag; the material tab takes materials only.
    TakeEvents();
    EXPECT_EQ(INV_ANSWER_ACCEPT, DragOnto(tab(0), INV_DRAG_ITEM, &SINGLE));
    EXPECT_EQ(INV_ANSWER_NONE, DragOnto(tab(INV_ACCOUNT_PAGE_MATERIAL), INV_DRAG_ITEM, &SINGLE));
    EXPECT_EQ(INV_ANSWER_ACCEPT, DragOnto(tab(INV_ACCOUNT_PAGE_MATERIAL), INV_DRAG_ITEM, &ORE));
    // The storage tab leaves the cell open with 255, while the material tab names it: the ore's
    // element is 4, so it goes to cell 4 of bag slot 5.
    EXPECT_EQ(std::vector<std::string>({ "move 53 7 255 0", "move 62 5 4 0" }), TakeEvents());
    // The material pane itself: an item with a kept element, nothing else.
    const FrameId materials = FrameGetChild(pages, INV_ACCOUNT_PAGE_MATERIAL);
    // The ore has a count of 3 and the modifier is the split key, so the last word of the move
    // becomes 1.
    EXPECT_EQ(INV_ANSWER_MOVE, DragOnto(materials, INV_DRAG_ITEM, &ORE, 4));
    EXPECT_EQ(INV_ANSWER_NONE, DragOnto(materials, INV_DRAG_ITEM, &SWORD));
    EXPECT_EQ(std::vector<std::string>({ "move 62 5 4 1" }), TakeEvents());
    // The ore arrives in its element's cell.
    itemfeed::Place(INV, ORE, MATERIALS, ELEMENT);
    uint32_t shown = 0;
    FrameSendMsg(FrameGetChild(materials, InvElementCell(ELEMENT) + 1), GM_ITEM_MSG_GET_ID, nullptr, &shown);
    EXPECT_EQ(ORE, shown);

    // One gold on hand is deposited at once; withdrawing is off with nothing stored.
    const FrameId deposit = FrameGetChild(pane, INV_ACCOUNT_CHILD_DEPOSIT);
    const FrameId withdraw = FrameGetChild(pane, INV_ACCOUNT_CHILD_WITHDRAW);
    EXPECT_TRUE(FrameIsEnabled(deposit));
    EXPECT_FALSE(FrameIsEnabled(withdraw));
    FrameSendMsg(deposit, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>({ "send 130 0 1" }), TakeEvents()) << "no prompt";
    EXPECT_FALSE(FrameGetChild(pane, INV_ACCOUNT_CHILD_DEPOSIT_PROMPT));
    // Carrying 100,000 gold with some stored: deposit on, withdraw off.
    itemfeed::Words({ 323, INV, 99999 });
    itemfeed::Words({ 324, INV, 50 });
    EXPECT_TRUE(FrameIsEnabled(deposit));
    EXPECT_FALSE(FrameIsEnabled(withdraw));
    FrameDestroy(pane);
}

// The server's storage bags past the pane's fourteen: logged, and the fourteen pages with
// bags shown (once none at all).
TEST_F(InvBagTest, StorageBagsPastFourteenShowTheFourteenPages) {
    // Slots 6 to 20 make 15 bags, one more than the pane has pages. The bag ids 106 to 120 stay
    // clear of those already in use.
    for (uint32_t slot = 6; slot < 7 + INV_ACCOUNT_PAGES; ++slot)
        itemfeed::Bag(INV, ITEM_BAG_TYPE_STORAGE, slot, 100 + slot, 5);
    ASSERT_EQ(15u, ItemCliGetStorageBagCount());
    // Has to exist before the pane is made, because the line it should catch is written while the
    // pane counts its bags.
    CLogLines log;
    const InvAccountCreate create = { 0, 0, 0 };
    const FrameId pane = FrameCreate(m_listener, 0, 50, InvAccountProc, (void *)&create, nullptr);
    const FrameId pages = FrameGetChild(pane, INV_ACCOUNT_CHILD_PAGES);
    for (uint32_t page = 0; page < INV_ACCOUNT_PAGES; ++page)
        EXPECT_TRUE(FrameGetChild(pages, page)) << page;
    EXPECT_TRUE(log.Saw(L"15 storage bags"));
    FrameDestroy(pane);
}

TEST_F(InvBagTest, AStorageBagCountOfNoneShowsNoStoragePages) {
    ASSERT_EQ(0u, ItemCliGetStorageBagCount());
    const InvAccountCreate create = { 0, 0, 0 };
    const FrameId pane = FrameCreate(m_listener, 0, 50, InvAccountProc, (void *)&create, nullptr);
    ASSERT_TRUE(FrameIsValid(pane)) << "logged, not asserted";
    const FrameId pages = FrameGetChild(pane, INV_ACCOUNT_CHILD_PAGES);
    // Looks for a first child of the page control, which covers pages of whatever code. The
    // deposit button below shows that the rest of the pane was still built.
    EXPECT_FALSE(FrameGetRelative(pages, 1, 0)) << "no pages";
    EXPECT_TRUE(FrameGetChild(pane, INV_ACCOUNT_CHILD_DEPOSIT));
    FrameDestroy(pane);
}

TEST_F(InvBagTest, TheAuxiliaryPaneAcceptsAllAndClosesWithItsLastItem) {
    const uint32_t AUX_BAG = 19, FIRST = 63, SECOND = 64;
    itemfeed::Bag(INV, ITEM_BAG_TYPE_AUX, 6, AUX_BAG, 4);
    itemfeed::DescribeDetail(FIRST, Sum(PLAIN_TYPE));
    itemfeed::DescribeDetail(SECOND, Sum(PLAIN_TYPE));
    itemfeed::Place(INV, FIRST, AUX_BAG, 0);
    // Cell 1 is left free between the two items, so the refused drop below cannot be put down to
    // an occupied cell.
    itemfeed::Place(INV, SECOND, AUX_BAG, 2);
    const FrameId pane = FrameCreate(m_listener, 0, 51, InvAuxiliaryProc, nullptr, nullptr);
    uint32_t shown = 0;
    FrameSendMsg(FrameGetChild(pane, 2 + 1), GM_ITEM_MSG_GET_ID, nullptr, &shown);
    EXPECT_EQ(SECOND, shown);
    EXPECT_EQ(INV_ANSWER_NONE, DragOnto(FrameGetChild(pane, 1 + 1), INV_DRAG_ITEM, &SINGLE)) << "takes nothing in";

    TakeEvents();
    FrameSendMsg(FrameGetChild(pane, INV_AUX_CHILD_ACCEPT), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // The record names the bag by its id, 19, and not by its slot. Accepting just asks; the pane
    // stays until the items are reported gone.
    EXPECT_EQ(std::vector<std::string>({ "send 121 19" }), TakeEvents());
    itemfeed::KeptRemoved(0, FIRST);
    ASSERT_TRUE(FrameIsValid(pane)) << "one item left";
    // SINGLE lies in the backpack. A pane that merely counted removals would close here, with
    // SECOND still in its bag.
    itemfeed::KeptRemoved(0, SINGLE);
    ASSERT_TRUE(FrameIsValid(pane)) << "an item of another bag";
    itemfeed::KeptRemoved(0, SECOND);
    EXPECT_FALSE(FrameIsValid(pane));
}

TEST_F(InvBagTest, AnUpgradeIsAnsweredOnceAcceptedOrDeclinedAnyOtherWay) {
    const InvUpgradeCreate create = { SWORD, 0, SWORD, COMPONENT };
    // Closed: declined once, and not again as it goes.
    FrameId dialog = FrameCreate(m_listener, 0, 52, InvUpgradeProc, (void *)&create, nullptr);
    TakeEvents();
    // Closing also destroys the dialog, so there are two moments at which it could decline; the
    // single 135 shows that the answer is remembered between them.
    FrameClose(dialog);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(std::vector<std::string>({ "send 135" }), TakeEvents());
    // Destroyed by its host: declined.
    dialog = FrameCreate(m_listener, 0, 52, InvUpgradeProc, (void *)&create, nullptr);
    FrameDestroy(dialog);
    EXPECT_EQ(std::vector<std::string>({ "send 135" }), TakeEvents());
    // The reported item's picture, name and description.
    dialog = FrameCreate(m_listener, 0, 52, InvUpgradeProc, (void *)&create, nullptr);
    for (uint32_t child : { 2u, 3u, 4u, 5u })
        EXPECT_TRUE(FrameGetChild(dialog, child)) << child;
    // The dialog must show the text the client gives for the same flags. A null description is
    // compared as an empty text, as a wide string cannot be built from null.
    const CodedString * description = ItemCliGetDescription(SWORD, INV_UPGRADE_DESCRIPTION_FLAGS, 0);
    EXPECT_EQ(std::wstring(description ? description : L""), CodedText(FrameGetChild(dialog, 3)));
    FrameDestroy(dialog);
    // Destroying the unanswered dialog has just sent another 135, which must not be counted with
    // the acceptance.
    TakeEvents();
    // Accepted: 136 alone.
    dialog = FrameCreate(m_listener, 0, 52, InvUpgradeProc, (void *)&create, nullptr);
    FrameSendMsg(FrameGetChild(dialog, INV_UPGRADE_CHILD_ACCEPT), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(dialog));
    // The dialog is destroyed by accepting, and a 135 after the 136 would take the acceptance
    // back; the exact list rules that out.
    EXPECT_EQ(std::vector<std::string>({ "send 136" }), TakeEvents());
}

TEST_F(InvBagTest, EquipmentSetOptionsAreFlagPreferences) {
    PrefSetFlag(INV_EQUIPSET_PREF_FIRST + 1, 1);
    const FrameId dialog = FrameCreate(m_listener, 0, 53, InvEquipSetProc, nullptr, nullptr);
    uint32_t checked = 0;
    // Box n stands for preference INV_EQUIPSET_PREF_FIRST + n - 1, so box 2 shows the flag set
    // above and box 4 the one at + 3.
    FrameSendMsg(FrameGetChild(dialog, 2), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(1u, checked) << "from preference 14";
    // Preferences outlive the test, so the value found is kept and put back at the end. The click
    // is then checked as a change from it, not as a fixed state.
    const bool fourth = PrefGetFlag(INV_EQUIPSET_PREF_FIRST + 3) != 0;
    FrameSendMsg(FrameGetChild(dialog, 4), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(!fourth, PrefGetFlag(INV_EQUIPSET_PREF_FIRST + 3) != 0);
    FrameSendMsg(FrameGetChild(dialog, 2), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(PrefGetFlag(INV_EQUIPSET_PREF_FIRST + 1));
    FrameDestroy(dialog);
    PrefSetFlag(INV_EQUIPSET_PREF_FIRST + 3, fourth);
}

TEST_F(InvBagTest, TheAggregateListsTheCarriedBagsAndFollowsThem) {
    PrefSetFlag(INV_PREF_FLAG_PACKED, 0);
    const FrameId pane = FrameCreate(m_listener, 0, 54, InvAggregateProc, nullptr, nullptr);
    FrameId list = 0;
    FrameSendMsg(FrameGetChild(pane, INV_AGGREGATE_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    ASSERT_TRUE(list);
    // Spells the slots that have a pane as digits, so one comparison covers presence, absence and
    // order. Slot 4 is looked at as well: it holds the pack, and its absence from "02" shows that
    // the list leaves it out.
    auto bags = [&] {
        std::string shown;
        for (uint32_t slot = 0; slot < 5; ++slot)
            if (FrameGetChild(list, slot))
                shown += std::to_string(slot);
        return shown;
    };
    EXPECT_EQ("02", bags()) << "bag slots 0-3 that hold a bag";
    EXPECT_EQ(0u, FrameTestStyles(FrameGetChild(list, 0), INV_BAG_STYLE_PACKED));

    // Packed panes on the preference; a bag put into slot 1 joins.
    PrefSetFlag(INV_PREF_FLAG_PACKED, 1);
    const uint32_t flag[2] = { INV_PREF_FLAG_PACKED, 1 };
    // Tells the pane which flag changed and to what, which is what makes it follow the preference
    // set above.
    Broadcast(0x1000013F, flag);
    // The child is looked up again, so the check holds whether the pane was given the style or
    // made anew with it.
    EXPECT_NE(0u, FrameTestStyles(FrameGetChild(list, 0), INV_BAG_STYLE_PACKED));
    itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 1, 20, 3, LOOSE_BAG);
    EXPECT_EQ("012", bags());

    // Width is raised to a minimum of 240 and height cut to 765, so one size tries both limits.
    const FrameSizeF small = InvAggregateBound({ 100, 1000 });
    EXPECT_EQ(240, small.w);
    EXPECT_EQ(765, small.h);
    FrameDestroy(pane);
    PrefSetFlag(INV_PREF_FLAG_PACKED, 0);
}

//===========================================================================
// Equipment pane and visibility choices
//===========================================================================
TEST_F(InvBagTest, VisibilityChoicesReadAndAskForTheirGroupsBits) {
    // Each group owns two bits, starting at bit 2 * group. Flags 0x8 are the value 2 for group 1,
    // while 0x3 leaves group 1 at 0 although group 0 is full; 0xFC is the reverse case for group
    // 0.
    const struct { uint32_t group, flags, option; } s_current[] = {
        { 0, 0x3, 0 }, { 0, 0x2, 5 }, { 0, 0xFC, 6 }, { 1, 0x8, 4 }, { 1, 0x3, 3 }, { 2, 0x30, 1 }, { 3, 0x40, 2 },
    };
    for (const auto & c : s_current)
        EXPECT_EQ(c.option, InvVisibilityCurrent(c.group, c.flags)) << c.group << " " << c.flags;
    EXPECT_EQ(815u, InvVisibilityOptionText(5));
    EXPECT_EQ(100298u, InvVisibilityOptionText(9));

    // Option 5 chosen for the cape asks for bits 0x2 within mask 0x3; the current option
    // asks nothing.
    const FrameId cape = FrameCreate(m_listener, 0, 55, InvVisibilityStatusProc, (void *)0, nullptr);
    const FrameId menu = FrameGetChild(cape, 0);
    ASSERT_TRUE(menu);
    const uint32_t current = InvVisibilityCurrent(0, CharCliGetVisFlags());
    TakeEvents();
    // The option in force is chosen first and must ask for nothing, then one that differs from it.
    // The second is 5, or 2 if 5 was in force, so the test does not depend on the starting flags.
    for (uint32_t option : { current, 5u == current ? 2u : 5u }) {
        FrameNotifyMsg chosen = { menu, 0, UI_CTLMENU_NOTIFY_CHOSEN, option, 0, 0 };
        FrameMsgSend(FrameFromPublicId(cape), FRAME_MSG_CHILD_NOTIFY, &chosen, nullptr);
    }
    EXPECT_EQ(std::vector<std::string>({ current == 5 ? "char 93 1 3" : "char 93 2 3" }), TakeEvents());
    FrameDestroy(cape);
}

TEST_F(InvBagTest, TheEquipmentPaneShowsTheOwnCharactersExtrasOnlyForIt) {
    const FrameId pane = FrameCreate(m_listener, 0, 56, InvEquipmentProc, nullptr, nullptr);
    FrameSetRect(pane, { 0, 0 }, { 220, 320 });
    FrameSendMsg(pane, INV_EQUIPMENT_MSG_SHOW, (void *)(uintptr_t)OWN_AGENT, nullptr);
    // The pane's art behind everything, over the whole pane.
    const FrameId background = FrameGetChild(pane, INV_EQUIP_CHILD_BACKGROUND);
    ASSERT_TRUE(background);
    // The layout is updated and a turn run before the sizes are read, so that they are the
    // laid-out ones.
    FrameUpdateLayout(pane);
    Turn();
    FrameSizeF paneSize = {}, backgroundSize = {};
    FrameGetRects(pane, nullptr, &paneSize, nullptr, nullptr);
    FrameGetRects(background, nullptr, &backgroundSize, nullptr, nullptr);
    EXPECT_EQ(paneSize.w, backgroundSize.w);
    EXPECT_EQ(paneSize.h, backgroundSize.h);
    const uint32_t GOLD = 13, CAPE = 15, COSTUME = INV_EQUIP_CHILD_FIRST_CELL + 7, VIS_HELM = 18;
    for (uint32_t code : { GOLD, CAPE, COSTUME, VIS_HELM })
        EXPECT_TRUE(FrameIsShown(FrameGetChild(pane, code))) << code;
    EXPECT_FALSE(FrameIsShown(FrameGetChild(pane, 17))) << "no guild cape: no cape choice";
    uint32_t helm = 0;
    // Equipment cell n shows cell n of the equipment bag, and the helm was placed in cell 4.
    FrameSendMsg(FrameGetChild(pane, INV_EQUIP_CHILD_FIRST_CELL + 4), GM_ITEM_MSG_GET_ID, nullptr, &helm);
    EXPECT_EQ(HELM, helm);

    // The configure button asks the window for the equipment-set options.
    TakeEvents();
    FrameSendMsg(FrameGetChild(pane, 1), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(std::vector<std::string>({ "note 6 0" }), TakeEvents());

    // Another agent: the extras go.
    FrameSendMsg(pane, INV_EQUIPMENT_MSG_SHOW, (void *)(uintptr_t)(OWN_AGENT + 1), nullptr);
    for (uint32_t code : { GOLD, CAPE, COSTUME, VIS_HELM })
        EXPECT_FALSE(FrameIsShown(FrameGetChild(pane, code))) << code;
    FrameDestroy(pane);
}

} // namespace invbagtest
