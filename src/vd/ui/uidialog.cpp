// The plain dialogs over the engine's message dialog (see uilocal.h).
#include "vd/ui/uilocal.h"
#include "base/rtl/err.h"
#include "engine/controls/dlgmsg.h"

namespace {

const uint32_t UI_DLG_STYLES = FRAME_STYLE_CENTERED;     // centred and modal

} // namespace

// Shared procedure for dialogs built on the message dialog. The caller supplies the button styles
// and a table that translates the message dialog's notifications into its own; what is not handled
// here goes on to FrameDefProc.
uint32_t UiDlgBaseProc (const FrameMsgHdr & hdr, void * data, void * result, uint32_t buttonStyles,
                        const UiDlgRemap remaps[], unsigned remapCount) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
            base->baseProc = DlgMsgProc;
            *base->styles |= buttonStyles | UI_DLG_STYLES;
            return 0;
        }
        case FRAME_MSG_CREATED:
            // A label is sent just for a button the frame's styles include. The case then breaks,
            // so FrameDefProc sees the creation as well.
            if (hdr.styles & DLG_MSG_STYLE_BUTTON5)
                FrameSendMsg(hdr.frameId, DLG_MSG_MSG_LABEL5, (void *)TextFromId(UI_TEXT_OK), nullptr);
            if (hdr.styles & DLG_MSG_STYLE_BUTTON2)
                FrameSendMsg(hdr.frameId, DLG_MSG_MSG_LABEL2, (void *)TextFromId(UI_TEXT_CANCEL), nullptr);
            break;
        case FRAME_MSG_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // The first matching row wins. The parent gets the translated id with both values
            // unchanged, and the original notification goes no further; one without a row is left
            // to FrameDefProc.
            for (unsigned i = 0; i < remapCount; ++i) {
                if (notify.notifyId != remaps[i].from)
                    continue;
                if (result)
                    *(uint32_t *)result = 1;
                FrameNotifyParent(hdr.frameId, remaps[i].to, notify.value1, notify.value2);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

void UiDlgSetBaseText (void * baseClassData, const wchar_t coded[]) {
    // The message dialog reads its create param while the frame is being created, before
    // any other dialog can be: one holder serves them all.
    static const wchar_t * s_baseParam[1];
    s_baseParam[0] = coded;
    ((FrameMsgBaseClass *)baseClassData)->baseParam = s_baseParam;
}

FrameId UiDlgCreate (FrameId parent, uint32_t childCode, uint32_t styles, FrameProc proc, const wchar_t coded[]) {
    // A one-entry array, because the create param is a pointer to the text's pointer. It lives on
    // this stack frame and is gone once the function returns.
    const wchar_t * param[1] = { coded };
    return FrameCreate(parent, styles, childCode, proc, param, nullptr);
}
