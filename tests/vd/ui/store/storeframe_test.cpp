// The store frame over the recording driver, its requests recorded and its replies
// raised: the opening and its replies, the pages each state shows, every row of the
// notification table, the store messages, the replies' faults, themes and music, the
// dialogs, the records the requests carry (and that nothing of them stays), the close
// through the Game frame and the store's language check.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/sound/snd.h"
#include "vd/const/conststore.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uilanguage.h"
#include "vd/ui/uimsg.h"
#include "storetest.h"

using namespace storetest;

namespace {

class StoreFrameTest : public StoreTest {
protected:
    void SetUp () override {
        StoreTest::SetUp();
        StoreSetNetCalls(&RecorderCalls());
        Spies().clear();
    }

    // Pages shown, enabled and fading in by the state's rows; the others faded out and
    // disabled, or not made.
    void CheckPages () {
        for (int i = 0; i < 20; ++i)
            Turn();
        const StoreFrameStatus status = Status();
        static const uint32_t s_masks[STORE_PAGES] = {
            0x30, 0x18, 0x4D, 0x600, 0x680, 0x1, 0x1, 0x2, 0x4, 0x8, 0x4, 0x30, 0x20, 0xFFFFFEFF, 0x40, 0x80,
            0x780, 0x100, 0x600, 0x780, 0x641,
        };
        static const bool s_needsNext[STORE_PAGES] = {
            false, true, false, false, false, false, true, false, false, false, true, false, true,
        };
        for (uint32_t code = 0; code < STORE_PAGES; ++code) {
            const FrameId page = Page(code);
            if (s_masks[code] & 1u << status.state) {
                ASSERT_TRUE(page) << "state " << status.state << " page " << code;
                EXPECT_FLOAT_EQ(1, FrameGetOpacity(page)) << "state " << status.state << " page " << code;
                // The phone page keeps itself disabled while its start request is on its way.
                const bool waits = code == STORE_CHILD_PHONE_PAYMENT && FrameGetChild(page, STORE_PHONE_CHILD_WAIT);
                EXPECT_EQ((!s_needsNext[code] || status.next != -1) && !waits, FrameIsEnabled(page))
                    << "state " << status.state << " page " << code;
            }
            else if (page) {
                EXPECT_FLOAT_EQ(0, FrameGetOpacity(page)) << "state " << status.state << " page " << code;
                EXPECT_FALSE(FrameIsEnabled(page)) << "state " << status.state << " page " << code;
            }
        }
    }

};

TEST_F(StoreFrameTest, OpeningAsksTheLoginServerAndWaitsWithNoPage) {
    Open({ 0x1234, 0x10, 0 });
    ASSERT_TRUE(m_store);
    EXPECT_EQ(std::vector<std::string>({ "select" }), RequestNames());
    EXPECT_EQ(0x1234u, Requests()[0].values[0]);
    EXPECT_TRUE(FrameHasClass(Page(STORE_CHILD_OPEN_WAIT), DlgNetCancelProc));
    EXPECT_EQ(STORE_STATE_LINK_NEW, State());
    for (uint32_t code = 0; code < STORE_PAGES; ++code)
        EXPECT_FALSE(Page(code)) << code;
    EXPECT_EQ(UI_STATE_STORE, UiGetState());
    EXPECT_EQ(0x10u, Cart()->TestFlags(0xFFFFFFFF)) << "the store flags";

    // The wait's cancel closes the store.
    NotifyPage(STORE_CHILD_OPEN_WAIT, DLG_MSG_NOTIFY_BUTTON2);
    EXPECT_FALSE(FrameIsEnabled(m_store));
}

// The account reply: with a store login the catalogue, without one the catalogue
// without login, error 11 and any other error their dialogs.
TEST_F(StoreFrameTest, TheAccountReplyChoosesTheCatalogueOrAnError) {
    static const struct {
        uint32_t    error;
        const char * request;
        uint32_t    loginState;
        uint32_t    dialog;
    } s_cases[] = {
        { 0, "list", 2, 0 }, { 176, "listalt", 0, 0 }, { 11, nullptr, 0, STORE_CHILD_ERROR_REFUSED },
        { 5, nullptr, 0, STORE_CHILD_ERROR_OPEN },
    };
    for (const auto & c : s_cases) {
        Requests().clear();
        Open();
        PostError(NET_RESULT_STORE_VALUE, c.error);
        EXPECT_FALSE(Page(STORE_CHILD_OPEN_WAIT)) << c.error;
        std::vector<std::string> asked = { "select" };
        if (c.request)
            asked.push_back(c.request);
        EXPECT_EQ(asked, RequestNames()) << c.error;
        EXPECT_EQ(c.loginState, Status().loginState) << c.error;
        EXPECT_TRUE(!c.dialog || Page(c.dialog)) << c.error;
        FrameDestroy(m_store);
    }
}

// The first catalogue opens the start page; each state then shows its rows' pages.
TEST_F(StoreFrameTest, EachStateShowsItsRowsPages) {
    OpenToStart();
    EXPECT_TRUE(FrameIsEnabled(m_store));
    CheckPages();
    EXPECT_TRUE(FrameIsAncestor(Page(STORE_CHILD_START_PAGE), FrameGetFocus())) << "the start page takes the focus";

    Browse(0);
    EXPECT_EQ(STORE_STATE_STORE_START, State());
    CheckPages();
    uint32_t category = 7;
    FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, nullptr, &category);
    EXPECT_EQ(0u, category);
    Browse(1);
    EXPECT_EQ(STORE_STATE_STORE_LAST, State());
    CheckPages();
    FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, nullptr, &category);
    EXPECT_EQ(1u, category);
    EXPECT_EQ(2u, CountHeard(STORE_MSG_CATEGORY));

    // A product: the checkout button's link; the navigation bar's checkout goes to the
    // card checkout with the store login known.
    Spy(STORE_CHILD_NAV_BAR);
    Cart()->Add(19);
    EXPECT_EQ(STORE_STATE_CHECKOUT, Status().next);
    EXPECT_TRUE(Spied(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_CHECKOUT));
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    EXPECT_EQ(STORE_STATE_CHECKOUT, State());
    EXPECT_EQ(STORE_STATE_STORE_LAST, Status().prev);
    CheckPages();
    EXPECT_FALSE(FrameIsEnabled(Page(STORE_CHILD_CHECKOUT_NEXT))) << "until the form is complete";
    NotifyPage(STORE_CHILD_CHECKOUT, STORE_NOTIFY_DONE, 1);
    EXPECT_EQ(STORE_STATES, Status().next);
    EXPECT_TRUE(FrameIsEnabled(Page(STORE_CHILD_CHECKOUT_NEXT)));
    NotifyPage(STORE_CHILD_CHECKOUT, STORE_NOTIFY_DONE, 0);
    EXPECT_FALSE(FrameIsEnabled(Page(STORE_CHILD_CHECKOUT_NEXT)));

    // Back: to the category, whose cart check sets the link again.
    NotifyPage(STORE_CHILD_BTN_PREV, STORE_NOTIFY_DONE);
    EXPECT_EQ(STORE_STATE_STORE_LAST, State());
    EXPECT_EQ(STORE_STATE_CHECKOUT, Status().next);
    // Back to the start page, then the promotion page and home again.
    NotifyPage(STORE_CHILD_BTN_SHOP_PREV, STORE_NOTIFY_DONE);
    EXPECT_EQ(STORE_STATE_START_PAGE, State());
    FrameBroadcastMsg(STORE_MSG_PROMO, nullptr, nullptr);
    EXPECT_EQ(STORE_STATE_PROMO, State());
    EXPECT_EQ(STORE_STATE_START_PAGE, Status().prev);
    CheckPages();
    NotifyPage(STORE_CHILD_PROMO, STORE_NOTIFY_DONE);
    EXPECT_EQ(STORE_STATE_START_PAGE, State());
    // A category from the promotion page: back first, then the category.
    FrameBroadcastMsg(STORE_MSG_PROMO, nullptr, nullptr);
    Browse(0);
    EXPECT_EQ(STORE_STATE_STORE_START, State());
    NotifyPage(STORE_CHILD_LOGO, STORE_NOTIFY_DONE);
    EXPECT_EQ(STORE_STATE_START_PAGE, State());
}

