// A small self-drawn dialog kit on the program's own windows (OsWindow): a dialog owns
// an ordered list of controls (panel, static text, push button, web link), paints them
// with alpha blending into the window's 24-bit back buffer, and runs keyboard focus,
// mouse hover, press and click itself, with no system controls. The alerts and the
// start-up splash pages are built from it.
//
// Colours are 0xAARRGGBB; every primitive writes each covered channel as
// (colour x alpha + old x (255 - alpha) + 128) / 255. Rectangles are in client pixels,
// right and bottom exclusive. Everything runs on the thread that owns the window.
#pragma once
#include <cstdint>
#include <initializer_list>
#include "base/os/win32/oswindow.h"
#include "base/rtl/array.h"

class CAlertDlg;

// The fonts: three heights in three styles each; a text's font is size x 3 + style.
const unsigned ALERT_FONT_SIZES  = 3;     // character heights 15, 18, 22
const unsigned ALERT_FONT_STYLES = 3;     // normal, bold, underlined
const unsigned ALERT_FONTS       = ALERT_FONT_SIZES * ALERT_FONT_STYLES;

// The drawing target handed to the controls while the dialog paints.
struct AlertSurface {
    uint8_t *   pixels;                 // null outside painting
    unsigned    fonts[ALERT_FONTS];
    unsigned    rowWidth;               // pixels
    unsigned    height;                 // rows; nothing is drawn outside width x height
    CAlertDlg * dialog;                 // for text output
};

// Control flags.
const uint32_t ALERT_CTL_CLICKABLE = 0x001;   // Enter and Space work on it; default look when focused
const uint32_t ALERT_CTL_DEFAULT   = 0x004;   // default look while the focus is on a non-clickable control
const uint32_t ALERT_CTL_HOVER     = 0x008;   // hover-capable
const uint32_t ALERT_CTL_TABSTOP   = 0x010;
const uint32_t ALERT_CTL_DEFLOOK   = 0x020;   // drawn with a black frame; set by MoveFocus only
const uint32_t ALERT_CTL_PRESSED   = 0x040;
const uint32_t ALERT_CTL_FOCUSED   = 0x080;
const uint32_t ALERT_CTL_HOVERED   = 0x100;

// Text flags.
const uint32_t ALERT_TEXT_CENTER    = 0x001;
const uint32_t ALERT_TEXT_RIGHT     = 0x002;   // wins over ALERT_TEXT_CENTER
const uint32_t ALERT_TEXT_VCENTER   = 0x004;   // within one line's height
const uint32_t ALERT_TEXT_BOTTOM    = 0x008;   // wins over ALERT_TEXT_VCENTER
const uint32_t ALERT_TEXT_WRAP      = 0x010;   // several lines, not clipped
const uint32_t ALERT_TEXT_BOLD      = 0x020;
const uint32_t ALERT_TEXT_UNDERLINE = 0x040;   // wins over ALERT_TEXT_BOLD
const uint32_t ALERT_TEXT_MEDIUM    = 0x080;   // height 18
const uint32_t ALERT_TEXT_LARGE     = 0x100;   // height 22, wins over ALERT_TEXT_MEDIUM

//============================================================================
// Drawing primitives
//============================================================================

// The pixel at x, y; null outside the surface or outside painting.
uint8_t * AlertPixelAt (const AlertSurface & surface, int x, int y);
void     AlertBlendPixel (uint8_t pixel[3], uint32_t colour);
void     AlertFillRect (const AlertSurface & surface, uint32_t colour, const OsRect & rect);
// A frame of the given thickness inside the rectangle.
void     AlertDrawFrame (const AlertSurface & surface, uint32_t colour, const OsRect & rect, unsigned thickness);
// Every other pixel of the border, corners untouched.
void     AlertDrawFocusRect (const AlertSurface & surface, uint32_t colour, const OsRect & rect);
// A raised (positive light delta) or sunken face: light left and top edges of lightWidth,
// dark right and bottom edges of darkWidth whose outermost line is half as bright.
void     AlertDrawBevel (const AlertSurface & surface, uint32_t colour, const OsRect & rect,
             unsigned lightWidth, unsigned darkWidth, int lightDelta, int darkDelta);
