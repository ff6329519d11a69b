// The layout of the built-in post-processing materials: per role its shader text, source
// textures and constants, laid out by the material writer around the role's program.
#pragma once
#include <cstdint>
#include <vector>
#include "engine/gr/dx9/dxshaderblob.h"
#include "engine/services/postproc/postproclocal.h"

struct PostProcBlobRole {
    const char * name;                  // shaders/<name>.psh
    uint32_t     textures;
    bool         blend;                 // drawn over the target with the program's alpha
    const char * constants[6];          // c0, c1, ... in order; null ends the list
};

inline const PostProcBlobRole * PostProcBlobRoles () {
    static const PostProcBlobRole s_roles[POSTPROC_BLOBS] = {
        { "bright", 1, false, { "ScreenDimsInv" } },
        { "blur_a", 1, false, { "BlurParams" } },
        { "blur_b", 1, false, { "BlurParams" } },
        { "motion", 1, true, { "MotionBlur", "ScreenDimsInv" } },
        { "copy", 1, false, { "ScreenDimsInv" } },
        { "combine_bloom", 2, false, { "BloomAmount", "ScreenDimsInv" } },
        { "combine_addsmooth", 2, false, { "BloomAmount", "ScreenDimsInv" } },
        { "combine_saturation", 2, false, { "BloomAmount", "PostProcSaturation", "ScreenDimsInv" } },
        { "combine_tint", 2, false,
          { "BloomAmount", "PostProcSaturation", "PostProcTintColor", "PostProcTintColorComp", "ScreenDimsInv" } },
        { "combine_distortion", 2, false,
          { "BloomAmount", "PostProcSaturation", "PostProcTintColor", "PostProcTintColorComp", "ScreenDimsInv",
            "DistortAFT" } },
    };
    return s_roles;
}

// One technique "high" (pixel shader 2.0, no vertex shader needed) of one pass: the
// generated vertex shader, whose coordinate n is the position input (object space,
// the unit quad over the target), one per source texture; each sampler clamped,
// bilinear, without mipmaps; blending on for the motion blur, off otherwise.
inline std::vector<uint8_t> PostProcBlobBytes (uint32_t role, const std::vector<uint32_t> & tokens) {
    const PostProcBlobRole & info = PostProcBlobRoles()[role];
    const uint32_t COORD_POSITION = 12;                  // kind 12, object space
    const uint32_t ADDRESS_U = 1, ADDRESS_V = 2, MAG = 5, MIN = 6, MIP = 7;
    const uint32_t SRCBLEND = 19, DESTBLEND = 20, ALPHABLENDENABLE = 27;
    dxtest::BlobDesc desc;
    desc.withGrmt = true;
    desc.grmt = { 0, (uint8_t)info.textures, 0, 0, 0, 0, {} };
    dxtest::ProgramDesc program;
    program.tokens = tokens;
    for (uint32_t reg = 0; reg < 6 && info.constants[reg]; ++reg)
        program.constants.push_back({ info.constants[reg], reg | 1u << 16 });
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
                                           D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
                                           D3DTEXF_NONE } });
        pass.samplers.push_back(layer);
        pass.coords.push_back(COORD_POSITION);
        pass.transforms.push_back(0xFFFFFFFF);
    }
    desc.techniques.push_back({ "high", 0x200, 0, { pass } });
    return dxtest::AmatBlob(desc);
}
