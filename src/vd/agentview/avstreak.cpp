// Streaks: fading ribbons behind a moving model (a weapon's swing, a projectile's flight).
// For its duration a streak samples two attachment points of its model and lays ribbon
// segments between successive samples at its class's rate, bending them along a spline
// when one frame lays several; every segment fades out over the class's fade time, and
// faded segments are taken again before the vertex range grows. The module's list owns
// every streak and frees it once it has laid its segments and they have all faded.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "vd/agentview/avlocal.h"

namespace {

// The streak classes (game data): the most segments a streak lays, fade time, texture
// (0: a solid one), hue, saturation and value bytes, starting opacity.
struct StreakClass {
    // Most segments a streak lays over its whole life. Divided by the duration it also gives the
    // laying rate, so a class with 0 lays nothing and AvStreakCreate turns it down.
    uint32_t segments;
    // Seconds for the starting opacity to reach zero. It is a divisor in the CStreak constructor,
    // so a row with segments needs a value above 0.
    float    fadeTime;
    uint32_t texture;
    uint8_t  hue, saturation, value;
    uint8_t  alpha;
};
const StreakClass s_streakClass[STREAK_CLASSES] = {
    {   0, 0.0f,     0,   0,   0,   0,   0 },
    { 128, 0.1f,     0,   0, 156, 100,  32 },
    { 128, 0.1f,     0,   0, 156, 100,  64 },
    { 128, 0.3f,     0,  19,   0, 246, 128 },
    { 128, 0.3f,     0,   6,  50,  10, 128 },
    { 128, 0.2f,  9192,  35,  10,  30, 192 },
    { 128, 0.2f,  9192,   0,   0,   0, 192 },
    { 128, 0.2f, 85014,  91,   4, 249, 192 },
    { 128, 0.2f, 85014,  39,  98,   0, 192 },
    { 128, 1.5f,  9192, 136, 136, 136, 200 },
    { 128, 0.5f,     0,  46,  20, 125, 100 },
    { 128, 1.0f,  9192, 254, 120, 120, 128 },
};

const uint32_t STREAK_FVF            = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
const uint32_t SOLID_COLOR           = 0xFFC04040;
const uint32_t SOLID_SIDE            = 4;
const uint32_t TEXTURE_FLAGS         = GR_TEXTURE_ENABLE_MODIFICATION;
const uint32_t TEXTURE_OP            = 7;
const uint32_t TEXTURE_ARGUMENT      = 66;
const uint32_t MATERIAL_FLAGS        = 0xC2;
const uint32_t STREAK_LAYER          = 2;
const float    U_PER_SEGMENT         = 0.1f;
const uint32_t HANDLE_KEY_STREAK     = HANDLE_KEY_NONE;

// Update copies its vertices into the locked buffer byte for byte, so the struct must match the
// buffer's stride exactly.
static_assert(sizeof(AvStreakVertex) == 24, "the vertex of format 0x109");

// Colour adjustment from the class bytes: hue in hundredths of a turn (bytes from 128 on
// count back from 156 as signed), saturation and value around 1 in signed hundredths.
void ColorAdjust (uint8_t hue, uint8_t saturation, uint8_t value, float out[3]) {
    // For example, byte 136 becomes 236, which reads as -20 and gives about -1.26 radians; byte
    // 156 gives 0 and byte 254 gives 98 hundredths.
    const int32_t h = hue < 128 ? hue : (int8_t)(uint8_t)((hue + 100) % 256);
    out[0] = (float)h * 0.06283186f;
    // Saturation byte 156 reads as -100 and gives a factor of 0, while value byte 100 gives a
    // factor of 2.
    out[1] = 1 + (float)(int8_t)saturation * 0.01f;
    out[2] = 1 + (float)(int8_t)value * 0.01f;
}

// Both points feed the spline and the bounds: one not finite (off the world) lays
// nothing.
bool FinitePoints (const MathVec3 points[2]) {
    for (unsigned i = 0; i < 2; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z))
            return false;
    return true;
}

uint8_t AlphaOf (uint32_t color) {
    return (uint8_t)(color >> 24);
}

uint32_t WithAlpha (uint32_t color, uint32_t alpha) {
    // Expects alpha in 0..255: the shift would drop higher bits without notice.
    return (color & 0x00FFFFFF) | alpha << 24;
}

