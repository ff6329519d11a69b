// The program's own self-drawn windows (alerts, the start-up splash, install dialogs):
// a top-level window of the class "Tolvaren_Dialog_Class", centred on the screen, whose
// client area is painted from a 24-bit back buffer that the owner object fills pixel by
// pixel. Painting fills the buffer with the button-face colour, calls the owner's
// OnPaint, then copies the buffer to the window. The owner draws text into the buffer
// with OsWindowDrawTextLine, only while it paints.
//
// All windows belong to the thread that creates and pumps them; nothing here is locked.
#pragma once
#include <cstdint>

struct HWND__;
struct OsInputRecord;

struct OsRect {
    int left, top, right, bottom;   // right and bottom exclusive
};

class OsWindow {
public:
    // Width and height are rounded up to multiples of 4 (a back-buffer row then needs no
    // padding). The window is shown at once, centred on the primary screen. A window
    // that cannot be created leaves an entry without a handle.
    OsWindow (const char title[], unsigned width, unsigned height, bool systemMenu);
    virtual ~OsWindow ();
    OsWindow (const OsWindow &) = delete;
    OsWindow & operator= (const OsWindow &) = delete;

    virtual void OnIdle () {}                                  // the thread's queue is empty
    virtual void OnInput (const OsInputRecord &) {}            // every message that makes a record
    // pixels: rows top-down, three bytes a pixel (blue, green, red), rowWidth pixels a row.
    virtual void OnPaint (uint8_t * /* pixels */, unsigned /* rowWidth */) {}

    unsigned m_entry;   // index in the window table
};

// Destroys the Windows window now (the entry lives until the destructor); false when
// already gone.
bool     OsWindowDestroy (OsWindow * window);
HWND__ * OsWindowGetHandle (const OsWindow * window);   // null once destroyed
void     OsWindowGetClientSize (const OsWindow * window, unsigned * width, unsigned * height);
// Handles one message, or runs one idle pass (every owner's OnIdle) when none is
// waiting; with wait, then blocks for the next message. False when no program window
// is left.
bool     OsWindowPumpMessage (bool wait);
// Redraws the whole client area now; nothing when the window is gone.
void     OsWindowPrepareDc (OsWindow * window);
// Timer id 1: its ticks reach the owner as OS_INPUT_TIMER records.
void     OsWindowSetTimer (OsWindow * window, unsigned milliseconds);
void     OsWindowKillTimer (OsWindow * window);

// Fonts of a window: returns the font's index in the window's list. height is a
// character height when negative, as for CreateFont.
unsigned OsWindowCreateFont (OsWindow * window, int height, bool bold, bool underline);

// Text flags of OsWindowDrawTextLine.
const unsigned OS_TEXT_CENTER  = 0x001;   // horizontally
const unsigned OS_TEXT_RIGHT   = 0x002;   // wins over OS_TEXT_CENTER
const unsigned OS_TEXT_VCENTER = 0x004;   // within the rectangle when the font is lower
const unsigned OS_TEXT_BOTTOM  = 0x008;   // wins over OS_TEXT_VCENTER
const unsigned OS_TEXT_WRAP    = 0x010;   // break to fit the width; not clipped

// Draws one line of narrow text in the current language's code page (up to the first
// line feed; with OS_TEXT_WRAP, what fits the width, broken after a blank except for
// Korean, Chinese and Japanese settings, never inside a double-byte character).
// colour is blue, green, red. Returns where the next line starts (blanks and one line
// feed skipped). Only while painting and for a valid font; otherwise nothing is drawn
// and the end of the text is returned.
const char * OsWindowDrawTextLine (OsWindow * window, unsigned font, const uint8_t colour[3],
    const OsRect & rect, unsigned flags, const char text[]);
unsigned OsWindowFontHeight (OsWindow * window, unsigned font);   // character height in pixels
unsigned OsWindowLineGap (OsWindow * window, unsigned font);      // extra pixels between lines
unsigned OsWindowTextWidth (OsWindow * window, unsigned font, const char text[]);   // 0 outside painting

// Helpers for windows of any kind.
HWND__ * OsWindowGetMain ();                  // the window that most recently received WM_CREATE
void     OsWindowCenter (HWND__ * window);    // on the screen, kept on it
void     OsWindowMinimize (HWND__ * window);  // unless minimised; nothing for an invalid handle
void     OsWindowRestore (HWND__ * window);
