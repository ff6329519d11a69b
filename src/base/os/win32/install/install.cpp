// Install and uninstall: the action list, the program key and its values, admin rights.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shellapi.h>
#include <intshcut.h>
#include <atomic>
#include "base/os/win32/install/install.h"
#include "base/os/win32/install/install_local.h"
#include "base/os/win32/ospatch.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osreg.h"
#include "base/os/win32/ossign.h"
#include "base/os/win32/osstr.h"
#include "base/os/win32/ossysinfo.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

// Game Explorer's removal call; the platform headers here do not declare the interface.
struct IGameExplorer : public IUnknown {
    // The order of these methods is the interface's call table. Only RemoveGame is called here,
    // but AddGame has to stand before it for the call to reach the right entry.
    virtual HRESULT STDMETHODCALLTYPE AddGame (BSTR, BSTR, int, GUID *) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveGame (GUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateGame (GUID) = 0;
    virtual HRESULT STDMETHODCALLTYPE VerifyAccess (BSTR, BOOL *) = 0;
};

namespace {

const CLSID CLSID_GAME_EXPLORER = { 0x9A5EA990, 0x3034, 0x4D6F, { 0x91, 0x28, 0x01, 0xF3, 0xC6, 0x10, 0x22, 0xBC } };
const IID   IID_GAME_EXPLORER   = { 0xE7B2FB72, 0xD728, 0x49B3, { 0xA5, 0xF2, 0x18, 0xEB, 0xF5, 0xF1, 0x34, 0x9E } };

// Ends in a backslash, as UNINSTALL_KEY does, because InstallInit appends the program's name
// directly. The two upgrade keys have none; their format strings supply it.
const wchar_t MAKER_KEY[]     = L"Software\\Tolvaren\\";
const wchar_t UNINSTALL_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t UPGRADE_KEY_MACHINE[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
const wchar_t UPGRADE_KEY_USER[]    = L"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
const wchar_t POLICIES_KEY[]  = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const wchar_t BATCH_NAME[]    = L"_uninvd$.bat";
const unsigned VISTA_MAJOR    = 6;
// StringFromGUID2 needs 39 characters: 38 for the braced text and one for the terminator.
const unsigned GAME_ID_CHARS  = 40;
const unsigned KEY_CHARS      = 256;
const unsigned MCL_CHARS      = 1024;

// Action flags
const unsigned ACTION_MACHINE  = 1;   // family 1
// An install ends up in one of the two families: machine-wide or per user. The same bits mark the
// choice in the state that SkippedBy reads.
const unsigned ACTION_USER     = 2;   // family 2
// An action with neither bit belongs to both kinds of installation and is not skipped.
const unsigned ACTION_FAMILIES = ACTION_MACHINE | ACTION_USER;
// A failure of such an action does not end the install once the family is settled.
const unsigned ACTION_OPTIONAL = 4;
// Read by CShortcutAction, which then tells the shell that the folder changed.
const unsigned ACTION_NOTIFY   = 8;

const char * s_installStrings[INSTALL_STRINGS];   // the texts themselves stay the caller's
wchar_t  s_gameName[MAX_PATH];
GUID     s_gameId;
wchar_t  s_gameIdText[GAME_ID_CHARS];
wchar_t  s_registryFolder[KEY_CHARS];   // the program key; empty until InstallInit
wchar_t  s_uninstallKey[KEY_CHARS];
// Set by InstallHasAdminRights and read by InstallRelaunchElevated, so the rights check has to
// come first.
bool     s_relaunchWanted;

// A mask of the registry roots where CRegistryAction::Do is made to fail; 0 leaves both working.
std::atomic<unsigned> s_failRoots(0);
// Negative asks the system, 0 forces "absent" and a positive value "present". s_adminOverride
// follows the same scheme.
std::atomic<int>      s_mediaCenter(-1);
std::atomic<int>      s_adminOverride(-1);
InstallMessageBoxHook s_messageBoxHook;

void CheckInit () {
    // InstallInit fills the program key, so an empty one means that it has not run.
    ASSERT(s_registryFolder[0]);
}

bool IsWindows9x () {
    // GetVersion sets its top bit on the Windows 9x line and leaves it clear on NT.
    return (GetVersion() & 0x80000000) != 0;
}

bool IsVistaOrLater () {
    // Starting from 0, a version that was not filled in counts as older than Vista.
    unsigned major = 0, minor = 0;
    OsGetWindowsVersion(&major, &minor);
    return major >= VISTA_MAJOR;
}

// Lets a test play a user without write access to one root or both, without touching the registry.
bool RootFails (HKEY root) {
    unsigned fail = s_failRoots;
    return (root == HKEY_LOCAL_MACHINE && (fail & INSTALL_FAIL_MACHINE))
        || (root == HKEY_CURRENT_USER && (fail & INSTALL_FAIL_USER));
}

bool SameWide (const wchar_t a[], const wchar_t b[]) {
    return !StrCmpI(a, b);
}

void ReplaceExtension (wchar_t path[], unsigned chars, const wchar_t src[], const wchar_t ext[]) {
    StrCopy(path, src, chars);
    // The pointer has to lie in path itself, because the cut is made through it. "C:\Games\a.exe"
    // with ".dat" becomes "C:\Games\a.dat".
    wchar_t * dot = const_cast<wchar_t *>(PathGetExt(path));
    *dot = 0;
    StrCat(path, ext, chars);
}

void GetFolderOf (wchar_t folder[], unsigned chars, const wchar_t path[]) {
    StrCopy(folder, path, chars);
    *const_cast<wchar_t *>(PathGetFileName(folder)) = 0;
    unsigned len = StrLen(folder);
    // The closing separator goes, except for a drive's root: "C:\Games\a.exe" gives "C:\Games",
    // but "C:\a.exe" gives "C:\", since "C:" alone would mean the drive's current folder.
    if (len > 3 && (folder[len - 1] == L'\\' || folder[len - 1] == L'/'))
        folder[len - 1] = 0;
}

// AddShortcuts and InstallGetUserDataPath pass one buffer as both dst and folder, so the first
// copy has to work onto itself. An empty folder gets no separator in front of the name.
void JoinPath (wchar_t dst[], unsigned chars, const wchar_t folder[], const wchar_t name[]) {
    StrCopy(dst, folder, chars);
    unsigned len = StrLen(dst);
    if (len && dst[len - 1] != L'\\' && dst[len - 1] != L'/')
        StrCat(dst, L"\\", chars);
    StrCat(dst, name, chars);
}

//============================================================================
// Actions
//============================================================================

class CInstallAction {
public:
    explicit CInstallAction (unsigned flags) : m_flags(flags) {}
    // Unlinking here is what lets the list's destructor advance: deleting the tail makes the
    // action before it the new tail.
    virtual ~CInstallAction () { m_link.Unlink(); }
    virtual bool Do () = 0;
    // Must work without a Do before it, since an uninstall builds a fresh list and only undoes,
    // and also after a Do that failed halfway.
    virtual void Undo () = 0;
    unsigned Family () const { return m_flags & ACTION_FAMILIES; }
    TLink<CInstallAction> m_link;
    unsigned m_flags;
};

class CInstallActionList {
public:
    // Tells the list where each action keeps its link; needed before the first Add.
    CInstallActionList () { m_list.SetLinkOffset(&CInstallAction::m_link); }
    // The list owns its actions. Destroying it frees them but undoes nothing.
    ~CInstallActionList () {
        while (CInstallAction * action = m_list.Tail())
            delete action;
    }
    // Order matters: Do runs from head to tail and Undo from tail to head, so a folder is made
    // before its contents and removed after them.
    void Add (CInstallAction * action) { m_list.LinkTail(action); }
    TList<CInstallAction> m_list;
};

class CFolderAction : public CInstallAction {
public:
    CFolderAction (unsigned flags, const wchar_t path[], bool kept) : CInstallAction(flags), m_kept(kept) {
        StrCopy(m_path, path, ARRSIZE(m_path));
    }
    bool Do () override {
        // PathCreateDirectory answers 0 for success, and missing parent folders are created as
        // well.
        return PathCreateDirectory(m_path, PATH_CREATE_ALL_LEVELS | PATH_CREATE_SYSTEM_ERROR) == 0;
    }
    void Undo () override {
        // A kept folder, such as the desktop, is created if missing but outlives the installation.
        if (!m_kept)
            PathRemoveDirectory(m_path, PATH_CREATE_ALL_LEVELS);
    }
    wchar_t m_path[MAX_PATH];
    bool    m_kept;
};

class CFileAction : public CInstallAction {
public:
    CFileAction (unsigned flags, const wchar_t path[], const void * data, unsigned bytes)
        : CInstallAction(flags), m_data(data), m_bytes(bytes) {
        StrCopy(m_path, path, ARRSIZE(m_path));
    }
    bool Do () override {
        HANDLE file = CreateFileW(m_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        // A short write, as on a full disk, counts as a failure even when the call itself
        // succeeds.
        bool ok = WriteFile(file, m_data, m_bytes, &written, nullptr) && written == m_bytes;
        CloseHandle(file);
        return ok;
    }
    void Undo () override { DeleteFileW(m_path); }
    wchar_t      m_path[MAX_PATH];
    // Not copied: the data has to live until the list has run.
    const void * m_data;
    unsigned     m_bytes;
};

// The batch that deletes the running program once this process has ended, then its
// folder, then itself. cmd reads a batch in a narrow code page that may not hold the
// folder's name (and a '?' in its place would be a wildcard), so no path stands in its
// text: the folder comes in the variable SELF_DELETE_VARIABLE (wide, as the environment
// is), read with delayed expansion so that no '%' of it is expanded, and the program by
// its plain file name. It runs in the temporary folder, not in the folder it removes.
// %s the program's file name (twice); %u the tries, a second apart.
const wchar_t SELF_DELETE_VARIABLE[] = L"TOLVAREN_UNINSTALL";     // as the batch names it
// The ping is the pause between tries. Plain rmdir removes the folder only when it is empty, so
// other files in it survive. "%%~f0" leaves the formatting as "%~f0", the batch's own path.
const char SELF_DELETE_BATCH[] =
    "@echo off\r\n"
    "setlocal enabledelayedexpansion\r\n"
    "set \"folder=!TOLVAREN_UNINSTALL!\"\r\n"
    "set tries=0\r\n"
    ":retry\r\n"
    "del \"!folder!\\%s\" >nul 2>&1\r\n"
    "if not exist \"!folder!\\%s\" goto deleted\r\n"
    "set /a tries+=1\r\n"
    "if !tries! geq %u goto done\r\n"
    "ping -n 2 127.0.0.1 >nul\r\n"
    "goto retry\r\n"
    ":deleted\r\n"
    "rmdir \"!folder!\"\r\n"
    ":done\r\n"
    "del \"%%~f0\"\r\n";

// Whether a file name stands in the batch as itself: printable ASCII that quotes keep
// literal, with no wildcard or expansion character.
bool PlainBatchName (const wchar_t name[]) {
    for (const wchar_t * ch = name; *ch; ++ch) {
        if (*ch < L' ' || *ch > L'~' || StrChr(L"\"%!?*^&", *ch))
            return false;
    }
    // An empty name would make the batch's del line name the folder itself.
    return name[0] != 0;
}

} // namespace

// Returns nothing: each failure before the start is logged and leaves the program in place. The
// batch retries because the program's file stays locked until this process has ended.
void InstallScheduleSelfDelete (const wchar_t program[], unsigned tries) {
    const wchar_t * name = PathGetFileName(program);
    wchar_t folder[MAX_PATH];
    GetFolderOf(folder, ARRSIZE(folder), program);
    // A '!' of the folder's name would be read as an expansion, and the batch would
    // delete elsewhere: such a program stays, as one with a name of its own would.
    if (!PlainBatchName(name) || StrChr(folder, L'!')) {
        LogMsgW(2, L"Uninstall: '%s' cannot be deleted once the program has ended; it stays", program);
        return;
    }
    char nameA[MAX_PATH];
    // Loses nothing, as PlainBatchName has admitted only printable ASCII.
    OsWideToAnsi(nameA, name, sizeof(nameA));
    // Room for the template, the name twice and the number of tries.
    char text[sizeof(SELF_DELETE_BATCH) + 3 * MAX_PATH + 16];
    // The length without the terminator, which is exactly what goes into the file.
    const int chars = StrPrintfA(text, sizeof(text), SELF_DELETE_BATCH, nameA, nameA, tries);

    wchar_t temp[MAX_PATH], batch[MAX_PATH];
    PathGetTempDir(temp, ARRSIZE(temp));
    StrCopy(batch, temp, ARRSIZE(batch));
    // Appended without a separator, so the temporary folder has to come with its closing
    // backslash.
    StrCat(batch, BATCH_NAME, ARRSIZE(batch));
    HANDLE file = CreateFileW(batch, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogMsg(2, "Unable to write the uninstall batch file: %u", (unsigned)GetLastError());
        return;
    }
    DWORD written = 0;
    // The batch runs only when it was written in full; a cut one might stop in the middle of a
    // command and is deleted below.
    const bool whole = WriteFile(file, text, (DWORD)chars, &written, nullptr) && written == (DWORD)chars;
    CloseHandle(file);
    if (!whole) {
        LogMsg(2, "Unable to write the uninstall batch file: %u", (unsigned)GetLastError());
        DeleteFileW(batch);
        return;
    }

    // The batch inherits the folder's name with this process's environment.
    SetEnvironmentVariableW(SELF_DELETE_VARIABLE, folder);
    SHELLEXECUTEINFOW cmd = {};
    cmd.cbSize      = sizeof(cmd);
    // NOCLOSEPROCESS makes the call return the process handle that the priority change needs,
    // NO_UI keeps a failure from opening a message, and InstallShellExecute demands UNICODE.
    cmd.fMask       = SEE_MASK_UNICODE | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    cmd.lpVerb      = L"open";
    cmd.lpFile      = batch;
    cmd.lpDirectory = temp;
    cmd.nShow       = SW_HIDE;
    if (InstallShellExecute(&cmd) && cmd.hProcess) {
        // At idle priority the batch yields the processor to this process, whose end it waits for.
        SetPriorityClass(cmd.hProcess, IDLE_PRIORITY_CLASS);
        CloseHandle(cmd.hProcess);
    }
    // Cleared only after the start: the batch got its own copy of the environment when its process
    // was created.
    SetEnvironmentVariableW(SELF_DELETE_VARIABLE, nullptr);
}

namespace {

class CProgramFileAction : public CInstallAction {
public:
    CProgramFileAction (unsigned flags, const wchar_t path[], const void * data, unsigned bytes)
        : CInstallAction(flags), m_data(data), m_bytes(bytes) {
        StrCopy(m_path, path, ARRSIZE(m_path));
    }
    ~CProgramFileAction () override { LetGo(); }
    // A running copy that holds the file is moved aside (OsPatch); a failed write leaves
    // the file that was there as it was.
    bool Do () override {
        // Remembered because Undo must not delete the earlier program that a failed write left in
        // place.
        m_failed = !OsPatch(m_path, m_data, m_bytes, 0);
        return !m_failed;
    }
    void Undo () override {
        if (m_failed)
            return;    // nothing of ours to delete
        // The handle has to go first: it was opened without delete sharing, so DeleteFileW would
        // fail while it is open.
        LetGo();
        if (DeleteFileW(m_path))
            return;
        // Windows does not delete the file of a running program. If that program is this process,
        // the batch takes over; a file locked by someone else stays.
        wchar_t self[MAX_PATH];
        PathGetExePath(self, ARRSIZE(self));
        if (SameWide(self, m_path))
            InstallScheduleSelfDelete(m_path, INSTALL_SELF_DELETE_TRIES);
    }
    // May be called more than once: Undo lets go of the handle and the destructor calls this
    // again.
    void LetGo () {
        if (m_held != INVALID_HANDLE_VALUE)
            CloseHandle(m_held);
        m_held = INVALID_HANDLE_VALUE;
    }
    wchar_t      m_path[MAX_PATH];
    const void * m_data;
    unsigned     m_bytes;
    // False until a Do fails, so an uninstall, which calls no Do, does delete the file.
    bool         m_failed = false;
    // Set by InstallUninstall right after the list is built; from then on this action closes the
    // handle.
    HANDLE       m_held = INVALID_HANDLE_VALUE;   // an uninstall's checked program, until it is deleted
};

// Actions that talk to the shell's objects hold COM for their lifetime.
class CComAction : public CInstallAction {
public:
    // S_FALSE, for COM already started on this thread, counts as success and needs its
    // CoUninitialize too; a real failure must not be balanced. Construct and destroy these actions
    // on the same thread.
    explicit CComAction (unsigned flags) : CInstallAction(flags) { m_com = SUCCEEDED(CoInitialize(nullptr)); }
    ~CComAction () override {
        if (m_com)
            CoUninitialize();
    }
    bool m_com;
};

// Only the file interface obtained here is released; the object stays the caller's.
bool SaveAs (IUnknown * object, const wchar_t path[]) {
    IPersistFile * file = nullptr;
    if (FAILED(object->QueryInterface(IID_IPersistFile, (void **)&file)))
        return false;
    bool ok = SUCCEEDED(file->Save(path, TRUE));
    file->Release();
    return ok;
}

class CShortcutAction : public CComAction {
public:
    // The file is folder\name.lnk. The target and arguments are narrowed because the ANSI shell
    // link is used; null arguments become an empty string, which Do leaves unset.
    CShortcutAction (unsigned flags, const wchar_t folder[], const wchar_t name[], const wchar_t target[],
                     const wchar_t arguments[]) : CComAction(flags) {
        StrCopy(m_folder, folder, ARRSIZE(m_folder));
        JoinPath(m_path, ARRSIZE(m_path), folder, name);
        StrCat(m_path, L".lnk", ARRSIZE(m_path));
        OsWideToAnsi(m_target, target, sizeof(m_target));
        OsWideToAnsi(m_arguments, arguments ? arguments : L"", sizeof(m_arguments));
    }
    bool Do () override {
        IShellLinkA * link = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void **)&link)))
            return false;
        // The chain stops at the first failure, so a link without its target or arguments is not
        // saved.
        bool ok = SUCCEEDED(link->SetPath(m_target))
            && (!m_arguments[0] || SUCCEEDED(link->SetArguments(m_arguments)))
            && SaveAs(link, m_path);
        link->Release();
        // Names the folder rather than the file, and only after the link has been saved.
        if (ok && (m_flags & ACTION_NOTIFY))
            SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, m_folder, nullptr);
        return ok;
    }
    void Undo () override { DeleteFileW(m_path); }
    wchar_t m_folder[MAX_PATH];
    wchar_t m_path[MAX_PATH];
    char    m_target[MAX_PATH * 2];
    char    m_arguments[MAX_PATH];
};

