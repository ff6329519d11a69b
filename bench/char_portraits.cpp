// Character portraits: a frame of the select screen's 8 card portraits (each character
// drawn into a 128 x 128 render target of its own: a flush, the target, a depth clear,
// the draw, the default target and a flush again, as the cards do) against drawing the
// same 8 characters and card quads into one target in one pass, in the same run, on a
// driver that takes every queue and draws nothing. Prints milliseconds per frame and
// the ratio.
#include <cmath>
#include <cstdio>
#include <vector>
#include "benchtime.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgmem.h"

namespace {

const unsigned CARDS       = 8;
const unsigned PARTS       = 6;        // a body and its items
const unsigned TARGET_SIZE = 128;
const double   FRAME_MS    = 16.0;

uint32_t TakeEverything (uint32_t, uint32_t, const void *) {
    return 0;
}

// The portrait's camera: from above and in front of the eye point.
void PortraitView (const MathVec3 & eye) {
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, { eye.x, eye.y + 77.07708f, eye.z + 27.727728f }, eye, { 0, 0, -1 });
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const float w = 1000 * tanf(0.21055f / 2);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, { -w, -w, w, w }, 1000);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
}

} // namespace

int main () {
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device) {
        printf("no device\n");
        return 1;
    }
    void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, { 4, 4 }, 1, nullptr);
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    const uint32_t op = 7, stageFlags = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 384, 0);
    HGrMaterial quadMaterial = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, 448, 0);

    // Each character: a body and items, boxes standing on z = 0 and rising toward -z;
    // each card: a quad in its own square view.
    std::vector<HGrModel> characters, quads;
    std::vector<HGrTexture> targets;
    HGrGeoset box = GrBuildBox({ -8, -6, -70 }, { 8, 6, 0 });
    for (unsigned card = 0; card < CARDS; ++card) {
        HGrGeoset geosets[PARTS];
        HGrMaterial materials[PARTS];
        for (unsigned part = 0; part < PARTS; ++part) {
            geosets[part] = box;
            materials[part] = material;
        }
        characters.push_back(GrModelCreate(PARTS, geosets, materials, nullptr, nullptr));
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, { -1, -1, 1, 1 }, 1);
        // On the far plane of its square view, behind the character, as the cards lay it.
        HGrModel quad = GrBuildRectModel(-1, -1, 1, 1, 1, 0, quadMaterial);
        GrModelSetTransform(quad, 0);
        GrModelSetFrustum(quad);
        quads.push_back(quad);
        targets.push_back(GrTextureCreateRenderTarget({ TARGET_SIZE, TARGET_SIZE }, false));
    }

    std::vector<HGrModel> list;
    const double portraits = BenchTime([&] {
        for (unsigned card = 0; card < CARDS; ++card) {
            PortraitView({ 0, 0, -62 });
            list.assign(1, characters[card]);
            GrModelSetFrustumArray(1, list.data());
            list.push_back(quads[card]);
            GrDeviceFlush(device);
            GrDeviceSetRenderTarget(device, targets[card], true);
            GrDeviceClear(device, GR_CLEAR_DEPTH, 0);
            GrDeviceDrawModels(device, (uint32_t)list.size(), list.data(), 0);
            GrDeviceSetRenderTarget(device, nullptr, true);
            GrDeviceFlush(device);
        }
    });
    const double onePass = BenchTime([&] {
        PortraitView({ 0, 0, -62 });
        GrModelSetFrustumArray((uint32_t)characters.size(), characters.data());
        list = characters;
        list.insert(list.end(), quads.begin(), quads.end());
        GrDeviceFlush(device);
        GrDeviceSetRenderTarget(device, targets[0], true);
        GrDeviceClear(device, GR_CLEAR_DEPTH, 0);
        GrDeviceDrawModels(device, (uint32_t)list.size(), list.data(), 0);
        GrDeviceSetRenderTarget(device, nullptr, true);
        GrDeviceFlush(device);
    });
    printf("%u portraits of %u submodels, each in a target of its own: %7.3f ms a frame, %5.1f%% of a %.0f ms frame\n",
        CARDS, PARTS, portraits * 1e3, portraits * 1e3 / FRAME_MS * 100, FRAME_MS);
    printf("the same models in one target in one pass:      %7.3f ms; ratio %.2f\n", onePass * 1e3,
        portraits / onePass);

    for (unsigned card = 0; card < CARDS; ++card) {
        HandleClose((HHandle)characters[card]);
        HandleClose((HHandle)quads[card]);
        GrTextureDestroy(targets[card]);
    }
    HandleClose((HHandle)box);
    GrMaterialDestroy(material);
    GrMaterialDestroy(quadMaterial);
    GrTextureDestroy(texture);
    GrDeviceDestroy(device);
    return 0;
}
