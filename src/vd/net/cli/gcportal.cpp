// The login library binding: the publisher's login library ("VdLoginClient.dll") is
// stored in the archive as file 376457, written beside the executable (or, when that
// folder refuses it and the program has administrator rights, as a temporary copy in a
// private per-user folder), checked, loaded and bound by name. Its notifications become
// login results, or the login transaction with the portal user id and game token.
//
// Code from the archive runs only when it carries the running program's own signer: the
// file is held open against writers from the check until it is loaded, and a refused
// library stays unloaded with a log line saying why.
//
// Game thread only: the library is called there and notifies on the calling thread.
#include <windows.h>
#include <shlobj.h>
#include <cstring>
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/portal.h"
#include "base/os/win32/exe/errdump/errguard.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/ossign.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

namespace {

const uint32_t PORTAL_FILE_ID       = 376457;
const wchar_t  PORTAL_FILE_NAME[]   = L"VdLoginClient.dll";
const wchar_t  TEMP_PREFIX[]        = L"VdA";
const wchar_t  PRIVATE_FOLDER[]     = L"Portal";
const unsigned PORTAL_DEFAULT_PORT  = 6112;
const unsigned PORTAL_SWITCH_PORT   = 6600;
const unsigned MIN_WINDOWS_MAJOR    = 5;        // 5.1 and later
const unsigned MIN_WINDOWS_MINOR    = 1;

// The functions, bound in this order; the first one missing refuses the library.
struct PortalApi {
    PortalInitializeFn           initialize;
    PortalInitializeWithParamsFn initializeWithParams;
    PortalStartCleanupFn         startCleanup;
    PortalDestroyFn              destroy;
    PortalRegisterNotifyFn       registerNotify;
    PortalLoginFn                login;
    PortalLoginSecondaryAuthFn   loginSecondaryAuth;
    PortalGetUserIdFn            getUserId;
    PortalListGameAccountsFn     listGameAccounts;
    PortalRequestGameTokenFn     requestGameToken;
    PortalCancelLoginFn          cancelLogin;
    PortalGetGameAccountListFn   getGameAccountList;
};
const char * const s_functionNames[] = {
    "PortalInitialize", "PortalInitializeWithParams", "PortalStartCleanup", "PortalDestroy",
    "PortalRegisterNotify", "PortalLogin", "PortalLoginSecondaryAuth", "PortalGetUserId",
    "PortalListGameAccounts", "PortalRequestGameToken", "PortalCancelLogin", "PortalGetGameAccountList",
};
static_assert(sizeof(PortalApi) == ARRSIZE(s_functionNames) * sizeof(void *), "s_functionNames out of step");

// By the language number of NetCliSetLanguage.
const wchar_t * const s_languageCodes[] = {
    L"en", L"ko", L"fr", L"de", L"it", L"es", L"zh-Hant", L"zh-Hans", L"ja", L"pl", L"ru",
};
static_assert(ARRSIZE(s_languageCodes) == NET_LANGUAGES, "a code per language");

const char * const s_notifyNames[] = {
    nullptr, nullptr, nullptr, nullptr, nullptr,
    "PORTAL_NOTIFY_MIGRATE_ACCOUNT",                // 5
    nullptr,
    "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",          // 7
    "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
    "PORTAL_NOTIFY_AUTH_PORTAL_ID",
    "PORTAL_NOTIFY_REGISTER_PHONE",                 // 10
    "PORTAL_NOTIFY_AUTHZ_REQUEST",
    "PORTAL_NOTIFY_GRANT_AUTHZ",
    "PORTAL_NOTIFY_DENY_AUTHZ",
    "PORTAL_NOTIFY_WHITELIST_IP",
    "PORTAL_NOTIFY_PRESENCE_WHISPER",               // 15
    "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
};
static_assert(ARRSIZE(s_notifyNames) == PORTAL_NOTIFY_LAST + 1, "a name per notification type");

} // namespace

static HMODULE   s_module;
static bool      s_loaded;
static PortalApi s_api;
static wchar_t   s_path[PATH_CHARS];
static bool      s_temporary;
static wchar_t   s_folder[PATH_CHARS];      // tests: in place of the executable's folder

void NetCliLibrarySetFolder (const wchar_t folder[]) {
    StrCopy(s_folder, folder ? folder : L"", ARRSIZE(s_folder));
}

bool NetCliLibraryIsLoaded () {
    return s_loaded;
}

//============================================================================
// Writing and loading
//============================================================================

