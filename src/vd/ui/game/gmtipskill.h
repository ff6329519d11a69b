// The skill tooltip: a skill's name, a row of stat badges (costs, activation, recharge)
// along the top right and its description at the right rank, on the shell's tooltip
// frame. Windows install it with FrameSetTip (frame, 0, GmTipSkillProc, &record,
// sizeof(record)); the description follows attribute, title and option changes while
// the tip shows.
//
// Contract: game thread only. The record is the owner's: a missing record, skill 0 or
// SKILLS and up, a power type of 3 or more and both hint flags assert.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

struct TipSkillMsgCreate {
    static const uint32_t FLAG_SHOW_DISABLE_AI_HINT = 0x1;
    static const uint32_t FLAG_SHOW_ENABLE_AI_HINT  = 0x2;
    uint32_t skill;
    uint32_t tipFlags;
    uint32_t powerType;     // TIP_SKILL_POWER_*
    uint32_t agent;         // for TIP_SKILL_POWER_AGENT
    uint32_t rank;          // for TIP_SKILL_POWER_RANK
};
const uint32_t TIP_SKILL_POWER_AGENT   = 0;     // at the agent's own rank
const uint32_t TIP_SKILL_POWER_GENERAL = 1;     // the general description
const uint32_t TIP_SKILL_POWER_RANK    = 2;     // at the record's rank

const uint32_t GM_TIP_SKILL_CHILD_DESC = 11;
const uint32_t GM_TIP_SKILL_CHILD_NAME = 12;
// Stat badges have the stat type as child code (gmctlskstat.h).
const float    GM_TIP_SKILL_STAT_MIN_WIDTH = 35;
const float    GM_TIP_SKILL_DESC_MIN_WIDTH = 200;

// The description a record shows: at its rank by power type, then, with a hint flag, a
// line break and the hint naming the key bound to key command 208.
void GmTipSkillBuildText (const TipSkillMsgCreate & record, TArray<wchar_t> * text);

uint32_t GmTipSkillProc (const FrameMsgHdr & hdr, void * data, void * result);
