// The login screen (see actlogin.h): its dialogs, the logo, the bottom bar, the rating
// notice and the steps after the login server has accepted the credentials.
#include "vd/ui/account/actlogin.h"
#include "vd/ui/account/actlocal.h"
#include "vd/ui/account/account.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/consteula.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uilanguage.h"

namespace {

const unsigned PREF_FLAG_HIDE_UI       = 20;
// These two e-mail states make OnLoginDone open the validation dialog instead of going on; any
// other value passes.
const uint32_t NET_MAIL_VALIDATION_REJECTED = 2;
const uint32_t NET_MAIL_VALIDATION_RETURNED = 3;
const TextId   TEXT_OPTIONS            = 1345;
const TextId   TEXT_RATING             = 73187;
const TextId   TEXT_VALIDATION_SENT    = 338;
const TextId   TEXT_EMAIL_CHANGED      = 315;
// The box that names the old and the new e-mail after a change; nothing answers it.
const uint32_t CHILD_EMAIL_CHANGED     = 8;
const TextId   TEXT_TITLE_LIMIT        = 100298;     // ids from here on are no titles
const uint32_t FILE_RATING             = 106033;     // 256 x 128: three 85 x 128 images
// Counted from 0: image 2 covers the columns from 170 to 255 of the art.
const uint32_t RATING_IMAGE            = 2;
const unsigned RATING_TEXT_STYLE       = 7;
const uint32_t RATING_DRAW_FLAGS       = 8;
// A layer's number, not its mask: DrawLogo tests bit 5 of the render layers, which is 0x20.
const uint32_t LOGO_LAYER              = 5;
const unsigned BOTTOM_BAR_LAYER        = 1;
const uint32_t STYLE_OPTIONS           = 0x20000;
const uint32_t STYLE_RATING_TEXT       = 0x4000;
const uint32_t ART_OP                  = 7;
const uint32_t ART_FLAGS               = 18;

// What OpenDialog needs to create a dialog. The form name may be null, as it is for the security
// code.
struct DialogRow {
    const wchar_t * formName;
    FrameProc       proc;
    TextId          title;
};
// Indexed by EActDialog, so the order of the rows must follow the enum; the assertion below checks
// only their number.
const DialogRow s_dialogs[] = {
    { L"Eula",            ActDlgEulaProc,              292 },     // DLG_EULA
    { L"Login",           ActDlgLoginProc,             173 },     // DLG_LOGIN
    { L"MatrixCard",      ActDlgMatrixCardProc,        58760 },   // DLG_MATRIX_CARD
    { L"Rename",          ActCtlChangeEmailProc,       311 },     // DLG_RENAME
    { L"ValidationError", ActDlgValidationErrorProc,   333 },     // DLG_VALIDATION_ERROR
    { L"ChooseAccount",   ActDlgChooseAccountProc,     1 },       // DLG_CHOOSE_ACCOUNT
    { nullptr,            ActDlgSecurityCodeEntryProc, 1 },       // DLG_SECURITY_CODE
};
static_assert(ARRSIZE(s_dialogs) == DIALOGS, "s_dialogs out of step with EActDialog");

struct LogoRow {
    uint32_t file;
    unsigned width, height;
    // Moves the logo along the vertical axis from its place at the frame's height; see DrawLogo.
    float    offset;
};
// Logo() picks the rows by position, so the order matters.
const LogoRow s_logos[] = {
    { 164309, 512, 256, 0 },      // language 6
    { 199311, 512, 256, 26 },     // language 7
    { 134737, 512, 128, -18 },    // any other
};

// The screen's state: a game-control object.
struct ActFrLoginState : public UiCtlInstance {
    ~ActFrLoginState ();
    void     OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

