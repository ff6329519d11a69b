// The pages a player browses: the navigation bar and its cart list (quantities, an
// emptied cart), the category tabs, the details page (reasons, the last allowed unit,
// offer and half prices, the catalogue's currency), the browsing page's panes and
// list, the flying picture, the promotion page's texts by currency, and the skill lists.
#include <string>
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/text/text.h"
#include "vd/const/constskill.h"
#include "vd/const/conststore.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uimsg.h"
#include "storetest.h"

using namespace storetest;

namespace {

// Drives the store's pages the way the interface does: a test opens the store, posts the net
// replies itself, clicks by notifying a control's parent, and reads the outcome back through
// status messages. StoreBrowseTest holds the helpers for the navigation bar, the browsing page and
// a details page of its own; StoreSkillListTest works on a skill table whose chapter rows it has
// swapped for its own. Effects that come at once are checked straight after the click, while
// movements and decoded names are awaited with Until. The constant tables outlive a test, so
// whatever is stood in has to be put back.
const uint32_t INDEX_NONE_SHOWN = 0xFFFFFFFF;

// The web pages the interface was asked to open, as a frame of the test hears them.
std::vector<std::string> & BrowseUrls () {
    // One list serves all calls and outlives the listening frame, so a test has to clear it before
    // it counts what a click opened.
    static std::vector<std::string> s_urls;
    return s_urls;
}
// The subscription is made on create, so broadcasts are heard from then on. The address is stored
// as a std::string, a copy that does not depend on the message's buffer. Handled messages still go
// on to FrameDefProc.
uint32_t BrowseUrlProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr.frameId, UI_MSG_OPEN_URL);
    else if (hdr.msgId == UI_MSG_OPEN_URL && data)
        BrowseUrls().push_back((const char *)data);
    return FrameDefProc(hdr, data, result);
}

class StoreBrowseTest : public StoreTest {
protected:
    void SetUp () override {
        StoreTest::SetUp();
        // With the recorder in place of the store's net calls, the replies a page waits for come
        // from the test, through Post and PostError.
        StoreSetNetCalls(&RecorderCalls());
    }
    // A catalogue of product ids and their prices in one currency.
    void PostPrices (uint32_t currency, const std::vector<std::pair<uint32_t, float>> & prices) {
        // The id and the price of product i sit at the same index i of two parallel arrays, the
        // price in the slot of the given currency. The list is freed when this function returns,
        // after Post.
        std::unique_ptr<NetCliShopList> list(NewCatalogue(currency, 0, (uint32_t)prices.size()));
        for (uint32_t i = 0; i < prices.size(); ++i) {
            list->values[i] = prices[i].first;
            list->groups[0][currency][i] = prices[i].second;
        }
        Post(NET_RESULT_SHOP_LIST, *list);
    }
    FrameId NavBar () const { return Page(STORE_CHILD_NAV_BAR); }
    // The status starts zeroed, and target 0 also stands for a closed list, so a test should first
    // assert that NavBar() exists.
    StoreNavBarStatus NavStatus () const {
        StoreNavBarStatus status = {};
        FrameSendMsg(NavBar(), STORE_NAVBAR_MSG_STATUS, nullptr, &status);
        return status;
    }
    // The rows lie three levels down: the list in the bar, the view in the list, and the view's
    // page, which is the frame list that knows the items by id.
    FrameId CartRow (uint32_t item) const {
        const FrameId list = FrameGetChild(NavBar(), STORE_NAVBAR_CHILD_LIST);
        const FrameId rows = CtlViewGetPage(FrameGetChild(list, STORE_CART_LIST_CHILD_VIEW));
        return CtlFrameListGetItemFrameId(rows, item);
    }
    // Created on first use as a child of m_store, beside the store's own pages. It goes when the
    // store frame is destroyed, and the kept handle is then stale.
    FrameId Details () {
        if (!m_details) {
            m_details = FrameCreate(m_store, 0x300, 970, StoreDetailsProc, nullptr, nullptr);
            FrameSetRect(m_details, { 0, 0 }, { 600, 500 });
        }
        return m_details;
    }
    // Takes a row index of the store table, not a product id: row 63 is product 40, for example.
    void Show (uint32_t index) {
        FrameSendMsg(Details(), STORE_DETAILS_MSG_SHOW, StoreMsgValue(index), nullptr);
        Turn();
    }
    FrameId DetailsChild (uint32_t code) { return FrameGetChild(Details(), code); }
    // The price text's coded string, against the store's own formatting of a record.
    std::wstring PriceText () {
        TArray<wchar_t> coded;
        FrameSendMsg(DetailsChild(STORE_DETAILS_CHILD_PRICE), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    // The expected text goes through StoreFormatPrice too, so a comparison shows which amounts the
    // page chose, not whether they are written well. A regular price of 0 stands for none.
    static std::wstring Formatted (uint32_t currency, float amount, float regular) {
        StorePriceRecord record = {};
        record.currency = currency;
        record.amount[currency] = amount;
        record.regular = regular;
        return StoreFormatPrice(record);
    }
    StoreBrowseStatus BrowseStatus () const {
        StoreBrowseStatus status = {};
        FrameSendMsg(Page(STORE_CHILD_STORE), STORE_BROWSE_MSG_STATUS, nullptr, &status);
        return status;
    }
    void Turns (unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            Turn();
    }

    // 0 until Details() creates the page. A test that destroys m_store and opens another must set
    // it back to 0.
    FrameId m_details = 0;
};

TEST_F(StoreBrowseTest, AQuantityOfZeroTurnsTheNameRedAndAnEmptiedCartClosesTheList) {
    SetAccount(0x1, 0, {});
    OpenToStart();
    ASSERT_TRUE(NavBar());
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(NavBar(), STORE_NAVBAR_CHILD_CHECKOUT)));
    EXPECT_EQ(0, NavStatus().target);

