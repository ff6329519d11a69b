// The base agent view: following the engine agent (position, limited turning, the
// ground under it), the model with its extents, scale and opacity, the flags with the
// overhead label's messages, the highlights and ring, ray tests and floating texts.
#include <cmath>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "vd/agentview/avlocal.h"
#include "vd/const/constskill.h"

namespace {

const float    SNAP_ANGLE     = 0.017453292f;     // one degree: the rest is taken at once
// With the minimum rate of 5, the gain governs only above 5 / 6.366 = 0.785 radians, 45 degrees. A
// half turn starts at about 20 radians a second, and the last 45 degrees run at a constant 5.
const float    TURN_GAIN      = 6.3661976f;       // per second, of the angle left
const float    TURN_RATE_MIN  = 5;                // radians a second
const float    GROUND_PROBE   = 0.25f;            // of the radius
// Subtracted from the map's altitude. z grows downward here (up is 0, 0, -1), so the smaller value
// stands one unit above the ground.
const float    GROUND_LIFT    = 1;
const float    VELOCITY_STEP  = 0.1f;             // seconds: the vertical velocity's span
const float    MODEL_HIT_SLOPE = 0.01f;
const uint32_t EFFECT_HOVER   = 5;
const uint32_t RING_HOVER     = 0;
const uint32_t RING_TARGET    = 1;
const uint32_t HOVER_WORD     = 0x100;
const uint32_t NUMBER_SKILL   = 7;

struct LabelState {
    bool shown;
    bool dim;
};

// The order of the tests is the precedence: a view that cannot be selected has no label whatever
// else is set, a flag that forces the label gives it undimmed, and only then does nearness count.
// That last case yields a dimmed label or none, so shown and dim are equal there.
LabelState LabelOf (uint32_t flags) {
    if (flags & AV_FLAG_NO_SELECT)
        return { false, false };
    if (flags & AV_FLAGS_LABEL_SHOWN)
        return { true, false };
    const bool dim = (flags & AV_FLAG_NEAR_NAME) && (flags & AV_FLAG_NEAR_FOCUS) && !(flags & AV_FLAG_NO_NEAR_NAME);
    return { dim, dim };
}

// Hover outranks target: a view with both flags gets the hover style.
int32_t StyleOf (uint32_t flags) {
    if (flags & AV_FLAG_HOVER)
        return AV_LABEL_STYLE_HOVER;
    return (flags & AV_FLAG_TARGET) ? AV_LABEL_STYLE_TARGET : AV_LABEL_STYLE_PLAIN;
}

MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

void PostAgentId (uint32_t msgId, AgentId agent) {
    AvPost(msgId, (void *)(uintptr_t)agent);
}

} // namespace

//===========================================================================
// Construction and destruction
//===========================================================================
CAgentView::CAgentView (AgentId agent, uint32_t typeWord) : m_agent(agent), m_typeWord(typeWord) {
    // No finite position equals infinity, so the first GetGroundZ cannot take the cached height
    // and has to ask the map.
    m_queryPoint = { INFINITY, INFINITY, 0xFFFFFFFF, 0 };
    // A view made for an agent the engine does not hold (yet) stands at the origin
    // until its agent appears.
    if (agent && AgentIsValid(agent)) {
        MapPoint position;
        AgentGetPosition(&position, agent);
        // The height starts at 0. Update or SetModel replaces it with the ground's height.
        m_position = { position.x, position.y, 0 };
        m_plane = position.plane;
        MathVec2 velocity;
        AgentGetVelocity(&velocity, agent);
        m_velocity = { velocity.x, velocity.y, 0 };
        MathVec2 direction;
        AgentGetDirection(&direction, agent);
        // A zero direction has no angle, so the default facing stays.
        if (direction.x != 0 || direction.y != 0) {
            m_direction = direction;
            m_facingAngle = atan2f(direction.y, direction.x);
        }
        m_forward = { m_direction.x, m_direction.y, 0 };
    }
    if (!AvIsSelectionEnabled())
        m_flags |= AV_FLAG_NO_SELECT;
}

