// Cloth expansion: the edges, the check of a reduced level and the transitions on small
// cases; the writer's stored cloths expanded, read and built as cloths with both
// levels; stored records refused whole; and a seeded fuzz of stored records at the end
// of a no-access page.
#include <algorithm>
#include <array>
#include <random>
#include <set>
#include "modeltest.h"
#include "engine/gr/grclothlocal.h"
#include "engine/model/mdlexpand.h"
#include "support/diskfile.h"
#include "support/fuzzseed.h"
#include "support/pageend.h"

using namespace modeltest;

namespace {

// Packs the points as vertices of 12 bytes, three floats and no texture coordinates, which is the
// stride the small cases pass on.
std::vector<uint8_t> Positions (std::initializer_list<std::array<float, 3>> points) {
    std::vector<uint8_t> bytes(points.size() * 12);
    size_t at = 0;
    for (const auto & p : points) {
        memcpy(&bytes[at], p.data(), 12);
        at += 12;
    }
    return bytes;
}

// The vertex count is worked out from the byte size and the stride, so vertices must hold whole
// vertices: 48 bytes at stride 12 are 4.
MeshAdjacency Adjacency (const std::vector<uint8_t> & vertices, unsigned vertexBytes, const std::vector<uint16_t> & indices) {
    MeshAdjacency adjacency;
    MeshBuildAdjacency(vertexBytes, (unsigned)(vertices.size() / vertexBytes), vertices.data(),
        (unsigned)indices.size(), indices.data(), MESH_WELD_DISTANCE, &adjacency);
    return adjacency;
}

// The writer's ClothHost.mdl: the file, its geometry chunk and the stored cloth section in it.
struct ClothHost {
    std::vector<uint8_t> file;
    size_t               chunkData = 0, chunkBytes = 0;   // the geometry chunk's data in the file
    size_t               sectionStart = 0, sectionEnd = 0; // relative to the chunk's data
    unsigned             count = 0;

    // The section's bounds and record count come from the manifest; the geometry chunk is found by
    // walking the file. Chunks start at byte 5, each with a head of 4 bytes id and 4 bytes size. A
    // head at 5 with 100 bytes of data puts the data at 13 and the next head at 113.
    explicit ClothHost (const modelfiles::CManifest & manifest) {
        file = modelfiles::Read(L"ClothHost.mdl");
        sectionStart = (size_t)manifest.Number("ClothHost.mdl", "clothsection", 0);
        sectionEnd = (size_t)manifest.Number("ClothHost.mdl", "clothsection", 1);
        count = (unsigned)manifest.Number("ClothHost.mdl", "clothsection", 2);
        for (size_t at = 5; at + 8 <= file.size();) {
            uint32_t id, bytes;
            memcpy(&id, &file[at], 4);
            memcpy(&bytes, &file[at + 4], 4);
            if (id == MDL_CHUNK_GEOMETRY) {
                chunkData = at + 8;
                chunkBytes = bytes;
            }
            at += 8 + bytes;
        }
    }
    // Returns a copy that starts with the section's 8-byte head, byte size and record count,
    // followed by the stored records. The tests can therefore damage it freely without touching
    // the file.
    std::vector<uint8_t> Section () const {
        return std::vector<uint8_t>(file.begin() + chunkData + sectionStart, file.begin() + chunkData + sectionEnd);
    }
    // The file with the section's records expanded (the head's byte size rewritten).
    std::vector<uint8_t> Expanded (bool * expanded) const {
        // MdlExpandCloths takes the head, the first record behind it and the number of bytes that
        // follow the head, hence the 8 added and taken off.
        const std::vector<uint8_t> section = Section();
        TArray<uint8_t> records;
        *expanded = MdlExpandCloths(section.data(), section.data() + 8, (unsigned)(section.size() - 8), &records);
        std::vector<uint8_t> chunk(file.begin() + chunkData, file.begin() + chunkData + sectionStart);
        // The record count stays as it was, since each stored record expands to one record; only
        // the byte size in front of it changes.
        const uint32_t head[2] = { records.Count(), count };
        chunk.insert(chunk.end(), (const uint8_t *)head, (const uint8_t *)head + 8);
        chunk.insert(chunk.end(), records.Ptr(), records.Ptr() + records.Count());
        chunk.insert(chunk.end(), file.begin() + chunkData + sectionEnd, file.begin() + chunkData + chunkBytes);
        // Stops 8 bytes before the chunk's data, so that the old chunk head is left out and the
        // new one can take its place.
        std::vector<uint8_t> out(file.begin(), file.begin() + chunkData - 8);
        // The chunk's size must follow the longer section. A reader that steps from chunk to chunk
        // by 8 + size would otherwise land in the middle of this one.
        const uint32_t chunkHead[2] = { MDL_CHUNK_GEOMETRY, (uint32_t)chunk.size() };
        out.insert(out.end(), (const uint8_t *)chunkHead, (const uint8_t *)chunkHead + 8);
        out.insert(out.end(), chunk.begin(), chunk.end());
        out.insert(out.end(), file.begin() + chunkData + chunkBytes, file.end());
        return out;
    }
};

// An expanded record's header and runs.
struct Expanded {
    uint32_t A, B, material, flags, S, V, I, N, R, F, E1, E2, RV, RI;
    const uint8_t * values, * vertices, * indices, * softWeights, * edges, * reducedIndices, * weights, * transitions;
    size_t bytes;

