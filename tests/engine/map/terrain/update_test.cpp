// Terrain around the camera: the order of the task queues, the view the camera keeps
// with its requests and releases, the budget, level of detail, the tables under it,
// and the triangles drawn: along camera paths over synthetic maps the chunks of the
// view tile themselves exactly and meet their neighbours without cracks.
#include <gtest/gtest.h>
#include <cstring>
#include <numeric>
#include <sstream>
#include <unordered_set>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/mapvis.h"
#include "engine/gr/grmodellocal.h"
#include "base/rtl/random.h"
#include "base/rtl/handle.h"
#include "support/death.h"
#include "trnview.h"

using namespace ITerrain;
using namespace trnview;

namespace {

// A map of gx x gy chunks whose top-left corner is the world origin.
CTerrain * CreateMap (uint32_t gx, uint32_t gy, uint32_t seed) {
    CTerrain * terrain = TerrainCreate({ 0, -CHUNK_DIST * gy, CHUNK_DIST * gx, 0 }, 0);
    SetHeights(terrain, [seed] (uint32_t x, uint32_t y) { return Hills(seed, x, y); });
    return terrain;
}

// The eye above the ground at world (x, y).
MathVec3 Eye (const CTerrain * terrain, float x, float y) {
    float z = 0;
    TerrainQueryAltitude(terrain, { x, y, 1 }, &z, nullptr);
    return { x, y, z - 700 };
}

void MoveCamera (CTerrain * terrain, float x, float y) {
    const MathVec3 eye = Eye(terrain, x, y);
    TerrainUpdateCamera(terrain, eye, { x + 100, y, eye.z }, true);
    Drain(terrain);
}

// Every problem of the drawn view, one per line: chunks of the view not built and
// installed (unless not `settled`: then only not drawn) or records outside it; triangles that do not tile their chunk exactly;
// vertices strictly inside an edge of another drawn triangle.
std::string ViewProblems (CTerrain * terrain, bool settled = true) {
    std::ostringstream problems;
    const MapTileRect & view = terrain->update.view;
    std::unordered_set<uint64_t> vertices;
    std::vector<std::vector<Triangle>> drawn;
    for (uint32_t cy = 0; cy < terrain->gridDims.y; ++cy) {
        for (uint32_t cx = 0; cx < terrain->gridDims.x; ++cx) {
            const CChunk * chunk = ChunkMgrGet(&terrain->m_mgr, cx, cy);
            const bool inView = cx >= view.x0 && cx < view.x1 && cy >= view.y0 && cy < view.y1;
            if (!inView) {
                if (chunk)
                    problems << "chunk " << cx << "," << cy << " outside the view has a record\n";
                continue;
            }
            // Between passes a chunk may wait with new geometry while its old one is drawn.
            const bool waiting = chunk && (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL) || chunk->m_pendingGeoset
                || chunk->m_pendingMaterial);
            if (!chunk || !chunk->IsBuilt() || !chunk->m_model || !chunk->m_geoset || (settled && waiting)) {
                problems << "chunk " << cx << "," << cy << " of the view is not built and installed (flags "
                         << std::hex << (chunk ? chunk->m_flags : 0) << std::dec << (chunk && chunk->m_model ? "" : ", no model")
                         << (chunk && chunk->m_pendingGeoset ? ", geometry pending" : "")
                         << (chunk && chunk->m_pendingMaterial ? ", material pending" : "") << ")\n";
                continue;
            }
            std::vector<Triangle> triangles = ChunkTriangles(terrain, chunk);
            // Quarter-tile samples (tiles cut by both diagonals): each in one triangle.
            std::vector<uint8_t> cover(CHUNK_SIZE * CHUNK_SIZE * 4);
            int64_t area2 = 0;
            for (const Triangle & t : triangles) {
                const int64_t a2 = (int64_t)(t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (int64_t)(t.x[2] - t.x[0]) * (t.y[1] - t.y[0]);
                area2 += a2 < 0 ? -a2 : a2;
                int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
                for (unsigned k = 0; k < 3; ++k) {
                    vertices.insert((uint64_t)(uint32_t)t.x[k] << 32 | (uint32_t)t.y[k]);
                    x0 = std::min(x0, t.x[k]); x1 = std::max(x1, t.x[k]);
                    y0 = std::min(y0, t.y[k]); y1 = std::max(y1, t.y[k]);
                }
                const int32_t ox = (int32_t)(CHUNK_SIZE * cx), oy = (int32_t)(CHUNK_SIZE * cy);
                if (x0 < ox || y0 < oy || x1 > ox + (int32_t)CHUNK_SIZE || y1 > oy + (int32_t)CHUNK_SIZE || !a2) {
                    problems << "chunk " << cx << "," << cy << " draws a triangle outside itself or of no area\n";
                    continue;
                }
                static const float s_samples[4][2] = { { 0.5f, 0.15f }, { 0.85f, 0.5f }, { 0.5f, 0.85f }, { 0.15f, 0.5f } };
                for (int32_t ty = y0; ty < y1; ++ty) {
                    for (int32_t tx = x0; tx < x1; ++tx) {
                        for (unsigned s = 0; s < 4; ++s) {
                            const float px = tx + s_samples[s][0], py = ty + s_samples[s][1];
                            float side[3];
                            for (unsigned k = 0; k < 3; ++k) {
                                const unsigned n = (k + 1) % 3;
                                side[k] = (float)(t.x[n] - t.x[k]) * (py - t.y[k]) - (float)(t.y[n] - t.y[k]) * (px - t.x[k]);
                            }
                            if ((side[0] > 0 && side[1] > 0 && side[2] > 0) || (side[0] < 0 && side[1] < 0 && side[2] < 0))
                                ++cover[((ty - oy) * CHUNK_SIZE + (tx - ox)) * 4 + s];
                        }
                    }
                }
            }
            const size_t single = (size_t)std::count(cover.begin(), cover.end(), 1);
            if (single != cover.size() || area2 != 2 * (int64_t)CHUNK_SIZE * CHUNK_SIZE)
                problems << "chunk " << cx << "," << cy << " does not tile itself: " << cover.size() - single
                         << " of " << cover.size() << " samples covered other than once, area " << area2 << "\n";
            drawn.push_back(std::move(triangles));
        }
    }
    unsigned cracks = 0;
    for (const std::vector<Triangle> & triangles : drawn) {
        for (const Triangle & t : triangles) {
            for (unsigned k = 0; k < 3; ++k) {
                const int32_t ax = t.x[k], ay = t.y[k], bx = t.x[(k + 1) % 3], by = t.y[(k + 1) % 3];
                const int32_t g = std::gcd(std::abs(bx - ax), std::abs(by - ay));
                for (int32_t i = 1; i < g; ++i) {
                    const int32_t px = ax + (bx - ax) / g * i, py = ay + (by - ay) / g * i;
                    if (vertices.count((uint64_t)(uint32_t)px << 32 | (uint32_t)py) && cracks++ < 5)
                        problems << "vertex " << px << "," << py << " lies inside the edge " << ax << "," << ay
                                 << " - " << bx << "," << by << "\n";
                }
            }
        }
    }
    if (cracks > 5)
        problems << cracks << " vertices inside edges in all\n";
    return problems.str();
}

struct TaskStep {
    uint32_t type, key;
};

// Serves the queues to the end: the order of (type, key) served.
std::vector<TaskStep> ServeAll (CTaskQueues * queues) {
    std::vector<TaskStep> served;
    while (queues->m_total) {
        const uint32_t key = TaskActiveKey(queues);
        served.push_back({ queues->m_activeTask, key });
        TaskPopHead(queues, queues->m_activeTask);
    }
    return served;
}

} // namespace

