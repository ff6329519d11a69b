// Skill description texts: the least form of the skills interface's builder, and the
// form the pre-game screens ask for (see gmskhelpers.h).
#include "vd/ui/game/gmskhelpers.h"
#include "base/rtl/log.h"
#include "vd/const/constskill.h"

namespace {

// Attribute ranks of the descriptions the pre-game screens show.
const uint32_t DESCRIPTION_RANK       = 12;
const uint32_t DESCRIPTION_RANK_TITLE = 15;

GmSkDescriptionCall s_lastDescription;

} // namespace

const CodedString * GmSkBuildDescription (uint32_t skillId, uint32_t lowRank, uint32_t highRank, bool concise) {
    s_lastDescription = { skillId, lowRank, highRank, concise };
    return TextFromId(TEXT_ID_NONE);
}

const GmSkDescriptionCall & GmSkStandInLastDescription () {
    return s_lastDescription;
}

const CodedString * GmSkGetDescriptionForm (uint32_t skillId, bool concise) {
    if (skillId >= SKILLS) {
        LogMsg(2, "Skill description: skill %u outside the skill table", skillId);
        return TextFromId(TEXT_ID_NONE);
    }
    const bool titled = ConstSkillGetData(skillId).title != CONST_SKILL_NO_TITLE;
    return GmSkBuildDescription(skillId, 0, titled ? DESCRIPTION_RANK_TITLE : DESCRIPTION_RANK, concise);
}
