// The character client: the controlled character's state and what it sends the game
// server.
//
// Least form: the character preference block is recorded instead of sent, so that the
// preferences and their tests run before the client is built (CharCliGetStandIn).
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

// Sends the character preference block to the game server while a character is
// controlled; otherwise nothing.
void CharCliSendCharPrefs (unsigned bytes, const void * data);

struct CharCliStandIn {
    unsigned        prefSends;
    TArray<uint8_t> lastPrefs;
};
CharCliStandIn & CharCliGetStandIn ();
void             CharCliStandInReset ();
