// Territories, district languages and account access.
#include "net/gamelib/gamelib.h"
#include "base/rtl/err.h"

namespace {

// Territories 0 to 4 share a region; 5 and 6 each have their own.
const int s_regions[GAME_TERRITORIES] = { 0, 0, 0, 0, 0, 6, 7 };
const int INTERNATIONAL_REGION = 0;     // the region whose players may enter the international district

// Only this territory's districts offer a choice of language; every other offers language 0.
const int TERRITORY_LANGUAGE_CHOICE = 2;
const unsigned s_languages[] = { 0, 2, 3, 4, 5, 9, 10 };

// Access an account with the all-access mark gains, by account type.
const unsigned ACCOUNT_TYPE_LIMITED_A = 10;
const unsigned ACCOUNT_TYPE_LIMITED_B = 12;
const uint32_t ACCESS_LIMITED         = 0x2D;       // low word of masks
const uint32_t ACCESS_FULL            = 0x3F;       // low word of masks
const uint32_t ACCESS_FULL_EXTRA_LOW  = 0x20000;    // low word of extraMasks
const uint32_t ACCESS_FULL_EXTRA_HIGH = 1;          // high word of extraMasks

} // namespace

bool GameTerritoryIsCompatible (int territory, int districtTerritory) {
    if ((unsigned)territory >= GAME_TERRITORIES)
        return false;
    if (districtTerritory == GAME_TERRITORY_INTERNATIONAL)
        return s_regions[territory] == INTERNATIONAL_REGION;
    if ((unsigned)districtTerritory >= GAME_TERRITORIES)
        return false;
    return s_regions[territory] == s_regions[districtTerritory];
}

const unsigned * GameTerritoryGetLanguages (int territory, unsigned * count) {
    ASSERT(count);
    *count = territory == TERRITORY_LANGUAGE_CHOICE ? (unsigned)ARRSIZE(s_languages) : 1;
    return s_languages;     // language 0 comes first
}

unsigned GameTerritoryCheckLanguage (int territory, unsigned language) {
    if (territory != TERRITORY_LANGUAGE_CHOICE)
        return 0;
    for (unsigned offered : s_languages) {
        if (offered == language)
            return language;
    }
    return 0;
}

void GameAccountExpandAccess (uint32_t masks[2], uint32_t extraMasks[2], unsigned accountType) {
    ASSERT(masks);
    ASSERT(extraMasks);
    if (!(masks[1] & GAME_ACCOUNT_ACCESS_MARK))
        return;
    if (accountType == ACCOUNT_TYPE_LIMITED_A || accountType == ACCOUNT_TYPE_LIMITED_B) {
        masks[0] |= ACCESS_LIMITED;
        return;
    }
    masks[0]      |= ACCESS_FULL;
    extraMasks[0] |= ACCESS_FULL_EXTRA_LOW;
    extraMasks[1] |= ACCESS_FULL_EXTRA_HIGH;
}
