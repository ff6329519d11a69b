// Control conventions: what every control of the control library shares.
//
// A control is a frame class procedure. It keeps one instance object per frame in its
// class's param slot, from message 9 (create) to message 11 (destroy) (CtlInstanceGet
// below reads it). Its public operations are control messages numbered from
// FRAME_MSG_EX (70) upward, the same number meaning different things to different
// controls; the generic senders below send them by the shape of what they pass. A
// control draws its pieces by asking its own frame for them (content requests with a
// non-zero part selector, text-draw records), so that a skin class pushed above it
// can replace any piece.
//
// CtlDefProc is the base of every control: Tab and Shift+Tab move the keyboard focus
// among the focus stops (style CTL_STYLE_FOCUS_STOP) of the nearest dialog above, and a
// click focuses a focus stop. CtlDefDlgProc belongs in a dialog frame's chain: it gives
// the focus to the first stop when the dialog is activated, clicked or focused from
// outside, and enables or disables all its controls with it.
//
// Contract: game thread only. Misuse asserts (a wrong class on create, a zero frame id
// in the focus walk).
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Style bits this module reads; the others belong to the individual controls.
const uint32_t CTL_STYLE_FOCUS_STOP = 0x1000;   // Tab reaches it and a click focuses it

// Key codes and modifier words that controls test.
const uint32_t CTL_KEY_ESCAPE       = 9;
const uint32_t CTL_KEY_ENTER        = 20;
const uint32_t CTL_KEY_SPACE        = 21;
const uint32_t CTL_KEY_TAB          = 22;
const uint32_t CTL_KEY_NUMPAD_ENTER = 105;
const uint32_t CTL_MODIFIER_NONE    = 0;
const uint32_t CTL_MODIFIER_SHIFT   = 4;

//===========================================================================
// Default procedures
//===========================================================================
// Base of every control (its base is FrameDefaultProc). A background request (part
// selector 0) ends here unanswered; other parts go on down to the placeholder.
uint32_t CtlDefProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t CtlDefDlgProc (const FrameMsgHdr & hdr, void * data, void * result);

// The instance in the receiving class's slot; asserts that the slot exists and holds one.
void * CtlInstanceGet (const FrameMsgHdr & hdr);

//===========================================================================
// Focus walk
//===========================================================================
const uint32_t CTL_FOCUS_BACKWARD   = 0x1;
const uint32_t CTL_FOCUS_SKIP_START = 0x2;      // leave out the start frame and its subtree

// Answers non-zero to end the walk.
typedef uint32_t (* CtlFocusVisitor) (FrameId frameId, void * userData);

// Walks the controls of the dialog that holds startId, children before their parent,
// in sibling order (reversed backward), climbing out of nested containers and wrapping
// at the dialog. Each candidate (a control that is enabled up to its first popup or
// overlay and visible) is offered to visitor until one answers non-zero; answers that
// value, startId when the walk came back around to it, 0 when it ran out (or for a
// startId of 0).
uint32_t CtlFocusStep (FrameId startId, uint32_t flags, CtlFocusVisitor visitor, void * userData);
// The visitor of the default procedures: a focus stop takes the focus and ends the walk.
uint32_t CtlFocusTry (FrameId frameId, void * userData);

//===========================================================================
// Senders. Each sends one message with FrameSendMsg and answers what it answered,
// unless an answer word is named. "Value" passes the number as the data pointer itself.
//===========================================================================
// No data.
uint32_t CtlSendMsg70 (FrameId frameId);
uint32_t CtlSendMsg72 (FrameId frameId);
uint32_t CtlSendMsg73 (FrameId frameId);
uint32_t CtlSendMsg79 (FrameId frameId);
// One value or pointer as the data; no result.
uint32_t CtlSendMsg71Value (FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg72Value (FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg73Value (FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg74Value (FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg75Value (FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg76Ptr (FrameId frameId, const void * ptr);
uint32_t CtlSendMsg77Value (FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg78Ptr (FrameId frameId, const void * ptr);
uint32_t CtlSendMsg79Ptr (FrameId frameId, const void * ptr);
uint32_t CtlSendMsg80Value (FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg81Value (FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg82Value (FrameId frameId, uintptr_t value);
uint32_t CtlSendMsg83Ptr (FrameId frameId, const void * ptr);
// Data {a, b}; the result pointer is passed on as given.
struct CtlMsgPair {
    uint32_t a, b;
};
uint32_t CtlSendMsg71Pair (FrameId frameId, uint32_t a, void * result, uint32_t b);
uint32_t CtlSendMsg72Pair (FrameId frameId, uint32_t a, void * result, uint32_t b);
uint32_t CtlSendMsg83Pair (FrameId frameId, uint32_t a, uint32_t b);
// Data {a, b, c}.
struct CtlMsgTriple {
    uint32_t a, b, c;
};
uint32_t CtlSendMsg77Triple (FrameId frameId, uint32_t a, uint32_t b, uint32_t c);
// Data {value, answer} with the answer preset to 0; answers it.
struct CtlMsgValueAnswer {
    uint32_t value;
    uint32_t answer;
};
uint32_t CtlGetMsg78Rec (FrameId frameId, uint32_t value);
// Data points to the caller's argument list (a va_list): the receiver reads the
// arguments after the frame id with va_arg from it, in order.
uint32_t CtlSendMsg73Args (FrameId frameId, ...);
uint32_t CtlSendMsg76Args (FrameId frameId, ...);
uint32_t CtlSendMsg80Args (FrameId frameId, ...);
// Data: a copy of the five words; the answer word starts as the first of them and is
// answered, so the first word comes back when no class answers.
struct CtlMsgFive {
    uint32_t words[5];
};
uint32_t CtlSendMsg70Rec (FrameId frameId, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4);
// Gets: the result points to the answer word, which the control must write.
uint32_t CtlGetMsg71 (FrameId frameId);
uint32_t CtlGetMsg72 (FrameId frameId);
uint32_t CtlGetMsg73 (FrameId frameId);
uint32_t CtlGetMsg77 (FrameId frameId);
// Gets with a value as the data.
uint32_t CtlGetMsg74Value (FrameId frameId, uintptr_t value);
uint32_t CtlGetMsg75Value (FrameId frameId, uintptr_t value);
uint32_t CtlGetMsg76Value (FrameId frameId, uintptr_t value);
uint32_t CtlGetMsg78Value (FrameId frameId, uintptr_t value);
// Gets whose answer word is preset to 0: 0 when no class answers.
uint32_t CtlGetMsg70OrZero (FrameId frameId);
uint32_t CtlGetMsg71OrZero (FrameId frameId);
uint32_t CtlGetMsg72OrZero (FrameId frameId);
uint32_t CtlGetMsg73OrZero (FrameId frameId);
uint32_t CtlGetMsg74OrZero (FrameId frameId);
// The same with the answer word as the data and no result.
uint32_t CtlGetMsg74DataOrZero (FrameId frameId);
uint32_t CtlGetMsg76DataOrZero (FrameId frameId);