CAgentView::~CAgentView () {
    // The manager takes a view out of the target cycle before it deletes it.
    ASSERT(!m_selectLink.IsLinked());
    // The view holds its own duplicate from SetModel, so it closes that one here. After
    // ReleaseModel the pointer is null and nothing is left to close.
    if (m_model)
        HandleClose((HHandle)m_model);
    CloseRing();
    // The UI hears of a removal only when the flags say a label is up, the same test RefreshLabel
    // uses.
    if (IsLabelShown())
        PostAgentId(AV_UI_MSG_LABEL_REMOVED, m_agent);
}

//===========================================================================
// Virtual operations of the base
//===========================================================================
void CAgentView::GetRingStyle (uint32_t, AvRingStyle * style) {
    *style = { 0, 2 };
}

// The base hands back an empty label. RefreshLabel posts nothing for a label without text, so a
// derived view has to fill in the text to be named.
void CAgentView::GetLabel (AvLabel * label, AvLabelExtra * extra) {
    *label = {};
    if (extra)
        *extra = {};
}

void CAgentView::FlushActions () {
}

void CAgentView::OnTrigger (IAgentView::CTrigger *) {
}

// Any bit shared with the type word is a match. The score is optional and is 0 here, match or not.
bool CAgentView::Match (uint32_t mask, float * score) {
    if (score)
        *score = 0;
    return (mask & m_typeWord) != 0;
}

bool CAgentView::HitTest (const MathVec3 & origin, const MathVec3 & direction, float * distance) {
    // A view faded out completely cannot be picked.
    if (!m_alpha)
        return false;
    // The position is at the feet and z grows downward, so the cylinder runs from z - Height() at
    // the top to z at the bottom.
    return AvRayCylinder({ m_position.x, m_position.y }, Radius(), m_position.z - Height(), m_position.z, origin,
        direction, distance);
}

//===========================================================================
// Following the agent
//===========================================================================
void CAgentView::Update (float seconds) {
    // The facing comes first, since the orientation, the model and the ring below all use the
    // turned direction.
    const bool turned = UpdateFacing(seconds);
    bool moved = false;
    // A view that turns without moving is oriented by the normal of the last ground found.
    MathVec3 normal = m_normal;
    if (m_agent && AgentIsValid(m_agent)) {
        MapPoint at;
        AgentGetPosition(&at, m_agent);
        if (at.x != m_position.x || at.y != m_position.y) {
            MathVec2 velocity;
            AgentGetVelocity(&velocity, m_agent);
            // Averaging with the old value smooths the speed: from rest towards 200 it reads 100,
            // 150, 175 on successive moves.
            m_velocity.x = (m_velocity.x + velocity.x) * 0.5f;
            m_velocity.y = (m_velocity.y + velocity.y) * 0.5f;
            moved = true;
        }
        else if (m_velocity.x != 0 || m_velocity.y != 0 || m_plane != 0) {
            // The first update after a stop clears the planar velocity and places the view once
            // more. On a plane other than 0 this branch runs on every standing update, so a
            // changed plane or a late ground answer is taken up.
            m_velocity.x = m_velocity.y = 0;
            moved = true;
        }
        // A standing view whose height never came from the ground asks the map until
        // it answers: the cached point alone does not tell, since a velocity or tilt
        // query may have filled it first, and the map may not have answered yet.
        else if (!m_grounded) {
            moved = true;
        }
        if (moved) {
            m_plane = at.plane;
            m_position.x = at.x;
            m_position.y = at.y;
            m_position.z = GetGroundZ({ at.x, at.y, at.plane, at.reserved }, &normal);
            // Once set this stays set. A later failed query leaves the last height in use and does
            // not restart the asking.
            m_grounded = m_grounded || !(m_flags & AV_FLAG_NO_GROUND);
        }
    }
    if ((turned || moved) && m_model) {
        UpdateOrientation(normal);
        PlaceModel();
    }

    // Tested even for a standing view, because the focus point moves too. The comparison uses
    // squared distances, and the change goes through SetFlag so that a near name's label appears
    // or goes with it.
    const MathVec3 & focus = *ManagerGetFocusPoint();
    const float dx = m_position.x - focus.x, dy = m_position.y - focus.y, dz = m_position.z - focus.z;
    const bool nearFocus = dx * dx + dy * dy + dz * dz < AV_NEAR_FOCUS * AV_NEAR_FOCUS;
    if (nearFocus != ((m_flags & AV_FLAG_NEAR_FOCUS) != 0))
        SetFlag(AV_FLAG_NEAR_FOCUS, nearFocus);

    if (m_ring)
        MapOverlaySetPosition(m_ring, { m_position.x, m_position.y, m_plane, 0 }, m_direction);
}

