// The screen-state trace of test builds (see uilocal.h): what a run driven from outside
// (tools/run) reads to know which screen the program shows, when it drew it, and where
// its texts went.
#include "vd/ui/uilocal.h"
#include "vd/ui/uitrace.h"
#if defined(VD_TEST_BUILD)
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "engine/frame/frame.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/event/event.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtex.h"
#include "engine/sound/snd.h"
#include "vd/agentview/agentview.h"
#include "vd/ui/game/chat/gmchat.h"
#include "vd/ui/uimsg.h"
#include "vd/ui/uiscreen.h"

namespace {

const unsigned TRACE_PATH_CHARS = MAX_PATH;
// A screen's first frames load what it shows: its breakdown starts after them.
const unsigned BREAKDOWN_WARMUP_FRAMES = 10;
// The periodic breakdown's length, in 100 ns units: a second.
const uint64_t PERIOD_UNITS = 10000000;

bool     s_started;
HANDLE   s_file = INVALID_HANDLE_VALUE;
HANDLE   s_frameFile = INVALID_HANDLE_VALUE;
uint32_t s_state = UI_STATES;
unsigned s_frames;
uint64_t s_stateStart;
// The graphics core's totals when the state's breakdown started, 0 frames: not yet.
uint32_t s_breakdownFrames;
uint32_t s_breakdownStats[GR_STATS];
uint64_t s_breakdownStart;
// The running second's breakdown (see WritePeriod): its start's totals and time, 0 when
// the state's warm-up has not ended.
uint32_t s_periodFrames;
uint32_t s_periodStats[GR_STATS];
uint64_t s_periodStart;
// The last report: its state and its text lines, to tell a frame that shows something new.
uint32_t        s_reportedState = UI_STATES;
TArray<char>    s_reported;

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

HANDLE OpenNamed (const wchar_t variable[]) {
    wchar_t path[TRACE_PATH_CHARS];
    const DWORD chars = GetEnvironmentVariableW(variable, path, TRACE_PATH_CHARS);
    if (!chars || chars >= TRACE_PATH_CHARS)
        return INVALID_HANDLE_VALUE;
    return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void Open () {
    s_started = true;
    s_file = OpenNamed(L"VD_STATE_TRACE");
    s_frameFile = OpenNamed(L"VD_FRAME_TRACE");
}

void StartBreakdown (uint64_t now) {
    s_breakdownFrames = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL);
    for (uint32_t stat = 0; stat < GR_STATS; ++stat)
        s_breakdownStats[stat] = GrPerfGetStat(stat, GR_PERIOD_TOTAL);
    s_breakdownStart = now;
}

// The ended state's line: "STATE FRAMES US" and the GR_STATS sums of its frames after
// the warm-up (the microseconds the frames lasted by the wall clock, then the graphics
// core's breakdown in its order).
void WriteBreakdown (uint64_t now) {
    if (s_frameFile == INVALID_HANDLE_VALUE || s_frames <= BREAKDOWN_WARMUP_FRAMES)
        return;
    const uint32_t frames = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL) - s_breakdownFrames;
    if (!frames)
        return;
    char line[32 + 12 * GR_STATS];
    int length = snprintf(line, sizeof(line), "%u %u %llu", s_state, frames,
        (unsigned long long)((now - s_breakdownStart) / 10));
    for (uint32_t stat = 0; stat < GR_STATS && length > 0 && (size_t)length < sizeof(line); ++stat)
        length += snprintf(line + length, sizeof(line) - length, " %u",
            GrPerfGetStat(stat, GR_PERIOD_TOTAL) - s_breakdownStats[stat]);
    if (length <= 0 || (size_t)length + 1 >= sizeof(line))
        return;
    line[length++] = '\n';
    DWORD written;
    WriteFile(s_frameFile, line, (DWORD)length, &written, nullptr);
}

// Every second after a state's warm-up: "period MS STATE FRAMES US PRIVATE WORKING" and
// the GR_STATS sums of that second's frames, with the private bytes and the working set
// the process has then (a benchmark picks the seconds of a scene it set up, and the
// memory at the points of a walk it names). The kernel's counters are looked up by name:
// the test build keeps the product's import list.
// The commit charge: the private bytes, which some systems report only as the page-file
// usage (the same figure for a process).
SIZE_T PrivateBytes (const PROCESS_MEMORY_COUNTERS_EX & memory) {
    return memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
}

