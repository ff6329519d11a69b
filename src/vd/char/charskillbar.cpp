// Skill bars (see charskill.h): the queries, the player's edits and skill use, and the
// server's messages about hot keys, adrenaline, recharge and pending uses.
//
// The server's (skill, copy) names the first hot key holding exactly that pair; a bar or
// hot key it does not name leaves the message without effect. Server data the protocol
// holds to limits (hot keys below 8, skill ids below SKILLS and not 0 where a skill is
// named) is logged and dropped when it breaks them.
#include "vd/char/charskill.h"
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/model/model.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"
#include "vd/const/constdeck.h"
#include "vd/const/consteffect.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"

namespace {

// Zero is "ready" so that a key cleared by memset or by CharCliHotKey {} can be used at once. Both
// special values share the field with real end times, which RechargeEnd therefore keeps away from
// them.
const uint32_t RECHARGE_READY    = 0;
// The stored mark differs from CHAR_SKILL_RECHARGE_DISABLED, which is what callers get;
// CharCliSkillBarGetRecharge translates one into the other.
const uint32_t RECHARGE_DISABLED = 0xFFFFFFFF;
const uint32_t ADRENALINE_STRIKE = 25;          // one strike of adrenaline in units
const uint32_t SKILL_TYPE_NONE   = 0;
const uint32_t SKILL_TYPE_NO_USE = 17;
const uint32_t SKILL_TYPE_ACTIVE = 14;          // sent as client message 45

CharCliContext * Ctx () {
    return CharCliGetContext();
}

void CheckAgent (uint32_t agent) {
    ASSERT(agent || (Ctx()->clientFlags & CHAR_CLIENT_FLAG_SYNTH));
}

void PostAgent (uint32_t msgId, uint32_t agent) {
    CharCliSkillAgent payload = { agent };
    CharCliPost(msgId, &payload);
}

// An end time that is neither "ready" nor "disabled".
uint32_t RechargeEnd (uint32_t ms) {
    // Without this a recharge of no length would store the current time, and the key would wait
    // for a message to become ready.
    if (!ms)
        return RECHARGE_READY;
    const uint32_t end = TimeGetMs() + ms;
    // The clock wraps at 32 bits, so a sum can land on a special value: 0xFFFFFF00 + 0x100 gives
    // 0, which would read as ready. It becomes 1 instead, at most 2 ms late.
    return end == RECHARGE_READY || end == RECHARGE_DISABLED ? 1 : end;
}

// Skill 5 copy 2 gives 0x50002, so the pending array is ordered by skill and then by copy. A copy
// above 0xFFFF would carry into the skill half and collide with another skill's key.
uint32_t PendingKey (uint32_t skill, uint32_t copy) {
    return (skill << 16) + copy;
}

bool IsGameMap () {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME;
}

// Up to 24 days: the end must stay within half the millisecond clock, and seconds x 1000
// within 32 bits.
bool ServerRechargeSeconds (float seconds) {
    // The limit gives 2.0e9 ms, below 2^31, so the signed difference in CharCliSkillBarGetRecharge
    // stays correct. Written as a range that must hold, the test also turns away NaN, for which
    // both comparisons are false.
    if (seconds >= 0.0f && seconds < 2.0e6f)
        return true;
    LogMsg(2, "Skill recharge of %g seconds, dropped", (double)seconds);
    return false;
}

// The text names the kind of message in the log. The check stands before each shift or array
// access that uses a hot key from the server.
bool ServerHotKey (const char what[], unsigned hotKey) {
    if (hotKey < CHAR_SKILL_HOTKEYS)
        return true;
    LogMsg(2, "%s: hot key %u out of range, dropped", what, hotKey);
    return false;
}

} // namespace

//============================================================================
// Bars
//============================================================================
CharCliHotKeyState * CharCliSkillBarFind (uint32_t agent) {
    // The pointer leads into a sorted array: creating a bar for a lower agent moves the later
    // records, so do not hold it across CharCliSkillBarCreate.
    unsigned index;
    return Ctx()->hotKeyStates.FindSorted(agent, &index);
}

