// The store against the realm's login server (tests/realm/servers/shop.py): opening with
// and without a store login, the refusal 11, a refused catalogue asked again, a link, a
// purchase through to its receipt with the record the realm read, held replies,
// replies the store cannot hold refused with their dialog, and a product reached through
// the start page's banner put in the cart.
#include <string>
#include "base/rtl/array.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/event/evt_local.h"
#include "support/portallogin.h"
#include "support/realm.h"
#include "vd/const/conststore.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/pref/pref.h"
#include "vd/ui/uilocal.h"
#include "storetest.h"

using namespace storetest;

namespace {

const wchar_t REALM_STORE_ACCOUNT[]     = L"store@realm.example";
const wchar_t REALM_STORE_NEW_ACCOUNT[] = L"storenew@realm.example";

// A field of "auth shop info", "-" when not seen.
std::string ShopInfo (const char field[]) {
    const std::string info = " " + uitest::Realm("auth shop info");
    const std::string key = std::string(" ") + field + "=";
    const size_t at = info.find(key);
    if (at == std::string::npos)
        return std::string();
    const size_t start = at + key.size();
    return info.substr(start, info.find(' ', start) - start);
}

// The realm's table a value of a product in a currency (shop.price).
float RealmPrice (uint32_t product, uint32_t currency) {
    return (float)(product + 0.49 + currency);
}

class StoreRealmTest : public StoreTest {
protected:
    void SetUp () override {
        StoreTest::SetUp();
        StoreSetNetCalls(nullptr);              // the login client's own requests
        ASSERT_EQ("", uitest::Realm("auth reset"));
        NetCliForgetRunState();
        ASSERT_TRUE(portal::Install(L"str", &m_folder)) << "the stand-in login library of VD_PORTAL_DIR";
        const std::string address = realm::Address("auth1");
        NetCliSetAuthServer(std::wstring(address.begin(), address.end()).c_str());
        ASSERT_TRUE(NetCliInit(6112));
        m_started = true;
        ASSERT_TRUE(UntilPosted([] { return NetCliGetAuthState() == 0; })) << "the login server is current";
    }
    void TearDown () override {
        StoreSetToday(nullptr);
        if (m_store && FrameIsValid(m_store))
            FrameDestroy(m_store);
        if (m_started) {
            UntilPosted([] { return true; });
            NetCliLogout();
            NetCliShutdown();
        }
        StoreTest::TearDown();
        portal::Uninstall(m_folder);
        uitest::Realm("auth reset");
    }

    // Logs in; the login's own end brings the masks and the unlocks the cart reads.
    void LogIn (const wchar_t account[]) {
        s_loginError = LOGIN_PENDING;
        EventRegisterHandler(EVENT_NET, OnLoginResult, 0);
        NetCliLogin(account, uitest::PASSWORD, nullptr, L"");
        const bool done = UntilPosted([] { return s_loginError != LOGIN_PENDING && !NetCliIsAccountDataPending(); });
        EventUnregisterHandler(EVENT_NET, OnLoginResult);
        ASSERT_TRUE(done);
        ASSERT_EQ(0u, s_loginError);
    }
    static void OnLoginResult (const EventHandlerHdr & hdr, const void * data) {
        EventNetHdr net;
        if (!data || hdr.bytes < sizeof(net) + sizeof(uint32_t))
            return;
        memcpy(&net, data, sizeof(net));
        if (net.code == NET_RESULT_LOGIN)
            memcpy(&s_loginError, (const uint8_t *)data + sizeof(net), sizeof(uint32_t));
    }
    void OpenStore (uint32_t openParam = 7, uint32_t storeFlags = 0) {
        const StoreCreateParam param = { openParam, storeFlags, 0 };
        m_store = FrameCreate(Game(), STORE_STYLE | FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_STORE, StoreProc,
            (void *)&param, nullptr);
        ASSERT_TRUE(m_store);
    }
    template <class Done>
    bool Wait (Done done) { return UntilPosted(done); }
    bool WaitState (int state) { return Wait([this, state] { return State() == state; }); }
    bool WaitPage (uint32_t code) { return Wait([this, code] { return Page(code) != 0; }); }

