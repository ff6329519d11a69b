// What the chat and the friend list once asked of clients not built yet; the guild and
// party clients now answer for themselves. What is left: the reset of the trade partner's
// name (the trade client's TradeCliIsPartner) between cases.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "vd/guild/guildcli.h"     // the guild's own member name and roster
#include "vd/trade/tradecli.h"

// The trade partner's name back to none.
void            ChatStandInReset ();
