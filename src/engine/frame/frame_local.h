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
struct FrameCursorPart  {};
struct FrameKeyPart     {};     // key dispatch and registration lists
struct FrameMousePart   {};     // mouse flags and drag state
struct FrameTextPart {
    uint32_t style = 0;
};
struct FrameTipPart     {};
struct FrameNcPart      {};     // title and hotkey texts are keyed by this part's address

// One allocation per frame; the parts in the order in which they are built.
struct Frame {
    FrameCachePart   cache;         // first: the drawing depth
    FrameContentPart content;
    FrameCursorPart  cursor;
    FrameFormPart    form;
    TLink<Frame>     link;          // in the process-wide list of frames
    FrameKeyPart     key;
    FrameLayoutPart  layout;        // anchors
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

// The keyboard focus moves to frame: the old focus loses state 0x20 and hears message 31
// {0}, the frame gains it and hears {1}; nothing for a frame that is not visible or
// already has it.
void     FrameFocusSet (Frame * frame);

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
