// The vendor window over the recording driver: its page table and refusal texts, the
// quantity control's fitting, the element cache, and the buy, collector and crafter pages
// opened the way the server opens them (character client dialog messages) with the
// player's items and gold set as the item client's messages set them. Requests are read
// from the character client's send trace.
#include "vd/ui/uitest.h"
#include <cmath>
#include <random>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "vd/char/charlocal.h"
#include "vd/char/charstats.h"
#include "vd/const/constlocal.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missiontest.h"
#include "vd/account/accountlocal.h"
#include "vd/net/cli/gclocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/uiaccount.h"
#include "support/charplayers.h"
#include "support/loglines.h"
#include "vd/ui/game/vendor/vnlocal.h"
#include "vd/ui/game/vendor/vnlist.h"

using namespace uitest;

namespace vntest {

// Ids shared by all the tests below. The first two are the player and the agent that player
// controls; MERCHANT is the agent whose dialog opens the services.
const uint32_t PLAYER = 1, OWN_AGENT = 21, MERCHANT = 40;
const uint32_t INV = itemfeed::INVENTORY, EQUIP_BAG = itemfeed::EQUIP_BAG;
// The backpack has two ids: 11 names the bag that items are placed in, 90 the item that is the bag
// itself. The pouch of the pane tests is split the same way into 12 and 91.
const uint32_t BACKPACK = 11, BACKPACK_ITEM = 90;
const uint32_t MATERIAL = VN_ITEM_TYPE_MATERIAL, PLAIN = 0;
const uint32_t MOD_ELEMENT = 592;
const uint32_t HOST_CODE = 961, WINDOW_CODE = 1;

// One string per record sent by the character client, in sending order. SetUp clears it and
// TakeSent empties it, so a test sees just what was sent since its last look.
inline std::vector<std::string> s_sent;

// Writes a record as decimal words separated by spaces, so a test can compare its start as text.
// Expected texts end in a space on purpose: "83 1 90 " cannot match a record whose gold is 900.
// Fields narrower than a word come out packed, so a byte array shows four entries in one number.
// Bytes after the last whole word are left out.
void OnCharSend (const void * record, unsigned bytes) {
    std::ostringstream line;
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        // Copying the word out avoids reading a 32-bit value through a pointer that may not be
        // aligned for it.
        memcpy(&word, (const uint8_t *)record + i, 4);
        line << (i ? " " : "") << word;
    }
    s_sent.push_back(line.str());
}

// Hands over the recorded requests and leaves the trace empty. Tests also call it with the result
// dropped just before an action, so that requests caused by the preparation are not counted as the
// action's.
std::vector<std::string> TakeSent () {
    std::vector<std::string> sent;
    sent.swap(s_sent);
    return sent;
}

// Delivers a message as if the server had sent it: words[0] is the command, and the first
// definition with that command handles the whole record. The list must not be empty, since
// words[0] is read unconditionally. An unknown command gives -1, which fails the callers' check
// for 1. The words live for the duration of the call alone.
int CharMsg (std::vector<uint32_t> words) {
    unsigned count;
    const MsgDef * defs = CharMsgRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    return -1;
}

