// Map visibility: the window of cell heights around the camera (from a cache of
// terrain chunks), the sight-line sweep from the eye to every border cell, and the
// published bit grids (the sweep's result within the frustum's footprint, then halved
// four times by a 16-to-8-bit table).
#include <cfloat>
#include <cmath>
#include <cstring>
#include "engine/map/mapvislocal.h"
#include "engine/map/map.h"
#include "engine/map/mapiter.h"
#include "engine/gr/grcull.h"
#include "base/rtl/err.h"

namespace {

// Works out which cells around the camera can be seen directly and in the reflection, and
// publishes them as bit grids of decreasing resolution. MapVisUpdate drives it all: it places a
// chunk-aligned window, refills the heights if the window moved or was marked stale, repeats the
// sweep if the camera's cell, height or the reflection plane calls for it, and then masks and
// halves the result. Everything lives in one VisState, created by the first call that needs it.
// Smaller z is higher throughout, so a cell's lo is its top and its hi is its bottom.
const float    INF           = INFINITY;
const float    OFF_MAP       = -FLT_MAX;     // stops every sight line
const float    SAMPLE_FLOOR  = -1e9f;        // heights from files are kept finite here
const float    TILE_UNITS    = 96;
const float    CELL_UNITS    = 192;
const unsigned CHUNK_TILES   = 32;
// One more sample than tiles, because the corners on the far edges are needed as well;
// neighbouring chunks share them.
const unsigned CHUNK_SAMPLES = CHUNK_TILES + 1;
const unsigned WINDOW_TILES  = MAP_VIS_WINDOW_CHUNKS * CHUNK_TILES;
// The outermost ring of a square grid with each corner counted once: a side of 4 gives 12.
const unsigned BORDER_CELLS  = 4 * (MAP_CX - 1);
const unsigned LEVEL_WORDS_MAX = MAP_CY * MAP_CX_DWORDS;
static_assert(MAP_VIS_WINDOW_CHUNKS * MAP_VIS_CHUNK_CELLS == MAP_CX, "the window is whole chunks");
static_assert((MAP_CX + 31) / 32 == MAP_CX_DWORDS, "MAP_CX_DWORDS out of step with MAP_CX");

// Heights of one terrain chunk. Several chunks map to one slot, so cx and cy tell which one it
// holds. The map itself is not part of that key, so a change of map or terrain needs
// MapVisRefresh.
struct CacheEntry {
    MapVisCell cells[MAP_VIS_CHUNK_CELLS * MAP_VIS_CHUNK_CELLS];
    float      chunkMin;
    uint32_t   valid;
    uint32_t   cx, cy;
};

struct VisState {
    TArray<uint32_t> level[MAP_VIS_TYPES][MAP_VIS_MIP_LEVELS];
    uint8_t          halve[65536];              // bit k = bits 2k | 2k + 1
    MapVisCell       heights[MAP_CY * MAP_VIS_GRID_COLUMNS];
    CacheEntry       cache[MAP_VIS_CACHE_SIDE * MAP_VIS_CACHE_SIDE];
    // The sweep's result before the frustum is applied; turning the camera can reuse it without
    // another sweep.
    uint32_t         working[MAP_VIS_TYPES][LEVEL_WORDS_MAX];
    GrCullSpan       spans[MAP_CY];
    MapVisWindow     window;
    bool             originKnown;
    int32_t          leftColumn, topRow;         // world cell coordinates of the window
    // The height the sight lines start from, a little above the eye. INFINITY forces a sweep on
    // the next update.
    float            eyeLimit;
    float            reflectionZ;
    float            margin;
    // The smallest chunkMin in the window. INFINITY marks the heights as stale and forces a
    // rebuild.
    float            globalMin;
    // A line at or above this height has cleared all the terrain in the window and can end.
    float            heightCeiling;
    bool             useVisData;
};

VisState * s_vis;

// Sized once, on first use.
VisState & Vis () {
    if (s_vis)
        return *s_vis;
    // The pointer is set before the setup runs because MapVisReset below calls Vis() again, which
    // must then find the object instead of creating another.
    s_vis = new VisState;
    memset(s_vis->cache, 0, sizeof(s_vis->cache));
    for (unsigned level = MAP_VIS_MIP_LEVELS; level--; ) {
        const unsigned cols = MAP_CX >> level, rows = MAP_CY >> level;
        // Both sides must halve without remainder down to the last level, or ReduceLevel would
        // lose a row or column.
        ASSERT(cols << level == MAP_CX);
        ASSERT(rows << level == MAP_CY);
        for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
            s_vis->level[type][level].SetCount(rows * ((cols + 31) >> 5));
            memset(s_vis->level[type][level].Ptr(), 0, s_vis->level[type][level].Count() * sizeof(uint32_t));
        }
    }
    // Each output bit is the OR of two input bits: 0x0006 has bits 1 and 2 set, which lie in pairs
    // 0 and 1, and gives 0x03.
    for (unsigned value = 0; value < 65536; ++value) {
        uint8_t out = 0;
        for (unsigned k = 0; k < 8; ++k)
            out |= (uint8_t)(((value >> (2 * k)) | (value >> (2 * k + 1))) & 1) << k;
        s_vis->halve[value] = out;
    }
    memset(s_vis->working, 0, sizeof(s_vis->working));
    s_vis->originKnown = false;
    s_vis->useVisData = true;
    MapVisReset();
    return *s_vis;
}

