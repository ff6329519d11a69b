// Item views in their least form: a view of type word 0x400 that keeps its item id,
// follows its agent, draws nothing and has the placeholder's body; a pickup under way
// keeps it until its character's pick-up trigger finishes it. What it is told is
// recorded (avcalls.h).
#include <utility>
#include <vector>
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avlocal.h"

namespace {

const uint32_t ITEM_PICKING_UP = AV_FLAG_SUBCLASS_B;

// Pick-ups under way: {item, character}.
std::vector<std::pair<AgentId, AgentId>> s_pickUps;

class CItemView : public CAgentView {
public:
    CItemView (AgentId agent, uint32_t itemId) : CAgentView(agent, AV_TYPE_ITEM), m_itemId(itemId) {
        SetPlaceholderBody();
    }
    ~CItemView () override {
        if (!(m_flags & ITEM_PICKING_UP))
            return;
        for (auto it = s_pickUps.begin(); it != s_pickUps.end(); ++it) {
            if (it->first == m_agent) {
                s_pickUps.erase(it);
                break;
            }
        }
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
    s_pickUps.push_back({ item->m_agent, character });
    AvCallsRecord(AV_CALL_ITEM_PICKED_UP_BY, item->m_agent, true, { character });
}

void ItemViewRemoveUnlessPickingUp (CAgentView * item) {
    if (item->m_flags & ITEM_PICKING_UP)
        return;
    AvCallsRecord(AV_CALL_ITEM_REMOVE, item->m_agent, true);
    ManagerRemoveView(item);
}

void ItemViewFinishPickUps (AgentId character) {
    for (size_t i = 0; i < s_pickUps.size(); ) {
        if (s_pickUps[i].second != character) {
            ++i;
            continue;
        }
        const AgentId item = s_pickUps[i].first;
        s_pickUps[i] = s_pickUps.back();
        s_pickUps.pop_back();
        if (CAgentView * view = ManagerFindItem(item)) {
            view->m_flags &= ~ITEM_PICKING_UP;
            AvCallsRecord(AV_CALL_ITEM_REMOVE, item, true);
            ManagerRemoveView(view);
        }
    }
}

void ItemViewExpectSpawn (AgentId) {
}

void ItemViewRefreshNearName (CAgentView *) {
}

void ItemViewDestroyModule () {
    s_pickUps.clear();
}
