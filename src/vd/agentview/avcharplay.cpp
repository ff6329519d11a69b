// Character animation: which row of the animation table a character plays and when.
// A row resolves through the character's animation bank in the stance of its weapon set
// (avcharanim.cpp) and becomes the sequence the model plays; the model is told once per
// draw however many rows were asked for since. Movement and idle rows follow the view's
// motion and status, fidgets and the alert come on timers, attacks and skills are timed
// so that the blow lands at the contact point the server's attack speed gives, and the
// view's timed triggers (OnTrigger, avchartrigger.cpp) carry the rest: follow-ups at a
// sequence's end, delayed rows, contact, footsteps, getting up. Emotes, poses and
// cinematics are in avcharemote.cpp.
//
// Attack speeds, skills, emotes and sequence ids come from the server and the model
// files: an attack before any speed is known, a zero or non-finite speed, and a speed a
// sequence cannot be stretched to are logged and dropped; a missing sequence plays
// nothing in its place.
//
//
// Game thread only.
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

const unsigned CLASS_FLAGS_WORD       = 4;
const uint32_t CLASS_FLAG_RESTLESS    = 0x200;      // long fidget pauses, random idles
const uint32_t CLASS_FLAG_WATCHFUL    = 0x8000;     // alert idles now and then
const uint32_t CLASS_FLAGS_HERO_HENCHMAN = 0x30;

const uint32_t STATUS_FAST_SET        = 0x8;
const uint32_t STATUS_POSTURE_A       = 0x2000;

// Play flags: 2 for a model not posed yet.
const uint32_t PLAY_NOT_ANIMATED      = 2;

// Movement rows by octant (0 forward, 4 backward).
const int32_t MOVE_ROWS[5][8] = {
    { 29, 29, 29, 20, 18, 19, 29, 29 },     // status bit 0x8
    { 30, 30, 26, 20, 18, 19, 25, 30 },     // fast: players at MOVE_FAST_SQ
    { 24, 28, 26, 20, 18, 19, 25, 27 },     // running: MOVE_RUN_SQ
    { 21, 23, 26, 20, 18, 19, 25, 22 },     // running while alert
    { 17, 17, 17, 20, 18, 19, 17, 17 },     // walking
};
const float MOVE_FAST_SQ              = 99225;
const float MOVE_RUN_SQ               = 22500;
const float OCTANT_NEAR               = 0.92388f;   // cos 22.5 degrees
const float OCTANT_MID                = 0.382683f;  // cos 67.5 degrees
const int32_t ROW_TURN_POSITIVE       = 31;
const int32_t ROW_TURN_NEGATIVE       = 32;

const float    ALERT_SECONDS          = 4;

// Sequence events of the model files.
const uint32_t EVENT_ACTION           = 1;          // the blow lands, a cast releases
const uint32_t EVENT_STEP_0           = 2;
const uint32_t EVENT_STEP_1           = 6;
const uint32_t EVENT_LAUNCH           = 19;
const uint32_t EVENT_RELEASE          = 21;

// The attack plan.
const float    EVENT_NONE_TIME        = 0.001f;
const float    ATTACK_SHARE_MAIN      = 0.5f;
const float    ATTACK_SHARE_OFF       = 0.4f;
const float    OFF_HAND_STRETCH       = 1.25f;
const float    OFF_HAND_RELEASE       = 0.3f;
const uint32_t TRAIL_WEAPON           = 1;
const uint32_t TRAIL_PROJECTILE       = 2;
const uint8_t  TYPE_BOW               = 5;
const uint8_t  TYPE_THROWN            = 28;
const uint32_t WORD_FORM              = 0x800000;   // a form was shown when the attack was planned
const uint32_t SKILL_WORD_FORM        = 0x1000000;

// Skills.
const uint32_t SKILL_TYPE_ATTACK      = 14;
const uint32_t SKILL_TYPE_SPELL_B     = 22;
const uint32_t SKILL_TYPE_SIGNET      = 27;
const uint32_t SKILL_FLAG_CHANNELLED  = 0x100;
const uint32_t EFFECT_SIGNET_SHORT    = 1587;
const uint32_t EFFECT_SIGNET_LONG     = 1588;
const uint32_t EFFECT_ATTACK_SKILL    = 620;
const float    SKILL_INSTANT          = 0.1f;