    // The list's place is worked out from the bar's width, so the bar needs a real size before the
    // checks below.
    FrameSetRect(NavBar(), { 0, 600 }, { 1024, 40 });
    Cart()->Add(58);
    // The target changes within Add, without a turn; the position only follows over the coming
    // frames, hence the wait below.
    EXPECT_EQ(1, NavStatus().target) << "the first product opens the list";
    ASSERT_TRUE(Until([&] { return NavStatus().position > 0.99f; }));
    Turn();
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(NavBar(), STORE_NAVBAR_CHILD_CHECKOUT)));
    // The list hangs from the bar, as tall as its position.
    const FrameId list = FrameGetChild(NavBar(), STORE_NAVBAR_CHILD_LIST);
    FramePointF at = {};
    FrameSizeF size = {};
    FrameGetRects(list, &at, &size, nullptr, nullptr);
    FrameSizeF bar = {};
    FrameGetRects(NavBar(), nullptr, &bar, nullptr, nullptr);
    EXPECT_FLOAT_EQ(STORE_CART_LIST_WIDTH, size.w);
    // The wait ends above 0.99, not at exactly 1, so the height is compared with the position
    // reported now.
    EXPECT_NEAR(STORE_CART_LIST_HEIGHT * NavStatus().position, size.h, 0.5f);
    // The offset takes in the current height, which keeps one edge fixed while the list opens: at
    // position 0.5 it would be half as tall and y would be minus the drop minus that half.
    EXPECT_NEAR(-STORE_CART_LIST_DROP - size.h, at.y, 0.5f);
    EXPECT_NEAR(bar.w - STORE_CART_LIST_WIDTH - STORE_CART_LIST_MARGIN, at.x, 0.5f);

    const FrameId row = CartRow(0);
    ASSERT_TRUE(row);
    const FrameId listCheckout = FrameGetChild(list, STORE_CART_LIST_CHILD_CHECKOUT);
    EXPECT_TRUE(FrameIsEnabled(listCheckout));
    // The player types 0.
    const FrameId field = FrameGetChild(row, STORE_CART_ROW_CHILD_QUANTITY);
    CtlEditSetText(FrameGetChild(field, UI_CTLLABEL_CHILD_EDIT), L"0");
    // The text goes into the inner edit, but the notice is sent for the field, whose parent is the
    // row that has to react.
    FrameNotifyParent(field, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    Turn();
    // GetCount counts lines, not units: a line of quantity 0 still counts as 1, and it is this
    // line that blocks the checkout.
    EXPECT_EQ(1u, Cart()->GetCount()) << "the line stays";
    EXPECT_EQ(0u, Cart()->GetQuantity(58));
    uint32_t color = 0;
    FrameSendMsg(FrameGetChild(row, STORE_CART_ROW_CHILD_NAME), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(0xFFFF0000u, color);
    EXPECT_FALSE(FrameIsEnabled(listCheckout));
    EXPECT_EQ(-1, Status().next) << "no checkout";
    // Back to 2: grey, and checkout again.
    CtlEditSetText(FrameGetChild(field, UI_CTLLABEL_CHILD_EDIT), L"2");
    FrameNotifyParent(field, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    Turn();
    EXPECT_EQ(2u, Cart()->GetQuantity(58));
    FrameSendMsg(FrameGetChild(row, STORE_CART_ROW_CHILD_NAME), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(0xFFF0F0F0u, color);
    EXPECT_TRUE(FrameIsEnabled(listCheckout));
    EXPECT_NE(-1, Status().next);

    // The remove button empties the cart: the list closes and checkout goes.
    FrameNotifyParent(FrameGetChild(row, STORE_CART_ROW_CHILD_REMOVE), 6, 0, 0);
    // No turn in between: the cart is emptied while the notice is handled. The row is not touched
    // after this.
    EXPECT_EQ(0u, Cart()->GetCount());
    EXPECT_EQ(0, NavStatus().target);
    ASSERT_TRUE(Until([&] { return NavStatus().position < 0.01f; }));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(NavBar(), STORE_NAVBAR_CHILD_CHECKOUT)));
}

TEST_F(StoreBrowseTest, TabsMoveOnlyOnTheirOwnClick) {
    OpenToStart();
    Browse(0);
    const FrameId tabs = Page(STORE_CHILD_CATEGORIES);
    ASSERT_TRUE(tabs);
    // Asks a tab by its child code, which is one less than its category.
    auto checked = [tabs] (uint32_t code) {
        StoreTabStatus status = {};
        FrameSendMsg(FrameGetChild(tabs, code), STORE_TAB_MSG_STATUS, nullptr, &status);
        return status.checked;
    };
    // The click is sent to the tab itself, and both the store's state and the tab's mark must
    // follow. Browse(0) below changes the state without a tab, so the mark stays on child 0.
    FrameSendMsg(FrameGetChild(tabs, 0), STORE_TAB_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_EQ(STORE_STATE_STORE_LAST, State()) << "child 0 is category 1";
    EXPECT_EQ(1u, checked(0));
    EXPECT_EQ(0u, checked(1));
    Browse(0);
    Turn();
    EXPECT_EQ(STORE_STATE_STORE_START, State());
    EXPECT_EQ(1u, checked(0)) << "a category opened elsewhere leaves the tabs";
    EXPECT_EQ(0u, checked(1));
    // The art sets of the tabs by style.
    EXPECT_EQ(4u, StoreTabArtSet(0x10300));
    EXPECT_EQ(0u, StoreTabArtSet(0x1300));
    EXPECT_EQ(3u, StoreTabArtSet(0x8300));
    // A style with both bits set has to give set 2, so this case fixes the answer for the
    // combination.
    EXPECT_EQ(2u, StoreTabArtSet(0x4000 | 0x2000));
}

TEST_F(StoreBrowseTest, TheReasonShowsWhileTheCartHoldsNoneAndTheLastUnitDisablesAdd) {
    // Row 58 may be bought 4 at a time with a campaign.
    ASSERT_EQ(4u, ConstStoreGetEntry(58).purchaseLimit);
    SetAccount(0x1, 0, {});
    OpenToStart();
    Show(58);
    const FrameId add = DetailsChild(STORE_DETAILS_CHILD_ADD);
    const FrameId reason = DetailsChild(STORE_DETAILS_CHILD_REASON);
    EXPECT_TRUE(FrameIsEnabled(add));
    EXPECT_FALSE(FrameIsShown(reason));
    EXPECT_TRUE(FrameIsShown(DetailsChild(STORE_DETAILS_CHILD_PRICE)));
    EXPECT_FALSE(FrameIsShown(DetailsChild(STORE_DETAILS_CHILD_BUY_NOW))) << "nothing is listed";
    // With a limit of 4, three units leave room for one more and the button stays enabled; the
    // fourth reaches the limit and disables it.
    for (unsigned unit = 0; unit < 3; ++unit)
        FrameNotifyParent(add, 6, 0, 0);
    EXPECT_EQ(3u, Cart()->GetQuantity(58));
    EXPECT_TRUE(FrameIsEnabled(add));
    FrameNotifyParent(add, 6, 0, 0);
    EXPECT_EQ(4u, Cart()->GetQuantity(58));
    // Checked without a turn, since a button that stayed enabled until the next frame could take a
    // fifth click.
    EXPECT_FALSE(FrameIsEnabled(add)) << "at once";
    EXPECT_FALSE(FrameIsShown(reason)) << "the cart holds it";
    EXPECT_FALSE(FrameIsShown(DetailsChild(STORE_DETAILS_CHILD_PRICE)));

    // Owned up to the limit and none in the cart: the reason.
    Cart()->Clear();
    // The pair is an id and the number owned. Four owned and none in the cart reach the limit of 4
    // just as four in the cart did, but now the reason is shown.
    SetAccount(0x1, 0, { { 91, 4 } });
    Show(58);
    EXPECT_FALSE(FrameIsEnabled(add));
    ASSERT_TRUE(FrameIsShown(reason));
    EXPECT_EQ(std::wstring(TextFromId(54242)), uitest::CodedText(reason));

    // Without a campaign: a base campaign is needed.
    SetAccount(0, 0, {});
    Show(19);
    ASSERT_TRUE(FrameIsShown(reason));
    EXPECT_EQ(std::wstring(TextFromId(78980)), uitest::CodedText(reason));
}

TEST_F(StoreBrowseTest, OfferAndHalfPricesInTheCataloguesCurrency) {
    SetAccount(0x1, 0, {});
    // The second member carries the offer flags; the second Open below passes 0 there, and product
    // 3 then shows no regular price.
    Open({ 7, 0x10 | 0x2000, 0 });
    PostError(NET_RESULT_STORE_VALUE, 0);
    // Index 63 is product 40; index 19 product 3.
    PostPrices(0, { { 40, 19.98f }, { 3, 4.99f } });
    ASSERT_EQ(STORE_STATE_START_PAGE, State());
    Show(63);
    // Here the posted price is the regular one and the page halves it: 19.98 becomes 9.99. For
    // product 3 the posted 4.99 is already the offer, and the regular 9.99 does not come from the
    // list.
    EXPECT_EQ(Formatted(0, 19.98f * 0.5f, 19.98f), PriceText()) << "half price beside the regular one";
    Show(19);
    EXPECT_EQ(Formatted(0, 4.99f, 9.99f), PriceText()) << "the offer's regular price";
    FrameDestroy(m_store);
    // The details page was a child of the destroyed store, so the handle is dropped and the next
    // Show creates a page in the new one.
    m_details = 0;
    Turn();

    // Currency 2 without offers.
    Open({ 7, 0, 0 });
    PostError(NET_RESULT_STORE_VALUE, 0);
    PostPrices(2, { { 3, 12.5f } });
    Show(19);
    EXPECT_EQ(Formatted(2, 12.5f, 0), PriceText());
}

TEST_F(StoreBrowseTest, DescriptionLinksOpenTheirPagesAndALanguageChangeShowsTheRegionsVariant) {
    OpenToStart();
    // The listener hangs from the root and must exist before the first link is followed, since it
    // hears nothing sent earlier.
    const FrameId urls = FrameCreate(Root(), 0, 972, BrowseUrlProc, nullptr, nullptr);
    // A link number means something only together with its row: link 2 opens page 41 from row 58,
    // page 40 from row 61 and nothing from row 19.
    const struct {
        uint32_t  index;
        uintptr_t link;
        unsigned  page;         // 0: none
    } links[] = {
        { 58, 1, 48 }, { 58, 2, 41 }, { 62, 3, 47 }, { 61, 2, 40 }, { 61, 3, 0 }, { 75, 2, 50 }, { 88, 2, 51 },
        { 19, 2, 0 },
    };
    for (const auto & link : links) {
        Show(link.index);
        // Cleared after Show, so that what is counted comes from the link alone.
        BrowseUrls().clear();
        FrameNotifyParent(DetailsChild(STORE_DETAILS_CHILD_DESCRIPTION), STORE_NOTIFY_OTHER, link.link, 0);
        if (!link.page) {
            EXPECT_TRUE(BrowseUrls().empty()) << link.index << " " << link.link;
            continue;
        }
        char url[256];
        UrlGet(link.page, sizeof(url), url);
        // An assertion, because the next check reads element 0.
        ASSERT_EQ(1u, BrowseUrls().size()) << link.index << " " << link.link;
        EXPECT_EQ(std::string(url), BrowseUrls()[0]) << link.index << " " << link.link;
    }

    // Rows 0-5 are one product in regions 1 to 6; territory 0 is region 1.
    auto shown = [this] {
        uint32_t index = 0;
        FrameSendMsg(Details(), STORE_DETAILS_MSG_INDEX, nullptr, &index);
        return index;
    };
    Show(3);
    FrameBroadcastMsg(STORE_MSG_REGION_DONE, nullptr, nullptr);
    EXPECT_EQ(0u, shown());
    // The old row, then the new one. The page shows row 0 and so moves to 4; the pair 7 and 8
    // below does not match row 4 and is ignored.
    StoreReplacedMsg replaced = { 0, 4 };
    FrameBroadcastMsg(STORE_MSG_REGION_REPLACED, &replaced, nullptr);
    EXPECT_EQ(4u, shown()) << "the cart's replacement";
    replaced = { 7, 8 };
    FrameBroadcastMsg(STORE_MSG_REGION_REPLACED, &replaced, nullptr);
    EXPECT_EQ(4u, shown()) << "another product's";
    // A row of every region stays.
    Show(19);
    FrameBroadcastMsg(STORE_MSG_REGION_DONE, nullptr, nullptr);
    EXPECT_EQ(19u, shown());
    FrameDestroy(urls);
}

TEST_F(StoreBrowseTest, ALanguageChangeWithoutTheRegionsRowKeepsTheShownRow) {
    OpenToStart();
    // Product 1 without its region-1 row: row 0 moved to a region no territory has.
    const ConstStoreEntry saved = ConstStoreGetEntry(0);
    ConstStoreEntry moved = saved;
    moved.region = 7;
    ConstStoreStandIn(moved);
    Show(3);
    FrameBroadcastMsg(STORE_MSG_REGION_DONE, nullptr, nullptr);
    uint32_t index = 0;
    FrameSendMsg(Details(), STORE_DETAILS_MSG_INDEX, nullptr, &index);
    // Row 0 no longer matches region 1, so there is nothing to switch to and the page must stay on
    // row 3 instead of going blank.
    EXPECT_EQ(3u, index);
    EXPECT_TRUE(FrameIsShown(DetailsChild(STORE_DETAILS_CHILD_DESCRIPTION)));
    ConstStoreStandIn(saved);
}

TEST_F(StoreBrowseTest, PanesSwapOnFeaturingAndTheListStaysHiddenWithNothingListed) {
    OpenToStart();
    Browse(0);
    ASSERT_TRUE(Page(STORE_CHILD_STORE));
    // Gives the panes and the list time to reach their targets before positions are read.
    Turns(30);
    StoreBrowseStatus status = BrowseStatus();
    EXPECT_EQ(0u, status.category);
    EXPECT_EQ(0, status.listTarget);
    EXPECT_EQ(INDEX_NONE_SHOWN, status.featured);
    FramePointF at = {};
    FrameGetRects(FrameGetChild(Page(STORE_CHILD_STORE), STORE_BROWSE_CHILD_LIST), &at, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(-340, at.x) << "hidden";

    // Panes are numbered 1 and 2 but their targets are indexed 0 and 1. A change of product brings
    // in the other pane and sends the current one out: row 17 arrives in pane 1, the next change
    // in pane 2.
    FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(17), nullptr);
    status = BrowseStatus();
    EXPECT_EQ(1u, status.pane);
    EXPECT_EQ(17u, status.featured);
    EXPECT_EQ(1, status.paneTargets[0]);
    EXPECT_EQ(0, status.paneTargets[1]);
    const FrameId pane1 = FrameGetChild(Page(STORE_CHILD_STORE), STORE_BROWSE_CHILD_PANE_1);
    uint32_t shown = 0;
    FrameSendMsg(CtlViewGetPage(pane1), STORE_DETAILS_MSG_INDEX, nullptr, &shown);
    EXPECT_EQ(17u, shown);
    EXPECT_EQ(17u, Status().featured) << "the store frame re-themes";

    FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(17), nullptr);
    EXPECT_EQ(1u, BrowseStatus().pane) << "the same product changes nothing";

    FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(INDEX_NONE_SHOWN), nullptr);
    status = BrowseStatus();
    // Featuring nothing is a change as well: pane 2 comes in empty and pane 1 leaves with its
    // product.
    EXPECT_EQ(2u, status.pane);
    EXPECT_EQ(0, status.paneTargets[0]);
    EXPECT_EQ(1, status.paneTargets[1]);
    const FrameId pane2 = FrameGetChild(Page(STORE_CHILD_STORE), STORE_BROWSE_CHILD_PANE_2);
    // The variable still holds 17 from pane 1, so a pane that did not answer would fail the check
    // below.
    FrameSendMsg(CtlViewGetPage(pane2), STORE_DETAILS_MSG_INDEX, nullptr, &shown);
    EXPECT_EQ(INDEX_NONE_SHOWN, shown) << "no pane filled";

    // Continue shopping resets the category; the navigation bar closes its list.
    Broadcasts().clear();
    FrameSendMsg(Page(STORE_CHILD_STORE), STORE_BROWSE_MSG_RESET, nullptr, nullptr);
    EXPECT_EQ(STORE_CATEGORY_NONE, BrowseStatus().category);
    EXPECT_EQ(1u, CountHeard(STORE_MSG_BROWSE_RESET));
}

