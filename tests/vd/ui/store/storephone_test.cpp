// Payment by phone: method 1 asked for on entry with the tiles hidden, the form of the
// start reply with the server's phone text, the pay button only with a number and not
// while one is on its way, the country kept for a code it does not know, the provider's
// pages by country, kind and product (none for a product the provider does not sell),
// failed or broken start replies going back with their dialog, and a seeded fuzz of
// start and purchase replies.
#include <string>
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "storetest.h"

using namespace storetest;

namespace {

NetCliStoreQueryResult PhoneStart (const wchar_t country[], uint32_t error = 0, uint32_t currency = 0) {
    NetCliStoreQueryResult reply = {};
    reply.error = error;
    reply.value = currency;
    StrCopy(reply.text4, country, ARRSIZE(reply.text4));
    StrCopy(reply.text20, L"SMS PAY 4455", ARRSIZE(reply.text20));
    StrCopy(reply.text16, L"0906 555 0101", ARRSIZE(reply.text16));
    return reply;
}

class StorePhoneTest : public StoreTest {
protected:
    void SetUp () override {
        StoreTest::SetUp();
        StoreSetNetCalls(&RecorderCalls());
    }
    // The store at the phone page for a direct purchase of a store index.
    void ToPhone (uint32_t index = 19) {
        OpenToStart();
        Cart()->BuyNow(index);
        ASSERT_EQ(STORE_STATE_PHONE_PAYMENT, State());
    }
    FrameId PhonePage () const { return Page(STORE_CHILD_PHONE_PAYMENT); }
    FrameId Form (uint32_t method) const { return FrameGetChild(PhonePage(), STORE_PHONE_CHILD_FORM_0 + method); }
    StorePhonePageStatus PageStatus () const {
        StorePhonePageStatus status = {};
        FrameSendMsg(PhonePage(), STORE_PHONE_MSG_STATUS, nullptr, &status);
        return status;
    }
    StorePhoneFormStatus FormStatus (uint32_t method) const {
        StorePhoneFormStatus status = {};
        FrameSendMsg(Form(method), STORE_PHONE_FORM_MSG_STATUS, nullptr, &status);
        return status;
    }
    void ClickLink (uint32_t method, uint32_t code) {
        FrameNotifyParent(FrameGetChild(Form(method), code), CTL_TEXTML_NOTIFY_CLICKED, 0, 0);
    }
};

TEST_F(StorePhoneTest, EnteringAsksForMethodOneAndThePayButtonWaitsForANumber) {
    ToPhone();
    ASSERT_EQ("phonestart", Requests().back().name);
    EXPECT_EQ((std::vector<uint32_t> { StoreGetProductId(19), 0 }), Requests().back().values);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_TILE_0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_TILE_1)));
    EXPECT_TRUE(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_WAIT));
    EXPECT_FALSE(FrameIsEnabled(PhonePage()));
    EXPECT_EQ(1u, PageStatus().method);

    Post(NET_RESULT_STORE_QUERY, PhoneStart(L"GB"));
    EXPECT_FALSE(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_WAIT));
    EXPECT_TRUE(FrameIsEnabled(PhonePage()));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_TILE_0)));
    EXPECT_TRUE(FrameIsShown(Form(1)));
    EXPECT_FALSE(FrameIsShown(Form(0)));
    EXPECT_EQ(std::wstring(L"SMS PAY 4455"), FormStatus(1).phone);
    TArray<wchar_t> coded;
    FrameSendMsg(FrameGetChild(Form(1), STORE_PHONE_FORM_CHILD_INSTRUCTION), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr,
        &coded);
    EXPECT_EQ(std::wstring(TextEncode(77599, TEXT_PARAM_STR_FIRST, L"SMS PAY 4455", 0)), std::wstring(coded.Ptr()));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Form(1), STORE_PHONE_FORM_CHILD_HELP_LINK)));

    const FrameId pay = FrameGetChild(Form(1), STORE_PHONE_FORM_CHILD_PAY);
    const FrameId number = FrameGetChild(Form(1), STORE_PHONE_FORM_CHILD_NUMBER);
    EXPECT_FALSE(FrameIsEnabled(pay)) << "empty";
    CtlEditSetText(number, L"07700900123");
    FrameNotifyParent(number, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(pay));
    FrameNotifyParent(pay, CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_EQ("phonepurchase", Requests().back().name);
    EXPECT_EQ((std::vector<uint32_t> { StoreGetProductId(19), 0, 1 }), Requests().back().values);
    EXPECT_EQ(L"07700900123", Requests().back().texts[0]);
    EXPECT_FALSE(FrameIsEnabled(pay)) << "while the number is on its way";
    EXPECT_FALSE(FrameIsEnabled(number));
    EXPECT_EQ(1u, CountHeard(STORE_MSG_PURCHASE_SENT));
    EXPECT_FALSE(FrameIsEnabled(m_store));

    // A failed purchase leaves the form ready for another number.
    PostError(NET_RESULT_PHONE_REQUEST, 45);
    EXPECT_TRUE(Page(STORE_CHILD_ERROR_PURCHASE));
    EXPECT_TRUE(FrameIsEnabled(number));
    wchar_t left[4];
    CtlEditGetText(number, ARRSIZE(left), left);
    EXPECT_EQ(std::wstring(), left);
    NetCliStoreWords reply = {};
    reply.w2 = 77;
    Post(NET_RESULT_PHONE_REQUEST, reply);
    EXPECT_EQ(STORE_STATE_CONFIRM, State());
}

