// Control objects: the state a game control keeps per frame, as an object with virtual
// message handlers living in its class's param slot.
//
// A control derives from UiCtlInstance, overrides the handlers it needs and passes
// UiCtlInstanceProc<T> (or <T, pre-handler>) to FrameCreate or FrameAddClass:
//     class CMyCtl : public UiCtlInstance {
//         void OnCreate (void * data) override;
//     };
//     FrameCreate(parent, styles, code, UiCtlInstanceProc<CMyCtl>, &param, name);
// The procedure builds a T on message 9 (m_frameId is 0 while the constructor runs and
// set right after; the object is in its slot before OnCreate runs, so children it makes
// may notify it at once), hands every message to the object's OnMsg while it lives (by
// default UiCtlInstanceDispatch: the bound handler, then FrameDefProc) and destroys the
// object after message 11.
//
// A control that answers messages of its own (70 up), or stops one before its base
// classes see it, overrides OnMsg and leaves what it does not answer to
// UiCtlInstance::OnMsg. The pre-handler sees every message first, the class-wide 4, 5
// and 6 among them (they carry no frame and no slot), and those that come while no
// object lives; returning true stops the message there, not even FrameDefProc sees it.
// Messages that arrive while the slot is empty reach only it.
//
// Every window of the game's interface that keeps state keeps it this way; a window
// without state is a plain frame procedure.
//
// Contract: game thread only. A second creation into a full slot asserts "!*hdr.param",
// a header without a slot "hdr.param", an empty slot "ptr".
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include "engine/frame/frame.h"

class UiCtlInstance {
public:
    // No virtual destructor: the template runs the concrete class's destructor.
    UiCtlInstance () = default;
    UiCtlInstance (const UiCtlInstance &) = delete;
    UiCtlInstance & operator= (const UiCtlInstance &) = delete;

    // Every message while the object lives, 9 and 11 included; the answer is the
    // procedure's. By default the bound handler below, then FrameDefProc.
    virtual uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result);

    // In the order of the table that binds them to frame messages; every default does
    // nothing and what a handler returns is ignored.
    virtual void OnFrameRender (void * /*data*/) {}         // 60
    virtual void OnFrameTick (void * /*data*/) {}           // 61
    virtual void OnContent (void * /*data*/) {}             // 1
    virtual void OnChar (void * /*data*/) {}                // 3
    virtual void OnCloseQuery (void * /*result*/) {}        // 7
    virtual void OnPaint (void * /*data*/) {}               // 8
    virtual void OnCreate (void * /*data*/) {}              // 9: the address of the create param
    virtual void OnDestroy () {}                        // 11
    virtual void OnEnable (void * /*data*/) {}              // 12
    virtual void OnInsets (void * /*result*/) {}            // 19
    virtual void OnKeyDown (void * /*data*/) {}             // 30
    virtual void OnKeyRemap () {}                       // 63
    virtual void OnFontChange (void * /*data*/) {}          // 64
    virtual void OnButtonDown (void * /*data*/) {}          // 34
    virtual void OnMouseOver (void * /*data*/) {}           // 35
    virtual void OnMouseMove (void * /*data*/) {}           // 42
    virtual void OnButtonUp (void * /*data*/) {}            // 44
    virtual void OnNetEvent (void * /*data*/) {}            // 66
    virtual void OnChildNotify (void * /*data*/) {}         // 46
    virtual void OnNotify (void * /*data*/, void * /*result*/) {}   // 47: result is the handled field
    virtual void OnMoved (void * /*data*/) {}               // 48
    virtual void OnRenderElapsed (void * /*data*/) {}       // 67
    virtual void OnDrawCustom (void * /*data*/) {}          // 49
    virtual void OnShow (void * /*data*/) {}                // 50
    virtual void OnLayout (void * /*data*/) {}              // 51
    virtual void OnMeasure (void * /*data*/) {}             // 52
    virtual void OnDecodedText (void * /*data*/) {}         // 54
    virtual void OnTimer (void * /*data*/) {}               // 55

    // Hides the window now and ends it at the next turn: for a window whose creation
    // failed (a frame cannot end inside its own creation) or that is asked to close in
    // the middle of a message it is still handling. query: through FrameClose (the close
    // query, then the parent's notification), else destroyed outright. Its timer never
    // reaches OnTimer or OnMsg.
    void CloseSoon (bool query = false);

    FrameId m_frameId = 0;                              // set once, after construction
};

