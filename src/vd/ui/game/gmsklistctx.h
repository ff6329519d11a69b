// The skill lists' open and closed groups, remembered per agent for the game context.
//
// Least form until the skill lists exist: nothing is remembered or rebuilt.
//
// Game thread only.
#pragma once
#include <cstdint>

struct CharCliActiveHero;

// The controlled character and the heroes were (re)reported.
void SkillListContextRebuild ();
// The account or character changed: every agent's remembered groups are forgotten.
void SkillListContextReset ();
// The context of an agent's skill list for a user (built when it is first asked for).
void SkillListContextGet (uint32_t agent, uint32_t user);
// A hero's record changed: its context is built again.
void SkillListContextOnHeroUpdate (const CharCliActiveHero & hero);
