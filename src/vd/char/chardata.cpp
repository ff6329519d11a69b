// Character data rules (see chardata.h).
#include "vd/char/chardata.h"
#include <cmath>
#include "base/rtl/err.h"

namespace {

struct AppearanceSlot {
    uint32_t slot, shift, width;
};
// The eight fields tile the whole 32-bit word without overlap, from sex at bit 0 up to the
// appearance chapter at bits 30 and 31. A new width or shift must keep that, or encoded fields
// would run into each other once combined.
const AppearanceSlot s_appearanceSlot[] = {
    { 0, 15, 5 },   // face
    { 1, 10, 5 },   // hair colour
    { 2, 24, 6 },   // hair style
    { 3, 20, 4 },   // profession
    { 4, 30, 2 },   // appearance chapter
    { 5,  1, 4 },   // height
    { 6,  0, 1 },   // sex
    { 7,  5, 5 },   // skin colour
};
static_assert(ARRSIZE(s_appearanceSlot) == CHAR_APPEARANCE_SLOTS, "s_appearanceSlot out of step");

// Entry r is the cost of going from rank r to r + 1, so lowering from r gives back entry r - 1.
// Rank 11 costs 20 to raise, and rank 12 refunds the same 20.
const uint32_t s_attribPoints[] = { 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, 0xFFFFFFFF };
static_assert(ARRSIZE(s_attribPoints) == CHAR_ATTRIB_RANKS, "s_attribPoints out of step");

const uint32_t s_prices[] = { 50, 60, 70, 80, 90, 100, 125, 150, 175, 200, 250, 300, 350, 400, 475, 550, 625, 700,
                              800, 900, 1000 };
static_assert(ARRSIZE(s_prices) == CHAR_PRICES, "s_prices out of step");

const uint32_t QUADRATIC_LAST = 21;         // requirements up to here are quadratic
const uint64_t LINEAR_FIRST_XP = 182600;    // requirement(22)

const AppearanceSlot & Slot (uint32_t slot) {
    ASSERT(slot < ARRSIZE(s_appearanceSlot) && "slot < arrsize(s_appearanceSlot)");
    const AppearanceSlot & data = s_appearanceSlot[slot];
    ASSERT(data.slot == slot);
    return data;
}

} // namespace

uint32_t CharDataAppearanceEncode (uint32_t slot, uint32_t value) {
    const AppearanceSlot & data = Slot(slot);
    return (value & ((1u << data.width) - 1)) << data.shift;
}

uint32_t CharDataAppearanceDecode (uint32_t slot, uint32_t appearance) {
    const AppearanceSlot & data = Slot(slot);
    return (appearance >> data.shift) & ((1u << data.width) - 1);
}

uint32_t CharDataAttribGetRaiseCost (uint32_t rank) {
    ASSERT(rank < ARRSIZE(s_attribPoints) && "level < arrsize(s_attribPoints)");
    return s_attribPoints[rank];
}

uint32_t CharDataAttribGetLowerRefund (uint32_t rank) {
    ASSERT(rank < ARRSIZE(s_attribPoints) && "level < arrsize(s_attribPoints)");
    return rank ? s_attribPoints[rank - 1] : 0;
}

// The two pieces meet at 22: the quadratic would give (6600 + 1700) * 22 = 182600 there, just what
// the linear piece gives. From then on each point costs a flat 15000.
uint64_t CharDataExperienceGetSkillRequirement (uint32_t skills) {
    const uint64_t n = skills;
    return n <= QUADRATIC_LAST ? (300 * n + 1700) * n : 15000 * n - 147400;
}

void CharDataExperienceGetSkillRange (uint32_t experience, uint32_t * low, uint32_t * high) {
    ASSERT(low && high);
    // In 64 bits: near 2^32 the linear inverse and the next requirement pass 32 bits.
    const uint64_t x = experience;
    uint32_t skills;
    if (x >= LINEAR_FIRST_XP)
        skills = (uint32_t)((x + 147400) / 15000);
    else {
        // Solves 300n² + 1700n = x for n, where 2890000 is 1700². Rounding to the nearest can land
        // one bracket off, which the requirement checks below correct. For x = 7000 the root is
        // about 2.77 and rounds to 3; requirement(3) is 7800, so skills drops to 2 and the bracket
        // is 4600 to 7800.
        const double root = (std::sqrt(1200.0 * (double)x + 2890000.0) - 1700.0) / 600.0;
        skills = (uint32_t)std::lround(root < 0.0 ? 0.0 : root);
        if (skills && CharDataExperienceGetSkillRequirement(skills) > x)
            --skills;
        else if (CharDataExperienceGetSkillRequirement(skills + 1) <= x)
            ++skills;
    }
    const uint64_t lo = CharDataExperienceGetSkillRequirement(skills);
    const uint64_t hi = CharDataExperienceGetSkillRequirement(skills + 1);
    ASSERT(x >= lo && "experience >= CharDataExperienceGetSkillRequirement(skills)");
    ASSERT(x < hi && "experience < CharDataExperienceGetSkillRequirement(skills + 1)");
    *low  = (uint32_t)lo;
    *high = hi > 0xFFFFFFFF ? 0xFFFFFFFF : (uint32_t)hi;
}

uint32_t CharDataGetPrice (uint32_t index) {
    return s_prices[index < CHAR_PRICES ? index : CHAR_PRICES - 1];
}