// The skill row's words the views read: the three after its recharge hold its own two
// sequences (base numbers of the stances) and its trail byte.
uint32_t SkillSequence (const ConstSkill & data, unsigned which) {
    return data.carried4[which];
}

uint32_t SkillTrail (const ConstSkill & data) {
    return data.carried4[2] & 0xFF;
}

uint32_t ClassFlags (uint32_t classId) {
    return CharCliClassGetData(classId)->words[CLASS_FLAGS_WORD];
}

float Random01 () {
    return (float)(RandGet() & 0xFFFF) / 65536.0f;
}

} // namespace

//===========================================================================
// Sequences and rows
//===========================================================================
void CCharView::StartSequence (uint32_t sequence, int32_t index, float seconds) {
    m_charFlags |= CHAR_FLAG_SEQ_NEW;
    if (index != m_seqIndex || !(m_animState & CHAR_STATE_LOOPING))
        m_charFlags |= CHAR_FLAG_SEQ_RESTART;
    float speed = 1;
    if (index < 0) {
        m_seqDuration = 1;
    }
    else {
        m_seqDuration = m_model ? AvSeqDuration(m_model, index) : 1;
        if (!std::isinf(seconds))
            speed = m_seqDuration / seconds;
        // A zero length or a sequence squeezed into nothing would never end on time.
        if (!(speed > 0 && speed <= CHAR_ANIM_SPEED_MAX)) {
            LogMsg(2, "(AgentId=%u) Animation scale limit exceeded (%g)", m_agent, speed);
            speed = 1;
        }
    }
    m_animSpeed = speed;
    m_seqIndex = index;
    m_seqId = sequence;
}

void CCharView::CommitSequence () {
    const uint32_t flags = m_charFlags & (CHAR_FLAG_SEQ_NEW | CHAR_FLAG_SEQ_RESTART);
    if (!flags)
        return;
    m_charFlags &= ~(CHAR_FLAG_SEQ_NEW | CHAR_FLAG_SEQ_RESTART);
    const uint32_t play = CharAnimPlayFlags(m_animation);
    if ((flags & CHAR_FLAG_SEQ_RESTART) && m_seqIndex >= 0 && m_model)
        ModelPlaySequenceIndex(m_model, (uint32_t)m_seqIndex,
            play | ((m_flags & AV_FLAG_ANIMATED) ? 0 : PLAY_NOT_ANIMATED));
    if (!(flags & CHAR_FLAG_SEQ_NEW))
        return;
    if (play & CHAR_PLAY_ONCE)
        m_animState &= ~CHAR_STATE_LOOPING;
    else
        m_animState |= CHAR_STATE_LOOPING;
    ReleaseTriggers(CHAR_TRIGGER_SEQ_END);
    ReleaseTriggers(CHAR_TRIGGER_FOOTSTEP);
    const float speed = m_animSpeed > 0 ? m_animSpeed : 1;
    const bool counts = AvMapGetKind() == MISSION_CLI_MAP_GAME ? (m_charFlags & CHAR_FLAG_PARTY) != 0
                                                              : (m_charFlags & CHAR_FLAG_OWN) != 0;
    if (counts && m_model && m_seqIndex >= 0) {
        const uint32_t events[2] = { EVENT_STEP_0, EVENT_STEP_1 };
        for (unsigned foot = 0; foot < 2; ++foot) {
            const float at = AvSeqEventTime(m_model, m_seqIndex, events[foot]);
            if (std::isfinite(at))
                AddTrigger(CHAR_TRIGGER_FOOTSTEP, at / speed, foot);
        }
    }
    AddTrigger(CHAR_TRIGGER_SEQ_END, m_seqDuration / speed, (uint32_t)m_animation);
}

void CCharView::PlayRow (int32_t row, uint32_t sequence, int32_t index, float seconds) {
    ASSERT(row >= 0 && row < (int32_t)CHAR_ANIMATIONS && "animation < CHAR_ANIMATIONS");
    uint32_t set, clear;
    AnimStateBits((uint32_t)m_animation, (uint32_t)row, &set, &clear);
    m_animState = (m_animState & ~clear) | set;
    m_animation = row;
    ++m_rowStarts;
    StartSequence(sequence, index, seconds);
}