// Turns the facing one step towards the agent's direction and returns whether it changed. Without
// a valid agent the target is the present direction, so the turn flags are cleared and nothing
// moves.
bool CAgentView::UpdateFacing (float seconds) {
    MathVec2 target = m_direction;
    if (m_agent && AgentIsValid(m_agent))
        AgentGetDirection(&target, m_agent);
    if (target.x == 0 && target.y == 0)
        target = { 1, 0 };
    // The exact comparison can succeed because the snap below stores the target itself. A
    // direction rebuilt from cosine and sine might never equal it.
    if (target.x == m_direction.x && target.y == m_direction.y) {
        m_flags &= ~(AV_FLAG_TURN_POSITIVE | AV_FLAG_TURN_NEGATIVE);
        return false;
    }
    const float targetAngle = atan2f(target.y, target.x);
    float d = targetAngle - m_facingAngle;
    // Angles from atan2f jump at pi: a facing of 3.0 and a target of -3.0 differ by -6.0 as plain
    // numbers, though the short way round is about 0.283.
    AvWrapAngle(&d);
    if (fabsf(d) < SNAP_ANGLE) {
        m_direction = target;
        m_facingAngle = targetAngle;
    }
    else {
        // At 0.05 seconds a step, 2 radians left give 12.7 a second and a step of 0.64. With 0.5
        // left the gain gives 3.2, the minimum raises it to 5 and the step is 0.25.
        float rate = d * TURN_GAIN;
        if (fabsf(rate) < TURN_RATE_MIN)
            rate = d > 0 ? TURN_RATE_MIN : -TURN_RATE_MIN;
        float step = rate * seconds;
        // A long frame must not carry the facing past the target, or it would swing back and
        // forth. With 0.1 left and a step of 0.25, only 0.1 is taken; the next update then snaps
        // to the exact direction.
        if (fabsf(step) > fabsf(d))
            step = d;
        m_facingAngle += step;
        AvWrapAngle(&m_facingAngle);
        m_direction = { cosf(m_facingAngle), sinf(m_facingAngle) };
    }
    m_flags |= d > 0 ? AV_FLAG_TURN_POSITIVE : AV_FLAG_TURN_NEGATIVE;
    return true;
}

// Returns the ground's height at the point, and its normal if asked, from a cache of one point. It
// can query the map and change the cache and the no-ground flag, so even a plain velocity query
// has these effects.
float CAgentView::GetGroundZ (const MapPoint & point, MathVec3 * normal) {
    const bool samePoint = point.x == m_queryPoint.x && point.y == m_queryPoint.y && point.plane == m_queryPoint.plane;
    // A cached point is asked again only off plane 0 and after a failed query. That happens when a
    // query elsewhere failed and the view came back to the point cached before it.
    if (!samePoint || (point.plane != 0 && (m_flags & AV_FLAG_NO_GROUND))) {
        float altitude;
        MathVec3 found;
        if (MapIsCreated() && MapQueryAltitude(point, Radius() * GROUND_PROBE, &altitude, &found)) {
            // The point is stored only on success. A failed point therefore still differs from the
            // cached one and is asked again on the next call.
            m_queryPoint = point;
            m_flags &= ~AV_FLAG_NO_GROUND;
            m_normal = found;
            m_groundZ = altitude - GROUND_LIFT;
        }
        else {
            // The old height and normal stay and are returned below, so a view over missing ground
            // keeps its last level.
            m_flags |= AV_FLAG_NO_GROUND;
        }
    }
    if (normal)
        *normal = m_normal;
    return m_groundZ;
}