// The private per-user folder of temporary copies: made with the permissions it inherits
// from the user's own application-data folder, so that only the user may change a copy.
static bool PrivateFolder (wchar_t folder[PATH_CHARS]) {
    wchar_t base[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, base)))
        return false;
    wchar_t program[PATH_CHARS];
    PathCombine(program, base, ProgramGetName(), ARRSIZE(program));
    PathCombine(folder, program, PRIVATE_FOLDER, PATH_CHARS);
    const unsigned made = PathCreateDirectory(folder, PATH_CREATE_ALL_LEVELS);
    return made == PATH_CREATE_OK || made == PATH_CREATE_FOLDER_EXISTS;
}

// Copies left by a run that did not unload its library.
static void DeleteOldCopies (const wchar_t folder[]) {
    wchar_t pattern[PATH_CHARS];
    StrPrintf(pattern, ARRSIZE(pattern), L"%s\\%s*.dll", folder, TEMP_PREFIX);
    TArray<PathFindEntry> found;
    PathFindFiles(&found, pattern, PATH_FIND_FILES);
    for (unsigned i = 0; i < found.Count(); ++i)
        PathDeleteFile(found[i].path);
}

static bool ReadArchiveFile (TArray<uint8_t> * bytes) {
    HFile file = FileOpenStream(nullptr, PORTAL_FILE_ID, 0, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    unsigned size = 0;
    const void * data = FileLock(file, &size);
    bytes->Assign((const uint8_t *)data, size);
    FileUnlock(file, data);
    FileClose(file);
    return size != 0;
}

// Opens the file for reading and keeps writers out until the handle is closed.
static HANDLE OpenHeld (const wchar_t path[]) {
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The held file, when it exists and holds exactly these bytes.
static HANDLE OpenIdentical (const wchar_t path[], const TArray<uint8_t> & bytes) {
    HANDLE file = OpenHeld(path);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    LARGE_INTEGER size;
    bool same = GetFileSizeEx(file, &size) && (uint64_t)size.QuadPart == bytes.Count();
    TArray<uint8_t> current;
    if (same) {
        current.SetCount(bytes.Count());
        DWORD read = 0;
        same = ReadFile(file, current.Ptr(), current.Count(), &read, nullptr) && read == current.Count()
            && !memcmp(current.Ptr(), bytes.Ptr(), bytes.Count());
    }
    if (!same) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

static bool WriteAll (HANDLE file, const TArray<uint8_t> & bytes) {
    for (unsigned done = 0; done < bytes.Count();) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.Ptr() + done, bytes.Count() - done, &written, nullptr) || !written)
            return false;
        done += written;
    }
    return true;
}