    // From the start page: a product in the cart and the card checkout, filled.
    void ToCheckout () {
        Browse(0);
        Cart()->Add(19);
        Cart()->Add(19);
        Cart()->Add(58);
        NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
        ASSERT_EQ(STORE_STATE_CHECKOUT, State());
        Spy(STORE_CHILD_CHECKOUT);
        NotifyPage(STORE_CHILD_CHECKOUT, STORE_NOTIFY_DONE, 1);
    }

    // The receipt names the realm's order number.
    void ExpectReceiptOrder (const wchar_t order[]) {
        TArray<wchar_t> text;
        CtlTextGetCodedText(FrameGetChild(Page(STORE_CHILD_CONFIRM), STORE_RECEIPT_CHILD_TEXT), &text);
        EXPECT_EQ(std::wstring(TextEncode(34894, TEXT_PARAM_STR_FIRST, order, 0)), std::wstring(text.Ptr()));
    }
    // At checkout: the first card of the realm's options, paid through to the receipt.
    void PayByCard (const wchar_t number[], const wchar_t code[]) {
        const FrameId checkout = Page(STORE_CHILD_CHECKOUT);
        const FrameId card = FrameGetChild(checkout, STORE_CHECKOUT_CHILD_CARD);
        const FrameId billing = FrameGetChild(checkout, STORE_CHECKOUT_CHILD_BILLING);
        const auto mask = [checkout] {
            uint32_t value = 0;
            FrameSendMsg(checkout, STORE_CHECKOUT_MSG_MASK, nullptr, &value);
            return value;
        };
        ASSERT_TRUE(Wait([&] { return (mask() & STORE_CHECKOUT_SUBTOTAL) != 0; })) << uitest::Realm("auth shop info");
        Choose(card, STORE_CARD_CHILD_CHOICE, 0);
        TypeInto(card, STORE_CARD_CHILD_NAME, L"Ada Shopper");
        TypeInto(card, STORE_CARD_CHILD_NUMBER, number);
        TypeInto(card, STORE_CARD_CHILD_CODE, code);
        TypeInto(billing, STORE_BILLING_CHILD_ADDRESS, L"1 Realm Road");
        TypeInto(billing, STORE_BILLING_CHILD_CITY, L"Loopback");
        TypeInto(billing, STORE_BILLING_CHILD_POSTAL, L"AB12");
        ASSERT_TRUE(ChooseValue(billing, STORE_BILLING_CHILD_COUNTRY, L"GB"));
        ASSERT_EQ(STORE_CHECKOUT_COMPLETE, mask());
        NotifyPage(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_DONE);
        ASSERT_TRUE(WaitState(STORE_STATE_CONFIRM)) << uitest::Realm("auth shop info");
        ExpectReceiptOrder(L"5001");
    }

