// The layout of the water's built-in materials: per technique its pixel program, the
// shared vertex program, its textures and constants, laid out by the material writer.
#pragma once
#include <cstdint>
#include <vector>
#include "engine/gr/dx9/dxshaderblob.h"
#include "engine/map/mapwaterlocal.h"

// The shader texts beside the water's code (src/engine/map/shaders), in token order.
enum EWaterText : uint32_t {
    WATER_TEXT_VS,
    WATER_TEXT_PS0,                         // one per technique
    WATER_TEXTS = WATER_TEXT_PS0 + MAP_WATER_TECHNIQUES
};

inline const char * WaterTextName (uint32_t text) {
    static const char * const s_names[WATER_TEXTS] = { "water.vsh", "water0.psh", "water1.psh", "water2.psh",
                                                       "water3.psh", "water4.psh" };
    return s_names[text];
}

struct WaterBlobRole {
    uint32_t     textures;
    uint32_t     clamped;                   // bit n: layer n is clamped (reflection, fresnel)
    const char * constants[5];              // of the pixel program, c0 on; null ends the list
};

inline const WaterBlobRole * WaterBlobRoles () {
    static const WaterBlobRole s_roles[MAP_WATER_BLOBS] = {
        { 1, 0x0, { "grModelColor" } },
        { 4, 0x1, { "grModelColor" } },
        { 4, 0x2, { "grModelColor" } },
        { 4, 0x6, { "grModelColor", "waterAbsorption", "waterPattern", "waterFresnel" } },
        { 5, 0x6, { "grModelColor", "waterAbsorption", "waterPattern", "waterFresnel", "waterSpecularColor" } },
    };
    return s_roles;
}

// The vertex program's constants: name, first register | count << 16.
inline std::vector<std::pair<const char *, uint32_t>> WaterVertexConstants () {
    return { { "grWorldViewProj", 0 | 4u << 16 }, { "grWorld", 4 | 4u << 16 }, { "grTexTrans0", 8 | 4u << 16 },
             { "grTexTrans2", 12 | 4u << 16 }, { "grTexTrans3", 16 | 4u << 16 }, { "grCameraPosition", 21 | 1u << 16 },
             { "grTexTrans4", 22 | 4u << 16 }, { "grWorldView", 26 | 4u << 16 }, { "grHazeParams", 30 | 1u << 16 } };
}

// One technique "high" (vs and ps 2.0) of one pass drawn over the scene with the
// program's alpha: the five texture coordinates of the vertex program, each with its
// texture transform (stages 0-4); wrapping samplers, clamped where the role says.
inline std::vector<uint8_t> WaterBlobBytes (uint32_t role, const std::vector<uint32_t> & vertexTokens,
    const std::vector<uint32_t> & pixelTokens) {
    const WaterBlobRole & info = WaterBlobRoles()[role];
    const uint32_t COORD_POSITION = 12;
    const uint32_t ADDRESS_U = 1, ADDRESS_V = 2, MAG = 5, MIN = 6, MIP = 7;
    const uint32_t SRCBLEND = 19, DESTBLEND = 20, ALPHABLENDENABLE = 27;
    const uint8_t  SORT_TRANSLUCENT = 7, FLAG_TRANSLUCENT = 0x80;
    dxtest::BlobDesc desc;
    desc.withGrmt = true;
    desc.grmt = { 0, (uint8_t)info.textures, MAP_WATER_STAGE_STRENGTH + 1, SORT_TRANSLUCENT, FLAG_TRANSLUCENT, 0, {} };
    dxtest::ProgramDesc pixel;
    pixel.tokens = pixelTokens;
    for (uint32_t reg = 0; reg < 5 && info.constants[reg]; ++reg)
        pixel.constants.push_back({ info.constants[reg], reg | 1u << 16 });
    dxtest::ProgramDesc vertex;
    vertex.tokens = vertexTokens;
    vertex.constants = WaterVertexConstants();
    desc.programs = { pixel, vertex };
    dxtest::PassDesc pass = {};
    pass.pixel = 0;
    pass.vertex = 1;
    pass.rsBlock = { 1u << SRCBLEND | 1u << DESTBLEND | 1u << ALPHABLENDENABLE, 0, D3DBLEND_SRCALPHA,
                     D3DBLEND_INVSRCALPHA, TRUE };
    for (uint32_t layer = 0; layer < info.textures; ++layer) {
        const uint32_t address = info.clamped >> layer & 1 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        desc.samplers.push_back({ layer, { 1u << ADDRESS_U | 1u << ADDRESS_V | 1u << MAG | 1u << MIN | 1u << MIP,
                                           address, address, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR } });
        pass.samplers.push_back(layer);
    }
    for (uint32_t stage = 0; stage <= MAP_WATER_STAGE_STRENGTH; ++stage) {
        pass.coords.push_back(COORD_POSITION);
        pass.transforms.push_back(stage);
    }
    desc.techniques.push_back({ "high", 0x200, 0x200, { pass } });
    return dxtest::AmatBlob(desc);
}
