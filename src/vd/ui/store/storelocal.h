// What the store's pages share: the store's global messages, its states, the child codes
// of its pages and dialogs, the notifications the store frame takes from them and the
// records its requests are filled into.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

class StoreShopCart;

//===========================================================================
// Store messages (FrameBroadcastMsg: data, result)
//===========================================================================
const uint32_t STORE_MSG_LINE_ADDED       = FRAME_MSG_STORE + 0x0;   // store index
const uint32_t STORE_MSG_CATEGORY         = FRAME_MSG_STORE + 0x1;   // category
const uint32_t STORE_MSG_PURCHASE_RESULT  = FRAME_MSG_STORE + 0x2;   // 1 success, 0 failure
const uint32_t STORE_MSG_BROWSE_RESET     = FRAME_MSG_STORE + 0x3;
const uint32_t STORE_MSG_GET_CART         = FRAME_MSG_STORE + 0x4;   // result: StoreShopCart **
const uint32_t STORE_MSG_GET_CATEGORY     = FRAME_MSG_STORE + 0x5;   // result: uint32_t * (states 9, 10)
const uint32_t STORE_MSG_FILE_READY       = FRAME_MSG_STORE + 0x6;   // archive file id
const uint32_t STORE_MSG_FEATURED         = FRAME_MSG_STORE + 0x7;   // store index
const uint32_t STORE_MSG_BUY_NOW          = FRAME_MSG_STORE + 0x8;   // store index
const uint32_t STORE_MSG_PURCHASE_SENT    = FRAME_MSG_STORE + 0x9;
const uint32_t STORE_MSG_LINE_REMOVED     = FRAME_MSG_STORE + 0xA;   // store index, STORE_INDEX_EMPTIED
const uint32_t STORE_MSG_QUANTITY         = FRAME_MSG_STORE + 0xB;   // const StoreQuantityMsg *
const uint32_t STORE_MSG_OPEN_CATEGORY    = FRAME_MSG_STORE + 0xC;   // category
const uint32_t STORE_MSG_PROMO            = FRAME_MSG_STORE + 0xD;
const uint32_t STORE_MSG_REGION_REPLACED  = FRAME_MSG_STORE + 0xE;   // const StoreReplacedMsg *
const uint32_t STORE_MSG_REGION_DONE      = FRAME_MSG_STORE + 0xF;
const uint32_t STORE_MSG_LINK_ENTERED     = FRAME_MSG_STORE + 0x10;

// STORE_MSG_LINE_REMOVED's data once after the cart was emptied.
const uint32_t STORE_INDEX_EMPTIED = 0xFFFFFFFF;

struct StoreQuantityMsg {
    uint32_t index;
    uint32_t quantity;
};
struct StoreReplacedMsg {
    uint32_t oldIndex;
    uint32_t newIndex;
};

// The store message's data as the number it carries.
inline void *   StoreMsgValue (uint32_t value) { return (void *)(uintptr_t)value; }
inline uint32_t StoreMsgValueOf (const void * data) { return (uint32_t)(uintptr_t)data; }

//===========================================================================
// States of the store's wizard (bit n of a page row's state mask: state n)
//===========================================================================
const int STORE_STATE_CHECKOUT       = 0;
const int STORE_STATE_CONFIRM        = 1;
const int STORE_STATE_CREATE_LOGIN   = 2;
const int STORE_STATE_CREATE_NEW     = 3;
const int STORE_STATE_LINK_NEW       = 4;
const int STORE_STATE_LINK_EXISTING  = 5;
const int STORE_STATE_PHONE_PAYMENT  = 6;
const int STORE_STATE_PROMO          = 7;
const int STORE_STATE_START_PAGE     = 8;
const int STORE_STATE_STORE_START    = 9;    // browsing category 0
const int STORE_STATE_STORE_LAST     = 10;   // browsing category 1
const int STORE_STATES               = 11;   // as a next link: the proceed button may be used

