// The character view's action queue: what the server says a character does (attack,
// use a skill, cast, emote, pick up, change equipment) queued in the order of arrival
// and played one after another, each for as long as its animation needs. Actions that
// start at a moment of an animation (the contact of a blow, the release of a skill) are
// parked on the view's trigger of that kind and finished, with the effects that waited
// for them, when it fires.
//
// The pump serves a queue once a frame and never lets it trail the server by much: a
// queue blocked for 6 seconds is unblocked (logged), a head older than 2 seconds is
// caught up by firing the view's triggers early. The server decides how much arrives:
// one pass serves at most CHAR_ACTIONS_PER_PASS actions and leaves the rest for the
// next frame.
//
// Every live action of every view is also in one global list, oldest first; a deferred
// procedure (AvCharDefer) waits in it until every older action has finished.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avchar.h"
#include "vd/composite/composite.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// Start flags per code: 0x1 at the start point (kind 6), or at the contact (kind 8) with
// 0x4 too; 0x2 at the hit point (kind 7).
const uint32_t START_AT_START_POINT = 0x1;
const uint32_t START_AT_HIT_POINT   = 0x2;
const uint32_t START_AT_CONTACT     = 0x4;
const uint32_t START_FLAGS[CHAR_ACTION_CODES] = {
    0x5, 0x2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1, 0, 0, 0, 0, 0, 0x5, 0x2, 0, 0, 0, 0x1, 0, 0, 0, 0, 0,
};

// The ghosts of the counted emotes: code 7 by (count - 3) / 3, code 8 by count 1..12.
const uint32_t COUNT_GHOSTS_A[] = { 143808, 143811, 151825, 157995, 345363 };
const uint32_t COUNT_GHOSTS_B[] = { 344776, 344787, 344798, 344801, 344804, 344807, 344810, 344813, 344816, 344819,
                                    344822, 344825 };
const uint32_t FILE_INTERRUPT       = 22223;
const uint32_t ATTACH_LAUNCH        = 0;
const uint32_t EVENT_PICK_UP        = 1;

struct ActionState {
    TList<ActionChar> global;               // by globalLink
    uint32_t          lastCode;
    AgentId           lastAgent;            // 0: later effects link to nothing
    bool              offHandNext;
};

ActionState & State () {
    static ActionState s_state = { {}, 0, 0, false };
    if (s_state.global.LinkOffset() == LINK_OFFSET_UNINIT)
        s_state.global.SetLinkOffset(&ActionChar::globalLink);
    return s_state;
}

uint32_t StartFlags (uint32_t code) {
    return code < CHAR_ACTION_CODES ? START_FLAGS[code] : 0;
}

uint32_t StartKind (uint32_t flags) {
    if (flags & START_AT_HIT_POINT)
        return CHAR_TRIGGER_HIT_POINT;
    ASSERT(flags & START_AT_START_POINT);
    return (flags & START_AT_CONTACT) ? CHAR_TRIGGER_CONTACT : CHAR_TRIGGER_START_POINT;
}

} // namespace

// The deferred procedures at the head of the global list, each removed as it runs (one
// may defer another, or finish actions).
void AvCharRunDeferred () {
    TList<ActionChar> & global = State().global;
    while (ActionChar * head = global.Head()) {
        if (head->code != CHAR_ACTION_DEFERRED)
            return;
        const AvProc proc = head->proc;
        ActionCharDestroy(head);
        proc();
    }
}

namespace {

struct HeldProcs {
    bool                hold;
    std::vector<AvProc> procs;
};

HeldProcs & Held () {
    static HeldProcs s_held;
    return s_held;
}

} // namespace

//===========================================================================
// Queuing
//===========================================================================
ActionChar * CCharView::QueueAction (uint32_t code) {
    ActionChar * action = ActionCharCreate();
    action->code = code;
    action->agent = m_agent;
    action->queuedAt = TriggerGetClock();
    m_actionQueue.LinkTail(action);
    State().global.LinkTail(action);
    return action;
}

