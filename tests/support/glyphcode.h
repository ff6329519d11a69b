// An encoder of glyph records written from the format's description (not from the
// reader), for tests that build glyph data: top, width - 1, height - 1 as small
// numbers, a type nibble, then spans. Header only, for test programs.
#pragma once
#include <cstdint>
#include <vector>

namespace glyphcode {

// The palette index of a level, or -1 when the level is not one of the 16.
inline int LevelIndex (uint8_t level) {
    static const uint8_t palette[16] = { 0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255 };
    for (int k = 0; k < 16; ++k)
        if (palette[k] == level)
            return k;
    return -1;
}

class CNibbles {
public:
    void Put (unsigned n) { m_values.push_back((uint8_t)(n & 0xF)); }
    void Small (unsigned n) {
        if (n < 8)
            Put(n);
        else {
            Put(8 | (n & 7));
            Put(n >> 3);
        }
    }
    void Run (unsigned n) {
        if (n < 16) {
            Put(n - 1);
            return;
        }
        Put(15);
        n -= 16;
        while (n >= 15) {
            Put(15);
            n -= 15;
        }
        Put(n);
    }
    std::vector<uint8_t> Bytes () const {
        std::vector<uint8_t> out((m_values.size() + 1) / 2, 0);
        for (size_t i = 0; i < m_values.size(); ++i)
            out[i / 2] |= (uint8_t)(m_values[i] << ((i & 1) * 4));
        return out;
    }

private:
    std::vector<uint8_t> m_values;
};

// pixels: width x height palette levels, row by row. Two-level images are coded as
// type 0 or 15 (by the first pixel), others as type 1.
inline std::vector<uint8_t> Encode (unsigned top, unsigned width, unsigned height, const std::vector<uint8_t> & pixels) {
    CNibbles code;
    code.Small(top);
    code.Small(width - 1);
    code.Small(height - 1);
    bool twoLevel = true;
    for (uint8_t p : pixels)
        twoLevel = twoLevel && (p == 0 || p == 255);
    size_t i = 0;
    if (twoLevel) {
        code.Put(pixels[0] ? 15 : 0);
        uint8_t expect = pixels[0];
        while (i < pixels.size()) {
            size_t j = i;
            while (j < pixels.size() && pixels[j] == expect)
                ++j;
            code.Run((unsigned)(j - i));
            i = j;
            expect ^= 0xFF;
        }
    }
    else {
        code.Put(1);
        while (i < pixels.size()) {
            const int k = LevelIndex(pixels[i]);
            if (k == 0 || k == 15) {
                size_t j = i;
                while (j < pixels.size() && pixels[j] == pixels[i])
                    ++j;
                code.Put((unsigned)k);
                code.Run((unsigned)(j - i));
                i = j;
            }
            else {
                code.Put((unsigned)k);
                ++i;
            }
        }
    }
    return code.Bytes();
}

} // namespace glyphcode
