// Horizon culling: the frustum's outline seen from above as at most five lines, and
// per grid row the span between them.
#include <cmath>
#include "engine/gr/grcull.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"

namespace {

// Turns the planes and five corner points of the current frustum into one span of cells for each
// requested row. FootprintLines first picks the frustum edges that form the outline and stores
// each as a line that gives 0 or less on its inner side. GrCullHorzLines then starts a row from
// the footprint's bounding box, cuts it left and right with those lines and rounds the result
// outward to whole cells. Nothing is kept between calls.
const unsigned MAX_LINE_COUNT = 5;
// In world units, not cells: it is compared before the division by the grid step.
const float TOLERANCE = 0.1f;

struct Edge {
    // The edge from cornerI to cornerJ is where planeA and planeB meet; these index the frustum's
    // points and planes.
    uint8_t planeA, planeB, cornerI, cornerJ;
    // The other corners of each plane, for LongestEdge. A side plane has only one left, so it is
    // listed twice: plane 0 holds corners 0, 1 and 4, hence { 4, 4 } for edge 0-1.
    uint8_t refsA[2], refsB[2];
};

// The eight frustum edges that can bound the footprint.
const Edge EDGES[8] = {
    { 0, 1, 0, 1, { 4, 4 }, { 2, 2 } },
    { 1, 2, 0, 2, { 1, 1 }, { 3, 3 } },
    { 2, 3, 0, 3, { 2, 2 }, { 4, 4 } },
    { 3, 0, 0, 4, { 3, 3 }, { 1, 1 } },
    { 0, 4, 1, 4, { 0, 0 }, { 3, 2 } },
    { 1, 4, 2, 1, { 0, 0 }, { 4, 4 } },
    { 2, 4, 3, 2, { 0, 0 }, { 1, 4 } },
    { 3, 4, 4, 3, { 0, 0 }, { 2, 1 } },
};

struct Line {
    float a, b, c;          // a x + b y + c = 0, (a, b) of unit length
};

float DistanceSquared (const MathVec3 & p, const MathVec3 & q) {
    const float dx = p.x - q.x;
    const float dy = p.y - q.y;
    const float dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz;
}

// A vertical plane (normal z 0) bounds the outline only along its longest edge.
bool LongestEdge (const MathVec3 * points, const MathVec3 & p, const MathVec3 & q, const uint8_t refs[2]) {
    const float length = DistanceSquared(p, q);
    for (unsigned k = 0; k < 2; ++k) {
        const MathVec3 & r = points[refs[k]];
        if (length < DistanceSquared(p, r) || length < DistanceSquared(q, r))
            return false;
    }
    return true;
}

// Cells from a coordinate, kept within the integers however far the frustum reaches.
int32_t ToCell (double cells) {
    // The negated test also sends a NaN here, since casting a NaN or an out-of-range double to an
    // integer is undefined.
    if (!(cells > -2e9))
        return -2000000000;
    if (cells > 2e9)
        return 2000000000;
    return (int32_t)cells;
}

unsigned FootprintLines (const MathPlane * planes, const MathVec3 * points, Line lines[MAX_LINE_COUNT]) {
    unsigned count = 0;
    for (const Edge & edge : EDGES) {
        const MathVec3 & P = points[edge.cornerI];
        const MathVec3 & Q = points[edge.cornerJ];
        // An edge seen end-on is a point from above: it has no direction, and its length of 0
        // could not be scaled to 1.
        if (P.x == Q.x && P.y == Q.y)
            continue;
        const float za = planes[edge.planeA].nz;
        const float zb = planes[edge.planeB].nz;
        // Planes that both face up or both face down meet in an edge inside the outline, not on
        // it.
        if ((za < 0 && zb < 0) || (za > 0 && zb > 0))
            continue;
        if (za == 0 && !LongestEdge(points, P, Q, edge.refsA))
            continue;
        if (zb == 0 && !LongestEdge(points, P, Q, edge.refsB))
            continue;
        // (a, b) is the edge direction turned by 90 degrees. P (0, 0) and Q (3, 4) give (-4, 3),
        // scaled to (-0.8, 0.6), with c = 0.
        float a = P.y - Q.y;
        float b = Q.x - P.x;
        const float scale = MathRecipSqrt(a * a + b * b);
        a *= scale;
        b *= scale;
        float c = -(a * P.x + b * P.y);
        const float nx = planes[edge.planeA].nx + planes[edge.planeB].nx;
        const float ny = planes[edge.planeA].ny + planes[edge.planeB].ny;
        const float ex = Q.x - P.x;
        const float ey = Q.y - P.y;
        // The line must point the same way as the two plane normals together, because the row loop
        // reads the inner side from the sign of a. In the example above a normal sum of (1, 0)
        // gives 4 against -5, so the line becomes (0.8, -0.6).
        const bool normalSide = nx * ey - ny * ex > 0;
        const bool lineSide = a * ey - b * ex > 0;
        if (normalSide != lineSide) {
            a = -a;
            b = -b;
            c = -c;
        }
        bool known = false;
        for (unsigned k = 0; k < count && !known; ++k)
            known = lines[k].a == a && lines[k].b == b && lines[k].c == c;
        if (known)
            continue;
        ASSERT(count < MAX_LINE_COUNT);
        lines[count++] = { a, b, c };
    }
    return count;
}

} // namespace

