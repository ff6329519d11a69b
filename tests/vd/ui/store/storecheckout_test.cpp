// Card checkout: the subtotal asked for the cart's lines (again a second after the last
// change, and after a busy reply), the completeness the purchase button waits for, the
// card choice of the subtotal's options, the card and billing forms' checks and what
// they write into the purchase record, replies the page cannot hold, the receipt and
// the error line's icon.
#include <string>
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uilocal.h"
#include "storetest.h"

using namespace storetest;

namespace {

const uint32_t CHECKOUT_HOLDER = 960;
const uint32_t NEW_CARD = 0xFFFFFFFF;

NetCliQuote MakeQuote (std::initializer_list<std::pair<uint32_t, uint32_t>> options, uint32_t error = 0) {
    NetCliQuote quote = {};
    quote.words.error = error;
    quote.words.w4 = 12.5f;
    for (const auto & option : options) {
        quote.second[quote.count] = option.first;
        quote.first[quote.count++] = option.second;
    }
    return quote;
}

bool Shown (FrameId form, uint32_t code) {
    return FrameIsShown(FrameGetChild(form, code));
}

class StoreCheckoutTest : public StoreTest {
protected:
    void SetUp () override {
        StoreTest::SetUp();
        StoreSetNetCalls(&RecorderCalls());
    }
    void TearDown () override {
        StoreSetToday(nullptr);
        StoreTest::TearDown();
    }

    // The store at checkout with two lines (store indices 19 and 58), its first subtotal
    // request made.
    void ToCheckout () {
        OpenToStart();
        Browse(0);
        Cart()->Add(19);
        Cart()->Add(58);
        NotifyPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_NOTIFY_CHECKOUT);
        ASSERT_EQ(STORE_STATE_CHECKOUT, State());
        // The store frame tells the page of the cart as it opens: the first request
        // comes a second later.
        Turn(1100);
    }
    FrameId Checkout () const { return Page(STORE_CHILD_CHECKOUT); }
    FrameId Card () const { return FrameGetChild(Checkout(), STORE_CHECKOUT_CHILD_CARD); }
    FrameId Billing () const { return FrameGetChild(Checkout(), STORE_CHECKOUT_CHILD_BILLING); }
    uint32_t Mask () const {
        uint32_t mask = 0;
        FrameSendMsg(Checkout(), STORE_CHECKOUT_MSG_MASK, nullptr, &mask);
        return mask;
    }
    unsigned CountRequests (const char name[]) const {
        unsigned count = 0;
        for (const Request & request : Requests())
            count += request.name == name;
        return count;
    }
    const Request & LastRequest () const { return Requests().back(); }

    // A card form of its own under a recording holder.
    FrameId NewCardForm () {
        const FrameId holder = Holder(CHECKOUT_HOLDER, { 0, 0 }, { 500, 700 });
        return FrameCreate(holder, 0x300, STORE_CHECKOUT_CHILD_CARD, StoreCardFormProc, nullptr, nullptr);
    }
    FrameId NewBillingForm () {
        const FrameId holder = Holder(CHECKOUT_HOLDER, { 0, 0 }, { 500, 700 });
        return FrameCreate(holder, 0x300, STORE_CHECKOUT_CHILD_BILLING, StoreBillingFormProc, nullptr, nullptr);
    }
};

