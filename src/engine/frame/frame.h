// Frames: the windows and widgets of the user interface. Every frame is a node of one
// tree under the root frame and is known to all code by its FrameId; the record behind
// an id is private to the frame layer.
//
// A frame's behaviour is its chain of class procedures (FrameProc). Index 0 is the
// deepest base class, the last index the top. A message sent to a frame reaches the top
// class that is dispatchable (CLASS_FLAG_DISPATCHABLE: from its create message to its
// destroy message); a class passes it on down with FrameDefProc when the classes below
// should see it. FRAME_MSG_CREATE (9) and FRAME_MSG_DESTROY (11) reach every class
// directly, base first on creation and top first on destruction, and never go down.
//
// Ids: 0 means none, or the root where a parent is taken. A destroyed frame's id stays
// invalid until the next frame tick and is then reused, the last freed first, so an id
// read from a message during a turn never names a frame created in that turn.
//
// Contract: game thread only (the thread of the client's event context); no locks.
// Every public function asserts "frameId" for a zero id (where a parent is taken, 0 is
// the root) and "Validate(id)" for an id that is not live; none returns an error code.
// FrameIsValid and FrameDestroy accept dead ids. A procedure may create, destroy,
// subscribe and unsubscribe frames while it handles any message: every loop that
// sends messages checks its ids again after each one.
#pragma once
#include <cstdint>

typedef uint32_t FrameId;

// The header passed to a class procedure, built for every call.
struct FrameMsgHdr {
    FrameId  frameId;       // 0 for the class-wide messages 4, 5 and 6
    uint32_t msgId;
    void **  param;         // the receiving class's param slot (null for 4, 5, 6): a class
                            // keeps its per-frame object there from message 9 to message 11
    uint32_t styles;        // the frame's style word
    uint32_t classFlags;    // the receiving class's flags
    uint32_t reserved;      // the receiving class's index in the chain (FrameDefProc's start)
};

// A class procedure. Answers a u32; procedures that answer through the result pointer
// return 0. Unhandled messages go down the chain only through FrameDefProc.
typedef uint32_t (* FrameProc) (const FrameMsgHdr & hdr, void * data, void * result);

// Class flags: bit 31 belongs to the frame layer, the others to the procedures.
const uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000;