// Without a store login checkout starts on the link page: a new login takes the
// personal data and the login name pages and sends its record; the catalogue that
// follows opens the card checkout with the start page behind it.
TEST_F(StoreFrameTest, ANewStoreLoginLeadsToCheckout) {
    OpenToStart(false);
    Browse(0);
    Cart()->Add(19);
    EXPECT_EQ(STORE_STATE_LINK_NEW, Status().next);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    EXPECT_EQ(STORE_STATE_LINK_NEW, State());
    EXPECT_EQ(1u, CountHeard(STORE_MSG_LINK_ENTERED));
    CheckPages();
    // The new-login choice: on to the personal data.
    NotifyPage(STORE_CHILD_LINK, STORE_NOTIFY_OTHER, 0);
    EXPECT_EQ(STORE_STATE_CREATE_NEW, Status().next);
    EXPECT_TRUE(FrameIsEnabled(Page(STORE_CHILD_BTN_NEXT)));
    NotifyPage(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_DONE);
    EXPECT_EQ(STORE_STATE_CREATE_NEW, State());
    CheckPages();
    NotifyPage(STORE_CHILD_CREATE_NEW, STORE_NOTIFY_DONE, 1);
    EXPECT_EQ(STORE_STATE_CREATE_LOGIN, Status().next);
    NotifyPage(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_DONE);
    EXPECT_EQ(STORE_STATE_CREATE_LOGIN, State());
    CheckPages();
    EXPECT_FALSE(FrameIsEnabled(Page(STORE_CHILD_NEW_NEXT)));
    NotifyPage(STORE_CHILD_CREATE_LOGIN, STORE_NOTIFY_DONE, 1);
    EXPECT_TRUE(FrameIsEnabled(Page(STORE_CHILD_NEW_NEXT)));

    Spy(STORE_CHILD_CREATE_NEW);
    Spy(STORE_CHILD_CREATE_LOGIN);
    Requests().clear();
    NotifyPage(STORE_CHILD_NEW_NEXT, STORE_NOTIFY_DONE);
    EXPECT_FALSE(FrameIsEnabled(m_store));
    EXPECT_EQ(0x8030u, FrameTestStyles(Page(STORE_CHILD_LOGIN_WAIT), 0x8030));
    ASSERT_EQ(std::vector<std::string>({ "form" }), RequestNames());
    const Request & form = Requests()[0];
    EXPECT_EQ(std::vector<uint32_t>({ 1990, 5, 17, 1, 1 }), form.values);
    const std::vector<std::wstring> texts = { L"adashop", L"new-secret", L"Pet", L"Cat", L"Ada", L"Shopper", L"", L"",
        L"", L"", L"", L"US", L"", L"", L"", L"ada@realm.example" };
    EXPECT_EQ(texts, form.texts);
    EXPECT_TRUE(RecordsWiped());
    EXPECT_EQ(1u, Status().loginState);

    // The reply: the catalogue again, which opens checkout.
    PostError(NET_RESULT_STORE_VALUE, 0);
    EXPECT_FALSE(Page(STORE_CHILD_LOGIN_WAIT));
    EXPECT_EQ("list", RequestNames().back());
    EXPECT_EQ(1u, Status().loginState) << "kept while the catalogue is on its way";
    PostCatalogue();
    EXPECT_EQ(STORE_STATE_CHECKOUT, State());
    EXPECT_EQ(STORE_STATE_START_PAGE, Status().prev);
    EXPECT_EQ(2u, Status().loginState);
    EXPECT_TRUE(FrameIsEnabled(m_store));
    NotifyPage(STORE_CHILD_BTN_PREV, STORE_NOTIFY_DONE);
    EXPECT_EQ(STORE_STATE_START_PAGE, State());
}

