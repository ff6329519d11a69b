// The diagnostic dialog, its test thread and the six tests.
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include "net/diaglib/diag.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/oscritsect.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"
#include "base/services/url.h"

namespace {

// Shows a modal dialog while a worker thread runs six network and system tests and writes their
// output to a text report. DiagRun builds the dialog template in memory, WM_INITDIALOG starts the
// thread, and the thread posts its progress back as window messages. Lookups and socket steps
// share one event: a step resets it, starts its work and waits in WaitStep until a callback
// signals it. Cancelling sets a flag, read between steps, and an event, which wakes the waits.
// StopRun must see the thread end before it closes the events.
const unsigned MSG_DIAG_CLOSE  = 0x8000;
const unsigned MSG_DIAG_STATUS = 0x8001;   // (test index, done)
const unsigned MSG_DIAG_STATE  = 0x8002;   // (state)

// The dialog moves from RUNNING to DONE, or from RUNNING to CANCELING and is then closed by
// MSG_DIAG_CLOSE. SetState keeps the current value in the window's user data.
enum { STATE_RUNNING, STATE_CANCELING, STATE_DONE };

const unsigned DLG_BYTES        = 1024;
const unsigned TESTS            = 6;
const unsigned LABEL_ID         = 2000;
const unsigned STATUS_ID        = 3000;
// The longest a lookup or socket step may run before WaitStep begins to cancel it, even when the
// user has not asked to.
const unsigned STEP_WAIT_MS     = 10000;
const unsigned CANCEL_RETRY_MS  = 1000;
const unsigned REPORT_RESERVE   = 64 * 1024;
const unsigned MAX_ADDRS        = 16;
const unsigned HTTP_REPLY_BYTES = 64 * 1024;   // a longer reply is not the page we asked for
const unsigned PORT_GAME        = 6112;
const unsigned PORT_HTTP        = 80;
const char     RULE[]           = "==============================================================================\n";

enum { TEST_COMMAND, TEST_WEB, TEST_CONNECT, TEST_ROUTE, TEST_DXDIAG };

struct TestUi {
    unsigned     testIndex;
    const char * label;
};
// Row i labels the test in row i of s_tests. The thread uses one index for the label, the test and
// the status line, so the two tables must keep the same order.
const TestUi s_testUi[TESTS] = {
    { 0, "Gathering adapter settings" },
    { 1, "Detecting network connections" },
    { 2, "Discovering external address" },
    { 3, "Checking server connectivity" },
    { 4, "Tracing network paths" },
    { 5, "Running DirectX diagnostic" },
};

// The operator's hosts; a test build asks the test realm's names instead.
#if defined(VD_TEST_BUILD)
const char * const WEB_TARGETS[]     = { "check.realm.test", nullptr };
const char * const CONNECT_TARGETS[] = { "diag.realm.test", "files.realm.test", "nowhere.realm.test", "gateway.realm.test", nullptr };
const char * const TRACE_TARGETS[]   = { "trace.realm.test", nullptr };
#else
const char * const WEB_TARGETS[]     = { "whatismyaddress.tolvaren.example", nullptr };
const char * const CONNECT_TARGETS[] = { "diag.tolvaren.example", "file.tolvaren.example", "login.tolvaren.example",
                                         "gateway.tolvaren.example", nullptr };
const char * const TRACE_TARGETS[]   = { "trace.tolvaren.example", nullptr };
#endif
// One entry before the null, so that the target loop in RunTest runs a test without hosts once
// instead of skipping it.
const char * const NO_TARGET[]       = { "", nullptr };

struct TestDef {
    unsigned            kind;
    const char *        command;
    const char * const * targets;
};
const TestDef s_tests[TESTS] = {
    { TEST_COMMAND, "ipconfig /all", NO_TARGET },
    { TEST_COMMAND, "netstat -n", NO_TARGET },
    { TEST_WEB, nullptr, WEB_TARGETS },
    { TEST_CONNECT, nullptr, CONNECT_TARGETS },
    { TEST_ROUTE, nullptr, TRACE_TARGETS },
    { TEST_DXDIAG, nullptr, NO_TARGET },
};

// Searched from the top for the first row whose maxClass is not below the system class, so rows
// must stay in ascending order. Class 0 has no row of its own and takes the first: 0 <= 1 gives
// tracert. Class 2 gives pathping without -4.
const struct { unsigned maxClass; const char * command; } s_routeCommands[] = {
    { 1, "tracert -w 500" },
    { 2, "pathping -w 500 -q 3" },
    { 3, "pathping -w 500 -q 3 -4" },
};

// Set by the dialog thread and read by the test thread between tests and between targets. It
// cannot wake a blocked wait; s_cancelEvent does that.
std::atomic<bool> s_cancel;
// Manual reset: once set it stays set for the rest of the run, so later waits and child commands
// see the cancel too.
HANDLE  s_cancelEvent;
// Auto reset: the wait that sees the signal also consumes it. Only one step may be in progress at
// a time, since all of them share this event.
HANDLE  s_testEvent;
void *  s_testThread;
void (* s_viewHook) (const wchar_t reportPath[]);

// Allocated by StartRun and owned by the test thread once that has started; the thread deletes it
// as its last act. The path is copied in, so the thread does not depend on the caller's buffer.
struct ThreadArg {
    HWND    dialog;
    wchar_t reportPath[MAX_PATH];
};

// The realm's port for one of ours (test builds); the port itself elsewhere.
unsigned TargetPort (unsigned port) {
#if defined(VD_TEST_BUILD)
    char path[MAX_PATH];
    // The call returns the needed size when the buffer is too small, so n must be below the buffer
    // size for the path to be complete.
    DWORD n = GetEnvironmentVariableA("VD_REALM", path, sizeof(path));
    HANDLE file = n && n < sizeof(path) ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE
        | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr) : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE)
        return port;
    static char s_text[16384];
    DWORD read = 0;
    if (!ReadFile(file, s_text, sizeof(s_text) - 1, &read, nullptr))
        read = 0;
    CloseHandle(file);
    s_text[read] = 0;
    // The leading newline ties the key to the start of a line, so the same word in the middle of a
    // line does not match.
    const char * key = port == PORT_HTTP ? "\ndiag-web " : "\ndiag-game ";
    memmove(s_text + 1, s_text, read + 1);
    s_text[0] = '\n';
    if (const char * line = StrStrA(s_text, key)) {
        // The port is the number after the first colon past the key: "diag-web host:8080" gives
        // 8080. Without a key or a colon the port passed in is returned.
        if (const char * colon = StrChrA(line + 1, ':'))
            return (unsigned)atoi(colon + 1);
    }
