// The texts over agents in their least form (see agenttext.h): bare frames that remember
// their agent, the bubbles their milliseconds.
#include "vd/ui/game/agenttext/agenttext.h"

namespace {

// Keeps the first word of the create param (the agent of every record here; 0 without
// one) as the frame's user data.
uint32_t KeepAgent (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const void * param = data ? *(void * const *)data : nullptr;
        FrameSetUserData(hdr.frameId, param ? *(const uint32_t *)param : 0);
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t AtFloatProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return KeepAgent(hdr, data, result);
}

uint32_t AtFloatNumberProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return KeepAgent(hdr, data, result);
}

uint32_t AtModelTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return KeepAgent(hdr, data, result);
}

uint32_t AtBubbleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId != FRAME_MSG_CREATE)
        return FrameDefProc(hdr, data, result);
    const AtBubble * bubble = data ? *(const AtBubble * const *)data : nullptr;
    FrameSetUserData(hdr.frameId, bubble ? bubble->ms : 0);
    return FrameDefProc(hdr, data, result);
}

uint32_t AtNameTagProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return KeepAgent(hdr, data, result);
}

uint32_t AtPartyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return KeepAgent(hdr, data, result);
}