// The login pages' errors: a new login refused is sent again on retry and gives the store
// back when acknowledged; cancel on the link page goes back to the category.
TEST_F(StoreFrameTest, TheLoginPagesErrorsRetryOrGiveTheStoreBack) {
    OpenToStart(false);
    Browse(0);
    Cart()->Add(19);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(STORE_STATE_LINK_NEW, State());
    NotifyPage(STORE_CHILD_BTN_CANCEL, STORE_NOTIFY_DONE);
    EXPECT_EQ(STORE_STATE_STORE_START, State());
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    NotifyPage(STORE_CHILD_LINK, STORE_NOTIFY_OTHER, 0);
    NotifyPage(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_DONE);
    NotifyPage(STORE_CHILD_CREATE_NEW, STORE_NOTIFY_DONE, 1);
    NotifyPage(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_DONE);
    ASSERT_EQ(STORE_STATE_CREATE_LOGIN, State());
    NotifyPage(STORE_CHILD_CREATE_LOGIN, STORE_NOTIFY_DONE, 1);
    NotifyPage(STORE_CHILD_NEW_NEXT, STORE_NOTIFY_DONE);
    PostError(NET_RESULT_STORE_VALUE, 5);
    Requests().clear();
    FrameNotifyParent(Page(STORE_CHILD_ERROR_OPEN), STORE_NOTIFY_OTHER, 0, 0);
    EXPECT_EQ(std::vector<std::string>({ "form" }), RequestNames());
    PostError(NET_RESULT_STORE_VALUE, 5);
    EXPECT_FALSE(FrameIsEnabled(m_store));
    FrameNotifyParent(Page(STORE_CHILD_ERROR_OPEN), STORE_NOTIFY_DONE, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(m_store));
    EXPECT_EQ(STORE_STATE_CREATE_LOGIN, State());
    NotifyPage(STORE_CHILD_BTN_PREV, STORE_NOTIFY_DONE);
    EXPECT_EQ(STORE_STATE_CREATE_NEW, State());
}

