// An icon face on the toggle base (UiCtlBaseProc): the button of a drop menu, or one of
// its entries, drawn from three class image lists cut from archive art: a frame behind
// the icon, the icons, and a highlight under the mouse. One CUiCtlIconFace object is one
// face class: its owner's frame procedure hands every message to Proc, and the object
// says which image each part shows.
//
// Create parameter: {toggle flags, icon} (two u32); the icon becomes the base's value.
// The drop menu turns its button off with a value message carrying no data as its list
// closes: the face keeps its icon and turns its toggle off, so the next click opens the
// list again.
//
// Game thread only.
#pragma once
#include <cstdint>
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"
#include "vd/ui/uiart.h"

// An image list of count images of dims, cut row by row from art of artDims.
struct UiCtlFaceArt {
    uint32_t file;
    Coord2u  dims;
    Coord2u  artDims;
    uint32_t count;
};

// What an icon part shows: the icons image, and whether the dim colour goes over it.
struct UiCtlFaceIcon {
    uint32_t image;
    bool     dimmed;
};

class CUiCtlIconFace {
public:
    CUiCtlIconFace (const UiCtlFaceArt & frame, const UiCtlFaceArt & icons, float side);
    virtual ~CUiCtlIconFace () = default;

    uint32_t Proc (const FrameMsgHdr & hdr, void * data, void * result);

    // The frame's image for part 1 (on) or 2 (off).
    virtual uint32_t FrameImage (bool on, bool enabled) const = 0;
    // The icon part 4 (on) or 5 (off) of an icon value; false: the part shows nothing.
    virtual bool     IconImage (uint32_t icon, bool on, bool enabled, UiCtlFaceIcon * shown) const = 0;

private:
    void Paint (const FrameMsgHdr & hdr, const FrameMsgContent & content) const;

    UiArtClassImageList m_frameImages;
    UiArtClassImageList m_iconImages;
    UiArtClassImageList m_highlightImages;
    float               m_side;
};

const uint32_t UI_CTLFACE_DIM_COLOR      = 0x80000000;
