// Agent signals and interface notices: server messages that keep (almost) no state of
// the character client and pass their values on, to the agent views, the preferences,
// the party client or the interface, in the order and shape the receivers expect.
//
// Server data that names an agent the receiver must know, or a value it must accept, is
// checked here first: what fails is logged and dropped.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/char/charskill.h"
#include "vd/party/partycli.h"
#include "vd/pref/pref.h"
#include "vd/ui/uimsg.h"

namespace {

// Together with VD_AGENTDEF_CHAR this selects which agent view call receives a projectile;
// AgentDef supplies the value it is compared with.
const uint32_t VD_AGENTDEF_GADGET   = 2;
// Caps the agent word table, which is searched from the start on each lookup, so the limit bounds
// both its memory and the cost of a search.
const unsigned CHAR_AGENT_WORDS_MAX = 4096;
const unsigned CHAR_ENTRY_GROUP     = 5;         // message 120: words of an element
const unsigned CHAR_LIST_DATA_ITEMS = 5;         // message 135: each of its three arrays
const float    CHAR_KIND_SCALE      = 5.0f;      // message 107's kind becomes kind / 5
// The preference reset of message 224.
const unsigned PREF_RESET_VALUE     = 34;
const unsigned PREF_RESET_VALUE2    = 35;
const uint32_t PREF_RESET_VALUE2_TO = 20;
const unsigned PREF_RESET_FLAG_FIRST = 73;
// The last flag is included: the reset sets the five flags 73 to 77.
const unsigned PREF_RESET_FLAG_LAST  = 77;
// The windows 131's kinds 0..5 open.
const uint32_t s_agentKindMsgs[] = {
    CHAR_UI_MSG_OPEN_ACCOUNT_STORAGE, CHAR_UI_MSG_OPEN_AUTO_TOURN, CHAR_UI_MSG_SHOW_FEAT, CHAR_UI_MSG_OPEN_HAIR_STYLE,
    CHAR_UI_MSG_OPEN_MERCENARIES, CHAR_UI_MSG_LEAVE_PROMPT,
};

CharCliContext * Ctx () {
    return CharCliGetContext();
}

// The interface always gets six words, the unused ones zero: { agent } arrives as the agent
// followed by five zeros. The buffer is a local, so a receiver may use the pointer only until the
// post returns.
void PostWords (uint32_t msgId, std::initializer_list<uint32_t> words) {
    uint32_t post[6] = {};
    // This must come before the copy, because a seventh word would be written past the end of
    // post.
    ASSERT(words.size() <= ARRSIZE(post));
    memcpy(post, words.begin(), words.size() * sizeof(uint32_t));
    CharCliPost(msgId, post);
}

// Copies the raw bits of consecutive floats, starting at the given field. A vector counts as one
// field however many floats it holds, which is why MannequinPlace reads three floats from field 2
// and then two from field 3.
void ReadFloats (const CCharMsg & msg, unsigned field, float * out, unsigned count) {
    memcpy(out, msg.Slot(field), count * sizeof(float));
}

// The definition starts at 0, so 0 comes back when the lookup fills nothing in; ProjectileLaunch
// treats that as an unknown agent. The object pointer is required by the call but not used.
uint32_t AgentDef (uint32_t agent) {
    uint32_t def = 0;
    void * object = nullptr;
    AgentGetDefObject(agent, &def, &object);
    return def;
}

void AttackInterval (const CCharMsg & msg) {
    const uint32_t agent = msg.U(1);
    if (!AvFindCharView(agent)) {
        LogMsg(2, "Attack interval of agent %u dropped: no character view", agent);
        return;
    }
    AvCharSetAttackInterval(agent, msg.U(2), msg.U(3));
}

void PointNotice (const CCharMsg & msg) {
    float xy[2];
    ReadFloats(msg, 3, xy, 2);
    CharCliPointNotice post = { msg.U(1), msg.U(2), xy[0], xy[1], msg.U(4), 0 };
    CharCliPost(UI_MSG_CAMERA_SHAKE_AT_POINT, &post);
}

void KindValue (const CCharMsg & msg) {
    // The order is swapped for the receiver: field 2 goes first, then the scaled kind. The cast
    // comes before the division so the fraction survives: kind 7 becomes 1.4.
    CharCliKindValue post = { msg.U(2), (float)msg.U(1) / CHAR_KIND_SCALE };
    CharCliPost(CHAR_UI_MSG_POST_PRESET, &post);
}

void SkillLearned (const CCharMsg & msg) {
    const uint32_t skill = msg.U(2);
    // The last word tells the interface whether the skill is already in the learned set, as 1 or
    // 0. Nothing is added to the set here.
    PostWords(CHAR_UI_MSG_SKILL_OFFERED, { skill, msg.U(1), Ctx()->skillInventory.learned.Test(skill) ? 1u : 0u });
}

void AgentKind (const CCharMsg & msg) {
    const uint32_t agent = msg.U(1), kind = msg.U(2), flags = msg.U(3);
    switch (kind) {
        // The two flag bits are passed separately and unshifted, so the third word is 0 or 2, not
        // 0 or 1. Flags of 3 give 1 and 2.
        case 0: PostWords(s_agentKindMsgs[0], { agent, flags & 1, flags & 2 }); break;
        case 1: PostWords(s_agentKindMsgs[1], { agent }); break;
        case 2: PostWords(s_agentKindMsgs[2], { agent, flags }); break;
        case 3:
        case 4:
        // Kinds 3 to 5 carry no data and index the table directly. Unknown kinds go to the default
        // and are ignored, which keeps the index inside the six entries.
        case 5: CharCliPost(s_agentKindMsgs[kind], nullptr); break;
        default: break;
    }
}

void MannequinAppearance (const CCharMsg & msg) {
    uint32_t words[CHAR_LIST_DATA_ITEMS];
    uint16_t halves[CHAR_LIST_DATA_ITEMS];
    uint8_t bytes[CHAR_LIST_DATA_ITEMS];
    // The three arrays lie one after another from field 4: words in fields 4 to 8, halves in 9 to
    // 13 and bytes in 14 to 18. For i = 2 that means fields 6, 11 and 16. The narrowing casts
    // match the widths the mannequin view takes.
    for (unsigned i = 0; i < CHAR_LIST_DATA_ITEMS; ++i) {
        words[i] = msg.U(4 + i);
        halves[i] = (uint16_t)msg.U(4 + CHAR_LIST_DATA_ITEMS + i);
        bytes[i] = (uint8_t)msg.U(4 + 2 * CHAR_LIST_DATA_ITEMS + i);
    }
    AvMannequinSetAppearance(msg.U(1), msg.U(2), msg.U(3), words, halves, bytes);
}

void MannequinPlace (const CCharMsg & msg) {
    float vector3[3], vector2[2];
    ReadFloats(msg, 2, vector3, 3);
    ReadFloats(msg, 3, vector2, 2);
    AvMannequinSetPlace(msg.U(1), { vector3[0], vector3[1], vector3[2] }, { vector2[0], vector2[1] });
}

// One pair per key: the newest value replaces the one kept.
void AgentWordSet (uint32_t key, uint32_t value) {
    TArray<CharCliAgentWord> & words = Ctx()->agentWords;
    // If the key is not found, i ends equal to the count, and the branches below use that to tell
    // an update from an insertion.
    unsigned i = 0;
    while (i < words.Count() && words[i].key != key)
        ++i;
    if (i < words.Count())
        words[i].value = value;
    else if (words.Count() >= CHAR_AGENT_WORDS_MAX) {
        // Only a new key can be refused. With the table full, known keys are still updated, while
        // a dropped key returns before the interface is told of a value that was not kept.
        LogMsg(2, "Agent word %u dropped: more than %u keys", key, CHAR_AGENT_WORDS_MAX);
        return;
    }
    else
        words.Add(CharCliAgentWord { key, value });
    PostWords(CHAR_UI_MSG_AGENT_WORD, { key, value });
}

void NoticeView (const CCharMsg & msg) {
    const CharCliNoticeEntry entry = { 4, msg.U(3), msg.U(5), msg.U(4) };
    // The entry is attached only when field 3 or field 5 is nonzero; otherwise the notice carries
    // a count of 0 and a null pointer. The last two values are cut to their low two bits, so 7
    // arrives as 3.
    const bool any = msg.U(3) || msg.U(5);
    CharCliNoticeView2 post = { 0, any ? 1u : 0u, any ? &entry : nullptr, msg.U(2) & 3, msg.U(1) & 3 };
    CharCliPost(CHAR_UI_MSG_MISSION_DONE, &post);
}

// Pool 1 takes the fractions of its maximum at the synchronised agent clock.
void PoolValue (const CCharMsg & msg) {
    const uint32_t agent = msg.U(1);
    const float value = msg.F(2), rate = msg.F(3);
    // Agent 0 and values that are not finite are refused before the pool is touched, since a NaN
    // or infinity would carry through the multiplications into the pool.
    if (!agent || !std::isfinite(value) || !std::isfinite(rate)) {
        LogMsg(2, "Pool value of agent %u dropped", agent);
        return;
    }
    CharCliAgentValues * row = CharCliAgentValuesRow(agent);
    if (!row)
        return;
    // The clock is read once so that the value and the rate start from the same moment.
    const uint32_t now = AgentGetSyncTime();
    CharPool & pool = row->pool[1];
    // The server sends fractions and the pool holds absolute amounts: 0.5 with a maximum of 40
    // stores 20. The maximum must therefore be current before this runs.
    pool.SetValue(now, value * pool.max);
    pool.SetRate(now, rate * pool.max);
    // The view gets the fractions as received, not the scaled amounts stored in the pool.
    AvCharSetStatServer(agent, AV_CHAR_STAT_ENERGY, value, rate);
}

void GroundEffect (const CCharMsg & msg) {
    float xy[2];
    ReadFloats(msg, 1, xy, 2);
    AvCreateGroundEffect({ xy[0], xy[1], msg.U(2), 0 }, msg.U(3), msg.U(4), msg.U(5), msg.U(6));
}

void ProjectileLaunch (const CCharMsg & msg) {
    const uint32_t agent = msg.U(1);
    float xy[2];
    ReadFloats(msg, 2, xy, 2);
    // Characters and gadgets take the same arguments through different view calls. An agent
    // without a definition is logged, while other definitions are skipped silently.
    switch (AgentDef(agent)) {
        case VD_AGENTDEF_CHAR:
            AvCharLaunchProjectile(agent, { xy[0], xy[1], msg.U(3), 0 }, msg.F(4), msg.U(5), msg.U(6));
            break;
        case VD_AGENTDEF_GADGET:
            AvGadgetLaunchProjectile(agent, { xy[0], xy[1], msg.U(3), 0 }, msg.F(4), msg.U(5), msg.U(6));
            break;
        case 0:
            LogMsg(2, "Projectile launch of agent %u dropped: no such agent", agent);
            break;
        default:
            break;
    }
}

void Professions (const CCharMsg & msg) {
    if (!msg.U(1)) {
        LogMsg(2, "Professions of agent 0 dropped");
        return;
    }
    AvCharSetProfessions(msg.U(1), msg.U(2), msg.U(3));
}

// Sorted by definition like the launch, but an unknown agent is ignored without a log line.
void ProjectileArrival (const CCharMsg & msg) {
    const uint32_t agent = msg.U(1);
    switch (AgentDef(agent)) {
        case VD_AGENTDEF_CHAR:   AvCharProjectileArrives(agent, msg.U(2), msg.U(3)); break;
        case VD_AGENTDEF_GADGET: AvGadgetProjectileArrives(agent, msg.U(2), msg.U(3)); break;
        default: break;
    }
}

void PrefBlock (const CCharMsg & msg) {
    unsigned bytes;
    const void * data = msg.Elems(2, &bytes);
    PrefSetCharData(bytes, bytes ? data : nullptr);     // an empty block is "none"
}

// An out-of-range value skips only its own preference; the second value, the flags and both
// notices still go ahead.
void PrefReset (const CCharMsg & msg) {
    const uint32_t value = msg.U(2);
    if (!PrefIsValueInRange(PREF_RESET_VALUE, value))
        LogMsg(2, "Preference reset: value %u out of range, left unchanged", value);
    else
        PrefSetValue(PREF_RESET_VALUE, value);
    PrefSetValue(PREF_RESET_VALUE2, PREF_RESET_VALUE2_TO);
    for (unsigned pref = PREF_RESET_FLAG_FIRST; pref <= PREF_RESET_FLAG_LAST; ++pref)
        PrefSetFlag(pref, 1);
    // The value itself travels in the pointer argument. A receiver has to convert it back to an
    // integer and must not read through it.
    CharCliPost(CHAR_UI_MSG_SEALED_SEED, (void *)(uintptr_t)value);
    PostWords(CHAR_UI_MSG_SKILL_BAR_CHANGED, { msg.U(1) });
}

} // namespace

