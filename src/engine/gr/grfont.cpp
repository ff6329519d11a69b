// Fonts: ranges of glyphs loaded on demand, coverage levels and spacings derived from
// the glyphs, measuring, and text models built from bands, pages and sheets.
#include "engine/gr/grfont.h"
#include <cstring>
#include "engine/gr/grglyph.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtexlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"

namespace {

// Turns strings into textured models, using glyph ranges read from file on first use. One walk
// over the text places the glyphs; measuring takes widths from it, and model building repeats it
// to draw bands into pages, which are put into shared texture sheets and covered with quads.
// Loading a range marks its font dirty, and levels and spacings are derived again before its
// glyphs are used. The module keeps the fonts, the sheets and a clock that moves only in
// GrFontEndFrame, so idle ranges age only if that is called.
enum ERangeState : uint32_t {
    RANGE_LOADED     = 0,
    // Final: a file is opened only from the not-loaded and unloaded states, and unloading skips
    // this one, so a missing file is tried and logged once.
    RANGE_FAILED     = 1,
    RANGE_NOT_LOADED = 2,
    // No file stands behind this data, so it must not be unloaded; UnloadRanges takes loaded
    // ranges only.
    RANGE_BUILT_IN   = 3,
    RANGE_UNLOADED   = 4,
};

// Bits 0x1, 0x2, 0x4 and 0x8 let UpdateLevels derive levels 0 to 3 in that order; the two spacing
// bits follow.
const uint32_t LEVEL_FLAGS_ALL      = 0x3F;
const uint32_t LEVEL_FLAGS_SPACINGS = 0x30;
const uint32_t LEVEL_FLAG_LETTER_SPACING = 0x10;
const uint32_t LEVEL_FLAG_SPACE_WIDTH    = 0x20;
const unsigned BUSY_FRAME_BUILDS = 50;
const uint32_t SCORE_WARNING     = 800;
const unsigned SCORE_GAP_MS      = 100;

// The page texture's material layer: blend op 7 with texture flags 0x19A, drawn with
// material flags 0x3E0.
const uint32_t PAGE_TEXOP     = 7;
const uint32_t PAGE_TEXFLAGS  = 410;
const uint32_t PAGE_MATFLAGS  = 0x3E0;
const uint32_t PAGE_SHEET_FLAGS = GR_TEXTURE_SINGLE_LEVEL;
const uint32_t QUAD_FVF       = 0x101;

// A run of characters with its raw records and the glyph table made from them. A glyph is drawn
// from its table entry together with data, so the two are filled and cleared together.
struct CGrFontRange {
    uint32_t         state;
    TArray<wchar_t>  path;
    uint16_t         first;
    // The module clock at the last lookup, that is, the time of the latest frame end.
    uint32_t         lastUse;
    uint32_t         end;           // exclusive
    TArray<uint8_t>  data;
    uint32_t         validBytes;    // the checked records at the start of data
    FontGlyphHash    table;
};

// Owns its ranges and stays in the module's list for its whole life, which is how unloading
// reaches every font.
class CGrFont : public CRefObject {
public:
    CGrFont ();
    ~CGrFont () override;

    // Raised at construction and by each range load, lowered by UpdateLevels.
    uint32_t             m_dirty = 1;
    uint32_t             m_serial = 0;
    // The two ranges hit last, so that text alternating between two ranges needs no scan. They
    // point at ranges owned by m_ranges.
    CGrFontRange *       m_current = nullptr;
    CGrFontRange *       m_previous = nullptr;
    // The x size of the cell; RenderBand also takes it as the widest a glyph can reach.
    uint32_t             m_metric0 = 0;
    uint32_t             m_cellHeight = 0;
    uint32_t             m_levelFlags = 0;
    // Levels 0 and 1 go into the ramp as its alpha pair, levels 2 and 3 as its colour pair.
    uint8_t              m_level[4] = { 0, 255, 255, 255 };
    uint32_t             m_letterSpacing = 0;
    uint32_t             m_spaceWidth = 0;
    uint8_t              m_threshold = 0;
    TArray<CGrFontRange *> m_ranges;
    TLink<CGrFont>       m_link;
};

struct FoundGlyph {
    const FontGlyph * glyph;
    const uint8_t *   data;
};

struct FontModule {
    TList<CGrFont>              fonts;
    uint32_t                    serial = 0;
    unsigned                    fontCount = 0;
    TArray<CIGrTextureSheet *>  sheets;
    // Milliseconds as of the last GrFontEndFrame; range use is stamped with it.
    uint32_t                    clock = 0;
    // Models built since the last frame end; score and streak turn this into the warning about
    // frequent builds.
    unsigned                    builds = 0;
    uint32_t                    score = 0;
    uint32_t                    streak = 0;
    unsigned                    rangeScans = 0;
    TArray<GrFontPagePlace>     lastPages;
    // One band buffer serves every build, so two builds must not overlap.
    FontBand                    band = {};
};

FontModule * s_module;

// Created on first use, so a font may be made before IGrFontStartup has run.
FontModule & Module () {
    if (!s_module) {
        s_module = new FontModule;
        // Must come before the first font is linked, as the list finds the link inside a font by
        // this offset.
        s_module->fonts.SetLinkOffset(&CGrFont::m_link);
    }
    return *s_module;
}

CGrFont::CGrFont () {
    FontModule & m = Module();
    m_serial = ++m.serial;
    m.fonts.LinkTail(this);
    ++m.fontCount;
}

CGrFont::~CGrFont () {
    for (unsigned i = 0; i < m_ranges.Count(); ++i)
        delete m_ranges[i];
    FontModule & m = Module();
    m.fonts.Unlink(this);
    FontRampAge(1);
    if (!--m.fontCount) {
        // The page cache goes with the last font; text models keep their textures.
        for (unsigned i = 0; i < m.sheets.Count(); ++i)
            IGrTextureSheetDestroy(m.sheets[i]);
        m.sheets.Clear();
    }
}

CGrFont * FontFromHandle (HGrFont font) {
    CGrFont * ptr = static_cast<CGrFont *>(HandleGetObject((HHandle)font, HANDLE_KEY_GR_FONT));
    ASSERT(ptr);
    return ptr;
}

HGrFont MakeHandle (CGrFont * font) {
    HGrFont handle = (HGrFont)HandleCreate(font, "HGrFont", HANDLE_KEY_GR_FONT);
    return handle;
}

bool IsLetter (uint16_t ch) {
    // The block from 0xC0 to 0x17F is taken whole, without picking out the few signs in it. The
    // result only steers the glyph analysis.
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= 0xC0 && ch <= 0x17F);
}

