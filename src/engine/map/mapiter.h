// Maps of small elements in blocks of 32 x 32 (TBlockMap) and the cursor that walks a
// rectangle of one (CTileCursor). Every per-tile or per-vertex grid of a map is kept
// this way, so that a terrain chunk of 32 x 32 tiles touches one block; code never
// indexes such a map row by row, it walks it with a cursor. Elements are one byte (tile
// ids, masks) or four (heights).
//
// A map of width x height (multiples of 32 in practice) has (width >> 5) + 1 block
// columns and (height >> 5) + 1 block rows, so width + 1 by height + 1 elements are
// addressable: of the last block column only element column 0 is real, of the last
// block row only element row 0. One allocation holds the full blocks, then the
// right-edge blocks 32 to an area (block row by at byte (by % 32) x w of its area),
// then the bottom-row blocks 32 to an area (block column bx at byte (bx % 32) x 32 x w);
// the edge areas start zeroed, the full blocks are the owner's to fill.
//
// Threads: the owner's. Nothing is checked per element: a cursor reads
// (x1 - x0) x (y1 - y0) elements, calling Next after each, and knows no end of its own.
#pragma once
#include <cstdint>
#include <cstring>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

const unsigned MAP_BLOCK_LOG2  = 5;
const unsigned MAP_BLOCK_DIMS  = 1 << MAP_BLOCK_LOG2;      // elements across and down a block
const unsigned MAP_BLOCK_ELEMS = MAP_BLOCK_DIMS * MAP_BLOCK_DIMS;
const uint32_t MAP_BLOCK_MAP_MAX_DIMS = 0x10000;           // of a width or height: raise with care

// Element rectangle [x0, x1) x [y0, y1).
struct MapTileRect {
    uint32_t x0, y0, x1, y1;
};

template <class T>
class TBlockMap {
    static_assert(sizeof(T) == 1 || sizeof(T) == 4, "block maps hold 1- or 4-byte elements");

public:
    TBlockMap () = default;
    ~TBlockMap () { Destroy(); }
    TBlockMap (const TBlockMap &) = delete;
    TBlockMap & operator= (const TBlockMap &) = delete;

    void Create (uint32_t width, uint32_t height);
    void Destroy ();

    // The element at (x, y) within the addressable range.
    T * At (uint32_t x, uint32_t y) const {
        ASSERT(x <= (m_blocksPerRow - 1) << MAP_BLOCK_LOG2 && y <= (m_blockRows - 1) << MAP_BLOCK_LOG2);
        return m_blocks[(x >> MAP_BLOCK_LOG2) + (y >> MAP_BLOCK_LOG2) * m_blocksPerRow]
            + ((y & (MAP_BLOCK_DIMS - 1)) * MAP_BLOCK_DIMS + (x & (MAP_BLOCK_DIMS - 1)));
    }

    uint32_t   m_width = 0;
    uint32_t   m_height = 0;
    uint32_t   m_blocksPerRow = 0;
    uint32_t   m_blockRows = 0;
    TArray<T *> m_blocks;
};

template <class T>
class CTileCursor {
public:
    // Walks rect of map from (x0, y0).
    void Begin (const TBlockMap<T> * map, const MapTileRect & rect) {
        m_map = map;
        m_rect = rect;
        Seek(rect.x0, rect.y0);
    }
    // To element (x, y); past the map's last block, to (0, 0) of the map.
    void Seek (uint32_t x, uint32_t y) {
        unsigned block = (x >> MAP_BLOCK_LOG2) + (y >> MAP_BLOCK_LOG2) * m_map->m_blocksPerRow;
        if (block >= m_map->m_blocks.Count()) {
            x = y = 0;
            block = 0;
        }
        m_x = x;
        m_y = y;
        m_entry = m_map->m_blocks.Ptr() + block;
        const uint32_t column = x & (MAP_BLOCK_DIMS - 1);
        m_run = Run(column);
        m_element = *m_entry + (y & (MAP_BLOCK_DIMS - 1)) * MAP_BLOCK_DIMS + column;
        m_runEnd = m_element + m_run;
    }
    // The following element in row-major order. After the rectangle's last row the
    // cursor goes on into row y1: the caller bounds the walk.
    void Next () {
        if (++m_element < m_runEnd)
            return;
        m_x += m_run;
        if (m_x >= m_rect.x1) {
            Seek(m_rect.x0, m_y + 1);
            return;
        }
        ++m_entry;
        m_run = Run(0);
        m_element = *m_entry + (m_y & (MAP_BLOCK_DIMS - 1)) * MAP_BLOCK_DIMS;
        m_runEnd = m_element + m_run;
    }

