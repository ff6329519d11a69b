// Character animation: which row of the animation table a character plays and when.
// A row resolves through the character's animation bank in the stance of its weapon set
// (avcharanim.cpp) and becomes the sequence the model plays; the model is told once per
// draw however many rows were asked for since. Movement and idle rows follow the view's
// motion and status, fidgets and the alert come on timers, attacks and skills are timed
// so that the blow lands at the contact point the server's attack speed gives, and the
// view's timed triggers (OnTrigger) carry the rest: follow-ups at a sequence's end,
// delayed rows, contact, footsteps, getting up.
//
// Attack speeds, skills, emotes and sequence ids come from the server and the model
// files: an attack before any speed is known, a zero or non-finite speed, and a speed a
// sequence cannot be stretched to are logged and dropped; a missing sequence plays
// nothing in its place.
//
// Game thread only.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/map/map.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/const/consteffect.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

const unsigned CLASS_FLAGS_WORD       = 4;
const unsigned CLASS_PROFESSION_WORD  = 5;
const uint32_t CLASS_FLAG_RESTLESS    = 0x200;      // long fidget pauses, random idles
const uint32_t CLASS_FLAG_WATCHFUL    = 0x8000;     // alert idles now and then
const uint32_t CLASS_FLAGS_HERO_HENCHMAN = 0x30;

const uint32_t STATUS_FAST_SET        = 0x8;
const uint32_t STATUS_POSTURE_A       = 0x2000;
const uint32_t STATUS_POSTURE_B       = 0x4000;

// Play flags: bit 4 plays once (else the sequence loops); 2 for a model not posed yet.
const uint32_t PLAY_ONCE              = 4;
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

const float ALERT_SECONDS             = 4;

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
const uint32_t FILE_LAUNCH_MODEL      = 8502;
const uint32_t ATTACH_LAUNCH          = 0;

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

// Hit reactions and sparks.
const uint32_t HIT_CRITICAL           = 0x1;
const uint32_t HIT_NO_REACTION        = 0x10000;
const uint32_t HIT_REACTION_DONE      = 0x20000;
const uint32_t HIT_SILENT             = 0x40000;
const uint32_t HIT_BY_PROJECTILE      = 0x80000;    // the value is the projectile's item type
const unsigned HIT_SLOTS[8]           = { 2, 2, 2, 3, 3, 4, 5, 6 };
const float    HIT_SOUND_RANGE        = 2000;       // the reach of the focus character's blows in some weapon sets
const unsigned DAMAGE_FLAGS_WORD      = 4;          // of a damage effect's payload
const uint32_t EFFECT_KNOCKDOWN       = 19;
const uint32_t SPARK_FILES[]          = { 9172, 284021, 80843 };
const uint32_t SPARK_NORMAL           = 0;
const uint32_t SPARK_CRITICAL         = 2;
const float    SPARK_DROP             = 0.45f;

// Knockdown.
const uint32_t PRIORITY_KNOCKDOWN_MAX = 0x201;
const int32_t  ROW_FALL               = 56;
const int32_t  ROW_LYING              = 57;
const int32_t  ROW_GET_UP             = 58;

// Emotes.
const uint32_t SEQ_DANCE              = 0x43394F1D;
const uint32_t SEQ_EMOTE_FALLBACK     = 0x31939CBB;
const uint32_t EMOTE_PROP             = 0x1;
const uint32_t EMOTE_PARTNER          = 0x2;
const uint32_t EMOTE_PROP_B           = 0x4;
const uint32_t EMOTE_KEEP             = 0x8;
const uint32_t EMOTE_LOOP             = 0x10;
const uint32_t ATTACH_PROP_B          = 1;
const uint32_t ATTACH_PROP            = 5;
const uint32_t PROFESSIONS            = 10;
const uint32_t PROP_FILES[PROFESSIONS + 1] = { 144780, 144781, 144782, 144780, 144779, 144776, 175338, 175337, 175343,
    275022, 275021 };

// Weapon-draw poses by the visible pose index 1..5.
const uint32_t POSE_SEQUENCES[]       = { 0xB0C99972, 0xD5AA4667, 0x592F606E, 0x3597DD74, 0x34EEBC0B };

