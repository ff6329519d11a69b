// Helpers shared by the mission client's tests.
#pragma once
#include <cstdint>
#include <memory>
#include <random>
#include <vector>
#include "net/msg/msg.h"
#include "vd/char/charfeed.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/gclocal.h"

namespace missiontest {

// What the mission client sent (MissionCliSetSendTrace): each record's words, its id first
// (byte fields as words).
inline std::vector<std::vector<uint32_t>> s_sent;

inline void RecordSend (unsigned bytes, const void * msg) {
    const uint32_t * words = (const uint32_t *)msg;
    s_sent.push_back(std::vector<uint32_t>(words, words + bytes / 4));
}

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

// The calling thread's mission client context, for tests that only need "the player is
// in map X" and do not come through the server's messages.
inline MissionCliContext & Context () {
    return *MissionCliGetContext();
}

// A game connection in a map (an outpost unless one is set), or none.
inline void SetInGame (bool inGame) {
    MissionCliContext & c = Context();
    if (!inGame) {
        c.playerFlags &= ~MISSION_PLAYER_CONNECTED;
        return;
    }
    c.playerFlags |= MISSION_PLAYER_CONNECTED;
    if (c.map == MISSION_CLI_MAP_NONE)
        c.map = MISSION_CLI_MAP_OUTPOST;
}

// The context as at its creation, the mission cache and the skill files aside.
inline void ResetContext () {
    MissionCliContext & c = Context();
    // A scene the messages began ends as a game's end ends it: else its hold on the
    // downloads (and on selection) outlives the test.
    CinematicReset();
    MissionCliContextReset();
    c.ownMapId = MISSIONS;
    c.ownMap = MISSION_CLI_MAP_NONE;
    c.playerId = 0;
    c.loginText[0] = 0;
    c.resultValue = 0;
    c.travel = MissionCliTravel {};
    for (uint8_t & byte : c.characterId)
        byte = 0;
    MissionCliConfigClear(&c.config);
}

// A random message of a server row (charfeed::RandomMessage) fed on a fresh connection:
// a flipped id would hand the bytes to another module's row, so the id stays, and a
// message cut short would take the next one's bytes, so each has a connection.
inline void FeedRandomRow (std::mt19937 & rng, uint32_t id, std::unique_ptr<charfeed::CFeed> & feed) {
    charfeed::Bytes bytes = charfeed::RandomMessage(rng, id);
    if (bytes.size() >= 2) {
        bytes[0] = (uint8_t)id;
        bytes[1] = (uint8_t)(id >> 8);
    }
    feed.reset(new charfeed::CFeed());
    feed->Feed(bytes);
}

} // namespace missiontest
