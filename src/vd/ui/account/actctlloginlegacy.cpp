// The login control ("ActCtlLogin": account, password and security character fields)
// and its account edit box, which shows the implicit e-mail suffix of a regional
// territory after the typed account (see actlogin.h).
#include "vd/ui/account/actlogin.h"
#include "vd/ui/account/actlocal.h"
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "net/gamelib/gamelib.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/ui.h"
#include "vd/ui/uilanguage.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilocal.h"

namespace {

// Runs a login form whose account edit draws a suffix label behind the typed text. The typed text
// and the suffix stay separate: CTL_EDIT_MSG_GET_TEXT gives what was typed, MSG_EDIT_GET_TEXT
// gives it with the suffix appended. UpdateSuffix picks the suffix from the chosen territory, the
// text language and the server's territory, and keeps its table index in the label's user data,
// where later reads find it. The form around it reports to its parent on every field change
// whether a login could be sent, and answers the parent's messages for credentials, clearing,
// focus and territory.
const uint32_t ACCOUNT_EDIT_STYLES_ADDED = 0x400000;
// These two messages belong to the account edit and are taken in AccountEditPre before the base
// edit box sees them, so their numbers must not meet one that the base uses.
const uint32_t MSG_EDIT_GET_TEXT         = 82;    // data: maximum; result: wchar_t buffer
const uint32_t MSG_EDIT_SET_TERRITORY    = 83;    // value: the login territory
// One past the last index of s_suffixes, which has entries 0 to 6, so ActLoginGetSuffix answers it
// with nullptr. If the table grows, this value has to move with it.
const uint32_t SUFFIX_NONE               = 7;
const uint32_t SUFFIX_CHILD              = 0;
const uint32_t SUFFIX_STYLES             = 0x20100;
const uint32_t SUFFIX_COLOR              = 0x60FFFFFF;
const uint32_t LABEL_STYLES              = 0x20000;
const unsigned LABEL_TEXT_STYLE          = 8;
const uint32_t PASSWORD_STYLES           = CTL_EDIT_STYLE_PASSWORD;
const uint32_t SECURITY_STYLES           = 0x92E000;
const uint32_t REMEMBER_STYLES           = CTLBTN_STYLE_CHECKBOX;
const unsigned TEXT_ACCOUNT = 171, TEXT_PASSWORD = 172, TEXT_REMEMBER = 89051, TEXT_SECURITY_TITLE = 89049,
               TEXT_SECURITY_DESC = 89050;
const unsigned URL_SECURITY_HELP         = 15;

// Indexed by suffix territory, which is not the login territory: ActLoginSuffixTerritory maps
// login territory 1 to entry 5 and 2 to entry 6. A null entry means that no label is shown.
const wchar_t * const s_suffixes[] = {
    nullptr,            // 0
    L"@marovane",       // 1
    nullptr,            // 2
    L"@mvtaiwan",       // 3
    L"@mvjapan",        // 4
    L"@dudov-ez",       // 5
    L"@ruriv-uru",      // 6
};

// At most chars characters, the terminator aside. A field takes no more than the
// credentials hold, so what is typed is what a login sends.
void SetEditMax (FrameId edit, unsigned chars) {
    // The message counts the terminator, hence the added one.
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)(chars + 1), nullptr);
}

// chars is the size of the whole buffer with its terminator and must be at least 1, since the last
// element is always written. A missing edit gives an empty string.
void GetEditText (FrameId edit, wchar_t buffer[], unsigned chars) {
    buffer[0] = 0;
    if (edit)
        FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT, (void *)(uintptr_t)chars, buffer);
    buffer[chars - 1] = 0;
}

void SetEditText (FrameId edit, const wchar_t text[]) {
    if (edit)
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)text, nullptr);
}

//===========================================================================
// The account edit box
//===========================================================================
class ActCtlLoginAccountEdit : public UiCtlInstance {
public:
    // Starts one past the largest value that MSG_EDIT_SET_TERRITORY accepts, which stands for no
    // territory chosen yet.
    unsigned m_territory = LOGIN_TERRITORIES;