TEST(TerrainTasks, LowestKeyFirstThenQueueOrder) {
    struct Add {
        uint32_t type, key;
    };
    struct Case {
        const char *          name;
        std::vector<Add>      adds;
        std::vector<TaskStep> served;
    };
    const Case cases[] = {
        { "a later build waits behind earlier textures",
          { { TASK_BUILD, 7 }, { TASK_TEXTURE, 6 }, { TASK_TEXTURE, 6 } },
          { { TASK_TEXTURE, 6 }, { TASK_TEXTURE, 6 }, { TASK_BUILD, 7 } } },
        { "one request runs queue by queue",
          { { TASK_TEXTURE, 3 }, { TASK_DECIMATE, 3 }, { TASK_PREDECIMATE, 3 }, { TASK_BUILD, 3 }, { TASK_LIGHT, 3 } },
          { { TASK_BUILD, 3 }, { TASK_PREDECIMATE, 3 }, { TASK_DECIMATE, 3 }, { TASK_LIGHT, 3 }, { TASK_TEXTURE, 3 } } },
        { "equal keys keep the lower queue; a later key in the same queue waits",
          { { TASK_LIGHT, 2 }, { TASK_PREDECIMATE, 2 }, { TASK_PREDECIMATE, 5 }, { TASK_TEXTURE, 4 } },
          { { TASK_PREDECIMATE, 2 }, { TASK_LIGHT, 2 }, { TASK_TEXTURE, 4 }, { TASK_PREDECIMATE, 5 } } },
    };
    for (const Case & c : cases) {
        CTaskQueues queues;
        for (const Add & add : c.adds) {
            if (add.type == TASK_DECIMATE)
                TaskAddDecimate(&queues, add.type, add.key);
            else
                TaskAdd(&queues, add.type, add.key, 1, 2);
        }
        const std::vector<TaskStep> served = ServeAll(&queues);
        ASSERT_EQ(c.served.size(), served.size()) << c.name;
        for (size_t i = 0; i < served.size(); ++i) {
            EXPECT_EQ(c.served[i].type, served[i].type) << c.name << ", step " << i;
            EXPECT_EQ(c.served[i].key, served[i].key) << c.name << ", step " << i;
        }
        EXPECT_EQ(0u, queues.m_activeKey) << c.name;
        EXPECT_EQ((uint32_t)TASK_NONE, queues.m_activeTask) << c.name;
    }
}

