// The local archive's opening and closing, its repair window and the error window.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <thread>
#include "dntest.h"
#include "vd/download/download.h"
#include "base/os/win32/install/install.h"
#include "base/rtl/file.h"
#include "support/pagewindow.h"

namespace {

HWND FindPageWindow () {
    return pagewindow::Find();
}

TEST(DownloadArchive, RepairWindowOnlyWhileWorkRemains) {
    DownloadArchiveRepairProgress(9, 9);           // done at the first report
    EXPECT_EQ(nullptr, FindPageWindow());
    DownloadArchiveRepairProgress(1, 4);
    EXPECT_NE(nullptr, FindPageWindow());
    DownloadArchiveRepairProgress(3, 4);
    DownloadArchiveRepairProgress(4, 4);
    EXPECT_EQ(nullptr, FindPageWindow());

    // A repair that stops short of its end, as in an archive that then fails to open,
    // takes its window with the failed try.
    DownloadArchiveRepairProgress(1, 4);
    ASSERT_NE(nullptr, FindPageWindow());
    InstallSetAdminRightsForTest(0);
    DownloadArchiveSetPath(L"C:\\no such folder\\dnarchive.dat");
    EXPECT_FALSE(DownloadArchiveOpen(true));
    DownloadArchiveClose();                        // the reference counted all the same
    EXPECT_EQ(nullptr, FindPageWindow());
    DownloadArchiveSetPath(nullptr);
    InstallSetAdminRightsForTest(-1);
}

TEST(DownloadArchive, OpensOnceAndClosesWithTheLastReference) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = std::wstring(temp) + L"dnarchive-" + std::to_wstring(GetCurrentProcessId()) + L".dat";
    DeleteFileW(path.c_str());
    DownloadArchiveSetPath(path.c_str());

    EXPECT_TRUE(DownloadArchiveOpen(false));       // a reference, nothing opened
    EXPECT_FALSE(DownloadArchiveIsOpen());
    EXPECT_TRUE(DownloadArchiveOpen(true));
    EXPECT_TRUE(DownloadArchiveIsOpen());
    EXPECT_TRUE(FileHasDefaultArchive());
    EXPECT_NE(nullptr, DownloadArchiveGet());
    EXPECT_TRUE(DownloadArchiveOpen(true));
    DownloadArchiveClose();
    DownloadArchiveClose();
    EXPECT_TRUE(DownloadArchiveIsOpen());
    DownloadArchiveClose();
    EXPECT_FALSE(DownloadArchiveIsOpen());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));   // created

    DownloadArchiveSetPath(nullptr);
    DeleteFileW(path.c_str());
}

// The error window stays until it is closed.
TEST(DownloadArchive, ErrorWindowWaitsForItsClose) {
    std::thread closer([] {
        for (DWORD start = GetTickCount(); GetTickCount() - start < WAIT_MS; Sleep(20)) {
            if (HWND window = FindPageWindow()) {
                PostMessageW(window, WM_CLOSE, 0, 0);
                return;
            }
        }
    });
    DownloadShowError("Something went wrong");
    closer.join();
    EXPECT_EQ(nullptr, FindPageWindow());
}

}  // namespace

namespace {

using pagewindow::PressEnter;
using pagewindow::PressKey;

// Answers by the keyboard (focus moves, Enter), a click, and closing.
TEST(DownloadChoice, AnswersByKeysClicksAndClosing) {
    struct Case {
        bool uninstall;
        int  expected;
        void (* act) (HWND window);
    };
    const Case cases[] = {
        { false, 0, PressEnter },
        { false, 1, [] (HWND w) { PressKey(w, VK_TAB, 0x0F); PressEnter(w); } },
        { true,  1, PressEnter },
        { false, 2, [] (HWND w) { pagewindow::Click(w, 100, 324); } },
        { false, 3, [] (HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); } },
    };
    for (const Case & c : cases) {
        std::thread player = pagewindow::Answer(c.act);
        EXPECT_EQ(c.expected, DnInstallChoiceRun(L"C:\\Games\\Vd\\Vd.exe", c.uninstall, false));
        player.join();
        EXPECT_EQ(nullptr, FindPageWindow());
    }
}

}  // namespace