void CCharView::TakeLoadedBanks () {
    // A composite's model loads after the view is made: its bank comes then, and the row
    // that found nothing plays its sequence.
    const bool collectIdles = (m_charFlags & CHAR_FLAG_APPEARANCE_6) != 0;
    bool taken = false;
    for (AvAnimBank ** bank : { &m_animBank, &m_animBankOverride }) {
        const HComposite composite = bank == &m_animBank ? m_composite : m_formComposite;
        if (*bank || !composite || (bank == &m_animBankOverride && !m_formId))
            continue;
        HModel model = CompositeGetModel(composite);
        if (model) {
            *bank = AvAnimBankGet(model, collectIdles);
            taken = taken || (*bank && (bank == &m_animBankOverride || !m_formId));
            HandleClose((HHandle)model);
        }
    }
    if (taken && m_seqIndex < 0 && m_animation != CHAR_ANIM_NONE)
        PlayBankRow(m_animation);
}

AvAnimBank * CCharView::CurrentBank () const {
    return m_animBankOverride ? m_animBankOverride : m_animBank;
}

bool CCharView::FindBankRow (int32_t row, uint32_t * sequence, int32_t * index) const {
    uint32_t position = 0;
    const bool found = AnimBankFindSequence(CurrentBank(), m_weaponSet, (uint32_t)row, sequence, &position);
    *index = found ? (int32_t)position : -1;
    return found;
}

// A skill's own sequence: a base number in the weapon set's stance, or the next ones.
bool CCharView::FindSkillSequence (uint32_t base, uint32_t * sequence, int32_t * index) const {
    uint32_t position = 0;
    if (!base || base == SEQ_NONE || !m_model
            || !AnimBankFindStanceSequence(CurrentBank(), m_weaponSet, base, &position))
        return false;
    ModelSequenceInfo info;
    ModelGetSequenceInfo(m_model, position, &info);
    *sequence = info.id;
    *index = (int32_t)position;
    return true;
}

bool CCharView::PlayBankRow (int32_t row) {
    return PlayBankRowTimed(row, INFINITY);
}

bool CCharView::PlayBankRowTimed (int32_t row, float seconds) {
    uint32_t sequence;
    int32_t index;
    const bool found = FindBankRow(row, &sequence, &index);
    PlayRow(row, sequence, index, seconds);
    return found;
}

bool CCharView::BankHasRow (int32_t row) {
    uint32_t sequence;
    int32_t index;
    return FindBankRow(row, &sequence, &index);
}

//===========================================================================
// Movement and idle
//===========================================================================
int32_t CCharView::GetMoveRow () const {
    const float mx = m_velocity.x, my = m_velocity.y;
    if (mx == 0 && my == 0) {
        if (m_flags & AV_FLAG_TURN_POSITIVE)
            return ROW_TURN_POSITIVE;
        if (m_flags & AV_FLAG_TURN_NEGATIVE)
            return ROW_TURN_NEGATIVE;
        return CHAR_ANIM_NONE;
    }
    const float speedSq = mx * mx + my * my;
    const float length = std::sqrt(speedSq);
    const float h = (mx * m_direction.x + my * m_direction.y) / length;
    unsigned octant;
    if (h > OCTANT_NEAR) {
        octant = 0;
    }
    else if (h < -OCTANT_NEAR) {
        octant = 4;
    }
    else {
        const bool s = my * m_direction.x - mx * m_direction.y >= 0;
        if (h > OCTANT_MID)
            octant = s ? 7 : 1;
        else if (h > -OCTANT_MID)
            octant = s ? 6 : 2;
        else
            octant = s ? 5 : 3;
    }
    unsigned set;
    if (m_dataVisible.status & STATUS_FAST_SET)
        set = 0;
    else if (m_playerId && speedSq >= MOVE_FAST_SQ)
        set = 1;
    else if (speedSq >= MOVE_RUN_SQ)
        set = (m_charFlags & CHAR_FLAG_ALERT) ? 3 : 2;
    else
        set = 4;
    return MOVE_ROWS[set][octant];
}

