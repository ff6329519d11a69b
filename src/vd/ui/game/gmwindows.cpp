// The windows and services other parts of the interface own (see gmwindows.h): least
// forms.
#include "vd/ui/game/gmwindows.h"
#include "base/rtl/handle.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/char/charskill.h"
#include "vd/const/constskill.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/ui/game/gmcontext.h"
#include "vd/ui/uiframequeue.h"
#include "vd/ui/uitip.h"
#include <algorithm>

namespace {

// An empty frame under the window's name; having nothing to click, it lets the mouse
// through to the world behind it.
uint32_t EmptyWindow (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t AtnMainProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmHairStyleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t GmMercenaryRosterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t ObSelectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t PtBattleGuideProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t SalvageProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}

uint32_t ObAutoProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return EmptyWindow(hdr, data, result);
}
