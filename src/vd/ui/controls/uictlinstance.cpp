// Control objects (see uictlinstance.h).
#include "vd/ui/controls/uictlinstance.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "engine/frame/frameservice.h"

namespace {

// Allocations are charged to the header that declares the template.
const char INSTANCE_FILE[] = "vd/ui/controls/uictlinstance.h";

} // namespace

// The slot holds a UiCtlInstance pointer, not a T pointer: UiCtlInstanceProc converts before it
// stores. The cast back from void * is therefore exact for any control class, and a caller that
// needs the concrete type must static_cast from the result.
UiCtlInstance * UiCtlInstanceGet (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param);
    void * ptr = *hdr.param;
    ASSERT(ptr);
    return (UiCtlInstance *)ptr;
}

// Called before the new object is allocated, so a second creation stops here while the first
// object's pointer is still in the slot and not yet overwritten.
void UiCtlInstanceCheckEmpty (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param);
    ASSERT(!*hdr.param);
}

// Raw storage without a constructor call; UiCtlInstanceProc builds the T in it with placement new.
void * UiCtlInstanceAlloc (size_t bytes) {
    return MemAlloc(bytes, 0, INSTANCE_FILE, __LINE__);
}

// Gives back storage alone. The concrete destructor must have run first, since nothing here knows
// the object's type.
void UiCtlInstanceFree (void * object) {
    MemFree(object);
}

// The choice between closing and destroying travels in the timer id: UiCtlInstanceEndSoon reads it
// back from the timer message. The delay is 0, so just the current message is left to finish.
void UiCtlInstance::CloseSoon (bool query) {
    FrameShow(m_frameId, false);
    FrameTimerSet(m_frameId, query ? UI_CTL_TIMER_CLOSE_SOON : UI_CTL_TIMER_DESTROY_SOON, 0);
}

bool UiCtlInstanceEndSoon (const FrameMsgHdr & hdr, const void * data) {
    // A timer message without data counts as code 0, which matches neither reserved id, so it goes
    // on to the object like any other timer.
    const uint32_t code = data ? ((const FrameMsgTimer *)data)->code : 0;
    if (code != UI_CTL_TIMER_DESTROY_SOON && code != UI_CTL_TIMER_CLOSE_SOON)
        return false;
    // The timer is killed while the frame still exists; after FrameDestroy the id would name no
    // frame.
    FrameTimerKill(hdr.frameId, code);
    if (code == UI_CTL_TIMER_CLOSE_SOON)
        FrameClose(hdr.frameId);
    else
        FrameDestroy(hdr.frameId);
    // The object may already be gone here, destroyed by the nested destroy message. The caller
    // must return without touching the slot or the object.
    return true;
}

uint32_t UiCtlInstance::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceDispatch(this, hdr, data, result);
}

// One handler at most runs per message, and it gets just the pointers its message uses.
uint32_t UiCtlInstanceDispatch (UiCtlInstance * object, const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER_TICK:   object->OnFrameRender(data);    break;
        case FRAME_MSG_TICK:          object->OnFrameTick(data);      break;
        case FRAME_MSG_CONTENT:       object->OnContent(data);        break;
        case FRAME_MSG_CHAR:          object->OnChar(data);           break;
        case FRAME_MSG_CLOSE_QUERY:   object->OnCloseQuery(result);   break;
        case FRAME_MSG_RENDER:        object->OnPaint(data);          break;
        case FRAME_MSG_CREATE:        object->OnCreate(data);         break;
        // The object outlives this call: UiCtlInstanceProc runs the destructor after OnMsg has
        // returned, so FrameDefProc below still runs with a live object.
        case FRAME_MSG_DESTROY:       object->OnDestroy();            break;
        case FRAME_MSG_ENABLED:       object->OnEnable(data);         break;
        case FRAME_MSG_INSETS:        object->OnInsets(result);       break;
        case FRAME_MSG_KEY_DOWN:      object->OnKeyDown(data);        break;
        case FRAME_MSG_KEY_REMAP:     object->OnKeyRemap();           break;
        case FRAME_MSG_FONT_SET:      object->OnFontChange(data);     break;
        case FRAME_MSG_BUTTON_DOWN:   object->OnButtonDown(data);     break;
        case FRAME_MSG_MOUSE_OVER:    object->OnMouseOver(data);      break;
        case FRAME_MSG_MOUSE_MOVE:    object->OnMouseMove(data);      break;
        case FRAME_MSG_BUTTON_UP:     object->OnButtonUp(data);       break;
        case FRAME_MSG_POSTED_EVENT:  object->OnNetEvent(data);       break;
        case FRAME_MSG_CHILD_NOTIFY:  object->OnChildNotify(data);    break;
        case FRAME_MSG_NOTIFY:        object->OnNotify(data, result); break;
        case FRAME_MSG_PLACED:        object->OnMoved(data);          break;
        case FRAME_MSG_BEFORE_DRAW:   object->OnRenderElapsed(data);  break;
        case FRAME_MSG_CUSTOM_DRAW:   object->OnDrawCustom(data);     break;
        case FRAME_MSG_SHOWN:         object->OnShow(data);           break;
        case FRAME_MSG_LAYOUT:        object->OnLayout(data);         break;
        case FRAME_MSG_MEASURE:       object->OnMeasure(data);        break;
        case FRAME_MSG_TEXT_DECODED:  object->OnDecodedText(data);    break;
        case FRAME_MSG_TIMER:         object->OnTimer(data);          break;
        default:                      break;     // no handler: straight to the default procedure
    }
    // Works from hdr alone and does not read object again after the handler.
    return FrameDefProc(hdr, data, result);
}
