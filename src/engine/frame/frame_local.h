// The frame record and the frame layer's internal operations on it. Private to
// engine/frame: other code knows frames only by FrameId.
#pragma once
#include <cstdint>
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"
#include "engine/frame/framecontent.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/framerect.h"
#include "engine/frame/framerel.h"
#include "engine/frame/framestate.h"
#include "engine/frame/frametext.h"
#include "engine/frame/frametimer.h"

// Child codes of the root's children that the popup order treats apart.
const uint32_t FRAME_CODE_TOOLTIP = 0xFFFFFFFF;   // the tooltip frame: always in front
const uint32_t FRAME_CODE_DRAG    = 0xFFFFFFFE;   // the drag frame: right behind the tooltip

// Parts of the record that the frame services fill in; each is built and freed at its
// place in FrameCreatePtr and FrameDestroyPtr.
struct FrameCursorArt;
struct FrameCursorPart {
    FrameCursorArt * art = nullptr;     // the frame's own cursor, null for system cursor 0
};

// A key that went down to a frame, or a registration; in the frame's list and in a
// per-key (or the character) list at once.
struct FrameKeyNode {
    uint32_t             key;           // -1 in a character registration
    uint32_t             flags;
    Frame *              frame;
    TLink<FrameKeyNode>  frameLink;
    TLink<FrameKeyNode>  listLink;
};
class CFrameKeyList : public TList<FrameKeyNode> {
public:
    explicit CFrameKeyList (bool frameSide) {
        SetLinkOffset(frameSide ? &FrameKeyNode::frameLink : &FrameKeyNode::listLink);
    }
};
struct FrameKeyPart {
    CFrameKeyList dispatchList { true };    // keys held that went down to this frame
    CFrameKeyList registerList { true };    // key and character registrations
};

// A press delivered to a frame, alive until the release.
struct FrameButtonNode {
    uint32_t                button;
    Frame *                 frame;
    TLink<FrameButtonNode>  globalLink;
    TLink<FrameButtonNode>  frameLink;
};
class CFrameButtonList : public TList<FrameButtonNode> {
public:
    explicit CFrameButtonList (bool frameSide) {
        SetLinkOffset(frameSide ? &FrameButtonNode::frameLink : &FrameButtonNode::globalLink);
    }
};
struct FrameMousePart {
    uint32_t         buttonState = 0;      // bit n while button n, pressed on it, is held
    uint32_t         flags = FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER;
    CFrameButtonList dispatchList { true };
};
struct FrameTextPart {
    uint32_t style = 0;
};
struct FrameTipRecord;
struct FrameTipPart {
    FrameTipRecord * record = nullptr;
};
struct FrameNcPart {
    uint8_t unused = 0;         // title and hotkey texts are keyed by this part's address
};

// One allocation per frame; the parts in the order in which they are built.
struct Frame {
    FrameCachePart   cache;         // first: the drawing depth
    FrameContentPart content;
    FrameCursorPart  cursor;
    FrameFormPart    form;
    TLink<Frame>     link;          // in the process-wide list of frames
    FrameKeyPart     key;
    FrameLayoutPart  layout;        // anchors and layout elements
    FrameMousePart   mouse;
    CMsg             msg;
    FrameRectPart    rect;
    FrameRelation    relation;
    FrameState       state;
    uint32_t         styles = 0;
    FrameTextPart    text;
    FrameTimerPart   timers;
    FrameTipPart     tip;
    FrameNcPart      nc;
    uint32_t         userData = 0;
    // Set once destruction has passed the children: a nested FrameDestroyPtr of this
    // frame (from a message its teardown sends) returns at once.
    bool             teardown = false;
};

// The record behind an id given to a public call: asserts "frameId" for 0 and
// "Validate(id)" for an id that is not live.
inline Frame * FrameFromPublicId (FrameId frameId) {
    ASSERT(frameId);
    return FrameFromId(frameId);
}

inline FrameId FrameGetId (const Frame * frame) {
    return frame ? frame->msg.m_id : 0;
}

// FrameCreate with a parent record (null: under the root); the record, or null when
// the frame was destroyed before its creation returned.
Frame *  FrameCreatePtr (Frame * parent, uint32_t styles, uint32_t childCode, FrameProc frameProc,
    void * createParam, const wchar_t name[]);
void     FrameDestroyPtr (Frame * frame);
// 1 when the frame was closed or no longer exists, 0 when vetoed.
unsigned FrameClosePtr (Frame * frame);

// The root: the first frame, no parent, no class, child code 0, styles 0, created state.
// Frame-system start-up builds it; shutdown destroys it and with it every frame.
Frame *  FrameRootCreate ();
void     FrameRootDestroy ();

// The mouse router's update flag: whether the drawing order changed since the last call.
bool     FrameDrawOrderTakeStale ();