// The timer ids CloseSoon keeps for itself; a class's own timers use others.
const uint32_t UI_CTL_TIMER_DESTROY_SOON = 0xC105E000;
const uint32_t UI_CTL_TIMER_CLOSE_SOON   = 0xC105E001;

// The object of the calling class; asserts "hdr.param" and "ptr".
UiCtlInstance * UiCtlInstanceGet (const FrameMsgHdr & hdr);
// The handler bound to the message, then FrameDefProc, whose answer it returns.
uint32_t        UiCtlInstanceDispatch (UiCtlInstance * object, const FrameMsgHdr & hdr, void * data, void * result);

// A class's pre-handler: true when it answered (in *answer) and the message stops.
typedef bool (* UiCtlPreHandler) (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer);

// Allocation of the objects, with this header as the caller's file.
void * UiCtlInstanceAlloc (size_t bytes);
void   UiCtlInstanceFree (void * object);
// Asserts "!*hdr.param" for a slot that already holds an object.
void   UiCtlInstanceCheckEmpty (const FrameMsgHdr & hdr);
// A timer message of CloseSoon's: the window ends (its object with it) and true.
bool   UiCtlInstanceEndSoon (const FrameMsgHdr & hdr, const void * data);

// The pre-handler's call, none for a class without one.
template <UiCtlPreHandler PRE>
struct TUiCtlPre {
    static bool Run (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
        return PRE(hdr, data, result, answer);
    }
};
template <>
struct TUiCtlPre<nullptr> {
    static bool Run (const FrameMsgHdr &, void *, void *, uint32_t *) { return false; }
};

// A pre-handler for a class whose T::OnClassMsg (hdr, data, result) answers the
// class-wide messages (those without a slot); every other message goes on.
template <class T>
bool UiCtlClassMsgPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (hdr.param)
        return false;
    *answer = T::OnClassMsg(hdr, data, result);
    return true;
}

// A pre-handler that names BASE the class's base procedure.
template <FrameProc BASE>
bool UiCtlBasePre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    ((FrameMsgBaseClass *)data)->baseProc = BASE;
    *answer = 0;
    return true;
}

template <class T, UiCtlPreHandler PRE = nullptr>
uint32_t UiCtlInstanceProc (const FrameMsgHdr & hdr, void * data, void * result) {
    uint32_t preAnswer = 0;
    if (TUiCtlPre<PRE>::Run(hdr, data, result, &preAnswer))
        return preAnswer;
    if (hdr.msgId == FRAME_MSG_CREATE) {
        UiCtlInstanceCheckEmpty(hdr);
        UiCtlInstance * object = new (UiCtlInstanceAlloc(sizeof(T))) T;
        *hdr.param = object;
        UiCtlInstanceGet(hdr)->m_frameId = hdr.frameId;
    }
    if (!hdr.param || !*hdr.param)
        return 0;
    if (hdr.msgId == FRAME_MSG_TIMER && UiCtlInstanceEndSoon(hdr, data))
        return 0;
    const uint32_t answer = UiCtlInstanceGet(hdr)->OnMsg(hdr, data, result);
    if (hdr.msgId == FRAME_MSG_DESTROY) {
        T * object = static_cast<T *>(UiCtlInstanceGet(hdr));
        object->~T();
        UiCtlInstanceFree(object);
        *hdr.param = nullptr;
    }
    return answer;
}
