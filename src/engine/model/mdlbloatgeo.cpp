// Expansion of the stored geometry chunk: sections tested against the chunk's end and
// copied, meshes decoded from their quantised form into interleaved vertices with two
// reduced index lists, cloths expanded with their reduced level. Everything a mesh
// relies on (runs that cover its coordinates, indices below its vertex count, group and
// bone tables, seam vertices) is checked before the reduction sees it.
#include <cmath>
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlbloat_local.h"
#include "engine/model/mdlexpand.h"
#include "engine/model/mesh.h"
#include "engine/model/model_local.h"
#include "engine/gr/grfvf.h"

namespace IModel {

namespace {

// Bits of the word at offset 8 of the stored header. Their values do not give the order of the
// sections in the chunk; the order of the tests in MdlExpandGeometry does, so light tracks (0x40)
// are read before cloths (0x20). SECTION_FORCE_GROUPS owns no bytes and is only handed on to the
// meshes.
const uint32_t SECTION_LIGHTS      = 0x2;
const uint32_t SECTION_CLOUDS      = 0x4;
const uint32_t SECTION_MESHES      = 0x8;
const uint32_t SECTION_COLLISION   = 0x10;
const uint32_t SECTION_CLOTHS      = 0x20;
const uint32_t SECTION_LIGHT_TRACKS = 0x40;
const uint32_t SECTION_LIGHTNINGS  = 0x80;
const uint32_t SECTION_VIS_LISTS   = 0x100;
const uint32_t SECTION_STREAKS     = 0x200;
const uint32_t SECTION_EXTRA_COLLISION = 0x400;
const uint32_t SECTION_FORCE_GROUPS = 0x1;

const unsigned STORED_HEADER_BYTES = 48;
const unsigned STORED_MESH_BYTES   = 32;
// Nine words against the eight stored: the loaded head has no flags word but gains the two reduced
// index counts and the vertex format.
const unsigned EXPANDED_MESH_BYTES = 36;
const unsigned MAX_LIGHTS = 4;
const unsigned MAX_MESHES = 254;
const unsigned MAX_VERTICES = 0x10000;       // 16-bit indices

const uint32_t MESH_NO_MIDDLE    = 0x2;
const uint32_t MESH_NO_COARSEST  = 0x4;
const uint32_t MESH_TANGENTS     = 0x8;
const uint32_t MESH_BITANGENTS   = 0x10;
// Survives expansion as bit 16 of the loaded material word; the other mesh flags are used up while
// expanding.
const uint32_t MESH_EXPANDED_BIT = 0x20;

// Very nearly 1 / 65535, since 65535 * 65537 is 2^32 - 1. A fraction of 0xFFFF thus reaches almost
// exactly 1, and 0x8000 gives about 0.500008.
const double FRACTION_SCALE = 65537.0 / 4294967296.0;

// Items of {headBytes head, tail} copied as stored; tail from the head, or
// MDL_TAIL_INVALID to refuse the item.
bool CopyItems (Cursor * cursor, uint32_t count, unsigned headBytes, uint64_t (* tail) (const uint8_t *),
    CByteArray * out) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t * head = cursor->Take(headBytes);
        if (!head)
            return false;
        const uint64_t bytes = tail(head);
        // The sentinel is tested before the take, so that it is never used as a length.
        if (bytes == MDL_TAIL_INVALID || !cursor->Take(bytes))
            return false;
        // Head and tail lie next to each other in the chunk, so one range starting at the head
        // covers both.
        out->AddRange(head, (unsigned)(headBytes + bytes));
    }
    return true;
}

// Works in 64 bits, so that large stored counts give a length that fails the bounds test and not a
// small wrapped one. With word 2 at 3 and words 3 to 5 at 1, 2 and 0, the tail is 21 + 24 = 45
// bytes.
uint64_t LightTrackTail (const uint8_t * h) {
    return 7ull * MdlWord(h, 2) + 8ull * ((uint64_t)MdlWord(h, 3) + MdlWord(h, 4) + MdlWord(h, 5));
}

