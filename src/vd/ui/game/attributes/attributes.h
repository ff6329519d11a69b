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
struct CharCliTitleTier;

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

//===========================================================================
// The Attributes window
//===========================================================================
const uint32_t ATTRIB_FRAME_CHILD_STATS       = 0;
const uint32_t ATTRIB_FRAME_CHILD_DOLL        = 1;
const uint32_t ATTRIB_FRAME_CHILD_PAGES       = 2;
const uint32_t ATTRIB_FRAME_CHILD_NAME        = 3;
const uint32_t ATTRIB_FRAME_CHILD_PROFESSIONS = 4;
const int32_t  ATTRIB_PAGE_ACCOUNT            = 0;
const int32_t  ATTRIB_PAGE_FACTIONS           = 1;
const int32_t  ATTRIB_PAGE_TITLES             = 2;
const uint32_t ATTRIB_STATS_CHILD_BAR         = 0;
const uint32_t ATTRIB_STATS_CHILD_LEVEL       = 1;
const uint32_t ATTRIB_STATS_CHILD_POINTS      = 2;
// The account page: the name line, the second line, the section title, the word count;
// and any page's list view.
const uint32_t ATTRIB_ACCOUNT_CHILD_NAME      = 1;
const uint32_t ATTRIB_ACCOUNT_CHILD_LINE2     = 2;
const uint32_t ATTRIB_ACCOUNT_CHILD_TITLE     = 3;
const uint32_t ATTRIB_ACCOUNT_CHILD_WORDS     = 4;
const uint32_t ATTRIB_PAGE_CHILD_VIEW         = 0;
const uint32_t ATTRIB_ROW_MSG_EDGES           = 70;     // value: ATTRIB_EDGE_* bits
const uint32_t ATTRIB_EDGE_FIRST              = 0x1;
const uint32_t ATTRIB_EDGE_LAST               = 0x2;
const uint32_t ATTRIB_FACTION_CHILD_BAR       = 2;
const uint32_t ATTRIB_FACTION_CHILD_GAP       = 0;
const uint32_t ATTRIB_TITLE_CHILD_CHECK       = 0;
const uint32_t ATTRIB_TITLE_CHILD_BAR         = 2;
const uint32_t ATTRIB_TITLE_CHILD_TIER        = 3;
const unsigned ATTRIB_FACTIONS                = 4;

uint32_t AttribFrameProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribStatsProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribFactionsProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribFactionRowProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribTitlesProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribTitleRowProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t AttribAccountPageProc (const FrameMsgHdr & hdr, void * data, void * result);

// The experience bar: e's place within its level's bracket (1 of 1 past the last
// level) and the experience still to go. An experience outside the bracket the client
// gives (server data) is logged and clamped into it.
struct AttribExperienceBar {
    uint32_t maximum;
    uint32_t value;
    uint32_t toGo;
};
AttribExperienceBar AttribExperienceBarGet (uint32_t experience);

// Faction rows 0, 1 and 3 show in a world of field value 2 or once any of their totals
// (statistics 2, 4, 6) is earned; row 2 always.
bool AttribFactionsAllShown (uint32_t world, uint32_t total0, uint32_t total1, uint32_t total3);
// The edge bits of count rows by which are shown: first and last shown; 0 for hidden.
void AttribEdgeFlags (const bool shown[], unsigned count, uint32_t flags[]);

// A title track as the window reads it from the character client's title row (word 0
// the current tier, word 1 the points, words 2-6 flags, tier start, next tier, next
// threshold and the least tier shown; the row's texts the progress and tip formats).
const uint32_t ATTRIB_TITLE_TENTHS   = 0x1;
const uint32_t ATTRIB_TITLE_BOTH     = 0x3;     // both bits: the label shows points and next threshold
const uint32_t ATTRIB_TITLE_COMPLETE = 0xFFFFFFFF;
struct AttribTitleTrack {
    uint32_t        flags;
    uint32_t        points;
    uint32_t        tier;
    uint32_t        tierStart;
    uint32_t        nextTier;
    uint32_t        nextThreshold;
    uint32_t        minTier;
    const wchar_t * progressFormat;
    const wchar_t * tipFormat;
};
bool   AttribTitleTrackGet (uint32_t title, AttribTitleTrack * track);
// Progress toward the next tier in [0, 1] where the data allows: the differences taken
// unsigned, then divided as reals (a tier whose start is its next threshold reads 1).
double AttribTitleProgress (const AttribTitleTrack & track);
// The title order: true when a sorts before b. tierA/tierB are the current tiers'
// records (null when never described: no rank).
bool   AttribTitleBefore (const AttribTitleTrack & a, const CharCliTitleTier * tierA, const AttribTitleTrack & b,
           const CharCliTitleTier * tierB);
