// Real crashes in child processes: the report in the log, the minidump, and the crash
// dialog on the display, which the test reads, photographs and presses like a user.
#include <gtest/gtest.h>
#include <windows.h>
#include <dbghelp.h>
#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <vector>
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/os/win32/osprocess.h"
#include "base/os/win32/osutil.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "support/child.h"
#include "support/dialog.h"
#include "support/realm.h"
#include "support/waitscale.h"

namespace {

const char   KIND_VAR[]       = "VD_CRASH_KIND";
const char   LOG_DIR_VAR[]    = "VD_CRASH_LOG_DIR";
const DWORD  WINDOW_WAIT_MS   = waitscale::Ms(30000);
const DWORD  FAILURE_BOX_MS   = 10000;   // "at once": far below the 60-second deadline
const DWORD  IMAGE_WAIT_MS    = waitscale::Ms(5000);
const char   SECTION_TEXT[]   = ".leading dot\r\n..two dots\r\n.\r\nbare\nfeed";
const char   NOTES[]          = ".note one\r\n.\r\nnote three";

// Atomics: the compiler cannot see the faults coming.
std::atomic<int *> s_badPointer((int *)0x10);
std::atomic<bool>  s_never(false);

int CrashRecurse (int n) {
    char frame[256];
    frame[0] = (char)n;
    __asm__ __volatile__("" : : "r"(frame) : "memory");   // the frame stays, whole
    if (s_never)
        return 0;
    return CrashRecurse(n + 1) + frame[0];
}

DWORD WINAPI CrashOverflowThread (void *) {
    // Room for handlers after an overflow, as Windows keeps for every thread (see the
    // guard's test): the overflow then reaches the process's filter.
    typedef BOOL (WINAPI * GuaranteeFn) (ULONG *);
    auto guarantee = (GuaranteeFn)(void (*)())GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
        "SetThreadStackGuarantee");
    ULONG bytes = 64 * 1024;
    if (guarantee)
        guarantee(&bytes);
    OsResetStackGuard((unsigned)EXCEPTION_STACK_OVERFLOW);
    return (DWORD)CrashRecurse(0);
}

} // namespace

