// The character view's effects: what happens to a character (it is hit, healed, levels
// up, changes status, is knocked down, gains an aura) queued in its effect list. An
// effect caused by another character's action (a blow, a projectile, a skill) waits for
// that action and applies with it, so that the blow, the number and the reaction happen
// together; the others apply as they come. Applying brings the view's copy of the
// character data (m_dataVisible) up to the shared record, shows numbers and texts over
// the character, plays reactions and sounds and spawns effect models.
//
// Also here: ghosts that wait for their model file to load, the character's one-shot
// sounds with the lip sync of its voice, and the flush that empties a view's queues.
//
// The server's values are checked where they size or index anything: a positive damage
// without the heal flag is logged and shown as none, a stat, aura or effect id out of
// its table is logged and dropped.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "vd/agentview/avchar.h"
#include "vd/char/charcli.h"
#include "vd/const/consteffect.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/uimsg.h"

using IAgentView::ActionChar;
using IAgentView::CCharStat;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// Status bits the effects show.
const uint32_t STATUS_EFFECT_3      = 0x4;
const uint32_t STATUS_WEAPON_DRAWN  = 0x1000;
const uint32_t STATUS_POSTURE_A     = 0x2000;
const uint32_t STATUS_MARKED        = 0x200;
const uint32_t EFFECT_STATUS_MODEL  = 3;
const uint32_t ATTACH_AURA          = 1;
const uint32_t ATTACH_MARKER        = 3;
const uint32_t ATTACH_STATUS        = 6;
const uint32_t FILE_STATUS_MODEL    = 195371;
const int32_t  ROW_POSTURE_A_ON     = 10;
const int32_t  ROW_POSTURE_A_OFF    = 11;
const int32_t  ROW_POSTURE_B_ON     = 8;
const int32_t  ROW_POSTURE_B_OFF    = 9;

// Ghosts of the effects: a level gained, energy or healing, a wound.
const uint32_t FILE_LEVEL_GHOST     = 9190;
const uint32_t FILE_GAIN_GHOST      = 9185;
const uint32_t FILE_WOUND_GHOST     = 9182;
// The character radius at which effect models have their natural size: a radius of 28 draws them
// at scale 2.
const float    GHOST_RADIUS_UNIT    = 14;
const uint32_t MODEL_FLAGS_GHOST    = 2;
// This is MODEL_FLAGS_GHOST and MODEL_FLAGS_FOCUS together, so for a view that has the focus flag
// both choices in CreateGhost end in the same bits.
const uint32_t MODEL_FLAGS_KIND     = 0xA;
const uint32_t MODEL_FLAGS_FOCUS    = 8;
const uint32_t MODEL_FILE_BEAM      = 0x200;
// The model's own pose flags: its ghost follows the character, or turns to what it looks at.
const uint32_t MODEL_POSE_FOLLOW    = 0x10;
const uint32_t MODEL_POSE_FACE      = 0x20;
const uint32_t KEY_PAIRED           = 0x1D0CF4FE;   // a model linked at both hands
const uint32_t KEY_HAND_A           = 0x5F19EA9B;
const uint32_t KEY_HAND_B           = 0x0932B878;
const float    GROUND_RADIUS        = 5;

// Floating texts and numbers.
const uint32_t TEXT_NUMBER          = 1149;
const uint32_t TEXT_COLORED_NUMBER  = 1150;
const uint32_t COLOR_NUMBER         = 0xFF00FF00;
const uint32_t NUMBER_COLORS[]      = { 0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96 };
const uint32_t COLOR_OTHER          = 0xFFFFFFFF;
const uint32_t TEXT_SIZE            = 9;
const uint32_t RESULT_TEXTS[]       = { 471, 473, 475, 476, 478 };
const uint32_t TEXT_RESULT_OTHER    = 480;
const uint32_t NOTICE_A             = 9;
const uint32_t NOTICE_B             = 2;
// The repeats are the odds: slot 2 comes up three times in eight, slot 3 twice, and slots 4, 5 and
// 6 once each. The length has to stay 8 to match the mask used on the random number.
const uint32_t RANDOM_SLOTS[8]      = { 2, 2, 2, 3, 3, 4, 5, 6 };
const uint32_t ALLEGIANCE_ENEMY     = 3;
const uint32_t ALLEGIANCE_OWN_TEAM  = 1;

const float    SHAKE_AMPLITUDE      = 16;
const float    SHAKE_SECONDS        = 0.25f;

// The hit flash and the lip sync.
const float    HIT_FLASH_SECONDS    = 0.15f;
const uint32_t SEQ_MOUTH            = 0x339EC012;
const uint32_t PLAYER_SOUND_FLAGS   = SND_FLAG_PRIORITY;

// Pain by the share of health lost: events 4, 3 and 2.
const float    PAIN_HEAVY           = -0.5f;
const float    PAIN_MEDIUM          = -0.25f;