// Refuses an item with either count at zero, which makes CopyItems and then the whole expansion
// fail. Counts of 36 and 8 ask for 72 + 96 = 168 bytes.
uint64_t CollisionTail (const uint8_t * h) {
    if (!MdlWord(h, 0) || !MdlWord(h, 1))
        return MDL_TAIL_INVALID;
    return 2ull * MdlWord(h, 0) + 12ull * MdlWord(h, 1);
}

// The same rule and sizes as CollisionTail, with the counts one word later; word 0 is copied with
// the head but not examined.
uint64_t ExtraCollisionTail (const uint8_t * h) {
    if (!MdlWord(h, 1) || !MdlWord(h, 2))
        return MDL_TAIL_INVALID;
    return 2ull * MdlWord(h, 1) + 12ull * MdlWord(h, 2);
}

// A count of zero is not refused here, unlike in the two collision tails; it gives an empty tail.
uint64_t VisListTail (const uint8_t * h) {
    return 8ull * MdlWord(h, 0);
}

// The binary materials: M x 9, U x 3 (x 4 with texture arguments), K x 8, K strings,
// X x 8 bytes.
bool CopyBinaryMaterials (Cursor * cursor, const uint8_t * h, CByteArray * out) {
    const uint32_t count = h[25], layers = h[29], constants = MdlU16(h + 26), refs = MdlU16(h + 30);
    const uint32_t argFlag = MdlU32(h + 32);
    // The length of the strings is known only after scanning them, so the start is kept and the
    // whole block is copied once its end has been found.
    const uint8_t * start = cursor->pos;
    // For 2 materials, 3 layers, no argument flag and 1 constant this takes 18 + 9 + 8 = 35 bytes.
    // A nonzero flag adds one byte per layer, whatever its value.
    if (!cursor->Take(9ull * count + (argFlag ? 4ull : 3ull) * layers + 8ull * constants))
        return false;
    for (uint32_t i = 0; i < constants; ++i) {
        // The search is bounded by the bytes left, so a string without a terminator inside the
        // chunk is refused and not read past the end.
        const uint8_t * end = (const uint8_t *)memchr(cursor->pos, 0, (size_t)cursor->Left());
        if (!end)
            return false;
        // Steps over the terminator, which therefore belongs to the copied block.
        cursor->pos = end + 1;
    }
    if (!cursor->Take(8ull * refs))
        return false;
    out->AddRange(start, (unsigned)(cursor->pos - start));
    return true;
}

bool AllFinite (const float * values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

// A mesh's coordinates from its runs; false when the runs end before the coordinates.
bool DecodeTexCoords (unsigned coords, unsigned vertexCount, const uint8_t * runs, unsigned uRuns, unsigned vRuns,
    const uint8_t * fractions, float * out) {
    // Four arrays of 16-bit values lie back to back: u lengths, v lengths, u bases, v bases. With
    // 2 u runs and 1 v run they start at bytes 0, 4, 6 and 10 and end at 12, which is the 4 bytes
    // per run that the caller took.
    const uint8_t * uLength = runs, * vLength = runs + 2 * uRuns;
    const uint8_t * uBase = vLength + 2 * vRuns, * vBase = uBase + 2 * uRuns;
    unsigned u = 0, v = 0;
    uint32_t uTaken = 0, vTaken = 0;
    for (unsigned k = 0; k < coords; ++k) {
        // Tested before the bases are read. Runs left over after the last coordinate are not
        // refused.
        if (u >= uRuns || v >= vRuns)
            return false;
        ++uTaken;
        ++vTaken;
        // Coordinates are stored set by set: with 4 vertices, k = 6 is vertex 2 of set 1. Without
        // sets the loop does not run.
        const unsigned set = k / vertexCount, vertex = k % vertexCount;
        float * uv = out + 2 * ((size_t)set * vertexCount + vertex);
        // The base is a signed whole number and the fraction is added upwards from it: base -1
        // with fraction 0x8000 gives about -0.49999.
        uv[0] = (float)((int16_t)MdlU16(uBase + 2 * u) + MdlU16(fractions + 4 * k) * FRACTION_SCALE);
        uv[1] = (float)((int16_t)MdlU16(vBase + 2 * v) + MdlU16(fractions + 4 * k + 2) * FRACTION_SCALE);
        // A run of length 0 never ends: every later coordinate takes its base.
        if (uTaken == MdlU16(uLength + 2 * u)) {
            ++u;
            uTaken = 0;
        }
        // The v runs advance on their own, so a u run and a v run need not end at the same
        // coordinate.
        if (vTaken == MdlU16(vLength + 2 * v)) {
            ++v;
            vTaken = 0;
        }
    }
    return true;
}

} // namespace

