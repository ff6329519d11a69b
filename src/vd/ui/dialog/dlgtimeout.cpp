// The time-out dialog (see dlgtimeout.h): the game's message dialog with an object of
// its own in front. The timer's id is the number of seconds left, so a step that fires
// late counts down by the whole seconds that passed.
#include "vd/ui/dialog/dlgtimeout.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/dlgmsg.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"

namespace {

const uint32_t TIMEOUT_BUTTON_STYLES = DLG_MSG_STYLE_BUTTON4 | DLG_MSG_STYLE_BUTTON6;

// The copy of the dialog's text, and the param slot of the message dialog, which this
// class calls directly as its own base.
class CTimeout : public UiCtlInstance {
public:
    ~CTimeout () { MemFree(m_text); }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;

private:
    uint32_t MsgDlg (const FrameMsgHdr & hdr, void * data, void * result);
    void     Step (const FrameMsgTimer & timer);

    wchar_t * m_text = nullptr;
    void *    m_dialogParam = nullptr;
};

uint32_t CTimeout::MsgDlg (const FrameMsgHdr & hdr, void * data, void * result) {
    FrameMsgHdr inner = hdr;
    inner.param = &m_dialogParam;
    return UiCtlMsgDlgProc(inner, data, result);
}

void CTimeout::Step (const FrameMsgTimer & timer) {
    const float rounded = std::floor(timer.elapsed + 0.5f);
    const uint32_t passed = rounded <= 0 ? 0 : (uint32_t)rounded;
    const uint32_t left = timer.code - (passed < timer.code ? passed : timer.code);
    const CodedString * text = TextEncode(DLG_TIMEOUT_TEXT, TEXT_PARAM_CODED_FIRST,
        m_text ? m_text : TextFromId(TEXT_ID_NONE), TEXT_PARAM_NUM_FIRST, left, 0);
    FrameSendMsg(m_frameId, DLG_MSG_MSG_SET_TEXT, (void *)text, nullptr);
    if (left) {
        FrameTimerSet(m_frameId, left, 1);
        return;
    }
    const FrameId frameId = m_frameId;
    FrameNotifyParent(frameId, DLG_TIMEOUT_NOTIFY_EXPIRED, 0, 0);
    if (FrameIsValid(frameId))
        FrameDestroy(frameId);
}

// Everything goes on to the message dialog, its creation and destruction included.
uint32_t CTimeout::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const wchar_t * const * param = *(const wchar_t * const * const *)data;
            if (param && param[0])
                m_text = StrDup(param[0]);
            break;
        }
        case FRAME_MSG_TIMER:
            Step(*(const FrameMsgTimer *)data);
            return 0;
        default:
            break;
    }
    return MsgDlg(hdr, data, result);
}

// The class-wide messages go to the message dialog too.
bool TimeoutPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (hdr.param)
        return false;
    if (hdr.msgId == FRAME_MSG_BASE_CLASS)
        *((FrameMsgBaseClass *)data)->styles |= TIMEOUT_BUTTON_STYLES;
    *answer = UiCtlMsgDlgProc(hdr, data, result);
    return true;
}

} // namespace

uint32_t DlgTimeoutProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTimeout, TimeoutPre>(hdr, data, result);
}

void DlgTimeoutStart (FrameId frameId, unsigned seconds) {
    FrameTimerSet(frameId, seconds, 0);
}
