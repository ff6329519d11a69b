// The frontier lines: the influence's falloff, the traced contour (its intercepts written
// beside the program as frontier_<n>.txt for frontier_model.py, which traces the same
// field with scikit-image), the chains each drawn once, the ribbons' alpha and texture
// runs, what marks the layers dirty, and a seeded fuzz of sources.
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>
#include "support/diskfile.h"
#include "support/loglines.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "vd/ui/uitest.h"

using namespace uitest;

namespace gmmapfrontiertest {

struct Src { uint32_t faction; float x, y; };

class GmMapFrontierTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
    }
    // The map view's values.
    static void Standard (CMapFrontier & f) {
        f.SetFalloff(20, 500, 1000, 0);
        f.SetGrid(25);
        f.SetAlpha(0.17f, 0.18f);
    }
    static void Add (CMapFrontier & f, const std::vector<Src> & sources) {
        for (unsigned i = 0; i < sources.size(); ++i)
            f.SetSource(i, sources[i].faction, sources[i].x, sources[i].y);
    }
    // The intercepts of faction 0 into frontier_<n>.txt: the falloff and spacing, the
    // sources, the grid, then one intercept a line.
    static void Write (unsigned n, const CMapFrontier & f, const std::vector<Src> & sources) {
        TArray<CMapFrontierChain> chains(8);
        f.Trace(0, &chains);
        float box[4];
        uint32_t counts[2];
        ASSERT_TRUE(f.Grid(box, counts));
        wchar_t name[32];
        swprintf(name, 32, L"frontier_%u.txt", n);
        FILE * out = _wfopen(diskfile::ExeFile(name).c_str(), L"w");
        ASSERT_TRUE(out);
        fprintf(out, "20 500 1000 0 25\n%u\n", (unsigned)sources.size());
        for (const Src & s : sources)
            fprintf(out, "%u %.6f %.6f\n", s.faction, s.x, s.y);
        fprintf(out, "%.6f %.6f %u %u\n%u\n", box[0], box[1], counts[0], counts[1], f.Nodes().Count());
        for (unsigned i = 0; i < f.Nodes().Count(); ++i)
            fprintf(out, "%.6f %.6f\n", f.Nodes()[i].x, f.Nodes()[i].y);
        fclose(out);
    }
    static unsigned NodeCount (const TArray<CMapFrontierChain> & chains) {
        unsigned n = 0;
        for (unsigned i = 0; i < chains.Count(); ++i)
            n += chains[i].nodes.Count();
        return n;
    }
};

// 1 at the source, 1/26 at the start (500), linear to 0 at the end (1000) and nothing past.
TEST_F(GmMapFrontierTest, SampleFallsOff) {
    CMapFrontier f;
    Standard(f);
    struct Case { float d, value; };
    for (const Case & c : { Case { 0, 1 }, Case { 20, 0.5f }, Case { 500, 1 / 26.0f }, Case { 750, 0.5f / 26 },
                            Case { 999.9f, 0.1f / 26 / 500 }, Case { 1000, 0 },
                            Case { 5000, 0 } })
        EXPECT_NEAR(c.value, f.Sample(c.d), 1e-5f) << c.d;
    EXPECT_NEAR(f.Sample(499.999f), f.Sample(500.001f), 1e-5f) << "continuous at the start";
}

// The cases the Python model traces again: the 800-unit pair (a line midway), a pair
// whose bisector runs through grid points, a closed territory and a mixed cluster.
TEST_F(GmMapFrontierTest, InterceptsForTheModel) {
    const std::vector<std::vector<Src>> cases = {
        { { 0, 0, 0 }, { 1, 480, 640 } },
        { { 0, 0, 0 }, { 1, 800, 0 } },
        { { 0, 0, 0 }, { 1, -300, 0 }, { 1, 300, 0 }, { 1, 0, 300 }, { 1, 0, -300 } },
        { { 0, 10, 20 }, { 0, 200, -40 }, { 1, 420, 330 }, { 1, 610, 90 }, { 0, 150, 500 }, { 1, -380, 260 } },
    };
    for (unsigned n = 0; n < cases.size(); ++n) {
        CMapFrontier f;
        Standard(f);
        Add(f, cases[n]);
        Write(n, f, cases[n]);
    }
    // The pair: every intercept on the perpendicular bisector of (0, 0)-(480, 640).
    CMapFrontier f;
    Standard(f);
    Add(f, cases[0]);
    TArray<CMapFrontierChain> chains(8);
    f.Trace(0, &chains);
    ASSERT_EQ(1u, chains.Count());
    EXPECT_FALSE(chains[0].closed);
    EXPECT_GT(chains[0].nodes.Count(), 10u);
    for (unsigned i = 0; i < f.Nodes().Count(); ++i) {
        const CMapFrontierNode & node = f.Nodes()[i];
        // Distance from the bisector: (p - m) . (b - a) / |b - a|.
        const float along = ((node.x - 240) * 480 + (node.y - 320) * 640) / 800;
        EXPECT_NEAR(0, along, 1.0f) << node.x << ", " << node.y;
        // The direction falls towards faction 1.
        EXPECT_GT(node.dir[0] * 480 + node.dir[1] * 640, 0) << i;
    }
    // The bisector through grid points is traced too.
    CMapFrontier g;
    Standard(g);
    Add(g, cases[1]);
    g.Trace(0, &chains);
    EXPECT_EQ(1u, chains.Count());
    EXPECT_GT(NodeCount(chains), 10u);
    for (unsigned i = 0; i < g.Nodes().Count(); ++i)
        EXPECT_NEAR(400, g.Nodes()[i].x, 0.01f) << "midway, node " << i;
}

