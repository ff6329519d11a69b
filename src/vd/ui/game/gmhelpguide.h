// The help guide (floating dialog row 16): a search line that opens the web help with
// the typed text, and groups of web help links that fit the player's situation (general
// pages, the quest log, guild relations, recent maps, recent skills off the bar, the own
// professions and bar). Each group rebuilds itself on its clients' UI messages and is
// hidden while none of its links has a page; a group's expanded state outlives the
// window.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"

// Window children (GmHelpGuideProc).
const uint32_t GM_HELP_GUIDE_CHILD_SEARCH_BTN  = 0;
const uint32_t GM_HELP_GUIDE_CHILD_SEARCH_LINE = 1;
const uint32_t GM_HELP_GUIDE_CHILD_GAP         = 2;
const uint32_t GM_HELP_GUIDE_CHILD_VIEW        = 3;     // its page: GmHelpGuidePageProc

// Page children: the two frame lists of groups (item id = the group type) and their
// headings.
const uint32_t GM_HELP_GUIDE_PAGE_LIST_GENERAL = 0;     // the general pages
const uint32_t GM_HELP_GUIDE_PAGE_LIST_CONTEXT = 1;     // the rest
const uint32_t GM_HELP_GUIDE_PAGE_TEXT_GENERAL = 2;
const uint32_t GM_HELP_GUIDE_PAGE_TEXT_CONTEXT = 3;

// Group types.
enum EGmHelpGroup : uint32_t {
    GM_HELP_GROUP_QUESTS,
    GM_HELP_GROUP_GUILDS,
    GM_HELP_GROUP_MAPS,
    GM_HELP_GROUP_SKILLS,
    GM_HELP_GROUP_CHARACTER,
    GM_HELP_GROUP_GENERAL,
    GM_HELP_GROUP_TYPES
};
// Group children: the header (groups made with the style) and the list of web links.
const uint32_t GM_HELP_GROUP_STYLE_HEADER  = 0x1000;
const uint32_t GM_HELP_GROUP_CHILD_HEADER  = 0;
const uint32_t GM_HELP_GROUP_CHILD_ENTRIES = 1;
const uint32_t GM_HELP_GROUP_MSG_HAS_PAGES = 70;        // result: uint32_t
const uint32_t GM_HELP_GROUP_NOTIFY_PAGES  = 6;         // value1: 1 gained its first page, 0 lost its last
const unsigned GM_HELP_RECENT_SKILL_LINKS  = 10;

uint32_t GmHelpGuideProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmHelpGuidePageProc (const FrameMsgHdr & hdr, void * data, void * result);
// Create param: a pointer to the group type (uint32_t).
uint32_t GmHelpEntryGroupProc (const FrameMsgHdr & hdr, void * data, void * result);
// True when frame a's text sorts after b's: digit runs compare as numbers, the rest
// ignoring case.
bool     GmHelpEntrySortByText (FrameId a, FrameId b);
int      GmHelpCompareText (const wchar_t a[], const wchar_t b[]);
// The kind word of a map of the type as an outpost (kind 0) or a game map (1); 0 when the
// type has none (the entry then says text 3 and logs it).
uint32_t GmHelpMapKindText (uint32_t mapType, uint32_t mapKind);
