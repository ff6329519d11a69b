// Path data: the layer's model read from the bloated path chunk, the empty layer and
// the layer's destruction.
//
// The chunk is a local file that can be damaged, so the reader trusts nothing in it:
// every count is checked against the bytes that must hold its records before anything
// is allocated, every index against what it indexes, and every portal partner against
// being taken twice. Any fault makes the whole chunk unreadable (null), which the map
// loader reports and answers by converting the map again.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include "engine/map/path/pathlocal.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/mapfile.h"
#include "engine/gr/grmodel.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"

using namespace IPath;

namespace {

// Rebuilds a path layer from its bloated chunk and also makes empty layers and destroys them.
// PathImport runs a table of readers over one shared cursor, in the order of the chunk's sections,
// while a CImport carries the layer, the running ids and the portals still to be paired. The
// planes take most of the work: each gets one memory block for its arrays, and file indices become
// pointers into that block. Portals are paired once all planes are read, and the search scratch is
// sized last, from the totals. A failed reader leads to PathDestroy, which can free a half-read
// layer.
const uint32_t PATH_MAGIC              = 0xEEFE704C;
const uint32_t PATH_TYPE               = 12;
const uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;      // never in a finished chunk
const unsigned PATH_HEADER_BYTES       = 12;

const unsigned PATH_TAG_SEEDS     = 7;
const unsigned PATH_TAG_MAPS      = 8;
const unsigned PATH_TAG_PROPS     = 12;
const unsigned PATH_TAG_OBSTACLES = 13;
const unsigned PATH_TAG_SYNC      = 14;

// The ten sections of a plane, in the order they are written.
const unsigned PLANE_TAG_COUNTS     = 0;
const unsigned PLANE_TAG_SEEDS      = 11;
const unsigned PLANE_TAG_VERTICES   = 1;
const unsigned PLANE_TAG_TRAPEZOIDS = 2;
const unsigned PLANE_TAG_ROOT       = 3;
const unsigned PLANE_TAG_X_NODES    = 4;
const unsigned PLANE_TAG_Y_NODES    = 5;
const unsigned PLANE_TAG_SINKS      = 6;
const unsigned PLANE_TAG_REFERENCES = 10;
const unsigned PLANE_TAG_PORTALS    = 9;
const unsigned PLANE_SECTIONS       = 10;

// The order is that of the u32 counts in a plane's first section, which ReadPlane reads straight
// into an array indexed by these names. It differs from the order of the sections, and
// s_recordBytes must follow it.
enum ECount {
    COUNT_SEEDS,
    COUNT_VERTICES,
    COUNT_TRAPEZOIDS,
    COUNT_X_NODES,
    COUNT_Y_NODES,
    COUNT_SINKS,
    COUNT_PORTALS,
    COUNT_REFERENCES,
    COUNTS
};
// Bytes of one record of each count in the file.
const unsigned s_recordBytes[] = {
    8,      // COUNT_SEEDS: f32 x, y
    8,      // COUNT_VERTICES: f32 x, y
    44,     // COUNT_TRAPEZOIDS
    16,     // COUNT_X_NODES: upper and lower vertex, left and right child
    12,     // COUNT_Y_NODES: vertex, above and below child
    4,      // COUNT_SINKS: trapezoid
    9,      // COUNT_PORTALS
    4,      // COUNT_REFERENCES: trapezoid
};
static_assert(ARRSIZE(s_recordBytes) == COUNTS, "s_recordBytes out of step with ECount");

// Eight counts of 4 bytes: 32.
const unsigned PLANE_COUNTS_BYTES = COUNTS * sizeof(uint32_t);
// What a plane with all counts at zero still takes: ten section headers, the counts and the single
// byte of the root section. ReadMaps uses it to bound the plane count.
const unsigned PLANE_LEAST_BYTES  = PLANE_SECTIONS * MS_CHUNK_HEADER_FULL + PLANE_COUNTS_BYTES + 1;
const unsigned PLANES_MAX         = 0x10000;       // planes are named by u16 in portals

// Progress shares of the readers.
const float COST_MAPS  = 0.9f;
const float COST_PROPS = 0.1f;

//===========================================================================
// Reading
//===========================================================================
// One section's bytes, read little-endian; callers check that records fit first.
class CSection {
public:
    // The next section, which must carry tag and fit before end; the cursor moves past it.
    bool Open (const uint8_t ** cursor, const uint8_t * end, unsigned tag) {
        // The tag reader leaves the cursor on the section's first body byte, so the body runs from
        // there for length bytes.
        unsigned length;
        if (!MsChunkReadTag(MAP_STAGE_BLOAT, cursor, end, tag, &length))
            return false;
        m_at = *cursor;
        m_end = *cursor + length;
        *cursor = m_end;
        return true;
    }
    size_t Left () const { return (size_t)(m_end - m_at); }
    // Whether the section holds exactly count records of size bytes.
    bool Holds (uint64_t count, unsigned size) const { return count * size == Left(); }