// Stands in for the game view: the dialog posts open or feed the vendor window (child 1).
uint32_t HostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The host has to ask for the dialog posts when it is created; without the subscription no
    // message from CharMsg would reach it and no vendor window would open.
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr.frameId, CHAR_UI_MSG_DIALOG);
    else if (hdr.msgId == CHAR_UI_MSG_DIALOG && data) {
        FrameId window = FrameGetChild(hdr.frameId, WINDOW_CODE);
        // A description marked as new starts a new interaction, so the old window goes with all
        // its tabs. One that is not new keeps the window and adds a tab to it. That is why Open,
        // which sends 197 first, gives a fresh window, while a lone 203 adds a second page.
        if (window && ((const VnTabDesc *)data)->isNew) {
            FrameDestroy(window);
            window = 0;
        }
        if (!window) {
            window = FrameCreate(hdr.frameId, 0, WINDOW_CODE, VnFrameTabsProc, nullptr, L"Vendor");
            FrameSetRect(window, { 0, 0 }, { 600, 400 });
        }
        // The same description goes to the window whether it was just made or already there; a
        // kind without a page is left to the window to ignore.
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, data, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Describes an item by the parts these tests vary. The value is the base that prices come from: a
// merchant at factor 1 asks twice the value (15 costs 30), and selling gives the value itself.
itemfeed::Summary Sum (uint32_t type, uint32_t value = 0, uint32_t flags = 0) {
    itemfeed::Summary s;
    s.fileWord = 100;
    s.type = type;
    s.unitValue = value;
    s.flags = flags;
    return s;
}

// Packs an element into a modifier code: the identifier from bit 20 up, the element from bit 8.
// Element 5 gives 620756992 + 1280 = 620758272. The element has to stay below 4096, or it would
// run into the identifier's bits.
uint32_t ElementCode (uint32_t element) {
    return MOD_ELEMENT << 20 | element << 8;
}

// Fixture with an empty backpack, an equipment bag, a controlled character and a host that opens
// the vendor window on dialog posts. The item, character and formula state it touches is global to
// the process, so whatever SetUp changes, TearDown has to put back for the next test.
class VendorTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        // Old item state goes first, so that the inventory built below holds just these two bags.
        ItemCliReset();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        CharCliPlayerRow(PLAYER)->agent = OWN_AGENT;
        itemfeed::Inventory(INV);
        // The item that is the bag is described before the bag that names it in its last argument.
        itemfeed::DescribeDetail(BACKPACK_ITEM, Sum(ITEM_TYPE_BAG));
        itemfeed::Bag(INV, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS);
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 80, BACKPACK_ITEM);
        // The controlled character, which requests need.
        m_me = new CharCliCharacter(OWN_AGENT, 0);
        CharCliGetContext()->playerControlledChar = m_me;
        m_host = FrameCreate(Root(), 0, HOST_CODE, HostProc, nullptr, nullptr);
        FrameSetRect(m_host, { 0, 0 }, { 800, 600 });
        // The trace is set after the host exists and the list is then emptied, so each test starts
        // with no recorded requests.
        CharMsgSetSendTrace(OnCharSend);
        s_sent.clear();
        // Crafting tests write their own recipe into the shared formula table; the row is kept
        // here so that TearDown can restore it.
        m_savedFormula = ConstTablesGet().items.formulas[FORMULA];
    }
    // Undoes SetUp in an order that matters. The trace is removed before the host goes, because
    // closing a page can itself send a request, such as giving up a quote. The frames go while the
    // item and character state they read still exists. The controlled character is unlinked before
    // it is deleted, so the context never points to freed memory.
    void TearDown () override {
        ConstTablesGet().items.formulas[FORMULA] = m_savedFormula;
        CharMsgSetSendTrace(nullptr);
        FrameDestroy(m_host);
        CharCliGetContext()->playerControlledChar = nullptr;
        delete m_me;
        ItemCliReset();
        CharCliContextReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // Brings the gold on hand to a given amount by sending the difference, as the messages carry
    // changes and not totals: 323 adds, 338 takes away. Going from 95 to 20 sends 338 with 75.
    // Nothing is sent when the amount is already right.
    static void Gold (uint32_t onHand) {
        const uint32_t hand = ItemCliGetGold();
        if (onHand != hand) {
            ASSERT_EQ(1, itemfeed::Words({ onHand > hand ? 323u : 338u, INV,
                onHand > hand ? onHand - hand : hand - onHand }));
        }
    }
    // A stack of a material in the backpack.
    static void Material (uint32_t item, uint32_t element, uint32_t quantity, uint32_t cell) {
        // The element cache takes an item that is of the material type and also carries an element
        // code, so both are set here. The cache test checks an item lacking each.
        itemfeed::DescribeDetail(item, Sum(MATERIAL), quantity, L"", { ElementCode(element) });
        itemfeed::Place(INV, item, BACKPACK, cell);
    }
    // The server opens a service: the agent (197), the list ahead (first value first) and
    // the body (203 with a factor, or 198 with the trophy first).
    static void Open (uint32_t kind, std::vector<uint32_t> values, uint32_t scale = 1, bool withFirst = false) {
        ASSERT_EQ(1, CharMsg({ 197, MERCHANT }));
        // The list is put straight into list 0 and must be there before the body message, which is
        // what opens the service and takes the list with it.
        CharCliDialogIntList(0, (unsigned)values.size(), values.data());
        if (withFirst) {
            // The body used here is 66 words: the command, the kind and 64 words left at 0. No
            // factor is passed this way, so scale is not used on this path.
            std::vector<uint32_t> record(2 + 64, 0);
            record[0] = 198;
            record[1] = kind;
            ASSERT_EQ(1, CharMsg(record));
        }
        else
            ASSERT_EQ(1, CharMsg({ 203, kind, scale }));
    }
    FrameId Window () const { return FrameGetChild(m_host, WINDOW_CODE); }
    FrameId Pages () const { return FrameGetChild(Window(), VN_CHILD_PAGES); }
    // Pages are numbered from 0 in the order their services were opened. The result starts at 0,
    // so a number without a page comes back as 0 and tests can check for it with EXPECT_FALSE.
    FrameId Page (int32_t code) const {
        FrameId page = 0;
        FrameSendMsg(Pages(), CTL_PAGE_MSG_GET_PAGE, (void *)(intptr_t)code, &page);
        return page;
    }
    // The child with this code is a scrolling view; the list itself is the page inside it, and
    // list messages have to go there.
    static FrameId ListPage (FrameId page, uint32_t code) {
        return CtlViewGetPage(FrameGetChild(page, code));
    }
    static void Select (FrameId page, uint32_t listCode, uint32_t item) {
        FrameSendMsg(ListPage(page, listCode), CTL_FLIST_MSG_SELECT, (void *)(uintptr_t)item, nullptr);
    }
    // Tells the page that a button was clicked without going through the button. It therefore
    // reaches the page even when the button is disabled, which is how tests check that the page
    // itself refuses a second request while one is pending.
    static void Click (FrameId page, uint32_t code) {
        FrameNotifyMsg notify = { FrameGetChild(page, code), code, CTLBTN_NOTIFY_CLICKED, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(page), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }
    // Broadcasts the server's answer to a request as {service, reason}. Every page hears it and
    // has to compare the service with its own. The words are a local array, so they are good only
    // while the broadcast runs; tests read its effects right after.
    static void Result (uint32_t msgId, uint32_t service, uint32_t reason = 0) {
        const uint32_t words[2] = { service, reason };
        FrameBroadcastMsg(msgId, (void *)words, nullptr);
    }
    static bool Enabled (FrameId page, uint32_t code) {
        return FrameIsEnabled(FrameGetChild(page, code));
    }
    // The formula row the crafting tests overwrite. Items refer to it as FORMULA + 1, in
    // formulaPlusOne.
    static const uint32_t FORMULA = 7;

    // Parent of the vendor window and of controls created on their own; destroying it takes them
    // all along.
    FrameId            m_host = 0;
    // Owned by the fixture. The character context holds a plain pointer to it, which TearDown
    // clears before the delete.
    CharCliCharacter * m_me = nullptr;
    ConstItemFormula m_savedFormula = {};
};

//===========================================================================
// Page table, refusal texts, sounds
//===========================================================================
TEST(VendorRulesTest, PageTableRefusalTextsAndSounds) {
    // The service matters as well as the reason: reason 2 gives 1033 for service 8, 58770 for
    // service 0 and 1084 for service 1. Text 1084 is also the general answer for reasons outside
    // the table, such as 0, 20 and 0xFFFFFFFF, so an unexpected reason still shows something.
    const struct { uint32_t service, reason; TextId text; } s_texts[] = {
        { 1, 1, 58771 }, { 0, 2, 58770 }, { 8, 2, 1033 }, { 1, 2, 1084 }, { 3, 3, 1083 }, { 1, 4, 1084 },
        { 1, 5, 1085 }, { 1, 6, 1086 }, { 1, 7, 1088 }, { 1, 8, 1089 }, { 1, 9, 1087 }, { 1, 10, 1055 },
        { 1, 11, 1064 }, { 1, 12, 1035 }, { 1, 13, 1084 }, { 1, 14, 1034 }, { 1, 15, 1091 }, { 1, 16, 1084 },
        { 1, 17, 1090 }, { 1, 18, 1092 }, { 1, 19, 1093 }, { 1, 0, 1084 }, { 1, 20, 1084 }, { 1, 0xFFFFFFFF, 1084 },
    };
    for (const auto & c : s_texts)
        EXPECT_EQ(c.text, VnTransactErrorText(c.service, c.reason)) << c.service << " " << c.reason;

    // Kinds without a page give null, both the gap at 7 and numbers past the last kind, 16. The
    // window depends on this to ignore such services when the server names them.
    EXPECT_EQ(nullptr, VnPageGetDef(7));
    EXPECT_EQ(nullptr, VnPageGetDef(17));
    EXPECT_EQ(nullptr, VnPageGetDef(0xFFFFFFFF));
    EXPECT_EQ(964u, VnPageGetDef(1)->title);
    EXPECT_EQ(VnCraftPageProc, VnPageGetDef(3)->proc);
    EXPECT_EQ(1077u, VnPageGetDef(16)->title);

    // Services share completion sounds: 1, 12 and 13 have one, 2 and 3 another, while 11 and 4
    // have their own.
    const struct { uint32_t service, sound; } s_sounds[] = {
        { 1, 144759 }, { 12, 144759 }, { 13, 144759 }, { 2, 144760 }, { 3, 144760 }, { 11, 144761 }, { 4, 144762 },
    };
    for (const auto & c : s_sounds)
        EXPECT_EQ(c.sound, VnCompletionSound(c.service)) << c.service;
}

//===========================================================================
// Quantity
//===========================================================================
TEST(VendorRulesTest, QuantityFitsStepsAndMaximum) {
    // The arguments are value, step and maximum. 25 is cut to the maximum 10; 0 is raised to one
    // step; 7 with step 5 is rounded down to 5.
    EXPECT_EQ(10u, VnQuantityFit(25, 1, 10));
    EXPECT_EQ(1u, VnQuantityFit(0, 1, 10));
    EXPECT_EQ(5u, VnQuantityFit(7, 5, 12));
    // Step 5, maximum 12: up 5, 10, 12 (the maximum is not rounded), down from 12 to 5.
    EXPECT_EQ(10u, VnQuantityStep(5, 5, 12, true));
    EXPECT_EQ(12u, VnQuantityStep(10, 5, 12, true));
    EXPECT_EQ(12u, VnQuantityStep(12, 5, 12, true));
    // Going down from 12 gives 5 and not 10: taking the step off leaves 7, which rounds down to a
    // multiple of 5.
    EXPECT_EQ(5u, VnQuantityStep(12, 5, 12, false));
    EXPECT_EQ(5u, VnQuantityStep(5, 5, 12, false)) << "below zero wraps to the step";
    // 0xFFFFFFFE + 5 wraps to 3 in 32 bits. The step must give the maximum here; a plain addition
    // would make a press of "up" drop the amount to almost nothing.
    EXPECT_EQ(0xFFFFFFFFu, VnQuantityStep(0xFFFFFFFEu, 5, 0xFFFFFFFFu, true)) << "an overflow gives the maximum";
    // A maximum of 0 gives 0, the one case here where the amount goes below a single step.
    // Otherwise refitting rounds down to the step, 12 to 10, but never under it, 3 to 5.
    EXPECT_EQ(0u, VnQuantityRefit(1, 1, 0));
    EXPECT_EQ(10u, VnQuantityRefit(12, 5, 100));
    EXPECT_EQ(5u, VnQuantityRefit(3, 5, 100));
}

// Typing 25 with maximum 10: 10, the text kept until the box loses the focus; maximum 0.
TEST_F(VendorTest, QuantityControlKeepsTheTypedTextUntilTheFocusGoes) {
    // The control is created directly on the host, without a vendor page around it, so what is
    // seen here is its own behaviour.
    const FrameId q = FrameCreate(m_host, 0, 5, VnQuantityProc, nullptr, nullptr);
    const FrameId edit = FrameGetChild(q, VN_QTY_CHILD_EDIT);
    auto text = [&] { wchar_t t[16] = {}; CtlEditGetText(edit, 16, t); return std::wstring(t); };
    // A new control starts at 1 before any maximum is set.
    EXPECT_EQ(L"1", text());
    FrameSendMsg(q, VN_QTY_MSG_MAXIMUM, (void *)10, nullptr);
    CtlEditSetText(edit, L"25");
    // The text was set from code, so the box's change notice is sent by hand to stand for typing.
    // The value and the text then differ on purpose: the value is already 10 while the box still
    // reads 25. Rewriting the text at each key would get in the way of somebody still typing.
    FrameNotifyMsg changed = { edit, VN_QTY_CHILD_EDIT, CTL_EDIT_NOTIFY_CHANGED, 0, 0, 0 };
    FrameMsgSend(FrameFromPublicId(q), FRAME_MSG_CHILD_NOTIFY, &changed, nullptr);
    EXPECT_EQ(10u, CtlGetMsg70(q));
    EXPECT_EQ(L"25", text()) << "the typed text stays while typing";
    FrameNotifyMsg lost = { edit, VN_QTY_CHILD_EDIT, CTL_EDIT_NOTIFY_FOCUS_LOST, 0, 0, 0 };
    FrameMsgSend(FrameFromPublicId(q), FRAME_MSG_CHILD_NOTIFY, &lost, nullptr);
    EXPECT_EQ(L"10", text());
    // Unlike typing, a new maximum rewrites the text at once, with no loss of focus needed.
    FrameSendMsg(q, VN_QTY_MSG_MAXIMUM, (void *)0, nullptr);
    EXPECT_EQ(0u, CtlGetMsg70(q));
    EXPECT_EQ(L"0", text());
    FrameDestroy(q);
}

//===========================================================================
// Arithmetic of buying, collecting and crafting
//===========================================================================
TEST(VendorRulesTest, PricesMaximaAndAffordability) {
    // The price is twice the value times the merchant's factor: 15 x 2 x 1.0 = 30.
    EXPECT_EQ(30u, VnBuyUnitPrice(15, 1.0f));
    EXPECT_EQ(0u, VnBuyUnitPrice(0, 1.0f));
    // Halves round to even.
    const struct {
        uint32_t value;
        float    factor;
        uint32_t price;
    } halves[] = { { 1, 0.25f, 0 }, { 1, 0.75f, 2 }, { 1, 1.25f, 2 }, { 7, 0.25f, 4 }, { 3, 0.75f, 4 } };
    // The exact prices before rounding are 0.5, 1.5, 2.5, 3.5 and 4.5, which give 0, 2, 2, 4 and
    // 4. Rounding halves upward would give 1, 3 and 5 for the first, third and fifth.
    for (const auto & half : halves)
        EXPECT_EQ(half.price, VnBuyUnitPrice(half.value, half.factor)) << half.value << " x " << half.factor;
    // Past what MathRoundToUnsigned takes: rounded in double and saturated.
    EXPECT_EQ(10000000u, VnBuyUnitPrice(5000000, 1.0f));
    EXPECT_EQ(0xFFFFFFFFu, VnBuyUnitPrice(0xFFFFFFFFu, 4.0f));
    // A factor that is not a number or is negative gives the highest price, not 0, so a bad factor
    // makes goods unaffordable instead of free.
    EXPECT_EQ(0xFFFFFFFFu, VnBuyUnitPrice(10, std::nanf("")));
    EXPECT_EQ(0xFFFFFFFFu, VnBuyUnitPrice(10, -1.0f));

    // The arguments are gold, unit price and whether the item stacks. 95 / 30 gives 3. 20 / 30
    // gives 0 but is raised to 1, so a maximum of 1 does not mean the item can be paid for;
    // VnBuyAffordable decides that. A price of 0 is not divided by: the cap applies, 250 for
    // stacking items and 10 for others, and the same cap cuts 100000 / 1.
    EXPECT_EQ(3u, VnBuyMaximum(95, 30, true));
    EXPECT_EQ(1u, VnBuyMaximum(20, 30, true));
    EXPECT_EQ(250u, VnBuyMaximum(0, 0, true));
    EXPECT_EQ(10u, VnBuyMaximum(0, 0, false));
    EXPECT_EQ(10u, VnBuyMaximum(100000, 1, false));

    EXPECT_TRUE(VnBuyAffordable(95, 90));
    EXPECT_FALSE(VnBuyAffordable(20, 30));
    // A total of exactly 100000 may still be paid; one gold more is refused whatever the gold on
    // hand.
    EXPECT_TRUE(VnBuyAffordable(100000, 100000));
    EXPECT_FALSE(VnBuyAffordable(0xFFFFFFFFu, 100001)) << "more than a character carries";
    // The product does not fit in 32 bits, so the total stays at the largest value. A wrapped
    // total could look cheap and pass the affordability check.
    EXPECT_EQ(0xFFFFFFFFu, VnBuyTotal(250, 0xFFFFFFFFu));
}

// Five are wanted from stacks of 4, 1 and 2. Sorted by quantity that is 1, 2, 4, so the stacks of
// 1 and 2 go whole and the stack of 4 gives the remaining 2. Using up small stacks first empties
// as many bag cells as possible.
TEST(VendorRulesTest, CollectorGivesSmallestStacksFirst) {
    const uint32_t ids[] = { 30, 31, 32 }, quantities[] = { 4, 1, 2 };
    uint32_t given[3], amounts[3], missing = 9;
    ASSERT_EQ(3u, VnCollectGive(5, 3, ids, quantities, given, amounts, &missing));
    EXPECT_EQ((std::vector<uint32_t> { 31, 32, 30 }), std::vector<uint32_t>(given, given + 3));
    EXPECT_EQ((std::vector<uint32_t> { 1, 2, 2 }), std::vector<uint32_t>(amounts, amounts + 3));
    EXPECT_EQ(0u, missing);
    // Nine wanted against seven held: all three stacks are still listed and the shortfall of 2
    // comes back in missing, which the collector page needs to show what is lacking.
    EXPECT_EQ(3u, VnCollectGive(9, 3, ids, quantities, given, amounts, &missing));
    EXPECT_EQ(2u, missing);
    EXPECT_EQ(0u, VnCollectGive(0, 3, ids, quantities, given, amounts, &missing)) << "a collector that wants nothing";
}

TEST(VendorRulesTest, CraftingMaximum) {
    // The cost is 10 gold, no skill points and one component: 15 of element 38. The other
    // arguments are the multiplier, gold, skill points, the amounts held in component order, and
    // the item's flags.
    VnCraftCost cost = { 10, 0, 1, { 38 }, { 15 } };
    const uint32_t held[4] = { 40 };
    // Gold allows 100 / 10 = 10 and the material 40 / 15 = 2; the smaller counts.
    EXPECT_EQ(2u, VnCraftMaximum(cost, 1, 100, 0, held, 0));
    // Flag 0x2 fixes the maximum at 1 even with 5 gold for a cost of 10, so the maximum alone does
    // not show that the materials are there. A multiplier of 0 is checked ahead of this flag, as
    // the 0 expected below shows.
    EXPECT_EQ(1u, VnCraftMaximum(cost, 1, 5, 0, held, 0x2)) << "one at a time, whatever is missing";
    EXPECT_EQ(0u, VnCraftMaximum(cost, 0, 100, 0, held, 0)) << "a multiplier of 0 cannot be crafted";
    EXPECT_EQ(0u, VnCraftMaximum(cost, 0, 100, 0, held, 0x2));
    cost.count[0] = 0;
    // A component count of 0 gives 0 instead of a division by zero or an unlimited amount.
    EXPECT_EQ(0u, VnCraftMaximum(cost, 1, 100, 0, held, 0)) << "a component count of 0";
    cost = { 0, 3, 0, {}, {} };
    // Skill points limit the amount the same way as gold: 10 / 3 = 3.
    EXPECT_EQ(3u, VnCraftMaximum(cost, 1, 0, 10, held, 0)) << "skill points";
    cost = { 0, 0, 0, {}, {} };
    // With nothing to pay, no division limits the amount and the buying caps return: 250 for a
    // stacking item, 10 for another.
    EXPECT_EQ(250u, VnCraftMaximum(cost, 1, 0, 0, held, VN_ITEM_FLAG_STACKABLE));
    EXPECT_EQ(10u, VnCraftMaximum(cost, 1, 0, 0, held, 0));
    // Elements and their images are not one to one in number: 38 and 40 are swapped while 7 stays
    // 7. Number 41 is no element, and VN_ENUM_END says so.
    EXPECT_EQ(40u, VnCraftElementImage(38));
    EXPECT_EQ(38u, VnCraftElementImage(40));
    EXPECT_EQ(7u, VnCraftElementImage(7));
    EXPECT_EQ(VN_ENUM_END, VnCraftElementImage(41));
}

// Formula rows as the game data holds them: components of four words {element, count,
// two floats}, the row's count the list's words.
TEST(VendorRulesTest, FormulaComponentsAreFourWords) {
    // This test has no fixture, so it saves a row of the shared table itself and writes it back at
    // the end. The name hides nothing of VendorTest's, since the test does not derive from it.
    const uint32_t FORMULA = 9;
    ConstItemFormula & row = ConstTablesGet().items.formulas[FORMULA];
    const ConstItemFormula saved = row;
    const uint32_t one = 0x3F800000;    // 1.0f
    // Twenty words, five components. The cases below pass different lengths of this one list, so
    // what changes from case to case is the word count. The 1.0f entries are float bit patterns,
    // as the row stores every field as a plain word.
    static const uint32_t s_list[] = { 38, 15, one, one, 4, 2, one, one, 40, 1, one, one, 1, 1, one, one, 2, 2, one, one };
    static const uint32_t s_badElement[] = { 41, 1, one, one };
    struct Case { const uint32_t * list; uint32_t words; bool usable; unsigned components; };
    // A row is usable when its word count is a multiple of four, it has at most four components,
    // its elements are known and its list is there. A null list is fine with 0 words, a recipe
    // without materials, but not with 4.
    const Case cases[] = {
        { s_list, 8, true, 2 },
        { s_list, 16, true, 4 },
        { nullptr, 0, true, 0 },
        { s_list, 6, false, 0 },            // a component cut short
        { s_list, 20, false, 0 },           // five components
        { s_badElement, 4, false, 0 },
        { nullptr, 4, false, 0 },
    };
    for (const Case & c : cases) {
        row = { 0.5f, 10, 3, c.words, c.list };
        VnCraftCost cost;
        EXPECT_EQ(c.usable, VnCraftGetCost(FORMULA, &cost)) << c.words;
        if (c.usable) {
            EXPECT_EQ(10u, cost.gold);
            EXPECT_EQ(3u, cost.points);
            EXPECT_EQ(c.components, cost.components);
        }
    }
    row = { 0.5f, 10, 0, 8, s_list };
    VnCraftCost cost;
    ASSERT_TRUE(VnCraftGetCost(FORMULA, &cost));
    // Element and count are words 0 and 1 of each group of four, so 8 words give {38, 15} and {4,
    // 2}, in the list's order. The two floats are not part of the cost.
    EXPECT_EQ((std::vector<uint32_t> { 38, 4 }), std::vector<uint32_t>(cost.element, cost.element + 2));
    EXPECT_EQ((std::vector<uint32_t> { 15, 2 }), std::vector<uint32_t>(cost.count, cost.count + 2));
    VnCraftCost none;
    // A formula number one past the rows is turned down before the table is read.
    EXPECT_FALSE(VnCraftGetCost(ITEM_FORMULAS, &none));
    row = saved;
}

//===========================================================================
// Element cache
//===========================================================================
TEST_F(VendorTest, ElementCacheKeepsStacksByQuantity) {
    Material(60, 5, 10, 0);
    Material(61, 5, 3, 1);
    itemfeed::DescribeDetail(62, Sum(MATERIAL), 7);      // no element: stays out
    itemfeed::Place(INV, 62, BACKPACK, 2);
    // This one has the element code but not the material type, so its 9 must not show up in the
    // total for element 5.
    itemfeed::DescribeDetail(63, Sum(PLAIN), 9, L"", { ElementCode(5) });
    itemfeed::Place(INV, 63, BACKPACK, 3);
    // More than the 54 first items of the inventory.
    for (uint32_t i = 0; i < 60; ++i)
        Material(100 + i, 9, 1, 10 + i);
    // The cache is built from what the inventory holds at this moment: 10 + 3 = 13 for element 5,
    // and 60 stacks of 1 for element 9.
    VnElementCacheCreate();
    EXPECT_EQ(13u, VnElementCacheGetTotal(5));
    EXPECT_EQ(60u, VnElementCacheGetTotal(9));
    // Walks an element's stacks: the cursor starts at 0, each call returns the next item and moves
    // the cursor, and item 0 ends the walk with the cursor at VN_ENUM_END. An element without
    // stacks ends at once, which gives an empty list.
    auto order = [](uint32_t element) {
        std::vector<uint32_t> items;
        uint32_t cursor = 0;
        while (const uint32_t item = VnElementCacheEnum(element, &cursor))
            items.push_back(item);
        EXPECT_EQ(VN_ENUM_END, cursor);
        return items;
    };
    EXPECT_EQ((std::vector<uint32_t> { 61, 60 }), order(5));
    // 3 grows to 20: behind the 10.
    ItemFind(61)->m_quantity = 20;
    // The quantity was written straight into the item, so no message has told the cache. Update
    // compares the stored quantity with the item's, moves the stack to its new place and reports
    // whether anything changed.
    EXPECT_TRUE(VnElementCacheUpdate(61));
    EXPECT_FALSE(VnElementCacheUpdate(61)) << "no change";
    EXPECT_EQ((std::vector<uint32_t> { 60, 61 }), order(5));
    EXPECT_EQ(30u, VnElementCacheGetTotal(5));
    // Adding an item that is already held is refused, otherwise its quantity would count twice.
    // Removing is refused the second time for the same reason. The total goes from 30 to 20, the
    // 10 of item 60.
    EXPECT_FALSE(VnElementCacheAdd(60)) << "counted once";
    EXPECT_TRUE(VnElementCacheRemove(60));
    EXPECT_FALSE(VnElementCacheRemove(60));
    EXPECT_EQ(20u, VnElementCacheGetTotal(5));
    Material(64, 5, 20, 4);
    EXPECT_TRUE(VnElementCacheAdd(64));
    EXPECT_EQ((std::vector<uint32_t> { 61, 64 }), order(5)) << "equal quantities keep their arrival order";
    EXPECT_TRUE(order(6).empty());
    VnElementCacheDestroy();
    EXPECT_FALSE(VnElementCacheExists());
}

//===========================================================================
// The window
//===========================================================================
TEST_F(VendorTest, ServicesBecomeTabsAndBadKindsAreIgnored) {
    itemfeed::DescribeDetail(70, Sum(PLAIN, 15));
    Open(1, { 70 });
    ASSERT_TRUE(Window());
    ASSERT_TRUE(Page(0));
    // Starts at -1 so that an unanswered message cannot pass for page 0.
    int32_t current = -1;
    FrameSendMsg(Pages(), CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(0, current);
    // Kind 7 and kinds past 16 have no page.
    ASSERT_EQ(1, CharMsg({ 203, 7, 1 }));
    ASSERT_EQ(1, CharMsg({ 203, 17, 1 }));
    ASSERT_EQ(1, CharMsg({ 203, 255, 1 }));
    // Ignored kinds must not use up a page number either: the next valid service becomes page 1.
    EXPECT_FALSE(Page(1));
    // A second service of the same character is a second tab; the first stays selected.
    ASSERT_EQ(1, CharMsg({ 203, 2, 1 }));
    EXPECT_TRUE(Page(1));
    FrameSendMsg(Pages(), CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    EXPECT_EQ(0, current);
    // A buy service opened without a list (196) is an empty page, not a crash.
    ASSERT_EQ(1, CharMsg({ 196, 1, 5 }));
    ASSERT_TRUE(Page(2));
    // Child 0 is Buy, which has to be off with nothing to buy.
    EXPECT_FALSE(Enabled(Page(2), 0));
    // Unknown goods are skipped.
    Open(1, { 70, 9999, 70 });
    EXPECT_FALSE(Page(1)) << "a new interaction starts a fresh window";
    FrameId second = 0;
    FrameSendMsg(ListPage(Page(0), 2), CTL_FLIST_MSG_ITEM_FRAME, (void *)9999, &second);
    // Item 9999 was never described, so the page cannot show it and makes no row. The item before
    // it and the one after it must not suffer from that.
    EXPECT_FALSE(second);
    // The exit button closes the window with all its pages.
    Click(Page(0), 1);
    EXPECT_FALSE(Window());
}

// Follows one purchase through the page: selection, quantity, request, the wait, refusal and
// completion. Of the page's children, 0 is Buy, 2 the list, 4 the detail entry holding the
// quantity control as child 5, and 7 the refusal message. No message takes the gold away here, so
// 95 stays on hand until Gold changes it.
TEST_F(VendorTest, BuyingLimitsTheAmountAndWaitsForTheAnswer) {
    itemfeed::DescribeDetail(70, Sum(PLAIN, 15, VN_ITEM_FLAG_STACKABLE));
    itemfeed::DescribeDetail(71, Sum(PLAIN, 0));
    Gold(95);
    Open(1, { 70, 71 });
    const FrameId page = Page(0);
    ASSERT_TRUE(page);
    // The list selects its first entry at once.
    const FrameId detail = FrameGetChild(page, 4);
    EXPECT_TRUE(FrameIsShown(detail));
    // The detail entry answers with the id of the item it shows, which tells that the selection
    // has reached it.
    EXPECT_EQ(70u, CtlGetMsg74(detail));
    const FrameId quantity = FrameGetChild(detail, 5);
    FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)99, nullptr);
    EXPECT_EQ(3u, CtlGetMsg70(quantity)) << "95 gold buys 3 at 30";
    EXPECT_TRUE(FrameIsShown(quantity));
    ASSERT_TRUE(Enabled(page, 0));
    TakeSent();
    Click(page, 0);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    // The record starts with the request, the service and the gold given: 3 x 30 = 90.
    EXPECT_EQ(0u, sent[0].find("83 1 90 ")) << sent[0];
    EXPECT_FALSE(Enabled(page, 0)) << "no second purchase while one is pending";
    // This click goes past the disabled button straight to the page, so the page's own pending
    // state has to stop it. Without that check a fast second press would buy twice.
    Click(page, 0);
    EXPECT_TRUE(TakeSent().empty());
    // Another service's answer leaves the page pending; its own refusal shows the reason.
    Result(CHAR_UI_MSG_SERVICE_REFUSED, 11, 3);
    EXPECT_FALSE(Enabled(page, 0));
    EXPECT_FALSE(FrameGetChild(page, 7));
    // The refusal ends the wait as well as showing its text, so the same purchase can be tried
    // again below.
    Result(CHAR_UI_MSG_SERVICE_REFUSED, 1, 3);
    EXPECT_TRUE(FrameGetChild(page, 7));
    EXPECT_TRUE(Enabled(page, 0));
    Click(page, 0);
    ASSERT_EQ(1u, TakeSent().size());
    Result(CHAR_UI_MSG_SERVICE_DONE, 1);
    EXPECT_TRUE(Enabled(page, 0));
    Result(CHAR_UI_MSG_SERVICE_DONE, 1);      // nothing pending: ignored

    // 20 gold cannot pay 30: the maximum is 1 and Buy is disabled.
    Gold(20);
    // Gold on hand is followed while the page is open. The amount falls from 3 to 1 without a new
    // selection, and the quantity control hides because there is nothing left to choose.
    EXPECT_EQ(1u, CtlGetMsg70(quantity));
    EXPECT_FALSE(FrameIsShown(quantity));
    EXPECT_FALSE(Enabled(page, 0));
    // A free item: up to 10 of one that does not stack.
    Select(page, 2, 71);
    // Item 71 has the value 0, so gold is no limit and the cap for an item that does not stack
    // applies.
    FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)99, nullptr);
    EXPECT_EQ(10u, CtlGetMsg70(quantity));
    EXPECT_TRUE(Enabled(page, 0));
}