TEST(TerrainTasks, RemovingAChunkAdvances) {
    CTaskQueues queues;
    TaskAdd(&queues, TASK_BUILD, 4, 1, 1);
    TaskAdd(&queues, TASK_BUILD, 4, 2, 1);
    TaskAdd(&queues, TASK_BUILD, 4, 1, 1);
    TaskAdd(&queues, TASK_TEXTURE, 4, 1, 1);
    TaskAdd(&queues, TASK_LIGHT, 9, 3, 3);
    EXPECT_EQ(4u, TaskActiveKey(&queues));
    EXPECT_EQ((uint32_t)TASK_BUILD, queues.m_activeTask);
    TaskRemoveChunk(&queues, TASK_BUILD, 1, 1);
    EXPECT_EQ(1u, queues.m_queues[TASK_BUILD].m_count);
    EXPECT_EQ((uint32_t)TASK_BUILD, queues.m_activeTask);
    // The active queue emptied: on to the next queue of the same key, then a new choice.
    TaskRemoveChunk(&queues, TASK_BUILD, 2, 1);
    EXPECT_EQ((uint32_t)TASK_TEXTURE, queues.m_activeTask);
    TaskRemoveChunk(&queues, TASK_TEXTURE, 1, 1);
    EXPECT_EQ((uint32_t)TASK_LIGHT, queues.m_activeTask);
    EXPECT_EQ(9u, queues.m_activeKey);
    EXPECT_EQ(1u, queues.m_total);
}

TEST(TerrainTasksDeath, Misuse) {
    EXPECT_DEATH({ CTaskQueues q; TaskAdd(&q, TASK_DECIMATE, 0, 0, 0); }, "taskType");
    EXPECT_DEATH({ CTaskQueues q; TaskAddDecimate(&q, TASK_BUILD, 0); }, "TASK_DECIMATE");
}

TEST(TerrainTables, TrianglesBoxesAndPaths) {
    const TerrainTables & t = g_terrainTables;
    static const uint8_t s_vertices[][2] = { { 0, 32 }, { 0, 0 }, { 32, 0 }, { 32, 32 }, { 16, 16 }, { 0, 16 },
        { 16, 0 }, { 32, 16 }, { 16, 32 }, { 8, 24 }, { 8, 8 }, { 24, 8 } };
    for (unsigned v = 0; v < ARRSIZE(s_vertices); ++v) {
        EXPECT_EQ(s_vertices[v][0], t.vertexX[v]) << "vertex " << v;
        EXPECT_EQ(s_vertices[v][1], t.vertexY[v]) << "vertex " << v;
        EXPECT_EQ(v, t.vertexIndex[s_vertices[v][1]][s_vertices[v][0]]);
    }
    const uint16_t nodes[2][3] = { { 1, 2, 0 }, { 3, 0, 2 } };
    EXPECT_EQ(0, memcmp(nodes, t.node, sizeof(nodes)));
    static const uint16_t s_partners[][2] = { { 0, 1 }, { 1, 0 }, { 2, 4 }, { 3, 5 }, { 4, 2 }, { 5, 3 }, { 6, 13 },
        { 7, 8 } };
    for (const auto & p : s_partners)
        EXPECT_EQ(p[1], t.partner[p[0]]) << "partner of " << p[0];
    static const uint16_t s_paths[][2] = { { 0, 1 }, { 7, 8 }, { 9, 10 }, { 6, 13 }, { 12, 11 }, { 37, 38 },
        { 39, 40 }, { 36, 35 }, { 34, 41 } };
    for (unsigned e = 0; e < ARRSIZE(s_paths); ++e) {
        EXPECT_EQ(s_paths[e][0], t.path[e][0]) << "path " << e;
        EXPECT_EQ(s_paths[e][1], t.path[e][1]) << "path " << e;
    }
    unsigned onBorder = 0, hypotenuseOnBorder = 0;
    for (unsigned node = 0; node < TRI_NODES; ++node) {
        onBorder += t.nodeOnBorder[node];
        const uint16_t e1 = t.node[node][1], e2 = t.node[node][2];
        const bool vertical = t.vertexX[e1] == t.vertexX[e2] && (t.vertexX[e1] % 32 == 0);
        const bool horizontal = t.vertexY[e1] == t.vertexY[e2] && (t.vertexY[e1] % 32 == 0);
        hypotenuseOnBorder += vertical || horizontal;
    }
    EXPECT_EQ(374u, onBorder);
    EXPECT_EQ(124u, hypotenuseOnBorder);
    EXPECT_EQ(32, t.nodeSize[0]);
    EXPECT_EQ(32, t.nodeSize[3]);
    EXPECT_EQ(16, t.nodeSize[6]);
    EXPECT_EQ(1, t.nodeSize[TRI_NODES - 1]);
    static const uint8_t s_borders[] = { 15, 5, 6, 9, 10 };
    for (unsigned box = 0; box < ARRSIZE(s_borders); ++box)
        EXPECT_EQ(s_borders[box], t.boxBorder[box]) << "box " << box;
    EXPECT_EQ(2, t.boxNeighbour[1][DIRECTION_LEFT]);    // across the chunk's left edge
    EXPECT_EQ(2, t.boxNeighbour[1][DIRECTION_RIGHT]);
    EXPECT_EQ(3, t.boxNeighbour[1][DIRECTION_UP]);
    static const uint16_t s_offsets[] = { 0, 0, 1024, 2048, 3072 };
    for (unsigned box = 0; box < ARRSIZE(s_offsets); ++box)
        EXPECT_EQ(s_offsets[box], t.boxTriOffset[box]) << "box " << box;
}

