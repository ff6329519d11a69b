// The friend client: the player's own online status and the friend list's network
// events. Least form: the status is kept and the events are not read yet.
#pragma once
#include <cstdint>

struct EventHandlerHdr;

const uint32_t FRIEND_STATUS_OFFLINE = 0;
const uint32_t FRIEND_STATUS_ONLINE  = 1;
const uint32_t FRIEND_STATUSES       = 4;

// The handler of network posts (event 35), registered by the Game frame.
void     FriendCliOnNetEvent (const EventHandlerHdr & hdr, const void * data);
void     FriendSetStatus (uint32_t status);     // below FRIEND_STATUSES (asserted)
uint32_t FriendGetStatus ();
// Forgets the friend list before a login (least form: counted).
void     FriendCliReset ();
unsigned FriendCliGetResetCount ();
