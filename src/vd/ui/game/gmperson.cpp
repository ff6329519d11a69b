// Person notifications and the help guide in their least form (see gmperson.h).
#include "vd/ui/game/gmperson.h"
#include "base/rtl/log.h"

void PersonUpdate (float) {}

void HelpGuideAddMission (uint32_t, uint32_t) {}

void PersonCreateContext () {}
void PersonDestroyContext () {}
void PersonResetContext () {}
void HelpGuideCreateContext () {}
void HelpGuideDestroyContext () {}
void HelpGuideResetContext () {}

namespace {

void Notify (const wchar_t name[], bool online) {
    LogMsgW(0, L"Person: %s %s", name ? name : L"", online ? L"online" : L"offline");
}

} // namespace

void PersonNotifyFriendOnline (const FriendRecord &, const wchar_t name[]) {
    Notify(name, true);
}

void PersonNotifyFriendOffline (const FriendRecord &, const wchar_t name[]) {
    Notify(name, false);
}

void PersonNotifyGuildOnline (const GuildMember &, const wchar_t name[]) {
    Notify(name, true);
}

void PersonNotifyGuildOffline (const GuildMember &, const wchar_t name[]) {
    Notify(name, false);
}