    void OnCreate (void *) override {
        // With the terminator this fills exactly ACT_ACCOUNT_CHARS, the size of the buffer that
        // GetAccount reads into.
        SetEditMax(m_frameId, ACT_ACCOUNT_CHARS - 1);
        UpdateSuffix(false);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    void OnFontChange (void *) override {
        UpdateSuffix(false);
    }
    void OnNotify (void * data, void *) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            MarkCharacters();
    }
    // Places the suffix label right behind the typed text. The text is measured without the
    // suffix, in the edit's own frame, and the label starts 4 units after it: a width of 50 puts
    // it at 54. Whoever changes the text must invalidate the layout, or the label stays at the old
    // end.
    void OnLayout (void * data) override {
        const FrameId label = FrameGetChild(m_frameId, SUFFIX_CHILD);
        if (!label)
            return;
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        wchar_t typed[ACT_ACCOUNT_CHARS + 1];
        GetEditText(m_frameId, typed, ARRSIZE(typed));
        // Far larger than an account needs, so that the bounds do not limit the measured width.
        const FrameRectF unbounded = { 0, 0, 100000, 100000 };
        const FrameSizeF size = FrameMeasureText(m_frameId, typed, FRAME_TEXT_ALL, unbounded, 0,
            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        FrameSetRect(label, { size.w + 4, 0 }, { 0, layout.height });
    }

    // Builds one flag for each typed character, 0 for one allowed in an e-mail and 1 for any
    // other, and hands them to the edit as attributes. The suffix and the layout follow, because
    // the change may have added or removed an @ and has moved the end of the text.
    void MarkCharacters () {
        wchar_t typed[ACT_ACCOUNT_CHARS + 1];
        GetEditText(m_frameId, typed, ARRSIZE(typed));
        uint32_t flags[ACT_ACCOUNT_CHARS + 1];
        unsigned count = 0;
        for (const wchar_t * readPtr = typed; *readPtr; ++readPtr) {
            ASSERT(*readPtr);
            // Upper-case A to Z are judged as their lower-case forms, so A (65) is tested as a
            // (97). Other characters are tested as typed.
            const wchar_t lower = (*readPtr >= L'A' && *readPtr <= L'Z') ? (wchar_t)(*readPtr + 32) : *readPtr;
            flags[count++] = ValidateEmailChar(lower, NAME_EMAIL_FLAG_DOMAIN_USER) ? 0 : 1;
        }
        CtlEditAttributes attributes = { count, flags };
        FrameSendMsg(m_frameId, CTL_EDIT_MSG_SET_ATTRIBUTES, &attributes, nullptr);
        UpdateSuffix(false);
        FrameInvalidateLayout(m_frameId);
    }

    // Creates, rewrites or destroys the label so that it matches the current text and territory.
    // Without force the text is written only when the territory differs from the one in the
    // label's user data, so ordinary typing does not set it again.
    void UpdateSuffix (bool force) {
        wchar_t typed[ACT_ACCOUNT_CHARS + 1];
        GetEditText(m_frameId, typed, ARRSIZE(typed));
        uint32_t serverTerritory = (uint32_t)-1;
        // A nonzero return is a failure. The value is set back to -1 then, which matches no server
        // territory in ActLoginSuffixTerritory.
        if (NetCliGetMotdSelector(&serverTerritory))
            serverTerritory = (uint32_t)-1;
        // An @ in the typed text means the user has given a domain, so no suffix may be added,
        // whatever the territory.
        const unsigned territory = StrChr(typed, L'@') ? SUFFIX_NONE
            : ActLoginSuffixTerritory(m_territory, UiLanguageGet(UI_LANGUAGE_USE_TEXT), (int32_t)serverTerritory);
        const wchar_t * suffix = ActLoginGetSuffix(territory);
        FrameId label = FrameGetChild(m_frameId, SUFFIX_CHILD);
        if (!suffix) {
            // The label has to go and not just become empty, because MSG_EDIT_GET_TEXT and
            // OnLayout take its existence as the sign that a suffix applies.
            if (label)
                FrameDestroy(label);
            return;
        }
        if (!label) {
            CtlTextCreateParam param = { nullptr };
            label = FrameCreate(m_frameId, SUFFIX_STYLES, SUFFIX_CHILD, CtlTextProc, &param, nullptr);
            // Until the real index is stored, the new label stands for no suffix. force then makes
            // sure that its text is written below.
            FrameSetUserData(label, SUFFIX_NONE);
            uint32_t color = SUFFIX_COLOR;
            FrameSendMsg(label, CTLTEXT_MSG_COLOR, &color, nullptr);
            force = true;
        }
        if (force || FrameGetUserData(label) != territory) {
            CtlTextSetCodedText(label, TextEncode(UI_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, suffix, 0));
            FrameSetUserData(label, territory);
        }
    }
};

bool AccountEditPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    *answer = 0;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            // Makes the control an extended UiCtlEditBoxProc. The extra style is added to the
            // creator's styles and does not replace them.
            FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
            base->baseProc = UiCtlEditBoxProc;
            *base->styles |= ACCOUNT_EDIT_STYLES_ADDED;
            return true;
        }
        case CTL_EDIT_MSG_SET_TEXT: {
            *answer = FrameDefProc(hdr, data, result);
            // The base edit box has stored the new text by now. UpdateSuffix reads it back, so
            // running it any earlier would judge the old text.
            ActCtlLoginAccountEdit * edit = static_cast<ActCtlLoginAccountEdit *>(UiCtlInstanceGet(hdr));
            edit->UpdateSuffix(false);
            FrameInvalidateLayout(hdr.frameId);
            return true;
        }
        // Returns the account as a login sends it. With abc typed and a label for territory 4, the
        // result is abc followed by entry 4 of s_suffixes. chars is the size of the whole buffer,
        // suffix and terminator included.
        case MSG_EDIT_GET_TEXT: {
            const unsigned chars = (unsigned)(uintptr_t)data;
            wchar_t * buffer = (wchar_t *)result;
            ASSERT(buffer && chars);
            GetEditText(hdr.frameId, buffer, chars);
            // The label's text is its suffix territory's (the shown text may still decode).
            if (const FrameId label = FrameGetChild(hdr.frameId, SUFFIX_CHILD))
                if (const wchar_t * suffix = ActLoginGetSuffix(FrameGetUserData(label)))
                    StrCat(buffer, suffix, chars);
            return true;
        }
        case MSG_EDIT_SET_TERRITORY: {
            const unsigned territory = (unsigned)(uintptr_t)data;
            ASSERT(territory < LOGIN_TERRITORIES && "territory < LOGIN_TERRITORIES");
            ActCtlLoginAccountEdit * edit = static_cast<ActCtlLoginAccountEdit *>(UiCtlInstanceGet(hdr));
            // Stored first because UpdateSuffix reads it. The update is forced, so an existing
            // label is rewritten even when its index comes out the same.
            edit->m_territory = territory;
            edit->UpdateSuffix(true);
            FrameInvalidateLayout(hdr.frameId);
            return true;
        }
        default:
            return false;
    }
}