// Footsteps.
const uint32_t GROUND_WATER           = 32;
const uint32_t GROUND_DEEP_WATER      = 36;
const uint32_t GROUND_PLANE_DEFAULT   = 4;
const uint32_t GROUND_PROP_DEFAULT    = 12;
const uint32_t MAP_DRY_WATER          = 677;
const float    STEP_LEAD              = 0.06f;
const uint32_t STEP_FILES[][2]        = { { 4, 9167 }, { 44, 51367 }, { 24, 74041 }, { 48, 153614 } };
const uint32_t KEY_FOOT[2]            = { 0x0932A411, 0x5F19F6F2 };
const unsigned ARMOUR_SLOTS[2]        = { 3, 2 };

const uint32_t SOUND_EVENT_SWING      = 5;

// The points at which waiting actions finish.
const uint32_t WAITING_START          = 0;
const uint32_t WAITING_HIT            = 1;
const uint32_t WAITING_ARRIVAL        = 2;

// The projectile's launch.
const uint32_t KEY_LAUNCH             = 0xAFF10225;
const uint32_t KEY_BODY               = 0x5F19EA9B;
const float    GROUND_RADIUS          = 5;
const float    TARGET_RAISE           = 24;
const uint8_t  WEAPON_SET_BOW         = 4;
const float    WHOOSH_FLIGHT_MIN      = 0.25f;

uint32_t ClassFlags (uint32_t classId) {
    return CharCliClassGetData(classId)->words[CLASS_FLAGS_WORD];
}

float Random01 () {
    return (float)(RandGet() & 0xFFFF) / 65536.0f;
}

