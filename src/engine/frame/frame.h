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
const uint32_t FRAME_NOTIFY_CLICKED      = 5;   // value1 = address of the press's FrameMouseMsg
const uint32_t FRAME_NOTIFY_EX           = 6;   // first control notification (by convention 6 done, 7 cancel)

// Style bits read by the frame layer itself; the others belong to the procedures.
const uint32_t FRAME_STYLE_HIDDEN        = 0x1;     // starts hidden
const uint32_t FRAME_STYLE_DISABLED      = 0x2;     // starts disabled
const uint32_t FRAME_STYLE_DIM           = 0x10;    // darkens the screen behind it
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
// Frames alive, the root among them (walks them: for diagnostics, not every frame).
unsigned FrameGetLiveCount ();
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
// A control that wraps another frame hands it a focus change it heard (message 31)
// the way FrameSendMsg sends: to the frame's top dispatchable class. msgId is 31 or
// from FRAME_MSG_EX up.
uint32_t FrameForwardMsg (FrameId frameId, uint32_t msgId, void * data, void * result);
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

//===========================================================================
// Content
//
// A frame draws with graphics models kept in ten content layers. Invalidating layers
// only marks them; at the next render the frame gets message 1 (when layer 0 is
// rebuilt) and message 8, and adds models to the layers named in the render record,
// from within that message only. Layers 0-3 and 9 draw clipped to the parent's clip
// rectangle, layers 4-8 to the frame's own; layer 7 shows only while the frame has the
// keyboard focus and blinks with it. A frame's models take its opacity times its
// ancestors' (up to the first popup or overlay); a frame in the custom-opacity state
// gets message 33 with the opacity instead.
//===========================================================================
struct GrModelHandle;

// Data of FRAME_MSG_RENDER.
struct FrameRenderMsg {
    uint32_t   layers;          // mask of the layers to build
    float      width, height;   // of the frame
    FrameRectF frame;           // {0, 0, width, height}
    FrameRectF client;          // relative to the frame's lower-left corner
    uint32_t   clickElement;
    uint32_t   trackElement;
};

// Data of FRAME_MSG_CONTENT: selector 0 asks for the frame's background.
struct FrameMsgContent {
    uint32_t          selector;
    uint32_t          value;
    FrameRectF        rect;
    uint32_t          layer;
    GrModelHandle **  out;
};

const uint32_t FRAME_FADE_FLAG_DESTROY     = 1;     // destroy the frame the tick after the fade ends
const uint32_t FRAME_FADE_FLAG_FOCUS       = 2;     // give it the keyboard focus when the fade ends
const uint32_t FRAME_FADE_FLAG_FROM_SOURCE = 4;     // start at the source opacity

void  FrameInvalidateContent (FrameId frameId);
void  FrameInvalidateLayers (FrameId frameId, uint32_t layers);
// Adds duplicates of the handles to a layer being rebuilt (layer < 10, count > 0).
void  FrameContentSetModels (FrameId frameId, unsigned count, GrModelHandle * const models[], unsigned layer);
void  FrameSetOpacity (FrameId frameId, float opacity);                  // 0..1
float FrameGetOpacity (FrameId frameId);
// Ramps the opacity from source to target; without FROM_SOURCE the ramp goes on from
// where the current opacity lies on it. A second fade replaces the first.
void  FrameFade (FrameId frameId, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags);

//===========================================================================
// Drawing order
//===========================================================================
// While hidden-marked frames are hidden (counter below 0) frames in state 0x4000 are
// not drawn, their children are. Answers whether they are shown now.
bool  FrameShowMarked (bool show);
bool  FrameMarkedShown ();
// One level of the whole interface (counted): its panels are the hidden-marked frames,
// which the 3-D views are not.
inline void FrameShowInterface (bool show) { FrameShowMarked(show); }

// Line height of a text style's font (engine/frame/frametext.h); style 0 is the anchor
// layout's spacing.
const unsigned FRAME_TEXT_STYLE_DEFAULT  = 0xFFFFFFFF;  // "the frame's own": not a style
float    FrameGetStyleTextHeight (unsigned style);

