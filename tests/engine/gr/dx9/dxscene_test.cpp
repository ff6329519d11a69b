// The first scene: models made through the graphics core, drawn by GrDeviceDrawModels on
// Wine's Direct3D 9 device under Xvfb, read back and compared with what a CPU model of
// the same flat faces, orthographic camera, texels and lights gives. The capture is
// written beside the test program as "first-scene.bmp" for a person to look at.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdynaset.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/handle.h"
#include "support/screenshot.h"
#include "dxshaderblob.h"
#include "dxtest.h"

namespace {

const uint32_t SCENE_WIDTH  = 320;
const uint32_t SCENE_HEIGHT = 240;
// The camera sees x -1.6 .. 1.6 and y -1.2 .. 1.2 (a hundred pixels a unit), looking
// along +z from the origin, depth 0 .. 10.
const GrRect   VIEW   = { -1.6f, -1.2f, 1.6f, 1.2f };
const float    DEPTH  = 10;

struct Rgb {
    float c[3];
};
Rgb RgbOf (uint32_t argb) {
    return { { ((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f } };
}
float Dot (const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Normalize (float v[3]) {
    const float length = std::sqrt(Dot(v, v));
    for (unsigned i = 0; i < 3; ++i)
        v[i] /= length;
}

// Vertices as the geosets and the dynaset hold them: position, the group word of the
// skinned geoset, normal, one coordinate set.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
struct SkinVertex {
    float    x, y, z;
    uint32_t group;
    float    nx, ny, nz;
    float    u, v;
};
struct TexVertex {
    float x, y, z;
    float u, v;
};
const uint32_t LIT_FVF  = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORD0;
const uint32_t SKIN_FVF = LIT_FVF | GR_FVF_GROUP;
const uint32_t TEX_FVF  = GR_FVF_POSITION | GR_FVF_TEXCOORD0;

// A quad's corners, counter-clockwise from the lower left as seen by the camera, and
// the two triangles over them.
const float    CORNERS[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
const uint16_t QUAD[6] = { 0, 1, 2, 0, 2, 3 };

// The lights: two directional (the way each travels) and one omni whose reach covers
// the whole scene; each light's ambient is summed.
struct SceneLights {
    uint32_t dirColor[2]  = { 0x806040, 0x204060 };
    float    dirWay[2][3] = { { 0, 0, 1 }, { -0.6f, 0, 0.8f } };
    uint32_t omniColor    = 0x302418;
    float    omniAt[3]    = { 0.2f, 0.9f, 0.2f };
    float    omniFar      = 8;
    uint32_t ambient[3]   = { 0x101010, 0x080C10, 0x040404 };
};

// What the lights give a vertex of world position p and unit normal n: the summed
// ambients, the directional lights' clamped cosines and the omni light's clamped
// cosine over distance by 32 / its range, all clamped to 0 .. 1. (The core keeps light
// directions of unit length within 0.4 %, inside the tolerance.)
Rgb LightVertex (const SceneLights & lights, const float p[3], const float n[3]) {
    Rgb sum = {};
    for (uint32_t ambient : lights.ambient) {
        const Rgb a = RgbOf(ambient);
        for (unsigned ch = 0; ch < 3; ++ch)
            sum.c[ch] += a.c[ch];
    }
    for (unsigned d = 0; d < 2; ++d) {
        float way[3] = { lights.dirWay[d][0], lights.dirWay[d][1], lights.dirWay[d][2] };
        Normalize(way);
        const float cosine = std::max(-Dot(n, way), 0.0f);
        const Rgb color = RgbOf(lights.dirColor[d]);
        for (unsigned ch = 0; ch < 3; ++ch)
            sum.c[ch] += cosine * color.c[ch];
    }
    float toLight[3] = { lights.omniAt[0] - p[0], lights.omniAt[1] - p[1], lights.omniAt[2] - p[2] };
    const float distance = std::sqrt(Dot(toLight, toLight));
    Normalize(toLight);
    const float term = std::max(Dot(n, toLight), 0.0f) / distance * (32 / lights.omniFar)
                     * (distance < lights.omniFar ? 1.0f : 0.0f);
    const Rgb omni = RgbOf(lights.omniColor);
    for (unsigned ch = 0; ch < 3; ++ch)
        sum.c[ch] = std::min(std::max(sum.c[ch] + term * omni.c[ch], 0.0f), 1.0f);
    return sum;
}

// One triangle of the reference: screen positions in pixels, depth, colours per vertex
// (interpolated, as the device shades), what multiplies them (the texel) and adds.
struct RefVertex {
    float x, y, z;
    Rgb   color;
};
struct RefTriangle {
    RefVertex v[3];
    Rgb       scale;
    Rgb       add;
};

RefVertex Project (const float world[3], const Rgb & color) {
    return { (world[0] - VIEW.x0) / (VIEW.x1 - VIEW.x0) * SCENE_WIDTH,
             (VIEW.y1 - world[1]) / (VIEW.y1 - VIEW.y0) * SCENE_HEIGHT, world[2], color };
}

// The reference at a pixel's centre: the nearest triangle holding it. False outside
// every triangle.
bool Reference (const std::vector<RefTriangle> & triangles, float px, float py, Rgb * out) {
    float nearest = DEPTH;
    bool found = false;
    for (const RefTriangle & t : triangles) {
        const RefVertex & a = t.v[0], & b = t.v[1], & c = t.v[2];
        const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (area == 0)
            continue;
        const float wb = ((px - a.x) * (c.y - a.y) - (c.x - a.x) * (py - a.y)) / area;
        const float wc = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / area;
        const float wa = 1 - wb - wc;
        if (wa < 0 || wb < 0 || wc < 0)
            continue;
        const float z = wa * a.z + wb * b.z + wc * c.z;
        if (z >= nearest)
            continue;
        nearest = z;
        found = true;
        for (unsigned ch = 0; ch < 3; ++ch) {
            const float lit = wa * a.color.c[ch] + wb * b.color.c[ch] + wc * c.color.c[ch];
            out->c[ch] = std::min(lit * t.scale.c[ch] + t.add.c[ch], 1.0f);
        }
    }
    return found;
}

// A texture of one colour (the texels are known wherever the sampler reads).
HGrTexture SolidTexture (uint32_t argb) {
    void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, { 4, 4 }, 1, nullptr);
    for (unsigned i = 0; i < 16; ++i)
        memcpy((uint8_t *)bits[0] + 4 * i, &argb, 4);
    return GrTextureCreate(bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

} // namespace

// Lit textured quads (one geoset of two skinned groups under their own transforms, one
// static) and a lit dynaset, under two directional lights and an omni light, with a
// stage-program material, beside a quad of the compiled material, whose first pass
// scales its texture by "TransferAmount" and whose second adds a quarter of green.
// Every pixel at least two pixels inside a face or off every face matches the model
// within 3 per channel.
TEST(DxFirstScene, ModelsDrawnThroughTheCoreMatchTheReference) {
    DxContext * context = nullptr;
    HGrDevice device = DxTestCoreDevice(SCENE_WIDTH, SCENE_HEIGHT, &context);
    ASSERT_TRUE(device);
    ASSERT_TRUE(context);

    // Camera, lights.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, VIEW, DEPTH);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    const SceneLights scene;
    std::vector<HGrLight> lights;
    for (unsigned d = 0; d < 2; ++d) {
        HGrLight light = GrLightCreate(GR_LIGHT_DIRECTIONAL, scene.dirColor[d], 1);
        GrLightSetDirection(light, { scene.dirWay[d][0], scene.dirWay[d][1], scene.dirWay[d][2] }, false);
        lights.push_back(light);
    }
    HGrLight omni = GrLightCreate(GR_LIGHT_OMNI, scene.omniColor, 1);
    GrLightSetPosition(omni, { scene.omniAt[0], scene.omniAt[1], scene.omniAt[2] }, false);
    GrLightSetRange(omni, 0, scene.omniFar);
    lights.push_back(omni);
    for (unsigned n = 0; n < 3; ++n)
        GrLightSetAmbient(lights[n], scene.ambient[n], 1);

    // Textures and materials.
    const uint32_t texels[4] = { 0xFFE0C0A0, 0xFFA0E0C0, 0xFFC0A0E0, 0xFF806040 };
    HGrTexture textures[4];
    for (unsigned t = 0; t < 4; ++t)
        textures[t] = SolidTexture(texels[t]);
    HGrMaterial staged[3];
    for (unsigned m = 0; m < 3; ++m)
        staged[m] = GrBuildLitMaterial(textures[m]);
    dxtest::BlobDesc desc = dxtest::AuthoredBlob();
    ASSERT_FALSE(desc.programs[dxtest::PROGRAM_HIGH].tokens.empty()) << "tokens under VD_TEST_DIR";
    // The material's own chunk: one texture and coordinate set, sort order 2.
    desc.withGrmt = true;
    desc.grmt = { 1, 1, 0, 1, 0, 0, {} };
    std::vector<uint8_t> amat = dxtest::AmatBlob(desc);
    HGrMaterial compiled = GrMaterialCreateFromData((uint32_t)amat.size(), amat.data(), 1, &textures[3], 0, nullptr, 0);
    ASSERT_TRUE(compiled);

    // World transforms of the model: 0 the identity, 1 and 2 those of the skinned groups
    // (2 turned about y, so its face takes the lights at another angle).
    struct Placement {
        float x, y, z, turn;
    };
    const Placement placements[3] = { { 0, 0, 0, 0 }, { -0.2f, 0.2f, 2, 0 }, { 0.75f, 0.2f, 2, 0.6f } };
    // A point (moved and turned) or a direction (turned only) through a transform.
    const auto worldOf = [&] (unsigned transform, const float local[3], float world[3], bool point) {
        const Placement & at = placements[transform];
        const float c = std::cos(at.turn), s = std::sin(at.turn), moved = point ? 1.0f : 0.0f;
        world[0] = c * local[0] + s * local[2] + moved * at.x;
        world[1] = local[1] + moved * at.y;
        world[2] = -s * local[0] + c * local[2] + moved * at.z;
    };

    std::vector<RefTriangle> reference;
    const auto addQuad = [&] (const float world[4][3], const float normal[3], const Rgb & scale, const Rgb & add,
                              bool lit) {
        RefVertex v[4];
        for (unsigned k = 0; k < 4; ++k) {
            const Rgb color = lit ? LightVertex(scene, world[k], normal) : Rgb{ { 1, 1, 1 } };
            v[k] = Project(world[k], color);
        }
        for (unsigned t = 0; t < 6; t += 3)
            reference.push_back({ { v[QUAD[t]], v[QUAD[t + 1]], v[QUAD[t + 2]] }, scale, add });
    };

    // Geoset A: static, at the upper left, facing the camera. It and the dynaset lean a
    // little in depth: a bound without depth overlaps no light's reach, so a face
    // standing square to the camera would get no omni light.
    std::vector<LitVertex> aVertices;
    float aWorld[4][3];
    const float facing[3] = { 0, 0, -1 };
    for (unsigned k = 0; k < 4; ++k) {
        const float p[3] = { -1.5f + 0.9f * CORNERS[k][0], 0.2f + 0.9f * CORNERS[k][1], 3 + 0.1f * CORNERS[k][0] };
        aVertices.push_back({ p[0], p[1], p[2], facing[0], facing[1], facing[2], CORNERS[k][0], CORNERS[k][1] });
        memcpy(aWorld[k], p, sizeof(p));
    }
    addQuad(aWorld, facing, RgbOf(texels[0]), {}, true);
    HGrGeoset geosetA = GrGeosetCreate(4, LIT_FVF, aVertices.data(), 6, QUAD, 0);

    // Geoset B: two groups, a quad each, under world transforms 1 and 2.
    std::vector<SkinVertex> bVertices;
    std::vector<uint16_t> bIndices;
    for (uint32_t group = 0; group < 2; ++group) {
        float world[4][3], normal[3];
        worldOf(group + 1, facing, normal, false);
        for (unsigned k = 0; k < 4; ++k) {
            const float local[3] = { 0.6f * CORNERS[k][0], 0.9f * CORNERS[k][1], 0 };
            bVertices.push_back({ local[0], local[1], local[2], group, facing[0], facing[1], facing[2], CORNERS[k][0],
                                  CORNERS[k][1] });
            worldOf(group + 1, local, world[k], true);
        }
        for (uint16_t index : QUAD)
            bIndices.push_back((uint16_t)(4 * group + index));
        addQuad(world, normal, RgbOf(texels[1]), {}, true);
    }
    const uint32_t groupTransforms[] = { 1, 1 };
    const uint32_t transformIndexes[] = { 1, 2 };
    HGrGeoset geosetB = GrGeosetCreateGrouped(8, SKIN_FVF, bVertices.data(), (uint32_t)bIndices.size(),
        bIndices.data(), 2, groupTransforms, 2, transformIndexes, 0);

    // The dynaset: lower left, its normal leaning to the right.
    const float leaning[3] = { 0.6f, 0, -0.8f };
    HGrDynaset dynaset = GrDynasetCreate(LIT_FVF, 0);
    LitVertex * dVertices = (LitVertex *)GrDynasetLockVertices(dynaset, 4);
    float dWorld[4][3];
    for (unsigned k = 0; k < 4; ++k) {
        const float p[3] = { -1.5f + 1.3f * CORNERS[k][0], -1.1f + 0.9f * CORNERS[k][1], 4 + 0.1f * CORNERS[k][1] };
        dVertices[k] = { p[0], p[1], p[2], leaning[0], leaning[1], leaning[2], CORNERS[k][0], CORNERS[k][1] };
        memcpy(dWorld[k], p, sizeof(p));
    }
    GrDynasetUnlockVertices(dynaset, { -1.5f, -1.1f, 4 }, { -0.2f, -0.2f, 4.1f });
    GrDynasetSetIndices(dynaset, 6, QUAD);
    addQuad(dWorld, leaning, RgbOf(texels[2]), {}, true);

    // Geoset C: lower right, the compiled material; unlit.
    std::vector<TexVertex> cVertices;
    float cWorld[4][3];
    for (unsigned k = 0; k < 4; ++k) {
        const float p[3] = { 0.1f + 1.4f * CORNERS[k][0], -1.1f + 0.9f * CORNERS[k][1], 4 };
        cVertices.push_back({ p[0], p[1], p[2], CORNERS[k][0], CORNERS[k][1] });
        memcpy(cWorld[k], p, sizeof(p));
    }
    HGrGeoset geosetC = GrGeosetCreate(4, TEX_FVF, cVertices.data(), 6, QUAD, 0);
    const float transfer[4] = { 0.5f, 0.75f, 0.25f, 1 };
    const Rgb tex3 = RgbOf(texels[3]);
    addQuad(cWorld, facing, { { tex3.c[0] * transfer[0], tex3.c[1] * transfer[1], tex3.c[2] * transfer[2] } },
            { { 0, 0.25f, 0 } }, false);
    ASSERT_TRUE(geosetA && geosetB && dynaset && geosetC);

    GrGeosetHandle * const geometry[4] = { geosetA, geosetB, (GrGeosetHandle *)dynaset, geosetC };
    HGrMaterial const materials[4] = { staged[0], staged[1], staged[2], compiled };
    HGrModel model = GrModelCreate(4, geometry, materials, nullptr, nullptr);
    ASSERT_TRUE(model);
    for (uint32_t transform = 0; transform < 3; ++transform) {
        const Placement & at = placements[transform];
        const float c = std::cos(at.turn), s = std::sin(at.turn);
        const float rows[3][4] = { { c, 0, s, at.x }, { 0, 1, 0, at.y }, { -s, 0, c, at.z } };
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
        GrModelSetTransform(model, transform);
    }
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetSubmodelConstant(model, 3, GrMatConstGetId("TransferAmount"), transfer);
    GrModelSetFrustum(model);

    // Two frames (the compiled material is checked on its first use); the second is
    // read back before its present.
    const uint32_t background = 0xFF102030;
    std::vector<uint32_t> pixels(SCENE_WIDTH * SCENE_HEIGHT, 0x12345678);
    for (unsigned frame = 0; frame < 2; ++frame) {
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, background);
        GrDeviceDrawModels(device, 1, &model, 0);
        EXPECT_TRUE(GrDeviceFlush(device));
        if (frame)
            GrDeviceCaptureScreen(device, GR_FORMAT_ARGB8888, { SCENE_WIDTH, SCENE_HEIGHT }, pixels.data());
        GrDeviceEndFrame(device);
        DxTestPump();
    }
    screenshot::WriteBesideProgram(L"first-scene.bmp", pixels.data(), SCENE_WIDTH, SCENE_HEIGHT);
    unsigned drawn = 0;
    for (uint32_t pixel : pixels)
        drawn += (pixel & 0xFFFFFF) != (background & 0xFFFFFF);
    EXPECT_GT(drawn, 0u) << "pixels off the background";

    // Pixels whose whole 5 x 5 neighbourhood lies on one side of every edge (and of the
    // reference's own colour steps) are compared.
    unsigned compared = 0, wrong = 0;
    for (unsigned py = 0; py < SCENE_HEIGHT; ++py) {
        for (unsigned px = 0; px < SCENE_WIDTH; ++px) {
            Rgb expected = RgbOf(background);
            const bool covered = Reference(reference, px + 0.5f, py + 0.5f, &expected);
            bool band = false;
            for (int dy = -2; dy <= 2 && !band; ++dy) {
                for (int dx = -2; dx <= 2 && !band; ++dx) {
                    Rgb around = RgbOf(background);
                    band = Reference(reference, px + dx + 0.5f, py + dy + 0.5f, &around) != covered;
                    for (unsigned ch = 0; ch < 3 && !band; ++ch)
                        band = std::fabs(around.c[ch] - expected.c[ch]) > 0.05f;
                }
            }
            if (band)
                continue;
            ++compared;
            const Rgb got = RgbOf(pixels[SCENE_WIDTH * py + px]);
            bool matches = true;
            for (unsigned ch = 0; ch < 3; ++ch)
                matches &= std::fabs(std::round(got.c[ch] * 255) - std::round(expected.c[ch] * 255)) <= 3;
            if (!matches && ++wrong <= 10) {
                ADD_FAILURE() << "pixel " << px << ", " << py << ": " << std::hex << pixels[SCENE_WIDTH * py + px]
                              << std::dec << " for " << expected.c[0] * 255 << " " << expected.c[1] * 255 << " "
                              << expected.c[2] * 255;
            }
        }
    }
    EXPECT_EQ(0u, wrong) << "of " << compared;
    EXPECT_GT(compared, SCENE_WIDTH * SCENE_HEIGHT / 2);

    HandleClose((HHandle)model);
    HandleClose((HHandle)geosetA);
    HandleClose((HHandle)geosetB);
    HandleClose((HHandle)geosetC);
    HandleClose((HHandle)dynaset);
    GrMaterialDestroy(compiled);
    for (HGrMaterial material : staged)
        GrMaterialDestroy(material);
    for (HGrTexture texture : textures)
        GrTextureDestroy(texture);
    for (HGrLight light : lights)
        HandleClose((HHandle)light);
    GrDeviceDestroy(device);
    DxTestPump();
}
