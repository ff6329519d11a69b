// What lies around agents: a footprint laid on the ground (AvFootprintProject: the print's
// rectangle cut into cell columns, cells and the cells' two triangles) against a plain
// Sutherland-Hodgman clipper of the same rectangle against each terrain triangle under it,
// both taking the ground's height at every vertex they make; then the automatic target's
// choice (AvSelectUpdate over the two frames of one choice) among 500 hostile views around
// the focus point against a plain nearest loop over the same positions in a std::vector.
// Prints microseconds per call and the ratios, measured in the same run.
//   tools/winerun build/win64/bench/bench_av_targets.exe
#include <windows.h>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>
#include "benchtime.h"
#include "engine/gr/grlocal.h"
#include "engine/map/map.h"
#include "vd/agentview/avlocal.h"
#include "../tests/support/testclock.h"

namespace {

const unsigned BENCH_PRINTS     = 1000;
const unsigned BENCH_HOSTILES   = 500;
const float    BENCH_CELL       = 96;
const float    BENCH_HALF_SIDE  = 3.5f;
const float    BENCH_HALF_LEN   = 7;
const float    BENCH_FACING_MAX = 1250;
const uint32_t BENCH_HOSTILE    = 0x8;        // a type the facing rule's mask takes
const MathVec3 BENCH_FOCUS      = { 4000, 4000, 0 };

uint32_t TakeEverything (uint32_t, uint32_t, const void *) {
    return 0;
}

struct BenchPrint {
    MathVec3 foot, forward, side;
    float    size;
};

struct RefVertex {
    float x, y, z, u, v;
};

float RefGround (float x, float y) {
    float altitude = 0;
    MapQueryAltitude({ x, y, 0, 0 }, 0, &altitude, nullptr);
    return altitude - 1;
}

// Sutherland-Hodgman: the polygon clipped by the convex triangle tri (counter-clockwise
// in x, y), each edge in turn.
void ClipByTriangle (const std::vector<RefVertex> & subject, const float tri[3][2], std::vector<RefVertex> * out,
        std::vector<RefVertex> * work) {
    *out = subject;
    for (unsigned e = 0; e < 3 && !out->empty(); ++e) {
        const float * a = tri[e];
        const float * b = tri[(e + 1) % 3];
        const float nx = a[1] - b[1], ny = b[0] - a[0];
        work->swap(*out);
        out->clear();
        const size_t n = work->size();
        for (size_t i = 0; i < n; ++i) {
            const RefVertex & p = (*work)[i];
            const RefVertex & q = (*work)[(i + 1) % n];
            const float dp = nx * (p.x - a[0]) + ny * (p.y - a[1]);
            const float dq = nx * (q.x - a[0]) + ny * (q.y - a[1]);
            if (dp >= 0)
                out->push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                const float t = dp / (dp - dq);
                RefVertex c;
                c.x = p.x + t * (q.x - p.x);
                c.y = p.y + t * (q.y - p.y);
                c.z = RefGround(c.x, c.y);
                c.u = p.u + t * (q.u - p.u);
                c.v = p.v + t * (q.v - p.v);
                out->push_back(c);
            }
        }
    }
}

// The print's rectangle against both triangles of every cell its bounds touch.
unsigned PlainProject (const BenchPrint & print, std::vector<RefVertex> * all) {
    const float hs = BENCH_HALF_SIDE * print.size, hl = BENCH_HALF_LEN * print.size;
    const float corners[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
    std::vector<RefVertex> rect, piece, work;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto & c : corners) {
        RefVertex v;
        v.x = print.foot.x + print.side.x * hs * c[0] + print.forward.x * hl * c[1];
        v.y = print.foot.y + print.side.y * hs * c[0] + print.forward.y * hl * c[1];
        v.z = RefGround(v.x, v.y);
        v.u = c[0] < 0 ? 0.0f : 0.25f;
        v.v = c[1] < 0 ? 0.0f : 0.5f;
        rect.push_back(v);
        x0 = fminf(x0, v.x), y0 = fminf(y0, v.y), x1 = fmaxf(x1, v.x), y1 = fmaxf(y1, v.y);
    }
    // Each cell's two triangles split along the diagonal through its low and high corners.
    unsigned pieces = 0;
    for (int k = (int)floorf(x0 / BENCH_CELL); k <= (int)floorf(x1 / BENCH_CELL); ++k) {
        for (int m = (int)floorf(y0 / BENCH_CELL); m <= (int)floorf(y1 / BENCH_CELL); ++m) {
            const float cx = (float)k * BENCH_CELL, cy = (float)m * BENCH_CELL;
            const float lower[3][2] = { { cx, cy }, { cx + BENCH_CELL, cy }, { cx + BENCH_CELL, cy + BENCH_CELL } };
            const float upper[3][2] = { { cx, cy }, { cx + BENCH_CELL, cy + BENCH_CELL }, { cx, cy + BENCH_CELL } };
            for (const auto * tri : { lower, upper }) {
                ClipByTriangle(rect, tri, &piece, &work);
                if (piece.size() >= 3) {
                    all->insert(all->end(), piece.begin(), piece.end());
                    ++pieces;
                }
            }
        }
    }
    return pieces;
}

