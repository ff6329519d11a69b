// A line of text that can be selected, as a row of a frame list: an optional number
// column in front, a highlight when hovered or selected.
#include <algorithm>
#include <cstdio>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctl_local.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"

namespace {

// Runs one selectable row of text as a frame control: it decodes, measures and draws the text, an
// optional number column and a highlight. The three message handlers share one CtlTextSelectable,
// which the frame's param holds from create to destroy. Selection is up to the parent: the row
// only sends a request, and its state changes when a select or deselect message comes back. A
// coded text shows nothing until its decoded form arrives. Drawing goes through messages that the
// row sends to itself.
const unsigned HIGHLIGHT_LAYER = 0;
const unsigned TEXT_LAYER = 6;

struct CtlTextSelectable {
    bool            selected = false;
    bool            selectable = true;
    TArray<wchar_t> text;               // the coded text and, once decoded, the decoded one behind it
    // A positive value is the index in text where the decoded string begins. A coded text of 5
    // characters takes 6 places with its terminator, so its decoded form starts at 6.
    int             m_textResolvedOffset = 0;   // -1 while decoding, 0 for plain text
    uint32_t        formatFlags = 0;
    int32_t         number = -1;        // -1: none
    float           numberWidth = 0;
};

CtlTextSelectable * Sel (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param && *hdr.param);
    return (CtlTextSelectable *)*hdr.param;
}

// Null means there is nothing to show: the text is empty or still being decoded. Otherwise the
// pointer leads into text and must not be kept past the next change of that array.
const wchar_t * Shown (const CtlTextSelectable * sel) {
    if (sel->m_textResolvedOffset < 0 || !sel->text.Count())
        return nullptr;
    return sel->text.Ptr() + sel->m_textResolvedOffset;
}

void Redraw (FrameId frameId) {
    FrameInvalidateLayers(frameId, 1u << TEXT_LAYER);
    FrameUpdateLayout(frameId);
}

// Replaces the text when different; true when it changed.
bool Replace (CtlTextSelectable * sel, const wchar_t text[]) {
    // A null text empties the row and puts the offset at 0, so the answer to a decoding still
    // under way is dropped.
    if (!text) {
        if (!sel->text.Count())
            return false;
        sel->text.Clear();
        sel->m_textResolvedOffset = 0;
        return true;
    }
    // StrCmp stops at the first terminator, so the coded or plain string in front is compared, not
    // the decoded one behind it.
    if (sel->text.Count() && !StrCmp(sel->text.Ptr(), text))
        return false;
    // Assign also drops a decoded string behind the old text. The offset no longer fits after
    // this; on true the caller must set it, through Decode or to 0.
    sel->text.Assign(text, StrLen(text) + 1);
    return true;
}

// The offset goes to -1 before the request, so that an answer arriving within the call is already
// accepted by FRAME_MSG_TEXT_DECODED. At this point text must hold the coded string alone, since
// the answer is appended to it.
void Decode (FrameId frameId, CtlTextSelectable * sel) {
    sel->m_textResolvedOffset = -1;
    FrameDecodeText(frameId, sel->text.Ptr(), 0);
}

void Render (const FrameMsgHdr & hdr, const CtlTextSelectable * sel, const FrameRenderMsg & render) {
    if (render.layers & 1u << TEXT_LAYER) {
        const FrameRectF & r = render.frame;
        // With x0 = 10, x1 = 100 and a numberWidth of 30, the number gets 10 to 40 and the text 40
        // to 100. A numberWidth of 200 is held at x1.
        const float split = std::min(r.x0 + sel->numberWidth, r.x1);
        if (sel->number != -1) {
            // Room for the longest int32_t, -2147483648, which takes 11 characters and a
            // terminator. The buffer ends with this block, so the pointer in rec is good only
            // during the send.
            wchar_t digits[16];
            StrPrintf(digits, 16, L"%i", sel->number);
            FrameTextDrawMsg rec = { digits, -1, { r.x0, r.y0, split, r.y1 }, sel->formatFlags, 0, 0, {} };
            FrameSendMsg(hdr.frameId, CTL_TEXTSEL_MSG_DRAW_NUMBER, &rec, nullptr);
        }
        if (const wchar_t * shown = Shown(sel)) {
            FrameTextDrawMsg rec = { shown, -1, { split, r.y0, r.x1, r.y1 }, sel->formatFlags, 0, 0, {} };
            FrameSendMsg(hdr.frameId, CTL_TEXTSEL_MSG_DRAW_TEXT, &rec, nullptr);
        }
    }
    FrameSendMsg(hdr.frameId, CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT, (void *)&render, nullptr);
}