// Size of one screen pixel in interface units.
float    FrameGetPixelScale ();

//===========================================================================
// Placement
//
// Coordinates are floats in interface units, y upward. A frame's placement record
// keeps four distances for its x0, y0, x1 and y1 edges; its flags say which edges stay
// fixed when the parent's client size (W, H) changes:
//     LEFT and RIGHT: x0 = a, x1 = max(a, W - c)   LEFT: x0 = a, x1 = c
//     RIGHT: x0 = W - a, x1 = W - c                neither: x0 = W/2 - a, x1 = W/2 + c
// and the same vertically with BOTTOM (as LEFT), TOP (as RIGHT), b, d and H. With
// FRAME_PLACE_FORM the frame's form control gives its position instead (a new frame
// has that flag and zeros). A size of 0 on an axis is taken from the form control, or
// else from measuring (messages 19 and 52, then the anchor list of the children).
//
// Setters only queue the frame: rectangles are computed in the layout pass of the next
// render (FrameLayoutUpdate), parents before children, each frame once unless a change
// during the pass queues it again. Each computation sends message 51 when the client
// size changed (or a layout was forced) and 48 when the outer rectangle changed or on
// the first pass; a frame whose rectangles did not change (within 0.1) gets nothing.
//===========================================================================
const uint32_t FRAME_PLACE_FORM   = 0x01;
const uint32_t FRAME_PLACE_LEFT   = 0x02;
const uint32_t FRAME_PLACE_BOTTOM = 0x04;
const uint32_t FRAME_PLACE_RIGHT  = 0x08;
const uint32_t FRAME_PLACE_TOP    = 0x10;

// Styles read by the layout.
const uint32_t FRAME_STYLE_CENTERED      = 0x30;    // both bits: centred on the interface
// Children clipped to the client rectangle; the frame gets message 49 (custom draw)
// while that rectangle is the viewport.
const uint32_t FRAME_STYLE_CLIP_CHILDREN = 0x40;
const uint32_t FRAME_STYLE_FILL_PARENT   = 0x80;    // covers the parent's client rectangle
const uint32_t FRAME_STYLE_RELAYOUT_PARENT   = 0x100;   // a size change forces the parent's layout message
const uint32_t FRAME_STYLE_INVALIDATE_PARENT = 0x200;   // a size change invalidates the parent

struct FramePointF {
    float x, y;
};
struct FrameSizeF {
    float w, h;
};
struct FramePointI {
    int32_t x, y;
};
struct FrameSizeI {
    int32_t w, h;
};

struct FramePlacement {
    uint32_t flags;                 // FRAME_PLACE_*
    float    a, b, c, d;
};

// Data of FRAME_MSG_HIT_FRAME (point from the outer lower-left corner, outer size) and
// FRAME_MSG_HIT_CLIENT (point and size of the client rectangle). The answer starts as 1
// when the point lies inside (half-open), else 0; a class may change it.
struct FrameMsgHit {
    float      x, y;
    float      width, height;
    uint32_t * answer;
};
// Data of FRAME_MSG_PLACED: the outer rectangle from the parent's client lower-left
// corner, and the parent's client size.
struct FrameMsgPlaced {
    float x, y;
    float width, height;
    float parentWidth, parentHeight;
};
// Data of FRAME_MSG_LAYOUT: the client size and the outer rectangle in client coordinates.
struct FrameMsgLayout {
    float      width, height;
    FrameRectF outer;
};
// Data of FRAME_MSG_MEASURE: the space inside the insets; the answer starts at {0, 0}
// and a component left 0 is found by the layout.
struct FrameMsgMeasure {
    float        width, height;
    FrameSizeF * answer;
};
// The result of FRAME_MSG_INSETS is a FrameRectF {left, bottom, right, top}, zeroed first.

// Data of FRAME_MSG_TIMER.
struct FrameMsgTimer {
    uint32_t code;                  // the timer id
    float    elapsed;               // seconds counted at expiry, at least the delay
};

void    FrameSetRect (FrameId frameId, const FramePointF & position, const FrameSizeF & size);   // flags 6
void    FrameSetRectAnchored (FrameId frameId, const FramePointF & position, const FrameSizeF & size,
            uint32_t anchorFlags);
