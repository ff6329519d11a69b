// The game interface's person queue (friends and guild members coming online or going
// offline, each held 2 s before it is dispatched) and the help guide's memory of the
// maps the player entered and the skills the player looked at, newest first. Both live
// from GmContextCreate to GmContextDestroy; GmContextReset empties them. Creating one
// twice asserts; what the view reports while none exists is not kept.
//
// Game thread only.
#pragma once
#include <cstdint>

struct FriendRecord;
struct GuildMember;

const float    PERSON_DISPATCH_S      = 2.0f;
const unsigned HELP_GUIDE_MISSIONS    = 5;
const unsigned HELP_GUIDE_SKILLS      = 18;
const uint32_t HELP_GUIDE_UI_MSG_MISSIONS = 0x10000194;   // the recent maps changed
const uint32_t HELP_GUIDE_UI_MSG_SKILLS   = 0x10000195;   // the recent skills changed

void PersonCreateContext ();
void PersonDestroyContext ();
void PersonResetContext ();
void HelpGuideCreateContext ();
void HelpGuideDestroyContext ();
void HelpGuideResetContext ();
// Counts the queued notifications down by the frame's elapsed seconds; a due one ends
// (dispatching posts nothing).
void PersonUpdate (float seconds);
// A friend (the record's friend name, its character's name) or a guild member (the
// member's name, its character's name) came online or went offline: an entry of that
// kind for the character, merged with a waiting one of the same kind.
void PersonNotifyFriendOnline (const FriendRecord & record, const wchar_t name[]);
void PersonNotifyFriendOffline (const FriendRecord & record, const wchar_t name[]);
void PersonNotifyGuildOnline (const GuildMember & member, const wchar_t name[]);
void PersonNotifyGuildOffline (const GuildMember & member, const wchar_t name[]);

// The waiting entries in order of creation (for the help guide and tests): type 0
// offline, 1 online; false past the last.
struct PersonEntry {
    uint32_t        type;
    float           secondsUntilDispatch;
    const wchar_t * characterName;
    const wchar_t * friendName;         // empty until set
    const wchar_t * guildMemberName;    // empty until set
};
bool PersonGetEntry (unsigned index, PersonEntry * entry);

// The map entered (map id below 877, kind 0 outpost or 1 game map) or the skill looked
// at (below 3422) goes first; UI message 0x10000194 or 0x10000195 only when the list
// changed.
void     HelpGuideAddMission (uint32_t mapId, uint32_t mapKind);
void     HelpGuideAddSkill (uint32_t skillId);
// From the newest (cursor from 0): false past the last.
bool     HelpGuideEnumRecentMission (unsigned * cursor, uint32_t * mapId, uint32_t * mapKind);
// The recent skills from the newest (cursor from 0); 0 after the last.
uint32_t HelpGuideEnumRecentSkill (unsigned * cursor);
