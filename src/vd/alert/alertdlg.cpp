// The self-drawn dialog kit: blending primitives, the four control kinds, focus,
// hover, press and click.
#include <algorithm>
#include <cstring>
#include "vd/alert/alertdlg.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"

namespace {

// A dialog owns a list of controls whose flag bits carry the focus, hover and press state. Input
// changes these flags and sets m_dirty, which the idle handler consumes when it prepares the next
// drawing. Painting lends the pixel buffer to the surface, lets the controls draw in list order,
// and takes the buffer back. Shapes are blended pixel by pixel with clipping, while text goes
// through the window's font calls. Pressing and releasing are separate steps: the command is
// raised on release, for a pressed control with a nonzero id.
const uint32_t OPAQUE_BLACK   = 0xFF000000;
const unsigned HOVER_DELAY_MS = 500;            // hovering this long moves the focus
const unsigned CONTROL_GROWTH = 64;

// Pixels outside the surface are dropped here, so shapes may reach over its edges.
void Blend (const AlertSurface & surface, int x, int y, uint32_t colour) {
    if (uint8_t * pixel = AlertPixelAt(surface, x, y))
        AlertBlendPixel(pixel, colour);
}

// Pixels x0 .. x1 - 1 of row y.
void Span (const AlertSurface & surface, int y, int x0, int x1, uint32_t colour) {
    for (int x = x0; x < x1; ++x)
        Blend(surface, x, y, colour);
}

// Each channel moved by delta and clamped; the alpha stays.
uint32_t Shade (uint32_t colour, int delta) {
    uint32_t result = colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        // With delta 64, 0xFFECE9D8 clamps to 0xFFFFFFFF; with -64 it becomes 0xFFACA998.
        int channel = std::min(255, std::max(0, (int)((colour >> shift) & 0xFF) + delta));
        result |= (uint32_t)channel << shift;
    }
    return result;
}

// The table has one row per size and one column per style, filled in the same order by the
// CAlertDlg constructor. Large wins over medium and underline over bold when both flags are set;
// medium bold, for example, is row 1, column 1.
unsigned FontIndex (const AlertSurface & surface, uint32_t textFlags) {
    unsigned size  = (textFlags & ALERT_TEXT_LARGE) ? 2 : (textFlags & ALERT_TEXT_MEDIUM) ? 1 : 0;
    unsigned style = (textFlags & ALERT_TEXT_UNDERLINE) ? 2 : (textFlags & ALERT_TEXT_BOLD) ? 1 : 0;
    return surface.fonts[size * ALERT_FONT_STYLES + style];
}

OsRect Inset (const OsRect & rect, int by) {
    return OsRect{ rect.left + by, rect.top + by, rect.right - by, rect.bottom - by };
}

} // namespace

//============================================================================
// Primitives
//============================================================================

uint8_t * AlertPixelAt (const AlertSurface & surface, int x, int y) {
    // The signs are tested before the casts, since a negative value would turn into a huge
    // unsigned one. Between paints pixels is null and nothing is drawn.
    if (!surface.pixels || x < 0 || y < 0 || (unsigned)x >= surface.rowWidth || (unsigned)y >= surface.height)
        return nullptr;
    // Three bytes a pixel, and rowWidth counts pixels: with a rowWidth of 600, pixel (2, 1) starts
    // at byte 1806.
    return surface.pixels + ((size_t)y * surface.rowWidth + (unsigned)x) * 3;
}

// The lowest byte of the colour goes to pixel[0], so the buffer holds blue, green, red.
void AlertBlendPixel (uint8_t pixel[3], uint32_t colour) {
    unsigned alpha = colour >> 24;
    for (unsigned i = 0; i < 3; ++i) {
        unsigned channel = (colour >> (8 * i)) & 0xFF;
        // Adding 128 rounds to the nearest value. Alpha 255 gives exactly the colour and alpha 0
        // keeps the pixel; 255 over 0 at alpha 128 gives 128.
        pixel[i] = (uint8_t)((channel * alpha + pixel[i] * (255 - alpha) + 128) / 255);
    }
}