// An existing bar is returned unchanged. A new one goes to the place the failed search gave, which
// keeps the array sorted by agent for CharCliSkillBarFind.
CharCliHotKeyState * CharCliSkillBarCreate (uint32_t agent) {
    TArray<CharCliHotKeyState> & bars = Ctx()->hotKeyStates;
    unsigned index;
    if (CharCliHotKeyState * bar = bars.FindSorted(agent, &index))
        return bar;
    // The records own arrays: the later ones move up by assignment.
    bars.SetCount(bars.Count() + 1);
    // Runs from the end so that each record is copied before it is overwritten. With agents 3, 7,
    // 9 and a new agent 5, index is 1: 9 moves to place 3, then 7 to place 2.
    for (unsigned i = bars.Count() - 1; i > index; --i)
        bars[i] = bars[i - 1];
    // The place may still hold the record that was moved up from it, pending uses included, so
    // each field is set anew.
    CharCliHotKeyState & bar = bars[index];
    bar.agent = agent;
    memset(bar.hotKey, 0, sizeof(bar.hotKey));
    bar.toggled = 0;
    bar.pending.Clear();
    bar.active = CHAR_SKILL_HOTKEY_NONE;
    return &bar;
}

// Both parts must match, since the same skill may sit on several keys with different copy numbers.
// The result is CHAR_SKILL_HOTKEYS when none matches, so callers must test it before indexing.
unsigned CharCliSkillBarFindKey (const CharCliHotKeyState * bar, uint32_t skill, uint32_t copy) {
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
        if (bar->hotKey[k].skill == skill && bar->hotKey[k].copy == copy)
            return k;
    return CHAR_SKILL_HOTKEYS;
}

// Loads ahead the models of the skill's effects. Entries that are no valid effect id, and effects
// without a model file, are passed over.
void CharCliSkillPreloadEffects (uint32_t skill) {
    if (skill >= SKILLS)
        return;
    for (uint32_t effect : ConstSkillGetData(skill).effects) {
        if (effect >= CONST_EFFECTS)
            continue;
        if (const uint32_t fileId = ConstEffectGetRow(effect).modelFileId) {
            wchar_t path[FILE_ID_MAX_PATH];
            FileIdToPath(fileId, path);
            ModelPreload(path);
        }
    }
}

//============================================================================
// Queries
//============================================================================
namespace {

// Shared entry of the per-key queries: wrong arguments assert, while a missing bar gives null,
// which the callers turn into 0 or false.
const CharCliHotKey * QueryKey (uint32_t agent, unsigned hotKey) {
    CheckAgent(agent);
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    return bar ? &bar->hotKey[hotKey] : nullptr;
}

// The cast is needed only because the search is called on a non-const array; nothing is changed
// here.
bool HasPending (const CharCliHotKeyState * bar, uint32_t skill, uint32_t copy) {
    unsigned index;
    return const_cast<CharCliHotKeyState *>(bar)->pending.FindSorted(PendingKey(skill, copy), &index) != nullptr;
}

} // namespace

void CharCliSkillBarGetSlot (uint32_t agent, unsigned hotKey, uint32_t * skill, uint32_t * copy) {
    const CharCliHotKey * key = QueryKey(agent, hotKey);
    *skill = key ? key->skill : 0;
    *copy = key ? key->copy : 0;
}

uint32_t CharCliSkillBarGetAdrenaline (uint32_t agent, unsigned hotKey) {
    const CharCliHotKey * key = QueryKey(agent, hotKey);
    // Returns the value that trails the collected one until ShowAdrenaline has run, so it can lag
    // behind what the server has granted.
    return key ? key->shownAdrenaline : 0;
}

bool CharCliSkillBarIsHotKeyToggled (uint32_t agent, unsigned hotKey) {
    CheckAgent(agent);
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    return bar && (bar->toggled >> hotKey & 1);
}

