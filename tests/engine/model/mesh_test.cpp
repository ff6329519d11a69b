// Mesh adjacency and mesh reduction: the sides and weld groups of small meshes and of
// random meshes with split vertices against a pairwise reference, the starting
// quadrics against numpy's plane distances, and what reductions keep.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "engine/model/mesh.h"
#include "engine/model/mesh_local.h"
#include "support/diskfile.h"

namespace {

// Builds small, random and grid meshes as plain arrays, runs the adjacency builder and the two
// reducers on them, and checks the results against tables, a brute-force reference, a reference
// file or properties that a reduction must keep. TestMesh carries the input, and Adjacency runs on
// it first because the reducers and the quadric builder take its result as an argument. Vec then
// copies the engine's arrays into vectors that gtest can compare and print. Grid produces regular
// meshes from a size, an optional seam column and a seed, so a failing case can be repeated from
// its arguments. The last test runs both reducers at once on two threads and compares with results
// computed beforehand.
struct TestMesh {
    uint32_t              fvf = 0x1;        // position alone, or 0x101 with one texture set
    std::vector<float>    vertices;
    std::vector<uint16_t> indices;

    // Three floats of position, and two more when bit 0x100 announces a texture pair. The builder
    // is given this times 4 as its byte stride, so 12 or 20.
    unsigned Floats () const { return (fvf & 0x100) ? 5 : 3; }
    // Derived from the array's length, so fvf must be set before the first vertex is counted: 20
    // floats are four vertices under 0x101 but six under 0x1.
    unsigned Count () const { return (unsigned)(vertices.size() / Floats()); }
    // Points into the vector's storage, so the pointer is stale once another vertex is appended.
    const float * At (unsigned v) const { return vertices.data() + v * Floats(); }
};

// Runs the builder and returns the tables by value. Callers that also want its return code pass
// answer; the tests expect 1 there when two sides run the same way between the same welded
// positions, and 0 otherwise.
MeshAdjacency Adjacency (const TestMesh & mesh, int * answer = nullptr) {
    MeshAdjacency adjacency;
    const int result = MeshBuildAdjacency(mesh.Floats() * 4, mesh.Count(), mesh.vertices.data(),
        (unsigned)mesh.indices.size(), mesh.indices.data(), MESH_WELD_DISTANCE, &adjacency);
    if (answer)
        *answer = result;
    return adjacency;
}

template <class T>
std::vector<T> Vec (const TArray<T> & array) {
    // An empty array yields an empty vector, since both ends of the range are then the same
    // pointer.
    return std::vector<T>(array.Ptr(), array.Ptr() + array.Count());
}

// Reduces until the error limit stops it and returns the remaining indices, which still number the
// input's vertices. The adjacency is rebuilt from the same mesh on each call, so the two cannot
// get out of step.
std::vector<uint16_t> ReduceByError (const TestMesh & mesh, float limit, std::vector<uint16_t> locked = {}) {
    const MeshAdjacency adjacency = Adjacency(mesh);
    TArray<uint16_t> out;
    MeshReduceByError(mesh.fvf, mesh.Count(), mesh.vertices.data(), (unsigned)mesh.indices.size(),
        mesh.indices.data(), (unsigned)locked.size(), locked.data(), adjacency, limit, MESH_CONSTRAINT_WEIGHT,
        MESH_CONSTRAINT_WEIGHT, &out);
    return Vec(out);
}

// The same path as ReduceByError, but with a target number of triangles in place of an error
// limit.
std::vector<uint16_t> ReduceByCount (const TestMesh & mesh, unsigned target, std::vector<uint16_t> locked = {}) {
    const MeshAdjacency adjacency = Adjacency(mesh);
    TArray<uint16_t> out;
    MeshReduceByCount(mesh.fvf, mesh.Count(), mesh.vertices.data(), (unsigned)mesh.indices.size(),
        mesh.indices.data(), (unsigned)locked.size(), locked.data(), adjacency, target, MESH_CONSTRAINT_WEIGHT,
        MESH_CONSTRAINT_WEIGHT, &out);
    return Vec(out);
}

// A grid of columns x rows points 10 apart in the z = height plane; with a seam, the
// points of column seamColumn are split into a left and a right copy whose texture
// coordinates differ, the left cells using the left copies.
TestMesh Grid (unsigned columns, unsigned rows, bool tex, int seamColumn = -1, unsigned seed = 0) {
    TestMesh mesh;
    mesh.fvf = tex ? 0x101 : 0x1;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> bump(-3, 3);
    // A point on the seam column can own two entries, one for each side; other points own one.
    std::map<std::pair<unsigned, unsigned>, uint16_t> ids;   // (point, side) -> vertex
    std::vector<float> heights(columns * rows);
    // Heights are drawn per point before any vertex exists, so the two copies of a seam point get
    // the same height and still weld. Seed 0 leaves the grid flat.
    for (float & h : heights)
        h = seed ? bump(rng) : 0.0f;
    // Returns the vertex of a point, appending it on first use. Numbers therefore follow the walk
    // over the cells and not the rows: the first cell creates (0,0), (1,0), (0,1) and (1,1) as 0
    // to 3.
    auto vertex = [&] (unsigned x, unsigned y, unsigned side) {
        // Away from the seam both sides fold into one vertex. With the default of -1 no column
        // matches, so the grid has no split points.
        if ((int)x != seamColumn)
            side = 0;
        const auto key = std::make_pair(y * columns + x, side);
        auto found = ids.find(key);
        if (found != ids.end())
            return found->second;
        // Taken before the floats are appended, so the count is the new vertex's own index.
        // Indices have 16 bits; the largest grid here, 30 x 30 with a seam, needs 930 of them.
        const uint16_t id = (uint16_t)mesh.Count();
        mesh.vertices.insert(mesh.vertices.end(), { 10.0f * x, 10.0f * y, heights[y * columns + x] });
        // The right copy is moved by half a texture: in a 7-column grid with the seam at 3, the
        // left copy has u = 0.43 and the right one 0.93.
        if (tex)
            mesh.vertices.insert(mesh.vertices.end(), { (float)x / columns + (side ? 0.5f : 0.0f), (float)y / rows });
        ids[key] = id;
        return id;
    };
    for (unsigned y = 0; y + 1 < rows; ++y) {
        for (unsigned x = 0; x + 1 < columns; ++x) {
            // Cells starting at the seam column or beyond it use the right copies. The cell just
            // left of it reaches the same column through its x + 1 corners and takes the left
            // copies.
            const unsigned side = (int)x >= seamColumn ? 1 : 0;
            const uint16_t a = vertex(x, y, side), b = vertex(x + 1, y, side);
            const uint16_t c = vertex(x, y + 1, side), d = vertex(x + 1, y + 1, side);
            // Both triangles wind the same way, so the diagonal runs b to c in the first and c to
            // b in the second, which is what makes them neighbours. On a flat grid both normals
            // point to +z.
            mesh.indices.insert(mesh.indices.end(), { a, b, c, b, d, c });
        }
    }
    return mesh;
}

// Half the length of the cross product of two edges. normalZ receives the unnormalised z
// component, whose sign tells whether the triangle has been turned over; a flat grid triangle has
// normalZ 100 and area 50.
double TriangleArea (const TestMesh & mesh, const uint16_t * tri, double * normalZ = nullptr) {
    const float * p0 = mesh.At(tri[0]), * p1 = mesh.At(tri[1]), * p2 = mesh.At(tri[2]);
    const double e0[3] = { p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2] };
    const double e1[3] = { p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2] };
    const double n[3] = { e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0] };
    if (normalZ)
        *normalZ = n[2];
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

} // namespace