void AlertFillRect (const AlertSurface & surface, uint32_t colour, const OsRect & rect) {
    for (int y = rect.top; y < rect.bottom; ++y)
        Span(surface, y, rect.left, rect.right, colour);
}

// The bands do not overlap even when the frame is thicker than half the rectangle, so a
// translucent colour is blended just once per pixel. With height 5 and thickness 3, rows 0 to 2
// are the top band, no side rows remain, and rows 3 and 4 are the bottom band.
void AlertDrawFrame (const AlertSurface & surface, uint32_t colour, const OsRect & rect, unsigned thickness) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top, t = (int)thickness;
    if (width <= 0 || height <= 0)
        return;
    int row = 0;
    for (; row < std::min(t, height); ++row)
        Span(surface, rect.top + row, rect.left, rect.right, colour);
    for (; row + t < height; ++row) {
        Span(surface, rect.top + row, rect.left, rect.left + std::min(t, width), colour);
        // The right side takes only what the left side has left over: of a width of 5 with
        // thickness 3, the left gets 3 and the right 2.
        if (t < width)
            Span(surface, rect.top + row, rect.right - std::min(t, width - t), rect.right, colour);
    }
    for (; row < height; ++row)
        Span(surface, rect.top + row, rect.left, rect.right, colour);
}

// Draws a dotted outline from every second pixel and leaves the corners out: a width of 7 gives
// dots at x = 1, 3 and 5. The tests for a width or height above 1 keep a rectangle one pixel thin
// from being blended twice.
void AlertDrawFocusRect (const AlertSurface & surface, uint32_t colour, const OsRect & rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return;
    for (int x = 1; x < width - 1; x += 2)
        Blend(surface, rect.left + x, rect.top, colour);
    for (int y = 1; y < height - 1; y += 2) {
        Blend(surface, rect.left, rect.top + y, colour);
        if (width > 1)
            Blend(surface, rect.right - 1, rect.top + y, colour);
    }
    if (height > 1) {
        for (int x = 1; x < width - 1; x += 2)
            Blend(surface, rect.left + x, rect.bottom - 1, colour);
    }
}

// The left and top edges use the colour moved by lightDelta, the right and bottom edges the one
// moved by darkDelta. A dark edge wider than one pixel has its outermost line at half brightness,
// which gives the raised look. Passing a negative lightDelta makes the shape look sunken.
void AlertDrawBevel (const AlertSurface & surface, uint32_t colour, const OsRect & rect,
    unsigned lightWidth, unsigned darkWidth, int lightDelta, int darkDelta) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int a = (int)lightWidth, b = (int)darkWidth;
    const uint32_t light = Shade(colour, lightDelta);
    const uint32_t dark  = Shade(colour, darkDelta);
    // The mask removes the bit that the shift carries over from the neighbouring channel, and the
    // alpha is kept: 0xFFACA998 becomes 0xFF56544C.
    const uint32_t half  = (dark & 0xFF000000) | ((dark >> 1) & 0x7F7F7F);
    // For a height of 23 and a darkWidth of 2 this is 21, so row 21 is dark and row 22 half as
    // bright; with a darkWidth of 1 the dark band runs to the last row and no half line follows.
    const int darkEnd = b > 1 ? height - 2 : height - 1;   // last row (or column) of the dark band

    // Left edge, down to the first row of the bottom edge.
    const int leftLast = std::min(b > 0 ? height - b : height - 1, height - 1);
    for (int row = 0; row <= leftLast; ++row)
        Span(surface, rect.top + row, rect.left, rect.left + std::min(a, width), light);

    // Top edge, face and bottom edge between the side edges.
    if (a + b < width) {
        const int x0 = rect.left + a, x1 = rect.right - b;
        int row = 0;
        for (; row < std::min(a, height); ++row)
            Span(surface, rect.top + row, x0, x1, light);
        // The face ends where the bottom edge starts: with height 23, lightWidth 1 and darkWidth 2
        // it covers rows 1 to 20.
        for (; row <= height - b - 1; ++row)
            Span(surface, rect.top + row, x0, x1, colour);
        for (; row <= darkEnd; ++row)
            Span(surface, rect.top + row, x0, x1, dark);
        for (; row < height; ++row)
            Span(surface, rect.top + row, x0, x1, half);
    }

    // Right edge, from the last row of the top edge.
    if (a < width) {
        // A dark edge wider than the whole shape is cut at the left side.
        const int x0 = rect.left + std::max(width - b, 0);
        int row = a ? a - 1 : 0;
        for (; row <= darkEnd; ++row) {
            if (b > 1) {
                Span(surface, rect.top + row, x0, rect.right - 1, dark);
                Blend(surface, rect.right - 1, rect.top + row, half);
            }
            else {
                Span(surface, rect.top + row, x0, rect.right, dark);
            }
        }
        for (; row < height; ++row)
            Span(surface, rect.top + row, x0, rect.right, half);
    }
}