    // -1 means that the server has not named a territory. ActFrLoginCreate sets that before
    // anything reads it, so the 0 here is only the value before creation.
    int32_t                   serverTerritory = 0;
    int32_t                   localTerritory = 0;
    // The screen's own copy of the login result. The later steps read it after the notification
    // that brought it is over.
    NetCliLoginResult         result = {};
    uint32_t                  emailStatus = 0;
    const NetCliLoginResult * resultPtr = nullptr;    // what notification 6 points at
    // Points at the result above. It lives here and not on the stack because the open dialog is
    // given its address.
    ActLoginDone              done = {};              // the validation dialog's create param
    uint32_t                  challenge[3] = {};      // the matrix card's copy
};

// The screens alive (one, but for tests); the helpers find theirs by frame.
TArray<ActFrLoginState *> s_states;

// Finds the state by its frame. Callers use the pointer without a check, so they may run only
// between the screen's OnCreate and its destructor.
ActFrLoginState * State (FrameId frame) {
    for (unsigned i = 0; i < s_states.Count(); ++i)
        if (s_states[i]->m_frameId == frame)
            return s_states[i];
    ASSERT(!"state");
    return nullptr;
}

// The server's word goes first: with server 2 and local 1 it is 2, with server -1 and local 1 it
// is 1.
int32_t EffectiveTerritory (const ActFrLoginState & state) {
    return state.serverTerritory != -1 ? state.serverTerritory : state.localTerritory;
}

FrameId GetDialog (FrameId frame, EActDialog dialog) {
    return FrameGetChild(frame, ACTFRLOGIN_CHILD_DIALOG + dialog);
}

void DestroyDialog (FrameId frame, EActDialog dialog) {
    if (const FrameId child = GetDialog(frame, dialog))
        FrameDestroy(child);
}

// Creates a dialog as a child with a code of its own, so each kind can be open only once; callers
// must check or destroy an old one first, as the assertion demands.
FrameId OpenDialog (FrameId frame, EActDialog dialog, uint32_t styles, void * param) {
    ASSERT(dialog < DIALOGS);
    const uint32_t code = ACTFRLOGIN_CHILD_DIALOG + dialog;
    ASSERT(!FrameGetChild(frame, code));
    const DialogRow & row = s_dialogs[dialog];
    ASSERT(row.proc);
    const FrameId child = FrameCreate(frame, styles, code, row.proc, param, row.formName);
    FrameAddClass(child, UiCtlDlgProc, 0);
    if (row.title < TEXT_TITLE_LIMIT)
        FrameSetTitle(child, TextFromId(row.title));
    FrameSetName(frame, L"ActFrLogin");
    return child;
}

// The login dialog is hidden, not destroyed, because later steps still send it messages and
// ShowLogin brings it back.
void HideLogin (FrameId frame, bool motdToo) {
    const FrameId login = GetDialog(frame, DLG_LOGIN);
    ASSERT(login);
    FrameShow(login, false);
    if (motdToo)
        if (const FrameId motd = FrameGetChild(frame, ACTFRLOGIN_CHILD_MOTD))
            FrameShow(motd, false);
}

// The message of the day once it can be: hidden while a security code is asked.
void ActFrLoginEnsureMotd (FrameId frame) {
    // Creates the panel once; a second message-of-the-day event finds it and changes nothing here.
    if (FrameGetChild(frame, ACTFRLOGIN_CHILD_MOTD))
        return;
    const FrameId motd = FrameCreate(frame, 0, ACTFRLOGIN_CHILD_MOTD, MotdPanelProc, nullptr, L"Motd");
    FrameSetName(frame, L"ActFrLogin");
    if (GetDialog(frame, DLG_SECURITY_CODE))
        FrameShow(motd, false);
}

void ShowLogin (FrameId frame) {
    const FrameId login = GetDialog(frame, DLG_LOGIN);
    ASSERT(login);
    FrameShow(login, true);
    // Enabled as well as shown, so the dialog accepts input again whatever state it was left in.
    FrameEnable(login, true);
    FrameSetFocus(login);
    if (const FrameId motd = FrameGetChild(frame, ACTFRLOGIN_CHILD_MOTD))
        FrameShow(motd, true);
}

// A step after the login (or its error box) holds the screen: the login dialog stays
// hidden until that step goes back to it.
bool StepOpen (FrameId frame) {
    for (uint32_t dialog = 0; dialog < DIALOGS; ++dialog)
        if (dialog != DLG_LOGIN && GetDialog(frame, (EActDialog)dialog))
            return true;
    // The error box counts too: after a challenge that is off the card it stands alone, with no
    // dialog open behind it.
    return FrameGetChild(frame, ACTFRLOGIN_CHILD_MATRIX_ERROR) != 0;
}

// The common way back from a step after the login: the session ends and the login dialog returns.
void LogOut (FrameId frame) {
    NetCliLogout();
    ShowLogin(frame);
}

// The end of a successful login. The whole screen is disabled first, so nothing more can be
// clicked while the parent takes over.
void Complete (FrameId frame) {
    ActFrLoginState * state = State(frame);
    FrameEnable(frame, false);
    // The parent receives the address of this pointer, not of the result itself. Both are members,
    // so they stay valid for as long as the screen does.
    state->resultPtr = &state->result;
    FrameNotifyParent(frame, ACTFRLOGIN_NOTIFY_DONE, (uintptr_t)&state->resultPtr, 0);
}

//===========================================================================
// Rating notice
//===========================================================================
void ArtPathOf (uint32_t file, wchar_t path[FILE_ID_MAX_PATH]) {
    FileIdToPath(file, path);
}

// The rating notice shows the third of the art's three images; the reason the art from
// 167/256 of its width to the right edge.
uint32_t RatingArtProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1) {
            wchar_t path[FILE_ID_MAX_PATH];
            ArtPathOf(FILE_RATING, path);
            // Two children share this proc and the child code tells them apart. The notice takes
            // the columns 170 to 255, the reason those from 167 to 256.
            const Rect2u region = FrameGetChildCode(hdr.frameId) == ACTFRLOGIN_CHILD_RATING_REASON
                ? Rect2u{ 167, 0, 256, 128 } : Rect2u{ 85 * RATING_IMAGE, 0, 85 * RATING_IMAGE + 85, 128 };
            FrameContentAddArt(hdr.frameId, render.frame, path, { 256, 128 }, region, ART_OP, 0, 0, nullptr);
        }
    }
    return FrameDefProc(hdr, data, result);
}