TEST(TerrainTables, FullySplitLeavesFormOnePath) {
    CChunkMgr mgr;
    mgr.Create(1, 1);
    CChunkBox box;
    box.Create();
    box.Reset(&mgr);
    box.FullSplit();
    box.BuildLeafList();
    uint16_t leaves[CHUNK_BOX_LEAVES_MAX];
    ASSERT_EQ(1024u, box.GetLeaves(leaves));
    const TerrainTables & t = g_terrainTables;
    for (unsigned k = 1; k < 1024; ++k) {
        const int dx = std::abs(t.boxX[leaves[k]] - t.boxX[leaves[k - 1]]);
        const int dy = std::abs(t.boxY[leaves[k]] - t.boxY[leaves[k - 1]]);
        ASSERT_EQ(1, dx + dy) << "leaves " << k - 1 << " and " << k;
    }
    // Leaves past the four inline ones take chain nodes of 16.
    struct Case {
        unsigned splits, nodes;
    };
    const Case cases[] = { { 1, 0 }, { 6, 1 }, { 7, 2 } };     // 4, 19 (20 with box 0 split twice more), 22 leaves
    for (const Case & c : cases) {
        box.Reset(&mgr);
        box.BoxSplit(0);
        for (unsigned s = 1; s < c.splits; ++s)
            box.BoxSplit(s);
        box.BuildLeafList();
        unsigned nodes = 0;
        for (uint16_t n = box.m_chain; n; n = mgr.m_chunkBuffer[n].next)
            ++nodes;
        EXPECT_EQ(c.nodes, nodes) << box.m_listCount << " leaves";
        EXPECT_EQ(box.m_leafCount, box.m_listCount);
    }
    box.Clear();
}

TEST(TerrainGeometry, VerticesNormalsAndPeaks) {
    CTerrainScope t(TerrainCreate({ 0, -6144, 6144, 0 }, 0));
    SetHeights(t, [] (uint32_t, uint32_t) { return -50.0f; });
    CUpdate & update = t->update;
    ChunkBuildFullVertices(&update, t, 0, 0);
    const FullVertex & first = update.fullVertices[0];
    EXPECT_EQ(0.0f, first.x);
    EXPECT_EQ(0.0f, first.y);
    EXPECT_EQ(0.0f, first.u);
    EXPECT_EQ(0.0f, first.v);
    const FullVertex & bottomRight = update.fullVertices[3];
    EXPECT_EQ(96.0f, bottomRight.x);
    EXPECT_EQ(-96.0f, bottomRight.y);
    EXPECT_EQ(1.0f / 32, bottomRight.u);
    EXPECT_EQ(1.0f / 32, bottomRight.v);
    for (unsigned v = 0; v < UPDATE_FULL_VERTICES; ++v) {
        const FullVertex & vertex = update.fullVertices[v];
        ASSERT_TRUE(vertex.nx == 0 && vertex.ny == 0 && vertex.nz == -2.0f) << "vertex " << v;
    }
    ChunkBuildGridVertices(&update, t, 1, 0);
    const TerrainTables & tables = g_terrainTables;
    const GridVertex & corner = update.gridVertices[tables.vertexIndex[0][0]];
    EXPECT_EQ(3072.0f, corner.x);
    EXPECT_EQ(1.0f / 2048, corner.u);
    EXPECT_EQ(1.0f / 2048, corner.v);
    const GridVertex & farCorner = update.gridVertices[tables.vertexIndex[32][32]];
    EXPECT_EQ(2047.0f / 2048, farCorner.u);
    EXPECT_EQ(2047.0f / 2048, farCorner.v);
    // A flat chunk: every peak is the first vertex of its box in row order.
    ChunkMgrGetOrCreate(&t->m_mgr, 0, 0);
    ChunkComputePeaks(t, 0, 0);
    const CChunk * chunk = ChunkMgrGet(&t->m_mgr, 0, 0);
    for (unsigned box = 0; box < TERRAIN_FIELD_BOXES; ++box)
        ASSERT_EQ(tables.vertexIndex[tables.boxY[box]][tables.boxX[box]], chunk->m_peakField[box]) << "box " << box;
    // A slope: the normal of a vertex from its neighbours, the map's edge repeating it.
    SetHeights(t, [] (uint32_t x, uint32_t y) { return 3.0f * x - 5.0f * y; });
    const MathVec3 inner = TerrainVertexNormal(t, 10, 10), edge = TerrainVertexNormal(t, 0, 64);
    EXPECT_FLOAT_EQ(6.0f / 96, inner.x);
    EXPECT_FLOAT_EQ(10.0f / 96, inner.y);
    EXPECT_FLOAT_EQ(3.0f / 96, edge.x);
    EXPECT_FLOAT_EQ(5.0f / 96, edge.y);        // the row below the map repeats its last
}