unsigned AlertFontHeight (const AlertSurface & surface, uint32_t textFlags) {
    return OsWindowFontHeight(surface.dialog, FontIndex(surface, textFlags));
}

unsigned AlertTextWidth (const AlertSurface & surface, uint32_t textFlags, const char text[]) {
    return OsWindowTextWidth(surface.dialog, FontIndex(surface, textFlags), text);
}

// Draws one line per call of the window's text function, which returns where the rest of the text
// begins. Without the wrap flag the rest is dropped after the first line.
void AlertDrawText (const AlertSurface & surface, uint32_t colour, const OsRect & rect, uint32_t textFlags,
    const char text[]) {
    if (!surface.pixels || !surface.dialog || !text)
        return;
    unsigned lineFlags = (textFlags & ALERT_TEXT_RIGHT) ? OS_TEXT_RIGHT
                       : (textFlags & ALERT_TEXT_CENTER) ? OS_TEXT_CENTER : 0;
    lineFlags |= (textFlags & ALERT_TEXT_BOTTOM) ? OS_TEXT_BOTTOM
               : (textFlags & ALERT_TEXT_VCENTER) ? OS_TEXT_VCENTER : 0;
    lineFlags |= (textFlags & ALERT_TEXT_WRAP) ? OS_TEXT_WRAP : 0;
    const unsigned font = FontIndex(surface, textFlags);
    // Same blue, green, red order as the pixels; the alpha of the colour is not passed on.
    const uint8_t bgr[3] = { (uint8_t)colour, (uint8_t)(colour >> 8), (uint8_t)(colour >> 16) };
    OsRect line = rect;
    const char * next = OsWindowDrawTextLine(surface.dialog, font, bgr, line, lineFlags, text);
    if (!(textFlags & ALERT_TEXT_WRAP))
        return;
    const int step = (int)(OsWindowFontHeight(surface.dialog, font) + OsWindowLineGap(surface.dialog, font));
    while (*next) {
        line.top += step;
        // A line is drawn as long as its top lies above the bottom of the rectangle. In a
        // rectangle from 16 to 128 with a step of 18, the seventh line starts at 124 and is drawn,
        // and an eighth at 142 is not.
        if (line.top >= line.bottom)
            break;
        next = OsWindowDrawTextLine(surface.dialog, font, bgr, line, lineFlags, next);
    }
}

//============================================================================
// Controls
//============================================================================

CAlertCtl::CAlertCtl (int id, const OsRect & rect, uint32_t flags, const void * data, unsigned bytes)
    : m_data(nullptr), m_dataBytes(0), m_flags(flags), m_id(id), m_rect(rect),
      m_width(rect.right - rect.left), m_height(rect.bottom - rect.top) {
    SetData(data, bytes);
}

