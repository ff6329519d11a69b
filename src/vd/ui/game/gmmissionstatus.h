// The mission status panel: up to two status cards in a band along its upper edge (a
// server's status message, a travel or redirect notice, the game clock) and below them
// the current game's score box, shown only while neither the status message nor the
// redirect notice is up. A card carries a message, a clock that counts down, counts up
// or shows the game's running time (refreshed every 0.25 s), and up to three buttons
// whose presses go out as UI messages (or ask the server to start, for the party's
// start button). A countdown's enter button blinks from 30 seconds left.
//
// Texts, seconds and flags come from servers: a countdown of 0 seconds shows no clock, and
// a third card where two are up is logged and laid out with the others.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Panel children.
const uint32_t MISSION_STATUS_CHILD_SCORE    = 0;
const uint32_t MISSION_STATUS_CHILD_MESSAGE  = 1;
const uint32_t MISSION_STATUS_CHILD_REDIRECT = 2;
const uint32_t MISSION_STATUS_CHILD_CLOCK    = 3;

// Card children.
const uint32_t MISSION_STATUS_ITEM_ENTER     = 0;   // caption 1210
const uint32_t MISSION_STATUS_ITEM_START     = 1;   // caption 24
const uint32_t MISSION_STATUS_ITEM_REDIRECT  = 2;   // caption 63139
const uint32_t MISSION_STATUS_ITEM_CLOCK     = 3;
const uint32_t MISSION_STATUS_ITEM_TEXT      = 4;

// Card flags.
const uint32_t MISSION_STATUS_FLAG_TINT      = 0x01;
const uint32_t MISSION_STATUS_FLAG_ENTER     = 0x02;
const uint32_t MISSION_STATUS_FLAG_BLINK     = 0x04;
const uint32_t MISSION_STATUS_FLAG_START     = 0x08;
const uint32_t MISSION_STATUS_FLAG_TIP_BACK  = 0x10;
const uint32_t MISSION_STATUS_FLAG_REDIRECT  = 0x40;

// Timer types.
const uint32_t TIMER_TYPE_NONE       = 0;
const uint32_t TIMER_TYPE_COUNTDOWN  = 1;
const uint32_t TIMER_TYPE_COUNTUP    = 2;
const uint32_t TIMER_TYPE_GAME_CLOCK = 3;

// Messages.
const uint32_t MISSION_STATUS_MSG_PARTY_WAIT = 70;  // panel: value
const uint32_t MISSION_STATUS_ITEM_MSG_SET   = 70;  // card: const GmMissionStatusItem *
const uint32_t MISSION_STATUS_ITEM_MSG_FLAGS = 71;  // card: result uint32_t, the flags now
const uint32_t MISSION_STATUS_ITEM_MSG_TIME  = 72;  // card: result double, the clock's seconds

// The panel's buttons broadcast PT_UI_MSG_ENTER_BATTLE (vd/ui/game/party/party.h) and
// ATN_UI_MSG_SHOW_DETAILS with their value; the redirect button is enabled while the
// tournament window is closed (ATN_UI_MSG_IS_OPEN, ATN_UI_MSG_OPEN_CHANGED,
// vd/ui/game/tourn/atn.h).
const uint32_t UI_MSG_MISSION_STATUS_GET     = 0x100001B1;   // result: the panel's control object

// Text ids.
const uint32_t MISSION_STATUS_TEXT_PARTY_WAIT = 59834;

struct GmMissionStatusItem {
    uint32_t        clockSeconds;
    uint32_t        zero;
    uint32_t        flags;
    const wchar_t * codedText;      // null or empty: no message
    uint32_t        timerType;
    float           value;          // carried back in the button broadcasts
};

uint32_t GmMissionStatusProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmMissionStatusItemProc (const FrameMsgHdr & hdr, void * data, void * result);
// The bordered look of a card not on the tooltip background.
uint32_t GmMissionStatusBorderProc (const FrameMsgHdr & hdr, void * data, void * result);
