// Handlers of the server messages that the receive procedures reshape. Each topic of the
// character client fills its own; until a topic is built its handler takes the message
// and changes nothing.
#include "engine/frame/frame.h"
#include "vd/char/charlocal.h"
#include "vd/ui/uimsg.h"

// Message 172: the server has reset the map's state for the player, whose agents follow;
// the interface then shows the game view. The quest-log missions and notes it also clears
// come with their topics.
void CharCliMapReset (const CCharMsg &) {
    FrameBroadcastMsg(UI_MSG_AGENT_INIT_REPORTING, nullptr, nullptr);
}

void CharCliQuestSetCompletedBits (unsigned, const void *) {
}

void CharCliMapSetExploredData (unsigned, const void *) {
}

void CharCliMinimapDraw (uint32_t, uint32_t, unsigned, const int16_t[], const int16_t[]) {
}

void CharCliMinimapPing (int16_t, int16_t, uint32_t) {
}

void CharCliMissionSetBits (unsigned, unsigned, const void *) {
}

void CharCliLocationSetBits (unsigned, const void *) {
}