// Rebuilds the forward and up axes from the facing and the ground normal. A view that neither
// tilts nor has the pitch bit in its skeleton flags stays upright.
void CAgentView::UpdateOrientation (const MathVec3 & normal) {
    m_forward = { m_direction.x, m_direction.y, 0 };
    m_up = { 0, 0, -1 };
    const bool pitch = m_model && (ModelGetSkeletonFlags(m_model) & 0x8);
    if (!(m_flags & AV_FLAG_TILT) && !pitch)
        return;
    if (m_flags & AV_FLAG_TILT) {
        // A full tilt follows the slope in all directions, sideways as well.
        m_up = normal;
    }
    else {
        // Pitch along the facing only: the normal's part along the forward vector.
        const float dot = m_forward.x * normal.x + m_forward.y * normal.y;
        // Facing (1, 0), a normal of (0.6, 0, -0.8) gives dot 0.6 and an up of (0.6, 0, -0.8). A
        // purely sideways normal of (0, 0.6, -0.8) gives dot 0, and the view stays upright.
        m_up = { dot * m_forward.x, dot * m_forward.y, 0 };
        const float planar = m_up.x * m_up.x + m_up.y * m_up.y;
        // The z part completes a unit vector, negative because up is negative z. The test keeps
        // rounding from passing a negative number to the root.
        m_up.z = -sqrtf(planar < 1 ? 1 - planar : 0);
    }
    // The first vector is horizontal and at right angles to the facing; crossed with up it gives a
    // forward that lies along the slope. In the example above it is (0.8, 0, 0.6), which points
    // downhill as z grows downward.
    m_forward = Cross({ m_direction.y, -m_direction.x, 0 }, m_up);
    MathVec3Normalize(&m_forward);
}

void CAgentView::PlaceModel () {
    if (!m_model)
        return;
    MathVec3 side = Cross(m_forward, m_up);
    MathVec3Normalize(&side);
    // The two vectors are not axes: they hold the y parts and then the z parts of side, forward
    // and up. For a view facing (1, 0) on flat ground they are (1, 0, 0) and (0, 0, -1).
    ModelSetPosition(m_model, m_position, { side.y, m_forward.y, m_up.y }, { side.z, m_forward.z, m_up.z });
}

//===========================================================================
// Model, scale and opacity
//===========================================================================
void CAgentView::SetModel (HModel model) {
    if (m_model)
        HandleClose((HHandle)m_model);
    // The view takes its own duplicate, so the caller still has its handle to close. A null model
    // leaves the extents of the previous one in place.
    m_model = model ? (HModel)HandleDuplicate((HHandle)model) : nullptr;
    if (!m_model)
        return;
    for (unsigned layer = 0; layer < AV_LAYERS; ++layer) {
        float radius, top, bottom;
        ModelGetLayerExtent(m_model, layer, &radius, &top, &bottom);
        // Extents are kept already scaled. SetScale relies on this when it corrects them by a
        // ratio alone.
        m_extents[layer][0] = radius * m_scale;
        m_extents[layer][1] = (top - bottom) * m_scale;
    }
    MathVec3 normal;
    m_position.z = GetGroundZ({ m_position.x, m_position.y, m_plane, 0 }, &normal);
    m_grounded = m_grounded || !(m_flags & AV_FLAG_NO_GROUND);
    PlaceModel();
    // UpdateFade sends the opacity only when it changes, so a model set on a partly faded view has
    // to be given the present value here.
    if (m_alpha != 255)
        ModelSetAlpha(m_model, m_alpha);
}

void CAgentView::ReleaseModel () {
    ASSERT(m_model);
    // The model goes to the manager instead of being closed here, and the pointer is cleared so
    // that neither the destructor nor a later SetModel closes it.
    ManagerReleaseModelLater(m_model);
    m_model = nullptr;
}

