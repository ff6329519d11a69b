// The layout of the ground's compiled materials: per role its lit pass (the near or far
// chunk's pixel program behind a stored vertex program) and, for the shiny roles, the
// shine pass added over it, laid out by the material writer.
#pragma once
#include <cstdint>
#include <vector>
#include "engine/gr/dx9/dxshaderblob.h"
#include "engine/map/terrain/trntexlocal.h"

// The shader texts beside the terrain's code (src/engine/map/terrain/shaders).
enum ETexText : uint32_t {
    TEX_TEXT_PS_HIGH, TEX_TEXT_PS_LOW, TEX_TEXT_VS_SHINE_REDUCED, TEX_TEXT_PS_SHINE_REDUCED,
    TEX_TEXT_VS_SHINE_FULL, TEX_TEXT_PS_SHINE_FULL,                     // in ETexProgram order
    TEX_TEXT_PS_HIGH_ALTERNATE, TEX_TEXT_PS_LOW_ALTERNATE, TEX_TEXT_VS_HIGH, TEX_TEXT_VS_LOW,
    TEX_TEXTS,
    TEX_TEXT_NONE = TEX_TEXTS
};

inline const char * TexTextName (uint32_t text) {
    static const char * const s_names[TEX_TEXTS] = { "trnhi.psh", "trnlo.psh", "trnshinered.vsh", "trnshinered.psh",
                                                     "trnshinefull.vsh", "trnshinefull.psh", "trnhialt.psh",
                                                     "trnloalt.psh", "trnhi.vsh", "trnlo.vsh" };
    return s_names[text];
}

// The constants of the pass programs, c0 on.
inline std::vector<const char *> TexProgramConstants (uint32_t program) {
    switch (program) {
        case ITerrain::TEX_PROGRAM_PS_HIGH:
        case ITerrain::TEX_PROGRAM_PS_LOW:
            return { "lightDiffusePlusAmbient", "lightAmbient" };
        case ITerrain::TEX_PROGRAM_VS_SHINE_REDUCED:
        case ITerrain::TEX_PROGRAM_VS_SHINE_FULL:
            return { "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
                     "grWorldT1", "grWorldT2", "trnShinyHeight", "trnShinyStep", "grZhot", "trnShinyStrength",
                     "grCamera", "trnShinyScale", "trnConst0", "trnNScale" };
        default:
            return {};
    }
}

struct TexBlobRole {
    uint32_t pixelText;
    uint32_t vertexText;
    uint32_t textures;
    bool     high;                          // four coordinate sets, else one for every texture
    uint32_t shinePixel;                    // TEX_TEXT_NONE: no shine pass
    uint32_t shineVertex;
};

inline const TexBlobRole * TexBlobRoles () {
    using namespace ITerrain;
    static const TexBlobRole s_roles[TEX_BLOBS] = {
        { TEX_TEXT_PS_HIGH, TEX_TEXT_VS_HIGH, 4, true, TEX_TEXT_NONE, TEX_TEXT_NONE },
        { TEX_TEXT_PS_HIGH, TEX_TEXT_VS_HIGH, 6, true, TEX_TEXT_PS_SHINE_FULL, TEX_TEXT_VS_SHINE_FULL },
        { TEX_TEXT_PS_HIGH, TEX_TEXT_VS_HIGH, 5, true, TEX_TEXT_PS_SHINE_REDUCED, TEX_TEXT_VS_SHINE_REDUCED },
        { TEX_TEXT_PS_HIGH_ALTERNATE, TEX_TEXT_VS_HIGH, 4, true, TEX_TEXT_NONE, TEX_TEXT_NONE },
        { TEX_TEXT_PS_LOW, TEX_TEXT_VS_LOW, 2, false, TEX_TEXT_NONE, TEX_TEXT_NONE },
        { TEX_TEXT_PS_LOW, TEX_TEXT_VS_LOW, 4, false, TEX_TEXT_PS_SHINE_FULL, TEX_TEXT_VS_SHINE_FULL },
        { TEX_TEXT_PS_LOW, TEX_TEXT_VS_LOW, 3, false, TEX_TEXT_PS_SHINE_REDUCED, TEX_TEXT_VS_SHINE_REDUCED },
        { TEX_TEXT_PS_LOW_ALTERNATE, TEX_TEXT_VS_LOW, 2, false, TEX_TEXT_NONE, TEX_TEXT_NONE },
    };
    return s_roles;
}