//===========================================================================
// Ranges
//===========================================================================
// Enters the checked records of the range's data into its glyph table, one per
// character from the first; stops at a bad record (logged) and at the range's end.
void EnterGlyphs (CGrFontRange * range) {
    // Records carry no character code: the position in the data decides, so a bad record makes all
    // later ones unusable, and the walk has to stop there.
    const uint8_t * data = range->data.Ptr();
    const uint8_t * end = data + range->data.Count();
    uint32_t offset = 0;
    uint32_t ch = range->first;
    while (offset < range->data.Count() && ch < range->end) {
        const uint32_t bytes = FontGlyphCheck(data + offset, end);
        if (!bytes) {
            LogMsgW(2, L"Corrupt font range 0x%x - 0x%x: glyph data ends at character 0x%x", range->first,
                range->end, ch);
            break;
        }
        FontGlyph glyph;
        memset(&glyph, 0, sizeof(glyph));
        FontGlyphMeasure(&glyph, data, offset, 0);
        FontGlyphAnalyse(&glyph, data, { 0, 0 }, 0, false);
        // Character 0 gets no entry, but its record is still stepped over so that the next
        // character meets its own.
        if (ch)
            range->table.Add((uint16_t)ch, glyph);
        offset += bytes;
        ++ch;
    }
    // The histograms read no further than this, which keeps a corrupt tail out of the levels.
    range->validBytes = offset;
}

// Loads the range unless it is loaded, built in or has failed, and stamps its use in each case.
// After a failure the table simply has no glyphs to find.
void EnsureRange (CGrFont * font, CGrFontRange * range) {
    FontModule & m = Module();
    if (range->state == RANGE_NOT_LOADED || range->state == RANGE_UNLOADED) {
        HFile file = FileOpen(range->path.Ptr(), FILE_OPEN_READ, nullptr);
        if (!file) {
            LogMsgW(2, L"Failed to load font range 0x%x - 0x%x", range->first, range->end);
            range->state = RANGE_FAILED;
            range->lastUse = m.clock;
            return;
        }
        unsigned bytes = 0;
        const void * content = FileLock(file, &bytes);
        // The bytes are copied because the file's memory is given back just below.
        range->data.Assign((const uint8_t *)content, bytes);
        FileUnlock(file, content);
        FileClose(file);
        range->table.Init();
        range->table.SetSize(range->end - range->first + 1);
        EnterGlyphs(range);
        // The new glyphs may shift the levels and are not yet analysed with the font's threshold.
        font->m_dirty = 1;
        range->state = RANGE_LOADED;
    }
    range->lastUse = m.clock;
}

void UpdateLevels (CGrFont * font);