// Unpacks 4 bytes into three floats: x from the first 16-bit word, y from the low 15 bits of the
// second, and z rebuilt from unit length with its sign in the top bit. Words 0x8000 and 0x4000
// give nearly (0, 0, 1), and 0x8000 and 0xC000 nearly (0, 0, -1).
void MdlDecodeUnitVectors (unsigned count, const uint8_t * packed, float * out) {
    // The single-precision values of 2 / 65535 and 2 / 32767.
    const float X_SCALE = 65537.0f / 2147483648.0f;
    const float Y_SCALE = 32769.0f / 536870912.0f;
    for (unsigned i = 0; i < count; ++i) {
        const uint16_t w0 = MdlU16(packed + 4 * i), w1 = MdlU16(packed + 4 * i + 2);
        const float x = (float)w0 * X_SCALE - 1.0f;
        const float y = (float)(w1 & 0x7FFF) * Y_SCALE - 1.0f;
        float s = x * x + y * y;
        // Rounded or extreme x and y can have squares that add up to more than 1, and the root of
        // a negative number would make z a NaN. After the clamp z is 0; x and y are not rescaled.
        if (s > 1.0f)
            s = 1.0f;
        float z = std::sqrt(1.0f - s);
        if (w1 & 0x8000)
            z = -z;
        out[3 * i] = x;
        out[3 * i + 1] = y;
        out[3 * i + 2] = z;
    }
}

// Builds up to two reduced index lists. A count equal to that of the level before it means that
// the level has no list of its own, which is what the caller tests when writing. A limit of 0
// skips a level, and the result is false only when a reduction comes out too large.
bool MdlBuildLodIndices (float middleLimit, float coarsestLimit, unsigned vertexCount, uint32_t fvf,
    unsigned vertexBytes, const void * vertices, unsigned indexCount, const uint16_t indices[],
    TArray<uint16_t> * middle, TArray<uint16_t> * coarsest, unsigned * middleCount, unsigned * coarsestCount,
    unsigned seamCount, const uint8_t * seams) {
    *middleCount = *coarsestCount = indexCount;
    middle->Clear();
    coarsest->Clear();
    if (middleLimit == 0 && coarsestLimit == 0)
        return true;
    // Seam vertices go to both reductions as locked. Only the first 16 bits of a 12-byte seam
    // record are used, and the caller must already have checked them against the vertex count.
    TArray<uint16_t> locked;
    locked.SetCount(seamCount);
    for (unsigned i = 0; i < seamCount; ++i)
        locked[i] = MdlU16(seams + 12 * i);
    MeshAdjacency adjacency;
    // Depends on the full mesh alone, so it is built once and shared by both reductions.
    MeshBuildAdjacency(vertexBytes, vertexCount, vertices, indexCount, indices, MESH_WELD_DISTANCE, &adjacency);
    // Compared in single precision, as the levels always were. A reduction that keeps no
    // triangle at all is no level: the loader refuses a mesh with an empty one.
    const float keepBelow = 0.9f * (float)indexCount;
    if (middleLimit != 0) {
        MeshReduceByError(fvf, vertexCount, vertices, indexCount, indices, seamCount, locked.Ptr(), adjacency,
            middleLimit, MESH_CONSTRAINT_WEIGHT, MESH_CONSTRAINT_WEIGHT, middle);
        // Tested before the level is judged worth keeping, so an oversized result fails the mesh
        // even where it would otherwise have been dropped.
        if (middle->Count() >= MDLEXP_GEOSET_MAX_TRIS)
            return false;
        // Of 1200 indices, 900 are kept as a level and 1110 are not, as they save less than a
        // tenth. A dropped list is cleared so that it agrees with its count.
        if (middle->Count() && (float)middle->Count() < keepBelow)
            *middleCount = middle->Count();
        else
            middle->Clear();
    }
    *coarsestCount = *middleCount;
    // The coarsest count has just been set to the middle one, so it stays right if no coarsest
    // level is made: 1200 indices with a middle level of 600 end as 600 and 600.
    if (coarsestLimit != 0) {
        // From the full mesh, not the middle level.
        MeshReduceByError(fvf, vertexCount, vertices, indexCount, indices, seamCount, locked.Ptr(), adjacency,
            coarsestLimit, MESH_CONSTRAINT_WEIGHT, MESH_CONSTRAINT_WEIGHT, coarsest);
        if (coarsest->Count() >= MDLEXP_GEOSET_MAX_TRIS)
            return false;
        if (coarsest->Count() && (float)coarsest->Count() < keepBelow)
            *coarsestCount = coarsest->Count();
        else
            coarsest->Clear();
    }
    return true;
}

