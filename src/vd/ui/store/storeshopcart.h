// The store's shopping cart: the products the player has put in it with their
// quantities, what the account may still buy of each (its owned campaigns, content
// bits and unlock counts, and what the cart already holds), why a product cannot be
// added, the prices of the current catalogue and the store's price texts.
//
// Products are named by their store index, the row (0..99) of the catalogue
// (ConstStoreGetEntry); several indices are regional variants of one server product
// (StoreGetProductId). Every change is broadcast as a store message (STORE_MSG_*,
// storelocal.h) so that every page shows the same cart. The store frame owns the one
// cart; pages reach it with STORE_MSG_GET_CART.
//
// The price tables are module-wide: the catalogue reply fills them and every page reads
// them. Game thread only; no locks.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"

struct ConstStoreEntry;
struct NetCliShopList;
struct NetCliStoreWords;

const uint32_t STORE_INDICES      = 100;
const uint32_t STORE_INDEX_NONE   = 100;
const unsigned NET_SHOP_CURS      = 4;
const unsigned NET_SHOP_DISCOUNTS = 4;
// The most catalogue items the store takes from one reply (the login client holds up to
// NET_SHOP_ITEMS).
const unsigned STORE_CATALOGUE_ITEMS = 78;
// The most units the cart takes in all.
const unsigned STORE_CART_UNITS   = 128;

// Reasons of StoreShopCart::CanAdd.
const uint32_t STORE_CART_OK                 = 0;   // one more unit may be added
const uint32_t STORE_CART_UNAVAILABLE        = 1;   // owned, at its limit, or excluded by the cart
const uint32_t STORE_CART_NEEDS_BASE         = 2;   // a base campaign must be owned or in the cart
const uint32_t STORE_CART_NEEDS_FIRST        = 3;   // campaign bit 0 must be owned
const uint32_t STORE_CART_NEEDS_PREREQUISITE = 4;   // the product's prerequisite must be owned or in the cart
const uint32_t STORE_CART_FULL               = 5;   // the cart holds STORE_CART_UNITS units or more

// The discount kind under which the primary edition keeps its offer alone.
const uint32_t STORE_DISCOUNT_PRIMARY_ONLY = 2;

// Store flags of the create record that the cart's offers test.
const uint32_t STORE_FLAG_EDITION_HALF     = 0x4;
const uint32_t STORE_FLAG_RENAME_OFFER     = 0x8;
const uint32_t STORE_FLAG_CAMPAIGN_OFFER   = 0x10;
const uint32_t STORE_FLAG_STORAGE_OFFER    = 0x800;
const uint32_t STORE_FLAG_PACK_OFFER       = 0x1000;
const uint32_t STORE_FLAG_SLOT_OFFER       = 0x2000;

struct StoreCartEntry {
    const ConstStoreEntry * row;
    uint32_t                quantity;
};

// A price as the price texts show it.
struct StorePriceRecord {
    float    amount[NET_SHOP_CURS];
    uint32_t currency;
    float    regular;               // the regular price beside an offer, 0 for none
};

class StoreShopCart {
public:
    StoreShopCart ();

    // One more unit (no eligibility test: the pages ask CanAdd first).
    void Add (uint32_t index);
    // The line of the index, then the products that may no longer be bought with what
    // is left. A missing line is logged and ignored: a row fading out after a cascade
    // removal may still be pressed.
    void Remove (uint32_t index);
    // The smaller of quantity and GetAllowance(index, false); a missing line as Remove.
    void SetQuantity (uint32_t index, uint32_t quantity);
    void Clear ();
    void BuyNow (uint32_t index);

