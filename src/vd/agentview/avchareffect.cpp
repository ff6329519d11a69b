// The character view's queues: actions not yet started and those waiting for a trigger,
// the effects that bring the view's copy of the character data (m_dataVisible) up to
// the shared record, the triggers addressed to the view, and the flush that empties
// them all when the view goes or the manager flushes.
//
// Until the actions are built, an effect waits for no action and applies as it is
// queued, and an action finishes as it starts (its linked effects applied).
//
// The server decides how much arrives: a flush whose triggers and actions keep coming
// back gives up after CHAR_FLUSH_ROUNDS rounds, logs what it releases and leaves the
// queues empty.
#include <algorithm>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"

using IAgentView::ActionChar;
using IAgentView::CCharStat;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// Trigger kinds a flush fires (the others it releases unfired).
const bool FIRED_ON_FLUSH[] = {
    false, true, true, true, true, true, true, true, true, false, false,    // 0..10
    false, false, true, true, true, true, false, true, true, false, true,    // 11..21
};

// Status bits the effects show.
const uint32_t STATUS_EFFECT_3      = 0x4;
const uint32_t STATUS_WEAPON_DRAWN  = 0x1000;
const uint32_t STATUS_POSTURE_A     = 0x2000;
const uint32_t STATUS_POSTURE_B     = 0x4000;
const uint32_t STATUS_MARKED        = 0x200;
const uint32_t EFFECT_STATUS_MODEL  = 3;
const uint32_t ATTACH_AURA          = 1;
const uint32_t ATTACH_STATUS        = 6;
const uint32_t FILE_STATUS_MODEL    = 195371;
const int32_t  ROW_DRAW_WEAPON      = 14;
const int32_t  ROW_SHEATHE_WEAPON   = 16;
const int32_t  ROW_POSTURE_A_ON     = 10;
const int32_t  ROW_POSTURE_A_OFF    = 11;
const int32_t  ROW_POSTURE_B_ON     = 8;
const int32_t  ROW_POSTURE_B_OFF    = 9;
const int32_t  ROW_RESURRECT        = 34;

// Ghosts of the effects: a level gained, energy or healing, a wound.
const uint32_t FILE_LEVEL_GHOST     = 9190;
const uint32_t FILE_GAIN_GHOST      = 9185;
const uint32_t FILE_WOUND_GHOST     = 9182;

// The congestion: the oldest action waited this long, once the clock passed the start.
const double   CONGESTED_WAIT       = 5;
const double   CONGESTED_AFTER      = 30;

TList<ActionChar> & GlobalActions () {
    static TList<ActionChar> s_actions;
    if (s_actions.LinkOffset() == LINK_OFFSET_UNINIT)
        s_actions.SetLinkOffset(&ActionChar::globalLink);
    return s_actions;
}

float FloatOf (uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

bool FiredOnFlush (uint32_t kind) {
    return kind < sizeof(FIRED_ON_FLUSH) / sizeof(FIRED_ON_FLUSH[0]) && FIRED_ON_FLUSH[kind];
}

// An action goes: the effects that waited for it wait no more.
void ReleaseAction (ActionChar * action) {
    for (EffectChar * effect = action->effects.Head(); effect; effect = action->effects.Next(effect))
        effect->action = nullptr;
    ActionCharDestroy(action);
}

} // namespace

//===========================================================================
// Queuing
//===========================================================================
ActionChar * CCharView::QueueAction (uint32_t code) {
    ActionChar * action = ActionCharCreate();
    action->code = code;
    action->queuedAt = TriggerGetClock();
    m_actionQueue.LinkTail(action);
    GlobalActions().LinkTail(action);
    return action;
}

CTrigger * CCharView::AddTrigger (uint32_t kind, float delay, uint32_t value, uint32_t word) {
    CTrigger * trigger = TriggerCreate(kind, delay, value, this, m_agent);
    trigger->word = word;
    m_animState |= CharTriggerStateBit(kind);
    m_triggerList.LinkTail(trigger);
    return trigger;
}

void CCharView::QueueEffect (uint32_t code, std::initializer_list<uint32_t> payload) {
    EffectChar * effect = EffectCharCreate();
    effect->code = code;
    effect->agent = m_agent;
    unsigned i = 0;
    for (uint32_t word : payload)
        if (i < sizeof(effect->payload) / sizeof(effect->payload[0]))
            effect->payload[i++] = word;
    m_effectList.LinkTail(effect);
    ApplyUnlinkedEffects();
}

void CCharView::ApplyUnlinkedEffects () {
    while (EffectChar * effect = m_effectList.Head()) {
        if (effect->action)
            return;
        ApplyEffect(effect);
    }
    // Nothing waits: the visible bars are the shared ones.
    if (!m_data)
        return;
    for (unsigned stat = 0; stat < AV_CHAR_STATS; ++stat)
        m_dataVisible.stats[stat].localFraction =
            std::min(m_data->stats[stat].serverFraction, m_data->stats[stat].localFraction);
}

