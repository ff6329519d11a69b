// Item assignment and its timers, and the agents of items lying in the world
// (definition 4). An assigned item is shown as such by its world agent until its timer
// runs out on the server-confirmed agent clock, or the server ends the assignment.
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agentlocal.h"
#include "vd/agentview/agentview.h"
#include "vd/item/itemlocal.h"

using ItemClient::CItem;
using ItemClient::CItemTimer;
using ItemClient::CWorldItem;

namespace {

const uint32_t AGENT_DEF_ITEM       = 4;
const uint32_t ITEM_ASSIGN_MAX_MS   = 0x3FFFFF;     // the longest delay the timers take
const uint32_t ITEM_DATA_FLAG_TAKEN = 0x2000;       // cleared when the item is picked up

} // namespace

namespace ItemClient {

class CItemTimer : public CAgentTimer {
public:
    struct CNode {
        uint32_t m_targetMs;        // server-confirmed agent time
        void *   m_argPtr;
        uint32_t m_arg;
    };

    explicit CItemTimer (uint32_t itemId) : m_itemId(itemId) {}
    // Leaves the table and the agent world's queue.
    ~CItemTimer () override { m_hash.Unlink(); }
    void Fire () override;
    // The node's time came: the item's assignment ends (the timer deletes itself).
    virtual void Expired (void * argPtr, uint32_t arg);
    virtual void Cancelled (void *, uint32_t) {}

    // A delay of 0 runs the expired operation at once.
    void Schedule (void * argPtr, uint32_t delayMs, uint32_t arg);
    void CancelNode (void * argPtr);
    // Every node cancelled, then the timer deleted.
    void DestroyAll ();

    TArray<CNode>         m_nodes{4};   // by target time, earliest first
    uint32_t              m_itemId;
    uint16_t              m_flags = 0;
    THashLink<CItemTimer> m_hash;

private:
    void Retarget ();
};

} // namespace ItemClient

namespace {

ItemCliContext & Ctx () {
    return *ItemCliGetContext();
}

CItemTimer * TimerFind (uint32_t itemId) {
    return Ctx().m_timerTable.FindU32(itemId);
}

} // namespace

// The first node's time is the timer's target; no node: out of the queue.
void CItemTimer::Retarget () {
    if (m_nodes.Count())
        SetTargetMs(m_nodes[0].m_targetMs);
    else if (IsLinked())
        m_queue->Remove(m_heapIndex);
}

void CItemTimer::Schedule (void * argPtr, uint32_t delayMs, uint32_t arg) {
    if (!delayMs) {
        Expired(argPtr, arg);
        return;
    }
    const CNode node = { delayMs + AgentGetSyncTime(), argPtr, arg };
    unsigned at = 0;
    while (at < m_nodes.Count() && (int32_t)(m_nodes[at].m_targetMs - node.m_targetMs) < 0)
        ++at;
    m_nodes.Insert(node, at);
    if (!at)
        SetTargetMs(node.m_targetMs);
}

void CItemTimer::Fire () {
    ASSERT(m_nodes.Count());        // "node": a queued timer has one
    // The server may set the clock anew, which moves every queued target alike.
    const uint32_t shift = GetTargetMs() - m_nodes[0].m_targetMs;
    for (unsigned i = 0; shift && i < m_nodes.Count(); ++i)
        m_nodes[i].m_targetMs += shift;
    const CNode node = m_nodes[0];
    m_nodes.RemoveAt(0);
    Retarget();
    Expired(node.m_argPtr, node.m_arg);
}

void CItemTimer::CancelNode (void * argPtr) {
    for (unsigned i = 0; i < m_nodes.Count(); ++i) {
        if (m_nodes[i].m_argPtr != argPtr)
            continue;
        const CNode node = m_nodes[i];
        m_nodes.RemoveAt(i);
        if (!i)
            Retarget();
        Cancelled(node.m_argPtr, node.m_arg);
        return;
    }
}

void CItemTimer::DestroyAll () {
    while (m_nodes.Count()) {
        const CNode node = m_nodes.Last();
        m_nodes.Pop();
        Cancelled(node.m_argPtr, node.m_arg);
    }
    delete this;
}

void CItemTimer::Expired (void *, uint32_t) {
    CItem * item = ItemFind(m_itemId);
    ASSERT(item);                   // a timer lives only while its item is assigned
    ASSERT(item->IsAssigned());
    if (item->m_agentId)
        AvItemSetOwner(item->m_agentId, 0);
    item->m_state &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
    CancelNode(nullptr);
    DestroyAll();
}

