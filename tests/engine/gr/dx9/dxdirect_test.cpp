// A Direct3D device driven through the entry with call-backs of the test's own: what the
// driver reports and asks for is seen directly, and the texture steps of modules not
// built yet are doubles.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <functional>
#include <vector>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include "base/os/win32/osinput.h"
#include "dxtest.h"

namespace {

// The device is created under this index and looked up again with it by DxContextGet, so records
// sent through Send reach the context the tests inspect in m_context.
const uint32_t INDEX = 1;

// One call of SetMetric as the driver made it. Equality covers all four fields, so a report with
// the right value but the wrong mode or origin does not match in the vector comparisons and
// std::find below.
struct MetricReport {
    uint32_t mode, metric, value, fromWindow;
    bool operator== (const MetricReport & other) const {
        return mode == other.mode && metric == other.metric && value == other.value && fromWindow == other.fromWindow;
    }
};

// The core's side: metrics per mode (set or not), the current mode, what was reported.
struct Core {
    uint32_t                  metrics[GR_MODES][GR_METRICS] = {};
    // One bit per metric, bit n standing for metric n, so a mode's word has room for 32 metrics.
    // It keeps a metric set to 0 apart from one that was never set.
    uint32_t                  valid[GR_MODES] = {};
    uint32_t                  mode = GR_MODE_WINDOWED;
    std::vector<MetricReport> reports;
    unsigned                  resets = 0;
    unsigned                  traces = 0;
    // Runs inside the driver's own call, after the report is stored, which lets a test act in the
    // middle of an update. An empty function is skipped.
    std::function<void ()>    onReport;       // called at every metric report
    // The cursor texture: its size, alpha by pixel index, colour ARGB.
    Coord2u                   cursorDims = { DX_CURSOR_SIZE, DX_CURSOR_SIZE };
    // Row by row, cursorDims.x entries to a row. TextureBlt indexes it by cursorDims without a
    // bounds check, so a test that changes the size must resize this as well.
    std::vector<uint8_t>      alpha = std::vector<uint8_t>(DX_CURSOR_SIZE * DX_CURSOR_SIZE);
    uint32_t                  color = 0xFF336699;

