// The pooled records of the views (queued character actions, their effects, timed
// triggers) and the trigger clock: f64 seconds advanced with the frames, and a queue
// that fires each due trigger into its view or its procedure.
#include <new>
#include "base/rtl/err.h"
#include "base/rtl/pool.h"
#include "vd/agentview/avlocal.h"

using namespace IAgentView;

namespace {

CPool s_actionPool;
CPool s_effectPool;
CPool s_triggerPool;

class CTriggerQueue : public TPriQueue<CTrigger> {
public:
    CTriggerQueue () { SetLinkOffset(); }
};

double        s_triggerClock;
CTriggerQueue s_triggerQueue;

void Free (CTrigger * trigger) {
    trigger->~CTrigger();                   // leaves the queue; its links and list unlink
    s_triggerPool.Free(trigger);
}

// Fires one trigger and frees it, unless it was freed already: a view may release the
// very trigger that is firing, which then only leaves the queue.
void Fire (CTrigger * trigger) {
    trigger->fired = 1;
    if (trigger->agent) {
        if (CAgentView * view = ManagerFindAgent(trigger->agent))
            view->OnTrigger(trigger);
    }
    else if (trigger->proc) {
        trigger->proc(trigger);
    }
    if (trigger->IsLinked())
        s_triggerQueue.Remove(trigger->Index());
    trigger->ownerLink.Unlink();
    Free(trigger);
}

CTrigger * Create (uint32_t kind, float delay, uint32_t value, void * owner, AgentId agent, TriggerProc proc) {
    CTrigger * trigger = new (s_triggerPool.Alloc(sizeof(CTrigger), "IAgentView::CTrigger")) CTrigger;
    trigger->fireTime = (float)s_triggerClock + delay;
    trigger->agent = agent;
    trigger->kind = kind;
    trigger->proc = proc;
    trigger->value = value;
    trigger->owner = owner;
    s_triggerQueue.Add(trigger);
    return trigger;
}

} // namespace

//===========================================================================
// Records
//===========================================================================
IAgentView::ActionChar::ActionChar () {
    effects.SetLinkOffset(&EffectChar::effectLink);
}

IAgentView::CTrigger::CTrigger () {
    actions.SetLinkOffset(&ActionChar::triggerLink);
}

bool IAgentView::CTrigger::Precedes (const TPriority * other) const {
    return fireTime < static_cast<const CTrigger *>(other)->fireTime;
}

ActionChar * ActionCharCreate () {
    return new (s_actionPool.Alloc(sizeof(ActionChar), "IAgentView::ActionChar")) ActionChar;
}

void ActionCharDestroy (ActionChar * action) {
    action->effects.UnlinkAll();
    action->globalLink.Unlink();
    action->triggerLink.Unlink();
    action->sequenceLink.Unlink();
    action->queueLink.Unlink();
    action->~ActionChar();
    s_actionPool.Free(action);
}

EffectChar * EffectCharCreate () {
    return new (s_effectPool.Alloc(sizeof(EffectChar), "IAgentView::EffectChar")) EffectChar;
}

void EffectCharDestroy (EffectChar * effect) {
    effect->effectLink.Unlink();
    effect->~EffectChar();
    s_effectPool.Free(effect);
}

void AvActionPoolsDestroy () {
    s_actionPool.Destroy();
    s_effectPool.Destroy();
}

//===========================================================================
// Triggers
//===========================================================================
CTrigger * TriggerCreate (uint32_t kind, float delay, uint32_t value, void * owner, AgentId agent) {
    return Create(kind, delay, value, owner, agent, nullptr);
}

CTrigger * TriggerCreateProc (uint32_t kind, float delay, uint32_t value, void * owner, TriggerProc proc) {
    return Create(kind, delay, value, owner, 0, proc);
}

void TriggerUpdate (float seconds) {
    s_triggerClock += seconds;
    while (CTrigger * first = s_triggerQueue.Head()) {
        // Fire times are f32: one due now may lie a rounding above the f64 clock.
        if (first->fireTime > (float)s_triggerClock)
            break;
        Fire(first);
    }
}

void TriggerFire (CTrigger * trigger) {
    Fire(trigger);
}

void TriggerRelease (CTrigger * trigger) {
    if (trigger->IsLinked())
        s_triggerQueue.Remove(trigger->Index());
    trigger->ownerLink.Unlink();
    if (!trigger->fired)
        Free(trigger);
}

void TriggerResetClock () {
    s_triggerClock = 0;
}

void TriggerDestroyAll () {
    while (CTrigger * trigger = s_triggerQueue.Head()) {
        s_triggerQueue.Remove(0);
        Free(trigger);
    }
    s_triggerQueue.Clear();
    s_triggerPool.Destroy();
}

double TriggerGetClock () {
    return s_triggerClock;
}

unsigned TriggerGetQueued () {
    return s_triggerQueue.Count();
}