void    FrameMove (FrameId frameId, const FramePointF & position);          // keeps the size; flags 6
void    FrameSetPlacement (FrameId frameId, const FramePlacement & placement);
void    FrameGetPlacement (FrameId frameId, FramePlacement * placement);
// A negative length is taken as 1; an axis anchored on both edges keeps its size.
void    FrameSetSize (FrameId frameId, const FrameSizeF & size);
void    FrameSetWidth (FrameId frameId, float width);
void    FrameSetHeight (FrameId frameId, float height);
// Each value kept as a signed 16-bit number, 0 = none (the minimum then comes from the
// frame's form control). Re-lays out only when a value changed.
void    FrameSetMinSize (FrameId frameId, const FrameSizeI & size);
void    FrameGetMinSize (FrameSizeI * size, FrameId frameId);   // the minimum in effect
void    FrameSetResizeLimit (FrameId frameId, const FrameSizeI & size);
// Rounded to whole units, kept as signed 16-bit numbers; re-lays out the children.
void    FrameSetScrollOffset (FrameId frameId, const FramePointF & offset);
// Where the children sit from their places (positive: right and up); 0, 0 unscrolled.
FramePointF FrameGetScrollOffset (FrameId frameId);
// The preferred size within maxDims (0 or less: unbounded).
void    FrameMeasure (FrameId frameId, FrameSizeF * size, const FrameSizeF & maxDims);
void    FrameGetSize (FrameId frameId, FrameSizeF * size);
void    FrameGetInsets (FrameRectF * insets, FrameId frameId);
void    FrameGetClientRect (FrameRectF * rect, FrameId frameId);
// Any output may be null; frameId 0 is the root. position is from the parent's client
// lower-left corner, parentRect the parent's client rectangle (the interface for the
// root), value the interface scale.
void    FrameGetRects (FrameId frameId, FramePointF * position, FrameSizeF * size, FrameRectF * parentRect,
            float * value);
void    FrameGetRootSize (FrameSizeF * size);
void    FrameInvalidateLayout (FrameId frameId);    // queues it with its layout message forced
// The frame's size may have changed: notification 4, the parent for styles 0x100 and
// 0x200, and a new layout of a frame whose size comes from measuring.
void    FrameUpdateLayout (FrameId frameId);
void    FrameSetCamera (FrameId frameId, float fov, float zFar, uint32_t flags);
void    FrameNormalizedToLocal (FramePointF * out, FrameId frameId, const FramePointF & point);
// A point in srcFrameId's client coordinates in dstFrameId's (0 = the root).
void    FrameMapPointBetween (FramePointF * out, FrameId srcFrameId, const FramePointF & point, FrameId dstFrameId);
float   FrameSnapToPixel (float length);                    // ceil(length / scale - 0.01) x scale
void    FrameSnapRectToPixels (FrameRectF * out, const FrameRectF & rect);
void    FrameSnapPointToPixel (FramePointF * out, const FramePointF & point);   // to the nearest pixel

// Margins placement: stacks frames inside a rectangle of the parent's units.
const uint32_t FRAME_MARGINS_BOTTOM   = 0x01;
const uint32_t FRAME_MARGINS_CENTER   = 0x02;   // centres each axis that has no other flag
const uint32_t FRAME_MARGINS_LEFT     = 0x04;
const uint32_t FRAME_MARGINS_RIGHT    = 0x08;
const uint32_t FRAME_MARGINS_TOP      = 0x10;
const uint32_t FRAME_MARGINS_FILL_H   = 0x20;
const uint32_t FRAME_MARGINS_FILL_V   = 0x40;
const uint32_t FRAME_MARGINS_ADVANCE_H = 0x80;  // the used width leaves the margins
const uint32_t FRAME_MARGINS_ADVANCE_V = 0x100;
const uint32_t FRAME_MARGINS_EDGE_FLAGS = 0x1d;