    // Stores the value and marks it as set without recording a report, so a test can prepare
    // metrics without disturbing what it later compares.
    void Set (uint32_t m, uint32_t metric, uint32_t value) {
        metrics[m][metric] = value;
        valid[m] |= 1u << metric;
    }
    bool IsSet (uint32_t m, uint32_t metric) const { return (valid[m] >> metric) & 1; }
};
// The call-backs are plain functions without a pointer to the fixture, so they find the running
// test's core here. They use it unchecked: it must be set before the device is created and stay
// set until the device is gone.
Core * s_core;

// Answers for the core's current mode only. For a metric not set in that mode it returns 0 and
// leaves the output untouched, so the caller must look at the result before the value.
uint32_t GetMetric (uint32_t, uint32_t metric, uint32_t * value) {
    if (!s_core->IsSet(s_core->mode, metric))
        return 0;
    *value = s_core->metrics[s_core->mode][metric];
    return 1;
}
uint32_t GetMode (uint32_t, uint32_t * mode) {
    *mode = s_core->mode;
    return 1;
}
// The value is stored before the hook runs, so whatever the hook triggers already reads the new
// metric through GetMetric. The mode is the one the driver names, which need not be the current
// one.
void SetMetric (uint32_t, uint32_t mode, uint32_t metric, uint32_t value, uint32_t fromWindow) {
    s_core->Set(mode, metric, value);
    s_core->reports.push_back({ mode, metric, value, fromWindow });
    if (s_core->onReport)
        s_core->onReport();
}
// Switches the mode alone. Each mode keeps its own metrics, so a switch back finds the earlier
// values again.
void SetMode (uint32_t, uint32_t mode, uint32_t) {
    s_core->mode = mode;
}
void NotifyReset (uint32_t) {
    ++s_core->resets;
}
void Trace (const char []) {
    ++s_core->traces;
}
// The whole level, as the core blits it.
void TextureBlt (uint32_t, void * dest, uint32_t format, uint32_t pitch, uint32_t) {
    // The texture id is ignored here and in TextureGetDesc, so whatever id a cursor command
    // carries refers to this one image.
    const Coord2u dims = s_core->cursorDims;
    for (unsigned y = 0; y < dims.y; ++y) {
        for (unsigned x = 0; x < dims.x; ++x) {
            // The row is found in bytes by the pitch, which may be wider than the pixels. Within
            // it an A8 pixel takes one byte and an ARGB pixel four, so pixel 3 lies at byte 3 or
            // at byte 12.
            uint8_t * row = (uint8_t *)dest + y * pitch;
            if (format == GR_FORMAT_A8)
                row[x] = s_core->alpha[y * dims.x + x];
            else if (format == GR_FORMAT_ARGB8888)
                memcpy(row + x * 4, &s_core->color, 4);
            else
                ADD_FAILURE() << "format " << format;
        }
    }
}

void TextureGetDesc (uint32_t, Coord2u * dims, uint32_t * levels, uint32_t * flags) {
    *dims = s_core->cursorDims;
    *levels = 1;
    *flags = 0;
}

DdiCallbacks CoreCallbacks () {
    // Starts from the shared test table, so entries not replaced below keep the behaviour
    // DxTestCallbacks gives them.
    DdiCallbacks table = DxTestCallbacks();
    table.DdiDeviceGetMetric   = GetMetric;
    table.DdiDeviceGetMode     = GetMode;
    table.DdiDeviceSetMetric   = SetMetric;
    table.DdiDeviceSetMode     = SetMode;
    table.DdiDeviceNotifyReset = NotifyReset;
    table.DdiTrace             = Trace;
    table.DdiTextureBlt        = TextureBlt;
    table.DdiTextureGetDesc    = TextureGetDesc;
    return table;
}
// Create records carry the address of this table, so it has static storage and outlives the device
// of each test.
const DdiCallbacks s_callbacks = CoreCallbacks();

// Passes the static size of the record type. A record with data appended, such as the clip planes,
// cannot go through here, as its tail would not be counted; it is given to DxDdiEntry directly.
template <class T>
uint32_t Send (const T & record) {
    return DxDdiEntry(INDEX, sizeof(record), &record);
}
// For commands that consist of the header alone, such as destroying the window or the device.
uint32_t Command (uint32_t command) {
    const DdiCommand record = { sizeof(DdiCommand), command };
    return Send(record);
}
// Asks for an update with a set of change bits. Several tests call it after altering the core,
// since a changed metric or mode has no effect on the driver by itself.
uint32_t Apply (uint32_t changes) {
    return Send(DdiCmdApply{ { sizeof(DdiCmdApply), DDI_CMD_APPLY }, changes });
}

// A windowed 256 x 128 device on the entry with the test's core.
class DirectTest : public ::testing::Test {
protected:
    // The binding is acquired once for the suite rather than per test, and must be paired with the
    // release below.
    static void SetUpTestSuite () { DxBindAcquire(); }
    static void TearDownTestSuite () { DxBindRelease(); }
    // The core and the window size have to be in place before the create command, because the
    // driver asks for them through the call-backs. The device pointer is checked only after the
    // full apply.
    void SetUp () override {
        s_core = &m_core;
        m_core.Set(GR_MODE_WINDOWED, GR_METRIC_WIDTH, 256);
        m_core.Set(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 128);
        ASSERT_EQ(DDI_RESULT_OK, Send(DdiCmdCreateDevice{ { sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE }, 0,
            &s_callbacks }));
        m_context = DxContextGet(INDEX);
        ASSERT_TRUE(m_context);
        ASSERT_EQ(DDI_RESULT_OK, Apply(GR_PENDING_ALL));
        ASSERT_TRUE(m_context->device);
        // Handles the messages left from creating the window before the reports are dropped, so a
        // test sees only the reports it causes itself. The reset and trace counters are not
        // cleared.
        DxTestPump();
        m_core.reports.clear();
    }
    // The hook goes first, since it may capture locals of a test body that has already ended and
    // destroying the device could still report. The core pointer goes last, because the destroy
    // command and the pumped messages may still call back.
    void TearDown () override {
        IDxSetTexSteps(nullptr);
        m_core.onReport = nullptr;
        Command(DDI_CMD_DESTROY_DEVICE);
        DxTestPump();
        s_core = nullptr;
    }

    // Keeps the order of arrival, so comparing the result with a list checks the sequence and the
    // number of reports as well as their values.
    std::vector<MetricReport> Reports (uint32_t metric) const {
        std::vector<MetricReport> found;
        for (const MetricReport & report : m_core.reports)
            if (report.metric == metric)
                found.push_back(report);
        return found;
    }
    uint32_t Present (uint32_t skip) {
        return Send(DdiCmdPresent{ { sizeof(DdiCmdPresent), DDI_CMD_PRESENT }, skip });
    }