// The crashing child: log folder and kind from the environment.
TEST(CrashChild, DISABLED_Run) {
    char kind[32] = {}, folder[MAX_PATH] = {};
    GetEnvironmentVariableA(KIND_VAR, kind, sizeof(kind));
    GetEnvironmentVariableA(LOG_DIR_VAR, folder, sizeof(folder));
    wchar_t wideFolder[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, folder, -1, wideFolder, MAX_PATH);
    OsSetLogDir(wideFolder);

    LogQueueCreate(0);            // the client keeps one, so that the report has the logs
    LogMsg(2, "child log %s", "one");
    LogMsg(1, "child log %s", "two");
    ErrAddReportSection("Dots", SECTION_TEXT);
    ErrSetReplyAddress(L"player@realm.test\r\n.\r\nrcpt to:<evil@elsewhere.test>");

    std::string k = kind;
    if (k == "assert")
        ErrAssert("forced\nassertion", "tests\\errcrash_test.cpp", 77);
    if (k == "write")
        *s_badPointer.load() = 1;
    if (k == "overflow") {
        HANDLE thread = CreateThread(nullptr, 1024 * 1024, CrashOverflowThread, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
    }
    ExitProcess(99);
}

//============================================================================
// The parent's side
//============================================================================

namespace {

struct Crash {
    child::Process process;
    std::string    folder;
    ~Crash () {
        if (process.process)
            child::Wait(process, 0);        // a test that failed early leaves no child behind
        child::RemoveFolder(folder);
    }
};

HWND WaitForDialog (DWORD process, int item, DWORD timeoutMs = WINDOW_WAIT_MS);

// Starts a crashing child with the dialog on; its crash dialog, or null.
HWND StartCrash (Crash * crash, const char kind[]) {
    crash->folder = child::MakeTempFolder("vdcrash");
    crash->process = child::Start("CrashChild.DISABLED_Run",
        { { KIND_VAR, kind }, { LOG_DIR_VAR, crash->folder }, { "VD_CRASH_QUIET", "" } });
    return crash->process.process ? WaitForDialog(crash->process.id, 1000) : nullptr;
}

std::string ExeName () {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char * slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

using dialog::ExeFolder;
using dialog::ID_MESSAGE_TEXT;
using dialog::ItemText;
using dialog::Press;
using dialog::Text;

// A dialog box of the process that has the control item, waited for.
HWND WaitForDialog (DWORD process, int item, DWORD timeoutMs) {
    return dialog::WaitFor(process, item, timeoutMs);
}

// The window as the screen shows it, 24-bit rows bottom up; the number of colours seen (up
// to 3).
unsigned Capture (const RECT & rect, std::vector<uint8_t> * pixels) {
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    unsigned stride = (width * 3 + 3) & ~3u;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void * bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::set<uint32_t> colours;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
        GdiFlush();
        pixels->assign((const uint8_t *)bits, (const uint8_t *)bits + stride * height);
        for (int y = 0; y < height && colours.size() < 3; ++y) {
            const uint8_t * row = pixels->data() + y * stride;
            for (int x = 0; x < width; ++x)
                colours.insert(row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16);
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return (unsigned)colours.size();
}

// The window as the screen shows it, saved as a 24-bit BMP; false when nothing was drawn.
bool SaveImage (HWND window, const std::string & path) {
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rect;
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;
    // The screen shows what the window painted a little later: look until it does.
    std::vector<uint8_t> pixels;
    DWORD start = GetTickCount();
    bool drawn;
    while (!(drawn = Capture(rect, &pixels) >= 3) && GetTickCount() - start < IMAGE_WAIT_MS)
        Sleep(50);

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + (DWORD)pixels.size();
    FILE * out = fopen(path.c_str(), "wb");
    if (out) {
        fwrite(&file, sizeof(file), 1, out);
        fwrite(&header, sizeof(header), 1, out);
        fwrite(pixels.data(), pixels.size(), 1, out);
        fclose(out);
    }
    return out && drawn;
}

// The relay's record of the newest session: transcript and message.
struct Received {
    std::string session;
    std::string message;
};

// The relay's newest session as the realm wrote it: "smtp last" before the send, for the
// session after it (the realm writes a session's record once it has ended, which may be
// after the client has gone on).
Received LastMail (const std::string & before) {
    Received received;
    std::string last = realm::Control("smtp next " + (before.compare(0, 3, "ok ") ? std::string("-") : before.substr(3)));
    if (last.compare(0, 3, "ok ") == 0) {
        received.session = child::ReadFile(realm::Folder() + last.substr(3) + ".session");
        received.message = child::ReadFile(realm::Folder() + last.substr(3) + ".eml");
    }
    return received;
}

void ExpectInOrder (const std::string & text, const std::vector<std::string> & parts) {
    size_t at = 0;
    for (const std::string & part : parts) {
        size_t found = text.find(part, at);
        EXPECT_NE(std::string::npos, found) << "missing or out of order: " << part;
        if (found != std::string::npos)
            at = found + part.size();
    }
}

void ExpectCrLfLines (const std::string & text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
        if (text[i] == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare carriage return at " << i;
        }
    }
}

// "MDMP", then a stream directory whose entries lie inside the file.
std::set<unsigned> DumpStreams (const std::string & dump) {
    std::set<unsigned> streams;
    if (dump.size() < sizeof(MINIDUMP_HEADER))
        return streams;
    MINIDUMP_HEADER header;
    memcpy(&header, dump.data(), sizeof(header));
    if (memcmp(dump.data(), "MDMP", 4))
        return streams;
    for (unsigned i = 0; i < header.NumberOfStreams; ++i) {
        size_t at = header.StreamDirectoryRva + i * sizeof(MINIDUMP_DIRECTORY);
        if (at + sizeof(MINIDUMP_DIRECTORY) > dump.size())
            return {};
        MINIDUMP_DIRECTORY entry;
        memcpy(&entry, dump.data() + at, sizeof(entry));
        if (entry.StreamType == UnusedStream)
            continue;
        if ((size_t)entry.Location.Rva + entry.Location.DataSize > dump.size())
            return {};
        streams.insert(entry.StreamType);
    }
    return streams;
}

} // namespace

TEST(ErrCrash, AssertionReportDialogAndMail) {
    Crash crash;
    HWND dialog = StartCrash(&crash, "assert");
    ASSERT_NE(nullptr, dialog);

    // What the user sees first.
    EXPECT_EQ(ExeName(), Text(dialog));
    EXPECT_EQ(0u, ItemText(dialog, 1000).find("A serious error has occurred that prevents the program"));
    EXPECT_EQ(0u, ItemText(dialog, 1001).find("Your assistance in tracking this error is greatly appreciated"));
    EXPECT_EQ("&Send report to Tolvaren", ItemText(dialog, IDOK));
    EXPECT_EQ("Don't send", ItemText(dialog, IDCANCEL));
    EXPECT_EQ("Sho&w details >>", ItemText(dialog, 1006));
    EXPECT_EQ("&Include email reply address", ItemText(dialog, 1005));
    EXPECT_EQ(0u, ItemText(dialog, 1002).find("&Please enter any notes"));
    EXPECT_EQ(BST_CHECKED, SendMessageA(GetDlgItem(dialog, 1005), BM_GETCHECK, 0, 0));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1003)));
    EXPECT_TRUE(SaveImage(dialog, ExeFolder() + "crash_dialog.bmp"));

    // Details: the dialog grows as much upwards as downwards and shows the report.
    RECT before, after;
    GetWindowRect(dialog, &before);
    Press(dialog, 1006);
    for (int i = 0; i < 100 && !IsWindowVisible(GetDlgItem(dialog, 1003)); ++i)
        Sleep(50);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, 1003)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1006)));
    GetWindowRect(dialog, &after);
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(before.top - after.top, after.bottom - before.bottom);
    std::string shown = ItemText(dialog, 1003);
    EXPECT_TRUE(SaveImage(dialog, ExeFolder() + "crash_dialog_details.bmp"));

    // Notes, the address ticked, send: the relay accepts and the sent box shows.
    SendMessageA(GetDlgItem(dialog, 1004), WM_SETTEXT, 0, (LPARAM)NOTES);
    EXPECT_EQ("ok", realm::Control("smtp mode normal"));
    const std::string mailMark = realm::Control("smtp last");
    Press(dialog, IDOK);
    HWND box = WaitForDialog(crash.process.id, ID_MESSAGE_TEXT);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("Your error log has been sent to Tolvaren. Your help is appreciated!", ItemText(box, ID_MESSAGE_TEXT));
    EXPECT_EQ(ExeName(), Text(box));
    Press(box, IDOK);
    EXPECT_EQ(1u, child::Wait(crash.process));

    // The log: one report, its sections in order, CR LF lines, the added section last.
    std::string log = child::ReadFile(crash.folder + "\\Tolvaren.log");
    ExpectInOrder(log, { "*--> Crash <--*\r\nAssertion: forced assertion\r\ntests\\errcrash_test.cpp(77)\r\n",
        "App: Vd.exe\r\nBaseAddr: ", "\r\nProgramId: 1\r\nBuild: ", "\r\nWhen: ", "\r\nFlags: 0\r\n\r\n",
        "*--> System <--*\r\nName: ", "\r\nIpAddr: ", "\r\nProcessors: ", "\r\nOSVersion: ", " bit)\r\n\r\n",
        "*--> Thread 0x", "<--*\r\n", "*--> Code <--*\r\n", "*--> Trace <--*\r\nPc:", "\r\nPc:",
        "*--> Stack <--*\r\n", "*--> Error Logs <--*\r\n(2) child log one\r\n(1) child log two\r\n\r\n",
        "*--> Dots <--*\r\n.leading dot\r\n..two dots\r\n.\r\nbare feed\r\n" });
    EXPECT_EQ(log.size() - strlen("bare feed\r\n"), log.rfind("bare feed\r\n"));
    ExpectCrLfLines(log);
    EXPECT_EQ(log, shown);

    std::set<unsigned> streams = DumpStreams(child::ReadFile(crash.folder + "\\Crash.dmp"));
    EXPECT_TRUE(streams.count(ThreadListStream));
    EXPECT_TRUE(streams.count(ModuleListStream));
    EXPECT_TRUE(streams.count(ExceptionStream));

    // The mail: the report as logged, the notes, the reply address up to its line break.
    Received mail = LastMail(mailMark);
    ExpectInOrder(mail.session, { "prefix 08\n", "helo ", "data\n", "<message ", "quit\n" });
    ExpectInOrder(mail.message, { "Subject: Error:Assertion " + ExeName() + " (errcrash_test.cpp:77) (notes)\r\n",
        "\r\n\r\n" + log + "\r\n*--> Email from <--*\r\nplayer@realm.test\r\n\r\n",
        std::string("User notes:\r\n") + NOTES + "\r\n" });
}

