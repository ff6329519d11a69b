// The store frame (see store.h): its wizard states and pages, the requests and replies
// of the login server, its dialogs, the animated background and the music.
#include "vd/ui/store/store.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "vd/lang/lang.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/store/storefile.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilanguage.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uismooth.h"
#include "vd/ui/uitip.h"

namespace {

//===========================================================================
// Tables
//===========================================================================
// The pages, by child code: the states that show each (bit n: state n), its layer, whether
// it takes the focus, whether it waits for a next link and whether it is framed.
struct StoreLayoutRow {
    const wchar_t * name;
    FrameProc       proc;
    // Bit n stands for state n, the numbering of the tables below. The back button's 0x4D has bits
    // 0, 2, 3 and 6, so it shows in the checkout, both account creation steps and the phone
    // payment; the logo's 0xFFFFFEFF leaves out just bit 8, the start page.
    uint32_t        stateMask;
    int32_t         layer;
    uint32_t        styles;
    uint32_t        takeFocus;
    // A page with this flag is enabled only while the state machine holds a next link other than
    // LINK_NONE; ApplyState tests it on each pass.
    uint32_t        needsNext;
    uint32_t        border;
};
// The row's index is the child code, which ApplyState hands to FrameCreate and Child, so rows must
// stay in the order of the codes. Each step that proceeds has its own button row: 0x18, 0x4, 0x20
// and 0x1 do not overlap.
const StoreLayoutRow s_storeLayout[] = {
    { L"BtnCancel",    StoreBtnCancelProc,    0x30,       1,  0, 0, 0, 0 },  // STORE_CHILD_BTN_CANCEL
    { L"BtnNext",      StoreBtnNextProc,      0x18,       1,  0, 0, 1, 0 },  // STORE_CHILD_BTN_NEXT
    { L"BtnPrev",      StoreBtnPrevProc,      0x4D,       1,  0, 0, 0, 0 },  // STORE_CHILD_BTN_PREV
    { L"BtnShopPrev",  StoreBtnPrevProc,      0x600,      1,  0, 0, 0, 0 },  // STORE_CHILD_BTN_SHOP_PREV
    { L"Categories",   StoreCategoryTabsProc, 0x680,      2,  0, 0, 0, 0 },  // STORE_CHILD_CATEGORIES
    { L"Checkout",     StoreCheckoutProc,     0x1,        0,  0, 1, 0, 1 },  // STORE_CHILD_CHECKOUT
    { L"CheckoutNext", StoreBtnCheckoutProc,  0x1,        0,  0, 0, 1, 0 },  // STORE_CHILD_CHECKOUT_NEXT
    { L"Confirm",      StoreReceiptProc,      0x2,        0,  0, 1, 0, 1 },  // STORE_CHILD_CONFIRM
    { L"CreateLogin",  StoreLoginNameProc,    0x4,        0,  0, 1, 0, 1 },  // STORE_CHILD_CREATE_LOGIN
    { L"CreateNew",    StoreNewLoginProc,     0x8,        0,  0, 1, 0, 1 },  // STORE_CHILD_CREATE_NEW
    { L"NewNext",      StoreBtnNextProc,      0x4,        0,  0, 0, 1, 0 },  // STORE_CHILD_NEW_NEXT
    { L"LinkExisting", StoreLinkProc,         0x30,       -1, 0, 1, 0, 1 },  // STORE_CHILD_LINK
    { L"LoginNext",    StoreBtnNextProc,      0x20,       1,  0, 0, 1, 0 },  // STORE_CHILD_LOGIN_NEXT
    { L"Logo",         StoreLogoProc,         0xFFFFFEFF, 5,  0, 0, 0, 0 },  // STORE_CHILD_LOGO
    { L"PhonePayment", StorePhonePageProc,    0x40,       1,  0, 1, 0, 0 },  // STORE_CHILD_PHONE_PAYMENT
    { L"Promo",        StorePromoProc,        0x80,       2,  0, 1, 0, 0 },  // STORE_CHILD_PROMO
    { L"NavBar",       StoreNavBarProc,       0x780,      4,  0, 0, 0, 0 },  // STORE_CHILD_NAV_BAR
    { L"StartPage",    StoreStartPageProc,    0x100,      1,  0, 1, 0, 0 },  // STORE_CHILD_START_PAGE
    { L"Store",        StoreBrowseProc,       0x600,      0,  0, 0, 0, 0 },  // STORE_CHILD_STORE
    { L"TopBar",       StoreTopBarProc,       0x780,      -1, 0, 0, 0, 0 },  // STORE_CHILD_TOP_BAR
    { L"Warning",      StoreWarningProc,      0x641,      0,  0, 0, 0, 0 },  // STORE_CHILD_WARNING
};
// This checks the count alone: two swapped rows still compile and would put a page under another
// page's code.
static_assert(ARRSIZE(s_storeLayout) == STORE_PAGES, "s_storeLayout out of step with STORE_PAGES");

// The forms that place each state's pages, after "Store-Base".
const wchar_t * const s_storeStateLayout[] = {
    L"Store-Checkout",      // STORE_STATE_CHECKOUT
    nullptr,                // STORE_STATE_CONFIRM
    L"Store-CreateNew",     // STORE_STATE_CREATE_LOGIN
    L"Store-CreateNew",     // STORE_STATE_CREATE_NEW
    L"Store-Link",          // STORE_STATE_LINK_NEW
    L"Store-Link",          // STORE_STATE_LINK_EXISTING
    L"Store-PhonePay",      // STORE_STATE_PHONE_PAYMENT
    nullptr,                // STORE_STATE_PROMO
    nullptr,                // STORE_STATE_START_PAGE
    nullptr,                // STORE_STATE_STORE_START
    nullptr,                // STORE_STATE_STORE_LAST
};
static_assert(ARRSIZE(s_storeStateLayout) == STORE_STATES, "s_storeStateLayout out of step with STORE_STATES");

// Background themes: the model shown and the clear colour as blue, green, red bytes.
struct StoreTheme {
    // An index into s_backgroundFiles, m_models and m_weights alike, so it must be below
    // STORE_BACKGROUND_MODELS.
    uint32_t model;
    // On a scale of 0 to 255, held as floats so that the spring in m_color can pass through the
    // values in between.
    float    blue, green, red;
};
// Indexed by state. Model 3 is absent here and comes up only through s_productThemes.
const StoreTheme s_storeStateTheme[] = {
    { 0, 4, 16, 97 },       // STORE_STATE_CHECKOUT
    { 4, 95, 66, 22 },      // STORE_STATE_CONFIRM
    { 0, 42, 41, 71 },      // STORE_STATE_CREATE_LOGIN
    { 0, 22, 66, 97 },      // STORE_STATE_CREATE_NEW
    { 0, 0, 51, 153 },      // STORE_STATE_LINK_NEW
    { 0, 37, 75, 43 },      // STORE_STATE_LINK_EXISTING
    { 0, 43, 75, 37 },      // STORE_STATE_PHONE_PAYMENT
    { 2, 60, 25, 39 },      // STORE_STATE_PROMO
    { 0, 77, 153, 26 },     // STORE_STATE_START_PAGE
    { 1, 95, 153, 51 },     // STORE_STATE_STORE_START
    { 4, 0, 16, 4 },        // STORE_STATE_STORE_LAST
};
static_assert(ARRSIZE(s_storeStateTheme) == STORE_STATES, "s_storeStateTheme out of step with STORE_STATES");

// The featured product's theme outside the start page, with its music.
struct StoreProductTheme {
    // Replaces the state's own row as a whole, both model and colour, when UpdateTheme finds a
    // product theme.
    StoreTheme theme;
    uint32_t   music;
};
const StoreProductTheme s_productThemes[] = {
    { { 0, 4, 16, 97 }, 0xA916DEDA },
    { { 1, 95, 66, 22 }, 0x41BDBC26 },
    { { 3, 113, 63, 106 }, 0x6838B489 },
    { { 2, 60, 25, 39 }, 0xF1145736 },
};

// Maps the featured product's index to a theme row. The ranges do not overlap, so the order of the
// tests is free. Index 29 gives the third row, with model 3; an index in none of them, such as 20
// or 50, gives null and the caller keeps the state's own theme.
const StoreProductTheme * FindProductTheme (uint32_t index) {
    if (index <= 6 || index == 27 || (index >= 31 && index <= 36) || (index >= 43 && index <= 48))
        return &s_productThemes[0];
    if ((index >= 7 && index <= 13) || index == 28)
        return &s_productThemes[1];
    if (index == 14 || index == 15 || index == 29)
        return &s_productThemes[2];
    if (index == 16 || index == 17)
        return &s_productThemes[3];
    return nullptr;
}

// File ids that OnCreate turns into paths. Their order defines the model numbers used in both
// theme tables.
const uint32_t s_backgroundFiles[] = { 193159, 193156, 296983, 272066, 200569 };
static_assert(ARRSIZE(s_backgroundFiles) == STORE_BACKGROUND_MODELS, "s_backgroundFiles out of step with the models");

// OnCreate subscribes the frame to each of these. Every message with a case in OnStoreMsg is
// listed, so a new store message needs both an entry here and a case there.
const uint32_t s_subscriptions[] = {
    FRAME_MSG_TICK, FRAME_MSG_FONT_SET, FRAME_MSG_POSTED_EVENT, FRAME_MSG_BEFORE_DRAW, UI_MSG_LEAVE_GAME,
    STORE_MSG_LINE_ADDED, STORE_MSG_OPEN_CATEGORY, STORE_MSG_GET_CART, STORE_MSG_GET_CATEGORY, STORE_MSG_FEATURED,
    STORE_MSG_BUY_NOW, STORE_MSG_PURCHASE_SENT, STORE_MSG_LINE_REMOVED, STORE_MSG_PROMO, STORE_MSG_QUANTITY,
};

// Values.
const uint32_t STORE_CLASS_FLAG      = 0x80;
const uint32_t MODEL_FLAGS           = MODEL_CREATE_TEXTURE_OPTION | MODEL_CREATE_NO_IMPOSTOR;
// Seconds, for the pages' fades and for the frame's own fade when it closes.
const float    FADE_S                = 0.25f;
// The colour settles over a longer time than the models' weights below, so on a change of theme
// the models cross over first and the clear colour follows.
const float    COLOR_SMOOTH_S        = 1.0f;
const float    WEIGHT_SMOOTH_S       = 0.25f;
// The opacity of a model at full weight: 1 * 0.4 * 255 gives an alpha of 102, so the clear colour
// shows through even the chosen model.
const float    MODEL_ALPHA           = 0.4f;
const float    CAMERA_FOV            = 1.309f;      // 75 degrees
const float    CAMERA_FAR            = 1000;
// The camera sits on the negative x axis and looks at the origin, with negative z as up.
const MathVec3 CAMERA_EYE            = { -60, 0, 0 };
const MathVec3 CAMERA_UP             = { 0, 0, -1 };
const uint32_t MUSIC_VALUES          = 4;
const uint32_t MUSIC_CLOSED          = 0xF1145736;
// Counted in unscaled pixels: OnPaint divides the frame's height by the pixel scale before
// comparing.
const unsigned QUAD_TOP_PIXELS       = 105;         // left open in the browsing states
const uint32_t QUAD_TEXTURE          = 200556;
const uint32_t QUAD_TEXTURE_FLAGS    = 0x30;
const uint32_t QUAD_TEXTURE_OP       = 7;
const uint32_t QUAD_TEXTURE_ARG      = 402;
const uint32_t QUAD_MATERIAL_FLAGS   = 0x3E0;
// No way forward: the pages marked needsNext are disabled. STORE_STATES, one past the last state,
// is used as a link too: it differs from LINK_NONE and so enables the button, on steps whose
// button sends a request instead of calling GoNext.
const int      LINK_NONE             = UiInterfaceState::NONE;

// Dialogs.
const uint32_t STYLE_CLOSE_DIALOG    = 0x254030;
const uint32_t STYLE_WAIT            = 0x30;
const uint32_t STYLE_WAIT_CREATE     = 0x8030;
const uint32_t STYLE_TIMEOUT         = 0x88030;
const TextId   TEXT_CLOSE_QUESTION   = 38537;
const TextId   TEXT_CLOSE_YES        = 25;
const TextId   TEXT_CLOSE_NO         = 26;
const TextId   TEXT_WAIT             = 41250;
const TextId   TEXT_TIMEOUT          = 41252;
const TextId   TEXT_TIMEOUT_OK       = 23;
const TextId   TEXT_LANGUAGE_REFUSED = 40930;
// Must stay outside the page codes, 0 to STORE_PAGES - 1, because ApplyState fades and disables
// children by those codes.
const uint32_t STORE_CHILD_LANGUAGE  = 32;

// Replies and errors.
const uint32_t ERROR_NO_STORE_LOGIN  = 176;
// Gets a dialog of its own, which can only be dismissed; OnDialogNotify offers no retry for it.
const uint32_t ERROR_REFUSED         = 11;
// A reply the store cannot hold is shown as the login client shows a shop list it
// could not hold.
const uint32_t ERROR_REPLY_INVALID   = NET_ERROR_LIST_FULL;

// The store login.
const uint32_t LOGIN_NONE            = 0;
// A new or linked login has been submitted. It lasts through the account reply until the catalogue
// arrives, which then leads on to the payment instead of the start page.
const uint32_t LOGIN_SENT            = 1;
// Set by a good account reply at opening, or by the catalogue that follows a submitted login. Only
// in this state does checkout skip the link page.
const uint32_t LOGIN_KNOWN           = 2;

template <size_t N>
void Terminate (wchar_t (&text)[N]) {
    // N comes from the array's type, so the call works on the record's own fields and would not
    // compile for a pointer. A field filled to its end loses its last character.
    text[N - 1] = 0;
}

// The entries are matched to the members of StoreNetCalls by position, so they must keep that
// struct's order.
const StoreNetCalls s_netCalls = {
    NetCliShopSelect, NetCliRequestShopList, NetCliRequestShopListAlt, NetCliStoreSubmitForm, NetCliStoreSubmitText,
    NetCliStorePurchase, NetCliStoreRequest, NetCliStoreQuoteItems, NetCliStoreQuery, NetCliStorePhoneRequest,
};
// The frame sends its requests through this pointer, never by calling the client directly, so
// StoreSetNetCalls can redirect them all at once.
const StoreNetCalls * s_calls = &s_netCalls;

// The memory layout must match GR_FVF_POSITION | GR_FVF_TEXCOORD0 as passed in BuildQuad: three
// floats of position, then two of texture coordinates, with nothing between.
struct QuadVertex {
    float x, y, z;
    float u, v;
};

//===========================================================================
// The store frame
//===========================================================================
class StoreFrame : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    void OnDestroy () override;
    void OnFrameTick (void * data) override;
    void OnPaint (void * data) override;
    void OnFontChange (void *) override { m_cart.ApplyRegion(); }
    void OnNetEvent (void * data) override;
    void OnChildNotify (void * data) override;
    void OnRenderElapsed (void * data) override;
    void OnDrawCustom (void * data) override;

