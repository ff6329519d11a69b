// The visual effect tables (see consteffect.h).
#include "vd/const/consteffect.h"
#include "base/rtl/err.h"
#include "vd/const/constlocal.h"

// The loader lets a skill row hold CONST_EFFECTS itself as an effect id, one past the last row.
// Callers must filter that value out first, since the assert rejects it.
const ConstEffect & ConstEffectGetRow (uint32_t index) {
    ASSERT(index < CONST_EFFECTS && "index < arrsize(s_effect)");
    return ConstTablesGet().decor.effects[index];
}

const ConstAura & ConstAuraGetRow (uint32_t index) {
    ASSERT(index < CONST_AURAS && "index < arrsize(s_aura)");
    return ConstTablesGet().decor.auras[index];
}

const ConstGlow & ConstGlowGetRow (uint32_t index) {
    ASSERT(index < CONST_GLOWS && "index < arrsize(s_glow)");
    return ConstTablesGet().decor.glows[index];
}

// The reference belongs to the current tables; do not keep it across a load.
const ConstNpcMarker & ConstNpcMarkerGetRow (uint32_t index) {
    ASSERT(index < CONST_NPC_MARKERS && "index < arrsize(s_npcBang)");
    return ConstTablesGet().decor.markers[index];
}
