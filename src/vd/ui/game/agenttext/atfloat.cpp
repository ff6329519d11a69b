// Text over agents: rising texts, and the list every floater of every agent keeps
// while it lives (see agenttext.h).
#include "vd/ui/game/agenttext/atlocal.h"
#include <cmath>
#include <cstddef>
#include "base/rtl/err.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "vd/agentview/agentview.h"

// The floaters' records are the agent views' records, read word by word.
static_assert(sizeof(AvUiFloatText) == sizeof(AtFloatCreate)
    && offsetof(AvUiFloatText, text) == offsetof(AtFloatCreate, text)
    && offsetof(AvUiFloatText, flag) == offsetof(AtFloatCreate, fast), "text floater record out of step");
// CAtModelNumber reads the sender's record through its own struct, so a field moved in either one
// would silently yield wrong values without this check.
static_assert(sizeof(AvUiFloatNumber) == sizeof(AtModelNumberCreate)
    && offsetof(AvUiFloatNumber, text) == offsetof(AtModelNumberCreate, label)
    && offsetof(AvUiFloatNumber, word4) == offsetof(AtModelNumberCreate, labelStyle)
    && offsetof(AvUiFloatNumber, skill) == offsetof(AtModelNumberCreate, skill)
    && offsetof(AvUiFloatNumber, style) == offsetof(AtModelNumberCreate, iconMode)
    && offsetof(AvUiFloatNumber, source) == offsetof(AtModelNumberCreate, source)
    && offsetof(AvUiFloatNumber, value) == offsetof(AtModelNumberCreate, value), "number record out of step");
static_assert(offsetof(AvUiFloatNotice, text) == offsetof(AtModelTextCreate, text)
    && offsetof(AvUiFloatNotice, word5) == offsetof(AtModelTextCreate, source), "model text record out of step");

namespace {

// How a rising text moves and fades. The fades are tied to the distance covered, not to time, so a
// change of speed stretches or shortens them as well.
struct AtFloatMotion {
    float distance;             // frame units
    float speed;                // units a second
    float fadeInEnd;            // fractions of the distance
    float fadeOutStart;
};
// Indexed by m_motion, so the row order must match the choice in Create. The rows last 50 / 40 =
// 1.25 and 50 / 25 = 2 seconds.
const AtFloatMotion AT_FLOAT_MOTIONS[] = {
    { 50, 40, 0.05f, 0.5f },    // fast
    { 50, 25, 0.25f, 0.75f },
};

// Kept clear of codes 0 and 1, which the base procedure and Reposition treat as a tag's name line
// and description.
const uint32_t CHILD_TEXT   = 2;
const uint32_t TEXT_STYLES  = 0x184280;
const uint32_t TEXT_OPTION  = 0x10;
// The rise starts 15 below the anchor and ends 35 above it, after 50 units.
const float    START_Y      = -15;
const float    TEXT_GAP     = 4;

TList<CAtFloat> s_floatList;
bool            s_floatListReady;
// Shared by all floaters and flipped by each Spread, so successive calls push to opposite sides.
bool            s_side;

} // namespace

void AtFloatStartup () {
    if (!s_floatListReady)
        s_floatList.SetLinkOffset(&CAtFloat::m_floatLink);
    s_floatListReady = true;
}

// Deletes through the virtual destructor, so every kind of floater is handled. The loop needs each
// delete to take its object off the list.
void AtFloatShutdown () {
    // Every floater goes with its frame, before the view stops the module.
    while (CAtFloat * floater = s_floatList.Head())
        delete floater;
}

TList<CAtFloat> & AtFloatList () {
    return s_floatList;
}

// The body is empty, so leaving s_floatList rests on the destruction of m_floatLink.
CAtFloat::~CAtFloat () {}

