// What the feat board's files share (feat.h).
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/ui/game/feat/feat.h"

// Tab page messages.
const uint32_t FEAT_LIST_MSG_ADD   = 70;    // const MissionCliFeatEntry *
const uint32_t FEAT_LIST_MSG_CLEAR = 71;

const uint32_t FEAT_BOARD_MSG_GET_FEAT = 80;   // result: uint32_t, FEAT_NONE before the first show

uint32_t FeatBoardSelectedType (FrameId board);
FrameId  FeatBoardPage (FrameId board, uint32_t type);     // the tab's list page

// What an entry tells of itself.
const uint32_t FEAT_ENTRY_MSG_STATE = 80;       // result: FeatEntryState
struct FeatEntryState {
    uint32_t rank;
    uint32_t shaded;    // its last content build of layer 0 added the row shade
};

// The tooltip's create parameter.
struct FeatDetailParam {
    uint32_t feat;
    uint32_t type;
    uint32_t rank;
};

const uint32_t FEAT_TEXT_COLOR   = 0xFFF0F0F0;
const uint32_t FEAT_TEXT_NUMBER  = 4;
const uint32_t FEAT_TEXT_LITERAL = 8;
const uint32_t FEAT_TEXT_RANK    = 27505;

uint32_t FeatListProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t FeatEntryProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t FeatDetailProc (const FrameMsgHdr & hdr, void * data, void * result);

// The entry's name, or null (logged) when the server's text is no valid coded string.
const wchar_t * FeatCheckedName (const wchar_t text[], uint32_t feat, uint32_t rank);

#ifdef VD_TEST_BUILD
bool FeatEntryProbeForTests (FrameId entry, FeatEntryProbe * out);
#endif
