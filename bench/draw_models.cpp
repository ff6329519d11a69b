// Model drawing: GrDeviceDrawModels for 1,000 and 10,000 visible submodels (collection,
// the 17 sort lists, nearest depths and the draw batches in queue 2) against the 16 ms
// of a 60 Hz frame, on a driver that takes every queue and draws nothing. Then the
// sort lists of the same draw against std::sort of the same items by the same keys, in
// the same run. Prints milliseconds per frame and per sort, and the ratios.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>
#include "benchtime.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgmem.h"
#include "base/rtl/handle.h"

namespace {

const unsigned SUBMODELS  = 10;     // per model
const unsigned MATERIALS  = 6;
const double   FRAME_MS   = 16.0;

uint32_t TakeEverything (uint32_t, uint32_t, const void *) {
    return 0;
}

template <class T>
int Compare (T a, T b) {
    return a < b ? -1 : b < a;
}

// The keys of each sort kind, as the lists order them.
struct CKindLess {
    EGrSortKind          kind;
    const GrDrawDepths * depths;
    bool operator() (const GrSubmodel * a, const GrSubmodel * b) const {
        int order = 0;
        if (kind == GR_SORT_KIND_DEPTH)
            order = Compare(b->viewDistance, a->viewDistance);    // far first
        if (!order && kind == GR_SORT_KIND_GROUPED)
            order = Compare(depths->shader.Ptr()[a->shaderId], depths->shader.Ptr()[b->shaderId]);
        if (!order)
            order = Compare(a->shaderId, b->shaderId);
        if (!order && kind == GR_SORT_KIND_GROUPED)
            order = Compare(depths->textureSet.Ptr()[a->textureSetId], depths->textureSet.Ptr()[b->textureSetId]);
        if (!order)
            order = Compare(a->textureSetId, b->textureSetId);
        if (!order)
            order = Compare(a->frustumId, b->frustumId);
        return order < 0;
    }
};

} // namespace

int main () {
    HGrTexture textures[MATERIALS];
    HGrMaterial materials[MATERIALS];
    const uint32_t sortOrders[MATERIALS] = { 2, 3, 5, 9, 12, 13 };
    for (unsigned index = 0; index < MATERIALS; ++index) {
        void ** bits = ImgAlloc(GR_FORMAT_ARGB8888, { 4, 4 }, 1, nullptr);
        textures[index] = GrTextureCreate(bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
        const uint32_t ops[] = { 0 };
        materials[index] = GrMaterialCreate(1, &textures[index], ops, nullptr, nullptr, nullptr, 0,
                                            sortOrders[index]);
    }
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device) {
        printf("no device\n");
        return 1;
    }
    const float vertices[] = { 0, 0, 0, 1, 0, 0, 0, 1, 0 };
    const uint16_t indices[] = { 0, 1, 2 };
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0);

    // Models scattered in front of a perspective camera, each submodel with one of
    // the materials.
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 1000, 1, GR_PERSPECTIVE_FIT);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    std::mt19937 random(106);
    std::vector<HGrModel> models;
    for (unsigned index = 0; index < 10000 / SUBMODELS; ++index) {
        HGrGeoset geometry[SUBMODELS];
        HGrMaterial material[SUBMODELS];
        for (unsigned submodel = 0; submodel < SUBMODELS; ++submodel) {
            geometry[submodel] = geoset;
            material[submodel] = materials[random() % MATERIALS];
        }
        HGrModel model = GrModelCreate(SUBMODELS, geometry, material, nullptr, nullptr);
        const float z = 10.0f + (float)(random() % 4000) / 10;
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, { (float)(random() % 100) / 100 * z * 0.4f - 0.2f * z,
                                                   (float)(random() % 100) / 100 * z * 0.4f - 0.2f * z, z });
        IGrCombinerSetTransform(&IGrModelFromHandle(model)->m_combiner, 0, 0);
        GrModelSetFrustum(model);
        models.push_back(model);
    }

    for (unsigned count : { 100u, 1000u }) {
        const double frame = BenchTime([&] {
            GrDeviceDrawModels(device, count, models.data(), 0);
            GrDeviceFlush(device);
        });
        unsigned drawn = 0;
        for (const CGrSortList & list : IGrDrawGetState()->lists)
            drawn += list.Count();
        printf("GrDeviceDrawModels, %5u submodels (%5u drawn): %7.3f ms a frame, %5.1f%% of a %.0f ms frame\n",
            count * SUBMODELS, drawn, frame * 1e3, frame * 1e3 / FRAME_MS * 100, FRAME_MS);
    }

    // The lists of a draw of every model, shuffled, sorted again and again by the
    // lists' quicksort and by std::sort.
    GrDrawState * state = IGrDrawGetState();
    GrDeviceDrawModels(device, (uint32_t)models.size(), models.data(), 0);
    std::vector<std::vector<GrSubmodel *>> collected(GR_SORTS);
    for (unsigned order = 1; order < GR_SORTS; ++order) {
        const CGrSortList & list = state->lists[order];
        collected[order].assign(list.Ptr(), list.Ptr() + list.Count());
        std::shuffle(collected[order].begin(), collected[order].end(), random);
    }
    GrDeviceFlush(device);
    std::vector<GrSubmodel *> work;
    const double lists = BenchTime([&] {
        for (unsigned order = 1; order < GR_SORTS; ++order) {
            work = collected[order];
            IGrDrawSortList(IGrDrawGetSortKind(order), work.data(), (unsigned)work.size(), state->depths);
        }
    });
    const double standard = BenchTime([&] {
        for (unsigned order = 1; order < GR_SORTS; ++order) {
            work = collected[order];
            std::sort(work.begin(), work.end(), CKindLess{ IGrDrawGetSortKind(order), &state->depths });
        }
    });
    printf("sorting the 16 lists of 10000 submodels: sort lists %.3f ms, std::sort %.3f ms, ratio %.2f\n",
        lists * 1e3, standard * 1e3, lists / standard);

    for (HGrModel model : models)
        HandleClose((HHandle)model);
    HandleClose((HHandle)geoset);
    for (unsigned index = 0; index < MATERIALS; ++index) {
        GrMaterialDestroy(materials[index]);
        GrTextureDestroy(textures[index]);
    }
    GrDeviceDestroy(device);
    return 0;
}