TEST(TerrainLevels, DistanceQualityAndDetail) {
    CTerrainScope t(TerrainCreate({ 0, -3072 * 4, 3072 * 4, 0 }, 0));
    CChunk * chunk = ChunkMgrGetOrCreate(&t->m_mgr, 1, 1);
    ChunkSetPosition(chunk, 1, 1, t->mapRect);
    const float right = 2 * CHUNK_DIST, top = -CHUNK_DIST;
    TerrainSetDetail(t, 1);
    const float scale = TerrainGetDetailScale();        // the table reciprocal of 1
    struct Case {
        const char * name;
        float    detail;
        unsigned quality;
        MathVec3 eye;
        int32_t  level;
        bool     levelZero, full;
    };
    const Case cases[] = {
        { "inside", 1, 2, { 4000, -4000, 0 }, 0, true, true },
        // Distances scale by S: 3072 scaled units beyond the edge, and 3071.6.
        { "3072 beyond the right edge", 1, 2, { right + 3072 / scale, -4000, 0 }, 1, false, false },
        { "3071.6 beyond", 1, 2, { right + 3071.6f / scale, -4000, 0 }, 0, true, true },
        { "quality 1 inside", 1, 1, { 4000, -4000, 0 }, 0, true, false },
        { "quality 1 at 1600", 1, 1, { 4000, top + 1600, 0 }, 1, false, false },
        { "far", 1, 2, { right + 50000, -4000, 0 }, 3, false, false },
        { "detail 0.05 counts as 0.1: ten times as far", 0.05f, 2, { right + 400, -4000, 0 }, 1, false, false },
    };
    for (const Case & c : cases) {
        TerrainSetDetail(t, c.detail);
        t->tex.quality = c.quality;
        chunk->m_flags = CHUNK_FLAGS_FRESH;
        chunk->m_lodLevel = -1;
        uint32_t changes = 0;
        ChunkEvaluateLevel(chunk, t, c.eye, &changes);
        EXPECT_EQ(c.level, chunk->m_lodLevel) << c.name;
        EXPECT_EQ(c.levelZero, chunk->FlagTest(CHUNK_FLAG_LEVEL_ZERO)) << c.name;
        EXPECT_EQ(c.full, chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) << c.name;
        EXPECT_EQ(c.full, chunk->FlagTest(CHUNK_FLAG_DETAIL_PENDING)) << c.name;
    }
    EXPECT_NEAR(10.0f, TerrainGetDetailScale(), 0.03f);
    TerrainSetDetail(t, 1);
    // Changes: entering level 0 at quality 2 is a full-detail change, then none.
    t->tex.quality = 2;
    chunk->m_flags = CHUNK_FLAGS_FRESH;
    chunk->m_lodLevel = 2;
    uint32_t changes = 0;
    ChunkEvaluateLevel(chunk, t, { 4000, -4000, 0 }, &changes);
    EXPECT_EQ(LOD_CHANGED_FULL, changes);
    ChunkEvaluateLevel(chunk, t, { 4000, -4000, 0 }, &changes);
    EXPECT_EQ(0u, changes);
    ChunkEvaluateLevel(chunk, t, { right + 9000, -4000, 0 }, &changes);
    EXPECT_EQ(LOD_CHANGED_FULL, changes);
    ChunkEvaluateLevel(chunk, t, { right + 20000, -4000, 0 }, &changes);
    EXPECT_EQ(LOD_CHANGED_LEVEL, changes);
}

TEST(TerrainLevels, BoxDecisionMergesAndSplitsByError) {
    CTerrainScope t(TerrainCreate({ 0, -3072, 3072, 0 }, 0));
    CChunk * chunk = ChunkMgrGetOrCreate(&t->m_mgr, 0, 0);
    ChunkSetPosition(chunk, 0, 0, t->mapRect);
    chunk->FlagSet(CHUNK_FLAG_BUILT);
    chunk->FlagClear(CHUNK_FLAG_NEW);
    const auto pass = [&] (const MathVec3 & eye) {
        ChunkBoxPass(t, chunk, eye);
        chunk->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION);
        t->update.triangulationList.Clear();
        return chunk->m_boxes[0].m_leafCount;
    };
    // Far away the whole chunk is one box, unless its error passes 40.
    const MathVec3 distant = { 200000, 0, 0 };
    memset(chunk->m_errorField, 0, CHUNK_FIELD_BOXES);
    chunk->m_errorField[0] = 40;
    EXPECT_EQ(1u, pass(distant));
    chunk->m_errorField[0] = 41;
    EXPECT_EQ(4u, pass(distant));
    // At a corner the target is one tile; boxes as good as their parent merge up.
    const MathVec3 corner = { 0, 0, 0 };
    memset(chunk->m_errorField, 0, CHUNK_FIELD_BOXES);
    EXPECT_EQ(1u, pass(corner));
    for (unsigned box : { 0, 1, 5, 21 })     // a chain of parents 6 above their first children
        chunk->m_errorField[box] = 6;
    EXPECT_EQ(1u, pass(corner));
    chunk->m_errorField[22] = 7;            // a sibling above its parent stops the merge there
    const uint32_t stopped = pass(corner);
    EXPECT_GT(stopped, 4u);
    chunk->m_errorField[22] = 0;
    chunk->m_errorField[5] = 7;             // a parent 7 above a child stops it too
    EXPECT_GT(pass(corner), 4u);
}

