// The mission client's least form (see missioncli.h).
#include "vd/mission/missioncli.h"
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "vd/const/constmission.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netcli.h"

namespace {

MissionCliStandIn s_standIn;
bool              s_standInReady;
wchar_t           s_address[MISSION_CLI_ADDRESS_CHARS];

MissionCliStandIn & StandIn () {
    if (!s_standInReady)
        MissionCliStandInReset();
    return s_standIn;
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

uint32_t MissionCliGetGameTypeForMap (uint32_t map) {
    const uint32_t type = ConstMissionGetClientData(map).mapType;
    return MissionCliGameTypeFromMapType(type == 2 || type == 14 || type == 18, type);
}

uint64_t MissionCliGetServerTime () {
    return TimeGetFileTime() + (uint64_t)StandIn().serverTimeOffset;
}
bool MissionCliIsInGame () {
    // Set by the tests, or connected on a map entered with a report, not observing.
    const MissionCliContext & context = *MissionCliGetContext();
    const MissionCliStandIn & s = StandIn();
    return s.inGame || ((context.playerFlags & MISSION_PLAYER_CONNECTED) && s.map != MISSION_CLI_MAP_NONE && !s.observer
        && !(context.travelFlags & MISSION_TRAVEL_NO_REPORT));
}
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