// An existing store login from the link page, chosen for a direct purchase: the phone
// payment page follows the catalogue.
TEST_F(StoreFrameTest, LinkingALoginForADirectPurchaseOpensPhonePayment) {
    OpenToStart(false);
    Browse(1);
    Spy(STORE_CHILD_NAV_BAR);
    Cart()->BuyNow(61);
    EXPECT_EQ(STORE_STATE_LINK_NEW, State());
    EXPECT_EQ(1u, Status().phoneChoice);
    EXPECT_EQ(STORE_STATE_STORE_LAST, Status().prev);
    NotifyPage(STORE_CHILD_LINK, STORE_NOTIFY_OTHER, 1);
    EXPECT_EQ(STORE_STATE_LINK_EXISTING, State());
    EXPECT_EQ(-1, Status().next) << "no name and password yet";
    NotifyPage(STORE_CHILD_LINK, STORE_NOTIFY_DONE, 1);
    EXPECT_EQ(1u, Status().linkReady);
    EXPECT_EQ(STORE_STATES, Status().next);
    CheckPages();
    EXPECT_TRUE(FrameIsEnabled(Page(STORE_CHILD_LOGIN_NEXT)));

    Spy(STORE_CHILD_LINK);
    Requests().clear();
    NotifyPage(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_DONE);
    ASSERT_EQ(std::vector<std::string>({ "text" }), RequestNames());
    EXPECT_EQ(std::vector<std::wstring>({ L"realmshopper", L"shop-secret" }), Requests()[0].texts);
    EXPECT_TRUE(RecordsWiped());
    EXPECT_EQ(0u, FrameTestStyles(Page(STORE_CHILD_LOGIN_WAIT), 0x8000));
    // A refused link: its error dialog, whose retry sends the link again.
    PostError(NET_RESULT_STORE_VALUE, 14);
    const FrameId error = Page(STORE_CHILD_ERROR_OPEN);
    ASSERT_TRUE(error);
    Requests().clear();
    FrameNotifyParent(error, STORE_NOTIFY_OTHER, 0, 0);
    EXPECT_EQ(std::vector<std::string>({ "text" }), RequestNames());
    PostError(NET_RESULT_STORE_VALUE, 0);
    PostCatalogue();
    EXPECT_EQ(STORE_STATE_PHONE_PAYMENT, State());
    EXPECT_EQ(STORE_STATE_START_PAGE, Status().prev);
    CheckPages();
    // The phone page's failed start: back, and its error.
    NetCliStoreQueryResult failed = {};
    failed.error = 9;
    NotifyPage(STORE_CHILD_PHONE_PAYMENT, STORE_NOTIFY_DONE, (uintptr_t)&failed);
    EXPECT_EQ(STORE_STATE_START_PAGE, State());
    EXPECT_TRUE(Page(STORE_CHILD_ERROR_PHONE));
}