TEST_F(StoreCheckoutTest, TheSubtotalFollowsTheCartAndWaitsOutABusyReply) {
    ToCheckout();
    ASSERT_EQ(1u, CountRequests("quote"));
    const uint32_t id19 = StoreGetProductId(19), id58 = StoreGetProductId(58);
    EXPECT_EQ((std::vector<uint32_t> { 2, id19, id58, 1, 1 }), LastRequest().values);
    EXPECT_EQ(STORE_CHECKOUT_QUANTITIES, Mask());
    Post(NET_RESULT_QUOTE, MakeQuote({ { 1, NEW_CARD } }));
    EXPECT_EQ(STORE_CHECKOUT_QUANTITIES | STORE_CHECKOUT_SUBTOTAL, Mask());

    // Two changes half a second apart: the subtotal bit goes at once, one request a
    // second after the last, without the line of quantity 0.
    Cart()->SetQuantity(58, 3);
    EXPECT_EQ(STORE_CHECKOUT_QUANTITIES, Mask());
    Turn(500);
    Cart()->SetQuantity(58, 0);
    Turn(900);
    EXPECT_EQ(1u, CountRequests("quote"));
    Turn(200);
    ASSERT_EQ(2u, CountRequests("quote"));
    EXPECT_EQ((std::vector<uint32_t> { 1, id19, 1 }), LastRequest().values);
    EXPECT_EQ(0u, Mask() & STORE_CHECKOUT_QUANTITIES) << "a line of quantity 0 keeps the purchase off";

    // Busy: asked again a second later, with no dialog.
    Post(NET_RESULT_QUOTE, MakeQuote({}, STORE_ERROR_BUSY));
    EXPECT_FALSE(FrameGetChild(Checkout(), STORE_CHECKOUT_CHILD_ERROR));
    Turn(1100);
    EXPECT_EQ(3u, CountRequests("quote"));
    EXPECT_EQ(0u, Mask() & STORE_CHECKOUT_SUBTOTAL);
    // Any other error: the page's dialog.
    Post(NET_RESULT_QUOTE, MakeQuote({}, 12));
    EXPECT_TRUE(FrameGetChild(Checkout(), STORE_CHECKOUT_CHILD_ERROR));
}

// Replies of a currency or an option count past the tables, or too short, are dropped
// with the page's dialog; a seeded run of random replies never ends the program.
TEST_F(StoreCheckoutTest, SubtotalRepliesItCannotHoldAreDropped) {
    ToCheckout();
    NetCliQuote currency = MakeQuote({ { 1, NEW_CARD } });
    currency.words.w3 = NET_SHOP_CURS;
    NetCliQuote options = MakeQuote({});
    options.count = NET_SHOP_CARDS;
    for (uint32_t i = 0; i < NET_QUOTE_ITEMS; ++i)
        options.second[i] = 1;
    for (const NetCliQuote & quote : { currency, options }) {
        UiDestroyChild(Checkout(), STORE_CHECKOUT_CHILD_ERROR);
        Post(NET_RESULT_QUOTE, quote);
        EXPECT_TRUE(FrameGetChild(Checkout(), STORE_CHECKOUT_CHILD_ERROR));
        EXPECT_EQ(0u, Mask() & STORE_CHECKOUT_SUBTOTAL);
        EXPECT_EQ(0u, CtlDropListGetCount(FrameGetChild(Card(), STORE_CARD_CHILD_CHOICE)));
    }
    Post(NET_RESULT_QUOTE, &options, 8);
    EXPECT_EQ(0u, Mask() & STORE_CHECKOUT_SUBTOTAL);

    const uint32_t seed = 0x5EED60;
    printf("subtotal fuzz seed %u\n", seed);
    uint32_t state = seed;
    const auto next = [&state] { state = state * 1103515245u + 12345u; return state >> 8; };
    for (unsigned round = 0; round < 200; ++round) {
        uint32_t words[sizeof(NetCliQuote) / 4];
        for (uint32_t & word : words)
            word = next() % 4 ? next() % 20 : next() << 8 ^ next();
        words[0] = next() % 3 ? 0 : words[0];
        const unsigned bytes = next() % 8 ? (unsigned)sizeof(words) : next() % sizeof(words);
        Post(NET_RESULT_QUOTE, words, bytes);
        if (round % 10 == 0)
            FrameSendMsg(Card(), STORE_CARD_MSG_RESET, nullptr, nullptr);
    }
    EXPECT_TRUE(Checkout());
}