// Builds the text child first, because Reposition measures it through Measure, and Spread in turn
// needs the rectangle Reposition sets.
void CAtFloat::Create (const void * record) {
    const AtFloatCreate & create = *(const AtFloatCreate *)record;
    m_kind = create.kind;
    m_color = create.color;
    m_offset.y = START_Y;
    m_scale = 1.0f;
    m_motion = create.fast ? 0 : 1;
    const CtlTextCreateParam param = { AtCodedText(create.text, "rising text") };
    const FrameId text = FrameCreate(m_frameId, TEXT_STYLES, CHILD_TEXT, CtlTextProc, (void *)&param, nullptr);
    FrameSendMsg(text, CTLTEXT_MSG_COLOR, &m_color, nullptr);
    FrameSendMsg(text, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)TEXT_OPTION, nullptr);
    FrameSetTextStyle(text, create.textStyle);
    // Has to be set before Reposition, or the text would be anchored at the feet.
    m_flags |= AT_FLAG_ABOVE_HEAD;
    Reposition();
    MoveFrame();
    Spread(TEXT_GAP);
    // Starts hidden: the first Tick sets the faded alpha before its Reposition shows the frame, so
    // the text does not flash up at full strength.
    m_flags |= AT_FLAG_HIDDEN;
    Hide();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER_TICK);
    s_floatList.LinkTail(this);
    FrameEnable(m_frameId, false);
}

// Answers Reposition's measuring of the whole frame; without a text child the size is zero.
void CAtFloat::Measure (FrameSizeF * answer) {
    *answer = {};
    if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
        FrameMeasure(text, answer, { 0, 0 });
}

void CAtFloat::Tick (float seconds) {
    const AtFloatMotion & motion = AT_FLOAT_MOTIONS[m_motion];
    m_offset.y += motion.speed * seconds;
    const float travelled = m_offset.y - START_Y;
    if (motion.distance < travelled) {
        // The object goes with its frame, so no member may be touched after this call.
        FrameDestroy(m_frameId);
        return;
    }
    const float f = travelled / motion.distance;
    float alpha = 255;
    // In the slower motion, 6.25 units give f = 0.125 and alpha round(0.125 * 255 / 0.25) = 128;
    // the fade-out mirrors this at f = 0.875.
    if (f < motion.fadeInEnd)
        alpha = std::round(f * 255 / motion.fadeInEnd);
    else if (f > motion.fadeOutStart)
        alpha = std::round((1 - f) * 255 / (1 - motion.fadeOutStart));
    // Keeps the value within eight bits, as it is shifted into the top byte of the colour.
    alpha = std::fmin(std::fmax(alpha, 0.0f), 255.0f);
    m_color = (m_color & 0x00FFFFFF) | (uint32_t)alpha << 24;
    // The text keeps its models, so the new alpha recolours them without a rebuild.
    if (const FrameId text = FrameGetChild(m_frameId, CHILD_TEXT))
        FrameSendMsg(text, CTLTEXT_MSG_MODEL_COLOR, &m_color, nullptr);
    Reposition();
    MoveFrame();
}

// Pushes this floater sideways until it overlaps no other in the list. The shift also goes into
// m_offset, so later calls of Reposition keep it.
void CAtFloat::Spread (float gap) {
    s_side = !s_side;
    bool moved = false;
    for (CAtFloat * other = s_floatList.Head(); other;) {
        if (other == this || !AtRectsOverlap(m_rect, other->m_rect)) {
            other = s_floatList.Next(other);
            continue;
        }
        // Pushed left, a rectangle from 100 to 160 meeting one that starts at 120 moves by 40 to
        // 60 to 120; the two then only touch, which does not count as overlap.
        const float d = (m_rect.x1 - other->m_rect.x0) * (s_side ? -1 : 1);
        m_offset.x += d;
        m_rect.x0 += d;
        m_rect.x1 += d;
        m_position.x = m_rect.x0;
        moved = true;
        // The move may have landed on a floater already passed, so the search starts over.
        other = s_floatList.Head();
    }
    // The gap goes into the offset alone and takes effect at the next Reposition.
    if (moved)
        m_offset.x += s_side ? -gap : gap;
}

uint32_t CAtFloat::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            // The data points to the create param, which is itself a pointer to the record, hence
            // the two steps.
            const AtFloatCreate * create = data ? *(const AtFloatCreate * const *)data : nullptr;
            ASSERT(create && "msg.createParam");
            // Set before Create, whose Reposition looks the agent up.
            m_agent = create->agent;
            Create(create);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            Measure(((const FrameMsgMeasure *)data)->answer);
            return 0;
        case FRAME_MSG_RENDER_TICK:
            Tick(*(const float *)data);
            return 0;
        default:
            return AtBaseProc(hdr, data, result);
    }
}

uint32_t AtFloatProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CAtFloat>(hdr, data, result);
}
