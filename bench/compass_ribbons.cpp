// The compass's drawings: one update of eight party members' strokes of 16 knots each
// (every point aged and placed on the disc, every stroke's Catmull-Rom ribbon written into
// the dynaset) with eight pings, against writing as many vertices plainly into an array
// in the same run, on a device whose driver drops every record. The clock stands still
// while it is timed, so nothing fades and the strokes stay whole; the aim is 0.2 ms.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "benchframe.h"
#include "benchtime.h"
#include "vd/ui/game/compass/compassint.h"
#include "../tests/support/testclock.h"

namespace {

const unsigned DRAWERS = 8;
const unsigned KNOTS   = 16;
const unsigned PINGS   = 8;

struct Vertex { float x, y, z; uint32_t color; float u, v; };

} // namespace

int main () {
    CTestClock clock(1000);
    HGrDevice device = BenchFrameStart(1024, 768, 4);
    if (!device)
        return 1;
    // A hidden compass frame: pings play no sound.
    const FrameId frame = FrameCreate(0, FRAME_STYLE_HIDDEN, 13, FrameDefaultProc, nullptr, nullptr);
    FrameSetRect(frame, { 800, 500 }, { 200, 220 });
    CompassRect rect;
    CompassRectFromFrame(200, 220, &rect);
    CCompassCanvas canvas(frame, rect, nullptr);
    const MathVec2 pos = { 0, 0 }, dir = { 0.6f, 0.8f };

    // Each drawer's stroke winds across the disc; its knots have all appeared.
    for (unsigned d = 0; d < DRAWERS; ++d) {
        CompassKnot knots[KNOTS];
        for (unsigned k = 0; k < KNOTS; ++k) {
            const float a = (float)d * 0.8f + (float)k * 0.3f, r = 4.0f + 2.5f * (float)k;
            knots[k] = { (int32_t)lroundf(r * cosf(a)), (int32_t)lroundf(r * sinf(a)) };
        }
        canvas.AddRemote(100 + d, 1, KNOTS, knots);
    }
    for (unsigned p = 0; p < PINGS; ++p)
        canvas.AddPing(600.0f * (float)p - 2000, 300.0f * (float)p - 1000, 0xFFFF0000);
    clock.Advance(KNOTS * 30);
    canvas.Update(pos, dir);
    if (canvas.DrawnCounts().Count() != DRAWERS || canvas.Pings().Count() != PINGS) {
        printf("the strokes or pings are not all there (%u strokes, %u pings)\n", canvas.DrawnCounts().Count(),
            canvas.Pings().Count());
        return 1;
    }

    const double update = BenchTime([&] { canvas.Update(pos, dir); });
    const unsigned count = canvas.VertexCount();
    std::vector<Vertex> plain(count);
    const float * points = canvas.DrawnPoints().Ptr();
    const double reference = BenchTime([&] {
        for (unsigned i = 0; i < count; ++i)
            plain[i] = { points[i % 64] + (float)i, points[(i + 1) % 64], 0, 0xFFFFFFFF, 0, 0.25f };
    });
    printf("%u strokes of %u knots, %u pings: %u vertices\n", DRAWERS, KNOTS, PINGS, count);
    printf("canvas update            %8.2f us (aim 200)\n", update * 1e6);
    printf("the vertices plainly     %8.2f us\n", reference * 1e6);
    printf("ratio                    %8.1f\n", update / reference);
    printf("(a vertex: %g)\n", (double)plain[count / 2].x);
    return 0;
}
