// Fonts of the frame system and the interface scale derived from them.
//
// The shell registers one font data record per (font set, scale, font style) before
// the first text is drawn; fonts are made from them on first use and kept per text
// font style until the font set or the scale changes.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frametext.h"

namespace {

const uint32_t FRAME_FONT_BUILT_IN_HEIGHT = 14;     // pixels, when nothing is registered

// Names and ranges sit in shared arrays; a record holds the start of its fileCount consecutive
// entries in each. These are indices and not pointers, so the arrays may grow while records exist.
struct FontData {
    uint32_t flags = 0;
    uint32_t extentX = 0;
    uint32_t extentY = 0;           // 0: not registered
    uint32_t fileCount = 0;
    uint32_t firstName = 0;         // in s_names
    uint32_t firstRange = 0;        // in s_ranges
};
// Indexed by text font style. Styles skipped during registration remain default records with
// extentY 0.
typedef TArray<FontData> FontStyles;

struct FontScales {
    TArray<FontStyles> scales;
};

// Each entry owns its handle, and FrameFontReset closes it; a null font marks a slot not yet
// filled.
struct FontCacheEntry {
    HGrFont  font;
    uint32_t flags;
    uint32_t height;                // pixels
};

TArray<FontScales>     s_sets;
TArray<wchar_t>        s_names;     // each name followed by its 0
TArray<FrameFontRange> s_ranges;
TArray<FontCacheEntry> s_cache;
unsigned               s_curSet;
int                    s_curScale;

// An unknown or empty set falls back to set 0, and the scale is clamped: with 3 scales, 5 gives
// index 2 and -2 gives index 0. The list returned may itself be empty when that scale was skipped,
// so callers check Count as well as null.
const FontStyles * GetStyles (unsigned set, int scale) {
    if (set >= s_sets.Count() || !s_sets[set].scales.Count())
        set = 0;
    if (set >= s_sets.Count() || !s_sets[set].scales.Count())
        return nullptr;
    const TArray<FontStyles> & scales = s_sets[set].scales;
    const unsigned index = scale < 0 ? 0 : (unsigned)scale >= scales.Count() ? scales.Count() - 1 : (unsigned)scale;
    return &scales[index];
}

HGrFont CreateFont (const FontData & data) {
    if (!data.fileCount)
        return GrFontCreateBuiltIn();
    const uint32_t metrics[2] = { data.extentX, data.extentY };
    HGrFont font = GrFontCreate(false, metrics);
    // Names are packed end to end, so the pointer must advance past skipped files too: "a.ttf",
    // "", "b.ttf" start at offsets 0, 6 and 7.
    const wchar_t * name = s_names.Ptr() + data.firstName;
    for (unsigned i = 0; i < data.fileCount; ++i) {
        const FrameFontRange & range = s_ranges[data.firstRange + i];
        // The start is passed on as 16 bits; without the check 0x10000 would wrap to 0.
        if (*name && range.first < 0x10000)
            GrFontAddRange(font, (uint16_t)range.first, range.last, name);
        name += wcslen(name) + 1;
    }
    return font;
}

// Fills cache entry index (grown to hold it) for a text font style.
const FontCacheEntry & CacheGet (unsigned index) {
    if (index < s_cache.Count() && s_cache[index].font)
        return s_cache[index];
    // All growth happens here, before any reference into the cache is taken; j never exceeds
    // index, so both slots exist below.
    while (s_cache.Count() <= index)
        *s_cache.New() = FontCacheEntry { nullptr, 0, 0 };

    unsigned j = 0;
    const FontStyles * styles = GetStyles(s_curSet, s_curScale);
    if (!styles || !styles->Count()) {
        if (!s_cache[0].font)
            s_cache[0] = FontCacheEntry { GrFontCreateBuiltIn(), 0, FRAME_FONT_BUILT_IN_HEIGHT };
    }
    else {
        j = index < styles->Count() ? index : styles->Count() - 1;
        // Walks down to the nearest registered style. With only styles 0 and 3 registered, index 5
        // uses 3 and index 2 uses 0. Style 0 must be registered if a lower gap can be asked for.
        while (j > 0 && !(*styles)[j].extentY)
            --j;
        const FontData & data = (*styles)[j];
        ASSERT(data.extentY != 0);
        if (!s_cache[j].font) {
            HGrFont font = CreateFont(data);
            uint32_t height = data.extentY;
            // A font made from files reports its own height; the built-in one keeps the registered
            // extentY.
            if (data.fileCount) {
                uint32_t metrics[2];
                GrFontGetMetrics(metrics, font);
                height = metrics[1];
            }
            s_cache[j] = FontCacheEntry { font, data.flags, height };
        }
    }
    // A substituted slot gets its own duplicate handle, so the reset can close each slot once.
    if (j != index) {
        const FontCacheEntry & source = s_cache[j];
        s_cache[index] = FontCacheEntry { (HGrFont)HandleDuplicate((HHandle)source.font), source.flags, source.height };
    }
    return s_cache[index];
}

} // namespace