    // Copies the bytes because records need not be aligned: a portal takes 9 bytes, so the second
    // one starts at an odd offset. The bound is only asserted, which is why callers test Holds or
    // Left beforehand.
    template <class T>
    T Get () {
        T value;
        ASSERT(sizeof(value) <= Left());
        memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    float GetFloat () { return Get<float>(); }

private:
    const uint8_t * m_at = nullptr;
    const uint8_t * m_end = nullptr;
};

bool IsFinite (float value) {
    return std::isfinite(value);
}

// A portal waiting to be paired: read order is the order of the pairing.
struct PairEntry {
    uint32_t     key;                       // own plane << 16 | pair id
    uint32_t     partnerKey;                // pair plane << 16 | pair id
    // The entry's position in read order, taken from the list's count when it was added.
    uint32_t     order;
    // Points into the plane's block, which is not resized after its allocation, so it stays valid
    // until the pairing.
    PathPortal * portal;
};

struct CImport {
    CPathMap *        path;
    // Also reachable through path, which owns it; destroying path frees both.
    PathStaticData *  data;
    // Trapezoid ids run on from plane to plane, starting at 0, so the final value is also the
    // layer's total.
    uint32_t          nextTrapezoidId = 0;
    // Node ids start at 1 and run through the X nodes, Y nodes and sinks of one plane before the
    // next plane. The last id therefore equals the node count.
    uint32_t          nextNodeId = 1;
    // Gathered over all planes, since a portal may name a plane that is read after its own.
    TArray<PairEntry> pairs;
};

// Offsets of a plane's arrays inside its block.
size_t Place (size_t * offset, uint64_t count, size_t elementBytes) {
    // Rounds up to the stricter of pointer and float alignment. With 8-byte pointers, an offset of
    // 20 and three elements of 8 bytes give a start of 24 and a new offset of 48.
    const size_t align = alignof(void *) > alignof(float) ? alignof(void *) : alignof(float);
    const size_t at = (*offset + align - 1) / align * align;
    *offset = at + (size_t)count * elementBytes;
    return at;
}

// Turns a file index into a node pointer. One number space holds the three node kinds, each from
// its own base: FIRST_Y_NODE_INDEX + 2 is the third Y node and needs a yNodeCount of at least 3.
// The target may still be unread, because the arrays already have their full size and only its
// address is taken.
bool ResolveNode (const PathSubMap & plane, uint32_t index, QueryNode ** node) {
    if (index == NO_INDEX) {
        *node = nullptr;
        return true;
    }
    // The ranges are tested from the highest base down, so passing one test also means lying below
    // the range before it. NO_INDEX has to be handled ahead of them.
    if (index >= FIRST_SINK_NODE_INDEX) {
        if (index - FIRST_SINK_NODE_INDEX >= plane.sinkNodeCount)
            return false;
        *node = plane.sinkNodes + (index - FIRST_SINK_NODE_INDEX);
    }
    else if (index >= FIRST_Y_NODE_INDEX) {
        if (index - FIRST_Y_NODE_INDEX >= plane.yNodeCount)
            return false;
        *node = plane.yNodes + (index - FIRST_Y_NODE_INDEX);
    }
    else {
        if (index - FIRST_X_NODE_INDEX >= plane.xNodeCount)
            return false;
        *node = plane.xNodes + (index - FIRST_X_NODE_INDEX);
    }
    return true;
}

// Neighbour links may be absent and pass allowNone as true. Sinks and references must name a
// trapezoid, so for them NO_INDEX gets no special treatment and meets the count check like another
// index.
bool ResolveTrapezoid (const PathSubMap & plane, uint32_t index, bool allowNone, PathTrapezoid ** trapezoid) {
    if (index == NO_INDEX && allowNone) {
        *trapezoid = nullptr;
        return true;
    }
    if (index >= plane.trapezoidCount)
        return false;
    *trapezoid = plane.trapezoids + index;
    return true;
}

bool ReadPoints (CSection & section, uint32_t count, MathVec2 points[], bool finite) {
    // An exact fit is demanded, so the reads below cannot overrun the section and no bytes are
    // left over in it.
    if (!section.Holds(count, sizeof(MathVec2)))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        points[i].x = section.GetFloat();
        points[i].y = section.GetFloat();
        // Asked for with the vertices, whose differences become node directions. Plane seeds are
        // taken as they stand.
        if (finite && !(IsFinite(points[i].x) && IsFinite(points[i].y)))
            return false;
    }
    return true;
}

bool ReadTrapezoids (CImport & import, CSection & section, PathSubMap & plane) {
    // A record is four u32 links, two u16 portals and six floats: 16 + 4 + 24 = 44 bytes.
    if (!section.Holds(plane.trapezoidCount, s_recordBytes[COUNT_TRAPEZOIDS]))
        return false;
    for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
        PathTrapezoid & t = plane.trapezoids[i];
        t.id = import.nextTrapezoidId++;
        // The list gives the order of the links in the file. A link may point to a later
        // trapezoid, or to this one's own successor in the array, before that record has been
        // read.
        for (PathTrapezoid ** link : { &t.above[0], &t.above[1], &t.below[0], &t.below[1] }) {
            if (!ResolveTrapezoid(plane, section.Get<uint32_t>(), true, link))
                return false;
        }
        t.portalLeft = section.Get<uint16_t>();
        t.portalRight = section.Get<uint16_t>();
        // The portals themselves are read last, but their number is known from the counts section,
        // so the index can be checked already.
        for (uint16_t portal : { t.portalLeft, t.portalRight }) {
            if (portal != NO_PORTAL && portal >= plane.portalCount)
                return false;
        }
        t.yTop = section.GetFloat();
        t.yBottom = section.GetFloat();
        t.xLeftTop = section.GetFloat();
        t.xRightTop = section.GetFloat();
        t.xLeftBottom = section.GetFloat();
        t.xRightBottom = section.GetFloat();
        // The builder writes only finite, upright shapes; the walks rely on both.
        const float coords[] = { t.yTop, t.yBottom, t.xLeftTop, t.xRightTop, t.xLeftBottom, t.xRightBottom };
        // Must come before the shape test: comparisons with NaN are false, so a NaN coordinate
        // would slip through it.
        for (float value : coords) {
            if (!IsFinite(value))
                return false;
        }
        // Equal values pass: a trapezoid whose top corners coincide is a triangle. Y grows upward,
        // so yTop is the greater one.
        if (t.yTop < t.yBottom || t.xRightTop < t.xLeftTop || t.xRightBottom < t.xLeftBottom)
            return false;
    }
    return true;
}