//===========================================================================
// The login control
//===========================================================================
FrameId Child (FrameId frame, uint32_t code) {
    return FrameGetChild(frame, code);
}

// The account with its suffix, within the account field's size.
void GetAccount (FrameId frame, wchar_t account[ACT_ACCOUNT_CHARS]) {
    // Stays empty when the account edit does not exist.
    account[0] = 0;
    if (const FrameId edit = Child(frame, ACTCTLLOGIN_CHILD_ACCOUNT))
        FrameSendMsg(edit, MSG_EDIT_GET_TEXT, (void *)(uintptr_t)ACT_ACCOUNT_CHARS, account);
}

// The password field takes ACT_PASSWORD_CHARS characters; the credentials' area is
// larger and stays terminated after them.
void ReadPassword (FrameId frame, wchar_t password[ACT_PASSWORD_AREA]) {
    memset(password, 0, ACT_PASSWORD_AREA * sizeof(wchar_t));
    // GetEditText counts the terminator, so one more than ACT_PASSWORD_CHARS lets a password of
    // full length through.
    GetEditText(Child(frame, ACTCTLLOGIN_CHILD_PASSWORD), password, ACT_PASSWORD_CHARS + 1);
}

// Judges the same account text and password that ACTCTLLOGIN_MSG_GET_CREDENTIALS would deliver,
// suffix included, and clears its password copy before returning.
bool ActCtlLoginIsReady (FrameId frame) {
    wchar_t account[ACT_ACCOUNT_CHARS];
    GetAccount(frame, account);
    wchar_t password[ACT_PASSWORD_AREA];
    ReadPassword(frame, password);
    const bool ready = ActLoginIsReady(account, password);
    memset(password, 0, sizeof(password));
    return ready;
}

