// The network wait dialog's least form (see dialog.h).
#include "vd/ui/dialog/dialog.h"
#include "engine/controls/dlgmsg.h"
#include "vd/ui/uilocal.h"

uint32_t DlgNetCancelProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiDlgBaseProc(hdr, data, result, DLG_MSG_STYLE_BUTTON2, nullptr, 0);
}

FrameId DlgNetCancelCreate (FrameId parent, uint32_t childCode) {
    return UiDlgCreate(parent, childCode, 0, DlgNetCancelProc, TextFromId(DLG_NET_CANCEL_TEXT));
}
