// The social interface's contexts that the game interface's context owns (automated
// tournaments, guild windows, observer lists) and the chat's call-out modifier.
//
// The tournament context remembers, per tournament, the instance the player last looked
// at; it is keyed by the tournament's id, so a large id from the server costs one entry.
// The observer context holds nothing: it marks the game-UI context's lifetime. The guild
// windows' context is theirs (guild/guild.h).
//
// Game thread only.
#pragma once
#include "vd/ui/game/guild/guild.h"

void AtnContextCreate ();
void AtnContextDestroy ();
void AtnContextReset ();
// 0 when none is remembered (or there is no context); setting 0 forgets it.
uint32_t AtnContextGetInstance (uint32_t tournamentId);
void     AtnContextSetInstance (uint32_t tournamentId, uint32_t instance);
unsigned AtnContextGetCount ();
void ObContextCreate ();
void ObContextDestroy ();
void ObContextReset ();

// Whether a click calls its target out to the party instead of acting alone: the chat
// window's (chat/gmchat.h).
#include "vd/ui/game/chat/gmchat.h"
