// Keyboard and mouse input between the Windows message stream and the engine. The
// graphics device's window procedure queues every message it receives
// (OsInputQueueMessage); the game takes them back one at a time as input records in
// engine terms (OsInputGetRecord): positional key codes that do not depend on the
// keyboard layout, mouse buttons 0 to 4, pointer positions, wheel, focus, activation
// and size notices. The program's own windows translate their messages with the same
// routine (OsInputTranslate).
//
// Not locked: messages are queued, pumped and read on the thread that owns the windows.
#pragma once
#include <cstdint>

struct HWND__;

// A queued window message; the payload is 0, or for the input-method messages the
// address of a payload block that travels on into the input record (freed by the reader).
struct OsMsgRecord {
    HWND__ *  window;
    uint32_t  message;
    uintptr_t wParam;
    intptr_t  lParam;
    uintptr_t payload;
};

// What the engine reads: kind (OS_INPUT_*), then the fields the kind uses.
struct OsInputRecord {
    uint32_t  kind;
    int32_t   x;
    int32_t   y;
    uint32_t  value;     // key code, button, character, wheel delta or flag
    uint32_t  value2;    // repeat (OS_INPUT_REPEAT) or double-click flag
    uintptr_t payload;   // input-method records only
};

enum {
    OS_INPUT_CHAR,               // value character, value2 repeat
    OS_INPUT_DEVICE_CHANGE,      // value 1 arrival, 0 removal
    OS_INPUT_APP_0,              // application message 0x8000
    OS_INPUT_APP_1,              // application message 0x8001
    OS_INPUT_IME_CANDIDATE_CHANGE,
    OS_INPUT_IME_CANDIDATE_OPEN,
    OS_INPUT_IME_CANDIDATE_CLOSE,
    OS_INPUT_IME_CHAR,           // value character, value2 repeat
    OS_INPUT_IME_STATE,
    OS_INPUT_IME_READING,
    OS_INPUT_IME_READING_CLOSE,
    OS_INPUT_IME_SELECTION,
    OS_INPUT_IME_COMPOSITION,
    OS_INPUT_KEY_DOWN,           // value key code, value2 repeat
    OS_INPUT_KEY_UP,
    OS_INPUT_FOCUS_LOST,
    OS_INPUT_BUTTON_DOWN,        // x, y client position; value button; value2 1 for a double click
    OS_INPUT_MOUSE_LEAVE,
    OS_INPUT_MOUSE_MOVE,         // x, y client position, or the movement in relative mode
    OS_INPUT_BUTTON_UP,
    OS_INPUT_CAPTURE_LOST,
    OS_INPUT_WHEEL,              // x, y client position; value the signed delta
    OS_INPUT_MOVED,              // x, y new position
    OS_INPUT_APP_ACTIVATE,       // value wParam
    OS_INPUT_WINDOW_ACTIVATE,    // value 1 when activated
    OS_INPUT_FOCUS_GAINED,
    OS_INPUT_RESIZED,            // x, y new width and height
    OS_INPUT_TIMER,
    OS_INPUT_KINDS
};

const uint32_t OS_INPUT_REPEAT = 0x4000;   // value2: the key was already down

// Private messages of the graphics backend and the input-method layer.
const uint32_t OS_MSG_APP_0        = 0x8000;
const uint32_t OS_MSG_APP_1        = 0x8001;
const uint32_t OS_MSG_IME_READING  = 0x8002;
const uint32_t OS_MSG_IME_CHAR     = 0x8003;
const uint32_t OS_MSG_IME_FIRST    = 0x8004;   // 0x8004 to 0x800A: records of the input-method layer
const uint32_t OS_MSG_IME_LAST     = 0x800A;