// The merchant's factor reaches the detail entry through its parent: at factor 2 a value
// of 15 costs 60, so 130 gold buys 2.
TEST_F(VendorTest, ThePriceFactorScalesTheMaximumAndTheRequest) {
    itemfeed::DescribeDetail(70, Sum(PLAIN, 15, VN_ITEM_FLAG_STACKABLE));
    Gold(130);
    Open(1, { 70 }, 2);
    const FrameId page = Page(0);
    ASSERT_TRUE(page);
    const FrameId quantity = FrameGetChild(FrameGetChild(page, 4), 5);
    // Asks for far more than can be paid, so the control settles on its maximum, 130 / 60 = 2, and
    // the request must then carry 2 x 60 = 120.
    FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)99, nullptr);
    EXPECT_EQ(2u, CtlGetMsg70(quantity));
    TakeSent();
    Click(page, 0);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("83 1 120 ")) << sent[0];
}

TEST_F(VendorTest, CollectingHandsOverSmallestStacksAndAtMostSixteen) {
    const uint32_t TROPHY_DEF = 555, SAMPLE = 80, REWARD = 81;
    // The sample is the first value of the list: what the collector wants, with its quantity 5 as
    // the number wanted. TROPHY_DEF in the last argument is what ties the player's stacks to it,
    // as the item ids all differ.
    itemfeed::DescribeDetail(SAMPLE, Sum(PLAIN), 5, L"", {}, TROPHY_DEF);
    itemfeed::DescribeDetail(REWARD, Sum(PLAIN));
    const uint32_t stacks[][2] = { { 82, 4 }, { 83, 1 }, { 84, 2 } };
    for (unsigned i = 0; i < 3; ++i) {
        itemfeed::DescribeDetail(stacks[i][0], Sum(PLAIN), stacks[i][1], L"", {}, TROPHY_DEF);
        itemfeed::Place(INV, stacks[i][0], BACKPACK, i);
    }
    Open(2, { SAMPLE, REWARD }, 1, true);
    const FrameId page = Page(0);
    ASSERT_TRUE(page);
    // The list selects its first reward at once.
    ASSERT_TRUE(Enabled(page, 6));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, 1))) << "nothing missing";
    TakeSent();
    Click(page, 6);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    // Service 2, no gold, and three stacks: 1 + 2 + 2 of the 4 make the 5 wanted.
    EXPECT_EQ(0u, sent[0].find("83 2 0 3 ")) << sent[0];
    EXPECT_FALSE(Enabled(page, 6)) << "pending";
    Result(CHAR_UI_MSG_SERVICE_DONE, 2);
    EXPECT_TRUE(Enabled(page, 6));

    // The 4-stack leaves a carried bag: 3 held, 2 missing.
    itemfeed::Words({ 321, INV, 82, 0, 0 });
    // The broadcast names the inventory and the item that left. The page has to count again on
    // hearing it: 1 + 2 = 3 of 5, so the exchange button goes off and the text about missing items
    // appears.
    const uint32_t left[4] = { INV, 82, 0, 0 };
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_LEFT, (void *)left, nullptr);
    EXPECT_FALSE(Enabled(page, 6));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(page, 1)));
}

TEST_F(VendorTest, ACollectionOfMoreThanSixteenStacksShowsAMessage) {
    const uint32_t TROPHY_DEF = 556, SAMPLE = 80, REWARD = 81;
    // Seventeen are wanted and the player has them as seventeen stacks of one. Nothing is missing,
    // so the button is on, but a request has room for sixteen stacks. The page must notice before
    // sending, show child 8 and not start waiting, since no answer would ever come.
    itemfeed::DescribeDetail(SAMPLE, Sum(PLAIN), 17, L"", {}, TROPHY_DEF);
    itemfeed::DescribeDetail(REWARD, Sum(PLAIN));
    for (uint32_t i = 0; i < 17; ++i) {
        itemfeed::DescribeDetail(200 + i, Sum(PLAIN), 1, L"", {}, TROPHY_DEF);
        itemfeed::Place(INV, 200 + i, BACKPACK, i);
    }
    Open(2, { SAMPLE, REWARD }, 1, true);
    const FrameId page = Page(0);
    Select(page, 4, REWARD);
    ASSERT_TRUE(Enabled(page, 6));
    TakeSent();
    Click(page, 6);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(FrameGetChild(page, 8));
    EXPECT_TRUE(Enabled(page, 6)) << "nothing pending";
}

TEST_F(VendorTest, CraftingHandsOverSmallestStacksAndGold) {
    // One component: 15 of element 38, then its two float words. The array is static because the
    // formula row keeps the pointer to it and not a copy.
    static const uint32_t s_components[] = { 38, 15, 0, 0 };
    ConstTablesGet().items.formulas[FORMULA] = { 0, 10, 0, 4, s_components };
    itemfeed::Summary crafted = Sum(PLAIN);
    // Three versions of one crafted item: the plain one, one with the single flag and one with a
    // multiplier of 0. They share the recipe, so any difference between them comes from the item.
    crafted.formulaPlusOne = FORMULA + 1;
    crafted.formulaExtra = 1;
    itemfeed::DescribeDetail(70, crafted);
    itemfeed::Summary single = crafted;
    single.flags = VN_ITEM_FLAG_SINGLE;
    itemfeed::DescribeDetail(71, single);
    itemfeed::Summary zero = crafted;
    zero.formulaExtra = 0;
    itemfeed::DescribeDetail(72, zero);
    Material(60, 38, 25, 0);
    Material(61, 38, 15, 1);
    Gold(100);
    Open(3, { 70, 71, 72 });
    const FrameId page = Page(0);
    ASSERT_TRUE(page);
    ASSERT_TRUE(VnElementCacheExists());
    // The cache comes with the crafting page and already counts both stacks: 25 + 15 = 40.
    EXPECT_EQ(40u, VnElementCacheGetTotal(38));
    Select(page, 2, 70);
    const FrameId quantity = FrameGetChild(FrameGetChild(page, 4), 6);
    FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)9, nullptr);
    EXPECT_EQ(2u, CtlGetMsg70(quantity)) << "min(100 / 10, 40 / 15)";
    ASSERT_TRUE(Enabled(page, 0));
    TakeSent();
    Click(page, 0);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    // Service 3, 2 x 10 = 20 gold, and two stacks. Thirty are needed: item 61 comes first as the
    // smaller one with all its 15, and item 60 gives the other 15.
    EXPECT_EQ(0u, sent[0].find("83 3 20 2 61 60 ")) << sent[0];
    EXPECT_FALSE(Enabled(page, 0));
    Result(CHAR_UI_MSG_SERVICE_REFUSED, 3, 6);
    EXPECT_TRUE(FrameGetChild(page, 7));

    // Picking up more of the element raises the maximum; losing it lowers it.
    Gold(1000);
    Material(62, 38, 250, 2);
    const uint32_t entered[4] = { INV, 62, 0, 2 };
    // The page takes a new stack into the cache when it hears that an item entered a bag, so the
    // broadcast has to name the item that Material just placed.
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ENTERED, (void *)entered, nullptr);
    FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)99, nullptr);
    // Gold now allows 1000 / 10 = 100 and the material 290 / 15 = 19, so the cap of 10 for an item
    // that does not stack decides.
    EXPECT_EQ(10u, CtlGetMsg70(quantity));

    // Flag 0x2: at most one, affordable even without materials.
    Select(page, 2, 71);
    EXPECT_TRUE(Enabled(page, 0));
    // A multiplier of 0 cannot be crafted.
    Select(page, 2, 72);
    EXPECT_FALSE(Enabled(page, 0));

    FrameDestroy(Window());
    EXPECT_FALSE(VnElementCacheExists());
}

