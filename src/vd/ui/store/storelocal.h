// What the store's pages share: the store's global messages, its states, the child codes
// of its pages and dialogs, the notifications the store frame takes from them and the
// records its requests are filled into.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"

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
// The pages' procedures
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
// The store's own art files: archive file ids of ours, in one block so that the realm's
// content (tests/realm/storecontent.py) serves the same ones
//===========================================================================
const uint32_t STORE_ART_BANNER_FIRST  = 341301;   // + banner kind: 1024 x 256 each
const uint32_t STORE_ART_BANNER_SIDE   = 341330;   // 64 x 64, left and right of a banner
const uint32_t STORE_ART_TAB_FIRST     = 341331;   // + tab art set 0..4: 128 x 32 each
const uint32_t STORE_ART_BORDER_FIRST  = 341336;   // + border kind 0, 1: 128 x 128 each
const uint32_t STORE_ART_HIGHLIGHT     = 341338;   // 32 x 32
const uint32_t STORE_ART_SMALL         = 341339;   // 128 x 128
const uint32_t STORE_ART_MARK          = 341340;   // 16 x 16, of tiles and list headers
const uint32_t STORE_ART_SKILL_OVERLAY = 341341;   // 256 x 128
const uint32_t STORE_ART_ICONS         = 341342;   // 64 x 64: four 32 x 32 icons of the error line
const uint32_t STORE_ART_LAST          = STORE_ART_ICONS;

//===========================================================================
// The browsing pieces the pages share
//===========================================================================
// The cart of the store frame (STORE_MSG_GET_CART); null without a store frame.
StoreShopCart * StoreGetCart ();
// The region code the catalogue's rows are compared with, for the account's territory
// and the text language.
uint32_t StoreGetRegion ();
// Whether a catalogue row shows in the current region (its own, or every region).
bool     StoreInRegion (uint32_t index);

// The start page's banner by the cart's store flags and the account's content bits:
// its kind (0..21), and the store index a click opens (STORE_INDEX_NONE for none).
const uint32_t STORE_BANNER_KINDS = 22;
uint32_t StoreBannerKind (uint32_t storeFlags, uint64_t content);
uint32_t StoreBannerTarget (uint32_t storeFlags, uint64_t content);

// The start page's rows: 0 the full start list, 1 the featured list.
const uint32_t STORE_START_ROW_FULL     = 0;
const uint32_t STORE_START_ROW_FEATURED = 1;
const unsigned STORE_FEATURED_SLOTS     = 6;
// The featured list's six slots by store flags (STORE_INDEX_NONE: an empty slot).
void     StoreGetFeaturedSlots (uint32_t storeFlags, uint32_t slots[STORE_FEATURED_SLOTS]);
// Empties a row's frame list and adds a tile for each of the row's indices that the
// region shows and the cart lists.
void     StoreStartListFill (FrameId list, uint32_t kind);

// A product tile (create param: the store index). Message 70 answers its index (result:
// uint32_t); 71 {store index} shows its highlight when the index is its own.
const uint32_t STORE_TILE_MSG_INDEX     = FRAME_MSG_EX;
const uint32_t STORE_TILE_MSG_SELECT    = FRAME_MSG_EX + 1;
const uint32_t STORE_TILE_STYLE_LARGE   = 0x4000;
const uint32_t STORE_TILE_STYLE_STACKED = 0x2000;   // the picture above the name, no mark
const uint32_t STORE_TILE_CHILD_PICTURE = 0;
const uint32_t STORE_TILE_CHILD_NAME    = 1;
const uint32_t STORE_TILE_CHILD_HIGHLIGHT = 2;
const uint32_t STORE_TILE_CHILD_MARK    = 3;
uint32_t StoreTileProc (const FrameMsgHdr & hdr, void * data, void * result);
// The picture size of an index's tile, in units.
FrameSizeF StoreTilePictureSize (uint32_t index);

// The category list of the browsing page (child 0 of the view it holds slides).
const uint32_t STORE_CATEGORY_NONE      = 2;
uint32_t StoreCategoryListProc (const FrameMsgHdr & hdr, void * data, void * result);

