// The zones layer and its placement map: five levels of square cells, each with a slot
// grid addressed toroidally around the camera so that a camera step touches only the
// strips of cells that enter or leave a level, never moving the rest in memory. A
// cell's placements are 1..5 consecutive records of the pool of that group size,
// recycled through free lists; its slot word packs index, mask and count. Also the
// per-frame update, the export of placements for the path and sight builds, the
// visibility collection and the render pass.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "engine/map/zones/znlocal.h"
#include "engine/map/maplocal.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/model.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatconst.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

using IZones::Cluster;
using IZones::Placement;

const float    TWO_PI         = 6.2831855f;
const float    ANIM_SPEED[]   = { 1.0f, 1.01f, 0.99f, 1.005f };  // neighbours drift apart
const unsigned VIS_BLOCK_SHIFT = 5;              // level-0 cells (tiles) of a visibility chunk
const float    WIND_CONSTANT[3] = { 16, 0.2f, 0 };

// Copied into a layer when it is created; a later change leaves existing layers, whose grids are
// sized by it, as they are.
unsigned s_detailFactor = 1;

// Half-open: x1 and y1 are the first cells outside.
struct CellRect {
    int32_t x0, y0, x1, y1;
    bool Empty () const { return x0 >= x1 || y0 >= y1; }
    bool operator== (const CellRect & o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

CellRect Active (const ZoneLevel & lv) {
    return { lv.active[0], lv.active[1], lv.active[2], lv.active[3] };
}

void SetActive (ZoneLevel * lv, const CellRect & r) {
    lv->active[0] = r.x0;
    lv->active[1] = r.y0;
    lv->active[2] = r.x1;
    lv->active[3] = r.y1;
}

// Brings v into 0..w-1 and also accepts negative values, as when the camera steps back and the
// origin drops below zero.
int32_t Wrap (int32_t v, int32_t w) {
    while (v >= w)
        v -= w;
    while (v < 0)
        v += w;
    return v;
}

// The cell must still lie in the active rectangle, or no slot is found and the assertion fires.
// Callers therefore release before they change the rectangle.
void ReleaseCell (CZones * zones, unsigned level, int32_t x, int32_t y) {
    uint32_t * slot = ZonesSlotAt(zones, level, x, y);
    ASSERT(slot);
    ++zones->stats.cellsReleased;
    if (!*slot)
        return;
    // The top three bits hold the group size and the low 24 the first record: 0x60000008 means
    // records 8, 9 and 10 of pools[2].
    const unsigned n = *slot >> 29;
    const int32_t first = (int32_t)(*slot & 0xFFFFFF);
    ASSERT(n >= 1 && n <= ZONES_SLOTS_PER_CELL);
    ZonePool & pool = zones->pools[n - 1];
    for (unsigned i = 0; i < n; ++i) {
        Placement & P = pool.records[(unsigned)first + i];
        // The placement owns its model handle. Clearing the pointer afterwards keeps the closed
        // handle from being used while the record waits in the free list.
        if (P.model)
            HandleClose((HHandle)P.model);
        P.model = nullptr;
    }
    // The group is recycled whole, so its first record alone carries the link. The list works as a
    // stack: the group freed last is at its head.
    pool.records[(unsigned)first].nextFree = pool.freeHead;
    pool.freeHead = first;
    *slot = 0;
}

// Visits the cells row by row; an empty rectangle calls nothing.
void ForCells (const CellRect & r, void (* each) (CZones *, unsigned, int32_t, int32_t), CZones * zones,
    unsigned level) {
    for (int32_t y = r.y0; y < r.y1; ++y) {
        for (int32_t x = r.x0; x < r.x1; ++x)
            each(zones, level, x, y);
    }
}

// The parts of a that lie outside b: bands above and below, then the sides between.
unsigned Subtract (const CellRect & a, const CellRect & b, CellRect out[4]) {
    // The two must overlap, as Recentre checks first. For a = (0,0,10,10) and b = (2,0,12,10) the
    // intersection is (2,0,10,10), both bands and the right side are empty, and the one strip left
    // is (0,0,2,10).
    const CellRect i = { a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
        a.y1 < b.y1 ? a.y1 : b.y1 };
    unsigned n = 0;
    const CellRect parts[4] = { { a.x0, a.y0, a.x1, i.y0 }, { a.x0, i.y1, a.x1, a.y1 }, { a.x0, i.y0, i.x0, i.y1 },
        { i.x1, i.y0, a.x1, i.y1 } };
    for (const CellRect & part : parts) {
        if (!part.Empty())
            out[n++] = part;
    }
    return n;
}

// Moves a level's window to centre cell (cx, cy). Cells in both the old and the new window keep
// their slots and placements; the others are released or populated.
void Recentre (CZones * zones, unsigned level, int32_t cx, int32_t cy) {
    ZoneLevel & lv = zones->levels[level];
    const int32_t H = (int32_t)ZoneLevelHalfCells(level, zones->detail);
    // The window is 2H cells wide, exactly the grid's side, so no two active cells share a slot.
    // Clipping to the map can only make it smaller.
    CellRect next = { cx - H, cy - H, cx + H, cy + H };
    next.x0 = next.x0 > lv.bounds[0] ? next.x0 : lv.bounds[0];
    next.y0 = next.y0 > lv.bounds[1] ? next.y0 : lv.bounds[1];
    next.x1 = next.x1 < lv.bounds[2] ? next.x1 : lv.bounds[2];
    next.y1 = next.y1 < lv.bounds[3] ? next.y1 : lv.bounds[3];
    // Every empty window gets the same form, so that a camera staying off the map compares equal
    // below and costs nothing.
    if (next.Empty())
        next = { 0, 0, 0, 0 };
    const CellRect old = Active(lv);
    if (next == old)
        return;
    const bool overlap = !old.Empty() && !next.Empty() && old.x0 < next.x1 && next.x0 < old.x1 && old.y0 < next.y1
        && next.y0 < old.y1;
    CellRect parts[4];
    if (overlap) {
        // Release goes first because ReleaseCell finds slots through the old corner, origin and
        // rectangle, and because the cells entering will take over these same slots.
        for (unsigned i = 0, n = Subtract(old, next, parts); i < n; ++i)
            ForCells(parts[i], ReleaseCell, zones, level);
        // The origin moves with the corner, so x - corner + origin stays the same for a kept cell.
        // With width 48, a step from corner 0 to 1 leaves cell 5 at column 5, while entering cell
        // 48 wraps to column 0, just vacated by cell 0.
        lv.origin[0] = Wrap(lv.origin[0] + next.x0 - old.x0, lv.width);
        lv.origin[1] = Wrap(lv.origin[1] + next.y0 - old.y0, lv.width);
        lv.corner[0] = next.x0;
        lv.corner[1] = next.y0;
        SetActive(&lv, next);
        // The new corner, origin and rectangle must be in place by now, as population addresses
        // the entering cells through them.
        for (unsigned i = 0, n = Subtract(next, old, parts); i < n; ++i)
            ForCells(parts[i], ZonesPopulateCell, zones, level);
    }
    else {
        // Nothing is shared, so the whole window is emptied and laid out afresh from slot 0.
        ForCells(old, ReleaseCell, zones, level);
        lv.origin[0] = lv.origin[1] = 0;
        lv.corner[0] = next.x0;
        lv.corner[1] = next.y0;
        SetActive(&lv, next);
        ForCells(next, ZonesPopulateCell, zones, level);
    }
}

// Levels 1-4: the placements of the cells the map visibility shows, per pass.
void CollectVisible (CZones * zones, int32_t eyeBlockX, int32_t eyeBlockY) {
    // Level k reads visibility mip k - 1, whose cells match its own in size. Level 0 is left out
    // because its placements are drawn as clusters.
    for (unsigned k = 1; k < ZONE_LEVEL_COUNT; ++k) {
        const ZoneLevel & lv = zones->levels[k];
        const unsigned visLevel = k - 1;
        ASSERT(visLevel < MAP_VIS_MIP_LEVELS);
        const int32_t cells = (int32_t)(MAP_CX >> visLevel);
        const unsigned rowWords = (unsigned)(cells + 31) >> 5;
        const uint32_t * grids[2] = { MapVisGetLevel(MAP_VIS_DIRECT, visLevel, nullptr),
            MapVisGetLevel(MAP_VIS_REFLECTION, visLevel, nullptr) };
        // Cells of this level along a visibility chunk of 32 level-0 cells: 16 for level 1, down
        // to 2 for level 4.
        const int32_t perBlock = 1 << (VIS_BLOCK_SHIFT - k);
        const int32_t offX = (eyeBlockX - (int32_t)MAP_VIS_CAMERA_CHUNK) * perBlock;
        const int32_t offY = (eyeBlockY - (int32_t)MAP_VIS_CAMERA_CHUNK) * perBlock;
        for (int32_t y = lv.active[1]; y < lv.active[3]; ++y) {
            // Visibility rows count down from the map's upper y edge while cells count up from the
            // lower one, hence the flip. The offset then makes the row relative to the grid, which
            // travels with the eye's chunk.
            const int32_t row = (lv.bounds[3] - 1 - y) - offY;
            if (row < 0 || row >= cells)
                continue;
            for (int32_t x = lv.active[0]; x < lv.active[2]; ++x) {
                const int32_t column = (x - lv.bounds[0]) - offX;
                if (column < 0 || column >= cells)
                    continue;
                const uint32_t slot = ZonesGetSlot(zones, k, x, y);
                if (!slot)
                    continue;
                for (unsigned pass = 0; pass < 2; ++pass) {
                    const uint32_t * grid = grids[pass];
                    // One bit per cell, in rows of whole 32-bit words: column 37 is bit 5 of the
                    // row's second word. Without a grid the pass gets no placements.
                    if (!grid || !(grid[(unsigned)row * rowWords + ((unsigned)column >> 5)] >> (column & 31) & 1))
                        continue;
                    // The whole group of the cell is shown or left out together. The lists need
                    // writable records because ZonesRender changes opacity, timer and frame stamp.
                    for (unsigned i = 0; i < slot >> 29; ++i)
                        zones->visible[pass].Add(const_cast<Placement *>(ZonesGetRecord(zones, slot, i)));
                }
            }
        }
    }
}

// Whether a placement stands between the eye and the target, hit by the view ray.
bool Blocks (const CZones * zones, const Placement * P, unsigned grFirst, unsigned grCount) {
    // The cheap tests come first, and the ray test against the models' geometry runs last, for the
    // few candidates that remain.
    if (zones->cinematic || !grCount)
        return false;
    const IZones::ModelInfo * info = (const IZones::ModelInfo *)P->def->info[P->layer->first + P->modelIndex];
    // The information pointer starts out null in a new definition, so a model without it is taken
    // as not blocking. A size of exactly 36 does not block either.
    if (!info || info->noFade || !(info->size > ZONE_FADE_MIN_SIZE))
        return false;
    // A flat test of the footprint circle against the line from eye to target, which rejects most
    // placements without touching their geometry.
    const MathCircle circle = { P->position.x, P->position.y, P->layer->radius };
    const MathVec2 start = { zones->eye.x, zones->eye.y };
    const MathVec2 d = { zones->target.x - zones->eye.x, zones->target.y - zones->eye.y };
    float t1, t2;
    if (!MathSegmentCircle2(circle, start, d, &t1, &t2))
        return false;
    for (unsigned i = 0; i < grCount; ++i) {
        // Set again for each model, since the call gets its address and may change it. It limits
        // the hit to the stretch between eye and target.
        float distance = zones->distance;
        if (GrModelIntersectRay(zones->grModels[grFirst + i], zones->eye, zones->view, 0, &distance, 0))
            return true;
    }
    return false;
}

// Chooses between two rules: fading by distance, and fading out while the placement hides the
// target. The second has a delay both ways, so that a model at the edge of the view line does not
// flicker.
void UpdateOpacity (CZones * zones, Placement * P, float elapsed, unsigned grFirst, unsigned grCount) {
    const float before = P->opacity;
    const float F = P->layer->fadeDistance;
    const float dx = P->position.x - zones->eye.x, dy = P->position.y - zones->eye.y;
    const float d2 = dx * dx + dy * dy;
    const float R = ZoneLevelCullRadius(P->level, zones->detail);
    // Hiding the target matters only within the fade distance and from level 2 up; elsewhere the
    // opacity follows from distance alone.
    if (d2 >= R * R || d2 > F * F || P->level <= 1)
        ZonesApplyDistanceOpacity(zones, P);
    else if (Blocks(zones, P, grFirst, grCount)) {
        // The timer must run out before the fade starts: 1.5 seconds after full opacity was
        // regained. Opacity then drops by 2 a second, reaching 0.2 from 1 in 0.4 seconds.
        if (P->fadeTimer == 0)
            P->opacity = fmaxf(P->opacity - 2 * elapsed, ZONE_FADE_MIN);
        else
            P->fadeTimer = fmaxf(P->fadeTimer - elapsed, 0);
    }
    else if (P->fadeTimer < ZONE_FADE_RETURN)
        P->fadeTimer = fminf(P->fadeTimer + elapsed, ZONE_FADE_RETURN);
    else {
        // Reached once the view has been clear long enough for the timer to climb to 0.5. Recovery
        // from 0.2 takes 0.2 seconds, and full opacity arms the long hold again.
        P->opacity += 4 * elapsed;
        if (P->opacity >= 1) {
            P->opacity = 1;
            P->fadeTimer = ZONE_FADE_HOLD;
        }
    }
    ASSERT(P->opacity >= 0.0f && P->opacity <= 1.0f);
    // The model is told only of changes, scaled to 0..255; the minimum of 0.2 becomes 51.
    if (P->opacity != before && P->model)
        ModelSetAlpha(P->model, (uint32_t)MathRoundToInt(P->opacity * 255));
}

} // namespace

//===========================================================================
// Cells and slots
//===========================================================================
uint32_t * ZonesSlotAt (CZones * zones, unsigned level, int32_t x, int32_t y) {
    ASSERT(zones && level < ZONE_LEVEL_COUNT);
    ZoneLevel & lv = zones->levels[level];
    if (x < lv.active[0] || x >= lv.active[2] || y < lv.active[1] || y >= lv.active[3])
        return nullptr;
    // One subtraction is enough, as both the offset from the corner and the origin are below the
    // width. With width 48, corner 10 and origin 40, cell 20 gives 50 and wraps to column 2.
    int32_t c = x - lv.corner[0] + lv.origin[0], r = y - lv.corner[1] + lv.origin[1];
    if (c >= lv.width)
        c -= lv.width;
    if (r >= lv.width)
        r -= lv.width;
    return &lv.slots[(unsigned)(r * lv.width + c)];
}

uint32_t ZonesGetSlot (const CZones * zones, unsigned level, int32_t x, int32_t y) {
    const uint32_t * slot = ZonesSlotAt(const_cast<CZones *>(zones), level, x, y);
    return slot ? *slot : 0;
}

// The slot word must not be zero: an empty cell has a count of 0, and the assertion then fails for
// any i.
const Placement * ZonesGetRecord (const CZones * zones, uint32_t slot, unsigned i) {
    const unsigned n = slot >> 29;
    ASSERT(i < n);
    return &zones->pools[n - 1].records[(slot & 0xFFFFFF) + i];
}

// Full opacity up to F, then linear down to 0 at R. With F = 3916 and R = 4416, a distance of 4166
// gives 0.5. If F is not below R the middle branch cannot be reached, so the division never sees
// zero.
void ZonesApplyDistanceOpacity (const CZones * zones, Placement * P) {
    const float F = P->layer->fadeDistance;
    const float dx = P->position.x - zones->eye.x, dy = P->position.y - zones->eye.y;
    const float d2 = dx * dx + dy * dy;
    const float R = ZoneLevelCullRadius(P->level, zones->detail);
    if (d2 >= R * R)
        P->opacity = 0;
    else if (d2 > F * F)
        P->opacity = fminf(fmaxf((R - sqrtf(d2)) / (R - F), 0), 1);
    else
        P->opacity = 1;
}

//===========================================================================
// The layer
//===========================================================================
CZones * ZonesCreateLayer (const float rect[4], uint32_t flags, bool populate) {
    ASSERT(rect);
    CZones * zones = new CZones;
    memcpy(zones->rect, rect, sizeof(zones->rect));
    zones->flags = flags;
    // Both copies must agree: this one sizes the windows and cull radii, the other sets the fade
    // distances of new definitions.
    zones->detail = s_detailFactor;
    zones->defs.detail = s_detailFactor;
    zones->populate = populate;
    for (TArray<Placement *> & list : zones->visible)
        list.SetGrowth(64);
    for (TArray<Cluster *> & list : zones->clusterVisible)
        list.SetGrowth(64);
    // A scratch layer ends here, without slot grids, bounds or partition. Its active rectangles
    // stay empty, so releasing its cells on destruction does nothing.
    if (!populate)
        return zones;
    for (unsigned k = 0; k < ZONE_LEVEL_COUNT; ++k) {
        ZoneLevel & lv = zones->levels[k];
        // Sized once for the full window; Recentre relies on this width matching the half cells at
        // the same detail.
        lv.width = 2 * (int32_t)ZoneLevelHalfCells(k, zones->detail);
        lv.slots.SetCount((unsigned)(lv.width * lv.width));
        memset(lv.slots.Ptr(), 0, lv.slots.Bytes());
        const float side = (float)ZONE_LEVEL_SIDE[k];
        for (unsigned i = 0; i < 4; ++i)
            lv.bounds[i] = MathRoundToInt(rect[i] / side);
    }
    // Zero because the partition link is the first member of a Zone.
    zones->set.partition.m_linkOffset = 0;
    zones->set.partition.m_queryStamp = 0;
    zones->set.partition.Create({ rect[0], rect[1], rect[2], rect[3] }, ZONE_PARTITION_TILES);
    // The first eye lies off the map, so that the first update moves every level.
    zones->eye = { rect[0] - (rect[2] - rect[0]), rect[3] + (rect[3] - rect[1]), 0 };
    // The target is still the origin here, so the view vector is simply the eye negated.
    const MathVec3 d = { -zones->eye.x, -zones->eye.y, 0 };
    zones->distance = sqrtf(d.x * d.x + d.y * d.y);
    zones->view = { d.x / zones->distance, d.y / zones->distance, 0 };
    return zones;
}

CZones * ZonesCreate (const float rect[4], uint32_t flags) {
    return ZonesCreateLayer(rect, flags, true);
}

// Rebuilds the placements of every active cell in place, from the coarsest level to the finest,
// leaving the windows where they are. The visible lists are then out of date, so ZonesUpdate has
// to run before the next render.
void ZonesPrepare (CZones * zones) {
    ASSERT(zones);
    for (unsigned k = ZONE_LEVEL_COUNT; k-- > 0;) {
        const CellRect r = Active(zones->levels[k]);
        ForCells(r, ReleaseCell, zones, k);
        ForCells(r, ZonesPopulateCell, zones, k);
    }
    zones->clustersStale = true;
    zones->propsInvalid = true;
}

// Order matters: ZoneDefDestroyAll asserts that no definition is still referenced, so the zones go
// before it. The cells go while the pools and slot grids still exist, as their model handles are
// closed through them.
void ZonesDestroy (CZones * zones) {
    if (!zones)
        return;
    ZonesReleaseClusters(zones);
    ZoneSetClear(&zones->set, &zones->defs);
    for (unsigned k = 0; k < ZONE_LEVEL_COUNT; ++k)
        ForCells(Active(zones->levels[k]), ReleaseCell, zones, k);
    PartitionClear(&zones->set.partition);
    ZoneDefDestroyAll(&zones->defs);
    delete zones;
}

void ZonesSetTerrain (CZones * zones, CTerrain * terrain) {
    ASSERT(zones);
    zones->set.terrain = terrain;
}

void ZonesSetEnvironment (CZones * zones, CEnvironment * environment) {
    ASSERT(zones);
    zones->set.environment = environment;
}

void ZonesSetDetailFactor (unsigned factor) {
    // Zero would give every level a reach of 0, so it counts as 1.
    s_detailFactor = factor ? factor : 1;
}

void ZonesSetCinematic (CZones * zones, bool flag) {
    ASSERT(zones);
    zones->cinematic = !flag;
}

//===========================================================================
// Each frame
//===========================================================================
void ZonesUpdate (CZones * zones, const MathVec3 & eye, const MathVec3 & target) {
    ASSERT(zones);
    if (eye.x != zones->eye.x || eye.y != zones->eye.y) {
        // Rounded down rather than towards zero, so that cells left of the origin keep their full
        // width: x = -10 is in cell -1, not 0.
        const int32_t oldX = (int32_t)floorf(zones->eye.x / ZONE_LEVEL_SIDE[0]);
        const int32_t oldY = (int32_t)floorf(zones->eye.y / ZONE_LEVEL_SIDE[0]);
        const int32_t newX = (int32_t)floorf(eye.x / ZONE_LEVEL_SIDE[0]);
        const int32_t newY = (int32_t)floorf(eye.y / ZONE_LEVEL_SIDE[0]);
        zones->eye = eye;
        zones->propsInvalid = true;
        if (zones->populate && (oldX != newX || oldY != newY)) {
            const bool jump = abs(newX - oldX) > (int32_t)ZONE_JUMP_CELLS || abs(newY - oldY) > (int32_t)ZONE_JUMP_CELLS;
            for (unsigned k = ZONE_LEVEL_COUNT - 1; k >= 1; --k) {
                // A level-k cell spans 2^k level-0 cells, so the shift gives its index: level-0
                // cell 37 lies in cells 18, 9, 4 and 2 of levels 1 to 4. Coarse levels therefore
                // move rarely.
                if (jump || newX >> k != oldX >> k || newY >> k != oldY >> k)
                    Recentre(zones, k, newX >> k, newY >> k);
            }
            // Level 0 moves in whole blocks of four cells, the blocks its clusters are built from:
            // cell 37 centres on 36, and nothing moves until cell 40 or 35.
            if (jump || (newX & ~3) != (oldX & ~3) || (newY & ~3) != (oldY & ~3))
                Recentre(zones, 0, newX & ~3, newY & ~3);
        }
    }
    else if (target.x != zones->target.x || target.y != zones->target.y || target.z != zones->target.z) {
        zones->target = target;
        zones->propsInvalid = true;
    }
    // With eye and target unchanged and no rebuild pending, the lists of the last update still
    // hold.
    if (!zones->propsInvalid)
        return;
    zones->target = target;
    const MathVec3 d = { zones->target.x - zones->eye.x, zones->target.y - zones->eye.y,
        zones->target.z - zones->eye.z };
    zones->distance = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    // Eye and target may coincide; the view ray is then zero instead of a division by zero.
    zones->view = zones->distance > 0
        ? MathVec3{ d.x / zones->distance, d.y / zones->distance, d.z / zones->distance } : MathVec3{ 0, 0, 0 };
    const float * r = zones->rect;
    // An eye outside the map is moved to its edge, so that the visibility chunk is counted from a
    // point on the map.
    const float ex = fminf(fmaxf(zones->eye.x, r[0]), r[2]), ey = fminf(fmaxf(zones->eye.y, r[1]), r[3]);
    const int32_t blockX = (int32_t)floorf((ex - r[0]) / ZONE_LEVEL_SIDE[0]) >> VIS_BLOCK_SHIFT;
    // Chunks count from the upper y edge, matching the flipped rows in CollectVisible.
    const int32_t blockY = (int32_t)floorf((r[3] - ey) / ZONE_LEVEL_SIDE[0]) >> VIS_BLOCK_SHIFT;
    for (TArray<Placement *> & list : zones->visible)
        list.SetCount(0);
    for (TArray<Cluster *> & list : zones->clusterVisible)
        list.SetCount(0);
    if (zones->populate) {
        CollectVisible(zones, blockX, blockY);
        ZonesSyncClusters(zones);
        ZonesCollectClusters(zones, blockX, blockY);
    }
    zones->propsInvalid = false;
}

// Pass 0 is the normal view, pass 1 the reflection. ZonesUpdate must have run since the last
// invalidation, as the lists may otherwise hold released placements.
void ZonesRender (CZones * zones, unsigned pass, float elapsed, float wind, uint32_t frame,
    TArray<GrModelHandle *> * models) {
    ASSERT(zones);
    ASSERT(models);
    ASSERT(pass < 2);
    ASSERT(!zones->propsInvalid);
    // Starting from the frame number shifts the speeds between frames, so that no placement is
    // tied to a fast or slow one. In frame 8 the first placement gets 1.01 and the next 0.99.
    uint32_t j = frame;
    TArray<Placement *> & list = zones->visible[pass];
    for (unsigned i = 0; i < list.Count(); ++i) {
        Placement * P = list[i];
        ASSERT(P->level > 0);
        if (!P->model)
            continue;
        // The normal pass drops what lies beyond the cull radius; the reflection pass draws
        // everything visibility gave it.
        if (pass != 1) {
            const float dx = P->position.x - zones->eye.x, dy = P->position.y - zones->eye.y;
            const float R = ZoneLevelCullRadius(P->level, zones->detail);
            if (!(dx * dx + dy * dy < R * R))
                continue;
        }
        // A placement seen in both passes advances once per frame: the second pass finds the stamp
        // set and animates by zero seconds.
        float seconds = 0;
        if (P->frameStamp != frame)
            seconds = elapsed * ANIM_SPEED[++j & 3];
        // Emptied for each placement, so that UpdateOpacity can test this placement's models from
        // index 0; the caller's list collects them all.
        zones->grModels.SetCount(0);
        ModelAnimate(P->model, seconds, &zones->grModels, pass == 1 ? 2 : 0);
        models->AddArray(zones->grModels);
        // Done in one pass alone, so that the timers and fades do not count the same elapsed time
        // twice.
        if (pass == 0)
            UpdateOpacity(zones, P, elapsed, 0, zones->grModels.Count());
        P->frameStamp = frame;
    }
    ZonesRenderClusters(zones, pass, models);
    // Wrapped at a full turn, as a steadily growing phase would lose float precision.
    zones->windPhase = fmodf(elapsed * wind + zones->windPhase, TWO_PI);
    // The id is looked up at the first render and kept; -1 marks it as not asked yet.
    if (zones->windConstant < 0)
        zones->windConstant = (int32_t)GrMatConstGetId("znAfs");
    const float value[4] = { WIND_CONSTANT[0], WIND_CONSTANT[1], WIND_CONSTANT[2], zones->windPhase };
    GrDeviceSetMaterialConstant(nullptr, (uint32_t)zones->windConstant, value);
}

//===========================================================================
// Export
//===========================================================================
void ZonesExportPlacements (CZones * zones, unsigned minLevel, bool skipZeroSize, TArray<ZonePlacementExport> * out) {
    // Borrows the slot grids to walk the whole map. The windows are emptied, the map is covered in
    // tiles as large as the grid of minLevel, each tile is populated and released, and the windows
    // are then filled again.
    ASSERT(zones);
    ASSERT(minLevel < ZONE_LEVEL_COUNT);
    ASSERT(out);
    if (!zones->populate)
        return;
    CZoneSet & set = zones->set;
    set.exportOut = out;
    set.skipZeroSize = skipZeroSize;
    set.exported.clear();
    CellRect kept[ZONE_LEVEL_COUNT];
    for (unsigned k = ZONE_LEVEL_COUNT; k-- > minLevel;) {
        ZoneLevel & lv = zones->levels[k];
        kept[k] = Active(lv);
        // Released while the rectangle still stands, since ReleaseCell looks the slots up through
        // it. The grids are left all zero for the sweep.
        ForCells(kept[k], ReleaseCell, zones, k);
        SetActive(&lv, { 0, 0, 0, 0 });
    }
    const ZoneLevel & base = zones->levels[minLevel];
    const int32_t W = base.width;
    for (int32_t by = base.bounds[1]; by < base.bounds[3]; by += W) {
        for (int32_t bx = base.bounds[0]; bx < base.bounds[2]; bx += W) {
            CellRect rects[ZONE_LEVEL_COUNT];
            rects[minLevel] = { bx, by, bx + W < base.bounds[2] ? bx + W : base.bounds[2],
                by + W < base.bounds[3] ? by + W : base.bounds[3] };
            for (unsigned i = minLevel + 1; i < ZONE_LEVEL_COUNT; ++i) {
                const int32_t * b = zones->levels[i].bounds;
                const CellRect & f = rects[i - 1];
                // Halves the finer rectangle, rounding outwards and adding one cell on the low
                // side: 48..96 becomes 23..48. Coarse cells are thus visited by neighbouring tiles
                // too, which is why the set remembers the cells exported so far.
                const int32_t x0 = (f.x0 >> 1) - 1, y0 = (f.y0 >> 1) - 1, x1 = (f.x1 + 1) >> 1, y1 = (f.y1 + 1) >> 1;
                rects[i] = { x0 > b[0] ? x0 : b[0], y0 > b[1] ? y0 : b[1], x1 < b[2] ? x1 : b[2], y1 < b[3] ? y1 : b[3] };
            }
            for (unsigned k = ZONE_LEVEL_COUNT; k-- > minLevel;) {
                ZoneLevel & lv = zones->levels[k];
                // A wider rectangle would wrap onto itself and two cells would share a slot.
                ASSERT(rects[k].x1 - rects[k].x0 <= lv.width && rects[k].y1 - rects[k].y0 <= lv.width);
                lv.origin[0] = lv.origin[1] = 0;
                lv.corner[0] = rects[k].x0;
                lv.corner[1] = rects[k].y0;
                SetActive(&lv, rects[k]);
                ForCells(rects[k], ZonesPopulateCell, zones, k);
            }
            // A separate loop, so that all levels of the tile stand together until the finest one
            // has been populated.
            for (unsigned k = ZONE_LEVEL_COUNT; k-- > minLevel;) {
                ForCells(rects[k], ReleaseCell, zones, k);
                SetActive(&zones->levels[k], { 0, 0, 0, 0 });
            }
        }
    }
    // Export mode must end before the old windows are refilled, or those cells would be populated
    // in export mode again.
    set.exportOut = nullptr;
    set.exported.clear();
    for (unsigned k = ZONE_LEVEL_COUNT; k-- > minLevel;) {
        ZoneLevel & lv = zones->levels[k];
        // The cells come back at the same places on the map, though their slots now start at
        // origin 0.
        lv.origin[0] = lv.origin[1] = 0;
        lv.corner[0] = kept[k].x0;
        lv.corner[1] = kept[k].y0;
        SetActive(&lv, kept[k]);
        ForCells(kept[k], ZonesPopulateCell, zones, k);
    }
    // The visible lists still point to records released above, so they have to be collected again
    // before a render.
    zones->propsInvalid = true;
}

//===========================================================================
// Chunk kind 3
//===========================================================================
void ZonesChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->zones);
    const float rect[4] = { map->params.x0, map->params.y0, map->params.x1, map->params.y1 };
    map->zones = ZonesCreate(rect, map->params.flags);
    // The pointer is taken as it stands now, so the map's terrain has to be set up before this
    // chunk.
    ZonesSetTerrain(map->zones, map->terrain);
}

