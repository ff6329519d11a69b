// The per-frame terrain update: the camera keeps a square of chunks around it alive;
// chunks that enter it are requested (their work queued), those that leave are
// released; each frame runs queued work until its budget is spent and installs the
// results of a request together, when its last task is done. Also the render
// collection and the terrain preferences. Game thread.
#include <chrono>
#include <cmath>
#include <cstring>
#include "engine/map/terrain/trnlocal.h"
#include "engine/map/mapvis.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"

namespace ITerrain {

namespace {

// REBUILD makes RequestChunks mark heights dirty, so that the build computes box errors and peaks
// anew; in RefreshChunks it queues full-detail chunks for building again. RELIGHT adds a light
// task in both.
const uint32_t REQUEST_REBUILD = 0x1;
const uint32_t REQUEST_RELIGHT = 0x2;
const uint32_t BOOST_NORMAL = 3;
const uint32_t BOOST_DETAIL = 10;
// Besides being a budget, this value marks a jump: TerrainUpdatePass and TerrainRunUntilReady
// compare update.boost with it, so no other boost may equal it.
const uint32_t BOOST_JUMP = 5000;
const float    HALF_CHUNK = CHUNK_DIST / 2;
const float    JUMP_DISTANCE_SQ = HALF_CHUNK * HALF_CHUNK;        // 2359296
// Indexed by the budget setting and multiplied by ALLOWANCE_PER_BUDGET in a pass: 3000 gives an
// allowance of 3000000, enough for 3000 steps of cost 1000. The last entry equals
// BUDGET_UNLIMITED, which also switches the time slice off.
const uint32_t s_budgets[MAP_TERRAIN_BUDGETS] = { 3000, 5000, 5000000 };
const uint32_t BUDGET_UNLIMITED = 5000000;
// The budget's units are counted, not timed: a view's worth of them can take far longer
// than a frame. A frame's pass therefore also stops starting steps after this long.
const std::chrono::microseconds FRAME_SLICE(6000);
const uint32_t DRAIN_BUDGET = 5000;
// What ReleaseChunks gives a decimation that it has to carry on outside a pass; it is already in
// cost units, not multiplied like a budget.
const int64_t  RELEASE_ALLOWANCE = 5000000;
const int64_t  ALLOWANCE_PER_BUDGET = 1000;
const uint32_t COST_FULL = 1000;
const uint32_t COST_REDUCED = 120;
const uint32_t COST_DIRTY_FULL = 1000, COST_DIRTY_REDUCED = 970;
const uint32_t COST_CLEAN_FULL = 130, COST_CLEAN_REDUCED = 100;
const uint32_t COST_PREDECIMATE = 45;
const uint32_t COST_LIGHT = 1000;
const uint32_t COST_TEXTURE_FINISH = 100;
const unsigned FULL_INDEXES = 6 * CHUNK_SIZE * CHUNK_SIZE;
const uint32_t MODEL_LAYER = 5;
const uint32_t VIS_LEVEL = 4;
// The camera's chunk is bit 12 of row 12 in the visibility rows, so TerrainRender can look up 25 x
// 25 chunks around it.
const int32_t  VIS_CENTRE = 12;
const int32_t  CELL_LIMIT = 1 << 20;            // cells far beyond any map: the camera is just away

// Texture phases: 0 start, 1..4 the texture manager's steps, 5 the material.
const uint32_t TEXTURE_PHASE_START = 0;
const uint32_t TEXTURE_PHASE_FINISH = 5;

struct Prefs {
    uint32_t reflections = 1;
    uint32_t texQuality = 2;
};
Prefs    s_prefs;
uint32_t s_viewMultiplier = 1;

// The time slice of the frame's pass under way; its first step always runs, so every
// pass makes progress however slow the machine.
struct FrameSlice {
    // While this is off, TerrainAfford counts costs alone and does not read the clock.
    bool                                  on;
    bool                                  stepped;
    std::chrono::steady_clock::time_point end;
};
FrameSlice s_slice;

// Turns the slice off again on every return path of the pass, so that steps run outside a pass,
// such as the decimation that ReleaseChunks carries on, are not stopped by an old deadline.
struct FrameSliceScope {
    explicit FrameSliceScope (bool on) {
        s_slice = { on, false, on ? std::chrono::steady_clock::now() + FRAME_SLICE : std::chrono::steady_clock::time_point() };
    }
    ~FrameSliceScope () {
        s_slice.on = false;
    }
};

int32_t FloorCell (float value) {
    // The comparison is negated so that NaN also ends at the lower limit. Both limits are applied
    // before the cast, because converting a float outside the int32_t range is undefined.
    const float cell = floorf(value);
    if (!(cell > -CELL_LIMIT))
        return -CELL_LIMIT;
    return cell < CELL_LIMIT ? (int32_t)cell : CELL_LIMIT;
}

// Rounds toward minus infinity, where plain division rounds toward zero: -1 gives -1 and -3 gives
// -2. With -1 / 2 = 0, a camera just outside the map's edge would count as standing in chunk 0.
int32_t FloorDiv2 (int32_t value) {
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}

bool RectEmpty (const MapTileRect & r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

CChunk * ChunkAt (CTerrain * terrain, uint32_t x, uint32_t y) {
    return ChunkMgrGet(&terrain->m_mgr, x, y);
}

// A record's own coordinate is set only when it is built: the caller's is used.
void QueueChunk (CTerrain * terrain, uint32_t x, uint32_t y, bool light) {
    CTaskQueues & tasks = terrain->tasks;
    // All tasks of one request carry the same key. TerrainUpdatePass installs results when the
    // active key changes, which is what makes a request's chunks appear together.
    const uint32_t key = terrain->update.requestCounter;
    TaskAdd(&tasks, TASK_BUILD, key, x, y);
    TaskAdd(&tasks, TASK_PREDECIMATE, key, x, y);
    TaskAdd(&tasks, TASK_TEXTURE, key, x, y);
    if (light)
        TaskAdd(&tasks, TASK_LIGHT, key, x, y);
}

// Creates the records that do not exist yet and queues their work under the current
// requestCounter; callers raise the counter first to start a new request. Compare RefreshChunks,
// which leaves unbuilt chunks alone.
void RequestChunks (CTerrain * terrain, const MapTileRect & rect, uint32_t requestFlags) {
    bool any = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            CChunk * chunk = ChunkMgrGetOrCreate(&terrain->m_mgr, x, y);
            // A chunk still waiting for its build keeps the tasks it has; queueing it again would
            // build it twice.
            if (chunk->FlagTest(CHUNK_FLAG_QUEUED_BUILD))
                continue;
            chunk->FlagSet(CHUNK_FLAG_QUEUED_BUILD | CHUNK_FLAG_QUEUED_PREDECIMATE | CHUNK_FLAG_QUEUED_TEXTURE);
            if (requestFlags & REQUEST_REBUILD)
                chunk->FlagSet(CHUNK_FLAG_HEIGHTS_DIRTY);
            if (requestFlags & REQUEST_RELIGHT)
                chunk->FlagSet(CHUNK_FLAG_QUEUED_LIGHT);
            QueueChunk(terrain, x, y, (requestFlags & REQUEST_RELIGHT) != 0);
            any = true;
        }
    }
    // One decimation serves the whole request, however many chunks it has, and none is queued when
    // every chunk was skipped.
    if (any)
        TaskAddDecimate(&terrain->tasks, TASK_DECIMATE, terrain->update.requestCounter);
}

// Queues new work for chunks already built, without creating any. A full-detail chunk is built
// again when REBUILD is set and no build is waiting; otherwise a chunk gets a texture task, unless
// one is queued already.
void RefreshChunks (CTerrain * terrain, const MapTileRect & rect, uint32_t requestFlags) {
    CTaskQueues & tasks = terrain->tasks;
    const uint32_t key = terrain->update.requestCounter;
    bool anyBuild = false;
    CChunkIter iter;
    ChunkMgrBeginRect(&terrain->m_mgr, rect, &iter);
    CChunk * chunk;
    while (iter.Next(&chunk)) {
        if (!chunk || !chunk->IsBuilt())
            continue;
        if (requestFlags & REQUEST_RELIGHT) {
            chunk->FlagSet(CHUNK_FLAG_QUEUED_LIGHT);
            TaskAdd(&tasks, TASK_LIGHT, key, chunk->m_x, chunk->m_y);
        }
        if ((requestFlags & REQUEST_REBUILD) && chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)
            && !chunk->FlagTest(CHUNK_FLAG_QUEUED_BUILD)) {
            chunk->FlagSet(CHUNK_FLAG_QUEUED_BUILD | CHUNK_FLAG_QUEUED_PREDECIMATE | CHUNK_FLAG_QUEUED_TEXTURE);
            QueueChunk(terrain, chunk->m_x, chunk->m_y, false);
            anyBuild = true;
        }
        else if (!chunk->FlagTest(CHUNK_FLAG_QUEUED_TEXTURE)) {
            chunk->FlagSet(CHUNK_FLAG_QUEUED_TEXTURE);
            TaskAdd(&tasks, TASK_TEXTURE, key, chunk->m_x, chunk->m_y);
        }
    }
    if (anyBuild)
        TaskAddDecimate(&tasks, TASK_DECIMATE, key);
}

