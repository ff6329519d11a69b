// Mesh reduction and adjacency. A 50k-triangle height field with a texture seam is
// reduced to half its triangles and by an error limit, against a plain collapse by
// position quadrics alone written here (double precision, a lazy priority queue, no
// texture term, no seams, no collapse test), in the same run; each result's error is
// the vertical distance of the original vertices to the reduced surface. Adjacency of
// 100k triangles is timed against a std::unordered_map half-edge build.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <queue>
#include <random>
#include <unordered_map>
#include <vector>
#include "benchtime.h"
#include "engine/model/mesh.h"

namespace {

// Five interleaved floats make one vertex, a stride of 20 bytes. Indices are 16-bit, so a mesh
// must stay within 65,536 vertices.
struct Mesh {
    unsigned              columns = 0, rows = 0;
    std::vector<float>    vertices;   // x, y, z, u, v
    std::vector<uint16_t> indices;
    unsigned Count () const { return (unsigned)(vertices.size() / 5); }
    const float * At (unsigned v) const { return &vertices[5 * v]; }
};

// Rolling hills 10 apart, the middle column split into two copies (a texture seam).
Mesh HeightField (unsigned columns, unsigned rows) {
    Mesh mesh;
    mesh.columns = columns;
    mesh.rows = rows;
    // For 159 columns the seam is column 79. Its two copies share a position and differ by 0.5 in
    // u, so no index joins the left half to the right.
    const unsigned seam = columns / 2;
    // Two slots per grid point, one for each side of the seam; -1 marks a vertex not made yet.
    // Vertices are appended on first use, so their numbers follow the order in which the quads ask
    // for them.
    std::vector<int> id(columns * rows * 2, -1);
    auto vertex = [&] (unsigned x, unsigned y, unsigned side) {
        if (x != seam)
            side = 0;
        int & slot = id[2 * (y * columns + x) + side];
        if (slot < 0) {
            slot = (int)mesh.Count();
            const float z = 20 * std::sin(x * 0.07f) * std::cos(y * 0.05f) + 3 * std::sin(x * 0.5f + y * 0.3f);
            mesh.vertices.insert(mesh.vertices.end(),
                { 10.0f * x, 10.0f * y, z, (float)x / columns + 0.5f * side, (float)y / rows });
        }
        return (uint16_t)slot;
    };
    for (unsigned y = 0; y + 1 < rows; ++y) {
        for (unsigned x = 0; x + 1 < columns; ++x) {
            // The quad ending at the seam takes copy 0 of that column and the quad starting there
            // takes copy 1. Other columns fold to side 0 in the lambda, so neighbouring quads
            // share their vertices.
            const unsigned side = x >= seam ? 1 : 0;
            const uint16_t a = vertex(x, y, side), b = vertex(x + 1, y, side);
            const uint16_t c = vertex(x, y + 1, side), d = vertex(x + 1, y + 1, side);
            // Both triangles wind the same way, so the diagonal runs b to c in the first and c to
            // b in the second. The edge seeding in PlainCollapse and the half-edge build in main
            // rely on shared edges running in opposite directions.
            mesh.indices.insert(mesh.indices.end(), { a, b, c, b, d, c });
        }
    }
    return mesh;
}

// Vertical error of every original vertex against the reduced surface: RMS and the
// largest, and how many fall on no reduced triangle.
struct SurfaceError {
    double rms = 0, max = 0;
    unsigned uncovered = 0;
};

// Sorts the reduced triangles into square buckets over x and y, then looks each original vertex up
// in its own bucket and compares heights along z. The indices in reduced must refer to the
// vertices of mesh.
SurfaceError Measure (const Mesh & mesh, const std::vector<uint16_t> & reduced) {
    const float cell = 40;
    // The grid spans 0 to 10 * (columns - 1). With 159 columns, 1590 / 40 gives 39, plus 2 is 41
    // buckets, while the last vertex at 1580 falls in bucket 39.
    const unsigned across = (unsigned)(10 * mesh.columns / cell) + 2, down = (unsigned)(10 * mesh.rows / cell) + 2;
    std::vector<std::vector<unsigned>> buckets(across * down);
    for (unsigned t = 0; t < reduced.size(); t += 3) {
        float lo[2] = { 1e30f, 1e30f }, hi[2] = { -1e30f, -1e30f };
        for (unsigned k = 0; k < 3; ++k) {
            const float * p = mesh.At(reduced[t + k]);
            for (unsigned a = 0; a < 2; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
        // A triangle enters each bucket its bounding box touches, so a vertex needs to search just
        // one. Coordinates start at 0, which lets the cast to unsigned serve as floor.
        for (unsigned y = (unsigned)(lo[1] / cell); y <= (unsigned)(hi[1] / cell); ++y)
            for (unsigned x = (unsigned)(lo[0] / cell); x <= (unsigned)(hi[0] / cell); ++x)
                buckets[y * across + x].push_back(t);
    }
    SurfaceError error;
    double sum = 0;
    for (unsigned v = 0; v < mesh.Count(); ++v) {
        const float * p = mesh.At(v);
        bool found = false;
        for (unsigned t : buckets[(unsigned)(p[1] / cell) * across + (unsigned)(p[0] / cell)]) {
            const float * a = mesh.At(reduced[t]), * b = mesh.At(reduced[t + 1]), * c = mesh.At(reduced[t + 2]);
            // Twice the signed area seen along z. A triangle standing on edge has almost none and
            // is skipped, since the weights below divide by it.
            const double d = (double)(b[0] - a[0]) * (c[1] - a[1]) - (double)(c[0] - a[0]) * (b[1] - a[1]);
            if (std::fabs(d) < 1e-9)
                continue;
            // s and r are the weights of b and c, and a has the rest. The small tolerance keeps
            // vertices that lie on an edge or corner from slipping between two triangles through
            // rounding.
            const double s = ((double)(p[0] - a[0]) * (c[1] - a[1]) - (double)(c[0] - a[0]) * (p[1] - a[1])) / d;
            const double r = ((double)(b[0] - a[0]) * (p[1] - a[1]) - (double)(p[0] - a[0]) * (b[1] - a[1])) / d;
            if (s < -1e-6 || r < -1e-6 || s + r > 1 + 1e-6)
                continue;
            const double z = a[2] + s * (b[2] - a[2]) + r * (c[2] - a[2]);
            const double e = std::fabs(z - p[2]);
            sum += e * e;
            error.max = std::max(error.max, e);
            found = true;
            // The first triangle that contains the point decides, so a vertex on a shared edge is
            // counted once.
            break;
        }
        if (!found)
            ++error.uncovered;
    }
    // Uncovered vertices add nothing to the sum but remain in the divisor, so the RMS has to be
    // read together with the uncovered count.
    error.rms = std::sqrt(sum / mesh.Count());
    return error;
}

// The plain reference: position quadrics, each edge collapsed onto the cheaper of its
// ends, stale queue entries skipped by a version stamp.
std::vector<uint16_t> PlainCollapse (const Mesh & mesh, unsigned collapses, double errorLimit) {
    const unsigned n = mesh.Count();
    // The upper triangle of a symmetric 4 x 4 matrix, row by row: xx, xy, xz, xd, yy, yz, yd, zz,
    // zd, dd. The accumulation loop and the error lambda must agree on this order.
    std::vector<std::array<double, 10>> q(n);
    for (auto & m : q)
        m.fill(0);
    // This list is not rewritten while edges collapse; corners are mapped to their surviving
    // vertex through find wherever they are read.
    std::vector<uint16_t> tris = mesh.indices;
    for (unsigned t = 0; t < tris.size(); t += 3) {
        const float * p0 = mesh.At(tris[t]), * p1 = mesh.At(tris[t + 1]), * p2 = mesh.At(tris[t + 2]);
        const double e0[3] = { p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2] };
        const double e1[3] = { p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2] };
        double nrm[3] = { e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0] };
        const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
        // A triangle without area has no normal and adds no plane.
        if (len == 0)
            continue;
        for (double & c : nrm)
            c /= len;
        // The weight is the triangle's area, half the length of the cross product, so large faces
        // count for more than slivers.
        const double d = -(nrm[0] * p0[0] + nrm[1] * p0[1] + nrm[2] * p0[2]), w = len / 2;
        const double plane[4] = { nrm[0], nrm[1], nrm[2], d };
        for (unsigned k = 0; k < 3; ++k) {
            unsigned i = 0;
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned c = r; c < 4; ++c)
                    q[tris[t + k]][i++] += w * plane[r] * plane[c];
        }
    }
    // Evaluates the quadric at p: the area-weighted sum of squared distances to the planes
    // gathered in m. Off-diagonal terms are doubled because just one half of the matrix is stored.
    auto error = [&] (const std::array<double, 10> & m, const float * p) {
        const double x = p[0], y = p[1], z = p[2];
        return m[0] * x * x + 2 * m[1] * x * y + 2 * m[2] * x * z + 2 * m[3] * x + m[4] * y * y + 2 * m[5] * y * z
             + 2 * m[6] * y + m[7] * z * z + 2 * m[8] * z + m[9];
    };
    // parent forms a union-find forest in which a root is a live vertex. version counts the
    // collapses a vertex has absorbed and so dates the queue entries that name it.
    std::vector<uint32_t> parent(n), version(n, 0);
    for (unsigned v = 0; v < n; ++v)
        parent[v] = v;
    // Halves the path as it climbs, which keeps later lookups short after long chains of
    // collapses.
    auto find = [&] (uint32_t v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    // Triangles around each vertex, by their first index. Lists are joined on a collapse, so they
    // can hold repeats and triangles that have already degenerated; the ring below copes with
    // both.
    std::vector<std::vector<uint32_t>> faces(n);
    for (unsigned t = 0; t < tris.size(); t += 3)
        for (unsigned k = 0; k < 3; ++k)
            faces[tris[t + k]].push_back(t);
    struct Entry {
        double   cost;
        uint32_t from, to, vf, vt;
        // The comparison is reversed because std::priority_queue puts the largest entry on top,
        // and the cheapest collapse is wanted there.
        bool operator< (const Entry & o) const { return cost > o.cost; }
    };
    std::priority_queue<Entry> queue;
    auto push = [&] (uint32_t a, uint32_t b) {
        std::array<double, 10> m;
        for (unsigned i = 0; i < 10; ++i)
            m[i] = q[a][i] + q[b][i];
        // ca is the cost of moving a onto b and cb the reverse, both under the summed quadric. The
        // absolute value is taken because rounding can push a near-zero cost below zero.
        const double ca = std::fabs(error(m, mesh.At(b))), cb = std::fabs(error(m, mesh.At(a)));
        if (ca <= cb)
            queue.push({ ca, a, b, version[a], version[b] });
        else
            queue.push({ cb, b, a, version[b], version[a] });
    };
    // An inner edge is met in both directions by its two triangles; taking it where the lower
    // number comes first queues it once.
    for (unsigned t = 0; t < tris.size(); t += 3)
        for (unsigned k = 0; k < 3; ++k)
            if (tris[t + k] < tris[t + (k + 1) % 3])
                push(tris[t + k], tris[t + (k + 1) % 3]);
    unsigned made = 0;
    while (!queue.empty() && made < collapses) {
        const Entry e = queue.top();
        queue.pop();
        // Entries come out in order of cost, so once one reaches the limit the rest of the queue
        // does too.
        if (e.cost >= errorLimit)
            break;
        // An entry is stale if either end has been merged away or has absorbed another vertex
        // since the push, as its cost then rests on an old quadric.
        if (find(e.from) != e.from || find(e.to) != e.to || version[e.from] != e.vf || version[e.to] != e.vt)
            continue;
        // The parent, quadric and version must be updated before the pushes below: find then maps
        // the lost vertex to e.to, the costs use the merged quadric, and the new entries carry the
        // current stamp instead of being skipped as stale.
        parent[e.from] = e.to;
        for (unsigned i = 0; i < 10; ++i)
            q[e.to][i] += q[e.from][i];
        ++version[e.to];
        faces[e.to].insert(faces[e.to].end(), faces[e.from].begin(), faces[e.from].end());
        std::vector<uint32_t> ring;
        for (uint32_t t : faces[e.to])
            for (unsigned k = 0; k < 3; ++k)
                ring.push_back(find(tris[t + k]));
        // Neighbours appear once per shared triangle, so repeats are removed to queue each edge
        // once. The ring also contains e.to itself, which the loop leaves out.
        std::sort(ring.begin(), ring.end());
        ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
        for (uint32_t other : ring)
            if (other != e.to)
                push(e.to, other);
        ++made;
    }
    std::vector<uint16_t> out;
    for (unsigned t = 0; t < tris.size(); t += 3) {
        // A triangle with two corners merged into one vertex has collapsed and is dropped. The
        // others keep their corner order.
        const uint32_t a = find(tris[t]), b = find(tris[t + 1]), c = find(tris[t + 2]);
        if (a != b && b != c && a != c)
            out.insert(out.end(), { (uint16_t)a, (uint16_t)b, (uint16_t)c });
    }
    return out;
}

