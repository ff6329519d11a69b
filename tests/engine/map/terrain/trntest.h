// Shared by the terrain tests: the terrain writer's files (VD_TERRAIN_FILES) and what
// each holds (terrain.txt), and pictures of DXT blocks left for Pillow (VD_TERRAIN_DXT).
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "engine/map/maptest.h"

const char TERRAIN_FILES[] = "VD_TERRAIN_FILES";

// A file the terrain writer made ("ridges.strip", "ridges.heights", "terrain.txt").
inline std::vector<uint8_t> TerrainWriterFile (const std::string & name) {
    return maptest::WriterFile(name, TERRAIN_FILES);
}

inline maptest::CManifest TerrainManifest () {
    return maptest::CManifest("terrain.txt", TERRAIN_FILES);
}

// An RGB 565 colour as 8-bit R, G, B, A (bits repeated into the low ones), red lowest.
inline uint32_t Rgba565 (uint16_t colour, unsigned alpha) {
    const unsigned r = colour >> 11, g = colour >> 5 & 0x3F, b = colour & 0x1F;
    return (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16 | alpha << 24;
}

// A 4 x 4 DDS of one DXT1 (or DXT5) block, and NAME.expect with the RGBA of its texels
// row by row, for dxt_pillow.py.
inline void TerrainDxtPicture (const std::string & name, const uint8_t * block, bool dxt5, const uint32_t expected[16]) {
    const std::string dir = maptest::FilesDir("VD_TERRAIN_DXT");
    if (dir.empty())
        return;
    CreateDirectoryA(dir.c_str(), nullptr);
    uint32_t header[32] = {};
    memcpy(header, "DDS ", 4);
    header[1] = 124;                            // header size
    header[2] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000;    // caps, height, width, pixel format, linear size
    header[3] = 4;
    header[4] = 4;
    header[5] = dxt5 ? 16 : 8;
    header[19] = 32;                            // pixel format size
    header[20] = 0x4;                           // four-character code
    memcpy(&header[21], dxt5 ? "DXT5" : "DXT1", 4);
    header[27] = 0x1000;                        // texture
    if (FILE * file = fopen((dir + "\\" + name + ".dds").c_str(), "wb")) {
        fwrite(header, sizeof(header), 1, file);
        fwrite(block, dxt5 ? 16 : 8, 1, file);
        fclose(file);
    }
    if (FILE * file = fopen((dir + "\\" + name + ".expect").c_str(), "w")) {
        for (unsigned i = 0; i < 16; ++i)
            fprintf(file, "%u %u %u %u\n", expected[i] & 0xFF, expected[i] >> 8 & 0xFF, expected[i] >> 16 & 0xFF,
                expected[i] >> 24);
        fclose(file);
    }
}
