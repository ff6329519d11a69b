// Frame render cache: 3000 frames with two content layers each (a background and a
// layer under the frame's own clip), drawn on a device whose driver accepts and drops
// every record. Times one render that only replays the cache, and one that rebuilds
// the drawing order and command list first, against a plain depth-first walk that
// gathers the same models into one array and draws them in one call. Prints
// microseconds per render and the ratios.
#include <cstdint>
#include <cstdio>
#include <vector>
#include "benchtime.h"
#include "engine/frame/frame_local.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtex.h"

namespace {

const unsigned PANELS = 30;
const unsigned ITEMS  = 99;     // per panel: 30 + 30 x 99 = 3000 frames

HGrMaterial s_material;

uint32_t DropAll (uint32_t, uint32_t, const void *) {
    return 0;
}

uint32_t DrawProc (const FrameMsgHdr & hdr, void * data, void *) {
    if (hdr.msgId != FRAME_MSG_RENDER)
        return 0;
    const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
    for (unsigned layer : { 0u, 4u }) {
        if (!(render.layers & 1u << layer))
            continue;
        HGrModel model = FrameModelCreateQuad(render.client, { 0, 0 }, { 1, 1 }, s_material);
        FrameContentAppendModels(FrameFromId(hdr.frameId), layer, 1, &model, true);
    }
    return 0;
}

void Gather (Frame * frame, std::vector<HGrModel> * models) {
    TArray<HGrModel> layer;
    for (unsigned index = 0; index < FRAME_CONTENT_LAYERS; ++index) {
        if (!FrameContentCollectLayer(frame, index, &layer))
            break;
    }
    models->insert(models->end(), layer.Ptr(), layer.Ptr() + layer.Count());
    for (Frame * child = FrameRelationGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
         child = FrameRelationGet(frame, FRAME_REL_CHILD_NEXT, child))
        Gather(child, models);
}

} // namespace

int main () {
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, DropAll);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device) {
        printf("no device\n");
        return 1;
    }
    uint32_t texels[16] = {};
    void * bits[1] = { texels };
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, 0);
    const uint32_t op = 7;
    s_material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0x3E0, 10);

    FrameSetScreenSize(1920, 1080);
    Frame * root = FrameRootCreate();
    for (unsigned p = 0; p < PANELS; ++p) {
        const FrameId panel = FrameCreate(0, FRAME_STYLE_CLIP_CHILDREN, p + 1, DrawProc, nullptr, nullptr);
        FrameSetRect(panel, { (float)(p % 6) * 310 + 10, (float)(p / 6) * 210 + 10 }, { 300, 200 });
        for (unsigned i = 0; i < ITEMS; ++i) {
            const FrameId item = FrameCreate(panel, 0, i + 1, DrawProc, nullptr, nullptr);
            FrameSetRect(item, { (float)(i % 11) * 27, (float)(i / 11) * 22 }, { 25, 20 });
        }
    }
    FrameLayoutUpdate();
    FrameContentTick(0);
    FrameCacheRender(0);
    GrDeviceFlush(device);

    const double replay = BenchTime([&] {
        FrameCacheRender(0.016f);
        GrDeviceFlush(device);
    });
    const double rebuild = BenchTime([&] {
        FrameCacheInvalidateOrder();
        FrameCacheRender(0.016f);
        GrDeviceFlush(device);
    });
    std::vector<HGrModel> models;
    const double walk = BenchTime([&] {
        models.clear();
        Gather(root, &models);
        GrDeviceDrawModels(device, (uint32_t)models.size(), models.data(), 0);
        GrDeviceFlush(device);
    });
    printf("frames %u, models %u\n", PANELS * (ITEMS + 1), (unsigned)models.size());
    printf("replay     %9.1f us  (%.2f x walk)\n", replay * 1e6, replay / walk);
    printf("rebuild    %9.1f us  (%.2f x walk)\n", rebuild * 1e6, rebuild / walk);
    printf("plain walk %9.1f us\n", walk * 1e6);

    FrameRootDestroy();
    GrMaterialDestroy(s_material);
    GrTextureDestroy(texture);
    FrameModelCacheClear();
    GrDeviceDestroy(device);
    return 0;
}
