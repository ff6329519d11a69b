// Mesh reduction by edge collapse. Every record of one reduction lives in arrays sized
// once from the index count, linked by record numbers; removed edges and faces go to
// free lists and are reused first, so a reduction allocates nothing per collapse apart
// from the queue's heap and the merge's edge list, both owned by the call.
#include <cmath>
#include <cstring>
#include <limits>
#include "base/rtl/list.h"
#include "base/rtl/mathutil.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mesh.h"
#include "engine/model/mesh_local.h"

using namespace IMesh;

//===========================================================================
// Quadrics
//===========================================================================
void MeshQuadricFromPlane (MeshQuadric * out, float a, float b, float c, float d, float weight) {
    // Ten distinct products of the symmetric 4x4 matrix of the plane (a, b, c, d). With (a, b, c)
    // of unit length, MeshQuadricError on the result gives weight times the squared distance to
    // the plane.
    const float coeff[10] = { a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d };
    for (unsigned i = 0; i < 10; ++i)
        out->q[i] = weight * coeff[i];
    // The weight is summed along with the products, so MeshQuadricDistance can later divide the
    // total error by the total weight.
    out->q[10] = weight;
}

void MeshQuadricAdd (MeshQuadric * sum, const MeshQuadric & add) {
    for (unsigned i = 0; i < 11; ++i)
        sum->q[i] += add.q[i];
}

// Leaves q[10] alone: the error grows by the scale but the weight it is averaged over does not, so
// a scaled plane counts for more in MeshQuadricDistance.
void MeshQuadricScale (MeshQuadric * q, float scale) {
    for (unsigned i = 0; i < 10; ++i)
        q->q[i] *= scale;
}

float MeshQuadricError (const MeshQuadric & m, float x, float y, float z) {
    const float * q = m.q;
    // Expands v * Q * v for v = (x, y, z, 1). The off-diagonal products are stored once and so
    // count twice.
    return q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y + 2 * q[5] * y * z
         + 2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
}

// The table root of a value that may be 0 (or a rounding below it).
static float SafeSqrt (float x) {
    // A NaN fails the comparison too and comes out as 0.
    return x > 0 ? MathSqrt(x) : 0;
}

float MeshQuadricDistance (const MeshQuadric & q, float x, float y, float z) {
    // A vertex whose triangles all have no area has weight 0; the test avoids dividing by it.
    if (!(q.q[10] > 0))
        return 0;
    // Rounding can push the error of a point lying on its planes slightly below 0, hence the
    // absolute value before the root.
    return SafeSqrt(std::fabs(MeshQuadricError(q, x, y, z)) / q.q[10]);
}

// Keeps just the sums needed to expand weight * |p - (u, v)|^2 later, so points add up term by
// term. Weight 2 at (1, 0) gives { 2, 2, 0, 2 }, and the error at (0, 0) is then 0 - 0 + 2 = 2,
// which is 2 * 1^2.
void MeshTexQuadricFromPoint (MeshTexQuadric * out, float u, float v, float weight) {
    out->t[0] = weight;
    out->t[1] = weight * u;
    out->t[2] = weight * v;
    out->t[3] = weight * (u * u + v * v);
}

float MeshTexQuadricError (const MeshTexQuadric & t, float u, float v) {
    return t.t[0] * (u * u + v * v) - 2 * (u * t.t[1] + v * t.t[2]) + t.t[3];
}

// The inner root is the weighted root-mean-square distance in texture space. The outer root is
// taken over that distance times the weight, so the result is not itself a plain distance and
// grows more slowly than one.
float MeshTexQuadricDistance (const MeshTexQuadric & t, float u, float v) {
    if (!(t.t[0] > 0))
        return 0;
    return SafeSqrt(t.t[0] * SafeSqrt(MeshTexQuadricError(t, u, v) / t.t[0]) * 1.4142135f / 6.2831855f);
}

static void TexQuadricAdd (MeshTexQuadric * sum, const MeshTexQuadric & add) {
    for (unsigned i = 0; i < 4; ++i)
        sum->t[i] += add.t[i];
}

