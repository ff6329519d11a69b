// Model clusters: which of the writer's files qualify for a map's merge, which share a
// texture, and the log lines of the ones that do not.
#include "modeltest.h"

using namespace modeltest;

namespace {

// Feeds lists of model files to one ModelGetClusterInfo call and checks the parallel arrays it
// fills, where entry i of the geosets, indices and flags belongs to file i but textures are packed
// from the front. Info prepares the arrays and makes the call, the tests check the returned
// Result, and Free then gives its handles back, since Result has no destructor to do so.
class ClusterTest : public ModelTest {
protected:
    struct Result {
        std::vector<HGrGeoset>  geosets;
        std::vector<uint32_t>   indices, flags;
        std::vector<HGrTexture> textures;
        uint32_t                textureCount = 0;
    };
    Result Info (const std::vector<std::string> & names) {
        std::vector<std::wstring> paths;
        for (const std::string & name : names)
            paths.push_back(File(name));
        // Pointers are taken only once paths is full: a later push_back could move the strings and
        // leave earlier pointers dangling.
        std::vector<const wchar_t *> pointers;
        for (const std::wstring & path : paths)
            pointers.push_back(path.c_str());
        Result r;
        const size_t n = names.size();
        r.geosets.assign(n, nullptr);
        // The 7s and the non-null texture are filler, so a 0 or null found later was written by
        // the call and not left from here.
        r.indices.assign(n, 7);
        r.flags.assign(n, 7);
        r.textures.assign(n, (HGrTexture)1);
        ModelGetClusterInfo((uint32_t)n, pointers.data(), r.geosets.data(), &r.textureCount, r.indices.data(),
            r.textures.data(), r.flags.data());
        return r;
    }
    // Walks the whole arrays, so the null entries of failed files and unused texture slots are
    // passed on too.
    static void Free (Result & r) {
        for (HGrGeoset geoset : r.geosets)
            HandleCloseSafe((HHandle)geoset);
        for (HGrTexture texture : r.textures)
            GrTextureDestroy(texture);
    }
};

TEST_F(ClusterTest, TexturesAreSharedByPathAndFolder) {
    CLogLines log;
    Result r = Info({ "ClusterA.mdl", "ClusterB.mdl", "cluster\\ClusterC.mdl", "ClusterAbs.mdl",
                      "cluster\\ClusterAbs.mdl" });
    for (size_t i = 0; i < r.geosets.size(); ++i)
        EXPECT_TRUE(r.geosets[i]) << i;
    // A and B: one folder, the same name in another case; C: the same name elsewhere;
    // the absolute path: one texture whatever the folder.
    const uint32_t expected[] = { 0, 0, 1, 2, 2 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], r.indices[i]) << i;
    EXPECT_EQ(3u, r.textureCount);
    // Five files with three textures fill slots 0 to 2, leaving 3 and 4 null.
    EXPECT_TRUE(r.textures[2]);
    EXPECT_FALSE(r.textures[3]);
    EXPECT_FALSE(r.textures[4]);
    EXPECT_TRUE(log.Saw(L"1:ClusterModel '" + File("ClusterB.mdl") + L"' doesn't use GR_MATERIAL_DISABLE_CULLING"));
    Free(r);
}

TEST_F(ClusterTest, FilesThatBreakARuleOrDoNotLoadContributeNothing) {
    static const char * const s_failing[] = {
        "ClusterTwoMeshes.mdl", "ClusterTwoMaterials.mdl", "ClusterBlitSlot.mdl", "ClusterMaterialFlag.mdl",
        "ClusterLayerFlag.mdl", "ClusterLayerOp.mdl",
    };
    for (const char * name : s_failing) {
        CLogLines log;
        Result r = Info({ "ClusterA.mdl", name, "Missing.mdl" });
        EXPECT_TRUE(r.geosets[0]) << name;
        EXPECT_FALSE(r.geosets[1]) << name;
        // Index 0 is also ClusterA's texture, so only the null geoset marks the failure.
        EXPECT_EQ(0u, r.indices[1]) << name;
        EXPECT_FALSE(r.geosets[2]) << name << ": a file that does not load, silently";
        EXPECT_EQ(1u, r.textureCount) << name;
        EXPECT_FALSE(r.textures[2]) << name;
        EXPECT_TRUE(log.Saw(L"2:Model: GetClusterInfo failed on '" + File(name) + L"' (undefined)")) << name;
        Free(r);
    }
}

} // namespace
