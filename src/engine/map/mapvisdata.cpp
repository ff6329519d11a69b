// Precomputed visibility of a map file (chunk kind 20): per terrain chunk a base, a
// step and a run-length code of the 256 cells' heights, which lower the cells' highest
// points where the terrain alone would hide too much (overhanging props, say). The
// chunk is outside data: the offset table and every entry header must lie inside the
// data, and a code that runs past its chunk's cells or its data stops there.
#include <cmath>
#include "engine/map/mapvislocal.h"
#include "engine/map/services/msreader.h"
#include "base/rtl/err.h"

namespace {

const unsigned HEADER_BYTES = 16;           // magic, version, margin, n
const unsigned ENTRY_BYTES  = 8;            // base, step
const unsigned CHUNK_CELLS  = MAP_VIS_CHUNK_CELLS * MAP_VIS_CHUNK_CELLS;

uint32_t ReadWord (const uint8_t * at) {
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

} // namespace

CMapVisData * MapVisDataLoad (const float rect[4], unsigned bytes, const void * data) {
    if (!data || bytes < HEADER_BYTES)
        return nullptr;
    CMsReader reader(data, bytes);
    const uint32_t magic = reader.Read<uint32_t>();
    const uint32_t version = reader.Read<uint32_t>();
    const float margin = reader.Read<float>();
    const uint32_t n = reader.Read<uint32_t>();
    if (magic != MAP_VIS_DATA_MAGIC || version != MAP_VIS_DATA_VERSION || !reader.Fits(n))
        return nullptr;

    const uint32_t chunksX = (uint32_t)ceilf((rect[2] - rect[0]) / MAP_CHUNK_DIMS);
    const uint32_t chunksY = (uint32_t)ceilf((rect[3] - rect[1]) / MAP_CHUNK_DIMS);
    // A margin below 0 would let a cell's lowest point fall under the sight lines'
    // ceiling, which no height of the terrain can.
    if (!(margin >= 0) || !std::isfinite(margin)) {
        MapLogMsg(2, "VisData margin %g refused", (double)margin);
        return nullptr;
    }
    const uint64_t tableBytes = (uint64_t)chunksX * chunksY * sizeof(uint32_t);
    if (tableBytes > n) {
        MapLogMsg(2, "VisData holds %u bytes, too few for its %u x %u offsets", n, chunksX, chunksY);
        return nullptr;
    }
    for (uint64_t at = 0; at < tableBytes; at += sizeof(uint32_t)) {
        const uint32_t offset = ReadWord(reader.at + at);
        if (offset != MAP_VIS_DATA_NONE && (uint64_t)offset + ENTRY_BYTES > n) {
            MapLogMsg(2, "VisData entry offset %u past its %u bytes", offset, n);
            return nullptr;
        }
    }

    CMapVisData * visData = new CMapVisData;
    visData->chunksX = chunksX;
    visData->chunksY = chunksY;
    visData->data.Assign(reader.at, n);
    MapVisSetMargin(margin);
    return visData;
}

void MapVisDataApply (const CMapVisData * visData, uint32_t cx, uint32_t cy, MapVisCell cells[]) {
    ASSERT(visData);
    ASSERT(cells);
    if (cx >= visData->chunksX || cy >= visData->chunksY)
        return;
    const uint8_t * data = visData->data.Ptr();
    const uint32_t n = visData->data.Count();
    const uint32_t offset = ReadWord(data + ((size_t)cy * visData->chunksX + cx) * sizeof(uint32_t));
    if (offset == MAP_VIS_DATA_NONE)
        return;
    ASSERT((uint64_t)offset + ENTRY_BYTES <= n);    // checked at load
    float base, step;
    memcpy(&base, data + offset, sizeof(base));
    memcpy(&step, data + offset + 4, sizeof(step));

    const uint8_t * at = data + offset + ENTRY_BYTES;
    const uint8_t * const end = data + n;
    unsigned cell = 0;
    int previous = -1;                          // no byte to repeat
    auto put = [&] (unsigned code, unsigned count) {
        if (count > CHUNK_CELLS - cell)
            count = CHUNK_CELLS - cell;
        if (code) {
            const float height = base + (float)code * step;
            for (unsigned k = 0; k < count; ++k)
                if (height < cells[cell + k].lo)
                    cells[cell + k].lo = height;
        }
        cell += count;
    };
    while (cell < CHUNK_CELLS && at < end) {
        const unsigned code = *at++;
        put(code, 1);
        if ((int)code != previous) {
            previous = (int)code;
            continue;
        }
        // A repeat: the next byte counts the further cells of the run.
        if (at == end)
            break;
        put(code, *at++);
        previous = -1;
    }
}

void MapVisDataDestroy (CMapVisData * visData) {
    delete visData;
}

//===========================================================================
// Chunk kind 20
//===========================================================================
void MapVisDataChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap *) {
    // A map without the chunk has no visibility data.
}

void MapVisDataChunkDestroy (unsigned stage, CMap * map) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_SWITCH(stage);
    MapVisDataDestroy(map->visData);
    map->visData = nullptr;
}

int MapVisDataChunkLoad (unsigned stage, const wchar_t *, unsigned, unsigned bytes, const void * data,
    const wchar_t *, MsProgress *, CMap * map) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_SWITCH(stage);
    ASSERT(!map->visData);
    const float rect[4] = { map->params.x0, map->params.y0, map->params.x1, map->params.y1 };
    map->visData = MapVisDataLoad(rect, bytes, data);
    return 1;
}