// Sends the present state each time, not only when it changes, so the parent may get the same
// value repeatedly.
void ReportReady (FrameId frame) {
    FrameNotifyParent(frame, ACTCTLLOGIN_NOTIFY_READY, ActCtlLoginIsReady(frame), 0);
}

void ActCtlLoginClearPassword (FrameId frame) {
    SetEditText(Child(frame, ACTCTLLOGIN_CHILD_PASSWORD), L"");
    ReportReady(frame);
}

// A missing field and a disabled one count alike, so callers need no separate test.
bool FieldUsable (FrameId frame, uint32_t code) {
    const FrameId field = Child(frame, code);
    return field && FrameIsEnabled(field);
}

void Focus (FrameId frame, uint32_t code) {
    if (const FrameId field = Child(frame, code))
        FrameSetFocus(field);
}

// Goes to the account only when it is both empty and usable; otherwise to the password.
void FocusFirstNeeded (FrameId frame) {
    wchar_t account[ACT_ACCOUNT_CHARS + 1];
    // Reads the typed text alone. MSG_EDIT_GET_TEXT would append the suffix and make an empty
    // field look filled.
    GetEditText(Child(frame, ACTCTLLOGIN_CHILD_ACCOUNT), account, ARRSIZE(account));
    if (account[0] || !FieldUsable(frame, ACTCTLLOGIN_CHILD_ACCOUNT))
        Focus(frame, ACTCTLLOGIN_CHILD_PASSWORD);
    else
        Focus(frame, ACTCTLLOGIN_CHILD_ACCOUNT);
}

// Tab moves in a ring from account to password to security and back to account, passing over a
// security or account field that is missing or disabled. With security disabled, the password
// leads to the account; with both disabled, it leads back to itself.
void NextField (FrameId frame, uint32_t from) {
    uint32_t to = ACTCTLLOGIN_CHILD_PASSWORD;
    if (from == ACTCTLLOGIN_CHILD_PASSWORD) {
        to = FieldUsable(frame, ACTCTLLOGIN_CHILD_SECURITY) ? ACTCTLLOGIN_CHILD_SECURITY
            : FieldUsable(frame, ACTCTLLOGIN_CHILD_ACCOUNT) ? ACTCTLLOGIN_CHILD_ACCOUNT : ACTCTLLOGIN_CHILD_PASSWORD;
    }
    else if (from == ACTCTLLOGIN_CHILD_SECURITY) {
        to = FieldUsable(frame, ACTCTLLOGIN_CHILD_ACCOUNT) ? ACTCTLLOGIN_CHILD_ACCOUNT : ACTCTLLOGIN_CHILD_PASSWORD;
    }
    Focus(frame, to);
}

FrameId CreateLabel (FrameId frame, uint32_t code, TextId text, const wchar_t name[]) {
    CtlTextCreateParam param = { TextFromId(text) };
    const FrameId label = FrameCreate(frame, LABEL_STYLES, code, CtlTextProc, &param, name);
    FrameSetTextStyle(label, LABEL_TEXT_STYLE);
    return label;
}

