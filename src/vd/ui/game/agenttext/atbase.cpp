// Text over agents: the module, the world queries, the base object and the base
// procedure (see agenttext.h).
#include "vd/ui/game/agenttext/atlocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/text/text.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charcli.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/uimsg.h"

namespace {

// ARGB black at two strengths: alpha 0x40 covers about a quarter of what lies behind, 0x80 about
// half. The order matters, as AtBaseGetBackground takes index 1 for the dark one.
const uint32_t BACKGROUND_COLORS[] = { 0x40000000, 0x80000000 };
const uint32_t BACKGROUND_FLAGS    = 0x3E0;
const float    ABOVE_HEAD          = 12;
const float    BELOW_FEET          = 2;
// A fraction of the agent's height. For a height of 80 the chest anchor rises 0.75 * 80 + 12 = 72,
// the head anchor 80 + 12 = 92.
const float    CHEST               = 0.75f;
const float    MEASURE_PAD         = 3;
const float    HIT_MARGIN          = 10;
const uint32_t CLICK               = UiMsgGameSelect::FLAG_DUE_TO_CLICK;
const uint32_t DOUBLE_CLICK        = UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_DBL_CLICK;
const unsigned BACKGROUND_LAYER    = 0;

// Owned from AtBaseStartup to AtBaseShutdown and null outside that span, which the asserts in both
// rely on.
HGrMaterial s_backgroundMaterial[2];
unsigned    s_refCount;

//===========================================================================
// The world's own answers
//===========================================================================
void WorldPosition (MathVec3 * out, uint32_t agent) {
    AvGetPosition(out, agent);
}

// Floaters place themselves in their own ticks, after other frames have moved and set
// the frame system's transforms: the view's camera is asked for, not the transforms.
void WorldProject (MathVec3 * point) {
    GmViewProjectPoint(point);
}

// Only the eye's position is passed on; the look-at point and field of view are fetched because
// the camera call fills all three.
void WorldEye (MathVec3 * out) {
    MathVec3 lookAt;
    float fov;
    GmCamGetView(out, &lookAt, &fov);
}

// Filled by position, so the entries must keep the order of the fields in AtServices.
const AtServices s_world = {
    [] (uint32_t agent) { return AvValidate(agent); },
    WorldPosition,
    [] (uint32_t agent) { return AvGetHeight(agent); },
    [] (uint32_t agent) { return AvGetCharFlags(agent); },
    [] (uint32_t agent) { return AvGetCharAllegiance(agent); },
    WorldProject,
    WorldEye,
    GmViewGetSize,
    CharCliPlayerGetAgent,
};
// Set from the start, so the queries do not depend on AtStartup having run.
const AtServices * s_services = &s_world;

} // namespace

#if defined(VD_TEST_BUILD)
void AtSetServicesForTest (const AtServices * services) {
    s_services = services ? services : &s_world;
}
#endif

const AtServices & AtWorld () {
    return *s_services;
}

// A missing text passes through without a log line. The result is the caller's own pointer, not a
// copy, so it lasts no longer than the record's text.
const wchar_t * AtCodedText (const wchar_t text[], const char what[]) {
    if (!text || TextValidateCoded(text))
        return text;
    LogMsg(2, "Text over agents: %s dropped: not a coded text", what);
    return nullptr;
}

//===========================================================================
// Module
//===========================================================================
void AtBaseStartup () {
    // A second start without a stop between would overwrite the handles and lose the first pair of
    // materials.
    ASSERT(!s_backgroundMaterial[0]);
    ASSERT(!s_backgroundMaterial[1]);
    ASSERT(!s_refCount);
    for (unsigned i = 0; i < 2; ++i)
        s_backgroundMaterial[i] = GrBuildSolidMaterialEx(BACKGROUND_COLORS[i], BACKGROUND_FLAGS, 0);
}

void AtBaseShutdown () {
    ASSERT(s_backgroundMaterial[0]);
    ASSERT(s_backgroundMaterial[1]);
    for (HGrMaterial & material : s_backgroundMaterial) {
        GrMaterialDestroy(material);
        // Clearing the handle lets a later AtBaseStartup pass its asserts, and makes AtBaseProc
        // leave out the background if a frame still renders.
        material = nullptr;
    }
}