bool CharCliSkillBarIsHotKeyPending (uint32_t agent, unsigned hotKey) {
    const CharCliHotKey * key = QueryKey(agent, hotKey);
    // Pending uses are kept by skill and copy, not by key, so after a swap the mark follows the
    // skill to its new key.
    return key && HasPending(CharCliSkillBarFind(agent), key->skill, key->copy);
}

bool CharCliSkillBarIsHotKeyActive (uint32_t agent, unsigned hotKey) {
    CheckAgent(agent);
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    // With no active key the field holds 8, which no asserted hotKey can equal, so the empty state
    // needs no test of its own.
    return bar && bar->active == hotKey;
}

uint32_t CharCliSkillBarGetRecharge (uint32_t agent, unsigned hotKey) {
    const CharCliHotKey * key = QueryKey(agent, hotKey);
    if (!key || key->rechargeEnd == RECHARGE_READY)
        return 0;
    if (key->rechargeEnd == RECHARGE_DISABLED)
        return CHAR_SKILL_RECHARGE_DISABLED;
    // The signed difference survives the wrap of the clock: end 0x10 at time 0xFFFFFFF0 gives 32
    // ms left.
    const int32_t left = (int32_t)(key->rechargeEnd - TimeGetMs());
    // A time that has run out still answers 1, because the key becomes ready by a message and not
    // by the clock. Returning 0 here would show as ready a key that CharCliSkillUse refuses.
    return left > 1 ? (uint32_t)left : 1;
}

//============================================================================
// Edits
//============================================================================
namespace {

// The bar an edit works on: it must exist, and setting needs an outpost or no server.
CharCliHotKeyState * EditBar (uint32_t agent, bool setting) {
    CheckAgent(agent);
    CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    if (!bar)
        return nullptr;
    // In a client without server there is no outpost to ask for, so setting is open on each map
    // there.
    if (setting && MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST && !(Ctx()->clientFlags & CHAR_CLIENT_FLAG_SYNTH))
        return nullptr;
    return bar;
}

} // namespace

void CharCliSkillBarSetSlot (uint32_t agent, unsigned hotKey, uint32_t skill, uint32_t copy) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    CharCliHotKeyState * bar = EditBar(agent, true);
    if (!bar)
        return;
    // The local bar is changed right after sending, without waiting for an answer. The key starts
    // over with no adrenaline, ready and not toggled, so nothing of the former skill carries over.
    CCharMsgWriter(98).Word(agent).Word(hotKey).Word(skill).Word(copy).Send();
    bar->hotKey[hotKey] = CharCliHotKey {};
    bar->hotKey[hotKey].skill = skill;
    bar->hotKey[hotKey].copy = copy;
    bar->toggled &= ~(1u << hotKey);
    PostAgent(CHAR_UI_MSG_SKILL_BAR_CHANGED, agent);
}

void CharCliSkillBarSetAll (uint32_t agent, unsigned count, const uint32_t skills[]) {
    CharCliHotKeyState * bar = EditBar(agent, true);
    if (!bar)
        return;
    CharMsgSendSkillBarAll(agent, count, skills);
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        CharCliHotKey & key = bar->hotKey[k];
        key = CharCliHotKey {};
        // Keys past the given count end up empty; entries past the eighth key are passed to the
        // sender but have no place in the local bar.
        if (k >= count)
            continue;
        key.skill = skills[k];
        // The copy number is the count of earlier keys with the same skill: skills 5, 9, 5, 5 get
        // copies 0, 0, 1, 2. The earlier keys are already rewritten at this point, so old contents
        // do not count.
        for (unsigned earlier = 0; earlier < k; ++earlier)
            key.copy += bar->hotKey[earlier].skill == skills[k];
    }
    bar->toggled = 0;
    PostAgent(CHAR_UI_MSG_SKILL_BAR_CHANGED, agent);
}

