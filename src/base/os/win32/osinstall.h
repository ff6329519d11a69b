// Install rights. So far only the question the login library's writer asks: whether the
// program may write where only administrators may. The install and uninstall actions,
// the elevated restart and their messages are not built yet.
#pragma once

// 1 before Windows Vista, and for a member of the Administrators group; else 0.
bool InstallHasAdminRights ();
// Tests only: the answer from now on (1 or 0), or -1 for the system's again.
void InstallSetAdminRightsOverride (int rights);
