// The time-out dialog (see dlgtimeout.h): the game's message dialog with a record of its
// own in front. The timer's id is the number of seconds left, so a step that fires late
// counts down by the whole seconds that passed.
#include "vd/ui/dialog/dlgtimeout.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/dlgmsg.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictl.h"

namespace {

const uint32_t TIMEOUT_BUTTON_STYLES = DLG_MSG_STYLE_BUTTON4 | DLG_MSG_STYLE_BUTTON6;

// The copy of the dialog's text and the param slot the message dialog keeps its state
// in, kept in this class's own slot.
struct TimeoutRecord {
    wchar_t * text;
    void *    dialogParam;
};

TimeoutRecord * Record (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param && *hdr.param && "prop");
    return (TimeoutRecord *)*hdr.param;
}

// The message dialog, called directly with its own slot.
uint32_t MsgDlg (const FrameMsgHdr & hdr, void * data, void * result) {
    if (!hdr.param)
        return UiCtlMsgDlgProc(hdr, data, result);
    FrameMsgHdr inner = hdr;
    inner.param = &Record(hdr)->dialogParam;
    return UiCtlMsgDlgProc(inner, data, result);
}

void Step (const FrameMsgHdr & hdr, const FrameMsgTimer & timer) {
    const float rounded = std::floor(timer.elapsed + 0.5f);
    const uint32_t passed = rounded <= 0 ? 0 : (uint32_t)rounded;
    const uint32_t left = timer.code - (passed < timer.code ? passed : timer.code);
    const TimeoutRecord * record = Record(hdr);
    const CodedString * text = TextEncode(DLG_TIMEOUT_TEXT, TEXT_PARAM_CODED_FIRST,
        record->text ? record->text : TextFromId(TEXT_ID_NONE), TEXT_PARAM_NUM_FIRST, left, 0);
    FrameSendMsg(hdr.frameId, DLG_MSG_MSG_SET_TEXT, (void *)text, nullptr);
    if (left) {
        FrameTimerSet(hdr.frameId, left, 1);
        return;
    }
    const FrameId frameId = hdr.frameId;
    FrameNotifyParent(frameId, DLG_TIMEOUT_NOTIFY_EXPIRED, 0, 0);
    if (FrameIsValid(frameId))
        FrameDestroy(frameId);
}

} // namespace

uint32_t DlgTimeoutProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.param && !*hdr.param)
        *hdr.param = MemAlloc(sizeof(TimeoutRecord), MEM_ZERO, __FILE__, __LINE__);
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            *((FrameMsgBaseClass *)data)->styles |= TIMEOUT_BUTTON_STYLES;
            break;
        case FRAME_MSG_CREATE: {
            TimeoutRecord * record = Record(hdr);
            const wchar_t * const * param = *(const wchar_t * const * const *)data;
            if (param && param[0])
                record->text = StrDup(param[0]);
            break;
        }
        case FRAME_MSG_DESTROY: {
            TimeoutRecord * record = Record(hdr);
            const uint32_t answer = MsgDlg(hdr, data, result);
            MemFree(record->text);
            MemFree(record);
            *hdr.param = nullptr;
            return answer;
        }
        case FRAME_MSG_TIMER:
            Step(hdr, *(const FrameMsgTimer *)data);
            return 0;
        default:
            break;
    }
    return MsgDlg(hdr, data, result);
}

void DlgTimeoutStart (FrameId frameId, unsigned seconds) {
    FrameTimerSet(frameId, seconds, 0);
}