void CharCliSkillBarSwap (uint32_t agent, unsigned hotKey1, unsigned hotKey2) {
    ASSERT(hotKey1 < CHAR_SKILL_HOTKEYS && hotKey2 < CHAR_SKILL_HOTKEYS);
    CharCliHotKeyState * bar = EditBar(agent, false);
    if (!bar)
        return;
    CharCliHotKey & a = bar->hotKey[hotKey1];
    CharCliHotKey & b = bar->hotKey[hotKey2];
    // Must come before the exchange, since a and b refer to the keys themselves. Two filled keys
    // are named by their pairs; with one filled, its pair and the key it moves to are sent; with
    // none, nothing is sent.
    if (a.skill && b.skill)
        CCharMsgWriter(100).Word(agent).Word(a.skill).Word(a.copy).Word(b.skill).Word(b.copy).Send();
    else if (a.skill)
        CCharMsgWriter(101).Word(agent).Word(a.skill).Word(a.copy).Word(hotKey2).Send();
    else if (b.skill)
        CCharMsgWriter(101).Word(agent).Word(b.skill).Word(b.copy).Word(hotKey1).Send();
    // The whole key moves, so recharge and adrenaline stay with their skill.
    const CharCliHotKey held = a;
    a = b;
    b = held;
    // Both bits are read before either is cleared. With only key 0 toggled, swapping keys 0 and 2
    // turns the mask from 1 into 4.
    const uint32_t bit1 = bar->toggled >> hotKey1 & 1, bit2 = bar->toggled >> hotKey2 & 1;
    bar->toggled &= ~((1u << hotKey1) | (1u << hotKey2));
    bar->toggled |= bit2 << hotKey1 | bit1 << hotKey2;
    PostAgent(CHAR_UI_MSG_SKILL_BAR_CHANGED, agent);
}

//============================================================================
// Use
//============================================================================
namespace {

bool CampaignAllows (const ConstSkill & row) {
    const uint32_t map = MissionCliGetMapId();
    // These maps have their own rules for skills, so the campaign masks are not asked there.
    if (ConstMapIgnoresCampaigns(map) || ConstMapIsSealedDeck(map))
        return true;
    const uint32_t mask = CharCliIsPvpCharacter() ? MissionCliGetPvpCampaignMask() : MissionCliGetCampaignMask();
    // Campaign 3 needs bit 3 of the mask. The bound comes first because shifting a 32-bit value by
    // 32 or more is undefined.
    return row.campaign < 32 && (mask >> row.campaign & 1);
}

} // namespace

void CharCliSkillUse (uint32_t agent, unsigned hotKey, uint32_t target, uint32_t flag) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    if (!IsGameMap())
        return;
    const CharCliCharacter * me = Ctx()->playerControlledChar;
    if (!me || (me->m_status & CHAR_STATUS_DEAD))
        return;
    CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    if (!bar)
        return;
    const CharCliHotKey & key = bar->hotKey[hotKey];
    // Only the stored "ready" passes: a recharge whose time has run out still blocks the use until
    // a message resets it. The range test guards the table read below.
    if (!key.skill || key.skill >= SKILLS || key.rechargeEnd != RECHARGE_READY)
        return;
    const ConstSkill & row = ConstSkillGetData(key.skill);
    if (!CampaignAllows(row) || row.type == SKILL_TYPE_NONE || row.type == SKILL_TYPE_NO_USE)
        return;
    // Either the skill's type or its own flag is enough to keep the character moving. The stop
    // comes before the use is sent.
    if (!ConstSkillTypeAllowsMoving(row.type) && !(row.flags & SKILLFLAG_MOVING))
        CharCliStop();
    // Taken by value because key refers into the bar and CharCliSkillPendingAdd broadcasts: the
    // message must name the same pair that was marked pending, even if a listener edits the bar.
    const uint32_t skill = key.skill, copy = key.copy;
    CharCliSkillPendingAdd(agent, skill, copy);
    if (row.type == SKILL_TYPE_ACTIVE)
        CCharMsgWriter(45).Word(skill).Word(copy).Word(target).Word(flag).Send();
    else
        CCharMsgWriter(76).Word(skill).Word(copy).Word(target).Word(flag).Send();
}

