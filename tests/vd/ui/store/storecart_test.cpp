// The store's cart: its lines and broadcasts, the primary edition, what every account
// and cart may still buy held against the Python model of the rules (store_model.py),
// the faults mended (a missing line, a single-unit line's own group, a full cart's
// cascade), offers and regular prices, the catalogue's tables, regional variants, the
// price texts against numpy's digits, and the totals control.
#include <windows.h>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <sstream>
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "storetest.h"
#include "vd/const/conststore.h"

using namespace storetest;

namespace {

class StoreCartTest : public StoreTest {
protected:
    // The cart's lines as {index, quantity}, in order.
    static std::vector<std::pair<uint32_t, uint32_t>> CartLines (const StoreShopCart & cart) {
        std::vector<std::pair<uint32_t, uint32_t>> lines;
        for (unsigned i = 0; i < cart.GetCount(); ++i)
            lines.push_back({ cart.GetEntry(i).row->entryId, cart.GetEntry(i).quantity });
        return lines;
    }
    static void AddUnits (StoreShopCart * cart, uint32_t index, unsigned units) {
        for (unsigned i = 0; i < units; ++i)
            cart->Add(index);
    }
    static std::wstring Coded (const CodedString * coded) {
        return coded ? std::wstring(coded) : std::wstring();
    }
};

TEST_F(StoreCartTest, AddingAgainRaisesTheQuantityAndRemovalMovesTheLastLineIn) {
    SetAccount(0x1, 0, {});        // the products kept need a campaign
    StoreShopCart cart;
    cart.Add(19);
    cart.Add(19);
    ASSERT_EQ(1u, cart.GetCount());
    EXPECT_EQ(2u, cart.GetQuantity(19));
    ASSERT_EQ(2u, Broadcasts().size());
    EXPECT_EQ(STORE_MSG_LINE_ADDED, Broadcasts()[0].msgId);
    EXPECT_EQ(19u, Broadcasts()[0].value);
    EXPECT_EQ(STORE_MSG_QUANTITY, Broadcasts()[1].msgId);
    EXPECT_EQ(19u, Broadcasts()[1].value);
    EXPECT_EQ(2u, Broadcasts()[1].second);

    cart.Add(58);
    cart.Add(60);
    Broadcasts().clear();
    cart.Remove(19);
    const std::vector<std::pair<uint32_t, uint32_t>> left = { { 60, 1 }, { 58, 1 } };
    EXPECT_EQ(left, CartLines(cart)) << "the former third line is first";
    ASSERT_FALSE(Broadcasts().empty());
    EXPECT_EQ(STORE_MSG_LINE_REMOVED, Broadcasts()[0].msgId);
    EXPECT_EQ(19u, Broadcasts()[0].value);
    EXPECT_EQ(-1, cart.Find(19));
    EXPECT_EQ(0, cart.Find(60));

    // Emptied: each line's index in line order, then the emptied mark once.
    Broadcasts().clear();
    cart.Clear();
    ASSERT_EQ(3u, Broadcasts().size());
    EXPECT_EQ(60u, Broadcasts()[0].value);
    EXPECT_EQ(58u, Broadcasts()[1].value);
    EXPECT_EQ(STORE_INDEX_EMPTIED, Broadcasts()[2].value);
    EXPECT_EQ(0u, cart.GetCount());

    Broadcasts().clear();
    cart.BuyNow(61);
    EXPECT_EQ(61u, cart.GetDirectIndex());
    EXPECT_EQ(StoreGetProductId(61), cart.GetDirectProductId());
    ASSERT_EQ(1u, Broadcasts().size());
    EXPECT_EQ(STORE_MSG_BUY_NOW, Broadcasts()[0].msgId);
}

TEST_F(StoreCartTest, ThePrimaryEditionIsTheFirstKeptAndThenTheFirstInPreference) {
    StoreShopCart cart;
    EXPECT_EQ(STORE_INDEX_NONE, cart.GetPrimary());
    cart.Add(9);
    EXPECT_EQ(9u, cart.GetPrimary());
    cart.Add(8);
    EXPECT_EQ(8u, cart.GetPrimary()) << "the first edition of the preference list in the cart";
    cart.Add(10);
    EXPECT_EQ(8u, cart.GetPrimary()) << "a later edition leaves it";
    cart.Add(14);
    EXPECT_EQ(14u, cart.GetPrimary());
    cart.Add(19);
    EXPECT_EQ(14u, cart.GetPrimary()) << "not an edition";
    cart.Remove(14);
    EXPECT_EQ(8u, cart.GetPrimary()) << "the first remaining edition in preference order";
    cart.Remove(19);
    EXPECT_EQ(8u, cart.GetPrimary());
    cart.Remove(9);
    cart.Remove(8);
    EXPECT_EQ(10u, cart.GetPrimary());
    cart.Remove(10);
    EXPECT_EQ(STORE_INDEX_NONE, cart.GetPrimary());

    // Emptied with a primary: the discount falls to the primary's alone, unless a
    // purchase was made.
    cart.Add(31);
    EXPECT_EQ(0u, cart.GetDiscount());
    cart.Clear();
    EXPECT_EQ(STORE_DISCOUNT_PRIMARY_ONLY, cart.GetDiscount());
    EXPECT_EQ(STORE_INDEX_NONE, cart.GetPrimary());
    StoreShopCart bought;
    NetCliStoreWords reply = {};
    reply.w6 = 1.5f;
    bought.NotePurchase(reply);
    bought.Add(31);
    bought.Clear();
    EXPECT_EQ(0u, bought.GetDiscount());
}

// Every index's allowance with and without the cart's own units and its reason, for the
// model's accounts and carts.
TEST_F(StoreCartTest, AllowanceAndReasonFollowTheModelForEveryIndex) {
    char path[MAX_PATH] = "";
    ASSERT_TRUE(GetEnvironmentVariableA("VD_STORE_MODEL", path, MAX_PATH)) << "store_model.py's file";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::string line;
    unsigned cases = 0, checked = 0;
    std::unique_ptr<StoreShopCart> cart;
    std::string described;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "account") {
            uint64_t access = 0, content = 0;
            unsigned count = 0;
            words >> std::hex >> access >> content >> std::dec >> count;
            std::vector<std::pair<uint16_t, uint16_t>> unlocks;
            for (unsigned i = 0; i < count; ++i) {
                unsigned id = 0, units = 0;
                char colon;
                words >> id >> colon >> units;
                unlocks.push_back({ (uint16_t)id, (uint16_t)units });
            }
            SetAccount(access, content, unlocks);
            described = line;
            ++cases;
        }
        else if (kind == "cart") {
            cart.reset(new StoreShopCart);
            unsigned count = 0;
            words >> count;
            for (unsigned i = 0; i < count; ++i) {
                unsigned index = 0, quantity = 0;
                char colon;
                words >> index >> colon >> quantity;
                AddUnits(cart.get(), index, quantity);
            }
            described += " / " + line;
        }
        else if (kind == "index") {
            ASSERT_TRUE(cart);
            uint32_t index = 0, reason = 0;
            int counted = 0, uncounted = 0;
            words >> index >> counted >> uncounted >> reason;
            EXPECT_EQ(counted, cart->GetAllowance(index, true)) << described << ": index " << index;
            EXPECT_EQ(uncounted, cart->GetAllowance(index, false)) << described << ": index " << index;
            EXPECT_EQ(reason, cart->CanAdd(index)) << described << ": index " << index;
            ++checked;
        }
    }
    EXPECT_GE(cases, 30u);
    EXPECT_EQ(cases * STORE_INDICES, checked);
}

