// Devices made through the graphics core on Wine's Direct3D 9 under Xvfb: what the
// player sees is read back from the back buffer.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtrans.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/osprocess.h"
#include "base/rtl/handle.h"
#include "support/child.h"
#include "support/death.h"
#include "support/diskfile.h"
#include "support/fontline.h"
#include "support/screenshot.h"
#include "dxtest.h"

namespace {

const uint32_t WIDTH  = 320;
const uint32_t HEIGHT = 240;

// How many device-reset records the input layer holds; reads them all.
unsigned ResetRecords () {
    unsigned count = 0;
    OsInputRecord record;
    while (OsInputGetRecord(&record))
        count += record.kind == OS_INPUT_APP_1;
    return count;
}

// Pixels of the captured frame that are not the colour (alpha ignored).
unsigned Wrong (const std::vector<uint32_t> & pixels, uint32_t color) {
    unsigned wrong = 0;
    for (uint32_t pixel : pixels)
        wrong += (pixel | 0xFF000000) != (color | 0xFF000000);
    return wrong;
}

// A windowed device of 320 x 240 made through the core.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_device = DxTestCoreDevice(WIDTH, HEIGHT, &m_context);
        ASSERT_TRUE(m_device);
        ASSERT_TRUE(m_context);
        ResetRecords();
    }
    void TearDown () override {
        if (m_device)
            GrDeviceDestroy(m_device);
        DxTestPump();
        EXPECT_EQ(0u, DxWindowShownCount());
    }

    HWND Window () const { return m_context->devWindow; }
    uint32_t Mode () { return GrDeviceGetMode(m_device); }

    // Clears a frame, reads it back before presenting it (a discarded back buffer has
    // nothing to read after the present). Pixels that were not written stay 0x12345678.
    std::vector<uint32_t> Frame (uint32_t color) {
        GrDeviceClear(m_device, GR_CLEAR_COLOR, color);
        const Coord2u dims = { GrDeviceGetMetric(m_device, GR_METRIC_WIDTH), GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT) };
        std::vector<uint32_t> pixels((size_t)dims.x * dims.y, 0x12345678);
        GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, dims, pixels.data());
        GrDeviceEndFrame(m_device);
        DxTestPump();
        return pixels;
    }
    void ExpectFrame (uint32_t color, uint32_t width, uint32_t height) {
        EXPECT_EQ(width, GrDeviceGetMetric(m_device, GR_METRIC_WIDTH));
        EXPECT_EQ(height, GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT));
        const std::vector<uint32_t> pixels = Frame(color);
        EXPECT_EQ(0u, Wrong(pixels, color)) << "first pixel " << std::hex << (pixels.empty() ? 0 : pixels[0]);
        EXPECT_EQ(width, m_context->backBufferDesc.Width);
        EXPECT_EQ(height, m_context->backBufferDesc.Height);
    }
    void AltEnter () {
        EXPECT_EQ(0, SendMessageW(Window(), WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN));
        DxTestPump();
    }

    HGrDevice   m_device = nullptr;
    DxContext * m_context = nullptr;
};

//===========================================================================
// Frames
//===========================================================================
TEST_F(DeviceTest, ClearedFrameShowsInTheWindow) {
    EXPECT_TRUE(IsWindowVisible(Window()));
    RECT client;
    GetClientRect(Window(), &client);
    EXPECT_EQ((LONG)WIDTH, client.right);
    EXPECT_EQ((LONG)HEIGHT, client.bottom);
    EXPECT_EQ(GR_MODE_WINDOWED, Mode());
    EXPECT_EQ(Window(), GrDeviceGetWindow(m_device));
    ExpectFrame(0xFF2040C0, WIDTH, HEIGHT);
    ExpectFrame(0xFFC04020, WIDTH, HEIGHT);
    EXPECT_EQ(3u, m_context->frameNumber);
}

