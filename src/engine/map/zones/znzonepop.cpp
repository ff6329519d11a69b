// Population of one cell of one level: which ground-cover models stand in it, where,
// how they are turned and scaled. Deterministic: the generator is seeded per cell and
// zone, so a cell's placements never depend on other cells or on the order of visits,
// and the draws come in a fixed order (pattern value, density test, two offsets, model
// choice, yaw, scale). Float arithmetic stays in f32 throughout: the exported
// placements feed path data checked against the map's checksum.
#include <cmath>
#include "engine/map/zones/znlocal.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "base/rtl/err.h"
#include "base/rtl/random.h"

namespace {

using IZones::Placement;
using IZones::Zone;
using IZones::ZoneDef;
using IZones::ZoneLayer;

const float TWO_PI        = 6.2831855f;
// Lower left corners of five squares, as fractions of the cell side; each square is 0.4 of a side
// wide. They do not overlap each other, nor those of neighbouring cells, so placements of one
// level need no test against each other. Square 0 reaches 0.2 over the cell's top and square 1 as
// far over its right side, which Collides allows for.
const float SAMPLE_U[ZONES_SLOTS_PER_CELL] = { 0.6f, 0.8f, 0.4f, 0.0f, 0.2f };
const float SAMPLE_V[ZONES_SLOTS_PER_CELL] = { 0.8f, 0.2f, 0.4f, 0.6f, 0.0f };
// Heights grow downward here, so ground under water has the larger value.
const float WATER_DEEP    = 120;
const float WATER_SHORE   = 16;
const float STEEP_RATIO   = 2.9929f;      // nz^2 against the horizontal part: about 60 degrees
const float FLAT_RATIO    = 0.332929f;    // about 30 degrees
const float SHADOW_RADIUS = 76.8f;
const float LEAN_NORMAL   = 0.35f;
const float LEAN_DOWN     = 0.65f;
const float SCALE_STEPS   = 250;
const float SCALE_STEP    = 0.004f;

const float NOISE[16][16] = {
    { 0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.255f, 0.415f, 0.0197f, 0.2829f, 0.0151f, 0.8296f, 0.4967f, 0.9001f, 0.3855f },
    { 0.826f, 0.887f, 0.5059f, 0.0007f, 0.9588f, 0.4669f, 0.3176f, 0.801f, 0.1507f, 0.7345f, 0.3134f, 0.9681f, 0.4908f, 0.9051f, 0.4209f, 0.2831f },
    { 0.8239f, 0.2238f, 0.6723f, 0.5786f, 0.1021f, 0.445f, 0.9774f, 0.4402f, 0.0601f, 0.0001f, 0.8146f, 0.7065f, 0.2339f, 0.0603f, 0.6804f, 0.0047f },
    { 0.0504f, 0.7173f, 0.3066f, 0.2297f, 0.9792f, 0.3121f, 0.913f, 0.7358f, 0.735f, 0.0031f, 0.4273f, 0.8366f, 0.6424f, 0.975f, 0.7517f, 0.9394f },
    { 0.4879f, 0.6982f, 0.5572f, 0.3746f, 0.9147f, 0.0665f, 0.0618f, 0.2859f, 0.6194f, 0.7753f, 0.0128f, 0.754f, 0.8851f, 0.6702f, 0.0463f, 0.1983f },
    { 0.2238f, 0.2691f, 0.777f, 0.0006f, 0.2358f, 0.3878f, 0.5813f, 0.1606f, 0.375f, 0.1143f, 0.8891f, 0.9503f, 0.8275f, 0.7313f, 0.2632f, 0.0203f },
    { 0.4767f, 0.0162f, 0.1824f, 0.6397f, 0.6144f, 0.792f, 0.5244f, 0.1978f, 0.2423f, 0.7357f, 0.989f, 0.308f, 0.8184f, 0.1633f, 0.697f, 0.7214f },
    { 0.1232f, 0.6777f, 0.9814f, 0.0371f, 0.8081f, 0.537f, 0.9423f, 0.4055f, 0.844f, 0.8534f, 0.0535f, 0.1396f, 0.3668f, 0.952f, 0.1516f, 0.5431f },
    { 0.7414f, 0.1613f, 0.3261f, 0.4239f, 0.9205f, 0.6285f, 0.9007f, 0.6115f, 0.335f, 0.7022f, 0.8385f, 0.0352f, 0.6659f, 0.4445f, 0.8046f, 0.5055f },
    { 0.722f, 0.8373f, 0.2951f, 0.1888f, 0.4123f, 0.0536f, 0.5965f, 0.0102f, 0.1659f, 0.7909f, 0.9141f, 0.799f, 0.549f, 0.5227f, 0.2337f, 0.6504f },
    { 0.0066f, 0.7916f, 0.1294f, 0.9731f, 0.0575f, 0.0015f, 0.308f, 0.3616f, 0.6376f, 0.6362f, 0.6364f, 0.5782f, 0.9566f, 0.615f, 0.7316f, 0.522f },
    { 0.7208f, 0.3106f, 0.4354f, 0.5064f, 0.9113f, 0.8995f, 0.0416f, 0.9726f, 0.2059f, 0.1462f, 0.1052f, 0.7022f, 0.7686f, 0.7614f, 0.0f, 0.3824f },
    { 0.9721f, 0.0099f, 0.3964f, 0.0032f, 0.4603f, 0.7563f, 0.7832f, 0.3205f, 0.6875f, 0.634f, 0.7505f, 0.4118f, 0.406f, 0.5276f, 0.5136f, 0.0039f },
    { 0.9432f, 0.4697f, 0.0839f, 0.5478f, 0.7322f, 0.0602f, 0.1588f, 0.0335f, 0.7617f, 0.7378f, 0.5673f, 0.5659f, 0.6901f, 0.4698f, 0.0307f, 0.0386f },
    { 0.8381f, 0.8615f, 0.2984f, 0.3056f, 0.7223f, 0.0037f, 0.4518f, 0.385f, 0.4412f, 0.8482f, 0.4455f, 0.3593f, 0.8469f, 0.3103f, 0.1348f, 0.7006f },
    { 0.017f, 0.7615f, 0.9713f, 0.8771f, 0.5563f, 0.0118f, 0.5173f, 0.7998f, 0.2819f, 0.9838f, 0.5867f, 0.9075f, 0.8004f, 0.0873f, 0.6122f, 0.242f },
};

// One layer of one zone that touches the cell. It only borrows its pointers and lives no longer
// than one ZonesPopulateCell call.
struct Entry {
    Zone *            zone;
    const ZoneDef *   def;
    const ZoneLayer * layer;
    unsigned          overlap;
};

// Blends the four table values around (X, Y) * f, with the table repeating every 16 steps in both
// directions. Floor and the mask keep negative cells continuous: X = -1 with f = 0.5 gives u =
// -0.5, columns 15 and 0, and weight 0.5.
float Noise (int32_t X, int32_t Y, float f) {
    const float u = (float)X * f, v = (float)Y * f;
    const float fx = floorf(u), fy = floorf(v);
    const int32_t cx = (int32_t)fx, cy = (int32_t)fy;
    const float wx = u - fx, wy = v - fy;
    const unsigned c0 = (unsigned)cx & 15, c1 = (unsigned)(cx + 1) & 15;
    const unsigned r0 = (unsigned)cy & 15, r1 = (unsigned)(cy + 1) & 15;
    const float top = NOISE[r0][c0] + (NOISE[r0][c1] - NOISE[r0][c0]) * wx;
    const float bottom = NOISE[r1][c0] + (NOISE[r1][c1] - NOISE[r1][c0]) * wx;
    return top + (bottom - top) * wy;
}

// v scaled by the reciprocal square root of its squared length; zero stays zero.
MathVec3 Normalize (const MathVec3 & v) {
    const float length2 = v.x * v.x + v.y * v.y + v.z * v.z;
    // Written as a negated test so that a NaN length also ends as zero. Orient relies on the zero
    // result to notice parallel vectors.
    if (!(length2 > 0))
        return { 0, 0, 0 };
    const float r = MathRecipSqrt(length2);
    return { v.x * r, v.y * r, v.z * r };
}

MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

MathVec3 TerrainNormal (const CTerrain * terrain, float x, float y) {
    // Straight up, as z points down; this stands if the query leaves n alone.
    MathVec3 n = { 0, 0, -1 };
    TerrainQueryPointNormal(terrain, { x, y }, &n);
    return n;
}

// Tests a footprint against the placements of all coarser levels, halving the cell coordinates at
// each step. It finds only what is already stored, so coarser levels have to be populated before
// finer ones.
bool Collides (const CZones * zones, const MathVec2 & p, float g, unsigned level, int32_t x, int32_t y) {
    for (unsigned j = level + 1; j < ZONE_LEVEL_COUNT; ++j) {
        // The quarter of the coarser cell we are in: bit 0 set for the right half, bit 1 for the
        // upper half. It must be taken before the halving drops those bits.
        const unsigned q = (unsigned)(x & 1) | (unsigned)(y & 1) << 1;
        x /= 2;                             // toward zero, as the stored placements were made
        y /= 2;
        auto test = [&] (const Placement * P) {
            // The new footprint's radius plus the clearance of the layer already standing there;
            // circles that just touch do not collide.
            const float reach = g + P->layer->clearance;
            const float dx = p.x - P->position.x, dy = p.y - P->position.y;
            return reach * reach > dx * dx + dy * dy;
        };
        const uint32_t slot = ZonesGetSlot(zones, j, x, y);
        const unsigned n = slot >> 29;
        for (unsigned i = 0; i < n; ++i) {
            if (test(ZonesGetRecord(zones, slot, i)))
                return true;
        }
        const ZoneLevel & L = zones->levels[j];
        // In the lower right quarter, square 0 of the coarser cell below can reach in over the
        // edge; in the lower left quarter, square 1 of the cell to the left can. The bounds tests
        // keep the neighbour within the level.
        if (q == 1 && y > L.bounds[1]) {
            const uint32_t below = ZonesGetSlot(zones, j, x, y - 1);
            if (below >> 24 & 1 && test(ZonesGetRecord(zones, below, 0)))
                return true;
        }
        else if (q == 0 && x > L.bounds[0]) {
            const uint32_t left = ZonesGetSlot(zones, j, x - 1, y);
            const uint32_t mask = left >> 24 & 0x1F;
            if (mask & 2 && test(ZonesGetRecord(zones, left, mask & 1 ? 1 : 0)))
                return true;
        }
    }
    return false;
}

// Whether the ground under a footprint takes the model; the normal of the slope tests
// (else zero) and whether the place lies in the terrain's shadow.
bool GroundTest (const CZones * zones, const MathVec2 & p, float g, float water, uint32_t f, MathVec3 * normal,
    bool * inShadow) {
    const float * r = zones->rect;
    const CTerrain * terrain = zones->set.terrain;
    *normal = { 0, 0, 0 };
    *inShadow = false;
    // Half-open on the upper sides. It also keeps the subtractions below from going negative
    // before the casts to unsigned.
    if (!(r[0] <= p.x && p.x < r[2] && r[1] <= p.y && p.y < r[3]))
        return false;
    const float left = fmaxf(p.x - g, r[0]), bottom = fmaxf(p.y - g - XY_DIST, r[1]);
    const float right = fminf(p.x + g + XY_DIST, r[2]), top = fminf(p.y + g, r[3]);
    // Columns count from the left and rows from the top, hence r[3] minus y. The extra step to the
    // right and downward takes in the vertex past the footprint's edge: from 2.3 to 4.1 steps the
    // columns are 2 to 5.
    MapTileRect v = { (uint32_t)floorf((left - r[0]) / XY_DIST), (uint32_t)floorf((r[3] - top) / XY_DIST),
        (uint32_t)ceilf((right - r[0]) / XY_DIST), (uint32_t)ceilf((r[3] - bottom) / XY_DIST) };
    const MapTileRect all = TerrainGetVertexRect(terrain);
    v.x1 = v.x1 < all.x1 ? v.x1 : all.x1;
    v.y1 = v.y1 < all.y1 ? v.y1 : all.y1;
    // With no vertex in the rectangle nothing is tested: the place is accepted with a zero normal
    // and no shadow.
    if (v.x0 < v.x1 && v.y0 < v.y1) {
        unsigned valueCount = 0;
        const uint32_t * values = TerrainGetTileValues(terrain, &valueCount);
        CTileCursor<uint8_t> tiles;
        TerrainTileCursorBegin(terrain, v, &tiles);
        for (uint32_t i = 0; i < (v.x1 - v.x0) * (v.y1 - v.y0); ++i, tiles.Next()) {
            const uint8_t id = *tiles;
            // A tile id past the table is the terrain's fault: no ground cover there.
            if (id >= valueCount)
                return false;
            const uint32_t flags = values[id];
            // One tile is enough to refuse the place: a tile with flag 2 under a model not marked
            // for it, or a tile without 0x40 under a model that needs it.
            if ((flags & 2 && !(f & ZONE_MODEL_ON_FLAG2)) || (f & ZONE_MODEL_NEED_FLAG40 && !(flags & 0x40)))
                return false;
        }
        // With water at 0, deep-water models need every height to be 120 or more, floating and
        // submerged ones 0 or more, and all others -16 or less, which is 16 above the surface. The
        // deep-water flag wins over the other two.
        if (!(f & ZONE_MODEL_SKIP_WATER)) {
            CTileCursor<float> heights;
            TerrainHeightCursorBegin(terrain, v, &heights);
            for (uint32_t i = 0; i < (v.x1 - v.x0) * (v.y1 - v.y0); ++i, heights.Next()) {
                const float h = *heights;
                if (f & ZONE_MODEL_DEEP_WATER) {
                    if (h < water + WATER_DEEP)
                        return false;
                }
                else if (f & (ZONE_MODEL_FLOAT | ZONE_MODEL_BELOW_WATER)) {
                    if (h < water)
                        return false;
                }
                else if (h > water - WATER_SHORE)
                    return false;
            }
        }
        if (f & ZONE_MODEL_FLAT) {
            const MathVec3 n = TerrainNormal(terrain, p.x, p.y);
            *normal = n;
            // Refuses ground sloping more than about 30 degrees; the angle at the constant is that
            // of the normal above the horizontal. A normal of (0.5, 0, -0.8) gives 0.64 < 0.748
            // and is refused, at a slope of 32 degrees.
            if (n.z * n.z < STEEP_RATIO * (n.x * n.x + n.y * n.y))
                return false;
        }
        else if (f & ZONE_MODEL_STEEP) {
            const MathVec3 n = TerrainNormal(terrain, p.x, p.y);
            *normal = n;
            // The opposite test: only ground sloping about 60 degrees or more passes. A model with
            // both flags never gets here, since the flat test is taken first.
            if (FLAT_RATIO * (n.x * n.x + n.y * n.y) < n.z * n.z)
                return false;
        }
        *inShadow = g <= SHADOW_RADIUS && TerrainIsPointShadowed(terrain, p);
    }
    return true;
}

void Orient (const CTerrain * terrain, const MathVec2 & p, MathVec3 n, uint32_t f, float yaw, MathVec3 * forward,
    MathVec3 * up) {
    const MathVec3 plainForward = { sinf(yaw), cosf(yaw), 0 };
    *up = { 0, 0, -1 };
    *forward = yaw == 0 ? MathVec3{ 0, 1, 0 } : plainForward;
    if (!(f & (ZONE_MODEL_ALIGN_NORMAL | ZONE_MODEL_STEEP | ZONE_MODEL_LEAN)))
        return;
    // GroundTest fills the normal only for the slope tests; zero means it has yet to be fetched.
    if (n.z == 0)
        n = TerrainNormal(terrain, p.x, p.y);
    // The model stays upright and faces along the horizontal part of the normal, that is,
    // downhill. The yaw counts only where that part is zero.
    if (f & ZONE_MODEL_STEEP) {
        if (n.x != 0 || n.y != 0)
            *forward = Normalize({ n.x, n.y, 0 });
        return;
    }
    if (!(f & ZONE_MODEL_ALIGN_NORMAL))
        n = Normalize({ LEAN_NORMAL * n.x, LEAN_NORMAL * n.y, LEAN_NORMAL * n.z - LEAN_DOWN });
    const MathVec3 r = Normalize(Cross(n, plainForward));
    // The normal is parallel to the forward direction and gives no side vector, so the upright
    // pose set above is kept.
    if (r.x == 0 && r.y == 0 && r.z == 0)
        return;
    const MathVec3 fv = Normalize(Cross(r, n));
    *forward = { fv.y, r.y, n.y };
    *up = { fv.z, r.z, n.z };
}

void Place (CZones * zones, Placement * P, const ZoneDef * def, const ZoneLayer * layer, unsigned m,
    const MathVec2 & p, const MathVec3 & normal, float water, bool inShadow, bool exported, CRandom * random) {
    CZoneSet & set = zones->set;
    const unsigned index = layer->first + m;
    const uint32_t f = def->flags[index];
    ASSERT(m < ZONE_LAYER_MODELS_MAX);
    float z = water;
    if (!(f & ZONE_MODEL_FLOAT)) {
        // Stays 0 if the altitude query yields nothing.
        z = 0;
        TerrainQueryAltitude(set.terrain, { p.x, p.y, 0 }, &z, nullptr);
    }
    *P = {};
    P->position = { p.x, p.y, z };
    P->fadeTimer = ZONE_FADE_HOLD;
    P->opacity = 1;
    P->level = (uint8_t)layer->level;
    P->modelIndex = (uint8_t)m;
    // Borrowed pointers: the record must not outlive the def, which the zone holds a reference to.
    P->layer = layer;
    P->def = def;
    P->frameStamp = ~0u;
    P->nextFree = -1;
    float s = 1;
    const bool exporting = set.exportOut != nullptr;
    // The level decides what def->info points to: a ModelInfo for level 1 and up, a ModelTile for
    // level 0. Scatter fills it by the same rule.
    if (layer->level) {
        const wchar_t * name = def->names[index].c_str();
        if (!exporting) {
            P->model = ModelCreate(name, P->position, inShadow ? MODEL_CREATE_IMPOSTOR_OPTION : 0, nullptr);
            ModelSetLayer(P->model, 8);
        }
        // The yaw and scale draws stand outside the export checks. An export makes no models but
        // has to use up the same random numbers, or its placements would differ from those shown.
        Orient(set.terrain, p, normal, f, random->GetFloat() * TWO_PI, &P->forward, &P->up);
        if (layer->scale != 0) {
            const float c = random->GetFloat();
            const float v = layer->scale * (f & ZONE_MODEL_SHRINK_ONLY ? c - 1 : 2 * c - 1);
            // Rounds the scale to steps of 0.004; 250 steps make 1. With layer scale 0.2 and c =
            // 0.75, v is 0.1, which gives 275 steps and a scale of 1.1. Shrink-only models draw
            // from -scale to 0 instead of both ways.
            s = (float)MathRoundToInt(SCALE_STEPS * (1 + v)) * SCALE_STEP;
        }
        // Has to come before the alpha is set below, which is taken from P->opacity.
        ZonesApplyDistanceOpacity(zones, P);
        if (!exporting) {
            ModelSetPosition(P->model, P->position, P->forward, P->up);
            ModelSetScale(P->model, s);
            ModelSetAlpha(P->model, (uint32_t)MathRoundToInt(P->opacity * 255));
        }
    }
    else {
        Orient(set.terrain, p, normal, f, random->GetFloat() * TWO_PI, &P->forward, &P->up);
        const IZones::ModelTile * tile = (const IZones::ModelTile *)def->info[index];
        P->tile = tile ? tile->index : 0;
    }
    // A cell exported before still gets its records, but its models are not added to the output a
    // second time.
    if (exporting && !exported && !(f & ZONE_MODEL_NO_EXPORT)) {
        float size = 0;
        if (layer->level)
            size = s * ((const IZones::ModelInfo *)def->info[index])->radius;
        if (!(set.skipZeroSize && size == 0))
            set.exportOut->Add({ def->names[index].c_str(), P->position, P->forward, P->up, size, s });
    }
}

// Entries are served in order and share the five squares: once one has placed a model in a square,
// later entries skip it. Records are gathered locally first, because the pool to store them in
// depends on how many there are.
void Scatter (CZones * zones, const Entry entries[], unsigned entryCount, unsigned level, int32_t x, int32_t y) {
    CZoneSet & set = zones->set;
    const bool exporting = set.exportOut != nullptr;
    const auto key = std::make_tuple((uint32_t)level, x, y);
    const bool exported = exporting && set.exported.count(key);
    const float b = (float)(ZONE_LEVEL_SIDE[level]);
    const float x0 = (float)((int32_t)ZONE_LEVEL_SIDE[level] * x), y0 = (float)((int32_t)ZONE_LEVEL_SIDE[level] * y);
    Placement records[ZONES_SLOTS_PER_CELL];
    unsigned count = 0;
    uint32_t used = 0;
    for (unsigned e = 0; e < entryCount; ++e) {
        const Entry & entry = entries[e];
        const ZoneLayer * L = entry.layer;
        ZoneDef * def = const_cast<ZoneDef *>(entry.def);
        const uint32_t seedByte = entry.zone->seed;
        // Cell, level and zone seed packed into one number: x = 1, y = 2, level 3 and seed 5 give
        // 0x1203005. Each entry starts a new generator, so the draws made for one do not shift
        // those of the next.
        CRandom random((((((uint32_t)x << 4) ^ (uint32_t)y) << 8 ^ level) << 12) ^ seedByte);
        const float g = L->radius;
        // Room left for the centre so that a footprint of radius g stays within its square. For b
        // = 96 and g = 8 it is 22.4: in square 4 the centre's x runs from 27.2 to 49.6 and the
        // footprint from 19.2 to 57.6.
        const float range = 0.4f * b - 2 * g;
        const int32_t X = x ^ (int32_t)seedByte, Y = y ^ (int32_t)seedByte;
        for (unsigned i = 0; i < ZONES_SLOTS_PER_CELL; ++i) {
            if (used >> i & 1)
                continue;
            float t;
            // The noise patterns depend on the cell and the zone seed alone, so all squares of a
            // cell get the same t, and a value above 1 leaves the whole cell bare for this layer.
            switch (L->pattern) {
                case 0: t = random.GetFloat(); break;
                case 1: t = Noise(X, Y, 0.5f) + Noise(X, Y, 0.125f); break;
                case 2: t = 2 * Noise(X, Y, 0.5f); break;
                case 3: t = 2.5f * Noise(X, Y, 0.5f); break;
                case 4: t = 1; break;
                default: ASSERTMSG("No valid case for switch variable 'pattern'"); t = 2; break;
            }
            if (t > 1)
                continue;
            float dx = range, dy = range;
            // Pattern 4 draws nothing here: every square is tried, at its far corner, which makes
            // a regular arrangement. For the others t scales the chance: density 0.5 and t 0.8 let
            // 0.4 through.
            if (L->pattern != 4) {
                if (!(random.GetFloat() <= L->density * t))
                    continue;
                dx = random.GetFloat() * range;
                dy = random.GetFloat() * range;
            }
            const MathVec2 p = { x0 + b * SAMPLE_U[i] + g + dx, y0 + b * SAMPLE_V[i] + g + dy };
            // Code 3 means the cell is wholly inside the zone, which saves the walk through the
            // tree.
            if (entry.overlap != 3 && !ZoneContainsPointWithMargin(&set, entry.zone, p, g))
                continue;
            if (level + 1 < ZONE_LEVEL_COUNT && Collides(zones, p, g, level, x, y))
                continue;
            const float r = random.GetFloat();
            unsigned m = 0;
            // The sums restart with each layer. With 0.3, 0.7 and 1, r = 0.5 picks model 1. The
            // last model is never compared, so it takes whatever rounding leaves over. The draw is
            // made even for a single model, to keep the order of draws.
            while (m + 1 < L->modelCount && !(r <= def->cumulative[L->first + m]))
                ++m;
            const unsigned index = L->first + m;
            MathVec3 normal;
            bool inShadow;
            if (!GroundTest(zones, p, g, entry.zone->waterLevel, def->flags[index], &normal, &inShadow))
                continue;
            // Looked up on first use and kept in the def for every zone that shares it, which is
            // why the const is cast away. It must come before Place, which reads the info. A tile
            // not found stays null and is looked for again next time.
            if (!def->info[index]) {
                if (!L->level)
                    def->info[index] = ZoneModelTileFind(&zones->defs, def->names[index].c_str());
                else {
                    const IZones::ModelInfo * info = ZoneModelInfoGet(&zones->defs, def->names[index].c_str());
                    def->info[index] = info;
                    def->distances[index] = fminf(L->fadeDistance, info->fadeDistance);
                }
            }
            Place(zones, &records[count], def, L, m, p, normal, entry.zone->waterLevel, inShadow, exported, &random);
            ++count;
            used |= 1u << i;
        }
    }
    // Marked even when nothing was placed, and only after the loop, so that every placement of
    // this pass could still be exported.
    if (exporting && !exported)
        set.exported.insert(key);
    if (!count)
        return;
    // Each pool holds runs of one length, so a freed run fits any later cell with the same count.
    // The free list is linked through nextFree of a run's first record.
    ZonePool & pool = zones->pools[count - 1];
    int32_t first;
    if (pool.freeHead >= 0) {
        first = pool.freeHead;
        pool.freeHead = pool.records[(unsigned)first].nextFree;
    }
    else {
        first = (int32_t)pool.records.Count();
        // Growing can move the records, so pointers into a pool do not last beyond this call.
        pool.records.AddCount(count);
    }
    ASSERT((uint32_t)first < 1u << 24);
    for (unsigned i = 0; i < count; ++i)
        pool.records[(unsigned)first + i] = records[i];
    // The slot must be empty: a cell is not populated again while it holds records. The word takes
    // the first index in 24 bits, the mask of squares in 5 and the count in 3. Index 5 with
    // squares 0 and 2 used gives 0x45000005; zero means empty.
    uint32_t * slot = ZonesSlotAt(zones, level, x, y);
    ASSERT(slot && !*slot);
    *slot = (uint32_t)first | used << 24 | count << 29;
}

} // namespace