    static const uint32_t LOGIN_PENDING = 0xFFFFFFFF;
    static uint32_t s_loginError;
    bool         m_started = false;
    std::wstring m_folder;
};
uint32_t StoreRealmTest::s_loginError = StoreRealmTest::LOGIN_PENDING;

TEST_F(StoreRealmTest, AnAccountWithAStoreLoginOpensOnTheStartPage) {
    LogIn(REALM_STORE_ACCOUNT);
    OpenStore(0x77);
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE)) << uitest::Realm("auth shop info");
    EXPECT_EQ("119", ShopInfo("open"));
    EXPECT_EQ("1", ShopInfo("lists"));
    EXPECT_EQ("0", ShopInfo("listsalt"));
    EXPECT_EQ(2u, Status().loginState);
    EXPECT_TRUE(FrameIsEnabled(m_store));
    // The catalogue's values reached every index of a product (store index 19 is
    // product 3; 0-5 product 1).
    float price[NET_SHOP_CURS];
    StoreGetPrice(19, price);
    for (uint32_t k = 0; k < NET_SHOP_CURS; ++k)
        EXPECT_FLOAT_EQ(RealmPrice(3, k), price[k]) << k;
    StoreGetPrice(4, price);
    EXPECT_FLOAT_EQ(RealmPrice(1, 2), price[2]);
    Cart()->BuyNow(19);
    Cart()->GetDirectPriceC(price);
    EXPECT_FLOAT_EQ(2 * RealmPrice(3, 1), price[1]);
    Cart()->GetDirectPriceB(price);
    EXPECT_FLOAT_EQ(3 * RealmPrice(3, 1), price[1]);
    // What the account owns and holds, from its login: campaign 1 and bit 3, content
    // 0x10000 and bit 32, unlock 15.
    EXPECT_EQ(STORE_CART_UNAVAILABLE, Cart()->CanAdd(0));
    EXPECT_EQ(STORE_CART_UNAVAILABLE, Cart()->CanAdd(16));
    EXPECT_EQ(STORE_CART_UNAVAILABLE, Cart()->CanAdd(27));
    EXPECT_EQ(STORE_CART_OK, Cart()->CanAdd(7));
}

TEST_F(StoreRealmTest, AnAccountWithoutAStoreLoginLinksOneAtCheckout) {
    LogIn(REALM_STORE_NEW_ACCOUNT);
    OpenStore();
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    EXPECT_EQ("0", ShopInfo("lists"));
    EXPECT_EQ("1", ShopInfo("listsalt"));
    EXPECT_EQ(0u, Status().loginState);
    Browse(0);
    Cart()->Add(7);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(STORE_STATE_LINK_NEW, State());
    const FrameId link = Page(STORE_CHILD_LINK);
    Check(link, STORE_LINK_CHILD_EXISTING, true);
    ASSERT_EQ(STORE_STATE_LINK_EXISTING, State());
    // A wrong password first: refused with the dialog that offers to try again.
    TypeInto(link, STORE_LINK_CHILD_NAME, L"realmshopper");
    TypeInto(link, STORE_LINK_CHILD_PASSWORD, L"Shop-secret");
    NotifyPage(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_DONE);
    ASSERT_TRUE(WaitPage(STORE_CHILD_ERROR_OPEN)) << uitest::Realm("auth shop info");
    EXPECT_EQ("realmshopper:Shop-secret", ShopInfo("link"));
    UiDestroyChild(m_store, STORE_CHILD_ERROR_OPEN);
    FrameEnable(m_store, true);
    TypeInto(link, STORE_LINK_CHILD_PASSWORD, L"shop-secret");
    NotifyPage(STORE_CHILD_LOGIN_NEXT, STORE_NOTIFY_DONE);
    ASSERT_TRUE(WaitState(STORE_STATE_CHECKOUT)) << uitest::Realm("auth shop info");
    EXPECT_EQ("realmshopper:shop-secret", ShopInfo("link"));
    EXPECT_EQ("1", ShopInfo("lists")) << "the catalogue again, with the login now";
    EXPECT_EQ(2u, Status().loginState);
    EXPECT_EQ(STORE_STATE_START_PAGE, Status().prev);
    EXPECT_TRUE(FrameIsEnabled(m_store));
    PayByCard(L"5500000000000004", L"321");
    EXPECT_EQ("5500000000000004:321", ShopInfo("decrypted"));
}

