// The trade cart and the trade dialog over the recording driver: the player's items and
// the partner's made as the item client's messages make them, the session driven by the
// trade client's own receive procedures (as the game server's messages would) and the
// requests read from its send trace.
#include "vd/ui/uitest.h"
#include <random>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "net/msg/msg.h"
#include "vd/comm/commcli.h"
#include "vd/item/itemfeed.h"
#include "vd/trade/tradecli.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/game/trade/gmtrade.h"
#include "support/charplayers.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"

using namespace uitest;

namespace tradetest {

const uint32_t INV = itemfeed::INVENTORY;
const uint32_t BACKPACK = 11, BACKPACK_ITEM = 90, STORAGE_ITEM = 70;
const uint32_t PARTNER = 2, PARTNER_AGENT = 22;
const uint32_t HOST_CODE = 962, DIALOG_CODE = 1, CART_CODE = 2;
const uint32_t STACK = 520;                 // a stack of 5 in the backpack
const uint32_t PARTNER_PLAIN = 601, PARTNER_CUSTOM = 602, PARTNER_FLAGGED = 603, PARTNER_BOTH = 604;
const uint32_t FLAG_WARN = 0x40000000;

// What the host (standing in for the game view or the dialog) heard, and what was sent.
inline std::vector<Notified> s_notified;
inline std::vector<std::pair<uint32_t, std::wstring>> s_posts;
inline std::vector<std::string> s_requests;

uint32_t HostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr.frameId, UI_MSG_CHAT_POST);
    else if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        // The owner's notifications only (not the frame layer's creation and closing ones).
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId >= 6 && (notify.childCode == DIALOG_CODE || notify.childCode == CART_CODE))
            s_notified.push_back({ notify.childCode, notify.notifyId, notify.value1 });
        return 0;
    }
    else if (hdr.msgId == UI_MSG_CHAT_POST) {
        const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
        s_posts.push_back({ post.channel, post.coded });
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

void OnSend (unsigned bytes, const void * record) {
    std::string line;
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        memcpy(&word, (const uint8_t *)record + i, 4);
        line += (i ? " " : "") + std::to_string(word);
    }
    s_requests.push_back(line);
}

std::vector<std::string> TakeRequests () {
    std::vector<std::string> taken;
    taken.swap(s_requests);
    return taken;
}

// A server trade message {id, fields...} handed to the trade client's receive row.
int Server (std::vector<uint32_t> words) {
    unsigned count;
    const MsgDef * defs = TradeCliRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    return -1;
}

// The text id a coded string begins with.
bool CodedIs (const std::wstring & coded, uint32_t id) {
    const std::wstring head = TextFromId(id);
    return coded.compare(0, head.size(), head) == 0;
}

void Grant () { ASSERT_EQ(1, Server({ 1, 0 })); }
void Refuse () { ASSERT_EQ(1, Server({ 1, 1 })); }

class TradeTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ItemCliReset();
        TradeCliReset();
        itemfeed::Inventory(INV);
        itemfeed::DescribeDetail(BACKPACK_ITEM, Sum(ITEM_TYPE_BAG));
        itemfeed::Bag(INV, ITEM_BAG_TYPE_EQUIP, 0, itemfeed::EQUIP_BAG, ITEM_EQUIP_SLOTS);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 20, BACKPACK_ITEM);
        for (uint32_t i = 0; i < 9; ++i)
            Own(501 + i, i);
        itemfeed::DescribeDetail(STACK, Sum(0), 5, L"Salve");
        itemfeed::Place(INV, STACK, BACKPACK, 12);
        // An item the character holds in no carried bag.
        itemfeed::DescribeDetail(STORAGE_ITEM, Sum(0), 1, L"Far");
        for (uint32_t item : { PARTNER_PLAIN, PARTNER_CUSTOM, PARTNER_FLAGGED, PARTNER_BOTH })
            itemfeed::DescribeDetail(item, Sum(0, item == PARTNER_FLAGGED || item == PARTNER_BOTH ? FLAG_WARN : 0), 1,
                L"Ring");
        for (uint32_t item : { PARTNER_CUSTOM, PARTNER_BOTH })
            ItemSetCustomName(ItemFind(item), L"Keepsake");
        Gold(1000);
        CharTestSetPlayer(PARTNER, L"Other Player", PARTNER_AGENT);
        m_host = FrameCreate(Root(), 0, HOST_CODE, HostProc, nullptr, nullptr);
        FrameSetRect(m_host, { 0, 0 }, { 800, 600 });
        TradeCliSetTraces(nullptr, OnSend);
        s_notified.clear();
        s_posts.clear();
        s_requests.clear();
        uint32_t sounds[16];
        GmTradeTakeSoundsForTests(sounds, 16);
    }
    void TearDown () override {
        TradeCliSetTraces(nullptr, nullptr);
        FrameDestroy(m_host);
        TradeCliReset();
        TradeCliSetPartnerName(nullptr);
        ItemCliReset();
        CharCliContextReset();
        UiTest::TearDown();
    }
    static itemfeed::Summary Sum (uint32_t type, uint32_t flags = 0) {
        itemfeed::Summary s;
        s.fileWord = 100;
        s.type = type;
        s.flags = flags;
        return s;
    }
    static void Own (uint32_t item, uint32_t cell) {
        itemfeed::DescribeDetail(item, Sum(0), 1, L"Gem");
        itemfeed::Place(INV, item, BACKPACK, cell);
    }
    static void Gold (uint32_t onHand) {
        const uint32_t hand = ItemCliGetGold();
        if (onHand != hand) {
            ASSERT_EQ(1, itemfeed::Words({ onHand > hand ? 323u : 338u, INV,
                onHand > hand ? onHand - hand : hand - onHand }));
        }
    }

    // A cart of the host's, as the dialog holds one.
    FrameId MakeCart (uint32_t styles = 0) {
        const FrameId cart = FrameCreate(m_host, styles, CART_CODE, GmTradeCartProc, nullptr, L"Cart");
        FrameSetRect(cart, { 0, 0 }, { 400, 120 });
        Turn();
        return cart;
    }
    static FrameId Slot (FrameId cart, uint32_t slot) {
        return CtlFrameListGetItemFrameId(FrameGetChild(cart, GM_TRADE_CART_CHILD_SLOTS), slot);
    }
    static std::vector<uint32_t> Items (FrameId cart) {
        uint32_t count = 0;
        FrameSendMsg(cart, GM_TRADE_CART_MSG_GET_COUNT, nullptr, &count);
        std::vector<uint32_t> items;
        for (uint32_t i = 0; i < GM_TRADE_CART_SLOTS; ++i) {
            uint32_t slot[2] = {};
            FrameSendMsg(cart, GM_TRADE_CART_MSG_GET_SLOT, (void *)(uintptr_t)i, slot);
            if (i < count)
                items.push_back(slot[0]);
            else
                EXPECT_EQ(0u, slot[0]) << "slot " << i << " past the filled ones";
        }
        return items;
    }
    // A drop of a dragged item on a slot: the query's answer, and the drop when accepted.
    static uint32_t Drop (FrameId slot, uint32_t kind, uint32_t item) {
        uint32_t answer = 0;
        FrameDragMsg drag = { 0, 0, kind, &item, (uintptr_t)&answer, 0, 0 };
        FrameMsgSend(FrameFromPublicId(slot), FRAME_MSG_DROP_QUERY, &drag, nullptr);
        if (answer)
            FrameMsgSend(FrameFromPublicId(slot), FRAME_MSG_DROP, &drag, nullptr);
        return answer;
    }
    static void DoubleClick (FrameId slot) {
        FrameMouseMsg mouse = { 0, 1, 10, 10, 1, 1, 0 };
        FrameMsgSend(FrameFromPublicId(slot), FRAME_MSG_BUTTON_DOWN, &mouse, nullptr);
    }
    static std::vector<Notified> TakeNotified () {
        std::vector<Notified> taken;
        taken.swap(s_notified);
        return taken;
    }
    static void Click (FrameId parent, uint32_t code, uint32_t notifyId = CTLBTN_NOTIFY_CLICKED) {
        FrameNotifyMsg notify = { FrameGetChild(parent, code), code, notifyId, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(parent), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }
    static void ChildNotify (FrameId parent, uint32_t code, uint32_t notifyId, uintptr_t v1, uintptr_t v2 = 0) {
        FrameNotifyMsg notify = { FrameGetChild(parent, code), code, notifyId, v1, v2, 0 };
        FrameMsgSend(FrameFromPublicId(parent), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }

    // The session as the server opens it: invited (0) or opened (5), and the dialog the
    // game view makes of it.
    FrameId OpenDialog (bool invited, uint32_t partner = PARTNER) {
        EXPECT_EQ(1, Server({ invited ? 0u : 5u, partner }));
        TakeRequests();
        static uint32_t create[2];
        create[0] = invited;
        create[1] = partner;
        const FrameId dialog = FrameCreate(m_host, 0, DIALOG_CODE, GmTradeProc, create, L"DlgTrade");
        FrameSetRect(dialog, { 100, 100 }, { 460, 420 });
        Turn();
        return dialog;
    }
    FrameId Dialog () const { return FrameGetChild(m_host, DIALOG_CODE); }
    GmTradeProbe Probe () const {
        GmTradeProbe probe;
        GmTradeProbeForTests(Dialog(), &probe);
        return probe;
    }
    bool Enabled (uint32_t code) const { return FrameIsEnabled(FrameGetChild(Dialog(), code)); }
    FrameId PlayerCart () const { return FrameGetChild(Dialog(), GM_TRADE_CHILD_CART_PLAYER); }
    // The player drops an item on the own cart's next slot.
    void Offer (uint32_t item, uint32_t slot) {
        ASSERT_EQ(3u, Drop(Slot(PlayerCart(), slot), 5, item));
    }
    // The partner offers items and submits (message 4 each, then 3 with the session's flags).
    static void PartnerSubmits (std::vector<uint32_t> items) {
        for (uint32_t item : items)
            ASSERT_EQ(1, Server({ 4, item, 1 }));
        ASSERT_EQ(1, Server({ 3, TradeCliGetFlags() }));
    }
    // An open trade with the own offer submitted (gold) and granted.
    FrameId Submitted (uint32_t gold = 0) {
        const FrameId dialog = OpenDialog(false);
        FrameSendMsg(FrameGetChild(dialog, GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE,
            (void *)(uintptr_t)gold, nullptr);
        Click(dialog, GM_TRADE_CHILD_MODIFY);
        Grant();
        EXPECT_EQ(GM_TRADE_STATE_OFFERED, Probe().state);
        TakeRequests();
        return dialog;
    }
    static std::vector<uint32_t> Sounds () {
        uint32_t ids[16];
        const unsigned count = GmTradeTakeSoundsForTests(ids, 16);
        return std::vector<uint32_t>(ids, ids + count);
    }

    FrameId m_host = 0;
};

//===========================================================================
// The cart
//===========================================================================
TEST_F(TradeTest, CartFillsInOrderRefusesAnEighthAndClosesGaps) {
    const FrameId cart = MakeCart();
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(3u, Drop(Slot(cart, i), 5, 501 + i)) << i;
    EXPECT_EQ((std::vector<uint32_t>{ 501, 502, 503, 504, 505, 506, 507 }), Items(cart));
    std::vector<Notified> notified = TakeNotified();
    ASSERT_EQ(7u, notified.size());
    EXPECT_EQ(GM_TRADE_CART_NOTIFY_ADDED, notified[6].notifyId);
    EXPECT_EQ(507u, notified[6].value1);

    // An eighth: nothing, no notification.
    Drop(Slot(cart, 6), 5, 508);
    EXPECT_EQ(7u, Items(cart).size());
    EXPECT_TRUE(TakeNotified().empty());

    // The item in slot 2 leaves by a double click: 4.. move down, only it is reported.
    DoubleClick(Slot(cart, 2));
    EXPECT_EQ((std::vector<uint32_t>{ 501, 502, 504, 505, 506, 507 }), Items(cart));
    notified = TakeNotified();
    ASSERT_EQ(1u, notified.size());
    EXPECT_EQ(GM_TRADE_CART_NOTIFY_REMOVED, notified[0].notifyId);
    EXPECT_EQ(503u, notified[0].value1);

    // A clear reports every item, last slot first, and leaves room for seven.
    FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    notified = TakeNotified();
    ASSERT_EQ(6u, notified.size());
    EXPECT_EQ(507u, notified.front().value1);
    EXPECT_EQ(501u, notified.back().value1);
    EXPECT_TRUE(Items(cart).empty());
    for (uint32_t i = 0; i < 7; ++i)
        FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, (void *)std::vector<uint32_t>{ 501 + i, 1 }.data(), nullptr);
    EXPECT_EQ(7u, Items(cart).size());
    EXPECT_TRUE(TakeNotified().empty()) << "an owner's add is not reported";
}

// A drag out of the cart ends with the target's drop result: 5 (taken) removes the item
// and closes the gap; any other result, or a disabled cart, leaves the cart as it was.
TEST_F(TradeTest, CartDragOutRemovesOnlyWhatTheTargetTook) {
    const FrameId cart = MakeCart();
    for (uint32_t i = 0; i < 3; ++i)
        Drop(Slot(cart, i), 5, 501 + i);
    TakeNotified();
    const struct { uint32_t answer; bool disabled; std::vector<uint32_t> left; } cases[] = {
        { 0, false, { 501, 502, 503 } },
        { 3, false, { 501, 502, 503 } },
        { 5, true,  { 501, 502, 503 } },
        { 5, false, { 501, 503 } },
    };
    for (const auto & c : cases) {
        FrameSendMsg(cart, GM_TRADE_CART_MSG_DISABLE, (void *)(uintptr_t)c.disabled, nullptr);
        uint32_t item = 502;
        FrameDragMsg drag = { 0, 0, GM_TRADE_DRAG_CART_ITEM, &item, c.answer, 0, 0 };
        FrameMsgSend(FrameFromPublicId(Slot(cart, 1)), FRAME_MSG_DRAG_END, &drag, nullptr);
        EXPECT_EQ(c.left, Items(cart)) << "drop result " << c.answer << (c.disabled ? ", disabled" : "");
    }
    const std::vector<Notified> notified = TakeNotified();
    ASSERT_EQ(1u, notified.size());
    EXPECT_EQ(GM_TRADE_CART_NOTIFY_REMOVED, notified[0].notifyId);
    EXPECT_EQ(502u, notified[0].value1);
}

TEST_F(TradeTest, CartTakesOnlyCarriedTradableItemsOnce) {
    const FrameId cart = MakeCart();
    itemfeed::DescribeDetail(530, Sum(0, 0x100), 1, L"Bound");
    itemfeed::Place(INV, 530, BACKPACK, 15);
    const struct { uint32_t kind, item, answer; const char * why; } cases[] = {
        { 5, 501, 3, "an item of the backpack" },
        { 5, 501, 0, "the same item again" },
        { 5, STORAGE_ITEM, 0, "an item in no carried bag" },
        { 5, 530, 0, "data flag 0x100" },
        { 5, 999, 0, "an item the client does not hold" },
        { 12, 502, 0, "a dye drag" },
        { GM_TRADE_DRAG_CART_ITEM, 502, 0, "an item out of a cart" },
        { 6, BACKPACK_ITEM, 0, "a bag that provides a bag" },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.answer, Drop(Slot(cart, 1), c.kind, c.item)) << c.why;
    EXPECT_EQ(std::vector<uint32_t>{ 501 }, Items(cart));

    // Disabled: no drop, no double click.
    FrameSendMsg(cart, GM_TRADE_CART_MSG_DISABLE, (void *)1, nullptr);
    EXPECT_EQ(0u, Drop(Slot(cart, 1), 5, 502));
    DoubleClick(Slot(cart, 0));
    EXPECT_EQ(std::vector<uint32_t>{ 501 }, Items(cart));
}

TEST_F(TradeTest, CartStackWaitsForTheSplitAnswerAndDropsLateAnswers) {
    const FrameId cart = MakeCart();
    TakeNotified();
    EXPECT_EQ(3u, Drop(Slot(cart, 0), 5, STACK));
    EXPECT_TRUE(Items(cart).empty()) << "nothing until the prompt answers";
    const FrameId prompt = FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT);
    ASSERT_TRUE(prompt);
    GmItemSplitResult chosen = { STACK, 3 };
    ChildNotify(cart, GM_TRADE_CART_CHILD_SPLIT, GM_SPLIT_NOTIFY_ACCEPT, (uintptr_t)&chosen);
    EXPECT_EQ(std::vector<uint32_t>{ STACK }, Items(cart));
    uint32_t slot[2] = {};
    FrameSendMsg(cart, GM_TRADE_CART_MSG_GET_SLOT, (void *)0, slot);
    EXPECT_EQ(3u, slot[1]);
    std::vector<Notified> notified = TakeNotified();
    ASSERT_EQ(1u, notified.size());
    EXPECT_EQ(STACK, notified[0].value1);

    // A second answer for the same item, one for an item out of the carried bags, and
    // any answer once the cart is disabled add nothing; disabling destroys the prompt.
    ChildNotify(cart, GM_TRADE_CART_CHILD_SPLIT, GM_SPLIT_NOTIFY_ACCEPT, (uintptr_t)&chosen);
    GmItemSplitResult stored = { STORAGE_ITEM, 1 };
    ChildNotify(cart, GM_TRADE_CART_CHILD_SPLIT, GM_SPLIT_NOTIFY_ACCEPT, (uintptr_t)&stored);
    EXPECT_EQ(std::vector<uint32_t>{ STACK }, Items(cart));
    FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    Drop(Slot(cart, 0), 5, STACK);
    ASSERT_TRUE(FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT));
    FrameSendMsg(cart, GM_TRADE_CART_MSG_DISABLE, (void *)1, nullptr);
    Turn();
    EXPECT_FALSE(FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT));
    ChildNotify(cart, GM_TRADE_CART_CHILD_SPLIT, GM_SPLIT_NOTIFY_ACCEPT, (uintptr_t)&chosen);
    EXPECT_TRUE(Items(cart).empty());
    // The same once locked (the trade is final).
    FrameSendMsg(cart, GM_TRADE_CART_MSG_DISABLE, (void *)0, nullptr);
    Drop(Slot(cart, 0), 5, STACK);
    FrameSendMsg(cart, GM_TRADE_CART_MSG_LOCK, (void *)1, nullptr);
    Turn();
    EXPECT_FALSE(FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT));
}