struct FrameMarginsParams {
    static const uint32_t INPUT_WIDTH_EXACT  = 0x01;
    static const uint32_t INPUT_WIDTH_MAX    = 0x02;
    static const uint32_t INPUT_WIDTH_MIN    = 0x04;
    static const uint32_t INPUT_HEIGHT_EXACT = 0x08;
    static const uint32_t INPUT_HEIGHT_MAX   = 0x10;
    static const uint32_t INPUT_HEIGHT_MIN   = 0x20;
    static const uint32_t INPUT_ILLEGAL_BIT_FIRST = 0x40;
    uint32_t inputMask;
    float    width, height;             // the values the input bits use
    float    outX, outY, outWidth, outHeight;
};

void    FrameSetMargins (FrameId frameId, uint32_t flags, FrameRectF * margins, FrameMarginsParams * params);
// Grows occupiedDims by the frame's share: width += out width with ADVANCE_H, else the larger.
void    FrameMarginsMeasure (FrameId frameId, uint32_t flags, FrameRectF * margins, FrameSizeF * occupiedDims,
            FrameMarginsParams * params);
void    FrameMarginsAdjust (float x, uint32_t marginsFlags, FrameRectF * margins, FrameSizeF * occupiedDims);
// Moves the flagged edges inward by x; an edge never passes the opposite one.
void    FrameMarginsInset (float x, uint32_t marginsFlags, FrameRectF * margins);

// Interface size presets -1 (smaller) to 2; every frame is laid out again.
void    FrameSetInterfaceSize (int preset);
int     FrameGetInterfaceSize ();
int     FrameIsInterfaceSizeAuto ();                // nothing sets it: 0

//===========================================================================
// Anchors: records that place a frame's children after each layout of the frame, and
// measure what they need when the frame answers no size of its own.
//===========================================================================
const uint32_t FRAME_ANCHOR_ABOVE       = 0x1;
const uint32_t FRAME_ANCHOR_RIGHT_OF    = 0x2;
const uint32_t FRAME_ANCHOR_LEFT_OF     = 0x4;
const uint32_t FRAME_ANCHOR_BELOW       = 0x8;
const uint32_t FRAME_ANCHOR_REGION_EDGE = 0x10;
const uint32_t FRAME_ANCHOR_SPACED      = 0x20;
const uint32_t FRAME_ANCHOR_BOTTOM      = 0x40;
const uint32_t FRAME_ANCHOR_CENTER      = 0x80;
const uint32_t FRAME_ANCHOR_LEFT        = 0x100;
const uint32_t FRAME_ANCHOR_RIGHT       = 0x200;
const uint32_t FRAME_ANCHOR_TOP         = 0x400;
const uint32_t FRAME_ANCHOR_CONTAINER   = 0x800;
const uint32_t FRAME_ANCHOR_FILL_W      = 0x10000;
const uint32_t FRAME_ANCHOR_FILL_H      = 0x20000;
const uint32_t FRAME_ANCHOR_NO_MEASURE_H = 0x40000;
const uint32_t FRAME_ANCHOR_NO_MEASURE_W = 0x80000;
const uint32_t FRAME_ANCHOR_SIBLING_SIZE = 0x100000;
const uint32_t FRAME_ANCHOR_SIBLING_MAX  = 0x200000;
const uint32_t FRAME_ANCHOR_SIBLING_MIN  = 0x400000;
const uint32_t FRAME_ANCHOR_PAIR_MAX     = 0x800000;
const uint32_t FRAME_ANCHOR_PAIR_MIN     = 0x1000000;
const uint32_t FRAME_ANCHOR_PAIR_OFFSET  = 0x2000000;
const uint32_t FRAME_ANCHOR_SKIP_HIDDEN  = 0x4000000;
const uint32_t FRAME_ANCHOR_SIBLING_PREV = 0xFFFFFFFF;   // the child placed just before

// The first record of a frame gets FRAME_ANCHOR_CONTAINER; both float pairs are zero.
void    FrameAddAnchor (FrameId frameId, uint32_t childCode, uint32_t flags, uint32_t siblingCode);

