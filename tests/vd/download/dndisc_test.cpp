// The disc descriptions of a boxed copy's series, and the series' progress.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "dntest.h"
#include "vd/download/dnlocal.h"
#include "vd/download/download.h"
#include "base/os/win32/install/install.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "base/rtl/program.h"
#include "support/install.h"

namespace {

// Writes the description as the profile reader wants it: UTF-16 with a byte-order mark.
std::wstring WriteIni (const std::wstring & text) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"dndisc-" + std::to_wstring(GetCurrentProcessId()) + L".ini";
    std::wstring content = L"\xFEFF" + text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, content.data(), (DWORD)(content.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    return path;
}

TEST(DownloadDisc, DescriptionsThatMakeABadDisc) {
    const DnDiscInfo first = { 600, 1000, 1, 2, 3 };
    struct Case {
        const wchar_t * text;
        unsigned        number;
        uint64_t        sectionStart;
        bool            fits;
    };
    const Case cases[] = {
        { L"[CDROM]\r\nBytes=600,1000\r\nDisc=1,2\r\nChapter=3\r\n", 1, 0,    true },
        { L"[CDROM]\r\nBytes=400,1000\r\nDisc=2,2\r\nChapter=3\r\n", 2, 600,  true },
        { L"[CDROM]\r\nBytes=400,1000\r\nDisc=2,2\r\nChapter=4\r\n", 2, 600,  false },   // another chapter
        { L"[CDROM]\r\nBytes=400,1000\r\nDisc=1,2\r\nChapter=3\r\n", 2, 600,  false },   // another disc
        { L"[CDROM]\r\nBytes=400,1000\r\nDisc=2,3\r\nChapter=3\r\n", 2, 600,  false },   // another series
        { L"[CDROM]\r\nBytes=0,1000\r\nDisc=2,2\r\nChapter=3\r\n",   2, 600,  false },
        { L"[CDROM]\r\nBytes=400,0\r\nDisc=2,2\r\nChapter=3\r\n",    2, 600,  false },
        { L"[CDROM]\r\nBytes=400\r\nDisc=2,2\r\nChapter=3\r\n",      2, 600,  false },   // no series size
        { L"[CDROM]\r\nBytes=400,1000\r\nChapter=3\r\n",             2, 600,  false },   // no disc
        { L"[CDROM]\r\nBytes=400,1000\r\nDisc=0,0\r\nChapter=3\r\n", 2, 600,  false },
        { L"[CDROM]\r\nBytes=400,1000\r\nDisc=2,2\r\nChapter=3\r\n", 2, 1000, false },   // beyond the series
        { L"[CDROM]\r\nBytes=500,1000\r\nDisc=2,2\r\nChapter=3\r\n", 2, 600,  false },   // runs past its end
        { L"[CDROM]\r\nBytes=x,y\r\nDisc=2,2\r\nChapter=3\r\n",     2, 600,  false },
        { L"",                                                      2, 600,  false },
    };
    for (const Case & c : cases) {
        std::wstring path = WriteIni(c.text);
        DnDiscInfo disc;
        ASSERT_TRUE(DnDiscRead(path.c_str(), &disc));
        EXPECT_EQ(c.fits, DnDiscFits(disc, c.number, c.number == 1 ? disc : first, c.sectionStart))
            << testing::PrintToString(std::wstring(c.text));
        DeleteFileW(path.c_str());
    }
    DnDiscInfo disc;
    EXPECT_FALSE(DnDiscRead(L"C:\\no such folder\\CDROM.ini", &disc));
}

TEST(DownloadDisc, SeriesPercent) {
    EXPECT_EQ(0u, DnDiscPercent(0, 600, 600, 0, 1000));
    EXPECT_EQ(30u, DnDiscPercent(300, 600, 600, 0, 1000));
    EXPECT_EQ(60u, DnDiscPercent(0, 5000, 400, 600, 1000));      // disc 2 starts at 60 %
    EXPECT_EQ(80u, DnDiscPercent(2500, 5000, 400, 600, 1000));
    EXPECT_EQ(100u, DnDiscPercent(5000, 5000, 400, 600, 1000));
    EXPECT_EQ(100u, DnDiscPercent(9000, 5000, 400, 600, 1000));  // never beyond
    EXPECT_EQ(0u, DnDiscPercent(1, 0, 400, 0, 0));              // nothing to divide by
}

// The installation under a name of this process's own, never installed: the chapter
// goes nowhere.
void InitInstall () {
    testinstall::Init("VdDiscTest");
}

struct DiscSeries {
    std::wstring root;     // holds CDROM.ini and the source folder
    std::wstring source;

