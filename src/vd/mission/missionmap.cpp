// Entering a map on a game server (see missioncli.h): the game server's map entry (414,
// 425, 398) sets where the player is, the ready check answers it (152 or 143) once the
// connection has settled, 425 and 410 ask the interface to load the map
// (UI_MSG_MAP_LOAD), and a map that does not load loses its downloaded files and is
// reported (146). 371 sets the player's flags.
//
// Every value here comes from a server: a map id outside the mission table or a map kind
// other than outpost and game is logged and the message dropped, and a map file id among
// the client's own files is never passed on or deleted.
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "net/msg/msg.h"
#include "vd/chat/chat.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/uimsg.h"

namespace {

const uint32_t MSG_ENTER_NO_REPORT = 143;
const uint32_t MSG_MAP_NOT_LOADED  = 146;
const uint32_t MSG_MAP_RELOADED    = 151;
const uint32_t MSG_READY           = 152;

const uint32_t LANGUAGE_LIMIT    = 10;         // the ready message's languages: 0..10
const uint32_t LANGUAGE_UNUSED   = 7;          // never a second language
const uint32_t SECOND_LANGUAGE_LAST = 5;
// Archive ids up to this are the client's own files (preferences, the mission cache, the
// reconnect record, the dependency list, the program): never purged, never a map.
const uint32_t LOCAL_ID_LAST     = 8191;
const float    PI                = 3.14159265358979f;

// The records as the message layer lays them out.
struct EnterMsg {
    uint32_t id;
    uint32_t playerId;
    uint32_t mapId;
    uint32_t map;
    uint32_t district;
    uint32_t districtLanguage;
    uint32_t observer;
};
struct LoadFields {
    uint32_t mapFileId;
    float    spawn[2];
    uint32_t plane;
    uint32_t facing;
    uint32_t loadValue;
};
struct EnterLoadMsg {
    EnterMsg   enter;
    LoadFields load;
    wchar_t    name[MISSION_NAME_CHARS];
    uint8_t    serverTime[8];
};
struct ReloadMsg {
    uint32_t   id;
    LoadFields load;
    uint8_t    serverTime[8];
};
struct FlagsMsg {
    uint32_t id;
    uint32_t flags;
};
struct ReadyMsg {
    uint32_t id;
    uint32_t language0;
    uint32_t language1;
};
struct ReloadedMsg {
    uint32_t id;
    uint8_t  connectionId[MISSION_CONNECTION_ID_BYTES];
};

MissionCliContext & Ctx () {
    return *MissionCliGetContext();
}

void SendId (uint32_t id) {
    MissionCliSend(sizeof(id), &id);
}

// Steps 1 and 2 of both map entries; false when the message names no map of ours.
bool Enter (const EnterMsg & msg) {
    if (msg.mapId >= MISSIONS || msg.map >= MISSION_CLI_MAP_NONE) {
        LogMsg(2, "Map entry %u for map %u of kind %u: dropped", msg.id, msg.mapId, msg.map);
        return false;
    }
    MissionCliContext & c = Ctx();
    c.playerId         = msg.playerId;
    c.mapId            = msg.mapId;
    c.map              = msg.map;
    c.district         = (int32_t)msg.district;
    c.districtLanguage = msg.districtLanguage;
    if (msg.observer)
        c.playerFlags |= MISSION_PLAYER_OBSERVER;
    else {
        c.ownMapId = msg.mapId;
        c.ownMap   = msg.map;
    }
    return true;
}

void SetServerTime (const uint8_t bytes[8]) {
    uint64_t serverTime = 0;
    for (unsigned i = 8; i-- > 0; )
        serverTime = serverTime << 8 | bytes[i];
    Ctx().serverTimeOffset = (int64_t)(serverTime - TimeGetFileTime());
}

// A language of use for the ready message: 0 when out of range or not allowed.
uint32_t Language (unsigned pref, bool second) {
    const uint32_t language = PrefGetValue(pref);
    if (language > LANGUAGE_LIMIT)
        return 0;
    if (second)
        return language <= SECOND_LANGUAGE_LAST || language == LANGUAGE_UNUSED ? language : 0;
    return ChatLogLanguageIsValid(language) ? language : 0;
}

// The map load request; a map reloaded on the server's word (410) is reported once loaded.
void RequestMapLoad (const LoadFields & load, bool report) {
    if (!MissionCliRequestMapLoad(load.mapFileId, load.spawn, load.facing, load.loadValue) || !report)
        return;
    ReloadedMsg msg = { MSG_MAP_RELOADED, {} };
    NetCliGetConnectionId(msg.connectionId);
    MissionCliSend(sizeof(msg), &msg);
}

} // namespace

//===========================================================================
// Server messages
//===========================================================================
int MissionCliRecvEnter (const void * msg, void *) {
    if (Enter(*(const EnterMsg *)msg)) {
        Ctx().travelFlags |= MISSION_TRAVEL_ENTERED;
        MissionCliReadyCheck();
    }
    return 1;
}