// One technique "high" (vs and ps 2.0): the lit pass opaque with depth haze; the shine
// pass (the shine texture when full, then the cube map, the last texture) added over it
// with black haze.
inline std::vector<uint8_t> TexBlobBytes (uint32_t blob, const std::vector<uint32_t> tokens[TEX_TEXTS]) {
    const TexBlobRole & info = TexBlobRoles()[blob];
    const uint32_t ADDRESS_U = 1, ADDRESS_V = 2, MAG = 5, MIN = 6, MIP = 7;
    const uint32_t SRCBLEND = 19, DESTBLEND = 20, ALPHABLENDENABLE = 27;
    const uint32_t PASS_FOG_BLACK = 0x80;
    const bool     shine = info.shinePixel != TEX_TEXT_NONE;
    const uint32_t litTextures = info.high ? 4 : 2;
    dxtest::BlobDesc desc;
    desc.withGrmt = true;
    desc.grmt = { 0, (uint8_t)info.textures, 0, 0, 0, (uint16_t)(shine ? 1u << (info.textures - 1) : 0), {} };
    dxtest::ProgramDesc pixel;
    pixel.tokens = tokens[info.pixelText];
    pixel.constants = { { "lightDiffusePlusAmbient", 0 | 1u << 16 }, { "lightAmbient", 1 | 1u << 16 } };
    dxtest::ProgramDesc vertex;
    vertex.tokens = tokens[info.vertexText];
    vertex.constants = { { "grWorldViewProj", 0 | 4u << 16 }, { "grWorldView", 4 | 4u << 16 },
                         { "grHazeParams", 8 | 1u << 16 } };
    desc.programs = { pixel, vertex };
    for (uint32_t layer = 0; layer < info.textures; ++layer) {
        // The light map (the last lit texture) is clamped; the atlas, colour and shine wrap.
        const uint32_t address = layer == litTextures - 1 ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        desc.samplers.push_back({ layer, { 1u << ADDRESS_U | 1u << ADDRESS_V | 1u << MAG | 1u << MIN | 1u << MIP,
                                           address, address, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR } });
    }
    dxtest::PassDesc lit = {};
    lit.pixel = 0;
    lit.vertex = 1;
    lit.rsBlock = { 1u << ALPHABLENDENABLE, 0, FALSE };
    for (uint32_t layer = 0; layer < litTextures; ++layer) {
        lit.samplers.push_back(layer);
        lit.coords.push_back(info.high ? layer : 0);
        lit.transforms.push_back(0xFFFFFFFF);
    }
    dxtest::TechniqueDesc technique = { "high", 0x200, 0x200, { lit } };
    if (shine) {
        dxtest::ProgramDesc shinePixel;
        shinePixel.tokens = tokens[info.shinePixel];
        dxtest::ProgramDesc shineVertex;
        shineVertex.tokens = tokens[info.shineVertex];
        shineVertex.constants = { { "grWorldViewProj", 0 | 4u << 16 }, { "grWorld", 4 | 3u << 16 },
                                  { "trnShinyHeight", 7 | 1u << 16 }, { "trnShinyStep", 8 | 1u << 16 },
                                  { "trnShinyStrength", 10 | 1u << 16 }, { "grCameraPosition", 11 | 1u << 16 },
                                  { "trnShinyScale", 12 | 1u << 16 }, { "trnConst0", 13 | 1u << 16 },
                                  { "trnNScale", 14 | 1u << 16 } };
        desc.programs.push_back(shinePixel);
        desc.programs.push_back(shineVertex);
        dxtest::PassDesc added = {};
        added.pixel = 2;
        added.vertex = 3;
        added.rsBlock = { 1u << SRCBLEND | 1u << DESTBLEND | 1u << ALPHABLENDENABLE, 0, D3DBLEND_ONE, D3DBLEND_ONE,
                          TRUE };
        added.flags = PASS_FOG_BLACK;
        for (uint32_t layer = litTextures; layer < info.textures; ++layer) {
            added.samplers.push_back(layer);
            added.coords.push_back(0);
            added.transforms.push_back(0xFFFFFFFF);
        }
        technique.passes.push_back(added);
    }
    desc.techniques.push_back(technique);
    return dxtest::AmatBlob(desc);
}