    Core        m_core;
    DxContext * m_context = nullptr;
};

//===========================================================================
// Render-target textures before driver textures exist: the tests' own Direct3D
// textures behind the steps, by texture id.
//===========================================================================
struct Targets {
    // Indexed by texture id. The test creates ids 1 to 3 and leaves slot 0 empty, which makes id 0
    // the case of a texture without a surface.
    IDirect3DTexture9 * textures[4];
    // Made at the first capture of a texture and used again for later ones. The array holds its
    // own reference until TargetsFree.
    IDirect3DSurface9 * readBack[4];        // system-memory copies of capture reads
};
Targets s_targets;

// Reports the size of level 0. An id outside the array or with an empty slot gives false and
// leaves the outputs alone.
bool TargetSize (DxContext * context, uint32_t id, uint32_t * width, uint32_t * height) {
    if (id >= 4 || !s_targets.textures[id])
        return false;
    D3DSURFACE_DESC desc;
    s_targets.textures[id]->GetLevelDesc(0, &desc);
    *width  = desc.Width;
    *height = desc.Height;
    (void)context;
    return true;
}

// On success the caller owns one reference to the returned surface, on the direct path as well as
// on the read-back path. On failure the surface stays null and there is nothing to release.
uint32_t TargetSurface (DxContext * context, uint32_t id, bool readBack, bool, uint32_t * format, uint32_t * width,
                        uint32_t * height, IDirect3DSurface9 ** surface) {
    *surface = nullptr;
    if (!TargetSize(context, id, width, height))
        return DDI_RESULT_OUT_OF_VIDMEM;
    *format = GR_FORMAT_ARGB8888;
    IDirect3DSurface9 * level;
    // This call adds a reference. The direct path hands it on to the caller, while the read-back
    // path needs the level only as a copy source and releases it itself.
    s_targets.textures[id]->GetSurfaceLevel(0, &level);
    if (!readBack) {
        *surface = level;
        return DDI_RESULT_OK;
    }
    // GetRenderTargetData needs a plain system-memory destination of the same size and format as
    // the target, hence the texture's own dimensions and A8R8G8B8.
    if (!s_targets.readBack[id])
        context->device->CreateOffscreenPlainSurface(*width, *height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
            &s_targets.readBack[id], nullptr);
    const HRESULT result = context->device->GetRenderTargetData(level, s_targets.readBack[id]);
    // Released before the result is examined, so a failed copy does not leak the level.
    level->Release();
    if (FAILED(result))
        return DDI_RESULT_NOT_SUPPORTED;
    // The extra reference is the caller's. Without it the caller's release would free the surface
    // while the array still points to it.
    s_targets.readBack[id]->AddRef();
    *surface = s_targets.readBack[id];
    return DDI_RESULT_OK;
}

const DxTexSteps s_targetSteps = { TargetSize, TargetSurface };

// Render targets must live in the default pool, and Direct3D refuses to reset a device while such
// resources exist, so they have to be freed before anything resets it. A failed assertion here
// leaves only this helper, not the calling test.
void TargetsCreate (IDirect3DDevice9 * device, uint32_t id, uint32_t width, uint32_t height) {
    ASSERT_EQ(D3D_OK, device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
        &s_targets.textures[id], nullptr));
}

// Clearing the array afterwards lets a second call do nothing and makes TargetSize refuse the old
// ids.
void TargetsFree () {
    for (unsigned i = 0; i < 4; ++i) {
        if (s_targets.textures[i])
            s_targets.textures[i]->Release();
        if (s_targets.readBack[i])
            s_targets.readBack[i]->Release();
    }
    memset(&s_targets, 0, sizeof(s_targets));
}

// Captures the current target as the core does: ARGB 8888 rows of width x height.
std::vector<uint32_t> Capture (uint32_t width, uint32_t height, uint32_t * result) {
    // The fill value differs from the colours the tests clear to, so a pixel the capture did not
    // write fails the comparison.
    std::vector<uint32_t> pixels((size_t)width * height, 0x12345678);
    const DdiCmdCapture record = { { sizeof(DdiCmdCapture), DDI_CMD_CAPTURE }, GrDeviceCaptureConvert,
        GR_FORMAT_ARGB8888, width, height, pixels.data() };
    *result = Send(record);
    return pixels;
}

// Sets only the colour flag, so depth is not part of the request.
uint32_t Clear (uint32_t color) {
    return Send(DdiCmdClear{ { sizeof(DdiCmdClear), DDI_CMD_CLEAR }, GR_CLEAR_COLOR, color });
}

