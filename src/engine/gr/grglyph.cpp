// Glyph code, histograms, glyph records, glyph tables and the zone pen.
#include "engine/gr/grglyph.h"
#include <cstring>
#include "base/rtl/err.h"

// Decodes glyph images stored as nibble spans, and builds on that decoder to check, measure,
// count, profile and draw them. One nibble cursor serves both the bounds-checked walk over outside
// data and the unchecked reader; the reader is primed by Begin and then always holds the current
// span until the pixels run out. Analysis turns a decoded glyph into ink extents for four
// horizontal zones, and the pen uses those extents to fit neighbouring glyphs together, with Place
// choosing the position and Advance then recording the new edges. The glyph table keeps records by
// character in one array, with collisions chained by index.
const uint8_t FONT_LEVELS[16] = { 0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255 };

namespace {

// Larger than any column, so the first inked pixel of a zone wins the minimum test without a
// special case.
const uint32_t ZONE_EMPTY = 0xFFFFFFFF;

// Nibble reading shared by the checker and the reader. The checked form never reads
// at or past end and clears ok instead.
template <bool CHECKED>
struct Nibbles {
    // References to the caller's cursor: a temporary Nibbles can be built for each read and the
    // position still carries over.
    const uint8_t *& ptr;
    unsigned &       high;
    const uint8_t *  end;
    bool             ok;

    // The low nibble leaves ptr on its byte and sets high; the high nibble steps ptr on. So ptr +
    // high is the byte after everything read, counting a half-read byte as whole.
    unsigned Nibble () {
        if (CHECKED && ptr >= end) {
            ok = false;
            return 0;
        }
        unsigned n;
        if (high) {
            n = *ptr++ >> 4;
            high = 0;
        }
        else {
            n = *ptr & 0xF;
            high = 1;
        }
        return n;
    }
    // Bit 3 of the first nibble says that a second follows. Nibbles 13, 2 give 5 + 8 x 2 = 21; the
    // largest value is 7 + 8 x 15 = 127.
    uint32_t Small () {
        const unsigned n = Nibble();
        return n < 8 ? n : (n & 7) + 8 * Nibble();
    }
    // The result is at least 1, so each span makes progress. Nibbles 15, 15, 3 give 16 + 15 + 3 =
    // 34, and 15, 0 gives 16.
    uint32_t Run () {
        unsigned a = Nibble();
        if (a < 15)
            return a + 1;
        uint32_t run = 16;
        do {
            a = Nibble();
            run += a;
        } while (a == 15 && (!CHECKED || ok));
        return run;
    }
};

} // namespace

//===========================================================================
// Checking outside data
//===========================================================================
uint32_t FontGlyphCheck (const uint8_t * record, const uint8_t * end) {
    // Walks the record with the same nibble code as the reader but keeps no pixels, so both agree
    // on where a record ends.
    if (!record || record >= end)
        return 0;
    const uint8_t * ptr = record;
    unsigned high = 0;
    Nibbles<true> in = { ptr, high, end, true };
    // The top row is read only to move past it; its value is not limited here.
    in.Small();
    const uint32_t width = in.Small() + 1;
    const uint32_t height = in.Small() + 1;
    const unsigned type = in.Nibble();
    // One test covers the whole header, because a failed read yields 0 and leaves ok cleared.
    if (!in.ok || (type != 0 && type != 1 && type != 15))
        return 0;
    uint32_t remaining = width * height;        // at most 128 x 128
    while (remaining && in.ok) {
        uint32_t count;
        if (type == 1) {
            const unsigned k = in.Nibble();
            count = (k == 0 || k == 15) ? in.Run() : 1;
        }
        else {
            count = in.Run();
        }
        // A span must end inside the image: FontRleReader subtracts span lengths from its unsigned
        // remaining count and asserts that they fit.
        if (!in.ok || count > remaining)
            return 0;
        remaining -= count;
    }
    if (!in.ok)
        return 0;
    return (uint32_t)(ptr + high - record);
}

//===========================================================================
// FontRleReader
//===========================================================================
unsigned FontRleReader::Nibble () {
    // The unchecked form never looks at end, so null will do.
    Nibbles<false> in = { m_ptr, m_high, nullptr, true };
    return in.Nibble();
}