//===========================================================================
// Message ids. Engine messages 1..69 are sent by the frame layer and its parts only;
// frame-specific messages start at FRAME_MSG_EX and are numbered by each procedure.
// "Value" means that the data pointer itself carries the number.
//===========================================================================
const uint32_t FRAME_MSG_CONTENT         = 1;   // content request: add an element to a content layer
const uint32_t FRAME_MSG_ACTIVATE        = 2;   // value 1 activated, 0 deactivated
const uint32_t FRAME_MSG_CHAR            = 3;
const uint32_t FRAME_MSG_BASE_CLASS      = 4;   // FrameMsgBaseClass; frame id 0
const uint32_t FRAME_MSG_CLASS_REGISTER  = 5;   // frame id 0; once per procedure
const uint32_t FRAME_MSG_CLASS_SHUTDOWN  = 6;   // frame id 0; once per procedure, after the last frame
const uint32_t FRAME_MSG_CLOSE_QUERY     = 7;   // result: uint32_t veto flag
const uint32_t FRAME_MSG_RENDER          = 8;
const uint32_t FRAME_MSG_CREATE          = 9;   // data: address of this class's create param
const uint32_t FRAME_MSG_CREATED         = 10;  // to the top dispatchable class
const uint32_t FRAME_MSG_DESTROY         = 11;
const uint32_t FRAME_MSG_ENABLED         = 12;  // value: new enabled state
const uint32_t FRAME_MSG_CLICK_REQUEST   = 15;
const uint32_t FRAME_MSG_INSETS          = 19;
const uint32_t FRAME_MSG_HIT_CLIENT      = 20;
const uint32_t FRAME_MSG_HIT_FRAME       = 21;
const uint32_t FRAME_MSG_IME_FIRST       = 22;  // 22..29: input-method messages
const uint32_t FRAME_MSG_IME_LAST        = 29;
const uint32_t FRAME_MSG_KEY_DOWN        = 30;
const uint32_t FRAME_MSG_FOCUS           = 31;  // value 1 gained, 0 lost
const uint32_t FRAME_MSG_KEY_UP          = 32;
const uint32_t FRAME_MSG_OPACITY         = 33;
const uint32_t FRAME_MSG_BUTTON_DOWN     = 34;
const uint32_t FRAME_MSG_MOUSE_OVER      = 35;  // value 1 entered, 0 left
const uint32_t FRAME_MSG_DRAG_END        = 36;
const uint32_t FRAME_MSG_DRAG_MOVE       = 37;
const uint32_t FRAME_MSG_DROP            = 38;
const uint32_t FRAME_MSG_DROP_HOVER      = 39;  // value 1 entered, 0 left
const uint32_t FRAME_MSG_DROP_QUERY      = 40;
const uint32_t FRAME_MSG_MOUSE_TRACK     = 41;
const uint32_t FRAME_MSG_MOUSE_MOVE      = 42;
const uint32_t FRAME_MSG_MOUSE_RELATIVE  = 43;
const uint32_t FRAME_MSG_BUTTON_UP       = 44;
const uint32_t FRAME_MSG_WHEEL           = 45;
const uint32_t FRAME_MSG_CHILD_NOTIFY    = 46;  // to the parent: FrameNotifyMsg
const uint32_t FRAME_MSG_NOTIFY          = 47;  // to the raising frame: FrameNotifyMsg; result: its handled field
const uint32_t FRAME_MSG_PLACED          = 48;
const uint32_t FRAME_MSG_CUSTOM_DRAW     = 49;
const uint32_t FRAME_MSG_SHOWN           = 50;  // value: new shown state
const uint32_t FRAME_MSG_LAYOUT          = 51;
const uint32_t FRAME_MSG_MEASURE         = 52;
const uint32_t FRAME_MSG_TEXT_STYLE      = 53;
const uint32_t FRAME_MSG_TEXT_DECODED    = 54;
const uint32_t FRAME_MSG_TIMER           = 55;
const uint32_t FRAME_MSG_MOVE_BEGIN      = 56;
const uint32_t FRAME_MSG_MOVE_END        = 57;
const uint32_t FRAME_MSG_SIZE_BEGIN      = 58;
const uint32_t FRAME_MSG_SIZE_END        = 59;
// Engine broadcasts, delivered to subscribers.
const uint32_t FRAME_MSG_RENDER_TICK     = 60;  // {smoothed s, raw s (floats), render result}
const uint32_t FRAME_MSG_TICK            = 61;  // {smoothed s, raw s (floats)}
const uint32_t FRAME_MSG_IME_LANGUAGE    = 62;
const uint32_t FRAME_MSG_KEY_REMAP       = 63;
const uint32_t FRAME_MSG_FONT_SET        = 64;
const uint32_t FRAME_MSG_MOUSE_FRAME     = 65;
const uint32_t FRAME_MSG_POSTED_EVENT    = 66;
const uint32_t FRAME_MSG_BEFORE_DRAW     = 67;
const uint32_t FRAME_MSG_AFTER_DRAW      = 68;
const uint32_t FRAME_MSG_SCREEN_SIZE     = 69;  // no data; only when the size in pixels changed
const uint32_t FRAME_MSG_EX              = 70;  // first frame-specific message
const uint32_t FRAME_MSG_GAME            = 0x10000000;  // + n: the game's global messages
const uint32_t FRAME_MSG_STORE           = 0x20000000;  // + n: the store's global messages

// Notification ids (FrameNotifyMsg::notifyId). 1-5 are raised by the frame layer.
const uint32_t FRAME_NOTIFY_CLOSE        = 1;   // close requested; value2 = address of the uint32_t veto flag
const uint32_t FRAME_NOTIFY_CREATED      = 2;
const uint32_t FRAME_NOTIFY_DESTROYING   = 3;
const uint32_t FRAME_NOTIFY_RECT         = 4;   // rectangle changed
const uint32_t FRAME_NOTIFY_CLICKED      = 5;
const uint32_t FRAME_NOTIFY_EX           = 6;   // first control notification (by convention 6 done, 7 cancel)