// Key codes: the key's position on a US keyboard, whatever the user's layout.
enum {
    OS_KEY_ALT, OS_KEY_CTRL, OS_KEY_SHIFT, OS_KEY_QUOTE, OS_KEY_BACKSLASH, OS_KEY_CAPS_LOCK,
    OS_KEY_COMMA, OS_KEY_MINUS, OS_KEY_EQUALS, OS_KEY_ESC, OS_KEY_LEFT_BRACKET, OS_KEY_NUM_LOCK,
    OS_KEY_PERIOD, OS_KEY_RIGHT_BRACKET, OS_KEY_SEMICOLON, OS_KEY_SLASH, OS_KEY_PRINT_SCREEN,
    OS_KEY_BACK_QUOTE, OS_KEY_BACKSPACE, OS_KEY_DELETE, OS_KEY_ENTER, OS_KEY_SPACE, OS_KEY_TAB,
    OS_KEY_END, OS_KEY_HOME, OS_KEY_INSERT, OS_KEY_PAGE_DOWN, OS_KEY_PAGE_UP, OS_KEY_DOWN,
    OS_KEY_LEFT, OS_KEY_RIGHT, OS_KEY_UP,
    OS_KEY_F1 = 32,                  // to OS_KEY_F1 + 11
    OS_KEY_0 = 48,                   // '0' to '9'
    OS_KEY_A = 65,                   // 'A' to 'Z'
    OS_KEY_PAD_PLUS = 91, OS_KEY_PAD_PERIOD, OS_KEY_PAD_SLASH, OS_KEY_PAD_STAR,
    OS_KEY_PAD_0,                    // to OS_KEY_PAD_0 + 9
    OS_KEY_PAD_ENTER = 105, OS_KEY_PAD_MINUS,
    OS_KEY_KANA = 112, OS_KEY_KANJI, OS_KEY_RIGHT_ALT, OS_KEY_RIGHT_CTRL,
    OS_KEY_OTHER,                    // any key not above
    OS_KEYS
};

enum { OS_BUTTON_LEFT, OS_BUTTON_MIDDLE, OS_BUTTON_RIGHT, OS_BUTTON_X1, OS_BUTTON_X2, OS_BUTTONS };

// Queues the message (a WM_CLOSE is remembered as the close request) and returns the
// input-method layer's answer: true when the window's default procedure must not see it.
bool OsInputQueueMessage (HWND__ * window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Appends a ready record (the input-method layer's private messages).
void OsInputPostRecord (const OsMsgRecord & record);
// The next queued message that makes a record; false when none is left.
bool OsInputGetRecord (OsInputRecord * record);
// True when the message makes a record. A WM_CLOSE destroys its window and makes none.
bool OsInputTranslate (const OsMsgRecord & message, OsInputRecord * record);
// Once a frame, from the graphics backend: unread messages are kept for two frames,
// then dropped; a close request dropped unread destroys the window.
void OsInputEndFrame (HWND__ * window);
// False when the thread has no message waiting; else takes one through the input-method
// layer, sets *quit (WM_QUIT), and translates and dispatches it keeping the caller's x87
// precision whatever the window procedure does.
bool OsInputPumpMessage (bool * quit);

// OS_KEY_ALT, OS_KEY_CTRL, OS_KEY_SHIFT, OS_KEY_SPACE and OS_KEY_RIGHT only: held now.
bool OsInputIsKeyDown (unsigned key);
// OS_KEY_SHIFT only: held as of the message being handled.
bool OsInputIsShiftDown (unsigned key);
// OS_KEY_CAPS_LOCK only: toggled on.
bool OsInputIsCapsLockOn (unsigned key);

// Relative mode: the cursor is hidden and kept at the centre of its clip rectangle, and
// move records carry the movement since the last one. False when it cannot start.
bool OsInputBeginRelativeMouse ();
void OsInputEndRelativeMouse ();           // the cursor goes back where it was
// Moves the cursor to the centre of its clip rectangle, given back in x, y.
bool OsInputCenterCursor (int32_t * x, int32_t * y);

// The character the key gives in the user's layout; 0 for a code outside the table.
unsigned OsKeyToChar (unsigned key);

// For the input-method layer's candidate pages: a key press of Page Down or Page Up.
void OsInputPressPageDown ();
void OsInputPressPageUp ();
// The focused edit control's text (count includes the terminator), caret rectangle and
// selection, for the input-method layer.
void OsInputSetImeText (const wchar_t text[], unsigned count);
void OsInputSetImeRect (int left, int top, int right, int bottom);
void OsInputSetImeSelection (unsigned caret, unsigned start, unsigned end);