// The amounts as numpy's f32 "%.2f" writes them, in their currency's text.
TEST_F(StoreCartTest, AmountsHaveNumpysDigitsInTheirCurrencysText) {
    char path[MAX_PATH] = "";
    ASSERT_TRUE(GetEnvironmentVariableA("VD_STORE_MODEL", path, MAX_PATH));
    std::ifstream in(path);
    std::string line;
    unsigned amounts = 0;
    while (std::getline(in, line)) {
        if (line.compare(0, 7, "amount "))
            continue;
        std::istringstream words(line.substr(7));
        uint32_t currency = 0, bits = 0;
        std::string digits;
        words >> currency >> std::hex >> bits >> digits;
        float amount;
        memcpy(&amount, &bits, sizeof(amount));
        const TextId id = currency == 2 ? 34889 : currency == 3 ? 34891 : 33142;
        const std::wstring wide(digits.begin(), digits.end());
        const std::wstring expected = Coded(TextEncode(id, TEXT_PARAM_STR_FIRST, wide.c_str(), 0));
        EXPECT_EQ(expected, Coded(StoreFormatAmount(currency, amount))) << line;
        ++amounts;
    }
    EXPECT_GE(amounts, 10u);

    // A price in currency 0 shows currencies 2 and 3 side by side; an offer beside its
    // regular price.
    StorePriceRecord price = { { 1.0f, 2.0f, 12.5f, 4.495f }, 0, 0 };
    const std::wstring both = Coded(TextConcat(TextConcatId(StoreFormatAmount(2, 12.5f), 2),
        TextEncode(34891, TEXT_PARAM_STR_FIRST, L"4.49", 0)));
    EXPECT_EQ(both, Coded(StoreFormatPrice(price)));
    price.currency = 1;
    EXPECT_EQ(Coded(TextEncode(33142, TEXT_PARAM_STR_FIRST, L"2.00", 0)), Coded(StoreFormatPrice(price)));
    price.regular = 9.99f;
    const std::wstring offer = Coded(TextEncode(78936, TEXT_PARAM_CODED_FIRST, StoreFormatAmount(1, 9.99f),
        TEXT_PARAM_CODED_FIRST + 1, StoreFormatAmount(1, 2.0f), 0));
    EXPECT_EQ(offer, Coded(StoreFormatPrice(price)));
}

