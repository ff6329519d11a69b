// The download dialog base and the splash page controls.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "vd/download/dndlg.h"
#include "base/compress/cmp.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"

namespace {

// Builds the download dialogs' pages out of controls and paints those controls pixel by pixel on
// the alert surface. A page is a list of controls on the dialog: ClearControls empties it,
// AddBackground puts the pattern and logo first, and the page then adds its own. Values that
// change while a page is up, such as a bar's length, reach a control as a data block through
// SetControlData, and Draw reads the block again each time. Pictures are the exception in kind:
// their data block holds decoded DXT1 blocks, which Tile expands while drawing.
const unsigned DXT1_BLOCK_BYTES = 8;
const unsigned GLINT_WIDTH      = 128;   // pixels across the band, measured along x + y
const unsigned GLINT_RAMP       = 64;

// A block shorter than four bytes fills only the low bytes, the rest staying 0. The copy also
// spares the block any alignment demand.
uint32_t DataWord (const CAlertCtl & control) {
    uint32_t value = 0;
    memcpy(&value, control.m_data, std::min<unsigned>(control.m_dataBytes, sizeof(value)));
    return value;
}

// One DXT1 block's four colours, blue, green, red and opaque flag each.
struct Texel {
    uint8_t bgr[3];
    bool    opaque;
};

// Copies each channel's top bits into its low bits so that full scale reaches 255: blue 31 gives
// 248 | 7 = 255, green 63 gives 252 | 3 = 255. The output runs blue, green, red, the byte order of
// the surface's pixels.
void Expand565 (uint16_t colour, int out[3]) {
    int r = colour >> 11, g = (colour >> 5) & 0x3F, b = colour & 0x1F;
    out[0] = b << 3 | b >> 2;
    out[1] = g << 2 | g >> 4;
    out[2] = r << 3 | r >> 2;
}

// The order of the two stored colours picks the mode. With c0 > c1 the other two are thirds
// between them, so channels 255 and 0 give 170 and 85. Otherwise the third is their mean, here
// 128, and the fourth is transparent.
void BlockPalette (const uint8_t block[DXT1_BLOCK_BYTES], Texel palette[4]) {
    const uint16_t c0 = (uint16_t)(block[0] | block[1] << 8);
    const uint16_t c1 = (uint16_t)(block[2] | block[3] << 8);
    int a[3], b[3];
    Expand565(c0, a);
    Expand565(c1, b);
    for (int i = 0; i < 3; ++i) {
        palette[0].bgr[i] = (uint8_t)a[i];
        palette[1].bgr[i] = (uint8_t)b[i];
        if (c0 > c1) {
            palette[2].bgr[i] = (uint8_t)((2 * a[i] + b[i] + 1) / 3);
            palette[3].bgr[i] = (uint8_t)((a[i] + 2 * b[i] + 1) / 3);
        }
        else {
            palette[2].bgr[i] = (uint8_t)((a[i] + b[i] + 1) / 2);
            palette[3].bgr[i] = 0;
        }
    }
    palette[0].opaque = palette[1].opaque = palette[2].opaque = true;
    palette[3].opaque = c0 > c1;
}

} // namespace

//============================================================================
// Layout
//============================================================================

OsRect DnCenterRect (const OsRect & area, int w, int h, int windowWidth, int windowHeight) {
    // The 460 x 136 logo fits its area exactly and stays at 28, 50. The 512 x 360 one centres to
    // left 2, top -62 and is moved to cover the window from 0, 0.
    OsRect box;
    box.left = area.left + (area.right - area.left) / 2 - w / 2;
    box.right = box.left + w;
    if (box.right > windowWidth) {
        box.right = windowWidth;
        box.left = windowWidth - w;
    }
    box.top = area.top + (area.bottom - area.top) / 2 - h / 2;
    box.bottom = box.top + h;
    if (box.bottom > windowHeight) {
        box.bottom = windowHeight;
        box.top = windowHeight - h;
    }
    // This must follow the right-edge move, which can push a box wider than the window to a
    // negative left. 600 in a window of 512 goes to left -88, and is cut here to 0..512.
    if (box.left < 0) {
        box.right = std::min(box.right - box.left, windowWidth);
        box.left = 0;
    }
    if (box.top < 0) {
        box.bottom = std::min(box.bottom - box.top, windowHeight);
        box.top = 0;
    }
    return box;
}