int32_t CCharView::GetIdleRow () {
    if (m_charFlags & CHAR_FLAG_DEAD)
        return CHAR_ANIM_DEAD;
    if (m_dataVisible.status & CHAR_STATUS_POSTURE_B)
        return CHAR_ANIM_IDLE_POSTURE_B;
    if (m_dataVisible.status & STATUS_POSTURE_A)
        return CHAR_ANIM_IDLE_POSTURE_A;
    const bool watchful = m_agent && (ClassFlags(m_classId) & CLASS_FLAG_WATCHFUL) && (RandGet() & 3) == 3;
    if ((m_charFlags & CHAR_FLAG_ALERT) || watchful)
        return (RandGet() & 7) < 5 ? CHAR_ANIM_ALERT_FIDGET : CHAR_ANIM_ALERT_IDLE;
    return CHAR_ANIM_IDLE;
}

int32_t CCharView::GetMoveOrIdleRow () {
    if (m_charFlags & CHAR_FLAG_DEAD)
        return CHAR_ANIM_DEAD;
    const int32_t row = GetMoveRow();
    return row != CHAR_ANIM_NONE ? row : GetIdleRow();
}

void CCharView::PlayMoveOrIdle () {
    PlayBankRow(GetMoveOrIdleRow());
}

void CCharView::UpdateMovement () {
    // A moving character leaves idles, turns and other moves for the row its motion
    // asks for; one standing still leaves its movement row for the idle.
    const uint32_t priority = CharAnimPriority(m_animation);
    if (m_charFlags & CHAR_FLAG_DEAD || priority > CharAnimPriority(CHAR_ANIM_WALK))
        return;
    const int32_t row = GetMoveRow();
    if (row != CHAR_ANIM_NONE) {
        if (row != m_animation)
            PlayBankRow(row);
    }
    else if (m_animState & CHAR_STATE_MOVING) {
        // A player does not fidget the moment he stops.
        if (m_playerId)
            ScheduleFidget();
        PlayBankRow(GetIdleRow());
    }
}

//===========================================================================
// Fidgets and the alert
//===========================================================================
void CCharView::ScheduleFidget () {
    ReleaseTriggers(CHAR_TRIGGER_FIDGET);
    if (!m_agent || ManagerTestMode(AV_MODE_CINEMATIC))
        return;
    const float r = Random01();
    float delay;
    if (m_playerId)
        delay = 5 + 15 * r;
    else if (ClassFlags(m_classId) & CLASS_FLAG_RESTLESS)
        delay = 60 + 340 * r;
    else
        delay = 5 + 10 * r;
    AddTrigger(CHAR_TRIGGER_FIDGET, delay, 0);
}

void CCharView::Fidget () {
    if (ManagerTestMode(AV_MODE_CINEMATIC))
        return;
    switch (m_animation) {
        case CHAR_ANIM_IDLE_POSTURE_A: PlayBankRow(CHAR_ANIM_FIDGET_POSTURE_A); break;
        case CHAR_ANIM_IDLE_POSTURE_B: PlayBankRow(CHAR_ANIM_FIDGET_POSTURE_B); break;
        case CHAR_ANIM_IDLE: {
            if (!(ClassFlags(m_classId) & CLASS_FLAG_RESTLESS)) {
                PlayBankRow(CHAR_ANIM_FIDGET);
                break;
            }
            const uint32_t idle = AnimBankPickIdle(CurrentBank());
            if (idle == SEQ_NONE) {
                PlayBankRow(CHAR_ANIM_FIDGET);
                break;
            }
            // The bank lists the ids of the model it was made from; a model of the same
            // name loaded since may lack one: that fidget is skipped.
            const int32_t index = m_model ? AvSeqPickVariant(m_model, idle, 0) : -1;
            if (index < 0) {
                LogMsg(2, "(AgentId=%u) idle sequence 0x%08X missing from the model; fidget skipped", m_agent, idle);
                break;
            }
            PlayRow(CHAR_ANIM_SEQUENCE_ONCE, idle, index, INFINITY);
            break;
        }
        default: break;
    }
    ScheduleFidget();
}

