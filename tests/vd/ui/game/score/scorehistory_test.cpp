// The score history chart's geometry: the scroll extent and first sample on one spacing,
// the line's budgets, the ribbon around the samples, the time labels.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <vector>
#include "vd/ui/game/score/scorehistory.h"

namespace scorehistorytest {

struct Ribbon {
    std::vector<ScoreHistoryVertex> vertices;
    std::vector<uint16_t>           indices;
};

Ribbon Build (const std::vector<uint32_t> & samples, uint32_t offset, float width, float height) {
    uint32_t vertexCount = 0, indexCount = 0;
    ScoreHistoryBudget((uint32_t)samples.size(), ScoreHistoryFirstSample(offset), width, &vertexCount, &indexCount);
    Ribbon ribbon;
    ribbon.vertices.resize(vertexCount);
    ribbon.indices.resize(indexCount);
    if (indexCount)
        ScoreHistoryBuildRibbon(samples.data(), (uint32_t)samples.size(), offset, width, height,
            ribbon.vertices.data(), ribbon.indices.data());
    return ribbon;
}

float SampleX (uint32_t k) {
    return (float)k * 32 / 15;
}

float SampleY (uint32_t value, float height) {
    return 12 + (float)std::min<uint32_t>(value, 255) / 255 * (height - 12);
}

float DistanceToSegment (float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    float t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::min(std::max(t, 0.0f), 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

bool InTriangle (float px, float py, const ScoreHistoryVertex & a, const ScoreHistoryVertex & b,
        const ScoreHistoryVertex & c) {
    auto cross = [](float ax, float ay, float bx, float by, float cx, float cy) {
        return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    };
    const float d0 = cross(a.x, a.y, b.x, b.y, px, py);
    const float d1 = cross(b.x, b.y, c.x, c.y, px, py);
    const float d2 = cross(c.x, c.y, a.x, a.y, px, py);
    const float eps = 1e-3f;
    return (d0 >= -eps && d1 >= -eps && d2 >= -eps) || (d0 <= eps && d1 <= eps && d2 <= eps);
}

bool Covered (const Ribbon & ribbon, float x, float y) {
    for (size_t i = 0; i + 2 < ribbon.indices.size(); i += 3)
        if (InTriangle(x, y, ribbon.vertices[ribbon.indices[i]], ribbon.vertices[ribbon.indices[i + 1]],
                       ribbon.vertices[ribbon.indices[i + 2]]))
            return true;
    return false;
}

// One spacing for the axis and the line: 15 samples per 32 units, so a scroll to the end
// shows the last sample at the window's right edge (the Part's 300 samples at 512: 128).
TEST(ScoreHistoryTest, ExtentAndFirstSampleUseOneSpacing) {
    const struct { uint32_t samples; float width; uint32_t extent; } extents[] = {
        { 300, 512, 128 }, { 0, 512, 0 }, { 1, 512, 0 }, { 240, 512, 0 }, { 241, 512, 3 },
        { 300, 512.75f, 128 }, { 5400, 512, 11008 },
    };
    for (const auto & c : extents)
        EXPECT_EQ(c.extent, ScoreHistoryExtent(c.samples, c.width)) << c.samples << " samples at " << c.width;
    const struct { uint32_t offset, first; } firsts[] = { { 0, 0 }, { 2, 0 }, { 32, 15 }, { 64, 30 }, { 128, 60 },
        { 130, 60 }, { 11008, 5160 } };
    for (const auto & c : firsts) {
        EXPECT_EQ(c.first, ScoreHistoryFirstSample(c.offset)) << c.offset;
        // The first sample drawn stands at or left of the window's edge, the next right of it.
        EXPECT_LE(SampleX(c.first), (float)c.offset + 1e-3f);
        EXPECT_GT(SampleX(c.first + 1), (float)c.offset);
    }
    // Scrolled to the end, the last sample is within one spacing of the right edge.
    const uint32_t extent = ScoreHistoryExtent(300, 512);
    EXPECT_GE(SampleX(299), extent + 512 - 32.0f / 15);
    EXPECT_LE(SampleX(299), extent + 512.0f);
}

TEST(ScoreHistoryTest, BudgetsFollowTheVisibleSamples) {
    const struct { uint32_t samples, first; float width; uint32_t vertices, indices; } cases[] = {
        { 0, 0, 512, 0, 0 },            // no series
        { 1, 0, 512, 0, 0 },            // a single sample draws nothing
        { 10, 9, 512, 0, 0 },           // only the last sample visible
        { 10, 10, 512, 0, 0 },          // scrolled past the end
        { 2, 0, 512, 4, 6 },            // one segment: a quad, no join
        { 3, 0, 512, 7, 15 },           // two segments and one join
        { 300, 0, 512, 898, 2688 },
        { 1000, 0, 512, 1534, 4596 },   // at most floor(width) samples
        { 1000, 0, 1.5f, 0, 0 },
    };
    for (const auto & c : cases) {
        uint32_t vertices = 99, indices = 99;
        ScoreHistoryBudget(c.samples, c.first, c.width, &vertices, &indices);
        EXPECT_EQ(c.vertices, vertices) << c.samples << "/" << c.first;
        EXPECT_EQ(c.indices, indices) << c.samples << "/" << c.first;
    }
}

// The ribbon keeps a half-width of 1.5 around the samples' polyline, covers it, and
// places sample k at k x 32/15 whatever the scroll.
TEST(ScoreHistoryTest, RibbonFollowsTheSamplesWithinItsHalfWidth) {
    const float height = 256;
    const std::vector<std::vector<uint32_t>> series = {
        { 0, 0, 0, 0, 0, 0 },                           // flat along the foot
        { 0, 40, 80, 120, 160, 200, 240 },              // steady rise: plain joins
        { 0, 255, 0, 255, 0, 255, 0, 255 },             // sharp turns up and down
        { 100, 101, 99, 200, 10, 10, 11, 250, 250, 3 },
        { 300, 5000, 255, 0 },                          // values past 255 draw at 255
    };
    for (const uint32_t offset : { 0u, 4u, 10u }) {
        for (const auto & samples : series) {
            const Ribbon ribbon = Build(samples, offset, 512, height);
            const uint32_t first = ScoreHistoryFirstSample(offset);
            if (first + 2 > samples.size()) {
                EXPECT_TRUE(ribbon.indices.empty());
                continue;
            }
            ASSERT_GT(ribbon.indices.size(), 0u);
            for (uint16_t index : ribbon.indices)
                ASSERT_LT(index, ribbon.vertices.size());
            for (const ScoreHistoryVertex & v : ribbon.vertices) {
                float nearest = 1e9f;
                for (size_t k = first; k + 1 < samples.size(); ++k)
                    nearest = std::min(nearest, DistanceToSegment(v.x, v.y, SampleX((uint32_t)k),
                        SampleY(samples[k], height), SampleX((uint32_t)k + 1), SampleY(samples[k + 1], height)));
                EXPECT_LE(nearest, 1.5f + 1e-3f) << "vertex at " << v.x << "," << v.y;
                EXPECT_GE(v.y, SampleY(0, height) - 1.5f - 1e-3f);
                EXPECT_LE(v.y, height + 1.5f + 1e-3f);
            }
            // The polyline itself and its middle band lie inside the triangles.
            for (size_t k = first; k + 1 < samples.size(); ++k) {
                const float ax = SampleX((uint32_t)k), ay = SampleY(samples[k], height);
                const float bx = SampleX((uint32_t)k + 1), by = SampleY(samples[k + 1], height);
                const float len = std::hypot(bx - ax, by - ay);
                const float nx = -(by - ay) / len, ny = (bx - ax) / len;
                for (float t : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
                    EXPECT_TRUE(Covered(ribbon, ax + t * (bx - ax), ay + t * (by - ay))) << k << " at " << t;
                for (float side : { -1.0f, 1.0f })
                    EXPECT_TRUE(Covered(ribbon, (ax + bx) / 2 + side * nx, (ay + by) / 2 + side * ny)) << k;
            }
        }
    }
}

TEST(ScoreHistoryTest, ScrolledRibbonStartsAtTheFirstVisibleSample) {
    std::vector<uint32_t> samples(300, 128);
    const Ribbon ribbon = Build(samples, 128, 512, 256);
    ASSERT_FALSE(ribbon.vertices.empty());
    float left = 1e9f, right = -1e9f;
    for (const ScoreHistoryVertex & v : ribbon.vertices) {
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        EXPECT_NEAR(SampleY(128, 256), v.y, 1.5f + 1e-3f);
    }
    EXPECT_FLOAT_EQ(128, left);                 // sample 60 at 60 x 32/15
    EXPECT_NEAR(SampleX(299), right, 1e-3f);    // the last sample, at the window's right edge
}

TEST(ScoreHistoryTest, TimeLabelsAndTheirPlaces) {
    const struct { uint32_t seconds; const wchar_t * text; } labels[] = {
        { 0, L"00:00" }, { 90, L"01:30" }, { 3599, L"59:59" }, { 3600, L"1:00:00" }, { 10830, L"3:00:30" },
        { 4294967295u, L"1193046:28:15" },
    };
    for (const auto & c : labels) {
        wchar_t text[16];
        const unsigned length = ScoreHistoryFormatTime(c.seconds, text);
        EXPECT_STREQ(c.text, text) << c.seconds;
        EXPECT_EQ(std::wcslen(c.text), length);
    }
    // A scroll of 65 is used as 64: the labels start there, at 60 seconds.
    EXPECT_EQ(64u, ScoreHistoryLabelStart(65 & ~1u));
    EXPECT_EQ(60u, ScoreHistoryLabelSeconds(64));
    EXPECT_EQ(64u, ScoreHistoryLabelStart(94));
    EXPECT_EQ(30u, ScoreHistoryLabelSeconds(32));
}

} // namespace scorehistorytest