TEST_F(DeviceTest, FourSamplesAreResolvedForTheCapture) {
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS, 3);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(D3DMULTISAMPLE_4_SAMPLES, m_context->multisampleType);
    EXPECT_EQ(D3DMULTISAMPLE_4_SAMPLES, m_context->backBufferDesc.MultiSampleType);
    ExpectFrame(0xFF10E070, WIDTH, HEIGHT);
}

TEST_F(DeviceTest, ResizedWindowReportsItsSizeAndTheNextFrameHasIt) {
    RECT rect;
    GetWindowRect(Window(), &rect);
    const int frameX = (rect.right - rect.left) - (int)WIDTH, frameY = (rect.bottom - rect.top) - (int)HEIGHT;
    MoveWindow(Window(), rect.left, rect.top, 400 + frameX, 300 + frameY, TRUE);
    DxTestPump();
    // Reported as the window's own change: the core applies it before the next frame.
    EXPECT_EQ(400u, GrDeviceGetMetric(m_device, GR_METRIC_WIDTH));
    EXPECT_EQ(300u, GrDeviceGetMetric(m_device, GR_METRIC_HEIGHT));
    const std::vector<uint32_t> pixels = Frame(0xFF804020);
    ASSERT_EQ(400u * 300u, pixels.size());
    EXPECT_EQ(0xFF804020, pixels.back() | 0xFF000000);
    EXPECT_EQ(0u, Wrong(pixels, 0xFF804020));
    EXPECT_EQ(400u, m_context->backBufferDesc.Width);
}

//===========================================================================
// Mode switches from the window
//===========================================================================
TEST_F(DeviceTest, AltEnterGoesFullScreenAtTheDesktopModeAndBack) {
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS, 24);
    AltEnter();
    EXPECT_EQ(GR_MODE_FULLSCREEN, Mode());
    EXPECT_EQ(1u, DxWindowShownCount());
    EXPECT_EQ(WS_POPUP | WS_SYSMENU, GetWindowLongW(Window(), GWL_STYLE) & (WS_POPUP | WS_SYSMENU | WS_CAPTION));
    // 24 bits are taken as 32.
    EXPECT_EQ(32u, GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS));
    EXPECT_EQ(D3DFMT_X8R8G8B8, m_context->backBufferDesc.Format);
    ExpectFrame(0xFF3070F0, (uint32_t)GetSystemMetrics(SM_CXSCREEN), (uint32_t)GetSystemMetrics(SM_CYSCREEN));

    AltEnter();
    EXPECT_EQ(GR_MODE_WINDOWED, Mode());
    EXPECT_EQ(WS_CAPTION, GetWindowLongW(Window(), GWL_STYLE) & (WS_POPUP | WS_CAPTION));
    ExpectFrame(0xFF70F030, WIDTH, HEIGHT);
}

TEST_F(DeviceTest, MaximiseGoesFullScreen) {
    EXPECT_EQ(0, SendMessageW(Window(), WM_SYSCOMMAND, SC_MAXIMIZE, 0));
    DxTestPump();
    EXPECT_EQ(GR_MODE_FULLSCREEN, Mode());
    ExpectFrame(0xFF102030, (uint32_t)GetSystemMetrics(SM_CXSCREEN), (uint32_t)GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(DeviceTest, AltEnterInHiddenModeIsSwallowed) {
    GrDeviceSetMode(m_device, GR_MODE_HIDDEN);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    EXPECT_FALSE(IsWindowVisible(Window()));
    EXPECT_EQ(0u, DxWindowShownCount());
    AltEnter();
    EXPECT_EQ(GR_MODE_HIDDEN, Mode());
    EXPECT_FALSE(IsWindowVisible(Window()));
}

TEST_F(DeviceTest, FullScreenSizeTheDisplayLacksFallsBackToWindowed) {
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 800);
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, 600);
    GrDeviceSetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 47);
    AltEnter();
    EXPECT_EQ(GR_MODE_WINDOWED, Mode());
    EXPECT_EQ(47u, GrDeviceGetModeMetric(m_device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE));
    ExpectFrame(0xFF405060, WIDTH, HEIGHT);
}

