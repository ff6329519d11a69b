// Item views in their least form: a view of type word 0x400 that keeps its item id,
// follows its agent, draws nothing and has the placeholder's body; a pickup under way
// keeps it until its character finishes (which the least-form character views never
// do). What it is told is recorded (avcalls.h).
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avlocal.h"

namespace {

const uint32_t ITEM_PICKING_UP = AV_FLAG_SUBCLASS_B;

class CItemView : public CAgentView {
public:
    CItemView (AgentId agent, uint32_t itemId) : CAgentView(agent, AV_TYPE_ITEM), m_itemId(itemId) {
        SetPlaceholderBody();
    }

    bool Draw (bool, float, TArray<HGrModel> *) override { return false; }

    uint32_t m_itemId;
};

} // namespace

CAgentView * AvItemCreateView (AgentId agent, uint32_t itemId) {
    return new CItemView(agent, itemId);
}

uint32_t AvItemGetId (const CAgentView * item) {
    return static_cast<const CItemView *>(item)->m_itemId;
}

void AvItemBeginPickUp (CAgentView * item, AgentId character) {
    item->m_flags |= ITEM_PICKING_UP;
    AvCallsRecord(AV_CALL_ITEM_PICKED_UP_BY, item->m_agent, true, { character });
}

void ItemViewRemoveUnlessPickingUp (CAgentView * item) {
    if (item->m_flags & ITEM_PICKING_UP)
        return;
    AvCallsRecord(AV_CALL_ITEM_REMOVE, item->m_agent, true);
    ManagerRemoveView(item);
}

void ItemViewExpectSpawn (AgentId) {
}

void ItemViewRefreshNearName (CAgentView *) {
}

void ItemViewDestroyModule () {
}