    DiscSeries () {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root = std::wstring(temp) + L"dndisc-series-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(++s_serial);
        source = root + L"\\src";
        CreateDirectoryW(root.c_str(), nullptr);
        CreateDirectoryW(source.c_str(), nullptr);
    }
    ~DiscSeries () {
        DeleteFileW((source + L"\\Vd.dat").c_str());
        DeleteFileW((source + L"\\Vd2.dat").c_str());
        DeleteFileW((root + L"\\CDROM.ini").c_str());
        DeleteFileW((root + L"\\local.dat").c_str());
        RemoveDirectoryW(source.c_str());
        RemoveDirectoryW(root.c_str());
    }
    void Archive (const wchar_t name[], uint32_t fileId) {
        unsigned error;
        CExeArchive * archive = ExeArchiveOpen((source + L"\\" + name).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
            &error, nullptr);
        ASSERT_TRUE(archive) << error;
        bool opened = false;
        if (fileId) {                            // 0: an archive without files
            ExeFileWrite(archive, fileId, 0, "content", 7, 0, &opened);
            ExeFileClose(archive, fileId, 0, &opened);
        }
        ExeArchiveRelease(archive);
    }
    // Disc 1 "inserted" of a series of two, each disc's archive with one file.
    void TwoDiscs () {
        Archive(L"Vd.dat", 0x100);
        Archive(L"Vd2.dat", 0x200);
        Insert(1, 3);
    }
    void Insert (unsigned disc, unsigned chapter) {
        Describe(L"Bytes=" + std::wstring(disc == 1 ? L"600" : L"400") + L",1000\r\nDisc=" + std::to_wstring(disc)
            + L",2\r\nChapter=" + std::to_wstring(chapter) + L"\r\n");
    }
    void Describe (const std::wstring & values) {
        std::wstring text = L"\xFEFF[CDROM]\r\n" + values;
        HANDLE file = CreateFileW((root + L"\\CDROM.ini").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
            CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, text.data(), (DWORD)(text.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(file);
    }
    static unsigned s_serial;
};
unsigned DiscSeries::s_serial;

HWND WaitForPageWindow () {
    for (DWORD start = GetTickCount(); GetTickCount() - start < WAIT_MS; Sleep(20))
        if (HWND window = FindWindowW(nullptr, L"Veldrune"))
            return window;
    return nullptr;
}

// A click on the OK button of the disc request.
void PressOk (HWND window) {
    LPARAM at = MAKELPARAM(417, 320);
    PostMessageW(window, WM_MOUSEMOVE, 0, at);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
}

bool HasFile (CExeArchive * archive, uint32_t fileId) {
    uint32_t lo, hi;
    return ExeFileGetIdRange(archive, fileId, &lo, &hi);
}

std::atomic<unsigned> s_requests;   // disc requests seen by CountRequest

void CountRequest (unsigned) {
    ++s_requests;
}

// The player presses OK on the install's windows until the install has finished; given
// a series, only once a disc was asked for, after "inserting" disc 2 of chapter 3. The
// disc goes in once: rewriting the description while the install reads it would show
// it a locked or empty file, a bad disc asked for again.
std::thread StartPlayer (const std::atomic<bool> & finished, DiscSeries * series) {
    return std::thread([&finished, series] {
        HWND window = WaitForPageWindow();
        bool inserted = false;
        for (DWORD start = GetTickCount(); !finished && GetTickCount() - start < WAIT_MS; Sleep(20)) {
            if (series && !s_requests)
                continue;
            if (series && !inserted) {
                series->Insert(2, 3);
                inserted = true;
            }
            PressOk(window);
        }
        if (!finished)                                  // the install fails instead of hanging
            PostMessageW(window, WM_CLOSE, 0, 0);
    });
}

DiscSeries * s_series;
std::vector<unsigned> s_asked;

// The player's answer to a request: disc 2 of another chapter twice, then the right one.
void InsertOnRequest (unsigned number) {
    s_asked.push_back(number);
    s_series->Insert(2, s_asked.size() < 3 ? 4 : 3);
}

// Two discs; the second is first "inserted" with another chapter, which is refused.
TEST(DownloadDisc, InstallsASeriesAskingForEachDisc) {
    InitInstall();
    DiscSeries series;
    s_series = &series;
    s_asked.clear();
    series.TwoDiscs();
    DownloadInstallSetDiscFolder(series.source.c_str());
    DownloadInstallSetAskHook(InsertOnRequest);
    DownloadArchiveSetPath((series.root + L"\\local.dat").c_str());
    ASSERT_TRUE(DownloadArchiveOpen(true));

    std::atomic<bool> finished(false);
    std::thread player = StartPlayer(finished, nullptr);
    EXPECT_TRUE(DownloadInstallFromDisc());
    finished = true;
    player.join();
    EXPECT_EQ(std::vector<unsigned>({ 2, 2, 2 }), s_asked);
    EXPECT_TRUE(HasFile(DownloadArchiveGet(), 0x100));
    EXPECT_TRUE(HasFile(DownloadArchiveGet(), 0x200));
    DownloadArchiveClose();
    DownloadInstallSetAskHook(nullptr);
    DownloadInstallSetDiscFolder(nullptr);
    DownloadArchiveSetPath(nullptr);
}

// Closing the window while a disc is asked for cancels the install.
TEST(DownloadDisc, ClosingCancels) {
    DiscSeries series;
    DownloadInstallSetDiscFolder(series.source.c_str());   // no description at all
    DownloadArchiveSetPath((series.root + L"\\local.dat").c_str());
    ASSERT_TRUE(DownloadArchiveOpen(true));
    std::thread player([] { PostMessageW(WaitForPageWindow(), WM_CLOSE, 0, 0); });
    EXPECT_FALSE(DownloadInstallFromDisc());
    player.join();
    EXPECT_EQ(nullptr, FindWindowW(nullptr, L"Veldrune"));
    DownloadArchiveClose();
    DownloadInstallSetDiscFolder(nullptr);
    DownloadArchiveSetPath(nullptr);
}

// The disc folder the installation registered ("CD" of the program key): the player
// answers the request for disc 2 by rewriting "..\CDROM.ini" and pressing OK.
TEST(DownloadDisc, InstallsFromTheRegisteredFolder) {
    InitInstall();
    DiscSeries series;
    series.TwoDiscs();
    const std::wstring keyName = std::wstring(L"Software\\Tolvaren\\") + ProgramGetName();
    HKEY key;
    DWORD created = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
        nullptr, &key, &created));
    RegSetValueExW(key, L"CD", 0, REG_SZ, (const BYTE *)series.source.c_str(),
        (DWORD)((series.source.size() + 1) * sizeof(wchar_t)));
    s_requests = 0;
    DownloadInstallSetAskHook(CountRequest);
    DownloadArchiveSetPath((series.root + L"\\local.dat").c_str());
    ASSERT_TRUE(DownloadArchiveOpen(true));

