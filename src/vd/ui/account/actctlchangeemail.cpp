// The change of the account's e-mail (see account.h): the new e-mail twice and the
// password; the request goes out only when the new e-mail is valid, new and repeated.
#include "vd/ui/account/account.h"
#include <cstring>
#include "vd/ui/account/actlocal.h"
#include "vd/ui/account/actwizard.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frameservice.h"
#include "net/gamelib/gamelib.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilocal.h"

namespace {

// The e-mail change's transaction kind: cancelling the wait cancels that request.
const unsigned KIND_CHANGE_EMAIL = 2;
const uint32_t TITLE_STYLES  = 0x40000;
const uint32_t SUBMIT_STYLES = 0x224002;
const uint32_t CANCEL_STYLES = 0x222000;
const uint32_t LABEL_COLOR   = 0xFFFFEAB8;
const TextId   TEXT_TITLE = 310, TEXT_EMAIL1 = 312, TEXT_EMAIL2 = 313, TEXT_PASSWORD = 172, TEXT_SUBMIT = 33,
               TEXT_CANCEL = 24;
// The refusals of Submit; TEXT_INVALID also takes the typed e-mail as its string parameter.
const TextId   TEXT_INVALID = 1276, TEXT_SAME = 317, TEXT_MISMATCH = 316;
const uint32_t CHILD_TXT_EMAIL1 = 4, CHILD_TXT_EMAIL2 = 5, CHILD_TXT_PASS = 6;

// UpdateSubmit walks this table too, so a row added here becomes a field that must be filled
// before the submit button is enabled.
const ActField s_fields[] = {
    { CHILD_TXT_EMAIL1, L"TxtEmail1", TEXT_EMAIL1, ACTCHANGEEMAIL_CHILD_EMAIL1, L"EditEmail1", 0, ACT_EMAIL_CHARS },
    { CHILD_TXT_EMAIL2, L"TxtEmail2", TEXT_EMAIL2, ACTCHANGEEMAIL_CHILD_EMAIL2, L"EditEmail2", 0, ACT_EMAIL_CHARS },
    { CHILD_TXT_PASS, L"TxtPass", TEXT_PASSWORD, ACTCHANGEEMAIL_CHILD_PASS, L"EditPass", CTL_EDIT_STYLE_PASSWORD,
      ACT_PASSWORD_FIELD },
};

// A request runs from Submit through the wait child to OnNetEvent. The frame is disabled for that
// time and subscribed to posted events, and OnNetEvent ends the wait whatever the result holds.
// Refusals and server errors share the one child code ACTCHANGEEMAIL_CHILD_BOX, so OnChildNotify
// handles the closing of both in the same place.
class CChangeEmail : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const FrameId frame = m_frameId;
        wchar_t email[NET_EMAIL_CHARS + 1] = {};
        // The size passed is one less than the zeroed array, so the last element stays a
        // terminator.
        NetCliGetAccountEmail(email, NET_EMAIL_CHARS);
        CtlTextCreateParam title = { TextEncode(TEXT_TITLE, TEXT_PARAM_STR_FIRST, email, 0) };
        FrameCreate(frame, TITLE_STYLES, ACTCHANGEEMAIL_CHILD_TITLE, CtlTextProc, &title, L"TxtTitle");
        for (const ActField & field : s_fields) {
            uint32_t color = LABEL_COLOR;
            // The colour goes to the frame that ActFieldCreate returns, and is passed by address.
            FrameSendMsg(ActFieldCreate(frame, field), CTLTEXT_MSG_COLOR, &color, nullptr);
        }
        const FrameId submit = ActCreateButton(frame, SUBMIT_STYLES, ACTCHANGEEMAIL_CHILD_SUBMIT,
            TextFromId(TEXT_SUBMIT), L"BtnSubmit");
        // The edits start empty, so the button starts disabled; UpdateSubmit enables it later.
        FrameEnable(submit, false);
        ActCreateButton(frame, CANCEL_STYLES, ACTCHANGEEMAIL_CHILD_CANCEL, TextFromId(TEXT_CANCEL), L"BtnCancel");
        FrameSetName(frame, L"ActCtlChangeEmail");
    }

    // A missing edit reads as an empty string. The buffer needs room for at least one character.
    void Read (uint32_t code, wchar_t text[], unsigned chars) {
        text[0] = 0;
        if (const FrameId edit = FrameGetChild(m_frameId, code))
            CtlEditGetText(edit, chars, text);
    }

    // An earlier box is destroyed first because the new one takes the same child code.
    void Refuse (const CodedString text[]) {
        UiDestroyChild(m_frameId, ACTCHANGEEMAIL_CHILD_BOX);
        UiMessageBoxCreate(m_frameId, ACTCHANGEEMAIL_CHILD_BOX, text, false, false);
    }

    // The checks run in a fixed order, and the first failure shows its box and returns before
    // anything is sent: invalid, then equal to the current e-mail, then different from the repeat.
    // A new e-mail equal to the current one is therefore reported as such even when the repeat is
    // wrong as well.
    void Submit () {
        wchar_t email[ACT_EMAIL_CHARS], repeated[ACT_EMAIL_CHARS], current[ACT_EMAIL_CHARS] = {};
        Read(ACTCHANGEEMAIL_CHILD_EMAIL1, email, ARRSIZE(email));
        Read(ACTCHANGEEMAIL_CHILD_EMAIL2, repeated, ARRSIZE(repeated));
        NetCliGetAccountEmail(current, ARRSIZE(current));
        wchar_t checked[ACT_EMAIL_CHARS];
        if (GameNameValidate(checked, email, ARRSIZE(checked), 0)) {
            Refuse(TextEncode(TEXT_INVALID, TEXT_PARAM_STR_FIRST, email, 0));
            return;
        }
        if (!StrCmp(email, current)) {
            Refuse(TextFromId(TEXT_SAME));
            return;
        }
        if (StrCmp(email, repeated)) {
            Refuse(TextFromId(TEXT_MISMATCH));
            return;
        }
        wchar_t password[ACT_PASSWORD_FIELD];
        // Read only after the e-mail checks, so a refused attempt never copies the password out of
        // its edit.
        Read(ACTCHANGEEMAIL_CHILD_PASS, password, ARRSIZE(password));
        // Keeps the user from submitting again while the request is under way.
        FrameEnable(m_frameId, false);
        UiDestroyChild(m_frameId, ACTCHANGEEMAIL_CHILD_WAIT);
        FrameCreate(m_frameId, 0, ACTCHANGEEMAIL_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
        // Subscribed before the request is made, so that its result cannot arrive unheard.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
        NetCliChangeEmail(email, password);
        memset(password, 0, sizeof(password));
    }

    // Looks at lengths only; the content is judged in Submit. Lengths of 12, 12 and 0 leave the
    // button disabled, and a missing edit counts as length 0.
    void UpdateSubmit () {
        bool ready = true;
        for (const ActField & field : s_fields) {
            const FrameId edit = FrameGetChild(m_frameId, field.editCode);
            uint32_t length = 0;
            if (edit)
                FrameSendMsg(edit, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
            ready = ready && length;
        }
        FrameEnable(FrameGetChild(m_frameId, ACTCHANGEEMAIL_CHILD_SUBMIT), ready);
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const uint32_t id = notify.notifyId;
        switch (notify.childCode) {
            case ACTCHANGEEMAIL_CHILD_EMAIL1:
            case ACTCHANGEEMAIL_CHILD_EMAIL2:
            case ACTCHANGEEMAIL_CHILD_PASS:
                if (id == CTL_EDIT_NOTIFY_CHANGED)
                    UpdateSubmit();
                break;
            case ACTCHANGEEMAIL_CHILD_SUBMIT:
                if (id == CTLBTN_NOTIFY_CLICKED)
                    Submit();
                break;
            case ACTCHANGEEMAIL_CHILD_CANCEL:
                if (id == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ACTCHANGEEMAIL_NOTIFY_CANCELLED, 0, 0);
                break;
            case ACTCHANGEEMAIL_CHILD_BOX:
                if (id == UI_ERROR_NOTIFY_DONE) {
                    // The e-mails stay for correction, but the password has to be typed again.
                    // UpdateSubmit runs after the edit is emptied and so disables the button until
                    // then. The frame is enabled here because a server error leaves it disabled.
                    const FrameId password = FrameGetChild(m_frameId, ACTCHANGEEMAIL_CHILD_PASS);
                    CtlEditSetText(password, L"");
                    UiDestroyChild(m_frameId, ACTCHANGEEMAIL_CHILD_BOX);
                    FrameEnable(m_frameId, true);
                    UpdateSubmit();
                    FrameSetFocus(password);
                }
                else if (id == UI_ERROR_NOTIFY_OTHER) {
                    // Tries again with the fields untouched, password included. The box goes
                    // first, since the new attempt may need its child code.
                    UiDestroyChild(m_frameId, ACTCHANGEEMAIL_CHILD_BOX);
                    Submit();
                }
                break;
            case ACTCHANGEEMAIL_CHILD_WAIT:
                if (id == DLG_NET_CANCEL_NOTIFY_CANCEL) {
                    // Cancelling does not end the wait by itself. The frame stays disabled and the
                    // wait child stays up until OnNetEvent receives the result, for which
                    // NET_ERROR_CANCELLED has its own branch.
                    FrameEnable(m_frameId, false);
                    NetCliCancel(KIND_CHANGE_EMAIL);
                }
                break;
            default:
                break;
        }
    }

    void OnNetEvent (void * data) override {
        const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
        // Other posted events reach this handler too; they must leave the wait and the
        // subscription alone.
        if (posted.key != 0 || posted.code != NET_RESULT_EMAIL_CHANGED)
            return;
        // Done before the payload is looked at, so a malformed result also ends the wait.
        UiDestroyChild(m_frameId, ACTCHANGEEMAIL_CHILD_WAIT);
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
        // The payload is copied as a whole structure, so any other size is refused and the frame
        // is given back to the user.
        if (!posted.payload || posted.bytes != sizeof(m_result)) {
            LogMsg(2, "E-mail change result of %u bytes: dropped", posted.bytes);
            FrameEnable(m_frameId, true);
            return;
        }
        memcpy(&m_result, posted.payload, sizeof(m_result));
        // The strings come from outside this control; the forced terminators bound them before
        // anyone reads them.
        m_result.oldEmail[NET_EMAIL_CHARS - 1] = 0;
        m_result.newEmail[NET_EMAIL_CHARS - 1] = 0;
        // Success passes the parent the address of m_result and leaves the frame disabled. A
        // cancelled request just enables the frame again. Any other error opens the box, and the
        // frame is enabled when that box reports done.
        if (m_result.error == 0)
            FrameNotifyParent(m_frameId, ACTCHANGEEMAIL_NOTIFY_CHANGED, (uintptr_t)&m_result, 0);
        else if (m_result.error == NET_ERROR_CANCELLED)
            FrameEnable(m_frameId, true);
        else
            UiErrorShow(m_frameId, ACTCHANGEEMAIL_CHILD_BOX, NET_RESULT_EMAIL_CHANGED, &m_result, sizeof(m_result));
    }

    // A member and not a local because its address is handed to the parent. The next result
    // overwrites it.
    NetCliEmailChanged m_result = {};
};

} // namespace

uint32_t ActCtlChangeEmailProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CChangeEmail>(hdr, data, result);
}