// Options of kinds 3 and 5 get no item; every item reads its own option's kind. A card
// on file is chosen at once; a second reply keeps the list.
TEST_F(StoreCheckoutTest, TheCardChoiceReadsEachItemsOwnOption) {
    const FrameId form = NewCardForm();
    const NetCliQuote quote = MakeQuote({ { 1, NEW_CARD }, { 3, NEW_CARD }, { 4, NEW_CARD }, { 5, NEW_CARD },
        { 8, 77 }, { 13, NEW_CARD } });
    FrameSendMsg(form, STORE_CARD_MSG_OPTIONS, (void *)&quote, nullptr);
    const FrameId list = FrameGetChild(form, STORE_CARD_CHILD_CHOICE);
    ASSERT_EQ(4u, CtlDropListGetCount(list));
    EXPECT_EQ(2u, CtlDropListGetSelection(list)) << "the card on file";
    EXPECT_TRUE(Shown(form, STORE_CARD_CHILD_NO_START));
    const NetCliQuote other = MakeQuote({ { 2, NEW_CARD } });
    FrameSendMsg(form, STORE_CARD_MSG_OPTIONS, (void *)&other, nullptr);
    EXPECT_EQ(4u, CtlDropListGetCount(list));

    // Item 1 is the option of kind 4, past the one of kind 3.
    Choose(form, STORE_CARD_CHILD_CHOICE, 1);
    TypeInto(form, STORE_CARD_CHILD_NAME, L"Ada Shopper");
    TypeInto(form, STORE_CARD_CHILD_NUMBER, L"4111222233334444");
    TypeInto(form, STORE_CARD_CHILD_CODE, L"123");
    EXPECT_EQ(0, LastDone()) << "kind 4 wants four digits";
    TypeInto(form, STORE_CARD_CHILD_CODE, L"1234");
    EXPECT_EQ(1, LastDone());
    StorePurchaseRecord record = {};
    FrameSendMsg(form, STORE_CARD_MSG_FILL, &record, nullptr);
    EXPECT_EQ(4u, record.cardKind);
    EXPECT_EQ(std::wstring(L"1234"), record.securityCode);
    EXPECT_EQ(std::wstring(L"Ada Shopper"), record.name);

    // Kind 13 needs nothing.
    Choose(form, STORE_CARD_CHILD_CHOICE, 3);
    EXPECT_EQ(1, LastDone());
    for (uint32_t code = 0; code <= STORE_CARD_CHILD_START_YEAR; ++code)
        EXPECT_FALSE(Shown(form, code)) << code;
}

