// The standard dialog, the game's buttons, views and title banners (see uictl.h).
#include "vd/ui/controls/uictl.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmodel.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictllocal.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uiart.h"

namespace {

//===========================================================================
// Standard dialog
//===========================================================================
const uint32_t FILE_DLG_TITLE          = 134731;    // 128 x 32
const uint32_t FILE_DLG_BODY           = 134712;
const uint32_t FILE_DLG_BODY_FILLED    = 158484;
const uint32_t FILE_DLG_BODY_GRIP_RIGHT  = 293020;
const uint32_t FILE_DLG_BODY_GRIP_BOTTOM = 293021;
const uint32_t FILE_DLG_BODY_GRIPS     = 134711;
const uint32_t FILE_DLG_UNTITLED       = 134710;
const Coord2u  DLG_ART_DIMS            = { 128, 128 };
const Coord2u  DLG_TITLE_DIMS          = { 128, 32 };
// Layers are numbered, and a render message carries a bit mask of them: layer n is wanted when bit
// 1u << n is set. DlgPaint tests that bit before adding anything, so a new layer here needs its
// own test there.
const unsigned DLG_LAYER_FILL          = 0;
const unsigned DLG_LAYER_ART           = 1;
const unsigned DLG_LAYER_CLOSE         = 2;
const unsigned DLG_LAYER_TITLE         = 3;
// The art reaches beyond the frame: 3 at the sides, 5 below and 12 above.
const FrameRectF DLG_ART_REACH         = { -3, -5, 3, 12 };
// The strip is measured down from the reached top, 12 above the frame, so the title art covers the
// frame's upper 20 units. That equals DLG_TITLE_HEIGHT; change one and the draggable band no
// longer matches the art.
const float    DLG_TITLE_STRIP         = 32;
// Added to the body rectangle, which already reaches past the frame. At the left that gives -3 +
// 10 = 7 units inside the frame, at the bottom -5 + 14 = 9; the zero lets the fill touch the title
// strip.
const FrameRectF DLG_FILL_INSET        = { 10, 14, -10, 0 };
const uint32_t DLG_TINT                = 0x50FFFFFF;
const float    DLG_TITLE_MARGIN        = 16;
const float    DLG_TITLE_HEIGHT        = 20;
// A titled close button covers 24 to 8 units from the right edge, so text ending at 28 stays 4
// units clear of it.
const float    DLG_TITLE_CLOSE_MARGIN  = 28;
const uint32_t DLG_TITLE_STYLE         = 20;
const uint32_t DLG_TITLE_DRAW_FLAGS    = 1;
const uint32_t DLG_TITLE_ALIGN         = 0x40;
const uint32_t DLG_TITLE_COLOR         = 0xFFDCDCDC;
const float    DLG_CLOSE_SIZE          = 16;
// Offsets from the frame's top right corner to the button's top right corner. A titled button lies
// 2 units below the frame's top; an untitled one rises 2 units above it.
const FramePointF DLG_CLOSE_TITLED     = { -8, -2 };
const FramePointF DLG_CLOSE_UNTITLED   = { -10, 2 };
// Thicknesses in the order left, bottom, right, top, all counted inward, unlike the signed edge
// offsets of DLG_ART_REACH.
const FrameRectF DLG_INSETS            = { 9, 10, 9, 3 };
const FrameRectF DLG_INNER_MARGINS     = { 5, 6, 5, 7 };
const float    DLG_INSET_TITLE         = 20;
const float    DLG_INSET_CLOSE_TOP     = 16;
const float    DLG_GRIP_WIDTH          = 28;
const float    DLG_GRIP_HEIGHT         = 24;

// Filled and emptied by the class messages that UiCtlDlgProc hands on; UiCtlDrawCloseImage tests
// it before use.
UiArtClassImageList s_imgList(UI_CTL_CLOSE_IMAGES);

//===========================================================================
// Buttons
//===========================================================================
const uint32_t FILE_BTN_FLAT_DISABLED  = 134707;
const uint32_t FILE_BTN_FLAT_ON        = 134708;
const uint32_t FILE_BTN_FLAT_OFF       = 134709;
const uint32_t FILE_BTN_LARGE_ON       = 195338;
const uint32_t FILE_BTN_LARGE_OFF      = 134702;
const uint32_t FILE_BTN_ON             = 134704;
const uint32_t FILE_BTN_OFF            = 134705;
const uint32_t FILE_BTN_DISABLED       = 134703;
const Coord2u  BTN_ART_DIMS            = { 32, 32 };
const FrameRectF BTN_INSETS            = { 10, 11, 10, 9 };
const FrameRectF BTN_INSETS_FLAT       = { 6, 5, 8, 6 };
// Checked or pushed: the label follows the pressed art.
const FrameRectF BTN_PRESSED           = { 1, -1, -1, 1 };
const FrameRectF BTN_PRESSED_FLAT      = { 0, -1, 0, 1 };
const float    BTN_MIN_WIDTH_100       = 100;
const float    BTN_MIN_WIDTH_120       = 120;
const uint32_t BTN_LABEL_ALIGN         = 0x40;
const unsigned BTN_LAYER_LABEL         = 6;
const uint32_t BTN_LABEL_COLOR         = 0xFFFFFFFF;
const uint32_t BTN_LABEL_DIM           = 0xFFA0A0A0;
const CtlBtnBoxMetrics BTN_BOX_METRICS = { 18, 18, 4 };

// Six 21 x 21 images of art 128 x 32.
UiArtClassImageList s_btnCheckImageList({ 134699, GR_FORMAT_DXT3, UI_CTL_ART_OP, UI_CTL_IMAGE_ARG, { 21, 21 },
                                          { 128, 32 }, 6 });

//===========================================================================
// Title banner
//===========================================================================
const uint32_t FILE_TITLE_BANNER       = 164469;    // 512 x 32
const Coord2u  TITLE_BANNER_DIMS       = { 512, 32 };
const unsigned TITLE_LAYER             = 2;
const uint32_t TITLE_TEXT_COLOR        = 0xFFFFFFFF;
const uint32_t TITLE_DRAW_FLAGS        = 16;
const unsigned TITLE_TEXT_STYLE        = 8;
const FrameRectF TITLE_INSETS          = { 12, 8, 12, 8 };

// Adds edge by edge, so it serves both for moving a rectangle's edges by signed offsets and for
// summing inset thicknesses.
FrameRectF Add (const FrameRectF & a, const FrameRectF & b) {
    return { a.x0 + b.x0, a.y0 + b.y0, a.x1 + b.x1, a.y1 + b.y1 };
}

// Half open: the lower edges belong to the rectangle and the upper ones don't, so a point on a
// border shared by two rectangles hits just one of them.
bool Inside (float x, float y, const FrameRectF & rect) {
    return rect.x0 <= x && x < rect.x1 && rect.y0 <= y && y < rect.y1;
}

bool HasCloseButton (uint32_t flags) {
    return (flags & UI_CTLDLG_CLOSE) != 0;
}

// Used by both DlgPaint and UiCtlDlgHitTest, which keeps the clickable square under the drawn
// image.
FramePointF CloseOffset (uint32_t flags) {
    return (flags & UI_CTLDLG_TITLE) ? DLG_CLOSE_TITLED : DLG_CLOSE_UNTITLED;
}

// The close button's image by the non-client elements: hovered, then pressed too.
uint32_t CloseImage (uint32_t clickElement, uint32_t trackElement) {
    // The pointer decides first: a button pressed and then left with the mouse still down shows
    // image 0 again, and image 2 returns when the pointer comes back.
    if (trackElement != FRAME_NC_CLOSE)
        return 0;
    return clickElement == FRAME_NC_CLOSE ? 2 : 1;
}

// Reads the preference on each call, so the answer can change during a dialog's life;
// DlgRegisterKey has to run again when it does.
bool DlgClosesOnKey (uint32_t flags) {
    return (flags & UI_CTLDLG_CLOSE) && !(flags & UI_CTLDLG_NO_ESCAPE) && !PrefGetFlag(UI_PREF_FLAG_DIALOG_NO_ESCAPE);
}

// Brings the key registration in line with the current flags and preference. It runs at creation
// and after each change of the preference, so the unregister branch can also meet a dialog that
// never had the key.
void DlgRegisterKey (const FrameMsgHdr & hdr) {
    if (DlgClosesOnKey(hdr.classFlags))
        FrameRegisterKey(hdr.frameId, FRAME_KEY_CODE_CANCEL, 0);
    else
        FrameUnregisterKey(hdr.frameId, FRAME_KEY_CODE_CANCEL, 0);
}

void DlgPaint (const FrameMsgHdr & hdr, const FrameRenderMsg & render) {
    // From here on use these flags and not hdr.classFlags: a grip alone must take the titled
    // branch.
    const uint32_t flags = UiCtlDlgFlags(hdr.classFlags);
    const uint32_t color = UiCtlParamColor(hdr);
    const uint32_t layers = render.layers;
    const FrameRectF & r = render.frame;
    const FrameRectF reach = Add(r, DLG_ART_REACH);
    if (flags & UI_CTLDLG_TITLE) {
        // Title and body share the edge at reach.y1 - 32. For a frame 100 high with its bottom at
        // 0, the title art spans 80 to 112 and the body -5 to 80.
        const FrameRectF title = { reach.x0, reach.y1 - DLG_TITLE_STRIP, reach.x1, reach.y1 };
        const FrameRectF body = { reach.x0, reach.y0, reach.x1, reach.y1 - DLG_TITLE_STRIP };
        if (layers & (1u << DLG_LAYER_ART))
            UiCtlAddArt(hdr.frameId, title, FILE_DLG_TITLE, DLG_TITLE_DIMS, DLG_LAYER_ART, nullptr);
        // The top byte is alpha. With zero alpha no fill is added, and UiCtlDlgBodyArt applies the
        // same test when it picks the body art, so the two must change together.
        if ((layers & (1u << DLG_LAYER_FILL)) && (color >> 24))
            FrameContentAddColor({ hdr.frameId, Add(body, DLG_FILL_INSET), 0, color, DLG_LAYER_FILL, nullptr });
        if (layers & (1u << DLG_LAYER_ART))
            UiCtlAddArt(hdr.frameId, body, UiCtlDlgBodyArt(flags, color), DLG_ART_DIMS, DLG_LAYER_ART, nullptr);
    }
    else if (layers & (1u << DLG_LAYER_ART)) {
        // The model is asked for only when it has to be tinted. The handle that comes back is
        // ours: it is closed once the colour is set, and it may still be null, in which case the
        // tint is skipped.
        HGrModel model = nullptr;
        UiCtlAddArt(hdr.frameId, reach, FILE_DLG_UNTITLED, DLG_ART_DIMS, DLG_LAYER_ART,
            (flags & UI_CTLDLG_TINTED) ? &model : nullptr);
        if (model) {
            GrModelSetColor(model, DLG_TINT);
            HandleClose((HHandle)model);
        }
    }

    if ((layers & (1u << DLG_LAYER_TITLE)) && (flags & UI_CTLDLG_TITLE)) {
        wchar_t text[UI_CTLDLG_TITLE_CHARS + 1];
        UiCtlDlgTitleText(FrameGetTitleText(hdr.frameId), FrameGetHotkeyText(hdr.frameId), text);
        // Only the right margin depends on the close button. In a frame 200 wide the text runs
        // from 16 to 172 with the button and to 184 without it.
        const float right = HasCloseButton(flags) ? DLG_TITLE_CLOSE_MARGIN : DLG_TITLE_MARGIN;
        const FrameRectF rect = { r.x0 + DLG_TITLE_MARGIN, r.y1 - DLG_TITLE_HEIGHT, r.x1 - right, r.y1 };
        if (text[0])
            FrameContentAddText(hdr.frameId, text, FRAME_TEXT_ALL, rect, DLG_TITLE_ALIGN, DLG_TITLE_STYLE,
                DLG_TITLE_DRAW_FLAGS, DLG_TITLE_COLOR, nullptr, nullptr, DLG_LAYER_TITLE);
    }

    if ((layers & (1u << DLG_LAYER_CLOSE)) && HasCloseButton(flags)) {
        const FramePointF offset = CloseOffset(flags);
        // Measured from the frame itself and not from the art's reach, because hit testing knows
        // only the frame's width and height.
        const float x1 = r.x1 + offset.x;
        const float y1 = r.y1 + offset.y;
        UiCtlDrawCloseImage(hdr.frameId, { x1 - DLG_CLOSE_SIZE, y1 - DLG_CLOSE_SIZE, x1, y1 }, render, DLG_LAYER_CLOSE,
            s_imgList);
    }
}

//===========================================================================
// Buttons
//===========================================================================
void BtnContent (const FrameMsgHdr & hdr, const FrameMsgContent & content) {
    // The state is asked for afresh on each rebuild and not kept here, so the engine control stays
    // its single owner.
    const bool enabled = FrameIsEnabled(hdr.frameId);
    const bool checked = UiCtlAnswers(hdr.frameId, CTLBTN_MSG_IS_CHECKED);
    const bool pushed = UiCtlAnswers(hdr.frameId, CTLBTN_MSG_IS_PUSHED);
    // Selector 0 is the background, and a button without the framed style adds nothing for it. The
    // other selectors that UiCtlBtnProc lets through get the check image.
    if (content.selector == 0) {
        if (!(hdr.styles & UI_CTLBTN_STYLE_FRAMED))
            return;
        // The art is the whole button; its insets only keep the label inside the art's
        // border. Drawn over the client alone it would be 14 units high in a button of
        // 34, shorter than its label.
        FrameSizeF size;
        FrameGetRects(hdr.frameId, nullptr, &size, nullptr, nullptr);
        const FrameRectF whole = { 0, 0, size.w, size.h };
        UiCtlAddArt(hdr.frameId, whole, UiCtlBtnBackgroundArt(hdr.classFlags, hdr.styles, enabled, checked || pushed),
            BTN_ART_DIMS, content.layer, content.out);
        if (FrameIsMouseOver(hdr.frameId))
            UiCtlAddHover(hdr.frameId, whole, content.layer);
        return;
    }
    // Without an image list the box is left out; the button goes on working.
    if (s_btnCheckImageList)
        FrameContentAddImage(hdr.frameId, s_btnCheckImageList, UiCtlBtnCheckImage(enabled, checked, pushed),
            content.rect, content.layer, content.out);
}

} // namespace

