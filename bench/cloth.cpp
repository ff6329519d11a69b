// Cloth: one 30 Hz step (integration, locked targets, constraint relaxation, a sphere
// collider and normals) of hanging grids of 500, 1,000 and 2,000 vertices at 4 and 8
// iterations, against a naive step in the same run that relaxes each constraint to
// its exact length with a square root and a division. Prints microseconds per step
// and the ratio.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "benchtime.h"
#include "engine/gr/grclothlocal.h"
#include "base/rtl/handle.h"

namespace {

// Times the engine's cloth update and a plain Verlet solver on the same grid. main builds each
// grid once, then for each iteration count makes a fresh cloth, times it, and copies its positions
// and constraints into the vectors NaiveStep works on. The cloth has to run first, since the naive
// solver starts from the shape it ended in and not from the flat grid. NaiveStep changes those
// vectors in place, so its timed calls are successive steps of one simulation.
const unsigned WIDTH = 25;

// A vertex is five floats, the position and then u and v; pairs holds two vertex indices for each
// constraint.
struct Grid {
    std::vector<float>    vertices;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> pairs;
};

Grid MakeGrid (unsigned h) {
    Grid g;
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < WIDTH; ++x) {
            g.vertices.insert(g.vertices.end(), { (float)x, 0, -(float)y, (float)x / WIDTH, (float)y / h });
            const uint16_t i = (uint16_t)(y * WIDTH + x);
            // The last column gets no pair to its right, or vertex 24 would be tied to vertex 25
            // at the start of the next row. With h = 20 there are 24 * 20 pairs across and 25 * 19
            // down, 955 in all.
            if (x + 1 < WIDTH)
                g.pairs.insert(g.pairs.end(), { i, (uint16_t)(i + 1) });
            if (y + 1 < h)
                g.pairs.insert(g.pairs.end(), { i, (uint16_t)(i + WIDTH) });
            if (x + 1 < WIDTH && y + 1 < h)
                g.indices.insert(g.indices.end(), { i, (uint16_t)(i + WIDTH), (uint16_t)(i + 1), (uint16_t)(i + 1),
                    (uint16_t)(i + WIDTH), (uint16_t)(i + WIDTH + 1) });
        }
    }
    return g;
}

// The textbook step: Verlet, then exact projection of every constraint.
void NaiveStep (std::vector<MathVec3> & P, std::vector<MathVec3> & Q, const std::vector<GrClothConstraint> & c,
                unsigned locked, unsigned iterations, const std::vector<MathVec3> & rest) {
    // Acceleration times the step squared, (1/30)^2 being about 0.00111, as Verlet adds it
    // straight to the position.
    const float g = -10 * 0.0011111113f;
    for (size_t i = 0; i < P.size(); ++i) {
        const MathVec3 x = { 2 * P[i].x - Q[i].x, 2 * P[i].y - Q[i].y, 2 * P[i].z - Q[i].z + g };
        // Q keeps the position before this step, since P - Q stands in for a stored velocity.
        Q[i] = P[i];
        P[i] = x;
    }
    for (unsigned it = 0; it < iterations; ++it) {
        for (const GrClothConstraint & k : c) {
            MathVec3 & a = P[k.index0];
            MathVec3 & b = P[k.index1];
            const MathVec3 d = { b.x - a.x, b.y - a.y, b.z - a.z };
            const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
            // Each end takes half the error: at length 1.2 and rest length 1, s is 0.083 and both
            // ends move 0.1 towards each other. Coinciding ends give no direction and stay put.
            const float s = length > 0 ? 0.5f * (length - k.restLength) / length : 0;
            a = { a.x + s * d.x, a.y + s * d.y, a.z + s * d.z };
            b = { b.x - s * d.x, b.y - s * d.y, b.z - s * d.z };
        }
        const MathVec3 centre = { 12, 0.5f, -20 };
        for (size_t i = locked; i < P.size(); ++i) {
            const MathVec3 v = { P[i].x - centre.x, P[i].y - centre.y, P[i].z - centre.z };
            const float vv = v.x * v.x + v.y * v.y + v.z * v.z;
            if (vv < 9) {
                // Pushes the vertex out to radius 3 along its ray from the centre; at distance 2
                // the offset is scaled by 1.5.
                const float s = 3 / sqrtf(vv);
                P[i] = { centre.x + v.x * s, centre.y + v.y * s, centre.z + v.z * s };
            }
        }
        // Integration and relaxation move the locked row too, so it is put back in each iteration
        // for the next one to pull against.
        for (unsigned i = 0; i < locked; ++i)
            P[i] = rest[i];
    }
}

} // namespace

int main () {
    printf("vertices iterations  cloth us/step  naive us/step  naive/cloth\n");
    for (unsigned h : { 20u, 40u, 80u }) {
        const Grid grid = MakeGrid(h);
        const unsigned n = WIDTH * h;
        for (unsigned iterations : { 4u, 8u }) {
            HGrCloth cloth = GrClothCreate(1, n, grid.vertices.data(), (uint32_t)grid.indices.size(),
                grid.indices.data(), WIDTH, nullptr, 1, nullptr, 1, nullptr, GR_CLOTH_NORMALIZE);
            const std::vector<float> lengths(grid.pairs.size() / 2, 1.f);
            GrClothSetConstraints(cloth, 0, (uint32_t)lengths.size(), grid.pairs.data(), lengths.data());
            GrClothAddCollider(cloth, GR_CLOTH_COLLIDE_SPHERE, 0, { 12, 0.5f, -20 }, { 0, 0, 1 }, 3);
            CIGrCloth * ptr = IGrClothFromHandle(cloth);
            GrMatrix identity;
            GrMatrixIdentity(&identity);
            const GrMatrix * const colliderTransforms[] = { &identity };
            const double clothTime = BenchTime([&] {
                ptr->Update(1, iterations, &identity, 1, colliderTransforms, 0, { 0, 0, -10 }, 1);
            });

            std::vector<MathVec3> P(ptr->m_cps[0].positions.Ptr(), ptr->m_cps[0].positions.Ptr() + n);
            std::vector<MathVec3> Q = P;
            std::vector<MathVec3> rest(P.begin(), P.begin() + WIDTH);
            const std::vector<GrClothConstraint> constraints(ptr->m_cps[0].constraints.Ptr(),
                ptr->m_cps[0].constraints.Ptr() + ptr->m_cps[0].constraints.Count());
            const double naiveTime = BenchTime([&] { NaiveStep(P, Q, constraints, WIDTH, iterations, rest); });
            printf("%8u %10u %14.1f %14.1f %12.2f\n", n, iterations, clothTime * 1e6, naiveTime * 1e6,
                naiveTime / clothTime);
            HandleClose((HHandle)cloth);
        }
    }
    return 0;
}
