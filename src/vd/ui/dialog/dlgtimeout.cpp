// The time-out dialog (see dlgtimeout.h). The timer's id is the number of seconds left, so
// a step that fires late counts down by the whole seconds that passed.
#include "vd/ui/dialog/dlgtimeout.h"
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/dlgmsg.h"
#include "engine/text/text.h"

namespace {

const uint32_t TIMEOUT_BUTTON_STYLES = DLG_MSG_STYLE_BUTTON4 | DLG_MSG_STYLE_BUTTON6;

// The copy of the dialog's text, kept in the class's param slot.
struct TimeoutRecord {
    wchar_t * text;
};

TimeoutRecord * Record (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param && *hdr.param && "prop");
    return (TimeoutRecord *)*hdr.param;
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
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
            base->baseProc = DlgMsgProc;
            *base->styles |= TIMEOUT_BUTTON_STYLES;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param);
            TimeoutRecord * record = new TimeoutRecord();
            const wchar_t * const * param = *(const wchar_t * const * const *)data;
            if (param && param[0])
                record->text = StrDup(param[0]);
            *hdr.param = record;
            return 0;
        }
        case FRAME_MSG_DESTROY: {
            TimeoutRecord * record = Record(hdr);
            *hdr.param = nullptr;
            const uint32_t answer = FrameDefProc(hdr, data, result);
            MemFree(record->text);
            delete record;
            return answer;
        }
        case FRAME_MSG_TIMER:
            Step(hdr, *(const FrameMsgTimer *)data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

void DlgTimeoutStart (FrameId frameId, unsigned seconds) {
    FrameTimerSet(frameId, seconds, 0);
}
