// Seeded fuzz of the login server's replies the store reads (55, 56, 59, 201): records of
// every size with fields in and out of their ranges reach the store frame in whatever
// state it is in. Nothing asserts; what the store cannot hold shows its error dialog.
// The store's broadcasts that the browsing pages follow, with indices of lines gone,
// -1 and past the catalogue, between real changes of the cart: nothing asserts either.
#include <random>
#include <vector>
#include "support/fuzzseed.h"
#include "storetest.h"

using namespace storetest;

namespace {

// Feeds the store random server replies and page broadcasts from a seeded generator. The first
// test builds the store frame directly, posts one record a step and counts the replies that must
// be refused against the error dialogs that appear. The second opens the store as far as a
// category page, then mixes broadcasts with real cart edits and checks that the frames survive.
// Both draw all their choices from one generator in a fixed order, and the trace attached to a
// failure names the seed. An added or removed draw therefore changes everything that follows it
// for the same seed.
class StoreFuzzTest : public StoreTest {
protected:
    void SetUp () override {
        StoreTest::SetUp();
        StoreSetNetCalls(&RecorderCalls());
    }
};

// The list must not be empty, since its size is the divisor. A value listed twice is twice as
// likely, and an rng() written in the list is drawn before the call whether or not it is picked.
uint32_t FuzzPick (std::mt19937 & rng, std::initializer_list<uint32_t> values) {
    return values.begin()[rng() % values.size()];
}

float FuzzFloat (std::mt19937 & rng) {
    static const float s_odd[] = { 0.0f, -1.0f, 4.99f, 1e38f, -1e38f };
    // Any bit pattern can come out, NaN and the infinities included. Three results in four are
    // these raw bits, the fourth is one of the listed odd values.
    const uint32_t bits = rng();
    float value;
    memcpy(&value, &bits, sizeof(value));
    return rng() % 4 ? value : s_odd[rng() % 5];
}

TEST_F(StoreFuzzTest, RepliesOfAnyShapeShowErrorsAndNeverAssert) {
    const unsigned seed = FuzzSeed();
    std::mt19937 rng(seed);
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    const StoreCreateParam param = { 3, 0x1F, 0 };
    const FrameId store = FrameCreate(Game(), STORE_STYLE | FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_STORE, StoreProc,
        (void *)&param, nullptr);
    static const uint32_t s_codes[] = { NET_RESULT_STORE_VALUE, NET_RESULT_SHOP_LIST, NET_RESULT_PURCHASE,
        NET_RESULT_PHONE_REQUEST };
    unsigned invalid = 0, refusedShown = 0;
    // The spare 64 bytes cover the longest record posted, a whole shop list plus 63.
    std::vector<uint8_t> bytes(sizeof(NetCliShopList) + 64);
    for (unsigned step = 0; step < 600; ++step) {
        const uint32_t code = s_codes[rng() % 4];
        unsigned size = 0;
        const unsigned whole = code == NET_RESULT_STORE_VALUE ? 8 : code == NET_RESULT_SHOP_LIST
            ? (unsigned)sizeof(NetCliShopList) : (unsigned)sizeof(NetCliStoreWords);
        // Two shapes in ten are cut short, one is too long, and seven have the exact size with
        // steered fields.
        const unsigned shape = rng() % 10;
        // The modulus is whole + 1, so a "short" record can also be complete. Only a real shortage
        // counts as refused: a store value needs 4 of its 8 bytes, so 5 bytes pass and 3 do not,
        // while the other records need their full size.
        if (shape < 2)
            size = rng() % (whole + 1);                 // cut short anywhere
        else if (shape == 2)
            size = whole + rng() % 64;                  // longer than the record
        else
            size = whole;
        // Fields not steered below keep this noise. A longer record is all noise and may be turned
        // down too, but it is not counted.
        for (uint8_t & b : bytes)
            b = (uint8_t)rng();
        uint32_t * words = (uint32_t *)bytes.data();
        bool refused = false;
        if (shape >= 3) {
            // Zero is listed three times because only a reply without an error gets its other
            // fields judged.
            words[0] = FuzzPick(rng, { 0, 0, 0, 1, 11, 14, 104, 176, rng() });
            if (code == NET_RESULT_SHOP_LIST) {
                NetCliShopList & list = *(NetCliShopList *)bytes.data();
                list.currency = FuzzPick(rng, { 0, 1, 2, 3, 4, rng() });
                list.discount = FuzzPick(rng, { 0, 1, 2, 3, 4, rng() });
                // 77, 78 and 79 straddle the largest count accepted, 78.
                list.count = FuzzPick(rng, { 0, 1, 40, 77, 78, 79, 128, 129, rng() });
                for (unsigned i = 0; i < NET_SHOP_ITEMS; ++i) {
                    list.values[i] = rng() % 4 ? rng() % 80 : rng();
                    list.groups[rng() % 3][rng() % 4][i] = FuzzFloat(rng);
                }
                // Currency 3, discount 3 and count 78 still pass, while a 4 in either code or a
                // count of 79 is refused. With an error set the reply is not counted, whatever the
                // fields hold.
                refused = !list.error && (list.currency >= 4 || list.discount >= 4 || list.count > 78);
            }
            else if (code != NET_RESULT_STORE_VALUE) {
                NetCliStoreWords & reply = *(NetCliStoreWords *)bytes.data();
                reply.w3 = FuzzPick(rng, { 0, 1, 2, 3, 4, rng() });
                reply.w4 = FuzzFloat(rng);
                reply.w6 = FuzzFloat(rng);
                // Only w3 decides here; odd floats in w4 and w6 are not expected to be refused.
                refused = !reply.error && reply.w3 >= 4;
            }
        }
        else
            refused = size < (code == NET_RESULT_STORE_VALUE ? 4 : whole);
        const uint32_t dialog = code == NET_RESULT_STORE_VALUE ? STORE_CHILD_ERROR_OPEN
            : code == NET_RESULT_SHOP_LIST ? STORE_CHILD_ERROR_CATALOGUE : STORE_CHILD_ERROR_PURCHASE;
        // A dialog left by an earlier step would otherwise be taken for this reply's.
        UiDestroyChild(store, dialog);
        Post(code, bytes.data(), size);
        ASSERT_TRUE(FrameIsValid(store)) << "step " << step;
        if (refused) {
            ++invalid;
            refusedShown += FrameGetChild(store, dialog) != 0;
        }
        // The pages move the store on now and then, and the errors are acknowledged.
        if (step % 7 == 0)
            FrameBroadcastMsg(STORE_MSG_OPEN_CATEGORY, StoreMsgValue(rng() % 2), nullptr);
        else if (step % 11 == 0) {
            StoreShopCart * cart = nullptr;
            FrameBroadcastMsg(STORE_MSG_GET_CART, nullptr, &cart);
            cart->Add(rng() % STORE_INDICES);
        }
        if (step % 13 == 0)
            Turn();
    }
    // Without this floor a run that produced no refusals would pass the next check as 0 == 0.
    EXPECT_GT(invalid, 50u);
    EXPECT_EQ(invalid, refusedShown);
    StoreFrameStatus status = {};
    FrameSendMsg(store, STORE_FRAME_MSG_STATUS, nullptr, &status);
    EXPECT_GE(status.state, 0);
    EXPECT_LT(status.state, STORE_STATES);
}

TEST_F(StoreFuzzTest, CartBroadcastsOfAnyIndexReachThePagesWithoutAssertion) {
    const unsigned seed = FuzzSeed();
    std::mt19937 rng(seed);
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    SetAccount(0x7, 0, {});
    OpenToStart(true, { 3, 0x1F, 0 });
    Browse(1);
    StoreShopCart * cart = Cart();
    ASSERT_TRUE(cart);
    // Two of the five candidates lie within the store's indices. The generator is captured by
    // reference, so these draws belong to the same sequence as the loop's.
    auto index = [&rng] { return FuzzPick(rng, { rng() % STORE_INDICES, rng() % STORE_INDICES, 0xFFFFFFFF, 100,
        rng() }); };
    for (unsigned step = 0; step < 800; ++step) {
        switch (rng() % 12) {
            case 0:
                FrameBroadcastMsg(STORE_MSG_LINE_ADDED, StoreMsgValue(index()), nullptr);
                break;
            case 1:
                FrameBroadcastMsg(STORE_MSG_LINE_REMOVED, StoreMsgValue(index()), nullptr);
                break;
            case 2: {
                StoreQuantityMsg quantity = { index(), rng() % 300 };
                FrameBroadcastMsg(STORE_MSG_QUANTITY, &quantity, nullptr);
                break;
            }
            case 3: {
                // Braces evaluate left to right, so the two indices are drawn in a fixed order and
                // a seed gives the same message.
                StoreReplacedMsg replaced = { index(), index() };
                FrameBroadcastMsg(STORE_MSG_REGION_REPLACED, &replaced, nullptr);
                break;
            }
            case 4:
                FrameBroadcastMsg(STORE_MSG_REGION_DONE, nullptr, nullptr);
                break;
            case 5:
                FrameBroadcastMsg(STORE_MSG_FEATURED, StoreMsgValue(index()), nullptr);
                break;
            case 6:
                FrameBroadcastMsg(STORE_MSG_CATEGORY, StoreMsgValue(FuzzPick(rng, { 0, 1, 2, 3, rng() })), nullptr);
                break;
            case 7:
                FrameBroadcastMsg(STORE_MSG_FILE_READY, StoreMsgValue(rng()), nullptr);
                break;
            case 8:
                cart->Add(rng() % STORE_INDICES);
                break;
            case 9:
                // An empty cart has no entry to pick, and the modulus by its count would divide by
                // zero.
                if (cart->GetCount())
                    cart->Remove(cart->GetEntry(rng() % cart->GetCount()).row->entryId);
                break;
            case 10:
                if (cart->GetCount())
                    cart->SetQuantity(cart->GetEntry(rng() % cart->GetCount()).row->entryId, rng() % 100);
                break;
            default:
                // Clearing happens in about one step of 48, which leaves the cart time to fill
                // between clears.
                if (rng() % 4 == 0)
                    cart->Clear();
                else
                    Browse(rng() % 2);
                break;
        }
        if (step % 9 == 0)
            Turn();
    }
    ASSERT_TRUE(FrameIsValid(m_store));
    EXPECT_TRUE(Page(STORE_CHILD_NAV_BAR));
}

} // namespace
