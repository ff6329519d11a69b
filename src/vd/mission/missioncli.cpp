// The mission client's least form (see missioncli.h).
#include "vd/mission/missioncli.h"
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "vd/account/accountcli.h"
#include "vd/const/constmission.h"
#include "vd/item/itemcli.h"
#include "vd/net/cli/netcli.h"

namespace {

MissionCliStandIn s_standIn;
bool              s_standInReady;
wchar_t           s_address[MISSION_CLI_ADDRESS_CHARS];
bool              s_mapPending;             // a map answer is awaited
unsigned          s_mapAnswersOwed;         // requests made whose answers have not come
const uint32_t    TERRITORY_CURRENT = (uint32_t)-3;

MissionCliStandIn & StandIn () {
    if (!s_standInReady)
        MissionCliStandInReset();
    return s_standIn;
}

// Asks the login server for the map's game server as the character to play; the answer
// connects (MissionCliOnNetEvent).
void RequestMap (uint32_t gameType, uint32_t map, uint32_t territory, uint32_t district, uint32_t value,
    bool asCharacter) {
    if (NetCliGetAuthState() != 0) {
        LogMsg(2, "Map %u asked for without a login server: no request made", map);
        return;
    }
    s_mapPending = true;
    ++s_mapAnswersOwed;
    MissionCliNoteMapRequest(true, !asCharacter);
    NetCliRequestMap(gameType, map, district, territory, asCharacter ? s_standIn.character : nullptr,
        asCharacter ? s_standIn.characterId : nullptr, nullptr, value);
}

} // namespace

MissionCliStandIn & MissionCliGetStandIn () {
    return StandIn();
}

void MissionCliStandInReset () {
    s_standIn = MissionCliStandIn {};
    s_standIn.mapId    = MISSIONS;
    s_standIn.ownMapId = MISSIONS;
    s_standIn.map      = MISSION_CLI_MAP_NONE;
    s_standInReady = true;
}

// Network results: the map answer, the game connection's result and its end.
void MissionCliOnNetEvent (const EventHandlerHdr & hdr, const void * data) {
    EventNetHdr head;
    if (!data || hdr.bytes < sizeof(head))
        return;
    MemCopy(&head, data, sizeof(head));
    if (head.key != 0 || head.bytes > hdr.bytes - sizeof(head))
        return;
    if (head.code == NET_RESULT_MAP) {
        // A request ends the one before it, whose answer still comes, cancelled: that one
        // leaves the newer request waiting. Any other answer is the newest request's.
        uint32_t error = 0;
        if (head.bytes >= sizeof(error))
            MemCopy(&error, (const uint8_t *)data + sizeof(head), sizeof(error));
        const bool superseded = error == NET_ERROR_CANCELLED && s_mapAnswersOwed > 1;
        s_mapAnswersOwed = superseded ? s_mapAnswersOwed - 1 : 0;
        // A map answer nobody waits for (a request the player cancelled) connects nowhere.
        if (superseded || !s_mapPending)
            return;
        s_mapPending = false;
    }
    MissionCliOnTravelResult(head.code, (const uint8_t *)data + sizeof(head), head.bytes);
}

void MissionCliOnUiMsg8D () {
    ++StandIn().msg8d;
}

void MissionCliSetAccountAddress (const wchar_t address[]) {
    StrCopy(s_address, address ? address : L"", ARRSIZE(s_address));
    ErrSetReplyAddress(s_address);
}

uint32_t MissionCliGetPlayerId () {
    return StandIn().playerId;
}

const wchar_t * MissionCliGetAccountAddress () {
    return s_address;
}

void MissionCliSetCharacter (const NetCliCharacterInfo & character) {
    StrCopy(StandIn().character, character.name, ARRSIZE(s_standIn.character));
    MemCopy(s_standIn.characterId, character.characterId, sizeof(s_standIn.characterId));
}

void MissionCliGetCharacter (wchar_t name[20], uint8_t characterId[16]) {
    ASSERT(name && characterId);
    StrCopy(name, StandIn().character, ARRSIZE(s_standIn.character));
    MemCopy(characterId, s_standIn.characterId, sizeof(s_standIn.characterId));
}

uint32_t MissionCliGetValue () {
    return StandIn().value;
}

uint32_t MissionCliGetMapId ()            { return StandIn().mapId; }
uint32_t MissionCliGetOwnMapId ()         { return StandIn().ownMapId; }
uint32_t MissionCliGetMap ()              { return StandIn().map; }
uint32_t MissionCliGetMapType ()          { return StandIn().mapType; }
uint32_t MissionCliGetDistrict ()         { return StandIn().district; }
uint32_t MissionCliGetDistrictLanguage () { return StandIn().districtLanguage; }