class CWebShortcutAction : public CComAction {
public:
    CWebShortcutAction (unsigned flags, const wchar_t folder[], const wchar_t name[], const char url[])
        : CComAction(flags), m_url(url) {
        // The file is folder\name.url, the form the shell opens as an Internet shortcut.
        JoinPath(m_path, ARRSIZE(m_path), folder, name);
        StrCat(m_path, L".url", ARRSIZE(m_path));
    }
    bool Do () override {
        IUniformResourceLocatorA * locator = nullptr;
        if (FAILED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER, IID_IUniformResourceLocatorA,
                (void **)&locator)))
            return false;
        bool ok = SUCCEEDED(locator->SetURL(m_url, 0)) && SaveAs(locator, m_path);
        locator->Release();
        return ok;
    }
    void Undo () override { DeleteFileW(m_path); }
    wchar_t      m_path[MAX_PATH];
    // Not copied. The callers pass texts from InstallGetString, which the owner of the strings
    // keeps alive.
    const char * m_url;
};

// Matters for Undo alone: it stands in the list for files the program made later, which the
// install itself did not write.
class CDeleteFilesAction : public CInstallAction {
public:
    CDeleteFilesAction (unsigned flags, const wchar_t pattern[]) : CInstallAction(flags) {
        StrCopy(m_pattern, pattern, ARRSIZE(m_pattern));
    }
    bool Do () override { return true; }
    void Undo () override {
        TArray<PathFindEntry> found;
        // Folders that match the pattern are not collected, and a file that cannot be deleted is
        // passed over without a message.
        PathFindFiles(&found, m_pattern, PATH_FIND_FILES);
        for (unsigned i = 0; i < found.Count(); ++i)
            DeleteFileW(found[i].path);
    }
    wchar_t m_pattern[MAX_PATH];
};

