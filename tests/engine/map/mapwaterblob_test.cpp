// The water's built-in materials and programs. The committed token streams are what
// Wine's assembler makes of the shader texts beside the water's code, and the committed
// blobs and programs are what the material writer makes of those streams; every blob
// passes the driver's checks. VD_WRITE_BLOBS=1 writes both afresh after a text or the
// layout changed.
#include <gtest/gtest.h>
#include <windows.h>
#include <d3dx9shader.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "engine/map/mapwaterlocal.h"
#include "engine/gr/grmat.h"
#include "mapwaterblobs.h"
#include "support/shadertext.h"

using namespace shadertext;

namespace {

const std::vector<uint32_t> s_committedTokens[WATER_TEXTS] = {
#include "engine/map/shaders/tokens.inc"
};

std::string SourceFile (const std::string & name) {
    return dxtest::TestFile("../../../src/engine/map/" + name);
}

// The pass programs of techniques 3 and 4: the shared vertex program twice, and the
// pixel programs of the two techniques.
const struct { uint32_t text; uint32_t kind; } s_programTexts[MAP_WATER_PROGRAMS] = {
    { WATER_TEXT_VS, GR_PROGRAM_VERTEX },           // MAP_WATER_PROGRAM_VS_FRESNEL
    { WATER_TEXT_PS0 + 3, GR_PROGRAM_PIXEL },       // MAP_WATER_PROGRAM_PS_FRESNEL
    { WATER_TEXT_VS, GR_PROGRAM_VERTEX },           // MAP_WATER_PROGRAM_VS_SPECULAR
    { WATER_TEXT_PS0 + 4, GR_PROGRAM_PIXEL },       // MAP_WATER_PROGRAM_PS_SPECULAR
};

} // namespace

