// The storage of the game-data tables of guild art, the store, terms, credits and visual
// effects (ConstTables::decor), with the row procedures of the game-data loader and the
// built-in values the file's rows must agree with.
#pragma once
#include "vd/const/constcredits.h"
#include "vd/const/consteffect.h"
#include "vd/const/consteula.h"
#include "vd/const/constguild.h"
#include "vd/const/conststore.h"

struct ConstDecorTables {
    ConstStoreEntry     store[CONST_STORE_ENTRIES];
    ConstEula           eula[CONST_EULA_ROWS];
    ConstCredit         credits[CONST_CREDITS];
    uint32_t            creditCount;        // the rows before the first empty one
    ConstEffect         effects[CONST_EFFECTS];
    ConstAura           auras[CONST_AURAS];
    ConstGlow           glows[CONST_GLOWS];
    ConstNpcMarker      markers[CONST_NPC_MARKERS];
    // Each with its default entry last.
    uint32_t            emblems[CONST_GUILD_EMBLEMS + 1];
    ConstGuildCapeShape capeShapes[CONST_GUILD_CAPE_SHAPES + 1];
    uint32_t            capePatterns[CONST_GUILD_CAPE_PATTERNS + 1];

    // Every row empty.
    void Reset ();
    // What is derived from the rows once they are read.
    void Link ();
};

// The category an entry has in the built-in category order.
uint32_t ConstStoreOrderCategory (uint32_t entry);

namespace IConst {
struct Loader;
bool StoreRow (Loader & loader, uint32_t index, const uint32_t v[]);
bool EulaRow (Loader & loader, uint32_t index, const uint32_t v[]);
bool CreditRow (Loader & loader, uint32_t index, const uint32_t v[]);
bool EffectRow (Loader & loader, uint32_t index, const uint32_t v[]);
bool AuraRow (Loader & loader, uint32_t index, const uint32_t v[]);
bool GlowRow (Loader & loader, uint32_t index, const uint32_t v[]);
bool NpcMarkerRow (Loader & loader, uint32_t index, const uint32_t v[]);
bool EmblemRow (Loader & loader, uint32_t index, const uint32_t v[]);
bool CapeShapeRow (Loader & loader, uint32_t index, const uint32_t v[]);
bool CapePatternRow (Loader & loader, uint32_t index, const uint32_t v[]);
} // namespace IConst