// Tries the two remembered ranges before scanning them all; in a scan the first range added wins
// where ranges overlap. The glyph pointer leads into the range's table, so it must not outlive an
// unload.
FoundGlyph FindGlyph (CGrFont * font, uint16_t ch) {
    FoundGlyph found = { nullptr, nullptr };
    // A space never loads a range; the walk gives it the font's space width.
    if (ch == ' ')
        return found;
    CGrFontRange * range = nullptr;
    // Accepts null, as both remembered pointers start that way.
    auto contains = [ch] (const CGrFontRange * r) { return r && ch >= r->first && ch < r->end; };
    if (contains(font->m_current))
        range = font->m_current;
    else if (contains(font->m_previous)) {
        // Swaps the two, so that neither is lost while text moves back and forth between them.
        range = font->m_previous;
        font->m_previous = font->m_current;
        font->m_current = range;
    }
    else {
        ++Module().rangeScans;
        for (unsigned i = 0; i < font->m_ranges.Count(); ++i)
            if (contains(font->m_ranges[i])) {
                range = font->m_ranges[i];
                font->m_previous = font->m_current;
                font->m_current = range;
                break;
            }
    }
    if (!range)
        return found;
    EnsureRange(font, range);
    // Has to follow the load, since UpdateLevels passes over ranges that are not loaded yet.
    if (font->m_dirty)
        UpdateLevels(font);
    found.glyph = range->table.Find(ch);
    found.data = range->data.Ptr();
    return found;
}

//===========================================================================
// Levels and spacings
//===========================================================================
void UpdateLevels (CGrFont * font) {
    font->m_dirty = 0;
    uint8_t * level = font->m_level;
    const uint32_t flags = font->m_levelFlags;
    if (flags & 0xF) {
        // Level 2 starts high because the ranges lower it to their minimum; levels 1 and 3 start
        // at 0 because the ranges raise them to their maximum.
        if (flags & 0x4) level[2] = 255;
        if (flags & 0x2) level[1] = 0;
        if (flags & 0x8) level[3] = 0;
        uint32_t counts[256];
        for (unsigned i = 0; i < font->m_ranges.Count(); ++i) {
            const CGrFontRange * range = font->m_ranges[i];
            if (range->state != RANGE_LOADED && range->state != RANGE_BUILT_IN)
                continue;
            FontHistogram(counts, range->data.Ptr(), range->data.Ptr() + range->validBytes);
            if (flags & 0x4) {
                // The most common coverage is sought from the median upwards, which leaves out the
                // fainter half. Values 0 and 255 do not take part.
                const uint8_t median = FontHistPercentile(counts, 1, 254, 50);
                const uint8_t mode = FontHistMode(counts, median, 254);
                if (mode < level[2])
                    level[2] = mode;
            }
            // One step to either side of level 2, kept within the byte: 200 gives 199 and 201.
            // They follow level 2 as lowered so far, so the order of the ranges can matter.
            const unsigned lo = level[2] > 1 ? level[2] - 1u : level[2];
            const unsigned hi = level[2] < 255 ? level[2] + 1u : level[2];
            if (flags & 0x1)
                level[0] = 0;
            if (flags & 0x2) {
                const uint8_t p = FontHistPercentile(counts, 1, lo, 90);
                if (p > level[1])
                    level[1] = p;
            }
            if (flags & 0x8) {
                const uint8_t p = FontHistPercentile(counts, hi, 255, 95);
                if (p > level[3])
                    level[3] = p;
            }
        }
    }
    // Midway between the alpha levels, rounded down: 0 and 101 give 50. It is taken before level 1
    // is raised to level 0.
    font->m_threshold = (uint8_t)((level[0] + level[1]) / 2);
    if (level[1] < level[0])
        level[1] = level[0];
    if (level[3] < level[2])
        level[3] = level[2];

    // All loaded glyphs are analysed again, not just the new ones, because the threshold applies
    // to the whole font.
    const Coord2u cell = { font->m_metric0, font->m_cellHeight };
    for (unsigned i = 0; i < font->m_ranges.Count(); ++i) {
        CGrFontRange * range = font->m_ranges[i];
        if (range->state != RANGE_LOADED && range->state != RANGE_BUILT_IN)
            continue;
        uint16_t ch = 0;
        for (FontGlyph * glyph = range->table.Next(nullptr, &ch); glyph; glyph = range->table.Next(glyph, &ch))
            FontGlyphAnalyse(glyph, range->data.Ptr(), cell, font->m_threshold, IsLetter(ch));
    }
    // A 24th of the cell height, rounded up: 24 gives 1 and 25 gives 2.
    if (flags & LEVEL_FLAG_LETTER_SPACING)
        font->m_letterSpacing = (font->m_cellHeight + 23) / 24;
    // A quarter of the cell height, rounded up: 25 gives 7.
    if (flags & LEVEL_FLAG_SPACE_WIDTH)
        font->m_spaceWidth = (font->m_cellHeight + 3) / 4;
}

//===========================================================================
// The walk over a text shared by measuring and band rendering
//===========================================================================
struct TextWalk {
    CGrFont *  font;
    // The font's letter spacing, plus one unit for bold.
    uint32_t   spacing;
    uint32_t   bold;
    uint32_t   flags;
    FontPen    pen;
    // No valid glyph stands directly before, so the next one is placed without leading spacing.
    // True at the start and after a space or missing glyph.
    bool       first;
    // The previous character was a '_' taken as a marker.
    bool       marker;
};

