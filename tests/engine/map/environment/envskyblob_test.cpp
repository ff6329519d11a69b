// The sky's programs and stored materials. The committed token streams are what Wine's
// assembler makes of the shader texts beside the sky's code, and the committed programs
// and blobs are what the material writer makes of those streams; every blob passes the
// driver's checks. VD_WRITE_BLOBS=1 writes both afresh after a text or the layout
// changed.
#include <gtest/gtest.h>
#include <windows.h>
#include <d3dx9shader.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "envskyblobs.h"
#include "support/shadertext.h"

using namespace shadertext;

namespace {

const std::vector<uint32_t> s_committedTokens[SKY_TEXTS] = {
#include "engine/map/environment/shaders/tokens.inc"
};

std::string SourceFile (const std::string & name) {
    return dxtest::TestFile("../../../../src/engine/map/environment/" + name);
}

void WriteCode (FILE * file, const char * prefix, uint32_t index, const std::vector<uint32_t> & words) {
    fprintf(file, "const uint32_t %s_%u[] = {\n", prefix, index);
    WriteWords(file, words.data(), words.size());
    fprintf(file, "};\n");
}

} // namespace

TEST(EnvSkyBlobs, TextsAssembleToTheCommittedBlobs) {
    HMODULE d3dx = LoadLibraryW(L"d3dx9_43.dll");
    ASSERT_TRUE(d3dx);
    const auto assemble = (AssembleFn)(void *)GetProcAddress(d3dx, "D3DXAssembleShader");
    ASSERT_TRUE(assemble);
    const bool write = getenv("VD_WRITE_BLOBS") != nullptr;

    std::vector<uint32_t> tokens[SKY_TEXTS];
    for (uint32_t text = 0; text < SKY_TEXTS; ++text) {
        const std::string source = ReadText(SourceFile(std::string("shaders/") + SkyTextName(text)));
        ASSERT_FALSE(source.empty()) << SkyTextName(text);
        std::string message;
        ASSERT_TRUE(Assemble(assemble, source, &tokens[text], &message)) << SkyTextName(text) << ": " << message;
        EXPECT_EQ(text >= SKY_TEXT_VS_B ? 0xFFFE0101u : 0xFFFF0101u, tokens[text][0]) << SkyTextName(text);
        if (!write) {
            EXPECT_EQ(s_committedTokens[text], tokens[text]) << SkyTextName(text);
        }
    }
    FreeLibrary(d3dx);

    std::vector<uint8_t> blobs[ENV_SKY_BLOBS];
    for (uint32_t blob = 0; blob < ENV_SKY_BLOBS; ++blob) {
        const SkyBlobRole & role = SkyBlobRoles()[blob];
        blobs[blob] = SkyBlobBytes(blob, tokens[role.vertexText], tokens[role.pixelText]);
        if (!write) {
            const EnvSkyCode & builtIn = IEnvSkyGetBlob(blob);
            ASSERT_EQ(blobs[blob].size(), builtIn.words * 4) << blob;
            EXPECT_EQ(0, memcmp(blobs[blob].data(), builtIn.tokens, blobs[blob].size())) << blob;
        }
        const uint8_t * chunk = blobs[blob].data() + 8 + 8 + 24;
        EXPECT_TRUE(DxShaderBinaryCheck(chunk, blobs[blob].size() - (chunk - blobs[blob].data()))) << blob;
    }
    for (uint32_t program = 0; program < ENV_SKY_PIXEL_PROGRAMS && !write; ++program) {
        const EnvSkyCode & code = IEnvSkyGetPixelProgram(program);
        EXPECT_EQ(tokens[SKY_TEXT_PS_A1 + program], std::vector<uint32_t>(code.tokens, code.tokens + code.words));
    }
    for (uint32_t program = 0; program < ENV_SKY_VERTEX_PROGRAMS && !write; ++program) {
        const EnvSkyCode & code = IEnvSkyGetVertexProgram(program);
        EXPECT_EQ(tokens[SKY_TEXT_VS_B + program], std::vector<uint32_t>(code.tokens, code.tokens + code.words));
    }

    if (!write)
        return;
    FILE * file = fopen(SourceFile("shaders/tokens.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// The token streams of the shader texts beside this file, in the order of EEnvSkyText,\n"
                  "// as Wine's assembler makes them. Written by EnvSkyBlobs.TextsAssembleToTheCommittedBlobs.\n");
    for (uint32_t text = 0; text < SKY_TEXTS; ++text) {
        fprintf(file, "// %s\n{\n", SkyTextName(text));
        WriteWords(file, tokens[text].data(), tokens[text].size());
        fprintf(file, "},\n");
    }
    fclose(file);
    file = fopen(SourceFile("envskyblobdata.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// The sky's pass programs and stored materials (\"AMAT\" data), little-endian words.\n"
                  "// Written by EnvSkyBlobs.TextsAssembleToTheCommittedBlobs from shaders/; do not edit.\n");
    for (uint32_t text = 0; text < SKY_TEXT_VS_B_STORED; ++text)
        WriteCode(file, "PROGRAM", text, tokens[text]);
    for (uint32_t blob = 0; blob < ENV_SKY_BLOBS; ++blob) {
        ASSERT_EQ(0u, blobs[blob].size() % 4);
        WriteCode(file, "BLOB", blob, std::vector<uint32_t>((const uint32_t *)blobs[blob].data(),
            (const uint32_t *)(blobs[blob].data() + blobs[blob].size())));
    }
    const auto table = [&] (const char * type, const char * count, const char * prefix, uint32_t first, uint32_t n) {
        fprintf(file, "const EnvSkyCode %s[%s] = {\n", type, count);
        for (uint32_t i = first; i < first + n; ++i)
            fprintf(file, "    { ARRSIZE(%s_%u), %s_%u },\n", prefix, i, prefix, i);
        fprintf(file, "};\n");
    };
    table("s_pixelPrograms", "ENV_SKY_PIXEL_PROGRAMS", "PROGRAM", SKY_TEXT_PS_A1, ENV_SKY_PIXEL_PROGRAMS);
    table("s_vertexPrograms", "ENV_SKY_VERTEX_PROGRAMS", "PROGRAM", SKY_TEXT_VS_B, ENV_SKY_VERTEX_PROGRAMS);
    table("s_blobs", "ENV_SKY_BLOBS", "BLOB", 0, ENV_SKY_BLOBS);
    fclose(file);
}
