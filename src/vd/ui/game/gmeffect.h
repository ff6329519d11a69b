// The effects panel (GmEffectProc, declared with the HUD's windows in gmwindows.h): a grid
// of square icons showing what acts on one agent: one icon per skill whose buffs lie on
// it (however many casters), the tally of skill 1912, the agent's counter and its morale
// when not 100; in upkeep mode (style 0x2000) one icon per buff the agent maintains.
// Icons are sorted in groups (tally, morale, counter, upkeeps, then skills by type); a
// renewed icon moves to the end of its group and pops in again. Icons grow from the
// panel's screen corner towards the screen's centre.
//
// Messages: GM_EFFECT_MSG_SET_AGENT {agent as value}; GM_EFFECT_MSG_ICON_SIZE {const
// float *}. The panel follows the character client's buff broadcasts by itself.
//
// Ids come from servers: buff target or source records naming skill 0 or a skill the
// tables do not have, buff ids of 0x1000000 and up, and agents of 0xFFFFFF and up are
// logged (severity 2) and dropped where they enter the panel. Skill types outside 1..29
// are logged and sort last. The rest (a second child of one code, missing create
// params) are the program's own faults and assert.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "vd/char/charstats.h"

// Child codes.
const uint32_t CTL_EFFECT_TALLY        = 1;
const uint32_t CTL_EFFECT_COUNTER      = 2;
const uint32_t CTL_EFFECT_MORALE       = 3;
const uint32_t CTL_EFFECT_SKILL_FIRST  = 4;
const uint32_t CTL_EFFECT_SKILL_TERM   = 0x1000004;
const uint32_t CTL_EFFECT_UPKEEP_FIRST = 0x1000004;
const uint32_t CTL_EFFECT_UPKEEP_TERM  = 0x2000004;

const uint32_t GM_EFFECT_STYLE_FILL    = 0x1000;    // measures as the whole space offered
const uint32_t GM_EFFECT_STYLE_UPKEEP  = 0x2000;
const uint32_t GM_EFFECT_STYLE_COMPACT = 0x4000;    // children made compact (style 0x1000)
const uint32_t GM_EFFECT_CHILD_COMPACT = 0x1000;

const float    GM_EFFECT_ICON_SIZE     = 52;
const uint32_t GM_EFFECT_GROUP_NONE    = 14;        // a child's user value before its first activation
const uint32_t GM_EFFECT_TALLY_SKILL   = 1912;
const uint32_t GM_EFFECT_AGENT_TERM    = 0xFFFFFF;

// Panel messages.
const uint32_t GM_EFFECT_MSG_SET_AGENT = 70;        // value: agent id (0: none)
const uint32_t GM_EFFECT_MSG_ICON_SIZE = 71;        // data: const float *
const uint32_t GM_EFFECT_MSG_QUADRANT  = 72;        // result: uint32_t, the quadrant flags

// Quadrant flags: the panel's centre in the right half, in the lower half; taller than wide.
const uint32_t GM_EFFECT_QUAD_RIGHT    = 1;
const uint32_t GM_EFFECT_QUAD_LOWER    = 2;
const uint32_t GM_EFFECT_QUAD_TALL     = 4;

// Messages the panel sends its children.
const uint32_t GM_EFFECT_CHILD_MSG_POP_IN   = 70;
const uint32_t GM_EFFECT_CHILD_MSG_QUADRANT = 71;   // value: quadrant flags
const uint32_t GM_EFFECT_CHILD_MSG_ADD      = 72;   // data: const CharCliBuffTarget * (skill children)
// A skill child's state; result: GmEffectSkillState.
const uint32_t GM_EFFECT_CHILD_MSG_STATE    = 73;
struct GmEffectSkillState {
    uint32_t rank;                  // shown: the highest, less 100 above 99
    uint32_t instances;
    float    elapsed, duration, nextBlink, longest;
};

// Children of the effect children.
const uint32_t GM_EFFECT_SKILL_CHILD_ICON    = 0;
const uint32_t GM_EFFECT_SKILL_CHILD_FLOATER = 1;
const uint32_t GM_EFFECT_UPKEEP_CHILD_FLOATER = 0;
const uint32_t GM_EFFECT_UPKEEP_CHILD_ICON   = 1;
const uint32_t GM_EFFECT_PART_FLOATER        = 0;   // counter, morale, tally
const uint32_t GM_EFFECT_PART_IMAGE          = 1;
const uint32_t GM_EFFECT_PART_TEXT           = 2;   // counter, morale
const uint32_t GM_EFFECT_TALLY_BAR           = 2;
const uint32_t GM_EFFECT_TALLY_TEXT          = 3;

// The tooltip placement {anchor, alignment} of a child for the quadrant flags.
void     GmEffectTipOptions (uint32_t quadrant, uint32_t * anchor, uint32_t * align);
// The sort group of a child code (skill codes by their skill's type; 14 for a type
// outside 1..29, logged).
uint32_t GmEffectSortGroup (uint32_t code);
// The mission state of the current map: only maps of type 5 or 6 can be completed;
// region 0 is complete with both mission bits, regions 2, 4, 5 and 6 use medals and are
// complete with both; other regions cannot be completed.
void     GmEffectGetMissionState (bool * canBeCompleted, bool * usesMedals, bool * isComplete);

uint32_t GmEffectSkillProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmEffectUpkeepProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmEffectCounterProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmEffectMoraleProc (const FrameMsgHdr & hdr, void * data, void * result);
uint32_t GmEffectTallyProc (const FrameMsgHdr & hdr, void * data, void * result);

// The tooltip of an upkeep icon: the skill's name, on whom it lies (text 704 for an agent
// that is not a character), and text 1114.
struct GmUpkeepInfo {
    uint32_t buff, skill, target;
};
uint32_t GmUpkeepInfoProc (const FrameMsgHdr & hdr, void * data, void * result);