class CRegistryAction : public CInstallAction {
public:
    // An empty value name makes an action for the key alone: Do creates the key and writes nothing
    // into it.
    CRegistryAction (unsigned flags, HKEY root, const wchar_t key[], const wchar_t value[])
        : CInstallAction(flags), m_root(root) {
        StrCopy(m_key, key, ARRSIZE(m_key));
        StrCopy(m_value, value, ARRSIZE(m_value));
    }
    bool Do () override {
        if (RootFails(m_root))
            return false;
        // Creates the key if it is missing and opens it otherwise, so several actions can write
        // their values into one key in any order.
        HOsRegKey key = OsRegCreateKey(m_root, m_key, KEY_ALL_ACCESS);
        if (!key)
            return false;
        bool ok = !m_value[0] || Write(key);
        OsRegCloseKey(key);
        return ok;
    }
    void Undo () override {
        if (m_value[0]) {
            HOsRegKey key = OsRegOpenKey(m_root, m_key, KEY_ALL_ACCESS);
            OsRegDeleteValue(key, m_value);
            OsRegCloseKey(key);
        }
        // Actions that share a key each ask for its deletion after removing their own value, so
        // none has to know whether it is the last.
        OsRegDeleteKey(m_root, m_key);
    }
    virtual bool Write (HOsRegKey key) = 0;
    HKEY    m_root;
    wchar_t m_key[KEY_CHARS];
    wchar_t m_value[64];
};

class CRegStringAction : public CRegistryAction {
public:
    CRegStringAction (unsigned flags, HKEY root, const wchar_t key[], const wchar_t value[], const wchar_t string[])
        : CRegistryAction(flags, root, key, value) {
        StrCopy(m_string, string, ARRSIZE(m_string));
    }
    bool Write (HOsRegKey key) override {
        return RegSetValueExW(key, m_value, 0, REG_SZ, (const BYTE *)m_string, StrBytes(m_string)) == ERROR_SUCCESS;
    }
    // Longer than a path, so that the uninstall command with its quotes and switch fits.
    wchar_t m_string[MAX_PATH + 32];
};

class CRegNumberAction : public CRegistryAction {
public:
    CRegNumberAction (unsigned flags, HKEY root, const wchar_t key[], const wchar_t value[], unsigned number)
        : CRegistryAction(flags, root, key, value), m_number(number) {}
    bool Write (HOsRegKey key) override {
        DWORD data = m_number;
        return RegSetValueExW(key, m_value, 0, REG_DWORD, (const BYTE *)&data, sizeof(data)) == ERROR_SUCCESS;
    }
    unsigned m_number;
};

// Do has nothing to add, so the action matters for Undo, which takes the game out by the id given
// to InstallInit. Where the object cannot be created, Undo does nothing.
class CGameExplorerRemoval : public CComAction {
public:
    explicit CGameExplorerRemoval (unsigned flags) : CComAction(flags) {}
    bool Do () override { return true; }
    void Undo () override {
        IGameExplorer * explorer = nullptr;
        if (FAILED(CoCreateInstance(CLSID_GAME_EXPLORER, nullptr, CLSCTX_INPROC_SERVER, IID_GAME_EXPLORER,
                (void **)&explorer)))
            return;
        explorer->RemoveGame(s_gameId);
        explorer->Release();
    }
};

//============================================================================
// Building the list
//============================================================================

