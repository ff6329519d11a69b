// The person queue and the help guide's recent lists (see gmperson.h).
#include "vd/ui/game/gmperson.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "vd/friend/friendcli.h"
#include "vd/guild/guildcli.h"

namespace {

// Keeps two separate memories for the game interface: a queue of people who came online or went
// offline, and lists of recent maps and skills. Notifications find or make a queue entry, and
// PersonUpdate counts entries down and deletes those that are due. Additions to the recent lists
// move the value to the front and broadcast a message if the list changed. Each memory hangs on
// its own global context, and the public functions check that it exists before they use it, apart
// from the create functions, which assert that it does not.
const uint32_t NOTIFICATION_OFFLINE = 0;
const uint32_t NOTIFICATION_ONLINE  = 1;
const uint32_t NOTIFICATION_TYPES   = 2;
const uint32_t MISSIONS             = 877;
const uint32_t SKILLS               = 3422;

// Owned by the queue through a raw pointer. The character name is set when the entry is made; the
// other two stay without elements until a friend or guild notification fills them.
struct PersonNotification {
    uint32_t        type;
    float           secondsUntilDispatch;
    TArray<wchar_t> characterName;
    TArray<wchar_t> friendName;
    TArray<wchar_t> guildMemberName;
};

struct PersonContext {
    TArray<PersonNotification *> entries;
};

struct RecentMission {
    uint32_t mapId;
    uint32_t kind;
    // Both fields count: the same map id with another kind is a separate entry in the list.
    bool operator== (const RecentMission & other) const { return mapId == other.mapId && kind == other.kind; }
};

struct HelpGuideContext {
    TArray<RecentMission> missions;     // newest first
    TArray<uint32_t>      skills;
};

namespace Person { PersonContext * s_context; }
namespace HelpGuide { HelpGuideContext * s_context; }

// Asserts instead of returning null, so callers test PersonExists first.
PersonContext & PersonGet () {
    ASSERT(Person::s_context);
    return *Person::s_context;
}

HelpGuideContext & HelpGuideGet () {
    ASSERT(HelpGuide::s_context);
    return *HelpGuide::s_context;
}

// The view reports changes as they come, also while it has no game context (before the
// first map, after leaving): those are not kept.
bool PersonExists () {
    return Person::s_context != nullptr;
}

bool HelpGuideExists () {
    return HelpGuide::s_context != nullptr;
}

void SetText (TArray<wchar_t> * text, const wchar_t value[]) {
    text->Clear();
    // The terminator is stored too, which lets the array's pointer serve as a C string.
    text->AddRange(value, StrLen(value) + 1);
}

const wchar_t * TextOf (const TArray<wchar_t> & text) {
    // An array that was never set has no terminator to point at, so readers get a literal empty
    // string instead.
    return text.Count() ? text.Ptr() : L"";
}

void DropEntries () {
    TArray<PersonNotification *> & entries = PersonGet().entries;
    // The array holds plain pointers, so clearing it alone would leak the entries.
    for (unsigned i = 0; i < entries.Count(); ++i)
        delete entries[i];
    entries.Clear();
}

// The waiting entry of that type for the character (names alike but for ASCII case),
// or a new one at the end with the full delay.
PersonNotification & PersonFind (uint32_t type, const wchar_t characterName[]) {
    ASSERT(type < NOTIFICATION_TYPES);
    ASSERT(characterName && characterName[0]);
    TArray<PersonNotification *> & entries = PersonGet().entries;
    // A merge keeps the running countdown. If a friend notice for "Mira" made an online entry 1.5
    // s ago, a guild notice for "MIRA" lands in the same entry with 0.5 s left, while an offline
    // notice makes a second entry.
    for (unsigned i = 0; i < entries.Count(); ++i)
        if (entries[i]->type == type && !StrCmpI(entries[i]->characterName.Ptr(), characterName))
            return *entries[i];
    PersonNotification * entry = new PersonNotification;
    entry->type = type;
    entry->secondsUntilDispatch = PERSON_DISPATCH_S;
    SetText(&entry->characterName, characterName);
    entries.Add(entry);
    return *entry;
}

// The names come from the servers: a person without one is logged and dropped.
bool Named (const wchar_t personName[], const wchar_t name[]) {
    // The person's own name must not be null, but the character name may be null or empty. Passing
    // this test ensures that the name the callers choose for PersonFind is not empty, as it
    // asserts.
    if (personName[0] || (name && name[0]))
        return true;
    LogMsg(2, "Person: a notification without a name dropped");
    return false;
}

void NotifyFriend (uint32_t type, const FriendRecord & record, const wchar_t name[]) {
    const wchar_t * friendName = record.friendName;
    if (!PersonExists() || !Named(friendName, name))
        return;
    // A friend whose character is not known yet goes by the friend name.
    SetText(&PersonFind(type, name && name[0] ? name : friendName).friendName, friendName);
}

void NotifyGuild (uint32_t type, const GuildMember & member, const wchar_t name[]) {
    const wchar_t * guildMemberName = member.name;
    if (!PersonExists() || !Named(guildMemberName, name))
        return;
    // Writes the guild name only, so a friend name already in a merged entry stays.
    SetText(&PersonFind(type, name && name[0] ? name : guildMemberName).guildMemberName, guildMemberName);
}

// Puts the value first: nothing when it is first already; moved when present; else
// added, the oldest dropped past the limit. True when the list changed.
template <class T>
bool AddRecent (TArray<T> * list, const T & value, unsigned limit) {
    if (list->Count() && (*list)[0] == value)
        return false;
    // Index 0 was ruled out above, so the search starts at 1. Adding 7 to 9, 4, 7 gives 7, 9, 4
    // and leaves the count as it was. The value must not refer to an element of this list, because
    // RemoveAt would shift it before the insert.
    for (unsigned i = 1; i < list->Count(); ++i)
        if ((*list)[i] == value) {
            list->RemoveAt(i);
            list->Insert(value, 0);
            return true;
        }
    // The oldest is last, so it goes before the insert and the count never passes the limit: with
    // a limit of 5, adding 6 to 5, 4, 3, 2, 1 gives 6, 5, 4, 3, 2.
    if (list->Count() == limit)
        list->Pop();
    list->Insert(value, 0);
    return true;
}

} // namespace