//===========================================================================
// Mode switches and display changes
//===========================================================================
TEST_F(DirectTest, FullScreenSwitchRetriesAtTheDefaultRefreshBeforeFallingBack) {
    // The test relies on no display offering 800 x 600 at 47 Hz. The driver is expected to report
    // rate 0 for a second try, then put 47 back once that fails too, and stay in the window at its
    // old width of 256.
    m_core.Set(GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 800);
    m_core.Set(GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, 600);
    m_core.Set(GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 47);
    // This is the system command Windows generates for Alt+Enter. It is handled before
    // SendMessageW returns; the pump then takes care of anything that was only posted.
    SendMessageW(m_context->devWindow, WM_SYSCOMMAND, SC_KEYMENU, VK_RETURN);
    DxTestPump();
    const std::vector<MetricReport> refresh = Reports(GR_METRIC_REFRESH_RATE);
    EXPECT_EQ((std::vector<MetricReport>{ { GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0, 0 },
        { GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 47, 0 } }), refresh);
    EXPECT_EQ(GR_MODE_WINDOWED, m_core.mode);
    EXPECT_EQ(GR_MODE_WINDOWED, m_context->devMode);
    EXPECT_FALSE(m_context->devLost);
    EXPECT_EQ(256u, m_context->backBufferDesc.Width);
}

