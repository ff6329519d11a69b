// Character views in their least form: a view of type word 0xDB that follows its agent,
// draws nothing, has the placeholder's body and keeps its class, allegiance and player
// number. What the views are told is recorded (avcalls.h); the deferred procedures run
// at once unless a test holds them.
#include <vector>
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avlocal.h"

class CCharView : public CAgentView {
public:
    CCharView (AgentId agent, uint32_t classId, uint32_t allegiance, uint32_t player)
        : CAgentView(agent, AV_TYPE_CHAR), m_classId(classId), m_allegiance(allegiance), m_player(player) {
        SetPlaceholderBody();
    }

    bool Draw (bool, float, TArray<HGrModel> *) override { return false; }

    uint32_t m_classId;
    uint32_t m_allegiance;
    uint32_t m_player;
};

namespace {

bool                s_holdDeferred;
std::vector<AvProc> s_deferred;

} // namespace

CAgentView * AvCharCreateView (AgentId agent, uint32_t classId, uint32_t allegiance, uint32_t player) {
    return new CCharView(agent, classId, allegiance, player);
}

uint32_t AvCharGetPlayer (const CAgentView * character) {
    return static_cast<const CCharView *>(character)->m_player;
}

uint32_t AvCharGetClass (const CAgentView * character) {
    return static_cast<const CCharView *>(character)->m_classId;
}

uint32_t AvCharGetAllegiance (const CAgentView * character) {
    return static_cast<const CCharView *>(character)->m_allegiance;
}

CCharView * AvFindCharView (AgentId agent) {
    return static_cast<CCharView *>(ManagerFindChar(agent));
}

void AvCharSetFocus (CAgentView * character, bool focus) {
    AvCallsRecord(AV_CALL_CHAR_FOCUS, character->m_agent, true, { focus ? 1u : 0u });
}

void AvCharEndCinematic (CAgentView * character) {
    AvCallsRecord(AV_CALL_CHAR_END_CINEMATIC, character->m_agent, true);
}

void AvCharAddDrop (CAgentView *, AgentId) {
}

//===========================================================================
// The character views' module
//===========================================================================
void AvCharStartup () {
}

void AvCharShutdown () {
    AvCharDataDestroyAll();
}

void AvCharLoadPendingGhosts () {
}

bool AvCharIsCongested () {
    return false;
}

void AvCharFlushGlobal () {
}

void AvCharAdvancePointer (float) {
}

void AvCharDefer (AvProc proc) {
    if (s_holdDeferred || !s_deferred.empty())
        s_deferred.push_back(proc);
    else
        proc();
}

void AvCallsHoldDeferred (bool hold) {
    s_holdDeferred = hold;
    if (hold)
        return;
    // A procedure deferred while these run goes behind them.
    while (!s_deferred.empty()) {
        const AvProc proc = s_deferred.front();
        s_deferred.erase(s_deferred.begin());
        proc();
    }
}