// A purchase: the checkout page's record goes out, the store waits, and the reply opens
// the receipt; failures and replies the store cannot hold show their dialog.
TEST_F(StoreFrameTest, APurchaseCarriesThePagesRecordAndItsReplyOpensTheReceipt) {
    OpenToStart();
    Browse(0);
    Cart()->Add(19);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(STORE_STATE_CHECKOUT, State());
    NotifyPage(STORE_CHILD_CHECKOUT, STORE_NOTIFY_DONE, 1);
    Spy(STORE_CHILD_CHECKOUT);
    Requests().clear();
    NotifyPage(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_DONE);
    EXPECT_FALSE(FrameIsEnabled(m_store));
    EXPECT_TRUE(Page(STORE_CHILD_PURCHASE_WAIT));
    ASSERT_EQ(std::vector<std::string>({ "purchase" }), RequestNames());
    const Request & purchase = Requests()[0];
    EXPECT_EQ(std::vector<uint32_t>({ 2, 18, 3, 1, 2, 0, 4, 3, 7, 24 }), purchase.values);
    const std::vector<std::wstring> texts = { L"Ada Shopper", L"1 Realm Road", L"Loopback", L"Ot", L"GB",
        L"4111222233334444", L"AB12", L"1/29", L"Province", L"North", L"", L"", std::wstring(9, L'x'), L"987" };
    EXPECT_EQ(texts, purchase.texts);
    EXPECT_TRUE(RecordsWiped());

    // Refused: its dialog; acknowledged, the store is usable again; a retry sends again.
    Broadcasts().clear();
    PostError(NET_RESULT_PURCHASE, 7);
    EXPECT_FALSE(Page(STORE_CHILD_PURCHASE_WAIT));
    const FrameId refused = Page(STORE_CHILD_ERROR_PURCHASE);
    ASSERT_TRUE(refused);
    ASSERT_EQ(1u, CountHeard(STORE_MSG_PURCHASE_RESULT));
    EXPECT_EQ(0u, Broadcasts().back().value);
    Requests().clear();
    FrameNotifyParent(refused, STORE_NOTIFY_OTHER, 0, 0);
    EXPECT_EQ(std::vector<std::string>({ "purchase" }), RequestNames());

    NetCliStoreWords reply = {};
    reply.w3 = 0;
    reply.w2 = 5001;
    reply.w4 = 9.98f;
    reply.w6 = 1.0f;
    reply.w8 = 8.98f;
    Spy(STORE_CHILD_CHECKOUT);
    Post(NET_RESULT_PURCHASE, reply);
    EXPECT_EQ(STORE_STATE_CONFIRM, State());
    EXPECT_EQ(STORE_STATES, Status().next);
    EXPECT_TRUE(FrameIsEnabled(m_store));
    EXPECT_EQ(1u, Broadcasts().back().value);
    CheckPages();
    // Continue shopping: the cart empties and the start page shows; the discount stays,
    // a purchase having been made.
    NotifyPage(STORE_CHILD_CONFIRM, STORE_NOTIFY_OTHER);
    EXPECT_EQ(STORE_STATE_START_PAGE, State());
    EXPECT_EQ(0u, Cart()->GetCount());
    EXPECT_EQ(-1, Status().next);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CLOSE);
    EXPECT_FALSE(FrameIsEnabled(m_store)) << "an empty cart closes at once";
}

// Replies whose currency, discount kind or item count the store cannot hold, or that
// are short, are dropped with their error dialog; the store stays as it was.
TEST_F(StoreFrameTest, RepliesOutOfRangeAreDroppedWithTheirDialog) {
    static const struct {
        uint32_t currency, discount, count;
    } s_catalogues[] = { { 4, 0, 3 }, { 0, 4, 3 }, { 0, 0, 79 }, { 0xFFFFFFFF, 0, 0 }, { 0, 0, 128 } };
    for (const auto & c : s_catalogues) {
        Open();
        PostError(NET_RESULT_STORE_VALUE, 0);
        PostCatalogue(c.currency, c.discount, c.count);
        EXPECT_EQ(STORE_STATE_LINK_NEW, State()) << c.currency << " " << c.discount << " " << c.count;
        EXPECT_TRUE(Page(STORE_CHILD_ERROR_CATALOGUE)) << c.currency << " " << c.discount << " " << c.count;
        FrameDestroy(m_store);
    }
    Open();
    PostError(NET_RESULT_STORE_VALUE, 0);
    PostCatalogue(3, 3, STORE_CATALOGUE_ITEMS);
    EXPECT_EQ(STORE_STATE_START_PAGE, State()) << "the largest it holds";
    EXPECT_EQ(3u, Cart()->GetCurrency());
    // A short catalogue, a short account reply.
    const uint32_t shortRecord[2] = {};
    Post(NET_RESULT_SHOP_LIST, shortRecord, sizeof(shortRecord));
    EXPECT_TRUE(Page(STORE_CHILD_ERROR_CATALOGUE));
    Post(NET_RESULT_STORE_VALUE, shortRecord, 2);
    EXPECT_TRUE(Page(STORE_CHILD_ERROR_OPEN));

    // A purchase reply in a currency past the limit: no receipt.
    Broadcasts().clear();
    NetCliStoreWords reply = {};
    reply.w3 = 4;
    Post(NET_RESULT_PHONE_REQUEST, reply);
    EXPECT_EQ(STORE_STATE_START_PAGE, State());
    EXPECT_TRUE(Page(STORE_CHILD_ERROR_PURCHASE));
    ASSERT_EQ(1u, CountHeard(STORE_MSG_PURCHASE_RESULT));
    EXPECT_EQ(0u, Broadcasts().back().value);
    // Results of other kinds or keys are none of the store's.
    FrameDestroy(Page(STORE_CHILD_ERROR_PURCHASE));
    Post(NET_RESULT_QUOTE, reply);
    EXPECT_FALSE(Page(STORE_CHILD_ERROR_PURCHASE));
}