HGrMaterial AtBaseGetBackground (bool dark) {
    return s_backgroundMaterial[dark ? 1 : 0];
}

// Must run before the first text frame is made: CAtAvoid's constructor asserts that AtAvoidStartup
// has chosen a list, and floaters link into a list whose offset AtFloatStartup sets.
void AtStartup () {
    AtBaseStartup();
    AtAvoidStartup();
    AtFloatStartup();
    AtModelStartup();
    AtMonologStartup();
    AtPartyStartup();
}

// The avoidance has no stop of its own: its lists stay set up, and the next AtAvoidStartup asserts
// that no avoiding object is left alive.
void AtShutdown () {
    AtBaseShutdown();
    AtFloatShutdown();
    AtModelShutdown();
    AtMonologShutdown();
    AtPartyShutdown();
}

//===========================================================================
// CAtBase
//===========================================================================
void CAtBase::Show () {
    FrameShow(m_frameId, true);
}

void CAtBase::Hide () {
    FrameShow(m_frameId, false);
}

// Finds the agent's point in the parent's coordinates and keeps AT_FLAG_HIDDEN in step with the
// frame's visibility. Returns true only when the point is on the view; otherwise m_anchor keeps
// its last value and must not be used for placing.
bool CAtBase::UpdateAnchor () {
    const AtServices & world = AtWorld();
    if (!world.validate(m_agent)) {
        m_flags |= AT_FLAG_HIDDEN;
        Hide();
        return false;
    }
    MathVec3 p;
    world.position(&p, m_agent);
    const float h = world.height(m_agent);
    // World z points down, so subtracting raises the point. The head flag wins if both flags are
    // set; with neither, the point lies just below the feet.
    if (m_flags & AT_FLAG_ABOVE_HEAD)
        p.z -= h + ABOVE_HEAD;
    else if (m_flags & AT_FLAG_CHEST)
        p.z -= CHEST * h + ABOVE_HEAD;
    else
        p.z += BELOW_FEET;
    world.project(&p);
    // Points behind the camera must go before the division: x 1 with z -2 would give -0.5 and pass
    // for a point on the view.
    if (p.z >= 0) {
        // A point exactly on the eye (z 0) divides to infinities, which fail the test.
        const float nx = p.x / p.z, ny = p.y / p.z;
        if (nx >= -1 && nx <= 1 && ny >= -1 && ny <= 1) {
            // The frame is shown only on the change from hidden, not on every update.
            if (m_flags & AT_FLAG_HIDDEN) {
                m_flags &= ~AT_FLAG_HIDDEN;
                Show();
            }
            FrameNormalizedToLocal(&m_anchor, FrameGetParent(m_frameId), { nx, ny });
            return true;
        }
    }
    if (!(m_flags & AT_FLAG_HIDDEN)) {
        m_flags |= AT_FLAG_HIDDEN;
        Hide();
    }
    return false;
}

// Centres the rectangle on anchor plus offset, then slides it sideways to stay one unit inside the
// view; the height is not limited. In a view 800 wide, a width of 100 centred on 780 spans 730 to
// 830 and is shifted by 31 to 699 to 799.
void CAtBase::SetRect (float w, float h) {
    const float x = m_offset.x + m_anchor.x, y = m_offset.y + m_anchor.y;
    m_rect = { x - w / 2, y - h / 2, x + w / 2, y + h / 2 };
    float view[2];
    AtWorld().viewSize(view);
    if (m_rect.x1 > view[0] - 1) {
        const float shift = m_rect.x1 - (view[0] - 1);
        m_rect.x0 -= shift;
        m_rect.x1 -= shift;
    }
    else if (m_rect.x0 < 1) {
        const float shift = 1 - m_rect.x0;
        m_rect.x0 += shift;
        m_rect.x1 += shift;
    }
    m_position = { m_rect.x0, m_rect.y0 };
}