uint32_t FontRleReader::SmallNumber () {
    Nibbles<false> in = { m_ptr, m_high, nullptr, true };
    return in.Small();
}

uint32_t FontRleReader::RunLength () {
    Nibbles<false> in = { m_ptr, m_high, nullptr, true };
    return in.Run();
}

// Expects m_remaining to be already reduced by the pixels handed out.
void FontRleReader::LoadSpan () {
    // No nibble may be read after the last pixel, or End would report a position beyond this
    // record.
    if (!m_remaining) {
        m_spanCount = 0;
        return;
    }
    if (m_rleType == 1) {
        // Levels 0 and 15 carry a run length; the others stand for a single pixel, so a smooth
        // edge costs one nibble per pixel.
        const unsigned k = Nibble();
        m_level = FONT_LEVELS[k];
        m_spanCount = (k == 0 || k == 15) ? RunLength() : 1;
    }
    else {
        m_level = m_twoLevelNext;
        // Flips between 0 and 255 for the next span, since two-level records store no levels.
        m_twoLevelNext ^= 0xFF;
        m_spanCount = RunLength();
    }
}

// Restarts the reader on a record; the header fields must be read in this order, as each starts
// where the last one ended.
void FontRleReader::Begin (const uint8_t * record) {
    m_ptr = record;
    m_high = 0;
    m_top = SmallNumber();
    m_width = SmallNumber() + 1;
    m_height = SmallNumber() + 1;
    m_rleType = Nibble();
    if (m_rleType != 0 && m_rleType != 1 && m_rleType != 15)
        ASSERTMSG("m_rleType == 0x1");
    m_twoLevelNext = m_rleType == 15 ? 0xFF : 0;
    m_remaining = m_width * m_height;
    // Loads the first span at once: the read methods rely on a non-empty span whenever pixels
    // remain.
    LoadSpan();
}

bool FontRleReader::Next (uint8_t * level) {
    if (!m_remaining)
        return false;
    ASSERT(m_spanCount);
    *level = m_level;
    --m_remaining;
    if (!--m_spanCount)
        LoadSpan();
    return true;
}

bool FontRleReader::NextRun (uint8_t * level, uint32_t * count) {
    if (!m_remaining)
        return false;
    ASSERT(m_spanCount);
    ASSERT(m_remaining >= m_spanCount);
    *level = m_level;
    *count = m_spanCount;
    // Reduced before LoadSpan, which uses it to tell whether another span follows.
    m_remaining -= m_spanCount;
    m_spanCount = 0;
    LoadSpan();
    return true;
}

uint32_t FontRleReader::NextUpTo (uint32_t max, uint8_t * level) {
    if (!m_remaining)
        return 0;
    ASSERT(m_spanCount);
    ASSERT(m_remaining >= m_spanCount);
    // Takes the smaller of the two, so a span longer than max is handed out in pieces: a run of 10
    // asked for 4 at a time gives 4, 4, 2.
    const uint32_t take = max < m_spanCount ? max : m_spanCount;
    *level = m_level;
    m_remaining -= take;
    m_spanCount -= take;
    if (!m_spanCount)
        LoadSpan();
    return take;
}

void FontRleReader::Skip (uint32_t n) {
    // Without this limit the loop would never end, because NextUpTo returns 0 once the record is
    // used up.
    if (n > m_remaining)
        n = m_remaining;
    uint8_t level;
    while (n)
        n -= NextUpTo(n, &level);
}

const uint8_t * FontRleReader::End () {
    // A record does not store its byte length, so the rest must be decoded to find its end.
    Skip(m_remaining);
    return m_ptr + m_high;
}

//===========================================================================
// Histogram
//===========================================================================
void FontHistogram (uint32_t counts[256], const uint8_t * first, const uint8_t * end) {
    for (unsigned i = 0; i < 256; ++i)
        counts[i] = 0;
    FontRleReader reader;
    const uint8_t * compressed = first;
    while (compressed < end) {
        reader.Begin(compressed);
        uint8_t level;
        uint32_t count;
        while (reader.NextRun(&level, &count))
            counts[level] += count;
        // Records lie back to back without an index, so the end of one is the only way to the
        // next.
        compressed = reader.End();
        ASSERT(compressed <= end);
    }
}