unsigned LevelWords (unsigned level) {
    return ((MAP_CX >> level) + 31) >> 5;
}

//===========================================================================
// Window rebuild
//===========================================================================
void ComputeChunk (const CMap & map, uint32_t cx, uint32_t cy, CacheEntry * entry) {
    // Reads the chunk's corner heights, reduces them to a range per cell, and lets the map's
    // visibility data adjust the cells. The entry is stored with the current margin and data
    // already worked in, so changing either needs the cache invalidated.
    VisState & s = Vis();
    entry->chunkMin = INF;
    entry->valid = 1;
    entry->cx = cx;
    entry->cy = cy;

    float samples[CHUNK_SAMPLES][CHUNK_SAMPLES];
    if (map.terrain) {
        CTileCursor<float> cursor;
        MapTileCursorBegin(&cursor, { cx * CHUNK_TILES, cy * CHUNK_TILES, cx * CHUNK_TILES + CHUNK_SAMPLES,
            cy * CHUNK_TILES + CHUNK_SAMPLES });
        for (unsigned row = 0; row < CHUNK_SAMPLES; ++row)
            for (unsigned col = 0; col < CHUNK_SAMPLES; ++col, cursor.Next()) {
                // Below the zero plane counts as the plane; NaN too.
                const float h = *cursor;
                // The outer test fails for NaN, which becomes 0, and the inner one lifts minus
                // infinity to SAMPLE_FLOOR.
                samples[row][col] = h < 0 ? (h > SAMPLE_FLOOR ? h : SAMPLE_FLOOR) : 0;
            }
    }
    else
        memset(samples, 0, sizeof(samples));

    for (unsigned j = 0; j < MAP_VIS_CHUNK_CELLS; ++j)
        for (unsigned i = 0; i < MAP_VIS_CHUNK_CELLS; ++i) {
            float lo = INF, hi = -INF;
            // A cell is two tiles wide and so spans three samples each way: cell 1 reads samples 2
            // to 4, sharing 2 and 4 with its neighbours.
            for (unsigned y = 2 * j; y <= 2 * j + 2; ++y)
                for (unsigned x = 2 * i; x <= 2 * i + 2; ++x) {
                    lo = fminf(lo, samples[y][x]);
                    hi = fmaxf(hi, samples[y][x]);
                }
            MapVisCell & cell = entry->cells[j * MAP_VIS_CHUNK_CELLS + i];
            // The margin raises the top of the cell, so a cell slightly below a sight line still
            // counts as seen.
            cell.lo = lo - s.margin;
            cell.hi = hi;
            entry->chunkMin = fminf(entry->chunkMin, cell.lo);
        }
    if (map.visData && s.useVisData)
        MapVisDataApply(map.visData, cx, cy, entry->cells);
}

