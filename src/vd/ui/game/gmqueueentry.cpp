// The timed queue entry (see gmqueueentry.h).
#include "vd/ui/game/gmqueueentry.h"
#include "vd/ui/uiframequeue.h"

namespace {

const float    FADE_SECONDS = 1;
const uint32_t TIMER_DONE   = 0;

} // namespace

uint32_t CGmTimedEntry::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_QUEUE_ITEM_MSG_SHOWN:
            // 0 means the time is still unknown; the entry then waits, and Ready asks the queue
            // again once it is known.
            if (m_seconds != 0)
                Show();
            return 0;
        case UI_QUEUE_ITEM_MSG_REMOVE:
            if (result)
                *(uint32_t *)result = 0;
            // Without this the timer could still fire during the fade and send the queue a cancel
            // for an entry it has already removed.
            FrameTimerKill(m_frameId, TIMER_DONE);
            FrameFade(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
            return 0;
        default:
            return UiCtlInstance::OnMsg(hdr, data, result);
    }
}

void CGmTimedEntry::OnTimer (void * data) {
    if (((const FrameMsgTimer *)data)->code != TIMER_DONE)
        return;
    FrameTimerKill(m_frameId, TIMER_DONE);
    FrameFade(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
    FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_CANCEL, 0, 0);
}

void CGmTimedEntry::Ready (float seconds, uint32_t showByDefault) {
    // Stored before asking, because Show relies on it.
    m_seconds = seconds;
    uint32_t showNow = showByDefault;
    FrameNotifyParent(m_frameId, UI_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&showNow);
    if (showNow)
        Show();
}

void CGmTimedEntry::StartShow (float seconds) {
    // Show may run again for an entry already showing; its time then starts afresh.
    FrameTimerKill(m_frameId, TIMER_DONE);
    FrameFade(m_frameId, 0, 1, FADE_SECONDS, 0);
    FrameTimerSet(m_frameId, TIMER_DONE, seconds);
}

void CGmTimedEntry::Drop () {
    // Hidden first, then destroyed through a fade of zero length.
    FrameSetOpacity(m_frameId, 0);
    FrameFade(m_frameId, 0, 0, 0, FRAME_FADE_FLAG_DESTROY);
}