// A new store login made on the two pages, the record as the realm read it, then the
// card checkout.
TEST_F(StoreRealmTest, ANewStoreLoginIsMadeThenCheckoutPays) {
    const StoreDate today = { 2026, 6, 15 };
    StoreSetToday(&today);
    LogIn(REALM_STORE_NEW_ACCOUNT);
    OpenStore();
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    Browse(0);
    Cart()->Add(7);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(STORE_STATE_LINK_NEW, State());
    Check(Page(STORE_CHILD_LINK), STORE_LINK_CHILD_NEW, true);
    NotifyPage(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_DONE);
    ASSERT_EQ(STORE_STATE_CREATE_NEW, State());
    const FrameId personal = Page(STORE_CHILD_CREATE_NEW);
    TypeInto(personal, STORE_NEW_CHILD_FIRST_NAME, L"Ada");
    TypeInto(personal, STORE_NEW_CHILD_LAST_NAME, L"Shopper");
    Choose(personal, STORE_NEW_CHILD_MONTH, 1);
    Choose(personal, STORE_NEW_CHILD_DAY, 28);
    Choose(personal, STORE_NEW_CHILD_YEAR, 100);
    TypeInto(personal, STORE_NEW_CHILD_ADDRESS, L"2 Loop Lane");
    TypeInto(personal, STORE_NEW_CHILD_CITY, L"Lyon");
    TypeInto(personal, STORE_NEW_CHILD_POSTAL, L"69001");
    ASSERT_TRUE(ChooseValue(personal, STORE_NEW_CHILD_COUNTRY, L"FR"));
    TypeInto(personal, STORE_NEW_CHILD_PHONE, L"+33 4 72 00 00 00");
    TypeInto(personal, STORE_NEW_CHILD_EMAIL, L"ada@realm.example");
    Check(personal, 6, true);
    ASSERT_EQ(STORE_STATE_CREATE_LOGIN, Status().next);
    NotifyPage(STORE_CHILD_BTN_NEXT, STORE_NOTIFY_DONE);
    ASSERT_EQ(STORE_STATE_CREATE_LOGIN, State());
    const FrameId names = Page(STORE_CHILD_CREATE_LOGIN);
    TypeInto(names, STORE_NAME_CHILD_LOGIN, L"adashop");
    TypeInto(names, STORE_NAME_CHILD_PASSWORD, L"secret-12345");
    TypeInto(names, STORE_NAME_CHILD_REPEAT, L"secret-12345");
    TypeInto(names, STORE_NAME_CHILD_QUESTION, L"First pet?");
    TypeInto(names, STORE_NAME_CHILD_ANSWER, L"Cat");
    ASSERT_EQ(STORE_STATES, Status().next);
    NotifyPage(STORE_CHILD_NEW_NEXT, STORE_NOTIFY_DONE);
    ASSERT_TRUE(WaitState(STORE_STATE_CHECKOUT)) << uitest::Realm("auth shop info");
    EXPECT_EQ("2000,2,29,1,0:adashop:secret-12345:First%20pet%3F:Cat:Ada:Shopper:2%20Loop%20Lane:-:Lyon:Ot:-:FR:-:69001:"
        "%2B33%204%2072%2000%2000%2000:ada%40realm.example", ShopInfo("create"));
    PayByCard(L"4111222233334444", L"555");
    EXPECT_EQ("4111222233334444:555", ShopInfo("decrypted"));
}

// The realm's refusal 11 shows its dialog; a refused catalogue is asked for again.
TEST_F(StoreRealmTest, RefusalsShowTheirDialogsAndACatalogueIsAskedAgain) {
    LogIn(REALM_STORE_ACCOUNT);
    ASSERT_EQ("", uitest::Realm("auth shop open 11"));
    OpenStore();
    ASSERT_TRUE(WaitPage(STORE_CHILD_ERROR_REFUSED));
    EXPECT_EQ(STORE_STATE_LINK_NEW, State());
    FrameDestroy(m_store);

    ASSERT_EQ("", uitest::Realm("auth shop refuse 14"));
    OpenStore();
    ASSERT_TRUE(WaitPage(STORE_CHILD_ERROR_CATALOGUE));
    EXPECT_EQ(STORE_STATE_LINK_NEW, State());
    FrameNotifyParent(Page(STORE_CHILD_ERROR_CATALOGUE), STORE_NOTIFY_OTHER, 0, 0);
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    EXPECT_EQ("2", ShopInfo("lists"));
}