// The levels are brought up to date first because the letter spacing is copied into the walk here
// and stays fixed for the rest of it.
void WalkStart (TextWalk * walk, CGrFont * font, uint32_t flags) {
    if (font->m_dirty)
        UpdateLevels(font);
    walk->font = font;
    walk->flags = flags;
    walk->bold = (flags & GR_FONT_BOLD) ? 1 : 0;
    walk->spacing = font->m_letterSpacing + walk->bold;
    walk->pen.Clear();
    walk->first = true;
    walk->marker = false;
}

// One step: true for a '_' that became a marker. Otherwise *found is the glyph (or
// none), *placed its x, and *width the pen's new extent.
bool WalkStep (TextWalk * walk, wchar_t ch, FoundGlyph * found, uint32_t * placed, uint32_t * width) {
    // Only a '_' that does not follow a marker becomes one, so in "__" the second is looked up as
    // an ordinary character.
    if ((walk->flags & GR_FONT_MARKER) && ch == L'_' && !walk->marker) {
        walk->marker = true;
        return true;
    }
    walk->marker = false;
    *found = FindGlyph(walk->font, (uint16_t)ch);
    if (found->glyph) {
        const FontGlyphProfile & profile = found->glyph->profile;
        // A glyph without a valid profile advances without letter spacing, by the bold unit at
        // most, and counts as a gap for the next glyph.
        const bool p = profile.valid != 0;
        *placed = walk->pen.Place(profile, p && !walk->first ? walk->spacing : 0, walk->first);
        *width = walk->pen.Advance(profile, p ? walk->spacing : walk->bold);
        walk->first = p;
    }
    else {
        // Spaces and characters without a glyph alike move the pen by the space width.
        walk->pen.AdvanceAll(walk->font->m_spaceWidth);
        *placed = walk->pen.x;
        *width = walk->pen.x;
        walk->first = true;
    }
    return false;
}

// Walks until the length, a terminating zero or the first character that would pass maxWidth.
// Returns the width up to the last one that fitted, in cell units; count may be null.
uint32_t Measure (CGrFont * font, const wchar_t text[], unsigned length, uint32_t maxWidth, uint32_t flags,
    unsigned * count) {
    TextWalk walk;
    WalkStart(&walk, font, flags);
    uint32_t width = 0;
    unsigned counted = 0;
    for (unsigned i = 0; i < length && text[i]; ++i) {
        FoundGlyph found;
        uint32_t placed, extent;
        // A marker counts as a character but adds no width.
        if (WalkStep(&walk, text[i], &found, &placed, &extent)) {
            ++counted;
            continue;
        }
        if (extent > maxWidth)
            break;
        width = extent;
        ++counted;
    }
    if (count)
        *count = counted;
    return width;
}

//===========================================================================
// Band rendering
//===========================================================================
struct BandCursor {
    // The first character the next band has to look at; walk is the pen state just before it.
    unsigned index;
    TextWalk walk;
};