void WritePeriod (uint64_t now) {
    const uint32_t frames = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL) - s_periodFrames;
    typedef BOOL (WINAPI * MemoryProc)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
    static const MemoryProc memoryProc = (MemoryProc)(void *)GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
        "K32GetProcessMemoryInfo");
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof(memory);
    if (!memoryProc || !memoryProc(GetCurrentProcess(), (PPROCESS_MEMORY_COUNTERS)&memory, sizeof(memory)))
        memory = {};
    char line[96 + 12 * GR_STATS];
    int length = snprintf(line, sizeof(line), "period %llu %u %u %llu %llu %llu", (unsigned long long)(now / 10000),
        s_state, frames, (unsigned long long)((now - s_periodStart) / 10), (unsigned long long)PrivateBytes(memory),
        (unsigned long long)memory.WorkingSetSize);
    for (uint32_t stat = 0; stat < GR_STATS && length > 0 && (size_t)length < sizeof(line); ++stat)
        length += snprintf(line + length, sizeof(line) - length, " %u",
            GrPerfGetStat(stat, GR_PERIOD_TOTAL) - s_periodStats[stat]);
    if (length <= 0 || (size_t)length + 1 >= sizeof(line))
        return;
    line[length++] = '\n';
    DWORD written;
    WriteFile(s_frameFile, line, (DWORD)length, &written, nullptr);
}

// Every second beside the period line, what a long session watches level off:
// "counts MS HANDLES THREADS GDI USER FRAMES VIEWS TEXTURES SOUNDS SOUNDBYTES CPU CHAT"
// (the process's handles and threads, its GDI and user objects, the frames, agent views
// and 2-D textures alive, the sounds playing and the sound cache's bytes, the game
// thread's processor time that second in microseconds, and the chat log's lines, whose
// frames fill up to the log's bound). A count the system cannot give
// reads 0. Everything is looked up by name: the test build keeps the product's imports.
struct TraceProcs {
    typedef BOOL (WINAPI * HandleCountProc)(HANDLE, PDWORD);
    typedef DWORD (WINAPI * GuiResourcesProc)(HANDLE, DWORD);
    typedef HANDLE (WINAPI * SnapshotProc)(DWORD, DWORD);
    typedef BOOL (WINAPI * ThreadWalkProc)(HANDLE, THREADENTRY32 *);
    typedef LONG (WINAPI * SystemInfoProc)(ULONG, void *, ULONG, ULONG *);
    HandleCountProc  handleCount;
    SystemInfoProc   systemInfo;
    GuiResourcesProc guiResources;
    SnapshotProc     snapshot;
    ThreadWalkProc   threadFirst;
    ThreadWalkProc   threadNext;
};

const TraceProcs & GetTraceProcs () {
    static TraceProcs s_procs;
    static bool s_looked;
    if (!s_looked) {
        s_looked = true;
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        const HMODULE user = GetModuleHandleW(L"user32.dll");
        s_procs.handleCount = (TraceProcs::HandleCountProc)(void *)GetProcAddress(kernel, "GetProcessHandleCount");
        s_procs.systemInfo = (TraceProcs::SystemInfoProc)(void *)GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
            "NtQuerySystemInformation");
        s_procs.guiResources = user
            ? (TraceProcs::GuiResourcesProc)(void *)GetProcAddress(user, "GetGuiResources") : nullptr;
        s_procs.snapshot = (TraceProcs::SnapshotProc)(void *)GetProcAddress(kernel, "CreateToolhelp32Snapshot");
        s_procs.threadFirst = (TraceProcs::ThreadWalkProc)(void *)GetProcAddress(kernel, "Thread32First");
        s_procs.threadNext = (TraceProcs::ThreadWalkProc)(void *)GetProcAddress(kernel, "Thread32Next");
    }
    return s_procs;
}