    // Store messages; true when handled.
    bool OnStoreMsg (uint32_t msgId, void * data, void * result);
    void GetStatus (StoreFrameStatus * status) const;
    void Close ();

private:
    FrameId Child (uint32_t code) const;
    // A message to a page, when it exists.
    void    Send (uint32_t code, uint32_t msgId, void * data, void * result = nullptr) const;
    int  State () const { return m_state.GetState(); }
    // Tests the two ends and not a range, which covers the browsing states because the two are
    // neighbours. A category state put between them would be missed here.
    bool Browsing () const { return State() == STORE_STATE_STORE_START || State() == STORE_STATE_STORE_LAST; }

    void ApplyState ();
    void UpdateTheme ();
    void SetNextLink (int next);            // applies the state when the link changes
    void GoNext ();
    void GoBack ();
    void GoHome ();
    bool Jump (int to);
    void OnCartChanged ();
    void OpenCheckout (bool phone, bool clearLink);
    // OnChildNotify's groups of children; true when the child is the group's.
    bool OnStepNotify (const FrameNotifyMsg & notify, int state);
    bool OnAccountNotify (const FrameNotifyMsg & notify, int state);
    bool OnBrowseNotify (const FrameNotifyMsg & notify);
    void OnDialogNotify (const FrameNotifyMsg & notify, int state);

    void SendOpen ();
    void SendPurchase ();
    void SendCreateLogin ();
    void SendLinkLogin ();
    void RequestCatalogue ();
    void OnAccountReply (const void * payload, unsigned bytes);
    void OnCatalogueReply (const void * payload, unsigned bytes);
    void OnPurchaseReply (uint32_t code, const void * payload, unsigned bytes);
    void ShowError (uint32_t child, uint32_t category, const void * record, unsigned bytes);
    void ShowInvalid (uint32_t child, uint32_t category);
    void Wait (uint32_t child, uint32_t styles);
    void CheckLanguage ();

    void BuildQuad (float heightPixels);
    void DrawQuad ();
    void ReleaseQuad ();