// The catalogue's error: closed or asked again (without login when there is none).
TEST_F(StoreFrameTest, ARefusedCatalogueIsAskedAgainOrCloses) {
    Open();
    PostError(NET_RESULT_STORE_VALUE, 176);
    PostCatalogue(0, 0, 0, 14);
    const FrameId refused = Page(STORE_CHILD_ERROR_CATALOGUE);
    ASSERT_TRUE(refused);
    Requests().clear();
    FrameNotifyParent(refused, STORE_NOTIFY_OTHER, 0, 0);
    EXPECT_EQ(std::vector<std::string>({ "listalt" }), RequestNames());
    PostCatalogue(0, 0, 0, 14);
    FrameNotifyParent(Page(STORE_CHILD_ERROR_CATALOGUE), STORE_NOTIFY_DONE, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(m_store)) << "closing";
}

// The open error: retried from the link state, acknowledged closes there; error 11's
// dialog gives the store back.
TEST_F(StoreFrameTest, TheOpenErrorsRetryOrClose) {
    Open();
    PostError(NET_RESULT_STORE_VALUE, 5);
    Requests().clear();
    FrameNotifyParent(Page(STORE_CHILD_ERROR_OPEN), STORE_NOTIFY_OTHER, 0, 0);
    EXPECT_EQ(std::vector<std::string>({ "select" }), RequestNames());
    EXPECT_TRUE(Page(STORE_CHILD_OPEN_WAIT));
    PostError(NET_RESULT_STORE_VALUE, 5);
    FrameNotifyParent(Page(STORE_CHILD_ERROR_OPEN), STORE_NOTIFY_DONE, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(m_store));
    FrameDestroy(m_store);

    OpenToStart();
    FrameEnable(m_store, false);
    PostError(NET_RESULT_STORE_VALUE, 11);
    FrameNotifyParent(Page(STORE_CHILD_ERROR_REFUSED), STORE_NOTIFY_DONE, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(m_store));
}

TEST_F(StoreFrameTest, TheCheckoutFormTimesOutAndTheStoreCloses) {
    OpenToStart();
    Browse(0);
    Cart()->Add(19);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    NotifyPage(STORE_CHILD_CHECKOUT, STORE_NOTIFY_OTHER);
    const FrameId timeout = Page(STORE_CHILD_TIMEOUT);
    ASSERT_TRUE(timeout);
    EXPECT_TRUE(FrameHasClass(timeout, UiCtlMsgDlgProc));
    EXPECT_EQ(0x88030u, FrameTestStyles(timeout, 0x88030));
    FrameNotifyParent(timeout, DLG_MSG_NOTIFY_BUTTON5, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(m_store));
}

// Emptying the cart on the checkout form goes back to the category, whose checkout
// button is disabled at once.
TEST_F(StoreFrameTest, EmptyingTheCartOnCheckoutGoesBack) {
    OpenToStart();
    Browse(1);
    Cart()->Add(19);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(STORE_STATE_CHECKOUT, State());
    Spy(STORE_CHILD_NAV_BAR);
    Spies().clear();
    Cart()->Remove(19);
    EXPECT_EQ(STORE_STATE_STORE_LAST, State());
    EXPECT_EQ(-1, Status().next);
    ASSERT_FALSE(Spies().empty());
    EXPECT_EQ(STORE_NAVBAR_MSG_CHECKOUT, Spies().back().msgId);
    EXPECT_EQ(0u, Spies().back().value);

    // A blocked line (quantity 0) clears the link without going back.
    Cart()->Add(7);
    Cart()->Add(8);
    EXPECT_EQ(STORE_STATE_CHECKOUT, Status().next);
    Cart()->SetQuantity(7, 1);
    EXPECT_EQ(-1, Status().next);
    EXPECT_EQ(STORE_STATE_STORE_LAST, State());
}

