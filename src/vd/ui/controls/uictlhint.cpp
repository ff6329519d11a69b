// The hint box, gap, group header, shy text, slider and spinner (see uictlsmall.h).
#include "vd/ui/controls/uictlsmall.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictllocal.h"
#include "vd/ui/uiart.h"

namespace {

//===========================================================================
// Hint box
//===========================================================================
const uint32_t FILE_HINT_WARNING      = 151819;     // 32 x 32
const uint32_t FILE_HINT_SECOND       = 344369;
const uint32_t FILE_HINT              = 151817;
const Coord2u  HINT_ART_DIMS          = { 32, 32 };
const unsigned HINT_LAYER_ART         = 1;
const unsigned HINT_LAYER_CLOSE       = 2;
// Order is left, bottom, right, top: y grows upwards here, so y1 is the top inset.
const FrameRectF HINT_INSETS          = { 10, 12, 10, 12 };
// Equals the distance from the top edge to the bottom of the close square, so the content begins
// right below the button.
const float    HINT_INSET_CLOSE_TOP   = 26;
// The close square from the top right corner: {w - 18, h - 26, w - 2, h - 10}.
const FrameRectF HINT_CLOSE_FROM_CORNER = { -18, -26, -2, -10 };

// The close button's two 16 x 16 images of art 32 x 16; the second and the warning hint
// share the other art.
constexpr UiArtImages HINT_CLOSE_IMAGES = { 151818, GR_FORMAT_DXT3, UI_CTL_ART_OP, UI_CTL_IMAGE_ARG, { 16, 16 },
                                            { 32, 16 }, 2 };
constexpr UiArtImages HINT_CLOSE_OTHER_IMAGES = { 151820, GR_FORMAT_DXT3, UI_CTL_ART_OP, UI_CTL_IMAGE_ARG, { 16, 16 },
                                                  { 32, 16 }, 2 };

// The three lists are filled and released by the class messages in UiCtlHintProc. Each has its own
// object, even where two share the same art.
UiArtClassImageList s_closeStandardImgList(HINT_CLOSE_IMAGES);
UiArtClassImageList s_closeSecondImgList(HINT_CLOSE_OTHER_IMAGES);
UiArtClassImageList s_closeWarningImgList(HINT_CLOSE_OTHER_IMAGES);

//===========================================================================
// Gap
//===========================================================================
const uint32_t FILE_GAP_FRAMED        = 294789;     // 32 x 16
const Coord2u  GAP_FRAMED_DIMS        = { 32, 16 };
const FrameRectF GAP_FRAMED_BORDERS   = { 5, 0, 5, 0 };
// How far the framed art reaches past the two ends of the gap, measured along the line's length.
const float    GAP_FRAMED_WIDEN_LEFT  = 7;
const float    GAP_FRAMED_WIDEN_RIGHT = 8;
const uint32_t FILE_GAP_LIGHT         = 329728;     // 32 x 1
const uint32_t FILE_GAP               = 143760;
const Coord2u  GAP_LINE_DIMS          = { 32, 1 };
const unsigned GAP_LAYER              = 0;
// Thickness of a framed gap before pixel scaling; a plain line has 1.
const float    GAP_FRAMED_PIXELS      = 12;

//===========================================================================
// Group header
//===========================================================================
const uint32_t GROUP_NAME_STYLES      = 0xA0000;
const uint32_t GROUP_NAME_COLOR       = 0xFFFFEAB8;
const uint32_t GROUP_NAME_HOVER       = 0xFFFFF5DF;
const uint32_t GROUP_NAME_DRAW_FLAGS  = 16;
const unsigned GROUP_NAME_TEXT_STYLE  = 8;
const unsigned GROUP_NAME_CHARS       = 256;

//===========================================================================
// Shy text
//===========================================================================
const float    SHY_OPAQUE             = 1.0f;
const float    SHY_FADED              = 0.2f;
// The names follow the mouse, not the opacity: this is the time to become faint when the mouse
// enters, the next one the time to return to full opacity.
const float    SHY_FADE_IN_S          = 0.2f;
const float    SHY_FADE_OUT_S         = 0.6f;
// A separate marker for "no sibling", so child code 0 can still be watched.
const uint32_t SHY_NONE               = 0xFFFFFFFF;

//===========================================================================
// Slider and spinner
//===========================================================================
const uint32_t FILE_SLIDER_TRACK      = 134729;     // 32 x 16
const uint32_t FILE_SLIDER_TRACK_OFF  = 205451;
const uint32_t FILE_SLIDER_KNOB       = 134730;     // 32 x 32
const uint32_t FILE_SLIDER_KNOB_OFF   = 205452;
const Coord2u  SLIDER_TRACK_DIMS      = { 32, 16 };
const Coord2u  SLIDER_KNOB_DIMS       = { 32, 32 };
const CtlSliderMetrics SLIDER_METRICS = { 16, 32, 32 };

// Normal and second art (frame style 0x2000).
const uint32_t FILE_SPIN_TRACK[2]     = { 134725, 134726 };     // 16 x 16
const uint32_t FILE_SPIN_THUMB[2]     = { 134727, 134728 };
const Coord2u  SPIN_ART_DIMS          = { 16, 16 };
const uint32_t SPIN_STYLE_SECOND      = 0x2000;
const CtlScrollMetrics SPIN_METRICS   = { 16, 16 };

// The arrows: four 16 x 16 images of art 64 x 16.
constexpr UiArtImages SPIN_ARROWS = { 134723, GR_FORMAT_DXT3, UI_CTL_ART_OP, UI_CTL_IMAGE_ARG, { 16, 16 }, { 64, 16 },
                                      4 };
constexpr UiArtImages SPIN_ARROWS_SECOND = { 134724, GR_FORMAT_DXT3, UI_CTL_ART_OP, UI_CTL_IMAGE_ARG, { 16, 16 },
                                             { 64, 16 }, 4 };
// Indexed like FILE_SPIN_TRACK and FILE_SPIN_THUMB: 0 is the normal set, 1 the one chosen by
// SPIN_STYLE_SECOND.
UiArtClassImageList s_spinArrows[2] = { SPIN_ARROWS, SPIN_ARROWS_SECOND };

// Warning wins when both flags are set. UiCtlHintArt tests in the same order, which keeps the
// button matched to its box.
HFrameImageList HintCloseList (uint32_t classFlags) {
    if (classFlags & UI_CTLHINT_WARNING)
        return s_closeWarningImgList;
    return (classFlags & UI_CTLHINT_SECOND) ? s_closeSecondImgList : s_closeStandardImgList;
}

// Shared by painting and hit testing so that the drawn and the clickable square agree. For a box
// of 200 x 100 it gives {182, 74, 198, 90}, the 16 x 16 of the images. Painting passes the frame's
// top right corner and hit testing its width and height, which are the same as long as the frame
// starts at 0, 0.
FrameRectF HintCloseRect (float w, float h) {
    const FrameRectF & c = HINT_CLOSE_FROM_CORNER;
    return { w + c.x0, h + c.y0, w + c.x1, h + c.y1 };
}

void HintPaint (const FrameMsgHdr & hdr, const FrameRenderMsg & render) {
    const FrameRectF & r = render.frame;
    // Only layers whose bit is set are being rebuilt. Art and close button sit on separate layers
    // so that a hover change can redraw the button alone.
    if (render.layers & (1u << HINT_LAYER_ART))
        UiCtlAddArt(hdr.frameId, r, UiCtlHintArt(hdr.classFlags), HINT_ART_DIMS, HINT_LAYER_ART, nullptr);
    if (!(render.layers & (1u << HINT_LAYER_CLOSE)) || !(hdr.classFlags & UI_CTLHINT_CLOSE))
        return;
    const HFrameImageList list = HintCloseList(hdr.classFlags);
    // Either tracking or a click on the button is enough for the second image.
    const bool hot = render.trackElement == FRAME_NC_CLOSE || render.clickElement == FRAME_NC_CLOSE;
    if (list)
        FrameContentAddImage(hdr.frameId, list, hot ? 1 : 0, HintCloseRect(r.x1, r.y1), HINT_LAYER_CLOSE, nullptr);
}

void GapPaint (const FrameMsgHdr & hdr, const FrameRenderMsg & render) {
    ASSERT(render.frame.x0 <= render.frame.x1 && render.frame.y0 <= render.frame.y1 && "MathRectIsValid(rect)");
    const bool vertical = (hdr.styles & UI_CTLGAP_STYLE_VERTICAL) != 0;
    // A vertical line is laid out as the horizontal one and given a quarter turn back.
    const FrameRectF & r = render.frame;
    const FrameRectF rect = vertical ? FrameRectF{ r.y0, -r.x1, r.y1, -r.x0 } : r;
    // Stays null for a horizontal gap, since the calls below get a place to store the model only
    // when it must be turned.
    HGrModel model = nullptr;
    if (hdr.styles & UI_CTLGAP_STYLE_FRAMED) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(FILE_GAP_FRAMED, path);
        // Widening is done on the laid-out line, so it works along the length in both directions:
        // a vertical gap 100 high gets art from -7 to 108 in y after the turn.
        const FrameRectF wide = { rect.x0 - GAP_FRAMED_WIDEN_LEFT, rect.y0, rect.x1 + GAP_FRAMED_WIDEN_RIGHT, rect.y1 };
        FrameContentAddArtRect(hdr.frameId, wide, GAP_FRAMED_BORDERS, path, GAP_FRAMED_DIMS, UI_CTL_ART_OP, 0,
            GAP_LAYER, vertical ? &model : nullptr);
    }
    else
        UiCtlAddArtRegion(hdr.frameId, rect, (hdr.styles & UI_CTLGAP_STYLE_LIGHT) ? FILE_GAP_LIGHT : FILE_GAP,
            GAP_LINE_DIMS, nullptr, GAP_LAYER, vertical ? &model : nullptr);
    if (model) {
        // The rows map (x, y) to (-y, x), which undoes the swap above: corner (0, -1) goes to (1,
        // 0) and (100, 0) to (0, 100), the corners of {0, 0, 1, 100}.
        static const float ROW0[4] = { 0, -1, 0, 0 };
        static const float ROW1[4] = { 1, 0, 0, 0 };
        static const float ROW2[4] = { 0, 0, 1, 0 };
        UiCtlTransformModel(model, ROW0, ROW1, ROW2);
        // The handle was given to this function by the art call, so it is closed here once the
        // turn is applied.
        HandleClose((HHandle)model);
    }
}

