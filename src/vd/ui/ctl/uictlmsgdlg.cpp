// The game's message dialog in its least form (see uictl.h).
#include "vd/ui/ctl/uictl.h"
#include "engine/controls/dlgmsg.h"
#include "vd/ui/uilocal.h"

uint32_t UiCtlMsgDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const uint32_t answer = UiDlgBaseProc(hdr, data, result, 0, nullptr, 0);
    if (hdr.msgId == FRAME_MSG_BASE_CLASS)
        *((FrameMsgBaseClass *)data)->styles &= ~DLG_MSG_STYLE_ICON_MASK;
    return answer;
}