// A purchase reaches the realm with the checkout page's record and comes back with its
// order and amounts to the receipt.
TEST_F(StoreRealmTest, APurchaseGoesThroughToItsReceipt) {
    LogIn(REALM_STORE_ACCOUNT);
    OpenStore();
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    ToCheckout();
    Receipt() = NetCliStoreWords();
    NotifyPage(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_DONE);
    EXPECT_TRUE(Page(STORE_CHILD_PURCHASE_WAIT));
    ASSERT_TRUE(WaitState(STORE_STATE_CONFIRM)) << uitest::Realm("auth shop info");
    EXPECT_FALSE(Page(STORE_CHILD_PURCHASE_WAIT));
    EXPECT_TRUE(FrameIsEnabled(m_store));
    // The record as the realm read it (the test's checkout page fills it): products 18
    // and 3, one and two, the card's kind, issue and start date, the texts in the clear;
    // the card and its code only inside the encrypted pair.
    EXPECT_EQ("18,3:1,2:0,4,3,7,24:4444:Ada%20Shopper:1%20Realm%20Road:Loopback:Ot:GB:AB12:01%2F29:Province:North:-:-:xxxxxxxxx",
        ShopInfo("purchase"));
    EXPECT_EQ("4111222233334444:987", ShopInfo("decrypted"));
    // The reply: the order number, the currency and the amounts.
    const NetCliStoreWords & reply = Receipt();
    EXPECT_EQ(5001u, reply.w2);
    EXPECT_EQ(0u, reply.w3);
    const float subtotal = RealmPrice(18, 0) + 2 * RealmPrice(3, 0);
    EXPECT_FLOAT_EQ(subtotal, reply.w4);
    EXPECT_FLOAT_EQ(1.0f, reply.w6);
    EXPECT_FLOAT_EQ(subtotal - 1.0f, reply.w8);
    EXPECT_EQ(1u, CountHeard(STORE_MSG_PURCHASE_RESULT));
    // A purchase with an amount at word 6 was made: emptying the cart keeps the discount.
    NotifyPage(STORE_CHILD_CONFIRM, STORE_NOTIFY_OTHER);
    EXPECT_EQ(0u, Cart()->GetDiscount());
}

// The checkout page itself against the realm: its subtotal asked again after a busy
// reply, the card of an option past those of kinds 3 and 5, the billing address, and the
// purchase with what was typed through to the receipt with the realm's order number.
TEST_F(StoreRealmTest, TheCheckoutPagePaysByCardThroughToTheReceipt) {
    LogIn(REALM_STORE_ACCOUNT);
    OpenStore();
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    ASSERT_EQ("", uitest::Realm("auth shop busy"));
    Browse(0);
    Cart()->Add(19);
    Cart()->Add(19);
    Cart()->Add(58);
    NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
    ASSERT_EQ(STORE_STATE_CHECKOUT, State());
    const FrameId checkout = Page(STORE_CHILD_CHECKOUT);
    const FrameId card = FrameGetChild(checkout, STORE_CHECKOUT_CHILD_CARD);
    const FrameId billing = FrameGetChild(checkout, STORE_CHECKOUT_CHILD_BILLING);
    const auto mask = [checkout] {
        uint32_t value = 0;
        FrameSendMsg(checkout, STORE_CHECKOUT_MSG_MASK, nullptr, &value);
        return value;
    };
    ASSERT_TRUE(Wait([&] { return (mask() & STORE_CHECKOUT_SUBTOTAL) != 0; })) << uitest::Realm("auth shop info");
    EXPECT_EQ("2", ShopInfo("quotes")) << "busy once, then the subtotal";
    EXPECT_EQ(std::to_string(StoreGetProductId(19)) + "," + std::to_string(StoreGetProductId(58)) + ":2,1",
        ShopInfo("quote"));
    // The realm's options: kinds 1, 3, 4, 5, 8, 12 and 13; item 1 is the card of kind 4.
    EXPECT_EQ(5u, CtlDropListGetCount(FrameGetChild(card, STORE_CARD_CHILD_CHOICE)));
    Choose(card, STORE_CARD_CHILD_CHOICE, 1);
    TypeInto(card, STORE_CARD_CHILD_NAME, L"Ada Shopper");
    TypeInto(card, STORE_CARD_CHILD_NUMBER, L"4111222233334444");
    TypeInto(card, STORE_CARD_CHILD_CODE, L"9876");
    TypeInto(billing, STORE_BILLING_CHILD_ADDRESS, L"1 Realm Road");
    TypeInto(billing, STORE_BILLING_CHILD_ADDRESS2, L"Flat 2");
    TypeInto(billing, STORE_BILLING_CHILD_CITY, L"Loopback");
    TypeInto(billing, STORE_BILLING_CHILD_POSTAL, L"AB12");
    ASSERT_TRUE(ChooseValue(billing, STORE_BILLING_CHILD_COUNTRY, L"GB"));
    ASSERT_EQ(STORE_CHECKOUT_COMPLETE, mask());
    ASSERT_EQ(STORE_STATES, Status().next);

    NotifyPage(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_DONE);
    ASSERT_TRUE(WaitState(STORE_STATE_CONFIRM)) << uitest::Realm("auth shop info");
    EXPECT_EQ("4111222233334444:9876", ShopInfo("decrypted"));
    const std::string purchase = ShopInfo("purchase");
    EXPECT_NE(std::string::npos, purchase.find(":0,4,0,0,0:4444:Ada%20Shopper:1%20Realm%20Road%0AFlat%202:Loopback:Ot:GB:AB12:"))
        << purchase;
    ExpectReceiptOrder(L"5001");
}