TEST_F(TradeTest, CartItemChangesUndoAndLock) {
    const FrameId cart = MakeCart();
    for (uint32_t i = 0; i < 4; ++i)
        Drop(Slot(cart, i), 5, 501 + i);
    FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, (void *)std::vector<uint32_t>{ PARTNER_PLAIN, 1 }.data(), nullptr);
    TakeNotified();

    // An own item changed: withdrawn; the partner's (in no bag): only redrawn.
    uint32_t changed = 502;
    Broadcast(UI_MSG_ITEM_UPDATED, &changed);
    changed = PARTNER_PLAIN;
    Broadcast(UI_MSG_ITEM_UPDATED, &changed);
    EXPECT_EQ((std::vector<uint32_t>{ 501, 503, 504, PARTNER_PLAIN }), Items(cart));
    // An item left its bag (the server took it): withdrawn.
    ASSERT_EQ(1, itemfeed::Words({ 336, INV, 503 }));
    EXPECT_EQ((std::vector<uint32_t>{ 501, 504, PARTNER_PLAIN }), Items(cart));
    std::vector<Notified> notified = TakeNotified();
    ASSERT_EQ(2u, notified.size());
    EXPECT_EQ(502u, notified[0].value1);
    EXPECT_EQ(503u, notified[1].value1);

    // Undo names the refused add: that item goes, wherever it stands, unreported.
    FrameSendMsg(cart, GM_TRADE_CART_MSG_UNDO, (void *)(uintptr_t)504, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{ 501, PARTNER_PLAIN }), Items(cart));
    FrameSendMsg(cart, GM_TRADE_CART_MSG_UNDO, (void *)(uintptr_t)777, nullptr);
    EXPECT_EQ(2u, Items(cart).size());
    EXPECT_TRUE(TakeNotified().empty());

    // Locked: clears, removals, undos and item changes leave it whole.
    FrameSendMsg(cart, GM_TRADE_CART_MSG_LOCK, (void *)1, nullptr);
    FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    FrameSendMsg(cart, GM_TRADE_CART_MSG_UNDO, nullptr, nullptr);
    DoubleClick(Slot(cart, 0));
    changed = 501;
    Broadcast(UI_MSG_ITEM_UPDATED, &changed);
    EXPECT_EQ((std::vector<uint32_t>{ 501, PARTNER_PLAIN }), Items(cart));
    EXPECT_TRUE(TakeNotified().empty());
}