// Vertices of a segment: 0 and 3 the old edge's B, 1 its A, 2 and 4 the new edge's A,
// 5 its B.
enum { OLD_B = 0, OLD_A = 1, NEW_A = 2, OLD_B2 = 3, NEW_A2 = 4, NEW_B = 5 };

// One ribbon, its vertices kept on the CPU side and copied whole to the dynaset. Segments live in
// fixed slots of six vertices; a faded slot is overwritten by a later segment, so slot order is
// not the order along the ribbon, and m_lastSegment tells where the ribbon goes on.
class CStreak : public CRefObject {
public:
    CStreak (const StreakClass & row, HModel model, float duration, const MathVec3 & a, const MathVec3 & b);
    ~CStreak () override;

    // One frame; true once finished.
    bool Update (float seconds, TArray<uint32_t> * freeSegments);

    float               m_age = 0;
    // Refers into the static class table, which outlives every streak.
    const StreakClass & m_class;
    uint8_t             m_alpha;
    // Segments per second: 128 segments over a duration of 0.5 seconds make 256.
    float               m_createRate;
    HGrDynaset          m_dynaset = nullptr;
    // Opacity steps per second: 128 over a fade time of 0.3 seconds is about 427.
    float               m_fadeRate;
    float               m_fadeTime;
    HGrModel            m_model = nullptr;
    // The two latest sample pairs, 2 being the older. Both start at the creation points, so the
    // first spline has a full history.
    MathVec3            m_a2, m_b2, m_a1, m_b1;
    // Slot of the newest segment, or -1 when there is none or it has faded out.
    int32_t             m_lastSegment = -1;
    // The bounds start inside out, so the first point widened replaces them. They only ever grow,
    // even after segments have faded.
    MathVec3            m_boundsMax = { -INFINITY, -INFINITY, -INFINITY };
    MathVec3            m_boundsMin = { INFINITY, INFINITY, INFINITY };
    // Slots in m_vertices, in use or faded. This never shrinks.
    uint32_t            m_allocated = 0;
    // The streak's own duplicate handle, closed in the destructor.
    HModel              m_source;
    // Segments laid so far, counting those laid into reused slots, so it can exceed m_allocated.
    uint32_t            m_created = 0;
    bool                m_lost = false;         // the model's points are gone: lay no more
    TArray<AvStreakVertex> m_vertices;
    TLink<CStreak>      m_link;

private:
    void Widen (const MathVec3 & p);
    void Lay (uint32_t index, const MathVec3 & a, const MathVec3 & b, uint32_t alphaA, uint32_t alphaB,
        const MathVec3 & newA, const MathVec3 & newB, uint32_t newAlphaA, uint32_t newAlphaB);
};

class CStreakList : public TList<CStreak> {
public:
    CStreakList () { SetLinkOffset(&CStreak::m_link); }
};

CStreakList      s_streaks;
// Scratch list shared by all streaks. Update empties it first, so slots of one streak never reach
// another.
TArray<uint32_t> s_freeSegments;

HGrTexture CreateTexture (const StreakClass & row) {
    HGrTexture texture;
    if (row.texture) {
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(row.texture, path);
        texture = GrTextureCreateFromFile(path, TEXTURE_FLAGS);
    }
    else {
        // The graphics core's smallest texture: one colour over its 4 x 4 texels.
        uint32_t texels[SOLID_SIDE * SOLID_SIDE];
        for (uint32_t & texel : texels)
            texel = SOLID_COLOR;
        void * bits = texels;
        texture = GrTextureCreate(&bits, GR_FORMAT_ARGB8888, { SOLID_SIDE, SOLID_SIDE }, 1, TEXTURE_FLAGS);
    }
    float hsv[3];
    ColorAdjust(row.hue, row.saturation, row.value, hsv);
    GrTextureAdjustColor(texture, 0, 1, hsv[0], hsv[1], hsv[2]);
    return texture;
}

