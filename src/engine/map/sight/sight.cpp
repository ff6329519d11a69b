// The line-of-sight layer: loading (where every offset is checked once, so that the
// queries can trust them), the tree walks and the segment tests against the solids.
#include "engine/map/sight/sightlocal.h"
#include <algorithm>
#include "engine/map/maplocal.h"
#include "engine/map/services/mschunk.h"
#include "base/rtl/err.h"

namespace {

//===========================================================================
// Loading
//===========================================================================
bool ReadSection (const uint8_t ** cursor, const uint8_t * end, unsigned tag, CByteArray * out) {
    unsigned length = 0;
    // After the tag the cursor stands at the section's first byte. It is then moved past the
    // section, so that the next call finds the following tag.
    if (!MsChunkReadTag(MAP_STAGE_BLOAT, cursor, end, tag, &length))
        return false;
    out->Assign(*cursor, length);
    *cursor += length;
    return true;
}

// A model and its solids lie wholly inside section 2.
bool CheckModel (const CByteArray & models, unsigned offset) {
    // The sums are taken in 64 bits, since an offset near the top of 32 bits would wrap and appear
    // to fit. A model is a solid count and one offset per solid; a solid is its flags, a plane
    // count and the planes. Solid offsets count from the start of the section, not from the model.
    const uint64_t bytes = models.Count();
    if ((uint64_t)offset + 4 > bytes)
        return false;
    const uint32_t solidCount = SightRead<uint32_t>(models, offset);
    if ((uint64_t)offset + 4 + (uint64_t)solidCount * 4 > bytes)
        return false;
    for (uint32_t s = 0; s < solidCount; ++s) {
        const uint32_t solid = SightRead<uint32_t>(models, offset + 4 + s * 4);
        if ((uint64_t)solid + 8 > bytes)
            return false;
        const uint32_t planeCount = SightRead<uint32_t>(models, solid + 4);
        if ((uint64_t)solid + 8 + (uint64_t)planeCount * sizeof(MathPlane) > bytes)
            return false;
    }
    return true;
}

// Every node reached from the root fits, names placements that exist, and is reached
// once: children lie after their parent, so the walk ends, and no node is shared.
bool CheckNode (const CSight & sight, unsigned offset, unsigned depth, TArray<uint8_t> * seen) {
    // A node holds two child offsets, the split, a placement count and then the placement indices.
    // The depth limit bounds the recursion here and in the later walks, which follow the same
    // links. The size test must come before the look at seen, which has one entry per byte of the
    // tree.
    const CByteArray & tree = sight.tree;
    if (depth >= SIGHT_TREE_DEPTH_MAX || (uint64_t)offset + SIGHT_NODE_BYTES > tree.Count() || (*seen)[offset])
        return false;
    (*seen)[offset] = 1;
    const uint32_t count = SightRead<uint32_t>(tree, offset + 12);
    if ((uint64_t)offset + SIGHT_NODE_BYTES + (uint64_t)count * 4 > tree.Count())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // TestPlacement uses these indices on the placements, stamps and states without testing
        // them again.
        if (SightRead<uint32_t>(tree, offset + SIGHT_NODE_BYTES + i * 4) >= sight.PlacementCount())
            return false;
    }
    for (unsigned c = 0; c < 2; ++c) {
        const uint32_t child = SightRead<uint32_t>(tree, offset + c * 4);
        // A child of 0 means none; the root lies at 0, so no real child can have that offset.
        if (child && (child <= offset || !CheckNode(sight, child, depth + 1, seen)))
            return false;
    }
    return true;
}

bool CheckSections (CSight * sight) {
    // PlacementCount is used to walk whole records, so a partial one at the end is refused.
    if (sight->placements.Count() % SIGHT_PLACEMENT_BYTES)
        return false;
    TArray<uint8_t> checked;
    checked.SetAllocCount(sight->models.Count(), sight->models.Count());
    if (sight->models.Count())
        memset(checked.Ptr(), 0, sight->models.Count());
    for (unsigned i = 0; i < sight->PlacementCount(); ++i) {
        const uint32_t model = SightRead<uint32_t>(sight->placements, i * SIGHT_PLACEMENT_BYTES);
        // Several placements may share a model, which is then checked once. An offset beyond the
        // section skips this lookup and is refused by CheckModel, so the write below stays in
        // range.
        if (model < checked.Count() && checked[model])
            continue;
        if (!CheckModel(sight->models, model))
            return false;
        checked[model] = 1;
    }
    // A sight without a tree is valid; SightQueryLine then reports no hit.
    if (!sight->tree.Count())
        return true;
    TArray<uint8_t> seen;
    seen.SetAllocCount(sight->tree.Count(), sight->tree.Count());
    memset(seen.Ptr(), 0, sight->tree.Count());
    return CheckNode(*sight, 0, 0, &seen);
}

