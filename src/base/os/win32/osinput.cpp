// Windows messages into engine input records. Key codes come from the key's scan code
// read through the US layout, so a key means the same place on every keyboard.
#include <windows.h>
#include <dbt.h>
#include <algorithm>
#include "base/os/win32/osinput.h"
#include "base/os/win32/osfpu.h"
#include "base/os/win32/ime/ime.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

//============================================================================
// Key table
//============================================================================

const uint32_t VK_EXTENDED = 0x80000000;   // the key sends the extended flag (bit 24 of lParam)

namespace {

struct KeyPair {
    uint32_t vKey;   // with VK_EXTENDED for extended keys
    uint32_t key;
};

// One key code may be listed under several virtual keys, and then the first one listed is what the
// lookup by key code returns, so the order of such entries matters. Function keys, digits and
// letters rely on consecutive codes: 'C' gives OS_KEY_A + 2.
const KeyPair s_keyTable[] = {
    { VK_MENU,                   OS_KEY_ALT },
    { VK_CONTROL,                OS_KEY_CTRL },
    { VK_SHIFT,                  OS_KEY_SHIFT },
    { VK_OEM_7,                  OS_KEY_QUOTE },
    { VK_OEM_5,                  OS_KEY_BACKSLASH },
    { VK_CAPITAL,                OS_KEY_CAPS_LOCK },
    { VK_OEM_COMMA,              OS_KEY_COMMA },
    { VK_OEM_MINUS,              OS_KEY_MINUS },
    { VK_OEM_PLUS,               OS_KEY_EQUALS },
    { VK_ESCAPE,                 OS_KEY_ESC },
    { VK_OEM_4,                  OS_KEY_LEFT_BRACKET },
    { VK_NUMLOCK | VK_EXTENDED,  OS_KEY_NUM_LOCK },
    { VK_OEM_PERIOD,             OS_KEY_PERIOD },
    { VK_OEM_6,                  OS_KEY_RIGHT_BRACKET },
    { VK_OEM_1,                  OS_KEY_SEMICOLON },
    { VK_OEM_2,                  OS_KEY_SLASH },
    { VK_SNAPSHOT,               OS_KEY_PRINT_SCREEN },
    { VK_OEM_3,                  OS_KEY_BACK_QUOTE },
    { VK_BACK,                   OS_KEY_BACKSPACE },
    { VK_DELETE | VK_EXTENDED,   OS_KEY_DELETE },
    { VK_RETURN,                 OS_KEY_ENTER },
    { VK_SPACE,                  OS_KEY_SPACE },
    { VK_TAB,                    OS_KEY_TAB },
    { VK_END | VK_EXTENDED,      OS_KEY_END },
    { VK_HOME | VK_EXTENDED,     OS_KEY_HOME },
    { VK_INSERT | VK_EXTENDED,   OS_KEY_INSERT },
    { VK_NEXT | VK_EXTENDED,     OS_KEY_PAGE_DOWN },
    { VK_PRIOR | VK_EXTENDED,    OS_KEY_PAGE_UP },
    { VK_DOWN | VK_EXTENDED,     OS_KEY_DOWN },
    { VK_LEFT | VK_EXTENDED,     OS_KEY_LEFT },
    { VK_RIGHT | VK_EXTENDED,    OS_KEY_RIGHT },
    { VK_UP | VK_EXTENDED,       OS_KEY_UP },
    { VK_F1,  OS_KEY_F1 + 0 },  { VK_F2,  OS_KEY_F1 + 1 },  { VK_F3,  OS_KEY_F1 + 2 },
    { VK_F4,  OS_KEY_F1 + 3 },  { VK_F5,  OS_KEY_F1 + 4 },  { VK_F6,  OS_KEY_F1 + 5 },
    { VK_F7,  OS_KEY_F1 + 6 },  { VK_F8,  OS_KEY_F1 + 7 },  { VK_F9,  OS_KEY_F1 + 8 },
    { VK_F10, OS_KEY_F1 + 9 },  { VK_F11, OS_KEY_F1 + 10 }, { VK_F12, OS_KEY_F1 + 11 },
    { '0', OS_KEY_0 + 0 }, { '1', OS_KEY_0 + 1 }, { '2', OS_KEY_0 + 2 }, { '3', OS_KEY_0 + 3 },
    { '4', OS_KEY_0 + 4 }, { '5', OS_KEY_0 + 5 }, { '6', OS_KEY_0 + 6 }, { '7', OS_KEY_0 + 7 },
    { '8', OS_KEY_0 + 8 }, { '9', OS_KEY_0 + 9 },
    { 'A', OS_KEY_A + 0 },  { 'B', OS_KEY_A + 1 },  { 'C', OS_KEY_A + 2 },  { 'D', OS_KEY_A + 3 },
    { 'E', OS_KEY_A + 4 },  { 'F', OS_KEY_A + 5 },  { 'G', OS_KEY_A + 6 },  { 'H', OS_KEY_A + 7 },
    { 'I', OS_KEY_A + 8 },  { 'J', OS_KEY_A + 9 },  { 'K', OS_KEY_A + 10 }, { 'L', OS_KEY_A + 11 },
    { 'M', OS_KEY_A + 12 }, { 'N', OS_KEY_A + 13 }, { 'O', OS_KEY_A + 14 }, { 'P', OS_KEY_A + 15 },
    { 'Q', OS_KEY_A + 16 }, { 'R', OS_KEY_A + 17 }, { 'S', OS_KEY_A + 18 }, { 'T', OS_KEY_A + 19 },
    { 'U', OS_KEY_A + 20 }, { 'V', OS_KEY_A + 21 }, { 'W', OS_KEY_A + 22 }, { 'X', OS_KEY_A + 23 },
    { 'Y', OS_KEY_A + 24 }, { 'Z', OS_KEY_A + 25 },
    { VK_ADD,                    OS_KEY_PAD_PLUS },
    { VK_DELETE,                 OS_KEY_PAD_PERIOD },      // the keypad key without Num Lock
    { VK_DECIMAL,                OS_KEY_PAD_PERIOD },
    { VK_OEM_2 | VK_EXTENDED,    OS_KEY_PAD_SLASH },
    { VK_DIVIDE,                 OS_KEY_PAD_SLASH },
    { VK_MULTIPLY,               OS_KEY_PAD_STAR },
    { VK_INSERT,                 OS_KEY_PAD_0 + 0 },  { VK_NUMPAD0, OS_KEY_PAD_0 + 0 },
    { VK_END,                    OS_KEY_PAD_0 + 1 },  { VK_NUMPAD1, OS_KEY_PAD_0 + 1 },
    { VK_DOWN,                   OS_KEY_PAD_0 + 2 },  { VK_NUMPAD2, OS_KEY_PAD_0 + 2 },
    { VK_NEXT,                   OS_KEY_PAD_0 + 3 },  { VK_NUMPAD3, OS_KEY_PAD_0 + 3 },
    { VK_LEFT,                   OS_KEY_PAD_0 + 4 },  { VK_NUMPAD4, OS_KEY_PAD_0 + 4 },
    { VK_CLEAR,                  OS_KEY_PAD_0 + 5 },  { VK_NUMPAD5, OS_KEY_PAD_0 + 5 },
    { VK_RIGHT,                  OS_KEY_PAD_0 + 6 },  { VK_NUMPAD6, OS_KEY_PAD_0 + 6 },
    { VK_HOME,                   OS_KEY_PAD_0 + 7 },  { VK_NUMPAD7, OS_KEY_PAD_0 + 7 },
    { VK_UP,                     OS_KEY_PAD_0 + 8 },  { VK_NUMPAD8, OS_KEY_PAD_0 + 8 },
    { VK_PRIOR,                  OS_KEY_PAD_0 + 9 },  { VK_NUMPAD9, OS_KEY_PAD_0 + 9 },
    { VK_RETURN | VK_EXTENDED,   OS_KEY_PAD_ENTER },
    { VK_SUBTRACT,               OS_KEY_PAD_MINUS },
    { VK_KANA,                   OS_KEY_KANA },
    { VK_KANJI,                  OS_KEY_KANJI },
    { VK_MENU | VK_EXTENDED,     OS_KEY_RIGHT_ALT },
    { VK_CONTROL | VK_EXTENDED,  OS_KEY_RIGHT_CTRL },
};

// The table twice, sorted each way, for binary search by virtual key and by key code.
struct KeyTables {
    KeyPair byVKey[ARRSIZE(s_keyTable)];
    KeyPair byKey[ARRSIZE(s_keyTable)];
    KeyTables () {
        std::copy(s_keyTable, s_keyTable + ARRSIZE(s_keyTable), byVKey);
        std::copy(s_keyTable, s_keyTable + ARRSIZE(s_keyTable), byKey);
        // Stable, so that entries with equal keys keep their order from s_keyTable.
        std::stable_sort(byVKey, byVKey + ARRSIZE(s_keyTable), [] (const KeyPair & a, const KeyPair & b) { return a.vKey < b.vKey; });
        std::stable_sort(byKey, byKey + ARRSIZE(s_keyTable), [] (const KeyPair & a, const KeyPair & b) { return a.key < b.key; });
    }
};
const KeyTables s_keys;

// lower_bound stops at the first entry not below vKey, which may be the end or a larger key; both
// count as a miss and give null.
const KeyPair * FindByVKey (uint32_t vKey) {
    const KeyPair * end = s_keys.byVKey + ARRSIZE(s_keyTable);
    const KeyPair * it = std::lower_bound(s_keys.byVKey, end, vKey, [] (const KeyPair & p, uint32_t v) { return p.vKey < v; });
    return it != end && it->vKey == vKey ? it : nullptr;
}

// For a key listed more than once this gives the first entry of the table: OS_KEY_PAD_PERIOD finds
// VK_DELETE, not VK_DECIMAL.
const KeyPair * FindByKey (uint32_t key) {
    const KeyPair * end = s_keys.byKey + ARRSIZE(s_keyTable);
    const KeyPair * it = std::lower_bound(s_keys.byKey, end, key, [] (const KeyPair & p, uint32_t k) { return p.key < k; });
    return it != end && it->key == key ? it : nullptr;
}

// Loaded on the first call and kept for the life of the process. The flags of 0 leave out
// KLF_ACTIVATE, so the user's own layout stays in force.
HKL UsLayout () {
    static HKL s_layout = LoadKeyboardLayoutA("00000409", 0);
    return s_layout;
}

// Takes the scan code from bits 16-23 of lParam and ignores the virtual key in wParam, which
// depends on the user's layout. On a French keyboard the key right of Tab arrives as 'A' with scan
// code 0x10; the US layout turns that into 'Q', so the result is OS_KEY_A + 16.
unsigned KeyFromMessage (uintptr_t wParam, intptr_t lParam) {
    // Print Screen shares its scan code with the keypad star, so it has to be recognised by its
    // virtual key before the scan code is used.
    if (wParam == VK_SNAPSHOT)
        return OS_KEY_PRINT_SCREEN;
    uint32_t vKey = MapVirtualKeyExA((UINT)((lParam >> 16) & 0xFF), MAPVK_VSC_TO_VK, UsLayout());
    ASSERT(!(vKey & VK_EXTENDED));
    // Tells apart keys that share a scan code. 0x53 maps to VK_DELETE: with the flag it is
    // OS_KEY_DELETE, without it the keypad's OS_KEY_PAD_PERIOD, whatever the state of Num Lock.
    if (lParam & (1 << 24))
        vKey |= VK_EXTENDED;
    const KeyPair * pair = FindByVKey(vKey);
    return pair ? pair->key : (unsigned)OS_KEY_OTHER;
}

//============================================================================
// Message queue
//============================================================================

TArray<OsMsgRecord> s_queue;
unsigned s_read;            // the next record to read
int      s_close = -1;      // index of the queued close request, -1 none
unsigned s_marks[2];        // queue ends at the last two OsInputEndFrame calls
// Index in s_marks of the newest mark. OsInputEndFrame flips it first, which selects the older
// mark to cut at and then overwrite.
unsigned s_toggle;

// The read position, the marks and s_close are all indexes into s_queue, so they are reset
// together with it; one left behind would refer to records that arrive later.
void QueueEmpty () {
    s_queue.SetCount(0);
    s_read = s_marks[0] = s_marks[1] = 0;
    s_close = -1;
}

//============================================================================
// Mouse state
//============================================================================

unsigned s_buttonsHeld;     // bit per OS_BUTTON_*
// While set, mouse moves are reported as offsets from s_centre instead of client positions.
bool     s_relative;
POINT    s_centre;          // relative moves are measured from here (screen)
POINT    s_savedCursor;     // where the cursor was when relative mode began
bool     s_tracking;        // leave tracking requested

// The first button pressed takes the capture, so that moves and releases outside the window still
// arrive. It is held until the last button is up: after left down, right down, left up, the window
// still has it.
void ButtonDown (HWND window, unsigned button) {
    if (!s_buttonsHeld)
        SetCapture(window);
    s_buttonsHeld |= 1u << button;
}

void ButtonUp (unsigned button) {
    // Cleared before ReleaseCapture, which makes Windows send WM_CAPTURECHANGED; translation
    // reports that message as a lost capture only while a button is held.
    s_buttonsHeld &= ~(1u << button);
    if (!s_buttonsHeld)
        ReleaseCapture();
}

unsigned XButton (uintptr_t wParam) {
    return HIWORD(wParam) == XBUTTON1 ? OS_BUTTON_X1 : OS_BUTTON_X2;
}

// Characters of 32 and above, except DEL, make character records.
bool IsTextChar (uintptr_t wParam) {
    unsigned ch = wParam & 0xFFFF;
    return ch >= 32 && ch != 127;
}

uint32_t RepeatFlag (intptr_t lParam) {
    // OS_INPUT_REPEAT is a mask for the upper half of lParam shifted down by 16, so its value is
    // tied to the layout Windows gives that word.
    return (uint32_t)(lParam >> 16) & OS_INPUT_REPEAT;
}

} // namespace