void RebuildWindow (const CMap & map) {
    // Copies the chunks of the window into the height grid, computing those the cache does not
    // hold, and then writes the cells that stop sight lines.
    VisState & s = Vis();
    const MapVisWindow & w = s.window;
    ASSERT(!(w.x0 % MAP_CHUNK_SIZE));
    ASSERT(!(w.y0 % MAP_CHUNK_SIZE));
    ASSERT(!(w.x1 % MAP_CHUNK_SIZE));
    ASSERT(!(w.y1 % MAP_CHUNK_SIZE));
    ASSERT(!((w.x1 - w.x0) % MAP_CHUNK_SIZE));
    ASSERT(!((w.y1 - w.y0) % MAP_CHUNK_SIZE));
    s.globalMin = INF;
    for (uint32_t cy = w.y0 / CHUNK_TILES; cy < w.y1 / CHUNK_TILES; ++cy)
        for (uint32_t cx = w.x0 / CHUNK_TILES; cx < w.x1 / CHUNK_TILES; ++cx) {
            // The slot is the chunk coordinate modulo the cache side. With a side of 8, chunks 1
            // and 9 would share a column, hence the comparison of cx and cy below.
            CacheEntry & entry = s.cache[(cy % MAP_VIS_CACHE_SIDE) * MAP_VIS_CACHE_SIDE + cx % MAP_VIS_CACHE_SIDE];
            if (!entry.valid || entry.cx != cx || entry.cy != cy)
                ComputeChunk(map, cx, cy, &entry);
            // The origin may be negative near the map's edge: chunk 0 with an origin of -64 tiles
            // lands at cell 32.
            const unsigned row0 = (unsigned)((int32_t)(CHUNK_TILES * cy) - w.originY) / 2;
            const unsigned col0 = (unsigned)((int32_t)(CHUNK_TILES * cx) - w.originX) / 2;
            ASSERT(row0 + MAP_VIS_CHUNK_CELLS <= MAP_CY && col0 + MAP_VIS_CHUNK_CELLS <= MAP_CX);
            for (unsigned j = 0; j < MAP_VIS_CHUNK_CELLS; ++j)
                memcpy(&s.heights[(row0 + j) * MAP_VIS_GRID_COLUMNS + col0], &entry.cells[j * MAP_VIS_CHUNK_CELLS],
                    MAP_VIS_CHUNK_CELLS * sizeof(MapVisCell));
            s.globalMin = fminf(s.globalMin, entry.chunkMin);
        }

    // What lies off the map stops every sight line; the border ring ends them all.
    const unsigned ix0 = (unsigned)((int32_t)w.x0 - w.originX) / 2, ix1 = (unsigned)((int32_t)w.x1 - w.originX) / 2;
    const unsigned iy0 = (unsigned)((int32_t)w.y0 - w.originY) / 2, iy1 = (unsigned)((int32_t)w.y1 - w.originY) / 2;
    // The grid is not cleared between rebuilds, so this pass also overwrites cells from an earlier
    // window that now lie off the map. The border test comes first, so the ring is infinite even
    // there.
    for (unsigned y = 0; y < MAP_CY; ++y)
        for (unsigned x = 0; x < MAP_CX; ++x) {
            MapVisCell & cell = s.heights[y * MAP_VIS_GRID_COLUMNS + x];
            if (y == 0 || y == MAP_CY - 1 || x == 0 || x == MAP_CX - 1)
                cell = { -INF, -INF };
            else if (x < ix0 || x >= ix1 || y < iy0 || y >= iy1)
                cell = { OFF_MAP, OFF_MAP };
        }
}

//===========================================================================
// Sweep
//===========================================================================
struct Point {
    int32_t x, y;
};

void SetBit (unsigned type, int32_t x, int32_t y) {
    // The grid holds 32 cells to a word, lowest bit first: x = 70 is bit 6 of word 2 in its row.
    Vis().working[type][y * MAP_CX_DWORDS + (x >> 5)] |= 1u << (x & 31);
}

