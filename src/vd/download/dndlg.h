// The download dialogs (start-up splash, archive repair and install pages, the error
// window): CDnDlg is the alert dialog kit's dialog with a device-arrival hook, a state
// word and page changes, and these are the extra controls its pages are built from:
// frame, glint, pictures from built-in DXT1 data, pattern, bars and choice links.
#pragma once
#include <cstdint>
#include "vd/alert/alertdlg.h"

// A built-in picture: a compressed stream (base/compress) of width / 4 x height / 4
// DXT1 blocks, row by row.
struct DnImage {
    unsigned        width;          // multiple of 4
    unsigned        height;         // multiple of 4
    unsigned        storedBytes;
    const uint8_t * stored;
    unsigned        decodedBytes;   // width x height / 2
};

enum EDnImage {
    DN_IMAGE_LOGO,          // 460 x 136, top of every splash page
    DN_IMAGE_LOGO_CHT,      // 512 x 360, in its place for Traditional Chinese settings
    DN_IMAGE_EMBLEM,        // 80 x 64, install pages
    DN_IMAGE_BAND,          // 512 x 84, shading behind the folder row
    DN_IMAGE_FOLDER,        // 16 x 16, beside a folder path
    DN_IMAGES
};

const DnImage & DnGetImage (EDnImage image);
const DnImage & DnGetLogoImage ();   // the logo of the current language setting

// A w x h box centred in area, moved inside the window's W x H where it would leave it.
OsRect DnCenterRect (const OsRect & area, int w, int h, int windowWidth, int windowHeight);

class CDnDlg : public CAlertDlg {
public:
    CDnDlg (const char title[], unsigned width, unsigned height, bool systemMenu);

    void OnInput (const OsInputRecord & record) override;
    virtual void OnDeviceArrival () {}     // a device-change record with a non-zero value

    void ClearControls ();                 // all controls, last first: a page change
    // Replace the data block of the first control with that id (asserted to exist).
    void SetControlData (int id, const void * data, unsigned bytes);
    void SetControlText (int id, const char text[]);

    int32_t m_state;                       // the page's own
};

// The 512 x 360 window of the archive, error and install pages: the background pattern
// and the logo, the page's controls added behind them. A command's id becomes the state
// word.
class CDnPageDlg : public CDnDlg {
public:
    CDnPageDlg ();
    void AddBackground ();                 // after ClearControls
    void OnCommand (int id) override { m_state = id; }
};

// CAlertButton as the splash pages use it: no hover.
class CDnCtlButton : public CAlertButton {
public:
    CDnCtlButton (int id, const OsRect & rect, uint32_t faceColour, uint32_t textColour, uint32_t extraFlags,
        const char text[]);
};

class CDnCtlFrame : public CAlertCtl {
public:
    CDnCtlFrame (int id, const OsRect & rect, uint32_t colour);
    void Draw (const AlertSurface & surface) override;
    uint32_t m_colour;
};

// A diagonal light band 128 pixels wide that sweeps across as its position (data: u32)
// grows; only pixels whose channels lie between low and high light up.
class CDnCtlGlint : public CAlertCtl {
public:
    CDnCtlGlint (int id, const OsRect & rect, uint32_t target, uint32_t low, uint32_t high);
    void Draw (const AlertSurface & surface) override;
    uint32_t m_target;
    uint32_t m_low;
    uint32_t m_high;
};

// The picture tiled over the rectangle in whole 4 x 4 blocks; transparent texels leave
// the window's pixel. Decoded once, here.
class CDnCtlImage : public CAlertCtl {
public:
    CDnCtlImage (int id, const OsRect & rect, const DnImage & image);
    void Draw (const AlertSurface & surface) override;
    unsigned m_imageWidth;
    unsigned m_imageHeight;
protected:
    void Tile (const AlertSurface & surface, bool shade);
};

// The same tiling, each texel darkening what lies below.
class CDnCtlShadeImage : public CDnCtlImage {
public:
    CDnCtlShadeImage (int id, const OsRect & rect, const DnImage & image);
    void Draw (const AlertSurface & surface) override;
};

// Each row takes the colours in turn (alpha ignored).
class CDnCtlPattern : public CAlertCtl {
public:
    CDnCtlPattern (int id, const OsRect & rect, unsigned count, const uint32_t colours[]);
    void Draw (const AlertSurface & surface) override;
};

// The left part value / 4096 of the rectangle (data: u32).
class CDnCtlBar : public CAlertCtl {
public:
    CDnCtlBar (int id, const OsRect & rect, uint32_t colour);
    void Draw (const AlertSurface & surface) override;
    uint32_t m_colour;
};

// A framed bar with its percentage as text (data: u32 percent).
class CDnCtlPercentBar : public CAlertCtl {
public:
    CDnCtlPercentBar (int id, const OsRect & rect, uint32_t barColour, uint32_t textColour);
    void Draw (const AlertSurface & surface) override;
    uint32_t m_barColour;
    uint32_t m_textColour;
};

// A text choice: another colour while focused, underlined while hovered.
class CDnCtlChoice : public CAlertCtl {
public:
    CDnCtlChoice (int id, const OsRect & rect, uint32_t colour, uint32_t focusedColour, uint32_t textFlags,
        uint32_t extraFlags, const char text[]);
    void Draw (const AlertSurface & surface) override;
    uint32_t m_colour;
    uint32_t m_focusedColour;
    uint32_t m_textFlags;
};
