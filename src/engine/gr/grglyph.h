// Glyph code of the fonts: coverage images of characters as nibble streams, the
// readers and histograms over them, per-font glyph tables, the four-zone profiles
// that space glyphs optically, colour ramps and the converters that turn coverage
// into texture pixels, and the bands, pages and quads that show a line of text.
//
// Glyph record (records back to back; nibbles low first; a record ends on a byte):
//   small number top, small number width - 1, small number height - 1, type nibble,
//   then width x height pixels as spans. Small number: n < 8, or (n & 7) + 8 x next.
//   Run length: a < 15 gives a + 1; 15 gives 16 plus following nibbles while each is 15.
//   Type 0 / 15: alternating runs of 0 and 255 (255 first for type 15). Type 1: a level
//   nibble per span; 0 and 15 take a run length, others are one pixel of that level.
//
// The readers trust their records (assertions only): outside data goes through
// FontGlyphCheck first. Threads: the rendering thread only.
#pragma once
#include <cstdint>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"
#include "base/rtl/array.h"

//===========================================================================
// Glyph code
//===========================================================================
extern const uint8_t FONT_LEVELS[16];        // palette of the 16 levels

// Bytes of the well-formed record at record (type 0, 1 or 15, spans covering exactly
// width x height), read without passing end; 0 when it is not.
uint32_t FontGlyphCheck (const uint8_t * record, const uint8_t * end);

class FontRleReader {
public:
    void            Begin (const uint8_t * record);
    bool            Next (uint8_t * level);                       // one pixel
    bool            NextRun (uint8_t * level, uint32_t * count);  // the rest of the span
    // At most max pixels of the current span (max > 0); 0 at the end.
    uint32_t        NextUpTo (uint32_t max, uint8_t * level);
    void            Skip (uint32_t n);                            // n pixels, or to the end
    const uint8_t * End ();                                       // passes the rest; the byte after

    uint32_t Top () const    { return m_top; }
    uint32_t Width () const  { return m_width; }
    uint32_t Height () const { return m_height; }

    uint32_t m_rleType;
    uint32_t m_spanCount;       // pixels left in the current span
    uint32_t m_remaining;       // pixels left in the record

private:
    unsigned Nibble ();
    uint32_t SmallNumber ();
    uint32_t RunLength ();
    void     LoadSpan ();

    const uint8_t * m_ptr;
    unsigned        m_high;     // the next nibble is the high one of *m_ptr
    uint8_t         m_level;    // of the current span
    uint8_t         m_twoLevelNext;
    uint32_t        m_top, m_width, m_height;
};

//===========================================================================
// Histogram of levels
//===========================================================================
void    FontHistogram (uint32_t counts[256], const uint8_t * first, const uint8_t * end);
uint8_t FontHistMode (const uint32_t counts[256], unsigned first, unsigned last);
uint8_t FontHistPercentile (const uint32_t counts[256], unsigned first, unsigned last, unsigned percent);

//===========================================================================
// Glyph records and their zone profiles
//===========================================================================
const unsigned FONT_ZONES = 4;

struct FontGlyphProfile {
    uint32_t left[FONT_ZONES];      // 0xFFFFFFFF: no pixel at the threshold in the zone
    uint32_t width[FONT_ZONES];     // 0 for such a zone
    uint32_t valid;
};

struct FontGlyph {
    uint32_t         offset;        // of the record in its glyph data
    FontGlyphProfile profile;
    uint32_t         setIndex;
};

uint32_t FontGlyphMeasure (FontGlyph * glyph, const uint8_t * data, uint32_t offset, uint32_t setIndex);
Coord2u  FontGlyphGetDims (const FontGlyph & glyph, const uint8_t * data);
// Rows below the cell count in the last zone.
void     FontGlyphAnalyse (FontGlyph * glyph, const uint8_t * data, Coord2u cell, uint8_t threshold, bool analyse);
// Draws clip (glyph columns x0..x1, cell rows y0..y1, ends exclusive) into an 8-bit
// image whose dest is the pixel of (x0, y0); each pixel keeps the larger level.
void     FontGlyphDraw (const FontGlyph & glyph, const uint8_t * data, uint8_t * dest, uint32_t pitch,
    const Rect2u & clip);

