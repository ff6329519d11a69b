// On Wine's Direct3D 9 device: the vendor window's buy page with three goods opened as
// the server opens them, the one the character cannot pay selected, captured
// (ui_vendor.png) with its rectangles (ui_vendor.args) for tests/vd/ui/game/vendorshot.py:
// the entries one under another in the list, the prices the gold pays in the label
// colour and the one it does not in red, in its entry and in the detail.
#include <gtest/gtest.h>
#include "../controls/gmctltest.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "vd/item/itemfeed.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/vendor/vnlocal.h"

namespace vnshottest {

using namespace gmctltest;

const uint32_t ON_HAND = 100;
const uint32_t MERCHANT = 40, WINDOW_CODE = 1;
// Goods: a ration at 30 and a lantern at 80 (affordable), a horn at 1400 (not).
const struct { uint32_t item, value, flags; TextId name; } s_goods[] = {
    { 9601, 15, 0x80000, 99994 }, { 9602, 40, 0, 99995 }, { 9603, 700, 0, 99996 },
};
const uint32_t HORN = 9603;

std::vector<uint32_t> s_vendorPixels;

uint32_t VendorCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_vendorPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_vendorPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Stands in for the game view: the dialog post opens the window (child 1) and adds the
// service.
uint32_t HostProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr.frameId, CHAR_UI_MSG_DIALOG);
    else if (hdr.msgId == CHAR_UI_MSG_DIALOG && data) {
        FrameId window = FrameGetChild(hdr.frameId, WINDOW_CODE);
        if (!window) {
            window = FrameCreate(hdr.frameId, 0, WINDOW_CODE, VnFrameTabsProc, nullptr, L"Vendor");
            FrameSetRect(window, { 300, 160 }, { 380, 440 });
        }
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, data, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

int CharMsg (std::vector<uint32_t> words) {
    unsigned count;
    const MsgDef * defs = CharMsgRecvDefs(&count);
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    return -1;
}

class GmViewUiVendorShotTest : public GmViewUiControlTest {
protected:
    GmViewUiVendorShotTest () : GmViewUiControlTest(true) {}
    void TearDown () override {
        ItemCliReset();
        CharCliContextReset();
        GmViewUiControlTest::TearDown();
    }
    void WriteRect (FILE * args, const char name[], FrameId frame, const char extra[] = "") const {
        const FrameRectF r = RootRect(frame);
        const float scale = WIDTH / m_root.w;
        fprintf(args, "--%s %.2f %.2f %.2f %.2f%s\n", name, r.x0 * scale, HEIGHT - r.y1 * scale, r.x1 * scale,
            HEIGHT - r.y0 * scale, extra);
    }
};

TEST_F(GmViewUiVendorShotTest, TheBuyPageWithAPriceTheGoldCannotPay) {
    DeleteFileW(diskfile::ExeFile(L"ui_vendor.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_vendor.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, VendorCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    ItemCliReset();
    itemfeed::Inventory(itemfeed::INVENTORY);
    ASSERT_EQ(1, itemfeed::Words({ 323, itemfeed::INVENTORY, ON_HAND }));
    std::vector<uint32_t> goods;
    for (const auto & g : s_goods) {
        itemfeed::Summary s;
        s.fileWord = 0x7102;
        s.type = 9;
        s.unitValue = g.value;
        s.flags = g.flags;
        itemfeed::DescribeDetail(g.item, s, 1, TextFromId(g.name));
        goods.push_back(g.item);
    }
    const FrameId host = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 0x7001, HostProc, nullptr, nullptr);
    ASSERT_EQ(1, CharMsg({ 197, MERCHANT }));
    CharCliDialogIntList(0, (unsigned)goods.size(), goods.data());
    ASSERT_EQ(1, CharMsg({ 203, CHAR_TRANSACTION_BUY, 1 }));
    const FrameId window = FrameGetChild(host, WINDOW_CODE);
    ASSERT_TRUE(window);
    FrameId page = 0;
    FrameSendMsg(FrameGetChild(window, VN_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)0, &page);
    ASSERT_TRUE(page);
    const FrameId list = CtlViewGetPage(FrameGetChild(page, 2));
    FrameSendMsg(list, CTL_FLIST_MSG_SELECT, (void *)(uintptr_t)HORN, nullptr);
    const FrameId detail = FrameGetChild(page, 4);
    ASSERT_EQ(HORN, CtlGetMsg74(detail));
    MoveTo({ 10, m_root.h / 2 });       // the pointer away from the window
    for (int i = 0; i < 30; ++i) {
        Turn(100);
        Pump();
    }
    s_vendorPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_vendorPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_vendor.png").c_str(), s_vendorPixels.data(), WIDTH, HEIGHT));

    FILE * args = _wfopen(diskfile::ExeFile(L"ui_vendor.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--scale\n%.4f\n", WIDTH / m_root.w);
    WriteRect(args, "list", FrameGetChild(page, 2));
    for (const auto & g : s_goods) {
        const FrameId entry = CtlFrameListGetItemFrameId(list, g.item);
        ASSERT_TRUE(entry) << g.item;
        WriteRect(args, "entry", entry);
        const bool affordable = 2 * g.value <= ON_HAND;
        WriteRect(args, "price", FrameGetChild(entry, 4), affordable ? " label" : " red");
    }
    WriteRect(args, "detail-price", FrameGetChild(detail, 4), " red");
    WriteRect(args, "on-hand", FrameGetChild(page, 3), " label");
    fclose(args);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, 0))) << "Buy";
    // The goods' names, in their entries and in the detail.
    auto name = [](FrameId entry) {
        TArray<wchar_t> text;
        CtlTextMlGetText(FrameGetChild(entry, VN_ITEM_CHILD_NAME), &text);
        return std::wstring(text.Count() ? text.Ptr() : L"");
    };
    EXPECT_EQ(L"Iron Ration", name(CtlFrameListGetItemFrameId(list, 9601)));
    EXPECT_EQ(L"Lantern", name(CtlFrameListGetItemFrameId(list, 9602)));
    EXPECT_EQ(L"War Horn", name(CtlFrameListGetItemFrameId(list, HORN)));
    EXPECT_EQ(L"War Horn", name(detail));
}

