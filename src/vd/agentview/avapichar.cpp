// The character notifications and operations of the agent-view interface: each finds the
// agent's character view and queues the action or effect it means there, or hands the
// change to the character data when the agent has none. The shared character data takes
// its part of each change here, view or not, and a view's copy follows as its effects
// apply; the views still record what they are told (avcalls.h).
//
// Every agent here is named by the server: an id past the agent ids, or a call that
// needs a view the agent lacks, is logged and dropped.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vd/agentview/avcalls.h"
#include "vd/agentview/avchar.h"
#include "vd/agentview/avlocal.h"
#include "vd/char/charcli.h"
#include "vd/mission/missioncli.h"

namespace {

// The two flags are different bits: 0x1 keeps a stat change out of the shared data but leaves a
// health change in, and 0x2 does the reverse.
const uint32_t CHANGE_NOT_SHARED = 0x2;     // a health change the data does not take
const uint32_t STAT_NOT_SHARED   = 0x1;     // a stat change the data does not take
// The scale is packed into eight bits of the ground effect's last word, so this is the largest
// value that fits.
const uint32_t GROUND_SCALE_MAX  = 255;
const unsigned HAND_SLOTS        = 2;

using IAgentView::CCharData;
using IAgentView::CCharStat;

// A call for the character view only: nothing without one.
void ToView (EAvCall call, AgentId agent, std::initializer_list<uint32_t> words = {}, float value = 0) {
    // Only records the call. The change to the view itself is made by the caller, which looks the
    // view up again and tests it.
    if (ManagerFindChar(agent))
        AvCallsRecord(call, agent, true, words, value);
}

// An action for the character view (recorded as the call), nothing without one.
void Act (EAvCall call, AgentId agent, uint32_t code, std::initializer_list<uint32_t> payload, ECharLink link,
        std::initializer_list<uint32_t> words = {}, float value = 0) {
    // The payload is what the queued action receives, and the words are what the call record
    // keeps. They are separate because they may differ in content and order, so a change to one
    // does not carry over to the other. The link is passed through to the queue untouched.
    if (!agent || !ManagerFindChar(agent))
        return;
    AvCallsRecord(call, agent, true, words, value);
    AvCharQueueAction(agent, code, payload, link);
}

// An effect for the character view, nothing without one.
void Effect (EAvCall call, AgentId agent, uint32_t code, std::initializer_list<uint32_t> payload,
        std::initializer_list<uint32_t> words = {}, float value = 0) {
    // The counterpart of Act for effects: these go to the view's own QueueEffect, not to the
    // action queue, and carry no link.
    CCharView * view = agent ? AvFindCharView(agent) : nullptr;
    if (!view)
        return;
    AvCallsRecord(call, agent, true, words, value);
    view->QueueEffect(code, payload);
}

float FloatOf (uint32_t bits) {
    float value;
    // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0, where a cast would
    // give 1065353216.
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// The character data keeps a record per agent id: ids past the agent ids are dropped.
bool InRange (AgentId agent, const char operation[]) {
    // Agent 0 passes; calls that must refuse it ask Named as well.
    if (agent < AGENT_MAX_ID)
        return true;
    LogMsg(2, "Agent views: %s of agent %u past the agent ids; dropped", operation, agent);
    return false;
}

// A call the view takes, or the character data when there is no view.
void ToViewOrData (EAvCall call, AgentId agent, std::initializer_list<uint32_t> words = {}, float value = 0) {
    // Like ToView, this records and changes nothing. The third argument tells the record whether a
    // view took the call. Callers check the range first themselves, because they go on to use the
    // id afterwards.
    if (InRange(agent, "a character call"))
        AvCallsRecord(call, agent, ManagerFindChar(agent) != nullptr, words, value);
}

// Calls that need a non-zero agent.
bool Named (AgentId agent, const char operation[]) {
    if (!agent)
        LogMsg(2, "Agent views: %s of agent 0 dropped", operation);
    return agent != 0;
}

// Calls that need the character view.
bool Viewed (AgentId agent, const char operation[]) {
    // Lets callers use the result of AvFindCharView without a null test after this returns true.
    if (ManagerFindChar(agent))
        return true;
    LogMsg(2, "Agent views: %s of agent %u, which has no character view; dropped", operation, agent);
    return false;
}

// The shared record's stat block the server names, or null (logged).
CCharStat * DataStat (AgentId agent, uint32_t stat, const char operation[]) {
    // Also guards the callers: several index the view's visible stats with the same number
    // afterwards and rely on having left when this returned null. A null because the agent has no
    // data record is not logged here.
    if (stat >= AV_CHAR_STATS) {
        LogMsg(2, "Agent views: %s of agent %u names stat %u; dropped", operation, agent, stat);
        return nullptr;
    }
    CCharData * data = AvCharDataGet(agent);
    return data ? &data->stats[stat] : nullptr;
}

// The status of a character without a view goes out as it changes; a view announces it
// when its queued effect applies. The loud form announces every announced bit.
void DataSetStatus (AgentId agent, uint32_t status, bool loud) {
    CCharData * data = AvCharDataGet(agent);
    if (!data)
        return;
    // Applied whether or not there is a view, since the shared record must be current either way;
    // only the message waits. The old status is returned so that the difference can be taken.
    const uint32_t old = AvCharStatusApply(data, status);
    if (ManagerFindChar(agent))
        return;
    // The exclusive or leaves just the bits that differ. If only bit 0x10 changed and it is an
    // announced one, the silent form sends 0x10 as its mask, while the loud form sends the whole
    // announced mask. With no announced change the silent form sends nothing.
    const uint32_t changed = (old ^ status) & AV_CHAR_STATUS_ANNOUNCED;
    if (!loud && !changed)
        return;
    AvUiStatus record = { agent, status & AV_CHAR_STATUS_ANNOUNCED, loud ? AV_CHAR_STATUS_ANNOUNCED : changed };
    AvPost(AV_UI_MSG_STATUS, &record);
}

// The message carries the level at full width, while the records store its low byte.
void PostLevel (AgentId agent, uint32_t level) {
    AvUiLevel record = { agent, level };
    AvPost(AV_UI_MSG_LEVEL, &record);
}

} // namespace

//===========================================================================
// Notifications
//===========================================================================
void AvCharUpdateAppearance (AgentId agent) {
    // Rebuilds the model at once, ahead of actions and effects still queued.
    ToView(AV_CALL_CHAR_UPDATE_APPEARANCE, agent);
    if (CCharView * view = AvFindCharView(agent))
        view->RebuildModel();
}

void AvCharQueue0 (AgentId agent) {
    // Has no payload, so the action code and the link are all the queue receives. The other plain
    // queue calls below work the same way and differ in their code.
    Act(AV_CALL_CHAR_QUEUE0, agent, CHAR_ACTION_CONTACT, {}, CHAR_LINK_SET);
}

void AvCharQueue1 (AgentId agent) {
    Act(AV_CALL_CHAR_QUEUE1, agent, CHAR_ACTION_HIT, {}, CHAR_LINK_SET);
}

void AvCharStopAttack (AgentId agent) {
    Act(AV_CALL_CHAR_STOP_ATTACK, agent, CHAR_ACTION_STOP_ATTACK, {}, CHAR_LINK_KEEP);
}

void AvCharAttack (AgentId agent, AgentId target, uint32_t value) {
    // Only the target reaches the action; the value is kept in the call record alone.
    Act(AV_CALL_CHAR_ATTACK, agent, CHAR_ACTION_ATTACK, { target }, CHAR_LINK_CLEAR, { target, value });
}

void AvCharSetAura (AgentId agent, uint32_t aura, uint32_t on) {
    Effect(AV_CALL_CHAR_SET_AURA, agent, CHAR_EFFECT_AURA, { aura, on }, { aura, on });
}

void AvCharSignal (AgentId agent) {
    Effect(AV_CALL_CHAR_SIGNAL, agent, CHAR_EFFECT_SHAKE, {});
}

void AvCharSetNpcMarker (AgentId agent, uint32_t marker) {
    // The marker is put on the view directly, not queued, so it shows before effects that were
    // queued earlier. Clearing it works the same way.
    ToView(AV_CALL_CHAR_SET_NPC_MARKER, agent, { marker });
    if (CCharView * view = AvFindCharView(agent))
        view->ShowMarker(marker);
}

void AvCharClearNpcMarker (AgentId agent) {
    ToView(AV_CALL_CHAR_CLEAR_NPC_MARKER, agent);
    if (CCharView * view = AvFindCharView(agent))
        view->ClearMarker();
}

void AvCharRestoreAppearance (AgentId agent) {
    Act(AV_CALL_CHAR_RESTORE_APPEARANCE, agent, CHAR_ACTION_RESTORE_APPEARANCE, {}, CHAR_LINK_CLEAR);
}

void AvCharSetOffhandNext (AgentId agent) {
    ToView(AV_CALL_CHAR_SET_OFFHAND_NEXT, agent);
    // The call takes no agent: the view only decides whether it is made.
    if (ManagerFindChar(agent))
        AvCharSetOffHandNext();
}

void AvCharPlayEffect (AgentId agent, AgentId lookAt, uint32_t effect) {
    Effect(AV_CALL_CHAR_PLAY_EFFECT, agent, CHAR_EFFECT_MODEL, { lookAt, effect }, { lookAt, effect });
}

void AvCharEmote (AgentId agent, uint32_t sequence, uint32_t variant, uint32_t options) {
    // The action wants options before variant, while the record keeps them in parameter order.
    // Keep the two lists apart when changing either.
    Act(AV_CALL_CHAR_EMOTE, agent, CHAR_ACTION_EMOTE, { sequence, options, variant }, CHAR_LINK_KEEP,
        { sequence, variant, options });
}

void AvCharProfessionEmote (AgentId agent, uint32_t value, uint32_t ghostChoice) {
    Act(AV_CALL_CHAR_PROFESSION_EMOTE, agent, CHAR_ACTION_PROFESSION_EMOTE, { value, ghostChoice }, CHAR_LINK_KEEP,
        { value, ghostChoice });
}

void AvCharEmoteGhostA (AgentId agent, uint32_t sequence, uint32_t count) {
    Act(AV_CALL_CHAR_EMOTE_GHOST_A, agent, CHAR_ACTION_GHOST_EMOTE_A, { sequence, count }, CHAR_LINK_KEEP,
        { sequence, count });
}

void AvCharEmoteGhostB (AgentId agent, uint32_t sequence, uint32_t count) {
    Act(AV_CALL_CHAR_EMOTE_GHOST_B, agent, CHAR_ACTION_GHOST_EMOTE_B, { sequence, count }, CHAR_LINK_KEEP,
        { sequence, count });
}

void AvCharSetGlow (AgentId agent, uint32_t glowRow) {
    ToView(AV_CALL_CHAR_SET_GLOW, agent, { glowRow });
    if (CCharView * view = AvFindCharView(agent))
        view->SetGlow(glowRow);
}

void AvCharSetGuild (AgentId agent, uint32_t guild) {
    // Checked ahead of ToViewOrData, so an id out of range is logged once, under this call's own
    // name.
    if (!InRange(agent, "AvCharSetGuild"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_GUILD, agent, { guild });
    CCharData * data = AvCharDataGet(agent);
    // Compared after narrowing to the stored 16 bits, so 65537 counts as equal to a stored 1. It
    // must be worked out before the assignment below, or nothing would ever look changed.
    const bool changed = data && data->guild != (uint16_t)guild;
    if (data)
        data->guild = (uint16_t)guild;
    CCharView * view = AvFindCharView(agent);
    if (view && changed)
        view->ApplyTeamColour();
}

void AvCharReapplyGuild (AgentId agent, uint32_t guild) {
    // Differs from AvCharSetGuild in that the colour is applied even when the guild is the same,
    // and nothing is stored for an agent without a view. This check also covers the lookup at the
    // end, which is used without a null test.
    if (!ManagerFindChar(agent))
        return;
    ToView(AV_CALL_CHAR_REAPPLY_GUILD, agent, { guild });
    if (CCharData * data = AvCharDataGet(agent))
        data->guild = (uint16_t)guild;
    AvFindCharView(agent)->ApplyTeamColour();
}

void AvCharKnockdown (AgentId agent, float seconds) {
    // Queued words are integers, so the seconds travel as their bit pattern: 1.5 goes as
    // 0x3FC00000. The record has a float of its own and takes the value as it is.
    Effect(AV_CALL_CHAR_KNOCKDOWN, agent, CHAR_EFFECT_KNOCKDOWN, { AvCallFloatBits(seconds) }, {}, seconds);
}

void AvCharSetLevel (AgentId agent, uint32_t level) {
    if (!InRange(agent, "AvCharSetLevel"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_LEVEL, agent, { level });
    if (CCharData * data = AvCharDataGet(agent))
        data->level = (uint8_t)level;
    // At once: the view shows it too (a level queued before keeps only its sound and
    // ghost to come).
    if (CCharView * view = AvFindCharView(agent))
        view->m_dataVisible.level = (uint8_t)level;
    // Posted for every call, with or without a view and whether or not the level differs.
    PostLevel(agent, level);
}

void AvCharSetLevelCelebrate (AgentId agent, uint32_t level) {
    if (!InRange(agent, "AvCharSetLevelCelebrate"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_LEVEL_CELEBRATE, agent, { level });
    // The shared record takes the level now, so for a while it can be ahead of the view's copy.
    if (CCharData * data = AvCharDataGet(agent))
        data->level = (uint8_t)level;
    // With a view the level shows, and goes out, when its queued effect applies.
    if (CCharView * view = AvFindCharView(agent))
        view->QueueEffect(CHAR_EFFECT_LEVEL, { level });
    else
        PostLevel(agent, level);
}

void AvCharAttackResult (AgentId agent, AgentId source, uint32_t result) {
    Effect(AV_CALL_CHAR_ATTACK_RESULT, agent, CHAR_EFFECT_ATTACK_RESULT, { source, result }, { source, result });
}

void AvCharPickUp (AgentId agent, AgentId item) {
    // The item is the agent id of the thing on the ground, not the id of a kind of item.
    Act(AV_CALL_CHAR_PICK_UP, agent, CHAR_ACTION_PICK_UP, { item }, CHAR_LINK_CLEAR, { item });
}

void AvCharSetStatMax (AgentId agent, uint32_t stat, uint32_t maximum) {
    if (!Named(agent, "AvCharSetStatMax") || !InRange(agent, "AvCharSetStatMax"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_STAT_MAX, agent, { stat, maximum });
    // Returning on null here also protects the view's visible stats further down, which are
    // indexed with the same number.
    CCharStat * block = DataStat(agent, stat, "AvCharSetStatMax");
    if (!block)
        return;
    // A living character with a view has its stat rescaled to the new maximum, and the status for
    // that choice comes from the shared record, not from the visible copy, which may still be
    // waiting for a queued death.
    CCharView * view = AvFindCharView(agent);
    // Without a view, and on a dead character, only the maximum changes.
    if (!view || (AvCharDataGetStatus(agent) & AV_CHAR_STATUS_DEAD))
        block->maximum = maximum;
    else
        AvCharStatRescale(block, maximum);
    if (!view)
        return;
    // On an outpost map the shared fraction is set to full after the rescale, so the order
    // matters: done earlier, the rescale would work on it again.
    if (AvMapGetKind() == MISSION_CLI_MAP_OUTPOST)
        block->localFraction = 1;
    // The bar knows its size at once; a change of size shows in order.
    if (!view->m_dataVisible.stats[stat].maximum)
        view->m_dataVisible.stats[stat].maximum = maximum;
    // Queued even if the visible maximum was just filled in above, so the change keeps its place
    // among the other effects.
    view->QueueEffect(CHAR_EFFECT_MAXIMUM, { stat, maximum });
}

void AvCharQueue17 (AgentId agent) {
    Act(AV_CALL_CHAR_QUEUE17, agent, CHAR_ACTION_CONTACT_B, {}, CHAR_LINK_SET);
}

void AvCharQueue18 (AgentId agent) {
    Act(AV_CALL_CHAR_QUEUE18, agent, CHAR_ACTION_HIT_B, {}, CHAR_LINK_SET);
}

void AvCharInterrupt (AgentId agent) {
    Act(AV_CALL_CHAR_INTERRUPT, agent, CHAR_ACTION_INTERRUPT, {}, CHAR_LINK_KEEP);
}

void AvCharUseSkill (AgentId agent, AgentId target, uint32_t skill) {
    // The middle payload word is fixed at 0 here and left out of the record.
    Act(AV_CALL_CHAR_USE_SKILL, agent, CHAR_ACTION_USE_SKILL, { target, 0, skill }, CHAR_LINK_CLEAR, { target, skill });
}

void AvCharShowDamage (AgentId agent, uint32_t value, uint32_t number) {
    // Only displays a number: neither the shared health nor the visible one changes here.
    Effect(AV_CALL_CHAR_SHOW_DAMAGE, agent, CHAR_EFFECT_DAMAGE_NUMBER, { value, number }, { value, number });
}

void AvCharQueue22 (AgentId agent) {
    Act(AV_CALL_CHAR_QUEUE22, agent, CHAR_ACTION_SKILL_START, {}, CHAR_LINK_SET);
}

void AvCharEndCasting (AgentId agent) {
    Act(AV_CALL_CHAR_END_CASTING, agent, CHAR_ACTION_END_CASTING, {}, CHAR_LINK_KEEP);
}

void AvCharActivateSkill (AgentId agent, uint32_t skill, uint32_t value) {
    // The action keeps the link as it is, unlike AvCharUseSkill, which clears it.
    Act(AV_CALL_CHAR_ACTIVATE_SKILL, agent, CHAR_ACTION_START_SKILL, { skill, value }, CHAR_LINK_KEEP, { skill, value });
}

void AvCharSetTeamColor (AgentId agent, uint32_t color) {
    if (!Named(agent, "AvCharSetTeamColor") || !InRange(agent, "AvCharSetTeamColor"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_TEAM_COLOR, agent, { color });
    CCharData * data = AvCharDataGet(agent);
    // Compared in the stored 8 bits and before the assignment, for the same reason as the guild.
    const bool changed = data && data->teamColor != (uint8_t)color;
    if (data)
        data->teamColor = (uint8_t)color;
    // Without a view there is nothing to recolour, so selection is told directly. With one, the
    // new colour is applied below, and only when it changed.
    if (!ManagerFindChar(agent))
        AvSelectRefreshAgent(agent);
    CCharView * view = AvFindCharView(agent);
    if (view && changed)
        view->ApplyTeamColour();
}

void AvCharSetWeaponPose (AgentId agent, uint32_t pose) {
    if (!Named(agent, "AvCharSetWeaponPose") || !InRange(agent, "AvCharSetWeaponPose"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_WEAPON_POSE, agent, { pose });
    // The pose goes to both copies at once. No effect is queued for it, so it does not wait for
    // those in progress.
    if (CCharData * data = AvCharDataGet(agent))
        data->weaponPose = (uint8_t)pose;
    if (CCharView * view = AvFindCharView(agent))
        view->m_dataVisible.weaponPose = (uint8_t)pose;
}

void AvCharSetStatFraction (AgentId agent, uint32_t stat, float fraction) {
    if (!Named(agent, "AvCharSetStatFraction") || !InRange(agent, "AvCharSetStatFraction"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_STAT_FRACTION, agent, { stat }, fraction);
    // The early return on a bad stat keeps it from indexing the visible copy. The fraction itself
    // is stored as sent, without clamping.
    if (CCharStat * block = DataStat(agent, stat, "AvCharSetStatFraction"))
        block->localFraction = fraction;
    else
        return;
    if (CCharView * view = AvFindCharView(agent))
        view->m_dataVisible.stats[stat].localFraction = fraction;
}

void AvCharSetStatRate (AgentId agent, uint32_t stat, float rate) {
    if (!Named(agent, "AvCharSetStatRate") || !InRange(agent, "AvCharSetStatRate"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_STAT_RATE, agent, { stat }, rate);
    // The shared rate changes now but the visible one only when the effect applies, unlike the
    // fraction above, which is written to both at once.
    if (CCharStat * block = DataStat(agent, stat, "AvCharSetStatRate"))
        block->localRate = rate;
    else
        return;
    if (CCharView * view = AvFindCharView(agent))
        view->QueueEffect(CHAR_EFFECT_RATE, { stat, AvCallFloatBits(rate) });
}

void AvCharChangeHealth (AgentId agent, AgentId source, float amount, uint32_t value, uint32_t flags) {
    if (!Named(agent, "AvCharChangeHealth") || !InRange(agent, "AvCharChangeHealth"))
        return;
    // A change that neither a view nor the shared data will take is not recorded.
    if (ManagerFindChar(agent) || !(flags & CHANGE_NOT_SHARED))
        ToViewOrData(AV_CALL_CHAR_CHANGE_HEALTH, agent, { source, value, flags }, amount);
    // Without the heal flag the server's amount is a loss: anything else is taken as none.
    if (!(flags & CHANGE_NOT_SHARED) && !(amount <= 0)) {
        // The test is negated so that NaN is caught with the positive amounts. Without the flag,
        // 0.2 becomes 0 and -0.2 stays; with the flag, either is passed on unchanged.
        LogMsg(2, "Agent views: damage of %g to agent %u without the heal flag taken as 0", (double)amount, agent);
        amount = 0;
    }
    // What the shared record really took, which can differ from the amount asked for. It stays 0
    // when the flag keeps the change out or there is no record.
    float made = 0;
    if (!(flags & CHANGE_NOT_SHARED)) {
        if (CCharStat * block = DataStat(agent, AV_CHAR_STAT_HEALTH, "AvCharChangeHealth"))
            made = AvCharStatChange(block, amount);
    }
    // The effect carries both the amount and what was made of it, with the floats as bit patterns,
    // so that the visible copy can follow the shared one when the effect applies.
    if (CCharView * view = AvFindCharView(agent))
        view->QueueEffect(CHAR_EFFECT_DAMAGE,
            { source, AvCallFloatBits(amount), AvCallFloatBits(made), value, flags });
}

void AvCharChangeStat (AgentId agent, AgentId source, uint32_t stat, float amount, uint32_t value, uint32_t flags) {
    if (!Named(agent, "AvCharChangeStat") || !InRange(agent, "AvCharChangeStat"))
        return;
    if (ManagerFindChar(agent) || !(flags & STAT_NOT_SHARED))
        ToViewOrData(AV_CALL_CHAR_CHANGE_STAT, agent, { source, stat, value, flags }, amount);
    if (stat >= AV_CHAR_STATS) {
        // Called for its log line alone. The check has to come this early because a change flagged
        // as not shared skips the lookup below, and a bad stat would otherwise reach the view's
        // queue.
        DataStat(agent, stat, "AvCharChangeStat");
        return;
    }
    float made = 0;
    // Unlike a health change, the amount may have either sign here without the flag.
    if (!(flags & STAT_NOT_SHARED)) {
        if (CCharStat * block = DataStat(agent, stat, "AvCharChangeStat"))
            made = AvCharStatChange(block, amount);
    }
    if (CCharView * view = AvFindCharView(agent))
        view->QueueEffect(CHAR_EFFECT_STAT,
            { source, stat, AvCallFloatBits(amount), AvCallFloatBits(made), value, flags });
}

void AvCharChangeEnergy (AgentId agent, uint32_t stat, float amount) {
    // The stat is passed along as a parameter, yet energy is the only one allowed.
    ASSERT(stat == AV_CHAR_STAT_ENERGY);
    if (!InRange(agent, "AvCharChangeEnergy"))
        return;
    ToViewOrData(AV_CALL_CHAR_CHANGE_ENERGY, agent, { stat }, amount);
    if (CCharStat * block = DataStat(agent, stat, "AvCharChangeEnergy"))
        AvCharStatChange(block, amount);
    if (CCharView * view = AvFindCharView(agent))
        view->QueueEffect(CHAR_EFFECT_ENERGY, { stat, AvCallFloatBits(amount) });
}

void AvCharSetStatServer (AgentId agent, uint32_t stat, float fraction, float rate) {
    if (!Named(agent, "AvCharSetStatServer") || !InRange(agent, "AvCharSetStatServer"))
        return;
    // The record holds one float, so the fraction takes it and the rate goes among the words as
    // bits.
    ToViewOrData(AV_CALL_CHAR_SET_STAT_SERVER, agent, { stat, AvCallFloatBits(rate) }, fraction);
    CCharStat * block = DataStat(agent, stat, "AvCharSetStatServer");
    if (!block)
        return;
    // Server values are stored beside the local fraction and rate, which stay untouched. The view
    // gets its own copy through the queued effect.
    block->serverFraction = fraction;
    block->serverRate = rate;
    if (CCharView * view = AvFindCharView(agent))
        view->QueueEffect(CHAR_EFFECT_SERVER, { stat, AvCallFloatBits(fraction), AvCallFloatBits(rate) });
}

void AvCharSetStatus (AgentId agent, uint32_t status) {
    if (!Named(agent, "AvCharSetStatus") || !InRange(agent, "AvCharSetStatus"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_STATUS, agent, { status });
    // For an agent without a view this also posts the status message, while with one that is left
    // to the effect queued below. Either way the shared status is current on return, so
    // AvCharSetStatMax already sees a death.
    DataSetStatus(agent, status, true);
    if (CCharView * view = AvFindCharView(agent))
        view->QueueEffect(CHAR_EFFECT_STATUS, { status });
}

void AvCharSetStatusSilent (AgentId agent, uint32_t status) {
    if (!Named(agent, "AvCharSetStatusSilent") || !InRange(agent, "AvCharSetStatusSilent"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_STATUS_SILENT, agent, { status });
    // Passes false so that, without a view, only announced bits that really changed are sent. The
    // view gets its own effect code to make the same distinction when the change applies.
    DataSetStatus(agent, status, false);
    if (CCharView * view = AvFindCharView(agent))
        view->QueueEffect(CHAR_EFFECT_STATUS_SILENT, { status });
}

void AvCharSetProfessions (AgentId agent, uint32_t primary, uint32_t secondary) {
    if (!Named(agent, "AvCharSetProfessions") || !InRange(agent, "AvCharSetProfessions"))
        return;
    ToViewOrData(AV_CALL_CHAR_SET_PROFESSIONS, agent, { primary, secondary });
    // Stored as bytes in both copies at once, without an effect, so a query right after this call
    // gives the new pair with or without a view.
    if (CCharData * data = AvCharDataGet(agent)) {
        data->primary = (uint8_t)primary;
        data->secondary = (uint8_t)secondary;
    }
    if (CCharView * view = AvFindCharView(agent)) {
        view->m_dataVisible.primary = (uint8_t)primary;
        view->m_dataVisible.secondary = (uint8_t)secondary;
    }
    // Sent in every case, even if the professions are the same, and with the full values as they
    // came in.
    AvUiProfessions record = { agent, primary, secondary };
    AvPost(AV_UI_MSG_PROFESSIONS, &record);
}

void AvCharSetAllegiance (AgentId agent, uint32_t allegiance) {
    // Allegiance is not written to the shared record here, so the call is lost for an agent
    // without a view, and AvGetCharAllegiance answers AV_ALLEGIANCE_NONE for it.
    Effect(AV_CALL_CHAR_SET_ALLEGIANCE, agent, CHAR_EFFECT_ALLEGIANCE, { allegiance }, { allegiance });
}

void AvCharSetMark (AgentId agent, uint32_t value) {
    CCharView * view = agent ? AvFindCharView(agent) : nullptr;
    if (!view)
        return;
    ToView(AV_CALL_CHAR_SET_MARK, agent, { value });
    // A mark that is set waits its turn among the effects, while one that is cleared does not.
    // Marks queued earlier must go too, or they would apply later and bring the mark back.
    if (value) {
        view->QueueEffect(CHAR_EFFECT_MARK, { value });
        return;
    }
    // A cleared mark goes at once, with the marks still queued.
    for (IAgentView::EffectChar * effect = view->m_effectList.Head(), * next; effect; effect = next) {
        // Taken before the effect may be destroyed, since its link can no longer be read after
        // that.
        next = view->m_effectList.Next(effect);
        if (effect->code == CHAR_EFFECT_MARK) {
            // Unlinked first so that the list does not keep a pointer to a destroyed effect.
            // Effects of other kinds stay queued in their order.
            effect->queueLink.Unlink();
            EffectCharDestroy(effect);
        }
    }
    view->m_statusDot = 0;
    // Two words, the agent and its new mark; 0 says there is none.
    uint32_t record[2] = { agent, 0 };
    AvPost(AV_UI_MSG_STATUS_DOT, record);
}

void AvCharShowNumber (AgentId agent, uint32_t number) {
    Effect(AV_CALL_CHAR_SHOW_NUMBER, agent, CHAR_EFFECT_NUMBER, { number }, { number });
}

void AvCharShowColoredNumber (AgentId agent, uint32_t colorChoice, uint32_t number) {
    Effect(AV_CALL_CHAR_SHOW_COLORED_NUMBER, agent, CHAR_EFFECT_COLORED_NUMBER, { colorChoice, number },
        { colorChoice, number });
}

void AvCharEquip (AgentId agent, uint32_t slot, uint32_t item) {
    // Act would drop agent 0 without a word; this check makes sure it is logged. A missing view is
    // still passed over silently.
    if (!Named(agent, "AvCharEquip"))
        return;
    Act(AV_CALL_CHAR_EQUIP, agent, CHAR_ACTION_EQUIP, { slot, item }, CHAR_LINK_KEEP, { slot, item });
}

void AvCharRefreshHand (AgentId agent, uint32_t hand) {
    // Here a missing view is logged, which Act alone would not do.
    if (!Viewed(agent, "AvCharRefreshHand"))
        return;
    Act(AV_CALL_CHAR_REFRESH_HAND, agent, CHAR_ACTION_EMPTY_HAND, { hand }, CHAR_LINK_KEEP, { hand });
}

void AvCharLaunchProjectile (AgentId agent, const MapPoint & target, float seconds, uint32_t effect,
        uint32_t projectile) {
    // The payload leads with the projectile and the flight time, while the record starts at the
    // target's plane and keeps the time as its float. The coordinates go as bit patterns in both.
    Act(AV_CALL_CHAR_LAUNCH_PROJECTILE, agent, CHAR_ACTION_LAUNCH,
        { projectile, AvCallFloatBits(seconds), effect, AvCallFloatBits(target.x), AvCallFloatBits(target.y),
          target.plane }, CHAR_LINK_SET,
        { target.plane, effect, projectile, AvCallFloatBits(target.x), AvCallFloatBits(target.y) }, seconds);
}

void AvCharProjectileArrives (AgentId agent, uint32_t projectile, uint32_t value) {
    Act(AV_CALL_CHAR_PROJECTILE_ARRIVES, agent, CHAR_ACTION_ARRIVAL, { projectile, value }, CHAR_LINK_SET,
        { projectile, value });
}

void AvCharSetNextActivation (AgentId agent, float seconds) {
    Act(AV_CALL_CHAR_SET_NEXT_ACTIVATION, agent, CHAR_ACTION_NEXT_ACTIVATION, { AvCallFloatBits(seconds) },
        CHAR_LINK_KEEP, {}, seconds);
}

void AvCreateGroundEffect (const MapPoint & point, uint32_t value, uint32_t effect, uint32_t scale,
        uint32_t sequence) {
    // Clamped, not masked, so a scale of 300 becomes 255 and not 44.
    const uint32_t byte = scale < GROUND_SCALE_MAX ? scale : GROUND_SCALE_MAX;
    // A ground effect belongs to no agent, so it is recorded under 0 and queued on the null view.
    // The record is made even when there is no null view to show the effect, and it keeps the
    // plane and sequence at full width. With plane 2, scale 300 and sequence 5 the packed word is
    // 0x05FF0002.
    AvCallsRecord(AV_CALL_CREATE_GROUND_EFFECT, 0, true,
        { point.plane, value, effect, byte, sequence, AvCallFloatBits(point.y) }, point.x);
    // The plane, the scale and the sequence share the fifth word.
    if (CCharView * null = AvCharGetNullView())
        null->QueueEffect(CHAR_EFFECT_GROUND, { value, effect, AvCallFloatBits(point.x), AvCallFloatBits(point.y),
            (point.plane & 0xFFFF) | byte << 16 | (sequence & 0xFF) << 24 });
}

void AvCharSetByteValue (AgentId agent, uint32_t value) {
    LogMsg(0, "Agent views: value %u of agent %u not shown", value, agent);
}

void AvPlayerLeft (AgentId agent) {
    LogMsg(0, "Agent views: player agent %u left", agent);
}

//===========================================================================
// Operations outside the queues
//===========================================================================
void AvCharSetCapeShown (AgentId agent, uint32_t shown) {
    ToView(AV_CALL_CHAR_SET_CAPE_SHOWN, agent, { shown });
    if (CCharView * view = AvFindCharView(agent))
        view->SetCapeHidden(shown != 0);
}

int32_t AvCharAnimate (AgentId agent, uint32_t sequence, bool loop, uint32_t offset) {
    // Looked up first because the return value comes from the view: 0 means there was none to
    // animate.
    CCharView * view = AvFindCharView(agent);
    if (!view)
        return 0;
    ToView(AV_CALL_CHAR_ANIMATE, agent, { sequence, loop ? 1u : 0u, offset });
    return view->PlayCinematic(sequence, loop, offset);
}

void AvCharAnimateLoopEnd (AgentId agent) {
    ToView(AV_CALL_CHAR_ANIMATE_LOOP_END, agent);
    if (CCharView * view = AvFindCharView(agent))
        view->EndCinematic();
}

// Both handles are set to null before the lookup, so a caller always has defined values and can
// tell from them that no model was made.
void AvCreateCharModel (AgentId agent, ModelHandle ** model, CompositeHandle ** composite) {
    *model = nullptr;
    *composite = nullptr;
    if (CCharView * view = AvFindCharView(agent))
        view->CreateDisplayModel(model, composite);
}

// Returns 0 with or without a view, so the value does not tell whether anything plays. Stopping a
// sequence and fading behave the same.
int32_t AvCharPlaySequence (AgentId agent, uint32_t sequence, bool loop) {
    ToView(AV_CALL_CHAR_PLAY_SEQUENCE, agent, { sequence, loop ? 1u : 0u });
    if (CCharView * view = AvFindCharView(agent))
        view->PlayDeformer(sequence, loop);
    return 0;
}

int32_t AvCharStopSequence (AgentId agent, uint32_t sequence) {
    ToView(AV_CALL_CHAR_STOP_SEQUENCE, agent, { sequence });
    if (CCharView * view = AvFindCharView(agent))
        view->StopDeformer(sequence);
    return 0;
}

void AvCharSetSequenceValue (AgentId agent, uint32_t sequence, float weight) {
    // The weight is recorded through the float slot, and the sequence names which deformer it
    // applies to.
    ToView(AV_CALL_CHAR_SET_SEQUENCE_VALUE, agent, { sequence }, weight);
    if (CCharView * view = AvFindCharView(agent))
        view->SetDeformerWeight(sequence, weight);
}

void AvCharSetLipSync (AgentId agent, HandleRec * sound) {
    // The sound handle itself is not recorded, only that the call was made.
    ToView(AV_CALL_CHAR_SET_LIP_SYNC, agent);
    if (CCharView * view = AvFindCharView(agent))
        view->StartLipSync(sound);
}

void AvCharStopLipSync (AgentId agent) {
    ToView(AV_CALL_CHAR_STOP_LIP_SYNC, agent);
    if (CCharView * view = AvFindCharView(agent))
        view->StopLipSync();
}

void AvPlayCharSound (AgentId agent, const wchar_t sound[], uint32_t flags) {
    if (!ManagerFindChar(agent) || !sound)
        return;
    // The record's words cannot hold text, so the name is handed over on its own, ahead of the
    // call it belongs to.
    AvCallsSetSound(sound);
    ToView(AV_CALL_CHAR_PLAY_SOUND, agent, { flags });
    AvFindCharView(agent)->PlaySound(sound, flags);
}

void AvCharSetForm (AgentId agent, uint32_t formClass) {
    // Leaves when there is no view, so the lookup below can be used directly. The form changes at
    // once and is not queued.
    if (!Viewed(agent, "AvCharSetForm"))
        return;
    ToView(AV_CALL_CHAR_SET_FORM, agent, { formClass });
    AvFindCharView(agent)->SetForm(formClass);
}

void AvCharClearForm (AgentId agent) {
    if (!Viewed(agent, "AvCharClearForm"))
        return;
    ToView(AV_CALL_CHAR_CLEAR_FORM, agent);
    AvFindCharView(agent)->ClearForm();
}

void AvCharSetAttackInterval (AgentId agent, uint32_t interval, uint32_t modifier) {
    if (!Viewed(agent, "AvCharSetAttackInterval"))
        return;
    // Both are f32 in the message; the view drops a zero or non-finite one (logged).
    ToView(AV_CALL_CHAR_SET_ATTACK_INTERVAL, agent, { interval, modifier });
    // The parameters are bit patterns, not counts: 0x3FE00000 means 1.75.
    AvFindCharView(agent)->SetAttackSpeed(FloatOf(interval), FloatOf(modifier));
}

int32_t AvCharFadeTo (AgentId agent, float alpha, uint32_t milliseconds) {
    ToView(AV_CALL_CHAR_FADE_TO, agent, { milliseconds }, alpha);
    if (CCharView * view = AvFindCharView(agent))
        view->FadeTo(alpha, milliseconds);
    return 0;
}

void AvCharSetWeaponsHidden (AgentId agent, bool hidden) {
    if (!ManagerFindChar(agent))
        return;
    // Goes through the action queue like other changes of equipment, so it takes effect in order
    // with them. Hiding empties both hands; showing equips whatever the character client now
    // holds, and a hand whose item is 0 is left alone. The items are not remembered from the time
    // of hiding.
    for (uint32_t hand = 0; hand < HAND_SLOTS; ++hand) {
        if (hidden)
            Act(AV_CALL_CHAR_REFRESH_HAND, agent, CHAR_ACTION_EMPTY_HAND, { hand }, CHAR_LINK_KEEP, { hand });
        else if (const uint32_t item = CharCliAgentGetProp(agent, hand))
            Act(AV_CALL_CHAR_EQUIP, agent, CHAR_ACTION_EQUIP, { hand, item }, CHAR_LINK_KEEP, { hand, item });
    }
}

void AvCharRefreshParty (AgentId agent) {
    // The party flag is refreshed on game maps only; on others the call is neither recorded nor
    // passed on.
    if (AvMapGetKind() != MISSION_CLI_MAP_GAME)
        return;
    ToView(AV_CALL_CHAR_REFRESH_PARTY, agent);
    if (CCharView * view = AvFindCharView(agent))
        view->UpdatePartyFlag();
}

void AvRefreshAllParty () {
    if (AvMapGetKind() != MISSION_CLI_MAP_GAME)
        return;
    // Recorded once, under agent 0, however many views the loop then updates.
    AvCallsRecord(AV_CALL_REFRESH_ALL_PARTY, 0, true);
    for (AgentId agent = 1; agent < ManagerGetAgentCount(); ++agent)
        if (CCharView * view = AvFindCharView(agent))
            view->UpdatePartyFlag();
}

void AvResetCharData (AgentId agent) {
    // The data is indexed by agent id, so one out of range is dropped, here without a log line.
    if (agent < AGENT_MAX_ID)
        AvCharDataReset(agent);
}
