// The text button: a line of text clicked like a link.
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctl_local.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmodel.h"

namespace {

// A layer index, not a mask: rendering tests bit 1 << 6, which is 0x40.
const unsigned TEXT_LAYER = 6;

// The slot holds an object only from FRAME_MSG_CREATE, which fills it, to FRAME_MSG_DESTROY, which
// empties it.
template <class T>
T * Instance (const FrameMsgHdr & hdr) {
    ASSERT(hdr.param);
    return (T *)*hdr.param;
}

// Names CtlDefProc as the control's base.
uint32_t AnswerBase (void * data) {
    FrameMsgBaseClass & base = *(FrameMsgBaseClass *)data;
    base.baseProc = CtlDefProc;
    base.baseFlags = 0;
    return 0;
}

// Set by a press and cleared by a release or by dragging off. A release clicks only if it finds
// this set.
const uint32_t TEXTBTN_FLAG_PUSHED = 1;

// One array holds both forms of the text, each with its terminator. The coded text "ab" takes 3
// elements, so its decoded form starts at index 3 and resolved is 3. A coded text can't lead to
// resolved 0, because its terminator alone takes an element; that leaves 0 free to mean plain
// text.
struct CtlTextBtn {
    TArray<wchar_t> text;           // the coded text and, once decoded, the decoded one behind it
    int             resolved;       // start of the shown text; -1 while decoding, 0 for plain text
    uint32_t        flags;
    uint32_t        linkColor;
    uint32_t        hoverColor;
    // Passed to measuring as well as to drawing, so a change can alter the size.
    uint32_t        drawFlags;
    // The handles are owned here and closed by ReleaseModels.
    TArray<HGrModel> models;        // with CTL_TEXTBTN_STYLE_KEEP_MODELS: the text's, coloured
    uint32_t        modelColor;
};

void ReleaseModels (CtlTextBtn * btn) {
    for (unsigned i = 0; i < btn->models.Count(); ++i)
        HandleClose((HHandle)btn->models[i]);
    btn->models.Clear();
}

// Does nothing without kept models. It has to run again after each rendering, because that
// replaces the models.
void ColorModels (const CtlTextBtn * btn) {
    for (unsigned i = 0; i < btn->models.Count(); ++i)
        GrModelSetColor(btn->models[i], btn->modelColor);
}

// An unbounded side of an offered size is taken as 100000.
float Bound (float side) {
    return side > 0 ? side : 100000;
}

bool IsPushKey (uint32_t key) {
    return key == CTL_KEY_ENTER || key == CTL_KEY_SPACE || key == CTL_KEY_NUMPAD_ENTER;
}

// Sets or clears pushed; true when it changed.
bool SetPushed (CtlTextBtn * btn, bool pushed) {
    const uint32_t flags = pushed ? btn->flags | TEXTBTN_FLAG_PUSHED : btn->flags & ~TEXTBTN_FLAG_PUSHED;
    if (flags == btn->flags)
        return false;
    btn->flags = flags;
    return true;
}

// The text shown, null while decoding.
const wchar_t * Shown (const CtlTextBtn * btn) {
    return btn->resolved < 0 ? nullptr : btn->text.Ptr() + btn->resolved;
}

// Drops the previous text in both forms. Redrawing and layout are left to the caller and to the
// arrival of the decoded text.
void SetCodedText (FrameId frameId, CtlTextBtn * btn, const wchar_t coded[]) {
    btn->text.Assign(coded, StrLen(coded) + 1);
    // Set before the request, because FRAME_MSG_TEXT_DECODED accepts a text only while this is -1.
    btn->resolved = -1;
    FrameDecodeText(frameId, btn->text.Ptr(), 0);
}

void Clicked (FrameId frameId, uintptr_t value) {
    FrameNotifyParent(frameId, CTL_TEXTBTN_NOTIFY_CLICKED, value, 0);
}

// Sets a value of the instance; true when it changed.
bool Change (uint32_t * field, uint32_t value) {
    if (*field == value)
        return false;
    *field = value;
    return true;
}

// The frame layer's messages: life, drawing, measuring and the text's decoding.
uint32_t OnFrameMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            return AnswerBase(data);
        case FRAME_MSG_CREATE: {
            CtlTextBtn * btn = new CtlTextBtn;
            // With resolved 0 this is an empty plain text, so Shown is valid even when no create
            // text follows.
            btn->text.Add(0);
            btn->resolved = 0;
            btn->flags = 0;
            btn->linkColor = CTL_TEXTBTN_LINK_COLOR;
            btn->hoverColor = CTL_TEXTBTN_HOVER_COLOR;
            btn->drawFlags = CTL_TEXTBTN_DRAW_UNDERLINE;
            btn->modelColor = 0xFFFFFFFF;
            *hdr.param = btn;
            // The create param is a pointer whose first word is a coded text, or null.
            const wchar_t * const * param = data ? *(const wchar_t * const * const *)data : nullptr;
            if (param && *param)
                SetCodedText(hdr.frameId, btn, *param);
            // Asks for the message on which a coded text is decoded again.
            FrameSubscribeMsg(hdr.frameId, FRAME_MSG_FONT_SET);
            FrameSetCursor(hdr.frameId, CTL_TEXTBTN_CURSOR);
            return FRAME_MSG_CREATE;
        }
        case FRAME_MSG_DESTROY:
            ReleaseModels(Instance<CtlTextBtn>(hdr));
            delete Instance<CtlTextBtn>(hdr);
            *hdr.param = nullptr;
            return FRAME_MSG_DESTROY;
        case FRAME_MSG_RENDER: {
            CtlTextBtn * btn = Instance<CtlTextBtn>(hdr);
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            // Rendering may ask for other layers only; the text and its models are then left as
            // they are.
            if (!(render.layers & 1u << TEXT_LAYER))
                break;
            const bool keep = (hdr.styles & CTL_TEXTBTN_STYLE_KEEP_MODELS) != 0;
            // The models of the previous rendering are closed before new ones are collected, also
            // when there is no text to draw now. Otherwise the array would grow with each
            // rendering.
            ReleaseModels(btn);
            // Skips both a text still decoding, which is null, and an empty one.
            if (Shown(btn) && *Shown(btn))
                FrameContentAddText(hdr.frameId, Shown(btn), FRAME_TEXT_ALL, { 0, 0, render.width, render.height },
                    FRAME_TEXT_CENTER_V, FRAME_TEXT_STYLE_DEFAULT, btn->drawFlags,
                    FrameIsMouseOver(hdr.frameId) ? btn->hoverColor : btn->linkColor, nullptr,
                    keep ? &btn->models : nullptr, TEXT_LAYER);
            ColorModels(btn);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const CtlTextBtn * btn = Instance<CtlTextBtn>(hdr);
            FrameMsgMeasure & measure = *(FrameMsgMeasure *)data;
            // While decoding the button takes no room; the layout is updated when the text
            // arrives.
            if (!Shown(btn)) {
                *measure.answer = { 0, 0 };
                return 0;
            }
            *measure.answer = FrameMeasureText(hdr.frameId, Shown(btn), FRAME_TEXT_ALL,
                { 0, 0, Bound(measure.width), Bound(measure.height) }, 0, FRAME_TEXT_STYLE_DEFAULT, btn->drawFlags,
                nullptr);
            return 0;
        }
        case FRAME_MSG_TEXT_DECODED: {
            const FrameMsgTextDecoded & decoded = *(const FrameMsgTextDecoded *)data;
            CtlTextBtn * btn = Instance<CtlTextBtn>(hdr);
            if (btn->resolved != -1)
                return 0;                   // a plain text came after the coded one: it stays
            // The count before appending is where the decoded text starts, just behind the coded
            // one's terminator.
            btn->resolved = (int)btn->text.Count();
            btn->text.AddRange(decoded.text, StrLen(decoded.text) + 1);
            FrameInvalidateContent(hdr.frameId);
            FrameUpdateLayout(hdr.frameId);
            FrameNotifyParent(hdr.frameId, CTL_TEXTBTN_NOTIFY_DECODED, decoded.key, 0);
            return 0;
        }
        case FRAME_MSG_FONT_SET: {
            // Decode again in the new language; a plain text stays.
            CtlTextBtn * btn = Instance<CtlTextBtn>(hdr);
            if (btn->resolved == 0)
                break;
            // Cuts off the old decoded text and keeps the coded one: "ab" decoded to "Hello" has 3
            // + 6 = 9 elements and goes back to 3. Without this the request would still read the
            // coded text, but each language change would leave another decoded text in the array.
            if (btn->resolved > 0)
                btn->text.SetCount((unsigned)btn->resolved);
            btn->resolved = -1;
            FrameDecodeText(hdr.frameId, btn->text.Ptr(), 0);
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Keys and the mouse: pushed, popped and clicked.
uint32_t OnInputMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_KEY_DOWN: {
            const FrameKeyMsg & key = *(const FrameKeyMsg *)data;
            // Auto-repeat goes to the default, so with CTL_TEXTBTN_STYLE_ON_PRESS a held key
            // clicks once.
            if (!IsPushKey(key.key) || key.repeat)
                break;
            SetPushed(Instance<CtlTextBtn>(hdr), true);
            if (hdr.styles & CTL_TEXTBTN_STYLE_ON_PRESS)
                Clicked(hdr.frameId, 0);
            return 0;
        }
        case FRAME_MSG_KEY_UP:
            if (!IsPushKey(((const FrameKeyMsg *)data)->key))
                break;
            // SetPushed stands first so that the flag is cleared under either style. A key that
            // went down elsewhere finds it clear and does not click.
            if (SetPushed(Instance<CtlTextBtn>(hdr), false) && !(hdr.styles & CTL_TEXTBTN_STYLE_ON_PRESS))
                Clicked(hdr.frameId, 0);
            return 0;
        case FRAME_MSG_BUTTON_DOWN: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            // Other buttons are consumed without effect.
            if (mouse.button)
                return 0;
            SetPushed(Instance<CtlTextBtn>(hdr), true);
            if (hdr.styles & CTL_TEXTBTN_STYLE_ON_PRESS)
                Clicked(hdr.frameId, mouse.flag);
            return 0;
        }
        case FRAME_MSG_MOUSE_MOVE: {
            // Held off the button it pops up, back over it it is pushed again.
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            // Keeps the flag in step with the mouse while the left button is held, so that
            // FRAME_MSG_BUTTON_UP finds it clear after a drag off the button.
            if (mouse.buttonState & 1)
                SetPushed(Instance<CtlTextBtn>(hdr), mouse.over != 0);
            break;
        }
        case FRAME_MSG_BUTTON_UP: {
            // A click: the left button pressed on the button and released over it.
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            // Clears the flag even when the release turns out to be outside; the test of over
            // follows separately.
            if (mouse.button || !SetPushed(Instance<CtlTextBtn>(hdr), false))
                return 0;
            if (mouse.over && !(hdr.styles & CTL_TEXTBTN_STYLE_ON_PRESS))
                Clicked(hdr.frameId, 0);
            return 0;
        }
        case FRAME_MSG_MOUSE_OVER:
            // The colour is chosen during rendering from whether the mouse is over the frame, so
            // the content must be drawn again.
            FrameInvalidateContent(hdr.frameId);
            FrameNotifyParent(hdr.frameId, CTL_TEXTBTN_NOTIFY_OVER, (uintptr_t)data, 0);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The text button's own messages.
uint32_t OnTextBtnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case CTL_TEXTBTN_MSG_CLICK:
            // A click sent by message is ignored while a key or the mouse holds the button down.
            if (!(Instance<CtlTextBtn>(hdr)->flags & TEXTBTN_FLAG_PUSHED))
                Clicked(hdr.frameId, 0);
            return 0;
        case CTL_TEXTBTN_MSG_GET_LINK_COLOR:
            ASSERT(result);
            *(uint32_t *)result = Instance<CtlTextBtn>(hdr)->linkColor;
            return 0;
        case CTL_TEXTBTN_MSG_GET_HOVER_COLOR:
            ASSERT(result);
            *(uint32_t *)result = Instance<CtlTextBtn>(hdr)->hoverColor;
            return 0;
        case CTL_TEXTBTN_MSG_GET_LENGTH: {
            ASSERT(result);
            const wchar_t * shown = Shown(Instance<CtlTextBtn>(hdr));
            *(uint32_t *)result = shown ? StrLen(shown) : 0;
            return 0;
        }
        case CTL_TEXTBTN_MSG_SET_CODED_TEXT: {
            const wchar_t * coded = (const wchar_t *)data;
            ASSERT(coded);
            SetCodedText(hdr.frameId, Instance<CtlTextBtn>(hdr), coded);
            FrameInvalidateContent(hdr.frameId);
            FrameUpdateLayout(hdr.frameId);
            return 0;
        }
        case CTL_TEXTBTN_MSG_GET_TEXT: {
            const CtlTextBtnTextBuffer & out = *(const CtlTextBtnTextBuffer *)data;
            const wchar_t * shown = Shown(Instance<CtlTextBtn>(hdr));
            StrCopy(out.buffer, shown ? shown : L"", out.chars);
            return 0;
        }
        case CTL_TEXTBTN_MSG_SET_TEXT: {
            CtlTextBtn * btn = Instance<CtlTextBtn>(hdr);
            const CtlTextBtnPlainText & plain = *(const CtlTextBtnPlainText *)data;
            ASSERT(plain.text || !plain.chars);
            // The text may go on past chars without a terminator there.
            const wchar_t * end = plain.chars ? StrChr(plain.text, 0, plain.chars) : nullptr;
            const unsigned length = end ? (unsigned)(end - plain.text) : plain.chars;
            btn->text.Assign(plain.text, length);
            btn->text.Add(0);
            // Marks the text as plain: a decoded text still under way is then dropped on arrival,
            // and a language change leaves this one alone.
            btn->resolved = 0;
            FrameInvalidateContent(hdr.frameId);
            FrameUpdateLayout(hdr.frameId);
            return 0;
        }
        case CTL_TEXTBTN_MSG_LINK_COLOR:
            if (Change(&Instance<CtlTextBtn>(hdr)->linkColor, *(const uint32_t *)data))
                FrameInvalidateContent(hdr.frameId);
            return 0;
        case CTL_TEXTBTN_MSG_HOVER_COLOR:
            if (Change(&Instance<CtlTextBtn>(hdr)->hoverColor, *(const uint32_t *)data))
                FrameInvalidateContent(hdr.frameId);
            return 0;
        case CTL_TEXTBTN_MSG_MODEL_COLOR: {
            CtlTextBtn * btn = Instance<CtlTextBtn>(hdr);
            // Remembered for the models of later renderings; those already kept are coloured at
            // once, without a redraw.
            btn->modelColor = *(const uint32_t *)data;
            ColorModels(btn);
            return 0;
        }
        case CTL_TEXTBTN_MSG_DRAW_FLAGS:
            // Unlike the colours, the flags enter into measuring, so the layout is updated too.
            if (Change(&Instance<CtlTextBtn>(hdr)->drawFlags, (uint32_t)(uintptr_t)data)) {
                FrameInvalidateContent(hdr.frameId);
                FrameUpdateLayout(hdr.frameId);
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

// Each handler passes what it does not consume to FrameDefProc itself, so nothing is left to do
// after the dispatch.
uint32_t CtlTextBtnProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static const CtlMsgGroups s_groups = { OnFrameMsg, OnInputMsg, OnTextBtnMsg };
    return CtlMsgGroupsDispatch(s_groups, hdr, data, result);
}

void CtlTextBtnGetText (FrameId frameId, wchar_t buffer[], uint32_t chars) {
    ASSERT(buffer);
    CtlTextBtnTextBuffer msg = { buffer, chars };
    FrameSendMsg(frameId, CTL_TEXTBTN_MSG_GET_TEXT, &msg, nullptr);
}

// The cast only fits the text to the message's untyped data; the handler reads it as const and
// copies it.
void CtlTextBtnSetText (FrameId frameId, const wchar_t codedText[]) {
    ASSERT(codedText);
    FrameSendMsg(frameId, CTL_TEXTBTN_MSG_SET_CODED_TEXT, (void *)codedText, nullptr);
}

// The text needs no terminator if it has at least chars characters. Null is refused here even with
// zero chars, which the message itself would accept.
void CtlTextBtnSetPlainText (FrameId frameId, const wchar_t text[], uint32_t chars) {
    ASSERT(text);
    CtlTextBtnPlainText msg = { text, chars };
    FrameSendMsg(frameId, CTL_TEXTBTN_MSG_SET_TEXT, &msg, nullptr);
}
