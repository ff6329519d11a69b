// Running the diagnostic's command-line tools: pipes, two "Reader" threads, the wait.
#include <windows.h>
#include <cstdarg>
#include "net/diaglib/diag.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/str.h"

namespace {

const unsigned READ_BYTES        = 8192;
const unsigned SYSTEM_TEXT_CHARS = 128;
const unsigned COMMAND_CHARS     = 1024;

// The text starts out empty, so an error code the system has no message for is still reported by
// its number. Once reader threads may be running, the caller must hold the report's lock.
void AppendFailure (DiagReport * report, const char call[], unsigned error) {
    char text[SYSTEM_TEXT_CHARS] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof(text),
        nullptr);
    DiagPrintf(report, "%s() failed %u\n%s", call, error, text);
}

// Both readers of a command share one report and one lock. The structs live on the stack of
// DiagExec, which therefore has to wait for the threads before it returns.
struct Reader {
    HANDLE       pipe;
    DiagReport * report;
    CCritSect *  lock;
};

unsigned ReaderProc (ExeThread * thread) {
    Reader * reader = (Reader *)thread->param;
    char buffer[READ_BYTES];
    unsigned held = 0;
    for (;;) {
        DWORD read = 0;
        // The size asked for is at least 1: a full buffer is emptied below, wholly or up to its
        // last line feed, before the loop comes back here. The read fails once the last write end
        // of the pipe is closed.
        if (!ReadFile(reader->pipe, buffer + held, READ_BYTES - held, &read, nullptr) || !read)
            break;
        held += read;
        // Whole lines go in; the rest waits for its line feed unless it fills the buffer.
        unsigned whole = held;
        // With "one\ntw" in the buffer, whole goes from 6 down to 4: "one\n" is appended, "tw"
        // moves to the front and held becomes 2.
        while (whole && buffer[whole - 1] != '\n')
            --whole;
        // Without this a full buffer holding no line feed would make the next read ask for 0
        // bytes.
        if (!whole && held == READ_BYTES)
            whole = held;
        if (whole) {
            reader->lock->Enter();
            DiagAppend(reader->report, buffer, whole);
            reader->lock->Leave();
            memmove(buffer, buffer + whole, held - whole);
            held -= whole;
        }
    }
    // What is left is a last line without a line feed; when nothing is left, DiagAppend ignores
    // the call.
    reader->lock->Enter();
    DiagAppend(reader->report, buffer, held);
    reader->lock->Leave();
    return 0;
}

// The command line with its first word made a quoted full path: a bare name is a system
// tool (with ".exe" when it has no extension), looked for in the system folder only.
bool ResolveCommand (const char commandLine[], char application[], unsigned appChars, char line[], unsigned lineChars) {
    while (*commandLine == ' ')
        ++commandLine;
    const char * rest;
    char word[MAX_PATH];
    if (*commandLine == '"') {
        const char * end = StrChrA(commandLine + 1, '"');
        if (!end)
            return false;
        // The opening quote is counted in end - commandLine, which makes room for the terminator:
        // for "a b" in quotes it is 4, three characters and the 0.
        StrCopyA(word, commandLine + 1, (unsigned)(end - commandLine) < sizeof(word) ? (unsigned)(end - commandLine) : sizeof(word));
        rest = end + 1;
    }
    else {
        const char * end = commandLine;
        while (*end && *end != ' ')
            ++end;
        StrCopyA(word, commandLine, (unsigned)(end - commandLine) + 1 < sizeof(word) ? (unsigned)(end - commandLine) + 1 : sizeof(word));
        rest = end;
    }
    if (!word[0])
        return false;
    // A backslash, slash or colon marks a path chosen by the caller, which is used as it stands.
    if (!StrChrA(word, '\\') && !StrChrA(word, '/') && !StrChrA(word, ':')) {
        char system[MAX_PATH];
        UINT chars = GetSystemDirectoryA(system, sizeof(system));
        // The function returns 0 on failure and the size it needs when the buffer is too small.
        if (!chars || chars >= sizeof(system))
            return false;
        StrPrintfA(application, appChars, "%s\\%s%s", system, word, StrChrA(word, '.') ? "" : ".exe");
    }
    else {
        StrCopyA(application, word, appChars);
    }
    // The rest still starts with its space, so "route print" becomes the quoted full path of
    // route.exe followed by " print". The quotes keep a path with spaces together as the first
    // argument.
    StrPrintfA(line, lineChars, "\"%s\"%s", application, rest);
    return true;
}

} // namespace

void DiagAppend (DiagReport * report, const char data[], unsigned bytes) {
    if (!bytes)
        return;
    // Text "abc" is held as 4 elements; appending "de" pops the 0, adds two and puts the 0 back,
    // giving 6. This takes no lock itself.
    if (report->Count())
        report->Pop();   // the terminator
    report->AddRange(data, bytes);
    report->Add(0);
}

void DiagPrintf (DiagReport * report, const char format[], ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    int chars = StrPrintfVA(text, sizeof(text), format, args);
    va_end(args);
    DiagAppend(report, text, chars > 0 ? (unsigned)chars : 0);
}

