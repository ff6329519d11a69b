// The skill list control: a scrolling list of skills in collapsible groups, with a
// toolbar that picks the grouping (eight strategies) and the view (large icons, small
// icons, rows with details), a header text and a skill card showing the selection. The
// deck builder, the capture, placement and tome dialogs, the trainer and the unlock pages
// own lists: they fill them with SkillListEntry records, may give them an agent whose
// skills they are, and hear of selections, activations and drags.
//
// Each group holds one copy per added entry; its item id in the group is skill id +
// (copy index << 16). Groups are ordered by their sort key, then title; entries by their
// decoded names, equal names in insertion order. A group's open state lives in the skill
// list context (gmsklistctx.h), per agent, pref type (kind of list) and grouping. The
// grouping and view persist in value preferences 17 and 18, shared by every list.
//
// Owners' notifications: GM_CTL_SKILL_LIST_NOTIFY_ICON_SIZE {0, FrameSizeF * (56, 56)}
// before a drag; GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG {0, uint32_t * allowed, initially 0};
// GM_CTL_SKILL_LIST_NOTIFY_SELECTION {const SkillListEntry *, zeroed when cleared}.
//
// Contract: game thread only. Skill ids are the owners' (checked against the skill table
// before they reach a list): a zero id, a missing result pointer, an unknown sort method,
// view mode or toolbar option, and removing a skill the list lacks assert.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/ui/game/gmsklistctx.h"

struct SkillListEntry {
    uint32_t skillId;
    uint32_t flags;         // bits 0..2 the owner's: 0 desaturated, 1 tag 903, 2 tag 904
};

// Sort methods (grouping strategies), below SKILL_LIST_SORT_METHODS.
const uint32_t SKILL_LIST_SORT_CAMPAIGN     = 1;
const uint32_t SKILL_LIST_SORT_COST         = 2;
const uint32_t SKILL_LIST_SORT_ELITE        = 3;
const uint32_t SKILL_LIST_SORT_PROFESSION   = 4;
const uint32_t SKILL_LIST_SORT_RECHARGE     = 5;
const uint32_t SKILL_LIST_SORT_TYPE         = 6;
const uint32_t SKILL_LIST_SORT_ACTIVATION   = 7;

const uint32_t SKILL_LIST_VIEW_MODES        = 3;
const uint32_t SKILL_LIST_VIEW_LARGE        = 0;
const uint32_t SKILL_LIST_VIEW_SMALL        = 1;
const uint32_t SKILL_LIST_VIEW_ROWS         = 2;
const uint32_t SKILL_LIST_VIEW_NONE         = 3;    // entries hidden, until a mode is chosen

const uint32_t GM_CTL_SKILL_LIST_STYLE_NO_CARD = 0x1000;

// Owner messages.
const uint32_t GM_CTL_SKILL_LIST_MSG_CLEAR        = 70;
const uint32_t GM_CTL_SKILL_LIST_MSG_ADD          = 71;  // data: const SkillListEntry *
const uint32_t GM_CTL_SKILL_LIST_MSG_REMOVE       = 72;  // value: skill id
const uint32_t GM_CTL_SKILL_LIST_MSG_IS_EMPTY     = 73;  // result: uint32_t
const uint32_t GM_CTL_SKILL_LIST_MSG_GET_SEL      = 74;  // result: SkillListEntry
const uint32_t GM_CTL_SKILL_LIST_MSG_COPY_COUNT   = 75;  // value: skill id; result: uint32_t
const uint32_t GM_CTL_SKILL_LIST_MSG_SELECT       = 76;  // value: skill id
const uint32_t GM_CTL_SKILL_LIST_MSG_SET_AGENT    = 77;  // value: agent id
const uint32_t GM_CTL_SKILL_LIST_MSG_REFRESH      = 78;  // value: refresh flags
const uint32_t GM_CTL_SKILL_LIST_MSG_SET_PREF     = 79;  // value: pref type
const uint32_t GM_CTL_SKILL_LIST_MSG_SET_HEADER   = 80;  // data: coded string

// Refresh flags (message 78).
const uint32_t GM_CTL_SKILL_LIST_REFRESH_FLAG_53  = 0x1;   // on preference flag 53
const uint32_t GM_CTL_SKILL_LIST_REFRESH_RARITY   = 0x2;   // on value preference 16

const uint32_t GM_CTL_SKILL_LIST_NOTIFY_ICON_SIZE = 6;
const uint32_t GM_CTL_SKILL_LIST_NOTIFY_CAN_DRAG  = 7;
const uint32_t GM_CTL_SKILL_LIST_NOTIFY_SELECTION = 8;

// Children by child code.
const uint32_t GM_CTL_SKILL_LIST_CHILD_GROUPS = 0;
const uint32_t GM_CTL_SKILL_LIST_CHILD_FILTER = 1;   // sealed-deck maps only
const uint32_t GM_CTL_SKILL_LIST_CHILD_SORT   = 2;
const uint32_t GM_CTL_SKILL_LIST_CHILD_VIEW   = 3;
const uint32_t GM_CTL_SKILL_LIST_CHILD_CARD   = 4;
const uint32_t GM_CTL_SKILL_LIST_CHILD_HEADER = 5;

// {value preference 34, value preference 35, flag preferences 73..77, chosen value}: the
// player picked an option of the two-state filter (sealed-deck maps).
const uint32_t UI_MSG_SKILL_LIST_FILTER = 0x1000018F;
struct SkillListFilterMsg {
    uint32_t seed;
    uint32_t count;
    uint32_t flags[5];
    uint32_t value;
};

uint32_t GmCtlSkListProc (const FrameMsgHdr & hdr, void * data, void * result);
