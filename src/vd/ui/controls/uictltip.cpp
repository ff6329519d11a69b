// The tip box and tip button, the drop list with its open list, the selection list and
// the border classes (see uictl.h).
#include "vd/ui/controls/uictl.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/ui/controls/uictllocal.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uiart.h"

namespace {

//===========================================================================
// Tip box
//===========================================================================
const uint32_t FILE_TIP                = 143005;    // 32 x 32
const uint32_t FILE_TIP_FILLED         = 284000;
const Coord2u  TIP_ART_DIMS            = { 32, 32 };
const unsigned TIP_LAYER_FILL          = 0;
const unsigned TIP_LAYER_ART           = 1;
const unsigned TIP_LAYER_CLOSE         = 2;
const float    TIP_FILL_INSET          = 2;
const FrameRectF TIP_INSETS            = { 7, 9, 7, 9 };
// Replaces the usual top inset of 9 when there is a close square. It equals TIP_CLOSE_INNER, so
// the client begins just below the square.
const float    TIP_INSET_CLOSE_TOP     = 20;
// The close square: 16 x 16, 4 in from the top right corner.
const float    TIP_CLOSE_OUTER         = 4;
// The outer distance of 4 plus the 16 of the square. Painting and hit testing both use this pair,
// so the visible square and the clickable one stay the same.
const float    TIP_CLOSE_INNER         = 20;

// Shared by all tip boxes. It is driven by the class messages in UiCtlTipProc, not by the life of
// a single frame.
UiArtClassImageList s_closeImgList(UI_CTL_CLOSE_IMAGES);

//===========================================================================
// Tip button
//===========================================================================
const uint32_t TIPBTN_CHILD            = 0;
// Clears the low 12 bits of the tip button's styles before the child's own are added: 0x12345
// becomes 0x12000 and then 0x12280.
const uint32_t TIPBTN_STYLE_KEEP       = ~0xFFFu;
const uint32_t TIPBTN_STYLE_ADD        = 0x280;
// Set on both the outer frame and the button while enabled. When disabled, both get 0 instead.
const uint32_t TIPBTN_MOUSE            = 17;
const float    TIPBTN_INSET_REDUCTION  = 2;

//===========================================================================
// Drop list, its open list and the selection list
//===========================================================================
const uint32_t FILE_DROP_OPEN          = 134715;    // 128 x 32
const uint32_t FILE_DROP               = 134713;
const uint32_t FILE_DROP_DISABLED      = 300838;
const Coord2u  DROP_ART_DIMS           = { 128, 32 };
// These are offsets added to the corners by Inset, so the far sides need negative values to shrink
// the rect. The frame insets below are positive on every side.
const FrameRectF DROP_HOVER_INSET      = { 3, 3, -3, -3 };
const FrameRectF DROP_INSETS           = { 14, 9, 36, 11 };
// Names UiCtlDropListPopupProc as a part of the metrics handed over on CTL_DROPLIST_MSG_METRICS.
const CtlDropListMetrics DROP_METRICS  = { UiCtlDropListPopupProc, 4, -4, 5, -5 };
const uint32_t DROP_TEXT_DRAW_ADD      = 4;
const uint32_t DROP_TEXT_ALIGN_ADD     = 0x10;
const uint32_t DROP_TEXT_COLOR         = 0xFFFFFFFF;
const uint32_t DROP_TEXT_DIM           = 0xFFA0A0A0;

const uint32_t FILE_DROP_POPUP         = 134714;    // 32 x 32
const Coord2u  POPUP_ART_DIMS          = { 32, 32 };
const FrameRectF POPUP_INSETS          = { 4, 4, 4, 2 };

const uint32_t LIST_PART_SELECTED      = 1;
// Offsets for Inset that grow the rect: 3 to the left, 5 to the right and 1 above and below. A 100
// x 20 row gets a 108 x 22 highlight.
const FrameRectF LIST_HIGHLIGHT_WIDEN  = { -3, -1, 5, 1 };
// The spinner dresses the scroll bar, placed by the game's borders and gaps.
const CtlListMetrics LIST_METRICS      = { UiCtlSpinnerProc, 4, 2, 4, 2, 2, 2 };
const uint32_t LIST_TEXT_ALIGN_ADD     = 0x10;
const uint32_t LIST_TEXT_COLOR         = 0xFFF0F0F0;
const uint32_t LIST_TEXT_DISABLED      = 0xFFA0A0A0;
const uint32_t LIST_TEXT_SELECTED      = 0xFFFFEAB8;

//===========================================================================
// Borders
//===========================================================================
const uint32_t BORDER_RENDER_OVERLAY   = 0x200;     // layer 9
const uint32_t BORDER_RENDER_BASE      = 0x01;      // layer 0
const Coord2u  BORDER_ART_DIMS         = { 32, 32 };
const uint32_t BORDER_TINT             = 0x80FFFFFF;
const FrameRectF BORDER_INSETS_PANEL   = { 4, 9, 4, 10 };
const FrameRectF BORDER_INSETS         = { 6, 4, 6, 4 };

// In the order they are tried: the first whose flag is set wins.
const struct BorderRow {
    // Tested against the frame's class flags. In each row the render flag must be the bit of the
    // layer given last, 0x200 for 9 and 0x01 for 0, because one gates the drawing and the other
    // receives it.
    uint32_t       classFlag;
    UiCtlBorderArt art;
} s_borders[] = {
    { UI_CTLBORDER_OVERLAY, { BORDER_RENDER_OVERLAY, 144524, 7, 9 } },
    { UI_CTLBORDER_PANEL,   { BORDER_RENDER_BASE, 156340, 4, 0 } },
    { UI_CTLBORDER_INSET,   { BORDER_RENDER_BASE, 134696, 7, 0 } },
    { UI_CTLBORDER_RAISED,  { BORDER_RENDER_BASE, 134697, 7, 0 } },
    { UI_CTLBORDER_GLOW,    { BORDER_RENDER_BASE, 191395, 7, 0 } },
};
// The fallback when none of the flags in the table is set.
const UiCtlBorderArt BORDER_PLAIN = { BORDER_RENDER_BASE, 134698, 7, 0 };

// Adds the offsets corner by corner, so the signs decide whether a side moves in or out. Nothing
// stops a small rect from turning inside out.
FrameRectF Inset (const FrameRectF & rect, const FrameRectF & by) {
    return { rect.x0 + by.x0, rect.y0 + by.y0, rect.x1 + by.x1, rect.y1 + by.y1 };
}

// Paints fill, art and close image on layers 0, 1 and 2. Each part is skipped unless its layer is
// in the mask, so a change to the close image can be redrawn alone.
void TipPaint (const FrameMsgHdr & hdr, const FrameRenderMsg & render) {
    const uint32_t color = UiCtlParamColor(hdr);
    const FrameRectF & r = render.frame;
    // A colour whose top byte is zero means no fill, whatever its other bytes hold. UiCtlTipArt
    // makes the same test, so fill and art agree.
    if ((render.layers & (1u << TIP_LAYER_FILL)) && (color >> 24)) {
        const FrameRectF fill = { r.x0 + TIP_FILL_INSET, r.y0 + TIP_FILL_INSET, r.x1 - TIP_FILL_INSET,
                                  r.y1 - TIP_FILL_INSET };
        FrameContentAddColor({ hdr.frameId, fill, 0, color, TIP_LAYER_FILL, nullptr });
    }
    if (render.layers & (1u << TIP_LAYER_ART))
        UiCtlAddArt(hdr.frameId, r, UiCtlTipArt(color), TIP_ART_DIMS, TIP_LAYER_ART, nullptr);
    // For a frame from 0, 0 to 200, 100 the square runs from 180, 80 to 196, 96. The hit test in
    // UiCtlTipProc must cover the same area.
    if ((render.layers & (1u << TIP_LAYER_CLOSE)) && (hdr.classFlags & UI_CTLTIP_CLOSE))
        UiCtlDrawCloseImage(hdr.frameId, { r.x1 - TIP_CLOSE_INNER, r.y1 - TIP_CLOSE_INNER, r.x1 - TIP_CLOSE_OUTER,
            r.y1 - TIP_CLOSE_OUTER }, render, TIP_LAYER_CLOSE, s_closeImgList);
}

// Callers test the result for 0 before they use it, so a frame without its button is tolerated.
FrameId TipButton (FrameId frameId) {
    return FrameGetChild(frameId, TIPBTN_CHILD);
}

// Keeps the button's enabled state and the mouse flags of both frames in step.
void TipBtnEnable (FrameId frameId, bool enable) {
    const FrameId button = TipButton(frameId);
    if (button)
        FrameEnable(button, enable);
    const uint32_t set = enable ? TIPBTN_MOUSE : 0;
    FrameSetMouseFlags(frameId, set, FRAME_MOUSE_ALL);
    // A nonzero id only shows that the button was there when it was looked up, so it is checked
    // again after the enable call.
    if (button && FrameIsValid(button))
        FrameSetMouseFlags(button, set, FRAME_MOUSE_ALL);
}

} // namespace

