// Character animation: what the view's timed triggers carry (OnTrigger): contact and
// the hit reactions and sparks it shows on the target, knockdowns and getting up,
// footsteps, the projectile's launch, and the waiting actions finished at their points
// (see avcharplay.cpp for the rows and their timing).
//
// Game thread only.
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/map/map.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/const/consteffect.h"
#include "vd/mission/missioncli.h"

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// Hit reactions and sparks.
const uint32_t HIT_CRITICAL           = 0x1;
// Suppresses only the blended reaction; the sound and the spark still play.
const uint32_t HIT_NO_REACTION        = 0x10000;
const uint32_t HIT_REACTION_DONE      = 0x20000;
// Suppresses only the hit sound; the spark and the reaction go ahead.
const uint32_t HIT_SILENT             = 0x40000;
const uint32_t HIT_BY_PROJECTILE      = 0x80000;    // the value is the projectile's item type
// Indexed by three random bits, so slot 2 is drawn three times in eight, slot 3 twice, and slots
// 4, 5 and 6 once each.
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

// Footsteps.
const uint32_t GROUND_WATER           = 32;
const uint32_t GROUND_DEEP_WATER      = 36;
const uint32_t GROUND_PLANE_DEFAULT   = 4;
const uint32_t GROUND_PROP_DEFAULT    = 12;
const uint32_t MAP_DRY_WATER          = 677;
// Seconds of travel by which a step effect is placed ahead of the walker: at a velocity of 300 it
// lands 18 units further on.
const float    STEP_LEAD              = 0.06f;
// Pairs of ground type and effect file. A ground type that isn't listed gets no effect.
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

const uint32_t FILE_LAUNCH_MODEL      = 8502;
const uint32_t ATTACH_LAUNCH          = 0;

