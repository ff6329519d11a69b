// The hero commander records of the game-UI context (GmContext::heroCommanders, sorted by
// hero id, and GmContext::heroCommanderSlot, hero ids by slot, 0 free): one record per hero
// of the local player, holding the commander slot (dialog rows 0..6, the hero's commander
// and pet commander windows) and its roster index (its place among the player's heroes in
// the own party's hero list; GM_HERO_COMMANDER_NO_INDEX while unknown). A new hero takes
// the lowest free slot; slots are never compacted, so a hero keeps its window until it
// leaves. Roster indexes follow the party: a hero leaving renumbers those after it, each
// announced with GM_UI_MSG_HERO_RENUMBERED {agent, 0}.
//
// Party lists are server data: an eighth hero of the player, a hero not in the list, or
// no free slot are logged and left without a record; nothing here asserts on them.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "vd/ui/game/gmcontext.h"

const uint32_t GM_HERO_COMMANDER_NO_INDEX  = 0xFFFFFFFF;
const uint32_t GM_UI_MSG_HERO_RENUMBERED   = 0x10000184;   // const uint32_t[2] {agent, 0}
// The game view opens and closes a hero's commander window on these (the party window's
// commander buttons, a hero leaving, a remembered window).
const uint32_t GM_UI_MSG_HERO_COMMANDER_OPEN  = 0x10000198; // value: hero id
const uint32_t GM_UI_MSG_HERO_COMMANDER_CLOSE = 0x10000197; // value: hero id

// The records in slot order: *cursor (from 0) moves past each slot looked at; null once
// it reaches DLG_AGENT_COMMANDERS. A null cursor asserts.
const GmHeroCommander * GmHeroCommanderEnum (unsigned * cursor);
// The record of a commander slot; null when it is free or 7 or more.
const GmHeroCommander * GmHeroCommanderGetBySlot (uint32_t slot);
// The hero's record, null when it has none.
const GmHeroCommander * GmHeroCommanderFind (uint32_t hero);
// The hero's record, made in the lowest free slot when it has none (null, logged, when
// every slot is taken); its roster index is left as it is.
const GmHeroCommander * GmHeroCommanderCreate (uint32_t hero);
// A hero of the local player joined the own party: its record with the roster index the
// party list gives it.
const GmHeroCommander * GmHeroCommanderAddHero (uint32_t hero);
void GmHeroCommanderRemove (uint32_t hero);
// The records follow the own party's list: heroes gone lose their records quietly, heroes
// present get theirs with their roster indexes, and every hero whose slot's window is
// remembered open is announced with GM_UI_MSG_HERO_COMMANDER_OPEN.
void GmHeroCommanderSync ();
// The window preference of a commander slot (51..53, then 94..97).
unsigned GmHeroCommanderWindowPref (uint32_t slot);
