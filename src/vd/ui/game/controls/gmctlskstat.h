// The skill stat badge: one stat of a skill (adrenaline, energy, activation, recharge and
// so on) as a small icon and a value, with a tooltip naming the stat.
//
// Contract: game thread only. The create record is mandatory and its skill and stat type
// are the owner's (a skill of SKILLS or more, or a type of GM_CTL_SKILL_STAT_TYPES or
// more, asserts).
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/text/text.h"

const uint32_t GM_CTL_SKILL_STAT_TYPES = 10;
// The stat types the skill windows show.
const uint32_t GM_CTL_SKILL_STAT_ADRENALINE = 1;
const uint32_t GM_CTL_SKILL_STAT_ENERGY     = 3;
const uint32_t GM_CTL_SKILL_STAT_SACRIFICE  = 4;
const uint32_t GM_CTL_SKILL_STAT_ACTIVATION = 5;
const uint32_t GM_CTL_SKILL_STAT_RECHARGE   = 6;
const uint32_t GM_CTL_SKILL_STAT_UPKEEP     = 7;
const uint32_t GM_CTL_SKILL_STAT_EXTRA_COST = 9;
const uint32_t GM_CTL_SKILL_STAT_FILE  = 265574;     // the stat icons: 11 of 16 x 16 in 128 x 32

struct GmCtlSkStatCreate {
    uint32_t skill;
    uint32_t statType;
};

// Whether a skill row has a stat of that type to show (a recharge of 0x7FFFFFFF has none).
bool                GmCtlSkStatPresent (uint32_t skill, uint32_t statType);

uint32_t GmCtlSkStatProc (const FrameMsgHdr & hdr, void * data, void * result);

// The value text of a stat and the icon image and tooltip text id of a stat type.
const CodedString * GmCtlSkStatValueText (uint32_t skill, uint32_t statType);
uint32_t            GmCtlSkStatIcon (uint32_t statType);
TextId              GmCtlSkStatTipText (uint32_t statType);
