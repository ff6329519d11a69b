// The ground queries: altitude, normals, ray and segment hits and the surface line
// against numpy's answers on random terrains (gen_query_cases.py), the cases of their
// edges, the geometry under a disc or quad with its change hash, and points from
// outside (not finite, far off the map) that must miss rather than assert.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include "engine/map/terrain/trnlocal.h"
#include "engine/gr/grgeometry.h"
#include "base/rtl/handle.h"
#include "support/death.h"
#include "trntest.h"
#include "trnview.h"

using namespace ITerrain;
using namespace trnview;

namespace {

// Checks the terrain's ground queries in two ways: against precomputed answers read from a case
// file, and on tilted or flat planes whose answers follow from a formula. CQueryCases parses the
// file once, creates the terrains and hands out the cases; the first test then picks the query by
// the case's kind. The other tests build their own small terrain and probe limits, misses and bad
// input. World z grows downward, so higher ground has the smaller z, and vertex rows run toward
// smaller world y. Line and geometry queries work on built chunks, so a test must update the
// camera and drain the work before it can expect real ground from them.
const char QUERY_FILES[] = "VD_TERRAIN_QUERIES";

// The terrains of queries.txt with their heights.
class CQueryCases {
public:
    // Goes through the text line by line. The first two words are the kind and a terrain index; a
    // "terrain" line creates a map at once, and any other kind is kept as a case that refers to
    // its terrain by that index.
    CQueryCases () {
        const std::vector<uint8_t> text = maptest::WriterFile("queries.txt", QUERY_FILES);
        std::istringstream in(std::string(text.begin(), text.end()));
        for (std::string line; std::getline(in, line); ) {
            std::istringstream words(line);
            std::string kind;
            unsigned index;
            // Blank lines, and lines without a number as second word, are passed over.
            if (!(words >> kind >> index))
                continue;
            if (kind == "terrain") {
                uint32_t dimsX, dimsY, flags;
                float x0, y1;
                words >> dimsX >> dimsY >> x0 >> y1 >> flags;
                // Built from the left and top edges, which TerrainCreate keeps fixed. It rounds
                // the size up to multiples of 32 tiles, so the file's dims must be such multiples
                // for the row length dimsX + 1 used below to fit the map.
                CTerrain * terrain = TerrainCreate({ x0, y1 - XY_DIST * dimsY, x0 + XY_DIST * dimsX, y1 }, flags);
                const std::vector<uint8_t> bytes = maptest::WriterFile("terrain" + std::to_string(index) + ".heights",
                    QUERY_FILES);
                // There is one more vertex than tiles each way: 64 x 64 tiles need 65 * 65 = 4225
                // floats, 16900 bytes. This is EXPECT because gtest's ASSERT macros cannot be used
                // in a constructor.
                EXPECT_EQ((dimsX + 1) * (dimsY + 1) * sizeof(float), bytes.size());
                const float * heights = (const float *)bytes.data();
                SetHeights(terrain, [&] (uint32_t x, uint32_t y) {
                    // With an empty file there is nothing to index, so the ground is flat at 0;
                    // the size check above has already failed the test.
                    return bytes.size() ? heights[y * (dimsX + 1) + x] : 0.0f;
                });
                // An index may appear on one terrain line only, since the destructor destroys just
                // the pointers the map still holds.
                m_terrains[index] = terrain;
                continue;
            }
            std::vector<float> values;
            // Reading ends at the first word that does not parse as a float, so a case's values
            // must all be plain numbers.
            for (float v; words >> v; )
                values.push_back(v);
            m_cases.push_back({ kind, index, values });
        }
    }
    ~CQueryCases () {
        for (auto & entry : m_terrains)
            TerrainDestroy(entry.second);
    }
    struct Case {
        std::string        kind;
        unsigned           terrain;
        // Inputs first, then the expected answer. alt: x, y, radius, found, altitude, normal.
        // pnormal: x, y, normal. dnormal: x, y, radius, normal. seg: two points, hit, fraction.
        // line: two points, a count, then that many points of three floats.
        std::vector<float> v;
    };
    CTerrain * Terrain (unsigned index) { return m_terrains[index]; }
    const std::vector<Case> & Cases () const { return m_cases; }

private:
    std::map<unsigned, CTerrain *> m_terrains;
    std::vector<Case>              m_cases;
};

// Rebuilds the case's line for failure messages. Values print with the stream's default six
// significant digits, so they can be rounded from what the query was given.
std::string Where (const CQueryCases::Case & c) {
    std::ostringstream out;
    out << c.kind << " on terrain " << c.terrain << ":";
    for (float v : c.v)
        out << " " << v;
    return out.str();
}

// Reads three floats from expected. For unit normals a difference of 0.01 is a tilt of roughly
// half a degree.
void ExpectNormal (const MathVec3 & got, const float * expected, const std::string & where) {
    EXPECT_NEAR(expected[0], got.x, 0.01f) << where;
    EXPECT_NEAR(expected[1], got.y, 0.01f) << where;
    EXPECT_NEAR(expected[2], got.z, 0.01f) << where;
}

// A plane z = a x + b y + c over a map of 2 x 2 chunks.
CTerrain * CreatePlane (float a, float b, float c, uint32_t flags = 0) {
    CTerrain * terrain = TerrainCreate({ 0, -6144, 6144, 0 }, flags);
    // The top edge is world y = 0 and row y lies at -XY_DIST * y, hence the minus before b.
    SetHeights(terrain, [=] (uint32_t x, uint32_t y) { return a * XY_DIST * x - b * XY_DIST * y + c; });
    return terrain;
}

} // namespace

