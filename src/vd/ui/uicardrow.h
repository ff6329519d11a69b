// The card carousel's row: the curve its cards stand on and where each card is on it.
//
// The row is a half ellipse of visibleCards - 1 points in the carousel's view, from
// x = -e to x = e (e half of the card width plus the view width) bending in depth from
// z0 at both ends to z0 + e (z1 - z0) in the middle; between its points the row is a
// uniform Catmull-Rom spline whose ends are clamped (the end points repeated). A card's
// row position t runs 0..1 along the row; cards outside it are off the row.
//
// Threads: any (pure functions).
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct UiCardRowParams {
    float    cardWidth;
    float    cardHeight;
    float    endDepth;          // z0
    float    curveDepth;        // z1
    uint32_t visibleCards;      // at least 2
};

// The row for a frame of w x h pixels: the view width and horizontal field of view that
// show at least 2 units across and 1.2 card heights, and the row's points.
void  UiCardRowLayout (const UiCardRowParams & params, float w, float h, float * viewWidth, float * fov,
          TArray<MathVec3> * points);
// The point and tangent of the row at t (0..1, asserted).
void  UiCardRowPoint (const TArray<MathVec3> & points, float t, MathVec3 * position, MathVec3 * tangent);
// Card i of n at scroll s: 0.5 - 0.5 (n - 1) / (v - 1) + i / (v - 1) + s.
float UiCardRowPosition (uint32_t index, uint32_t count, uint32_t visibleCards, float scroll);
// The scroll value within the row's limits: 0 while the cards fit (n <= v - 2, or a
// negative limit), else within -L..L with L = (0.5 (n - 1) - (0.5 v - 2)) / (v - 1).
float UiCardRowClampScroll (float scroll, uint32_t count, uint32_t visibleCards);
// When card i of n starts its fade-in: 0.5 i / (n - 1) seconds after the clock starts
// (at once for a single card).
float UiCardRowFadeStart (uint32_t index, uint32_t count);

// Picking and scrolling (n cards, v visible places, selectable[i] per card):
// The card the arrow keys pick: forward from the card after the selected one (card 0
// with none), else back from the one before it (the last with none), wrapping round and
// trying at most n cards; -1 when none is selectable. Disabling the selected card moves
// the selection the same way forward.
const uint32_t UI_CARD_NONE = 0xFFFFFFFF;
uint32_t UiCardRowStep (const bool selectable[], uint32_t count, uint32_t selected, bool forward);
// The scroll target that brings the selected card into view: past 0.9 it moves to where
// the card v - 3 after the first one on the row stands, before 0.1 to where the second
// one stands; else (or with no card on the row) the target stays.
float    UiCardRowScrollIntoView (uint32_t count, uint32_t visibleCards, float scrollValue, float scrollTarget,
             uint32_t selected);
// Edge scrolling: how much the scroll grows in dt seconds with the mouse at x (-1..1
// across the frame): ((-0.75 - x) 4)^2 (8 / v) dt left of -0.75, the negative of that for
// (x - 0.75) right of 0.75, else 0.
float    UiCardRowEdgeScroll (float mouseX, uint32_t visibleCards, float dt);