// Unlike CharCliSkillUse, recharge, campaign and type are not checked here and no pending use is
// added; the pair is sent as the key holds it.
void CharCliSkillBarUseOnTarget (uint32_t agent, unsigned hotKey, uint32_t target) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    if (!bar || !IsGameMap())
        return;
    const CharCliHotKey & key = bar->hotKey[hotKey];
    CCharMsgWriter(32).Word(agent).Word(key.skill).Word(key.copy).Word(target).Send();
}

// Needs the same conditions as CharCliSkillBarUseOnTarget, but the message carries no target.
void CharCliSkillBarUseActive (uint32_t agent, unsigned hotKey) {
    ASSERT(hotKey < CHAR_SKILL_HOTKEYS);
    const CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    if (!bar || !IsGameMap())
        return;
    const CharCliHotKey & key = bar->hotKey[hotKey];
    CCharMsgWriter(33).Word(agent).Word(key.skill).Word(key.copy).Send();
}

//============================================================================
// Pending uses
//============================================================================
void CharCliSkillPendingAdd (uint32_t agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    if (!bar)
        return;
    unsigned index;
    // A repeated use of the same pair only raises the count, so listeners hear of the first one
    // alone. The failed search gives the insert position that keeps the array sorted.
    if (CharCliPendingUse * use = bar->pending.FindSorted(PendingKey(skill, copy), &index)) {
        ++use->refCount;
        return;
    }
    bar->pending.Insert({ PendingKey(skill, copy), 1 }, index);
    CharCliSkillUseOn on = { agent, skill, copy, 1 };
    CharCliPost(CHAR_UI_MSG_SKILL_PENDING, &on);
}

// Counterpart of CharCliSkillPendingAdd: after two adds the first call only lowers the count, and
// the second removes the record and posts the end.
void CharCliSkillPendingDone (uint32_t agent, uint32_t skill, uint32_t copy) {
    CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    if (!bar)
        return;
    unsigned index;
    CharCliPendingUse * use = bar->pending.FindSorted(PendingKey(skill, copy), &index);
    if (!use) {
        LogMsg(2, "Pending skill %u copy %d not found", skill, (int)copy);
        return;
    }
    // A record is removed when its count reaches 0, so a stored 0 means broken state; lowering it
    // would wrap and keep the use pending.
    ASSERT(use->refCount && "pending->refCount");
    if (--use->refCount)
        return;
    bar->pending.RemoveAt(index);
    CharCliSkillUseOn on = { agent, skill, copy, 0 };
    CharCliPost(CHAR_UI_MSG_SKILL_PENDING, &on);
}

