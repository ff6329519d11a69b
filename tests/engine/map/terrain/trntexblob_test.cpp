// The ground's programs and compiled materials. The committed token streams are what
// Wine's assembler makes of the shader texts beside the terrain's code, and the
// committed programs and blobs are what the material writer makes of those streams;
// every blob passes the driver's checks. VD_WRITE_BLOBS=1 writes both afresh after a
// text or the layout changed.
#include <gtest/gtest.h>
#include <windows.h>
#include <d3dx9shader.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "trntexblobs.h"
#include "support/shadertext.h"

using namespace shadertext;
using namespace ITerrain;

namespace {

const std::vector<uint32_t> s_committedTokens[TEX_TEXTS] = {
#include "engine/map/terrain/shaders/tokens.inc"
};

std::string SourceFile (const std::string & name) {
    return dxtest::TestFile("../../../../src/engine/map/terrain/" + name);
}

void WriteCode (FILE * file, const char * prefix, uint32_t index, const std::vector<uint32_t> & words) {
    fprintf(file, "const uint32_t %s_%u[] = {\n", prefix, index);
    WriteWords(file, words.data(), words.size());
    fprintf(file, "};\n");
}

bool IsVertexText (uint32_t text) {
    return strstr(TexTextName(text), ".vsh") != nullptr;
}

} // namespace

TEST(TerrainTexBlobs, TextsAssembleToTheCommittedBlobs) {
    HMODULE d3dx = LoadLibraryW(L"d3dx9_43.dll");
    ASSERT_TRUE(d3dx);
    const auto assemble = (AssembleFn)(void *)GetProcAddress(d3dx, "D3DXAssembleShader");
    ASSERT_TRUE(assemble);
    const bool write = getenv("VD_WRITE_BLOBS") != nullptr;

    std::vector<uint32_t> tokens[TEX_TEXTS];
    for (uint32_t text = 0; text < TEX_TEXTS; ++text) {
        const std::string source = ReadText(SourceFile(std::string("shaders/") + TexTextName(text)));
        ASSERT_FALSE(source.empty()) << TexTextName(text);
        std::string message;
        ASSERT_TRUE(Assemble(assemble, source, &tokens[text], &message)) << TexTextName(text) << ": " << message;
        EXPECT_EQ(IsVertexText(text) ? 0xFFFE0200u : 0xFFFF0200u, tokens[text][0]) << TexTextName(text);
        if (!write) {
            EXPECT_EQ(s_committedTokens[text], tokens[text]) << TexTextName(text);
        }
    }
    FreeLibrary(d3dx);

    std::vector<uint8_t> blobs[TEX_BLOBS];
    for (uint32_t blob = 0; blob < TEX_BLOBS; ++blob) {
        blobs[blob] = TexBlobBytes(blob, tokens);
        if (!write) {
            const TexCode & builtIn = TerrainTexGetBlob(blob);
            ASSERT_EQ(blobs[blob].size(), builtIn.words * 4) << blob;
            EXPECT_EQ(0, memcmp(blobs[blob].data(), builtIn.tokens, blobs[blob].size())) << blob;
        }
        const uint8_t * chunk = blobs[blob].data() + 8 + 8 + 24;
        EXPECT_TRUE(DxShaderBinaryCheck(chunk, blobs[blob].size() - (chunk - blobs[blob].data()))) << blob;
    }
    for (uint32_t program = 0; program < TEX_PROGRAMS && !write; ++program) {
        const TexCode & code = TerrainTexGetProgram(program);
        EXPECT_EQ(tokens[program], std::vector<uint32_t>(code.tokens, code.tokens + code.words)) << program;
        const std::vector<const char *> names = TexProgramConstants(program);
        ASSERT_EQ(names.size(), code.constantCount) << program;
        for (uint32_t i = 0; i < code.constantCount; ++i)
            EXPECT_STREQ(names[i], code.constants[i]) << program;
    }

    if (!write)
        return;
    FILE * file = fopen(SourceFile("shaders/tokens.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// The token streams of the shader texts beside this file, in the order of ETexText,\n"
                  "// as Wine's assembler makes them. Written by TerrainTexBlobs.TextsAssembleToTheCommittedBlobs.\n");
    for (uint32_t text = 0; text < TEX_TEXTS; ++text) {
        fprintf(file, "// %s\n{\n", TexTextName(text));
        WriteWords(file, tokens[text].data(), tokens[text].size());
        fprintf(file, "},\n");
    }
    fclose(file);
    file = fopen(SourceFile("trntexblobdata.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// The ground's pass programs and compiled materials (\"AMAT\" data), little-endian words.\n"
                  "// Written by TerrainTexBlobs.TextsAssembleToTheCommittedBlobs from shaders/; do not edit.\n");
    for (uint32_t program = 0; program < TEX_PROGRAMS; ++program) {
        fprintf(file, "// %s\n", TexTextName(program));
        WriteCode(file, "PROGRAM", program, tokens[program]);
        const std::vector<const char *> names = TexProgramConstants(program);
        if (names.empty())
            continue;
        fprintf(file, "const char * const CONSTANTS_%u[] = {", program);
        for (const char * name : names)
            fprintf(file, " \"%s\",", name);
        fprintf(file, " };\n");
    }
    for (uint32_t blob = 0; blob < TEX_BLOBS; ++blob) {
        ASSERT_EQ(0u, blobs[blob].size() % 4);
        WriteCode(file, "BLOB", blob, std::vector<uint32_t>((const uint32_t *)blobs[blob].data(),
            (const uint32_t *)(blobs[blob].data() + blobs[blob].size())));
    }
    fprintf(file, "const TexCode s_programs[] = {\n");
    for (uint32_t program = 0; program < TEX_PROGRAMS; ++program) {
        if (TexProgramConstants(program).empty())
            fprintf(file, "    { ARRSIZE(PROGRAM_%u), PROGRAM_%u, 0, nullptr },\n", program, program);
        else
            fprintf(file, "    { ARRSIZE(PROGRAM_%u), PROGRAM_%u, ARRSIZE(CONSTANTS_%u), CONSTANTS_%u },\n", program,
                program, program, program);
    }
    fprintf(file, "};\nconst TexCode s_blobs[] = {\n");
    for (uint32_t blob = 0; blob < TEX_BLOBS; ++blob)
        fprintf(file, "    { ARRSIZE(BLOB_%u), BLOB_%u, 0, nullptr },\n", blob, blob);
    fprintf(file, "};\n");
    fclose(file);
}