    // Owned: created in OnCreate and closed in OnDestroy. An entry may be null, and drawing then
    // skips it.
    HModel           m_models[STORE_BACKGROUND_MODELS] = {};
    // x, y and z hold blue, green and red. UpdateTheme moves the target, OnFrameTick moves the
    // position and OnDrawCustom reads the position.
    MathSpring3      m_color = {};
    // The one cart of the store. Pages get its address through STORE_MSG_GET_CART, so that pointer
    // is good only as long as this frame lives.
    StoreShopCart    m_cart;
    // Kept after creation because SendOpen may run again from the error dialog's retry.
    uint32_t         m_openParam = 0;
    // One per model, moving towards 1 for the theme's model and 0 for the others, which makes the
    // cross-fade.
    SmoothFollower   m_weights[STORE_BACKGROUND_MODELS] = {};
    uint32_t         m_featured = STORE_INDEX_NONE;
    uint32_t         m_loginState = LOGIN_NONE;
    // The link page's last report of whether its fields are complete. It is kept while the player
    // switches between a new and an existing account and set to 0 when a checkout starts without a
    // known login.
    uint32_t         m_linkReady = 0;
    // Owned. Null in the promotion and start page states once painted, and rebuilt on each paint
    // of the other states.
    HGrModel         m_quad = nullptr;
    // Remembers phone or card across the detour through the login pages; OnCatalogueReply reads it
    // to choose the payment page.
    uint32_t         m_phoneChoice = 0;
    // Used once: the first catalogue that is accepted clears it and opens the promotion.
    uint32_t         m_openAtPromotion = 0;
    // Starts in STORE_STATE_LINK_NEW, but OnCreate does not apply it, so no page is made at that
    // point. While the opening request runs the state stays there, and OnDialogNotify relies on
    // this to resend the opening request on a retry.
    UiInterfaceState m_state { STORE_STATES, STORE_STATE_LINK_NEW };
    // Set once and never cleared; keeps a second Close from starting another fade and telling the
    // parent twice.
    bool             m_closing = false;
    // Filled and emptied again for each model in turn; a member so that its storage can be reused
    // from frame to frame.
    TArray<HGrModel> m_drawList;
    // The requests' records, zero but while a request is filled and sent.
    StorePurchaseRecord m_purchase = {};
    StoreNewLoginRecord m_newLogin = {};
    // Two texts in one buffer: the name in the first STORE_LINK_NAME_CHARS characters and the
    // second text right after them.
    wchar_t          m_link[STORE_LINK_CHARS] = {};
};

FrameId StoreFrame::Child (uint32_t code) const {
    const FrameId child = FrameGetChild(m_frameId, code);
    // A child on its way out counts as absent, so ApplyState makes a new page instead of fading in
    // a dying one, and Send does not reach it.
    return child && !FrameIsDestroying(child) ? child : 0;
}

void StoreFrame::Send (uint32_t code, uint32_t msgId, void * data, void * result) const {
    if (const FrameId child = Child(code))
        FrameSendMsg(child, msgId, data, result);
}

// The message data points to a pointer to the parameters, hence the double step. The parameters
// are required. The store shows none of its pages yet: it waits for the account reply, then the
// catalogue.
void StoreFrame::OnCreate (void * data) {
    const StoreCreateParam * param = data ? *(const StoreCreateParam * const *)data : nullptr;
    ASSERT(param && "msg.createParam");
    m_openParam = param->openParam;
    StoreShopCartSetParam(&m_cart, param->storeFlags);
    m_openAtPromotion = param->openAtPromotion;
    FrameSetClassFlags(m_frameId, StoreProc, STORE_CLASS_FLAG, 0);
    m_color.smoothTime = COLOR_SMOOTH_S;
    for (unsigned i = 0; i < STORE_BACKGROUND_MODELS; ++i) {
        m_weights[i].smoothTime = WEIGHT_SMOOTH_S;
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(s_backgroundFiles[i], path);
        m_models[i] = ModelCreate(path, { 0, 0, 0 }, MODEL_FLAGS, nullptr);
    }
    // Done before SendOpen, so that the frame is already listening for the posted event that
    // carries the reply.
    for (uint32_t msgId : s_subscriptions)
        FrameSubscribeMsg(m_frameId, msgId);
    SendOpen();
    CheckLanguage();
}

// The store sells in fewer languages than the game speaks.
void StoreFrame::CheckLanguage () {
    // Signed because a negative value means there is no language to check.
    const int32_t language = UiLanguageGet(UI_LANGUAGE_USE_TEXT);
    unsigned reason = UI_LANGUAGE_REASON_NONE;
    if (language < 0 || UiLanguageIsAllowed((uint32_t)language, UI_LANGUAGE_USE_TEXT, &reason))
        return;
    // The refused language stays in the local variable, so the message below can still name it
    // after the setting has been reset.
    UiLanguageReset();
    // Only a refusal by the store itself is explained to the player; for other reasons the
    // language is reset without a message.
    if (reason == UI_LANGUAGE_REASON_STORE)
        UiMessageBoxCreate(m_frameId, STORE_CHILD_LANGUAGE, TextEncode(TEXT_LANGUAGE_REFUSED, TEXT_PARAM_CODED_FIRST,
            TextFromId(LangGetLanguageText((uint32_t)language)), 0), false, false);
}

void StoreFrame::OnDestroy () {
    UiLanguageValidate();
    // The quad and the models belong to this frame and are let go here; the pages are its children
    // and are not closed by hand.
    ReleaseQuad();
    for (HModel & model : m_models) {
        HandleCloseSafe((HHandle)model);
        model = nullptr;
    }
    StoreFileShutdown();
    s_calls->storeRequest();
    SndSetMusicValues(MUSIC_VALUES, (int)MUSIC_CLOSED);
}

//===========================================================================
// States
//===========================================================================
void StoreFrame::ApplyState () {
    // Brings every page into line with the state: makes, fades, layers, enables and focuses them
    // in one pass. It has to run after each change to m_state, and it may run again for the same
    // state, as SetNextLink does when just the link has changed.
    const int state = State();
    ASSERT(state >= 0 && state < STORE_STATES);
    UpdateTheme();
    const bool hasNext = m_state.GetNextState() != LINK_NONE;
    for (uint32_t code = 0; code < STORE_PAGES; ++code) {
        const StoreLayoutRow & row = s_storeLayout[code];
        FrameId child = Child(code);
        // The shift binds tighter than the &, so this tests the state's own bit. For the start
        // page, 1 << 8 is 0x100: the navigation bar's 0x780 contains it and stays, the logo's mask
        // lacks it and fades.
        if (!(row.stateMask & 1u << state)) {
            if (child) {
                // A page is hidden, not destroyed, so what was typed into it is still there on
                // return. SendCreateLogin depends on this: it reads a page that is no longer
                // showing.
                FrameFade(child, 1, 0, FADE_S, 0);
                FrameEnable(child, false);
            }
            continue;
        }
        // A page takes the focus unless the focus lies in it already; one still fading
        // in from nothing takes it when the fade ends.
        const FrameId focus = FrameGetFocus();
        const bool takeFocus = row.takeFocus && !(focus && child && FrameIsAncestor(child, focus));
        const uint32_t focusFlag = takeFocus ? FRAME_FADE_FLAG_FOCUS : 0;
        if (child)
            FrameFade(child, 0, 1, FADE_S, focusFlag);
        else {
            // Pages are made the first time a state needs them. The code doubles as the child's
            // identity, by which Child finds it on later passes.
            child = FrameCreate(m_frameId, row.styles, code, row.proc, nullptr, row.name);
            FrameSetLayer(child, row.layer);
            if (row.border)
                FrameAddClass(child, StoreBorderArtProc, 0);
            FrameFade(child, 0, 1, FADE_S, FRAME_FADE_FLAG_FROM_SOURCE | focusFlag);
        }
        // Covers the page that is visible already; the flag given to the fade above covers the one
        // that is not.
        if (takeFocus && FrameIsVisible(child))
            FrameSetFocus(child);
        // Runs on each pass, which is how a changed link turns the proceed buttons on or off.
        // Pages without needsNext are always enabled here.
        FrameEnable(child, !row.needsNext || hasNext);
    }
    // Sent each time a link state is applied, so also when only the next link changed and not just
    // on arrival.
    if (state == STORE_STATE_LINK_NEW || state == STORE_STATE_LINK_EXISTING)
        FrameBroadcastMsg(STORE_MSG_LINK_ENTERED, nullptr, nullptr);
    // The base form goes first and the state's own form is laid over it. A null entry leaves the
    // base alone, so that nothing from the previous state's form is left in use.
    FrameSetName(m_frameId, L"Store-Base");
    if (const wchar_t * layout = s_storeStateLayout[state])
        FrameSetName(m_frameId, layout);
    // Asks for a repaint, in which OnPaint drops or rebuilds the backdrop quad for the new state.
    FrameInvalidateContent(m_frameId);
}

