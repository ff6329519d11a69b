// Cloth output: the vertices drawn between two steps, the normals of each step and
// the registered vertex converters that write them.
#include <cstring>
#include <initializer_list>
#include "engine/gr/grclothlocal.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/hash.h"

namespace {

// Registry entries; converters whose keys collide (sets << flip) chain off the first.
struct ClothConverterEntry {
    // Links only the first converter of each key into the table. Later ones with the same key are
    // reached through m_sameHash and are never in the table themselves.
    THashLink<ClothConverterEntry> m_hash;
    uint32_t                       m_key;
    // Null at the end of the chain. Keys do collide among the built-in converters: 2 sets front
    // gives 2 << 0 = 2, and 1 set back gives 1 << 1 = 2.
    ClothConverterEntry *          m_sameHash;
    const CGrClothConverter *      m_converter;
};

struct GrClothState {
    THash<ClothConverterEntry> m_table;
    // Scratch shared by every cloth, grown to the largest met and never shrunk.
    TArray<MathVec3> m_animated;
    // Valid only within one OutputVertices call, as the next cloth drawn overwrites both arrays.
    TArray<MathVec3> m_positions;
    TArray<MathVec3> m_normals;

    GrClothState () { m_table.Init(&ClothConverterEntry::m_hash, &ClothConverterEntry::m_key); }
    ~GrClothState () {
        // Chained entries hang only off their first entry, so they must be freed before it. The
        // converters are not owned and stay alive.
        while (ClothConverterEntry * entry = m_table.Head()) {
            m_table.Remove(entry);
            while (ClothConverterEntry * same = entry->m_sameHash) {
                entry->m_sameHash = same->m_sameHash;
                delete same;
            }
            delete entry;
        }
    }
};

GrClothState * s_cloth;

template <uint32_t SETS, uint32_t FLIP>
class CClothConverter : public CGrClothConverter {
public:
    CClothConverter () : CGrClothConverter(SETS, FLIP) {}
    void Write (void * dest, uint32_t count, const MathVec3 positions[], const MathVec3 normals[],
                const float texCoords[]) const override {
        float * out = (float *)dest;
        for (uint32_t i = 0; i < count; ++i) {
            memcpy(out, positions + i, sizeof(MathVec3));
            if (FLIP) {
                // Subtracting from 0 keeps a zero component at +0, where a plain negation would
                // give -0.
                out[3] = 0 - normals[i].x;
                out[4] = 0 - normals[i].y;
                out[5] = 0 - normals[i].z;
            } else {
                memcpy(out + 3, normals + i, sizeof(MathVec3));
            }
            // Both strides depend on SETS: with 2 sets, vertex 3 reads its coordinates from float
            // 12 and is written at float 30 of dest.
            memcpy(out + 6, texCoords + (size_t)i * 2 * SETS, 2 * SETS * sizeof(float));
            out += 6 + 2 * SETS;
        }
    }
};

MathVec3 Lerp (const MathVec3 & a, const MathVec3 & b, float t) {
    return { a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z) };
}

} // namespace

// Needs s_cloth to exist. The converter is kept by pointer, so it must outlive the registry. For a
// repeated sets and flip pair the earlier registration wins, because new entries go to the end of
// the chain and lookup walks from the front.
void GrClothRegisterConverter (const CGrClothConverter * converter) {
    ClothConverterEntry * entry = new ClothConverterEntry;
    entry->m_key = converter->m_sets << (converter->m_flip ? 1 : 0);
    entry->m_sameHash = nullptr;
    entry->m_converter = converter;
    if (ClothConverterEntry * first = s_cloth->m_table.FindU32Direct(entry->m_key)) {
        while (first->m_sameHash)
            first = first->m_sameHash;
        first->m_sameHash = entry;
        return;
    }
    s_cloth->m_table.Add(entry, entry->m_key);
}

