// Watching other games: the selection window ("ObserveSelect") and the observer panel
// ("ObserveAuto").
//
// The selection window lists the mission client's observable games in categories (see
// obpicker.h), asks for the list when it opens and every 15 s, shows a card for the
// selected game and sends one observe request at a time: the Observe button stays
// disabled from the request until UI_MSG_OBSERVE_ENDED. Its automatic option counts down
// 15 s and then observes what the program's picker chooses. Collapsed categories are
// remembered in flag preferences 27-35.
//
// The observer panel switches the observer camera (camera mode 8, client message 37,
// flag preference 24) and the hide-interface control (flag preference 25).
//
// Game thread only. Server data reaches these windows only through the mission client's
// records; a game gone from its table is skipped, never asserted on.
#pragma once
#include <cstdint>
#include <vector>
#include "engine/frame/frame.h"

// Selection window children.
const uint32_t OB_SELECT_CHILD_TITLE   = 0;
const uint32_t OB_SELECT_CHILD_LIST    = 1;
const uint32_t OB_SELECT_CHILD_EMPTY   = 2;
const uint32_t OB_SELECT_CHILD_CLOSE   = 3;
const uint32_t OB_SELECT_CHILD_OBSERVE = 4;
const uint32_t OB_SELECT_CHILD_AUTO    = 5;
const float    OB_SELECT_REFRESH_S     = 15;

// Game list: its children and messages.
const uint32_t OB_LIST_CHILD_VIEW      = 0;     // the categories' scrolling view
const uint32_t OB_LIST_CHILD_CARD      = 1;
const uint32_t OB_LIST_MSG_ADD         = 70;    // data: const MissionCliObserveInfo *
const uint32_t OB_LIST_MSG_CLEAR       = 71;
const uint32_t OB_LIST_MSG_COLLECT     = 72;    // data: ObCollect *
const uint32_t OB_LIST_MSG_REMOVE      = 73;    // value: the key
const uint32_t OB_LIST_MSG_SELECT_FIRST = 74;   // result: uint32_t key, 0 for none
const uint32_t OB_LIST_MSG_SELECTED    = 75;    // result: uint32_t key, 0 for none
const uint32_t OB_LIST_MSG_SELECT      = 76;    // value: the key to select
const uint32_t OB_COLLECT_COLLAPSED    = 1;
const uint32_t OB_COLLECT_EXPANDED     = 2;
const uint32_t OB_COLLECT_ALL          = 3;

// A category: its children (item id in the list = the category id).
const uint32_t OB_CATEGORY_CHILD_HEADER  = 0;
const uint32_t OB_CATEGORY_CHILD_ENTRIES = 1;

// The card's children and message.
const uint32_t OB_CARD_CHILD_TEAM1   = 0;
const uint32_t OB_CARD_CHILD_TEAM2   = 1;
const uint32_t OB_CARD_CHILD_VERSUS  = 2;
const uint32_t OB_CARD_CHILD_MISSION = 3;
const uint32_t OB_CARD_CHILD_TIME    = 4;
const uint32_t OB_CARD_CHILD_TABARD1 = 5;
const uint32_t OB_CARD_CHILD_TABARD2 = 6;
const uint32_t OB_CARD_CHILD_MAP     = 7;
const uint32_t OB_CARD_MSG_SHOW      = 71;      // value: the game key, 0 empties the card
const float    OB_CARD_TIMER_S       = 30;

// The automatic option.
const uint32_t OB_AUTO_CHILD_CHECK     = 0;
const uint32_t OB_AUTO_CHILD_COUNTDOWN = 1;
const uint32_t OB_AUTO_MSG_RESTART     = 70;
const uint32_t OB_AUTO_NOTIFY_DONE     = 6;
const float    OB_AUTO_COUNTDOWN_S     = 15;

// The observer panel.
const uint32_t OB_PANEL_CHILD_CAMERA  = 0;
const uint32_t OB_PANEL_CHILD_HIDE_UI = 1;
const uint32_t OB_CAMERA_MODE         = 8;

struct ObCollect {
    uint32_t                kind;           // OB_COLLECT_...
    std::vector<uint32_t> * keys;           // appended to
};

uint32_t ObSelectProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t ObAutoProc (const FrameMsgHdr & hdr, void * data, void * result);
