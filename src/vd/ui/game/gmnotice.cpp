// The social notices in their least form (see gmnotice.h).
#include "vd/ui/game/gmnotice.h"
#include "vd/ui/uiframequeue.h"

namespace {

const uint32_t TIMER_DONE       = 0;
const float    ENTRY_SECONDS    = 3;
const float    NOTICE_SECONDS   = 4;
const float    NOTICE_FADE      = 1;

// A queued entry: shown for its time, then done.
uint32_t QueuedEntry (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_QUEUE_ITEM_MSG_SHOWN:
            FrameTimerSet(hdr.frameId, TIMER_DONE, ENTRY_SECONDS);
            break;
        case FRAME_MSG_TIMER:
            FrameTimerKill(hdr.frameId, TIMER_DONE);
            FrameNotifyParent(hdr.frameId, UI_QUEUE_NOTIFY_DONE, 0, 0);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t GmDialogueEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return QueuedEntry(hdr, data, result);
}

uint32_t GmUnlockBlurbProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return QueuedEntry(hdr, data, result);
}

uint32_t GmQuestCompleteProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId >= FRAME_MSG_GAME)
        FrameTimerSet(hdr.frameId, TIMER_DONE, NOTICE_SECONDS);
    else if (hdr.msgId == FRAME_MSG_TIMER) {
        FrameTimerKill(hdr.frameId, TIMER_DONE);
        FrameFade(hdr.frameId, 1, 0, NOTICE_FADE, FRAME_FADE_FLAG_DESTROY);
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t GmPromotionProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const GmPromotion * promotion = data ? *(const GmPromotion * const *)data : nullptr;
        FrameSetUserData(hdr.frameId, promotion ? promotion->kind : 0);
    }
    return FrameDefProc(hdr, data, result);
}