TEST_F(StoreBrowseTest, AnAddedProductsPictureFliesToTheCartButton) {
    SetAccount(0x1, 0, {});
    OpenToStart();
    Browse(1);
    // The product has to be featured first: that puts its details, with the Add button clicked
    // below, into pane 1.
    FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(58), nullptr);
    Turns(20);
    // The store's forms place the pages; the test places the bar and the panes.
    FrameSetRect(NavBar(), { 0, 600 }, { 1024, 40 });
    FrameSetRect(Page(STORE_CHILD_STORE), { 0, 0 }, { 1024, 560 });
    Turns(20);
    const FrameId browse = Page(STORE_CHILD_STORE);
    const FrameId details = CtlViewGetPage(FrameGetChild(browse, STORE_BROWSE_CHILD_PANE_1));
    FrameNotifyParent(FrameGetChild(details, STORE_DETAILS_CHILD_ADD), 6, 0, 0);
    EXPECT_EQ(1u, Cart()->GetQuantity(58));
    const FrameId flight = FrameGetChild(browse, STORE_BROWSE_CHILD_FLIGHT);
    // The flight frame exists as soon as the click is handled, before another turn.
    ASSERT_TRUE(flight);
    // It lands on the cart button and fades out.
    FrameRectF button = {};
    FrameSendMsg(NavBar(), STORE_NAVBAR_MSG_CART_RECT, nullptr, &button);
    ASSERT_GT(button.x1, button.x0);
    FramePointF low = {};
    // The flight's position is relative to the browsing page, so the target, the middle of the
    // button's y0 edge, is mapped into that frame before the two are compared.
    FrameMapPointBetween(&low, 0, { (button.x0 + button.x1) * 0.5f, button.y0 }, browse);
    float closest = 1e9f;
    // The flight destroys itself at the end, when its position can no longer be read. The smallest
    // squared distance is therefore kept on the way, with the handle tested before it is used.
    ASSERT_TRUE(Until([&] {
        if (FrameIsValid(flight) && !FrameIsDestroying(flight)) {
            FramePointF at = {};
            FrameGetRects(flight, &at, nullptr, nullptr, nullptr);
            const float distance = (at.x - low.x) * (at.x - low.x) + (at.y - low.y) * (at.y - low.y);
            closest = distance < closest ? distance : closest;
        }
        return !FrameIsValid(flight) || FrameIsDestroying(flight);
    }));
    // Both sides are squared: this allows 30 units from the target.
    EXPECT_LT(closest, 30.0f * 30.0f) << "it ends at the button";
}

