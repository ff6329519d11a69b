// The store's cart, its eligibility rules, its price tables and texts, and the cart
// totals control (see storeshopcart.h).
#include "vd/ui/store/storeshopcart.h"
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/const/conststore.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/ui.h"

namespace {

//===========================================================================
// Tables
//===========================================================================
const uint64_t CAMPAIGN_1 = 0x1, CAMPAIGN_2 = 0x2, CAMPAIGN_3 = 0x4, CAMPAIGNS_BASE = 0x7;
// The content masks mirror bits of the account's content word. CONTENT_EDITION spans seven bits,
// 0x80 to 0x2000, and since the rules test with a plain AND, one set bit among them is enough to
// count as a match.
const uint64_t CONTENT_BONUS    = 0x10000;
const uint64_t CONTENT_EXPANSION = 0x20000;
const uint64_t CONTENT_EDITION  = 0x3F80;
const uint64_t CONTENT_BIT32    = 1ull << 32;
const uint64_t CONTENT_BIT33    = 1ull << 33;
// The account's content bits the rules read: the low word's and two of the high word's.
const uint64_t CONTENT_READ     = 0x33F80 | CONTENT_BIT32 | CONTENT_BIT33;
// Six campaign bits are kept. The low three are the base campaigns in CAMPAIGNS_BASE; the upper
// three, 0x8, 0x10 and 0x20, are each tested by one rule of GetUnlockAllowance, but as part of a
// nonzero campaign word they also count wherever some campaign is enough.
const uint64_t CAMPAIGN_BITS    = 0x3F;

// Who owns a product: a campaign bit of the account, a content bit, or an unlock count.
struct StoreRight {
    // A zero in campaign or content means that kind of right plays no part for the product. A row
    // may set both, as index 18 does, and then GetAllowance refuses the product if the account has
    // either.
    uint64_t campaign;
    uint64_t content;
    // Id handed to the account's unlock count. Rows with 0 here that reach GetUnlockAllowance are
    // limited by the purchase limit alone.
    uint32_t unlock;
    uint32_t index;
};
// One row for each index that can be bought. An index without a row, such as 20 to 26, 30 or 84 to
// 86, gets an allowance of 0 from GetAllowance, so a new product needs a row here before it can be
// sold.
const StoreRight s_storeRights[] = {
    { CAMPAIGN_1, 0, 0, 0 }, { CAMPAIGN_1, 0, 0, 1 }, { CAMPAIGN_1, 0, 0, 2 }, { CAMPAIGN_1, 0, 0, 3 },
    { CAMPAIGN_1, 0, 0, 4 }, { CAMPAIGN_1, 0, 0, 5 }, { CAMPAIGN_1, 0, 0, 6 },
    { CAMPAIGN_2, 0, 0, 7 }, { CAMPAIGN_2, 0, 0, 8 }, { CAMPAIGN_2, 0, 0, 9 }, { CAMPAIGN_2, 0, 0, 10 },
    { CAMPAIGN_2, 0, 0, 11 }, { CAMPAIGN_2, 0, 0, 12 }, { CAMPAIGN_2, 0, 0, 13 },
    { CAMPAIGN_3, 0, 0, 14 }, { CAMPAIGN_3, 0, 0, 15 },
    { 0, CONTENT_BONUS, 0, 16 }, { 0, CONTENT_EXPANSION, 0, 17 }, { CAMPAIGN_1, CONTENT_EXPANSION, 0, 18 },
    { 0, 0, 1, 19 }, { 0, 0, 15, 27 }, { 0, 0, 17, 28 }, { 0, 0, 18, 29 },
    { CAMPAIGN_1, CONTENT_EDITION, 0, 31 }, { CAMPAIGN_1, CONTENT_EDITION, 0, 32 },
    { CAMPAIGN_1, CONTENT_EDITION, 0, 33 }, { CAMPAIGN_1, CONTENT_EDITION, 0, 34 },
    { CAMPAIGN_1, CONTENT_EDITION, 0, 35 }, { CAMPAIGN_1, CONTENT_EDITION, 0, 36 },
    { 0, CONTENT_EDITION, 0, 37 }, { 0, CONTENT_EDITION, 0, 38 }, { 0, CONTENT_EDITION, 0, 39 },
    { 0, CONTENT_EDITION, 0, 40 }, { 0, CONTENT_EDITION, 0, 41 }, { 0, CONTENT_EDITION, 0, 42 },
    { CAMPAIGN_1, CONTENT_EDITION, 0, 43 }, { CAMPAIGN_1, CONTENT_EDITION, 0, 44 },
    { CAMPAIGN_1, CONTENT_EDITION, 0, 45 }, { CAMPAIGN_1, CONTENT_EDITION, 0, 46 },
    { CAMPAIGN_1, CONTENT_EDITION, 0, 47 }, { CAMPAIGN_1, CONTENT_EDITION, 0, 48 },
    { 0, 0, 28, 49 }, { 0, 0, 29, 50 }, { 0, 0, 30, 51 }, { 0, 0, 31, 52 }, { 0, 0, 32, 53 }, { 0, 0, 88, 54 },
    { 0, 0, 33, 55 }, { 0, CONTENT_BIT33, 0, 56 }, { 0, 0, 87, 57 },
    { 0, 0, 91, 58 }, { 0, 0, 92, 59 }, { 0, 0, 89, 60 }, { 0, 0, 90, 61 }, { 0, 0, 93, 62 },
    { CAMPAIGNS_BASE, 0, 0, 63 }, { CAMPAIGN_1, CONTENT_EXPANSION, 0, 64 }, { CAMPAIGN_2, CONTENT_EXPANSION, 0, 65 },
    { CAMPAIGN_3, CONTENT_EXPANSION, 0, 66 }, { CAMPAIGNS_BASE, CONTENT_EXPANSION, 0, 67 },
    { 0, 0, 98, 68 }, { 0, 0, 99, 69 }, { 0, 0, 101, 70 }, { 0, 0, 102, 71 }, { 0, 0, 103, 72 },
    { 0, 0, 104, 73 }, { 0, 0, 105, 74 }, { 0, 0, 106, 75 }, { 0, 0, 107, 76 }, { 0, 0, 108, 77 },
    { 0, 0, 109, 78 }, { 0, 0, 110, 79 }, { 0, 0, 112, 80 }, { 0, 0, 114, 81 }, { 0, 0, 115, 82 },
    { 0, 0, 117, 83 },
    { 0, 0, 118, 87 }, { 0, 0, 119, 88 }, { 0, 0, 120, 89 }, { 0, 0, 121, 90 }, { 0, 0, 122, 91 },
    { 0, 0, 123, 92 }, { 0, 0, 124, 93 }, { 0, 0, 125, 94 }, { 0, 0, 126, 95 }, { 0, 0, 129, 96 },
    { 0, 0, 130, 97 }, { 0, 0, 131, 98 }, { 0, 0, 132, 99 },
};
static_assert(ARRSIZE(s_storeRights) == 89, "s_storeRights holds 89 rows");

// Product groups HoldsGroup tests, by group bit.
struct StoreGroup {
    // A single bit, so that callers can ask for several groups at once: 0xE asks for groups 2, 4
    // and 8, and 0xFFFFFFFF for all of them.
    uint32_t        bit;
    const uint8_t * members;
    unsigned        count;
};
// Groups 2, 4 and 8 list products that bring base campaign 1, 2 or 3, and group 16 those that
// bring the expansion. A product that brings several things stands in several groups: 67 is in all
// four, and 64 is in groups 2 and 16.
const uint8_t s_group2[]  = { 18, 31, 32, 33, 34, 35, 36, 63, 64, 67 };
const uint8_t s_group4[]  = { 7, 8, 9, 10, 11, 12, 63, 65, 67 };
const uint8_t s_group8[]  = { 14, 63, 66, 67 };
const uint8_t s_group16[] = { 17, 18, 64, 65, 66, 67 };
const StoreGroup s_storeGroups[] = {
    { 2, s_group2, ARRSIZE(s_group2) }, { 4, s_group4, ARRSIZE(s_group4) }, { 8, s_group8, ARRSIZE(s_group8) },
    { 16, s_group16, ARRSIZE(s_group16) },
};

// The editions in preference order: the primary edition falls to the first in the cart.
const uint8_t s_storeEditions[] = { 14, 7, 8, 9, 10, 11, 12, 31, 32, 33, 34, 35, 36 };

// Products that another product in the cart may be what allows: after a removal each
// still in the cart is asked again, in this order.
const uint8_t s_storeCascade[] = {
    87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76, 77, 78, 79, 73, 71, 72, 70, 68, 69, 61, 58, 59, 60, 62, 19,
    56, 17, 49, 50, 51, 52, 53, 55, 57,
};

// Only its line in the cart is asked for, not the account. While that line exists, 49 to 53 and 55
// can be bought without the campaign or content they otherwise need.
const uint32_t INDEX_PREREQUISITE = 54;     // a product that stands in for a campaign

// The shown price and the two the phone payment page reads, by store index.
float s_storePrice[STORE_INDICES][NET_SHOP_CURS];
float s_storePriceB[STORE_INDICES][NET_SHOP_CURS];
float s_storePriceC[STORE_INDICES][NET_SHOP_CURS];

// Texts and files.
const TextId   TEXT_AMOUNT_CURRENCY_2 = 34889;
const TextId   TEXT_AMOUNT_CURRENCY_3 = 34891;
const TextId   TEXT_AMOUNT            = 33142;
const TextId   TEXT_PRICE_BESIDE      = 2;
const TextId   TEXT_PRICE_REGULAR     = 78936;
const uint32_t FILE_CLICK_SOUND       = 175330;
const uint32_t CURRENCY_COMMA         = 2;
const uint32_t CURRENCY_BOTH          = 0;      // shows the amounts of currencies 2 and 3
const unsigned AMOUNT_CHARS           = 128;

const StoreRight * FindRight (uint32_t index) {
    // The scan does not stop at a match, so a later row would win over an earlier one with the
    // same index. Each index has one row, and null tells GetAllowance that there is none.
    const StoreRight * found = nullptr;
    for (const StoreRight & right : s_storeRights)
        if (right.index == index)
            found = &right;
    return found;
}

unsigned BitCount (uint64_t bits) {
    unsigned count = 0;
    // Each step clears the lowest set bit, so the loop runs once per set bit: 0x5 becomes 0x4,
    // then 0, and the count is 2.
    for (; bits; bits &= bits - 1)
        ++count;
    return count;
}

bool IsEdition (uint32_t index) {
    for (uint8_t edition : s_storeEditions)
        if (edition == index)
            return true;
    return false;
}

// The account's rights as the rules read them.
struct Account {
    uint64_t campaigns;     // A
    uint64_t content;       // K

