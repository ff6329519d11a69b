// Self-drawn program windows: the window table, painting from the back buffer, the
// message pump with idle passes, fonts and text lines.
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include "base/os/win32/oswindow.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"

namespace {

const char WINDOW_CLASS[] = "Tolvaren_Dialog_Class";
const unsigned FONT_GROWTH = 32;
// One identifier serves all windows because timers are kept per window; setting it again replaces
// that window's running timer.
const unsigned TIMER_ID    = 1;

// The text functions take a font as its index in the window's table, so entries are not removed
// while the window object lives.
struct OsFont {
    HFONT    font;
    unsigned height;   // character height in pixels
};

// An entry lives as long as its OsWindow object, which can be longer than the system window: after
// WM_DESTROY the handle is null but the buffer and fonts remain. A free entry is recognized by its
// null owner.
struct OsWindowEntry {
    HBITMAP          bitmap;     // the back buffer, made at the first paint
    uint8_t *        pixels;
    TArray<OsFont> * fonts;
    HDC              memDc;      // only while painting
    OsWindow *       owner;
    unsigned         width;
    unsigned         height;
    HWND             window;     // null once destroyed
};

// Adding an entry may move the table, so a reference or pointer into it must not be kept across
// code that can create a window. Indices stay valid, and that is why OsWindow holds m_entry.
TArray<OsWindowEntry> s_entries;
TArray<unsigned>      s_free;    // indices of free entries, the most recently freed last
// The window created last, or null once that one is destroyed, even if older windows are still
// open.
HWND                  s_main;

OsWindowEntry & Entry (const OsWindow * window) {
    ASSERT(window);
    return s_entries[window->m_entry];
}

// The window's user data holds its entry index plus one, so 0 means none (messages
// before WM_CREATE, windows of other kinds).
OsWindowEntry * EntryOf (HWND window) {
    LONG_PTR stored = GetWindowLongPtrA(window, GWLP_USERDATA);
    if (stored <= 0 || (unsigned long long)stored > s_entries.Count())
        return nullptr;
    OsWindowEntry * entry = s_entries.At((unsigned)stored - 1);
    // A freed entry has no owner, so a message that still carries its index is ignored.
    return entry->owner ? entry : nullptr;
}

// The code-page group and language pairs of Korean, Chinese and Japanese settings,
// where a line may break after any character.
bool BreaksAnywhere () {
    int group = OsGetCodePageId();
    int language = OsGetUserLanguage();
    return (group == 2 && language == OS_LANGUAGE_KOREAN)
        || (group == 3 && language == OS_LANGUAGE_CHINESE_TRADITIONAL)
        || (group == 4 && language == OS_LANGUAGE_CHINESE_SIMPLIFIED)
        || (group == 5 && language == OS_LANGUAGE_JAPANESE);
}

// The owner's OnPaint may create windows (the table may move): the entry is found by index.
void Paint (unsigned index, HDC dc) {
    OsWindowEntry * entry = s_entries.At(index);
    // A set memDc means this window is being painted already. An OnPaint that asks for another
    // paint of the same window returns here instead of recursing.
    if (entry->memDc)
        return;
    entry->memDc = CreateCompatibleDC(dc);
    if (!entry->bitmap) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize     = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth    = (LONG)entry->width;
        info.bmiHeader.biHeight   = -(LONG)entry->height;   // top-down
        info.bmiHeader.biPlanes   = 1;
        // Rows of a bitmap are padded to 4 bytes. The constructor rounds the width up to a
        // multiple of 4, so width x 3 needs no padding and the pixels can be walked as one block,
        // as the loop below does.
        info.bmiHeader.biBitCount = 24;
        void * bits = nullptr;
        entry->bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        entry->pixels = (uint8_t *)bits;
    }
    HDC memDc = entry->memDc;
    // If the bitmap could not be made, nothing is drawn and the next paint tries again, since
    // entry->bitmap is still null.
    if (entry->bitmap && memDc) {
        COLORREF face = GetSysColor(COLOR_BTNFACE);
        uint8_t * p = entry->pixels;
        // Each paint starts from the system's dialog colour, in blue, green, red byte order, so
        // OnPaint has to draw the whole picture again.
        for (unsigned i = entry->width * entry->height; i; --i, p += 3) {
            p[0] = GetBValue(face);
            p[1] = GetGValue(face);
            p[2] = GetRValue(face);
        }
        HGDIOBJ old = SelectObject(memDc, entry->bitmap);
        // Text can be measured and drawn only during this call, because memDc exists only then.
        entry->owner->OnPaint(entry->pixels, entry->width);
        entry = s_entries.At(index);
        GdiFlush();
        BitBlt(dc, 0, 0, (int)entry->width, (int)entry->height, memDc, 0, 0, SRCCOPY);
        // The bitmap outlives this device context, so it is taken out of it before the context is
        // deleted.
        SelectObject(memDc, old);
    }
    if (memDc)
        DeleteDC(memDc);
    // Ends the painting state; left set, it would block all later paints of this window.
    entry->memDc = nullptr;
}