#endif
    return port;
}

//============================================================================
// Waiting for a step
//============================================================================

void WaitStep (void (* cancelStep) ()) {
    // s_testEvent comes first because the wait reports the lowest signalled index: a step that
    // finishes just as the user cancels counts as finished.
    HANDLE events[2] = { s_testEvent, s_cancelEvent };
    if (WaitForMultipleObjects(2, events, FALSE, STEP_WAIT_MS) == WAIT_OBJECT_0)
        return;
    // Reached on a timeout or a cancel. Even then the function returns only after the step's
    // callback has signalled, because callbacks write to shared state that the caller is about to
    // read or clear. The cancel is repeated each second in case an earlier one came too soon to
    // take effect.
    do
        cancelStep();
    while (WaitForSingleObject(s_testEvent, CANCEL_RETRY_MS) != WAIT_OBJECT_0);
}

//============================================================================
// Lookups
//============================================================================

ExeAddr  s_lookupAddrs[MAX_ADDRS];
unsigned s_lookupCount;
unsigned s_lookupId;

// Keeps at most MAX_ADDRS addresses: of 20 found, the first 16 are stored. The event is set last,
// so the waiting thread reads a complete list.
void LookupProc (void * /* param */, const wchar_t /* name */[], unsigned count, const ExeAddr addrs[]) {
    s_lookupCount = count < MAX_ADDRS ? count : MAX_ADDRS;
    for (unsigned i = 0; i < s_lookupCount; ++i)
        s_lookupAddrs[i] = addrs[i];
    SetEvent(s_testEvent);
}