TEST_F(StoreBrowseTest, PromotionTextsFollowTheCurrency) {
    // The ids expected in children 7 and 13 for a currency. Child 5 is checked against one id for
    // all three, as its text does not depend on the currency.
    const struct {
        uint32_t currency;
        TextId   seven, thirteen;
    } cases[] = { { 0, 75240, 63731 }, { 2, 75241, 63732 }, { 3, 75242, 63733 } };
    for (const auto & c : cases) {
        Open();
        PostError(NET_RESULT_STORE_VALUE, 0);
        // The catalogue's single price matters little; what the promotion page takes from it is
        // the currency.
        PostPrices(c.currency, { { 3, 1.0f } });
        FrameBroadcastMsg(STORE_MSG_PROMO, nullptr, nullptr);
        ASSERT_EQ(STORE_STATE_PROMO, State());
        const FrameId promo = Page(STORE_CHILD_PROMO);
        ASSERT_TRUE(promo);
        EXPECT_EQ(std::wstring(TextFromId(c.seven)), uitest::CodedText(FrameGetChild(promo, 7))) << c.currency;
        EXPECT_EQ(std::wstring(TextFromId(c.thirteen)), uitest::CodedText(FrameGetChild(promo, 13))) << c.currency;
        EXPECT_EQ(std::wstring(TextFromId(63737)), uitest::CodedText(FrameGetChild(promo, 5))) << c.currency;
        // The next pass opens a store of its own, so this one is destroyed and given a turn to go.
        FrameDestroy(m_store);
        Turn();
    }
}