// Divides by the duration and by the row's fade time; AvStreakCreate has already refused a
// duration that is not positive and a class without segments.
CStreak::CStreak (const StreakClass & row, HModel model, float duration, const MathVec3 & a, const MathVec3 & b)
    : m_class(row), m_alpha(row.alpha), m_createRate((float)row.segments / duration),
      m_fadeRate((float)row.alpha / row.fadeTime), m_fadeTime(row.fadeTime), m_a2(a), m_b2(b), m_a1(a), m_b1(b),
      m_source((HModel)HandleDuplicate((HHandle)model)) {
    m_dynaset = GrDynasetCreate(STREAK_FVF, 0);
    HGrTexture texture = CreateTexture(row);
    HGrMaterial material = GrMaterialCreate(1, &texture, &TEXTURE_OP, &TEXTURE_ARGUMENT, nullptr, nullptr,
        MATERIAL_FLAGS, GR_SORT_DEFAULT);
    GrTextureDestroy(texture);
    GrGeosetHandle * geometry = (GrGeosetHandle *)m_dynaset;
    m_model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    if (material)
        HandleClose((HHandle)material);
    if (m_model) {
        // The identity transform leaves the vertices where the attachment points were sampled, so
        // laid segments stay put while the model moves on.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(m_model, 0);
        GrModelSetLayer(m_model, STREAK_LAYER);
    }
}

CStreak::~CStreak () {
    HandleCloseSafe((HHandle)m_source);
    HandleCloseSafe((HHandle)m_model);
    HandleCloseSafe((HHandle)m_dynaset);
}

void CStreak::Widen (const MathVec3 & p) {
    m_boundsMin = { fminf(m_boundsMin.x, p.x), fminf(m_boundsMin.y, p.y), fminf(m_boundsMin.z, p.z) };
    m_boundsMax = { fmaxf(m_boundsMax.x, p.x), fmaxf(m_boundsMax.y, p.y), fmaxf(m_boundsMax.z, p.z) };
}

void CStreak::Lay (uint32_t index, const MathVec3 & a, const MathVec3 & b, uint32_t alphaA, uint32_t alphaB,
        const MathVec3 & newA, const MathVec3 & newB, uint32_t newAlphaA, uint32_t newAlphaB) {
    // The slot must already exist in m_vertices. The texture runs on along the ribbon because u
    // comes from m_created, which the caller raises only after this call: the tenth segment spans
    // 0.9 to 1.0.
    AvStreakVertex * v = m_vertices.At(index * STREAK_SEGMENT_VERTICES);
    const float u0 = U_PER_SEGMENT * (float)m_created, u1 = u0 + U_PER_SEGMENT;
    v[OLD_B]  = { b, alphaB << 24, u0, 0 };
    v[OLD_A]  = { a, alphaA << 24, u0, 1 };
    v[NEW_A]  = { newA, newAlphaA << 24, u1, 1 };
    v[OLD_B2] = v[OLD_B];
    v[NEW_A2] = v[NEW_A];
    v[NEW_B]  = { newB, newAlphaB << 24, u1, 0 };
}