void CancelLookup () {
    ExeAddrLookupCancel(LookupProc, s_lookupId);
}

// The addresses of host (count), each with port.
unsigned DiagLookup (const char host[], ExeAddr addrs[MAX_ADDRS], unsigned port) {
    wchar_t name[256];
    OsAnsiToWide(name, host, ARRSIZE(name));
    // Cleared before the lookup starts, so a lookup that delivers no addresses reads as 0, which
    // callers report as a failure. The event is reset as well, so that a leftover signal cannot
    // end this wait early.
    s_lookupCount = 0;
    ResetEvent(s_testEvent);
    ExeAddrLookup(&s_lookupId, LookupProc, name, port, nullptr);
    WaitStep(CancelLookup);
    // Copied out because the static list is overwritten by the next lookup.
    for (unsigned i = 0; i < s_lookupCount; ++i)
        addrs[i] = s_lookupAddrs[i];
    return s_lookupCount;
}

//============================================================================
// Web request
//============================================================================

CCritSect    s_webLock;
DiagReport * s_webReport;
TArray<char> s_webReply;
bool         s_webOverflow;
ExeSocket *  s_webSocket;       // connected, until the step ends
bool         s_webClosed;

// Runs once the connection has closed, with s_webLock held by WebProc. An overflowed reply, or one
// without a complete body element, is reported as invalid.
void WebFinish () {
    // The reply is outside data: only a bounded body element is copied.
    s_webReply.Add(0);
    const char * open = s_webOverflow ? nullptr : StrStrIA(s_webReply.Ptr(), "<body>");
    const char * close = open ? StrStrIA(open + 6, "</body>") : nullptr;
    if (close) {
        // The 6 is the length of "<body>". For "<body>1.2.3</body>" close lies 11 characters past
        // open, so 11 - 6 = 5 characters are copied.
        DiagAppend(s_webReport, open + 6, (unsigned)(close - open - 6));
        DiagPrintf(s_webReport, "\n\n");
    }
    else {
        DiagPrintf(s_webReport, "Invalid http response\n");
    }
}

int WebProc (ExeSocket * sock, unsigned code, void * record, unsigned * /* userSlot */) {
    s_webLock.Enter();
    int result = 1;
    switch (code) {
        case SOCKET_NOTIFY_CONNECT_FAILED:
            DiagPrintf(s_webReport, "Connect failed\n");
            SetEvent(s_testEvent);
            break;
        case SOCKET_NOTIFY_CONNECTED:
            s_webSocket = sock;
            break;
        case SOCKET_NOTIFY_READ: {
            ExeSocketReadRec * read = (ExeSocketReadRec *)record;
            // The whole block is marked as consumed even when it is not stored.
            read->consumed = read->bytes;
            // Tested before the bytes are added, so the buffer never grows past the limit. With
            // 65,000 bytes held, a block of 536 still fits and one of 537 sets the overflow flag
            // and returns 0 to close the connection.
            if (s_webReply.Count() + read->bytes > HTTP_REPLY_BYTES) {
                s_webOverflow = true;
                result = 0;
            }
            else {
                s_webReply.AddRange((const char *)read->buffer, read->bytes);
            }
            break;
        }
        case SOCKET_NOTIFY_DISCONNECTED:
            // The reply is evaluated before the event is set, because the test thread releases the
            // socket and clears the reply as soon as it wakes.
            WebFinish();
            s_webClosed = true;
            SetEvent(s_testEvent);
            break;
        default:
            break;
    }
    s_webLock.Leave();
    return result;
}

// Covers both phases of the request: an attempt still connecting is cancelled, and an established
// connection is closed. WaitStep may call this several times.
void CancelWeb () {
    ExeSocketConnectCancel(WebProc, 0);
    s_webLock.Enter();
    // s_webClosed stops a disconnect on a connection whose end has already been reported; the lock
    // keeps that from changing between the test and the call.
    if (s_webSocket && !s_webClosed)
        ExeSocketDisconnect(s_webSocket, true);
    s_webLock.Leave();
}

