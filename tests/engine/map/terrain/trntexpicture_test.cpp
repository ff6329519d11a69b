// The ground on Wine's Direct3D 9 device under Xvfb, drawn with the compiled materials
// the device gets without programmable materials, read back and left beside the test
// program ("terrain_ground.bmp"): a flat 2 x 1-chunk terrain of two solid tile textures
// (sand above, grey below) with a band of tiles in shadow, the left chunk near (atlas
// layers) and the right one far (its blended colour texture), seen from straight above.
// Each region shows its tile's colour times the lit or the shadowed ground colour, and
// the two chunks agree across their seam.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <string>
#include <vector>
#include "engine/map/terrain/trnlocal.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/dx9/dxtest.h"
#include "base/rtl/str.h"
#include "engine/map/mapview.h"
#include "support/screenshot.h"
#include "trntest.h"
#include "trnview.h"

using namespace ITerrain;

namespace {

const uint32_t SHOT_WIDTH = 256, SHOT_HEIGHT = 128;
const unsigned SAND_ROWS = 16;                  // vertex rows of tile 0; grey below
const unsigned SHADOW_FIRST_ROW = 24;           // tile rows 24..31 wholly in shadow
const float    EYE_HEIGHT = -6000;              // z grows downward: the eye above the ground at 0
const float    AMBIENT = 0.4f, DIFFUSE = 0.5f;
const MathVec3 SUN = { 0.6f, 0, 0.8f };

// An RGB 565 colour as the device expands it, each channel times scale.
void Expand (uint16_t colour, float scale, float out[3]) {
    const unsigned r = colour >> 11, g = colour >> 5 & 63, b = colour & 31;
    out[0] = (float)(r << 3 | r >> 2) * scale;
    out[1] = (float)(g << 2 | g >> 4) * scale;
    out[2] = (float)(b << 3 | b >> 2) * scale;
}

bool Near (uint32_t argb, const float expected[3], float tolerance) {
    const float got[3] = { (float)(argb >> 16 & 0xFF), (float)(argb >> 8 & 0xFF), (float)(argb & 0xFF) };
    for (unsigned c = 0; c < 3; ++c)
        if (fabsf(got[c] - expected[c]) > tolerance)
            return false;
    return true;
}

bool Project (const MathVec3 & world, int * x, int * y) {
    return mapview::Project(world, SHOT_WIDTH, SHOT_HEIGHT, x, y, 0);
}

} // namespace

