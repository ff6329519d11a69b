// The signed stand-in login library where the realm tests' logins find it: stored as
// archive file 376457 and written out by the login client into a folder of the test's
// own. Header only, for test programs that link the login client.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "base/os/win32/install/install.h"
#include "base/rtl/file.h"
#include "support/diskfile.h"
#include "support/portal.h"
#include "vd/net/cli/gclocal.h"

namespace portal {

const uint32_t ARCHIVE_FILE = 376457;

// Stores the library and makes the folder (a temporary path named by tag) the login
// client writes it to; false when either fails (no library in VD_PORTAL_DIR).
inline bool Install (const wchar_t tag[], std::wstring * folder) {
    InstallSetAdminRightsForTest(1);
    const std::vector<uint8_t> library = Read(SIGNED);
    if (library.empty())
        return false;
    HFile file = FileOpenStream(nullptr, ARCHIVE_FILE, 0, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    const bool written = FileWrite(file, library.data(), (unsigned)library.size()) && FileWaitWrites(file);
    FileClose(file);
    *folder = diskfile::TempPath(tag);
    DeleteFileW(folder->c_str());
    if (!written || !CreateDirectoryW(folder->c_str(), nullptr))
        return false;
    NetCliLibrarySetFolder(folder->c_str());
    return true;
}

// The login client writes beside the program again; the folder and its library go.
inline void Uninstall (const std::wstring & folder) {
    NetCliLibrarySetFolder(nullptr);
    DeleteFileW((folder + L"\\VdLoginClient.dll").c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace portal