void RunWebRequest (DiagReport * report, const char target[]) {
    ExeAddr addrs[MAX_ADDRS];
    if (!DiagLookup(target, addrs, TargetPort(PORT_HTTP))) {
        DiagPrintf(report, "%s - address lookup failed\n", target);
        return;
    }
    char request[512];
    int bytes = StrPrintfA(request, sizeof(request), "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", target);
    // The state is reset before the connect starts, since WebProc may run at any moment after
    // that.
    s_webLock.Enter();
    s_webReport   = report;
    s_webSocket   = nullptr;
    s_webClosed   = false;
    s_webOverflow = false;
    s_webReply.Clear();
    s_webLock.Leave();
    ResetEvent(s_testEvent);
    unsigned key;
    ExeSocketConnect(&key, addrs[0], WebProc, 0, 0, request, (unsigned)bytes, 0, 0, 0, 0);
    WaitStep(CancelWeb);
    s_webLock.Enter();
    // The socket stays held until the step is over, so that CancelWeb can still use it. It is null
    // when the connection was never made.
    if (s_webSocket)
        ExeSocketRelease(s_webSocket);
    s_webSocket = nullptr;
    s_webReply.Clear();
    s_webLock.Leave();
}

//============================================================================
// Connection test
//============================================================================

struct Attempt {
    ExeAddr     addr;
    ExeSocket * socket;
};

CCritSect       s_connectLock;   // the report lock of this step
DiagReport *    s_connectReport;
TArray<Attempt> s_attempts;
// Attempts not yet finished, plus one while RunConnectTest is still starting them. Changed only
// under s_connectLock.
unsigned        s_pending;

// Call with s_connectLock held. The call that reaches zero ends the step, so each attempt must be
// counted down exactly once.
void CountDown () {
    if (!--s_pending) {
        DiagPrintf(s_connectReport, "\n");
        SetEvent(s_testEvent);
    }
}

void ReportAttempt (unsigned index, bool succeeded) {
    wchar_t text[64];
    ExeAddrToString(s_attempts[index].addr, text, ARRSIZE(text), EXE_ADDR_FORMAT_ADDR_PORT);
    DiagPrintf(s_connectReport, "% 20S - connect %s\n", text, succeeded ? "succeeded" : "failed");
}

int ConnectProc (ExeSocket * sock, unsigned code, void * record, unsigned * userSlot) {
    s_connectLock.Enter();
    int result = 1;
    switch (code) {
        case SOCKET_NOTIFY_CONNECT_FAILED:
        case SOCKET_NOTIFY_CONNECTED: {
            // The index into s_attempts that was passed to ExeSocketConnect. An index stays valid
            // while the array grows, which a pointer to an element might not.
            unsigned index = ((const ExeSocketConnectRec *)record)->param;
            ReportAttempt(index, code == SOCKET_NOTIFY_CONNECTED);
            if (code == SOCKET_NOTIFY_CONNECTED) {
                *userSlot = index;
                s_attempts[index].socket = sock;
                result = 0;   // reached: close at once, which counts the attempt down
            }
            else {
                // A failed attempt gets no disconnect notice, so it is counted here; a connected
                // one is counted under SOCKET_NOTIFY_DISCONNECTED.
                CountDown();
            }
            break;
        }
        case SOCKET_NOTIFY_DISCONNECTED:
            CountDown();
            break;
        case SOCKET_NOTIFY_READ:
            ((ExeSocketReadRec *)record)->consumed = ((ExeSocketReadRec *)record)->bytes;
            break;
        default:
            break;
    }
    s_connectLock.Leave();
    return result;
}

// Only attempts still connecting need cancelling, since ConnectProc closes a connection as soon as
// it is made.
void CancelConnect () {
    ExeSocketConnectCancel(ConnectProc, 0);
}

