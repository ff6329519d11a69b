// The login dialog ("ActDlgLogin"), its "Login" container and the re-authentication
// dialog ("ActDlgAuth"): they check the account, start the login and turn its result
// into a notification or an error box (see actlogin.h).
#include "vd/ui/account/actlogin.h"
#include "vd/ui/account/actlocal.h"
#include <cstring>
#include "base/os/win32/install/install.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "net/diaglib/diag.h"
#include "net/gamelib/gamelib.h"
#include "vd/char/charcli.h"
#include "vd/chat/chat.h"
#include "vd/friend/friendcli.h"
#include "vd/mission/missioncli.h"
#include "vd/param/param.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/ui.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilocal.h"
#include "vd/ui/uilanguage.h"

namespace {

const uint32_t BTN_LOGIN_STYLES   = 0x224002;
const unsigned BTN_LOGIN_TEXT_STYLE = 1;
const uint32_t PAGES_STYLES       = 0x22300;
const uint32_t CONTAINER_CHILD_PAGES = 0;     // the pages, the container's only child
const uint32_t PAGE_STYLE_MASK    = 0x17000;
const uint32_t TEXT_BTN_COLOR     = 0xFFFFEAB8;
const uint32_t TEXT_BTN_HOVER     = 0xFFFFF5DF;
const float    TERRITORY_LIST_HEIGHT = 100;
const unsigned NAME_MODE_ACCOUNT  = NAME_EMAIL_FLAG_NO_DOMAIN_DOT | NAME_EMAIL_FLAG_DOMAIN_USER;
const unsigned BOX_WIDTH = 500, BOX_HEIGHT = 500;
const uint32_t URL_ROW_SUPPORT    = 13;
const unsigned URL_FORGOT         = 11;
const unsigned DIAG_FADE_MS       = 100;
const TextId TEXT_LOGIN = 173, TEXT_CREATE = 174, TEXT_FORGOT = 177, TEXT_NET_DIAG = 82770,
             TEXT_TERRITORY = 47364, TEXT_PAGE = 89218, TEXT_BAD_ACCOUNT = 1276;
// The results that are handled apart from the general error box: 0 is success, 1 ends the wait
// without a message, 8 logs out before the box appears, and 3039 is displayed as error 247.
const uint32_t ERROR_NONE = 0, ERROR_QUIET = 1, ERROR_SESSION_GONE = 8, ERROR_SHOWN_AS_247 = 3039;

// The login territory list: {text, value}, and the territories its entries stand for.
const struct { TextId text; uint32_t value; uint32_t territory; } s_territories[] = {
    { 47369, 0, 7 },
    { 47368, 1, 5 },
    { 47759, 2, 6 },
};

// Gives the dialog's text buttons one common look. The colours are sent by address, so they are
// locals here and not literals.
void SetButtonLook (FrameId button) {
    uint32_t color = TEXT_BTN_COLOR, hover = TEXT_BTN_HOVER;
    FrameSendMsg(button, CTL_TEXTBTN_MSG_LINK_COLOR, &color, nullptr);
    FrameSendMsg(button, CTL_TEXTBTN_MSG_HOVER_COLOR, &hover, nullptr);
    FrameAddClass(button, UiBulletProc, 0);
}

FrameId CreateTextButton (FrameId frame, uint32_t code, TextId text, const wchar_t name[]) {
    const wchar_t * coded = TextFromId(text);
    const FrameId button = FrameCreate(frame, 0, code, CtlTextBtnProc, &coded, name);
    SetButtonLook(button);
    return button;
}

// Sends a message to the login page by way of its container. The answer starts at 0, so without a
// container the page counts as not ready and the login button stays off.
uint32_t AskContainer (FrameId dialog, uint32_t msgId, void * data = nullptr) {
    uint32_t answer = 0;
    if (const FrameId container = FrameGetChild(dialog, ACTDLGLOGIN_CHILD_LOGIN))
        FrameSendMsg(container, msgId, data, &answer);
    return answer;
}

// The login result as far as the record holds it; false (logged) without its error.
bool ReadLoginResult (const FrameMsgPostedEvent & posted, NetCliLoginResult * result) {
    // Zeroed first because the record may be shorter than the structure, and the fields it does
    // not reach then read as 0 or empty.
    memset(result, 0, sizeof(*result));
    if (!posted.payload || posted.bytes < sizeof(result->error)) {
        LogMsg(2, "Login result of %u bytes: dropped", posted.bytes);
        return false;
    }
    // Copies the smaller of the two sizes. A record that holds just the error gives that error
    // with an empty e-mail and name, and the excess of a longer record is ignored.
    MemCopy(result, posted.payload, posted.bytes < sizeof(*result) ? posted.bytes : sizeof(*result));
    return true;
}

// The wait dialog's cancel: the library login is cancelled; the dialog stays until the
// result it waits for arrives.
void CancelWait (FrameId wait) {
    NetCliCancel(1);
    // Keeps the player from cancelling a second time while the result is still on its way.
    FrameEnable(wait, false);
}

// Clears the caller's whole copy, password included. The callers run it once the login call has
// returned, because the call still reads from that copy.
void Wipe (LoginCredentials * credentials) {
    memset(credentials, 0, sizeof(*credentials));
}

//===========================================================================
// The login dialog
//===========================================================================
class ActDlgLogin : public UiCtlInstance {
public:
    // The last account status received during the wait. It arrives in an event of its own and is
    // handed to the parent with the successful result.
    uint32_t          m_emailStatus = 0;
    bool              m_waiting = false;      // a login runs and its result is awaited
    // A member because the container receives its address and passes it on to the login page.
    ActLoginDefaults  m_defaults = {};

    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        ActDlgLoginGetDefaults(&m_defaults);
        const FrameId container = FrameCreate(frame, 0, ACTDLGLOGIN_CHILD_LOGIN, ActLoginPagesProc, &m_defaults,
            L"Login");
        FrameSetLayer(container, -1);
        const FrameId login = ActCreateButton(frame, BTN_LOGIN_STYLES, ACTDLGLOGIN_CHILD_BTN_LOGIN,
            TextFromId(TEXT_LOGIN), L"BtnLogin");
        FrameSetTextStyle(login, BTN_LOGIN_TEXT_STYLE);
        CtlTextCreateParam label = { TextFromId(TEXT_TERRITORY) };
        FrameSetLayer(FrameCreate(frame, 0, ACTDLGLOGIN_CHILD_TXT_TERRITORY, CtlTextProc, &label, L"TxtTerritory"),
            1);
        const FrameId list = FrameCreate(frame, 0, ACTDLGLOGIN_CHILD_TERRITORY, UiCtlDropListProc, nullptr,
            L"DrpTerritory");
        FrameSetLayer(list, 1);
        // The entries are added in table order, because SelectTerritory uses the table index as
        // the index in the list.
        for (const auto & entry : s_territories)
            CtlDropListAddItem(list, TextFromId(entry.text), entry.value);
        CtlDropListSetMaxHeight(list, TERRITORY_LIST_HEIGHT);
        // Looks up the container, the list and its label by code, so all three must exist by now.
        SelectTerritory(UiLanguageGet(UI_LANGUAGE_USE_TEXT));
        CreateTextButton(frame, ACTDLGLOGIN_CHILD_BTN_CREATE, TEXT_CREATE, L"BtnCreate");
        CreateTextButton(frame, ACTDLGLOGIN_CHILD_BTN_FORGOT, TEXT_FORGOT, L"BtnForgot");
        CreateTextButton(frame, ACTDLGLOGIN_CHILD_NET_DIAG, TEXT_NET_DIAG, L"BtnNetDiag");
        const FrameId url = FrameCreate(frame, 0, ACTDLGLOGIN_CHILD_SUPPORT, UiCtlUrlProc,
            (void *)(uintptr_t)URL_ROW_SUPPORT, L"UrlSupport");
        FrameAddClass(url, UiBulletProc, 0);
        m_emailStatus = 0;
        FrameSetName(frame, L"ActDlgLogin");
        FrameSubscribeMsg(frame, FRAME_MSG_FONT_SET);
        // Sets the first state of the login button, since the defaults may already have filled in
        // part of the page.
        UpdateButton();
    }
    void OnDestroy () override {
        m_waiting = false;
    }
    // The selection and the visibility of the territory row both depend on the text language,
    // which is read again here.
    void OnFontChange (void *) override {
        SelectTerritory(UiLanguageGet(UI_LANGUAGE_USE_TEXT));
    }
    void OnShow (void * data) override {
        // Showing and hiding are treated like gaining and losing the focus. Non-null data means
        // shown.
        Attend(data != nullptr);
    }
    void OnNetEvent (void * data) override {
        const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
        // Only events with key 0 count, and only during a wait. What arrives after EndWait is
        // dropped.
        if (posted.key || !m_waiting)
            return;
        uint32_t value = 0;
        switch (posted.code) {
            case NET_RESULT_LOGIN:
                OnResult(posted);
                break;
            // Only stored here. The value is of use only if it comes before the login result,
            // because that result ends the wait.
            case NET_RESULT_ACCOUNT_STATUS:
                if (posted.bytes >= sizeof(value) && posted.payload) {
                    MemCopy(&value, posted.payload, sizeof(value));
                    m_emailStatus = value;
                }
                else
                    LogMsg(2, "E-mail status of %u bytes: dropped", posted.bytes);
                break;
            // The library asks for a security code in the middle of the login. The parent gets the
            // request with its value, and the wait goes on untouched, since the login result is
            // still to come.
            case NET_RESULT_PORTAL_NOTICE:
                if (posted.bytes >= sizeof(value) && posted.payload) {
                    MemCopy(&value, posted.payload, sizeof(value));
                    FrameNotifyParent(m_frameId, ACTDLGLOGIN_NOTIFY_SECURITY, value, 0);
                }
                else
                    LogMsg(2, "Security code request of %u bytes: dropped", posted.bytes);
                break;
            default:
                break;
        }
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const FrameId frame = m_frameId;
        switch (notify.childCode) {
            case ACTDLGLOGIN_CHILD_LOGIN:
                // The page reports whenever its fields become complete or incomplete, and value1
                // says which.
                if (notify.notifyId == ACTCTLLOGIN_NOTIFY_READY)
                    FrameEnable(FrameGetChild(frame, ACTDLGLOGIN_CHILD_BTN_LOGIN), notify.value1 != 0);
                break;
            case ACTDLGLOGIN_CHILD_BTN_LOGIN:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    LoginCredentials credentials;
                    AskContainer(frame, ACTCTLLOGIN_MSG_GET_CREDENTIALS, &credentials);
                    Start(credentials.account, credentials.password, credentials.character, ACT_ACCOUNT_CHARS);
                    // Start returns on a rejected account name as well as after a started login,
                    // so this one call clears the credentials in both cases.
                    Wipe(&credentials);
                }
                break;
            case ACTDLGLOGIN_CHILD_BTN_CREATE:
                if (notify.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(frame, ACTDLGLOGIN_NOTIFY_CREATE, 0, 0);
                break;
            case ACTDLGLOGIN_CHILD_TERRITORY:
                if (notify.notifyId == CTL_DROPLIST_NOTIFY_CHOSEN) {
                    // The notification gives the index of the entry, but the page needs the
                    // entry's value. A value outside the login territories is ignored.
                    const uint32_t territory = CtlDropListGetValue(notify.childId, (uint32_t)notify.value1);
                    if (territory < LOGIN_TERRITORIES)
                        AskContainer(frame, ACTCTLLOGIN_MSG_SET_TERRITORY, (void *)(uintptr_t)territory);
                }
                break;
            case ACTDLGLOGIN_CHILD_BTN_FORGOT:
                if (notify.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED)
                    UiOpenUrl(URL_FORGOT);
                break;
            case ACTDLGLOGIN_CHILD_NET_DIAG:
                if (notify.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED)
                    RunDiagnostic();
                break;
            case ACTDLGLOGIN_CHILD_WAIT:
                // Cancelling does not end the wait here. The result that follows the cancel does
                // that in OnResult.
                if (notify.notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL)
                    CancelWait(notify.childId);
                break;
            case ACTDLGLOGIN_CHILD_BOX:
                // Start and OnResult leave the dialog disabled while this box is up. Closing the
                // box is what makes it usable again.
                if (notify.notifyId == FRAME_NOTIFY_EX) {
                    UiDestroyChild(frame, ACTDLGLOGIN_CHILD_BOX);
                    Reenable();
                }
                break;
            default:
                break;
        }
    }