    static Account Read () {
        // The account is read again for each question and nothing is cached, so an answer follows
        // the account's present state. Bits outside the masks are dropped here, which lets the
        // rules test campaigns for nonzero as "has some campaign".
        return { NetCliGetAccountAccess(0) & CAMPAIGN_BITS, NetCliGetAccountContent(0) & CONTENT_READ };
    }
};

uint32_t Unlocked (uint32_t id) {
    return NetCliGetAccountUnlockCount(id);
}

void Broadcast (uint32_t msgId, void * data) {
    FrameBroadcastMsg(msgId, data, nullptr);
}

} // namespace

//===========================================================================
// Product ids and prices
//===========================================================================
uint32_t StoreGetProductId (uint32_t index) {
    // Many indices can lead to one product id: 0 to 5 all give 1, and 7 to 12 all give 2.
    // SetCatalogue relies on this to spread one price over every variant, and ApplyRegion to
    // recognise variants of the same product.
    if (index <= 5)
        return 1;
    if (index >= 7 && index <= 12)
        return 2;
    // The contiguous ranges map by a fixed offset, here 20 to 4 and 28 to 12. The switch below
    // takes the indices that break such a run, for example 71 and 72, which give 50 and 49 in
    // swapped order.
    if (index >= 20 && index <= 28)
        return index - 16;
    if (index >= 31 && index <= 36)
        return 18;
    if (index >= 37 && index <= 42)
        return 19;
    if (index >= 43 && index <= 48)
        return 20;
    if (index >= 49 && index <= 55)
        return index - 25;
    if ((index >= 64 && index <= 70) || (index >= 73 && index <= 79) || (index >= 87 && index <= 95))
        return index - 22;
    switch (index) {
        case 6:  return 15;
        case 13: return 16;
        case 14: return 13;
        case 15: return 17;
        case 16: return 23;
        case 17: return 21;
        case 18: return 32;
        case 19: return 3;
        case 29: return 14;
        case 30: return 22;
        case 56: return 33;
        case 57: return 35;
        case 58: return 38;
        case 59: return 39;
        case 60: return 36;
        case 61: return 37;
        case 62: return 41;
        case 63: return 40;
        case 71: return 50;
        case 72: return 49;
        case 80: return 59;
        case 81: return 61;
        case 82: return 62;
        case 83: return 64;
        case 84: return 58;
        case 85: return 60;
        case 86: return 63;
        case 96: return 75;
        case 97: return 74;
        case 98: return 76;
        case 99: return 77;
        // An index past the known ones, 100 or more, is given product 31, the id of no lower
        // index.
        default: return 31;
    }
}