//===========================================================================
// Tip box
//===========================================================================
uint32_t UiCtlTipArt (uint32_t color) {
    // 0x00FFFFFF gives the plain art, 0x80000000 the filled one.
    return (color >> 24) ? FILE_TIP_FILLED : FILE_TIP;
}

// Handles the look, insets and close square of the box. Cases that break go on to FrameDefProc,
// while those that return 0 end here.
uint32_t UiCtlTipProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        // The image list must see both messages, register and shutdown, to follow the life of the
        // class.
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            s_closeImgList.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_RENDER:
            TipPaint(hdr, *(const FrameRenderMsg *)data);
            break;
        case FRAME_MSG_INSETS: {
            FrameRectF insets = TIP_INSETS;
            if (hdr.classFlags & UI_CTLTIP_CLOSE)
                insets.y1 = TIP_INSET_CLOSE_TOP;
            *(FrameRectF *)result = insets;
            return 0;
        }
        case FRAME_MSG_HIT_FRAME: {
            // Without the close flag there is no square to hit, so the base alone decides.
            if (!(hdr.classFlags & UI_CTLTIP_CLOSE))
                break;
            const FrameMsgHit & hit = *(const FrameMsgHit *)data;
            const float w = hit.width, h = hit.height;
            // The near edges count and the far ones do not. In a frame 200 wide, x from 180 up to
            // but not including 196 is a hit.
            if (w - TIP_CLOSE_INNER <= hit.x && hit.x < w - TIP_CLOSE_OUTER && h - TIP_CLOSE_INNER <= hit.y
                && hit.y < h - TIP_CLOSE_OUTER)
                *hit.answer = FRAME_NC_CLOSE;
            break;
        }
        case FRAME_MSG_MOUSE_TRACK:
            // Only a change in the tracking of the close part matters here, and only its layer is
            // redrawn. Fill and art stay as they are.
            if (((const FrameNonclientMsg *)data)->changed & (1u << FRAME_NC_CLOSE))
                FrameInvalidateLayers(hdr.frameId, 1u << TIP_LAYER_CLOSE);
            break;
        case UI_CTL_MSG_SET_COLOR:
            // TipPaint reads this colour back through UiCtlParamColor, and its top byte then
            // selects both the fill and the art.
            UiCtlSetParamColor(hdr, data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Tip button
//===========================================================================
uint32_t UiCtlTipBtnProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // This test comes before the switch, so messages in this range go to the button and do not
    // reach UiCtlTipProc from here. Without a button the answer is 0.
    if (hdr.msgId >= FRAME_MSG_EX) {
        // The button's own messages: the tip box around it has none.
        const FrameId button = TipButton(hdr.frameId);
        return button ? FrameSendMsg(button, hdr.msgId, data, result) : 0;
    }
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlTipProc;
            return 0;
        case FRAME_MSG_CREATE: {
            // The create data points to the label pointer, so it is read through once. Null data
            // gives a null label.
            void * label = data ? *(void **)data : nullptr;
            const FrameId button = FrameCreate(hdr.frameId, (hdr.styles & TIPBTN_STYLE_KEEP) | TIPBTN_STYLE_ADD,
                TIPBTN_CHILD, UiCtlBtnProc, label, nullptr);
            FrameSetClassFlags(button, UiCtlBtnProc, UI_CTLBTN_FLAT, 0);
            break;
        }
        case FRAME_MSG_ENABLED:
            // The new state is carried by the pointer: null means disabled, anything else enabled.
            TipBtnEnable(hdr.frameId, data != nullptr);
            break;
        case FRAME_MSG_INSETS: {
            // The tip box's insets are fetched first and then cut by 2 on each side: 7, 9, 7, 9
            // becomes 5, 7, 5, 7.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            FrameRectF & insets = *(FrameRectF *)result;
            insets = { insets.x0 - TIPBTN_INSET_REDUCTION, insets.y0 - TIPBTN_INSET_REDUCTION,
                       insets.x1 - TIPBTN_INSET_REDUCTION, insets.y1 - TIPBTN_INSET_REDUCTION };
            return answer;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            // The button's parent is this frame, so its notifications have to be repeated for the
            // outer parent to get them. Lower ids are left to the base.
            if (notify.notifyId >= FRAME_NOTIFY_EX)
                FrameNotifyParent(hdr.frameId, notify.notifyId, notify.value1, notify.value2);
            // The parent may destroy this frame while it handles the notification, so the frame
            // must be checked before the message goes on to FrameDefProc.
            if (!FrameIsValid(hdr.frameId))
                return 0;
            break;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // The size asked for is the button's own, within the same width and height limits. If
            // there is no button, the answer is left as it was.
            if (const FrameId button = TipButton(hdr.frameId))
                FrameMeasure(button, measure.answer, { measure.width, measure.height });
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Drop list and its open list
//===========================================================================
uint32_t UiCtlDropListArt (bool open, bool enabled) {
    // Open wins over disabled, so the enabled flag only matters while the list is closed.
    if (open)
        return FILE_DROP_OPEN;
    return enabled ? FILE_DROP : FILE_DROP_DISABLED;
}

// Gives CtlDropListProc the game's art, insets and text colours. The art is chosen afresh from the
// open and enabled states each time the content is built.
uint32_t UiCtlDropListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDropListProc;
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Only selector 0 is the field itself. Other content is left to the base.
            if (content.selector != 0)
                break;
            // The art is the whole field; the insets only keep the text off its border and
            // its arrow. Over the client alone it would be a bar thinner than the text.
            FrameSizeF size;
            FrameGetRects(hdr.frameId, nullptr, &size, nullptr, nullptr);
            const FrameRectF whole = { 0, 0, size.w, size.h };
            UiCtlAddArt(hdr.frameId, whole, UiCtlDropListArt(CtlDropListIsOpen(hdr.frameId),
                FrameIsEnabled(hdr.frameId)), DROP_ART_DIMS, content.layer, content.out);
            // Added after the art on the same layer. On a 100 x 24 field the hover covers 3, 3 to
            // 97, 21.
            if (FrameIsMouseOver(hdr.frameId))
                UiCtlAddHover(hdr.frameId, Inset(whole, DROP_HOVER_INSET), content.layer);
            return 0;
        }
        case FRAME_MSG_ENABLED:
        case FRAME_MSG_MOUSE_OVER:
            // The art, the hover and the text colour depend on these two states, so the content
            // has to be rebuilt when either changes. The base still gets the message.
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = DROP_INSETS;
            return 0;
        case CTL_DROPLIST_MSG_METRICS:
            *(CtlDropListMetrics *)data = DROP_METRICS;
            break;
        case CTL_DROPLIST_MSG_DRAW_TEXT:
            UiCtlAddLabel(hdr.frameId, *(const FrameTextDrawMsg *)data, DROP_TEXT_ALIGN_ADD, DROP_TEXT_DRAW_ADD,
                FrameIsEnabled(hdr.frameId) ? DROP_TEXT_COLOR : DROP_TEXT_DIM);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Changes only the background and insets of UiCtlListProc, which in turn builds on CtlListProc.
// Highlight, metrics and row text therefore come from the selection list, and a change there shows
// in open drop lists too.
uint32_t UiCtlDropListPopupProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlListProc;
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Other selectors must go on, because UiCtlListProc draws the selected row's highlight
            // from the same message.
            if (content.selector != 0)
                break;
            UiCtlAddArt(hdr.frameId, content.rect, FILE_DROP_POPUP, POPUP_ART_DIMS, content.layer, content.out);
            return 0;
        }
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = POPUP_INSETS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Selection list
//===========================================================================
uint32_t UiCtlListProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlListProc;
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Only the selected part is drawn here, and the base keeps the rest.
            if (content.selector != LIST_PART_SELECTED)
                break;
            UiArtDrawHighlight(hdr.frameId, Inset(content.rect, LIST_HIGHLIGHT_WIDEN), content.layer, true, false,
                content.out);
            return 0;
        }
        case CTL_LIST_MSG_METRICS:
            *(CtlListMetrics *)data = LIST_METRICS;
            return 0;
        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
            // The three messages differ only in colour. The last branch needs no test, because the
            // case labels leave only the selected message.
            const uint32_t color = hdr.msgId == CTL_LIST_MSG_DRAW_TEXT ? LIST_TEXT_COLOR
                : hdr.msgId == CTL_LIST_MSG_DRAW_TEXT_DISABLED ? LIST_TEXT_DISABLED : LIST_TEXT_SELECTED;
            UiCtlAddLabel(hdr.frameId, *(const FrameTextDrawMsg *)data, LIST_TEXT_ALIGN_ADD, 0, color);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Borders
