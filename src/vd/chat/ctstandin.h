// Least forms of what the chat and the friend list ask of clients not built yet: the
// party and guild clients, whose queries answer "none". Each is replaced by its client's
// own, behind the same name. The trade partner is the trade client's (TradeCliIsPartner).
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "vd/trade/tradecli.h"

// Party 0 is the player's own: the index-th player's id and flags; false past the end.
bool            PartyCliPartyGetPlayer (uint32_t party, unsigned index, uint32_t * player, uint32_t * flags);
bool            PartyCliPartyFindPlayer (uint32_t party, uint32_t player);
// The player's own name in the guild, null without a guild.
const wchar_t * GuildCliGetOwnMemberName ();
// Members of guild 0 from a cursor (0 starts): false after the last.
bool            GuildCliNextMember (uint32_t guild, unsigned * cursor, const wchar_t ** displayName, uint32_t * valueH);

// Back to "none" everywhere, the trade partner's name included.
void            ChatStandInReset ();