void StoreGetPrice (uint32_t index, float out[NET_SHOP_CURS]) {
    // The index must be inside the table. A product that the last catalogue did not price yields
    // zeros.
    ASSERT(index < STORE_INDICES);
    memcpy(out, s_storePrice[index], sizeof(s_storePrice[index]));
}

void StoreGetHalfPrice (uint32_t index, float out[NET_SHOP_CURS]) {
    StoreGetPrice(index, out);
    // Each currency is halved without rounding, so 9.99 becomes about 4.995 and rounding is left
    // to the text.
    for (unsigned k = 0; k < NET_SHOP_CURS; ++k)
        out[k] *= 0.5f;
}

const CodedString * StoreFormatAmount (uint32_t currency, float amount) {
    wchar_t digits[AMOUNT_CHARS];
    StrPrintf(digits, ARRSIZE(digits), L"%.2f", (double)amount);
    // Two decimals are printed with a point, and currency 2 then gets a comma: 1234.5 reads
    // "1234,50" there and "1234.50" elsewhere. The buffer has ample room for the largest finite
    // float.
    if (currency == CURRENCY_COMMA)
        for (wchar_t * ch = digits; *ch; ++ch)
            if (*ch == L'.')
                *ch = L',';
    const TextId id = currency == CURRENCY_COMMA ? TEXT_AMOUNT_CURRENCY_2
        : currency == 3 ? TEXT_AMOUNT_CURRENCY_3 : TEXT_AMOUNT;
    return TextEncode(id, TEXT_PARAM_STR_FIRST, digits, 0);
}

const CodedString * StoreFormatPrice (const StorePriceRecord & record) {
    const uint32_t currency = record.currency;
    ASSERT(currency < NET_SHOP_CURS);
    // Currency 0 stands for no amount of its own: amount[0] is not read, and the amounts of
    // currencies 2 and 3 are joined into one text. A regular price is not shown in this case.
    if (currency == CURRENCY_BOTH) {
        const CodedString * both = TextConcatId(StoreFormatAmount(CURRENCY_COMMA, record.amount[CURRENCY_COMMA]),
            TEXT_PRICE_BESIDE);
        return TextConcat(both, StoreFormatAmount(3, record.amount[3]));
    }
    const CodedString * amount = StoreFormatAmount(currency, record.amount[currency]);
    // A regular price of 0 means there is none to show. Otherwise it goes in as the first
    // parameter and the current amount as the second, both already encoded in the same currency.
    if (!(record.regular > 0))
        return amount;
    return TextEncode(TEXT_PRICE_REGULAR, TEXT_PARAM_CODED_FIRST, StoreFormatAmount(currency, record.regular),
        TEXT_PARAM_CODED_FIRST + 1, amount, 0);
}

void StorePlayClickSound () {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(FILE_CLICK_SOUND, path);
    UiPlaySound(path, false);
}

//===========================================================================
// The cart
//===========================================================================
StoreShopCart::StoreShopCart () : m_entries(32), m_directIndex(STORE_INDEX_NONE), m_currency(0), m_discount(0),
    m_storeFlags(0), m_primary(STORE_INDEX_NONE), m_purchaseMade(0) {
}

void StoreShopCartSetParam (StoreShopCart * cart, uint32_t storeFlags) {
    ASSERT(cart);
    // The flags replace the earlier ones rather than adding to them. IsOffer reads them at each
    // call, so a change takes effect at the next question.
    cart->m_storeFlags = storeFlags;
}

int StoreShopCart::Find (uint32_t index) const {
    // An index has at most one line, so the first match is the only one. A line whose quantity is
    // 0 is still found, which matters wherever presence is tested through Find and not through
    // GetQuantity.
    for (unsigned line = 0; line < m_entries.Count(); ++line)
        if (m_entries[line].row->entryId == index)
            return (int)line;
    return -1;
}

uint32_t StoreShopCart::GetQuantity (uint32_t index) const {
    const int line = Find(index);
    // A missing line and a line set to 0 both give 0.
    return line < 0 ? 0 : m_entries[(unsigned)line].quantity;
}

uint32_t StoreShopCart::GetUnits () const {
    uint32_t units = 0;
    // Units are counted, not lines: quantities 3 and 1 make 4, which is the number CanAdd holds
    // against the cart's limit.
    for (unsigned line = 0; line < m_entries.Count(); ++line)
        units += m_entries[line].quantity;
    return units;
}

bool StoreShopCart::IsBlocked () const {
    // SetQuantity keeps a line whose product is no longer allowed and sets it to 0. One such line
    // blocks the cart; an empty cart is not blocked.
    for (unsigned line = 0; line < m_entries.Count(); ++line)
        if (!m_entries[line].quantity)
            return true;
    return false;
}

uint32_t StoreShopCart::FirstEditionInCart (uint32_t skip) const {
    // The table's order decides, not the order of the lines. IsOffer passes the primary as skip to
    // find the next edition beside it.
    for (uint8_t edition : s_storeEditions)
        if (edition != skip && Find(edition) >= 0)
            return edition;
    return STORE_INDEX_NONE;
}