// Style bits read by the frame layer itself; the others belong to the procedures.
const uint32_t FRAME_STYLE_HIDDEN        = 0x1;     // starts hidden
const uint32_t FRAME_STYLE_DISABLED      = 0x2;     // starts disabled
const uint32_t FRAME_STYLE_POPUP         = 0x20;    // top-level window: own activation order
const uint32_t FRAME_STYLE_OVERLAY       = 0x400;

// Relations of FrameGetRelative: creation (child) order and depth (layer) order.
const unsigned FRAME_REL_DEPTH_FIRST     = 0;
const unsigned FRAME_REL_CHILD_FIRST     = 1;
const unsigned FRAME_REL_DEPTH_NEXT      = 2;
const unsigned FRAME_REL_CHILD_LAST      = 3;
const unsigned FRAME_REL_DEPTH_PREV      = 4;
const unsigned FRAME_REL_CHILD_NEXT      = 5;
const unsigned FRAME_REL_CHILD_PREV      = 6;
const unsigned FRAME_REL_DEPTH_LAST      = 7;
const unsigned FRAME_RELATIONS           = 8;

// FrameSetSiblingOrder modes.
const unsigned FRAME_ORDER_AFTER         = 0;       // after the sibling, or first without one
const unsigned FRAME_ORDER_BEFORE        = 1;       // before the sibling, or last without one

// Data of FRAME_MSG_BASE_CLASS: a class names its base by filling the three outputs,
// and may OR bits into the new frame's styles.
struct FrameMsgBaseClass {
    FrameId    parentId;    // 0 when the new frame has no parent
    uint32_t * styles;
    void *     createParam; // this class's create param
    FrameProc  baseProc;    // out: the base class, null for none
    uint32_t   baseFlags;   // out: the base class's flags (never CLASS_FLAG_DISPATCHABLE)
    void *     baseParam;   // in/out: the base class's create param, this class's at first
};

// Data of FRAME_MSG_NOTIFY and FRAME_MSG_CHILD_NOTIFY. The values are pointer-sized:
// some notifications pass addresses.
struct FrameNotifyMsg {
    FrameId   childId;      // the raising frame
    uint32_t  childCode;
    uint32_t  notifyId;
    uintptr_t value1;
    uintptr_t value2;
    uint32_t  handled;      // set by the raising frame's message 47 to keep it from the parent
};

// A rectangle in interface units; y grows upward and (x0, y0) is the lower-left corner.
struct FrameRectF {
    float x0, y0, x1, y1;
};

// Data of a control's text-draw message, so that a class above it may draw the text.
struct FrameTextDrawMsg {
    const wchar_t * text;
    int             length;         // characters; -1 up to the terminator
    FrameRectF      rect;
    uint32_t        formatFlags;    // alignment flags of the text layout
    uint32_t        drawFlags;
    uint32_t        value;          // the control's own
    const void *    layout[2];      // passed through to the text layout
};

//===========================================================================
// Creation and destruction
//===========================================================================
// Creates a frame under parentId (0 = the root) complete in one call: every class has
// had message 9 (base first), the parent has been notified (2) and the top class has
// had message 10 when it returns. name (optional) is matched case-insensitively.
FrameId FrameCreate (FrameId parentId, uint32_t styles, uint32_t childCode, FrameProc frameProc,
    void * createParam, const wchar_t name[]);
// The frame and its subtree, depth first, last child first. Nothing for an id that is
// no longer valid. Asserts when the frame's creation has not finished.
void    FrameDestroy (FrameId frameId);
void    FrameDestroyChildren (FrameId frameId);
// Close query (7), then notification 1; destroys the frame unless either vetoes.
void    FrameClose (FrameId frameId);

bool    FrameIsValid (FrameId frameId);         // no assertion; false for 0
void    FrameValidate (FrameId frameId);        // asserts the id, nothing else

