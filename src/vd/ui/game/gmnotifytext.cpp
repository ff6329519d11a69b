// The notify text (see gmnotifytext.h).
#include "vd/ui/game/gmnotifytext.h"
#include <algorithm>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frametext.h"
#include "vd/ui/game/gmapi.h"
#include "vd/ui/game/gmqueueentry.h"

namespace {

const uint32_t CHILD_TEXT   = 0;
const uint32_t TEXT_STYLES  = 0x24300;
const unsigned TEXT_STYLE   = 8;
const uint32_t DRAW_FLAGS   = 8;
const uint32_t TEXT_COLOR   = 0xFFF0F0F0;
const float    MIN_SECONDS  = 4;

class CNotifyText : public CGmTimedEntry {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId != FRAME_MSG_MEASURE)
            return CGmTimedEntry::OnMsg(hdr, data, result);
        const uint32_t answer = CGmTimedEntry::OnMsg(hdr, data, result);
        Measure(*(const FrameMsgMeasure *)data);
        return answer;
    }

    void OnCreate (void * data) override {
        const GmNotifyText * record = data ? *(const GmNotifyText * const *)data : nullptr;
        ASSERT(record && "msg.createParam");
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_ALL);
        FrameSetOpacity(m_frameId, 0);
        // The text comes from servers: an empty one is dropped, and goes at once so that
        // it holds no queue.
        if (!record->codedText || !record->codedText[0]) {
            LogMsg(2, "Notify text: an empty text is not shown");
            Drop();
            return;
        }
        CtlTextCreateParam param = { record->codedText };
        const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, CHILD_TEXT, CtlTextProc, &param, nullptr);
        FrameSetTextStyle(text, TEXT_STYLE);
        FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)DRAW_FLAGS, nullptr);
        uint32_t color = TEXT_COLOR;
        FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    }

    // The text is ready once decoded: its time is read from it, and it shows unless the
    // queue holds it back for later.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode != CHILD_TEXT || notify.notifyId != CTLTEXT_NOTIFY_DECODED || m_seconds != 0)
            return;
        TArray<wchar_t> text;
        CtlTextGetText(notify.childId, &text);
        Ready(GmCalcTextReadSeconds(text.Count() ? text.Ptr() : L""), 1);
    }

    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameSetRect(text, { 0, 0 }, { layout.width, layout.height });
    }

private:
    // Every show lasts a second longer than the last.
    void Show () override {
        m_seconds = std::max(MIN_SECONDS, m_seconds + 1);
        StartShow(m_seconds);
    }

    // The text's height is unbounded: it wraps within the width it is given.
    void Measure (const FrameMsgMeasure & measure) {
        FrameSizeF size = {};
        if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
            FrameMeasure(text, &size, { measure.width, 0 });
        *measure.answer = size;
    }
};

} // namespace

uint32_t GmNotifyTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CNotifyText>(hdr, data, result);
}