    // The runs lie back to back, so each start follows from the counts before it, and the order of
    // these steps is the order in the record. Nothing is copied: the pointers lead into the
    // caller's buffer, which must neither move nor go away while this is in use. Fields are read
    // with MdlU16 and MdlU32 because they need not be aligned.
    explicit Expanded (const uint8_t * r) {
        A = MdlU32(r), B = MdlU32(r + 4), material = MdlU32(r + 8), flags = r[12], S = r[19];
        V = MdlU16(r + 20), I = MdlU32(r + 22), N = MdlU32(r + 26), R = MdlU32(r + 30);
        F = MdlU16(r + 34), E1 = MdlU16(r + 36), E2 = MdlU16(r + 38), RV = MdlU16(r + 40), RI = MdlU32(r + 42);
        const uint8_t * at = r + 46 + 4 * (A + B);
        values = at;
        // Flag 0x40 tells how long this run is: one value per vertex when set, otherwise one per
        // locked vertex. A wrong choice here would shift each run that follows.
        at += 4 * ((flags & 0x40) ? V : N);
        vertices = at;
        // A vertex is a 12-byte position and 8 bytes per texture-coordinate set. With one set that
        // is 20 bytes, so 36 vertices take 720.
        at += V * (12 + 8 * S);
        indices = at;
        at += 2 * I + 36 * R;
        softWeights = at;
        at += 4 * F;
        edges = at;
        at += 8 * E1 + 8 * E2;
        reducedIndices = at;
        at += 2 * RI;
        // Only vertices outside the reduced level need a transition, and flag 0x2 says that there
        // is no such level. With V = 36 and RV = 20 there are 16 transitions, each with three
        // float weights and three 16-bit vertex numbers.
        const uint32_t transitionCount = (flags & 0x2) ? 0 : V - RV;
        weights = at;
        at += 12 * transitionCount;
        transitions = at;
        at += 6 * transitionCount;
        // The full length also gives the start of the next record, as records follow each other
        // without a gap.
        bytes = at - r;
    }
    std::array<float, 3> Position (unsigned v) const {
        std::array<float, 3> p;
        memcpy(p.data(), vertices + v * (12 + 8 * S), 12);
        return p;
    }
};

// Groups the flat edge list by two, so that a failed comparison prints edges instead of loose
// numbers.
std::vector<std::array<uint16_t, 2>> Pairs (const TArray<uint16_t> & edges) {
    std::vector<std::array<uint16_t, 2>> pairs;
    for (unsigned i = 0; i + 1 < edges.Count(); i += 2)
        pairs.push_back({ edges[i], edges[i + 1] });
    return pairs;
}

class ClothTest : public ModelTest {};

TEST(Cloth, EdgesInOrderWithBendEdgesAndWithoutLockedPairs) {
    // Both triangles share the diagonal from 1 to 2. The bend edge joins the two corners facing
    // it, 0 and 3, and comes right after the first triangle's own edges. Locked vertices are the
    // lowest numbers: with two locked, 0 and 1 are fixed and the edge between them is left out.
    const std::vector<uint8_t> square = Positions({ { 0, 0, 0 }, { 10, 0, 0 }, { 0, 10, 0 }, { 10, 10, 0 } });
    const std::vector<uint16_t> indices = { 0, 1, 2, 2, 1, 3 };
    const MeshAdjacency adjacency = Adjacency(square, 12, indices);
    typedef std::vector<std::array<uint16_t, 2>> Pairs_;
    static const struct Case {
        bool     bend;
        unsigned locked;
        Pairs_   edges;
    } s_cases[] = {
        { true, 0, { { 0, 1 }, { 1, 2 }, { 0, 2 }, { 0, 3 }, { 1, 3 }, { 2, 3 } } },
        { true, 2, { { 1, 2 }, { 0, 2 }, { 0, 3 }, { 1, 3 }, { 2, 3 } } },
        { false, 0, { { 0, 1 }, { 1, 2 }, { 0, 2 }, { 1, 3 }, { 2, 3 } } },
    };
    for (const Case & c : s_cases) {
        TArray<uint16_t> edges;
        TArray<float> rest;
        ASSERT_TRUE(MdlClothBuildEdges(4, 12, square.data(), 6, indices.data(), c.locked, adjacency, c.bend, &edges, &rest));
        EXPECT_EQ(c.edges, Pairs(edges)) << "bend " << c.bend << " locked " << c.locked;
        ASSERT_EQ(c.edges.size(), rest.Count());
        for (unsigned i = 0; i < rest.Count(); ++i) {
            // The shared edge and the bend edge both cross the square, with a length of the square
            // root of 200, about 14.142; the four sides are 10 long.
            const bool diagonal = (c.edges[i][0] == 0 && c.edges[i][1] == 3) || (c.edges[i][0] == 1 && c.edges[i][1] == 2);
            EXPECT_NEAR(diagonal ? 14.142136f : 10.0f, rest[i], 1e-4) << "edge " << i;
        }
    }
    // An edge without length is refused.
    const std::vector<uint8_t> pinched = Positions({ { 0, 0, 0 }, { 0, 0, 0.0005f }, { 0, 10, 0 }, { 10, 10, 0 } });
    // No vertex is locked here on purpose. The short edge runs from 0 to 1, and with both ends
    // locked it would be left out of the list instead of being measured.
    TArray<uint16_t> edges;
    TArray<float> rest;
    EXPECT_FALSE(MdlClothBuildEdges(4, 12, pinched.data(), 6, indices.data(), 0,
        Adjacency(pinched, 12, indices), true, &edges, &rest));
}

TEST(Cloth, AReducedLevelMustHangFromTheLockedVertices) {
    static const struct Case {
        const char *          name;
        std::vector<uint16_t> indices;
        unsigned              vertices, locked;
        bool                  passes;
        const wchar_t *       message;
    } s_cases[] = {
        { "connected", { 0, 1, 2, 2, 1, 3 }, 4, 1, true, nullptr },
        { "a loose triangle", { 0, 1, 2, 3, 4, 5 }, 6, 1, false,
          L"2:Cloth edge (3, 4) is not connected to a locked vertex." },
        { "a locked vertex unused", { 0, 2, 3 }, 4, 2, false, nullptr },
        { "no locked vertex", { 0, 1, 2 }, 3, 0, false, L"2:Cloth edge (0, 1) is not connected to a locked vertex." },
    };
    // In the second case vertex 0 holds only its own triangle, so 3, 4 and 5 hang from nothing.
    // Although all three of their edges are loose, only the first is logged.
    for (const Case & c : s_cases) {
        CLogLines log;
        EXPECT_EQ(c.passes, MdlClothValidate(c.vertices, (unsigned)c.indices.size(), c.indices.data(), c.locked)) << c.name;
        const std::vector<std::wstring> lines = log.Take();
        // A locked vertex that no triangle uses is refused without a message, so a missing message
        // in the table means that the log must stay empty.
        if (c.message) {
            ASSERT_EQ(1u, lines.size()) << c.name;
            EXPECT_EQ(c.message, lines[0]) << c.name;
        } else {
            EXPECT_TRUE(lines.empty()) << c.name;
        }
    }
}

TEST(Cloth, TransitionsTakeTheNearestReducedTriangleAndTheEarlierOnTies) {
    ClothLevels levels;
    const std::vector<uint8_t> points = Positions({ { 0, 0, 0 }, { 10, 0, 0 }, { 0, 10, 0 }, { 10, 10, 0 },
                                                    { 2, 3, 0 }, { 5, 5, 0 }, { 8, 8, 4 } });
    levels.vertices.Assign(points.data(), (unsigned)points.size());
    const uint16_t reduced[] = { 0, 1, 2, 1, 3, 2 };
    levels.reducedIndices.Assign(reduced, 6);
    // Vertices 0 to 3 form the reduced level and stay as they are. The other three, 4 to 6, each
    // get a transition, which makes the nine weights checked below.
    levels.reducedVertexCount = 4;
    MdlClothTransitions(7, 12, &levels);
    ASSERT_EQ(9u, levels.weights.Count());
    // (2, 3) on the first triangle: weights 0.5, 0.2, 0.3 of its corners, adding up to 1.
    EXPECT_NEAR(0.5f, levels.weights[0], 1e-5);
    EXPECT_NEAR(0.2f, levels.weights[1], 1e-5);
    EXPECT_NEAR(0.3f, levels.weights[2], 1e-5);
    EXPECT_EQ((std::vector<uint16_t>{ 0, 1, 2 }), std::vector<uint16_t>(levels.transitions.Ptr(), levels.transitions.Ptr() + 3));
    // (5, 5) lies on the edge both share: the earlier triangle.
    EXPECT_EQ((std::vector<uint16_t>{ 0, 1, 2 }), std::vector<uint16_t>(levels.transitions.Ptr() + 3, levels.transitions.Ptr() + 6));
    // (8, 8, 4) above the second triangle is nearer its reconstruction.
    EXPECT_EQ((std::vector<uint16_t>{ 1, 3, 2 }), std::vector<uint16_t>(levels.transitions.Ptr() + 6, levels.transitions.Ptr() + 9));
    // The point below it, (8, 8, 0), lies inside the second triangle at 0.2, 0.6 and 0.2 of
    // corners 1, 3 and 2. On the first triangle corner 0 would need a weight of -0.6.
    EXPECT_NEAR(1.0f, levels.weights[6] + levels.weights[7] + levels.weights[8], 1e-5);
}

TEST(Cloth, SoftWeightsAndTheFullLevelAlone) {
    // A square of four vertices, vertex 0 locked, no group or record runs, no texture set.
    auto stored = [] (uint8_t flags, uint16_t locked, std::vector<std::array<uint8_t, 3>> weights) {
        const std::vector<uint8_t> positions = Positions({ { 0, 0, 0 }, { 10, 0, 0 }, { 0, 10, 0 }, { 10, 10, 0 } });
        const uint16_t indices[] = { 0, 1, 2, 2, 1, 3 };
        // The stored header has 31 bytes, unlike the 46 of an expanded one. What is not set below
        // stays zero, so the record has no group values and no texture-coordinate sets.
        std::vector<uint8_t> r(31, 0);
        r[12] = flags;
        const uint16_t V = 4;
        const uint32_t I = 6;
        const uint16_t W = (uint16_t)weights.size();
        memcpy(&r[20], &V, 2);
        memcpy(&r[22], &I, 4);
        memcpy(&r[26], &locked, 2);
        memcpy(&r[29], &W, 2);
        // One 4-byte value per locked vertex comes before the positions. Its length has to follow
        // the locked count in the header, or the positions would be read from the wrong place.
        r.insert(r.end(), 4 * (size_t)locked, 0);
        r.insert(r.end(), positions.begin(), positions.end());
        r.insert(r.end(), (const uint8_t *)indices, (const uint8_t *)indices + sizeof(indices));
        for (const auto & w : weights)
            r.insert(r.end(), w.begin(), w.end());
        std::vector<uint8_t> section(8, 0);
        const uint32_t head[2] = { (uint32_t)r.size(), 1 };
        memcpy(section.data(), head, 8);
        section.insert(section.end(), r.begin(), r.end());
        return section;
    };
    static const struct Case {
        const char *                        name;
        uint8_t                             flags;
        uint16_t                            locked;
        std::vector<std::array<uint8_t, 3>> weights;
        uint32_t                            flagsOut, F;
        std::vector<float>                  softWeights;
    } s_cases[] = {
        { "free vertices without weight records", 0x2, 1, {}, 0x2, 0, {} },
        { "a weight record for vertex N + 2", 0x2, 1, { { 3, 0, 255 } }, 0x2, 3, { 0, 0, 1.0f } },
        { "every vertex locked", 0, 4, {}, 0x2, 0, {} },
    };
    // The record { 3, 0, 255 } is vertex 3 in two bytes, low byte first, and weight 255 for 1.0.
    // The run covers the free vertices 1 to 3, so it holds 0, 0 and 1. Without weight records
    // there is no run at all. With all four vertices locked, flag 0x2 is set in the output though
    // the stored record lacks it.
    for (const Case & c : s_cases) {
        const std::vector<uint8_t> section = stored(c.flags, c.locked, c.weights);
        TArray<uint8_t> out;
        ASSERT_TRUE(MdlExpandCloths(section.data(), section.data() + 8, (unsigned)(section.size() - 8), &out)) << c.name;
        const Expanded e(out.Ptr());
        // The counts in the header must account for each byte written, otherwise the next record
        // would be looked for in the wrong place.
        EXPECT_EQ(out.Count(), e.bytes) << c.name;
        EXPECT_EQ(c.flagsOut, e.flags) << c.name;
        EXPECT_EQ(c.F, e.F) << c.name;
        EXPECT_EQ(0u, e.RV) << c.name;
        EXPECT_EQ(0u, e.RI) << c.name;
        EXPECT_EQ(c.softWeights, std::vector<float>((const float *)e.softWeights, (const float *)e.softWeights + e.F)) << c.name;
    }
}

TEST_F(ClothTest, StoredClothsExpandWithBothLevelsAndBuild) {
    const ClothHost host(m_manifest);
    ASSERT_EQ(2u, host.count);
    const std::vector<uint8_t> section = host.Section();
    TArray<uint8_t> out;
    ASSERT_TRUE(MdlExpandCloths(section.data(), section.data() + 8, (unsigned)(section.size() - 8), &out));

    // The sheet: 6 x 6 vertices, its first row locked, with a reduced level.
    const Expanded sheet(out.Ptr());
    EXPECT_EQ(0u, sheet.flags & 0x2);
    EXPECT_EQ(36u, sheet.V);
    // The sheet has 5 x 5 squares of two triangles each, so 50 triangles and 150 indices. The 30
    // soft weights further down are the 36 vertices without the 6 locked ones.
    EXPECT_EQ(150u, sheet.I);
    EXPECT_EQ(6u, sheet.N);
    EXPECT_EQ(1u, sheet.R);
    EXPECT_EQ(30u, sheet.F);
    EXPECT_GT(sheet.E1, 0u);
    EXPECT_GT(sheet.E2, 0u);
    // The reduced level keeps the six locked vertices and must have free ones besides, or nothing
    // would hang from them.
    EXPECT_GT(sheet.RV, 6u);
    EXPECT_LE(sheet.RV, 36u);
    // A collapse takes away at most two triangles. Twelve of them, 25 / 2 rounded down, leave at
    // least 26 of the 50, which is within this bound.
    EXPECT_GE(sheet.RI / 3, 25u) << "at most (50 - 25) / 2 collapses";
    EXPECT_LT(sheet.RI, 150u);
    for (unsigned v = 0; v < 6; ++v)
        EXPECT_EQ((std::array<float, 3>{ 10.0f * v, 0, 0 }), sheet.Position(v)) << "locked vertices keep their numbers";
    // The same triangles by position, renumbered.
    std::multiset<std::array<float, 9>> before, after;
    for (unsigned t = 0; t < 5 * 5; ++t) {
        const unsigned x = t % 5, y = t / 5;
        auto at = [] (unsigned px, unsigned py) { return std::array<float, 3>{ 10.0f * px, 0, 10.0f * py }; };
        // Corners are kept in their order, so the comparison allows renumbered vertices and
        // reordered triangles but not a triangle with its winding turned. A multiset also notices
        // a triangle that is lost or stored twice.
        auto tri = [] (std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
            return std::array<float, 9>{ a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2] };
        };
        before.insert(tri(at(x, y), at(x + 1, y), at(x, y + 1)));
        before.insert(tri(at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)));
    }
    for (unsigned i = 0; i < sheet.I; i += 3) {
        std::array<float, 9> tri;
        for (unsigned k = 0; k < 3; ++k) {
            const auto p = sheet.Position(MdlU16(sheet.indices + 2 * (i + k)));
            std::copy(p.begin(), p.end(), tri.begin() + 3 * k);
        }
        after.insert(tri);
    }
    EXPECT_EQ(before, after);
    // The weight records {8, 255} and {20, 51} follow their vertices.
    for (unsigned v = 6; v < 36; ++v) {
        const auto p = sheet.Position(v);
        // Rows are six vertices wide, so stored vertex 8 is column 2 of row 1 at (20, 0, 10), and
        // 20 is column 2 of row 3 at (20, 0, 30). 51 / 255 is 0.2. They are looked up by position
        // because free vertices may get new numbers.
        const float expect = p == std::array<float, 3>{ 20, 0, 10 } ? 1.0f : p == std::array<float, 3>{ 20, 0, 30 } ? 0.2f : 0.0f;
        EXPECT_EQ(expect, MdlF32(sheet.softWeights + 4 * (v - 6))) << "vertex at " << p[0] << ", " << p[2];
    }
    // Transitions start at vertex RV, so entry k belongs to vertex RV + k. They may only name
    // vertices of the reduced level, the ones that exist when that level is in use.
    for (unsigned k = 0; k < 36 - sheet.RV; ++k) {
        const float sum = MdlF32(sheet.weights + 12 * k) + MdlF32(sheet.weights + 12 * k + 4) + MdlF32(sheet.weights + 12 * k + 8);
        EXPECT_NEAR(1.0f, sum, 1e-4) << "transition " << k;
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_LT(MdlU16(sheet.transitions + 6 * k + 2 * i), sheet.RV);
    }

    // The quad whose vertices are all locked: no reduced level and no edge to keep.
    const Expanded quad(out.Ptr() + sheet.bytes);
    EXPECT_EQ(0x2u, quad.flags & 0x2);
    EXPECT_EQ(0u, quad.RV);
    EXPECT_EQ(0u, quad.RI);
    // Edges between two locked vertices are left out, and here that is each one of them.
    EXPECT_EQ(0u, quad.E1);
    EXPECT_EQ(0u, quad.F);
    EXPECT_EQ(0x40u, quad.flags & 0x40) << "one value per vertex";
    EXPECT_EQ(out.Count(), sheet.bytes + quad.bytes);

    // Read by the loader and built as cloths, the sheet with both levels.
    bool expanded = false;
    const std::vector<uint8_t> file = host.Expanded(&expanded);
    ASSERT_TRUE(expanded);
    CRecords records(L"ClothHost.mdl", file);
    EXPECT_EQ(0u, records.geometryResult);
    EXPECT_EQ(2u, records.geometry->d.cloths.count);
    const std::wstring path = diskfile::TempPath(L"clo");
    ASSERT_TRUE(diskfile::Write(path, file.data(), file.size()));
    // Watched from before the model is created, so that a complaint made while its cloths are
    // built is seen.
    CLogLines log;
    HModel model = ModelCreate(path.c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    EXPECT_TRUE(ModelIsLoaded(model));
    const CModel * m = Object(model);
    EXPECT_EQ(2u, m->m_cloths.Count());
    // A plain condition instead of an ASSERT, which would leave the test at once and skip closing
    // the model and deleting the file below.
    if (m->m_cloths.Count() == 2) {
        EXPECT_EQ(2u, IGrClothFromHandle(m->m_cloths[0])->m_numLodLevels);
        EXPECT_EQ(1u, IGrClothFromHandle(m->m_cloths[1])->m_numLodLevels);
    }
    // Only lines that speak of cloth count as failures; loading may log other things without
    // spoiling this test.
    for (const std::wstring & line : log.Take()) {
        if (line.find(L"Cloth") != std::wstring::npos)
            ADD_FAILURE() << "log: " << std::string(line.begin(), line.end());
    }
    // The order matters: the model is closed and the engine part shut down, then the file is
    // waited for, and only then deleted. Windows can refuse to delete a file that is still open.
    Close(model);
    ModelShutdown();
    diskfile::WaitClosed(path.c_str());
    DeleteFileW(path.c_str());
}

