// Character animation: which row a character plays and when.
#include "base/rtl/err.h"
#include "vd/agentview/avchar.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

void CCharView::StartSequence (uint32_t sequence, int32_t index, float) {
    m_seqId = sequence;
    m_seqIndex = index;
}

void CCharView::PlayRow (int32_t row, uint32_t sequence, int32_t index, float seconds) {
    ASSERT(row >= 0 && row < (int32_t)CHAR_ANIMATIONS && "animation < CHAR_ANIMATIONS");
    m_animation = row;
    ++m_rowStarts;
    StartSequence(sequence, index, seconds);
    if (m_model)
        ModelPlaySequence(m_model, CHAR_SEQ_IDLE, 0);
}

bool CCharView::PlayBankRow (int32_t row) {
    PlayRow(row, SEQ_NONE, -1, 1);
    return true;
}

bool CCharView::PlayBankRowTimed (int32_t row, float) {
    return PlayBankRow(row);
}

bool CCharView::BankHasRow (int32_t) {
    return false;
}

int32_t CCharView::GetMoveRow () const {
    return CHAR_ANIM_NONE;
}

int32_t CCharView::GetIdleRow () {
    return (m_charFlags & CHAR_FLAG_DEAD) ? CHAR_ANIM_DEAD : CHAR_ANIM_IDLE;
}

int32_t CCharView::GetMoveOrIdleRow () {
    const int32_t row = GetMoveRow();
    return row != CHAR_ANIM_NONE ? row : GetIdleRow();
}

void CCharView::PlayMoveOrIdle () {
    PlayBankRow(GetMoveOrIdleRow());
}

void CCharView::EnterAlert () {
}

void CCharView::LeaveAlert (bool) {
}

void CCharView::SetAttackSpeed (float interval, float modifier) {
    m_attackInterval = interval;
    m_attackModifier = modifier;
}

void CCharView::PlayDeformer (uint32_t, bool) {
}

void CCharView::StopDeformer (uint32_t) {
}

void CCharView::SetDeformerWeight (uint32_t, float) {
}

void CCharView::Attack (ActionChar * action) {
    FinishAction(action);
}

void CCharView::UseSkill (ActionChar * action) {
    FinishAction(action);
}

void CCharView::StartSkill (ActionChar * action) {
    FinishAction(action);
}

void CCharView::Emote (ActionChar * action) {
    FinishAction(action);
}

void CCharView::ProfessionEmote (ActionChar * action) {
    FinishAction(action);
}

float CCharView::PlanAttack (ActionChar *, int32_t, uint32_t, int32_t, bool, float duration, uint32_t, uint32_t,
        float * length) {
    *length = duration;
    return duration;
}

void CCharView::PlayHitReaction (AgentId, uint32_t, uint32_t) {
}

void CCharView::ShowImpact (AgentId, uint32_t) {
}

void CCharView::Knockdown (float) {
}

void CCharView::GetUp (float) {
}

void CCharView::ScheduleFidget () {
}

void CCharView::Fidget () {
}

void CCharView::Footstep (unsigned) {
}

void CCharView::HoldWeaponPose () {
    m_charFlags |= CHAR_FLAG_WEAPON_POSE;
}

void CCharView::PlayCinematic (uint32_t, bool, uint32_t) {
}

void CCharView::EndCinematic () {
}

void CCharView::AddWeaponStreak (uint32_t, float) {
}

void CCharView::LaunchProjectile (ActionChar *) {
}

void CCharView::GetLaunchPoint (MathVec3 * out) {
    *out = m_position;
}

void CCharView::OnTrigger (CTrigger *) {
}

CTrigger * CCharView::FindTrigger (uint32_t kind) const {
    for (CTrigger * trigger = m_triggerList.Head(); trigger; trigger = m_triggerList.Next(trigger))
        if (trigger->kind == kind)
            return trigger;
    return nullptr;
}

void CCharView::ReleaseTriggers (uint32_t) {
}

void CCharView::ReleaseTrigger (uint32_t) {
}
