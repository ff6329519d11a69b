/*
 * Tests how window messages become input records. The translation tests pass hand-built messages
 * straight to OsInputTranslate. The queue tests go through OsInputQueueMessage or
 * OsInputPostRecord, then read with OsInputGetRecord or let OsInputEndFrame age out what nobody
 * read. Unread entries, held buttons, mouse capture, keyboard state and precision can outlast a
 * test, so queue tests drain first and button sequences end with everything released.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <malloc.h>
#include "base/os/win32/osinput.h"
#include "base/os/win32/osfpu.h"
#include "base/rtl/mem.h"

namespace {

// lParam of a key message: repeat count 1, the scan code, the extended bit, and the
// previous-state bit for a repeat.
LPARAM KeyData (unsigned scan, bool extended = false, bool repeat = false) {
    // KeyData(0x1C, true) gives 0x011C0001: count 1, scan code 0x1C in bits 16 to 23, and bit 24
    // for extended. A repeat adds 0x40000000.
    return (LPARAM)(1 | scan << 16 | (extended ? 1u << 24 : 0) | (repeat ? 1u << 30 : 0));
}

OsMsgRecord Msg (UINT message, WPARAM wParam, LPARAM lParam, HWND window = nullptr) {
    // The last field is the payload, zero here because these messages own no memory. The payload
    // test builds its record by hand instead.
    return OsMsgRecord{ window, message, wParam, lParam, 0 };
}

// A plain top-level window of this thread, for capture, close and dispatch.
class CTestWindow {
public:
    // The class name depends on the procedure because Windows keeps the first registration of a
    // name; a later RegisterClassA with the same name fails and changes nothing. There are only
    // two names, so a second custom procedure would need a third name, or its windows would run
    // the first one's code.
    explicit CTestWindow (WNDPROC proc = DefWindowProcA) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = proc == DefWindowProcA ? "VdInputTestWindow" : "VdInputTestWindowProc";
        RegisterClassA(&wc);
        // Without WS_VISIBLE the window is never shown, yet it has a real handle that can hold the
        // mouse capture, receive posted messages and be destroyed.
        m_window = CreateWindowA(wc.lpszClassName, "input", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
            wc.hInstance, nullptr);
    }
    ~CTestWindow () {
        // The close tests expect the input layer to destroy the window before this runs, so the
        // handle may already be dead.
        if (IsWindow(m_window))
            DestroyWindow(m_window);
    }
    HWND m_window;
};

// Every record left in the queue is read, so tests start from an empty queue.
void DrainQueue () {
    OsInputRecord record;
    // Messages that make no record are passed over inside the call, so false means nothing is
    // left. Reading also carries out a queued close request, so draining can destroy a window.
    while (OsInputGetRecord(&record)) {}
}

} // namespace

// The virtual key is deliberately at odds with the scan code in some rows: 'M' with scan 0x27 must
// still give the semicolon key. The extended bit separates keys sharing a scan code: 0x48 is
// keypad 8 without it and Up with it. Print Screen is the exception, known by its virtual key even
// with scan 0. Both Shift keys give one code.
TEST(OsInputTranslate, KeyCodesComeFromThePositionNotTheLayout) {
    static const struct Case {
        const char * what;
        UINT message;
        WPARAM vKey;
        LPARAM data;
        uint32_t kind;
        uint32_t key;
        uint32_t repeat;
    } s_cases[] = {
        { "the key right of L",                  WM_KEYDOWN,    VK_OEM_1,     KeyData(0x27), OS_INPUT_KEY_DOWN, OS_KEY_SEMICOLON, 0 },
        { "the same key, another layout's M",    WM_KEYDOWN,    'M',          KeyData(0x27), OS_INPUT_KEY_DOWN, OS_KEY_SEMICOLON, 0 },
        { "A with a French layout's Q",          WM_KEYUP,      'Q',          KeyData(0x1E), OS_INPUT_KEY_UP,   OS_KEY_A,         0 },
        { "Print Screen, whatever its scan",     WM_KEYDOWN,    VK_SNAPSHOT,  KeyData(0x00), OS_INPUT_KEY_DOWN, OS_KEY_PRINT_SCREEN, 0 },
        { "Print Screen with its own scan",      WM_KEYUP,      VK_SNAPSHOT,  KeyData(0x37, true), OS_INPUT_KEY_UP, OS_KEY_PRINT_SCREEN, 0 },
        { "an unknown scan code",                WM_KEYDOWN,    'A',          KeyData(0x00), OS_INPUT_KEY_DOWN, OS_KEY_OTHER,     0 },
        { "Enter",                               WM_KEYDOWN,    VK_RETURN,    KeyData(0x1C), OS_INPUT_KEY_DOWN, OS_KEY_ENTER,     0 },
        { "keypad Enter",                        WM_KEYDOWN,    VK_RETURN,    KeyData(0x1C, true), OS_INPUT_KEY_DOWN, OS_KEY_PAD_ENTER, 0 },
        { "Up",                                  WM_KEYDOWN,    VK_UP,        KeyData(0x48, true), OS_INPUT_KEY_DOWN, OS_KEY_UP,  0 },
        { "keypad 8",                            WM_KEYDOWN,    VK_NUMPAD8,   KeyData(0x48), OS_INPUT_KEY_DOWN, OS_KEY_PAD_0 + 8, 0 },
        { "right Ctrl",                          WM_KEYDOWN,    VK_CONTROL,   KeyData(0x1D, true), OS_INPUT_KEY_DOWN, OS_KEY_RIGHT_CTRL, 0 },
        { "left Shift",                          WM_KEYDOWN,    VK_SHIFT,     KeyData(0x2A), OS_INPUT_KEY_DOWN, OS_KEY_SHIFT,     0 },
        { "right Shift",                         WM_KEYDOWN,    VK_SHIFT,     KeyData(0x36), OS_INPUT_KEY_DOWN, OS_KEY_SHIFT,     0 },
        { "keypad slash",                        WM_KEYDOWN,    VK_DIVIDE,    KeyData(0x35, true), OS_INPUT_KEY_DOWN, OS_KEY_PAD_SLASH, 0 },
        { "Delete",                              WM_KEYDOWN,    VK_DELETE,    KeyData(0x53, true), OS_INPUT_KEY_DOWN, OS_KEY_DELETE, 0 },
        { "a held key repeats",                  WM_KEYDOWN,    'W',          KeyData(0x11, false, true), OS_INPUT_KEY_DOWN, OS_KEY_A + 22, OS_INPUT_REPEAT },
        { "F1",                                  WM_SYSKEYDOWN, VK_F1,        KeyData(0x3B), OS_INPUT_KEY_DOWN, OS_KEY_F1,        0 },
        { "Alt+Enter coming up",                 WM_SYSKEYUP,   VK_RETURN,    KeyData(0x1C), OS_INPUT_KEY_UP,   OS_KEY_ENTER,     0 },
        { "Alt with keypad Enter",               WM_SYSKEYDOWN, VK_RETURN,    KeyData(0x1C, true), OS_INPUT_KEY_DOWN, OS_KEY_PAD_ENTER, 0 },
    };
    for (const Case & c : s_cases) {
        OsInputRecord record;
        // Must be an ASSERT: the record is uninitialised, so its fields mean something only after
        // a true result. The case text names the row that stopped the test.
        ASSERT_TRUE(OsInputTranslate(Msg(c.message, c.vKey, c.data), &record)) << c.what;
        EXPECT_EQ(c.kind, record.kind) << c.what;
        EXPECT_EQ(c.key, record.value) << c.what;
        EXPECT_EQ(c.repeat, record.value2) << c.what;
    }
}

// Several rows sit next to one that does make a record. Character 31 is refused while 32, the
// space, is accepted in the next test. Alt+Enter going down gives nothing, although its release
// and Alt with keypad Enter both do. The capture row relies on no earlier test leaving a button
// held.
TEST(OsInputTranslate, MessagesThatMakeNoRecord) {
    static const struct Case {
        const char * what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } s_cases[] = {
        { "Alt+Enter",           WM_SYSKEYDOWN,  VK_RETURN,     KeyData(0x1C) },
        { "Alt+F4",              WM_SYSKEYDOWN,  VK_F4,         KeyData(0x3E) },
        { "a key the input method owns", WM_KEYDOWN, VK_PROCESSKEY, KeyData(0x1E) },
        { "a control character", WM_CHAR,        31,            KeyData(0x1E) },
        { "DEL",                 WM_CHAR,        127,           KeyData(0x53) },
        { "an input-method control character", 0x8003, 8,       KeyData(0x0E) },
        { "capture change with no button held", WM_CAPTURECHANGED, 0, 0 },
        { "another device notice", WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0 },
        { "a paint",             WM_PAINT,       0,             0 },
        { "an input-method message before the layer starts", WM_IME_COMPOSITION, 0, 0 },
    };
    for (const Case & c : s_cases) {
        OsInputRecord record;
        EXPECT_FALSE(OsInputTranslate(Msg(c.message, c.wParam, c.lParam), &record)) << c.what;
    }
}

// Position words are signed: a WM_MOVE low word of 0xFFEC must come out as -20, not 65516.
// Activation is reduced to 0 or 1 from the low word alone, so WA_CLICKACTIVE (2) gives 1, and
// WA_INACTIVE gives 0 even with the high word set. The backend messages drop their parameters 5
// and 6.
TEST(OsInputTranslate, CharactersAndNotices) {
    static const struct Case {
        const char * what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        // Initialised in the order kind, x, y, value, value2, payload.
        OsInputRecord expected;
    } s_cases[] = {
        { "space",            WM_CHAR,         ' ',    KeyData(0x39), { OS_INPUT_CHAR, 0, 0, ' ', 0, 0 } },
        { "a repeated kana",  WM_CHAR,         0x3042, KeyData(0, false, true), { OS_INPUT_CHAR, 0, 0, 0x3042, OS_INPUT_REPEAT, 0 } },
        { "an input-method character", 0x8003, 0x4E2D, 0, { OS_INPUT_IME_CHAR, 0, 0, 0x4E2D, 0, 0 } },
        { "device arrival",   WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0, { OS_INPUT_DEVICE_CHANGE, 0, 0, 1, 0, 0 } },
        { "device removal",   WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0, { OS_INPUT_DEVICE_CHANGE, 0, 0, 0, 0, 0 } },
        { "backend message 0", 0x8000,         5,      6,             { OS_INPUT_APP_0, 0, 0, 0, 0, 0 } },
        { "backend message 1", 0x8001,         5,      6,             { OS_INPUT_APP_1, 0, 0, 0, 0, 0 } },
        { "moved off screen", WM_MOVE,         0,      MAKELPARAM(-20, 30), { OS_INPUT_MOVED, -20, 30, 0, 0, 0 } },
        { "resized",          WM_SIZE,         0,      MAKELPARAM(640, 480), { OS_INPUT_RESIZED, 640, 480, 0, 0, 0 } },
        { "application off",  WM_ACTIVATEAPP,  0,      0,             { OS_INPUT_APP_ACTIVATE, 0, 0, 0, 0, 0 } },
        { "window activated by a click", WM_ACTIVATE, MAKEWPARAM(WA_CLICKACTIVE, 0), 0, { OS_INPUT_WINDOW_ACTIVATE, 0, 0, 1, 0, 0 } },
        { "window deactivated", WM_ACTIVATE,   MAKEWPARAM(WA_INACTIVE, 1), 0, { OS_INPUT_WINDOW_ACTIVATE, 0, 0, 0, 0, 0 } },
        { "focus lost",       WM_KILLFOCUS,    0,      0,             { OS_INPUT_FOCUS_LOST, 0, 0, 0, 0, 0 } },
        { "focus gained",     WM_SETFOCUS,     0,      0,             { OS_INPUT_FOCUS_GAINED, 0, 0, 0, 0, 0 } },
        { "timer",            WM_TIMER,        1,      0,             { OS_INPUT_TIMER, 0, 0, 0, 0, 0 } },
        { "pointer left",     WM_MOUSELEAVE,   0,      0,             { OS_INPUT_MOUSE_LEAVE, 0, 0, 0, 0, 0 } },
    };
    for (const Case & c : s_cases) {
        OsInputRecord record;
        ASSERT_TRUE(OsInputTranslate(Msg(c.message, c.wParam, c.lParam), &record)) << c.what;
        EXPECT_EQ(c.expected.kind, record.kind) << c.what;
        EXPECT_EQ(c.expected.x, record.x) << c.what;
        EXPECT_EQ(c.expected.y, record.y) << c.what;
        EXPECT_EQ(c.expected.value, record.value) << c.what;
        EXPECT_EQ(c.expected.value2, record.value2) << c.what;
        // Compared with zero rather than the table: none of these messages hands over a memory
        // block.
        EXPECT_EQ(0u, record.payload) << c.what;
    }
}

TEST(OsInputTranslate, ButtonsCaptureUntilTheLastIsReleased) {
    CTestWindow w;
    ASSERT_TRUE(w.m_window);
    OsInputRecord record;

    // A double click arrives in place of the second button-down message, so it must count as a
    // press and take the capture too; value2 is 1 to mark it.
    ASSERT_TRUE(OsInputTranslate(Msg(WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(7, -3), w.m_window), &record));
    EXPECT_EQ((uint32_t)OS_INPUT_BUTTON_DOWN, record.kind);
    EXPECT_EQ((uint32_t)OS_BUTTON_RIGHT, record.value);
    EXPECT_EQ(1u, record.value2);
    EXPECT_EQ(7, record.x);
    EXPECT_EQ(-3, record.y);
    EXPECT_EQ(w.m_window, GetCapture());
    ASSERT_TRUE(OsInputTranslate(Msg(WM_RBUTTONUP, 0, MAKELPARAM(8, 9), w.m_window), &record));
    EXPECT_EQ((uint32_t)OS_INPUT_BUTTON_UP, record.kind);
    EXPECT_EQ((uint32_t)OS_BUTTON_RIGHT, record.value);
    EXPECT_EQ(0u, record.value2);
    // No other button is down, so this release must also give up the capture.
    EXPECT_EQ(nullptr, GetCapture());

    // Left, then right, then left up: still captured until right goes up.
    OsInputTranslate(Msg(WM_LBUTTONDOWN, MK_LBUTTON, 0, w.m_window), &record);
    OsInputTranslate(Msg(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 0, w.m_window), &record);
    // MK_RBUTTON in the left button's release says that right is still down. Dropping the capture
    // here would lose the right button's release if it happened outside the window.
    OsInputTranslate(Msg(WM_LBUTTONUP, MK_RBUTTON, 0, w.m_window), &record);
    EXPECT_EQ(w.m_window, GetCapture());
    OsInputTranslate(Msg(WM_RBUTTONUP, 0, 0, w.m_window), &record);
    EXPECT_EQ(nullptr, GetCapture());

    // X buttons by the high word of wParam; a capture lost while one is held is reported once.
    ASSERT_TRUE(OsInputTranslate(Msg(WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2), 0, w.m_window), &record));
    EXPECT_EQ((uint32_t)OS_BUTTON_X2, record.value);
    ASSERT_TRUE(OsInputTranslate(Msg(WM_CAPTURECHANGED, 0, 0, w.m_window), &record));
    EXPECT_EQ((uint32_t)OS_INPUT_CAPTURE_LOST, record.kind);
    // The first notice cleared the held button, so this one is the same as a capture change with
    // no button down and makes no record.
    EXPECT_FALSE(OsInputTranslate(Msg(WM_CAPTURECHANGED, 0, 0, w.m_window), &record));
    ASSERT_TRUE(OsInputTranslate(Msg(WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 0, w.m_window), &record));
    EXPECT_EQ((uint32_t)OS_BUTTON_X1, record.value);
    // Releasing X1 leaves neither a held button nor a capture behind for the tests that follow.
    OsInputTranslate(Msg(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON1), 0, w.m_window), &record);
    EXPECT_EQ(nullptr, GetCapture());
}

// Wheel messages carry screen coordinates while mouse moves carry client ones, so only the wheel
// position is built from the window's origin, and both records must be in client coordinates. The
// wheel delta's high word 0xFF88 must be sign-extended to 0xFFFFFF88, which is -120, and not left
// as 65416.
TEST(OsInputTranslate, WheelAndMovePositions) {
    CTestWindow w;
    POINT origin = { 0, 0 };
    ClientToScreen(w.m_window, &origin);
    OsInputRecord record;
    ASSERT_TRUE(OsInputTranslate(Msg(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120),
        MAKELPARAM(origin.x + 5, origin.y + 6), w.m_window), &record));
    EXPECT_EQ((uint32_t)OS_INPUT_WHEEL, record.kind);
    EXPECT_EQ(5, record.x);
    EXPECT_EQ(6, record.y);
    EXPECT_EQ((uint32_t)-120, record.value);
    ASSERT_TRUE(OsInputTranslate(Msg(WM_MOUSEMOVE, 0, MAKELPARAM(-2, 40), w.m_window), &record));
    EXPECT_EQ((uint32_t)OS_INPUT_MOUSE_MOVE, record.kind);
    EXPECT_EQ(-2, record.x);
    EXPECT_EQ(40, record.y);
}

// Four entries go in and three records come out: the paint is skipped within the read that returns
// the character. The timer, added through OsInputPostRecord, shares the queue and keeps its place
// behind the others.
TEST(OsInputQueue, RecordsComeBackInOrderSkippingMessagesWithout) {
    DrainQueue();
    EXPECT_FALSE(OsInputQueueMessage(nullptr, WM_KEYDOWN, 'A', KeyData(0x1E)));
    OsInputQueueMessage(nullptr, WM_PAINT, 0, 0);
    OsInputQueueMessage(nullptr, WM_CHAR, 'a', KeyData(0x1E));
    OsInputPostRecord(Msg(WM_TIMER, 1, 0));
    OsInputRecord record;
    ASSERT_TRUE(OsInputGetRecord(&record));
    EXPECT_EQ((uint32_t)OS_INPUT_KEY_DOWN, record.kind);
    ASSERT_TRUE(OsInputGetRecord(&record));
    EXPECT_EQ((uint32_t)OS_INPUT_CHAR, record.kind);
    ASSERT_TRUE(OsInputGetRecord(&record));
    EXPECT_EQ((uint32_t)OS_INPUT_TIMER, record.kind);
    EXPECT_FALSE(OsInputGetRecord(&record));
}

// A sees three frame ends and is dropped at the third. B, queued after the first end, has seen
// only two and must still be readable, as OS_KEY_A + 1.
TEST(OsInputQueue, UnreadRecordsLastTwoFrames) {
    DrainQueue();
    OsInputQueueMessage(nullptr, WM_KEYDOWN, 'A', KeyData(0x1E));
    OsInputEndFrame(nullptr);
    OsInputQueueMessage(nullptr, WM_KEYDOWN, 'B', KeyData(0x30));
    OsInputEndFrame(nullptr);
    OsInputEndFrame(nullptr);     // the first record's frame plus two: it goes
    OsInputRecord record;
    ASSERT_TRUE(OsInputGetRecord(&record));
    EXPECT_EQ((uint32_t)OS_KEY_A + 1, record.value);
    EXPECT_FALSE(OsInputGetRecord(&record));
}

namespace {

// Whether the C runtime heap, which the memory front allocates from, holds the block in use.
bool HeapBlockInUse (const void * block) {
    // A zeroed _HEAPINFO starts the walk at the first heap entry, and each call moves on to the
    // next. Only addresses are compared, so the block may already be freed when this is asked.
    _HEAPINFO info = {};
    while (_heapwalk(&info) == _HEAPOK) {
        if (info._pentry == block)
            return info._useflag == _USEDENTRY;
    }
    // Reached at the end of the heap and also when the walk fails, so false alone does not prove a
    // block was freed. A caller must first see true for a live block.
    return false;
}

} // namespace

// Once posted, the block belongs to the queue, so the test never frees it. It must survive two
// frame ends, while its record can still be read, and be freed at the third along with the record.
TEST(OsInputQueue, UnreadRecordsDroppedFreeTheirPayloads) {
    DrainQueue();
    void * unread = MEMALLOC(1000, 0);
    // Without this check, a heap that cannot be walked would make the final "not in use"
    // expectation pass for the wrong reason.
    ASSERT_TRUE(HeapBlockInUse(unread)) << "the heap cannot be walked here";
    OsInputPostRecord(OsMsgRecord{ nullptr, OS_MSG_IME_LAST - 1, 0, 0, (uintptr_t)unread });
    OsInputEndFrame(nullptr);
    OsInputEndFrame(nullptr);
    EXPECT_TRUE(HeapBlockInUse(unread));
    OsInputEndFrame(nullptr);
    EXPECT_FALSE(HeapBlockInUse(unread));
    OsInputRecord record;
    EXPECT_FALSE(OsInputGetRecord(&record));
}

// A close request makes no record but still has an effect, either when a read reaches it or when
// it ages out. Dropping it like other unread entries would leave the user's close unanswered.
TEST(OsInputQueue, CloseRequestActsWhenReadOrAfterTwoFrames) {
    DrainQueue();
    {
        // Read at once: the window goes as the record is taken.
        CTestWindow w;
        OsInputQueueMessage(w.m_window, WM_CLOSE, 0, 0);
        OsInputRecord record;
        // False because the close gives the caller nothing to handle; the window is destroyed
        // inside this call.
        EXPECT_FALSE(OsInputGetRecord(&record));
        EXPECT_FALSE(IsWindow(w.m_window));
    }
    {
        // Unread: the window stays for the frame it came in and the next, then goes.
        CTestWindow w;
        OsInputQueueMessage(w.m_window, WM_KEYDOWN, 'A', KeyData(0x1E));
        OsInputQueueMessage(w.m_window, WM_CLOSE, 0, 0);
        OsInputEndFrame(w.m_window);
        EXPECT_TRUE(IsWindow(w.m_window));
        OsInputEndFrame(w.m_window);
        EXPECT_TRUE(IsWindow(w.m_window));
        OsInputEndFrame(w.m_window);
        EXPECT_FALSE(IsWindow(w.m_window));
    }
    {
        // Reading the records before it moves the cut, not the close request.
        CTestWindow w;
        OsInputQueueMessage(w.m_window, WM_KEYDOWN, 'A', KeyData(0x1E));
        // This end counts for the key only. The close is queued in the next frame, so it outlasts
        // the two ends after the read and acts at the third, whether or not the key ahead of it
        // was taken.
        OsInputEndFrame(w.m_window);
        OsInputQueueMessage(w.m_window, WM_CLOSE, 0, 0);
        OsInputRecord record;
        ASSERT_TRUE(OsInputGetRecord(&record));    // the key; the close stays queued
        EXPECT_TRUE(IsWindow(w.m_window));
        OsInputEndFrame(w.m_window);
        OsInputEndFrame(w.m_window);
        EXPECT_TRUE(IsWindow(w.m_window));
        OsInputEndFrame(w.m_window);
        EXPECT_FALSE(IsWindow(w.m_window));
    }
    OsInputRecord record;
    EXPECT_FALSE(OsInputGetRecord(&record));
}

namespace {

// Leaves the thread's precision changed after handling WM_APP, which gives the pump something to
// undo once dispatch returns.
LRESULT CALLBACK PrecisionChangingProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        OsFpuSetPrecision(OS_FPU_PRECISION_SINGLE);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

TEST(OsInputPumpMessage, KeepsTheCallersPrecision) {
    CTestWindow w(PrecisionChangingProc);
    MSG msg;
    // Messages left on this thread, such as those for earlier test windows, would otherwise make
    // the empty-queue check below return true.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    // Starts as true so that the false expected after an ordinary message can only have been
    // written by the pump.
    bool quit = true;
    EXPECT_FALSE(OsInputPumpMessage(&quit));

    const uint32_t original = OsFpuGetPrecision();
    // Must differ from the single precision the window procedure sets, or a pump that restored
    // nothing would still pass.
    OsFpuSetPrecision(OS_FPU_PRECISION_EXTENDED);
    PostMessageA(w.m_window, WM_APP, 0, 0);
    EXPECT_TRUE(OsInputPumpMessage(&quit));
    EXPECT_FALSE(quit);
    EXPECT_EQ(OS_FPU_PRECISION_EXTENDED, OsFpuGetPrecision());

    // Windows delivers WM_QUIT only once no posted messages remain, so the WM_APP above has to be
    // pumped first. The pump still returns true for it and reports the end through the flag.
    PostQuitMessage(3);
    EXPECT_TRUE(OsInputPumpMessage(&quit));
    EXPECT_TRUE(quit);
    OsFpuSetPrecision(original);
}

// Covers key-to-character conversion, where values that are not key codes give 0, and the modifier
// queries, which are driven by writing this thread's keyboard state instead of pressing keys.
TEST(OsInputKeys, ModifierQuestionsAndCharacters) {
    EXPECT_EQ((unsigned)'A', OsKeyToChar(OS_KEY_A));
    EXPECT_EQ((unsigned)'7', OsKeyToChar(OS_KEY_0 + 7));
    EXPECT_EQ(0u, OsKeyToChar(44));      // not a key code
    EXPECT_EQ(0u, OsKeyToChar(OS_KEYS));

    BYTE state[256] = {};
    // In the state table the high bit means a key is down and the low bit means it is toggled on,
    // so Shift needs 0x80 and Caps Lock 0x01.
    state[VK_SHIFT] = 0x80;
    state[VK_CAPITAL] = 0x01;
    SetKeyboardState(state);
    EXPECT_TRUE(OsInputIsShiftDown(OS_KEY_SHIFT));
    EXPECT_TRUE(OsInputIsCapsLockOn(OS_KEY_CAPS_LOCK));
    memset(state, 0, sizeof(state));
    // Clears both keys to check the opposite answers, and keeps a held Shift from reaching later
    // tests.
    SetKeyboardState(state);
    EXPECT_FALSE(OsInputIsShiftDown(OS_KEY_SHIFT));
    EXPECT_FALSE(OsInputIsCapsLockOn(OS_KEY_CAPS_LOCK));

    // Tab is not among the keys this query accepts; asking for it ends the process with code 1.
    // EXPECT_EXIT runs the call in a child process, so the test program carries on.
    EXPECT_EXIT(OsInputIsKeyDown(OS_KEY_TAB), ::testing::ExitedWithCode(1), "No valid case for switch variable 'key'");
}
