// Mouse hit test: 2000 frames (20 panels of 99 items) under moves spread over the
// screen, each move hit-tested for hover as the mouse router does, against a plain
// reverse scan of the same outer rectangles in the same drawing order. Prints
// microseconds per move, the ratio, and whether both found the same frames.
#include <cstdint>
#include <cstdio>
#include <vector>
#include "benchtime.h"
#include "engine/event/event.h"
#include "engine/frame/frame_local.h"

namespace {

const unsigned PANELS = 20;
const unsigned ITEMS  = 99;     // 20 + 20 x 99 = 2000 frames
const unsigned MOVES  = 1024;

// Answers 0 to every message, so the frames add no work of their own.
uint32_t ItemProc (const FrameMsgHdr &, void *, void *) {
    return 0;
}

} // namespace

int main () {
    FrameSetScreenSize(1920, 1080);
    FrameRootCreate();
    for (unsigned p = 0; p < PANELS; ++p) {
        const FrameId panel = FrameCreate(0, 0, p + 1, ItemProc, nullptr, nullptr);
        // Five columns by four rows: the last panel starts at (1530, 790) and ends at (1900,
        // 1040), inside the screen, with 10 units between panels.
        FrameSetRect(panel, { (float)(p % 5) * 380 + 10, (float)(p / 5) * 260 + 10 }, { 370, 250 });
        for (unsigned i = 0; i < ITEMS; ++i) {
            const FrameId item = FrameCreate(panel, 0, i + 1, ItemProc, nullptr, nullptr);
            // Eleven columns by nine rows; the last item ends at (360, 240) within the 370 x 250
            // panel. The gaps of 3 units let some moves fall on the panel itself.
            FrameSetRect(item, { (float)(i % 11) * 33, (float)(i / 11) * 27 }, { 30, 24 });
        }
    }
    // Has to run before the drawing order and outer rectangles are read below, as it places the
    // frames.
    FrameLayoutUpdate();

    float width, height;
    FrameScreenGetUnits(&width, &height);
    std::vector<EventMouseData> moves(MOVES);
    // A fixed seed gives the same moves in every run; the generator relies on unsigned wraparound.
    uint32_t seed = 12345;
    for (EventMouseData & move : moves) {
        seed = seed * 1664525 + 1013904223;
        // Takes bits 8 to 23 of the seed, giving a fraction from 0 to 65535/65536, so a move never
        // reaches the far edge of the screen.
        const float x = (float)(seed >> 8 & 0xFFFF) / 65536.0f;
        seed = seed * 1664525 + 1013904223;
        const float y = (float)(seed >> 8 & 0xFFFF) / 65536.0f;
        move = { EVENT_BUTTON_NONE, 0, x, y, 0, 0 };
    }

    // The reference: the drawing order's rectangles, scanned from the front.
    unsigned count;
    Frame * const * order = FrameCacheGetOrder(&count);
    std::vector<FrameRectF> rects(count);
    std::vector<FrameId> ids(count);
    for (unsigned index = 0; index < count; ++index) {
        rects[index] = FrameRectGetVisibleClip(order[index]);
        const FrameRectF & outer = order[index]->rect.outer;
        // Cuts the outer rectangle down to the visible clip. When the two don't overlap, the
        // result has x0 >= x1 or y0 >= y1 and can't match any point in the scan.
        rects[index] = { std::max(rects[index].x0, outer.x0), std::max(rects[index].y0, outer.y0),
                         std::min(rects[index].x1, outer.x1), std::min(rects[index].y1, outer.y1) };
        ids[index] = order[index]->msg.m_id;
    }
    // Scales the move from fractions to screen units, then returns the id of the last rectangle in
    // drawing order that holds it, or 0 when none does.
    auto scan = [&](const EventMouseData & move) -> FrameId {
        const float x = move.x * width;
        const float y = move.y * height;
        // The test reads index before decrementing it, so the body sees count - 1 down to 0, and a
        // count of 0 skips the loop.
        for (unsigned index = count; index--; ) {
            const FrameRectF & r = rects[index];
            // Half-open bounds: a point on an edge shared by two rectangles belongs to just one of
            // them.
            if (r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1)
                return ids[index];
        }
        return 0;
    };

    // Agreement is counted outside the timed loops, so the comparison doesn't weigh on either
    // figure.
    unsigned same = 0;
    for (const EventMouseData & move : moves) {
        uint32_t element;
        same += FrameGetId(FrameMouseHitTest(move, FRAME_MOUSE_HOVER, &element)) == scan(move);
    }
    // Volatile, so each result must be stored and the timed calls can't be dropped as unused.
    volatile FrameId sink = 0;
    const double hit = BenchTime([&] {
        for (const EventMouseData & move : moves) {
            uint32_t element;
            sink = FrameGetId(FrameMouseHitTest(move, FRAME_MOUSE_HOVER, &element));
        }
    }) / MOVES;
    const double reference = BenchTime([&] {
        for (const EventMouseData & move : moves)
            sink = scan(move);
    }) / MOVES;
    (void)sink;

    printf("frames %u, moves %u, same answers %u\n", count, MOVES, same);
    printf("hit test      %8.2f us per move\n", hit * 1e6);
    printf("reverse scan  %8.2f us per move\n", reference * 1e6);
    printf("ratio         %8.2f\n", hit / reference);
    FrameRootDestroy();
    // A single differing answer makes the exit code 1, so a fast but wrong hit test fails the run.
    return same == MOVES ? 0 : 1;
}