//===========================================================================
// Segment tests in model space
//===========================================================================
const float SIGHT_EPSILON = 1e-8f;

// Positive outside the plane, and a true distance when the normal has unit length. A shift of the
// sweep radius moves the plane outwards by that much.
float Side (const MathPlane & plane, const MathVec3 & p, float shift) {
    return plane.nx * p.x + plane.ny * p.y + plane.nz * p.z + plane.d - shift;
}

// Clipping against the solid's planes (outside is n . p + d > 0). A segment that
// starts inside passes.
bool SegmentHit (const MathPlane * planes, unsigned count, const MathVec3 & a, const MathVec3 & b, float * hit) {
    // Each plane narrows the stretch enter..leave of the segment that can lie in the solid. For a
    // slab from x = 0 to 1 and a segment from -1 to 3, the near plane gives enter = 1 / 4, the far
    // one leave = -2 / -4 = 0.5, and the hit is at 0.25. An enter of -1 means that no plane has
    // been entered.
    float enter = -1, leave = 1;
    bool aOutside = false, bInside = true;
    for (unsigned i = 0; i < count; ++i) {
        const float t0 = Side(planes[i], a, 0), t1 = Side(planes[i], b, 0);
        // Both ends outside one plane of a convex solid: the whole segment misses it.
        if (t0 > 0 && t1 > 0)
            return false;
        aOutside = aOutside || t0 > 0;
        bInside = bInside && t1 <= 0;
        if (t0 < 0 && t1 < 0)
            continue;
        // Equal distances, a segment parallel to the plane, match neither case, so there is no
        // division by zero. The epsilon makes both fractions slightly smaller.
        if (t0 > t1)
            enter = std::max(enter, (t0 - SIGHT_EPSILON) / (t0 - t1));
        else if (t0 < t1)
            leave = std::min(leave, (t0 + SIGHT_EPSILON) / (t0 - t1));
    }
    // A segment that ends inside counts even if rounding brings enter up to leave. The epsilon can
    // push enter just below 0 for a start almost on the surface, hence the clamp that follows.
    if (!aOutside || enter <= -1 || (enter >= leave && !bInside))
        return false;
    *hit = std::max(enter, 0.0f);
    return true;
}

// The solid grown by the radius (every plane moved out): only the planes facing the
// motion that the segment does not pass wholly inside set the entry. A start inside
// the grown solid hits at once.
bool SweptHit (const MathPlane * planes, unsigned count, const MathVec3 & a, const MathVec3 & b, float radius,
    float * hit) {
    const MathVec3 motion = { b.x - a.x, b.y - a.y, b.z - a.z };
    float enter = -1;
    bool aOutside = false;
    // For the slab from x = 0 to 1, a radius of 0.5 and a segment from -1 to 3, the near plane's
    // distances are 0.5 and -3.5, so the entry is 0.5 / 4 = 0.125, at x = -0.5.
    for (unsigned i = 0; i < count; ++i) {
        const MathPlane & plane = planes[i];
        const float t0 = Side(plane, a, radius), t1 = Side(plane, b, radius);
        if (t0 > 0 && t1 > 0)
            return false;
        aOutside = aOutside || t0 > 0;
        // This is the change in distance from a to b. Below 0 it means t0 is the larger, so the
        // division has a positive divisor.
        const float facing = plane.nx * motion.x + plane.ny * motion.y + plane.nz * motion.z;
        if (facing < 0 && !(t0 < 0 && t1 < 0))
            enter = std::max(enter, (t0 - SIGHT_EPSILON) / (t0 - t1));
    }
    if (!aOutside) {
        *hit = 0;
        return true;
    }
    if (enter <= -1)
        return false;
    *hit = std::max(enter, 0.0f);
    return true;
}