uint8_t FontHistMode (const uint32_t counts[256], unsigned first, unsigned last) {
    ASSERT(first <= last);
    unsigned best = first;
    // The strict comparison keeps the lowest level on a tie, and gives first when all counts are
    // zero.
    for (unsigned level = first + 1; level <= last; ++level)
        if (counts[level] > counts[best])
            best = level;
    return (uint8_t)best;
}

uint8_t FontHistPercentile (const uint32_t counts[256], unsigned first, unsigned last, unsigned percent) {
    ASSERT(first <= last);
    uint32_t total = 0;
    for (unsigned level = first; level <= last; ++level)
        total += counts[level];
    if (!total)
        return (uint8_t)first;
    // Large totals divide first so that the product stays within 32 bits.
    uint32_t left = total >= 42949672 ? percent * (total / 100) : percent * total / 100;
    // left is the number of pixels still to pass. With 10 pixels at level 0, 30 at level 102 and
    // percent 50, left starts at 20, drops to 10 after level 0, and 30 > 10 answers 102.
    for (unsigned level = first; level <= last; ++level) {
        if (counts[level] > left)
            return (uint8_t)level;
        left -= counts[level];
    }
    // Reached when no level exceeds what is left, as with percent 100 and a small total.
    return (uint8_t)last;
}

//===========================================================================
// Glyph records
//===========================================================================
uint32_t FontGlyphMeasure (FontGlyph * glyph, const uint8_t * data, uint32_t offset, uint32_t setIndex) {
    // Leaves the profile untouched, which FontGlyphAnalyse fills in. The returned byte length
    // added to offset gives the place of a record that follows directly.
    glyph->offset = offset;
    glyph->setIndex = setIndex;
    FontRleReader reader;
    reader.Begin(data + offset);
    return (uint32_t)(reader.End() - (data + offset));
}

Coord2u FontGlyphGetDims (const FontGlyph & glyph, const uint8_t * data) {
    FontRleReader reader;
    reader.Begin(data + glyph.offset);
    return { reader.Width(), reader.Height() };
}

void FontGlyphAnalyse (FontGlyph * glyph, const uint8_t * data, Coord2u cell, uint8_t threshold, bool analyse) {
    FontRleReader reader;
    reader.Begin(data + glyph->offset);
    FontGlyphProfile & profile = glyph->profile;
    if (!analyse) {
        // Without analysis every zone gets the full image width and valid stays 0, so the pen
        // treats the glyph as a plain box.
        for (unsigned zone = 0; zone < FONT_ZONES; ++zone) {
            profile.left[zone] = 0;
            profile.width[zone] = reader.Width();
        }
        profile.valid = 0;
        return;
    }
    uint32_t right[FONT_ZONES];
    for (unsigned zone = 0; zone < FONT_ZONES; ++zone) {
        profile.left[zone] = ZONE_EMPTY;
        right[zone] = 0;
    }
    const uint32_t top = reader.Top();
    const uint32_t width = reader.Width();
    // top + height + bottom is the cell height; a glyph reaching below the cell (or a
    // cell of no height) must not make zone indices past the last.
    const uint32_t span = cell.y ? cell.y : top + reader.Height();
    uint32_t row = 0, col = 0;
    uint8_t level;
    // Asking for no more than the rest of the row splits spans at row ends, so each piece lies in
    // one row and its columns are simply col to col + count - 1.
    while (uint32_t count = reader.NextUpTo(width - col, &level)) {
        if (level >= threshold) {
            // With a span of 16, top 3 and row 6 this is 4 x 9 / 16 = zone 2. The span is never 0,
            // as a glyph has at least one row.
            uint32_t zone = 4 * (top + row) / span;
            if (zone >= FONT_ZONES)
                zone = FONT_ZONES - 1;
            if (col < profile.left[zone])
                profile.left[zone] = col;
            if (col + count - 1 > right[zone])
                right[zone] = col + count - 1;
        }
        col += count;
        if (col == width) {
            col = 0;
            ++row;
        }
    }
    // right holds the last inked column itself, hence the + 1: ink in columns 2 to 5 is 4 wide.
    for (unsigned zone = 0; zone < FONT_ZONES; ++zone)
        profile.width[zone] = profile.left[zone] == ZONE_EMPTY ? 0 : right[zone] - profile.left[zone] + 1;
    profile.valid = 1;
}