//===========================================================================
// CMeshReduce
//===========================================================================
namespace {

const int32_t NONE = -1;
// The cost of removing a locked vertex. It sorts behind every finite cost, so Reduce can stop at
// the first one it takes from the queue.
const float INFINITE_COST = std::numeric_limits<float>::infinity();
// The flags matter only while the constructor builds the constraint planes. Edges made later by a
// merge start with none, since the constraints already live in the vertex quadrics.
const uint8_t EDGE_BOUNDARY = 0x2;
const uint8_t EDGE_SEAM = 0x4;

// Non-negative floats order like their bit patterns, which the queue compares.
int32_t CostBits (float cost) {
    // Copying the bytes reads the pattern without breaking the aliasing rules. The order holds for
    // costs of 0 and up, and positive infinity lies above all finite values.
    int32_t bits;
    memcpy(&bits, &cost, sizeof(bits));
    return bits;
}

struct Vec3 {
    float x, y, z;
};

Vec3 Sub (const Vec3 & a, const Vec3 & b) {
    return { a.x - b.x, a.y - b.y, a.z - b.z };
}
Vec3 Cross (const Vec3 & a, const Vec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}
float Dot (const Vec3 & a, const Vec3 & b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Must stay plain data: the constructor clears it with memset.
struct Vertex {
    MeshTexQuadric texQuadric;
    uint32_t       number;
    bool           locked;
    Vec3           position;
    float          uv[2];
    MeshQuadric    quadric;
    int32_t        shared;      // offset of its weld group in m_shared, or NONE
    // Each triangle corner puts two uses in this ring, one as the start of an edge and one as the
    // end of the edge before it. Walks around a vertex therefore meet the same triangle twice and
    // use stamps to skip the repeat.
    int32_t        uses;        // ring of vertex uses
};

// One end of one edge use. Moving a corner to another vertex means rewriting the vertex here and
// changing rings; the edge use goes on pointing at the same record.
struct VertexUse {
    int32_t vertex, edgeUse;
    int32_t prev, next;
};

// One record per unordered vertex pair, shared by all triangle sides that join the two. The queue
// holds pointers to these records, so they must stay where they are while linked.
struct Edge : public TPriority {
    uint32_t key = 0;           // smaller vertex << 16 | larger
    float    cost = 0;
    uint8_t  flags = 0;
    bool     live = false;
    int32_t  collapseVertex = NONE;
    int32_t  uses = NONE;       // ring of edge uses
    // Equal to the current m_stamp value once a walk has seen the edge. Reusing a freed record
    // does not reset it, as each walk takes a new number first.
    uint32_t stamp = 0;
    int32_t  nextFree = NONE;
};

// One side of one triangle. Side k of triangle t is record 3 * t + k for the whole reduction, even
// when its edge changes.
struct EdgeUse {
    int32_t edge;
    int32_t vertexUses[2];      // the two ends in the triangle's winding order
    int32_t faceUse;
    int32_t prev, next;
};

// One record per set of three vertices, whatever the winding, so repeated or back-to-back
// triangles share a face and differ only in their face uses.
struct Face {
    uint64_t key;
    int32_t  uses;              // ring of face uses
    int32_t  nextFree;
};

// Its record number is the triangle's number in the input. Records are not reused after removal,
// which lets Output keep the input order.
struct FaceUse {
    int32_t  face;              // NONE once removed
    int32_t  edgeUses[3];       // corners 0-1, 1-2, 2-0
    int32_t  prev, next;
    uint32_t stamp;
};

// Rings: circular doubly-linked lists through record numbers, head = first member.
template <class T>
void RingAppend (T * records, int32_t * head, int32_t item) {
    // An empty ring: the item becomes head and its own neighbour on both sides.
    if (*head == NONE) {
        records[item].prev = records[item].next = item;
        *head = item;
        return;
    }
    // The head's prev is the tail, so appending takes no walk. The head stays, which keeps members
    // in insertion order.
    const int32_t last = records[*head].prev;
    records[item].prev = last;
    records[item].next = *head;
    records[last].next = item;
    records[*head].prev = item;
}

// Clears the item's links, so a caller walking the ring must read next before removing. If the
// head goes, its successor takes over; if the last member goes, the head becomes NONE, which
// callers test to free the owner.
template <class T>
void RingRemove (T * records, int32_t * head, int32_t item) {
    const int32_t next = records[item].next, prev = records[item].prev;
    if (next == item) {
        *head = NONE;
    } else {
        records[prev].next = next;
        records[next].prev = prev;
        if (*head == item)
            *head = next;
    }
    records[item].prev = records[item].next = NONE;
}

// Three swaps sort the numbers, so every winding of a triangle gives the same key. Corners (5, 2,
// 9) sort to 2, 5, 9 and give 0x0009000200000500. Numbers of at most 16 bits keep the three fields
// apart.
uint64_t FaceKey (uint32_t a, uint32_t b, uint32_t c) {
    if (a > b) std::swap(a, b);
    if (b > c) std::swap(b, c);
    if (a > b) std::swap(a, b);
    return (uint64_t)(c << 16 | a) << 32 | (b << 8);
}

// Both directions give one key: (7, 3) and (3, 7) are 0x00030007. The ends are read back as key >>
// 16 and key & 0xFFFF.
uint32_t EdgeKey (uint32_t a, uint32_t b) {
    return a < b ? a << 16 | b : b << 16 | a;
}

// Holds the mesh as vertices, edges and faces tied together by use records, and collapses edges in
// order of cost. The constructor builds the records and quadrics, Lock marks vertices to keep,
// Reduce runs the queue, and Output lists the surviving triangles. Lock has to come before Reduce,
// because the costs depend on the locked marks.
class CMeshReduce {
public:
    CMeshReduce (uint32_t fvf, unsigned vertexCount, const void * vertices, unsigned indexCount,
        const uint16_t indices[], const MeshAdjacency & adjacency, float boundaryWeight, float seamWeight);
    ~CMeshReduce ();
    // The object owns m_edges through a plain pointer and its queue points into that array, so a
    // member-wise copy would free the array twice.
    CMeshReduce (const CMeshReduce &) = delete;
    CMeshReduce & operator= (const CMeshReduce &) = delete;

    void Lock (unsigned count, const uint16_t locked[]);
    // limit: the error bound (by error); collapses: the most to make (by count).
    void Reduce (bool byError, float limit, unsigned collapses);
    void Output (TArray<uint16_t> * out) const;
    const Vertex & VertexAt (unsigned v) const { return m_vertices[v]; }
    // The queue priority of the edge (a, b) as the reduction starts, and the end it removes.
    float    StartCost (uint32_t a, uint32_t b, uint32_t * removed);

private:
    int32_t  FindOrCreateEdge (uint32_t a, uint32_t b);
    int32_t  FindOrCreateFace (uint32_t a, uint32_t b, uint32_t c);
    void     FreeEdge (int32_t e);
    void     FreeFace (int32_t f);
    uint32_t Corner (int32_t faceUse, unsigned k) const;
    Vec3     TriangleNormal (int32_t faceUse) const;
    float    TexArea (uint32_t a, uint32_t b, uint32_t c) const;
    void     ComputeCost (Edge & edge);
    bool     CollapseTest (uint32_t v, uint32_t t);
    bool     SamePosition (uint32_t a, uint32_t b) const;
    void     Requeue (Edge & edge);
    void     RemoveTriangle (int32_t faceUse);
    void     CollapseEdge (int32_t e);
    void     Merge (uint32_t v, uint32_t t);
    void     MoveFaceUse (int32_t faceUse);

    unsigned          m_vertexCount, m_triangleCount;
    bool              m_hasTex;
    TArray<Vertex>    m_vertices;
    TArray<VertexUse> m_vertexUses;
    // Never reallocated: the queue keeps pointers to the edges, and methods hold Edge references
    // across calls that make or free edges.
    Edge *            m_edges;
    // m_edgeCount is the number of records ever handed out, freed ones included, so a loop up to
    // it has to look at live once edges have been removed.
    unsigned          m_edgeCap, m_edgeCount = 0;
    int32_t           m_freeEdge = NONE;
    TArray<EdgeUse>   m_edgeUses;
    TArray<Face>      m_faces;
    unsigned          m_faceCount = 0;
    int32_t           m_freeFace = NONE;
    TArray<FaceUse>   m_faceUses;
    // Weld groups back to back, each a count followed by that many vertex numbers. In { 2, 4, 7,
    // 3, 1, 5, 8 } vertices 4 and 7 form the group at offset 0 and vertices 1, 5 and 8 the one at
    // offset 3, so vertex 5 has shared = 3.
    TArray<uint16_t>  m_shared;
    CKeyTable         m_edgeTable, m_faceTable;
    TPriQueue<Edge>   m_queue;
    // Per reduction, never shared between two reductions running at once.
    uint32_t          m_stamp = 0;
    // The distinct edges around the kept vertex of the current merge, refilled by each call of
    // Merge.
    TArray<int32_t>   m_mergeEdges;
};

CMeshReduce::CMeshReduce (uint32_t fvf, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], const MeshAdjacency & adjacency, float boundaryWeight, float seamWeight)
    : m_vertexCount(vertexCount), m_triangleCount(indexCount / 3), m_hasTex((fvf & GR_FVF_TEXCOORD0) != 0) {
    // Edge and face keys give each vertex number 16 bits, which sets the limit of 0x10000
    // vertices.
    ASSERT(indexCount % 3 == 0 && vertexCount <= 0x10000);
    ASSERT(adjacency.byNumber.Count() == indexCount && adjacency.byPosition.Count() == indexCount);
    const unsigned vertexBytes = GrFvfGetVertexBytes(fvf);
    // The position is read as three floats from the start of every vertex.
    ASSERT(vertexBytes >= 12);
    // The texture coordinates are read right after the components that the low eight bits of the
    // format describe.
    const unsigned uvOffset = GrFvfGetVertexBytes(fvf & 0xFF);
    m_queue.SetLinkOffset();

    // Sized once: an edge and an edge use per index, a face and a face use per
    // triangle, two vertex uses per index; one more edge and face for the moment a
    // merge makes a new one before the old one is freed.
    m_edgeCap = indexCount + 1;
    // For two triangles, 6 indices, this makes room for 7 edges, 6 edge uses, 3 faces, 2 face uses
    // and 12 vertex uses.
    m_edges = new Edge[m_edgeCap];
    m_edgeUses.SetCount(indexCount);
    m_faces.SetCount(m_triangleCount + 1);
    m_faceUses.SetCount(m_triangleCount);
    m_vertexUses.SetCount(2 * indexCount);
    m_edgeTable.Init(m_edgeCap);
    m_faceTable.Init(m_triangleCount + 1);

    // 1. Vertices.
    const uint8_t * bytes = (const uint8_t *)vertices;
    m_vertices.SetCount(vertexCount);
    for (unsigned v = 0; v < vertexCount; ++v) {
        Vertex & vx = m_vertices[v];
        // Zeroed quadrics are the starting point of the sums below. The ring head and group offset
        // need NONE instead, as 0 is a valid value for both.
        memset(&vx, 0, sizeof(vx));
        vx.number = v;
        memcpy(&vx.position, bytes + (size_t)v * vertexBytes, sizeof(vx.position));
        if (m_hasTex)
            memcpy(vx.uv, bytes + (size_t)v * vertexBytes + uvOffset, sizeof(vx.uv));
        vx.shared = NONE;
        vx.uses = NONE;
    }

    // 2. Weld groups.
    m_shared.AddArray(adjacency.weldGroups);
    // Steps over a count and its members to the next count.
    for (unsigned at = 0; at < m_shared.Count(); at += 1 + m_shared[at]) {
        ASSERT(at + m_shared[at] < m_shared.Count());
        for (unsigned i = 1; i <= m_shared[at]; ++i) {
            const unsigned v = m_shared[at + i];
            ASSERT(v < vertexCount);
            // A vertex has room for one group offset, so it may belong to one group at most.
            ASSERT(m_vertices[v].shared == NONE);   // "v0->shared == NULL"
            m_vertices[v].shared = (int32_t)at;
        }
    }

    // 3. Triangles.
    for (unsigned t = 0; t < m_triangleCount; ++t) {
        const uint16_t * tri = indices + 3 * t;
        for (unsigned k = 0; k < 3; ++k)
            ASSERT(tri[k] < vertexCount);
        FaceUse & fu = m_faceUses[t];
        // A triangle with the same three vertices as an earlier one gets that one's face and joins
        // its ring.
        fu.face = FindOrCreateFace(tri[0], tri[1], tri[2]);
        fu.stamp = 0;
        RingAppend(m_faceUses.Ptr(), &m_faces[fu.face].uses, (int32_t)t);
        for (unsigned k = 0; k < 3; ++k) {
            // Side k runs from corner k to the next, wrapping at the end: 0-1, 1-2, 2-0.
            const uint32_t a = tri[k], b = tri[(k + 1) % 3];
            const int32_t e = FindOrCreateEdge(a, b);
            const int32_t byPosition = adjacency.byPosition[3 * t + k];
            // No triangle lies across this side even when vertices are matched by position, so the
            // surface ends here.
            if (byPosition == -1)
                m_edges[e].flags |= EDGE_BOUNDARY;
            // The neighbour found by position is not the one found by vertex number: the surface
            // goes on, but through other copies of the vertices. With byPosition 5 and byNumber -1
            // the edge is a seam; with both -1 it is only a boundary.
            if (byPosition != adjacency.byNumber[3 * t + k])
                m_edges[e].flags |= EDGE_SEAM;
            const int32_t eu = (int32_t)(3 * t + k);
            EdgeUse & use = m_edgeUses[eu];
            use.edge = e;
            use.faceUse = (int32_t)t;
            fu.edgeUses[k] = eu;
            RingAppend(m_edgeUses.Ptr(), &m_edges[e].uses, eu);
            for (unsigned end = 0; end < 2; ++end) {
                // Fixed numbering again: side 1 of triangle 2 is edge use 7, and its ends are
                // vertex uses 14 and 15.
                const int32_t vu = 2 * eu + (int32_t)end;
                const uint32_t v = end ? b : a;
                m_vertexUses[vu].vertex = (int32_t)v;
                m_vertexUses[vu].edgeUse = eu;
                use.vertexUses[end] = vu;
                RingAppend(m_vertexUses.Ptr(), &m_vertices[v].uses, vu);
            }
        }
        // The plane through the triangle, weighted by its area.
        const Vec3 & p0 = m_vertices[tri[0]].position;
        const Vec3 n = Cross(Sub(m_vertices[tri[1]].position, p0), Sub(m_vertices[tri[2]].position, p0));
        const float length = std::sqrt(Dot(n, n));
        // A triangle without area, or with coordinates that overflow or are not numbers, has no
        // usable plane. Its records stay in the mesh; it just adds nothing to the quadrics.
        if (!(length > 0) || !std::isfinite(length))
            continue;
        const Vec3 unit = { n.x / length, n.y / length, n.z / length };
        MeshQuadric q;
        // The cross product is twice as long as the area, hence the half. The last plane term is
        // chosen so that the plane passes through p0.
        MeshQuadricFromPlane(&q, unit.x, unit.y, unit.z, -Dot(unit, p0), 0.5f * length);
        // Each corner gets the full area, not a third, so q[10] of a vertex becomes the total area
        // of the triangles around it.
        for (unsigned k = 0; k < 3; ++k)
            MeshQuadricAdd(&m_vertices[tri[k]].quadric, q);
    }

    // 4. Texture quadrics, weighted by the area around each vertex.
    if (m_hasTex) {
        // Has to run before the constraint planes, which add more area to q[10]; here it still
        // holds the surface area alone.
        for (unsigned v = 0; v < vertexCount; ++v) {
            Vertex & vx = m_vertices[v];
            MeshTexQuadricFromPoint(&vx.texQuadric, vx.uv[0], vx.uv[1], vx.quadric.q[10]);
        }
    }

    // 5. Constraint planes along boundaries and seams: perpendicular to the triangle
    // through the edge, so moving a vertex off the edge's line costs.
    for (unsigned e = 0; e < m_edgeCount; ++e) {
        Edge & edge = m_edges[e];
        if (!(edge.flags & (EDGE_BOUNDARY | EDGE_SEAM)))
            continue;
        // An edge flagged as both, through different triangles, gets the two weights added.
        const float weight = ((edge.flags & EDGE_BOUNDARY) ? boundaryWeight : 0)
                           + ((edge.flags & EDGE_SEAM) ? seamWeight : 0);
        int32_t eu = edge.uses;
        do {
            const EdgeUse & use = m_edgeUses[eu];
            const uint32_t a = (uint32_t)m_vertexUses[use.vertexUses[0]].vertex;
            const uint32_t b = (uint32_t)m_vertexUses[use.vertexUses[1]].vertex;
            const Vec3 n = TriangleNormal(use.faceUse);
            const float area = 0.5f * std::sqrt(Dot(n, n));
            // The normal crossed with the edge direction lies in the triangle's plane and points
            // across the edge. The plane with this normal through a contains the edge, so sliding
            // along the edge costs nothing.
            Vec3 c = Cross(n, Sub(m_vertices[b].position, m_vertices[a].position));
            const float length = std::sqrt(Dot(c, c));
            if (length > 0 && std::isfinite(length) && area > 0) {
                c = { c.x / length, c.y / length, c.z / length };
                MeshQuadric q;
                MeshQuadricFromPlane(&q, c.x, c.y, c.z, -Dot(c, m_vertices[a].position), area);
                // Scaling after the plane is built multiplies its error only. With area 2 and
                // weight 10 the products carry a factor of 20 while q[10] is still 2.
                MeshQuadricScale(&q, weight);
                MeshQuadricAdd(&m_vertices[a].quadric, q);
                MeshQuadricAdd(&m_vertices[b].quadric, q);
            }
            eu = use.next;
        } while (eu != edge.uses);
    }

    // 6. Every copy of a position carries the sum of the copies' quadrics.
    for (unsigned at = 0; at < m_shared.Count(); at += 1 + m_shared[at]) {
        // Summed in full before anything is written back; storing along the way would feed totals
        // into the later sums. Copies with weights 1 and 3 both end with 4.
        MeshQuadric q = {};
        MeshTexQuadric t = {};
        for (unsigned i = 1; i <= m_shared[at]; ++i) {
            MeshQuadricAdd(&q, m_vertices[m_shared[at + i]].quadric);
            TexQuadricAdd(&t, m_vertices[m_shared[at + i]].texQuadric);
        }
        for (unsigned i = 1; i <= m_shared[at]; ++i) {
            m_vertices[m_shared[at + i]].quadric = q;
            m_vertices[m_shared[at + i]].texQuadric = t;
        }
    }
}

CMeshReduce::~CMeshReduce () {
    // The queue refers to records inside m_edges, so it is emptied while they still exist.
    m_queue.Clear();
    delete[] m_edges;
}

// A new edge comes back with an empty ring and outside the queue. The caller has to append a use,
// and the edge is queued only once it has a cost.
int32_t CMeshReduce::FindOrCreateEdge (uint32_t a, uint32_t b) {
    const uint32_t key = EdgeKey(a, b);
    int32_t e = m_edgeTable.Find(key);
    if (e != NONE)
        return e;
    // Freed records go first, which keeps the fixed array large enough however many merges follow.
    if (m_freeEdge != NONE) {
        e = m_freeEdge;
        m_freeEdge = m_edges[e].nextFree;
    } else {
        ASSERT(m_edgeCount < m_edgeCap);   // the arrays never grow
        e = (int32_t)m_edgeCount++;
    }
    Edge & edge = m_edges[e];
    edge.key = key;
    edge.cost = 0;
    edge.flags = 0;
    edge.live = true;
    edge.collapseVertex = NONE;
    edge.uses = NONE;
    edge.nextFree = NONE;
    m_edgeTable.Insert(key, e);
    return e;
}

int32_t CMeshReduce::FindOrCreateFace (uint32_t a, uint32_t b, uint32_t c) {
    const uint64_t key = FaceKey(a, b, c);
    int32_t f = m_faceTable.Find(key);
    if (f != NONE)
        return f;
    if (m_freeFace != NONE) {
        f = m_freeFace;
        m_freeFace = m_faces[f].nextFree;
    } else {
        ASSERT(m_faceCount < m_faces.Count());
        f = (int32_t)m_faceCount++;
    }
    m_faces[f] = { key, NONE, NONE };
    m_faceTable.Insert(key, f);
    return f;
}

// The edge must have lost its last use. It leaves the queue and the key table before joining the
// free list, since reuse overwrites the key both depend on to stay consistent.
void CMeshReduce::FreeEdge (int32_t e) {
    Edge & edge = m_edges[e];
    ASSERT(edge.uses == NONE && edge.live);
    if (edge.IsLinked())
        m_queue.Remove(edge.Index());
    m_edgeTable.Remove(edge.key);
    edge.live = false;
    edge.nextFree = m_freeEdge;
    m_freeEdge = e;
}

void CMeshReduce::FreeFace (int32_t f) {
    ASSERT(m_faces[f].uses == NONE);
    m_faceTable.Remove(m_faces[f].key);
    m_faces[f].nextFree = m_freeFace;
    m_freeFace = f;
}

// A corner is the start of the side with the same number. Triangles store no vertex list of their
// own, so a moved vertex use shows here at once.
uint32_t CMeshReduce::Corner (int32_t faceUse, unsigned k) const {
    const EdgeUse & use = m_edgeUses[m_faceUses[faceUse].edgeUses[k]];
    return (uint32_t)m_vertexUses[use.vertexUses[0]].vertex;
}

// Not normalised: the length is twice the area, and the direction follows the winding.
Vec3 CMeshReduce::TriangleNormal (int32_t faceUse) const {
    const Vec3 & p0 = m_vertices[Corner(faceUse, 0)].position;
    return Cross(Sub(m_vertices[Corner(faceUse, 1)].position, p0), Sub(m_vertices[Corner(faceUse, 2)].position, p0));
}

// |base| |height| / 2 in the first texture-coordinate set.
float CMeshReduce::TexArea (uint32_t a, uint32_t b, uint32_t c) const {
    if (!m_hasTex)
        return 0;
    const float * uv0 = m_vertices[a].uv, * uv1 = m_vertices[b].uv, * uv2 = m_vertices[c].uv;
    const float bu = uv2[0] - uv0[0], bv = uv2[1] - uv0[1];
    const float base2 = bu * bu + bv * bv;
    // With a and c at the same texture point there is no base to measure a height from, and the
    // area is 0.
    if (!(base2 > 0) || !std::isfinite(base2))
        return 0;
    const float recip = MathRecipSqrt(base2);
    const float du = bu * recip, dv = bv * recip;
    // The cross product of the unit base direction with the side from a to b is the distance of b
    // from the base. For (0, 0), (0, 1), (1, 0) the base and height are both 1 and the area is
    // 0.5.
    const float height = std::fabs(du * (uv1[1] - uv0[1]) - dv * (uv1[0] - uv0[0]));
    return SafeSqrt(base2) * height * 0.5f;
}

// Goes by weld group, not by coordinates: two vertices at equal positions that share no group
// count as different.
bool CMeshReduce::SamePosition (uint32_t a, uint32_t b) const {
    return a == b || (m_vertices[a].shared != NONE && m_vertices[a].shared == m_vertices[b].shared);
}

// Vertex v moves onto vertex t: false when a kept triangle would collapse to a line or
// turn over, or the texture would lose more than 40 % of its area around v.
bool CMeshReduce::CollapseTest (uint32_t v, uint32_t t) {
    // Marks the triangles this call has handled, as the ring around v reaches each of them more
    // than once.
    const uint32_t stamp = ++m_stamp;
    float oldLength = 0, oldArea = 0, newArea = 0;
    const int32_t head = m_vertices[v].uses;
    if (head == NONE)
        return true;
    int32_t vu = head;
    do {
        const int32_t fu = m_edgeUses[m_vertexUses[vu].edgeUse].faceUse;
        // Advanced before the tests below, because continue jumps straight to the loop condition
        // and would otherwise stay on the same use.
        vu = m_vertexUses[vu].next;
        if (m_faceUses[fu].stamp == stamp)
            continue;
        m_faceUses[fu].stamp = stamp;
        uint32_t c[3] = { Corner(fu, 0), Corner(fu, 1), Corner(fu, 2) };
        const Vec3 n = TriangleNormal(fu);
        oldLength += SafeSqrt(Dot(n, n));
        oldArea += TexArea(c[0], c[1], c[2]);
        for (uint32_t & corner : c) {
            // The move is only tried on local corner numbers; the mesh itself does not change.
            if (corner == v)
                corner = t;
        }
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2])
            continue;   // it loses a vertex and disappears
        const Vec3 & p0 = m_vertices[c[0]].position;
        const Vec3 n2 = Cross(Sub(m_vertices[c[1]].position, p0), Sub(m_vertices[c[2]].position, p0));
        if (SafeSqrt(Dot(n2, n2)) < 0.001f && oldLength >= 0.001f)
            return false;
        // The dot product of the old and new normals is negative when the triangle turns over: (0,
        // 0, 1) against (0, 0, -0.5) gives -0.5. The negated form also rejects a result that is
        // not a number.
        if (!(Dot(n, n2) >= 0.001f))
            return false;
        newArea += TexArea(c[0], c[1], c[2]);
    } while (vu != head);
    // Triangles that disappear count in oldArea but not in newArea. An area of 1 shrinking to 0.5
    // fails, since 0.6 > 0.5. Without texture coordinates both sums are 0 and this passes.
    return !(0.6f * oldArea > newArea);
}