// The promotion banner (create param: StoreBannerParam *). Children by code.
struct StoreBannerParam {
    uint32_t kind;
};
const uint32_t STORE_BANNER_CHILD_PICTURE = 0;
const uint32_t STORE_BANNER_CHILD_MORE    = 1;
const uint32_t STORE_BANNER_CHILD_LEFT    = 2;
const uint32_t STORE_BANNER_CHILD_RIGHT   = 3;
const uint32_t STORE_BANNER_CHILD_SECOND  = 4;
const uint32_t STORE_BANNER_CHILD_MAIN    = 5;
uint32_t StoreBannerProc (const FrameMsgHdr & hdr, void * data, void * result);
// The main text's column as fractions of the banner picture: left and right edges from
// its left edge, the top edge from its bottom.
struct StoreBannerColumn {
    float left, right, top;
};
StoreBannerColumn StoreBannerGetColumn (uint32_t kind);

// The store's tab button (create param: its coded label). Message 70 clicks it, 71
// {non-zero} pulses it until 71 {0}, 72 {0 or 1} marks it clicked.
const uint32_t STORE_TAB_MSG_CLICK      = FRAME_MSG_EX;
const uint32_t STORE_TAB_MSG_PULSE      = FRAME_MSG_EX + 1;
const uint32_t STORE_TAB_MSG_CHECK      = FRAME_MSG_EX + 2;
// STORE_TAB_MSG_STATUS (result: StoreTabStatus *), for tests.
const uint32_t STORE_TAB_MSG_STATUS     = FRAME_MSG_EX + 3;
struct StoreTabStatus {
    uint32_t artSet;
    uint32_t checked;
    uint32_t pulsing;
    float    pulse;
};
const uint32_t STORE_TAB_STYLE_SET0     = 0x1000;
const uint32_t STORE_TAB_STYLE_SET4     = 0x10000;
const uint32_t STORE_TAB_STYLE_SET2     = 0x4000;
const uint32_t STORE_TAB_STYLE_SET1     = 0x2000;
const uint32_t STORE_TAB_STYLE_SET3     = 0x8000;
uint32_t StoreTabButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreTabArtSet (uint32_t styles);

// A picture flying from a product into the cart button (create param: the record).
struct StorePictureFlight {
    uint32_t fileId;
    float    startX, startY, startW, startH;
    float    endX, endY, endW, endH;
};
uint32_t StoreFlyingPictureProc (const FrameMsgHdr & hdr, void * data, void * result);

// Art classes the store's pages put on their frames: the highlight under the mouse, the
// small art button (param non-zero: text 80522, else 88096).
uint32_t StoreHighlightArtProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreSmallArtProc (const FrameMsgHdr & hdr, void * data, void * result);

// A region (texels) of an archive art file of dims over a rectangle, while the frame
// rebuilds the layer; the whole art without a region.
void     StoreAddArt (FrameId frame, const FrameRectF & rect, uint32_t fileId, Coord2u dims, const Rect2u & region,
             unsigned layer, HGrModel * out = nullptr);
void     StoreAddArt (FrameId frame, const FrameRectF & rect, uint32_t fileId, Coord2u dims, unsigned layer);
// The size a frame measures to within a width (0: unbounded); zero for no frame.
FrameSizeF StoreMeasure (FrameId frame, float width = 0);

// Whether a loaded archive file reads as an image; one that does not is logged.
bool     StoreIsImage (uint32_t fileId);
// A product picture into an image control: the archive file's texture at a size, or
// nothing (logged) when the file does not read as an image.
bool     StoreSetPicture (FrameId image, uint32_t fileId, const FrameSizeF & size);

// The start page's rows and their headers (param: the row kind) and the notice.
uint32_t StoreStartRowProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreStartRowHeaderProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t StoreStartNoticeProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t STORE_START_CHILD_BANNER = 0;
const uint32_t STORE_START_CHILD_NOTICE = 1;
const uint32_t STORE_START_CHILD_VIEW   = 2;
const uint32_t STORE_START_CHILD_TITLE  = 4;
const uint32_t STORE_START_ROW_CHILD_HEADER = 0;
const uint32_t STORE_START_ROW_CHILD_LIST   = 1;