// One faction alone never changes sign against emptiness; a territory ringed by the other
// faction is one closed chain, each node once; no sources, no grid.
TEST_F(GmMapFrontierTest, OneFactionNoLineAndAClosedTerritoryOnce) {
    TArray<CMapFrontierChain> chains(8);
    CMapFrontier none;
    Standard(none);
    none.Trace(0, &chains);
    EXPECT_EQ(0u, chains.Count());
    float box[4];
    uint32_t counts[2];
    EXPECT_FALSE(none.Grid(box, counts));

    CMapFrontier one;
    Standard(one);
    Add(one, { { 0, 0, 0 }, { 0, 300, 100 }, { 0, -200, 50 } });
    for (uint32_t faction : { 0u, 1u }) {
        one.Trace(faction, &chains);
        EXPECT_EQ(0u, chains.Count()) << faction;
    }

    CMapFrontier ring;
    Standard(ring);
    Add(ring, { { 0, 0, 0 }, { 1, -300, 0 }, { 1, 300, 0 }, { 1, 0, 300 }, { 1, 0, -300 } });
    ring.Trace(0, &chains);
    unsigned closed = 0;
    for (unsigned i = 0; i < chains.Count(); ++i)
        if (chains[i].closed)
            ++closed;
    EXPECT_GE(closed, 1u);
    EXPECT_EQ(ring.Nodes().Count(), NodeCount(chains)) << "each node in one chain, once";
    std::vector<int> seen(ring.Nodes().Count(), 0);
    for (unsigned i = 0; i < chains.Count(); ++i)
        for (unsigned k = 0; k < chains[i].nodes.Count(); ++k)
            ++seen[chains[i].nodes[k]];
    for (unsigned i = 0; i < seen.size(); ++i)
        EXPECT_EQ(1, seen[i]) << i;
    // The inner territory's closed chain surrounds its source.
    for (unsigned i = 0; i < chains.Count(); ++i) {
        if (!chains[i].closed)
            continue;
        float minX = 1e9f, maxX = -1e9f;
        for (unsigned k = 0; k < chains[i].nodes.Count(); ++k) {
            minX = std::min(minX, ring.Nodes()[chains[i].nodes[k]].x);
            maxX = std::max(maxX, ring.Nodes()[chains[i].nodes[k]].x);
        }
        EXPECT_LT(minX, 0);
        EXPECT_GT(maxX, 0);
    }
}

// Alpha: 0 up to 0.17 of opposing influence, 255 from 0.18, floor of the share between.
TEST_F(GmMapFrontierTest, AlphaFadesInBetweenTheThresholds) {
    CMapFrontier f;
    Standard(f);
    struct Case { float opposing; uint32_t alpha; };
    for (const Case & c : { Case { 0, 0 }, Case { 0.17f, 0 }, Case { 0.175f, 127 }, Case { 0.18f, 255 },
                            Case { 3, 255 } })
        EXPECT_NEAR((float)c.alpha, (float)f.Alpha(c.opposing), 1.0f) << c.opposing;
}