// Draws the part of the text that falls into one band, starting at the cursor the previous band
// left. Returns false once there is no such band, which ends the caller's loop. minTop and
// maxBottom gather the rows covered over all bands.
bool RenderBand (CGrFont * font, const wchar_t text[], unsigned length, unsigned bandIndex, BandCursor * cursor,
    int32_t * minTop, int32_t * maxBottom, Coord2u * dims) {
    FontBand & band = Module().band;
    FontBandClip clip;
    int32_t nextLeft;
    if (!FontBandGetClip(band, bandIndex, dims, &clip, &nextLeft))
        return false;
    uint8_t * pixels = FontBandClear(&band, *dims);
    const uint32_t pitch = dims->x;
    const int32_t top = clip.y0;
    int32_t bottom = clip.y1 < (int32_t)font->m_cellHeight ? clip.y1 : (int32_t)font->m_cellHeight;
    // A cell taller than a band keeps its lines within the band's rows.
    if (bottom - top > (int32_t)dims->y)
        bottom = top + (int32_t)dims->y;

    // Works on a copy, because this band reads on past the place where the next one must resume.
    TextWalk walk = cursor->walk;
    bool saved = false;
    int32_t underlineStart = -1;
    uint32_t underlineWidth = 0;
    bool underlinePending = false;
    for (unsigned i = cursor->index; i < length && text[i]; ++i) {
        // Everything drawn so far ends left of the next band: it can start here.
        uint32_t reach = walk.pen.x;
        for (unsigned zone = 0; zone < FONT_ZONES; ++zone)
            if (walk.pen.edge[zone] > reach)
                reach = walk.pen.edge[zone];
        if ((int64_t)reach <= nextLeft) {
            cursor->index = i;
            cursor->walk = walk;
            saved = true;
        }
        // The pen has passed the right edge, so the rest belongs to later bands.
        if ((int64_t)walk.pen.x >= clip.x1)
            break;
        FoundGlyph found;
        uint32_t placed, extent;
        if (WalkStep(&walk, text[i], &found, &placed, &extent)) {
            underlinePending = true;
            continue;
        }
        if (!found.glyph)
            continue;
        const int64_t x = placed;
        // Skips glyphs wholly outside the band. With a cell 16 wide and a band from 100, a glyph
        // at 84 ends just before it, while one at 85 still shows a column.
        if ((int64_t)font->m_metric0 + x - clip.x0 > 0 && x - clip.x1 < 0 && top < bottom) {
            const Coord2u glyphDims = FontGlyphGetDims(*found.glyph, found.data);
            // Columns cut off on the left. The glyph at 85 loses 15, and the drawing below starts
            // at 85 + 15 - 100 = 0, so it never begins before the row.
            const uint32_t gx0 = x < clip.x0 ? (uint32_t)(clip.x0 - x) : 0;
            const uint32_t gx1 = (uint32_t)(clip.x1 - x);
            const Rect2u glyphClip = { gx0, (uint32_t)top, gx1, (uint32_t)bottom };
            FontGlyphDraw(*found.glyph, found.data, pixels + (size_t)(x + gx0 - clip.x0), pitch, glyphClip);
            // The first marked glyph that starts inside the band fixes the line; later ones leave
            // it alone.
            if (underlinePending && underlineStart < 0) {
                underlineStart = (int32_t)(x - clip.x0);
                underlineWidth = glyphDims.x;
            }
        }
        underlinePending = false;
    }
    if (!saved) {
        cursor->index = length;
        cursor->walk = walk;
    }

    // A band below the cell has no rows, and the unsigned row number below would wrap around.
    if (bottom > top) {
        const uint32_t lineRow = (uint32_t)(bottom - 1 - top);
        if ((cursor->walk.flags & GR_FONT_UNDERLINE))
            memset(pixels + (size_t)lineRow * pitch, 255, pitch);
        else if (underlineStart >= 0 && (uint32_t)underlineStart < pitch) {
            uint32_t w = underlineWidth;
            // Ends the line at the band's edge, so that it does not run into the next row.
            if (underlineStart + w > pitch)
                w = pitch - underlineStart;
            memset(pixels + (size_t)lineRow * pitch + underlineStart, 255, w);
        }
        // Through the middle row: of 16 rows, row 8.
        if (cursor->walk.flags & GR_FONT_STRIKE)
            memset(pixels + (size_t)((bottom - top) / 2) * pitch, 255, pitch);
    }
    if (top < *minTop)
        *minTop = top;
    if (bottom > *maxBottom)
        *maxBottom = bottom;
    return true;
}

uint32_t PackPixel (EGrFormat format, uint32_t argb) {
    return ImgFmtConvertPixel(format, GR_FORMAT_ARGB8888, argb);
}

// Puts a page into the first sheet with room, else into a new one.
CIGrTexture * AddPage (void ** bits, Coord2u pageDims, Coord2u used, Rect2u * rect, unsigned * sheetIndex) {
    FontModule & m = Module();
    // Earlier sheets come first, so room left by small pages is used before a new sheet is made.
    for (unsigned i = 0; i < m.sheets.Count(); ++i)
        if (CIGrTexture * texture = IGrTextureSheetAllocImage(m.sheets[i], used, bits, GR_FORMAT_ARGB4444, pageDims,
                1, rect)) {
            *sheetIndex = i;
            return texture;
        }
    CIGrTextureSheet * sheet = IGrTextureSheetCreate({ GR_FONT_SHEET_SIDE, GR_FONT_SHEET_SIDE }, GR_FORMAT_ARGB4444,
        PAGE_SHEET_FLAGS);
    m.sheets.Add(sheet);
    *sheetIndex = m.sheets.Count() - 1;
    CIGrTexture * texture = IGrTextureSheetAllocImage(sheet, used, bits, GR_FORMAT_ARGB4444, pageDims, 1, rect);
    // An empty sheet has to take any page, so a page may not be larger than a sheet.
    ASSERT(texture);
    return texture;
}

