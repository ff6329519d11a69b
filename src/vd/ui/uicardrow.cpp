// The card carousel's row (see uicardrow.h).
#include "vd/ui/uicardrow.h"
#include <cmath>
#include "base/rtl/err.h"

namespace {

const float PI_F           = 3.14159265f;
const float FOV_WIDE       = 1.3089970f;    // 75 degrees
// At a view width of 2 this gives 2 atan(0.767), which is 75 degrees, so the two branches of
// UiCardRowLayout meet without a jump.
const float HALF_TAN_WIDE  = 0.3836635f;    // tan(75 degrees / 2) / 2: view width to fov
const float MIN_VIEW_WIDTH = 2.0f;
const float HEIGHT_MARGIN  = 1.2f;          // card heights the view shows at least

} // namespace

// The view width is the larger of 2 and a * b. With a card height of 1, b is 1.2: a square view
// gives 1.2 and falls back to 2, while 16:9 gives about 2.13 and a field of view near 79 degrees.
// h must not be zero.
void UiCardRowLayout (const UiCardRowParams & params, float w, float h, float * viewWidth, float * fov,
                      TArray<MathVec3> * points) {
    ASSERT(params.visibleCards >= 2);
    const float a = w / h;
    const float b = params.cardHeight * HEIGHT_MARGIN;
    if (MIN_VIEW_WIDTH / a > b) {
        *viewWidth = MIN_VIEW_WIDTH;
        *fov = FOV_WIDE;
    }
    else {
        *viewWidth = a * b;
        *fov = 2.0f * atanf(a * b * HALF_TAN_WIDE);
    }

    const uint32_t count = params.visibleCards - 1;
    points->SetCount(count);
    // A card centred at -e or e has its inner edge exactly on the view's border, so the row's ends
    // lie just outside the view.
    const float e = (params.cardWidth + *viewWidth) / 2;
    if (count == 1) {
        // Two visible cards give one point, whose angle 0 / 0 has no value: the middle.
        (*points)[0] = { 0.0f, 0.0f, params.endDepth + e * (params.curveDepth - params.endDepth) };
        return;
    }
    const float d = (float)(params.visibleCards - 2);
    for (uint32_t i = 0; i < count; ++i) {
        // Five visible cards give four points at 0, 60, 120 and 180 degrees, with x at -e, -e/2,
        // e/2 and e.
        const float angle = PI_F * (float)i / d;
        (*points)[i] = { -e * cosf(angle), 0.0f, params.endDepth + e * (params.curveDepth - params.endDepth) * sinf(angle) };
    }
}

// Evaluates a Catmull-Rom spline through the points. With four points, t = 0.5 gives s = 1.5,
// halfway between points 1 and 2. The tangent is the slope per point step and is not normalised.
void UiCardRowPoint (const TArray<MathVec3> & points, float t, MathVec3 * position, MathVec3 * tangent) {
    ASSERT(t >= 0.0f && t <= 1.0f);
    const unsigned count = points.Count();
    ASSERT(count);
    const float s = t * (float)(count - 1);
    const unsigned i0 = (unsigned)floorf(s);
    const unsigned i1 = (unsigned)ceilf(s);
    ASSERT(i0 < count);
    ASSERT(i1 < count);
    // At either end the missing outer neighbour is replaced by the end point itself.
    const MathVec3 & p0 = points[i0 ? i0 - 1 : 0];
    const MathVec3 & p1 = points[i0];
    const MathVec3 & p2 = points[i1];
    const MathVec3 & p3 = points[i1 + 1 < count ? i1 + 1 : i1];
    const float u = s - (float)i0;
    auto axis = [u] (float q0, float q1, float q2, float q3, float * pos, float * tan) {
        const float a = (-q0 + 3 * q1 - 3 * q2 + q3) / 2;
        const float b = q0 - 2.5f * q1 + 2 * q2 - 0.5f * q3;
        const float c = (q2 - q0) / 2;
        *pos = ((a * u + b) * u + c) * u + q1;
        *tan = (3 * a * u + 2 * b) * u + c;
    };
    axis(p0.x, p1.x, p2.x, p3.x, &position->x, &tangent->x);
    axis(p0.y, p1.y, p2.y, p3.y, &position->y, &tangent->y);
    axis(p0.z, p1.z, p2.z, p3.z, &position->z, &tangent->z);
}

