// The announcement dialog (floating dialog row 7): a server announcement, a coded text
// (the create parameter), in a scrolling text view. A text that is missing or not a
// valid coded string from the server leaves the view empty (logged).
#include "vd/ui/game/gmwindows.h"
#include "base/rtl/log.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/text/text.h"
#include "vd/ui/controls/uictl.h"

namespace {

const uint32_t CHILD_VIEW   = 0;
const uint32_t VIEW_STYLES  = 0x20080;

} // namespace

uint32_t GmAnnouncementProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefDlgProc;
            return 0;
        case FRAME_MSG_CREATE: {
            const wchar_t * text = data ? *(const wchar_t * const *)data : nullptr;
            if (text && !TextValidateCoded(text)) {
                LogMsg(2, "Invalid coded string received from server");
                text = nullptr;
            }
            // The page is made within the view's creation: the text's address outlives it.
            const CtlViewChildParams page = { 0, CtlTextMlProc, text ? (void *)&text : nullptr };
            FrameCreate(hdr.frameId, VIEW_STYLES, CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
