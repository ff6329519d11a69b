// Art helpers and small frame procedures that many screens share: the highlight around a
// selected item, the art panel and banner, the loading screen's bar, the root frame's
// window buttons, a small three-state button, a field marker and the geometry of the
// start-menu icons. Art is named by archive file id and drawn through the frame content
// functions, so every adder runs only while its frame rebuilds a layer.
//
// Game thread only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include "engine/frame/frame.h"
#include "engine/frame/frameimagelist.h"

struct GrGeosetHandle;
struct GrModelHandle;

const uint32_t UI_WINDOW_BUTTON_STYLE_MIN     = 0x800000;
const uint32_t UI_WINDOW_BUTTON_STYLE_RESTORE = 0x1000000;
const uint32_t UI_FILE_WINDOW_BUTTONS         = 143762;
const uint32_t UI_FILE_HIGHLIGHT_BOTH         = 122683;   // selected and highlighted
const uint32_t UI_FILE_HIGHLIGHT_SELECTED     = 122681;
const uint32_t UI_FILE_HIGHLIGHT_HOVER        = 122679;
const uint32_t UI_FILE_PANEL                  = 164437;   // 128 x 128
const uint32_t UI_FILE_BANNER                 = 164426;   // 256 x 64
const uint32_t UI_FILE_BAR                    = 205455;
const uint32_t UI_FILE_SMALL_BUTTON           = 151338;   // 64 x 32 sheet of three 32 x 16 images
const uint32_t UI_FILE_FIELD_MARKER           = 192402;   // 16 x 16
const uint32_t UI_FILE_BULLET                 = 192402;   // 16 x 16, the bullet of list items too

// How an image list is cut from the art of an archive file: count images of imgDims, row
// by row from the top-left corner of art of artDims, in pages of format drawn with the
// texture operation op and its argument arg.
struct UiArtImages {
    uint32_t  fileId;
    EGrFormat format;
    uint32_t  op;
    uint32_t  arg;
    Coord2u   imgDims;
    Coord2u   artDims;
    uint32_t  count;
};

// The common highlight of an image button under the mouse: one 32 x 32 image.
constexpr UiArtImages UI_ART_HIGHLIGHT_IMAGES = { 152636, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 32, 32 }, 1 };

// The one way the interface makes an image list of art. Close with FrameImageListDestroy.
HFrameImageList UiArtCreateImageList (const UiArtImages & art);

// A class-wide image list: made as its frame class registers, closed as the class shuts
// down (FRAME_MSG_CLASS_REGISTER, FRAME_MSG_CLASS_SHUTDOWN), so every frame of the class
// draws from one list. Give it static storage; it is set up before any code runs and reads
// as its list (null outside the class's life). A second registration asserts.
class UiArtClassImageList {
public:
    constexpr UiArtClassImageList (const UiArtImages & art) : m_art(art) {}
    // For a list that is more than a cut of one art file: make answers it as the class
    // registers (art chosen then, images blitted in, an empty list).
    constexpr explicit UiArtClassImageList (HFrameImageList (* make)()) : m_art(), m_make(make) {}
    UiArtClassImageList (const UiArtClassImageList &) = delete;
    UiArtClassImageList & operator= (const UiArtClassImageList &) = delete;

    // Makes the list on the class's registration and closes it on its shutdown; true for
    // those two messages, false (nothing done) for any other.
    bool OnClassMsg (const FrameMsgHdr & hdr);
    HFrameImageList Get () const { return m_list; }
    operator HFrameImageList () const { return m_list; }

private:
    UiArtImages     m_art;
    HFrameImageList (* m_make)() = nullptr;
    HFrameImageList m_list = nullptr;
};

// A class's lists on its class messages, in turn; true for the registration and the
// shutdown (whose answer is 0).
bool UiArtClassImageListMsg (const FrameMsgHdr & hdr, std::initializer_list<UiArtClassImageList *> lists);

// The pre-handler (UiCtlInstanceProc) of a class whose class-wide work is its lists':
// answers the registration and the shutdown with 0, leaves every other message.
template <UiArtClassImageList & ... LISTS>
bool UiArtClassImageListPre (const FrameMsgHdr & hdr, void *, void *, uint32_t * answer) {
    if (!UiArtClassImageListMsg(hdr, { &LISTS... }))
        return false;
    *answer = 0;
    return true;
}