//============================================================================
// Receive handlers
//============================================================================
void CharCliNoticeEntryList (uint32_t kind, unsigned count, const uint32_t records[]) {
    // The records are passed by pointer without a copy, so they must stay valid until the post
    // returns.
    CharCliEntryList post = { kind, count, records };
    CharCliPost(CHAR_UI_MSG_ENTRY_LIST, &post);
}

// Dispatches by message id; the handlers read the payload from field 1 up. An id routed here needs
// its own case, because the default raises an assertion instead of ignoring the message.
void CharCliSignalMsg (const CCharMsg & msg) {
    switch (msg.Id()) {
        case 53:  PartyCliPlayerSetValue(msg.U(1), msg.U(2)); break;
        case 54:  AttackInterval(msg); break;
        case 69:  PostWords(UI_MSG_CAMERA_SHAKE, { msg.U(1), msg.U(2) }); break;
        case 70:  PostWords(UI_MSG_CAMERA_SHAKE_AT_AGENT, { msg.U(1), msg.U(2), msg.U(3) }); break;
        case 71:  PointNotice(msg); break;
        case 72:  AvCharSetByteValue(msg.U(1), msg.U(2)); break;
        // The whole word is replaced, so bits missing from the new message are cleared rather than
        // kept.
        case 91:  Ctx()->clientFlags = msg.U(1); break;
        case 107: KindValue(msg); break;
        case 130: SkillLearned(msg); break;
        case 131: AgentKind(msg); break;
        case 135: MannequinAppearance(msg); break;
        case 136: AvMannequinClear(msg.U(1)); break;
        case 137: MannequinPlace(msg); break;
        case 148: AgentWordSet(msg.U(1), msg.U(2)); break;
        case 151: NoticeView(msg); break;
        case 158: PoolValue(msg); break;
        case 162: GroundEffect(msg); break;
        case 165: ProjectileLaunch(msg); break;
        case 167: Professions(msg); break;
        case 168: ProjectileArrival(msg); break;
        case 182: PrefBlock(msg); break;
        case 205: PostWords(CHAR_UI_MSG_SERVICE_DONE, { msg.U(1) }); break;
        case 214: CharCliPost(CHAR_UI_MSG_CAPTURE_ENDED, nullptr); break;
        case 224: PrefReset(msg); break;
        case 248: PostWords(CHAR_UI_MSG_TRADER_QUOTE, { msg.U(1), msg.U(2) }); break;
        default:
            ErrAssert("No valid case for switch variable 'msg.Id()'", __FILE__, __LINE__);
    }
}

//============================================================================
// Queries
//============================================================================
uint32_t CharCliAgentWordGet (uint32_t key) {
    const TArray<CharCliAgentWord> & words = Ctx()->agentWords;
    for (unsigned i = 0; i < words.Count(); ++i) {
        if (words[i].key == key)
            return words[i].value;
    }
    // An unknown key gives 0, which a caller cannot tell apart from a stored value of 0.
    return 0;
}

// The counter the effects panel shows is the agent's word, keyed by the agent.
uint32_t CharCliAgentGetCounter (uint32_t agent) {
    return CharCliAgentWordGet(agent);
}

uint32_t CharCliGetClientFlags () {
    return Ctx()->clientFlags;
}

uint32_t CharCliGetValueAgent () {
    return Ctx()->valueAgent;
}
