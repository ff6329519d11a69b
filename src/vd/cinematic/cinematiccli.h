// The cinematic client: scripted scenes the game server plays.
//
// Least form: only the reset at the end of a game connection, with no script to end or
// run; the client itself comes with the agent presentation.
//
// Threads: the game thread.
#pragma once

// The game-server connection ended: a running cinematic script ends.
void CinematicCliReset ();

// Whether a script runs (none yet).
bool CinematicIsRunning ();
