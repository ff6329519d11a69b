// Travel requests in their least form (see uitravel.h).
#include <initializer_list>
#include "vd/ui/uitravel.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "base/rtl/str.h"
#include "vd/const/constmap.h"
#include "vd/friend/friendcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uilocal.h"

namespace {

const uint32_t MAP_TYPE_CLOSED    = 21;     // a map no request may name
const uint32_t FRIEND_STATUS_AWAY = 4;      // played as online
const uint32_t GAME_TYPE_MAP      = 1;

TravelRequest s_last = TravelMakeDefault();

} // namespace

TravelRequest TravelMakeDefault () {
    return TravelRequest { { 0, 0, 0, 0 }, 0, TRAVEL_LANGUAGE_ANY, MISSIONS, TRAVEL_TERRITORY_ANY, TRAVEL_KIND_NONE };
}

TravelRequest TravelMakeMap (uint32_t mapId) {
    TravelRequest request = TravelMakeDefault();
    request.mapId = mapId;
    request.kind = TRAVEL_KIND_MAP;
    return request;
}

TravelRequest TravelMakeMapDistrict (uint32_t mapId, uint32_t district, int32_t language, int32_t territory) {
    TravelRequest request = TravelMakeMap(mapId);
    request.district = district;
    request.language = language;
    request.territory = territory;
    return request;
}

TravelRequest TravelMakeGuildHall (const uint32_t key[4]) {
    ASSERT(key);
    TravelRequest request = TravelMakeDefault();
    MemCopy(request.key, key, sizeof(request.key));
    request.kind = TRAVEL_KIND_GUILD_HALL;
    return request;
}

bool TravelKeyIsZero (const uint32_t key[4]) {
    return !key || !(key[0] | key[1] | key[2] | key[3]);
}

void GameEnableScreens (FrameId gameFrame, bool enable) {
    for (uint32_t code : { UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, CONTROL_GAME_VIEW })
        if (FrameId child = FrameGetChild(gameFrame, code))
            FrameEnable(child, enable);
}

void UiEnterMap (FrameId gameFrame, uint32_t mapId, const uint32_t key[4], uint32_t friendStatus, uint32_t kind,
                 const NetCliCharacterInfo * character) {
    (void)kind;
    (void)character;
    UiMsgGameEntered entered = { 1, 0 };
    FrameBroadcastMsg(UI_MSG_GAME_ENTERED, &entered, nullptr);
    FriendSetStatus(friendStatus == FRIEND_STATUS_AWAY ? FRIEND_STATUS_ONLINE : friendStatus);
    // No character summary is read yet: without a map or a guild hall the server chooses.
    TravelRequest request;
    if (mapId != MISSIONS)
        request = TravelMakeMap(mapId);
    else if (!TravelKeyIsZero(key))
        request = TravelMakeGuildHall(key);
    else
        request = TravelMakeMap(0);
    if (request.kind == TRAVEL_KIND_MAP && (request.mapId >= MISSIONS || ConstMapGetType(request.mapId) == MAP_TYPE_CLOSED))
        request = TravelMakeMap(0);
    GameTravel(gameFrame, request, 0);
}

void GameTravel (FrameId gameFrame, const TravelRequest & request, uint32_t flag) {
    (void)flag;
    s_last = request;
    // In a game the party client carries the request to the game server: not yet.
    if (MissionCliIsInGame() || request.kind == TRAVEL_KIND_NONE)
        return;
    UiDestroyChild(gameFrame, UI_GAME_CHILD_TRAVEL_WAIT);
    FrameCreate(gameFrame, 0, UI_GAME_CHILD_TRAVEL_WAIT, DlgNetCancelProc, nullptr, nullptr);
    GameEnableScreens(gameFrame, false);
    switch (request.kind) {
        case TRAVEL_KIND_MAP:
            MissionCliRequestMap(GAME_TYPE_MAP, request.mapId, request.territory, request.district, request.language);
            break;
        case TRAVEL_KIND_GUILD_HALL:
            MissionCliRequestGuildHall((const uint32_t *)&request);
            break;
        case TRAVEL_KIND_OUTPOST:
            MissionCliRequestOutpost();
            break;
        default:
            LogMsg(2, "Travel request of kind %u dropped", request.kind);
            break;
    }
}

void GameTravelRepeat (FrameId gameFrame) {
    GameTravel(gameFrame, s_last, 0);
}

const TravelRequest & GameTravelGetLast () {
    return s_last;
}

void GameSendCharacterSummary (uint32_t mapId, uint32_t unused, uint32_t value) {
    (void)mapId;
    (void)unused;
    (void)value;
}

bool GameOnTravelMsg (FrameId gameFrame, uint32_t msgId, const void * data) {
    switch (msgId) {
        case UI_MSG_TRAVEL_DEFAULT_MAP:
            GameTravel(gameFrame, TravelMakeMap(TRAVEL_DEFAULT_MAP), 1);
            return true;
        case UI_MSG_TRAVEL_GUILD_HALL: {
            if (!data)
                return true;
            uint32_t key[4];
            MemCopy(key, data, sizeof(key));
            GameTravel(gameFrame, TravelMakeGuildHall(key), 1);
            return true;
        }
        case UI_MSG_TRAVEL_OWN_MAP: {
            const uint32_t own = MissionCliGetOwnMapId();
            if (own != MISSIONS)
                GameTravel(gameFrame, TravelMakeMap(own), 0);
            return true;
        }
        case UI_MSG_TRAVEL_OUTPOST: {
            TravelRequest request = TravelMakeDefault();
            request.kind = TRAVEL_KIND_OUTPOST;
            GameTravel(gameFrame, request, 1);
            return true;
        }
        case UI_MSG_TRAVEL_DISTRICT: {
            if (!data)
                return true;
            UiMsgTravelDistrict district;
            MemCopy(&district, data, sizeof(district));
            GameTravel(gameFrame, TravelMakeMapDistrict(district.map, district.district, district.language,
                district.territory), 1);
            return true;
        }
        default:
            return false;
    }
}