TEST(TerrainQueries, MatchNumpyOnRandomTerrains) {
    CQueryCases cases;
    // Without this an empty case file would pass, as the loop would have nothing to compare.
    ASSERT_GT(cases.Cases().size(), 500u);
    // Cases run per kind, in the order alt, pnormal, dnormal, seg, line.
    unsigned counts[5] = {};
    for (const CQueryCases::Case & c : cases.Cases()) {
        CTerrain * terrain = cases.Terrain(c.terrain);
        ASSERT_TRUE(terrain);
        const std::string where = Where(c);
        const float * v = c.v.data();
        if (c.kind == "alt") {
            float altitude = -1;
            // No unit normal has a component of 7, so finding it afterwards proves that a miss
            // left the normal alone.
            MathVec3 normal = { 7, 7, 7 };
            const bool found = TerrainQueryAltitude(terrain, { v[0], v[1], v[2] }, &altitude, &normal);
            EXPECT_EQ(v[3] != 0, found) << where;
            // Compared on a miss too, so the query must write the altitude either way. The
            // tolerance grows with the radius: 500 allows 0.02 + 1 = 1.02.
            EXPECT_NEAR(v[4], altitude, 0.02f + 0.002f * v[2]) << where;
            if (found)
                ExpectNormal(normal, v + 5, where);
            else
                EXPECT_EQ(7.0f, normal.x) << where;
            ++counts[0];
        }
        else if (c.kind == "pnormal") {
            MathVec3 normal;
            TerrainQueryPointNormal(terrain, { v[0], v[1] }, &normal);
            ExpectNormal(normal, v + 2, where);
            ++counts[1];
        }
        else if (c.kind == "dnormal") {
            MathVec3 normal;
            TerrainQueryNormal(terrain, { v[0], v[1], v[2] }, &normal);
            ExpectNormal(normal, v + 3, where);
            ++counts[2];
        }
        else if (c.kind == "seg") {
            float fraction = -1;
            const bool hit = TerrainQuerySegment(terrain, { v[0], v[1], v[2] }, { v[3], v[4], v[5] }, &fraction);
            EXPECT_EQ(v[6] != 0, hit) << where;
            EXPECT_NEAR(v[7], fraction, 1e-4f) << where;
            ++counts[3];
        }
        else if (c.kind == "line") {
            // On the drawn surface: every chunk at full detail is the full-resolution one.
            TerrainSetDetail(terrain, 1000);
            // Wider than the 8 a new terrain starts with, because the camera stands in the top
            // left corner and the line may run far from it. Where chunks have no record the query
            // cannot give the surface.
            terrain->update.viewRadius = 12;
            TerrainUpdateCamera(terrain, { terrain->mapRect.x0 + 10, terrain->mapRect.y1 - 10, -2000 }, {}, true);
            // Must follow the camera update, which requests the chunks, and precede the query,
            // which reads them.
            Drain(terrain);
            TArray<MathVec3> line;
            TerrainQueryLine(terrain, { v[0], v[1], v[2] }, { v[3], v[4], v[5] }, &line);
            const unsigned expected = (unsigned)v[6];
            const float * points = v + 7;
            // Each vertex at a crossing, with the surface's height there; each crossing
            // with a vertex, but for those within a unit of the one before (the walk
            // steps a unit past each edge it crosses) and an end within sqrt(10) units
            // of the last crossing (where the walk stops).
            const auto within = [] (const MathVec3 & p, const float * q, float reach) {
                // A square test on x and y only; heights are compared separately below.
                return fabsf(p.x - q[0]) < reach && fabsf(p.y - q[1]) < reach;
            };
            const auto close = [&] (const MathVec3 & p, const float * q) { return within(p, q, 0.3f); };
            for (unsigned k = 0; k < expected; ++k) {
                bool matched = false;
                // 1.2 leaves some room over the one unit by which a crossing may be merged; the
                // last point gets 4.5 because the walk may stop sqrt(10), about 3.16, short of it.
                for (unsigned i = 0; i < line.Count() && !matched; ++i)
                    matched = within(line[i], points + 3 * k, k + 1 == expected ? 4.5f : 1.2f);
                EXPECT_TRUE(matched) << where << ": point " << k << " (" << points[3 * k] << ", " << points[3 * k + 1] << ")";
            }
            // The reverse check, with the tighter reach of 0.3: without it surplus vertices in the
            // result would go unnoticed.
            for (unsigned i = 0; i < line.Count(); ++i) {
                bool matched = false;
                for (unsigned k = 0; k < expected && !matched; ++k) {
                    if (close(line[i], points + 3 * k)) {
                        matched = true;
                        // The first is the walk's start at the highest point within a
                        // unit, the zero floor applied.
                        float z = points[3 * k + 2];
                        // With z downward the minimum lifts sunken ground to the plane: 250
                        // becomes 0, while -300 stays.
                        if (!i && (terrain->flags & TERRAIN_FLAG_ZERO_FLOOR))
                            z = MathMinFloat(z, 0.0f);
                        // The start's height may differ by as much as the ground rises within that
                        // unit, so it is allowed 5 where other vertices get 0.05.
                        EXPECT_NEAR(z, line[i].z, i ? 0.05f : 5.0f) << where << ": vertex " << i;
                    }
                }
                EXPECT_TRUE(matched) << where << ": vertex " << i << " (" << line[i].x << ", " << line[i].y << ")";
            }
            ++counts[4];
        }
        // Stops at the first failing case instead of reporting hundreds. A failure recorded while
        // the files were loaded ends the loop here as well.
        if (HasFailure())
            return;
    }
    // The total alone could exceed 500 with a whole kind absent or misspelt, so each kind needs
    // its own minimum.
    for (unsigned count : counts)
        EXPECT_GT(count, 10u);
}

