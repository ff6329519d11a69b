// The skill table's least form (see constskill.h).
#include "vd/const/constskill.h"
#include "base/rtl/err.h"

namespace {

struct SkillTable {
    ConstSkill rows[SKILLS];
    SkillTable () {
        for (uint32_t skill = 0; skill < SKILLS; ++skill)
            rows[skill] = ConstSkill { skill, 0, 0, false };
    }
};
SkillTable s_skill;

} // namespace

const ConstSkill & ConstSkillGetData (uint32_t skill) {
    ASSERT(skill < ARRSIZE(s_skill.rows));
    return s_skill.rows[skill];
}

void ConstSkillStandIn (const ConstSkill & row) {
    ASSERT(row.skillId < ARRSIZE(s_skill.rows));
    s_skill.rows[row.skillId] = row;
}
