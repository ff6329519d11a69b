// The built-in impostor material. The committed token streams are what Wine's assembler
// makes of the shader texts beside the model code, and the committed blob is what the
// material writer makes of them; it passes the driver's checks and its technique is
// the one a device of any shader quality takes. VD_WRITE_BLOBS=1 writes both afresh
// after a text or the layout changed.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "engine/gr/dx9/dxshaderblob.h"
#include "engine/model/mdlimpostor.h"
#include "support/shadertext.h"

namespace impostorblob {

enum EText : uint32_t { TEXT_VS, TEXT_PS, TEXTS };
const char * const TEXT_NAMES[TEXTS] = { "impostor.vsh", "impostor.psh" };

const std::vector<uint32_t> s_committedTokens[TEXTS] = {
#include "engine/model/shaders/impostor_tokens.inc"
};

std::string SourceFile (const std::string & name) {
    return dxtest::TestFile("../../../src/engine/model/" + name);
}

// One technique "medium" (vs and ps 1.1) of one pass: the picture on coordinate set 0
// through texture transform 0, clamped and filtered, drawn premultiplied over what lies
// behind (one, one minus the picture's alpha); translucent, sorted as translucent models.
std::vector<uint8_t> BlobBytes (const std::vector<uint32_t> & vertexTokens, const std::vector<uint32_t> & pixelTokens) {
    const uint32_t ADDRESS_U = 1, ADDRESS_V = 2, MAG = 5, MIN = 6, MIP = 7;
    const uint32_t SRCBLEND = 19, DESTBLEND = 20, ALPHABLENDENABLE = 27;
    const uint8_t  SORT_TRANSLUCENT_MODELS = 8, FLAG_TRANSLUCENT = 0x80;
    const uint32_t COORD_SET_0_THROUGH_MATRIX = 0x8000, PASS_TEX_TRANSFORMS = 0x800;
    dxtest::BlobDesc desc;
    desc.withGrmt = true;
    desc.grmt = { 1, 1, 1, SORT_TRANSLUCENT_MODELS, FLAG_TRANSLUCENT, 0, {} };
    dxtest::ProgramDesc pixel;
    pixel.tokens = pixelTokens;
    pixel.constants = { { "grHazeColor", 0 | 1u << 16 } };
    dxtest::ProgramDesc vertex;
    vertex.tokens = vertexTokens;
    vertex.constants = { { "grWorldViewProj", 0 | 4u << 16 }, { "grWorld", 4 | 3u << 16 },
                         { "grWorldView", 7 | 3u << 16 }, { "grTexTrans0", 10 | 2u << 16 },
                         { "grHazeParams", 12 | 1u << 16 }, { "grHazeHeight", 13 | 1u << 16 } };
    desc.programs = { pixel, vertex };
    dxtest::PassDesc pass = {};
    pass.pixel = 0;
    pass.vertex = 1;
    pass.flags = PASS_TEX_TRANSFORMS;
    pass.rsBlock = { 1u << SRCBLEND | 1u << DESTBLEND | 1u << ALPHABLENDENABLE, 0, D3DBLEND_ONE,
                     D3DBLEND_INVSRCALPHA, TRUE };
    desc.samplers.push_back({ 0, { 1u << ADDRESS_U | 1u << ADDRESS_V | 1u << MAG | 1u << MIN | 1u << MIP,
                                   D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
                                   D3DTEXF_NONE } });
    pass.samplers.push_back(0);
    pass.coords.push_back(COORD_SET_0_THROUGH_MATRIX);
    pass.transforms.push_back(0);
    desc.techniques.push_back({ "medium", 0x101, 0x101, { pass } });
    return dxtest::AmatBlob(desc);
}

} // namespace impostorblob

TEST(ImpostorBlob, TextsAssembleToTheCommittedBlob) {
    namespace ib = impostorblob;
    const bool write = getenv("VD_WRITE_BLOBS") != nullptr;
    std::vector<uint32_t> tokens[ib::TEXTS];
    std::string message;
    ASSERT_TRUE(shadertext::AssembleFiles(ib::SourceFile("shaders/"), ib::TEXT_NAMES, ib::TEXTS, tokens, &message))
        << message;
    for (uint32_t text = 0; text < ib::TEXTS; ++text) {
        EXPECT_EQ(text == ib::TEXT_VS ? 0xFFFE0101u : 0xFFFF0101u, tokens[text][0]) << ib::TEXT_NAMES[text];
        if (!write) {
            EXPECT_EQ(ib::s_committedTokens[text], tokens[text]) << ib::TEXT_NAMES[text];
        }
    }

    const std::vector<uint8_t> blob = ib::BlobBytes(tokens[ib::TEXT_VS], tokens[ib::TEXT_PS]);
    const uint8_t * chunk = blob.data() + 8 + 8 + 24;
    EXPECT_TRUE(DxShaderBinaryCheck(chunk, blob.size() - (chunk - blob.data())));
    // Every shader quality takes the one technique: the qualities below its letter take
    // the most modest that fits.
    for (uint32_t quality = 1; quality <= 3; ++quality) {
        bool badName = true;
        EXPECT_EQ(0u, DxShaderChooseTechnique(chunk, quality, 0x101, 0x101, &badName)) << quality;
        EXPECT_FALSE(badName);
    }
    if (!write) {
        unsigned words = 0;
        const uint32_t * builtIn = IModel::ImpostorGetBlob(&words);
        ASSERT_EQ(blob.size(), words * 4);
        EXPECT_EQ(0, memcmp(blob.data(), builtIn, blob.size()));
        return;
    }
    EXPECT_TRUE(shadertext::WriteTokenStreams(ib::SourceFile("shaders/impostor_tokens.inc"),
        "// The token streams of the impostor's shader texts beside this file (impostor.vsh,\n"
        "// impostor.psh), as Wine's assembler makes them. Written by\n"
        "// ImpostorBlob.TextsAssembleToTheCommittedBlob.\n", ib::TEXT_NAMES, tokens, ib::TEXTS));
    EXPECT_TRUE(shadertext::WriteWordArray(ib::SourceFile("mdlimpostorblobdata.inc"),
        "// The built-in impostor material (\"AMAT\" data), little-endian words. Written by\n"
        "// ImpostorBlob.TextsAssembleToTheCommittedBlob from shaders/; do not edit.\n", "IMPOSTOR_BLOB", blob));
}
