// Text over agents: speech bubbles, a framed text with a tail toward the speaker,
// filtered like chat, shown for its reading time and faded out (see agenttext.h).
#include "vd/ui/game/agenttext/atlocal.h"
#include <algorithm>
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtex.h"
#include "vd/chat/chat.h"
#include "vd/pref/pref.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/gmapi.h"

namespace {

const uint32_t CHILD_TEXT       = 3;
const uint32_t TEXT_STYLES      = 0x100001;
const uint32_t TEXT_MODEL_COLOR = 0xFFFFFFFF;
const uint32_t TIMER_SHOW       = 0;
const float    FADE_SECONDS     = 1;
const float    MAX_WIDTH        = 256;
// The y0 margin equals TAIL_HEIGHT, which keeps the text clear of the tail strip along that edge.
const FrameRectF MARGINS        = { 4, 10, 4, 4 };
// Texts of up to 31 characters stay whole. A longer one keeps 28 and gains three dots, so it ends
// up at 31 as well.
const unsigned TRUNCATE_AFTER   = 31;
const unsigned TRUNCATE_KEEP    = 28;
const uint32_t BUBBLE_ART       = 144538;
const uint32_t BUBBLE_TEX_OP    = 7;
const uint32_t BUBBLE_TEX_ARG   = 402;
const uint32_t BUBBLE_FLAGS     = 0x3E0;
const uint32_t FVF_POSITION_TEX1 = 0x101;
const float    BORDER           = 4;
const float    TAIL_WIDTH       = 8;
const float    TAIL_HEIGHT      = 10;
// Texture edges of the five columns: border, stretch, tail, stretch, border. Render places the
// screen edges in the same order, so the two lists must match.
const float    COLUMN_U[6]      = { 0, 0.0625f, 0.4375f, 0.5625f, 0.9375f, 1 };
// Texture edges of the three rows, from the border at y1 down to the tail strip at y0.
const float    ROW_V[4]         = { 0, 0.0625f, 0.84375f, 1 };

// One material serves all bubbles; the opacity of each goes into its model colour instead.
HGrMaterial s_bubbleMaterial;

// The text lives in a child control. Its decoded notice leads to TakeText, which filters a copy,
// sets the timer if needed and requests a new layout and drawing. When the timer fires, the bubble
// fades and is destroyed.
class CAtMonolog : public CAtAvoid {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void Create (const AtMonologCreate & create);
    void TakeText ();
    void Refilter (unsigned level);
    void Measure (const FrameMsgMeasure & measure);
    void Render (const FrameRenderMsg & render);

    TArray<wchar_t> m_text{128};        // each with its terminator once set
    // Kept as decoded, so that Refilter can start over and bring back words that a stricter level
    // had removed.
    TArray<wchar_t> m_unfiltered{128};
};

void CAtMonolog::Create (const AtMonologCreate & create) {
    if (create.truncate)
        m_flags |= AT_FLAG_TRUNCATE;
    // The display time the bubble was asked for stays readable as the frame's user data.
    FrameSetUserData(m_frameId, create.ms);
    // A given time starts running at creation, and the flag stops TakeText from replacing it with
    // the reading time. 2500 ms becomes 2.5 seconds.
    if (create.ms) {
        FrameTimerSet(m_frameId, TIMER_SHOW, create.ms / 1000.0f);
        m_flags |= AT_FLAG_MARKED;
    }
    const CtlTextCreateParam param = { AtCodedText(create.text, "speech bubble") };
    // Without a text nothing is ever decoded to start the bubble's time: it goes at once.
    if (!param.codedText && !create.ms)
        FrameTimerSet(m_frameId, TIMER_SHOW, 0);
    const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, CHILD_TEXT, CtlTextProc, (void *)&param, nullptr);
    FrameSendMsg(text, CTLTEXT_MSG_MODEL_COLOR, (void *)&TEXT_MODEL_COLOR, nullptr);
    FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER_TICK);
    FrameSubscribeMsg(m_frameId, UI_MSG_CHAT_FILTER_CHANGED);
    FrameEnable(m_frameId, false);
    m_flags |= AT_FLAG_ABOVE_HEAD | AT_FLAG_HIDDEN;
    Hide();
}

void CAtMonolog::TakeText () {
    CtlTextGetText(FrameGetChild(m_frameId, CHILD_TEXT), &m_text);
    // Copied before filtering, which changes m_text in place.
    m_unfiltered = m_text;
    AtMonologFilter(&m_text, PrefGetChatFilterLevel(), (m_flags & AT_FLAG_TRUNCATE) != 0);
    // Based on the filtered and possibly shortened text, which is what the player gets to read.
    if (!(m_flags & AT_FLAG_MARKED))
        FrameTimerSet(m_frameId, TIMER_SHOW, GmCalcTextReadSeconds(m_text.Ptr()));
    // The avoidance pass shows a bubble whose speaker is off screen once it comes back.
    if (!(m_flags & AT_FLAG_HIDDEN))
        Show();
    FrameInvalidateContent(m_frameId);
    FrameInvalidateLayout(m_frameId);
}