// Prices both directions of the collapse and keeps the cheaper one, storing the cost and the end
// to remove. The edge needs at least one use, and its place in the queue is left to Requeue.
void CMeshReduce::ComputeCost (Edge & edge) {
    const EdgeUse & first = m_edgeUses[edge.uses];
    const uint32_t p = (uint32_t)m_vertexUses[first.vertexUses[0]].vertex;
    const uint32_t q = (edge.key >> 16) == p ? (edge.key & 0xFFFF) : (edge.key >> 16);
    const Vertex & vp = m_vertices[p], & vq = m_vertices[q];
    // The kept vertex inherits both quadrics, so either direction is judged against their sum.
    MeshQuadric Q = vp.quadric;
    MeshQuadricAdd(&Q, vq.quadric);
    MeshTexQuadric T = vp.texQuadric;
    TexQuadricAdd(&T, vq.texQuadric);
    const float W = Q.q[10], Wt = T.t[0];
    // The g and t values named p are for removing p: they measure the error at q, where p would
    // land. A locked p makes that direction infinite, leaving the other one open.
    const float gp = vp.locked ? INFINITE_COST : W * MeshQuadricDistance(Q, vq.position.x, vq.position.y, vq.position.z);
    const float gq = vq.locked ? INFINITE_COST : W * MeshQuadricDistance(Q, vp.position.x, vp.position.y, vp.position.z);
    const float tp = m_hasTex ? Wt * MeshTexQuadricDistance(T, vq.uv[0], vq.uv[1]) : 0;
    const float tq = m_hasTex ? Wt * MeshTexQuadricDistance(T, vp.uv[0], vp.uv[1]) : 0;
    const float sum = Wt + W;
    auto cost = [sum] (float value) {
        // Dividing by the total weight turns the weighted sum into an average. With no weight at
        // all the cost is 0, unless a lock made it infinite.
        const float c = sum > 0 ? value / sum : (value == INFINITE_COST ? INFINITE_COST : 0);
        return c >= 0 ? c : INFINITE_COST;   // a position that is not a number is never collapsed
    };
    const float cp = cost(tp + gp), cq = cost(tq + gq);
    uint32_t removed, kept;
    // On a tie q is removed. With cp = 0.2 and cq = 0.5 the edge costs 0.2 and p goes.
    if (cq > cp) {
        edge.cost = cp;
        removed = p;
        kept = q;
    } else {
        edge.cost = cq;
        removed = q;
        kept = p;
    }
    edge.collapseVertex = (int32_t)removed;
    // Both ends are locked or have no usable cost, so testing the geometry would be pointless.
    if (edge.cost == INFINITE_COST)
        return;
    // A collapse that fails the test is only made dearer, for every copy of the removed vertex.
    bool failed = false;
    const int32_t shared = m_vertices[removed].shared;
    if (shared == NONE) {
        failed = !CollapseTest(removed, kept);
    } else {
        // The copies of a position move together, so each one's triangles have to pass the test.
        for (unsigned i = 1; i <= m_shared[shared]; ++i) {
            if (!CollapseTest(m_shared[shared + i], kept))
                failed = true;
        }
    }
    if (failed)
        edge.cost *= 4;
}