// The faults mended: a line pressed while it fades out after a cascade removal has no
// line any more; a single-unit product's own line found its own group held and could
// never keep a quantity.
TEST_F(StoreCartTest, AMissingLineIsIgnoredAndSingleUnitLinesKeepTheirQuantity) {
    StoreShopCart cart;
    cart.Add(19);
    Broadcasts().clear();
    cart.Remove(58);
    cart.SetQuantity(58, 3);
    EXPECT_TRUE(Broadcasts().empty());
    EXPECT_EQ(1u, cart.GetCount());

    static const uint32_t s_single[] = { 7, 8, 9, 10, 11, 12, 14, 18, 31, 32, 33, 34, 35, 36, 63, 64, 65, 66, 67 };
    for (uint32_t index : s_single) {
        StoreShopCart alone;
        alone.Add(index);
        alone.SetQuantity(index, 1);
        EXPECT_EQ(1u, alone.GetQuantity(index)) << "index " << index;
        EXPECT_FALSE(alone.IsBlocked()) << "index " << index;
        EXPECT_EQ(STORE_CART_UNAVAILABLE, alone.CanAdd(index)) << "one unit only: index " << index;
    }
    // Another line of the same group still excludes it.
    StoreShopCart both;
    both.Add(7);
    both.Add(8);
    both.SetQuantity(7, 1);
    EXPECT_EQ(0u, both.GetQuantity(7));
    EXPECT_TRUE(both.IsBlocked());
}

TEST_F(StoreCartTest, SetQuantityKeepsToTheAllowance) {
    SetAccount(0x1, 0, { { 89, 10 } });
    static const struct {
        uint32_t index, asked, kept;
    } s_cases[] = {
        { 60, 300, 240 },       // limit 250 less the 10 owned
        { 60, 5, 5 },
        { 58, 9, 4 },           // limit 4
        { 19, 30, 26 },         // limit 26, nothing owned beyond the campaign's grant
        { 0, 2, 0 },            // the campaign is owned
    };
    for (const auto & c : s_cases) {
        StoreShopCart cart;
        cart.Add(c.index);
        cart.SetQuantity(c.index, c.asked);
        EXPECT_EQ(c.kept, cart.GetQuantity(c.index)) << "index " << c.index << " asked " << c.asked;
    }
}