TEST(TerrainQueries, AltitudeEdges) {
    // z = 0.5 x - 0.25 y (world x, y), lower (larger z) toward the right.
    CTerrainScope t(CreatePlane(0.5f, 0.25f, -1000));
    const float cx = 1000, cy = -1000;
    const float centre = 0.5f * cx + 0.25f * cy - 1000;
    // Length of the gradient (0.5, 0.25), about 0.559: the change in z per unit walked straight
    // uphill or downhill.
    const float slope = sqrtf(0.25f + 0.0625f);
    struct Case {
        const char * name;
        MathCircle   circle;
        bool         found;
        float        altitude;
    };
    // The ground at (1000, -1000) is 500 - 250 - 1000 = -750. The first case moves 20 right and 20
    // down, adding 10 - 5, and gains 10 * 0.559 uphill, giving about -750.59. Misses expect
    // altitude 0, not the -1 set before the call.
    const Case cases[] = {
        // Inside one triangle: the plane at the circle's uphill point, not the centre.
        { "uphill point", { cx + 20, cy - 20, 10 }, true, centre + 0.5f * 20 - 0.25f * 20 - 10 * slope },
        { "radius 0 counts as 1", { cx + 20, cy - 20, 0 }, true, centre + 0.5f * 20 - 0.25f * 20 - slope },
        { "off the map", { 9000, -1000, 50 }, false, 0 },
        { "not finite", { NAN, -1000, 50 }, false, 0 },
        { "infinite radius", { 100, -100, INFINITY }, false, 0 },
        { "far away", { 3e30f, -1000, 10 }, false, 0 },
    };
    for (const Case & c : cases) {
        float altitude = -1;
        MathVec3 normal = { 9, 9, 9 };
        EXPECT_EQ(c.found, TerrainQueryAltitude(t, c.circle, &altitude, &normal)) << c.name;
        EXPECT_NEAR(c.altitude, altitude, 0.05f) << c.name;
        if (!c.found) {
            EXPECT_EQ(9.0f, normal.z) << c.name;
        }
        // What is drawn answers the same on a plane.
        float lod = -1;
        // No camera update has run, so no chunk is built, and this query must still find the
        // ground.
        EXPECT_EQ(c.found, TerrainQueryAltitudeLod(t, c.circle, &lod)) << c.name;
        EXPECT_NEAR(c.altitude, lod, 0.05f) << c.name;
    }
    // The zero floor: ground below z = 0 reports 0 and straight up.
    CTerrainScope low(CreatePlane(0, 0, 250, TERRAIN_FLAG_ZERO_FLOOR));
    float altitude = -1;
    MathVec3 normal = {};
    EXPECT_TRUE(TerrainQueryAltitude(low, { 500, -500, 30 }, &altitude, &normal));
    EXPECT_EQ(0.0f, altitude);
    EXPECT_EQ(-1.0f, normal.z);
}