// Takes a point into a placement's model space; the rows are 3 x 4 with the translation in the
// last column. Such a mapping keeps fractions along a segment, so hits from differently placed
// models can be compared directly.
MathVec3 Transform (const float rows[12], const MathVec3 & p) {
    return {
        rows[0] * p.x + rows[1] * p.y + rows[2] * p.z + rows[3],
        rows[4] * p.x + rows[5] * p.y + rows[6] * p.z + rows[7],
        rows[8] * p.x + rows[9] * p.y + rows[10] * p.z + rows[11],
    };
}

//===========================================================================
// Tree walks
//===========================================================================
struct Query {
    CSight * sight;
    MathVec3 a, b;                          // the whole segment: fractions are along it
    uint32_t flags;
    float    radius;
    // The nearest hit so far; it starts at 1 and can only shrink.
    float    fraction;
};

// A solid with neither flag takes part in any state. State 0, which placements have after loading,
// leaves out solids with either flag until SightSet changes it.
bool StateAllows (uint32_t solidFlags, uint32_t state) {
    if ((solidFlags & SIGHT_SOLID_STATE1) && state != 1)
        return false;
    if ((solidFlags & SIGHT_SOLID_STATE2) && state != 2)
        return false;
    return true;
}

void TestPlacement (Query * query, uint32_t index) {
    CSight * sight = query->sight;
    // A placement may be listed in several nodes. As it is tested with the whole segment, one test
    // per query is enough, and the stamp marks it as done.
    if (sight->stamps[index] == sight->queryCounter)
        return;
    sight->stamps[index] = sight->queryCounter;
    const unsigned at = index * SIGHT_PLACEMENT_BYTES;
    const uint32_t model = SightRead<uint32_t>(sight->placements, at);
    float rows[12];
    // The record is the model offset at 0, twelve floats from 4 and the key at 52. The copy avoids
    // reading floats at an unaligned address.
    memcpy(rows, sight->placements.Ptr() + at + 4, sizeof(rows));
    const MathVec3 a = Transform(rows, query->a), b = Transform(rows, query->b);
    const uint32_t solidCount = SightRead<uint32_t>(sight->models, model);
    TArray<MathPlane> planes(16);
    for (uint32_t s = 0; s < solidCount; ++s) {
        const uint32_t solid = SightRead<uint32_t>(sight->models, model + 4 + s * 4);
        const uint32_t solidFlags = SightRead<uint32_t>(sight->models, solid);
        // A solid takes part if it shares at least one masked bit with the query and its
        // placement's state allows it.
        if (!(solidFlags & query->flags & SIGHT_QUERY_MASK) || !StateAllows(solidFlags, sight->states[index]))
            continue;
        const uint32_t planeCount = SightRead<uint32_t>(sight->models, solid + 4);
        // The planes may lie at any byte offset: copied out for aligned reads.
        planes.SetCount(planeCount);
        if (planeCount)
            memcpy(planes.Ptr(), sight->models.Ptr() + solid + 8, planeCount * sizeof(MathPlane));
        float hit;
        const bool hits = query->radius > 0 ? SweptHit(planes.Ptr(), planeCount, a, b, query->radius, &hit)
                                            : SegmentHit(planes.Ptr(), planeCount, a, b, &hit);
        if (hits)
            query->fraction = std::min(query->fraction, hit);
    }
}

void TestNode (Query * query, unsigned node) {
    const CByteArray & tree = query->sight->tree;
    const uint32_t count = SightRead<uint32_t>(tree, node + 12);
    for (uint32_t i = 0; i < count; ++i)
        TestPlacement(query, SightRead<uint32_t>(tree, node + SIGHT_NODE_BYTES + i * 4));
}

// The splits alternate between x and y by depth, starting with x at the root; height is not split.
// The axis is not stored in the node, so a walk must flip it at each step down.
float Axis (const MathVec3 & p, unsigned axis) {
    return axis ? p.y : p.x;
}

