// The game view's person notifications (friends and guild members coming and going) and
// the help guide's recent missions.
//
// Least form until the social windows exist: a person notification is logged (severity
// 0, "Person: <name> online" or "offline"), nothing is queued or remembered.
//
// Game thread only.
#pragma once
#include <cstdint>

struct FriendRecord;
struct GuildMember;

// The person and help guide contexts of the game interface's context.
void PersonCreateContext ();
void PersonDestroyContext ();
void PersonResetContext ();
void HelpGuideCreateContext ();
void HelpGuideDestroyContext ();
void HelpGuideResetContext ();
// Counts the queued notifications down by the frame's elapsed seconds.
void PersonUpdate (float seconds);
// The map entered goes first in the help guide's recent missions.
void HelpGuideAddMission (uint32_t mapId, uint32_t mapKind);
// A friend (its character's name) or a guild member came online or went offline.
void PersonNotifyFriendOnline (const FriendRecord & record, const wchar_t name[]);
void PersonNotifyFriendOffline (const FriendRecord & record, const wchar_t name[]);
void PersonNotifyGuildOnline (const GuildMember & member, const wchar_t name[]);
void PersonNotifyGuildOffline (const GuildMember & member, const wchar_t name[]);