//===========================================================================
// Adjacency
//===========================================================================
TEST(MeshAdjacency, SidesAndWeldGroupsOfSmallMeshes) {
    // Both side tables hold one entry per side at 3 * triangle + k, for the side from corner k to
    // corner (k + 1) % 3, and name the triangle across it or -1. In the first case side 1 of
    // triangle 0 runs from 1 to 2 and side 0 of triangle 1 from 2 to 1, so entries 1 and 3 name
    // each other's triangle.
    static const struct Case {
        const char *          name;
        std::vector<float>    positions;
        std::vector<uint16_t> indices;
        // byNumber compares vertex numbers, byPosition compares weld groups. A triangle can be its
        // own neighbour by position: in the third case 0 and 1 weld into one point A, so the sides
        // become A-A, A-2 and 2-A, and the reverse of each is found in the same triangle.
        std::vector<int32_t>  byNumber, byPosition;
        // A flat list of runs, each a count followed by its members with the newest first: 2, 4,
        // 1, 2, 5, 2 is the group of 4 and 1, then the group of 5 and 2.
        std::vector<uint16_t> weldGroups;
        int                   answer;
    } s_cases[] = {
        { "a side shared through the same vertices, wound oppositely",
          { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0 }, { 0, 1, 2, 2, 1, 3 },
          { -1, 1, -1, 0, -1, -1 }, { -1, 1, -1, 0, -1, -1 }, {}, 0 },
        { "a texture seam: the same positions through other vertices",
          { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 0 }, { 0, 1, 2, 5, 4, 3 },
          { -1, -1, -1, -1, -1, -1 }, { -1, 1, -1, 0, -1, -1 }, { 2, 4, 1, 2, 5, 2 }, 0 },
        { "0.05 away joins, 0.15 away does not, a neighbouring cell is probed",
          { 0, 0, 0, 0.05f, 0, 0, 0.15f, 0, 0, 0.99f, 5, -5, 1.01f, 5, -5 }, { 0, 1, 2, 3, 4, 2 },
          { -1, -1, -1, -1, -1, -1 }, { 0, 0, 0, 1, 1, 1 }, { 2, 1, 0, 2, 4, 3 }, 0 },
        { "a duplicated triangle",
          { 0, 0, 0, 1, 0, 0, 0, 1, 0 }, { 0, 1, 2, 0, 1, 2 },
          { -1, -1, -1, -1, -1, -1 }, { -1, -1, -1, -1, -1, -1 }, {}, 1 },
    };
    for (const Case & c : s_cases) {
        TestMesh mesh;
        mesh.vertices = c.positions;
        mesh.indices = c.indices;
        int answer = -1;
        const MeshAdjacency adjacency = Adjacency(mesh, &answer);
        EXPECT_EQ(c.byNumber, Vec(adjacency.byNumber)) << c.name;
        EXPECT_EQ(c.byPosition, Vec(adjacency.byPosition)) << c.name;
        EXPECT_EQ(c.weldGroups, Vec(adjacency.weldGroups)) << c.name;
        EXPECT_EQ(c.answer, answer) << c.name;
    }
}

