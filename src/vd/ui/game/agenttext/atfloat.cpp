// The texts over agents in their least form (see agenttext.h): bare frames that remember
// the word their creator reads back.
#include "vd/ui/game/agenttext/agenttext.h"

namespace {

// The first word of the create param (the agent of every record here), 0 without one.
uint32_t CreateWord (void * data, unsigned index) {
    const void * param = data ? *(void * const *)data : nullptr;
    return param ? ((const uint32_t *)param)[index] : 0;
}

uint32_t KeepWord (const FrameMsgHdr & hdr, void * data, void * result, unsigned index) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetUserData(hdr.frameId, CreateWord(data, index));
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t AtFloatProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return KeepWord(hdr, data, result, 0);
}

uint32_t AtFloatNumberProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return KeepWord(hdr, data, result, 0);
}

uint32_t AtModelTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return KeepWord(hdr, data, result, 0);
}

uint32_t AtBubbleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId != FRAME_MSG_CREATE)
        return FrameDefProc(hdr, data, result);
    const AtBubble * bubble = data ? *(const AtBubble * const *)data : nullptr;
    FrameSetUserData(hdr.frameId, bubble ? bubble->ms : 0);
    return FrameDefProc(hdr, data, result);
}

uint32_t AtNameTagProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return KeepWord(hdr, data, result, 0);
}

uint32_t AtPartyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return KeepWord(hdr, data, result, 0);
}
