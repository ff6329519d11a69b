// The game-data rows of the text and key tables and their checks (see constuilocal.h).
#include "vd/const/constuilocal.h"
#include "vd/const/constlocal.h"

namespace {

bool Refuse (ConstRowRefusal * refusal, const char field[], uint32_t value) {
    *refusal = { field, value };
    return false;
}

bool IsText (uint32_t text) {
    return text <= TEXT_ID_NONE;
}

// The built-in font rows: font set 0 at scales 0..2, forty styles each, every one the
// frame system's built-in font at its height.
const unsigned FONT_SCALES = 3;
const unsigned FONT_STYLES = CONST_FONTS / FONT_SCALES;
static_assert(FONT_SCALES * FONT_STYLES == CONST_FONTS, "the built-in fonts cover every scale and style");
static_assert(FONT_SCALES <= CONST_FONT_SCALES && FONT_STYLES <= CONST_FONT_STYLES, "built-in fonts past the limits");

// Pixel heights of font styles 0..9 at scale 0; styles 10 and up repeat them.
const uint32_t s_styleHeights[] = { 12, 13, 14, 16, 18, 20, 24, 28, 32, 11 };
// Percent of the scale-0 height at each scale.
const uint32_t s_scalePercent[FONT_SCALES] = { 100, 115, 130 };

ConstFont BuiltInFont (unsigned index) {
    const unsigned scale = index / FONT_STYLES, style = index % FONT_STYLES;
    const uint32_t height = (s_styleHeights[style % ARRSIZE(s_styleHeights)] * s_scalePercent[scale] + 50) / 100;
    ConstFont font = { 0, scale, style, 0, height, height, {} };
    return font;
}

} // namespace

ConstTextTables::ConstTextTables () {
    for (uint32_t & text : keyNames)
        text = TEXT_ID_NONE;
    for (uint32_t & text : keyShortNames)
        text = TEXT_ID_NONE;
    for (uint32_t & text : inputKeyTexts)
        text = TEXT_ID_NONE;
    for (unsigned l = 0; l < CONST_LANGUAGES; ++l)
        for (unsigned i = 0; i < CONST_TEXT_FILES; ++i) {
            FileIdToPath(CONST_TEXT_FILE_FIRST + l * CONST_TEXT_FILES + i, filePaths[l][i]);
            files[l][i] = filePaths[l][i];
        }
    for (unsigned i = 0; i < CONST_FONTS; ++i)
        fonts[i] = BuiltInFont(i);
}

bool ConstKeyInfoRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal) {
    if (!IsText(v[0]))
        return Refuse(refusal, "name", v[0]);
    if (!IsText(v[1]))
        return Refuse(refusal, "short name", v[1]);
    tables.text.keyNames[index]      = v[0];
    tables.text.keyShortNames[index] = v[1];
    return true;
}

bool ConstInputKeyRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal) {
    if (!IsText(v[0]))
        return Refuse(refusal, "name", v[0]);
    tables.text.inputKeyTexts[index] = v[0];
    return true;
}

// A language's string files: CONST_TEXT_FILES archive ids, none 0.
bool ConstTextFilesRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal) {
    const uint32_t offset = v[0], count = v[1];
    if (count != CONST_TEXT_FILES)
        return Refuse(refusal, "file count", count);
    if ((uint64_t)offset + count > tables.pool.Count())
        return Refuse(refusal, "files", offset);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t fileId = tables.pool[offset + i];
        if (!fileId || fileId >= FILE_ID_MAX)
            return Refuse(refusal, "file", fileId);
        FileIdToPath(fileId, tables.text.filePaths[index][i]);
    }
    return true;
}

// A font row: {set, scale, style, flags, size, value, 13 face names}, each face name a
// list of UTF-16 units in the pool (one a word), empty for none.
bool ConstFontRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal) {
    if (v[0] >= CONST_FONT_SETS)
        return Refuse(refusal, "font set", v[0]);
    if (v[1] >= CONST_FONT_SCALES)
        return Refuse(refusal, "scale", v[1]);
    if (v[2] >= CONST_FONT_STYLES)
        return Refuse(refusal, "style", v[2]);
    if (!v[4] || v[4] > CONST_FONT_SIZE_MAX)
        return Refuse(refusal, "size", v[4]);
    if (v[5] > CONST_FONT_SIZE_MAX)
        return Refuse(refusal, "value", v[5]);
    ConstFont & font = tables.text.fonts[index];
    font = { v[0], v[1], v[2], v[3], v[4], v[5], {} };
    for (unsigned face = 0; face < CONST_FONT_FACES; ++face) {
        const uint32_t offset = v[6 + 2 * face], count = v[7 + 2 * face];
        if (count >= CONST_FONT_FACE_CHARS)
            return Refuse(refusal, "face name length", count);
        if ((uint64_t)offset + count > tables.pool.Count())
            return Refuse(refusal, "face name", offset);
        wchar_t * name = tables.text.faceNames[index][face];
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t unit = tables.pool[offset + i];
            if (!unit || unit > 0xFFFF)
                return Refuse(refusal, "face name character", unit);
            name[i] = (wchar_t)unit;
        }
        name[count] = 0;
        font.faceNames[face] = count ? name : nullptr;
    }
    return true;
}

// One row: the list of flag words, bit i of word i / 32 for string i; no bit at or past
// the string count.
bool ConstStringFlagsRow (ConstTables & tables, uint32_t index, const uint32_t v[], ConstRowRefusal * refusal) {
    (void)index;
    const uint32_t offset = v[0], count = v[1];
    if ((uint64_t)offset + count > tables.pool.Count())
        return Refuse(refusal, "words", offset);
    if (count > CONST_TEXT_FLAG_WORDS)
        return Refuse(refusal, "word count", count);
    const unsigned lastBits = CONST_TEXT_STRINGS % 32;
    if (count == CONST_TEXT_FLAG_WORDS && lastBits && (tables.pool[offset + count - 1] >> lastBits))
        return Refuse(refusal, "last word", tables.pool[offset + count - 1]);
    CBitArray & flags = tables.text.stringFlags;
    flags.Clear();
    if (count)
        flags.SetBytes(tables.pool.Ptr() + offset, count * sizeof(uint32_t));
    return true;
}