const wchar_t * Str (unsigned index, wchar_t buffer[], unsigned chars) {
    // Returns the buffer so that the call can stand as an argument; the text lasts as long as that
    // buffer.
    OsAnsiToWide(buffer, InstallGetString(index), chars);
    return buffer;
}

// The pair covers both kinds of installation. The machine-wide one comes first and so gets the
// first try; once a family is settled, the other half of each pair is skipped.
void AddBothRoots (CInstallActionList * list, unsigned extraFlags, const wchar_t key[], const wchar_t value[],
                   const wchar_t string[]) {
    list->Add(new CRegStringAction(ACTION_MACHINE | extraFlags, HKEY_LOCAL_MACHINE, key, value, string));
    list->Add(new CRegStringAction(ACTION_USER | extraFlags, HKEY_CURRENT_USER, key, value, string));
}

bool MediaCenterPresent () {
    int forced = s_mediaCenter;
    return forced >= 0 ? forced != 0 : GetSystemMetrics(SM_MEDIACENTER) != 0;
}

// A picture for the media shell's program list: a tiny grey baseline JPEG.
const unsigned char MEDIA_CENTER_PICTURE[] = {
    0xFF,0xD8,0xFF,0xDB,0x00,0x43,0x00,0x08,0x06,0x06,0x07,0x06,0x05,0x08,0x07,0x07,0x07,0x09,0x09,0x08,0x0A,0x0C,
    0x14,0x0D,0x0C,0x0B,0x0B,0x0C,0x19,0x12,0x13,0x0F,0x14,0x1D,0x1A,0x1F,0x1E,0x1D,0x1A,0x1C,0x1C,0x20,0x24,0x2E,
    0x27,0x20,0x22,0x2C,0x23,0x1C,0x1C,0x28,0x37,0x29,0x2C,0x30,0x31,0x34,0x34,0x34,0x1F,0x27,0x39,0x3D,0x38,0x32,
    0x3C,0x2E,0x33,0x34,0x32,0xFF,0xC0,0x00,0x0B,0x08,0x00,0x01,0x00,0x01,0x01,0x01,0x11,0x00,0xFF,0xC4,0x00,0x14,
    0x00,0x01,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x09,0xFF,0xC4,
    0x00,0x14,0x10,0x01,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0xFF,0xDA,
    0x00,0x08,0x01,0x01,0x00,0x00,0x3F,0x00,0x2A,0x9F,0xFF,0xD9,
};

// InstallBuildActions calls this only for a list without image bytes, as an uninstall builds it:
// the entries are there to be undone. The folder and file names must match those on disk for Undo
// to find them.
void AddShellGameEntries (CInstallActionList * list, const wchar_t program[], const wchar_t programFolder[]) {
    wchar_t web[MAX_PATH], support[MAX_PATH];
    Str(INSTALL_STR_WEB_SITE_NAME, web, ARRSIZE(web));
    Str(INSTALL_STR_SUPPORT_NAME, support, ARRSIZE(support));
    wchar_t webUrl[MAX_PATH], supportUrl[MAX_PATH];
    Str(INSTALL_STR_WEB_SITE_URL, webUrl, ARRSIZE(webUrl));
    Str(INSTALL_STR_SUPPORT_URL, supportUrl, ARRSIZE(supportUrl));
    const struct { int csidl; unsigned flags; } rows[] = {
        { CSIDL_COMMON_APPDATA, ACTION_MACHINE | ACTION_OPTIONAL | ACTION_NOTIFY },
        { CSIDL_LOCAL_APPDATA,  ACTION_USER | ACTION_OPTIONAL | ACTION_NOTIFY },
    };
    for (const auto & row : rows) {
        wchar_t base[MAX_PATH];
        // A folder this system does not have drops its whole row of entries instead of failing the
        // list.
        if (!InstallGetSpecialFolder(row.csidl, ARRSIZE(base), base))
            continue;
        StrCat(base, L"\\Microsoft\\Windows\\GameExplorer\\", ARRSIZE(base));
        StrCat(base, s_gameIdText, ARRSIZE(base));
        // Added before the task folders, so on the way back the game is taken out after they are
        // gone.
        if (IsVistaOrLater())
            list->Add(new CGameExplorerRemoval(row.flags));
        const struct { const wchar_t * sub; const wchar_t * name; const wchar_t * target; } tasks[] = {
            { L"%s\\PlayTasks\\0\\", L"Play", program },
            { L"%s\\SupportTasks\\0\\", web, webUrl },
            { L"%s\\SupportTasks\\1\\", support, supportUrl },
        };
        for (const auto & task : tasks) {
            wchar_t folder[MAX_PATH];
            // Gives for example base\SupportTasks\1\; JoinPath sees the closing backslash and adds
            // no second one.
            StrPrintf(folder, ARRSIZE(folder), task.sub, base);
            // The folder comes before the shortcut in it, so Undo deletes the shortcut first and
            // finds the folder empty.
            list->Add(new CFolderAction(row.flags, folder, false));
            list->Add(new CShortcutAction(row.flags, folder, task.name, task.target, nullptr));
        }
    }

    if (MediaCenterPresent()) {
        const unsigned flags = ACTION_MACHINE | ACTION_OPTIONAL;
        wchar_t folder[MAX_PATH];
        bool vista = IsVistaOrLater();
        // Vista and later keep these entries in the common application data, older systems in the
        // common start menu.
        if (InstallGetSpecialFolder(vista ? CSIDL_COMMON_APPDATA : CSIDL_COMMON_STARTMENU, ARRSIZE(folder), folder)) {
            StrCat(folder, vista ? L"\\Media Center Programs"
                : L"\\Programs\\Accessories\\Media Center\\Media Center Programs", ARRSIZE(folder));
            list->Add(new CFolderAction(flags, folder, false));
            // This shortcut lies in the program's own folder, not the media shell's; the
            // description below names it as the command to run.
            list->Add(new CShortcutAction(flags, programFolder, s_gameName, program, L"-mce"));
            wchar_t shortcut[MAX_PATH];
            JoinPath(shortcut, ARRSIZE(shortcut), programFolder, s_gameName);
            StrCat(shortcut, L".lnk", ARRSIZE(shortcut));
            char shortcutA[MAX_PATH];
            OsWideToAnsi(shortcutA, shortcut, sizeof(shortcutA));
            const char * name = InstallGetString(INSTALL_STR_GAME_NAME);
            // Static because CFileAction keeps only the pointer, which has to outlive this
            // function. A second call rewrites the text that earlier actions point to.
            static char s_description[MCL_CHARS];
            StrPrintfA(s_description, sizeof(s_description),
                "<application\r\n\tTitle = \"%s\"\r\n\tID = \"\"\r\n\tRun = \"%s\"\r\n\tBGColor = \"RGB(0,0,0)\" \r\n"
                "\tName = \"%s\"\r\n\tCompanyName = \"Tolvaren\"\r\n\tStartImage = \"%s.jpg\" \r\n"
                "\tThumbnailImage = \"%s.jpg\" \r\n\tSharedViewport = \"\"\r\n\tNowPlayingDirective = \"\"\r\n>\r\n"
                "    <capabilitiesRequired\r\n        directX=\"True\"\r\n        audio=\"False\"\r\n"
                "        video=\"False\"\r\n        intensiveRendering=\"True\"\r\n        console=\"False\"\r\n"
                "    />\r\n</application>\r\n", name, shortcutA, name, name, name);
            wchar_t file[MAX_PATH];
            StrPrintf(file, ARRSIZE(file), L"%s\\%s.mcl", folder, s_gameName);
            // The length leaves the terminator out of the file.
            list->Add(new CFileAction(flags, file, s_description, StrLenA(s_description)));
            StrPrintf(file, ARRSIZE(file), L"%s\\%s.jpg", folder, s_gameName);
            list->Add(new CFileAction(flags, file, MEDIA_CENTER_PICTURE, sizeof(MEDIA_CENTER_PICTURE)));
        }
    }

    // Before Vista there is no Game Explorer; these values record the game for a later upgrade of
    // Windows instead. Each family has its own root and key.
    if (!IsVistaOrLater()) {
        wchar_t machineKey[KEY_CHARS], userKey[KEY_CHARS];
        StrPrintf(machineKey, ARRSIZE(machineKey), L"%s\\%s", UPGRADE_KEY_MACHINE, s_gameIdText);
        StrPrintf(userKey, ARRSIZE(userKey), L"%s\\%s", UPGRADE_KEY_USER, s_gameIdText);
        list->Add(new CRegStringAction(ACTION_MACHINE, HKEY_LOCAL_MACHINE, machineKey, L"GDFBinaryPath", program));
        list->Add(new CRegStringAction(ACTION_MACHINE, HKEY_LOCAL_MACHINE, machineKey, L"GameInstallPath", programFolder));
        list->Add(new CRegStringAction(ACTION_USER, HKEY_CURRENT_USER, userKey, L"GDFBinaryPath", program));
        list->Add(new CRegStringAction(ACTION_USER, HKEY_CURRENT_USER, userKey, L"GameInstallPath", programFolder));
    }
}

