// The collision build of a props bloat: each prop's ground outline, its model's
// collision edges placed in the world, the portal segments on them and the table from
// walkable layer ids to props. Also the outline storage of the set.
#include <cmath>
#include <cstring>
#include "engine/map/props/prlocal.h"
#include "engine/map/maplocal.h"
#include "engine/model/model.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"

namespace {

// Turns the prop records of a map into collision vertices, a layer table and portal points.
// PropsBuildCollision runs one CCollisionBuild: Run walks the packed records in order, Lookup
// loads a model's edges once into a shared pool, and Place thins, turns and numbers them for one
// prop. The layer and portal bases grow from prop to prop, so the order of the records decides the
// ids, and Results comes last. The outline store at the end stands apart and hands out runs of
// points by index, reusing released runs first.
const float    SIMPLIFY_DISTANCE = 2.0f;
const uint8_t  EDGE_CHAIN_END    = 0x1;     // either bit ends a chain
const uint8_t  EDGE_CHAIN_BREAK  = 0x2;
const unsigned OFFSET_NAME       = 0;
const unsigned OFFSET_POSITION   = 2;
const unsigned OFFSET_FORWARD    = 26;
const unsigned OFFSET_SCALE      = 38;
const unsigned OFFSET_RADIUS     = 42;
const unsigned OFFSET_FLAGS      = 46;
const unsigned OFFSET_COUNT      = 47;

struct Edge {
    uint8_t layer, flags, portal, second;
    float   x, y, z;
};

Edge EdgeFrom (const ModelCollisionRecord & record) {
    Edge e;
    memcpy(&e, record.bytes, 4);
    memcpy(&e.x, record.bytes + 4, 12);
    return e;
}

float ReadF32 (const uint8_t * at) {
    float value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// Holds an index into m_edges instead of a pointer, because the pool can move when later models
// are added. A model that does not open is cached too, with count 0 and radius 0.
struct CacheEntry {
    unsigned start, count;
    float    radius;
};

// How far q lies from the line through a and b, in the plane.
float LineDistance (const Edge & a, const Edge & b, const Edge & q) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = sqrtf(dx * dx + dy * dy);
    // With a and b on the same spot there is no line to measure from, so the distance to a is used
    // and the division by zero avoided.
    if (!(length > 0))
        return hypotf(q.x - a.x, q.y - a.y);
    return fabsf(dx * (q.y - a.y) - dy * (q.x - a.x)) / length;
}

class CCollisionBuild {
public:
    CCollisionBuild (const TArray<const wchar_t *> & names) : m_names(names) {}
    bool Run (uint8_t * records, const uint8_t * end, unsigned count, MsProgress * progress);
    void Results (TArray<PropCollisionVertex> * vertices, TArray<uint16_t> * layerTable, TArray<MathVec2> * portals);

private:
    bool Lookup (const wchar_t name[], CacheEntry * entry);
    bool Place (const CacheEntry & entry, const uint8_t * record, unsigned propIndex);