// Measures the text, draws it band by band into system-memory pages, moves these into sheets, and
// makes one geoset and one material for each page that has quads. The caller receives a reference
// to the model.
CIGrModel * BuildTextModel (CGrFont * font, const wchar_t text[], unsigned length, float height, const float pos[2],
    const float clip[4], uint32_t color, uint32_t flags) {
    FontModule & m = Module();
    // The unlimited width makes the walk visit the whole text. This loads every range it needs, so
    // the levels are final when the ramp is made from them further down.
    const uint32_t textWidth = Measure(font, text, length, 0xFFFFFFFF, flags, nullptr);
    const Coord2u pixels = { textWidth, font->m_cellHeight };

    FontBand & band = m.band;
    FontBandInit(&band, height, pos, clip, pixels);
    unsigned pageCount, fullLevels;
    Coord2u fullDims, lastDims;
    FontBandLayoutPages(band, &pageCount, &fullDims, &lastDims, &fullLevels);

    TArray<void **> pages;
    pages.SetCount(pageCount);
    for (unsigned p = 0; p < pageCount; ++p) {
        // The last page may have its own size; each loop over the pages repeats this choice.
        const Coord2u dims = p + 1 == pageCount ? lastDims : fullDims;
        pages[p] = GrImageAlloc(GR_FORMAT_ARGB4444, dims, 1, nullptr);
        // Two bytes per ARGB4444 pixel. Areas that no band covers must stay transparent.
        memset(pages[p][0], 0, (size_t)dims.x * dims.y * 2);
    }

    FontRampSetConvert(PackPixel);
    const uint8_t alphaLevels[2] = { font->m_level[0], font->m_level[1] };
    const uint8_t colorLevels[2] = { font->m_level[2], font->m_level[3] };
    const uint32_t * ramp = FontRampGet(GR_FORMAT_ARGB4444, color, alphaLevels, colorLevels);

    BandCursor cursor;
    cursor.index = 0;
    WalkStart(&cursor.walk, font, flags);
    // Reversed on purpose: the minimum stays above the maximum until a band has been drawn.
    int32_t minTop = 0x7FFFFFFF, maxBottom = -0x7FFFFFFF;
    unsigned bands = 0;
    Coord2u dims;
    while (RenderBand(font, text, length, bands, &cursor, &minTop, &maxBottom, &dims)) {
        unsigned page;
        Coord2u at;
        FontBandGetPagePos(band, bands, &page, &at);
        ASSERT(page < pageCount);
        const Coord2u pageDims = page + 1 == pageCount ? lastDims : fullDims;
        FontConvert(pages[page], at, pageDims.x, FontBandGetLevels(&band), dims, 1, 0, ramp, 2);
        ++bands;
    }

    TArray<CIGrTexture *> textures;
    TArray<Rect2u> places;
    textures.SetCount(pageCount);
    places.SetCount(pageCount);
    m.lastPages.SetCount(pageCount);
    for (unsigned p = 0; p < pageCount; ++p) {
        const Coord2u pageDims = p + 1 == pageCount ? lastDims : fullDims;
        Coord2u used = pageDims;
        // With a single band the rows covered are known, so the page takes no more sheet space
        // than they need.
        if (bands == 1 && maxBottom >= minTop) {
            uint32_t rows = (uint32_t)(maxBottom - minTop + 1);
            // Rounds up to a multiple of four: rows 0 to 16 make 17, which becomes 20.
            rows = (rows + 3) & ~3u;
            if (rows < 4)
                rows = 4;
            if (rows < used.y)
                used.y = rows;
        }
        unsigned sheet;
        textures[p] = AddPage(pages[p], pageDims, used, &places[p], &sheet);
        GrImageFree(pages[p]);
        m.lastPages[p] = { sheet, textures[p]->m_data->GetId(), places[p].x0, places[p].y0, used.x, used.y, pageDims.x, pageDims.y };
    }

    TArray<FontQuadVertex> vertices;
    TArray<uint16_t> indices;
    TArray<uint32_t> pageVertices;
    const float origin[3] = { pos[0], pos[1], 0 };
    FontBuildQuads(height, origin, clip, pixels, band, bands, &vertices, &indices, &pageVertices);
    const float nudge = 1.0f / 512.0f;
    const float side = (float)GR_FONT_SHEET_SIDE;
    for (unsigned p = 0; p < pageCount; ++p) {
        const Coord2u pageDims = p + 1 == pageCount ? lastDims : fullDims;
        // The list holds one entry more than there are pages, so each page's vertices end where
        // the next page's begin.
        for (uint32_t v = pageVertices[p]; v < pageVertices[p + 1]; ++v) {
            FontQuadVertex & vertex = vertices[v];
            // Turns page coordinates into sheet coordinates. For a page 64 wide placed at x 128, u
            // = 1 becomes 192 / side, then shifts by the nudge, whose sign depends on whether the
            // vertex number is even or odd.
            vertex.u = ((float)pageDims.x * vertex.u + (float)places[p].x0) / side + ((v & 1) ? -nudge : nudge);
            vertex.v = ((float)pageDims.y * vertex.v + (float)places[p].y0) / side + nudge;
        }
    }

    TArray<GrIdObject *> geosets;
    TArray<CIGrMaterial *> materials;
    for (unsigned p = 0; p < pageCount; ++p) {
        const uint32_t first = pageVertices[p];
        const uint32_t count = pageVertices[p + 1] - first;
        // No material will use this page, so its texture reference is given back here.
        if (!count) {
            textures[p]->Release();
            continue;
        }
        // Four vertices go with six indices, so counts and offsets scale by 3/2: a page that
        // starts at vertex 8 starts at index 12.
        CIGrGeoset * geoset = IGrGeosetCreate(count, QUAD_FVF, vertices.At(first), count * 3 / 2,
            indices.At(first * 3 / 2), 0, nullptr, 0, nullptr, 0);
        CIGrTexture * texture = textures[p];
        const uint32_t op = PAGE_TEXOP, texFlags = PAGE_TEXFLAGS;
        CIGrMaterial * material = IGrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, PAGE_MATFLAGS, 0);
        texture->Release();
        // Whichever half was made is released and the page left out, which keeps geosets and
        // materials paired by position.
        if (!geoset || !material) {
            if (geoset)
                geoset->Release();
            if (material)
                IGrMaterialRelease(material);
            continue;
        }
        geosets.Add(geoset);
        materials.Add(material);
    }

    // Runs even without any geoset, so an empty text still yields a model.
    CIGrModel * model = IGrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
    model->m_layer = GR_FONT_LAYER;
    if (geosets.Count()) {
        GrMatrix identity;
        GrMatrixIdentity(&identity);
        IGrCombinerRestoreTransforms(&model->m_combiner, 1, &identity);
    }
    // Drops the references held here; this has to wait until the model has been made from both
    // arrays.
    for (unsigned i = 0; i < geosets.Count(); ++i) {
        geosets[i]->Release();
        IGrMaterialRelease(materials[i]);
    }
    return model;
}

} // namespace

