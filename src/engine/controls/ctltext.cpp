// The static text control.
#include "engine/controls/ctlstatic.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grmodel.h"

namespace {

// Keeps one text for a frame and draws, measures and returns it. A coded text is stored first and
// sent to be decoded; the reply comes back as FRAME_MSG_TEXT_DECODED and is appended behind it,
// and from then on there is something to draw. A plain text takes the whole array and needs no
// reply. Drawing and measuring both read the text through Decoded(), so m_decodedIndex decides
// what is shown. FRAME_MSG_FONT_SET cuts the array back to the coded part and has it decoded
// again.
const unsigned TEXT_GROWTH       = 128;
const unsigned TEXT_MODEL_GROWTH = 64;
const unsigned TEXT_LAYER        = 6;

// Styles and the alignment flags they give.
const struct {
    uint32_t style;
    uint32_t format;
} s_formatStyles[] = {
    { CTLTEXT_STYLE_CENTER_H,    FRAME_TEXT_CENTER_H },
    { CTLTEXT_STYLE_RIGHT,       FRAME_TEXT_RIGHT },
    { CTLTEXT_STYLE_CENTER_V,    FRAME_TEXT_CENTER_V },
    { CTLTEXT_STYLE_BOTTOM,      FRAME_TEXT_BOTTOM },
    { CTLTEXT_STYLE_SINGLE_LINE, FRAME_TEXT_SINGLE_LINE },
};

// Several styles may be set at once, and their flags are combined. Draw and measure both call this
// with the current styles, so they agree on the layout.
uint32_t FormatFlags (uint32_t styles) {
    uint32_t format = 0;
    for (const auto & entry : s_formatStyles) {
        if (styles & entry.style)
            format |= entry.format;
    }
    return format;
}

class CtlTextInstance {
public:
    // CtlTextProc deletes the instance through this type, so the destructor must be virtual for
    // the model class to close its handles.
    virtual ~CtlTextInstance () = default;
    virtual void Draw (const FrameMsgHdr & hdr, const FrameRenderMsg & render);

    // Null while a decode is pending or no text was set. An empty text that has been set gives a
    // pointer to its terminator, not null.
    const wchar_t * Decoded () const {
        return m_decodedIndex >= 0 && m_text.Count() ? m_text.Ptr() + m_decodedIndex : nullptr;
    }

    // The coded text with its terminator from index 0, then the decoded text with its
    // terminator; a plain text alone.
    TArray<wchar_t> m_text { TEXT_GROWTH };
    // An index and not a pointer, because appending can move the array. A decoded text starts past
    // the coded one's terminator, so its index is at least 1 and 0 is free to mean plain: a coded
    // "AB" fills 0 to 2 and its decoded text starts at 3.
    int             m_decodedIndex = -1;        // -1 none yet, 0 plain
    uint32_t        m_color = 0;
    uint32_t        m_drawFlags = 0;

protected:
    void AddText (const FrameMsgHdr & hdr, const FrameRenderMsg & render, TArray<HGrModel> * models) {
        const wchar_t * decoded = Decoded();
        if (!decoded || !(render.layers & (1u << TEXT_LAYER)))
            return;
        // Within the client border: a text with a border keeps its distance from the edges.
        FrameContentAddText(hdr.frameId, decoded, FRAME_TEXT_ALL, render.client,
            FormatFlags(hdr.styles), FRAME_TEXT_STYLE_DEFAULT, m_drawFlags, m_color, nullptr, models, TEXT_LAYER);
    }
};

void CtlTextInstance::Draw (const FrameMsgHdr & hdr, const FrameRenderMsg & render) {
    AddText(hdr, render, nullptr);
}

// Keeps the models of its last draw and colours them with the model colour.
class CtlTextModelInstance : public CtlTextInstance {
public:
    ~CtlTextModelInstance () override { CloseModels(); }
    void Draw (const FrameMsgHdr & hdr, const FrameRenderMsg & render) override {
        // The last draw's handles go before AddText fills the array again; otherwise old and new
        // models would pile up in it.
        CloseModels();
        AddText(hdr, render, &m_models);
        for (unsigned i = 0; i < m_models.Count(); ++i)
            GrModelSetColor(m_models[i], m_modelColor);
    }
    void SetModelColor (uint32_t color) {
        if (color == m_modelColor)
            return;
        // Kept even when there are no models yet, because the next Draw gives this colour to the
        // ones it makes.
        m_modelColor = color;
        for (unsigned i = 0; i < m_models.Count(); ++i)
            GrModelSetColor(m_models[i], m_modelColor);
    }

private:
    void CloseModels () {
        for (unsigned i = 0; i < m_models.Count(); ++i)
            HandleClose((HHandle)m_models[i]);
        // The array owns its handles, so it is emptied once they are closed; an entry left behind
        // would be closed a second time.
        m_models.Clear();
    }

