// The skill lists' remembered group states (see gmsklistctx.h).
#include "vd/ui/game/gmsklistctx.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "vd/char/charcli.h"
#include "vd/const/constskill.h"
#include "vd/mission/missioncli.h"

namespace {

// Remembers which groups of a skill list are open, in a table of users with slot 0 for the
// controlled character and hero id + 1 for heroes. Reads and toggles turn the agent into a slot
// and look the group up by its three-word key; a group without a node answers with its default.
// Attribute updates compare the agent's base value with a remembered bit and touch the group only
// when the two disagree. Changes by either path are broadcast, while a reset is silent.
const uint32_t USER_CONTROLLED = 0;
const uint32_t USER_NONE       = SKILL_LIST_USERS;
const uint32_t ATTRIB_GROUP_MAX = CHAR_ATTRIBS - 1;     // the last attribute's group id

struct GroupKey {
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t value;
};

// The key's three words lead the node: the hash runs over them.
struct GroupState {
    GroupKey              key;
    THashLink<GroupState> hash;
    uint32_t              state;    // 1 open, 0 closed

    GroupState (const GroupKey & groupKey, uint32_t initial) : key(groupKey), hash(), state(initial) {
        // Toggling checks its arguments only here: a key out of range can match no stored node, so
        // it ends up in this constructor.
        ASSERT(key.prefType < GM_CTL_SKILL_LIST_PREF_TYPES);
        ASSERT(key.sortMethod < SKILL_LIST_SORT_METHODS);
    }
};

struct User {
    THash<GroupState> groups;
    CBitArray         attribBits;       // attributes with a non-zero base value at the last sync

    // Nodes are found by their whole key (FindMatch); the u32 key Init asks for is unused.
    User () { groups.Init(&GroupState::hash, &GroupState::state); }
    ~User () { Clear(); }

    // Nodes and bits have to go together: a bit left set would make the next sync of a ranked
    // attribute see no change and leave its group at the closed default.
    void Clear () {
        while (GroupState * node = groups.Head()) {
            groups.Remove(node);
            delete node;
        }
        groups.Clear();
        attribBits.Clear();
    }
};

User s_users[SKILL_LIST_USERS];

// Hashing the raw bytes works because the key is three 32-bit words without padding, so equal keys
// have equal bytes.
uint32_t KeyHash (const GroupKey & key) {
    return HashBytes(&key, sizeof(key));
}

GroupState * Find (User & user, const GroupKey & key) {
    return user.groups.FindMatch(KeyHash(key), [&key] (const GroupState * node) {
        return node->key.prefType == key.prefType && node->key.sortMethod == key.sortMethod
            && node->key.value == key.value;
    });
}

// In that one kind of list group 50 still starts closed; group 51 (neither attribute nor title)
// and the title groups from 52 up start open.
uint32_t DefaultState (const GroupKey & key) {
    const bool closed = key.prefType == GM_CTL_SKILL_LIST_PREF_ATTRIB && key.sortMethod == SKILL_LIST_SORT_ATTRIBUTE
        && key.value <= ATTRIB_GROUP_MAX;
    return closed ? 0 : 1;
}

GroupState * Create (User & user, const GroupKey & key) {
    GroupState * node = new GroupState(key, DefaultState(key));
    user.groups.Add(node, KeyHash(key));
    return node;
}

void Broadcast (uint32_t agent, const GroupKey & key, uint32_t state) {
    SkillListGroupState msg = { agent, key.prefType, key.sortMethod, key.value, state };
    FrameBroadcastMsg(UI_MSG_SKILL_LIST_GROUP_STATE, &msg, nullptr);
}

// The user index of an agent: 0 for the controlled character, the hero id + 1 for a
// hero; USER_NONE for any other agent or a hero beyond the table.
uint32_t UserOf (uint32_t agent) {
    // The test for 0 keeps agent 0 from matching when there is no controlled character.
    if (agent && agent == CharCliAgentGetControlled())
        return USER_CONTROLLED;
    // Hero 37 gets index 38, the last slot; hero 38 would need 39 and gets USER_NONE.
    if (const CharCliActiveHero * hero = CharCliHeroFindByAgent(agent))
        return hero->hero + 1 < SKILL_LIST_USERS ? hero->hero + 1 : USER_NONE;
    return USER_NONE;
}

void SetState (uint32_t userIndex, const GroupKey & key, uint32_t state, uint32_t agent) {
    User & user = s_users[userIndex];
    GroupState * node = Find(user, key);
    if (!node) {
        // A missing node already means the default, so nothing is stored or broadcast. Opening an
        // attribute group for the first time creates its node closed, then passes the comparison
        // below and sets it to 1.
        if (state == DefaultState(key))
            return;
        node = Create(user, key);
    }
    if (node->state == state)
        return;
    node->state = state;
    Broadcast(agent, key, state);
}

// When the base value goes from 0 to 3 the bit is set and the group opens; 3 to 4 stops at the
// comparison; back to 0 clears the bit and closes the group. A missing entry counts as 0.
void SyncOne (uint32_t userIndex, uint32_t agent, uint32_t attrib) {
    ASSERT(agent);
    const CharCliAttribEntry * entry = CharCliAttribGet(agent, attrib);
    const bool ranked = entry && entry->baseValue;
    User & user = s_users[userIndex];
    if (ranked == user.attribBits.Test(attrib))
        return;     // agrees: a state the player chose by hand survives
    if (ranked)
        user.attribBits.Set(attrib);
    else
        user.attribBits.ClearBit(attrib);
    const GroupKey key = { GM_CTL_SKILL_LIST_PREF_ATTRIB, SKILL_LIST_SORT_ATTRIBUTE,
                           GmCtlSkListAttribGroupId(attrib, TITLES) };
    SetState(userIndex, key, ranked ? 1 : 0, agent);
}

void SyncAll (uint32_t userIndex, uint32_t agent) {
    for (uint32_t attrib = CHAR_ATTRIBS; attrib--;)
        SyncOne(userIndex, agent, attrib);
}

void SyncHero (const CharCliActiveHero & hero) {
    if (hero.hero + 1 >= SKILL_LIST_USERS) {
        LogMsg(2, "Skill lists: hero %u of agent %u beyond the table, not followed", hero.hero, hero.agent);
        return;
    }
    SyncAll(hero.hero + 1, hero.agent);
}

} // namespace