//===========================================================================
// Activation and lost devices
//===========================================================================
TEST_F(DeviceTest, ActivationConfinesTheCursorInFullScreenOnly) {
    const RECT screen = { 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) };
    RECT clip;
    SendMessageW(Window(), WM_ACTIVATEAPP, 1, 0);
    GetClipCursor(&clip);
    EXPECT_TRUE(EqualRect(&clip, &screen));

    AltEnter();
    ASSERT_EQ(GR_MODE_FULLSCREEN, Mode());
    RECT client;
    GetClientRect(Window(), &client);
    MapWindowPoints(Window(), nullptr, (POINT *)&client, 2);
    SetRect(&client, client.left, client.top, client.left + 100, client.top + 100);
    ClipCursor(&client);       // the window's rectangle must replace whatever was confined
    SendMessageW(Window(), WM_ACTIVATEAPP, 1, 0);
    GetClipCursor(&clip);
    GetClientRect(Window(), &client);
    MapWindowPoints(Window(), nullptr, (POINT *)&client, 2);
    EXPECT_TRUE(EqualRect(&clip, &client));
    SendMessageW(Window(), WM_ACTIVATEAPP, 0, 0);
    GetClipCursor(&clip);
    EXPECT_TRUE(EqualRect(&clip, &screen));
    SendMessageW(Window(), WM_ACTIVATEAPP, 1, 0);
    ClipCursor(nullptr);
}

TEST_F(DeviceTest, ActivationTurnsTheStickyKeysHotKeyOffUntilDeactivation) {
    // Wine keeps no sticky-keys settings: a system of the test's own.
    static STICKYKEYS s_system;
    struct System {
        static BOOL WINAPI Parameters (UINT action, UINT, void * data, UINT) {
            STICKYKEYS * keys = (STICKYKEYS *)data;
            if (action == SPI_GETSTICKYKEYS)
                *keys = s_system;
            else if (action == SPI_SETSTICKYKEYS)
                s_system = *keys;
            return TRUE;
        }
    };
    const DxSystemParametersProc old = IDxSetStickyKeysProc(System::Parameters);
    static const DWORD s_cases[] = { SKF_STICKYKEYSON | SKF_HOTKEYACTIVE | SKF_AVAILABLE, SKF_AVAILABLE };
    for (DWORD flags : s_cases) {
        s_system = { sizeof(STICKYKEYS), flags };
        SendMessageW(Window(), WM_ACTIVATEAPP, 1, 0);
        EXPECT_EQ(flags & ~(DWORD)SKF_HOTKEYACTIVE, s_system.dwFlags);
        SendMessageW(Window(), WM_ACTIVATEAPP, 0, 0);
        EXPECT_EQ(flags, s_system.dwFlags);
        // Forgotten after the restore: a second deactivation changes nothing.
        s_system.dwFlags = 0;
        SendMessageW(Window(), WM_ACTIVATEAPP, 0, 0);
        EXPECT_EQ(0u, s_system.dwFlags);
    }
    IDxSetStickyKeysProc(old);
}

TEST_F(DeviceTest, LostDeviceSkipsFramesAndResetsOnReactivation) {
    AltEnter();
    ASSERT_EQ(GR_MODE_FULLSCREEN, Mode());
    const uint32_t width = (uint32_t)GetSystemMetrics(SM_CXSCREEN), height = (uint32_t)GetSystemMetrics(SM_CYSCREEN);
    ExpectFrame(0xFF00FF00, width, height);
    const uint32_t resets = GrDeviceGetResetCount(m_device);
    ResetRecords();

    SendMessageW(Window(), WM_ACTIVATEAPP, 0, 0);
    Frame(0xFF0000FF);                              // the present finds the device lost
    EXPECT_TRUE(m_context->devLost);
    // While deactivated each frame tries to restore and skips its work: nothing is read.
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint32_t> pixels = Frame(0xFF0000FF);
        EXPECT_EQ(pixels.size(), Wrong(pixels, 0xFF0000FF) ) << "frame " << i;
        EXPECT_EQ(0x12345678u, pixels[0]);
        EXPECT_TRUE(m_context->devLost);
    }
    EXPECT_EQ(resets, GrDeviceGetResetCount(m_device));
    EXPECT_EQ(0u, ResetRecords());

    // Deactivation minimised the full-screen window; the player restores it.
    EXPECT_TRUE(IsIconic(Window()));
    ShowWindow(Window(), SW_RESTORE);
    SendMessageW(Window(), WM_ACTIVATEAPP, 1, 0);
    ExpectFrame(0xFFFF0000, width, height);
    EXPECT_FALSE(m_context->devLost);
    EXPECT_EQ(resets + 1, GrDeviceGetResetCount(m_device));
    EXPECT_EQ(1u, ResetRecords());
}