// Each slot may be filled once until FrameFontRegistryClear. Fonts already cached are not rebuilt
// here.
void FrameFontRegister (unsigned set, unsigned scale, unsigned style, uint32_t flags, uint32_t extentX,
    uint32_t extentY, unsigned fileCount, const wchar_t * const filenames[], const FrameFontRange ranges[]) {
    ASSERT(extentY);
    ASSERT(!fileCount || filenames);
    ASSERT(!fileCount || ranges);
    while (s_sets.Count() <= set)
        s_sets.New();
    TArray<FontStyles> & scales = s_sets[set].scales;
    while (scales.Count() <= scale)
        scales.New();
    FontStyles & styles = scales[scale];
    while (styles.Count() <= style)
        *styles.New() = FontData();
    FontData & data = styles[style];
    ASSERT(data.fileCount == 0 && data.extentY == 0);
    data.flags = flags;
    data.extentX = extentX;
    data.extentY = extentY;
    data.fileCount = fileCount;
    data.firstName = s_names.Count();
    data.firstRange = s_ranges.Count();
    for (unsigned i = 0; i < fileCount; ++i) {
        // A null name is stored as an empty one to keep names and ranges in step; CreateFont then
        // skips that file.
        const wchar_t * name = filenames[i] ? filenames[i] : L"";
        s_names.AddRange(name, (unsigned)wcslen(name) + 1);
        s_ranges.Add(ranges[i]);
    }
}

// Each output is optional. The font handed out is a duplicate that the caller has to close, so it
// outlives a cache reset.
void FrameFontGet (unsigned fontStyle, HGrFont * font, float * height, uint32_t * flags) {
    const FontCacheEntry & entry = CacheGet(fontStyle);
    if (font)
        *font = (HGrFont)HandleDuplicate((HHandle)entry.font);
    if (height)
        *height = (float)entry.height * FrameGetPixelScale();
    if (flags)
        *flags = entry.flags;
}

float FrameFontGetScale () {
    // Negative scales step down by a tenth, so -3 gives 0.7; at -10 the factor would reach zero.
    ASSERT(s_curScale > -10);
    if (s_curScale < 0)
        return 1.0f + 0.1f * (float)s_curScale;
    const FontStyles * base = GetStyles(0, 0);
    const FontStyles * current = GetStyles(s_curSet, s_curScale);
    if (!base || !current || base == current || !base->Count() || !current->Count() || !(*base)[0].extentY)
        return 1.0f;
    // Style 0 stands for the whole scale: heights of 25 against a base of 20 give 1.25.
    return (float)(*current)[0].extentY / (float)(*base)[0].extentY;
}

void FrameFontReset () {
    for (unsigned i = 0; i < s_cache.Count(); ++i)
        if (s_cache[i].font)
            HandleClose((HHandle)s_cache[i].font);
    s_cache.Clear();
}

void FrameFontSetFontSet (unsigned set) {
    s_curSet = set;
    FrameFontReset();
}

// A negative scale still draws with the fonts of scale 0, through the clamp in GetStyles; only
// FrameFontGetScale reports it as smaller.
void FrameFontSetScale (int scale) {
    s_curScale = scale;
    FrameFontReset();
}

// Records hold indices into the names and ranges, so the three arrays have to be emptied together.
// The current set and scale are kept.
void FrameFontRegistryClear () {
    FrameFontReset();
    s_sets.Clear();
    s_names.Clear();
    s_ranges.Clear();
}