// A row that is not selectable gets no highlight, even while still marked as selected. A color of
// 0 stands for no highlight: the row is neither hovered nor selected.
void Highlight (const FrameMsgHdr & hdr, const CtlTextSelectable * sel, const FrameRenderMsg & render) {
    if (!(render.layers & 1u << HIGHLIGHT_LAYER) || !sel->selectable)
        return;
    const bool over = FrameIsMouseOver(hdr.frameId);
    const uint32_t color = sel->selected ? (over ? 0xFF969696 : 0xFF808080) : over ? 0xFF404040 : 0;
    if (color)
        FrameContentAddColor({ hdr.frameId, render.frame, 0, color, HIGHLIGHT_LAYER, nullptr });
}

void Measure (const FrameMsgHdr & hdr, const CtlTextSelectable * sel, const FrameMsgMeasure & measure) {
    FrameSizeF size = { 0, 0 };
    const float line = FrameGetTextHeight(hdr.frameId);
    // A single-line row with nothing to show keeps the height of one line, so it does not collapse
    // while its text is being decoded.
    if (const wchar_t * shown = Shown(sel))
        size = FrameMeasureText(hdr.frameId, shown, FRAME_TEXT_ALL, { 0, 0, measure.width, measure.height },
            sel->formatFlags, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    else if (hdr.styles & CTL_TEXTSEL_STYLE_SINGLE_LINE)
        size.h = std::min(line, measure.height);
    // The number widens the row up to the offered width: a text of 50 and a number of 30 in a
    // width of 70 give 70. It also keeps the row one line high when there is no text.
    if (sel->number != -1) {
        size.w = std::min(size.w + sel->numberWidth, measure.width);
        size.h = std::max(size.h, std::min(line, measure.height));
    }
    *measure.answer = size;
}

// The frame layer's messages: life, drawing, measuring and the text's decoding.
uint32_t OnFrameMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;
        case FRAME_MSG_CREATE: {
            CtlTextSelectable * sel = new CtlTextSelectable;
            *hdr.param = sel;
            if (hdr.styles & CTL_TEXTSEL_STYLE_SINGLE_LINE)
                sel->formatFlags = FRAME_TEXT_SINGLE_LINE;
            // The create param is a pointer whose first word is a coded text, or null.
            const wchar_t * const * param = data ? *(const wchar_t * const * const *)data : nullptr;
            if (param && *param && Replace(sel, *param))
                Decode(frameId, sel);
            FrameSubscribeMsg(frameId, FRAME_MSG_FONT_SET);
            break;
        }
        case FRAME_MSG_DESTROY:
            delete Sel(hdr);
            *hdr.param = nullptr;
            break;
        case FRAME_MSG_RENDER:
            Render(hdr, Sel(hdr), *(const FrameRenderMsg *)data);
            break;
        case FRAME_MSG_MEASURE:
            Measure(hdr, Sel(hdr), *(const FrameMsgMeasure *)data);
            return 0;
        case FRAME_MSG_INSETS:
            // One unit at either side and two above; the classes below may add theirs.
            ASSERT(result);
            *(FrameRectF *)result = { 1, 0, 1, 2 };
            break;
        case FRAME_MSG_ENABLED: {
            CtlTextSelectable * sel = Sel(hdr);
            FrameInvalidateLayers(frameId, 1u << TEXT_LAYER);
            // The mark is not cleared here. The parent is told, and selected stays true until it
            // sends CTL_TEXTSEL_MSG_DESELECT.
            if (!data && sel->selected)
                FrameNotifyParent(frameId, CTL_TEXTSEL_NOTIFY_UNSELECTED, 0, 0);
            break;
        }
        case FRAME_MSG_TEXT_STYLE:
            Redraw(frameId);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
            CtlTextSelectable * sel = Sel(hdr);
            if (sel->m_textResolvedOffset != -1)
                return 0;                   // a plain text came after the coded one: it stays
            // The offset must be taken before the append, as the old count is where the decoded
            // text will begin. The coded text stays in front so that a font change can decode it
            // again.
            sel->m_textResolvedOffset = (int)sel->text.Count();
            sel->text.AddRange(decoded.text, StrLen(decoded.text) + 1);
            Redraw(frameId);
            FrameNotifyParent(frameId, CTL_TEXTSEL_NOTIFY_DECODED, decoded.key, 0);
            return 0;
        }
        case FRAME_MSG_FONT_SET: {
            CtlTextSelectable * sel = Sel(hdr);
            if (sel->m_textResolvedOffset == 0)
                break;
            // Cuts the array back to the coded text and its terminator; otherwise the new answer
            // would land behind the old one.
            if (sel->m_textResolvedOffset > 0)
                sel->text.SetCount((unsigned)sel->m_textResolvedOffset);
            Decode(frameId, sel);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The mouse: hover and press ask the parent to select, press or release activates.
uint32_t OnInputMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_MOUSE_OVER:
            if (Sel(hdr)->selectable)
                FrameInvalidateContent(frameId);
            if (data && (hdr.styles & CTL_TEXTSEL_STYLE_SELECT_ON_HOVER) && Sel(hdr)->selectable && !Sel(hdr)->selected)
                FrameNotifyParent(frameId, CTL_TEXTSEL_NOTIFY_SELECT_REQUEST, 0, 0);
            break;
        case FRAME_MSG_BUTTON_DOWN: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (mouse.button || !Sel(hdr)->selectable)
                break;
            // A row that is already selected sends no request, but a press can still activate it.
            if (!Sel(hdr)->selected) {
                // The parent may destroy the row on the request.
                FrameNotifyParent(frameId, CTL_TEXTSEL_NOTIFY_SELECT_REQUEST, 0, 0);
                if (!FrameIsValid(frameId))
                    return 0;
            }
            if (!(hdr.styles & CTL_TEXTSEL_STYLE_ON_RELEASE))
                FrameNotifyParent(frameId, CTL_TEXTSEL_NOTIFY_ACTIVATED, (uintptr_t)&mouse, 0);
            return 0;
        }
        case FRAME_MSG_BUTTON_UP: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (!mouse.button && mouse.over && (hdr.styles & CTL_TEXTSEL_STYLE_ON_RELEASE))
                FrameNotifyParent(frameId, CTL_TEXTSEL_NOTIFY_ACTIVATED, (uintptr_t)&mouse, 0);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The selectable text's own messages.