    const TArray<const wchar_t *> &             m_names;
    std::unordered_map<std::wstring, CacheEntry> m_cache;
    TArray<Edge>                                m_edges;
    TArray<Edge>                                m_tmpPointArray;
    // Highest layer id given out so far; a model's own id is added to it, and 0 stays reserved for
    // the ground. After a prop using layers 1 and 2, the next prop's layer 1 becomes 3.
    uint32_t                                    m_layerBase = 0;
    uint32_t                                    m_portalBase = 0;
    TArray<uint16_t>                            m_layerTable;
    TArray<PropCollisionVertex>                 m_ground;
    TArray<PropCollisionVertex>                 m_layers;
};

bool CCollisionBuild::Lookup (const wchar_t name[], CacheEntry * entry) {
    auto found = m_cache.find(name);
    if (found != m_cache.end()) {
        *entry = found->second;
        return true;
    }
    // A map that names a model the archive lacks cannot get its collision: the bloat
    // fails and the map falls back to its stored form.
    const uint32_t fileId = ExtractArchiveFileId(name, nullptr);
    if (fileId && !FileExists(nullptr, fileId, 0)) {
        MapLogMsg(2, "Prop FileExists: %08x", fileId);
        return false;
    }
    *entry = { m_edges.Count(), 0, 0 };
    if (HFile file = ModelOpenCollision(name, nullptr)) {
        TArray<ModelCollisionRecord> records;
        TArray<ModelCollisionCylinder> cylinders;
        ModelReadCollisionInfo(file, nullptr, nullptr, &records, &cylinders);
        FileClose(file);
        for (unsigned i = 0; i < records.Count(); ++i)
            m_edges.Add(EdgeFrom(records[i]));
        entry->count = records.Count();
        // The last cylinder's radius is only a fallback: the loop below replaces it with that of
        // the first cylinder on layer 0, if there is one.
        if (cylinders.Count())
            entry->radius = cylinders.Last().radius;
        for (unsigned i = 0; i < cylinders.Count(); ++i) {
            if (!cylinders[i].layer) {
                entry->radius = cylinders[i].radius;
                break;
            }
        }
    }
    m_cache.emplace(name, *entry);
    return true;
}

bool CCollisionBuild::Place (const CacheEntry & entry, const uint8_t * record, unsigned propIndex) {
    // Nearly collinear points of a chain go first.
    ASSERT(!m_tmpPointArray.Count());
    const Edge * edges = m_edges.Ptr() + entry.start;
    for (unsigned i = 0; i < entry.count; ) {
        const Edge & anchor = edges[i];
        m_tmpPointArray.Add(anchor);
        ++i;
        if (anchor.flags & (EDGE_CHAIN_END | EDGE_CHAIN_BREAK))
            continue;
        // A point is dropped when its flags, layer and portal match the anchor's and it lies under
        // 2 model units from the line between the anchor and the point after it. With anchor
        // (0,0), q (10,1) and next point (20,0) the distance is 20 * 1 / 20 = 1, so q goes. The
        // last edge has no successor and stays.
        while (i + 1 < entry.count) {
            const Edge & q = edges[i];
            const bool same = !(q.flags & EDGE_CHAIN_BREAK) && q.flags == anchor.flags && q.layer == anchor.layer
                && q.portal == anchor.portal;
            if (!same || !(LineDistance(anchor, edges[i + 1], q) < SIMPLIFY_DISTANCE))
                break;
            ++i;
        }
    }

    const double px = ReadF32(record + OFFSET_POSITION), py = ReadF32(record + OFFSET_POSITION + 4);
    const double pz = ReadF32(record + OFFSET_POSITION + 8);
    const double fx = ReadF32(record + OFFSET_FORWARD), fy = ReadF32(record + OFFSET_FORWARD + 4);
    const double s = ReadF32(record + OFFSET_SCALE);
    uint32_t maxLayer = 0, maxPortal = 0;
    bool havePrevious = false;
    PropCollisionVertex previous = {};
    bool ok = true;
    for (unsigned i = 0; i < m_tmpPointArray.Count(); ++i) {
        const Edge & e = m_tmpPointArray[i];
        PropCollisionVertex v;
        // Turns the model's y axis to the prop's forward. A forward of (0,1) turns nothing: prop
        // (100,50), scale 2 and edge (3,4) give (106,58). A forward of (1,0) gives (108,44).
        v.x = (float)std::round(px + s * (fy * e.x + fx * e.y));
        v.y = (float)std::round(py + s * (fy * e.y - fx * e.x));
        v.z = (float)(pz + s * e.z);
        v.layer = e.layer ? e.layer + m_layerBase : 0;
        // Rounding can put neighbouring points on one spot; the repeat is left out unless the
        // earlier one broke the chain. previous is the last vertex kept.
        if (havePrevious && !(previous.flags & EDGE_CHAIN_BREAK) && v.x == previous.x && v.y == previous.y
            && v.z == previous.z && v.layer == previous.layer)
            continue;
        v.flags = e.flags;
        v.portal = 0;
        if (e.portal) {
            // Portal and layer ids are 16 bits wide in the records.
            ok = ok && e.portal + m_portalBase <= 0xFFFF;
            v.portal = (uint16_t)(e.portal + m_portalBase);
            v.flags |= PROP_EDGE_PORTAL;
        }
        v.secondPortal = 0;
        if (e.second) {
            ok = ok && e.second + m_layerBase <= 0xFFFF;
            v.secondPortal = (uint16_t)(e.second + m_layerBase);
        }
        (e.layer ? m_layers : m_ground).Add(v);
        previous = v;
        havePrevious = true;
        maxLayer = e.layer > maxLayer ? e.layer : maxLayer;
        maxPortal = e.portal > maxPortal ? e.portal : maxPortal;
    }
    m_tmpPointArray.SetCount(0);
    if (!ok) {
        MapLogMsg(2, "Props: more portals or layers than the collision data can number");
        return false;
    }
    m_portalBase += maxPortal;
    if (maxLayer) {
        const unsigned first = m_layerTable.Count();
        // The table is indexed by global layer id, with slot 0 for the ground. If the base is 2
        // and this prop uses layers up to 3, the table grows to 6 slots and slots 3 to 5 get the
        // prop's index.
        m_layerTable.SetCount(m_layerBase + maxLayer + 1);
        for (unsigned i = first; i < m_layerTable.Count(); ++i)
            m_layerTable[i] = 0;
        for (unsigned i = m_layerBase + 1; i < m_layerTable.Count(); ++i)
            m_layerTable[i] = (uint16_t)propIndex;
        m_layerBase += maxLayer;
    }
    return true;
}

bool CCollisionBuild::Run (uint8_t * records, const uint8_t * end, unsigned count, MsProgress * progress) {
    uint8_t * at = records;
    for (unsigned i = 0; i < count; ++i) {
        // The fixed part has to fit before its outline count can be read; only then is the
        // record's whole length known and tested.
        if ((size_t)(end - at) < PROPS_RECORD_BYTES)
            return false;
        uint16_t nameIndex;
        memcpy(&nameIndex, at + OFFSET_NAME, sizeof(nameIndex));
        const unsigned n = at[OFFSET_COUNT];
        if ((size_t)(end - at) < PROPS_RECORD_BYTES + 8u * n || nameIndex >= m_names.Count())
            return false;
        if (progress)
            progress->Push(1.0f / count);
        CacheEntry entry;
        if (!Lookup(m_names[nameIndex], &entry))
            return false;
        const uint8_t * outline = at + PROPS_RECORD_BYTES;
        for (unsigned k = 0; k < n; ++k)
            m_ground.Add({ ReadF32(outline + 8 * k), ReadF32(outline + 8 * k + 4), 0, 0, 0, 0, 0 });
        // Without outline points Last() would be an earlier prop's vertex or none at all, so the
        // end mark is set only when this prop added some.
        if (n) {
            ASSERT(m_ground.Count());
            m_ground.Last().flags = PROP_EDGE_LAST;
        }
        // The bloat wrote 0 here; the model's radius times the prop's scale replaces it, so radius
        // 30 at scale 2 becomes 60.
        const float radius = ReadF32(at + OFFSET_SCALE) * entry.radius;
        memcpy(at + OFFSET_RADIUS, &radius, sizeof(radius));
        if (entry.count && !(at[OFFSET_FLAGS] & PROP_FLAG_DEBUG_A) && !Place(entry, at, i))
            return false;
        if (progress)
            progress->Pop();
        at += PROPS_RECORD_BYTES + 8u * n;
    }
    return true;
}

void CCollisionBuild::Results (TArray<PropCollisionVertex> * vertices, TArray<uint16_t> * layerTable,
    TArray<MathVec2> * portals) {
    // Ground vertices go first, so the indexes below m_ground.Count() are the part the portal loop
    // scans. That loop counts from 0, so vertices must arrive empty.
    vertices->AddArray(m_ground);
    vertices->AddArray(m_layers);
    layerTable->AddArray(m_layerTable);
    // Each portal start with the vertex its segment runs to.
    for (unsigned i = 0; i + 1 < vertices->Count() && i < m_ground.Count(); ++i) {
        const PropCollisionVertex & v = (*vertices)[i];
        if (v.flags & PROP_EDGE_PORTAL) {
            portals->Add({ v.x, v.y });
            portals->Add({ (*vertices)[i + 1].x, (*vertices)[i + 1].y });
        }
    }
}

} // namespace