// Does the window's own bookkeeping first, then offers the message to the owner as input, and last
// passes it to Windows unless a case marked it as handled. Messages without an entry skip the
// owner.
LRESULT CALLBACK OsWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    switch (message) {
        case WM_CREATE: {
            s_main = window;
            const CREATESTRUCTA * create = (const CREATESTRUCTA *)lParam;
            // Points to the constructor's local index, which is still alive because WM_CREATE is
            // sent before CreateWindowExA returns.
            unsigned index = *(const unsigned *)create->lpCreateParams;
            SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)index + 1);
            s_entries[index].window = window;
            break;
        }
        case WM_DESTROY:
            // Only the handle is cleared. The entry is released by the OsWindow destructor, and
            // the pump stops counting this window as live.
            if (OsWindowEntry * entry = EntryOf(window))
                entry->window = nullptr;
            if (s_main == window)
                s_main = nullptr;
            break;
        case WM_PAINT:
            if (OsWindowEntry * entry = EntryOf(window)) {
                PAINTSTRUCT paint;
                HDC dc = BeginPaint(window, &paint);
                // Paint takes an index, not this pointer, because the table may move while the
                // owner paints.
                Paint((unsigned)(entry - s_entries.Ptr()), dc);
                EndPaint(window, &paint);
                handled = true;
            }
            break;
        case WM_ACTIVATEAPP:
            // wParam is nonzero when the program becomes active. In the background the whole
            // process runs at idle priority.
            SetPriorityClass(GetCurrentProcess(), wParam ? NORMAL_PRIORITY_CLASS : IDLE_PRIORITY_CLASS);
            break;
        // The system uses the low four bits of wParam itself, so they are masked off before the
        // comparison.
        case WM_SYSCOMMAND:
            // Alt and F10 do not enter the system menu.
            handled = (wParam & 0xFFF0) == SC_KEYMENU;
            break;
        case WM_LBUTTONDOWN:
            // With the capture, moves and the button release still reach this window when the
            // mouse is dragged outside it.
            SetCapture(window);
            break;
        case WM_LBUTTONUP:
            ReleaseCapture();
            break;
        default:
            break;
    }
    // Looked up again because the cases above may have run owner code that moved the table. The
    // entry is not used after OnInput, which may do the same.
    if (OsWindowEntry * entry = EntryOf(window)) {
        OsMsgRecord msg = { window, message, wParam, lParam, 0 };
        OsInputRecord record;
        if (OsInputTranslate(msg, &record))
            entry->owner->OnInput(record);
    }
    return handled ? 0 : DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

//============================================================================
// Creation and destruction
//============================================================================

