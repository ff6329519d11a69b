// A whole trade with the realm's other player (tests/realm/servers/trade.py's partner,
// player 2, agent 22) through the game view: his invitation, the dialog's trade view, an
// item dropped into the cart and gold typed, both offers submitted and accepted, the
// goods moved both ways and the chat lines; and a request of the player's (79) that he
// answers by opening a trade, cancelled.
#include "../gmviewtest.h"
#include <random>
#include "support/fuzzseed.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/comm/commcli.h"
#include "vd/item/itemcli.h"
#include "vd/trade/tradecli.h"
#include "vd/ui/game/gmcoreaction.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/game/trade/gmtrade.h"

namespace gmtraderealmtest {

using namespace gmviewtest;

const uint32_t HILT = 9004, SALVE = 9003;       // items.FIXTURE: in the backpack
const uint32_t RING = 9801;                     // the partner's
const uint32_t GOLD = 1234;                     // items.GOLD
const uint32_t PARTNER_AGENT = 22, PARTNER = 2;

inline std::vector<std::wstring> s_lines;
uint32_t ChatProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_CHAT_POST) {
        const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
        if (post.channel == COMM_CHANNEL_SYSTEM)
            s_lines.push_back(post.coded);
    }
    return FrameDefProc(hdr, data, result);
}

bool Posted (uint32_t id) {
    const std::wstring head = TextFromId(id);
    for (const std::wstring & line : s_lines)
        if (line.compare(0, head.size(), head) == 0)
            return true;
    return false;
}

class GmTradeRealmTest : public GmViewUiTest {
protected:
    void Start () {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        ASSERT_EQ("", Realm("game items enter"));
        ASSERT_TRUE(UntilPosted([] {
            return ItemCliValidate(HILT) && ItemCliGetBagSlot(HILT) == 0 && ItemCliHasPlayerInventory() &&
                ItemCliGetGold() == GOLD;
        }));
        s_lines.clear();
        m_chat = FrameCreate(Root(), 0, 966, ChatProc, nullptr, nullptr);
        FrameSubscribeMsg(m_chat, UI_MSG_CHAT_POST);
    }
    void TearDown () override {
        if (m_chat)
            FrameDestroy(m_chat);
        TradeCliSetPartnerName(nullptr);
        GmViewUiTest::TearDown();
        // The realm's session, its partner and what it judged go with the test.
        Realm("game reset");
    }
    FrameId Dialog () const { return DialogGetFrame(View(), DLG_TRADE); }
    FrameId Child (uint32_t code) const { return FrameGetChild(Dialog(), code); }
    uint32_t State () const {
        GmTradeProbe probe;
        GmTradeProbeForTests(Dialog(), &probe);
        return probe.state;
    }
    void Press (uint32_t code) {
        const FrameId button = Child(code);
        ASSERT_TRUE(button && FrameIsEnabled(button)) << "button " << code;
        FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    // The client's trade requests as the realm read them, once they include `last`.
    bool RealmSaw (const std::string & last) {
        return UntilPosted([&] { return Realm("game trade sent").find(last) != std::string::npos; });
    }
    // The item dragged from its bag cell onto the player's cart.
    static uint32_t DropOnCart (FrameId cart, uint32_t item) {
        const FrameId slot = CtlFrameListGetItemFrameId(FrameGetChild(cart, GM_TRADE_CART_CHILD_SLOTS), 0);
        uint32_t answer = 0;
        FrameDragMsg drag = { 1, 1, 5, &item, (uintptr_t)&answer, 0, 0 };
        FrameMsgSend(FrameFromPublicId(slot), FRAME_MSG_DROP_QUERY, &drag, nullptr);
        if (answer)
            FrameMsgSend(FrameFromPublicId(slot), FRAME_MSG_DROP, &drag, nullptr);
        return answer;
    }

    // Both laid out, the first wholly left of the second, the second under half the screen.
    static bool SideBySide (FrameId left, FrameId right) {
        FramePointF at[2] = {};
        FrameSizeF size[2] = {};
        FrameRectF parent = {};
        if (!left || !right)
            return false;
        FrameGetRects(left, &at[0], &size[0], nullptr, nullptr);
        FrameGetRects(right, &at[1], &size[1], &parent, nullptr);
        const float screen = parent.x1 - parent.x0;
        return size[0].w > 0 && size[1].w > 0 && at[0].x + size[0].w <= at[1].x && size[1].w < screen / 2;
    }

    // "x,y wxh" of a frame, for a failure's message.
    static std::string Placed (FrameId frame) {
        FramePointF at = {};
        FrameSizeF size = {};
        if (frame)
            FrameGetRects(frame, &at, &size, nullptr, nullptr);
        return std::to_string((int)at.x) + "," + std::to_string((int)at.y) + " " + std::to_string((int)size.w) + "x"
            + std::to_string((int)size.h);
    }

    FrameId m_chat = 0;
};

TEST_F(GmTradeRealmTest, AWholeTradeMovesTheGoodsBothWays) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game trade partner invite"));
    ASSERT_TRUE(UntilPosted([this] { return Dialog() != 0; }));
    EXPECT_EQ(GM_TRADE_STATE_NONE, State()) << "his invitation first";
    ASSERT_TRUE(RealmSaw("0 2")) << "the client answers the invitation";