TEST_F(DeviceTest, ResetCommandResetsAndReportsUnlessTheAdapterKeepsTheDevice) {
    const uint32_t resets = GrDeviceGetResetCount(m_device);
    EXPECT_EQ(DDI_RESULT_OK, GrDeviceReset(m_device));
    // The core counts its own command, the driver's notice counts the reset.
    EXPECT_EQ(resets + 2, GrDeviceGetResetCount(m_device));
    EXPECT_EQ(1u, ResetRecords());
    ExpectFrame(0xFF123456, WIDTH, HEIGHT);

    m_context->adapter.compatFlags |= COMPAT_RESET_KEEPS_DEVICE;
    EXPECT_EQ(DDI_RESULT_OK, GrDeviceReset(m_device));
    EXPECT_EQ(resets + 3, GrDeviceGetResetCount(m_device));
    EXPECT_EQ(0u, ResetRecords());
}

//===========================================================================
// Text
//===========================================================================
// A file beside the test program, whatever the working directory.
std::string BesideProgram (const wchar_t name[]) {
    const std::wstring wide = diskfile::ExeFile(name);
    char path[MAX_PATH] = "";
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, path, MAX_PATH, nullptr, nullptr);
    return path;
}

// The window's client area as the X display shows it: Wine starts the display's own
// screenshot tool (a Unix program, whose end Wine cannot wait for) to write the root
// window as a PPM, renamed to path once whole, and the client area is cut from it.
// Empty when the tool cannot run or the file does not appear within 20 s.
std::vector<uint32_t> ScreenShot (HWND window, uint32_t width, uint32_t height, const char path[]) {
    DeleteFileA(path);
    char full[MAX_PATH];
    GetFullPathNameA(path, MAX_PATH, full, nullptr);
    std::string unixPath = std::string(full).substr(2);        // Z: is the Unix root
    for (char & c : unixPath)
        c = c == '\\' ? '/' : c;
    std::string command = "/bin/sh -c \"/usr/bin/import -window root -depth 8 ppm:'" + unixPath + ".part' && mv '" +
        unixPath + ".part' '" + unixPath + "'\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return {};
    if (process.hProcess)
        CloseHandle(process.hProcess);
    if (process.hThread)
        CloseHandle(process.hThread);
    FILE * file = nullptr;
    for (unsigned waited = 0; !(file = fopen(path, "rb")) && waited < 20000; waited += 50)
        Sleep(50);
    std::vector<uint8_t> data;
    if (file) {
        uint8_t chunk[65536];
        size_t got;
        while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
            data.insert(data.end(), chunk, chunk + got);
        fclose(file);
    }
    unsigned rootWidth = 0, rootHeight = 0, maxValue = 0;
    int header = 0;
    if (data.empty() || sscanf((const char *)data.data(), "P6 %u %u %u%n", &rootWidth, &rootHeight, &maxValue, &header) < 3 ||
        maxValue != 255 || data.size() < (size_t)header + 1 + 3ull * rootWidth * rootHeight)
        return {};
    const uint8_t * rgb = data.data() + header + 1;
    POINT origin = { 0, 0 };
    ClientToScreen(window, &origin);
    std::vector<uint32_t> pixels((size_t)width * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned rx = (unsigned)origin.x + x, ry = (unsigned)origin.y + y;
            if (rx < rootWidth && ry < rootHeight) {
                const uint8_t * p = rgb + 3 * ((size_t)ry * rootWidth + rx);
                pixels[y * width + x] = 0xFF000000u | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
            }
        }
    return pixels;
}

