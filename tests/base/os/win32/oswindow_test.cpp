#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "base/os/win32/oswindow.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/ossysinfo.h"

namespace {

// An owner that records its records and runs a paint step given by the test.
class CTestOwner : public OsWindow {
public:
    CTestOwner (unsigned width, unsigned height) : OsWindow("window test", width, height, true) {}
    void OnIdle () override { ++m_idles; }
    void OnInput (const OsInputRecord & record) override { m_records.push_back(record); }
    void OnPaint (uint8_t * pixels, unsigned rowWidth) override {
        m_rowWidth = rowWidth;
        if (m_paint)
            m_paint(pixels, rowWidth);
    }
    unsigned m_idles = 0;
    unsigned m_rowWidth = 0;
    std::vector<OsInputRecord> m_records;
    std::function<void (uint8_t *, unsigned)> m_paint;
};

// Handles what is waiting, then one idle pass.
void PumpAll () {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
        OsWindowPumpMessage(false);
    OsWindowPumpMessage(false);
}

bool HasRecord (const CTestOwner & owner, uint32_t kind, uint32_t value = ~0u) {
    for (const OsInputRecord & record : owner.m_records) {
        if (record.kind == kind && (value == ~0u || record.value == value))
            return true;
    }
    return false;
}

const uint8_t BLACK[3] = { 0, 0, 0 };

// The longest prefix, ending on a character boundary, that the font draws within width.
size_t FittingPrefix (HDC dc, const char text[], int width) {
    size_t best = 0;
    for (const char * p = text; *p;) {
        const char * next = CharNextA(p);
        SIZE size;
        GetTextExtentPoint32A(dc, text, (int)(next - text), &size);
        if (size.cx > width)
            break;
        best = (size_t)(next - text);
        p = next;
    }
    return best;
}

// The result of drawing one wrapped line: where the next line starts, and what the
// fitting prefix was measured as, taken inside painting.
struct WrapResult {
    size_t next = 0;
    size_t fits = 0;
};

WrapResult WrapOnce (const char text[], int width) {
    CTestOwner owner(300, 100);
    unsigned font = OsWindowCreateFont(&owner, -15, false, false);
    WrapResult result;
    owner.m_paint = [&] (uint8_t *, unsigned) {
        const char * next = OsWindowDrawTextLine(&owner, font, BLACK, OsRect{ 0, 0, width, 40 }, OS_TEXT_WRAP, text);
        result.next = (size_t)(next - text);
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT made = CreateFontA(-15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH, "MS Shell Dlg");
        HGDIOBJ old = SelectObject(dc, made);
        result.fits = FittingPrefix(dc, text, width);
        SelectObject(dc, old);
        DeleteObject(made);
        DeleteDC(dc);
    };
    OsWindowPrepareDc(&owner);
    return result;
}

} // namespace

TEST(OsWindow, ClientAreaIsRoundedUpToMultiplesOfFour) {
    CTestOwner owner(510, 359);
    HWND window = OsWindowGetHandle(&owner);
    ASSERT_TRUE(window);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(512, client.right);
    EXPECT_EQ(360, client.bottom);
    char name[64];
    GetClassNameA(window, name, sizeof(name));
    EXPECT_STREQ("Tolvaren_Dialog_Class", name);
    EXPECT_EQ(window, OsWindowGetMain());
    // Centred on the screen.
    RECT rect;
    GetWindowRect(window, &rect);
    POINT origin = { 0, 0 };
    ClientToScreen(window, &origin);
    EXPECT_NEAR(GetSystemMetrics(SM_CXSCREEN) / 2, origin.x + 256, 1);
    EXPECT_NEAR(GetSystemMetrics(SM_CYSCREEN) / 2, origin.y + 180, 1);
}

TEST(OsWindow, PaintsTheBackBufferTopDownOverTheButtonFace) {
    CTestOwner owner(64, 32);
    owner.m_paint = [] (uint8_t * pixels, unsigned rowWidth) {
        uint8_t * first = pixels;                     // top-left: red
        first[0] = 0; first[1] = 0; first[2] = 255;
        uint8_t * last = pixels + ((31 * rowWidth) + 63) * 3;   // bottom-right: blue
        last[0] = 255; last[1] = 0; last[2] = 0;
    };
    OsWindowPrepareDc(&owner);
    EXPECT_EQ(64u, owner.m_rowWidth);
    HWND window = OsWindowGetHandle(&owner);
    HDC dc = GetDC(window);
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 0, 0));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 63, 31));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), GetPixel(dc, 30, 15));
    ReleaseDC(window, dc);
}

TEST(OsWindow, MessagesReachTheOwnerAsRecords) {
    CTestOwner owner(100, 100);
    HWND window = OsWindowGetHandle(&owner);
    PumpAll();
    EXPECT_GE(owner.m_idles, 1u);
    PostMessageA(window, WM_KEYDOWN, VK_TAB, 1 | 0x0F << 16);
    PostMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);     // swallowed: no system menu opens
    PumpAll();
    EXPECT_TRUE(HasRecord(owner, OS_INPUT_KEY_DOWN, OS_KEY_TAB));

    OsWindowSetTimer(&owner, 1);
    for (int i = 0; i < 1000 && !HasRecord(owner, OS_INPUT_TIMER); ++i)
        OsWindowPumpMessage(true);
    OsWindowKillTimer(&owner);
    EXPECT_TRUE(HasRecord(owner, OS_INPUT_TIMER));

    // Closing goes through the translation: the window goes, the entry stays.
    PostMessageA(window, WM_CLOSE, 0, 0);
    PumpAll();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, OsWindowGetHandle(&owner));
    EXPECT_FALSE(OsWindowDestroy(&owner));
    EXPECT_FALSE(OsWindowPumpMessage(false));
}