bool ReadXNodes (CImport & import, CSection & section, PathSubMap & plane, const TArray<MathVec2> & vertices) {
    if (!section.Holds(plane.xNodeCount, s_recordBytes[COUNT_X_NODES]))
        return false;
    for (uint32_t i = 0; i < plane.xNodeCount; ++i) {
        XNode & node = plane.xNodes[i];
        node.type = X_NODE;
        node.id = import.nextNodeId++;
        const uint32_t upper = section.Get<uint32_t>();
        const uint32_t lower = section.Get<uint32_t>();
        if (upper >= vertices.Count() || lower >= vertices.Count())
            return false;
        // The node keeps its own copy of the line as a start point and a direction, so the vertex
        // list can go once the nodes are read. Upper (10, 20) and lower (14, 5) give dx 4 and dy
        // -15.
        node.x = vertices[upper].x;
        node.y = vertices[upper].y;
        node.dx = vertices[lower].x - node.x;
        node.dy = vertices[lower].y - node.y;
        // The || evaluates from left to right, which reads the left child's index before the right
        // one's, as the file has them.
        if (!ResolveNode(plane, section.Get<uint32_t>(), &node.left)
            || !ResolveNode(plane, section.Get<uint32_t>(), &node.right))
            return false;
    }
    return true;
}