// Layout elements: children kept along an edge of the frame's client area at every
// layout, each as wide as it measures and as high as the client; elements on one edge
// stack inward in the order added, and hidden ones take no room. A frame whose measured
// width or height is still 0 takes it from its elements. index -1 appends; the first
// element gets FRAME_LAYOUT_FIRST. Re-lays out the frame.
const uint32_t FRAME_LAYOUT_LEFT   = 0x100;
const uint32_t FRAME_LAYOUT_RIGHT  = 0x200;
const uint32_t FRAME_LAYOUT_FIRST  = 0x800;
void    FrameAddLayoutElement (FrameId frameId, uint32_t childCode, uint32_t flags, uint32_t index);

//===========================================================================
// Forms: named placement templates of child frames, from form files or code.
//===========================================================================
// One control of a form registered from code.
struct FrameFormControl {
    uint32_t childCode;
    uint32_t x, y;                      // signed 16-bit values
    uint32_t width, height;
    uint32_t flags;                     // FRAME_FORM_*
    uint32_t minWidth, minHeight;
};
const uint32_t FRAME_FORM_BOTTOM = 0x01;
const uint32_t FRAME_FORM_LEFT   = 0x02;
const uint32_t FRAME_FORM_RIGHT  = 0x04;
const uint32_t FRAME_FORM_TOP    = 0x08;
const uint32_t FRAME_FORM_SCREEN = 0x10;    // relative to the screen, not the parent

// Reads a form file (a profile; the path may encode an archive file id). Logged and
// ignored when it cannot be read.
void    FrameFormsLoad (const wchar_t filename[]);
// Binds the frame (0 = the root) to the form: its children of the form's control names
// are placed by their controls.
void    FrameSetName (FrameId frameId, const wchar_t formName[]);
// Registers a form built in code (unless one of that name exists) and binds the frame to it.
void    FrameFormRegister (FrameId frameId, const wchar_t formName[], const FrameSizeI & designSize,
            unsigned count, const FrameFormControl controls[]);

//===========================================================================
// Timers: one-shot countdowns in rendered seconds; message 55 at expiry.
//===========================================================================
void    FrameTimerSet (FrameId frameId, uint32_t timerId, float seconds);
void    FrameTimerKill (FrameId frameId, uint32_t timerId);     // every timer of that id

//===========================================================================
// Keyboard
//
// Key events go to the focus, or to a frame that registered for the key and beats it:
// registrations with FRAME_KEY_PRIORITY (and, for key codes 32..43, any registration)
// win over the focus; a remapped code reaches registrations only. A key's release goes
// to every frame its press reached, with the code each one got. Characters go to the
// best character registration, else to the focus while a key it received is held.
// A modal frame (style 0x10) takes the focus away while it lives and gives it back to
// the frame that had it, if that one still exists.
//===========================================================================
const unsigned FRAME_KEYS              = 117;
// Codes a frame may register: the input keys and the key commands 128..306 that the
// remap table turns keys into.
const unsigned FRAME_KEY_CODES         = 307;
const uint32_t FRAME_KEY_CODE_ALT      = 0;
const uint32_t FRAME_KEY_CODE_CTRL     = 1;
const uint32_t FRAME_KEY_CODE_SHIFT    = 2;
const uint32_t FRAME_KEY_CODE_CANCEL   = 9;     // ends a drag or closes the ephemeral frame
const uint32_t FRAME_KEY_CODE_BUTTON   = 107;   // + 3 and + 4: the extra mouse buttons as keys

// Registration flags.
const uint32_t FRAME_KEY_PRIORITY      = 0x01;
const uint32_t FRAME_KEY_ALT           = 0x02;
const uint32_t FRAME_KEY_ANY_MODIFIERS = 0x04;
const uint32_t FRAME_KEY_CTRL          = 0x08;
const uint32_t FRAME_KEY_REPEAT        = 0x10;  // auto-repeated presses and characters too
const uint32_t FRAME_KEY_SHIFT         = 0x20;
const uint32_t FRAME_KEY_REGISTERED    = 0x40;  // added to every key registration

// Modifier word: bit 1 Alt, 2 Ctrl, 4 Shift.
const uint32_t FRAME_MODIFIER_ALT      = 1;
const uint32_t FRAME_MODIFIER_CTRL     = 2;
const uint32_t FRAME_MODIFIER_SHIFT    = 4;