//===========================================================================
// Shared with the other control files
//===========================================================================
void UiCtlAddArt (FrameId frameId, const FrameRectF & rect, uint32_t fileId, Coord2u artDims, unsigned layer,
                  HGrModel * out, uint32_t op) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    FrameContentAddArtScaled(frameId, rect, path, artDims, op, 0, layer, out);
}

void UiCtlAddHover (FrameId frameId, const FrameRectF & rect, unsigned layer) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(UI_CTL_FILE_HOVER, path);
    FrameContentAddArt(frameId, rect, path, UI_CTL_HOVER_DIMS, { 0, 0, UI_CTL_HOVER_DIMS.x, UI_CTL_HOVER_DIMS.y },
        UI_CTL_HOVER_BLEND, UI_CTL_HOVER_FLAGS, layer, nullptr);
}

void UiCtlAddArtRegion (FrameId frameId, const FrameRectF & rect, uint32_t fileId, Coord2u artDims,
                        const Rect2u * region, unsigned layer, HGrModel * out) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    // A null region stands for the whole art.
    const Rect2u whole = { 0, 0, artDims.x, artDims.y };
    FrameContentAddArt(frameId, rect, path, artDims, region ? *region : whole, UI_CTL_ART_OP, 0, layer, out);
}

// Asks a control a yes or no question by message. The answer starts at 0, so a control that leaves
// it untouched counts as no.
bool UiCtlAnswers (FrameId frameId, uint32_t msgId) {
    uint32_t answer = 0;
    FrameSendMsg(frameId, msgId, nullptr, &answer);
    return answer != 0;
}