    // Focus or shown: the fields are made ready; lost or hidden: the password goes,
    // unless a login runs.
    void Attend (bool gained) {
        // While the wait dialog is up, a change of focus or visibility leaves the fields alone.
        // Otherwise the wait dialog taking the focus would clear the password of the running
        // login.
        if (FrameGetChild(m_frameId, ACTDLGLOGIN_CHILD_WAIT))
            return;
        if (gained) {
            AskContainer(m_frameId, ACTCTLLOGIN_MSG_FOCUS);
            UpdateButton();
        }
        else
            AskContainer(m_frameId, ACTCTLLOGIN_MSG_CLEAR_PASSWORD);
    }

    // Asks the page whether its fields are complete, so the rule for a valid entry lives in one
    // place, in the page.
    void UpdateButton () {
        if (const FrameId button = FrameGetChild(m_frameId, ACTDLGLOGIN_CHILD_BTN_LOGIN))
            FrameEnable(button, AskContainer(m_frameId, ACTCTLLOGIN_MSG_IS_READY) != 0);
    }

    // Chooses the territory to offer and tells the page. Language 7 gives territory 5 straight
    // away. For the others the library's selector decides: 5 and 6 are kept, while a failed query
    // or any other number becomes 7. A selector of 6 therefore ends at table entry 2, and the page
    // receives its value 2.
    void SelectTerritory (int32_t language) {
        uint32_t territory = 5;
        if (language != 7) {
            if (NetCliGetMotdSelector(&territory))
                territory = 7;
            if (territory != 5 && territory != 6)
                territory = 7;
        }
        // Entry 0 is the fallback. After the limits above the territory is 5, 6 or 7, and the
        // table has a row for each of them.
        unsigned entry = 0;
        for (unsigned i = 0; i < ARRSIZE(s_territories); ++i) {
            if (s_territories[i].territory == territory) {
                entry = i;
                AskContainer(m_frameId, ACTCTLLOGIN_MSG_SET_TERRITORY, (void *)(uintptr_t)s_territories[i].value);
                break;
            }
        }
        const FrameId list = FrameGetChild(m_frameId, ACTDLGLOGIN_CHILD_TERRITORY);
        CtlDropListSelect(list, entry);
        const int install = InstallGetTerritory();
        // The list is shown only for an install territory of 5 or 6 or for language 7. The
        // selection above is made even when the list stays hidden, because the page needs a
        // territory in any case.
        const bool shown = install == 5 || install == 6 || language == 7;
        FrameShow(list, shown);
        FrameShow(FrameGetChild(m_frameId, ACTDLGLOGIN_CHILD_TXT_TERRITORY), shown);
    }