// Fades the old segments first and lays new ones after, so new ones start unfaded. It returns true
// when no segment is visible, none was laid in this call, and the first was laid earlier or the
// points are lost.
bool CStreak::Update (float seconds, TArray<uint32_t> * freeSegments) {
    bool finished = true;
    freeSegments->SetCount(0);
    if (m_allocated) {
        // With a rate of 427 and a frame of 1/60 second, each corner loses 7 steps.
        const uint32_t fade = (uint32_t)lroundf(seconds * m_fadeRate);
        for (uint32_t s = 0; s < m_allocated; ++s) {
            AvStreakVertex * v = m_vertices.At(s * STREAK_SEGMENT_VERTICES);
            for (unsigned corner : { OLD_B, OLD_A, NEW_A, NEW_B }) {
                const uint32_t alpha = AlphaOf(v[corner].color);
                v[corner].color = WithAlpha(v[corner].color, alpha > fade ? alpha - fade : 0);
            }
            // The two triangles share these corners, so the copies must keep equal opacity or a
            // seam would show.
            v[OLD_B2].color = v[OLD_B].color;
            v[NEW_A2].color = v[NEW_A].color;
            // The new edge is never fainter than the old one, so once it is gone the whole segment
            // is invisible. Slots that faded earlier are found again each frame, as the free list
            // is rebuilt.
            if (!AlphaOf(v[NEW_A].color) && !AlphaOf(v[NEW_B].color)) {
                freeSegments->Add(s);
                if ((int32_t)s == m_lastSegment)
                    m_lastSegment = -1;
            }
            else {
                finished = false;
            }
        }
    }
    // Still to lay its first segment (unless its points are gone).
    if (!m_created && !m_lost)
        finished = false;

    m_age += seconds;
    ASSERT(m_age >= 0.0f);
    ASSERT(m_createRate >= 0.0f);
    // A running total, not a count for this frame: at 256 segments per second and an age of 0.1
    // seconds it is 25, so with 20 laid, 5 are due now. The cap ends the laying.
    const uint32_t target = (uint32_t)floorf(fminf(m_age * m_createRate, (float)m_class.segments));
    if (m_created < target && !m_lost) {
        MathVec3 points[2];
        // A model that no longer has its two points (or reports them off the world) ends
        // the laying; what was laid fades out.
        if (!AvGetAttachPoints(m_source, STREAK_ATTACH_KEY, 2, points) || !FinitePoints(points)) {
            m_lost = true;
        }
        else {
            const MathVec3 & a = points[0], & b = points[1];
            if (!m_created) {
                Widen(a);
                Widen(b);
            }
            finished = false;
            const uint32_t count = target - m_created;
            const float step = 1.0f / (float)count;
            for (uint32_t k = 1; k <= count; ++k) {
                // With four segments due, t is 0.25, 0.5, 0.75 and exactly 1, so rounding cannot
                // keep the last one from ending on the sample.
                const float t = k == count ? 1 : step * (float)k;
                uint32_t index;
                if (freeSegments->Count()) {
                    index = freeSegments->Last();
                    freeSegments->Pop();
                }
                else {
                    // The slot count and the vertex array must grow together, six vertices per
                    // slot.
                    index = m_allocated++;
                    m_vertices.AddCount(STREAK_SEGMENT_VERTICES);
                }
                // Without a visible last segment the ribbon restarts from the previous sample at
                // starting opacity.
                MathVec3 oldA = m_a1, oldB = m_b1;
                uint32_t alphaA = m_alpha, alphaB = m_alpha;
                // A last segment that faded was reset to -1 above, so the slot read here is never
                // the one about to be overwritten.
                if (m_lastSegment >= 0) {
                    const AvStreakVertex * prev = m_vertices.At((uint32_t)m_lastSegment * STREAK_SEGMENT_VERTICES);
                    oldA = prev[NEW_A].position;
                    oldB = prev[NEW_B].position;
                    alphaA = AlphaOf(prev[NEW_A].color);
                    alphaB = AlphaOf(prev[NEW_B].color);
                }
                MathVec3 newA = a, newB = b;
                uint32_t newAlphaA = m_alpha, newAlphaB = m_alpha;
                if (t < 1) {
                    AvStreakSpline(&newA, m_a2, m_a1, a, t);
                    AvStreakSpline(&newB, m_b2, m_b1, b, t);
                    // Opacity climbs from the previous edge to the starting value: from 100 to 128
                    // in two segments, the edges get 114 and then 128.
                    newAlphaA = (uint32_t)lroundf((float)alphaA + ((float)m_alpha - (float)alphaA) * t);
                    newAlphaB = (uint32_t)lroundf((float)alphaB + ((float)m_alpha - (float)alphaB) * t);
                }
                Lay(index, oldA, oldB, alphaA, alphaB, newA, newB, newAlphaA, newAlphaB);
                ++m_created;
                m_lastSegment = (int32_t)index;
                Widen(newA);
                Widen(newB);
            }
            // Shifted only after the loop, since all segments of one frame must follow the same
            // curve.
            m_a2 = m_a1;
            m_b2 = m_b1;
            m_a1 = a;
            m_b1 = b;
        }
    }
    // The whole array goes up each frame, because fading changes segments anywhere in it; faded
    // slots go along with zero opacity.
    if (m_dynaset && m_vertices.Count()) {
        void * locked = GrDynasetLockVertices(m_dynaset, m_vertices.Count());
        memcpy(locked, m_vertices.Ptr(), m_vertices.Bytes());
        GrDynasetUnlockVertices(m_dynaset, m_boundsMin, m_boundsMax);
    }
    return finished;
}