void AddShortcuts (CInstallActionList * list, const wchar_t program[]) {
    struct Row { int csidl; unsigned flags; bool group; };
    // The machine row stands before the user row of the same kind, the order AddBothRoots uses
    // too.
    const Row nt[] = {
        { CSIDL_COMMON_PROGRAMS, ACTION_MACHINE | ACTION_OPTIONAL, true },
        { CSIDL_PROGRAMS, ACTION_USER | ACTION_OPTIONAL, true },
        { CSIDL_COMMON_DESKTOPDIRECTORY, ACTION_MACHINE | ACTION_OPTIONAL | ACTION_NOTIFY, false },
        { CSIDL_DESKTOPDIRECTORY, ACTION_USER | ACTION_OPTIONAL | ACTION_NOTIFY, false },
    };
    // Windows 9x has no common folders here, so the plain ones stand for the machine-wide family.
    const Row w9x[] = {
        { CSIDL_PROGRAMS, ACTION_MACHINE | ACTION_OPTIONAL, true },
        { CSIDL_DESKTOPDIRECTORY, ACTION_MACHINE | ACTION_OPTIONAL | ACTION_NOTIFY, false },
    };
    bool old = IsWindows9x();
    const Row * rows = old ? w9x : nt;
    unsigned count   = old ? ARRSIZE(w9x) : ARRSIZE(nt);
    wchar_t web[MAX_PATH], support[MAX_PATH];
    Str(INSTALL_STR_WEB_SITE_NAME, web, ARRSIZE(web));
    Str(INSTALL_STR_SUPPORT_NAME, support, ARRSIZE(support));
    for (unsigned i = 0; i < count; ++i) {
        wchar_t folder[MAX_PATH];
        if (!InstallGetSpecialFolder(rows[i].csidl, ARRSIZE(folder), folder))
            continue;
        // A group row gets a subfolder with the game's name; the desktop rows put the shortcut
        // straight into the folder.
        if (rows[i].group)
            JoinPath(folder, ARRSIZE(folder), folder, s_gameName);
        // Kept: neither the desktop nor the menu group is removed by Undo, only the shortcuts in
        // them.
        list->Add(new CFolderAction(rows[i].flags, folder, true));
        list->Add(new CShortcutAction(rows[i].flags, folder, s_gameName, program, nullptr));
        if (rows[i].group) {
            list->Add(new CWebShortcutAction(rows[i].flags, folder, web, InstallGetString(INSTALL_STR_WEB_SITE_URL)));
            list->Add(new CWebShortcutAction(rows[i].flags, folder, support, InstallGetString(INSTALL_STR_SUPPORT_URL)));
        }
    }
}

// The list's program-file action is returned.
CProgramFileAction * InstallBuildActions (CInstallActionList * list, const wchar_t program[], const wchar_t file[],
                                          const void * data, unsigned bytes) {
    // "program" is the path that gets registered and "file" the one the image is written to. They
    // differ only when the running program installs over itself.
    wchar_t folder[MAX_PATH];
    GetFolderOf(folder, ARRSIZE(folder), program);
    // First in the list, so it is undone last, when the files in the folder are gone.
    list->Add(new CFolderAction(0, folder, false));
    CProgramFileAction * programFile = new CProgramFileAction(0, file, data, bytes);
    list->Add(programFile);
    // The first actions with a family, so they settle it. If the machine root cannot be written,
    // state becomes ACTION_USER, and the later machine-wide actions are skipped.
    AddBothRoots(list, 0, MAKER_KEY, L"", L"");
    // "Path" is what ReadInstallPath and InstalledRoot look for: without it the program does not
    // count as installed.
    AddBothRoots(list, 0, s_registryFolder, L"Path", program);
    wchar_t self[MAX_PATH];
    PathGetExePath(self, ARRSIZE(self));
    // Records which program file did the installing.
    AddBothRoots(list, 0, s_registryFolder, L"Src", self);
    if (!bytes)
        AddShellGameEntries(list, program, folder);
    AddShortcuts(list, program);
    wchar_t name[MAX_PATH], uninstall[MAX_PATH + 16];
    AddBothRoots(list, 0, s_uninstallKey, L"", L"");
    AddBothRoots(list, 0, s_uninstallKey, L"DisplayName", Str(INSTALL_STR_GAME_NAME, name, ARRSIZE(name)));
    // The quotes keep a path with blanks in one piece. They add 13 characters with the switch,
    // which the 16 extra in the buffer hold.
    StrPrintf(uninstall, ARRSIZE(uninstall), L"\"%s\" -uninstall", program);
    AddBothRoots(list, 0, s_uninstallKey, L"UninstallString", uninstall);
    // Without data the list is for an uninstall. These actions stand at the tail, so the data,
    // temporary and log files are deleted before the folder is tried.
    if (!data) {
        wchar_t pattern[MAX_PATH];
        ReplaceExtension(pattern, ARRSIZE(pattern), program, L".dat");
        list->Add(new CDeleteFilesAction(0, pattern));
        ReplaceExtension(pattern, ARRSIZE(pattern), program, L".tmp");
        list->Add(new CDeleteFilesAction(0, pattern));
        JoinPath(pattern, ARRSIZE(pattern), folder, L"*.log");
        list->Add(new CDeleteFilesAction(0, pattern));
    }
    return programFile;
}

// With state 0 nothing is skipped. With ACTION_USER set, actions of family 1 are, and the other
// way round; actions without a family run in both cases.
bool SkippedBy (unsigned state, const CInstallAction * action) {
    unsigned family = action->Family();
    return (family == ACTION_USER && (state & ACTION_MACHINE)) || (family == ACTION_MACHINE && (state & ACTION_USER));
}

// Undoes from action back to the head, skipping the family not chosen.
void UndoFrom (CInstallActionList * list, CInstallAction * action, unsigned state) {
    // Starts with the given action itself and includes optional ones. A null action, as from an
    // empty list, undoes nothing.
    for (; action; action = list->m_list.Prev(action)) {
        if (!SkippedBy(state, action))
            action->Undo();
    }
}

int MessageBoxFor (HWND owner, const char text[], const char caption[], unsigned type) {
    // Tests replace the message box here, so that no window waits for an answer.
    if (InstallMessageBoxHook hook = s_messageBoxHook)
        return hook(owner, text, caption, type);
    return MessageBoxA(owner, text, caption, type);
}

} // namespace

int InstallShowMessage (HWND__ * owner, const char text[], const char caption[], unsigned type) {
    return MessageBoxFor(owner, text, caption, type);
}

//============================================================================
// Interface
//============================================================================

