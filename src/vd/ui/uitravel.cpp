// Travel requests and the played character's summary (see uitravel.h).
#include <initializer_list>
#include "vd/ui/uitravel.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "base/rtl/str.h"
#include "net/gamelib/gamelib.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/composite/composite.h"
#include "vd/const/constmission.h"
#include "vd/friend/friendcli.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/param/param.h"
#include "vd/party/partycli.h"
#include "vd/ui/char/uichsummary.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uilocal.h"

namespace {

const uint32_t MAP_TYPE_CLOSED    = 21;     // a map no request may name
const uint32_t FRIEND_STATUS_AWAY = 4;      // played as online
const uint32_t MAP_TYPE_GUILD_HALL = 4;
const uint32_t PROFESSION_LAST    = 10;
const uint32_t GUILD_STATUS_MEMBER = 40;
const unsigned CHAR_APPEARANCE_RACE = 4;    // the chapter index
const uint32_t SUMMARY_FIELD_MAX  = 0xFFFF; // composite ids and dyes are stored in 16 bits
const uint32_t SUMMARY_LEVEL_MAX  = 31;     // the level is stored in 5 bits
const unsigned SUMMARY_GROWTH     = 256;

// Starts with kind none, so a repeat before the first request asks for nothing.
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
    // The size comes from the member array, 16 bytes. The parameter is a plain pointer despite its
    // [4], so sizeof(key) would give the size of a pointer.
    MemCopy(request.key, key, sizeof(request.key));
    request.kind = TRAVEL_KIND_GUILD_HALL;
    return request;
}

bool TravelKeyIsZero (const uint32_t key[4]) {
    // A null key counts as zero. The words are or-ed together, so one set bit in one of them makes
    // the key non-zero.
    return !key || !(key[0] | key[1] | key[2] | key[3]);
}

void GameEnableScreens (FrameId gameFrame, bool enable) {
    for (uint32_t code : { UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, CONTROL_GAME_VIEW })
        if (FrameId child = FrameGetChild(gameFrame, code))
            FrameEnable(child, enable);
}

// Takes the first source that names a place: the map given, the key given, the reset flag (map 0),
// the start map parameter, the summary's guild key, then the summary's map. Map 0 leaves the
// choice to the server.
void UiEnterMap (FrameId gameFrame, uint32_t mapId, const uint32_t key[4], uint32_t friendStatus, uint32_t kind,
                 const NetCliCharacterInfo * character) {
    UiMsgGameEntered entered = { 1, 0 };
    FrameBroadcastMsg(UI_MSG_GAME_ENTERED, &entered, nullptr);
    FriendSetStatus(friendStatus == FRIEND_STATUS_AWAY ? FRIEND_STATUS_ONLINE : friendStatus);
    (void)kind;
    CCharSummary summary;
    // The size is tested before Unpack gets the bytes. A missing, oversized or unreadable summary
    // leaves read false; its fields are then not used, and the last choice becomes map 0.
    const bool read = character && character->summaryBytes <= NET_SUMMARY_BYTES
        && summary.Unpack(character->summaryBytes, character->summary, nullptr);
    const uint32_t switchMap = ParamGetValue(PARAM_VALUE_START_MAP);
    TravelRequest request;
    if (mapId != MISSIONS)
        request = TravelMakeMap(mapId);
    else if (!TravelKeyIsZero(key))
        request = TravelMakeGuildHall(key);
    else if (ParamGetFlag(PARAM_FLAG_RESETMAP))
        request = TravelMakeMap(0);
    else if (switchMap != 0 && switchMap != MISSIONS)
        request = TravelMakeMap(switchMap);
    else if (read && summary.HasGuildKey())
        request = TravelMakeGuildHall(summary.m_guildKey);
    else if (read && summary.m_mapId < MISSIONS) {
        int32_t territory, language;
        UiGetPreferredDistrict(summary.m_mapId, &territory, &language);
        // A preferred territory that does not go with the account's is dropped together with the
        // language, and the request goes out for any district of the map.
        if (GameTerritoryIsCompatible((int)NetCliGetAccountTerritory(), territory))
            request = TravelMakeMapDistrict(summary.m_mapId, 0, language, territory);
        else
            request = TravelMakeMap(summary.m_mapId);
    }
    else
        request = TravelMakeMap(read ? summary.m_mapId : 0);
    // Maps past the table (a stored summary's or a switch's) and closed maps: the server chooses.
    if (request.kind == TRAVEL_KIND_MAP && (request.mapId >= MISSIONS || ConstMissionGetClientData(request.mapId).mapType == MAP_TYPE_CLOSED))
        request = TravelMakeMap(0);
    // A guild hall request arrives here with mapId still at MISSIONS. The kind test above is what
    // keeps it from being replaced by map 0.
    GameTravel(gameFrame, request, 0);
}