    TArray<HGrModel> m_models { TEXT_MODEL_GROWTH };
    uint32_t         m_modelColor = 0xFFFFFFFF;
};

CtlTextInstance * Text (const FrameMsgHdr & hdr) {
    return (CtlTextInstance *)CtlInstanceGet(hdr);
}

// The length plus one takes the terminator along. The text must not be null, so the getters pass
// an empty string when there is nothing.
void CopyText (TArray<wchar_t> * array, const wchar_t text[]) {
    array->Assign(text, StrLen(text) + 1);
}

void StartDecode (const FrameMsgHdr & hdr, CtlTextInstance * text, uint32_t value) {
    // Marks a reply as awaited: FRAME_MSG_TEXT_DECODED takes a text only while the index is -1.
    // The array must hold just the coded text by now, as the reply is appended at its end.
    text->m_decodedIndex = -1;
    FrameDecodeText(hdr.frameId, text->m_text.Ptr(), value);
}

void Measure (const FrameMsgHdr & hdr, const CtlTextInstance * text, const FrameMsgMeasure & measure) {
    const wchar_t * decoded = text->Decoded();
    if (!decoded) {
        // A single-line control claims the height of one line even without a text, so it does not
        // grow from nothing when the decoded text arrives.
        if (hdr.styles & CTLTEXT_STYLE_SINGLE_LINE)
            *measure.answer = { 0, FrameGetTextHeight(hdr.frameId) };
        else
            *measure.answer = { 0, 0 };
        return;
    }
    *measure.answer = FrameMeasureText(hdr.frameId, decoded, FRAME_TEXT_ALL, { 0, 0, measure.width, measure.height },
        FormatFlags(hdr.styles), FRAME_TEXT_STYLE_DEFAULT, text->m_drawFlags, nullptr);
}

// Asks for a redraw only. A change that can alter the size must also call FrameUpdateLayout.
void InvalidateText (FrameId frameId) {
    FrameInvalidateLayers(frameId, 1u << TEXT_LAYER);
}

} // namespace