void CCharView::EnterAlert () {
    if (m_charFlags & CHAR_FLAG_ALERT) {
        ReleaseTrigger(CHAR_TRIGGER_ALERT_END);
    }
    else {
        if (m_charFlags & CHAR_FLAG_PARTY)
            ManagerAddAlert();
        if (m_animation == CHAR_ANIM_IDLE || m_animation == CHAR_ANIM_FIDGET)
            PlayBankRow(CHAR_ANIM_ALERT_IDLE);
        m_charFlags |= CHAR_FLAG_ALERT;
    }
    AddTrigger(CHAR_TRIGGER_ALERT_END, ALERT_SECONDS, 0);
}

void CCharView::LeaveAlert (bool byTrigger) {
    if (!(m_charFlags & CHAR_FLAG_ALERT))
        return;
    m_charFlags &= ~CHAR_FLAG_ALERT;
    if (!byTrigger)
        ReleaseTrigger(CHAR_TRIGGER_ALERT_END);
    if (m_charFlags & CHAR_FLAG_PARTY)
        ManagerRemoveAlert();
    if (m_animation == CHAR_ANIM_ALERT_IDLE || m_animation == CHAR_ANIM_ALERT_FIDGET)
        PlayBankRow(CHAR_ANIM_IDLE);
}

//===========================================================================
// Follow-ups at a sequence's end
//===========================================================================
void CCharView::FollowUp (int32_t row) {
    switch (row) {
        case 0: case 1: case 2:
        case 57:
            PlayBankRow(row);
            break;
        case CHAR_ANIM_ALERT_IDLE:
            if (m_charFlags & CHAR_FLAG_ALERT)
                PlayBankRow((RandGet() & 7) < 5 ? CHAR_ANIM_ALERT_FIDGET : CHAR_ANIM_ALERT_IDLE);
            else
                PlayBankRow(GetIdleRow());
            break;
        case CHAR_ANIM_SEQUENCE_ONCE:
        case CHAR_ANIM_GET_UP:
        case CHAR_ANIM_CINEMATIC_ONCE:
            PlayBankRow(GetIdleRow());
            break;
        case 4: case 5: case 6: case 7:
            PlayBankRow(row - 4);
            break;
        case CHAR_ANIM_SEQUENCE_LOOP:
        case CHAR_ANIM_CINEMATIC_LOOP:
        case 17: case 18: case 19: case 20:
        case 24: case 25: case 26: case 27: case 28: case 29: case 30:
            // The same sequence again; a walk cycle plans its steps anew.
            PlayRow(row, m_seqId, m_seqIndex, m_animSpeed > 0 ? m_seqDuration / m_animSpeed : INFINITY);
            m_charFlags |= CHAR_FLAG_SEQ_RESTART;
            break;
        case 35: case 36: case 37: case 38: case 39: case 40:
            PlayRow(row, m_seqId, m_seqIndex, m_animSpeed > 0 ? m_seqDuration / m_animSpeed : INFINITY);
            m_charFlags |= CHAR_FLAG_SEQ_RESTART;
            break;
        case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49: case 50: case 51: case 52:
            EnterAlert();
            PlayMoveOrIdle();
            break;
        case 8: case 9: case 10: case 11:
        case 14: case 15: case 16:
        case CHAR_ANIM_PICK_UP:
        case CHAR_ANIM_RESURRECT:
        case CHAR_ANIM_KNOCKDOWN_FIRST:
            PlayMoveOrIdle();
            break;
        case CHAR_ANIM_FALL:
            if (CharAnimPriority(m_animation) <= CharAnimPriority(CHAR_ANIM_KNOCKDOWN_FIRST) && BankHasRow(CHAR_ANIM_LYING))
                PlayBankRow(CHAR_ANIM_LYING);
            break;
        case CHAR_ANIM_DYING:
            FinishDying();
            break;
        default:
            break;
    }
}

void CCharView::FinishDying () {
    while (ActionChar * action = m_actionSidelineQueue.Head())
        FinishAction(action);
    while (ActionChar * action = m_actionQueue.Head())
        FinishAction(action);
    if (m_charFlags & CHAR_FLAG_FOCUS)
        AvPost(CHAR_UI_MSG_DIED, (void *)(uintptr_t)m_agent);
    if (m_shadow)
        AvShadowSetFade(m_shadow, CHAR_SHADOW_FADE_SECONDS);
}