bool RunDecimate (CTerrain * terrain, int64_t * allowance);

void ReleaseChunks (CTerrain * terrain, const MapTileRect & rect) {
    if (RectEmpty(rect))
        return;
    CUpdate & update = terrain->update;
    CTaskQueues & tasks = terrain->tasks;
    // A decimation keeps its progress in lists of the update state that are cleared only when it
    // ends, so one under way is carried on before any chunk is destroyed.
    if (tasks.m_activeTask == TASK_DECIMATE) {
        int64_t allowance = RELEASE_ALLOWANCE;
        RunDecimate(terrain, &allowance);
    }
    // The cached coordinate goes back to -1, which is no grid position, so that a chunk created
    // later at the same place is not taken for the one released here.
    if (update.cachedX >= (int32_t)rect.x0 && update.cachedX < (int32_t)rect.x1 && update.cachedY >= (int32_t)rect.y0
        && update.cachedY < (int32_t)rect.y1)
        update.cachedX = update.cachedY = -1;
    TerrainTexForgetCornerCodes(&terrain->tex, rect);
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            CChunk * chunk = ChunkAt(terrain, x, y);
            if (!chunk)
                continue;
            // This flag stands between the two phases of RunBuild. Phase 0 has already cleared
            // QUEUED_BUILD, so the loop below would not remove the task; it is the one under way,
            // at the head of its queue, and is popped there.
            if (chunk->FlagTest(CHUNK_FLAG_GEOMETRY_PENDING)) {
                TaskPopHead(&tasks, TASK_BUILD);
                chunk->FlagClear(CHUNK_FLAG_GEOMETRY_PENDING);
            }
            else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
                // A half-made texture is dropped in the same way, together with the images the
                // texture manager holds for it.
                TaskPopHead(&tasks, TASK_TEXTURE);
                TerrainTexFreeImages(&terrain->tex);
                chunk->FlagClear(CHUNK_FLAG_TEXTURING);
            }
            static const struct { uint32_t flag, type; } s_queued[] = {
                { CHUNK_FLAG_QUEUED_BUILD, TASK_BUILD },
                { CHUNK_FLAG_QUEUED_PREDECIMATE, TASK_PREDECIMATE },
                { CHUNK_FLAG_QUEUED_LIGHT, TASK_LIGHT },
                { CHUNK_FLAG_QUEUED_TEXTURE, TASK_TEXTURE },
            };
            // Each queued flag stands for a task that names this chunk by coordinate. The tasks
            // must go before the record does, since RunBuild asserts that the chunk of its task
            // exists.
            for (const auto & queued : s_queued) {
                if (chunk->FlagTest(queued.flag))
                    TaskRemoveChunk(&tasks, queued.type, x, y);
                chunk->FlagClear(queued.flag);
            }
            if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
                TArray<ChunkCoord> & list = update.installList;
                unsigned at = 0;
                while (at < list.Count() && (list[at].x != x || list[at].y != y))
                    ++at;
                ASSERT(at < list.Count() && "ptr != term");
                // The last entry fills the gap, so the list's order changes; InstallAll handles
                // each entry on its own and does not depend on order. An entry left behind would
                // make InstallAll look up a destroyed chunk.
                list[at] = list[list.Count() - 1];
                list.SetCount(list.Count() - 1);
            }
            // Neighbours are unlinked while the record still exists, so that none keeps a link to
            // a destroyed chunk.
            ChunkUnlinkNeighbours(chunk);
            ChunkMgrDestroy(&terrain->m_mgr, x, y);
        }
    }
}