TEST(MeshAdjacency, RandomMeshesWithSplitVerticesMatchAPairwiseReference) {
    // The fixed seed gives the same meshes on each run of the same build, so a round number in a
    // failure message is enough to find the mesh again.
    std::mt19937 rng(77);
    for (int round = 0; round < 40; ++round) {
        // Grid points 5 apart, each with one to three copies jittered well inside the
        // weld distance; the vertex array is shuffled so that creation order matters.
        const unsigned columns = 3 + rng() % 8, rows = 3 + rng() % 8;
        // Maps a vertex to the grid point it was made from. This is the reference's notion of a
        // weld group, known from the construction, so no distances have to be computed.
        std::vector<unsigned> pointOf;
        std::vector<std::vector<uint16_t>> copies(columns * rows);
        for (unsigned p = 0; p < columns * rows; ++p) {
            const unsigned n = 1 + rng() % 3;
            for (unsigned k = 0; k < n; ++k)
                pointOf.push_back(p);
        }
        std::shuffle(pointOf.begin(), pointOf.end(), rng);
        TestMesh mesh;
        std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
        for (unsigned v = 0; v < pointOf.size(); ++v) {
            const unsigned p = pointOf[v];
            // Two copies of a point differ by at most 0.04 on each axis, about 0.07 in all, while
            // different points are about 5 apart, so the intended groups are unambiguous.
            mesh.vertices.insert(mesh.vertices.end(),
                { 5.0f * (p % columns) + jitter(rng), 5.0f * (p / columns) + jitter(rng), jitter(rng) });
            copies[p].push_back((uint16_t)v);
        }
        // Picks some copy of a point, so neighbouring triangles often meet in position without
        // sharing vertex numbers and the two side tables differ.
        auto pick = [&] (unsigned p) { return copies[p][rng() % copies[p].size()]; };
        for (unsigned y = 0; y + 1 < rows; ++y) {
            for (unsigned x = 0; x + 1 < columns; ++x) {
                const unsigned a = y * columns + x, b = a + 1, c = a + columns, d = c + 1;
                for (std::vector<unsigned> tri : { std::vector<unsigned>{ a, b, c }, std::vector<unsigned>{ b, d, c } }) {
                    // Leaves out about one triangle in ten, which opens holes with unmatched
                    // sides.
                    if (rng() % 10 == 0)
                        continue;
                    // Turns about one triangle in eight over. Its sides then run the same way as
                    // its neighbours' sides, which must not match and makes the builder answer 1.
                    if (rng() % 8 == 0)
                        std::swap(tri[1], tri[2]);
                    // A repeated triangle draws its copies anew, so it may be a duplicate by
                    // position while its vertex numbers differ.
                    const unsigned times = rng() % 12 == 0 ? 2 : 1;
                    for (unsigned k = 0; k < times; ++k)
                        mesh.indices.insert(mesh.indices.end(), { pick(tri[0]), pick(tri[1]), pick(tri[2]) });
                }
            }
        }
        if (mesh.indices.empty())
            continue;
        int answer = -1;
        const MeshAdjacency adjacency = Adjacency(mesh, &answer);

        // The reference: every pair of sides compared.
        const unsigned triangles = (unsigned)mesh.indices.size() / 3;
        // Side k of triangle t as an ordered pair. With groups set, vertices are replaced by their
        // points, which turns a comparison by number into one by position.
        auto side = [&] (unsigned t, unsigned k, bool groups) {
            unsigned a = mesh.indices[3 * t + k], b = mesh.indices[3 * t + (k + 1) % 3];
            if (groups) {
                a = pointOf[a];
                b = pointOf[b];
            }
            return std::make_pair(a, b);
        };
        int expectAnswer = 0;
        for (unsigned t = 0; t < triangles; ++t) {
            for (unsigned k = 0; k < 3; ++k) {
                // The first match found is kept and u counts upward, so the reference names the
                // lowest triangle holding the reversed side. The builder must settle ties in the
                // same way, for example between two copies of a doubled triangle.
                int32_t byNumber = -1, byPosition = -1;
                for (unsigned u = 0; u < triangles; ++u) {
                    for (unsigned j = 0; j < 3; ++j) {
                        const auto sn = side(u, j, false), sg = side(u, j, true);
                        if (byNumber < 0 && sn == std::make_pair(side(t, k, false).second, side(t, k, false).first))
                            byNumber = (int32_t)u;
                        if (byPosition < 0 && sg == std::make_pair(side(t, k, true).second, side(t, k, true).first))
                            byPosition = (int32_t)u;
                        // Looks only at sides that come before (t, k), so a side is not compared
                        // with itself. Two sides in the same direction between the same points
                        // call for the answer 1.
                        if ((u < t || (u == t && j < k)) && sg == side(t, k, true))
                            expectAnswer = 1;
                    }
                }
                ASSERT_EQ(byNumber, adjacency.byNumber[3 * t + k]) << "round " << round << " triangle " << t << " side " << k;
                ASSERT_EQ(byPosition, adjacency.byPosition[3 * t + k]) << "round " << round << " triangle " << t << " side " << k;
            }
        }
        EXPECT_EQ(expectAnswer, answer) << "round " << round;
        // Groups in order of their first vertex, newest member first.
        std::vector<uint16_t> groups;
        std::vector<bool> listed(columns * rows);
        for (unsigned v = 0; v < pointOf.size(); ++v) {
            const unsigned p = pointOf[v];
            // A point with a single vertex has no group, and a point already written is passed
            // over when its other copies turn up.
            if (listed[p] || copies[p].size() < 2)
                continue;
            listed[p] = true;
            groups.push_back((uint16_t)copies[p].size());
            // copies was filled in ascending vertex order, so reading it backwards puts the newest
            // first: copies 3, 8 and 12 become 3, 12, 8, 3, with the count in front.
            groups.insert(groups.end(), copies[p].rbegin(), copies[p].rend());
        }
        EXPECT_EQ(groups, Vec(adjacency.weldGroups)) << "round " << round;
    }
}

