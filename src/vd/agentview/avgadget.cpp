// Gadget views in their least form: a view of type word 0x200 that keeps its gadget id,
// follows its agent, draws nothing and has the placeholder's body; what it is told is
// recorded (avcalls.h).
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avlocal.h"

namespace {

class CGadgetView : public CAgentView {
public:
    CGadgetView (AgentId agent, uint32_t gadgetId) : CAgentView(agent, AV_TYPE_GADGET), m_gadgetId(gadgetId) {
        m_flags &= ~(AV_FLAG_SUBCLASS_A | AV_FLAG_SUBCLASS_B);
        SetPlaceholderBody();
    }

    bool Draw (bool, float, TArray<HGrModel> *) override { return false; }

    uint32_t m_gadgetId;
};

} // namespace

CAgentView * AvGadgetCreateView (AgentId agent, uint32_t gadgetId) {
    return new CGadgetView(agent, gadgetId);
}

uint32_t AvGadgetGetId (const CAgentView * gadget) {
    return static_cast<const CGadgetView *>(gadget)->m_gadgetId;
}

void AvGadgetAddDrop (CAgentView * gadget, AgentId item) {
    AvCallsRecord(AV_CALL_GADGET_ADD_DROP, gadget->m_agent, true, { item });
}

void AvGadgetShutdown () {
}