void CMeshReduce::Requeue (Edge & edge) {
    // The queue is ordered by priority, so the edge is taken out before its priority changes and
    // added again afterwards.
    if (edge.IsLinked())
        m_queue.Remove(edge.Index());
    // A degenerate triangle's edge from a vertex to itself has nothing to collapse;
    // queued, a merge around that vertex would put it back each time it is taken.
    if ((edge.key >> 16) == (edge.key & 0xFFFF))
        return;
    edge.SetPriority(CostBits(edge.cost));
    m_queue.Add(&edge);
}

void CMeshReduce::Lock (unsigned count, const uint16_t locked[]) {
    for (unsigned i = 0; i < count; ++i) {
        ASSERT(locked[i] < m_vertexCount);
        Vertex & vx = m_vertices[locked[i]];
        vx.locked = true;
        // Copies of a position move together: locking one holds them all, so a
        // collapse never drags a locked copy along with an unlocked one.
        if (vx.shared != NONE) {
            for (unsigned k = 1; k <= m_shared[vx.shared]; ++k)
                m_vertices[m_shared[vx.shared + k]].locked = true;
        }
    }
}

// Unlinks a triangle from its face, its three edges and its corners, and frees the face or an edge
// that loses its last use. Rings shrink under any caller walking them, so callers start again from
// the head after each call.
void CMeshReduce::RemoveTriangle (int32_t faceUse) {
    FaceUse & fu = m_faceUses[faceUse];
    ASSERT(fu.face != NONE);
    RingRemove(m_faceUses.Ptr(), &m_faces[fu.face].uses, faceUse);
    if (m_faces[fu.face].uses == NONE)
        FreeFace(fu.face);
    // Marks the triangle as gone; Output skips it.
    fu.face = NONE;
    for (unsigned k = 0; k < 3; ++k) {
        const int32_t eu = fu.edgeUses[k];
        EdgeUse & use = m_edgeUses[eu];
        for (unsigned end = 0; end < 2; ++end) {
            const int32_t vu = use.vertexUses[end];
            RingRemove(m_vertexUses.Ptr(), &m_vertices[m_vertexUses[vu].vertex].uses, vu);
        }
        Edge & edge = m_edges[use.edge];
        RingRemove(m_edgeUses.Ptr(), &edge.uses, eu);
        if (edge.uses == NONE)
            FreeEdge(use.edge);
    }
}

