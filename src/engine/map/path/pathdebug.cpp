// The path layer's debug model: the walls of the ground plane as vertical bands and
// its obstacles as cylinders, drawn in the map's render pass while it is shown.
#include <algorithm>
#include <cstring>
#include "engine/map/path/pathlocal.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

using namespace IPath;

namespace {

const float    BAND_REACH      = 100;       // above and below the ground
const float    OBSTACLE_HEIGHT = 100;       // down from the ground (heights grow downward)
const uint32_t OBSTACLE_RINGS  = 16;
// Indices are 16 bits wide, so a geoset can address at most 0x10000 vertices. With 6 indices and 4
// vertices a band, the index limit is met first: 10000 bands make 60000 indices but only 40000
// vertices.
const unsigned GEOSET_INDICES_MAX = 60000;
const unsigned GEOSET_VERTICES_MAX = 0x10000;

// The map's altitude at a point: the ground's height, 0 until the map answers it.
float DebugAltitude (float, float) {
    return 0;
}

class CBandBuilder {
public:
    // A band over the wall piece from a to b.
    void Add (const MathVec2 & a, const MathVec2 & b) {
        // Tested before anything is added, so a band is never split between two geosets. The base
        // index is taken after the flush and so starts again at 0.
        if (m_indices.Count() + 6 > GEOSET_INDICES_MAX || m_vertices.Count() + 4 > GEOSET_VERTICES_MAX)
            Flush();
        const uint16_t base = (uint16_t)m_vertices.Count();
        const float za = DebugAltitude(a.x, a.y), zb = DebugAltitude(b.x, b.y);
        m_vertices.Add({ a.x, a.y, za + BAND_REACH });
        m_vertices.Add({ a.x, a.y, za - BAND_REACH });
        m_vertices.Add({ b.x, b.y, zb + BAND_REACH });
        m_vertices.Add({ b.x, b.y, zb - BAND_REACH });
        // Two triangles that share the diagonal from a's second vertex to b's first.
        const uint16_t quad[] = { 0, 1, 2, 2, 1, 3 };
        for (uint16_t index : quad)
            m_indices.Add((uint16_t)(base + index));
    }
    // Turns the collected bands into one geoset and empties the buffers. Add calls it only when a
    // limit is reached, so the caller must call it once more after the last band. If the geoset
    // can't be created, its bands are dropped.
    void Flush () {
        if (m_indices.Count()) {
            if (HGrGeoset geoset = GrGeosetCreate(m_vertices.Count(), GR_FVF_POSITION, m_vertices.Ptr(),
                    m_indices.Count(), m_indices.Ptr(), 0))
                m_geosets.Add(geoset);
        }
        m_vertices.SetCount(0);
        m_indices.SetCount(0);
    }
    // The builder has no destructor that closes these handles; whoever takes the array must do it.
    TArray<HGrGeoset> & Geosets () { return m_geosets; }

private:
    TArray<MathVec3>  m_vertices;
    TArray<uint16_t>  m_indices;
    TArray<HGrGeoset> m_geosets;
};

// The pieces of a top or bottom side that no neighbour across it shares.
void AddOpenPieces (CBandBuilder * bands, float y, float left, float right, PathTrapezoid * const neighbours[2],
    bool top) {
    // The left end of what is not yet covered. For a side from 0 to 100 with shared parts 10 to 40
    // and 60 to 100, the bands are 0 to 10 and 40 to 60.
    float from = left;
    float shared[2][2];
    unsigned count = 0;
    for (unsigned i = 0; i < 2; ++i) {
        if (const PathTrapezoid * n = neighbours[i]) {
            shared[count][0] = MathMaxFloat(left, top ? n->xLeftBottom : n->xLeftTop);
            shared[count][1] = MathMinFloat(right, top ? n->xRightBottom : n->xRightTop);
            // An empty or single-point overlap is not counted, and its slot is reused by the next
            // neighbour.
            if (shared[count][0] < shared[count][1])
                ++count;
        }
    }
    // The sweep below needs the parts from left to right.
    if (count == 2 && shared[1][0] < shared[0][0])
        std::swap(shared[0], shared[1]);
    for (unsigned i = 0; i < count; ++i) {
        if (shared[i][0] > from)
            bands->Add({ from, y }, { shared[i][0], y });
        // The maximum keeps the sweep from stepping back when the parts overlap.
        from = MathMaxFloat(from, shared[i][1]);
    }
    // Without neighbours this is the whole side; a side of no length gives nothing.
    if (right > from)
        bands->Add({ from, y }, { right, y });
}

void AddSide (CBandBuilder * bands, uint16_t portal, const MathVec2 & a, const MathVec2 & b) {
    if (portal == NO_PORTAL && (a.x != b.x || a.y != b.y))
        bands->Add(a, b);
}

// Compares all three fields, so two circles of which neither is less are equal, and sorting brings
// them together.
bool CircleLess (const MathCircle & a, const MathCircle & b) {
    if (a.x != b.x)
        return a.x < b.x;
    return a.y != b.y ? a.y < b.y : a.radius < b.radius;
}

} // namespace

