// Screenshots: the next file number, the capture's two halves around a drawn frame (the
// detail raised and put back, a second key press ignored), the JPEG and 24-bit BMP files
// of the back buffer and a Screens folder that cannot be made.
#include "uitest.h"
#include <cstdio>
#include "base/os/win32/install/install.h"
#include "support/diskfile.h"
#include "support/screenshot.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/chat/chat.h"
#include "vd/comm/commcli.h"
#include "vd/param/param.h"
#include "vd/ui/uiscreen.h"

using namespace uitest;

namespace {

std::wstring UserData () {
    wchar_t path[MAX_PATH];
    InstallGetUserDataPath(path, MAX_PATH);
    return path;
}

std::wstring Screens () {
    return UserData() + L"\\Screens";
}

// No Screens folder nor a file of that name; its parent made when missing.
void ClearScreens () {
    const std::wstring folder = Screens();
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
    DeleteFileW(folder.c_str());
    CreateDirectoryW(UserData().c_str(), nullptr);
}

void MakeScreens () {
    ClearScreens();
    ASSERT_TRUE(CreateDirectoryW(Screens().c_str(), nullptr)) << "cannot make the Screens folder";
}

void Touch (const std::wstring & path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << "cannot make a file in the Screens folder";
    CloseHandle(file);
}

uint32_t Le32 (const std::vector<uint8_t> & bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
}

// The install layer's folders come from the interface fixture.
class UiScreenPath : public UiTest {};

TEST_F(UiScreenPath, TheNextNumber) {
    struct Case {
        std::vector<const wchar_t *> present;
        const wchar_t *              next;
    } cases[] = {
        { {}, L"vd001.jpg" },
        { { L"vd001.jpg", L"vd005.bmp" }, L"vd006.jpg" },
        { { L"vd001.jpg", L"vd999.jpg" }, L"vd002.jpg" },                    // past 999: the smallest free
        { { L"vd001.jpg", L"vdab7.jpg", L"vd1x2.bmp" }, L"vd002.jpg" },       // not digits: counts as 0
        { { L"vd998.jpg", L"vdabc.jpg" }, L"vd999.jpg" },
    };
    for (const Case & c : cases) {
        MakeScreens();
        for (const wchar_t * name : c.present)
            Touch(Screens() + L"\\" + name);
        wchar_t path[MAX_PATH];
        ASSERT_TRUE(UiScreenPathNext(MAX_PATH, path)) << c.next;
        EXPECT_EQ(Screens() + L"\\" + c.next, std::wstring(path));
    }

    // Every number taken: no name.
    MakeScreens();
    for (unsigned number = 1; number < 1000; ++number) {
        wchar_t name[16];
        swprintf(name, 16, L"\\vd%03u.jpg", number);
        Touch(Screens() + name);
    }
    wchar_t path[MAX_PATH];
    EXPECT_FALSE(UiScreenPathNext(MAX_PATH, path));

    // The folder is made when missing, and a file in its place is a failure.
    ClearScreens();
    EXPECT_TRUE(UiScreenPathNext(MAX_PATH, path));
    EXPECT_EQ((DWORD)FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(Screens().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    ClearScreens();
    Touch(Screens());
    EXPECT_FALSE(UiScreenPathNext(MAX_PATH, path));
    ClearScreens();
}

class UiScreenTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        ClearScreens();
        ParamSetFlag(PARAM_FLAG_BMP, 0);
        StartRoot();
        // The chat shows posted texts once a game is entered.
        const UiMsgGameEntered entered = { 1, 0 };
        Broadcast(UI_MSG_GAME_ENTERED, &entered);
        // A back buffer of the window's size with a pattern in every channel.
        m_driver->backBufferFormat = GR_FORMAT_ARGB8888;
        m_driver->backBufferDims = { WIDTH, HEIGHT };
        m_driver->backBufferPitch = WIDTH * 4;
        m_driver->backBuffer.resize((size_t)WIDTH * HEIGHT * 4);
        for (uint32_t y = 0; y < HEIGHT; ++y) {
            for (uint32_t x = 0; x < WIDTH; ++x) {
                const uint32_t pixel = 0xFF000000 | (x & 0xFF) << 16 | (y & 0xFF) << 8 | ((x / 4 + y / 4) & 0xFF);
                memcpy(&m_driver->backBuffer[((size_t)y * WIDTH + x) * 4], &pixel, 4);
            }
        }
        // Detail below what a capture asks for.
        MapPrefSet(MAP_PREF_REFLECTIONS, 1);
        MapPrefSet(MAP_PREF_TEX_QUALITY, 2);
        AvPrefSet(AV_PREF_SHADOW_QUALITY, 1);
        GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_QUALITY, 2);
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_QUALITY, 1);
    }
    void TearDown () override {
        UiTest::TearDown();
        ParamSetFlag(PARAM_FLAG_BMP, 0);
        ClearScreens();
    }
    void Key (uint32_t modifiers) {
        EventKeyData data = { CONST_KEY_SCREENSHOT_KEY, 0, modifiers };
        Raise(EVENT_KEY_DOWN, sizeof(data), &data);
        Raise(EVENT_KEY_UP, sizeof(data), &data);
    }
    void ExpectDetail (uint32_t reflections, uint32_t terrain, uint32_t shadows, uint32_t fullScreen,
                       uint32_t windowed, const char when[]) {
        EXPECT_EQ(reflections, MapPrefGet(MAP_PREF_REFLECTIONS)) << when;
        EXPECT_EQ(terrain, MapPrefGet(MAP_PREF_TEX_QUALITY)) << when;
        EXPECT_EQ(shadows, AvPrefGet(AV_PREF_SHADOW_QUALITY)) << when;
        EXPECT_EQ(fullScreen, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_QUALITY)) << when;
        EXPECT_EQ(windowed, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_TEXTURE_QUALITY)) << when;
    }
    // The chat's last line: its channel and coded text.
    static std::wstring LastChat (uint32_t * channel) {
        const auto lines = ChatLines();
        if (lines.empty())
            return L"";
        *channel = lines.back().first;
        return lines.back().second;
    }
    // Print Screen in the built-in key map.
    static const uint32_t CONST_KEY_SCREENSHOT_KEY = 16;
};

