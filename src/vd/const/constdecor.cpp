// The game-data rows of guild art, the store, terms, credits and visual effects: their
// empty rows and the loader's checks (see constdecor.h).
#include "vd/const/constdecor.h"
#include "base/rtl/file.h"
#include "vd/const/constloader.h"

// The rows are not simply zeroed: those with an id field get their own index, so the row getters
// return consistent rows before a file is loaded and for rows a file leaves out.
void ConstDecorTables::Reset () {
    for (uint32_t e = 0; e < CONST_STORE_ENTRIES; ++e) {
        store[e] = {};
        store[e].entryId = e;
        // StoreRow accepts no other category for this entry, so an entry absent from the file is
        // already in its place in the order.
        store[e].category = (uint8_t)ConstStoreOrderCategory(e);
        store[e].nameText = store[e].text = store[e].text2 = TEXT_ID_NONE;
    }
    for (uint32_t t = 0; t < CONST_EULA_ROWS; ++t)
        eula[t] = { t, 0, {} };
    for (ConstCredit & row : credits)
        row = {};
    creditCount = 0;
    for (uint32_t e = 0; e < CONST_EFFECTS; ++e)
        effects[e] = { e, 0, {} };
    for (uint32_t a = 0; a < CONST_AURAS; ++a)
        auras[a] = { a, 0, 0 };
    for (uint32_t g = 0; g < CONST_GLOWS; ++g)
        glows[g] = { g, 0 };
    for (uint32_t m = 0; m < CONST_NPC_MARKERS; ++m)
        markers[m] = { m, {} };
    for (uint32_t & file : emblems)
        file = 0;
    for (ConstGuildCapeShape & shape : capeShapes)
        shape = {};
    for (uint32_t & file : capePatterns)
        file = 0;
}

// Counts the leading run of filled credits, since category 0 marks an empty row.
// ConstCreditsGetNext uses the count as the end of its binary search; without this call it stays 0
// and no credit is found.
void ConstDecorTables::Link () {
    creditCount = 0;
    while (creditCount < CONST_CREDITS && credits[creditCount].category)
        ++creditCount;
}

namespace IConst {

namespace {

// The limit is exclusive, and 0, which stands for no file, passes.
bool CheckFiles (Loader & loader, const char field[], const uint32_t v[], unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        CONST_CHECK(v[i] < FILE_ID_MAX, field, v[i]);
    return true;
}

} // namespace

bool StoreRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    CONST_CHECK(v[0] == index, "entry id", v[0]);
    // The category order is built in: an entry keeps the category it has there.
    CONST_CHECK(v[1] == ConstStoreOrderCategory(index), "category", v[1]);
    CONST_CHECK(IsText(v[5]), "name", v[5]);
    CONST_CHECK(IsText(v[6]), "text", v[6]);
    CONST_CHECK(IsText(v[8]), "second text", v[8]);
    ConstStoreEntry & row = loader.tables->decor.store[index];
    // The narrowing casts lose nothing, because the store's format reads v[1] and v[2] as bytes
    // and v[3] as 16 bits.
    row = { v[0], (uint8_t)v[1], (uint8_t)v[2], (uint16_t)v[3], v[4], v[5], v[6], v[7], v[8],
            { v[9], v[10], v[11], v[12] } };
    return true;
}

bool EulaRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    CONST_CHECK(v[0] == index, "territory", v[0]);
    // The files follow territory and version: v[2] to v[12], one for each of the 11 languages.
    if (!CheckFiles(loader, "file", v + 2, CONST_EULA_LANGUAGES))
        return false;
    ConstEula & row = loader.tables->decor.eula[index];
    row.territory = v[0];
    row.version = v[1];
    for (unsigned l = 0; l < CONST_EULA_LANGUAGES; ++l)
        row.files[l] = v[2 + l];
    return true;
}

bool CreditRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    const ConstCredit * rows = loader.tables->decor.credits;
    CONST_CHECK(v[0] >= 2 && v[0] <= 4, "category", v[0]);
    // The rows are one run from the first, in category order: the walk searches them.
    CONST_CHECK(!index || rows[index - 1].category, "row", index);
    // Equal categories may follow each other, a lower one may not: after a row of category 3, a
    // row of category 2 is refused, because the binary search could miss it.
    CONST_CHECK(!index || v[0] >= rows[index - 1].category, "category", v[0]);
    for (unsigned i = 1; i <= 4; ++i)
        CONST_CHECK(IsText(v[i]), "text", v[i]);
    loader.tables->decor.credits[index] = { v[0], { v[1], v[2], v[3], v[4] } };
    return true;
}

bool EffectRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    CONST_CHECK(v[0] == index, "effect id", v[0]);
    CONST_CHECK(v[1] < FILE_ID_MAX, "model", v[1]);
    loader.tables->decor.effects[index] = { v[0], v[1], { v[2], v[3] } };
    return true;
}

bool AuraRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    CONST_CHECK(v[0] == index, "aura id", v[0]);
    CONST_CHECK(v[1] < FILE_ID_MAX, "model", v[1]);
    loader.tables->decor.auras[index] = { v[0], v[1], v[2] };
    return true;
}

bool GlowRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    CONST_CHECK(v[0] == index, "glow id", v[0]);
    // Three colour bytes at most: 0xFFFFFF passes, 0x1000000 does not.
    CONST_CHECK(v[1] <= 0xFFFFFF, "colour", v[1]);
    loader.tables->decor.glows[index] = { v[0], v[1] };
    return true;
}

bool NpcMarkerRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    CONST_CHECK(v[0] == index, "marker id", v[0]);
    // v[0] is the id, so the three models start at v[1].
    if (!CheckFiles(loader, "model", v + 1, 3))
        return false;
    loader.tables->decor.markers[index] = { v[0], { v[1], v[2], v[3] } };
    return true;
}

// The row carries no id of its own, so the index alone places it; the cape rows work the same way.
// The last index is the default entry.
bool EmblemRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    if (!CheckFiles(loader, "file", v, 1))
        return false;
    loader.tables->decor.emblems[index] = v[0];
    return true;
}

bool CapeShapeRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    if (!CheckFiles(loader, "file", v, 2))
        return false;
    loader.tables->decor.capeShapes[index] = { { v[0], v[1] } };
    return true;
}

bool CapePatternRow (Loader & loader, uint32_t index, const uint32_t v[]) {
    if (!CheckFiles(loader, "file", v, 1))
        return false;
    loader.tables->decor.capePatterns[index] = v[0];
    return true;
}

} // namespace IConst