void InstallInit (const char * const strings[INSTALL_STRINGS], const GUID & gameId) {
    ASSERT(!s_registryFolder[0]);
    // Only the pointers are kept, so the texts have to stay valid for as long as this module is
    // used.
    for (unsigned i = 0; i < INSTALL_STRINGS; ++i)
        s_installStrings[i] = strings[i];
    OsAnsiToWide(s_gameName, strings[INSTALL_STR_GAME_NAME], ARRSIZE(s_gameName));
    s_gameId = gameId;
    // Written with braces; the text serves as a folder name and as a registry key name.
    StringFromGUID2(gameId, s_gameIdText, ARRSIZE(s_gameIdText));
    StrPrintf(s_uninstallKey, ARRSIZE(s_uninstallKey), L"%s%s", UNINSTALL_KEY, ProgramGetName());
    // Written last: a filled program key is what CheckInit takes as proof that the other values
    // are ready.
    StrPrintf(s_registryFolder, ARRSIZE(s_registryFolder), L"%s%s", MAKER_KEY, ProgramGetName());
}

const char * InstallGetString (unsigned index) {
    ASSERT(index < INSTALL_STRINGS);   // index < arrsize(s_installStrings)
    CheckInit();
    return s_installStrings[index];
}

const wchar_t * IInStrGetLocalizedGameName () {
    // Empty before InstallInit, since there is no CheckInit here.
    return s_gameName;
}

namespace {

void ReadProgramString (const wchar_t value[], unsigned chars, wchar_t out[], unsigned * foundIn) {
    CheckInit();
    out[0] = 0;
    const HKEY roots[] = { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
    // The per-user key wins; the machine-wide one is read only when the first gave an empty
    // string. With neither, out stays empty and foundIn keeps the caller's value.
    for (unsigned i = 0; i < ARRSIZE(roots) && !out[0]; ++i) {
        HOsRegKey key = OsRegOpenKey(roots[i], s_registryFolder, KEY_READ);
        OsRegReadString(key, value, chars, out);
        OsRegCloseKey(key);
        // Index 0 is the current user and 1 the machine. The result is the same bit that SkippedBy
        // compares.
        if (out[0] && foundIn)
            *foundIn = i ? ACTION_MACHINE : ACTION_USER;
    }
}

// Uninstalling deletes by patterns built from "Path": only the path of one file counts,
// never a folder, a wildcard or a stream name that would reach other files. A missing
// file still counts: its folder may hold what is left of the installation.
bool IsFilePath (const wchar_t path[]) {
    // A path that ends in a separator has no name, and "." or ".." would name a folder.
    const wchar_t * name = PathGetFileName(path);
    if (!*name || !StrCmp(name, L".") || !StrCmp(name, L".."))
        return false;
    for (const wchar_t * ch = path; *ch; ++ch) {
        // A colon may stand only at index 1, after the drive letter: "C:\a.exe" passes, while
        // "C:\a.exe:x" would name a stream and is refused.
        if (StrChr(L"*?\"<>|", *ch) || (*ch == L':' && ch != path + 1) || *ch < L' ')
            return false;
    }
    DWORD attributes = GetFileAttributesW(path);
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "Path" made canonical; 0 with out empty when absent or not the absolute path of a file.
int ReadInstallPath (unsigned chars, wchar_t out[], unsigned * foundIn) {
    wchar_t raw[MAX_PATH];
    ReadProgramString(L"Path", ARRSIZE(raw), raw, foundIn);
    out[0] = 0;
    // The order matters: relative paths are refused while still raw, and the file check runs on
    // the canonical form, where ".." parts have been resolved. foundIn may be set even when the
    // path is refused, so it counts only with a result of 1.
    if (!raw[0] || PathIsRelative(raw) || !PathFromString(out, raw, chars) || !IsFilePath(out)) {
        out[0] = 0;
        return 0;
    }
    return 1;
}

// The root whose program key holds "Path": the per-user one first; null when neither.
HKEY InstalledRoot () {
    // Takes any "Path" that is not empty, without the checks of ReadInstallPath: it only decides
    // which root receives new values.
    const HKEY roots[] = { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
    for (HKEY root : roots) {
        HOsRegKey key = OsRegOpenKey(root, s_registryFolder, KEY_READ);
        wchar_t path[MAX_PATH];
        OsRegReadString(key, L"Path", ARRSIZE(path), path);
        OsRegCloseKey(key);
        if (path[0])
            return root;
    }
    return nullptr;
}

void WriteInstalled (const wchar_t value[], const wchar_t * string, unsigned number) {
    CheckInit();
    HKEY root = InstalledRoot();
    // Without an installation nothing is written, and the caller is not told.
    if (!root)
        return;
    HOsRegKey key = OsRegOpenKey(root, s_registryFolder, KEY_ALL_ACCESS);
    // A null string selects the number; otherwise the number is ignored.
    if (string)
        OsRegWriteString(key, value, string);
    else
        OsRegWriteDword(key, value, number);
    OsRegCloseKey(key);
}

} // namespace

int InstallGetPath (unsigned chars, wchar_t out[]) {
    return ReadInstallPath(chars, out, nullptr);
}

void InstallGetDiscPath (wchar_t out[], unsigned chars) {
    // Unlike "Path" this comes back as stored, neither made canonical nor checked; empty when
    // absent.
    ReadProgramString(L"CD", chars, out, nullptr);
}

int InstallGetTerritory () {
    CheckInit();
    const HKEY roots[] = { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
    for (HKEY root : roots) {
        HOsRegKey key = OsRegOpenKey(root, s_registryFolder, KEY_READ);
        unsigned territory = 0;
        int found = OsRegReadDword(key, L"Territory", &territory);
        OsRegCloseKey(key);
        // The flag decides, not the value, so a stored 0 is a real answer. The result is -1 when
        // neither root holds the value.
        if (found)
            return (int)territory;
    }
    return -1;
}

void InstallSetTerritory (int territory) {
    WriteInstalled(L"Territory", nullptr, (unsigned)territory);
}

void InstallSetChapter (unsigned chapter) {
    wchar_t name[32];
    // Chapter 3 becomes the value "Chapter 3" with the string "1"; each chapter has a value of its
    // own, so setting one leaves the others.
    StrPrintf(name, ARRSIZE(name), L"%s %d", L"Chapter", (int)chapter);
    WriteInstalled(name, L"1", 0);
}

void InstallGetUserDataPath (wchar_t out[], unsigned chars) {
    ASSERT(out);
    ASSERT(chars);
    CheckInit();
    // Older systems keep the user's data beside the program; from Vista on it goes into a folder
    // with the game's name under the personal folder.
    if (!IsVistaOrLater()) {
        wchar_t self[MAX_PATH];
        PathGetExePath(self, ARRSIZE(self));
        GetFolderOf(out, chars, self);
        return;
    }
    if (PathGetPersonalDir(out, chars))
        JoinPath(out, chars, out, IInStrGetLocalizedGameName());
}

// Returns 1 with the path, or 0 with out empty. The wide call is tried on NT, the narrow one on
// Windows 9x, and an older shell call serves as the fallback.
int InstallGetSpecialFolder (int csidl, unsigned chars, wchar_t out[]) {
    out[0] = 0;
    wchar_t path[MAX_PATH] = L"";
    typedef HRESULT (WINAPI * GetFolderPathW) (HWND, int, HANDLE, DWORD, LPWSTR);
    typedef HRESULT (WINAPI * GetFolderPathA) (HWND, int, HANDLE, DWORD, LPSTR);
    bool found = false;
    // Loaded at run time, so the program also starts on systems without this library.
    if (HMODULE library = LoadLibraryW(L"shfolder.dll")) {
        if (IsWindows9x()) {
            GetFolderPathA get = (GetFolderPathA)(void (*)(void))GetProcAddress(library, "SHGetFolderPathA");
            char narrow[MAX_PATH];
            // The CREATE flag makes the folder if it is missing, so asking for a path can change
            // the disk.
            if (get && SUCCEEDED(get(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, narrow))) {
                OsAnsiToWide(path, narrow, ARRSIZE(path));
                found = true;
            }
        }
        else {
            GetFolderPathW get = (GetFolderPathW)(void (*)(void))GetProcAddress(library, "SHGetFolderPathW");
            found = get && SUCCEEDED(get(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, 0, path));
        }
        FreeLibrary(library);
    }
    // Reached when the library or its function is missing, or the call failed. This way does not
    // create the folder, and it gives a narrow path.
    if (!found) {
        LPITEMIDLIST items = nullptr;
        if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, csidl, &items))) {
            char narrow[MAX_PATH];
            if (SHGetPathFromIDListA(items, narrow)) {
                OsAnsiToWide(path, narrow, ARRSIZE(path));
                found = true;
            }
            IMalloc * malloc = nullptr;
            if (SUCCEEDED(SHGetMalloc(&malloc))) {
                // The item list was allocated by the shell, so it has to go back through the
                // shell's own allocator.
                malloc->Free(items);
                malloc->Release();
            }
        }
    }
    if (!found || !path[0])
        return 0;
    StrCopy(out, path, chars);
    return 1;
}

//============================================================================
// Admin rights
//============================================================================

#if defined(VD_TEST_BUILD)
void InstallSetAdminRightsForTest (int rights) {
    // A negative value returns to the real check.
    s_adminOverride = rights;
}

void InstallSetProgramKeyForTest (const wchar_t name[]) {
    CheckInit();
    // Null restores the real key. The uninstall key is left alone, so it does not follow the test
    // name.
    StrPrintf(s_registryFolder, ARRSIZE(s_registryFolder), L"%s%s", MAKER_KEY, name ? name : ProgramGetName());
}
#endif

// Depends on its arguments alone, so any system can be tried out. For a non-member with an .exe,
// version 6.1 with enableLua 0 is refused, while 6.1 with enableLua 1 and 6.2 with either value
// are relaunched.
int InstallAdminDecision (unsigned major, unsigned minor, bool member, unsigned enableLua, bool exeExtension) {
    if (major < VISTA_MAJOR || member)
        return INSTALL_ADMIN_YES;
    if ((enableLua || minor >= 2) && exeExtension)
        return INSTALL_ADMIN_RELAUNCH;
    return INSTALL_ADMIN_REFUSED;
}

int InstallHasAdminRights () {
    int forced = s_adminOverride;
    if (forced >= 0)
        return forced != 0;
    DWORD version = GetVersion();
    // The low byte of the low word is the major number and its high byte the minor: 0x0106 is 6.1.
    unsigned major = LOBYTE(LOWORD(version)), minor = HIBYTE(LOWORD(version));
    if (major < VISTA_MAJOR)
        return 1;

    HMODULE advapi = LoadLibraryW(L"Advapi32.dll");
    if (!advapi)
        advapi = LoadLibraryW(L"Advapi.dll");
    if (!advapi)
        return 1;
    typedef BOOL (WINAPI * CheckTokenMembershipFn) (HANDLE, PSID, PBOOL);
    CheckTokenMembershipFn check = (CheckTokenMembershipFn)(void (*)(void))GetProcAddress(advapi, "CheckTokenMembership");
    BOOL member = FALSE;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
            &administrators)) {
        LogMsg(2, "AllocateAndInitializeSid failed: %#x", (unsigned)GetLastError());
    }
    else {
        // A null token means the one the calling thread runs with. Under UAC an administrator's
        // filtered token does not count as a member, which is the case the relaunch is for. A
        // missing function ends as "not a member".
        if (!check || !check(nullptr, administrators, &member)) {
            LogMsg(2, "Failed to check if member of the Administrators group: %#x", (unsigned)GetLastError());
            member = FALSE;
        }
        FreeSid(administrators);
    }
    FreeLibrary(advapi);

    // Stays 0 when the policy cannot be read, which counts as UAC switched off. A member skips the
    // lookup, as the decision does not need it.
    unsigned lua = 0;
    if (!member) {
        HKEY key = nullptr;
        LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, POLICIES_KEY, 0, KEY_READ, &key);
        if (result != ERROR_SUCCESS) {
            LogMsg(0, "Failed to open registry key (%u): %S", (unsigned)result, POLICIES_KEY);
        }
        else {
            DWORD type = 0, data = 0, bytes = sizeof(data);
            result = RegQueryValueExW(key, L"EnableLUA", nullptr, &type, (BYTE *)&data, &bytes);
            if (result != ERROR_SUCCESS || type != REG_DWORD)
                LogMsg(0, "Failed to read registry value(%u): %s", (unsigned)result, "EnableLUA");
            else
                lua = data;
            RegCloseKey(key);
        }
    }
    wchar_t self[MAX_PATH];
    PathGetExePath(self, ARRSIZE(self));
    switch (InstallAdminDecision(major, minor, member != FALSE, lua, !StrCmpI(PathGetExt(self), L".exe"))) {
        case INSTALL_ADMIN_YES:
            return 1;
        case INSTALL_ADMIN_RELAUNCH:
            // Only noted here: the caller sees 0 and has to ask InstallIsRelaunchWanted before it
            // gives up.
            s_relaunchWanted = true;
            return 0;
        default:
            // The refusal is the one outcome shown to the user, and it needs the texts from
            // InstallInit.
            MessageBoxFor(nullptr, InstallGetString(INSTALL_STR_CREATE_FAILED), InstallGetString(INSTALL_STR_GAME_NAME),
                MB_ICONERROR);
            return 0;
    }
}

