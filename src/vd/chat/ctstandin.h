// Least forms of what the chat and the friend list ask of clients not built yet: the
// guild client, whose queries answer "none". Each is replaced by its client's
// own, behind the same name. The trade partner is the trade client's (TradeCliIsPartner).
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "vd/trade/tradecli.h"

// The player's own name in the guild, null without a guild.
const wchar_t * GuildCliGetOwnMemberName ();
// Members of guild 0 from a cursor (0 starts): false after the last.
bool            GuildCliNextMember (uint32_t guild, unsigned * cursor, const wchar_t ** displayName, uint32_t * valueH);

// Back to "none" everywhere, the trade partner's name included.
void            ChatStandInReset ();
