// Inside the line-of-sight layer: the loaded sections and the query state, and the
// limits the builder and the loader share.
#pragma once
#include <cstdint>
#include <cstring>
#include "engine/map/sight/sight.h"
#include "engine/map/props/props.h"
#include "engine/map/zones/zones.h"

// The deepest tree level: the builder stops splitting there (placements without area
// would otherwise split a node for ever) and the loader refuses deeper trees, so that
// the recursive walks stay bounded.
const unsigned SIGHT_TREE_DEPTH_MAX = 48;
// Placements a node holds before it splits.
const unsigned SIGHT_NODE_PLACEMENTS = 5;

const unsigned SIGHT_TAG_TREE       = 0;
const unsigned SIGHT_TAG_PLACEMENTS = 1;
const unsigned SIGHT_TAG_MODELS     = 2;

const unsigned SIGHT_NODE_BYTES = 16;          // before the placement indices

struct SightKey {
    int32_t  key;
    uint32_t placement;
};

class CSight {
public:
    CByteArray       tree;
    CByteArray       placements;
    CByteArray       models;
    TArray<SightKey> keys = TArray<SightKey>(64);     // sorted by key, then placement
    TArray<uint32_t> stamps;                          // per placement: the last query that tested it
    TArray<uint32_t> states;                          // per placement: SightSet's value
    uint32_t         queryCounter = 0;

    unsigned PlacementCount () const { return placements.Count() / SIGHT_PLACEMENT_BYTES; }
};

// A little-endian word of a section at a byte offset the loader has checked.
template <class T>
inline T SightRead (const CByteArray & section, unsigned offset) {
    T value;
    memcpy(&value, section.Ptr() + offset, sizeof(value));
    return value;
}

//===========================================================================
// The build
//===========================================================================
// Props with this flag have no solids in the sight data.
const uint32_t SIGHT_PROP_SKIP = 0x80;

// The solids of a model file: per solid its flags and plane count, all planes one
// after the other; false when the file has no collision data.
typedef bool (* SightSolidReader) (const wchar_t name[], TArray<uint32_t> * flags, TArray<uint32_t> * planeCounts,
    TArray<MathPlane> * planes);

// Sections 0, 1 and 2 (tagged, with lengths) of the placements of the props and the
// zones over the map rectangle {x0, y0, x1, y1}, their solids read through reader.
void SightBuildSections (const float mapRect[4], const PropExport props[], unsigned propCount,
    const ZonePlacementExport zones[], unsigned zoneCount, SightSolidReader reader, CByteArray * out);