uint32_t MissionCliGameTypeFromMapType (bool flag, uint32_t mapType) {
    // {flag 0, flag non-zero} by map type; GAME_TYPES where the type has none.
    const uint32_t N = GAME_TYPES;
    static const uint8_t s_types[][2] = {
        { 5, 6 }, { 5, 6 }, { N, 1 }, { N, 10 }, { 2, N }, { 3, 4 }, { 5, 6 }, { 5, 6 }, { 3, 4 }, { 3, 4 },
        { 3, N }, { 3, 4 }, { 7, 8 }, { 0, N }, { N, 1 }, { 5, N }, { N, 6 }, { N, N }, { N, 1 }, { 15, N },
        { N, 16 },
    };
    return mapType < ARRSIZE(s_types) ? s_types[mapType][flag ? 1 : 0] : GAME_TYPES;
}

uint32_t MissionCliGetGameTypeForMap (uint32_t map) {
    const uint32_t type = ConstMissionGetClientData(map).mapType;
    return MissionCliGameTypeFromMapType(type == 2 || type == 14 || type == 18, type);
}

void MissionCliGetServerAddress (ExeAddr * out) {
    ASSERT(out);
    *out = StandIn().serverAddress;
}

uint64_t MissionCliGetServerTime () {
    return TimeGetFileTime() + (uint64_t)StandIn().serverTimeOffset;
}
bool     MissionCliIsBusy ()              { return StandIn().busy; }
bool     MissionCliIsInGame ()            { return StandIn().inGame; }
bool     MissionCliIsObserver ()          { return StandIn().observer; }

bool MissionCliIsRegionalTerritory () {
    const unsigned territory = NetCliGetAccountTerritory();
    return territory == 5 || territory == 6;
}
bool     MissionCliIsGameMaster ()        { return StandIn().gameMaster; }

uint32_t MissionCliConfigGetValue (const char name[], uint32_t defaultValue) {
    ASSERT(name);
    return defaultValue;
}

void MissionCliSetTextLanguage (unsigned language) {
    StandIn().textLanguage = language;
}

void MissionCliSetAudioLanguage (unsigned language) {
    StandIn().audioLanguage = language;
}

void MissionCliRefresh () {
    ++StandIn().refreshes;
}

bool MissionCliHasResumableGame () {
    return StandIn().resumable;
}

bool MissionCliRejoinSavedGame () {
    MissionCliStandIn & s = StandIn();
    ++s.rejoins;
    return s.resumable && s.rejoinFinds;
}

void MissionCliDeleteSavedGame () {
    MissionCliStandIn & s = StandIn();
    ++s.deletes;
    s.resumable = false;
}

void MissionCliReconnectStart () {
}

void MissionCliRequestMap (uint32_t gameType, uint32_t map, int32_t territory, uint32_t district, int32_t language) {
    MissionCliStandIn & s = StandIn();
    ++s.mapRequests;
    s.lastGameType  = gameType;
    s.lastMap       = map;
    s.lastTerritory = territory;
    s.lastDistrict  = district;
    s.lastLanguage  = language;
    if ((gameType & 0x1F) >= GAME_TYPES) {
        LogMsg(2, "RedirectMission: %d %08x", map, gameType);
        return;
    }
    RequestMap(gameType, map, (uint32_t)territory, district, (uint32_t)language, true);
}

void MissionCliRequestGuildHall (const uint32_t request[9]) {
    ASSERT(request);
    ++StandIn().guildHallRequests;
}

void MissionCliRequestOutpost () {
    ++StandIn().outpostRequests;
}

void MissionCliPrepareCreation (bool pvp) {
    MissionCliStandIn & s = StandIn();
    ++s.creations;
    s.creationPvp = pvp;
    uint32_t gameType = MissionCliGetGameTypeForMap(MISSION_CLI_CREATION_MAP);
    if (gameType >= GAME_TYPES)
        gameType = 0;
    RequestMap(gameType, MISSION_CLI_CREATION_MAP, TERRITORY_CURRENT, 0, 0, false);
}

void MissionCliContinue () {
    ++StandIn().continues;
}

void MissionCliCancelRequest () {
    ++StandIn().cancels;
    if (s_mapPending) {
        s_mapPending = false;
        MissionCliNoteMapRequest(false, false);
    }
}

void MissionCliNoteConnectionEnded () {
    MissionCliManifestReset();
    AccountCliReset();
    MissionCliGameReset();
    ItemCliReset();             // the items, bags and inventories were that server's
}