void CAtMonolog::Refilter (unsigned level) {
    // Nothing has been decoded yet; TakeText will apply the current level itself when it is.
    if (!m_text.Count() || !m_unfiltered.Count())
        return;
    // Filtering starts from the original each time, because a filtered text cannot be restored.
    // The timer is left alone, so a level change does not prolong the bubble.
    m_text = m_unfiltered;
    AtMonologFilter(&m_text, level, (m_flags & AT_FLAG_TRUNCATE) != 0);
    FrameInvalidateContent(m_frameId);
    FrameInvalidateLayout(m_frameId);
}

// Leaves out the terminator. The check for an empty array keeps the unsigned subtraction from
// wrapping.
unsigned Chars (const TArray<wchar_t> & text) {
    return text.Count() ? text.Count() - 1 : 0;
}

// An unset or empty text still answers 2 by 2, the fixed allowance added to the measured size.
void CAtMonolog::Measure (const FrameMsgMeasure & measure) {
    const float limit = std::min(measure.width, MAX_WIDTH);
    FrameSizeF size = {};
    if (Chars(m_text))
        size = FrameMeasureText(m_frameId, m_text.Ptr(), Chars(m_text), { 0, 0, limit, measure.height }, 0,
            FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    *measure.answer = { size.w + 2, size.h + 2 };
}

// Draws the bubble as a grid of 6 by 4 vertices whose borders and tail keep their size while the
// parts between them stretch, then puts the text over it.
void CAtMonolog::Render (const FrameRenderMsg & render) {
    if (!(render.layers & 1) || !Chars(m_text))
        return;
    const FrameRectF & r = render.frame;
    const float w = r.x1 - r.x0;
    // The speaker's x relative to the bubble, held within its width so that the tail stays
    // attached when the speaker is off to one side.
    const float a = std::clamp(m_anchor.x - m_position.x, 0.0f, m_rect.x1 - m_rect.x0);
    // Left edge of the tail, centred on the speaker where possible. With w = 100, a = 50 gives 46
    // and a tail from 46 to 54; a = 98 is held at 88, so the tail ends at the right border; a = 0
    // is raised to 4.
    const float e = std::max(std::min(a - BORDER, w - 12), BORDER);
    const float columns[6] = { r.x0, r.x0 + BORDER, r.x0 + e, r.x0 + e + TAIL_WIDTH, r.x1 - BORDER, r.x1 };
    const float rows[4] = { r.y1, r.y1 - BORDER, r.y0 + TAIL_HEIGHT, r.y0 };
    struct Vertex { float x, y, z, u, v; } vertices[24];
    // Stored column by column, so the vertex at column c and row r has index 4 * c + r. The index
    // loop below relies on this.
    for (unsigned c = 0; c < 6; ++c)
        for (unsigned row = 0; row < 4; ++row)
            vertices[4 * c + row] = { columns[c], rows[row], 0, COLUMN_U[c], ROW_V[row] };
    // Five columns by three rows of cells with two triangles each: 15 * 6 = 90. The first cell
    // yields 0, 4, 5, 0, 5, 1.
    uint16_t indices[90];
    unsigned n = 0;
    for (uint16_t c = 0; c < 5; ++c)
        for (uint16_t row = 0; row < 3; ++row) {
            const uint16_t i = (uint16_t)(4 * c + row);
            for (uint16_t k : { i, (uint16_t)(i + 4), (uint16_t)(i + 5), i, (uint16_t)(i + 5), (uint16_t)(i + 1) })
                indices[n++] = k;
        }
    GrGeosetHandle * geoset = GrGeosetCreate(24, FVF_POSITION_TEX1, vertices, n, indices, 0);
    if (geoset && s_bubbleMaterial) {
        // White with the frame's opacity in the top byte: 0.5 gives 127, so the colour is
        // 0x7FFFFFFF. This makes the background follow the fade.
        const uint32_t color = 0x00FFFFFF | (uint32_t)std::floor(FrameGetOpacity(m_frameId) * 255) << 24;
        GrMaterialHandle * material = s_bubbleMaterial;
        if (HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, &color)) {
            FrameContentSetModels(m_frameId, 1, &model, 0);
            HandleClose((HHandle)model);
        }
    }
    if (geoset)
        HandleClose((HHandle)geoset);
    // Added even when the background could not be built, so the words still show without it.
    FrameContentAddText(m_frameId, m_text.Ptr(), Chars(m_text), { 0, 0, render.width, render.height }, 0,
        FRAME_TEXT_STYLE_DEFAULT, 0, 0xFFFFFFFF, nullptr, nullptr, 0);
}

// Removes text[from, to) in place (the terminator included in the count).
void Erase (TArray<wchar_t> * text, unsigned from, unsigned to) {
    for (unsigned i = 0; to + i < text->Count(); ++i)
        (*text)[from + i] = (*text)[to + i];
    text->SetCount(text->Count() - (to - from));
}

} // namespace