//===========================================================================
// The dialog
//===========================================================================
TEST_F(TradeTest, PromptViewsOrDeclinesAndARefusedCancelRecovers) {
    FrameId dialog = OpenDialog(true);
    EXPECT_EQ(GM_TRADE_STATE_NONE, Probe().state);
    EXPECT_TRUE(FrameGetChild(dialog, GM_TRADE_CHILD_PROMPT));
    EXPECT_FALSE(FrameGetChild(dialog, GM_TRADE_CHILD_CART_PLAYER));

    // Decline: a cancel; refused, the two buttons work again.
    Click(dialog, GM_TRADE_CHILD_DECLINE);
    EXPECT_EQ(std::vector<std::string>{ "1" }, TakeRequests());
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_VIEW));
    Refuse();
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_VIEW));
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_DECLINE));

    // View: the trade view, the parent told 7.
    FrameSendMsg(dialog, GM_TRADE_MSG_VIEW, nullptr, nullptr);
    EXPECT_EQ(GM_TRADE_STATE_MODIFY, Probe().state);
    EXPECT_FALSE(FrameGetChild(dialog, GM_TRADE_CHILD_PROMPT));
    EXPECT_TRUE(PlayerCart());
    EXPECT_TRUE(TradeCliIsPartner(L"Other Player"));
    std::vector<Notified> notified = TakeNotified();
    ASSERT_EQ(1u, notified.size());
    EXPECT_EQ(GM_TRADE_NOTIFY_VIEWED, notified[0].notifyId);
    uint32_t open = 0, partner = 0;
    FrameSendMsg(dialog, GM_TRADE_MSG_IS_OPEN, nullptr, &open);
    FrameSendMsg(dialog, GM_TRADE_MSG_PARTNER, nullptr, &partner);
    EXPECT_EQ(1u, open);
    EXPECT_EQ(PARTNER, partner);

    // Cancel past the prompt: closed, the parent told 6, line 1113, sound.
    Click(dialog, GM_TRADE_CHILD_CANCEL);
    Grant();
    Turn();
    EXPECT_FALSE(Dialog());
    notified = TakeNotified();
    ASSERT_EQ(1u, notified.size());
    EXPECT_EQ(GM_TRADE_NOTIFY_DONE, notified[0].notifyId);
    ASSERT_EQ(1u, s_posts.size());
    EXPECT_EQ(COMM_CHANNEL_SYSTEM, s_posts[0].first);
    EXPECT_TRUE(CodedIs(s_posts[0].second, 1113));
    EXPECT_EQ(std::vector<uint32_t>{ GM_TRADE_SOUND_ENDED }, Sounds());

    // Declining from the prompt tells the parent nothing.
    s_posts.clear();
    TradeCliReset();
    dialog = OpenDialog(true);
    Click(dialog, GM_TRADE_CHILD_DECLINE);
    Grant();
    Turn();
    EXPECT_FALSE(Dialog());
    EXPECT_TRUE(TakeNotified().empty());
    EXPECT_EQ(1u, s_posts.size());
}