CAlertCtl::~CAlertCtl () {
    MemFree(m_data);
}

// The control keeps its own copy, so the caller's buffer may go away afterwards. The old copy is
// freed first, so data must not point into it. Zero bytes leave m_data null.
void CAlertCtl::SetData (const void * data, unsigned bytes) {
    MemFree(m_data);
    m_data = bytes ? MEMDUP(data, bytes) : nullptr;
    m_dataBytes = bytes;
}

// Counts the terminator, so the copy is a complete string; an empty text still takes one byte,
// while a null one takes none and leaves no data.
unsigned CAlertCtl::TextBytes (const char text[]) {
    return text ? (unsigned)strlen(text) + 1 : 0;
}

CAlertPanel::CAlertPanel (int id, const OsRect & rect, uint32_t colour)
    : CAlertCtl(id, rect, 0, nullptr, 0), m_colour(colour) {}

void CAlertPanel::Draw (const AlertSurface & surface) {
    AlertFillRect(surface, m_colour, m_rect);
}

CAlertText::CAlertText (int id, const OsRect & rect, uint32_t colour, uint32_t textFlags, const char text[])
    : CAlertCtl(id, rect, 0, text, TextBytes(text)), m_colour(colour), m_textFlags(textFlags) {}

void CAlertText::Draw (const AlertSurface & surface) {
    if (Text())
        AlertDrawText(surface, m_colour, m_rect, m_textFlags, Text());
}

CAlertButton::CAlertButton (int id, const OsRect & rect, uint32_t faceColour, uint32_t textColour,
    uint32_t extraFlags, const char text[])
    : CAlertButton(id, rect, faceColour, textColour,
        ALERT_CTL_CLICKABLE | ALERT_CTL_HOVER | ALERT_CTL_TABSTOP | extraFlags, text, 0) {}

// The unnamed int only tells this overload from the other one. Here flags are used exactly as
// given, without the clickable, hover and tab-stop bits being added.
CAlertButton::CAlertButton (int id, const OsRect & rect, uint32_t faceColour, uint32_t textColour,
    uint32_t flags, const char text[], int)
    : CAlertCtl(id, rect, flags, text, TextBytes(text)), m_faceColour(faceColour), m_textColour(textColour) {}

void CAlertButton::Draw (const AlertSurface & surface) {
    if (m_width < 2 || m_height < 2)
        return;
    const bool pressed = (m_flags & ALERT_CTL_PRESSED) != 0;
    const bool isDefault = (m_flags & ALERT_CTL_DEFLOOK) != 0;
    // An ordinary button has a light edge of 1 and a dark edge of 2; pressed, the widths swap and
    // both edges are dark. The default look shrinks the bevel by one pixel for the black frame,
    // and pressed it has dark edges of 1 all round.
    AlertDrawBevel(surface, m_faceColour, isDefault ? Inset(m_rect, 1) : m_rect,
        pressed && !isDefault ? 2 : 1, pressed && isDefault ? 1 : 2, pressed ? -64 : 64, -64);
    if (isDefault)
        AlertDrawFrame(surface, OPAQUE_BLACK, m_rect, 1);
    if (Text()) {
        // Pressing moves the label right and down with the face: the box of a button from 262 to
        // 338 goes from 262..337 to 263..339.
        OsRect textRect = pressed
            ? OsRect{ m_rect.left + 1, m_rect.top + 1, m_rect.right + 1, m_rect.bottom + 1 }
            : OsRect{ m_rect.left, m_rect.top, m_rect.right - 1, m_rect.bottom - 1 };
        AlertDrawText(surface, m_textColour, textRect, ALERT_TEXT_CENTER | ALERT_TEXT_VCENTER, Text());
    }
    // The inset takes 4 pixels from each side, so a side of 8 or less would leave no room for the
    // focus outline.
    if ((m_flags & ALERT_CTL_FOCUSED) && m_width > 8 && m_height > 8)
        AlertDrawFocusRect(surface, OPAQUE_BLACK, Inset(m_rect, 4));
}

