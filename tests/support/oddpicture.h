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

inline std::vector<uint8_t> Dds (uint32_t width, uint32_t height, uint32_t colour) {
    uint32_t header[32] = {};
    header[0] = 0x20534444;                 // "DDS "
    header[1] = 124;
    header[2] = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000;
    header[3] = height;
    header[4] = width;
    header[5] = width * 4;                  // pitch
    header[7] = 1;                          // levels
    header[19] = 32;                        // pixel format
    header[20] = 0x41;                      // RGB and alpha
    header[22] = 32;
    header[23] = 0x00FF0000;
    header[24] = 0x0000FF00;
    header[25] = 0x000000FF;
    header[26] = 0xFF000000;
    header[27] = 0x1000;                    // texture
    std::vector<uint8_t> out((const uint8_t *)header, (const uint8_t *)header + sizeof(header));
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

// count sides of 1 .. limit drawn from the seed, none of them a texture's.
inline std::vector<Sides> FuzzSides (unsigned seed, unsigned count, uint32_t limit) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> side(1, limit);
    std::vector<Sides> out;
    while (out.size() < count) {
        const Sides s = { side(random), side(random) };
        if (!IsTextureSides(s.w, s.h))
            out.push_back(s);
    }
    return out;
}

} // namespace oddpicture
