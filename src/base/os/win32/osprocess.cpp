#include <windows.h>
#include "base/os/win32/osprocess.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

static const char     SINGLE_INSTANCE_MUTEX_PREFIX[] = "TV-Mutex-Window-";
static const char     SINGLE_INSTANCE_WINDOW_CLASS[] = "Tolvaren";   // compared as a prefix
static const unsigned SINGLE_INSTANCE_RELEASE_MS     = 250;          // for an owner ending right now

namespace {
struct WindowSearch {
    const char * title;
    HWND         found;
};
}

static BOOL CALLBACK FindInstanceWindow (HWND window, LPARAM param) {
    WindowSearch * search = (WindowSearch *)param;
    char className[64];
    if (!GetClassNameA(window, className, ARRSIZE(className)))
        return TRUE;
    size_t prefix = ARRSIZE(SINGLE_INSTANCE_WINDOW_CLASS) - 1;
    if (StrCmpA(className, SINGLE_INSTANCE_WINDOW_CLASS, prefix))
        return TRUE;
    char title[256];
    if (GetWindowTextA(window, title, ARRSIZE(title)) < 0)
        return TRUE;
    if (StrCmpA(title, search->title, 255))
        return TRUE;
    search->found = window;
    return FALSE;
}

int OsSingleInstance (const char title[], bool * unanswered) {
    ASSERT(title);
    ASSERT(unanswered);
    *unanswered = false;

    char name[256];
    StrPrintfA(name, ARRSIZE(name), "%s%s", SINGLE_INSTANCE_MUTEX_PREFIX, title);

    // Default security: only this user's processes may open the guard.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
    DWORD error = GetLastError();
    if (mutex && error != ERROR_ALREADY_EXISTS)
        return 0;
    if (!mutex) {
        LogMsg(2, "CreateMutexA() failed with GetLastError() %x", (unsigned)error);
        mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
        if (!mutex)
            LogMsg(2, "OpenMutexA() failed with GetLastError() %x", (unsigned)GetLastError());
    }

    // The guard decides at once. The window search only brings the other instance
    // forward when it has a window to show: one that shows a standard message box, or is
    // still starting, has none, and waiting for one would keep this instance silent.
    if (mutex) {
        WindowSearch search = { title, nullptr };
        EnumWindows(FindInstanceWindow, (LPARAM)&search);
        if (search.found) {
            HWND popup = GetLastActivePopup(search.found);
            HWND target = popup ? popup : search.found;
            SetForegroundWindow(target);
            if (IsWindowVisible(target))
                ShowWindow(target, SW_SHOW);
            CloseHandle(mutex);
            return 1;
        }
        // The owner ended without releasing it (or lets it go now): the guard is ours.
        DWORD wait = WaitForSingleObject(mutex, SINGLE_INSTANCE_RELEASE_MS);
        if (wait == WAIT_ABANDONED || wait == WAIT_OBJECT_0)
            return 0;
        CloseHandle(mutex);
    }
    *unanswered = true;
    return 1;
}

static CCritSect s_logDirLock;
static wchar_t   s_logDir[PATH_CHARS];

void OsSetLogDir (const wchar_t path[]) {
    ASSERT(path);
    s_logDirLock.Enter();
    if (!s_logDir[0]) {
        StrCopy(s_logDir, path, ARRSIZE(s_logDir));
        PathCreateDirectory(s_logDir, PATH_CREATE_ALL_LEVELS);
    }
    s_logDirLock.Leave();
}

void OsGetLogDir (unsigned dstChars, wchar_t dst[]) {
    ASSERT(dst);
    ASSERT(dstChars);
    s_logDirLock.Enter();
    if (!s_logDir[0]) {
        wchar_t exeDir[PATH_CHARS];
        PathGetExeDir(exeDir, ARRSIZE(exeDir));
        PathCombine(s_logDir, exeDir, L"", ARRSIZE(s_logDir));
        PathCreateDirectory(s_logDir, PATH_CREATE_ALL_LEVELS);
    }
    StrCopy(dst, s_logDir, dstChars);
    s_logDirLock.Leave();
}

void OsSetCurrentDirToExe () {
    wchar_t exeDir[PATH_CHARS];
    PathGetExeDir(exeDir, ARRSIZE(exeDir));
    OsSetCurrentDirectory(exeDir);
}

//============================================================================
// The message boxes' name
//============================================================================

static char s_messageBoxName[64] = "Error";
static bool s_messageBoxFlag;

void OsSetMessageBoxName (const char name[], bool installed) {
    ASSERT(name);
    StrCopyA(s_messageBoxName, name, ARRSIZE(s_messageBoxName));
    s_messageBoxFlag = installed;
}

const char * OsGetMessageBoxName () {
    return s_messageBoxName;
}

bool OsGetMessageBoxFlag () {
    return s_messageBoxFlag;
}