bool ReadYNodes (CImport & import, CSection & section, PathSubMap & plane, const TArray<MathVec2> & vertices) {
    if (!section.Holds(plane.yNodeCount, s_recordBytes[COUNT_Y_NODES]))
        return false;
    for (uint32_t i = 0; i < plane.yNodeCount; ++i) {
        YNode & node = plane.yNodes[i];
        node.type = Y_NODE;
        node.id = import.nextNodeId++;
        const uint32_t vertex = section.Get<uint32_t>();
        if (vertex >= vertices.Count())
            return false;
        // Only the vertex's position is kept, again as a copy, since the vertex list is local to
        // ReadPlane.
        node.x = vertices[vertex].x;
        node.y = vertices[vertex].y;
        if (!ResolveNode(plane, section.Get<uint32_t>(), &node.above)
            || !ResolveNode(plane, section.Get<uint32_t>(), &node.below))
            return false;
    }
    return true;
}

bool ReadSinks (CImport & import, CSection & section, PathSubMap & plane) {
    if (!section.Holds(plane.sinkNodeCount, s_recordBytes[COUNT_SINKS]))
        return false;
    for (uint32_t i = 0; i < plane.sinkNodeCount; ++i) {
        SinkNode & node = plane.sinkNodes[i];
        node.type = SINK_NODE;
        node.id = import.nextNodeId++;
        // A sink is a leaf of the query structure and has to lead to a trapezoid, so an absent one
        // makes the plane unreadable.
        if (!ResolveTrapezoid(plane, section.Get<uint32_t>(), false, &node.trapezoid))
            return false;
    }
    return true;
}

// Fills the plane's shared list of trapezoid pointers. Portals own no list of their own; each
// names a run inside this one.
bool ReadReferences (CSection & section, PathSubMap & plane) {
    if (!section.Holds(plane.referenceCount, s_recordBytes[COUNT_REFERENCES]))
        return false;
    for (uint32_t i = 0; i < plane.referenceCount; ++i) {
        if (!ResolveTrapezoid(plane, section.Get<uint32_t>(), false, &plane.references[i]))
            return false;
    }
    return true;
}

bool ReadPortals (CImport & import, CSection & section, PathSubMap & plane, uint32_t planeIndex, uint32_t planeCount) {
    if (!section.Holds(plane.portalCount, s_recordBytes[COUNT_PORTALS]))
        return false;
    for (uint32_t i = 0; i < plane.portalCount; ++i) {
        PathPortal & portal = plane.portals[i];
        // Four u16 and one byte make the 9 bytes of a record. The u16 values are widened to 32
        // bits, so first + count cannot wrap: it is at most 131070.
        const uint32_t count = section.Get<uint16_t>();
        const uint32_t first = section.Get<uint16_t>();
        const uint32_t pairPlane = section.Get<uint16_t>();
        const uint32_t pairId = section.Get<uint16_t>();
        portal.flags = section.Get<uint8_t>();
        // An empty run passes as long as first does not exceed the reference count. The pair plane
        // is checked against the number of planes in the chunk, as it may not have been read yet.
        if (count > PORTAL_RUN_MAX || first + count > plane.referenceCount || pairPlane >= planeCount)
            return false;
        portal.plane = (uint16_t)planeIndex;
        portal.pairPlane = (uint16_t)pairPlane;
        // Stays null if PairPortals finds no partner.
        portal.pair = nullptr;
        portal.trapezoidCount = count;
        portal.trapezoids = plane.references + first;
        // Both sides of a pair carry the same pair id. A portal of plane 2 that names plane 5 with
        // id 7 gets key 0x00020007 and partner key 0x00050007; its partner has the two swapped.
        // PLANES_MAX keeps the plane index within the upper 16 bits.
        const PairEntry entry = { planeIndex << 16 | pairId, pairPlane << 16 | pairId, import.pairs.Count(), &portal };
        import.pairs.Add(entry);
    }
    return true;
}