// Measured in a screen's width, the dialog asks for what its carts and buttons need, at the
// prompt and in the trade view alike: it once took all it was offered, the screen's width.
TEST_F(TradeTest, TheDialogMeasuresToItsContentNotTheRoomOffered) {
    const FrameId dialog = OpenDialog(true);
    for (bool view : { false, true }) {
        if (view)
            FrameSendMsg(dialog, GM_TRADE_MSG_VIEW, nullptr, nullptr);
        FrameSizeF wide = {}, narrow = {};
        FrameMeasure(dialog, &wide, { 1024, 0 });
        FrameMeasure(dialog, &narrow, { 100, 0 });
        EXPECT_LT(wide.w, 1024) << "view " << view;
        EXPECT_EQ(narrow.w, wide.w) << "view " << view;
        EXPECT_GT(wide.h, 0) << "view " << view;
        if (view) {
            FrameSizeF cart = {};
            FrameMeasure(PlayerCart(), &cart, { 0, 0 });
            EXPECT_GE(wide.w, cart.w);
        }
    }
}

// Each transaction against its granted and refused answer: the state it leaves.
TEST_F(TradeTest, TransactionsMoveTheStateOnlyWhenGranted) {
    const FrameId dialog = OpenDialog(false);
    FrameSendMsg(FrameGetChild(dialog, GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE, (void *)250, nullptr);
    PartnerSubmits({ PARTNER_PLAIN });
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_ACCEPT)) << "not before the own offer";
    const struct { uint32_t button; const char * request; bool grant; uint32_t state; } steps[] = {
        { GM_TRADE_CHILD_MODIFY, "3 250", false, GM_TRADE_STATE_MODIFY },
        { GM_TRADE_CHILD_MODIFY, "3 250", true,  GM_TRADE_STATE_OFFERED },
        { GM_TRADE_CHILD_MODIFY, "6",     false, GM_TRADE_STATE_OFFERED },
        { GM_TRADE_CHILD_MODIFY, "6",     true,  GM_TRADE_STATE_MODIFY },
        { GM_TRADE_CHILD_MODIFY, "3 250", true,  GM_TRADE_STATE_OFFERED },
        { GM_TRADE_CHILD_ACCEPT, "7",     false, GM_TRADE_STATE_OFFERED },
        { GM_TRADE_CHILD_ACCEPT, "7",     true,  GM_TRADE_STATE_ACCEPTED },
        { GM_TRADE_CHILD_MODIFY, "4",     false, GM_TRADE_STATE_ACCEPTED },
        { GM_TRADE_CHILD_MODIFY, "4",     true,  GM_TRADE_STATE_MODIFY },
    };
    for (const auto & s : steps) {
        Click(dialog, s.button);
        EXPECT_EQ(std::vector<std::string>{ s.request }, TakeRequests()) << s.request;
        EXPECT_NE(GM_TRADE_TRANSACT_NONE, Probe().transaction);
        EXPECT_FALSE(Enabled(GM_TRADE_CHILD_CANCEL)) << "every control waits for the answer";
        if (s.grant)
            Grant();
        else
            Refuse();
        EXPECT_EQ(s.state, Probe().state) << s.request << (s.grant ? " granted" : " refused");
        EXPECT_EQ(GM_TRADE_TRANSACT_NONE, Probe().transaction);
        EXPECT_EQ(s.state == GM_TRADE_STATE_OFFERED, Enabled(GM_TRADE_CHILD_ACCEPT)) << s.request;
        EXPECT_EQ(s.state == GM_TRADE_STATE_MODIFY, Enabled(GM_TRADE_CHILD_GOLD_PLAYER)) << s.request;
        // Re-submit the partner's offer where the client's session flags changed.
        if (s.state == GM_TRADE_STATE_MODIFY) {
            ASSERT_EQ(1, Server({ 3, TradeCliGetFlags() }));
        }
    }

    // Answers out of turn (no request of the dialog's) change nothing.
    CLogLines log;
    Grant();
    EXPECT_EQ(GM_TRADE_STATE_MODIFY, Probe().state);
}