OsWindow::OsWindow (const char title[], unsigned width, unsigned height, bool systemMenu) {
    // Rounds up to a multiple of 4: 101 becomes 104, and 104 stays. Paint relies on this for rows
    // without padding, and OsWindowGetClientSize reports the rounded size.
    width  = (width + 3) & ~3u;
    height = (height + 3) & ~3u;
    // Reuses the most recently freed entry before growing the table.
    if (s_free.Count()) {
        m_entry = s_free.Last();
        s_free.Pop();
    }
    else {
        m_entry = s_entries.Count();
        s_entries.New();
    }
    OsWindowEntry & entry = s_entries[m_entry];
    // Resets whatever a reused entry held, so that bitmap, handle and memDc start out null.
    entry = OsWindowEntry();
    entry.fonts  = new TArray<OsFont>(FONT_GROWTH);
    entry.owner  = this;
    entry.width  = width;
    entry.height = height;

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc   = OsWindowProc;
    windowClass.hInstance     = instance;
    windowClass.hIcon         = LoadIconA(instance, MAKEINTRESOURCEA(1));
    if (!windowClass.hIcon)
        windowClass.hIcon = LoadIconA(nullptr, (LPCSTR)IDI_WINLOGO);
    windowClass.hCursor       = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    windowClass.lpszClassName = WINDOW_CLASS;
    RegisterClassA(&windowClass);     // fails harmlessly when registered already

    DWORD style = WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX | (systemMenu ? WS_SYSMENU : 0);
    // Centres the client area, then AdjustWindowRect adds the frame around it. A 640 x 480 window
    // on a 1024 x 768 screen has its client area at 192, 144.
    int left = (GetSystemMetrics(SM_CXSCREEN) - (int)width) / 2;
    int top  = (GetSystemMetrics(SM_CYSCREEN) - (int)height) / 2;
    RECT rect = { left, top, left + (int)width, top + (int)height };
    AdjustWindowRect(&rect, style, FALSE);
    unsigned index = m_entry;
    // A creation that fails after WM_CREATE (no display to show it on) sends no
    // WM_DESTROY: the handle noted then must not outlive it.
    if (!CreateWindowExA(0, WINDOW_CLASS, title, style, rect.left, rect.top, rect.right - rect.left,
            rect.bottom - rect.top, nullptr, nullptr, instance, &index)) {
        // Indexed afresh because creation runs the window procedure. If WM_CREATE never came, the
        // entry's handle is null and another window noted in s_main keeps its place.
        if (s_main == s_entries[index].window)
            s_main = nullptr;
        s_entries[index].window = nullptr;
    }
}

OsWindow::~OsWindow () {
    OsWindowEntry & entry = Entry(this);
    if (entry.bitmap)
        DeleteObject(entry.bitmap);
    for (unsigned i = entry.fonts->Count(); i--;) {
        // OsWindowCreateFont may have stored the stock font as a fallback; it belongs to the
        // system and is not deleted.
        if ((*entry.fonts)[i].font != (HFONT)GetStockObject(DEFAULT_GUI_FONT))
            DeleteObject((*entry.fonts)[i].font);
    }
    delete entry.fonts;
    // A window object must not be deleted from within its own OnPaint, when memDc is still in use.
    ASSERT(!entry.memDc);
    // Done while the entry still has its owner, so that WM_DESTROY finds it and clears the handle
    // and s_main.
    if (entry.window)
        DestroyWindow(entry.window);
    entry = OsWindowEntry();
    s_free.Add(m_entry);
    // When no entry is in use, both tables are emptied and the next window starts at index 0
    // again.
    if (s_free.Count() == s_entries.Count()) {
        s_entries.Clear();
        s_free.Clear();
    }
}

bool OsWindowDestroy (OsWindow * window) {
    // WM_DESTROY clears the handle during this call, so a second call returns false. The OsWindow
    // object itself stays and must still be deleted.
    HWND handle = Entry(window).window;
    return handle && DestroyWindow(handle);
}

HWND__ * OsWindowGetHandle (const OsWindow * window) {
    return Entry(window).window;
}

void OsWindowGetClientSize (const OsWindow * window, unsigned * width, unsigned * height) {
    const OsWindowEntry & entry = Entry(window);
    *width  = entry.width;
    *height = entry.height;
}

//============================================================================
// Message pump, painting and timers
//============================================================================