// A direct purchase paid by phone against the realm: the start's phone text, the number
// read back, the receipt; the provider's pages on the realm's host. (The test asks for
// the direct purchase itself: the details page shows no such button for a product the
// catalogue does not list for it.)
TEST_F(StoreRealmTest, APhonePurchaseGoesThroughToItsReceipt) {
    LogIn(REALM_STORE_ACCOUNT);
    OpenStore();
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    Cart()->BuyNow(19);
    ASSERT_EQ(STORE_STATE_PHONE_PAYMENT, State());
    const FrameId page = Page(STORE_CHILD_PHONE_PAYMENT);
    const FrameId form = FrameGetChild(page, STORE_PHONE_CHILD_FORM_1);
    ASSERT_TRUE(Wait([form] { return FrameIsShown(form); })) << uitest::Realm("auth shop info");
    EXPECT_EQ(std::to_string(StoreGetProductId(19)) + ":0", ShopInfo("phonestart"));
    StorePhoneFormStatus status = {};
    FrameSendMsg(form, STORE_PHONE_FORM_MSG_STATUS, nullptr, &status);
    EXPECT_EQ(std::wstring(L"SMS PAY 4455"), status.phone);

    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 0);
    FrameNotifyParent(FrameGetChild(form, STORE_PHONE_FORM_CHILD_TERMS), CTL_TEXTML_NOTIFY_CLICKED, 0, 0);
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 1);
    ASSERT_EQ(1u, uitest::OpenedUrls().size());
    EXPECT_EQ("https://paywin.realm.test/terms.aspx?PaywinID=911", uitest::OpenedUrls()[0]);

    const FrameId number = FrameGetChild(form, STORE_PHONE_FORM_CHILD_NUMBER);
    CtlEditSetText(number, L"07700900123");
    FrameNotifyParent(number, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    FrameNotifyParent(FrameGetChild(form, STORE_PHONE_FORM_CHILD_PAY), CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_TRUE(WaitState(STORE_STATE_CONFIRM)) << uitest::Realm("auth shop info");
    EXPECT_EQ(std::to_string(StoreGetProductId(19)) + ":0:1:07700900123", ShopInfo("phone"));
    ExpectReceiptOrder(L"5001");
}

// A start the realm refuses goes back to where the purchase began, with its dialog.
TEST_F(StoreRealmTest, AFailedPhoneStartGoesBackWithItsDialog) {
    LogIn(REALM_STORE_ACCOUNT);
    OpenStore();
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    ASSERT_EQ("", uitest::Realm("auth shop phone start 7"));
    Cart()->BuyNow(19);
    ASSERT_EQ(STORE_STATE_PHONE_PAYMENT, State());
    ASSERT_TRUE(WaitPage(STORE_CHILD_ERROR_PHONE)) << uitest::Realm("auth shop info");
    EXPECT_EQ(STORE_STATE_START_PAGE, State());
}

// Held replies keep the store waiting until they come; a purchase refused shows its
// dialog and gives the store back when acknowledged.
TEST_F(StoreRealmTest, HeldRepliesWaitAndARefusedPurchaseShowsItsDialog) {
    LogIn(REALM_STORE_ACCOUNT);
    ASSERT_EQ("", uitest::Realm("auth reply late"));
    OpenStore();
    const unsigned before = (unsigned)atoi(uitest::Realm("auth count requests").c_str());
    ASSERT_TRUE(Wait([before] { return (unsigned)atoi(uitest::Realm("auth count requests").c_str()) > before; }));
    EXPECT_TRUE(Page(STORE_CHILD_OPEN_WAIT));
    EXPECT_EQ(STORE_STATE_LINK_NEW, State());
    ASSERT_EQ("", uitest::Realm("auth reply ok"));
    ASSERT_EQ("1", uitest::Realm("auth release"));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));

    ToCheckout();
    ASSERT_EQ("", uitest::Realm("auth shop purchase 45"));
    NotifyPage(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_DONE);
    ASSERT_TRUE(WaitPage(STORE_CHILD_ERROR_PURCHASE));
    EXPECT_EQ(STORE_STATE_CHECKOUT, State());
    EXPECT_FALSE(FrameIsEnabled(m_store));
    FrameNotifyParent(Page(STORE_CHILD_ERROR_PURCHASE), STORE_NOTIFY_DONE, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(m_store));
}

