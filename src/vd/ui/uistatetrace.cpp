// The screen-state trace of test builds (see uilocal.h): what a run driven from outside
// (tools/run) reads to know which screen the program shows, and when it first drew it.
#include "vd/ui/uilocal.h"
#if defined(VD_TEST_BUILD)
#include <windows.h>
#include <cstdio>
#include "vd/ui/uimsg.h"

namespace {

const unsigned TRACE_PATH_CHARS = MAX_PATH;

bool     s_started;
HANDLE   s_file = INVALID_HANDLE_VALUE;
uint32_t s_state = UI_STATES;
unsigned s_frames;
uint64_t s_stateStart;

// 100 ns units since the process started.
uint64_t SinceStart () {
    FILETIME created, exited, kernel, user, now;
    GetSystemTimeAsFileTime(&now);
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const uint64_t from = (uint64_t)created.dwHighDateTime << 32 | created.dwLowDateTime;
    const uint64_t to = (uint64_t)now.dwHighDateTime << 32 | now.dwLowDateTime;
    return to > from ? to - from : 0;
}

void Open () {
    s_started = true;
    wchar_t path[TRACE_PATH_CHARS];
    const DWORD chars = GetEnvironmentVariableW(L"VD_STATE_TRACE", path, TRACE_PATH_CHARS);
    if (!chars || chars >= TRACE_PATH_CHARS)
        return;
    s_file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

void UiTraceState () {
    if (!s_started)
        Open();
    if (s_file == INVALID_HANDLE_VALUE)
        return;
    const uint32_t state = UiGetState();
    const uint64_t now = SinceStart();
    if (state != s_state) {
        // One line a change: ms since the start, the new state, then the previous state's
        // frames and the ms it lasted.
        char line[96];
        const int length = snprintf(line, sizeof(line), "%llu %u %u %llu\n", (unsigned long long)(now / 10000),
            state, s_frames, (unsigned long long)((now - s_stateStart) / 10000));
        DWORD written;
        if (length > 0)
            WriteFile(s_file, line, (DWORD)length, &written, nullptr);
        s_state = state;
        s_frames = 0;
        s_stateStart = now;
    }
    ++s_frames;
}
#else
void UiTraceState () {
}
#endif
