// The collision chunk: a header with the polygon and vertex totals, then each polygon's
// vertex count and 9-byte vertices.
#include "engine/map/collision/collision.h"
#include "engine/map/maplocal.h"
#include "engine/map/services/msreader.h"
#include "base/rtl/err.h"

namespace {

// Magic 4, version 1, polygon count 2 and vertex total 2 bytes.
const unsigned HEADER_BYTES = 9;
// Two 4-byte integers and a flag byte, packed. CollisionVertex holds floats and is padded, so
// vertices are read field by field and not copied as a block.
const unsigned VERTEX_BYTES = 9;

} // namespace

CCollision * CollisionCreate () {
    return new CCollision;
}

void CollisionDestroy (CCollision * collision) {
    delete collision;
}

// The caller owns the result. The vertex total is an upper limit: polygons that use fewer vertices
// are accepted, and bytes after the last polygon are not looked at.
CCollision * CollisionImport (unsigned bytes, const void * data) {
    CMsReader reader(data, bytes);
    // The one size check covers the whole header, so the two counts below are read without
    // another. It has to stand first, ahead of the reads.
    if (!reader.Fits(HEADER_BYTES) || reader.Read<uint32_t>() != COLLISION_MAGIC
        || reader.Read<uint8_t>() != COLLISION_VERSION)
        return nullptr;
    const uint16_t polygonCount = reader.Read<uint16_t>();
    const uint16_t vertexTotal = reader.Read<uint16_t>();
    CCollision * collision = CollisionCreate();
    collision->polygons.SetAllocCount(polygonCount, 0);
    collision->vertices.SetAllocCount(vertexTotal, 0);
    for (unsigned i = 0; i < polygonCount; ++i) {
        bool fits = reader.Fits(1);
        const uint8_t count = fits ? reader.Read<uint8_t>() : 0;
        // A polygon must stay within the declared total and within the bytes left: with a total of
        // 10 and 8 vertices read, a count of 3 makes 11 and fails. The check covers the vertex
        // loop below, which reads unchecked.
        fits = fits && collision->vertices.Count() + count <= vertexTotal && reader.Fits((uint64_t)count * VERTEX_BYTES);
        if (!fits) {
            CollisionDestroy(collision);
            return nullptr;
        }
        // Added before its vertices, so that the current vertex count is the index of its first
        // one: polygons of 4 and 3 vertices start at 0 and 4.
        collision->polygons.Add({ i, count, collision->vertices.Count(), 1 });
        for (unsigned v = 0; v < count; ++v) {
            CollisionVertex * vertex = collision->vertices.New();
            vertex->x = (float)reader.Read<int32_t>();
            vertex->y = (float)reader.Read<int32_t>();
            vertex->flags = reader.Read<uint8_t>();
        }
    }
    return collision;
}

// Appends to both arrays without clearing them; pair ids start again at COLLISION_PAIR_ID_FIRST
// with each call.
void CollisionExportEdges (const CCollision * collision, TArray<CollisionEdgeVertex> * vertices,
    TArray<MathVec2> * points) {
    ASSERT(collision);
    ASSERT(vertices && points);
    uint32_t pairId = COLLISION_PAIR_ID_FIRST;
    for (unsigned p = 0; p < collision->polygons.Count(); ++p) {
        const CollisionPolygon & polygon = collision->polygons[p];
        const CollisionVertex * first = collision->vertices.Ptr() + polygon.firstVertex;
        // Set while the last point added still waits for its partner. In a triangle A, B, C with
        // portals on B and C the points come out as B, C, C, A.
        bool open = false;
        for (unsigned v = 0; v < polygon.vertexCount; ++v) {
            const CollisionVertex & vertex = first[v];
            CollisionEdgeVertex * out = vertices->New();
            *out = { vertex.x, vertex.y, 0, 0, 0, 0, 0 };
            if (open)
                points->Add({ vertex.x, vertex.y });
            open = false;
            if (vertex.flags & (COLLISION_PORTAL_FIRST | COLLISION_PORTAL_SECOND)) {
                // The two edge flags share bit 0x04; a portal with both sides set gets 0x0C | 0x14
                // = 0x1C.
                if (vertex.flags & COLLISION_PORTAL_FIRST)
                    out->flags |= COLLISION_EDGE_PORTAL_FIRST;
                if (vertex.flags & COLLISION_PORTAL_SECOND)
                    out->flags |= COLLISION_EDGE_PORTAL_SECOND;
                out->pairId = (uint16_t)pairId++;
                points->Add({ vertex.x, vertex.y });
                open = true;
            }
        }
        // Without this test an empty polygon would put the end flag on the last vertex of the
        // polygon before it.
        if (polygon.vertexCount) {
            vertices->Last().flags |= COLLISION_EDGE_LAST;
            // A portal on the last vertex runs back to the outline's first vertex: the
            // path build takes the points in pairs.
            if (open)
                points->Add({ first[0].x, first[0].y });
        }
    }
}

void CollisionChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->collision);
    map->collision = CollisionCreate();
}

void CollisionChunkDestroy (unsigned, CMap * map) {
    CollisionDestroy(map->collision);
    map->collision = nullptr;
}

// The outlines serve the conversion's path build only: a loaded map keeps none.
int CollisionChunkLoad (unsigned, const wchar_t[], unsigned, unsigned, const void *, const wchar_t[], MsProgress *,
    CMap * map) {
    ASSERT(!map->collision);
    map->collision = CollisionCreate();
    return 1;
}

int CollisionChunkConvert (unsigned stage, unsigned mapType, unsigned bytes, const void * data, const wchar_t[],
    MapConvertState * state, MsProgress *, CByteArray * dst) {
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    if (mapType == MAP_TYPE_SERVER)
        ErrAssert("Cannot bloat server collision data", __FILE__, __LINE__);
    // The chunk is passed on unchanged and before it is parsed, so dst already holds the bytes
    // when a corrupt chunk makes the conversion fail. An empty chunk adds nothing and then fails
    // the header check.
    if (bytes)
        dst->AddBytes(data, bytes);
    CCollision * collision = CollisionImport(bytes, data);
    if (!collision) {
        MapLogMsg(2, "Map: corrupt Collision chunk");
        return 0;
    }
    // Replaced once the new import has succeeded; a failed one leaves the state's earlier outlines
    // in place.
    CollisionDestroy(state->collision);
    state->collision = collision;
    return 1;
}