uint32_t CtlTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;

        case FRAME_MSG_RENDER:
            Text(hdr)->Draw(hdr, *(const FrameRenderMsg *)data);
            break;

        case FRAME_MSG_CREATE: {
            // The style picks the class here, and CTLTEXT_MSG_MODEL_COLOR later casts on the
            // strength of the same style, so it must stay as it was at creation.
            CtlTextInstance * text = (hdr.styles & CTLTEXT_STYLE_MODEL) ? new CtlTextModelInstance : new CtlTextInstance;
            *hdr.param = text;
            const CtlTextCreateParam * param = *(const CtlTextCreateParam * const *)data;
            if (param && param->codedText) {
                CopyText(&text->m_text, param->codedText);
                StartDecode(hdr, text, 0);
            }
            FrameSetMouseFlags(frameId, 0, 0xFFFFFFFF);
            FrameSubscribeMsg(frameId, FRAME_MSG_FONT_SET);
            break;
        }

        case FRAME_MSG_DESTROY:
            delete Text(hdr);
            *hdr.param = nullptr;
            break;

        case FRAME_MSG_MEASURE:
            Measure(hdr, Text(hdr), *(const FrameMsgMeasure *)data);
            break;

        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(frameId);
            FrameUpdateLayout(frameId);
            break;

        case FRAME_MSG_TEXT_DECODED: {
            const FrameMsgTextDecoded * decoded = (const FrameMsgTextDecoded *)data;
            CtlTextInstance * text = Text(hdr);
            if (text->m_decodedIndex != -1)
                break;                      // a plain text came after the coded one: it stays
            // Taken before the append, while the count is still the coded length with its
            // terminator.
            text->m_decodedIndex = (int)text->m_text.Count();
            text->m_text.AddRange(decoded->text, StrLen(decoded->text) + 1);
            InvalidateText(frameId);
            FrameUpdateLayout(frameId);
            FrameNotifyParent(frameId, CTLTEXT_NOTIFY_DECODED, decoded->key, 0);
            break;
        }

        case FRAME_MSG_FONT_SET: {
            CtlTextInstance * text = Text(hdr);
            if (!text->m_text.Count() || text->m_decodedIndex == 0)
                break;                      // nothing, or a plain text
            // Drops the old decoded text and keeps the coded one with its terminator: an index of
            // 3 leaves 3 elements. While a decode is pending there is nothing to cut.
            if (text->m_decodedIndex > 0)
                text->m_text.SetCount((unsigned)text->m_decodedIndex);
            StartDecode(hdr, text, ((const FrameMsgFontSet *)data)->flag);
            break;
        }

        case CTLTEXT_MSG_GET_CODED: {
            TArray<wchar_t> * codedText = (TArray<wchar_t> *)result;
            ASSERT(codedText);
            const CtlTextInstance * text = Text(hdr);
            // The copy ends at the first terminator, so a decoded text behind it is left out.
            // After a plain text was set, this returns that plain text.
            CopyText(codedText, text->m_text.Count() ? text->m_text.Ptr() : L"");
            break;
        }

        case CTLTEXT_MSG_GET_COLOR: {
            uint32_t * color = (uint32_t *)result;
            ASSERT(color);
            *color = Text(hdr)->m_color;
            break;
        }

        case CTLTEXT_MSG_GET_TEXT: {
            TArray<wchar_t> * decodedText = (TArray<wchar_t> *)result;
            ASSERT(decodedText);
            const wchar_t * decoded = Text(hdr)->Decoded();
            CopyText(decodedText, decoded ? decoded : L"");
            break;
        }

        case CTLTEXT_MSG_MODEL_COLOR:
            ASSERT(FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL));
            ((CtlTextModelInstance *)Text(hdr))->SetModelColor(*(const uint32_t *)data);
            break;

        case CTLTEXT_MSG_COLOR: {
            CtlTextInstance * text = Text(hdr);
            const uint32_t color = *(const uint32_t *)data;
            // The colour has no part in the measure, so a redraw is enough. The draw flags below
            // are passed to the measure too and need a layout as well.
            if (color != text->m_color) {
                text->m_color = color;
                InvalidateText(frameId);
            }
            break;
        }

        case CTLTEXT_MSG_DRAW_FLAGS: {
            CtlTextInstance * text = Text(hdr);
            const uint32_t drawFlags = (uint32_t)(uintptr_t)data;
            if (drawFlags != text->m_drawFlags) {
                text->m_drawFlags = drawFlags;
                InvalidateText(frameId);
                FrameUpdateLayout(frameId);
            }
            break;
        }

        case CTLTEXT_MSG_SET_CODED: {
            CtlTextInstance * text = Text(hdr);
            CopyText(&text->m_text, (const wchar_t *)data);
            // Nothing is invalidated here; redraw and layout follow when the decoded text arrives.
            StartDecode(hdr, text, 0);
            break;
        }

        case CTLTEXT_MSG_SET_TEXT: {
            CtlTextInstance * text = Text(hdr);
            // Index 0 makes the text readable at once, and a decode reply still on its way is then
            // ignored.
            text->m_decodedIndex = 0;
            CopyText(&text->m_text, (const wchar_t *)data);
            InvalidateText(frameId);
            FrameUpdateLayout(frameId);
            break;
        }
    }
    return FrameDefProc(hdr, data, result);
}

void CtlTextSetCodedText (FrameId frameId, const wchar_t codedText[]) {
    ASSERT(codedText);
    CtlSendMsg76Ptr(frameId, codedText);
}

void CtlTextSetText (FrameId frameId, const wchar_t text[]) {
    ASSERT(text);
    CtlSendMsg77Value(frameId, (uintptr_t)text);
}

void CtlTextGetText (FrameId frameId, TArray<wchar_t> * decodedText) {
    ASSERT(decodedText);
    // Filled beforehand so that the caller has an empty string even if the frame does not answer
    // the message.
    decodedText->Assign(L"", 1);
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_TEXT, nullptr, decodedText);
}

void CtlTextGetCodedText (FrameId frameId, TArray<wchar_t> * codedText) {
    FrameSendMsg(frameId, CTLTEXT_MSG_GET_CODED, nullptr, codedText);
}
