// Entering a map on a game server (see missioncli.h): the game server's map entry (414,
// 425, 398) sets where the player is, the ready check answers it (152 or 143) once the connection has
// settled, and 425 asks the interface to load the map (UI_MSG_MAP_LOAD); a map that does
// not load loses its downloaded files and is reported (146).
//
// Every value here comes from a server: a map id outside the mission table or a map kind
// other than outpost and game is logged and the message dropped, and a map file id that
// names none of the content files is never passed on or deleted.
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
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
const uint32_t MSG_READY           = 152;
const uint32_t MSG_ENTERED_ONLY    = 398;
const uint32_t MSG_ENTER           = 414;
const uint32_t MSG_ENTER_LOAD      = 425;

const unsigned NAME_CHARS        = 20;         // the character name, terminator included
const uint32_t LANGUAGE_LIMIT    = 10;         // the ready message's languages: 0..10
const uint32_t LANGUAGE_UNUSED   = 7;          // never a second language
const uint32_t SECOND_LANGUAGE_LAST = 5;
const uint32_t DISTRICT_NONE     = (uint32_t)-1;
const uint32_t DISTRICT_LANGUAGE_NONE = 18;
// Archive ids below this are the client's own files (preferences, the mission cache, the
// reconnect record, the message of the day); content ids start above it.
const uint32_t CONTENT_ID_FIRST  = 4097;
const float    PI                = 3.14159265358979f;

#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)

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
struct EnterLoadMsg {
    EnterMsg enter;
    uint32_t mapFileId;
    float    spawn[2];
    uint32_t plane;
    uint32_t facing;
    uint32_t loadValue;
    wchar_t  name[NAME_CHARS];
    uint8_t  serverTime[8];
};
struct ReadyMsg {
    uint32_t id;
    uint32_t language0;
    uint32_t language1;
};

const uint32_t s_send143[] = { MSG_ENTER_NO_REPORT };
const uint32_t s_send146[] = { MSG_MAP_NOT_LOADED };
const uint32_t s_send152[] = { MSG_READY, FIELD(INT, 0, 1), FIELD(INT, 0, 1) };
const uint32_t s_recv398[] = { MSG_ENTERED_ONLY };
const uint32_t s_recv414[] = { MSG_ENTER, FIELD(INT, 0, 4), FIELD(INT, 0, 2), FIELD(INT, 0, 1), FIELD(INT, 0, 4),
    FIELD(INT, 0, 1), FIELD(INT, 0, 1) };
const uint32_t s_recv425[] = { MSG_ENTER_LOAD, FIELD(DWORD, 0, 0), FIELD(INT, 0, 2), FIELD(INT, 0, 1), FIELD(INT, 0, 4),
    FIELD(INT, 0, 1), FIELD(INT, 0, 1), FIELD(INT, 0, 4), FIELD(DWORD_X2, 0, 0), FIELD(INT, 0, 2), FIELD(INT, 0, 1),
    FIELD(INT, 0, 1), FIELD(STRING, 1, NAME_CHARS), FIELD(BLOB, 0, 8) };
#undef FIELD

MissionCliContext & Ctx () {
    return *MissionCliGetContext();
}

// The stand-in's answers follow the flags. A connection that entered no map (character
// creation's) is no game: travel from it asks the login server.
void Publish () {
    MissionCliStandIn & s = MissionCliGetStandIn();
    s.observer = (Ctx().playerFlags & MISSION_PLAYER_OBSERVER) != 0;
    s.inGame   = (Ctx().playerFlags & MISSION_PLAYER_CONNECTED) && s.map != MISSION_CLI_MAP_NONE && !s.observer
        && !(Ctx().travelFlags & MISSION_TRAVEL_NO_REPORT);
}

void Send (const void * msg, unsigned bytes) {
    if (MsgConn * conn = NetCliGetGameConn())
        MsgConnSend(conn, bytes, msg);
}

// Steps 1 and 2 of both map entries; false when the message names no map of ours.
bool Enter (const EnterMsg & msg) {
    if (msg.mapId >= MISSIONS || msg.map >= MISSION_CLI_MAP_NONE) {
        LogMsg(2, "Map entry %u for map %u of kind %u: dropped", msg.id, msg.mapId, msg.map);
        return false;
    }
    MissionCliStandIn & s = MissionCliGetStandIn();
    s.playerId         = msg.playerId;
    s.mapId            = msg.mapId;
    s.map              = msg.map;
    s.district         = msg.district;
    s.districtLanguage = msg.districtLanguage;
    if (msg.observer)
        Ctx().playerFlags |= MISSION_PLAYER_OBSERVER;
    else {
        s.ownMapId = msg.mapId;
        Ctx().ownMap = msg.map;
    }
    Publish();
    return true;
}