// The rectangles of a minus b (b within a's rows and columns or not at all).
void ForEachOutside (const MapTileRect & a, const MapTileRect & b, void (* proc) (CTerrain *, const MapTileRect &),
    CTerrain * terrain) {
    if (RectEmpty(a))
        return;
    // The overlap of a and b, which may come out empty or inverted when they do not touch; then
    // the whole of a is passed on.
    const MapTileRect i = { b.x0 > a.x0 ? b.x0 : a.x0, b.y0 > a.y0 ? b.y0 : a.y0, b.x1 < a.x1 ? b.x1 : a.x1,
        b.y1 < a.y1 ? b.y1 : a.y1 };
    if (RectEmpty(b) || RectEmpty(i)) {
        proc(terrain, a);
        return;
    }
    // The four parts never overlap, so no chunk is handled twice. For a = (0,0)-(5,5) and b =
    // (1,1)-(6,6) the overlap is (1,1)-(5,5): left gives 5 chunks, above gives 4, and right and
    // below are empty. That is 9, or 25 less the 16 shared.
    const MapTileRect parts[4] = {
        { a.x0, a.y0, i.x0, a.y1 },             // left of the overlap, every row
        { i.x1, a.y0, a.x1, a.y1 },             // right of it
        { i.x0, a.y0, i.x1, i.y0 },             // above it
        { i.x0, i.y1, i.x1, a.y1 },             // below it
    };
    for (const MapTileRect & part : parts) {
        if (!RectEmpty(part))
            proc(terrain, part);
    }
}

void ReleaseProc (CTerrain * terrain, const MapTileRect & rect) {
    ReleaseChunks(terrain, rect);
}

// Chunks that enter the view are requested without flags, so this marks no heights dirty and
// queues no light task.
void RequestProc (CTerrain * terrain, const MapTileRect & rect) {
    RequestChunks(terrain, rect, 0);
}

// Releases exactly the chunks of the old view outside the new one and requests those
// of the new view outside the old, whatever the two rectangles are.
void UpdateViewRect (CTerrain * terrain, int32_t cx, int32_t cy) {
    CUpdate & update = terrain->update;
    // The product is taken in 64 bits so that a large multiplier cannot wrap before the limit is
    // applied.
    const uint64_t radius = update.viewRadius * (uint64_t)s_viewMultiplier;
    const int64_t a = (int64_t)(radius < UPDATE_VIEW_CHUNKS_MAX ? radius : UPDATE_VIEW_CHUNKS_MAX);
    const int64_t gx = terrain->gridDims.x, gy = terrain->gridDims.y;
    // Signed 64-bit arithmetic lets the camera stand outside the grid. With cx = 1 and a = 3 on a
    // 64-chunk grid, the columns are 0 to 4 (x1 = 5); with cx = -10, x1 is -6 and the view is
    // empty.
    const int64_t x0 = cx - a > 0 ? cx - a : 0, y0 = cy - a > 0 ? cy - a : 0;
    const int64_t x1 = cx + a + 1 < gx ? cx + a + 1 : gx, y1 = cy + a + 1 < gy ? cy + a + 1 : gy;
    // An empty view is always stored as zeros, so that the memcmp below finds two empty views
    // equal wherever the camera is.
    MapTileRect next = {};
    if (x0 < x1 && y0 < y1)
        next = { (uint32_t)x0, (uint32_t)y0, (uint32_t)x1, (uint32_t)y1 };
    // A copy, since update.view stays the old rectangle until both the releases and the requests
    // are done.
    const MapTileRect old = update.view;
    if (!memcmp(&next, &old, sizeof(next)))
        return;
    ForEachOutside(old, next, ReleaseProc, terrain);
    ForEachOutside(next, old, RequestProc, terrain);
    update.view = next;
}