//===========================================================================
// The trader that buys scrolls in batches of 10, opened as the server opens it over a
// stack of 25 (2 batches, in the label colour) and one of 7 (no batch, red), captured
// (ui_trader.png) with its rectangles (ui_trader.args) for tests/vd/ui/game/
// tradeshot.py: the counts in their colours and the bag buttons above the list, 32
// units square.
//===========================================================================
const uint32_t BACKPACK = 11, BACKPACK_ITEM = 90, CARRIED_BAGS = 5;
const uint32_t SCROLL_TYPE = 14, TRADER_KIND = 14, BATCH = 10, SCROLL_VALUE = 10;
const uint32_t TRADER_CHILD_INVENTORY = 6, ENTRY_CHILD_COUNT = 7;
const struct { uint32_t item, quantity; } s_scrolls[] = { { 100, 25 }, { 101, 7 } };

// The bags' selection flags on for the test, as the bags' arrival sets them.
struct BagSelection {
    BagSelection () {
        for (uint32_t bag = 0; bag < CARRIED_BAGS; ++bag) {
            saved[bag] = PrefGetFlag(VnBagGetSelectPref(bag));
            PrefSetFlag(VnBagGetSelectPref(bag), 1);
        }
    }
    ~BagSelection () {
        for (uint32_t bag = 0; bag < CARRIED_BAGS; ++bag)
            PrefSetFlag(VnBagGetSelectPref(bag), saved[bag]);
    }
    uint32_t saved[CARRIED_BAGS] = {};
};

TEST_F(GmViewUiVendorShotTest, TheTraderSellPageCountsBatchesUnderItsBagButtons) {
    DeleteFileW(diskfile::ExeFile(L"ui_trader.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_trader.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, VendorCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const BagSelection selection;
    ItemCliReset();
    itemfeed::Inventory(itemfeed::INVENTORY);
    itemfeed::Summary bag;
    bag.fileWord = 0x7102;
    bag.type = ITEM_TYPE_BAG;
    itemfeed::DescribeDetail(BACKPACK_ITEM, bag, 1, L"Backpack");
    itemfeed::Bag(itemfeed::INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, itemfeed::EQUIP_BAG, ITEM_EQUIP_SLOTS);
    itemfeed::Bag(itemfeed::INVENTORY, ITEM_BAG_TYPE_BASIC, 0, BACKPACK, 20, BACKPACK_ITEM);
    ASSERT_EQ(1, itemfeed::Words({ 323, itemfeed::INVENTORY, ON_HAND }));
    uint32_t cell = 0;
    for (const auto & s : s_scrolls) {
        itemfeed::Summary scroll;
        scroll.fileWord = 0x7102;
        scroll.type = SCROLL_TYPE;
        scroll.unitValue = SCROLL_VALUE;
        scroll.flags = VN_ITEM_FLAG_STACKABLE;
        itemfeed::DescribeDetail(s.item, scroll, s.quantity, L"Scroll");
        itemfeed::Place(itemfeed::INVENTORY, s.item, BACKPACK, cell++);
    }
    const FrameId host = FrameCreate(m_parent, FRAME_STYLE_FILL_PARENT, 0x7001, HostProc, nullptr, nullptr);
    ASSERT_EQ(1, CharMsg({ 197, MERCHANT }));
    ASSERT_EQ(1, CharMsg({ 206, CHAR_TRANSACTION_TRADE_SELL, TRADER_KIND, BATCH, 0 }));
    const FrameId window = FrameGetChild(host, WINDOW_CODE);
    ASSERT_TRUE(window);
    FrameId page = 0;
    FrameSendMsg(FrameGetChild(window, VN_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)0, &page);
    ASSERT_TRUE(page);
    const FrameId pane = FrameGetChild(page, TRADER_CHILD_INVENTORY);
    ASSERT_TRUE(pane);
    MoveTo({ 10, m_root.h / 2 });       // the pointer away from the window
    for (int i = 0; i < 30; ++i) {
        Turn(100);
        Pump();
    }
    s_vendorPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_vendorPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_trader.png").c_str(), s_vendorPixels.data(), WIDTH, HEIGHT));

    FILE * args = _wfopen(diskfile::ExeFile(L"ui_trader.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--scale\n%.4f\n", WIDTH / m_root.w);
    for (const auto & s : s_scrolls) {
        const FrameId row = (FrameId)FrameSendMsg(pane, VN_INV_MSG_ENTRY, (void *)(uintptr_t)s.item, nullptr);
        ASSERT_TRUE(row) << s.item;
        const FrameId count = FrameGetChild(row, ENTRY_CHILD_COUNT);
        ASSERT_TRUE(count && FrameIsShown(count)) << s.item;
        WriteRect(args, "count", count, s.quantity >= BATCH ? " label" : " red");
    }
    // The buttons of the worn items and of the backpack, the bags the character has.
    const FrameId buttons = FrameGetChild(pane, VN_INV_CHILD_BAGS);
    for (uint32_t section : { VN_INV_SECTION_EQUIPPED, 0u }) {
        const FrameId button = FrameGetChild(buttons, section);
        ASSERT_TRUE(button && FrameIsShown(button)) << section;
        WriteRect(args, "button", button);
    }
    fclose(args);
}

} // namespace vnshottest
