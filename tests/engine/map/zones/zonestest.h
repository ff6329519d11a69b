// What the zones tests share: the generated files, the models' collision streams in the
// test archive and the flat terrain the independent scatter assumes (height -100,
// tile values 0).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "engine/map/zones/znlocal.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/maptest.h"

namespace zonestest {

const char     FILES[] = "VD_ZONES_FILES";
const float    MAP_RECT[4] = { -9216, -6144, 9216, 6144 };
const uint32_t MODEL_IDS[] = { 0x6001, 0x6002, 0x6003, 0x6004, 0x6005 };

// A case's model names (an empty list for a case without names).
inline std::vector<wchar_t> Names (const std::string & name) {
    const std::vector<uint8_t> bytes = maptest::WriterFile(name + ".names", FILES);
    std::vector<wchar_t> names(bytes.size() / 2);
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = (wchar_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (names.empty())
        names.push_back(0);
    return names;
}

// The models' collision streams as stream 11 of their archive files.
inline bool StoreModels (maptest::CTestArchive * archive) {
    for (uint32_t id : MODEL_IDS) {
        char name[32];
        snprintf(name, sizeof(name), "model_%08x.col", id);
        const std::vector<uint8_t> stream = maptest::WriterFile(name, FILES);
        if (stream.empty() || !archive->Write(id, 11, stream))
            return false;
    }
    return true;
}

// A float's bit pattern: placements compared and keyed exactly.
inline uint32_t Bits (float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    return bits;
}

inline CTerrain * FlatTerrain () {
    CTerrain * terrain = TerrainCreate({ MAP_RECT[0], MAP_RECT[1], MAP_RECT[2], MAP_RECT[3] }, 0);
    const uint32_t values[] = { 0 };
    TerrainSetTileValues(terrain, 1, values);
    return terrain;
}

// A bloated chunk with the names of a case, standing on terrain; null when refused.
inline CZones * Import (const std::vector<uint8_t> & chunk, const std::string & namesOf, CTerrain * terrain) {
    const std::vector<wchar_t> names = Names(namesOf);
    CZones * zones = ZonesImport(MAP_RECT, 0, (unsigned)chunk.size(), chunk.data(), names.data());
    if (zones)
        ZonesSetTerrain(zones, terrain);
    return zones;
}

} // namespace zonestest