    FrameSendMsg(Dialog(), GM_TRADE_MSG_VIEW, nullptr, nullptr);
    ASSERT_EQ(GM_TRADE_STATE_MODIFY, State());
    EXPECT_TRUE(DialogGetFrame(View(), DLG_INVENTORY)) << "the bags open beside the trade";
    // Laid out by the view's trade placements: side by side, the trade as wide as its
    // content (the carts), not the screen.
    EXPECT_TRUE(UntilPosted([this] { return SideBySide(DialogGetFrame(View(), DLG_INVENTORY), Dialog()); }))
        << Placed(DialogGetFrame(View(), DLG_INVENTORY)) << " and " << Placed(Dialog());

    // The hilt from the backpack into the cart, 200 gold typed, the offer submitted.
    ASSERT_EQ(3u, DropOnCart(Child(GM_TRADE_CHILD_CART_PLAYER), HILT));
    ASSERT_TRUE(RealmSaw("2 9004 1"));
    ASSERT_TRUE(UntilPosted([this] {
        return !TradeCliIsBusy() && FrameIsEnabled(Child(GM_TRADE_CHILD_MODIFY));
    }));
    FrameSendMsg(Child(GM_TRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE, (void *)200, nullptr);
    Press(GM_TRADE_CHILD_MODIFY);
    ASSERT_TRUE(UntilPosted([this] { return State() == GM_TRADE_STATE_OFFERED; }));

    // He offers the ring and 500 gold, submits and accepts.
    ASSERT_EQ("", Realm("game trade partner offer " + std::to_string(RING) + " 1"));
    ASSERT_EQ("", Realm("game trade partner gold 500"));
    ASSERT_EQ("", Realm("game trade partner submit"));
    ASSERT_EQ("", Realm("game trade partner accept"));
    ASSERT_TRUE(UntilPosted([this] { return FrameIsEnabled(Child(GM_TRADE_CHILD_ACCEPT)); }));
    EXPECT_TRUE(ItemCliValidate(RING));

    Press(GM_TRADE_CHILD_ACCEPT);
    ASSERT_TRUE(UntilPosted([this] { return !Dialog(); })) << "the trade completes";
    ASSERT_TRUE(UntilPosted([] {
        return !ItemCliValidate(HILT) && ItemCliValidate(RING) && ItemCliGetBagSlot(RING) == 0 &&
            ItemCliGetGold() == GOLD - 200 + 500;
    }));
    EXPECT_TRUE(Posted(1100)) << "what he gave";
    EXPECT_TRUE(Posted(1101)) << "what the player gave";
    const std::string sent = Realm("game trade sent");
    EXPECT_NE(std::string::npos, sent.find("2 9004 1|3 200|7")) << sent;
    // The realm holds what the client holds.
    const std::string info = Realm("game items info");
    EXPECT_NE(std::string::npos, info.find("9801")) << info;
    EXPECT_EQ(std::string::npos, info.find("9004")) << info;
    EXPECT_NE(std::string::npos, info.find("gold=1534")) << info;
    EXPECT_EQ(std::string::npos, Realm("game faults").find("trade:")) << Realm("game faults");
}

// The player accepts first and he last: the trade completes without the player's offer
// being reopened by its items leaving their bags (no request after the acceptance).
TEST_F(GmTradeRealmTest, HisAcceptanceAfterThePlayersCompletesTheTrade) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ("", Realm("game trade partner invite"));
    ASSERT_TRUE(UntilPosted([this] { return Dialog() != 0; }));
    FrameSendMsg(Dialog(), GM_TRADE_MSG_VIEW, nullptr, nullptr);
    ASSERT_EQ(3u, DropOnCart(Child(GM_TRADE_CHILD_CART_PLAYER), HILT));
    ASSERT_TRUE(UntilPosted([this] {
        return !TradeCliIsBusy() && FrameIsEnabled(Child(GM_TRADE_CHILD_MODIFY));
    }));
    Press(GM_TRADE_CHILD_MODIFY);
    ASSERT_TRUE(UntilPosted([this] { return State() == GM_TRADE_STATE_OFFERED; }));
    ASSERT_EQ("", Realm("game trade partner offer " + std::to_string(RING) + " 1"));
    ASSERT_EQ("", Realm("game trade partner submit"));
    ASSERT_TRUE(UntilPosted([this] { return FrameIsEnabled(Child(GM_TRADE_CHILD_ACCEPT)); }));
    Press(GM_TRADE_CHILD_ACCEPT);
    ASSERT_TRUE(UntilPosted([this] { return State() == GM_TRADE_STATE_ACCEPTED; }));