// Unlinks before giving back the list's reference, as the release may free the streak.
void Drop (CStreak * streak) {
    streak->m_link.Unlink();
    streak->Release();
}

CStreak * StreakAt (unsigned index) {
    unsigned i = 0;
    for (CStreak * streak = s_streaks.Head(); streak; streak = s_streaks.Next(streak), ++i)
        if (i == index)
            return streak;
    return nullptr;
}

} // namespace

// Runs from b at t = 0 to c at t = 1, with a shaping the direction it leaves b. The weights sum to
// 1; at t = 0.5 they are -0.09375, 0.6875 and 0.40625.
void AvStreakSpline (MathVec3 * out, const MathVec3 & a, const MathVec3 & b, const MathVec3 & c, float t) {
    const float t2 = t * t, t3 = t2 * t;
    const float w0 = -t3 / 4 + 3 * t2 / 4 - t / 2;
    const float w1 = 1 + t3 / 2 - 3 * t2 / 2;
    const float w2 = -t3 / 4 + 3 * t2 / 4 + t / 2;
    *out = { w0 * a.x + w1 * b.x + w2 * c.x, w0 * a.y + w1 * b.y + w2 * c.y, w0 * a.z + w1 * b.z + w2 * c.z };
}

// A null result does not always mean failure: with AV_STREAK_NO_HANDLE the streak runs on, owned
// by the list alone.
HStreak AvStreakCreate (uint32_t streakClass, HModel model, float duration, uint32_t flags) {
    ASSERT(streakClass < STREAK_CLASSES);
    ASSERT(duration < STREAK_DURATION_MAX);
    // Written as a negation so that a NaN duration is refused too.
    if (!model || !(duration > 0))
        return nullptr;
    MathVec3 points[2];
    if (!AvGetAttachPoints(model, STREAK_ATTACH_KEY, 2, points) || !FinitePoints(points))
        return nullptr;
    const StreakClass & row = s_streakClass[streakClass];
    if (!row.segments)
        return nullptr;
    CStreak * streak = new CStreak(row, model, duration, points[0], points[1]);
    // This reference belongs to the list; Drop releases it.
    streak->AddRef();
    s_streaks.LinkTail(streak);
    if (flags & AV_STREAK_NO_HANDLE)
        return nullptr;
    return (HStreak)HandleCreate(streak, "HStreak", HANDLE_KEY_STREAK);
}

bool AvStreaksAnimate (float seconds, TArray<HGrModel> * out) {
    // The caller's array may already hold models; only those added here go to the frustum call.
    const unsigned first = out->Count();
    for (CStreak * streak = s_streaks.Head(); streak; ) {
        // Fetched before Update, because Drop unlinks the streak and may free it.
        CStreak * next = s_streaks.Next(streak);
        if (streak->Update(seconds, &s_freeSegments))
            Drop(streak);
        else if (streak->m_model)
            out->Add(streak->m_model);
        streak = next;
    }
    const unsigned added = out->Count() - first;
    if (added)
        GrModelSetFrustumArray(added, out->Ptr() + first);
    return added != 0;
}

void AvStreaksDestroy () {
    // Ends because Drop unlinks the head each time.
    while (CStreak * streak = s_streaks.Head())
        Drop(streak);
    s_freeSegments.Clear();
}

unsigned AvStreakGetCount () {
    return s_streaks.Count();
}

// The index is a place in the list, so it shifts when an earlier streak finishes.
bool AvStreakGetState (unsigned index, AvStreakState * out) {
    const CStreak * streak = StreakAt(index);
    if (!streak)
        return false;
    *out = { streak->m_age, streak->m_created, streak->m_allocated, streak->m_lastSegment, streak->m_boundsMin,
             streak->m_boundsMax };
    return true;
}

// The pointer leads into the streak's own array; don't keep it past the next animate or destroy
// call.
const AvStreakVertex * AvStreakGetVertices (unsigned index, unsigned * count) {
    const CStreak * streak = StreakAt(index);
    *count = streak ? streak->m_vertices.Count() : 0;
    return streak ? streak->m_vertices.Ptr() : nullptr;
}