// Removing a product takes along what only it allowed; a full cart is no reason to go.
TEST_F(StoreCartTest, RemovalCascadesToProductsNoLongerAllowed) {
    StoreShopCart cart;
    cart.Add(7);           // a campaign of group 4: any product needing a base is allowed
    cart.Add(49);
    cart.Add(19);
    ASSERT_EQ(STORE_CART_UNAVAILABLE, cart.CanAdd(49));
    cart.Remove(7);
    const std::vector<std::pair<uint32_t, uint32_t>> none = {};
    EXPECT_EQ(none, CartLines(cart)) << "49 and 19 needed a campaign owned or in the cart";

    SetAccount(0x1, 0, {});
    StoreShopCart full;
    AddUnits(&full, 60, 99);
    AddUnits(&full, 58, 4);
    AddUnits(&full, 19, 25);
    full.Add(7);
    ASSERT_EQ(129u, full.GetUnits());
    ASSERT_EQ(STORE_CART_FULL, full.CanAdd(61));
    full.Remove(7);
    const std::vector<std::pair<uint32_t, uint32_t>> kept = { { 60, 99 }, { 58, 4 }, { 19, 25 } };
    EXPECT_EQ(kept, CartLines(full));
}

TEST_F(StoreCartTest, OffersFollowTheStoreFlagsAndThePrimaryEdition) {
    static const struct {
        uint32_t flags;
        uint32_t index;
        bool     offer;
    } s_loose[] = {
        { STORE_FLAG_CAMPAIGN_OFFER, 7, true }, { STORE_FLAG_EDITION_HALF, 7, true }, { 0, 7, false },
        { STORE_FLAG_CAMPAIGN_OFFER, 17, true }, { STORE_FLAG_CAMPAIGN_OFFER, 63, true }, { 0, 63, false },
        { STORE_FLAG_SLOT_OFFER, 19, true }, { STORE_FLAG_STORAGE_OFFER, 49, true }, { STORE_FLAG_STORAGE_OFFER, 87, true },
        { STORE_FLAG_RENAME_OFFER, 61, true }, { STORE_FLAG_SLOT_OFFER, 61, true }, { STORE_FLAG_PACK_OFFER, 79, true },
        { STORE_FLAG_PACK_OFFER, 98, true }, { 0xFFFFFFFF, 20, false }, { STORE_FLAG_PACK_OFFER, 71, false },
    };
    for (const auto & c : s_loose) {
        StoreShopCart cart;
        StoreShopCartSetParam(&cart, c.flags);
        EXPECT_EQ(c.offer, cart.IsOffer(c.index, false)) << "flags " << c.flags << " index " << c.index;
        EXPECT_EQ(c.flags & 0x10, cart.TestFlags(0x10));
    }
    // Strictly, with the half-price flag: the primary edition pays in full and the first
    // other edition in the cart takes the offer.
    StoreShopCart cart;
    StoreShopCartSetParam(&cart, STORE_FLAG_EDITION_HALF);
    EXPECT_FALSE(cart.IsOffer(7, true)) << "no primary, no edition in the cart";
    cart.Add(9);
    EXPECT_FALSE(cart.IsOffer(9, true)) << "the primary";
    EXPECT_TRUE(cart.IsOffer(7, true)) << "none other in the cart: any other edition";
    cart.Add(10);
    ASSERT_EQ(9u, cart.GetPrimary());
    EXPECT_TRUE(cart.IsOffer(10, true));
    EXPECT_FALSE(cart.IsOffer(11, true)) << "10 is the first other edition in the cart";
    // With the primary-only discount only the primary (or, without one, every edition).
    cart.Clear();
    EXPECT_TRUE(cart.IsOffer(7, true));
    cart.Add(9);
    EXPECT_TRUE(cart.IsOffer(9, true));
    EXPECT_FALSE(cart.IsOffer(8, true));
}