//===========================================================================
// Group header
//===========================================================================
class CGroupHeader : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        // Data points at the create parameter. It is handed on unchanged as the name button's own
        // parameter.
        const void * param = *(void * const *)data;
        const FrameId button = FrameCreate(m_frameId, 0, UI_CTLGROUP_CHILD_OPEN, UiCtlBtnExpandProc, nullptr,
            L"CheckOpen");
        const FrameId name = FrameCreate(m_frameId, GROUP_NAME_STYLES, UI_CTLGROUP_CHILD_NAME, CtlTextBtnProc,
            const_cast<void *>(param), L"TxtName");
        uint32_t color = GROUP_NAME_COLOR, hover = GROUP_NAME_HOVER;
        // The two colours are sent by address, whereas the draw flags travel in the pointer value
        // itself.
        FrameSendMsg(name, CTL_TEXTBTN_MSG_LINK_COLOR, &color, nullptr);
        FrameSendMsg(name, CTL_TEXTBTN_MSG_HOVER_COLOR, &hover, nullptr);
        FrameSendMsg(name, CTL_TEXTBTN_MSG_DRAW_FLAGS, (void *)(uintptr_t)GROUP_NAME_DRAW_FLAGS, nullptr);
        FrameSetTextStyle(name, GROUP_NAME_TEXT_STYLE);
        // Tested in one call; the result holds those of the two styles that are set, and both may
        // apply.
        const uint32_t styles = FrameTestStyles(m_frameId, UI_CTLGROUP_STYLE_NAME_NO_MOUSE | UI_CTLGROUP_STYLE_FIXED);
        if (styles & UI_CTLGROUP_STYLE_NAME_NO_MOUSE)
            FrameSetMouseFlags(name, 0, FRAME_MOUSE_ALL);
        // A fixed header only hides its expand button. The child still exists, so
        // UI_CTLGROUP_MSG_SET_OPEN and UI_CTLGROUP_MSG_IS_OPEN keep a target, while the user can
        // no longer toggle it.
        if (styles & UI_CTLGROUP_STYLE_FIXED) {
            FrameShow(button, false);
            FrameEnable(name, false);
        }
        FrameSetName(m_frameId, L"UiCtlGroupHeader");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == UI_CTLGROUP_CHILD_OPEN) {
            // The single place where the parent hears of opening and closing: value 1 for checked,
            // 0 for unchecked. Other notifications of the button are dropped.
            if (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED)
                FrameNotifyParent(m_frameId, UI_CTLGROUP_NOTIFY_OPEN, notify.notifyId == CTLBTN_NOTIFY_CHECKED, 0);
        }
        else if (notify.childCode == UI_CTLGROUP_CHILD_NAME) {
            // A click on the name is turned into a click on the expand button instead of notifying
            // the parent directly. The button changes its own check state and its notification
            // comes back through the branch above, so state and report can't disagree.
            if (FrameNotifyIsClick(notify, 0)) {
                if (const FrameId button = FrameGetChild(m_frameId, UI_CTLGROUP_CHILD_OPEN))
                    FrameSendMsg(button, CTLBTN_MSG_CLICK, nullptr, nullptr);
            }
            else if (notify.notifyId == CTL_TEXTBTN_NOTIFY_DECODED)
                FrameNotifyParent(m_frameId, UI_CTLGROUP_NOTIFY_NAME, notify.value1, 0);
        }
    }
};