//===========================================================================
// Interface
//===========================================================================
void IGrFontStartup () {
    Module();
}

void IGrFontShutdown () {
    FontRampAge(1);
    if (!s_module)
        return;
    // The band buffer goes even if open fonts keep the module alive.
    FontBandFree(&s_module->band);
    // Fonts still open at exit keep the module state they link into.
    if (!s_module->fontCount) {
        delete s_module;
        s_module = nullptr;
    }
}

HGrFont GrFontCreate (bool automatic, const uint32_t metrics[2]) {
    ASSERT(PropIsInteractive());
    CGrFont * font = new CGrFont;
    font->m_metric0 = metrics[0];
    font->m_cellHeight = metrics[1];
    // Without automatic levels the font keeps its initial ones, and only the two spacings are
    // derived.
    font->m_levelFlags = automatic ? LEVEL_FLAGS_ALL : LEVEL_FLAGS_SPACINGS;
    return MakeHandle(font);
}

HGrFont GrFontCreateBuiltIn () {
    uint16_t first;
    const uint8_t * data;
    uint32_t bytes;
    Coord2u cell;
    FontGetBuiltIn(&first, &data, &bytes, &cell);
    const uint32_t metrics[2] = { cell.x, cell.y };
    HGrFont handle = GrFontCreate(false, metrics);
    CGrFont * font = FontFromHandle(handle);
    CGrFontRange * range = new CGrFontRange;
    range->state = RANGE_BUILT_IN;
    range->path.Add(0);
    range->first = first;
    range->lastUse = Module().clock;
    // A provisional end, so that EnterGlyphs runs until the data is used up; the true end is set
    // from the glyphs found.
    range->end = 0x10000;
    range->data.Assign(data, bytes);
    range->table.SetSize(128);
    EnterGlyphs(range);
    // The table gives no useful order, so all entries are searched for the highest character. A
    // last one of 0x7E makes the exclusive end 0x7F.
    uint16_t ch = 0, last = first;
    for (FontGlyph * g = range->table.Next(nullptr, &ch); g; g = range->table.Next(g, &ch))
        if (ch > last)
            last = ch;
    range->end = (uint32_t)last + 1;
    font->m_ranges.Add(range);
    return handle;
}

void GrFontAddRange (HGrFont handle, uint16_t first, uint32_t end, const wchar_t path[]) {
    CGrFont * font = FontFromHandle(handle);
    ASSERT(path);
    CGrFontRange * range = new CGrFontRange;
    range->state = RANGE_NOT_LOADED;
    range->path.Assign(path, (unsigned)wcslen(path) + 1);
    range->first = first;
    // Characters are 16 bits wide, so no range reaches past 0x10000.
    range->end = end > 0x10000 ? 0x10000 : end;
    range->lastUse = Module().clock;
    range->validBytes = 0;
    range->table.SetSize(range->end > first ? range->end - first + 1 : 1);
    font->m_ranges.Add(range);
    // Forgetting the remembered ranges makes the next lookup scan the list again. The file itself
    // is not opened until a character needs it.
    font->m_current = nullptr;
    font->m_previous = nullptr;
}

void GrFontGetMetrics (uint32_t metrics[2], HGrFont handle) {
    CGrFont * font = FontFromHandle(handle);
    metrics[0] = font->m_metric0;
    metrics[1] = font->m_cellHeight;
}

