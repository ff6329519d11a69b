// The disc descriptions of a boxed copy's series, and the series' progress.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "vd/download/dnlocal.h"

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

}  // namespace