// One sight line over the cell corners from s to e, starting at height o. Returns the
// first step at which the line passed over a cell (+infinity when none did).
float CastRay (Point s, Point e, float o) {
    // Steps corner to corner while tracking the line that just clears the ground so far. From o =
    // -500 over flat cells (lo -120, hi 0) the slope v is 500, 250, then 167 by step 3. A cell
    // with lo -320 and hi -300 at step 4 lifts the line to -300 and cuts v to 50. At step 5 the
    // line is at -250, above a flat cell's -120, so that cell is hidden.
    VisState & vis = Vis();
    const int32_t dirX = (e.x > s.x) - (e.x < s.x);
    const int32_t dirY = (e.y > s.y) - (e.y < s.y);
    const int32_t dx = e.x > s.x ? e.x - s.x : s.x - e.x;
    const int32_t dy = e.y > s.y ? e.y - s.y : s.y - e.y;
    const bool majorX = dx >= dy;

    // The cells beside the corner just reached, for a step along the major axis and
    // for one along the minor axis.
    Point first, second;
    // The four cases cover the directions in quarter turns. Each offset turns a corner into the
    // cell the line has just run along, on the same side for the whole ray.
    if (dirX > 0 && dirY >= 0) {
        first = majorX ? Point{ -1, 0 } : Point{ 0, -1 };
        second = { -1, 0 };
    }
    else if (dirY > 0 && dirX <= 0) {
        first = majorX ? Point{ 0, 0 } : Point{ -1, -1 };
        second = { -1, -1 };
    }
    else if (dirX < 0 && dirY <= 0) {
        first = majorX ? Point{ 0, -1 } : Point{ -1, 0 };
        second = { 0, -1 };
    }
    else {
        ASSERT(dirY < 0);
        ASSERT(dirX >= 0);
        first = majorX ? Point{ -1, -1 } : Point{ 0, 0 };
        second = { 0, 0 };
    }

    // The error counter spreads the minor steps over the major ones: with major 4 and minor 1, the
    // fourth step also moves along the minor axis.
    const int32_t major = majorX ? dx : dy;
    const int32_t minor = majorX ? dy : dx;
    Point p = s;
    // An infinite slope means nothing limits the view yet, so the first cell is always below no
    // line and sets the first real slope.
    float u = o, v = INF;
    uint32_t t = 0;
    int32_t error = 0;
    // Stays set once the line has reached the reflection plane, so the cells seen after that go
    // into the reflection grid as well.
    bool beyondPlane = false;
    float firstHidden = INF;

    // One cell test with line value A; false when the ray ends.
    auto test = [&] (const Point & offset, float A) -> bool {
        const int32_t tx = p.x + offset.x, ty = p.y + offset.y;
        ASSERT((uint32_t)tx < MAP_CX);
        ASSERT((uint32_t)ty < MAP_CY);
        if (A <= vis.heightCeiling)
            return false;
        const MapVisCell & height = vis.heights[ty * MAP_VIS_GRID_COLUMNS + tx];
        bool ends = false;
        if (height.lo < A) {
            // The whole cell stands above the line, so the line is lifted to the cell's lowest
            // point and its slope from the eye recomputed. If just the top reaches above, the cell
            // is seen but the line continues unchanged.
            if (height.hi < A) {
                A = height.hi;
                ASSERT(t);
                if (A <= vis.heightCeiling)
                    ends = true;
                else
                    v = (A - o) / (float)t;
            }
            if (A >= vis.reflectionZ)
                beyondPlane = true;
            SetBit(MAP_VIS_DIRECT, tx, ty);
            if (beyondPlane)
                SetBit(MAP_VIS_REFLECTION, tx, ty);
            // v was not updated in the case that ends the ray, so its sign still tells whether the
            // line was descending before this cell.
            if (ends) {
                // Off the map while descending: the far side of the mirror shows it too.
                if (height.hi == OFF_MAP && v > 0)
                    SetBit(MAP_VIS_REFLECTION, tx, ty);
                return false;
            }
        }
        else
            firstHidden = fminf(firstHidden, (float)t);
        ASSERT(height.hi > vis.heightCeiling);
        u = A;
        return true;
    };

    // The loop has no step limit: it ends when the line rises past the ceiling or meets a stopping
    // cell, and the infinite ring written by RebuildWindow guarantees one before the grid's edge.
    for (;;) {
        if (majorX)
            p.x += dirX;
        else
            p.y += dirY;
        ++t;
        if (!test(first, u + v))
            break;
        error += minor;
        if (error < major)
            continue;
        if (majorX)
            p.y += dirY;
        else
            p.x += dirX;
        error -= major;
        // The minor step tests its cell at the same step count, so the height u is used without
        // adding the slope again.
        if (!test(second, u))
            break;
    }
    return firstHidden;
}