TEST(ErrCrash, AccessViolationMailsWithoutAddress) {
    Crash crash;
    HWND dialog = StartCrash(&crash, "write");
    ASSERT_NE(nullptr, dialog);
    SendMessageA(GetDlgItem(dialog, 1005), BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_EQ("ok", realm::Control("smtp mode multiline"));
    const std::string mailMark = realm::Control("smtp last");
    Press(dialog, IDOK);
    HWND box = WaitForDialog(crash.process.id, ID_MESSAGE_TEXT);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("Your error log has been sent to Tolvaren. Your help is appreciated!", ItemText(box, ID_MESSAGE_TEXT));
    Press(box, IDOK);
    EXPECT_EQ((DWORD)EXCEPTION_ACCESS_VIOLATION, child::Wait(crash.process));

    std::string log = child::ReadFile(crash.folder + "\\Tolvaren.log");
    ExpectInOrder(log, { "*--> Crash <--*\r\nException: c0000005 \r\nMemory at address 00000010 could not be written\r\n",
        "App: Vd.exe\r\n", "*--> Thread 0x", "efl=", "\r\n\r\n", "-32 ", " +0 ", "+32 ", "*--> Code <--*\r\n",
        "*--> Error Logs <--*\r\n", "*--> Dots <--*\r\n" });
    ExpectCrLfLines(log);
    std::set<unsigned> streams = DumpStreams(child::ReadFile(crash.folder + "\\Crash.dmp"));
    EXPECT_TRUE(streams.count(ExceptionStream));

    Received mail = LastMail(mailMark);
    ExpectInOrder(mail.message, { "Subject: Error:Exception " + ExeName() + " (ederror:1085)\r\n",
        "\r\n*--> Email from <--*\r\nnoreply@realm.test\r\n\r\n" });
    EXPECT_EQ(std::string::npos, mail.message.find("User notes:"));
}

TEST(ErrCrash, StackOverflowWithRefusingRelay) {
    Crash crash;
    HWND dialog = StartCrash(&crash, "overflow");
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("ok", realm::Control("smtp mode refuse"));
    DWORD pressed = GetTickCount();
    Press(dialog, IDOK);
    HWND box = WaitForDialog(crash.process.id, ID_MESSAGE_TEXT, FAILURE_BOX_MS);
    ASSERT_NE(nullptr, box);
    EXPECT_LT(GetTickCount() - pressed, FAILURE_BOX_MS);
    EXPECT_EQ("An error prevented your email from being sent to Tolvaren!", ItemText(box, ID_MESSAGE_TEXT));
    Press(box, IDOK);
    EXPECT_EQ((DWORD)EXCEPTION_STACK_OVERFLOW, child::Wait(crash.process));

    std::string log = child::ReadFile(crash.folder + "\\Tolvaren.log");
    ExpectInOrder(log, { "Exception: c00000fd \r\n", "*--> Thread 0x", "efl=", "\r\n\r\n\r\n*--> Code <--*\r\n",
        "*--> Trace <--*\r\n", "*--> Stack <--*\r\n", "*--> Error Logs <--*\r\n" });
    // No register memory dumps after a stack overflow.
    for (const char * reg : { "ax-32 ", "ax +0 ", "sp +0 ", "di+16 " })
        EXPECT_EQ(std::string::npos, log.find(reg)) << reg;
}

TEST(ErrCrash, SecondOkStopsTheSend) {
    Crash crash;
    HWND dialog = StartCrash(&crash, "assert");
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("ok", realm::Control("smtp mode stall"));
    Press(dialog, IDOK);
    // The OK button counts the seconds down from the relay's full time.
    std::string button;
    for (int i = 0; i < 100 && button.compare(0, 12, "Cancel send:"); ++i) {
        Sleep(50);
        button = ItemText(dialog, IDOK);
    }
    EXPECT_TRUE(button == "Cancel send:60" || button == "Cancel send:59") << button;
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDCANCEL)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1005)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1004)));
    Press(dialog, IDOK);
    // Well inside the relay's 60 seconds, with room for a loaded machine.
    EXPECT_EQ(1u, child::Wait(crash.process, 40000));
}

//============================================================================
// With the suite's switch on: a fault ends the process at once with its code
//============================================================================

TEST(ErrCrashDeathTest, FaultEndsWithItsCode) {
    EXPECT_EXIT(*s_badPointer.load() = 1, ::testing::ExitedWithCode((int)EXCEPTION_ACCESS_VIOLATION), "");
}

//============================================================================
// A stray breakpoint: stepped over by the process's filter (in this process)
//============================================================================

TEST(ErrCrash, StrayBreakpointContinues) {
    std::atomic<int> after(0);
    __asm__ __volatile__("int3\n\tnop");
    after = 1;
    EXPECT_EQ(1, after.load());
}