bool PropsBuildCollision (uint8_t * records, const uint8_t * end, unsigned count, const TArray<const wchar_t *> & names,
    MsProgress * progress, TArray<PropCollisionVertex> * vertices, TArray<uint16_t> * layerTable,
    TArray<MathVec2> * portalPoints) {
    ASSERT(vertices && layerTable && portalPoints);
    CCollisionBuild build(names);
    if (!build.Run(records, end, count, progress))
        return false;
    build.Results(vertices, layerTable, portalPoints);
    return true;
}

// The list holds pointers into names, so that text must outlive it. An empty name ends the list,
// and a null pointer gives an empty one.
void PropsIndexNames (const wchar_t names[], TArray<const wchar_t *> * list) {
    for (const wchar_t * name = names; name && *name; name += StrLen(name) + 1)
        list->Add(name);
}

//===========================================================================
// Outline storage
//===========================================================================
namespace IProps {

unsigned COutlineStore::Store (const MathVec2 * points, unsigned count) {
    ASSERT(!(m_points.Count() && points >= m_points.Ptr() && points <= m_points.Ptr() + m_points.Count()));
    for (unsigned i = 0; i < m_free.Count(); ++i) {
        Run & run = m_free[i];
        if (run.count < count)
            continue;
        // Taken before the run shrinks. Storing 3 points in a free run at 10 with 5 slots returns
        // 10 and leaves a run at 13 with 2.
        const unsigned start = run.start;
        memcpy(m_points.Ptr() + start, points, count * sizeof(MathVec2));
        run.start += count;
        run.count -= count;
        if (!run.count)
            m_free.RemoveAt(i);
        return start;
    }
    return m_points.AddRange(points, count);
}

// Takes the start and count of an earlier Store. Neighbouring free runs are not joined, so two of
// 4 points cannot serve a request for 8.
void COutlineStore::Release (unsigned start, unsigned count) {
    ASSERT(start + count <= m_points.Count());
    if (count)
        m_free.Add({ start, count });
}

} // namespace IProps
