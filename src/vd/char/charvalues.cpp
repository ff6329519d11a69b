// Agent value notifications: the server's generic messages 160/161 (integer) and 163/164
// (float) that carry a value kind, an agent, an optional second agent and a value. They
// keep three regenerating pools per agent, set a few words of the character object and
// the context, and hand every kind to the agent's view.
//
// Values are the server's: an agent id past the agent bound, a composite slot past the
// five, a range not above 0, a fraction outside 0..1 or a float that is not finite is
// logged at severity 2 and the message dropped, before any pool sees it. A kind past the
// last one keeps what it sets before the views and is logged; no view is told of it.
#include <cmath>
#include "base/rtl/log.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"

namespace {

// IntegerView is not reached for a kind above this, so a new case past 66 needs it raised too.
// Float kinds are not compared with it.
const uint32_t KIND_LAST        = 66;
// The view shows the first pool as AV_CHAR_STAT_ENERGY and the third as AV_CHAR_STAT_HEALTH. The
// second is not shown: it takes its range with the first in kind 41 and limits the base of kinds
// 52 and 62.
const unsigned POOL_FIRST       = 0;
const unsigned POOL_SECOND      = 1;
const unsigned POOL_THIRD       = 2;
const uint32_t EFFECT_FLAG_28   = 0x10;     // kind 28: kind 22's first form, marked

CharCliContext * Ctx () {
    return CharCliGetContext();
}

// Now on the server-confirmed clock; never 0 where 0 would mean "not set".
uint32_t NonZero (uint32_t now) {
    // A reading of 0 becomes 1, so a stamp taken at that moment still counts as set.
    return now ? now : 1;
}

// Kinds 22 and 28 call this after their emote, so that the next emote does not inherit words it
// was not sent.
void ClearEffect () {
    for (uint32_t & word : Ctx()->pendingEffect)
        word = 0;
}

// Kind 37 also names the level of the agent's active hero.
void SetActiveHeroLevel (uint32_t agent, uint32_t level) {
    // Two steps: a linear search for the agent among the active heroes gives the hero, whose data
    // row is then found by FindSorted, which relies on heroes.data staying in order. An agent that
    // is no active hero changes nothing.
    CharCliHeroPool & heroes = Ctx()->heroes;
    for (unsigned i = 0; i < heroes.active.Count(); ++i) {
        if (heroes.active[i].agent != agent)
            continue;
        unsigned index;
        if (CharCliHeroData * data = heroes.data.FindSorted(heroes.active[i].hero, &index))
            data->level = level;
        return;
    }
}

// The pools of the integer kinds; false when the value cannot be taken.
bool IntegerPools (uint32_t kind, uint32_t value, CharCliAgentValues * rec) {
    const uint32_t now = AgentGetSyncTime();
    // Read from the flags CharCliAgentValuesSetStatus stored, so a death has to arrive before the
    // range change it should affect.
    const bool keepGap = !(rec->flags & CHAR_STATUS_DEAD);
    switch (kind) {
        case 32:
            rec->pool[POOL_THIRD].SetFraction(now, 1.0f);
            rec->pool[POOL_THIRD].SetRate(now, 0.0f);
            return true;
        case 41:
        case 42:
            // Refused before either pool is touched. The false result also keeps the message from
            // the character object and the view.
            if (!value) {
                LogMsg(2, "Agent value kind %u with range 0: dropped", kind);
                return false;
            }
            if (kind == 41) {
                // The cast rounds above 2^24, so 16777217 is stored as 16777216, while the view is
                // given the integer itself.
                rec->pool[POOL_FIRST].SetRange(now, (float)value, keepGap);
                rec->pool[POOL_SECOND].SetRange(now, (float)value, keepGap);
            }
            else
                rec->pool[POOL_THIRD].SetRange(now, (float)value, keepGap);
            return true;
        default:
            return true;
    }
}

// What the character object keeps of the integer kinds.
void IntegerCharacter (uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    // The pools are kept by agent id and need no character object; without one only this step is
    // skipped.
    CharCliCharacter * character = CharCliCharacterFind(agent);
    if (!character)
        return;
    // The tests are separate, not alternatives: kind 4 with a valid source both stamps the time
    // here and turns the character below, while kind 60 only turns it.
    if ((kind == 4 || kind == 50) && source && AgentIsValid(source))
        character->m_pushedMs = NonZero(AgentGetSyncTime());
    if (kind == 8) {
        if (value)
            character->m_flags |= CHAR_FLAG_MOVE_LOCKED;
        else
            character->m_flags &= ~CHAR_FLAG_MOVE_LOCKED;
        CharCliCharacterMoveLocked(character, value != 0);
    }
    if (kind == 13)
        character->m_value13 = value;
    if ((kind == 4 || kind == 50 || kind == 60) && source)
        CharCliFaceAgent(character, source);
}

// The agent table's words set by kinds 0, 14, 15, 36 and 37.
void SetAgentWord (uint32_t agent, uint32_t CharCliAgentInfo::* word, uint32_t value) {
    // The caller picks the word by pointer to member, so one null check covers them all. An agent
    // without a row is passed over silently.
    if (CharCliAgentInfo * row = CharCliAgentRow(agent))
        row->*word = value;
}

// Runs last, after the pools and the character object. Some cases also store state (agent table
// words, hero level, pendingEffect), and under CHAR_CLIENT_FLAG_SYNTH none of that is stored
// either.
void IntegerView (uint32_t kind, uint32_t a, uint32_t s, uint32_t v) {
    uint32_t * effect = Ctx()->pendingEffect;
    switch (kind) {
        case 0:
            SetAgentWord(a, &CharCliAgentInfo::composite, v);
            AvCharUpdateAppearance(a);
            break;
        case 1:  AvCharQueue0(a); break;
        case 2:  AvCharQueue1(a); break;
        case 3:  AvCharStopAttack(a); break;
        case 9:  AvCharSignal(a); break;
        case 12: AvCharClearNpcMarker(a); break;
        case 13: AvCharRestoreAppearance(a); break;
        case 19: AvCharSetOffhandNext(a); break;
        case 46: AvCharQueue17(a); break;
        case 47: AvCharQueue18(a); break;
        case 49: AvCharInterrupt(a); break;
        case 58: AvCharQueue22(a); break;
        case 59: AvCharEndCasting(a); break;
        case 4:  AvCharAttack(a, s, 0); break;
        case 6:  AvCharSetAura(a, v, 1); break;
        case 7:  AvCharSetAura(a, v, 0); break;
        case 11: AvCharSetNpcMarker(a, v); break;
        case 29: AvCharSetGlow(a, v); break;
        case 30: AvCharSetGuild(a, v); break;
        case 31: AvCharReapplyGuild(a, v); break;
        case 39: AvCharPickUp(a, v); break;
        case 65: AvCharSetTeamColor(a, v); break;
        case 66: AvCharSetWeaponPose(a, v); break;
        // For these two kinds s is a slot, not an agent: kind 14 with s = 2 writes
        // compositeItem[2].
        case 14:
        case 15:
            // The slot was checked on arrival.
            if (CharCliAgentInfo * row = CharCliAgentRow(a))
                (kind == 14 ? row->compositeItem : row->compositeColor)[s] = v;
            AvCharUpdateAppearance(a);
            break;
        case 20: AvCharPlayEffect(a, s, v); break;
        case 21: AvCharPlayEffect(a, a, v); break;
        // Uses the words left by kinds 23 to 27. The first nonzero one of words 3, 4 and 2, in
        // that order, picks the form; otherwise words 1 and 0 go to the plain emote. All five are
        // cleared afterwards, used or not.
        case 22:
            if (effect[3])
                AvCharEmoteGhostA(a, v, effect[3]);
            else if (effect[4])
                AvCharEmoteGhostB(a, v, effect[4]);
            else if (effect[2])
                AvCharProfessionEmote(a, v, effect[2]);
            else
                AvCharEmote(a, v, effect[1], effect[0]);
            ClearEffect();
            break;
        case 23:
        case 24:
        case 25:
        case 26:
        case 27:
            // Kind 26, for example, fills effect[3]. The words belong to the context, not to an
            // agent, so the next kind 22 or 28 uses them up whichever agent it names.
            effect[kind - 23] = v;
            break;
        case 28:
            // Looks at words 0 and 1 only; whatever kinds 25 to 27 left is dropped by the
            // clearing.
            AvCharEmote(a, v, effect[1], effect[0] | EFFECT_FLAG_28);
            ClearEffect();
            break;
        case 32:
            AvCharSetStatRate(a, AV_CHAR_STAT_HEALTH, 0.0f);
            AvCharSetStatFraction(a, AV_CHAR_STAT_HEALTH, 1.0f);
            break;
        case 35: AvCharKnockdown(a, 0.4f); break;
        case 36:
            SetAgentWord(a, &CharCliAgentInfo::labelOverride, v);
            AvCharSetLevel(a, v);
            break;
        case 37:
            SetAgentWord(a, &CharCliAgentInfo::labelOverride, v);
            SetActiveHeroLevel(a, v);
            AvCharSetLevelCelebrate(a, v);
            break;
        case 38: AvCharAttackResult(a, s, v); break;
        case 50: AvCharUseSkill(a, s, v); break;
        // The value goes before the source here, the reverse of kind 50. Both are uint32_t in this
        // function, so a swap is easy to miss.
        case 60: AvCharActivateSkill(a, v, s); break;
        case 41: AvCharSetStatMax(a, AV_CHAR_STAT_ENERGY, v); break;
        case 42: AvCharSetStatMax(a, AV_CHAR_STAT_HEALTH, v); break;
        case 48: {
            UiMsgCharAgentValue value = { a, v };
            CharCliPost(AV_UI_MSG_SKILL_INSTANT, &value);
            break;
        }
        case 54: AvCharShowDamage(a, 0, v); break;
        default:
            break;              // 45, 57 and the kinds without presentation
    }
}

// x times the pool's max added from base, clamped.
void PoolAdd (CharPool * pool, uint32_t now, float base, float x) {
    // x is a signed share of the max: -0.25 on a pool with max 480 adds -120 to base.
    pool->AddAt(now, base, x * pool->max, true);
}

// The pool a kind scales by its max, or null.
const CharPool * ScaledPool (uint32_t kind, const CharCliAgentValues * rec) {
    // Has to name each kind that FloatPools multiplies by a max, since a kind left out here skips
    // the overflow check there.
    switch (kind) {
        case 16: case 55: case 44: return &rec->pool[POOL_THIRD];
        case 43: case 52: case 62: return &rec->pool[POOL_FIRST];
        default:                   return nullptr;
    }
}

// Both checks come before the first write, so a dropped message leaves the pools as they were.
// Kinds without a case, such as 17, 53 and 63, change no pool and still reach the view.
bool FloatPools (uint32_t kind, float x, CharCliAgentValues * rec) {
    const uint32_t now = AgentGetSyncTime();
    CharPool * pool = rec->pool;
    if ((kind == 33 || kind == 34) && !(x >= 0.0f && x <= 1.0f)) {
        LogMsg(2, "Agent value kind %u with fraction %g outside 0..1: dropped", kind, (double)x);
        return false;
    }
    const CharPool * scaled = ScaledPool(kind, rec);
    // A finite x can still overflow once scaled: 1e38 times a max of 480 is past the float range,
    // and the infinity would stay in the pool.
    if (scaled && !std::isfinite(x * scaled->max)) {
        LogMsg(2, "Agent value kind %u of %g overflows its pool: dropped", kind, (double)x);
        return false;
    }
    switch (kind) {
        case 16:
        case 55:
            PoolAdd(&pool[POOL_THIRD], now, pool[POOL_THIRD].GetValue(now), x);
            break;
        case 33: pool[POOL_FIRST].SetFraction(now, x); break;
        case 34: pool[POOL_THIRD].SetFraction(now, x); break;
        case 43: pool[POOL_FIRST].SetRate(now, x * pool[POOL_FIRST].max); break;
        case 44: pool[POOL_THIRD].SetRate(now, x * pool[POOL_THIRD].max); break;
        case 52:
        case 62:
            // The change starts from the lower of the first two pools. With values 30 and 25, a
            // max of 40 and x = 0.1, the base is 25 and 4 is added, giving 29.
            PoolAdd(&pool[POOL_FIRST], now,
                std::fmin(pool[POOL_FIRST].GetValue(now), pool[POOL_SECOND].GetValue(now)), x);
            break;
        default:
            break;
    }
    return true;
}

// The pending value, handed on once.
uint32_t TakePending () {
    // Left by integer kind 10 and taken by float kinds 16, 17, 18, 55 and 56. A second taker gets
    // 0 until another kind 10 arrives.
    const uint32_t value = Ctx()->pendingValue;
    Ctx()->pendingValue = 0;
    return value;
}

void FloatView (uint32_t kind, uint32_t a, uint32_t s, float x) {
    switch (kind) {
        case 16:
        case 17:
        case 18:
            // The last argument numbers the three forms 0, 1 and 2. Only kind 16 has also changed
            // a pool.
            AvCharChangeHealth(a, s, x, TakePending(), kind - 16);
            break;
        case 33: AvCharSetStatFraction(a, AV_CHAR_STAT_ENERGY, x); break;
        case 34: AvCharSetStatFraction(a, AV_CHAR_STAT_HEALTH, x); break;
        // The view is given the rate as a share of the max, while FloatPools stored it multiplied
        // by the max.
        case 43: AvCharSetStatRate(a, AV_CHAR_STAT_ENERGY, x); break;
        case 44: AvCharSetStatRate(a, AV_CHAR_STAT_HEALTH, x); break;
        case 52: AvCharChangeStat(a, s, AV_CHAR_STAT_ENERGY, x, 0, 0); break;
        // Kinds 53 and 56 pass 1 at the end and have moved no pool, unlike 52 and 55, which pass
        // 0.
        case 53: AvCharChangeStat(a, s, AV_CHAR_STAT_ENERGY, x, 0, 1); break;
        case 55: AvCharChangeStat(a, s, AV_CHAR_STAT_HEALTH, x, TakePending(), 0); break;
        case 56: AvCharChangeStat(a, s, AV_CHAR_STAT_HEALTH, x, TakePending(), 1); break;
        case 61: AvCharSetNextActivation(a, x); break;
        case 62: AvCharChangeEnergy(a, AV_CHAR_STAT_ENERGY, x); break;
        case 63: AvCharKnockdown(a, x); break;
        default: break;
    }
}

} // namespace