// Payload words carry floats as raw bits: 0x3F800000 is 1.0. Copying the bytes avoids reading an
// integer through a float pointer, which the language leaves undefined. Any bit pattern passes, so
// a result may be infinite or not a number.
float FloatOf (uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Game data names the models: a row without one, or with an id past the archive's,
// shows nothing.
bool IsModelFile (uint32_t fileId) {
    return fileId && fileId <= FILE_ID_MAX;
}

bool IsFocus (AgentId agent) {
    // Agent 0 means none and must not match when no agent has the focus either.
    return agent && agent == ManagerGetFocusAgent();
}

bool IsOwn (AgentId agent) {
    const CCharView * view = agent ? AvFindCharView(agent) : nullptr;
    return view && (view->m_charFlags & CHAR_FLAG_OWN);
}

// For ids sent by the server, where one outside the table deserves a log line.
// AvCharGetEffectModel rejects the same ids silently, as skill data may leave an effect slot
// empty.
uint32_t EffectModel (uint32_t effect) {
    if (!effect || effect >= CONST_EFFECTS) {
        LogMsg(2, "Agent views: effect id %u out of the table; dropped", effect);
        return 0;
    }
    return AvCharGetEffectModel(effect);
}

// A separate flag says whether there is a number, because 0 is a number that may have to be shown.
const AvCodedText * Text (uint32_t id, uint32_t number = 0, bool withNumber = false) {
    return withNumber ? TextEncode(id, TEXT_PARAM_NUM_FIRST, number, 0) : TextFromId(id);
}

std::vector<AvPendingGhost> & Pending () {
    // Built on first use, so it does not depend on the order in which static objects of different
    // files are set up.
    static std::vector<AvPendingGhost> s_pending;
    return s_pending;
}

} // namespace

uint32_t AvCharGetEffectModel (uint32_t effect) {
    if (!effect || effect >= CONST_EFFECTS)
        return 0;
    // The id is checked before the row is read. Outside a regional territory, or where the first
    // value is 0, the row's ordinary model is used.
    const ConstEffect & row = ConstEffectGetRow(effect);
    // The row's first value names the model used in a regional territory.
    const uint32_t file = MissionCliIsRegionalTerritory() && row.values[0] ? row.values[0] : row.modelFileId;
    return IsModelFile(file) ? file : 0;
}

void AvCharPreloadSkill (uint32_t skill) {
    if (skill >= SKILLS)
        return;
    const ConstSkill & data = ConstSkillGetData(skill);
    for (unsigned i = 0; i < CHAR_SKILL_EFFECTS; ++i) {
        if (const uint32_t file = AvCharGetEffectModel(data.effects[i])) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(file, path);
            // The result is ignored: asking now only makes it likelier that the file is loaded
            // when the effect is shown. If it is not, the ghost waits among the pending ones.
            ModelPreload(path);
        }
    }
}

//===========================================================================
// Queuing
//===========================================================================
CTrigger * CCharView::AddTrigger (uint32_t kind, float delay, uint32_t value, uint32_t word) {
    // The state bit is raised together with the link, so m_animState shows at once that a trigger
    // of this kind is pending. The list keeps the trigger; callers get the pointer only to adjust
    // it.
    CTrigger * trigger = TriggerCreate(kind, delay, value, this, m_agent);
    trigger->word = word;
    m_animState |= CharTriggerStateBit(kind);
    m_triggerList.LinkTail(trigger);
    return trigger;
}

// Enters the effect at the tail of this view's list, ties it to a foreign action if there is one,
// and then applies whatever is free to go. The new effect may be applied and destroyed before this
// returns, so no pointer to it may be kept.
void CCharView::QueueEffect (uint32_t code, std::initializer_list<uint32_t> payload) {
    EffectChar * effect = EffectCharCreate();
    effect->code = code;
    effect->agent = m_agent;
    unsigned i = 0;
    for (uint32_t word : payload)
        if (i < sizeof(effect->payload) / sizeof(effect->payload[0]))
            effect->payload[i++] = word;
    m_effectList.LinkTail(effect);
    // Caused by the action last queued on another character: it waits for that action.
    if (ActionChar * action = AvCharFindLinkTarget()) {
        // The effect now sits in two lists: this view's queue, which sets its turn, and the
        // action's list, which releases it. An effect of the character's own action is not tied
        // and does not wait.
        if (action->agent != m_agent) {
            effect->action = action;
            action->effects.LinkTail(effect);
        }
    }
    ApplyUnlinkedEffects();
}

// The queue is strictly first in, first out: the first effect that waits holds back those behind
// it, even free ones. With A free, B tied and C free, A applies while B and C stay; otherwise C
// could show a state that B still has to lead up to.
void CCharView::ApplyUnlinkedEffects () {
    bool waiting = false;
    while (EffectChar * effect = m_effectList.Head()) {
        if (effect->action) {
            waiting = true;
            break;
        }
        ApplyEffect(effect);
    }
    // Nothing waits: the visible bars are the shared ones.
    if (!m_data || waiting)
        return;
    // Copying the shared values removes any drift between the two records. While something waits
    // this must not happen, or the bar would drop before the blow that causes it is seen.
    for (unsigned stat = 0; stat < AV_CHAR_STATS; ++stat)
        m_dataVisible.stats[stat].localFraction =
            std::min(m_data->stats[stat].serverFraction, m_data->stats[stat].localFraction);
}