int MissionCliRecvEnterLoad (const void * data, void *) {
    const EnterLoadMsg * msg = (const EnterLoadMsg *)data;
    if (!Enter(msg->enter))
        return 1;
    SetServerTime(msg->serverTime);
    StrCopy(Ctx().characterName, msg->name, MISSION_NAME_CHARS);
    RequestMapLoad(msg->load, false);
    return 1;
}

int MissionCliRecvReload (const void * data, void *) {
    const ReloadMsg * msg = (const ReloadMsg *)data;
    SetServerTime(msg->serverTime);
    RequestMapLoad(msg->load, true);
    return 1;
}

int MissionCliRecvEnteredOnly (const void *, void *) {
    Ctx().travelFlags |= MISSION_TRAVEL_ENTERED | MISSION_TRAVEL_NO_REPORT;
    MissionCliReadyCheck();
    return 1;
}

int MissionCliRecvPlayerFlags (const void * data, void *) {
    const uint32_t flags = ((const FlagsMsg *)data)->flags;
    uint32_t & playerFlags = Ctx().playerFlags;
    playerFlags &= ~(MISSION_PLAYER_FLAG_1 | MISSION_PLAYER_PRIVILEGED | MISSION_PLAYER_GAME_MASTER);
    if (flags & 1)
        playerFlags |= MISSION_PLAYER_FLAG_1;
    if (flags & 2)
        playerFlags |= MISSION_PLAYER_PRIVILEGED;
    if (flags & 4)
        playerFlags |= MISSION_PLAYER_GAME_MASTER;
    // Without a map there is no path data to be out of step with.
    if (MapIsCreated() && !MapPathIsInSync()) {
        LogMsg(2, "Client pathing data out of sync with server.  You may observe your character 'warping' during "
            "movement.");
        AgentSuppressSyncWarning();
    }
    FrameBroadcastMsg(UI_MSG_PLAYER_FLAGS_CHANGED, nullptr, nullptr);
    return 1;
}


//===========================================================================
// Exports
//===========================================================================
uint32_t MissionCliGetTravelFlags () {
    return Ctx().travelFlags;
}

bool MissionCliIsConnected () {
    return (Ctx().playerFlags & MISSION_PLAYER_CONNECTED) != 0;
}

bool MissionCliTestGameFlag1 () {
    return (Ctx().travelFlags & MISSION_TRAVEL_NO_REPORT) != 0;
}

const wchar_t * MissionCliGetCharacterName () {
    return Ctx().characterName;
}

uint32_t MissionCliGetOwnMap () {
    return Ctx().ownMap;
}

void MissionCliReadyCheck () {
    const uint32_t both = MISSION_TRAVEL_SETTLED | MISSION_TRAVEL_ENTERED;
    if ((Ctx().travelFlags & both) != both)
        return;
    if (Ctx().travelFlags & MISSION_TRAVEL_NO_REPORT) {
        SendId(MSG_ENTER_NO_REPORT);
        return;
    }
    ReadyMsg msg = { MSG_READY, Language(PREF_VALUE_LANGUAGE, false), Language(PREF_VALUE_LANGUAGE_AUDIO, true) };
    MissionCliSend(sizeof(msg), &msg);
}

float MissionCliFacingToAngle (uint32_t facing) {
    return 2.0f * (float)(facing & 0xFF) * PI / 255.0f;
}

bool MissionCliRequestMapLoad (uint32_t mapFileId, const float spawn[2], uint32_t facing, uint32_t loadValue) {
    ASSERT(spawn);
    if (mapFileId <= LOCAL_ID_LAST || mapFileId >= FILE_ID_MAX || (mapFileId & FILE_ID_RESERVED_BIT)) {
        LogMsg(2, "Map load of file %#x, which is no content file: reported as not loaded", mapFileId);
        SendId(MSG_MAP_NOT_LOADED);
        return false;
    }
    const MissionCliContext & c = Ctx();
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(mapFileId, path);
    uint32_t loaded = 0;
    UiMsgMapLoad load = { path, c.mapId, c.map, { spawn[0], spawn[1], 0, 0 }, MissionCliFacingToAngle(facing),
        loadValue, &loaded };
    FrameBroadcastMsg(UI_MSG_MAP_LOAD, &load, nullptr);
    if (loaded)
        return true;
    // The map's files are fetched again on the next entry; the names linked to the map
    // file are its own, but a link among the client's own ids is never followed.
    uint32_t lowest, highest;
    if (FileGetIdRange(nullptr, mapFileId, &lowest, &highest)) {
        for (uint32_t fileId : { lowest, highest })
            if (fileId > LOCAL_ID_LAST && !(fileId & FILE_ID_RESERVED_BIT))
                FileDelete(nullptr, fileId);
    }
    SendId(MSG_MAP_NOT_LOADED);
    return false;
}