void ZonesChunkDestroy (unsigned, CMap * map) {
    ZonesDestroy(map->zones);
    map->zones = nullptr;
}

int ZonesChunkLoad (unsigned stage, const wchar_t[], unsigned, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress *, CMap * map) {
    ASSERT(stage == MAP_STAGE_BLOAT);
    ASSERT(!bytes || data);
    ASSERT(!map->zones);
    const float rect[4] = { map->params.x0, map->params.y0, map->params.x1, map->params.y1 };
    // An empty chunk still yields a layer, one without zones; only a failed import makes the load
    // return 0.
    map->zones = bytes ? ZonesImport(rect, map->params.flags, bytes, data, names) : ZonesCreate(rect, map->params.flags);
    if (!map->zones)
        return 0;
    ZonesSetTerrain(map->zones, map->terrain);
    return 1;
}

int ZonesChunkConvert (unsigned stage, unsigned, unsigned bytes, const void * data, const wchar_t names[],
    MapConvertState * state, MsProgress *, CByteArray * dst) {
    // Other stages and empty chunks count as success, with nothing written and the state's layer
    // untouched.
    if (stage != MAP_STAGE_BLOAT || !bytes)
        return 1;
    ASSERT(data);
    ASSERT(dst);
    // The output may already hold other data, so the start of this chunk is remembered as an
    // offset; the pointer is fetched after ZonesBloat, since appending may move the buffer.
    const unsigned start = dst->Count();
    if (!ZonesBloat(bytes, data, dst)) {
        MapLogMsg(2, "Zones: the chunk cannot be converted");
        return 0;
    }
    const float rect[4] = { state->params.x0, state->params.y0, state->params.x1, state->params.y1 };
    CZones * zones = ZonesImport(rect, state->params.flags, dst->Count() - start, dst->Ptr() + start, names);
    if (!zones)
        return 0;
    // The previous layer is given up only once the new one has been imported, so a failure leaves
    // the state as it was.
    ZonesDestroy(state->zones);
    state->zones = zones;
    ZonesSetTerrain(zones, state->terrain);
    return 1;
}