    T *      Get () const   { return m_element; }
    T &      operator* () const { return *m_element; }
    // The first element of the current run, and its length.
    uint32_t GetRunX () const { return m_x; }
    uint32_t GetRunY () const { return m_y; }
    uint32_t GetRun () const  { return m_run; }

private:
    // The part of the current block row inside the rectangle, from column on.
    uint32_t Run (uint32_t column) const {
        const uint32_t toEdge = m_rect.x1 - m_x;               // unsigned: huge when past x1
        const uint32_t inBlock = MAP_BLOCK_DIMS - column;
        return toEdge < inBlock ? toEdge : inBlock;
    }

    const TBlockMap<T> * m_map = nullptr;
    MapTileRect  m_rect = {};
    uint32_t     m_x = 0;
    uint32_t     m_y = 0;
    T * const *  m_entry = nullptr;
    uint32_t     m_run = 0;
    T *          m_element = nullptr;
    T *          m_runEnd = nullptr;               // one past the run's last element
};

//===========================================================================
// TBlockMap implementation
//===========================================================================
template <class T>
void TBlockMap<T>::Create (uint32_t width, uint32_t height) {
    ASSERT(width <= MAP_BLOCK_MAP_MAX_DIMS && height <= MAP_BLOCK_MAP_MAX_DIMS);
    Destroy();
    m_width = width;
    m_height = height;
    const uint32_t cx = width >> MAP_BLOCK_LOG2, cy = height >> MAP_BLOCK_LOG2;
    m_blocksPerRow = cx + 1;
    m_blockRows = cy + 1;
    const size_t blockBytes = MAP_BLOCK_ELEMS * sizeof(T);
    const size_t rightAreas = (cy + MAP_BLOCK_DIMS - 1) / MAP_BLOCK_DIMS;
    const size_t bottomAreas = (cx + 1 + MAP_BLOCK_DIMS - 1) / MAP_BLOCK_DIMS;
    const size_t fullBytes = (size_t)cx * cy * blockBytes;
    const size_t edgeBytes = (rightAreas + bottomAreas) * blockBytes;
    uint8_t * memory = (uint8_t *)MemAlloc(fullBytes + edgeBytes, 0, __FILE__, __LINE__);
    memset(memory + fullBytes, 0, edgeBytes);

    m_blocks.SetCount(m_blocksPerRow * m_blockRows);
    T ** blocks = m_blocks.Ptr();
    for (uint32_t by = 0; by < cy; ++by) {
        for (uint32_t bx = 0; bx < cx; ++bx)
            blocks[by * m_blocksPerRow + bx] = (T *)(memory + ((size_t)by * cx + bx) * blockBytes);
    }
    uint8_t * const right = memory + fullBytes;
    for (uint32_t by = 0; by < cy; ++by) {
        blocks[by * m_blocksPerRow + cx] = (T *)(right + (by / MAP_BLOCK_DIMS) * blockBytes
            + (by % MAP_BLOCK_DIMS) * sizeof(T));
    }
    uint8_t * const bottom = right + rightAreas * blockBytes;
    for (uint32_t bx = 0; bx <= cx; ++bx) {
        blocks[cy * m_blocksPerRow + bx] = (T *)(bottom + (bx / MAP_BLOCK_DIMS) * blockBytes
            + (bx % MAP_BLOCK_DIMS) * MAP_BLOCK_DIMS * sizeof(T));
    }
    // Block 0 is the allocation's start in every case: a full block, or with no full
    // blocks the first edge area.
    ASSERT((uint8_t *)blocks[0] == memory);
}

template <class T>
void TBlockMap<T>::Destroy () {
    if (m_blocks.Count())
        MemFree(m_blocks[0]);
    m_blocks.Clear();
    m_width = m_height = m_blocksPerRow = m_blockRows = 0;
}