void StoreShopCart::Add (uint32_t index) {
    // Neither the rules nor the unit limit are checked here; CanAdd answers both and has to be
    // asked first. A product already in the cart gains a unit and sends a quantity message, not a
    // line message.
    const int line = Find(index);
    if (line >= 0) {
        StoreCartEntry & entry = m_entries[(unsigned)line];
        ++entry.quantity;
        StoreQuantityMsg changed = { index, entry.quantity };
        Broadcast(STORE_MSG_QUANTITY, &changed);
        return;
    }
    // The line points to the constant store entry and begins with one unit. It must be in the list
    // before the edition step, because FirstEditionInCart looks through the lines.
    m_entries.Add({ &ConstStoreGetEntry(index), 1 });
    if (IsEdition(index)) {
        // The first edition becomes the primary. A later one takes its place only if it stands
        // earlier in s_storeEditions: with 31 in the cart, adding 7 makes 7 the primary, while
        // adding 32 leaves 31.
        if (m_primary == STORE_INDEX_NONE)
            m_primary = index;
        else if (const uint32_t first = FirstEditionInCart(STORE_INDEX_NONE); first != STORE_INDEX_NONE)
            m_primary = first;
    }
    Broadcast(STORE_MSG_LINE_ADDED, StoreMsgValue(index));
}

void StoreShopCart::Remove (uint32_t index) {
    const int line = Find(index);
    if (line < 0) {
        LogMsg(1, "Store cart: no line of index %u to remove", index);
        return;
    }
    // The last line fills the gap, so removal may change the order of the lines, and a line number
    // taken before it no longer holds afterwards.
    m_entries[(unsigned)line] = m_entries.Last();
    m_entries.Pop();
    // This comes after the line is gone, so the removed edition cannot be chosen again, and before
    // the broadcast, so listeners find the new primary in place.
    if (m_primary == index)
        m_primary = FirstEditionInCart(STORE_INDEX_NONE);
    Broadcast(STORE_MSG_LINE_REMOVED, StoreMsgValue(index));
    // What the removed line allowed goes with it. A full cart is no reason to remove a
    // product: only whether it may still be bought is asked.
    for (uint8_t product : s_storeCascade) {
        if (Find(product) < 0)
            continue;
        // Only a missing requirement removes a product; one that is merely unavailable stays.
        // Example: with no campaign on the account, removing edition 7 as the last group product
        // leaves 19 without a base, and 19 goes too.
        const uint32_t reason = GetReason(product);
        if (reason != STORE_CART_OK && reason != STORE_CART_UNAVAILABLE)
            Remove(product);
    }
}

void StoreShopCart::SetQuantity (uint32_t index, uint32_t quantity) {
    const int line = Find(index);
    if (line < 0) {
        LogMsg(1, "Store cart: no line of index %u for a quantity", index);
        return;
    }
    // False leaves the line's present quantity out, so the answer is the total the line may have
    // and not what can still be added to it.
    const int allowance = GetAllowance(index, false);
    if (allowance <= 0)
        quantity = 0;
    else if (quantity > (uint32_t)allowance)
        quantity = (uint32_t)allowance;
    m_entries[(unsigned)line].quantity = quantity;
    StoreQuantityMsg changed = { index, quantity };
    Broadcast(STORE_MSG_QUANTITY, &changed);
}

void StoreShopCart::Clear () {
    // The line messages go out while the lines are still in the list. The closing message with
    // STORE_INDEX_EMPTIED comes after the list is cleared.
    for (unsigned line = 0; line < m_entries.Count(); ++line)
        Broadcast(STORE_MSG_LINE_REMOVED, StoreMsgValue(m_entries[line].row->entryId));
    m_entries.Clear();
    Broadcast(STORE_MSG_LINE_REMOVED, StoreMsgValue(STORE_INDEX_EMPTIED));
    if (m_primary != STORE_INDEX_NONE) {
        m_primary = STORE_INDEX_NONE;
        // Without an edition in the cart the discount falls back to the primary edition alone.
        // Once NotePurchase has recorded a purchase, the discount is left as the catalogue reply
        // set it.
        if (!m_purchaseMade)
            m_discount = STORE_DISCOUNT_PRIMARY_ONLY;
    }
}

void StoreShopCart::BuyNow (uint32_t index) {
    // The direct purchase goes past the lines and leaves them untouched. The index must be stored
    // before the broadcast so that a listener can ask the GetDirect methods for it at once.
    m_directIndex = index;
    Broadcast(STORE_MSG_BUY_NOW, StoreMsgValue(index));
}

bool StoreShopCart::HoldsGroup (uint32_t mask) const {
    return HoldsGroupExcept(mask, STORE_INDEX_NONE);
}

bool StoreShopCart::HoldsGroupExcept (uint32_t mask, uint32_t skip) const {
    for (const StoreGroup & group : s_storeGroups) {
        if (!(mask & group.bit))
            continue;
        // One member in the cart is enough, even with a quantity of 0, since the line is looked
        // for and not its units. The skipped product still counts when it is asked about from
        // another product.
        for (unsigned m = 0; m < group.count; ++m)
            if (group.members[m] != skip && Find(group.members[m]) >= 0)
                return true;
    }
    return false;
}