// Hides the model if there is one, otherwise builds it from plane 0 and the obstacles. With no
// ground plane or no geometry the pointer stays null, so the next call tries to build again.
void PathToggleDebugModel (CPathMap * path, uint32_t color) {
    ASSERT(path);
    if (path->debugModel) {
        HandleClose((HHandle)path->debugModel);
        path->debugModel = nullptr;
        return;
    }
    const PathSubMap * ground = GetPlane(path, 0);
    if (!ground)
        return;
    CBandBuilder bands;
    for (uint32_t i = 0; i < ground->trapezoidCount; ++i) {
        const PathTrapezoid & t = ground->trapezoids[i];
        AddSide(&bands, t.portalLeft, { t.xLeftBottom, t.yBottom }, { t.xLeftTop, t.yTop });
        AddSide(&bands, t.portalRight, { t.xRightTop, t.yTop }, { t.xRightBottom, t.yBottom });
        AddOpenPieces(&bands, t.yTop, t.xLeftTop, t.xRightTop, t.above, true);
        AddOpenPieces(&bands, t.yBottom, t.xLeftBottom, t.xRightBottom, t.below, false);
    }
    bands.Flush();
    TArray<HGrGeoset> & geosets = bands.Geosets();
    // A circle is kept once for every cell it reaches: one cylinder each.
    TArray<MathCircle> circles(path->staticData->obstacles.circles);
    std::sort(circles.Ptr(), circles.Ptr() + circles.Count(), CircleLess);
    for (unsigned i = 0; i < circles.Count(); ++i) {
        const MathCircle & c = circles[i];
        // In sorted order, a predecessor that is not less is a duplicate.
        if (i && !CircleLess(circles[i - 1], c))
            continue;
        const float z = DebugAltitude(c.x, c.y);
        if (HGrGeoset geoset = GrBuildCylinder(c.x, c.y, c.radius, z, z + OBSTACLE_HEIGHT, OBSTACLE_RINGS))
            geosets.Add(geoset);
    }
    if (geosets.Count()) {
        HGrMaterial material = GrBuildSolidMaterial(color);
        TArray<HGrMaterial> materials;
        materials.SetCount(geosets.Count());
        // One entry for each geoset, all holding the same material.
        for (unsigned i = 0; i < materials.Count(); ++i)
            materials[i] = material;
        path->debugModel = GrModelCreate(geosets.Count(), geosets.Ptr(), materials.Ptr(), nullptr, nullptr);
        GrMaterialDestroy(material);
    }
    // Closes bands and cylinders alike, whether or not a model was created.
    for (unsigned i = 0; i < geosets.Count(); ++i)
        HandleClose((HHandle)geosets[i]);
}

void PathAddDebugModel (CPathMap * path, TArray<HGrModel> * models) {
    ASSERT(path);
    ASSERT(models);
    if (path->debugModel)
        models->Add(path->debugModel);
}