// Looks at messages ahead of the instance. True means the message is dealt with and *answer is the
// return value; false leaves it to CGroupHeader. Answers come from the children, so they need the
// frames made in OnCreate.
bool GroupHeaderPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    *answer = 0;
    switch (hdr.msgId) {
        // Taken as handled without filling in a base procedure, so the header has no base class.
        case FRAME_MSG_BASE_CLASS:
            return true;
        case UI_CTLGROUP_MSG_IS_OPEN:
            ASSERT(result && "isOpen");
            *(uint32_t *)result = 0;
            // The result was cleared first, so a header whose button gives no answer reads as
            // closed.
            FrameSendMsg(FrameGetChild(hdr.frameId, UI_CTLGROUP_CHILD_OPEN), CTLBTN_MSG_IS_CHECKED, nullptr, result);
            return true;
        case UI_CTLGROUP_MSG_GET_NAME: {
            ASSERT(result && "decodedName");
            // The text passes through a fixed buffer of 256 characters, so callers can't count on
            // longer names.
            wchar_t text[GROUP_NAME_CHARS];
            CtlTextBtnGetText(FrameGetChild(hdr.frameId, UI_CTLGROUP_CHILD_NAME), text, GROUP_NAME_CHARS);
            TArray<wchar_t> & out = *(TArray<wchar_t> *)result;
            // The count includes the terminator: a name of 6 characters stores 7, and the array
            // can be used as a plain string.
            out.Assign(text, StrLen(text) + 1);
            return true;
        }
        case UI_CTLGROUP_MSG_SET_OPEN:
            // Data goes to the button as it came and is the check state itself, not a pointer to
            // one.
            FrameSendMsg(FrameGetChild(hdr.frameId, UI_CTLGROUP_CHILD_OPEN), CTLBTN_MSG_SET_CHECKED, data, nullptr);
            return true;
        case UI_CTLGROUP_MSG_SET_NAME:
            ASSERT(data && "codedName");
            CtlTextBtnSetText(FrameGetChild(hdr.frameId, UI_CTLGROUP_CHILD_NAME), (const wchar_t *)data);
            return true;
        default:
            return false;
    }
}