//============================================================================
// Translation
//============================================================================

bool OsInputTranslate (const OsMsgRecord & msg, OsInputRecord * rec) {
    *rec = OsInputRecord();
    // The step through int16_t keeps the sign. Positions go negative left of or above the client
    // area while the mouse is captured: 0xFFFB has to read as -5, not 65531.
    const int32_t x = (int16_t)LOWORD(msg.lParam);
    const int32_t y = (int16_t)HIWORD(msg.lParam);
    // Always returns true, so that a case can fill the record and report it in one statement.
    auto make = [rec] (uint32_t kind, int32_t px, int32_t py, uint32_t value, uint32_t value2) {
        rec->kind = kind; rec->x = px; rec->y = py; rec->value = value; rec->value2 = value2;
        return true;
    };
    // Button state and capture change here, when the message is translated, not when it was
    // queued.
    auto button = [&] (unsigned which, bool dblclk) {
        ButtonDown(msg.window, which);
        return make(OS_INPUT_BUTTON_DOWN, x, y, which, dblclk ? 1 : 0);
    };
    auto buttonUp = [&] (unsigned which) {
        ButtonUp(which);
        return make(OS_INPUT_BUTTON_UP, x, y, which, 0);
    };

    switch (msg.message) {
        case WM_CHAR:
            if (!IsTextChar(msg.wParam))
                return false;
            return make(OS_INPUT_CHAR, 0, 0, msg.wParam & 0xFFFF, RepeatFlag(msg.lParam));

        case WM_DEVICECHANGE:
            // The record's value is 1 for an arrival and 0 for a removal; other device events make
            // no record.
            if (msg.wParam == DBT_DEVICEARRIVAL)
                return make(OS_INPUT_DEVICE_CHANGE, 0, 0, 1, 0);
            if (msg.wParam == DBT_DEVICEREMOVECOMPLETE)
                return make(OS_INPUT_DEVICE_CHANGE, 0, 0, 0, 0);
            return false;

        case OS_MSG_APP_0: return make(OS_INPUT_APP_0, 0, 0, 0, 0);
        case OS_MSG_APP_1: return make(OS_INPUT_APP_1, 0, 0, 0, 0);

        case OS_MSG_IME_CHAR:
            if (!IsTextChar(msg.wParam))
                return false;
            return make(OS_INPUT_IME_CHAR, 0, 0, msg.wParam & 0xFFFF, RepeatFlag(msg.lParam));

        case WM_INPUTLANGCHANGE:
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        case WM_IME_COMPOSITION:
        case WM_IME_SETCONTEXT:
        case WM_IME_NOTIFY:
        case OS_MSG_IME_READING:
            // The input-method side fills the record and decides whether there is one.
            return ImeTranslateMessage(msg, rec);

        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            unsigned key = KeyFromMessage(msg.wParam, msg.lParam);
            // Alt+Enter and Alt+F4 belong to the system.
            if (msg.message == WM_SYSKEYDOWN && (key == OS_KEY_ENTER || key == OS_KEY_F1 + 3))
                return false;
            if (msg.wParam == VK_PROCESSKEY)    // the input method owns the key
                return false;
            // Only the key-down of Alt+Enter and Alt+F4 is dropped above. The release still makes
            // a record, so a reader may see a key go up that it never saw go down.
            bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
            return make(down ? OS_INPUT_KEY_DOWN : OS_INPUT_KEY_UP, 0, 0, key, RepeatFlag(msg.lParam));
        }

        case WM_KILLFOCUS:
            ImeOnKillFocus();
            return make(OS_INPUT_FOCUS_LOST, 0, 0, 0, 0);
        case WM_SETFOCUS:
            ImeOnSetFocus();
            return make(OS_INPUT_FOCUS_GAINED, 0, 0, 0, 0);

        case WM_LBUTTONDOWN:   return button(OS_BUTTON_LEFT, false);
        case WM_LBUTTONDBLCLK: return button(OS_BUTTON_LEFT, true);
        case WM_MBUTTONDOWN:   return button(OS_BUTTON_MIDDLE, false);
        case WM_MBUTTONDBLCLK: return button(OS_BUTTON_MIDDLE, true);
        case WM_RBUTTONDOWN:   return button(OS_BUTTON_RIGHT, false);
        case WM_RBUTTONDBLCLK: return button(OS_BUTTON_RIGHT, true);
        case WM_XBUTTONDOWN:   return button(XButton(msg.wParam), false);
        case WM_XBUTTONDBLCLK: return button(XButton(msg.wParam), true);
        case WM_LBUTTONUP:     return buttonUp(OS_BUTTON_LEFT);
        case WM_MBUTTONUP:     return buttonUp(OS_BUTTON_MIDDLE);
        case WM_RBUTTONUP:     return buttonUp(OS_BUTTON_RIGHT);
        case WM_XBUTTONUP:     return buttonUp(XButton(msg.wParam));

        case WM_MOUSELEAVE:
            // Windows ends leave tracking once it has sent this message, so the flag is cleared
            // and the next move asks for it again.
            s_tracking = false;
            return make(OS_INPUT_MOUSE_LEAVE, 0, 0, 0, 0);

        case WM_MOUSEMOVE: {
            if (!s_tracking) {
                TRACKMOUSEEVENT track = { sizeof(track), TME_LEAVE, msg.window, 0 };
                TrackMouseEvent(&track);
                s_tracking = true;
            }
            if (!s_relative)
                return make(OS_INPUT_MOUSE_MOVE, x, y, 0, 0);
            // s_centre is in screen coordinates, so the client position is converted before the
            // two are subtracted. With the centre at (960, 540), a cursor at (965, 538) gives the
            // offset (5, -2).
            POINT point = { x, y };
            if (!ClientToScreen(msg.window, &point))
                return false;
            make(OS_INPUT_MOUSE_MOVE, point.x - s_centre.x, point.y - s_centre.y, 0, 0);
            int32_t cx, cy;
            // Putting the cursor back keeps it from stopping at an edge. It comes after the offset
            // is made, because the new centre can differ from the old one if the clip rectangle
            // has changed. The move caused by this jump then measures as (0, 0).
            if (OsInputCenterCursor(&cx, &cy)) {
                s_centre.x = cx;
                s_centre.y = cy;
            }
            return true;
        }

        case WM_CAPTURECHANGED:
            if (!s_buttonsHeld)
                return false;
            // The releases may now go to another window, so every button counts as up. Were a bit
            // left set, the next ButtonDown would not take the capture.
            s_buttonsHeld = 0;
            return make(OS_INPUT_CAPTURE_LOST, 0, 0, 0, 0);

        case WM_MOUSEWHEEL: {
            // Unlike the other mouse messages, this one carries screen coordinates.
            POINT point = { x, y };
            ScreenToClient(msg.window, &point);
            // The wheel delta is signed and is widened with its sign before being stored unsigned:
            // 0xFF88 is -120 and becomes 0xFFFFFF88, which the reader casts back to int32_t.
            return make(OS_INPUT_WHEEL, point.x, point.y, (uint32_t)(int32_t)(int16_t)HIWORD(msg.wParam), 0);
        }

        case WM_MOVE:        return make(OS_INPUT_MOVED, x, y, 0, 0);
        case WM_ACTIVATEAPP: return make(OS_INPUT_APP_ACTIVATE, 0, 0, (uint32_t)msg.wParam, 0);
        // The low word is 0 only for deactivation; activation by click or by other means both give
        // 1.
        case WM_ACTIVATE:    return make(OS_INPUT_WINDOW_ACTIVATE, 0, 0, LOWORD(msg.wParam) != 0, 0);
        case WM_SIZE:        return make(OS_INPUT_RESIZED, x, y, 0, 0);
        case WM_TIMER:       return make(OS_INPUT_TIMER, 0, 0, 0, 0);

        case WM_CLOSE:
            // The window is destroyed when the close request is read from the queue, not when it
            // arrives, so input queued ahead of it is delivered first.
            DestroyWindow(msg.window);
            return false;

        default:
            if (msg.message >= OS_MSG_IME_FIRST && msg.message <= OS_MSG_IME_LAST)
                return ImeTranslateAppMessage(msg, rec);
            return false;
    }
}