TEST_F(DirectTest, DisplayChangeDuringAnUpdateIsAppliedByTheNext) {
    EXPECT_EQ(0u, m_core.resets);               // the creation is no reset
    // Limits the hook to a single message. It is set before sending, because handling the message
    // may itself report metrics and enter the hook again.
    bool sent = false;
    m_core.onReport = [&] {
        if (DxDeviceIsUpdating() && !sent) {
            sent = true;
            // The message carries the colour depth in wParam and packs width and height into
            // lParam, so it announces 1024 x 768 at 32 bits.
            SendMessageW(m_context->devWindow, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
        }
    };
    ASSERT_EQ(DDI_RESULT_OK, Apply(DX_CHANGE_PLACEMENT));
    // Guards the premise: if the placement change reported no metric during the update, the hook
    // would not have fired and the checks below would prove nothing.
    ASSERT_TRUE(sent);
    // The change was only noted: it is still waiting after the update that it interrupted has
    // finished.
    EXPECT_EQ(DX_CHANGES_DISPLAY, m_context->deferredChanges);
    // The next update, whatever it was asked for, re-applies everything: a reset.
    m_core.onReport = nullptr;
    // Taken after the first update, so that the counts below cover only the deferred reset (+1)
    // and the immediate one (+2).
    const unsigned resets = m_core.resets;
    ASSERT_EQ(DDI_RESULT_OK, Apply(DX_CHANGE_FRAME_RATE));
    EXPECT_EQ(0u, m_context->deferredChanges);
    EXPECT_EQ(resets + 1, m_core.resets);
    // Outside an update it is applied at once.
    SendMessageW(m_context->devWindow, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    EXPECT_EQ(resets + 2, m_core.resets);
}

TEST_F(DirectTest, WindowReportsMovesAndSizesAsItsOwnChanges) {
    MoveWindow(m_context->devWindow, 40, 50, 300, 200, TRUE);
    DxTestPump();
    // The 300 x 200 passed above is the outer size. The reports are about the client area, whose
    // size and origin depend on the window frame, so the expected values are asked from Windows.
    RECT client;
    GetClientRect(m_context->devWindow, &client);
    POINT origin = { 0, 0 };
    ClientToScreen(m_context->devWindow, &origin);
    const std::vector<MetricReport> expected = {
        { GR_MODE_WINDOWED, GR_METRIC_WINDOW_X, (uint32_t)origin.x, 1 },
        { GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y, (uint32_t)origin.y, 1 },
        { GR_MODE_WINDOWED, GR_METRIC_WIDTH, (uint32_t)client.right, 1 },
        { GR_MODE_WINDOWED, GR_METRIC_HEIGHT, (uint32_t)client.bottom, 1 },
    };
    // Looks for each report anywhere in the list, so neither their order nor additional reports
    // matter here.
    for (const MetricReport & report : expected)
        EXPECT_NE(m_core.reports.end(), std::find(m_core.reports.begin(), m_core.reports.end(), report))
            << "metric " << report.metric << " value " << (int)report.value;

    // A move onto another monitor (here: one the window was not placed on) reports the
    // width again, so that the core places the window anew; a move on the same does not.
    m_core.reports.clear();
    SendMessageW(m_context->devWindow, WM_MOVE, 0, MAKELPARAM(41, 51));
    EXPECT_TRUE(Reports(GR_METRIC_WIDTH).empty());
    // Forgetting the monitor makes the next move look like one onto a different monitor, so the
    // case can be tested on a machine with a single display.
    m_context->monitor = nullptr;
    SendMessageW(m_context->devWindow, WM_MOVE, 0, MAKELPARAM(42, 52));
    EXPECT_EQ((std::vector<MetricReport>{ { GR_MODE_WINDOWED, GR_METRIC_WIDTH, (uint32_t)client.right, 1 } }),
        Reports(GR_METRIC_WIDTH));
}

TEST_F(DirectTest, DestroyingAHiddenWindowDoesNotQuit) {
    // The mode is changed on the core's side only; the apply below makes the driver read it and
    // hide the window.
    m_core.mode = GR_MODE_HIDDEN;
    ASSERT_EQ(DDI_RESULT_OK, Apply(DX_CHANGE_RESTORE));
    EXPECT_FALSE(IsWindowVisible(m_context->devWindow));
    EXPECT_EQ(0u, DxWindowShownCount());
    // Empties the queue first, so that a quit message found afterwards could only stem from
    // destroying the window.
    DxTestPump();
    EXPECT_EQ(DDI_RESULT_OK, Command(DDI_CMD_DESTROY_WINDOW));
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

//===========================================================================
// Commands of the device
//===========================================================================
TEST_F(DirectTest, WithdrawingVertexShadersTakesTheirFlagAlong) {
    // The flags are forced on so that the outcome does not depend on the graphics card. The pixel
    // shader flag is there to show that withdrawing vertex shaders leaves it alone.
    m_context->adapter.capFlags |= DX_CAPS_VERTEX_SHADERS_ON | DX_CAPS_VERTEX_SHADER_11 | DX_CAPS_PIXEL_SHADER_11;
    const uint32_t before = m_context->adapter.capFlags;
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdDisableCaps{ { sizeof(DdiCmdDisableCaps), DDI_CMD_DISABLE_CAPS },
        DX_CAPS_VERTEX_SHADER_11 }));
    // Only the 1.1 flag is named in the command, yet the general vertex shader flag has to go with
    // it.
    const uint32_t after = before & ~(DX_CAPS_VERTEX_SHADERS_ON | DX_CAPS_VERTEX_SHADER_11);
    EXPECT_EQ(after, m_context->adapter.capFlags);
    const std::vector<MetricReport> caps = Reports(GR_METRIC_CAPS);
    ASSERT_EQ(1u, caps.size());
    // The stencil flag is not taken from the adapter's flags; it is added to the reported value
    // when the depth buffer has stencil bits.
    EXPECT_EQ(after | (m_context->depthHasStencil ? DX_CAPS_STENCIL : 0), caps[0].value);
}

TEST_F(DirectTest, DescriptionSaysWhetherTheDriverIsCurrentAndNamesTheVendor) {
    wcscpy(m_context->adapter.vendorName, L"Vendorname");
    // The character count includes the terminator: 32 holds the whole name, 7 leaves six letters,
    // "Vendor", and 1 leaves room for the terminator alone.
    static const struct Case {
        uint32_t        compat;
        uint32_t        chars;
        uint32_t        current;
        const wchar_t * name;
    } s_cases[] = {
        { 0, 32, 1, L"Vendorname" },
        { COMPAT_OUTDATED_DRIVER, 7, 0, L"Vendor" },
        { 0, 1, 1, L"" },
    };
    for (const Case & c : s_cases) {
        m_context->adapter.compatFlags = c.compat;
        // Neither of the expected values 0 and 1, so a command that does not write the output is
        // noticed.
        uint32_t current = 7;
        wchar_t buffer[40];
        // The filler shows writes past the limit: with a count of 7 the element at index 7 must
        // still be '#'. The buffer is longer than the largest count, 32, so that element exists in
        // each case.
        wmemset(buffer, L'#', ARRSIZE(buffer));
        const DdiCmdGetDescription record = { { sizeof(DdiCmdGetDescription), DDI_CMD_GET_DESCRIPTION }, &current,
            c.chars, buffer };
        EXPECT_EQ(DDI_RESULT_OK, Send(record));
        EXPECT_EQ(c.current, current);
        EXPECT_STREQ(c.name, buffer);
        EXPECT_EQ(L'#', buffer[c.chars]);
    }
}

TEST_F(DirectTest, WindowQueryAndDestroyWindow) {
    HWND__ * window = nullptr;
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdGetWindow{ { sizeof(DdiCmdGetWindow), DDI_CMD_GET_WINDOW }, &window }));
    EXPECT_EQ(m_context->devWindow, window);
    EXPECT_TRUE(IsWindow(window));
    // The last shown window gone: the loop is asked to quit.
    DxTestPump();
    EXPECT_EQ(DDI_RESULT_OK, Command(DDI_CMD_DESTROY_WINDOW));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, m_context->devWindow);
    EXPECT_EQ(GR_MODE_HIDDEN, m_context->devMode);
    // The counterpart of the hidden window: this one was visible, so its end posts the quit
    // message. Taking it out of the queue also keeps it from reaching later tests.
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // Asking for the window stays valid once it is gone; the command succeeds and overwrites the
    // old handle with null.
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdGetWindow{ { sizeof(DdiCmdGetWindow), DDI_CMD_GET_WINDOW }, &window }));
    EXPECT_EQ(nullptr, window);
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_PENDING_ALL));     // nothing to update without a window
}

