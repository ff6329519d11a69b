// The props (chunk kind 4): the models placed on a map (buildings, trees, rocks, doors).
// The set keeps every prop of the map in a partition of 16-tile cells and finds each
// frame those in cells that map visibility shows near the camera; it answers the map's
// questions about props (ray hits, the altitude on a prop's walkable layer, file names,
// keyed props), and when a downloaded map is converted it builds the collision data
// (ground outlines, placed model edges, portals, the table of walkable layers) that the
// path and sight builds read.
//
// Chunk forms: the stripped form packs a prop's placement into 20 bytes (angles and a
// scale code); the full form holds 48-byte records with the computed collision data.
// Outside data is checked on import: a prop whose placement no model can take (scale
// outside (0, 10000), a position or vector that is not finite) fails the chunk.
//
// Game thread; drawing needs the graphics core.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct CMap;
struct MapConvertState;
class MsProgress;
class CProps;
struct GrTextureHandle;
struct GrModelHandle;
struct ModelHandle;

const uint32_t PROPS_MAGIC           = 0x39583392;
const uint8_t  PROPS_VERSION_WRITTEN = 17;
const uint8_t  PROPS_VERSION_LATEST  = 18;
const unsigned PROPS_RECORD_BYTES    = 48;        // full form, before the outline
const unsigned PROPS_STORED_BYTES    = 20;        // stripped form, before the outline offsets

// Prop flags (a record's flag byte).
const uint32_t PROP_FLAG_DEBUG_A       = 0x01;    // no model edges in the collision; debug draw modes
const uint32_t PROP_FLAG_ALWAYS        = 0x02;    // drawn every frame, outside the partition
const uint32_t PROP_FLAG_KEEP_UNKEYED  = 0x04;    // a keyed prop does not gain PROP_FLAG_KEYED
const uint32_t PROP_FLAG_SHADOWED      = 0x08;    // its model stands in terrain shadow
const uint32_t PROP_FLAG_KEYED         = 0x10;
const uint32_t PROP_FLAG_CUBE_MAP      = 0x20;
const uint32_t PROP_FLAG_ENVIRONMENT   = 0x40;    // environment texture, second render list
const uint32_t PROP_FLAG_DEBUG_B       = 0x80;

// A collision vertex of the path build: ground outlines and placed model edges.
struct PropCollisionVertex {
    float    x, y, z;
    uint32_t layer;                         // 0: the ground
    uint32_t flags;                         // PROP_EDGE_*; other bits as the model edge's
    uint16_t portal;                        // 0: none
    uint16_t secondPortal;
};
static_assert(sizeof(PropCollisionVertex) == 24, "collision vertices are 24 bytes");
const uint32_t PROP_EDGE_LAST   = 0x2;      // the last vertex of an outline or chain
const uint32_t PROP_EDGE_PORTAL = 0x4;      // a portal segment runs to the next vertex

// What the sight build reads of each prop.
struct PropExport {
    const wchar_t * name;                   // the model file, valid while the set lives
    MathVec3        position, forward, up;
    float           scale;
    int32_t         key;                    // -1 without one
    uint32_t        flags;
    uint32_t        index;
};

// Called when a prop's model is made: the texture of blit slot 2 (else 1), the value
// given with the call-back, and whether slot 2 was the one.
typedef void (* PropsTextureCallback) (GrTextureHandle * texture, void * userValue, bool secondSlot);

//===========================================================================
// The set
//===========================================================================
// rect: the map rectangle x0, y0, x1, y1.
CProps * PropsCreate (const float rect[4]);
void     PropsDestroy (CProps * props);
// The full form. fromBloat keeps the collision sections (the conversion's set); a
// loaded map skips them. Null, logged, when any section cannot be taken.
CProps * PropsImport (const float rect[4], unsigned bytes, const void * data, const wchar_t names[], bool fromBloat);
// The stripped form to the full form, with the collision build. False, logged, when a
// section cannot be taken or a prop's model file is not in the archive.
bool     PropsBloat (unsigned bytes, const void * data, const wchar_t names[], MsProgress * progress,
    CByteArray * out);

// Process-wide: 2 for the high-detail switch, else 1 (0 reads as 1). Sets the max
// distance of sets created afterwards: min(factor x 21504, 36864).
void     PropsSetDetailFactor (unsigned factor);
float    PropsGetMaxDistance (const CProps * props);
void     PropsSetCinematic (CProps * props, bool flag);      // flag false: cinematic mode

unsigned        PropsGetCount (const CProps * props);
const wchar_t * PropsGetFileName (const CProps * props, unsigned index);   // null without a model
ModelHandle *   PropsGetModel (CProps * props, unsigned index);            // a new reference, or null
void            PropsExport (const CProps * props, TArray<PropExport> * out);
const uint16_t * PropsGetLayerTable (const CProps * props, unsigned * count);
void            PropsGetCollision (const CProps * props, TArray<PropCollisionVertex> * collisionPoints,
    TArray<MathVec2> * portalPoints);
int             PropsFindByKey (const CProps * props, uint32_t key);     // -1 when no prop has it
// A prop's ground outline as stored (world coordinates).
unsigned        PropsGetOutline (const CProps * props, unsigned index, const MathVec2 ** points);

void PropsSetTexture (CProps * props, unsigned index, unsigned blitId);
void PropsSetSequence (CProps * props, unsigned index, uint32_t a, uint32_t b);
void PropsSetColourTransform (CProps * props, unsigned index, const float values[5]);
void PropsSetTextureCallback (CProps * props, unsigned index, PropsTextureCallback callback, void * userValue);
void PropsCycleVisMode (CProps * props);
unsigned PropsGetVisMode (const CProps * props);

//===========================================================================
// Each frame
//===========================================================================
// Finds the props of visible cells within min(max distance, farDistance) of the eye.
void PropsUpdate (CProps * props, const MathVec3 & eye, const MathVec3 & target, float farDistance);
// This frame's lists after PropsUpdate: props in directly seen cells, and in cells seen
// in the water; props with PROP_FLAG_ALWAYS end both.
unsigned PropsGetVisible (const CProps * props, bool reflection, const uint32_t ** indexes);
// The direct pass (reflection false: returns the props walked) or the reflection pass.
// Models are made on a prop's first visible frame; list2 (optional) also receives the
// models of props with PROP_FLAG_ENVIRONMENT.
unsigned PropsRender (CProps * props, bool reflection, float elapsed, uint32_t frameId,
    TArray<GrModelHandle *> * list, TArray<GrModelHandle *> * list2);
// A prop's opacity: 1 until it stands between the eye and the target for 1.5 s.
float    PropsGetOpacity (const CProps * props, unsigned index);

//===========================================================================
// Queries
//===========================================================================
bool PropsQueryAltitude (CProps * props, unsigned index, unsigned layer, const MathVec3 & point, float radius,
    float * altitude);
bool PropsIntersectBounds (const CProps * props, unsigned index, const MathVec3 & origin, const MathVec3 & direction,
    float * distance);
bool PropsIntersectModels (const CProps * props, unsigned index, const MathVec3 & origin, const MathVec3 & direction,
    float * distance);
bool PropsIntersectWalkable (CProps * props, const MathVec3 & origin, const MathVec3 & direction, float * distance,
    unsigned * propIndex, unsigned * propLayer);

// The map's routines of chunk kind 4.
void PropsChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void PropsChunkDestroy (unsigned stage, CMap * map);
int  PropsChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
int  PropsChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MapConvertState * state, MsProgress * progress, CByteArray * dst);