void CAgentView::SetScale (float scale, bool apply) {
    // Zero counts as 1, which also keeps m_scale from becoming a zero that the next call would
    // divide by.
    if (scale == 0)
        scale = 1;
    // The ratio takes the extents from the old scale to the new: from 1 to 2 a radius of 20
    // becomes 40, and back to 1 the factor 0.5 restores it. Without apply, the extents change but
    // the model is left alone.
    const float factor = scale / m_scale;
    for (float (& extent)[2] : m_extents) {
        extent[0] *= factor;
        extent[1] *= factor;
    }
    m_scale = scale;
    if (apply && m_model)
        ModelSetScale(m_model, scale);
}

void CAgentView::SetKeepAlpha (bool on) {
    if (on)
        m_flags |= AV_FLAG_KEEP_ALPHA;
    else
        m_flags &= ~AV_FLAG_KEEP_ALPHA;
}

void CAgentView::SetTilt (bool on) {
    if (on == ((m_flags & AV_FLAG_TILT) != 0))
        return;
    if (on)
        m_flags |= AV_FLAG_TILT;
    else
        m_flags &= ~AV_FLAG_TILT;
    MathVec3 normal;
    // Update reorients only on a turn or a move, so a standing view has to be tilted or righted
    // here.
    GetGroundZ({ m_position.x, m_position.y, m_plane, 0 }, &normal);
    UpdateOrientation(normal);
    PlaceModel();
}

void CAgentView::UpdateFade () {
    const float distance = AvGetCameraDistance(m_position);
    uint32_t alpha = 0;
    if (distance <= AV_FADE_END) {
        // In cinematic mode the view's own maximum is ignored and it shows fully opaque, unless it
        // is marked to keep its alpha.
        const bool full = ManagerTestMode(AV_MODE_CINEMATIC) && !(m_flags & AV_FLAG_KEEP_ALPHA);
        const uint32_t limit = full ? 255 : m_maxAlpha;
        alpha = limit;
        if (distance > AV_FADE_START) {
            // The cut grows linearly over the fade range: with a limit of 200, halfway through it
            // is 100 and leaves 100. At the end of the range it equals the limit and leaves 0, at
            // which the ray tests stop hitting the view.
            const uint32_t cut = MathRoundToUnsigned((distance - AV_FADE_START) * (float)limit /
                (AV_FADE_END - AV_FADE_START));
            alpha = cut < limit ? limit - cut : 0;
        }
    }
    if (alpha == m_alpha)
        return;
    m_alpha = (uint8_t)alpha;
    if (m_model)
        ModelSetAlpha(m_model, alpha);
}

void CAgentView::GetBodyPoint (uint32_t attachKey, MathVec3 * out) {
    // Without an animated model or a found attach point, the middle of the body stands in, half
    // the height above the feet.
    if ((m_flags & AV_FLAG_ANIMATED) && m_model && AvGetAttachPoint(m_model, attachKey, out))
        return;
    *out = { m_position.x, m_position.y, m_position.z - Height() * 0.5f };
}

void CAgentView::GetVelocity (MathVec3 * out) {
    // The vertical part is the height over the ground divided by 0.1 seconds: z 95 over ground 100
    // gives -50, upward. On the ground it is 0.
    const float ground = GetGroundZ({ m_position.x, m_position.y, m_plane, 0 }, nullptr);
    m_velocity.z = (m_position.z - ground) / VELOCITY_STEP;
    *out = m_velocity;
}

//===========================================================================
// Flags and the overhead label
//===========================================================================
void CAgentView::SetFlag (uint32_t mask, bool on) {
    const uint32_t old = m_flags;
    const uint32_t next = on ? old | mask : old & ~mask;
    if (next == old)
        return;
    // Stored before the label is refreshed, so that a GetLabel override reading the flags sees the
    // new state.
    m_flags = next;
    RefreshLabel(old, next, false);
}

bool CAgentView::IsLabelShown () const {
    return LabelOf(m_flags).shown;
}

