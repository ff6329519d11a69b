// Cinematic object agents (definition 5): agents the server places for a scene. They
// carry no client state; the server gives them no data.
#include "base/rtl/log.h"
#include "vd/cinematic/cinematiccli.h"
#include "vd/cinematic/cli/ciclilocal.h"

namespace {

void CinematicAgentNotify (const AgentNotification *) {
}

void CinematicAgentFactory (AgentId agent, uint32_t dataWord, uint32_t, AgentNotifyFunc * notify, void ** object,
        float[3], uint32_t[3]) {
    if (dataWord)
        LogMsg(2, "Cinematic object agent %u with server data %u; the data is ignored", agent, dataWord);
    *notify = CinematicAgentNotify;
    *object = nullptr;
}

} // namespace

void CineAgentDefine () {
    AgentDefineClass(VD_AGENTDEF_CINEMATIC, CinematicAgentFactory);
}
