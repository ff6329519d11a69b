// The constant item tables: PvP items and unlocks, and the colour adjustments of item
// dyes (the team and guild colours: constcolor.h).
//
// Least form: the rows come with the game data; until then a row is empty (no file, no
// flags) unless a test stood one in. Indexes come from servers through callers, which
// check them against the counts first.
#pragma once
#include <cstdint>

const uint32_t CONST_ITEM_PVP_ITEMS   = 340;
const uint32_t CONST_ITEM_PVP_UNLOCKS = 390;
// Flag of ConstItemColorUnpack.
const uint32_t CONST_ITEM_COLOR_UI    = 0x20000000;

struct ConstItemPvp {
    uint32_t fileId;
    uint32_t itemFlags;
    uint32_t dye;
};
struct ConstItemUnlock {
    uint32_t fileId;
    uint32_t flags;
};
// Asserts index < CONST_ITEM_PVP_ITEMS, CONST_ITEM_PVP_UNLOCKS.
const ConstItemPvp &    ConstItemPvpGetItem (uint32_t index);
const ConstItemUnlock & ConstItemPvpGetUnlock (uint32_t index);
void ConstItemPvpStandInItem (uint32_t index, const ConstItemPvp & row);
void ConstItemPvpStandInUnlock (uint32_t index, const ConstItemUnlock & row);

// The five values of GrTextureAdjustColor (brightness, contrast, hue, saturation,
// value) that dye a grey image in the packed colour.
void ConstItemColorUnpack (uint32_t color, uint32_t flags, uint32_t reserved, float out[5]);