// Only computes m_rect and m_position; MoveFrame applies them. The gap between the two steps is
// where AtAvoidUpdate pushes the frames apart. Off the view, both keep their old values.
void CAtBase::Reposition () {
    if (!UpdateAnchor())
        return;
    // With a first line, m_rect covers that line alone, so a description takes no part in the
    // overlap test.
    const FrameId first = FrameGetChild(m_frameId, AT_CHILD_FIRST_LINE);
    FrameSizeF size = {};
    FrameMeasure(first ? first : m_frameId, &size, { 0, 0 });
    const float w = size.w + MEASURE_PAD, h = size.h + MEASURE_PAD;
    SetRect(w, h);
    if (first) {
        // The first line sits on the anchor; the rest of the frame hangs below it.
        FrameSizeF whole = {};
        FrameMeasure(m_frameId, &whole, { 0, 0 });
        // For a name 20 high in a frame 50 high, the padded heights are 23 and 53, so the frame
        // starts 30 lower and its top 20 units fall on the name's rectangle.
        m_position.y -= whole.h + MEASURE_PAD - h;
    }
}

void CAtBase::MoveFrame () {
    FrameMove(m_frameId, m_position);
}

//===========================================================================
// AtBaseProc
//===========================================================================
uint32_t AtBaseProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Null for class-wide messages, so each case that uses the object tests it first.
    CAtBase * base = CAtBase::Get(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            if (base && (base->m_flags & AT_FLAG_BACKGROUND) && (render.layers & (1u << BACKGROUND_LAYER))) {
                const HGrMaterial material = AtBaseGetBackground((base->m_flags & AT_FLAG_DARK_BACKGROUND) != 0);
                if (material)
                    FrameContentAddMaterial(hdr.frameId, { 0, 0, render.width, render.height }, material, { 0, 0 },
                        { 1, 1 }, BACKGROUND_LAYER, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_HIT_CLIENT: {
            const FrameMsgHit & hit = *(const FrameMsgHit *)data;
            if (!base || !(base->m_flags & AT_FLAG_CLICKABLE)) {
                *hit.answer = 0;
                return 0;
            }
            const FrameId description = FrameGetChild(hdr.frameId, AT_CHILD_DESCRIPTION);
            if (!description || !FrameIsShown(description)) {
                *hit.answer = 1;
                return 0;
            }
            // With a description showing, only the name line and a margin take the mouse.
            FrameSizeF name = {};
            // The name line is at the top and y grows upwards. With a frame 50 high and a name 20
            // high, y must exceed 50 - 20 - 10 = 20.
            if (const FrameId first = FrameGetChild(hdr.frameId, AT_CHILD_FIRST_LINE))
                FrameMeasure(first, &name, { 0, 0 });
            *hit.answer = hit.y > hit.height - name.h - HIT_MARGIN && hit.x < name.w + HIT_MARGIN;
            return 0;
        }
        case FRAME_MSG_BUTTON_DOWN: {
            const FrameMouseMsg & mouse = *(const FrameMouseMsg *)data;
            // The agent may have gone since the frame was last placed, so it is validated again
            // before the selection is broadcast.
            if (base && mouse.button == 0 && mouse.over && (base->m_flags & AT_FLAG_CLICKABLE)
                    && AtWorld().validate(base->m_agent)) {
                UiMsgGameSelect select = { (mouse.flag & 1) ? DOUBLE_CLICK : CLICK, base->m_agent };
                FrameBroadcastMsg(UI_MSG_GAME_SELECT, &select, nullptr);
            }
            return 0;
        }
        case FRAME_MSG_MOUSE_OVER:
            // The id travels as the pointer's own value, so receivers must not dereference it.
            // Non-null data stands for the cursor entering.
            if (base && (base->m_flags & AT_FLAG_CLICKABLE) && AtWorld().validate(base->m_agent))
                FrameBroadcastMsg(AT_UI_MSG_HOVER_AGENT, (void *)(uintptr_t)(data ? base->m_agent : 0), nullptr);
            return 0;
        default:
            return FrameDefProc(hdr, data, result);
    }
}