void CMeshReduce::MoveFaceUse (int32_t faceUse) {
    FaceUse & fu = m_faceUses[faceUse];
    const uint64_t key = FaceKey(Corner(faceUse, 0), Corner(faceUse, 1), Corner(faceUse, 2));
    // A corner is read from the start of a side, so moving a vertex use that ends a side leaves
    // the key as it was, and there is nothing to do.
    if (m_faces[fu.face].key == key)
        return;
    RingRemove(m_faceUses.Ptr(), &m_faces[fu.face].uses, faceUse);
    if (m_faces[fu.face].uses == NONE)
        FreeFace(fu.face);
    fu.face = FindOrCreateFace(Corner(faceUse, 0), Corner(faceUse, 1), Corner(faceUse, 2));
    RingAppend(m_faceUses.Ptr(), &m_faces[fu.face].uses, faceUse);
}

// Hands all of v's uses to t, keeping edges and faces in step, then adds v's quadrics to t's and
// prices the edges around t again. Afterwards v has an empty ring.
void CMeshReduce::Merge (uint32_t v, uint32_t t) {
    ASSERT(v != t);
    Vertex & from = m_vertices[v];
    Vertex & to = m_vertices[t];
    // The head is read afresh each time round, as RemoveTriangle can take several uses of v out at
    // once.
    while (from.uses != NONE) {
        const int32_t vu = from.uses;
        const EdgeUse & along = m_edgeUses[m_vertexUses[vu].edgeUse];
        const int32_t otherEnd = along.vertexUses[along.vertexUses[0] == vu ? 1 : 0];
        if (m_vertexUses[otherEnd].vertex == (int32_t)t) {
            // A triangle that holds both v and t would be left with one vertex twice:
            // it goes, as the triangles across a collapsed edge do. Only a copy of a
            // position merged after its group's collapses meets one.
            RemoveTriangle(along.faceUse);
            continue;
        }
        // The use has to leave v's ring before its links are reused for t's ring.
        RingRemove(m_vertexUses.Ptr(), &from.uses, vu);
        m_vertexUses[vu].vertex = (int32_t)t;
        RingAppend(m_vertexUses.Ptr(), &to.uses, vu);
        const int32_t eu = m_vertexUses[vu].edgeUse;
        EdgeUse & use = m_edgeUses[eu];
        const uint32_t a = (uint32_t)m_vertexUses[use.vertexUses[0]].vertex;
        const uint32_t b = (uint32_t)m_vertexUses[use.vertexUses[1]].vertex;
        // The side now joins t to the other end, so it belongs to another edge, which may already
        // exist if t had that neighbour too.
        if (m_edges[use.edge].key != EdgeKey(a, b)) {
            const int32_t old = use.edge;
            // Taken before the old edge is freed, so for a moment both exist; the spare record in
            // m_edgeCap covers that.
            const int32_t moved = FindOrCreateEdge(a, b);
            RingRemove(m_edgeUses.Ptr(), &m_edges[old].uses, eu);
            if (m_edges[old].uses == NONE)
                FreeEdge(old);
            use.edge = moved;
            RingAppend(m_edgeUses.Ptr(), &m_edges[moved].uses, eu);
        }
        MoveFaceUse(use.faceUse);
    }
    // t now stands for the surface of both vertices, so later collapses are measured against the
    // planes v had gathered.
    MeshQuadricAdd(&to.quadric, from.quadric);
    TexQuadricAdd(&to.texQuadric, from.texQuadric);

    // New costs for the edges around t.
    m_mergeEdges.SetCount(0);
    const uint32_t stamp = ++m_stamp;
    const int32_t head = to.uses;
    if (head == NONE)
        return;
    int32_t vu = head;
    do {
        const int32_t e = m_edgeUses[m_vertexUses[vu].edgeUse].edge;
        // An edge shows up once for every triangle side on it; the stamp lets it into the list
        // once.
        if (m_edges[e].stamp != stamp) {
            m_edges[e].stamp = stamp;
            m_mergeEdges.Add(e);
        }
        vu = m_vertexUses[vu].next;
    } while (vu != head);
    for (unsigned i = 0; i < m_mergeEdges.Count(); ++i) {
        Edge & edge = m_edges[m_mergeEdges[i]];
        ComputeCost(edge);
        Requeue(edge);
    }
}