// For classes that only need a base: the base class question is answered here and goes no further,
// everything else takes the default path.
uint32_t UiCtlOverBase (FrameProc base, const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = base;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// The slot holds the colour itself, cast to a pointer, and must not be dereferenced as an address.
// A missing slot reads as 0, whose zero alpha means no fill.
uint32_t UiCtlParamColor (const FrameMsgHdr & hdr) {
    return hdr.param ? (uint32_t)(uintptr_t)*hdr.param : 0;
}

void UiCtlSetParamColor (const FrameMsgHdr & hdr, const void * data) {
    ASSERT(hdr.param && data);
    const uint32_t color = *(const uint32_t *)data;
    // Setting the same colour again costs nothing, so callers may send it as often as they like.
    if (color == UiCtlParamColor(hdr))
        return;
    *hdr.param = (void *)(uintptr_t)color;
    // The whole content is rebuilt, not just the fill layer, since a change between zero and
    // nonzero alpha can also change the body art.
    FrameInvalidateContent(hdr.frameId);
}

void UiCtlDrawCloseImage (FrameId frameId, const FrameRectF & rect, const FrameRenderMsg & render, unsigned layer,
                          HFrameImageList list) {
    if (list)
        FrameContentAddImage(frameId, list, CloseImage(render.clickElement, render.trackElement), rect, layer, nullptr);
}

// Text, rectangle and layout pointers come from the control's own draw record. Note that alignAdd
// is ORed in while drawAdd is added: a drawAdd bit already set in rec.drawFlags would carry into
// the next bit.
void UiCtlAddLabel (FrameId frameId, const FrameTextDrawMsg & rec, uint32_t alignAdd, uint32_t drawAdd, uint32_t color) {
    FrameContentAddText(frameId, rec.text, (unsigned)rec.length, rec.rect, rec.formatFlags | alignAdd,
        FRAME_TEXT_STYLE_DEFAULT, rec.drawFlags + drawAdd, color, (FrameTextParams *)rec.layout[0],
        (TArray<HGrModel> *)rec.layout[1], UI_CTL_LAYER_TEXT);
}

//===========================================================================
// Standard dialog
//===========================================================================
uint32_t UiCtlDlgFlags (uint32_t classFlags) {
    // Either grip brings the title bar with it: 0x08 becomes 0x48. Applying this twice changes
    // nothing, so functions here can call it on flags that were already widened.
    if (classFlags & (UI_CTLDLG_GRIP_RIGHT | UI_CTLDLG_GRIP_BOTTOM))
        classFlags |= UI_CTLDLG_TITLE;
    return classFlags;
}

uint32_t UiCtlDlgBodyArt (uint32_t classFlags, uint32_t color) {
    const uint32_t flags = UiCtlDlgFlags(classFlags);
    if (!(flags & UI_CTLDLG_TITLE))
        return FILE_DLG_UNTITLED;
    // Grips come before the fill: a dialog with a grip keeps its grip art whatever the colour, and
    // only a titled dialog without grips chooses between the filled and the plain body.
    switch (flags & (UI_CTLDLG_GRIP_RIGHT | UI_CTLDLG_GRIP_BOTTOM)) {
        case UI_CTLDLG_GRIP_RIGHT:                          return FILE_DLG_BODY_GRIP_RIGHT;
        case UI_CTLDLG_GRIP_BOTTOM:                         return FILE_DLG_BODY_GRIP_BOTTOM;
        case UI_CTLDLG_GRIP_RIGHT | UI_CTLDLG_GRIP_BOTTOM:  return FILE_DLG_BODY_GRIPS;
        default:                                            break;
    }
    return (color >> 24) ? FILE_DLG_BODY_FILLED : FILE_DLG_BODY;
}

// Plain dialogs get 9 + 5, 10 + 6, 9 + 5 and 3 + 7, that is { 14, 16, 14, 10 }. With
// UI_CTLDLG_NO_MARGINS the base values stand alone.
FrameRectF UiCtlDlgInsets (uint32_t classFlags) {
    const uint32_t flags = UiCtlDlgFlags(classFlags);
    FrameRectF insets = DLG_INSETS;
    if (!(flags & UI_CTLDLG_NO_MARGINS))
        insets = Add(insets, DLG_INNER_MARGINS);
    // A title adds to the top inset, 10 becoming 30. An untitled close button replaces it with 16
    // with or without margins, which clears the button's lower edge, 14 units below the frame's
    // top.
    if (flags & UI_CTLDLG_TITLE)
        insets.y1 += DLG_INSET_TITLE;
    else if (HasCloseButton(flags))
        insets.y1 = DLG_INSET_CLOSE_TOP;
    return insets;
}

// Takes a point relative to the frame's lower left corner. The order of the tests matters: in a
// titled frame of 200 x 100 the close button covers x 176 to 192 and y 82 to 98, inside the title
// band of y 80 to 100, so it must be asked first or it would act as title.
uint32_t UiCtlDlgHitTest (uint32_t classFlags, float x, float y, float w, float h) {
    const uint32_t flags = UiCtlDlgFlags(classFlags);
    const uint32_t grips = flags & (UI_CTLDLG_GRIP_RIGHT | UI_CTLDLG_GRIP_BOTTOM);
    // There is one grip area, 28 x 24 in the lower right corner, whichever grips are set. The
    // flags, not the point within it, decide the direction of resizing.
    if (grips && Inside(x, y, { w - DLG_GRIP_WIDTH, 0, w, DLG_GRIP_HEIGHT })) {
        if (grips == (UI_CTLDLG_GRIP_RIGHT | UI_CTLDLG_GRIP_BOTTOM))
            return FRAME_NC_BOTTOM_RIGHT;
        return grips == UI_CTLDLG_GRIP_RIGHT ? FRAME_NC_RIGHT : FRAME_NC_BOTTOM;
    }
    if (HasCloseButton(flags)) {
        const FramePointF offset = CloseOffset(flags);
        const float x1 = w + offset.x;
        const float y1 = h + offset.y;
        if (Inside(x, y, { x1 - DLG_CLOSE_SIZE, y1 - DLG_CLOSE_SIZE, x1, y1 }))
            return FRAME_NC_CLOSE;
    }
    if ((flags & UI_CTLDLG_TITLE) && Inside(x, y, { 0, h - DLG_TITLE_HEIGHT, w, h }))
        return FRAME_NC_TITLE;
    return FRAME_NC_NONE;
}

// A null title counts as empty, so with an annotation the result still starts with the two spaces.
// The count passed on includes the terminator, which is why it is one more than
// UI_CTLDLG_TITLE_CHARS.
void UiCtlDlgTitleText (const wchar_t title[], const wchar_t annotation[], wchar_t out[UI_CTLDLG_TITLE_CHARS + 1]) {
    if (!title)
        title = L"";
    if (annotation && annotation[0])
        StrPrintf(out, UI_CTLDLG_TITLE_CHARS + 1, L"%s  [%s]", title, annotation);
    else
        StrCopy(out, title, UI_CTLDLG_TITLE_CHARS + 1);
}

// Cases that return 0 answer the message for good; cases that break do their part and let
// FrameDefProc see the message as well.
uint32_t UiCtlDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            s_imgList.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_CREATE:
            DlgRegisterKey(hdr);
            // Without the subscription a change of the preference would leave the key registered,
            // or unregistered, as it was at creation.
            FrameSubscribeMsg(hdr.frameId, UI_MSG_PREF_FLAG_CHANGED);
            break;
        case UI_MSG_PREF_FLAG_CHANGED:
            // The first word of the data is the number of the changed flag; other flags don't
            // concern the key.
            if (((const uint32_t *)data)[0] == UI_PREF_FLAG_DIALOG_NO_ESCAPE)
                DlgRegisterKey(hdr);
            break;
        case FRAME_MSG_KEY_DOWN:
            // With the preference on, key 9 reaches a focused dialog all the same: it
            // closes only a dialog that would register it.
            if (((const FrameKeyMsg *)data)->key == FRAME_KEY_CODE_CANCEL && DlgClosesOnKey(hdr.classFlags)) {
                // Return at once, so that the key isn't also passed on for a frame that has just
                // been closed.
                FrameClose(hdr.frameId);
                return 0;
            }
            break;
        case FRAME_MSG_RENDER:
            DlgPaint(hdr, *(const FrameRenderMsg *)data);
            break;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = UiCtlDlgInsets(hdr.classFlags);
            return 0;
        case FRAME_MSG_HIT_FRAME: {
            const FrameMsgHit & hit = *(const FrameMsgHit *)data;
            // The answer is written only for a hit. Elsewhere it keeps its value, and FrameDefProc
            // gets the message in both cases.
            if (const uint32_t element = UiCtlDlgHitTest(hdr.classFlags, hit.x, hit.y, hit.width, hit.height))
                *hit.answer = element;
            break;
        }
        case FRAME_MSG_MOUSE_TRACK:
            // The mask tells which elements changed. Only the close button looks different when
            // tracked or pressed, so only its layer is rebuilt.
            if (((const FrameNonclientMsg *)data)->changed & (1u << FRAME_NC_CLOSE))
                FrameInvalidateLayers(hdr.frameId, 1u << DLG_LAYER_CLOSE);
            break;
        case FRAME_MSG_MOVE_END:
        case FRAME_MSG_SIZE_END:
            if (!(hdr.classFlags & UI_CTLDLG_NO_MOVE_MSG)) {
                // The message carries the address of this local copy, so receivers must read the
                // id during the broadcast and not keep the pointer.
                FrameId frameId = hdr.frameId;
                FrameBroadcastMsg(UI_MSG_DIALOG_MOVING, &frameId, nullptr);
            }
            break;
        case UI_CTL_MSG_SET_COLOR:
            UiCtlSetParamColor(hdr, data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Buttons
//===========================================================================
uint32_t UiCtlBtnBackgroundArt (uint32_t classFlags, uint32_t styles, bool enabled, bool on) {
    // Flat is tested first and has no large variant, so the large style has no effect on a flat
    // button.
    if (classFlags & UI_CTLBTN_FLAT) {
        if (!enabled)
            return FILE_BTN_FLAT_DISABLED;
        return on ? FILE_BTN_FLAT_ON : FILE_BTN_FLAT_OFF;
    }
    // There is one disabled art for normal and large buttons, which is why this comes before the
    // style test.
    if (!enabled)
        return FILE_BTN_DISABLED;
    if (styles & UI_CTLBTN_STYLE_LARGE)
        return on ? FILE_BTN_LARGE_ON : FILE_BTN_LARGE_OFF;
    return on ? FILE_BTN_ON : FILE_BTN_OFF;
}

// Enabled images are 0 unchecked, 1 unchecked and pushed, 2 checked, 3 checked and pushed.
// Disabled ones are 4 checked and 5 unchecked, and ignore pushed. The results stay within the six
// images of the list.
uint32_t UiCtlBtnCheckImage (bool enabled, bool checked, bool pushed) {
    if (!enabled)
        return checked ? 4 : 5;
    return 2 * (checked ? 1 : 0) + (pushed ? 1 : 0);
}

FrameRectF UiCtlBtnInsets (uint32_t classFlags, bool pressed) {
    const bool flat = (classFlags & UI_CTLBTN_FLAT) != 0;
    const FrameRectF insets = flat ? BTN_INSETS_FLAT : BTN_INSETS;
    if (!pressed)
        return insets;
    // The opposite edges change by opposite amounts, so the label moves without changing size.
    // Normal { 10, 11, 10, 9 } becomes { 11, 10, 9, 10 }, one unit right and down; flat { 6, 5, 8,
    // 6 } becomes { 6, 4, 8, 7 }, down only.
    return Add(insets, flat ? BTN_PRESSED_FLAT : BTN_PRESSED);
}

uint32_t UiCtlBtnProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            s_btnCheckImageList.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Parts beyond the box are left to the base control.
            if (content.selector > CTLBTN_PART_BOX)
                break;
            BtnContent(hdr, content);
            return 0;
        }
        case FRAME_MSG_INSETS:
            // An unframed button leaves the result as it came and still returns, so the base isn't
            // asked for insets either.
            if (hdr.styles & UI_CTLBTN_STYLE_FRAMED) {
                // The same checked or pushed test picks the background art in BtnContent; keep
                // them alike or the label will shift without its art.
                const bool pressed = UiCtlAnswers(hdr.frameId, CTLBTN_MSG_IS_CHECKED)
                    || UiCtlAnswers(hdr.frameId, CTLBTN_MSG_IS_PUSHED);
                *(FrameRectF *)result = UiCtlBtnInsets(hdr.classFlags, pressed);
            }
            return 0;
        case FRAME_MSG_MEASURE: {
            // The base has to measure first, since the answer is then raised in place. A minimum
            // only widens: 72 becomes 100 and 130 stays. With both width flags set, 100 wins.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            FrameSizeF & size = *((const FrameMsgMeasure *)data)->answer;
            if (hdr.classFlags & UI_CTLBTN_WIDTH_100) {
                if (size.w < BTN_MIN_WIDTH_100)
                    size.w = BTN_MIN_WIDTH_100;
            }
            else if ((hdr.classFlags & UI_CTLBTN_WIDTH_120) && size.w < BTN_MIN_WIDTH_120)
                size.w = BTN_MIN_WIDTH_120;
            return answer;
        }
        case CTLBTN_MSG_DRAW_TEXT: {
            const FrameTextDrawMsg & rec = *(const FrameTextDrawMsg *)data;
            // Bit 0 of the record's value dims the label of an enabled button too.
            const bool dim = !FrameIsEnabled(hdr.frameId) || (rec.value & 1);
            UiCtlAddLabel(hdr.frameId, rec, BTN_LABEL_ALIGN, 0, dim ? BTN_LABEL_DIM : BTN_LABEL_COLOR);
            return 0;
        }
        case CTLBTN_MSG_BOX_METRICS:
            *(CtlBtnBoxMetrics *)data = BTN_BOX_METRICS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// View and title banner
//===========================================================================
uint32_t UiCtlViewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Hands the view UiCtlSpinnerProc as the class of its bar, so the base never answers this
    // question itself.
    if (hdr.msgId == CTL_VIEW_MSG_BAR_CLASS) {
        *(FrameProc *)result = UiCtlSpinnerProc;
        return 0;
    }
    return UiCtlOverBase(CtlViewProc, hdr, data, result);
}

uint32_t UiCtlTitleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE: {
            uint32_t color = TITLE_TEXT_COLOR;
            // The colour is passed by address and the draw flags as the pointer value itself;
            // swapping the two forms would make the receiver misread its data.
            FrameSendMsg(hdr.frameId, CTLTEXT_MSG_COLOR, &color, nullptr);
            FrameSendMsg(hdr.frameId, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)TITLE_DRAW_FLAGS, nullptr);
            FrameSetTextStyle(hdr.frameId, TITLE_TEXT_STYLE);
            break;
        }
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (render.layers & (1u << TITLE_LAYER))
                UiCtlAddArt(hdr.frameId, render.frame, FILE_TITLE_BANNER, TITLE_BANNER_DIMS, TITLE_LAYER, nullptr);
            break;
        }
        // Unlike the dialog's insets, these are written and the message still goes on to
        // FrameDefProc.
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = TITLE_INSETS;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