// The server may open crafting twice in one window: both pages count on one cache, which
// goes with the window.
TEST_F(VendorTest, TwoCraftingPagesShareTheElementCache) {
    Material(60, 38, 25, 0);
    // Item 70 is not described in this test, so both pages list nothing. The cache still exists,
    // as it belongs to the page being open and not to its goods.
    Open(3, { 70 });
    const uint32_t again[] = { 70 };
    // There is no 197 this time, so the interaction is the same one and the window gets a second
    // page instead of being replaced.
    CharCliDialogIntList(0, 1, again);
    ASSERT_EQ(1, CharMsg({ 203, 3, 1 }));
    ASSERT_TRUE(Page(0));
    ASSERT_TRUE(Page(1));
    // The stack is counted once although two pages use the cache; a second build on top of the
    // first would give 50.
    EXPECT_EQ(25u, VnElementCacheGetTotal(38));
    FrameDestroy(Window());
    EXPECT_FALSE(VnElementCacheExists());
}

TEST_F(VendorTest, CraftingMoreThanSixteenStacksShowsAMessageAndSkillPointsCount) {
    static const uint32_t s_components[] = { 4, 17, 0, 0 };
    // No gold, two skill points and 17 of element 4. With 17 stacks of one the material suffices
    // but is spread over more stacks than a request carries.
    ConstTablesGet().items.formulas[FORMULA] = { 0, 0, 2, 4, s_components };
    itemfeed::Summary crafted = Sum(PLAIN);
    crafted.formulaPlusOne = FORMULA + 1;
    crafted.formulaExtra = 1;
    itemfeed::DescribeDetail(70, crafted);
    for (uint32_t i = 0; i < 17; ++i)
        Material(200 + i, 4, 1, i);
    CharCliContext * c = CharCliGetContext();
    // Entry 13 holds the skill points. Both fields are set so that they agree, whichever of them
    // is read.
    c->stat[13].current = c->stat[13].reported = 1;
    Open(3, { 70 });
    const FrameId page = Page(0);
    Select(page, 2, 70);
    EXPECT_FALSE(Enabled(page, 0)) << "one skill point of two";
    c->stat[13].current = c->stat[13].reported = 2;
    // Writing the entry tells nobody. The broadcast names the changed entry, and the page then
    // checks again whether the item can be paid for.
    FrameBroadcastMsg(CHAR_UI_MSG_STAT, (void *)(uintptr_t)13, nullptr);
    ASSERT_TRUE(Enabled(page, 0));
    TakeSent();
    Click(page, 0);
    // Both limits are met now, yet nothing goes out: the seventeen stacks stop the request, the
    // message appears as child 7 and the page stays ready.
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(FrameGetChild(page, 7));
    EXPECT_TRUE(Enabled(page, 0));
}

//===========================================================================
// The player's items in a page: bag selection, sections, the selection's neighbours
//===========================================================================
TEST(VendorRulesTest, BagPreferencesAndButtonImages) {
    // Each bag button keeps its checked state in a preference. Slots 0 to 4 have their own; slot
    // 21, the equipped section, shares 93 with slots that have no button.
    const uint32_t prefs[] = { 61, 62, 63, 64, 79, 93, 93, 93 };
    const uint32_t slots[] = { 0, 1, 2, 3, 4, 5, 21, 0xFFFFFFFF };
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(prefs[i], VnBagGetSelectPref(slots[i])) << slots[i];
    // {slot, enabled, pushed, checked, image}
    const struct { uint32_t slot; bool enabled, pushed, checked; uint32_t image; } cases[] = {
        { 0, true, false, false, 0 }, { 4, true, false, true, 2 }, { 1, true, true, true, 7 },
        { 2, true, true, false, 9 }, { 3, false, true, true, 13 }, { 21, true, false, true, 18 },
        { 5, true, false, false, VN_ENUM_END },
    };
    for (const auto & c : cases)
        EXPECT_EQ(c.image, VnBagButtonImage(c.slot, c.enabled, c.pushed, c.checked)) << c.slot;
}

// Sections in pane order 21, 0..4; an item's section and position are what the search
// starts from.
TEST(VendorRulesTest, NeighbourSearchGoesForwardThenBackRound) {
    struct Section { std::vector<uint32_t> items; std::vector<bool> shown; bool checked; };
    // Turns readable sections into the views the search takes and its answer into "section:item",
    // or "none". The sections are passed by value, so the item pointers in the views stay valid
    // through the call.
    auto find = [](std::vector<Section> sections, int current, uint32_t item) {
        VnInvSectionView views[VN_INV_SECTIONS];
        // The shown flags are copied into plain arrays because std::vector<bool> packs its entries
        // and has no bool array to point to. There is room for eight items in a section.
        bool shown[VN_INV_SECTIONS][8] = {};
        for (unsigned i = 0; i < VN_INV_SECTIONS; ++i) {
            for (size_t k = 0; k < sections[i].shown.size(); ++k)
                shown[i][k] = sections[i].shown[k];
            views[i] = { (unsigned)sections[i].items.size(), sections[i].items.data(), shown[i], sections[i].checked };
        }
        unsigned section = 99;
        uint32_t found = 0;
        const bool any = VnInvFindNeighbour(views, current, item, &section, &found);
        return any ? std::to_string(section) + ":" + std::to_string(found) : std::string("none");
    };
    const Section empty = { {}, {}, true };
    // The next shown item of the same section, skipping a hidden one.
    EXPECT_EQ("1:12", find({ empty, { { 10, 11, 12 }, { 1, 0, 1 }, true }, empty, empty, empty, empty }, 1, 10));
    // The following sections before earlier ones; unchecked sections are skipped.
    EXPECT_EQ("3:30", find({ { { 5 }, { 1 }, true }, { { 10 }, { 1 }, true }, { { 20 }, { 1 }, false },
                             { { 30 }, { 1 }, true }, empty, empty }, 1, 10));
    // Nothing after: the item before it in its section.
    EXPECT_EQ("1:10", find({ empty, { { 10, 11 }, { 1, 1 }, true }, empty, empty, empty, empty }, 1, 11));
    // Nothing after and nothing before in its section: the last shown of an earlier one.
    EXPECT_EQ("0:6", find({ { { 5, 6 }, { 1, 1 }, true }, { { 10 }, { 1 }, true }, empty, empty, empty, empty }, 1, 10));
    // Its own section unchecked (the bag was just hidden): neither of its neighbours.
    EXPECT_EQ("0:5", find({ { { 5 }, { 1 }, true }, { { 10, 11 }, { 1, 1 }, false }, empty, empty, empty, empty }, 1, 10));
    // Backward, the nearest earlier section's last shown item.
    EXPECT_EQ("1:11", find({ { { 5 }, { 1 }, true }, { { 10, 11 }, { 1, 1 }, true }, empty, { { 30 }, { 1 }, true },
                             empty, empty }, 3, 30));
    // Without a selection: the first shown item from the first section on, never backward.
    EXPECT_EQ("2:20", find({ { { 5 }, { 0 }, true }, empty, { { 20 }, { 1 }, true }, empty, empty, empty }, -1, 0));
    // The only shown item is the selection itself, and an item is never its own neighbour, so the
    // search ends with none.
    EXPECT_EQ("none", find({ empty, { { 10 }, { 1 }, true }, empty, empty, empty, empty }, 1, 10));
}

namespace {

// A notice from the pane, kept as plain numbers because what it points to may be gone once the
// notice has been handled.
struct PaneEvent { uint32_t notifyId; uint32_t value; };
inline std::vector<PaneEvent> s_paneEvents;

// The page around a pane: records what the pane tells it (the selection as its item).
uint32_t PaneParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & n = *(const FrameNotifyMsg *)data;
        // A selection notice carries a pointer to words that start with the item, or null when
        // nothing is selected; it is read here at once and null is kept as 0. For the other
        // notices value1 is the number itself.
        const uint32_t value = n.notifyId == VN_INV_NOTIFY_SELECTED
            ? (n.value1 ? ((const uint32_t *)n.value1)[0] : 0) : (uint32_t)n.value1;
        s_paneEvents.push_back({ n.notifyId, value });
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// A filter that answers true for items to hide. It acts only when the value is the 7 given to
// MakePane, so it also shows that the pane hands that value through to the filter.
bool HideOdd (uint32_t itemId, uint32_t value) {
    return value == 7 && ItemCliGetQuantity(itemId) % 2;
}

} // namespace

// Fixture for the list of the player's own items. The bag buttons store their state in the user's
// preferences, so the five used here are saved, set to shown for a known start, and written back
// afterwards.
class VendorPaneTest : public VendorTest {
protected:
    static const uint32_t POUCH = 12, POUCH_ITEM = 91, POUCH_SLOT = 1;
    void SetUp () override {
        VendorTest::SetUp();
        for (uint32_t bag = 0; bag < 5; ++bag) {
            m_savedPrefs[bag] = PrefGetFlag(VnBagGetSelectPref(bag));
            PrefSetFlag(VnBagGetSelectPref(bag), 1);
        }
        s_paneEvents.clear();
    }
    void TearDown () override {
        for (uint32_t bag = 0; bag < 5; ++bag)
            PrefSetFlag(VnBagGetSelectPref(bag), m_savedPrefs[bag]);
        VendorTest::TearDown();
    }
    // Places a stacking item of value 10. The value matters to the selling tests, where a unit
    // brings 10 gold.
    static void Stack (uint32_t item, uint32_t quantity, uint32_t bag, uint32_t cell, uint32_t type = PLAIN) {
        itemfeed::DescribeDetail(item, Sum(type, 10, VN_ITEM_FLAG_STACKABLE), quantity, L"Stack");
        itemfeed::Place(INV, item, bag, cell);
    }
    // Attaches a second bag in slot 1. A test can call it again after the bag was detached to
    // bring it back.
    static void Pouch () {
        itemfeed::DescribeDetail(POUCH_ITEM, Sum(ITEM_TYPE_BAG), 1, L"Pouch");
        itemfeed::Bag(INV, ITEM_BAG_TYPE_BASIC, POUCH_SLOT, POUCH, 10, POUCH_ITEM);
    }
    // Builds a pane inside a parent that records its notices. The parent has to exist first,
    // because the pane already reports added items and its first selection while being created.
    // The create record is a local; it is needed for the FrameCreate call alone.
    FrameId MakePane (uint32_t bagStyles = 0, VnInvFilter filter = nullptr, uint32_t value = 0) {
        m_parent = FrameCreate(m_host, 0, 5, PaneParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 400, 400 });
        const VnPlayerInventoryCreate create = { bagStyles, filter, value, VnItemProc };
        m_pane = FrameCreate(m_parent, 0, 3, VnPlayerInventoryProc, (void *)&create, nullptr);
        return m_pane;
    }
    // Buttons are found by bag slot, with 21 for the equipped section.
    FrameId Button (uint32_t section) const {
        return FrameGetChild(FrameGetChild(m_pane, VN_INV_CHILD_BAGS), section);
    }
    static bool Checked (FrameId button) {
        uint32_t checked = 0;
        FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    // Finds a row of the pane's list by list id. Section headers and bodies have small ids of
    // their own: the header of bag slot n is n + 1, with 0 for the equipped section, and its body
    // is n + 8.
    FrameId ListItem (uint32_t id) const {
        return CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(m_pane, VN_INV_CHILD_LIST)), id);
    }
    std::wstring HeaderCoded (uint32_t section) const {
        TArray<wchar_t> text;
        CtlTextGetCodedText(ListItem(section == 21 ? 0 : section + 1), &text);
        return text.Ptr();
    }
    static std::wstring Coded (const wchar_t * coded) {
        return coded ? std::wstring(coded) : std::wstring();
    }
    // Goes back through the notices to the latest selection, so it gives what the pane last told
    // its page and not what the pane holds inside. Both "nothing selected" and "never told" come
    // back as 0.
    uint32_t Selected () const {
        for (auto it = s_paneEvents.rbegin(); it != s_paneEvents.rend(); ++it)
            if (it->notifyId == VN_INV_NOTIFY_SELECTED)
                return it->value;
        return 0;
    }
    bool Shown (uint32_t item) const {
        return FrameSendMsg(m_pane, VN_INV_MSG_IS_SHOWN, (void *)(uintptr_t)item, nullptr) != 0;
    }

    // Derived fixtures set m_pane to the pane inside a real vendor page, so the helpers above work
    // there too.
    FrameId  m_parent = 0, m_pane = 0;
    uint32_t m_savedPrefs[5] = {};
};

