// Stat rows, their value text, header and "+" button (see uictlstat.h).
#include "vd/ui/controls/uictlstat.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "vd/const/constui.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictllocal.h"

namespace {

// The row and the header's title share no state, so these styles and colours matter only to the
// children that UiCtlStatProc creates.
const uint32_t NAME_STYLES        = 0x80300;
const uint32_t NAME_COLOR         = 0xFFFFEAB8;
const uint32_t VALUE_STYLES       = 0x300;
// Layout and measure both use these two placements. Change them only here, so the measured size
// and the final positions stay in step.
const uint32_t VALUE_PLACE        = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER;   // 0x8A
const uint32_t NAME_PLACE         = FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER;    // 0x86
// Only the measure step applies this gap. Layout places the value from the right and the name from
// the left without it.
const float    VALUE_GAP          = 5;
const FrameRectF ROW_INSETS       = { 0, 2, 0, 2 };

const uint32_t VALUE_ADD_STYLES   = 0xA4000;
const uint32_t VALUE_COLOR        = 0xFFF0F0F0;
const uint32_t VALUE_DRAW_FLAGS   = 64;
const float    VALUE_BORDER_DROP  = 2;

// The fourth inset keeps a 20 high band at the top clear of the client.
const FrameRectF HEADER_INSETS    = { 0, 0, 0, 20 };
const uint32_t FILE_HEADER        = 134732;
const Coord2u  HEADER_ART_DIMS    = { 128, 32 };
const uint32_t HEADER_TITLE_ALIGN = 20;
const unsigned HEADER_TITLE_STYLE = 1;
const uint32_t HEADER_TITLE_FLAGS = 64;
const uint32_t HEADER_TITLE_COLOR = 0xFFDCDCDC;
const unsigned HEADER_TITLE_LAYER = 3;

const uint32_t ADD_STYLES         = UI_CTLBTN_STYLE_FRAMED;

// Sets no bits under the full mask, which clears every mouse flag of the frame. The row uses it on
// both its texts.
void NoMouse (FrameId frame) {
    FrameSetMouseFlags(frame, 0, FRAME_MOUSE_ALL);
}

// The value's border: the border class's look with the client's lower edge 2 lower.
uint32_t ValueBorderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The border class must answer first, because the subtraction below works on the insets it has
    // written. A plain border gives 4 for the lower edge, which becomes 2.
    const uint32_t answer = UiCtlBorderProc(hdr, data, result);
    if (hdr.msgId == FRAME_MSG_INSETS) {
        ASSERT(result);
        ((FrameRectF *)result)->y0 -= VALUE_BORDER_DROP;
    }
    return answer;
}

} // namespace

// The row keeps no state of its own. It creates two text children, finds them again by child id,
// and turns its own messages into text calls on them, so those messages need the children made in
// create.
uint32_t UiCtlStatProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frame = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // Both children start with a null text, and their content arrives later through the
            // name, text and number messages.
            const CtlTextCreateParam none = { nullptr };
            const FrameId name = FrameCreate(frame, NAME_STYLES, UI_CTLSTAT_CHILD_NAME, CtlTextProc, (void *)&none,
                L"TxtName");
            uint32_t color = NAME_COLOR;
            FrameSendMsg(name, CTLTEXT_MSG_COLOR, &color, nullptr);
            NoMouse(name);
            // No colour is sent here because UiCtlStatValueProc sets its own colour when it is
            // created.
            NoMouse(FrameCreate(frame, VALUE_STYLES, UI_CTLSTAT_CHILD_VALUE, UiCtlStatValueProc, (void *)&none,
                L"TxtValue"));
            return 0;
        }
        case FRAME_MSG_INSETS:
            ASSERT(result);
            *(FrameRectF *)result = ROW_INSETS;
            return 0;
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            FrameRectF margins = { 0, 0, layout.width, layout.height };
            // Both calls share one margins rect, value before name. The measure case goes through
            // the children in the same order, so reorder them together or not at all.
            FrameSetMargins(FrameGetChild(frame, UI_CTLSTAT_CHILD_VALUE), VALUE_PLACE, &margins, nullptr);
            FrameSetMargins(FrameGetChild(frame, UI_CTLSTAT_CHILD_NAME), NAME_PLACE, &margins, nullptr);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameRectF margins = { 0, 0, measure.width, measure.height };
            // Starts empty and gathers the space of the value, the gap and the name in turn before
            // it becomes the answer.
            FrameSizeF occupied = { 0, 0 };
            FrameMarginsMeasure(FrameGetChild(frame, UI_CTLSTAT_CHILD_VALUE), VALUE_PLACE, &margins, &occupied, nullptr);
            FrameMarginsAdjust(VALUE_GAP, FRAME_MARGINS_RIGHT, &margins, &occupied);
            FrameMarginsMeasure(FrameGetChild(frame, UI_CTLSTAT_CHILD_NAME), NAME_PLACE, &margins, &occupied, nullptr);
            *measure.answer = occupied;
            return 0;
        }
        case UI_CTLSTAT_MSG_NAME: {
            const wchar_t * codedName = (const wchar_t *)data;
            ASSERT(codedName);
            CtlTextSetCodedText(FrameGetChild(frame, UI_CTLSTAT_CHILD_NAME), codedName);
            return 0;
        }
        case UI_CTLSTAT_MSG_TEXT: {
            const wchar_t * codedText = (const wchar_t *)data;
            ASSERT(codedText);
            CtlTextSetCodedText(FrameGetChild(frame, UI_CTLSTAT_CHILD_VALUE), codedText);
            return 0;
        }
        // The number travels in the pointer itself and is never dereferenced, so a null pointer is
        // simply the number 0.
        case UI_CTLSTAT_MSG_NUMBER: {
            const int32_t number = (int32_t)(intptr_t)data;
            // The magnitude as unsigned: the most negative number has no positive twin.
            const uint32_t magnitude = number < 0 ? 0u - (uint32_t)number : (uint32_t)number;
            // The sign picks the text and the magnitude fills it: -5 gives text 5 with 5, while 0
            // gives text 4 with 0. The lowest number, -2147483648, gives text 5 with 2147483648.
            CtlTextSetCodedText(FrameGetChild(frame, UI_CTLSTAT_CHILD_VALUE),
                TextEncode(number < 0 ? UI_CTLSTAT_TEXT_NEGATIVE : UI_CTLSTAT_TEXT_NUMBER, TEXT_PARAM_NUM_FIRST,
                    magnitude, 0));
            return 0;
        }
        default:
            return FrameDefProc(hdr, data, result);
    }
}