// Without the interface: it and the cursor hide for the frame, the detail rises, a second
// press changes nothing, and everything comes back once the frame is written.
TEST_F(UiScreenTest, TheCaptureRaisesDetailForOneFrame) {
    Key(EVENT_MODIFIER_SHIFT);
    ASSERT_TRUE(UiScreenCaptureIsWaiting());
    EXPECT_FALSE(FrameMarkedShown());
    EXPECT_FALSE(AvIsSelectionEnabled());
    ExpectDetail(3, 3, 3, 0, 0, "during the capture");
    AvPrefSet(AV_PREF_SHADOW_QUALITY, 4);
    Key(0);                                     // ignored: nothing saved again
    EXPECT_FALSE(FrameMarkedShown());

    const size_t lines = ChatLines().size();
    Turn();
    EXPECT_FALSE(UiScreenCaptureIsWaiting());
    EXPECT_TRUE(FrameMarkedShown());
    EXPECT_TRUE(AvIsSelectionEnabled());
    ExpectDetail(1, 2, 1, 2, 1, "after the capture");

    ASSERT_EQ(lines + 1, ChatLines().size());
    uint32_t channel = 0;
    const std::wstring path = Screens() + L"\\vd001.jpg";
    EXPECT_EQ(std::wstring(TextEncode(UI_TEXT_SCREEN_SAVED, TEXT_PARAM_STR_FIRST, path.c_str(), 0)), LastChat(&channel));
    EXPECT_EQ(COMM_CHANNEL_SYSTEM, channel);
    const std::vector<uint8_t> jpeg = diskfile::Read(path);
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(0xFF, jpeg[0]);
    EXPECT_EQ(0xD8, jpeg[1]);

    // Shadows already above 3 stay where they are; the next file takes the next number.
    AvPrefSet(AV_PREF_SHADOW_QUALITY, 4);
    Key(0);
    EXPECT_EQ(4u, AvPrefGet(AV_PREF_SHADOW_QUALITY));
    EXPECT_TRUE(FrameMarkedShown()) << "with the interface";
    Turn();
    EXPECT_EQ(4u, AvPrefGet(AV_PREF_SHADOW_QUALITY));
    EXPECT_EQ(std::wstring(TextEncode(UI_TEXT_SCREEN_SAVED, TEXT_PARAM_STR_FIRST,
        (Screens() + L"\\vd002.jpg").c_str(), 0)), LastChat(&channel));
}