TEST(TerrainQueries, NormalsOutsideAndAtTheEdges) {
    CTerrainScope t(CreatePlane(0.5f, 0.25f, -1000));
    MathVec3 point, disc;
    TerrainQueryPointNormal(t, { 1000, -1000 }, &point);
    TerrainQueryNormal(t, { 1000, -1000, 95 }, &disc);
    // Compares bytes, not nearness: the small disc must give exactly the point's result.
    EXPECT_EQ(0, memcmp(&point, &disc, sizeof(point)));         // below 96: the point's normal
    // Agents stand outside the map: the normal of the nearest ground, not of garbage.
    MathVec3 inside, outside, distant, bad;
    // On a plane the normal is the same everywhere, so the comparisons hold whichever border point
    // the query settles on.
    TerrainQueryPointNormal(t, { 6143, -3000 }, &inside);
    TerrainQueryPointNormal(t, { 6144 + 1024, -3000 }, &outside);
    TerrainQueryPointNormal(t, { 1e30f, -1e30f }, &distant);
    TerrainQueryPointNormal(t, { NAN, 0 }, &bad);
    EXPECT_NEAR(inside.x, outside.x, 1e-6f);
    EXPECT_NEAR(inside.z, outside.z, 1e-6f);
    EXPECT_NEAR(inside.x, distant.x, 1e-6f);
    // NaN has no nearest ground, so the answer is straight up.
    EXPECT_EQ(-1.0f, bad.z);
    TerrainQueryNormal(t, { 20000, -3000, 500 }, &disc);
    EXPECT_NEAR(inside.x, disc.x, 1e-6f);
}

TEST(TerrainQueries, VertexConversions) {
    CTerrainScope t(TerrainCreate({ 0, -6144, 6144, 0 }, 0));
    uint32_t vertex[2] = {};
    struct PointCase {
        MathVec2 point;
        bool     inside;
        uint32_t x, y;
    };
    // Coordinates divide by 96 and round to the nearest vertex: 150 / 96 = 1.56 gives 2, 250 / 96
    // = 2.6 gives 3. On the far side 6191 / 96 = 64.49 still gives 64, the last vertex, while -49
    // / 96 = -0.51 falls outside.
    const PointCase points[] = {
        { { -47, 47 }, true, 0, 0 },            // half a tile outside rounds onto the border
        { { -49, 0 }, false, 0, 0 },
        { { 6144 + 47, -6144 - 47 }, true, 64, 64 },
        { { 150, -250 }, true, 2, 3 },
        { { NAN, 0 }, false, 0, 0 },
        { { 1e30f, 0 }, false, 0, 0 },
    };
    for (const PointCase & c : points) {
        EXPECT_EQ(c.inside, TerrainPointToVertex(t, c.point, vertex)) << c.point.x << ", " << c.point.y;
        if (c.inside) {
            EXPECT_EQ(c.x, vertex[0]) << c.point.x;
            EXPECT_EQ(c.y, vertex[1]) << c.point.y;
        }
    }
    MapTileRect rect;
    uint32_t centre[2], size[2];
    // The centre (400, -600) is 4.17 and 6.25 tiles in, giving vertex 4, 6; the width of 600 is
    // 6.25 tiles, rounded up to 7. Only the rectangle is aligned to multiples of 4.
    ASSERT_TRUE(TerrainWorldRectToVertexRect(t, { 100, -900, 700, -300 }, 4, &rect, centre, size));
    EXPECT_EQ(0u, rect.x0 % 4);
    EXPECT_EQ(0u, rect.y0 % 4);
    EXPECT_LE(rect.x1, 64u);
    EXPECT_EQ(4u, centre[0]);
    EXPECT_EQ(6u, centre[1]);
    EXPECT_EQ(7u, size[0]);
    // 6500 / 96 = 67.7 would round up to 68, past the last vertex 64. Centre and size may be null
    // when not wanted.
    ASSERT_TRUE(TerrainWorldRectToVertexRect(t, { 5900, -6000, 6500, -5800 }, 4, &rect, nullptr, nullptr));
    EXPECT_EQ(64u, rect.x1);                    // rounded up, then limited to the map
    EXPECT_FALSE(TerrainWorldRectToVertexRect(t, { 9000, -900, 9700, -300 }, 1, &rect, nullptr, nullptr));
    const MathVec2 chunkSize = TerrainGetElementSize(0), tileSize = TerrainGetElementSize(1);
    EXPECT_EQ(3072.0f, chunkSize.x);
    EXPECT_EQ(96.0f, tileSize.y);
    EXPECT_FALSE(TerrainIsPointShadowed(t, { 100, -100 }));
    EXPECT_FALSE(TerrainIsPointShadowed(t, { -100, -100 }));
}