//===========================================================================
// Glyph table, keyed by character; entries are never removed
//===========================================================================
class FontGlyphHash {
public:
    FontGlyphHash () { Init(); }
    void              Init ();
    void              SetSize (unsigned n);
    void              Add (uint16_t ch, const FontGlyph & glyph);
    FontGlyph *       Find (uint16_t ch);
    // The next glyph in array order after `after` (null: from the start), or null.
    FontGlyph *       Next (const FontGlyph * after, uint16_t * ch);
    void              Clear ();

    struct Entry {
        FontGlyph glyph;          // first: an entry's address is its glyph's
        uint16_t  ch;             // 0: empty slot
        uint32_t  next;           // index of the chain's next entry, 0 at its end
    };
    uint32_t Mask () const { return m_mask; }

private:
    TArray<Entry> m_entries;
    uint32_t      m_mask;
};

//===========================================================================
// Zone pen: places glyphs by their profiles
//===========================================================================
struct FontPen {
    uint32_t x;
    uint32_t edge[FONT_ZONES];

    void     Init (uint32_t at);
    void     Clear ()                 { Init(0); }
    uint32_t Place (const FontGlyphProfile & profile, uint32_t spacing, bool first);
    uint32_t Advance (const FontGlyphProfile & profile, uint32_t extra);
    void     AdvanceAll (uint32_t w);
};

//===========================================================================
// Colour ramps and converters
//===========================================================================
const unsigned FONT_RAMP_NORMAL        = 0;
const unsigned FONT_RAMP_BLENDED_BLACK = 256;
const unsigned FONT_RAMP_ENTRIES       = 256 + 16 * 256;
const unsigned FONT_RAMP_MAX_AGE       = 6000;
const uint32_t FONT_EFFECT_MASK        = 0x7D;

typedef uint32_t (* FontPixelConvert) (EGrFormat format, uint32_t argb);

// Ramp entries for the key; the table stays valid until the ramp ages out.
const uint32_t * FontRampGet (EGrFormat format, uint32_t color, const uint8_t alphaLevels[2],
    const uint8_t colorLevels[2]);
void             FontRampSetConvert (FontPixelConvert convert);
void             FontRampAge (unsigned flush);
unsigned         FontRampGetCount ();        // tests only

void FontConvert (void * const destLevels[], Coord2u destPos, uint32_t destWidth, uint8_t * const bandLevels[],
    Coord2u bandDims, unsigned levelCount, uint32_t effects, const uint32_t * ramp, unsigned bytesPerPixel);

// The program's built-in font: its glyph records, from character first on.
void FontGetBuiltIn (uint16_t * first, const uint8_t ** data, uint32_t * bytes, Coord2u * cell);

//===========================================================================
// Text bands, pages and quads
//===========================================================================
const uint32_t FONT_MAX_CY = 256;
const uint32_t FONT_BAND_MAX_CX = 256;

// Band columns reach one left of the text (-1 for its first column).
struct FontBandClip {
    int32_t x0, y0, x1, y1;
};

struct FontBand {
    Coord2u   m_bandDims;
    void *    m_block;            // level pointers, then the levels
    unsigned  m_levelCount;
    Rect2u    m_rect;             // visible text, in text pixels; all 0 when none
    uint32_t  m_blockBytes;
};

struct FontQuadVertex {
    float x, y, z, u, v;
};

void       FontBandInit (FontBand * band, float sh, const float origin[2], const float clip[4], Coord2u pixels);
void       FontBandAlloc (FontBand * band, bool mipmapped);
void       FontBandFree (FontBand * band);
uint8_t ** FontBandGetLevels (FontBand * band);
uint8_t *  FontBandClear (FontBand * band, Coord2u dims);
bool       FontBandGetClip (const FontBand & band, unsigned index, Coord2u * bandDims, FontBandClip * bandClip,
    int32_t * nextClipLeft);
void       FontBandGetPagePos (const FontBand & band, unsigned index, unsigned * page, Coord2u * pos);
unsigned   FontBandLayoutPages (const FontBand & band, unsigned * pageCount, Coord2u * fullDims, Coord2u * lastDims,
    unsigned * fullLevels);
void       FontBuildQuads (float sh, const float origin[3], const float clipMin[2], Coord2u pixels,
    const FontBand & band, unsigned bandCount, TArray<FontQuadVertex> * vertices, TArray<uint16_t> * indices,
    TArray<uint32_t> * pageVertexCounts);
