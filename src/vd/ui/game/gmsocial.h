// The social interface's contexts that the game interface's context owns (automated
// tournaments, guild windows, observer lists) and the chat's call-out modifier.
//
// Least form until the social windows exist: the contexts hold nothing.
//
// Game thread only.
#pragma once

void AtnContextCreate ();
void AtnContextDestroy ();
void AtnContextReset ();
void GuildContextCreate ();
void GuildContextDestroy ();
void GuildContextReset ();
void ObContextCreate ();
void ObContextDestroy ();
void ObContextReset ();

// Whether a click calls its target out to the party instead of acting alone: the chat
// window's (chat/gmchat.h).
#include "vd/ui/game/chat/gmchat.h"