//===========================================================================
// Eligibility
//===========================================================================
int StoreShopCart::GetAllowance (uint32_t index, bool countCart) const {
    // The general tests come first and the special cases return early, so the order is part of the
    // rules. A case that returns before the content test is not refused for content the account
    // already has.
    const StoreRight * right = FindRight(index);
    if (!right)
        return 0;
    const Account account = Account::Read();
    const uint64_t A = account.campaigns, K = account.content;
    // Without countCart the line being set leaves the group tests: a line of an edition
    // would otherwise find its own group held and never keep a quantity.
    const uint32_t skip = countCart ? STORE_INDEX_NONE : index;
    auto G = [this, skip] (uint32_t mask) { return HoldsGroupExcept(mask, skip); };
    auto Q = [this] (uint32_t i) { return GetQuantity(i); };
    const int max = ConstStoreGetEntry(index).purchaseLimit;
    // With countCart the result is what can still be added, so the units in the cart are taken off
    // the limit. Without it the result is the limit for the whole line.
    const int in = countCart ? (int)Q(index) : 0;

    if (index == 63 || index == 67) {
        // These two bring all three base campaigns, so the account may have at most one of them:
        // campaigns 0x4 count 1 and pass, 0x5 count 2 and are refused. With countCart an own line
        // is found in group 2, which keeps a second unit out.
        if (BitCount(A & CAMPAIGNS_BASE) > 1 || G(2) || G(4) || G(8))
            return 0;
        return max - in;
    }
    const uint64_t campaign = right->campaign, content = right->content;
    // A product that brings a campaign is refused if the cart brings the same one by another
    // product, and next if the account has it.
    if ((campaign & CAMPAIGN_1 && G(2)) || (campaign & CAMPAIGN_2 && G(4)) || (campaign & CAMPAIGN_3 && G(8)))
        return 0;
    if (campaign & A)
        return 0;

    // These editions also carry content bits in their rows, but returning here leaves those bits
    // without effect on the purchase.
    if (index >= 31 && index <= 36)
        return max - in;
    if (index == 57)
        return A && !G(0x1E) && !Unlocked(87) ? max - in : 0;
    if (index >= 64 && index <= 66) {
        // The shift gives each bundle its own campaign group: 64 gives 2, 65 gives 4 and 66 gives
        // 8. The bundle is refused beside the expansion on its own, index 17, which it would bring
        // again.
        const uint32_t group = 2u << (index - 64);
        if (Q(17) > 0 || G(group) || Unlocked(right->unlock))
            return 0;
        return max - in;
    }

    // From here on, a product whose content the account already has is refused.
    if (content & K)
        return 0;
    if (content & CONTENT_EXPANSION) {
        if (campaign & CAMPAIGNS_BASE) {
            const uint32_t group = campaign & CAMPAIGN_1 ? 2 : campaign & CAMPAIGN_2 ? 4 : 8;
            if (Q(17) > 0 || G(group))
                return 0;
        }
        else if (!campaign) {
            // This is the expansion alone, index 17. It is refused beside a bundle that contains
            // it, and it needs a base campaign, either on the account or from a product of groups
            // 2, 4 or 8 in the cart.
            if (Q(18) || Q(64) || Q(65) || Q(66) || Q(67) || (!(A & CAMPAIGNS_BASE) && !G(0xE)))
                return 0;
        }
    }
    else if (content & CONTENT_BIT33) {
        if (!(A & CAMPAIGNS_BASE) && !G(0xE))
            return 0;
    }

    if (content & CONTENT_EDITION) {
        // Rows 43 to 48 also name the campaign and are refused beside index 18. Rows 37 to 42 name
        // only content and are the reverse case: they need campaign 1 on the account, and an
        // edition in the cart does not serve.
        if (campaign)
            return Q(18) > 0 ? 0 : max - in;
        return A & CAMPAIGN_1 ? max - in : 0;
    }
    return GetUnlockAllowance(index, right->unlock, max, in, countCart);
}

int StoreShopCart::GetUnlockAllowance (uint32_t index, uint32_t unlockId, int max, int in, bool countCart) const {
    const Account account = Account::Read();
    const uint64_t A = account.campaigns, K = account.content;
    const uint32_t skip = countCart ? STORE_INDEX_NONE : index;
    auto G = [this, skip] (uint32_t mask) { return HoldsGroupExcept(mask, skip); };
    auto Q = [this] (uint32_t i) { return GetQuantity(i); };
    auto U = [] (uint32_t id) { return Unlocked(id); };
    auto held = [&] (uint32_t id, uint32_t i) { return U(id) != 0 || Q(i) > 0; };
    const bool P54 = Find(INDEX_PREREQUISITE) >= 0;
    const bool B = A != 0 || G(0xFFFFFFFF);
    const uint32_t u = unlockId ? U(unlockId) : 0;
    const int once = u == 0 && in == 0 ? 1 : 0;     // a product bought once

    switch (unlockId) {
        case 1: {
            if (!B)
                return 0;
            // The count includes units that came with campaigns: two for each base campaign after
            // the first and two for the expansion. With all three and the expansion that is 6, so
            // a count of 8 leaves 2 bought units, and a limit of 10 leaves 8.
            const int owned = (K & CONTENT_EXPANSION ? 1 : 0) + (int)BitCount(A & CAMPAIGNS_BASE) - 1;
            const int granted = 2 * (owned > 0 ? owned : 0);
            const int extra = (int)u > granted ? (int)u - granted : 0;
            return extra + in >= max ? 0 : max - extra;
        }
        case 15:
        case 17:
        case 18:
            return once;
        case 28:
            if (U(15) || U(17) || U(18))
                return 0;
            return A || G(0xFFFFFFFF) || P54 ? once : 0;
        case 33:
            return A || G(0xFFFFFFFF) || P54 ? once : 0;
        case 29:
            if (U(15))
                return 0;
            // Unlocks 29, 30 and 31 follow one pattern: each has its own refusing unlock, account
            // bit and cart group, here 15, 0x8 and group 2. GetReason derives the same bits by a
            // shift, so both places must change together.
            return A & 0x8 || G(2) || P54 ? once : 0;
        case 30:
            if (U(17))
                return 0;
            return A & 0x10 || G(4) || P54 ? once : 0;
        case 31:
            if (U(18))
                return 0;
            return A & 0x20 || G(8) || P54 ? once : 0;
        case 32:
            return K & CONTENT_BIT32 || G(16) || P54 ? once : 0;
        case 27:
        case 88:
            // It is refused once all four parts are unlocked, where either unlock of a pair will
            // do for the first three. With 15, 30, 18 and 32 the parts are complete; without 32
            // one unit may still be bought.
            if ((U(15) || U(29)) && (U(17) || U(30)) && (U(18) || U(31)) && U(32))
                return 0;
            return once;
        case 89: case 90: case 91: case 92: case 93:
            if (!B || (int)u + in >= max)
                return 0;
            return max - (int)u;
        case 118:
        case 119: {
            if (!B || held(120, 89))
                return 0;
            // The cart's own lines count whatever countCart says.
            const int total = (int)(U(118) + Q(87) + 3 * (U(119) + Q(88)));
            if (unlockId == 118)
                return total > 8 ? 0 : max - total;
            // The steps keep the total at 8 or less: from 2, two more bring it to 8; from 5, one
            // more does; from 6, even one would give 9.
            return total >= 6 ? 0 : total >= 3 ? 1 : 2;
        }
        case 120:
            if (!B)
                return 0;
            return held(118, 87) || held(119, 88) || held(120, 89) ? 0 : 1;
        default:
            break;
    }

    // Skill-unlock packs: one each, never beside the pack that holds them.
    bool pack = true, refused = false;
    switch (unlockId) {
        case 98: case 99:   refused = held(132, 99) || held(101, 70); break;
        // The pair is refused only when both halves are held, so someone with one half can still
        // buy it. The halves are refused as soon as the pair is held.
        case 101:           refused = held(132, 99) || (held(98, 68) && held(99, 69)); break;
        case 108: case 109: refused = held(132, 99) || held(110, 79); break;
        case 110:           refused = held(132, 99) || (held(108, 77) && held(109, 78)); break;
        case 129: case 130: refused = held(132, 99) || held(131, 98); break;
        case 131:           refused = held(132, 99) || (held(129, 96) && held(130, 97)); break;
        case 132: {
            // Parts in the cart refuse the complete pack at once, while parts on the account are
            // weighed below.
            for (uint32_t i : { 68, 69, 70, 77, 78, 79, 96, 97, 98 })
                refused = refused || Q(i) != 0;
            unsigned n = 0;
            for (uint32_t id : { 98, 99, 108, 109, 129, 130 })
                n += U(id) != 0;
            for (uint32_t id : { 101, 110, 131 })
                n += U(id) != 0 ? 2 : 0;
            // Singles count one and pairs two, and six means nothing is left to gain. Unlocks 101,
            // 110 and 129 make 5, so the pack can still be bought; adding 130 makes 6 and refuses
            // it.
            refused = refused || n > 5;
            break;
        }
        case 102: case 103: refused = held(104, 73); break;
        // Unlike the pair 101, this pack is refused when only one of its two parts is held; 107,
        // 123 and 126 follow the same stricter rule.
        case 104:           refused = held(102, 71) || held(103, 72); break;
        case 105: case 106: refused = held(107, 76); break;
        case 107:           refused = held(105, 74) || held(106, 75); break;
        case 121: case 122: refused = held(123, 92); break;
        case 123:           refused = held(121, 90) || held(122, 91); break;
        case 124: case 125: refused = held(126, 95); break;
        case 126:           refused = held(124, 93) || held(125, 94); break;
        case 112: case 114: case 115: refused = held(117, 83); break;
        case 117:
            // Two of the three parts are enough to refuse the whole; with one held it can still be
            // bought.
            refused = (held(112, 80) ? 1 : 0) + (held(114, 81) ? 1 : 0) + (held(115, 82) ? 1 : 0) >= 2;
            break;
        default:
            pack = false;
            break;
    }
    // Products without a special rule end here, among them the rows with unlock 0.
    if (!pack)
        return max - in;
    if (u != 0 || in != 0 || !B)
        return 0;
    return refused ? 0 : 1;
}

