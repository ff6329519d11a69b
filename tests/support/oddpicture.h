// Pictures of any sides for the tests of the loaders that make textures of what a file
// holds: a DDS file of one level of ARGB 8888 texels, written from the DDS layout (the
// magic, a 124-byte header with its 32-byte pixel format, then the rows), the sides no
// texture takes (not powers of two, or under 4) that the loaders are fed, and the sides
// of a seeded fuzz. Header only, for test programs.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

namespace oddpicture {

struct Sides {
    uint32_t w, h;
};

inline bool IsTextureSides (uint32_t w, uint32_t h) {
    return w >= 4 && h >= 4 && !(w & (w - 1)) && !(h & (h - 1));
}

// ARGB 8888 texels of one colour; with dxt1 DXT1 blocks of that colour (5-6-5) instead,
// one per 4 x 4 texels or part of them.
inline std::vector<uint8_t> Dds (uint32_t width, uint32_t height, uint32_t colour, bool dxt1 = false) {
    const size_t blocks = (size_t)((width + 3) / 4) * ((height + 3) / 4);
    uint32_t header[32] = {};
    header[0] = 0x20534444;                 // "DDS "
    header[1] = 124;
    header[2] = 0x1 | 0x2 | 0x4 | 0x1000 | (dxt1 ? 0x80000 : 0x8);
    header[3] = height;
    header[4] = width;
    header[5] = dxt1 ? (uint32_t)blocks * 8 : width * 4;     // linear size, or pitch
    header[7] = 1;                          // levels
    header[19] = 32;                        // pixel format
    if (dxt1) {
        header[20] = 0x4;                   // four-character code
        header[21] = 0x31545844;            // "DXT1"
    }
    else {
        header[20] = 0x41;                  // RGB and alpha
        header[22] = 32;
        header[23] = 0x00FF0000;
        header[24] = 0x0000FF00;
        header[25] = 0x000000FF;
        header[26] = 0xFF000000;
    }
    header[27] = 0x1000;                    // texture
    std::vector<uint8_t> out((const uint8_t *)header, (const uint8_t *)header + sizeof(header));
    if (dxt1) {
        const uint16_t c = (uint16_t)((colour >> 8 & 0xF800) | (colour >> 5 & 0x07E0) | (colour >> 3 & 0x001F));
        const uint8_t block[8] = { (uint8_t)c, (uint8_t)(c >> 8), (uint8_t)c, (uint8_t)(c >> 8), 0, 0, 0, 0 };
        for (size_t i = 0; i < blocks; ++i)
            out.insert(out.end(), block, block + 8);
        return out;
    }
    out.reserve(out.size() + (size_t)width * height * 4);
    for (size_t texel = 0; texel < (size_t)width * height; ++texel)
        out.insert(out.end(), (const uint8_t *)&colour, (const uint8_t *)&colour + 4);
    return out;
}

// Sides that no texture takes: under 4, not powers of two, or both.
inline const std::vector<Sides> & OddSides () {
    static const std::vector<Sides> s_sides = {
        { 1, 1 }, { 2, 2 }, { 3, 3 }, { 2, 8 }, { 8, 1 }, { 3, 5 }, { 6, 10 }, { 12, 16 }, { 16, 12 },
        { 300, 300 }, { 300, 256 }, { 256, 300 }, { 100, 4 }, { 513, 512 },
    };
    return s_sides;
}

// The table of OddSides, then count more sides of 1 .. limit drawn from the seed, none
// of them a texture's and none twice (a loader logs the sides it refuses, and the log
// drops a line repeated within seconds).
inline std::vector<Sides> TableAndFuzzSides (unsigned seed, unsigned count, uint32_t limit) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> side(1, limit);
    std::vector<Sides> out = OddSides();
    const size_t total = out.size() + count;
    while (out.size() < total) {
        const Sides s = { side(random), side(random) };
        bool seen = IsTextureSides(s.w, s.h);
        for (const Sides & earlier : out)
            seen = seen || (earlier.w == s.w && earlier.h == s.h);
        if (!seen)
            out.push_back(s);
    }
    return out;
}

} // namespace oddpicture
