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

} // namespace

ConstTextTables::ConstTextTables () {
    for (uint32_t & text : keyNames)
        text = TEXT_ID_NONE;
    for (uint32_t & text : keyShortNames)
        text = TEXT_ID_NONE;
    for (uint32_t & text : inputKeyTexts)
        text = TEXT_ID_NONE;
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