    std::atomic<bool> finished(false);
    std::thread player = StartPlayer(finished, &series);
    EXPECT_TRUE(DownloadInstallFromDisc());
    finished = true;
    player.join();
    EXPECT_EQ(1u, s_requests.load());
    EXPECT_TRUE(HasFile(DownloadArchiveGet(), 0x100));
    EXPECT_TRUE(HasFile(DownloadArchiveGet(), 0x200));
    DownloadArchiveClose();
    DownloadInstallSetAskHook(nullptr);
    DownloadArchiveSetPath(nullptr);
    RegDeleteValueW(key, L"CD");
    RegCloseKey(key);
    if (created == REG_CREATED_NEW_KEY)
        RegDeleteKeyW(HKEY_CURRENT_USER, keyName.c_str());
}

// A disc whose archive is damaged, then one whose archive holds nothing, is asked for
// again like a missing one; the third answer is a sound disc.
void ReplaceDiscOnRequest (unsigned number) {
    s_asked.push_back(number);
    std::wstring path = s_series->source + L"\\Vd.dat";
    DeleteFileW(path.c_str());
    if (s_asked.size() == 1)
        s_series->Archive(L"Vd.dat", 0);       // an archive without files
    else
        s_series->Archive(L"Vd.dat", 0x100);
}

TEST(DownloadDisc, DamagedOrEmptyDiscArchiveIsAskedForAgain) {
    InitInstall();
    DiscSeries series;
    s_series = &series;
    s_asked.clear();
    HANDLE file = CreateFileW((series.source + L"\\Vd.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
        nullptr);
    DWORD written = 0;
    WriteFile(file, "no archive at all, only words", 29, &written, nullptr);
    CloseHandle(file);
    series.Describe(L"Bytes=600,600\r\nDisc=1,1\r\nChapter=3\r\n");
    DownloadInstallSetDiscFolder(series.source.c_str());
    DownloadInstallSetAskHook(ReplaceDiscOnRequest);
    DownloadArchiveSetPath((series.root + L"\\local.dat").c_str());
    ASSERT_TRUE(DownloadArchiveOpen(true));

    std::atomic<bool> finished(false);
    std::thread player = StartPlayer(finished, nullptr);
    EXPECT_TRUE(DownloadInstallFromDisc());
    finished = true;
    player.join();
    EXPECT_EQ(std::vector<unsigned>({ 1, 1 }), s_asked);
    EXPECT_TRUE(HasFile(DownloadArchiveGet(), 0x100));
    DownloadArchiveClose();
    DownloadInstallSetAskHook(nullptr);
    DownloadInstallSetDiscFolder(nullptr);
    DownloadArchiveSetPath(nullptr);
}

}  // namespace