    void RunDiagnostic () {
        // The sounds are faded out before the diagnostic starts.
        SndStopAll(DIAG_FADE_MS);
        wchar_t path[PATH_CHARS];
        InstallGetUserDataPath(path, ARRSIZE(path));
        // The folder for the log may not exist yet, so it is created with all its levels before
        // the file name is added.
        PathCreateDirectory(path, PATH_CREATE_ALL_LEVELS);
        PathCombine(path, path, DiagGetLogFileName(), ARRSIZE(path));
        DiagRun(path);
    }

    // Checks the account name and starts the login. The dialog is disabled from the first step,
    // and each way out enables it later: closing the error box on a rejected name, or the handling
    // of the login result.
    void Start (const wchar_t account[], const wchar_t password[], const wchar_t character[], unsigned maxChars) {
        const FrameId frame = m_frameId;
        FrameEnable(frame, false);
        FrameEnable(FrameGetChild(frame, ACTDLGLOGIN_CHILD_LOGIN), false);
        wchar_t checked[ACT_ACCOUNT_CHARS];
        // The limit from the caller is cut to the size of the local buffer.
        const unsigned chars = maxChars < ACT_ACCOUNT_CHARS ? maxChars : ACT_ACCOUNT_CHARS;
        // A non-zero answer means the name was rejected. The box shows the text from the checked
        // buffer, not the raw input.
        if (GameNameValidate(checked, account, chars, NAME_MODE_ACCOUNT)) {
            const FrameId box = UiMessageBoxCreate(frame, ACTDLGLOGIN_CHILD_BOX,
                TextEncode(TEXT_BAD_ACCOUNT, TEXT_PARAM_STR_FIRST, checked, 0), false, false);
            if (box)
                FrameSetSize(box, { (float)BOX_WIDTH, (float)BOX_HEIGHT });
            // No login was started, so there is no wait to end. The box alone leads back to an
            // enabled dialog.
            return;
        }
        // The wait begins before the login does, so the subscription and m_waiting are in place
        // when the first event arrives.
        Wait();
        FriendReset();
        // Two character names go along: the one from the start parameters and the one from the
        // page.
        NetCliLogin(account, password, ParamGetString(PARAM_STRING_CHARACTER), character);
    }