CAlertLink::CAlertLink (int id, const OsRect & rect, uint32_t colour, uint32_t hoverColour,
    uint32_t extraTextFlags, const char text[])
    : CAlertCtl(id, rect, ALERT_CTL_CLICKABLE | ALERT_CTL_HOVER | ALERT_CTL_TABSTOP, text, TextBytes(text)),
      m_colour(colour), m_hoverColour(hoverColour), m_textFlags(ALERT_TEXT_UNDERLINE | extraTextFlags) {}

void CAlertLink::Draw (const AlertSurface & surface) {
    if (!Text())
        return;
    AlertDrawText(surface, (m_flags & ALERT_CTL_HOVERED) ? m_hoverColour : m_colour, m_rect, m_textFlags, Text());
    if (m_flags & ALERT_CTL_FOCUSED) {
        // The outline hugs the measured text as a single line, although clicks count in the whole
        // m_rect.
        OsRect around = { m_rect.left, m_rect.top,
            m_rect.left + (int)AlertTextWidth(surface, m_textFlags, Text()),
            m_rect.top + (int)AlertFontHeight(surface, m_textFlags) };
        AlertDrawFocusRect(surface, OPAQUE_BLACK, around);
    }
}

//============================================================================
// Dialog
//============================================================================

CAlertDlg::CAlertDlg (const char title[], unsigned width, unsigned height, bool systemMenu)
    : OsWindow(title, width, height, systemMenu), m_surface(), m_controls(CONTROL_GROWTH), m_dirty(true) {
    m_surface.dialog = this;
    static const int s_heights[ALERT_FONT_SIZES] = { -15, -18, -22 };
    for (unsigned size = 0; size < ALERT_FONT_SIZES; ++size) {
        // The columns are plain, bold and underlined, the order that FontIndex computes with.
        m_surface.fonts[size * ALERT_FONT_STYLES + 0] = OsWindowCreateFont(this, s_heights[size], false, false);
        m_surface.fonts[size * ALERT_FONT_STYLES + 1] = OsWindowCreateFont(this, s_heights[size], true, false);
        m_surface.fonts[size * ALERT_FONT_STYLES + 2] = OsWindowCreateFont(this, s_heights[size], false, true);
    }
}

// Controls are deleted here, so they have to come from new and belong to one dialog.
CAlertDlg::~CAlertDlg () {
    for (unsigned i = m_controls.Count(); i--;)
        delete m_controls[i];
    m_controls.Clear();
}

CAlertDlg * CAlertDlg::AddControls (std::initializer_list<CAlertCtl *> controls) {
    for (CAlertCtl * control : controls)
        m_controls.Add(control);
    // Without a move, a control that already has the focus keeps it; otherwise the first tab stop
    // receives it.
    MoveFocus(false, false);
    return this;
}

// Finds the first control in list order that has all bits of the mask set, or null.
CAlertCtl * CAlertDlg::FindControl (uint32_t mask) {
    for (unsigned i = 0; i < m_controls.Count(); ++i) {
        if ((m_controls[i]->m_flags & mask) == mask)
            return m_controls[i];
    }
    return nullptr;
}

CAlertCtl * CAlertDlg::HitTest (int x, int y) {
    // Goes backwards because later controls are drawn on top. The right and bottom edges lie
    // outside, so controls that touch do not share a pixel.
    for (unsigned i = m_controls.Count(); i--;) {
        const OsRect & r = m_controls[i]->m_rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return m_controls[i];
    }
    return nullptr;
}