// The scaled border around the reason: 3 wider each side, 5 below and 12 above.
uint32_t ActFrLoginRatingBorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const uint32_t FILE_BORDER = 296233;
    if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 2) {
            wchar_t path[FILE_ID_MAX_PATH];
            ArtPathOf(FILE_BORDER, path);
            const FrameRectF rect = { render.frame.x0 - 3, render.frame.y0 - 5, render.frame.x1 + 3,
                render.frame.y1 + 12 };
            FrameContentAddArtScaled(hdr.frameId, rect, path, { 64, 64 }, ART_OP, 0, 1, nullptr);
        }
    }
    else if (hdr.msgId == FRAME_MSG_INSETS && result) {
        *(FrameRectF *)result = { 9, 10, 9, 3 };
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Called at creation and again whenever the server names its territory, so it must be able to
// replace or remove what an earlier call made.
void ActFrLoginUpdateRating (FrameId frame) {
    const int32_t territory = EffectiveTerritory(*State(frame));
    const FrameId rating = FrameGetChild(frame, ACTFRLOGIN_CHILD_RATING);
    // The user data holds the territory the notice was made for; if that is still the right one,
    // nothing is rebuilt.
    if (rating && (int32_t)FrameGetUserData(rating) == territory)
        return;
    // All three parts go before new ones are made: the child codes must be free, and for any
    // territory but 1 nothing follows.
    UiDestroyChild(frame, ACTFRLOGIN_CHILD_RATING);
    UiDestroyChild(frame, ACTFRLOGIN_CHILD_RATING_REASON);
    UiDestroyChild(frame, ACTFRLOGIN_CHILD_RATING_TEXT);
    if (territory == 1) {
        const FrameId reason = FrameCreate(frame, 0, ACTFRLOGIN_CHILD_RATING_REASON, RatingArtProc, nullptr,
            L"RatingKoreaReason");
        FrameAddClass(reason, ActFrLoginRatingBorderProc, 0);
        const FrameId notice = FrameCreate(frame, 0, ACTFRLOGIN_CHILD_RATING, RatingArtProc, nullptr, L"RatingKorea");
        // Its user data is the territory it was made for; the image is the list's third.
        FrameSetUserData(notice, 1);
        CtlTextCreateParam param = { TextFromId(TEXT_RATING) };
        const FrameId text = FrameCreate(frame, STYLE_RATING_TEXT, ACTFRLOGIN_CHILD_RATING_TEXT, CtlTextProc, &param,
            L"RatingKoreaTxt");
        FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)RATING_DRAW_FLAGS, nullptr);
        FrameSetTextStyle(text, RATING_TEXT_STYLE);
    }
    FrameSetName(frame, L"ActFrLogin");
}

//===========================================================================
// Bottom bar and logo
//===========================================================================
uint32_t ActFrLoginBottomBarProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
    else if (hdr.msgId == FRAME_MSG_RENDER) {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & (1u << BOTTOM_BAR_LAYER))
            UiArtDrawBanner(hdr.frameId, render.width, BOTTOM_BAR_LAYER);
    }
    return FrameDefProc(hdr, data, result);
}

// Either the text language or the system language is enough, and 6 is tested first: with text
// language 7 and system language 6 the first logo is drawn.
const LogoRow & Logo () {
    const int32_t text = UiLanguageGet(UI_LANGUAGE_USE_TEXT);
    const int os = OsGetUserLanguage();
    if (text == 6 || os == 6)
        return s_logos[0];
    if (text == 7 || os == 7)
        return s_logos[1];
    return s_logos[2];
}

