// The device window: every device draws into a window of its own, created with the
// device and destroyed with it. Its procedure hands the messages to the platform input
// layer and switches modes (Alt+Enter, maximise), follows activation, display changes
// and size changes; the placement puts the window where the device's mode wants it,
// and the hardware cursor is built from a texture of its own size (32 x 32 as a rule).
#include <windows.h>
#include <vector>
#include "engine/gr/dx9/dxlocal.h"
#include "engine/gr/grdev.h"
#include "base/os/win32/osfpu.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/osstr.h"
#include "base/os/win32/ime/ime.h"

namespace {

const char     CLASS_NAME_A[]    = "Tolvaren_Dx_Window_Class";
const wchar_t  CLASS_NAME_W[]    = L"Tolvaren_Dx_Window_Class";
const char     CONFLICT_CLASS[]  = "MOM Class";          // a window that must not stay over ours
const unsigned TITLE_CHARS       = 256;
const WORD     SYSTEM_LOGO_ICON  = 32517;
const int32_t  HIDDEN_SIDE       = 256;
const uint8_t  ALPHA_OPAQUE      = 128;
const WPARAM   KEY_ENTER         = 13;

// Maintained by DxWindowCountShown. Destroyed posts the quit message when this reaches zero, so
// each shown window must be counted exactly once.
unsigned s_shownWindows;       // device windows that are not hidden
DxSystemParametersProc s_stickyKeysProc = SystemParametersInfoA;   // tests replace it
DWORD    s_version;            // GetVersion at class registration
bool     s_narrow;             // the 9x family: narrow window functions

typedef HMONITOR (WINAPI * MonitorFromWindowFn) (HWND window, DWORD flags);
typedef BOOL (WINAPI * GetMonitorInfoFn) (HMONITOR monitor, MONITORINFO * info);

// MonitorFromWindow is looked up at run time, once, so a user32.dll without it gives a null
// monitor instead of a program that fails to load. A window outside all monitors gets the nearest
// one.
HMONITOR MonitorOf (HWND window) {
    static const MonitorFromWindowFn s_fn = (MonitorFromWindowFn)(void (*)())
        GetProcAddress(GetModuleHandleA("user32.dll"), "MonitorFromWindow");
    return s_fn ? s_fn(window, MONITOR_DEFAULTTONEAREST) : nullptr;
}

// Fills both rectangles in virtual-screen coordinates, so a monitor left of the primary one has
// negative values. On false the outputs are untouched and the caller must supply its own, as
// DxWindowPlace does.
bool MonitorRects (HMONITOR monitor, RECT * rect, RECT * work) {
    static const GetMonitorInfoFn s_fn = (GetMonitorInfoFn)(void (*)())
        GetProcAddress(GetModuleHandleA("user32.dll"), "GetMonitorInfoA");
    if (!s_fn || !monitor)
        return false;
    MONITORINFO info = {};
    // GetMonitorInfo reads cbSize to learn which structure it was given and fails if it is not
    // set.
    info.cbSize = sizeof(info);
    if (!s_fn(monitor, &info))
        return false;
    *rect = info.rcMonitor;
    *work = info.rcWork;
    return true;
}

// The low bound is tested first, so it wins if the range is inverted (low above high).
int32_t Clamp (int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

// A cursor with nothing to show: the class's cursor, so that the system draws none
// over the device's own.
HCURSOR TransparentCursorCreate () {
    const int width  = GetSystemMetrics(SM_CXCURSOR);
    const int height = GetSystemMetrics(SM_CYCURSOR);
    // Rows are rounded up to whole 32-bit units: a width of 32 gives 4 bytes, 33 gives 8. Each
    // plane is filled with a single value, so the row length affects only the buffer size and not
    // the picture.
    const int rowBytes = ((width + 31) / 32) * 4;
    const size_t bytes = (size_t)rowBytes * height;
    uint8_t * andPlane = new uint8_t[bytes];
    uint8_t * xorPlane = new uint8_t[bytes];
    // An AND bit of 1 with an XOR bit of 0 leaves the screen pixel as it is, which makes every
    // pixel of the cursor transparent.
    memset(andPlane, 0xFF, bytes);
    memset(xorPlane, 0, bytes);
    HCURSOR cursor = CreateCursor(GetModuleHandleA(nullptr), 0, 0, width, height, andPlane, xorPlane);
    delete [] andPlane;
    delete [] xorPlane;
    return cursor;
}

void ModeSelect (const DxContext * context, uint32_t mode) {
    DxCallbacks().DdiDeviceSetMode(context->ddiIndex, mode, 0);
}

// Alt+Enter: full screen and windowed mode in turn. A full-screen mode that fails at its
// refresh rate is tried at the default rate before the previous mode comes back.
void ToggleFullScreen (DxContext * context) {
    // Kept before the first ModeSelect, because the fallback at the end has to hand this mode
    // back.
    const uint32_t previous = context->devMode;
    if (previous == GR_MODE_WINDOWED) {
        ModeSelect(context, GR_MODE_FULLSCREEN);
        if (DxDeviceUpdate(context, DX_CHANGE_RESTORE))
            return;
        // The rate is saved before it is set to 0 for the second attempt. With 75 stored, the
        // attempts run at 75 and then at 0; if both fail, 75 is written back, and if the second
        // succeeds, 0 stays.
        const uint32_t refresh = DxMetricGetOr(context, GR_METRIC_REFRESH_RATE, 0);
        DxMetricSet(context, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0, false);
        if (DxDeviceUpdate(context, DX_CHANGE_RESTORE))
            return;
        DxMetricSet(context, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh, false);
    }
    else {
        ModeSelect(context, GR_MODE_WINDOWED);
        if (DxDeviceUpdate(context, DX_CHANGE_RESTORE))
            return;
    }
    // Reached only when the new mode failed in either direction. The result of this last update is
    // not examined, so the caller does not learn of a failure here.
    ModeSelect(context, previous);
    DxDeviceUpdate(context, DX_CHANGE_RESTORE);
}

// Takes the place of the system's own maximising: the device goes to full screen. Unlike
// ToggleFullScreen it makes one attempt, with no second try at the default refresh rate, before
// the previous mode returns.
void Maximize (DxContext * context) {
    // A minimised window is restored first, so that the mode change works on a window with a real
    // client area.
    if (IsIconic(context->devWindow))
        ShowWindow(context->devWindow, SW_RESTORE);
    const uint32_t previous = context->devMode;
    ModeSelect(context, GR_MODE_FULLSCREEN);
    if (DxDeviceUpdate(context, DX_CHANGE_RESTORE))
        return;
    ModeSelect(context, previous);
    DxDeviceUpdate(context, DX_CHANGE_RESTORE);
}

// Holds the system-wide state that belongs to the foreground application: the sticky-keys hot key
// and the cursor clip. What activation takes, deactivation gives back, so the two branches must
// stay in step.
void Activate (DxContext * context, bool active) {
    if (active) {
        STICKYKEYS keys = {};
        keys.cbSize = sizeof(keys);
        s_stickyKeysProc(SPI_GETSTICKYKEYS, sizeof(keys), &keys, 0);
        // The copy is taken before the flag is cleared below, so it still holds the user's own
        // setting for deactivation to write back.
        context->stickyKeys      = keys;
        context->stickyKeysSaved = true;
        // The hot key (Shift five times) would take the player out of a full-screen game.
        if (keys.dwFlags & SKF_HOTKEYACTIVE) {
            keys.dwFlags &= ~SKF_HOTKEYACTIVE;
            s_stickyKeysProc(SPI_SETSTICKYKEYS, sizeof(keys), &keys, 0);
        }
        if (context->devMode == GR_MODE_FULLSCREEN) {
            RECT client;
            GetClientRect(context->devWindow, &client);
            // ClipCursor wants screen coordinates. A RECT is laid out as two points, so left/top
            // and right/bottom can each be converted in place as a POINT.
            ClientToScreen(context->devWindow, (POINT *)&client.left);
            ClientToScreen(context->devWindow, (POINT *)&client.right);
            ClipCursor(&client);
        }
        else {
            ClipCursor(nullptr);
        }
        return;
    }
    // The setting is written back only if it was saved and the hot key was on; otherwise
    // activation changed nothing and there is nothing to undo.
    if (context->stickyKeysSaved && (context->stickyKeys.dwFlags & SKF_HOTKEYACTIVE))
        s_stickyKeysProc(SPI_SETSTICKYKEYS, sizeof(context->stickyKeys), &context->stickyKeys, 0);
    context->stickyKeysSaved = false;
    ClipCursor(nullptr);
}

// Runs inside DestroyWindow, by way of WM_DESTROY. Clearing devWindow here is what
// DxCmdDestroyWindow asserts afterwards, and what makes DxCmdIme do nothing from then on.
void Destroyed (DxContext * context, HWND window) {
    if (context->devMode != GR_MODE_HIDDEN) {
        DxWindowCountShown(-1);
        // Marking the device hidden keeps its window from being counted down twice, and stops
        // WindowProc from passing the remaining messages to the input layer.
        context->devMode = GR_MODE_HIDDEN;
        // Only the last shown window ends the message loop. With two shown, destroying the first
        // leaves a count of 1 and the program runs on; a device that was hidden all along never
        // gets here.
        if (!s_shownWindows) {
            SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
            PostQuitMessage(0);
        }
    }
    ImeShutdown(window);
    context->devWindow = nullptr;
    context->monitor   = nullptr;
    ClipCursor(nullptr);
}

// The driver's own handling; true when the message is handled, with its result.
bool MessageHandle (DxContext * context, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT * result) {
    *result = 0;
    switch (message) {
        case WM_CREATE:
            // The desktop mode is read at creation because DxWindowPlace uses its size as the
            // full-screen default and when the monitor is unknown.
            DxDesktopModeRead(context);
            return true;

        case WM_DESTROY:
            Destroyed(context, window);
            return true;

        case WM_MOVE:
            // Moves during a device update come from the driver itself, and a minimised window
            // reports a position far off the screen. Neither may replace the position the user
            // chose.
            if (DxDeviceIsUpdating() || IsIconic(window))
                return false;
            // The message carries the client area's corner as two signed 16-bit values. The cast
            // through short keeps the sign: 0xFF38 becomes -200, as on a monitor left of the
            // primary one, and not 65336.
            DxMetricSet(context, context->devMode, GR_METRIC_WINDOW_X, (uint32_t)(int32_t)(short)LOWORD(lParam), true);
            DxMetricSet(context, context->devMode, GR_METRIC_WINDOW_Y, (uint32_t)(int32_t)(short)HIWORD(lParam), true);
            if (context->devMode == GR_MODE_WINDOWED && MonitorOf(window) != context->monitor) {
                // Another monitor has other limits: the core places the window again.
                uint32_t width;
                // The width is set to the value it already has; the call is made for its effect on
                // the placement, not to change the number.
                if (DxMetricGet(context, GR_METRIC_WIDTH, &width))
                    DxMetricSet(context, context->devMode, GR_METRIC_WIDTH, width, true);
            }
            return false;

        case WM_SIZE:
            // Minimised and maximised sizes are not window sizes to remember. This also lets
            // DxWindowMove send SIZE_MAXIMIZED in full screen without its values coming back here
            // as metrics.
            if (wParam == SIZE_MINIMIZED || wParam == SIZE_MAXIMIZED || DxDeviceIsUpdating())
                return false;
            DxMetricSet(context, context->devMode, GR_METRIC_WIDTH, LOWORD(lParam), true);
            DxMetricSet(context, context->devMode, GR_METRIC_HEIGHT, HIWORD(lParam), true);
            return false;

        case WM_CLOSE:
            // Taking the message keeps DefWindowProc from destroying the window. The input layer
            // has already been offered it in WindowProc, and the window goes away through
            // DxCmdDestroyWindow.
            return true;

        case WM_ERASEBKGND:
            *result = 1;
            // The result 1 tells the system that the background is done. The device draws the
            // whole client area, and an erase before each frame would flicker.
            return true;

        case WM_ACTIVATEAPP:
            Activate(context, wParam != 0);
            return false;

        case WM_SETCURSOR:
            // When handled, DefWindowProc does not put the class cursor back. Without the flag the
            // default handling runs and sets the class cursor, which DxCursorBuild keeps equal to
            // the device's cursor.
            return (context->adapter.compatFlags & COMPAT_WINDOW_OWNS_CURSOR) != 0;

        case WM_DISPLAYCHANGE:
            // A windowed device depends on the desktop format, so it is updated at once, or the
            // change is noted in deferredChanges if an update is already running. In full screen
            // only the stored desktop mode is refreshed; a hidden device ignores the message.
            if (context->devMode == GR_MODE_WINDOWED) {
                if (DxDeviceIsUpdating())
                    context->deferredChanges |= DX_CHANGES_DISPLAY;
                else
                    DxDeviceUpdate(context, DX_CHANGES_DISPLAY);
            }
            else if (context->devMode == GR_MODE_FULLSCREEN) {
                DxDesktopModeRead(context);
            }
            return false;

        case WM_NCHITTEST:
            // In full screen every point counts as client area, so no border or caption can be
            // grabbed to move or size the window.
            if (context->devMode != GR_MODE_FULLSCREEN)
                return false;
            *result = HTCLIENT;
            return true;

        case WM_CHAR:
            // Tab steps the overlay. GetKeyState is negative while the key is held, so Shift+Tab
            // passes true.
            if (context->overlay && wParam == '\t')
                DxPerfOverlayStep(context->overlay, GetKeyState(VK_SHIFT) < 0);
            return false;

        case WM_SYSCHAR:
            if (context->overlay)
                DxPerfOverlayKey(context->overlay, (uint32_t)wParam);
            if (wParam == 't')
                DxCallbacks().DdiTrace("");
            return false;

        case WM_SYSCOMMAND:
            // The system uses the low four bits of wParam for itself, so they must be masked off
            // before the comparison.
            switch (wParam & 0xFFF0) {
                case SC_MAXIMIZE:
                    Maximize(context);
                    // Returned as handled, so that DefWindowProc does not also maximise the window
                    // after the switch to full screen.
                    return true;
                case SC_KEYMENU:
                    // Every key-menu command is taken: no system menu opens from the keyboard.
                    if (lParam == KEY_ENTER && context->devMode != GR_MODE_HIDDEN)
                        ToggleFullScreen(context);
                    return true;
                default:
                    return false;
            }

        case WM_MOUSEMOVE:
            // Set again on each move; the message still goes on to the default handling.
            if (context->cursor)
                SetCursor(context->cursor);
            return false;

        default:
            return false;
    }
}

// Entry for every message of every device window. The device travels in the window's user data,
// and both the input layer and MessageHandle see a message before the default procedure may get
// it.
LRESULT CALLBACK WindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The procedure can be entered from any code that pumps or sends messages, with whatever
    // precision that code uses. The handlers run at single precision and the caller's setting is
    // put back on the way out, so no return may be added in between.
    const uint32_t precision = OsFpuSetPrecision(OS_FPU_PRECISION_SINGLE);
    DxContext * context;
    // The context arrives as the last argument of CreateWindowEx. Messages sent before WM_CREATE
    // find zero in the user data and go straight to the default procedure.
    if (message == WM_CREATE) {
        context = (DxContext *)((const CREATESTRUCT *)lParam)->lpCreateParams;
        SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)context);
        // Set here as well as in DxWindowCreate, because further messages can arrive before
        // CreateWindowEx returns and their handlers use devWindow.
        context->devWindow = window;
    }
    else {
        context = (DxContext *)GetWindowLongPtrA(window, GWLP_USERDATA);
    }

    bool handled = false;
    LRESULT result = 0;
    if (context) {
        if (context->devMode != GR_MODE_HIDDEN)
            handled = OsInputQueueMessage(window, message, wParam, lParam);
        LRESULT own;
        // Runs even when the input layer has taken the message, so mode switches and metrics do
        // not depend on it. If both handle it, the result given here is the one returned.
        if (MessageHandle(context, window, message, wParam, lParam, &own)) {
            handled = true;
            result  = own;
        }
    }
    if (!handled)
        result = s_narrow ? DefWindowProcA(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
    OsFpuSetPrecision(precision);
    return result;
}

} // namespace