// The navigation bar's pop-up cart list: STORE_CART_LIST_WIDTH wide at the bar's right
// (STORE_CART_LIST_MARGIN in), STORE_CART_LIST_HEIGHT x its position tall, hanging from
// STORE_CART_LIST_DROP below the bar's bottom edge.
const float    STORE_CART_LIST_WIDTH    = 375;
const float    STORE_CART_LIST_HEIGHT   = 370;
const float    STORE_CART_LIST_MARGIN   = 10;
const float    STORE_CART_LIST_DROP     = 61;
// STORE_NAVBAR_MSG_STATUS (result: StoreNavBarStatus *): the list's follower, for tests.
const uint32_t STORE_NAVBAR_MSG_STATUS  = FRAME_MSG_EX + 4;
struct StoreNavBarStatus {
    float position;
    float target;
};
const uint32_t STORE_NAVBAR_CHILD_CART     = 0;
const uint32_t STORE_NAVBAR_CHILD_CHECKOUT = 1;
const uint32_t STORE_NAVBAR_CHILD_CLOSE    = 2;
const uint32_t STORE_NAVBAR_CHILD_LIST     = 3;

// The cart list (style STORE_CART_LIST_STYLE_COMPACT: the checkout page's copy, without
// buttons). It raises 70 {1 the cart has lines, else 0} (full list only), 71 checkout
// and 72 its second button.
const uint32_t STORE_CART_LIST_STYLE_COMPACT   = 0x1000;
const uint32_t STORE_CART_LIST_NOTIFY_LINES    = 70;
const uint32_t STORE_CART_LIST_NOTIFY_CHECKOUT = 71;
const uint32_t STORE_CART_LIST_NOTIFY_SECOND   = 72;
const uint32_t STORE_CART_LIST_CHILD_VIEW      = 0;
const uint32_t STORE_CART_LIST_CHILD_CHECKOUT  = 1;
uint32_t StoreCartListProc (const FrameMsgHdr & hdr, void * data, void * result);
// A row of the cart list (create param: the store index). Message 70 answers its index
// (result: uint32_t), 71 {quantity} shows a quantity.
const uint32_t STORE_CART_ROW_MSG_INDEX    = FRAME_MSG_EX;
const uint32_t STORE_CART_ROW_MSG_QUANTITY = FRAME_MSG_EX + 1;
const uint32_t STORE_CART_ROW_CHILD_REMOVE   = 0;
const uint32_t STORE_CART_ROW_CHILD_QUANTITY = 1;
const uint32_t STORE_CART_ROW_CHILD_NAME     = 2;
const uint32_t STORE_CART_ROW_CHILD_PRICE    = 3;
uint32_t StoreCartRowProc (const FrameMsgHdr & hdr, void * data, void * result);

// The details page of one product. Message 70 {store index} shows it; 71 answers the
// shown index (result: uint32_t, 0xFFFFFFFF none). It raises 6 with value 1 a
// StorePictureFlight * (its start in the page) when a unit is added.
const uint32_t STORE_DETAILS_MSG_SHOW        = FRAME_MSG_EX;
const uint32_t STORE_DETAILS_MSG_INDEX       = FRAME_MSG_EX + 1;
const uint32_t STORE_DETAILS_CHILD_ADD       = 0;
const uint32_t STORE_DETAILS_CHILD_BUY_NOW   = 1;
const uint32_t STORE_DETAILS_CHILD_PICTURE   = 2;
const uint32_t STORE_DETAILS_CHILD_REASON    = 3;
const uint32_t STORE_DETAILS_CHILD_PRICE     = 4;
const uint32_t STORE_DETAILS_CHILD_DESCRIPTION = 7;
const uint32_t STORE_DETAILS_CHILD_CHECK     = 8;
const uint32_t STORE_DETAILS_CHILD_SKILLS    = 9;
uint32_t StoreDetailsProc (const FrameMsgHdr & hdr, void * data, void * result);