const CGrClothConverter * IGrClothFindConverter (uint32_t sets, uint32_t flip) {
    const uint32_t key = sets << (flip ? 1 : 0);
    for (ClothConverterEntry * entry = s_cloth->m_table.FindU32Direct(key); entry; entry = entry->m_sameHash) {
        // A matching key is not enough, since key 4 covers both 4 sets front and 2 sets back. The
        // flip is compared as stored, so callers pass exactly 0 or 1.
        if (entry->m_converter->m_sets == sets && entry->m_converter->m_flip == flip)
            return entry->m_converter;
    }
    return nullptr;
}

void IGrClothStartup () {
    s_cloth = new GrClothState;
    // Built here, not as file-scope objects, so that they exist before start-up
    // registers them whatever order the linker gives the initialisers.
    static const CClothConverter<1, 0> s_front1;
    static const CClothConverter<2, 0> s_front2;
    static const CClothConverter<3, 0> s_front3;
    static const CClothConverter<4, 0> s_front4;
    static const CClothConverter<1, 1> s_back1;
    static const CClothConverter<2, 1> s_back2;
    static const CClothConverter<3, 1> s_back3;
    static const CClothConverter<4, 1> s_back4;
    const CGrClothConverter * const converters[] = {
        &s_front1, &s_front2, &s_front3, &s_front4, &s_back1, &s_back2, &s_back3, &s_back4,
    };
    for (const CGrClothConverter * converter : converters)
        GrClothRegisterConverter(converter);
}

void IGrClothShutdown () {
    delete s_cloth;
    s_cloth = nullptr;
}

// For a squared length of 4 the bit trick gives 0.5 and the Newton step keeps it: (1.47 - 1.88 *
// 0.25) * 0.5 = 0.5. For 2 it starts at 0.75 and ends near 0.7059, against a true 0.7071. A zero
// vector stays zero, because the estimate is large but finite and no division takes place.
void IGrClothNormalize (MathVec3 * n) {
    const float lengthSq = n->x * n->x + n->y * n->y + n->z * n->z;
    uint32_t bits;
    memcpy(&bits, &lengthSq, sizeof(bits));
    bits = (0xBE800000u - bits) >> 1;
    float y0;
    memcpy(&y0, &bits, sizeof(y0));
    const float half = 0.47f * lengthSq;
    const float y = (1.47f - half * y0 * y0) * y0;
    n->x *= y;
    n->y *= y;
    n->z *= y;
}