//===========================================================================
// Tasks
//===========================================================================
bool RunBuild (CTerrain * terrain, int64_t * allowance) {
    CUpdate & update = terrain->update;
    // Runs one phase of the head task per call. Each phase pays before it does anything, so a
    // false return leaves the task as it was and a later pass takes it up at the same phase.
    BuildTask * task = (BuildTask *)TaskHead(&terrain->tasks, TASK_BUILD);
    ASSERT(task);
    CChunk * chunk = ChunkAt(terrain, task->x, task->y);
    ASSERT(chunk);
    const bool full = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);
    switch (task->phase) {
        case 0: {
            if (!TerrainAfford(allowance, full ? COST_FULL : COST_REDUCED))
                return false;
            // First build only. Position, neighbour links and corner heights are filled in before
            // the level is evaluated, because the evaluation works on this record.
            if (!chunk->IsBuilt()) {
                ChunkSetPosition(chunk, task->x, task->y, terrain->mapRect);
                ChunkLinkNeighbours(&terrain->m_mgr, task->x, task->y);
                const uint32_t vx = CHUNK_SIZE * task->x, vy = CHUNK_SIZE * task->y;
                const float corners[4] = { TerrainHeightAt(terrain, vx, vy), TerrainHeightAt(terrain, vx + CHUNK_SIZE, vy),
                    TerrainHeightAt(terrain, vx, vy + CHUNK_SIZE), TerrainHeightAt(terrain, vx + CHUNK_SIZE, vy + CHUNK_SIZE) };
                ChunkSetCorners(chunk, corners);
                uint32_t changes;
                ChunkEvaluateLevel(chunk, terrain, update.eye, &changes);
                // A jump's view comes coarse first: its detail follows, evaluated again
                // once the coarse view is in.
                if (update.flags & UPDATE_FLAG_COARSE)
                    ChunkHoldCoarse(chunk);
                chunk->FlagSet(CHUNK_FLAG_BUILT);
            }
            // The flag is tested again instead of using `full`: the evaluation above, or
            // ChunkHoldCoarse, may have changed the level since `full` was read. The cost already
            // paid stays that of the earlier level.
            if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL))
                ChunkBuildFullVertices(&update, terrain, task->x, task->y);
            else
                ChunkBuildGridVertices(&update, terrain, task->x, task->y);
            // From here GEOMETRY_PENDING stands for the task in place of QUEUED_BUILD.
            // ReleaseChunks relies on this exchange, and a request arriving between the phases can
            // queue the chunk again.
            chunk->FlagClear(CHUNK_FLAG_QUEUED_BUILD);
            chunk->FlagSet(CHUNK_FLAG_GEOMETRY_PENDING);
            task->phase = 1;
            return true;
        }
        case 1: {
            const bool dirty = chunk->FlagTest(CHUNK_FLAG_HEIGHTS_DIRTY);
            // Dirty heights cost far more, since box errors and peaks are computed in this same
            // step: 1000 against 130 at full detail, 970 against 100 at reduced detail.
            const uint32_t cost = dirty ? (full ? COST_DIRTY_FULL : COST_DIRTY_REDUCED)
                : (full ? COST_CLEAN_FULL : COST_CLEAN_REDUCED);
            if (!TerrainAfford(allowance, cost))
                return false;
            ASSERT(chunk->IsBuilt() && "ChunkIsBuilt(chunk)");
            if (dirty) {
                TerrainComputeBoxErrors(terrain, task->x, task->y);
                ChunkComputePeaks(terrain, task->x, task->y);
                chunk->FlagClear(CHUNK_FLAG_HEIGHTS_DIRTY);
            }
            HGrGeoset geoset;
            if (full) {
                // The level may have changed since phase 0 built the other form.
                if (!update.fullVertices)
                    ChunkBuildFullVertices(&update, terrain, task->x, task->y);
                // Full detail gives each quad four vertices of its own and two triangles. Quad 2
                // starts at vertex 8 and gets the indices 8, 9, 10 and 10, 9, 11.
                uint16_t * indices = (uint16_t *)MemAlloc(FULL_INDEXES * sizeof(uint16_t), 0, __FILE__, __LINE__);
                for (unsigned quad = 0; quad < CHUNK_SIZE * CHUNK_SIZE; ++quad) {
                    const uint16_t v = (uint16_t)(4 * quad);
                    const uint16_t six[6] = { v, (uint16_t)(v + 1), (uint16_t)(v + 2), (uint16_t)(v + 2),
                        (uint16_t)(v + 1), (uint16_t)(v + 3) };
                    memcpy(indices + 6 * quad, six, sizeof(six));
                }
                geoset = GrGeosetCreate(UPDATE_FULL_VERTICES, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(4),
                    update.fullVertices, FULL_INDEXES, indices, GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
                // The transfer flags hand both arrays to the geoset. The pointer must be cleared,
                // or TerrainUpdateDestroy would free the vertices a second time.
                update.fullVertices = nullptr;
            }
            else {
                // The reduced form is built again because gridVertices is one buffer shared by all
                // chunks. For the same reason it is passed without a transfer flag. The geoset
                // starts without indices; Install sets them from m_indexBuffer.
                ChunkBuildGridVertices(&update, terrain, task->x, task->y);
                geoset = GrGeosetCreate(TRI_VERTICES, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1),
                    update.gridVertices, 0, nullptr, 0);
            }
            ChunkSetPendingGeoset(chunk, geoset);
            HandleCloseSafe((HHandle)geoset);
            chunk->FlagClear(CHUNK_FLAG_GEOMETRY_PENDING);
            chunk->FlagSet(CHUNK_FLAG_REBUILT);
            // The new geometry is not drawn yet. It stays in m_pendingGeoset until InstallAll
            // reaches this chunk.
            UpdateListAdd(terrain, chunk, CHUNK_FLAG_AWAITING_INSTALL);
            TaskPopHead(&terrain->tasks, TASK_BUILD);
            return true;
        }
        default:
            ErrAssert("No valid case for switch variable 'task->phase'", __FILE__, __LINE__);
    }
    return false;
}

// The task is paid for and popped even when its chunk is missing or not built, so that it cannot
// block the queue.
bool RunPredecimate (CTerrain * terrain, int64_t * allowance) {
    const TaskChunk * task = (const TaskChunk *)TaskHead(&terrain->tasks, TASK_PREDECIMATE);
    ASSERT(task);
    if (!TerrainAfford(allowance, COST_PREDECIMATE))
        return false;
    if (CChunk * chunk = ChunkAt(terrain, task->x, task->y)) {
        chunk->FlagClear(CHUNK_FLAG_QUEUED_PREDECIMATE);
        if (chunk->IsBuilt())
            ChunkBoxPass(terrain, chunk, terrain->update.eye);
    }
    TaskPopHead(&terrain->tasks, TASK_PREDECIMATE);
    return true;
}

