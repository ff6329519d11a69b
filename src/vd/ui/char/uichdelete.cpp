// The delete confirmation (see uichdelete.h).
#include "vd/ui/char/uichdelete.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/char/uichdlg_local.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmnameconfirm.h"

namespace {

// These codes reach the select screen untranslated, so a change to either pair has to stop the
// build.
static_assert(UI_CHAR_DELETE_NOTIFY_CONFIRMED == GMNAMECONFIRM_NOTIFY_CONFIRMED
              && UI_CHAR_DELETE_NOTIFY_CANCELLED == GMNAMECONFIRM_NOTIFY_CANCELLED, "the prompt raises its own");

const TextId   TEXT_QUESTION   = 469;       // %str1%: the name
const TextId   TEXT_DELETE     = 448;
const TextId   TEXT_CANCEL     = 24;
const uint32_t STYLE_TEXT      = 0x300;
const uint32_t STYLE_EDIT      = 0x2C300;
const uint32_t STYLE_CONFIRM   = 0x24300;
const uint32_t STYLE_CANCEL    = 0x22300;
const unsigned TEXT_STYLE      = 8;
const unsigned TYPED_CHARS     = 64;        // room for blanks around a whole name

// The children carry the child codes of the name prompt, so the GmNameConfirm functions can find,
// place and judge them. The class itself only makes the children, keeps the name and passes
// messages on.
class CCharDelete : public UiCtlInstance {
public:
    void     OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    void Recheck ();

    // The select screen's name may change while the dialog is open: a copy.
    wchar_t m_name[NET_NAME_CHARS] = {};
};

void CCharDelete::OnCreate (void * data) {
    // The create param is the address of a name pointer, hence the double step. A null param
    // becomes a null name, which the assert stops.
    const wchar_t * name = data ? *(const wchar_t * const *)data : nullptr;
    ASSERT(name && "name");
    StrCopy(m_name, name, ARRSIZE(m_name));
    const FrameId frame = m_frameId;
    FrameSetTextStyle(frame, TEXT_STYLE);

    const CtlTextCreateParam question = { TextEncode(TEXT_QUESTION, TEXT_PARAM_STR_FIRST, m_name, 0) };
    FrameCreate(frame, STYLE_TEXT, GMNAMECONFIRM_CHILD_TEXT, CtlTextProc, (void *)&question, nullptr);
    const FrameId edit = FrameCreate(frame, STYLE_EDIT, GMNAMECONFIRM_CHILD_EDIT, UiCtlEditBoxProc, nullptr, nullptr);
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void *)(uintptr_t)TYPED_CHARS, nullptr);
    const CtlBtnCreateParam confirm = { TextFromId(TEXT_DELETE) };
    const FrameId button = FrameCreate(frame, STYLE_CONFIRM, GMNAMECONFIRM_CHILD_CONFIRM, UiCtlBtnProc,
        (void *)&confirm, nullptr);
    // Nothing is typed yet, so confirm starts disabled; the edit box's notifications decide from
    // then on.
    FrameEnable(button, false);
    const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL) };
    FrameCreate(frame, STYLE_CANCEL, GMNAMECONFIRM_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, nullptr);
}

// The dialog's base enables every control with the dialog: confirm then follows the
// typed name again.
void CCharDelete::Recheck () {
    const FrameId edit = FrameGetChild(m_frameId, GMNAMECONFIRM_CHILD_EDIT);
    if (!edit)
        return;
    // A change notification made by hand. It goes the way of a real keystroke, so the rule for
    // enabling confirm stays in one place.
    const FrameNotifyMsg changed = { edit, GMNAMECONFIRM_CHILD_EDIT, CTL_EDIT_NOTIFY_CHANGED, 0, 0, 0 };
    GmNameConfirmNotify(m_frameId, m_name, &changed);
}

uint32_t CCharDelete::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATED:
            // Goes on to the base as well, unlike the three cases below, which answer the message
            // completely.
            CharDlgFocusCreated(hdr, GMNAMECONFIRM_CHILD_EDIT);
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            // No member is used after this call, since confirm or cancel makes the dialog go.
            GmNameConfirmNotify(hdr.frameId, m_name, data);
            return 0;
        case FRAME_MSG_LAYOUT:
            GmNameConfirmLayout(hdr.frameId, data);
            return 0;
        case FRAME_MSG_MEASURE:
            GmNameConfirmMeasure(hdr.frameId, data);
            return 0;
        case FRAME_MSG_ENABLED: {
            // The base runs first: it enables confirm along with the rest, and a recheck made
            // earlier would be overwritten.
            const uint32_t answer = UiCtlInstance::OnMsg(hdr, data, result);
            // Only enabling (data not null) needs the recheck. The frame is tested because Recheck
            // reads m_frameId, which must not be touched if the base's handling ended the dialog.
            if (data && FrameIsValid(hdr.frameId))
                Recheck();
            return answer;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

uint32_t CharDeleteDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CCharDelete, UiCtlBasePre<CtlDefDlgProc>>(hdr, data, result);
}