float FloatOf (uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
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
    if (play & PLAY_ONCE)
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
    if (m_dataVisible.status & STATUS_POSTURE_B)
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
        case ROW_GET_UP:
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
        case ROW_FALL:
            if (CharAnimPriority(m_animation) <= CharAnimPriority(CHAR_ANIM_KNOCKDOWN_FIRST) && BankHasRow(ROW_LYING))
                PlayBankRow(ROW_LYING);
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

//===========================================================================
// Hits and knockdowns
//===========================================================================
void CCharView::PlayHitReaction (AgentId target, uint32_t flags, uint32_t value) {
    CCharView * victim = AvFindCharView(target);
    if (!victim)
        return;
    const bool critical = (flags & HIT_CRITICAL) != 0;
    if (!(flags & HIT_SILENT)) {
        const uint32_t kind = (flags & HIT_BY_PROJECTILE) ? AvSoundKindOfItemType(value) : m_weaponSound;
        const bool fatal = victim->m_data && AvCharStatShown(victim->m_data->stats[AV_CHAR_STAT_HEALTH]) <= 0;
        const bool focus = (m_charFlags & CHAR_FLAG_FOCUS) || (victim->m_charFlags & CHAR_FLAG_FOCUS);
        const uint32_t materials = victim->GetSlotSoundFlags(HIT_SLOTS[RandGet() & 7]);
        // The focus character's blows in weapon sets 4, 7 and 8 are heard from farther away.
        const bool farReaching = (m_charFlags & CHAR_FLAG_FOCUS)
            && (m_weaponSet == 4 || m_weaponSet == 7 || m_weaponSet == 8);
        if (materials)
            AvSoundPlayHit(m_model, kind, materials, victim->m_position, farReaching ? HIT_SOUND_RANGE : 0, critical,
                fatal, focus);
    }
    ShowImpact(target, critical ? SPARK_CRITICAL : SPARK_NORMAL);
    const bool down = (victim->m_animState & CHAR_STATE_KNOCKED_DOWN) || (victim->m_charFlags & CHAR_FLAG_DEAD);
    if ((flags & HIT_NO_REACTION) || down || !victim->m_model)
        return;
    const int32_t row = (victim->m_dataVisible.status & STATUS_POSTURE_B) ? CHAR_ANIM_HIT_POSTURE_B : CHAR_ANIM_HIT;
    uint32_t sequence;
    int32_t index;
    if (!victim->FindBankRow(row, &sequence, &index))
        return;
    ModelBlendSequence(victim->m_model, (uint32_t)index, 0, critical ? 0.4f : 0.25f, critical ? 0.1f : 0.05f,
        critical ? 0.3f : 0.2f, critical ? 0.8f : 0.5f);
}

void CCharView::ShowImpact (AgentId target, uint32_t kind) {
    const CCharView * other = AvFindCharView(target);
    if (kind >= sizeof(SPARK_FILES) / sizeof(SPARK_FILES[0]) || !other)
        return;
    MathVec2 toward = { other->m_position.x - m_position.x, other->m_position.y - m_position.y };
    const float length = std::sqrt(toward.x * toward.x + toward.y * toward.y);
    toward = length > 0 ? MathVec2{ toward.x / length, toward.y / length } : MathVec2{ 1, 0 };
    const float half = Radius() * 0.5f;
    const MathVec3 point = { m_position.x + toward.x * half, m_position.y + toward.y * half,
        m_position.z - Height() * SPARK_DROP };
    const bool focus = (m_charFlags & CHAR_FLAG_FOCUS) || (other->m_charFlags & CHAR_FLAG_FOCUS);
    SpawnWorldGhost(SPARK_FILES[kind], point, focus ? GHOST_FLAG_MODEL_KIND : 0);
}

void CCharView::SpawnWorldGhost (uint32_t fileId, const MathVec3 & point, uint32_t ghostFlags) {
    AvPendingGhost ghost = {};
    ghost.owner = m_agent;
    ghost.fileId = fileId;
    ghost.creation = CHAR_GHOST_AT_POINT;
    ghost.ghostFlags = ghostFlags;
    ghost.point = point;
    AvCharSubmitGhost(ghost);
}

void CCharView::Knockdown (float seconds) {
    if (CharAnimPriority(m_animation) > PRIORITY_KNOCKDOWN_MAX)
        return;
    if (!(seconds > 0 && std::isfinite(seconds))) {
        LogMsg(2, "(AgentId=%u) knockdown of %g s dropped", m_agent, seconds);
        return;
    }
    uint32_t fallId, riseId;
    int32_t fall, rise;
    if (!FindBankRow(ROW_FALL, &fallId, &fall) || !FindBankRow(ROW_GET_UP, &riseId, &rise) || !m_model) {
        PlayBankRowTimed(ROW_GET_UP, seconds);
        return;
    }
    float f = AvSeqDuration(m_model, fall), g = AvSeqDuration(m_model, rise);
    if (f + g > seconds) {
        const float scale = seconds / (f + g);
        f *= scale;
        g *= scale;
    }
    if (m_animation == ROW_FALL || m_animation == ROW_LYING)
        ReleaseTriggers(CHAR_TRIGGER_GET_UP);
    else
        PlayRow(ROW_FALL, fallId, fall, f);
    uint32_t gBits;
    memcpy(&gBits, &g, sizeof(gBits));
    AddTrigger(CHAR_TRIGGER_GET_UP, seconds - g, gBits);
}

void CCharView::GetUp (float seconds) {
    if (!(m_animState & CHAR_STATE_KNOCKED_DOWN) || CharAnimPriority(m_animation) > PRIORITY_KNOCKDOWN_MAX)
        return;
    if (!PlayBankRowTimed(ROW_GET_UP, seconds))
        PlayBankRow(GetIdleRow());
}

//===========================================================================
// Emotes, poses and cinematics
//===========================================================================
bool CCharView::PlaySequenceRow (int32_t row, uint32_t sequence, uint32_t variant) {
    const int32_t index = m_model ? AvSeqPickVariant(m_model, sequence, variant) : -1;
    if (index < 0)
        return false;
    PlayRow(row, sequence, index, INFINITY);
    return true;
}

void CCharView::Emote (ActionChar * action) {
    uint32_t q = action->payload[0];
    const uint32_t options = action->payload[1];
    const uint32_t variant = action->payload[2];
    FinishAction(action);
    if (CharAnimPriority(m_animation) > CharAnimPriority(CHAR_ANIM_SEQUENCE_ONCE))
        return;
    int32_t row = CHAR_ANIM_SEQUENCE_ONCE;
    if (options & EMOTE_LOOP) {
        row = CHAR_ANIM_SEQUENCE_LOOP;
        if (options & EMOTE_KEEP) {
            if (q == m_seqId)
                return;
        }
        else {
            m_charFlags |= CHAR_FLAG_SEQ_RESTART;
        }
    }
    if (!(options & EMOTE_KEEP))
        DismissDancer();
    const CharCliClassData * classRow = m_agent ? CharCliClassGetData(m_classId) : nullptr;
    const uint32_t e = classRow ? classRow->words[CLASS_PROFESSION_WORD] : 0;
    if (q == SEQ_DANCE) {
        const uint32_t p = GetProfession(0);
        bool partner = false;
        if ((options & EMOTE_PARTNER) && (p == 7 || p == 8) && !m_formId) {
            partner = true;
            if (!(m_charFlags & CHAR_FLAG_DANCER)) {
                const bool slot6 = (m_charFlags & CHAR_FLAG_APPEARANCE_6) != 0;
                const uint32_t file = e == 7 ? (slot6 ? 193192 : 193187) : e == 8 ? (slot6 ? 193194 : 193193) : 0;
                partner = file != 0;
                if (file && (m_dancer = SpawnGhost(file, q, INFINITY, 0, CHAR_GHOST_SCALED)) != nullptr) {
                    GhostSetDirection(m_dancer, m_direction);
                    m_charFlags |= CHAR_FLAG_DANCER;
                }
            }
        }
        if ((options & EMOTE_PROP_B) && (p == 9 || p == 10)) {
            if (!m_formId && !(m_charFlags & CHAR_FLAG_PROP) && (e == 9 || e == 10)) {
                AttachModel(ATTACH_PROP_B, 0, e == 9 ? 272500 : 272495, 0, CHAR_ATTACH_NO_DUPLICATE | CHAR_ATTACH_NO_PRELOAD);
                m_charFlags |= CHAR_FLAG_PROP;
            }
            else {
                q = SEQ_EMOTE_FALLBACK;
            }
        }
        else if (!partner) {
            q = SEQ_EMOTE_FALLBACK;
        }
    }
    if ((options & EMOTE_PROP) && q != SEQ_DANCE && !m_formId && !(m_charFlags & CHAR_FLAG_PROP)) {
        AttachModel(ATTACH_PROP, 0, PROP_FILES[e <= PROFESSIONS ? e : 0], 0,
            CHAR_ATTACH_NO_DUPLICATE | CHAR_ATTACH_NO_PRELOAD);
        m_charFlags |= CHAR_FLAG_PROP;
    }
    if (PlaySequenceRow(row, q, variant))
        return;
    const int32_t move = GetMoveRow();
    PlayBankRow(move != CHAR_ANIM_NONE ? move : GetIdleRow());
}

void CCharView::EndEmoteExtras () {
    if (!(m_charFlags & (CHAR_FLAG_PROP | CHAR_FLAG_DANCER)) || m_animation == CHAR_ANIM_SEQUENCE_ONCE
        || m_animation == CHAR_ANIM_SEQUENCE_LOOP)
        return;
    if (m_charFlags & CHAR_FLAG_PROP) {
        DetachModel(ATTACH_PROP, 0);
        DetachModel(ATTACH_PROP_B, 0);
        m_charFlags &= ~CHAR_FLAG_PROP;
    }
    if (m_charFlags & CHAR_FLAG_DANCER)
        DismissDancer();
}

void CCharView::DismissDancer () {
    if (m_dancer)
        GhostFinish(m_dancer, 0);
    m_dancer = nullptr;
    m_charFlags &= ~CHAR_FLAG_DANCER;
}

void CCharView::ProfessionEmote (ActionChar * action) {
    const uint32_t profession = m_agent ? CharCliClassGetData(m_classId)->words[CLASS_PROFESSION_WORD] : 0;
    const bool slot6 = (m_charFlags & CHAR_FLAG_APPEARANCE_6) != 0;
    uint32_t q;
    if (slot6) {
        static const uint32_t seq[] = { 0x3730E013, 0x3730E013, 0x3730E013, 0x4EF90442, 0x352AB742, 0x4FA342D5,
            0x51A96BB6, 0x3730E015, 0x3730E015, 0xD18C4B39, 0xD559E6F2 };
        q = profession <= PROFESSIONS ? seq[profession] : 0x3730E023;
    }
    else {
        static const uint32_t seq[] = { 0x3730E013, 0x3730E023, 0x3730E013, 0x51A96BA6, 0x3730E013, 0x352AB742,
            0x3730E013, 0x352AB742, 0x3730E015, 0xD18C4B3A, 0xD559E6F2 };
        q = profession <= PROFESSIONS ? seq[profession] : 0x3730E023;
    }
    const uint32_t ghost = action->payload[1];
    if (PlaySequenceRow(CHAR_ANIM_SEQUENCE_ONCE, q, 0) && ghost)
        SpawnGhost(ghost == 1 ? 352171 : 352174, 0, 0, 0);
    FinishAction(action);
}

void CCharView::HoldWeaponPose () {
    m_charFlags |= CHAR_FLAG_WEAPON_POSE;
    const uint32_t pose = m_dataVisible.weaponPose;
    if (pose >= 1 && pose <= 5 && PlaySequenceRow(CHAR_ANIM_SHEATHE_WEAPON, POSE_SEQUENCES[pose - 1], 0))
        return;
    PlayBankRow(CHAR_ANIM_SHEATHE_WEAPON);
}

int32_t CCharView::PlayCinematic (uint32_t sequence, bool looping, uint32_t variant) {
    const uint32_t priority = CharAnimPriority(m_animation);
    if (priority > CharAnimPriority(CHAR_ANIM_CINEMATIC_ONCE))
        return (int32_t)priority;
    return PlaySequenceRow(looping ? CHAR_ANIM_CINEMATIC_LOOP : CHAR_ANIM_CINEMATIC_ONCE, sequence, variant) ? 0 : -1;
}

void CCharView::EndCinematic () {
    if (m_animation != CHAR_ANIM_CINEMATIC_LOOP)
        return;
    PlayMoveOrIdle();
}

void CCharView::PlayDeformer (uint32_t sequence, bool loop) {
    if (m_model)
        ModelPlayLayeredSequence(m_model, sequence, 1, loop ? 0 : PLAY_ONCE);
}

void CCharView::StopDeformer (uint32_t sequence) {
    if (m_model)
        ModelStopLayeredSequence(m_model, sequence);
}

void CCharView::SetDeformerWeight (uint32_t sequence, float weight) {
    if (m_model)
        ModelSetLayeredSequenceWeight(m_model, sequence, weight);
}

//===========================================================================
// Footsteps
//===========================================================================
void CCharView::Footstep (unsigned foot) {
    foot &= 1;
    uint32_t ground;
    if ((m_charFlags & CHAR_FLAG_IN_WATER) && MissionCliGetMapId() != MAP_DRY_WATER) {
        ground = (m_charFlags & CHAR_FLAG_UNDER_WATER) ? GROUND_DEEP_WATER : GROUND_WATER;
    }
    else {
        ground = MapQuerySurfaceType({ m_position.x, m_position.y, m_plane, 0 });
        if (!ground)
            ground = m_plane ? GROUND_PROP_DEFAULT : GROUND_PLANE_DEFAULT;
    }
    if (m_charFlags & CHAR_FLAG_FOCUS) {
        for (const uint32_t (& step)[2] : STEP_FILES) {
            if (step[0] != ground)
                continue;
            const MathVec3 at = { m_position.x + m_velocity.x * STEP_LEAD, m_position.y + m_velocity.y * STEP_LEAD,
                m_position.z };
            SpawnWorldGhost(step[1], at, 0);
        }
    }
    const bool focus = (m_charFlags & CHAR_FLAG_FOCUS) != 0;
    if (ground >= 4) {
        // The walker kinds of the step table are the professions (0: the default).
        AvSoundPlayStep(m_model, foot, GetProfession(0), ground / 4, m_position, focus);
        AvSoundPlayArmourStep(0, GetSlotSoundFlags(ARMOUR_SLOTS[0]), m_position, focus);
        AvSoundPlayArmourStep(1, GetSlotSoundFlags(ARMOUR_SLOTS[1]), m_position, focus);
    }
    MathVec3 point = m_position;
    if (m_model && !(m_dataVisible.status & CHAR_STATUS_NO_SHADOW))
        AvGetAttachPoint(m_model, KEY_FOOT[foot], &point);
    const uint32_t code = (m_charFlags & CHAR_FLAG_APPEARANCE_6) ? foot : foot + 2;
    AvFootprintAdd({ m_position.x, m_position.y, m_plane, 0 }, point, m_direction, m_scale, code);
    ++m_footsteps;
}

//===========================================================================
// The projectile's launch
//===========================================================================
void CCharView::GetLaunchPoint (MathVec3 * out) {
    const uint32_t key = AnimBankHasAttachKey(CurrentBank(), KEY_LAUNCH) ? KEY_LAUNCH : KEY_BODY;
    GetBodyPoint(key, out);
    const float ground = MapGetAltitude({ out->x, out->y, m_plane, 0 }, GROUND_RADIUS);
    if (out->z > ground)
        out->z = ground - 1;
}

void CCharView::LaunchProjectile (ActionChar * action) {
    MathVec3 from;
    GetLaunchPoint(&from);
    DetachModel(ATTACH_LAUNCH, 0);
    const float flight = FloatOf(action->payload[1]);
    const float seconds = std::isfinite(flight) && flight > 0 ? flight : 0;
    const MapPoint at = { FloatOf(action->payload[3]), FloatOf(action->payload[4]), action->payload[5], 0 };
    MathVec3 to = { at.x, at.y, 0 };
    if (std::isfinite(at.x) && std::isfinite(at.y))
        to.z = MapGetAltitude(at, GROUND_RADIUS) - TARGET_RAISE;
    if (m_weaponSet == WEAPON_SET_BOW && seconds > WHOOSH_FLIGHT_MIN)
        AvSoundPlayWhoosh(seconds, from, to, (m_charFlags & CHAR_FLAG_FOCUS) != 0);
    // The missile of the launch's effect, trailed by the attack's streak; its arrival
    // comes at the flight's end whether or not one shows.
    const uint32_t effect = action->payload[2];
    if (seconds > 0 && effect && effect < CONST_EFFECTS) {
        const ConstEffect & row = ConstEffectGetRow(effect);
        const uint32_t file = MissionCliIsRegionalTerritory() && row.values[0] ? row.values[0] : row.modelFileId;
        if (file) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(file, path);
            AvProjectile * projectile = AvProjectileCreate(path, from, to, seconds, 0);
            if (projectile && m_attackStreak && m_attackStreak < STREAK_CLASSES)
                AvProjectileSetStreak(projectile, m_attackStreak);
        }
    }
    AddTrigger(CHAR_TRIGGER_ARRIVAL, seconds, action->payload[0]);
}