// Goes through triangulating, stitching and modelling in one call for as long as the allowance
// lasts. The phase is kept in the task, so a false return resumes at the stage that ran out.
bool RunDecimate (CTerrain * terrain, int64_t * allowance) {
    DecimateTask * task = (DecimateTask *)TaskHead(&terrain->tasks, TASK_DECIMATE);
    ASSERT(task);
    for (;;) {
        switch (task->phase) {
            case 0:
                if (!TerrainDecimateTriangulate(terrain, allowance))
                    return false;
                // With no edge requests there is nothing to stitch, and modelling follows
                // directly.
                task->phase = terrain->update.edgeRequests.Count() ? 1 : 2;
                break;
            case 1:
                if (!TerrainDecimateStitch(terrain, allowance))
                    return false;
                task->phase = 2;
                break;
            case 2: {
                if (!TerrainDecimateModel(terrain, allowance))
                    return false;
                CUpdate & update = terrain->update;
                // The lists and progress counters are shared by all decimations and must be
                // emptied before the next begins. They are left alone on the false returns above,
                // because the resumed stage needs them.
                update.triangulationList.Clear();
                update.edgeRequests.Clear();
                update.modelingList.Clear();
                memset(update.progress, 0, sizeof(update.progress));
                TaskPopHead(&terrain->tasks, TASK_DECIMATE);
                return true;
            }
            default:
                ErrAssert("No valid case for switch variable 'phase'", __FILE__, __LINE__);
        }
    }
}

bool RunLight (CTerrain * terrain, int64_t * allowance) {
    const TaskChunk * task = (const TaskChunk *)TaskHead(&terrain->tasks, TASK_LIGHT);
    ASSERT(task);
    if (!TerrainAfford(allowance, COST_LIGHT))
        return false;
    CChunk * chunk = ChunkAt(terrain, task->x, task->y);
    if (chunk && chunk->IsBuilt()) {
        chunk->FlagClear(CHUNK_FLAG_QUEUED_LIGHT);
        chunk->FlagSet(CHUNK_FLAG_LIGHTING);
        const uint32_t vx = CHUNK_SIZE * task->x, vy = CHUNK_SIZE * task->y;
        // The rectangle's end is exclusive, so the extra 1 takes in the vertices on the far edges,
        // which a chunk shares with its neighbours.
        TerrainComputeIntensity(terrain, { vx, vy, vx + CHUNK_SIZE + 1, vy + CHUNK_SIZE + 1 });
        chunk->FlagClear(CHUNK_FLAG_LIGHTING);
    }
    TaskPopHead(&terrain->tasks, TASK_LIGHT);
    return true;
}

// Only passes the head task on: the phases, the cost and the end of the task are all left to the
// texture manager.
bool RunTexture (CTerrain * terrain, int64_t * allowance) {
    return TerrainTexRunTask(terrain, (TextureTask *)TaskHead(&terrain->tasks, TASK_TEXTURE), allowance);
}

// Clears the handle after closing it, so that a member can be closed here and again later without
// releasing the same object twice.
template <class H>
void Close (H ** handle) {
    HandleCloseSafe((HHandle)*handle);
    *handle = nullptr;
}