unsigned CountThreads (const TraceProcs & procs) {
    if (!procs.snapshot || !procs.threadFirst || !procs.threadNext)
        return 0;
    const HANDLE snapshot = procs.snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    const DWORD process = GetCurrentProcessId();
    unsigned threads = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = procs.threadFirst(snapshot, &entry); more; more = procs.threadNext(snapshot, &entry))
        threads += entry.th32OwnerProcessID == process;
    CloseHandle(snapshot);
    return threads;
}

// The process's handles from the system's handle list, for a system whose handle count
// of a process reads 0 (Wine's): its entries name their process by the low 16 bits of its id.
struct SystemHandleEntry {
    USHORT process;
    USHORT backTrace;
    UCHAR  type;
    UCHAR  attributes;
    USHORT value;
    void * object;
    ULONG  access;
};
const ULONG SYSTEM_HANDLE_INFORMATION = 16;
const LONG  STATUS_INFO_LENGTH_MISMATCH = (LONG)0xC0000004;
const ULONG HANDLE_LIST_MAX_BYTES = 64u << 20;

unsigned CountHandles (const TraceProcs & procs) {
    DWORD handles = 0;
    if (procs.handleCount && procs.handleCount(GetCurrentProcess(), &handles) && handles)
        return handles;
    if (!procs.systemInfo)
        return 0;
    static TArray<uint8_t> s_list;
    if (s_list.Count() < 64 * 1024)
        s_list.SetCount(64 * 1024);
    for (;;) {
        ULONG needed = 0;
        const LONG status = procs.systemInfo(SYSTEM_HANDLE_INFORMATION, s_list.Ptr(), s_list.Count(), &needed);
        if (status == STATUS_INFO_LENGTH_MISMATCH) {
            // The size the system asks for is taken up to a bound: a list past it is no count.
            const ULONG want = needed > s_list.Count() && needed < HANDLE_LIST_MAX_BYTES ? needed + 4096
                : s_list.Count() * 2;
            if (want > HANDLE_LIST_MAX_BYTES)
                return 0;
            s_list.SetCount(want);
            continue;
        }
        if (status < 0)
            return 0;
        break;
    }
    const ULONG count = *(const ULONG *)s_list.Ptr();
    const size_t first = sizeof(void *);        // the count, padded to the entries' alignment
    const size_t fits = (s_list.Count() - first) / sizeof(SystemHandleEntry);
    const SystemHandleEntry * entries = (const SystemHandleEntry *)(s_list.Ptr() + first);
    const USHORT process = (USHORT)GetCurrentProcessId();
    unsigned own = 0;
    for (size_t i = 0; i < count && i < fits; ++i)
        own += entries[i].process == process;
    return own;
}

// The game thread's processor time so far, in 100 ns units.
uint64_t ThreadTime () {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    return ((uint64_t)kernel.dwHighDateTime << 32 | kernel.dwLowDateTime)
        + ((uint64_t)user.dwHighDateTime << 32 | user.dwLowDateTime);
}

uint64_t s_periodThreadTime;

void WriteCounts (uint64_t now) {
    const TraceProcs & procs = GetTraceProcs();
    const unsigned handles = CountHandles(procs);
    const DWORD gdi = procs.guiResources ? procs.guiResources(GetCurrentProcess(), GR_GDIOBJECTS) : 0;
    const DWORD user = procs.guiResources ? procs.guiResources(GetCurrentProcess(), GR_USEROBJECTS) : 0;
    const uint64_t threadTime = ThreadTime();
    char line[192];
    const int length = snprintf(line, sizeof(line), "counts %llu %u %u %lu %lu %u %u %u %u %u %llu %u\n",
        (unsigned long long)(now / 10000), handles, CountThreads(procs), (unsigned long)gdi,
        (unsigned long)user, FrameGetLiveCount(), AvGetViewCount(), GrTextureGetLiveCount(),
        SndGetStat(SND_STAT_VOICES) + SndGetStat(SND_STAT_STREAMS), SndGetStat(SND_STAT_CACHE_BYTES),
        (unsigned long long)((threadTime - s_periodThreadTime) / 10), GmChatLogGetLineCount());
    if (length <= 0 || (size_t)length >= sizeof(line))
        return;
    DWORD written;
    WriteFile(s_frameFile, line, (DWORD)length, &written, nullptr);
}

