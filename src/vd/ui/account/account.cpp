// The account screens' dialog for an ended session (see account.h).
#include "vd/ui/account/account.h"
#include "engine/controls/dlgmsg.h"
#include "vd/ui/uilocal.h"

// Sets the dialog's text on the base-class message, then passes every message, that one included,
// to UiDlgBaseProc with two buttons, button 5's notification being remapped to FRAME_NOTIFY_EX.
uint32_t AccountRetryDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static const UiDlgRemap s_remaps[] = { { DLG_MSG_NOTIFY_BUTTON5, FRAME_NOTIFY_EX } };
    static const TextId TEXT_SESSION_ENDED = 1272;
    if (hdr.msgId == FRAME_MSG_BASE_CLASS)
        UiDlgSetBaseText(data, TextFromId(TEXT_SESSION_ENDED));
    return UiDlgBaseProc(hdr, data, result, DLG_MSG_STYLE_BUTTON5 | DLG_MSG_STYLE_BUTTON2, s_remaps, ARRSIZE(s_remaps));
}