// Accepts null, so the result of a failed search or hit test can be passed straight in. Controls
// without a command may be pressed too; ReleaseControls sorts them out.
void CAlertDlg::PressControl (CAlertCtl * control) {
    if (!control)
        return;
    control->m_flags |= ALERT_CTL_PRESSED;
    m_dirty = true;
}

// Finds the next focus in one pass over the list while clearing the old flags, and sets the new
// ones afterwards. Running off either end wraps round: with Yes, No and the link, forward from the
// link gives Yes, and backward from Yes gives the link. With move false the focus stays where it
// is.
void CAlertDlg::MoveFocus (bool move, bool backward) {
    CAlertCtl * firstDefault = nullptr;
    CAlertCtl * firstTab = nullptr;
    CAlertCtl * lastTab = nullptr;
    CAlertCtl * focus = nullptr;
    bool passOn = false;
    for (unsigned i = 0; i < m_controls.Count(); ++i) {
        CAlertCtl * control = m_controls[i];
        const bool tabStop = (control->m_flags & ALERT_CTL_TABSTOP) != 0;
        if (!firstDefault && (control->m_flags & ALERT_CTL_DEFAULT))
            firstDefault = control;
        // Has to come before the test for the focused control below; otherwise that control would
        // pass the focus to itself.
        if (tabStop && passOn && !focus)
            focus = control;
        if ((control->m_flags & ALERT_CTL_FOCUSED) && !focus) {
            if (!move)
                focus = control;
            else if (!backward)
                passOn = true;
            else
                focus = lastTab;     // the tab stop before it; none when it is the first
        }
        if (tabStop) {
            if (!firstTab)
                firstTab = control;
            lastTab = control;
        }
        control->m_flags &= ~(ALERT_CTL_FOCUSED | ALERT_CTL_DEFLOOK);
    }
    // Reached with no focus when none was set before or when the move ran off the end of the list.
    if (!focus)
        focus = backward ? lastTab : firstTab;
    if (focus) {
        focus->m_flags |= ALERT_CTL_FOCUSED;
        // A clickable control with the focus takes the default look itself; for other controls it
        // goes to the first default control, which Enter then presses.
        if (focus->m_flags & ALERT_CTL_CLICKABLE)
            focus->m_flags |= ALERT_CTL_DEFLOOK;
        else if (firstDefault)
            firstDefault->m_flags |= ALERT_CTL_DEFLOOK;
    }
    m_dirty = true;
}

void CAlertDlg::ReleaseControls (CAlertCtl * control) {
    // The command goes out while the pressed flags are still set, and the loop below still uses
    // the controls, so OnCommand may destroy the window but must not delete the dialog. Id 0 means
    // no command.
    if (control && (control->m_flags & ALERT_CTL_PRESSED) && control->m_id)
        OnCommand(control->m_id);
    // Clears the flag on every control, so letting go elsewhere cancels the press.
    for (unsigned i = 0; i < m_controls.Count(); ++i)
        m_controls[i]->m_flags &= ~ALERT_CTL_PRESSED;
    m_dirty = true;
}

void CAlertDlg::OnIdle () {
    if (!m_dirty)
        return;
    // Cleared before the call, so a change made during it would mark the dialog dirty again.
    m_dirty = false;
    OsWindowPrepareDc(this);
}

void CAlertDlg::OnPaint (uint8_t * pixels, unsigned rowWidth) {
    unsigned width, height;
    OsWindowGetClientSize(this, &width, &height);
    m_surface.pixels   = pixels;
    m_surface.rowWidth = rowWidth;
    m_surface.height   = height;
    for (unsigned i = 0; i < m_controls.Count(); ++i)
        m_controls[i]->Draw(m_surface);
    // The buffer is only lent for this call; with pixels null the drawing functions do nothing
    // until the next paint.
    m_surface.pixels   = nullptr;
    m_surface.rowWidth = 0;
    m_surface.height   = 0;
}

