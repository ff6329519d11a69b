// The effect floater: a copy of an icon's image that pops in over its owner (grows,
// overshoots, settles and fades in), driven by three key-framed tracks: opacity, the
// centre point and the scale. When the longest track has run out it notifies its parent
// 6 once and stays idle until the owner destroys it.
//
// Keys: time is seconds after the previous key (the first key's time counts as 0); the
// curve leads from the previous key to this one (GM_FLOATER_KEY_*; any other value holds
// the previous key's value until this key's time). Scalar tracks read values[0], the
// point track values[0] and values[1].
//
// The frame keeps its own duplicate of the model. With frame style 0x1000 the centre and
// the size are fractions of the frame's size; otherwise they are interface units.
//
// Contract: game thread only. A missing create param, an empty track, a missing model
// or a source rectangle with x0 > x1 or y0 > y1 are the caller's faults and assert.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/gr/grmodel.h"

struct GmFloaterKey {
    float    time;
    uint32_t kind;              // curve
    float    values[2];
};
struct GmFloaterTrack {
    const GmFloaterKey * keys;
    uint32_t             count;
};
struct GmEffectFloaterParams {
    HGrModel       quad;            // the caller keeps its own reference
    FrameRectF     texRect;         // the quad's extent in model units
    float          scale[2];        // base width and height
    GmFloaterTrack tracks[3];       // opacity, position, scale
};
const uint32_t GM_FLOATER_KEY_HOLD      = 0;
const uint32_t GM_FLOATER_KEY_LINEAR    = 1;    // a + (b - a) u
const uint32_t GM_FLOATER_KEY_CUBIC     = 2;    // a + (b - a) u^3
const uint32_t GM_FLOATER_KEY_CUBE_ROOT = 3;    // a + (b - a) u^(1/3)
const uint32_t GM_FLOATER_TRACK_OPACITY  = 0;
const uint32_t GM_FLOATER_TRACK_POSITION = 1;
const uint32_t GM_FLOATER_TRACK_SCALE    = 2;
const uint32_t GM_FLOATER_STYLE_RELATIVE = 0x1000;

// Queries; result: float[3] {opacity, scale, elapsed} and float[2] the centre point.
const uint32_t GM_FLOATER_MSG_SIZE      = 70;   // result: float, the scale track's value now
const uint32_t GM_FLOATER_MSG_STATE     = 71;   // result: float[3]
const uint32_t GM_FLOATER_MSG_POSITION  = 72;   // result: float[2]

uint32_t GmEffectFloaterProc (const FrameMsgHdr & hdr, void * data, void * result);

// The track's first value at t seconds (values[0]; 0 for no keys), its keys' times read
// as gaps as the floater reads them.
float    GmFloaterTrackValue (const GmFloaterTrack & track, float t);

// The effects panel's pop-in: opacity 0 -> 1 over 0.2 s (cube root), centred, scale
// 0.25 -> peak over 0.2 s (cube root) -> 1 over 0.3 s (cubic); peak 4.0, or 1.6 compact.
// Creates the floater under owner (style 0x1080, child code, mouse flags cleared) from
// a model the caller keeps; 0 without a model.
FrameId  GmEffectCreateFloater (FrameId owner, uint32_t childCode, HGrModel model, const float texRect[4],
             bool compact);
