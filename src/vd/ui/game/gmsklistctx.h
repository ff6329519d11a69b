// The skill lists' open and closed groups, remembered per agent (the controlled
// character and each hero), per kind of list (pref type) and per grouping (sort method)
// for as long as the game context lasts.
//
// A group has a stored state only where it differs from its default: closed for an
// attribute group (value <= 50) of a pref-type-1 list grouped by attribute, open for every
// other group. Attribute groups follow the agent's ranks: a group opens when the agent
// gains its first rank and closes when the rank returns to 0; in between the player's
// own toggles stand. Every change of a stored state is broadcast as
// UI_MSG_SKILL_LIST_GROUP_STATE, so that every list showing the same agent, pref type and
// sort method follows it.
//
// Pref types of 5 or more (but the "none" value in SkillListContextGetState) and sort
// methods of 8 or more assert; so does toggling for an agent that is neither the
// controlled character nor a hero. Hero ids from the server beyond the table are logged
// and skipped.
//
// Game thread only.
#pragma once
#include <cstdint>

struct CharCliActiveHero;

const uint32_t SKILL_LIST_USERS              = 39;     // the controlled character and 38 heroes
const uint32_t GM_CTL_SKILL_LIST_PREF_TYPES  = 5;
const uint32_t GM_CTL_SKILL_LIST_PREF_NONE   = 5;      // a list without group memory: always open
const uint32_t SKILL_LIST_SORT_METHODS       = 8;
const uint32_t SKILL_LIST_SORT_ATTRIBUTE     = 0;
const uint32_t GM_CTL_SKILL_LIST_PREF_ATTRIB = 1;      // the pref type whose attribute groups start closed

// {agent, pref type, sort method, value, state}: a group's stored state changed.
const uint32_t UI_MSG_SKILL_LIST_GROUP_STATE = 0x100001B3;
struct SkillListGroupState {
    uint32_t agent;
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t value;
    uint32_t state;         // 1 open, 0 closed
};

// The group id of an attribute grouping: the attribute (0..50) without a title (48); 51
// for neither; title + 52 for a title skill (attribute 51). Anything else asserts.
uint32_t GmCtlSkListAttribGroupId (uint32_t attrib, uint32_t title);

// 1 open, 0 closed. Agent 0 and pref type GM_CTL_SKILL_LIST_PREF_NONE always give 1.
uint32_t SkillListContextGetState (uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t value);
// Flips the group's state and broadcasts the new one.
void     SkillListContextToggle (uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t value);
// One attribute of an agent changed: its group opens or closes when the agent's rank in
// it turned non-zero or zero. Other agents and attributes beyond 50 are ignored.
void     SkillListContextSyncAttrib (uint32_t agent, uint32_t attrib);
// The controlled character and the heroes were (re)reported: every attribute group of
// each of them is synchronised, the controlled character first.
void     SkillListContextRebuild ();
// A hero's record arrived; only the local player's heroes (owner) are synchronised.
void     SkillListContextOnHeroUpdate (const CharCliActiveHero & hero, uint32_t ownerPlayer);
// The account or character changed: every agent's remembered groups are forgotten.
void     SkillListContextReset ();
