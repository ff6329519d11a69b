// Least forms of what the chat and the friend list ask of clients not built yet: the
// party, guild and trade clients. The trade partner comes from a record that tests fill
// (ChatStandIn); party and guild queries answer "none". Each is replaced by its
// client's own, behind the same name.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

// Party 0 is the player's own: the index-th player's id and flags; false past the end.
bool            PartyCliPartyGetPlayer (uint32_t party, unsigned index, uint32_t * player, uint32_t * flags);
bool            PartyCliPartyFindPlayer (uint32_t party, uint32_t player);
// The player's own name in the guild, null without a guild.
const wchar_t * GuildCliGetOwnMemberName ();
// Members of guild 0 from a cursor (0 starts): false after the last.
bool            GuildCliNextMember (uint32_t guild, unsigned * cursor, const wchar_t ** displayName, uint32_t * valueH);
// Whether the player of that name is the current trade partner.
bool            TradeCliIsPartner (const wchar_t name[]);

struct ChatStandIn {
    wchar_t tradePartner[20];
};
ChatStandIn & ChatGetStandIn ();
void          ChatStandInReset ();