TEST(TerrainUpdate, ViewRequestsAndReleases) {
    CTerrainScope t(CreateMap(20, 20, 3));
    CUpdate & update = t->update;
    // Radius 8 times 2 is capped at 12: 25 x 25 chunks, clipped at the grid's edge.
    TerrainSetViewScale(2);
    TerrainUpdateCamera(t, Eye(t, 1000, -1000), {}, false);
    const MapTileRect corner = { 0, 0, 13, 13 };
    EXPECT_EQ(0, memcmp(&corner, &update.view, sizeof(corner)));
    TerrainUpdateCamera(t, Eye(t, 10 * CHUNK_DIST + 10, -10 * CHUNK_DIST - 10), {}, false);
    const MapTileRect middle = { 0, 0, 20, 20 };
    EXPECT_EQ(0, memcmp(&middle, &update.view, sizeof(middle)));
    TerrainSetViewScale(1);

    // Within its 1536-unit cell the camera requests nothing.
    TerrainUpdateCamera(t, Eye(t, 10 * CHUNK_DIST + 100, -10 * CHUNK_DIST - 100), {}, false);
    const uint32_t counter = update.requestCounter;
    TerrainUpdateCamera(t, Eye(t, 10 * CHUNK_DIST + 1400, -10 * CHUNK_DIST - 1400), {}, false);
    EXPECT_EQ(counter, update.requestCounter);

    // Smaller after a radius change: every chunk beyond the new view is released.
    update.viewRadius = 3;
    TerrainUpdateCamera(t, Eye(t, 11 * CHUNK_DIST + 100, -10 * CHUNK_DIST - 100), {}, true);
    Drain(t);
    EXPECT_EQ("", ViewProblems(t));
    // One chunk right: the left column goes, a right column comes.
    const MapTileRect before = update.view;
    MoveCamera(t, 12 * CHUNK_DIST + 100, -10 * CHUNK_DIST - 100);
    EXPECT_EQ(before.x0 + 1, update.view.x0);
    EXPECT_EQ(before.x1 + 1, update.view.x1);
    EXPECT_EQ(nullptr, ChunkMgrGet(&t->m_mgr, before.x0, before.y0));
    EXPECT_EQ("", ViewProblems(t));

    // The budget: the creation's 3 runs a few steps a pass, 5000000 every queued task.
    MoveCamera(t, 4 * CHUNK_DIST, -4 * CHUNK_DIST);
    TerrainUpdateCamera(t, Eye(t, 15 * CHUNK_DIST, -15 * CHUNK_DIST), {}, false);
    update.boost = 3;
    const uint32_t queued = t->tasks.m_total;
    TerrainUpdatePass(t, 0);
    EXPECT_GT(t->tasks.m_total, queued - 10);
    TerrainSetBudget(t, 2);
    TerrainUpdatePass(t, 0);
    EXPECT_EQ(0u, t->tasks.m_total);
    EXPECT_EQ("", ViewProblems(t));

    // With nothing queued and nothing to re-evaluate a pass changes nothing.
    std::vector<uint32_t> flags;
    for (unsigned i = 0; i < t->m_mgr.m_grid.Count(); ++i)
        flags.push_back(t->m_mgr.m_grid[i] ? t->m_mgr.m_grid[i]->m_flags : 0);
    TerrainUpdatePass(t, 0);
    EXPECT_EQ(0u, t->tasks.m_total);
    for (unsigned i = 0; i < flags.size(); ++i)
        EXPECT_EQ(flags[i], t->m_mgr.m_grid[i] ? t->m_mgr.m_grid[i]->m_flags : 0) << "chunk " << i;
}

TEST(TerrainUpdate, ReleaseOfAChunkBuildingPopsItsTask) {
    CTerrainScope t(CreateMap(12, 12, 5));
    t->update.viewRadius = 3;
    TerrainUpdateCamera(t, Eye(t, 2 * CHUNK_DIST, -2 * CHUNK_DIST), {}, false);
    // Run until a build task waits in phase 1.
    while (!(t->tasks.m_activeTask == TASK_BUILD && ((BuildTask *)TaskHead(&t->tasks, TASK_BUILD))->phase == 1)) {
        TerrainUpdatePass(t, 1);
    }
    const BuildTask * waiting = (const BuildTask *)TaskHead(&t->tasks, TASK_BUILD);
    const uint32_t x = waiting->x, y = waiting->y, builds = t->tasks.m_queues[TASK_BUILD].m_count;
    ASSERT_TRUE(ChunkMgrGet(&t->m_mgr, x, y)->FlagTest(CHUNK_FLAG_GEOMETRY_PENDING));
    // Far away: the whole view is released, that chunk with it.
    TerrainUpdateCamera(t, Eye(t, 10 * CHUNK_DIST, -10 * CHUNK_DIST), {}, false);
    EXPECT_EQ(nullptr, ChunkMgrGet(&t->m_mgr, x, y));
    EXPECT_LT(t->tasks.m_queues[TASK_BUILD].m_count, builds + 49);
    Drain(t);
    EXPECT_EQ("", ViewProblems(t));
}