//===========================================================================
// Starting quadrics
//===========================================================================
TEST(MeshReduce, VertexQuadricsEqualNumpysPlaneDistances) {
    wchar_t path[MAX_PATH] = L"";
    ASSERT_TRUE(GetEnvironmentVariableW(L"VD_MESH_QUADRICS", path, MAX_PATH)) << "VD_MESH_QUADRICS is not set";
    const std::vector<uint8_t> file = diskfile::Read(path);
    ASSERT_GE(file.size(), 4u);
    size_t at = 0;
    // Copies the next bytes of the file and moves the cursor on, so the order of the calls below
    // is the file's layout. It returns nothing because ASSERT_LE needs a void function.
    auto take = [&] (void * out, size_t bytes) {
        ASSERT_LE(at + bytes, file.size());
        memcpy(out, file.data() + at, bytes);
        at += bytes;
    };
    uint32_t meshes = 0;
    take(&meshes, 4);
    ASSERT_EQ(5u, meshes);
    for (uint32_t m = 0; m < meshes; ++m) {
        // The vertex format, the vertex count and the index count, in that order.
        uint32_t head[3];
        take(head, sizeof(head));
        TestMesh mesh;
        // Must be set before the vertex array is sized, because Floats reads it.
        mesh.fvf = head[0];
        mesh.vertices.resize(head[1] * mesh.Floats());
        take(mesh.vertices.data(), mesh.vertices.size() * 4);
        mesh.indices.resize(head[2]);
        take(mesh.indices.data(), mesh.indices.size() * 2);
        uint32_t points = 0;
        take(&points, 4);
        std::vector<float> point(3 * points);
        take(point.data(), point.size() * 4);
        // errors holds one row of points per vertex, so vertex v at point p is entry v * points +
        // p; tex holds four terms per vertex.
        std::vector<double> errors(head[1] * points), tex(head[1] * 4);
        take(errors.data(), errors.size() * 8);
        take(tex.data(), tex.size() * 8);

        const MeshAdjacency adjacency = Adjacency(mesh);
        TArray<MeshQuadric> quadrics;
        TArray<MeshTexQuadric> texQuadrics;
        MeshReduceQuadrics(mesh.fvf, mesh.Count(), mesh.vertices.data(), (unsigned)mesh.indices.size(),
            mesh.indices.data(), adjacency, MESH_CONSTRAINT_WEIGHT, MESH_CONSTRAINT_WEIGHT, &quadrics, &texQuadrics);
        for (unsigned v = 0; v < mesh.Count(); ++v) {
            const float * q = quadrics[v].q;
            for (unsigned p = 0; p < points; ++p) {
                const float * x = &point[3 * p];
                const double expect = errors[v * points + p];
                // Single-precision coefficients: the tolerance follows the size of the terms.
                const double r2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
                // Near a vertex's planes the large terms cancel to a small error, so a bound
                // relative to the expected value alone would be too tight there.
                const double tolerance = 1e-4 * (std::fabs(expect) + (q[0] + q[4] + q[7]) * r2 + std::fabs(q[9]));
                EXPECT_NEAR(expect, MeshQuadricError(quadrics[v], x[0], x[1], x[2]), tolerance)
                    << "mesh " << m << " vertex " << v << " point " << p;
            }
            for (unsigned k = 0; k < 4; ++k) {
                const double expect = tex[4 * v + k];
                // The 1 keeps a floor of 1e-4 under the tolerance when the expected term is zero.
                EXPECT_NEAR(expect, texQuadrics[v].t[k], 1e-4 * (1 + std::fabs(expect)))
                    << "mesh " << m << " vertex " << v << " texture term " << k;
            }
        }
    }
    // The file must be used up exactly; leftover bytes would mean that it was read with the wrong
    // layout.
    EXPECT_EQ(file.size(), at);
}