// The highlight around an item: the rectangle grown by 2 on every side in the art of the
// selected, highlighted or both states. False (nothing added, out untouched) with neither.
bool UiArtDrawHighlight (FrameId frameId, const FrameRectF & rect, unsigned layer, bool selected, bool highlighted,
         GrModelHandle ** out);
// The art panel of the account and character screens: margins 8, 14, 16, 10, never hit
// itself, its art over the frame on a paint of layer 0.
uint32_t UiArtPanelProc (const FrameMsgHdr & hdr, void * data, void * result);
// A class added on top of a text or link that marks it with a bullet: the 16 x 16 art
// left of the frame, centred on its height, on a paint of layer 0.
uint32_t UiBulletProc (const FrameMsgHdr & hdr, void * data, void * result);
// The 256 x 64 banner from (0, 0) to (width, 64).
void UiArtDrawBanner (FrameId frameId, float width, unsigned layer);

// The loading screen's bar: 128 units high along the top of a rectangle of size {w, h},
// a left cap 0..c, a middle c..w - c, and the left cap mirrored on the right.
const unsigned UI_ART_BAR_VERTICES = 8;
struct UiArtBarVertex {
    float x, y, z, u, v;
};
// The bar's vertices from left to right, the lower one of each pair first; bottom is
// h - 128 snapped to whole pixels.
void UiArtBuildBar (const FrameSizeF & size, float bottom, UiArtBarVertex vertices[UI_ART_BAR_VERTICES]);
void UiArtDrawBar (FrameId frameId, const FrameSizeF & size, unsigned layer);

// The flat shape of the start-menu icons: the rectangle {0, 0, w, h}'s four corners in
// turn (x0y0, x1y0, x1y1, x0y1), each followed by the n points, moved by the offsets on the
// corner's far sides (x at x1, y at y1), drawn as a fan around the centre. The vertex table
// (4 n + 6 points of x, y: the centre, the corners with their points, the first corner
// again to close the fan) and the geoset made from it.
unsigned UiArtCornerVertexCount (unsigned pointCount);
void UiArtBuildCornerVertices (const FrameSizeF & size, unsigned pointCount, const FramePointF points[],
         const FramePointF offsets[], FramePointF vertices[]);
GrGeosetHandle * UiArtBuildCornerGeoset (const FrameSizeF & size, unsigned pointCount, const FramePointF points[],
         const FramePointF offsets[]);

// count textured quads of size side by side along x from the origin, each over the
// texture rectangle at texPos of texDims (its top edge, v = texPos.y, at y = h): the
// geometry of drag models and of the HUD's square slots. Close with HandleClose.
GrGeosetHandle * UiArtCreateQuadGeoset (const FrameSizeF & size, unsigned count, const FramePointF & texDims,
         const FramePointF & texPos);
// A flat model of an image-list image that follows a drag: a quad of size in colour
// (ARGB), its texture rectangle scaled by texScale, the grab point at the origin.
// Close with HandleClose.
GrModelHandle * UiArtCreateDragModel (HFrameImageList images, uint32_t image, const FrameSizeF & size,
         const FramePointF & grab, float texScale, uint32_t color);

// The window buttons "BtnExit", "BtnRestore" and "BtnMin": the engine's button drawn with
// one of six 21 x 21 images of archive file 143762.
uint32_t UiWindowButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
// The image a window button shows: b pushed, b - 1 at rest; b = 5 for style 0x800000, 3 for
// style 0x1000000, else 1.
uint32_t UiWindowButtonImage (uint32_t styles, bool pushed);

// A 32 x 16 three-state button over the engine's button.
uint32_t UiSmallButtonProc (const FrameMsgHdr & hdr, void * data, void * result);
// Its image: 2 disabled, else 1 under the mouse, checked or pushed, else 0.
uint32_t UiSmallButtonImage (bool enabled, bool mouseOver, bool checked, bool pushed);

// Added on top of a control: on a paint of layer 0 the marker's 16 x 16 image in a square
// whose right edge is at the frame's width, from 12 below to 4 above its height.
uint32_t UiFieldMarkerProc (const FrameMsgHdr & hdr, void * data, void * result);