void DrawLogo (FrameId frame, const FrameRenderMsg & render) {
    if (!(render.layers & (1u << LOGO_LAYER)))
        return;
    const LogoRow & logo = Logo();
    const float w = render.width, h = render.height;
    const float aw = (float)logo.width, ah = (float)logo.height;
    // Centred across the width and placed against the frame's height. For 1024 x 768 with the 512
    // x 256 logo and an offset of 26, x runs from 256 to 768 and y from 538 to 794, so 26 units
    // lie past the edge.
    const FrameRectF rect = { w / 2 - aw / 2, h - ah + logo.offset, w / 2 + aw / 2, h + logo.offset };
    wchar_t path[FILE_ID_MAX_PATH];
    ArtPathOf(logo.file, path);
    FrameContentAddArt(frame, rect, path, { logo.width, logo.height }, { 0, 0, logo.width, logo.height }, ART_OP,
        ART_FLAGS, LOGO_LAYER, nullptr);
}

//===========================================================================
// The steps after a login
//===========================================================================
void ActFrLoginCheckMatrix (FrameId frame) {
    // The last step before the login is complete. Without a challenge it finishes at once;
    // otherwise the matrix card has to be answered first.
    ActFrLoginState * state = State(frame);
    if (!state->result.extraFlag) {
        Complete(frame);
        return;
    }
    // Copied into the state because the dialog is given the address of the cells and outlives this
    // call.
    MemCopy(state->challenge, state->result.extra, sizeof(state->challenge));
    if (!ActMatrixIsValid(state->challenge)) {
        // The cells come from the server: off the card, the login cannot go on.
        LogMsg(2, "Matrix card challenge %u %u %u is off the card", state->challenge[0], state->challenge[1],
            state->challenge[2]);
        HideLogin(frame, true);
        // Uses the same box as a refused answer; confirming it logs out and shows the login dialog
        // again.
        UiErrorShowCode(frame, ACTFRLOGIN_CHILD_MATRIX_ERROR, NET_RESULT_CODE_SUBMITTED);
        return;
    }
    HideLogin(frame, true);
    OpenDialog(frame, DLG_MATRIX_CARD, 0, state->challenge);
}

// Goes on after the e-mail check: first the terms of the account's territory, then the matrix
// card.
void ActFrLoginContinue (FrameId frame) {
    ActFrLoginState * state = State(frame);
    const unsigned territory = NetCliGetAccountTerritory();
    // An account territory of -1 has no terms to show, and the login goes straight to the matrix
    // check.
    if (territory != (unsigned)-1) {
        // Keeps an unexpected number away from the terms table. It is only logged, and the login
        // goes on without terms.
        if (territory >= ACT_TERRITORIES) {
            LogMsg(2, "Account territory %u has no terms", territory);
        }
        else {
            const ConstEula & eula = ConstEulaGetRow(territory);
            // A version of 0 means there is nothing to accept. Only the low byte of the result is
            // compared: a value of 0x0103 counts as version 3 accepted.
            if (eula.version && eula.version != (state->result.value & 0xFF)) {
                HideLogin(frame, true);
                // The dialog's parameter is the territory number itself packed into a pointer, not
                // the address of one.
                OpenDialog(frame, DLG_EULA, 0, (void *)(uintptr_t)territory);
                return;
            }
        }
    }
    ActFrLoginCheckMatrix(frame);
}

// The entry to all steps after the login: keeps the result, then either shows the validation
// dialog or continues with the terms.
void OnLoginDone (FrameId frame, const ActLoginDone * done) {
    if (!done || !done->result)
        return;
    ActFrLoginState * state = State(frame);
    MemCopy(&state->result, done->result, sizeof(state->result));
    state->emailStatus = done->emailStatus;
    // The login has its result, so a security code still being asked for is no longer needed.
    DestroyDialog(frame, DLG_SECURITY_CODE);
    if (state->emailStatus == NET_MAIL_VALIDATION_REJECTED || state->emailStatus == NET_MAIL_VALIDATION_RETURNED) {
        // OpenDialog must not run twice for one kind, so a second result is not shown while the
        // dialog is open.
        if (GetDialog(frame, DLG_VALIDATION_ERROR)) {
            LogMsg(2, "A login result while the validation dialog is open: dropped");
            return;
        }
        HideLogin(frame, false);
        // Refers to the copy in the state rather than to the caller's record, since the dialog
        // stays open after this call.
        state->done = { &state->result, state->emailStatus };
        OpenDialog(frame, DLG_VALIDATION_ERROR, 0, &state->done);
        return;
    }
    ActFrLoginContinue(frame);
}