//===========================================================================
// Children of the store frame: the pages of the layout table (child code = row) and
// the dialogs
//===========================================================================
const uint32_t STORE_CHILD_BTN_CANCEL     = 0;
const uint32_t STORE_CHILD_BTN_NEXT       = 1;
const uint32_t STORE_CHILD_BTN_PREV       = 2;
const uint32_t STORE_CHILD_BTN_SHOP_PREV  = 3;
const uint32_t STORE_CHILD_CATEGORIES     = 4;
const uint32_t STORE_CHILD_CHECKOUT       = 5;
const uint32_t STORE_CHILD_CHECKOUT_NEXT  = 6;
const uint32_t STORE_CHILD_CONFIRM        = 7;
const uint32_t STORE_CHILD_CREATE_LOGIN   = 8;
const uint32_t STORE_CHILD_CREATE_NEW     = 9;
const uint32_t STORE_CHILD_NEW_NEXT       = 10;
const uint32_t STORE_CHILD_LINK           = 11;
const uint32_t STORE_CHILD_LOGIN_NEXT     = 12;
const uint32_t STORE_CHILD_LOGO           = 13;
const uint32_t STORE_CHILD_PHONE_PAYMENT  = 14;
const uint32_t STORE_CHILD_PROMO          = 15;
const uint32_t STORE_CHILD_NAV_BAR        = 16;
const uint32_t STORE_CHILD_START_PAGE     = 17;
const uint32_t STORE_CHILD_STORE          = 18;
const uint32_t STORE_CHILD_TOP_BAR        = 19;
const uint32_t STORE_CHILD_WARNING        = 20;
const uint32_t STORE_PAGES                = 21;

const uint32_t STORE_CHILD_CLOSE_DIALOG   = 22;   // close with a non-empty cart
const uint32_t STORE_CHILD_PURCHASE_WAIT  = 23;
const uint32_t STORE_CHILD_LOGIN_WAIT     = 24;
const uint32_t STORE_CHILD_OPEN_WAIT      = 25;
const uint32_t STORE_CHILD_TIMEOUT        = 26;
const uint32_t STORE_CHILD_ERROR_OPEN     = 27;   // reply 55
const uint32_t STORE_CHILD_ERROR_CATALOGUE = 28;  // reply 56
const uint32_t STORE_CHILD_ERROR_PURCHASE = 29;   // replies 59, 201
const uint32_t STORE_CHILD_ERROR_REFUSED  = 30;   // reply 55 with error 11
const uint32_t STORE_CHILD_ERROR_PHONE    = 31;   // reply 190

//===========================================================================
// Notifications the store frame takes from its pages (6 done, 7 the other answer)
//===========================================================================
const uint32_t STORE_NOTIFY_DONE          = FRAME_NOTIFY_EX;
const uint32_t STORE_NOTIFY_OTHER         = FRAME_NOTIFY_EX + 1;     // timed out, continue, choice
const uint32_t STORE_NAVBAR_NOTIFY_CHECKOUT = 70;
const uint32_t STORE_NAVBAR_NOTIFY_CLOSE  = 71;

// Messages the store frame sends its pages.
const uint32_t STORE_CHECKOUT_MSG_FILL    = FRAME_MSG_EX;        // StorePurchaseRecord * to fill
const uint32_t STORE_CHECKOUT_MSG_CART    = FRAME_MSG_EX + 1;    // the cart changed: the subtotal again
const uint32_t STORE_RECEIPT_MSG_SET      = FRAME_MSG_EX;        // const NetCliStoreWords *: the purchase reply
const uint32_t STORE_LOGIN_MSG_FILL       = FRAME_MSG_EX;        // StoreNewLoginRecord * to fill (pages 8, 9)
const uint32_t STORE_LINK_MSG_CLEAR       = FRAME_MSG_EX;        // empties the password field
const uint32_t STORE_LINK_MSG_FILL        = FRAME_MSG_EX + 1;    // wchar_t[STORE_LINK_CHARS] to fill
const uint32_t STORE_BROWSE_MSG_RESET     = FRAME_MSG_EX;        // continue shopping: the category again
const uint32_t STORE_NAVBAR_MSG_CART_RECT = FRAME_MSG_EX + 1;    // result: FrameRectF, the cart button's on screen
const uint32_t STORE_NAVBAR_MSG_CLOSE     = FRAME_MSG_EX + 2;    // presses the close button
const uint32_t STORE_NAVBAR_MSG_CHECKOUT  = FRAME_MSG_EX + 3;    // value: 1 the cart is ready, 0 not

