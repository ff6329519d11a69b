// The game interface's context: the state of the game's windows that outlives them (the
// deck builder's saved state per character, the hero commander windows and their slots,
// the map window's zoom, the party battle's and party search's choices), hung on the UI
// context, which creates it with itself, resets it when the account or character changes
// and destroys it at shutdown. It owns, in this order, the tournament, guild, help guide,
// observer and person contexts of the social interface.
//
// Creating a second context, and resetting or fetching a missing one, assert: every game
// window may assume the context exists.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

const unsigned GM_CONTEXT_HEROES         = 7;       // deck-builder words of the heroes
const unsigned DLG_AGENT_COMMANDERS      = 7;       // hero commander window slots
const uint32_t GM_CONTEXT_NO_HERO        = 38;
const unsigned GM_CONTEXT_SEARCH_LISTS   = 3;       // party search tabs (LISTS)
const uint32_t GM_CONTEXT_BATTLE_DEFAULT = 11;

// One hero commander window: its roster index, its slot (below DLG_AGENT_COMMANDERS) and
// its hero (GM_CONTEXT_NO_HERO none); the array keeps them sorted by hero.
struct GmHeroCommander {
    uint32_t rosterIndex;
    uint32_t slot;
    uint32_t hero;
};

struct GmContext {
    uint32_t                 deckState;
    uint32_t                 heroDeckState[GM_CONTEXT_HEROES];
    TArray<GmHeroCommander>  heroCommanders;
    uint32_t                 heroCommanderSlot[DLG_AGENT_COMMANDERS];  // hero id, 0 free
    float                    mapZoom;                                  // 1.0 .. 3.5
    uint32_t                 partyBattleKind;
    TArray<wchar_t>          battleName[2];      // map type 15, map type 4; zero-terminated
    uint32_t                 partySearchTab;     // below GM_CONTEXT_SEARCH_LISTS
};

void        GmContextCreate ();
// Destroys the sub-contexts, then the record when there is one.
void        GmContextDestroy ();
// Resets the sub-contexts and the skill lists, then clears the record (storage kept).
void        GmContextReset ();
GmContext * GmContextGet ();