// Sets targets only; the change itself is spread over the following ticks by OnFrameTick. It is
// called both on a change of state and on a change of the featured product.
void StoreFrame::UpdateTheme () {
    const int state = State();
    const StoreTheme * theme = &s_storeStateTheme[state];
    // The start page keeps its own row whatever is featured. In the first browsing state with
    // product 14 featured, the product's model 3 and colour 113, 63, 106 replace the state's model
    // 1.
    if (state != STORE_STATE_START_PAGE)
        if (const StoreProductTheme * product = FindProductTheme(m_featured)) {
            theme = &product->theme;
            // Music changes only along with a product theme; otherwise what is playing is left
            // alone.
            SndSetMusicValues(MUSIC_VALUES, (int)product->music);
        }
    m_color.target = { theme->blue, theme->green, theme->red };
    // All weights are sent to 0 before one is raised, so exactly one model is the target however
    // many were still fading.
    for (SmoothFollower & weight : m_weights)
        weight.target = 0;
    m_weights[theme->model].target = 1;
}

void StoreFrame::SetNextLink (int next) {
    // Pages report their completeness again and again; an unchanged link must not start the fades
    // and broadcasts of ApplyState anew.
    if (m_state.GetNextState() == next)
        return;
    // A link to the state itself is refused with a log line and the old link stays.
    if (next == State()) {
        LogMsg(1, "Store: state %d cannot lead to itself", next);
        return;
    }
    m_state.SetNextState(next);
    ApplyState();
}

// The proceed and back buttons are enabled only with a state to go to; a press on the
// way out of a page finds none and does nothing.
void StoreFrame::GoNext () {
    if (!m_state.ValidateState(m_state.GetNextState()))
        return;
    m_state.GoToNextState();
    ApplyState();
}

void StoreFrame::GoBack () {
    if (!m_state.ValidateState(m_state.GetPrevState()))
        return;
    m_state.GoToPrevState();
    ApplyState();
    // Back among the products, the next link and the bar's checkout button have to be worked out
    // again from the cart, which may have changed in the meantime.
    if (Browsing())
        OnCartChanged();
}

// The logo and the promotion page: to the start page.
void StoreFrame::GoHome () {
    // Going back from the promotion leads to the start page because STORE_MSG_PROMO sets that as
    // its previous state. In states that are neither the promotion nor browsing, a press on the
    // logo does nothing.
    if (State() == STORE_STATE_PROMO)
        GoBack();
    else if (Browsing() && Jump(STORE_STATE_START_PAGE))
        ApplyState();
}

// A jump to the state the current one came from is a step back.
bool StoreFrame::Jump (int to) {
    // The target must be a real state: neither LINK_NONE nor STORE_STATES may be passed here.
    ASSERT(m_state.ValidateState(to));
    // False tells the caller that nothing moved, and callers use it to skip ApplyState.
    if (to == State())
        return false;
    // From the start page into a category and home again, this undoes the first jump instead of
    // recording a second one, so the two states do not end up each as the other's way back.
    if (to == m_state.GetPrevState()) {
        m_state.GoToPrevState();
        return true;
    }
    return m_state.JumpToState(to) != 0;
}

// Derives the next link and the state of the bar's checkout button from the cart. It has to be
// called after any change to the cart, the login state or the browsing state, since all three are
// inputs.
void StoreFrame::OnCartChanged () {
    const int state = State();
    const bool empty = !m_cart.GetCount();
    const bool blocked = m_cart.IsBlocked();
    // Relies on the order of the states: the start page and both browsing states are the last
    // three. The promotion comes just before them and so does not count.
    const bool shopping = state >= STORE_STATE_START_PAGE;
    if (!empty && !blocked) {
        if (state == STORE_STATE_CHECKOUT)
            Send(STORE_CHILD_CHECKOUT, STORE_CHECKOUT_MSG_CART, nullptr, nullptr);
        // Outside the shopping states a filled cart does not touch the link, which there belongs
        // to the page being filled in.
        if (!shopping)
            return;
        Send(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_CHECKOUT, StoreMsgValue(1), nullptr);
        if (m_loginState == LOGIN_KNOWN)
            SetNextLink(STORE_STATE_CHECKOUT);
        else {
            // The way on leads through the link page, so its earlier input is cleared and its
            // readiness forgotten together; otherwise the button could be enabled over empty
            // fields.
            m_linkReady = 0;
            Send(STORE_CHILD_LINK, STORE_LINK_MSG_CLEAR, nullptr, nullptr);
            SetNextLink(STORE_STATE_LINK_NEW);
        }
        return;
    }
    // An empty cart leaves the checkout. A blocked one stays on the page, but its proceed button
    // is disabled by the link set below.
    if (state == STORE_STATE_CHECKOUT) {
        if (empty) {
            GoBack();
        }
        Send(STORE_CHILD_CHECKOUT, STORE_CHECKOUT_MSG_CART, nullptr, nullptr);
    }
    // The local variable still holds the state read on entry, so this also runs after GoBack has
    // left the checkout, and clears the link of the state shown now.
    if (state == STORE_STATE_CHECKOUT || shopping) {
        SetNextLink(LINK_NONE);
        Send(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_CHECKOUT, StoreMsgValue(0), nullptr);
    }
}

// Checkout from the navigation bar (card) or a direct purchase (phone): through the
// link page while the account has no store login (a direct purchase empties its
// password field first).
void StoreFrame::OpenCheckout (bool phone, bool clearLink) {
    // Stored before any detour. For a direct purchase without a login the target becomes the link
    // page, and once the login is accepted OnCatalogueReply reads the 1 here and goes to the phone
    // payment.
    m_phoneChoice = phone ? 1 : 0;
    int target = phone ? STORE_STATE_PHONE_PAYMENT : STORE_STATE_CHECKOUT;
    if (m_loginState != LOGIN_KNOWN) {
        m_linkReady = 0;
        if (clearLink)
            Send(STORE_CHILD_LINK, STORE_LINK_MSG_CLEAR, nullptr, nullptr);
        target = STORE_STATE_LINK_NEW;
    }
    // The link has to be set first, because GoNext moves to whatever link the state machine holds.
    SetNextLink(target);
    GoNext();
    // Sent after GoNext, which has made the checkout page if it did not exist; a message to an
    // absent page is dropped by Send.
    if (!phone && m_loginState == LOGIN_KNOWN)
        Send(STORE_CHILD_CHECKOUT, STORE_CHECKOUT_MSG_CART, nullptr, nullptr);
}

// May be reached from the bar, several dialogs, the receipt and UI_MSG_LEAVE_GAME. The parent is
// told at once, while the frame itself lives on, disabled, until the fade ends and destroys it.
void StoreFrame::Close () {
    if (m_closing)
        return;
    m_closing = true;
    FrameEnable(m_frameId, false);
    FrameFade(m_frameId, 1, 0, FADE_S, FRAME_FADE_FLAG_DESTROY);
    FrameNotifyParent(m_frameId, STORE_NOTIFY_CLOSED, 0, 0);
}

//===========================================================================
// Requests
//===========================================================================
void StoreFrame::Wait (uint32_t child, uint32_t styles) {
    // A retry can come while the previous dialog still exists; removing it first keeps one child
    // per code.
    UiDestroyChild(m_frameId, child);
    // A local: its address is given to FrameCreate for the creation only.
    const CtlTextCreateParam text = { TextFromId(TEXT_WAIT) };
    const FrameId wait = FrameCreate(m_frameId, styles, child, CtlTextProc, (void *)&text, nullptr);
    FrameAddClass(wait, UiCtlDlgProc, 0);
}

// Serves both the first opening and the retry after an error. The dialog goes up before the
// request, its cancel button closes the store, and OnAccountReply takes it down.
void StoreFrame::SendOpen () {
    UiDestroyChild(m_frameId, STORE_CHILD_OPEN_WAIT);
    FrameCreate(m_frameId, 0, STORE_CHILD_OPEN_WAIT, DlgNetCancelProc, nullptr, nullptr);
    s_calls->shopSelect(m_openParam);
}

// The error dialog's retry. It makes the same choice as OnAccountReply did: the alternative list
// without a store login, the normal one with a login known or just submitted.
void StoreFrame::RequestCatalogue () {
    if (m_loginState == LOGIN_NONE)
        s_calls->requestShopListAlt();
    else
        s_calls->requestShopList();
}