// Trigger values and action payloads are 32-bit words that may hold a float's bits. Copying the
// bytes reads them back without breaking the aliasing rules.
float FloatOf (uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

//===========================================================================
// Hits and knockdowns
//===========================================================================
void CCharView::PlayHitReaction (AgentId target, uint32_t flags, uint32_t value) {
    // This runs on the attacker's view and looks the victim up by id, so a target without a view
    // gets neither sound, spark nor reaction.
    CCharView * victim = AvFindCharView(target);
    if (!victim)
        return;
    const bool critical = (flags & HIT_CRITICAL) != 0;
    if (!(flags & HIT_SILENT)) {
        // The value is read only when the projectile flag is set; otherwise the attacker's own
        // weapon sound decides, which is why callers can pass 0.
        const uint32_t kind = (flags & HIT_BY_PROJECTILE) ? AvSoundKindOfItemType(value) : m_weaponSound;
        // A victim whose data isn't there counts as surviving the blow.
        const bool fatal = victim->m_data && AvCharStatShown(victim->m_data->stats[AV_CHAR_STAT_HEALTH]) <= 0;
        const bool focus = (m_charFlags & CHAR_FLAG_FOCUS) || (victim->m_charFlags & CHAR_FLAG_FOCUS);
        // One armour slot is drawn per hit. If that slot has no sound flags the hit stays mute; no
        // other slot is tried.
        const uint32_t materials = victim->GetSlotSoundFlags(HIT_SLOTS[RandGet() & 7]);
        // The focus character's blows in weapon sets 4, 7 and 8 are heard from farther away.
        const bool farReaching = (m_charFlags & CHAR_FLAG_FOCUS)
            && (m_weaponSet == 4 || m_weaponSet == 7 || m_weaponSet == 8);
        if (materials)
            AvSoundPlayHit(m_model, kind, materials, victim->m_position, farReaching ? HIT_SOUND_RANGE : 0, critical,
                fatal, focus);
    }
    ShowImpact(target, critical ? SPARK_CRITICAL : SPARK_NORMAL);
    // A victim that is lying or dead keeps its pose. This is tested after the sound and spark, so
    // those still show on it.
    const bool down = (victim->m_animState & CHAR_STATE_KNOCKED_DOWN) || (victim->m_charFlags & CHAR_FLAG_DEAD);
    if ((flags & HIT_NO_REACTION) || down || !victim->m_model)
        return;
    const int32_t row = (victim->m_dataVisible.status & CHAR_STATUS_POSTURE_B) ? CHAR_ANIM_HIT_POSTURE_B : CHAR_ANIM_HIT;
    uint32_t sequence;
    int32_t index;
    if (!victim->FindBankRow(row, &sequence, &index))
        return;
    // The reaction is blended on the victim's model directly, not through PlayRow, so this code
    // leaves the victim's current animation row and its triggers alone. A critical hit passes the
    // larger numbers.
    ModelBlendSequence(victim->m_model, (uint32_t)index, 0, critical ? 0.4f : 0.25f, critical ? 0.1f : 0.05f,
        critical ? 0.3f : 0.2f, critical ? 0.8f : 0.5f);
}

// Puts the spark near the attacker, on the line to the target: half the attacker's radius forward
// and 0.45 of its height up. Smaller z is higher here, so with radius 20, height 80 and a target
// along +x, the point is x + 10 and z - 36.
void CCharView::ShowImpact (AgentId target, uint32_t kind) {
    const CCharView * other = AvFindCharView(target);
    if (kind >= sizeof(SPARK_FILES) / sizeof(SPARK_FILES[0]) || !other)
        return;
    MathVec2 toward = { other->m_position.x - m_position.x, other->m_position.y - m_position.y };
    const float length = std::sqrt(toward.x * toward.x + toward.y * toward.y);
    // Two characters on the same spot give length 0; a fixed direction then avoids dividing by
    // zero.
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

// Splits the time into falling, lying and rising, so that the character is up again when it ends.
// With a fall of 1 s, a rise of 1.5 s and 4 s in all, the fall plays first and the get-up trigger
// fires at 2.5 s, carrying the 1.5 s for GetUp to play.
void CCharView::Knockdown (float seconds) {
    if (CharAnimPriority(m_animation) > PRIORITY_KNOCKDOWN_MAX)
        return;
    // Zero, negative, infinite and NaN times all end here, before the divisions and the trigger
    // time below can use them.
    if (!(seconds > 0 && std::isfinite(seconds))) {
        LogMsg(2, "(AgentId=%u) knockdown of %g s dropped", m_agent, seconds);
        return;
    }
    uint32_t fallId, riseId;
    int32_t fall, rise;
    // Without a model or either of the two rows there is nothing to split, so the get-up row alone
    // is given the whole time and no trigger is added.
    if (!FindBankRow(CHAR_ANIM_FALL, &fallId, &fall) || !FindBankRow(CHAR_ANIM_GET_UP, &riseId, &rise) || !m_model) {
        PlayBankRowTimed(CHAR_ANIM_GET_UP, seconds);
        return;
    }
    float f = AvSeqDuration(m_model, fall), g = AvSeqDuration(m_model, rise);
    // A knockdown too short for both rows shrinks them in proportion. With 1 s, 1.5 s and only 2 s
    // in all, the scale is 0.8: the fall takes 0.8 s, the rise 1.2 s, and the trigger fires just
    // as the fall ends.
    if (f + g > seconds) {
        const float scale = seconds / (f + g);
        f *= scale;
        g *= scale;
    }
    // A character already down doesn't fall again; its pending get-up is dropped so that the one
    // added below replaces it.
    if (m_animation == CHAR_ANIM_FALL || m_animation == CHAR_ANIM_LYING)
        ReleaseTriggers(CHAR_TRIGGER_GET_UP);
    else
        PlayRow(CHAR_ANIM_FALL, fallId, fall, f);
    uint32_t gBits;
    memcpy(&gBits, &g, sizeof(gBits));
    // The rise time travels as raw bits in the trigger's value, and OnTrigger turns it back with
    // FloatOf.
    AddTrigger(CHAR_TRIGGER_GET_UP, seconds - g, gBits);
}

void CCharView::GetUp (float seconds) {
    if (!(m_animState & CHAR_STATE_KNOCKED_DOWN) || CharAnimPriority(m_animation) > PRIORITY_KNOCKDOWN_MAX)
        return;
    // If the get-up row can't be played, the idle row is, so the character isn't left in its lying
    // pose.
    if (!PlayBankRowTimed(CHAR_ANIM_GET_UP, seconds))
        PlayBankRow(GetIdleRow());
}

//===========================================================================
// Footsteps
//===========================================================================
void CCharView::Footstep (unsigned foot) {
    // The value comes from a trigger and indexes KEY_FOOT, so it is cut down to 0 or 1.
    foot &= 1;
    uint32_t ground;
    // Water takes precedence over the surface lookup, except on the one map where the water flags
    // are ignored and the surface decides.
    if ((m_charFlags & CHAR_FLAG_IN_WATER) && MissionCliGetMapId() != MAP_DRY_WATER) {
        ground = (m_charFlags & CHAR_FLAG_UNDER_WATER) ? GROUND_DEEP_WATER : GROUND_WATER;
    }
    else {
        // Surface type 0 means no answer; the default then depends on whether the character stands
        // on plane 0 or another one.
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
    // Step sounds use the ground type divided by 4, so 36 becomes 9. Types 1 to 3 would give 0 and
    // are silent, though they still leave a footprint.
    if (ground >= 4) {
        // The walker kinds of the step table are the professions (0: the default).
        AvSoundPlayStep(m_model, foot, GetProfession(0), ground / 4, m_position, focus);
        AvSoundPlayArmourStep(0, GetSlotSoundFlags(ARMOUR_SLOTS[0]), m_position, focus);
        AvSoundPlayArmourStep(1, GetSlotSoundFlags(ARMOUR_SLOTS[1]), m_position, focus);
    }
    // The character's own position stands in for the foot when there is no model or the status
    // rules out a shadow.
    MathVec3 point = m_position;
    if (m_model && !(m_dataVisible.status & CHAR_STATUS_NO_SHADOW))
        AvGetAttachPoint(m_model, KEY_FOOT[foot], &point);
    // Codes 0 and 1 are the two feet of appearance 6; 2 and 3 are those of the others.
    const uint32_t code = (m_charFlags & CHAR_FLAG_APPEARANCE_6) ? foot : foot + 2;
    AvFootprintAdd({ m_position.x, m_position.y, m_plane, 0 }, point, m_direction, m_scale, code);
    ++m_footsteps;
}

//===========================================================================
// The projectile's launch
//===========================================================================
void CCharView::GetLaunchPoint (MathVec3 * out) {
    // Not every animation bank has the launch key, so the body key serves as the fallback.
    const uint32_t key = AnimBankHasAttachKey(CurrentBank(), KEY_LAUNCH) ? KEY_LAUNCH : KEY_BODY;
    GetBodyPoint(key, out);
    // Larger z is lower, so a point that has sunk below the ground is lifted to one unit above it.
    const float ground = MapGetAltitude({ out->x, out->y, m_plane, 0 }, GROUND_RADIUS);
    if (out->z > ground)
        out->z = ground - 1;
}

// Reads the payload as: 0 the value handed on to the arrival trigger, 1 the flight time, 2 the
// effect, 3 and 4 the target's x and y, 5 its plane. The time and coordinates are float bits.
void CCharView::LaunchProjectile (ActionChar * action) {
    MathVec3 from;
    GetLaunchPoint(&from);
    DetachModel(ATTACH_LAUNCH, 0);
    const float flight = FloatOf(action->payload[1]);
    // An unusable flight time becomes 0, which shows no missile and makes the arrival due at once.
    const float seconds = std::isfinite(flight) && flight > 0 ? flight : 0;
    const MapPoint at = { FloatOf(action->payload[3]), FloatOf(action->payload[4]), action->payload[5], 0 };
    MathVec3 to = { at.x, at.y, 0 };
    // The altitude is looked up only for finite coordinates; otherwise z stays 0. Subtracting the
    // raise aims above the ground.
    if (std::isfinite(at.x) && std::isfinite(at.y))
        to.z = MapGetAltitude(at, GROUND_RADIUS) - TARGET_RAISE;
    if (m_weaponSet == WEAPON_SET_BOW && seconds > WHOOSH_FLIGHT_MIN)
        AvSoundPlayWhoosh(seconds, from, to, (m_charFlags & CHAR_FLAG_FOCUS) != 0);
    // The missile of the launch's effect, trailed by the attack's streak; its arrival
    // comes at the flight's end whether or not one shows.
    const uint32_t effect = action->payload[2];
    // Effect 0 means none, and the upper bound is checked before the row is fetched from the
    // table.
    if (seconds > 0 && effect && effect < CONST_EFFECTS) {
        const ConstEffect & row = ConstEffectGetRow(effect);
        // In a regional territory a non-zero first value replaces the row's usual model file.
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
    // Finds the earliest pending trigger of a kind. The whole list is searched because its order
    // isn't relied on; on equal times the one nearer the head wins.
    CTrigger * first = nullptr;
    for (CTrigger * trigger = m_triggerList.Head(); trigger; trigger = m_triggerList.Next(trigger))
        if (trigger->kind == kind && !trigger->fired && (!first || trigger->fireTime < first->fireTime))
            first = trigger;
    return first;
}

// Keeps the kind's bit in m_animState for as long as an unfired trigger of that kind remains, so
// it has to be called after a trigger is taken away.
void CCharView::ClearTriggerBit (uint32_t kind) {
    const uint32_t bit = CharTriggerStateBit(kind);
    if (bit && !FindTrigger(kind))
        m_animState &= ~bit;
}

// Drops the pending triggers of a kind, but spares those that hold actions, since those actions
// still have to be finished.
void CCharView::ReleaseTriggers (uint32_t kind) {
    for (CTrigger * trigger = m_triggerList.Head(); trigger; ) {
        // The successor is read first because the trigger may be released before the loop moves
        // on.
        CTrigger * next = m_triggerList.Next(trigger);
        if (trigger->kind == kind && !trigger->fired && !trigger->actions.Head())
            TriggerRelease(trigger);
        trigger = next;
    }
    ClearTriggerBit(kind);
}

// Drops at most one trigger: the first match in list order, not the earliest to fire as
// FindTrigger would pick.
void CCharView::ReleaseTrigger (uint32_t kind) {
    for (CTrigger * trigger = m_triggerList.Head(); trigger; trigger = m_triggerList.Next(trigger)) {
        if (trigger->kind == kind && !trigger->fired && !trigger->actions.Head()) {
            TriggerRelease(trigger);
            break;
        }
    }
    ClearTriggerBit(kind);
}

// Shows the blow on the target, then hands the waiting actions on to the start point, where
// FinishWaiting ends them.
void CCharView::Contact (CTrigger * trigger) {
    if (!trigger->actions.Head())
        return;
    if (m_flags & AV_FLAG_ANIMATED) {
        EffectChar * damage = nullptr;
        bool felled = false;
        // All effects are scanned before anything plays, because a death or knockdown may come
        // after the damage. If there are several damage effects, the last one found is shown.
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
            // A target that is felled by the same actions gets no reaction, as its fall would
            // compete with it.
            if (felled)
                damage->payload[DAMAGE_FLAGS_WORD] |= HIT_NO_REACTION;
            PlayHitReaction(damage->agent, damage->payload[DAMAGE_FLAGS_WORD], 0);
            // Tells the pending hit point whom to strike; OnTrigger plays sound and spark on that
            // agent when it fires.
            if (CTrigger * hit = FindTrigger(CHAR_TRIGGER_HIT_POINT))
                hit->value = damage->agent;
            damage->payload[DAMAGE_FLAGS_WORD] |= HIT_REACTION_DONE;
        }
    }
    // If no start point is pending, one is added with no delay so that the actions have somewhere
    // to wait.
    CTrigger * start = FindTrigger(CHAR_TRIGGER_START_POINT);
    if (!start)
        start = AddTrigger(CHAR_TRIGGER_START_POINT, 0, 0);
    // Linking an action to the other list takes it off this one, which is what ends the loop.
    // Order is kept.
    while (ActionChar * action = trigger->actions.Head())
        start->actions.LinkTail(action);
}

// Ends every action waiting on the trigger, in list order; at the start point some action codes
// first have an effect of their own.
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
        // Unlinking comes before FinishAction so that the loop reaches the next head whatever
        // becomes of the action.
        action->triggerLink.Unlink();
        FinishAction(action);
        finished = true;
    }
    // The attack is over at the hit point, or at the start point if no hit is pending. Clearing
    // waits until after the loop because the launch reads the streak and the skill event reads the
    // skill id.
    if (finished && (point == WAITING_HIT || (point == WAITING_START && !FindTrigger(CHAR_TRIGGER_HIT_POINT)))) {
        m_skillId = 0;
        m_attackStreak = 0;
    }
}

void CCharView::SwingSound () {
    if (!(m_flags & AV_FLAG_ANIMATED) || !m_model)
        return;
    HModel main = nullptr;
    // Links being released are passed over; if several match, the last one wins, and with none the
    // character's own model makes the sound.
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
            // The value names the row the trigger was set for, so an end left over from a row
            // since replaced is ignored.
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
