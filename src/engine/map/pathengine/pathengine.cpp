// The binding of the outside path-finding library: loading it, the calls into its
// objects in the order it expects, and what the map's queries take from its answers.
#include <windows.h>
#include <cmath>
#include <cstdlib>
#include "engine/map/pathengine/pathengine.h"
#include "engine/map/pathengine/peinterface.h"
#include "engine/map/maplocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

namespace {

const wchar_t  LIBRARY_FILE[]   = L"PathEngine.dll";
const WORD     ENTRY_ORDINAL    = 1;
const char     MESH_FORMAT[]    = "tok";
const int32_t  PLACE_HEIGHT     = 50000;    // a point is placed from above the mesh
const int32_t  NO_CELL          = -1;
const float    COORD_MAX        = 0x1FFFFF; // what rounds to a whole unit exactly
const unsigned WALK_ROUNDS      = 2;        // the move, then one slide along the edge met
const unsigned FOLDER_CHARS     = MAX_PATH;

// The agent's outline, a convex hexagon around the origin.
const int32_t s_shape[] = { 0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3 };
const int32_t SHAPE_VERTICES = (int32_t)(ARRSIZE(s_shape) / 2);

wchar_t s_folder[FOLDER_CHARS];             // tests: in place of the program's folder

// The library's errors go to the log; none stops the program.
class CErrorHandler final : public IPeErrorHandler {
public:
    void Destroy (unsigned) override { delete this; }
    int Handle (const char type[], const char description[], const char * const *) override {
        LogMsgW(2, L"Path error (%S): %S", type ? type : "", description ? description : "");
        return 0;
    }
};

// Whole units, ties to even; false for a value too large to place (or not a number).
bool Round (float value, int32_t * out) {
    if (!(fabsf(value) <= COORD_MAX))
        return false;
    *out = MathRoundToInt(value);
    return true;
}

bool Place (IPeMesh * mesh, float x, float y, PePosition * position) {
    PePoint point = { 0, 0, PLACE_HEIGHT };
    if (!Round(x, &point.x) || !Round(y, &point.y))
        return false;
    *position = mesh->PlacePoint(point);
    return position->cell != NO_CELL;
}

// Whether (x, y) lies strictly right of the edge, the closed side.
bool RightOfEdge (int64_t x, int64_t y, const int32_t e[4]) {
    const int64_t ex = (int64_t)e[2] - e[0], ey = (int64_t)e[3] - e[1];
    return (x - e[0]) * ey > (y - e[1]) * ex;
}

// The unit step that brings a point back across the edge to its open side.
void StepLeftOfEdge (const int32_t e[4], int64_t * dx, int64_t * dy) {
    const int64_t ex = (int64_t)e[2] - e[0], ey = (int64_t)e[3] - e[1];
    if (llabs(ey) > llabs(ex))
        *dx += ey > 0 ? -1 : 1;
    else
        *dy += ex < 0 ? -1 : 1;
}

int32_t Truncate (double value) {
    return value >= INT32_MAX ? INT32_MAX : value <= INT32_MIN ? INT32_MIN : (int32_t)value;
}

class COutput {
public:
    COutput (unsigned maxCount, MapPoint points[]) : m_points(points), m_max(maxCount) {}
    void Add (int32_t x, int32_t y) {
        if (m_count < m_max)
            m_points[m_count++] = { (float)x, (float)y, 0, 0 };
    }
    unsigned Count () const { return m_count; }

private:
    MapPoint * m_points;
    unsigned   m_max;
    unsigned   m_count = 0;
};

} // namespace

class CPathEngine {
public:
    IPeEngine *     engine = nullptr;
    IPeMesh *       mesh = nullptr;
    IPeShape *      shape = nullptr;
    CErrorHandler * handler = nullptr;
    HMODULE         library = nullptr;
    PeEntryProc     entry = nullptr;
};

//===========================================================================
// Layers
//===========================================================================
void PathEngineSetLibraryFolder (const wchar_t folder[]) {
    StrCopy(s_folder, folder ? folder : L"", ARRSIZE(s_folder));
}