void StartPeriod (uint64_t now) {
    s_periodThreadTime = ThreadTime();
    s_periodFrames = GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_TOTAL);
    for (uint32_t stat = 0; stat < GR_STATS; ++stat)
        s_periodStats[stat] = GrPerfGetStat(stat, GR_PERIOD_TOTAL);
    s_periodStart = now;
}

void Write (const char * text, unsigned length) {
    DWORD written;
    if (length)
        WriteFile(s_file, text, (DWORD)length, &written, nullptr);
}

void Append (TArray<char> * out, const char format[], ...) {
    char buffer[160];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length > 0)
        out->AddRange(buffer, (unsigned)length < sizeof(buffer) ? (unsigned)length : (unsigned)sizeof(buffer) - 1);
}

// A rectangle of interface units (y upward) as pixels from the top-left corner.
void AppendRect (TArray<char> * out, const FrameRectF & rect, float pixel, float height) {
    Append(out, " %.1f %.1f %.1f %.1f", (double)(rect.x0 / pixel), (double)((height - rect.y1) / pixel),
        (double)(rect.x1 / pixel), (double)((height - rect.y0) / pixel));
}

void AppendText (TArray<char> * out, const wchar_t text[], unsigned chars) {
    out->AddRange(" \"", 2);
    for (unsigned i = 0; i < chars; ++i) {
        const wchar_t ch = text[i];
        if (ch >= 0x20 && ch < 0x7F && ch != L'"' && ch != L'\\')
            out->Add((char)ch);
        else
            Append(out, "\\u%04X", (unsigned)ch);
    }
    out->Add('"');
}

} // namespace

bool UiTraceIsOn () {
    if (!s_started)
        Open();
    return s_file != INVALID_HANDLE_VALUE;
}

void UiTraceState () {
    if (!UiTraceIsOn())
        return;
    const uint32_t state = UiGetState();
    const uint64_t now = SinceStart();
    if (state != s_state) {
        if (s_state != UI_STATES)
            WriteBreakdown(now);
        // One line a change: ms since the start, the new state, then the previous state's
        // frames and the ms it lasted.
        char line[96];
        const int length = snprintf(line, sizeof(line), "%llu %u %u %llu\n", (unsigned long long)(now / 10000),
            state, s_frames, (unsigned long long)((now - s_stateStart) / 10000));
        if (length > 0)
            Write(line, (unsigned)length);
        s_state = state;
        s_frames = 0;
        s_stateStart = now;
    }
    if (s_frames == BREAKDOWN_WARMUP_FRAMES && s_frameFile != INVALID_HANDLE_VALUE) {
        StartBreakdown(now);
        StartPeriod(now);
    } else if (s_frames > BREAKDOWN_WARMUP_FRAMES && s_frameFile != INVALID_HANDLE_VALUE
        && now - s_periodStart >= PERIOD_UNITS) {
        WritePeriod(now);
        WriteCounts(now);
        StartPeriod(now);
    }
    ++s_frames;
}

void UiTraceEvent (const char name[]) {
    if (!UiTraceIsOn())
        return;
    char line[96];
    const int length = snprintf(line, sizeof(line), "%llu event %s\n", (unsigned long long)(SinceStart() / 10000),
        name);
    if (length > 0 && (size_t)length < sizeof(line))
        Write(line, (unsigned)length);
}

namespace {

// Before the frames see it: whatever the trace holds after this line came after the
// input reached the program.
const int INPUT_TRACE_PRIORITY = 1000;
const unsigned TRACED_INPUTS[] = { EVENT_BUTTON_DOWN, EVENT_KEY_DOWN };

void OnTracedInput (const EventHandlerHdr &, const void *) {
    char line[32];
    const int length = snprintf(line, sizeof(line), "%llu input\n", (unsigned long long)(SinceStart() / 10000));
    if (length > 0 && (size_t)length < sizeof(line))
        Write(line, (unsigned)length);
}

} // namespace