// Decodes one mesh on a cursor of its own. Both the output and the caller's position are touched
// only after the last check has passed, so a refused mesh leaves them as they were.
int MdlExpandGeoset (const uint8_t ** at, const uint8_t * end, CByteArray * out, bool forceGroups,
    float middleLimit, float coarsestLimit) {
    Cursor cursor = { *at, end };
    const uint8_t * head = cursor.Take(STORED_MESH_BYTES);
    if (!head)
        return 0;
    const uint32_t flags = MdlWord(head, 0), material = MdlWord(head, 1);
    const uint32_t I = MdlWord(head, 2), V = MdlWord(head, 3), S = MdlWord(head, 4);
    const uint32_t G = MdlWord(head, 5), B = MdlWord(head, 6), E = MdlWord(head, 7);
    // 0x10000 vertices is the most that 16-bit indices can reach. S must be bounded before the
    // loop that fills one texture coordinate pointer per set.
    if (!I || !V || V > MAX_VERTICES || S > MDL_CLOTH_MAX_SETS)
        return 0;
    // The 16 bytes per vertex are 12 for the position and 4 for the packed normal.
    const uint8_t * indexRun = cursor.Take(2ull * I + 16ull * V);
    if (!indexRun)
        return 0;
    const uint8_t * positionRun = indexRun + 2 * (size_t)I, * normalRun = positionRun + 12 * (size_t)V;
    const uint8_t * tangentRun = nullptr, * bitangentRun = nullptr;
    // A null run pointer later stands for an absent vector, both in the vertex format and in the
    // decoding.
    if ((flags & MESH_TANGENTS) && !(tangentRun = cursor.Take(4ull * V)))
        return 0;
    if ((flags & MESH_BITANGENTS) && !(bitangentRun = cursor.Take(4ull * V)))
        return 0;
    const uint8_t * runHead = cursor.Take(4);
    if (!runHead)
        return 0;
    const unsigned uRuns = MdlU16(runHead), vRuns = MdlU16(runHead + 2);
    const uint8_t * runs = cursor.Take(4ull * (uRuns + vRuns));
    // One take covers five arrays: fractions, 16-bit group sizes, group bytes, bone bytes and
    // seams. With V = 4, S = 1, G = 2, B = 3 and E = 1 it is 37 bytes, with the sizes at 16, the
    // group bytes at 20, the bones at 22 and the seams at 25.
    const uint8_t * fractions = cursor.Take(4ull * V * S + 3ull * G + B + 12ull * E);
    if (!runs || !fractions)
        return 0;
    const uint8_t * groupSizes = fractions + 4 * (size_t)V * S, * groupTable = groupSizes + 2 * (size_t)G;
    const uint8_t * boneTable = groupTable + G, * seams = boneTable + B;

    // What the reduction and the loader take on trust.
    for (uint32_t i = 0; i < I; ++i) {
        if (MdlU16(indexRun + 2 * i) >= V)
            return 0;
    }
    uint64_t grouped = 0, boned = 0;
    for (uint32_t g = 0; g < G; ++g) {
        grouped += MdlU16(groupSizes + 2 * g);
        // A group byte says how many entries of the bone table the group uses, from 1 to 4.
        if (!groupTable[g] || groupTable[g] > 4)
            return 0;
        boned += groupTable[g];
    }
    // Groups must cover the vertices exactly and use up the bone table exactly: groups of 6 and 4
    // vertices with 2 and 1 bones need V = 10 and B = 3. Without groups only an empty bone table
    // passes.
    if ((G && grouped != V) || boned != B)
        return 0;
    for (uint32_t e = 0; e < E; ++e) {
        if (MdlU16(seams + 12 * e) >= V)
            return 0;
    }

    uint32_t storedFormat = 0;
    unsigned vertexBytes = 0;
    // Two forms of the format are in use from here: the stored one goes into the mesh head, the
    // converted one to the interleaving and the reduction.
    MdlFvfMake(true, tangentRun != nullptr, bitangentRun != nullptr, forceGroups, S, G, &storedFormat, &vertexBytes);
    const uint32_t fvf = MdlConvertVertexFormat(storedFormat);

    TArray<float> positions, normals, tangents, bitangents, coords;
    positions.SetCount(3 * V);
    // Copied rather than read in place, because the byte tables of an earlier mesh can leave this
    // one at an odd address.
    memcpy(positions.Ptr(), positionRun, 12 * (size_t)V);
    normals.SetCount(3 * V);
    MdlDecodeUnitVectors(V, normalRun, normals.Ptr());
    if (tangentRun) {
        tangents.SetCount(3 * V);
        MdlDecodeUnitVectors(V, tangentRun, tangents.Ptr());
    }
    if (bitangentRun) {
        bitangents.SetCount(3 * V);
        MdlDecodeUnitVectors(V, bitangentRun, bitangents.Ptr());
    }
    coords.SetCount(2 * V * S);
    if (!DecodeTexCoords(V * S, V, runs, uRuns, vRuns, fractions, coords.Ptr()))
        return 0;
    TArray<uint32_t> verticesPerGroup;
    verticesPerGroup.SetCount(G);
    for (uint32_t g = 0; g < G; ++g)
        verticesPerGroup[g] = MdlU16(groupSizes + 2 * g);

    MdlFvfSources sources = {};
    sources.positions = positions.Ptr();
    sources.normals = normals.Ptr();
    sources.vectors[0] = tangents.Ptr();
    sources.vectors[1] = bitangents.Ptr();
    // Follows the set-by-set order in which DecodeTexCoords wrote: set s starts 2 * s * V floats
    // in.
    for (uint32_t set = 0; set < S; ++set)
        sources.texCoords[set] = coords.Ptr() + 2 * (size_t)set * V;
    sources.groupCount = G;
    sources.verticesPerGroup = verticesPerGroup.Ptr();
    CByteArray vertices;
    vertices.SetCount(V * vertexBytes);
    // Gives a fixed value to whatever bytes of a vertex the interleaving may leave alone.
    memset(vertices.Ptr(), 0, vertices.Count());
    MdlFvfInterleave(vertices.Ptr(), fvf, vertexBytes, V, sources);

    TArray<uint16_t> indices, middle, coarsest;
    indices.SetCount(I);
    memcpy(indices.Ptr(), indexRun, 2 * (size_t)I);
    unsigned middleCount = I, coarsestCount = I;
    // A mesh opts out of a level by having its limit zeroed, which MdlBuildLodIndices takes as no
    // level. With both at zero the tests below are skipped too, and the index count need not be a
    // multiple of 3.
    const float middleError = (flags & MESH_NO_MIDDLE) ? 0.0f : middleLimit;
    const float coarsestError = (flags & MESH_NO_COARSEST) ? 0.0f : coarsestLimit;
    if (middleError != 0 || coarsestError != 0) {
        // The reduction takes whole triangles at finite positions.
        if (I % 3 || !AllFinite(positions.Ptr(), positions.Count()))
            return 0;
        if (!MdlBuildLodIndices(middleError, coarsestError, V, fvf, vertexBytes, vertices.Ptr(), I, indices.Ptr(),
                &middle, &coarsest, &middleCount, &coarsestCount, E, seams))
            return 0;
    }

    // The expanded bit moves above the 16-bit material number: material 5 with the bit set is
    // written as 0x10005.
    const uint32_t headWords[9] = {
        (material & 0xFFFF) | ((flags & MESH_EXPANDED_BIT) ? 0x10000u : 0u), I, middleCount, coarsestCount, V,
        storedFormat, G, B, E,
    };
    out->AddRange((const uint8_t *)headWords, EXPANDED_MESH_BYTES);
    out->AddRange(indexRun, 2 * I);
    // A reduced list is written only where its count differs from the level before, so 1200, 600
    // and 600 store two lists. The test must match the way MdlBuildLodIndices sets the counts.
    if (middleCount != I)
        out->AddRange((const uint8_t *)middle.Ptr(), 2 * middleCount);
    if (coarsestCount != middleCount)
        out->AddRange((const uint8_t *)coarsest.Ptr(), 2 * coarsestCount);
    out->AddArray(vertices);
    // Group and bone bytes become 32-bit words, groups first. They are written with memcpy because
    // the 16-bit index lists can leave this place off a 4-byte boundary, and before the next
    // append, which could move the buffer.
    uint32_t * tables = (uint32_t *)out->AddCount(4 * (G + B));
    for (uint32_t g = 0; g < G; ++g) {
        const uint32_t word = groupTable[g];
        memcpy(tables + g, &word, 4);
    }
    for (uint32_t b = 0; b < B; ++b) {
        const uint32_t word = boneTable[b];
        memcpy(tables + G + b, &word, 4);
    }
    out->AddRange(seams, 12 * E);
    *at = cursor.pos;
    return 1;
}

