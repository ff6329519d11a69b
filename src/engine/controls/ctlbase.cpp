// The text button, as far as the marked-up text control needs it.
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"

namespace {

const unsigned TEXT_LAYER = 6;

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

struct CtlTextBtn {
    TArray<wchar_t> text;
    uint32_t        linkColor;
    uint32_t        hoverColor;
    uint32_t        drawFlags;
    bool            pressed;
};

// Sets a value of the instance; true when it changed.
bool Change (uint32_t * field, uint32_t value) {
    if (*field == value)
        return false;
    *field = value;
    return true;
}

} // namespace

uint32_t CtlTextBtnProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            return AnswerBase(data);
        case FRAME_MSG_CREATE: {
            CtlTextBtn * btn = new CtlTextBtn;
            btn->text.Add(0);
            btn->linkColor = btn->hoverColor = 0xFFFFFFFF;
            btn->drawFlags = 0;
            btn->pressed = false;
            *hdr.param = btn;
            return FRAME_MSG_CREATE;
        }
        case FRAME_MSG_DESTROY:
            delete Instance<CtlTextBtn>(hdr);
            *hdr.param = nullptr;
            return FRAME_MSG_DESTROY;
        case FRAME_MSG_RENDER: {
            const CtlTextBtn * btn = Instance<CtlTextBtn>(hdr);
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if ((render.layers & 1u << TEXT_LAYER) && btn->text[0])
                FrameContentAddText(hdr.frameId, btn->text.Ptr(), FRAME_TEXT_ALL, { 0, 0, render.width, render.height },
                    FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, btn->drawFlags,
                    FrameIsMouseOver(hdr.frameId) ? btn->hoverColor : btn->linkColor, nullptr, nullptr, TEXT_LAYER);
            break;
        }
        case FRAME_MSG_MEASURE: {
            const CtlTextBtn * btn = Instance<CtlTextBtn>(hdr);
            FrameMsgMeasure & measure = *(FrameMsgMeasure *)data;
            *measure.answer = FrameMeasureText(hdr.frameId, btn->text.Ptr(), FRAME_TEXT_ALL, { 0, 0, 100000, 100000 },
                FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, btn->drawFlags, nullptr);
            return 0;
        }
        case FRAME_MSG_BUTTON_DOWN:
            if (!((const FrameMouseMsg *)data)->button)
                Instance<CtlTextBtn>(hdr)->pressed = true;
            return 0;
        case FRAME_MSG_BUTTON_UP: {
            // A click: the left button pressed on the button and released over it.
            CtlTextBtn * btn = Instance<CtlTextBtn>(hdr);
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            if (mouse.button)
                return 0;
            const bool click = btn->pressed && mouse.over;
            btn->pressed = false;
            if (click) {
                FrameNotifyParent(hdr.frameId, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
            }
            return 0;
        }
        case CTL_TEXTBTN_MSG_GET_TEXT: {
            TArray<wchar_t> * out = (TArray<wchar_t> *)result;
            out->Assign(Instance<CtlTextBtn>(hdr)->text.Ptr(), Instance<CtlTextBtn>(hdr)->text.Count());
            return 0;
        }
        case CTL_TEXTBTN_MSG_SET_TEXT: {
            CtlTextBtn * btn = Instance<CtlTextBtn>(hdr);
            const wchar_t * text = (const wchar_t *)data;
            ASSERT(text);
            btn->text.Assign(text, StrLen(text) + 1);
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
        case CTL_TEXTBTN_MSG_DRAW_FLAGS:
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