const CodedString * LiteralText (TextId id, const wchar_t first[], const wchar_t second[]) {
    // The parameter list ends with 0, so a missing second text needs a call of its own: a null
    // passed in its place would be a parameter, not the end.
    return second ? TextEncode(id, TEXT_PARAM_STR_FIRST, first, TEXT_PARAM_STR_FIRST + 1, second, 0)
        : TextEncode(id, TEXT_PARAM_STR_FIRST, first, 0);
}

void OnValidationNotify (FrameId frame, uint32_t id) {
    ActFrLoginState * state = State(frame);
    switch (id) {
        // The session is kept while the address is being changed; OnRenameNotify logs out when
        // that dialog is done or cancelled.
        case ACTVALIDATION_NOTIFY_CHANGE:
            DestroyDialog(frame, DLG_VALIDATION_ERROR);
            HideLogin(frame, false);
            if (!GetDialog(frame, DLG_RENAME))
                OpenDialog(frame, DLG_RENAME, 0, nullptr);
            break;
        case ACTVALIDATION_NOTIFY_CANCEL:
            DestroyDialog(frame, DLG_VALIDATION_ERROR);
            LogOut(frame);
            break;
        case ACTVALIDATION_NOTIFY_GO_ON:
            DestroyDialog(frame, DLG_VALIDATION_ERROR);
            ActFrLoginContinue(frame);
            break;
        // Confirming this notice continues the login through ActFrLoginContinue, so no logout
        // happens here although the login dialog is shown.
        case ACTVALIDATION_NOTIFY_SENT: {
            DestroyDialog(frame, DLG_VALIDATION_ERROR);
            ShowLogin(frame);
            wchar_t email[NET_EMAIL_CHARS + 1];
            StrCopy(email, state->result.email, ARRSIZE(email));
            // Removes a notice left from an earlier round, so the child code is free for the new
            // one.
            UiDestroyChild(frame, ACTFRLOGIN_CHILD_NOTICE);
            UiMessageBoxCreate(frame, ACTFRLOGIN_CHILD_NOTICE, LiteralText(TEXT_VALIDATION_SENT, email, nullptr), false,
                false);
            break;
        }
        default:
            break;
    }
}

void OnRenameNotify (FrameId frame, const FrameNotifyMsg & notify) {
    if (notify.notifyId == ACTCHANGEEMAIL_NOTIFY_CHANGED) {
        // The record is the dialog's: the addresses are copied before it goes.
        wchar_t oldEmail[NET_EMAIL_CHARS + 1] = {}, newEmail[NET_EMAIL_CHARS + 1] = {};
        // Without a record both addresses stay empty and the message is still shown.
        if (const NetCliEmailChanged * changed = (const NetCliEmailChanged *)notify.value1) {
            StrCopy(oldEmail, changed->oldEmail, ARRSIZE(oldEmail));
            StrCopy(newEmail, changed->newEmail, ARRSIZE(newEmail));
        }
        DestroyDialog(frame, DLG_RENAME);
        NetCliLogout();
        // Sent before the dialog is shown, so it comes back already cleared; the login has to be
        // made again with the new address.
        FrameSendMsg(GetDialog(frame, DLG_LOGIN), ACTDLGLOGIN_MSG_CLEAR, nullptr, nullptr);
        ShowLogin(frame);
        UiDestroyChild(frame, CHILD_EMAIL_CHANGED);
        UiMessageBoxCreate(frame, CHILD_EMAIL_CHANGED, LiteralText(TEXT_EMAIL_CHANGED, oldEmail, newEmail), false,
            false);
    }
    else if (notify.notifyId == ACTCHANGEEMAIL_NOTIFY_CANCELLED) {
        DestroyDialog(frame, DLG_RENAME);
        LogOut(frame);
    }
}