void Sweep () {
    VisState & s = Vis();
    memset(s.working, 0, sizeof(s.working));
    // The - 1 puts the ceiling strictly above the highest terrain, and an eye above all terrain
    // lowers no line past its own starting height.
    s.heightCeiling = fminf(s.eyeLimit, s.globalMin - 1);

    const int32_t cx = (int32_t)s.window.cameraX, cy = (int32_t)s.window.cameraY;
    const int32_t last = (int32_t)MAP_CX - 1;
    Point target = { last, cy };
    bool previousNear = false;
    for (unsigned n = 0; n < BORDER_CELLS; ++n) {
        const int32_t tx = target.x, ty = target.y;
        // a and b pick the corners for the target's direction. In a grid 32 wide with the camera
        // at (16, 16) and the target at (31, 16), a is 1 and b is 0: the first ray runs from (17,
        // 16) to (31, 17), and the second would run from (16, 17) to (32, 16).
        const int32_t a = tx > cx || (tx == cx && ty < cy);
        const int32_t b = ty < cy || (ty == cy && tx < cx);
        const float firstHidden = CastRay({ cx + 1 - b, cy + 1 - a }, { tx + b, ty + a }, s.eyeLimit);
        // The second ray between the opposite corners is cast just where the first, or the one for
        // the previous target, passed over a cell close to the eye. There the choice of corner
        // changes the view most.
        const bool near = firstHidden < (float)MAP_VIS_SECOND_RAY_STEPS;
        if (near || previousNear)
            CastRay({ cx + b, cy + a }, { tx + 1 - b, ty + 1 - a }, s.eyeLimit);
        previousNear = near;

        // Round the border: down the right edge, left along the bottom, up the left
        // edge, right along the top.
        if (target.x == last && target.y < last)
            ++target.y;
        else if (target.y == last && target.x > 0) {
            ASSERT(target.y == (int32_t)MAP_CY - 1);
            --target.x;
        }
        else if (target.x == 0 && target.y > 0)
            --target.y;
        else
            ++target.x;
    }
}

//===========================================================================
// Published levels
//===========================================================================
void BuildLevelZero (unsigned type) {
    // Copies the sweep's bits, clearing those outside the frustum's span in each row.
    VisState & s = Vis();
    uint32_t * dest = s.level[type][0].Ptr();
    const uint32_t * source = s.working[type];
    for (unsigned y = 0; y < MAP_CY; ++y, source += MAP_CX_DWORDS) {
        ASSERT((unsigned)(dest - s.level[type][0].Ptr()) == y * MAP_CX_DWORDS);
        // Spans run towards larger world y while grid rows run towards smaller, so the order is
        // reversed.
        const GrCullSpan & span = s.spans[MAP_CY - 1 - y];
        // Widened to 64 bits so that extreme span ends cannot overflow in the subtraction.
        const int64_t left = s.leftColumn;
        const int64_t begin = span.x0 < left ? 0 : (int64_t)span.x0 - left;
        const int64_t end = span.x1 > left + MAP_CX ? 32 * MAP_CX_DWORDS : (int64_t)span.x1 - left;
        for (unsigned word = 0; word < MAP_CX_DWORDS; ++word) {
            const int64_t lo = (int64_t)word * 32;
            const int64_t from = begin > lo ? begin - lo : 0;
            const int64_t to = end < lo + 32 ? end - lo : 32;
            // For a span from 5 to 40, word 0 gets 0xFFFFFFE0 and word 1 gets 0xFF. A full word is
            // handled apart because shifting a 32-bit value by 32 is undefined.
            uint32_t mask = 0;
            if (from < to)
                mask = (to - from == 32 ? 0xFFFFFFFFu : ((1u << (to - from)) - 1)) << from;
            *dest++ = source[word] & mask;
        }
    }
    ASSERT(dest == s.level[type][0].Ptr() + s.level[type][0].Count());
}

void ReduceLevel (unsigned type, unsigned level) {
    // Sets a bit if any of the four bits below it is set. The next finer level must already be
    // built, so callers go through the levels in rising order.
    VisState & s = Vis();
    const unsigned inWords = LevelWords(level - 1);
    const unsigned outRows = MAP_CY >> level;
    const uint32_t * in = s.level[type][level - 1].Ptr();
    uint16_t halves[MAP_CX_DWORDS + 1];
    uint32_t * target = s.level[type][level].Ptr();
    for (unsigned r = 0; r < outRows; ++r) {
        const uint32_t * row0 = in + 2 * r * inWords;
        const uint32_t * row1 = row0 + inWords;
        for (unsigned i = 0; i < inWords; ++i) {
            // Two rows are merged and each 16-bit half shrinks to 8 bits through the table, so one
            // input word yields half an output word.
            halves[i] = (uint16_t)((s.halve[row1[i] >> 16] | s.halve[row0[i] >> 16]) << 8
                | s.halve[row1[i] & 0xFFFF] | s.halve[row0[i] & 0xFFFF]);
        }
        // An odd word count leaves the last output word half filled; three input words make two,
        // the second with its upper half zero.
        if (inWords & 1)
            halves[inWords] = 0;
        for (unsigned i = 0; i < (inWords + 1) / 2; ++i)
            *target++ = (uint32_t)halves[2 * i] | (uint32_t)halves[2 * i + 1] << 16;
    }
    ASSERT(target == s.level[type][level].Ptr() + s.level[type][level].Count());
}

} // namespace