//===========================================================================
// Triggers
//===========================================================================
CTrigger * CCharView::FindTrigger (uint32_t kind) const {
    CTrigger * first = nullptr;
    for (CTrigger * trigger = m_triggerList.Head(); trigger; trigger = m_triggerList.Next(trigger))
        if (trigger->kind == kind && !trigger->fired && (!first || trigger->fireTime < first->fireTime))
            first = trigger;
    return first;
}

void CCharView::ClearTriggerBit (uint32_t kind) {
    const uint32_t bit = CharTriggerStateBit(kind);
    if (bit && !FindTrigger(kind))
        m_animState &= ~bit;
}

void CCharView::ReleaseTriggers (uint32_t kind) {
    for (CTrigger * trigger = m_triggerList.Head(); trigger; ) {
        CTrigger * next = m_triggerList.Next(trigger);
        if (trigger->kind == kind && !trigger->fired && !trigger->actions.Head())
            TriggerRelease(trigger);
        trigger = next;
    }
    ClearTriggerBit(kind);
}

void CCharView::ReleaseTrigger (uint32_t kind) {
    for (CTrigger * trigger = m_triggerList.Head(); trigger; trigger = m_triggerList.Next(trigger)) {
        if (trigger->kind == kind && !trigger->fired && !trigger->actions.Head()) {
            TriggerRelease(trigger);
            break;
        }
    }
    ClearTriggerBit(kind);
}