// The skills of a skill-unlock pack. Message 70 {store index} fills the list and answers
// its counts (result: StoreSkillCounts *). Its items: a header per shown profession and
// rows of two skills; a row answers 71 (result: StoreSkillRowStatus *), for tests.
const uint32_t STORE_SKILLS_MSG_FILL         = FRAME_MSG_EX;
const uint32_t STORE_SKILLS_MSG_ROW          = FRAME_MSG_EX + 1;
const uint32_t STORE_SKILLS_CHILD_VIEW       = 0;
struct StoreSkillCounts {
    unsigned core;          // the chapter-0 skills a chapter pack lists first
    unsigned chapter;
};
struct StoreSkillRowStatus {
    uint32_t skills[2];     // SKILLS for an empty slot
    bool     loaded[2];     // the icon is there and reads as an image
    uint32_t colors[2];
};
uint32_t StoreSkillListProc (const FrameMsgHdr & hdr, void * data, void * result);

// The browsing page's children, and its state for tests (STORE_BROWSE_MSG_STATUS,
// result: StoreBrowseStatus *).
const uint32_t STORE_BROWSE_CHILD_LIST    = 0;
const uint32_t STORE_BROWSE_CHILD_PANE_1  = 1;
const uint32_t STORE_BROWSE_CHILD_PANE_2  = 2;
const uint32_t STORE_BROWSE_CHILD_FLIGHT  = 3;
const uint32_t STORE_BROWSE_MSG_STATUS    = FRAME_MSG_EX + 1;
struct StoreBrowseStatus {
    uint32_t pane;              // 1 or 2
    uint32_t category;          // 2 none, 0xFFFFFFFF not yet set
    uint32_t featured;          // 0xFFFFFFFF none
    float    list;
    float    listTarget;
    float    panes[2];
    float    paneTargets[2];
};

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
    void (* quote) (unsigned count, const uint32_t ids[], const uint32_t quantities[]);
    void (* phoneStart) (uint32_t productId, uint32_t methodFlag);
    void (* phonePurchase) (uint32_t productId, uint32_t formFlag, uint32_t one, const wchar_t number[]);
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

//===========================================================================
// Paying: the error line, the forms' country order, the checkout and its forms, the
// receipt
//===========================================================================
// The error line (create param: its text id). Message 70 {flag}: icon 3 when the flag is
// non-zero, else icon 1; 71 answers the icon shown (result: uint32_t), for tests.
const uint32_t STORE_ERROR_MSG_SET     = FRAME_MSG_EX;
const uint32_t STORE_ERROR_MSG_ICON    = FRAME_MSG_EX + 1;
const uint32_t STORE_ERROR_CHILD_ICON  = 0;
const uint32_t STORE_ERROR_CHILD_TEXT  = 1;
uint32_t StoreErrorProc (const FrameMsgHdr & hdr, void * data, void * result);

// Whether a country (or state) sorts after another in the address forms' lists: the
// codes "__", "CA", "FR", "DE", "IT", "ES", "GB", "US" first in that order, the others by
// their names with ASCII letter case ignored.
bool     StoreCountryCompare (const wchar_t nameA[], const wchar_t codeA[], const wchar_t nameB[],
             const wchar_t codeB[]);
// A two-letter code as a list item's value, and back (out: three characters).
uint32_t StoreCodeValue (const wchar_t code[]);
void     StoreCodeText (uint32_t value, wchar_t out[3]);
// Fills an address form's lists: the country list ("__" first unless withoutNone) and
// the state list, each sorted by StoreCountryCompare.
void     StoreFillCountryList (FrameId list, bool withoutNone);
void     StoreFillStateList (FrameId list);
// Refills a list after a font change: the chosen code selected again (item 1 when it is
// gone), or item 1 with none chosen.
void     StoreRefillList (FrameId list, bool country, const wchar_t chosen[]);