//===========================================================================
// Interface
//===========================================================================
void MapVisUpdate (const MathVec3 & eye, float reflectionZ, bool * changed, bool * reflectionVisible) {
    VisState & s = Vis();
    const CMap * map = MapGetCurrent();
    ASSERT(map);
    const MapParams & rect = map->params;
    *changed = false;

    // Keeps the eye over the map. fmaxf returns its other argument for NaN, so a NaN eye lands on
    // the low edge.
    const float x = fminf(fmaxf(eye.x, rect.x0), rect.x1);
    const float y = fminf(fmaxf(eye.y, rect.y0), rect.y1);
    const int32_t tileX = (int32_t)floorf((x - rect.x0) / TILE_UNITS);
    // Rows count from the top edge downwards, so tileY grows as world y falls.
    const int32_t tileY = (int32_t)floorf((rect.y1 - y) / TILE_UNITS);
    // Rounds down to whole chunks, so the window moves just when the camera enters another chunk.
    // It can reach past the map; x0 to y1 below hold the part that lies on it.
    const int32_t originX = (tileX / (int32_t)CHUNK_TILES - (int32_t)MAP_VIS_CAMERA_CHUNK) * (int32_t)CHUNK_TILES;
    const int32_t originY = (tileY / (int32_t)CHUNK_TILES - (int32_t)MAP_VIS_CAMERA_CHUNK) * (int32_t)CHUNK_TILES;
    const int32_t mapTilesX = (int32_t)lroundf((rect.x1 - rect.x0) / TILE_UNITS);
    const int32_t mapTilesY = (int32_t)lroundf((rect.y1 - rect.y0) / TILE_UNITS);

    MapVisWindow & w = s.window;
    if (!s.originKnown || originX != w.originX || originY != w.originY || s.globalMin == INF) {
        s.originKnown = true;
        w.originX = originX;
        w.originY = originY;
        w.x0 = (uint32_t)(originX > 0 ? originX : 0);
        w.y0 = (uint32_t)(originY > 0 ? originY : 0);
        w.x1 = (uint32_t)(mapTilesX < originX + (int32_t)WINDOW_TILES ? mapTilesX : originX + (int32_t)WINDOW_TILES);
        w.y1 = (uint32_t)(mapTilesY < originY + (int32_t)WINDOW_TILES ? mapTilesY : originY + (int32_t)WINDOW_TILES);
        *changed = true;
        RebuildWindow(*map);
        // New heights make the old sweep useless, and any finite eye height is below INFINITY, so
        // the test further down will run it again.
        s.eyeLimit = INF;
    }

    auto block = [] (int32_t tile, int32_t origin) {
        const uint32_t b = (uint32_t)(tile - origin) >> 1;
        // Kept off the border ring, so the camera's cell is never a target of the sweep.
        return b < 1 ? 1u : b > MAP_CX - 2 ? MAP_CX - 2 : b;
    };
    const uint32_t blockX = block(tileX, originX), blockY = block(tileY, originY);
    ASSERT(blockX >= MAP_VIS_CAMERA_CHUNK * MAP_VIS_CHUNK_CELLS);
    ASSERT(blockX < (MAP_VIS_CAMERA_CHUNK + 1) * MAP_VIS_CHUNK_CELLS);
    ASSERT(blockY >= MAP_VIS_CAMERA_CHUNK * MAP_VIS_CHUNK_CELLS);
    ASSERT(blockY < (MAP_VIS_CAMERA_CHUNK + 1) * MAP_VIS_CHUNK_CELLS);
    // The lines start MAP_VIS_EYE_LIFT above the eye, so the result holds until the eye climbs
    // past that height. With a lift of 50, an eye at -500 sets the limit to -550: rising to -560
    // sweeps again, while sinking to -300 keeps the old result.
    if (blockX != w.cameraX || blockY != w.cameraY || eye.z < s.eyeLimit || reflectionZ != s.reflectionZ) {
        w.cameraX = blockX;
        w.cameraY = blockY;
        s.reflectionZ = reflectionZ;
        s.eyeLimit = eye.z - MAP_VIS_EYE_LIFT;
        *changed = true;
        Sweep();
    }

    // The frustum's footprint, row by row over the window's world cells.
    s.leftColumn = (int32_t)lroundf((rect.x0 + (float)originX * TILE_UNITS) / CELL_UNITS);
    s.topRow = (int32_t)lroundf((rect.y1 - (float)originY * TILE_UNITS) / CELL_UNITS);
    GrCullHorzLines({ CELL_UNITS, CELL_UNITS }, { s.topRow - (int32_t)MAP_CY, s.topRow }, s.spans, nullptr);

    // Runs on every update, even with *changed false, since the frustum may have turned. *changed
    // reports a new window or sweep, not a difference in the published bits.
    for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
        BuildLevelZero(type);
        for (unsigned level = 1; level < MAP_VIS_MIP_LEVELS; ++level)
            ReduceLevel(type, level);
    }
    // Each coarser bit is the OR of those beneath it, so the coarsest level alone tells whether
    // any reflected cell is visible.
    const TArray<uint32_t> & top = s.level[MAP_VIS_REFLECTION][MAP_VIS_MIP_LEVELS - 1];
    bool any = false;
    for (unsigned i = 0; i < top.Count() && !any; ++i)
        any = top[i] != 0;
    *reflectionVisible = any;
}