//===========================================================================
// Shy text
//===========================================================================
class CShyText : public UiCtlInstance {
public:
    // The mouse moves over another frame, not this one, so the message has to be subscribed to.
    void OnCreate (void *) override { FrameSubscribeMsg(m_frameId, FRAME_MSG_MOUSE_FRAME); }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_MOUSE_FRAME:
                Update();
                // Leaves the switch rather than returning, so the base class sees the mouse
                // message too.
                break;
            case UI_CTLSHY_MSG_WATCH:
                m_watched = (uint32_t)(uintptr_t)data;
                // Checked at once, because the mouse may already be over the new sibling, or still
                // over the old one, with no further mouse message to come.
                Update();
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // The child code is looked up on each call and no frame id is kept, so the sibling may be
    // created late or go away. A missing sibling, or no frame under the mouse, counts as outside.
    bool MouseInside () const {
        if (m_watched == SHY_NONE)
            return false;
        const FrameId sibling = FrameGetChild(FrameGetParent(m_frameId), m_watched);
        const FrameId mouse = FrameGetMouseFrame();
        return sibling && mouse && FrameIsAncestor(sibling, mouse);
    }
    void Update () {
        const bool inside = MouseInside();
        // A fade starts only when the answer changes. Without this test every mouse message would
        // start it anew. Watching SHY_NONE while faint counts as leaving and brings the text back
        // to opaque.
        if (inside == m_inside)
            return;
        m_inside = inside;
        if (inside)
            FrameFade(m_frameId, SHY_OPAQUE, SHY_FADED, SHY_FADE_IN_S, 0);
        else
            FrameFade(m_frameId, SHY_FADED, SHY_OPAQUE, SHY_FADE_OUT_S, 0);
    }