//===========================================================================
// Cursor
//===========================================================================
TEST_F(DirectTest, CursorPixelsBelowHalfAlphaAreTransparent) {
    // Forced on because the cursor command is refused without it, as the end of the test shows.
    m_context->adapter.capFlags |= DX_CAPS_HARDWARE_DEVICE;
    // The two values on either side of the threshold alternate: even pixels get 127 and must be
    // transparent, odd ones get 128 and must be opaque.
    for (unsigned i = 0; i < m_core.alpha.size(); ++i)
        m_core.alpha[i] = (uint8_t)(i & 1 ? 128 : 127);
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdCursor{ { sizeof(DdiCmdCursor), DDI_CMD_CURSOR }, 9, 3, 4 }));
    ASSERT_TRUE(m_context->cursor);
    EXPECT_EQ(m_context->cursor, (HCURSOR)GetClassLongPtrW(m_context->devWindow, GCLP_HCURSOR));
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(m_context->cursor, &info));
    // False marks a cursor rather than an icon, and only a cursor has a hot spot of its own
    // choosing.
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(3u, info.xHotspot);
    EXPECT_EQ(4u, info.yHotspot);
    // The mask holds one bit per pixel, the colour bitmap four bytes per pixel.
    uint8_t mask[DX_CURSOR_SIZE * DX_CURSOR_SIZE / 8];
    ASSERT_EQ((LONG)sizeof(mask), GetBitmapBits(info.hbmMask, sizeof(mask), mask));
    uint32_t color[DX_CURSOR_SIZE * DX_CURSOR_SIZE];
    ASSERT_EQ((LONG)sizeof(color), GetBitmapBits(info.hbmColor, sizeof(color), color));
    // GetIconInfo creates copies of both bitmaps that belong to the caller, so they must be
    // deleted here; the cursor itself stays with the driver.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    for (unsigned i = 0; i < 16; ++i) {
        const bool transparent = !(i & 1);
        // The leftmost pixel is the highest bit of its byte, so pixel 9 is bit 6 of byte 1. A set
        // bit means transparent.
        EXPECT_EQ(transparent, (mask[i / 8] >> (7 - i % 8)) & 1) << "pixel " << i;
        // A transparent pixel must also have colour 0, since Windows combines the colour with the
        // screen by XOR where the mask is set, and other values would show as inverted pixels.
        EXPECT_EQ(transparent ? 0u : m_core.color, color[i]) << "pixel " << i;
    }
    // No texture: no cursor. Without a hardware device the command is refused.
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdCursor{ { sizeof(DdiCmdCursor), DDI_CMD_CURSOR }, DDI_INVALID_ID, 0, 0 }));
    EXPECT_EQ(nullptr, m_context->cursor);
    m_context->adapter.capFlags &= ~DX_CAPS_HARDWARE_DEVICE;
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED, Send(DdiCmdCursor{ { sizeof(DdiCmdCursor), DDI_CMD_CURSOR }, 9, 0, 0 }));
}