// Removes the triangles on the edge, then merges the removed end into the other. Both ends are
// read first, because the record goes to the free list with its last triangle and Merge may reuse
// it.
void CMeshReduce::CollapseEdge (int32_t e) {
    Edge & edge = m_edges[e];
    const uint32_t v = (uint32_t)edge.collapseVertex;
    const uint32_t a = edge.key >> 16, b = edge.key & 0xFFFF;
    ASSERT(v == a || v == b);            // the collapse vertex is one of its own endpoints
    ASSERT(!m_vertices[v].locked);       // "!v0->locked"
    const uint32_t t = v == a ? b : a;
    while (edge.uses != NONE)
        RemoveTriangle(m_edgeUses[edge.uses].faceUse);   // frees the edge with its last use
    Merge(v, t);
}

void CMeshReduce::Reduce (bool byError, float limit, unsigned collapses) {
    // First costs for the whole mesh; afterwards only the edges around a merged vertex are priced
    // again.
    for (unsigned e = 0; e < m_edgeCount; ++e) {
        if (!m_edges[e].live)
            continue;
        ComputeCost(m_edges[e]);
        Requeue(m_edges[e]);
    }
    unsigned made = 0;
    TArray<int32_t> group;
    TArray<uint32_t> groupKeys;
    for (;;) {
        Edge * front = m_queue.Head();
        if (!front)
            break;
        // By error, a cost equal to the limit already stops the reduction. By count, the limit is
        // not looked at.
        if (byError ? !(front->cost < limit) : made >= collapses)
            break;
        m_queue.Remove(0);
        // The cheapest edge left cannot be collapsed, so none of the others can either.
        if (front->cost == INFINITE_COST)
            break;

        // The collapse group: every edge joining a copy of one endpoint to a copy of the other.
        const uint32_t a = front->key >> 16, b = front->key & 0xFFFF;
        group.SetCount(0);
        groupKeys.SetCount(0);
        // An edge is met through each of its triangles; the stamp keeps it from entering the group
        // twice.
        const uint32_t stamp = ++m_stamp;
        const int32_t sharedA = m_vertices[a].shared;
        const unsigned copies = sharedA == NONE ? 1 : m_shared[sharedA];
        for (unsigned i = 0; i < copies; ++i) {
            const uint32_t x = sharedA == NONE ? a : m_shared[sharedA + 1 + i];
            const int32_t head = m_vertices[x].uses;
            if (head == NONE)
                continue;
            int32_t vu = head;
            do {
                const int32_t ge = m_edgeUses[m_vertexUses[vu].edgeUse].edge;
                vu = m_vertexUses[vu].next;
                Edge & edge = m_edges[ge];
                if (edge.stamp == stamp)
                    continue;
                edge.stamp = stamp;
                const uint32_t y = (edge.key >> 16) == x ? (edge.key & 0xFFFF) : (edge.key >> 16);
                // An edge from a vertex to itself has no end to remove, so it stays out of the
                // group.
                if (y != x && SamePosition(y, b)) {
                    group.Add(ge);
                    // Remembered because a collapse within the group may free the record and give
                    // it to another edge.
                    groupKeys.Add(edge.key);
                }
            } while (vu != head);
        }
        bool putBack = false;
        for (unsigned i = 0; i < group.Count(); ++i) {
            // The group moves as one and should cost as much as its dearest member. A front at 0.1
            // with a member at 0.3 goes back in at 0.3, so edges cheaper than that get their turn
            // first. The cost strictly rises each time, which keeps this from looping forever.
            if (m_edges[group[i]].cost > front->cost) {
                front->cost = m_edges[group[i]].cost;
                putBack = true;
                break;
            }
        }
        if (putBack) {
            Requeue(*front);
            continue;
        }

        const uint32_t v = (uint32_t)front->collapseVertex;
        const uint32_t t = v == a ? b : a;
        // Collapse every edge of the group, each removing its end at v's position.
        for (unsigned i = 0; i < group.Count(); ++i) {
            Edge & edge = m_edges[group[i]];
            // The live flag catches a freed record, the key one that was freed and then reused for
            // another pair.
            if (!edge.live || edge.key != groupKeys[i])
                continue;   // gone with an earlier collapse of the group
            const uint32_t ea = edge.key >> 16, eb = edge.key & 0xFFFF;
            edge.collapseVertex = (int32_t)(SamePosition(ea, v) ? ea : eb);
            if (edge.IsLinked())
                m_queue.Remove(edge.Index());
            // The assertion on locked vertices holds here: the front's cost was finite, so v is
            // not locked, and Lock marks whole weld groups.
            CollapseEdge(group[i]);
        }

        // Every copy of v goes to the copy of t nearest by texture coordinates.
        const int32_t sharedV = m_vertices[v].shared, sharedT = m_vertices[t].shared;
        const unsigned vCopies = sharedV == NONE ? 1 : m_shared[sharedV];
        for (unsigned i = 0; i < vCopies; ++i) {
            const uint32_t w = sharedV == NONE ? v : m_shared[sharedV + 1 + i];
            uint32_t target = t;
            if (sharedT != NONE) {
                const float * uv = m_vertices[w].uv;
                auto dist = [&] (uint32_t c) {
                    const float du = m_vertices[c].uv[0] - uv[0], dv = m_vertices[c].uv[1] - uv[1];
                    return du * du + dv * dv;
                };
                // Starting from t with a strict comparison keeps t on ties. Without texture
                // coordinates all distances are 0, so t is the target.
                float best = dist(t);
                for (unsigned k = 1; k <= m_shared[sharedT]; ++k) {
                    const uint32_t c = m_shared[sharedT + k];
                    if (dist(c) < best) {
                        best = dist(c);
                        target = c;
                    }
                }
            }
            // If v and t belong to the same weld group, a copy can find itself as the nearest one;
            // Merge does not accept a vertex as its own target.
            if (target != w && !m_vertices[w].locked)
                Merge(w, target);
        }
        // Counts whole groups: a collapse along a seam with several edges is one.
        ++made;
    }
}