// The patterns match the text of the assertion, so dying for some other reason does not pass. The
// terrains are made inside the statements, which keeps them in the process that dies.
TEST(TerrainQueriesDeath, CallerErrors) {
    // 3 has two bits set, and the alignment must be a power of two.
    EXPECT_DEATH({ CTerrainScope t(TerrainCreate({ 0, -6144, 6144, 0 }, 0)); MapTileRect r;
        TerrainWorldRectToVertexRect(t, { 0, 0, 100, 100 }, 3, &r, nullptr, nullptr); }, "MathBitCount");
    EXPECT_DEATH(TerrainGetElementSize(2), "element");
    EXPECT_DEATH({ CTerrainScope t(TerrainCreate({ 0, -6144, 6144, 0 }, 0)); float a;
        TerrainQueryAltitude(t, { 0, 0, -1 }, &a, nullptr); }, "radius >= 0");
}

TEST(TerrainQueries, RaysAndTheZeroPlane) {
    CTerrainScope t(CreatePlane(0, 0, 100, TERRAIN_FLAG_ZERO_FLOOR));
    struct Case {
        const char * name;
        MathVec3     origin, direction;
        float        distance;
        bool         hit;
        float        result;
    };
    // The ground is at z = 100, beneath the zero plane. From -500 the plane comes first, after
    // 500; from 50 it is already behind, so the ground is hit after 50. The start at -39950 puts
    // the plane just 50 short of the 40000 limit.
    const Case cases[] = {
        { "down onto the zero plane first", { 1000, -1000, -500 }, { 0, 0, 1 }, 1000, true, 500 },
        { "from below the zero plane, down", { 1000, -1000, 50 }, { 0, 0, 1 }, 1000, true, 50 },
        { "100000 counts as 40000", { 1000, -1000, -39950 }, { 0, 0, 1 }, 100000, true, 39950 },
        { "too short", { 1000, -1000, -500 }, { 0, 0, 1 }, 300, false, 300 },
        { "upward", { 1000, -1000, 500 }, { 0, 0, -1 }, 1000, false, 1000 },
        { "off the map", { 9000, -1000, -500 }, { 0, 0, 1 }, 1000, false, 1000 },
        { "not finite", { NAN, -1000, -500 }, { 0, 0, 1 }, 1000, false, 1000 },
    };
    for (const Case & c : cases) {
        // Goes in as the ray's length and comes out as the distance to the hit; on a miss it keeps
        // its value, such as 300 for "too short".
        float distance = c.distance;
        EXPECT_EQ(c.hit, TerrainQueryIntersect(t, c.origin, c.direction, &distance)) << c.name;
        EXPECT_NEAR(c.result, distance, 0.01f) << c.name;
    }
    // Below the zero plane and pointing down the ground itself is hit.
    float fraction = 0;
    EXPECT_TRUE(TerrainQuerySegment(t, { 1000, -1000, 50 }, { 1000, -1000, 150 }, &fraction));
    // From z = 50 to 150 the ground at 100 is halfway.
    EXPECT_NEAR(0.5f, fraction, 1e-5f);
}