// Compares the label's state under the old and new flags and posts a removal, a creation, a change
// or nothing. With force, a shown label is sent again even if its state is the same, for when its
// contents have changed.
void CAgentView::RefreshLabel (uint32_t oldFlags, uint32_t newFlags, bool force) {
    const LabelState before = LabelOf(oldFlags), after = LabelOf(newFlags);
    if (before.shown && !after.shown) {
        PostAgentId(AV_UI_MSG_LABEL_REMOVED, m_agent);
        return;
    }
    // A label that is not shown has nothing to create or change.
    if (!after.shown)
        return;
    const int32_t style = StyleOf(newFlags);
    if (!force && style == StyleOf(oldFlags) && before.shown == after.shown && before.dim == after.dim)
        return;
    AvLabel label;
    AvLabelExtra extra = {};
    // The extra line is asked for only under hover. Otherwise it stays zeroed and goes out empty.
    GetLabel(&label, (newFlags & AV_FLAG_HOVER) ? &extra : nullptr);
    if (!label.text)
        return;
    // A target's label is never dimmed, even when only nearness shows it.
    const bool dimmed = after.dim && !(newFlags & AV_FLAG_TARGET);
    const uint32_t full = (!label.full && dimmed) ? 0 : 1;
    AvUiLabel record = {
        m_agent, full, full, label.text, style, dimmed ? label.dimColor : label.color, label.value,
        (newFlags & AV_FLAG_HOVER) ? HOVER_WORD : 0, extra.text, extra.color, extra.value,
    };
    // The record is a local, so its address holds only for the length of this call.
    AvPost(before.shown != after.shown ? AV_UI_MSG_LABEL_CREATED : AV_UI_MSG_LABEL_CHANGED, &record);
}

//===========================================================================
// Highlights and the ring
//===========================================================================
void CAgentView::SetHoverHighlight (bool on) {
    if (on == ((m_flags & AV_FLAG_HOVER) != 0))
        return;
    // The focus agent gets no hover effect on its model, but it does get the ring and the label
    // style.
    const bool focus = m_agent && m_agent == ManagerGetFocusAgent();
    if (on) {
        if (!focus && m_model)
            ModelAddEffect(m_model, EFFECT_HOVER);
        // The target ring outranks the hover ring, so hovering over a target leaves its ring
        // alone, both coming and going.
        if (!(m_flags & AV_FLAG_TARGET))
            ShowRing(RING_HOVER);
    }
    else {
        if (!focus && m_model)
            ModelRemoveEffect(m_model, EFFECT_HOVER);
        if (!(m_flags & AV_FLAG_TARGET))
            CloseRing();
    }
    SetFlag(AV_FLAG_HOVER, on);
}

void CAgentView::SetTargetHighlight (bool on) {
    if (on == ((m_flags & AV_FLAG_TARGET) != 0))
        return;
    if (on) {
        // ShowRing returns before its own close when selection is disabled, so the hover ring is
        // closed here first.
        CloseRing();
        ShowRing(RING_TARGET);
        SetFlag(AV_FLAG_TARGET, true);
        return;
    }
    SetFlag(AV_FLAG_TARGET, false);
    CloseRing();
    // A view still under the pointer gets back the hover ring that the target ring replaced.
    if (m_flags & AV_FLAG_HOVER)
        ShowRing(RING_HOVER);
}

void CAgentView::SetAutoTargetMark (bool on) {
    SetFlag(AV_FLAG_AUTO_TARGET, on);
}

void CAgentView::ShowRing (uint32_t ringKind) {
    if (!AvIsSelectionEnabled())
        return;
    AvRingStyle style;
    GetRingStyle(ringKind, &style);
    CloseRing();
    m_ring = AvSelectCreateArt(Radius(), style.art);
    if (!m_ring)
        return;
    // Placed at once, so the ring does not wait for the next Update to reach the view.
    MapOverlaySetPosition(m_ring, { m_position.x, m_position.y, m_plane, 0 }, m_direction);
    MapOverlaySetColor(m_ring, style.color);
}

void CAgentView::CloseRing () {
    if (m_ring)
        HandleClose((HHandle)m_ring);
    // Cleared so that a second call does nothing and Update no longer moves the ring.
    m_ring = nullptr;
}

