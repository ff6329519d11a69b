// The modules the views call that are not built yet, in their least forms: the streaks,
// projectiles, mannequins and map flags hold nothing (mannequins and flags record what they are told, avcalls.h).
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/sound/snd.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avlocal.h"

namespace {

const uint32_t MANNEQUINS         = 64;
const uint32_t AV_FLAGS           = 8;

} // namespace

//===========================================================================
// Streaks and projectiles
//===========================================================================
void AvStreaksDestroy () {
}

void AvStreaksAnimate (float, TArray<HGrModel> *) {
}

void AvProjectilesDestroy () {
}

void AvProjectilesAnimate (float, TArray<HGrModel> *) {
}

//===========================================================================
// Mannequins and map flags
//===========================================================================
void MannequinsDestroy () {
}

void MannequinsDraw (const MathVec3 &, TArray<HGrModel> *) {
}

void FlagsDestroy () {
}

// The server places the figures: a number or a count past the limits is logged and
// dropped.
void AvMannequinSetAppearance (uint32_t index, uint32_t appearance, unsigned count, const uint32_t ids[],
        const uint16_t[], const uint8_t[]) {
    if (index >= MANNEQUINS || count > AV_MANNEQUIN_ITEMS) {
        LogMsg(2, "Mannequin %u with %u items dropped", index, count);
        return;
    }
    AvCallsRecord(AV_CALL_MANNEQUIN_SET_APPEARANCE, 0, true, { index, appearance, count, count ? ids[0] : 0 });
}

void AvMannequinClear (uint32_t index) {
    if (index < MANNEQUINS)
        AvCallsRecord(AV_CALL_MANNEQUIN_CLEAR, 0, true, { index });
}

void AvMannequinSetPlace (uint32_t index, const MathVec3 & position, const MathVec2 &) {
    if (index >= MANNEQUINS) {
        LogMsg(2, "Mannequin %u placed past the figures; dropped", index);
        return;
    }
    AvCallsRecord(AV_CALL_MANNEQUIN_SET_PLACE, 0, true,
        { index, AvCallFloatBits(position.y), AvCallFloatBits(position.z) }, position.x);
}

void AvFlagSet (uint32_t flag, const MapPoint & point) {
    if (flag < AV_FLAGS)
        AvCallsRecord(AV_CALL_FLAG_SET, 0, true, { flag, point.plane }, point.x);
}

void AvFlagClear (uint32_t flag) {
    if (flag < AV_FLAGS)
        AvCallsRecord(AV_CALL_FLAG_CLEAR, 0, true, { flag });
}
