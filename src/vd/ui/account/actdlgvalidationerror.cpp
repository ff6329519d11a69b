// The e-mail validation problem (see account.h): after a login whose e-mail was refused
// or returned, the player changes the e-mail, has the validation mail sent again, goes
// on with the login or logs out.
#include "vd/ui/account/account.h"
#include <cstring>
#include "vd/ui/account/actlogin.h"
#include "vd/ui/account/actlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uilocal.h"

namespace {

// The two emailStatus values this dialog accepts; OnCreate asserts that the login carries one of
// them.
const uint32_t NET_MAIL_VALIDATION_REJECTED = 2;
const uint32_t NET_MAIL_VALIDATION_RETURNED = 3;
// The validation mail's transaction kind: cancelling the wait cancels that request.
const unsigned KIND_VALIDATION_MAIL = 3;
const uint32_t TITLE_STYLES  = 0x20300;
const uint32_t TEXT_STYLES   = 0x300;
const uint32_t BUTTON_STYLES = 0x222300;
const TextId   TEXT_TITLE = 334, TEXT_CANCEL = 24;
// Entry i becomes the child ACTVALIDATION_CHILD_CHANGE + i, so the order here must follow the
// order of the child codes.
const TextId   s_texts[] = { 335, 336, 337 };
// Runs in parallel with s_colors: message c is sent with colour c, so both tables need the same
// length and order.
const uint32_t s_colorMsgs[] = { CTL_TEXTML_MSG_TEXT_COLOR, CTL_TEXTML_MSG_LINK_COLOR, CTL_TEXTML_MSG_HOVER_COLOR };
const uint32_t s_colors[] = { 0xFFF0F0F0, 0xFFFFEAB8, 0xFFFFF5DF };

// Reports the player's choice to the parent by notification and never closes itself. Only
// resending is handled here: ResendMail disables the frame and starts the request, and OnNetEvent
// takes the result and either notifies the parent, enables the frame again or shows an error.
class CValidationError : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The create parameter is the address of a pointer, hence the double indirection. The
        // login is read only during this call; no pointer to it is kept in the class.
        const ActLoginDone * login = *(const ActLoginDone * const *)data;
        ASSERT(login && login->result);
        ASSERT(login->emailStatus == NET_MAIL_VALIDATION_REJECTED || login->emailStatus == NET_MAIL_VALIDATION_RETURNED);
        const FrameId frame = m_frameId;
        wchar_t email[NET_EMAIL_CHARS + 1];
        StrCopy(email, login->result->email, ARRSIZE(email));
        CtlTextCreateParam title = { TextEncode(TEXT_TITLE, TEXT_PARAM_STR_FIRST, email, 0) };
        FrameCreate(frame, TITLE_STYLES, ACTVALIDATION_CHILD_TITLE, CtlTextProc, &title, nullptr);
        for (unsigned i = 0; i < ARRSIZE(s_texts); ++i) {
            const wchar_t * text = TextFromId(s_texts[i]);
            const FrameId child = FrameCreate(frame, TEXT_STYLES, ACTVALIDATION_CHILD_CHANGE + i, CtlTextMlProc, &text,
                nullptr);
            for (unsigned c = 0; c < ARRSIZE(s_colorMsgs); ++c) {
                uint32_t color = s_colors[c];
                FrameSendMsg(child, s_colorMsgs[c], &color, nullptr);
            }
        }
        ActCreateButton(frame, BUTTON_STYLES, ACTVALIDATION_CHILD_CANCEL, TextFromId(TEXT_CANCEL), nullptr);
    }

    // Leaves the frame disabled with a wait child on top, so each way out of the request has to
    // enable it again or hand over to the parent.
    void ResendMail () {
        FrameEnable(m_frameId, false);
        UiDestroyChild(m_frameId, ACTVALIDATION_CHILD_WAIT);
        FrameCreate(m_frameId, 0, ACTVALIDATION_CHILD_WAIT, DlgNetCancelProc, nullptr, nullptr);
        // Subscribed before the request goes out, so that its result cannot be posted while nobody
        // listens.
        FrameSubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
        NetCliRequestEmailValidation();
    }

    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        const uint32_t id = notify.notifyId;
        switch (notify.childCode) {
            case ACTVALIDATION_CHILD_CHANGE:
                // The marked-up text reports its link as 7; 6 is taken as well.
                if (id == 6 || id == CTL_TEXTML_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ACTVALIDATION_NOTIFY_CHANGE, 0, 0);
                break;
            case ACTVALIDATION_CHILD_RESEND:
                if (id == CTL_TEXTML_NOTIFY_CLICKED)
                    ResendMail();
                break;
            case ACTVALIDATION_CHILD_GO_ON:
                if (id == CTL_TEXTML_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ACTVALIDATION_NOTIFY_GO_ON, 0, 0);
                break;
            case ACTVALIDATION_CHILD_CANCEL:
                if (id == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, ACTVALIDATION_NOTIFY_CANCEL, 0, 0);
                break;
            case ACTVALIDATION_CHILD_ERROR:
                // The frame is still disabled from ResendMail while the error is shown. One answer
                // sends the mail again and keeps it disabled; the other returns to the choices and
                // must enable it.
                if (id == UI_ERROR_NOTIFY_OTHER) {
                    UiDestroyChild(m_frameId, ACTVALIDATION_CHILD_ERROR);
                    ResendMail();
                }
                else if (id == UI_ERROR_NOTIFY_DONE) {
                    UiDestroyChild(m_frameId, ACTVALIDATION_CHILD_ERROR);
                    FrameEnable(m_frameId, true);
                }
                break;
            case ACTVALIDATION_CHILD_WAIT:
                if (id == DLG_NET_CANCEL_NOTIFY_CANCEL) {
                    // Cancelling does not end the wait here. The wait child and the subscription
                    // stay until OnNetEvent receives the result, where NET_ERROR_CANCELLED enables
                    // the frame.
                    FrameEnable(m_frameId, false);
                    NetCliCancel(KIND_VALIDATION_MAIL);
                }
                break;
            default:
                break;
        }
    }

    void OnNetEvent (void * data) override {
        const FrameMsgPostedEvent & posted = *(const FrameMsgPostedEvent *)data;
        if (posted.key != 0 || posted.code != NET_RESULT_EMAIL_VALIDATION)
            return;
        // Undoes the subscription and the wait child before the payload is looked at, so every
        // outcome below starts from the same state. Events with another key or code have returned
        // above and leave the wait running.
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_POSTED_EVENT);
        UiDestroyChild(m_frameId, ACTVALIDATION_CHILD_WAIT);
        uint32_t error;
        // The payload must hold at least the 4-byte error code before it is copied: one of 3 bytes
        // is logged and dropped, and the player can try again.
        if (!posted.payload || posted.bytes < sizeof(error)) {
            LogMsg(2, "Validation mail result of %u bytes: dropped", posted.bytes);
            FrameEnable(m_frameId, true);
            return;
        }
        memcpy(&error, posted.payload, sizeof(error));
        // On success the frame stays disabled and the next step is the parent's.
        if (error == 0)
            FrameNotifyParent(m_frameId, ACTVALIDATION_NOTIFY_SENT, 0, 0);
        else if (error == NET_ERROR_CANCELLED)
            FrameEnable(m_frameId, true);
        else {
            // Frees the child code for the new error. The frame is not enabled here; that waits
            // for the error child's notification.
            UiDestroyChild(m_frameId, ACTVALIDATION_CHILD_ERROR);
            UiErrorShow(m_frameId, ACTVALIDATION_CHILD_ERROR, NET_RESULT_EMAIL_VALIDATION, posted.payload, posted.bytes);
        }
    }

    // Stacks the children downwards from the top edge; y grows upwards, so top starts at the full
    // height. With height 170, a line height of 10 and a title 40 high, the title sits at y 130
    // and the next child's upper edge is at 120. A missing child leaves no gap.
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        const float t = FrameGetTextHeight(m_frameId);
        float top = layout.height;
        for (uint32_t code = ACTVALIDATION_CHILD_TITLE; code <= ACTVALIDATION_CHILD_GO_ON; ++code) {
            const FrameId child = FrameGetChild(m_frameId, code);
            if (!child)
                continue;
            FrameSizeF size;
            FrameMeasure(child, &size, { layout.width, 0 });
            FrameSetRect(child, { 0, top - size.h }, { layout.width, size.h });
            top -= size.h + t;
        }
        if (const FrameId button = FrameGetChild(m_frameId, ACTVALIDATION_CHILD_CANCEL)) {
            FrameSizeF size;
            FrameMeasure(button, &size, { layout.width, 0 });
            // Right-aligned and at its own width, unlike the texts, which take the full width: a
            // button 90 wide in a layout of 400 starts at x 310.
            FrameSetRect(button, { layout.width - size.w, top - size.h }, size);
        }
    }

    // Must add up the same heights and gaps that OnLayout uses, or the stack will not fit its
    // frame. Children of 40, 20, 20, 20 and 30 with a line height of 10 give 130 plus 4 gaps, 170.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const float t = FrameGetTextHeight(m_frameId);
        float height = 0;
        unsigned children = 0;
        for (uint32_t code = ACTVALIDATION_CHILD_TITLE; code <= ACTVALIDATION_CHILD_CANCEL; ++code)
            if (const FrameId child = FrameGetChild(m_frameId, code)) {
                FrameSizeF size;
                FrameMeasure(child, &size, { measure.width, 0 });
                height += size.h;
                ++children;
            }
        // Gaps lie only between children. The test also keeps the unsigned children - 1 from
        // wrapping when there are none.
        if (children > 1)
            height += t * (children - 1);
        *measure.answer = { measure.width, height };
    }
};

} // namespace

uint32_t ActDlgValidationErrorProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CValidationError>(hdr, data, result);
}
