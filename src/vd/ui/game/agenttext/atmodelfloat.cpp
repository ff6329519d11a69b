// Text over agents: floaters drawn as models, whose size, opacity and rise follow
// spline curves over their short life (see agenttext.h).
#include "vd/ui/game/agenttext/atlocal.h"
#include <algorithm>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grtrans.h"
#include "vd/pref/pref.h"

namespace {

// Points must be in ascending time order, because AtCurveEval finds its segment by binary search.
// With cubic false the points are joined by straight lines.
struct AtCurve {
    const AtCurvePoint * points;
    unsigned             count;
    bool                 cubic;
};
struct AtSplineSet {
    AtCurve scale, alpha, rise;
};

const AtCurvePoint SCALE_0[] = { { 0, 0.757401f } };
const AtCurvePoint ALPHA_0[] = { { 0, 0.001f }, { 0.200865f, 0.37137f }, { 0.424039f, 1 }, { 0.837391f, 1 },
                                 { 1.080876f, 0.37137f }, { 1.25f, 0 } };
const AtCurvePoint RISE_0[]  = { { 0, 42.102146f }, { 1.25f, 150 } };
const AtCurvePoint SCALE_1[] = { { 0, 0.757401f }, { 0.07879f, 1.230104f }, { 0.248886f, 0.88414f } };
const AtCurvePoint ALPHA_1[] = { { 0, 1 }, { 1.12f, 1 }, { 1.25f, 0 } };
const AtCurvePoint SCALE_2[] = { { 0, 0.432134f }, { 0.218691f, 0.757401f } };
const AtCurvePoint RISE_2[]  = { { 0, 22.102146f } };

// Takes the count from sizeof, so points must name an array and not a pointer.
#define AT_CURVE(points, cubic) { points, (unsigned)(sizeof(points) / sizeof(points[0])), cubic }
// The row index is the floater's m_spline: CAtModelNumber picks 0 or 1 by its value, and
// CAtModelText uses 2. Reordering rows means changing those choices too.
const AtSplineSet SPLINE_SETS[] = {
    { AT_CURVE(SCALE_0, true), AT_CURVE(ALPHA_0, true), AT_CURVE(RISE_0, false) },     // numbers above 0
    { AT_CURVE(SCALE_1, true), AT_CURVE(ALPHA_1, true), AT_CURVE(RISE_0, true) },      // numbers of 0 or below
    { AT_CURVE(SCALE_2, false), AT_CURVE(ALPHA_1, false), AT_CURVE(RISE_2, false) },   // model texts
};
#undef AT_CURVE
static_assert(sizeof(SPLINE_SETS) / sizeof(SPLINE_SETS[0]) == FLOATER_SPLINES, "spline sets out of step");

// Filled by AtModelSplinesStartup. Until that has run each entry is 0, and Tick would end a
// floater on its first step.
float s_durations[FLOATER_SPLINES];

const float START_MODEL_SCALE = 0.0025f;
const float DISTANCE_FALLOFF  = 0.3f / 3000000;
const float NEAR_BOOST        = 1.1f;
const float MIN_SCALE         = 0.5f;
const float FIRST_GAP         = 10;

float Eval (const AtCurve & curve, float t) {
    return AtCurveEval(curve.points, curve.count, t, curve.cubic);
}

// Goes through the shared world transform, which is reset first so that no earlier scale is mixed
// in.
void SetModelScale (HGrModel model, float scale) {
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrModelSetTransform(model, 0);
}

bool IsZero (const FrameRectF & r) {
    return !r.x0 && !r.y0 && !r.x1 && !r.y1;
}

} // namespace

// Times outside the curve hold the nearest end value, and an empty curve gives 0. Linear example
// with ALPHA_1 at t = 1.185: the segment is 1.12 to 1.25, f is 0.5 and the result is 0.5.
float AtCurveEval (const AtCurvePoint points[], unsigned count, float t, bool cubic) {
    if (!count)
        return 0;
    const AtCurvePoint * first = std::lower_bound(points, points + count, t,
        [] (const AtCurvePoint & point, float time) { return point.time < time; });
    const unsigned k = (unsigned)(first - points);
    // Also keeps points[s + 1] below within the array, since from here on there are at least two
    // points and t is not past the last.
    if (k == count || count == 1)
        return points[count - 1].value;
    const unsigned s = k ? k - 1 : 0;
    if (t < points[s].time)
        return points[s].value;
    const float span = points[s + 1].time - points[s].time;
    const float f = span != 0 ? (t - points[s].time) / span : 0;
    const float p1 = points[s].value, p2 = points[s + 1].value;
    if (!cubic)
        return p1 + f * (p2 - p1);
    // Catmull-Rom needs a neighbour on each side of the segment; at either end of the curve the
    // end point stands in for the missing one. The curve passes through p1 at f = 0 and p2 at f =
    // 1, but may overshoot between them.
    const float p0 = points[s ? s - 1 : 0].value;
    const float p3 = points[s + 2 < count ? s + 2 : s + 1].value;
    return p1 + f * (f * (f * 0.5f * (p3 + 3 * p1 - p0 - 3 * p2) + (p0 + 2 * p2 - 0.5f * (p3 + 5 * p1)))
        + 0.5f * (p2 - p0));
}