// The checks of each card kind, in a table: the fields typed, the dates chosen, and
// whether the card part is complete.
TEST_F(StoreCheckoutTest, EachCardKindChecksItsOwnFields) {
    const StoreDate today = { 2026, 6, 15 };
    StoreSetToday(&today);
    struct Case {
        uint32_t        kind;
        const wchar_t * code;
        uint32_t        expiryMonth, expiryYear, startMonth, startYear;   // list positions
        bool            noStart;
        bool            extras;
        int             complete;
    };
    // Expiry years run from 2026, start years from 2000 (2026 at position 26).
    const Case cases[] = {
        { 1, L"12", 0, 0, 0, 0, false, false, 0 },
        { 1, L"123", 0, 0, 0, 0, false, false, 1 },
        { 4, L"123", 0, 0, 0, 0, false, false, 0 },
        { 9, L"123", 4, 0, 4, 26, false, false, 0 },      // start month not before expiry
        { 9, L"123", 4, 0, 3, 26, false, false, 1 },
        { 9, L"123", 0, 0, 0, 25, false, false, 1 },
        { 8, L"123", 4, 0, 6, 26, false, false, 0 },
        { 8, L"123", 4, 0, 6, 26, true, false, 1 },       // no start date to check
        { 12, L"123", 0, 0, 0, 0, false, false, 0 },
        { 12, L"123", 0, 0, 0, 0, false, true, 1 },
    };
    for (const Case & c : cases) {
        const FrameId form = NewCardForm();
        const NetCliQuote quote = MakeQuote({ { c.kind, NEW_CARD } });
        FrameSendMsg(form, STORE_CARD_MSG_OPTIONS, (void *)&quote, nullptr);
        TypeInto(form, STORE_CARD_CHILD_NAME, L"Ada");
        TypeInto(form, STORE_CARD_CHILD_NUMBER, L"4111");
        Choose(form, STORE_CARD_CHILD_EXPIRY_MONTH, c.expiryMonth);
        Choose(form, STORE_CARD_CHILD_EXPIRY_YEAR, c.expiryYear);
        Choose(form, STORE_CARD_CHILD_START_MONTH, c.startMonth);
        Choose(form, STORE_CARD_CHILD_START_YEAR, c.startYear);
        if (c.noStart)
            Check(form, STORE_CARD_CHILD_NO_START, true);
        if (c.extras)
            for (uint32_t code = STORE_CARD_CHILD_EXTRA1; code <= STORE_CARD_CHILD_EXTRA3; ++code)
                TypeInto(form, code, L"77");
        TypeInto(form, STORE_CARD_CHILD_CODE, c.code);
        EXPECT_EQ(c.complete, LastDone()) << "kind " << c.kind << " code " << std::string(c.code, c.code + StrLen(c.code));
        StorePurchaseRecord record = {};
        FrameSendMsg(form, STORE_CARD_MSG_FILL, &record, nullptr);
        EXPECT_EQ(c.kind, record.cardKind);
        if (c.kind == 8 && c.noStart) {
            EXPECT_EQ(0u, record.startMonth);
            EXPECT_EQ(0u, record.startYear);
            EXPECT_FALSE(FrameIsEnabled(FrameGetChild(form, STORE_CARD_CHILD_START_YEAR)));
        }
        if (c.kind == 9 && c.complete) {
            EXPECT_EQ(c.startMonth + 1, record.startMonth);
            EXPECT_EQ((2000 + c.startYear) % 100, record.startYear);
        }
        const std::wstring expiry = c.kind == 12 ? L"" : c.expiryMonth == 4 ? L"05/2026" : L"01/2026";
        EXPECT_EQ(expiry, record.expiry) << "kind " << c.kind;
        if (c.extras) {
            EXPECT_EQ(std::wstring(L"77"), record.extra3);
        }
        FrameDestroy(FrameGetParent(form));
    }
}

