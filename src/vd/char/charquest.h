// The quest log and what the player knows of the world maps, as the game server reports
// them: quests with their texts and markers, the active quest, the completed quests and
// the quest-log missions; map markers, the five mission bit sets, the explored area of
// the current world map, the focus point, minimap drawings and pings, and sounds the
// server plays at map points or on agents. The quest log, map, compass and world-map
// windows read them here and hear of every change through the interface messages below.
//
// Server data that breaks the protocol (a quest or marker the server never made, ids
// past the caps, an explored area of impossible size) is logged and dropped.
//
// Threads: the game thread.
#pragma once
#include <cstdint>
#include "vd/char/charcli.h"

//============================================================================
// Quest log
//============================================================================
const uint32_t CHAR_CHALLENGE_FLAG_DESC_FILLED = 0x1;     // the description has arrived
const uint32_t CHAR_CHALLENGE_FLAG_MARKED      = 0x2;     // a marker message arrived
const uint32_t CHAR_QUEST_NONE                 = 0xFFFFFFFF;
const uint32_t CHAR_MAP_NONE                   = 877;

// The quest view (a CharCliQuestMarker: quest, marker x, y, plane, reserved word, marker
// map, flags) goes with these.
const uint32_t CHAR_UI_MSG_QUEST_ADDED        = 0x10000149;
const uint32_t CHAR_UI_MSG_QUEST_DESCRIBED    = 0x1000014A;
const uint32_t CHAR_UI_MSG_QUEST_ACTIVATED    = 0x1000014E;
const uint32_t CHAR_UI_MSG_QUEST_MARKED       = 0x1000014F;
// {quest} (a uint32_t).
const uint32_t CHAR_UI_MSG_QUEST_REMOVED      = 0x1000014D;
// The completion notices the game view shows (GmQuestCompleteProc), one range in this
// order: a quest completed (a CharCliNoticeView of the notice's three values; the second
// message's rewards are told in chat too), a mission completed with a medal (CharCliNotice,
// charcli.h) or without one (CharCliNoticeView2, charcli.h), a location reached (a
// CharCliNoticeView).
const uint32_t CHAR_UI_MSG_QUEST_COMPLETE        = 0x10000150;
const uint32_t CHAR_UI_MSG_QUEST_COMPLETE_POSTED = 0x10000151;
const uint32_t CHAR_UI_MSG_MISSION_MEDAL         = 0x10000152;
const uint32_t CHAR_UI_MSG_MISSION_DONE          = 0x10000153;
const uint32_t CHAR_UI_MSG_LOCATION_REACHED      = 0x10000154;
// A CharCliQuestMissionView, then {id} (a uint32_t) for the flag and the new name.
const uint32_t CHAR_UI_MSG_QUEST_MISSION_ADDED   = 0x10000155;
const uint32_t CHAR_UI_MSG_QUEST_MISSION_FLAGGED = 0x10000156;
const uint32_t CHAR_UI_MSG_QUEST_MISSION_RENAMED = 0x10000157;

// A notice's parameters: n is 1 when any of the three values is non-zero, else 0 with
// no entries. An entry (CharCliNoticeEntry, charcli.h) is {4, a, c, b}.
struct CharCliNoticeView {
    uint32_t                   reserved;
    uint32_t                   count;
    const CharCliNoticeEntry * entries;
};

struct CharCliQuestMissionView {
    uint32_t        id;
    const wchar_t * name;
    uint32_t        value;
};

struct CharCliQuestInfo {
    const wchar_t * name;           // empty strings when the server sent none
    const wchar_t * objective;
    uint32_t        flags;
};
struct CharCliQuestDescription {
    const wchar_t * desc;
    const wchar_t * desc2;
    const wchar_t * extra;
    uint32_t        value;
};

// The quest at the cursor (which moves on), CHAR_QUEST_NONE past the last; ascending ids.
uint32_t CharCliQuestEnum (unsigned * cursor);
// The quest must be in the log (asserted). Strings stay valid until the quest changes.
void     CharCliQuestGetInfo (uint32_t quest, CharCliQuestInfo * out);
// False (out untouched) until the description arrived.
bool     CharCliQuestGetDescription (uint32_t quest, CharCliQuestDescription * out);
// The active quest's id, marker and marker map, each output optional; without one 0,
// no marker (x, y +infinity) and CHAR_MAP_NONE, and false.
bool     CharCliQuestGetActive (uint32_t * quest, CharCliPoint * marker, uint32_t * map);
// The completed quests: bit q of the words is quest q.
const uint32_t * CharCliGetCompletedQuests (unsigned * words);
// The quest-log missions by ascending id, as the quests.
uint32_t CharCliQuestMissionEnum (unsigned * cursor);
// The mission must be present (asserted); name empty when none.
void     CharCliQuestMissionGetInfo (uint32_t id, CharCliQuestMissionView * out);