uint32_t StoreShopCart::GetReason (uint32_t index) const {
    // An allowance settles the question. The rest only explains a refusal: if the product's
    // requirement is met, something else refused it and it is unavailable, otherwise the missing
    // requirement is named. Remove depends on this difference.
    if (GetAllowance(index, true))
        return STORE_CART_OK;
    const Account account = Account::Read();
    const uint64_t A = account.campaigns, K = account.content;
    const bool P54 = Find(INDEX_PREREQUISITE) >= 0;
    const bool anyBase = (A & CAMPAIGNS_BASE) != 0;
    if (index == 17 || index == 56)
        return anyBase || HoldsGroup(0xE) ? STORE_CART_UNAVAILABLE : STORE_CART_NEEDS_BASE;
    if (index == 57)
        return anyBase || HoldsGroup(0x1E) ? STORE_CART_UNAVAILABLE : STORE_CART_NEEDS_BASE;
    if (index == 19 || (index >= 58 && index <= 62) || (index >= 68 && index <= 83) || index == 87
        || (index >= 90 && index <= 99))
        return A || HoldsGroup(0xFFFFFFFF) ? STORE_CART_UNAVAILABLE : STORE_CART_NEEDS_BASE;
    if (index >= 37 && index <= 42)
        return A & CAMPAIGN_1 ? STORE_CART_UNAVAILABLE : STORE_CART_NEEDS_FIRST;
    if (index == 49 || index == 55)
        return A || HoldsGroup(0xFFFFFFFF) || P54 ? STORE_CART_UNAVAILABLE : STORE_CART_NEEDS_PREREQUISITE;
    if (index >= 50 && index <= 52) {
        // Index 50 gives account bit 0x8 and group 2, 51 gives 0x10 and group 4, and 52 gives 0x20
        // and group 8.
        const uint32_t shift = index - 50;
        return A & (0x8u << shift) || HoldsGroup(2u << shift) || P54 ? STORE_CART_UNAVAILABLE
            : STORE_CART_NEEDS_PREREQUISITE;
    }
    if (index == 53)
        return K & CONTENT_BIT32 || HoldsGroup(16) || P54 ? STORE_CART_UNAVAILABLE : STORE_CART_NEEDS_PREREQUISITE;
    return STORE_CART_UNAVAILABLE;
}

uint32_t StoreShopCart::CanAdd (uint32_t index) const {
    // The unit limit is asked first, so a full cart is reported even for a product that would also
    // be refused. Remove calls GetReason directly to leave this test out.
    if (GetUnits() >= STORE_CART_UNITS)
        return STORE_CART_FULL;
    return GetReason(index);
}

bool StoreShopCart::IsOffer (uint32_t index, bool strict) const {
    if (IsEdition(index)) {
        if (m_storeFlags & STORE_FLAG_CAMPAIGN_OFFER)
            return true;
        if (!(m_storeFlags & STORE_FLAG_EDITION_HALF))
            return false;
        if (!strict)
            return true;
        // In this mode the half price belongs to the primary edition. While there is no primary,
        // every edition is shown with it, since whichever is added first would become the primary.
        if (m_discount == STORE_DISCOUNT_PRIMARY_ONLY)
            return m_primary == index || m_primary == STORE_INDEX_NONE;
        if (m_primary == index)
            return false;
        // In the other modes the primary pays in full and the next edition gets the offer. With 7
        // as primary and 31 in the cart only 31 has it; with 7 alone, every other edition has it.
        const uint32_t first = FirstEditionInCart(m_primary);
        if (first != STORE_INDEX_NONE)
            return first == index;
        return m_primary != STORE_INDEX_NONE;
    }
    switch (index) {
        case 17:
        case 63:
            return TestFlags(STORE_FLAG_CAMPAIGN_OFFER) != 0;
        case 19:
            return TestFlags(STORE_FLAG_SLOT_OFFER) != 0;
        case 49: case 50: case 51: case 52: case 53: case 87:
            return TestFlags(STORE_FLAG_STORAGE_OFFER) != 0;
        case 61:
            return TestFlags(STORE_FLAG_RENAME_OFFER | STORE_FLAG_SLOT_OFFER) != 0;
        case 70: case 79: case 98:
            return TestFlags(STORE_FLAG_PACK_OFFER) != 0;
        default:
            return false;
    }
}