uint32_t OnTextSelMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case CTL_TEXTSEL_MSG_DESELECT:
            // The sender must know the row's state: deselecting a row that is not selected trips
            // this assert, and selecting one that is selected or not selectable trips the one
            // below.
            ASSERT(Sel(hdr)->selected);
            Sel(hdr)->selected = false;
            FrameInvalidateContent(frameId);
            return 0;
        case CTL_TEXTSEL_MSG_SELECT:
            ASSERT(Sel(hdr)->selectable && !Sel(hdr)->selected);
            Sel(hdr)->selected = true;
            FrameInvalidateContent(frameId);
            return 0;
        case CTL_TEXTSEL_MSG_GET_NUMBER: {
            CtlTextSelNumber * out = (CtlTextSelNumber *)result;
            ASSERT(out);
            *out = { Sel(hdr)->number, Sel(hdr)->numberWidth };
            return 0;
        }
        // The answer is written as a uint32_t, so the caller's variable must be that wide and not
        // a bool.
        case CTL_TEXTSEL_MSG_GET_SELECTABLE:
            ASSERT(result);
            *(uint32_t *)result = Sel(hdr)->selectable;
            return 0;
        case CTL_TEXTSEL_MSG_GET_SELECTED:
            ASSERT(result);
            *(uint32_t *)result = Sel(hdr)->selected;
            return 0;
        // Appends to the caller's array without clearing it. With nothing to show it adds a lone
        // terminator, so the array still reads as a string.
        case CTL_TEXTSEL_MSG_GET_TEXT: {
            TArray<wchar_t> * out = (TArray<wchar_t> *)data;
            ASSERT(out);
            const wchar_t * shown = Shown(Sel(hdr));
            if (shown)
                out->AddRange(shown, StrLen(shown) + 1);
            else
                out->Add(0);
            return 0;
        }
        case CTL_TEXTSEL_MSG_SET_NUMBER: {
            const CtlTextSelNumber & n = *(const CtlTextSelNumber *)data;
            CtlTextSelectable * sel = Sel(hdr);
            if (n.number != sel->number || n.width != sel->numberWidth) {
                sel->number = n.number;
                sel->numberWidth = n.width;
                Redraw(frameId);
            }
            return 0;
        }
        case CTL_TEXTSEL_MSG_SET_SELECTABLE: {
            CtlTextSelectable * sel = Sel(hdr);
            const bool selectable = data != nullptr;
            if (selectable == sel->selectable)
                return 0;
            sel->selectable = selectable;
            FrameInvalidateContent(frameId);
            if (!selectable && sel->selected)
                FrameNotifyParent(frameId, CTL_TEXTSEL_NOTIFY_UNSELECTED, 0, 0);
            return 0;
        }
        case CTL_TEXTSEL_MSG_SET_CODED_TEXT: {
            CtlTextSelectable * sel = Sel(hdr);
            if (Replace(sel, (const wchar_t *)data)) {
                // A null text has left the array empty, with nothing to decode. The redraw follows
                // either way, because the old text must go now and not when the answer comes.
                if (sel->text.Count())
                    Decode(frameId, sel);
                Redraw(frameId);
            }
            return 0;
        }
        case CTL_TEXTSEL_MSG_SET_PLAIN_TEXT: {
            CtlTextSelectable * sel = Sel(hdr);
            if (Replace(sel, (const wchar_t *)data)) {
                // Makes a decoding still under way void: its answer finds an offset other than -1
                // and is ignored.
                sel->m_textResolvedOffset = 0;
                Redraw(frameId);
            }
            return 0;
        }
        // Render's two sends end here. A negative length stands for the whole string, and a
        // disabled row is drawn in gray.
        case CTL_TEXTSEL_MSG_DRAW_TEXT:
        case CTL_TEXTSEL_MSG_DRAW_NUMBER: {
            FrameTextDrawMsg rec = *(const FrameTextDrawMsg *)data;
            FrameContentAddText(frameId, rec.text, rec.length < 0 ? FRAME_TEXT_ALL : (unsigned)rec.length, rec.rect,
                rec.formatFlags, FRAME_TEXT_STYLE_DEFAULT, rec.drawFlags,
                FrameIsEnabled(frameId) ? 0u : 0xFF808080u, nullptr, nullptr, TEXT_LAYER);
            return 0;
        }
        case CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT:
            Highlight(hdr, Sel(hdr), *(const FrameRenderMsg *)data);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t CtlTextSelectableProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static const CtlMsgGroups s_groups = { OnFrameMsg, OnInputMsg, OnTextSelMsg };
    return CtlMsgGroupsDispatch(s_groups, hdr, data, result);
}

void CtlTextSelectableGetText (FrameId frameId, TArray<wchar_t> * text) {
    ASSERT(text);
    text->Clear();
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_GET_TEXT, text, nullptr);
}

void CtlTextSelectableSetNumber (FrameId frameId, int32_t number, float width) {
    CtlTextSelNumber msg = { number, width };
    FrameSendMsg(frameId, CTL_TEXTSEL_MSG_SET_NUMBER, &msg, nullptr);
}

// True when a belongs behind b; equal texts give false. Rows still being decoded compare as empty
// strings, so an order taken before CTL_TEXTSEL_NOTIFY_DECODED may no longer hold after it.
bool CtlTextSelectableSortFunc (FrameId a, FrameId b) {
    TArray<wchar_t> textA, textB;
    CtlTextSelectableGetText(a, &textA);
    CtlTextSelectableGetText(b, &textB);
    return CtlNaturalCompare(textA.Ptr(), textB.Ptr()) > 0;
}
