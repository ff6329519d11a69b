// The helper program of the self-update tests (dnupdate_test.cpp). It starts as the
// program does: the self-update step and the archive beside it, then the start-up splash
// over the realm, as the program file VD_HELPER_PROGRAM_ID (it is built once per id and
// signed at build time). Each run appends one line to the file VD_HELPER_REPORT names
// and then releases the semaphore VD_HELPER_RUNS names:
//   <process id> <program file id, hex> <file name> <result> <refusal> |<arguments>
// result: "stopped" when the self-update step ended the run (a patch copy that replaced
// the program, or a second instance), else what the splash returned (0 or 1); refusal:
// the EOsSign result of a refused program file, or -1. With VD_HELPER_ERRORS set, a
// refused program file shows the player's error window instead of being reported.
// Not a test program: tests/vd/download/tests.cmake builds it (".cc" keeps it out of the
// test program's sources).
#include <windows.h>
#include <cstdio>
#include <cstring>
#include "vd/download/dnlocal.h"
#include "vd/download/download.h"
#include "vd/const/constmanifest.h"
#include "base/rtl/prop.h"
#include "support/install.h"

static int s_refused = -1;

static void Refused (unsigned result) {
    s_refused = (int)result;
}

// The command line less the program's own name, as the next program gets it.
static const char * Arguments () {
    const char * line = GetCommandLineA();
    if (*line == '"') {
        const char * end = strchr(line + 1, '"');
        line = end ? end + 1 : line + strlen(line);
    }
    else {
        while (*line && *line != ' ' && *line != '\t')
            ++line;
    }
    while (*line == ' ' || *line == '\t')
        ++line;
    return line;
}

static void Report (const char result[]) {
    char path[MAX_PATH] = {}, runs[MAX_PATH] = {}, exe[MAX_PATH] = {};
    GetEnvironmentVariableA("VD_HELPER_REPORT", path, MAX_PATH);
    GetEnvironmentVariableA("VD_HELPER_RUNS", runs, MAX_PATH);
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const char * name = strrchr(exe, '\\');
    char line[2 * MAX_PATH + 64];
    const int chars = snprintf(line, sizeof(line), "%lu %x %s %s %d |%s\n", GetCurrentProcessId(),
        ConstManifestGetStamp(), name ? name + 1 : exe, result, s_refused, Arguments());
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written;
        WriteFile(file, line, chars > 0 && chars < (int)sizeof(line) ? (DWORD)chars : 0, &written, nullptr);
        CloseHandle(file);
    }
    if (HANDLE semaphore = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, runs)) {
        ReleaseSemaphore(semaphore, 1, nullptr);
        CloseHandle(semaphore);
    }
}

int main () {
    ConstManifestSetStamp(VD_HELPER_PROGRAM_ID);
    testinstall::Init("VdHelper");
    DownloadSetEnabled(true);
    if (!DownloadOpenArchive()) {
        Report("stopped");
        return 0;
    }
    PropContext * context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    if (!GetEnvironmentVariableA("VD_HELPER_ERRORS", nullptr, 0))
        DnSplashSetHooks(nullptr, Refused);
    const bool started = DownloadStart(false, nullptr, false, false, false);
    DownloadSplashDestroy();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    DownloadShutdown();
    Report(started ? "1" : "0");
    return 0;
}