// A text model of the line with its lower-left corner at pos, 21 units high (the
// built-in font's cell), clipped to the window; the transforms draw a unit a pixel.
HGrModel TextModel (HGrFont font, const std::wstring & text, const float pos[2], uint32_t color) {
    const float clip[4] = { 0, 0, (float)WIDTH, (float)HEIGHT };
    HGrModel model = GrFontBuildModel(font, text.c_str(), (unsigned)text.size(), 21, pos, clip, color, 0);
    if (!model)
        return nullptr;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, GrRect{ 0, 0, (float)WIDTH, (float)HEIGHT }, 1);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetFrustum(model);
    return model;
}

// A line of the built-in font, built into a text model and drawn through the core with
// one unit a pixel, reads back where its quad lies as the glyphs' coverage in its
// colour: each pixel within a small tolerance of the reference at it or a neighbour
// (the rasteriser's half-pixel rules may move the quad by one). The capture and the
// display's picture are left in the build folder.
TEST_F(DeviceTest, TextLineReadsBackAsItsGlyphs) {
    const unsigned count = 8;
    const std::wstring text(count, L'!');
    const float pos[2] = { 40, 100 };
    const uint32_t color = 0xFFFFFF00;
    HGrFont font = GrFontCreateBuiltIn();
    HGrModel model = TextModel(font, text, pos, color);
    ASSERT_TRUE(model);

    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF000000);
    GrDeviceDrawModels(m_device, 1, &model, 0);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    std::vector<uint32_t> pixels((size_t)WIDTH * HEIGHT, 0x12345678);
    GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, pixels.data());
    GrDeviceEndFrame(m_device);
    DxTestPump();
    // The display may not show the window's first frame (it is mapped meanwhile): the
    // screenshot is of the same frame drawn again.
    GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF000000);
    GrDeviceDrawModels(m_device, 1, &model, 0);
    GrDeviceEndFrame(m_device);
    DxTestPump();
    screenshot::WritePpm(BesideProgram(L"text_line_capture.ppm").c_str(), pixels, WIDTH, HEIGHT);
    const std::vector<uint32_t> shot = ScreenShot(Window(), WIDTH, HEIGHT,
        BesideProgram(L"text_line_screen.ppm").c_str());
    ASSERT_EQ(pixels.size(), shot.size()) << "no screenshot of the display";

    // The reference: the glyphs' coverage in a band one column left of the text, at the
    // text's lower-left corner (the screen's rows run top down).
    const FontLineDims dims = FontLineDraw(nullptr, 0, 0);
    const Coord2u cell = dims.cell;
    const uint32_t bandWidth = count * dims.glyphWidth + 2;
    std::vector<uint8_t> coverage(bandWidth * cell.y, 0);
    FontLineDraw(coverage.data(), bandWidth, count);
    std::vector<uint32_t> reference((size_t)WIDTH * HEIGHT, 0);
    const uint32_t left = (uint32_t)pos[0], top = HEIGHT - (uint32_t)pos[1] - cell.y;
    for (uint32_t y = 0; y < cell.y; ++y)
        for (uint32_t x = 0; x < bandWidth; ++x) {
            const uint32_t level = coverage[y * bandWidth + x];
            const uint32_t r = ((color >> 16) & 0xFF) * level / 255, g = ((color >> 8) & 0xFF) * level / 255,
                           b = (color & 0xFF) * level / 255;
            reference[(top + y) * WIDTH + left + x] = (r << 16) | (g << 8) | b;
        }

    auto channelsNear = [] (uint32_t a, uint32_t b, int tolerance) {
        for (unsigned shift = 0; shift < 24; shift += 8) {
            if (abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tolerance)
                return false;
        }
        return true;
    };
    // Every pixel of one image near the other's at it or a neighbour.
    auto within = [&] (const std::vector<uint32_t> & seen, const std::vector<uint32_t> & expected) {
        unsigned wrong = 0;
        for (uint32_t y = 0; y < HEIGHT; ++y)
            for (uint32_t x = 0; x < WIDTH; ++x) {
                bool close = false;
                for (int dy = -1; dy <= 1 && !close; ++dy)
                    for (int dx = -1; dx <= 1 && !close; ++dx) {
                        const int ex = (int)x + dx, ey = (int)y + dy;
                        close = ex >= 0 && ey >= 0 && ex < (int)WIDTH && ey < (int)HEIGHT &&
                            channelsNear(seen[y * WIDTH + x], expected[ey * WIDTH + ex], 40);
                    }
                wrong += !close;
            }
        return wrong;
    };
    unsigned inked = 0;
    for (uint32_t pixel : pixels)
        inked += (pixel & 0xFFFFFF) != 0;
    EXPECT_LT(count * 20u, inked);
    EXPECT_EQ(0u, within(pixels, reference)) << "captured pixels away from the reference";
    EXPECT_EQ(0u, within(reference, pixels)) << "reference pixels missing from the capture";
    EXPECT_EQ(0u, within(shot, pixels)) << "the display differs from the capture";
    HandleClose((HHandle)model);
    HandleClose((HHandle)font);
}