// Reads one plane's ten sections in file order. The counts come first because they size the block,
// and with it the arrays that the later sections index and point into.
bool ReadPlane (CImport & import, uint32_t planeIndex, const uint8_t ** cursor, const uint8_t * end) {
    PathSubMap & plane = import.data->map[planeIndex];
    CSection section;
    if (!section.Open(cursor, end, PLANE_TAG_COUNTS) || !section.Holds(COUNTS, sizeof(uint32_t)))
        return false;
    uint32_t counts[COUNTS];
    for (uint32_t & count : counts)
        count = section.Get<uint32_t>();
    // Every record must lie in what is left of the section before anything is sized by
    // the counts.
    uint64_t needed = (PLANE_SECTIONS - 1) * MS_CHUNK_HEADER_FULL + 1;
    // Summed in 64 bits: 0x40000000 trapezoids of 44 bytes are 11 times 2^32 bytes and would count
    // as 0 in 32 bits. The start value stands for the nine headers still to come and the root
    // byte.
    for (unsigned i = 0; i < COUNTS; ++i)
        needed += (uint64_t)counts[i] * s_recordBytes[i];
    // With at most NO_PORTAL portals the highest index is NO_PORTAL - 1, so no real portal can be
    // mistaken for the mark for none.
    if (needed > (uint64_t)(end - *cursor) || counts[COUNT_PORTALS] > NO_PORTAL)
        return false;

    size_t bytes = 0;
    // Place only hands out offsets here; the memory follows when the total is known. Element sizes
    // are those of the structures in memory, not the file's record sizes.
    const size_t seeds = Place(&bytes, counts[COUNT_SEEDS], sizeof(MathVec2));
    const size_t trapezoids = Place(&bytes, counts[COUNT_TRAPEZOIDS], sizeof(PathTrapezoid));
    const size_t xNodes = Place(&bytes, counts[COUNT_X_NODES], sizeof(XNode));
    const size_t yNodes = Place(&bytes, counts[COUNT_Y_NODES], sizeof(YNode));
    const size_t sinks = Place(&bytes, counts[COUNT_SINKS], sizeof(SinkNode));
    const size_t references = Place(&bytes, counts[COUNT_REFERENCES], sizeof(PathTrapezoid *));
    const size_t portals = Place(&bytes, counts[COUNT_PORTALS], sizeof(PathPortal));
    // Zeroed, so that links not yet read are null. A plane whose seven placed arrays are all empty
    // gets no block.
    uint8_t * block = bytes ? (uint8_t *)MEMALLOC(bytes, MEM_ZERO) : nullptr;
    // Stored before the next section is read, so PathDestroy finds the block even when the plane
    // turns out unreadable.
    plane.block = block;
    plane.seedCount = counts[COUNT_SEEDS];
    plane.seeds = (MathVec2 *)(block + seeds);
    plane.trapezoidCount = counts[COUNT_TRAPEZOIDS];
    plane.trapezoids = (PathTrapezoid *)(block + trapezoids);
    plane.xNodeCount = counts[COUNT_X_NODES];
    plane.xNodes = (XNode *)(block + xNodes);
    plane.yNodeCount = counts[COUNT_Y_NODES];
    plane.yNodes = (YNode *)(block + yNodes);
    plane.sinkNodeCount = counts[COUNT_SINKS];
    plane.sinkNodes = (SinkNode *)(block + sinks);
    plane.referenceCount = counts[COUNT_REFERENCES];
    plane.references = (PathTrapezoid **)(block + references);
    plane.portalCount = counts[COUNT_PORTALS];
    plane.portals = (PathPortal *)(block + portals);
    // Only while the nodes are read.
    TArray<MathVec2> vertices;
    // Kept out of the block because the nodes copy what they need from it. Its count went into the
    // needed bytes above, which bounds this allocation too.
    vertices.SetCount(counts[COUNT_VERTICES]);

    if (!section.Open(cursor, end, PLANE_TAG_SEEDS) || !ReadPoints(section, plane.seedCount, plane.seeds, false))
        return false;
    if (!section.Open(cursor, end, PLANE_TAG_VERTICES) || !ReadPoints(section, vertices.Count(), vertices.Ptr(), true))
        return false;
    if (!section.Open(cursor, end, PLANE_TAG_TRAPEZOIDS) || !ReadTrapezoids(import, section, plane))
        return false;
    if (!section.Open(cursor, end, PLANE_TAG_ROOT) || !section.Holds(1, 1))
        return false;
    const uint8_t rootType = section.Get<uint8_t>();
    // The file names just the root's kind; the root is the first node of that kind's array. For
    // Y_NODE it is yNodes[0], or null when the plane has no Y nodes. The node's contents are
    // filled in by the sections that follow.
    switch (rootType) {
        case X_NODE:    plane.root = plane.xNodeCount ? plane.xNodes : nullptr;       break;
        case Y_NODE:    plane.root = plane.yNodeCount ? plane.yNodes : nullptr;       break;
        case SINK_NODE: plane.root = plane.sinkNodeCount ? plane.sinkNodes : nullptr; break;
        default:        return false;
    }
    if (!section.Open(cursor, end, PLANE_TAG_X_NODES) || !ReadXNodes(import, section, plane, vertices))
        return false;
    if (!section.Open(cursor, end, PLANE_TAG_Y_NODES) || !ReadYNodes(import, section, plane, vertices))
        return false;
    if (!section.Open(cursor, end, PLANE_TAG_SINKS) || !ReadSinks(import, section, plane))
        return false;
    // References come before portals, whose runs point into them.
    if (!section.Open(cursor, end, PLANE_TAG_REFERENCES) || !ReadReferences(section, plane))
        return false;
    const uint32_t planeCount = import.data->map.Count();
    return section.Open(cursor, end, PLANE_TAG_PORTALS) && ReadPortals(import, section, plane, planeIndex, planeCount);
}