// Each request's record is wiped once the login client has taken its copy: the card,
// the passwords and the addresses stay nowhere but in the login client's transaction.
void StoreFrame::SendPurchase () {
    // Blocks a second press while the request is under way. A good reply enables the frame again;
    // after a failure that is left to the error dialog's answer.
    FrameEnable(m_frameId, false);
    StorePurchaseRecord * record = &m_purchase;
    // Cleared before the page fills it, so fields the page leaves alone go out as zeros or empty
    // texts.
    memset(record, 0, sizeof(*record));
    Send(STORE_CHILD_CHECKOUT, STORE_CHECKOUT_MSG_FILL, record, nullptr);
    Wait(STORE_CHILD_PURCHASE_WAIT, STYLE_WAIT);
    // The count governs how much of the record's product and quantity arrays is read, so it must
    // not exceed their size.
    ASSERT(record->count <= STORE_PURCHASE_LINES);
    // The texts go on as plain pointers without lengths, so each must end within its own array
    // whatever the page wrote.
    Terminate(record->securityCode);
    Terminate(record->name);
    Terminate(record->address);
    Terminate(record->city);
    Terminate(record->stateCode);
    Terminate(record->stateName);
    Terminate(record->countryCode);
    Terminate(record->region);
    Terminate(record->cardNumber);
    Terminate(record->postalCode);
    Terminate(record->expiry);
    Terminate(record->extra1);
    Terminate(record->extra2);
    Terminate(record->extra3);
    // These words and the texts below are passed by position, in an order that differs from the
    // record's; moving an entry sends a value under another's meaning without any compile error.
    const uint32_t words[5] = { 0, record->cardKind, record->issueNumber, record->startMonth, record->startYear };
    const wchar_t * const texts[14] = {
        record->name, record->address, record->city, record->stateCode, record->countryCode, record->cardNumber,
        record->postalCode, record->expiry, record->stateName, record->region, record->extra1, record->extra2,
        record->extra3, record->securityCode,
    };
    s_calls->purchase(record->count, record->productIds, record->quantities, words, texts);
    // A retry does not need the old record: it runs this method again and has the checkout page
    // fill a new one.
    MemZeroSecure(record, sizeof(*record));
}

void StoreFrame::SendCreateLogin () {
    FrameEnable(m_frameId, false);
    StoreNewLoginRecord * record = &m_newLogin;
    memset(record, 0, sizeof(*record));
    // Two pages share one record, each filling its own part. The first is hidden by now but still
    // exists, since ApplyState does not destroy pages.
    Send(STORE_CHILD_CREATE_NEW, STORE_LOGIN_MSG_FILL, record, nullptr);
    Send(STORE_CHILD_CREATE_LOGIN, STORE_LOGIN_MSG_FILL, record, nullptr);
    Wait(STORE_CHILD_LOGIN_WAIT, STYLE_WAIT_CREATE);
    Terminate(record->loginName);
    Terminate(record->password);
    Terminate(record->question);
    Terminate(record->answer);
    Terminate(record->firstName);
    Terminate(record->lastName);
    Terminate(record->address);
    Terminate(record->address2);
    Terminate(record->city);
    Terminate(record->stateCode);
    Terminate(record->region);
    Terminate(record->countryCode);
    Terminate(record->empty);
    Terminate(record->postalCode);
    Terminate(record->phone);
    Terminate(record->email);
    // Passed by position, as are the texts below; the order has to match what submitForm takes.
    const uint32_t values[5] = { record->birthYear, record->birthMonth, record->birthDay, record->choice, record->check };
    const wchar_t * const texts[16] = {
        record->loginName, record->password, record->question, record->answer, record->firstName, record->lastName,
        record->address, record->address2, record->city, record->stateCode, record->region, record->countryCode,
        record->empty, record->postalCode, record->phone, record->email,
    };
    s_calls->submitForm(values, texts);
    MemZeroSecure(record, sizeof(*record));
    // Makes the next account reply leave the login state alone and the catalogue after it continue
    // to the payment.
    m_loginState = LOGIN_SENT;
}

void StoreFrame::SendLinkLogin () {
    FrameEnable(m_frameId, false);
    wchar_t * buffer = m_link;
    memset(m_link, 0, sizeof(m_link));
    Send(STORE_CHILD_LINK, STORE_LINK_MSG_FILL, buffer, nullptr);
    Wait(STORE_CHILD_LOGIN_WAIT, STYLE_WAIT);
    // Each half is ended separately. Without this first terminator a name that fills its part
    // would run on into the text behind it.
    buffer[STORE_LINK_NAME_CHARS - 1] = 0;
    buffer[STORE_LINK_CHARS - 1] = 0;
    s_calls->submitText(buffer, buffer + STORE_LINK_NAME_CHARS);
    MemZeroSecure(m_link, sizeof(m_link));
    m_loginState = LOGIN_SENT;
}

//===========================================================================
// Replies
//===========================================================================
void StoreFrame::ShowError (uint32_t child, uint32_t category, const void * record, unsigned bytes) {
    // Replaces an error already shown under the same code, so repeated failures do not pile up
    // dialogs.
    UiDestroyChild(m_frameId, child);
    UiErrorShow(m_frameId, child, category, record, bytes);
}

// A reply the store cannot hold is dropped with its error dialog.
void StoreFrame::ShowInvalid (uint32_t child, uint32_t category) {
    // Builds a reply of a single word, the error code, which is the form in which the server's
    // replies begin, so the same dialog can show it.
    const uint32_t record = ERROR_REPLY_INVALID;
    ShowError(child, category, &record, sizeof(record));
}

void StoreFrame::OnNetEvent (void * data) {
    const FrameMsgPostedEvent * posted = (const FrameMsgPostedEvent *)data;
    // Events with another key are not meant for this handler and are passed over.
    if (!posted || posted->key != 0)
        return;
    const void * payload = posted->payload;
    // A missing payload counts as zero bytes, so the size checks in the handlers reject it before
    // anything is read.
    const unsigned bytes = payload ? posted->bytes : 0;
    switch (posted->code) {
        case NET_RESULT_STORE_VALUE:
            OnAccountReply(payload, bytes);
            break;
        case NET_RESULT_SHOP_LIST:
            OnCatalogueReply(payload, bytes);
            break;
        // Card purchases and phone payments share a handler and end in the same receipt.
        case NET_RESULT_PURCHASE:
        case NET_RESULT_PHONE_REQUEST:
            OnPurchaseReply(posted->code, payload, bytes);
            break;
        default:
            break;
    }
}

// Answers both the opening request and a submitted login, so both waiting dialogs are removed. The
// first word is the error code, and on success it leads to the catalogue request. At opening the
// login state goes to LOGIN_KNOWN here; after a submitted login it stays at LOGIN_SENT until the
// catalogue is in.
void StoreFrame::OnAccountReply (const void * payload, unsigned bytes) {
    UiDestroyChild(m_frameId, STORE_CHILD_OPEN_WAIT);
    UiDestroyChild(m_frameId, STORE_CHILD_LOGIN_WAIT);
    if (bytes < sizeof(uint32_t)) {
        LogMsg(2, "Store: account reply of %u bytes", bytes);
        ShowInvalid(STORE_CHILD_ERROR_OPEN, NET_RESULT_STORE_VALUE);
        return;
    }
    uint32_t error;
    // Copied and not read through a cast, because the payload need not be aligned.
    memcpy(&error, payload, sizeof(error));
    switch (error) {
        case 0:
            s_calls->requestShopList();
            // LOGIN_SENT must survive this point: OnCatalogueReply uses it to tell a login just
            // made from an ordinary opening.
            if (m_loginState != LOGIN_SENT)
                m_loginState = LOGIN_KNOWN;
            break;
        case ERROR_NO_STORE_LOGIN:
            // An account without a store login can still browse; it is sent to the link page when
            // it goes to checkout.
            s_calls->requestShopListAlt();
            m_loginState = LOGIN_NONE;
            break;
        case ERROR_REFUSED:
            ShowError(STORE_CHILD_ERROR_REFUSED, NET_RESULT_STORE_VALUE, payload, bytes);
            break;
        default:
            ShowError(STORE_CHILD_ERROR_OPEN, NET_RESULT_STORE_VALUE, payload, bytes);
            break;
    }
}

