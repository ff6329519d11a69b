// The social interface's contexts that the game interface's context owns (automated
// tournaments, guild windows, observer lists) and the chat's call-out modifier.
//
// Least form until the tournament and observer windows exist: their contexts hold
// nothing. The guild windows' context is theirs (guild/guild.h).
//
// Game thread only.
#pragma once
#include "vd/ui/game/guild/guild.h"

void AtnContextCreate ();
void AtnContextDestroy ();
void AtnContextReset ();
void ObContextCreate ();
void ObContextDestroy ();
void ObContextReset ();

// Whether a click calls its target out to the party instead of acting alone: the chat
// window's (chat/gmchat.h).
#include "vd/ui/game/chat/gmchat.h"