bool OsWindowPumpMessage (bool wait) {
    // The pump returns false once no entry has a system window; a loop built on the result ends
    // there.
    bool live = false;
    for (unsigned i = 0; i < s_entries.Count() && !live; ++i)
        live = s_entries[i].window != nullptr;
    if (!live)
        return false;

    MSG msg;
    // Only looks at the queue, so the message stays for GetMessageA below. Owners get their idle
    // pass only when the queue is empty.
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // Owners redraw here when something changed; an owner may end windows meanwhile.
        for (unsigned i = 0; i < s_entries.Count(); ++i) {
            if (s_entries[i].owner && s_entries[i].window)
                s_entries[i].owner->OnIdle();
        }
        // Without wait the call returns after the idle pass; with it, GetMessageA blocks until a
        // message arrives.
        if (!wait)
            return true;
    }
    // The result is 0 for WM_QUIT and -1 for an error; neither is dispatched, and the pump still
    // returns true.
    if (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

// Paints at once, outside WM_PAINT. Validating the window afterwards drops a pending WM_PAINT,
// which would only draw the same picture again.
void OsWindowPrepareDc (OsWindow * window) {
    HWND handle = Entry(window).window;
    if (!handle)
        return;
    HDC dc = GetDC(handle);
    Paint(window->m_entry, dc);
    ReleaseDC(handle, dc);
    ValidateRect(handle, nullptr);
}

void OsWindowSetTimer (OsWindow * window, unsigned milliseconds) {
    // With no callback, the timer arrives as WM_TIMER through OsWindowProc.
    SetTimer(Entry(window).window, TIMER_ID, milliseconds, nullptr);
}

void OsWindowKillTimer (OsWindow * window) {
    KillTimer(Entry(window).window, TIMER_ID);
}

//============================================================================
// Fonts and text
//============================================================================

unsigned OsWindowCreateFont (OsWindow * window, int height, bool bold, bool underline) {
    OsWindowEntry & entry = Entry(window);
    HFONT font = nullptr;
    if (GetVersion() & 0x80000000) {
        // Windows 9x: the stock GUI font at the asked height and style.
        HFONT stock = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
        LOGFONTA logFont;
        // The stock font remains the result if its description cannot be read or the new font
        // cannot be made.
        font = stock;
        if (GetObjectA(stock, sizeof(logFont), &logFont)) {
            logFont.lfHeight    = height;
            logFont.lfWeight    = bold ? FW_BOLD : FW_NORMAL;
            logFont.lfUnderline = underline;
            if (HFONT made = CreateFontIndirectA(&logFont))
                font = made;
        }
    }
    else {
        // GDI reads a negative height as character height and a positive one as cell height; the
        // table keeps the absolute value. From 21 pixels up no face is named, and GDI picks one by
        // family and pitch.
        font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE,
            DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
            FF_SWISS | VARIABLE_PITCH, abs(height) < 21 ? "MS Shell Dlg" : nullptr);
    }
    return entry.fonts->Add(OsFont{ font, (unsigned)abs(height) });
}

unsigned OsWindowFontHeight (OsWindow * window, unsigned font) {
    return (*Entry(window).fonts)[font].height;
}

unsigned OsWindowLineGap (OsWindow * window, unsigned font) {
    // No extra gap when the code page is not one of the known ones, or when the language is
    // English, whose value is 0.
    if (!OsGetCodePageId() || !OsGetUserLanguage())
        return 0;
    unsigned height = OsWindowFontHeight(window, font);
    // Heights up to 11 give 1 pixel, 12 to 17 give 2, and larger ones 3.
    return height <= 11 ? 1 : height <= 17 ? 2 : 3;
}

unsigned OsWindowTextWidth (OsWindow * window, unsigned font, const char text[]) {
    OsWindowEntry & entry = Entry(window);
    // Outside OnPaint there is no memDc, so the width is 0 then, as it is for an unknown font.
    if (!entry.memDc || font >= entry.fonts->Count())
        return 0;
    HGDIOBJ old = SelectObject(entry.memDc, (*entry.fonts)[font].font);
    SIZE size = {};
    GetTextExtentPoint32A(entry.memDc, text, (int)strlen(text), &size);
    SelectObject(entry.memDc, old);
    return (unsigned)size.cx;
}

