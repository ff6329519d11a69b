// The model materials' built-in programs. The committed token streams are what Wine's
// assembler makes of the shader texts beside the model code, and the committed blobs
// are what the material writer makes of them; every blob passes the driver's checks.
// VD_WRITE_BLOBS=1 writes both afresh after a text or the layout changed.
#include <gtest/gtest.h>
#include <windows.h>
#include <d3dx9shader.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "mtlblobs.h"
#include "support/shadertext.h"

using namespace shadertext;
using namespace IModel;

namespace {

const uint32_t TEXTS = MDL_BLOBS + 1;      // the blobs' programs, then the model program

const std::vector<uint32_t> s_committedTokens[TEXTS] = {
#include "engine/model/shaders/tokens.inc"
};

std::string TextName (uint32_t text) {
    return std::string(text < MDL_BLOBS ? MtlBlobRoles()[text].name : MTL_MODEL_PROGRAM_TEXT) + ".psh";
}

std::string SourceFile (const std::string & name) {
    return dxtest::TestFile("../../../src/engine/model/" + name);
}

void WriteCode (FILE * file, const char * prefix, uint32_t index, const std::vector<uint32_t> & words) {
    fprintf(file, "const uint32_t %s_%u[] = {\n", prefix, index);
    WriteWords(file, words.data(), words.size());
    fprintf(file, "};\n");
}

} // namespace

TEST(MtlBlobs, TextsAssembleToTheCommittedBlobs) {
    HMODULE d3dx = LoadLibraryW(L"d3dx9_43.dll");
    ASSERT_TRUE(d3dx);
    const auto assemble = (AssembleFn)(void *)GetProcAddress(d3dx, "D3DXAssembleShader");
    ASSERT_TRUE(assemble);
    const bool write = getenv("VD_WRITE_BLOBS") != nullptr;

    std::vector<uint32_t> tokens[TEXTS];
    for (uint32_t text = 0; text < TEXTS; ++text) {
        const std::string source = ReadText(SourceFile("shaders/" + TextName(text)));
        ASSERT_FALSE(source.empty()) << TextName(text);
        std::string message;
        ASSERT_TRUE(Assemble(assemble, source, &tokens[text], &message)) << TextName(text) << ": " << message;
        EXPECT_EQ(0xFFFF0101u, tokens[text][0]) << TextName(text);
        if (!write) {
            EXPECT_EQ(s_committedTokens[text], tokens[text]) << TextName(text);
        }
    }
    FreeLibrary(d3dx);

    std::vector<uint8_t> blobs[MDL_BLOBS];
    for (uint32_t blob = 0; blob < MDL_BLOBS; ++blob) {
        blobs[blob] = MtlBlobBytes(blob, tokens[blob]);
        if (!write) {
            const MdlCode & builtIn = IMdlGetBlob(blob);
            ASSERT_EQ(blobs[blob].size(), builtIn.words * 4) << blob;
            EXPECT_EQ(0, memcmp(blobs[blob].data(), builtIn.tokens, blobs[blob].size())) << blob;
        }
        const uint8_t * chunk = blobs[blob].data() + 8 + 8 + 24;
        EXPECT_TRUE(DxShaderBinaryCheck(chunk, blobs[blob].size() - (chunk - blobs[blob].data()))) << blob;
    }
    if (!write) {
        const MdlCode & program = IMdlGetModelProgram();
        EXPECT_EQ(tokens[MDL_BLOBS], std::vector<uint32_t>(program.tokens, program.tokens + program.words));
        return;
    }

    FILE * file = fopen(SourceFile("shaders/tokens.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// The token streams of the shader texts beside this file, in the order of EMdlBlob and\n"
                  "// then the model program, as Wine's assembler makes them. Written by\n"
                  "// MtlBlobs.TextsAssembleToTheCommittedBlobs.\n");
    for (uint32_t text = 0; text < TEXTS; ++text) {
        fprintf(file, "// %s\n{\n", TextName(text).c_str());
        WriteWords(file, tokens[text].data(), tokens[text].size());
        fprintf(file, "},\n");
    }
    fclose(file);
    file = fopen(SourceFile("mdlrecipeblobdata.inc").c_str(), "w");
    ASSERT_TRUE(file);
    fprintf(file, "// The model materials' built-in materials (\"AMAT\" data) and the model pixel program,\n"
                  "// little-endian words. Written by MtlBlobs.TextsAssembleToTheCommittedBlobs from\n"
                  "// shaders/; do not edit.\n");
    for (uint32_t blob = 0; blob < MDL_BLOBS; ++blob) {
        ASSERT_EQ(0u, blobs[blob].size() % 4);
        WriteCode(file, "BLOB", blob, std::vector<uint32_t>((const uint32_t *)blobs[blob].data(),
            (const uint32_t *)(blobs[blob].data() + blobs[blob].size())));
    }
    WriteCode(file, "PROGRAM", 0, tokens[MDL_BLOBS]);
    fprintf(file, "const MdlCode s_blobs[MDL_BLOBS] = {\n");
    for (uint32_t blob = 0; blob < MDL_BLOBS; ++blob)
        fprintf(file, "    { ARRSIZE(BLOB_%u), BLOB_%u },\n", blob, blob);
    fprintf(file, "};\nconst MdlCode s_program = { ARRSIZE(PROGRAM_0), PROGRAM_0 };\n");
    fclose(file);
}
