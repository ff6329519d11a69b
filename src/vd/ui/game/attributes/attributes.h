// The attribute list and the Attributes window.
//
// AttribListProc lists one agent's attributes, a row each (form "Attributes-ListItem":
// BtnDec, BtnInc, Level, Name). The rows' buttons ask the character client to lower or
// raise a rank by one; the client predicts the change at once and broadcasts it, which
// the rows follow. The list follows attributes gained (0x10000030) and lost
// (0x1000002D) and rebuilds when the agent's professions change. Message 70 sets the
// agent (0 none).
//
// AttribFrameProc is the Attributes window (floating dialog "Attributes"): the
// controlled character's portrait, name and professions, an experience bar with two
// statistics and three pages (factions, titles, account), the page shown first being
// the one shown last this run. Its only requests are the displayed title's (94, 95).
//
// Game thread only. A row or button without its {agent, attribute} record, or an
// attribute of 51 or more, asserts (the owner's fault); server data never does.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

struct CharCliAttribEntry;
struct CharCliTitle;

const uint32_t ATTRIB_LIST_MSG_SET_AGENT = 70;      // data: the agent id
const uint32_t ATTRIB_LIST_CHILD_VIEW    = 0;

// Children of a row, of a rank button and of the level.
const uint32_t ATTRIB_ROW_CHILD_DEC      = 0;
const uint32_t ATTRIB_ROW_CHILD_INC      = 1;
const uint32_t ATTRIB_ROW_CHILD_LEVEL    = 2;
const uint32_t ATTRIB_ROW_CHILD_NAME     = 3;
const uint32_t ATTRIB_BTN_CHILD_BUTTON   = 0;
const uint32_t ATTRIB_LEVEL_CHILD_TEXT   = 0;

// The create record of rows, rank buttons and levels.
struct AttribRowParam {
    uint32_t agent;
    uint32_t attrib;
};

uint32_t AttribListProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribListItemProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribBtnDecProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribBtnIncProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribBtnDrawProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribLevelProc (const FrameMsgHdr & hdr, void * data, void * result);

// What a rank button shows for the agent's attribute: the decrease button's refund or
// the increase button's cost as its label.
struct AttribBtnLook {
    bool     shown;
    bool     enabled;
    uint32_t label;
};
AttribBtnLook AttribBtnGetLook (uint32_t agent, uint32_t attrib, bool increase);

// The rank a level shows (the modified rank, 0 below 0) and its colour against the
// bought rank: red below, blue above, white equal.
const uint32_t ATTRIB_LEVEL_COLOR_BELOW = 0xFFE65046;
const uint32_t ATTRIB_LEVEL_COLOR_ABOVE = 0xFF4BB3F6;
const uint32_t ATTRIB_LEVEL_COLOR_EQUAL = 0xFFF0F0F0;
uint32_t AttribLevelShownRank (const CharCliAttribEntry & entry);
uint32_t AttribLevelColor (const CharCliAttribEntry & entry);
