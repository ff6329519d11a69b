// Text over agents: a text drawn as a rising model, built once its coded text is
// decoded (see agenttext.h).
#include "vd/ui/game/agenttext/atlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"

namespace {

const unsigned MODEL_TEXT_SPLINE = 2;
const float    CELL              = 32;
const uint32_t DECODE_KEY        = 0;

// Creation only stores the settings and asks for the decode. The model is built and the floater
// started when the decoded text arrives, so its short life is not spent waiting.
class CAtModelText : public CAtModelFloat {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void Create (const void * record) override;
    void BuildText (const wchar_t decoded[]);

    // Holds the coded text followed by the decoded text from m_buildStart on, both without a
    // terminator, so lengths must be passed along.
    TArray<wchar_t> m_text{128};
    // Stays -1 until a text has been built, which is also how OnMsg recognises the first decode.
    int             m_buildStart = -1;
    uint32_t        m_color = 0;
    uint32_t        m_textStyle = 0;
    uint32_t        m_source = 0;
};

void CAtModelText::Create (const void * record) {
    const AtModelTextCreate & create = *(const AtModelTextCreate *)record;
    m_kind = create.kind;
    m_color = create.color;
    m_textStyle = create.textStyle;
    m_source = create.source;
    m_spline = MODEL_TEXT_SPLINE;
    FrameSetTextStyle(m_frameId, m_textStyle);
    if (const wchar_t * text = AtCodedText(create.text, "model text")) {
        // Stored before the decode is requested, so the decoded text is appended after it even if
        // the answer were to come at once.
        for (const wchar_t * c = text; *c; ++c)
            m_text.Add(*c);
        FrameDecodeText(m_frameId, text, DECODE_KEY);
    }
}

void CAtModelText::BuildText (const wchar_t decoded[]) {
    // On a rebuild only the earlier decoded part is dropped; the coded text in front of it stays.
    if (m_buildStart >= 0)
        m_text.SetCount((unsigned)m_buildStart);
    if (!decoded)
        return;
    m_buildStart = (int)m_text.Count();
    unsigned c = 0;
    for (; decoded[c]; ++c)
        m_text.Add(decoded[c]);
    // Taken after the last Add, since growing the array may move its memory.
    const wchar_t * text = m_text.At(0) + m_buildStart;
    // Allows one cell for each character, so ten characters are measured within 320 by 32. The
    // measured size then becomes the rectangle to build in.
    const FrameRectF bounds = { 0, 0, CELL * c, CELL };
    m_size = FrameMeasureText(m_frameId, text, c, bounds, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    TArray<HGrModel> models;
    FrameBuildText(m_frameId, text, c, { 0, 0, m_size.w, m_size.h }, 0, FRAME_TEXT_STYLE_DEFAULT, 0, m_color,
        nullptr, &models);
    if (m_model)
        HandleClose((HHandle)m_model);
    // Only the first model is kept and owned, and the destructor closes it; the others are closed
    // here.
    m_model = models.Count() ? models[0] : nullptr;
    for (unsigned i = 1; i < models.Count(); ++i)
        HandleClose((HHandle)models[i]);
    // Needs both the new m_size and m_model, the first for placement and the second for the
    // initial scale.
    Start();
}

} // namespace

uint32_t CAtModelText::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const AtModelTextCreate * create = data ? *(const AtModelTextCreate * const *)data : nullptr;
            ASSERT(create && "msg.createParam");
            m_agent = create->agent;
            Create(create);
            return 0;
        }
        case FRAME_MSG_TEXT_DECODED:
            // One build: a second decode (a language change) leaves the floater as it is.
            if (m_buildStart < 0)
                BuildText(data ? ((const FrameMsgTextDecoded *)data)->text : nullptr);
            return 0;
        default:
            return CAtModelFloat::OnMsg(hdr, data, result);
    }
}

uint32_t AtModelTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAtModelText>(hdr, data, result);
}