// Partners in read order: each portal pairs with the earliest portal read before it
// under its partner's key, which must not be paired yet.
bool PairPortals (TArray<PairEntry> & pairs) {
    // A sorted copy serves the lookups, while pairs itself keeps the read order in which the loop
    // must walk.
    TArray<PairEntry> byKey(pairs);
    // Equal keys are ordered by reading, so lower_bound lands on the earliest portal with the key.
    std::sort(byKey.Ptr(), byKey.Ptr() + byKey.Count(), [] (const PairEntry & a, const PairEntry & b) {
        return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
    for (unsigned i = 0; i < pairs.Count(); ++i) {
        const PairEntry & entry = pairs[i];
        // Say A was read first with key 2/7 and partner 5/7, and B later with the reverse. At A
        // the search finds B, which is later, and moves on; at B it finds A and links both.
        const PairEntry * first = std::lower_bound(byKey.Ptr(), byKey.Ptr() + byKey.Count(), entry.partnerKey,
            [] (const PairEntry & a, uint32_t key) { return a.key < key; });
        // No match, or a match read later, is no error: the later side makes the link, and a
        // portal without a partner stays unpaired. The >= also keeps a portal whose partner key is
        // its own from being paired with itself.
        if (first == byKey.Ptr() + byKey.Count() || first->key != entry.partnerKey || first->order >= entry.order)
            continue;
        // Two portals that claim the same partner make the whole chunk unreadable. The entry's own
        // portal needs no such test, since later portals alone could have claimed it.
        if (first->portal->pair)
            return false;
        first->portal->pair = entry.portal;
        entry.portal->pair = first->portal;
    }
    return true;
}

//===========================================================================
// The chunk's readers
//===========================================================================
bool ReadHeader (CImport &, const uint8_t ** cursor, const uint8_t * end) {
    if ((size_t)(end - *cursor) < PATH_HEADER_BYTES)
        return false;
    uint32_t header[3];
    memcpy(header, *cursor, sizeof(header));
    *cursor += PATH_HEADER_BYTES;
    // A chunk that still carries the fast-save sequence is refused like one with a wrong magic or
    // type.
    return header[0] == PATH_MAGIC && header[1] == PATH_TYPE && header[2] != PATH_SEQUENCE_FAST_SAVE;
}

// Steps over the ground's seed section without reading its points; the seeds of each plane come
// with the plane.
bool ReadSeeds (CImport &, const uint8_t ** cursor, const uint8_t * end) {
    return MsChunkSkipSection(MAP_STAGE_BLOAT, cursor, end);
}

bool ReadMaps (CImport & import, const uint8_t ** cursor, const uint8_t * end) {
    CSection section;
    if (!section.Open(cursor, end, PATH_TAG_MAPS) || section.Left() < sizeof(uint32_t))
        return false;
    const uint32_t planeCount = section.Get<uint32_t>();
    // Each plane needs at least PLANE_LEAST_BYTES, so a damaged count is caught before the plane
    // array is sized by it.
    if (planeCount > PLANES_MAX || (uint64_t)planeCount * PLANE_LEAST_BYTES > section.Left())
        return false;
    // Open has already moved the cursor to the section's end. Going back by what is left behind
    // the count finds the first plane: in a section of 100 bytes, 96 are left and the planes start
    // at byte 4.
    const uint8_t * at = *cursor - section.Left();
    const uint8_t * sectionEnd = *cursor;
    import.data->map.SetCount(planeCount);
    // The planes not reached by a failed import must hold a null block, because PathDestroy hands
    // every plane's block to MemFree.
    memset(import.data->map.Ptr(), 0, import.data->map.Bytes());
    for (uint32_t i = 0; i < planeCount; ++i) {
        if (!ReadPlane(import, i, &at, sectionEnd))
            return false;
    }
    // The planes must fill the section to its last byte. Pairing waits until here, as partners may
    // lie in different planes.
    if (at != sectionEnd || !PairPortals(import.pairs))
        return false;
    import.data->trapezoidCount = import.nextTrapezoidId;
    import.data->nodeCount = import.nextNodeId - 1;
    return true;
}

bool ReadProps (CImport & import, const uint8_t ** cursor, const uint8_t * end) {
    CSection section;
    if (!section.Open(cursor, end, PATH_TAG_PROPS) || section.Left() < sizeof(uint16_t))
        return false;
    const uint32_t count = section.Get<uint16_t>();
    TArray<PathSubMap> & map = import.data->map;
    // The list may be shorter than the plane array but not longer, since each entry from the
    // second on writes to the plane of its own index.
    if (count > map.Count() || !section.Holds(count, sizeof(uint16_t)))
        return false;
    // Plane 0 is the ground and belongs to no prop, which -1 marks in both fields.
    if (map.Count()) {
        map[0].propIndex = -1;
        map[0].propLayer = -1;
    }
    TArray<PlaneKey> & keys = import.data->planeKeys;
    // No u16 equals -1, so the first prop plane starts at layer 0.
    int32_t previous = -1;
    int32_t layer = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Read for the ground as well, before the entry is passed over; otherwise the later
        // entries would be shifted by one.
        const int32_t propIndex = section.Get<uint16_t>();
        if (!i)
            continue;                       // the ground's entry
        // A run of planes on one prop takes its layers 0, 1, 2 ...
        layer = propIndex == previous ? layer + 1 : 0;
        // After the ground's entry, the props 4, 4, 9 give the layers 0, 1, 0.
        previous = propIndex;
        map[i].propIndex = propIndex;
        map[i].propLayer = layer;
        // Prop index in the upper half, layer in the lower: layer 1 of prop 4 becomes 0x00040001.
        // Sorting by this key orders planes by prop and then by layer.
        keys.Add({ (uint32_t)layer | (uint32_t)propIndex << 16, i });
    }
    // Stable, so planes with equal keys stay in plane order.
    std::stable_sort(keys.Ptr(), keys.Ptr() + keys.Count(), [] (const PlaneKey & a, const PlaneKey & b) {
        return a.key < b.key;
    });
    return true;
}

bool ReadObstacles (CImport & import, const uint8_t ** cursor, const uint8_t * end) {
    CSection section;
    if (!section.Open(cursor, end, PATH_TAG_OBSTACLES))
        return false;
    // The grid has its own reader, which takes the raw body. The cursor already stands behind the
    // section, so the body starts that many bytes before it.
    const size_t bytes = section.Left();
    return PathObstacleRead(*cursor - bytes, (unsigned)bytes, &import.data->obstacles);
}

// The body is a u32 and a flag byte, 5 bytes in all. A set flag does not stop the import; it is
// passed on in the layer's data.
bool ReadSync (CImport & import, const uint8_t ** cursor, const uint8_t * end) {
    CSection section;
    if (!section.Open(cursor, end, PATH_TAG_SYNC) || !section.Holds(1, sizeof(uint32_t) + 1))
        return false;
    section.Get<uint32_t>();                // the authoring side's checksum
    import.data->outOfSync = section.Get<uint8_t>() != 0;
    return true;
}

bool ReadEnd (CImport &, const uint8_t ** cursor, const uint8_t * end) {
    unsigned length;
    return MsChunkReadTag(MAP_STAGE_BLOAT, cursor, end, MS_CHUNK_TAG_END, &length);
}

typedef bool (* ReaderProc) (CImport & import, const uint8_t ** cursor, const uint8_t * end);

// The table's order is the order of the sections in the chunk, the same one in which PathConvert
// writes them. Each reader leaves the cursor where the next one starts, so entries cannot be
// swapped. The costs add up to 1.
const struct Reader {
    ReaderProc proc;
    float      cost;
} s_readers[] = {
    { ReadHeader,    0 },
    { ReadSeeds,     0 },
    { ReadMaps,      COST_MAPS },
    { ReadProps,     COST_PROPS },
    { ReadObstacles, 0 },
    { ReadSync,      0 },
    { ReadEnd,       0 },
};

PathStaticData * CreateStaticData (const uint32_t guid[4]) {
    PathStaticData * data = new PathStaticData;
    memcpy(data->guid, guid, sizeof(data->guid));
    // The totals start at zero because PathCreate does not set them; PathImport replaces them in
    // ReadMaps.
    data->trapezoidCount = 0;
    data->nodeCount = 0;
    data->outOfSync = 0;
    return data;
}

CPathMap * CreateLayer (PathStaticData * data) {
    CPathMap * path = new CPathMap;
    // The layer takes over the data: PathDestroy deletes both.
    path->staticData = data;
    path->queue.SetLinkOffset();
    return path;
}

// Sizes the per-plane flags and the search scratch for the data.
void FinishLayer (CPathMap * path) {
    // Must run after the totals are final, as the sizes come from them.
    const PathStaticData & data = *path->staticData;
    path->planeFlags.SetCount(data.map.Count());
    memset(path->planeFlags.Ptr(), 0, path->planeFlags.Bytes());
    path->nodeTable.SetCount(data.trapezoidCount);
    memset(path->nodeTable.Ptr(), 0, path->nodeTable.Bytes());
    // One entry more than there are nodes, because node ids run from 1 to nodeCount: with 10 nodes
    // the ids 1 to 10 need 11 entries.
    path->nodeVisits.SetCount(data.nodeCount + 1);
    memset(path->nodeVisits.Ptr(), 0, path->nodeVisits.Bytes());
    path->nodeVisit = 0;
}

} // namespace