const DnImage & DnGetLogoImage () {
    // Both the code page id and the language have to match; either one alone keeps the ordinary
    // logo.
    bool traditionalChinese = OsGetCodePageId() == 3 && OsGetUserLanguage() == OS_LANGUAGE_CHINESE_TRADITIONAL;
    return DnGetImage(traditionalChinese ? DN_IMAGE_LOGO_CHT : DN_IMAGE_LOGO);
}

//============================================================================
// Dialog
//============================================================================

CDnPageDlg::CDnPageDlg () : CDnDlg("Veldrune", 512, 360, true) {
    AddBackground();
}

// The four colours repeat along x, giving vertical stripes two pixels wide. Both controls have id
// 0, since nothing addresses them later.
void CDnPageDlg::AddBackground () {
    static const uint32_t PATTERN[] = { 0xFF737373, 0xFF737373, 0xFF7D7D7D, 0xFF7D7D7D };
    const int WIDTH = 512, HEIGHT = 360;
    const DnImage & logo = DnGetLogoImage();
    AddControls({
        new CDnCtlPattern(0, { 0, 0, WIDTH, HEIGHT }, ARRSIZE(PATTERN), PATTERN),
        new CDnCtlImage(0, DnCenterRect({ 28, 50, 488, 186 }, (int)logo.width, (int)logo.height, WIDTH, HEIGHT),
            logo),
    });
}

// State 0 is also the first state of both splash dialogs, so a new splash starts by building its
// first page.
CDnDlg::CDnDlg (const char title[], unsigned width, unsigned height, bool systemMenu)
    : CAlertDlg(title, width, height, systemMenu), m_state(0) {}

// The hook runs before the base class sees the record, and the record is passed on in either case.
void CDnDlg::OnInput (const OsInputRecord & record) {
    if (record.kind == OS_INPUT_DEVICE_CHANGE && record.value)
        OnDeviceArrival();
    CAlertDlg::OnInput(record);
}

// Deletes the controls themselves, so a pointer to one kept from the old page is dead afterwards.
// An empty list is fine: the loop body does not run.
void CDnDlg::ClearControls () {
    for (unsigned i = m_controls.Count(); i--;)
        delete m_controls[i];
    m_controls.Clear();
    m_dirty = true;
}

// The first match wins, so a control that is updated later needs an id of its own. On a page
// dialog id 0 would reach the background pattern.
void CDnDlg::SetControlData (int id, const void * data, unsigned bytes) {
    CAlertCtl * control = nullptr;
    for (unsigned i = 0; i < m_controls.Count() && !control; ++i) {
        if (m_controls[i]->m_id == id)
            control = m_controls[i];
    }
    ASSERT(control);
    control->SetData(data, bytes);
    m_dirty = true;
}

void CDnDlg::SetControlText (int id, const char text[]) {
    SetControlData(id, text, CAlertCtl::TextBytes(text));
}

//============================================================================
// Controls
//============================================================================

CDnCtlButton::CDnCtlButton (int id, const OsRect & rect, uint32_t faceColour, uint32_t textColour,
    uint32_t extraFlags, const char text[])
    : CAlertButton(id, rect, faceColour, textColour, ALERT_CTL_CLICKABLE | ALERT_CTL_TABSTOP | extraFlags, text, 0) {}

CDnCtlFrame::CDnCtlFrame (int id, const OsRect & rect, uint32_t colour)
    : CAlertCtl(id, rect, 0, nullptr, 0), m_colour(colour) {}

void CDnCtlFrame::Draw (const AlertSurface & surface) {
    AlertDrawFrame(surface, m_colour, m_rect, 2);
}

CDnCtlGlint::CDnCtlGlint (int id, const OsRect & rect, uint32_t target, uint32_t low, uint32_t high)
    : CAlertCtl(id, rect, 0, nullptr, 0), m_target(target), m_low(low), m_high(high) {}