// "Ot" opens the region, "US" the state list and its "Ot" the state name; the two
// address lines join within 64 characters.
TEST_F(StoreCheckoutTest, TheBillingFormFollowsItsCountryAndState) {
    const FrameId form = NewBillingForm();
    EXPECT_FALSE(Shown(form, STORE_BILLING_CHILD_REGION));
    EXPECT_FALSE(Shown(form, STORE_BILLING_CHILD_STATE));
    const std::wstring first(31, L'a'), second(31, L'b');
    TypeInto(form, STORE_BILLING_CHILD_ADDRESS, first.c_str());
    TypeInto(form, STORE_BILLING_CHILD_ADDRESS2, second.c_str());
    TypeInto(form, STORE_BILLING_CHILD_CITY, L"Loopback");
    TypeInto(form, STORE_BILLING_CHILD_POSTAL, L"AB12");
    EXPECT_EQ(0, LastDone()) << "no country chosen";
    ASSERT_TRUE(ChooseValue(form, STORE_BILLING_CHILD_COUNTRY, L"GB"));
    EXPECT_EQ(1, LastDone());
    StorePurchaseRecord record = {};
    FrameSendMsg(form, STORE_BILLING_MSG_FILL, &record, nullptr);
    EXPECT_EQ(first + L"\n" + second, std::wstring(record.address));
    EXPECT_EQ(std::wstring(L"Ot"), record.stateCode);
    EXPECT_EQ(std::wstring(L"GB"), record.countryCode);

    TypeInto(form, STORE_BILLING_CHILD_ADDRESS2, (second + L"bb").c_str());
    record = {};
    FrameSendMsg(form, STORE_BILLING_MSG_FILL, &record, nullptr);
    EXPECT_EQ(63u, StrLen(record.address)) << "the joined address is cut at 64";

    ASSERT_TRUE(ChooseValue(form, STORE_BILLING_CHILD_COUNTRY, L"US"));
    EXPECT_TRUE(Shown(form, STORE_BILLING_CHILD_STATE));
    EXPECT_TRUE(Shown(form, STORE_BILLING_CHILD_STATE_LABEL));
    ASSERT_TRUE(ChooseValue(form, STORE_BILLING_CHILD_STATE, L"Ot"));
    EXPECT_TRUE(Shown(form, STORE_BILLING_CHILD_STATE_NAME));
    EXPECT_EQ(0, LastDone()) << "the state name is wanted";
    TypeInto(form, STORE_BILLING_CHILD_STATE_NAME, L"Province");
    EXPECT_EQ(1, LastDone());
    ASSERT_TRUE(ChooseValue(form, STORE_BILLING_CHILD_STATE, L"AK"));
    EXPECT_FALSE(Shown(form, STORE_BILLING_CHILD_STATE_NAME));
    record = {};
    FrameSendMsg(form, STORE_BILLING_MSG_FILL, &record, nullptr);
    EXPECT_EQ(std::wstring(L"AK"), record.stateCode);
    EXPECT_EQ(std::wstring(), record.stateName);

    // The realm's country table has no "Ot": the test lists one to choose.
    CtlDropListAddItem(FrameGetChild(form, STORE_BILLING_CHILD_COUNTRY), L"Ot", StoreCodeValue(L"Ot"));
    ASSERT_TRUE(ChooseValue(form, STORE_BILLING_CHILD_COUNTRY, L"Ot"));
    EXPECT_TRUE(Shown(form, STORE_BILLING_CHILD_REGION));
    EXPECT_FALSE(Shown(form, STORE_BILLING_CHILD_STATE));
    EXPECT_EQ(0, LastDone()) << "the region is wanted";
    TypeInto(form, STORE_BILLING_CHILD_REGION, L"North");
    EXPECT_EQ(1, LastDone());
    record = {};
    FrameSendMsg(form, STORE_BILLING_MSG_FILL, &record, nullptr);
    EXPECT_EQ(std::wstring(L"North"), record.region);
    EXPECT_EQ(std::wstring(L"Ot"), record.countryCode);
}

// The forms' labelled fields line up: their labels share one column as wide as the
// widest shown label, so every edit box starts at the same x.
TEST_F(StoreCheckoutTest, LabelledRowsShareOneLabelColumn) {
    const FrameId holder = Holder(CHECKOUT_HOLDER, { 0, 0 }, { 500, 700 });
    const wchar_t * const labels[] = { L"City", L"A much longer label", L"Post" };
    const uint32_t codes[] = { 0, 1, 2 };
    for (uint32_t code : codes) {
        const std::wstring coded = TextEncode(8, TEXT_PARAM_STR_FIRST, labels[code], 0);
        const UiCtlLabelEditParam param = { 0, coded.c_str() };
        FrameCreate(holder, 0x300, code, UiCtlLabelEditProc, (void *)&param, nullptr);
    }
    const auto labelWidth = [&](uint32_t code) { return UiCtlGetPreferredSize(FrameGetChild(holder, code)).w; };
    ASSERT_TRUE(Until([&] { return labelWidth(0) > 0 && labelWidth(1) > labelWidth(0) && labelWidth(2) > 0; }));
    StoreLayoutRows(holder, 500, 700, codes, ARRSIZE(codes), true);
    Turn();
    float editX[ARRSIZE(codes)];
    for (uint32_t code : codes) {
        FramePointF at = {};
        FrameMapPointBetween(&at, FrameGetChild(FrameGetChild(holder, code), UI_CTLLABEL_CHILD_EDIT), { 0, 0 }, holder);
        editX[code] = at.x;
    }
    EXPECT_FLOAT_EQ(editX[1], editX[0]);
    EXPECT_FLOAT_EQ(editX[1], editX[2]);
    EXPECT_GT(editX[1], labelWidth(1)) << "the boxes start past the widest label";
}