    // Begins a wait or resumes one. ACTDLGLOGIN_MSG_RESUME comes here after the choice of a game
    // account, when the wait dialog is gone but m_waiting is still set, so the dialog is created
    // only if there is none.
    void Wait () {
        if (!FrameGetChild(m_frameId, ACTDLGLOGIN_CHILD_WAIT))
            FrameCreate(m_frameId, 0, ACTDLGLOGIN_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
        FrameEnable(m_frameId, false);
        FrameEnable(FrameGetChild(m_frameId, ACTDLGLOGIN_CHILD_LOGIN), false);
        m_waiting = true;
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
    }

    // Undoes what Wait set up except for the disabled frames. The callers decide on those:
    // Reenable makes the dialog usable at once, while an error box keeps it disabled until it is
    // closed.
    void EndWait () {
        UiDestroyChild(m_frameId, ACTDLGLOGIN_CHILD_WAIT);
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
        m_waiting = false;
    }

    // Ends a login that the parent gives up, for example when the player cancels the choice of a
    // game account. Without a running wait it does nothing, so a repeated call has no effect.
    void Abandon () {
        if (!m_waiting)
            return;
        EndWait();
        Reenable();
    }

    // Makes the dialog ready for another try. The password is cleared, so the player enters it
    // again, and the focus is set last, when the frames are enabled.
    void Reenable () {
        const FrameId frame = m_frameId;
        FrameEnable(frame, true);
        FrameEnable(FrameGetChild(frame, ACTDLGLOGIN_CHILD_LOGIN), true);
        UpdateButton();
        AskContainer(frame, ACTCTLLOGIN_MSG_CLEAR_PASSWORD);
        AskContainer(frame, ACTCTLLOGIN_MSG_FOCUS);
    }

    void OnResult (const FrameMsgPostedEvent & posted) {
        NetCliLoginResult result;
        if (!ReadLoginResult(posted, &result))
            return;
        if (result.error == NET_ERROR_LIBRARY_ACCOUNTS) {
            // Several game accounts: the player picks one and the login goes on with it.
            LogMsg(0, "OnAccountLogin err=%u", result.error);
            // Only the wait dialog goes. m_waiting and the subscription stay, because a further
            // login result follows once a game account is chosen. The parent continues with
            // ACTDLGLOGIN_MSG_RESUME or stops with ACTDLGLOGIN_MSG_ABANDON.
            UiDestroyChild(m_frameId, ACTDLGLOGIN_CHILD_WAIT);
            FrameNotifyParent(m_frameId, ACTDLGLOGIN_NOTIFY_CHOOSE, 0, 0);
            return;
        }
        // Every remaining result is final, so the wait ends before the outcome is looked at.
        EndWait();
        LogMsg(0, "OnAccountLogin err=%u", result.error);
        switch (result.error) {
            case ERROR_NONE: {
                // The e-mail and the character name are kept only if the player wants them
                // remembered. Otherwise empty strings overwrite what an earlier login stored.
                if (PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS)) {
                    wchar_t text[NET_EMAIL_CHARS + 1];
                    StrCopy(text, result.email, NET_EMAIL_CHARS + 1 < ARRSIZE(text) ? NET_EMAIL_CHARS + 1
                        : ARRSIZE(text));
                    // The buffer has one element more than the longest e-mail, and that element
                    // always holds the terminator.
                    text[NET_EMAIL_CHARS] = 0;
                    PrefSetString(PREF_STRING_EMAIL, text);
                    wchar_t name[NET_NAME_CHARS + 1];
                    // The field is copied as raw memory and may fill all its characters, so the
                    // terminator is set separately below.
                    MemCopy(name, result.secondField, sizeof(result.secondField));
                    name[NET_NAME_CHARS] = 0;
                    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, name);
                }
                else {
                    PrefSetString(PREF_STRING_EMAIL, L"");
                    PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"");
                }
                MissionCliResetCampaignMasks();
                // The parent receives a pointer to m_done, which in turn points to m_result. Both
                // are members, because the local result ends with this method.
                m_result = result;
                m_done = { &m_result, m_emailStatus };
                FrameNotifyParent(m_frameId, ACTDLGLOGIN_NOTIFY_DONE, (uintptr_t)&m_done, 0);
                break;
            }
            case ERROR_QUIET:
                // Nothing is shown for this result, so no box will close later to enable the
                // dialog. That has to happen here.
                Reenable();
                break;
            case ERROR_SHOWN_AS_247: {
                // A copy takes the error number whose message is to be shown, and the received
                // result keeps its own.
                NetCliLoginResult shown = result;
                shown.error = 247;
                UiErrorShow(m_frameId, ACTDLGLOGIN_CHILD_ERROR, UI_ERROR_CATEGORY_LOGIN, &shown, sizeof(shown));
                // This box has the child code ACTDLGLOGIN_CHILD_ERROR, for which OnChildNotify has
                // no case. The dialog is therefore enabled now and does not wait for the box to
                // close.
                Reenable();
                break;
            }
            case ERROR_SESSION_GONE:
                // The session is closed first, and the result then gets the same box as any other
                // error.
                NetCliLogout();
                [[fallthrough]];
            default:
                // The dialog stays disabled under this box. OnChildNotify enables it when
                // ACTDLGLOGIN_CHILD_BOX reports that it was closed.
                UiErrorShow(m_frameId, ACTDLGLOGIN_CHILD_BOX, UI_ERROR_CATEGORY_LOGIN, &result, sizeof(result));
                break;
        }
    }

    NetCliLoginResult m_result = {};
    // Holds a pointer to m_result and the e-mail status, and is filled only on success.
    ActLoginDone      m_done = {};
};

