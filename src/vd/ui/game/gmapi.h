// Stateless helpers of the game interface: how long a text stays on screen, the text that
// names an item type as an upgrade's target, and whether the local player may make the
// camera follow an agent or another player.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/text/text.h"

// 1 s plus 0.075 s per character; text must not be null.
float  GmCalcTextReadSeconds (const wchar_t text[]);
// Flags: 0x10000 the prefix form, 0x100000 the suffix form, 0x4000000 the any-type text;
// TEXT_ID_NONE when the type has no such text.
TextId GmApiGetItemTypeUpgradeText (uint32_t itemType, uint32_t flags);
// An observer follows anyone, a player himself; a dead character follows its party's
// players, heroes and henchmen. 0 gives false.
bool   GmApiCanObserveAgent (uint32_t agent);
bool   GmApiCanObservePlayer (uint32_t player);