// The pieces of the segment are routed by the splits; the placements are tested with
// the whole segment.
void WalkPlain (Query * query, unsigned node, MathVec3 a, MathVec3 b, unsigned axis) {
    const CByteArray & tree = query->sight->tree;
    // The node's own placements are tested before any split, so a list kept at an inner node is
    // not missed whichever side the segment takes.
    TestNode(query, node);
    const float split = SightRead<float>(tree, node + 8);
    const float t = Axis(a, axis) - split, v = Axis(b, axis) - split;
    const uint32_t below = SightRead<uint32_t>(tree, node), above = SightRead<uint32_t>(tree, node + 4);
    if (t > 0 && v > 0) {
        if (above)
            WalkPlain(query, above, a, b, axis ^ 1);
        return;
    }
    // A point exactly on the split counts as below, as the strict test above leaves it out.
    if (t <= 0 && v <= 0) {
        if (below)
            WalkPlain(query, below, a, b, axis ^ 1);
        return;
    }
    // The two distances now lie on different sides, so t - v is not 0. With the split at 10 and x
    // going from 4 to 16, t = -6 and v = 6, so k = 0.5 and the cut is at 10.
    const float k = t / (t - v);
    const MathVec3 m = { a.x + k * (b.x - a.x), a.y + k * (b.y - a.y), a.z + k * (b.z - a.z) };
    // Both pieces keep the direction from a to b. When a is on the high side, the low piece runs
    // from m to b and the high one from a to m.
    const MathVec3 & lowStart = t < v ? a : m;
    const MathVec3 & lowEnd = t < v ? m : b;
    const MathVec3 & highStart = t < v ? m : a;
    const MathVec3 & highEnd = t < v ? b : m;
    if (below)
        WalkPlain(query, below, lowStart, lowEnd, axis ^ 1);
    if (above)
        WalkPlain(query, above, highStart, highEnd, axis ^ 1);
}

// A swept segment within the radius of a split reaches both sides, at every depth: a
// piece cut at the split would lose the solids within the radius across it.
void WalkSwept (Query * query, unsigned node, const MathVec3 & a, const MathVec3 & b, unsigned axis) {
    const CByteArray & tree = query->sight->tree;
    TestNode(query, node);
    const float split = SightRead<float>(tree, node + 8);
    const float t = Axis(a, axis) - split, v = Axis(b, axis) - split;
    const float r = query->radius;
    const uint32_t below = SightRead<uint32_t>(tree, node), above = SightRead<uint32_t>(tree, node + 4);
    // With a radius of 2 and the split at 10, a segment from x = 11 to 15 goes to both sides,
    // because its start is within 2 of the split. One from 13 to 15 goes only above.
    const bool toBelow = !(t > r && v > r);
    const bool toAbove = !(t <= -r && v <= -r);
    if (toBelow && below)
        WalkSwept(query, below, a, b, axis ^ 1);
    if (toAbove && above)
        WalkSwept(query, above, a, b, axis ^ 1);
}

} // namespace

//===========================================================================
// Exported
//===========================================================================
CSight * SightCreate () {
    return new CSight;
}

// Returns null for data that is too short, has another signature or version, or fails a check; a
// partly filled sight is destroyed first.
CSight * SightImport (unsigned bytes, const void * data) {
    if (!data || bytes < 8)
        return nullptr;
    const uint8_t * cursor = (const uint8_t *)data;
    const uint8_t * end = cursor + bytes;
    uint32_t header[2];
    memcpy(header, cursor, sizeof(header));
    cursor += sizeof(header);
    if (header[0] != SIGHT_SIGNATURE || header[1] != SIGHT_VERSION)
        return nullptr;
    CSight * sight = SightCreate();
    unsigned endLength = 0;
    // The order is fixed: tree, placements, models, end. The first section that fails stops the
    // chain.
    const bool read = ReadSection(&cursor, end, SIGHT_TAG_TREE, &sight->tree)
        && ReadSection(&cursor, end, SIGHT_TAG_PLACEMENTS, &sight->placements)
        && ReadSection(&cursor, end, SIGHT_TAG_MODELS, &sight->models)
        && MsChunkReadTag(MAP_STAGE_BLOAT, &cursor, end, MS_CHUNK_TAG_END, &endLength);
    // The checks come before the placements are used below, and the queries read offsets without
    // repeating them.
    if (!read || !CheckSections(sight)) {
        SightDestroy(sight);
        return nullptr;
    }
    const unsigned count = sight->PlacementCount();
    for (unsigned i = 0; i < count; ++i) {
        const int32_t key = SightRead<int32_t>(sight->placements, i * SIGHT_PLACEMENT_BYTES + 52);
        // A key of -1 marks a placement that SightSet cannot address.
        if (key != -1)
            sight->keys.Add({ key, i });
    }
    // SightSet searches by halves, so the keys must be sorted. The stable sort keeps equal keys in
    // placement order.
    std::stable_sort(sight->keys.Ptr(), sight->keys.Ptr() + sight->keys.Count(),
        [](const SightKey & l, const SightKey & r) { return l.key < r.key; });
    sight->stamps.SetAllocCount(count, count);
    sight->states.SetAllocCount(count, count);
    // Stamp 0 matches no query, because SightQueryLine never runs one under the number 0.
    for (unsigned i = 0; i < count; ++i)
        sight->stamps[i] = sight->states[i] = 0;
    return sight;
}