void CCharView::Contact (CTrigger * trigger) {
    if (!trigger->actions.Head())
        return;
    if (m_flags & AV_FLAG_ANIMATED) {
        EffectChar * damage = nullptr;
        bool felled = false;
        for (ActionChar * action = trigger->actions.Head(); action; action = trigger->actions.Next(action)) {
            for (EffectChar * effect = action->effects.Head(); effect; effect = action->effects.Next(effect)) {
                if (effect->code == CHAR_EFFECT_DAMAGE)
                    damage = effect;
                else if ((effect->code == CHAR_EFFECT_STATUS_SILENT && (effect->payload[0] & AV_CHAR_STATUS_DEAD)) ||
                         effect->code == EFFECT_KNOCKDOWN)
                    felled = true;
            }
        }
        if (damage) {
            if (felled)
                damage->payload[DAMAGE_FLAGS_WORD] |= HIT_NO_REACTION;
            PlayHitReaction(damage->agent, damage->payload[DAMAGE_FLAGS_WORD], 0);
            if (CTrigger * hit = FindTrigger(CHAR_TRIGGER_HIT_POINT))
                hit->value = damage->agent;
            damage->payload[DAMAGE_FLAGS_WORD] |= HIT_REACTION_DONE;
        }
    }
    CTrigger * start = FindTrigger(CHAR_TRIGGER_START_POINT);
    if (!start)
        start = AddTrigger(CHAR_TRIGGER_START_POINT, 0, 0);
    while (ActionChar * action = trigger->actions.Head())
        start->actions.LinkTail(action);
}

