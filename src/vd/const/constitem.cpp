// The constant item tables, least form (see constitem.h).
#include "vd/const/constitem.h"
#include "base/rtl/err.h"

namespace {

ConstItemPvp    s_pvpItems[CONST_ITEM_PVP_ITEMS];
ConstItemUnlock s_unlocks[CONST_ITEM_PVP_UNLOCKS];

// Until the colour tables come, a packed colour reads as hue (low byte, a turn in 256
// steps), saturation (second byte) and value (third byte) over the grey image.
void Unpack (uint32_t color, float out[5]) {
    const float TURN = 6.2831853f;
    out[0] = 0;
    out[1] = 1;
    out[2] = (float)(color & 0xFF) / 256 * TURN;
    out[3] = 1 + (float)(color >> 8 & 0xFF) / 64;
    out[4] = 0.5f + (float)(color >> 16 & 0xFF) / 255;
}

} // namespace

const ConstItemPvp & ConstItemPvpGetItem (uint32_t index) {
    ASSERT(index < CONST_ITEM_PVP_ITEMS);
    return s_pvpItems[index];
}

const ConstItemUnlock & ConstItemPvpGetUnlock (uint32_t index) {
    ASSERT(index < CONST_ITEM_PVP_UNLOCKS);
    return s_unlocks[index];
}

void ConstItemPvpStandInItem (uint32_t index, const ConstItemPvp & row) {
    ASSERT(index < CONST_ITEM_PVP_ITEMS);
    s_pvpItems[index] = row;
}

void ConstItemPvpStandInUnlock (uint32_t index, const ConstItemUnlock & row) {
    ASSERT(index < CONST_ITEM_PVP_UNLOCKS);
    s_unlocks[index] = row;
}

void ConstItemColorUnpack (uint32_t color, uint32_t, uint32_t, float out[5]) {
    Unpack(color, out);
}