//============================================================================
// Map knowledge
//============================================================================
// Explored area changed: no data.
const uint32_t CHAR_UI_MSG_EXPLORED_MARKED  = 0x1000008E;
// A marker changed: its id as the data (the value itself, not a pointer to it).
const uint32_t CHAR_UI_MSG_MARKER_CHANGED   = 0x1000008F;
// {drawer, value, count, pointer to count CharCliMinimapKnot}.
const uint32_t CHAR_UI_MSG_MINIMAP_DRAW     = 0x1000009C;
// A CharCliMinimapKnot then the value (three words).
const uint32_t CHAR_UI_MSG_MINIMAP_PING     = 0x1000009D;
// The focus point's four words (a CharCliPoint).
const uint32_t CHAR_UI_MSG_QUEST_FOCUS      = 0x1000009F;
// {map, value} of mission bit set 4: a map was unlocked.
const uint32_t CHAR_UI_MSG_MAP_UNLOCKED     = 0x100000C0;
// Mission bit sets changed: no data.
const uint32_t CHAR_UI_MSG_MISSION_BITS     = 0x100000C5;

struct CharCliMinimapKnot { int32_t x, y; };
struct CharCliMinimapDrawView {
    uint32_t                   drawer;
    uint32_t                   value;
    uint32_t                   count;
    const CharCliMinimapKnot * knots;
};
struct CharCliMinimapPingView {
    int32_t  x;
    int32_t  y;
    uint32_t value;
};

// A copy of a marker row; name valid until the marker changes.
struct CharCliMarkerView {
    uint32_t        markerId;
    float           x;
    float           y;
    uint32_t        plane;
    uint32_t        reserved;
    uint32_t        kind;
    uint32_t        param1;
    uint32_t        param2;
    const wchar_t * name;
};
// False with out zeroed for an id beyond the table or an empty row.
bool CharCliMarkerGet (uint32_t markerId, CharCliMarkerView * out);
// The next marker at or after the cursor (which moves past it); false at the end.
bool CharCliMarkerEnum (unsigned * cursor, CharCliMarkerView * out);

// Mission bit sets 1, 3 and 4 (0 and 2: charcli.h); a map past a set's words is clear.
const uint32_t * CharCliGetMissionBits1 (unsigned * words);
const uint32_t * CharCliGetMissionBits3 (unsigned * words);
const uint32_t * CharCliGetMissionBits4 (unsigned * words);
// Mission bit set 5: the map windows read it, but no message of the character client
// fills it (its messages carry sets 0 to 4), so every bit is clear (0 words).
const uint32_t * CharCliGetMissionBits5 (unsigned * words);
// (bit of set 2) x 2 + (bit of set 3); CharCliTestMissionBits01 likewise for 0 and 1.
unsigned CharCliTestMissionBits23 (uint32_t map);

// The explored area of the current world map: bit (x + y * width) is cell (x, y), least
// significant bit first; width / 32 * height words.
const uint32_t * CharCliGetMapBits (unsigned * words);
void             CharCliGetMapDims (uint32_t dims[2]);
// The focus point of the map window and compass (x, y +infinity when none).
void             CharCliGetQuestMarker (CharCliPoint * out);

// Decodes a compressed explored area of width x height cells (width a multiple of 32)
// into words, which hold width / 32 * height cleared words. Bands of 16 rows, each a u16
// byte length and then alternating clear and set runs; a run's length sums bytes up to
// the first below 255, and runs after a band's first are one longer. A word is stored
// only once all its 32 cells are covered. Never reads or writes out of bounds.
void CharCliExploredDecode (const uint8_t data[], size_t bytes, unsigned width, unsigned height, uint32_t words[]);

// What asks the download layer for content files (DownloadFiles when null); for tests.
typedef void (* CharCliFilesProc) (unsigned count, const uint32_t ids[], unsigned flags);
void CharCliSetFilesProc (CharCliFilesProc proc);
