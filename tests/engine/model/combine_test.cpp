// Composites of the writer's part files: meshes merged per material, seam points
// welded and skinned by the bones the meeting parts use, the skeleton pruned into
// push/pop form, and parts that cannot join left out with a log line.
#include "modeltest.h"
#include <random>
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"

using namespace modeltest;

namespace {

class CombineTest : public ModelTest {
protected:
    HModel Composite (const std::vector<std::string> & parts, uint32_t out[], uint32_t flags = 0,
        const char rig[] = "Rig.mdl") {
        HModel composite = ModelCreateComposite(File(rig).c_str(), { 0, 0, 0 }, flags, nullptr);
        std::vector<std::wstring> paths;
        for (const std::string & part : parts)
            paths.push_back(File(part));
        std::vector<const wchar_t *> names;
        for (const std::wstring & path : paths)
            names.push_back(path.c_str());
        ModelSetGeometries(composite, (unsigned)names.size(), names.data(), out);
        return composite;
    }
    static const uint8_t * Vertex (const Mesh & mesh, uint32_t v) {
        return mesh.vertices + (size_t)v * GrFvfGetVertexBytes(mesh.fvf);
    }
};

TEST_F(CombineTest, SeamPartsWeldIntoOneMeshOnAPrunedSkeleton) {
    CLogLines log;
    uint32_t out[4] = { 7, 7, 7, 7 };
    HModel composite = Composite({ "SeamTop.mdl", "SeamBottom.mdl", "Part1.mdl", "SeamOtherRig.mdl" }, out);
    const CModel * m = Object(composite);
    ASSERT_TRUE(ModelIsLoaded(composite));
    EXPECT_EQ(0x4u, out[0]);
    EXPECT_EQ(0x4u, out[1]);
    EXPECT_EQ(0u, out[2]) << "a mesh without group words cannot be merged";
    EXPECT_EQ(0u, out[3]) << "another skeleton's part";
    EXPECT_TRUE(log.Saw(L"left out of the composite"));

    const GeomData & d = m->m_geom->d;
    ASSERT_EQ(1u, d.meshCount) << "one material on one track: one mesh";
    const Mesh & mesh = d.meshes[0];
    EXPECT_EQ(24u + 24u - 1u, mesh.vertexCount) << "the agreeing seam pair welds, the other does not";
    EXPECT_EQ(72u, mesh.indexCount[0]);
    EXPECT_EQ(1u, d.layeredCount);
    EXPECT_EQ(1u, d.textureNames.count) << "both parts name one texture";

    // Groups: bone 1, bone 2 and the welded seam points' {1, 2}; bones become slots.
    ASSERT_EQ(3u, mesh.groupCount);
    const uint32_t counts[] = { 1, 1, 2 }, slots[] = { 0, 1, 0, 1 };
    for (uint32_t g = 0; g < 3; ++g)
        EXPECT_EQ(counts[g], mesh.groups[g]) << g;
    ASSERT_EQ(4u, mesh.boneCount);
    for (uint32_t b = 0; b < 4; ++b)
        EXPECT_EQ(slots[b], mesh.bones[b]) << b;

    // Every index names a vertex; the seam vertices sit where the first part put them.
    for (unsigned level = 0; level < MODEL_GEOSET_LEVELS; ++level) {
        for (uint32_t i = 0; i < mesh.indexCount[level]; ++i)
            ASSERT_LT(mesh.indices[level][i], mesh.vertexCount) << level << " " << i;
    }
    unsigned seamVertices = 0;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        if (MdlU32(Vertex(mesh, v) + 12) != 2)
            continue;
        ++seamVertices;
        EXPECT_FLOAT_EQ(-3, MdlF32(Vertex(mesh, v) + 8)) << "the top part's z at its seams";
    }
    EXPECT_EQ(3u, seamVertices) << "the welded point and both unwelded ones";

    // Bone 3 is used by nothing and goes; 0 (a parent) and 4 (an attachment point) stay
    // without slots. Pops: 4 climbs back from 2 over 1 to 0.
    const SkelData & s = m->m_skel->d;
    ASSERT_EQ(4u, s.boneCount);
    const uint32_t flags[] = { 0x10000000, 0, 0, 0x40000000 | 0x10000000 | 1 << 8 | 2 };
    for (uint32_t b = 0; b < 4; ++b)
        EXPECT_EQ(flags[b], MdlU32(s.bones + 16 * b + 12)) << b;
    EXPECT_FLOAT_EQ(5, MdlF32(s.bones + 16 * 3 + 4)) << "bone 4's pivot moved with it";
    EXPECT_EQ(2, s.finalPop & 0xFF);
    ASSERT_EQ(1u, s.attachCount);
    // Posing walks the points by the counts in the bone flags; the point keeps its word.
    EXPECT_EQ(4u, MdlU32(s.attachPoints + 16));
    EXPECT_EQ(0xCu, MdlU32(s.attachPoints));
    Close(composite);
}