// Returns a pointer into the line, past the program's name: "C:\Program Files\a.exe" in quotes
// followed by -x gives -x. A line with nothing after the name gives the empty string at its end.
const wchar_t * InstallCommandArguments (const wchar_t line[]) {
    const wchar_t delimiters[] = L" \"\t\r\n\x1A";
    // Leading blanks and control characters go, but a quote stops the loop, because it decides how
    // the name is read.
    while (*line && StrChr(delimiters, *line) && *line != L'"')
        ++line;
    if (*line == L'"') {
        // A quoted program path keeps its blanks ("C:\Program Files\...").
        const wchar_t * close = StrChr(line + 1, L'"');
        // Without a closing quote the whole rest is taken as the name, and no arguments are left.
        line = close ? close + 1 : line + StrLen(line);
    }
    else {
        while (*line && !StrChr(delimiters, *line))
            ++line;
    }
    while (*line == L' ')
        ++line;
    return line;
}

bool InstallIsRelaunchWanted () {
    return s_relaunchWanted;
}

void InstallRelaunchElevated () {
    wchar_t self[MAX_PATH];
    PathGetExePath(self, ARRSIZE(self));
    // Does nothing unless InstallHasAdminRights has asked for the relaunch.
    if (!s_relaunchWanted || !self[0])
        return;
    // The new process gets this one's arguments without the program name, which lpFile supplies.
    const wchar_t * line = InstallCommandArguments(GetCommandLineW());
    SHELLEXECUTEINFOW cmd = {};
    cmd.cbSize       = sizeof(cmd);
    cmd.fMask        = SEE_MASK_UNICODE;
    // The verb that makes Windows ask for elevation.
    cmd.lpVerb       = L"runas";
    cmd.lpFile       = self;
    cmd.lpParameters = line;
    cmd.nShow        = SW_SHOWNORMAL;
    // The result is not looked at, even if the user declines, and this process runs on; ending it
    // is the caller's part.
    InstallShellExecute(&cmd);
}

void InstallStartMediaCenter () {
    if (!MediaCenterPresent())
        return;
    wchar_t shell[MAX_PATH];
    // A failed expansion gives 0. The file test keeps systems that report the media shell but lack
    // its program from getting an error window.
    if (!ExpandEnvironmentStringsW(L"%SystemRoot%\\ehome\\ehshell.exe", shell, ARRSIZE(shell)) || !PathIsFile(shell))
        return;
    ShellExecuteW(nullptr, L"open", shell, nullptr, nullptr, SW_SHOWNORMAL);
}