// Method 0's form shows the help link and, in "GB", its picture; a start reply of a
// country it does not know keeps the one before.
TEST_F(StorePhoneTest, MethodZerosFormAndAnUnknownCountry) {
    ToPhone();
    Post(NET_RESULT_STORE_QUERY, PhoneStart(L"DE"));
    EXPECT_EQ(1u, FormStatus(1).country);
    FrameNotifyParent(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_TILE_0), STORE_NOTIFY_OTHER, 0, 0);
    ASSERT_EQ("phonestart", Requests().back().name);
    EXPECT_EQ(1u, Requests().back().values[1]) << "method 0 asks with 1";
    Post(NET_RESULT_STORE_QUERY, PhoneStart(L"GB"));
    EXPECT_TRUE(FrameIsShown(Form(0)));
    EXPECT_EQ(std::wstring(L"0906 555 0101"), FormStatus(0).phone);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Form(0), STORE_PHONE_FORM_CHILD_HELP_LINK)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Form(0), 4)));
    ClickLink(0, STORE_PHONE_FORM_CHILD_HELP_LINK);
    EXPECT_TRUE(FrameGetChild(Form(0), STORE_PHONE_FORM_CHILD_HELP));

    FrameNotifyParent(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_TILE_1), STORE_NOTIFY_OTHER, 0, 0);
    Post(NET_RESULT_STORE_QUERY, PhoneStart(L"FR"));
    EXPECT_EQ(1u, FormStatus(1).country) << "FR keeps DE";
    uint32_t chosen = 9;
    FrameNotifyParent(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_TILE_1), STORE_NOTIFY_DONE, 0, (uintptr_t)&chosen);
    EXPECT_EQ(1u, chosen);
    FrameNotifyParent(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_TILE_0), STORE_NOTIFY_DONE, 0, (uintptr_t)&chosen);
    EXPECT_EQ(0u, chosen);
}

