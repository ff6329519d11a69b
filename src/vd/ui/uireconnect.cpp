// The reconnect dialog's least form (see uireconnect.h).
#include "vd/ui/uireconnect.h"
#include "base/rtl/err.h"
#include "engine/controls/dlgmsg.h"
#include "vd/ui/uilocal.h"

uint32_t DlgReconnectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static const UiDlgRemap s_remaps[] = { { DLG_MSG_NOTIFY_BUTTON5, FRAME_NOTIFY_EX } };
    return UiDlgBaseProc(hdr, data, result, DLG_MSG_STYLE_BUTTON5 | DLG_MSG_STYLE_BUTTON2, s_remaps, ARRSIZE(s_remaps));
}

FrameId DlgReconnectCreate (FrameId parent, uint32_t childCode, uint32_t styles, TextId text) {
    return UiDlgCreate(parent, childCode, styles, DlgReconnectProc, TextFromId(text));
}