float StoreShopCart::GetRegularPrice (float price) const {
    // The comparison is exact, so the price must be the very float that the literal gives; a
    // computed value such as 9.99 halved does not match. The result 0 means no regular price,
    // which StoreFormatPrice leaves out.
    switch (m_currency) {
        case 2:
            return price == 4.49f || price == 6.74f ? 8.99f : 0;
        case 3:
            return price == 2.99f || price == 4.49f ? 5.99f : 0;
        case 0:
        case 1:
            if (price == 4.95f)
                return 9.95f;
            return price == 4.99f || price == 7.49f ? 9.99f : 0;
        default:
            return 0;
    }
}

bool StoreShopCart::IsListed (uint32_t) const {
    return false;
}

//===========================================================================
// Replies and region
//===========================================================================
void StoreShopCart::SetCatalogue (const NetCliShopList & reply) {
    // Currency, discount and item count are used as they come, so they must lie within their
    // ranges before the tables are filled.
    ASSERT(reply.currency < NET_SHOP_CURS && reply.discount < NET_SHOP_DISCOUNTS);
    ASSERT(reply.count <= STORE_CATALOGUE_ITEMS);
    m_currency = reply.currency;
    // The tables are emptied first, so a product missing from this reply has a price of 0 and not
    // one left from an earlier reply.
    memset(s_storePrice, 0, sizeof(s_storePrice));
    memset(s_storePriceB, 0, sizeof(s_storePriceB));
    memset(s_storePriceC, 0, sizeof(s_storePriceC));
    for (unsigned item = 0; item < reply.count; ++item)
        for (uint32_t index = 0; index < STORE_INDICES; ++index) {
            // The inner loop does not stop at a match, because several indices can share the
            // product: one item with id 1 fills rows 0 to 5.
            if (StoreGetProductId(index) != reply.values[item])
                continue;
            for (unsigned k = 0; k < NET_SHOP_CURS; ++k) {
                // The reply is laid out by group, then currency, then item. Group 1 goes to table
                // C and group 2 to table B, so the letters do not follow the group numbers.
                s_storePrice[index][k]  = reply.groups[0][k][item];
                s_storePriceC[index][k] = reply.groups[1][k][item];
                s_storePriceB[index][k] = reply.groups[2][k][item];
            }
        }
    m_discount = reply.discount;
}

void StoreShopCart::NotePurchase (const NetCliStoreWords & reply) {
    // The mark is only set, never taken back here, and from then on Clear keeps the discount.
    if (reply.w6 > 0)
        m_purchaseMade = 1;
}

void StoreShopCart::ApplyRegion () {
    const uint32_t region = ConstStoreGetRegion(NetCliGetAccountTerritory(), TextGetLanguage());
    // The first line speaks for the whole cart: if it already has the region, no line is touched
    // and no message goes out. An empty cart goes on and still sends the closing message.
    if (m_entries.Count() && m_entries[0].row->region == region)
        return;
    for (unsigned line = 0; line < m_entries.Count(); ++line) {
        const ConstStoreEntry * row = m_entries[line].row;
        const uint32_t oldIndex = row->entryId;
        const uint32_t product = StoreGetProductId(oldIndex);
        uint32_t first = 0, last = 0;
        ConstStoreGetCategory(row->category, &first, &last);
        // The category's last slot is included. The first variant wins that has the same product
        // and either the wanted region or region 0, which fits every region.
        for (uint32_t slot = first; slot <= last; ++slot) {
            const ConstStoreEntry & variant = ConstStoreGetIndexed(slot);
            if (StoreGetProductId(variant.entryId) != product || (variant.region != region && variant.region))
                continue;
            const uint32_t newIndex = variant.entryId;
            // Two lines of one product would break the one line an index has.
            if (newIndex != oldIndex && Find(newIndex) >= 0) {
                LogMsg(1, "Store cart: index %u stays, %u has a line already", oldIndex, newIndex);
                break;
            }
            // Only the entry is exchanged, so the line keeps its place and quantity. The primary
            // must follow to the new index, or it would name an edition that has no line any more.
            m_entries[line].row = &variant;
            if (m_primary == oldIndex)
                m_primary = newIndex;
            StoreReplacedMsg replaced = { oldIndex, newIndex };
            Broadcast(STORE_MSG_REGION_REPLACED, &replaced);
            break;
        }
    }
    Broadcast(STORE_MSG_REGION_DONE, nullptr);
}

uint32_t StoreShopCart::GetDirectProductId () const {
    return StoreGetProductId(m_directIndex);
}

void StoreShopCart::GetDirectPriceB (float out[NET_SHOP_CURS]) const {
    // The index comes from BuyNow, so a direct purchase must have been started before a price is
    // asked for; the initial STORE_INDEX_NONE is not meant to be looked up.
    ASSERT(m_directIndex < STORE_INDICES);
    memcpy(out, s_storePriceB[m_directIndex], sizeof(s_storePriceB[m_directIndex]));
}

void StoreShopCart::GetDirectPriceC (float out[NET_SHOP_CURS]) const {
    ASSERT(m_directIndex < STORE_INDICES);
    memcpy(out, s_storePriceC[m_directIndex], sizeof(s_storePriceC[m_directIndex]));
}