// The forms' layouts place every child they show (the country's label, the card art,
// the kind 8 card's mark, the phone form's marks among them): none is left where it was
// put before the layout ran.
TEST_F(StoreCheckoutTest, TheFormsPlaceEveryChildTheyShow) {
    const FrameId holder = Holder(CHECKOUT_HOLDER, { 0, 0 }, { 600, 900 });
    const FrameId card = FrameCreate(holder, 0x300, 1, StoreCardFormProc, nullptr, nullptr);
    const NetCliQuote quote = MakeQuote({ { STORE_CARD_MAESTRO, NEW_CARD } });
    FrameSendMsg(card, STORE_CARD_MSG_OPTIONS, (void *)&quote, nullptr);
    ASSERT_TRUE(Shown(card, 17)) << "the kind 8 card's mark";
    const FrameId billing = FrameCreate(holder, 0x300, 2, StoreBillingFormProc, nullptr, nullptr);
    const FrameId phone = FrameCreate(holder, 0x300, 3, StorePhoneFormProc, nullptr, nullptr);
    const struct {
        FrameId  form;
        uint32_t children;
        const char * name;
    } forms[] = { { card, STORE_CARD_CHILDREN, "card" }, { billing, STORE_BILLING_CHILD_STATE + 1, "billing" },
                  { phone, STORE_PHONE_FORM_CHILD_HELP, "phone" } };
    const FramePointF away = { -5000, -5000 };
    for (const auto & form : forms) {
        for (uint32_t code = 0; code < form.children; ++code)
            if (const FrameId child = FrameGetChild(form.form, code))
                FrameSetRect(child, away, { 400, 200 });
        FrameInvalidateLayout(form.form);
    }
    Turn();
    for (const auto & form : forms)
        for (uint32_t code = 0; code < form.children; ++code) {
            const FrameId child = FrameGetChild(form.form, code);
            if (!child || !FrameIsShown(child))
                continue;
            FramePointF at = {};
            FrameGetRects(child, &at, nullptr, nullptr, nullptr);
            EXPECT_GT(at.x, away.x) << form.name << " child " << code;
        }
}

