// The skill list contexts in their least form (see gmsklistctx.h).
#include "vd/ui/game/gmsklistctx.h"

void SkillListContextRebuild () {}

void SkillListContextReset () {}

void SkillListContextGet (uint32_t, uint32_t) {}

void SkillListContextOnHeroUpdate (const CharCliActiveHero &) {}