// Prices the edge without queueing or collapsing it. The pair must be an edge of the mesh, and the
// cost is the edge's own, before Reduce compares it with its group.
float CMeshReduce::StartCost (uint32_t a, uint32_t b, uint32_t * removed) {
    const int32_t e = m_edgeTable.Find(EdgeKey(a, b));
    ASSERT(e != NONE);
    ComputeCost(m_edges[e]);
    *removed = (uint32_t)m_edges[e].collapseVertex;
    return m_edges[e].cost;
}

// Appends to out without clearing it. Surviving triangles keep their input order and winding, but
// name the vertices they were merged into.
void CMeshReduce::Output (TArray<uint16_t> * out) const {
    for (unsigned t = 0; t < m_triangleCount; ++t) {
        if (m_faceUses[t].face == NONE)
            continue;
        for (unsigned k = 0; k < 3; ++k)
            out->Add((uint16_t)Corner((int32_t)t, k));
    }
}

} // namespace

//===========================================================================
// Exported functions
//===========================================================================
void MeshReduceByError (uint32_t fvf, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], unsigned lockCount, const uint16_t locked[], const MeshAdjacency & adjacency,
    float errorLimit, float boundaryWeight, float seamWeight, TArray<uint16_t> * out) {
    CMeshReduce reduce(fvf, vertexCount, vertices, indexCount, indices, adjacency, boundaryWeight, seamWeight);
    reduce.Lock(lockCount, locked);
    reduce.Reduce(true, errorLimit, 0);
    reduce.Output(out);
}