TEST_F(TradeTest, AddsWaitForTheAnswerAndRefusalsUndoTheRightItem) {
    OpenDialog(false);
    Offer(501, 0);
    EXPECT_EQ(std::vector<std::string>{ "2 501 1" }, TakeRequests());
    EXPECT_EQ(GM_TRADE_TRANSACT_ADD_ITEM, Probe().transaction);
    EXPECT_EQ(0u, Drop(Slot(PlayerCart(), 1), 5, 502)) << "the cart is disabled meanwhile";
    Grant();
    EXPECT_EQ(std::vector<uint32_t>{ 501 }, Items(PlayerCart()));
    Offer(502, 1);
    TakeRequests();
    EXPECT_EQ(0u, Drop(Slot(PlayerCart(), 2), 5, 503)) << "the cart is disabled meanwhile";
    // While the add of 502 waits, 502 changes and leaves the cart (nothing to revoke: it
    // is not offered yet). The refusal undoes 502, not the last slot's 501.
    uint32_t changed = 502;
    Broadcast(UI_MSG_ITEM_UPDATED, &changed);
    Refuse();
    EXPECT_EQ(std::vector<uint32_t>{ 501 }, Items(PlayerCart()));
    EXPECT_TRUE(TakeRequests().empty());
    // 501 changes: it is offered, so it leaves the offer.
    changed = 501;
    Broadcast(UI_MSG_ITEM_UPDATED, &changed);
    EXPECT_EQ(std::vector<std::string>{ "5 501 1" }, TakeRequests());
    EXPECT_TRUE(Items(PlayerCart()).empty());
    Grant();
    EXPECT_EQ(0u, Probe().revokeCount);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_MODIFY));

    // An item that changes while its own add waits is taken back once granted.
    Offer(504, 0);
    TakeRequests();
    changed = 504;
    Broadcast(UI_MSG_ITEM_UPDATED, &changed);
    Grant();
    EXPECT_EQ(std::vector<std::string>{ "5 504 1" }, TakeRequests());
    Grant();
    const TradeCliEntry * entries;
    unsigned count;
    uint32_t gold;
    TradeCliGetOwnOffer(&entries, &count, &gold);
    EXPECT_EQ(0u, count);
}

TEST_F(TradeTest, RevocationsReopenTheOfferFirstThenRemoveInOrder) {
    const FrameId dialog = OpenDialog(false);
    Offer(501, 0);
    Grant();
    Offer(502, 1);
    Grant();
    Click(dialog, GM_TRADE_CHILD_MODIFY);
    Grant();
    PartnerSubmits({ PARTNER_PLAIN });
    Click(dialog, GM_TRADE_CHILD_ACCEPT);
    Grant();
    ASSERT_EQ(GM_TRADE_STATE_ACCEPTED, Probe().state);
    TakeRequests();

    // Both offered items leave their bags while accepted.
    ASSERT_EQ(1, itemfeed::Words({ 336, INV, 501 }));
    ASSERT_EQ(1, itemfeed::Words({ 336, INV, 502 }));
    EXPECT_EQ(std::vector<std::string>{ "4" }, TakeRequests());
    Grant();
    EXPECT_EQ(std::vector<std::string>{ "5 501 1" }, TakeRequests());
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_MODIFY)) << "disabled until the queue drains";
    Grant();
    EXPECT_EQ(std::vector<std::string>{ "5 502 1" }, TakeRequests());
    Refuse();     // a refused removal still leaves the queue
    EXPECT_EQ(0u, Probe().revokeCount);
    EXPECT_EQ(GM_TRADE_STATE_MODIFY, Probe().state);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_MODIFY));

    // Gold on hand falling below a submitted amount reopens the offer.
    FrameSendMsg(FrameGetChild(dialog, GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE, (void *)800, nullptr);
    Click(dialog, GM_TRADE_CHILD_MODIFY);
    Grant();
    TakeRequests();
    Gold(300);
    EXPECT_EQ(std::vector<std::string>{ "6" }, TakeRequests());
    Grant();
    EXPECT_EQ(GM_TRADE_STATE_MODIFY, Probe().state);
    EXPECT_EQ(0u, Probe().revokeCount);

    // Once final, an item leaving the cart queues nothing.
    Offer(503, 0);
    Grant();
    Click(dialog, GM_TRADE_CHILD_MODIFY);
    Grant();
    PartnerSubmits({});
    Click(dialog, GM_TRADE_CHILD_ACCEPT);
    ASSERT_EQ(1, Server({ 1, 3 }));
    EXPECT_EQ(GM_TRADE_STATE_FINAL, Probe().state);
    TakeRequests();
    ASSERT_EQ(1, itemfeed::Words({ 336, INV, 503 }));
    EXPECT_EQ(std::vector<uint32_t>{ 503 }, Items(PlayerCart())) << "the locked cart keeps it";
    EXPECT_EQ(0u, Probe().revokeCount);
    EXPECT_TRUE(TakeRequests().empty());
}

