// The store's small art pieces: product pictures, the tab button, the flying picture,
// and the border, highlight and small-art classes the pages put on their frames.
#include <cmath>
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mathutil.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"
#include "vd/const/conststore.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/store/storefile.h"
#include "vd/ui/store/storelocal.h"
#include "vd/ui/store/storeshopcart.h"
#include "vd/ui/uismooth.h"

namespace {

// Art goes on screen here by file id: helpers turn an id into a path and add that file to a
// frame's content while the frame handles a paint. The tab, the flight and the small art button
// each keep a child control and react to frame messages, while the border and highlight procedures
// keep no state and work from the message header. The tab and the flight subscribe to
// FRAME_MSG_BEFORE_DRAW on creation and move a SmoothFollower on by the elapsed time. What a paint
// shows depends on state such as mouse, check and pulse, so a change to that state has to
// invalidate the frame's content.
const uint32_t ART_OP              = 7;
const uint32_t ART_FLAGS           = 0;
const uint32_t PICTURE_TEX_FLAGS   = 402;
const uint32_t PICTURE_MATERIAL_FLAGS = 0x3E0;
const float    PICTURE_TEXELS      = 256;

// Art of the tab buttons: one 128 x 32 sheet per set, four 32 x 32 images (at rest,
// under the mouse, clicked, the pulse's overlay).
const unsigned TAB_ART_SETS        = 5;
const Coord2u  TAB_ART_DIMS        = { 128, 32 };
const unsigned TAB_IMAGE           = 32;
const unsigned TAB_IMAGE_PULSE     = 3;
const uint32_t TAB_COLOR_OVER      = 0xFFFFFFFF;
const uint32_t TAB_COLOR_ENABLED   = 0xFFDCDCDC;
const uint32_t TAB_COLOR_DISABLED  = 0xFF808080;
const uint32_t TAB_TINT_DISABLED   = 0x8F8F8F8F;
const uint32_t TAB_CHILD_TEXT      = 0;
const uint32_t FLIGHT_CHILD_IMAGE  = 0;     // the flying picture's image, its only child
const float    TAB_PULSE_SMOOTH_S  = 0.25f;
// The pulse turns round at these two values instead of waiting for the follower to arrive at 1 or
// 0.
const float    TAB_PULSE_HIGH      = 0.9f;
const float    TAB_PULSE_LOW       = 0.1f;

// The border art by the frame's parameter bit 0, nine-sliced; drawn with style bit 2.
const Coord2u  BORDER_ART_DIMS     = { 128, 128 };
// These are edge widths, not corners: 16 from each side of the 128 x 128 art leaves a 96 x 96
// middle.
const FrameRectF BORDER_SLICES     = { 16, 16, 16, 16 };
const float    BORDER_MARGIN       = 5;
const uint32_t BORDER_STYLE_DRAWN  = 0x4;

const Coord2u  HIGHLIGHT_DIMS      = { 32, 32 };
const float    HIGHLIGHT_OVERHANG  = 4;
const uint32_t HIGHLIGHT_STYLE     = 0x20;

const Coord2u  SMALL_ART_DIMS      = { 128, 128 };
const float    SMALL_ART_MARGIN    = 5;
const TextId   TEXT_SMALL_ON       = 80522;
const TextId   TEXT_SMALL_OFF      = 88096;
const uint32_t SMALL_CHILD_TEXT    = 0;

const float    FLIGHT_SMOOTH_S     = 0.5f;
const float    FLIGHT_FADE_AT      = 0.98f;
const float    FLIGHT_FADE_S       = 0.25f;
const float    FLIGHT_SIZE         = 256;
const float    TWO_PI              = 6.2831853f;

// Keeps a follower's value usable as a fraction, so the alpha below fits a byte and the flight
// stays between its two ends.
float Clamp01 (float value) {
    return value < 0 ? 0 : value > 1 ? 1 : value;
}

// The path lives inside the object, so the object must be a named local that outlasts the call
// given art.path.
struct ArtFile {
    explicit ArtFile (uint32_t fileId) { FileIdToPath(fileId, path); }
    wchar_t path[FILE_ID_MAX_PATH];
};

//===========================================================================
// Tab button
//===========================================================================
class CStoreTab : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case STORE_TAB_MSG_CLICK:
                Click();
                return 0;
            case STORE_TAB_MSG_PULSE:
                // The pointer is only a flag here: non-null starts the pulse, null stops it, and
                // it is never read through.
                m_pulsing = data != nullptr;
                // Stopping drops the value to 0 and sets the smoothing time again, because the
                // whole follower is overwritten. A start only aims at 1, so starting an already
                // pulsing tab carries on from its current value.
                if (!m_pulsing)
                    m_pulse = { TAB_PULSE_SMOOTH_S, 0, 0, 0 };
                else
                    m_pulse.target = 1;
                FrameInvalidateContent(m_frameId);
                return 0;
            case STORE_TAB_MSG_CHECK:
                m_checked = data != nullptr;
                FrameInvalidateContent(m_frameId);
                return 0;
            case STORE_TAB_MSG_STATUS:
                if (result)
                    *(StoreTabStatus *)result = { StoreTabArtSet(hdr.styles), m_checked, m_pulsing, m_pulse.value };
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        // data points to the create parameter, which is itself the label pointer, hence the double
        // indirection. Without data the label is null.
        const wchar_t * label = data ? *(const wchar_t * const *)data : nullptr;
        const CtlTextCreateParam text = { label };
        FrameCreate(m_frameId, CTLTEXT_STYLE_CENTER_H | CTLTEXT_STYLE_CENTER_V | 0x300, TAB_CHILD_TEXT, CtlTextProc,
            (void *)&text, nullptr);
        FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
        // The follower starts zeroed, so its smoothing time has to be set before the first pulse.
        m_pulse.smoothTime = TAB_PULSE_SMOOTH_S;
        // Has to come after the text child is created, since Recolor looks that child up and does
        // nothing without it.
        Recolor();
    }
    void OnButtonDown (void * data) override {
        const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
        // Only button 0 on a tab whose parents are enabled too counts. STORE_TAB_MSG_CLICK goes to
        // Click without this test.
        if (mouse && mouse->button == 0 && FrameIsEnabledInherited(m_frameId))
            Click();
    }
    void OnMouseOver (void *) override {
        // The mouse affects both the text colour and the image, so the child is recoloured and the
        // tab's own content redrawn.
        Recolor();
        FrameInvalidateContent(m_frameId);
    }
    void OnEnable (void *) override {
        Recolor();
        FrameInvalidateContent(m_frameId);
    }
    void OnRenderElapsed (void * data) override {
        // The subscription stays on for the tab's whole life; returning here keeps a tab at rest
        // from being redrawn every frame.
        if (!m_pulsing || !data)
            return;
        UiSmoothDamp(&m_pulse, ((const FrameMsgBeforeDraw *)data)->elapsed);
        // The target flips to make the value swing: rising towards 1, a value of 0.91 sets the
        // target to 0, and falling to 0.09 sets it back to 1. The target tells the two directions
        // apart.
        if (m_pulse.target > 0 && m_pulse.value > TAB_PULSE_HIGH)
            m_pulse.target = 0;
        else if (m_pulse.target <= 0 && m_pulse.value < TAB_PULSE_LOW)
            m_pulse.target = 1;
        FrameInvalidateContent(m_frameId);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, TAB_CHILD_TEXT), { 0, 0 }, { layout.width, layout.height });
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (!(render.layers & 1))
            return;
        const uint32_t set = StoreTabArtSet(FrameTestStyles(m_frameId, 0xFFFFFFFF));
        // The art stays square, as large as the shorter side, and sits at one end. On a 120 x 32
        // tab the side is 32: sets 0 and 4 cover x 0 to 32, the others 88 to 120.
        const float side = render.width < render.height ? render.width : render.height;
        const bool left = set == 0 || set == 4;
        const FrameRectF square = left ? FrameRectF { 0, 0, side, side }
                                       : FrameRectF { render.width - side, 0, render.width, side };
        unsigned image = 0;
        if (FrameIsMouseOver(m_frameId))
            image = 1;
        // Checked wins over the mouse, but only for sets 0 and 4; the other sets keep the image
        // chosen above even when m_checked is set.
        if (left && m_checked)
            image = 2;
        // The image number picks a column of the sheet: image 2 reads x 64 to 96, y 0 to 32.
        StoreAddArt(m_frameId, square, STORE_ART_TAB_FIRST + set, TAB_ART_DIMS,
            { image * TAB_IMAGE, 0, (image + 1) * TAB_IMAGE, TAB_IMAGE }, 0);
        if (!FrameIsEnabledInherited(m_frameId)) {
            const FrameContentColor tint = { m_frameId, square, 0, TAB_TINT_DISABLED, 0, nullptr };
            FrameContentAddColor(tint);
        }
        if (m_pulsing) {
            const uint32_t alpha = (uint32_t)(Clamp01(m_pulse.value) * 255);
            // The conversion truncates, so 0.5 gives 127, and a value under 1/255 gives 0 and adds
            // no overlay at all.
            if (alpha) {
                HGrModel overlay = nullptr;
                // The overlay goes in layer 1, apart from the base image in layer 0, and covers
                // the same square.
                StoreAddArt(m_frameId, square, STORE_ART_TAB_FIRST + set, TAB_ART_DIMS,
                    { TAB_IMAGE_PULSE * TAB_IMAGE, 0, (TAB_IMAGE_PULSE + 1) * TAB_IMAGE, TAB_IMAGE }, 1, &overlay);
                if (overlay) {
                    GrModelSetAlpha(overlay, (uint8_t)alpha);
                    // The handle is wanted only to set the alpha and is closed here, once per
                    // paint.
                    HandleCloseSafe((HHandle)overlay);
                }
            }
        }
    }