void FontGlyphDraw (const FontGlyph & glyph, const uint8_t * data, uint8_t * dest, uint32_t pitch,
    const Rect2u & clip) {
    FontRleReader reader;
    reader.Begin(data + glyph.offset);
    const uint32_t top = reader.Top();
    const uint32_t width = reader.Width();
    // Clip rows count from the top of the cell and glyph rows from top, so the row limits are
    // worked out in cell rows.
    const uint32_t rowBegin = clip.y0 > top ? clip.y0 : top;
    const uint32_t glyphEnd = top + reader.Height();
    const uint32_t rowEnd = clip.y1 < glyphEnd ? clip.y1 : glyphEnd;
    const uint32_t colEnd = clip.x1 < width ? clip.x1 : width;
    if (rowBegin >= rowEnd || clip.x0 >= colEnd)
        return;
    // The stream can only be read forwards, so rows above the clip are decoded and dropped.
    reader.Skip((rowBegin - top) * width);
    for (uint32_t row = rowBegin; row < rowEnd; ++row) {
        uint8_t * out = dest + (size_t)(row - clip.y0) * pitch;
        uint32_t col = 0;
        // Each row is read to its full width even past the clip's right edge, to leave the reader
        // at the start of the next row.
        while (col < width) {
            uint8_t level;
            const uint32_t count = reader.NextUpTo(width - col, &level);
            ASSERT(count);
            if (level) {
                // A piece wholly outside the clip gives lo >= hi and draws nothing.
                const uint32_t lo = col > clip.x0 ? col : clip.x0;
                const uint32_t hi = col + count < colEnd ? col + count : colEnd;
                for (uint32_t c = lo; c < hi; ++c) {
                    uint8_t & pixel = out[c - clip.x0];
                    if (pixel < level)
                        pixel = level;
                }
            }
            col += count;
        }
    }
}

//===========================================================================
// FontGlyphHash
//===========================================================================
namespace {
const uint32_t HASH_INITIAL_MASK = 2047;
const unsigned HASH_GROWTH = 4;
}

void FontGlyphHash::Init () {
    m_entries.Clear();
    m_entries.SetGrowth(HASH_GROWTH);
    m_mask = HASH_INITIAL_MASK;
}

void FontGlyphHash::SetSize (unsigned n) {
    // Home slots are laid out from the mask at the first Add, so the size cannot change while
    // entries exist.
    ASSERT(!m_entries.Count());
    // Characters are 16-bit: a larger table would only hold empty slots.
    uint32_t size = 1;
    // Rounds up to a power of two so that ch & m_mask picks a slot: 300 gives 512 slots and mask
    // 511.
    while (size < n && size < 0x10000)
        size <<= 1;
    m_mask = size - 1;
}

void FontGlyphHash::Add (uint16_t ch, const FontGlyph & glyph) {
    ASSERT(ch);
    // The home slots are created on first use and zeroed, which marks them empty; colliding
    // entries are appended behind them.
    if (!m_entries.Count()) {
        Entry * entries = m_entries.AddCount(m_mask + 1);
        memset(entries, 0, sizeof(Entry) * (m_mask + 1));
    }
    const uint32_t home = ch & m_mask;
    // The newcomer takes the home slot and the old head moves to the end of the array, keeping its
    // own link. With mask 2047, 0x0841 and 0x0041 share slot 0x41. A pointer from Find may
    // therefore show another glyph after an Add, and a character added twice finds the newer one.
    if (m_entries[home].ch) {
        // Copied out first, since adding can move the array's storage.
        const Entry moved = m_entries[home];
        const uint32_t index = m_entries.Add(moved);
        // An appended index lies past all home slots, so it is never 0 and 0 can mark the chain's
        // end.
        m_entries[home].next = index;
    }
    else
        m_entries[home].next = 0;
    m_entries[home].glyph = glyph;
    m_entries[home].ch = ch;
}

FontGlyph * FontGlyphHash::Find (uint16_t ch) {
    // Character 0 would match an empty slot, and before the first Add there are no slots to look
    // in.
    if (!ch || !m_entries.Count())
        return nullptr;
    uint32_t index = ch & m_mask;
    for (;;) {
        Entry & entry = m_entries[index];
        if (entry.ch == ch)
            return &entry.glyph;
        if (!entry.next)
            return nullptr;
        index = entry.next;
    }
}