// Moves pending parts into the model on view. A part of the same detail form as the model is
// swapped in place. A change of form needs a new model, made once both geometry and material of
// that form are there; until then the parts stay pending and the old model goes on being drawn.
void Install (CTerrain * terrain, CChunk * chunk) {
    ASSERT(chunk && chunk->IsBuilt() && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)
        && "ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)");
    const bool modelFull = chunk->FlagTest(CHUNK_FLAG_MODEL_FULL);
    bool newModel = false;
    if (chunk->m_pendingGeoset) {
        Close(&chunk->m_debugModel);
        if (chunk->m_model && chunk->FlagTest(CHUNK_FLAG_GEOSET_FULL) == modelFull) {
            // The model gets the new geoset before the chunk's handle to the old one is closed, so
            // it does not lose its geometry in between. The material below follows the same order.
            GrModelSetSubmodelGeoset(chunk->m_model, 0, chunk->m_pendingGeoset);
            Close(&chunk->m_geoset);
            chunk->m_geoset = chunk->m_pendingGeoset;
            chunk->m_pendingGeoset = nullptr;
        }
        else
            newModel = true;
    }
    if (chunk->m_pendingMaterial) {
        if (chunk->m_model && chunk->FlagTest(CHUNK_FLAG_MATERIAL_FULL) == modelFull) {
            GrModelSetSubmodelMaterial(chunk->m_model, 0, chunk->m_pendingMaterial);
            Close(&chunk->m_material);
            chunk->m_material = chunk->m_pendingMaterial;
            chunk->m_pendingMaterial = nullptr;
        }
        else
            newModel = true;
    }
    // Geometry and material must be of the same form. If one is missing or belongs to the other
    // form, nothing is replaced and a later Install tries again.
    if (newModel && chunk->m_pendingGeoset && chunk->m_pendingMaterial
        && chunk->FlagTest(CHUNK_FLAG_GEOSET_FULL) == chunk->FlagTest(CHUNK_FLAG_MATERIAL_FULL)) {
        Close(&chunk->m_geoset);
        Close(&chunk->m_material);
        Close(&chunk->m_model);
        chunk->m_geoset = chunk->m_pendingGeoset;
        chunk->m_material = chunk->m_pendingMaterial;
        chunk->m_pendingGeoset = nullptr;
        chunk->m_pendingMaterial = nullptr;
        chunk->m_model = GrModelCreate(1, &chunk->m_geoset, &chunk->m_material, nullptr, nullptr);
        if (chunk->m_model) {
            // The model takes its transform from the stack, so an identity is pushed to keep
            // whatever world transform is current out of it, and popped to restore the caller's
            // state.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(chunk->m_model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            GrModelSetLayer(chunk->m_model, MODEL_LAYER);
        }
        if (chunk->FlagTest(CHUNK_FLAG_GEOSET_FULL))
            chunk->FlagSet(CHUNK_FLAG_MODEL_FULL);
        else
            chunk->FlagClear(CHUNK_FLAG_MODEL_FULL);
    }
    if (uint16_t * indices = chunk->m_indexBuffer.indices) {
        // A geometry still waiting for its material takes the list with it.
        HGrGeoset target = chunk->m_geoset ? chunk->m_geoset : chunk->m_pendingGeoset;
        // The decimated index list belongs to the reduced form. If the chunk has since gone to
        // full detail, still shows a full model or has no geometry at all, the list is freed
        // instead.
        if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) || chunk->FlagTest(CHUNK_FLAG_MODEL_FULL) || !target)
            MemFree(indices);
        else {
            GrGeosetSetIndices(target, chunk->m_indexBuffer.indexCount, indices, chunk->m_indexBuffer.vertexCount,
                GR_GEOSET_TRANSFER_INDICES);
            chunk->m_triangleCount = chunk->m_indexBuffer.indexCount / 3;
        }
        // Both branches gave the index array away, so the record is cleared to keep it from being
        // freed or handed over twice.
        chunk->m_indexBuffer = {};
    }
    // DETAIL_PENDING ends here, at the install and not at the build; until then
    // TerrainUpdateCamera sees it on chunks near the eye and raises the boost.
    chunk->FlagClear(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_DETAIL_PENDING);
    if (chunk->m_model && terrain->tex.displayMode == 1) {
        const float gx = (float)terrain->gridDims.x, gy = (float)terrain->gridDims.y;
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // Places the chunk within a texture spanning the whole grid, moved back by 1/64 of a
        // chunk. On a grid 64 wide, chunk 3 starts at 3/64 - 1/4096 = 191/4096 and is scaled by
        // 1/64.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, { chunk->m_x / gx - 1 / (64 * gx), chunk->m_y / gy - 1 / (64 * gy), 0 });
        GrTransformScaleVector(GR_TRANSFORM_TEXTURE, { 1 / gx, 1 / gy, 0 });
        GrModelSetTextureTransform(chunk->m_model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

void InstallAll (CTerrain * terrain) {
    CUpdate & update = terrain->update;
    // Install asserts that the chunk exists, which holds because ReleaseChunks takes a chunk off
    // this list before destroying it.
    for (unsigned k = 0; k < update.installList.Count(); ++k)
        Install(terrain, ChunkAt(terrain, update.installList[k].x, update.installList[k].y));
    update.installList.Clear();
}

} // namespace

//===========================================================================
// The update state
//===========================================================================
CUpdate::CUpdate () {
    installList.SetGrowth(32);
    modelingList.SetGrowth(32);
    edgeRequests.SetGrowth(21);
    triangulationList.SetGrowth(32);
    memset(gridVertices, 0, sizeof(gridVertices));
}

// Limits the distance while it is still a float, so that a huge one converts safely, then rounds
// to whole chunks: 10000 / 3072 is about 3.3 and gives 3, if the limits allow it. UpdateViewRect
// uses the new radius when the camera next enters another chunk.
void TerrainUpdateSetViewDistance (CUpdate * update, float distance) {
    ASSERT(distance >= 0 && distance <= 3.4e38f);
    const float chunks = MathMinFloat(distance / CHUNK_DIST, (float)UPDATE_VIEW_RADIUS_MAX);
    const uint32_t radius = MathRoundToUnsigned(chunks);
    update->viewRadius = radius > UPDATE_VIEW_RADIUS_MIN ? radius : UPDATE_VIEW_RADIUS_MIN;
}

void TerrainUpdateDestroy (CTerrain * terrain) {
    CUpdate & update = terrain->update;
    // Vertices are still held here when a full-detail build stopped after phase 0.
    MemFree(update.fullVertices);
    update.fullVertices = nullptr;
    update.installList.Clear();
    update.modelingList.Clear();
    update.edgeRequests.Clear();
    update.triangulationList.Clear();
}

void TerrainUpdatePass (CTerrain * terrain, uint32_t budget) {
    CUpdate & update = terrain->update;
    CTaskQueues & tasks = terrain->tasks;
    if (update.flags & UPDATE_FLAG_PAUSED)
        return;
    // With empty queues a moved camera may still call for other levels. The evaluation can queue
    // that work; if it does not, the pass is over.
    if (!tasks.m_total && (update.flags & UPDATE_FLAG_EVALUATE)) {
        TerrainEvaluateLevels(terrain, update.eye, update.view);
        if (!tasks.m_total)
            return;
    }
    // A budget of 0 means the frame's own pass, which takes the larger of setting and boost. With
    // a setting of 3000, the boosts 3 and 10 change nothing and a jump's 5000 wins.
    const uint32_t units = budget ? budget : (update.budget > update.boost ? update.budget : update.boost);
    const bool jumped = update.boost == BOOST_JUMP;
    // The product needs 64 bits: 1000 x 5000000 is 5000000000.
    int64_t allowance = ALLOWANCE_PER_BUDGET * units;
    // A jump's boost lasts for one pass and drops straight to 3. Smaller ones fall by one a pass
    // until they reach 3, unless TerrainUpdateCamera sets the boost anew.
    update.boost = jumped ? BOOST_NORMAL : update.boost > BOOST_NORMAL + 1 ? update.boost - 1 : BOOST_NORMAL;
    if (allowance <= 0)
        return;
    // Explicit budgets (draining, waiting for a chunk), the unlimited setting and the
    // frame of a jump run their whole allowance: a jump's new view, all released at
    // once, is built whole (coarse) in its frame rather than left bare (and its ground
    // cover unlit) for many.
    const FrameSliceScope slice(!budget && !jumped && units < BUDGET_UNLIMITED);
    for (;;) {
        const uint32_t key = TaskActiveKey(&tasks);
        // A changed key means that the last task of the previous request is done, so its results
        // go in before any work of the next request starts. Levels are evaluated after that, on
        // the installed state.
        if (key != update.installedKey) {
            InstallAll(terrain);
            update.installedKey = key;
            if (update.flags & UPDATE_FLAG_EVALUATE)
                TerrainEvaluateLevels(terrain, update.eye, update.view);
        }
        bool ran = false;
        switch (tasks.m_activeTask) {
            case TASK_BUILD:       ran = RunBuild(terrain, &allowance); break;
            case TASK_PREDECIMATE: ran = RunPredecimate(terrain, &allowance); break;
            case TASK_DECIMATE:    ran = RunDecimate(terrain, &allowance); break;
            case TASK_LIGHT:       ran = RunLight(terrain, &allowance); break;
            case TASK_TEXTURE:     ran = RunTexture(terrain, &allowance); break;
            case TASK_NONE:        return;
            default:               ErrAssert("No valid case for switch variable 'taskType'", __FILE__, __LINE__);
        }
        // The next step did not fit into the allowance or the time slice. Its task stays at the
        // head for the next pass.
        if (!ran)
            return;
        if (!tasks.m_total) {
            // With every queue empty no task carries an old key, so numbering can restart. The -1
            // makes the key test at the top of the loop differ, and that turn installs what is
            // left; then TASK_NONE ends the pass, unless the evaluation queued more.
            update.requestCounter = 0;
            update.installedKey = (uint32_t)-1;
            if (update.flags & UPDATE_FLAG_COARSE) {
                // The coarse view is whole: it goes in and the detail its levels ask for
                // is queued, to come in the next frames' slices after a jump's frame.
                update.flags &= ~UPDATE_FLAG_COARSE;
                InstallAll(terrain);
                TerrainEvaluateLevels(terrain, update.eye, update.view);
                if (jumped)
                    return;
            }
            // The last request's results go in now, not a frame later.
            continue;
        }
        if (allowance < 1)
            return;
    }
}

// Every step asks here before it starts. A refusal takes nothing from the allowance; a cost equal
// to what is left is granted. Time is checked only between steps, so a pass can overrun its slice
// by the length of one step.
bool TerrainAfford (int64_t * allowance, int64_t cost) {
    if (cost > *allowance)
        return false;
    if (s_slice.on) {
        // The clock is not read for the first step, which always runs if the allowance covers it.
        if (s_slice.stepped && std::chrono::steady_clock::now() >= s_slice.end)
            return false;
        s_slice.stepped = true;
    }
    *allowance -= cost;
    return true;
}

// Works off tasks at once for a caller that needs this chunk, even while updates are paused. The
// pointer stays valid throughout, since passes build chunks and do not release them.
void TerrainRunUntilReady (CTerrain * terrain, CChunk * chunk, uint32_t budget) {
    CUpdate & update = terrain->update;
    const uint32_t paused = update.flags & UPDATE_FLAG_PAUSED;
    update.flags &= ~UPDATE_FLAG_PAUSED;
    // After a jump, one large pass takes the place of the loop. The boost still marks the jump, so
    // that pass also returns once the coarse view is in.
    if (update.boost == BOOST_JUMP)
        TerrainUpdatePass(terrain, DRAIN_BUDGET);
    else {
        while (chunk->FlagTest(CHUNK_FLAG_NEW) && terrain->tasks.m_total)
            TerrainUpdatePass(terrain, budget);
    }
    // Puts back the paused bit alone; other flags may have changed during the passes and must be
    // kept.
    update.flags = (update.flags & ~UPDATE_FLAG_PAUSED) | paused;
}

void TerrainRequestRect (CTerrain * terrain, const MapTileRect & rect, uint32_t requestFlags) {
    TerrainCheck(terrain);
    CUpdate & update = terrain->update;
    ++update.requestCounter;
    RequestChunks(terrain, rect, requestFlags);
    const MapTileRect & view = update.view;
    // Up to two columns of chunks to the right of the rectangle are refreshed too, cut to the view
    // and to the rectangle's rows. For columns 2 to 3 (x1 = 4) in a view with x1 = 10, these are
    // columns 4 and 5. They join the same request, since the counter is not raised again.
    if (rect.x1 < view.x1) {
        const MapTileRect right = { rect.x1 > view.x0 ? rect.x1 : view.x0, rect.y0 > view.y0 ? rect.y0 : view.y0,
            rect.x1 + 2 < view.x1 ? rect.x1 + 2 : view.x1, rect.y1 < view.y1 ? rect.y1 : view.y1 };
        if (!RectEmpty(right))
            RefreshChunks(terrain, right, REQUEST_REBUILD);
    }
}

void TerrainRefreshRect (CTerrain * terrain, const MapTileRect & rect, uint32_t requestFlags) {
    TerrainCheck(terrain);
    ++terrain->update.requestCounter;
    RefreshChunks(terrain, rect, requestFlags);
}

} // namespace ITerrain