private:
    // Mouse clicks and STORE_TAB_MSG_CLICK both end here. The tab does not check itself: m_checked
    // changes only through STORE_TAB_MSG_CHECK.
    void Click () {
        FrameNotifyParent(m_frameId, STORE_NOTIFY_DONE, 0, 0);
        FrameInvalidateContent(m_frameId);
        StorePlayClickSound();
    }
    void Recolor () {
        uint32_t color = TAB_COLOR_ENABLED;
        // Disabled is tested first, so a disabled tab under the mouse keeps the disabled colour.
        if (!FrameIsEnabledInherited(m_frameId))
            color = TAB_COLOR_DISABLED;
        else if (FrameIsMouseOver(m_frameId))
            color = TAB_COLOR_OVER;
        if (const FrameId text = FrameGetChild(m_frameId, TAB_CHILD_TEXT))
            FrameSendMsg(text, CTLTEXT_MSG_COLOR, &color, nullptr);
    }

    SmoothFollower m_pulse = {};
    uint32_t       m_pulsing = 0;
    uint32_t       m_checked = 0;
};

//===========================================================================
// Flying picture
//===========================================================================
class CStoreFlight : public UiCtlInstance {
public:
    // The flight is copied, so the caller's structure is not needed after creation. Without data
    // it stays all zero, and a zero file id makes StoreSetPicture return false and leave the image
    // empty.
    void OnCreate (void * data) override {
        const StorePictureFlight * flight = data ? *(const StorePictureFlight * const *)data : nullptr;
        if (flight)
            m_flight = *flight;
        m_progress.smoothTime = FLIGHT_SMOOTH_S;
        m_progress.target = 1;
        const CtlImgCreateParam none = { nullptr };
        const FrameId image = FrameCreate(m_frameId, 0, FLIGHT_CHILD_IMAGE, CtlImgProc, (void *)&none, nullptr);
        StoreSetPicture(image, m_flight.fileId, { FLIGHT_SIZE, FLIGHT_SIZE });
        FrameSubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
        // Progress is still 0, so this puts the frame on the start rectangle before its first
        // step.
        Place();
    }
    void OnRenderElapsed (void * data) override {
        if (m_done || !data)
            return;
        UiSmoothDamp(&m_progress, ((const FrameMsgBeforeDraw *)data)->elapsed);
        Place();
        // Reaching 0.98 counts as arrival, without waiting for the follower to settle on 1. The
        // frame then stops moving, gives up its subscription and fades from 1 to 0 in a quarter of
        // a second; the flag has the fade destroy it, so nobody else needs to. m_done keeps this
        // from running twice.
        if (m_progress.value > FLIGHT_FADE_AT) {
            m_done = true;
            FrameUnsubscribeMsg(m_frameId, FRAME_MSG_BEFORE_DRAW);
            FrameFade(m_frameId, 1, 0, FLIGHT_FADE_S, FRAME_FADE_FLAG_DESTROY);
        }
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, FLIGHT_CHILD_IMAGE), { 0, 0 }, { layout.width, layout.height });
    }

