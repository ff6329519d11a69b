// The report buffer and the parts every report shares: header, system section, error
// logs, the sections other modules add, and the end (log file, dialog, minidump).
#include <winsock2.h>
#include <windows.h>
#include <dbghelp.h>
#include <cstdarg>
#include "base/os/win32/exe/errdump/errdump_local.h"
#include "base/os/win32/exe/exeheapcli.h"
#include "base/os/win32/osprocess.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osstr.h"
#include "base/os/win32/ossysinfo.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

// Builds an error report as text in one fixed-size buffer and then delivers it. The block comes
// straight from the system rather than the heap, so a report can still be made when the heap is
// what failed. Every section is written through the append functions, which continue at the
// report's length and keep the text zero-terminated. Extra sections gather in one shared array
// under a lock, because threads may add them long before a report copies them in. Finishing writes
// the log file first, then shows the dialog, then writes the minidump.
static const wchar_t LOG_FILE_NAME[]  = L"Tolvaren.log";
static const wchar_t DUMP_FILE_NAME[] = L"Crash.dmp";

// Another process may be appending its own report: retry a sharing violation briefly.
const unsigned LOG_OPEN_TRIES   = 20;
// With 20 tries this gives up after about one second of waiting.
const unsigned LOG_OPEN_WAIT_MS = 50;

//============================================================================
// The buffer
//============================================================================

ErrReport * ErrReportCreate (size_t scratchBytes) {
    // One allocation holds the ErrReport and, behind it, the caller's scratch space. VirtualAlloc
    // returns zeroed pages, so length starts at 0, the text starts empty, and scratch users may
    // count on zeroed fields.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    size_t page = system.dwPageSize;
    // Both parts are rounded up to whole pages, so the scratch space starts on a page boundary.
    // With 4096-byte pages a request for 5000 bytes becomes (5000 + 4095) / 4096 = 2 pages, 8192
    // bytes; a request for 0 stays 0.
    size_t head = (sizeof(ErrReport) + page - 1) / page * page;
    scratchBytes = (scratchBytes + page - 1) / page * page;
    ErrReport * report = (ErrReport *)VirtualAlloc(nullptr, head + scratchBytes, MEM_COMMIT | MEM_RESERVE,
        PAGE_READWRITE);
    if (!report)
        return nullptr;
    report->scratch      = scratchBytes ? (uint8_t *)report + head : nullptr;
    report->scratchBytes = scratchBytes;
    // The log path is settled here, once per report. The minidump later takes its folder from the
    // same path, so both files land side by side.
    wchar_t folder[ERR_LOG_PATH_CHARS];
    OsGetLogDir(ARRSIZE(folder), folder);
    PathCombine(report->logPath, folder, LOG_FILE_NAME, ARRSIZE(report->logPath));
    return report;
}

// Releases the scratch space along with the report, so nothing may keep a pointer into either.
// MEM_RELEASE demands a size of 0 and the address VirtualAlloc returned. Null is accepted.
void ErrReportDestroy (ErrReport * report) {
    if (report)
        VirtualFree(report, 0, MEM_RELEASE);
}

// The report's lines end in CR LF: a line feed without its carriage return becomes a space.
static void FixLineFeeds (ErrReport * report, unsigned from) {
    // Only the newly added text is scanned, but the look back at i - 1 may reach the previous
    // call's last character. A carriage return that ended one append therefore still pairs with a
    // line feed starting the next. "a\nb\r\n" becomes "a b\r\n".
    for (unsigned i = from; i < report->length; ++i) {
        if (report->text[i] == '\n' && (i == 0 || report->text[i - 1] != '\r'))
            report->text[i] = ' ';
    }
}

// The room + 1 counts the terminator, so text must hold one byte more than ERR_REPORT_TEXT_BYTES.
// The sum relies on StrPrintfVA returning the characters it stored, not the length the full text
// would have had; otherwise length could pass the limit and the next room would wrap around.
static void ReportPrintfV (ErrReport * report, const char format[], va_list args) {
    unsigned from = report->length;
    unsigned room = ERR_REPORT_TEXT_BYTES - from;
    report->length += StrPrintfVA(report->text + from, room + 1, format, args);
    FixLineFeeds(report, from);
}