TEST(MeshReduce, QuadricDistances) {
    // The plane z = 2 with weight 3: error 3 d², distance |d|.
    MeshQuadric q;
    MeshQuadricFromPlane(&q, 0, 0, 1, -2, 3);
    // The point (1, 1, 7) lies 5 above the plane, and 3 * 5 * 5 is 75.
    EXPECT_NEAR(3 * 25.0f, MeshQuadricError(q, 1, 1, 7), 1e-3);
    // The distance divides the weight out again: the square root of 75 / 3 is 5. Half a percent of
    // deviation is accepted.
    EXPECT_NEAR(5.0f, MeshQuadricDistance(q, 1, 1, 7), 5 * 0.005);
    MeshQuadricScale(&q, 2);
    EXPECT_EQ(3.0f, q.q[10]) << "scaling leaves the weight";
    // Two texture points (0, 0) and (1, 0) of weight 1: error at (0.5, 0) is 0.5.
    MeshTexQuadric a, b;
    MeshTexQuadricFromPoint(&a, 0, 0, 1);
    MeshTexQuadricFromPoint(&b, 1, 0, 1);
    // Texture quadrics are summed term by term, as the reference points are independent.
    for (unsigned k = 0; k < 4; ++k)
        a.t[k] += b.t[k];
    // The point lies 0.5 from both texture points, so the error is 0.25 + 0.25.
    EXPECT_NEAR(0.5f, MeshTexQuadricError(a, 0.5f, 0), 1e-6);
    // Evaluates to about 0.474, and the next line accepts one percent around it.
    const float expect = std::sqrt(2 * std::sqrt(0.25f) * 1.4142135f / 6.2831855f);
    EXPECT_NEAR(expect, MeshTexQuadricDistance(a, 0.5f, 0), expect * 0.01);
}

//===========================================================================
// Reduction
//===========================================================================
TEST(MeshReduce, NothingCollapsesAtZeroErrorOrWithEveryVertexLocked) {
    // The bumps give the collapses a cost, and the seam puts split vertices into the mesh: 25
    // points and 5 extra copies make 30 vertices.
    const TestMesh mesh = Grid(5, 5, true, 2, 3);
    std::vector<uint16_t> all(mesh.Count());
    for (unsigned v = 0; v < all.size(); ++v)
        all[v] = (uint16_t)v;
    // Comparing with the input's own indices checks the order and the numbering as well as the
    // number of triangles.
    EXPECT_EQ(mesh.indices, ReduceByError(mesh, 0));
    // With an infinite limit, cost can hold nothing back, so the locks alone keep the mesh as it
    // is.
    EXPECT_EQ(mesh.indices, ReduceByError(mesh, INFINITY, all));
    EXPECT_EQ(mesh.indices, ReduceByCount(mesh, 0, all));
}