// The local date the forms check against (its year lists, a player's age); tests set one
// (null: the clock again).
struct StoreDate {
    uint32_t year, month, day;
};
StoreDate StoreGetToday ();
void     StoreSetToday (const StoreDate * date);
// Whole years from a birth date to a date.
uint32_t StoreAgeOn (const StoreDate & birth, const StoreDate & today);

// The checkout page's children, and its completeness bits.
const uint32_t STORE_CHECKOUT_CHILD_CART    = 0;
const uint32_t STORE_CHECKOUT_CHILD_CARD    = 1;
const uint32_t STORE_CHECKOUT_CHILD_BILLING = 2;
const uint32_t STORE_CHECKOUT_CHILD_TOTALS  = 3;
const uint32_t STORE_CHECKOUT_CHILD_TEXT    = 4;
const uint32_t STORE_CHECKOUT_CHILD_ERROR   = 6;
const uint32_t STORE_CHECKOUT_BILLING       = 0x1;
const uint32_t STORE_CHECKOUT_CARD          = 0x2;
const uint32_t STORE_CHECKOUT_SUBTOTAL      = 0x4;
const uint32_t STORE_CHECKOUT_QUANTITIES    = 0x8;
const uint32_t STORE_CHECKOUT_COMPLETE      = 0xF;
const uint32_t STORE_CHECKOUT_TIMER_SUBTOTAL = 0;
const uint32_t STORE_CHECKOUT_TIMER_IDLE    = 1;
// STORE_CHECKOUT_MSG_MASK (result: uint32_t): the completeness mask, for tests.
const uint32_t STORE_CHECKOUT_MSG_MASK      = FRAME_MSG_EX + 2;
// The busy error of a subtotal reply: asked again a second later.
const uint32_t STORE_ERROR_BUSY             = 34;

// The card kinds of the subtotal reply's options (0 is no card).
const unsigned NET_SHOP_CARDS               = 14;
const uint32_t STORE_CARD_MAESTRO           = 8;    // issue number and start date, or none
const uint32_t STORE_CARD_SOLO              = 9;    // issue number and start date
const uint32_t STORE_CARD_EXTRA             = 12;   // three extra fields, no expiry
const uint32_t STORE_CARD_ACCOUNT           = 13;   // nothing to enter

// The card form: 70 resets it, 71 {StorePurchaseRecord *} fills its part, 72 {const
// NetCliQuote *} fills the card choice. It raises 6 {1 complete, 0 not}.
const uint32_t STORE_CARD_MSG_RESET         = FRAME_MSG_EX;
const uint32_t STORE_CARD_MSG_FILL          = FRAME_MSG_EX + 1;
const uint32_t STORE_CARD_MSG_OPTIONS       = FRAME_MSG_EX + 2;
const uint32_t STORE_CARD_CHILD_NAME        = 0;
const uint32_t STORE_CARD_CHILD_NUMBER      = 1;
const uint32_t STORE_CARD_CHILD_CODE        = 2;
const uint32_t STORE_CARD_CHILD_EXTRA1      = 3;
const uint32_t STORE_CARD_CHILD_EXTRA2      = 4;
const uint32_t STORE_CARD_CHILD_EXTRA3      = 5;
const uint32_t STORE_CARD_CHILD_ISSUE       = 6;
const uint32_t STORE_CARD_CHILD_VALUE       = 9;
const uint32_t STORE_CARD_CHILD_EXPIRY_MONTH = 11;
const uint32_t STORE_CARD_CHILD_EXPIRY_YEAR = 12;
const uint32_t STORE_CARD_CHILD_START_MONTH = 13;
const uint32_t STORE_CARD_CHILD_START_YEAR  = 14;
const uint32_t STORE_CARD_CHILD_NO_START    = 15;
const uint32_t STORE_CARD_CHILD_CHOICE      = 18;
const uint32_t STORE_CARD_CHILDREN          = 19;
uint32_t StoreCardFormProc (const FrameMsgHdr & hdr, void * data, void * result);