void ErrReportPrintf (ErrReport * report, const char format[], ...) {
    va_list args;
    va_start(args, format);
    ReportPrintfV(report, format, args);
    va_end(args);
}

// Takes a byte count, so the text needs no terminator of its own. What does not fit is cut off at
// the end of the buffer.
void ErrReportAppend (ErrReport * report, const char text[], size_t bytes) {
    unsigned from = report->length;
    size_t room = ERR_REPORT_TEXT_BYTES - from;
    if (bytes > room)
        bytes = room;
    MemCopy(report->text + from, text, bytes);
    report->length += (unsigned)bytes;
    report->text[report->length] = 0;
    FixLineFeeds(report, from);
}

// Writes raw memory as printable characters, one per byte: 41 00 7F 7A becomes "A..z". Unlike
// ErrReportAppend it adds nothing at all when the whole run does not fit, so a column is not left
// half written.
void ErrReportAppendBytes (ErrReport * report, const void * bytes, size_t count) {
    if (report->length + count >= ERR_REPORT_TEXT_BYTES)
        return;
    const uint8_t * src = (const uint8_t *)bytes;
    for (size_t i = 0; i < count; ++i)
        report->text[report->length++] = src[i] < 32 || src[i] > 126 ? '.' : (char)src[i];
    report->text[report->length] = 0;
}

//============================================================================
// Header and system section
//============================================================================

static unsigned s_appFlags;
static wchar_t  s_appName[256];

// A null name is stored as an empty one. Any nonzero flags value is reduced to 1, so the header's
// Flags line shows either 0 or 0x1.
void ErrSetAppInfo (const wchar_t appName[], unsigned flags) {
    StrCopy(s_appName, appName ? appName : L"", ARRSIZE(s_appName));
    s_appFlags = flags ? 1 : 0;
}

void ErrReportAppendHeader (ErrReport * report) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    ErrReportPrintf(report,
        "App: %S.exe\r\nBaseAddr: %p\r\nProgramId: %u\r\nBuild: %u\r\nWhen: %d/%d/%d %02d:%02d:%02d\r\nFlags: %#x\r\n\r\n",
        ProgramGetShortName(), (void *)GetModuleHandleW(nullptr), ProgramGetId(), ProgramGetBuild(), now.wMonth,
        now.wDay, now.wYear, now.wHour, now.wMinute, now.wSecond, s_appFlags);
}

// The IPv4 addresses of the computer's own name, separated by blanks; empty on any failure.
static void GetOwnAddresses (char text[], unsigned chars) {
    // Emptied before anything can fail, so each early return leaves a valid string for the caller
    // to print.
    text[0] = 0;
    if (ErrQuietForTests())
        return;
    // From here on a successful start has to reach WSACleanup below, which is why the later
    // failures fall through instead of returning.
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data))
        return;
    char name[256];
    if (!gethostname(name, sizeof(name))) {
        if (hostent * host = gethostbyname(name)) {
            // The cast to in_addr below is right only for four-byte IPv4 addresses. The address
            // list itself ends with a null pointer.
            if (host->h_addrtype == AF_INET && host->h_length == 4) {
                for (char ** address = host->h_addr_list; *address; ++address) {
                    if (text[0])
                        StrCatA(text, " ", chars);
                    // inet_ntoa reuses its buffer on the next call, so each address is appended at
                    // once.
                    StrCatA(text, inet_ntoa(*(in_addr *)*address), chars);
                }
            }
        }
    }
    WSACleanup();
}

typedef BOOL (WINAPI * IsWow64ProcessFn) (HANDLE process, BOOL * wow64);

static const char * Bitness () {
#if defined(_WIN64)
    return "64";
#else
    // A 32-bit process under the emulation of a 64-bit system.
    auto isWow64 = (IsWow64ProcessFn)(void (*)())GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process");
    // Stays FALSE if the function is absent or the call fails, and the answer is then "32". A "64"
    // from this branch describes the system, not the process.
    BOOL wow64 = FALSE;
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64 ? "64" : "32";
#endif
}

