// The reconnect dialog's least form (see uireconnect.h).
#include "vd/ui/uireconnect.h"
#include "base/rtl/err.h"
#include "engine/controls/dlgmsg.h"
#include "vd/ui/uilocal.h"

uint32_t DlgReconnectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        const DlgReconnectParam * param = (const DlgReconnectParam *)((FrameMsgBaseClass *)data)->createParam;
        ASSERT(param);
        UiDlgSetBaseText(data, param->message);
    }
    static const UiDlgRemap s_remaps[] = { { DLG_MSG_NOTIFY_BUTTON5, FRAME_NOTIFY_EX } };
    return UiDlgBaseProc(hdr, data, result, DLG_MSG_STYLE_BUTTON5 | DLG_MSG_STYLE_BUTTON2, s_remaps, ARRSIZE(s_remaps));
}