using namespace ITerrain;

//===========================================================================
// Public
//===========================================================================
void TerrainDrainTasks (CTerrain * terrain) {
    TerrainCheck(terrain);
    if (terrain->tasks.m_total)
        TerrainUpdatePass(terrain, DRAIN_BUDGET);
}

void TerrainUpdateCamera (CTerrain * terrain, const MathVec3 & eye, const MathVec3 & second, bool run) {
    TerrainCheck(terrain);
    // A camera position that is not finite is ignored whole; the previous eye, view and flags stay
    // in force.
    if (!std::isfinite(eye.x) || !std::isfinite(eye.y) || !std::isfinite(eye.z))
        return;
    CUpdate & update = terrain->update;
    const TerrainRect & rect = terrain->mapRect;
    // Cells are half a chunk wide, and rows count downward from the top edge y1. At 5000 units
    // from the left edge, col is 5000 / 1536 = 3 and the chunk is 1; the odd cell means its right
    // half, so the nearer neighbour is chunk 2.
    const int32_t col = FloorCell((eye.x - rect.x0) / HALF_CHUNK), row = FloorCell((rect.y1 - eye.y) / HALF_CHUNK);
    const int32_t cx = FloorDiv2(col), cy = FloorDiv2(row);
    // The four chunks nearest the eye: its chunk and the neighbours toward its quarter.
    const int dx = (col & 1) ? 1 : -1, dy = (row & 1) ? 1 : -1;
    const int near[4][2] = { { dx, 0 }, { 0, dy }, { dx, dy }, { 0, 0 } };
    bool detailWait = false;
    for (const auto & offset : near) {
        const int64_t x = (int64_t)cx + offset[0], y = (int64_t)cy + offset[1];
        if (x < 0 || y < 0 || x >= terrain->gridDims.x || y >= terrain->gridDims.y)
            continue;
        const CChunk * chunk = ChunkAt(terrain, (uint32_t)x, (uint32_t)y);
        detailWait = detailWait || (chunk && chunk->FlagTest(CHUNK_FLAG_DETAIL_PENDING));
    }
    if (detailWait)
        update.flags |= UPDATE_FLAG_DETAIL_WAIT;
    else
        update.flags &= ~UPDATE_FLAG_DETAIL_WAIT;
    // Compares with the eye of the last call, before it is replaced below, and leaves height out.
    // A move of 1600 units gives 2560000, more than 2359296, and counts as a jump.
    const float mx = eye.x - update.eye.x, my = eye.y - update.eye.y;
    uint32_t boost = mx * mx + my * my > JUMP_DISTANCE_SQ ? BOOST_JUMP : detailWait ? BOOST_DETAIL : BOOST_NORMAL;
    // A jump away from a view comes coarse first; a first view (a map loading) is built
    // whole at its detail.
    if (boost == BOOST_JUMP && !RectEmpty(update.view))
        update.flags |= UPDATE_FLAG_COARSE;
    // The previous call ran no pass, so its boost was not spent. The larger one is kept, otherwise
    // a jump made in that call would be lost.
    if (update.flags & UPDATE_FLAG_NO_RUN) {
        update.flags &= ~UPDATE_FLAG_NO_RUN;
        boost = boost > update.boost ? boost : update.boost;
    }
    update.boost = boost;
    if (!run)
        update.flags |= UPDATE_FLAG_NO_RUN;
    if (col != update.cameraCellX || row != update.cameraCellY) {
        // The counter is raised before UpdateViewRect, so that chunks entering the view are queued
        // under a new key. Moving to another half-chunk cell has levels evaluated again; only
        // entering another chunk moves the view.
        ++update.requestCounter;
        update.cameraCellX = col;
        update.cameraCellY = row;
        if (cx != update.cameraChunkX || cy != update.cameraChunkY) {
            update.cameraChunkX = cx;
            update.cameraChunkY = cy;
            UpdateViewRect(terrain, cx, cy);
        }
        update.flags |= UPDATE_FLAG_EVALUATE;
    }
    update.eye = eye;
    update.second = second;
    if (run)
        TerrainUpdatePass(terrain, 0);
}