// A cursor file larger than 32 x 32 (the core blits its whole level) is a cursor of its
// own size, its last rows and columns in place; one past the largest side is none.
TEST_F(DirectTest, ALargerCursorTextureKeepsItsSize) {
    m_context->adapter.capFlags |= DX_CAPS_HARDWARE_DEVICE;
    const unsigned SIDE = 64;
    // Size and alpha change together, as TextureBlt reads 64 x 64 entries from now on.
    m_core.cursorDims = { SIDE, SIDE };
    m_core.alpha.assign(SIDE * SIDE, 255);
    m_core.alpha[SIDE * SIDE - 1] = 0;                  // the bottom-right pixel: clear
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdCursor{ { sizeof(DdiCmdCursor), DDI_CMD_CURSOR }, 9, 7, 14 }));
    ASSERT_TRUE(m_context->cursor);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(m_context->cursor, &info));
    BITMAP bitmap;
    ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap));
    EXPECT_EQ((LONG)SIDE, bitmap.bmWidth);
    EXPECT_EQ((LONG)SIDE, bitmap.bmHeight);
    EXPECT_EQ(7u, info.xHotspot);
    EXPECT_EQ(14u, info.yHotspot);
    // 64 pixels make 8 bytes a row and 512 in all. Rows of this width need no padding, so the
    // bitmap's bytes match the vector exactly.
    std::vector<uint8_t> mask(SIDE * SIDE / 8);
    ASSERT_EQ((LONG)mask.size(), GetBitmapBits(info.hbmMask, (LONG)mask.size(), mask.data()));
    std::vector<uint32_t> color(SIDE * SIDE);
    ASSERT_EQ((LONG)(color.size() * 4), GetBitmapBits(info.hbmColor, (LONG)(color.size() * 4), color.data()));
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    // Pixel 4095 is the lowest bit of byte 511. The exact value 0x01 also shows that its seven
    // neighbours stayed opaque, so the last row was neither cut off nor shifted.
    EXPECT_EQ(0x01, mask.back()) << "the last pixel alone is clear";
    EXPECT_EQ(0, mask[mask.size() - 2]);
    EXPECT_EQ(0u, color.back());
    EXPECT_EQ(m_core.color, color[color.size() - 2]);

    // Only the width is over the limit. The command still succeeds, but the 64 x 64 cursor set
    // before must be gone, not kept.
    m_core.cursorDims = { DX_CURSOR_MAX_SIDE * 2, 16 };
    m_core.alpha.assign(DX_CURSOR_MAX_SIDE * 2 * 16, 255);
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdCursor{ { sizeof(DdiCmdCursor), DDI_CMD_CURSOR }, 9, 0, 0 }));
    EXPECT_EQ(nullptr, m_context->cursor);
}

//===========================================================================
// Frames
//===========================================================================
TEST_F(DirectTest, SkippedPresentStillEndsTheFrame) {
    // The largest value, to show the wrap: the next frame number is 1, so 0 is passed over.
    m_context->frameNumber = 0xFFFFFFFF;
    m_context->frameResourceBytes = 1234;
    m_context->rebuildRequested = true;
    EXPECT_EQ(DDI_RESULT_OK, Present(1));
    EXPECT_EQ(1u, m_context->frameNumber);
    EXPECT_EQ(0u, m_context->frameResourceBytes);
    // A rebuild request reaches the input layer and the hook at the present.
    EXPECT_FALSE(m_context->rebuildRequested);
    EXPECT_EQ(1u, m_core.traces);
    bool rebuild = false;
    OsInputRecord record;
    // Reads the queue until it is empty and collects the result with an or, since other input
    // records may lie before or after the rebuild record.
    while (OsInputGetRecord(&record))
        rebuild |= record.kind == OS_INPUT_APP_0;
    EXPECT_TRUE(rebuild);
    // An actual present counts on from the skipped one, giving 2.
    EXPECT_EQ(DDI_RESULT_OK, Present(0));
    EXPECT_EQ(2u, m_context->frameNumber);
}

TEST_F(DirectTest, ClipPlanesAreKeptButNotSentWithoutUserClipPlanes) {
    const float planes[2][4] = { { 1, 0, 0, -1 }, { 0, 1, 0, 2 } };
    // The planes follow the header directly in one block of bytes, and the size in the header
    // covers both parts.
    std::vector<uint8_t> record(sizeof(DdiCmdClipPlanes) + sizeof(planes));
    const DdiCmdClipPlanes header = { { (uint32_t)record.size(), DDI_CMD_CLIP_PLANES }, 1, 2 };
    memcpy(record.data(), &header, sizeof(header));
    memcpy(record.data() + sizeof(header), planes, sizeof(planes));
    m_context->adapter.compatFlags |= COMPAT_NO_USER_CLIP_PLANES;
    // A marker value: sending planes to the device invalidates the frustum id, so a 5 that
    // survives proves nothing was sent.
    m_context->frustumId = 5;
    EXPECT_EQ(DDI_RESULT_OK, DxDdiEntry(INDEX, (uint32_t)record.size(), record.data()));
    EXPECT_EQ(2u, m_context->clipPlanes);
    ASSERT_EQ(2u, m_context->clipPlaneArray.Count());
    EXPECT_EQ(2.0f, m_context->clipPlaneArray[1].d);
    EXPECT_EQ(5u, m_context->frustumId);          // nothing was sent, so nothing was re-based
    // The same record is sent again with only the compatibility flag removed, so the changed
    // frustum id can be put down to the flag.
    m_context->adapter.compatFlags &= ~COMPAT_NO_USER_CLIP_PLANES;
    EXPECT_EQ(DDI_RESULT_OK, DxDdiEntry(INDEX, (uint32_t)record.size(), record.data()));
    EXPECT_EQ(DDI_INVALID_ID, m_context->frustumId);
}