// A reopening the queue asked for and the server refused is not asked again at once (a
// server that keeps refusing would get one request per answer, without end): the controls
// come back with the queue kept, and the player's own reopening drains it.
TEST_F(TradeTest, ARefusedReopenForTheQueueWaitsForThePlayer) {
    const FrameId dialog = OpenDialog(false);
    Offer(501, 0);
    Grant();
    Click(dialog, GM_TRADE_CHILD_MODIFY);
    Grant();
    TakeRequests();
    ASSERT_EQ(GM_TRADE_STATE_OFFERED, Probe().state);

    uint32_t changed = 501;
    Broadcast(UI_MSG_ITEM_UPDATED, &changed);
    EXPECT_EQ(std::vector<std::string>{ "6" }, TakeRequests());
    Refuse();
    EXPECT_TRUE(TakeRequests().empty()) << "no second reopening without the player";
    EXPECT_EQ(GM_TRADE_STATE_OFFERED, Probe().state);
    EXPECT_EQ(1u, Probe().revokeCount);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_MODIFY));
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_CANCEL));

    Click(dialog, GM_TRADE_CHILD_MODIFY);
    EXPECT_EQ(std::vector<std::string>{ "6" }, TakeRequests());
    Grant();
    EXPECT_EQ(std::vector<std::string>{ "5 501 1" }, TakeRequests());
    Grant();
    EXPECT_EQ(0u, Probe().revokeCount);
    EXPECT_EQ(GM_TRADE_STATE_MODIFY, Probe().state);
}

TEST_F(TradeTest, AcceptanceWarningListsAndCannotOutliveWhatItWarnedOf) {
    const FrameId dialog = Submitted();
    PartnerSubmits({ PARTNER_PLAIN, PARTNER_CUSTOM, PARTNER_FLAGGED, PARTNER_BOTH });
    Click(dialog, GM_TRADE_CHILD_ACCEPT);
    EXPECT_TRUE(TakeRequests().empty()) << "the warning asks first";
    const FrameId warning = FrameGetChild(dialog, GM_TRADE_CHILD_WARNING);
    ASSERT_TRUE(warning);

    // The partner reopens: the warning goes; confirming a stale one accepts nothing.
    ASSERT_EQ(1, Server({ 8 }));
    Turn();
    EXPECT_FALSE(FrameGetChild(dialog, GM_TRADE_CHILD_WARNING));
    {
        CLogLines log;
        ChildNotify(dialog, GM_TRADE_CHILD_WARNING, DLG_MSG_NOTIFY_BUTTON6, 0);
        EXPECT_TRUE(TakeRequests().empty());
        EXPECT_TRUE(log.Saw(L"acceptance confirmed"));
    }
    // He resubmits: the warning label shows; the acceptance goes out on confirming.
    PartnerSubmits({ PARTNER_CUSTOM });
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, GM_TRADE_CHILD_WARN_MODIFIED)));
    Click(dialog, GM_TRADE_CHILD_ACCEPT);
    ASSERT_TRUE(FrameGetChild(dialog, GM_TRADE_CHILD_WARNING));
    ChildNotify(dialog, GM_TRADE_CHILD_WARNING, DLG_MSG_NOTIFY_BUTTON6, 0);
    EXPECT_EQ(std::vector<std::string>{ "7" }, TakeRequests());
    Turn();
    EXPECT_FALSE(FrameGetChild(dialog, GM_TRADE_CHILD_WARNING));

    // A plain offer is accepted at once.
    Grant();
    ASSERT_EQ(1, Server({ 7 }));
    EXPECT_EQ(GM_TRADE_STATE_OFFERED, Probe().state) << "the partner reopened after the acceptance";
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_ACCEPT));
    PartnerSubmits({ PARTNER_PLAIN });
    Click(dialog, GM_TRADE_CHILD_ACCEPT);
    EXPECT_EQ(std::vector<std::string>{ "7" }, TakeRequests());
    EXPECT_FALSE(FrameGetChild(dialog, GM_TRADE_CHILD_WARNING));
}

TEST_F(TradeTest, CompletionPostsBothLinesAndEmptyOffersNone) {
    FrameId dialog = Submitted(300);
    EXPECT_EQ(0u, Drop(Slot(PlayerCart(), 0), 5, 501)) << "the submitted offer's cart takes nothing";
    PartnerSubmits({ PARTNER_PLAIN });
    Click(dialog, GM_TRADE_CHILD_ACCEPT);
    ASSERT_EQ(1, Server({ 1, 3 }));
    ASSERT_EQ(1, Server({ 9 }));
    Turn();
    EXPECT_FALSE(Dialog());
    ASSERT_EQ(2u, s_posts.size());
    EXPECT_TRUE(CodedIs(s_posts[0].second, 1100));
    EXPECT_TRUE(CodedIs(s_posts[1].second, 1101)) << "gold alone makes a line";
    EXPECT_EQ(COMM_CHANNEL_SYSTEM, s_posts[1].first);
    EXPECT_EQ(std::vector<uint32_t>{ GM_TRADE_SOUND_COMPLETED }, Sounds());
    std::vector<Notified> notified = TakeNotified();
    ASSERT_EQ(1u, notified.size());
    EXPECT_EQ(GM_TRADE_NOTIFY_DONE, notified[0].notifyId);
    EXPECT_FALSE(TradeCliIsPartner(L"Other Player"));

    // Both offers empty: no warning, no lines.
    s_posts.clear();
    dialog = Submitted();
    PartnerSubmits({});
    Click(dialog, GM_TRADE_CHILD_ACCEPT);
    EXPECT_EQ(std::vector<std::string>{ "7" }, TakeRequests());
    ASSERT_EQ(1, Server({ 9 }));
    EXPECT_TRUE(s_posts.empty());

    // The partner's item gone before the end is left out of the line, not asserted.
    dialog = Submitted();
    PartnerSubmits({ 611 });
    ASSERT_EQ(1, Server({ 9 }));
    EXPECT_TRUE(s_posts.empty());
}