// Data of FRAME_MSG_KEY_DOWN {code, repeat count} and FRAME_MSG_KEY_UP {code, the
// release's second word}.
struct FrameKeyMsg {
    uint32_t key;
    uint32_t repeat;
    uint32_t modifiers;
};
// Data of FRAME_MSG_CHAR.
struct FrameCharMsg {
    uint16_t character;
    uint32_t repeat;
    uint32_t modifiers;
};
// Data of the input-method messages. Records come from the input method or a replayed
// log: the frame layer checks that the strings lie within the record's bytes, and
// receivers clamp the indexes they hold.
// Candidates changed (22) or opened (24): the record's eight head words, then the
// strings that follow them.
struct FrameImeCandidatesMsg {
    uint32_t     words[8];
    const void * data;
};
// Reading (27): four head words, then the strings.
struct FrameImeReadingMsg {
    uint32_t     words[4];
    const void * data;
};
// Composition (29): five words (cursor, anchor, a word not used, composing, target
// mode), the text and its characters, the clauses and their count.
struct FrameImeCompositionMsg {
    uint32_t     words[5];
    const void * text;
    uint32_t     characters;
    const void * clauses;
    uint32_t     clauseCount;
};

// 0 clears the focus. A frame that is not visible is refused.
void     FrameSetFocus (FrameId frameId);
FrameId  FrameGetFocus ();
void     FrameRegisterKey (FrameId frameId, uint32_t key, uint32_t flags);
// Removes the frame's registrations of key whose flags (without 0x40) equal flags.
void     FrameUnregisterKey (FrameId frameId, uint32_t key, uint32_t flags);
void     FrameUnregisterAllKeys (FrameId frameId);      // key and character registrations
// Key capture: while a frame holds a capture with FRAME_KEY_CAPTURE_ALL, every key press
// and character goes to it before the focus and any registration (the latest capture
// that can receive wins). A second capture replaces the frame's flags and makes it the
// latest; releasing without one does nothing; a destroyed frame's capture ends.
const uint32_t FRAME_KEY_CAPTURE_ALL   = 0x01;
void     FrameCaptureKeys (FrameId frameId, uint32_t flags);
void     FrameReleaseKeys (FrameId frameId);
// Replaces the frame's character registration.
void     FrameRegisterChars (FrameId frameId, uint32_t flags);
void     FrameUnregisterChars (FrameId frameId);
// count must be FRAME_KEYS. Setting broadcasts FRAME_MSG_KEY_REMAP.
void     FrameKeyGetRemapTable (unsigned count, uint32_t table[]);
void     FrameKeySetRemapTable (unsigned count, const uint32_t table[]);
// Scans the remap table from *enumIndex: true at the next entry equal to key, with
// *osKey its index and *enumIndex one past it; false at the end.
bool     FrameKeyEnumOsKeys (uint32_t key, unsigned * enumIndex, uint32_t * osKey);
unsigned FrameKeyGetImeMode ();                          // as the last input-method event told
bool     FrameIsKeyDown (unsigned key);
bool     FrameIsButtonDown (unsigned button);
bool     FrameIsKeyToggled (unsigned key);

//===========================================================================
// Mouse
//
// Each event goes to the frame under the mouse that takes it (its mouse flags), searched
// from the front of the drawing order; nothing behind a modal frame is ever hit, and a
// frame not enabled with its ancestors counts as none. While a button is held the frame
// that took the press keeps the mouse (capture). An ephemeral frame (style 0x8) closes
// when the user clicks outside it and its parent, or presses the cancel key.
//===========================================================================
const uint32_t FRAME_STYLE_EPHEMERAL   = 0x8;
const uint32_t FRAME_STYLE_MODAL       = 0x10;  // the bit of FRAME_STYLE_DIM: modal frames dim
// Mouse positions in the messages of a frame with style 0x40 run -1..1 across it.
const uint32_t FRAME_STYLE_NORMALIZED_MOUSE = FRAME_STYLE_CLIP_CHILDREN;