// The billing form: 70 {StorePurchaseRecord *} fills its part; it raises 6 {1 complete}.
const uint32_t STORE_BILLING_MSG_FILL       = FRAME_MSG_EX;
const uint32_t STORE_BILLING_CHILD_ADDRESS  = 0;
const uint32_t STORE_BILLING_CHILD_ADDRESS2 = 1;
const uint32_t STORE_BILLING_CHILD_CITY     = 2;
const uint32_t STORE_BILLING_CHILD_STATE_NAME = 3;
const uint32_t STORE_BILLING_CHILD_REGION   = 4;
const uint32_t STORE_BILLING_CHILD_POSTAL   = 5;
const uint32_t STORE_BILLING_CHILD_STATE_LABEL = 8;
const uint32_t STORE_BILLING_CHILD_COUNTRY  = 9;
const uint32_t STORE_BILLING_CHILD_STATE    = 10;
uint32_t StoreBillingFormProc (const FrameMsgHdr & hdr, void * data, void * result);

// The receipt's children.
const uint32_t STORE_RECEIPT_CHILD_CONTINUE = 0;
const uint32_t STORE_RECEIPT_CHILD_DONE     = 1;
const uint32_t STORE_RECEIPT_CHILD_TEXT     = 2;
const uint32_t STORE_RECEIPT_CHILD_TOTALS   = 3;

// The address forms' labelled edits: a field with its label, limit and edit styles; its
// text (at most chars with the terminator); whether it is empty.
struct StoreFieldDef {
    uint32_t code;
    TextId   label;
    unsigned limit;
    uint32_t editStyles;
};
FrameId  StoreCreateField (FrameId parent, const StoreFieldDef & def, uint32_t frameStyles = 0x300);
void     StoreFieldText (FrameId parent, uint32_t code, wchar_t * out, unsigned chars);
bool     StoreFieldEmpty (FrameId parent, uint32_t code);
// A static text of the forms (text style 0: the default).
FrameId  StoreCreateText (FrameId parent, uint32_t code, TextId text, uint32_t styles, unsigned textStyle = 0);
// Whether a code is the expected one; the code of a list's chosen item (none: empty).
bool     StoreIsCode (const wchar_t code[], const wchar_t expected[]);
void     StoreListCode (FrameId list, wchar_t out[3]);
// A drop list of the forms (160 units tall when open).
FrameId  StoreCreateList (FrameId parent, uint32_t code, uint32_t styles);
// The forms' layout: the shown children in rows from the top down, half a text line
// apart, the labelled fields' labels in one column as wide as the widest; answers the
// height used.
float    StoreLayoutRows (FrameId frame, float width, float top, const uint32_t codes[], unsigned count, bool place);

//===========================================================================
// The store login pages
//===========================================================================
// The link page's choices and fields.
const uint32_t STORE_LINK_CHILD_EXISTING    = 1;
const uint32_t STORE_LINK_CHILD_NEW         = 2;
const uint32_t STORE_LINK_CHILD_NAME        = 3;
const uint32_t STORE_LINK_CHILD_PASSWORD    = 4;

// The personal data page's lists and fields; its requirement notices follow from
// STORE_NEW_CHILD_NOTICES (names, age, address, phone, e-mail).
const uint32_t STORE_NEW_CHILD_COUNTRY      = 1;
const uint32_t STORE_NEW_CHILD_MONTH        = 2;
const uint32_t STORE_NEW_CHILD_DAY          = 3;
const uint32_t STORE_NEW_CHILD_YEAR         = 4;
const uint32_t STORE_NEW_CHILD_STATE        = 5;
const uint32_t STORE_NEW_CHILD_FIRST_NAME   = 8;
const uint32_t STORE_NEW_CHILD_LAST_NAME    = 9;
const uint32_t STORE_NEW_CHILD_ADDRESS      = 10;
const uint32_t STORE_NEW_CHILD_ADDRESS2     = 11;
const uint32_t STORE_NEW_CHILD_CITY         = 12;
const uint32_t STORE_NEW_CHILD_POSTAL       = 13;
const uint32_t STORE_NEW_CHILD_REGION       = 14;
const uint32_t STORE_NEW_CHILD_PHONE        = 15;
const uint32_t STORE_NEW_CHILD_EMAIL        = 16;
const uint32_t STORE_NEW_CHILD_NOTICES      = 23;

