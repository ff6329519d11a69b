// Start-up and shutdown of the client, and the least client context: it paces itself at
// 60 turns a second and shows, on a thread of its own, what this build is; closing that
// message ends the context and so the program.
#include <windows.h>
#include <atomic>
#include "vd/main/mainclient.h"
#include "vd/const/consttxt.h"
#include "vd/download/download.h"
#include "vd/param/param.h"
#include "engine/event/event.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osprocess.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

namespace {

// The message thread's post to the client context.
const unsigned MAIN_POST_KEY            = 0x4D41494E;   // nonzero: not for the frames
const unsigned MAIN_CODE_MESSAGE_CLOSED = 1;

const unsigned MAIN_FRAME_RATE          = 60;
const DWORD    MAIN_MESSAGE_CLOSE_MS    = 10000;        // the most the shutdown waits for it
const unsigned MAIN_MESSAGE_CHARS       = 1024;

// The install layer's texts are embedded texts from here on, in install-string order.
const unsigned MAIN_INSTALL_TEXT_FIRST  = 27;
// The game-shell identifier of the product's installation.
const GUID     MAIN_GAME_ID = { 0x6B1E0C52, 0x93A4, 0x4F7D, { 0xA1, 0x58, 0x2C, 0x47, 0xE9, 0x0D, 0x36, 0xB5 } };

// The exit code for each way the start-up ends the process.
const EMainExit s_exitByEnd[] = {
    MAIN_EXIT_OK,                   // DOWNLOAD_END_NONE
    MAIN_EXIT_UPDATED,              // DOWNLOAD_END_UPDATED
    MAIN_EXIT_OK,                   // DOWNLOAD_END_IMAGE_DONE
    MAIN_EXIT_ANOTHER_COPY,         // DOWNLOAD_END_ANOTHER_COPY
    MAIN_EXIT_ALREADY_RUNNING,      // DOWNLOAD_END_ALREADY_RUNNING
    MAIN_EXIT_ARCHIVE,              // DOWNLOAD_END_ARCHIVE
    MAIN_EXIT_NO_DISPLAY,           // DOWNLOAD_END_NO_DISPLAY
    MAIN_EXIT_CLOSED,               // DOWNLOAD_END_CLOSED
    MAIN_EXIT_NO_SERVER,            // DOWNLOAD_END_NO_SERVER
    MAIN_EXIT_NO_RIGHTS,            // DOWNLOAD_END_NO_RIGHTS
    MAIN_EXIT_UPDATE_REFUSED,       // DOWNLOAD_END_REFUSED
};
static_assert(ARRSIZE(s_exitByEnd) == DOWNLOAD_ENDS, "s_exitByEnd out of step with EDownloadEnd");

} // namespace

static std::atomic<int> s_exitCode;     // set on the client context, read by main after the run
static CLogQueue *  s_logQueue;
static CCritSect    s_contextLock;      // guards s_context against the message thread's post
static EventContext * s_context;
static void *       s_messageThread;
static std::atomic<DWORD> s_messageThreadId;
static wchar_t      s_message[MAIN_MESSAGE_CHARS];

//============================================================================
// Exit code
//============================================================================

// The start-up ended the process: the exit code says why.
static void EndForDownload () {
    const EDownloadEnd end = DownloadGetEnd();
    ASSERT(end < DOWNLOAD_ENDS);
    s_exitCode = s_exitByEnd[end];
    LogMsg(end == DOWNLOAD_END_NONE || end == DOWNLOAD_END_UPDATED ? 1 : 2,
        "The start-up ends the program (exit code %d)", s_exitCode.load());
}

int MainGetExitCode () {
    return s_exitCode;
}

//============================================================================
// Folders
//============================================================================

// The executable's folder, with a trailing separator.
static void GetExeFolder (wchar_t folder[], unsigned chars) {
    wchar_t exe[PATH_CHARS];
    PathGetExePath(exe, ARRSIZE(exe));
    StrCopy(folder, exe, chars);
    wchar_t * name = (wchar_t *)PathGetFileName(folder);
    *name = 0;
}

// The user's documents folder with the product's folder; the executable's folder when the
// system has no documents folder.
static void GetUserDataFolder (wchar_t folder[], unsigned chars) {
    wchar_t personal[PATH_CHARS];
    if (PathGetPersonalDir(personal, ARRSIZE(personal)))
        PathMake(folder, chars, nullptr, personal, ProgramGetName(), nullptr);
    else
        GetExeFolder(folder, chars);
}

//============================================================================
// The message
//============================================================================

static unsigned MessageThreadProc (ExeThread *) {
    s_messageThreadId = GetCurrentThreadId();
    if (MessageBoxW(nullptr, s_message, ProgramGetName(), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND) <= 0) {
        LogMsg(2, "The start-up message cannot be shown (error %u)", (unsigned)GetLastError());
        s_exitCode = MAIN_EXIT_NO_DISPLAY;
    }
    s_contextLock.Enter();
    if (s_context)
        EventPost(s_context, MAIN_POST_KEY, MAIN_CODE_MESSAGE_CLOSED, nullptr, 0);
    s_contextLock.Leave();
    return 0;
}