TEST(MeshReduce, AFlatMeshLosesItsInteriorAndKeepsItsOutline) {
    const TestMesh mesh = Grid(6, 6, false);
    // The limit is small but above zero, since the test before this one expects a limit of 0 to
    // collapse nothing. The mesh has 50 triangles, and the bound below leaves at most 12.
    const std::vector<uint16_t> out = ReduceByError(mesh, 0.01f);
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(0u, out.size() % 3);
    EXPECT_LT(out.size(), mesh.indices.size() / 4) << "every interior collapse is free";
    // Signed areas: a zero-cost collapse that turns a triangle over is allowed on a flat
    // mesh (it only costs 4 times nothing), but the outline still bounds the same area.
    double area = 0;
    std::set<uint16_t> used;
    for (size_t t = 0; t < out.size(); t += 3) {
        double normalZ;
        const double size = TriangleArea(mesh, &out[t], &normalZ);
        // Triangles that were turned over count as negative, so where they overlap others the sum
        // still equals the enclosed area.
        area += normalZ < 0 ? -size : size;
        EXPECT_TRUE(out[t] != out[t + 1] && out[t + 1] != out[t + 2] && out[t] != out[t + 2]) << "no degenerate triangle";
        used.insert(out.begin() + t, out.begin() + t + 3);
    }
    EXPECT_NEAR(50.0 * 50.0, area, 1e-2) << "the outline holds: boundaries are charged through their planes";
    for (unsigned v = 0; v < mesh.Count(); ++v) {
        const float * p = mesh.At(v);
        if ((p[0] == 0 || p[0] == 50) && (p[1] == 0 || p[1] == 50)) {
            EXPECT_TRUE(used.count((uint16_t)v)) << "corner " << p[0] << ", " << p[1];
        }
    }
}

TEST(MeshReduce, ACollapseThatTurnsATriangleOverCostsFourTimesAsMuch) {
    // A raised centre 0 in a fan whose ring has a reflex corner at vertex 2: moving the
    // centre onto 1 or 3 turns a triangle over, onto 4 or 5 it does not. The ring is a
    // boundary, so each collapse removes the centre at the distance of the summed
    // quadric at the kept end.
    TestMesh mesh;
    // Seen from above, moving vertex 0 onto 1 turns triangle 0, 2, 3 into 1, 2, 3, whose cross
    // product has z = -80 where the original had 10. Moving it onto 4 keeps the remaining
    // triangles positive.
    mesh.vertices = { 0, 0, 1, 10, 0, 0, 1, 1, 0, 0, 10, 0, -10, 0, 0, 0, -10, 0 };
    mesh.indices = { 0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1 };
    const MeshAdjacency adjacency = Adjacency(mesh);
    TArray<MeshQuadric> quadrics;
    TArray<MeshTexQuadric> texQuadrics;
    MeshReduceQuadrics(mesh.fvf, mesh.Count(), mesh.vertices.data(), (unsigned)mesh.indices.size(),
        mesh.indices.data(), adjacency, MESH_CONSTRAINT_WEIGHT, MESH_CONSTRAINT_WEIGHT, &quadrics, &texQuadrics);
    static const struct Case {
        uint16_t kept;
        bool     turnsOver;
    } s_cases[] = { { 1, true }, { 3, true }, { 4, false }, { 5, false } };
    for (const Case & c : s_cases) {
        // Repeats the cost by hand: add the quadrics of both ends and measure the distance at the
        // end that stays.
        MeshQuadric q = quadrics[0];
        MeshQuadricAdd(&q, quadrics[c.kept]);
        const float * at = mesh.At(c.kept);
        const float plain = MeshQuadricDistance(q, at[0], at[1], at[2]);
        // A distance of zero would make the plain and the fourfold cost equal, and the check below
        // would prove nothing.
        ASSERT_GT(plain, 0);
        // No vertex of this mesh has the number 99, so the value below must have been written by
        // the call.
        uint16_t removed = 99;
        const float cost = MeshReduceEdgeCost(mesh.fvf, mesh.Count(), mesh.vertices.data(),
            (unsigned)mesh.indices.size(), mesh.indices.data(), adjacency, MESH_CONSTRAINT_WEIGHT,
            MESH_CONSTRAINT_WEIGHT, 0, c.kept, &removed);
        EXPECT_EQ(0, removed) << "kept " << c.kept;
        EXPECT_FLOAT_EQ(c.turnsOver ? 4 * plain : plain, cost) << "kept " << c.kept;
    }
}

