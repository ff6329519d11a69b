// Handlers of the server messages that the receive procedures reshape. Each topic of the
// character client fills its own; until a topic is built its handler takes the message
// and changes nothing.
#include "vd/char/charlocal.h"

void CharCliAttribSetAll (uint32_t, unsigned, const uint32_t[], const uint32_t[], const uint32_t[]) {
}

void CharCliQuestSetCompletedBits (unsigned, const void *) {
}

void CharCliMonsterClassSetComposite (uint32_t, unsigned, const uint32_t[]) {
}

void CharCliPlayerSetData (uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const wchar_t[]) {
}

void CharCliHeroDataAdd (const CCharMsg &) {
}

void CharCliNoticeEntryList (uint32_t, unsigned, const uint32_t[]) {
}

void CharCliDialogIntList (unsigned, unsigned, const uint32_t[]) {
}

void CharCliMapSetExploredData (unsigned, const void *) {
}

void CharCliMinimapDraw (uint32_t, uint32_t, unsigned, const int16_t[], const int16_t[]) {
}

void CharCliMinimapPing (int16_t, int16_t, uint32_t) {
}

void CharCliMissionSetBits (unsigned, unsigned, const void *) {
}

void CharCliAgentValue (uint32_t, uint32_t, uint32_t, uint32_t) {
}

void CharCliAgentValueFloat (uint32_t, uint32_t, uint32_t, float) {
}

void CharCliAgentReintroduce (uint32_t) {
}

void CharCliSkillPendingDone (uint32_t, uint32_t, uint32_t) {
}

void CharCliLocationSetBits (unsigned, const void *) {
}