// The caller always passes the wide structure. NT takes it as it is; Windows 9x gets a narrow
// copy, cut to the local buffers.
bool InstallShellExecute (SHELLEXECUTEINFOW * cmd) {
    ASSERT(cmd);
    ASSERT(cmd->lpVerb);
    ASSERT(cmd->fMask & SEE_MASK_UNICODE);
    if (!IsWindows9x())
        return ShellExecuteExW(cmd) != FALSE;
    char verb[32], file[MAX_PATH], folder[MAX_PATH], parameters[MAX_PATH * 2];
    OsWideToAnsi(verb, cmd->lpVerb, sizeof(verb));
    OsWideToAnsi(file, cmd->lpFile ? cmd->lpFile : L"", sizeof(file));
    OsWideToAnsi(folder, cmd->lpDirectory ? cmd->lpDirectory : L"", sizeof(folder));
    OsWideToAnsi(parameters, cmd->lpParameters ? cmd->lpParameters : L"", sizeof(parameters));
    SHELLEXECUTEINFOA narrow = {};
    narrow.cbSize       = sizeof(narrow);
    narrow.fMask        = cmd->fMask & ~SEE_MASK_UNICODE;
    narrow.hwnd         = cmd->hwnd;
    narrow.lpVerb       = verb;
    narrow.lpFile       = file;
    // A null pointer stays null, since the shell may treat it differently from an empty string.
    narrow.lpParameters = cmd->lpParameters ? parameters : nullptr;
    narrow.lpDirectory  = cmd->lpDirectory ? folder : nullptr;
    narrow.nShow        = cmd->nShow;
    bool ok = ShellExecuteExA(&narrow) != FALSE;
    // Handed back because a caller that set NOCLOSEPROCESS reads hProcess from its own structure
    // and has to close it.
    cmd->hInstApp = narrow.hInstApp;
    cmd->hProcess = narrow.hProcess;
    return ok;
}

// The two arrays run in parallel: ids[i] gets the text strings[i]. An id of 0 stands for the
// dialog's own title.
void InstallSetDialogTexts (HWND__ * dialog, unsigned count, const unsigned ids[], const unsigned strings[]) {
    for (unsigned i = 0; i < count; ++i) {
        const char * text = InstallGetString(strings[i]);
        if (ids[i])
            SetDlgItemTextA(dialog, (int)ids[i], text);
        else
            SetWindowTextA(dialog, text);
    }
}

//============================================================================
// Install and uninstall
//============================================================================

int InstallProgram (const void * data, unsigned bytes, const wchar_t programPath[], bool image) {
    CheckInit();
    wchar_t self[MAX_PATH], file[MAX_PATH];
    PathGetExePath(self, ARRSIZE(self));
    // A program installing over itself writes the new image beside it with the extension .tmp,
    // while the registered path remains programPath.
    if (SameWide(self, programPath))
        ReplaceExtension(file, ARRSIZE(file), programPath, L".tmp");
    else
        StrCopy(file, programPath, ARRSIZE(file));

    // The image is checked before anything is written: a refused one leaves an earlier
    // installation as it was.
    const unsigned refusal = OsPatchCheckProgram(data, bytes);
    if (refusal) {
        LogMsg(2, "Install refused: the program (%u bytes) is %s", bytes, OsPatchProgramResultName(refusal));
        return 0;
    }

    CInstallActionList list;
    InstallBuildActions(&list, programPath, file, data, bytes);
    // The family settled so far: 0 at first, then the bit of the first action with a family that
    // succeeds, or the other bit if it fails.
    unsigned state = 0;
    for (CInstallAction * action = list.m_list.Head(); action; action = list.m_list.Next(action)) {
        if (SkippedBy(state, action))
            continue;
        unsigned family = action->Family();
        if (action->Do()) {
            state |= family;
            continue;
        }
        // A failure ends the install when the action belongs to both families, or when the family
        // is already settled; there is no alternative left then. Optional actions are passed over.
        if (!family || state) {
            if (action->m_flags & ACTION_OPTIONAL)
                continue;
            LogMsg(2, "Install failed");
            // Begins with the failed action, which may have done part of its work; those after it
            // have not run.
            UndoFrom(&list, action, state);
            return 0;
        }
        // The first try in one family failed, so the other is chosen: a refused machine-wide key
        // with state 0 makes this a per-user installation. Optional actions do not matter here.
        state |= family == ACTION_MACHINE ? ACTION_USER : ACTION_MACHINE;
    }
    // A refused image leaves nothing behind either.
    if (!OsPatchApply(data, bytes, file, image)) {
        // All actions have run by now, so the undoing starts at the tail.
        UndoFrom(&list, list.m_list.Tail(), state);
        return 0;
    }
    return 1;
}

namespace {

// "Path" may be set by any program of the user, and an uninstall may run with more rights
// than that user has: it names the installation only when the file there is the program's
// by name and by signer. That file is held (no writer, rename or delete) until the
// uninstall deletes it, or the hand-over has started it; INVALID_HANDLE_VALUE (logged,
// with what was refused) when it is not the program.
HANDLE HoldInstalledProgram (const wchar_t program[], const wchar_t what[]) {
    wchar_t name[MAX_PATH];
    StrPrintf(name, ARRSIZE(name), L"%s.exe", ProgramGetShortName());
    // Compared without regard to case, as Windows file names are. The cheap test comes before the
    // file is opened.
    if (StrCmpI(PathGetFileName(program), name)) {
        LogMsgW(2, L"%s refused: '%s' is not named as the program", what, program);
        return INVALID_HANDLE_VALUE;
    }
    // Others may only read while the handle is open, and an existing writer makes the open fail.
    // Deleting and renaming are shut out too.
    HANDLE held = CreateFileW(program, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
        nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        LogMsgW(2, L"%s refused: '%s' cannot be read [%u]", what, program, (unsigned)GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    // The signer is read through the held handle, so the file that was checked is the one that
    // stays in place afterwards.
    const unsigned signature = OsSignCheckSameSigner(held);
    if (signature != OS_SIGN_OK) {
        LogMsg(2, "%S refused: '%S' is not signed as the program (%s)", what, program, OsSignResultName(signature));
        CloseHandle(held);
        return INVALID_HANDLE_VALUE;
    }
    return held;
}

} // namespace

bool InstallRunInstalled (const wchar_t program[], bool image) {
    CheckInit();
    HANDLE held = HoldInstalledProgram(program, L"Hand-over");
    if (held == INVALID_HANDLE_VALUE)
        return false;
    // No data and 0 bytes: the program already on disk is what gets started. The handle is held
    // across the start, so the file cannot be exchanged between the check and the start.
    const bool started = OsPatchApply(nullptr, 0, program, image);
    CloseHandle(held);
    return started;
}

int InstallUninstall () {
    CheckInit();
    wchar_t program[MAX_PATH];
    unsigned foundIn = 0;
    // foundIn then tells which family the installation belongs to, and with it what the undoing
    // skips.
    if (!ReadInstallPath(ARRSIZE(program), program, &foundIn))
        return INSTALL_NOT_INSTALLED;
    HANDLE held = HoldInstalledProgram(program, L"Uninstall");
    if (held == INVALID_HANDLE_VALUE)
        return INSTALL_UNINSTALL_REFUSED;
    {
        // The block ends the list's life before the final clean-up, which frees the COM actions
        // and any file handle still open.
        CInstallActionList list;
        // The same list as an install builds, with no data. From here the program's action owns
        // the handle, so there is no CloseHandle in this function.
        InstallBuildActions(&list, program, program, nullptr, 0)->m_held = held;
        // Found per user: the machine-wide family is skipped, and the other way round.
        UndoFrom(&list, list.m_list.Tail(), foundIn);
    }
    // Both roots are cleared, whichever held "Path": the undo skipped one family, and values such
    // as the territory belong to no action.
    OsRegDeleteKey(HKEY_LOCAL_MACHINE, s_registryFolder);
    OsRegDeleteKey(HKEY_CURRENT_USER, s_registryFolder);
    MessageBoxFor(OsWindowGetMain(), InstallGetString(INSTALL_STR_UNINSTALLED), InstallGetString(INSTALL_STR_GAME_NAME),
        MB_OK);
    return INSTALL_UNINSTALLED;
}

#if defined(VD_TEST_BUILD)
void InstallSetRegistryFailForTest (unsigned roots) {
    s_failRoots = roots;
}

void InstallSetMediaCenterForTest (int present) {
    // A negative value asks the system again.
    s_mediaCenter = present;
}

void InstallSetMessageBoxHookForTest (InstallMessageBoxHook hook) {
    s_messageBoxHook = hook;
}
#endif
