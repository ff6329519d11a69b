// Install rights: the Administrators group membership of the process's token.
#include <windows.h>
#include <atomic>
#include "base/os/win32/osinstall.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/log.h"

namespace {

const unsigned VISTA_MAJOR = 6;

typedef BOOL (WINAPI * CheckTokenMembershipFn) (HANDLE, PSID, PBOOL);

// Negative means no override; zero forces false and any positive value forces true.
std::atomic<int> s_override(-1);

} // namespace

void InstallSetAdminRightsOverride (int rights) {
    s_override = rights;
}

bool InstallHasAdminRights () {
    const int forced = s_override;
    if (forced >= 0)
        return forced != 0;
    unsigned major = 0, minor = 0;
    OsGetWindowsVersion(&major, &minor);
    if (major < VISTA_MAJOR)
        return true;
    HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    if (!advapi)
        advapi = LoadLibraryW(L"advapi32.dll");
    // Looked up at run time, so the program does not import it; the cast through a plain function
    // pointer avoids a mismatched-signature warning.
    CheckTokenMembershipFn check = advapi ? (CheckTokenMembershipFn)(void (*)(void))
        GetProcAddress(advapi, "CheckTokenMembership") : nullptr;
    if (!check)
        return true;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // Two sub-authorities, 32 and 544, make S-1-5-32-544, which names the group whatever it is
    // called in the system's language.
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
            &administrators)) {
        LogMsg(2, "AllocateAndInitializeSid failed: %#x", (unsigned)GetLastError());
        return false;
    }
    BOOL member = FALSE;
    // A null token means the caller's own. The group must be enabled in it, so an administrator
    // running unelevated under UAC gets FALSE.
    if (!check(nullptr, administrators, &member)) {
        LogMsg(2, "Failed to check if member of the Administrators group: %#x", (unsigned)GetLastError());
        // A failed check counts as not a member, and falls through so that the SID is still freed.
        member = FALSE;
    }
    FreeSid(administrators);
    return member != FALSE;
}