// Closing with a full cart asks first; its yes empties the cart and presses the bar's
// close.
TEST_F(StoreFrameTest, ClosingWithACartAsksFirst) {
    OpenToStart();
    Browse(0);
    Cart()->Add(19);
    Spy(STORE_CHILD_NAV_BAR);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CLOSE);
    EXPECT_TRUE(FrameIsEnabled(m_store));
    const FrameId dialog = Page(STORE_CHILD_CLOSE_DIALOG);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(0x254030u, FrameTestStyles(dialog, 0xFFFFFF));
    FrameNotifyParent(dialog, DLG_MSG_NOTIFY_BUTTON6, 0, 0);
    EXPECT_EQ(0u, Cart()->GetCount());
    EXPECT_TRUE(Spied(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_CLOSE));

    // The browsing page's rectangle: the cart button's, from the bar.
    Spy(STORE_CHILD_STORE);
    FrameRectF rect = {};
    NotifyPage(STORE_CHILD_STORE, STORE_NOTIFY_DONE, 0, (uintptr_t)&rect);
    EXPECT_NE(rect.x1, rect.x0);
    EXPECT_FLOAT_EQ(20, rect.x1 - rect.x0);
    EXPECT_FLOAT_EQ(20, rect.y1 - rect.y0);
}

// Themes: the state's row, the featured product's outside the start page (with its
// music), and every weight but the theme's model's at 0.
TEST_F(StoreFrameTest, ThemesFollowTheStateAndTheFeaturedProduct) {
    OpenToStart();
    static const struct {
        int      state;              // 8 start page, 9 browsing
        uint32_t featured;
        float    bgr[3];
        uint32_t model;
        uint32_t music;              // 0: unchanged
    } s_cases[] = {
        { 8, 100, { 77, 153, 26 }, 0, 0 },
        { 8, 7, { 77, 153, 26 }, 0, 0 },
        { 9, 100, { 95, 153, 51 }, 1, 0 },
        { 9, 3, { 4, 16, 97 }, 0, 0xA916DEDA },
        { 9, 28, { 95, 66, 22 }, 1, 0x41BDBC26 },
        { 9, 29, { 113, 63, 106 }, 3, 0x6838B489 },
        { 9, 17, { 60, 25, 39 }, 2, 0xF1145736 },
        { 9, 44, { 4, 16, 97 }, 0, 0xA916DEDA },
        { 9, 18, { 95, 153, 51 }, 1, 0 },
    };
    for (const auto & c : s_cases) {
        if (c.state == STORE_STATE_START_PAGE && State() != c.state)
            NotifyPage(STORE_CHILD_LOGO, STORE_NOTIFY_DONE);
        else if (c.state == STORE_STATE_STORE_START)
            Browse(0);
        SndSetGlobalValue(SND_KEY_MUSIC_STATE, 0);
        FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(c.featured), nullptr);
        const StoreFrameStatus status = Status();
        ASSERT_EQ(c.state, status.state);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.bgr[i], status.colorTarget[i]) << "state " << c.state << " featured " << c.featured;
        for (uint32_t m = 0; m < STORE_BACKGROUND_MODELS; ++m)
            EXPECT_EQ(m == c.model ? 1.0f : 0.0f, status.weightTargets[m]) << c.featured << " model " << m;
        EXPECT_EQ((int)c.music, SndGetGlobalValue(SND_KEY_MUSIC_STATE)) << "featured " << c.featured;
    }
    // The followers settle on their targets.
    for (int i = 0; i < 300; ++i)
        Turn(16);
    const StoreFrameStatus settled = Status();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(settled.colorTarget[i], settled.color[i], 0.5f);
    for (uint32_t m = 0; m < STORE_BACKGROUND_MODELS; ++m)
        EXPECT_NEAR(settled.weightTargets[m], settled.weights[m], 0.01f);
    // The browsing states draw the backdrop quad, the start page none.
    EXPECT_TRUE(settled.quad);
    NotifyPage(STORE_CHILD_LOGO, STORE_NOTIFY_DONE);
    Turn();
    EXPECT_FALSE(Status().quad);
}

// The open-at-promotion flag: the promotion page after the first catalogue, with the
// start page behind it; later catalogues do not.
TEST_F(StoreFrameTest, OpeningAtThePromotionComesOnce) {
    Open({ 7, 0, 1 });
    PostError(NET_RESULT_STORE_VALUE, 0);
    PostCatalogue();
    ASSERT_EQ(1u, CountHeard(STORE_MSG_PROMO));
    EXPECT_EQ(STORE_STATE_PROMO, State());
    EXPECT_EQ(STORE_STATE_START_PAGE, Status().prev);
    PostCatalogue();
    EXPECT_EQ(1u, CountHeard(STORE_MSG_PROMO));
}