//===========================================================================
// Exports
//===========================================================================
CPathMap * PathCreate (const uint32_t guid[4], unsigned seedCount, const MathVec2 seeds[]) {
    ASSERT(!seedCount || seeds);
    PathStaticData * data = CreateStaticData(guid);
    // These seeds are all the layer holds. It has no planes, so FinishLayer sizes the plane flags
    // and the trapezoid table to zero.
    data->seeds.Assign(seeds, seedCount);
    CPathMap * path = CreateLayer(data);
    FinishLayer(path);
    return path;
}

CPathMap * PathImport (const uint32_t guid[4], unsigned bytes, const void * data, MsProgress * progress) {
    ASSERT(data || !bytes);
    // Null data gives no layer. Data of zero bytes gets further and fails in ReadHeader.
    if (!data)
        return nullptr;
    CImport import;
    import.data = CreateStaticData(guid);
    import.path = CreateLayer(import.data);
    const uint8_t * cursor = (const uint8_t *)data;
    const uint8_t * end = cursor + bytes;
    for (const Reader & reader : s_readers) {
        if (progress)
            progress->Push(reader.cost);
        const bool read = reader.proc(import, &cursor, end);
        // Popped before the result is looked at, so a failed reader leaves no open progress step
        // behind.
        if (progress)
            progress->Pop();
        if (!read) {
            // The layer already owns whatever has been read, so this one call frees the data and
            // the blocks of the planes reached.
            PathDestroy(import.path);
            return nullptr;
        }
    }
    // Left until all readers have succeeded, since the trapezoid and node totals are complete only
    // then.
    FinishLayer(import.path);
    return import.path;
}

void PathDestroy (CPathMap * path) {
    ASSERT(path);
    // The model is optional, and its handle is closed only if there is one.
    if (path->debugModel)
        HandleClose((HHandle)path->debugModel);
    // Searches return their nodes to the pool, which frees them with the layer.
    ASSERT(!path->searchNodes.Count());
    // The blocks must go before the static data, whose plane array holds the only pointers to
    // them. A plane's seeds, trapezoids, nodes, references and portals all lie in its one block
    // and need no freeing of their own.
    const TArray<PathSubMap> & map = path->staticData->map;
    for (unsigned i = 0; i < map.Count(); ++i)
        MemFree(map[i].block);
    delete path->staticData;
    delete path;
}