TEST_F(CombineTest, PartsLeftOutEveryTimeLeaveThePlaceholder) {
    uint32_t out[2] = { 7, 7 };
    HModel composite = Composite({ "Part1.mdl", "SeamOtherRig.mdl" }, out);
    EXPECT_FALSE(ModelIsLoaded(composite));
    EXPECT_EQ(0u, out[0]);
    EXPECT_EQ(0u, out[1]);
    // A later rebuild with good parts combines them.
    const std::wstring top = File("SeamTop.mdl");
    const wchar_t * names[] = { top.c_str() };
    ModelSetGeometries(composite, 1, names, out);
    EXPECT_TRUE(ModelIsLoaded(composite));
    EXPECT_EQ(0x4u, out[0]);
    EXPECT_EQ(24u, Object(composite)->m_geom->d.meshes[0].vertexCount);
    Close(composite);
}

TEST_F(CombineTest, ASkeletonOutOfDepthFirstOrderCombinesNothing) {
    CLogLines log;
    uint32_t out[2] = { 7, 7 };
    HModel composite = Composite({ "SeamTop.mdl", "SeamBottom.mdl" }, out, 0, "ScrambledRig.mdl");
    EXPECT_FALSE(ModelIsLoaded(composite));
    EXPECT_EQ(0u, out[0]);
    EXPECT_EQ(0u, out[1]);
    EXPECT_TRUE(log.Saw(L"follows a closed subtree"));
    Close(composite);
}

TEST_F(CombineTest, MaterialsMergeByContentTrackAndBlitSlot) {
    static const struct Case {
        uint32_t    flags;
        uint32_t    meshes;
        const char * note;
    } s_cases[] = {
        // Cube on track 0, cube on track 1, and the two slot parts as one material: the
        // first texture seen in blit slot 0 stands for the slot in both.
        { 0, 3, "every material kept" },
        // Without a texture in blit slot 0 the slot parts' meshes are dropped.
        { MODEL_CREATE_DROP_EMPTY_BLITS, 2, "empty blit slot dropped" },
    };
    for (const Case & c : s_cases) {
        uint32_t out[4] = {};
        HModel composite = Composite({ "SeamTop.mdl", "TrackTop.mdl", "SlotA.mdl", "SlotB.mdl" }, out, c.flags);
        const GeomData & d = Object(composite)->m_geom->d;
        EXPECT_EQ(c.meshes, d.meshCount) << c.note;
        EXPECT_EQ(c.meshes, d.layeredCount) << c.note;
        const uint32_t expected[] = { 0x4, 0x8, 0x10, 0x10 };
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(expected[i], out[i]) << c.note << " part " << i << ": a part whose meshes drop is still taken";
        // Disk parts' relative paths lie in their folder; B.tga is never entered.
        const std::wstring folder = File("Cube.tga");
        ASSERT_EQ(c.flags ? 1u : 2u, d.textureNames.count) << c.note;
        EXPECT_EQ(0, StrCmpI(folder.c_str(), d.textureNames.names[0])) << c.note;
        if (!c.flags) {
            EXPECT_EQ(File("A.tga"), d.textureNames.names[1]);
            EXPECT_EQ(1u, d.layers[2].texPathIndex & 0x7F);
            EXPECT_EQ(0u, d.layers[2].texArg) << "blit slot 0";
            EXPECT_EQ(1u, d.textureArgFlag) << "one blit slot in use";
        }
        // The rig's one visibility track lists the mesh of track 1.
        ASSERT_EQ(1u, d.visLists.count) << c.note;
        const uint8_t * list = d.visLists.items[0];
        ASSERT_EQ(1u, MdlWord(list, 0)) << c.note;
        EXPECT_EQ(0u, MdlWord(list, 1)) << "a mesh";
        EXPECT_EQ(1u, MdlWord(list, 2)) << "the second merged mesh";
        Close(composite);
    }
}

TEST_F(CombineTest, APartThatOverflowsAMergedMeshIsLeftOut) {
    CLogLines log;
    uint32_t out[3] = {};
    HModel composite = Composite({ "BigPart.mdl", "SeamTop.mdl", "BigPart.mdl" }, out);
    EXPECT_EQ(0x20u, out[0]);
    EXPECT_EQ(0x4u, out[1]);
    EXPECT_EQ(0u, out[2]) << "80024 vertices cannot share 16-bit indices";
    EXPECT_TRUE(log.Saw(L"would hold 80024 vertices"));
    const GeomData & d = Object(composite)->m_geom->d;
    ASSERT_EQ(1u, d.meshCount);
    EXPECT_EQ(40024u, d.meshes[0].vertexCount);
    Close(composite);
}