void AtMonologStartup () {
    ASSERT(!s_bubbleMaterial);
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(BUBBLE_ART, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    s_bubbleMaterial = GrMaterialCreate(1, &texture, &BUBBLE_TEX_OP, &BUBBLE_TEX_ARG, nullptr, nullptr, BUBBLE_FLAGS,
        0);
    if (texture)
        HandleClose((HHandle)texture);
}

// Clearing the pointer lets a later AtMonologStartup pass its assert.
void AtMonologShutdown () {
    GrMaterialDestroy(s_bubbleMaterial);
    s_bubbleMaterial = nullptr;
}

// Works in place in a fixed order: link targets, paragraph tags, the chat filter, then shortening.
// Tags and targets therefore do not count toward the length limit. The result ends with its
// terminator and is never longer than the input.
void AtMonologFilter (TArray<wchar_t> * text, unsigned level, bool truncate) {
    if (!text->Count() || text->Last() != 0)
        text->Add(0);
    const unsigned before = text->Count();
    // Link targets: [shown;target] shows as [shown].
    for (unsigned i = 0; i + 1 < text->Count(); ++i) {
        if ((*text)[i] != L'[')
            continue;
        // In [Axe;12] semi becomes 4 and close 7; erasing from 4 up to 7 leaves [Axe], and the
        // scan goes on after the closing bracket.
        unsigned semi = i + 1;
        while (semi + 1 < text->Count() && (*text)[semi] != L';')
            ++semi;
        unsigned close = semi + 1;
        while (close + 1 < text->Count() && (*text)[close] != L']')
            ++close;
        // A missing separator or bracket, or an empty half, ends this pass; whatever follows is
        // left as it is.
        if (semi + 1 >= text->Count() || semi == i + 1 || close + 1 >= text->Count() || close == semi + 1)
            break;
        Erase(text, semi, close);
        i = semi;
    }
    // Paragraph tags.
    for (unsigned i = 0; i + 1 < text->Count(); ++i) {
        if ((*text)[i] != L'<')
            continue;
        // As with links, a < that does not open <p> ends the pass.
        if (i + 3 >= text->Count() || (*text)[i + 1] != L'p' || (*text)[i + 2] != L'>')
            break;
        Erase(text, i, i + 3);
        // Looks at the same position again, so adjacent tags all go. At i = 0 the unsigned value
        // wraps round and the loop's increment brings it back to 0.
        --i;
    }
    ChatFilterText(text->Ptr(), level);
    // The length is counted again up to the terminator, so Count() matches the text even if the
    // filter has shortened it.
    unsigned chars = 0;
    while ((*text)[chars])
        ++chars;
    text->SetCount(chars + 1);
    if (truncate && chars > TRUNCATE_AFTER) {
        // Room for 28 characters, three dots and the terminator: 32 elements, fewer than the 33 or
        // more present here.
        text->SetCount(TRUNCATE_KEEP + 4);
        for (unsigned i = 0; i < 3; ++i)
            (*text)[TRUNCATE_KEEP + i] = L'.';
        (*text)[TRUNCATE_KEEP + 3] = 0;
    }
    ASSERT(before >= text->Count() && "text->Count() >= newText.Count()");
}

uint32_t CAtMonolog::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const AtMonologCreate * create = data ? *(const AtMonologCreate * const *)data : nullptr;
            ASSERT(create && "msg.createParam");
            m_agent = create->agent;
            Create(*create);
            return 0;
        }
        case FRAME_MSG_RENDER:
            Render(*(const FrameRenderMsg *)data);
            return 0;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = MARGINS;
            return 0;
        // The only way into TakeText, so until the child reports its decode m_text stays empty and
        // Render draws nothing.
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.childCode == CHILD_TEXT && notify.notifyId == CTLTEXT_NOTIFY_DECODED)
                TakeText();
            return 0;
        }
        case FRAME_MSG_MEASURE:
            Measure(*(const FrameMsgMeasure *)data);
            return 0;
        // Both the requested time and the reading time end here. The fade goes from full to zero
        // opacity over FADE_SECONDS, and its flag has the frame destroyed at the end.
        case FRAME_MSG_TIMER:
            if (((const FrameMsgTimer *)data)->code == TIMER_SHOW)
                FrameFade(hdr.frameId, 1, 0, FADE_SECONDS, FRAME_FADE_FLAG_DESTROY);
            return 0;
        // The message carries the new level, which is used directly instead of reading the
        // preference as TakeText does.
        case UI_MSG_CHAT_FILTER_CHANGED:
            if (data)
                Refilter(*(const uint32_t *)data);
            return 0;
        default:
            return AtBaseProc(hdr, data, result);
    }
}

namespace {

// Bubbles start hidden: the avoidance pass shows them where they belong.
bool MonologPre (const FrameMsgHdr & hdr, void * data, void *, uint32_t * answer) {
    if (hdr.msgId != FRAME_MSG_BASE_CLASS)
        return false;
    // Adds to the styles already there, so the others are preserved.
    if (data)
        *((FrameMsgBaseClass *)data)->styles |= FRAME_STYLE_HIDDEN;
    *answer = 0;
    return true;
}

} // namespace

uint32_t AtMonologProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAtMonolog, MonologPre>(hdr, data, result);
}