void CDnCtlGlint::Draw (const AlertSurface & surface) {
    // Signed 64 bits let the band's lower edge fall below 0 while it enters: position 10 gives 10
    // - 128 = -118.
    const int64_t position = DataWord(*this);
    if (!m_data || !position)
        return;
    // ramp[k] brightens by k / 63 of the way from the high colour to the target.
    int ramp[GLINT_RAMP][3];
    for (int k = 0; k < (int)GLINT_RAMP; ++k) {
        for (int c = 0; c < 3; ++c) {
            int target = (m_target >> (8 * c)) & 0xFF, high = (m_high >> (8 * c)) & 0xFF;
            // The divisor is cast to int because GLINT_RAMP is unsigned; without the cast a target
            // darker than high would divide as a huge unsigned number.
            ramp[k][c] = k * (target - high) / (int)(GLINT_RAMP - 1);
        }
    }
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const int64_t diagonal = x + y;
            if (diagonal <= position - (int64_t)GLINT_WIDTH || diagonal >= position)
                continue;
            uint8_t * pixel = AlertPixelAt(surface, m_rect.left + x, m_rect.top + y);
            if (!pixel)
                continue;
            bool inRange = true;
            for (int c = 0; c < 3; ++c) {
                // The test uses the colour before brightening. As the ramp is measured from high,
                // a pixel at high reaches the target at the crest, and a darker one ends as far
                // below the target as it was below high.
                int low = (m_low >> (8 * c)) & 0xFF, high = (m_high >> (8 * c)) & 0xFF;
                inRange = inRange && pixel[c] >= low && pixel[c] <= high;
            }
            if (!inRange)
                continue;
            // k is the distance from the crest at position - 64. The crest gets ramp[63], the full
            // step, and both edges at distance 63 get ramp[0], which adds nothing.
            int k = (int)std::min<int64_t>(llabs(diagonal + GLINT_RAMP - position), GLINT_RAMP - 1);
            for (int c = 0; c < 3; ++c)
                pixel[c] = (uint8_t)(pixel[c] + ramp[GLINT_RAMP - 1 - k][c]);   // wraps, as bytes
        }
    }
}

// The base starts without data and the decoded blocks go straight into m_data, the same block that
// SetControlData replaces.
CDnCtlImage::CDnCtlImage (int id, const OsRect & rect, const DnImage & image)
    : CAlertCtl(id, rect, 0, nullptr, 0), m_imageWidth(image.width), m_imageHeight(image.height) {
    // Built-in data: a picture that does not decode is a broken build.
    ASSERT(image.width % 4 == 0 && image.height % 4 == 0 && image.width && image.height);
    // Eight bytes for each 4 x 4 block: 460 x 136 is 115 x 34 blocks, 31280 bytes.
    ASSERT(image.decodedBytes == image.width / 4 * image.height / 4 * DXT1_BLOCK_BYTES);
    m_data = MEMALLOC(image.decodedBytes, 0);
    m_dataBytes = image.decodedBytes;
    int decoded = CmpDecompress(m_data, image.decodedBytes, image.stored, image.storedBytes, nullptr, 0);
    ASSERT(decoded);
}

void CDnCtlImage::Tile (const AlertSurface & surface, bool shade) {
    const unsigned blockColumns = m_imageWidth / 4, blockRows = m_imageHeight / 4;
    // The block may have been replaced (SetControlData): draw only a whole picture.
    if (!m_data || m_dataBytes < blockColumns * blockRows * DXT1_BLOCK_BYTES)
        return;
    const uint8_t * blocks = (const uint8_t *)m_data;
    // Only blocks that fit whole are drawn. A 16 x 16 picture in a rectangle 18 high gets four
    // block rows, and the last two pixel rows stay as they were.
    for (unsigned by = 0; m_rect.top + (int)(by * 4 + 4) <= m_rect.bottom; ++by) {
        for (unsigned bx = 0; m_rect.left + (int)(bx * 4 + 4) <= m_rect.right; ++bx) {
            // The remainders start the picture again at its own width and height when the
            // rectangle is larger.
            const uint8_t * block = blocks + ((by % blockRows) * blockColumns + bx % blockColumns) * DXT1_BLOCK_BYTES;
            Texel palette[4];
            BlockPalette(block, palette);
            // Two bits for each texel, lowest first: bits 0 and 1 are the top left texel, bits 8
            // and 9 the first of the second row. The last byte is widened before its shift so that
            // it cannot run into an int's sign bit.
            const uint32_t indices = (uint32_t)block[4] | block[5] << 8 | block[6] << 16 | (uint32_t)block[7] << 24;
            for (unsigned i = 0; i < 16; ++i) {
                const Texel & texel = palette[(indices >> (2 * i)) & 3];
                uint8_t * pixel = AlertPixelAt(surface, m_rect.left + (int)(bx * 4 + i % 4), m_rect.top + (int)(by * 4 + i / 4));
                if (!pixel || !texel.opaque)
                    continue;
                // Shading multiplies and rounds: a texel of 255 keeps the pixel, and 128 over 115
                // gives 58. The pixel's fourth byte is not touched.
                for (int c = 0; c < 3; ++c)
                    pixel[c] = shade ? (uint8_t)((pixel[c] * texel.bgr[c] + 128) / 255) : texel.bgr[c];
            }
        }
    }
}

void CDnCtlImage::Draw (const AlertSurface & surface) {
    Tile(surface, false);
}

