// Frame services: the engine procedure at the base of every control, the content
// adders that build a model and add it to a layer being rebuilt, the state switches and
// the font set. Rectangles are snapped to whole screen pixels before a model is built;
// an out model, when given, receives a new handle on the model the layer holds.
//
// Contract: game thread only; content adders only while the frame rebuilds the layer
// (message 1 or 8). Misuse asserts (zero frame id, layer >= 10, art sizes that are not
// powers of two or narrower than high).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgblt.h"

// Answers message 1 with a rectangle in the layer's default colour (layer 8 and 9 a
// translucent black); every other message goes on down the chain.
uint32_t FrameDefaultProc (const FrameMsgHdr & hdr, void * data, void * result);

// Message 1 {selector, value, rect, layer, out} to the frame's top class.
void FrameRequestContent (FrameId frameId, uint32_t selector, uint32_t value, const FrameRectF & rect,
         unsigned layer, HGrModel * out);
void FrameContentAddImage (FrameId frameId, HFrameImageList imgList, uint32_t index, const FrameRectF & rect,
         unsigned layer, HGrModel * out);
// texPos and texDims in texture coordinates.
void FrameContentAddMaterial (FrameId frameId, const FrameRectF & rect, HGrMaterial material,
         const FramePointF & texPos, const FramePointF & texDims, unsigned layer, HGrModel * out);
// A region (texels) of an art file of artDims (powers of two, x >= y). An empty
// rectangle adds nothing and clears out.
void FrameContentAddArt (FrameId frameId, const FrameRectF & rect, const wchar_t artFilename[], Coord2u artDims,
         const Rect2u & region, uint32_t operation, uint32_t texFlags, unsigned layer, HGrModel * out);
// The whole art as a nine-slice panel with borders {x0 side, y0 side, x1 side, y1 side}.
void FrameContentAddArtRect (FrameId frameId, const FrameRectF & rect, const FrameRectF & borders,
         const wchar_t artFilename[], Coord2u artDims, uint32_t operation, uint32_t texFlags, unsigned layer,
         HGrModel * out);
// The same with borders of a third of the art on each side.
void FrameContentAddArtScaled (FrameId frameId, const FrameRectF & rect, const wchar_t artFilename[],
         Coord2u artDims, uint32_t operation, uint32_t texFlags, unsigned layer, HGrModel * out);

struct FrameContentColor {
    FrameId      frameId;
    FrameRectF   rect;
    uint32_t     value;
    uint32_t     color;             // ARGB
    unsigned     layer;
    HGrModel *   out;
};
// A solid rectangle; each edge snapped up to whole pixels.
void FrameContentAddColor (const FrameContentColor & add);
// The rectangle's outline in colour, column n of every 32 drawn when bit n of pattern is.
void FrameContentAddRect (FrameId frameId, const FrameRectF & rect, uint32_t color, uint32_t pattern,
         unsigned layer, HGrModel * out);
// Closes the shared art textures of the content models.
void FrameReleaseModels ();

// A text as it is drawn now: the laid-out lines' bounds, the rectangle of the frame that
// drew it and the viewport its layer draws in, all in screen units (y upward); the text
// is valid until the frame's content changes.
struct FrameDrawnText {
    FrameId         frameId;
    FrameRectF      box;
    FrameRectF      frame;
    FrameRectF      clip;
    const wchar_t * text;
    unsigned        chars;
    float           opacity;        // the frame's with its parents', 0..1
};
// Test builds: the texts drawn, front to back, down to the frontmost modal frame (what
// lies behind it cannot be reached); the product records none. For the state trace and
// the interface tests, which check that no text is cut or covered.
void FrameGetDrawnTexts (TArray<FrameDrawnText> * texts);

// Each answers the state before the call and, when it changes, toggles the bit and
// sends message 12 (enabled) or 50 (shown) with the new state as the value.
bool FrameEnable (FrameId frameId, bool enable);
bool FrameShow (FrameId frameId, bool show);
void FrameSetCustomOpacity (FrameId frameId, bool on);
void FrameSuppressCustomDraw (FrameId frameId, bool on);
void FrameSetHiddenMark (FrameId frameId, bool on);

// Data of FRAME_MSG_FONT_SET.
struct FrameMsgFontSet {
    uint32_t fontSet;
    uint32_t flag;                  // bit 1 of the flags
};
const uint32_t FRAME_FONT_SET_KEEP   = 0x1;     // broadcast only
const uint32_t FRAME_FONT_SET_FLAG   = 0x2;     // passed on in the broadcast
// Selects the font set, recomputes the interface units and lays every frame out again
// (not with KEEP), then broadcasts message 64.
void FrameSetFontSet (uint32_t fontSet, uint32_t flags);

//===========================================================================
// Start-up and shutdown. The frame system runs on the thread of the interactive event
// context: FrameInit binds the device to the event layer, registers the frame layer's
// handlers (ticks, render, input, posted events, resizes) and creates the root; from
// then on every turn's tick smooths the elapsed time and every render draws the whole
// interface. During a playback in a folder holding "Capture" each frame is written
// there as "%08u.bmp", 640 x 480 at 24 bits.
//===========================================================================
struct GrDeviceHandle;

// Data of the engine broadcasts of the turn.
struct FrameMsgTick {                   // FRAME_MSG_TICK
    float smoothed;
    float raw;
};
struct FrameMsgRenderTick {             // FRAME_MSG_RENDER_TICK
    float  smoothed;
    float  raw;
    void * result;                      // the render event's result record
};
struct FrameMsgBeforeDraw {             // FRAME_MSG_BEFORE_DRAW
    float elapsed;                      // at most 1 second
};
struct FrameMsgPostedEvent {            // FRAME_MSG_POSTED_EVENT
    uint32_t     code;
    uint32_t     key;
    uint32_t     bytes;
    const void * payload;
};
struct FrameMsgImeLanguage {            // FRAME_MSG_IME_LANGUAGE
    uint32_t oldLanguage;
    uint32_t newLanguage;
};

const unsigned FRAME_CAPTURE_WIDTH  = 640;
const unsigned FRAME_CAPTURE_HEIGHT = 480;

// Asserts a second start and a null device. The frame system keeps a handle of its own
// on the device until FrameShutdown.
void FrameInit (GrDeviceHandle * device);
// Destroys every frame, frees the capture images, the shared art and the fonts.
void FrameShutdown ();