//===========================================================================
// Ray tests
//===========================================================================
bool CAgentView::HitCylinder (const MathVec3 & o, const MathVec3 & v, float maxDistance, float slack) const {
    if (!m_alpha)
        return false;
    // The squared length of the ray in plan. A vertical ray would make it 0 and the divisions
    // below meaningless, hence the assertion.
    const float denom = v.x * v.x + v.y * v.y;
    ASSERT(denom);
    const MathVec3 & p = m_position;
    // The ray's nearest approach to the axis in plan, counted in lengths of v. From (0, 0) along
    // (1, 0), an axis at (10, 3) gives t = 10 and a sideways offset of 3.
    const float t = (v.x * (p.x - o.x) + v.y * (p.y - o.y)) / denom;
    if (t > maxDistance)
        return false;
    // The tolerance grows with t, so distant views are easier to hit: slack 0.01 at t = 10 adds
    // 0.1 to the radius and to both ends of the height.
    const float s = t * slack;
    if (s + Radius() < fabsf(v.x * (o.y - p.y) - v.y * (o.x - p.x)) / denom)
        return false;
    // The height is tested only at the nearest approach, not where the ray enters the cylinder.
    const float z = o.z + t * v.z;
    return z >= p.z - Height() - s && z <= p.z + s;
}

bool CAgentView::HitModel (GrModelHandle * model, const MathVec3 & origin, const MathVec3 & direction,
        float * distance) const {
    if (!m_alpha || !(m_flags & AV_FLAG_ANIMATED))
        return false;
    return GrModelIntersectRay(model, origin, direction, MODEL_HIT_SLOPE, distance, 0);
}

//===========================================================================
// Floating texts
//===========================================================================
namespace {

// Texts stop at the distance where the fade ends. The view's maximum alpha is tested, not its
// present one, so a partly faded view still posts.
bool MayPost (const CAgentView & view) {
    return AvIsSelectionEnabled() && AvGetCameraDistance(view.m_position) <= AV_FADE_END && view.m_maxAlpha > 1;
}

// A number's record with the words both kinds of number set; the others 0.
AvUiFloatNumber NumberOf (AgentId agent, uint32_t flag, AgentId source, uint32_t value) {
    AvUiFloatNumber record = {};
    record.agent = agent;
    record.flag = flag;
    record.source = source;
    record.value = value;
    return record;
}

} // namespace

void CAgentView::PostText (uint32_t kind, const AvCodedText * text, const uint32_t & color, uint32_t size,
        uint32_t flag) {
    ASSERT(text);
    if (!MayPost(*this))
        return;
    AvUiFloatText record = { m_agent, kind, text, color, size, flag };
    AvPost(AV_UI_MSG_FLOAT_TEXT, &record);
}

void CAgentView::PostDamage (uint32_t value, AgentId source, uint32_t flag) {
    if (!MayPost(*this))
        return;
    AvUiFloatNumber record = NumberOf(m_agent, flag, source, value);
    AvPost(AV_UI_MSG_FLOAT_NUMBER, &record);
}

void CAgentView::PostSkillDamage (uint32_t skill, uint32_t value, AgentId source, uint32_t flag) {
    if (!MayPost(*this))
        return;
    // The skill comes from the server: one past the table shows no name.
    if (skill >= SKILLS)
        LogMsg(2, "Agent view %u: damage of unknown skill %u shown without a name", m_agent, skill);
    AvUiFloatNumber record = NumberOf(m_agent, flag, source, value);
    // The index is checked before the table is read; for an unknown skill the number still goes
    // out, with a null text.
    record.text = skill < SKILLS ? TextFromId(ConstSkillGetData(skill).nameText) : nullptr;
    record.word4 = NUMBER_SKILL;
    record.skill = skill;
    record.style = ManagerGetSkillTextStyle() ? 2 : 1;
    AvPost(AV_UI_MSG_FLOAT_NUMBER, &record);
}

void CAgentView::PostNotice (const AvCodedText * text, uint32_t color, uint32_t a, uint32_t b) {
    if (!MayPost(*this))
        return;
    // Zeroed first, so any field not set below goes out as 0.
    AvUiFloatNotice record = {};
    record.agent = m_agent;
    record.b = b;
    record.text = text;
    record.color = color;
    record.a = a;
    AvPost(AV_UI_MSG_FLOAT_NOTICE, &record);
}