// Adds a minimum width, a colour and a border to CtlTextProc. What it does not handle, the coded
// text included, goes on through FrameDefProc.
uint32_t UiCtlStatValueProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            // The styles are ORed in, so bits already present survive: 0x300 from the row would
            // become 0xA4300.
            FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
            base.baseProc = CtlTextProc;
            *base.styles |= VALUE_ADD_STYLES;
            return 0;
        }
        case FRAME_MSG_CREATE: {
            uint32_t color = VALUE_COLOR;
            FrameSendMsg(hdr.frameId, CTLTEXT_MSG_COLOR, &color, nullptr);
            // The flags are passed by value inside the pointer, unlike the colour above, which is
            // passed by address.
            FrameSendMsg(hdr.frameId, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)VALUE_DRAW_FLAGS, nullptr);
            FrameAddClass(hdr.frameId, ValueBorderProc, 0);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The base fills in the size first, and only then can the width be raised. A width of
            // 10 becomes 23, one of 40 stays, and the height is untouched.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            FrameSizeF & size = *((const FrameMsgMeasure *)data)->answer;
            size.w = std::max(size.w, UI_CTLSTAT_VALUE_MIN_WIDTH);
            return answer;
        }
        default:
            return FrameDefProc(hdr, data, result);
    }
}

// Draws on two separate layers and then lets FrameDefProc handle the render message as well.
uint32_t UiCtlStatHeaderProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_INSETS:
            ASSERT(result);
            *(FrameRectF *)result = HEADER_INSETS;
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            const FrameRectF & r = render.client;
            // Each layer is drawn only when its bit is in the mask. With the client's y1 at 100
            // the art runs from 80 to 112, which is the 32 height of the art.
            if (render.layers & 1)
                UiCtlAddArt(hdr.frameId, { r.x0 + 5, r.y1 - 20, r.x1 - 5, r.y1 + 12 }, FILE_HEADER, HEADER_ART_DIMS, 0,
                    nullptr);
            // The title uses the band from 80 to 100 in the same example, and is held 32 in from
            // each side.
            if (render.layers & (1u << HEADER_TITLE_LAYER))
                FrameContentAddText(hdr.frameId, FrameGetTitleText(hdr.frameId), FRAME_TEXT_ALL,
                    { r.x0 + 32, r.y1 - 20, r.x1 - 32, r.y1 }, HEADER_TITLE_ALIGN, HEADER_TITLE_STYLE,
                    HEADER_TITLE_FLAGS, HEADER_TITLE_COLOR, nullptr, nullptr, HEADER_TITLE_LAYER);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiCtlStatAddProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
            base.baseProc = UiCtlBtnProc;
            base.baseFlags = UI_CTLBTN_FLAT;
            *base.styles |= ADD_STYLES;
            return 0;
        }
        case FRAME_MSG_CREATE:
            // The label is plain text, so it is wrapped as a coded literal before it is sent to
            // the button.
            FrameSendMsg(hdr.frameId, CTLBTN_MSG_SET_TEXT,
                (void *)TextEncode(CONST_TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"+", 0), nullptr);
            return 0;
        case FRAME_MSG_MEASURE: {
            // The extra width is added to the base's answer, so the base has to run first: 12
            // becomes 28.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            ((const FrameMsgMeasure *)data)->answer->w += UI_CTLSTAT_ADD_EXTRA_WIDTH;
            return answer;
        }
        default:
            return FrameDefProc(hdr, data, result);
    }
}