// Neighbours are 1 / (visibleCards - 1) apart and the row is centred on 0.5. Three cards with five
// visible sit at 0.25, 0.5 and 0.75. The result can leave 0 to 1, which UiCardRowPoint does not
// accept.
float UiCardRowPosition (uint32_t index, uint32_t count, uint32_t visibleCards, float scroll) {
    ASSERT(visibleCards >= 2);
    const float places = (float)(visibleCards - 1);
    return 0.5f - 0.5f * (float)(count ? count - 1 : 0) / places + (float)index / places + scroll;
}

// Ten cards with five visible may scroll by (4.5 - 0.5) / 4 = 1 either way. Three cards with five
// visible all fit, so they stay at 0.
float UiCardRowClampScroll (float scroll, uint32_t count, uint32_t visibleCards) {
    ASSERT(visibleCards >= 2);
    const float limit = (0.5f * (float)(count ? count - 1 : 0) - (0.5f * (float)visibleCards - 2.0f))
        / (float)(visibleCards - 1);
    if (limit < 0 || count + 2 <= visibleCards)
        return 0.0f;
    return scroll > limit ? limit : scroll < -limit ? -limit : scroll;
}

// Starts spread evenly from 0 to 0.5. A single card starts at 0, which avoids dividing by zero.
float UiCardRowFadeStart (uint32_t index, uint32_t count) {
    return count > 1 ? 0.5f * (float)index / (float)(count - 1) : 0.0f;
}

uint32_t UiCardRowStep (const bool selectable[], uint32_t count, uint32_t selected, bool forward) {
    if (!count)
        return UI_CARD_NONE;
    uint32_t index;
    if (forward)
        index = selected == UI_CARD_NONE ? 0 : (selected + 1) % count;
    else
        index = selected == UI_CARD_NONE || selected == 0 ? count - 1 : selected - 1;
    // Makes at most count tries, so it ends even when nothing is selectable. From a valid
    // selection the last try is that card itself, which is returned if it is the only selectable
    // one.
    for (uint32_t tries = 0; tries < count; ++tries) {
        // Going back from a selection beyond count gives an index outside the array, and the
        // bounds test keeps it from being read.
        if (index < count && selectable[index])
            return index;
        index = forward ? (index + 1) % count : (index ? index - 1 : count - 1);
    }
    return UI_CARD_NONE;
}

float UiCardRowScrollIntoView (uint32_t count, uint32_t visibleCards, float scrollValue, float scrollTarget,
                               uint32_t selected) {
    if (selected == UI_CARD_NONE || selected >= count)
        return scrollTarget;
    uint32_t first = UI_CARD_NONE;
    // Visibility is judged at the current scroll value, not at the target the row may still be
    // moving to.
    for (uint32_t i = 0; i < count && first == UI_CARD_NONE; ++i) {
        const float t = UiCardRowPosition(i, count, visibleCards, scrollValue);
        if (t >= 0.0f && t <= 1.0f)
            first = i;
    }
    if (first == UI_CARD_NONE)
        return scrollTarget;
    const float t = UiCardRowPosition(selected, count, visibleCards, scrollValue);
    uint32_t target;
    if (t > 0.9f)
        target = first + visibleCards - 3;
    else if (t < 0.1f)
        target = first + 1;
    else
        return scrollTarget;
    // Scrolls so that the selected card takes the target card's present place. With ten cards,
    // five visible and scroll 0, card 3 is the first visible. Card 7 at 1.125 then moves to card
    // 5's place at 0.625, so the result is -0.5. It is not clamped here.
    return scrollValue - (t - UiCardRowPosition(target, count, visibleCards, scrollValue));
}

// Speed grows with the square of the depth into the edge zone: g is 0 at 0.75 and 1 at 1. With
// five visible cards and dt 0.1, a mouse at -1 gives 0.16 and one at -0.875 gives 0.04. The left
// edge scrolls positive, which moves the cards up the row.
float UiCardRowEdgeScroll (float mouseX, uint32_t visibleCards, float dt) {
    ASSERT(visibleCards >= 2);
    const float rate = 8.0f / (float)visibleCards * dt;
    if (mouseX < -0.75f) {
        const float g = (-0.75f - mouseX) * 4.0f;
        return g * g * rate;
    }
    if (mouseX > 0.75f) {
        const float g = (mouseX - 0.75f) * 4.0f;
        return -g * g * rate;
    }
    return 0.0f;
}