TEST_F(VendorPaneTest, SectionsFillFromTheInventoryAndTheSelectionFollowsIt) {
    Pouch();
    itemfeed::DescribeDetail(80, Sum(PLAIN, 10), 1, L"Sword");
    itemfeed::Equip(80, 0);
    Stack(100, 3, BACKPACK, 0);
    Stack(101, 4, BACKPACK, 1);
    // An item of the hidden type lies among the others, to show that the pane leaves it out and
    // does not trip over the gap.
    Stack(102, 5, BACKPACK, 2, VN_ITEM_TYPE_HIDDEN);
    Stack(110, 6, POUCH, 0);
    MakePane();
    // The equipped section starts hidden (style 0); the first shown item is selected.
    EXPECT_FALSE(Checked(Button(21)));
    EXPECT_TRUE(Checked(Button(0)));
    EXPECT_FALSE(FrameIsEnabled(Button(2))) << "no bag in slot 2";
    EXPECT_EQ(100u, Selected());
    std::vector<uint32_t> added;
    for (const PaneEvent & e : s_paneEvents)
        if (e.notifyId == VN_INV_NOTIFY_ADDED)
            added.push_back(e.value);
    // Added items are reported section by section, equipped first, then the backpack and the
    // pouch. Item 80 is reported although its section is hidden, so being listed and being shown
    // are separate things.
    EXPECT_EQ((std::vector<uint32_t> { 80, 100, 101, 110 }), added) << "type 6 is never listed";
    EXPECT_FALSE(FrameSendMsg(m_pane, VN_INV_MSG_ENTRY, (void *)80, nullptr)) << "equipped items are not the pages'";
    EXPECT_TRUE(Shown(101));

    // Unchecking the backpack under the selection: the next shown item follows (the pouch).
    FrameSendMsg(Button(0), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // A click stores the new state in the preference at once; 61 is the backpack's.
    EXPECT_EQ(0u, PrefGetFlag(61));
    EXPECT_EQ(110u, Selected());
    // Unchecking the pouch: nothing follows, the equipped section is hidden: none.
    FrameSendMsg(Button(POUCH_SLOT), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(0u, Selected());
    // Checking the backpack again with nothing selected selects its first item.
    FrameSendMsg(Button(0), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(1u, PrefGetFlag(61));
    EXPECT_EQ(100u, Selected());
    // Selecting the last backpack item, then hiding the backpack with the equipped section
    // shown: the earlier section's item.
    FrameSendMsg(Button(21), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // The row is a frame of its own and outlives the hiding of its section, so the same id is used
    // again further down after the backpack is shown once more.
    const FrameId row = (FrameId)FrameSendMsg(m_pane, VN_INV_MSG_ENTRY, (void *)101, nullptr);
    FrameMouseMsg click = {};
    click.buttonState = 1;
    FrameMsgSend(FrameFromPublicId(row), FRAME_MSG_BUTTON_DOWN, &click, nullptr);
    EXPECT_EQ(101u, Selected());
    FrameSendMsg(Button(0), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // The pouch is still unchecked, so nothing follows the backpack, and the search goes back to
    // the equipped section, which comes first in pane order.
    EXPECT_EQ(80u, Selected());

    // The selected item leaves: its neighbour; another inventory's messages change nothing.
    FrameSendMsg(Button(0), CTLBTN_MSG_CLICK, nullptr, nullptr);
    FrameMsgSend(FrameFromPublicId(row), FRAME_MSG_BUTTON_DOWN, &click, nullptr);
    ASSERT_EQ(101u, Selected());
    // Same item, different inventory. The pane has to compare the inventory before it drops a row,
    // or a change in some other inventory would take away the player's selection.
    const uint32_t otherLeft[4] = { INV + 5, 101, 0, 1 };
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_LEFT, (void *)otherLeft, nullptr);
    EXPECT_EQ(101u, Selected());
    ASSERT_EQ(1, itemfeed::Words({ 336, INV, 101 }));
    EXPECT_EQ(100u, Selected()) << "nothing after it in the backpack's section or the hidden pouch: the one before";
    EXPECT_FALSE(FrameSendMsg(m_pane, VN_INV_MSG_ENTRY, (void *)101, nullptr));
}

TEST_F(VendorPaneTest, HeadersBagsAndFilteredItems) {
    Pouch();
    Stack(100, 3, BACKPACK, 0);
    Stack(101, 4, BACKPACK, 1);
    // Style VN_BAG_SELECT_STYLE_EQUIPPED starts the equipped section checked. With HideOdd at 7
    // the stack of 3 is hidden and the stack of 4 shown.
    MakePane(VN_BAG_SELECT_STYLE_EQUIPPED, HideOdd, 7);
    EXPECT_TRUE(Checked(Button(21)));
    EXPECT_EQ(Coded(TextEncode(1041, 10, TextFromId(1042), 0)), HeaderCoded(21)) << "nothing equipped";
    // The empty pouch's header wraps its name in 1041.
    std::wstring pouchName = Coded(ItemCliGetName(POUCH_ITEM, 2, 0));
    EXPECT_EQ(Coded(TextEncode(1041, 10, pouchName.c_str(), 0)), HeaderCoded(POUCH_SLOT));
    EXPECT_FALSE(Shown(100)) << "filtered";
    EXPECT_EQ(101u, Selected());
    // A filtered stack that changes to an allowed quantity appears; the other way it hides.
    ASSERT_EQ(1, itemfeed::Words({ 316, 100, 2 }));
    EXPECT_TRUE(Shown(100));
    ASSERT_EQ(1, itemfeed::Words({ 316, 100, 5 }));
    EXPECT_FALSE(Shown(100));
    // A stack entering the pouch: its header becomes the name alone.
    Stack(110, 2, POUCH, 0);
    EXPECT_EQ(pouchName, HeaderCoded(POUCH_SLOT));
    EXPECT_TRUE(Shown(110));

    // The pouch goes: its button is disabled and unchecked and its section hidden; it comes
    // back checked.
    ASSERT_EQ(1, itemfeed::Words({ 337, INV, POUCH }));
    EXPECT_FALSE(FrameIsEnabled(Button(POUCH_SLOT)));
    EXPECT_FALSE(Checked(Button(POUCH_SLOT)));
    EXPECT_FALSE(FrameIsShown(ListItem(POUCH_SLOT + 8)));
    Pouch();
    EXPECT_TRUE(FrameIsEnabled(Button(POUCH_SLOT)));
    EXPECT_TRUE(Checked(Button(POUCH_SLOT)));
    EXPECT_TRUE(FrameIsShown(ListItem(POUCH_SLOT + 8)));
    // Slots without a button are ignored.
    const uint32_t storage[3] = { INV, 8, 0 };
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ATTACHED, (void *)storage, nullptr);
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_DETACHED, (void *)storage, nullptr);
}

//===========================================================================
// Selling
//===========================================================================
// Words [first, first + count) of a sent record.
std::vector<uint32_t> SentWords (const std::string & line, size_t first, size_t count) {
    std::istringstream in(line);
    std::vector<uint32_t> words;
    uint32_t word;
    while (in >> word)
        words.push_back(word);
    // A record that is too short gives an empty list, so the comparison fails with a readable
    // message instead of reading past the end.
    if (first + count > words.size())
        return {};
    return std::vector<uint32_t>(words.begin() + (ptrdiff_t)first, words.begin() + (ptrdiff_t)(first + count));
}

// Fixture for pages that hold a pane of the player's items. It opens the real page and points
// m_pane at the pane in it; m_page must be set before Detail, Pick or DoubleClick is used.
class VendorSellTest : public VendorPaneTest {
protected:
    FrameId OpenSell () {
        EXPECT_EQ(1, CharMsg({ 197, MERCHANT }));
        EXPECT_EQ(1, CharMsg({ 203, CHAR_TRANSACTION_SELL, 1 }));
        m_page = Page(0);
        m_pane = FrameGetChild(m_page, 3);
        return m_page;
    }
    // Selects as a player does, with a button press on the item's row. An item the pane does not
    // list has no row and fails the test here.
    void Pick (uint32_t item) {
        const FrameId row = (FrameId)FrameSendMsg(m_pane, VN_INV_MSG_ENTRY, (void *)(uintptr_t)item, nullptr);
        ASSERT_TRUE(row) << item;
        FrameMouseMsg click = {};
        click.buttonState = 1;
        FrameMsgSend(FrameFromPublicId(row), FRAME_MSG_BUTTON_DOWN, &click, nullptr);
    }
    // Sends the page the notice that the pane gives on a double click, without mouse messages. As
    // with Click, the page's button does not filter it.
    void DoubleClick (uint32_t item) {
        FrameNotifyMsg notify = { m_pane, 3, VN_INV_NOTIFY_ACTIVATED, item, 0, 0 };
        FrameMsgSend(FrameFromPublicId(m_page), FRAME_MSG_CHILD_NOTIFY, &notify, nullptr);
    }
    FrameId Detail () const { return FrameGetChild(m_page, 2); }
    FrameId m_page = 0;
};

TEST_F(VendorSellTest, AStackSellsWholeByDefaultAndOnlyOnceUntilTheAnswer) {
    Stack(100, 5, BACKPACK, 0);
    OpenSell();
    ASSERT_TRUE(m_page);
    EXPECT_EQ(100u, CtlGetMsg74(Detail())) << "the first item is selected at once";
    const FrameId quantity = FrameGetChild(Detail(), 6);
    EXPECT_TRUE(FrameIsShown(quantity));
    // The quantity starts at the whole stack here, unlike the buying page, where it starts at 1.
    EXPECT_EQ(5u, CtlGetMsg70(quantity));
    FrameSendMsg(quantity, VN_QTY_MSG_SET, (void *)3, nullptr);
    ASSERT_TRUE(Enabled(m_page, 1));
    TakeSent();
    Click(m_page, 1);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    // 83 {type, gold given, given items (16 room), their amounts (bytes), gold received, ...}
    EXPECT_EQ(0u, sent[0].find("83 11 0 1 100 ")) << sent[0];
    // Word 20 follows the four leading words and the sixteen item places. One amount is given, and
    // it is 3; the amounts are bytes, so sixteen of them fill four words, of which the last three
    // are 0. Then comes the gold received, 3 x 10 = 30.
    EXPECT_EQ((std::vector<uint32_t> { 1, 3, 0, 0, 0, 30 }), SentWords(sent[0], 20, 6)) << sent[0];
    // Pending: the button is off, and neither a press nor a double click sells again.
    EXPECT_FALSE(Enabled(m_page, 1));
    Click(m_page, 1);
    // A double click is a second way to the same sale, so it has to respect the wait too.
    DoubleClick(100);
    EXPECT_TRUE(TakeSent().empty());
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_SELL, 3);
    EXPECT_TRUE(FrameGetChild(m_page, 5)) << "the refusal is shown";
    EXPECT_TRUE(Enabled(m_page, 1));
    DoubleClick(100);
    EXPECT_EQ(1u, TakeSent().size()) << "a double click on the selection presses Sell";
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_SELL);
    EXPECT_TRUE(Enabled(m_page, 1));
}

// Selling cannot be taken back by the page, so items that look valued are asked about first: the
// two flags 0x10 and 0x20000, a custom name, and being equipped are each enough on their own.
// Child 6 is the question and child 1 the Sell button.
TEST_F(VendorSellTest, MarkedItemsAskFirst) {
    itemfeed::DescribeDetail(80, Sum(PLAIN, 10), 1, L"Sword");
    itemfeed::Equip(80, 0);
    Stack(100, 1, BACKPACK, 0);
    itemfeed::DescribeDetail(101, Sum(PLAIN, 10, 0x10), 1, L"Marked");
    itemfeed::Place(INV, 101, BACKPACK, 1);
    itemfeed::DescribeDetail(102, Sum(PLAIN, 10, 0x20000), 1, L"Marked");
    itemfeed::Place(INV, 102, BACKPACK, 2);
    Stack(103, 1, BACKPACK, 3);
    ItemSetCustomName(ItemFind(103), L"Mine");
    for (uint32_t item : { 100u, 101u, 102u, 103u })
        EXPECT_EQ(item != 100, VnSellNeedsConfirmation(item)) << item;
    EXPECT_TRUE(VnSellNeedsConfirmation(80)) << "equipped";
    OpenSell();
    // A plain single item is sold at once.
    Pick(100);
    // Opening and picking may have sent something; dropping it leaves the sale alone in the next
    // look.
    TakeSent();
    Click(m_page, 1);
    EXPECT_EQ(1u, TakeSent().size());
    EXPECT_FALSE(FrameGetChild(m_page, 6));
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_SELL);
    // A marked one asks; another selection closes the question; its Yes sells.
    Pick(101);
    Click(m_page, 1);
    EXPECT_TRUE(TakeSent().empty());
    ASSERT_TRUE(FrameGetChild(m_page, 6));
    Pick(102);
    // The question belongs to item 101. If it stayed open, Yes would sell item 102, which the
    // player was never asked about.
    EXPECT_FALSE(FrameGetChild(m_page, 6));
    Click(m_page, 1);
    ASSERT_TRUE(FrameGetChild(m_page, 6));
    // Answers Yes the way the message box reports it: from child 6, with the notice of its button.
    FrameNotifyMsg yes = { FrameGetChild(m_page, 6), 6, DLG_MSG_NOTIFY_BUTTON6, 0, 0, 0 };
    FrameMsgSend(FrameFromPublicId(m_page), FRAME_MSG_CHILD_NOTIFY, &yes, nullptr);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    // The whole of a single item: 80 {type, gold given, given items, gold received, ...}.
    EXPECT_EQ(0u, sent[0].find("80 11 0 1 102 ")) << sent[0];
    // This record has no amounts, so the gold received follows the sixteen item places directly at
    // word 20.
    EXPECT_EQ((std::vector<uint32_t> { 10, 0 }), SentWords(sent[0], 20, 2)) << sent[0];
}

TEST_F(VendorSellTest, SingleItemsShowNoQuantityAndValuesPastTheRoundingCannotSell) {
    Stack(100, 1, BACKPACK, 0);
    // One past the largest value that can still be priced. Item 102 has the value 0; neither of
    // the two can be sold, though for different reasons.
    itemfeed::DescribeDetail(101, Sum(PLAIN, VN_SELL_VALUE_MAX + 1), 1, L"Relic");
    itemfeed::Place(INV, 101, BACKPACK, 1);
    itemfeed::DescribeDetail(102, Sum(PLAIN, 0), 1, L"Junk");
    itemfeed::Place(INV, 102, BACKPACK, 2);
    Stack(103, 7, BACKPACK, 3);
    // Log lines are collected from before the page opens, so a message given too early would be
    // counted as well.
    CLogLines log;
    OpenSell();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Detail(), 6))) << "a stack of 1 has no quantity control";
    const FrameId row = (FrameId)FrameSendMsg(m_pane, VN_INV_MSG_ENTRY, (void *)100, nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(row, 5)));
    const FrameId stackRow = (FrameId)FrameSendMsg(m_pane, VN_INV_MSG_ENTRY, (void *)103, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(stackRow, 5)));
    EXPECT_TRUE(Enabled(m_page, 1));
    // The limit itself still has a price equal to its value; one more gives 0, which the page
    // treats as not sellable.
    EXPECT_EQ(VN_SELL_VALUE_MAX, VnSellUnitPrice(VN_SELL_VALUE_MAX));
    EXPECT_EQ(0u, VnSellUnitPrice(VN_SELL_VALUE_MAX + 1));
    // A stack past what one request carries sells 255 at most.
    Stack(104, 300, BACKPACK, 4);
    Pick(104);
    // Amounts travel as bytes, so 255 is the most that one request can say of a stack, here one of
    // 300.
    EXPECT_EQ(255u, CtlGetMsg70(FrameGetChild(Detail(), 6)));
    for (uint32_t item : { 101u, 102u }) {
        Pick(item);
        EXPECT_EQ(item, CtlGetMsg74(Detail()));
        EXPECT_FALSE(Enabled(m_page, 1)) << item;
        TakeSent();
        // The click goes straight to the page, which must refuse an unsellable item by itself and
        // not only through the disabled button.
        Click(m_page, 1);
        EXPECT_TRUE(TakeSent().empty());
    }
    // The value past the rounding is told of when the item is chosen, not at every refresh.
    unsigned told = 0;
    // Each matching line adds 1. Item 101 was selected once and the page refreshed several times,
    // so just one line may be there.
    for (const std::wstring & line : log.Take())
        told += line.find(L"past what can be sold") != std::wstring::npos;
    EXPECT_EQ(1u, told);
}