void GrFontMeasureText (HGrFont handle, const wchar_t text[], unsigned length, float maxWidth, float height,
    uint32_t flags, unsigned * chars, float * width) {
    CGrFont * font = static_cast<CGrFont *>(HandleGetObject((HHandle)handle, HANDLE_KEY_GR_FONT));
    ASSERT(font);
    ASSERT(text);
    ASSERT(height > 0);
    ASSERT(chars || width);
    // Converts the width to cell units, rounded to nearest by adding a half: cell height 16, text
    // height 2 and width 3 give 24.5, cut to 24.
    const double units = ((double)font->m_cellHeight * maxWidth + height * 0.5) / height;
    // Converting a value that does not fit into 32 bits is undefined, so both ends are clamped
    // first; NaN becomes 0.
    const uint32_t maxUnits = !(units > 0) ? 0 : units >= 4294967296.0 ? 0xFFFFFFFF : (uint32_t)units;
    const uint32_t measured = Measure(font, text, length, maxUnits, flags, chars);
    if (width)
        *width = font->m_cellHeight ? (float)measured * height / (float)font->m_cellHeight : 0;
}

HGrModel GrFontBuildModel (HGrFont handle, const wchar_t text[], unsigned length, float height, const float pos[2],
    const float clip[4], uint32_t color, uint32_t flags) {
    CGrFont * font = static_cast<CGrFont *>(HandleGetObject((HHandle)handle, HANDLE_KEY_GR_FONT));
    ASSERT(font);
    ASSERT(text);
    ASSERT(height > 0);
    ++Module().builds;
    CIGrModel * model = BuildTextModel(font, text, length, height, pos, clip, color, flags);
    HGrModel result = (HGrModel)HandleCreate(model, "HGrModel", HANDLE_KEY_GR_MODEL);
    model->Release();
    return result;
}

// Unloads the loaded file ranges: those idle for more than GR_FONT_IDLE_MS, or all.
static void UnloadRanges (bool idleOnly) {
    FontModule & m = Module();
    for (CGrFont * font = m.fonts.Head(); font; font = m.fonts.Next(font))
        for (unsigned i = 0; i < font->m_ranges.Count(); ++i) {
            CGrFontRange * range = font->m_ranges[i];
            // The unsigned difference stays right when the millisecond clock wraps around. A
            // failed or built-in range is passed over in both modes.
            if (range->state != RANGE_LOADED || (idleOnly && m.clock - range->lastUse <= GR_FONT_IDLE_MS))
                continue;
            // The range object itself stays, so pointers remembered by the font remain valid and
            // the next lookup loads it again. The levels are not recomputed until then.
            range->table.Init();
            range->data.Clear();
            range->validBytes = 0;
            range->state = RANGE_UNLOADED;
        }
}

void GrFontUnloadIdleRanges () {
    UnloadRanges(true);
}

void GrFontCacheFlush () {
    UnloadRanges(false);
}

void GrFontEndFrame () {
    FontModule & m = Module();
    IGrPerfAddCounter(3, m.sheets.Count());
    const unsigned n = m.builds;
    // Up to 50 builds add to the score at once. Above that, a first busy frame only starts a
    // streak: two frames of 60 add 0 and then 60.
    if (n <= BUSY_FRAME_BUILDS) {
        if (m.streak)
            --m.streak;
        m.score += n;
    }
    else {
        if (m.streak)
            m.score += n;
        ++m.streak;
    }
    m.builds = 0;
    const uint32_t now = TimeGetMs();
    // Below the limit the score falls by 1 a frame, or to 0 after a gap of more than 100 ms. At a
    // steady 40 builds it gains 39 a frame and reaches 820 in the 21st, which logs the warning.
    if (m.score < SCORE_WARNING) {
        if (now - m.clock > SCORE_GAP_MS)
            m.score = 0;
        else if (m.score)
            --m.score;
    }
    else {
        LogMsgW(1, L"GrFontBuildModel(): Extremely frequent calls. %u pages allocated.", m.sheets.Count());
        m.score = 0;
    }
    // Set last, because the gap above is measured from the previous frame end.
    m.clock = now;
}

GrFontLevels GrFontGetLevels (HGrFont handle) {
    CGrFont * font = FontFromHandle(handle);
    // The result covers the ranges loaded so far and may change when another one loads.
    if (font->m_dirty)
        UpdateLevels(font);
    GrFontLevels levels;
    memcpy(levels.level, font->m_level, 4);
    levels.threshold = font->m_threshold;
    levels.letterSpacing = font->m_letterSpacing;
    levels.spaceWidth = font->m_spaceWidth;
    return levels;
}

uint32_t GrFontGetRangeState (HGrFont handle, unsigned index) {
    CGrFont * font = FontFromHandle(handle);
    // The ERangeState value as a number, or 0xFFFFFFFF for an index past the last range.
    return index < font->m_ranges.Count() ? font->m_ranges[index]->state : 0xFFFFFFFF;
}

unsigned GrFontGetRangeScans () {
    return Module().rangeScans;
}

unsigned GrFontGetSheetCount () {
    return Module().sheets.Count();
}

uint32_t GrFontGetScore () {
    return Module().score;
}

// The pointer leads into the module's own list, which the next build overwrites, so read it before
// building again.
unsigned GrFontGetLastPages (const GrFontPagePlace ** pages) {
    *pages = Module().lastPages.Ptr();
    return Module().lastPages.Count();
}
