// The layout of the sky's stored compiled materials: per dome and layer count its
// pixel program, the dome's vertex program, its textures and constants, laid out by the
// material writer.
#pragma once
#include <cstdint>
#include <vector>
#include "engine/gr/dx9/dxshaderblob.h"
#include "engine/map/environment/envlocal.h"

// The shader texts beside the sky's code (src/engine/map/environment/shaders).
enum EEnvSkyText : uint32_t {
    SKY_TEXT_PS_A1, SKY_TEXT_PS_A2, SKY_TEXT_PS_B1, SKY_TEXT_PS_B2,     // in EEnvSkyPixelProgram order
    SKY_TEXT_VS_B, SKY_TEXT_VS_A,                                       // in EEnvSkyVertexProgram order
    SKY_TEXT_VS_B_STORED, SKY_TEXT_VS_A_STORED,
    SKY_TEXTS
};

inline const char * SkyTextName (uint32_t text) {
    static const char * const s_names[SKY_TEXTS] = { "skya1.psh", "skya2.psh", "skyb1.psh", "skyb2.psh", "skyb.vsh",
                                                     "skya.vsh", "skyb_stored.vsh", "skya_stored.vsh" };
    return s_names[text];
}

struct SkyBlobRole {
    uint32_t pixelText;
    uint32_t vertexText;
    uint32_t textures;
    uint32_t clamped;                       // bit n: layer n is clamped (the ramps, in v)
    bool     dome;                          // the second dome: over the first by its alpha
};

inline const SkyBlobRole * SkyBlobRoles () {
    static const SkyBlobRole s_roles[ENV_SKY_BLOBS] = {
        { SKY_TEXT_PS_A1, SKY_TEXT_VS_A_STORED, 2, 0x1, false },
        { SKY_TEXT_PS_A2, SKY_TEXT_VS_A_STORED, 4, 0x5, false },
        { SKY_TEXT_PS_B1, SKY_TEXT_VS_B_STORED, 1, 0x0, true },
        { SKY_TEXT_PS_B2, SKY_TEXT_VS_B_STORED, 2, 0x0, true },
    };
    return s_roles;
}

// One technique "high" (vs and ps 1.1) of one pass, the vertex program making every
// texture coordinate itself: dome A opaque, dome B blended over it by its alpha.
inline std::vector<uint8_t> SkyBlobBytes (uint32_t blob, const std::vector<uint32_t> & vertexTokens,
    const std::vector<uint32_t> & pixelTokens) {
    const SkyBlobRole & info = SkyBlobRoles()[blob];
    const uint32_t ADDRESS_U = 1, ADDRESS_V = 2, MAG = 5, MIN = 6, MIP = 7;
    const uint32_t SRCBLEND = 19, DESTBLEND = 20, ALPHABLENDENABLE = 27;
    const uint8_t  SORT_SKY = 3, SORT_TRANSLUCENT = 7, FLAG_TRANSLUCENT = 0x80;
    dxtest::BlobDesc desc;
    desc.withGrmt = true;
    desc.grmt = { 0, (uint8_t)info.textures, 0, info.dome ? SORT_TRANSLUCENT : SORT_SKY,
                  (uint16_t)(info.dome ? FLAG_TRANSLUCENT : 0), 0, {} };
    dxtest::ProgramDesc pixel;
    pixel.tokens = pixelTokens;
    if (info.textures == 4 || (info.dome && info.textures == 2))
        pixel.constants.push_back({ "skyBlendWeights0", 7 | 1u << 16 });
    dxtest::ProgramDesc vertex;
    vertex.tokens = vertexTokens;
    vertex.constants = { { "grWorldViewProj", 0 | 4u << 16 }, { "skyHazeScale", 5 | 1u << 16 } };
    if (info.dome) {
        vertex.constants.push_back({ "skyCloudScroll2", 6 | 1u << 16 });
        vertex.constants.push_back({ "grHazeColor", 7 | 1u << 16 });
    }
    else {
        vertex.constants.push_back({ "skyCloudScroll1", 4 | 1u << 16 });
    }
    desc.programs = { pixel, vertex };
    dxtest::PassDesc pass = {};
    pass.pixel = 0;
    pass.vertex = 1;
    if (info.dome)
        pass.rsBlock = { 1u << SRCBLEND | 1u << DESTBLEND | 1u << ALPHABLENDENABLE, 0, D3DBLEND_SRCALPHA,
                         D3DBLEND_INVSRCALPHA, TRUE };
    else
        pass.rsBlock = { 1u << ALPHABLENDENABLE, 0, FALSE };
    for (uint32_t layer = 0; layer < info.textures; ++layer) {
        const uint32_t v = info.clamped >> layer & 1 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        desc.samplers.push_back({ layer, { 1u << ADDRESS_U | 1u << ADDRESS_V | 1u << MAG | 1u << MIN | 1u << MIP,
                                           D3DTADDRESS_WRAP, v, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR } });
        pass.samplers.push_back(layer);
        pass.coords.push_back(0);
        pass.transforms.push_back(0xFFFFFFFF);
    }
    desc.techniques.push_back({ "high", 0x101, 0x101, { pass } });
    return dxtest::AmatBlob(desc);
}
