// The constant skill table: one row per skill id below 3422 (skill 0 is the empty skill).
//
// Least form: the skill data come with the game data; until then a row holds its id and
// its two icon files, all 0 (no icon) unless a row was stood in for it.
#pragma once
#include <cstdint>

const uint32_t SKILLS = 3422;
const uint8_t  CONST_SKILL_NO_TITLE = 48;

struct ConstSkill {
    uint32_t skillId;           // equals the row index
    uint32_t icon;              // icon file id
    uint32_t regionalIcon;      // icon file id for territories 5 and 6, 0 = none
    bool     elite = false;     // an elite skill
    uint8_t  title = CONST_SKILL_NO_TITLE;  // the title the skill is tied to (the byte after its attribute)
    uint32_t nameText = 0;      // the name's text id, 0 = none yet
};

// skill < SKILLS (asserted).
const ConstSkill & ConstSkillGetData (uint32_t skill);
// Stands a row in until the game data exist (tests); row.skillId < SKILLS (asserted).
void               ConstSkillStandIn (const ConstSkill & row);
