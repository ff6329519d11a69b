// The skill lists' open and closed groups, remembered per agent for the game context.
//
// Least form until the skill lists exist: there is nothing to rebuild.
//
// Game thread only.
#pragma once

// The controlled character and the heroes were (re)reported.
void SkillListContextRebuild ();
// The account or character changed: every agent's remembered groups are forgotten.
void SkillListContextReset ();