// Handles the messages other code sends to the dialog by its frame id, and turns them into calls
// on the instance or into questions to the container. True ends the message here.
bool LoginDlgPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    *answer = 0;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefDlgProc;
            return true;
        case FRAME_MSG_FOCUS:
            // Needs a live instance, so hdr.param is checked first. False is returned all the
            // same, so the normal focus handling still takes place.
            if (hdr.param && *hdr.param)
                static_cast<ActDlgLogin *>(UiCtlInstanceGet(hdr))->Attend(data != nullptr);
            return false;
        // A login started by a message and not by the button. The account and the character come
        // from the page but the password from the message data, and null data counts as an empty
        // password. The page's own password is not used.
        case ACTDLGLOGIN_MSG_LOGIN: {
            ActDlgLogin * dialog = static_cast<ActDlgLogin *>(UiCtlInstanceGet(hdr));
            LoginCredentials credentials;
            AskContainer(hdr.frameId, ACTCTLLOGIN_MSG_GET_CREDENTIALS, &credentials);
            dialog->Start(credentials.account, data ? (const wchar_t *)data : L"", credentials.character,
                ACT_ACCOUNT_CHARS);
            Wipe(&credentials);
            return true;
        }
        case ACTDLGLOGIN_MSG_CLEAR:
            AskContainer(hdr.frameId, ACTCTLLOGIN_MSG_CLEAR);
            return true;
        case ACTDLGLOGIN_MSG_CLEAR_PASSWORD:
            AskContainer(hdr.frameId, ACTCTLLOGIN_MSG_CLEAR_PASSWORD);
            return true;
        case ACTDLGLOGIN_MSG_GET_CREDENTIALS:
            // The caller's structure goes straight through to the page, which fills it in. The
            // caller is left to clear it.
            AskContainer(hdr.frameId, ACTCTLLOGIN_MSG_GET_CREDENTIALS, data);
            return true;
        case ACTDLGLOGIN_MSG_ABANDON:
            static_cast<ActDlgLogin *>(UiCtlInstanceGet(hdr))->Abandon();
            return true;
        case ACTDLGLOGIN_MSG_RESUME:
            static_cast<ActDlgLogin *>(UiCtlInstanceGet(hdr))->Wait();
            return true;
        default:
            return false;
    }
}