float AtSplineDuration (unsigned set) {
    ASSERT(set < FLOATER_SPLINES);
    return s_durations[set];
}

void AtSplineEval (unsigned set, float t, float * scale, float * alpha, float * rise) {
    ASSERT(set < FLOATER_SPLINES);
    *scale = Eval(SPLINE_SETS[set].scale, t);
    *alpha = Eval(SPLINE_SETS[set].alpha, t);
    *rise = Eval(SPLINE_SETS[set].rise, t);
}

void AtModelSplinesStartup () {
    for (unsigned i = 0; i < FLOATER_SPLINES; ++i) {
        float duration = 0;
        for (const AtCurve * curve : { &SPLINE_SETS[i].scale, &SPLINE_SETS[i].alpha, &SPLINE_SETS[i].rise })
            duration = std::max(duration, curve->points[curve->count - 1].time);
        s_durations[i] = duration;
    }
}

//===========================================================================
// CAtModelFloat
//===========================================================================
CAtModelFloat::~CAtModelFloat () {
    if (m_model)
        HandleClose((HHandle)m_model);
}

// When UpdateAnchor fails, the previous rectangle is kept.
void CAtModelFloat::Reposition () {
    if (UpdateAnchor())
        SetRect(m_size.w * m_scale, m_size.h * m_scale);
}

void CAtModelFloat::Measure (FrameSizeF * answer) {
    *answer = { m_size.w * m_scale, m_size.h * m_scale };
}

// Derived classes call this last, once m_size, m_agent and m_model are set, since scale, placement
// and the first rectangle are worked out from them.
void CAtModelFloat::Start () {
    if (m_model)
        SetModelScale(m_model, START_MODEL_SCALE);
    // A preference of 0 gives 0.7, 50 gives 1.1 and 100 gives 1.5. A font scale above 1 then
    // shrinks the result, while one below 1 does not enlarge it.
    const float preference = (float)PrefGetValue(PREF_VALUE_FLOATER_SCALE) / 100 * 0.8f + 0.7f;
    float scale = std::min(1 / FrameFontGetScale(), 1.0f) * preference;
    const AtServices & world = AtWorld();
    if (world.validate(m_agent)) {
        MathVec3 eye, p;
        world.eye(&eye);
        world.position(&p, m_agent);
        const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
        scale *= NEAR_BOOST - (dx * dx + dy * dy + dz * dz) * DISTANCE_FALLOFF;
    }
    // The distance term turns negative for far agents, so this floor is what keeps distant
    // floaters visible.
    m_scale = std::max(scale, MIN_SCALE);
    m_flags |= AT_FLAG_CHEST;
    Reposition();
    MoveFrame();
    TList<CAtFloat> & list = AtFloatList();
    CAtFloat * head = list.Head();
    // A lone earlier floater whose rectangle is still all zero offers nothing to spread against,
    // so this one moves right by its own scaled width plus the gap. Offset and rectangle shift
    // together to stay in step.
    if (head && !list.Next(head) && IsZero(head->m_rect)) {
        const float shift = m_size.w * m_scale + FIRST_GAP;
        m_offset.x += shift;
        m_rect.x0 += shift;
        m_rect.x1 += shift;
    }
    else if (head)
        Spread(FIRST_GAP);
    // Taken after the sideways shift or spread, because Tick computes the height from this base
    // each time instead of adding to the last one.
    m_startOffset = m_offset;
    m_flags |= AT_FLAG_HIDDEN;
    Hide();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_RENDER_TICK);
    // Linked only now, so that the head examined above is another floater and not this one.
    list.LinkTail(this);
    FrameEnable(m_frameId, false);
}

void CAtModelFloat::Tick (float seconds) {
    // Without a model (no art, or a text that decoded empty) there is nothing to show,
    // and nothing would ever end it.
    if (!m_model) {
        FrameDestroy(m_frameId);
        return;
    }
    ASSERT(m_spline < FLOATER_SPLINES);
    m_time += seconds;
    if (m_time > AtSplineDuration(m_spline)) {
        FrameDestroy(m_frameId);
        return;
    }
    float size, opacity, rise;
    AtSplineEval(m_spline, m_time, &size, &opacity, &rise);
    size = std::max(size * m_scale, 0.0f);
    // Cubic curves overshoot: ALPHA_1 evaluated that way at t = 0.56 gives 1.0625.
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    // The rise grows with the floater's scale: at m_scale 0.5 a curve value of 150 lifts it by 75.
    m_offset.y = m_startOffset.y + m_scale * rise;
    // A floater that has faded or shrunk to nothing ends here, even before its duration is up.
    if (!opacity || !size) {
        FrameDestroy(m_frameId);
        return;
    }
    m_opacity = opacity;
    FrameSetOpacity(m_frameId, opacity);
    SetModelScale(m_model, size);
    Reposition();
    MoveFrame();
}

// Under the two model floaters' own: the model is their content.
uint32_t CAtModelFloat::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    // Render is answered here without reaching the base class; everything else is passed on.
    if (hdr.msgId != FRAME_MSG_RENDER)
        return CAtFloat::OnMsg(hdr, data, result);
    if (m_model && (((const FrameRenderMsg *)data)->layers & 1))
        FrameContentSetModels(m_frameId, 1, &m_model, 0);
    return 0;
}