void TerrainRender (CTerrain * terrain, unsigned pass, TArray<HGrModel> * models) {
    TerrainCheck(terrain);
    ASSERT(models);
    const CUpdate & update = terrain->update;
    const uint32_t * rows = MapVisGetLevel(pass, VIS_LEVEL, nullptr);
    CChunkIter iter;
    ChunkMgrBeginRect(&terrain->m_mgr, update.view, &iter);
    CChunk * chunk;
    while (iter.Next(&chunk)) {
        if (!chunk || !chunk->IsBuilt())
            continue;
        // Turns the chunk's place into one relative to the camera: two chunks to the right of it
        // is bit 14. The sum is signed 64-bit because the camera may be outside the grid, and the
        // limits are tested before rows is indexed.
        const int64_t row = (int64_t)iter.Y() - update.cameraChunkY + VIS_CENTRE;
        const int64_t bit = (int64_t)iter.X() - update.cameraChunkX + VIS_CENTRE;
        if (row < 0 || row > 2 * VIS_CENTRE || bit < 0 || bit > 2 * VIS_CENTRE || !(rows[row] >> bit & 1))
            continue;
        // Brought up to date just for chunks that pass the visibility test, and before the models
        // are collected.
        ChunkUpdateBorderModel(chunk, terrain);
        if (chunk->m_model)
            models->Add(chunk->m_model);
        if (chunk->m_debugModel)
            models->Add(chunk->m_debugModel);
    }
}

void TerrainSetBudget (CTerrain * terrain, unsigned budget) {
    TerrainCheck(terrain);
    ASSERT(budget < MAP_TERRAIN_BUDGETS && "budget < MAP_TERRAIN_BUDGETS");
    terrain->update.budget = s_budgets[budget];
}

// Pausing stops passes but not requests: the camera goes on moving the view and queueing work,
// which runs once updates are on again.
void TerrainSetUpdate (CTerrain * terrain, bool on) {
    uint32_t & flags = TerrainCheck(terrain)->update.flags;
    flags = on ? flags & ~UPDATE_FLAG_PAUSED : flags | UPDATE_FLAG_PAUSED;
}

unsigned TerrainPrefGet (unsigned pref) {
    switch (pref) {
        case TERRAIN_PREF_REFLECTIONS: return s_prefs.reflections;
        case TERRAIN_PREF_TEX_QUALITY: return s_prefs.texQuality;
        default: ErrAssert("No valid case for switch variable '\"Invalid pref\"'", __FILE__, __LINE__);
    }
    return 0;
}

// Preferences are shared by all terrains and merely stored here. TerrainApplyPrefs carries a
// change of texture quality to a terrain.
void TerrainPrefSet (unsigned pref, unsigned value) {
    switch (pref) {
        case TERRAIN_PREF_REFLECTIONS:
            s_prefs.reflections = value;
            ASSERT(s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM && "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
            break;
        case TERRAIN_PREF_TEX_QUALITY:
            s_prefs.texQuality = value;
            ASSERT(s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM && "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
            break;
        default:
            break;
    }
}

void TerrainApplyPrefs (CTerrain * terrain) {
    TerrainCheck(terrain);
    if (s_prefs.texQuality == terrain->tex.quality)
        return;
    // The new quality is set before the view is requested again, so that the texture tasks run by
    // the drain below already work with it.
    TerrainTexSetQuality(&terrain->tex, s_prefs.texQuality);
    ++terrain->update.requestCounter;
    RequestChunks(terrain, terrain->update.view, 0);
    terrain->update.flags |= UPDATE_FLAG_EVALUATE;
    TerrainDrainTasks(terrain);
}

// Shared by all terrains; 0 counts as 1, so the view radius cannot vanish. It takes effect the
// next time UpdateViewRect runs, when a camera enters another chunk.
void TerrainSetViewScale (unsigned multiplier) {
    s_viewMultiplier = multiplier ? multiplier : 1;
}
