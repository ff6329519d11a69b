// The game's message dialog (see uictl.h).
#include "vd/ui/controls/uictl.h"
#include "engine/controls/dlgmsg.h"
#include "vd/ui/uilocal.h"

uint32_t UiCtlMsgDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == DLG_MSG_MSG_CLASSES) {
        *(DlgMsgClasses *)result = { UiCtlBtnProc, UiCtlViewProc };
        return 0;
    }
    const uint32_t answer = UiDlgBaseProc(hdr, data, result, 0, nullptr, 0);
    if (hdr.msgId == FRAME_MSG_BASE_CLASS)
        *((FrameMsgBaseClass *)data)->styles &= ~DLG_MSG_STYLE_ICON_MASK;
    return answer;
}
