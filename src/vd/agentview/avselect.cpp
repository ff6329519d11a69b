// Selection and targets in their least form: the manual, automatic and hover agents are
// kept (and forgotten with their views, saved while selection is disabled); the
// automatic-target rules, the highlights, the rings and the target cursor are not made
// yet.
#include "vd/agentview/avlocal.h"

namespace {

AgentId s_autoAgentId;
AgentId s_manualAgentId;
AgentId s_hoverAgentId;
AgentId s_suspendedManual;
AgentId s_suspendedHover;
bool    s_autoTargetFacing;
bool    s_autoTargetNearest;

} // namespace

void AvSelectCreate () {
    s_autoAgentId = s_manualAgentId = s_hoverAgentId = 0;
    s_suspendedManual = s_suspendedHover = 0;
}

void AvSelectDestroy () {
}

void AvSelectUpdate (float) {
}

void AvSelectSetManual (AgentId agent) {
    s_manualAgentId = agent;
}

void AvSelectSetHover (AgentId agent) {
    if (AvIsSelectionEnabled())
        s_hoverAgentId = agent;
}

void AvSelectSuspend (bool suspend) {
    if (suspend) {
        s_suspendedManual = s_manualAgentId;
        s_suspendedHover = s_hoverAgentId;
        s_manualAgentId = s_hoverAgentId = 0;
        return;
    }
    s_manualAgentId = ManagerFindAgent(s_suspendedManual) ? s_suspendedManual : 0;
    s_hoverAgentId = ManagerFindAgent(s_suspendedHover) ? s_suspendedHover : 0;
    s_suspendedManual = s_suspendedHover = 0;
}

void AvSelectOnViewCreated (AgentId) {
}

void AvSelectOnViewRemoved (AgentId agent, bool) {
    if (s_manualAgentId == agent)
        s_manualAgentId = 0;
    if (s_autoAgentId == agent)
        s_autoAgentId = 0;
    if (s_hoverAgentId == agent)
        s_hoverAgentId = 0;
}

void AvSelectRefreshAgent (AgentId) {
}

HMapOverlay AvSelectCreateArt (float, uint32_t) {
    return nullptr;
}

void AvShowTargetCursor (const MapPoint &) {
}

AgentId AvGetTarget () {
    return s_manualAgentId ? s_manualAgentId : s_autoAgentId;
}

AgentId AvGetAutoTarget () {
    return s_autoAgentId;
}

AgentId AvGetHoverAgent () {
    return s_hoverAgentId;
}

AgentId AvGetManualTarget () {
    return s_manualAgentId;
}

void AvSetAutoTargetFacing (bool on) {
    s_autoTargetFacing = on;
}

void AvSetAutoTargetNearest (bool on) {
    s_autoTargetNearest = on;
}