const uint32_t * MapVisGetLevel (unsigned visType, unsigned level, const uint32_t ** end) {
    ASSERT(visType < MAP_VIS_TYPES);
    ASSERT(level < MAP_VIS_MIP_LEVELS);
    // The arrays are sized once, so the pointer stays good, but the words behind it change with
    // the next update.
    TArray<uint32_t> & words = Vis().level[visType][level];
    if (end)
        *end = words.Ptr() + words.Count();
    return words.Ptr();
}

void MapVisReset () {
    // Also called while Vis() is creating the state. It puts back the default margin, so a caller
    // that wants its own must set it afterwards.
    MapVisRefresh();
    Vis().margin = MAP_VIS_MARGIN_DEFAULT;
}

void MapVisRefresh () {
    VisState & s = Vis();
    // Nothing is recomputed here; the invalid entries and the two infinities make the next
    // MapVisUpdate rebuild and sweep.
    for (CacheEntry & entry : s.cache)
        entry.valid = 0;
    s.eyeLimit = INF;
    s.globalMin = INF;
}

void MapVisSetAllVisible () {
    VisState & s = Vis();
    // Fills the published levels but not the sweep's grid, so it lasts until the next
    // MapVisUpdate.
    for (unsigned type = 0; type < MAP_VIS_TYPES; ++type)
        for (unsigned level = 0; level < MAP_VIS_MIP_LEVELS; ++level)
            memset(s.level[type][level].Ptr(), 0xFF, s.level[type][level].Count() * sizeof(uint32_t));
}

void MapVisSetMargin (float margin) {
    // Cells already in the cache keep the old margin until MapVisRefresh; MapVisReset would
    // restore the default.
    Vis().margin = margin;
}

void MapToggleVisData () {
    Vis().useVisData = !Vis().useVisData;
    // The cached cells have the data worked in and must be recomputed; this also returns the
    // margin to its default.
    MapVisReset();
}

bool IMapVisUsesVisData () {
    return Vis().useVisData;
}

const uint32_t * IMapVisGetWorking (unsigned visType) {
    ASSERT(visType < MAP_VIS_TYPES);
    return Vis().working[visType];
}

const MapVisCell * IMapVisGetHeights () {
    // Rows are MAP_VIS_GRID_COLUMNS apart, which is the stride to use, not MAP_CX.
    return Vis().heights;
}

void IMapVisReduce () {
    // Rebuilds the coarser levels from level 0 as it stands, without sweeping or applying the
    // frustum.
    for (unsigned type = 0; type < MAP_VIS_TYPES; ++type)
        for (unsigned level = 1; level < MAP_VIS_MIP_LEVELS; ++level)
            ReduceLevel(type, level);
}

const MapVisWindow & IMapVisGetWindow () {
    return Vis().window;
}

float IMapVisGetReflectionZ () {
    return Vis().reflectionZ;
}