// The back buffer's pixels read straight from Direct3D, apart from the capture command
// and its conversion: XRGB 8888 rows of the back buffer's size; empty when unreadable.
std::vector<uint32_t> BackBufferPixels (IDirect3DDevice9 * device, uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels;
    IDirect3DSurface9 * back = nullptr, * copy = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return pixels;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(width, height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr))
        && SUCCEEDED(device->GetRenderTargetData(back, copy)) && SUCCEEDED(copy->LockRect(&locked, nullptr,
            D3DLOCK_READONLY))) {
        for (uint32_t y = 0; y < height; ++y) {
            const uint32_t * row = (const uint32_t *)((const uint8_t *)locked.pBits + (size_t)y * locked.Pitch);
            pixels.insert(pixels.end(), row, row + width);
        }
        copy->UnlockRect();
    }
    if (copy)
        copy->Release();
    back->Release();
    return pixels;
}

// Translucent text over a background cleared with alpha 0x40, captured in ARGB 8888:
// every pixel's colour channels are those the back buffer holds and the display shows,
// not colour divided by alpha (which would turn the background 0xC08040 white). The
// display ignores alpha; targets that keep it are captured in the texture tests.
TEST_F(DeviceTest, TranslucentFrameIsCapturedAsTheDisplayShowsIt) {
    const unsigned count = 12;
    const std::wstring text(count, L'#');
    const float pos[2] = { 40, 100 };
    const uint32_t background = 0x40C08040, ink = 0x80FFFF00;
    HGrFont font = GrFontCreateBuiltIn();
    HGrModel model = TextModel(font, text, pos, ink);
    ASSERT_TRUE(model);
    auto draw = [&] {
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, background);
        GrDeviceDrawModels(m_device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(m_device));
    };

    draw();
    std::vector<uint32_t> pixels((size_t)WIDTH * HEIGHT, 0x12345678);
    GrDeviceCaptureScreen(m_device, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, pixels.data());
    const std::vector<uint32_t> direct = BackBufferPixels(m_context->device, WIDTH, HEIGHT);
    GrDeviceEndFrame(m_device);
    DxTestPump();
    // The display may not show the window's first frame: the same frame drawn again.
    draw();
    GrDeviceEndFrame(m_device);
    DxTestPump();
    const std::vector<uint32_t> shot = ScreenShot(Window(), WIDTH, HEIGHT,
        BesideProgram(L"translucent_screen.ppm").c_str());
    HandleClose((HHandle)model);
    HandleClose((HHandle)font);

    ASSERT_EQ(pixels.size(), direct.size()) << "the back buffer could not be read";
    ASSERT_EQ(pixels.size(), shot.size()) << "no screenshot of the display";
    EXPECT_EQ(background & 0xFFFFFF, pixels[0] & 0xFFFFFF);
    // The half-transparent ink blends with the background everywhere: never its own colour.
    unsigned inked = 0, opaque = 0, unlikeBuffer = 0, unlikeDisplay = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t color = pixels[i] & 0xFFFFFF;
        inked         += color != (background & 0xFFFFFF);
        opaque        += color == (ink & 0xFFFFFF);
        unlikeBuffer  += color != (direct[i] & 0xFFFFFF);
        unlikeDisplay += color != (shot[i] & 0xFFFFFF);
    }
    EXPECT_LT(count * 20u, inked) << "no ink in the capture";
    EXPECT_EQ(0u, opaque);
    EXPECT_EQ(0u, unlikeBuffer) << "the capture differs from the back buffer";
    EXPECT_EQ(0u, unlikeDisplay) << "the capture differs from the display";
}