void CCharView::FinishWaiting (CTrigger * trigger, uint32_t point) {
    if (point != WAITING_ARRIVAL)
        m_animState &= ~CHAR_STATE_QUEUE_WAITS;
    bool finished = false;
    while (ActionChar * action = trigger->actions.Head()) {
        if (point == WAITING_START) {
            switch (action->code) {
                case 0: DetachModel(ATTACH_LAUNCH, 0); break;
                case 11: LaunchProjectile(action); break;
                case 17:
                case 22: {
                    AvUiSkillEvent event = { m_agent, m_skillId };
                    AvPost(AV_UI_MSG_SKILL_DONE, &event);
                    break;
                }
                default: break;
            }
        }
        action->triggerLink.Unlink();
        FinishAction(action);
        finished = true;
    }
    if (finished && (point == WAITING_HIT || (point == WAITING_START && !FindTrigger(CHAR_TRIGGER_HIT_POINT)))) {
        m_skillId = 0;
        m_attackStreak = 0;
    }
}

void CCharView::SwingSound () {
    if (!(m_flags & AV_FLAG_ANIMATED) || !m_model)
        return;
    HModel main = nullptr;
    for (const AvCharLink & link : m_links)
        if (link.kind == CHAR_ATTACH_MAIN && !link.releasing)
            main = link.models[0];
    AvSoundPlayModelEvent(main ? main : m_model, SOUND_EVENT_SWING, m_position, (m_charFlags & CHAR_FLAG_FOCUS) != 0);
}