// A purchase sent by the phone page: the store waits; the reply of kind 201 opens the
// receipt as a card purchase's does.
TEST_F(StoreFrameTest, APhonePurchaseWaitsAndItsReplyOpensTheReceipt) {
    OpenToStart();
    FrameBroadcastMsg(STORE_MSG_PURCHASE_SENT, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(m_store));
    ASSERT_TRUE(Page(STORE_CHILD_PURCHASE_WAIT));
    EXPECT_TRUE(FrameHasClass(Page(STORE_CHILD_PURCHASE_WAIT), CtlTextProc));
    NetCliStoreWords reply = {};
    reply.w3 = 2;
    Post(NET_RESULT_PHONE_REQUEST, reply);
    EXPECT_FALSE(Page(STORE_CHILD_PURCHASE_WAIT));
    EXPECT_EQ(STORE_STATE_CONFIRM, State());
    NotifyPage(STORE_CHILD_CONFIRM, STORE_NOTIFY_DONE);
    EXPECT_FALSE(FrameIsEnabled(m_store)) << "done closes the store";
}

// A new font set (the interface language changed) moves the cart's lines to the
// region's variants.
TEST_F(StoreFrameTest, AFontChangeMovesTheCartToTheRegion) {
    OpenToStart();
    Cart()->Add(0);                 // product 1, region 1
    Cart()->Add(19);                // every region
    SetAccount(0, 0, {}, 2);        // territory 2 in English: region 2
    Broadcasts().clear();
    FrameSetFontSet(0, FRAME_FONT_SET_KEEP);
    EXPECT_EQ(1u, CountHeard(STORE_MSG_REGION_DONE));
    ASSERT_EQ(2u, Cart()->GetCount());
    EXPECT_EQ(1u, Cart()->GetEntry(0).row->entryId) << "product 1's row of region 2";
    EXPECT_EQ(19u, Cart()->GetEntry(1).row->entryId);
}

// Through the Game frame: the pre-game asks for the store with its record; the store
// closes on the screen's change, fades out, tells the Game frame and goes, and on its
// way out tells the login server and puts the music back.
TEST_F(StoreFrameTest, TheGameFrameOpensItAndItClosesAndGoes) {
    const StoreCreateParam param = { 9, 0, 0 };
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_STORE, (uintptr_t)&param);
    m_store = Child(UI_GAME_CHILD_STORE);
    ASSERT_TRUE(m_store);
    EXPECT_EQ(9u, Requests()[0].values[0]);
    EXPECT_EQ(UI_STATE_STORE, UiGetState());
    UiMsgLeaveGame leave = { 0, 0 };
    FrameBroadcastMsg(UI_MSG_LEAVE_GAME, &leave, nullptr);
    FrameBroadcastMsg(UI_MSG_LEAVE_GAME, &leave, nullptr);
    EXPECT_FALSE(FrameIsEnabled(m_store));
    SndSetGlobalValue(SND_KEY_MUSIC_STATE, 0);
    for (int i = 0; i < 30 && Child(UI_GAME_CHILD_STORE); ++i)
        Turn(16);
    EXPECT_FALSE(Child(UI_GAME_CHILD_STORE));
    const std::vector<std::string> names = RequestNames();
    EXPECT_EQ("close", names.back());
    EXPECT_EQ(1, std::count(names.begin(), names.end(), std::string("close")));
    EXPECT_EQ((int)0xF1145736, SndGetGlobalValue(SND_KEY_MUSIC_STATE));
    EXPECT_NE(UI_STATE_STORE, UiGetState());
}

// A language the store does not sell in gives way to one it does, with a notice naming
// the refused one.
TEST_F(StoreFrameTest, TheStoreRefusesALanguageItDoesNotSellIn) {
    const uint32_t LANGUAGE_UNSOLD = 6;
    UiLanguageApply(LANGUAGE_UNSOLD, UI_LANGUAGE_USE_TEXT);
    ASSERT_EQ((int32_t)LANGUAGE_UNSOLD, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    const StoreCreateParam param = { 1, 0, 0 };
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_STORE, (uintptr_t)&param);
    m_store = Child(UI_GAME_CHILD_STORE);
    ASSERT_TRUE(m_store);
    EXPECT_NE((int32_t)LANGUAGE_UNSOLD, UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    EXPECT_TRUE(Page(32)) << "the notice of text 40930";
}

} // namespace