    uint32_t m_watched = SHY_NONE;      // child code of the sibling
    bool     m_inside = false;
};

} // namespace

//===========================================================================
// Hint box
//===========================================================================
uint32_t UiCtlHintArt (uint32_t classFlags) {
    if (classFlags & UI_CTLHINT_WARNING)
        return FILE_HINT_WARNING;
    return (classFlags & UI_CTLHINT_SECOND) ? FILE_HINT_SECOND : FILE_HINT;
}

FrameRectF UiCtlHintInsets (uint32_t classFlags) {
    FrameRectF insets = HINT_INSETS;
    // Only the top inset grows, from 12 to 26; the sides and the bottom stay as they are.
    if (classFlags & UI_CTLHINT_CLOSE)
        insets.y1 = HINT_INSET_CLOSE_TOP;
    return insets;
}

uint32_t UiCtlHintProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            // One call serves both messages, with hdr telling which. All three lists are handled
            // whatever this class's flags are, since HintCloseList picks among them at paint time.
            UiArtClassImageListMsg(hdr, { &s_closeStandardImgList, &s_closeSecondImgList, &s_closeWarningImgList });
            return 0;
        case FRAME_MSG_RENDER:
            HintPaint(hdr, *(const FrameRenderMsg *)data);
            // Goes on to the default procedure after painting, unlike the insets, which are
            // answered here for good.
            break;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = UiCtlHintInsets(hdr.classFlags);
            return 0;
        case FRAME_MSG_HIT_FRAME: {
            if (!(hdr.classFlags & UI_CTLHINT_CLOSE))
                break;
            const FrameMsgHit & hit = *(const FrameMsgHit *)data;
            const FrameRectF close = HintCloseRect(hit.width, hit.height);
            // Left and bottom edges count, right and top do not: at width 200, x = 182 hits and x
            // = 198 misses. On a miss the answer is left untouched.
            if (close.x0 <= hit.x && hit.x < close.x1 && close.y0 <= hit.y && hit.y < close.y1)
                *hit.answer = FRAME_NC_CLOSE;
            break;
        }
        case FRAME_MSG_MOUSE_TRACK:
            // Redraws the close layer only when the button's own tracking state changed; HintPaint
            // then picks the hot or normal image.
            if (((const FrameNonclientMsg *)data)->changed & (1u << FRAME_NC_CLOSE))
                FrameInvalidateLayers(hdr.frameId, 1u << HINT_LAYER_CLOSE);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Gap
//===========================================================================
FrameRectF UiCtlGapInsets (uint32_t styles, float p) {
    if (styles & UI_CTLGAP_STYLE_FRAMED)
        return { 0, 0, 0, 0 };
    if (styles & UI_CTLGAP_STYLE_VERTICAL)
        return { 3 * p, 0, 3 * p, 0 };
    return { 0, 3 * p, 0, 4 * p };
}

// At p = 2 a framed gap is 24 thick and a plain one 2.
float UiCtlGapThickness (uint32_t styles, float p) {
    return (styles & UI_CTLGAP_STYLE_FRAMED) ? GAP_FRAMED_PIXELS * p : p;
}

// Stands alone: it names no base class and returns 0 throughout without calling the default
// procedure.
uint32_t UiCtlGapProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // A gap is decoration, so it gives up all its mouse flags.
            FrameSetMouseFlags(hdr.frameId, 0, FRAME_MOUSE_ALL);
            break;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & (1u << GAP_LAYER))
                GapPaint(hdr, render);
            break;
        }
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = UiCtlGapInsets(hdr.styles, FrameGetPixelScale());
            break;
        case FRAME_MSG_MEASURE: {
            FrameSizeF & size = *((const FrameMsgMeasure *)data)->answer;
            const float thickness = UiCtlGapThickness(hdr.styles, FrameGetPixelScale());
            // Only the thickness is written. The length along the line stays as the caller put it
            // in the answer.
            if (hdr.styles & UI_CTLGAP_STYLE_VERTICAL)
                size.w = thickness;
            else
                size.h = thickness;
            break;
        }
        default:
            break;
    }
    return 0;
}