//===========================================================================
// Traders
//===========================================================================
TEST(VendorRulesTest, TraderBatchesProfessionsAndColours) {
    // Batches are whole ones: 25 / 10 = 2 and 7 / 10 = 0. A batch size of 0 is taken as 1, which
    // keeps the division valid. The colour tells whether there is at least one batch, so 10 of 10
    // has the label colour and 7 of 10 is red.
    EXPECT_EQ(2u, VnTradeBatches(25, 10));
    EXPECT_EQ(0u, VnTradeBatches(7, 10));
    EXPECT_EQ(7u, VnTradeBatches(7, 0)) << "a batch of 0 counts as 1";
    EXPECT_EQ(0xFFFFEAB8u, VnTradeBatchColor(25, 10));
    EXPECT_EQ(0xFFFFEAB8u, VnTradeBatchColor(10, 10));
    EXPECT_EQ(0xFFFC423Bu, VnTradeBatchColor(7, 10));
    // {item profession, filter profession, shown}
    const struct { uint32_t item, filter; bool shown; } cases[] = {
        { 0, 0, true }, { 11, 0, true }, { 3, 0, false }, { 3, 3, true }, { 11, 3, false }, { 0, 3, false },
    };
    // Filter 0 shows the items any profession may use, which carry 0 or 11. Another filter shows
    // exactly its own profession, so those general items disappear under filter 3.
    for (const auto & c : cases)
        EXPECT_EQ(c.shown, VnTradeProfessionShown(c.item, c.filter)) << c.item << " " << c.filter;
    // Values 0 and 11 share image 20; 3 and 9 give 10 and 18.
    EXPECT_EQ(20u, VnProfessionImage(0));
    EXPECT_EQ(20u, VnProfessionImage(11));
    EXPECT_EQ(10u, VnProfessionImage(3));
    EXPECT_EQ(18u, VnProfessionImage(9));
}

// Fixture for the two trader pages. A trade runs in three steps: a quote is asked for (82), the
// trader names a price (248), and the trade goes out at that price (80). Giving the quote up sends
// 81. On the selling page child 2 asks for the quote and 3 sells; on the buying page these are 14
// and 1.
class VendorTradeTest : public VendorSellTest {
protected:
    // The server opens a trader service (206 {kind, trader kind, word, word}).
    FrameId OpenTrader (uint32_t service, uint32_t traderKind, uint32_t word) {
        EXPECT_EQ(1, CharMsg({ 197, MERCHANT }));
        EXPECT_EQ(1, CharMsg({ 206, service, traderKind, word, 0 }));
        m_page = Page(0);
        // Only the selling page lists the player's items. For a buying page m_pane becomes 0, so
        // Pick and Row are of no use there.
        m_pane = service == CHAR_TRANSACTION_TRADE_SELL ? FrameGetChild(m_page, 6) : 0;
        return m_page;
    }
    // Prices or stock (134 after the two lists).
    static void Pairs (uint32_t service, std::vector<uint32_t> ids, std::vector<uint32_t> prices) {
        // The two lists are matched by position, so prices[i] belongs to ids[i]. Both must be in
        // place before 134, which takes them for the given service.
        CharCliDialogIntList(0, (unsigned)ids.size(), ids.data());
        CharCliDialogIntList(1, (unsigned)prices.size(), prices.data());
        ASSERT_EQ(1, CharMsg({ 134, service }));
    }
    // A price for one item. The page has to compare the item with the one it asked about, as
    // quotes for others arrive as well.
    static void Quote (uint32_t item, uint32_t price) {
        ASSERT_EQ(1, CharMsg({ 248, item, price }));
    }
    // Type 14 is the kind of the traders opened below, so they accept these items and not those of
    // Stack.
    static void Scrolls (uint32_t item, uint32_t quantity, uint32_t cell) {
        itemfeed::DescribeDetail(item, Sum(14, 10, VN_ITEM_FLAG_STACKABLE), quantity, L"Scroll");
        itemfeed::Place(INV, item, BACKPACK, cell);
    }
    FrameId Row (uint32_t item) const {
        return (FrameId)FrameSendMsg(m_pane, VN_INV_MSG_ENTRY, (void *)(uintptr_t)item, nullptr);
    }
    static uint32_t Color (FrameId text) {
        uint32_t color = 0;
        FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color;
    }
};

TEST_F(VendorTradeTest, SellerShowsBatchesChecksPricesAndWaitsForTheSalesAnswer) {
    Scrolls(100, 25, 0);
    Scrolls(101, 7, 1);
    Stack(102, 3, BACKPACK, 2);         // not a scroll: this trader does not take it
    OpenTrader(CHAR_TRANSACTION_TRADE_SELL, 14, 10);
    ASSERT_TRUE(m_page);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size()) << "one price check for the shown items";
    // The word after the service tells a price check, 1, from a request for a quote, 0. Then come
    // no gold and the two scrolls; item 102 is not asked about, since this trader hides it.
    EXPECT_EQ(0u, sent[0].find("82 13 1 0 2 100 101 ")) << sent[0];
    EXPECT_FALSE(FrameSendMsg(m_pane, VN_INV_MSG_IS_SHOWN, (void *)102, nullptr));
    // 25 in batches of 10: 2, in the label colour; 7: 0, red, and no quote can be asked.
    TArray<wchar_t> coded;
    CtlTextGetCodedText(FrameGetChild(Row(100), 7), &coded);
    EXPECT_EQ(Coded(TextEncode(1044, 1, 2, 0)), std::wstring(coded.Ptr()));
    EXPECT_EQ(0xFFFFEAB8u, Color(FrameGetChild(Row(100), 7)));
    EXPECT_EQ(0xFFFC423Bu, Color(FrameGetChild(Row(101), 7)));
    Pick(101);
    // With 7 of the 10 needed there is no whole batch, so asking for a quote stays off although
    // the row can be selected.
    EXPECT_FALSE(Enabled(m_page, 2));
    // Prices arrive for the rows; one for an item not shown is dropped.
    Pairs(13, { 100, 555 }, { 35, 9 });
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(100), 4)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Row(100), 6)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Row(101), 6))) << "no price yet";

    Pick(100);
    ASSERT_TRUE(Enabled(m_page, 2));
    Click(m_page, 2);
    sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("82 13 0 0 1 100 ")) << sent[0];
    Quote(101, 5);
    // Accepting this quote would offer item 100 at the price of item 101.
    EXPECT_FALSE(Enabled(m_page, 3)) << "a quote for another item";
    Quote(100, 40);
    EXPECT_TRUE(Enabled(m_page, 3));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_page, 5)));
    Click(m_page, 3);
    sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("80 13 0 1 100 ")) << sent[0];
    // The sale repeats the quoted 40 as the gold to be received, not the 35 from the price check.
    EXPECT_EQ((std::vector<uint32_t> { 40, 0 }), SentWords(sent[0], 20, 2)) << sent[0];
    EXPECT_FALSE(Enabled(m_page, 3));
    // The stack moves below the batch while the sale is out: the page waits for the answer,
    // so the refusal that follows is shown.
    ASSERT_EQ(1, itemfeed::Words({ 316, 100, 5 }));
    EXPECT_FALSE(Enabled(m_page, 2)) << "still selling";
    EXPECT_TRUE(TakeSent().empty()) << "nothing cancelled";
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_TRADE_SELL, 3);
    EXPECT_TRUE(FrameGetChild(m_page, 4)) << "the refusal is seen";
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_page, 5)));
}

TEST_F(VendorTradeTest, GivingUpAQuoteTellsTheTraderAndAnItemLeavingIsTheSale) {
    Scrolls(100, 20, 0);
    OpenTrader(CHAR_TRANSACTION_TRADE_SELL, 14, 0);     // batch 0: taken as 1
    TakeSent();
    ASSERT_TRUE(Enabled(m_page, 2));
    Click(m_page, 2);
    Quote(100, 40);
    TakeSent();
    // Leaving the tab gives up the held quote, and 81 tells the trader so. The Sell button goes
    // off with it.
    FrameSendMsg(m_page, VN_PAGE_MSG_TAB_CHANGED, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string> { "81 13" }), TakeSent());
    EXPECT_FALSE(Enabled(m_page, 3));
    // A quote held while the item leaves: given up.
    Scrolls(102, 4, 2);
    // The stack entering the bag caused a price check of its own, which is dropped here so that
    // later comparisons see the quote alone.
    TakeSent();
    Pick(102);
    Click(m_page, 2);
    Quote(102, 8);
    TakeSent();
    ASSERT_EQ(1, itemfeed::Words({ 336, INV, 102 }));
    EXPECT_EQ((std::vector<std::string> { "81 13" }), TakeSent());
    EXPECT_FALSE(Enabled(m_page, 3));
    Pick(100);
    Click(m_page, 2);
    Quote(100, 40);
    Click(m_page, 3);
    TakeSent();
    // Sold: the stack leaves before the answer; the page keeps waiting, then takes it.
    ASSERT_EQ(1, itemfeed::Words({ 336, INV, 100 }));
    // Losing the item means two things: with a quote merely held it gives the quote up, as above;
    // with a sale out it is the sale taking effect, so no 81 may follow.
    EXPECT_TRUE(TakeSent().empty());
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_TRADE_SELL);
    EXPECT_FALSE(FrameGetChild(m_page, 4));
    // A requested quote is cancelled when the window goes.
    Scrolls(101, 3, 1);
    Pick(101);
    TakeSent();
    Click(m_page, 2);
    TakeSent();
    // The trace is still set here, unlike in TearDown, so the cancellation sent while the page
    // closes can be read.
    FrameDestroy(Window());
    EXPECT_EQ((std::vector<std::string> { "81 13" }), TakeSent());
}

// A trade the character client does not send (the character is dead) gets no answer: the
// page must keep its quote rather than wait for ever with both buttons off.
TEST_F(VendorTradeTest, ATradeThatIsNotSentKeepsTheQuote) {
    Scrolls(100, 20, 0);
    OpenTrader(CHAR_TRANSACTION_TRADE_SELL, 14, 1);
    Click(m_page, 2);
    Quote(100, 40);
    TakeSent();
    // A dead character keeps the client from sending the trade. The page has to find out that
    // nothing was sent, keep the quote and stay out of its waiting state.
    m_me->m_status |= CHAR_STATUS_DEAD;
    Click(m_page, 3);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(Enabled(m_page, 3)) << "the quote is still held";
    m_me->m_status &= ~CHAR_STATUS_DEAD;
    Click(m_page, 3);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("80 13 0 1 100 ")) << sent[0];
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_TRADE_SELL, 3);
    EXPECT_TRUE(FrameGetChild(m_page, 4));

    itemfeed::DescribeDetail(70, Sum(PLAIN, 15), 1, L"Rune");
    Gold(100);
    // The selling window is closed and its traffic dropped before the same check is made on a
    // buying page.
    FrameDestroy(Window());
    TakeSent();
    OpenTrader(CHAR_TRANSACTION_TRADE_BUY, 3, 0);
    Pairs(12, { 70 }, { 10 });
    Select(m_page, 18, 70);
    Click(m_page, 14);
    Quote(70, 10);
    TakeSent();
    m_me->m_status |= CHAR_STATUS_DEAD;
    Click(m_page, 1);
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_TRUE(Enabled(m_page, 1));
    m_me->m_status &= ~CHAR_STATUS_DEAD;
    Click(m_page, 1);
    // Once alive again the kept quote goes through with no new request for a price, and only now
    // does the page wait.
    EXPECT_EQ(1u, TakeSent().size());
    EXPECT_FALSE(Enabled(m_page, 1));
}

TEST_F(VendorTradeTest, PriceChecksGoSixteenAtATimeFromTheEnd) {
    for (uint32_t i = 0; i < 20; ++i)
        Scrolls(200 + i, 1, i);
    OpenTrader(CHAR_TRANSACTION_TRADE_SELL, 14, 1);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(2u, sent.size());
    // Items 200 to 219 need two checks. The first takes the last sixteen, 204 to 219, and the
    // second the four left, 200 to 203; within each the items keep their ascending order.
    std::ostringstream last16, first4;
    for (uint32_t i = 4; i < 20; ++i)
        last16 << " " << 200 + i;
    for (uint32_t i = 0; i < 4; ++i)
        first4 << " " << 200 + i;
    EXPECT_EQ(0u, sent[0].find("82 13 1 0 16" + last16.str() + " ")) << sent[0];
    EXPECT_EQ(0u, sent[1].find("82 13 1 0 4" + first4.str() + " ")) << sent[1];
    // An item entering the bag is checked at once.
    Scrolls(230, 1, 25);
    sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("82 13 1 0 1 230 ")) << sent[0];
}

TEST_F(VendorTradeTest, BuyerQuotesFollowGoldAndALostItemLeavesTheList) {
    itemfeed::DescribeDetail(70, Sum(PLAIN, 15), 1, L"Rune");
    itemfeed::DescribeDetail(71, Sum(PLAIN, 15), 1, L"Dye");
    Gold(100);
    OpenTrader(CHAR_TRANSACTION_TRADE_BUY, 3, 0);
    ASSERT_TRUE(m_page);
    // A price of 0 counts as no price yet, so item 70 shows the waiting child 6 and item 71 the
    // price in child 4. Item 9999 was never described and gets no row.
    Pairs(12, { 70, 71, 9999 }, { 0, 50, 1 });
    const FrameId list = ListPage(m_page, 18);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 9999)) << "unknown items are skipped";
    const FrameId unpriced = CtlFrameListGetItemFrameId(list, 70), priced = CtlFrameListGetItemFrameId(list, 71);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(unpriced, 6)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(unpriced, 4)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(priced, 4)));
    Select(m_page, 18, 70);
    ASSERT_TRUE(Enabled(m_page, 14));
    TakeSent();
    Click(m_page, 14);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("82 12 0 0 0 ")) << sent[0];
    // When buying, the given side is empty, so the wanted item follows the sixteen unused item
    // places: gold 0 at word 21, a count of 1, then item 70.
    EXPECT_EQ((std::vector<uint32_t> { 0, 1, 70 }), SentWords(sent[0], 21, 3)) << sent[0];
    Quote(70, 120);
    // The quoted price takes the place of the quote button, so a second quote cannot be asked for
    // while one is held.
    EXPECT_TRUE(FrameIsShown(FrameGetChild(m_page, 17)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(m_page, 14)));
    EXPECT_FALSE(Enabled(m_page, 1)) << "120 gold with 100 on hand";
    Gold(150);
    EXPECT_TRUE(Enabled(m_page, 1));
    // One short of the price. The Buy button follows the gold in both directions while the quote
    // is held.
    Gold(119);
    EXPECT_FALSE(Enabled(m_page, 1));
    Gold(150);
    Click(m_page, 1);
    sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("80 12 120 0 ")) << sent[0];
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_TRADE_BUY);
    // The finished trade used up its quote, so buying again needs a new one even though the gold
    // would do.
    EXPECT_FALSE(Enabled(m_page, 1));
    // The trader has no more of the item: it leaves the list with the refusal.
    Select(m_page, 18, 71);
    Click(m_page, 14);
    TakeSent();
    // Reason 10 does more than show a text: it removes the requested item from the list, as asking
    // for it again would be pointless.
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_TRADE_BUY, 10);
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 71));
    EXPECT_TRUE(FrameGetChild(m_page, 15));
    // A tab switch with a held quote cancels it.
    Select(m_page, 18, 70);
    Click(m_page, 14);
    Quote(70, 120);
    TakeSent();
    FrameSendMsg(m_page, VN_PAGE_MSG_TAB_CHANGED, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string> { "81 12" }), TakeSent());
    EXPECT_FALSE(Enabled(m_page, 1));
}