//============================================================================
// Server messages of the bar
//============================================================================
namespace {

// The shown adrenaline follows the collected value in step with the presentation: one
// procedure per gain, behind the agent views' pending events. A reset of the context
// between a gain and its procedure leaves the procedure nothing to show.
void ShowAdrenaline () {
    TArray<uint32_t> & agents = Ctx()->skillAdrenalineUpdateArray;
    if (!agents.Count())
        return;
    // Gains are served in the order they came, one entry for each deferred procedure.
    const uint32_t agent = agents[0];
    agents.RemoveAt(0);
    // Copies the current value and not the one at the time of the gain: with two gains waiting,
    // the first procedure already shows both and the second finds nothing left to change. The bar
    // may have gone meanwhile, hence the search.
    if (CharCliHotKeyState * bar = CharCliSkillBarFind(agent))
        for (CharCliHotKey & key : bar->hotKey)
            key.shownAdrenaline = key.adrenaline;
    PostAgent(CHAR_UI_MSG_ADRENALINE_CHANGED, agent);
}

void AdrenalineGain (uint32_t agent, uint32_t amount) {
    CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    if (!bar)
        return;
    bool any = false;
    for (CharCliHotKey & key : bar->hotKey) {
        // A key that is recharging or disabled collects nothing, nor does an empty one; skills
        // that need no adrenaline are passed over below.
        if (key.rechargeEnd != RECHARGE_READY || !key.skill || key.skill >= SKILLS)
            continue;
        const uint32_t need = ConstSkillGetData(key.skill).adrenaline;
        if (!need)
            continue;
        // Summed in 64 bits so that a large amount cannot wrap to a small value, then capped at
        // the need: 90 + 25 with a need of 100 gives 100.
        const uint64_t sum = (uint64_t)key.adrenaline + amount;
        key.adrenaline = sum < need ? (uint32_t)sum : need;
        any = true;
    }
    if (!any)
        return;
    CharCliSkillAdrenalineGained gained = { agent, (float)ADRENALINE_STRIKE };
    CharCliPost(CHAR_UI_MSG_ADRENALINE_GAINED, &gained);
    // The procedure takes no argument, so the agent travels through this array. It must be added
    // before the procedure is deferred, and one for one, or the two would fall out of step.
    Ctx()->skillAdrenalineUpdateArray.Add(agent);
    AvDefer(ShowAdrenaline);
}

void AdrenalineUse (CharCliHotKeyState * bar, unsigned used) {
    for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        CharCliHotKey & key = bar->hotKey[k];
        if (!key.skill)
            continue;
        if (k == used) {
            key.adrenaline = key.shownAdrenaline = 0;
            continue;
        }
        // The used key drops to 0 and the others lose one strike: 60 becomes 35 and 10 becomes 0,
        // the comparison keeping the unsigned value from wrapping. The shown value is lowered on
        // its own because it may still lag behind.
        key.adrenaline = key.adrenaline > ADRENALINE_STRIKE ? key.adrenaline - ADRENALINE_STRIKE : 0;
        key.shownAdrenaline = key.shownAdrenaline > ADRENALINE_STRIKE ? key.shownAdrenaline - ADRENALINE_STRIKE : 0;
    }
    PostAgent(CHAR_UI_MSG_ADRENALINE_CHANGED, bar->agent);
}

void PostRecharge (uint32_t agent, uint32_t skill, uint32_t copy, float value, float seconds) {
    CharCliSkillRecharge recharge = { agent, skill, copy, value, seconds };
    CharCliPost(CHAR_UI_MSG_RECHARGE, &recharge);
}

// Adrenaline goes with a recharge or a disable; the change is told for the bar's own
// agent.
void ClearAdrenaline (CharCliHotKeyState * bar, CharCliHotKey & key) {
    // Read before the reset. Collected adrenaline that was not yet shown goes without a broadcast,
    // as nothing visible changes.
    const bool shown = key.shownAdrenaline != 0;
    key.adrenaline = key.shownAdrenaline = 0;
    if (shown)
        PostAgent(CHAR_UI_MSG_ADRENALINE_CHANGED, bar->agent);
}

// Message 219: the bar as the server holds it; without the create flag the hot keys that
// keep their (skill, copy) keep their adrenaline and recharge.
void BarLoad (uint32_t agent, unsigned count, const uint32_t skills[], unsigned copyCount, const uint32_t copies[],
    bool create) {
    // All ids are checked before the bar is found or created, so one bad id drops the whole load
    // and leaves the old bar in place.
    for (unsigned k = 0; k < count; ++k)
        if (skills[k] >= SKILLS) {
            LogMsg(2, "Skill bar load for agent %u: skill %u out of range, dropped", agent, skills[k]);
            return;
        }
    CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    if (!bar) {
        if (!create)
            return;
        bar = CharCliSkillBarCreate(agent);
        ASSERT(bar && "hotKeyState");
    }
    // The old keys are needed below but the bar is cleared first, so they are set aside. The
    // active key and the toggles are reset with or without the create flag.
    CharCliHotKey kept[CHAR_SKILL_HOTKEYS];
    memcpy(kept, bar->hotKey, sizeof(kept));
    bar->active = CHAR_SKILL_HOTKEY_NONE;
    bar->toggled = 0;
    memset(bar->hotKey, 0, sizeof(bar->hotKey));
    // Entries beyond eight are ignored, and a shorter list leaves the remaining keys empty. Copies
    // missing from the second list count as copy 0.
    const unsigned n = count < CHAR_SKILL_HOTKEYS ? count : CHAR_SKILL_HOTKEYS;
    for (unsigned k = 0; k < n; ++k) {
        CharCliHotKey & key = bar->hotKey[k];
        key.skill = skills[k];
        key.copy = k < copyCount ? copies[k] : 0;
        // Matching goes by pair and not by position, so a skill that moved from key 1 to key 4
        // brings its recharge along.
        if (!create)
            for (const CharCliHotKey & old : kept)
                if (old.skill == key.skill && old.copy == key.copy) {
                    key = old;
                    break;
                }
        // Models are loaded ahead only where skills can be used.
        if (IsGameMap())
            CharCliSkillPreloadEffects(key.skill);
    }
    PostAgent(CHAR_UI_MSG_SKILL_BAR_CHANGED, agent);
}

} // namespace