void SetServerTime (const uint8_t bytes[8]) {
    uint64_t serverTime = 0;
    for (unsigned i = 8; i-- > 0; )
        serverTime = serverTime << 8 | bytes[i];
    MissionCliGetStandIn().serverTimeOffset = (int64_t)(serverTime - TimeGetFileTime());
}

int RecvEnter (const void * msg, void *) {
    if (Enter(*(const EnterMsg *)msg)) {
        Ctx().travelFlags |= MISSION_TRAVEL_ENTERED;
        MissionCliReadyCheck();
    }
    return 1;
}

int RecvEnterLoad (const void * data, void *) {
    const EnterLoadMsg * msg = (const EnterLoadMsg *)data;
    if (!Enter(msg->enter))
        return 1;
    SetServerTime(msg->serverTime);
    StrCopy(Ctx().characterName, msg->name, MISSION_NAME_CHARS);
    MissionCliRequestMapLoad(msg->mapFileId, msg->spawn, msg->facing, msg->loadValue);
    return 1;
}

int RecvEnteredOnly (const void *, void *) {
    Ctx().travelFlags |= MISSION_TRAVEL_ENTERED | MISSION_TRAVEL_NO_REPORT;
    Publish();
    MissionCliReadyCheck();
    return 1;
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

const MsgDef s_sendDefs[] = {
    { s_send143, ARRSIZE(s_send143), nullptr },
    { s_send146, ARRSIZE(s_send146), nullptr },
    { s_send152, ARRSIZE(s_send152), nullptr },
};
const MsgDef s_recvDefs[] = {
    { s_recv398, ARRSIZE(s_recv398), RecvEnteredOnly },
    { s_recv414, ARRSIZE(s_recv414), RecvEnter },
    { s_recv425, ARRSIZE(s_recv425), RecvEnterLoad },
};

void Register () {
    NetCliGameRegisterRows(s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

// Static initialisation: registering is the one call of the message layer that is safe
// this early.
const NetCliGameRegistration s_registration(Register);

} // namespace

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

void MissionCliContextReset () {
    MissionCliContextResetMembers(&Ctx());
    MissionCliStandIn & s = MissionCliGetStandIn();
    s.district         = DISTRICT_NONE;
    s.districtLanguage = DISTRICT_LANGUAGE_NONE;
    s.mapId            = MISSIONS;
    s.map              = MISSION_CLI_MAP_NONE;
    s.serverTimeOffset = 0;
    Publish();
}

void MissionCliReadyCheck () {
    const uint32_t both = MISSION_TRAVEL_SETTLED | MISSION_TRAVEL_ENTERED;
    if ((Ctx().travelFlags & both) != both)
        return;
    if (Ctx().travelFlags & MISSION_TRAVEL_NO_REPORT) {
        const uint32_t id = MSG_ENTER_NO_REPORT;
        Send(&id, sizeof(id));
        return;
    }
    ReadyMsg msg = { MSG_READY, Language(PREF_VALUE_LANGUAGE, false), Language(PREF_VALUE_LANGUAGE_AUDIO, true) };
    Send(&msg, sizeof(msg));
}

float MissionCliFacingToAngle (uint32_t facing) {
    return 2.0f * (float)(facing & 0xFF) * PI / 255.0f;
}

void MissionCliRequestMapLoad (uint32_t mapFileId, const float spawn[2], uint32_t facing, uint32_t loadValue) {
    ASSERT(spawn);
    if (mapFileId < CONTENT_ID_FIRST || mapFileId >= FILE_ID_MAX || (mapFileId & FILE_ID_RESERVED_BIT)) {
        LogMsg(2, "Map load of file %#x, which is no content file: reported as not loaded", mapFileId);
        const uint32_t id = MSG_MAP_NOT_LOADED;
        Send(&id, sizeof(id));
        return;
    }
    const MissionCliStandIn & s = MissionCliGetStandIn();
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(mapFileId, path);
    uint32_t loaded = 0;
    UiMsgMapLoad load = { path, s.mapId, s.map, { spawn[0], spawn[1], 0, 0 }, MissionCliFacingToAngle(facing),
        loadValue, &loaded };
    FrameBroadcastMsg(UI_MSG_MAP_LOAD, &load, nullptr);
    if (loaded)
        return;
    // The map's files are fetched again on the next entry.
    uint32_t lowest, highest;
    if (FileGetIdRange(nullptr, mapFileId, &lowest, &highest)) {
        for (uint32_t fileId : { lowest, highest })
            if (fileId >= CONTENT_ID_FIRST && !(fileId & FILE_ID_RESERVED_BIT))
                FileDelete(nullptr, fileId);
    }
    const uint32_t id = MSG_MAP_NOT_LOADED;
    Send(&id, sizeof(id));
}
