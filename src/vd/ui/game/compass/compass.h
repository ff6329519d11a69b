// The compass: the heads-up display's round minimap (child 13 of the game view). A disc
// of COMPASS_RANGE map units around the focus agent, turned so that the camera looks
// up (north up with flag preference 92), showing the map picture, the party's strokes
// and pings, markers, agent dots, the active quest and the hero and party flags.
//
// Own messages (FrameSendMsg to the compass frame):
//   70 {FrameDragMsg of a drop on the game view}: answer (through the drag's answer
//      pointer) whether a placing mode was active; the flag goes under the point.
//   71 {const MapPoint *}: with a placing mode, the flag goes to the point (plane 0).
//   72: result 1 while a placing mode is active.
//   73 {const CompassPolyline *}: the points drawn as a polyline.
//   74 {flag 0..7, 8 cancels}: the key command of an AI flag.
//   75: every flag cleared, placing ended.
//   76: result the mode (0 party flag, 1..7 heroes, 8 none).
//   77 {flag 0..7}: result 1 when that flag is placed.
// Results are uint32_t. Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

const float    COMPASS_RANGE            = 4500;     // map units from the centre to the rim
const unsigned AI_COMMAND_FLAGS         = 8;        // 0 the party flag, 1..7 heroes; 8 none

const uint32_t COMPASS_MSG_DROP_VIEW    = FRAME_MSG_EX + 0;
const uint32_t COMPASS_MSG_DROP_MAP     = FRAME_MSG_EX + 1;
const uint32_t COMPASS_MSG_IS_PLACING   = FRAME_MSG_EX + 2;
const uint32_t COMPASS_MSG_POLYLINE     = FRAME_MSG_EX + 3;
const uint32_t COMPASS_MSG_KEY          = FRAME_MSG_EX + 4;
const uint32_t COMPASS_MSG_CLEAR_ALL    = FRAME_MSG_EX + 5;
const uint32_t COMPASS_MSG_GET_MODE     = FRAME_MSG_EX + 6;
const uint32_t COMPASS_MSG_IS_FLAG_SET  = FRAME_MSG_EX + 7;

struct CompassPolyline {
    uint32_t      count;
    const float * points;                   // count pairs of map x, y
};

uint32_t CompassProc (const FrameMsgHdr & hdr, void * data, void * result);

// The one-second pulse around a new quest marker; the score windows use it too. Create
// parameter: a pointer to the size (float). Destroys itself after a second.
uint32_t CompassQuestEffectProc (const FrameMsgHdr & hdr, void * data, void * result);