// The skill table for a pack of chapter 4: only the test's own skills.
class StoreSkillListTest : public StoreTest {
protected:
    // Must be the chapter of the pack the list is filled for, or the skills added here would not
    // be counted.
    static const uint32_t CHAPTER = 4;
    void SetUp () override {
        StoreTest::SetUp();
        for (uint32_t skill = 1; skill < SKILLS; ++skill) {
            const ConstSkill & row = ConstSkillGetData(skill);
            if (row.templateFlag == 1 && row.campaign == CHAPTER) {
                m_saved.push_back(row);
                ConstSkill blank = row;
                blank.templateFlag = 0;
                ConstSkillStandIn(blank);
            }
        }
    }
    // The added skills are blanked before the saved rows return. In the other order, a number in
    // both lists would end up empty instead of restored.
    void TearDown () override {
        for (uint32_t skill : m_added)
            ConstSkillStandIn(ConstSkillEmptyRow(skill));
        for (const ConstSkill & row : m_saved)
            ConstSkillStandIn(row);
        StoreTest::TearDown();
    }
    // Makes a skill that the chapter's enumeration finds, and notes its number for TearDown. An
    // icon left at 0 means the test puts no image in the archive for it.
    void AddSkill (uint32_t skill, uint32_t profession, TextId name, uint32_t flags, uint32_t icon = 0) {
        ConstSkill row = ConstSkillEmptyRow(skill);
        row.icon = icon;
        row.templateFlag = 1;
        row.campaign = CHAPTER;
        row.profession = (uint8_t)profession;
        row.nameText = name;
        row.flags = flags;
        ConstSkillStandIn(row);
        m_added.push_back(skill);
    }
    // A slot without a skill reads SKILLS, one past the last valid number.
    static StoreSkillRowStatus Row (FrameId item) {
        StoreSkillRowStatus status = {};
        FrameSendMsg(item, STORE_SKILLS_MSG_ROW, nullptr, &status);
        return status;
    }