void StoreFrame::OnCatalogueReply (const void * payload, unsigned bytes) {
    // Even a reply that carries an error must have the full length, or it is treated as invalid.
    if (bytes < sizeof(NetCliShopList)) {
        LogMsg(2, "Store: catalogue of %u bytes", bytes);
        ShowInvalid(STORE_CHILD_ERROR_CATALOGUE, NET_RESULT_SHOP_LIST);
        return;
    }
    // 10 KB: kept off the stack, read whole (the payload need not be aligned).
    NetCliShopList * list = (NetCliShopList *)MEMALLOC(sizeof(NetCliShopList), 0);
    memcpy(list, payload, sizeof(*list));
    // The error word is looked at before the other fields. Currency, discount kind and item count
    // are then checked against their limits before the cart takes the list over.
    if (list->error) {
        ShowError(STORE_CHILD_ERROR_CATALOGUE, NET_RESULT_SHOP_LIST, payload, bytes);
    }
    else if (list->currency >= NET_SHOP_CURS || list->discount >= NET_SHOP_DISCOUNTS
        || list->count > STORE_CATALOGUE_ITEMS) {
        LogMsg(2, "Store: catalogue of currency %u, discount kind %u and %u items refused", list->currency,
            list->discount, list->count);
        ShowInvalid(STORE_CHILD_ERROR_CATALOGUE, NET_RESULT_SHOP_LIST);
    }
    else {
        m_cart.SetCatalogue(*list);
        if (m_loginState == LOGIN_SENT) {
            // A login just linked or made: on to the payment that was chosen, the start
            // page behind it.
            const int to = m_phoneChoice ? STORE_STATE_PHONE_PAYMENT : STORE_STATE_CHECKOUT;
            Jump(to);
            ApplyState();
            // The jump came from a login page; without this the back button would return to a
            // login that is already done.
            m_state.SetPrevStateOf(to, STORE_STATE_START_PAGE);
            // Has to precede OnCartChanged below, which would otherwise point the next link at the
            // link page again.
            m_loginState = LOGIN_KNOWN;
        }
        else {
            Jump(STORE_STATE_START_PAGE);
            ApplyState();
        }
        if (m_openAtPromotion) {
            // Cleared before the broadcast, so a later catalogue does not open the promotion
            // again. The broadcast comes back to this frame, whose STORE_MSG_PROMO case makes the
            // move from the start page applied above.
            m_openAtPromotion = 0;
            FrameBroadcastMsg(STORE_MSG_PROMO, nullptr, nullptr);
        }
        // Ends the lock set when a login was submitted.
        FrameEnable(m_frameId, true);
        OnCartChanged();
    }
    MemFree(list);
}

void StoreFrame::OnPurchaseReply (uint32_t code, const void * payload, unsigned bytes) {
    UiDestroyChild(m_frameId, STORE_CHILD_PURCHASE_WAIT);
    NetCliStoreWords reply = {};
    // Stays 0 on each failing path. The result is broadcast at the end either way, so listeners
    // hear of every purchase reply.
    uint32_t result = 0;
    if (bytes < sizeof(reply)) {
        LogMsg(2, "Store: purchase reply %u of %u bytes", code, bytes);
        ShowInvalid(STORE_CHILD_ERROR_PURCHASE, NET_RESULT_PURCHASE);
    }
    else {
        memcpy(&reply, payload, sizeof(reply));
        // A reply with an error is shown as it came; the currency in w3 is checked only when there
        // is none.
        if (reply.error)
            ShowError(STORE_CHILD_ERROR_PURCHASE, NET_RESULT_PURCHASE, payload, bytes);
        else if (reply.w3 >= NET_SHOP_CURS) {
            LogMsg(2, "Store: purchase reply of currency %u refused", reply.w3);
            ShowInvalid(STORE_CHILD_ERROR_PURCHASE, NET_RESULT_PURCHASE);
        }
        else {
            Jump(STORE_STATE_CONFIRM);
            // Set directly and not through SetNextLink, so ApplyState runs once for both changes.
            m_state.SetNextState(STORE_STATES);
            ApplyState();
            // Must follow ApplyState, which makes the receipt page; before that Send would find no
            // child and drop the reply.
            Send(STORE_CHILD_CONFIRM, STORE_RECEIPT_MSG_SET, &reply, nullptr);
            m_cart.NotePurchase(reply);
            MissionCliResetCampaignMasks();
            FrameEnable(m_frameId, true);
            result = 1;
        }
    }
    FrameBroadcastMsg(STORE_MSG_PURCHASE_RESULT, StoreMsgValue(result), nullptr);
}

//===========================================================================
// Pages and dialogs
//===========================================================================
void StoreFrame::OnChildNotify (void * data) {
    // The groups are tried in turn, and the first that knows the child's code ends the search,
    // even if it ignores the notification. The state is read once beforehand, so handlers compare
    // with the state in which the notification came.
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    const int state = State();
    if (!OnStepNotify(notify, state) && !OnAccountNotify(notify, state) && !OnBrowseNotify(notify))
        OnDialogNotify(notify, state);
}

// The steps' buttons, the checkout and its receipt.
bool StoreFrame::OnStepNotify (const FrameNotifyMsg & notify, int state) {
    switch (notify.childCode) {
        case STORE_CHILD_BTN_CANCEL:
        case STORE_CHILD_BTN_PREV:
            if (notify.notifyId == STORE_NOTIFY_DONE) {
                GoBack();
                StorePlayClickSound();
            }
            break;
        case STORE_CHILD_BTN_NEXT:
            if (notify.notifyId == STORE_NOTIFY_DONE) {
                GoNext();
                StorePlayClickSound();
            }
            break;
        case STORE_CHILD_BTN_SHOP_PREV:
            if (notify.notifyId == STORE_NOTIFY_DONE) {
                // Goes to the start page directly and not one step back, since the previous state
                // may be the other category.
                if (Jump(STORE_STATE_START_PAGE))
                    ApplyState();
                StorePlayClickSound();
            }
            break;
        case STORE_CHILD_CHECKOUT:
            // A page fading out can still report; outside the checkout its word must not change
            // the link.
            if (state != STORE_STATE_CHECKOUT)
                break;
            if (notify.notifyId == STORE_NOTIFY_OTHER) {
                // The page itself is faded out under the time-out dialog, whose button then closes
                // the store.
                FrameFade(notify.childId, 1, 0, FADE_S, 0);
                UiDestroyChild(m_frameId, STORE_CHILD_TIMEOUT);
                const FrameId timeout = UiDlgCreate(m_frameId, STORE_CHILD_TIMEOUT, STYLE_TIMEOUT, UiCtlMsgDlgProc,
                    TextFromId(TEXT_TIMEOUT));
                FrameAddClass(timeout, UiCtlDlgProc, 0);
                FrameSendMsg(timeout, DLG_MSG_MSG_LABEL5, (void *)TextFromId(TEXT_TIMEOUT_OK), nullptr);
            }
            else if (notify.notifyId == STORE_NOTIFY_DONE)
                SetNextLink(notify.value1 ? STORE_STATES : LINK_NONE);
            break;
        case STORE_CHILD_CHECKOUT_NEXT:
            if (notify.notifyId == STORE_NOTIFY_DONE) {
                SendPurchase();
                StorePlayClickSound();
            }
            break;
        case STORE_CHILD_CONFIRM:
            if (notify.notifyId == STORE_NOTIFY_DONE)
                Close();
            else if (notify.notifyId == STORE_NOTIFY_OTHER) {
                // The receipt's second choice starts a new round: cart emptied, start page, no
                // next link, and the store page reset if it was ever made.
                m_cart.Clear();
                m_state.SetState(STORE_STATE_START_PAGE);
                m_state.SetNextState(LINK_NONE);
                ApplyState();
                Send(STORE_CHILD_STORE, STORE_BROWSE_MSG_RESET, nullptr, nullptr);
            }
            break;
        default:
            return false;
    }
    return true;
}

// The pages that create an account or link one.
bool StoreFrame::OnAccountNotify (const FrameNotifyMsg & notify, int state) {
    switch (notify.childCode) {
        case STORE_CHILD_CREATE_LOGIN:
            // value1 says whether the page is complete. The link is STORE_STATES because this
            // step's button submits the form and does not move to a state by itself.
            if (notify.notifyId == STORE_NOTIFY_DONE && state == STORE_STATE_CREATE_LOGIN)
                SetNextLink(notify.value1 ? STORE_STATES : LINK_NONE);
            break;
        case STORE_CHILD_CREATE_NEW:
            // A real link here: the next button goes from the personal data on to the login name.
            if (notify.notifyId == STORE_NOTIFY_DONE && state == STORE_STATE_CREATE_NEW)
                SetNextLink(notify.value1 ? STORE_STATE_CREATE_LOGIN : LINK_NONE);
            break;
        case STORE_CHILD_NEW_NEXT:
            if (notify.notifyId == STORE_NOTIFY_DONE) {
                SendCreateLogin();
                StorePlayClickSound();
            }
            break;
        case STORE_CHILD_LINK:
            // The link page's choice of a new account. The next button then leads to the creation
            // pages.
            if (notify.notifyId == STORE_NOTIFY_OTHER && !notify.value1) {
                if (Jump(STORE_STATE_LINK_NEW))
                    ApplyState();
                SetNextLink(STORE_STATE_CREATE_NEW);
            }
            else if (notify.notifyId == STORE_NOTIFY_OTHER || notify.notifyId == STORE_NOTIFY_DONE) {
                // STORE_NOTIFY_DONE brings a fresh readiness; STORE_NOTIFY_OTHER with a nonzero
                // value only switches to the existing account and takes up the readiness last
                // reported.
                if (notify.notifyId == STORE_NOTIFY_DONE)
                    m_linkReady = (uint32_t)notify.value1;
                if (Jump(STORE_STATE_LINK_EXISTING))
                    ApplyState();
                SetNextLink(m_linkReady ? STORE_STATES : LINK_NONE);
            }
            break;
        case STORE_CHILD_LOGIN_NEXT:
            if (notify.notifyId == STORE_NOTIFY_DONE) {
                SendLinkLogin();
                StorePlayClickSound();
            }
            break;
        default:
            return false;
    }
    return true;
}