CDnCtlShadeImage::CDnCtlShadeImage (int id, const OsRect & rect, const DnImage & image)
    : CDnCtlImage(id, rect, image) {}

// The result depends on the pixels already on the surface, so whatever is to be shaded has to be
// drawn first.
void CDnCtlShadeImage::Draw (const AlertSurface & surface) {
    Tile(surface, true);
}

CDnCtlPattern::CDnCtlPattern (int id, const OsRect & rect, unsigned count, const uint32_t colours[])
    : CAlertCtl(id, rect, 0, colours, count * (unsigned)sizeof(uint32_t)) {}

void CDnCtlPattern::Draw (const AlertSurface & surface) {
    const unsigned patternCount = m_dataBytes / sizeof(uint32_t);
    // An empty block would make the remainder below divide by zero.
    ASSERT(patternCount);
    const uint32_t * colours = (const uint32_t *)m_data;
    for (int y = m_rect.top; y < m_rect.bottom; ++y) {
        for (int x = m_rect.left; x < m_rect.right; ++x) {
            if (uint8_t * pixel = AlertPixelAt(surface, x, y)) {
                // Counted from the rectangle's left edge, so moving the control moves its stripes
                // along.
                uint32_t colour = colours[(unsigned)(x - m_rect.left) % patternCount];
                pixel[0] = (uint8_t)colour;
                pixel[1] = (uint8_t)(colour >> 8);
                pixel[2] = (uint8_t)(colour >> 16);
            }
        }
    }
}

CDnCtlBar::CDnCtlBar (int id, const OsRect & rect, uint32_t colour)
    : CAlertCtl(id, rect, 0, nullptr, 0), m_colour(colour) {}

void CDnCtlBar::Draw (const AlertSurface & surface) {
    if (!m_data)
        return;
    const uint64_t value = std::min<uint32_t>(DataWord(*this), 4096);
    // Rounds down: 2048 on a bar 324 wide fills 162 pixels. A negative width counts as 0, as it
    // would turn huge once unsigned.
    const int filled = (int)((uint64_t)std::max(m_width, 0) * value / 4096);
    AlertFillRect(surface, m_colour, OsRect{ m_rect.left, m_rect.top, m_rect.left + filled, m_rect.bottom });
}

CDnCtlPercentBar::CDnCtlPercentBar (int id, const OsRect & rect, uint32_t barColour, uint32_t textColour)
    : CAlertCtl(id, rect, 0, nullptr, 0), m_barColour(barColour), m_textColour(textColour) {}

void CDnCtlPercentBar::Draw (const AlertSurface & surface) {
    // The limit of 100 keeps the fill inside the frame and the text within its buffer; without
    // data the control shows 0%.
    const unsigned percent = m_data ? std::min<uint32_t>(DataWord(*this), 100) : 0;
    AlertDrawFrame(surface, m_barColour, m_rect, 2);
    // The fill lies 2 pixels inside the frame and is rounded to the nearest pixel. On a bar 456
    // wide, 452 can be filled: 50% gives 226, and 0% gives nothing, which the next test skips.
    const int right = std::min(m_rect.left + 2 + ((int)percent * (m_width - 4) + 50) / 100, m_rect.right - 2);
    if (m_rect.left + 2 < right && m_rect.top + 2 < m_rect.bottom - 2)
        AlertFillRect(surface, m_barColour, OsRect{ m_rect.left + 2, m_rect.top + 2, right, m_rect.bottom - 2 });
    char text[6];
    snprintf(text, sizeof(text), "%u%%", percent);
    AlertDrawText(surface, m_textColour, m_rect, ALERT_TEXT_CENTER | ALERT_TEXT_VCENTER | ALERT_TEXT_BOLD, text);
}

CDnCtlChoice::CDnCtlChoice (int id, const OsRect & rect, uint32_t colour, uint32_t focusedColour,
    uint32_t textFlags, uint32_t extraFlags, const char text[])
    : CAlertCtl(id, rect, ALERT_CTL_CLICKABLE | ALERT_CTL_HOVER | ALERT_CTL_TABSTOP | extraFlags, text, TextBytes(text)),
      m_colour(colour), m_focusedColour(focusedColour), m_textFlags(textFlags) {}

void CDnCtlChoice::Draw (const AlertSurface & surface) {
    if (!Text())
        return;
    AlertDrawText(surface, (m_flags & ALERT_CTL_FOCUSED) ? m_focusedColour : m_colour, m_rect,
        m_textFlags | ((m_flags & ALERT_CTL_HOVERED) ? ALERT_TEXT_UNDERLINE : 0), Text());
}