//===========================================================================
// The container
//===========================================================================
FrameId CurrentPage (FrameId container) {
    const FrameId pages = FrameGetChild(container, CONTAINER_CHILD_PAGES);
    if (!pages)
        return 0;
    // Starts at -1, so a page control that gives no answer counts as having no current page. The
    // frame takes two questions: first the index of the current page, then the page at that index.
    int32_t current = -1;
    FrameSendMsg(pages, CTL_PAGE_MSG_GET_CURRENT, nullptr, &current);
    if (current < 0)
        return 0;
    FrameId page = 0;
    FrameSendMsg(pages, CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)current, &page);
    return page;
}

// Works like AskContainer one level further down: without a page the answer is 0, which reads as
// not ready.
uint32_t AskPage (FrameId page, uint32_t msgId, void * data = nullptr) {
    uint32_t answer = 0;
    if (page)
        FrameSendMsg(page, msgId, data, &answer);
    return answer;
}

} // namespace

// Finds the account and the character to fill in. The remembered preferences come first, and a
// non-empty start parameter replaces them. With remembering off and no parameter the fields are
// null. The result holds pointers to these strings and not copies.
void ActDlgLoginGetDefaults (ActLoginDefaults * out) {
    const bool remember = PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS) != 0;
    out->account = remember ? PrefGetString(PREF_STRING_EMAIL) : nullptr;
    const wchar_t * email = ParamGetString(PARAM_STRING_EMAIL);
    if (email[0])
        out->account = email;
    out->character = remember ? PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME) : nullptr;
    const wchar_t * character = ParamGetString(PARAM_STRING_CHARACTER);
    if (character[0])
        out->character = character;
}

uint32_t ActDlgLoginProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<ActDlgLogin, LoginDlgPre>(hdr, data, result);
}