void OnLoginNotify (FrameId frame, const FrameNotifyMsg & notify) {
    switch (notify.notifyId) {
        case ACTDLGLOGIN_NOTIFY_DONE:
            OnLoginDone(frame, (const ActLoginDone *)notify.value1);
            break;
        case ACTDLGLOGIN_NOTIFY_CREATE: {
            // A local variable: the parent gets its address and can read it only during the
            // notification.
            int32_t territory = EffectiveTerritory(*State(frame));
            FrameNotifyParent(frame, ACTFRLOGIN_NOTIFY_CREATE, (uintptr_t)&territory, 0);
            break;
        }
        case ACTDLGLOGIN_NOTIFY_CHOOSE:
            if (GetDialog(frame, DLG_CHOOSE_ACCOUNT)) {
                LogMsg(2, "Game-account choice asked again while one is open");
                break;
            }
            HideLogin(frame, true);
            // The account choice takes the place of a security code that is still open, so only
            // one step holds the screen.
            DestroyDialog(frame, DLG_SECURITY_CODE);
            OpenDialog(frame, DLG_CHOOSE_ACCOUNT, 0, nullptr);
            break;
        case ACTDLGLOGIN_NOTIFY_SECURITY:
            if (GetDialog(frame, DLG_SECURITY_CODE)) {
                LogMsg(2, "Security code asked again (kind %u) while one is asked", (unsigned)notify.value1);
                break;
            }
            HideLogin(frame, true);
            // The kind of code travels in the pointer parameter itself.
            OpenDialog(frame, DLG_SECURITY_CODE, 0, (void *)notify.value1);
            break;
        default:
            break;
    }
}

// The login dialog's login waits no longer: the player left a library step.
void AbandonLogin (FrameId frame) {
    // Cancels the pending request first, then tells the login dialog to stop waiting. Without the
    // message the dialog would still be in the middle of its login when it is shown again.
    NetCliCancel(1);
    if (const FrameId login = GetDialog(frame, DLG_LOGIN))
        FrameSendMsg(login, ACTDLGLOGIN_MSG_ABANDON, nullptr, nullptr);
}

// Sends each child's notification to its step. The login dialog has a handler of its own; the rest
// are told apart by child code.
void ActFrLoginOnNotify (FrameId frame, const FrameNotifyMsg & notify) {
    const uint32_t code = notify.childCode;
    const uint32_t id = notify.notifyId;
    if (code == ACTFRLOGIN_CHILD_DIALOG + DLG_LOGIN) {
        OnLoginNotify(frame, notify);
        return;
    }
    switch (code) {
        case ACTFRLOGIN_CHILD_HIDE_UI:
            if (id == CTLBTN_NOTIFY_CHECKED || id == CTLBTN_NOTIFY_UNCHECKED)
                PrefSetFlag(PREF_FLAG_HIDE_UI, id == CTLBTN_NOTIFY_CHECKED);
            break;
        case ACTFRLOGIN_CHILD_OPTIONS:
            if (id == CTLBTN_NOTIFY_CLICKED)
                FrameBroadcastMsg(UI_MSG_OPEN_OPTIONS, nullptr, nullptr);
            break;
        case ACTFRLOGIN_CHILD_NOTICE:
            if (id == FRAME_NOTIFY_EX)
                ActFrLoginContinue(frame);
            break;
        case ACTFRLOGIN_CHILD_MATRIX_ERROR:
            if (id == FRAME_NOTIFY_EX) {
                UiDestroyChild(frame, ACTFRLOGIN_CHILD_MATRIX_ERROR);
                DestroyDialog(frame, DLG_MATRIX_CARD);
                // After an off-card challenge or a refused answer there is no second try:
                // confirming the box ends the session.
                LogOut(frame);
            }
            break;
        case ACTFRLOGIN_CHILD_DIALOG + DLG_EULA:
            if (id == ACTDLGEULA_NOTIFY_ACCEPTED) {
                // The accepted version goes out as one byte, the same width ActFrLoginContinue
                // compares. It is sent before the matrix check, which may already complete the
                // login.
                NetCliSendLoginChoice((unsigned)(notify.value1 & 0xFF));
                DestroyDialog(frame, DLG_EULA);
                ActFrLoginCheckMatrix(frame);
            }
            else if (id == ACTDLGEULA_NOTIFY_DECLINED) {
                DestroyDialog(frame, DLG_EULA);
                LogOut(frame);
            }
            break;
        case ACTFRLOGIN_CHILD_DIALOG + DLG_MATRIX_CARD:
            if (id == ACTMATRIX_NOTIFY_SUBMITTED) {
                wchar_t answer[MATRIX_ANSWER_CHARS + 1];
                StrCopy(answer, notify.value1 ? (const wchar_t *)notify.value1 : L"", ARRSIZE(answer));
                NetCliSubmitCode(answer);
                // Blocks a second answer while this one is under way; OnMatrixAnswer enables the
                // dialog again.
                FrameEnable(notify.childId, false);
            }
            else if (id == ACTMATRIX_NOTIFY_CANCELLED) {
                DestroyDialog(frame, DLG_MATRIX_CARD);
                LogOut(frame);
            }
            break;
        case ACTFRLOGIN_CHILD_DIALOG + DLG_VALIDATION_ERROR:
            OnValidationNotify(frame, id);
            break;
        case ACTFRLOGIN_CHILD_DIALOG + DLG_RENAME:
            OnRenameNotify(frame, notify);
            break;
        case ACTFRLOGIN_CHILD_DIALOG + DLG_CHOOSE_ACCOUNT:
            if (id == ACTCHOOSE_NOTIFY_CHOSEN) {
                wchar_t name[ACT_GAME_ACCOUNT_CHARS];
                // Copied before the dialog is destroyed, since the text may belong to it. A null
                // name becomes an empty one.
                StrCopy(name, notify.value1 ? (const wchar_t *)notify.value1 : L"", ARRSIZE(name));
                DestroyDialog(frame, DLG_CHOOSE_ACCOUNT);
                ShowLogin(frame);
                // The login dialog is set waiting again before the choice is sent, so it is ready
                // when the login goes on.
                FrameSendMsg(GetDialog(frame, DLG_LOGIN), ACTDLGLOGIN_MSG_RESUME, nullptr, nullptr);
                NetCliChooseGameAccount(name);
            }
            else if (id == ACTCHOOSE_NOTIFY_CANCELLED) {
                DestroyDialog(frame, DLG_CHOOSE_ACCOUNT);
                AbandonLogin(frame);
                ShowLogin(frame);
            }
            break;
        case ACTFRLOGIN_CHILD_DIALOG + DLG_SECURITY_CODE:
            if (id == ACTSECURITY_NOTIFY_CLOSED) {
                // value1: the player cancelled; otherwise the login result closed it and
                // the login dialog takes that result itself.
                const bool cancelled = notify.value1 != 0;
                DestroyDialog(frame, DLG_SECURITY_CODE);
                // After a cancel the login dialog must also be told to stop waiting. Otherwise it
                // takes the login result itself, so only the request is cancelled.
                if (cancelled)
                    AbandonLogin(frame);
                else
                    NetCliCancel(1);
                ShowLogin(frame);
            }
            break;
        default:
            break;
    }
}