//===========================================================================
// Frame pacing
//===========================================================================
TEST_F(DeviceTest, FrameRateCapSpacesPresents) {
    GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT, 50);
    ASSERT_TRUE(GrDeviceValidate(m_device));
    EXPECT_EQ(20u, m_context->minFramePeriod);
    // The device's own end-of-wait stamps are compared, not the test's clock after
    // each call: on a loaded machine the test can be scheduled late after one frame,
    // which shortens the next gap it sees without any frame coming early.
    GrDeviceEndFrame(m_device);
    uint64_t last = m_context->lastPresentTime;
    for (int i = 0; i < 5; ++i) {
        GrDeviceEndFrame(m_device);
        const uint64_t now = m_context->lastPresentTime;
        // Whole milliseconds of the system clock: a frame may come up to one early.
        EXPECT_GE(now - last, 19u * 10000u) << "present " << i;
        last = now;
    }
}

//===========================================================================
// Crash reports
//===========================================================================
// One child for both: withdrawing capabilities that cannot be withdrawn asserts, and the
// crash report of any assertion after a device was made holds the device's section.
TEST(DxDeviceDeathTest, WithdrawingCapabilitiesNotAllowedAssertsWithTheDeviceInfoInTheReport) {
    // The child runs this body again: it takes the parent's folder from the environment.
    char inherited[MAX_PATH] = "";
    GetEnvironmentVariableA("VD_DX9_LOG_DIR", inherited, sizeof(inherited));
    const std::string folder = inherited[0] ? inherited : child::MakeTempFolder("vddx9");
    SetEnvironmentVariableA("VD_DX9_LOG_DIR", folder.c_str());
    const std::wstring wideFolder(folder.begin(), folder.end());
    EXPECT_EXIT({
        OsSetLogDir(wideFolder.c_str());
        HGrDevice device = DxTestCoreDevice(WIDTH, HEIGHT);
        if (device)
            GrDeviceDisableCaps(device, DX_CAPS_TRILINEAR);
    }, ::testing::ExitedWithCode(1), "cmd\\.disabledDevCaps & allowDisable");
    const std::string log = child::ReadFile(folder + "\\Tolvaren.log");
    child::RemoveFolder(folder);
    SetEnvironmentVariableA("VD_DX9_LOG_DIR", nullptr);
    DxAdapter adapter;
    ASSERT_TRUE(DxBindAcquire());
    const bool listed = DxAdapterGet(0, &adapter);
    DxBindRelease();
    ASSERT_TRUE(listed);
    char vendor[64];
    snprintf(vendor, sizeof(vendor), "\r\nVendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = ",
        adapter.vendorId, adapter.deviceId);
    const size_t section = log.find("*--> DirectX Device Info <--*");
    ASSERT_NE(std::string::npos, section) << log;
    EXPECT_EQ(section + strlen("*--> DirectX Device Info <--*"), log.find(vendor, section)) << log;
    EXPECT_NE(std::string::npos, log.find("\r\nVidMem      = ", section));
}

} // namespace