void     AlertDrawText (const AlertSurface & surface, uint32_t colour, const OsRect & rect, uint32_t textFlags,
             const char text[]);
unsigned AlertFontHeight (const AlertSurface & surface, uint32_t textFlags);
unsigned AlertTextWidth (const AlertSurface & surface, uint32_t textFlags, const char text[]);

//============================================================================
// Controls
//============================================================================

class CAlertCtl {
public:
    // The data block is an owned copy (for text: with its terminator); none for 0 bytes.
    CAlertCtl (int id, const OsRect & rect, uint32_t flags, const void * data, unsigned bytes);
    virtual ~CAlertCtl ();
    CAlertCtl (const CAlertCtl &) = delete;
    CAlertCtl & operator= (const CAlertCtl &) = delete;

    virtual void Draw (const AlertSurface & surface) = 0;

    void         SetFlags (uint32_t value, uint32_t mask) { m_flags = (value & mask) | (m_flags & ~mask); }
    void         SetData (const void * data, unsigned bytes);
    const char * Text () const { return (const char *)m_data; }   // null without text
    static unsigned TextBytes (const char text[]);                // with the terminator; 0 for none

    void *   m_data;
    unsigned m_dataBytes;
    uint32_t m_flags;
    int      m_id;          // 0: no command
    OsRect   m_rect;
    int      m_width;
    int      m_height;
};

class CAlertPanel : public CAlertCtl {
public:
    CAlertPanel (int id, const OsRect & rect, uint32_t colour);
    void Draw (const AlertSurface & surface) override;
    uint32_t m_colour;
};

class CAlertText : public CAlertCtl {
public:
    CAlertText (int id, const OsRect & rect, uint32_t colour, uint32_t textFlags, const char text[]);
    void Draw (const AlertSurface & surface) override;
    uint32_t m_colour;
    uint32_t m_textFlags;
};

class CAlertButton : public CAlertCtl {
public:
    // extraFlags: ALERT_CTL_DEFAULT for the default button.
    CAlertButton (int id, const OsRect & rect, uint32_t faceColour, uint32_t textColour, uint32_t extraFlags,
        const char text[]);
    void Draw (const AlertSurface & surface) override;
    uint32_t m_faceColour;
    uint32_t m_textColour;
protected:
    CAlertButton (int id, const OsRect & rect, uint32_t faceColour, uint32_t textColour, uint32_t flags,
        const char text[], int);
};

class CAlertLink : public CAlertCtl {
public:
    CAlertLink (int id, const OsRect & rect, uint32_t colour, uint32_t hoverColour, uint32_t extraTextFlags,
        const char text[]);
    void Draw (const AlertSurface & surface) override;
    uint32_t m_colour;
    uint32_t m_hoverColour;
    uint32_t m_textFlags;
};

//============================================================================
// Dialog
//============================================================================

class CAlertDlg : public OsWindow {
public:
    CAlertDlg (const char title[], unsigned width, unsigned height, bool systemMenu);
    ~CAlertDlg () override;

    // The dialog owns the controls from here on; list order is drawing order (the first
    // is the background) and tab order. Sets the initial focus.
    CAlertDlg * AddControls (std::initializer_list<CAlertCtl *> controls);
    CAlertCtl * FindControl (uint32_t mask);       // the first holding every bit of mask
    CAlertCtl * HitTest (int x, int y);            // the topmost (latest) under the point
    void        PressControl (CAlertCtl * control);
    // Without move: keeps the focus (or gives it to the first tab stop); with move, to
    // the next or previous tab stop, wrapping around. The default look follows.
    void        MoveFocus (bool move, bool backward);
    // Fires the control's command when it is pressed (and has an id), then releases all.
    void        ReleaseControls (CAlertCtl * control);

    void OnIdle () override;
    void OnInput (const OsInputRecord & record) override;
    void OnPaint (uint8_t * pixels, unsigned rowWidth) override;
    virtual void OnCommand (int /* id */) {}

    AlertSurface        m_surface;
    TArray<CAlertCtl *> m_controls;
    bool                m_dirty;
};