void RunConnectTest (DiagReport * report, const char target[]) {
    ExeAddr addrs[MAX_ADDRS];
    unsigned count = DiagLookup(target, addrs, TargetPort(PORT_GAME));
    if (!count) {
        DiagPrintf(report, "%s - address lookup failed\n", target);
        return;
    }
    ResetEvent(s_testEvent);
    // Held until every attempt has been started, so callbacks on other threads wait and the host
    // name is printed above its results.
    s_connectLock.Enter();
    DiagPrintf(report, "%s\n", target);
    s_connectReport = report;
    s_attempts.Clear();
    // The extra count stands for the loop below and is removed by the CountDown after it, so
    // attempts that finish early cannot signal the event. Two addresses on two ports raise the
    // count to 5; that CountDown leaves 4, one for each attempt.
    s_pending = 1;
    const unsigned ports[] = { TargetPort(PORT_GAME), TargetPort(PORT_HTTP) };
    for (unsigned port : ports) {
        for (unsigned i = 0; i < count; ++i) {
            Attempt * attempt = s_attempts.New();
            attempt->addr   = addrs[i];
            attempt->socket = nullptr;
            ExeAddrSetPort(&attempt->addr, port);
            ++s_pending;
            unsigned key;
            ExeSocketConnect(&key, attempt->addr, ConnectProc, 0, s_attempts.Count() - 1, nullptr, 0, 0, 0, 0, 0);
        }
    }
    CountDown();
    s_connectLock.Leave();
    WaitStep(CancelConnect);
    // The sockets are released and the array cleared only after the wait, because ConnectProc
    // indexes s_attempts until the last attempt has ended.
    s_connectLock.Enter();
    for (unsigned i = 0; i < s_attempts.Count(); ++i) {
        if (s_attempts[i].socket)
            ExeSocketRelease(s_attempts[i].socket);
    }
    s_attempts.Clear();
    s_connectLock.Leave();
}

//============================================================================
// Route trace and DirectX diagnostic
//============================================================================

void RunRouteTrace (DiagReport * report, const char target[], unsigned systemClass) {
    ExeAddr addrs[MAX_ADDRS];
    unsigned count = DiagLookup(target, addrs, TargetPort(PORT_HTTP));
    if (!count) {
        DiagPrintf(report, "%s - address lookup failed\n", target);
        return;
    }
    // The last row is the default, for a class above all those listed.
    const char * route = s_routeCommands[ARRSIZE(s_routeCommands) - 1].command;
    for (const auto & row : s_routeCommands) {
        if (systemClass <= row.maxClass) {
            route = row.command;
            break;
        }
    }
    // Each address is traced by its own thread into its own buffer. The traces run side by side,
    // yet their output reaches the report whole and in address order.
    DiagReport outputs[MAX_ADDRS];
    void * threads[MAX_ADDRS];
    for (unsigned i = 0; i < count; ++i) {
        wchar_t addr[32];
        ExeAddrToString(addrs[i], addr, ARRSIZE(addr), EXE_ADDR_FORMAT_ADDR);
        char line[128];
        StrPrintfA(line, sizeof(line), "%s %S", route, addr);
        threads[i] = DiagExecAsync(line, &outputs[i], s_cancelEvent);
    }
    // All threads must have ended before the buffers are read or go out of scope.
    for (unsigned i = 0; i < count; ++i) {
        if (threads[i])
            ExeThreadWait(threads[i]);
    }
    for (unsigned i = 0; i < count; ++i) {
        // The last element is the terminator and is left out, since a zero in the middle would cut
        // the report short.
        if (outputs[i].Count())
            DiagAppend(report, outputs[i].Ptr(), outputs[i].Count() - 1);
    }
}

void RunDxDiag (DiagReport * report) {
    char folder[MAX_PATH], file[MAX_PATH];
    // A result of the buffer size or more means that the path did not fit.
    DWORD chars = GetTempPathA(sizeof(folder), folder);
    if (!chars || chars >= sizeof(folder) || !GetTempFileNameA(folder, "VDT", 0, file))
        return;
    char line[MAX_PATH + 64];
    // Quoted because the temporary folder's path may contain blanks.
    StrPrintfA(line, sizeof(line), "dxdiag /whql:off /t \"%s\"", file);
    DiagExec(line, report, s_cancelEvent);
    wchar_t path[MAX_PATH];
    OsAnsiToWide(path, file, ARRSIZE(path));
    unsigned error = 0;
    if (HFile handle = FileOpen(path, FILE_OPEN_READ, &error)) {
        unsigned bytes = 0;
        if (const void * data = FileLock(handle, &bytes)) {
            DiagAppend(report, (const char *)data, bytes);
            FileUnlock(handle, data);
        }
        FileClose(handle);
    }
    else {
        DiagPrintf(report, "Error %u: unable to read file %S\n", error, path);
    }
    // Deleted after the handle is closed, and also when reading failed, because GetTempFileNameA
    // has already created the file.
    DeleteFileA(file);
}