// Creates the form and reacts to its children. The helpers above take a frame and keep no state of
// their own, so this class and LoginCtlPre can share them; what the user enters lives only in the
// child edits.
class CLoginCtl : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // data points to the creation parameter, which is itself a pointer and may be null. The
        // strings inside may be null as well, so each is tested before use.
        const ActLoginDefaults * defaults = *(const ActLoginDefaults * const *)data;
        const FrameId frame = m_frameId;
        FrameSetMouseFlags(frame, 0, FRAME_MOUSE_ALL);
        CreateLabel(frame, ACTCTLLOGIN_CHILD_TXT_ACCOUNT, TEXT_ACCOUNT, L"TxtAccount");
        FrameCreate(frame, 0, ACTCTLLOGIN_CHILD_ACCOUNT, ActCtlLoginAccountEditProc, nullptr, L"EditAccount");
        if (!FrameTestStyles(frame, ACTCTLLOGIN_STYLE_NO_REMEMBER))
            ActCreateButton(frame, REMEMBER_STYLES, ACTCTLLOGIN_CHILD_REMEMBER, TextFromId(TEXT_REMEMBER),
                L"BtnRemember");
        CreateLabel(frame, ACTCTLLOGIN_CHILD_TXT_PASSWORD, TEXT_PASSWORD, L"TxtPassword");
        const FrameId password = FrameCreate(frame, PASSWORD_STYLES, ACTCTLLOGIN_CHILD_PASSWORD, UiCtlEditBoxProc,
            nullptr, L"EditPassword");
        SetEditMax(password, ACT_PASSWORD_CHARS);
        CreateLabel(frame, ACTCTLLOGIN_CHILD_TXT_SECURITY, TEXT_SECURITY_TITLE, L"TxtSecurityTitle");
        const wchar_t * desc = TextFromId(TEXT_SECURITY_DESC);
        const FrameId descFrame = FrameCreate(frame, LABEL_STYLES, ACTCTLLOGIN_CHILD_SECURITY_DESC, CtlTextMlProc,
            &desc, L"TxtSecurityDesc");
        FrameSetTextStyle(descFrame, 0);
        const FrameId security = FrameCreate(frame, SECURITY_STYLES, ACTCTLLOGIN_CHILD_SECURITY, UiCtlEditBoxProc,
            nullptr, L"EditSecurity");
        SetEditMax(security, ACT_CHARACTER_CHARS - 1);
        const bool hasAccount = defaults && defaults->account && defaults->account[0];
        // The text passes through AccountEditPre, which chooses the suffix anew: a stored account
        // with an @ in it shows none.
        if (hasAccount)
            SetEditText(Child(frame, ACTCTLLOGIN_CHILD_ACCOUNT), defaults->account);
        // The button is missing under ACTCTLLOGIN_STYLE_NO_REMEMBER, so it is looked up and not
        // assumed.
        if (const FrameId remember = Child(frame, ACTCTLLOGIN_CHILD_REMEMBER))
            FrameSendMsg(remember, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)(PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS)
                != 0), nullptr);
        if (defaults && defaults->character && defaults->character[0])
            SetEditText(security, defaults->character);
        // The defaults are already in place, so a disabled field still holds its text, and the
        // credentials message reads it like any other.
        if (FrameTestStyles(frame, ACTCTLLOGIN_STYLE_NO_ACCOUNT))
            FrameEnable(Child(frame, ACTCTLLOGIN_CHILD_ACCOUNT), false);
        if (FrameTestStyles(frame, ACTCTLLOGIN_STYLE_NO_SECURITY))
            FrameEnable(security, false);
        Focus(frame, hasAccount ? ACTCTLLOGIN_CHILD_PASSWORD : ACTCTLLOGIN_CHILD_ACCOUNT);
        FrameSetName(frame, L"ActCtlLogin");
    }
    // data is used as a flag here: null disables, anything else enables. A field that the styles
    // keep disabled is left out, or enabling the form would open it to the user.
    void OnEnable (void * data) override {
        const bool enabled = data != nullptr;
        const FrameId frame = m_frameId;
        if (!FrameTestStyles(frame, ACTCTLLOGIN_STYLE_NO_ACCOUNT))
            FrameEnable(Child(frame, ACTCTLLOGIN_CHILD_ACCOUNT), enabled);
        FrameEnable(Child(frame, ACTCTLLOGIN_CHILD_PASSWORD), enabled);
        if (!FrameTestStyles(frame, ACTCTLLOGIN_STYLE_NO_SECURITY))
            FrameEnable(Child(frame, ACTCTLLOGIN_CHILD_SECURITY), enabled);
        // Enabling puts the focus where input is still needed. Disabling takes the focus away only
        // if it lies inside this control, so another control's focus is left alone.
        if (enabled)
            FocusFirstNeeded(frame);
        else if (const FrameId focus = FrameGetFocus())
            if (FrameIsAncestor(frame, focus))
                FrameSetFocus(0);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        switch (notify.childCode) {
            case ACTCTLLOGIN_CHILD_ACCOUNT:
            case ACTCTLLOGIN_CHILD_PASSWORD:
            case ACTCTLLOGIN_CHILD_SECURITY:
                if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED)
                    ReportReady(m_frameId);
                else if (notify.notifyId == CTL_EDIT_NOTIFY_TAB)
                    NextField(m_frameId, notify.childCode);
                break;
            case ACTCTLLOGIN_CHILD_REMEMBER:
                // The preference is written at the click and does not wait for a login.
                if (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED)
                    PrefSetFlag(PREF_FLAG_EMAIL_ADDRESS, notify.notifyId == CTLBTN_NOTIFY_CHECKED);
                break;
            case ACTCTLLOGIN_CHILD_SECURITY_DESC:
                if (notify.notifyId == CTL_TEXTML_NOTIFY_CLICKED && notify.value1 == 1)
                    UiOpenUrl(URL_SECURITY_HELP);
                break;
            default:
                break;
        }
    }
};

