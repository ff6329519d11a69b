// Fonts and text models. A font is a set of character ranges, each a run of glyph
// records (engine/gr/grglyph.h) loaded on first use from a range file (a path or an
// archive file id path; the records back to back, one per character from the range's
// first) or built in. From its glyphs a font derives its coverage levels and spacings;
// it measures text and builds text models: the line is rendered into coverage bands,
// converted into ARGB 4444 pages and packed into shared 256 x 256 texture sheets, then
// shown by one textured quad per band.
//
// Range files are outside data: a record that is malformed or runs past the file ends
// the range there (the glyphs before it stay, one log line); records past the range's
// end are ignored. A file that cannot be opened fails its range for good (logged).
// Idle file ranges are unloaded after 5 minutes and reload on their next use.
//
// Misuse (a bad handle, null text, a height not above 0, measuring with no output)
// asserts. Threads: the thread that drives the graphics device only; fonts are created
// in an interactive property context and closed with HandleClose.
#pragma once
#include <cstdint>
#include "engine/gr/grmodel.h"

struct GrFontHandle;
typedef GrFontHandle * HGrFont;

// Text flags.
const uint32_t GR_FONT_BOLD      = 0x1;     // one more unit of letter spacing
const uint32_t GR_FONT_MARKER    = 0x2;     // '_' underlines the next character ("__" is one '_')
const uint32_t GR_FONT_STRIKE    = 0x80;    // a line across the middle of each band
const uint32_t GR_FONT_UNDERLINE = 0x100;   // a line under the whole text

const uint32_t GR_FONT_IDLE_MS    = 300000;
const uint32_t GR_FONT_LAYER      = 6;
const uint32_t GR_FONT_SHEET_SIDE = 256;

// Metrics: metric 0 (the widest a glyph reaches) and the cell height (one text line),
// in font units. Automatic fonts compute every level from their glyphs; others keep
// levels 0, 255, 255, 255 and compute only the spacings.
HGrFont GrFontCreate (bool automatic, const uint32_t metrics[2]);
HGrFont GrFontCreateBuiltIn ();
// Characters first <= c < end from the file at path, loaded on first use.
void    GrFontAddRange (HGrFont font, uint16_t first, uint32_t end, const wchar_t path[]);
void    GrFontGetMetrics (uint32_t metrics[2], HGrFont font);
// The characters of text (up to length or a zero) that fit in maxWidth at the given
// height, and the width they take (screen units); either output may be null, not both.
void    GrFontMeasureText (HGrFont font, const wchar_t text[], unsigned length, float maxWidth, float height,
    uint32_t flags, unsigned * chars, float * width);
// A model of the text at pos (its lower-left corner), height units high, clipped to
// clip (x0, y0, x1, y1), in colour (ARGB). Close with HandleClose.
HGrModel GrFontBuildModel (HGrFont font, const wchar_t text[], unsigned length, float height, const float pos[2],
    const float clip[4], uint32_t color, uint32_t flags);
void    GrFontUnloadIdleRanges ();
// Empties the font cache: every loaded file range is unloaded as if idle, to load again
// on its next use (the end of a game lets go of what its texts needed).
void    GrFontCacheFlush ();
void    GrFontEndFrame ();

// Tests only.
struct GrFontLevels {
    uint8_t  level[4];
    uint8_t  threshold;
    uint32_t letterSpacing;
    uint32_t spaceWidth;
};
GrFontLevels GrFontGetLevels (HGrFont font);            // recomputed first when due
uint32_t     GrFontGetRangeState (HGrFont font, unsigned index);
unsigned     GrFontGetRangeScans ();                    // full range scans of glyph lookups
unsigned     GrFontGetSheetCount ();
uint32_t     GrFontGetScore ();
// Each page of the last build: its texture's sheet index and its place and used size.
struct GrFontPagePlace {
    unsigned sheet;
    uint32_t textureId;             // the sheet's
    uint32_t x, y, width, height;
    uint32_t pageWidth, pageHeight;
};
unsigned     GrFontGetLastPages (const GrFontPagePlace ** pages);