// Filled forms complete the page; the purchase carries what was typed, and a
// successful one resets the card part.
TEST_F(StoreCheckoutTest, CompleteFormsSendThePurchaseTheyFilled) {
    ToCheckout();
    Post(NET_RESULT_QUOTE, MakeQuote({ { 1, NEW_CARD }, { 3, NEW_CARD }, { 2, NEW_CARD } }));
    Choose(Card(), STORE_CARD_CHILD_CHOICE, 1);
    TypeInto(Card(), STORE_CARD_CHILD_NAME, L"Ada Shopper");
    TypeInto(Card(), STORE_CARD_CHILD_NUMBER, L"4111222233334444");
    TypeInto(Card(), STORE_CARD_CHILD_CODE, L"987");
    EXPECT_EQ(STORE_CHECKOUT_COMPLETE & ~STORE_CHECKOUT_BILLING, Mask());
    EXPECT_NE(STORE_STATES, Status().next);
    TypeInto(Billing(), STORE_BILLING_CHILD_ADDRESS, L"1 Realm Road");
    TypeInto(Billing(), STORE_BILLING_CHILD_CITY, L"Loopback");
    TypeInto(Billing(), STORE_BILLING_CHILD_POSTAL, L"AB12");
    ASSERT_TRUE(ChooseValue(Billing(), STORE_BILLING_CHILD_COUNTRY, L"DE"));
    EXPECT_EQ(STORE_CHECKOUT_COMPLETE, Mask());
    EXPECT_EQ(STORE_STATES, Status().next) << "the purchase button may be used";

    NotifyPage(STORE_CHILD_CHECKOUT_NEXT, STORE_NOTIFY_DONE);
    ASSERT_EQ(1u, CountRequests("purchase"));
    const Request & purchase = LastRequest();
    const uint32_t id19 = StoreGetProductId(19), id58 = StoreGetProductId(58);
    EXPECT_EQ((std::vector<uint32_t> { 2, id19, id58, 1, 1, 0, 2, 0, 0, 0 }), purchase.values);
    EXPECT_EQ(L"Ada Shopper", purchase.texts[0]);
    EXPECT_EQ(L"1 Realm Road", purchase.texts[1]);
    EXPECT_EQ(L"DE", purchase.texts[4]);
    EXPECT_EQ(L"4111222233334444", purchase.texts[5]);
    EXPECT_EQ(L"987", purchase.texts[13]);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(Checkout(), STORE_CHECKOUT_CHILD_CART)));

    NetCliStoreWords reply = {};
    reply.w2 = 5001;
    Post(NET_RESULT_PURCHASE, reply);
    ASSERT_EQ(STORE_STATE_CONFIRM, State());
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(Checkout(), STORE_CHECKOUT_CHILD_CART)));
    EXPECT_EQ(0u, Mask() & (STORE_CHECKOUT_CARD | STORE_CHECKOUT_QUANTITIES));
    EXPECT_EQ(0u, CtlDropListGetCount(FrameGetChild(Card(), STORE_CARD_CHILD_CHOICE)));
    // The receipt names the order; its buttons continue shopping or close.
    TArray<wchar_t> text;
    const FrameId receipt = Page(STORE_CHILD_CONFIRM);
    CtlTextGetCodedText(FrameGetChild(receipt, STORE_RECEIPT_CHILD_TEXT), &text);
    EXPECT_EQ(std::wstring(TextEncode(34894, TEXT_PARAM_STR_FIRST, L"5001", 0)), std::wstring(text.Ptr()));
    FrameNotifyParent(FrameGetChild(receipt, STORE_RECEIPT_CHILD_CONTINUE), CTLBTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(STORE_STATE_START_PAGE, State());
}

TEST_F(StoreCheckoutTest, ThePageTimesOutAfterTenIdleMinutes) {
    ToCheckout();
    TypeInto(Billing(), STORE_BILLING_CHILD_CITY, L"Loopback");
    Turn(599000);
    EXPECT_FALSE(Page(STORE_CHILD_TIMEOUT));
    Turn(2000);
    EXPECT_TRUE(Page(STORE_CHILD_TIMEOUT));
}

TEST_F(StoreCheckoutTest, TheErrorLineSwitchesItsIconAndKeepsItsText) {
    const FrameId holder = Holder(CHECKOUT_HOLDER, { 0, 0 }, { 300, 60 });
    const uintptr_t text = 41043;
    const FrameId line = FrameCreate(holder, 0x300, 0, StoreErrorProc, (void *)text, nullptr);
    uint32_t icon = 0;
    FrameSendMsg(line, STORE_ERROR_MSG_ICON, nullptr, &icon);
    EXPECT_EQ(1u, icon);
    TArray<wchar_t> before, after;
    CtlTextGetCodedText(FrameGetChild(line, STORE_ERROR_CHILD_TEXT), &before);
    FrameSendMsg(line, STORE_ERROR_MSG_SET, StoreMsgValue(0), nullptr);
    FrameSendMsg(line, STORE_ERROR_MSG_ICON, nullptr, &icon);
    EXPECT_EQ(1u, icon);
    FrameSendMsg(line, STORE_ERROR_MSG_SET, StoreMsgValue(1), nullptr);
    FrameSendMsg(line, STORE_ERROR_MSG_ICON, nullptr, &icon);
    EXPECT_EQ(3u, icon);
    CtlTextGetCodedText(FrameGetChild(line, STORE_ERROR_CHILD_TEXT), &after);
    EXPECT_EQ(std::wstring(before.Ptr()), std::wstring(after.Ptr()));
    EXPECT_EQ(std::wstring(TextFromId(41043)), std::wstring(after.Ptr()));
}

} // namespace
