// Model materials on the recording driver: texture choice, material sets and their
// sharing and expiry, the recipes by device capabilities and material mode, the
// effects file (the writer's files, refused files and a seeded fuzz at a page end), the
// debug views and the interface image.
#include "modeltest.h"
#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include "engine/model/mdlbloat.h"
#include "engine/model/mdlmtl_local.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grid.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/img/imgmem.h"
#include "support/diskfile.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/oddpicture.h"
#include "support/pageend.h"

using namespace modeltest;

namespace {

// Exercises the material code on geometry records that CGeomFixture makes in memory and on model,
// effects and image files. MtlTest adds a windowed recording device whose shader validation a test
// can switch between accepting and refusing, and Caps changes what that device reports before
// materials are created. A set obtained through Build counts as used until the test hands it back
// with MdlReleaseMaterials, which has to happen while the fixture's geometry still lives.
// ArchiveMtlTest has a fresh default archive instead, into which its tests store the streams they
// then load. Expected values come from tables in the code, from materials built a second way or
// from reference files found through environment variables.
const uint32_t CAPS_PS = 0x8000, CAPS_MODEL = 0x200;

CIGrMaterial * Mat (HGrMaterial material) {
    return IGrMaterialFromHandle(material);
}

// Reads a whole effects file into memory. Without the folder variable the result is empty, which
// tests check for before they rely on the bytes.
std::vector<uint8_t> AmetFile (const std::string & name) {
    wchar_t folder[MAX_PATH] = L"";
    if (!GetEnvironmentVariableW(L"VD_AMET_FILES", folder, MAX_PATH))
        return {};
    return diskfile::Read(std::wstring(folder) + L"\\" + Wide(name));
}

// For code that opens the file itself. folder starts out empty, so without the variable the path
// is just a backslash and the name.
std::wstring AmetPath (const std::string & name) {
    wchar_t folder[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"VD_AMET_FILES", folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + Wide(name);
}

// One level of a DXT1 texture as NAME.dds, and NAME.expect with the RGBA every texel
// should show row by row, for Pillow to decode after the tests (dxt_pillow.py).
void DxtPicture (const std::string & name, const void * level, Coord2u dims, uint32_t rgba) {
    wchar_t folder[MAX_PATH] = L"";
    ASSERT_TRUE(GetEnvironmentVariableW(L"VD_MODEL_DXT", folder, MAX_PATH)) << "VD_MODEL_DXT names Pillow's folder";
    // The call fails when the folder is already there, which does no harm, so its result is not
    // looked at.
    CreateDirectoryW(folder, nullptr);
    const std::wstring base = std::wstring(folder) + L"\\" + Wide(name);
    // The writer takes an array of level pointers; one level means an array of one.
    const void * const bits[1] = { level };
    ASSERT_TRUE(GrImageWriteFile((base + L".dds").c_str(), bits, nullptr, GR_FORMAT_DXT1, dims, 1)) << name;
    FILE * file = _wfopen((base + L".expect").c_str(), L"w");
    ASSERT_TRUE(file) << name;
    // The colour is packed with alpha on top, so 0xFFFF0000 is written as 255 0 0 255, once for
    // each texel.
    for (uint32_t i = 0; i < dims.x * dims.y; ++i)
        fprintf(file, "%u %u %u %u\n", rgba >> 16 & 0xFF, rgba >> 8 & 0xFF, rgba & 0xFF, rgba >> 24);
    fclose(file);
}

// A geometry record made in memory: four texture paths with solid textures loaded, and
// the layered materials a test describes.
class CGeomFixture {
public:
    // path picks one of the four textures, with bit 7 marking a cube layer; arg is a blit slot, or
    // NO_BLIT when the layer takes its texture from the path.
    struct LayerDesc {
        uint32_t op, flags, path, arg;
    };
    CGeomFixture () : g(new CGeometry(L"fixture")) {
        g->d.textureNames = { 4, s_names };
        // The product wraps at 32 bits, so the four colours are 0xFF101010, 0xFE202020, 0xFD303030
        // and 0xFC404040: all different.
        for (uint32_t i = 0; i < 4; ++i)
            g->m_baseTexs.Add(GrBuildSolidTexture(0xFF101010 * (i + 1)));
    }
    // The vectors behind the record's pointers are members and go after this body, so the pointers
    // are still good while the geometry is deleted. Sets built on it must have been released by
    // then.
    ~CGeomFixture () {
        delete g;
    }
    // One layered material; returns its index.
    uint32_t Add (std::vector<LayerDesc> layers, uint32_t sortOrder, uint32_t pixelShaderId = 0, uint32_t flags = 0) {
        LayeredMtl mtl = {};
        mtl.flags = flags;
        mtl.sortOrder = sortOrder;
        mtl.pixelShaderId = pixelShaderId;
        mtl.shaderCount = (uint32_t)layers.size();
        // All materials share one layer list, so a material starts where the layers so far end:
        // after a first material of two layers the second starts at 2.
        mtl.layerStart = (uint32_t)m_layers.size();
        for (const LayerDesc & l : layers)
            m_layers.push_back({ l.flags, 0, 0, l.op, l.path, l.arg });
        m_mtls.push_back(mtl);
        // Appending may move either vector, so the record's pointers and counts are set anew on
        // each call.
        g->d.layered = m_mtls.data();
        g->d.layeredCount = (uint32_t)m_mtls.size();
        g->d.layers = m_layers.data();
        g->d.layerCount = (uint32_t)m_layers.size();
        return (uint32_t)m_mtls.size() - 1;
    }
    // The reference is good until the next Add, which may move the materials.
    const LayeredMtl & Mtl (uint32_t i) const { return m_mtls[i]; }

    CGeometry * g;
    // Empty until a test fills slots. The fixture does not free them, so a test that puts its own
    // texture here destroys it as well.
    HGrTexture  blits[MODEL_NUM_TEX_BLITIDS] = {};
private:
    static const wchar_t * const s_names[4];
    std::vector<LayeredMtl> m_mtls;
    std::vector<Layer>      m_layers;
};
const wchar_t * const CGeomFixture::s_names[4] = { L"a.tga", L"b.tga", L"c.tga", L"d.tga" };

// The slot number with which these tests say that a layer has no blit texture.
const uint32_t NO_BLIT = 6;

// Closes an instance however the test ends.
struct CInstance {
    explicit CInstance (HModel model) : handle(model) {}
    // An ASSERT leaves the test body early; this still closes the model, and the base fixture's
    // TearDown expects no live instance.
    ~CInstance () { if (handle) HandleClose((HHandle)handle); }
    HModel handle;
};

class MtlTest : public ModelTest {
protected:
    // Runs after the members have been made, so the recorder and the device already exist.
    void SetUp () override {
        ModelTest::SetUp();
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        MdlTexInitialize();
        // The recorder is told about metrics by device id, so Caps needs the id and not the
        // handle.
        m_deviceId = GrIdFromHandle((HHandle)(HGrDevice)m_device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
        // Sets the answer as the command is recorded. m_validate is read at that moment, so a test
        // can change it between two materials.
        m_driver.onRecord = [this] (const ddirec::Record & record) {
            if (record.command == DDI_CMD_PREPARE_SHADER)
                m_driver.SetResult(DDI_CMD_PREPARE_SHADER, m_validate ? DDI_RESULT_OK : DDI_RESULT_NOT_SUPPORTED);
        };
    }
    void TearDown () override {
        // The material mode outlives a test, so it is put back before the shutdown and the next
        // test starts in mode 0.
        ModelSetMaterialMode(0);
        ModelTest::TearDown();
    }
    void Caps (uint32_t caps) {
        m_driver.ReportMetric(m_deviceId, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
    }
    // Builds a set of the fixture and hands it back released at once (kept unused).
    MtlSet * Build (CGeomFixture & f, uint32_t key, uint32_t * flags, MtlSet * held = nullptr) {
        // held serves as the output: callers leave it null, and the built or shared set is stored
        // in it. The caller owes one MdlReleaseMaterials for each call.
        MdlBuildMaterials(f.g, key, f.blits, 0, &held, flags);
        return held;
    }

    uint32_t m_deviceId = 0;
    // While true, the driver accepts each shader it is asked to prepare; when false, it answers
    // that the shader is not supported.
    bool     m_validate = true;
};

//===========================================================================
// Textures
//===========================================================================
TEST_F(MtlTest, PickTextureChoosesBlitBaseOrDarkRed) {
    CGeomFixture f;
    f.Add({ { 0, 0, 0, NO_BLIT } }, 2);
    uint32_t flags = 0;
    // Built while all four textures are still there; the picks below look at the geometry's
    // textures and the blit slots, not at this set.
    MtlSet * set = Build(f, 0, &flags);
    HGrTexture blit = GrBuildSolidTexture(0xFF00FF00);
    f.blits[2] = blit;
    GrTextureDestroy(f.g->m_baseTexs[3]);
    // The empty handle stands in the list like a texture that failed to load, while its index is
    // still in range.
    f.g->m_baseTexs[3] = nullptr;                // a file the graphics core refused
    // The cases fix an order: an index past the list gives dark red whatever the slot holds, then
    // a filled slot wins, then the base texture, and dark red again if that is missing. 1 | 0x80
    // is read as index 1, and 4 is the first index out of range.
    const struct Case { uint32_t path, arg; HGrTexture expected; const char * what; } cases[] = {
        { 1, NO_BLIT, f.g->m_baseTexs[1], "base texture" },
        { 1, 2, blit, "blit slot given" },
        { 1, 4, f.g->m_baseTexs[1], "blit slot empty: the base texture" },
        { 1 | 0x80, NO_BLIT, f.g->m_baseTexs[1], "bit 7 is not part of the index" },
        { 4, NO_BLIT, MdlSolidTexture(MDL_SOLID_DARK_RED), "index past the textures" },
        { 0x7F, 2, MdlSolidTexture(MDL_SOLID_DARK_RED), "past the textures wins over a blit" },
        { 3, NO_BLIT, MdlSolidTexture(MDL_SOLID_DARK_RED), "a texture that could not be made" },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.expected, MdlPickTexture(f.g, c.path, c.arg, f.blits)) << c.what;
    MdlReleaseMaterials(f.g, set);
    GrTextureDestroy(blit);
}

TEST_F(MtlTest, CubeTexturesReachTheMaterials) {
    CGeomFixture f;
    // Path 2 is a cube map: once drawn by a layer of its own, once as blit slot 4's file texture.
    f.Add({ { 0, 0, 0, NO_BLIT }, { 14, 0, 2 | 0x80, NO_BLIT } }, 2);
    f.Add({ { 0, 0, 1 | 0x80, 4 } }, 2);
    f.Add({ { 0, 0, 3 | 0x80, 1 } }, 2);         // a cube layer in a slot whose users tint its texture
    // The fixture loaded solid textures for these two paths; they are emptied so that loading has
    // to create them.
    for (uint32_t i : { 1u, 2u }) {
        GrTextureDestroy(f.g->m_baseTexs[i]);
        f.g->m_baseTexs[i] = nullptr;
    }
    // Fills the missing base textures and also slots 1 and 4 of blits, which the test destroys at
    // the end.
    MdlLoadTextures(f.g, false, f.blits, 0);
    // A missing texture counts as no cube, so a failed load shows up as a failed expectation and
    // not as a crash.
    const auto cube = [] (HGrTexture texture) {
        return texture && IGrTextureFromHandle(texture)->m_data->GetTextureType() == DDI_TEXTURE_CUBE;
    };
    EXPECT_TRUE(cube(f.g->m_baseTexs[2])) << "a layer's own cube texture";
    EXPECT_TRUE(cube(f.blits[4])) << "the slot's file texture, a cube";
    ASSERT_TRUE(f.blits[1]);
    EXPECT_FALSE(cube(f.blits[1])) << "slot 1 stays a plain texture";
    // Slot 1 is the one whose users tint the texture, so it has to allow modification.
    EXPECT_TRUE(IGrTextureFromHandle(f.blits[1])->m_data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION);
    uint32_t flags = 0;
    MtlSet * set = Build(f, 0, &flags);
    for (uint32_t m = 0; m < 2; ++m) {
        const CIGrTextureSet * textures = Mat(set->m_mtls[m])->m_textureSet;
        // The cube is the second layer of material 0 and the first of material 1.
        const unsigned layer = m ? 0 : 1;
        ASSERT_LT(layer, textures->m_textures.Count()) << m;
        EXPECT_EQ(DDI_TEXTURE_CUBE, textures->m_textures[layer]->m_data->GetTextureType()) << "material " << m;
        // The type bits have one bit per layer that holds a cube: 2 for material 0 and 1 for
        // material 1.
        EXPECT_EQ(1u << layer, textures->m_typeBits) << "material " << m;
    }
    MdlReleaseMaterials(f.g, set);
    MdlFlushMaterials();
    // Slot textures go last, after the set that refers to them has been released and flushed.
    GrTextureDestroy(f.blits[4]);
    GrTextureDestroy(f.blits[1]);
}

TEST_F(MtlTest, WhiteTextureIsThreeLevelsOfWhiteDxt1) {
    HGrTexture white = MdlCreateWhiteTexture(64);
    ASSERT_TRUE(white);
    CIGrTextureData * data = IGrTextureFromHandle(white)->m_data;
    Coord2u dims = {};
    uint32_t levels = 0, flags = 0;
    data->GetDesc(&dims, &levels, &flags);
    EXPECT_EQ(GR_FORMAT_DXT1, data->GetFormat());
    EXPECT_EQ(3u, levels);
    EXPECT_EQ(4u, dims.x);
    // A 4 x 4 level is a single DXT1 block; its bits are reached through the two-dimensional
    // texture data.
    DxtPicture("white", static_cast<CIGrTexture2dData *>(data)->m_bits[0], { 4, 4 }, 0xFFFFFFFF);
    GrTextureDestroy(white);
}

//===========================================================================
// Material sets
//===========================================================================
TEST_F(MtlTest, SetsAreSharedByKeyBlitsAndAddedFlags) {
    CGeomFixture f;
    f.Add({ { 0, 0, 0, 1 } }, 2);
    // The flags go in as well as out: d enters with MODEL_CREATE_MATERIALS_READY, the others with
    // 0.
    uint32_t a = 0, b = 0, c = 0, d = MODEL_CREATE_MATERIALS_READY;
    MtlSet * first = Build(f, 0, &a);
    MtlSet * second = Build(f, 0, &b);
    EXPECT_EQ(first, second) << "same key, no blits, same added flags";
    EXPECT_EQ(2, first->m_refCount);
    HGrTexture blit = GrBuildSolidTexture(0xFF0000FF);
    f.blits[1] = blit;
    MtlSet * withBlit = Build(f, 0, &c);
    EXPECT_NE(first, withBlit) << "a blit texture gives a set of its own";
    EXPECT_EQ(2, first->m_refCount) << "the others' set is untouched";
    // Emptied again so that the next set differs from the first by its flags alone.
    f.blits[1] = nullptr;
    MtlSet * ready = Build(f, 0, &d);
    EXPECT_NE(first, ready) << "added material flag 2 differs";
    EXPECT_FALSE(Mat(ready->m_mtls[0])->m_flags & MDL_MTL_FLAG_WAIT_TEXTURES);
    EXPECT_TRUE(Mat(first->m_mtls[0])->m_flags & MDL_MTL_FLAG_WAIT_TEXTURES);
    // Four builds need four releases. first and second are the same set, so its count goes from 2
    // to 0.
    for (MtlSet * set : { first, second, withBlit, ready })
        MdlReleaseMaterials(f.g, set);
    GrTextureDestroy(blit);
    MdlFlushMaterials();
}

TEST_F(MtlTest, UnusedSetsLiveTenSecondsOfModelTime) {
    CGeomFixture f;
    f.Add({ { 0, 0, 0, NO_BLIT } }, 2);
    uint32_t flags = 0;
    MtlSet * set = Build(f, 0, &flags);
    MdlReleaseMaterials(f.g, set);
    // The argument is model time in steps of 10 microseconds, so 999999 is just short of ten
    // seconds and 1000000 reaches it.
    MdlPurgeMaterials(999999);
    EXPECT_EQ(set, f.g->m_lMtls.Head()) << "9.99999 s: kept";
    // Building again finds the kept set by its key, so the same pointer comes back and counts as
    // used.
    MtlSet * again = Build(f, 0, &flags);
    EXPECT_EQ(set, again) << "a kept set is taken back";
    MdlReleaseMaterials(f.g, again);
    MdlPurgeMaterials(1000000);
    EXPECT_EQ(nullptr, f.g->m_lMtls.Head()) << "10 s after its last release: destroyed";

    set = Build(f, 0, &flags);
    MdlReleaseMaterials(f.g, set);
    MdlPurgeMaterials(INT32_MAX);   // the clock runs over: ages cannot be told
    EXPECT_EQ(nullptr, f.g->m_lMtls.Head());

    MtlSet * used = Build(f, 0, &flags);
    // A different key gives a second set on the same geometry, so one set can be in use while the
    // other is not.
    MtlSet * unused = Build(f, 1, &flags);
    MdlReleaseMaterials(f.g, unused);
    // The mode is 0 already, so this call must not touch the unused set; the next line reads that
    // set and relies on it.
    ModelSetMaterialMode(0);
    EXPECT_TRUE(unused->m_geometryLink.IsLinked()) << "the same mode destroys nothing";
    ModelSetMaterialMode(1);
    EXPECT_EQ(used, f.g->m_lMtls.Head()) << "a new mode destroys the unused set, keeps the used one";
    // With no set after the used one, the unused set has left the geometry's list.
    EXPECT_EQ(nullptr, f.g->m_lMtls.Next(used));
    MdlReleaseMaterials(f.g, used);
    MdlFlushMaterials();
}

TEST_F(MtlTest, ImmediateMaterialsCountInPairs) {
    CGeomFixture f;
    f.Add({ { 0, 0, 0, NO_BLIT } }, 2);
    // The switch is a counter: two ons and one off leave it at one, and the second off brings it
    // to zero.
    ModelEnableImmediateMaterials(true);
    ModelEnableImmediateMaterials(true);
    ModelEnableImmediateMaterials(false);
    uint32_t flags = 0;
    MtlSet * set = Build(f, 0, &flags);
    EXPECT_FALSE(set->m_addedFlags & MDL_MTL_FLAG_WAIT_TEXTURES) << "still on after two ons and one off";
    ModelEnableImmediateMaterials(false);
    // Built with the same key but with the waiting flag, so the test releases it separately from
    // the first set.
    MtlSet * later = Build(f, 0, &flags);
    EXPECT_TRUE(later->m_addedFlags & MDL_MTL_FLAG_WAIT_TEXTURES);
    MdlReleaseMaterials(f.g, set);
    MdlReleaseMaterials(f.g, later);
    MdlFlushMaterials();
}

//===========================================================================
// Recipes
//===========================================================================
TEST_F(MtlTest, PixelProgramFormsFollowCapsAndMode) {
    // Without capabilities two or more layers become a multi-pass shader. With CAPS_PS alone the
    // pixel shader id, the number of layers and the mode pick a ready-made blob where there is
    // one, and with CAPS_MODEL as well a program is used. A single layer stays layered in both
    // setups tried here.
    CGeomFixture f;
    const uint32_t opaque2 = f.Add({ { 0, 0, 0, NO_BLIT }, { 3, 0, 1, NO_BLIT } }, 2, 1);
    const uint32_t blended2 = f.Add({ { 0, 0, 0, NO_BLIT }, { 3, 0, 1, NO_BLIT } }, 7, 2);
    const uint32_t detail3 = f.Add({ { 0, 0, 0, NO_BLIT }, { 3, 0, 1, NO_BLIT }, { 14, 0, 2, NO_BLIT } }, 2, 1);
    const uint32_t single = f.Add({ { 0, 0, 0, NO_BLIT } }, 2, 1);
    const auto run = [&] (uint32_t mtl) { return f.Mtl(mtl).shaderCount; };
    for (uint32_t i = 0; i < 3; ++i)
        f.blits[i] = f.g->m_baseTexs[i];      // the blobs' textures, in layer order
    // The first five values are also the arguments for IMdlGetBlob below, so their order must
    // match the order of the blobs.
    enum Form { BLOB_A0, BLOB_A1, BLOB_B0, BLOB_B1, BLOB_C1, PROGRAM, MULTI, LAYERED };
    // The three-layer material has a blob in mode 1 but falls back to multiple passes in mode 0.
    const struct Case { uint32_t caps, mode, mtl; Form form; } cases[] = {
        { CAPS_PS, 0, opaque2, BLOB_A0 },            { CAPS_PS, 1, opaque2, BLOB_A1 },
        { CAPS_PS, 0, blended2, BLOB_B0 },           { CAPS_PS, 1, blended2, BLOB_B1 },
        { CAPS_PS, 1, detail3, BLOB_C1 },            { CAPS_PS, 0, detail3, MULTI },
        { CAPS_PS | CAPS_MODEL, 0, opaque2, PROGRAM }, { CAPS_PS | CAPS_MODEL, 1, blended2, PROGRAM },
        { 0, 0, opaque2, MULTI },                    { 0, 0, single, LAYERED },
        { CAPS_PS | CAPS_MODEL, 0, single, LAYERED },
    };
    for (const Case & c : cases) {
        // Capabilities and mode have to be set before the material is created, since they decide
        // its form.
        Caps(c.caps);
        ModelSetMaterialMode(c.mode);
        uint32_t flags = 0;
        // Created directly and not through a set, so this loop destroys each material itself.
        HGrMaterial material = MdlCreateLayeredMaterial(f.g, f.Mtl(c.mtl), 0, f.blits, 0, 0, &flags);
        ASSERT_TRUE(material);
        const CIGrShader * shader = Mat(material)->m_shader;
        const std::string what = "caps " + std::to_string(c.caps) + " mode " + std::to_string(c.mode) + " material "
                               + std::to_string(c.mtl);
        switch (c.form) {
            case PROGRAM:
                EXPECT_EQ(GR_SHADER_PROGRAMMABLE, shader->m_kind) << what;
                EXPECT_EQ(MDL_MTL_FLAG_PROGRAM, Mat(material)->m_flags & MDL_MTL_FLAG_PROGRAM) << what;
                break;
            case MULTI:
                EXPECT_EQ(GR_SHADER_MULTI_PASS, shader->m_kind) << what;
                break;
            case LAYERED:
                EXPECT_EQ(GR_SHADER_LAYERED, shader->m_kind) << what;
                break;
            default: {
                // Compiled data is shared by content: the blob's own material has the same shader.
                EXPECT_EQ(GR_SHADER_BINARY, shader->m_kind) << what;
                const MdlCode & blob = IMdlGetBlob((uint32_t)c.form);
                // The length is in words, so it is multiplied by 4 for bytes; the layer count and
                // the textures are those of the material under test.
                HGrMaterial expected = GrMaterialCreateFromData(blob.words * 4, blob.tokens, run(c.mtl), f.blits, 0,
                    nullptr, 0);
                // Compared while both materials are alive, so that the shared shader cannot have
                // been freed in between.
                EXPECT_EQ(Mat(expected)->m_shader, shader) << what;
                GrMaterialDestroy(expected);
            }
        }
        GrMaterialDestroy(material);
    }
}

TEST_F(MtlTest, FallbackStagesDropLayerZeroAndAreValidated) {
    CGeomFixture f;
    const uint32_t three = f.Add({ { 0, 0, 0, NO_BLIT }, { 3, 0, 1, NO_BLIT }, { 7, 0, 2, NO_BLIT } }, 2, 1);
    Caps(0);
    LayerRun run;
    // Turns the material's three layers into the run that the fallback works on; the test then
    // edits this run to provoke refusals.
    MdlLayeredRun(f.g, f.Mtl(three), f.blits, &run);
    HGrMaterial material = MdlMaterialCreateFallback(run, 0, 2, nullptr, false);
    ASSERT_TRUE(material);
    const CIGrShaderData * data = Mat(material)->m_shader->m_data;
    // Three layers without the first leave two passes.
    ASSERT_EQ(2u, data->m_passCounts.Count());
    EXPECT_EQ(data->m_passCounts[0] + 1, data->m_passCounts[1]) << "one stage, then two";
    GrMaterialDestroy(material);
    m_validate = false;
    EXPECT_EQ(nullptr, MdlMaterialCreateFallback(run, 0, 2, nullptr, false)) << "refused by the device: closed";
    // The device accepts again, so the refusals that follow come from the form itself.
    m_validate = true;
    // Leaves a gap in the coordinate sets that the layers use.
    run.texArray[2] = 5;
    EXPECT_EQ(nullptr, MdlMaterialCreateFallback(run, 0, 2, nullptr, false))
        << "coordinate sets 0 and 5 leave 1 to 4 unused: the core refuses the form, so it is not asked";
    // Dropping layer 0 of a single layer would leave nothing to draw.
    run.count = 1;
    EXPECT_EQ(nullptr, MdlMaterialCreateFallback(run, 0, 2, nullptr, false)) << "one layer has no fallback";
}

TEST_F(MtlTest, FadedFormsAndSortOrders) {
    CGeomFixture f;
    Caps(0);
    // The four materials differ in the operation of their first layer, 7, 0, 3 and 5, which
    // decides whether a faded form exists and which one.
    const uint32_t blend7 = f.Add({ { 7, 0, 0, NO_BLIT } }, 2);
    const uint32_t load2 = f.Add({ { 0, 0, 0, NO_BLIT } }, 2);
    const uint32_t tint = f.Add({ { 3, 0, 0, NO_BLIT }, { 3, 0, 1, NO_BLIT } }, 2);
    const uint32_t plain = f.Add({ { 5, 0, 0, NO_BLIT } }, 2);
    EXPECT_EQ(15u, MdlFadedSortOrder(11, 0));
    // The second argument is the first layer's operation: 7 moves sort order 2 to 15, while 0
    // moves it to 11. The table below expects the same numbers from whole materials.
    EXPECT_EQ(15u, MdlFadedSortOrder(2, 7));
    EXPECT_EQ(11u, MdlFadedSortOrder(2, 0));
    const struct Case { uint32_t mtl; EGrShaderKind kind; uint32_t sort; } cases[] = {
        { blend7, GR_SHADER_MULTI_PASS, 15 }, { load2, GR_SHADER_MULTI_PASS, 11 }, { tint, GR_SHADER_LAYERED, 11 },
    };
    for (const Case & c : cases) {
        HGrMaterial material = MdlCreateFadedMaterial(f.g, f.Mtl(c.mtl), f.blits, 0);
        ASSERT_TRUE(material) << c.mtl;
        EXPECT_EQ(c.kind, Mat(material)->m_shader->m_kind) << c.mtl;
        EXPECT_EQ(c.sort, Mat(material)->m_sortOrder) << c.mtl;
        if (c.mtl == tint) {
            const CIGrShaderData * data = Mat(material)->m_shader->m_data;
            // Fading a tint material keeps it layered but rewrites each layer: the operation
            // becomes 4, and both bits of 0x12 are set.
            for (unsigned i = 0; i < data->m_texOp.Count(); ++i) {
                EXPECT_EQ(4u, data->m_texOp[i]);
                EXPECT_EQ(0x12u, data->m_texFlags[i] & 0x12);
            }
        }
        GrMaterialDestroy(material);
    }
    // From here on the device refuses, so a faded form that needs its approval cannot be made.
    m_validate = false;
    HGrMaterial unvalidated = MdlCreateFadedMaterial(f.g, f.Mtl(blend7), f.blits, 0);
    EXPECT_EQ(GR_SHADER_LAYERED, Mat(unvalidated)->m_shader->m_kind) << "refused stage form: the plain material";
    GrMaterialDestroy(unvalidated);
    HGrMaterial other = MdlCreateFadedMaterial(f.g, f.Mtl(plain), f.blits, 0);
    EXPECT_EQ(GR_SHADER_LAYERED, Mat(other)->m_shader->m_kind) << "no faded form: the plain material";
    // The operation is still 5, so the layer was passed on without a change.
    EXPECT_EQ(5u, Mat(other)->m_shader->m_data->m_texOp[0]);
    GrMaterialDestroy(other);
}

TEST_F(MtlTest, CaptureAndModeRewriteAndFileFlag) {
    CGeomFixture f;
    Caps(0);
    // The layer flags 0x22 and the material flag 0x40 can be recognised later, so the test can
    // tell which of them were carried over.
    const uint32_t load = f.Add({ { 0, 0x22, 0, NO_BLIT } }, 2, 0, 0x40);
    const uint32_t blend = f.Add({ { 7, 0, 1, NO_BLIT } }, 2);
    HGrMaterial capture = MdlCreateCaptureMaterial(f.g, f.Mtl(load), f.blits, 0x100);
    CIGrMaterial * m = Mat(capture);
    // 0x100 was passed in and 0x10 is added, which makes 0x110; the material's own 0x40 must be
    // absent.
    EXPECT_EQ(0x110u, m->m_flags & 0x1FF) << "the added flags with 0x10, not the material's own";
    ASSERT_EQ(1u, m->m_textureSet->m_textures.Count()) << "first operation 0: one layer";
    // Compares the texture data behind the handles, since two handles can refer to the same data.
    EXPECT_EQ(IGrTextureFromHandle(MdlSolidTexture(MDL_SOLID_WHITE))->m_data,
        m->m_textureSet->m_textures[0]->m_data);
    GrMaterialDestroy(capture);
    capture = MdlCreateCaptureMaterial(f.g, f.Mtl(blend), f.blits, 0);
    // Operation 7 in the first layer keeps the material's single layer and adds one, which makes
    // two.
    EXPECT_EQ(2u, Mat(capture)->m_textureSet->m_textures.Count()) << "its layers and the transparent black one";
    GrMaterialDestroy(capture);

    for (uint32_t mode = 0; mode < 2; ++mode) {
        ModelSetMaterialMode(mode);
        LayerRun run;
        MdlLayeredRun(f.g, f.Mtl(load), f.blits, &run);
        HGrMaterial material = MdlMaterialCreate(run, 0, 2);
        const CIGrShaderData * data = Mat(material)->m_shader->m_data;
        // Mode 1 exchanges bit 0x2 for 0x4 and keeps 0x20, so 0x22 becomes 0x24; a flag on the
        // material records the rewrite.
        EXPECT_EQ(mode ? 0x24u : 0x22u, data->m_texFlags[0] & 0x26) << "mode " << mode;
        EXPECT_EQ(mode ? MDL_MTL_FLAG_MODE_REWRITE : 0u, Mat(material)->m_flags & MDL_MTL_FLAG_MODE_REWRITE);
        GrMaterialDestroy(material);
        // The file does not exist, yet a material is still returned, so its mode flag can be
        // checked without loading anything.
        HGrMaterial file = MdlCreateFileMaterial(nullptr, L"Z:\\nowhere\\mat.amat", 0, nullptr, 0, nullptr, 0);
        ASSERT_TRUE(file);
        EXPECT_EQ(mode ? 0u : MDL_MTL_FLAG_FILE_MODE0, Mat(file)->m_flags & MDL_MTL_FLAG_FILE_MODE0) << "mode " << mode;
        GrMaterialDestroy(file);
    }
}

//===========================================================================
// The effects file
//===========================================================================
TEST_F(MtlTest, EffectsFilesAreAcceptedOrRefusedWhole) {
    // Stops with a clear message when the folder is missing, before the individual files are
    // judged.
    ASSERT_FALSE(AmetFile("good.amet").empty()) << "no effects files: VD_AMET_FILES names the writer's folder";
    const char * const good[] = { "good.amet", "byid.amet" };
    for (const char * name : good) {
        const std::vector<uint8_t> bytes = AmetFile(name);
        EXPECT_TRUE(MdlEffectsCheck(bytes.data(), bytes.size())) << name;
    }
    // The names say which part of an otherwise well-formed file is spoiled; each stands for a file
    // with the prefix bad_.
    const char * const bad[] = {
        "twelve", "sizeword", "version2", "keysoffset_past_end", "keycount_huge", "misaligned", "keys_descending",
        "color_index", "texture_index", "layer_type", "texarray", "refs_unsorted", "absolute_name", "rooted_name",
        "dotdot_name", "entry_texture_type", "entry_texture_index", "constant_type", "value_row", "name_index",
    };
    for (const char * name : bad) {
        const std::vector<uint8_t> bytes = AmetFile(std::string("bad_") + name + ".amet");
        // An absent file would also be refused, and the case would pass for the wrong reason.
        ASSERT_FALSE(bytes.empty()) << name;
        EXPECT_FALSE(MdlEffectsCheck(bytes.data(), bytes.size())) << name;
    }
    CLogLines log;
    EffectTable table;
    EXPECT_FALSE(ModelEffectsInitialize(&table, AmetPath("bad_dotdot_name.amet").c_str()));
    // A refused file must leave the table empty, with no header and no bytes, and not half filled.
    EXPECT_EQ(nullptr, table.header);
    EXPECT_EQ(0u, table.bytes.Count());
    EXPECT_TRUE(log.Saw(L"ModelEffectsInitialize() failed on file")) << "the refusal is logged";
}

TEST_F(MtlTest, SeededFuzzOfEffectsFilesNeverReadsOutside) {
    const std::vector<uint8_t> good = AmetFile("good.amet");
    ASSERT_FALSE(good.empty());
    const unsigned seed = FuzzSeed();
    std::mt19937 random(seed);
    // Places the data against the end of a page, so that a read past its last byte faults at once
    // and does not go unnoticed.
    CPageEndBuffer buffer(good.size() + 64);
    unsigned accepted = 0;
    for (unsigned round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        const unsigned edits = 1 + random() % 4;
        for (unsigned e = 0; e < edits; ++e) {
            // Edits start on four-byte boundaries, so the cases that write a value replace a whole
            // field.
            const size_t at = (random() % (bytes.size() / 4)) * 4;
            switch (random() % 4) {
                case 0: bytes[at + random() % 4] ^= (uint8_t)(1u << (random() % 8)); break;
                // Small values look like counts, indices or nearby offsets and get further into
                // the checks than arbitrary ones.
                case 1: { const uint32_t v = random() % 0x200; memcpy(&bytes[at], &v, 4); break; }
                case 2: { const uint32_t v = random(); memcpy(&bytes[at], &v, 4); break; }
                default:
                    // Cuts the file to between 16 bytes and one less than it had. The guard keeps
                    // the divisor positive and leaves later edits at least four words to choose
                    // from.
                    if (bytes.size() > 20)
                        bytes.resize(16 + random() % (bytes.size() - 16));
                    break;
            }
        }
        const uint8_t * placed = buffer.Place(bytes.data(), bytes.size());
        if (!MdlEffectsCheck(placed, bytes.size()))
            continue;
        ++accepted;
        // An accepted file answers every lookup within its bytes.
        EffectTable table;
        // The table borrows the placed bytes, so it must not be used after the next Place.
        table.header = placed;
        const uint32_t textures = MdlU32(placed + 52), colors = MdlU32(placed + 60);
        // Skips the lookups for files that ask for long tables; they still count as accepted.
        if (textures > 64 || colors > 64)
            continue;
        // The lookups index these tables by numbers from the file, so they need as many entries as
        // the file announces, even though the entries are null.
        for (uint32_t i = 0; i < textures; ++i)
            table.textures.Add(nullptr);
        for (uint32_t i = 0; i < colors; ++i)
            table.colors.Add(nullptr);
        for (uint32_t key : { 3u, 5u, 7u, 9u }) {
            LayerRun run = {};
            uint32_t flags = 0;
            MdlEffectAppendLayers(&table, key, &run, 0, &flags);
            const uint8_t * entry = MdlEffectFindBinary(&table, key, L"C:\\art\\mats\\glow.amat", L"m.mdl");
            // When the key has no entry the loop does not run. The values read are not compared:
            // the point is that reading them stays inside the page.
            for (uint32_t c = 0; entry && c < MdlEffectEntryConstantCount(entry); ++c) {
                uint32_t type, value;
                const char * name;
                float values[4];
                MdlEffectEntryConstant(&table, entry, c, &type, &value, &name, values);
            }
        }
    }
    // If each round had been refused, the lookups above would not have run at all.
    EXPECT_GT(accepted, 0u) << "seed " << seed;
}

// The pointer over an agent gives its model effect 5 (key 5), and a hit flash on it as
// well effect 8 (key 0x0508). Without the key in the table every layered material turns
// into the fallback, which is all a hovered model showed while the realm served no
// effects file; the realm's file keeps the model's own layer and adds one colour layer for
// each effect id over it, for each combination of ids its agents are given.
TEST_F(MtlTest, EffectKeysOfTheRealmsEffectsFileKeepTheModelsLayers) {
    // A key packs up to four effect ids, one per byte, and ids is how many it holds: 0x0305080A
    // stands for 3, 5, 8 and 0x0A.
    struct Case { uint32_t key; uint32_t ids; };
    const Case cases[] = { { 5, 1 }, { 0x0508, 2 }, { 0x0305080A, 4 }, { 4, 1 }, { 0x0A, 1 } };
    EffectTable * table = MdlEffectTable(false);
    // The first pass runs with an empty table and the second with the file loaded, so the same
    // keys are seen both ways.
    for (const bool served : { false, true }) {
        if (served)
            ASSERT_TRUE(ModelEffectsInitialize(table, AmetPath("realm.amet").c_str()));
        else
            MdlEffectsClear(table);
        for (const Case & c : cases) {
            // A new geometry for each key, so no set from an earlier case can be shared.
            CGeomFixture f;
            const uint32_t mtl = f.Add({ { 0, 0, 0, NO_BLIT } }, 2);
            uint32_t flags = 0;
            MtlSet * set = Build(f, c.key, &flags);
            const CIGrMaterial * material = Mat(set->m_mtls[mtl]);
            // The fallback is recognised by being the same material object, not by how it looks.
            EXPECT_EQ(!served, material == Mat(MdlFallbackMaterial())) << "served " << served << " key " << c.key;
            if (served) {
                const CIGrShaderData * data = material->m_shader->m_data;
                // One layer of the model and one for each id, so key 0x0508 gives three.
                ASSERT_EQ(1 + c.ids, data->m_texOp.Count()) << "the model's layer and the effects', key " << c.key;
                EXPECT_EQ(0u, data->m_texOp[0]);
                for (uint32_t layer = 1; layer <= c.ids; ++layer)
                    EXPECT_EQ(3u, data->m_texOp[layer]) << "the colour is added, key " << c.key;
            }
            MdlReleaseMaterials(f.g, set);
            MdlFlushMaterials();
        }
    }
    // The table is shared by the whole program, so it is emptied for the tests that follow.
    MdlEffectsClear(table);
}

// Has the archive but not MtlTest's device mode or validation hook, so its tests call
// MdlTexInitialize themselves.
class ArchiveMtlTest : public ArchiveModelTest {};

TEST_F(ArchiveMtlTest, EffectTableFromTheArchiveAnswersKeysAndMaterialFiles) {
    MdlTexInitialize();
    StoreStream(m_archive, 206255, 0, AmetFile("good.amet"));
    // Names in the effects file are relative to this folder: C:\art\mats\glow.amat is looked up as
    // mats\glow.amat.
    SetEnvironmentVariableW(L"ArtRoot", L"C:\\art\\");
    CLogLines log;
    // Loads the table by file number from the default archive, where stream 0 has just been
    // stored.
    MdlEffectsLoad(206255, nullptr);
    const EffectTable * table = MdlEffectTable(false);
    ASSERT_TRUE(table->header);
    EXPECT_EQ(nullptr, MdlEffectTable(true)->header) << "table B stays empty";
    EXPECT_EQ(2u, table->textures.Count());
    EXPECT_EQ(2u, table->colors.Count());

    LayerRun run = {};
    // Starts the run one short of its limit of 16 layers, so three effect layers cannot all fit.
    run.count = 15;
    uint32_t flags = 0;
    const uint8_t * record = MdlEffectAppendLayers(table, 9, &run, 4, &flags);
    ASSERT_TRUE(record);
    EXPECT_EQ(16u, run.count) << "15 layers and 3 effect layers: only the first is added";
    EXPECT_EQ(table->colors[0], run.textures[15]);
    // Emptied so that the next call shows by itself whether it adds anything.
    run.count = 0;
    EXPECT_TRUE(MdlEffectAppendLayers(table, 7, &run, 4, &flags));
    EXPECT_EQ(0u, run.count) << "a record of no layers appends nothing";
    EXPECT_EQ(MODEL_FLAG_NO_FADED_SET, flags & MODEL_FLAG_NO_FADED_SET) << "but applies its flags";
    flags = 0;
    EXPECT_TRUE(MdlEffectAppendLayers(table, 5, &run, 4, &flags));
    // The projection slot passed in is 4, and the first added layer must carry it.
    EXPECT_EQ(4, run.transforms[0]) << "projected layers take the projection slot";
    EXPECT_EQ(0x800u, flags & 0x800);
    EXPECT_EQ(nullptr, MdlEffectAppendLayers(table, 6, &run, 4, &flags)) << "a key not in the file";

    const uint8_t * entry = MdlEffectFindBinary(table, 3, L"C:\\art\\MATS\\Glow.amat", L"m.mdl");
    ASSERT_TRUE(entry) << "letter case differs only: found";
    wchar_t file[260];
    // The entry holds a relative name; the art folder is put in front of it to get a path that can
    // be opened.
    ASSERT_TRUE(MdlEffectEntryFile(table, entry, file, 260));
    EXPECT_STREQ(L"C:\\art\\fx\\glow3.amat", file);
    EXPECT_EQ(nullptr, MdlEffectFindBinary(table, 7, L"C:\\art\\mats\\glow.amat", L"m.mdl"))
        << "an empty replacement counts as missing";
    EXPECT_TRUE(log.Saw(L"binary material 'mats\\glow.amat' lacks effect entry for 0x7"));
    // Key 3 exists, but this material file has no replacement under it.
    EXPECT_EQ(nullptr, MdlEffectFindBinary(table, 3, L"C:\\art\\mats\\wood.amat", L"m.mdl"));
    EXPECT_EQ(nullptr, MdlEffectFindBinary(table, 4, L"C:\\art\\mats\\glow.amat", L"m.mdl"));
    EXPECT_TRUE(log.Saw(L"no effect found for 0x4"));
    // File number 0 loads nothing and leaves the table empty again.
    MdlEffectsLoad(0, nullptr);
    EXPECT_EQ(nullptr, MdlEffectTable(false)->header);
}

//===========================================================================
// Debug views
//===========================================================================
TEST_F(MtlTest, ComplexityColoursRunFromWhiteToRed) {
    CGeomFixture f;
    // The colour runs from white at 0 parts through green at 5 and yellow at 10 to red at 15,
    // where it stays. Between these it is linear: 3 parts lower red and blue to 255 * 2 / 5 = 102,
    // which is 0x66, and 12 parts lower green to 255 * 3 / 5 = 153, which is 0x99.
    const struct Case { uint32_t parts, color; } cases[] = {
        { 0, 0xFFFFFFFF }, { 5, 0xFF00FF00 }, { 10, 0xFFFFFF00 }, { 15, 0xFFFF0000 }, { 40, 0xFFFF0000 },
        { 3, 0xFF66FF66 }, { 7, 0xFF66FF00 }, { 12, 0xFFFF9900 },
    };
    for (const Case & c : cases) {
        // Only the number is changed; there are no mesh records behind it.
        f.g->d.meshCount = c.parts;
        EXPECT_EQ(c.color, MdlComplexityColor(f.g)) << c.parts << " parts";
    }
    // Back to zero before the fixture deletes the geometry, since the record has no meshes to go
    // with a count.
    f.g->d.meshCount = 0;
}

TEST_F(MtlTest, MipViewRecolorsLevelsAndKeepsDxt1Modes) {
    // 16 x 16 DXT1 with three levels: level 0 untouched, level 1 red, level 2 green;
    // the first block of each level is in three-colour mode (first colour not above).
    void ** bits = ImgAlloc(GR_FORMAT_DXT1, { 16, 16 }, 3, nullptr);
    // Levels of 16, 8 and 4 texels a side, in blocks of 4 x 4.
    const unsigned blocks[3] = { 16, 4, 1 };
    for (unsigned l = 0; l < 3; ++l) {
        for (unsigned b = 0; b < blocks[l]; ++b) {
            // DXT1 decides the mode by the order of the two colours: 0x2000 above 0x1800 means
            // four colours, and 0x1000 below it means three, one of the indices being transparent.
            const uint16_t c0 = b == 0 ? 0x1000 : 0x2000, c1 = 0x1800;
            uint8_t * block = (uint8_t *)bits[l] + 8 * b;
            memcpy(block, &c0, 2);
            memcpy(block + 2, &c1, 2);
        }
    }
    MdlMipViewRecolor(GR_FORMAT_DXT1, { 16, 16 }, 3, bits);
    EXPECT_EQ(0x1000, MdlU16((uint8_t *)bits[0])) << "level 0 keeps its colours";
    // Byte 8 starts the second block of the level, which was filled in four-colour mode.
    EXPECT_EQ(0xF800, MdlU16((uint8_t *)bits[1] + 8)) << "level 1, a four-colour block: red first";
    EXPECT_EQ(0xF000, MdlU16((uint8_t *)bits[1] + 10));
    EXPECT_EQ(0xF000, MdlU16((uint8_t *)bits[1])) << "a three-colour block keeps its mode";
    // The same two reds as in the second block but in reverse order, so the first is still not
    // above the second.
    EXPECT_EQ(0xF800, MdlU16((uint8_t *)bits[1] + 2));
    EXPECT_LE(MdlU16((uint8_t *)bits[2]), MdlU16((uint8_t *)bits[2] + 2)) << "level 2 (green) keeps its mode";
    // The OR of both colours does not depend on which of them is stored first.
    EXPECT_EQ(0x07F0u, (uint32_t)(MdlU16((uint8_t *)bits[2] + 2) | MdlU16((uint8_t *)bits[2])));
    MemFree(bits);

    // What a decoder shows: 32 x 32 of four-colour blocks, every texel the first colour.
    bits = ImgAlloc(GR_FORMAT_DXT1, { 32, 32 }, 4, nullptr);
    for (unsigned l = 0; l < 4; ++l) {
        // 64, 16, 4 and 1 blocks of 8 bytes.
        const unsigned side = 32 >> l, blockCount = (side / 4) * (side / 4);
        for (unsigned b = 0; b < blockCount; ++b) {
            // The first colour is 0xFFFF and the second 0, so the block has four colours; index
            // bits of zero select the first one for each texel.
            const uint8_t block[8] = { 0xFF, 0xFF, 0, 0, 0, 0, 0, 0 };
            memcpy((uint8_t *)bits[l] + 8 * b, block, 8);
        }
    }
    MdlMipViewRecolor(GR_FORMAT_DXT1, { 32, 32 }, 4, bits);
    // Red, green and blue by level, so a mix-up of levels shows when the pictures are decoded.
    DxtPicture("mip_level1", bits[1], { 16, 16 }, 0xFFFF0000);
    DxtPicture("mip_level2", bits[2], { 8, 8 }, 0xFF00FF00);
    DxtPicture("mip_level3", bits[3], { 4, 4 }, 0xFF0000FF);
    MemFree(bits);

    // 32 x 8: level 2 is 8 x 2, sixteen texels in two blocks of which only half is used.
    bits = ImgAlloc(GR_FORMAT_DXT1, { 32, 8 }, 4, nullptr);
    // Two blocks for level 2 and one for level 3 are zeroed, so the values checked below can only
    // come from the recolouring.
    memset(bits[2], 0, 16);
    memset(bits[3], 0, 8);
    MdlMipViewRecolor(GR_FORMAT_DXT1, { 32, 8 }, 4, bits);
    for (unsigned b = 0; b < 2; ++b)
        EXPECT_EQ(0x07F0u, (uint32_t)(MdlU16((uint8_t *)bits[2] + 8 * b) | MdlU16((uint8_t *)bits[2] + 8 * b + 2)))
            << "level 2 block " << b << " green";
    EXPECT_EQ(0u, MdlU32((uint8_t *)bits[3])) << "level 3, four texels: too small to recolour";
    MemFree(bits);
}

TEST_F(MtlTest, CollisionPolygonsOfACube) {
    // The cube |x|, |y|, |z| <= 10: every face a square of side 20, normals outward.
    const float planes[6][4] = { { 1, 0, 0, -10 }, { -1, 0, 0, -10 }, { 0, 1, 0, -10 }, { 0, -1, 0, -10 },
                                 { 0, 0, 1, -10 }, { 0, 0, -1, -10 } };
    TArray<MathVec3> corners;
    TArray<uint32_t> counts;
    MdlClipCollisionPlanes(6, planes, &corners, &counts);
    ASSERT_EQ(6u, counts.Count());
    // The corners of all polygons lie in one list in plane order, so at runs on from one plane to
    // the next while counts says where each ends.
    unsigned at = 0;
    for (unsigned p = 0; p < 6; ++p) {
        ASSERT_EQ(4u, counts[p]) << "plane " << p;
        for (unsigned c = 0; c < 4; ++c, ++at) {
            const MathVec3 & v = corners[at];
            // A corner of this cube has 10 or -10 on each axis, so the absolute values are enough.
            EXPECT_NEAR(10, std::fabs(v.x), 1e-2) << p;
            EXPECT_NEAR(10, std::fabs(v.y), 1e-2) << p;
            EXPECT_NEAR(10, std::fabs(v.z), 1e-2) << p;
        }
    }
    // A plane whose normal is not of unit length is skipped, not asserted.
    const float broken[2][4] = { { 2, 0, 0, -10 }, { -1, 0, 0, -10 } };
    TArray<MathVec3> more;
    TArray<uint32_t> moreCounts;
    CLogLines log;
    MdlClipCollisionPlanes(2, broken, &more, &moreCounts);
    // A skipped plane still gets an entry of 0, so the counts stay lined up with the planes.
    EXPECT_EQ(0u, moreCounts[0]);
    // The valid plane keeps its whole starting square, because the skipped one does not clip it.
    EXPECT_EQ(4u, moreCounts[1]);
    EXPECT_TRUE(log.Saw(L"collision plane 0 is not of unit length"));
}

//===========================================================================
// Interface image
//===========================================================================
struct TexDesc {
    EGrFormat format;
    Coord2u   dims;
    uint32_t  levels;
};

// Collects what tells a real picture from the white texture, which is DXT1 with three levels of
// which the first is 4 x 4.
TexDesc Describe (HGrTexture texture) {
    TexDesc desc = { GR_FORMATS, { 0, 0 }, 0 };
    uint32_t flags;
    IGrTextureFromHandle(texture)->m_data->GetDesc(&desc.dims, &desc.levels, &flags);
    desc.format = IGrTextureFromHandle(texture)->m_data->GetFormat();
    return desc;
}

TEST_F(ArchiveMtlTest, UiImageOfDiskFiles) {
    MdlTexInitialize();
    HGrTexture image = nullptr, mask = nullptr;
    MdlLoadUiImage(File("UiImage.mdl").c_str(), &image, 112, &mask, 2);
    ASSERT_TRUE(image) << "a head of 20 bytes: the image from byte 16, 20 bytes shorter than the chunk";
    EXPECT_EQ(4u, Describe(image).dims.x);
    // Any format but DXT1 shows that the picture itself was loaded and not the white texture.
    EXPECT_NE(GR_FORMAT_DXT1, Describe(image).format);
    EXPECT_EQ(nullptr, mask) << "a disk file has no mask";
    GrTextureDestroy(image);

    MdlLoadUiImage(File("UiImageJunk.mdl").c_str(), &image, 112, nullptr, 0);
    ASSERT_TRUE(image) << "bytes no image format knows: the white texture";
    EXPECT_EQ(GR_FORMAT_DXT1, Describe(image).format);
    EXPECT_EQ(3u, Describe(image).levels);
    GrTextureDestroy(image);

    const char * const nothing[] = { "UiImageBadHead.mdl", "Cube.mdl", "Missing.mdl" };
    for (const char * name : nothing) {
        // Preset to a value that is not null, so a null afterwards proves that the loader wrote
        // its answer even when it found nothing.
        image = (HGrTexture)1;
        MdlLoadUiImage(File(name).c_str(), &image, 112, nullptr, 0);
        EXPECT_EQ(nullptr, image) << name;
    }
    mask = (HGrTexture)1;
    // The image may be left out by passing null; the mask is then still answered.
    MdlLoadUiImage(File("UiImage.mdl").c_str(), nullptr, 0, &mask, 2);
    EXPECT_EQ(nullptr, mask);
}

TEST_F(ArchiveMtlTest, UiImageOfArchiveFilesUnpacksItsStreamsOnce) {
    MdlTexInitialize();
    // Chunks 4003 and 4010; only 4003; a stream 1 that exists without a stored stream.
    const uint32_t both = 0x9100, imageOnly = 0x9101, streamOnly = 0x9102;
    StoreStream(m_archive, both, 0, modelfiles::Read(L"StoredAnimA.anm"));
    StoreStream(m_archive, imageOnly, 0, modelfiles::Read(L"UiImage.mdl"));
    const std::vector<uint8_t> stored = modelfiles::Read(L"StoredAnimA.anm");
    // The container reads from the vector's memory, so stored has to stay until RiffClose.
    HRiff riff = RiffOpen(RIFF_OPEN_USE_BUFFER, (unsigned)stored.size(), stored.data());
    ASSERT_TRUE(riff);
    unsigned bytes = 0;
    const uint8_t * chunk = (const uint8_t *)RiffChunkLockRead(riff, MDL_CHUNK_IMAGE, &bytes);
    ASSERT_TRUE(chunk);
    // Copied into a vector of its own while the chunk is locked; the pointer is not used after the
    // unlock.
    StoreStream(m_archive, streamOnly, MDL_STREAM_IMAGE, std::vector<uint8_t>(chunk, chunk + bytes));
    RiffChunkUnlockRead(riff, MDL_CHUNK_IMAGE);
    RiffClose(riff);

    HGrTexture image = nullptr, mask = nullptr;
    MdlLoadUiImage(IdPath(both).c_str(), &image, 112, &mask, 2);
    EXPECT_TRUE(image);
    EXPECT_TRUE(mask);
    // Loading by file number unpacked both chunks of stream 0 into streams of their own.
    EXPECT_TRUE(FileExists(nullptr, both, MDL_STREAM_IMAGE));
    EXPECT_TRUE(FileExists(nullptr, both, MDL_STREAM_IMAGE_MASK));
    GrTextureDestroy(image);
    GrTextureDestroy(mask);

    MdlLoadUiImage(IdPath(imageOnly).c_str(), &image, 112, &mask, 2);
    EXPECT_TRUE(image) << "stored type 5 with chunk 4003 alone";
    // Without a mask chunk the mask is answered with null while the image still loads.
    EXPECT_EQ(nullptr, mask);
    GrTextureDestroy(image);

    MdlLoadUiImage(IdPath(streamOnly).c_str(), &image, 112, &mask, 2);
    EXPECT_TRUE(image) << "stream 1 is read as it stands: the stored stream is not needed";
    GrTextureDestroy(image);

    MdlLoadUiImage(IdPath(both).c_str(), nullptr, 0, &mask, 2);
    EXPECT_TRUE(mask) << "the mask alone";
    GrTextureDestroy(mask);

    CLogLines log;
    // Nothing was stored under this number. image and mask still hold handles destroyed above, so
    // the nulls expected below have to be written by the call.
    MdlLoadUiImage(IdPath(0x9199).c_str(), &image, 112, &mask, 2);
    EXPECT_EQ(nullptr, image) << "no such file";
    EXPECT_EQ(nullptr, mask);
}

// An item's interface image (stream 1 of its file, as an archive holds it) and a
// debug view's texture of a model read from disk, of sides no texture takes: logged and
// answered white, never reaching the texture's assertion. A table of sides, then a
// seeded fuzz.
TEST_F(ArchiveMtlTest, PicturesOfOddSidesAreAnsweredWhite) {
    MdlTexInitialize();
    const unsigned seed = FuzzSeed();
    // Printed first, so a run that dies on some picture can be repeated.
    printf("seed %u\n", seed);
    const std::vector<oddpicture::Sides> sides = oddpicture::TableAndFuzzSides(seed, 30, 300);
    // One file number for all sizes: each round stores over the stream of the round before.
    const uint32_t file = 0x9110;
    const std::wstring disk = diskfile::TempPath(L"odd");
    for (const oddpicture::Sides & c : sides) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // A new log for each size, so the line expected below must come from this picture.
        CLogLines log;
        // Chunk 4003's body: the 16-byte head {1, -, 1, head size}, then the picture.
        const uint32_t head[4] = { 1, 0, 1, 16 };
        std::vector<uint8_t> chunk((const uint8_t *)head, (const uint8_t *)head + sizeof(head));
        const std::vector<uint8_t> picture = oddpicture::Dds(c.w, c.h, 0xFF4080C0);
        chunk.insert(chunk.end(), picture.begin(), picture.end());
        StoreStream(m_archive, file, MDL_STREAM_IMAGE, chunk);
        HGrTexture image = nullptr;
        MdlLoadUiImage(IdPath(file).c_str(), &image, 112, nullptr, 0);
        ASSERT_TRUE(image);
        EXPECT_EQ(GR_FORMAT_DXT1, Describe(image).format) << "the white texture";
        GrTextureDestroy(image);
        EXPECT_TRUE(log.Saw(L"no texture"));

        // The same sides again as a DXT1 picture, for the debug texture that is read straight from
        // disk.
        const std::vector<uint8_t> dxt1 = oddpicture::Dds(c.w, c.h, 0xFF4080C0, true);
        ASSERT_TRUE(diskfile::Write(disk, dxt1.data(), dxt1.size()));
        HGrTexture debug = MdlTex(L"debug.mdl", disk.c_str());
        ASSERT_TRUE(debug);
        // The debug texture has a handle of its own, so sharing the white texture's data is what
        // shows that it is white.
        EXPECT_EQ(IGrTextureFromHandle(MdlSolidTexture(MDL_SOLID_WHITE))->m_data, IGrTextureFromHandle(debug)->m_data);
        GrTextureDestroy(debug);
    }
    DeleteFileW(disk.c_str());
}

// The interface image streams are an expansion's output like the others: while another
// expansion of the file runs (here a guard held by another thread, as the download layer
// holds one), they are neither written nor read; then they are written once and read whole.
TEST_F(ArchiveMtlTest, UiImageStreamsWaitForTheFilesExpansion) {
    MdlTexInitialize();
    const uint32_t file = 0x9103;
    StoreStream(m_archive, file, 0, modelfiles::Read(L"StoredAnimA.anm"));
    // Manual-reset events that start unset: once set they stay set, so it does not matter whether
    // the waiter arrives before or after.
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr), release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE unpacked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread expansion([&] {
        CMdlBloatGuard guard(file);
        SetEvent(held);
        // The wait has a limit of a minute, so a failure elsewhere cannot keep the guard for ever.
        WaitForSingleObject(release, 60000);
    });
    // The unpacking starts only after the other thread is known to hold the guard; otherwise it
    // might get in first.
    ASSERT_EQ((DWORD)WAIT_OBJECT_0, WaitForSingleObject(held, 60000));
    int result = 0;
    std::thread unpack([&] {
        result = IMdlDecompUnpackUiImpostor(file);
        SetEvent(unpacked);
    });
    // A timeout is the expected outcome: half a second passes and the unpacking has not come back.
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(unpacked, 500)) << "the streams wait for the expansion";
    EXPECT_FALSE(FileExists(nullptr, file, MDL_STREAM_IMAGE));
    // Lets the first thread's block end, which destroys the guard and lets the waiting thread go
    // on.
    SetEvent(release);
    expansion.join();
    unpack.join();
    // Read after the join, so the other thread's write is complete.
    EXPECT_EQ(1, result);
    EXPECT_TRUE(FileExists(nullptr, file, MDL_STREAM_IMAGE));
    EXPECT_TRUE(FileExists(nullptr, file, MDL_STREAM_IMAGE_MASK));
    HGrTexture image = nullptr;
    MdlLoadUiImage(IdPath(file).c_str(), &image, 112, nullptr, 0);
    EXPECT_TRUE(image);
    GrTextureDestroy(image);
    for (HANDLE event : { held, release, unpacked })
        CloseHandle(event);
}

//===========================================================================
// Effect models
//===========================================================================
std::wstring HullPath (const wchar_t name[]) {
    wchar_t folder[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"VD_HULL_REFERENCE", folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

// The corners of each volume from scipy.
std::vector<std::vector<MathVec3>> HullCorners () {
    const std::vector<uint8_t> bytes = diskfile::Read(HullPath(L"hull.txt"));
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::vector<std::vector<MathVec3>> volumes;
    std::string word;
    unsigned volume;
    MathVec3 p;
    // A line holds a word, the number of the volume and one corner; reading stops at the first
    // line that does not fit.
    while (text >> word >> volume >> p.x >> p.y >> p.z) {
        // Volumes are added as their numbers appear, so a number that is passed over leaves an
        // empty entry.
        if (volumes.size() <= volume)
            volumes.resize(volume + 1);
        volumes[volume].push_back(p);
    }
    return volumes;
}

float Distance (const MathVec3 & a, const MathVec3 & b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(MtlTest, CollisionPolygonsMatchScipysHalfspaceIntersection) {
    const std::vector<std::vector<MathVec3>> reference = HullCorners();
    ASSERT_EQ(4u, reference.size()) << "no hull reference: VD_HULL_REFERENCE names its folder";
    HFile file = ModelOpenCollision(HullPath(L"Hull.mdl").c_str(), nullptr);
    ASSERT_TRUE(file);
    TArray<uint32_t> flags, counts;
    TArray<MathPlane> planes;
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    FileClose(file);
    ASSERT_EQ(reference.size(), counts.Count());
    // The planes of all volumes lie in one list: if the first volume has 6, the second starts at
    // 6.
    uint32_t first = 0;
    for (uint32_t v = 0; v < counts.Count(); ++v) {
        TArray<MathVec3> corners;
        TArray<uint32_t> polygonCounts;
        // The cast reads each plane as four consecutive floats, which is the form the clipper
        // takes.
        MdlClipCollisionPlanes(counts[v], (const float (*)[4])(const void *)&planes[first], &corners, &polygonCounts);
        first += counts[v];
        // Every corner is a corner of the hull, and every hull corner is some polygon's.
        // The polygons start as squares 200000 wide in single precision: a few of its
        // steps (0.008 each) at most.
        const float tolerance = 0.1f;
        for (unsigned i = 0; i < corners.Count(); ++i) {
            float nearest = 1e30f;
            for (const MathVec3 & r : reference[v])
                nearest = std::min(nearest, Distance(corners[i], r));
            EXPECT_LT(nearest, tolerance) << "volume " << v << " corner " << i;
        }
        // The other direction: without it, a clipper that returned just a few correct corners
        // would pass.
        for (const MathVec3 & r : reference[v]) {
            float nearest = 1e30f;
            for (unsigned i = 0; i < corners.Count(); ++i)
                nearest = std::min(nearest, Distance(corners[i], r));
            EXPECT_LT(nearest, tolerance) << "volume " << v << " hull corner " << r.x << " " << r.y << " " << r.z;
        }
    }
}

TEST_F(MtlTest, EffectModelsOfAnInstance) {
    HModel model = ModelCreate(HullPath(L"Hull.mdl").c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ASSERT_TRUE(ModelIsLoaded(model));
    // submodels is the expected number of parts. 0 means that the number is not checked, and ~0u
    // that there must be no effect model at all.
    const struct Case { uint32_t kind; uint32_t submodels; } cases[] = {
        { 1, 4 },       // one geoset per volume
        { 2, 2 },       // the tall and the low wall (no collision meshes)
        { 3, 6 },
        { 4, 3 },       // the two ribbons and the single point
        { 7, 0 },       // a cylinder model of its own
        { 11, ~0u },    // unknown: no effect model
    };
    for (const Case & c : cases) {
        ModelSetEffectModel(model, c.kind);
        // Fetched again after each call, since a new kind replaces the effect model.
        HGrModel effect = Object(model)->m_grEffectModel;
        if (c.submodels == ~0u) {
            EXPECT_EQ(nullptr, effect) << c.kind;
            continue;
        }
        ASSERT_TRUE(effect) << c.kind;
        if (c.submodels) {
            EXPECT_EQ(c.submodels, IGrModelFromHandle(effect)->m_submodel.Count()) << c.kind;
        }
        EXPECT_EQ(0xD0000000u, IGrModelFromHandle(effect)->m_debugId) << c.kind;
    }
    // Kind 0 takes the effect model away before the material kinds are tried.
    ModelSetEffectModel(model, 0);
    ModelSetMaterialKind(model, 2);
    EXPECT_TRUE(Object(model)->m_flags & MODEL_FLAG_NO_FADED_SET) << "the complexity view sets 0x1000";
    // The view is recognised by the key of the opaque set, which is rebuilt for each kind.
    EXPECT_EQ(MDL_KEY_COMPLEXITY, Object(model)->m_iOpaqueMtls->m_key);
    ModelSetMaterialKind(model, 1);
    EXPECT_EQ(MDL_KEY_MIP_VIEW, Object(model)->m_iOpaqueMtls->m_key);
    ModelSetMaterialKind(model, 3);
    EXPECT_EQ(MDL_KEY_MIP_VIEW, Object(model)->m_iOpaqueMtls->m_key) << "an unknown kind changes nothing";
    ModelSetMaterialKind(model, 0);
    // Kind 0 goes back to the set of the model's own materials, whose key is 0.
    EXPECT_EQ(0u, Object(model)->m_iOpaqueMtls->m_key);
    Close(model);
}

// The developer switch shows every model animated in its complexity view; going off gives
// each its own kind back, a kind set meanwhile included.
TEST_F(MtlTest, TheDebugSwitchShowsModelsInTheirComplexityView) {
    HModel model = ModelCreate(HullPath(L"Hull.mdl").c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ASSERT_TRUE(ModelIsLoaded(model));
    ASSERT_FALSE(ModelGetDebugSwitch());
    ModelSetMaterialKind(model, 1);
    TArray<HGrModel> drawn;
    // The switch takes effect when a model is animated, so each change below is followed by an
    // animation before the key is read.
    ModelAnimate(model, 0, &drawn, 0);
    EXPECT_EQ(MDL_KEY_MIP_VIEW, Object(model)->m_iOpaqueMtls->m_key) << "off: the model's own kind";

    ModelToggleDebugSwitch();
    ModelAnimate(model, 0, &drawn, 0);
    EXPECT_EQ(MDL_KEY_COMPLEXITY, Object(model)->m_iOpaqueMtls->m_key);
    EXPECT_TRUE(Object(model)->m_flags & MODEL_FLAG_NO_FADED_SET);
    // Sets the kind that the model must return to when the switch goes off, in place of the mip
    // view it had before.
    ModelSetMaterialKind(model, 0);
    ModelAnimate(model, 0, &drawn, 0);
    EXPECT_EQ(MDL_KEY_COMPLEXITY, Object(model)->m_iOpaqueMtls->m_key) << "a kind set meanwhile waits";

    // The switch belongs to the whole program, so turning it off also leaves it as the test found
    // it.
    ModelToggleDebugSwitch();
    ModelAnimate(model, 0, &drawn, 0);
    EXPECT_EQ(0u, Object(model)->m_iOpaqueMtls->m_key) << "off again: the kind set meanwhile";
    EXPECT_FALSE(Object(model)->m_flags & MODEL_FLAG_NO_FADED_SET);
    Close(model);
}

TEST_F(MtlTest, ProjectedEffectLayersUseTheBuildsProjectionSlot) {
    // A disk model: its effects come from table B.
    ASSERT_TRUE(ModelEffectsInitialize(MdlEffectTable(true), AmetPath("good.amet").c_str()));
    const CInstance model(Create("Full.mdl"));
    ASSERT_TRUE(ModelIsLoaded(model.handle));
    CModel * m = Object(model.handle);
    const CGeometry * g = m->m_geom;
    ASSERT_TRUE(g->d.geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM)
        << "the identity takes the first slot, the projection the next";
    const int32_t projection = (int32_t)g->m_layerAnimSlot[2];     // a generated layer without a transform
    // The plain one-layer material takes effect layers.
    const uint32_t mtl = 2;
    // This and the next two checks confirm that material 2 takes effect layers: no pixel shader, a
    // sort order other than 11, and a first operation other than 3.
    ASSERT_EQ(0u, g->d.layered[mtl].pixelShaderId);
    ASSERT_NE(11u, g->d.layered[mtl].sortOrder);
    ASSERT_NE(3u, g->m_layerTexOp[g->d.layered[mtl].layerStart]);
    const uint32_t layers = g->d.layered[mtl].shaderCount;
    ModelAddEffect(model.handle, 5);                               // one projected layer
    const CIGrShaderData * data = Mat(m->m_iOpaqueMtls->m_mtls[mtl])->m_shader->m_data;
    ASSERT_EQ(layers + 1, data->m_texTransform.Count()) << "the material's layers and the effect's";
    // The effect's layer comes after the material's own, so its index equals the former number of
    // layers.
    EXPECT_EQ(projection, data->m_texTransform[layers]);
    EXPECT_EQ(0x800u, m->m_flags & 0x800);
    // The matrix is checked only when the geometry does not itself reserve a slot for the
    // projection.
    if (!(g->d.geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)) {
        const TArray<GrMatrix> & transforms = Graphics(model.handle)->m_textureTransforms;
        ASSERT_GT(transforms.Count(), (unsigned)projection);
        EXPECT_FLOAT_EQ(0.5f, transforms.Ptr()[projection].m[0][0]) << "the projection matrix is in that slot";
    }
}

TEST_F(MtlTest, AnimationDrivesTheConstantsTheSetLists) {
    const CInstance instance(Create("Full.mdl"));
    const HModel model = instance.handle;
    ASSERT_TRUE(ModelIsLoaded(model));
    CModel * m = Object(model);
    const GeomData & d = m->m_geom->d;
    MtlSet * set = m->m_iOpaqueMtls;
    // Material numbers count the layered materials first, so this is the first binary one.
    const uint32_t binary = d.layeredCount;
    uint32_t submodel = 0;
    // Looks for the first part that is drawn with that material; the check after it fails if there
    // is none.
    while (submodel < m->m_geom->ComponentCount() && MdlSubmodelMaterial(d, submodel) != binary)
        ++submodel;
    ASSERT_LT(submodel, m->m_geom->ComponentCount());
    // The constants of a material are a range in the set's list, from firstConst up to but not
    // including endConst.
    ASSERT_EQ(2u, set->m_endConst[binary] - set->m_firstConst[binary]) << "without an effect: its own two";
    // Returns the ids given to the part since the last call and empties the list, so each
    // animation step is seen on its own.
    const auto given = [&] () {
        std::vector<uint32_t> ids;
        TArray<DdiConstOverride> & overrides = Graphics(model)->m_submodel.Ptr()[submodel].overrides;
        for (unsigned i = 0; i < overrides.Count(); ++i)
            ids.push_back(overrides.Ptr()[i].id);
        overrides.Clear();
        return ids;
    };
    // Throws away what creating the model left behind.
    given();
    MdlAnimateMaterialConstants(m);
    std::vector<uint32_t> both = { d.constants[0].constId, d.constants[1].constId };
    // The overrides are expected in ascending order of id, whatever the order of the constants in
    // the file.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, given());
    // An effect whose entry animates only the second constant lists only that one.
    set->m_constants[set->m_firstConst[binary]] = 1;
    // The range now has one entry, and that entry names constant 1, so constant 0 must no longer
    // be given.
    set->m_endConst[binary] = set->m_firstConst[binary] + 1;
    MdlAnimateMaterialConstants(m);
    EXPECT_EQ(std::vector<uint32_t>{ d.constants[1].constId }, given());
}

TEST_F(MtlTest, SoundEffectModelShowsEachEventAndItsRange) {
    const CInstance model(Create("Full.mdl"));
    ASSERT_TRUE(ModelIsLoaded(model.handle));
    ASSERT_EQ(2u, Object(model.handle)->m_skel->d.soundEventCount);
    ModelSetEffectModel(model.handle, 10);
    HGrModel effect = Object(model.handle)->m_grEffectModel;
    ASSERT_TRUE(effect);
    // Two events with two shapes each make four parts.
    EXPECT_EQ(4u, IGrModelFromHandle(effect)->m_submodel.Count()) << "a box and a range cylinder per event";
    EXPECT_EQ(0xD0000000u, IGrModelFromHandle(effect)->m_debugId & 0xF0000000u);
    ModelSetEffectModel(model.handle, 0);
}

TEST_F(MtlTest, NormalAndBoneInfluenceEffectModelsFollowThePose) {
    const struct Case { uint32_t bones, color; } cases[] = {
        { 1, 0xFFFFFFFF }, { 2, 0xFFFF0000 }, { 3, 0xFF00FF00 }, { 4, 0xFF0000FF },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.color, MdlBoneInfluenceColor(c.bones)) << c.bones << " bones";
    const CInstance model(Create("Full.mdl"));
    ASSERT_TRUE(ModelIsLoaded(model.handle));
    const GeomData & d = Object(model.handle)->m_geom->d;
    for (uint32_t kind : { 5u, 6u }) {
        ModelSetEffectModel(model.handle, kind);
        HGrModel effect = Object(model.handle)->m_grEffectModel;
        ASSERT_TRUE(effect) << kind;
        EXPECT_EQ(d.meshCount, IGrModelFromHandle(effect)->m_submodel.Count()) << kind << ": one submodel per mesh";
        EXPECT_TRUE(Object(model.handle)->m_flags & MODEL_FLAG_HAS_EFFECT_MODEL) << kind;
    }
    // Normals: three lines (normal, tangent, bitangent where the format has them) per vertex.
    uint32_t grouped = 0;
    // Finds the first mesh with group numbers in its vertices; the check after it fails if there
    // is none.
    while (grouped < d.meshCount && !(d.meshes[grouped].fvf & GR_FVF_GROUP))
        ++grouped;
    ASSERT_LT(grouped, d.meshCount) << "a mesh whose vertices name their groups";
    const Mesh & mesh = d.meshes[grouped];
    // One line for the normal, and one more each for the tangent and the bitangent if the format
    // has them.
    const unsigned lines = 1 + ((mesh.fvf & GR_FVF_TANGENT) ? 1 : 0) + ((mesh.fvf & GR_FVF_BITANGENT) ? 1 : 0);
    ModelSetEffectModel(model.handle, 5);
    const CIGrGeoset * lineSet
        = IGrModelFromHandle(Object(model.handle)->m_grEffectModel)->m_submodel.Ptr()[grouped].drawGeoset;
    ASSERT_TRUE(lineSet);
    // A line has two end points, so a mesh of 100 vertices with all three directions needs 600.
    EXPECT_EQ(2 * lines * mesh.vertexCount, lineSet->Data().m_vertexCount);
    ModelSetEffectModel(model.handle, 0);
    EXPECT_FALSE(Object(model.handle)->m_flags & MODEL_FLAG_HAS_EFFECT_MODEL);
}

// A volume that names no planes draws nothing; as the file's last volume it leaves no
// plane after it to start from.
TEST_F(MtlTest, CollisionVolumeWithoutPlanesDrawsNothing) {
    std::vector<uint8_t> bytes = diskfile::Read(HullPath(L"Hull.mdl"));
    ASSERT_FALSE(bytes.empty());
    size_t planesAt = 0;
    // Chunks start after 5 bytes of file header. Each has an id, a size and then its body, so the
    // next one lies 8 bytes plus the size further on.
    for (size_t at = 5; at + 8 <= bytes.size(); at += 8 + MdlU32(&bytes[at + 4])) {
        if (MdlU32(&bytes[at]) == 4011)
            planesAt = at + 8;
    }
    ASSERT_NE(0u, planesAt);
    const uint32_t volumes = MdlU32(&bytes[planesAt + 4]);
    ASSERT_EQ(4u, volumes);
    size_t head = planesAt + 8;
    // A volume has an 8-byte head with its plane count in the second word, then 16 bytes per
    // plane: six planes take 104 bytes. The loop stops at the head of the last volume.
    for (uint32_t v = 0; v + 1 < volumes; ++v)
        head += 8 + 16 * (size_t)MdlU32(&bytes[head + 4]);
    // Just the count is cleared; the plane data stays behind it, and the sizes of the chunks
    // remain right.
    memset(&bytes[head + 4], 0, 4);          // the last volume's plane count
    const std::wstring path = diskfile::TempPath(L"hul");
    diskfile::Write(path, bytes.data(), bytes.size());
    HModel model = ModelCreate(path.c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ASSERT_TRUE(ModelIsLoaded(model));
    ModelSetEffectModel(model, 1);
    const HGrModel effect = Object(model)->m_grEffectModel;
    ASSERT_TRUE(effect);
    // The volume without planes adds no part, so four volumes give three.
    EXPECT_EQ(3u, IGrModelFromHandle(effect)->m_submodel.Count()) << "the three volumes with planes";
    Close(model);
    ModelShutdown();
    DeleteFileW(path.c_str());
}

TEST_F(MtlTest, FuzzedCollisionStreamsThroughEffectModels) {
    const std::vector<uint8_t> good = diskfile::Read(HullPath(L"Hull.mdl"));
    ASSERT_FALSE(good.empty());
    // The collision chunks: records 4004 and planes 4011, found by walking the container.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t at = 5; at + 8 <= good.size();) {
        const uint32_t id = MdlU32(&good[at]), bytes = MdlU32(&good[at + 4]);
        if (id == 4004 || id == 4011)
            runs.push_back({ at + 8, bytes });
        at += 8 + bytes;
    }
    // Both chunks must have been found, which also makes the modulo over runs valid.
    ASSERT_EQ(2u, runs.size());
    const unsigned seed = FuzzSeed();
    // Printed before the rounds: a round that ends the program must still name its seed.
    printf("VD_FUZZ_SEED=%u\n", seed);
    // Flushed at once, since a crash would lose output that is still in the buffer.
    fflush(stdout);
    std::mt19937 random(seed);
    const std::wstring path = diskfile::TempPath(L"hul");
    CLogLines log;
    for (unsigned round = 0; round < 40; ++round) {
        std::vector<uint8_t> bytes = good;
        for (unsigned e = 0; e < 6; ++e) {
            const auto & run = runs[random() % runs.size()];
            // Edits start inside the body of one of the two chunks, so damage is aimed at
            // collision data and not at the rest of the file.
            const size_t at = run.first + random() % run.second;
            switch (random() % 3) {
                case 0: bytes[at] ^= (uint8_t)(1u << (random() % 8)); break;
                case 1: bytes[at] = (uint8_t)random(); break;
                // Writes a whole number from -1000 to 999 as a float, which is a plausible
                // coordinate or plane value; the guard keeps the four bytes inside the file.
                default: if (at + 4 <= bytes.size()) { const float v = (float)(random() % 2000) - 1000; memcpy(&bytes[at], &v, 4); }
            }
        }
        diskfile::Write(path, bytes.data(), bytes.size());
        HModel model = ModelCreate(path.c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
        // Nothing is asserted about the results, since damaged data may give any shape or none;
        // the round passes if the program gets through all four kinds.
        for (uint32_t kind = 1; kind <= 4; ++kind)
            ModelSetEffectModel(model, kind);
        Close(model);
        // All rounds use the same path, so the models are shut down before the file is written
        // again.
        ModelShutdown();
    }
    DeleteFileW(path.c_str());
}

} // namespace