const char * OsWindowDrawTextLine (OsWindow * window, unsigned font, const uint8_t colour[3],
    const OsRect & rect, unsigned flags, const char text[]) {
    OsWindowEntry & entry = Entry(window);
    // Returning the end of the text lets a caller that draws line by line stop when nothing can be
    // drawn.
    if (!entry.memDc || font >= entry.fonts->Count())
        return text + strlen(text);
    HDC dc = entry.memDc;
    const OsFont & chosen = (*entry.fonts)[font];
    HGDIOBJ old = SelectObject(dc, chosen.font);

    // A line ends at the first newline at the latest; wrapping below can only shorten it.
    const char * end = strchr(text, '\n');
    int length = end ? (int)(end - text) : (int)strlen(text);
    if (flags & OS_TEXT_WRAP) {
        int fit = 0;
        SIZE size;
        // If measuring fails, the line is treated as fitting and drawn uncut.
        if (!GetTextExtentExPointA(dc, text, length, rect.right - rect.left, &fit, nullptr, &size))
            fit = length;
        if (fit < length) {
            // The last character boundary within what fits: a double-byte character is never split.
            const char * cut = text;
            // CharNextA stays put at the terminator, which ends the loop. With fit 5 and a
            // double-byte character in bytes 4 and 5, next - text would be 6, so the cut stays at
            // 4.
            for (;;) {
                const char * next = CharNextA(cut);
                if (next == cut || next - text > fit)
                    break;
                cut = next;
            }
            // Moves the cut back to just after the last blank, unless the language allows a break
            // anywhere. In "hello world" with fit 8 the cut moves from 8 to 6. A first word that
            // is too long has no blank before the cut and is split there.
            if (!BreaksAnywhere() && *cut != ' ') {
                for (const char * blank = cut - 1; blank > text; --blank) {
                    if (*blank == ' ') {
                        cut = blank + 1;
                        break;
                    }
                }
            }
            length = (int)(cut - text);
        }
    }

    int x = rect.left, y = rect.top;
    // The alignment decides which point of the text x and y refer to, so the two must change
    // together. A rectangle from 10 to 110 gives x = 60 for centred text.
    UINT align = TA_LEFT | TA_TOP;
    if (flags & OS_TEXT_RIGHT) {
        align = TA_RIGHT;
        x = rect.right;
    }
    else if (flags & OS_TEXT_CENTER) {
        align = TA_CENTER;
        x = (rect.left + rect.right) / 2;
    }
    if (flags & OS_TEXT_BOTTOM) {
        align |= TA_BOTTOM;
        y = rect.bottom;
    }
    else if ((flags & OS_TEXT_VCENTER) && (int)chosen.height < rect.bottom - rect.top) {
        // For a rectangle from 10 to 40 and a height of 14, y is 10 + (30 - 14) / 2 = 18. Text as
        // tall as the rectangle or taller starts at the top.
        y = rect.top + (rect.bottom - rect.top - (int)chosen.height) / 2;
    }
    SetTextAlign(dc, align);
    SetBkMode(dc, TRANSPARENT);
    // The colour comes in blue, green, red order like the pixels of the back buffer, so it is
    // turned round for RGB.
    SetTextColor(dc, RGB(colour[2], colour[1], colour[0]));
    RECT clip = { rect.left, rect.top, rect.right, rect.bottom };
    // Only unwrapped text is clipped to the rectangle; wrapped text was already cut to its width,
    // and the rectangle has no effect without the flag.
    ExtTextOutA(dc, x, y, (flags & OS_TEXT_WRAP) ? 0 : ETO_CLIPPED, &clip, text, (UINT)length, nullptr);
    GdiFlush();   // the owner writes pixels directly next
    SelectObject(dc, old);

    // Blanks at the break are dropped so the next line does not start with them. Only one newline
    // is consumed: "one\n\ntwo" returns at the second newline, and the next call yields an empty
    // line.
    const char * next = text + length;
    while (*next == ' ')
        ++next;
    if (*next == '\n')
        ++next;
    return next;
}

//============================================================================
// Window helpers
//============================================================================

HWND__ * OsWindowGetMain () {
    return s_main;
}

void OsWindowCenter (HWND__ * window) {
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return;
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int x = (screenWidth - width) / 2, y = (screenHeight - height) / 2;
    // A window wider than the screen gets a negative x, such as -38 for 1100 on 1024. It is set to
    // 0 so that the left edge stays visible; y is treated the same way to keep the title bar in
    // reach.
    if (x < 0)
        x = 0;
    else if (x + width > screenWidth)
        x = screenWidth - width;
    if (y < 0)
        y = 0;
    else if (y + height > screenHeight)
        y = screenHeight - height;
    // The flags make Windows ignore the zero size and the null insert position, so only the place
    // changes and the window is not activated.
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void OsWindowMinimize (HWND__ * window) {
    // A window that is already minimized is left alone, and so is a handle that no longer names a
    // window.
    if (IsWindow(window) && !IsIconic(window))
        ShowWindow(window, SW_MINIMIZE);
}

void OsWindowRestore (HWND__ * window) {
    if (IsWindow(window))
        ShowWindow(window, SW_RESTORE);
}