TEST_F(CombineTest, VisibilityListsNameAttachmentPointsInBoneOrder) {
    uint32_t out[1] = {};
    HModel composite = Composite({ "SeamTop.mdl" }, out, 0, "PointRig.mdl");
    ASSERT_TRUE(ModelIsLoaded(composite));
    const SkelData & s = Object(composite)->m_skel->d;
    ASSERT_EQ(2u, s.attachCount);
    EXPECT_EQ(0xDu, MdlU32(s.attachPoints)) << "the point on bone 1 comes first";
    EXPECT_EQ(0xCu, MdlU32(s.attachPoints + 24));
    const GeomData & d = Object(composite)->m_geom->d;
    ASSERT_EQ(1u, d.visLists.count);
    const uint8_t * list = d.visLists.items[0];
    ASSERT_EQ(1u, MdlWord(list, 0));
    EXPECT_EQ(3u, MdlWord(list, 1)) << "an attachment point";
    EXPECT_EQ(1u, MdlWord(list, 2)) << "its number in the sorted list";
    Close(composite);
}

TEST_F(CombineTest, APartPastTheGroupByteIsLeftOut) {
    CLogLines log;
    uint32_t out[2] = {};
    HModel composite = Composite({ "GroupsA.mdl", "GroupsB.mdl" }, out, 0, "WideRig.mdl");
    EXPECT_EQ(0x40u, out[0]);
    EXPECT_EQ(0u, out[1]) << "260 groups cannot be numbered in a byte";
    EXPECT_TRUE(log.Saw(L"Too many groups for '"));
    EXPECT_TRUE(log.Saw(L"in 260 groups"));
    const GeomData & d = Object(composite)->m_geom->d;
    ASSERT_EQ(1u, d.meshCount);
    const Mesh & mesh = d.meshes[0];
    EXPECT_EQ(130u, mesh.groupCount);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        EXPECT_LT(MdlU32(Vertex(mesh, v) + 12), 130u) << v;
    Close(composite);
}

// Part bytes with random bytes changed, combined straight from their records: parts
// are taken or left out, and whatever is taken indexes only what exists.
TEST_F(CombineTest, FuzzedPartsNeverBreakTheCombination) {
    const std::vector<uint8_t> rig = diskfile::Read(File("Rig.mdl"));
    const std::vector<uint8_t> parts[] = { diskfile::Read(File("SeamTop.mdl")), diskfile::Read(File("SeamBottom.mdl")) };
    std::mt19937 rng(1234);
    unsigned taken = 0;
    for (int step = 0; step < 1500; ++step) {
        std::vector<uint8_t> bytes = parts[step & 1];
        const int flips = 1 + (int)(rng() % 4);
        for (int f = 0; f < flips; ++f)
            bytes[rng() % bytes.size()] ^= (uint8_t)(1 + rng() % 255);
        CRecords skeleton(L"Rig.mdl", rig);
        CRecords good(L"SeamTop.mdl", parts[0]);
        CRecords fuzzed(L"Fuzzed.mdl", bytes);
        if (!fuzzed.opened || fuzzed.geometryResult)
            continue;
        CGeometry target(L"");
        CGeometry * sources[] = { good.geometry, fuzzed.geometry };
        const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
        uint32_t out[2] = { 7, 7 };
        MdlCombine::Combine(&target, skeleton.skeleton, 2, sources, blits, out);
        taken += out[1] != 0;
        for (uint32_t m = 0; m < target.d.meshCount; ++m) {
            const Mesh & mesh = target.d.meshes[m];
            ASSERT_LE(mesh.vertexCount, 0x10000u) << "step " << step;
            for (unsigned level = 0; level < MODEL_GEOSET_LEVELS; ++level) {
                for (uint32_t i = 0; i < mesh.indexCount[level]; ++i)
                    ASSERT_LT(mesh.indices[level][i], mesh.vertexCount) << "step " << step;
            }
            for (uint32_t v = 0; v < mesh.vertexCount; ++v)
                ASSERT_LT(MdlU32(Vertex(mesh, v) + 12), mesh.groupCount) << "step " << step;
            for (uint32_t b = 0; b < mesh.boneCount; ++b)
                ASSERT_LT(mesh.bones[b], skeleton.skeleton->d.boneCount) << "step " << step;
        }
    }
    EXPECT_GT(taken, 0u) << "some fuzzed parts still combine";
}

} // namespace