TEST_F(StoreCartTest, RegularPricesAreExactF32MatchesInTheCatalogueCurrency) {
    static const struct {
        uint32_t currency;
        float    price, regular;
    } s_cases[] = {
        { 0, 4.99f, 9.99f }, { 1, 7.49f, 9.99f }, { 0, 4.95f, 9.95f }, { 2, 4.99f, 0 }, { 2, 4.49f, 8.99f },
        { 2, 6.74f, 8.99f }, { 3, 2.99f, 5.99f }, { 3, 4.49f, 5.99f }, { 0, 4.990001f, 0 }, { 1, 0, 0 },
    };
    for (const auto & c : s_cases) {
        StoreShopCart cart;
        NetCliShopList * list = new NetCliShopList();
        list->currency = c.currency;
        cart.SetCatalogue(*list);
        delete list;
        EXPECT_EQ(c.regular, cart.GetRegularPrice(c.price)) << "currency " << c.currency << " price " << c.price;
    }
}

// The catalogue's items by product id into every index of that product: the shown
// table first, the second into the table C, the third into the table B; indices of
// products not listed are zero.
TEST_F(StoreCartTest, TheCatalogueFillsEveryIndexOfAProduct) {
    NetCliShopList * list = new NetCliShopList();
    list->currency = 3;
    list->discount = 1;
    list->count = 2;
    list->values[0] = 1;        // store indices 0-5
    list->values[1] = 38;       // store index 58
    for (unsigned g = 0; g < 3; ++g)
        for (unsigned k = 0; k < NET_SHOP_CURS; ++k) {
            list->groups[g][k][0] = 10.0f * (g + 1) + k;
            list->groups[g][k][1] = 100.0f * (g + 1) + k;
        }
    StoreShopCart cart;
    cart.SetCatalogue(*list);
    EXPECT_EQ(3u, cart.GetCurrency());
    EXPECT_EQ(1u, cart.GetDiscount());
    float price[NET_SHOP_CURS];
    for (uint32_t index = 0; index <= 5; ++index) {
        StoreGetPrice(index, price);
        EXPECT_EQ(13.0f, price[3]) << index;
    }
    StoreGetPrice(58, price);
    EXPECT_EQ(101.0f, price[1]);
    StoreGetHalfPrice(58, price);
    EXPECT_EQ(50.5f, price[1]);
    StoreGetPrice(6, price);
    EXPECT_EQ(0.0f, price[0]);
    cart.BuyNow(58);
    cart.GetDirectPriceC(price);
    EXPECT_EQ(202.0f, price[2]);
    cart.GetDirectPriceB(price);
    EXPECT_EQ(302.0f, price[2]);
    // The next catalogue starts from zero.
    list->count = 0;
    cart.SetCatalogue(*list);
    StoreGetPrice(58, price);
    EXPECT_EQ(0.0f, price[1]);
    delete list;
}

TEST_F(StoreCartTest, ProductIdsOfEveryIndex) {
    static const uint32_t s_ids[STORE_INDICES] = {
        1, 1, 1, 1, 1, 1, 15, 2, 2, 2, 2, 2, 2, 16, 13, 17, 23, 21, 32, 3,
        4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 22, 18, 18, 18, 18, 18, 18, 19, 19, 19,
        19, 19, 19, 20, 20, 20, 20, 20, 20, 24, 25, 26, 27, 28, 29, 30, 33, 35, 38, 39,
        36, 37, 41, 40, 42, 43, 44, 45, 46, 47, 48, 50, 49, 51, 52, 53, 54, 55, 56, 57,
        59, 61, 62, 64, 58, 60, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 74, 76, 77,
    };
    for (uint32_t index = 0; index < STORE_INDICES; ++index)
        EXPECT_EQ(s_ids[index], StoreGetProductId(index)) << index;
    EXPECT_EQ(31u, StoreGetProductId(STORE_INDEX_NONE));
    EXPECT_EQ(31u, StoreGetProductId(0xFFFFFFFF));
}