TEST(MeshReduce, ByCountMakesAtMostHalfTheDifferenceInCollapses) {
    // 100 triangles, target 50: at most 25 collapses, each taking one or two triangles.
    const TestMesh mesh = Grid(6, 11, true, -1, 5);
    ASSERT_EQ(300u, mesh.indices.size());
    const std::vector<uint16_t> out = ReduceByCount(mesh, 50);
    EXPECT_GE(out.size() / 3, 50u);
    // 75 is what remains if all 25 collapses take one triangle each, so this bound also fails when
    // the reduction gives up early.
    EXPECT_LE(out.size() / 3, 75u);
    // Input order and input numbers: each kept triangle is some input triangle's slot.
    for (uint16_t i : out)
        EXPECT_LT(i, mesh.Count());
}

TEST(MeshReduce, TrianglesLeftWithAVertexTwiceGoAndTheReductionEnds) {
    // Slivers between copies of one position: a copy merged after its group's
    // collapses meets a triangle that already holds the vertex it goes to. Degenerate
    // input triangles give edges from a vertex to itself, which a merge around that
    // vertex used to put back into the queue for ever.
    const std::vector<float> slivers = { 0, 0, 0, 3, 0, 4, 2, 1, 4, 4, 2, 2, 3.05f, 0, 4, 3.05f, 0, 4, 3.05f, 0, 4,
                                         3.05f, 0, 4, 3.05f, 0, 4 };
    // Many of these points lie close together near the axes, so the mesh has weld groups besides
    // triangles that name a vertex twice.
    const std::vector<float> degenerate = { 0.1f, 3, 0.09f, 0.09f, 0.02f, 0, 0.01f, 0, 4, 0.06f, 3.02f, 0.09f, 0.09f,
        0.06f, 0, 4, 1, 4.04f, 0.09f, 0, 0, 4, 1.03f, 4, 0.09f, 0, 0, 0.09f, 2, 0, 0.09f, 0, 0, 0.09f, 2, 0, 0, 4, 3,
        0.09f, 0.06f, 0, 1, 2.02f, 2, 0.11f, 0.06f, 0, 0.09f, 0.06f, 0, 0.06f, 3.02f, 0.09f, 1, 2, 2.04f, 0.09f, 0.06f,
        0, 0.01f, 4, 3.01f, 0.09f, 0.06f, 0 };
    static const struct Case {
        const char *                 name;
        const std::vector<float> &   positions;
        // In the sliver lists, 2, 5, 1 lies between vertices 1 and 5, which are 0.05 apart. The
        // degenerate list contains 8, 4, 8 and 18, 15, 18.
        std::vector<uint16_t>        indices;
        bool                         byCount;
        // The error limit, or the target number of triangles when byCount is set.
        float                        limit;
    } s_cases[] = {
        { "slivers by count", slivers, { 2, 5, 1, 1, 5, 3, 8, 1, 2, 0, 7, 3, 1, 5, 0 }, true, 0 },
        { "slivers by error", slivers, { 2, 5, 1, 1, 5, 3, 8, 1, 2, 0, 7, 3, 1, 5, 0 }, false, 1e30f },
        { "degenerate input by error", degenerate, { 8, 4, 8, 2, 12, 10, 18, 15, 18, 5, 7, 9, 21, 8, 12, 3, 6, 20, 16,
          14, 10 }, false, 24 },
    };
    for (const Case & c : s_cases) {
        TestMesh mesh;
        mesh.vertices = c.positions;
        mesh.indices = c.indices;
        // Without a weld group no copies would be merged, and the case would miss what it is for.
        ASSERT_GT(Adjacency(mesh).weldGroups.Count(), 0u) << c.name;
        const std::vector<uint16_t> out = c.byCount ? ReduceByCount(mesh, (unsigned)c.limit) : ReduceByError(mesh, c.limit);
        EXPECT_LT(out.size(), mesh.indices.size()) << c.name;
        std::set<std::vector<uint16_t>> degenerateInput;
        for (size_t t = 0; t < mesh.indices.size(); t += 3) {
            const uint16_t * tri = &mesh.indices[t];
            if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
                degenerateInput.insert({ tri[0], tri[1], tri[2] });
        }
        for (size_t t = 0; t < out.size(); t += 3) {
            if (out[t] != out[t + 1] && out[t + 1] != out[t + 2] && out[t] != out[t + 2])
                continue;
            // A result triangle with a repeated vertex is accepted only where the input had such
            // triangles. The sliver lists have none, so their results must be free of them.
            EXPECT_FALSE(degenerateInput.empty()) << c.name << ": triangle " << out[t] << ", " << out[t + 1] << ", " << out[t + 2];
        }
    }
}