//===========================================================================
// Attacks and skills
//===========================================================================
void CCharView::SetAttackSpeed (float interval, float modifier) {
    // Both come from the server: a speed that cannot time a blow is not taken.
    if (!(interval > 0 && std::isfinite(interval)) || !(modifier > 0 && std::isfinite(modifier))) {
        LogMsg(2, "(AgentId=%u) attack speed %g x %g dropped", m_agent, interval, modifier);
        return;
    }
    m_attackInterval = interval;
    m_attackModifier = modifier;
}

float CCharView::PlanAttack (ActionChar * action, int32_t row, uint32_t sequence, int32_t index, bool offHand,
        float d, uint32_t trailClass, uint32_t projectileClass, float * length) {
    const float event1 = m_model && index >= 0 ? AvSeqEventTime(m_model, index, EVENT_ACTION) : INFINITY;
    const float e1 = std::isfinite(event1) ? event1 : EVENT_NONE_TIME;
    float launch = INFINITY;
    if (m_mainType == TYPE_BOW || m_mainType == TYPE_THROWN) {
        action->payload[CHAR_ATTACK_TRAIL] = projectileClass;
        if (m_mainType == TYPE_BOW && m_model && index >= 0)
            launch = AvSeqEventTime(m_model, index, EVENT_LAUNCH);
    }
    const float t0 = d * (offHand ? ATTACK_SHARE_OFF : ATTACK_SHARE_MAIN) - 0.1f;
    const float t1 = t0 + 0.05f;
    const float t2 = t0 + 0.1f;
    float release = m_model && index >= 0 ? AvSeqEventTime(m_model, index, EVENT_RELEASE) : INFINITY;
    if (!std::isfinite(release) && offHand)
        release = t2 + OFF_HAND_RELEASE * d;
    if (t2 <= e1 + 0.05f) {
        // The blow is close to the sequence's own: stretch the row to put event 1 on it.
        const float scale = t2 / e1;
        const float duration = m_model && index >= 0 ? AvSeqDuration(m_model, index) : 1;
        *length = duration * scale;
        PlayRow(row, sequence, index, *length);
        launch *= scale;
        release *= scale;
        if (trailClass && m_alpha)
            AddWeaponStreak(trailClass, t2);
    }
    else {
        // Wind up, and start the row so that its event 1 comes at the contact time.
        const float delay = t2 - e1;
        *length = d;
        PlayBankRow(CHAR_ANIM_WIND_UP);
        const uint32_t word = (uint32_t)row << 24 | (m_formId ? WORD_FORM : 0) | (trailClass & 0x7F) << 16 |
            ((uint32_t)index & 0xFFFF);
        AddTrigger(CHAR_TRIGGER_ATTACK, delay, sequence, word);
        launch += delay;
        release += delay;
    }
    AddTrigger(CHAR_TRIGGER_SWING_SOUND, std::max(t0, 0.0f), 0);
    AddTrigger(CHAR_TRIGGER_CONTACT, std::max(t1, 0.0f), 0);
    AddTrigger(CHAR_TRIGGER_START_POINT, std::max(t2, 0.0f), 0);
    if (std::isfinite(launch))
        AddTrigger(CHAR_TRIGGER_LAUNCH_MODEL, launch, 0);
    if (std::isfinite(release)) {
        AddTrigger(CHAR_TRIGGER_SWING_SOUND, std::max(release - 0.05f, 0.0f), 0);
        AddTrigger(CHAR_TRIGGER_HIT_POINT, release, 0);
    }
    return t2;
}

bool CCharView::HasAttackSpeed () const {
    if (m_attackInterval && m_attackModifier)
        return true;
    LogMsg(2, "(AgentId=%u) attack before an attack speed; no attack row", m_agent);
    return false;
}