// In a game the party client carries the request, together with flag, and no dialog opens.
// Otherwise a wait dialog goes up, the screens are disabled and the mission client asks; flag is
// not used on that path.
void GameTravel (FrameId gameFrame, const TravelRequest & request, uint32_t flag) {
    if (FrameGetChild(gameFrame, UI_GAME_CHILD_PREGAME))
        FrameReleaseModels();
    // The copy is taken before the kind is looked at, so a request of kind none replaces the last
    // one too. From GameTravelRepeat, request is s_last itself and the assignment changes nothing.
    s_last = request;
    if (MissionCliIsInGame()) {
        switch (request.kind) {
            case TRAVEL_KIND_GUILD_HALL:
                PartyCliTransferGuid(request.key, flag);
                break;
            case TRAVEL_KIND_MAP:
                // The language is cut to 8 bits here: -1, any language, goes out as 255. The
                // pre-game path below passes the signed value unchanged.
                PartyCliTransferMap(request.mapId, request.territory, request.district, (uint8_t)request.language,
                    flag);
                break;
            case TRAVEL_KIND_OUTPOST:
                PartyCliTransferKind(flag);
                break;
            default:
                break;
        }
        return;
    }
    // A request that asks for nothing must not leave the screens disabled behind a wait
    // that no answer ends.
    if (request.kind > TRAVEL_KIND_OUTPOST)
        return;
    // Removes a wait dialog left by an earlier request, so that its child code is free for the new
    // one.
    UiDestroyChild(gameFrame, UI_GAME_CHILD_TRAVEL_WAIT);
    FrameCreate(gameFrame, 0, UI_GAME_CHILD_TRAVEL_WAIT, DlgNetCancelProc, nullptr, nullptr);
    GameEnableScreens(gameFrame, false);
    switch (request.kind) {
        case TRAVEL_KIND_MAP: {
            // A map id of MISSIONS or above is not looked up; it is sent with GAME_TYPES in place
            // of a type.
            const uint32_t gameType = request.mapId < MISSIONS ? MissionCliGetGameTypeForMap(request.mapId) : GAME_TYPES;
            MissionCliRequestMap(gameType, request.mapId, request.territory, request.district, request.language);
            break;
        }
        case TRAVEL_KIND_GUILD_HALL:
            // Works because key is the first member of TravelRequest, so the request's address is
            // also that of the key's four words. Moving the field would send other data.
            MissionCliRequestGuildHall((const uint32_t *)&request);
            break;
        case TRAVEL_KIND_OUTPOST:
            MissionCliRequestOutpost();
            break;
        default:
            break;
    }
}

void GameTravelRepeat (FrameId gameFrame) {
    // Goes out with flag 0, whatever flag the request was first issued with.
    GameTravel(gameFrame, s_last, 0);
}

const TravelRequest & GameTravelGetLast () {
    return s_last;
}