//============================================================================
// The test thread
//============================================================================

unsigned SystemClass (const OSVERSIONINFOA & version) {
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return 0;
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion > 5)
        return 3;
    if (version.dwMajorVersion < 5)
        return 1;
    return version.dwMinorVersion == 0 ? 2 : 3;
}

void RunTest (DiagReport * report, unsigned index, unsigned systemClass) {
    const TestDef & test = s_tests[index];
    // The flag is checked before each target, so after a cancel no further host is tried.
    for (const char * const * target = test.targets; *target && !s_cancel; ++target) {
        switch (test.kind) {
            case TEST_COMMAND: {
                char line[256];
                StrPrintfA(line, sizeof(line), "%s %s", test.command, *target);
                DiagExec(line, report, s_cancelEvent);
                break;
            }
            case TEST_WEB:     RunWebRequest(report, *target); break;
            case TEST_CONNECT: RunConnectTest(report, *target); break;
            case TEST_ROUTE:   RunRouteTrace(report, *target, systemClass); break;
            case TEST_DXDIAG:  RunDxDiag(report); break;
            default:           ASSERT_SWITCH(test.kind);
        }
    }
}

// Turns each line feed into a carriage return and line feed, and drops existing carriage returns
// and zeros. "a\n" and "a\r\n" therefore both come out as "a\r\n", without doubled returns from
// command output.
void WriteReport (const wchar_t path[], const DiagReport & report) {
    TArray<char> text;
    for (unsigned i = 0; i < report.Count(); ++i) {
        char ch = report[i];
        if (ch == '\n')
            text.Add('\r');
        if (ch != '\r' && ch)
            text.Add(ch);
    }
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return;
    FileWrite(file, text.Ptr(), text.Count());
    FileClose(file);
}

unsigned TestThreadProc (ExeThread * thread) {
    ThreadArg * arg = (ThreadArg *)thread->param;
    DiagReport * report = new DiagReport(256);
    report->SetAllocCount(REPORT_RESERVE, 0);
    report->Add(0);
    DiagPrintf(report, "Tolvaren diagnostic utility [%u]\n\n", ProgramGetBuild());
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExA(&version);
    DiagPrintf(report, "Windows version: %u.%u\nBuild %u\n%s\n\n", (unsigned)version.dwMajorVersion,
        (unsigned)version.dwMinorVersion, (unsigned)version.dwBuildNumber, version.szCSDVersion);
    unsigned systemClass = SystemClass(version);

    for (unsigned i = 0; i < TESTS && !s_cancel; ++i) {
        // Progress is posted, not sent: the dialog thread may be blocked in StopRun waiting for
        // this thread, and a sent message would then leave each waiting for the other.
        PostMessageA(arg->dialog, MSG_DIAG_STATUS, i, 0);
        DiagPrintf(report, "\n%s= %s\n%s", RULE, s_testUi[i].label, RULE);
        DWORD start = GetTickCount();
        RunTest(report, i, systemClass);
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x100 is 512 ms, printed as 0.51.
        DiagPrintf(report, "Completed in %3.2f seconds\n\n", (GetTickCount() - start) / 1000.0);
        PostMessageA(arg->dialog, MSG_DIAG_STATUS, i, 1);
    }
    // Read once, so that the result line and the closing message agree even if the user cancels in
    // between.
    bool canceled = s_cancel;
    DiagPrintf(report, "\n%s= %s\n%s", RULE, "Result", RULE);
    DiagPrintf(report, "Test %s\n<EOF>\n", canceled ? "canceled" : "complete");
    // The report is written before the dialog is told, so "View results" appears only after the
    // writing is over.
    WriteReport(arg->reportPath, *report);
    if (canceled)
        PostMessageA(arg->dialog, MSG_DIAG_CLOSE, 0, 0);
    else
        PostMessageA(arg->dialog, MSG_DIAG_STATE, STATE_DONE, 0);
    delete report;
    delete arg;
    return 0;
}