//===========================================================================
// Creation and the count of shown windows
//===========================================================================
bool DxWindowCreate (DxContext * context) {
    HCURSOR classCursor = TransparentCursorCreate();
    if (HWND conflict = FindWindowA(CONFLICT_CLASS, nullptr)) {
        ShowWindow(conflict, SW_HIDE);
        SendMessageA(conflict, WM_DESTROY, 0, 0);
        SendMessageA(conflict, WM_NCDESTROY, 0, 0);
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    if (!icon)
        icon = LoadIconA(nullptr, MAKEINTRESOURCEA(SYSTEM_LOGO_ICON));
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    ImeInit();
    s_version = GetVersion();
    // GetVersion sets the top bit on the 9x family, where most wide window functions are only
    // stubs. Class, window and default procedure must all follow this one choice.
    s_narrow  = (s_version & 0x80000000) != 0;

    const char * title = DxCallbacks().DdiDeviceGetTitle(context->ddiIndex);
    const UINT style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    HWND window;
    // A class registered by an earlier device stays registered: its registration fails.
    if (s_narrow) {
        WNDCLASSA wc = { style, WindowProc, 0, 0, instance, icon, classCursor, nullptr, nullptr, CLASS_NAME_A };
        RegisterClassA(&wc);
        window = CreateWindowExA(0, CLASS_NAME_A, title, WS_OVERLAPPEDWINDOW, work.left, work.top,
            work.right - work.left, work.bottom - work.top, nullptr, nullptr, instance, context);
    }
    else {
        WNDCLASSW wc = { style, WindowProc, 0, 0, instance, icon, classCursor, nullptr, nullptr, CLASS_NAME_W };
        RegisterClassW(&wc);
        wchar_t wideTitle[TITLE_CHARS];
        OsAnsiToWide(wideTitle, title, ARRSIZE(wideTitle));
        // The style lacks WS_VISIBLE, so the window starts hidden, spread over the primary
        // monitor's work area until the device places it.
        window = CreateWindowExW(0, CLASS_NAME_W, wideTitle, WS_OVERLAPPEDWINDOW, work.left, work.top,
            work.right - work.left, work.bottom - work.top, nullptr, nullptr, instance, context);
    }
    DestroyCursor(classCursor);
    if (!window)
        return false;
    context->devWindow = window;

    ImeAttachWindow(window);
    RECT windowRect, client;
    GetWindowRect(window, &windowRect);
    GetClientRect(window, &client);
    ClientToScreen(window, (POINT *)&client.left);
    ClientToScreen(window, (POINT *)&client.right);
    // The frame's thickness on each side, measured while the window has its full frame.
    // DxWindowMove adds it to client sizes, and DxWindowPlace uses the top inset to keep the
    // caption on the screen.
    context->frameInsets.left   = client.left - windowRect.left;
    context->frameInsets.top    = client.top - windowRect.top;
    context->frameInsets.right  = windowRect.right - client.right;
    context->frameInsets.bottom = windowRect.bottom - client.bottom;
    return true;
}

void DxWindowCountShown (int delta) {
    // Guards the unsigned count against dropping below zero.
    ASSERT(delta > 0 || s_shownWindows);
    s_shownWindows += delta;
}

unsigned DxWindowShownCount () {
    return s_shownWindows;
}

// A null argument puts the system function back. The returned pointer lets the caller restore what
// was there before.
DxSystemParametersProc IDxSetStickyKeysProc (DxSystemParametersProc proc) {
    DxSystemParametersProc old = s_stickyKeysProc;
    s_stickyKeysProc = proc ? proc : SystemParametersInfoA;
    return old;
}

//===========================================================================
// Placement and moving
//===========================================================================
void DxPlaceWindowed (const DxPlaceInput & input, RECT * rect) {
    const RECT & work = input.monitorWork;
    int32_t x = input.x, y = input.y, width = input.width, height = input.height;
    switch (input.kind) {
        case 1:
            x = work.left;
            y = work.top;
            width  = work.right - work.left;
            height = work.bottom - work.top;
            break;
        case 2:
            x = input.monitor.left;
            y = input.monitor.top;
            width  = input.monitor.right - input.monitor.left;
            height = input.monitor.bottom - input.monitor.top;
            break;
        default: {
            const int32_t storedWidth  = input.storedWork.right - input.storedWork.left;
            const int32_t monitorWidth = work.right - work.left;
            // The wider of the stored and the current work area is the limit. With 1920 stored and
            // a monitor of 1280, a width of 1600 is kept.
            const int32_t widest = storedWidth > monitorWidth ? storedWidth : monitorWidth;
            if (width > widest)
                width = widest;
            // Leaves room for the caption: a work area 1040 high with a top inset of 30 allows a
            // client height of 1010.
            if (height > work.bottom - work.top - input.top)
                height = work.bottom - work.top - input.top;
            if (input.atWorkArea) {
                x = work.left;
                y = work.top + input.top;
            }
            else {
                // Keeps a strip as wide as the caption is high within reach. For a work area from
                // 0 to 1920, a width of 800 and an inset of 30, x stays between -770 and 1890.
                // Without a known monitor, x is left alone.
                if (input.monitorKnown)
                    x = Clamp(x, work.left + input.top - width, work.right - input.top);
                // y is the client's top, so the lowest value of 30 puts the caption at 0, and at
                // the highest value the caption still stands just above the bottom edge.
                y = Clamp(y, work.top + input.top, work.bottom);
            }
            break;
        }
    }
    rect->left   = x;
    rect->top    = y;
    rect->right  = x + width;
    rect->bottom = y + height;
}

// Works out the rectangle and stores it in windowRect and the metrics, but does not move the
// window. DxWindowMove reads those metrics, so it has to come after this.
void DxWindowPlace (DxContext * context, uint32_t changes) {
    const uint32_t mode = context->devMode;
    int32_t x = 0, y = 0, width, height;
    if (mode == GR_MODE_FULLSCREEN) {
        width  = context->desktopMode.Width;
        height = context->desktopMode.Height;
    }
    else if (mode == GR_MODE_WINDOWED) {
        RECT client;
        GetClientRect(context->devWindow, &client);
        width  = client.right;
        height = client.bottom;
        x = (int32_t)DxMetricGetOr(context, GR_METRIC_WINDOW_X, 0);
        y = (int32_t)DxMetricGetOr(context, GR_METRIC_WINDOW_Y, 0);
    }
    else {
        width = height = HIDDEN_SIDE;
    }
    // The size chosen by mode above is only a default; a width or height already in the metrics
    // takes precedence.
    width  = (int32_t)DxMetricGetOr(context, GR_METRIC_WIDTH, width);
    height = (int32_t)DxMetricGetOr(context, GR_METRIC_HEIGHT, height);

    context->monitor = MonitorOf(context->devWindow);
    const HWND parent = DxCallbacks().DdiDeviceGetParentWindow(context->ddiIndex);
    RECT rect = { x, y, x + width, y + height };
    if (mode == GR_MODE_WINDOWED) {
        DxPlaceInput input = {};
        input.x = x;
        input.y = y;
        input.width  = width;
        input.height = height;
        input.kind = DxMetricGetOr(context, GR_METRIC_BORDERLESS, 0);
        // A child of a parent window has no caption to keep in view, so its inset is 0.
        input.top  = parent ? 0 : context->frameInsets.top;
        input.monitorKnown = MonitorRects(context->monitor, &input.monitor, &input.monitorWork);
        // Without monitor data the desktop stands in as a single monitor at the origin, with the
        // stored work area.
        if (!input.monitorKnown) {
            input.monitor = RECT{ 0, 0, (LONG)context->desktopMode.Width, (LONG)context->desktopMode.Height };
            input.monitorWork = context->workArea;
        }
        input.storedWork = context->workArea;
        input.atWorkArea = (changes & DX_CHANGE_AT_WORK_AREA) != 0;
        DxPlaceWindowed(input, &rect);
    }
    context->windowRect = rect;
    // The limited values are written back, so that the metrics agree with the window that will be
    // shown and not with what was asked for.
    DxMetricSet(context, mode, GR_METRIC_WINDOW_X, (uint32_t)rect.left, false);
    DxMetricSet(context, mode, GR_METRIC_WINDOW_Y, (uint32_t)rect.top, false);
    DxMetricSet(context, mode, GR_METRIC_WIDTH, (uint32_t)(rect.right - rect.left), false);
    DxMetricSet(context, mode, GR_METRIC_HEIGHT, (uint32_t)(rect.bottom - rect.top), false);
}

void DxWindowMove (DxContext * context) {
    const uint32_t mode = context->devMode;
    if (mode == GR_MODE_HIDDEN)
        return;
    int32_t x = (int32_t)DxMetricGetOr(context, GR_METRIC_WINDOW_X, 0);
    int32_t y = (int32_t)DxMetricGetOr(context, GR_METRIC_WINDOW_Y, 0);
    int32_t width  = (int32_t)DxMetricGetOr(context, GR_METRIC_WIDTH, 0);
    int32_t height = (int32_t)DxMetricGetOr(context, GR_METRIC_HEIGHT, 0);
    if (mode == GR_MODE_FULLSCREEN) {
        ASSERT(!x);
        ASSERT(!y);
        // The window is not moved here. The message tells the input layer the new size, while
        // MessageHandle ignores SIZE_MAXIMIZED.
        SendMessageA(context->devWindow, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(width, height));
        return;
    }
    // A framed window's metrics describe its client area.
    if (!DxCallbacks().DdiDeviceGetParentWindow(context->ddiIndex) && !DxMetricGetOr(context, GR_METRIC_BORDERLESS, 0)) {
        // MoveWindow takes the outer rectangle. With insets of 8, 30, 8 and 8, a client of 800 x
        // 600 at (100, 100) becomes a window of 816 x 638 at (92, 70).
        x      -= context->frameInsets.left;
        y      -= context->frameInsets.top;
        width  += context->frameInsets.left + context->frameInsets.right;
        height += context->frameInsets.top + context->frameInsets.bottom;
    }
    MoveWindow(context->devWindow, x, y, width, height, TRUE);
}

//===========================================================================
// Cursor
//===========================================================================
unsigned DxCursorMaskRowBytes (unsigned width) {
    // CreateBitmap expects one-bit rows padded to 16 bits: widths 17 to 32 take 4 bytes, 33 takes
    // 6.
    return (width + 15) / 16 * 2;
}

// Turns 8-bit alpha into a one-bit mask, where a set bit means transparent. Pixels below 128
// become fully transparent and the rest fully opaque; alpha and color must be tightly packed, with
// no padding between rows.
void DxCursorMask (const uint8_t alpha[], uint8_t color[], unsigned colorBytes, Coord2u dims, uint8_t mask[]) {
    const unsigned rowBytes = DxCursorMaskRowBytes(dims.x);
    memset(mask, 0, rowBytes * dims.y);
    for (unsigned row = 0; row < dims.y; ++row) {
        for (unsigned column = 0; column < dims.x; ++column) {
            const unsigned pixel = row * dims.x + column;
            if (alpha[pixel] >= ALPHA_OPAQUE)
                continue;
            // Where the mask bit is set, the color is combined with the screen by XOR. It must be
            // black, or the hidden pixel would tint what lies beneath.
            memset(color + pixel * colorBytes, 0, colorBytes);
            // The leftmost pixel is the highest bit. Column 10 falls in byte 1 of its row, with
            // bit 0x80 >> 2 = 0x20.
            mask[row * rowBytes + column / 8] |= (uint8_t)(0x80 >> (column % 8));
        }
    }
}

// Rebuilds the cursor from cursorTexture and the hot spot in the context. The old cursor goes
// first, so every early return below leaves the device with none.
void DxCursorBuild (DxContext * context) {
    if (context->cursor) {
        DestroyCursor(context->cursor);
        context->cursor = nullptr;
    }
    // The class is shared by all device windows, so its cursor changes for each of them.
    SetClassLongPtrA(context->devWindow, GCLP_HCURSOR, 0);
    SetCursor(nullptr);
    if (context->cursorTexture == DDI_INVALID_ID)
        return;

    // The core blits the whole level: the planes take the texture's own size, which a
    // cursor file decides (a fixed 32 x 32 plane let a larger one write past it).
    const DdiCallbacks & callbacks = DxCallbacks();
    // These dimensions stand when the callback for the description is not provided.
    Coord2u dims = { DX_CURSOR_SIZE, DX_CURSOR_SIZE };
    uint32_t levels = 0, flags = 0;
    if (callbacks.DdiTextureGetDesc)
        callbacks.DdiTextureGetDesc(context->cursorTexture, &dims, &levels, &flags);
    // Besides empty textures, this bounds the products below that size the buffers.
    if (!dims.x || !dims.y || dims.x > DX_CURSOR_MAX_SIDE || dims.y > DX_CURSOR_MAX_SIDE) {
        callbacks.DdiTrace("DxCursorBuild(): cursor texture too large or empty; no cursor");
        return;
    }
    const bool is32 = context->backBufferDesc.Format == D3DFMT_R8G8B8 || context->backBufferDesc.Format == D3DFMT_A8R8G8B8
        || context->backBufferDesc.Format == D3DFMT_X8R8G8B8;
    const unsigned colorBytes = is32 ? 4 : 2;
    const unsigned pixels = dims.x * dims.y;
    std::vector<uint8_t> alpha(pixels);
    std::vector<uint8_t> color(pixels * colorBytes);
    std::vector<uint8_t> mask(DxCursorMaskRowBytes(dims.x) * dims.y);
    // The row pitch is in bytes: one per pixel for alpha, colorBytes per pixel for color. Both
    // must match the buffer sizes above, since the blit fills them directly.
    callbacks.DdiTextureBlt(context->cursorTexture, alpha.data(), GR_FORMAT_A8, dims.x, 0);
    callbacks.DdiTextureBlt(context->cursorTexture, color.data(), is32 ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB565,
        dims.x * colorBytes, 0);
    DxCursorMask(alpha.data(), color.data(), colorBytes, dims, mask.data());

    HBITMAP maskBitmap  = CreateBitmap((int)dims.x, (int)dims.y, 1, 1, mask.data());
    HBITMAP colorBitmap = CreateBitmap((int)dims.x, (int)dims.y, 1, colorBytes * 8, color.data());
    // FALSE makes this a cursor and not an icon; only then are the hot spot values used.
    ICONINFO info = { FALSE, (DWORD)context->cursorHotX, (DWORD)context->cursorHotY, maskBitmap, colorBitmap };
    context->cursor = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so the originals remain ours and have to be deleted.
    DeleteObject(maskBitmap);
    DeleteObject(colorBitmap);
    SetCursor(context->cursor);
    SetClassLongPtrA(context->devWindow, GCLP_HCURSOR, (LONG_PTR)context->cursor);
}

//===========================================================================
// Commands
//===========================================================================
uint32_t DxCmdDestroyWindow (uint32_t, DxContext * context, const void *, uint32_t) {
    if (context->devWindow) {
        DestroyWindow(context->devWindow);
        // DestroyWindow sends WM_DESTROY before it returns, and Destroyed clears the field.
        ASSERT(!context->devWindow);
    }
    return DDI_RESULT_OK;
}

uint32_t DxCmdCursor (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdCursor cmd = DxRecordRead<DdiCmdCursor>(record, bytes);
    if (!(context->adapter.capFlags & DX_CAPS_HARDWARE_DEVICE))
        return DDI_RESULT_NOT_SUPPORTED;
    // DxCursorBuild reads these three fields, so they are stored first. A texture id of
    // DDI_INVALID_ID removes the cursor.
    context->cursorHotX    = cmd.hotX;
    context->cursorHotY    = cmd.hotY;
    context->cursorTexture = cmd.textureId;
    DxCursorBuild(context);
    return DDI_RESULT_OK;
}

uint32_t DxCmdGetWindow (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdGetWindow cmd = DxRecordRead<DdiCmdGetWindow>(record, bytes);
    IDirect3D9 * d3d = DxBindGet();
    ASSERT(d3d);
    *cmd.window = context->devWindow;
    return DDI_RESULT_OK;
}

uint32_t DxCmdIme (uint32_t, DxContext * context, const void * record, uint32_t bytes) {
    const DdiCmdIme cmd = DxRecordRead<DdiCmdIme>(record, bytes);
    // Without a window there is nothing to compose text in; the command counts as done and not as
    // an error.
    if (!context->devWindow)
        return DDI_RESULT_OK;
    const uint32_t command = cmd.command;
    switch (command) {
        case 0: ImeDisable(); break;
        case 1: ImeEnable(); break;
        case 2: ImeCloseCandidates(cmd.param1); break;
        case 3: ImeSelectCandidate(cmd.param1, cmd.param2); break;
        case 4: ImeSelectCandidatePage(cmd.param1, cmd.param2); break;
        case 5: ImeCancelComposition(); break;
        case 6: ImeCompleteComposition(); break;
        default: ASSERT_SWITCH(command);
    }
    return DDI_RESULT_OK;
}