void MeshReduceByCount (uint32_t fvf, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], unsigned lockCount, const uint16_t locked[], const MeshAdjacency & adjacency,
    unsigned targetTriangles, float boundaryWeight, float seamWeight, TArray<uint16_t> * out) {
    ASSERT(targetTriangles <= indexCount / 3);
    CMeshReduce reduce(fvf, vertexCount, vertices, indexCount, indices, adjacency, boundaryWeight, seamWeight);
    reduce.Lock(lockCount, locked);
    // Counts on two triangles per collapse, as for an edge inside the surface. From 100 triangles
    // to 41 allows 59 / 2 = 29 collapses, which leaves 42. A boundary edge takes only one triangle
    // with it, so the result can stay further above the target.
    reduce.Reduce(false, 0, (indexCount / 3 - targetTriangles) / 2);
    reduce.Output(out);
}

void MeshReduceQuadrics (uint32_t fvf, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], const MeshAdjacency & adjacency, float boundaryWeight, float seamWeight,
    TArray<MeshQuadric> * quadrics, TArray<MeshTexQuadric> * texQuadrics) {
    // Building the object is all that is needed: the quadrics returned are those a reduction
    // starts with, constraint planes and weld group sums included.
    CMeshReduce reduce(fvf, vertexCount, vertices, indexCount, indices, adjacency, boundaryWeight, seamWeight);
    quadrics->SetCount(vertexCount);
    texQuadrics->SetCount(vertexCount);
    for (unsigned v = 0; v < vertexCount; ++v) {
        (*quadrics)[v] = reduce.VertexAt(v).quadric;
        (*texQuadrics)[v] = reduce.VertexAt(v).texQuadric;
    }
}

float MeshReduceEdgeCost (uint32_t fvf, unsigned vertexCount, const void * vertices, unsigned indexCount,
    const uint16_t indices[], const MeshAdjacency & adjacency, float boundaryWeight, float seamWeight, uint16_t a,
    uint16_t b, uint16_t * removed) {
    // No vertices are locked here, so the cost can differ from one in a reduction that locks some.
    CMeshReduce reduce(fvf, vertexCount, vertices, indexCount, indices, adjacency, boundaryWeight, seamWeight);
    uint32_t end = 0;
    const float cost = reduce.StartCost(a, b, &end);
    *removed = (uint16_t)end;
    return cost;
}