//===========================================================================
// Controls
//===========================================================================
namespace {

const uint32_t CHAR_LESS    = '<';
const uint32_t CHAR_GREATER = '>';

const uint32_t TOTALS_STYLE_VALUE = 0x300;
const uint32_t TOTALS_STYLE_LABEL = 0x8300;
// Listed by child number, not by place on screen; s_totalsOrder gives the places. Child 2, with
// the label at position 2 here, is therefore the top row.
const TextId   s_totalsLabels[STORE_TOTALS_ROWS] = { 34893, 34885, 34880, 34883, 34881 };
// Rows from the top: the value child of each.
const uint32_t s_totalsOrder[STORE_TOTALS_ROWS] = { 2, 1, 0, 3, 4 };

void TotalsCreate (FrameId frame) {
    for (uint32_t row = 0; row < STORE_TOTALS_ROWS; ++row) {
        // The value has the row number as its child id and the label the same number above
        // STORE_TOTALS_CHILD_LABEL. TotalsSet and TotalsRows find the pairs by this rule.
        FrameCreate(frame, TOTALS_STYLE_VALUE, row, StorePriceTextProc, nullptr, nullptr);
        const CtlTextCreateParam label = { TextFromId(s_totalsLabels[row]) };
        FrameCreate(frame, TOTALS_STYLE_LABEL, STORE_TOTALS_CHILD_LABEL + row, CtlTextProc, (void *)&label, nullptr);
    }
}

// Values of the totals by value child: the word of the record and whether the row
// shows only with an amount above 0.
void TotalsSet (FrameId frame, const NetCliStoreWords & totals) {
    const struct {
        uint32_t child;
        float    amount;
        bool     always;
    } rows[STORE_TOTALS_ROWS] = {
        { 2, totals.w4, true }, { 1, totals.w5, false }, { 0, totals.w6, false }, { 3, totals.w7, false },
        { 4, totals.w8, true },
    };
    // The record's currency is the server's; a currency past the price texts' shows none.
    const uint32_t currency = totals.w3 < NET_SHOP_CURS ? totals.w3 : 0;
    for (const auto & row : rows) {
        const bool shown = row.always || row.amount > 0;
        StorePriceRecord price = {};
        price.currency = currency;
        // The amount has to go into the slot of its currency, because StoreFormatPrice picks the
        // slot by that number. A hidden row is set to 0 so that it keeps no old amount.
        price.amount[currency] = shown ? row.amount : 0;
        const FrameId value = FrameGetChild(frame, row.child);
        FrameSendMsg(value, STORE_PRICE_MSG_SET, &price, nullptr);
        FrameShow(value, shown);
        FrameShow(FrameGetChild(frame, STORE_TOTALS_CHILD_LABEL + row.child), shown);
    }
    // Showing or hiding rows changes the places of those below, so the layout is done again once
    // all rows are set.
    FrameUpdateLayout(frame);
}

struct TotalsRow {
    FrameId    label, value;
    FrameSizeF labelSize, valueSize;
};

// The shown rows from the top, measured.
unsigned TotalsRows (FrameId frame, TotalsRow rows[STORE_TOTALS_ROWS]) {
    unsigned count = 0;
    for (uint32_t child : s_totalsOrder) {
        // The slot is claimed only by the increment at the end. A row that is hidden or lacks a
        // frame is overwritten by the next one, so only the first count entries are filled,
        // without gaps.
        TotalsRow & row = rows[count];
        row.value = FrameGetChild(frame, child);
        row.label = FrameGetChild(frame, STORE_TOTALS_CHILD_LABEL + child);
        if (!row.value || !row.label || !FrameIsShown(row.value))
            continue;
        FrameMeasure(row.label, &row.labelSize, { 0, 0 });
        FrameMeasure(row.value, &row.valueSize, { 0, 0 });
        ++count;
    }
    return count;
}

float RowHeight (const TotalsRow & row) {
    return row.labelSize.h > row.valueSize.h ? row.labelSize.h : row.valueSize.h;
}

void TotalsLayout (FrameId frame, const FrameMsgLayout & layout) {
    TotalsRow rows[STORE_TOTALS_ROWS];
    const unsigned count = TotalsRows(frame, rows);
    const float gap = FrameGetTextHeight(frame) * 0.5f;
    float valueWidth = 0;
    // The values share one column as wide as the widest of them, set against the right edge, while
    // the labels begin at the left.
    for (unsigned r = 0; r < count; ++r)
        if (rows[r].valueSize.w > valueWidth)
            valueWidth = rows[r].valueSize.w;
    // Positions count up from the bottom, so the rows start at the full height and step down. With
    // a height of 100, a text height of 20 and rows 20 high, the first lies at 80 and the second
    // at 50.
    float top = layout.height;
    for (unsigned r = 0; r < count; ++r) {
        const float height = RowHeight(rows[r]);
        top -= height;
        FrameSetRect(rows[r].label, { 0, top }, { rows[r].labelSize.w, height });
        FrameSetRect(rows[r].value, { layout.width - valueWidth, top }, { valueWidth, height });
        top -= gap;
    }
}

void TotalsMeasure (FrameId frame, const FrameMsgMeasure & measure) {
    TotalsRow rows[STORE_TOTALS_ROWS];
    const unsigned count = TotalsRows(frame, rows);
    const float line = FrameGetTextHeight(frame);
    // The height begins with half a text line and each row adds its own height and another half.
    // Two rows of 20 with a text height of 20 need 10 + 30 + 30 = 70.
    float width = 0, height = line * 0.5f;
    for (unsigned r = 0; r < count; ++r) {
        const float w = rows[r].labelSize.w + rows[r].valueSize.w;
        if (w > width)
            width = w;
        height += RowHeight(rows[r]) + line * 0.5f;
    }
    measure.answer->w = width + line * 1.5f;
    measure.answer->h = height;
}

} // namespace

uint32_t StorePriceTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlTextMlProc;
            return 0;
        case STORE_PRICE_MSG_SET:
            ASSERT(data);
            // The message carries a price record and not a text, so the sender needs to know
            // nothing of formats. Messages not handled here go on to the default procedure.
            CtlTextMlSetText(hdr.frameId, StoreFormatPrice(*(const StorePriceRecord *)data));
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}

uint32_t StoreEditFilterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHAR && data) {
        const uint32_t character = ((const FrameCharMsg *)data)->character;
        // The two characters are swallowed by returning without the default procedure, so the edit
        // control never receives them. Other characters pass unchanged.
        if (character == CHAR_LESS || character == CHAR_GREATER)
            return 0;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t StoreCartTotalsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // Creation builds the children and then still goes on to the default procedure. The
            // set, layout and measure messages are answered completely here and end with 0.
            TotalsCreate(hdr.frameId);
            break;
        case STORE_TOTALS_MSG_SET:
            ASSERT(data);
            TotalsSet(hdr.frameId, *(const NetCliStoreWords *)data);
            return 0;
        case FRAME_MSG_LAYOUT:
            TotalsLayout(hdr.frameId, *(const FrameMsgLayout *)data);
            return 0;
        case FRAME_MSG_MEASURE:
            TotalsMeasure(hdr.frameId, *(const FrameMsgMeasure *)data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