// A new region replaces each line by its product's first row for the region (or for
// every region) in its category's order, and moves the primary edition along.
TEST_F(StoreCartTest, RegionalVariantsReplaceTheLines) {
    ASSERT_EQ(1u, ConstStoreGetRegion(0, 0));
    ASSERT_EQ(2u, ConstStoreGetRegion(2, 0));
    ASSERT_EQ(3u, ConstStoreGetRegion(2, 2));
    ASSERT_EQ(5u, ConstStoreGetRegion(2, 3));
    ASSERT_EQ(4u, ConstStoreGetRegion(2, 4));
    ASSERT_EQ(6u, ConstStoreGetRegion(2, 5));
    ASSERT_EQ(1u, ConstStoreGetRegion(6, 5));
    StoreShopCart cart;
    cart.Add(0);            // product 1, region 1
    cart.Add(7);            // product 2, region 1: the primary edition
    cart.Add(19);           // every region
    SetAccount(0, 0, {}, 2);
    ASSERT_EQ(0u, TextGetLanguage());
    Broadcasts().clear();
    cart.ApplyRegion();
    const std::vector<std::pair<uint32_t, uint32_t>> lines = { { 1, 1 }, { 8, 1 }, { 19, 1 } };
    EXPECT_EQ(lines, CartLines(cart));
    EXPECT_EQ(8u, cart.GetPrimary());
    ASSERT_EQ(4u, Broadcasts().size());
    EXPECT_EQ(STORE_MSG_REGION_REPLACED, Broadcasts()[0].msgId);
    EXPECT_EQ(0u, Broadcasts()[0].value);
    EXPECT_EQ(1u, Broadcasts()[0].second);
    EXPECT_EQ(STORE_MSG_REGION_DONE, Broadcasts()[3].msgId);
    // Its first line in the region already: nothing happens.
    Broadcasts().clear();
    cart.ApplyRegion();
    EXPECT_TRUE(Broadcasts().empty());
    // Two variants of one product in the cart: the one whose variant has a line keeps
    // its own row, so that an index never has two lines.
    StoreShopCart both;
    both.Add(2);            // product 1, region 3
    both.Add(1);            // product 1, region 2
    both.ApplyRegion();
    const std::vector<std::pair<uint32_t, uint32_t>> kept = { { 2, 1 }, { 1, 1 } };
    EXPECT_EQ(kept, CartLines(both));
}

TEST_F(StoreCartTest, TheEditFilterSwallowsAngleBrackets) {
    static std::vector<uint16_t> s_typed;
    const FrameProc below = [] (const FrameMsgHdr & hdr, void * data, void * result) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_CHAR)
            s_typed.push_back(((const FrameCharMsg *)data)->character);
        return FrameDefProc(hdr, data, result);
    };
    s_typed.clear();
    const FrameId edit = FrameCreate(Root(), 0, 951, below, nullptr, nullptr);
    FrameAddClass(edit, StoreEditFilterProc, 0);
    for (wchar_t ch : std::wstring(L"a<b>c")) {
        FrameCharMsg msg = { (uint16_t)ch, 1, 0 };
        FrameMsgHdr hdr = { edit, FRAME_MSG_CHAR, nullptr, 0, 0, 1 };
        StoreEditFilterProc(hdr, &msg, nullptr);
    }
    EXPECT_EQ(std::vector<uint16_t>({ 'a', 'b', 'c' }), s_typed);
    FrameDestroy(edit);
}

