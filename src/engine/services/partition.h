// A partition of the map plane into square tiles, for finding the objects near a
// place. Objects are linked into the tiles their rectangle covers through tags from a
// pool; each object carries a link block (PartitionLink) at the partition's link
// offset. Tiles are numbered from the top of the world rectangle: row r covers y from
// y1 - (r + 1) x side to y1 - r x side, column c covers x from x0 + c x side on.
//
// Threads: the owner's thread; no lock.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/pool.h"

struct PartitionRect {
    float x0, y0, x1, y1;
};

// Tiles x0..x1-1 and y0..y1-1; all zero when empty.
struct PartitionRange {
    uint32_t x0, y0, x1, y1;
};

struct PartitionTag;

struct PartitionTile {
    TList<PartitionTag> m_tags;
    PartitionRect       m_rect;
};

// Inside every linked object. The two words are the owner's (query stamps): they
// become -1 when the object is unlinked.
struct PartitionLink {
    TList<PartitionTag> m_tags;
    uint8_t             m_range[4];             // x0, y0, x1, y1; all 0 when unlinked
    int32_t             m_words[2];

    PartitionLink ();
};

struct PartitionTag {
    void *             m_object;
    uint8_t            m_x;
    uint8_t            m_y;
    TLink<PartitionTag> m_objectLink;
    TLink<PartitionTag> m_tileLink;
};

class CPartition {
public:
    // Empty and not created. The owner sets the link offset and the query stamp.
    CPartition ();
    ~CPartition ();
    CPartition (const CPartition &) = delete;
    CPartition & operator= (const CPartition &) = delete;

    // Tiles of chunkTilesXy x 96 units (a power of two, 2 to 32) over the rectangle,
    // below 256 across and down. A partition created before is cleared first.
    void           Create (const PartitionRect & rect, uint32_t chunkTilesXy);
    bool           IsCreated () const { return m_created; }
    // The tiles a rectangle covers within the world rectangle.
    PartitionRange RectToTiles (const PartitionRect & rect) const;
    // Links the object into the tiles its rectangle covers and no others; returns the
    // new range packed x0 | y0 << 8 | x1 << 16 | y1 << 24 (0: unlinked).
    uint32_t       Update (void * object, const PartitionRect & rect);
    uint32_t       UpdateCircle (void * object, float x, float y, float radius);
    void           Remove (void * object);
    // The tiles of the range that hold at least one tag, row by row, into the result.
    void           Query (const PartitionRange & range);
    // The tiles within m_visRange tiles of the eye's tile that hold a tag and that the
    // map's visibility grids (mapvis.h) mark seen at level m_visLevel, whose cells must
    // be no larger than a tile: with each the bits PARTITION_SEEN_* of the grids that
    // mark it (a null grid marks nothing). The grids' window is placed around the eye
    // as the map's visibility places it.
    void           QueryVisible (const MathVec2 & eye, const uint32_t * grid0, const uint32_t * grid1);
    // Unlinks every object.
    void           Clear ();

    unsigned              GetResultCount () const      { return m_result.Count(); }
    const PartitionTile * GetResult (unsigned i) const { return m_result[i]; }
    // After QueryVisible: the result's PARTITION_SEEN_* bits.
    uint32_t              GetResultBits (unsigned i) const { return m_resultBits[i]; }
    uint32_t              GetTilesAcross () const { return m_dims[0]; }
    uint32_t              GetTilesDown () const   { return m_dims[1]; }

    unsigned m_linkOffset;                      // of the PartitionLink in each object
    int32_t  m_queryStamp;                      // the owner's
    uint32_t m_visRange;                        // QueryVisible's reach in tiles, the owner's
    uint32_t m_visLevel;                        // QueryVisible's grid level, the owner's

private:
    friend void PartitionClear (CPartition * partition);
    PartitionLink & Link (void * object) const { return *(PartitionLink *)((uint8_t *)object + m_linkOffset); }
    PartitionTile & Tile (uint32_t x, uint32_t y) { return m_tiles[y * m_dims[0] + x]; }
    void            Unlink (PartitionLink & link);

    bool                    m_created;
    uint32_t                m_dims[2];
    float                   m_side;
    PartitionRect           m_world;
    TArray<PartitionTile>   m_tiles;
    CPool                   m_tagPool;
    TArray<PartitionTile *> m_result;
    TArray<uint32_t>        m_resultBits;
};

const uint32_t PARTITION_SEEN_GRID0 = 0x1;
const uint32_t PARTITION_SEEN_GRID1 = 0x2;

// Frees the tiles, the tags and the result; done before the partition's memory goes.
void PartitionClear (CPartition * partition);

// A rectangle of cells, x1 and y1 exclusive.
struct PartitionCellRect {
    int x0, y0, x1, y1;
};
// A rectangle of cells at visibility level 0..4 (cells of 2^(4 - level) x 2^(4 - level)
// per chunk) relative to the window of chunks around originX, originY, that is
// 12 chunks left of and above the origin; a start below the window becomes 0, the
// extent is kept.
PartitionCellRect PartitionRectToWindow (const PartitionCellRect & rect, int originX, int originY, unsigned level);
