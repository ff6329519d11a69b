// The terrain's constant tables.
#include "engine/map/terrain/trntable.h"
#include "engine/map/terrain/terrain.h"

namespace ITerrain {

TerrainTables g_terrainTables;

namespace {

const unsigned CHILDREN = 4;
const uint32_t DXT_LEVEL_SCALE = 0x30000;       // three levels in 16.16
const uint32_t ALPHA_LEVEL_SCALE = 0x70000;     // seven levels in 16.16

struct CTablesInit {
    CTablesInit () { TerrainTablesInit(); }
} s_tablesInit;

} // namespace

void TerrainTablesInit () {
    TerrainTables & t = g_terrainTables;
    t.boxX[0] = t.boxY[0] = 0;
    t.boxSize[0] = CHUNK_SIZE;
    for (unsigned parent = 0; CHILDREN * parent + CHILDREN < TERRAIN_BOXES; ++parent) {
        const unsigned size = t.boxSize[parent] / 2;
        for (unsigned k = 0; k < CHILDREN; ++k) {
            const unsigned child = CHILDREN * parent + 1 + k;
            t.boxX[child] = (uint8_t)(t.boxX[parent] + (k % 2) * size);
            t.boxY[child] = (uint8_t)(t.boxY[parent] + (k / 2) * size);
            t.boxSize[child] = (uint8_t)size;
        }
    }
    t.dxtFactor[0] = 1;
    t.dxtRound[0] = 0x8000;
    for (unsigned d = 1; d <= DXT_KEY_MAX; ++d) {
        const uint32_t factor = DXT_LEVEL_SCALE / d;
        t.dxtFactor[d] = (uint16_t)(factor < 0xFFFF ? factor : 0xFFFF);
        t.dxtRound[d] = (uint16_t)(0x8000 / t.dxtFactor[d]);
    }
    t.alphaRecip[0] = 0;
    for (unsigned i = 1; i < 256; ++i)
        t.alphaRecip[i] = ALPHA_LEVEL_SCALE / i;
}

} // namespace ITerrain