// The logo, the promotion, the phone payment, the bar and the store's pages.
bool StoreFrame::OnBrowseNotify (const FrameNotifyMsg & notify) {
    switch (notify.childCode) {
        case STORE_CHILD_LOGO:
        case STORE_CHILD_PROMO:
            if (notify.notifyId == STORE_NOTIFY_DONE)
                GoHome();
            break;
        case STORE_CHILD_PHONE_PAYMENT:
            // value1 carries a pointer to a query result, or 0 when there is none, in which case
            // the error is shown with zero bytes. The page is left before the dialog goes up.
            if (notify.notifyId == STORE_NOTIFY_DONE) {
                GoBack();
                ShowError(STORE_CHILD_ERROR_PHONE, NET_RESULT_STORE_QUERY, (const void *)notify.value1,
                    notify.value1 ? (unsigned)sizeof(NetCliStoreQueryResult) : 0);
            }
            break;
        case STORE_CHILD_NAV_BAR:
            if (notify.notifyId == STORE_NAVBAR_NOTIFY_CHECKOUT)
                OpenCheckout(false, false);
            else if (notify.notifyId == STORE_NAVBAR_NOTIFY_CLOSE) {
                // With an empty cart there is nothing to lose and the store closes at once;
                // otherwise the player is asked first.
                if (!m_cart.GetCount())
                    Close();
                else {
                    UiDestroyChild(m_frameId, STORE_CHILD_CLOSE_DIALOG);
                    const FrameId dialog = UiDlgCreate(m_frameId, STORE_CHILD_CLOSE_DIALOG, STYLE_CLOSE_DIALOG,
                        UiCtlMsgDlgProc, TextFromId(TEXT_CLOSE_QUESTION));
                    FrameAddClass(dialog, UiCtlDlgProc, 0);
                    FrameSendMsg(dialog, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_CLOSE_YES), nullptr);
                    FrameSendMsg(dialog, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_CLOSE_NO), nullptr);
                }
            }
            break;
        case STORE_CHILD_STORE:
            // A question put as a notification: value2 is the address of a rectangle in which the
            // page wants the cart's place on the bar. Without a bar, a zero rectangle is mapped.
            if (notify.notifyId == STORE_NOTIFY_DONE && notify.value2) {
                FrameRectF rect = {};
                const FrameId navBar = Child(STORE_CHILD_NAV_BAR);
                if (navBar)
                    FrameSendMsg(navBar, STORE_NAVBAR_MSG_CART_RECT, nullptr, &rect);
                FramePointF low, high;
                // The corners are mapped one by one from the coordinates of frame 0 to those of
                // the asking page.
                FrameMapPointBetween(&low, 0, { rect.x0, rect.y0 }, notify.childId);
                FrameMapPointBetween(&high, 0, { rect.x1, rect.y1 }, notify.childId);
                *(FrameRectF *)notify.value2 = { low.x, low.y, high.x, high.y };
            }
            break;
        default:
            return false;
    }
    return true;
}

// The dialogs: closing, waiting, the time-out and the errors.
void StoreFrame::OnDialogNotify (const FrameNotifyMsg & notify, int state) {
    switch (notify.childCode) {
        case STORE_CHILD_CLOSE_DIALOG:
            if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON6) {
                // Emptied before the bar hears of it, so a close notification from the bar now
                // finds no lines and closes the store without asking again.
                m_cart.Clear();
                Send(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_CLOSE, nullptr, nullptr);
            }
            break;
        case STORE_CHILD_OPEN_WAIT:
            if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON2)
                Close();
            break;
        case STORE_CHILD_TIMEOUT:
            if (notify.notifyId == DLG_MSG_NOTIFY_BUTTON5)
                Close();
            break;
        case STORE_CHILD_ERROR_OPEN:
            if (notify.notifyId == STORE_NOTIFY_DONE) {
                // In the link states dismissing the error closes the store, since the opening
                // request also runs in one of them; in the others the frame is enabled again for
                // another try.
                if (state == STORE_STATE_LINK_NEW || state == STORE_STATE_LINK_EXISTING)
                    Close();
                else
                    FrameEnable(m_frameId, true);
            }
            else if (notify.notifyId == STORE_NOTIFY_OTHER) {
                // The retry resends what the state was waiting for. STORE_STATE_LINK_NEW means the
                // opening request, because that is the machine's starting state.
                if (state == STORE_STATE_CREATE_LOGIN)
                    SendCreateLogin();
                else if (state == STORE_STATE_LINK_NEW)
                    SendOpen();
                else if (state == STORE_STATE_LINK_EXISTING)
                    SendLinkLogin();
            }
            break;
        case STORE_CHILD_ERROR_CATALOGUE:
            if (notify.notifyId == STORE_NOTIFY_DONE)
                Close();
            else if (notify.notifyId == STORE_NOTIFY_OTHER)
                RequestCatalogue();
            break;
        case STORE_CHILD_ERROR_PURCHASE:
            if (notify.notifyId == STORE_NOTIFY_DONE)
                FrameEnable(m_frameId, true);
            else if (notify.notifyId == STORE_NOTIFY_OTHER)
                SendPurchase();
            break;
        case STORE_CHILD_ERROR_REFUSED:
            if (notify.notifyId == STORE_NOTIFY_DONE)
                FrameEnable(m_frameId, true);
            break;
        default:
            break;
    }
}

bool StoreFrame::OnStoreMsg (uint32_t msgId, void * data, void * result) {
    switch (msgId) {
        case UI_MSG_LEAVE_GAME:
            Close();
            return true;
        case STORE_MSG_LINE_ADDED:
        case STORE_MSG_LINE_REMOVED:
        case STORE_MSG_QUANTITY:
            OnCartChanged();
            return true;
        case STORE_MSG_GET_CART:
            // Hands out the live cart, not a copy, so changes made through the pointer are changes
            // to the store's cart; the STORE_MSG_LINE and quantity messages then tell the frame to
            // catch up.
            if (result)
                *(StoreShopCart **)result = &m_cart;
            return true;
        case STORE_MSG_GET_CATEGORY:
            // Categories are numbered from the first browsing state. In any other state the result
            // is left untouched, so the asker has to set it beforehand.
            if (result && Browsing())
                *(uint32_t *)result = (uint32_t)(State() - STORE_STATE_STORE_START);
            return true;
        case STORE_MSG_FEATURED:
            m_featured = StoreMsgValueOf(data);
            UpdateTheme();
            return true;
        case STORE_MSG_BUY_NOW:
            OpenCheckout(true, true);
            return true;
        case STORE_MSG_PURCHASE_SENT:
            // The page has sent its request itself; the frame adds only the lock and the waiting
            // dialog, which OnPurchaseReply takes away.
            FrameEnable(m_frameId, false);
            Wait(STORE_CHILD_PURCHASE_WAIT, STYLE_WAIT);
            return true;
        case STORE_MSG_OPEN_CATEGORY: {
            const uint32_t category = StoreMsgValueOf(data);
            // With two neighbouring browsing states the limit is 1. The value is unsigned, so one
            // comparison covers all that lies outside.
            if (category > (uint32_t)(STORE_STATE_STORE_LAST - STORE_STATE_STORE_START)) {
                LogMsg(1, "Store: no category %u to open", category);
                return true;
            }
            // Steps out of the promotion first, so the category's way back is the start page and
            // not the promotion.
            if (State() == STORE_STATE_PROMO)
                GoBack();
            if (Jump(STORE_STATE_STORE_START + (int)category))
                ApplyState();
            // Run even if the category was open already, and before the broadcast, so listeners
            // meet a state, link and bar that are up to date.
            OnCartChanged();
            FrameBroadcastMsg(STORE_MSG_CATEGORY, StoreMsgValue(category), nullptr);
            return true;
        }
        case STORE_MSG_PROMO:
            m_state.SetState(STORE_STATE_PROMO);
            // The promotion can be opened from any state; its way back is fixed to the start page,
            // which GoHome and the case above rely on.
            m_state.SetPrevStateOf(STORE_STATE_PROMO, STORE_STATE_START_PAGE);
            ApplyState();
            return true;
        default:
            return false;
    }
}