// The container has no instance and no state of its own. It sizes its pages, passes questions down
// to the current page and passes the page's notifications up, so both dialogs can treat it as if
// it were the login page.
uint32_t ActLoginPagesProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const FrameId pages = FrameCreate(frame, PAGES_STYLES, CONTAINER_CHILD_PAGES, UiCtlPagesProc, nullptr,
                nullptr);
            // The page takes over those of the container's styles that lie under the mask. In this
            // way CAuthDlg reaches the page with its 0x7000 or 0x5000. The creation argument, a
            // pointer to the ActLoginDefaults, is passed on unchanged.
            CtlPageItem page = { TextFromId(TEXT_PAGE), FrameTestStyles(frame, PAGE_STYLE_MASK), 0, ActCtlLoginProc,
                *(void **)data };
            FrameSendMsg(pages, CTL_PAGE_MSG_ADD, &page, nullptr);
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            if (const FrameId pages = FrameGetChild(frame, CONTAINER_CHILD_PAGES))
                FrameSetRect(pages, { 0, 0 }, { layout.width, layout.height });
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // The container is as large as its pages, which write their size directly into the
            // answer.
            if (const FrameId pages = FrameGetChild(frame, CONTAINER_CHILD_PAGES))
                FrameMeasure(pages, measure.answer, { measure.width, measure.height });
            return 0;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // When another page comes up, its password is cleared and its readiness reported
            // again, because the login button still shows the state of the page before.
            if (notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
                const FrameId page = CurrentPage(frame);
                AskPage(page, ACTCTLLOGIN_MSG_CLEAR_PASSWORD);
                FrameNotifyParent(frame, ACTCTLLOGIN_NOTIFY_READY, AskPage(page, ACTCTLLOGIN_MSG_IS_READY), 0);
            }
            else if (notify.notifyId == CTL_PAGE_NOTIFY_PAGE && notify.value1) {
                // The page's notification arrives wrapped in one from the page control. It is
                // unpacked and sent on as the container's own, but only from FRAME_NOTIFY_EX
                // upward, so lower ids stay inside.
                const CtlPageNotify & page = *(const CtlPageNotify *)notify.value1;
                if (page.notifyId >= FRAME_NOTIFY_EX)
                    FrameNotifyParent(frame, page.notifyId, page.value, 0);
            }
            return 0;
        }
        default:
            // Passes on the whole range of ids from GET_CREDENTIALS to SET_TERRITORY. A new page
            // message has to lie within this range, or it will not reach the page.
            if (hdr.msgId >= ACTCTLLOGIN_MSG_GET_CREDENTIALS && hdr.msgId <= ACTCTLLOGIN_MSG_SET_TERRITORY) {
                const uint32_t answer = AskPage(CurrentPage(frame), hdr.msgId, data);
                // The result pointer may be null: CAuthDlg sends its focus messages without one.
                if (result)
                    *(uint32_t *)result = answer;
                return answer;
            }
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// The re-authentication dialog
//===========================================================================
namespace {

// Each kind of error box has its own code, because the code tells OnChildNotify which field gets
// the focus when the box closes.
const uint32_t AUTH_CHILD_TITLE = 0, AUTH_CHILD_LOGIN = 1, AUTH_CHILD_BTN_LOGIN = 2, AUTH_CHILD_CANCEL = 3,
               AUTH_CHILD_WAIT = 4, AUTH_CHILD_BOX_PASSWORD = 5, AUTH_CHILD_BOX_247 = 6, AUTH_CHILD_BOX = 7;
const uint32_t AUTH_CLASS_FLAGS = 0x30;
const TextId   TEXT_AUTH_TITLE = 343, TEXT_AUTH_LOGIN = 344, TEXT_AUTH_CANCEL = 345;
const unsigned AUTH_TITLE_STYLE = 1;
const uint32_t ERROR_PASSWORD = 11;

// Asks for the password again for an account that is already known. It reuses the login page
// through ActLoginPagesProc and runs its own wait. Unlike ActDlgLogin it keeps no waiting flag: it
// receives results only while it is subscribed.
class CAuthDlg : public UiCtlInstance {
public:
    wchar_t          m_account[ACT_ACCOUNT_CHARS] = {};
    wchar_t          m_character[ACT_CHARACTER_CHARS] = {};
    // Points into the two buffers above, so all three have to live as long as the dialog.
    ActLoginDefaults m_defaults = {};

    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        CtlTextCreateParam title = { TextFromId(TEXT_AUTH_TITLE) };
        FrameSetTextStyle(FrameCreate(frame, 0, AUTH_CHILD_TITLE, CtlTextProc, &title, L"TxtTitle"), AUTH_TITLE_STYLE);
        NetCliGetAccountEmail(m_account, ARRSIZE(m_account));
        bool found = false;
        // The name of the current player's character is preferred. Without a player, or without a
        // name for one, the name stored by the last remembered login is used.
        if (const uint32_t player = MissionCliGetPlayerId())
            if (const wchar_t * name = CharCliPlayerGetCharName(player)) {
                ChatCopyName(m_character, name, ARRSIZE(m_character));
                found = true;
            }
        if (!found)
            StrCopy(m_character, PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME), ARRSIZE(m_character));
        m_defaults = { m_account, m_character };
        // The styles tell the page whether the character name came from the game or from the
        // preferences. The two values differ in the bit 0x2000.
        FrameCreate(frame, found ? 0x7000 : 0x5000, AUTH_CHILD_LOGIN, ActLoginPagesProc, &m_defaults, L"CtlLogin");
        ActCreateButton(frame, BTN_LOGIN_STYLES, AUTH_CHILD_BTN_LOGIN, TextFromId(TEXT_AUTH_LOGIN), L"BtnLogin");
        ActCreateButton(frame, 0x222000, AUTH_CHILD_CANCEL, TextFromId(TEXT_AUTH_CANCEL), L"BtnCancel");
        FrameSetName(frame, L"ActDlgAuth");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const FrameId frame = m_frameId;
        switch (notify.childCode) {
            case AUTH_CHILD_LOGIN:
                if (notify.notifyId == ACTCTLLOGIN_NOTIFY_READY)
                    FrameEnable(FrameGetChild(frame, AUTH_CHILD_BTN_LOGIN), notify.value1 != 0);
                break;
            case AUTH_CHILD_BTN_LOGIN:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    LoginCredentials credentials;
                    // Cleared first, so that without a container the login gets empty strings and
                    // not leftover memory.
                    memset(&credentials, 0, sizeof(credentials));
                    if (const FrameId container = FrameGetChild(frame, AUTH_CHILD_LOGIN))
                        FrameSendMsg(container, ACTCTLLOGIN_MSG_GET_CREDENTIALS, &credentials, nullptr);
                    FrameCreate(frame, 0, AUTH_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
                    // Subscribed before the login starts, so its result cannot be missed.
                    FrameSubscribeMsg(frame, FRAME_MSG_POSTED_EVENT);
                    FrameEnable(frame, false);
                    // The third argument, where the login dialog passes the character from the
                    // start parameters, is null here.
                    NetCliLogin(credentials.account, credentials.password, nullptr, credentials.character);
                    Wipe(&credentials);
                }
                break;
            case AUTH_CHILD_CANCEL:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(frame, ACTDLGAUTH_NOTIFY_CANCELLED, 0, 0);
                break;
            case AUTH_CHILD_WAIT:
                // As in the login dialog, the wait dialog stays up until the result of the
                // cancelled login arrives.
                if (notify.notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL)
                    CancelWait(notify.childId);
                break;
            case AUTH_CHILD_BOX_PASSWORD:
            case AUTH_CHILD_BOX_247:
            case AUTH_CHILD_BOX:
                // The notifying child's code names the box to destroy. After a password error the
                // focus goes back to the login fields through ACTCTLLOGIN_MSG_FOCUS, and after the
                // other two to the account.
                if (notify.notifyId == FRAME_NOTIFY_EX) {
                    UiDestroyChild(frame, notify.childCode);
                    FrameEnable(frame, true);
                    if (const FrameId container = FrameGetChild(frame, AUTH_CHILD_LOGIN))
                        FrameSendMsg(container, notify.childCode == AUTH_CHILD_BOX_PASSWORD ? ACTCTLLOGIN_MSG_FOCUS
                            : ACTCTLLOGIN_MSG_FOCUS_ACCOUNT, nullptr, nullptr);
                }
                break;
            default:
                break;
        }
    }
    void OnNetEvent (void * data) override {
        const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
        if (posted.key || posted.code != NET_RESULT_LOGIN)
            return;
        NetCliLoginResult result;
        if (!ReadLoginResult(posted, &result))
            return;
        const FrameId frame = m_frameId;
        // Each result that can be read ends the wait before it is handled. The frame itself stays
        // disabled, and the cases below decide when it is enabled.
        UiDestroyChild(frame, AUTH_CHILD_WAIT);
        FrameUnsubscribeMsg(frame, FRAME_MSG_POSTED_EVENT);
        switch (result.error) {
            case ERROR_NONE:
                MissionCliResetCampaignMasks();
                // The frame is left disabled on success, and what follows is up to the parent.
                FrameNotifyParent(frame, ACTDLGAUTH_NOTIFY_DONE, 0, 0);
                break;
            case ERROR_QUIET:
                // No box is shown for this result, so the frame is enabled here and not when a box
                // closes.
                FrameEnable(frame, true);
                break;
            case ERROR_SESSION_GONE:
                NetCliLogout();
                UiErrorShow(frame, AUTH_CHILD_BOX, UI_ERROR_CATEGORY_LOGIN, &result, sizeof(result));
                break;
            case ERROR_PASSWORD:
                UiErrorShow(frame, AUTH_CHILD_BOX_PASSWORD, UI_ERROR_CATEGORY_LOGIN, &result, sizeof(result));
                break;
            case ERROR_SHOWN_AS_247:
                // The error is replaced in the local result, since nothing reads the original
                // number afterwards.
                result.error = 247;
                UiErrorShow(frame, AUTH_CHILD_BOX_247, UI_ERROR_CATEGORY_LOGIN, &result, sizeof(result));
                break;
            default:
                UiErrorShow(frame, AUTH_CHILD_BOX, UI_ERROR_CATEGORY_LOGIN, &result, sizeof(result));
                break;
        }
    }
};

// Answers only the question for the base class and leaves all other messages to the instance.
// ActDlgLogin names the same base procedure but sets no flags.
bool AuthDlgPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    *answer = 0;
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
        base->baseProc = CtlDefDlgProc;
        base->baseFlags = AUTH_CLASS_FLAGS;
        return true;
    }
    return false;
}

} // namespace

uint32_t ActDlgAuthProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAuthDlg, AuthDlgPre>(hdr, data, result);
}