TEST(OsWindow, PumpRunsWhileAnyWindowLives) {
    EXPECT_FALSE(OsWindowPumpMessage(false));
    CTestOwner first(40, 40), second(40, 40);
    EXPECT_TRUE(OsWindowPumpMessage(false));
    EXPECT_TRUE(OsWindowDestroy(&first));
    EXPECT_TRUE(OsWindowPumpMessage(false));
    EXPECT_TRUE(OsWindowDestroy(&second));
    EXPECT_FALSE(OsWindowPumpMessage(false));
    // A freed entry is taken again.
    CTestOwner third(40, 40);
    EXPECT_TRUE(OsWindowPumpMessage(false));
}

TEST(OsWindow, TextOnlyWhilePainting) {
    CTestOwner owner(100, 40);
    unsigned font = OsWindowCreateFont(&owner, -15, true, false);
    const char text[] = "Outside";
    EXPECT_EQ(0u, OsWindowTextWidth(&owner, font, text));
    EXPECT_EQ(text + strlen(text), OsWindowDrawTextLine(&owner, font, BLACK, OsRect{ 0, 0, 100, 40 }, 0, text));
    EXPECT_EQ(15u, OsWindowFontHeight(&owner, font));

    unsigned width = 0;
    const char * next = nullptr;
    owner.m_paint = [&] (uint8_t *, unsigned) {
        width = OsWindowTextWidth(&owner, font, text);
        next = OsWindowDrawTextLine(&owner, font, BLACK, OsRect{ 0, 0, 100, 40 }, 0, "one  \ntwo");
        // A font index that does not exist draws nothing.
        OsWindowDrawTextLine(&owner, font + 1, BLACK, OsRect{ 0, 0, 100, 40 }, 0, text);
    };
    OsWindowPrepareDc(&owner);
    EXPECT_GT(width, 0u);
    ASSERT_TRUE(next);
    EXPECT_STREQ("two", next);      // blanks and one line feed skipped
}

TEST(OsWindow, EnglishWrapsAfterAWholeWord) {
    const char text[] = "The quick brown fox jumps over the lazy dog";
    WrapResult wrap = WrapOnce(text, 120);
    ASSERT_GT(wrap.fits, 0u);
    ASSERT_LT(wrap.fits, strlen(text));
    ASSERT_GT(wrap.next, 0u);
    EXPECT_EQ(' ', text[wrap.next - 1]) << "breaks after a blank: " << std::string(text, wrap.next);
    EXPECT_LE(wrap.next - 1, wrap.fits);
    EXPECT_EQ(std::string::npos, std::string(text + wrap.next - 1, wrap.fits - (wrap.next - 1)).find(' ', 1))
        << "the last blank that fits";
    // No blank in what fits: the line breaks where it stops fitting.
    const char word[] = "Incomprehensibilities";
    WrapResult long_ = WrapOnce(word, 60);
    EXPECT_EQ(long_.fits, long_.next);
}

// Japanese settings: Wine takes the code page and the user's language from LANG when a
// program starts, so this runs as a program of its own with a Japanese LANG (tests.cmake).
TEST(OsWindowJapanese, DISABLED_WrapsAtTheLastFittingCharacter) {
    ASSERT_EQ(932u, GetACP());
    ASSERT_EQ(OS_LANGUAGE_JAPANESE, OsGetUserLanguage());
    // Shift-JIS: "AB " then two-byte kana; the blank must not be taken as the break.
    std::string text = "AB ";
    for (int i = 0; i < 40; ++i)
        text += "\x82\xa0";    // HIRAGANA LETTER A
    WrapResult wrap = WrapOnce(text.c_str(), 150);
    ASSERT_GT(wrap.fits, 3u);
    ASSERT_LT(wrap.fits, text.size());
    EXPECT_EQ(wrap.fits, wrap.next);
    EXPECT_EQ(0u, (wrap.next - 3) % 2) << "a double-byte character was split";
}

TEST(OsWindow, ActivationSetsTheProcessPriority) {
    CTestOwner owner(40, 40);
    HWND window = OsWindowGetHandle(&owner);
    SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ((DWORD)IDLE_PRIORITY_CLASS, GetPriorityClass(GetCurrentProcess()));
    SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ((DWORD)NORMAL_PRIORITY_CLASS, GetPriorityClass(GetCurrentProcess()));
    EXPECT_TRUE(HasRecord(owner, OS_INPUT_APP_ACTIVATE, 1));
}

TEST(OsWindow, CentreKeepsWindowsOnScreen) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    HWND small = CreateWindowA("STATIC", "small", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
    HWND large = CreateWindowA("STATIC", "large", WS_POPUP, 0, 0, screenWidth + 200, 60, nullptr, nullptr, nullptr, nullptr);
    OsWindowCenter(small);
    OsWindowCenter(large);
    RECT rect;
    GetWindowRect(small, &rect);
    EXPECT_EQ((screenWidth - 100) / 2, rect.left);
    EXPECT_EQ((screenHeight - 50) / 2, rect.top);
    GetWindowRect(large, &rect);
    EXPECT_EQ(0, rect.left);
    DestroyWindow(small);
    DestroyWindow(large);
    OsWindowMinimize(nullptr);      // an invalid handle is ignored
    OsWindowRestore(nullptr);
}
