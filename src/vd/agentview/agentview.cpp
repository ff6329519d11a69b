// Agent views' least form (see agentview.h).
#include "vd/agentview/agentview.h"
#include <set>
#include <vector>
#include "base/rtl/err.h"

static int      s_selectionDisabled;
static uint32_t s_shadowQuality;

void AvDisableSelection () {
    ++s_selectionDisabled;
}

void AvEnableSelection () {
    --s_selectionDisabled;
}

bool AvIsSelectionEnabled () {
    return s_selectionDisabled <= 0;
}

void AvSetShadowQuality (uint32_t quality) {
    ASSERT(quality <= 4);
    s_shadowQuality = quality;
}

uint32_t AvGetShadowQuality () {
    return s_shadowQuality;
}

void AvResetForMap () {
}

void AvDestroyAll () {
}

//===========================================================================
// Gadget views
//===========================================================================
namespace {

// The agents with a view (agent ids are below 0x4000), and the latest calls, in order:
// the server's messages steer them, so the record keeps only the newer half once full.
const size_t GADGET_CALLS_KEPT = 4096;
std::set<uint32_t>        s_gadgetViews;
std::vector<AvGadgetCall> s_gadgetCalls;

void Record (uint32_t call, uint32_t agent, uint32_t value) {
    if (s_gadgetCalls.size() >= GADGET_CALLS_KEPT)
        s_gadgetCalls.erase(s_gadgetCalls.begin(), s_gadgetCalls.begin() + GADGET_CALLS_KEPT / 2);
    s_gadgetCalls.push_back({ call, agent, value });
}

} // namespace

void AvCreateGadgetView (uint32_t agent, uint32_t gadgetKind) {
    s_gadgetViews.insert(agent);
    Record(AV_GADGET_CREATE, agent, gadgetKind);
}

void AvDestroyGadgetView (uint32_t agent) {
    if (s_gadgetViews.erase(agent))
        Record(AV_GADGET_DESTROY, agent, 0);
}

bool AvHasGadgetView (uint32_t agent) {
    return s_gadgetViews.count(agent) != 0;
}

void AvGadgetActivate (uint32_t agent, uint32_t stateFlags) {
    if (AvHasGadgetView(agent))
        Record(AV_GADGET_ACTIVATE, agent, stateFlags);
}

void AvGadgetDeactivate (uint32_t agent, uint32_t stateFlags) {
    if (AvHasGadgetView(agent))
        Record(AV_GADGET_DEACTIVATE, agent, stateFlags);
}

void AvGadgetLaunch (uint32_t agent) {
    if (AvHasGadgetView(agent))
        Record(AV_GADGET_LAUNCH, agent, 0);
}

void AvGadgetSetValue (uint32_t agent, uint8_t value) {
    ASSERT(AvHasGadgetView(agent));
    Record(AV_GADGET_VALUE, agent, value);
}

void AvGadgetSetTeam (uint32_t agent, uint32_t teamToken) {
    ASSERT(AvHasGadgetView(agent));
    Record(AV_GADGET_TEAM, agent, teamToken);
}

void AvGadgetSetDisplaySwitch (uint32_t agent, uint32_t on) {
    ASSERT(AvHasGadgetView(agent));
    Record(AV_GADGET_SWITCH, agent, on);
}

const AvGadgetCall * AvStandInGetGadgetCalls (unsigned * count) {
    *count = (unsigned)s_gadgetCalls.size();
    return s_gadgetCalls.data();
}

void AvStandInResetGadgets () {
    s_gadgetViews.clear();
    s_gadgetCalls.clear();
}
