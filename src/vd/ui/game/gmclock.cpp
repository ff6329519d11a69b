// The clock overlay (see gmclock.h).
#include "vd/ui/game/gmclock.h"
#include <cmath>
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"

// One running clock. Set and Advance change the times, GmClockCreateModel sets the rectangle, and
// each of them then calls Rebuild, which writes the sweep into the dynaset again.
struct GmClock {
    // May be null: Rebuild then writes nothing and GmClockCreateModel returns null.
    HGrDynaset dynaset;
    float      elapsed;
    float      total;
    FrameRectF rect;
};

namespace {

const uint32_t CLOCK_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0;
const uint32_t MATERIAL_FLAGS = 992;
const float    TWO_PI = 6.283185307179586f;

enum ESide { SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM, SIDE_LEFT };

// Sectors clockwise from the middle of the top edge: where each ends, the tangent there
// and the side its border points lie on.
struct Sector {
    float degrees;
    float tangent;
    ESide side;
};
// On a square these ends are the four corners followed by the middle of the top edge, where the
// sweep closes.
const Sector s_sectors[GM_CLOCK_SECTORS] = {
    { 45, 1, SIDE_TOP }, { 135, -1, SIDE_RIGHT }, { 225, 1, SIDE_BOTTOM }, { 315, -1, SIDE_LEFT }, { 360, 0, SIDE_TOP },
};

// Exists while s_count is above zero; GmClockCreate and GmClockDestroy keep the two in step.
HGrMaterial s_material;
unsigned    s_count;

// The point of the rectangle's border at an angle of the given tangent on one side.
void EdgePoint (const FrameRectF & rect, ESide side, float tangent, GmClockVertex * out) {
    ASSERT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1 && "MathRectIsValid(rect)");
    const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    const float w = (rect.x1 - rect.x0) / 2, h = (rect.y1 - rect.y0) / 2;
    switch (side) {
        case SIDE_TOP:    out->x = cx + h * tangent; out->y = rect.y1; break;
        case SIDE_RIGHT:  out->x = rect.x1; out->y = cy + w / tangent; break;
        case SIDE_BOTTOM: out->x = cx - h * tangent; out->y = rect.y0; break;
        case SIDE_LEFT:   out->x = rect.x0; out->y = cy - w / tangent; break;
        default:          ASSERT_SWITCH(side);
    }
}

void Vertex (GmClockVertex * v) {
    v->z = 0;
    v->color = 0xFFFFFFFF;
    v->u = v->v = 0.5f;
}

void Rebuild (GmClock * clock) {
    // The fan is built on the stack first, so the dynaset is locked just for the copy, and only
    // for the vertices in use.
    GmClockVertex fan[GM_CLOCK_MAX_VERTICES];
    const unsigned count = GmClockBuildFan(clock->rect, clock->elapsed, clock->total, fan);
    if (!count || !clock->dynaset)
        return;
    void * vertices = GrDynasetLockVertices(clock->dynaset, count);
    std::memcpy(vertices, fan, sizeof(GmClockVertex) * count);
    GrDynasetUnlockVertices(clock->dynaset, { clock->rect.x0, clock->rect.y0, 0 }, { clock->rect.x1, clock->rect.y1, 0 });
}

} // namespace

unsigned GmClockBuildFan (const FrameRectF & rect, float elapsedSeconds, float totalSeconds,
        GmClockVertex out[GM_CLOCK_MAX_VERTICES]) {
    // A total of zero or less counts as run out: the full circle leaves no sector to draw.
    const float theta = totalSeconds > 0 ? elapsedSeconds / totalSeconds * TWO_PI : TWO_PI;
    unsigned first = 0;
    // Skips the sectors that are already over. At 30 of 120 seconds theta is 90 degrees, so the
    // first sector left is the one ending at 135; four remain, giving 12 vertices. At the start
    // all five remain, giving 15.
    while (first < GM_CLOCK_SECTORS && !(s_sectors[first].degrees * TWO_PI / 360 > theta))
        ++first;
    if (first == GM_CLOCK_SECTORS)
        return 0;
    const GmClockVertex centre = { (rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, 0, 0xFFFFFFFF, 0.5f, 0.5f };
    GmClockVertex start;
    // The first dark sector is cut at the current angle, on the side where that sector lies.
    EdgePoint(rect, s_sectors[first].side, std::sin(theta) / std::cos(theta), &start);
    Vertex(&start);
    unsigned count = 0;
    for (unsigned i = first; i < GM_CLOCK_SECTORS; ++i) {
        out[count++] = centre;
        out[count++] = start;
        EdgePoint(rect, s_sectors[i].side, s_sectors[i].tangent, &out[count]);
        Vertex(&out[count]);
        // The end of one sector becomes the start of the next, so neighbouring triangles share an
        // edge and leave no gap.
        start = out[count++];
    }
    return count;
}

GmClock * GmClockCreate (float totalSeconds) {
    if (!s_count++)
        s_material = GrBuildSolidMaterialEx(GM_CLOCK_COLOR, MATERIAL_FLAGS, 0);
    // The rectangle stays empty until GmClockCreateModel, and no vertices are written yet.
    GmClock * clock = new GmClock{ GrDynasetCreate(CLOCK_FVF, 0), 0, totalSeconds, { 0, 0, 0, 0 } };
    return clock;
}

void GmClockDestroy (GmClock * clock) {
    ASSERT(s_count && "s_count");
    if (clock->dynaset)
        HandleClose((HHandle)clock->dynaset);
    delete clock;
    if (!--s_count) {
        GrMaterialDestroy(s_material);
        s_material = nullptr;
    }
}

void GmClockSet (GmClock * clock, float elapsedSeconds, float totalSeconds) {
    ASSERT(elapsedSeconds <= totalSeconds && "elapsedSeconds <= seconds");
    clock->elapsed = elapsedSeconds;
    clock->total = totalSeconds;
    Rebuild(clock);
}

bool GmClockAdvance (GmClock * clock, float seconds) {
    clock->elapsed += seconds;
    // Elapsed time stops at the total, however large the step: 9 of 10 seconds plus 3 gives 10,
    // and the answer is false.
    if (clock->elapsed > clock->total)
        clock->elapsed = clock->total;
    Rebuild(clock);
    return clock->elapsed < clock->total;
}

HGrModel GmClockCreateModel (GmClock * clock, const FrameRectF & rect) {
    // The rectangle must be stored before Rebuild, which reads it from the clock. Later calls of
    // Set and Advance use it again.
    clock->rect = rect;
    Rebuild(clock);
    if (!clock->dynaset || !s_material)
        return nullptr;
    GrGeosetHandle * geometry = (GrGeosetHandle *)clock->dynaset;
    GrMaterialHandle * material = s_material;
    const HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    if (model) {
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrModelSetLayer(model, GM_CLOCK_LAYER);
    }
    return model;
}

unsigned GmClockGetCount () {
    return s_count;
}