//===========================================================================
// Applying an effect to the visible data
//===========================================================================
namespace {

bool IsFocus (AgentId agent) {
    return agent && agent == ManagerGetFocusAgent();
}

} // namespace

void CCharView::ApplyEffect (EffectChar * effect) {
    ASSERT(effect->queueLink.IsLinked());
    const uint32_t * p = effect->payload;
    const bool dead = (m_charFlags & CHAR_FLAG_DEAD) != 0;
    switch (effect->code) {
        case CHAR_EFFECT_DAMAGE:
            if (!dead)
                AvCharStatChange(&m_dataVisible.stats[AV_CHAR_STAT_HEALTH], FloatOf(p[2]));
            break;
        case CHAR_EFFECT_LEVEL: {
            m_dataVisible.level = (uint8_t)p[0];
            const bool focus = IsFocus(m_agent);
            SpawnGhost(FILE_LEVEL_GHOST, 0, 0, GHOST_FLAG_CENTER_ON_BODY | (focus ? GHOST_FLAG_MODEL_KIND : 0));
            AvUiLevel record = { m_agent, p[0] };
            AvPost(AV_UI_MSG_LEVEL, &record);
            break;
        }
        case CHAR_EFFECT_STAT: {
            const uint32_t stat = p[1];
            const float amount = FloatOf(p[2]);
            const bool shown = !(p[5] & 1);
            const uint32_t flags = IsFocus(m_agent) || IsFocus(p[0]) ? GHOST_FLAG_MODEL_KIND : 0;
            if (shown && !dead)
                AvCharStatChange(&m_dataVisible.stats[stat], FloatOf(p[3]));
            const uint32_t creation = CHAR_GHOST_SCALED | CHAR_GHOST_FOLLOW;
            if (stat == AV_CHAR_STAT_ENERGY || amount > 0)
                SpawnGhost(FILE_GAIN_GHOST, 0, 0, stat == AV_CHAR_STAT_ENERGY && !IsFocus(m_agent) ? 0 : flags, creation);
            else if (amount < 0)
                SpawnGhost(FILE_WOUND_GHOST, 0, 0, flags, creation);
            break;
        }
        case CHAR_EFFECT_SERVER:
            m_dataVisible.stats[p[0]].serverFraction = FloatOf(p[1]);
            m_dataVisible.stats[p[0]].serverRate = FloatOf(p[2]);
            break;
        case CHAR_EFFECT_MAXIMUM: {
            CCharStat & stat = m_dataVisible.stats[p[0]];
            if (dead)
                stat.maximum = p[1];
            else
                AvCharStatRescale(&stat, p[1]);
            if (AvMapGetKind() == MISSION_CLI_MAP_OUTPOST)
                stat.localFraction = 1;
            break;
        }
        case CHAR_EFFECT_RATE:
            m_dataVisible.stats[p[0]].localRate = FloatOf(p[1]);
            break;
        case CHAR_EFFECT_ENERGY:
            AvCharStatChange(&m_dataVisible.stats[AV_CHAR_STAT_ENERGY], FloatOf(p[1]));
            break;
        case CHAR_EFFECT_STATUS:
        case CHAR_EFFECT_STATUS_SILENT:
            ShowStatus(p[0]);
            break;
        default:
            ASSERT(!"No valid case for switch variable 'effect->code'");
    }
    effect->queueLink.Unlink();
    EffectCharDestroy(effect);
}

void CCharView::ShowStatus (uint32_t status) {
    const uint32_t old = m_dataVisible.status;
    const uint32_t changed = old ^ status;
    const uint32_t announced = changed & AV_CHAR_STATUS_ANNOUNCED;
    m_dataVisible.status = status;
    if ((changed & STATUS_EFFECT_3) && m_model) {
        if (status & STATUS_EFFECT_3)
            ModelAddEffect(m_model, EFFECT_STATUS_MODEL);
        else
            ModelRemoveEffect(m_model, EFFECT_STATUS_MODEL);
    }
    if (changed & AV_CHAR_STATUS_DEAD) {
        if (status & AV_CHAR_STATUS_DEAD)
            ShowDying();
        else
            ShowResurrection();
    }
    if (changed & STATUS_WEAPON_DRAWN) {
        if (status & STATUS_WEAPON_DRAWN)
            PlayRow(ROW_DRAW_WEAPON);
        else if (!(m_charFlags & CHAR_FLAG_WEAPON_POSE))
            PlayRow(ROW_SHEATHE_WEAPON);
    }
    if (changed & STATUS_POSTURE_A)
        PlayRow(status & STATUS_POSTURE_A ? ROW_POSTURE_A_ON : ROW_POSTURE_A_OFF);
    if (changed & STATUS_POSTURE_B)
        PlayRow(status & STATUS_POSTURE_B ? ROW_POSTURE_B_ON : ROW_POSTURE_B_OFF);
    if (changed & CHAR_STATUS_WEAPON_DISPLAY) {
        RefreshWeaponModels();
        RefreshSheath();
    }
    else if (changed & CHAR_STATUS_SHEATHED) {
        RefreshSheath();
    }
    if (changed & STATUS_MARKED) {
        if (status & STATUS_MARKED)
            AttachModel(ATTACH_STATUS, 0, FILE_STATUS_MODEL, 0, 0);
        else
            DetachModel(ATTACH_STATUS, 0);
    }
    if (announced) {
        AvUiStatus record = { m_agent, status & AV_CHAR_STATUS_ANNOUNCED, announced };
        AvPost(AV_UI_MSG_STATUS, &record);
    }
}