//===========================================================================
// Applying an effect
//===========================================================================
void CCharView::ApplyEffect (EffectChar * effect) {
    // The effect stays linked until the end of this method, which alone takes it out and destroys
    // it. The loops that apply the list's head rely on that to make progress.
    ASSERT(effect->queueLink.IsLinked());
    const uint32_t * p = effect->payload;
    // Read before the switch, since a status effect can change the flag while it is being applied.
    const bool dead = (m_charFlags & CHAR_FLAG_DEAD) != 0;
    switch (effect->code) {
        case CHAR_EFFECT_AURA:
            if (p[0] >= CONST_AURAS) {
                LogMsg(2, "(AgentId=%u) aura %u out of the table; dropped", m_agent, p[0]);
                break;
            }
            // The second word switches the aura on or off. The aura's id is also the key of the
            // attachment, so switching one off leaves the others alone.
            if (p[1]) {
                const uint32_t file = ConstAuraGetRow(p[0]).modelFileId;
                if (IsModelFile(file))
                    AttachModel(ATTACH_AURA, p[0], file, Radius() / GHOST_RADIUS_UNIT, 0);
            }
            else
                DetachModel(ATTACH_AURA, p[0]);
            break;
        case CHAR_EFFECT_SHAKE: {
            const struct { float amplitude, seconds; AgentId agent; } shake = { SHAKE_AMPLITUDE, SHAKE_SECONDS, m_agent };
            AvPost(UI_MSG_CAMERA_SHAKE_AT_AGENT, (void *)&shake);
            break;
        }
        case CHAR_EFFECT_DAMAGE:
            ApplyDamage(effect);
            break;
        case CHAR_EFFECT_MARK:
            m_statusDot = (uint8_t)p[0];
            {
                uint32_t record[2] = { m_agent, p[0] };
                AvPost(AV_UI_MSG_STATUS_DOT, record);
            }
            break;
        case CHAR_EFFECT_NUMBER:
            PostText(0, Text(TEXT_NUMBER, p[0], true), COLOR_NUMBER, TEXT_SIZE, 0);
            break;
        case CHAR_EFFECT_COLORED_NUMBER: {
            // An index beyond the table shows the number in white instead of being dropped.
            const uint32_t color = p[0] < sizeof(NUMBER_COLORS) / sizeof(NUMBER_COLORS[0]) ? NUMBER_COLORS[p[0]]
                : COLOR_OTHER;
            PostText(0, Text(TEXT_COLORED_NUMBER, p[1], true), color, TEXT_SIZE, 0);
            break;
        }
        case CHAR_EFFECT_LEVEL: {
            m_dataVisible.level = (uint8_t)p[0];
            const bool focus = IsFocus(m_agent);
            SubmitGhost(FILE_LEVEL_GHOST, 0, GHOST_FLAG_CENTER_ON_BODY | (focus ? GHOST_FLAG_MODEL_KIND : 0));
            AvUiLevel record = { m_agent, p[0] };
            AvPost(AV_UI_MSG_LEVEL, &record);
            break;
        }
        case CHAR_EFFECT_ATTACK_RESULT:
            ShowAttackResult(effect);
            break;
        case CHAR_EFFECT_ALLEGIANCE:
            // The allegiance has to be stored first, because the selection and GetNameColor work
            // from it.
            m_allegiance = (uint8_t)p[0];
            AvSelectRefreshAgent(m_agent);
            if (m_barModel) {
                GrModelSetColor(m_barModel, GetNameColor(false));
                GrModelSetColor(m_pointerModel, GetNameColor(false));
            }
            break;
        case CHAR_EFFECT_MODEL:
            // The first word is the agent the model is to look at, the second the effect id.
            if (const uint32_t file = EffectModel(p[1]))
                SubmitGhost(file, CHAR_GHOST_LINKED, 0, p[0]);
            break;
        case CHAR_EFFECT_GROUND:
            SubmitGroundGhost(p);
            break;
        case CHAR_EFFECT_STAT:
            ApplyStatChange(p, dead);
            break;
        case CHAR_EFFECT_SERVER:
            m_dataVisible.stats[p[0]].serverFraction = FloatOf(p[1]);
            m_dataVisible.stats[p[0]].serverRate = FloatOf(p[2]);
            break;
        case CHAR_EFFECT_DAMAGE_NUMBER:
            PostDamage(p[1], m_agent, 1);
            break;
        case CHAR_EFFECT_MAXIMUM: {
            CCharStat & stat = m_dataVisible.stats[p[0]];
            // A living character keeps its points across a new maximum and gains or loses the
            // difference: at half of 100, a maximum of 120 gives 70 of 120, and a maximum of 80
            // gives 30 of 80. For the dead only the maximum is replaced, so that a raise cannot
            // fill the emptied bar.
            if (dead)
                stat.maximum = p[1];
            else
                AvCharStatRescale(&stat, p[1]);
            // Comes after the rescale, which would otherwise overwrite the full bar.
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
        case CHAR_EFFECT_KNOCKDOWN:
            Knockdown(FloatOf(p[0]));
            break;
        default:
            ASSERT(!"No valid case for switch variable 'effect->code'");
    }
    // The action is still set up to here because the damage and attack result code above look up
    // the attacker through it.
    if (effect->action)
        ASSERT(effect->effectLink.IsLinked());
    effect->action = nullptr;
    effect->queueLink.Unlink();
    EffectCharDestroy(effect);
}

// A damage: its number, the flash and the alert, a cry of pain now and then, and the
// attacker's part (its alert, the combat music, its hit reaction).
void CCharView::ApplyDamage (const EffectChar * effect) {
    const uint32_t * p = effect->payload;
    // A share of the maximum health, negative for a loss. The third word is the change applied to
    // the bar, which can differ from the amount shown as a number.
    float amount = FloatOf(p[1]);
    const uint32_t flags = p[CHAR_DAMAGE_FLAGS];
    if (!(flags & CHAR_DAMAGE_HEAL)) {
        // The server's amount: a damage is never a gain.
        if (!(amount <= 0)) {
            LogMsg(2, "(AgentId=%u) damage of %g without the heal flag taken as 0", m_agent, (double)amount);
            amount = 0;
        }
        ShowDamage(p[0], amount, FloatOf(p[2]), p[3], false);
    }
    HitFlashOn();
    EnterAlert();
    // The chance of a cry is twice the share lost: a tenth of the health gives 0.2, and the
    // threshold reaches 1 at half. A positive amount makes the threshold negative and so stays
    // silent.
    if (amount != 0 && RandFloat() < -2 * amount) {
        // The amounts are negative, so the heaviest loss is tested first: -0.5 gives event 4, -0.3
        // gives 3 and -0.1 gives 2.
        const uint32_t event = amount <= PAIN_HEAVY ? 4 : amount <= PAIN_MEDIUM ? 3 : 2;
        AvSoundPlayModelEvent(m_model, event, m_position, (m_charFlags & CHAR_FLAG_FOCUS) != 0);
    }
    const ActionChar * action = effect->action;
    // The attacker is known only through the action the effect was tied to. An effect that came
    // untied, or whose attacker has no view, gets the victim's part alone.
    CCharView * attacker = action ? AvFindCharView(action->agent) : nullptr;
    if (attacker) {
        attacker->EnterAlert();
        // A blow between the party and an outsider keeps the combat music going.
        if ((attacker->m_charFlags ^ m_charFlags) & CHAR_FLAG_PARTY)
            AvMusicOnCombatAction();
        // The effect's own flags are passed on with the kind of action added, so that the reaction
        // can tell a skill or a projectile from a plain blow. For a projectile the action's second
        // word goes along as well.
        uint32_t reaction = flags;
        uint32_t value = 0;
        if (action->code == CHAR_ACTION_SKILL_START)
            reaction |= CHAR_DAMAGE_BY_SKILL;
        if (action->code == CHAR_ACTION_ARRIVAL) {
            reaction |= CHAR_DAMAGE_BY_PROJECTILE;
            value = action->payload[1];
        }
        if (!(flags & CHAR_DAMAGE_REACTED))
            attacker->PlayHitReaction(m_agent, reaction, value);
    }
}

// A model the effect leaves on the ground at a point of the map.
void CCharView::SubmitGroundGhost (const uint32_t p[]) {
    // The fifth word packs three values: the low 16 bits go to the map point, the next 8 are the
    // duration and the top 8 the team colour. 0x02050003 means team colour 2, a duration of 5 and
    // 3 for the point.
    if (const uint32_t file = EffectModel(p[1])) {
        AvPendingGhost ghost = {};
        ghost.owner = m_agent;
        ghost.fileId = file;
        ghost.creation = CHAR_GHOST_AT_POINT;
        ghost.duration = (float)((p[4] >> 16) & 0xFF);
        ghost.teamColor = p[4] >> 24;
        const MapPoint at = { FloatOf(p[2]), FloatOf(p[3]), p[4] & 0xFFFF, 0 };
        // Without a map there is no altitude to ask for, and the ghost stands at height 0.
        ghost.point = { at.x, at.y, MapIsCreated() ? MapGetAltitude(at, GROUND_RADIUS) : 0 };
        AvCharSubmitGhost(ghost);
    }
}

// A change of a stat: energy gained, or health lost or gained, with its number and ghost.
void CCharView::ApplyStatChange (const uint32_t p[], bool dead) {
    // The words are the source, the stat, the amount shown, the change of the bar, a value for the
    // damage text, and flags whose lowest bit hides the change.
    const uint32_t stat = p[1];
    if (stat >= AV_CHAR_STATS)
        return;
    const float amount = FloatOf(p[2]);
    const bool shown = !(p[5] & 1);
    const uint32_t creation = CHAR_GHOST_SCALED | CHAR_GHOST_FOLLOW;
    // The ghost appears even when the change is hidden or the character is dead; only the bar is
    // left alone then.
    if (stat == AV_CHAR_STAT_ENERGY) {
        if (shown && !dead)
            AvCharStatChange(&m_dataVisible.stats[stat], FloatOf(p[3]));
        SubmitGhost(FILE_GAIN_GHOST, creation, IsFocus(m_agent) ? GHOST_FLAG_MODEL_KIND : 0);
        return;
    }
    // The ghost gets the focus treatment when either side of the change is the focus agent.
    const uint32_t flags = IsFocus(m_agent) || IsFocus(p[0]) ? GHOST_FLAG_MODEL_KIND : 0;
    if (amount < 0) {
        EnterAlert();
        HitFlashOn();
    }
    // ShowDamage also moves the health bar, so a hidden change leaves both the number and the bar
    // alone, while the flash and the ghosts still show. An amount of 0 is passed on but gets no
    // ghost.
    if (shown)
        ShowDamage(p[0], amount, FloatOf(p[3]), p[4], amount > 0);
    if (amount > 0)
        SubmitGhost(FILE_GAIN_GHOST, creation, flags);
    else if (amount < 0)
        SubmitGhost(FILE_WOUND_GHOST, creation, flags);
}

void CCharView::HitFlashOn () {
    // While the flag is set, further hits neither stack the model effect nor lengthen the flash.
    // The trigger added below marks its end after 0.15 seconds, and is added even when there is no
    // model.
    if (!AvIsSelectionEnabled() || (m_charFlags & CHAR_FLAG_HIT_FLASH))
        return;
    m_charFlags |= CHAR_FLAG_HIT_FLASH;
    if (m_model)
        ModelAddEffect(m_model, CHAR_EFFECT_HIT_FLASH);
    AddTrigger(CHAR_TRIGGER_HIT_FLASH, HIT_FLASH_SECONDS, 0);
}

// The amount, a share of the maximum health, becomes the number shown; the change is what moves
// the bar. The two are passed separately.
void CCharView::ShowDamage (AgentId source, float amount, float change, uint32_t value, bool heal) {
    const bool observedFocus = ManagerIsObserving() && IsFocus(m_agent);
    const bool dead = (m_charFlags & CHAR_FLAG_DEAD) != 0;
    // Blows between others show no number: only the bar moves, unless the victim is the own
    // character, the blow came from it, or the victim is the focus while observing.
    if (!(m_charFlags & CHAR_FLAG_OWN) && !IsOwn(source) && !observedFocus) {
        if (!dead)
            AvCharStatChange(&m_dataVisible.stats[AV_CHAR_STAT_HEALTH], change);
        return;
    }
    const float points = amount * (float)m_dataVisible.stats[AV_CHAR_STAT_HEALTH].maximum;
    // An amount of -0.125 at a maximum of 480 gives -60. Values that are not finite or come near
    // the limit of 32 bits become 0, because rounding them into an int32_t would have no defined
    // result.
    const int32_t n = std::isfinite(points) && std::fabs(points) < 2e9f ? (int32_t)std::lround(points) : 0;
    uint32_t color = CHAR_COLOR_DAMAGE;
    if (heal)
        color = CHAR_COLOR_HEAL;
    else if (observedFocus || m_allegiance != ALLEGIANCE_ENEMY)
        color = CHAR_COLOR_HURT;
    // A loss is reported as a positive number, -60 as 60. A damage that rounds to 0 is reported
    // too, but a heal of 0 or more is not.
    if ((observedFocus || color == CHAR_COLOR_HURT) && !(heal ? n >= 0 : n > 0)) {
        uint32_t record[2] = { (uint32_t)-n, value };
        AvPost(AV_UI_MSG_DAMAGE_TAKEN, record);
    }
    // A view that is fully transparent has nowhere to show a number, so a hurt character posts a
    // flash instead, except while being observed.
    if (m_alpha) {
        if (value)
            PostSkillDamage(value, (uint32_t)n, source, 0);
        else
            PostDamage((uint32_t)n, source, 0);
    }
    else if (color == CHAR_COLOR_HURT && !observedFocus) {
        uint32_t record[2] = { color, 1 };
        AvPost(AV_UI_MSG_FLASH, record);
    }
    if (!dead)
        AvCharStatChange(&m_dataVisible.stats[AV_CHAR_STAT_HEALTH], change);
}

void CCharView::ShowAttackResult (EffectChar * effect) {
    const AgentId source = effect->payload[0];
    const uint32_t result = effect->payload[1];
    // The attacker comes from the tied action, whereas the notice below goes by the source in the
    // payload; it therefore appears even when the attacker has no view.
    CCharView * attacker = effect->action ? AvFindCharView(effect->action->agent) : nullptr;
    EnterAlert();
    if (attacker) {
        attacker->EnterAlert();
        const bool focus = ((m_charFlags | attacker->m_charFlags) & CHAR_FLAG_FOCUS) != 0;
        // The mask keeps the index within the eight entries of the table.
        const uint32_t slot = RANDOM_SLOTS[RandGet() & 7];
        AvSoundPlaySpecialHit(attacker->m_weaponSound, GetSlotSoundFlags(slot), result, m_position, focus);
        if (result == 0)
            attacker->ShowImpact(m_agent, 0);
    }
    if (IsFocus(source)) {
        // Results beyond the table share one general text.
        const uint32_t text = result < sizeof(RESULT_TEXTS) / sizeof(RESULT_TEXTS[0]) ? RESULT_TEXTS[result]
            : TEXT_RESULT_OTHER;
        PostNotice(Text(text), CHAR_COLOR_DAMAGE, NOTICE_A, NOTICE_B);
    }
}

//===========================================================================
// Status, death and resurrection
//===========================================================================
void CCharView::ShowStatus (uint32_t status) {
    // The old word is the one last shown, not the shared record's, so each bit that differs is
    // shown exactly when its effect applies. It must be read before the new word is stored. Going
    // from 0x1200 to 0x200 changes only 0x1000, and only the weapon's branch runs.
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
    // Drawing is always shown, but sheathing is skipped while the view holds its weapon pose.
    if (changed & STATUS_WEAPON_DRAWN) {
        if (status & STATUS_WEAPON_DRAWN)
            PlayRow(CHAR_ANIM_DRAW_WEAPON);
        else if (!(m_charFlags & CHAR_FLAG_WEAPON_POSE))
            PlayRow(CHAR_ANIM_SHEATHE_WEAPON);
    }
    if (changed & STATUS_POSTURE_A)
        PlayRow(status & STATUS_POSTURE_A ? ROW_POSTURE_A_ON : ROW_POSTURE_A_OFF);
    if (changed & CHAR_STATUS_POSTURE_B)
        PlayRow(status & CHAR_STATUS_POSTURE_B ? ROW_POSTURE_B_ON : ROW_POSTURE_B_OFF);
    // The first branch refreshes the sheath as well, so the second is needed only when the display
    // bit did not change.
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
    // Posted after the view has been brought up to date. The record carries the new state of the
    // announced bits and, separately, which of them changed.
    if (announced) {
        AvUiStatus record = { m_agent, status & AV_CHAR_STATUS_ANNOUNCED, announced };
        AvPost(AV_UI_MSG_STATUS, &record);
    }
}

void CCharView::ShowDying () {
    for (CCharStat & stat : m_dataVisible.stats) {
        // The shown value is the smaller of the server's and the local fraction, so a local 0
        // empties the bar whatever the server's fraction still says. Clearing the rate keeps it
        // from filling again.
        stat.localFraction = 0;
        stat.localRate = 0;
    }
    // The dead of the own team keep their place in the selection.
    if (m_allegiance != ALLEGIANCE_OWN_TEAM)
        AvSelectOnViewRemoved(m_agent, false);
    DetachAll(ATTACH_AURA, false);
    HitFlashOff();
    // ShowResurrection gives the items back from the character's properties, so nothing has to be
    // remembered here.
    if (!IsPlayer()) {
        SetHandDisplay(CHAR_HAND_MAIN, 0);
        SetHandDisplay(CHAR_HAND_OFF, 0);
    }
    AvCharStartDrops(m_agent);
    // The next update shows the death (the queue is not in the middle of a pass then).
    m_animState &= ~CHAR_STATE_QUEUE_WAITS;
    // A resurrection that comes before that update clears this flag again, so the stale death is
    // not shown after it.
    m_charFlags |= CHAR_FLAG_DEATH_PENDING;
    StopWading();
    RefreshWeaponModels();
}

void CCharView::ShowResurrection () {
    // The case is only logged; the resurrection goes on.
    if (AvCharStatShown(m_dataVisible.stats[AV_CHAR_STAT_HEALTH]) > 0)
        LogMsg(2, "(AgentId=%u) Health non-zero on resurrect", m_agent);
    m_charFlags &= ~CHAR_FLAG_DEATH_PENDING;
    ShowDeath();
    if (!IsPlayer()) {
        for (unsigned hand = CHAR_HAND_MAIN; hand <= CHAR_HAND_OFF; ++hand)
            SetEquippedItem(hand, CharCliAgentGetProp(m_agent, hand));
    }
    AttachMapMarker();
    ManagerApplyNameMasks(this);
    // The colours were set from GetNameColor, which turns grey for the dead, so they have to be
    // taken anew.
    if (m_barModel) {
        GrModelSetColor(m_barModel, GetNameColor(false));
        GrModelSetColor(m_pointerModel, GetNameColor(false));
    }
    if (m_shadow)
        AvShadowSetFade(m_shadow, 1);
    PlayRow(CHAR_ANIM_RESURRECT);
    if (IsFocus(m_agent))
        AvPost(AV_UI_MSG_RESURRECTED, nullptr);
    RefreshLabel(m_flags, m_flags, true);
    AvSelectRefreshAgent(m_agent);
    RefreshWeaponModels();
}

//===========================================================================
// NPC markers
//===========================================================================
void CCharView::ShowMarker (uint32_t marker) {
    if (marker >= CONST_NPC_MARKERS) {
        LogMsg(2, "(AgentId=%u) NPC marker %u out of the table; dropped", m_agent, marker);
        return;
    }
    const ConstNpcMarker & row = ConstNpcMarkerGetRow(marker);
    // The class can ask for a variant of the marker: bit 0x40 takes the second model and bit 0x80
    // the third. A variant without a model is passed over, so the first model stays the fallback.
    const uint32_t classFlags = CharCliClassGetData(m_classId)->words[4];
    uint32_t file = row.modelFileIds[0];
    if ((classFlags & 0x40) && row.modelFileIds[1])
        file = row.modelFileIds[1];
    else if ((classFlags & 0x80) && row.modelFileIds[2])
        file = row.modelFileIds[2];
    // Detaching can change m_links, so the walk runs backwards and tests the index again before
    // each use. The marker asked for is spared and so does not flicker when it is shown twice;
    // links already being released are left to finish.
    for (size_t i = m_links.size(); i--; )
        if (i < m_links.size() && m_links[i].kind == ATTACH_MARKER && m_links[i].key != marker && !m_links[i].releasing)
            DetachModel(ATTACH_MARKER, m_links[i].key);
    if (IsModelFile(file))
        AttachModel(ATTACH_MARKER, marker, file, 0, CHAR_ATTACH_NO_DUPLICATE | CHAR_ATTACH_NO_PRELOAD);
    // Set even when the row has no model to show, so the name masks follow the marker itself.
    m_charFlags |= CHAR_FLAG_MARKER;
    ManagerApplyNameMasks(this);
}

void CCharView::ClearMarker () {
    // The same guarded walk as in ShowMarker, but sparing no key.
    for (size_t i = m_links.size(); i--; )
        if (i < m_links.size() && m_links[i].kind == ATTACH_MARKER && !m_links[i].releasing)
            DetachModel(ATTACH_MARKER, m_links[i].key);
    m_charFlags &= ~CHAR_FLAG_MARKER;
    ManagerApplyNameMasks(this);
}

//===========================================================================
// Pending ghosts
//===========================================================================
void CCharView::SubmitGhost (uint32_t fileId, uint32_t creation, uint32_t ghostFlags, AgentId lookAt,
        uint32_t sequence, float duration) {
    // The record names its owner by agent id and not by pointer, because the view may be gone by
    // the time the file has loaded; CreateGhost looks it up again.
    AvPendingGhost ghost = {};
    ghost.owner = m_agent;
    ghost.duration = duration;
    ghost.fileId = fileId;
    ghost.creation = creation;
    ghost.sequence = sequence;
    ghost.ghostFlags = ghostFlags;
    ghost.modelFlags = (m_charFlags & CHAR_FLAG_FOCUS) ? MODEL_FLAGS_FOCUS : 0;
    ghost.point = m_position;
    ghost.lookAt = lookAt;
    AvCharSubmitGhost(ghost);
}

namespace {

// Ends in one of three ways: a free ghost, a model linked to a point of the character's model, or
// a pair linked to both hands. Both callers have made sure that the file is loaded.
void CreateGhost (const AvPendingGhost & pending) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(pending.fileId, path);
    CCharView * view = pending.owner ? AvFindCharView(pending.owner) : nullptr;
    // A ghost of a view that went has nothing to stand on, unless it has its own point.
    if (!view && !(pending.creation & CHAR_GHOST_AT_POINT))
        return;
    const uint32_t modelFlags = pending.modelFlags
        | ((pending.ghostFlags & GHOST_FLAG_MODEL_KIND) ? MODEL_FLAGS_KIND : MODEL_FLAGS_GHOST);
    HModel model = ModelCreate(path, pending.point, modelFlags, nullptr);
    ModelSetLayer(model, 2);
    const uint32_t attachKey = ModelGetAttachKey(model);
    const uint32_t fileFlags = ModelGetFileFlags(model);
    const uint32_t poseFlags = ModelGetSkeletonFlags(model);
    // Linking needs the request for it, a key in the effect's model and a character model to hang
    // it on. If one is missing, or the model is a beam, it becomes a free ghost instead.
    if (!(pending.creation & CHAR_GHOST_LINKED) || !attachKey || (fileFlags & MODEL_FILE_BEAM) || !view
            || !view->m_model) {
        const uint32_t flags = pending.ghostFlags | GHOST_FLAG_NO_PRELOAD;
        // Without a view only a ghost with its own point gets this far, so the point is valid
        // here.
        CGhost * ghost = (pending.creation & CHAR_GHOST_AT_POINT) || !view
            ? GhostCreateFromModel(model, pending.sequence, pending.duration, pending.point, flags)
            : GhostCreateOnAgent(model, pending.sequence, pending.duration, pending.owner, flags);
        if (ghost) {
            if (view && !(pending.creation & CHAR_GHOST_AT_POINT)) {
                // Following can be asked for by the request or by the model itself; otherwise the
                // ghost stays with neither beam nor facing refused to it.
                if ((pending.creation & CHAR_GHOST_FOLLOW) || (poseFlags & MODEL_POSE_FOLLOW)
                        || (pending.ghostFlags & GHOST_FLAG_WATER_EFFECT) || (fileFlags & MODEL_FILE_BEAM))
                    GhostFollowAgent(ghost, pending.owner);
                // The agent looked at may have gone while the file was loading. A beam is
                // stretched to it; another model turns to it only if its pose flags say so.
                if (pending.lookAt && ManagerFindAgent(pending.lookAt)) {
                    if (fileFlags & MODEL_FILE_BEAM)
                        GhostSetBeam(ghost, pending.lookAt);
                    else if (poseFlags & MODEL_POSE_FACE)
                        GhostSetFaceAgent(ghost, pending.lookAt);
                }
            }
            if (pending.teamColor)
                GhostSetTeamColor(ghost, pending.teamColor);
            if (view && (pending.creation & CHAR_GHOST_SCALED))
                GhostSetScale(ghost, view->Radius() / GHOST_RADIUS_UNIT);
        }
    }
    else if (attachKey == KEY_PAIRED) {
        // The file holds one hand's model, so a second copy is made. Its handle is closed right
        // after the link, and that of the first copy by the close shared with the other branches.
        HModel second = ModelCreate(path, pending.point, modelFlags, nullptr);
        ModelSetLayer(second, 2);
        ModelLink(view->m_model, KEY_HAND_A, second, MODEL_LINK_ONE_SHOT | MODEL_LINK_OWN_ALPHA);
        HandleClose((HHandle)second);
        ModelLink(view->m_model, KEY_HAND_B, model, MODEL_LINK_ONE_SHOT | MODEL_LINK_OWN_ALPHA);
    }
    else {
        ModelLink(view->m_model, attachKey, model, MODEL_LINK_ONE_SHOT | MODEL_LINK_OWN_ALPHA);
    }
    // Each branch only borrows the model from here, so the local handle is closed on every path
    // that created it.
    HandleClose((HHandle)model);
}

// Asking also sets the loading going, so calling this again for a waiting ghost is both the
// request and the poll.
bool Ready (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return ModelPreload(path) != 0;
}

} // namespace