//============================================================================
// Queue
//============================================================================

bool OsInputQueueMessage (HWND__ * window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    OsMsgRecord record = { window, message, wParam, lParam, 0 };
    // The filter gets the record by pointer and runs before it is stored, so changes it makes are
    // what gets queued. The record is queued whether or not it was trapped; the result only
    // informs the caller.
    bool trapped = ImeFilterMessage(&record);
    if (message == WM_CLOSE)
        s_close = (int)s_queue.Count();
    s_queue.Add(record);
    return trapped;
}

// Goes straight to the end of the queue, without the input-method filter and without noting a
// close request in s_close.
void OsInputPostRecord (const OsMsgRecord & record) {
    s_queue.Add(record);
}

bool OsInputGetRecord (OsInputRecord * record) {
    bool made = false;
    // Many messages make no record, so reading goes on until one does or the queue runs out. On an
    // empty queue the caller's record is not written.
    while (!made && s_read < s_queue.Count()) {
        // A close request read here acts now, through the translation.
        if ((int)s_read == s_close)
            s_close = -1;
        made = OsInputTranslate(s_queue[s_read++], record);
    }
    if (s_read >= s_queue.Count())
        QueueEmpty();
    return made;
}

// Drops what has been read and whatever is still unread from before the call before last. With no
// reads and 3, 5 and 6 records queued at three calls, the first two drop nothing and leave marks 3
// and 5; the third cuts 3, leaving 3 records and marks 2 and 3.
void OsInputEndFrame (HWND__ * window) {
    s_toggle ^= 1;
    unsigned cut = std::max(s_marks[s_toggle], s_read);
    s_marks[s_toggle] = s_queue.Count();
    if (!cut)
        return;
    cut = std::min(cut, s_queue.Count());
    OsMsgRecord * data = s_queue.Ptr();
    // Records dropped unread still own their input-method payload blocks; the ones
    // already read handed theirs on to the reader.
    for (unsigned i = s_read; i < cut; ++i)
        MemFree((void *)data[i].payload);
    // The records that stay move to the front, and the read position, the marks and s_close below
    // all move back by the same cut.
    std::copy(data + cut, data + s_queue.Count(), data);
    s_queue.SetCount(s_queue.Count() - cut);
    s_read = s_read > cut ? s_read - cut : 0;
    for (unsigned & mark : s_marks)
        mark = mark > cut ? mark - cut : 0;
    if (s_close >= 0) {
        if ((unsigned)s_close >= cut) {
            s_close -= (int)cut;
        }
        else {
            // A close request nobody read within two frames still closes the window.
            s_close = -1;
            // DestroyWindow sends messages to the window procedure before it returns, and these
            // could queue new records, so it comes last, when every index is correct again and
            // s_close is cleared.
            DestroyWindow(window);
        }
    }
}