private:
    // Between the two rectangles, swung about a circle of half the size once over the
    // flight.
    void Place () {
        const float t = Clamp01(m_progress.value);
        const float w = m_flight.startW + (m_flight.endW - m_flight.startW) * t;
        const float h = m_flight.startH + (m_flight.endH - m_flight.startH) * t;
        const float angle = TWO_PI * t;
        // The swing is zero at both ends, as cos is 1 and sin is 0 there. At t = 0.25 it is half a
        // width left and half a height down; at t = 0.5 it is a full width left, so a picture 100
        // wide is 100 left of the straight line. It uses the current w and h, so it scales with
        // the picture.
        const float x = m_flight.startX + (m_flight.endX - m_flight.startX) * t + (std::cos(angle) - 1) * w * 0.5f;
        const float y = m_flight.startY + (m_flight.endY - m_flight.startY) * t + std::sin(angle) * h * 0.5f;
        FrameSetRect(m_frameId, { x, y }, { w, h });
    }

    StorePictureFlight m_flight = {};
    SmoothFollower     m_progress = {};
    bool               m_done = false;
};

//===========================================================================
// Small art button
//===========================================================================
class CStoreSmallArt : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // The parameter is used as a plain value: any non-zero one selects TEXT_SMALL_ON. The
        // choice is made once, at creation.
        const uintptr_t param = data ? *(const uintptr_t *)data : 0;
        const CtlTextCreateParam text = { TextFromId(param ? TEXT_SMALL_ON : TEXT_SMALL_OFF) };
        FrameCreate(m_frameId, CTLTEXT_STYLE_CENTER_H | CTLTEXT_STYLE_CENTER_V | 0x300, SMALL_CHILD_TEXT, CtlTextProc,
            (void *)&text, nullptr);
    }
    void OnPaint (void * data) override {
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        if (render.layers & 1)
            StoreAddArt(m_frameId, render.frame, STORE_ART_SMALL, SMALL_ART_DIMS, 0);
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        // The inverse of OnMeasure, so both must use the same margin: text of 60 x 14 measures as
        // 70 x 24, and laying out 70 x 24 gives the text 60 x 14 again.
        FrameSetRect(FrameGetChild(m_frameId, SMALL_CHILD_TEXT), { SMALL_ART_MARGIN, SMALL_ART_MARGIN },
            { layout.width - 2 * SMALL_ART_MARGIN, layout.height - 2 * SMALL_ART_MARGIN });
    }
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        const FrameSizeF text = StoreMeasure(FrameGetChild(m_frameId, SMALL_CHILD_TEXT));
        measure.answer->w = text.w + 2 * SMALL_ART_MARGIN;
        measure.answer->h = text.h + 2 * SMALL_ART_MARGIN;
    }
};

} // namespace

