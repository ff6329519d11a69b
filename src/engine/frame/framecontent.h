// The drawing side of the frame record: content layers of graphics models with their
// opacity, fades, dim overlay and focus blink; the render cache that orders the frames
// and replays their models through the device; the small models that frames draw
// with. Private to engine/frame.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/frame/frame.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"

struct Frame;
struct FrameDim;

//===========================================================================
// Content layers
//===========================================================================
const unsigned FRAME_CONTENT_LAYERS     = 10;
const uint32_t FRAME_CONTENT_ALL        = (1u << FRAME_CONTENT_LAYERS) - 1;
const uint32_t FRAME_CONTENT_PARENT_CLIP = 0x20F;   // layers 0-3 and 9
const uint32_t FRAME_CONTENT_OWN_CLIP   = 0x1F0;    // layers 4-8
const unsigned FRAME_CONTENT_FOCUS_LAYER = 7;

// Elements of FrameContentInvalidateElement.
const unsigned FRAME_ELEMENT_CLIENT_SIZE = 0;
const unsigned FRAME_ELEMENT_CLIENT_MOVE = 1;
const unsigned FRAME_ELEMENT_FRAME_SIZE  = 2;
const unsigned FRAME_ELEMENT_FRAME_MOVE  = 3;
const unsigned FRAME_ELEMENT_LAYERS      = 4;

typedef TArray<HGrModel> FrameLayer;

// Test builds remember each text laid out into a layer (FrameContentAddText), in the
// frame's drawing coordinates, until the layer is closed: what FrameGetDrawnTexts
// answers. The product keeps none.
struct FrameContentText {
    unsigned   layer;
    FrameRectF box;
    unsigned   first;           // in the characters
    unsigned   chars;
};
struct FrameContentTexts {
    TArray<FrameContentText> texts;
    TArray<wchar_t>          chars;
};

struct FrameContentPart {
    Frame *                frame = nullptr;
    float                  fadeDuration = 0;
    float                  fadeElapsed = 0;
    uint32_t               fadeFlags = 0;
    float                  fadeSource = 0;
    float                  fadeTarget = 0;
    uint32_t               invalid = FRAME_CONTENT_ALL;
    FrameDim *             dim = nullptr;
    TArray<FrameLayer>     layers { 16 };
    float                  opacity = 1;
    uint32_t               rebuiltPass = 0;    // the tick whose rebuild pass last built it
    FrameContentTexts *     texts = nullptr;    // test builds: null until a text is drawn
    TLink<FrameContentPart> fadeLink;       // fade list or fade-destroy list
    TLink<FrameContentPart> invalidLink;
};

void FrameContentInit (Frame * frame);
void FrameContentFree (Frame * frame);
void FrameContentCreateDim (Frame * frame);     // after the classes are pushed
void FrameContentAppendModels (Frame * frame, unsigned layer, unsigned count, const HGrModel models[], bool take);
// The darkening overlay of a dimming frame, drawn before its layer 0; null until built.
HGrModel FrameContentGetDimModel (const Frame * frame);
// Appends the layer's models; false past the last layer.
bool FrameContentCollectLayer (const Frame * frame, unsigned layer, TArray<HGrModel> * buffer);
void FrameContentCloseLayers (Frame * frame, uint32_t mask);
// Test builds: remembers a text laid out into a layer being rebuilt; the product, nothing.
void FrameContentNoteText (Frame * frame, unsigned layer, const FrameRectF & box, const wchar_t text[],
    unsigned chars);
void FrameContentMarkInvalid (Frame * frame, uint32_t mask);
void FrameContentMarkTreeInvalid (Frame * frame);
void FrameContentInvalidateElement (Frame * frame, unsigned element, uint32_t mask);
void FrameContentSetOpacity (Frame * frame, float opacity);
void FrameContentStartFade (Frame * frame, float sourceOpacity, float targetOpacity, float seconds, uint32_t flags);
float FrameContentGetEffectiveOpacity (const Frame * frame);
void FrameContentApplyOpacity (Frame * frame, float opacity);
// Once per render, before the render cache.
void FrameContentTick (float seconds);
// The mask of the layers being rebuilt now; 0 outside a rebuild.
uint32_t FrameContentGetRebuildMask ();

//===========================================================================
// Render cache
//===========================================================================
struct FrameCachePart {
    uint32_t depth = 0;
    uint32_t place = 0;         // index in the drawing order
};

void     FrameCacheInit (Frame * frame);
void     FrameCacheFree (Frame * frame);
void     FrameCacheRelease ();                  // the command list: before any cached model closes
void     FrameCacheInvalidateOrder ();
uint32_t FrameCacheGetDepth (Frame * frame);
// The frame's place in the drawing order, back to front (frames drawn share none).
uint32_t FrameCacheGetPlace (Frame * frame);
Frame * const * FrameCacheGetOrder (unsigned * count);
// Changes whenever the order is invalidated, which every frame's creation and
// destruction does: while it stays the same, the order's records stay valid.
uint32_t FrameCacheGetOrderStamp ();
// Once per render, after the content tick: builds what is invalid and replays it.
void     FrameCacheRender (float seconds);
bool     FrameCacheShowMarked (bool show);
bool     FrameCacheMarkedShown ();

//===========================================================================
// Frame models
//===========================================================================
HGrMaterial FrameModelGetArtMaterial (const wchar_t artFilename[], uint32_t operation, uint32_t flags);
HGrModel FrameModelCreateQuad (const FrameRectF & rect, const FramePointF & uvNear, const FramePointF & uvFar,
    HGrMaterial material);
// Sizes and positions in texels.
HGrModel FrameModelCreateArt (const FrameRectF & rect, const wchar_t artFilename[], Coord2u artDims,
    Coord2u regionPos, Coord2u regionDims, uint32_t operation, uint32_t flags);
// borders {b0 at x0, b1 at y0, b2 at x1, b3 at y1}
HGrModel FrameModelCreateNineSlice (const FrameRectF & rect, const float borders[4], const wchar_t artFilename[],
    Coord2u artDims, uint32_t operation, uint32_t flags);
HGrModel FrameModelCreateOutline (const FrameRectF & rect, uint32_t color, uint32_t pattern);
void     FrameModelCacheClear ();