ActionChar * AvCharQueueAction (AgentId agent, uint32_t code, std::initializer_list<uint32_t> payload,
        ECharLink link) {
    CCharView * view = agent ? AvFindCharView(agent) : AvCharGetNullView();
    if (!view)
        return nullptr;
    ActionChar * action = view->QueueAction(code);
    unsigned i = 0;
    for (uint32_t word : payload)
        if (i < sizeof(action->payload) / sizeof(action->payload[0]))
            action->payload[i++] = word;
    // The off hand's turn goes to the next attack or skill use.
    if (code == CHAR_ACTION_ATTACK || code == CHAR_ACTION_USE_SKILL) {
        action->payload[CHAR_ATTACK_OFF_HAND] = State().offHandNext ? 1 : 0;
        State().offHandNext = false;
    }
    if (link == CHAR_LINK_SET) {
        State().lastCode = code;
        State().lastAgent = agent;
    }
    else if (link == CHAR_LINK_CLEAR) {
        State().lastAgent = 0;
    }
    return action;
}

void AvCharSetOffHandNext () {
    State().offHandNext = true;
}

unsigned AvCharGetActionCount () {
    return State().global.Count();
}

// The action an effect queued now waits for: the latest action of the recorded code on
// the recorded agent's view.
ActionChar * AvCharFindLinkTarget () {
    const ActionState & state = State();
    if (!state.lastAgent)
        return nullptr;
    CCharView * view = AvFindCharView(state.lastAgent);
    if (!view)
        return nullptr;
    for (ActionChar * action = view->m_actionQueue.Tail(); action; action = view->m_actionQueue.Prev(action))
        if (action->code == state.lastCode)
            return action;
    return nullptr;
}

//===========================================================================
// Finishing
//===========================================================================
void CCharView::SidelineAction (ActionChar * action, bool leaveGlobalOrder) {
    ASSERT(action->queueLink.IsLinked());
    m_actionSidelineQueue.LinkTail(action);
    if (!leaveGlobalOrder)
        return;
    ASSERT(action->globalLink.IsLinked());
    action->globalLink.Unlink();
    AvCharRunDeferred();
}

void CCharView::ApplyActionEffects (ActionChar * action) {
    while (EffectChar * effect = action->effects.Head()) {
        CCharView * view = effect->agent ? AvFindCharView(effect->agent) : AvCharGetNullView();
        if (!view || !effect->queueLink.IsLinked()) {
            effect->queueLink.Unlink();
            EffectCharDestroy(effect);
            continue;
        }
        view->SuppressReactionAhead(effect);
        // The view's list up to and with this effect.
        while (EffectChar * head = view->m_effectList.Head()) {
            const bool last = head == effect;
            view->ApplyEffect(head);
            if (last)
                break;
        }
        view->ApplyUnlinkedEffects();
    }
    ApplyUnlinkedEffects();
}

EffectChar * CCharView::SuppressReactionAhead (EffectChar * effect) {
    // A death or a knockdown ahead of the effect takes the reaction animation from the
    // last damage ahead of it, whichever came first: the character falls instead.
    EffectChar * lastDamage = nullptr;
    bool downed = false;
    for (EffectChar * ahead = m_effectList.Head(); ahead && ahead != effect; ahead = m_effectList.Next(ahead)) {
        if (ahead->code == CHAR_EFFECT_DAMAGE)
            lastDamage = ahead;
        else if ((ahead->code == CHAR_EFFECT_STATUS_SILENT && (ahead->payload[0] & AV_CHAR_STATUS_DEAD))
                || ahead->code == CHAR_EFFECT_KNOCKDOWN)
            downed = true;
    }
    if (!downed || !lastDamage)
        return nullptr;
    lastDamage->payload[CHAR_DAMAGE_FLAGS] |= CHAR_DAMAGE_NO_REACTION;
    return lastDamage;
}

void CCharView::FinishAction (ActionChar * action) {
    ApplyActionEffects(action);
    ActionCharDestroy(action);
    AvCharRunDeferred();
}