void CIGrCloth::CalcNormals () {
    ASSERT(m_normals.Count() == m_normalsPrev.Count());
    // The last step's normals become the previous ones (a copy: equal counts).
    MathVec3 * N = m_normals.Ptr();
    const uint32_t count = m_normals.Count();
    // Must run before the clear below, or the normals to blend from would be lost.
    memcpy(m_normalsPrev.Ptr(), N, count * sizeof(MathVec3));
    memset(N, 0, count * sizeof(MathVec3));
    const MathVec3 * P = m_cps[m_lodLevel].positions.Ptr();
    const TArray<uint16_t> & ib = m_ib[m_lodLevel];
    // In a two-sided cloth the second half of the indices belongs to the back copy, whose normals
    // are the front ones negated when written.
    const uint32_t front = m_twoSided ? ib.Count() / 2 : ib.Count();
    for (uint32_t i = 0; i + 2 < front; i += 3) {
        const uint16_t i0 = ib[i], i1 = ib[i + 1], i2 = ib[i + 2];
        const MathVec3 a = { P[i1].x - P[i0].x, P[i1].y - P[i0].y, P[i1].z - P[i0].z };
        const MathVec3 b = { P[i2].x - P[i0].x, P[i2].y - P[i0].y, P[i2].z - P[i0].z };
        // Left unnormalised: the cross product's length is twice the triangle's area, so larger
        // triangles weigh more in the sums at their vertices.
        const MathVec3 c = { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
        for (uint16_t v : { i0, i1, i2 }) {
            N[v].x += c.x;
            N[v].y += c.y;
            N[v].z += c.z;
        }
    }
    if (m_flags & GR_CLOTH_NORMALIZE) {
        for (uint32_t i = 0; i < count; ++i)
            IGrClothNormalize(N + i);
    }
}

void CIGrCloth::OutputVertices (uint32_t vertexCount, void * vertices, uint32_t vertexFvf, uint32_t indexCount,
                                uint16_t * indices, const GrMatrix *, const GrMatrix * transforms,
                                uint32_t * changed, uint32_t) {
    *changed = 1;
    if (!IGrClothIsEnabled())
        return;
    const uint32_t verts = m_drawCount[m_lodLevel];
    const uint32_t k = m_numLockedVerts;
    ASSERT(vertexFvf == m_fvf);
    ASSERT(indexCount == m_ib[m_lodLevel].Count());
    ASSERT(vertexCount == GetVertexCount());
    ASSERT(verts <= m_restPositions.Count());
    ASSERT(verts == m_normals.Count() && verts == m_normalsPrev.Count());

    // The accumulator counts down, so t runs from 0 just after a step to 1 when the next is due;
    // with 0.025 s left, t is about 0.25. Drawing therefore trails the simulation by up to one
    // step.
    const float t = 1 - m_accumulator / GR_CLOTH_STEP;
    GrMatrix root;
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            root.m[r][c] = m_rootPrev.m[r][c] + t * (m_root.m[r][c] - m_rootPrev.m[r][c]);
    }
    root.flags = m_rootPrev.flags | m_root.flags;
    // The simulated points are in world space. M undoes the root blended at the same t as the
    // vertices, then applies the submodel's transform 0, so cloth and root stay in step.
    GrMatrixInvert(&root);
    GrMatrix M;
    GrMatrixMultiply(&M, transforms[0], root);

    // Sized before the pointers are taken, since growing an array may move its storage.
    s_cloth->m_positions.SetCount(verts);
    s_cloth->m_normals.SetCount(verts);
    MathVec3 * out = s_cloth->m_positions.Ptr();
    MathVec3 * normals = s_cloth->m_normals.Ptr();
    const unsigned groupCount = GetGroupCount();
    ASSERT(m_vertGroups.Count() >= k);
    // Locked vertices skip the simulated state and the blend: they are placed straight from their
    // rest positions, so they sit exactly on the animated model.
    for (uint32_t j = 0; j < k; ++j)
        IGrClothApplyPoint(out + j, GroupTransform(transforms, groupCount, m_vertGroups[j]), m_restPositions[j]);
    const GrClothLevel & L = m_cps[m_lodLevel];
    // Created with the soft-lock flag, a cloth simulates freely until its weights come;
    // creation and GrClothSetSoftLock make sure every vertex has a group.
    const bool soft = (m_flags & GR_CLOTH_SOFT_LOCK) && m_softLock.Count() == m_cps[0].count - k;
    if (soft)
        ASSERT(m_vertGroups.Count() >= verts);
    for (uint32_t i = k; i < verts; ++i) {
        IGrClothApplyPoint(out + i, M, Lerp(L.previous[i], L.positions[i], t));
        if (soft) {
            MathVec3 a;
            IGrClothApplyPoint(&a, GroupTransform(transforms, groupCount, m_vertGroups[i]), m_restPositions[i]);
            out[i] = Lerp(out[i], a, m_softLock[i - k]);
        }
    }
    for (uint32_t i = 0; i < verts; ++i) {
        // Only level 0 blends normals between steps; level 1 uses the newest ones as they are.
        const MathVec3 n = m_lodLevel == 0 ? Lerp(m_normalsPrev[i], m_normals[i], t) : m_normals[i];
        GrMatrixRotateVector(normals + i, M, n);
    }
    const CGrClothConverter * front = IGrClothFindConverter(m_setCount, 0);
    ASSERT(front);
    front->Write(vertices, verts, out, normals, m_texCoords.Ptr());
    if (m_twoSided) {
        const CGrClothConverter * back = IGrClothFindConverter(m_setCount, 1);
        ASSERT(back);
        // The back copy follows the front one directly, with the same positions. m_vertexSize must
        // equal the converter's stride, 32 bytes for one set, so 100 vertices put the back at byte
        // 3200.
        back->Write((uint8_t *)vertices + (size_t)verts * m_vertexSize, verts, out, normals, m_texCoords.Ptr());
    }
    memcpy(indices, m_ib[m_lodLevel].Ptr(), indexCount * sizeof(uint16_t));
}