//============================================================================
// The dialog
//============================================================================

void SetState (HWND dialog, unsigned state) {
    SetWindowLongPtrA(dialog, GWLP_USERDATA, (LONG_PTR)state);
    HWND button = GetDlgItem(dialog, IDCANCEL);
    switch (state) {
        case STATE_RUNNING:
            SetWindowTextA(button, "&Cancel");
            EnableWindow(button, TRUE);
            SetFocus(button);
            break;
        case STATE_CANCELING:
            SetWindowTextA(button, "Canceling");
            EnableWindow(button, FALSE);
            break;
        case STATE_DONE:
            SetWindowTextA(button, "&View results");
            EnableWindow(button, TRUE);
            SetFocus(button);
            break;
        default:
            ASSERT_SWITCH(state);
    }
}

// The flag is set before the event, so a thread woken by the event already finds the flag set.
void RequestCancel () {
    s_cancel = true;
    SetEvent(s_cancelEvent);
}

void StartRun (HWND dialog, const wchar_t reportPath[]) {
    // The flag and both events must be ready before the thread is created, as it uses them at
    // once.
    s_cancel = false;
    s_cancelEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT(s_cancelEvent);
    s_testEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT(s_testEvent);
    ThreadArg * arg = new ThreadArg;
    arg->dialog = dialog;
    StrCopy(arg->reportPath, reportPath, ARRSIZE(arg->reportPath));
    s_testThread = ExeThreadCreate(TestThreadProc, arg, L"Diag");
    if (!s_testThread) {
        delete arg;
        SetState(dialog, STATE_DONE);
    }
}

void StopRun () {
    // Also ends a run that is still going when the dialog is destroyed. The wait comes before the
    // handles are closed because the thread and its callbacks use both events.
    RequestCancel();
    if (s_testThread)
        ExeThreadWait(s_testThread);
    s_testThread = nullptr;
    CloseHandle(s_cancelEvent);
    CloseHandle(s_testEvent);
    s_cancelEvent = s_testEvent = nullptr;
}

INT_PTR CALLBACK DialogProc (HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            SetState(dialog, STATE_RUNNING);
            for (unsigned i = 0; i < TESTS; ++i)
                SetDlgItemTextA(dialog, LABEL_ID + i, s_testUi[i].label);
            if (HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)))
                SetClassLongPtrW(dialog, GCLP_HICON, (LONG_PTR)icon);
            StartRun(dialog, (const wchar_t *)lParam);
            // FALSE because SetState has already put the focus on the button; TRUE would let the
            // dialog manager move it.
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) != IDCANCEL)
                return FALSE;
            [[fallthrough]];
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of the command itself, so they are masked off before
            // the comparison.
            if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) != SC_CLOSE)
                return FALSE;
            switch (GetWindowLongPtrA(dialog, GWLP_USERDATA)) {
                case STATE_RUNNING:
                    RequestCancel();
                    SetState(dialog, STATE_CANCELING);
                    break;
                case STATE_DONE:
                    // The positive result tells DiagRun to open the report. The cancelled path
                    // ends with 0, which does not.
                    EndDialog(dialog, IDOK);
                    break;
                default:
                    break;
            }
            // The close is consumed in every state, so while a cancel is pending the window stays
            // up until the thread posts MSG_DIAG_CLOSE.
            return TRUE;
        case MSG_DIAG_CLOSE:
            EndDialog(dialog, 0);
            return TRUE;
        case MSG_DIAG_STATUS:
            SetDlgItemTextA(dialog, STATUS_ID + (unsigned)wParam, lParam ? "Complete" : "Testing...");
            return TRUE;
        case MSG_DIAG_STATE:
            SetState(dialog, (unsigned)wParam);
            return TRUE;
        case WM_DESTROY:
            StopRun();
            return FALSE;
        default:
            return FALSE;
    }
}

