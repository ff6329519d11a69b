// Helpers shared by the mission client's tests.
#pragma once
#include "net/msg/msg.h"
#include "vd/net/cli/gclocal.h"

namespace missiontest {

// The game modules' rows on channel 0, registered again when a realm test's client stop
// took them with it.
inline void RegisterGameRows () {
    unsigned maxBytes;
    if (MsgChannel * channel = MsgChannelAcquire(0, nullptr, &maxBytes))
        MsgChannelRelease(channel);
    else
        NetCliGameRegister();
}

} // namespace missiontest