//===========================================================================
// Art and pictures
//===========================================================================
void StoreAddArt (FrameId frame, const FrameRectF & rect, uint32_t fileId, Coord2u dims, const Rect2u & region,
                  unsigned layer, HGrModel * out) {
    const ArtFile art(fileId);
    FrameContentAddArt(frame, rect, art.path, dims, region, ART_OP, ART_FLAGS, layer, out);
}

void StoreAddArt (FrameId frame, const FrameRectF & rect, uint32_t fileId, Coord2u dims, unsigned layer) {
    // The region is the whole sheet, from 0, 0 to its full dimensions.
    StoreAddArt(frame, rect, fileId, dims, { 0, 0, dims.x, dims.y }, layer);
}

FrameSizeF StoreMeasure (FrameId frame, float width) {
    // A null frame measures as 0 x 0, so callers can pass the result of a child lookup directly.
    FrameSizeF size = {};
    if (frame)
        FrameMeasure(frame, &size, { width, 0 });
    return size;
}

bool StoreIsImage (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    EGrFormat format;
    Coord2u dims;
    // Only success matters; the format and dimensions are read and dropped. A failure is logged
    // with the file id.
    if (GrImageReadFile(path, nullptr, nullptr, &format, &dims, nullptr))
        return true;
    LogMsg(2, "Store: picture %u is not an image", fileId);
    return false;
}

