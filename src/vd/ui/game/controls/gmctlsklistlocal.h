// The skill list's parts (gmctlsklist.h): its groups and entries, the icon grid, the
// grouping strategies and the toolbar buttons. Shared by the list's files and its tests.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "vd/ui/game/controls/gmctlsklist.h"

//===========================================================================
// Grouping strategies
//===========================================================================
// What a strategy gives a skill: its group id, the group's sort key and title. The
// entries of every group sort by decoded name.
struct GmSkListGroupInfo {
    uint32_t            groupId;
    uint32_t            sortKey;
    const CodedString * title;      // valid until the next text call
};
typedef uint32_t (* GmSkListGroupIdFunc) (uint32_t skill, uint32_t agent);
typedef void (* GmSkListGroupInfoFunc) (uint32_t skill, uint32_t agent, GmSkListGroupInfo * info);
struct GmSkListStrategy {
    GmSkListGroupIdFunc   groupId;      // cheap: no text
    GmSkListGroupInfoFunc info;         // id, key and title
};
// sortMethod < SKILL_LIST_SORT_METHODS (asserted "groupingStrategy").
const GmSkListStrategy * GmCtlSkListGetStrategy (uint32_t sortMethod);
// Entries and groups in the frame lists: true when a sorts after b.
bool GmCtlSkListEntrySortsAfter (FrameId a, FrameId b);
bool GmCtlSkListGroupSortsAfter (FrameId a, FrameId b);

//===========================================================================
// Groups
//===========================================================================
struct GmCtlSkListGroupCreate {
    uint32_t             sortKey;
    const CodedString *  title;     // copied; null or empty: no header
};
const uint32_t GM_SKLIST_GROUP_MSG_CLEAR_SEL   = 70;
const uint32_t GM_SKLIST_GROUP_MSG_SELECT_ANY  = 71;
const uint32_t GM_SKLIST_GROUP_MSG_ADD         = 72;   // data: const SkillListEntry *
const uint32_t GM_SKLIST_GROUP_MSG_REMOVE      = 73;   // value: skill id
const uint32_t GM_SKLIST_GROUP_MSG_IS_EMPTY    = 74;   // result: uint32_t
const uint32_t GM_SKLIST_GROUP_MSG_GET_TITLE   = 75;   // result: TArray<wchar_t> (decoded, terminated)
const uint32_t GM_SKLIST_GROUP_MSG_GET_SEL     = 76;   // result: SkillListEntry
const uint32_t GM_SKLIST_GROUP_MSG_COPY_COUNT  = 77;   // value: skill id; result: uint32_t
const uint32_t GM_SKLIST_GROUP_MSG_GATHER      = 78;   // result: TArray<SkillListEntry>
const uint32_t GM_SKLIST_GROUP_MSG_SORT_KEY    = 79;   // result: uint32_t
const uint32_t GM_SKLIST_GROUP_MSG_SELECT      = 80;   // value: skill id
const uint32_t GM_SKLIST_GROUP_MSG_SET_AGENT   = 81;   // value: agent
const uint32_t GM_SKLIST_GROUP_MSG_SET_VIEW    = 82;   // value: view mode
const uint32_t GM_SKLIST_GROUP_MSG_SET_OPEN    = 83;   // value: state

// Group notifications to the list (through the groups' frame list).
const uint32_t GM_SKLIST_GROUP_NOTIFY_SELECTING = 7;
const uint32_t GM_SKLIST_GROUP_NOTIFY_CLEARED   = 8;
const uint32_t GM_SKLIST_GROUP_NOTIFY_ICON_SIZE = 9;
const uint32_t GM_SKLIST_GROUP_NOTIFY_CAN_DRAG  = 10;
const uint32_t GM_SKLIST_GROUP_NOTIFY_HEADER    = 11;
const uint32_t GM_SKLIST_GROUP_NOTIFY_TITLE     = 12;
const uint32_t GM_SKLIST_GROUP_NOTIFY_SELECTED  = 13;   // value1: const SkillListEntry *

const uint32_t GM_SKLIST_GROUP_CHILD_HEADER  = 0;
const uint32_t GM_SKLIST_GROUP_CHILD_ENTRIES = 1;
const float    GM_SKLIST_GROUP_INDENT        = 10;
const TextId   GM_SKLIST_GROUP_TEXT_HEADER   = 59833;

uint32_t GmCtlSkListGroupProc (const FrameMsgHdr & hdr, void * data, void * result);

// Entry item ids: skill id + (copy index << 16), both below 65536.
inline uint32_t GmCtlSkListEntryItemId (uint32_t skill, uint32_t copy) { return skill + (copy << 16); }