    std::vector<ConstSkill> m_saved;
    std::vector<uint32_t>   m_added;
};

TEST_F(StoreSkillListTest, OneProfessionsThreeSkillsGiveAHeaderAndTwoRowsFilledOnceNamed) {
    // Icons in the archive: one that is no image, one a TGA.
    const uint32_t ICON_JUNK = 0x7E11, ICON_TGA = 0x7E12;
    ASSERT_TRUE(PutArchiveFile(ICON_JUNK, NotAnImage()));
    ASSERT_TRUE(PutArchiveFile(ICON_TGA, WhiteTga()));
    // Named "Japan", "America" and "Europe" by the realm's strings.
    AddSkill(3300, 2, 2579, 0, ICON_JUNK);
    // The numbers run Japan, America, Europe, so the order by name checked below cannot come from
    // the order of the skill numbers.
    AddSkill(3301, 2, 2576, 0x4);           // elite, its icon never arrives
    AddSkill(3302, 2, 2578, 0, ICON_TGA);
    AddSkill(3303, 2, 2577, 0x80000);       // kept out of the store
    // The enumeration keeps its place in last, which must start at 0. It finds all four skills,
    // the one kept out of the store included; the list has to leave that one out itself and count
    // 3.
    uint32_t last = 0, skill = 0, found = 0;
    while (ConstSkillEnumAvailable(CHAPTER, 2, &last, &skill))
        ++found;
    EXPECT_EQ(4u, found);

    const FrameId list = FrameCreate(Root(), 0x300, 971, StoreSkillListProc, nullptr, nullptr);
    FrameSetRect(list, { 0, 0 }, { 500, 400 });
    StoreSkillCounts counts = {};
    FrameSendMsg(list, STORE_SKILLS_MSG_FILL, StoreMsgValue(53), &counts);
    EXPECT_EQ(0u, counts.core);
    EXPECT_EQ(3u, counts.chapter);
    const FrameId items = CtlViewGetPage(FrameGetChild(list, STORE_SKILLS_CHILD_VIEW));
    std::vector<FrameId> shown;
    // Ids are probed rather than assumed, since headers and rows share one list and the ids may
    // have gaps. Items on their way out are skipped.
    for (uint32_t id = 0; id < 40; ++id)
        if (const FrameId item = CtlFrameListGetItemFrameId(items, id))
            if (!FrameIsDestroying(item))
                shown.push_back(item);
    // Two skills fit in a row, so three need two rows, plus the header. The assertion also guards
    // the indexing of shown below.
    ASSERT_EQ(3u, shown.size()) << "one header, two rows: the professions without skills have no header";
    // The rows exist before their skills are known: the slots read SKILLS until the names are
    // decoded and can be sorted.
    ASSERT_TRUE(Until([&] { return Row(shown[1]).skills[0] != SKILLS; }));
    const StoreSkillRowStatus first = Row(shown[1]), second = Row(shown[2]);
    EXPECT_NE(SKILLS, first.skills[1]);
    EXPECT_NE(SKILLS, second.skills[0]);
    EXPECT_EQ(SKILLS, second.skills[1]) << "the second row holds one skill";
    // Sorted by name, case-insensitively.
    std::vector<std::wstring> names;
    for (const FrameId row : { shown[1], shown[2] })
        for (uint32_t slot = 0; slot < 2; ++slot) {
            TArray<wchar_t> text;
            CtlTextGetText(FrameGetChild(row, slot), &text);
            // A count of 1 is just the terminator, so the empty fourth slot adds no name.
            if (text.Count() > 1)
                names.push_back(text.Ptr());
        }
    EXPECT_EQ((std::vector<std::wstring> { L"America", L"Europe", L"Japan" }), names);
    EXPECT_EQ(3301u, first.skills[0]);
    for (const StoreSkillRowStatus * row : { &first, &second })
        for (unsigned slot = 0; slot < 2; ++slot) {
            if (row->skills[slot] == SKILLS)
                continue;
            // The elite skill 3301 has its own colour and the other two share the plain one.
            EXPECT_EQ(row->skills[slot] == 3301 ? 0xFFE6B932u : 0xFFF0F0F0u, row->colors[slot]) << row->skills[slot];
        }
    // Only the icon that is an image is drawn; the others leave their slots empty.
    ASSERT_TRUE(Until([&] { return Row(shown[1]).loaded[1]; })) << "Europe's icon";
    Turn();
    EXPECT_FALSE(Row(shown[1]).loaded[0]) << "America's never arrives";
    EXPECT_FALSE(Row(shown[2]).loaded[0]) << "Japan's is no image";
    FrameDestroy(list);
}

} // namespace
