// The feat board: the game view's floating dialog "FeatBoard" (FeatBoardProc). It shows one feat's description and its three
// ranking lists on tabs (list types 0, 1 and 2), each entry a medal or a rank number, a
// value and a name, with a tooltip of the medal, the map, the rank line and the member
// names for entries that have details.
//
// The game view opens it and sends 0x10000042 {agent id, feat index}; while open it
// follows that message itself, asks the mission client for the shown list and asks
// again every 30 seconds (the mission client answers from its table within a minute of
// the list's completion, else asks the server), and fills a tab when its list arrives
// (0x10000084). A feat index past the feat table is logged and ignored; a name that is
// no valid coded string is logged and left blank; at most 8 member names are laid out.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

uint32_t FeatBoardProc (const FrameMsgHdr & hdr, void * data, void * result);

const uint32_t FEAT_TYPES             = 3;
const uint32_t FEAT_NONE              = 13;             // the board's feat before the first show
const float    FEAT_BOARD_REFRESH_S   = 30.0f;
const unsigned FEAT_DETAIL_NAMES      = 8;

// Children of the board and of a tab page.
const uint32_t FEAT_BOARD_CHILD_DESC  = 0;
const uint32_t FEAT_BOARD_CHILD_TABS  = 1;
const uint32_t FEAT_LIST_CHILD_HEADER = 0;
const uint32_t FEAT_LIST_CHILD_LIST   = 1;

// A list type's tab text and its page's header text; 100298 for any other type.
uint32_t FeatGetTypeTextId (uint32_t type);
uint32_t FeatGetTypeHeaderTextId (uint32_t type);

// The tip's side for an entry whose centre lies at x on a root of rootWidth: an entry
// right of the middle opens its tip to the left. {anchor, align} as FrameSetTipOptions
// takes them.
struct FeatTipSide {
    uint32_t anchor;
    uint32_t align;
};
FeatTipSide FeatEntryTipSide (float x, float rootWidth);

// Where the detail's member names go: for each name its left edge and line (0 the first),
// and whether the separator before it shows. Names of the given widths flow from x = 0
// in a width of `width`; a name that does not fit after the previous one's separator
// starts a new line and its separator is hidden.
struct FeatNamePlace {
    float    x;
    unsigned line;
    bool     separator;
};
void FeatDetailFlowNames (const float widths[], unsigned count, float width, FeatNamePlace * places);

#ifdef VD_TEST_BUILD
// An entry of a tab as a test sees it.
struct FeatEntryProbe {
    uint32_t rank;
    uint32_t medal;         // the medal image, 0xFFFFFFFF for a rank text
    bool     shaded;        // its last content build added the row shade
    bool     hasTip;
};
struct FeatBoardProbe {
    uint32_t       feat;
    uint32_t       shownType;       // the selected tab
    unsigned       entries[FEAT_TYPES];
    FeatEntryProbe entry[FEAT_TYPES][16];
};
bool    FeatBoardProbeForTests (FrameId board, FeatBoardProbe * out);
FrameId FeatBoardEntryForTests (FrameId board, uint32_t type, uint32_t rank);
void    FeatBoardSelectTabForTests (FrameId board, uint32_t type);
#endif