void ErrReportAppendSystem (ErrReport * report) {
    char name[129];
    DWORD size = ARRSIZE(name) - 1;
    // The size passed is 128 of the 129 bytes, which keeps the last byte free for the terminator
    // set below.
    if (!GetComputerNameA(name, &size))
        StrCopyA(name, "*unknown*", ARRSIZE(name));
    name[ARRSIZE(name) - 1] = 0;
    char addresses[256];
    GetOwnAddresses(addresses, ARRSIZE(addresses));

    SYSTEM_INFO system;
    GetSystemInfo(&system);
    uint16_t features, signature;
    // Twelve characters without a terminator, hence the %.*s with an explicit length of 12 when it
    // is printed.
    char vendor[12];
    OsGetCpuInfo(&features, vendor, &signature);
    unsigned major, minor;
    OsGetWindowsVersion(&major, &minor);

    ErrReportPrintf(report, "*--> %s <--*\r\n", "System");
    // The signature is split into its three low hexadecimal digits, each printed in decimal: 0x3A9
    // appears as 3:10:9.
    ErrReportPrintf(report, "Name: %s\r\nIpAddr: %s\r\nProcessors: %u [%.*s:%d:%d:%d]\r\nOSVersion: %d.%d (%s bit)\r\n\r\n",
        name, addresses, (unsigned)system.dwNumberOfProcessors, 12, vendor, (signature >> 8) & 0xF,
        (signature >> 4) & 0xF, signature & 0xF, (int)major, (int)minor, Bitness());
}

//============================================================================
// Error logs and the sections other modules add
//============================================================================

const unsigned ERROR_LOG_RECENT = 4;   // a message equal to one of these is not written again

namespace {
// Context handed through LogEnumKept to WriteErrorLog; it remembers the last few messages written
// so that repeats can be dropped.
struct ErrorLogWriter {
    ErrReport * report;
    wchar_t     recent[ERROR_LOG_RECENT][LOG_CHARS];
    // Total written so far. It picks the next slot to replace and, while below ERROR_LOG_RECENT,
    // also tells how many slots hold a message.
    unsigned    written;
};
} // namespace

// Drops a message whose text equals one of the last four written; severity is not compared. After
// A, B, C, D and E, E sits in slot 4 % 4 = 0 in place of A, so a second A is written again while a
// second B is dropped.
static void WriteErrorLog (void * context, int severity, const wchar_t text[]) {
    ErrorLogWriter * writer = (ErrorLogWriter *)context;
    // Slots not yet written hold no string, so the written test must stay in the loop condition.
    for (unsigned i = 0; i < writer->written && i < ERROR_LOG_RECENT; ++i) {
        if (!StrCmp(writer->recent[i], text))
            return;
    }
    ErrReportPrintf(writer->report, "(%u) %S\r\n", (unsigned)severity, text);
    StrCopy(writer->recent[writer->written % ERROR_LOG_RECENT], text, LOG_CHARS);
    ++writer->written;
}

// The messages are read in place rather than through a queue of the report's own: a queue
// would be allocated on the heap, which may be what failed (out of memory ends in a
// report, and a second failure to allocate would end the reporting thread).
void ErrReportAppendErrorLogs (ErrReport * report) {
    ErrReportPrintf(report, "*--> %s <--*\r\n", "Error Logs");
    // The recent messages start out uninitialised; setting written to 0 before the enumeration is
    // what keeps them from being read.
    ErrorLogWriter writer;
    writer.report  = report;
    writer.written = 0;
    LogEnumKept(WriteErrorLog, &writer);
    ErrReportPrintf(report, "\r\n");
}

// Both made on first use: modules add sections from static initialisers, and a report
// may come before this file's own have run.
static TArray<char> * s_sections;

static CCritSect & SectionsLock () {
    static CCritSect s_lock;
    return s_lock;
}

// Formats the section with its heading and adds it to the end of the shared text. Nothing here
// removes a section or replaces one of the same title, so two calls with one title give two
// sections, in call order.
void ErrAddReportSection (const char title[], const char text[]) {
    ASSERT(title);
    ASSERT(text);
    SectionsLock().Enter();
    if (!s_sections)
        s_sections = new TArray<char>;
    StrAppendPrintfA(s_sections, "*--> %s <--*\r\n%s\r\n", title, text);
    SectionsLock().Leave();
}