namespace {

//===========================================================================
// World items
//===========================================================================
void WorldItemNotify (const AgentNotification * n) {
    CWorldItem * record = (CWorldItem *)n->object;
    if (!record)
        return;                     // an agent the factory refused
    switch (n->code) {
        case AGENT_NOTIFY_CREATED: {
            record->m_agentId = n->agent;
            CItem * item = ItemFindLogged(record->m_itemId, "World item created");
            if (!item)
                return;
            item->m_agentId = n->agent;
            AvCreateItemView(n->agent, item->m_itemId);
            if (item->IsAssigned()) {
                CItemTimer * timer = TimerFind(item->m_itemId);
                ASSERT(timer);      // "ptr": an assigned item has its timer
                AvItemSetOwner(n->agent, timer->m_flags);
            }
            return;
        }
        case AGENT_NOTIFY_DESTROYED: {
            if (CItem * item = ItemFindLogged(record->m_itemId, "World item destroyed")) {
                if (item->m_agentId == n->agent)
                    item->m_agentId = 0;
            }
            AvRemoveItemView(n->agent);
            delete record;
            return;
        }
        default:
            return;
    }
}

void RefusedNotify (const AgentNotification *) {
}

// The creation word is the item id; items carry no creation data of their own.
void WorldItemFactory (AgentId agent, uint32_t itemId, uint32_t serverData, AgentNotifyFunc * notify,
        void ** object, float[3], uint32_t[3]) {
    if (serverData) {
        LogMsg(2, "World item agent %u of item %u came with creation data: ignored", agent, itemId);
        *notify = RefusedNotify;
        return;
    }
    CWorldItem * record = new CWorldItem();
    record->m_agentId = agent;
    record->m_itemId = itemId;
    Ctx().m_worldItems.Add(record, HashU32(agent));
    *notify = WorldItemNotify;
    *object = record;
}

// Message 312's seconds as a delay: NaN and negative seconds end at once, longer ones are
// cut to the longest delay the timers take.
uint32_t AssignDelayMs (uint32_t itemId, uint32_t secondsBits) {
    float seconds;
    memcpy(&seconds, &secondsBits, sizeof(seconds));
    double ms = (double)seconds * 1000.0;
    if (!(ms >= 0) || ms > ITEM_ASSIGN_MAX_MS) {
        LogMsg(2, "Item assign: item %u for %g seconds: clamped", itemId, (double)seconds);
        ms = ms > ITEM_ASSIGN_MAX_MS ? ITEM_ASSIGN_MAX_MS : 0;
    }
    return (uint32_t)std::lround(ms);
}

CItem * DetailedItem (uint32_t itemId, const char what[]) {
    CItem * item = ItemFindLogged(itemId, what);
    if (item && !item->IsDetailHigh()) {
        LogMsg(2, "%s: item %u has no detail: dropped", what, itemId);
        return nullptr;
    }
    return item;
}

struct MsgAssign {
    uint32_t id, item, flags, seconds;
};

struct MsgWords2 {
    uint32_t id, a, b;
};

} // namespace

//===========================================================================
// Exported
//===========================================================================
void ItemTimerInit (ItemCliContext * context) {
    context->m_timerTable.Init(&CItemTimer::m_hash, &CItemTimer::m_itemId);
    context->m_timerTable.SetSlotCount(HASH_SLOTS_INITIAL);
    context->m_worldItems.Init(&CWorldItem::m_hash, &CWorldItem::m_agentId);
    context->m_worldItems.SetSlotCount(HASH_SLOTS_INITIAL);
    AgentDefineClass(AGENT_DEF_ITEM, WorldItemFactory);
}

void ItemTimerDestroyAll (ItemCliContext * context) {
    while (CItemTimer * timer = context->m_timerTable.Head())
        timer->DestroyAll();
    // Agents still present outlive the context without their notifications.
    while (CWorldItem * record = context->m_worldItems.Head()) {
        context->m_worldItems.Remove(record);
        delete record;
    }
}

void ItemEndAssignment (CItem * item) {
    if (!item->IsAssigned())
        return;
    if (CItemTimer * timer = TimerFind(item->m_itemId))
        timer->DestroyAll();
    if (item->m_agentId)
        AvItemSetOwner(item->m_agentId, 0);
    item->m_state &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
}

void ItemAgentRefresh (CItem * item) {
    if (item->m_agentId)
        AvItemRebuildModel(item->m_agentId);
}

bool ItemTimerGet (uint32_t itemId, uint32_t * flags, TArray<uint32_t> * targets) {
    targets->Clear();
    const CItemTimer * timer = TimerFind(itemId);
    *flags = timer ? timer->m_flags : 0;
    if (!timer)
        return false;
    for (unsigned i = 0; i < timer->m_nodes.Count(); ++i)
        targets->Add(timer->m_nodes[i].m_targetMs);
    return true;
}

int ItemRecvAssign (const void * msg, void *) {
    const MsgAssign & m = *(const MsgAssign *)msg;
    CItem * item = DetailedItem(m.item, "Item assign");
    if (!item)
        return 1;
    const uint32_t delayMs = AssignDelayMs(m.item, m.seconds);
    ItemEndAssignment(item);
    item->m_state |= ITEM_FLAG_INTERNAL_ASSIGNED;
    CItemTimer * timer = TimerFind(m.item);
    if (!timer) {
        timer = new CItemTimer(m.item);
        Ctx().m_timerTable.Add(timer, HashU32(m.item));
    }
    timer->Schedule(nullptr, delayMs, 0);
    // A zero delay ended the assignment already, and the timer with it.
    if ((timer = TimerFind(m.item)) != nullptr)
        timer->m_flags = (uint16_t)m.flags;
    return 1;
}

int ItemRecvTaken (const void * msg, void *) {
    const MsgWords2 & m = *(const MsgWords2 *)msg;
    CItem * item = ItemFindLogged(m.a, "Item taken");
    if (!item)
        return 1;
    ItemEndAssignment(item);
    item->m_data.flags &= ~ITEM_DATA_FLAG_TAKEN;
    if (item->m_agentId)
        AvItemPickedUpBy(item->m_agentId, m.b);
    return 1;
}

int ItemRecvItemEvent (const void * msg, void *) {
    const MsgWords2 & m = *(const MsgWords2 *)msg;
    AvItemDropFrom(m.a, m.b);
    return 1;
}
