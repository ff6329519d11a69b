// The built-in post-processing materials. The committed token streams are what Wine's
// assembler makes of the shader texts beside them, and the committed blobs are what the
// material writer makes of those streams; every blob passes the driver's checks.
// VD_WRITE_BLOBS=1 writes both afresh after a text or the layout changed.
#include <gtest/gtest.h>
#include <windows.h>
#include <d3dx9shader.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "engine/services/postproc/postproclocal.h"
#include "engine/gr/dx9/dxshaderblob.h"
#include "postprocblobs.h"
#include "support/shadertext.h"

using namespace shadertext;

namespace {

const std::vector<uint32_t> s_committedTokens[POSTPROC_BLOBS] = {
#include "engine/services/postproc/shaders/tokens.inc"
};

std::string SourceFile (const std::string & name) {
    return dxtest::TestFile("../../../../src/engine/services/postproc/" + name);
}

using DisassembleFn = HRESULT (WINAPI *) (const DWORD *, BOOL, LPCSTR, ID3DXBuffer **);

} // namespace

TEST(PostProcBlobs, TextsAssembleToTheCommittedBlobs) {
    HMODULE d3dx = LoadLibraryW(L"d3dx9_43.dll");
    ASSERT_TRUE(d3dx);
    const auto assemble = (AssembleFn)(void *)GetProcAddress(d3dx, "D3DXAssembleShader");
    const auto disassemble = (DisassembleFn)(void *)GetProcAddress(d3dx, "D3DXDisassembleShader");
    ASSERT_TRUE(assemble && disassemble);
    const bool write = getenv("VD_WRITE_BLOBS") != nullptr;

    std::vector<uint32_t> tokens[POSTPROC_BLOBS];
    std::vector<uint8_t> blobs[POSTPROC_BLOBS];
    for (uint32_t role = 0; role < POSTPROC_BLOBS; ++role) {
        const PostProcBlobRole & info = PostProcBlobRoles()[role];
        const std::string text = ReadText(SourceFile(std::string("shaders/") + info.name + ".psh"));
        ASSERT_FALSE(text.empty()) << info.name;
        ID3DXBuffer * code = nullptr, * errors = nullptr;
        const HRESULT result = assemble(text.data(), (UINT)text.size(), nullptr, nullptr, 0, &code, &errors);
        ASSERT_EQ(D3D_OK, result) << info.name << ": "
                                  << (errors ? (const char *)errors->GetBufferPointer() : "");
        const uint32_t * words = (const uint32_t *)code->GetBufferPointer();
        tokens[role].assign(words, words + code->GetBufferSize() / 4);
        code->Release();
        if (errors)
            errors->Release();
        EXPECT_EQ(0xFFFF0200u, tokens[role][0]) << info.name;

        // The stream reads back as the program it was written as.
        ID3DXBuffer * listing = nullptr;
        ASSERT_EQ(D3D_OK, disassemble((const DWORD *)tokens[role].data(), FALSE, nullptr, &listing)) << info.name;
        EXPECT_NE(nullptr, strstr((const char *)listing->GetBufferPointer(), "ps_2_0")) << info.name;
        listing->Release();

        blobs[role] = PostProcBlobBytes(role, tokens[role]);
        if (!write) {
            EXPECT_EQ(s_committedTokens[role], tokens[role]) << info.name;
            const PostProcBlob * builtIn = IPostProcGetBlob(role);
            ASSERT_EQ(blobs[role].size(), builtIn->bytes) << info.name;
            EXPECT_EQ(0, memcmp(blobs[role].data(), builtIn->data, builtIn->bytes)) << info.name;
        }
        // The driver takes the chunk.
        const uint8_t * chunk = blobs[role].data() + 8 + 8 + 24;
        EXPECT_TRUE(DxShaderBinaryCheck(chunk, blobs[role].size() - (chunk - blobs[role].data()))) << info.name;
    }
    FreeLibrary(d3dx);

    if (write) {
        FILE * file = fopen(SourceFile("shaders/tokens.inc").c_str(), "w");
        ASSERT_TRUE(file);
        fprintf(file, "// The token streams of the shader texts beside this file, one per blob role, as\n"
                      "// Wine's assembler makes them. Written by PostProcBlobs.TextsAssembleToTheCommittedBlobs.\n");
        for (uint32_t role = 0; role < POSTPROC_BLOBS; ++role) {
            fprintf(file, "// %s.psh\n{\n", PostProcBlobRoles()[role].name);
            WriteWords(file, tokens[role].data(), tokens[role].size());
            fprintf(file, "},\n");
        }
        fclose(file);
        file = fopen(SourceFile("postprocblobdata.inc").c_str(), "w");
        ASSERT_TRUE(file);
        fprintf(file, "// The built-in materials' \"AMAT\" data, one blob per role, little-endian words. Written\n"
                      "// by PostProcBlobs.TextsAssembleToTheCommittedBlobs from shaders/; do not edit.\n");
        for (uint32_t role = 0; role < POSTPROC_BLOBS; ++role) {
            ASSERT_EQ(0u, blobs[role].size() % 4);
            fprintf(file, "// %s\nconst uint32_t BLOB_%u[] = {\n", PostProcBlobRoles()[role].name, role);
            WriteWords(file, (const uint32_t *)blobs[role].data(), blobs[role].size() / 4);
            fprintf(file, "};\n");
        }
        fprintf(file, "const PostProcBlob s_builtIn[POSTPROC_BLOBS] = {\n");
        for (uint32_t role = 0; role < POSTPROC_BLOBS; ++role)
            fprintf(file, "    { sizeof(BLOB_%u), BLOB_%u },\n", role, role);
        fprintf(file, "};\n");
        fclose(file);
    }
}
