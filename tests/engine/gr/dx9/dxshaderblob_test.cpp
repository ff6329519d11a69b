// Compiled shader data checks: a well-formed "DX9S" chunk laid out by a small writer is
// accepted, and each way archive data can be broken (a field moved out of the chunk, a
// wrong id or index, a block the shadow cannot return) is refused without a read
// outside the bytes handed in.
#include <gtest/gtest.h>
#include <windows.h>
#include <random>
#include <functional>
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
}

// Each case breaks one rule; the chunk is handed over in an exact-size copy so that a
// read past its end shows up under a memory checker too.
TEST(DxShaderBlob, BrokenChunksAreRefused) {
    const uint32_t samplerNoDefault = FirstState(SamplerDefault, false);
    struct Case {
        const char *                  name;
        std::function<void (Chunk &)> breakIt;
    };
    const Case cases[] = {
        { "chunk id", [] (Chunk & c) { c.out.Set(0, Tag("DX8S")); } },
        { "size past the data", [] (Chunk & c) { c.out.Set(4, c.out.Get(4) + 1); } },
        { "size below the header", [] (Chunk & c) { c.out.Set(4, 20); } },
        { "cut before the last byte", [] (Chunk & c) { c.out.Bytes().pop_back(); } },
        { "sampler table past the end", [] (Chunk & c) { c.out.Set(8, 0x40000000); } },
        { "program table negative", [] (Chunk & c) { c.out.Set(20, (uint32_t)-100); } },
        { "technique table at the end", [] (Chunk & c) { c.out.Link(28, c.out.Bytes().size()); } },
        { "sampler block past the end", [] (Chunk & c) { c.out.Set(c.samplerRecord[0] + 4, 0x10000); } },
        { "sampler block word count", [] (Chunk & c) { c.out.Set(c.samplerRecord[0] + 4, 3); } },
        { "sampler state without default",
          [=] (Chunk & c) { c.out.Set(c.samplerBlock, 1u << samplerNoDefault); } },
        { "program id", [] (Chunk & c) { c.out.Set(c.program[1], Tag("SHAX")); } },
        { "program size past the chunk", [] (Chunk & c) { c.out.Set(c.program[2] + 4, 0x7FFFFFF0); } },
        { "tokens outside the record",
          [] (Chunk & c) { c.out.Set(c.program[1] + 4, c.out.Get(c.program[1] + 4) - 4); } },
        { "token count past the record", [] (Chunk & c) { c.out.Set(c.program[1] + 8, 4); } },
        { "no version token", [] (Chunk & c) { c.out.Set(c.tokens[0], 0x12340104); } },
        { "no end token", [] (Chunk & c) { c.out.Set(c.tokens[1] + 8, 0); } },
        { "register count 0", [] (Chunk & c) { c.out.Set(c.entries[0], 5); } },
        { "registers past ps 1.x's", [] (Chunk & c) { c.out.Set(c.entries[0], 1u << 16 | 8); } },
        { "registers past vs 1.1's", [] (Chunk & c) { c.out.Set(c.entries[2], 4u << 16 | 93); } },
        { "name without NUL in the record",
          [] (Chunk & c) { c.out.Set(c.program[2] + 4, (uint32_t)(c.names[2] + 4 + 4 - c.program[2] - 8)); } },
        { "name offset out", [] (Chunk & c) { c.out.Set(c.names[0], 0x1000); } },
        { "technique id", [] (Chunk & c) { c.out.Set(c.tech, Tag("TECX")); } },
        { "technique name unterminated",
          [] (Chunk & c) { c.out.Link(c.tech + 8, c.out.Bytes().size() - 1); c.out.Bytes().back() = 'x'; } },
        { "pass table past the end", [] (Chunk & c) { c.out.Set(c.tech + 16, 0x1000); } },
        { "pass id", [] (Chunk & c) { c.out.Set(c.pass[1], Tag("PASX")); } },
        { "pass offset out", [] (Chunk & c) { c.out.Set(c.passTable + 4, 0x7FFFFFFF); } },
        { "render block word count", [] (Chunk & c) { c.out.Set(c.pass[0] + 8, 2); } },
        { "render state without default",
          [] (Chunk & c) {
              const uint32_t state = FirstState(RsDefault, false);
              c.out.Set(c.rsBlock, state < 32 ? 1u << state : 0);
              c.out.Set(c.rsBlock + 4, state < 32 ? 0 : 1u << (state - 32));
          } },
        { "sampler count above 7", [] (Chunk & c) { c.out.Set(c.pass[0] + 16, 8); } },
        { "sampler index past the records", [] (Chunk & c) { c.out.Set(c.samplerList + 4, 2); } },
        { "pixel index past the programs", [] (Chunk & c) { c.out.Set(c.pass[0] + 24, 3); } },
        { "pixel index naming a vertex program", [] (Chunk & c) { c.out.Set(c.pass[0] + 24, 2); } },
        { "vertex index naming a pixel program", [] (Chunk & c) { c.out.Set(c.pass[0] + 28, 1); } },
        { "coordinate count above 7", [] (Chunk & c) { c.out.Set(c.pass[0] + 32, 8); } },
        { "coordinate words out", [] (Chunk & c) { c.out.Set(c.pass[0] + 36, 0x7FFFFF00); } },
        { "transform entries out", [] (Chunk & c) { c.out.Set(c.pass[0] + 40, (uint32_t)-0x7FFFFF00); } },
        { "coordinate source 14", [] (Chunk & c) { c.out.Set(c.coordWords, 14); } },
        { "coordinate source 15", [] (Chunk & c) { c.out.Set(c.coordWords + 4, 0x1F); } },
        { "three colour outputs",
          [] (Chunk & c) {
              c.out.Set(c.pass[0] + 32, 3);
              c.out.Set(c.coordWords, TEXGEN_TO_COLOR);
              c.out.Set(c.coordWords + 4, TEXGEN_TO_COLOR | 1);
              c.out.Set(c.transforms, TEXGEN_TO_COLOR | 2);      // the third word
              c.out.Put(0xFFFFFFFF);                             // room for three transforms
              c.out.Set(4, c.out.Get(4) + 4);
          } },
    };
    for (const Case & entry : cases) {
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
        const unsigned edits = 1 + random() % 4;
        for (unsigned edit = 0; edit < edits; ++edit) {
            const size_t at = random() % (bytes.size() / 4) * 4;
            int32_t word;
            switch (random() % 4) {
                case 0: bytes[random() % bytes.size()] = (uint8_t)random(); continue;
                case 1: word = (int32_t)(bytes.size() - at) - (int32_t)(random() % 8); break;     // at the end
                case 2: word = -(int32_t)at + (int32_t)(random() % 8) - 4; break;                 // at the start
                default: word = (int32_t)random(); break;
            }
            memcpy(&bytes[at], &word, 4);
        }
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size());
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

} // namespace