    ASSERT_EQ("", Realm("game trade partner accept"));
    ASSERT_TRUE(UntilPosted([this] { return !Dialog(); })) << "the trade completes";
    ASSERT_TRUE(UntilPosted([] { return !ItemCliValidate(HILT) && ItemCliGetBagSlot(RING) == 0; }));
    EXPECT_TRUE(Posted(1100));
    EXPECT_TRUE(Posted(1101));
    const std::string sent = Realm("game trade sent");
    EXPECT_EQ(sent.size() - 2, sent.rfind("|7")) << "nothing after the acceptance: " << sent;
    EXPECT_EQ(std::string::npos, Realm("game faults").find("trade:")) << Realm("game faults");
}

TEST_F(GmTradeRealmTest, HeAnswersTheRequestAndTheCancelEndsIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    FrameBroadcastMsg(GM_UI_MSG_TRADE_REQUEST, (void *)(uintptr_t)PARTNER_AGENT, nullptr);
    ASSERT_TRUE(UntilPosted([this] { return Dialog() != 0; }));
    EXPECT_EQ(GM_TRADE_STATE_MODIFY, State()) << "no invitation to view: the trade is open";
    EXPECT_NE(std::string::npos, Realm("game trade partner info").find("asked=1"));
    uint32_t partner = 0;
    FrameSendMsg(Dialog(), GM_TRADE_MSG_PARTNER, nullptr, &partner);
    EXPECT_EQ(PARTNER, partner);

    Press(GM_TRADE_CHILD_CANCEL);
    ASSERT_TRUE(UntilPosted([this] { return !Dialog(); }));
    EXPECT_TRUE(Posted(1113));
    EXPECT_TRUE(RealmSaw("1"));
    EXPECT_EQ(0u, ItemCliGetBagSlot(HILT)) << "nothing moved";
    EXPECT_EQ(std::string::npos, Realm("game faults").find("trade:")) << Realm("game faults");
}

// The realm's trade messages in random order and with random values while the dialog is
// open (and the player pressing what is enabled): the process goes on, the dialog keeps
// answering, and a new invitation after the storm still opens a trade.
TEST_F(GmTradeRealmTest, FuzzedRealmTradeMessagesWithTheDialogOpen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const char * items[] = { "9004", "9003", "9801", "4242", "0" };
    for (unsigned step = 0; step < 120; ++step) {
        if (!Dialog() && random() % 3 == 0) {
            ASSERT_EQ("", Realm("game trade partner invite"));
            ASSERT_TRUE(UntilPosted([this] { return Dialog() != 0; })) << "seed " << seed;
            FrameSendMsg(Dialog(), GM_TRADE_MSG_VIEW, nullptr, nullptr);
        }
        const std::string item = items[random() % ARRSIZE(items)];
        std::string command;
        switch (random() % 12) {
            case 0: command = "send 1 " + std::to_string(random() % 6); break;
            case 1: command = "send 2 " + std::to_string(random() % 3) + " " + std::to_string(random() % 9); break;
            case 2: command = "send 3 " + std::to_string(random() % 8); break;
            case 3: command = "send 4 " + item + " " + std::to_string(random() % 256); break;
            case 4: command = "send 6"; break;
            case 5: command = "send 7"; break;
            case 6: command = "send 8"; break;
            case 7: command = random() % 5 ? "send 5 2" : "send 9"; break;
            case 8: command = "partner submit"; break;
            default: break;
        }
        if (!command.empty()) {
            ASSERT_EQ("", Realm("game trade " + command)) << command;
        }
        if (Dialog() && random() % 2) {
            const uint32_t codes[] = { GM_TRADE_CHILD_MODIFY, GM_TRADE_CHILD_ACCEPT, GM_TRADE_CHILD_CANCEL };
            const FrameId button = Child(codes[random() % ARRSIZE(codes)]);
            if (button && FrameIsEnabled(button))
                FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
            else if (const FrameId cart = Child(GM_TRADE_CHILD_CART_PLAYER))
                DropOnCart(cart, 9004);
        }
        Turn();
        RaisePosted();
        Flush();
        GmTradeProbe probe;
        EXPECT_TRUE(!Dialog() || GmTradeProbeForTests(Dialog(), &probe)) << "seed " << seed;
    }
    // The storm over: the session closed, a new invitation opens a trade.
    ASSERT_EQ("", Realm("game trade send 9"));
    ASSERT_TRUE(UntilPosted([this] { return !Dialog() && !(TradeCliGetFlags() & TRADE_FLAG_OPEN); }));
    ASSERT_EQ("", Realm("game trade partner invite"));
    ASSERT_TRUE(UntilPosted([this] { return Dialog() != 0; })) << "seed " << seed;
}

} // namespace gmtraderealmtest