CharCliAgentValues * CharCliAgentValuesRow (uint32_t agent) {
    // Checked before the table grows, because the id sets its size.
    if (agent >= AGENT_MAX_ID) {
        LogMsg(2, "Agent value for agent %u beyond the agent bound: dropped", agent);
        return nullptr;
    }
    TArray<CharCliAgentValues> & values = Ctx()->agentValues;
    const unsigned old = values.Count();
    if (agent >= old) {
        values.SetCount(agent + 1);
        // Clears the skipped rows as well: with 4 rows and agent 9 the count becomes 10 and rows 4
        // to 9 start empty.
        for (unsigned i = old; i <= agent; ++i)
            values[i] = CharCliAgentValues {};
    }
    return values.At(agent);
}

bool CharCliAgentValuesSetStatus (uint32_t agent, uint32_t bits) {
    CharCliAgentValues * rec = CharCliAgentValuesRow(agent);
    if (!rec)
        return false;
    // Replaces the whole word, so a bit that is not sent again is cleared.
    rec->flags = bits;
    if (bits & CHAR_STATUS_DEAD) {
        const uint32_t now = AgentGetSyncTime();
        // All three pools are emptied and their rates stopped, so a dead agent does not
        // regenerate. A later status without the bit refills nothing.
        for (CharPool & pool : rec->pool) {
            pool.SetFraction(now, 0.0f);
            pool.SetRate(now, 0.0f);
        }
    }
    return true;
}