void AvCharSubmitGhost (const AvPendingGhost & ghost) {
    if (!IsModelFile(ghost.fileId))
        return;
    // A loaded file shows its ghost at once; only the others are put off until
    // AvCharLoadPendingGhosts finds them ready.
    if (Ready(ghost.fileId))
        CreateGhost(ghost);
    else
        Pending().push_back(ghost);
}

void AvCharLoadPendingGhosts () {
    std::vector<AvPendingGhost> & pending = Pending();
    for (size_t i = 0; i < pending.size(); ) {
        ASSERT(pending[i].fileId && "curr->fileId");
        if (!Ready(pending[i].fileId)) {
            ++i;
            continue;
        }
        // Copied out before the erase, which would move the next entry into this place. The index
        // stays where it is for that reason, and the remaining ghosts keep their order. One whose
        // view has gone meanwhile is discarded by CreateGhost unless it has its own point.
        const AvPendingGhost ghost = pending[i];
        pending.erase(pending.begin() + (ptrdiff_t)i);
        CreateGhost(ghost);
    }
}

unsigned AvCharGetPendingGhostCount () {
    return (unsigned)Pending().size();
}

void AvCharDestroyPendingGhosts () {
    Pending().clear();
}

//===========================================================================
// Sounds and the lip sync
//===========================================================================
void CCharView::PlaySound (const wchar_t path[], uint32_t flags) {
    // A character has one such sound at a time: a request made while it plays is dropped, not
    // queued. A finished sound is closed below before the next one starts.
    if (m_sound && SndIsPlaying(m_sound))
        return;
    if (m_sound)
        HandleClose(m_sound);
    m_sound = nullptr;
    const float at[3] = { m_position.x, m_position.y, m_position.z };
    // These flags are taken out before playing because the view needs the handle itself and does
    // the lip sync on its own.
    uint32_t play = flags & ~(SND_FLAG_NO_HANDLE | SND_FLAG_LIP_SYNC | SND_PLAY_AT_NOT_ALLOWED);
    if (m_playerId)
        play |= PLAYER_SOUND_FLAGS;
    HSound sound = SndPlayAt(path, play, at, 0);
    if (!(flags & SND_FLAG_LIP_SYNC)) {
        m_sound = sound;
        return;
    }
    // The earlier lip sync must end before the new sound is stored, or StopLipSync would stop and
    // close the new one. The two members then hold separate handles, so each can be closed without
    // regard to the other.
    StopLipSync();
    m_lipSyncSound = sound;
    m_sound = HandleDuplicate(sound);
    PlayDeformer(SEQ_MOUTH, true);
}