// Copies the header, then walks the sections in stored order and patches their counts into the
// loaded header. A refusal may come after bytes were appended, so on 0 the output holds an
// incomplete geometry.
int MdlExpandGeometry (const uint8_t * start, const uint8_t * end, CByteArray * out, uint32_t * classFlags) {
    *classFlags = 0;
    const uint64_t bytes = (uint64_t)(end - start);
    // A chunk this small counts as no geometry: success, with nothing appended and the class flags
    // at 0.
    if (bytes <= 4)
        return 1;
    if (bytes < STORED_HEADER_BYTES)
        return 0;
    const uint8_t * h = start;
    // Kept as an offset, not a pointer, since the output grows while the header is still being
    // patched.
    const unsigned base = out->Count();
    out->AddRange(h, STORED_HEADER_BYTES);
    // The loaded header is longer than the stored one. Zeroing the rest lets the count of an
    // absent section read as 0.
    memset(out->AddCount(MDL_GEOMETRY_HEADER_BYTES - STORED_HEADER_BYTES), 0,
        MDL_GEOMETRY_HEADER_BYTES - STORED_HEADER_BYTES);
    *classFlags = MdlU32(h + 36);
    const uint32_t sections = MdlU32(h + 8);
    Cursor cursor = { start + STORED_HEADER_BYTES, end };
    uint32_t n = 0;

    if (sections & SECTION_LIGHTS) {
        if (!MdlTakeU32(&cursor, &n) || n > MAX_LIGHTS || !MdlTakeCopy(&cursor, 28ull * n, out))
            return 0;
        out->Ptr()[base + 48] = (uint8_t)n;
    }
    if (sections & SECTION_LIGHT_TRACKS) {
        // The limit is the width of the 16-bit header field that receives the count.
        if (!MdlTakeU32(&cursor, &n) || n > 0xFFFF || !CopyItems(&cursor, n, 24, LightTrackTail, out))
            return 0;
        MdlPutU16(out, base + 80, n);
    }

    const uint32_t layered = h[24], binary = h[25], layers = h[28], argFlag = MdlU32(h + 32);
    // Materials have no section bit; their header counts alone decide whether they are present.
    // These limits apply in either case.
    if (layered == 255 || layers > 127 || argFlag > 7 || binary == 255 || MdlU16(h + 26) > 255
        || MdlU16(h + 30) > 255)
        return 0;
    // With 2 materials, 3 layers and a nonzero argument flag this is 16 + 27 + 3 = 46 bytes.
    if (layered && !MdlTakeCopy(&cursor, 8ull * layered + 9ull * layers + (argFlag ? layers : 0), out))
        return 0;
    if (binary && !CopyBinaryMaterials(&cursor, h, out))
        return 0;

    if (sections & SECTION_CLOTHS) {
        const uint8_t * head = cursor.Take(8);
        if (!head || !MdlU32(head + 4))
            return 0;
        const uint8_t * records = cursor.Take(MdlU32(head));
        if (!records)
            return 0;
        // The head is copied with the stored byte size, which expansion changes, so its place is
        // remembered and the size rewritten afterwards. A head at 1000 with the output ending at
        // 1500 gets 492, the 8 head bytes not counted.
        const unsigned headAt = out->Count();
        out->AddRange(head, 8);
        if (!MdlExpandCloths(head, records, MdlU32(head), out))
            return 0;
        MdlPutU32(out, headAt, out->Count() - headAt - 8);
    }
    if (sections & SECTION_LIGHTNINGS) {
        const uint8_t * head = cursor.Take(12);
        if (!head || !MdlWord(head, 0) || !MdlWord(head, 1) || !MdlWord(head, 2))
            return 0;
        if (!MdlTakeCopy(&cursor, 48ull * MdlWord(head, 0) + 24ull * MdlWord(head, 1) + 16ull * MdlWord(head, 2), out))
            return 0;
        MdlPutU16(out, base + 82, MdlWord(head, 0) & 0xFFFF);
    }
    if (sections & SECTION_MESHES) {
        if (!MdlTakeU32(&cursor, &n) || n > MAX_MESHES)
            return 0;
        // One pair of limits serves all meshes of the chunk; a mesh can only switch a level off.
        const float middleLimit = MdlF32(h + 40), coarsestLimit = MdlF32(h + 44);
        for (uint32_t i = 0; i < n; ++i) {
            // The cursor's own position is passed, so a mesh starts where the one before it ended.
            if (!MdlExpandGeoset(&cursor.pos, end, out, (sections & SECTION_FORCE_GROUPS) != 0, middleLimit,
                    coarsestLimit))
                return 0;
        }
        MdlPutU32(out, base + 68, n);
    }
    if (sections & SECTION_COLLISION) {
        if (!MdlTakeU32(&cursor, &n) || n > 0xFFFF || !CopyItems(&cursor, n, 8, CollisionTail, out))
            return 0;
        MdlPutU16(out, base + 76, n);
    }
    if (sections & SECTION_EXTRA_COLLISION) {
        if (!MdlTakeU32(&cursor, &n) || n > 0xFFFF || !CopyItems(&cursor, n, 12, ExtraCollisionTail, out))
            return 0;
        MdlPutU16(out, base + 78, n);
    }
    if (sections & SECTION_STREAKS) {
        const uint8_t * head = cursor.Take(8);
        if (!head)
            return 0;
        const uint32_t streaks = MdlWord(head, 0), segments = MdlWord(head, 1);
        // Both limits fit the single header bytes written below. 2 streaks and 3 segments take 32
        // + 252 = 284 bytes.
        if (!streaks || streaks > 32 || !segments || segments > 255
            || !MdlTakeCopy(&cursor, 16ull * streaks + 84ull * segments, out))
            return 0;
        out->Ptr()[base + 49] = (uint8_t)streaks;
        out->Ptr()[base + 50] = (uint8_t)segments;
    }
    if (sections & SECTION_VIS_LISTS) {
        // No upper limit is set on the count, as its header field is a full 32 bits; a count too
        // large runs out of chunk in CopyItems.
        if (!MdlTakeU32(&cursor, &n) || !CopyItems(&cursor, n, 4, VisListTail, out))
            return 0;
        MdlPutU32(out, base + 72, n);
    }
    if (sections & SECTION_CLOUDS) {
        const uint8_t * head = cursor.Take(16);
        // Word 0 is the length of the data that follows. The four head words go into the loaded
        // header, not in front of the data.
        if (!head || !MdlWord(head, 1) || !MdlWord(head, 2) || !MdlTakeCopy(&cursor, MdlWord(head, 0), out))
            return 0;
        for (unsigned w = 0; w < 4; ++w)
            MdlPutU32(out, base + 52 + 4 * w, MdlWord(head, w));
    }
    // Bytes left over mean that the sections were misread or the chunk is malformed, so they
    // refuse it.
    return cursor.pos == end;
}

} // namespace IModel
