// The key capture field (see dlgkeycapture.h).
#include "vd/ui/dialog/dlgkeycapture.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frametext.h"
#include "vd/const/constui.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

// Turns an edit box into a field that catches single key presses. KeyDown either consumes a press,
// telling the parent and asking for the key's name, or leaves it to the edit box. The name comes
// back as a decoded-text message, which fills the field. Gaining or losing the focus registers or
// releases the keys that other frames would otherwise take.
const uint32_t KEY_CANCEL          = 9;
const uint32_t KEY_TAB             = 20;
const uint32_t KEY_ENTER           = 22;
const uint32_t KEY_BACKSPACE       = 18;
const uint32_t KEY_OTHER           = 116;       // a key the platform cannot name
const uint32_t KEY_COMMAND_FIRST   = 32;        // keys that registrations take from the focus
const uint32_t KEY_COMMAND_LAST    = 43;

bool FieldHoldsText (FrameId frameId) {
    uint32_t length = 0;
    FrameSendMsg(frameId, CTL_EDIT_MSG_GET_LENGTH, nullptr, &length);
    return length != 0;
}

// The two halves must name the same keys with the same priorities, so that each registration made
// on focus is released when it is lost.
void RegisterKeys (FrameId frameId, bool focused) {
    if (focused) {
        FrameRegisterKey(frameId, KEY_CANCEL, FRAME_KEY_PRIORITY);
        for (uint32_t key = KEY_COMMAND_FIRST; key <= KEY_COMMAND_LAST; ++key)
            FrameRegisterKey(frameId, key, FRAME_KEY_ANY_MODIFIERS);
        return;
    }
    FrameUnregisterKey(frameId, KEY_CANCEL, FRAME_KEY_PRIORITY);
    for (uint32_t key = KEY_COMMAND_FIRST; key <= KEY_COMMAND_LAST; ++key)
        FrameUnregisterKey(frameId, key, FRAME_KEY_ANY_MODIFIERS);
}

// True when the key was taken here; false sends it on to the edit box.
bool KeyDown (FrameId frameId, uint32_t key) {
    const bool filled = FieldHoldsText(frameId);
    // In an empty field these keys are captured like others. Once a key is shown they go to the
    // edit box: a first Tab is captured, a second is passed on.
    if ((key == KEY_CANCEL || key == KEY_TAB || key == KEY_ENTER) && filled)
        return false;
    // Consumed without a notification, so the field and the parent keep the previous key.
    if (key == KEY_OTHER)
        return true;
    // Backspace in an empty field falls through and is captured as a key itself.
    if (key == KEY_BACKSPACE && filled) {
        CtlEditSetText(frameId, L"");
        FrameNotifyParent(frameId, DLG_KEYCAPTURE_NOTIFY_KEY, (uintptr_t)(intptr_t)DLG_KEYCAPTURE_CLEARED, 0);
        return true;
    }
    FrameDecodeText(frameId, ConstKeyGetName(key), key);
    FrameNotifyParent(frameId, DLG_KEYCAPTURE_NOTIFY_KEY, key, 0);
    return true;
}

} // namespace

uint32_t DlgKeyCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlEditBoxProc;
            return 0;
        // Characters are swallowed, or the pressed key's letter would be typed beside its name.
        case FRAME_MSG_CHAR:
            return 0;
        case FRAME_MSG_KEY_DOWN:
            if (KeyDown(hdr.frameId, ((const FrameKeyMsg *)data)->key))
                return 0;
            break;
        case FRAME_MSG_FOCUS:
            // The message data is non-null when the focus arrives and null when it leaves.
            RegisterKeys(hdr.frameId, data != nullptr);
            break;
        case FRAME_MSG_TEXT_DECODED:
            CtlEditSetText(hdr.frameId, ((const FrameMsgTextDecoded *)data)->text);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