void SightDestroy (CSight * sight) {
    delete sight;
}

// Sets the fraction to 1 on a miss, otherwise to the nearest hit along a..b. The stamps and the
// counter live in the sight, so queries on one sight must not overlap in time.
bool SightQueryLine (CSight * sight, const MathVec3 & a, const MathVec3 & b, uint32_t flags, float * fraction,
    float radius) {
    ASSERT(sight);
    ASSERT(fraction);
    *fraction = 1;
    if (!sight->tree.Count())
        return false;
    // Flags of 0 stand for the default kind of query, not for one that matches nothing.
    Query query = { sight, a, b, flags ? flags : SIGHT_QUERY_SIGHT, radius, 1 };
    // A wrapped counter would let stale stamps skip placements: start them afresh.
    if (++sight->queryCounter == 0) {
        for (unsigned i = 0; i < sight->stamps.Count(); ++i)
            sight->stamps[i] = 0;
        sight->queryCounter = 1;
    }
    // TestPlacement picks its solid test by the same comparison, so the walk and the test agree on
    // whether the segment has a width.
    if (radius > 0)
        WalkSwept(&query, 0, a, b, 0);
    else
        WalkPlain(&query, 0, a, b, 0);
    *fraction = query.fraction;
    // A hit at exactly 1, the very end of the segment, counts as none.
    return query.fraction < 1;
}

// Sets the state that StateAllows compares in later queries. If several placements share the key,
// the first in placement order is changed; an unknown key changes nothing.
void SightSet (CSight * sight, int32_t key, uint32_t value) {
    ASSERT(sight);
    const SightKey * first = sight->keys.Ptr();
    const SightKey * last = first + sight->keys.Count();
    const SightKey * found = std::lower_bound(first, last, key,
        [](const SightKey & entry, int32_t k) { return entry.key < k; });
    // The search gives the first entry not less than the key, which may be the end or a larger
    // key, so both are ruled out.
    if (found != last && found->key == key)
        sight->states[found->placement] = value;
}

//===========================================================================
// Chunk kind 17
//===========================================================================
void SightChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->sight);
    map->sight = SightCreate();
}

void SightChunkDestroy (unsigned, CMap * map) {
    SightDestroy(map->sight);
    // Cleared because creating and loading both assert that the map has no sight.
    map->sight = nullptr;
}

int SightChunkLoad (unsigned stage, const wchar_t *, unsigned, unsigned bytes, const void * data, const wchar_t *,
    MsProgress *, CMap * map) {
    switch (stage) {
        case MAP_STAGE_BLOAT: break;
        default: ASSERT_SWITCH(stage);
    }
    ASSERT(!map->sight);
    map->sight = SightImport(bytes, data);
    // A refused chunk leaves the map's sight null and reports 0.
    return map->sight != nullptr;
}

int SightChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data, const wchar_t *,
    MapConvertState * state, MsProgress *, CByteArray * dst) {
    // The other stages report success and write nothing to dst.
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    if (mapType == MAP_TYPE_SERVER)
        ASSERTMSG("Only servers can bloat server maps");
    ASSERT(dst);
    return SightBuild(bytes, data, state, dst);
}
