// The social interface's contexts that the game interface's context owns (automated
// tournaments, guild windows, observer lists) and the chat's call-out modifier.
//
// Least form until the social windows exist: the contexts hold nothing; the call-out
// modifier is key command 148 held while the player is not observing.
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

// Whether a click calls its target out to the party instead of acting alone.
bool GmChatIsCalloutKeyDown ();
