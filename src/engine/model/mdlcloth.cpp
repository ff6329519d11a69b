// Cloth expansion: each stored cloth of a geometry's cloth section becomes the expanded
// record the loader reads, with a second level of half the triangles that shares the
// full level's vertex array, the transition of the vertices only the full level uses,
// and the constraint edges of both levels.
//
// Stored cloths come from downloaded files: every run is bounded by the section and
// the chunk, and every index and count is checked before the mesh code (which asserts
// its preconditions) sees it. A refused record fails the whole section.
#include <cmath>
#include <cstring>
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlexpand.h"
#include "engine/model/mesh_local.h"
#include "engine/model/model_local.h"

namespace IModel {

namespace {

// A parsed view of one stored record. The run pointers lead into the caller's section bytes and
// own nothing, so those bytes must outlive the struct. The runs can start at odd addresses, which
// is why they are read through MdlU16, MdlU32 or memcpy and not through cast pointers.
struct StoredCloth {
    uint32_t        groups, bones, material;
    uint8_t         flags;
    float           weight;
    uint8_t         rigidness, bend, sets;
    uint32_t        vertexCount, indexCount, lockCount, recordCount, weightCount;
    // The runs, inside the section.
    const uint8_t * groupRun, * boneRun, * values, * vertices, * indices, * records, * weights;
    uint32_t        valueCount;
    unsigned        vertexBytes;
    uint64_t        bytes;   // the whole record
};

// Reads a stored header and sizes its runs against the bytes left; false when it does
// not fit.
bool ParseStored (const uint8_t * at, uint64_t left, StoredCloth * c) {
    // The fixed header is checked first because the reads below reach byte 30. On false the struct
    // is only partly filled and must not be used.
    if (left < MDL_CLOTH_STORED_HEADER_BYTES)
        return false;
    c->groups = MdlU32(at);
    c->bones = MdlU32(at + 4);
    c->material = MdlU32(at + 8);
    c->flags = at[12];
    c->weight = MdlF32(at + 13);
    c->rigidness = at[17];
    c->bend = at[18];
    c->sets = at[19];
    c->vertexCount = MdlU16(at + 20);
    c->indexCount = MdlU32(at + 22);
    c->lockCount = MdlU16(at + 26);
    c->recordCount = at[28];
    c->weightCount = MdlU16(at + 29);
    // The values run has one entry per vertex or one per locked vertex, depending on the flag. The
    // header holds no separate count for it.
    c->valueCount = (c->flags & MDL_CLOTH_VALUE_PER_VERTEX) ? c->vertexCount : c->lockCount;
    // A vertex is a 12-byte position followed by 8 bytes per texture-coordinate set, so two sets
    // give 28 bytes.
    c->vertexBytes = 12 + 8 * c->sets;
    // The lengths are 64-bit so that a large 32-bit count cannot wrap and pass as a short run.
    // This array, the pointer list below it and the order of the runs in the record must stay in
    // step.
    const uint64_t runs[] = {
        4ull * c->groups, 4ull * c->bones, 4ull * c->valueCount, (uint64_t)c->vertexCount * c->vertexBytes,
        2ull * c->indexCount, 36ull * c->recordCount, 3ull * c->weightCount,
    };
    const uint8_t ** starts[] = { &c->groupRun, &c->boneRun, &c->values, &c->vertices, &c->indices, &c->records,
                                  &c->weights };
    uint64_t offset = MDL_CLOTH_STORED_HEADER_BYTES;
    for (unsigned i = 0; i < sizeof(runs) / sizeof(runs[0]); ++i) {
        // The offset never exceeds the bytes left, since it starts at the checked header size and
        // grows only by runs that fit. The subtraction therefore cannot wrap, whereas adding first
        // and comparing later would lean on the sum not overflowing.
        if (runs[i] > left - offset)
            return false;
        *starts[i] = at + offset;
        offset += runs[i];
    }
    c->bytes = offset;
    return true;
}

// What the mesh code and the expanded record need that the parse cannot tell alone.
const char * CheckStored (const StoredCloth & c) {
    if (c.sets > MDL_CLOTH_MAX_SETS)
        return "too many texture-coordinate sets";
    if (c.lockCount > c.vertexCount)
        return "more locked vertices than vertices";
    if (!c.vertexCount || !c.indexCount || c.indexCount % 3)
        return "no whole triangles";
    // Without locked vertices a record passes only if it already carries the flag that says it has
    // no reduced level.
    if (!c.lockCount && !(c.flags & MDL_CLOTH_NO_REDUCED) && c.vertexCount != c.lockCount)
        return "a reduced level without locked vertices";
    for (uint32_t i = 0; i < c.indexCount; ++i) {
        if (MdlU16(c.indices + 2 * i) >= c.vertexCount)
            return "an index beyond the vertices";
    }
    // Locked vertices hold the numbers 0 to lockCount - 1. ExpandCloth stores a soft weight at v -
    // lockCount, so this range check keeps that subscript inside its array. With every vertex
    // locked, no weight entry can pass.
    for (uint32_t i = 0; i < c.weightCount; ++i) {
        const uint32_t v = MdlU16(c.weights + 3 * i);
        if (v < c.lockCount || v >= c.vertexCount)
            return "a weight for a locked or absent vertex";
    }
    return nullptr;
}

// The size of T is the width written to the record, so the type or cast at each call is part of
// the format. Changing a variable's type changes the layout.
template <class T>
void Append (TArray<uint8_t> * out, const T & value) {
    memcpy(out->AddCount(sizeof(T)), &value, sizeof(T));
}

void AppendBytes (TArray<uint8_t> * out, const void * data, size_t bytes) {
    // An empty run is skipped because memcpy must not be given a null pointer even for zero bytes,
    // and an empty array may have no storage.
    if (bytes)
        memcpy(out->AddCount((unsigned)bytes), data, bytes);
}

// Copies the three floats that open a vertex. The copy avoids reading floats through a pointer
// that may not be aligned.
const float * Position (const uint8_t * vertices, unsigned vertexBytes, unsigned v, float out[3]) {
    memcpy(out, vertices + (size_t)v * vertexBytes, 3 * sizeof(float));
    return out;
}

// One stored cloth to its expanded record; false (with a reason) when refused.
bool ExpandCloth (const StoredCloth & c, TArray<uint8_t> * out, const char ** reason) {
    const unsigned V = c.vertexCount, N = c.lockCount, I = c.indexCount;
    uint8_t flags = c.flags;
    // With every vertex locked nothing can be reduced, so the level building is bypassed as if the
    // file had asked for it.
    if (V == N)
        flags |= MDL_CLOTH_NO_REDUCED;
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(c.sets);
    // Soft weights are expanded to one float per unlocked vertex, or none if the record lists
    // none. With 100 vertices, 10 locked and 3 weights listed, F is 90 and the 87 vertices not
    // listed keep zero.
    const uint32_t F = (c.weightCount && V != N) ? V - N : 0;
    TArray<float> softWeights;
    softWeights.SetCount(F);
    for (uint32_t i = 0; i < F; ++i)
        softWeights[i] = 0;

    TArray<uint16_t> indices;
    indices.SetCount(I);
    memcpy(indices.Ptr(), c.indices, 2 * (size_t)I);
    TArray<uint32_t> values;
    values.SetCount(c.valueCount);
    if (c.valueCount)
        memcpy(values.Ptr(), c.values, 4 * (size_t)c.valueCount);

    MeshAdjacency adjacency;
    ClothLevels levels;
    levels.reducedVertexCount = 0;
    const uint8_t * vertices = c.vertices;
    if (!(flags & MDL_CLOTH_NO_REDUCED)) {
        // This adjacency is in the stored numbering and serves the reduction only. It is built
        // again further down, once the triangles and vertices carry their new numbers.
        MeshBuildAdjacency(c.vertexBytes, V, c.vertices, I, indices.Ptr(), MESH_WELD_DISTANCE, &adjacency);
        if (!MdlClothBuildLevels(V, c.vertexBytes, fvf, c.vertices, I, indices.Ptr(), N, adjacency, &levels)) {
            *reason = "a vertex neither locked nor used";
            return false;
        }
        // From here on the vertices and indices are the renumbered ones. The pointer leads into
        // levels, which therefore has to stay untouched until the record is written.
        vertices = levels.vertices.Ptr();
        indices.Assign(levels.fullIndices.Ptr(), levels.fullIndices.Count());
        // The values follow their vertices. The map is a permutation that leaves locked vertices
        // in place, so each slot is written exactly once whether the run covers all vertices or
        // only the locked ones. Reading from the stored run, not from the array being filled,
        // keeps entries from overwriting each other.
        for (uint32_t k = 0; k < c.valueCount; ++k)
            values[levels.map[k]] = MdlU32(c.values + 4 * k);
    }
    for (uint32_t i = 0; i < c.weightCount && F; ++i) {
        const uint8_t * w = c.weights + 3 * i;
        uint32_t v = MdlU16(w);
        // The map exists only if the levels were built. It sends unlocked vertices to numbers from
        // N upward, so v - N stays in range after the mapping too.
        if (!(flags & MDL_CLOTH_NO_REDUCED))
            v = levels.map[v];
        // A byte becomes a fraction from 0 to 1, so 51 gives 0.2. If a vertex is listed twice, the
        // later entry wins.
        softWeights[v - N] = (float)((double)w[2] / 255.0);
    }

    MeshBuildAdjacency(c.vertexBytes, V, vertices, I, indices.Ptr(), MESH_WELD_DISTANCE, &adjacency);
    TArray<uint16_t> edges, reducedEdges;
    TArray<float> rest, reducedRest;
    if (!MdlClothBuildEdges(V, c.vertexBytes, vertices, I, indices.Ptr(), N, adjacency, c.bend != 0, &edges, &rest)) {
        *reason = "an edge without length";
        return false;
    }
    // This count is written to the record even when the reduced level is dropped below, because
    // the vertices keep their new order in that case. It is zero if no level was built.
    unsigned reducedFound = levels.reducedVertexCount;
    if (!(flags & MDL_CLOTH_NO_REDUCED)) {
        const unsigned RV = levels.reducedVertexCount, RI = levels.reducedIndices.Count();
        bool keep = RI != 0;
        if (keep) {
            // The reduced level uses the same vertex array with a smaller count. That works
            // because renumbering put its vertices at the front.
            MeshBuildAdjacency(c.vertexBytes, RV, vertices, RI, levels.reducedIndices.Ptr(), MESH_WELD_DISTANCE,
                &adjacency);
            if (!MdlClothBuildEdges(RV, c.vertexBytes, vertices, RI, levels.reducedIndices.Ptr(), N, adjacency,
                    c.bend != 0, &reducedEdges, &reducedRest)) {
                *reason = "an edge without length";
                return false;
            }
        }
        // The two failures differ in weight: an edge without length refuses the whole cloth, while
        // an empty or badly attached reduced level only costs that level. Its arrays are cleared
        // together so that the lengths in the record agree with the flag.
        if (!keep || !MdlClothValidate(RV, RI, levels.reducedIndices.Ptr(), N)) {
            // Only the reduced level goes: the cloth still hangs at its full level.
            flags |= MDL_CLOTH_NO_REDUCED;
            reducedEdges.Clear();
            reducedRest.Clear();
            levels.reducedIndices.Clear();
            levels.weights.Clear();
            levels.transitions.Clear();
        }
    }
    // Edges are stored as pairs of indices, hence the halving. The record counts them in 16 bits,
    // so more than 65535 would be cut off by the casts below.
    if (edges.Count() / 2 > 0xFFFF || reducedEdges.Count() / 2 > 0xFFFF) {
        *reason = "more edges than a record counts";
        return false;
    }

    // The fixed part comes to 46 bytes without padding, since each field is appended on its own.
    // Some fields are wider than in the stored header: the lock count grows from two bytes to four
    // and the record count from one to four. The flags are written this late because they may have
    // changed above.
    Append(out, c.groups);
    Append(out, c.bones);
    Append(out, c.material);
    Append(out, flags);
    Append(out, c.weight);
    Append(out, c.rigidness);
    Append(out, c.bend);
    Append(out, c.sets);
    Append(out, (uint16_t)V);
    Append(out, (uint32_t)I);
    Append(out, (uint32_t)N);
    Append(out, c.recordCount);
    Append(out, (uint16_t)F);
    Append(out, (uint16_t)(edges.Count() / 2));
    Append(out, (uint16_t)(reducedEdges.Count() / 2));
    Append(out, (uint16_t)reducedFound);
    Append(out, (uint32_t)levels.reducedIndices.Count());
    // The runs carry no lengths of their own, so their order and the counts above must agree. The
    // transition weights and corners have no count either: each has 3 * (V - reducedFound) entries
    // while the reduced level stands, and none otherwise.
    AppendBytes(out, c.groupRun, 4 * (size_t)c.groups);
    AppendBytes(out, c.boneRun, 4 * (size_t)c.bones);
    AppendBytes(out, values.Ptr(), values.Bytes());
    AppendBytes(out, vertices, (size_t)V * c.vertexBytes);
    AppendBytes(out, indices.Ptr(), indices.Bytes());
    AppendBytes(out, c.records, 36 * (size_t)c.recordCount);
    AppendBytes(out, softWeights.Ptr(), softWeights.Bytes());
    AppendBytes(out, edges.Ptr(), edges.Bytes());
    AppendBytes(out, rest.Ptr(), rest.Bytes());
    AppendBytes(out, reducedEdges.Ptr(), reducedEdges.Bytes());
    AppendBytes(out, reducedRest.Ptr(), reducedRest.Bytes());
    AppendBytes(out, levels.reducedIndices.Ptr(), levels.reducedIndices.Bytes());
    AppendBytes(out, levels.weights.Ptr(), levels.weights.Bytes());
    AppendBytes(out, levels.transitions.Ptr(), levels.transitions.Bytes());
    return true;
}

} // namespace

bool MdlExpandCloths (const uint8_t head[8], const uint8_t * records, unsigned recordBytes, TArray<uint8_t> * out) {
    const unsigned start = out->Count();
    const uint32_t sectionBytes = MdlU32(head), count = MdlU32(head + 4);
    // The section's own length is not taken at its word: the smaller of it and the bytes present
    // is the limit. A count too large for the data ends in a refusal, because each record uses up
    // at least a header.
    uint64_t left = sectionBytes < recordBytes ? sectionBytes : recordBytes;
    const uint8_t * at = records;
    for (uint32_t i = 0; i < count; ++i) {
        StoredCloth c;
        const char * reason = nullptr;
        if (!ParseStored(at, left, &c))
            reason = "a record that runs past its section";
        else
            reason = CheckStored(c);
        if (!reason && ExpandCloth(c, out, &reason)) {
            at += c.bytes;
            left -= c.bytes;
            continue;
        }
        LogMsg(2, "Cloth %u of %u refused: %s.", i, count, reason);
        // Cuts the output back to its length on entry, which drops the cloths already expanded by
        // this call and keeps whatever the caller had there before.
        out->SetCount(start);
        return false;
    }
    return true;
}

//===========================================================================
// Levels
//===========================================================================
bool MdlClothBuildLevels (unsigned vertexCount, unsigned vertexBytes, uint32_t fvf, const uint8_t * vertices,
    unsigned indexCount, const uint16_t indices[], unsigned lockCount, const MeshAdjacency & adjacency,
    ClothLevels * levels) {
    // Works on copies, so the caller's vertices and indices stay in the stored numbering that the
    // adjacency refers to.
    levels->vertices.SetCount(vertexCount * vertexBytes);
    memcpy(levels->vertices.Ptr(), vertices, (size_t)vertexCount * vertexBytes);
    levels->fullIndices.Assign(indices, indexCount);
    TArray<uint16_t> locked;
    locked.SetCount(lockCount);
    for (unsigned i = 0; i < lockCount; ++i)
        locked[i] = (uint16_t)i;
    levels->reducedIndices.Clear();
    // The target is half the triangles: 600 indices are 200 triangles, and 600 / 6 asks for 100.
    // The locked vertices go in as constraints, so that the cloth's attachment takes part in the
    // reduction.
    MeshReduceByCount(fvf, vertexCount, vertices, indexCount, indices, lockCount, locked.Ptr(), adjacency,
        indexCount / 6, MESH_CONSTRAINT_WEIGHT, MESH_CONSTRAINT_WEIGHT, &levels->reducedIndices);
    if (!MdlClothRenumber(vertexCount, vertexBytes, lockCount, levels))
        return false;
    unsigned highest = 0;
    for (unsigned i = 0; i < levels->reducedIndices.Count(); ++i)
        highest = levels->reducedIndices[i] > highest ? levels->reducedIndices[i] : highest;
    // After renumbering, each vertex above the highest reduced index belongs to the full level
    // alone. With 4 locked vertices and a reduced level that also uses stored vertices 9 and 7 in
    // that order, these become 4 and 5 and the count is 6. An empty reduced level gives zero.
    levels->reducedVertexCount = levels->reducedIndices.Count() ? highest + 1 : 0;
    MdlClothTransitions(vertexCount, vertexBytes, levels);
    return true;
}

bool MdlClothRenumber (unsigned vertexCount, unsigned vertexBytes, unsigned lockCount, ClothLevels * levels) {
    // Usable as a marker because vertex counts come from a 16-bit field: the highest number a
    // vertex can get is 65534.
    const uint16_t UNSET = 0xFFFF;
    TArray<uint16_t> & map = levels->map;
    map.SetCount(vertexCount);
    for (unsigned v = 0; v < vertexCount; ++v)
        map[v] = v < lockCount ? (uint16_t)v : UNSET;
    unsigned next = lockCount;
    // The order of the lists is the point of this method. Going through the reduced list first
    // gives its vertices the lowest numbers after the locked ones, so the reduced level needs only
    // the front of the shared array.
    TArray<uint16_t> * const lists[] = { &levels->reducedIndices, &levels->fullIndices };
    for (TArray<uint16_t> * list : lists) {
        uint16_t * index = list->Ptr();
        for (unsigned i = 0; i < list->Count(); ++i) {
            if (map[index[i]] == UNSET)
                map[index[i]] = (uint16_t)next++;
            index[i] = map[index[i]];
        }
    }
    // Only if all numbers were handed out is the map a permutation, which the copy below needs to
    // fill every vertex. On false the index lists are already rewritten but the vertices have not
    // moved, so levels must be discarded.
    if (next != vertexCount)
        return false;   // some vertex is neither locked nor used
    TArray<uint8_t> renumbered;
    renumbered.SetCount(vertexCount * vertexBytes);
    for (unsigned v = 0; v < vertexCount; ++v)
        memcpy(renumbered.Ptr() + (size_t)map[v] * vertexBytes, levels->vertices.Ptr() + (size_t)v * vertexBytes,
            vertexBytes);
    levels->vertices.Assign(renumbered.Ptr(), renumbered.Count());
    return true;
}

// Each vertex that only the full level uses is carried by the reduced triangle whose
// barycentric reconstruction lies nearest to it (the earlier triangle on ties).
void MdlClothTransitions (unsigned vertexCount, unsigned vertexBytes, ClothLevels * levels) {
    const unsigned first = levels->reducedVertexCount;
    const unsigned count = vertexCount > first ? vertexCount - first : 0;
    levels->weights.SetCount(3 * count);
    levels->transitions.SetCount(3 * count);
    const uint8_t * vertices = levels->vertices.Ptr();
    const TArray<uint16_t> & tri = levels->reducedIndices;
    for (unsigned k = 0; k < count; ++k) {
        float P[3], T[3][3];
        Position(vertices, vertexBytes, first + k, P);
        float best = 0, weights[3] = {};
        uint16_t corners[3] = {};
        bool found = false;
        for (unsigned t = 0; t + 2 < tri.Count(); t += 3) {
            for (unsigned i = 0; i < 3; ++i)
                Position(vertices, vertexBytes, tri[t + i], T[i]);
            // Each corner's weight is the area of the triangle that the point forms with the other
            // two corners, divided by the sum. For corners (0,0,0), (1,0,0), (0,1,0) and the point
            // (0.25,0.25,0) the areas are 0.25, 0.125 and 0.125, so the weights are 0.5, 0.25 and
            // 0.25 and the distance is zero. Outside the triangle, areas stay positive and the
            // reconstruction misses: (1,1,0) gives (1/3,1/3,0).
            const float a = MdlTriangleArea(P, T[1], T[2]);
            const float b = MdlTriangleArea(P, T[2], T[0]);
            const float c = MdlTriangleArea(P, T[0], T[1]);
            const float s = a + b + c;
            float d2 = 0;
            for (unsigned axis = 0; axis < 3; ++axis) {
                const float r = (a * T[0][axis] + b * T[1][axis] + c * T[2][axis]) / s;
                d2 += (r - P[axis]) * (r - P[axis]);
            }
            // A triangle and point whose areas are all zero make the division yield NaN, and the
            // finite test skips them. If no triangle qualifies, the weights and corners stay zero.
            if (!std::isfinite(d2) || (found && !(d2 < best)))
                continue;
            found = true;
            best = d2;
            weights[0] = a / s;
            weights[1] = b / s;
            weights[2] = c / s;
            for (unsigned i = 0; i < 3; ++i)
                corners[i] = tri[t + i];
        }
        for (unsigned i = 0; i < 3; ++i) {
            levels->weights[3 * k + i] = weights[i];
            levels->transitions[3 * k + i] = corners[i];
        }
    }
}

//===========================================================================
// Edges
//===========================================================================
bool MdlClothBuildEdges (unsigned vertexCount, unsigned vertexBytes, const uint8_t * vertices, unsigned indexCount,
    const uint16_t indices[], unsigned lockCount, const MeshAdjacency & adjacency, bool bend,
    TArray<uint16_t> * edges, TArray<float> * restLengths) {
    IMesh::CKeyTable seen;
    // Room for the worst case: a triangle adds at most three sides and three bend edges, which is
    // twice its three indices.
    seen.Init(2 * indexCount);
    TArray<uint32_t> order;     // smaller << 16 | larger, in order of first appearance
    auto add = [&] (unsigned a, unsigned b) {
        ASSERT(a < vertexCount && b < vertexCount);
        // Ordering the ends makes both directions one key, so sides shared by two triangles appear
        // once: (7, 3) and (3, 7) both give 0x00030007. Both numbers must fit in 16 bits.
        const uint32_t key = a < b ? a << 16 | b : b << 16 | a;
        if (seen.Find(key) == IMesh::CKeyTable::NONE) {
            seen.Insert(key, (int32_t)order.Count());
            order.Add(key);
        }
    };
    for (unsigned t = 0; t + 2 < indexCount; t += 3) {
        const uint16_t * tri = indices + t;
        for (unsigned k = 0; k < 3; ++k)
            add(tri[k], tri[(k + 1) % 3]);
        if (!bend)
            continue;
        for (unsigned k = 0; k < 3; ++k) {
            // The adjacency has one entry per triangle side, holding the number of the triangle
            // across it or a negative value for none.
            const int32_t across = adjacency.byNumber[t + k];
            if (across < 0)
                continue;
            const unsigned a = tri[k], b = tri[(k + 1) % 3], off = tri[(k + 2) % 3];
            const uint16_t * other = indices + 3 * (unsigned)across;
            int otherOff = -1;
            bool hasA = false, hasB = false;
            for (unsigned i = 0; i < 3; ++i) {
                if (other[i] == a)
                    hasA = true;
                else if (other[i] == b)
                    hasB = true;
                else
                    otherOff = other[i];
            }
            // A bend edge joins the two corners facing each other across a shared side: triangles
            // (0,1,2) and (2,1,3) share 1-2 and give the edge 0-3. Neighbours matched by position
            // but using other vertex numbers get none, nor do two triangles on the same three
            // vertices.
            if (hasA && hasB && otherOff >= 0 && (unsigned)otherOff != off)
                add(off, (unsigned)otherOff);
        }
    }
    edges->Clear();
    restLengths->Clear();
    for (unsigned i = 0; i < order.Count(); ++i) {
        const uint32_t key = order[i];
        const unsigned a = key >> 16, b = key & 0xFFFF;
        // Edges between two locked vertices are left out of both arrays, which keeps one rest
        // length per index pair.
        if (a < lockCount && b < lockCount)
            continue;
        float pa[3], pb[3];
        Position(vertices, vertexBytes, a, pa);
        Position(vertices, vertexBytes, b, pb);
        const float dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Written as a negated comparison so that NaN is refused as well. A side whose ends are
        // the same unlocked vertex has length zero and ends here too.
        if (!(length > 0.001f) || !std::isfinite(length))
            return false;
        edges->Add((uint16_t)a);
        edges->Add((uint16_t)b);
        restLengths->Add(length);
    }
    return true;
}

// Accepts a reduced level only if each locked vertex is used by a triangle and each edge can be
// reached from some locked vertex. A piece cut off by the reduction would otherwise have nothing
// to hang from.
bool MdlClothValidate (unsigned reducedVertexCount, unsigned reducedIndexCount, const uint16_t reducedIndices[],
    unsigned lockCount) {
    TArray<uint8_t> used;
    // Sized for the larger count, because the highest reduced index can lie below the last locked
    // vertex and both loops subscript this array.
    used.SetCount(reducedVertexCount > lockCount ? reducedVertexCount : lockCount);
    memset(used.Ptr(), 0, used.Count());
    for (unsigned i = 0; i < reducedIndexCount; ++i)
        used[reducedIndices[i]] = 1;
    for (unsigned v = 0; v < lockCount; ++v) {
        if (!used[v])
            return false;
    }

    // Distinct edges, each listed under both of its vertices (per vertex a slice of sides).
    IMesh::CKeyTable seen;
    seen.Init(reducedIndexCount);
    TArray<uint32_t> edgeKeys;
    for (unsigned t = 0; t + 2 < reducedIndexCount; t += 3) {
        for (unsigned k = 0; k < 3; ++k) {
            const uint32_t a = reducedIndices[t + k], b = reducedIndices[t + (k + 1) % 3];
            const uint32_t key = a < b ? a << 16 | b : b << 16 | a;
            if (a == b || seen.Find(key) != IMesh::CKeyTable::NONE)
                continue;
            seen.Insert(key, (int32_t)edgeKeys.Count());
            edgeKeys.Add(key);
        }
    }
    TArray<uint32_t> start;     // per vertex: its first side; one more for the end
    start.SetCount(used.Count() + 1);
    memset(start.Ptr(), 0, start.Bytes());
    for (unsigned e = 0; e < edgeKeys.Count(); ++e) {
        // Counting one place ahead lets the running sum turn counts into start positions. Edges
        // (0,1) and (1,2) give 0,1,2,1 and then 0,1,3,4, so the sides of vertex 1 are entries 1
        // and 2.
        ++start[(edgeKeys[e] >> 16) + 1];
        ++start[(edgeKeys[e] & 0xFFFF) + 1];
    }
    for (unsigned v = 1; v < start.Count(); ++v)
        start[v] += start[v - 1];
    TArray<uint32_t> fill;
    // The write positions advance in a copy, since the search below still needs the original
    // starts.
    fill.Assign(start.Ptr(), start.Count());
    TArray<uint32_t> sideOther, sideEdge;
    sideOther.SetCount(2 * edgeKeys.Count());
    sideEdge.SetCount(2 * edgeKeys.Count());
    for (unsigned e = 0; e < edgeKeys.Count(); ++e) {
        const uint32_t a = edgeKeys[e] >> 16, b = edgeKeys[e] & 0xFFFF;
        sideOther[fill[a]] = b;
        sideEdge[fill[a]++] = e;
        sideOther[fill[b]] = a;
        sideEdge[fill[b]++] = e;
    }

    // Depth first from every locked vertex, marking each edge crossed.
    TArray<uint8_t> marked;
    marked.SetCount(edgeKeys.Count());
    if (marked.Count())
        memset(marked.Ptr(), 0, marked.Count());
    TArray<uint32_t> stack;
    for (uint32_t v = 0; v < lockCount; ++v) {
        stack.Add(v);
        while (stack.Count()) {
            const uint32_t x = stack.Last();
            stack.Pop();
            for (uint32_t i = start[x]; i < start[x + 1]; ++i) {
                // Marks belong to edges, not vertices. A vertex may be stacked again, but its
                // crossed edges are skipped, so the search ends even on closed loops.
                if (marked[sideEdge[i]])
                    continue;
                marked[sideEdge[i]] = 1;
                stack.Add(sideOther[i]);
            }
        }
    }
    bool connected = true;
    for (unsigned e = 0; e < edgeKeys.Count() && connected; ++e) {
        if (!marked[e]) {
            LogMsg(2, "Cloth edge (%u, %u) is not connected to a locked vertex.", edgeKeys[e] >> 16,
                edgeKeys[e] & 0xFFFF);
            connected = false;
        }
    }
    return connected;
}

} // namespace IModel