TEST(MapWaterBlobs, TextsAssembleToTheCommittedBlobs) {
    HMODULE d3dx = LoadLibraryW(L"d3dx9_43.dll");
    ASSERT_TRUE(d3dx);
    const auto assemble = (AssembleFn)(void *)GetProcAddress(d3dx, "D3DXAssembleShader");
    ASSERT_TRUE(assemble);
    const bool write = getenv("VD_WRITE_BLOBS") != nullptr;

    std::vector<uint32_t> tokens[WATER_TEXTS];
    for (uint32_t text = 0; text < WATER_TEXTS; ++text) {
        const std::string source = ReadText(SourceFile(std::string("shaders/") + WaterTextName(text)));
        ASSERT_FALSE(source.empty()) << WaterTextName(text);
        std::string message;
        ASSERT_TRUE(Assemble(assemble, source, &tokens[text], &message)) << WaterTextName(text) << ": " << message;
        EXPECT_EQ(text == WATER_TEXT_VS ? 0xFFFE0200u : 0xFFFF0200u, tokens[text][0]) << WaterTextName(text);
        if (!write) {
            EXPECT_EQ(s_committedTokens[text], tokens[text]) << WaterTextName(text);
        }
    }
    FreeLibrary(d3dx);

    std::vector<uint8_t> blobs[MAP_WATER_BLOBS];
    for (uint32_t role = 0; role < MAP_WATER_BLOBS; ++role) {
        blobs[role] = WaterBlobBytes(role, tokens[WATER_TEXT_VS], tokens[WATER_TEXT_PS0 + role]);
        if (!write) {
            const MapWaterBlob * builtIn = IMapWaterGetBlob(role);
            ASSERT_EQ(blobs[role].size(), builtIn->bytes) << role;
            EXPECT_EQ(0, memcmp(blobs[role].data(), builtIn->data, builtIn->bytes)) << role;
        }
        const uint8_t * chunk = blobs[role].data() + 8 + 8 + 24;
        EXPECT_TRUE(DxShaderBinaryCheck(chunk, blobs[role].size() - (chunk - blobs[role].data()))) << role;
    }
    for (uint32_t program = 0; program < MAP_WATER_PROGRAMS && !write; ++program) {
        const MapWaterProgram & p = IMapWaterGetProgram(program);
        EXPECT_EQ(s_programTexts[program].kind, p.kind) << program;
        EXPECT_EQ(tokens[s_programTexts[program].text], std::vector<uint32_t>(p.tokens, p.tokens + p.words)) << program;
    }

    if (!write)
        return;
    FILE * file = fopen(SourceFile("shaders/tokens.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// The token streams of the shader texts beside this file, in the order of EWaterText,\n"
                  "// as Wine's assembler makes them. Written by MapWaterBlobs.TextsAssembleToTheCommittedBlobs.\n");
    for (uint32_t text = 0; text < WATER_TEXTS; ++text) {
        fprintf(file, "// %s\n{\n", WaterTextName(text));
        WriteWords(file, tokens[text].data(), tokens[text].size());
        fprintf(file, "},\n");
    }
    fclose(file);
    file = fopen(SourceFile("mapwaterblobdata.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// The water's materials (\"AMAT\" data, one blob per technique) and pass programs,\n"
                  "// little-endian words. Written by MapWaterBlobs.TextsAssembleToTheCommittedBlobs from\n"
                  "// shaders/; do not edit.\n");
    for (uint32_t role = 0; role < MAP_WATER_BLOBS; ++role) {
        ASSERT_EQ(0u, blobs[role].size() % 4);
        fprintf(file, "// technique %u\nconst uint32_t BLOB_%u[] = {\n", role, role);
        WriteWords(file, (const uint32_t *)blobs[role].data(), blobs[role].size() / 4);
        fprintf(file, "};\n");
    }
    fprintf(file, "const MapWaterBlob s_builtIn[MAP_WATER_BLOBS] = {\n");
    for (uint32_t role = 0; role < MAP_WATER_BLOBS; ++role)
        fprintf(file, "    { sizeof(BLOB_%u), BLOB_%u },\n", role, role);
    fprintf(file, "};\n");
    const uint32_t texts[] = { WATER_TEXT_VS, WATER_TEXT_PS0 + 3, WATER_TEXT_PS0 + 4 };
    for (uint32_t text : texts) {
        fprintf(file, "// %s\nconst uint32_t PROGRAM_%u[] = {\n", WaterTextName(text), text);
        WriteWords(file, tokens[text].data(), tokens[text].size());
        fprintf(file, "};\n");
    }
    fprintf(file, "const char * const VERTEX_CONSTANTS[] = {");
    for (const auto & constant : WaterVertexConstants())
        fprintf(file, " \"%s\",", constant.first);
    fprintf(file, " };\n");
    for (uint32_t role = 3; role < MAP_WATER_BLOBS; ++role) {
        fprintf(file, "const char * const PIXEL_CONSTANTS_%u[] = {", role);
        for (const char * name : WaterBlobRoles()[role].constants)
            if (name)
                fprintf(file, " \"%s\",", name);
        fprintf(file, " };\n");
    }
    fprintf(file, "const MapWaterProgram s_programs[MAP_WATER_PROGRAMS] = {\n");
    for (uint32_t program = 0; program < MAP_WATER_PROGRAMS; ++program) {
        const uint32_t text = s_programTexts[program].text;
        const bool vertex = s_programTexts[program].kind == GR_PROGRAM_VERTEX;
        const std::string constants = vertex ? "VERTEX_CONSTANTS" : "PIXEL_CONSTANTS_" + std::to_string(text - WATER_TEXT_PS0);
        fprintf(file, "    { %s, ARRSIZE(PROGRAM_%u), PROGRAM_%u, ARRSIZE(%s), %s },\n",
            vertex ? "GR_PROGRAM_VERTEX" : "GR_PROGRAM_PIXEL", text, text, constants.c_str(), constants.c_str());
    }
    fprintf(file, "};\n");
    fclose(file);
}