    uint32_t GetQuantity (uint32_t index) const;        // 0 without a line
    int      Find (uint32_t index) const;               // the line's position, -1 for none
    unsigned GetCount () const { return m_entries.Count(); }
    const StoreCartEntry & GetEntry (unsigned line) const { return m_entries[line]; }
    uint32_t GetUnits () const;                         // the quantities added up
    // Empty: no line. Blocked: a line of quantity 0 (checkout waits for it).
    bool     IsBlocked () const;
    bool     HoldsGroup (uint32_t mask) const;
    // How many units the account may still buy; with countCart the units already in the
    // cart count. Without it the index's own line leaves the group tests, so that a
    // line may keep its quantity.
    int      GetAllowance (uint32_t index, bool countCart) const;
    uint32_t CanAdd (uint32_t index) const;             // STORE_CART_*
    bool     IsOffer (uint32_t index, bool strict) const;
    // The regular price of an offer price in the catalogue's currency, 0 for none.
    float    GetRegularPrice (float price) const;
    uint32_t TestFlags (uint32_t mask) const { return m_storeFlags & mask; }
    // Whether a page may list the index as a product or offer it for direct purchase.
    bool     IsListed (uint32_t index) const;

    // The store frame's: the replies it accepted (currency, discount kind and item count
    // within their limits) and the region of the interface language.
    void     SetCatalogue (const NetCliShopList & reply);
    void     NotePurchase (const NetCliStoreWords & reply);
    void     ApplyRegion ();

    uint32_t GetCurrency () const { return m_currency; }
    uint32_t GetDiscount () const { return m_discount; }
    uint32_t GetPrimary () const { return m_primary; }
    uint32_t GetDirectIndex () const { return m_directIndex; }
    uint32_t GetDirectProductId () const;
    void     GetDirectPriceB (float out[NET_SHOP_CURS]) const;
    void     GetDirectPriceC (float out[NET_SHOP_CURS]) const;

private:
    friend void StoreShopCartSetParam (StoreShopCart * cart, uint32_t storeFlags);

    // HoldsGroup leaving one index's line out (STORE_INDEX_NONE: none).
    bool     HoldsGroupExcept (uint32_t mask, uint32_t skip) const;
    // CanAdd without the fullness test: whether the product may be bought at all.
    uint32_t GetReason (uint32_t index) const;
    uint32_t FirstEditionInCart (uint32_t skip) const;
    int      GetUnlockAllowance (uint32_t index, uint32_t unlockId, int max, int in, bool countCart) const;

    TArray<StoreCartEntry> m_entries;
    uint32_t m_directIndex;
    uint32_t m_currency;
    uint32_t m_discount;
    uint32_t m_storeFlags;
    uint32_t m_primary;
    uint32_t m_purchaseMade;
};

// The store flags of the store's create record.
void     StoreShopCartSetParam (StoreShopCart * cart, uint32_t storeFlags);

// The server's product id of a store index (31 for any value outside the table).
uint32_t StoreGetProductId (uint32_t index);
// The index's row of the shown price table; the half form halves each value.
void     StoreGetPrice (uint32_t index, float out[NET_SHOP_CURS]);
void     StoreGetHalfPrice (uint32_t index, float out[NET_SHOP_CURS]);
// "%.2f" of the amount (a decimal comma in currency 2) in the currency's text.
const CodedString * StoreFormatAmount (uint32_t currency, float amount);
const CodedString * StoreFormatPrice (const StorePriceRecord & record);
void     StorePlayClickSound ();

// The price text (base CtlTextMlProc): message STORE_PRICE_MSG_SET {const
// StorePriceRecord *} shows StoreFormatPrice of the record.
const uint32_t STORE_PRICE_MSG_SET = FRAME_MSG_EX + 8;
uint32_t StorePriceTextProc (const FrameMsgHdr & hdr, void * data, void * result);
// The store's edit fields carry this class on top: it swallows '<' and '>'.
uint32_t StoreEditFilterProc (const FrameMsgHdr & hdr, void * data, void * result);

// The cart totals: five price texts (children 0-4) with their labels (children 5-9).
// Message STORE_TOTALS_MSG_SET {const NetCliStoreWords *}: the totals of a subtotal or
// purchase reply (currency at word 2, amounts at words 4 to 8).
const uint32_t STORE_TOTALS_MSG_SET    = FRAME_MSG_EX;
const unsigned STORE_TOTALS_ROWS       = 5;
const uint32_t STORE_TOTALS_CHILD_LABEL = 5;        // + row: the label of value child row
uint32_t StoreCartTotalsProc (const FrameMsgHdr & hdr, void * data, void * result);