TEST_F(ClothTest, RefusedRecordsFailTheWholeSection) {
    const ClothHost host(m_manifest);
    const std::vector<uint8_t> section = host.Section();
    const size_t sheet = 8;   // the sheet's record, then the quad's
    // Header, group and locked values, vertices, indices, one 36-byte record and two weight
    // records: 31 + 32 + 720 + 300 + 36 + 6 = 1125 bytes. The quad's record therefore starts at
    // 1133. The offsets below depend on this layout and must change with the writer's sheet.
    uint32_t sheetBytes = 31 + 4 * (1 + 1 + 6) + 36 * 20 + 2 * 150 + 36 + 3 * 2;
    const size_t quad = sheet + sheetBytes;
    auto u16At = [] (std::vector<uint8_t> & s, size_t at, uint16_t value) { memcpy(&s[at], &value, 2); };
    auto u32At = [] (std::vector<uint8_t> & s, size_t at, uint32_t value) { memcpy(&s[at], &value, 4); };
    const size_t sheetIndices = sheet + 31 + 4 * 8 + 36 * 20;
    const size_t quadIndices = quad + 31 + 4 * 6 + 4 * 20;
    static const char * const s_names[] = {
        "a section one byte short", "an index beyond the vertices", "more locked vertices than vertices",
        "a weight for a locked vertex", "two vertices at one position", "a reduced level without locked vertices",
        "a vertex neither locked nor used", "nine texture-coordinate sets",
    };
    for (unsigned c = 0; c < ARRSIZE(s_names); ++c) {
        // Each case damages a fresh copy, so one refusal cannot hide another.
        std::vector<uint8_t> s = section;
        switch (c) {
            // The head counts only the records, size - 8 bytes, so size - 9 claims one byte too
            // few.
            case 0: u32At(s, 0, (uint32_t)(s.size() - 9)); break;
            // Index 36 is the first one beyond the vertices, which run from 0 to 35.
            case 1: u16At(s, sheetIndices + 2 * 7, 36); break;
            case 2: u16At(s, sheet + 26, 37); break;
            // This is the vertex number of the first weight record, behind the indices and the
            // 36-byte record. Vertex 2 is among the six locked ones, and weights belong to free
            // vertices only.
            case 3: u16At(s, sheetIndices + 2 * 150 + 36, 2); break;
            // Copies the position of vertex 8 over that of vertex 7. Vertices begin after the
            // 31-byte header and 32 bytes of values and are 20 bytes apart.
            case 4: memcpy(&s[sheet + 31 + 32 + 20 * 7], &s[sheet + 31 + 32 + 20 * 8], 12); break;
            case 5: u16At(s, quad + 26, 0); break;
            case 6: u16At(s, quad + 26, 3); u16At(s, quadIndices + 2 * 4, 2); break;
            case 7: s[sheet + 19] = 9; break;
        }
        ASSERT_EQ(sheetBytes, (uint32_t)(quad - sheet));
        TArray<uint8_t> out;
        // A byte already in the output tells two things apart: had the call cleared the array the
        // count would be 0, had it left part of its work it would be more than 1. This matters
        // most where the quad is damaged, since the sheet before it is in order.
        out.Add(0xAB);
        CLogLines log;
        EXPECT_FALSE(MdlExpandCloths(s.data(), s.data() + 8, (unsigned)(s.size() - 8), &out)) << s_names[c];
        EXPECT_EQ(1u, out.Count()) << s_names[c] << ": what was there stays, nothing is added";
        EXPECT_TRUE(log.Saw(L"refused")) << s_names[c];
    }
    // The chunk's end bounds the records too, whatever the head says.
    TArray<uint8_t> out;
    EXPECT_FALSE(MdlExpandCloths(section.data(), section.data() + 8, (unsigned)(section.size() - 9), &out));
    // The same bytes with their full length expand, which shows that the refusal just before came
    // from the missing byte alone.
    EXPECT_TRUE(MdlExpandCloths(section.data(), section.data() + 8, (unsigned)(section.size() - 8), &out));
}

