// The map windows of the game view: the map window (a floating dialog, and the world
// map's pop-up of the local map), the world map (the game view's child 133), and the
// helpers they, the location tags, the travel dialog and the compass share.
//
// Units: view units are pixels of a world's world map, y growing downwards; one view unit
// is 96 map units. A map's rectangle on its world map (M) is {x0, y0, x1, y1} in view
// units; M is empty when x0 >= x1 or y0 >= y1.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

struct MapPoint;

const uint32_t GM_MAP_VIEW_UNIT     = 96;       // map units per view unit
const uint32_t GM_MAP_NONE          = 877;      // no map

//============================================================================
// Windows
//============================================================================
// The world map, child 133 of the game view; create parameter: the world index (below 9).
// Message 70 with 1 as it opens, 0 as it closes.
uint32_t GmMapWorldProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GM_MAP_WORLD_MSG_SHOW = FRAME_MSG_EX;

// The map window: the game view's floating dialog "MapWindow", and with frame style
// 0x1000 the world map's pop-up of the local map (a fitted camera, a pointer to its
// anchor). Message 70 {two floats}: the anchor in the parent frame's coordinates.
// Notifies its parent 6 with a pointer to the MapPoint of a drop inside the map.
uint32_t GmMapWindowProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GM_MAP_WINDOW_STYLE_FITTED  = 0x1000;
const uint32_t GM_MAP_WINDOW_MSG_ANCHOR    = FRAME_MSG_EX;
const uint32_t GM_MAP_WINDOW_NOTIFY_DROP   = 6;

// A location tag (gmmapctllocationtag.cpp): child 8 + map id of the world map, create
// parameter its map id (below 877, asserted). Message 70 answers the map id (a uint32_t
// through the result); 71 {uint32_t 0 near, 1 far} styles it. Notifies its parent 6 for
// a click, 7 for a double click (travel at once). GmMapLocationImageProc is its icon.
uint32_t GmMapLocationTagProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmMapLocationImageProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GM_MAP_TAG_MSG_STYLE           = FRAME_MSG_EX + 1;
const uint32_t GM_MAP_TAG_NOTIFY_CLICK        = 6;
const uint32_t GM_MAP_TAG_NOTIFY_DOUBLE_CLICK = 7;

// The travel dialog (gmmapinfo.cpp): create record GmMapInfoCreate; message 70 answers
// the GmMapInfoChoice chosen so far; its Travel raises 6 to the parent (also for a port
// double-clicked in its list).
uint32_t GmMapInfoProc (const FrameMsgHdr & hdr, void * data, void * result);
const uint32_t GM_MAP_INFO_MSG_CHOICE   = FRAME_MSG_EX;
const uint32_t GM_MAP_INFO_NOTIFY_TRAVEL = 6;
struct GmMapInfoCreate {
    uint32_t mapId;
    float    point[2];                  // the map's icon in the world map's frame units
};
struct GmMapInfoChoice {
    uint32_t language;
    uint32_t district;
    uint32_t mapId;
    int32_t  territory;
};

// The travel request of UI message 0x1000017A.
struct GmTravelRequest {
    uint32_t mapId;
    int32_t  territory;
    uint32_t language;
    uint32_t district;
};

//============================================================================
// Helpers
//============================================================================
const uint32_t GM_MAP_ACCESS_TRAVEL = 0x1;
const uint32_t GM_MAP_ACCESS_ICON   = 0x2;
const uint32_t GM_MAP_ACCESS_NAME   = 0x4;

// The maps the player may sail from, appended to ports; sourceWorld < 9 (asserted). Empty
// for observers.
void     GmMapGetPortList (uint32_t sourceWorld, TArray<uint32_t> * ports);
// GM_MAP_ACCESS_* of a map (standing for its successor where its row says so); notReached
// (optional) tells whether the player has yet to reach it. A successor the game data
// lacks is logged and answers no access.
uint32_t GmMapGetAccess (uint32_t mapId, bool * notReached = nullptr);
// The map's rectangle on its world map (view units), by whether the current map is an
// outpost or a game map.
void     GmMapGetMissionRect (uint32_t mapId, uint32_t rect[4]);
// The map's icon point, or the centre of its rectangle when it has none.
void     GmMapGetIconPoint (uint32_t mapId, float out[2]);
// The active quest's map, GM_MAP_NONE without one.
uint32_t GmMapGetQuestMapId ();
// Map point to view point over the map rectangle M (every point to (M.x0, M.y0) when M
// is empty), with the current map's rectangle; and back.
void     GmMapPointToView (float out[2], const uint32_t mapRect[4], const MapPoint & point);
void     GmMapViewToPoint (MapPoint * out, const uint32_t mapRect[4], const float view[2]);
// Where a quest on another map points on this world map: +infinity for none.
void     GmMapGetQuestTarget (float out[2], const uint32_t mapRect[4], uint32_t mapId);
// 0 or 1 for the two factions of world 2's maps, 4 elsewhere; and its team colour.
uint32_t GmMapGetFaction (uint32_t mapId);
uint32_t GmMapFactionColor (uint32_t faction);
// Whether the map view draws the player's trail on a map of this kind (MissionCliGetMap)
// and row flags.
bool     GmMapShowsTrail (uint32_t mapKind, uint32_t rowFlags);
// Whether the map window draws the map's own image rather than the world map: observers,
// or a game map whose row names an image and carries flag 0x40000.
bool     GmMapImageMode ();
// Whether the explored area holds the view point's cell (32 view units); no explored
// data counts as explored, a cell outside the explored grid as unexplored.
bool     GmMapIsCellExplored (const float view[2]);