//===========================================================================
// Group header
//===========================================================================
uint32_t UiCtlGroupHeaderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CGroupHeader, GroupHeaderPre>(hdr, data, result);
}

//===========================================================================
// Shy text
//===========================================================================
uint32_t UiCtlTextShyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // CtlTextProc is the base and does the text itself; CShyText adds just the fading.
    return UiCtlInstanceProc<CShyText, UiCtlBasePre<CtlTextProc>>(hdr, data, result);
}

//===========================================================================
// Slider
//===========================================================================
uint32_t UiCtlSliderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlSliderProc;
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Disabled state picks other art for both parts, which is why FRAME_MSG_ENABLED below
            // has to invalidate the content.
            const bool enabled = FrameIsEnabled(hdr.frameId);
            if (content.selector == CTL_SLIDER_PART_TRACK) {
                UiCtlAddArt(hdr.frameId, content.rect, enabled ? FILE_SLIDER_TRACK : FILE_SLIDER_TRACK_OFF,
                    SLIDER_TRACK_DIMS, content.layer, content.out);
                return 0;
            }
            if (content.selector == CTL_SLIDER_PART_THUMB) {
                UiCtlAddArtRegion(hdr.frameId, content.rect, enabled ? FILE_SLIDER_KNOB : FILE_SLIDER_KNOB_OFF,
                    SLIDER_KNOB_DIMS, nullptr, content.layer, content.out);
                return 0;
            }
            // Parts other than track and thumb are left to the base slider.
            break;
        }
        case FRAME_MSG_ENABLED:
            FrameInvalidateContent(hdr.frameId);
            break;
        // The slider's metrics go to result, while the spinner's further down go to data. The two
        // messages are not interchangeable.
        case CTL_SLIDER_MSG_METRICS:
            *(CtlSliderMetrics *)result = SLIDER_METRICS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Spinner
//===========================================================================
uint32_t UiCtlSpinnerArrowImage (uint32_t part, uint32_t pressed) {
    if (part == CTL_SCROLL_PART_END_ARROW)
        return pressed == CTL_SCROLL_END_ARROW ? 3 : 1;
    return pressed == CTL_SCROLL_START_ARROW ? 2 : 0;
}

uint32_t UiCtlSpinnerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlScrollProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            UiArtClassImageListMsg(hdr, { &s_spinArrows[0], &s_spinArrows[1] });
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // One index selects track, thumb and arrows together, so the style can't mix the two
            // sets.
            const unsigned set = (hdr.styles & SPIN_STYLE_SECOND) ? 1 : 0;
            switch (content.selector) {
                case CTL_SCROLL_PART_END_ARROW:
                case CTL_SCROLL_PART_START_ARROW: {
                    // Preset so that both arrows show as released if the message leaves it
                    // unwritten.
                    uint32_t pressed = CTL_SCROLL_NONE;
                    // Sent to this same frame. The switch has no case for it, so it passes through
                    // FrameDefProc towards the scroll base, which knows the pressed part.
                    FrameSendMsg(hdr.frameId, CTL_SCROLL_MSG_PRESSED, nullptr, &pressed);
                    if (s_spinArrows[set])
                        FrameContentAddImage(hdr.frameId, s_spinArrows[set],
                            UiCtlSpinnerArrowImage(content.selector, pressed), content.rect, content.layer,
                            content.out);
                    // Returns even when the list is empty and nothing was added, so the default
                    // procedure is not asked for an arrow.
                    return 0;
                }
                case CTL_SCROLL_PART_TRACK:
                    UiCtlAddArtRegion(hdr.frameId, content.rect, FILE_SPIN_TRACK[set], SPIN_ART_DIMS, nullptr, content.layer,
                        content.out);
                    return 0;
                case CTL_SCROLL_PART_THUMB:
                    UiCtlAddArt(hdr.frameId, content.rect, FILE_SPIN_THUMB[set], SPIN_ART_DIMS, content.layer,
                        content.out);
                    return 0;
                default:
                    break;
            }
            break;
        }
        // Here data is the place to write to, not an input.
        case CTL_SCROLL_MSG_METRICS:
            *(CtlScrollMetrics *)data = SPIN_METRICS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
