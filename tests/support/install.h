// The installation layer initialised for a test program under a program name of this
// process's own (prefix and the process id), so that its registry key is never shared
// with another test nor with an installed copy. Header only, for test programs.
#pragma once
#include <windows.h>
#include <string>
#include "base/os/win32/install/install.h"

namespace testinstall {

// Once per process; later calls keep the first name. The install strings are empty but
// for the game name.
inline const std::string & Init (const char prefix[]) {
    static std::string s_name;
    if (!s_name.empty())
        return s_name;
    s_name = prefix + std::to_string(GetCurrentProcessId());
    const char * strings[INSTALL_STRINGS] = {};
    strings[0] = s_name.c_str();
    for (unsigned i = 1; i < INSTALL_STRINGS; ++i)
        strings[i] = "";
    const GUID gameId = { 0x4D2A9E31, 0x7C1B, 0x4E05, { 0x8B, 0x3F, 0x61, 0x0A, 0xD2, 0x94, 0x5C, 0x17 } };
    InstallInit(strings, gameId);
    return s_name;
}

}  // namespace testinstall