void OnMatrixAnswer (FrameId frame, const FrameMsgPostedEvent & posted) {
    const FrameId matrix = GetDialog(frame, DLG_MATRIX_CARD);
    if (!matrix) {
        LogMsg(2, "Matrix card answer without a matrix card: dropped");
        return;
    }
    // Until the error box is confirmed the outcome is settled, so a late answer must not complete
    // the login.
    if (FrameGetChild(frame, ACTFRLOGIN_CHILD_MATRIX_ERROR)) {
        // An answer was refused already and the login ends when its box is confirmed.
        LogMsg(2, "Matrix card answer after a refused one: dropped");
        return;
    }
    // Enabled before the payload is checked, so that a dropped answer still leaves a card the
    // player can use.
    FrameEnable(matrix, true);
    uint32_t error = 0;
    if (posted.bytes < sizeof(error) || !posted.payload) {
        LogMsg(2, "Matrix card answer of %u bytes: dropped", posted.bytes);
        return;
    }
    MemCopy(&error, posted.payload, sizeof(error));
    // The first four bytes are the error code, with 0 for success. On an error the whole payload
    // goes to the error box.
    if (error) {
        UiErrorShow(frame, ACTFRLOGIN_CHILD_MATRIX_ERROR, NET_RESULT_CODE_SUBMITTED, posted.payload, posted.bytes);
        return;
    }
    DestroyDialog(frame, DLG_MATRIX_CARD);
    Complete(frame);
}

// Only events with the key 0 are handled. The server's greeting brings its territory, which may
// change the rating notice made at creation.
void OnPosted (FrameId frame, const FrameMsgPostedEvent & posted) {
    if (posted.key != 0)
        return;
    switch (posted.code) {
        case NET_RESULT_HELLO: {
            uint32_t territory;
            if (posted.bytes < sizeof(territory) || !posted.payload) {
                LogMsg(2, "Server territory of %u bytes: dropped", posted.bytes);
                break;
            }
            MemCopy(&territory, posted.payload, sizeof(territory));
            State(frame)->serverTerritory = (int32_t)territory;
            ActFrLoginUpdateRating(frame);
            break;
        }
        case NET_RESULT_CODE_SUBMITTED:
            OnMatrixAnswer(frame, posted);
            break;
        case NET_RESULT_MOTD:
            ActFrLoginEnsureMotd(frame);
            break;
        default:
            break;
    }
}

