// The game's message dialog (see uictl.h).
#include "vd/ui/controls/uictl.h"
#include "engine/controls/dlgmsg.h"
#include "vd/ui/uilocal.h"

// Gives the engine's dialog the game's button and view procedures when it asks for them, and
// leaves every other message to the standard dialog base.
uint32_t UiCtlMsgDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == DLG_MSG_MSG_CLASSES) {
        *(DlgMsgClasses *)result = { UiCtlBtnProc, UiCtlViewProc };
        return 0;
    }
    return UiDlgBaseProc(hdr, data, result, 0, nullptr, 0);
}
