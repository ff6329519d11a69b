// Travel requests: every way of entering a map goes through the Game frame, which turns
// it into one TravelRequest, keeps a copy to repeat it, and asks the game server (in a
// game) or the login server through the mission client (from the pre-game screens).
//
// A request of kind 3 (none) asks for nothing: from the pre-game it opens no wait
// dialog. A character summary whose profession or items are not valid is logged and
// not sent.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct NetCliCharacterInfo;

const uint32_t TRAVEL_KIND_GUILD_HALL = 0;
const uint32_t TRAVEL_KIND_MAP        = 1;
const uint32_t TRAVEL_KIND_OUTPOST    = 2;
const uint32_t TRAVEL_KIND_NONE       = 3;
const int32_t  TRAVEL_TERRITORY_ANY   = -3;
const int32_t  TRAVEL_LANGUAGE_ANY    = -1;
const uint32_t TRAVEL_DEFAULT_MAP     = 549;     // UI_MSG_TRAVEL_DEFAULT_MAP's

// Nine u32 words, 36 bytes.
struct TravelRequest {
    uint32_t key[4];        // a guild hall's; all zero: none
    uint32_t district;      // 0: any
    int32_t  language;
    uint32_t mapId;         // 877: none
    int32_t  territory;
    uint32_t kind;
};
static_assert(sizeof(TravelRequest) == 36, "a travel request is nine words");

TravelRequest TravelMakeDefault ();
TravelRequest TravelMakeMap (uint32_t mapId);
TravelRequest TravelMakeMapDistrict (uint32_t mapId, uint32_t district, int32_t language, int32_t territory);
TravelRequest TravelMakeGuildHall (const uint32_t key[4]);
bool          TravelKeyIsZero (const uint32_t key[4]);

// Plays a character: builds its request (the map, else the guild hall, ...) and issues it.
void UiEnterMap (FrameId gameFrame, uint32_t mapId, const uint32_t key[4], uint32_t friendStatus, uint32_t kind,
         const NetCliCharacterInfo * character);
// Issues a request and keeps its copy (flag: the game server's flag word).
void GameTravel (FrameId gameFrame, const TravelRequest & request, uint32_t flag);
// Repeats the last request issued.
void GameTravelRepeat (FrameId gameFrame);
const TravelRequest & GameTravelGetLast ();
// Sends the controlled character's summary for a map (877: the current one).
void GameSendCharacterSummary (uint32_t mapId, uint32_t unused, uint32_t value);
// FrameEnable on the Game frame's children 3, 5 and 6.
void GameEnableScreens (FrameId gameFrame, bool enable);
// The Game frame's travel messages (UI_MSG_TRAVEL_*): true when msgId was one.
bool GameOnTravelMsg (FrameId gameFrame, uint32_t msgId, const void * data);
