// The map-plane partition: tiles, tags and queries; cell rectangles into visibility windows.
#include <cmath>
#include <cstring>
#include <new>
#include "engine/services/partition.h"
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "engine/map/mapvis.h"

namespace {

// Sorts objects into the square tiles their rectangles cover, so that a lookup visits tiles and
// not objects. Create lays out the tiles, Update and Remove keep an object's tags in step with the
// range stored in its link block, and Query and QueryVisible gather occupied tiles into one shared
// result that the next query overwrites. A tag sits on two lists at once, its object's and its
// tile's, and destroying it takes it off both. Create has to run before updates and queries.
const float    TILE_UNITS    = 96;      // per map tile; a partition tile is chunkTilesXy of them
const uint32_t MIN_CHUNK     = 2;
const uint32_t MAX_CHUNK     = 64;      // exclusive
const uint32_t MAX_DIMENSION = 256;     // exclusive: tile coordinates are bytes
const int      WINDOW_CHUNKS_BEFORE = 12;   // chunks of a visibility window left of and above its origin
const unsigned WINDOW_LEVELS_LAST   = 4;    // level 0: 16 cells a chunk; level 4: one

uint32_t Pack (const PartitionRange & range) {
    return range.x0 | range.y0 << 8 | range.x1 << 16 | range.y1 << 24;
}

// The ends are exclusive, so an all-zero range contains no tile. Update relies on this: for an
// unlinked object every covered tile counts as newly entered.
bool Contains (const uint8_t range[4], uint32_t x, uint32_t y) {
    return x >= range[0] && x < range[2] && y >= range[1] && y < range[3];
}

// One axis of a cell rectangle into a visibility window of 2^shift cells per chunk.
void ToWindow (int v0, int v1, int origin, unsigned shift, int * out0, int * out1) {
    const int cells = 1 << shift;
    // Splits v0 into its chunk and the cell within it, then rebases the chunk. With shift 2 and
    // origin 5, cells 35..37 give chunk 8 and cell 3, so the start is (8 - 5 + 12) * 4 + 3 = 63
    // and the end 65.
    int start = (v0 & (cells - 1)) + ((v0 >> shift) - origin + WINDOW_CHUNKS_BEFORE) * cells;
    // The end is computed from the clamped start, so the rectangle slides rather than shrinks: a
    // start of -3 with extent 5 becomes 0..5.
    if (start < 0)
        start = 0;
    *out0 = start;
    *out1 = start + (v1 - v0);
}

} // namespace

PartitionLink::PartitionLink () : m_range(), m_words{ -1, -1 } {
    m_tags.SetLinkOffset(&PartitionTag::m_objectLink);
}

CPartition::CPartition ()
    : m_linkOffset(0), m_queryStamp(0), m_visRange(0), m_visLevel(0), m_created(false), m_dims{ 0, 0 }, m_side(0),
      m_world(), m_result(64), m_resultBits(64) {
}

CPartition::~CPartition () {
    // Unlinking writes to the link block inside each object still linked, so those objects must
    // outlive the partition or be removed first.
    PartitionClear(this);
}

void CPartition::Create (const PartitionRect & rect, uint32_t chunkTilesXy) {
    ASSERT(MathIsPow2(chunkTilesXy));
    ASSERT(chunkTilesXy >= MIN_CHUNK);
    ASSERT(chunkTilesXy < MAX_CHUNK);
    // Has to come before the tiles are replaced, because the tags are still linked into the old
    // ones. On the first call m_created is false and this returns at once.
    Clear();
    m_created = true;
    m_world = rect;
    m_side = chunkTilesXy * TILE_UNITS;
    m_dims[0] = (uint32_t)MathRoundToUnsigned((rect.x1 - rect.x0) / m_side);
    m_dims[1] = (uint32_t)MathRoundToUnsigned((rect.y1 - rect.y0) / m_side);
    // With at most 255 tiles on an axis even the exclusive end of a range fits the bytes of
    // PartitionLink::m_range.
    ASSERT(m_dims[0] < MAX_DIMENSION);
    ASSERT(m_dims[1] < MAX_DIMENSION);
    m_tiles.Clear();
    m_tiles.SetCount(m_dims[0] * m_dims[1]);
    for (uint32_t y = 0; y < m_dims[1]; ++y) {
        for (uint32_t x = 0; x < m_dims[0]; ++x) {
            PartitionTile & tile = Tile(x, y);
            tile.m_tags.SetLinkOffset(&PartitionTag::m_tileLink);
            // Rows run down while y runs up. With y1 = 1536 and a side of 768, row 0 covers y 768
            // to 1536 and row 1 covers 0 to 768.
            tile.m_rect = { rect.x0 + x * m_side, rect.y1 - (y + 1) * m_side, rect.x0 + (x + 1) * m_side,
                rect.y1 - y * m_side };
        }
    }
}

