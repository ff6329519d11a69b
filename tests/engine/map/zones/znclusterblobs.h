// The layout of ground cover's compiled materials: per blob the map's pixel program
// (lit like the terrain on maps of revision 3 on, only shaded on older ones) behind the
// generated vertex program of a still cluster or the stored swaying one, laid out by the
// material writer.
#pragma once
#include <cstdint>
#include <vector>
#include "engine/gr/dx9/dxshaderblob.h"
#include "engine/map/zones/znlocal.h"

// The shader texts beside the zones' code (src/engine/map/zones/shaders).
enum EClusterText : uint32_t {
    CLUSTER_TEXT_PS_LIT, CLUSTER_TEXT_VS_ANIMATED,                      // in EClusterProgram order
    CLUSTER_TEXT_PS_SHADED, CLUSTER_TEXT_VS_ANIMATED_STORED,
    CLUSTER_TEXTS
};

inline const char * ClusterTextName (uint32_t text) {
    static const char * const s_names[CLUSTER_TEXTS] = { "znclusterlit.psh", "znclusteranim.vsh", "zncluster.psh",
                                                         "znclusteranim_stored.vsh" };
    return s_names[text];
}

// The constants of the pass programs, c0 on.
inline std::vector<const char *> ClusterProgramConstants (uint32_t program) {
    if (program == CLUSTER_PROGRAM_PS)
        return { "lightDiffusePlusAmbient", "lightAmbient" };
    return { "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "znConst1",
             "znConst2", "znConst3", "znAfs" };
}

// One technique "high" (vs and ps 2.0) of one pass blended over the frame by its alpha:
// the light map (clamped) through the material's one transform, the atlas. A still cluster's vertex
// program is generated: the light map from set 1 under the transform, the atlas from
// set 0; a swaying one's is stored and reads the places in set 2.
inline std::vector<uint8_t> ClusterBlobBytes (uint32_t blob, const std::vector<uint32_t> tokens[CLUSTER_TEXTS]) {
    const bool     animated = blob >= CLUSTER_BLOB_ANIMATED;
    const bool     lit = (blob & 1) != 0;
    const uint32_t ADDRESS_U = 1, ADDRESS_V = 2, MAG = 5, MIN = 6, MIP = 7;
    const uint32_t SRCBLEND = 19, DESTBLEND = 20, ALPHABLENDENABLE = 27;
    const uint8_t  SORT_TRANSLUCENT = 7, FLAG_TRANSLUCENT = 0x80;
    dxtest::BlobDesc desc;
    desc.withGrmt = true;
    desc.grmt = { (uint8_t)(animated ? 3 : 2), 2, 1, SORT_TRANSLUCENT, FLAG_TRANSLUCENT, 0, {} };
    dxtest::ProgramDesc pixel;
    pixel.tokens = tokens[lit ? CLUSTER_TEXT_PS_LIT : CLUSTER_TEXT_PS_SHADED];
    if (lit)
        pixel.constants = { { "lightDiffusePlusAmbient", 0 | 1u << 16 }, { "lightAmbient", 1 | 1u << 16 } };
    desc.programs = { pixel };
    dxtest::PassDesc pass = {};
    pass.pixel = 0;
    pass.vertex = 0xFFFFFFFF;
    if (animated) {
        dxtest::ProgramDesc vertex;
        vertex.tokens = tokens[CLUSTER_TEXT_VS_ANIMATED_STORED];
        vertex.constants = { { "grWorldViewProj", 0 | 4u << 16 }, { "znConst1", 4 | 1u << 16 },
                             { "znConst2", 5 | 1u << 16 }, { "znConst3", 6 | 1u << 16 }, { "znAfs", 7 | 1u << 16 },
                             { "grTexTrans3", 8 | 3u << 16 } };
        desc.programs.push_back(vertex);
        pass.vertex = 1;
    }
    pass.rsBlock = { 1u << SRCBLEND | 1u << DESTBLEND | 1u << ALPHABLENDENABLE, 0, D3DBLEND_SRCALPHA,
                     D3DBLEND_INVSRCALPHA, TRUE };
    for (uint32_t layer = 0; layer < 2; ++layer) {
        const uint32_t address = layer == 0 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        desc.samplers.push_back({ layer, { 1u << ADDRESS_U | 1u << ADDRESS_V | 1u << MAG | 1u << MIN | 1u << MIP,
                                           address, address, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR } });
        pass.samplers.push_back(layer);
    }
    pass.coords = { animated ? 2u : 1u, 0 };
    pass.transforms = { 0, 0xFFFFFFFF };              // the caller maps it to transform 3
    desc.techniques.push_back({ "high", 0x200, 0x200, { pass } });
    return dxtest::AmatBlob(desc);
}