// The caller keeps its own handle, as the view works with a duplicate. A null sound only ends the
// current lip sync.
void CCharView::StartLipSync (HSound sound) {
    StopLipSync();
    if (!sound)
        return;
    m_lipSyncSound = HandleDuplicate(sound);
    PlayDeformer(SEQ_MOUTH, true);
}

void CCharView::StopLipSync () {
    if (!m_lipSyncSound)
        return;
    // This silences the voice too, not just the mouth; a sound that has already ended is only
    // closed.
    if (SndIsPlaying(m_lipSyncSound))
        SndStop(m_lipSyncSound, 0);
    HandleClose(m_lipSyncSound);
    m_lipSyncSound = nullptr;
    StopDeformer(SEQ_MOUTH);
}

// Has to be called repeatedly while the voice plays: it notices the end and releases the sound,
// and until then sets the mouth's weight from the loudness, held between 0 and 1.
void CCharView::UpdateLipSync () {
    if (!m_lipSyncSound)
        return;
    if (!SndIsPlaying(m_lipSyncSound)) {
        StopLipSync();
        return;
    }
    SetDeformerWeight(SEQ_MOUTH, std::min(1.0f, std::max(0.0f, SndGetLipLevel(m_lipSyncSound))));
}

//===========================================================================
// Triggers and the flush
//===========================================================================
void CCharView::FireTriggers () {
    // Firing one may release others of the view (a renewed alert lets its end go), so the
    // head is taken each time, as many times as there were triggers; those that firing
    // adds go behind them and wait for the next round.
    for (unsigned count = m_triggerList.Count(); count && m_triggerList.Head(); --count) {
        CTrigger * trigger = m_triggerList.Head();
        // Kinds that must not be lost in a flush still take effect; the others are let go without
        // one.
        if (CharTriggerFiredOnFlush(trigger->kind))
            TriggerFire(trigger);
        else
            TriggerRelease(trigger);
    }
}