PartitionRange CPartition::RectToTiles (const PartitionRect & rect) const {
    const float x0 = MathMaxFloat(rect.x0, m_world.x0);
    const float y0 = MathMaxFloat(rect.y0, m_world.y0);
    const float x1 = MathMinFloat(rect.x1, m_world.x1);
    const float y1 = MathMinFloat(rect.y1, m_world.y1);
    // Written so that a rectangle with a NaN is empty.
    if (!(x0 < x1 && y0 < y1) || !m_side)
        return { 0, 0, 0, 0 };
    // Starts round down and ends round up, so a tile touched in part counts, while an edge exactly
    // on a border does not pull in the next tile. With a side of 768, x from 700 to 1536 gives
    // columns 0 and 1. The upper edge y1 yields the first row because rows count from the top.
    PartitionRange range = {
        (uint32_t)floorf((x0 - m_world.x0) / m_side),
        (uint32_t)floorf((m_world.y1 - y1) / m_side),
        (uint32_t)ceilf((x1 - m_world.x0) / m_side),
        (uint32_t)ceilf((m_world.y1 - y0) / m_side),
    };
    // The world rectangle rounds to whole tiles: keep to them.
    range.x1 = range.x1 < m_dims[0] ? range.x1 : m_dims[0];
    range.y1 = range.y1 < m_dims[1] ? range.y1 : m_dims[1];
    // A rectangle lying wholly in a strip lost to rounding has its end clamped to its start or
    // below, and counts as empty.
    if (range.x0 >= range.x1 || range.y0 >= range.y1)
        return { 0, 0, 0, 0 };
    return range;
}

uint32_t CPartition::Update (void * object, const PartitionRect & rect) {
    ASSERT(m_created);
    const PartitionRange range = RectToTiles(rect);
    // A range that is not empty has x1 of at least 1, so testing x1 is enough.
    if (!range.x1) {
        Remove(object);
        return 0;
    }
    PartitionLink & link = Link(object);
    const uint8_t next[4] = { (uint8_t)range.x0, (uint8_t)range.y0, (uint8_t)range.x1, (uint8_t)range.y1 };
    if (!memcmp(next, link.m_range, sizeof(next)))
        return Pack(range);
    // Tags of tiles the object leaves go; tiles it enters get new ones.
    for (PartitionTag * tag = link.m_tags.Head(), * following; tag; tag = following) {
        // Read before the tag is destroyed, since its link is gone afterwards.
        following = link.m_tags.Next(tag);
        if (!Contains(next, tag->m_x, tag->m_y)) {
            tag->~PartitionTag();
            m_tagPool.Free(tag);
        }
    }
    for (uint32_t y = range.y0; y < range.y1; ++y) {
        for (uint32_t x = range.x0; x < range.x1; ++x) {
            // These tiles still hold the object's tag from before. Moving from columns 2..3 to
            // 3..4 in the same rows frees the tags of column 2, keeps those of column 3 and
            // allocates for column 4.
            if (Contains(link.m_range, x, y))
                continue;
            PartitionTag * tag = new (m_tagPool.Alloc(sizeof(PartitionTag), "IPartition::Tag")) PartitionTag;
            tag->m_object = object;
            tag->m_x = (uint8_t)x;
            tag->m_y = (uint8_t)y;
            link.m_tags.LinkTail(tag);
            Tile(x, y).m_tags.LinkTail(tag);
        }
    }
    // Stored only now, because the loop above compares against the old range.
    memcpy(link.m_range, next, sizeof(next));
    return Pack(range);
}