// Mouse flags: what the frame is hit-tested for; 0x11 at creation.
// Flag 1 << n takes button n, in the platform's order of buttons.
const uint32_t FRAME_MOUSE_LEFT        = 0x01;  // button 0
const uint32_t FRAME_MOUSE_MIDDLE      = 0x02;  // button 1
const uint32_t FRAME_MOUSE_RIGHT       = 0x04;  // button 2
const uint32_t FRAME_MOUSE_DROP        = 0x08;  // a drop target
const uint32_t FRAME_MOUSE_HOVER       = 0x10;  // hover, moves and tooltips
const uint32_t FRAME_MOUSE_WHEEL       = 0x20;
const uint32_t FRAME_MOUSE_ALL         = 0x3F;
const unsigned FRAME_BUTTONS           = 5;

// Data of messages 34, 42, 43, 44 and 45.
struct FrameMouseMsg {
    uint32_t button;        // 45: the wheel's delta
    uint32_t flag;          // 0 or 1: bit 0 of the event's value (a double click)
    float    x, y;          // local units, or -1..1 for style 0x40; 43: the movement in units
    uint32_t over;          // the frame is the one under the mouse
    uint32_t buttonState;   // the frame's held buttons after this event
    uint32_t modifiers;
};
// The press a click notification (FRAME_NOTIFY_CLICKED) carries, valid while the
// notification is handled; null for any other notification or a click without one.
const FrameMouseMsg * FrameNotifyGetClick (const FrameNotifyMsg & notify);
// Whether the notification is a click of that button (0 the first).
bool FrameNotifyIsClick (const FrameNotifyMsg & notify, uint32_t button);
// Data of messages 36 to 40 of a drag.
struct FrameDragMsg {
    float     x, y;
    uint32_t  value;
    void *    data;
    uintptr_t answer;       // 36, 37: the answer; 38, 40: the address of the uint32_t answer
    uint32_t  modifiers;
    uint32_t  flag;
};
// Data of FRAME_MSG_MOUSE_FRAME.
struct FrameMouseFrameMsg {
    FrameId newId;          // the frame under the mouse now, 0 for none
    FrameId oldId;          // 0 when none or no longer valid
};

// Drag flags.
const uint32_t FRAME_DRAG_DROP_ON_PRESS = 0x1;  // drop at the next press of the button, not its release

// flags = set | (flags & ~clear)
void     FrameSetMouseFlags (FrameId frameId, uint32_t set, uint32_t clear);
FrameId  FrameGetMouseFrame ();                          // the frame under the mouse, 0 for none
bool     FrameMouseBeginRelative (unsigned button);
void     FrameSetDragTarget (FrameId frameId, bool on);  // mouse flag 0x08
// Ends a drag in progress first. bytes 0 keeps the data pointer, else a copy is made.
void     FrameDragBegin (FrameId sourceFrameId, uint32_t button, uint32_t flags, uint32_t value,
             const void * data, unsigned bytes);
void     FrameDragCancel ();                             // the source hears 36 with answer 0
// Once per render: routes the last mouse position again when what lies under it changed.
void     FrameMouseUpdate ();

//===========================================================================
// Non-client area: title and hotkey texts, and the elements a frame's hit test answers
// (close, eight borders, title bar) by which the user closes, sizes and moves it.
//===========================================================================
const uint32_t FRAME_NC_NONE           = 0;
const uint32_t FRAME_NC_CLIENT         = 1;
const uint32_t FRAME_NC_CLOSE          = 2;
const uint32_t FRAME_NC_TOP_LEFT       = 4;
const uint32_t FRAME_NC_TOP_RIGHT      = 5;
const uint32_t FRAME_NC_BOTTOM_RIGHT   = 6;
const uint32_t FRAME_NC_BOTTOM_LEFT    = 7;
const uint32_t FRAME_NC_TOP            = 8;
const uint32_t FRAME_NC_RIGHT          = 9;
const uint32_t FRAME_NC_BOTTOM         = 10;
const uint32_t FRAME_NC_LEFT           = 11;
const uint32_t FRAME_NC_TITLE          = 12;