// Copies out the state, login and animation values, with both the present and the target value of
// the colour and weights, so a reader can tell a transition from a settled background.
void StoreFrame::GetStatus (StoreFrameStatus * status) const {
    status->state = State();
    status->next = m_state.GetNextState();
    status->prev = m_state.GetPrevState();
    status->loginState = m_loginState;
    status->linkReady = m_linkReady;
    status->featured = m_featured;
    status->phoneChoice = m_phoneChoice;
    status->color[0] = m_color.position.x;
    status->color[1] = m_color.position.y;
    status->color[2] = m_color.position.z;
    status->colorTarget[0] = m_color.target.x;
    status->colorTarget[1] = m_color.target.y;
    status->colorTarget[2] = m_color.target.z;
    for (unsigned i = 0; i < STORE_BACKGROUND_MODELS; ++i) {
        status->weights[i] = m_weights[i].value;
        status->weightTargets[i] = m_weights[i].target;
    }
    status->quad = m_quad != nullptr;
}

//===========================================================================
// Background
//===========================================================================
void StoreFrame::OnFrameTick (void * data) {
    // Without data no time passes and the followers stay where they are.
    const float seconds = data ? *(const float *)data : 0;
    MathSmoothDamp3(&m_color, seconds);
    for (SmoothFollower & weight : m_weights)
        UiSmoothDamp(&weight, seconds);
}

void StoreFrame::OnRenderElapsed (void *) {
    const int state = State();
    // The start page leads to either category, so both are fetched ahead; while browsing, only the
    // open one is.
    if (state == STORE_STATE_START_PAGE) {
        StoreFilePrefetchCategory(0);
        StoreFilePrefetchCategory(1);
    }
    else if (Browsing())
        StoreFilePrefetchCategory((uint32_t)(state - STORE_STATE_STORE_START));
}

void StoreFrame::OnPaint (void * data) {
    const FrameRenderMsg * render = (const FrameRenderMsg *)data;
    if (!render || !(render->layers & 1))
        return;
    // The old quad goes before the state is looked at, so the promotion and the start page end up
    // with none.
    ReleaseQuad();
    const int state = State();
    if (state == STORE_STATE_PROMO || state == STORE_STATE_START_PAGE)
        return;
    BuildQuad(render->height / FrameGetPixelScale());
}

void StoreFrame::ReleaseQuad () {
    HandleCloseSafe((HHandle)m_quad);
    // Cleared so that the next release and the drawing code do not meet a closed handle.
    m_quad = nullptr;
}

// A quad of the backdrop's picture from (0, 0) to (1, h); in the browsing states h
// leaves the top rows of the frame open.
void StoreFrame::BuildQuad (float heightPixels) {
    // At a height of 768 unscaled pixels, 1 - 105 / 768 is about 0.86, so the quad covers the
    // lower 86 percent while browsing. The test for a positive height also keeps the division from
    // zero.
    const float h = Browsing() && heightPixels > 0 ? 1 - QUAD_TOP_PIXELS / heightPixels : 1;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(QUAD_TEXTURE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, QUAD_TEXTURE_FLAGS);
    const uint32_t op = QUAD_TEXTURE_OP, arg = QUAD_TEXTURE_ARG;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, QUAD_MATERIAL_FLAGS, 0);
    // The whole picture is fitted to the height h, with v running against y: v is 1 at y = 0 and 0
    // at y = h.
    const QuadVertex vertices[4] = { { 0, 0, 0, 0, 1 }, { 0, h, 0, 0, 0 }, { 1, 0, 0, 1, 1 }, { 1, h, 0, 1, 0 } };
    // Two triangles that share the diagonal from corner 0 to corner 3, both wound the same way.
    const uint16_t indices[6] = { 0, 3, 1, 0, 2, 3 };
    HGrGeoset geoset = GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, 6, indices, 0);
    GrGeosetHandle * geometry = geoset;
    GrMaterialHandle * materials = material;
    m_quad = GrModelCreate(1, &geometry, &materials, nullptr, nullptr);
    if (m_quad) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_quad, 0);
    }
    // The local handles are released once the model has been built from them; m_quad is what
    // remains to be closed later.
    GrTextureDestroy(texture);
    GrMaterialDestroy(material);
    HandleClose((HHandle)geoset);
}

void StoreFrame::OnDrawCustom (void * data) {
    struct CustomDraw {
        float      seconds;
        FrameRectF viewport;
    };
    const CustomDraw * draw = (const CustomDraw *)data;
    if (!draw)
        return;
    // The camera set below is for the background alone, so both matrices are saved here and
    // restored in reverse order at the end.
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    FrameSetCamera(m_frameId, CAMERA_FOV, CAMERA_FAR, 0);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, CAMERA_EYE, { 0, 0, 0 }, CAMERA_UP);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    const FrameRectF & viewport = draw->viewport;
    GrDeviceSetViewport(nullptr, viewport.x0, viewport.y0, viewport.x1, viewport.y1);
    // Clamps before converting, since a float outside the range of the target type has no defined
    // result as an integer.
    const auto byte = [] (float value) { return value <= 0 ? 0u : value >= 255 ? 255u : (uint32_t)value; };
    // Opaque, then red, green and blue from z, y and x. The checkout theme, 4, 16, 97, settles at
    // 0xFF611004.
    const uint32_t color = 0xFF000000 | byte(m_color.position.z) << 16 | byte(m_color.position.y) << 8
        | byte(m_color.position.x);
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, color);
    for (unsigned i = 0; i < STORE_BACKGROUND_MODELS; ++i) {
        if (!m_models[i])
            continue;
        // The list holds one model's parts at a time, because the alpha set below differs from
        // model to model.
        m_drawList.SetCount(0);
        ModelAnimate(m_models[i], draw->seconds, &m_drawList, 0);
        if (!m_drawList.Count())
            continue;
        // A model halfway through its fade, with weight 0.5, gets 0.5 * 0.4 * 255 = 51; one at
        // weight 0 is still animated and submitted, with alpha 0.
        const uint8_t alpha = (uint8_t)byte(m_weights[i].value * MODEL_ALPHA * 255);
        for (unsigned k = 0; k < m_drawList.Count(); ++k)
            GrModelSetAlpha(m_drawList[k], alpha);
        GrModelSetFrustumArray(m_drawList.Count(), m_drawList.Ptr());
        GrDeviceDrawModels(nullptr, m_drawList.Count(), m_drawList.Ptr(), 0);
        GrDeviceFlush(nullptr);
    }
    m_drawList.SetCount(0);
    // Drawn last, so that the picture lies over the models.
    if (m_quad)
        DrawQuad();
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// The quad as a flat overlay: its (0..1, 0..1) covers the viewport, whatever part of the
// screen that is.
void StoreFrame::DrawQuad () {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    // A symmetric window one unit wide and high. The steps after it make this window match a unit
    // square at distance 1.
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, { -0.5f, -0.5f, 0.5f, 0.5f }, 1);
    MathVec3 origin;
    // Asks the projection just set for its own depth and scales by that, so the factor follows the
    // projection and is not written in as a number.
    GrTransformUnproject(&origin, 0, 0, 0);
    GrTransformScale(GR_TRANSFORM_PROJECTION, origin.z);
    // Moves the quad's range of 0 to 1 to -0.5 to 0.5, the middle of the window; the view then
    // sets it one unit away from the eye.
    GrTransformTranslate(GR_TRANSFORM_PROJECTION, { -0.5f, -0.5f, 0 });
    GrTransformTranslate(GR_TRANSFORM_VIEW, { 0, 0, 1 });
    GrModelSetFrustum(m_quad);
    GrDeviceDrawModels(nullptr, 1, &m_quad, 0);
    GrDeviceFlush(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

//===========================================================================
// The procedure
//===========================================================================
bool StorePre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    *answer = 0;
    // Needs a live instance and a StoreFrameStatus to write to.
    if (hdr.msgId == STORE_FRAME_MSG_STATUS) {
        ASSERT(result);
        static_cast<StoreFrame *>(UiCtlInstanceGet(hdr))->GetStatus((StoreFrameStatus *)result);
        return true;
    }
    // Messages outside the store's range are left to the general instance procedure;
    // UI_MSG_LEAVE_GAME is the one exception taken from outside it.
    if (hdr.msgId != UI_MSG_LEAVE_GAME && (hdr.msgId < FRAME_MSG_STORE || hdr.msgId > STORE_MSG_LINK_ENTERED))
        return false;
    // Store messages can arrive when there is no instance; they count as handled and go no
    // further.
    if (!hdr.param || !*hdr.param)
        return true;
    return static_cast<StoreFrame *>(UiCtlInstanceGet(hdr))->OnStoreMsg(hdr.msgId, data, result);
}

} // namespace

uint32_t StoreProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<StoreFrame, StorePre>(hdr, data, result);
}

//===========================================================================
// Seams
//===========================================================================
const StoreNetCalls & StoreGetNetCalls () {
    return *s_calls;
}

void StoreSetNetCalls (const StoreNetCalls * calls) {
    // The pointer is kept and the table is not copied, so it must outlive its use. Null brings
    // back the client's own calls.
    s_calls = calls ? calls : &s_netCalls;
}