void CCharView::Attack (ActionChar * action) {
    if (!HasAttackSpeed()) {
        FinishAction(action);
        return;
    }
    const bool offHand = action->payload[CHAR_ATTACK_OFF_HAND] != 0;
    const int32_t row = offHand ? 42 : (m_animState & CHAR_STATE_ALT_SWING) ? 44 : 41;
    const float d = m_attackModifier * m_attackInterval * (offHand ? OFF_HAND_STRETCH : 1);
    uint32_t trail = TRAIL_WEAPON, projectile = TRAIL_PROJECTILE;
    action->payload[CHAR_ATTACK_TRAIL] = projectile;
    if ((m_dataVisible.status >> 24 & 0x7F) == 2) {
        switch (m_mainType) {
            case 35: trail = 9; break;
            case 27: trail = 10; break;
            case 36: trail = 10; projectile = 10; action->payload[CHAR_ATTACK_TRAIL] = projectile; break;
            case 15: trail = 11; break;
            default: break;
        }
    }
    uint32_t sequence;
    int32_t index;
    FindBankRow(row, &sequence, &index);
    float length;
    PlanAttack(action, row, sequence, index, offHand, d, trail, projectile, &length);
    m_attackStreak = action->payload[CHAR_ATTACK_TRAIL];
    if (CCharView * target = AvFindCharView(action->payload[CHAR_ATTACK_TARGET]))
        target->EnterAlert();
    FinishAction(action);
}

void CCharView::SpawnSkillEffect (uint32_t effect) {
    if (!effect || effect >= CONST_EFFECTS)
        return;
    if (const uint32_t file = AvCharGetEffectModel(effect))
        SpawnGhost(file, 0, 0, 0);
}

// What a skill shows as it starts: its models are loaded ahead, a signet of a player or
// a companion its signet effect, every skill its own effect, an attack skill the attack's.
void CCharView::SpawnSkillEffects (uint32_t skill, float activation) {
    const ConstSkill & data = ConstSkillGetData(skill);
    AvCharPreloadSkill(skill);
    if (data.type == SKILL_TYPE_SIGNET && (m_playerId || (ClassFlags(m_classId) & CLASS_FLAGS_HERO_HENCHMAN)))
        SpawnSkillEffect(activation < 1.5f ? EFFECT_SIGNET_SHORT : EFFECT_SIGNET_LONG);
    SpawnSkillEffect(data.effects[CHAR_SKILL_OWN_EFFECT]);
    if (data.type == SKILL_TYPE_ATTACK)
        SpawnSkillEffect(EFFECT_ATTACK_SKILL);
}

void CCharView::UseSkill (ActionChar * action) {
    const uint32_t skill = action->payload[CHAR_ATTACK_SKILL];
    if (skill >= SKILLS) {
        LogMsg(2, "(AgentId=%u) skill %u used past the skills; dropped", m_agent, skill);
        FinishAction(action);
        return;
    }
    m_skillId = skill;
    const ConstSkill & data = ConstSkillGetData(skill);
    const float t = data.activation;
    const bool offHand = action->payload[CHAR_ATTACK_OFF_HAND] != 0;
    SpawnSkillEffects(skill, t);
    float contact = t, length = t;
    if (data.type == SKILL_TYPE_ATTACK && HasAttackSpeed()) {
        // The skill's own swing (the second for the off hand), else the hand's attack.
        uint32_t sequence;
        int32_t index;
        if (!FindSkillSequence(SkillSequence(data, offHand ? 1 : 0), &sequence, &index))
            FindBankRow(offHand ? 42 : 41, &sequence, &index);
        const float d = m_attackModifier * (t ? t : m_attackInterval) * (offHand ? OFF_HAND_STRETCH : 1);
        const uint32_t trail = SkillTrail(data);
        const uint32_t projectile = trail ? trail : TRAIL_PROJECTILE;
        action->payload[CHAR_ATTACK_TRAIL] = projectile;
        contact = PlanAttack(action, CHAR_ANIM_SKILL_ATTACK, sequence, index, offHand, d, trail, projectile,
            &length);
        m_attackStreak = action->payload[CHAR_ATTACK_TRAIL];
        if (CCharView * target = AvFindCharView(action->payload[CHAR_ATTACK_TARGET]))
            target->EnterAlert();
    }
    AvUiSkillTiming timing = { m_agent, skill, contact, length };
    AvPost(AV_UI_MSG_SKILL_STARTED, &timing);
    FinishAction(action);
}