// Collects the look and items from the composite, then the place, then the controlled agent's
// data, and packs and sends the result. A mapId of MISSIONS makes it read the current map itself,
// and value is then replaced by that map's.
void GameSendCharacterSummary (uint32_t mapId, uint32_t unused, uint32_t value) {
    (void)unused;
    CompositeSummary composite;
    if (!CompositeGetSummary(nullptr, &composite))
        return;
    const uint32_t profession = CharCliAppearanceDecode(CHAR_APPEARANCE_PROFESSION, composite.appearance);
    if (profession > PROFESSION_LAST) {
        LogMsg(2, "Character summary profession invalid");
        return;
    }
    uint32_t ids[CHAR_SUMMARY_ITEMS], dyes[CHAR_SUMMARY_ITEMS];
    uint8_t extras[CHAR_SUMMARY_ITEMS] = {};
    unsigned items = 0;
    for (unsigned i = 0; i < composite.count && i < COMPOSITE_SUMMARY_ITEMS; ++i) {
        const uint32_t id = composite.compositeId[i], dye = composite.dyeColor[i];
        // One invalid item drops the whole summary. Ids and dyes above 65535 would not fit their
        // 16-bit fields.
        if (!CompositeIsItem(id) || id > SUMMARY_FIELD_MAX || dye > SUMMARY_FIELD_MAX) {
            LogMsg(2, "Character summary item invalid");
            return;
        }
        // The loop goes on instead of ending here: items past the room are still validated, so an
        // invalid one among them still stops the send.
        if (items == CHAR_SUMMARY_ITEMS) {
            LogMsg(2, "Character summary item %u past the %u kept", id, CHAR_SUMMARY_ITEMS);
            continue;
        }
        ids[items] = id;
        extras[items] = (uint8_t)composite.dyeTint[i];
        // The index moves last, so that the id, extra and dye of an item share one slot.
        dyes[items++] = dye;
    }
    // The flag that lets the pre-game show a character's hidden parts: set when the
    // character is not in a game map.
    uint32_t visFlag = 0;
    uint32_t guildKey[4] = {};
    if (mapId == MISSIONS) {
        mapId = MissionCliGetMapId();
        if (mapId == MISSIONS)
            return;
        const uint32_t type = MissionCliGetMapType();
        if (MissionCliGetMap() != MISSION_CLI_MAP_GAME && type != 0)
            visFlag = 1;
        GuildCliStatus guild;
        GuildCliGetStatus(&guild);
        // UiEnterMap tries the stored guild key before the stored map, so the key is filled in
        // only in a guild hall and with a guild status that passes these tests; otherwise it stays
        // zero.
        if (type == MAP_TYPE_GUILD_HALL && guild.status >= GUILD_STATUS_MEMBER && guild.counter && !guild.flag4)
            MemCopy(guildKey, guild.record, sizeof(guildKey));
        value = MissionCliGetMapValue();
    }
    else
        visFlag = 1;
    // The controlled character's secondary profession and PvP flag as the server gave them,
    // its level as shown; an unknown one is stored as none.
    const uint32_t agent = CharCliAgentGetControlled();
    const uint32_t secondary = agent ? CharCliAgentGetSecondaryProfession(agent) : 0;
    const uint32_t level = agent ? AvGetCharLevel(agent) : 0;
    CCharSummary summary;
    // Level 31 is kept and 32 is stored as 0; likewise a secondary profession of 11 becomes 0.
    // Without a controlled agent the PvP flag, secondary profession and level are 0.
    summary.Update(agent ? CharCliAgentIsPvp(agent) : 0, 1, mapId, value, guildKey, composite.appearance,
        CharCliAppearanceDecode(CHAR_APPEARANCE_RACE, composite.appearance), items, ids, dyes, extras,
        secondary <= PROFESSION_LAST ? secondary : 0, level <= SUMMARY_LEVEL_MAX ? level : 0, visFlag);
    TArray<uint8_t> bytes(SUMMARY_GROWTH);
    summary.Pack(&bytes);
    wchar_t name[NET_NAME_CHARS];
    uint8_t characterId[16];
    MissionCliGetCharacter(name, characterId);
    UiGetNetCalls().playCharacter(name, characterId, bytes.Count(), bytes.Ptr());
}

// True means that the message was a travel message, not that a request went out: null data or a
// missing own map returns true with nothing issued.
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
