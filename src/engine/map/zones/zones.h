// The ground-cover zones (chunk kind 3): polygons of the map plane bound to zone
// definitions that list layers of candidate models with densities. The layer scatters
// model instances inside the polygons deterministically, in square cells of five levels
// of detail around the camera (cells of 96 x 2^k units), and drops them again as the
// camera moves on. The same map, level and cell always give the same placements: the
// path and sight builds of a conversion export them, and the path data they make is
// checked against the checksum the map carries.
//
// Chunk forms: the stripped form (as downloaded) holds definitions and polygons; the
// bloated form adds every zone's coverage grid. Both are outside data: import and
// conversion fail (logged) on anything that does not fit, never assert on it.
//
// Game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct CMap;
struct MapConvertState;
class MsProgress;
class CTerrain;
class CEnvironment;
class CZones;
struct GrModelHandle;

const uint32_t ZONES_MAGIC           = 0x59220320;
const uint32_t ZONES_VERSION         = 10;
const unsigned ZONE_LEVEL_COUNT      = 5;
const unsigned ZONES_SLOTS_PER_CELL  = 5;           // sample positions of a cell
const unsigned ZONE_VERTICES_MAX     = 100;         // a zone above it is skipped
// Bounds on what a chunk may ask for; anything beyond fails it. Ids size the table of
// definitions, so they are bounded well below what memory allows.
const uint32_t ZONE_DEF_ID_MAX       = 0xFFFF;
const unsigned ZONE_LAYER_MODELS_MAX = 256;         // model indexes are bytes

// A placement handed to the path and sight builds.
struct ZonePlacementExport {
    const wchar_t * name;                   // the model file, valid while the layer lives
    MathVec3        position, forward, up;
    float           size;                   // scale x the model's obstacle radius
    float           scale;
};

//===========================================================================
// The layer
//===========================================================================
// rect: the map rectangle x0, y0, x1, y1; flags the map's parameter flags.
CZones * ZonesCreate (const float rect[4], uint32_t flags);
// The bloated form, with the dependency names (one per model of every definition, in
// order; null or ended by an empty name). Null, logged, when the chunk is malformed.
CZones * ZonesImport (const float rect[4], uint32_t flags, unsigned bytes, const void * data, const wchar_t names[]);
// The stripped form to the bloated form, appended to out; false, logged, on a
// malformed chunk (out then holds a partial form the caller drops).
bool     ZonesBloat (unsigned bytes, const void * data, CByteArray * out);
void     ZonesDestroy (CZones * zones);                        // null is ignored

// Population stands on the terrain: without one no cell holds anything.
void     ZonesSetTerrain (CZones * zones, CTerrain * terrain);
void     ZonesSetEnvironment (CZones * zones, CEnvironment * environment);
// Process-wide: 2 while the high-detail preference is on, else 1 (0 reads as 1). Fixed
// per layer at its creation.
void     ZonesSetDetailFactor (unsigned factor);
void     ZonesSetCinematic (CZones * zones, bool flag);        // flag false: cinematic begins

//===========================================================================
// Each frame
//===========================================================================
void     ZonesUpdate (CZones * zones, const MathVec3 & eye, const MathVec3 & target);
// pass 0 normal, 1 reflection; appends the graphics models to draw. An update must come
// between a change of the placements and a render.
void     ZonesRender (CZones * zones, unsigned pass, float elapsed, float wind, uint32_t frame,
    TArray<GrModelHandle *> * models);

// Every placement of levels minLevel..4 over the whole map, each once; the active cells
// are populated again afterwards.
void     ZonesExportPlacements (CZones * zones, unsigned minLevel, bool skipZeroSize,
    TArray<ZonePlacementExport> * out);

// The map's routines of chunk kind 3.
void ZonesChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void ZonesChunkDestroy (unsigned stage, CMap * map);
int  ZonesChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress * progress, CMap * map);
int  ZonesChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data, const wchar_t names[],
    MapConvertState * state, MsProgress * progress, CByteArray * dst);
