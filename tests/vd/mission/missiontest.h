// Helpers shared by the mission client's tests.
#pragma once
#include "net/msg/msg.h"
#include "vd/net/cli/gclocal.h"

namespace missiontest {

// Whether RegisterGameRows put the rows there (and so UnregisterGameRows takes them).
inline bool & GameRowsOwned () {
    static bool owned = false;
    return owned;
}

// The game modules' rows on channel 0, registered again when a realm test's client stop
// took them with it.
inline void RegisterGameRows () {
    unsigned maxBytes;
    if (MsgChannel * channel = MsgChannelAcquire(0, nullptr, &maxBytes))
        MsgChannelRelease(channel);
    else {
        NetCliGameRegister();
        GameRowsOwned() = true;
    }
}

// Takes away the rows RegisterGameRows put there, so that the next client start registers
// them afresh rather than a second time.
inline void UnregisterGameRows () {
    if (GameRowsOwned()) {
        NetCliGameUnregister();
        GameRowsOwned() = false;
    }
}

} // namespace missiontest