void CCharView::OnTrigger (CTrigger * trigger) {
    // The firing trigger counts as gone: its kind's bit stays only for another.
    const uint32_t kind = trigger->kind;
    ClearTriggerBit(kind);
    switch (kind) {
        case CHAR_TRIGGER_ALERT_END:     LeaveAlert(true); break;
        case CHAR_TRIGGER_LAUNCH_MODEL:
            AttachModel(ATTACH_LAUNCH, 0, FILE_LAUNCH_MODEL, 0, CHAR_ATTACH_NO_DUPLICATE | CHAR_ATTACH_NO_PRELOAD);
            break;
        case CHAR_TRIGGER_SEQ_END:
            if ((int32_t)trigger->value == m_animation)
                FollowUp(m_animation);
            break;
        case CHAR_TRIGGER_ATTACK:        StartDelayedRow(trigger, true); break;
        case CHAR_TRIGGER_SKILL:         StartDelayedRow(trigger, false); break;
        case CHAR_TRIGGER_START_POINT:   FinishWaiting(trigger, WAITING_START); break;
        case CHAR_TRIGGER_HIT_POINT:
            // The blow's sound and spark without the reaction, which contact played; the
            // blow lands whether or not an action waits on this point.
            if (trigger->value)
                PlayHitReaction(trigger->value, HIT_NO_REACTION, 0);
            FinishWaiting(trigger, WAITING_HIT);
            break;
        case CHAR_TRIGGER_CONTACT:       Contact(trigger); break;
        case CHAR_TRIGGER_FIDGET:        Fidget(); break;
        case CHAR_TRIGGER_FOOTSTEP:      Footstep(trigger->value); break;
        case CHAR_TRIGGER_HIT_FLASH:     HitFlashOff(); break;
        case CHAR_TRIGGER_ARRIVAL:       FinishWaiting(trigger, WAITING_ARRIVAL); break;
        case CHAR_TRIGGER_PICK_UP:       ItemViewFinishPickUps(m_agent); break;
        case CHAR_TRIGGER_GET_UP:        GetUp(FloatOf(trigger->value)); break;
        case CHAR_TRIGGER_SWING_SOUND:   SwingSound(); break;
        default:                         break;
    }
}