// The provider's pages by country, form kind and product entry: "GB" kind 0 has pages
// for two entries only; a product the provider does not sell has none.
TEST_F(StorePhoneTest, ProviderPagesFollowCountryKindAndProduct) {
    const struct {
        uint32_t        index;
        const wchar_t * country;
        uint32_t        method;
        uint32_t        link;
        const char *    url;        // null: nothing opened
    } cases[] = {
        { 19, L"GB", 1, STORE_PHONE_FORM_CHILD_TERMS, "https://paywin.realm.test/terms.aspx?PaywinID=911" },
        { 19, L"GB", 0, STORE_PHONE_FORM_CHILD_PRIVACY, "https://paywin.realm.test/privacy.aspx?PaywinID=921" },
        { 40, L"GB", 0, STORE_PHONE_FORM_CHILD_SUPPORT, "https://paywin.realm.test/support.aspx?PaywinID=922" },
        { 55, L"GB", 0, STORE_PHONE_FORM_CHILD_TERMS, nullptr },
        { 55, L"GB", 1, STORE_PHONE_FORM_CHILD_TERMS, "https://paywin.realm.test/terms.aspx?PaywinID=2102" },
        { 53, L"DE", 1, STORE_PHONE_FORM_CHILD_SUPPORT, "https://paywin.realm.test/support.aspx?PaywinID=2131&langID=2" },
        { 20, L"GB", 1, STORE_PHONE_FORM_CHILD_TERMS, nullptr },
    };
    OpenToStart();
    // Opened without asking, as the player may choose; the opener records them.
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 0);
    for (const auto & c : cases) {
        uitest::OpenedUrls().clear();
        Cart()->BuyNow(c.index);
        if (c.method == 0)
            FrameNotifyParent(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_TILE_0), STORE_NOTIFY_OTHER, 0, 0);
        Post(NET_RESULT_STORE_QUERY, PhoneStart(c.country));
        ClickLink(c.method, c.link);
        if (c.url) {
            ASSERT_EQ(1u, uitest::OpenedUrls().size()) << c.index;
            EXPECT_EQ(c.url, uitest::OpenedUrls()[0]);
        }
        else
            EXPECT_TRUE(uitest::OpenedUrls().empty()) << c.index;
    }
    PrefSetFlag(PREF_FLAG_WARN_URL_GENERIC, 1);
}

// A failed start, and replies the page cannot hold, go back with the dialog of reply
// 190; a seeded run of random start and purchase replies never ends the program.
TEST_F(StorePhoneTest, FailedAndBrokenStartsGoBack) {
    ToPhone();
    const NetCliStoreQueryResult failed = PhoneStart(L"GB", 7), currency = PhoneStart(L"GB", 0, NET_SHOP_CURS);
    for (int round = 0; round < 3; ++round) {
        Cart()->BuyNow(19);
        ASSERT_EQ(STORE_STATE_PHONE_PAYMENT, State()) << round;
        if (round == 0)
            Post(NET_RESULT_STORE_QUERY, failed);
        else if (round == 1)
            Post(NET_RESULT_STORE_QUERY, currency);
        else
            Post(NET_RESULT_STORE_QUERY, &failed, 10);
        EXPECT_EQ(STORE_STATE_START_PAGE, State()) << round;
        EXPECT_TRUE(Page(STORE_CHILD_ERROR_PHONE)) << round;
    }

    const uint32_t seed = 0x5EED190;
    printf("phone fuzz seed %u\n", seed);
    uint32_t state = seed;
    const auto next = [&state] { state = state * 1103515245u + 12345u; return state >> 8; };
    for (unsigned round = 0; round < 200; ++round) {
        if (State() != STORE_STATE_PHONE_PAYMENT) {
            FrameEnable(m_store, true);
            Cart()->BuyNow(19);
        }
        uint8_t bytes[sizeof(NetCliStoreQueryResult)];
        for (uint8_t & byte : bytes)
            byte = (uint8_t)(next() % 3 ? next() % 8 : next());
        if (next() % 2)
            memset(bytes, 0, 4);
        const unsigned size = next() % 6 ? (unsigned)sizeof(bytes) : next() % sizeof(bytes);
        if (next() % 3) {
            // A start on its way for the reply: the other method's.
            const uint32_t other = PageStatus().method == 0 ? 1 : 0;
            FrameNotifyParent(FrameGetChild(PhonePage(), STORE_PHONE_CHILD_TILE_0 + other), STORE_NOTIFY_OTHER, 0, 0);
            Post(NET_RESULT_STORE_QUERY, bytes, size);
        }
        else
            Post(NET_RESULT_PHONE_REQUEST, bytes, size);
    }
    EXPECT_TRUE(m_store);
}

} // namespace