// Template writing: words, double words and wide strings, items on double-word bounds.
struct TemplateWriter {
    uint8_t * base;
    uint8_t * curr;
    void Bytes (const void * data, unsigned bytes) {
        ASSERT(curr + bytes <= base + DLG_BYTES);   // dlgCurr < dlgBase + DLG_BYTES
        memcpy(curr, data, bytes);
        curr += bytes;
    }
    void Word (uint16_t value) { Bytes(&value, sizeof(value)); }
    void Dword (uint32_t value) { Bytes(&value, sizeof(value)); }
    void Text (const wchar_t text[]) { Bytes(text, StrBytes(text)); }
    void Align () {
        // Pads by whole words, which works because everything written is a multiple of two bytes:
        // offset 50 gets one word and becomes 52.
        while ((curr - base) & 3)
            Word(0);
    }
    void Item (uint32_t style, short x, short y, short cx, short cy, uint32_t id, uint16_t atom) {
        Align();
        Dword(0);                       // help id
        Dword(0);                       // extended style
        Dword(style | WS_CHILD | WS_VISIBLE);
        Word((uint16_t)x); Word((uint16_t)y); Word((uint16_t)cx); Word((uint16_t)cy);
        Dword(id);
        Word(0xFFFF); Word(atom);       // the class by atom
        Word(0);                        // empty text
        Word(0);                        // no creation data
    }
};

} // namespace

// A bare file name without a folder; DiagRun takes the full path from its caller.
const wchar_t * DiagGetLogFileName () {
    return L"NetworkDiag.log";
}

#if defined(VD_TEST_BUILD)
void DiagSetViewHookForTest (void (* hook) (const wchar_t reportPath[])) {
    s_viewHook = hook;
}
#endif

void DiagRun (const wchar_t reportPath[]) {
    InitCommonControls();
    // The alignment makes the writer's offsets, counted from the buffer's start, true double-word
    // addresses, as the dialog template format requires.
    alignas(4) uint8_t dialogTemplate[DLG_BYTES];
    TemplateWriter out = { dialogTemplate, dialogTemplate };
    const uint16_t BUTTON = 0x0080, STATIC = 0x0082;
    out.Word(1);                        // version
    out.Word(0xFFFF);                   // extended template
    out.Dword(0);                       // help id
    out.Dword(0);                       // extended style
    out.Dword(0x90C80AC8);              // popup, visible, caption, system menu, centred, foreground, modal frame, shell font
    // The number of controls: the button plus a label and a status text for each test, 13 in all.
    // It must match the Item calls below.
    out.Word(1 + 2 * TESTS);
    out.Word(0); out.Word(0); out.Word(190); out.Word(100);
    out.Word(0);                        // no menu
    out.Word(0);                        // the dialog class
    out.Text(ProgramGetName());
    out.Word(11); out.Word(FW_NORMAL); out.Word(0);   // point size, weight, italic and character set
    out.Text(L"MS Sans Serif");
    out.Item(WS_TABSTOP | BS_DEFPUSHBUTTON, 70, 80, 50, 12, IDCANCEL, BUTTON);
    for (unsigned i = 0; i < TESTS; ++i) {
        // Rows are 10 units apart: test 0 sits at y = 10 and test 5 at y = 60, above the button at
        // 80. The ids count up from their base in the same way, which is how DialogProc finds a
        // test's row.
        out.Item(SS_LEFT, 10, (short)(10 + 10 * i), 130, 8, LABEL_ID + i, STATIC);
        out.Item(SS_LEFT, 140, (short)(10 + 10 * i), 170, 8, STATUS_ID + i, STATIC);
    }

    // Null when the calling thread has no active window; the dialog then has no owner and there is
    // nothing to hide or restore.
    HWND owner = GetActiveWindow();
    if (owner)
        ShowWindow(owner, SW_HIDE);
    INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleW(nullptr), (LPCDLGTEMPLATEA)dialogTemplate, owner,
        DialogProc, (LPARAM)reportPath);
    if (owner)
        ShowWindow(owner, result > 0 ? SW_MINIMIZE : SW_SHOW);
    if (result > 0) {
        if (s_viewHook)
            s_viewHook(reportPath);
        else
            UrlOpen(reportPath);
    }
}