//===========================================================================
// Records of the requests, zeroed and filled by the pages
//===========================================================================
// The card purchase (checkout page, STORE_CHECKOUT_MSG_FILL).
const unsigned STORE_PURCHASE_LINES = 100;
struct StorePurchaseRecord {
    uint32_t count;
    uint32_t productIds[STORE_PURCHASE_LINES];
    uint32_t quantities[STORE_PURCHASE_LINES];
    uint32_t cardKind;
    wchar_t  securityCode[6];
    uint32_t issueNumber;
    uint32_t startMonth;
    uint32_t startYear;
    wchar_t  name[64];
    wchar_t  address[64];
    wchar_t  city[28];
    wchar_t  stateCode[3];
    wchar_t  stateName[28];
    wchar_t  countryCode[3];
    wchar_t  region[28];
    wchar_t  cardNumber[64];
    wchar_t  postalCode[12];
    wchar_t  expiry[64];
    wchar_t  extra1[64];
    wchar_t  extra2[64];
    wchar_t  extra3[10];
};

// A new store login (personal data page, then login name page, STORE_LOGIN_MSG_FILL).
struct StoreNewLoginRecord {
    uint32_t birthYear;
    uint32_t birthMonth;
    uint32_t birthDay;
    uint32_t choice;
    wchar_t  loginName[36];
    wchar_t  password[16];
    wchar_t  question[256];
    wchar_t  answer[32];
    wchar_t  firstName[28];
    wchar_t  lastName[28];
    wchar_t  address[32];
    wchar_t  address2[32];
    wchar_t  city[28];
    wchar_t  stateCode[32];
    wchar_t  region[32];
    wchar_t  countryCode[28];
    wchar_t  empty[28];
    wchar_t  postalCode[12];
    wchar_t  phone[20];
    wchar_t  email[64];
    uint32_t check;
};

// An existing store login (link page, STORE_LINK_MSG_FILL): the name in the first
// STORE_LINK_NAME_CHARS, the password in the last STORE_LINK_PASSWORD_CHARS.
const unsigned STORE_LINK_NAME_CHARS     = 36;
const unsigned STORE_LINK_PASSWORD_CHARS = 16;
const unsigned STORE_LINK_CHARS          = STORE_LINK_NAME_CHARS + STORE_LINK_PASSWORD_CHARS;

//===========================================================================
// The pages' procedures (least forms: empty frames until their pages are built)
//===========================================================================
uint32_t StoreBtnCancelProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreBtnNextProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreBtnPrevProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreBtnCheckoutProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreCategoryTabsProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreCheckoutProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreReceiptProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreLoginNameProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreNewLoginProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreLinkProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreLogoProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StorePhonePageProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StorePromoProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreNavBarProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreStartPageProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreBrowseProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreTopBarProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreWarningProc (const FrameMsgHdr & hdr, void * data, void * result);
// The border art class the framed pages carry on top.
uint32_t StoreBorderArtProc (const FrameMsgHdr & hdr, void * data, void * result);

//===========================================================================
// Seams of the store frame's tests
//===========================================================================
// The login-server calls of the store's requests; tests put recorders in their place
// (null: the login client's own).
struct StoreNetCalls {
    void (* shopSelect) (uint32_t value);
    void (* requestShopList) ();
    void (* requestShopListAlt) ();
    void (* submitForm) (const uint32_t values[5], const wchar_t * const texts[16]);
    void (* submitText) (const wchar_t text64[], const wchar_t text16[]);
    void (* purchase) (unsigned count, const uint32_t ids[], const uint32_t values[], const uint32_t words[5],
                       const wchar_t * const texts[14]);
    void (* storeRequest) ();
};
const StoreNetCalls & StoreGetNetCalls ();
void StoreSetNetCalls (const StoreNetCalls * calls);

// STORE_FRAME_MSG_STATUS (result: StoreFrameStatus *): the store frame's state, its
// store login, its theme colour (blue, green, red) and its models' weights.
const uint32_t STORE_FRAME_MSG_STATUS = FRAME_MSG_EX;
const unsigned STORE_BACKGROUND_MODELS = 5;
struct StoreFrameStatus {
    int      state;
    int      next;
    int      prev;
    uint32_t loginState;
    uint32_t linkReady;
    uint32_t featured;
    uint32_t phoneChoice;
    float    color[3];
    float    colorTarget[3];
    float    weights[STORE_BACKGROUND_MODELS];
    float    weightTargets[STORE_BACKGROUND_MODELS];
    bool     quad;
};
