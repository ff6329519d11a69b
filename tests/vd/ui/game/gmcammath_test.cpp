// The camera's geometry against numpy's (cam_oracle.py writes its answers to
// VD_CAM_ORACLE): the spline, the barycentric weights, the nearest edge point and the
// swept sphere over seeded random cases, and the edge cases the camera relies on.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "vd/ui/game/gmcammath.h"

namespace gmcammathtest {

struct OracleLine {
    std::string        kind;
    std::vector<float> in;
    std::vector<float> out;
};

std::vector<OracleLine> ReadOracle () {
    std::vector<OracleLine> lines;
    const char * path = getenv("VD_CAM_ORACLE");
    EXPECT_TRUE(path) << "VD_CAM_ORACLE names cam_oracle.py's output";
    std::ifstream file(path ? path : "");
    std::string text;
    while (std::getline(file, text)) {
        std::istringstream words(text);
        OracleLine line;
        words >> line.kind;
        std::string word;
        std::vector<float> * into = &line.in;
        while (words >> word) {
            if (word == "->")
                into = &line.out;
            else
                into->push_back(std::strtof(word.c_str(), nullptr));
        }
        lines.push_back(line);
    }
    EXPECT_GT(lines.size(), 200u);
    return lines;
}

MathVec3 V (const std::vector<float> & v, unsigned at) {
    return { v[at], v[at + 1], v[at + 2] };
}

TEST(GmCamMath, TheOraclesCases) {
    unsigned sweeps = 0, hits = 0, flagsApart = 0;
    for (const OracleLine & c : ReadOracle()) {
        if (c.kind == "spline") {
            const MathVec3 got = MathSplineEval3(c.in[0], V(c.in, 1), V(c.in, 4), V(c.in, 7));
            for (unsigned i = 0; i < 3; ++i)
                EXPECT_NEAR(c.out[i], (&got.x)[i], 1e-3f + 1e-5f * std::fabs(c.out[i])) << "spline t " << c.in[0];
        }
        else if (c.kind == "bary") {
            float u, v;
            MathTriangleBarycentric(V(c.in, 0), V(c.in, 3), V(c.in, 6), V(c.in, 9), &u, &v);
            EXPECT_NEAR(c.out[0], u, 1e-3f) << "bary";
            EXPECT_NEAR(c.out[1], v, 1e-3f) << "bary";
        }
        else if (c.kind == "edge") {
            MathVec3 got;
            MathClosestPointOnTriangleEdges(&got, V(c.in, 0), V(c.in, 3), V(c.in, 6), V(c.in, 9));
            for (unsigned i = 0; i < 3; ++i)
                EXPECT_NEAR(c.out[i], (&got.x)[i], 1e-2f) << "edge";
        }
        else if (c.kind == "sweep") {
            ++sweeps;
            const MathVec4 origin = { c.in[0], c.in[1], c.in[2], c.in[3] };
            float t = -1;
            const bool hit = MathSweptSphereTriangle(origin, V(c.in, 4), c.in[7], V(c.in, 8), V(c.in, 11),
                V(c.in, 14), &t);
            // Single precision may land the other side of an edge the sphere grazes.
            if (hit != (c.out[0] != 0)) {
                ++flagsApart;
                continue;
            }
            if (hit) {
                ++hits;
                EXPECT_NEAR(c.out[1], t, 0.5f + 1e-3f * c.out[1]) << "sweep from " << c.in[0] << ", " << c.in[1];
            }
        }
    }
    EXPECT_GT(sweeps, 200u);
    EXPECT_GE(hits, 50u);
    EXPECT_LE(flagsApart, 2u);
}

TEST(GmCamMath, SplineEndsAndMiddle) {
    const MathVec3 a = { 3, -4, 5 }, b = { -1, 2, 7 }, c = { 10, 0, -2 };
    const MathVec3 start = MathSplineEval3(0, a, b, c), end = MathSplineEval3(1, a, b, c);
    EXPECT_FLOAT_EQ(b.x, start.x);
    EXPECT_FLOAT_EQ(b.z, start.z);
    EXPECT_FLOAT_EQ(c.x, end.x);
    EXPECT_FLOAT_EQ(c.z, end.z);
    EXPECT_FLOAT_EQ(0.40625f, MathSplineEval3(0.5f, { 0, 0, 0 }, { 0, 0, 0 }, { 1, 1, 1 }).x);
}

// A triangle in the plane z = 1000 facing -z (z grows downward: its upper side).
const MathVec3 P = { -500, -500, 1000 }, Q = { -500, 500, 1000 }, R = { 500, -500, 1000 };

TEST(GmCamMath, SweptSphereSides) {
    const MathVec3 down = { 0, 0, 1 };
    float t = -1;
    ASSERT_TRUE(MathSweptSphereTriangle({ 0, 0, 0, 50 }, down, 5000, P, Q, R, &t));
    EXPECT_NEAR(950, t, 0.5f);
    // Wound the other way the triangle faces away: no contact.
    EXPECT_FALSE(MathSweptSphereTriangle({ 0, 0, 0, 50 }, down, 5000, P, R, Q, &t));
    // Starting within its radius of the plane, or behind it: none.
    EXPECT_FALSE(MathSweptSphereTriangle({ 0, 0, 960, 50 }, down, 5000, P, Q, R, &t));
    EXPECT_FALSE(MathSweptSphereTriangle({ 0, 0, 1100, 50 }, down, 5000, P, Q, R, &t));
    // Too short a way.
    EXPECT_FALSE(MathSweptSphereTriangle({ 0, 0, 0, 50 }, down, 900, P, Q, R, &t));
    // Beside the edge x = -500 at 30 from it: the edge is met later than the plane.
    float edgeT = -1;
    ASSERT_TRUE(MathSweptSphereTriangle({ -530, 0, 0, 50 }, down, 5000, P, Q, R, &edgeT));
    EXPECT_GT(edgeT, 950);
    EXPECT_NEAR(1000 - 40, edgeT, 0.5f);      // sqrt(50^2 - 30^2) = 40 short of the plane
    // 60 from it the sphere passes by.
    EXPECT_FALSE(MathSweptSphereTriangle({ -560, 0, 0, 50 }, down, 5000, P, Q, R, &edgeT));
}

TEST(GmCamMath, NotANumberIsReplaced) {
    MathVec3 v = { NAN, INFINITY, 2 };
    MathVec3ReplaceNaN(&v, -INFINITY);
    EXPECT_EQ(-INFINITY, v.x);
    EXPECT_EQ(INFINITY, v.y);
    EXPECT_EQ(2, v.z);
}

} // namespace gmcammathtest