FontGlyph * FontGlyphHash::Next (const FontGlyph * after, uint16_t * ch) {
    unsigned index = 0;
    // Relies on glyph being the first member of Entry, and on after pointing into this table's
    // present storage.
    if (after)
        index = (unsigned)(reinterpret_cast<const Entry *>(after) - m_entries.Ptr()) + 1;
    for (; index < m_entries.Count(); ++index)
        if (m_entries[index].ch) {
            if (ch)
                *ch = m_entries[index].ch;
            return &m_entries[index].glyph;
        }
    return nullptr;
}

void FontGlyphHash::Clear () {
    // Init puts back the default mask, so the size chosen through SetSize is saved around it.
    const uint32_t mask = m_mask;
    Init();
    m_mask = mask;
}

//===========================================================================
// FontPen
//===========================================================================
void FontPen::Init (uint32_t at) {
    x = at;
    for (unsigned zone = 0; zone < FONT_ZONES; ++zone)
        edge[zone] = at;
}

uint32_t FontPen::Place (const FontGlyphProfile & profile, uint32_t spacing, bool first) {
    // Moves x to where the glyph goes, without recording its ink; Advance must follow with the
    // same profile to do that.
    if (!profile.valid && !first) {
        x = (x > edge[0] ? x : edge[0]) + spacing;
        return x;
    }
    uint32_t reach = 0;
    for (unsigned zone = 0; zone < FONT_ZONES; ++zone) {
        if (!profile.width[zone])
            continue;
        const uint32_t left = profile.left[zone];
        // The x at which this zone's ink would start right at the edge: edge 14 and left 3 give
        // 11. When left exceeds the edge the difference would wrap, so the edge itself is used.
        // The largest x over all inked zones wins.
        const uint32_t at = left > edge[zone] ? edge[zone] : edge[zone] - left;
        if (at > x)
            x = at;
        const uint32_t right = left + profile.width[zone];
        if (right > reach)
            reach = right;
    }
    x += spacing;
    // However deep the zones interlock, a glyph never slides more than a third of its
    // extent under the one before it.
    const uint32_t r = reach / 3;
    // With a reach of 12, r is 4, so an edge at 20 holds x at 16 or more. The first test keeps the
    // unsigned difference from wrapping.
    for (unsigned zone = 0; zone < FONT_ZONES; ++zone)
        if (edge[zone] >= r && edge[zone] - r > x)
            x = edge[zone] - r;
    return x;
}

uint32_t FontPen::Advance (const FontGlyphProfile & profile, uint32_t extra) {
    // x moves by extra alone, not by the glyph's width; the edges carry the width, and the next
    // Place works from them.
    x += extra;
    if (profile.valid) {
        uint32_t rightmost = x;
        for (unsigned zone = 0; zone < FONT_ZONES; ++zone) {
            const uint32_t ink = profile.width[zone] ? x + profile.left[zone] + profile.width[zone] : x;
            const uint32_t kept = edge[zone] + extra;
            // An edge never moves back: a zone with little or no ink keeps the reach of earlier
            // glyphs, shifted by extra.
            edge[zone] = ink > kept ? ink : kept;
            if (edge[zone] > rightmost)
                rightmost = edge[zone];
        }
        return rightmost;
    }
    // A box glyph has the same width in every zone, so zone 0 stands for all, and all edges end up
    // level.
    const uint32_t ink = x + profile.width[0];
    const uint32_t kept = edge[0] + extra;
    const uint32_t e = ink > kept ? ink : kept;
    for (unsigned zone = 0; zone < FONT_ZONES; ++zone)
        edge[zone] = e;
    return e;
}

void FontPen::AdvanceAll (uint32_t w) {
    // Starts from the furthest edge and levels all zones, so the gap w is kept clear at every
    // height.
    uint32_t far = x;
    for (unsigned zone = 0; zone < FONT_ZONES; ++zone)
        if (edge[zone] > far)
            far = edge[zone];
    x = far + w;
    for (unsigned zone = 0; zone < FONT_ZONES; ++zone)
        edge[zone] = x;
}