CPathEngine * PathEngineCreate () {
    CPathEngine * layer = new CPathEngine;
    // By full path from the program's folder: the system's search order would let any
    // folder before it (the working folder first) decide what runs.
    wchar_t folder[FOLDER_CHARS];
    if (s_folder[0])
        StrCopy(folder, s_folder, ARRSIZE(folder));
    else
        PathGetExeDir(folder, ARRSIZE(folder));
    wchar_t path[FOLDER_CHARS];
    PathCombine(path, folder, LIBRARY_FILE, ARRSIZE(path));
    layer->library = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!layer->library)
        return layer;
    layer->entry = (PeEntryProc)(void (*)())GetProcAddress(layer->library, MAKEINTRESOURCEA(ENTRY_ORDINAL));
    if (!layer->entry) {
        FreeLibrary(layer->library);
        layer->library = nullptr;
        return layer;
    }
    layer->handler = new CErrorHandler;
    layer->engine = layer->entry(layer->handler);
    if (layer->engine)
        layer->shape = layer->engine->CreateShape(SHAPE_VERTICES, s_shape);
    return layer;
}

bool PathEngineLoadMesh (CPathEngine * layer, unsigned bytes, const void * data) {
    ASSERT(layer);
    if (layer->mesh) {
        layer->engine->ReleaseMeshes();
        layer->mesh = nullptr;
    }
    if (!bytes || !data || !layer->engine)
        return true;
    layer->mesh = layer->engine->LoadMesh(MESH_FORMAT, (const char *)data, bytes, nullptr);
    if (!layer->mesh)
        return false;
    layer->mesh->PrepareCollision(layer->shape, nullptr);
    layer->mesh->PreparePaths(layer->shape, nullptr);
    return true;
}

CPathEngine * PathEngineLoad (unsigned bytes, const void * data) {
    CPathEngine * layer = PathEngineCreate();
    if (!PathEngineLoadMesh(layer, bytes, data)) {
        PathEngineDestroy(layer);
        return nullptr;
    }
    return layer;
}

void PathEngineDestroy (CPathEngine * layer) {
    ASSERT(layer);
    if (layer->engine)
        layer->engine->ReleaseMeshes();
    delete layer->handler;
    if (layer->library)
        FreeLibrary(layer->library);
    delete layer;
}

bool PathEngineHasEngine (const CPathEngine * layer) {
    ASSERT(layer);
    return layer->engine != nullptr;
}

bool PathEngineHasMesh (const CPathEngine * layer) {
    ASSERT(layer);
    return layer->mesh != nullptr;
}

//===========================================================================
// Queries
//===========================================================================
bool PathEngineGetAltitude (CPathEngine * layer, float x, float y, float * height) {
    ASSERT(layer);
    ASSERT(height);
    *height = 0;
    PePosition position;
    if (!layer->mesh || !Place(layer->mesh, x, y, &position))
        return false;
    *height = -layer->mesh->HeightAt(position);
    return true;
}

