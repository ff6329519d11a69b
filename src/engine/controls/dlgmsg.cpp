// The message dialog.
#include "engine/controls/dlgmsg.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"

namespace {

// Builds a dialog frame out of child controls picked by style bits, then measures and places them
// with one routine. DlgMsgProc receives the messages: Build makes the children on create, Created
// adds a skin's classes once they exist, and measure and layout both run Arrange, so the size
// asked for and the placement follow the same steps. ChildNotify turns child notifications into
// parent notifications, and Result also closes the dialog after a button or link. The shared image
// list is the one state kept outside the frames; Build reads it only at creation, so it has to be
// set before a dialog that wants its icon filled.
const uint32_t BASE_FLAGS   = 0x30;
const uint32_t VIEW_STYLES  = CTL_VIEW_STYLE_SCROLL_ON_RIGHT | FRAME_STYLE_RELAYOUT_PARENT
                              | FRAME_STYLE_INVALIDATE_PARENT;
const uint32_t CHECK_STYLES = CTLBTN_STYLE_CHECKBOX | FRAME_STYLE_RELAYOUT_PARENT | FRAME_STYLE_INVALIDATE_PARENT;
// Button styles: 4.5 heights wide at least, no box, relaying out and invalidating the dialog.
const uint32_t BTN_BASE     = CTLBTN_STYLE_WIDTH_4_5 | CTLBTN_STYLE_NO_BOX | FRAME_STYLE_RELAYOUT_PARENT
                              | FRAME_STYLE_INVALIDATE_PARENT;
const uint32_t BTN_ENTER    = BTN_BASE | CTLBTN_STYLE_DEFAULT;
const uint32_t BTN_ESCAPE   = BTN_BASE | CTLBTN_STYLE_ESCAPE;
const uint32_t BTN_BOTH     = BTN_BASE | CTLBTN_STYLE_DEFAULT | CTLBTN_STYLE_ESCAPE;

// Child codes from the right edge leftward; with buttons 5 and 2 present, 2 is rightmost and 5
// stands to its left. Code 3 is left out because Arrange gives the check box a row of its own.
const uint32_t LAYOUT_ORDER[] = { 2, 5, 4, 6 };

const float BUTTON_MIN_WIDTH = 120;
const float ICON_SIZE        = 56;
const float ICON_GAP         = 10;
const float CHECK_ABOVE      = 10;
const float CHECK_BELOW      = 16;
const float NO_CHECK_GAP     = 14;
const float TEXT_TOP_GAP     = 10;
const float ICON_RIGHT_GAP   = 20;
const float WIDTH_NORMAL     = 360;
const float WIDTH_WIDE       = 560;
const float WIDTH_ICON_EXTRA = 40;
const float MIN_WIDTH        = 330;
const float MIN_HEIGHT       = 130;

// Owned here as a duplicated handle; null until DlgMsgSetImageList is called and again after the
// quit event.
HFrameImageList s_imageList;

// The code serves as the child code, so the layout order, the label messages and the RESULTS table
// in ChildNotify all depend on the same numbers.
struct Button {
    uint32_t code;
    uint32_t styles;
};

// The buttons of the dialog's styles, in creation order; answers how many.
unsigned ButtonSet (uint32_t styles, Button buttons[3]) {
    const bool two = (styles & DLG_MSG_STYLE_BUTTON2) != 0;
    // This pair is tested first and wins over the 6 and 4 set: with all four button styles on,
    // only 5 and 2 are made.
    if ((styles & DLG_MSG_STYLE_BUTTON5) && two) {
        buttons[0] = { 5, BTN_ENTER };
        buttons[1] = { 2, BTN_ESCAPE };
        return 2;
    }
    if ((styles & DLG_MSG_STYLE_BUTTON6) && (styles & DLG_MSG_STYLE_BUTTON4)) {
        buttons[0] = { 6, BTN_ENTER };
        if (!two) {
            buttons[1] = { 4, BTN_ESCAPE };
            return 2;
        }
        buttons[1] = { 4, BTN_BASE };
        buttons[2] = { 2, BTN_ESCAPE };
        return 3;
    }
    // The fallback guarantees at least one button, which answers both Enter and Escape. Styles
    // without a complete set end here too: BUTTON6 without BUTTON4 or BUTTON5 gives button 2.
    buttons[0] = { (styles & DLG_MSG_STYLE_BUTTON5) ? 5u : 2u, BTN_BOTH };
    return 1;
}

void QuitHandler (const EventHandlerHdr &, const void *) {
    if (s_imageList) {
        FrameImageListDestroy(s_imageList);
        s_imageList = nullptr;
    }
}

// The higher image wins when several icon styles are set: ICON1 with ICON2 gives 2, ICON0 alone
// gives 0.
uint32_t IconImage (uint32_t styles) {
    if (styles & DLG_MSG_STYLE_ICON2)
        return 2;
    return (styles & DLG_MSG_STYLE_ICON1) ? 1 : 0;
}

void Build (const FrameMsgHdr & hdr, const wchar_t * codedText) {
    const FrameId frameId = hdr.frameId;
    const uint32_t styles = hdr.styles;
    FrameId icon = 0;
    if (styles & DLG_MSG_STYLE_ICON_MASK)
        icon = FrameCreate(frameId, 0, DLG_MSG_CHILD_ICON, CtlImgProc, nullptr, nullptr);
    CtlViewChildParams page = { 0, CtlTextMlProc, nullptr };
    const FrameId view = FrameCreate(frameId, VIEW_STYLES, DLG_MSG_CHILD_TEXT, CtlViewProc, &page, nullptr);
    Button buttons[3];
    const unsigned count = ButtonSet(styles, buttons);
    // Buttons and the check box start with a null label; their texts arrive later through the
    // label messages.
    for (unsigned i = 0; i < count; ++i) {
        CtlBtnCreateParam label = { nullptr };
        FrameCreate(frameId, buttons[i].styles, buttons[i].code, CtlBtnProc, &label, nullptr);
    }
    if (styles & DLG_MSG_STYLE_BTN_CHECK) {
        CtlBtnCreateParam label = { nullptr };
        FrameCreate(frameId, CHECK_STYLES, DLG_MSG_CHILD_CHECK, CtlBtnProc, &label, nullptr);
    }
    if (codedText)
        CtlTextMlSetText(view, codedText);
    // The icon is 0 when no icon style is set. With an icon but no list, the child stays without
    // an image until DLG_MSG_MSG_SET_IMAGE brings one.
    if (s_imageList && icon) {
        CtlImgImage image = {};
        image.material = FrameImageListGetImage(s_imageList, IconImage(styles), &image.texExtent, &image.texOrigin);
        image.naturalSize = FrameImageListGetDims(s_imageList);
        FrameSendMsg(icon, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
        // The handle obtained for this image is closed once the message has been sent, so the
        // dialog keeps no reference of its own.
        HandleClose((HHandle)image.material);
    }
}

void Created (FrameId frameId) {
    DlgMsgClasses classes = { nullptr, nullptr };
    FrameSendMsg(frameId, DLG_MSG_MSG_CLASSES, nullptr, &classes);
    // Sending the message runs other code, which may have destroyed the dialog; its children must
    // not be looked up then.
    if (!FrameIsValid(frameId))
        return;
    if (classes.button) {
        // The range includes 3, so the check box gets the button class as well; codes without a
        // child are skipped.
        for (uint32_t code = 2; code <= 6; ++code) {
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameAddClass(child, classes.button, 0);
        }
    }
    if (classes.text) {
        if (const FrameId view = FrameGetChild(frameId, DLG_MSG_CHILD_TEXT))
            FrameAddClass(view, classes.text, 0);
    }
}

// Places the child by the margins (place) or only measures it; either way the margins
// move past it as the flags say. Answers its size.
FrameSizeF Put (FrameId child, uint32_t flags, FrameRectF * rect, FrameMarginsParams * params, bool place) {
    // Callers without constraints pass null, but the size is read back from the params, so a local
    // record stands in.
    FrameMarginsParams none = {};
    if (!params)
        params = &none;
    if (place)
        FrameSetMargins(child, flags, rect, params);
    else {
        FrameSizeF occupied = { 0, 0 };
        FrameMarginsMeasure(child, flags, rect, &occupied, params);
    }
    return { params->outWidth, params->outHeight };
}

// The layout steps, placing the children (place) or measuring them: answers the size
// they need.
FrameSizeF Arrange (const FrameMsgHdr & hdr, FrameRectF rect, bool place) {
    const FrameId frameId = hdr.frameId;
    // The buttons take their row's width from the right; above the row the icon and the
    // text have the whole width again (the row's advance left in the dialog's rectangle
    // would leave them none: the text cut into a word a line under the icon).
    FrameRectF row = rect;
    FrameSizeF buttons = { 0, 0 };
    for (uint32_t code : LAYOUT_ORDER) {
        const FrameId button = FrameGetChild(frameId, code);
        if (!button)
            continue;
        FrameMarginsParams params = {};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.width = BUTTON_MIN_WIDTH;
        const FrameSizeF size = Put(button, FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_ADVANCE_H,
            &row, &params, place);
        buttons.w += size.w;
        buttons.h = std::max(buttons.h, size.h);
    }
    // The row is as tall as its tallest button; everything after this is arranged in the space
    // above it.
    FrameMarginsInset(buttons.h, FRAME_MARGINS_BOTTOM, &rect);

    FrameSizeF icon = { 0, 0 };
    if (const FrameId iconId = FrameGetChild(frameId, DLG_MSG_CHILD_ICON)) {
        FrameMarginsParams params = {};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
        params.width = params.height = ICON_SIZE;
        // The margins advance only horizontally, so the text ends up beside the icon and not under
        // it.
        Put(iconId, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_ADVANCE_H, &rect, &params, place);
        FrameMarginsInset(ICON_GAP, FRAME_MARGINS_LEFT, &rect);
        icon = { ICON_SIZE + ICON_GAP, ICON_SIZE };
    }

    // Without a check box the plain gap still counts as this row's height, which keeps the
    // measured height in step with the insets below.
    FrameSizeF check = { 0, NO_CHECK_GAP };
    if (const FrameId checkId = FrameGetChild(frameId, DLG_MSG_CHILD_CHECK)) {
        // The steps work upward from the button row: 10 units, the check box, then 16 units before
        // the text area. A check box 20 high therefore takes 46.
        FrameMarginsInset(CHECK_ABOVE, FRAME_MARGINS_BOTTOM, &rect);
        const FrameSizeF size = Put(checkId, FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM | FRAME_MARGINS_ADVANCE_V,
            &rect, nullptr, place);
        FrameMarginsInset(CHECK_BELOW, FRAME_MARGINS_BOTTOM, &rect);
        check = { size.w, CHECK_ABOVE + size.h + CHECK_BELOW };
    }
    else
        FrameMarginsInset(NO_CHECK_GAP, FRAME_MARGINS_BOTTOM, &rect);

    FrameMarginsInset(TEXT_TOP_GAP, FRAME_MARGINS_TOP, &rect);
    if (icon.w)
        FrameMarginsInset(ICON_RIGHT_GAP, FRAME_MARGINS_RIGHT, &rect);
    FrameSizeF text = { 0, 0 };
    if (const FrameId view = FrameGetChild(frameId, DLG_MSG_CHILD_TEXT)) {
        const FrameSizeF size = Put(view, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP | FRAME_MARGINS_ADVANCE_V, &rect,
            nullptr, place);
        text = { size.w + (icon.w ? ICON_RIGHT_GAP : 0), TEXT_TOP_GAP + size.h };
    }
    // The widest row decides, not the sum. With an icon, a 200 by 40 text counts as 220 by 50 and
    // the icon as 66 by 56; two buttons of 120 by 30 and no check box then give a width of
    // max(240, 0, 286, 330) = 330 and a height of max(56 + 14 + 30, 130) = 130.
    const float width = std::max({ buttons.w, check.w, text.w + icon.w, MIN_WIDTH });
    const float height = std::max(std::max(icon.h, text.h) + check.h + buttons.h, MIN_HEIGHT);
    return { width, height };
}

// A result: the parent hears it, then the dialog goes unless the parent took it already.
void Result (const FrameMsgHdr & hdr, uint32_t notifyId, uintptr_t value1, uintptr_t value2) {
    const FrameId frameId = hdr.frameId;
    FrameNotifyParent(frameId, notifyId, value1, value2);
    // The parent may have destroyed the dialog while handling the notification, so validity is
    // tested before anything else; a second destroy is also avoided when one is already under way.
    if (FrameIsValid(frameId) && !FrameIsDestroying(frameId) && !(hdr.styles & DLG_MSG_STYLE_KEEP_OPEN))
        FrameDestroy(frameId);
}

void ChildNotify (const FrameMsgHdr & hdr, const FrameNotifyMsg & notify) {
    switch (notify.childCode) {
        case DLG_MSG_CHILD_TEXT:
            // A link click goes through Result like a button, so it closes the dialog too unless
            // DLG_MSG_STYLE_KEEP_OPEN is set.
            if (notify.notifyId == CTL_TEXTML_NOTIFY_CLICKED)
                Result(hdr, DLG_MSG_NOTIFY_LINK, notify.value1, notify.value2);
            return;
        case DLG_MSG_CHILD_CHECK:
            if (notify.notifyId == CTLBTN_NOTIFY_CHECKED || notify.notifyId == CTLBTN_NOTIFY_UNCHECKED) {
                // Sent directly and not through Result, because toggling the box must leave the
                // dialog open.
                FrameNotifyParent(hdr.frameId, DLG_MSG_NOTIFY_CHECK, notify.notifyId == CTLBTN_NOTIFY_CHECKED, 0);
            }
            return;
        case 2: case 4: case 5: case 6: {
            // Indexed by child code; the case labels admit only 2, 4, 5 and 6, so the zero entries
            // are never sent. Child 4, for example, gives DLG_MSG_NOTIFY_BUTTON4.
            static const uint32_t RESULTS[7] = { 0, 0, DLG_MSG_NOTIFY_BUTTON2, 0, DLG_MSG_NOTIFY_BUTTON4,
                DLG_MSG_NOTIFY_BUTTON5, DLG_MSG_NOTIFY_BUTTON6 };
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                Result(hdr, RESULTS[notify.childCode], 0, 0);
            return;
        }
    }
}

FrameId Check (const FrameMsgHdr & hdr) {
    ASSERT(hdr.styles & DLG_MSG_STYLE_BTN_CHECK);
    return FrameGetChild(hdr.frameId, DLG_MSG_CHILD_CHECK);
}

void SetLabel (FrameId frameId, uint32_t code, const wchar_t * codedLabel) {
    if (const FrameId button = FrameGetChild(frameId, code)) {
        CtlBtnSetText(button, codedLabel);
        // A new label can change the button's width, which the dialog's own size depends on.
        FrameInvalidateContent(frameId);
    }
}

} // namespace

uint32_t DlgMsgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass & query = *(FrameMsgBaseClass *)data;
            query.baseProc = CtlDefDlgProc;
            query.baseFlags |= BASE_FLAGS;
            return 0;
        }

        case FRAME_MSG_CREATE: {
            // Two levels of pointer: data points to the create param, and the param, when not
            // null, points to the word holding the text. Either may be null, and the text view is
            // then created empty.
            const wchar_t * const * param = *(const wchar_t * const * const *)data;
            Build(hdr, param ? *param : nullptr);
            return 0;
        }

        case FRAME_MSG_CREATED:
            Created(frameId);
            break;

        case FRAME_MSG_CHILD_NOTIFY:
            ChildNotify(hdr, *(const FrameNotifyMsg *)data);
            return 0;

        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            Arrange(hdr, { 0, 0, layout.width, layout.height }, true);
            break;
        }

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            // The width to arrange in comes from the styles alone: 360 or 560, plus 40 with an
            // icon, so a wide dialog with an icon wraps its text within 600. Only the height is
            // taken from the message, with negative values raised to 0.
            float width = (hdr.styles & DLG_MSG_STYLE_WIDE) ? WIDTH_WIDE : WIDTH_NORMAL;
            if (hdr.styles & DLG_MSG_STYLE_ICON_MASK)
                width += WIDTH_ICON_EXTRA;
            const FrameSizeF size = Arrange(hdr, { 0, 0, width, std::max(measure.height, 0.0f) }, false);
            // The answer is written only if the dialog outlived the measuring of its children.
            if (FrameIsValid(frameId))
                *measure.answer = size;
            return 0;
        }

        case DLG_MSG_MSG_GET_CHECK: {
            const FrameId check = Check(hdr);
            ASSERT(result);
            *(uint32_t *)result = CtlGetMsg72(check);
            return 0;
        }

        case DLG_MSG_MSG_SET_TEXT:
            CtlTextMlSetText(FrameGetChild(frameId, DLG_MSG_CHILD_TEXT), (const wchar_t *)data);
            FrameInvalidateContent(frameId);
            return 0;

        case DLG_MSG_MSG_LABEL2: SetLabel(frameId, 2, (const wchar_t *)data); return 0;
        // Child 3 is the check box. Without one this does nothing, whereas the get and set check
        // messages assert.
        case DLG_MSG_MSG_LABEL3: SetLabel(frameId, 3, (const wchar_t *)data); return 0;
        case DLG_MSG_MSG_LABEL4: SetLabel(frameId, 4, (const wchar_t *)data); return 0;
        case DLG_MSG_MSG_LABEL5: SetLabel(frameId, 5, (const wchar_t *)data); return 0;
        case DLG_MSG_MSG_LABEL6: SetLabel(frameId, 6, (const wchar_t *)data); return 0;

        case DLG_MSG_MSG_SET_CHECK:
            // The data pointer carries the value itself and is not dereferenced.
            CtlSendMsg71Value(Check(hdr), (uintptr_t)data);
            return 0;

        case DLG_MSG_MSG_SET_IMAGE:
            // The image is passed on as given and no handle is closed here; without an icon child
            // it is ignored.
            if (const FrameId icon = FrameGetChild(frameId, DLG_MSG_CHILD_ICON))
                FrameSendMsg(icon, CTL_IMG_MSG_SET_IMAGE, data, nullptr);
            FrameInvalidateContent(frameId);
            return 0;
    }
    return FrameDefProc(hdr, data, result);
}

void DlgMsgSetImageList (HFrameImageList imageList) {
    ASSERT(imageList);
    if (s_imageList)
        FrameImageListDestroy(s_imageList);
    // Duplicating leaves the caller's own handle with the caller; this copy is released by the
    // next call or by QuitHandler.
    s_imageList = (HFrameImageList)HandleDuplicate((HHandle)imageList);
    // Removing the handler before adding it keeps a single registration however often the list is
    // replaced. Registration applies to the calling thread's event context.
    EventUnregisterHandler(EVENT_QUIT, QuitHandler);
    EventRegisterHandler(EVENT_QUIT, QuitHandler, 0);
}
