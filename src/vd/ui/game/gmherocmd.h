// The hero commander records of the game-UI context (GmContext::heroCommanders, sorted by
// hero): one per hero of the local player, each with the commander slot (dialog rows
// 0..6) whose window commands that hero.
//
// Least form until the commander windows exist: the records and their slots only, a
// hero's roster index being the order it was added in.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "vd/ui/game/gmcontext.h"

// The records in order (cursor from 0); null after the last.
const GmHeroCommander * GmHeroCommanderEnum (unsigned * cursor);
// The record of a commander slot (below DLG_AGENT_COMMANDERS); null when it is free.
const GmHeroCommander * GmHeroCommanderGetBySlot (uint32_t slot);
// The hero's record, null when it has none.
const GmHeroCommander * GmHeroCommanderFind (uint32_t hero);
// A record in the lowest free slot for a hero that has none (logged when every slot is
// taken).
void GmHeroCommanderAddHero (uint32_t hero);
void GmHeroCommanderRemove (uint32_t hero);
// The records follow the heroes the character client lists as active: records of heroes
// gone are removed, new heroes added.
void GmHeroCommanderSync ();