// A hostile view that matches the facing rule.
class CBenchHostile : public CAgentView {
public:
    explicit CBenchHostile (AgentId agent) : CAgentView(agent, AV_TYPE_GADGET) {}
    bool Draw (bool, float, TArray<HGrModel> *) override { return false; }
    bool Match (uint32_t mask, float * score) override {
        if (score)
            *score = 0;
        return (mask & BENCH_HOSTILE) != 0;
    }
};

} // namespace

int main () {
    CTestClock clock(1000);
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device || !MapLoad(L"(null)", nullptr, nullptr)) {
        printf("no device or map\n");
        return 1;
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> place(500, 7500), turn(0, 6.2831853f), size(1, 3);

    // Prints of sizes 1 to 3 (7 x 14 to 21 x 42 units) facing every way.
    std::vector<BenchPrint> prints(BENCH_PRINTS);
    for (BenchPrint & p : prints) {
        const float a = turn(rng);
        p.foot = { place(rng), place(rng), 0 };
        p.forward = { cosf(a), sinf(a), 0 };
        p.side = { -sinf(a), cosf(a), 0 };
        p.size = size(rng);
    }
    const float uv[4] = { 0, 0.25f, 0, 0.5f };
    TArray<AvPrintVertex> vertices;
    TArray<uint32_t> pieces;
    unsigned ours = 0, plain = 0;
    const double projected = BenchTime([&] {
        ours = 0;
        for (const BenchPrint & p : prints) {
            vertices.SetCount(0);
            pieces.SetCount(0);
            AvFootprintProject(p.foot, p.forward, p.side, p.size, uv, &vertices, &pieces);
            ours += pieces.Count();
        }
    });
    std::vector<RefVertex> all;
    const double clipped = BenchTime([&] {
        plain = 0;
        for (const BenchPrint & p : prints) {
            all.clear();
            plain += PlainProject(p, &all);
        }
    });
    printf("%u prints: %.2f us a print projected, %.2f us through a plain Sutherland-Hodgman clipper, "
        "ratio %.2f (%u and %u pieces)\n", BENCH_PRINTS, projected * 1e6 / BENCH_PRINTS,
        clipped * 1e6 / BENCH_PRINTS, projected / clipped, ours, plain);

    // 500 hostile views within 1500 of the focus point, some beyond the facing reach.
    AvCreate();
    AvSetCamera({ BENCH_FOCUS.x, BENCH_FOCUS.y, -300 }, { BENCH_FOCUS.x + 1000, BENCH_FOCUS.y + 200, -300 });
    ManagerSetFocusPoint(BENCH_FOCUS);
    AvSetAutoTargetFacing(true);
    std::uniform_real_distribution<float> around(-1500, 1500);
    std::vector<MathVec3> positions;
    for (AgentId agent = 1; agent <= BENCH_HOSTILES; ++agent) {
        CBenchHostile * view = new CBenchHostile(agent);
        view->m_position = { BENCH_FOCUS.x + around(rng), BENCH_FOCUS.y + around(rng), 0 };
        positions.push_back(view->m_position);
        ManagerAddView(view);
    }
    const double chosen = BenchTime([] {
        AvSelectUpdate(0.016f);
        AvSelectUpdate(0.016f);
    });
    const AgentId target = AvGetAutoTarget();
    size_t nearest = 0;
    const double looped = BenchTime([&] {
        float best = BENCH_FACING_MAX * BENCH_FACING_MAX;
        nearest = positions.size();
        for (size_t i = 0; i < positions.size(); ++i) {
            const float dx = positions[i].x - BENCH_FOCUS.x, dy = positions[i].y - BENCH_FOCUS.y;
            const float d2 = dx * dx + dy * dy;
            if (d2 < best) {
                best = d2;
                nearest = i;
            }
        }
    });
    printf("%u hostile views: %.2f us an automatic-target choice, %.2f us a plain nearest loop, ratio %.2f "
        "(chose %u, nearest %u)\n", BENCH_HOSTILES, chosen * 1e6, looped * 1e6, chosen / looped, target,
        (unsigned)nearest + 1);
    AvDestroy();
    MapUnload();
    GrDeviceDestroy(device);
    return 0;
}