void ErrReportAppendSections (ErrReport * report) {
    // Held during the copy because another thread adding a section may make the array grow and
    // move its storage.
    SectionsLock().Enter();
    // The array's count includes the terminating zero, so a count of 1 means empty text.
    if (s_sections && s_sections->Count() > 1)
        ErrReportAppend(report, s_sections->Ptr(), s_sections->Count() - 1);   // without the terminator
    SectionsLock().Leave();
}

//============================================================================
// The end of a report
//============================================================================

#if defined(VD_TEST_BUILD)
bool ErrQuietForTests () {
    // Quiet only for a value of exactly "1". The call returns the length without the terminator,
    // or the size needed when the value does not fit, so "10" or a long value fails the n == 1
    // test.
    char value[8];
    DWORD n = GetEnvironmentVariableA("VD_CRASH_QUIET", value, sizeof(value));
    return n == 1 && value[0] == '1';
}
#endif

// Adds the report to the end of the log and tells whether all of it was written. Only a sharing
// violation is worth waiting for; any other error, such as a missing folder, ends the tries at
// once.
bool ErrReportWriteLog (const ErrReport * report) {
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < LOG_OPEN_TRIES; ++attempt) {
        // Sharing for reading only shuts out a second writer, which is what produces the sharing
        // violation retried here. OPEN_ALWAYS creates the file if needed and keeps existing
        // content.
        file = CreateFileW(report->logPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION)
            break;
        Sleep(LOG_OPEN_WAIT_MS);
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // No other process can write while this handle is open, so the end cannot move between this
    // seek and the write.
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    bool ok = WriteFile(file, report->text, report->length, &written, nullptr) && written == report->length;
    CloseHandle(file);
    return ok;
}

typedef BOOL (WINAPI * MiniDumpWriteDumpFn) (HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE type,
    MINIDUMP_EXCEPTION_INFORMATION * exception, MINIDUMP_USER_STREAM_INFORMATION * user,
    MINIDUMP_CALLBACK_INFORMATION * callback);

static void WriteMinidump (const ErrReport * report, _EXCEPTION_POINTERS * pointers) {
    // Loaded only when needed; without the library or its function the dump is skipped and the log
    // is unaffected.
    HMODULE library = LoadLibraryW(L"DbgHelp.dll");
    if (!library)
        return;
    auto writeDump = (MiniDumpWriteDumpFn)(void (*)())GetProcAddress(library, "MiniDumpWriteDump");
    if (writeDump) {
        wchar_t path[ERR_LOG_PATH_CHARS];
        PathGetDirectory(path, report->logPath, ARRSIZE(path));
        PathCombine(path, path, DUMP_FILE_NAME, ARRSIZE(path));
        // CREATE_ALWAYS replaces an earlier dump, so only the latest one is kept, whereas the log
        // grows.
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            MINIDUMP_EXCEPTION_INFORMATION exception = {};
            // Names the calling thread as the one that raised the exception, so this must run on
            // the thread the pointers belong to. ClientPointers is FALSE because the pointers are
            // valid in this process itself. With null pointers the dump is written without
            // exception data.
            exception.ThreadId          = GetCurrentThreadId();
            exception.ExceptionPointers = pointers;
            exception.ClientPointers    = FALSE;
            writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpWithIndirectlyReferencedMemory,
                pointers ? &exception : nullptr, nullptr, nullptr);
            CloseHandle(file);
        }
    }
    FreeLibrary(library);
}

// The log comes first so that the text is on disk before the steps that involve the user or load a
// library; its result is ignored so that a failed write does not hold back the dialog. Quiet runs
// skip dialog and dump but still write the log and hide the topmost window. The report is not
// freed here and stays the caller's.
void ErrFinishReport (ErrReport * report, ErrStackWalker *, _EXCEPTION_POINTERS * pointers, const char title[],
    const char file[], int line) {
    ErrReportWriteLog(report);
    ExeHideTopmostWindow();
    bool quiet = ErrQuietForTests();
    if (!quiet) {
        wchar_t exePath[ERR_LOG_PATH_CHARS];
        PathGetExePath(exePath, ARRSIZE(exePath));
        char caption[ERR_LOG_PATH_CHARS];
        OsWideToAnsi(caption, PathGetFileName(exePath), ARRSIZE(caption));
        ErrShowReportDialog(caption, title, file, line, sizeof(report->text), report->text);
    }
    if (!quiet)
        WriteMinidump(report, pointers);
}