void UiTraceInputRegister (bool add) {
    if (!UiTraceIsOn())
        return;
    for (unsigned id : TRACED_INPUTS) {
        if (add)
            EventRegisterHandler(id, OnTracedInput, INPUT_TRACE_PRIORITY);
        else
            EventUnregisterHandler(id, OnTracedInput);
    }
}

namespace {

// The "drawn" report of this frame, when what it shows differs from the last one's.
void WriteDrawnReport () {
    TArray<FrameDrawnText> texts;
    FrameGetDrawnTexts(&texts);
    const float pixel = FrameGetPixelScale();
    FrameSizeF screen;
    FrameGetRootSize(&screen);
    TArray<char> lines;
    for (unsigned index = 0; index < texts.Count(); ++index) {
        const FrameDrawnText & text = texts[index];
        lines.AddRange("text", 4);
        AppendRect(&lines, text.box, pixel, screen.h);
        AppendRect(&lines, text.frame, pixel, screen.h);
        AppendRect(&lines, text.clip, pixel, screen.h);
        AppendText(&lines, text.text, text.chars);
        // A text still fading in or out is marked: what a picture of it shows is faint.
        if (text.opacity < 1)
            lines.AddRange(" faint", 6);
        lines.Add('\n');
    }
    const uint32_t state = UiGetState();
    if (state == s_reportedState && lines.Count() == s_reported.Count()
        && !memcmp(lines.Ptr(), s_reported.Ptr(), lines.Count()))
        return;
    s_reportedState = state;
    s_reported.Assign(lines.Ptr(), lines.Count());
    char head[96];
    const int length = snprintf(head, sizeof(head), "%llu drawn %u %u\n", (unsigned long long)(SinceStart() / 10000),
        state, texts.Count());
    if (length > 0)
        Write(head, (unsigned)length);
    Write(lines.Ptr(), lines.Count());
}

// A picture a run asked for: when the file VD_SHOT_REQUEST names holds a path, the frame
// just drawn goes there as a BMP and "MS shot" (or "MS shot failed") follows in the trace,
// so that the picture is the frame the last "drawn" report describes. The program takes
// it from its own back buffer: a grab of the display shows what the display server has
// got round to, which on a busy machine may be a frame or a window behind.
void TakeRequestedShot () {
    static bool    s_looked;
    static wchar_t s_request[TRACE_PATH_CHARS];
    if (!s_looked) {
        s_looked = true;
        const DWORD chars = GetEnvironmentVariableW(L"VD_SHOT_REQUEST", s_request, TRACE_PATH_CHARS);
        if (!chars || chars >= TRACE_PATH_CHARS)
            s_request[0] = 0;
    }
    if (!s_request[0] || GetFileAttributesW(s_request) == INVALID_FILE_ATTRIBUTES)
        return;
    char target[TRACE_PATH_CHARS] = {};
    DWORD bytes = 0;
    const HANDLE file = CreateFileW(s_request, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    const BOOL read = ReadFile(file, target, sizeof(target) - 1, &bytes, nullptr);
    CloseHandle(file);
    DeleteFileW(s_request);
    while (bytes && (target[bytes - 1] == '\n' || target[bytes - 1] == '\r'))
        --bytes;
    target[bytes] = 0;
    wchar_t path[TRACE_PATH_CHARS];
    const bool named = read && bytes && MultiByteToWideChar(CP_UTF8, 0, target, -1, path, TRACE_PATH_CHARS) > 0;
    const bool written = named && UiScreenSaveBmp(path);
    char line[48];
    const int length = snprintf(line, sizeof(line), "%llu shot%s\n", (unsigned long long)(SinceStart() / 10000),
        written ? "" : " failed");
    if (length > 0 && (size_t)length < sizeof(line))
        Write(line, (unsigned)length);
}

} // namespace

void UiTraceDrawn () {
    // A text still being decoded would show in a later frame: the report waits for it.
    if (!UiTraceIsOn() || FrameTextPendingDecodes())
        return;
    WriteDrawnReport();
    TakeRequestedShot();
}

#else
bool UiTraceIsOn () {
    return false;
}

void UiTraceState () {
}

void UiTraceDrawn () {
}

void UiTraceEvent (const char[]) {
}

void UiTraceInputRegister (bool) {
}
#endif
