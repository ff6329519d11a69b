// Compiled shader data checks: a well-formed "DX9S" chunk laid out by a small writer is
// accepted, and each way archive data can be broken (a field moved out of the chunk, a
// wrong id or index, a block the shadow cannot return) is refused without a read
// outside the bytes handed in.
#include <gtest/gtest.h>
#include <windows.h>
#include <d3dx9shader.h>
#include <random>
#include <string>
#include <vector>
#include "engine/gr/dx9/dxlocal.h"
#include "dxshaderblob.h"

namespace {

using namespace dxtest;

TEST(DxShaderBlob, WellFormedChunkPasses) {
    Chunk chunk;
    EXPECT_TRUE(chunk.Check());
    // Data past the chunk (the material's next chunk) is not the chunk's business.
    chunk.out.Put(0xDEADBEEF);
    EXPECT_TRUE(chunk.Check());
    // A matrix declared with one register fits where the draw's four do; the last
    // layer a material can have is a layer.
    chunk.out.Set(chunk.entries[2], 1u << 16 | 92);
    chunk.out.Set(chunk.samplerRecord[1], 255);
    EXPECT_TRUE(chunk.Check());
}

// Each case breaks one rule; the chunk is handed over in an exact-size copy so that a
// read past its end shows up under a memory checker too.
TEST(DxShaderBlob, BrokenChunksAreRefused) {
    for (const BrokenCase & entry : BrokenCases()) {
        Chunk chunk;
        entry.breakIt(chunk);
        const std::vector<uint8_t> exact = chunk.out.Bytes();
        EXPECT_FALSE(DxShaderBinaryCheck(exact.data(), exact.size())) << entry.name;
    }
    EXPECT_FALSE(DxShaderBinaryCheck(nullptr, 0));
}

// A chunk of techniques without passes, for the choice among them.
struct TechDesc {
    const char * name;
    uint16_t     psVersion;
    uint16_t     vsVersion;
};
std::vector<uint8_t> TechniqueChunk (const std::vector<TechDesc> & techniques) {
    CChunkWriter out;
    out.Put(Tag("DX9S"));
    out.Put(0);
    for (unsigned table = 0; table < 2; ++table) {
        out.Put(0);
        out.Link(out.Put(0), 32);
    }
    out.Put((uint32_t)techniques.size());
    const size_t tableField = out.Put(0);
    const size_t table = out.Here();
    out.Link(tableField, table);
    for (size_t index = 0; index < techniques.size(); ++index)
        out.Put(0);
    for (size_t index = 0; index < techniques.size(); ++index) {
        const size_t tech = out.Here();
        out.Link(table + 4 * index, tech);
        out.Put(Tag("TECH"));
        out.Put(20);
        const size_t nameField = out.Put(0);
        out.Put(0);
        out.Put(0);
        out.Link(out.Put(0), tech);
        out.Put((uint32_t)techniques[index].vsVersion << 16 | techniques[index].psVersion);
        out.Link(nameField, out.PutName(techniques[index].name));
    }
    out.Set(4, (uint32_t)(out.Here() - 8));
    return out.Bytes();
}

TEST(DxShaderBlob, TechniqueChoice) {
    const std::vector<TechDesc> hml = { { "high", 0x104, 0x101 }, { "medium", 0x102, 0x101 }, { "low", 0x101, 0x101 } };
    const std::vector<TechDesc> noVs = { { "medium", 0x101, 0 } };
    const std::vector<TechDesc> odd = { { "low", 0x200, 0 }, { "x", 0x101, 0 }, { "high", 0x101, 0 } };
    struct Case {
        const std::vector<TechDesc> * techniques;
        uint32_t quality, ps, vs, chosen;
        bool     badName;
    } const cases[] = {
        { &hml, 1, 0xFFFF0104, 0xFFFE0101, 2, false },          // "low"
        { &hml, 3, 0xFFFF0104, 0xFFFE0101, 0, false },          // "high"
        { &hml, 2, 0xFFFF0104, 0xFFFE0300, 1, false },
        { &hml, 3, 0xFFFF0101, 0xFFFE0101, 2, false },          // 1.4 and 1.2 skipped
        { &hml, 0, 0xFFFF0300, 0xFFFE0300, DX_NO_TECHNIQUE, false },
        { &hml, 3, 0xFFFF0104, 0, DX_NO_TECHNIQUE, false },     // no vertex shaders
        { &hml, 3, 0, 0xFFFE0101, DX_NO_TECHNIQUE, false },
        { &noVs, 3, 0xFFFF0101, 0, 0, false },                  // fits without vertex shaders
        { &noVs, 1, 0xFFFF0101, 0, 0, false },                  // below its letter: the last fitting
        { &odd, 3, 0xFFFF0104, 0, 1, true },                    // "x" taken at once
        { &odd, 1, 0xFFFF0300, 0, 0, false },
    };
    for (const Case & entry : cases) {
        const std::vector<uint8_t> chunk = TechniqueChunk(*entry.techniques);
        ASSERT_TRUE(DxShaderBinaryCheck(chunk.data(), chunk.size()));
        bool badName = !entry.badName;
        EXPECT_EQ(entry.chosen, DxShaderChooseTechnique(chunk.data(), entry.quality, entry.ps, entry.vs, &badName))
            << entry.techniques->front().name << " q" << entry.quality << " ps " << std::hex << entry.ps;
        EXPECT_EQ(entry.badName, badName);
    }
}

// Seeded mutations of the test chunk (bytes, offset fields moved to the edges, cut
// sizes), each handed over ending at a no-access page: a read past the chunk faults.
TEST(DxShaderBlob, FuzzedChunksStayInside) {
    const size_t page = 4096;
    uint8_t * region = (uint8_t *)VirtualAlloc(nullptr, 4 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_TRUE(region);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(region + 3 * page, page, PAGE_NOACCESS, &old));
    Chunk good;
    const std::vector<uint8_t> base = good.out.Bytes();
    ASSERT_LE(base.size(), 3 * page);
    std::mt19937 random(43);
    unsigned accepted = 0;
    for (unsigned run = 0; run < 4000; ++run) {
        std::vector<uint8_t> bytes = base;
        MutateChunk(random, &bytes);
        uint8_t * chunk = region + 3 * page - bytes.size();
        memcpy(chunk, bytes.data(), bytes.size());
        if (DxShaderBinaryCheck(chunk, bytes.size())) {
            ++accepted;
            bool badName = false;
            DxShaderChooseTechnique(chunk, 3, 0xFFFF0300, 0xFFFE0300, &badName);
        }
    }
    EXPECT_GT(accepted, 0u);                        // some mutations leave the chunk usable
    VirtualFree(region, 0, MEM_RELEASE);
}

// The committed token streams are what the assembler makes of the texts beside them.
// VD_WRITE_TOKENS=1 writes them afresh after a text changed.
TEST(DxShaderBlob, AuthoredProgramsReassemble) {
    const bool write = getenv("VD_WRITE_TOKENS") != nullptr;
    for (unsigned program = 0; program < PROGRAM_COUNT; ++program) {
        const std::string name = ProgramName(program);
        const std::string text = TestFile("shaders/" + name + (program == PROGRAM_SHARED_VS ? ".vsh" : ".psh"));
        std::string source;
        if (FILE * file = fopen(text.c_str(), "rb")) {
            char buffer[512];
            for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;)
                source.append(buffer, got);
            fclose(file);
        }
        ASSERT_FALSE(source.empty()) << text;
        ID3DXBuffer * code = nullptr, * errors = nullptr;
        const HRESULT result = D3DXAssembleShader(source.data(), (UINT)source.size(), nullptr, nullptr, 0, &code,
            &errors);
        ASSERT_EQ(D3D_OK, result) << name << ": " << (errors ? (const char *)errors->GetBufferPointer() : "");
        const uint32_t * words = (const uint32_t *)code->GetBufferPointer();
        const std::vector<uint32_t> tokens(words, words + code->GetBufferSize() / 4);
        code->Release();
        if (errors)
            errors->Release();
        if (write) {
            FILE * file = fopen(TestFile("shaders/" + name + ".tok").c_str(), "w");
            ASSERT_TRUE(file);
            for (uint32_t token : tokens)
                fprintf(file, "%08X\n", token);
            fclose(file);
        }
        EXPECT_EQ(tokens, LoadTokens(name)) << name;
    }
    // The authored blob passes the checks.
    const std::vector<uint8_t> chunk = ShaderChunk(AuthoredBlob());
    EXPECT_TRUE(DxShaderBinaryCheck(chunk.data(), chunk.size()));
}

} // namespace