// A jump's frame puts in the whole new view at reduced detail, so nothing is bare and
// the frame does not build full detail; the chunks near the camera wait for theirs, which
// the next passes bring. A first view is built at its detail straight away.
TEST(TerrainUpdate, JumpShowsCoarseViewFirst) {
    CTerrainScope t(CreateMap(20, 20, 7));
    t->update.viewRadius = 3;
    const auto near = [&] { return ChunkMgrGet(&t->m_mgr, t->update.cameraChunkX, t->update.cameraChunkY); };
    MoveCamera(t, 4 * CHUNK_DIST + 100, -4 * CHUNK_DIST - 100);
    ASSERT_TRUE(near());
    EXPECT_TRUE(near()->FlagTest(CHUNK_FLAG_MODEL_FULL));

    const MathVec3 eye = Eye(t, 14 * CHUNK_DIST + 100, -14 * CHUNK_DIST - 100);
    TerrainUpdateCamera(t, eye, { eye.x + 100, eye.y, eye.z }, true);
    const MapTileRect view = t->update.view;
    unsigned chunks = 0;
    for (uint32_t y = view.y0; y < view.y1; ++y) {
        for (uint32_t x = view.x0; x < view.x1; ++x, ++chunks) {
            const CChunk * chunk = ChunkMgrGet(&t->m_mgr, x, y);
            ASSERT_TRUE(chunk && chunk->IsBuilt() && chunk->m_model) << x << ", " << y;
            EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_MODEL_FULL)) << x << ", " << y;
        }
    }
    EXPECT_EQ(49u, chunks);
    EXPECT_EQ("", ViewProblems(t));
    EXPECT_TRUE(near()->FlagTest(CHUNK_FLAG_DETAIL_PENDING));
    EXPECT_GT(t->tasks.m_total, 0u);

    Drain(t);
    EXPECT_TRUE(near()->FlagTest(CHUNK_FLAG_MODEL_FULL));
    EXPECT_FALSE(near()->FlagTest(CHUNK_FLAG_DETAIL_PENDING));
    EXPECT_EQ("", ViewProblems(t));
}

// The detail that follows a jump comes in a step at a time: after every pass each chunk
// of the view is drawn and the drawn chunks meet without cracks; the view may move away
// or jump again while the detail is still coming.
TEST(TerrainUpdate, JumpDetailArrivesWithoutCracksAndMayBeReleased) {
    CTerrainScope t(CreateMap(24, 24, 11));
    t->update.viewRadius = 3;
    const auto jump = [&] (float x, float y) {
        const MathVec3 eye = Eye(t, x, y);
        TerrainUpdateCamera(t, eye, { eye.x + 100, eye.y, eye.z }, true);
    };
    // A few explicit steps a pass until the detail is in (or `passes` have run).
    const auto refine = [&] (unsigned passes) {
        for (unsigned pass = 0; pass < passes && t->tasks.m_total; ++pass) {
            TerrainUpdatePass(t, 20);
            const std::string problems = ViewProblems(t, false);
            if (!problems.empty())
                return "pass " + std::to_string(pass) + ":\n" + problems;
        }
        return std::string();
    };
    MoveCamera(t, 4 * CHUNK_DIST + 100, -4 * CHUNK_DIST - 100);
    jump(16 * CHUNK_DIST + 100, -16 * CHUNK_DIST - 100);
    ASSERT_GT(t->tasks.m_total, 0u);
    EXPECT_EQ("", refine(100000));
    EXPECT_EQ(0u, t->tasks.m_total);
    EXPECT_EQ("", ViewProblems(t));

    // Released part-way: by a step of one chunk, by a jump back, and by a jump onto part
    // of a view whose detail is still coming.
    jump(4 * CHUNK_DIST + 100, -4 * CHUNK_DIST - 100);
    EXPECT_EQ("", refine(20));
    MoveCamera(t, 5 * CHUNK_DIST + 100, -4 * CHUNK_DIST - 100);
    EXPECT_EQ("", ViewProblems(t));
    jump(17 * CHUNK_DIST + 100, -17 * CHUNK_DIST - 100);
    EXPECT_EQ("", refine(20));
    jump(5 * CHUNK_DIST + 100, -4 * CHUNK_DIST - 100);
    EXPECT_EQ("", refine(5));
    jump(19 * CHUNK_DIST + 100, -19 * CHUNK_DIST - 100);
    EXPECT_EQ("", refine(100000));
    EXPECT_EQ(0u, t->tasks.m_total);
    EXPECT_EQ("", ViewProblems(t));
    const CChunk * near = ChunkMgrGet(&t->m_mgr, t->update.cameraChunkX, t->update.cameraChunkY);
    ASSERT_TRUE(near);
    EXPECT_TRUE(near->FlagTest(CHUNK_FLAG_MODEL_FULL));
}

TEST(TerrainUpdate, CameraPathsDrawWithoutCracks) {
    struct Path {
        uint32_t seed;
        unsigned quality;
        float    detail;
    };
    const Path paths[] = { { 1, 2, 1 }, { 2, 1, 1 }, { 3, 2, 3 }, { 4, 0, 0.4f } };
    for (const Path & p : paths) {
        CTerrainScope t(CreateMap(14, 12, p.seed));
        TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, p.quality);
        TerrainApplyPrefs(t);
        TerrainSetDetail(t, p.detail);
        t->update.viewRadius = 3;
        CRandom random;
        random.Seed(p.seed);
        float x = 3 * CHUNK_DIST, y = -3 * CHUNK_DIST;
        for (unsigned step = 0; step < 24; ++step) {
            if (step % 8 == 7) {                    // a jump
                x = random.GetFloat() * 14 * CHUNK_DIST;
                y = -random.GetFloat() * 12 * CHUNK_DIST;
            }
            else {
                x += (random.GetFloat() - 0.3f) * 2500;
                y -= (random.GetFloat() - 0.3f) * 2500;
            }
            if (step == 12) {
                t->update.viewRadius = 2;           // the view shrinks, then grows on both sides
                TerrainSetViewScale(2);
            }
            if (step == 18)
                TerrainSetViewScale(1);
            MoveCamera(t, x, y);
            const std::string problems = ViewProblems(t);
            ASSERT_EQ("", problems) << "seed " << p.seed << ", step " << step << " at " << x << ", " << y;
        }
    }
}