// Answers the control's own messages using only the frame and its children. True means the message
// was dealt with here, false leaves it to the class.
bool LoginCtlPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    *answer = 0;
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case ACTCTLLOGIN_MSG_GET_CREDENTIALS: {
            LoginCredentials * out = (LoginCredentials *)data;
            ASSERT(out);
            // The whole record is zeroed first, so a missing field is delivered as an empty
            // string.
            memset(out, 0, sizeof(*out));
            GetAccount(frame, out->account);
            ReadPassword(frame, out->password);
            GetEditText(Child(frame, ACTCTLLOGIN_CHILD_SECURITY), out->character, ACT_CHARACTER_CHARS);
            return true;
        }
        case ACTCTLLOGIN_MSG_CLEAR:
            // This already reports to the parent, but with the account still filled in. The second
            // report, after the account is emptied, gives the state that counts.
            ActCtlLoginClearPassword(frame);
            SetEditText(Child(frame, ACTCTLLOGIN_CHILD_ACCOUNT), L"");
            Focus(frame, ACTCTLLOGIN_CHILD_ACCOUNT);
            ReportReady(frame);
            return true;
        case ACTCTLLOGIN_MSG_CLEAR_PASSWORD:
            ActCtlLoginClearPassword(frame);
            return true;
        case ACTCTLLOGIN_MSG_IS_READY:
            // The caller can take the answer from the result pointer or from the return value; a
            // null result is allowed.
            if (result)
                *(uint32_t *)result = ActCtlLoginIsReady(frame);
            *answer = ActCtlLoginIsReady(frame);
            return true;
        case ACTCTLLOGIN_MSG_FOCUS_ACCOUNT:
            Focus(frame, ACTCTLLOGIN_CHILD_ACCOUNT);
            return true;
        case ACTCTLLOGIN_MSG_FOCUS:
            FocusFirstNeeded(frame);
            return true;
        case ACTCTLLOGIN_MSG_SET_TERRITORY:
            // The value is passed on unchanged; the account edit asserts its range.
            if (const FrameId account = Child(frame, ACTCTLLOGIN_CHILD_ACCOUNT))
                FrameSendMsg(account, MSG_EDIT_SET_TERRITORY, data, nullptr);
            return true;
        default:
            return false;
    }
}

} // namespace

// Any index past the table gives nullptr, SUFFIX_NONE among them, so callers can pass a label's
// user data without testing it.
const wchar_t * ActLoginGetSuffix (unsigned suffixTerritory) {
    return suffixTerritory < ARRSIZE(s_suffixes) ? s_suffixes[suffixTerritory] : nullptr;
}

// The first source that decides wins: login territory, then language, then server territory. Login
// territory 1 with language 8 gives 5, because the language is not reached. Login territory 0 with
// language 0 and server territory 3 gives 3.
unsigned ActLoginSuffixTerritory (unsigned loginTerritory, int32_t language, int32_t serverTerritory) {
    if (loginTerritory == 2)
        return 6;
    if (loginTerritory == 1)
        return 5;
    if (language == 1)
        return 1;
    if (language == 6)
        return 3;
    if (language == 8)
        return 4;
    // These three server values are also the indexes of their table entries and so are returned as
    // they are. All others, -1 for unknown included, end in SUFFIX_NONE.
    if (serverTerritory == 1 || serverTerritory == 3 || serverTerritory == 4)
        return (unsigned)serverTerritory;
    return SUFFIX_NONE;
}

// An account that contains a backslash is ready without a password; any other account needs at
// least one password character. An empty account string is never ready. Neither argument may be
// null.
bool ActLoginIsReady (const wchar_t account[], const wchar_t password[]) {
    return account[0] && (password[0] || StrChr(account, L'\\'));
}

uint32_t ActCtlLoginAccountEditProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<ActCtlLoginAccountEdit, AccountEditPre>(hdr, data, result);
}

uint32_t ActCtlLoginProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CLoginCtl, LoginCtlPre>(hdr, data, result);
}