TEST_F(TradeTest, TheServerEndingTheTradeClosesWithItsLine) {
    OpenDialog(false);
    ASSERT_EQ(1, Server({ 6 }));
    ASSERT_EQ(1u, s_posts.size());
    EXPECT_TRUE(CodedIs(s_posts[0].second, 1103));
    Click(Dialog(), GM_TRADE_CHILD_MODIFY);
    ASSERT_EQ(1, Server({ 1, 2 }));     // the session closed under the request
    Turn();
    EXPECT_FALSE(Dialog());
    EXPECT_TRUE(CodedIs(s_posts.back().second, 1113));
    EXPECT_EQ(std::vector<uint32_t>{ GM_TRADE_SOUND_ENDED }, Sounds());
}

// The server's quantity of a partner's item (a byte) may be more than a stack: that entry
// is not shown, the rest of his offer is.
TEST_F(TradeTest, APartnerItemBeyondAStackIsNotShown) {
    const FrameId dialog = OpenDialog(false);
    CLogLines log;
    ASSERT_EQ(1, Server({ 4, PARTNER_PLAIN, 255 }));
    ASSERT_EQ(1, Server({ 4, PARTNER_CUSTOM, 250 }));
    ASSERT_EQ(1, Server({ 3, TradeCliGetFlags() }));
    EXPECT_EQ(std::vector<uint32_t>{ PARTNER_CUSTOM }, Items(FrameGetChild(dialog, GM_TRADE_CHILD_CART_PARTNER)));
    EXPECT_TRUE(log.Saw(L"quantity of 255"));
}

TEST_F(TradeTest, APartnerWithoutANameCancelsTheTrade) {
    CLogLines log;
    OpenDialog(true, 77);
    EXPECT_EQ(std::vector<std::string>{ "1" }, TakeRequests());
    Turn();
    Turn();
    EXPECT_FALSE(Dialog());
    EXPECT_TRUE(log.Saw(L"partnerName"));
}

// Whatever the server sends while the dialog is open, in whatever order, the process
// goes on and the dialog answers its questions.
TEST_F(TradeTest, FuzzedTradeMessagesWithTheDialogOpen) {
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    std::mt19937 random(seed);
    CLogLines log;
    for (unsigned round = 0; round < 30; ++round) {
        if (!Dialog()) {
            TradeCliReset();
            OpenDialog(random() % 2 == 0, random() % 4 ? PARTNER : (uint32_t)random());
        }
        for (unsigned step = 0; step < 40 && Dialog(); ++step) {
            const uint32_t pick = random() % 16;
            const uint32_t items[] = { 501, 502, 503, STACK, PARTNER_PLAIN, PARTNER_BOTH, 999, 0 };
            const uint32_t item = items[random() % ARRSIZE(items)];
            switch (pick) {
                case 0: Server({ 1, random() % 5 }); break;
                case 1: Server({ 2, random() % 2, random() % 9 }); break;
                case 2: Server({ 3, random() % 8 }); break;
                case 3: Server({ 4, item, random() % 256 }); break;
                case 4: Server({ 5, random() % 3 }); break;
                case 5: Server({ 6 }); break;
                case 6: Server({ 7 }); break;
                case 7: Server({ 8 }); break;
                case 8: if (random() % 4 == 0) Server({ 9 }); break;
                case 9: Server({ 0, PARTNER }); break;
                case 10:
                    if (const FrameId cart = PlayerCart())
                        Drop(Slot(cart, random() % 7), 5, item);
                    break;
                case 11: {
                    const uint32_t codes[] = { GM_TRADE_CHILD_MODIFY, GM_TRADE_CHILD_ACCEPT, GM_TRADE_CHILD_VIEW,
                                               GM_TRADE_CHILD_CANCEL };
                    const uint32_t code = codes[random() % ARRSIZE(codes)];
                    if (FrameGetChild(Dialog(), code) && FrameIsEnabled(FrameGetChild(Dialog(), code)))
                        Click(Dialog(), code);
                    break;
                }
                case 12: {
                    uint32_t changed = item;
                    Broadcast(UI_MSG_ITEM_UPDATED, &changed);
                    break;
                }
                case 13:
                    if (FrameGetChild(Dialog(), GM_TRADE_CHILD_WARNING))
                        ChildNotify(Dialog(), GM_TRADE_CHILD_WARNING, DLG_MSG_NOTIFY_BUTTON6, 0);
                    break;
                case 14: Gold(random() % 2000); break;
                default: Turn(); break;
            }
            if (Dialog()) {
                GmTradeProbe probe;
                ASSERT_TRUE(GmTradeProbeForTests(Dialog(), &probe)) << "seed " << seed;
                EXPECT_LE(probe.state, GM_TRADE_STATE_FINAL) << "seed " << seed;
            }
        }
    }
}

} // namespace tradetest