//===========================================================================
// Serving the head
//===========================================================================
namespace {

// An action that starts at a moment of the animation waits on the view's trigger of
// that kind (one due now when none is pending).
void Park (CCharView * view, ActionChar * action) {
    const uint32_t kind = StartKind(StartFlags(action->code));
    CTrigger * trigger = view->FindTrigger(kind);
    if (!trigger)
        trigger = view->AddTrigger(kind, 0, 0);
    trigger->actions.LinkTail(action);
    view->EnterAlert();
    view->SidelineAction(action, false);
    view->m_animState |= CHAR_STATE_QUEUE_WAITS;
}

bool PlaysAttackRow (int32_t row) {
    return row == CHAR_ANIM_WIND_UP || (row >= CHAR_ANIM_ATTACK_FIRST && row <= CHAR_ANIM_ATTACK_LAST);
}

void ResetSkill (CCharView * view) {
    view->m_skillId = 0;
    view->m_attackStreak = 0;
}

void PostSkillEnded (CCharView * view) {
    uint32_t record[2] = { view->m_agent, view->m_skillId };
    AvPost(AV_UI_MSG_SKILL_INTERRUPTED, record);
}

// Codes 2 and 19: what the attack (or the skill's attack row) left pending goes.
void StopAttack (CCharView * view, bool skill) {
    view->DetachModel(ATTACH_LAUNCH, CHAR_ATTACH_ANY);
    view->m_nextActivation = 0;
    if (view->m_animState & CHAR_STATE_DELAYED_ATTACK)
        view->ReleaseTrigger(CHAR_TRIGGER_ATTACK);
    for (uint32_t kind : { CHAR_TRIGGER_LAUNCH_MODEL, CHAR_TRIGGER_SWING_SOUND, CHAR_TRIGGER_CONTACT,
                           CHAR_TRIGGER_START_POINT, CHAR_TRIGGER_HIT_POINT })
        view->ReleaseTrigger(kind);
    const bool attacking = skill ? view->m_animation == CHAR_ANIM_SKILL_ATTACK : PlaysAttackRow(view->m_animation);
    if (attacking)
        view->PlayMoveOrIdle();
}

void EndCasting (CCharView * view) {
    view->m_nextActivation = 0;
    if (view->m_animState & CHAR_STATE_DELAYED_SKILL)
        view->ReleaseTrigger(CHAR_TRIGGER_SKILL);
    view->ReleaseTrigger(CHAR_TRIGGER_START_POINT);
    if (view->m_animState & CHAR_STATE_CASTING)
        view->PlayMoveOrIdle();
}

// Codes 7 and 8: the given sequence once, and the ghost its count chooses.
void CountedEmote (CCharView * view, const ActionChar * action) {
    const uint32_t sequence = action->payload[0];
    const uint32_t count = action->payload[1];
    if (view->m_model) {
        const int32_t index = AvSeqPickVariant(view->m_model, sequence, 0);
        if (index >= 0)
            view->PlayRow(CHAR_ANIM_SEQUENCE_ONCE, sequence, index, INFINITY);
    }
    uint32_t file = 0;
    if (action->code == CHAR_ACTION_GHOST_EMOTE_A) {
        const int32_t index = ((int32_t)std::min(count, 0x7FFFFFFFu) - 3) / 3;
        file = COUNT_GHOSTS_A[std::min(std::max(index, 0), 4)];
    }
    else if (count) {
        file = COUNT_GHOSTS_B[std::min(count, 12u) - 1];
    }
    if (file)
        view->SubmitGhost(file, CHAR_GHOST_FOLLOW, 0);
}

} // namespace