TEST(TerrainQueries, LinesOffTheViewAndInsideOneTriangle) {
    CTerrainScope t(CreatePlane(0.5f, 0.25f, -1000));
    TArray<MathVec3> line;
    // No chunk has a record: only the start, which becomes the two ends at height 0.
    EXPECT_TRUE(TerrainQueryLine(t, { 100, -100, 0 }, { 2000, -900, 0 }, &line));
    ASSERT_EQ(2u, line.Count());
    EXPECT_EQ(0.0f, line[1].z);
    EXPECT_EQ(2000.0f, line[1].x);
    line.SetCount(0);
    EXPECT_FALSE(TerrainQueryLine(t, { NAN, -100, 0 }, { 2000, -900, 0 }, &line));
    // The array was emptied before the call, so these two points come from the call that returned
    // false.
    EXPECT_EQ(2u, line.Count());
    // Built: a line ending inside its first triangle is its start and its end.
    TerrainUpdateCamera(t, { 1000, -1000, -3000 }, {}, true);
    Drain(t);
    line.SetCount(0);
    EXPECT_TRUE(TerrainQueryLine(t, { 1010, -1010, 0 }, { 1020, -1012, 0 }, &line));
    ASSERT_EQ(2u, line.Count());
    // 510 - 253 - 1000 = -743, the real ground, where the unbuilt chunks above gave 0.
    EXPECT_NEAR(0.5f * 1020 - 0.25f * 1012 - 1000, line[1].z, 0.01f);
}

TEST(TerrainQueries, GeometryAndItsChangeHash) {
    CTerrainScope t(TerrainCreate({ 0, -6144, 6144, 0 }, 0));
    SetHeights(t, [] (uint32_t x, uint32_t y) { return Hills(7, x, y); });
    HGrGeoset geoset = nullptr;
    // Carried from call to call: the query compares the new geometry with the hash of the last one
    // and reports the outcome in changed.
    uint32_t hash = 0;
    bool changed = false;
    // Outside the view (nothing requested yet): no triangles.
    TerrainQueryGeometryCircle(t, { 1000, -1000, 300 }, &geoset, &hash, &changed);
    EXPECT_EQ(nullptr, geoset);
    EXPECT_EQ(0u, hash);
    // The hash was 0 before and after, yet an empty result still counts as a change.
    EXPECT_TRUE(changed);
    TerrainUpdateCamera(t, { 1000, -1000, -3000 }, {}, true);
    Drain(t);
    TerrainQueryGeometryCircle(t, { 1000, -1000, 300 }, &geoset, &hash, &changed);
    ASSERT_TRUE(geoset);
    EXPECT_TRUE(changed);
    const uint32_t first = hash;
    // Examined before the next query, which may replace the geoset.
    const GrGeosetData & data = IGrGeosetFromHandle(geoset)->Data();
    // Three vertices to a triangle, with none left over.
    EXPECT_EQ(0u, data.m_vertexCount % 3);
    EXPECT_GT(data.m_vertexCount, 0u);
    // Every triangle touches the disc: some vertex within reach of it.
    for (uint32_t v = 0; v < data.m_vertexCount; ++v) {
        const float * p = (const float *)(data.m_vertex + v * data.m_stride);
        // Checks x alone, allowing three tiles past the radius: 300 + 288 = 588.
        EXPECT_LT(fabsf(p[0] - 1000), 300 + 3 * 96.0f);
    }
    // Twice the same: kept.
    TerrainQueryGeometryCircle(t, { 1000, -1000, 300 }, &geoset, &hash, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(first, hash);
    const MathVec2 quad[4] = { { 500, -500 }, { 1500, -600 }, { 1400, -1500 }, { 600, -1400 } };
    // Given the circle's geoset and hash, so a change of shape must show as a change of hash.
    TerrainQueryGeometryQuad(t, quad, &geoset, &hash, &changed);
    EXPECT_TRUE(changed);
    EXPECT_NE(first, hash);
    TerrainQueryGeometryQuad(t, quad, &geoset, &hash, &changed);
    EXPECT_FALSE(changed);
    // Not finite: nothing.
    TerrainQueryGeometryCircle(t, { NAN, -1000, 300 }, &geoset, &hash, &changed);
    // The quad's geoset was passed in, and null must come back in its place.
    EXPECT_EQ(nullptr, geoset);
    EXPECT_TRUE(changed);
}