// A new temporary copy's file, named "VdA*.dll" in the private folder.
static HANDLE CreateTemporary (const wchar_t folder[]) {
    wchar_t reserved[PATH_CHARS];
    if (!GetTempFileNameW(folder, TEMP_PREFIX, 0, reserved))
        return INVALID_HANDLE_VALUE;
    PathReplaceExt(s_path, reserved, L".dll", ARRSIZE(s_path));
    HANDLE file = CreateFileW(s_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    DeleteFileW(reserved);
    return file;
}

// Writes the library and reopens it held; INVALID_HANDLE_VALUE when it could not be
// written (*failed: for lack of rights).
static HANDLE WriteLibrary (const TArray<uint8_t> & bytes, const wchar_t privateFolder[], bool * failed) {
    HANDLE file = CreateFileW(s_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED && !InstallHasAdminRights()) {
            LogMsgW(2, L"No rights to write Portal .dll '%s'", s_path);
            *failed = true;
            return INVALID_HANDLE_VALUE;
        }
        if (privateFolder[0])
            file = CreateTemporary(privateFolder);
        if (file == INVALID_HANDLE_VALUE) {
            LogMsgW(2, L"Failed to write Portal .dll '%s' err=%u", s_path, (unsigned)error);
            return INVALID_HANDLE_VALUE;
        }
        s_temporary = true;
    }
    const bool written = WriteAll(file, bytes);
    CloseHandle(file);
    if (!written) {
        LogMsgW(2, L"Failed to write Portal .dll '%s' err=%u", s_path, (unsigned)GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    return OpenHeld(s_path);
}

static void DeleteTemporary () {
    if (s_temporary && s_path[0])
        DeleteFileW(s_path);
    s_temporary = false;
}

struct FreeCall {
    HMODULE module;
    BOOL    freed;
};

static void FreeProc (void * param) {
    FreeCall * call = (FreeCall *)param;
    call->freed = FreeLibrary(call->module);
}

// FreeLibrary runs the library's detach code: a fault there is caught and logged.
static void FreeGuarded (HMODULE module) {
    FreeCall call = { module, FALSE };
    unsigned code = 0;
    if (!ErrGuardRun(FreeProc, &call, nullptr, nullptr, &code)) {
        LogMsgW(2, L"Failed to unload Portal .dll '%s' err=%#x", s_path, code);
        return;
    }
    if (!call.freed) {
        const unsigned error = (unsigned)GetLastError();
        char text[PATH_CHARS + 64];
        StrPrintfA(text, ARRSIZE(text), "Failed to unload Portal .dll '%S' err=%u\n", s_path, error);
        OutputDebugStringA(text);
        LogMsgW(2, L"Failed to unload Portal .dll '%s' err=%u", s_path, error);
    }
}

static bool Bind () {
    void ** slots = (void **)&s_api;
    for (unsigned i = 0; i < ARRSIZE(s_functionNames); ++i) {
        slots[i] = (void *)GetProcAddress(s_module, s_functionNames[i]);
        if (!slots[i]) {
            LogMsg(2, "Portal function %s not found in DLL", s_functionNames[i]);
            memset(&s_api, 0, sizeof(s_api));
            return false;
        }
    }
    return true;
}

static void Initialize (const wchar_t portalText[]) {
    if (portalText && portalText[0]) {
        LogMsgW(1, L"Using Portal DLL %s with %u, %u, %s", s_path, 1u, 0u, portalText);
        ExeAddr address;
        if (!ExeAddrFromString(&address, portalText, PORTAL_SWITCH_PORT))
            memset(&address, 0, sizeof(address));
        s_api.initializeWithParams(1, 0, &address, PORTAL_SWITCH_PORT, ProgramGetCode());
    }
    else {
        s_api.initialize(PORTAL_DEFAULT_PORT);
    }
}

bool NetCliLibraryLoad (const wchar_t portalText[], bool * failed) {
    ASSERT(failed && !s_loaded && !s_module);
    *failed = false;
    s_temporary = false;
    s_path[0] = 0;
    unsigned major = 0, minor = 0;
    OsGetWindowsVersion(&major, &minor);
    if (major < MIN_WINDOWS_MAJOR || (major == MIN_WINDOWS_MAJOR && minor < MIN_WINDOWS_MINOR)) {
        LogMsg(2, "Portal not supported on this version of Windows (%u)", major);
        return false;
    }
    wchar_t privateFolder[PATH_CHARS] = L"";
    if (PrivateFolder(privateFolder))
        DeleteOldCopies(privateFolder);
    TArray<uint8_t> bytes;
    if (!ReadArchiveFile(&bytes)) {
        LogMsg(2, "Portal .dll not in the archive");
        return false;
    }
    wchar_t folder[PATH_CHARS];
    if (s_folder[0])
        StrCopy(folder, s_folder, ARRSIZE(folder));
    else
        PathGetExeDir(folder, ARRSIZE(folder));
    PathCombine(s_path, folder, PORTAL_FILE_NAME, ARRSIZE(s_path));

    HANDLE held = OpenIdentical(s_path, bytes);
    if (held == INVALID_HANDLE_VALUE)
        held = WriteLibrary(bytes, privateFolder, failed);
    if (held == INVALID_HANDLE_VALUE) {
        DeleteTemporary();
        return false;
    }
    const unsigned signature = OsSignCheckSameSigner(held);
    if (signature == OS_SIGN_OK) {
        s_module = LoadLibraryW(s_path);
        if (!s_module)
            LogMsgW(2, L"Failed to load Portal .dll '%s' err=%u", s_path, (unsigned)GetLastError());
    }
    else {
        LogMsgW(2, L"Refused Portal .dll '%s': %S", s_path, OsSignResultName(signature));
    }
    CloseHandle(held);
    if (s_module && !Bind()) {
        FreeGuarded(s_module);
        s_module = nullptr;
    }
    if (!s_module) {
        DeleteTemporary();
        return false;
    }
    Initialize(portalText);
    s_loaded = true;
    return true;
}

void NetCliLibraryStartCleanup () {
    if (s_loaded)
        s_api.startCleanup();
}

void NetCliLibraryUnload () {
    if (!s_loaded)
        return;
    s_api.destroy();
    s_loaded = false;
    memset(&s_api, 0, sizeof(s_api));
    FreeGuarded(s_module);
    s_module = nullptr;
    DeleteTemporary();
}

//============================================================================
// Calls
//============================================================================

static void PORTAL_CALL NetCliPortalNotify (unsigned type, void * param, const void * record);

void NetCliLibraryLogin (const wchar_t email[], const wchar_t password[], unsigned language) {
    ASSERT(s_loaded);
    s_api.registerNotify(NetCliPortalNotify, nullptr);
    s_api.login(email, password, language < NET_LANGUAGES ? s_languageCodes[language] : nullptr);
}

void NetCliLibraryRequestToken (const wchar_t account[]) {
    if (s_loaded)
        s_api.requestGameToken(ProgramGetCode(), account);
}

void NetCliLibraryCancelLogin () {
    if (s_loaded)
        s_api.cancelLogin();
}

void NetCliChooseGameAccount (const wchar_t name[]) {
    StrCopy(g_netCliAccount.gameAccount, name ? name : L"", ARRSIZE(g_netCliAccount.gameAccount));
    NetCliLibraryRequestToken(g_netCliAccount.gameAccount);
}

void NetCliGetGameAccountList (uintptr_t * count, const wchar_t * const ** names) {
    PortalAccountList list = {};
    if (s_loaded)
        s_api.getGameAccountList(&list);
    *count = list.count;
    *names = list.names;
}

int NetCliLoginSecondaryAuth (uintptr_t a, uintptr_t b) {
    return s_loaded ? s_api.loginSecondaryAuth(a, b) : 0;
}

//============================================================================
// Notifications
//============================================================================

// The library's error code as the user interface sees it.
static unsigned LibraryError (const PortalNotifyHdr & hdr) {
    return hdr.error == NET_LIBRARY_ERROR_LOCKED_RAW ? NET_ERROR_LIBRARY_LOCKED : hdr.error;
}

static void OnAccounts (const PortalNotifyAccounts & list) {
    if (!list.count) {
        LogMsg(2, "No Vd1 account associated with this portal account");
        NetCliPostLoginError(list.hdr.error ? NET_ERROR_LIBRARY_LIST_FAILED : NET_ERROR_LIBRARY_NO_ACCOUNT,
            &list.hdr, true);
        return;
    }
    if (list.count > 1) {
        LogMsg(2, "Too many Vd1 accounts associated with this portal account (n=%u)", list.count);
        NetCliPostLoginError(NET_ERROR_LIBRARY_ACCOUNTS, nullptr, false);
        return;
    }
    NetCliChooseGameAccount(list.names ? list.names[0] : nullptr);
}

static void PORTAL_CALL NetCliPortalNotify (unsigned type, void *, const void * record) {
    if (!record) {
        LogMsg(2, "PortalNotify %u without a record", type);
        return;
    }
    const PortalNotifyHdr & hdr = *(const PortalNotifyHdr *)record;
    switch (type) {
        case PORTAL_NOTIFY_LOGIN:
            if (hdr.error)
                NetCliPostLoginError(LibraryError(hdr), &hdr, false);
            else
                s_api.listGameAccounts(ProgramGetCode());
            break;
        case PORTAL_NOTIFY_ACCOUNTS:
            OnAccounts(*(const PortalNotifyAccounts *)record);
            break;
        case PORTAL_NOTIFY_TOKEN:
            if (hdr.error) {
                NetCliPostLoginError(LibraryError(hdr), &hdr, false);
                LogMsg(1, "Portal login failure");
                NetCliRunTransactions();
            }
            else {
                NetCliStartLogin(s_api.getUserId(), ((const PortalNotifyToken *)record)->token);
                LogMsg(1, "Portal login success");
                NetCliRunTransactions();
            }
            break;
        case PORTAL_NOTIFY_NOTICE:
            if (hdr.error) {
                NetCliPostLoginError(LibraryError(hdr), &hdr, false);
            }
            else {
                const uint32_t value = ((const PortalNotifyValue *)record)->value;
                NetCliPostResult(NET_RESULT_PORTAL_NOTICE, &value, sizeof(value));
            }
            break;
        case PORTAL_NOTIFY_IGNORED:
            break;
        default: {
            const char * name = type <= PORTAL_NOTIFY_LAST ? s_notifyNames[type] : nullptr;
            LogMsg(2, "Unknown PortalNotify code = %s", name ? name : "PORTAL_NOTIFY_UNKNOWN_CODE");
            NetCliPostLoginError(NET_ERROR_LIBRARY_NOTIFY, nullptr, false);
            break;
        }
    }
}