TEST_F(DirectTest, RenderTargetTextureIsDrawnAndCapturedThenTheBackBufferComesBack) {
    IDxSetTexSteps(&s_targetSteps);
    // Smaller than the 256 x 128 back buffer, so it can be drawn with the existing depth surface
    // and targetDepth stays null.
    TargetsCreate(m_context->device, 1, 64, 32);
    // Larger than the back buffer: a depth surface of the driver's own, which only grows.
    TargetsCreate(m_context->device, 2, 512, 64);
    // The size of the back buffer, which the copy further down requires; texture 1 serves as the
    // mismatch.
    TargetsCreate(m_context->device, 3, 256, 128);

    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdRenderTarget{ { sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET }, 1, 1 }));
    EXPECT_EQ(1u, m_context->devRenderTarget);
    EXPECT_FALSE(m_context->depthDisabled);
    EXPECT_EQ(nullptr, m_context->targetDepth);
    EXPECT_EQ(DDI_RESULT_OK, Clear(0xFF00FF80));
    uint32_t result;
    std::vector<uint32_t> pixels = Capture(64, 32, &result);
    EXPECT_EQ(DDI_RESULT_OK, result);
    for (uint32_t pixel : pixels)
        ASSERT_EQ(0xFF00FF80, pixel);

    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdRenderTarget{ { sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET }, 2, 1 }));
    ASSERT_TRUE(m_context->targetDepth);
    EXPECT_EQ(512u, m_context->targetDepthWidth);
    EXPECT_EQ(64u, m_context->targetDepthHeight);
    // Remembered to show that the larger depth surface survives a switch to the small texture
    // without depth and is used again, not made anew, when texture 2 returns.
    IDirect3DSurface9 * depth = m_context->targetDepth;
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdRenderTarget{ { sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET }, 1, 0 }));
    EXPECT_TRUE(m_context->depthDisabled);
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdRenderTarget{ { sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET }, 2, 1 }));
    EXPECT_EQ(depth, m_context->targetDepth);
    // No surface for the id: the step's result.
    EXPECT_EQ(DDI_RESULT_OUT_OF_VIDMEM, Send(DdiCmdRenderTarget{ { sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET },
        0, 1 }));

    // Back to the back buffer, cleared, then copied into a texture of its size.
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdRenderTarget{ { sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET },
        DDI_INVALID_ID, 1 }));
    EXPECT_EQ(DDI_INVALID_ID, m_context->devRenderTarget);
    EXPECT_EQ(DDI_RESULT_OK, Clear(0xFF4080C0));
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdCopyBackBuffer{ { sizeof(DdiCmdCopyBackBuffer), DDI_CMD_COPY_BACK_BUFFER }, 3 }));
    EXPECT_EQ(DDI_RESULT_NOT_SUPPORTED,
        Send(DdiCmdCopyBackBuffer{ { sizeof(DdiCmdCopyBackBuffer), DDI_CMD_COPY_BACK_BUFFER }, 1 }));   // another size
    // The copy cannot be read directly, so texture 3 becomes the target itself and is captured. It
    // was not cleared, so the colour can only have come from the back buffer.
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdRenderTarget{ { sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET }, 3, 0 }));
    pixels = Capture(256, 128, &result);
    EXPECT_EQ(DDI_RESULT_OK, result);
    for (uint32_t pixel : pixels)
        ASSERT_EQ(0xFF4080C0, pixel);
    // The back buffer is made the target again before the textures are released, so the driver no
    // longer draws into one of them.
    EXPECT_EQ(DDI_RESULT_OK, Send(DdiCmdRenderTarget{ { sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET },
        DDI_INVALID_ID, 1 }));
    EXPECT_EQ(DDI_RESULT_OK, Present(0));
    // Has to happen within the test, as TearDown destroys the device these surfaces belong to.
    TargetsFree();
}

} // namespace
