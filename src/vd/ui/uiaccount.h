// Account features as the interface speaks of them: five unlock types, each standing
// for one or two of the account client's features (3: features 2 and 44, 4: features 3
// and 45), with the name and the available amount of each.
#pragma once
#include <cstdint>

const uint32_t UI_UNLOCK_TYPES = 5;     // also the type of a feature that has none

// An unlock type below 5 (another asserts): its feature's name text.
uint32_t UiAccountFeatureGetName (uint32_t unlockType);
// An unlock type below 5 (another asserts): the amount available, summed over its features.
uint32_t UiAccountFeatureGetCount (uint32_t unlockType);
// An account feature's unlock type; UI_UNLOCK_TYPES for a feature of none.
uint32_t UiAccountFeatureGetType (uint32_t feature);
