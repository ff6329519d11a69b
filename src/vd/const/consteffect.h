// The visual effect tables: effects (by the effect ids of skill rows), auras, glows and
// NPC markers. Game data: rows are empty (no model) until a game-data file gives them.
#pragma once
#include <cstdint>
#include "vd/const/constskill.h"

const uint32_t CONST_AURAS       = 44;      // also "no aura"
const uint32_t CONST_GLOWS       = 11;
const uint32_t CONST_NPC_MARKERS = 8;

struct ConstEffect {
    uint32_t effectId;          // equals the row index
    uint32_t modelFileId;       // 0: none
    uint32_t values[2];
};
struct ConstAura {
    uint32_t auraId;
    uint32_t modelFileId;
    uint32_t value;
};
struct ConstGlow {
    uint32_t glowId;
    uint32_t rgb;
};
struct ConstNpcMarker {
    uint32_t id;
    uint32_t modelFileIds[3];
};

// Each asserts its index below the table's count.
const ConstEffect &    ConstEffectGetRow (uint32_t index);
const ConstAura &      ConstAuraGetRow (uint32_t index);
const ConstGlow &      ConstGlowGetRow (uint32_t index);
const ConstNpcMarker & ConstNpcMarkerGetRow (uint32_t index);