TEST_F(ClothTest, FuzzedStoredRecordsExpandOrAreRefused) {
    const std::vector<uint8_t> section = ClothHost(m_manifest).Section();
    const unsigned seed = FuzzSeed();
    // The seed is printed before the first round, so that it is known even if the run crashes. The
    // generator gives the same numbers for the same seed.
    printf("VD_FUZZ_SEED=%u\n", seed);
    std::mt19937 rng(seed);
    CPageEndBuffer page(section.size() + 64);
    CLogLines log;
    unsigned built = 0, refused = 0;
    for (int round = 0; round < 600; ++round) {
        std::vector<uint8_t> s = section;
        // Zero to three bytes are changed, so some rounds keep the stored records whole. The XOR
        // value is 1 to 255 and never 0, so a flip does change its byte. The head is left to the
        // separate step below.
        const unsigned flips = rng() % 4;
        for (unsigned i = 0; i < flips; ++i)
            s[8 + rng() % (s.size() - 8)] ^= (uint8_t)(1 + rng() % 255);
        // Huge counts or indices in a header field or an index.
        if (rng() % 4 == 0) {
            static const unsigned s_fields[] = { 0, 4, 19, 20, 22, 26, 28, 29 };
            // The offsets are those of the stored header and are taken from the first record,
            // which begins after the 8-byte head.
            const size_t at = 8 + s_fields[rng() % ARRSIZE(s_fields)];
            const uint32_t huge = rng() % 2 ? 0xFFFFFFFF : 0xFFFF;
            // The fields at 19 and 28 are a single byte, so only one is overwritten there and the
            // neighbour stays as it was. The others get two bytes, which for a 32-bit count is its
            // lower half.
            memcpy(&s[at], &huge, at - 8 == 19 || at - 8 == 28 ? 1 : 2);
        }
        if (rng() % 8 == 0) {
            // A random size in the head must not lead the reader beyond the bytes it was given,
            // whose number is passed separately.
            const uint32_t bytes = rng();
            memcpy(&s[0], &bytes, 4);
        }
        // Two rounds in three pass the whole section, the others a length from 8 up to the whole.
        // It never goes below 8, because the head is read and length - 8 is unsigned.
        const size_t length = rng() % 3 ? s.size() : 8 + rng() % (s.size() - 7);
        // The copy ends right at the no-access page, so reading a single byte too far stops the
        // test at once instead of passing unseen.
        const uint8_t * placed = page.Place(s.data(), length);
        TArray<uint8_t> out;
        if (MdlExpandCloths(placed, placed + 8, (unsigned)(length - 8), &out))
            ++built;
        else
            ++refused;
        // Empties the log each round, so that the lines of the refused records do not pile up over
        // 600 rounds.
        log.Take();
    }
    printf("600 rounds: %u refused, %u expanded\n", refused, built);
    // Both outcomes must occur. If no round were refused the damage would not be noticed, and if
    // none expanded the later steps of the expansion would never run on changed data.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(built, 0u);
}

} // namespace