//===========================================================================
UiCtlBorderArt UiCtlBorderGetArt (uint32_t classFlags) {
    // With both the panel and raised flags set, the panel row comes first and its art 156340 is
    // returned. Reordering the table changes such results.
    for (const BorderRow & row : s_borders) {
        if (classFlags & row.classFlag)
            return row.art;
    }
    return BORDER_PLAIN;
}

uint32_t UiCtlBorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            const UiCtlBorderArt art = UiCtlBorderGetArt(hdr.classFlags);
            // The overlay border waits for layer 9 and the others for layer 0, so a pass without
            // the right layer adds no art.
            if (!(render.layers & art.renderFlag))
                break;
            // The model is asked for only when the border is tinted. Otherwise it stays null and
            // the tint step is skipped.
            HGrModel model = nullptr;
            UiCtlAddArt(hdr.frameId, render.frame, art.art, BORDER_ART_DIMS, art.layer,
                (hdr.classFlags & UI_CTLBORDER_TINTED) ? &model : nullptr, art.blend);
            if (model) {
                // The tint is white with a top byte of 0x80. The handle received here must be
                // closed once the colour is set.
                GrModelSetColor(model, BORDER_TINT);
                HandleClose((HHandle)model);
            }
            break;
        }
        case FRAME_MSG_INSETS:
            // An overlay border sets no insets of its own and leaves them to the base. This test
            // precedes the panel one, as in the table, so overlay wins when both flags are set.
            if (hdr.classFlags & UI_CTLBORDER_OVERLAY)
                break;
            *(FrameRectF *)result = (hdr.classFlags & UI_CTLBORDER_PANEL) ? BORDER_INSETS_PANEL : BORDER_INSETS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
