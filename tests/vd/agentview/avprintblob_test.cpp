// The lit print material. The committed token streams are what Wine's assembler makes of
// the shader texts beside the footprints' code, and the committed blob is what the
// material writer makes of them; it passes the driver's checks. VD_WRITE_BLOBS=1 writes
// both afresh after a text or the layout changed.
#include <gtest/gtest.h>
#include <windows.h>
#include <d3dx9shader.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "engine/gr/dx9/dxshaderblob.h"
#include "support/shadertext.h"
#include "vd/agentview/avlocal.h"

namespace {

enum EPrintText : uint32_t { PRINT_TEXT_VS, PRINT_TEXT_PS, PRINT_TEXTS };
const char * const PRINT_TEXT_NAMES[PRINT_TEXTS] = { "print.vsh", "print.psh" };

const std::vector<uint32_t> s_committedPrintTokens[PRINT_TEXTS] = {
#include "vd/agentview/shaders/tokens.inc"
};

std::string PrintSourceFile (const std::string & name) {
    return dxtest::TestFile("../../../src/vd/agentview/" + name);
}

// One technique "high" (vs and ps 1.1) of one pass, drawn over the ground by the
// texture's alpha; a wrapping sampler on the print texture.
std::vector<uint8_t> PrintBlobBytes (const std::vector<uint32_t> & vertexTokens,
    const std::vector<uint32_t> & pixelTokens) {
    const uint32_t ADDRESS_U = 1, ADDRESS_V = 2, MAG = 5, MIN = 6, MIP = 7;
    const uint32_t SRCBLEND = 19, DESTBLEND = 20, ALPHABLENDENABLE = 27;
    const uint8_t  SORT_TRANSLUCENT = 7, FLAG_TRANSLUCENT = 0x80;
    dxtest::BlobDesc desc;
    desc.withGrmt = true;
    desc.grmt = { 0, 1, 0, SORT_TRANSLUCENT, FLAG_TRANSLUCENT, 0, {} };
    dxtest::ProgramDesc pixel;
    pixel.tokens = pixelTokens;
    dxtest::ProgramDesc vertex;
    vertex.tokens = vertexTokens;
    vertex.constants = { { "grWorldViewProj", 0 | 4u << 16 }, { "grWorld", 4 | 4u << 16 }, { "grView", 8 | 4u << 16 },
                         { "grLightDirDir0", 12 | 1u << 16 }, { "grHazeParams", 13 | 1u << 16 },
                         { "grHazeHeight", 14 | 1u << 16 } };
    desc.programs = { pixel, vertex };
    dxtest::PassDesc pass = {};
    pass.pixel = 0;
    pass.vertex = 1;
    pass.rsBlock = { 1u << SRCBLEND | 1u << DESTBLEND | 1u << ALPHABLENDENABLE, 0, D3DBLEND_SRCALPHA,
                     D3DBLEND_INVSRCALPHA, TRUE };
    desc.samplers.push_back({ 0, { 1u << ADDRESS_U | 1u << ADDRESS_V | 1u << MAG | 1u << MIN | 1u << MIP,
                                   D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
                                   D3DTEXF_LINEAR } });
    pass.samplers.push_back(0);
    pass.coords.push_back(0);
    pass.transforms.push_back(0xFFFFFFFF);
    desc.techniques.push_back({ "high", 0x101, 0x101, { pass } });
    return dxtest::AmatBlob(desc);
}

} // namespace

TEST(FootprintBlob, TextsAssembleToTheCommittedBlob) {
    using namespace shadertext;
    HMODULE d3dx = LoadLibraryW(L"d3dx9_43.dll");
    ASSERT_TRUE(d3dx);
    const auto assemble = (AssembleFn)(void *)GetProcAddress(d3dx, "D3DXAssembleShader");
    ASSERT_TRUE(assemble);
    const bool write = getenv("VD_WRITE_BLOBS") != nullptr;

    std::vector<uint32_t> tokens[PRINT_TEXTS];
    for (uint32_t text = 0; text < PRINT_TEXTS; ++text) {
        const std::string source = ReadText(PrintSourceFile(std::string("shaders/") + PRINT_TEXT_NAMES[text]));
        ASSERT_FALSE(source.empty()) << PRINT_TEXT_NAMES[text];
        std::string message;
        ASSERT_TRUE(Assemble(assemble, source, &tokens[text], &message)) << PRINT_TEXT_NAMES[text] << ": " << message;
        EXPECT_EQ(text == PRINT_TEXT_VS ? 0xFFFE0101u : 0xFFFF0101u, tokens[text][0]) << PRINT_TEXT_NAMES[text];
        if (!write) {
            EXPECT_EQ(s_committedPrintTokens[text], tokens[text]) << PRINT_TEXT_NAMES[text];
        }
    }
    FreeLibrary(d3dx);

    const std::vector<uint8_t> blob = PrintBlobBytes(tokens[PRINT_TEXT_VS], tokens[PRINT_TEXT_PS]);
    const uint8_t * chunk = blob.data() + 8 + 8 + 24;
    EXPECT_TRUE(DxShaderBinaryCheck(chunk, blob.size() - (chunk - blob.data())));
    if (!write) {
        unsigned words = 0;
        const uint32_t * builtIn = AvFootprintGetBlob(&words);
        ASSERT_EQ(blob.size(), words * 4);
        EXPECT_EQ(0, memcmp(blob.data(), builtIn, blob.size()));
        return;
    }
    FILE * file = fopen(PrintSourceFile("shaders/tokens.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// The token streams of the shader texts beside this file (print.vsh, print.psh), as\n"
                  "// Wine's assembler makes them. Written by FootprintBlob.TextsAssembleToTheCommittedBlob.\n");
    for (uint32_t text = 0; text < PRINT_TEXTS; ++text) {
        fprintf(file, "// %s\n{\n", PRINT_TEXT_NAMES[text]);
        WriteWords(file, tokens[text].data(), tokens[text].size());
        fprintf(file, "},\n");
    }
    fclose(file);
    file = fopen(PrintSourceFile("avfootprintblobdata.inc").c_str(), "w");
    ASSERT_TRUE(file);
    ASSERT_EQ(0u, blob.size() % 4);
    fprintf(file, "// The lit print material (\"AMAT\" data), little-endian words. Written by\n"
                  "// FootprintBlob.TextsAssembleToTheCommittedBlob from shaders/; do not edit.\n"
                  "const uint32_t PRINT_BLOB[] = {\n");
    WriteWords(file, (const uint32_t *)blob.data(), blob.size() / 4);
    fprintf(file, "};\n");
    fclose(file);
}