TEST_F(VendorTradeTest, ProfessionTraderShowsThePlayersProfession) {
    // The player's own profession is set before the page opens, because the page picks its first
    // filter from it.
    CharCliAgentSetProfessions(OWN_AGENT, 3, 0, 0);
    itemfeed::DescribeDetail(70, Sum(PLAIN, 15), 1, L"Any");
    itemfeed::DescribeDetail(71, Sum(PLAIN, 15), 1, L"Three");
    // Message 350 gives an item its profession. Item 70 gets none and so counts as usable by any.
    ASSERT_EQ(1, itemfeed::Words({ 350, 71, 3 }));
    itemfeed::DescribeDetail(72, Sum(PLAIN, 15), 1, L"Five");
    ASSERT_EQ(1, itemfeed::Words({ 350, 72, 5 }));
    OpenTrader(CHAR_TRANSACTION_TRADE_BUY, 257, 0);
    Pairs(12, { 70, 71, 72 }, { 1, 1, 1 });
    const FrameId list = ListPage(m_page, 18);
    auto shown = [&](uint32_t item) {
        uint32_t answer = 0;
        FrameSendMsg(list, CTL_FLIST_MSG_IS_SHOWN, (void *)(uintptr_t)item, &answer);
        return answer != 0;
    };
    // Trader kind 257 has a button for each profession at children 3 to 13; child 5 is the one for
    // profession 3 and child 13 the one for 0.
    const FrameId three = FrameGetChild(m_page, 5);
    EXPECT_EQ(3u, FrameSendMsg(three, VN_PROF_MSG_GET, nullptr, nullptr));
    uint32_t checked = 0;
    FrameSendMsg(three, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_TRUE(checked);
    EXPECT_EQ((std::vector<bool> { false, true, false }), (std::vector<bool> { shown(70), shown(71), shown(72) }));
    // Profession 0's button shows the items for any profession.
    FrameSendMsg(FrameGetChild(m_page, 13), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ((std::vector<bool> { true, false, false }), (std::vector<bool> { shown(70), shown(71), shown(72) }));
}

//===========================================================================
// Reward points, account names and features
//===========================================================================
namespace {

// Features as the game server sends them ({feature, total, used}); unlock types 0..4
// count features 5, 36, 4, 2 (and 44), 3 (and 45).
void Features (std::vector<std::pair<uint32_t, uint32_t>> available) {
    // The reset comes first, so a call replaces the earlier features instead of adding to them,
    // and an empty list leaves none. Used is sent as 0, so the whole total is free.
    AccountCliReset();
    for (const auto & a : available) {
        const uint32_t msg[] = { 16, a.first, a.second, 0 };
        ASSERT_EQ(1, AccountCliRecvDef(16)->dispatch(msg, nullptr));
    }
}

} // namespace

// Fixture for pages that read account data. Features, the character list and the account name are
// global, so they are cleared before the common part is taken down.
class VendorAccountTest : public VendorTest {
protected:
    void TearDown () override {
        AccountCliReset();
        NetCliForgetAccount();
        CharTestClearAcctName();
        VendorTest::TearDown();
    }
    // Entry 11 holds the reward points. The broadcast is part of it: displays read the points
    // again when told that this entry changed.
    static void Points (uint32_t points) {
        CharCliContext * c = CharCliGetContext();
        c->stat[11].current = c->stat[11].reported = points;
        FrameBroadcastMsg(CHAR_UI_MSG_STAT, (void *)(uintptr_t)11, nullptr);
    }
    FrameId Display (uint32_t styles) {
        return FrameCreate(m_host, styles, 7, VnRewardPointsProc, nullptr, nullptr);
    }
    static std::wstring TextOf (FrameId text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Ptr();
    }
    static uint32_t ColorOf (FrameId text) {
        uint32_t color = 0;
        FrameSendMsg(text, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
        return color;
    }
};

TEST_F(VendorAccountTest, RewardPricesPreferAFreeUnlock) {
    // Feature 5 counts for unlock type 0, so exactly one free unlock is there, with no points at
    // all.
    Features({ { 5, 1 } });
    Points(0);
    const FrameId price = Display(VN_REWARD_STYLE_COLOR_BY_AFFORD);
    const FrameId text = FrameGetChild(price, 0);
    EXPECT_EQ(std::wstring(TextFromId(3)), TextOf(text)) << "nothing to pay yet";
    // The price is complete only when both the cost and the kind are set; until then the text is
    // 3.
    FrameSendMsg(price, VN_REWARD_MSG_SET_COST, (void *)50, nullptr);
    FrameSendMsg(price, VN_REWARD_MSG_SET_KIND, (void *)0, nullptr);
    // One unlock of type 0 left: it pays, at 0 points, in the label colour.
    EXPECT_EQ(std::wstring(TextEncode(1074, 1, 1, 10, TextFromId(UiAccountFeatureGetName(0)), 0)), TextOf(text));
    uint32_t afford = 0;
    FrameSendMsg(price, VN_REWARD_MSG_CAN_AFFORD, nullptr, &afford);
    EXPECT_TRUE(afford);
    EXPECT_EQ(0xFFFFEAB8u, ColorOf(text));
    // None of type 0 or 1 and too few points: the price in red; enough points: payable.
    Features({});
    // Features reports nothing to the display, so the points broadcast makes it look again. The
    // cost then goes from 50 to 51, as setting an equal cost would rebuild nothing.
    FrameBroadcastMsg(CHAR_UI_MSG_STAT, (void *)(uintptr_t)11, nullptr);
    FrameSendMsg(price, VN_REWARD_MSG_SET_COST, (void *)51, nullptr);
    EXPECT_EQ(std::wstring(TextEncode(1075, 1, 51, 0)), TextOf(text));
    EXPECT_EQ(0xFFFC423Bu, ColorOf(text));
    Points(51);
    EXPECT_EQ(0xFFFFEAB8u, ColorOf(text));
    // The same cost again rebuilds nothing (a text set by hand stays).
    CtlTextSetText(text, L"kept");
    FrameSendMsg(price, VN_REWARD_MSG_SET_COST, (void *)51, nullptr);
    TArray<wchar_t> plain;
    CtlTextGetText(text, &plain);
    EXPECT_EQ(std::wstring(L"kept"), std::wstring(plain.Ptr()));
    // Cost kinds and their unlock types.
    Features({ { 4, 1 } });
    // With no unlock of type 0 left, kind 0 falls to type 1. Kinds 1 to 3 have one type each,
    // their number plus one.
    EXPECT_EQ(1u, VnRewardUnlockType(0));
    EXPECT_EQ(2u, VnRewardUnlockType(1));
    EXPECT_EQ(3u, VnRewardUnlockType(2));
    EXPECT_EQ(4u, VnRewardUnlockType(3));
    EXPECT_FALSE(VnRewardCanAfford(4, 0, 100)) << "kind 4 is never paid";
    // Feature 4 counts for type 2, which kind 1 uses. The one free unlock pays although the cost
    // is 1000 and the points are 0.
    EXPECT_TRUE(VnRewardCanAfford(1, 1000, 0)) << "a free unlock of type 2";

    // A points display with the colour style turns red at 0 points.
    const FrameId points = FrameCreate(m_host, VN_REWARD_STYLE_SHOW_POINTS | VN_REWARD_STYLE_COLOR_BY_AFFORD, 8,
        VnRewardPointsProc, nullptr, nullptr);
    // This display shows the points on hand, still 51 from above, and not a price.
    EXPECT_EQ(std::wstring(TextEncode(1070, 1, 51, 0)), TextOf(FrameGetChild(points, 0)));
    Points(0);
    EXPECT_EQ(0xFFFC423Bu, ColorOf(FrameGetChild(points, 0)));
    EXPECT_EQ(std::wstring(TextEncode(1070, 1, 0, 0)), TextOf(FrameGetChild(points, 0)));
}

TEST_F(VendorAccountTest, FeaturesSummaryJoinsFromTheEndAndHighlightsTheKindsType) {
    Features({});
    EXPECT_TRUE(VnFeaturesUsedUp());
    EXPECT_EQ(std::wstring(TextEncode(1066, 10, TextFromId(3), 0)), std::wstring(VnFeaturesSummaryText(1)));
    // Types 4 and 2, kind 1: 1067 {type 4's text, type 2's highlighted}.
    Features({ { 3, 2 }, { 4, 1 } });
    EXPECT_FALSE(VnFeaturesUsedUp());
    const std::wstring four = TextEncode(1065, 1, 2, 10, TextFromId(UiAccountFeatureGetName(4)), 0);
    const std::wstring two = TextEncode(1065, 1, 1, 10, TextFromId(UiAccountFeatureGetName(2)), 0);
    // The highlight wraps the finished text of type 2 in colour tags; kind 1 is paid by type 2, so
    // that part and no other is marked.
    const std::wstring twoLit = TextConcatEncode(TextConcat(TextEncode(8, 7, L"<c=@Quest>", 0), two.c_str()), 8, 7,
        L"</c>", 0);
    const std::wstring pair = TextEncode(1067, 10, four.c_str(), 11, twoLit.c_str(), 0);
    EXPECT_EQ(std::wstring(TextEncode(1066, 10, pair.c_str(), 0)), std::wstring(VnFeaturesSummaryText(1)));
    // Three: the last two by 1069, the first in front by 1068; kind 4 highlights none.
    Features({ { 3, 2 }, { 4, 1 }, { 5, 3 } });
    const std::wstring zero = TextEncode(1065, 1, 3, 10, TextFromId(UiAccountFeatureGetName(0)), 0);
    // The text is built from its end: types 2 and 0 are joined first, and type 4 is then put in
    // front of that pair. Kind 4 belongs to no type, so the plain text of type 2 is used.
    const std::wstring last = TextEncode(1069, 10, two.c_str(), 11, zero.c_str(), 0);
    const std::wstring all = TextEncode(1068, 10, four.c_str(), 11, last.c_str(), 0);
    EXPECT_EQ(std::wstring(TextEncode(1066, 10, all.c_str(), 0)), std::wstring(VnFeaturesSummaryText(4)));
    const FrameId summary = FrameCreate(m_host, VN_FEATURES_STYLE_INCLUDE_ALL, 7, VnAccountFeaturesSummaryProc,
        nullptr, nullptr);
    // Starts at 1, so the message has to write its answer for the check to pass.
    uint32_t usedUp = 1;
    FrameSendMsg(summary, VN_FEATURES_MSG_USED_UP, nullptr, &usedUp);
    EXPECT_FALSE(usedUp);
}

TEST_F(VendorAccountTest, ItemTextsSortCaseSensitivelyOverTheShorterText) {
    // Makes an entry from a record that is a local of the lambda, so the entry cannot rely on it
    // after FrameCreate returns.
    auto entry = [&](uint32_t code, const wchar_t * name) {
        const VnAcctNameEntry record = { 0, name };
        return FrameCreate(m_host, 0, code, VnAcctNameEntryProc, (void *)&record, nullptr);
    };
    // Capitals sort before small letters, so "B" comes before "a". Only the length of the shorter
    // text is compared: "Abc" and "Ab" count as equal, and neither is after the other in either
    // order.
    const struct { const wchar_t * a; const wchar_t * b; bool after; } cases[] = {
        { L"b", L"a", true }, { L"a", L"b", false }, { L"B", L"a", false }, { L"a", L"B", true },
        { L"Abc", L"Ab", false }, { L"Ab", L"Abc", false }, { L"Ab", L"Ab", false },
    };
    for (const auto & c : cases) {
        const FrameId a = entry(20, c.a), b = entry(21, c.b);
        EXPECT_EQ(c.after, VnCompareItemText(a, b)) << std::string(c.a, c.a + wcslen(c.a)) << " "
            << std::string(c.b, c.b + wcslen(c.b));
        FrameDestroy(a);
        FrameDestroy(b);
    }
    // Retyping has to match exactly. A different case or a missing last letter is not enough,
    // although the sort above would call "Cora" and "Cor" equal.
    EXPECT_TRUE(VnAcctNameRetyped(L"Cora", L"Cora"));
    EXPECT_FALSE(VnAcctNameRetyped(L"Cora", L"cora"));
    EXPECT_FALSE(VnAcctNameRetyped(L"Cora", L"Cor"));
}

// A window closing under the mouse takes the entry's children first; the entry then hears
// the mouse leave (and may be unselected) with its highlight and name gone.
TEST_F(VendorAccountTest, ANameEntryOutlivingItsChildrenIgnoresTheMouseAndSelection) {
    const VnAcctNameEntry record = { 0, L"Bran" };
    const FrameId entry = FrameCreate(m_host, 0, 20, VnAcctNameEntryProc, (void *)&record, nullptr);
    ASSERT_TRUE(entry);
    // Not each entry has all three children: child 2 is there only for the current account name,
    // hence the check before destroying.
    for (uint32_t code = 0; code < 3; ++code)
        if (const FrameId child = FrameGetChild(entry, code))
            FrameDestroy(child);
    ASSERT_FALSE(FrameGetChild(entry, 0));
    Frame * frame = FrameFromPublicId(entry);
    // The mouse enters (1) and leaves (null), then the entry is selected and unselected. Each of
    // these normally changes a child that no longer exists, so the entry must look its children up
    // each time and do without them.
    FrameMsgSend(frame, FRAME_MSG_MOUSE_OVER, (void *)(uintptr_t)1, nullptr);
    FrameMsgSend(frame, FRAME_MSG_MOUSE_OVER, nullptr, nullptr);
    FrameSendMsg(entry, VN_ITEM_MSG_SELECT, nullptr, nullptr);
    FrameSendMsg(entry, VN_ITEM_MSG_DESELECT, nullptr, nullptr);
    EXPECT_TRUE(FrameIsValid(entry));
    FrameDestroy(entry);
}

TEST_F(VendorAccountTest, AccountNameFromTheCharactersConfirmedByRetyping) {
    NetCliFindOrAddCharacter(L"Ayla Stone");
    NetCliFindOrAddCharacter(L"Bran");
    // A character in state 3600 must not be offered; the names checked below do not contain it.
    NetCliFindOrAddCharacter(L"Gone")->state = 3600;
    // The player's shown name has a tag behind it, and the same character is also in the account's
    // list. The tag has to come off before names are compared, or the own name would appear twice.
    CharTestSetPlayer(PLAYER, L"Ayla Stone [Guild]");
    CharTestSetAcctName(L"Bran");
    ASSERT_EQ(1, CharMsg({ 197, MERCHANT }));
    ASSERT_EQ(1, CharMsg({ 196, CHAR_TRANSACTION_ACCOUNT_NAME, 0 }));
    const FrameId page = Page(0);
    ASSERT_TRUE(page);
    const FrameId list = ListPage(page, 1);
    std::vector<std::wstring> names;
    std::vector<bool> current;
    uint32_t item = 0;
    CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, nullptr, &item);
    // Walks the rows in list order. Next is set to 0 before each call, so the walk ends when no
    // row follows.
    while (item) {
        TArray<wchar_t> text;
        const FrameId entry = CtlFrameListGetItemFrameId(list, item);
        FrameSendMsg(entry, VN_ITEM_MSG_GET_TEXT, &text, nullptr);
        names.push_back(text.Ptr());
        // Child 2 of an entry marks the name that is in use now.
        current.push_back(FrameGetChild(entry, 2) != 0);
        uint32_t next = 0;
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, item, nullptr, &next);
        item = next;
    }
    EXPECT_EQ((std::vector<std::wstring> { L"Ayla Stone", L"Bran" }), names) << "the own name once, without its tag";
    EXPECT_EQ((std::vector<bool> { false, true }), current);
    uint32_t bran = 0;
    CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_LAST, 0, nullptr, &bran);
    CtlFrameListSelect(list, bran);
    EXPECT_FALSE(Enabled(page, 3)) << "already the account name";
    uint32_t ayla = 0;
    CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, nullptr, &ayla);
    CtlFrameListSelect(list, ayla);
    ASSERT_TRUE(Enabled(page, 3));

    Click(page, 3);
    const FrameId confirm = FrameGetChild(page, 4);
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(Enabled(page, 3));
    const FrameId edit = FrameGetChild(confirm, 1);
    // Sets the text and sends the change notice that typing would cause, then returns whether OK
    // is on. The confirmation judges the text again on each change.
    auto type = [&](const wchar_t * text) {
        CtlEditSetText(edit, text);
        FrameNotifyMsg changed = { edit, 1, CTL_EDIT_NOTIFY_CHANGED, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(confirm), FRAME_MSG_CHILD_NOTIFY, &changed, nullptr);
        return Enabled(confirm, 2);
    };
    // (The name box writes a name's words capitalised, so case is checked by the rule above.)
    EXPECT_FALSE(type(L"Ayla Ston"));
    EXPECT_TRUE(type(L"Ayla Stone"));
    TakeSent();
    FrameNotifyMsg ok = { confirm, 4, VN_ACCT_CONFIRM_NOTIFY_OK, 0, 0, 0 };
    FrameMsgSend(FrameFromPublicId(page), FRAME_MSG_CHILD_NOTIFY, &ok, nullptr);
    EXPECT_FALSE(FrameGetChild(page, 4));
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    // The request carries no gold. From here to the answer the page counts as waiting, so its
    // button stays off.
    EXPECT_EQ(0u, sent[0].find("84 0 ")) << sent[0];
    EXPECT_FALSE(Enabled(page, 3)) << "issued";
    // Refused: the reason shows and the page is idle again; then done: the window closes.
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_ACCOUNT_NAME, 2);
    EXPECT_TRUE(FrameGetChild(page, 5));
    // A refusal frees the page for another try, while completion further down closes the whole
    // window, as nothing is left to do in it.
    EXPECT_TRUE(Enabled(page, 3));
    Click(page, 3);
    FrameMsgSend(FrameFromPublicId(page), FRAME_MSG_CHILD_NOTIFY, &ok, nullptr);
    Result(CHAR_UI_MSG_SERVICE_DONE, CHAR_TRANSACTION_ACCOUNT_NAME);
    EXPECT_FALSE(Window());
}