// The login name page's check button and fields; its notices follow from
// STORE_NAME_CHILD_NOTICES (login name, password, question).
const uint32_t STORE_NAME_CHILD_CHECK       = 1;
const uint32_t STORE_NAME_CHILD_LOGIN       = 2;
const uint32_t STORE_NAME_CHILD_PASSWORD    = 3;
const uint32_t STORE_NAME_CHILD_REPEAT      = 4;
const uint32_t STORE_NAME_CHILD_QUESTION    = 5;
const uint32_t STORE_NAME_CHILD_ANSWER      = 6;
const uint32_t STORE_NAME_CHILD_NOTICES     = 11;

//===========================================================================
// Payment by phone
//===========================================================================
// The phone page's children: the method tiles and their forms (method m: form 2 + m).
// STORE_PHONE_MSG_STATUS (result: StorePhonePageStatus *), for tests.
const uint32_t STORE_PHONE_CHILD_TILE_0     = 0;
const uint32_t STORE_PHONE_CHILD_TILE_1     = 1;
const uint32_t STORE_PHONE_CHILD_FORM_0     = 2;
const uint32_t STORE_PHONE_CHILD_FORM_1     = 3;
const uint32_t STORE_PHONE_CHILD_WAIT       = 4;
const uint32_t STORE_PHONE_MSG_STATUS       = FRAME_MSG_EX;
struct StorePhonePageStatus {
    uint32_t method;            // 0, 1, 2 none
    uint32_t currentItem;       // the product id, STORE_CATALOGUE_ITEMS for none
};
// A method tile (create param: the method); 70 {const StorePriceRecord *} sets its price.
const uint32_t STORE_PHONE_TILE_MSG_PRICE   = FRAME_MSG_EX;
uint32_t StorePhoneTileProc (const FrameMsgHdr & hdr, void * data, void * result);
// A phone form (create param: its kind, the method): 70 resets it, 71 {const
// NetCliStoreQueryResult *} takes a start reply, 72 {const StorePriceRecord *} the price;
// 73 (result: StorePhoneFormStatus *), for tests. It raises 6 {the typed number}.
const uint32_t STORE_PHONE_FORM_MSG_RESET   = FRAME_MSG_EX;
const uint32_t STORE_PHONE_FORM_MSG_START   = FRAME_MSG_EX + 1;
const uint32_t STORE_PHONE_FORM_MSG_PRICE   = FRAME_MSG_EX + 2;
const uint32_t STORE_PHONE_FORM_MSG_STATUS  = FRAME_MSG_EX + 3;
const uint32_t STORE_PHONE_FORM_CHILD_PAY   = 0;
const uint32_t STORE_PHONE_FORM_CHILD_NUMBER = 6;
const uint32_t STORE_PHONE_FORM_CHILD_INSTRUCTION = 9;
const uint32_t STORE_PHONE_FORM_CHILD_HELP_LINK = 10;
const uint32_t STORE_PHONE_FORM_CHILD_PRIVACY = 13;
const uint32_t STORE_PHONE_FORM_CHILD_SUPPORT = 14;
const uint32_t STORE_PHONE_FORM_CHILD_TERMS = 15;
const uint32_t STORE_PHONE_FORM_CHILD_HELP  = 17;
const unsigned STORE_PHONE_TEXT_CHARS       = 20;
struct StorePhoneFormStatus {
    uint32_t country;           // 0 "GB", 1 "DE"
    uint32_t kind;
    wchar_t  phone[STORE_PHONE_TEXT_CHARS];
};
uint32_t StorePhoneFormProc (const FrameMsgHdr & hdr, void * data, void * result);
// The help pop-up (create param: the phone text).
uint32_t StorePhoneHelpProc (const FrameMsgHdr & hdr, void * data, void * result);