void ZonesPopulateCell (CZones * zones, unsigned level, int32_t x, int32_t y) {
    ASSERT(zones && level < ZONE_LEVEL_COUNT);
    CZoneSet & set = zones->set;
    ++zones->stats.cellsPopulated;
    if (!set.terrain || !set.partition.IsCreated())
        return;
    const ZoneLevel & lv = zones->levels[level];
    const int32_t shift = (int32_t)(ZONE_LEVEL_COUNT - 1 - level);
    // A partition tile is as large as a cell of the top level, and its rows count from the top.
    // With shift 2 and bounds[0] = -8, x = -3 gives column 1. The shift keeps -1 negative for the
    // check below, where a division would turn it into 0.
    const int32_t rx = (x - lv.bounds[0]) >> shift, ry = (lv.bounds[3] - 1 - y) >> shift;
    if (rx < 0 || ry < 0)
        return;
    set.partition.Query({ (uint32_t)rx, (uint32_t)ry, (uint32_t)rx + 1, (uint32_t)ry + 1 });
    // A new stamp for each call, passing over the -1 that new zones carry. The stamp keeps a zone
    // that turns up under several tags from being entered twice.
    if (++set.queryStamp == -1)
        set.queryStamp = 0;
    Entry entries[64];
    unsigned entryCount = 0;
    TArray<Entry> more;
    for (unsigned t = 0; t < set.partition.GetResultCount(); ++t) {
        const PartitionTile * tile = set.partition.GetResult(t);
        for (const PartitionTag * tag = tile->m_tags.Head(); tag; tag = tile->m_tags.Next(tag)) {
            Zone * zone = (Zone *)tag->m_object;
            if (zone->queryStamp == set.queryStamp)
                continue;
            zone->queryStamp = set.queryStamp;
            if (!zone->def)
                continue;
            const unsigned overlap = ZoneOverlap(&set, zone, level, x, y);
            if (!overlap)
                continue;
            // The order of zones in the tile and of layers in the def is the order in which
            // Scatter hands out squares, so changing either changes the result.
            for (const ZoneLayer & layer : zone->def->layers) {
                if (layer.level != level || !layer.modelCount)
                    continue;
                const Entry entry = { zone, zone->def, &layer, overlap };
                if (entryCount < ARRSIZE(entries))
                    entries[entryCount++] = entry;
                else
                    more.Add(entry);
            }
        }
    }
    // Scatter wants one unbroken array, so past 64 entries both parts are joined in their original
    // order.
    if (more.Count()) {
        TArray<Entry> all;
        all.AddRange(entries, entryCount);
        all.AddArray(more);
        Scatter(zones, all.Ptr(), all.Count(), level, x, y);
    }
    else if (entryCount || set.exportOut)
        Scatter(zones, entries, entryCount, level, x, y);
}
