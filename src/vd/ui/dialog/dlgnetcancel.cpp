// The network wait dialog's least form (see dialog.h).
#include "vd/ui/dialog/dialog.h"
#include "engine/controls/dlgmsg.h"
#include "vd/ui/uilocal.h"

uint32_t DlgNetCancelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS)
        UiDlgSetBaseText(data, TextFromId(DLG_NET_CANCEL_TEXT));
    return UiDlgBaseProc(hdr, data, result, DLG_MSG_STYLE_BUTTON2, nullptr, 0);
}
