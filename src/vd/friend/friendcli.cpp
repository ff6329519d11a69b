// The friend client's least form (see friendcli.h).
#include "vd/friend/friendcli.h"
#include "base/rtl/err.h"

// Holds the player's own status and a count of resets in two statics; network events are accepted
// and ignored, and nothing is sent.
static uint32_t s_status;
static unsigned s_resets;

void FriendCliOnNetEvent (const EventHandlerHdr &, const void *) {
}

void FriendSetStatus (uint32_t status) {
    ASSERT(status < FRIEND_STATUSES);
    s_status = status;
}

uint32_t FriendGetStatus () {
    return s_status;
}

void FriendCliReset () {
    ++s_resets;
}

unsigned FriendCliGetResetCount () {
    return s_resets;
}