void CCharView::StartSkill (ActionChar * action) {
    const uint32_t skill = action->payload[0];
    if (skill >= SKILLS) {
        LogMsg(2, "(AgentId=%u) skill %u started past the skills; dropped", m_agent, skill);
        FinishAction(action);
        return;
    }
    m_skillId = skill;
    const ConstSkill & data = ConstSkillGetData(skill);
    float t = data.activation;
    if (m_nextActivation > 0) {
        t = m_nextActivation;
        m_nextActivation = 0;
    }
    SpawnSkillEffects(skill, t);
    if (!(t >= SKILL_INSTANT)) {
        t = std::isfinite(t) && t > 0 ? t : 0;
        AddTrigger(CHAR_TRIGGER_START_POINT, t, 0);
        AvUiSkillTiming timing = { m_agent, skill, t, t };
        AvPost(AV_UI_MSG_SKILL_STARTED, &timing);
        FinishAction(action);
        return;
    }
    const bool self = !action->payload[1] || action->payload[1] == m_agent;
    int32_t cast, prepare;
    if (data.flags & SKILL_FLAG_CHANNELLED) {
        cast = data.type == SKILL_TYPE_SPELL_B ? 46 : 47;
        prepare = data.type == SKILL_TYPE_SPELL_B ? 38 : 39;
    }
    else {
        if (t <= 0.667f)
            cast = 52;
        else if (t <= 1.5f)
            cast = self ? 50 : 51;
        else
            cast = self ? 48 : 49;
        prepare = self ? 36 : 37;
    }
    uint32_t sequence;
    int32_t index;
    if (!FindSkillSequence(SkillSequence(data, 0), &sequence, &index)
            && !FindSkillSequence(SkillSequence(data, 1), &sequence, &index))
        FindBankRow(cast, &sequence, &index);
    const float event1 = m_model && index >= 0 ? AvSeqEventTime(m_model, index, EVENT_ACTION) : INFINITY;
    const float e1 = std::isfinite(event1) ? event1 : 0;
    const float d = t - e1;
    if (d > SKILL_INSTANT) {
        PlayBankRow(prepare);
        const uint32_t word = (uint32_t)cast << 16 | (m_formId ? SKILL_WORD_FORM : 0) | ((uint32_t)index & 0xFFFF);
        AddTrigger(CHAR_TRIGGER_SKILL, d, sequence, word);
    }
    else {
        const float duration = m_model && index >= 0 ? AvSeqDuration(m_model, index) : 1;
        PlayRow(cast, sequence, index, e1 > 0 ? duration * t / e1 : INFINITY);
    }
    AddTrigger(CHAR_TRIGGER_START_POINT, t, 0);
    AvUiSkillTiming timing = { m_agent, skill, d + e1, t };
    AvPost(AV_UI_MSG_SKILL_STARTED, &timing);
    FinishAction(action);
}

void CCharView::StartDelayedRow (const CTrigger * trigger, bool attack) {
    const uint32_t word = trigger->word;
    const int32_t row = attack ? (int32_t)(word >> 24) : (int32_t)(word >> 16 & 0xFF);
    if (row < 0 || row >= (int32_t)CHAR_ANIMATIONS)
        return;
    const bool formThen = (word & (attack ? WORD_FORM : SKILL_WORD_FORM)) != 0;
    if (formThen != (m_formId != 0))
        PlayBankRow(row);
    else if ((word & 0xFFFF) == 0xFFFF)
        PlayRow(row, trigger->value, -1, INFINITY);     // planned without a sequence
    else
        PlayRow(row, trigger->value, (int32_t)(word & 0xFFFF), INFINITY);
    const uint32_t trail = attack ? word >> 16 & 0x7F : 0;
    if (!trail || !m_alpha)
        return;
    if (CTrigger * start = FindTrigger(CHAR_TRIGGER_START_POINT))
        AddWeaponStreak(trail, start->fireTime - (float)TriggerGetClock());
}

void CCharView::AddWeaponStreak (uint32_t trailClass, float seconds) {
    // The class comes from a skill's trail byte and the seconds from a plan over the
    // server's attack speed: a class no streak has, or a swing no streak can follow, shows
    // no trail. The weapon's two streak points ride on the character's model.
    if (!m_model || !trailClass || !(seconds > 0))
        return;
    if (trailClass >= STREAK_CLASSES || !(seconds < STREAK_DURATION_MAX)) {
        LogMsg(2, "(AgentId=%u) weapon trail %u for %g s dropped", m_agent, trailClass, seconds);
        return;
    }
    AvStreakCreate(trailClass, m_model, seconds, AV_STREAK_NO_HANDLE);
}