// Catalogues and purchase replies whose currency, discount kind or item count the store
// cannot hold are refused with their dialog.
TEST_F(StoreRealmTest, RepliesOutOfRangeAreRefused) {
    LogIn(REALM_STORE_ACCOUNT);
    static const char * const s_catalogues[] = { "currency 4", "discount 7", "count 79", "count 129" };
    for (const char * setting : s_catalogues) {
        ASSERT_EQ("", uitest::Realm("auth shop " + std::string(setting)));
        OpenStore();
        ASSERT_TRUE(WaitPage(STORE_CHILD_ERROR_CATALOGUE)) << setting;
        EXPECT_EQ(STORE_STATE_LINK_NEW, State()) << setting;
        FrameDestroy(m_store);
        uitest::Realm("auth shop currency 0");
        uitest::Realm("auth shop discount 0");
        uitest::Realm("auth shop count 77");
    }
    uitest::Realm("auth shop count 78");
    OpenStore();
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE)) << "78 items it holds";
    ToCheckout();
    ASSERT_EQ("", uitest::Realm("auth shop replycurrency 4"));
    NotifyPage(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_DONE);
    ASSERT_TRUE(WaitPage(STORE_CHILD_ERROR_PURCHASE));
    EXPECT_EQ(STORE_STATE_CHECKOUT, State());
    ASSERT_FALSE(Broadcasts().empty());
    EXPECT_EQ(STORE_MSG_PURCHASE_RESULT, Broadcasts().back().msgId);
    EXPECT_EQ(0u, Broadcasts().back().value);
}