bool StoreSetPicture (FrameId image, uint32_t fileId, const FrameSizeF & size) {
    // Everything is checked before anything is created or sent, so a refused picture leaves the
    // image control as it was.
    if (!image || !fileId || !StoreIsImage(fileId))
        return false;
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    const uint32_t op = ART_OP;
    const uint32_t texFlags = PICTURE_TEX_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, PICTURE_MATERIAL_FLAGS, 0);
    // Our texture handle is released before the material is tested, so the failing path releases
    // it as well.
    GrTextureDestroy(texture);
    if (!material)
        return false;
    // The second member is the size as a fraction of 256 texels: a size of 256 gives 1, and 128
    // gives 0.5.
    CtlImgImage picture = { material, { size.w / PICTURE_TEXELS, size.h / PICTURE_TEXELS }, { 0, 0 }, size };
    FrameSendMsg(image, CTL_IMG_MSG_SET_IMAGE, &picture, nullptr);
    // The message has been handled by now, and our material handle is released; this relies on the
    // image control holding on to what it shows.
    GrMaterialDestroy(material);
    return true;
}

//===========================================================================
// Procedures
//===========================================================================
uint32_t StoreTabArtSet (uint32_t styles) {
    // The order of the tests is a priority, not numeric: with both the SET2 and SET1 styles the
    // answer is 2. No set style at all gives 0, the same as SET0.
    if (styles & STORE_TAB_STYLE_SET0)
        return 0;
    if (styles & STORE_TAB_STYLE_SET4)
        return 4;
    if (styles & STORE_TAB_STYLE_SET2)
        return 2;
    if (styles & STORE_TAB_STYLE_SET1)
        return 1;
    if (styles & STORE_TAB_STYLE_SET3)
        return 3;
    return 0;
}

uint32_t StoreTabButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStoreTab>(hdr, data, result);
}

uint32_t StoreFlyingPictureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStoreFlight>(hdr, data, result);
}

uint32_t StoreSmallArtProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CStoreSmallArt>(hdr, data, result);
}

uint32_t StoreBorderArtProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_INSETS:
            // The margin is added to what the insets already hold, and it applies even without
            // BORDER_STYLE_DRAWN, so content keeps its place whether or not the border is drawn.
            if (result) {
                FrameRectF & insets = *(FrameRectF *)result;
                insets.x0 += BORDER_MARGIN;
                insets.y0 += BORDER_MARGIN;
                insets.x1 += BORDER_MARGIN;
                insets.y1 += BORDER_MARGIN;
            }
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if ((render.layers & 1) && (hdr.styles & BORDER_STYLE_DRAWN)) {
                // Bit 0 of the class flags chooses between two consecutive file ids.
                const ArtFile art(STORE_ART_BORDER_FIRST + (hdr.classFlags & 1));
                FrameContentAddArtRect(hdr.frameId, render.frame, BORDER_SLICES, art.path, BORDER_ART_DIMS, ART_OP,
                    ART_FLAGS, 0, nullptr);
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t StoreHighlightArtProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_MOUSE_OVER:
            // The highlight depends on the mouse, so the content must be rebuilt when that
            // changes; otherwise the old picture would stay.
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if ((render.layers & 1) && (hdr.styles & HIGHLIGHT_STYLE) && FrameIsMouseOver(hdr.frameId)) {
                // The art reaches 4 beyond the frame on each side: a 100 x 40 frame gets a
                // rectangle from -4, -4 to 104, 44.
                const FrameRectF grown = { -HIGHLIGHT_OVERHANG, -HIGHLIGHT_OVERHANG, render.width + HIGHLIGHT_OVERHANG,
                    render.height + HIGHLIGHT_OVERHANG };
                const ArtFile art(STORE_ART_HIGHLIGHT);
                FrameContentAddArtScaled(hdr.frameId, grown, art.path, HIGHLIGHT_DIMS, ART_OP, ART_FLAGS, 0, nullptr);
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
