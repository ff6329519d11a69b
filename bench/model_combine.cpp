// Composites and impostors. An 8-part composite of about 20,000 vertices (each part a
// grid on a bone of its own, its edge welded to the next part's by seam points) merged
// by MdlCombine::Combine, against a memcpy of the parts' vertex bytes in the same run;
// and 2,000 impostor queries of one frame, against the 16.7 ms of a frame at 60 Hz
// (no device: the queries find no sheet, so no picture is rendered).
//   tools/winerun build/win64/bench/bench_model_combine.exe
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "benchtime.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/model_local.h"

namespace {

using namespace IModel;

const unsigned PARTS = 8, SIDE = 50;              // 50 x 50 vertices a part: 20,000 in all
const uint32_t FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | 0x100;
const unsigned VERTEX_BYTES = 36;

struct Part {
    std::vector<uint8_t>  vertices;
    std::vector<uint16_t> indices;
    std::vector<uint8_t>  seams;
    uint32_t              groups[1] = { 1 }, bones[1];
    Layer                 layer = {};
    LayeredMtl            mtl = {};
    Mesh                  mesh = {};
    const wchar_t *       texture = L"Skin.tga";
};

void MakePart (unsigned p, Part * part) {
    part->vertices.resize(SIDE * SIDE * VERTEX_BYTES);
    for (unsigned y = 0; y < SIDE; ++y) {
        for (unsigned x = 0; x < SIDE; ++x) {
            // One texture runs over all parts, so seam rows agree and weld.
            const float row = (float)(y + p * (SIDE - 1));
            const float v[9] = { (float)x, row, 0, 0, 0, 0, -1, x / (SIDE - 1.0f), row / (PARTS * (SIDE - 1)) };
            uint8_t * out = &part->vertices[(y * SIDE + x) * VERTEX_BYTES];
            memcpy(out, v, 12);
            memset(out + 12, 0, 4);
            memcpy(out + 16, v + 4, 20);
        }
    }
    for (unsigned y = 0; y + 1 < SIDE; ++y) {
        for (unsigned x = 0; x + 1 < SIDE; ++x) {
            const uint16_t a = (uint16_t)(y * SIDE + x);
            const uint16_t quad[6] = { a, (uint16_t)(a + 1), (uint16_t)(a + SIDE), (uint16_t)(a + 1),
                                       (uint16_t)(a + SIDE + 1), (uint16_t)(a + SIDE) };
            part->indices.insert(part->indices.end(), quad, quad + 6);
        }
    }
    // The first row meets the previous part's last row, the last row the next part's.
    for (unsigned row : { 0u, SIDE - 1 }) {
        const unsigned seamRow = row ? p + 1 : p;
        if (!seamRow || seamRow >= PARTS)
            continue;
        for (unsigned x = 0; x < SIDE; ++x) {
            const uint32_t entry[3] = { row * SIDE + x, seamRow, x };
            part->seams.insert(part->seams.end(), (const uint8_t *)entry, (const uint8_t *)entry + 12);
        }
    }
    part->bones[0] = p + 1;
    part->layer.texOp = 0;
    part->layer.texArg = 6;
    part->mtl.shaderCount = 1;
    Mesh & m = part->mesh;
    m.vertexCount = SIDE * SIDE;
    m.fvf = FVF;
    m.vertices = part->vertices.data();
    for (unsigned level = 0; level < MODEL_GEOSET_LEVELS; ++level) {
        m.indexCount[level] = (uint32_t)part->indices.size();
        m.indices[level] = part->indices.data();
    }
    m.groupCount = m.boneCount = 1;
    m.groups = part->groups;
    m.bones = part->bones;
    m.seamCount = (uint32_t)part->seams.size() / 12;
    m.seams = part->seams.data();
}

void FillGeometry (Part & part, CGeometry * g) {
    memset(&g->d, 0, sizeof(g->d));
    g->d.meshCount = 1;
    g->d.meshes = &part.mesh;
    g->d.layeredCount = g->d.layerCount = 1;
    g->d.layered = &part.mtl;
    g->d.layers = &part.layer;
    g->d.textureNames = { 1, &part.texture };
}

} // namespace

int main () {
    std::vector<Part> parts(PARTS);
    std::vector<CGeometry *> geometries;
    for (unsigned p = 0; p < PARTS; ++p) {
        MakePart(p, &parts[p]);
        geometries.push_back(new CGeometry(L"part"));
        FillGeometry(parts[p], geometries.back());
    }
    CSkeleton skeleton(L"rig");
    SkelData rig;
    memset(&rig, 0, sizeof(rig));
    std::vector<uint8_t> bones(16 * (PARTS + 1));
    std::vector<const uint8_t *> keys(PARTS + 1, bones.data());
    for (unsigned b = 1; b <= PARTS; ++b)
        bones[16 * b + 12] = 1;                       // every part's bone under the root
    rig.boneCount = PARTS + 1;
    rig.bones = bones.data();
    rig.boneKeys = { PARTS + 1, keys.data() };
    rig.impostorDistance = 3000;
    rig.cylinders[0] = { 40, 180, 0 };

    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    uint32_t written = 0;
    const double combine = BenchTime([&] {
        skeleton.m_blocks.Free();
        skeleton.d = rig;
        CGeometry target(L"");
        MdlCombine::Combine(&target, &skeleton, PARTS, geometries.data(), blits, nullptr);
        written = target.d.meshCount ? target.d.meshes[0].vertexCount : 0;
    }, 1.0);
    std::vector<uint8_t> copy(PARTS * SIDE * SIDE * VERTEX_BYTES);
    const double plain = BenchTime([&] {
        for (unsigned p = 0; p < PARTS; ++p)
            memcpy(copy.data() + p * parts[p].vertices.size(), parts[p].vertices.data(), parts[p].vertices.size());
    }, 0.25);
    printf("%u parts, %u vertices in, %u combined\n", PARTS, PARTS * SIDE * SIDE, written);
    printf("Combine              %8.3f ms\n", combine * 1e3);
    printf("memcpy of vertices   %8.3f ms\n", plain * 1e3);
    printf("Combine / memcpy     %8.1f\n", combine / plain);

    skeleton.m_blocks.Free();
    skeleton.d = rig;
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < 2000; ++i)
        ids.push_back(ImpostorCreate(geometries[0], &skeleton, { (float)(i % 50) * 40, (float)(i / 50) * 40, 0 },
            { 0, 1, 0 }, { 0, 0, -1 }, 0));
    int64_t clock = 0;
    const double queries = BenchTime([&] {
        clock += 1667;
        bool reported;
        for (uint32_t id : ids)
            ImpostorQuery(id, { -5000, 300, -100 }, 1000.0f * 1000.0f, clock, 0, &reported);
    }, 0.5);
    printf("2000 impostor queries %7.3f ms (a frame at 60 Hz: 16.667 ms)\n", queries * 1e3);
    for (uint32_t id : ids)
        ImpostorDestroy(id);
    for (CGeometry * g : geometries) {
        memset(&g->d, 0, sizeof(g->d));
        delete g;
    }
    skeleton.m_blocks.Free();
    memset(&skeleton.d, 0, sizeof(skeleton.d));
    return 0;
}