//===========================================================================
// Entries
//===========================================================================
const uint32_t GM_SKLIST_ENTRY_MSG_GET_NAME  = 72;   // result: TArray<wchar_t> (terminated)
const uint32_t GM_SKLIST_ENTRY_MSG_GET_ENTRY = 73;   // result: SkillListEntry
const uint32_t GM_SKLIST_ENTRY_MSG_SET_AGENT = 74;   // value: agent
const uint32_t GM_SKLIST_ENTRY_MSG_SET_VIEW  = 75;   // value: view mode
const uint32_t GM_SKLIST_ENTRY_MSG_NAME_PTR  = 76;   // result: const wchar_t *, valid until the name changes

const uint32_t GM_SKLIST_ENTRY_NOTIFY_PRESSED   = 7;
const uint32_t GM_SKLIST_ENTRY_NOTIFY_ICON_SIZE = 8;
const uint32_t GM_SKLIST_ENTRY_NOTIFY_CAN_DRAG  = 9;
const uint32_t GM_SKLIST_ENTRY_NOTIFY_NAMED     = 10;

// Children by view mode (see the entry's comment in gmctlsklistgroup.cpp).
const uint32_t GM_SKLIST_ENTRY_CHILD_HIGHLIGHT  = 0;
const uint32_t GM_SKLIST_ENTRY_CHILD_IMAGE      = 1;
const uint32_t GM_SKLIST_ENTRY_CHILD_COST       = 2;
const uint32_t GM_SKLIST_ENTRY_CHILD_ACTIVATION = 3;
const uint32_t GM_SKLIST_ENTRY_CHILD_RECHARGE   = 4;
const uint32_t GM_SKLIST_ENTRY_CHILD_UPKEEP     = 5;
const uint32_t GM_SKLIST_ENTRY_CHILD_NAME       = 6;
const uint32_t GM_SKLIST_ENTRY_CHILD_TAG        = 7;
const float    GM_SKLIST_ENTRY_COLUMN           = 35;
const uint32_t GM_SKLIST_ENTRY_COLOR_MAP_LIMITED = 0xFFB932E6;
const uint32_t GM_SKLIST_ENTRY_COLOR_ELITE       = 0xFFE6B932;

uint32_t GmCtlSkListEntryProc (const FrameMsgHdr & hdr, void * data, void * result);
// The entry's size in a view mode (rows take the offered width).
FrameSizeF GmCtlSkListEntrySize (uint32_t viewMode, float offeredWidth);

//===========================================================================
// The icon grid of the entries in the icon views: cells of the first item's size,
// max(1, floor(W / w)) a row, each row centred, rows from the top.
//===========================================================================
void GmCtlSkListGridLayout (TArray<FrameId> * items, const FrameMsgLayout & layout);
void GmCtlSkListGridMeasure (TArray<FrameId> * items, const FrameMsgMeasure & measure);
// The arithmetic of both: the cell's column and row origin x and the row count.
struct GmSkListGrid {
    unsigned perRow;
    float    left;          // the first cell's x in every row
    unsigned rows;
};
GmSkListGrid GmCtlSkListGridCompute (float width, const FrameSizeF & cell, unsigned count);

//===========================================================================
// Toolbar buttons
//===========================================================================
const uint32_t GM_SKLIST_MENU_NONE   = 0;
const uint32_t GM_SKLIST_MENU_SORT   = 3;
const uint32_t GM_SKLIST_MENU_VIEW   = 4;
const uint32_t GM_SKLIST_MENU_FILTER = 5;
const uint32_t GM_SKLIST_BUTTON_MSG_SORT   = 72;     // value: sort method
const uint32_t GM_SKLIST_BUTTON_MSG_VIEW   = 73;     // value: view mode
const uint32_t GM_SKLIST_BUTTON_MSG_FILTER = 74;     // value: filter option
const uint32_t GM_SKLIST_BUTTON_NOTIFY_SORT  = 8;    // value1: the option
const uint32_t GM_SKLIST_BUTTON_NOTIFY_OTHER = 9;    // view and filter
const uint32_t GM_SKLIST_BUTTON_CHILD_MENU   = 0;

struct GmSkListOption {
    uint32_t value;
    uint32_t icon;
    TextId   label;
    TextId   tip;
};
// The option of a menu mode (an unknown mode or value asserts), and the order in which
// an opening menu lists its values.
const GmSkListOption & GmCtlSkListGetOption (uint32_t menuMode, uint32_t value);
const uint32_t *       GmCtlSkListGetMenuOrder (uint32_t menuMode, unsigned * count);
// The icons image of an option icon on the enabled face (part 5; part 4 adds 1), and
// the disabled face's: option icon 2 has its own; the others dim the enabled image.
uint32_t GmCtlSkListIconImage (uint32_t optionIcon);
bool     GmCtlSkListIconHasDisabledImage (uint32_t optionIcon);

uint32_t GmCtlSkListButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmCtlSkListIconProc (const FrameMsgHdr & hdr, void * data, void * result);