bool OsInputPumpMessage (bool * quit) {
    MSG msg;
    // With no message waiting, quit is not written, so the caller has to initialise it.
    if (!ImePeekMessage(&msg))
        return false;
    bool drop = false;
    ImeGetMessage(&msg, &drop);
    *quit = msg.message == WM_QUIT;
    if (!drop) {
        // A window procedure or driver may change the x87 precision; the engine keeps its own.
        uint32_t precision = OsFpuGetPrecision();
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        OsFpuSetPrecision(precision);
    }
    return true;
}

//============================================================================
// Keys
//============================================================================

bool OsInputIsKeyDown (unsigned key) {
    int vKey;
    switch (key) {
        case OS_KEY_ALT:   vKey = VK_MENU;    break;
        case OS_KEY_CTRL:  vKey = VK_CONTROL; break;
        case OS_KEY_SHIFT: vKey = VK_SHIFT;   break;
        case OS_KEY_SPACE: vKey = VK_SPACE;   break;
        case OS_KEY_RIGHT: vKey = VK_RIGHT;   break;
        default: ASSERT_SWITCH(key);
    }
    return (GetAsyncKeyState(vKey) & 0x8000) != 0;
}

bool OsInputIsShiftDown (unsigned key) {
    if (key != OS_KEY_SHIFT)
        ASSERT_SWITCH(key);
    // GetKeyState gives the state as of the last message this thread took from its queue, so it
    // agrees with the input being handled, unlike GetAsyncKeyState above.
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

bool OsInputIsCapsLockOn (unsigned key) {
    if (key != OS_KEY_CAPS_LOCK)
        ASSERT_SWITCH(key);
    // The low bit is the toggle state; the high bit would only say whether the key is held.
    return (GetKeyState(VK_CAPITAL) & 1) != 0;
}

// KeyFromMessage in reverse: key code to US virtual key, to scan code, to the virtual key at that
// place on the current layout, to its character. OS_KEY_A + 16 is scan code 0x10, which on a
// French layout gives 'A'. The result is 0 for an unknown key or one without a character, and a
// dead key comes back with the top bit set.
unsigned OsKeyToChar (unsigned key) {
    const KeyPair * pair = FindByKey(key);
    if (!pair)
        return 0;
    // VK_EXTENDED is this table's own mark and has to be removed before Windows sees the code.
    UINT scan = MapVirtualKeyExA(pair->vKey & ~VK_EXTENDED, MAPVK_VK_TO_VSC, UsLayout());
    UINT vKey = MapVirtualKeyExA(scan, MAPVK_VSC_TO_VK, GetKeyboardLayout(0));
    return MapVirtualKeyA(vKey, MAPVK_VK_TO_CHAR);
}

//============================================================================
// Mouse
//============================================================================

bool OsInputCenterCursor (int32_t * x, int32_t * y) {
    ASSERT(x && y);
    RECT clip;
    // With no clipping in force this is the whole screen area; a clip of (0, 0)-(1920, 1080) gives
    // (960, 540). On failure x and y are not written.
    if (!GetClipCursor(&clip))
        return false;
    *x = (clip.left + clip.right) / 2;
    *y = (clip.top + clip.bottom) / 2;
    SetCursorPos(*x, *y);
    return true;
}

bool OsInputBeginRelativeMouse () {
    // Saved before centring moves the cursor. A second begin without an end would save the centre
    // instead of the user's position.
    if (!GetCursorPos(&s_savedCursor))
        return false;
    int32_t x, y;
    if (!OsInputCenterCursor(&x, &y))
        return false;
    s_centre.x = x;
    s_centre.y = y;
    s_relative = true;
    // ShowCursor keeps a count rather than a flag, so each successful begin needs exactly one
    // OsInputEndRelativeMouse. The failing returns above come before this and need none.
    ShowCursor(FALSE);
    return true;
}

void OsInputEndRelativeMouse () {
    // Call this only after a successful begin: otherwise the cursor jumps to a stale saved
    // position and the show count rises by one.
    SetCursorPos(s_savedCursor.x, s_savedCursor.y);
    s_relative = false;
    ShowCursor(TRUE);
}

//============================================================================
// Input-method forwarding
//============================================================================

void OsInputPressPageDown () {
    // Like the calls below, passes straight on to the input-method code and does not itself touch
    // the queue or the mouse state.
    ImePageDown();
}

void OsInputPressPageUp () {
    ImePageUp();
}

void OsInputSetImeText (const wchar_t text[], unsigned count) {
    ImeSetText(text, count);
}

void OsInputSetImeRect (int left, int top, int right, int bottom) {
    ImeSetCaretRect(left, top, right, bottom);
}

void OsInputSetImeSelection (unsigned caret, unsigned start, unsigned end) {
    ImeSetSelection(caret, start, end);
}