TEST_F(StoreRealmTest, AProductReachedThroughTheBannerGoesInTheCart) {
    LogIn(REALM_STORE_ACCOUNT);
    ASSERT_EQ("", uitest::Realm("auth shop currency 2"));
    // Flag 0x8: the banner of kind 4 opens store index 61 (product 37).
    OpenStore(7, 0x8);
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE)) << uitest::Realm("auth shop info");
    const FrameId start = Page(STORE_CHILD_START_PAGE);
    ASSERT_TRUE(start);
    FrameNotifyParent(FrameGetChild(start, STORE_START_CHILD_BANNER), STORE_NOTIFY_DONE, 0, 0);
    ASSERT_EQ(STORE_STATE_STORE_START + (int)ConstStoreGetEntry(61).category, State());
    const FrameId browse = Page(STORE_CHILD_STORE);
    ASSERT_TRUE(browse);
    StoreBrowseStatus status = {};
    FrameSendMsg(browse, STORE_BROWSE_MSG_STATUS, nullptr, &status);
    EXPECT_EQ(61u, status.featured);
    const FrameId details = CtlViewGetPage(FrameGetChild(browse, STORE_BROWSE_CHILD_PANE_1 + status.pane - 1));
    uint32_t shown = 0;
    FrameSendMsg(details, STORE_DETAILS_MSG_INDEX, nullptr, &shown);
    ASSERT_EQ(61u, shown);
    // Its price in the catalogue's currency.
    TArray<wchar_t> coded;
    FrameSendMsg(FrameGetChild(details, STORE_DETAILS_CHILD_PRICE), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
    StorePriceRecord record = {};
    record.currency = 2;
    record.amount[2] = RealmPrice(37, 2);
    EXPECT_EQ(std::wstring(StoreFormatPrice(record)), std::wstring(coded.Ptr()));

    // Added: the navigation bar opens its list and the picture flies.
    const FrameId add = FrameGetChild(details, STORE_DETAILS_CHILD_ADD);
    ASSERT_TRUE(FrameIsEnabled(add));
    FrameNotifyParent(add, 6, 0, 0);
    EXPECT_EQ(1u, Cart()->GetQuantity(61));
    EXPECT_TRUE(FrameGetChild(browse, STORE_BROWSE_CHILD_FLIGHT));
    const FrameId navBar = Page(STORE_CHILD_NAV_BAR);
    StoreNavBarStatus bar = {};
    FrameSendMsg(navBar, STORE_NAVBAR_MSG_STATUS, nullptr, &bar);
    EXPECT_EQ(1, bar.target);
    // The quantity set in the cart list; checkout is ready.
    const FrameId list = FrameGetChild(navBar, STORE_NAVBAR_CHILD_LIST);
    const FrameId row = CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(list, STORE_CART_LIST_CHILD_VIEW)), 0);
    ASSERT_TRUE(row);
    const FrameId field = FrameGetChild(row, STORE_CART_ROW_CHILD_QUANTITY);
    CtlEditSetText(FrameGetChild(field, UI_CTLLABEL_CHILD_EDIT), L"3");
    FrameNotifyParent(field, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_EQ(3u, Cart()->GetQuantity(61));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(navBar, STORE_NAVBAR_CHILD_CHECKOUT)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(list, STORE_CART_LIST_CHILD_CHECKOUT)));
    EXPECT_EQ(STORE_STATE_CHECKOUT, Status().next);

    // What the account owns (campaign 1: index 0; unlock 15: index 27) cannot be added.
    for (uint32_t owned : { 0u, 27u }) {
        FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(owned), nullptr);
        FrameSendMsg(browse, STORE_BROWSE_MSG_STATUS, nullptr, &status);
        const FrameId pane = CtlViewGetPage(FrameGetChild(browse, STORE_BROWSE_CHILD_PANE_1 + status.pane - 1));
        FrameSendMsg(pane, STORE_DETAILS_MSG_INDEX, nullptr, &shown);
        EXPECT_EQ(owned, shown);
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(pane, STORE_DETAILS_CHILD_ADD))) << owned;
        EXPECT_TRUE(FrameIsShown(FrameGetChild(pane, STORE_DETAILS_CHILD_REASON))) << owned;
    }
}

} // namespace