void PathEngineLineWalk (CPathEngine * layer, const MapPoint & start, const MathVec2 & move, bool stop,
    unsigned maxCount, unsigned * pathCount, MapPoint pathArray[]) {
    ASSERT(layer);
    ASSERT(pathCount);
    ASSERT(pathArray);
    COutput out(maxCount, pathArray);
    *pathCount = 0;
    PePosition position;
    if (!layer->mesh || !Place(layer->mesh, start.x, start.y, &position))
        return;
    float dx = move.x, dy = move.y;
    for (unsigned round = 0; round < WALK_ROUNDS; ++round) {
        int32_t targetX, targetY;
        if (!Round(position.x + dx, &targetX) || !Round(position.y + dy, &targetY))
            break;
        int32_t cell;
        IPeCollision * collision = layer->mesh->Collide(layer->shape, nullptr, position, targetX, targetY, &cell);
        if (!collision) {
            out.Add(targetX, targetY);
            break;
        }
        int32_t edge[4];
        collision->GetEdge(edge);
        collision->Destroy(1);
        // Where the move meets the edge's line; on the edge's open side.
        const double mx = (double)targetX - position.x, my = (double)targetY - position.y;
        const double ex = (double)edge[2] - edge[0], ey = (double)edge[3] - edge[1];
        const double h = ex * my - ey * mx;
        int64_t contactX = position.x, contactY = position.y;
        if (h != 0) {
            const double f = (mx * ((double)edge[1] - position.y) - my * ((double)edge[0] - position.x)) / h;
            contactX = Truncate(edge[0] + ex * f);
            contactY = Truncate(edge[1] + ey * f);
        }
        if (RightOfEdge(contactX, contactY, edge)) {
            int64_t stepX = 0, stepY = 0;
            StepLeftOfEdge(edge, &stepX, &stepY);
            contactX += stepX;
            contactY += stepY;
        }
        out.Add(Truncate((double)contactX), Truncate((double)contactY));
        // An edge of no length gives no direction to slide in: the walk ends at it.
        const double lengthSq = ex * ex + ey * ey;
        if (stop || lengthSq == 0)
            break;
        if (!Place(layer->mesh, (float)contactX, (float)contactY, &position))
            break;
        // The move projected on the edge, kept off its closed side.
        const double along = (ex * dx + ey * dy) / lengthSq;
        dx = (float)(ex * along);
        dy = (float)(ey * along);
        int32_t slidX, slidY;
        if (!Round(dx, &slidX) || !Round(dy, &slidY))
            break;
        if (RightOfEdge((int64_t)position.x + slidX, (int64_t)position.y + slidY, edge)) {
            int64_t stepX = 0, stepY = 0;
            StepLeftOfEdge(edge, &stepX, &stepY);
            dx += (float)stepX;
            dy += (float)stepY;
        }
    }
    *pathCount = out.Count();
}

void PathEngineFindPath (CPathEngine * layer, const MapPoint & start, const MapPoint & goal, unsigned maxCount,
    unsigned * pathCount, MapPoint pathArray[]) {
    ASSERT(layer);
    ASSERT(pathCount);
    ASSERT(pathArray);
    *pathCount = 0;
    if (!layer->mesh)
        return;
    // Both ends are placed before either is judged: the library sees the same calls
    // whichever end it cannot place.
    PePosition from, to;
    const bool placedStart = Place(layer->mesh, start.x, start.y, &from);
    const bool placedGoal = Place(layer->mesh, goal.x, goal.y, &to);
    if (!placedStart || !placedGoal)
        return;
    IPePath * path = layer->mesh->FindPath(layer->shape, nullptr, from, to);
    if (!path)
        return;
    const uint32_t size = path->Size();
    const unsigned count = size < maxCount ? size : maxCount;
    const PePosition * positions = count ? path->Positions() : nullptr;
    for (unsigned i = 0; i < count; ++i)
        pathArray[i] = { (float)positions[i].x, (float)positions[i].y, 0, 0 };
    path->Destroy(1);
    *pathCount = count;
}

//===========================================================================
// The map's chunk kind 22
//===========================================================================
void PathEngineChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->pathEngine);
    map->pathEngine = PathEngineCreate();
    ASSERT(map->pathEngine);
}

void PathEngineChunkDestroy (unsigned, CMap * map) {
    ASSERT(map->pathEngine);
    PathEngineDestroy(map->pathEngine);
    map->pathEngine = nullptr;
}

int PathEngineChunkLoad (unsigned stage, const wchar_t *, unsigned, unsigned bytes, const void * data,
    const wchar_t *, MsProgress *, CMap * map) {
    switch (stage) {
        case MAP_STAGE_BLOAT: break;
        default: ASSERT_SWITCH(stage);
    }
    ASSERT(!map->pathEngine);
    map->pathEngine = PathEngineLoad(bytes, data);
    return map->pathEngine != nullptr;
}

int PathEngineChunkConvert (unsigned stage, unsigned mapType, unsigned, const void *, const wchar_t *,
    MapConvertState *, MsProgress *, CByteArray *) {
    if (stage == MAP_STAGE_BLOAT && mapType == MAP_TYPE_SERVER)
        ASSERTMSG("Clients cannot bloat server maps");
    // The mesh is stored as it came: writing nothing has the chunk copied.
    return 1;
}
