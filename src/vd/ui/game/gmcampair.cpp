// The pair camera (see gmcamlocal.h).
#include <cmath>
#include "base/rtl/array.h"
#include "engine/agent/agent.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/ui/game/gmcamlocal.h"

namespace {

// Frames the followed agent together with a partner that is looked up anew in each Update, or
// follows the agent alone when there is none. Each path sets its own distance limits before
// calling Solve, which clamps to them.
const uint32_t FRIENDLY_NPC    = 0x80;
const uint32_t HOSTILE         = 0x8;
const uint32_t PAIR_TEAM       = 0x6E6F6E63;
const float    FOCUS_HEIGHT    = 0.92f;
const float    TENSION         = 6;
const float    ALONE_MIN       = 25, ALONE_MAX = 900;
const float    PAIR_MIN        = 600, PAIR_MAX = 800;
const float    TURN            = -0.2007129f;       // -11.5 degrees: the partner a little aside

} // namespace

CCamPair::CCamPair (CCamState & state) {
    CamBeginFollow(state);
    state.m_maxDistance = ALONE_MAX;
    state.m_minDistance = ALONE_MIN;
}

// Prefers a friendly agent of PAIR_TEAM, then takes the first hostile one; 0 means nobody was
// found.
AgentId CCamPair::FindPartner () {
    TArray<AgentId> agents;
    AvEnumAgents(FRIENDLY_NPC, &agents);
    for (unsigned i = 0; i < agents.Count(); ++i)
        if (AgentGetTeamToken(agents[i]) == PAIR_TEAM)
            return agents[i];
    // Emptied so that agents[0] below can only come from the second enumeration.
    agents.SetCount(0);
    AvEnumAgents(HOSTILE, &agents);
    return agents.Count() ? agents[0] : 0;
}

bool CCamPair::Update (CCamState & state, float step, AgentId agent) {
    MathVec3 p;
    MathVec2 dir;
    float h;
    if (!CamAgentPlace(agent, &p, &dir, &h, &m_badLogged))
        return false;
    const AgentId partner = FindPartner();
    const MathVec3 focus = { p.x, p.y, p.z - FOCUS_HEIGHT * h };
    const bool turningByKeys = CamIsTurningByKeys(state);
    // While keys turn the camera, alignment once reached is held until they are released;
    // otherwise it is tested afresh each frame.
    if (turningByKeys)
        m_aligned = m_aligned ? 1 : state.IsAlignedWithFacing();
    else
        m_aligned = state.IsAlignedWithFacing();

    if (!partner) {
        if (turningByKeys && m_aligned)
            CharCliFaceDirection(dir);
        state.m_minDistance = ALONE_MIN;
        state.m_maxDistance = ALONE_MAX;
        state.Solve(step, TENSION, focus, dir, CamGetFov());
        return true;
    }
    state.m_minDistance = PAIR_MIN;
    state.m_maxDistance = PAIR_MAX;
    MathVec3 o;
    AvGetPosition(&o, partner);
    o.z -= FOCUS_HEIGHT * h;
    const MathVec3 centre = { focus.x + (o.x - focus.x) * 0.5f, focus.y + (o.y - focus.y) * 0.5f,
                              focus.z + (o.z - focus.z) * 0.5f };
    const float vx = o.x - focus.x, vy = o.y - focus.y;
    const float c = std::cos(TURN), s = std::sin(TURN);
    // Turns the line to the partner by TURN: (100, 0) becomes about (98, -20).
    const MathVec2 v = { vx * c - vy * s, vy * c + vx * s };
    // Only a settled key turn pulls the yaw to the pair. Otherwise v reaches Solve merely as the
    // facing, which counts only while no yaw has been asked.
    if (turningByKeys && CamIsSettled(state)) {
        state.m_askedYaw = std::atan2(v.y, v.x);
        if (state.m_flags & CAM_FLAG_PERSISTENT)
            state.m_persistentAngle = state.m_askedYaw;
        state.WrapCurrentYaw();
    }
    state.Solve(step, TENSION, centre, v, CamGetFov());
    return true;
}

void CCamPair::OnDrag (CCamState & state, uint32_t dragFlags, const MathVec2 & delta) {
    CamPitchByHand(state);
    CCamController::OnDrag(state, dragFlags, delta);
}

void CCamPair::OnWheel (CCamState & state, int steps) {
    CamPitchByHand(state);
    CCamController::OnWheel(state, steps);
}
