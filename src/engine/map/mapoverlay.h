// Ground overlays of the current map: textured decals (a selection ring, a target
// marker) laid over the terrain or over a walkable prop surface, each a rectangle or a
// centred square placed at a map point and turned by a direction, drawn with texture
// layers that can pulse, scale and rotate. The map draws every overlay that is shown
// and not fully transparent in its main pass; the draped geometry is rebuilt only when
// the overlay or the camera moved and the ground under it changed.
//
// Contract: game thread; a current map while any overlay exists. Every overlay must be
// closed (HandleClose) before its map goes.
#pragma once
#include <cstdint>
#include "engine/map/map.h"

struct MapOverlayHandle;
typedef MapOverlayHandle * HMapOverlay;
struct GrTextureHandle;

const unsigned MAP_OVERLAY_PARAMS = 7;

// Layer flags.
const uint32_t MAP_OVERLAY_LAYER_ALPHA_PULSE = 0x01;   // p0 amplitude, p1 phase (s), p2 frequency (Hz)
const uint32_t MAP_OVERLAY_LAYER_BLEND_ARG   = 0x02;   // second blend argument
const uint32_t MAP_OVERLAY_LAYER_SCALE_PULSE = 0x04;   // p3 amplitude, p4 phase (s), p5 frequency (Hz)
const uint32_t MAP_OVERLAY_LAYER_TEXOP_ALT   = 0x08;   // the other texture operation
const uint32_t MAP_OVERLAY_LAYER_ROTATE      = 0x10;   // p6 radians per second

struct MapOverlayParam {
    unsigned layerIndex;
    unsigned param;                         // below MAP_OVERLAY_PARAMS
    float    value;
};

// rect x0, y0, x1, y1 relative to the position, widened to at least one unit a side.
// flags (optional) one word per layer. Textures are duplicated.
HMapOverlay MapOverlayCreate (const float rect[4], unsigned layerCount, GrTextureHandle * const textures[],
    const uint32_t flags[]);
// A square of half side size (at least 1) centred on the position.
HMapOverlay MapOverlayCreateEx (float size, unsigned layerCount, GrTextureHandle * const textures[],
    const uint32_t flags[]);
// A new handle of a layer's texture.
GrTextureHandle * MapOverlayGetLayerTexture (HMapOverlay overlay, unsigned index);
void MapOverlayHide (HMapOverlay overlay);
void MapOverlayShow (HMapOverlay overlay);
void MapOverlaySetColor (HMapOverlay overlay, uint32_t argb);
void MapOverlaySetAlpha (HMapOverlay overlay, uint8_t alpha);           // 0 keeps it out of the frame
// Pulsing layers of one overlay must pulse alike; amplitudes are in (0, 1].
void MapOverlaySetParams (HMapOverlay overlay, unsigned count, const MapOverlayParam params[]);
// direction: (sin, cos) of the turn.
void MapOverlaySetPosition (HMapOverlay overlay, const MapPoint & position, const MathVec2 & direction);
void MapOverlaySetScale (HMapOverlay overlay, float scale);             // at most 1: the texture shrinks
void MapOverlaySetRect (HMapOverlay overlay, const float rect[4]);
void MapOverlaySetSize (HMapOverlay overlay, float size);
void MapOverlaySetLayerTexture (HMapOverlay overlay, unsigned layerIndex, GrTextureHandle * texture);

// For tests: the overlay's model (null until drawn over some ground), its rectangle and
// whether its geometry awaits a rebuild.
struct GrModelHandle * MapOverlayGetModel (HMapOverlay overlay);
void MapOverlayGetRect (HMapOverlay overlay, float rect[4]);
bool MapOverlayNeedsRebuild (HMapOverlay overlay);
