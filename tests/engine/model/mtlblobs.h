// The layout of the model materials' built-in pixel-program materials: per blob its
// shader text, texture count and whether it blends by its alpha, laid out by the
// material writer around the program; and the model pixel program's text.
#pragma once
#include <cstdint>
#include <vector>
#include "engine/gr/dx9/dxshaderblob.h"
#include "engine/model/mdlmtl_local.h"

struct MtlBlobRole {
    const char * name;                  // shaders/<name>.psh
    uint32_t     textures;
    bool         blend;                 // translucent: blended by the program's alpha
};

inline const MtlBlobRole * MtlBlobRoles () {
    static const MtlBlobRole s_roles[IModel::MDL_BLOBS] = {
        { "psa0", 2, false }, { "psa1", 2, false }, { "psb0", 2, true }, { "psb1", 2, true }, { "psc1", 3, true },
    };
    return s_roles;
}
const char * const MTL_MODEL_PROGRAM_TEXT = "model";

// One technique "high" (pixel shader 1.1 over the generated vertex shader) of one pass:
// every texture on the mesh's coordinate set 0, wrapped and filtered; translucent forms
// blend by the program's alpha and read the model colour from c0.
inline std::vector<uint8_t> MtlBlobBytes (uint32_t blob, const std::vector<uint32_t> & tokens) {
    const MtlBlobRole & info = MtlBlobRoles()[blob];
    const uint32_t COORD_SET_0 = 0;
    const uint32_t ADDRESS_U = 1, ADDRESS_V = 2, MAG = 5, MIN = 6, MIP = 7;
    const uint32_t SRCBLEND = 19, DESTBLEND = 20, ALPHABLENDENABLE = 27;
    const uint8_t  SORT_OPAQUE = 2, SORT_TRANSLUCENT = 7, FLAG_TRANSLUCENT = 0x80;
    dxtest::BlobDesc desc;
    desc.withGrmt = true;
    desc.grmt = { 1, (uint8_t)info.textures, 0, info.blend ? SORT_TRANSLUCENT : SORT_OPAQUE,
                  (uint16_t)(info.blend ? FLAG_TRANSLUCENT : 0), 0, {} };
    dxtest::ProgramDesc program;
    program.tokens = tokens;
    if (info.blend)
        program.constants.push_back({ "grModelColor", 0 | 1u << 16 });
    desc.programs.push_back(program);
    dxtest::PassDesc pass = {};
    pass.pixel = 0;
    pass.vertex = 0xFFFFFFFF;
    if (info.blend)
        pass.rsBlock = { 1u << SRCBLEND | 1u << DESTBLEND | 1u << ALPHABLENDENABLE, 0, D3DBLEND_SRCALPHA,
                         D3DBLEND_INVSRCALPHA, TRUE };
    else
        pass.rsBlock = { 1u << ALPHABLENDENABLE, 0, FALSE };
    for (uint32_t layer = 0; layer < info.textures; ++layer) {
        desc.samplers.push_back({ layer, { 1u << ADDRESS_U | 1u << ADDRESS_V | 1u << MAG | 1u << MIN | 1u << MIP,
                                           D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
                                           D3DTEXF_LINEAR } });
        pass.samplers.push_back(layer);
        pass.coords.push_back(COORD_SET_0);
        pass.transforms.push_back(0xFFFFFFFF);
    }
    desc.techniques.push_back({ "high", 0x101, 0, { pass } });
    return dxtest::AmatBlob(desc);
}
