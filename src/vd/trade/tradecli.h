// The trade client: the trade between the player and another.
//
// Least form: only the reset at the end of a game connection, with nothing to forget;
// the client itself comes with the game-state clients.
//
// Threads: the game thread.
#pragma once

// The game-server connection ended: a trade in progress is forgotten.
void TradeCliReset ();