// Builds the screen's fixed children, finds the territory and shows the login dialog. The state
// must already be in s_states, since the helpers look it up by frame.
void ActFrLoginCreate (FrameId frame, void * param) {
    const FrameId hideUi = FrameCreate(frame, 0, ACTFRLOGIN_CHILD_HIDE_UI, UiCtlHideUiProc, nullptr, L"HideUi");
    FrameAddClass(hideUi, UiCtlFadeLayoutProc, 0);
    FrameAddClass(hideUi, UiCtlBorderProc, 4);
    if (PrefGetFlag(PREF_FLAG_HIDE_UI))
        FrameSendMsg(hideUi, UI_CTLHIDEUI_MSG_ARM, (void *)1, nullptr);
    // Has to exist before ShowLogin below, which asserts that it does.
    OpenDialog(frame, DLG_LOGIN, 0, param);
    ActCreateButton(frame, STYLE_OPTIONS, ACTFRLOGIN_CHILD_OPTIONS, TextFromId(TEXT_OPTIONS), L"OptionsBtn");
    const FrameId bar = FrameCreate(frame, 0, ACTFRLOGIN_CHILD_BOTTOM_BAR, ActFrLoginBottomBarProc, nullptr,
        L"BottomBar");
    FrameSetLayer(bar, -1);
    ActFrLoginState * state = State(frame);
    state->serverTerritory = -1;
    const int local = OsGetUserCountryTerritory();
    // An unknown country becomes territory 0, so the local value is never -1 and always serves as
    // a fallback for the server's.
    state->localTerritory = local == -1 ? 0 : local;
    // Subscribed before the selector is read, so a greeting that arrives in between is not missed.
    FrameSubscribeMsg(frame, FRAME_MSG_POSTED_EVENT);
    uint32_t territory;
    if (NetCliGetMotdSelector(&territory) != -1)
        state->serverTerritory = (int32_t)territory;
    // Runs after both territories are set, as it chooses the notice by the effective one.
    ActFrLoginUpdateRating(frame);
    state->emailStatus = 0;
    ShowLogin(frame);
    ActFrLoginEnsureMotd(frame);
    FrameSetName(frame, L"ActFrLogin");
    FrameSubscribeMsg(frame, FRAME_MSG_FONT_SET);
}

ActFrLoginState::~ActFrLoginState () {
    // Removes the entry by its address, so State() can no longer find an object that is going
    // away.
    for (unsigned i = 0; i < s_states.Count(); ++i)
        if (s_states[i] == this) {
            s_states.RemoveAt(i);
            break;
        }
}

void ActFrLoginState::OnCreate (void * data) {
    // Added first, because ActFrLoginCreate already looks the state up through State().
    s_states.Add(this);
    // The create data is the address of the caller's parameter, so it is read once here and handed
    // on to the login dialog.
    ActFrLoginCreate(m_frameId, *(void **)data);
}

// Notifications and posted events end here with 0; everything else, drawing included, still goes
// on to the base class.
uint32_t ActFrLoginState::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER:
            DrawLogo(frame, *(const FrameRenderMsg *)data);
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            ActFrLoginOnNotify(frame, *(const FrameNotifyMsg *)data);
            return 0;
        case FRAME_MSG_SHOWN:
            // Showing the screen again must not bring up the login dialog over a step that is
            // waiting for an answer.
            if (data && !StepOpen(frame))
                ShowLogin(frame);
            break;
        case FRAME_MSG_FONT_SET:
            FrameInvalidateContent(frame);
            break;
        case FRAME_MSG_POSTED_EVENT:
            OnPosted(frame, *(const FrameMsgPostedEvent *)data);
            return 0;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

FrameId ActCreateButton (FrameId parent, uint32_t styles, uint32_t code, const wchar_t codedLabel[],
    const wchar_t name[]) {
    // The button is given the address of a label pointer as its create parameter, hence the local
    // copy.
    const wchar_t * label = codedLabel;
    return FrameCreate(parent, styles, code, UiCtlBtnProc, &label, name);
}

uint32_t ActFrLoginProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<ActFrLoginState, UiCtlBasePre<CtlDefDlgProc>>(hdr, data, result);
}

void ActFrLoginSubmitPassword (FrameId frame, const wchar_t password[]) {
    // Reaches the login dialog even while it is hidden; without one the call does nothing.
    if (const FrameId login = GetDialog(frame, DLG_LOGIN))
        FrameSendMsg(login, ACTDLGLOGIN_MSG_LOGIN, (void *)password, nullptr);
}