// The totals: the subtotal and the total always, the other three only above 0, each
// in the reply's currency.
TEST_F(StoreCartTest, TheTotalsShowTheirRowsByAmount) {
    const FrameId totals = FrameCreate(Root(), 0, 952, StoreCartTotalsProc, nullptr, nullptr);
    NetCliStoreWords words = {};
    words.w3 = 2;
    words.w4 = 10.0f;
    words.w5 = 0;
    words.w6 = 1.25f;
    words.w7 = -1.0f;
    words.w8 = 8.75f;
    FrameSendMsg(totals, STORE_TOTALS_MSG_SET, &words, nullptr);
    const bool shown[STORE_TOTALS_ROWS] = { true, false, true, false, true };
    for (uint32_t row = 0; row < STORE_TOTALS_ROWS; ++row) {
        EXPECT_EQ(shown[row], FrameIsShown(FrameGetChild(totals, row))) << row;
        EXPECT_EQ(shown[row], FrameIsShown(FrameGetChild(totals, STORE_TOTALS_CHILD_LABEL + row))) << row;
    }
    TArray<wchar_t> coded;
    FrameSendMsg(FrameGetChild(totals, 2), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
    ASSERT_TRUE(coded.Count());
    EXPECT_EQ(Coded(StoreFormatAmount(2, 10.0f)), std::wstring(coded.Ptr()));
    FrameSendMsg(FrameGetChild(totals, 0), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
    EXPECT_EQ(Coded(StoreFormatAmount(2, 1.25f)), std::wstring(coded.Ptr()));
    for (int i = 0; i < 3; ++i)
        Turn();
    FrameSizeF size;
    FrameMeasure(totals, &size, { 0, 0 });
    EXPECT_GT(size.w, 0);
    EXPECT_GT(size.h, 0);
    FrameDestroy(totals);
}

// Laid out from the top in the order subtotal, the two optional rows, the third optional
// row and the total, a hidden row leaving no gap: labels at the left, the values in a
// right-hand column as wide as the widest, half a line between rows; the measure holds
// the widest row and every row's height with its half line.
TEST_F(StoreCartTest, TheTotalsStackTheirShownRowsFromTheTop) {
    const FrameId totals = FrameCreate(Root(), 0, 953, StoreCartTotalsProc, nullptr, nullptr);
    NetCliStoreWords words = {};
    words.w3 = 1;
    words.w4 = 1234.5f;
    words.w5 = 0;                   // child 1's row hidden
    words.w6 = 2.0f;
    words.w7 = 3.25f;
    words.w8 = 7.0f;
    FrameSendMsg(totals, STORE_TOTALS_MSG_SET, &words, nullptr);
    const FrameSizeF area = { 500, 400 };
    FrameSetRect(totals, { 0, 0 }, area);
    for (int i = 0; i < 3; ++i)
        Turn();

    const float line = FrameGetTextHeight(totals);
    ASSERT_GT(line, 0);
    const uint32_t order[] = { 2, 0, 3, 4 };
    float valueWidth = 0, widest = 0, heights = 0;
    for (uint32_t child : order) {
        FrameSizeF label, value;
        FrameMeasure(FrameGetChild(totals, STORE_TOTALS_CHILD_LABEL + child), &label, { 0, 0 });
        FrameMeasure(FrameGetChild(totals, child), &value, { 0, 0 });
        valueWidth = std::max(valueWidth, value.w);
        widest = std::max(widest, label.w + value.w);
        heights += std::max(label.h, value.h);
    }
    float top = area.h;
    for (uint32_t child : order) {
        FramePointF labelAt, valueAt;
        FrameSizeF labelSize, valueSize;
        FrameGetRects(FrameGetChild(totals, STORE_TOTALS_CHILD_LABEL + child), &labelAt, &labelSize, nullptr, nullptr);
        FrameGetRects(FrameGetChild(totals, child), &valueAt, &valueSize, nullptr, nullptr);
        EXPECT_NEAR(top, labelAt.y + labelSize.h, 1) << "row of value " << child;
        EXPECT_NEAR(top, valueAt.y + valueSize.h, 1) << "row of value " << child;
        EXPECT_NEAR(0, labelAt.x, 1) << "row of value " << child;
        EXPECT_NEAR(area.w, valueAt.x + valueSize.w, 1) << "row of value " << child;
        EXPECT_NEAR(valueWidth, valueSize.w, 1) << "row of value " << child;
        top = labelAt.y - line * 0.5f;
    }
    FrameSizeF measured;
    FrameMeasure(totals, &measured, { 0, 0 });
    EXPECT_NEAR(widest + line * 1.5f, measured.w, 1);
    EXPECT_NEAR(heights + line * 0.5f * 4 + line * 0.5f, measured.h, 1);
    FrameDestroy(totals);
}

} // namespace