TEST(TerrainTexPictures, NearAndFarGroundOnTheDevice) {
    maptest::CTestArchive archive;
    ASSERT_TRUE(archive.Ok());
    ASSERT_TRUE(archive.Write(0x7201, 0, maptest::WriterFile("sand.attx", "VD_TERRAIN_TEX")));
    ASSERT_TRUE(archive.Write(0x7202, 0, maptest::WriterFile("grey.attx", "VD_TERRAIN_TEX")));
    const maptest::CManifest tiles("tiles.txt", "VD_TERRAIN_TEX");
    const uint16_t sand = (uint16_t)strtoul(tiles.Get("sand", "colours")[0].c_str(), nullptr, 16);
    const uint16_t grey = (uint16_t)strtoul(tiles.Get("grey", "colours")[0].c_str(), nullptr, 16);

    HGrDevice device = DxTestCoreDevice(SHOT_WIDTH, SHOT_HEIGHT);
    ASSERT_TRUE(device);
    ASSERT_FALSE(GrDeviceGetMetric(device, GR_METRIC_CAPS) & 0x200) << "the compiled materials are drawn";
    std::vector<uint32_t> pixels(SHOT_WIDTH * SHOT_HEIGHT, 0x12345678);
    float lightIntensity = 0;
    {
        trnview::CTerrainScope t(TerrainCreate({ 0, -CHUNK_DIST, 2 * CHUNK_DIST, 0 }, 0));
        const uint8_t types[2] = { 0, 1 };
        TerrainSetTileTypes(t, 2, types);
        CTileCursor<uint8_t> cursor;
        TerrainTileCursorBegin(t, { 0, 0, 2 * CHUNK_SIZE + 1, CHUNK_SIZE + 1 }, &cursor);
        for (uint32_t y = 0; y <= CHUNK_SIZE; ++y)
            for (uint32_t x = 0; x <= 2 * CHUNK_SIZE; ++x, cursor.Next())
                *cursor = y < SAND_ROWS ? 0 : 1;
        wchar_t names[2 * FILE_ID_MAX_PATH + 1] = {};
        FileIdToPath(0x7201, names);
        FileIdToPath(0x7202, names + StrLen(names) + 1);
        TerrainTexSetTiles(t, 2, names);
        for (unsigned chunk = 0; chunk < 2; ++chunk)
            memset(t->mapMgr.shadow.m_chunks[chunk].mask + 4 * SHADOW_FIRST_ROW, 0xFF,
                4 * (CHUNK_SIZE - SHADOW_FIRST_ROW));
        lightIntensity = *t->mapMgr.intensity.At(8, 8) / 255.0f;

        // The level of detail follows this eye at the left edge: with detail 0.5 the right
        // chunk lies beyond level 0.
        TerrainSetDetail(t, 0.5f);
        TerrainUpdateCamera(t, { 10, -CHUNK_DIST / 2, EYE_HEIGHT }, { 110, -CHUNK_DIST / 2, EYE_HEIGHT }, true);
        trnview::Drain(t);
        const CChunk * nearChunk = ChunkMgrGet(&t->m_mgr, 0, 0);
        const CChunk * farChunk = ChunkMgrGet(&t->m_mgr, 1, 0);
        ASSERT_TRUE(nearChunk && farChunk);
        ASSERT_TRUE(nearChunk->FlagTest(CHUNK_FLAG_FULL_DETAIL));
        ASSERT_FALSE(farChunk->FlagTest(CHUNK_FLAG_FULL_DETAIL));
        ASSERT_TRUE(nearChunk->m_model && farChunk->m_model);
        EXPECT_EQ(2u, t->tex.builtInState[TEX_BLOB_HIGH_PLAIN]) << "accepted by the device";
        EXPECT_EQ(2u, t->tex.builtInState[TEX_BLOB_LOW_PLAIN]) << "accepted by the device";

        const uint8_t white[3] = { 255, 255, 255 };
        TerrainTexSetLighting(t, white, DIFFUSE, white, AMBIENT, SUN);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 100000, (float)SHOT_WIDTH / SHOT_HEIGHT, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        const MathVec3 eye = { CHUNK_DIST, -CHUNK_DIST / 2, EYE_HEIGHT };
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, { eye.x, eye.y, 0 }, { 0, 1, 0 });
        GrModelHandle * models[2] = { nearChunk->m_model, farChunk->m_model };
        GrModelSetFrustumArray(2, models);
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF000000);
        GrDeviceDrawModels(device, 2, models, 0);
        GrDeviceFlush(device);
        GrDeviceCaptureScreen(device, GR_FORMAT_ARGB8888, { SHOT_WIDTH, SHOT_HEIGHT }, pixels.data());
        GrDeviceEndFrame(device);
        DxTestPump();
    }
    screenshot::WriteBesideProgram(L"terrain_ground.bmp", pixels.data(), SHOT_WIDTH, SHOT_HEIGHT);

    // The ground colours: lit = min(1, ambient + sun z x diffuse), shaded = ambient, mixed
    // by the light map's alpha (1 - the tile's light; 0 in the shadow band).
    const float lit = fminf(1, AMBIENT + SUN.z * DIFFUSE), shade = AMBIENT;
    const float open = lit * lightIntensity + shade * (1 - lightIntensity);
    static const struct {
        const char * what;
        unsigned     row;                       // tile row
        bool         sandTile;
        bool         shadowed;
    } s_regions[] = {
        { "sand, lit", 6, true, false },
        { "grey, lit", 20, false, false },
        { "grey, in shadow", 28, false, true },
    };
    // Tile columns: well inside the near chunk, well inside the far one, and either side
    // of the seam.
    const unsigned columns[] = { 8, 56, 31, 32 };
    for (const auto & region : s_regions) {
        float expected[3];
        Expand(region.sandTile ? sand : grey, region.shadowed ? shade : open, expected);
        uint32_t seen[ARRSIZE(columns)] = {};
        for (unsigned c = 0; c < ARRSIZE(columns); ++c) {
            const MathVec3 centre = { XY_DIST * (columns[c] + 0.5f), -XY_DIST * (region.row + 0.5f), 0 };
            int x, y;
            ASSERT_TRUE(Project(centre, &x, &y)) << region.what << " column " << columns[c];
            seen[c] = pixels[(size_t)y * SHOT_WIDTH + x];
            EXPECT_TRUE(Near(seen[c], expected, 10)) << region.what << " column " << columns[c] << ": " << std::hex
                << seen[c] << std::dec << " expected " << expected[0] << " " << expected[1] << " " << expected[2];
        }
        float left[3] = { (float)(seen[2] >> 16 & 0xFF), (float)(seen[2] >> 8 & 0xFF), (float)(seen[2] & 0xFF) };
        EXPECT_TRUE(Near(seen[3], left, 6)) << region.what << ": across the seam " << std::hex << seen[2] << " "
            << seen[3];
    }
    GrDeviceDestroy(device);
    DxTestPump();
}