void CCharView::ShowDying () {
    for (CCharStat & stat : m_dataVisible.stats) {
        stat.localFraction = 0;
        stat.localRate = 0;
    }
    DetachAll(ATTACH_AURA);
    HitFlashOff();
    if (!IsPlayer()) {
        SetHandDisplay(CHAR_HAND_MAIN, 0);
        SetHandDisplay(CHAR_HAND_OFF, 0);
    }
    ShowDeath();
    StopWading();
    RefreshWeaponModels();
}

void CCharView::ShowResurrection () {
    if (AvCharStatShown(m_dataVisible.stats[AV_CHAR_STAT_HEALTH]) > 0)
        LogMsg(2, "(AgentId=%u) Health non-zero on resurrect", m_agent);
    ShowDeath();
    if (!IsPlayer()) {
        for (unsigned hand = CHAR_HAND_MAIN; hand <= CHAR_HAND_OFF; ++hand)
            SetEquippedItem(hand, CharCliAgentGetProp(m_agent, hand));
    }
    AttachMapMarker();
    PlayRow(ROW_RESURRECT);
    RefreshWeaponModels();
}

//===========================================================================
// Triggers, the queue and the flush
//===========================================================================
void CCharView::FireTriggers () {
    // Triggers that firing adds wait for the next round.
    CTrigger * last = m_triggerList.Tail();
    for (CTrigger * trigger = m_triggerList.Head(); trigger; ) {
        const bool end = trigger == last;
        CTrigger * next = m_triggerList.Next(trigger);
        if (FiredOnFlush(trigger->kind))
            TriggerFire(trigger);
        else
            TriggerRelease(trigger);
        if (end)
            break;
        trigger = next;
    }
}

void CCharView::ProcessQueue () {
    while (ActionChar * action = m_actionQueue.Head()) {
        // The effects that waited for the action show with it, each in its own view.
        while (EffectChar * effect = action->effects.Head()) {
            CCharView * view = effect->agent ? AvFindCharView(effect->agent) : AvCharGetNullView();
            effect->action = nullptr;
            if (view) {
                view->ApplyEffect(effect);
            }
            else {
                effect->queueLink.Unlink();
                EffectCharDestroy(effect);
            }
        }
        ActionCharDestroy(action);
    }
}

void CCharView::FinishAction (ActionChar * action) {
    while (EffectChar * effect = action->effects.Head()) {
        CCharView * view = effect->agent ? AvFindCharView(effect->agent) : AvCharGetNullView();
        effect->action = nullptr;
        if (view) {
            view->ApplyEffect(effect);
        }
        else {
            effect->queueLink.Unlink();
            EffectCharDestroy(effect);
        }
    }
    ActionCharDestroy(action);
}

void CCharView::FlushActions () {
    while (EffectChar * effect = m_effectList.Head())
        ApplyEffect(effect);
    if (!(m_animState & CHAR_STATE_QUEUE_WAITS))
        ProcessQueue();
    unsigned rounds = 0;
    while (m_triggerList.Head() || m_actionQueue.Head()) {
        if (++rounds > CHAR_FLUSH_ROUNDS) {
            LogMsg(2, "(AgentId=%u) flush still busy after %u rounds: %u actions and %u triggers released", m_agent,
                CHAR_FLUSH_ROUNDS, m_actionQueue.Count(), m_triggerList.Count());
            break;
        }
        FireTriggers();
        ProcessQueue();
    }
    FireTriggers();
    FreeQueues();
}

void CCharView::FreeQueues () {
    while (EffectChar * effect = m_effectList.Head()) {
        effect->queueLink.Unlink();
        EffectCharDestroy(effect);
    }
    while (ActionChar * action = m_actionSidelineQueue.Head())
        ReleaseAction(action);
    while (ActionChar * action = m_actionQueue.Head())
        ReleaseAction(action);
    while (CTrigger * trigger = m_triggerList.Head())
        TriggerRelease(trigger);
}

bool AvCharIsCongested () {
    const ActionChar * oldest = GlobalActions().Head();
    const double clock = TriggerGetClock();
    return oldest && clock > CONGESTED_AFTER && clock - oldest->queuedAt > CONGESTED_WAIT;
}

void AvCharFlushGlobal () {
    if (CCharView * view = AvCharGetNullView())
        view->FlushActions();
}