TEST(MeshReduce, CopiesOfASeamMoveTogether) {
    for (unsigned seed : { 1u, 2u, 3u }) {
        // 60 triangles, with the seam at x = 30 and a different surface for each seed.
        const TestMesh mesh = Grid(7, 6, true, 3, seed);
        const MeshAdjacency adjacency = Adjacency(mesh);
        ASSERT_GT(adjacency.weldGroups.Count(), 0u);
        for (unsigned target : { 50u, 30u, 10u }) {
            const std::vector<uint16_t> out = ReduceByCount(mesh, target);
            std::set<uint16_t> used(out.begin(), out.end());
            // Steps over a count and its members to reach the next group: with groups 2, 4, 1, 2,
            // 5, 2 the heads are at 0 and 3.
            for (unsigned at = 0; at < adjacency.weldGroups.Count(); at += 1 + adjacency.weldGroups[at]) {
                // The first member decides what is expected: its copies must be in use if it is,
                // and gone if it is gone.
                const bool first = used.count(adjacency.weldGroups[at + 1]) != 0;
                for (unsigned k = 2; k <= adjacency.weldGroups[at]; ++k) {
                    EXPECT_EQ(first, used.count(adjacency.weldGroups[at + k]) != 0)
                        << "seed " << seed << " target " << target << ": a copy of vertex " << adjacency.weldGroups[at + 1];
                }
            }
        }
    }
}

TEST(MeshReduce, LockedVerticesStayAndTheirCopiesWithThem) {
    // Locked: the outline and one copy of every seam position. Every side between two
    // locked vertices keeps a triangle, so each of them stays in use, and so does the
    // other copy of each seam position: locking one copy holds them all.
    const TestMesh mesh = Grid(7, 6, true, 3, 4);
    const MeshAdjacency adjacency = Adjacency(mesh);
    // locked goes to the reducer with one copy per seam position; mustStay also lists the other
    // copies, which the reducer has to hold without being told.
    std::vector<uint16_t> locked, mustStay;
    for (unsigned at = 0; at < adjacency.weldGroups.Count(); at += 1 + adjacency.weldGroups[at]) {
        locked.push_back(adjacency.weldGroups[at + 1]);
        for (unsigned k = 1; k <= adjacency.weldGroups[at]; ++k)
            mustStay.push_back(adjacency.weldGroups[at + k]);
    }
    for (unsigned v = 0; v < mesh.Count(); ++v) {
        const float * p = mesh.At(v);
        // The 7 x 6 grid spans 0 to 60 by 0 to 50 in whole steps, so exact comparison is enough to
        // find the outline.
        if (p[0] == 0 || p[0] == 60 || p[1] == 0 || p[1] == 50) {
            // The seam's two end points may already have been added above, so the reducer can be
            // given the same vertex twice.
            locked.push_back((uint16_t)v);
            mustStay.push_back((uint16_t)v);
        }
    }
    const std::vector<uint16_t> out = ReduceByCount(mesh, 0, locked);
    // The interior must still shrink; otherwise a reducer that did nothing would pass the check
    // that follows.
    EXPECT_LT(out.size(), mesh.indices.size() / 2);
    std::set<uint16_t> used(out.begin(), out.end());
    for (uint16_t v : mustStay)
        EXPECT_TRUE(used.count(v)) << "vertex " << v << " at " << mesh.At(v)[0] << ", " << mesh.At(v)[1];
}

TEST(MeshReduce, TwoThreadsGiveTheSingleThreadedResults) {
    const TestMesh a = Grid(30, 30, true, 12, 8), b = Grid(25, 35, false, -1, 9);
    // Computed before either thread starts, so these are single-threaded results.
    const std::vector<uint16_t> expectA = ReduceByCount(a, 200), expectB = ReduceByError(b, 5.0f);
    ASSERT_LT(expectA.size(), a.indices.size());
    ASSERT_LT(expectB.size(), b.indices.size());
    // Each flag is written by one thread and read after both joins, so no lock is needed.
    bool sameA = true, sameB = true;
    std::thread first([&] {
        for (int i = 0; i < 8; ++i)
            sameA = sameA && ReduceByCount(a, 200) == expectA;
    });
    std::thread second([&] {
        for (int i = 0; i < 8; ++i)
            sameB = sameB && ReduceByError(b, 5.0f) == expectB;
    });
    first.join();
    second.join();
    EXPECT_TRUE(sameA);
    EXPECT_TRUE(sameB);
}