uint32_t GmCtlSkListAttribGroupId (uint32_t attrib, uint32_t title) {
    ASSERT(attrib <= CHAR_ATTRIBS);
    if (attrib < CHAR_ATTRIBS) {
        ASSERT(title == TITLES);
        return attrib;
    }
    if (title == TITLES)
        return CHAR_ATTRIBS;
    ASSERT(title < TITLES);
    return title + CHAR_ATTRIBS + 1;
}

uint32_t SkillListContextGetState (uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t value) {
    // Has to come before the assertions: the "none" value, 5, equals the count of pref types and
    // would fail the first.
    if (!agent || prefType == GM_CTL_SKILL_LIST_PREF_NONE)
        return 1;
    ASSERT(prefType < GM_CTL_SKILL_LIST_PREF_TYPES);
    ASSERT(sortMethod < SKILL_LIST_SORT_METHODS);
    const uint32_t userIndex = UserOf(agent);
    ASSERT(userIndex < SKILL_LIST_USERS);
    const GroupKey key = { prefType, sortMethod, value };
    const GroupState * node = Find(s_users[userIndex], key);
    return node ? node->state : DefaultState(key);
}

void SkillListContextToggle (uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t value) {
    const uint32_t userIndex = UserOf(agent);
    ASSERT(userIndex < SKILL_LIST_USERS);
    const GroupKey key = { prefType, sortMethod, value };
    User & user = s_users[userIndex];
    GroupState * node = Find(user, key);
    if (!node)
        node = Create(user, key);
    node->state = node->state ? 0 : 1;
    Broadcast(agent, key, node->state);
}

void SkillListContextSyncAttrib (uint32_t agent, uint32_t attrib) {
    if (attrib >= CHAR_ATTRIBS)
        return;
    const uint32_t userIndex = UserOf(agent);
    if (userIndex < SKILL_LIST_USERS)
        SyncOne(userIndex, agent, attrib);
}

void SkillListContextRebuild () {
    if (const uint32_t controlled = CharCliAgentGetControlled())
        SyncAll(USER_CONTROLLED, controlled);
    unsigned cursor = 0;
    while (const CharCliActiveHero * hero = CharCliHeroEnum(&cursor))
        SyncHero(*hero);
}

void SkillListContextOnHeroUpdate (const CharCliActiveHero & hero, uint32_t ownerPlayer) {
    // States are stored by hero id, not by agent, so another player's hero with the same id would
    // overwrite the local hero's groups.
    if (ownerPlayer == MissionCliGetPlayerId())
        SyncHero(hero);
}

void SkillListContextReset () {
    for (User & user : s_users)
        user.Clear();
}