// Brings everything queued to its end at once. Effects go first, including those that still wait
// for an action, then actions and triggers take turns because each can add to the other.
// FreeQueues clears whatever is left.
void CCharView::FlushActions () {
    while (EffectChar * effect = m_effectList.Head())
        ApplyEffect(effect);
    unsigned rounds = 0;
    while (m_triggerList.Head() || m_actionQueue.Head()) {
        // Limits the work when actions and triggers keep producing each other.
        if (++rounds > CHAR_FLUSH_ROUNDS) {
            LogMsg(2, "(AgentId=%u) flush still busy after %u rounds: %u actions and %u triggers released", m_agent,
                CHAR_FLUSH_ROUNDS, m_actionQueue.Count(), m_triggerList.Count());
            break;
        }
        // Nothing pending can lift the block any more.
        if (!m_triggerList.Head())
            m_animState &= ~CHAR_STATE_QUEUE_WAITS;
        // Actions go before triggers, so a trigger that an action adds can fire in the same round.
        ProcessActions();
        FireTriggers();
    }
    // Matters after the break above: the triggers left over get one last pass before FreeQueues
    // releases the rest.
    FireTriggers();
    FreeQueues();
}

void CCharView::FreeQueues () {
    // Effects are dropped here without being applied; FlushActions applies them before it comes to
    // this.
    while (EffectChar * effect = m_effectList.Head()) {
        effect->queueLink.Unlink();
        EffectCharDestroy(effect);
    }
    // What waited for these actions applies with its own view's next effects.
    for (TList<ActionChar> * queue : { &m_actionSidelineQueue, &m_actionQueue }) {
        while (ActionChar * action = queue->Head()) {
            // These effects belong to the queues of other views, so they are not destroyed here.
            // Only their pointer is cleared, and it has to be cleared before the action goes, or
            // they would keep pointing at a destroyed action.
            for (EffectChar * effect = action->effects.Head(); effect; effect = action->effects.Next(effect))
                effect->action = nullptr;
            ActionCharDestroy(action);
        }
    }
    while (CTrigger * trigger = m_triggerList.Head())
        TriggerRelease(trigger);
    m_animState &= ~CHAR_STATE_QUEUE_WAITS;
    // Runs last, when this view's queues are empty and the block on them is lifted.
    AvCharRunDeferred();
}

void AvCharFlushGlobal () {
    // The view without an agent need not exist, in which case there is nothing to flush.
    if (CCharView * view = AvCharGetNullView())
        view->FlushActions();
}