// A trader opened by a post without the trader's words (a plain header ends after its
// four words; a values post holds a count and an address there) is a trader of kind 0:
// the count that sits where the kind would be never makes this a profession trader.
TEST_F(VendorTradeTest, ATraderOpenedWithoutItsWordsIsOfKindZero) {
    // The player has a profession, so a page wrongly taken for a profession trader would have all
    // it needs to build its buttons, and the mistake would show.
    CharCliAgentSetProfessions(OWN_AGENT, 3, 0, 0);
    ASSERT_EQ(1, CharMsg({ 197, MERCHANT }));
    ASSERT_EQ(1, CharMsg({ 196, CHAR_TRANSACTION_TRADE_BUY, 0 }));
    ASSERT_TRUE(Page(0));
    EXPECT_FALSE(FrameGetChild(Page(0), 5)) << "no profession buttons";
    ASSERT_EQ(1, CharMsg({ 197, MERCHANT }));
    // 200 {kind, value, count, values}: the count reads as the profession trader's kind.
    ASSERT_EQ(1, CharMsg({ 200, CHAR_TRANSACTION_TRADE_BUY, 0, 257, 0 }));
    ASSERT_TRUE(Page(0));
    EXPECT_FALSE(FrameGetChild(Page(0), 5)) << "no profession buttons";
    // The trader's own post still names the kind.
    OpenTrader(CHAR_TRANSACTION_TRADE_BUY, 257, 0);
    EXPECT_TRUE(FrameGetChild(m_page, 5));
}

// The trader's messages at random, with both trader pages open and the player's stacks
// changing under them: quotes for any item, price lists of any length, results of any
// reason, stacks shrinking and leaving, the pages' buttons pressed as a player would.
TEST_F(VendorTradeTest, RandomTraderMessagesNeverEndTheProcess) {
    // The fixed seed lets a failing run be repeated with the same build.
    std::mt19937 random(153);
    // Mixes goods of the trader, the player's stacks, no item, an unknown item and the largest id,
    // so a message often names something the pages do not show.
    const uint32_t ids[] = { 0, 70, 71, 100, 101, 102, 103, 9999, 0xFFFFFFFF };
    itemfeed::DescribeDetail(70, Sum(PLAIN, 15), 1, L"Rune");
    itemfeed::DescribeDetail(71, Sum(PLAIN, 15), 1, L"Dye");
    for (uint32_t i = 0; i < 4; ++i)
        Scrolls(100 + i, 1 + i * 9, i);
    Gold(500);
    ASSERT_EQ(1, CharMsg({ 197, MERCHANT }));
    // Both pages live in one window because 197 was sent once: the selling page is 0 and the
    // buying page 1.
    ASSERT_EQ(1, CharMsg({ 206, CHAR_TRANSACTION_TRADE_SELL, 14, 0, 0 }));
    ASSERT_EQ(1, CharMsg({ 206, CHAR_TRANSACTION_TRADE_BUY, 257, 3, 0 }));
    const FrameId sell = Page(0), buy = Page(1);
    ASSERT_TRUE(sell && buy);
    auto pick = [&](unsigned n) { return ids[random() % n]; };
    for (unsigned step = 0; step < 1500; ++step) {
        const uint32_t service = random() % 2 ? CHAR_TRANSACTION_TRADE_SELL : CHAR_TRANSACTION_TRADE_BUY;
        // Seven of the ten values are messages and changes from outside; the other three press a
        // button, so the pages keep getting into states with a quote or a trade under way.
        switch (random() % 10) {
            case 0:
                Quote(pick(9), random() % 2 ? random() : random() % 100);
                break;
            case 1: {
                std::vector<uint32_t> list0, list1;
                for (unsigned n = random() % 20; n-- > 0;)
                    list0.push_back(pick(9));
                for (unsigned n = random() % 3 ? (unsigned)list0.size() : random() % 20; n-- > 0;)
                    list1.push_back(random());
                // Two times in three the lists go to one of the trader services, otherwise to any
                // number below 20, which may be no service with a page. The lists themselves are
                // of equal length about as often, so unmatched ids and prices come up as well.
                Pairs(random() % 3 ? service : random() % 20, list0, list1);
                break;
            }
            case 2:
                Result(random() % 2 ? CHAR_UI_MSG_SERVICE_REFUSED : CHAR_UI_MSG_SERVICE_DONE, service, random() % 25);
                break;
            case 3: {
                const uint32_t item = 100 + random() % 4;
                // A stack that no longer exists gets no quantity message; the check keeps the
                // steps to what a server could send.
                if (ItemCliValidate(item)) {
                    ASSERT_EQ(1, itemfeed::Words({ 316, item, random() % 30 }));
                }
                break;
            }
            case 4: {
                const uint32_t item = 100 + random() % 4;
                // A stack in the backpack leaves it; one that still exists outside returns to its
                // own cell, so the pages see items come back too.
                if (ItemCliValidate(item) && ItemCliGetBagSlot(item) == 0) {
                    ASSERT_EQ(1, itemfeed::Words({ 336, INV, item }));
                }
                else if (ItemCliValidate(item))
                    itemfeed::Place(INV, item, BACKPACK, item - 100);
                break;
            }
            case 5:
                FrameSendMsg(random() % 2 ? sell : buy, VN_PAGE_MSG_TAB_CHANGED, nullptr, nullptr);
                break;
            case 6:
                Gold(random() % 1000);
                break;
            default: {
                // A press of one of the pages' buttons (disabled ones do nothing).
                const FrameId page = random() % 2 ? sell : buy;
                // Sell page: quote, sell; buy page: buy, the profession buttons, quote (not Exit).
                const uint32_t code = page == sell ? 2 + random() % 2 : (random() % 3 ? 1 + 13 * (random() % 2)
                                                                                      : 3 + random() % 11);
                const FrameId button = FrameGetChild(page, code);
                // A player can press only what is on and visible. Going through the button, and
                // not through Click, keeps the run to such presses.
                if (button && FrameIsEnabled(button) && FrameIsShown(button))
                    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
                // A click on a listed row (the list asserts rows it does not show).
                const uint32_t row = pick(9);
                uint32_t shown = 0;
                // The row is looked up first, since asking about an item the list does not hold is
                // what this guards against; 0 is no item at all.
                if (row && CtlFrameListGetItemFrameId(ListPage(buy, 18), row))
                    FrameSendMsg(ListPage(buy, 18), CTL_FLIST_MSG_IS_SHOWN, (void *)(uintptr_t)row, &shown);
                if (page == buy && shown)
                    Select(buy, 18, row);
                break;
            }
        }
        // Emptied at each step, as the requests are not checked here and would otherwise pile up
        // over 1500 steps.
        TakeSent();
    }
    EXPECT_TRUE(Window());
    FrameDestroy(Window());
}

TEST_F(VendorSellTest, CustomizingTakesSinglePlainItemsAtTheServicesPrice) {
    const uint32_t CUSTOMIZABLE = VN_ITEM_FLAG_CUSTOMIZABLE;
    // Four items that differ in one point each: 100 can be customized, 101 is a stack, 102 has a
    // custom name already, and 103 lacks the flag.
    itemfeed::DescribeDetail(100, Sum(PLAIN, 10, CUSTOMIZABLE), 1, L"Blade");
    itemfeed::Place(INV, 100, BACKPACK, 0);
    itemfeed::DescribeDetail(101, Sum(PLAIN, 10, CUSTOMIZABLE | VN_ITEM_FLAG_STACKABLE), 3, L"Stack");
    itemfeed::Place(INV, 101, BACKPACK, 1);
    itemfeed::DescribeDetail(102, Sum(PLAIN, 10, CUSTOMIZABLE), 1, L"Named");
    itemfeed::Place(INV, 102, BACKPACK, 2);
    ItemSetCustomName(ItemFind(102), L"Mine");
    itemfeed::DescribeDetail(103, Sum(PLAIN, 10), 1, L"Plain");
    itemfeed::Place(INV, 103, BACKPACK, 3);
    // True means hidden. The named item stays in the list with a tag although it cannot be chosen
    // for the service; the stack and the item without the flag are left out.
    EXPECT_EQ((std::vector<bool> { false, true, false, true }), (std::vector<bool> { VnCustomizeFilter(100, 0),
        VnCustomizeFilter(101, 0), VnCustomizeFilter(102, 0), VnCustomizeFilter(103, 0) }));
    EXPECT_FALSE(VnCustomizeAffordable(101, 1000, 10)) << "a stack";
    EXPECT_FALSE(VnCustomizeAffordable(102, 1000, 10)) << "already customized";
    Gold(100);
    ASSERT_EQ(1, CharMsg({ 197, MERCHANT }));
    // The word after the kind is the price of the service, 250, whatever the item is worth.
    ASSERT_EQ(1, CharMsg({ 196, CHAR_TRANSACTION_CUSTOMIZE, 250 }));
    m_page = Page(0);
    m_pane = FrameGetChild(m_page, 3);
    ASSERT_TRUE(m_page);
    EXPECT_TRUE(FrameIsShown(FrameGetChild((FrameId)FrameSendMsg(m_pane, VN_INV_MSG_ENTRY, (void *)102, nullptr), 5)))
        << "the customized tag";
    Pick(100);
    EXPECT_EQ(100u, CtlGetMsg74(FrameGetChild(m_page, 2)));
    EXPECT_FALSE(Enabled(m_page, 1)) << "250 gold with 100 on hand";
    Gold(300);
    ASSERT_TRUE(Enabled(m_page, 1));
    TakeSent();
    Click(m_page, 1);
    std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(1u, sent.size());
    // Service 4, 250 gold given and one item, 100. The price goes out with the request, so it has
    // to be the one the server named.
    EXPECT_EQ(0u, sent[0].find("80 4 250 1 100 ")) << sent[0];
    EXPECT_FALSE(Enabled(m_page, 1));
    Click(m_page, 1);
    EXPECT_TRUE(TakeSent().empty()) << "one request at a time";
    Result(CHAR_UI_MSG_SERVICE_REFUSED, CHAR_TRANSACTION_CUSTOMIZE, 3);
    EXPECT_TRUE(FrameGetChild(m_page, 5));
    // Picking the named item: never affordable.
    Pick(102);
    // 300 gold would pay the 250, so it is the existing name that keeps the button off.
    EXPECT_FALSE(Enabled(m_page, 1));
}

} // namespace vntest