// As in play: the camera moves before the work of its last move is done, so chunks leave
// the view while their builds, textures and decimation are under way; requests and
// refreshes of parts of the view, radius, detail and quality changes and ground queries
// (which finish the chunks they read) come in between. Whenever drained, the view is whole.
TEST(TerrainUpdate, CameraPathsWithWorkCutShort) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        CTerrainScope t(CreateMap(16, 14, seed));
        CRandom random;
        random.Seed(seed);
        const auto chance = [&] (float p) { return random.GetFloat() < p; };
        t->update.viewRadius = 3;
        float x = 5 * CHUNK_DIST, y = -5 * CHUNK_DIST;
        for (unsigned step = 0; step < 120; ++step) {
            if (chance(0.05f)) {
                x = random.GetFloat() * 16 * CHUNK_DIST;
                y = -random.GetFloat() * 14 * CHUNK_DIST;
            }
            else {
                x += (random.GetFloat() - 0.5f) * 1500;
                y += (random.GetFloat() - 0.5f) * 1500;
            }
            if (chance(0.03f))
                t->update.viewRadius = 3 + (uint32_t)(random.GetFloat() * 4);
            if (chance(0.03f))
                TerrainSetViewScale(chance(0.5f) ? 2 : 1);
            if (chance(0.03f))
                TerrainSetDetail(t, 0.3f + random.GetFloat() * 3);
            if (chance(0.02f)) {
                TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, (unsigned)(random.GetFloat() * 4.99f));
                TerrainApplyPrefs(t);
            }
            const MapTileRect view = t->update.view;
            const bool viewed = view.x0 < view.x1 && view.y0 < view.y1;
            if (viewed && chance(0.05f)) {
                const uint32_t ax = view.x0 + (uint32_t)(random.GetFloat() * (view.x1 - view.x0 - 0.01f));
                const uint32_t ay = view.y0 + (uint32_t)(random.GetFloat() * (view.y1 - view.y0 - 0.01f));
                TerrainRequestRect(t, { ax, ay, std::min(ax + 2, view.x1), std::min(ay + 2, view.y1) }, chance(0.5f) ? 1 : 3);
            }
            if (viewed && chance(0.05f))
                TerrainRefreshRect(t, view, chance(0.5f) ? 1 : 2);
            TerrainUpdateCamera(t, Eye(t, x, y), {}, chance(0.8f));
            for (unsigned pass = (unsigned)(random.GetFloat() * 3); pass; --pass)
                TerrainUpdatePass(t, chance(0.5f) ? 1 : 0);
            if (chance(0.2f)) {
                float z;
                TerrainQueryAltitudeLod(t, { x + 500, y - 300, 50 }, &z);
                TArray<MathVec3> line;
                TerrainQueryLine(t, { x - 3000, y, 0 }, { x + 3000, y - 2000, 0 }, &line);
            }
            if (step % 10 == 9) {
                Drain(t);
                ASSERT_EQ("", ViewProblems(t)) << "seed " << seed << ", step " << step << " at " << x << ", " << y;
            }
        }
    }
}

TEST(TerrainUpdate, RenderCollectsVisibleModels) {
    CTerrainScope t(CreateMap(8, 8, 6));
    t->update.viewRadius = 3;
    MoveCamera(t, 4 * CHUNK_DIST, -4 * CHUNK_DIST);
    MapVisSetAllVisible();                      // as on a new map's first frame
    TArray<GrModelHandle *> models;
    TerrainRender(t, 0, &models);
    EXPECT_EQ(49u, models.Count());
    TerrainToggleChunkBorders(t);
    models.SetCount(0);
    TerrainRender(t, 0, &models);
    EXPECT_EQ(98u, models.Count());             // each with its border walls
    TerrainToggleChunkBorders(t);
    models.SetCount(0);
    TerrainRender(t, 0, &models);
    EXPECT_EQ(49u, models.Count());

    // The walls: green along each chunk's left and top lines, and blue along the middle
    // line of a chunk one in from a border that touches none itself.
    struct WallCase {
        uint32_t gx, gy, x, y;
        bool     blue;
    };
    const WallCase walls[] = {
        { 2, 2, 0, 0, false }, { 2, 2, 1, 1, false },          // every chunk on a border
        { 2, 3, 0, 1, true },                                   // the middle row only
        { 4, 4, 1, 0, true }, { 4, 4, 0, 2, true }, { 4, 4, 2, 2, true }, { 4, 4, 3, 3, false },
        { 5, 5, 2, 2, false },                                  // two in from every border
    };
    for (const WallCase & c : walls) {
        CTerrainScope map(CreateMap(c.gx, c.gy, 6));
        map->update.viewRadius = 3;
        MoveCamera(map, c.gx * CHUNK_DIST / 2, -(c.gy * CHUNK_DIST / 2));
        TerrainToggleChunkBorders(map);
        models.SetCount(0);
        TerrainRender(map, 0, &models);
        const CChunk * chunk = ChunkMgrGet(&map->m_mgr, c.x, c.y);
        ASSERT_TRUE(chunk && chunk->m_debugModel);
        EXPECT_EQ(c.blue ? 2u : 1u, IGrModelFromHandle(chunk->m_debugModel)->m_submodel.Count())
            << "chunk " << c.x << "," << c.y << " of " << c.gx << " x " << c.gy;
    }
}
