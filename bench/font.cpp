// Text drawing: glyph decoding (FontGlyphDraw) of the built-in font and of large
// two-level and multi-level glyphs, in pixels per second against memset of the same
// band; band conversion (FontConvert, 2-byte pixels, effects 0, 8 and 64) against
// memcpy of the same bytes; and the time of GrFontBuildModel for a 40-character line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "benchtime.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grglyph.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "../tests/support/glyphcode.h"

namespace {

// A ring of 100 x 100: hard edges, or soft edges of intermediate levels.
std::vector<uint8_t> Ring (bool soft) {
    const unsigned side = 100;
    std::vector<uint8_t> levels(side * side);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            // With 100 pixels a side the centre lies between pixels 49 and 50, so 49.5 keeps the
            // ring symmetric.
            const double r = std::hypot(x - 49.5, y - 49.5);
            // Signed distance to the nearer edge of the band between radii 30 and 48, positive
            // within it: r = 39 gives 9, r = 50 gives -2.
            const double inside = std::fmin(r - 30, 48 - r);
            unsigned k = inside > 0 ? 15 : 0;
            // Within 3 pixels of an edge the distance maps linearly onto indices 0 to 15, so a
            // pixel exactly on the edge gets 7.5, rounded to 8. Farther away the hard 0 or 15
            // stands.
            if (soft && inside > -3 && inside < 3)
                k = (unsigned)std::lround((inside + 3) / 6 * 15);
            levels[y * side + x] = FONT_LEVELS[k];
        }
    return glyphcode::Encode(0, side, side, levels);
}

// Walks the packed glyphs once, untimed, to measure them and add up their pixels, then times
// drawing them all against memset. Both rates divide the same pixel total.
void GlyphBench (const char name[], const uint8_t * data, uint32_t bytes) {
    std::vector<FontGlyph> glyphs;
    uint64_t pixels = 0;
    for (uint32_t offset = 0; offset < bytes;) {
        FontGlyph glyph = {};
        // The glyph's own offset is stored while the arguments are evaluated, before the sum moves
        // on to the next glyph. The loop relies on a nonzero return to end.
        offset += FontGlyphMeasure(&glyph, data, glyph.offset = offset, 0);
        const Coord2u dims = FontGlyphGetDims(glyph, data);
        pixels += (uint64_t)dims.x * dims.y;
        glyphs.push_back(glyph);
    }
    // All glyphs are drawn at the same place without clearing in between, and the clip is the
    // whole band, which the 100 x 100 rings fit.
    std::vector<uint8_t> band(128 * 128);
    const double draw = BenchTime([&] {
        for (const FontGlyph & glyph : glyphs)
            FontGlyphDraw(glyph, data, band.data(), 128, { 0, 0, 128, 128 });
    });
    const double fill = BenchTime([&] {
        // One memset of the average glyph size per glyph, so call overhead counts on both sides. A
        // single ring gives one fill of 10000 bytes; the division drops any remainder.
        for (size_t i = 0; i < glyphs.size(); ++i)
            memset(band.data(), (int)i, (size_t)(pixels / glyphs.size()));
    });
    printf("%-28s %8.1f Mpixel/s   memset %8.1f Mpixel/s\n", name, pixels / draw / 1e6, pixels / fill / 1e6);
}

// Ignores the format and hands the colour back unchanged, so the ramp below is made without a real
// conversion to 4444.
uint32_t Argb (EGrFormat, uint32_t argb) {
    return argb;
}

} // namespace

int main () {
    uint16_t first;
    const uint8_t * builtIn;
    uint32_t builtInBytes;
    Coord2u cell;
    FontGetBuiltIn(&first, &builtIn, &builtInBytes, &cell);
    GlyphBench("decode: built-in font", builtIn, builtInBytes);
    const std::vector<uint8_t> hard = Ring(false), soft = Ring(true);
    GlyphBench("decode: 100 x 100 two-level", hard.data(), (uint32_t)hard.size());
    GlyphBench("decode: 100 x 100 multi-level", soft.data(), (uint32_t)soft.size());

    // Conversion of a 256 x 32 band of mixed coverage.
    const Coord2u dims = { 256, 32 };
    std::vector<uint8_t> band(dims.x * dims.y);
    // Every seventh byte is 255, since 37 shares no factor with 7; the others keep i * 13 modulo
    // 256 when below 64, else 0. So i = 1 gives 13, i = 5 gives 0 (from 65) and i = 7 gives 255.
    for (size_t i = 0; i < band.size(); ++i)
        band[i] = (uint8_t)((i * 37) % 7 == 0 ? 255 : (i * 13) % 256 < 64 ? (i * 13) % 256 : 0);
    uint8_t * bandLevels[1] = { band.data() };
    std::vector<uint16_t> page(dims.x * dims.y);
    void * pageLevels[1] = { page.data() };
    FontRampSetConvert(Argb);
    const uint8_t alpha[2] = { 0, 160 }, colour[2] = { 230, 255 };
    const uint32_t * ramp = FontRampGet(GR_FORMAT_ARGB4444, 0xFFC08040, alpha, colour);
    std::vector<uint16_t> copy(page.size());
    // 8192 pixels of 2 bytes, the size of the page the conversion fills, so both rates below can
    // divide by band.size().
    const double memcpyTime = BenchTime([&] { memcpy(copy.data(), page.data(), page.size() * 2); });
    for (uint32_t effects : { 0u, 8u, 64u }) {
        const double t = BenchTime([&] {
            FontConvert(pageLevels, { 0, 0 }, dims.x, bandLevels, dims, 1, effects, ramp, 2);
        });
        printf("convert: effects %-2u          %8.1f Mpixel/s   memcpy %8.1f Mpixel/s\n", effects,
            band.size() / t / 1e6, band.size() / memcpyTime / 1e6);
    }

    // A 40-character line of the built-in font, 21 units high.
    PropContext * previous = PropContextGet();
    PropContext * context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    // The font is created and used under this context, so it is closed before the previous context
    // is restored and this one destroyed.
    PropContextSet(context);
    HGrFont font = GrFontCreateBuiltIn();
    const wchar_t line[] = L"The quick brown fox jumps over the lazy.";
    const float pos[2] = { 0, 0 }, clip[4] = { -1e4f, -1e4f, 1e4f, 1e4f };
    const double build = BenchTime([&] {
        // Closing the model in each run keeps repeats from piling up open handles; the time
        // printed therefore includes the release.
        HandleClose((HHandle)GrFontBuildModel(font, line, 40, 21, pos, clip, 0xFFFFFFFF, 0));
    });
    printf("GrFontBuildModel: 40 characters %8.1f us\n", build * 1e6);
    HandleClose((HHandle)font);
    PropContextSet(previous);
    PropContextDestroy(context);
    return 0;
}
