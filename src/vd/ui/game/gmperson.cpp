// Person notifications and the help guide in their least form (see gmperson.h).
#include "vd/ui/game/gmperson.h"

void PersonUpdate (float) {}

void HelpGuideAddMission (uint32_t, uint32_t) {}

void PersonCreateContext () {}
void PersonDestroyContext () {}
void PersonResetContext () {}
void HelpGuideCreateContext () {}
void HelpGuideDestroyContext () {}
void HelpGuideResetContext () {}