// Data of FRAME_MSG_MOUSE_TRACK (41): an element pressed or under the mouse changed.
struct FrameNonclientMsg {
    uint32_t flag;          // the event's value word
    uint32_t changed;       // bit n for each element n that changed
    uint32_t clickElement;
    uint32_t trackElement;
};

// Coded strings, decoded for display; every content layer is rebuilt when they arrive.
void            FrameSetTitle (FrameId frameId, const wchar_t codedTitle[]);
void            FrameSetHotkey (FrameId frameId, const wchar_t codedHotkey[]);
// The decoded text, empty when there is none (yet).
const wchar_t * FrameGetTitleText (FrameId frameId);
const wchar_t * FrameGetHotkeyText (FrameId frameId);

//===========================================================================
// Tooltips: a frame procedure and create param describing a small frame shown next to
// the frame while the mouse is over it.
//===========================================================================
// Owner anchor flags pick the point on the frame; alignment flags put that edge of the
// tip on it; neither bit of an axis means the middle.
const uint32_t FRAME_TIP_BOTTOM        = 0x01;
const uint32_t FRAME_TIP_LEFT          = 0x02;
const uint32_t FRAME_TIP_RIGHT         = 0x04;
const uint32_t FRAME_TIP_TOP           = 0x08;

// createBytes 0 keeps the caller's pointer, else the param is copied.
void    FrameSetTip (FrameId frameId, uint32_t styles, FrameProc tipProc, const void * createParam,
            unsigned createBytes);
// Defaults: anchor 12 (top right), alignment 3 (bottom left), no offset.
void    FrameSetTipOptions (FrameId frameId, uint32_t anchorFlags, uint32_t alignFlags, const FramePointF * offset);
void    FrameClearTip (FrameId frameId);
bool    FrameHasTip (FrameId frameId);

//===========================================================================
// Cursors and the drag frame
//
// The cursor shown is the own cursor of the frame under the mouse (system cursor 0 for
// a frame without one), else the current system cursor; a hardware cursor where the
// adapter has one, else a model drawn over the interface. Shown while the show counter
// (0 at start) is at least 0.
//===========================================================================
struct GrTextureHandle;

const unsigned FRAME_CURSORS           = 6;
const unsigned FRAME_CURSOR_ARROW      = 0;

void    FrameSetCursor (FrameId frameId, unsigned cursor);          // a copy of a system cursor
void    FrameSetCursorTexture (FrameId frameId, GrTextureHandle * texture);
void    FrameSetCursorFromFile (FrameId frameId, const wchar_t filename[]);
void    FrameSetCursorFile (FrameId frameId, const wchar_t filename[], const FramePointI & hotSpot);
// The frame's own cursor made of layers, each drawn over the one before: the art file,
// a picture (null for none) and a mark file (null for none), one 32 x 32 cursor.
void    FrameSetCursorLayers (FrameId frameId, const wchar_t art[], GrTextureHandle * picture, const wchar_t mark[],
    const FramePointI & hotSpot);
void    FrameClearCursor (FrameId frameId);
// A new handle on the frame's own cursor art (close it), null for a frame without one.
GrTextureHandle * FrameGetCursorTexture (FrameId frameId);
// A missing or unreadable file shows the texture placeholder.
void    FrameSetSystemCursorFile (unsigned cursor, const wchar_t filename[], const FramePointI & hotSpot);
void    FrameShowCursor (bool show);                    // one level of the counter
bool    FrameIsCursorShown ();                          // the counter is at least 0
// The cursor of the frame (0: the current system cursor) becomes the one shown.
void    FrameCursorActivate (FrameId frameId);
void    FrameCursorSetSystem (unsigned cursor);
// The mouse position as fractions of the screen from its lower-left corner.
void    FrameCursorMoved (const FramePointF & position);

// The frame that follows the cursor during a drag: a popup child of the root that takes
// no mouse input, its top-left corner at the cursor minus the grab offset.
FrameId FrameDragCreateFrame (uint32_t styles, FrameProc frameProc, void * createParam, const FrameSizeF & size,
            const FramePointF & grabOffset);
// Closes it as FrameClose does; 1 when it was closed, 0 when vetoed or there is none.
unsigned FrameDragDestroyFrame ();