// Uses the square around the circle, so corner tiles the circle itself does not reach are linked
// too.
uint32_t CPartition::UpdateCircle (void * object, float x, float y, float radius) {
    return Update(object, { x - radius, y - radius, x + radius, y + radius });
}

void CPartition::Unlink (PartitionLink & link) {
    while (PartitionTag * tag = link.m_tags.Head()) {
        tag->~PartitionTag();                   // its links leave both lists
        m_tagPool.Free(tag);
    }
    // The range must be zeroed together with the tags. Otherwise the next Update with the same
    // rectangle would match it and return without linking anything.
    memset(link.m_range, 0, sizeof(link.m_range));
    link.m_words[0] = link.m_words[1] = -1;
}

void CPartition::Remove (void * object) {
    ASSERT(m_created);
    Unlink(Link(object));
}

void CPartition::Query (const PartitionRange & range) {
    ASSERT(m_created);
    m_result.SetCount(0);
    // Only the ends need clamping: a start beyond them just leaves the loops with nothing to do.
    const uint32_t x1 = range.x1 < m_dims[0] ? range.x1 : m_dims[0];
    const uint32_t y1 = range.y1 < m_dims[1] ? range.y1 : m_dims[1];
    for (uint32_t y = range.y0; y < y1; ++y) {
        for (uint32_t x = range.x0; x < x1; ++x) {
            PartitionTile & tile = Tile(x, y);
            if (!tile.m_tags.Empty())
                m_result.Add(&tile);
        }
    }
}

namespace {

const int32_t VIS_WINDOW_CHUNK_TILES = 32;  // map tiles of a terrain chunk, the window's step

// Whether a grid marks any cell of window columns c0..c1 and rows r0..r1 (inclusive).
bool GridMarks (const uint32_t * grid, unsigned level, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
    if (!grid)
        return false;
    const int32_t cells = (int32_t)(MAP_CX >> level), rows = (int32_t)(MAP_CY >> level);
    // One bit per cell, each row padded to whole 32-bit words. A row of 40 cells takes 2 words,
    // and cell 37 is bit 5 of the second.
    const unsigned words = ((unsigned)cells + 31) >> 5;
    c0 = c0 < 0 ? 0 : c0;
    r0 = r0 < 0 ? 0 : r0;
    c1 = c1 < cells ? c1 : cells - 1;
    r1 = r1 < rows ? r1 : rows - 1;
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            if (grid[(unsigned)r * words + ((unsigned)c >> 5)] >> (c & 31) & 1)
                return true;
    return false;
}

} // namespace