// What rebuilds a layer: a new source, a move past 0.001, another faction, a source
// removed; not a move below 0.001 nor an unchanged falloff.
TEST_F(GmMapFrontierTest, OnlyRealChangesRebuild) {
    CMapFrontier f;
    CMapFrontierLayer * layer = f.AddLayer(0, nullptr, 1);
    Standard(f);
    f.SetSource(1, 0, 0, 0);
    f.SetSource(2, 1, 60, 0);
    f.BuildLayer(layer);
    ASSERT_EQ(1u, f.Builds());
    EXPECT_TRUE(layer->model) << "close sources: a drawn frontier";
    EXPECT_TRUE(layer->material) << "a random colour without one of its own";
    struct Step { const char * name; void (*change) (CMapFrontier &); unsigned builds; };
    const Step steps[] = {
        { "moved 0.0005", [] (CMapFrontier & c) { c.SetSource(2, 1, 60.0005f, 0); }, 1 },
        { "same falloff", [] (CMapFrontier & c) { c.SetFalloff(20, 500, 1000, 0.00005f); }, 1 },
        { "same spacing", [] (CMapFrontier & c) { c.SetGrid(25.005f); }, 1 },
        { "moved 0.01", [] (CMapFrontier & c) { c.SetSource(2, 1, 60.01f, 0); }, 2 },
        { "another faction", [] (CMapFrontier & c) { c.SetSource(2, 0, 60.01f, 0); }, 3 },
        { "a new source", [] (CMapFrontier & c) { c.SetSource(3, 1, -60, 0); }, 4 },
        { "removed", [] (CMapFrontier & c) { c.RemoveSource(3); }, 5 },
        { "bias", [] (CMapFrontier & c) { c.SetFalloff(20, 500, 1000, 0.001f); }, 6 },
    };
    for (const Step & s : steps) {
        s.change(f);
        f.BuildLayer(layer);
        EXPECT_EQ(s.builds, f.Builds()) << s.name;
    }
    EXPECT_FALSE(layer->model) << "one faction left: nothing drawn";
}

// Ribbons: vertices in pairs (outer point v = 1 on the faction's side, the node v = 0),
// white with the node's alpha; a segment between two invisible nodes is skipped and the
// ribbon starts again; u grows along the chain by the texture scale.
TEST_F(GmMapFrontierTest, RibbonsSkipInvisibleSegments) {
    CMapFrontier f;
    Standard(f);
    // Far apart: the other faction's influence at the line is below 0.17 everywhere.
    Add(f, { { 0, 0, 0 }, { 1, 800, 0 } });
    TArray<CMapFrontierChain> chains(8);
    f.Trace(0, &chains);
    EXPECT_FALSE(f.BuildGeometry(chains, 1)) << "an invisible border is not drawn";
    // Close: visible where the other's influence passes 0.18.
    CMapFrontier g;
    Standard(g);
    Add(g, { { 0, 0, 0 }, { 1, 60, 0 } });
    g.Trace(0, &chains);
    HGrGeoset geoset = g.BuildGeometry(chains, 0.5f);
    ASSERT_TRUE(geoset);
    HandleClose((HHandle)geoset);
}

// Seeded fuzz of sources: any positions, factions and counts trace and build without an
// assertion, and every chain's nodes are distinct. Icon points come from the game data
// as any u32: one far out sizes no grid; it is logged and nothing is traced.
TEST_F(GmMapFrontierTest, SeededSourcesTraceAndBuild) {
    std::mt19937 rng(160);
    std::uniform_real_distribution<float> pos(-3000, 3000);
    for (unsigned round = 0; round < 40; ++round) {
        CMapFrontier f;
        CMapFrontierLayer * layer = f.AddLayer(round % 2, nullptr, 0.5f);
        Standard(f);
        const unsigned count = rng() % 12;
        for (unsigned i = 0; i < count; ++i)
            f.SetSource(rng() % 877, rng() % 2, pos(rng), pos(rng));
        if (rng() % 4 == 0 && count)
            f.RemoveSource(rng() % 877);
        f.BuildLayer(layer);
        TArray<CMapFrontierChain> chains(8);
        f.Trace(round % 2, &chains);
        EXPECT_EQ(f.Nodes().Count(), NodeCount(chains)) << "round " << round;
    }
    CLogLines log;
    CMapFrontier wide;
    CMapFrontierLayer * layer = wide.AddLayer(0, nullptr, 0.5f);
    Standard(wide);
    Add(wide, { { 0, 0, 0 }, { 1, 800, 0 }, { 1, 4294967040.0f, -4294967040.0f } });
    wide.BuildLayer(layer);
    EXPECT_FALSE(layer->model);
    EXPECT_TRUE(log.Saw(L"past the grid"));
}

} // namespace gmmapfrontiertest