// The bmp switch: the same number with ".bmp", 24 bits, bottom-up rows of the back buffer.
TEST_F(UiScreenTest, TheBmpSwitchWritesTheBackBufferAt24Bits) {
    ParamSetFlag(PARAM_FLAG_BMP, 1);
    Key(0);
    Turn();
    const std::wstring path = Screens() + L"\\vd001.bmp";
    uint32_t channel = 0;
    EXPECT_EQ(std::wstring(TextEncode(UI_TEXT_SCREEN_SAVED, TEXT_PARAM_STR_FIRST, path.c_str(), 0)), LastChat(&channel));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((Screens() + L"\\vd001.jpg").c_str()));

    const std::vector<uint8_t> bmp = diskfile::Read(path);
    ASSERT_GT(bmp.size(), 54u);
    ASSERT_EQ('B', bmp[0]);
    ASSERT_EQ('M', bmp[1]);
    const uint32_t offset = Le32(bmp, 10);
    EXPECT_EQ(WIDTH, Le32(bmp, 18));
    const int32_t height = (int32_t)Le32(bmp, 22);
    EXPECT_EQ(HEIGHT, (uint32_t)(height < 0 ? -height : height));
    EXPECT_EQ(24u, Le32(bmp, 28) & 0xFFFF);
    const size_t stride = ((size_t)WIDTH * 3 + 3) & ~(size_t)3;
    ASSERT_GE(bmp.size(), offset + stride * HEIGHT);
    unsigned mismatches = 0;
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        const uint32_t row = height > 0 ? HEIGHT - 1 - y : y;
        for (uint32_t x = 0; x < WIDTH; ++x) {
            const uint8_t * got = &bmp[offset + row * stride + x * 3];
            const uint8_t * want = &m_driver->backBuffer[((size_t)y * WIDTH + x) * 4];
            mismatches += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
        }
    }
    EXPECT_EQ(0u, mismatches);
}

// The file of a capture and the back buffer it was read from, left beside the program
// for screen_files.py: "ui_screen.jpg" (or "ui_screen.bmp" where the environment says the
// JPEG writer is switched off) and "ui_screen_capture.bmp".
TEST_F(UiScreenTest, TheFileOfTheCapture) {
    const bool fallback = GetEnvironmentVariableW(L"VD_SCREEN_EXPECT_BMP", nullptr, 0) != 0;
    Key(0);
    Turn();
    const std::wstring name = fallback ? L"vd001.bmp" : L"vd001.jpg";
    uint32_t channel = 0;
    EXPECT_EQ(std::wstring(TextEncode(UI_TEXT_SCREEN_SAVED, TEXT_PARAM_STR_FIRST, (Screens() + L"\\" + name).c_str(),
        0)), LastChat(&channel));
    const std::vector<uint8_t> file = diskfile::Read(Screens() + L"\\" + name);
    ASSERT_FALSE(file.empty());
    ASSERT_TRUE(diskfile::Write(diskfile::ExeFile(fallback ? L"ui_screen.bmp" : L"ui_screen.jpg"), file.data(),
        file.size()));
    screenshot::WriteBesideProgram(L"ui_screen_capture.bmp", (const uint32_t *)m_driver->backBuffer.data(), WIDTH,
        HEIGHT);
}

// A Screens folder that cannot be made: text 1863, and the interface and detail come back.
TEST_F(UiScreenTest, NoFolderReportsAndRestores) {
    Touch(Screens());
    Key(EVENT_MODIFIER_SHIFT);
    Turn();
    EXPECT_FALSE(UiScreenCaptureIsWaiting());
    uint32_t channel = 0;
    EXPECT_EQ(std::wstring(TextFromId(UI_TEXT_SCREEN_FAILED)), LastChat(&channel));
    EXPECT_EQ(COMM_CHANNEL_SYSTEM, channel);
    EXPECT_TRUE(FrameMarkedShown());
    EXPECT_TRUE(AvIsSelectionEnabled());
    ExpectDetail(1, 2, 1, 2, 1, "after the failed capture");
}

} // namespace
