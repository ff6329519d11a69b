// Least forms of what the chat and the friend list ask of clients not built yet: the
// party client, whose queries answer "none". Each is replaced by its client's
// own, behind the same name. The trade partner is the trade client's (TradeCliIsPartner).
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "vd/guild/guildcli.h"     // the guild's own member name and roster
#include "vd/trade/tradecli.h"

// Party 0 is the player's own: the index-th player's id and flags; false past the end.
bool            PartyCliPartyGetPlayer (uint32_t party, unsigned index, uint32_t * player, uint32_t * flags);
bool            PartyCliPartyFindPlayer (uint32_t party, uint32_t player);

// Back to "none" everywhere, the trade partner's name included.
void            ChatStandInReset ();