// Measuring happens here, outside the timed calls, so seconds covers the reduction alone.
void Report (const char * name, double seconds, const Mesh & mesh, const std::vector<uint16_t> & out) {
    const SurfaceError e = Measure(mesh, out);
    printf("  %-28s %8.1f ms  %6zu triangles  rms %.3f  max %.3f  uncovered %u\n", name, seconds * 1000,
        out.size() / 3, e.rms, e.max, e.uncovered);
}

} // namespace

int main () {
    // 158 x 158 quads give 49,928 triangles, over 25,281 grid points plus 159 seam copies, 25,440
    // vertices.
    const Mesh mesh = HeightField(159, 159);
    const unsigned triangles = (unsigned)mesh.indices.size() / 3;
    MeshAdjacency adjacency;
    // Built once before the timing starts, so the reduction times leave it out, whereas
    // PlainCollapse builds its own face lists within its time.
    MeshBuildAdjacency(20, mesh.Count(), mesh.vertices.data(), (unsigned)mesh.indices.size(), mesh.indices.data(),
        MESH_WELD_DISTANCE, &adjacency);
    printf("Reduction of %u triangles (%u vertices):\n", triangles, mesh.Count());
    TArray<uint16_t> out;
    std::vector<uint16_t> result, plain;
    // Clears out first and overwrites result, so repeated timed runs do not pile up and Report
    // sees the last one. limit is ignored when byCount is set.
    auto ours = [&] (bool byCount, float limit) {
        out.Clear();
        if (byCount)
            MeshReduceByCount(0x101, mesh.Count(), mesh.vertices.data(), (unsigned)mesh.indices.size(),
                mesh.indices.data(), 0, nullptr, adjacency, triangles / 2, 100, 100, &out);
        else
            MeshReduceByError(0x101, mesh.Count(), mesh.vertices.data(), (unsigned)mesh.indices.size(),
                mesh.indices.data(), 0, nullptr, adjacency, limit, 100, 100, &out);
        result.assign(out.Ptr(), out.Ptr() + out.Count());
    };
    // The target is 24,964 triangles, and the plain run gets (49,928 - 24,964) / 2 = 12,482
    // collapses.
    double t = BenchTime([&] { ours(true, 0); }, 1.0);
    Report("ours, to 50 %", t, mesh, result);
    // Half the triangles take (T - T/2) / 2 collapses; the plain collapse removes two a collapse too.
    t = BenchTime([&] { plain = PlainCollapse(mesh, (triangles - triangles / 2) / 2, INFINITY); }, 1.0);
    Report("plain quadrics, same count", t, mesh, plain);
    for (float limit : { 0.5f, 2.0f }) {
        char name[64];
        // This run must come before the plain one, whose number of collapses is taken from the
        // size of result.
        t = BenchTime([&] { ours(false, limit); }, 1.0);
        snprintf(name, sizeof(name), "ours, error below %g", (double)limit);
        Report(name, t, mesh, result);
        // The plain cost is a weighted squared distance: compare at the same count.
        const unsigned collapses = (triangles - (unsigned)result.size() / 3) / 2;
        // An infinite limit leaves the collapse count, or an empty queue, to end the run.
        t = BenchTime([&] { plain = PlainCollapse(mesh, collapses, INFINITY); }, 1.0);
        snprintf(name, sizeof(name), "plain, same triangles");
        Report(name, t, mesh, plain);
    }

    // 224 x 224 quads give 100,352 triangles and 50,850 vertices, still within 16-bit indices.
    const Mesh big = HeightField(225, 225);
    const unsigned bigTriangles = (unsigned)big.indices.size() / 3;
    printf("Adjacency of %u triangles (%u vertices):\n", bigTriangles, big.Count());
    MeshAdjacency bigAdjacency;
    t = BenchTime([&] {
        MeshBuildAdjacency(20, big.Count(), big.vertices.data(), (unsigned)big.indices.size(), big.indices.data(),
            MESH_WELD_DISTANCE, &bigAdjacency);
    }, 1.0);
    printf("  %-28s %8.1f ms  (welds and both neighbour arrays)\n", "ours", t * 1000);
    std::vector<int32_t> neighbours(big.indices.size());
    t = BenchTime([&] {
        std::unordered_map<uint32_t, int32_t> half;
        half.reserve(big.indices.size());
        // The key packs a directed edge, start vertex in the high half and end vertex in the low.
        // The index expression steps to the next corner within the triangle: i = 4 gives 5, and i
        // = 5 wraps to 3.
        for (unsigned i = 0; i < big.indices.size(); ++i)
            half.emplace((uint32_t)big.indices[i] << 16 | big.indices[i - i % 3 + (i + 1) % 3], (int32_t)(i / 3));
        for (unsigned i = 0; i < big.indices.size(); ++i) {
            // The neighbour runs along the same edge the other way, so the lookup swaps the halves
            // of the key. Sides on the border or along the seam find nothing and get -1.
            auto found = half.find((uint32_t)big.indices[i - i % 3 + (i + 1) % 3] << 16 | big.indices[i]);
            neighbours[i] = found == half.end() ? -1 : found->second;
        }
    }, 1.0);
    printf("  %-28s %8.1f ms  (by vertex numbers only)\n", "std::unordered_map half-edges", t * 1000);
    unsigned same = 0;
    // Compares the two builds side by side, three sides to a triangle, to show whether the timed
    // work gave the same neighbours.
    for (unsigned i = 0; i < neighbours.size(); ++i)
        same += neighbours[i] == bigAdjacency.byNumber[i];
    printf("  neighbours by number agree on %u of %zu sides\n", same, neighbours.size());
    return 0;
}
