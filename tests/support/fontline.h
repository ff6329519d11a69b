// A line of the built-in font as text models render it, for tests that check what a
// text model shows: count copies of its first glyph ('!', no letter, so each starts
// where the last one's record ends) after one blank column. Header only.
#pragma once
#include <cstdint>
#include "engine/gr/grglyph.h"

struct FontLineDims {
    uint32_t glyphWidth;
    Coord2u  cell;
};

// The built-in glyph's width and cell; with dest, draws the line into an 8-bit image of
// the given pitch at least pitch x cell.y bytes, keeping the larger level.
inline FontLineDims FontLineDraw (uint8_t * dest, uint32_t pitch, unsigned count) {
    uint16_t first;
    const uint8_t * data;
    uint32_t bytes;
    Coord2u cell;
    FontGetBuiltIn(&first, &data, &bytes, &cell);
    FontGlyph glyph = {};
    FontGlyphMeasure(&glyph, data, 0, 0);
    const uint32_t w = FontGlyphGetDims(glyph, data).x;
    for (unsigned i = 0; dest && i < count; ++i)
        FontGlyphDraw(glyph, data, dest + 1 + i * w, pitch, { 0, 0, w, cell.y });
    return { w, cell };
}