void CCharView::ProcessActions () {
    for (unsigned served = 0; ActionChar * action = m_actionQueue.Head(); ++served) {
        if (served == CHAR_ACTIONS_PER_PASS) {
            LogMsg(2, "(AgentId=%u) more than %u actions in one pass; the rest wait for the next frame", m_agent,
                CHAR_ACTIONS_PER_PASS);
            return;
        }
        // Behind a pending trigger only what starts at a trigger goes on, to wait there.
        if (m_animState & CHAR_STATE_QUEUE_WAITS) {
            if (!StartFlags(action->code))
                return;
            Park(this, action);
            continue;
        }
        switch (action->code) {
            case CHAR_ACTION_CONTACT:
            case CHAR_ACTION_HIT:
            case CHAR_ACTION_LAUNCH:
            case CHAR_ACTION_CONTACT_B:
            case CHAR_ACTION_HIT_B:
            case CHAR_ACTION_SKILL_START:
                Park(this, action);
                break;
            case CHAR_ACTION_STOP_ATTACK:
                StopAttack(this, false);
                FinishAction(action);
                ResetSkill(this);
                break;
            case CHAR_ACTION_INTERRUPT:
                StopAttack(this, true);
                SubmitGhost(FILE_INTERRUPT, CHAR_GHOST_FOLLOW, 0);
                PostSkillEnded(this);
                FinishAction(action);
                ResetSkill(this);
                break;
            case CHAR_ACTION_END_CASTING:
                EndCasting(this);
                SubmitGhost(FILE_INTERRUPT, CHAR_GHOST_FOLLOW, 0);
                AvSoundPlayEffect(0, m_position, (m_charFlags & CHAR_FLAG_FOCUS) != 0);
                PostSkillEnded(this);
                FinishAction(action);
                ResetSkill(this);
                break;
            case CHAR_ACTION_ATTACK:
                Attack(action);
                break;
            case CHAR_ACTION_USE_SKILL:
                UseSkill(action);
                break;
            case CHAR_ACTION_START_SKILL:
                StartSkill(action);
                break;
            case CHAR_ACTION_EMOTE:
                Emote(action);
                break;
            case CHAR_ACTION_PROFESSION_EMOTE:
                ProfessionEmote(action);
                break;
            case CHAR_ACTION_GHOST_EMOTE_A:
            case CHAR_ACTION_GHOST_EMOTE_B:
                CountedEmote(this, action);
                FinishAction(action);
                break;
            case CHAR_ACTION_EQUIP:
                SetEquippedItem(action->payload[0], action->payload[1]);
                FinishAction(action);
                break;
            case CHAR_ACTION_EMPTY_HAND:
                ClearHand(action->payload[0]);
                FinishAction(action);
                break;
            case CHAR_ACTION_RESTORE_APPEARANCE:
                if (m_composite)
                    CompositeSetAgentGeometry(m_composite, m_agent);
                FinishAction(action);
                break;
            case CHAR_ACTION_NEXT_ACTIVATION: {
                float seconds;
                memcpy(&seconds, &action->payload[0], sizeof(seconds));
                // The server's time: only a usable one replaces the skill's own.
                m_nextActivation = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
                FinishAction(action);
                break;
            }
            case CHAR_ACTION_PICK_UP: {
                if (CharAnimPriority(m_animation) < CharAnimPriority(CHAR_ANIM_PICK_UP))
                    PlayBankRow(CHAR_ANIM_PICK_UP);
                float at = 0;
                if (m_model && m_seqIndex >= 0) {
                    const float event = AvSeqEventTime(m_model, m_seqIndex, EVENT_PICK_UP);
                    if (std::isfinite(event) && event > 0 && m_animSpeed > 0)
                        at = event / m_animSpeed;
                }
                AddTrigger(CHAR_TRIGGER_PICK_UP, at, action->payload[0]);
                FinishAction(action);
                break;
            }
            case CHAR_ACTION_ARRIVAL: {
                const uint32_t projectile = action->payload[0];
                SidelineAction(action, true);
                CTrigger * trigger = nullptr;
                for (CTrigger * t = m_triggerList.Head(); t && !trigger; t = m_triggerList.Next(t))
                    if (t->kind == CHAR_TRIGGER_ARRIVAL && t->value == projectile)
                        trigger = t;
                if (!trigger)
                    trigger = AddTrigger(CHAR_TRIGGER_ARRIVAL, 0, projectile);
                trigger->actions.LinkTail(action);
                break;
            }
            default:
                ASSERT(!"No valid case for switch variable 'action->code'");
        }
    }
}