//===========================================================================
// Class chain
//===========================================================================
// Passes a message to the next class below hdr.reserved that has a procedure and
// answers what it answered; 0 at the bottom and for frame id 0 or a dead frame.
// Messages 9 and 11 are not passed on.
uint32_t FrameDefProc (const FrameMsgHdr & hdr, void * data, void * result);
// Appends a class on top (message 9 with a null create param) and returns its index.
unsigned FrameAddClass (FrameId frameId, FrameProc proc, uint32_t flags);
// Replaces the class at index, whose param slot must be empty: message 11 to the old
// procedure, then message 9 to the new one (none for a null proc: an empty slot).
void     FrameSetClass (FrameId frameId, unsigned index, FrameProc proc, uint32_t flags);
void     FramePopClass (FrameId frameId, unsigned index);   // the top only; no message
// flags = set | (flags & ~clear) for every class with that procedure.
void     FrameSetClassFlags (FrameId frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear);
bool     FrameHasClass (FrameId frameId, FrameProc proc);
uint32_t FrameTestStyles (FrameId frameId, uint32_t mask);

//===========================================================================
// Messages
//===========================================================================
// To the top dispatchable class; its answer, 0 when no class is dispatchable.
// msgId >= FRAME_MSG_EX.
uint32_t FrameSendMsg (FrameId frameId, uint32_t msgId, void * data, void * result);
// Message msgId whose data is a text-draw record built from the arguments.
uint32_t FrameSendTextDrawMsg (FrameId frameId, uint32_t msgId, const wchar_t text[], int length,
    const FrameRectF & rect, uint32_t formatFlags, uint32_t drawFlags, uint32_t value,
    const void * layout0, const void * layout1);
// Message 47 to the frame itself, then, unless it set handled, 46 to its parent.
// notifyId >= FRAME_NOTIFY_EX.
void     FrameNotifyParent (FrameId childId, uint32_t notifyId, uintptr_t value1, uintptr_t value2);
// The frame receives every later broadcast of msgId (engine broadcasts 60-69 too);
// a second subscription is the same as one. Ends with the frame.
void     FrameSubscribeMsg (FrameId frameId, uint32_t msgId);
void     FrameUnsubscribeMsg (FrameId frameId, uint32_t msgId);    // nothing without one
// To each subscriber in subscription order, result passed as given. Subscriptions made
// or ended meanwhile take effect for later broadcasts; a subscriber destroyed meanwhile
// is not called. msgId >= FRAME_MSG_EX.
void     FrameBroadcastMsg (uint32_t msgId, void * data, void * result);

//===========================================================================
// Relations
//===========================================================================
FrameId  FrameGetParent (FrameId frameId);       // the root for top-level frames, 0 for the root
// The earliest-created live child with that code (parentId 0 = the root), 0 for none.
FrameId  FrameGetChild (FrameId parentId, uint32_t childCode);
uint32_t FrameGetChildCode (FrameId frameId);
// The child of frameId related by relation (FRAME_REL_*) to childId, which the next
// and previous relations need; 0 past either end.
FrameId  FrameGetRelative (FrameId frameId, unsigned relation, FrameId childId);
bool     FrameIsAncestor (FrameId frameId, FrameId otherId);   // otherId is frameId or below it
// Siblings are kept in depth order by ascending layer, in insertion order within one.
void     FrameSetLayer (FrameId frameId, int layer);
// Moves the frame in its parent's creation order (FRAME_ORDER_*); siblingId may be 0.
void     FrameSetSiblingOrder (FrameId frameId, unsigned mode, FrameId siblingId);
// Brings the frame's top-level (popup) ancestor to the front and activates it
// (message 2 {0} to the previous front popup, then {1} to it).
void     FrameActivate (FrameId frameId);

//===========================================================================
// State
//===========================================================================
bool     FrameIsDestroying (FrameId frameId);
bool     FrameIsEnabled (FrameId frameId);          // its own disabled bit is clear
// Not disabled itself nor by an ancestor up to the first popup or overlay.
bool     FrameIsEnabledInherited (FrameId frameId);
bool     FrameIsShown (FrameId frameId);            // its own hidden bit is clear
bool     FrameIsVisible (FrameId frameId);          // neither it nor an ancestor hidden, clipped or transparent
bool     FrameIsFocused (FrameId frameId);
bool     FrameIsMouseOver (FrameId frameId);
uint32_t FrameGetUserData (FrameId frameId);        // 0 at creation
void     FrameSetUserData (FrameId frameId, uint32_t value);

// Size of one screen pixel in interface units.
float    FrameGetPixelScale ();