// Keys and mouse share the same press and release steps. Key presses handled here and mouse button
// presses stop the hover timer, so a pending hover does not take the focus afterwards.
void CAlertDlg::OnInput (const OsInputRecord & record) {
    switch (record.kind) {
        case OS_INPUT_KEY_DOWN:
            switch (record.value) {
                case OS_KEY_ENTER: {
                    OsWindowKillTimer(this);
                    CAlertCtl * control = FindControl(ALERT_CTL_FOCUSED | ALERT_CTL_CLICKABLE);
                    // Enter falls back to the control with the default look when the focused one
                    // is not clickable; Space has no such fallback.
                    PressControl(control ? control : FindControl(ALERT_CTL_DEFLOOK | ALERT_CTL_CLICKABLE));
                    break;
                }
                case OS_KEY_SPACE:
                    OsWindowKillTimer(this);
                    PressControl(FindControl(ALERT_CTL_FOCUSED | ALERT_CTL_CLICKABLE));
                    break;
                case OS_KEY_TAB:
                case OS_KEY_LEFT:
                case OS_KEY_UP:
                case OS_KEY_RIGHT:
                case OS_KEY_DOWN: {
                    OsWindowKillTimer(this);
                    // The focus stays put while a control is held down.
                    if (FindControl(ALERT_CTL_PRESSED))
                        break;
                    bool backward = record.value == OS_KEY_TAB ? OsInputIsShiftDown(OS_KEY_SHIFT)
                                  : record.value == OS_KEY_LEFT || record.value == OS_KEY_UP;
                    MoveFocus(true, backward);
                    break;
                }
                default:
                    break;
            }
            break;

        case OS_INPUT_KEY_UP:
            // Commands fire when the key comes up, so a repeating key-down merely sets the pressed
            // flag again.
            if (record.value == OS_KEY_ENTER || record.value == OS_KEY_SPACE) {
                if (CAlertCtl * control = FindControl(ALERT_CTL_PRESSED | ALERT_CTL_CLICKABLE))
                    ReleaseControls(control);
            }
            break;

        case OS_INPUT_BUTTON_DOWN:
            OsWindowKillTimer(this);
            PressControl(HitTest(record.x, record.y));
            break;

        case OS_INPUT_MOUSE_MOVE: {
            CAlertCtl * under = HitTest(record.x, record.y);
            // Controls without the hover flag, such as panel and text, count as empty ground and
            // end the hover.
            if (under && !(under->m_flags & ALERT_CTL_HOVER))
                under = nullptr;
            CAlertCtl * hovered = FindControl(ALERT_CTL_HOVERED);
            // Moving within one control does not restart the timer, so the 500 ms count from the
            // moment the mouse entered it.
            if (under == hovered)
                break;
            if (hovered)
                hovered->m_flags &= ~ALERT_CTL_HOVERED;
            if (under) {
                under->m_flags |= ALERT_CTL_HOVERED;
                OsWindowSetTimer(this, HOVER_DELAY_MS);
            }
            else {
                OsWindowKillTimer(this);
            }
            m_dirty = true;
            break;
        }

        case OS_INPUT_BUTTON_UP:
            // A click fires only where the button went down.
            ReleaseControls(HitTest(record.x, record.y));
            break;

        case OS_INPUT_TIMER: {
            CAlertCtl * hovered = FindControl(ALERT_CTL_HOVERED);
            // Once the hovered control has the focus, a further tick changes nothing.
            if (!hovered || (hovered->m_flags & ALERT_CTL_FOCUSED))
                break;
            if (CAlertCtl * focused = FindControl(ALERT_CTL_FOCUSED))
                focused->m_flags &= ~ALERT_CTL_FOCUSED;
            // From here on Enter and Space act on the hovered control, since both look for the
            // focused one first.
            hovered->m_flags |= ALERT_CTL_FOCUSED;
            m_dirty = true;
            break;
        }

        default:
            break;
    }
}