void CPartition::QueryVisible (const MathVec2 & eye, const uint32_t * grid0, const uint32_t * grid1) {
    ASSERT(m_created);
    ASSERT(m_visLevel < MAP_VIS_MIP_LEVELS);
    m_result.SetCount(0);
    m_resultBits.SetCount(0);
    if (!m_dims[0] || !m_dims[1])
        return;
    // The eye's map tile and the window the visibility grids cover around it.
    const float x = MathMinFloat(MathMaxFloat(eye.x, m_world.x0), m_world.x1);
    const float y = MathMinFloat(MathMaxFloat(eye.y, m_world.y0), m_world.y1);
    // Only a NaN differs from itself; it has to stop here, before the conversions to integers
    // below.
    if (!(x == x && y == y))
        return;
    const int32_t tileX = (int32_t)floorf((x - m_world.x0) / TILE_UNITS);
    const int32_t tileY = (int32_t)floorf((m_world.y1 - y) / TILE_UNITS);
    // The eye's tile is first rounded down to a chunk, so the window moves in steps of 32 tiles:
    // tiles 64 to 95 share one origin. The clamp above keeps the tile from being negative, so the
    // division rounds down.
    const int32_t originX = (tileX / VIS_WINDOW_CHUNK_TILES - (int32_t)MAP_VIS_CAMERA_CHUNK) * VIS_WINDOW_CHUNK_TILES;
    const int32_t originY = (tileY / VIS_WINDOW_CHUNK_TILES - (int32_t)MAP_VIS_CAMERA_CHUNK) * VIS_WINDOW_CHUNK_TILES;
    // A grid cell spans 2^(level + 1) map tiles.
    const unsigned cellShift = m_visLevel + MAP_VIS_TILES_PER_BIT_XY_LOG2;
    const int32_t chunkTiles = (int32_t)lroundf(m_side / TILE_UNITS);

    const int32_t range = (int32_t)m_visRange;
    const int32_t eyeX = (int32_t)floorf((x - m_world.x0) / m_side), eyeY = (int32_t)floorf((m_world.y1 - y) / m_side);
    const int32_t x0 = eyeX - range > 0 ? eyeX - range : 0, y0 = eyeY - range > 0 ? eyeY - range : 0;
    // An eye on the right border of the world can give eyeX equal to m_dims[0]; this limit keeps
    // the index within the tiles.
    const int32_t x1 = eyeX + range < (int32_t)m_dims[0] - 1 ? eyeX + range : (int32_t)m_dims[0] - 1;
    const int32_t y1 = eyeY + range < (int32_t)m_dims[1] - 1 ? eyeY + range : (int32_t)m_dims[1] - 1;
    for (int32_t ty = y0; ty <= y1; ++ty) {
        for (int32_t tx = x0; tx <= x1; ++tx) {
            PartitionTile & tile = Tile((uint32_t)tx, (uint32_t)ty);
            if (tile.m_tags.Empty())
                continue;
            // Tile borders in map tiles from the window's origin, both ends inclusive. With
            // chunkTiles 8, originX 64 and cellShift 1, column 10 spans 16 to 23 and so cells 8 to
            // 11.
            const int32_t left = tx * chunkTiles - originX, top = ty * chunkTiles - originY;
            const int32_t right = left + chunkTiles - 1, bottom = top + chunkTiles - 1;
            if (right < 0 || bottom < 0)
                continue;
            const int32_t c0 = left >> cellShift, c1 = right >> cellShift;
            const int32_t r0 = top >> cellShift, r1 = bottom >> cellShift;
            uint32_t bits = 0;
            if (GridMarks(grid0, m_visLevel, c0, c1, r0, r1))
                bits |= PARTITION_SEEN_GRID0;
            if (GridMarks(grid1, m_visLevel, c0, c1, r0, r1))
                bits |= PARTITION_SEEN_GRID1;
            if (!bits)
                continue;
            m_result.Add(&tile);
            // Added in step with m_result, so one index serves both arrays.
            m_resultBits.Add(bits);
        }
    }
}

void CPartition::Clear () {
    if (!m_created)
        return;
    for (unsigned i = 0; i < m_tiles.Count(); ++i) {
        TList<PartitionTag> & tags = m_tiles[i].m_tags;
        // Unlink drops all tags of the object, in other tiles too, so the head changes each time
        // and the loop ends.
        while (PartitionTag * tag = tags.Head())
            Unlink(Link(tag->m_object));
    }
}

void PartitionClear (CPartition * partition) {
    // Must come first: it needs m_created, the tiles and the tags, all of which go below.
    partition->Clear();
    partition->m_result.Clear();
    partition->m_resultBits.Clear();
    partition->m_tiles.Clear();
    partition->m_tagPool.Destroy();
    partition->m_created = false;
}

PartitionCellRect PartitionRectToWindow (const PartitionCellRect & rect, int originX, int originY, unsigned level) {
    ASSERT(level <= WINDOW_LEVELS_LAST);
    const unsigned shift = WINDOW_LEVELS_LAST - level;
    PartitionCellRect out;
    ToWindow(rect.x0, rect.x1, originX, shift, &out.x0, &out.x1);
    ToWindow(rect.y0, rect.y1, originY, shift, &out.y0, &out.y1);
    return out;
}