void GrCullHorzLines (const MathVec2 & gridStep, const GrCullRange & range, GrCullSpan rows[], GrCullBounds * bounds) {
    ASSERT(gridStep.x > 0);
    ASSERT(gridStep.y > 0);
    ASSERT(rows || range.min == range.max);
    ASSERT(rows || bounds);
    const MathPlane * planes = nullptr;
    const MathVec3 * points = nullptr;
    GrFrustumGetPlanes(GrTransformGetFrustum(), &planes, &points);

    // The box over all five points is the fallback for rows that the lines do not narrow.
    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (unsigned k = 1; k < 5; ++k) {
        minX = std::fmin(minX, points[k].x);
        maxX = std::fmax(maxX, points[k].x);
        minY = std::fmin(minY, points[k].y);
        maxY = std::fmax(maxY, points[k].y);
    }
    // Minimum rounds down and maximum rounds up: y from -10 to 70 with a step of 32 gives by0 = -1
    // and by1 = 3, so rows -1 to 2 get spans.
    const int32_t bx0 = ToCell(std::floor((double)minX / gridStep.x));
    const int32_t by0 = ToCell(std::floor((double)minY / gridStep.y));
    const int32_t bx1 = ToCell(std::ceil((double)maxX / gridStep.x));
    const int32_t by1 = ToCell(std::ceil((double)maxY / gridStep.y));

    Line lines[MAX_LINE_COUNT];
    const unsigned lineCount = FootprintLines(planes, points, lines);

    for (int32_t r = range.min; r < range.max; ++r) {
        GrCullSpan & span = rows[r - range.min];
        if (r < by0 || r >= by1) {
            span = { 0, 0 };
            continue;
        }
        const float y0 = (float)r * gridStep.y;
        const float y1 = y0 + gridStep.y;
        float lo = minX;
        float hi = maxX;
        for (unsigned k = 0; k < lineCount; ++k) {
            const Line & line = lines[k];
            // A line along x (a camera yawed by a multiple of 90 degrees) bounds no
            // row: the box does.
            if (line.a == 0)
                continue;
            // Takes the row edge where the line reaches furthest out, so the whole row is covered.
            // For (0.8, -0.6), c = 0 and a row from y 0 to 1, b is negative, y1 is used and x is
            // 0.75; y0 would give only 0.
            const float ys = line.b > 0 ? y0 : y1;
            const float x = (-line.b * ys - line.c) / line.a;
            if (line.a < 0)
                lo = std::fmax(lo, x);
            else
                hi = std::fmin(hi, x);
        }
        // A row the lines pinch shut past the tolerance takes the box's span.
        if (!(hi + TOLERANCE >= lo)) {
            lo = minX;
            hi = maxX;
        }
        span = { ToCell(std::floor((double)lo / gridStep.x)), ToCell(std::ceil((double)hi / gridStep.x)) };
    }
    if (bounds)
        *bounds = { bx0, by0, bx1, by1 };
}