void PersonCreateContext () {
    ASSERT(!Person::s_context);
    Person::s_context = new PersonContext;
}

void PersonDestroyContext () {
    if (!PersonExists())
        return;
    // Must come before the context is deleted, since the entries are reached through it.
    DropEntries();
    delete Person::s_context;
    Person::s_context = nullptr;
}

void PersonResetContext () {
    if (PersonExists())
        DropEntries();
}

void PersonUpdate (float seconds) {
    if (!PersonExists())
        return;
    TArray<PersonNotification *> & entries = PersonGet().entries;
    // The index advances only past entries that stay; after RemoveAt the next entry sits at the
    // same index.
    for (unsigned i = 0; i < entries.Count(); ) {
        PersonNotification & notification = *entries[i];
        notification.secondsUntilDispatch -= seconds;
        // An entry ends when it reaches exactly 0: from 2.0, with updates of 0.5 s, the fourth one
        // removes it.
        if (notification.secondsUntilDispatch > 0) {
            ++i;
            continue;
        }
        // Dispatching posts no notice of either kind: the entry only ends.
        ASSERT(notification.type < NOTIFICATION_TYPES);
        ASSERT(notification.secondsUntilDispatch <= 0);
        ASSERT(notification.characterName.Count());
        delete entries[i];
        entries.RemoveAt(i);
    }
}

void PersonNotifyFriendOnline (const FriendRecord & record, const wchar_t name[]) {
    NotifyFriend(NOTIFICATION_ONLINE, record, name);
}

void PersonNotifyFriendOffline (const FriendRecord & record, const wchar_t name[]) {
    NotifyFriend(NOTIFICATION_OFFLINE, record, name);
}

void PersonNotifyGuildOnline (const GuildMember & member, const wchar_t name[]) {
    NotifyGuild(NOTIFICATION_ONLINE, member, name);
}

void PersonNotifyGuildOffline (const GuildMember & member, const wchar_t name[]) {
    NotifyGuild(NOTIFICATION_OFFLINE, member, name);
}

bool PersonGetEntry (unsigned index, PersonEntry * entry) {
    if (!PersonExists())
        return false;
    const TArray<PersonNotification *> & entries = PersonGet().entries;
    if (index >= entries.Count())
        return false;
    // The texts handed out are the queue's own memory, good only until the entry is changed or
    // removed, so a caller that keeps them must copy them. On false the caller's record is left
    // untouched.
    const PersonNotification & n = *entries[index];
    *entry = { n.type, n.secondsUntilDispatch, TextOf(n.characterName), TextOf(n.friendName),
               TextOf(n.guildMemberName) };
    return true;
}

void HelpGuideCreateContext () {
    ASSERT(!HelpGuide::s_context);
    HelpGuide::s_context = new HelpGuideContext;
}

void HelpGuideDestroyContext () {
    // The lists hold plain values, so nothing has to be freed first, and deleting null is harmless
    // when no context exists.
    delete HelpGuide::s_context;
    HelpGuide::s_context = nullptr;
}

void HelpGuideResetContext () {
    if (!HelpGuideExists())
        return;
    HelpGuideContext & context = HelpGuideGet();
    // Emptying the lists broadcasts nothing, unlike an addition that changes them.
    context.missions.Clear();
    context.skills.Clear();
}

void HelpGuideAddMission (uint32_t missionId, uint32_t mapKind) {
    ASSERT(missionId < MISSIONS);
    // The existence test must come first because HelpGuideGet asserts a context. Entering the
    // newest map again changes nothing and sends no message.
    if (HelpGuideExists() && AddRecent(&HelpGuideGet().missions, RecentMission { missionId, mapKind }, HELP_GUIDE_MISSIONS))
        FrameBroadcastMsg(HELP_GUIDE_UI_MSG_MISSIONS, nullptr, nullptr);
}

void HelpGuideAddSkill (uint32_t skillId) {
    ASSERT(skillId < SKILLS);
    if (HelpGuideExists() && AddRecent(&HelpGuideGet().skills, skillId, HELP_GUIDE_SKILLS))
        FrameBroadcastMsg(HELP_GUIDE_UI_MSG_SKILLS, nullptr, nullptr);
}

bool HelpGuideEnumRecentMission (unsigned * cursor, uint32_t * mapId, uint32_t * mapKind) {
    if (!HelpGuideExists())
        return false;
    const TArray<RecentMission> & missions = HelpGuideGet().missions;
    // With two maps the cursor runs 0, 1, 2; the third call returns false and leaves the cursor
    // and both outputs as they were.
    if (*cursor >= missions.Count())
        return false;
    *mapId = missions[*cursor].mapId;
    *mapKind = missions[*cursor].kind;
    ++*cursor;
    return true;
}

uint32_t HelpGuideEnumRecentSkill (unsigned * cursor) {
    if (!HelpGuideExists())
        return 0;
    const TArray<uint32_t> & skills = HelpGuideGet().skills;
    // The cursor moves only when a skill is returned, so calls past the end keep giving 0.
    return *cursor < skills.Count() ? skills[(*cursor)++] : 0;
}