//===========================================================================
// The pump
//===========================================================================
void CCharView::ServeDeath () {
    m_animState &= ~CHAR_STATE_QUEUE_WAITS;
    m_charFlags &= ~CHAR_FLAG_DEATH_PENDING;
    if (m_charFlags & CHAR_FLAG_ALERT)
        LeaveAlert(false);
    FlushActions();
    ShowDeath();
    ManagerApplyNameMasks(this);
    PlayRow(CHAR_ANIM_DYING);
    RefreshLabel(m_flags, m_flags, true);
    AvSelectRefreshAgent(m_agent);
}

void CCharView::PumpActions () {
    if (m_charFlags & CHAR_FLAG_DEATH_PENDING) {
        ServeDeath();
        return;
    }
    ActionChar * head = m_actionQueue.Head();
    if (!head)
        return;
    const double now = TriggerGetClock();
    if (m_animState & CHAR_STATE_QUEUE_WAITS) {
        if (now - head->queuedAt <= CHAR_QUEUE_CONGESTED)
            return;
        LogMsg(2, "(AgentId=%u) ActionChar queue congestion", m_agent);
        m_animState &= ~CHAR_STATE_QUEUE_WAITS;
    }
    if (now - head->queuedAt < CHAR_QUEUE_BACKLOG) {
        ProcessActions();
        return;
    }
    // A backlog: the view's triggers fire now, due or not, one pass after another. A
    // pass that moves nothing ends the catch-up (what remains waits for its triggers).
    for (unsigned pass = 0; pass < CHAR_ACTIONS_PER_PASS; ++pass) {
        head = m_actionQueue.Head();
        if (!head || now - head->queuedAt < CHAR_BACKLOG_END)
            return;
        const unsigned before = m_actionQueue.Count();
        const bool fired = m_triggerList.Head() != nullptr;
        // Firing one may release others of the view: the head is taken each time, as many
        // times as there were triggers (those the firing adds go behind them).
        for (unsigned count = m_triggerList.Count(); count && m_triggerList.Head(); --count)
            TriggerFire(m_triggerList.Head());
        ProcessActions();
        if (!fired && m_actionQueue.Count() == before && m_actionQueue.Head() == head)
            return;
    }
}

//===========================================================================
// Deferred procedures and the global arrival
//===========================================================================
void AvCharDefer (AvProc proc) {
    ASSERT(proc);
    if (Held().hold) {
        Held().procs.push_back(proc);
        return;
    }
    if (!State().global.Head()) {
        proc();
        return;
    }
    ActionChar * action = ActionCharCreate();
    action->code = CHAR_ACTION_DEFERRED;
    action->proc = proc;
    action->queuedAt = TriggerGetClock();
    State().global.LinkTail(action);
}

void AvCallsHoldDeferred (bool hold) {
    Held().hold = hold;
    if (hold)
        return;
    // A procedure deferred while these run goes behind them.
    while (!Held().procs.empty() && !Held().hold) {
        const AvProc proc = Held().procs.front();
        Held().procs.erase(Held().procs.begin());
        AvCharDefer(proc);
    }
}

void AvCharFinishGlobalArrival (uint32_t projectile) {
    CCharView * null = AvCharGetNullView();
    if (!null)
        return;
    for (TList<ActionChar> * queue : { &null->m_actionSidelineQueue, &null->m_actionQueue }) {
        for (ActionChar * action = queue->Head(); action; action = queue->Next(action)) {
            if (action->code == CHAR_ACTION_ARRIVAL && action->payload[0] == projectile) {
                null->FinishAction(action);
                return;
            }
        }
    }
}

void AvCharDestroyActions () {
    // The views freed their own; what is left are deferred procedures that will not run.
    while (ActionChar * action = State().global.Head())
        ActionCharDestroy(action);
    State().lastAgent = 0;
    State().offHandNext = false;
}

bool AvCharIsCongested () {
    // The manager's measure: the oldest action of every view waited too long, once the
    // clock passed the map's first seconds.
    const ActionChar * oldest = State().global.Head();
    const double clock = TriggerGetClock();
    return oldest && clock > CHAR_CONGESTED_AFTER && clock - oldest->queuedAt > CHAR_CONGESTED_WAIT;
}