// The keyboard focus moves to frame (null: none): the old focus loses state 0x20 and
// hears message 31 {0}, the frame gains it and hears {1}; nothing for a frame that is
// not visible or already has it.
void     FrameFocusSet (Frame * frame);

//===========================================================================
// Input parts: hooks of the frame record's life
//===========================================================================
struct EventMouseData;
void     FrameKeyClassesBuilt (Frame * frame);      // a modal frame takes the focus away
void     FrameKeyRelease (Frame * frame);           // destruction: focus, registrations, held keys
void     FrameKeyPartDestroy (Frame * frame);
Frame *  FrameKeyGetFocus ();
// The cancel key (9) and the extra buttons, which the mouse router hands over as keys.
void     FrameKeyDown (uint32_t key, uint32_t repeat, uint32_t modifiers);
void     FrameKeyUp (uint32_t key, uint32_t second, uint32_t modifiers);

// The front-most frame under the event's position whose mouse flags hold every required
// bit, and its element (0 when none); nothing behind a modal frame.
Frame *  FrameMouseHitTest (const EventMouseData & event, uint32_t required, uint32_t * element);
void     FrameMouseClassesBuilt (Frame * frame);    // ephemeral frames
void     FrameMouseRelease (Frame * frame);         // disable and destruction
void     FrameMousePartDestroy (Frame * frame);
bool     FrameMouseCancelKey (uint32_t key);        // true when the cancel key was used up
void     FrameMouseSetFlagsPtr (Frame * frame, uint32_t set, uint32_t clear);
Frame *  FrameMouseGetOwner ();
// At shutdown, once every frame is gone: the pointer's last place is forgotten, so that
// a frame system started again routes no pointer until one moves on its window.
void     FrameMouseReset ();

// Non-client tracking, fed by the mouse router with the frame under the mouse.
void     FrameNonclientButtonDown (Frame * frame, const EventMouseData & event, uint32_t element);
void     FrameNonclientMove (Frame * frame, const EventMouseData & event, uint32_t element);
void     FrameNonclientButtonUp (Frame * frame, const EventMouseData & event, uint32_t element);
void     FrameNonclientLeave (Frame * frame);
void     FrameNonclientGetElements (const Frame * frame, uint32_t * clickElement, uint32_t * trackElement);
void     FrameNonclientRedecodeTitles ();           // the font set changed
void     FrameNonclientDestroy (Frame * frame);

void     FrameTipSetActive (Frame * frame);         // the frame under the mouse, or null
bool     FrameTipIsTipFrame (const Frame * frame);
void     FrameTipDestroy (Frame * frame);
// A frame's tip as it was set (the tests read what a window asked for): the procedure
// (null without a tip), the create param and its size, where it opens.
struct FrameTipView {
    FrameProc    proc;
    const void * param;
    unsigned     bytes;
    uint32_t     anchorFlags;
    uint32_t     alignFlags;
    FramePointF  offset;
};
FrameTipView FrameTipGetView (const Frame * frame);

void     FrameCursorInit (Frame * frame);
void     FrameCursorFree (Frame * frame);
bool     FrameIsDragFrame (const Frame * frame);
// Per render: hands a changed hardware cursor to the device (before drawing), draws the
// software cursor (after the interface); and after a screen size change.
void     FrameCursorUpdate ();
void     FrameCursorDraw ();
void     FrameCursorRebuild ();
// The built-in arrow: 32 x 32 texels as 8 x 8 DXT1 blocks, rows of blocks from the top.
const uint8_t * FrameCursorArrowBlocks ();

// The frame system's handlers of the input events (characters, cursor, input method,
// keys, mouse) on the calling thread's event context.
void     FrameInputRegisterHandlers ();
void     FrameInputUnregisterHandlers ();

// Screen size in pixels: sets the interface size in units and the pixel scale, and
// broadcasts FRAME_MSG_SCREEN_SIZE when the size in pixels changed.
void     FrameSetScreenSize (unsigned width, unsigned height);
void     FrameScreenGetUnits (float * width, float * height);
// The last size again, after a change of the interface scale.
void     FrameScreenReapply ();

// Forget every registered font record and text style (tests register their own).
void     FrameFontRegistryClear ();
void     FrameTextStylesClear ();

// The text part: the frame's style comes from its parent at creation; at destruction its
// pending decodes are dropped.
void     FrameTextInit (Frame * frame, const Frame * parent);
void     FrameTextFree (Frame * frame);
// Lays out or measures text for a frame (style FRAME_TEXT_STYLE_DEFAULT: the frame's).
void     FrameTextLayout (const Frame * frame, const wchar_t text[], unsigned chars, const FrameRectF & rect,
             uint32_t alignFlags, unsigned style, uint32_t drawFlags, uint32_t color, FrameTextParams * params,
             TArray<HGrModel> * models);