// Message 219 comes first because it alone may create a bar; the others need one. The first switch
// takes the messages that act on the bar or find their key themselves, and what falls through is
// resolved to one key for the second switch.
void CharCliSkillBarMsg (const CCharMsg & msg) {
    const uint32_t id = msg.Id();
    if (id == 219) {
        unsigned count, copyCount;
        const uint32_t * skills = (const uint32_t *)msg.Elems(3, &count);
        const uint32_t * copies = (const uint32_t *)msg.Elems(5, &copyCount);
        BarLoad(msg.U(1), count, skills, copyCount, copies, msg.U(6) != 0);
        return;
    }
    const uint32_t agent = msg.U(1);
    CharCliHotKeyState * bar = CharCliSkillBarFind(agent);
    if (!bar)
        return;
    // Messages 104, 210, 211 and 227 and up name (skill, copy) in fields 2 and 3.
    const bool named = id == 104 || id == 210 || id == 211 || id >= 227;
    const uint32_t skill = named ? msg.U(2) : 0, copy = named ? msg.U(3) : 0;
    switch (id) {
        case 100: {
            const unsigned hotKey = msg.U(2);
            if (!ServerHotKey("Skill bar toggle", hotKey))
                return;
            const uint32_t on = msg.U(3) ? 1 : 0;
            bar->toggled = (bar->toggled & ~(1u << hotKey)) | on << hotKey;
            CharCliSkillHotKeyOn toggled = { agent, hotKey, on };
            CharCliPost(CHAR_UI_MSG_HOTKEY_TOGGLED, &toggled);
            return;
        }
        case 101: {
            // The mask replaces all toggles at once, but only the changed keys are told: from 3 to
            // 6 the difference is 5, so key 0 is told off and key 2 on.
            const uint32_t bits = msg.U(2), changed = bar->toggled ^ bits;
            bar->toggled = bits;
            for (unsigned k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
                if (changed >> k & 1) {
                    CharCliSkillHotKeyOn toggled = { agent, k, bits >> k & 1 };
                    CharCliPost(CHAR_UI_MSG_HOTKEY_TOGGLED, &toggled);
                }
            return;
        }
        case 104: {
            const unsigned k = CharCliSkillBarFindKey(bar, skill, copy);
            // Repeating the active key is ignored so that listeners do not see it go off and on
            // again.
            if (k == CHAR_SKILL_HOTKEYS || k == bar->active)
                return;
            if (bar->active != CHAR_SKILL_HOTKEY_NONE) {
                const CharCliHotKey & previous = bar->hotKey[bar->active];
                CharCliSkillUseOn off = { agent, previous.skill, previous.copy, 0 };
                CharCliPost(CHAR_UI_MSG_HOTKEY_ACTIVE, &off);
            }
            bar->active = k;
            CharCliSkillUseOn on = { agent, skill, copy, 1 };
            CharCliPost(CHAR_UI_MSG_HOTKEY_ACTIVE, &on);
            return;
        }
        case 105: {
            if (bar->active == CHAR_SKILL_HOTKEY_NONE)
                return;
            // The key must be picked before active is reset, since the index is then lost; the
            // broadcast still names its pair.
            const CharCliHotKey & previous = bar->hotKey[bar->active];
            bar->active = CHAR_SKILL_HOTKEY_NONE;
            CharCliSkillUseOn off = { agent, previous.skill, previous.copy, 0 };
            CharCliPost(CHAR_UI_MSG_HOTKEY_ACTIVE, &off);
            return;
        }
        case 208:
            AdrenalineGain(agent, msg.U(2));
            return;
        case 209:
            for (CharCliHotKey & key : bar->hotKey)
                key.adrenaline = key.shownAdrenaline = 0;
            PostAgent(CHAR_UI_MSG_ADRENALINE_CHANGED, agent);
            return;
        case 218: {
            const unsigned hotKey = msg.U(2);
            const uint32_t slotSkill = msg.U(3), slotCopy = msg.U(4);
            // Both values are checked before the key is overwritten. Skill 0 is allowed here and
            // empties the key.
            if (!ServerHotKey("Skill bar slot", hotKey))
                return;
            if (slotSkill >= SKILLS) {
                LogMsg(2, "Skill bar slot: skill %u out of range, dropped", slotSkill);
                return;
            }
            bar->hotKey[hotKey] = CharCliHotKey {};
            bar->hotKey[hotKey].skill = slotSkill;
            bar->hotKey[hotKey].copy = slotCopy;
            if (IsGameMap())
                CharCliSkillPreloadEffects(slotSkill);
            PostAgent(CHAR_UI_MSG_SKILL_BAR_CHANGED, agent);
            return;
        }
        case 229:
            // The controlled character's use was already added by CharCliSkillUse. Counting it
            // again would make 2, and a single CharCliSkillPendingDone would leave it pending.
            if (!Ctx()->playerControlledChar || Ctx()->playerControlledChar->m_agent != agent)
                CharCliSkillPendingAdd(agent, skill, copy);
            return;
        default:
            break;
    }

    // The rest act on the hot key holding (skill, copy).
    if ((id == 210 || id == 211) && !skill) {
        LogMsg(2, "Skill message %u names skill 0, dropped", id);
        return;
    }
    const unsigned k = CharCliSkillBarFindKey(bar, skill, copy);
    if (k == CHAR_SKILL_HOTKEYS)
        return;
    CharCliHotKey & key = bar->hotKey[k];
    switch (id) {
        case 210:
            // Sets both values directly, so the change shows at once and does not wait for
            // ShowAdrenaline.
            key.adrenaline = key.shownAdrenaline = msg.U(4);
            PostAgent(CHAR_UI_MSG_ADRENALINE_CHANGED, agent);
            break;
        case 211:
            AdrenalineUse(bar, k);
            break;
        case 230: {
            const uint32_t seconds = msg.U(4);
            // Tested before the adrenaline is cleared, so a dropped message changes nothing. It
            // also keeps the product with 1000 within 32 bits.
            if (!ServerRechargeSeconds((float)seconds))
                return;
            ClearAdrenaline(bar, key);
            key.rechargeEnd = RechargeEnd(seconds * 1000);
            PostRecharge(agent, skill, copy, (float)seconds, (float)seconds);
            break;
        }
        case 231:
            // Ends both a running recharge and a disable. Nothing is broadcast for it here.
            key.rechargeEnd = RECHARGE_READY;
            break;
        case 232:
            ClearAdrenaline(bar, key);
            // Has no end time: the key stays disabled until a message or an edit writes it again,
            // and AdrenalineGain passes it over meanwhile.
            key.rechargeEnd = RECHARGE_DISABLED;
            PostRecharge(agent, skill, copy, INFINITY, INFINITY);
            break;
        case 233: {
            const float seconds = msg.F(5);
            if (!ServerRechargeSeconds(seconds))
                return;
            // Leaves adrenaline alone, unlike 230 and 232. Rounded to whole milliseconds, so 1.5 s
            // gives 1500 and anything below half a millisecond makes the key ready. The broadcast
            // value comes from field 4, apart from the time left.
            key.rechargeEnd = RechargeEnd((uint32_t)std::lround(seconds * 1000.0f));
            PostRecharge(agent, skill, copy, (float)msg.U(4), seconds);
            break;
        }
        default:
            ErrAssert("No valid case for switch variable 'id'", __FILE__, __LINE__);
    }
}