void CharCliAgentValue (uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    // IntegerView indexes the slot arrays with source unchecked and depends on this test.
    if ((kind == 14 || kind == 15) && source >= CHAR_COMPOSITE_ITEM_SLOTS) {
        LogMsg(2, "Agent value kind %u for slot %u of agent %u: dropped", kind, source, agent);
        return;
    }
    CharCliAgentValues * rec = CharCliAgentValuesRow(agent);
    if (!rec || !IntegerPools(kind, value, rec))
        return;
    IntegerCharacter(kind, agent, source, value);
    CharCliContext * c = Ctx();
    // Kept even under CHAR_CLIENT_FLAG_SYNTH, because it is stored before the view is considered.
    if (kind == 10)
        c->pendingValue = value;
    if (kind == CHAR_VALUE_KIND_PLAYER_AGENT)
        c->valueAgent = agent;
    if (kind > KIND_LAST) {
        LogMsg(2, "Agent value of unknown kind %u: taken without presentation", kind);
        return;
    }
    if (!(c->clientFlags & CHAR_CLIENT_FLAG_SYNTH))
        IntegerView(kind, agent, source, value);
}

void CharCliAgentValueFloat (uint32_t kind, uint32_t agent, uint32_t source, float value) {
    // Comes before the row is fetched, so a dropped message does not grow the table.
    if (!std::isfinite(value)) {
        LogMsg(2, "Agent value kind %u for agent %u is not a finite number: dropped", kind, agent);
        return;
    }
    CharCliAgentValues * rec = CharCliAgentValuesRow(agent);
    if (!rec || !FloatPools(kind, value, rec))
        return;
    if (!(Ctx()->clientFlags & CHAR_CLIENT_FLAG_SYNTH))
        FloatView(kind, agent, source, value);
}
