// Inside the path converter: the walls, portals and seed points of every plane, taken
// from the terrain (a flood over the ground's triangles from the seed points, its
// boundary traced, simplified and cut into segments) and from the outlines that the
// collision layer and the props deliver. The segment order decides the trapezoids built
// from it, so everything here is deterministic: the ground's segments are shuffled by a
// generator of fixed seed.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct MapConvertState;
class MsProgress;

namespace IPath {

// A wall or portal line of one plane; the start is the upper end (greater y; at equal
// y the greater x), and the vector (end - start) is never zero.
struct Segment {
    double   startX, startY, endX, endY;
    double   vectorX, vectorY;
    uint16_t plane;
    int16_t  portal;                        // within the plane's portals; -1 a wall
};

// Side flags of a portal: the sides of its segment from which it may be crossed.
const uint8_t PORTAL_SIDE_FIRST  = 1;
const uint8_t PORTAL_SIDE_SECOND = 2;

struct PortalDef {
    uint16_t plane, pairPlane, pairId;
    uint8_t  sideFlags;
};

struct SeedPoint {
    double   x, y;
    uint32_t plane;
};

// A polyline vertex as the collision layer and the props deliver them (24 bytes).
struct PolyVertex {
    float    x, y, z;
    uint32_t plane;                         // the low 16 bits count
    uint32_t flags;                         // POLY_*
    uint16_t pairId, pairPlane;
};
static_assert(sizeof(PolyVertex) == 24, "polyline vertices are 24 bytes");

const uint32_t POLY_SEED          = 0x01;   // a seed point of its plane, not part of a line
const uint32_t POLY_NO_SEGMENT    = 0x02;   // no segment to the next vertex
const uint32_t POLY_PORTAL        = 0x04;   // the segment to the next vertex is a portal
const uint32_t POLY_PORTAL_FIRST  = 0x08;   // ... crossable from the polyline's first side
const uint32_t POLY_PORTAL_SECOND = 0x10;   // ... and from its second

struct Outlines {
    TArray<Segment>   segments = TArray<Segment>(1024);
    TArray<PortalDef> portals = TArray<PortalDef>(64);
    TArray<SeedPoint> seeds = TArray<SeedPoint>(64);
    TArray<uint16_t>  propPlanes;           // the prop index of every plane (section 12)
};

// The ground's terrain: W x H height samples, rows from the map's top.
struct FloodTerrain {
    const float * heights;
    unsigned      width, height;
};

// The flood grid's tile size and the slope profiles (the map revision picks one).
const float    FLOOD_TILE = 96;
const float    FLOOD_HEIGHT_BLOCKED = 40;   // a triangle whose corners all lie deeper is blocked
const double   SEED_COORD_LIMIT = 131071;   // seeds must lie strictly inside +-this
const unsigned PORTALS_PER_PLANE_MAX = 0x8000;  // a segment's portal index is an i16

// Everything but the prop index list: from the terrain, the ground's seeds, the
// polyline vertices and the portal lines (pairs of points). False, logged, when the
// ground gives no segment, a seed lies beyond the limit, the portal points are odd, the
// traced boundary is inconsistent, or a plane has more portals than its segments can
// name.
bool ExtractOutlines (unsigned slopeProfile, const float mapRect[4], uint32_t mapFlags, const FloodTerrain & terrain,
    const MathVec2 groundSeeds[], unsigned groundSeedCount, const PolyVertex vertices[], unsigned vertexCount,
    const MathVec2 portalPoints[], unsigned portalPointCount, Outlines * out);

// The same from the conversion's layers (terrain, collision, props) with the prop
// index list.
bool ExtractOutlinesFromLayers (unsigned slopeProfile, const MapConvertState & state, uint32_t mapFlags,
    const MathVec2 groundSeeds[], unsigned groundSeedCount, Outlines * out);

// Section 8 of the bloated path chunk: the u32 plane count, then the ten sections of
// every plane built from the outlines. False, logged, when a plane cannot be built or
// fewer planes are built than the props name.
bool WritePlanes (const Outlines & outlines, MsProgress * progress, CByteArray * out);

} // namespace IPath
