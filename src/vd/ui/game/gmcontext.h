// The game interface's context: the state of the game's windows that outlives them, hung
// on the UI context, which creates it with itself, resets it when the account or
// character changes and destroys it at shutdown.
//
// Least form: it only knows whether it exists. Creating a second, or destroying or
// resetting one that does not exist, asserts.
//
// Game thread only.
#pragma once

void GmContextCreate ();
void GmContextDestroy ();
void GmContextReset ();