void DiagExec (const char commandLine[], DiagReport * report, void * cancelEvent) {
    CCritSect lock;
    lock.Enter();
    DiagPrintf(report, "*--> %s <--*\n", commandLine);
    lock.Leave();

    // Pipes: [0] standard input, [1] output, [2] error; ours[i] is this side, theirs[i] the child's.
    HANDLE ours[3] = {}, theirs[3] = {};
    SECURITY_ATTRIBUTES inherit = { sizeof(inherit), nullptr, TRUE };
    bool ok = true;
    for (unsigned i = 0; i < 3 && ok; ++i) {
        HANDLE read = nullptr, write = nullptr;
        if (!CreatePipe(&read, &write, nullptr, 0)) {
            AppendFailure(report, "CreatePipe", GetLastError());
            ok = false;
            break;
        }
        HANDLE & child = i == 0 ? read : write;
        ours[i] = i == 0 ? write : read;
        // CreatePipe without attributes gives handles that are not inherited, and just the child's
        // end is duplicated as inheritable. A child holding this side's ends too would keep its
        // own standard input from ever reaching its end.
        if (!DuplicateHandle(GetCurrentProcess(), child, GetCurrentProcess(), &theirs[i], 0, TRUE, DUPLICATE_SAME_ACCESS)) {
            AppendFailure(report, "DupHandle", GetLastError());
            theirs[i] = nullptr;
            ok = false;
        }
        // Closed whether or not the duplicate was made: a write end left open here would keep a
        // reader waiting after the child has ended.
        CloseHandle(child);
    }
    (void)inherit;

    PROCESS_INFORMATION pi = {};
    char application[MAX_PATH], line[COMMAND_CHARS];
    if (ok) {
        if (!ResolveCommand(commandLine, application, sizeof(application), line, sizeof(line))) {
            AppendFailure(report, "Exec", ERROR_BAD_PATHNAME);
            ok = false;
        }
    }
    if (ok) {
        STARTUPINFOA si = {};
        si.cb          = sizeof(si);
        si.dwFlags     = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
        si.hStdInput   = theirs[0];
        si.hStdOutput  = theirs[1];
        si.hStdError   = theirs[2];
        // The child starts suspended, so it runs nothing until this process has closed its copies
        // of the child's handles and the writing end of standard input.
        if (!CreateProcessA(application, line, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED,
                nullptr, nullptr, &si, &pi)) {
            AppendFailure(report, "Exec", GetLastError());
            ok = false;
        }
    }
    // Only the child holds its ends now, so the readers see the end of the pipes when it ends.
    for (HANDLE & handle : theirs) {
        if (handle)
            CloseHandle(handle);
        handle = nullptr;
    }
    // Nothing is written to the child's input. With this end closed, a tool that asks for input
    // reads the end of the file instead of waiting for an answer.
    if (ours[0])
        CloseHandle(ours[0]);
    ours[0] = nullptr;

    if (ok) {
        ResumeThread(pi.hThread);
        Reader readers[2] = { { ours[1], report, &lock }, { ours[2], report, &lock } };
        void * threads[2] = {
            ExeThreadCreate(ReaderProc, &readers[0], L"Reader"),
            ExeThreadCreate(ReaderProc, &readers[1], L"Reader"),
        };
        // A pipe nobody reads would stop the child once full: closed, its writes fail instead.
        for (unsigned i = 0; i < 2; ++i) {
            if (!threads[i]) {
                lock.Enter();
                AppendFailure(report, "ThreadCreate", GetLastError());
                lock.Leave();
                CloseHandle(ours[i + 1]);
                ours[i + 1] = nullptr;
            }
        }
        HANDLE waits[2] = { pi.hProcess, (HANDLE)cancelEvent };
        // When both are signalled the lower index wins, so a command that has already ended counts
        // as exited even if the cancel event is set too.
        DWORD result = WaitForMultipleObjects(cancelEvent ? 2 : 1, waits, FALSE, INFINITE);
        bool exited = result == WAIT_OBJECT_0;
        if (!exited) {
            if (result != WAIT_OBJECT_0 + 1) {
                lock.Enter();
                DiagPrintf(report, "'%s' failed to end\n", commandLine);
                lock.Leave();
            }
            TerminateProcess(pi.hProcess, 1);
            // TerminateProcess returns before the process is gone, hence the second wait.
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
        // The readers drain what the child left in the pipes, so its last output comes before the
        // exit code. After this wait the report needs no lock.
        for (void * thread : threads) {
            if (thread)
                ExeThreadWait(thread);
        }
        DWORD code = 0;
        // Zero and the code of a command ended from here are not reported. The code is printed
        // signed: 0xC0000005 appears as -1073741819.
        if (exited && GetExitCodeProcess(pi.hProcess, &code) && code)
            DiagPrintf(report, "'%s' exit code %d", commandLine, (int)code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    for (HANDLE handle : ours) {
        if (handle)
            CloseHandle(handle);
    }
}

namespace {

// The command line is copied, so the caller's string may go at once. The report and the event are
// held by pointer and must outlive the thread.
struct ExecArgs {
    char         commandLine[COMMAND_CHARS];
    DiagReport * output;
    void *       cancelEvent;
};

unsigned ExecProc (ExeThread * thread) {
    ExecArgs * args = (ExecArgs *)thread->param;
    DiagExec(args->commandLine, args->output, args->cancelEvent);
    // The thread owns its arguments once it has started; if it could not start, DiagExecAsync
    // deletes them.
    delete args;
    return 0;
}

} // namespace

void * DiagExecAsync (const char commandLine[], DiagReport * output, void * cancelEvent) {
    ExecArgs * args = new ExecArgs;
    StrCopyA(args->commandLine, commandLine, sizeof(args->commandLine));
    args->output      = output;
    args->cancelEvent = cancelEvent;
    void * thread = ExeThreadCreate(ExecProc, args, L"Exec");
    if (!thread) {
        AppendFailure(output, "ThreadCreate", GetLastError());
        delete args;
    }
    return thread;
}
