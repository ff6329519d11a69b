// Install folder: the proposed folder and the folder check.
#include <windows.h>
#include <shlobj.h>
#include <atomic>
#include "base/os/win32/install/install.h"
#include "base/os/win32/install/install_local.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osreg.h"
#include "base/os/win32/osstr.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

namespace {

const unsigned REQUIRED_MB    = 3600;
const unsigned REQUIRED_MB_9X = 2000;
// Megabytes are decimal here: 3600 MB are 3,600,000,000 bytes.
const unsigned BYTES_PER_MB   = 1000000;
const unsigned MESSAGE_CHARS  = 1024;
// The same value as a system error, so a missing path reported by Windows also gets the bad-folder
// text in InstallCheckFolder.
const unsigned ERROR_EMPTY_NAME = ERROR_PATH_NOT_FOUND;   // 3
const wchar_t  PROBE_NAME[]   = L"_temp$.dat";

std::atomic<unsigned> s_requiredMbOfTest(0);     // 0: the system's requirement

bool IsSlash (wchar_t ch) {
    return ch == L'\\' || ch == L'/';
}

// Length of path without its last component ("C:\\a" for "C:\\a\\b", "C:\\" for "C:\\a"); 0 when
// nothing is left. Trailing separators are ignored.
unsigned ParentLength (const wchar_t path[], unsigned len) {
    // "C:\a\b" (6) is cut to 5 at the separator, then to 4. "C:\a" stops at 3 because a colon
    // precedes the separator. "C:\" itself gives 0, which ends the loops in ExistingPrefix and
    // RemoveMade.
    while (len > 1 && IsSlash(path[len - 1]))
        --len;
    while (len && !IsSlash(path[len - 1]))
        --len;
    if (len >= 2 && path[len - 2] == L':')
        return len;   // the drive root stays
    while (len && IsSlash(path[len - 1]))
        --len;
    return len;
}

// The length of the deepest existing folder that path starts with, for undoing only what
// was made.
unsigned ExistingPrefix (const wchar_t path[]) {
    // Must run before the folder is created. For "C:\Games\A\B" with just "C:\Games" present the
    // result is 8; 0 means that no level was found. A file of that name doesn't count.
    wchar_t probe[MAX_PATH];
    StrCopy(probe, path, ARRSIZE(probe));
    for (unsigned len = StrLen(probe); len; ) {
        DWORD attributes = GetFileAttributesW(probe);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return len;
        unsigned parent = ParentLength(probe, len);
        if (parent >= len)
            break;
        len = parent;
        probe[len] = 0;
    }
    return 0;
}

// Removes the levels of made below the folder that existed before (its first existing chars).
void RemoveMade (const wchar_t made[], unsigned existing) {
    wchar_t path[MAX_PATH];
    StrCopy(path, made, ARRSIZE(path));
    // Goes from the deepest level upwards: with existing 8, "C:\Games\A\B" (12) and "C:\Games\A"
    // (10) go and "C:\Games" stays. RemoveDirectoryW refuses a folder that isn't empty, which ends
    // the loop. A folder that existed beforehand is not touched, as len equals existing.
    for (unsigned len = StrLen(path); len > existing; ) {
        if (!RemoveDirectoryW(path))
            return;
        unsigned parent = ParentLength(path, len);
        if (parent >= len)
            return;
        len = parent;
        path[len] = 0;
    }
}

unsigned TryFolder (unsigned chars, wchar_t folder[], wchar_t made[], unsigned * existing) {
    *existing = 0;
    // An empty made tells the callers that there is nothing to remove. Once it is set it stays set
    // on failure, so that levels created before the error can be undone.
    made[0] = 0;
    if (!folder[0])
        return ERROR_EMPTY_NAME;
    if (!PathFromString(made, folder, chars)) {
        unsigned error = GetLastError();
        made[0] = 0;
        // 0 would read as success, so a failure without an error code becomes ERROR_INVALID_NAME.
        return error ? error : ERROR_INVALID_NAME;
    }
    *existing = ExistingPrefix(made);
    unsigned error = PathCreateDirectory(made, PATH_CREATE_ALL_LEVELS | PATH_CREATE_SYSTEM_ERROR);
    if (error)
        return error;
    wchar_t probe[MAX_PATH];
    StrCopy(probe, made, ARRSIZE(probe));
    unsigned len = StrLen(probe);
    if (len && !IsSlash(probe[len - 1]))
        StrCat(probe, L"\\", ARRSIZE(probe));
    StrCat(probe, PROBE_NAME, ARRSIZE(probe));
    // Creating a file proves the right to write, which an existing folder alone does not. The file
    // disappears when the handle closes, so RemoveMade finds the folder empty.
    HANDLE file = CreateFileW(probe, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    CloseHandle(file);
    StrCopy(folder, made, chars);
    return 0;
}

} // namespace

bool InstallIsWindows9x () {
    // GetVersion sets the top bit on the Windows 95 family and clears it on NT systems.
    return (GetVersion() & 0x80000000) != 0;
}

void InstallJoinGameName (wchar_t folder[], unsigned chars) {
    unsigned len = StrLen(folder);
    if (len && !IsSlash(folder[len - 1]))
        StrCat(folder, L"\\", chars);
    StrCat(folder, IInStrGetLocalizedGameName(), chars);
}

unsigned InstallTryFolder (unsigned chars, wchar_t folder[], wchar_t made[]) {
    // Drops the existing length: what was created stays, unlike in the two checks below.
    unsigned existing;
    return TryFolder(chars, folder, made, &existing);
}

int InstallTryDefaultFolder (unsigned chars, wchar_t folder[]) {
    if (!folder[0])
        return 0;
    // folder keeps the joined name even when the attempt fails, so a caller with another candidate
    // must write it anew.
    InstallJoinGameName(folder, chars);
    wchar_t made[MAX_PATH];
    unsigned existing;
    unsigned error = TryFolder(chars, folder, made, &existing);
    if (made[0])
        RemoveMade(made, existing);
    return error == 0;
}

// Candidates are taken in order, first match wins. The installed and the running program's folders
// are proposed without a write test; InstallCheckFolder judges the final choice.
void InstallGetDefaultFolder (unsigned chars, wchar_t out[]) {
    ASSERT(chars);
    ASSERT(out);   // directory
    ASSERT(*IInStrGetLocalizedGameName());
    wchar_t path[MAX_PATH];
    // The name points into path, so zeroing its first character cuts path down to the folder, with
    // the trailing separator kept.
    if (InstallGetPath(ARRSIZE(path), path)) {
        *const_cast<wchar_t *>(PathGetFileName(path)) = 0;
        StrCopy(out, path, chars);
        return;
    }
    PathGetExePath(path, ARRSIZE(path));
    const wchar_t * name = PathGetFileName(path);
    if (StrCmp(name, L"VdSetup.exe") && StrCmp(name, L"VdSetupFull.exe")) {
        *const_cast<wchar_t *>(name) = 0;
        StrCopy(out, path, chars);
        return;
    }
    const int folders[] = { CSIDL_PROGRAM_FILES, CSIDL_PERSONAL };
    for (int csidl : folders) {
        // This really creates the folder, writes to it and removes it again.
        if (InstallGetSpecialFolder(csidl, chars, out) && InstallTryDefaultFolder(chars, out))
            return;
    }
    HOsRegKey key = OsRegOpenKey(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", KEY_READ);
    OsRegReadString(key, L"ProgramFilesDir", chars, out);
    OsRegCloseKey(key);
    if (InstallTryDefaultFolder(chars, out))
        return;
    // Last resort, proposed without being tried.
    StrCopy(out, L"C:\\", chars);
    InstallJoinGameName(out, chars);
}

int InstallCheckFolder (HWND__ * owner, unsigned chars, wchar_t folder[]) {
    // Stays empty as long as nothing is wrong; the end of the function decides by it.
    char message[MESSAGE_CHARS] = "";
    wchar_t made[MAX_PATH];
    unsigned existing;
    unsigned error = TryFolder(chars, folder, made, &existing);
    if (error) {
        wchar_t system[MESSAGE_CHARS] = L"";
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, system,
            ARRSIZE(system), nullptr);
        // System messages end in a line break. It is trimmed so that the code follows on the same
        // line, as in "Access is denied. (5)".
        for (unsigned len = StrLen(system); len && (system[len - 1] == L'\r' || system[len - 1] == L'\n'
                || system[len - 1] == L' '); )
            system[--len] = 0;
        char systemA[MESSAGE_CHARS];
        OsWideToAnsi(systemA, system, sizeof(systemA));
        StrPrintfA(message, sizeof(message), "%s %s (%u)",
            InstallGetString(error == ERROR_EMPTY_NAME ? INSTALL_STR_BAD_FOLDER : INSTALL_STR_CREATE_FAILED), systemA,
            error);
    }
    else {
        unsigned required = s_requiredMbOfTest ? s_requiredMbOfTest.load()
            : InstallIsWindows9x() ? REQUIRED_MB_9X : REQUIRED_MB;
        wchar_t root[MAX_PATH];
        // "C:\Games\X" becomes "C:\". A path without a drive letter is queried whole, which is one
        // reason the folder is removed only after this.
        StrCopy(root, made, ARRSIZE(root));
        if (root[0] && root[1] == L':')
            root[3] = 0, root[2] = L'\\';
        ULARGE_INTEGER available = {}, total, free;
        // available is what this user may use, quotas included. If the query fails it counts as 0,
        // and the folder is refused for lack of space.
        if (!GetDiskFreeSpaceExW(root, &available, &total, &free))
            available.QuadPart = 0;
        // Rounds down: 3,599,999,999 bytes are 3599 MB and fall short of 3600.
        uint64_t freeMb = available.QuadPart / BYTES_PER_MB;
        if (freeMb < required) {
            StrPrintfA(message, sizeof(message), InstallGetString(INSTALL_STR_NO_SPACE), required,
                (unsigned)(freeMb > 0xFFFFFFFFu ? 0xFFFFFFFFu : freeMb));
        }
    }
    // Runs for accepted folders too, so a check leaves no new folders behind.
    if (made[0])
        RemoveMade(made, existing);
    if (!message[0])
        return 1;
    InstallShowMessage(owner ? owner : OsWindowGetMain(), message, InstallGetString(INSTALL_STR_BAD_FOLDER), MB_OK);
    return 0;
}

#if defined(VD_TEST_BUILD)
void InstallSetRequiredMbForTest (unsigned mb) {
    s_requiredMbOfTest = mb;
}
#endif