static BOOL CALLBACK CloseThreadWindow (HWND window, LPARAM) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
}

// Closes the message if it is still shown and waits (bounded) for its thread.
static void MessageClose () {
    if (!s_messageThread)
        return;
    DWORD start = GetTickCount();
    while (WaitForSingleObject(s_messageThread, 50) == WAIT_TIMEOUT) {
        if (DWORD id = s_messageThreadId)
            EnumThreadWindows(id, CloseThreadWindow, 0);
        if (GetTickCount() - start > MAIN_MESSAGE_CLOSE_MS) {
            LogMsg(2, "The start-up message did not close");
            break;
        }
    }
    CloseHandle(s_messageThread);
    s_messageThread = nullptr;
}

//============================================================================
// The client context
//============================================================================

static void MainClientNet (const EventHandlerHdr & hdr, const void * data) {
    if (hdr.bytes < sizeof(EventNetHdr))
        return;
    const EventNetHdr * net = (const EventNetHdr *)data;
    if (net->key == MAIN_POST_KEY && net->code == MAIN_CODE_MESSAGE_CLOSED)
        EventContextQuit();
}

static void MainClientDestroy (const EventHandlerHdr &, const void *) {
    s_contextLock.Enter();
    s_context = nullptr;
    s_contextLock.Leave();
    MessageClose();
}

static void MainClientCreate (const EventHandlerHdr &, const void *) {
    EventRegisterHandler(EVENT_QUIT, MainClientDestroy, 0);
    EventRegisterHandler(EVENT_NET, MainClientNet, 0);
    EventSetFrameRate(MAIN_FRAME_RATE);

    // The start-up splash: a newer program ends this process here, and so does a closed
    // splash. Nothing yet tells an installed copy from another, so it never installs.
    if (!DownloadStart(false, nullptr, false, false, ParamGetFlag(PARAM_FLAG_FQDN) != 0)) {
        EndForDownload();
        EventQuit();
        return;
    }
    DownloadSplashDestroy();

    wchar_t folder[PATH_CHARS], archive[PATH_CHARS];
    GetExeFolder(folder, ARRSIZE(folder));
    PathMake(archive, ARRSIZE(archive), nullptr, folder, ProgramGetShortName(), L"dat");
    wchar_t found[PATH_CHARS + 64];
    if (PathIsFile(archive))
        StrPrintf(found, ARRSIZE(found), L"The content archive \"%s.dat\" was found beside it:\n%s", ProgramGetShortName(), archive);
    else
        StrPrintf(found, ARRSIZE(found), L"No content archive \"%s.dat\" was found beside it.", ProgramGetShortName());
    StrPrintf(s_message, ARRSIZE(s_message),
        L"%s, build %u (%u-bit).\n\n"
        L"This build runs the program's core: start-up, the event loop at %u turns a second, "
        L"crash reports and the deadlock watchdog. No game content or interface exists yet.\n\n"
        L"%s\n\nClosing this message ends the program.",
        ProgramGetName(), ProgramGetBuild(), (unsigned)(sizeof(void *) * 8), MAIN_FRAME_RATE, found);
    LogMsgW(1, L"%s", s_message);

    s_contextLock.Enter();
    s_context = EventContextGetActive();
    s_contextLock.Leave();
    s_messageThread = ExeThreadCreate(MessageThreadProc, nullptr, L"MainMessage");
}

//============================================================================
// Start-up and shutdown
//============================================================================

void MainClientInit () {
    wchar_t folder[PATH_CHARS];
    GetExeFolder(folder, ARRSIZE(folder));
    SetCurrentDirectoryW(folder);

    s_logQueue = LogQueueCreate(0);
    ExeWatchdogStart(EXE_WATCHDOG_CHORD, 0);
    ParamParse();
    GetUserDataFolder(folder, ARRSIZE(folder));
    OsSetLogDir(folder);

    const char * installTexts[INSTALL_STRINGS];
    for (unsigned i = 0; i < INSTALL_STRINGS; ++i)
        installTexts[i] = ConstTxtEmbGetString(MAIN_INSTALL_TEXT_FIRST + i);
    InstallInit(installTexts, MAIN_GAME_ID);

    // The self-update step, one instance only, then the local archive.
    DownloadSetEnabled(true);
    if (!DownloadOpenArchive()) {
        EndForDownload();
        EventQuit();
        return;
    }

    EventContextCreate(MainClientCreate, 0, nullptr, nullptr);
}

void MainShutdown () {
    DownloadShutdown();
    if (s_logQueue) {
        LogQueueDestroy(s_logQueue);
        s_logQueue = nullptr;
    }
}
