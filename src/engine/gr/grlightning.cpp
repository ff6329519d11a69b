// Lightning bolts: firing, midpoint displacement and ribbon output.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "engine/gr/grlightninglocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"

namespace {

// Floor for a source's period. Update takes one period off the timer per bolt until the timer no
// longer exceeds it, so a period of zero would loop without end. With the step capped at 1 second,
// this floor allows about 100 bolts per source and update.
const float MIN_PERIOD = 0.01f;
const uint32_t RAMP_CAP = 16;
const float TWO_PI = 6.2831855f;
// Every bolt has at least 4 vertices, so this many intermediate points keep one
// bolt within 16-bit indices.
const uint32_t MAX_SEGMENTS = GR_EFFECT_MAX_VERTICES / 2 - 1;

inline MathVec3 Add (const MathVec3 & a, const MathVec3 & b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
inline MathVec3 Sub (const MathVec3 & a, const MathVec3 & b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
inline MathVec3 Scale (const MathVec3 & a, float s) { return { a.x * s, a.y * s, a.z * s }; }
inline float    Dot (const MathVec3 & a, const MathVec3 & b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

CIGrLightning * FromHandle (HGrLightning effect) {
    return IGrEffectFromHandle<CIGrLightning>(effect, "Lightning");
}

// A source or target record from outside values, or false with a log line.
bool MakeEnd (GrLightningEnd * out, const char what[], uint32_t shape, float radiusMin, float radiusMax,
              const MathVec3 & position) {
    // The shape is checked here so that IGrLightningEndpointOffset can treat whatever is neither
    // disc nor hemisphere as a sphere.
    if (shape > GR_LIGHTNING_SHAPE_SPHERE || !GrEffectFinite3(position)) {
        LogMsg(2, "Lightning %s refused: shape %u or position out of range.\n", what, shape);
        return false;
    }
    // Shape and position are written only once the range has passed. Callers hand in a local
    // record, so a refusal leaves the effect as it was.
    if (!GrEffectMakeRange(&out->radius, what, radiusMin, radiusMax))
        return false;
    out->shape = shape;
    out->position = position;
    return true;
}

// Only a value that is not finite is refused. Zero and negative periods pass, and the callers
// raise them to MIN_PERIOD.
bool CheckPeriod (float period) {
    if (!GrEffectFinite(period)) {
        LogMsg(2, "Lightning source refused: period %g.\n", (double)period);
        return false;
    }
    return true;
}

// Bits 0..count-1, all 32 from 32 on.
uint32_t LowMask (uint32_t count) {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. A count of 3 gives 7, a
    // count of 0 gives 0.
    return count >= 32 ? 0xFFFFFFFF : (1u << count) - 1;
}

} // namespace

// The offset is relative to the end's own position. The direction matters only to the hemisphere;
// the disc lies flat in the xy plane whichever way the bolt runs.
void IGrLightningEndpointOffset (MathVec3 * out, const GrLightningEnd & end, const MathVec3 & direction) {
    switch (end.shape) {
    case GR_LIGHTNING_SHAPE_DISC: {
        const float angle = GrRandUnit() * TWO_PI;
        const float r = GrRandValue(end.radius);
        *out = { r * std::cos(angle), r * std::sin(angle), 0 };
        break;
    }
    case GR_LIGHTNING_SHAPE_HEMISPHERE:
        GrRandHemisphereVector(out, end.radius, direction);
        break;
    default:    // the sphere; shapes are checked where they enter
        GrRandVector(out, end.radius);
        break;
    }
}

CIGrLightning::CIGrLightning (uint32_t transformIndex, const GrLightningParams & params)
    : CIGrDynamicGeometry(transformIndex), m_params(params) {
    // One white entry keeps the table from being empty before a ramp is set, since OutputVertices
    // reads a colour from it for each bolt.
    m_colorTable.Add(0xFFFFFFFF);
    // The first reshaping comes a full interval after creation. A frequency of zero must not be
    // divided by; Update then leaves the paths alone.
    m_countdown = params.regeneration > 0 ? 1 / params.regeneration : 0;
}

// The effect owns the paths. Each one is either with a living bolt or in the free list, not in
// both, so the two loops delete it once.
CIGrLightning::~CIGrLightning () {
    for (unsigned i = 0; i < m_bolts.Count(); ++i)
        delete m_bolts[i].path;
    for (unsigned i = 0; i < m_freePaths.Count(); ++i)
        delete m_freePaths[i];
}

uint32_t CIGrLightning::GetVertexCount () const {
    // A bolt has one vertex at each end and a pair at each intermediate point: 4 points give 1 + 8
    // + 1 = 10. The count must match what OutputVertices writes.
    return m_bolts.Count() * (m_params.numSegments + 1) * 2;
}

uint32_t CIGrLightning::GetIndexCount () const {
    // One triangle at each end and two between neighbouring pairs make 2 x numSegments triangles:
    // 4 points give 8 triangles, or 24 indices.
    return m_bolts.Count() * m_params.numSegments * 6;
}

// Midpoint displacement between two points that are already set: the middle becomes their average
// plus a random offset in proportion to the span. The left half recurses, the right half continues
// in the loop. With 3 segments the path runs from 0 to 4: point 2 moves by up to 4/3 of the
// jaggedness, then points 1 and 3 by up to 2/3.
void CIGrLightning::Displace (MathVec2 * path, uint32_t first, uint32_t last) {
    uint32_t n = last - first;
    while (n > 1) {
        const uint32_t mid = first + n / 2;
        const float g = (float)n / (float)m_params.numSegments;
        const float a = (float)rand();
        const float b = (float)rand();
        // A draw of 0 maps to -1 and one of 32767 to +1.
        path[mid].x = (path[first].x + path[last].x) / 2 + (b * 2 / 32767 - 1) * g * m_params.jaggedness;
        path[mid].y = (path[first].y + path[last].y) / 2 + (a * 2 / 32767 - 1) * g * m_params.jaggedness;
        Displace(path, first, mid);
        first = mid;
        n = last - first;
    }
}

// Path values are sideways offsets as fractions of the bolt's length, so a path stays valid when
// an end moves. Both ends must be zeroed before Displace, which averages from them. The phase is
// drawn anew as well, so reshaping also shifts the texture of effects with the phase flag.
void CIGrLightning::Shape (GrLightningBolt * bolt) {
    MathVec2 * path = bolt->path->Ptr();
    const uint32_t last = m_params.numSegments + 1;
    path[0] = path[last] = { 0, 0 };
    Displace(path, 0, last);
    bolt->phase = GrRandUnit();
}

// Starts one bolt from the source to a random target that both the source's mask and the caller's
// allow. The caller must already have cleared the bits of targets that do not exist, because the
// chosen bit indexes m_targets directly.
void CIGrLightning::Fire (uint32_t sourceIndex, uint32_t targetMask) {
    const GrLightningEnd & source = m_sources[sourceIndex];
    const uint32_t m = source.targetMask & targetMask;
    if (!m)
        return;
    const uint32_t perBolt = (m_params.numSegments + 1) * 2;
    // Counts the new bolt in, so the vertices of all bolts together stay within what a 16-bit
    // index reaches.
    if ((m_bolts.Count() + 1) * perBolt > GR_EFFECT_MAX_VERTICES) {
        GrEffectLogOnce(&m_loggedCap, "Lightning: %u bolts, the most 16-bit indices address; bolts skipped.\n",
            m_bolts.Count());
        return;
    }
    // Picks one of the set bits by clearing the lowest k times. With m = 1101 binary there are 3
    // choices; k = 2 leaves 1000, which is target 3. The early return on an empty mask keeps the
    // divisor above zero.
    uint32_t k = (uint32_t)rand() % MathBitCount(m);
    uint32_t bits = m;
    while (k--)
        bits &= bits - 1;
    const uint32_t targetIndex = MathLowBitPos(bits);
    const GrLightningEnd & target = m_targets[targetIndex];

    GrLightningBolt bolt;
    bolt.age = 0;
    bolt.source = sourceIndex;
    bolt.target = targetIndex;
    MathVec3 offset;
    // Each end gets the direction towards the other, taken between the two centres and not between
    // the drawn points.
    IGrLightningEndpointOffset(&offset, target, Sub(source.position, target.position));
    bolt.end = Add(target.position, offset);
    bolt.lifetime = GrRandValue(m_params.lifetime);
    IGrLightningEndpointOffset(&offset, source, Sub(target.position, source.position));
    bolt.start = Add(source.position, offset);
    // All bolts of an effect have the same number of points, so a retired path fits as it is, and
    // Shape overwrites each of its points.
    if (m_freePaths.Count()) {
        bolt.path = m_freePaths.Last();
        m_freePaths.Pop();
    }
    else {
        bolt.path = new TArray<MathVec2>;
        bolt.path->SetCount(m_params.numSegments + 2);
    }
    Shape(&bolt);
    m_bolts.Add(bolt);
}

// Ages and retires bolts first, then reshapes the survivors, then fires. A new bolt therefore
// starts at age 0 and gets its first step in the next update. The result is 1 while bolts are
// alive, otherwise 0.
uint32_t CIGrLightning::Update (float dt, uint32_t sourceMask, uint32_t targetMask) {
    // After a long pause the effect catches up by one second at most, which also bounds the firing
    // loop below.
    dt = std::min(dt, 1.0f);
    const uint32_t sources = m_sources.Count();
    const uint32_t targets = m_targets.Count();

    GrEffectBox box;
    for (unsigned i = 0; i < m_bolts.Count();) {
        GrLightningBolt & bolt = m_bolts[i];
        bolt.age += dt;
        if (bolt.age > bolt.lifetime) {
            // The path is saved before the last bolt overwrites this slot. The index stays put
            // because the bolt moved in has not been aged yet; the order of bolts is not kept.
            m_freePaths.Add(bolt.path);
            bolt = m_bolts.Last();
            m_bolts.Pop();
            continue;
        }
        box.Add(bolt.start);
        box.Add(bolt.end);
        ++i;
    }
    if (m_bolts.Count())
        box.Apply(this, 0);

    m_countdown -= dt;
    // The countdown restarts in full and overshoot is dropped, so an update reshapes at most once:
    // at 10 per second, a step of 0.5 still gives one new shape. The sway, from -1 to 1, is a
    // texture offset shared by all bolts.
    if (m_countdown <= 0 && m_params.regeneration > 0) {
        m_sway = (float)rand() * (2.0f / 32767) - 1;
        m_countdown = 1 / m_params.regeneration;
        for (unsigned i = 0; i < m_bolts.Count(); ++i)
            Shape(m_bolts.At(i));
    }

    // Bits beyond the existing sources and targets are dropped here; the indexing below and in
    // Fire relies on it.
    sourceMask &= LowMask(sources);
    targetMask &= LowMask(targets);
    while (sourceMask) {
        const uint32_t index = MathHighBitPos(sourceMask);
        sourceMask &= ~(1u << index);
        GrLightningEnd & source = m_sources[index];
        // The timer of a source left out of the mask stands still. The remainder carries over:
        // with period 0.25, timer 0.1 and a step of 0.5 it reaches 0.6, fires twice and keeps 0.1.
        // Time is spent even when Fire finds no target, so no backlog builds up.
        source.timer += dt;
        while (source.timer > source.period) {
            source.timer -= source.period;
            Fire(index, targetMask);
        }
    }
    return m_bolts.Count() ? 1 : 0;
}

// Writes each bolt as a ribbon turned to the camera: a single vertex at the start, a pair per
// intermediate point, a single vertex at the end. The caller must size both buffers with
// GetVertexCount and GetIndexCount and leave the bolts unchanged in between.
void CIGrLightning::OutputVertices (uint32_t vertexCount, void * vertices, uint32_t fvf, uint32_t indexCount,
                                    uint16_t * indices, const GrMatrix * view, const GrMatrix * transforms,
                                    uint32_t * changed, uint32_t outputFlags) {
    const uint32_t n = m_params.numSegments;
    ASSERT(fvf == GR_EFFECT_FVF);
    ASSERT(vertexCount == m_bolts.Count() * (n * 2 + 2));
    ASSERT(indexCount == m_bolts.Count() * ((n - 1) * 6 + 6));
    *changed = 0;

    // The camera in the effect's space.
    MathVec3 camera = { 0, 0, 0 };
    GrMatrix inverse;
    if (view) {
        // The translation column of the inverted view is the camera's position. The inverse of the
        // first transform then carries it into the space in which the bolt ends are stored.
        inverse = *view;
        GrMatrixInvert(&inverse);
        camera = { inverse.m[0][3], inverse.m[1][3], inverse.m[2][3] };
    }
    if (transforms) {
        inverse = transforms[0];
        GrMatrixInvert(&inverse);
        camera = { Dot({ inverse.m[0][0], inverse.m[0][1], inverse.m[0][2] }, camera) + inverse.m[0][3],
                   Dot({ inverse.m[1][0], inverse.m[1][1], inverse.m[1][2] }, camera) + inverse.m[1][3],
                   Dot({ inverse.m[2][0], inverse.m[2][1], inverse.m[2][2] }, camera) + inverse.m[2][3] };
    }

    GrEffectVertex * pv = static_cast<GrEffectVertex *>(vertices);
    uint16_t * pi = indices;
    for (unsigned i = 0; i < m_bolts.Count(); ++i) {
        const GrLightningBolt & bolt = m_bolts[i];
        const MathVec3 delta = Sub(bolt.end, bolt.start);
        const float lengthSquared = Dot(delta, delta);
        // A bolt whose ends meet has no direction: it comes out as a point.
        float len = 0;
        MathVec3 dir = { 0, 0, 1 };
        if (lengthSquared > 0 && std::isfinite(lengthSquared)) {
            len = std::sqrt(lengthSquared);
            dir = Scale(delta, 1 / len);
        }
        // Perpendicular to both the bolt and the line of sight, so the ribbon shows its broad
        // side. When the camera lies on the bolt's line the product is zero, and the ribbon gets
        // no width instead of a division by zero.
        MathVec3 side = Cross(Sub(camera, bolt.start), dir);
        const float sideSquared = Dot(side, side);
        side = sideSquared > 0 && std::isfinite(sideSquared) ? Scale(side, MathRecipSqrt(sideSquared))
                                                              : MathVec3{ 0, 0, 0 };
        // A and B span the plane across the bolt and are as long as the horizontal part of dir.
        // For dir (1, 0, 0) they are (0, -1, 0) and (0, 0, -1); for a vertical bolt both are zero
        // and it is drawn straight.
        const MathVec3 A = { dir.y, -dir.x, 0 };
        const MathVec3 B = Cross(dir, A);

        float u0 = 0;
        // The remainder keeps the offset within one texture repeat however old the bolt is. Speed
        // 2 at age 1.3 gives 2 x -0.3 = -0.6, two whole repeats away from -2.6.
        if (m_params.scrollSpeed != 0)
            u0 = m_params.scrollSpeed * std::fmod(-bolt.age, 1 / m_params.scrollSpeed);
        u0 += m_sway;
        if (m_params.flags & GR_LIGHTNING_PHASE)
            u0 += bolt.phase;
        // The texture repeats once per textureLength along the straight line between the ends.
        // Length 300, 2 segments and texture length 100 give a step of 1 per point.
        const float du = len / ((float)(n + 1) * m_params.textureLength);
        const uint32_t color = GrEffectOutputColor(
            m_colorTable[GrEffectRampIndex(bolt.age, m_rampRate, m_colorTable.Count())], outputFlags);

        // Indices count from the start of the whole buffer, so each bolt adds the number of
        // vertices written before it.
        const uint32_t b = (uint32_t)(pv - static_cast<GrEffectVertex *>(vertices));
        *pv++ = { bolt.start.x, bolt.start.y, bolt.start.z, color, u0, 0.5f };
        const MathVec2 * path = bolt.path->Ptr();
        const MathVec3 edge = Scale(side, m_params.halfWidth);
        for (uint32_t j = 1; j <= n; ++j) {
            const float t = (float)j / (float)(n + 1);
            const MathVec3 centre = Add(Add(bolt.start, Scale(dir, len * t)),
                Scale(Add(Scale(B, path[j].x), Scale(A, path[j].y)), len));
            const float u = u0 + (float)j * du;
            const MathVec3 v0 = Add(centre, edge);
            const MathVec3 v1 = Sub(centre, edge);
            *pv++ = { v0.x, v0.y, v0.z, color, u, 0 };
            *pv++ = { v1.x, v1.y, v1.z, color, u, 1 };
        }
        *pv++ = { bolt.end.x, bolt.end.y, bolt.end.z, color, u0 + (float)(n + 1) * du, 0.5f };

        *pi++ = (uint16_t)b;
        *pi++ = (uint16_t)(b + 2);
        *pi++ = (uint16_t)(b + 1);
        // With n = 2 and b = 0 the vertices are start 0, pairs 1, 2 and 3, 4, and end 5. The
        // triangles are 0 2 1, then 1 2 3 and 2 4 3 from this loop, then 3 4 5. With n = 1 the
        // loop adds nothing.
        for (uint32_t k = 0; k + 1 < n; ++k) {
            const uint32_t c = b + 2 * k;
            const uint16_t quad[6] = { (uint16_t)(c + 1), (uint16_t)(c + 2), (uint16_t)(c + 3), (uint16_t)(c + 2),
                                       (uint16_t)(c + 4), (uint16_t)(c + 3) };
            for (unsigned q = 0; q < 6; ++q)
                *pi++ = quad[q];
        }
        *pi++ = (uint16_t)(b + 2 * n - 1);
        *pi++ = (uint16_t)(b + 2 * n);
        *pi++ = (uint16_t)(b + 2 * n + 1);
    }
    ASSERT(pv == static_cast<GrEffectVertex *>(vertices) + vertexCount);
    ASSERT(pi == indices + indexCount);
}

//===========================================================================
// Public operations
//===========================================================================
CIGrLightning * IGrLightningFromHandle (HGrLightning effect) {
    return FromHandle(effect);
}

// Everything is checked before the effect is allocated, so a refusal has nothing to free. The new
// effect has no sources or targets and fires nothing until both are added.
HGrLightning GrLightningCreate (uint32_t transformIndex, float lifetimeMin, float lifetimeMax, float regeneration,
                                uint32_t segments, float scrollSpeed, float textureLength, float halfWidth,
                                float jaggedness, uint32_t flags) {
    ASSERT(PropIsInteractive());
    const uint32_t one = 1;
    if (!IGrGeometryCheckGroupTables("Lightning", 1, &one, 1, &transformIndex))
        return nullptr;
    GrLightningParams params;
    if (!GrEffectMakeRange(&params.lifetime, "lightning lifetime", lifetimeMin, lifetimeMax))
        return nullptr;
    const char * problem = nullptr;
    // The ribbon's end triangles need at least one pair of vertices between them, so zero segments
    // are refused.
    if (!segments || segments > MAX_SEGMENTS)
        problem = "segment count";
    else if (!GrEffectFinite(regeneration) || regeneration < 0)
        problem = "regeneration frequency";
    else if (!GrEffectFinite(textureLength) || textureLength == 0)
        problem = "texture length";
    else if (!GrEffectFinite(scrollSpeed) || !GrEffectFinite(halfWidth) || !GrEffectFinite(jaggedness))
        problem = "a value out of range";
    if (problem) {
        LogMsg(2, "Lightning refused: bad %s (%u segments).\n", problem, segments);
        return nullptr;
    }
    params.flags = flags;
    params.regeneration = regeneration;
    params.numSegments = segments;
    params.scrollSpeed = scrollSpeed;
    params.textureLength = textureLength;
    params.halfWidth = halfWidth;
    params.jaggedness = jaggedness;
    CIGrLightning * effect = new CIGrLightning(transformIndex, params);
    return (HGrLightning)HandleCreate(effect, "HGrLightning", HANDLE_KEY_GR_GEOM);
}

// Returns the source's index, which is also its bit in the sourceMask of an update, or -1. The
// target mask may name targets not added yet; they count once they exist.
int32_t GrLightningAddSource (HGrLightning effect, uint32_t shape, float period, float radiusMin, float radiusMax,
                              const MathVec3 & position, uint32_t targetMask) {
    CIGrLightning * ptr = FromHandle(effect);
    GrLightningEnd source;
    if (!ptr || !CheckPeriod(period) || !MakeEnd(&source, "source", shape, radiusMin, radiusMax, position))
        return -1;
    source.period = std::max(period, MIN_PERIOD);
    // A random starting point keeps sources of equal period from firing in step.
    source.timer = GrRandUnit() * source.period;
    source.targetMask = targetMask;
    return (int32_t)ptr->m_sources.Add(source);
}

int32_t GrLightningAddTarget (HGrLightning effect, uint32_t shape, float radiusMin, float radiusMax,
                              const MathVec3 & position) {
    CIGrLightning * ptr = FromHandle(effect);
    if (!ptr)
        return -1;
    // A target's index is used as a shift into 32-bit masks, so the number of targets has to be
    // bounded.
    if (ptr->m_targets.Count() >= GR_LIGHTNING_MAX_TARGETS) {
        LogMsg(2, "Lightning target refused: %u targets already.\n", ptr->m_targets.Count());
        return -1;
    }
    GrLightningEnd target = {};
    if (!MakeEnd(&target, "target", shape, radiusMin, radiusMax, position))
        return -1;
    const uint32_t index = ptr->m_targets.Add(target);
    ptr->m_targetBits |= 1u << index;
    return (int32_t)index;
}

// Checks all values before changing any. The timer is kept, so repeated calls, as for a moving
// source, do not hold up its firing.
void GrLightningSetSource (HGrLightning effect, uint32_t index, uint32_t shape, float period, float radiusMin,
                           float radiusMax, const MathVec3 & position, uint32_t targetMask) {
    CIGrLightning * ptr = FromHandle(effect);
    if (!ptr)
        return;
    if (index >= ptr->m_sources.Count()) {
        LogMsg(2, "Lightning: no source %u (%u sources).\n", index, ptr->m_sources.Count());
        return;
    }
    GrLightningEnd changed;
    if (!CheckPeriod(period) || !MakeEnd(&changed, "source", shape, radiusMin, radiusMax, position))
        return;
    GrLightningEnd & source = ptr->m_sources[index];
    // Must be taken before the position is overwritten. Living bolts keep the offset they were
    // fired with: a source moved from x = 10 to 15 takes a start at 12 to 17. New shapes and radii
    // affect later bolts only.
    const MathVec3 move = Sub(position, source.position);
    source.shape = shape;
    source.radius = changed.radius;
    source.period = std::max(period, MIN_PERIOD);
    source.targetMask = targetMask;
    source.position = position;
    for (unsigned i = 0; i < ptr->m_bolts.Count(); ++i) {
        if (ptr->m_bolts[i].source == index)
            ptr->m_bolts[i].start = Add(ptr->m_bolts[i].start, move);
    }
}

void GrLightningSetTarget (HGrLightning effect, uint32_t index, uint32_t shape, float radiusMin, float radiusMax,
                           const MathVec3 & position) {
    CIGrLightning * ptr = FromHandle(effect);
    if (!ptr)
        return;
    if (index >= ptr->m_targets.Count()) {
        LogMsg(2, "Lightning: no target %u (%u targets).\n", index, ptr->m_targets.Count());
        return;
    }
    GrLightningEnd changed;
    if (!MakeEnd(&changed, "target", shape, radiusMin, radiusMax, position))
        return;
    GrLightningEnd & target = ptr->m_targets[index];
    const MathVec3 move = Sub(position, target.position);
    target.shape = shape;
    target.radius = changed.radius;
    target.position = position;
    // Only the far end follows the target; the start stays, and the path stretches with the new
    // length.
    for (unsigned i = 0; i < ptr->m_bolts.Count(); ++i) {
        if (ptr->m_bolts[i].target == index)
            ptr->m_bolts[i].end = Add(ptr->m_bolts[i].end, move);
    }
}

void GrLightningSetColorRamp (HGrLightning effect, uint32_t count, const float times[], const uint32_t colors[]) {
    CIGrLightning * ptr = FromHandle(effect);
    if (!ptr || !GrEffectCheckRampKeys("lightning colour", count, times, colors, nullptr))
        return;
    // The ramp is laid out over the upper end of the lifetime range, so a bolt with a shorter life
    // dies before reaching the last colours. Living bolts change colour too, as the table is read
    // at each output.
    GrEffectBuildColorRamp(&ptr->m_colorTable, &ptr->m_rampRate, count, times, colors, RAMP_CAP,
        ptr->m_params.lifetime.min + ptr->m_params.lifetime.range);
}

uint32_t GrLightningUpdate (HGrLightning effect, float dt, uint32_t sourceMask, uint32_t targetMask) {
    CIGrLightning * ptr = FromHandle(effect);
    if (!ptr)
        return 0;
    // Written as a negated comparison so that NaN is refused along with negative steps. A refused
    // step changes nothing and still reports whether bolts are alive.
    if (!(dt >= 0) || !std::isfinite(dt)) {
        LogMsg(2, "Lightning update refused: step %g.\n", (double)dt);
        return ptr->m_bolts.Count() ? 1 : 0;
    }
    return ptr->Update(dt, sourceMask, targetMask);
}
