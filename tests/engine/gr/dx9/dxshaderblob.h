// Test "DX9S" chunks: a small writer that lays out words and links offset fields, and
// a well-formed chunk whose field positions the tests break one at a time.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <random>
#include <vector>
#include "engine/gr/dx9/dxlocal.h"

namespace dxtest {

// The array parameter takes just a four-character literal with its NUL, so an id of the wrong
// length fails to compile. The first character lands in the low byte: "DX9S" gives 0x53395844,
// which a little-endian memcpy lays down in reading order. The uint8_t casts keep a negative char
// from spreading its sign over the other bytes.
constexpr uint32_t Tag (const char (&text)[5]) {
    return (uint32_t)(uint8_t)text[0] | (uint32_t)(uint8_t)text[1] << 8 | (uint32_t)(uint8_t)text[2] << 16
         | (uint32_t)(uint8_t)text[3] << 24;
}

// Lays out a chunk: words appended in order, offset fields linked to their targets
// once both are placed.
class CChunkWriter {
public:
    // Positions are byte indices, not pointers, because each Put or PutName may reallocate the
    // vector.
    size_t Here () const { return m_bytes.size(); }
    size_t Put (uint32_t value) {
        const size_t at = Here();
        m_bytes.resize(at + 4);
        memcpy(&m_bytes[at], &value, 4);
        return at;
    }
    // The NUL is stored with the text, then zeros pad up to a word boundary so that the next Put
    // stays aligned: "high" takes 5 bytes and fills 8.
    size_t PutName (const char name[]) {
        const size_t at = Here();
        m_bytes.insert(m_bytes.end(), name, name + strlen(name) + 1);
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
        return at;
    }
    // Overwrites four bytes that were already put; there is no range check and the data does not
    // grow.
    void Set (size_t at, uint32_t value) { memcpy(&m_bytes[at], &value, 4); }
    // Offsets count from the field itself, not from the start of the chunk. A field at 12 with its
    // target at 32 holds 20, and a target before the field gives a negative offset stored as two's
    // complement.
    void Link (size_t field, size_t target) { Set(field, (uint32_t)(int32_t)((int64_t)target - (int64_t)field)); }
    uint32_t Get (size_t at) const { uint32_t value; memcpy(&value, &m_bytes[at], 4); return value; }
    // The reference is mutable so that the cases can cut or alter raw bytes, bypassing Put and
    // Set.
    std::vector<uint8_t> & Bytes () { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Looks up a state by whether it has a default, so the tests need not fix a number that the
// driver's table might change. The range of 64 matches the two mask words of a render-state block.
// When nothing matches, the test is marked failed but goes on with state 0.
inline uint32_t FirstState (uint32_t (* defaultOf) (uint32_t), bool withDefault) {
    for (uint32_t state = 0; state < 64; ++state) {
        if ((defaultOf(state) != NODEF) == withDefault)
            return state;
    }
    ADD_FAILURE() << "no such state";
    return 0;
}
// This and the next wrapper give both tables the one function-pointer type that FirstState takes.
inline uint32_t RsDefault (uint32_t state) { return DxShaderRsDefault(state); }
inline uint32_t SamplerDefault (uint32_t state) { return DxShaderSamplerDefault(state); }

// A chunk with two sampler records, programs ps 1.4 ("TransferAmount" at c0), ps 1.1 and
// vs 1.1 ("grWorldViewProj" at c0-c3), and one technique "high" of two passes (the
// second without vertex program). The positions of its fields are kept for the cases.
struct Chunk {
    // Everything below is a byte position in this writer. The positions stay valid while a case
    // overwrites words or appends at the end.
    CChunkWriter out;
    size_t samplerRecord[2], samplerBlock;
    size_t program[3], tokens[3], entries[3], names[3];
    size_t tech, techName, passTable, pass[2], rsBlock, samplerList, coordWords, transforms;

    // Each offset field is put as 0 and linked once its target has a position, so every record can
    // be written front to back. The finished chunk is 440 bytes.
    Chunk () {
        out.Put(Tag("DX9S"));
        // Placeholder for the chunk size, which is set by the last statement of the constructor.
        out.Put(0);
        out.Put(2);
        const size_t samplerTableField = out.Put(0);
        out.Put(3);
        const size_t programTableField = out.Put(0);
        out.Put(1);
        const size_t techTableField = out.Put(0);

        // Sampler-state records: layer, word count, block (MINFILTER = point, then none).
        const uint32_t minFilter = 6;
        size_t samplerTable = out.Here();
        out.Link(samplerTableField, samplerTable);
        // One zero slot per record; the loop links each slot as its record is placed.
        out.Put(0);
        out.Put(0);
        for (unsigned index = 0; index < 2; ++index) {
            samplerRecord[index] = out.Here();
            out.Link(samplerTable + 4 * index, samplerRecord[index]);
            out.Put(index);
            // The second record has no block: its word count and its offset both stay 0.
            out.Put(index ? 0 : 2);
            out.Put(0);
        }
        samplerBlock = out.Here();
        out.Link(samplerRecord[0] + 8, samplerBlock);
        // Bit n of the mask stands for state n, and one value word follows per set bit. Here the
        // mask is 0x40 with one value, which makes the two words that record 0 declares.
        out.Put(1u << minFilter);
        out.Put(1);

        // Programs.
        const uint32_t versions[3] = { 0xFFFF0104, 0xFFFF0101, 0xFFFE0101 };
        const char *   constNames[3] = { "TransferAmount", nullptr, "grWorldViewProj" };
        // The first register is in the low half and the register count in the high half: 4u << 16
        // means four registers from c0.
        const uint32_t constEntries[3] = { 1u << 16, 0, 4u << 16 };
        const size_t programTable = out.Here();
        out.Link(programTableField, programTable);
        for (unsigned index = 0; index < 3; ++index)
            out.Put(0);
        for (unsigned index = 0; index < 3; ++index) {
            program[index] = out.Here();
            out.Link(programTable + 4 * index, program[index]);
            out.Put(Tag("SHAD"));
            const size_t sizeField = out.Put(0);
            // Three token words: version, nop and end.
            out.Put(3);
            const size_t tokensField = out.Put(0);
            out.Put(constNames[index] ? 1 : 0);
            const size_t entriesField = out.Put(0);
            const size_t namesField = out.Put(0);
            tokens[index] = out.Here();
            out.Link(tokensField, tokens[index]);
            out.Put(versions[index]);
            out.Put(0);        // nop
            out.Put(0x0000FFFF);
            // Zero marks a program without constants, so entries[1] and names[1] are no positions
            // to write to.
            entries[index] = names[index] = 0;
            if (constNames[index]) {
                entries[index] = out.Here();
                out.Link(entriesField, entries[index]);
                out.Put(constEntries[index]);
                names[index] = out.Here();
                out.Link(namesField, names[index]);
                // The name table has one slot, and its offset counts from the slot itself. The
                // text follows directly behind it.
                out.Put(0);
                out.Link(names[index], out.PutName(constNames[index]));
            }
            // The size leaves out the id and size words. The program without constants has 7 fixed
            // words and 3 tokens, 40 bytes, and so records 32.
            out.Set(sizeField, (uint32_t)(out.Here() - program[index] - 8));
        }

        // Technique "high" (ps 1.4, vs 1.1) with two passes.
        const size_t techTable = out.Here();
        out.Link(techTableField, techTable);
        out.Put(0);
        tech = out.Here();
        out.Link(techTable, tech);
        out.Put(Tag("TECH"));
        // Covers the five words that follow: name offset, a zero, pass count, pass table offset
        // and versions. The name text and the pass table lie behind them and are not counted.
        out.Put(20);
        const size_t nameField = out.Put(0);
        out.Put(0);
        out.Put(2);
        const size_t passTableField = out.Put(0);
        // The vertex version is in the high half and the pixel version in the low half:
        // 0x01010104.
        out.Put(0x0101 << 16 | 0x0104);
        techName = out.PutName("high");
        out.Link(nameField, techName);
        passTable = out.Here();
        out.Link(passTableField, passTable);
        out.Put(0);
        out.Put(0);

        // A state with a default is needed here, since a block naming one without is among the
        // refused cases.
        const uint32_t rsState = FirstState(RsDefault, true);
        for (unsigned index = 0; index < 2; ++index) {
            pass[index] = out.Here();
            out.Link(passTable + 4 * index, pass[index]);
            out.Put(Tag("PASS"));
            // Eleven words follow the size. The lists that the offsets point to come after both
            // passes and are not counted.
            out.Put(44);
            // Two mask words and one value for the first pass; the second pass has no block.
            out.Put(index ? 0 : 3);                     // render-state words
            out.Put(0);
            out.Put(index ? 0 : 2);                     // samplers
            out.Put(0);
            // Pass 0 takes program 0 (ps 1.4) and pass 1 takes program 1 (ps 1.1).
            out.Put(index);                             // pixel program
            out.Put(index ? 0xFFFFFFFF : 2);            // vertex program
            out.Put(index ? 0 : 2);                     // coordinates
            out.Put(0);
            out.Put(0);
            out.Put(0);
            out.Put(index ? 0 : 1);
        }
        rsBlock = out.Here();
        out.Link(pass[0] + 12, rsBlock);
        // The 64 states are split over two mask words: state 40 would give 0 here and 1 << 8 in
        // the next word.
        out.Put(rsState < 32 ? 1u << rsState : 0);
        out.Put(rsState < 32 ? 0 : 1u << (rsState - 32));
        out.Put(DxShaderRsDefault(rsState));
        samplerList = out.Here();
        out.Link(pass[0] + 20, samplerList);
        // Indices into the sampler table, so both records are in use and 2 is the first index out
        // of range.
        out.Put(0);
        out.Put(1);
        coordWords = out.Here();
        out.Link(pass[0] + 36, coordWords);
        out.Put(0);
        out.Put(TEXGEN_NONE);
        // One word per coordinate, with no count of its own. This list stands last and directly
        // behind the coordinate words, which the "three colour outputs" case relies on.
        transforms = out.Here();
        out.Link(pass[0] + 40, transforms);
        out.Put(0xFFFFFFFF);
        out.Put(0x100);
        // The size leaves out the first two words: 440 bytes in all give 432.
        out.Set(4, (uint32_t)(out.Here() - 8));
    }

    // Reads the bytes afresh on each call, so it judges whatever the test has changed since the
    // last one.
    bool Check () { return DxShaderBinaryCheck(out.Bytes().data(), out.Bytes().size()); }
};

// One way archive data breaks each rule of the checks, applied to a fresh Chunk.
struct BrokenCase {
    // Printed when the broken chunk is accepted, to tell which rule failed.
    const char *                  name;
    std::function<void (Chunk &)> breakIt;
};
// Header words 8, 16 and 24 are the counts and 12, 20 and 28 the table offsets; the cases address
// them directly. Some numbers sit just over a limit: four registers from c93 would end at c96
// while vs 1.1 ends at c95, and ps 1.x ends at c7, so c8 is refused. A new case should break a
// single rule, or another check may refuse the chunk and hide a missing one.
inline const std::vector<BrokenCase> & BrokenCases () {
    const uint32_t samplerNoDefault = FirstState(SamplerDefault, false);
    // Built on the first call and shared afterwards. The lambdas outlive that call, so
    // samplerNoDefault has to be captured by value.
    static const std::vector<BrokenCase> s_cases = {
        { "chunk id", [] (Chunk & c) { c.out.Set(0, Tag("DX8S")); } },
        { "size past the data", [] (Chunk & c) { c.out.Set(4, c.out.Get(4) + 1); } },
        { "size below the header", [] (Chunk & c) { c.out.Set(4, 20); } },
        { "cut before the last byte", [] (Chunk & c) { c.out.Bytes().pop_back(); } },
        { "sampler table past the end", [] (Chunk & c) { c.out.Set(8, 0x40000000); } },
        { "program table negative", [] (Chunk & c) { c.out.Set(20, (uint32_t)-100); } },
        { "technique table at the end", [] (Chunk & c) { c.out.Link(28, c.out.Bytes().size()); } },
        { "sampler layer past a material's layers", [] (Chunk & c) { c.out.Set(c.samplerRecord[1], 256); } },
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
        { "built-in matrix past vs 1.1's registers", [] (Chunk & c) { c.out.Set(c.entries[2], 1u << 16 | 93); } },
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
              // The block keeps one set bit and one value word, so its word count still fits and
              // the state alone is at fault.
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
              // With a count of 3 the list runs one word past its two, onto the first transform
              // word; that word is therefore set as the third coordinate.
              c.out.Set(c.pass[0] + 32, 3);
              c.out.Set(c.coordWords, TEXGEN_TO_COLOR);
              c.out.Set(c.coordWords + 4, TEXGEN_TO_COLOR | 1);
              c.out.Set(c.transforms, TEXGEN_TO_COLOR | 2);      // the third word
              // Three transforms need 12 bytes from a start 8 bytes before the end. The extra word
              // and the larger size make them fit, so that lack of room is not what gets the chunk
              // refused.
              c.out.Put(0xFFFFFFFF);                             // room for three transforms
              c.out.Set(4, c.out.Get(4) + 4);
          } },
    };
    return s_cases;
}

// A seeded mutation: a few words or bytes changed (offsets moved to the chunk's edges
// or anywhere), sometimes the bytes cut short.
inline void MutateChunk (std::mt19937 & random, std::vector<uint8_t> * bytes) {
    const unsigned edits = 1 + random() % 4;
    for (unsigned edit = 0; edit < edits; ++edit) {
        // A word-aligned position with four bytes behind it: for 440 bytes it runs from 0 to 436.
        const size_t at = random() % (bytes->size() / 4) * 4;
        int32_t word;
        switch (random() % 4) {
            // Changes a single byte; continue skips the memcpy below, for which word has no value
            // yet.
            case 0: (*bytes)[random() % bytes->size()] = (uint8_t)random(); continue;
            // As an offset from at, this lands between the exact end and 7 bytes before it, where
            // a record or list begins inside but runs out.
            case 1: word = (int32_t)(bytes->size() - at) - (int32_t)(random() % 8); break;     // at the end
            // As an offset from at, this lands from 4 bytes before the start to 3 bytes after it.
            case 2: word = -(int32_t)at + (int32_t)(random() % 8) - 4; break;                 // at the start
            default: word = (int32_t)random(); break;
        }
        memcpy(&(*bytes)[at], &word, 4);
    }
    // The cut comes after the edits, because it can leave no bytes at all and the modulo above
    // would then divide by zero.
    if (random() % 4 == 0)
        bytes->resize(random() % bytes->size());
}

//===========================================================================
// Authored blobs: "AMAT" material data laid out from a description, with programs
// assembled from the texts in shaders/ (their tokens are committed beside them).
//===========================================================================

// A file of the test folder (VD_TEST_DIR, a path of the build machine, reached through
// the drive that maps its root).
inline std::string TestFile (const std::string & name) {
    // Without the variable, paths are taken from the current directory. A directory "/src/tests"
    // becomes "Z:/src/tests".
    const char * dir = getenv("VD_TEST_DIR");
    std::string path = dir ? dir : ".";
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path;
    return path + "/" + name;
}

// A committed token stream: one hex word per line. Empty when the file is missing.
inline std::vector<uint32_t> LoadTokens (const std::string & name) {
    std::vector<uint32_t> tokens;
    FILE * file = fopen(TestFile("shaders/" + name + ".tok").c_str(), "r");
    if (!file)
        return tokens;
    unsigned value;
    // Reading stops at the first word that is not hex, so a damaged file gives a shorter list and
    // no error.
    while (fscanf(file, "%x", &value) == 1)
        tokens.push_back(value);
    fclose(file);
    return tokens;
}

// The names are plain pointers that are not copied here, so the texts must live until ShaderChunk
// has written them.
struct ProgramDesc {
    std::vector<uint32_t>                          tokens;
    std::vector<std::pair<const char *, uint32_t>> constants;      // name, first | count << 16
};
struct SamplerDesc {
    uint32_t              layer;
    // The mask comes first, then one value per set bit in rising order of state.
    std::vector<uint32_t> block;                  // mask, values; empty: none
};
struct PassDesc {
    // Programs and samplers are named by their index in the BlobDesc lists; nothing here checks
    // the range.
    uint32_t              pixel;
    uint32_t              vertex;                 // 0xFFFFFFFF: generated
    std::vector<uint32_t> rsBlock;                // two mask words, values; empty: none
    std::vector<uint32_t> samplers;               // sampler record indices
    std::vector<uint32_t> coords;                 // texture-coordinate words
    // The pass record holds just the count of coords, so this list must have the same length.
    std::vector<uint32_t> transforms;             // one per coordinate
    uint32_t              keyFlags;
    uint32_t              flags;
};
struct TechniqueDesc {
    const char *          name;
    uint16_t              psVersion;
    uint16_t              vsVersion;
    std::vector<PassDesc> passes;
};
// The graphics core's "GRMT" chunk: without it the core refuses the material.
struct GrmtDesc {
    uint8_t  coordSets;
    uint8_t  textures;
    uint8_t  transforms;
    uint8_t  sortIndex;
    uint16_t flags;
    uint16_t textureTypes;                        // bit n: texture n is a cube
    uint32_t values[4];
};
struct BlobDesc {
    bool                       withGrmt = false;  // false: the driver's chunk alone
    GrmtDesc                   grmt = {};
    std::vector<SamplerDesc>   samplers;
    std::vector<ProgramDesc>   programs;
    std::vector<TechniqueDesc> techniques;
};

// The "DX9S" chunk of a description: header, then each table followed by its records.
inline std::vector<uint8_t> ShaderChunk (const BlobDesc & desc) {
    CChunkWriter out;
    out.Put(Tag("DX9S"));
    out.Put(0);
    size_t fields[3];
    const size_t counts[3] = { desc.samplers.size(), desc.programs.size(), desc.techniques.size() };
    for (unsigned table = 0; table < 3; ++table) {
        out.Put((uint32_t)counts[table]);
        fields[table] = out.Put(0);
    }
    // Places the zero slots of one table and links its header field. It must run right before that
    // table's records, which then fill the slots one by one.
    const auto table = [&] (unsigned which) {
        const size_t at = out.Here();
        out.Link(fields[which], at);
        for (size_t index = 0; index < counts[which]; ++index)
            out.Put(0);
        return at;
    };
    // Appends a list and links its field; an empty list leaves the offset 0. The caller writes the
    // count itself and must have put all fixed words of the record first, or the list would land
    // among them.
    const auto words = [&] (size_t field, const std::vector<uint32_t> & list) {
        if (list.empty())
            return;
        out.Link(field, out.Here());
        for (uint32_t word : list)
            out.Put(word);
    };

    size_t at = table(0);
    for (const SamplerDesc & sampler : desc.samplers) {
        out.Link(at, out.Here());
        at += 4;
        out.Put(sampler.layer);
        out.Put((uint32_t)sampler.block.size());
        // The offset field is the last word of a sampler record, so it can be put in the same
        // statement: the argument is evaluated before the block is appended.
        words(out.Put(0), sampler.block);
    }

    at = table(1);
    for (const ProgramDesc & program : desc.programs) {
        const size_t record = out.Here();
        out.Link(at, record);
        at += 4;
        out.Put(Tag("SHAD"));
        const size_t sizeField = out.Put(0);
        out.Put((uint32_t)program.tokens.size());
        const size_t tokensField = out.Put(0);
        out.Put((uint32_t)program.constants.size());
        const size_t entriesField = out.Put(0);
        const size_t namesField = out.Put(0);
        words(tokensField, program.tokens);
        std::vector<uint32_t> entries;
        for (const auto & constant : program.constants)
            entries.push_back(constant.second);
        words(entriesField, entries);
        if (!program.constants.empty()) {
            const size_t names = out.Here();
            out.Link(namesField, names);
            for (size_t index = 0; index < program.constants.size(); ++index)
                out.Put(0);
            // All slots are placed before the first text so that the table stays contiguous. Each
            // slot holds the distance from itself to its name.
            for (size_t index = 0; index < program.constants.size(); ++index)
                out.Link(names + 4 * index, out.PutName(program.constants[index].first));
        }
        // Taken after tokens, entries and names are placed, since the program size covers them
        // too, less its first 8 bytes.
        out.Set(sizeField, (uint32_t)(out.Here() - record - 8));
    }

    at = table(2);
    for (const TechniqueDesc & tech : desc.techniques) {
        const size_t record = out.Here();
        out.Link(at, record);
        at += 4;
        out.Put(Tag("TECH"));
        out.Put(20);
        const size_t nameField = out.Put(0);
        out.Put(0);
        out.Put((uint32_t)tech.passes.size());
        const size_t passTableField = out.Put(0);
        // The cast comes before the shift so that it is done unsigned; a uint16_t alone would be
        // promoted to int.
        out.Put((uint32_t)tech.vsVersion << 16 | tech.psVersion);
        out.Link(nameField, out.PutName(tech.name));
        const size_t passTable = out.Here();
        out.Link(passTableField, passTable);
        // The slots come before any pass, as the passes differ in length once their lists are
        // added.
        for (size_t index = 0; index < tech.passes.size(); ++index)
            out.Put(0);
        for (size_t index = 0; index < tech.passes.size(); ++index) {
            const PassDesc & pass = tech.passes[index];
            out.Link(passTable + 4 * index, out.Here());
            out.Put(Tag("PASS"));
            out.Put(44);
            out.Put((uint32_t)pass.rsBlock.size());
            const size_t rsField = out.Put(0);
            out.Put((uint32_t)pass.samplers.size());
            const size_t samplerField = out.Put(0);
            out.Put(pass.pixel);
            out.Put(pass.vertex);
            out.Put((uint32_t)pass.coords.size());
            const size_t coordField = out.Put(0);
            const size_t transformField = out.Put(0);
            out.Put(pass.keyFlags);
            out.Put(pass.flags);
            // The four lists follow the pass's 13 fixed words, outside the 44 bytes the record
            // declares.
            words(rsField, pass.rsBlock);
            words(samplerField, pass.samplers);
            words(coordField, pass.coords);
            words(transformField, pass.transforms);
        }
    }
    out.Set(4, (uint32_t)(out.Here() - 8));
    return out.Bytes();
}

// "AMAT" material data of version 4 holding the chunk, after the "GRMT" chunk when
// the description has one.
inline std::vector<uint8_t> AmatBlob (const BlobDesc & desc) {
    CChunkWriter out;
    out.Put(Tag("AMAT"));
    out.Put(4);
    if (desc.withGrmt) {
        const GrmtDesc & g = desc.grmt;
        out.Put(Tag("GRMT"));
        // Six words: two packed ones and the four values.
        out.Put(24);
        // The first field takes the low byte: coordSets 2, textures 1, transforms 0 and sortIndex
        // 3 give 0x03000102.
        out.Put(g.coordSets | (uint32_t)g.textures << 8 | (uint32_t)g.transforms << 16 | (uint32_t)g.sortIndex << 24);
        out.Put(g.flags | (uint32_t)g.textureTypes << 16);
        for (uint32_t value : g.values)
            out.Put(value);
    }
    std::vector<uint8_t> bytes = out.Bytes();
    const std::vector<uint8_t> chunk = ShaderChunk(desc);
    // The chunk can be moved behind other data without relinking, because its offsets count from
    // their own fields.
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
}

// The programs of the authored blob, by index.
enum { PROGRAM_HIGH, PROGRAM_MEDIUM, PROGRAM_LOW, PROGRAM_SHARED_VS, PROGRAM_ADD, PROGRAM_COUNT };
inline const char * ProgramName (unsigned program) {
    static const char * const s_names[PROGRAM_COUNT] = { "high", "medium", "low", "shared", "add" };
    // There is no range check; program must be below PROGRAM_COUNT.
    return s_names[program];
}

// "high" (ps 1.4), "medium" (ps 1.2) and "low" (ps 1.1), each with the shared vs 1.1
// program and a second pass without vertex program that adds its green; the texture
// scaled by the material constant "TransferAmount" in the first two.
inline BlobDesc AuthoredBlob () {
    BlobDesc desc;
    // The mask is 0x60 and the values go by rising bit: state 5 (MAG) first, then state 6 (MIN).
    desc.samplers = { { 0, { 1u << 5 | 1u << 6, D3DTEXF_POINT, D3DTEXF_POINT } } };   // MAG, MIN point
    for (unsigned program = 0; program < PROGRAM_COUNT; ++program) {
        ProgramDesc entry;
        // A missing token file gives a program without tokens here, not an error.
        entry.tokens = LoadTokens(ProgramName(program));
        if (program == PROGRAM_HIGH || program == PROGRAM_MEDIUM)
            entry.constants = { { "TransferAmount", 0 | 1u << 16 } };
        if (program == PROGRAM_SHARED_VS)
            entry.constants = { { "grWorldViewProj", 0 | 4u << 16 } };
        desc.programs.push_back(entry);
    }
    // ALPHABLENDENABLE, SRCBLEND and DESTBLEND (render states 27, 19, 20): one plus one.
    const std::vector<uint32_t> addBlock = { 1u << 19 | 1u << 20 | 1u << 27, 0, D3DBLEND_ONE, D3DBLEND_ONE, TRUE };
    const PassDesc add = { PROGRAM_ADD, 0xFFFFFFFF, addBlock, {}, {}, {}, 0, 0 };
    const struct { const char * name; uint16_t ps; uint32_t pixel; } techniques[] = {
        { "high", 0x104, PROGRAM_HIGH }, { "medium", 0x102, PROGRAM_MEDIUM }, { "low", 0x101, PROGRAM_LOW },
    };
    for (const auto & tech : techniques) {
        // One coordinate word and one transform, so the two lists match in length; sampler 0 is
        // the single record above.
        const PassDesc first = { tech.pixel, PROGRAM_SHARED_VS, {}, { 0 }, { 0 }, { 0xFFFFFFFF }, 0, 0 };
        desc.techniques.push_back({ tech.name, tech.ps, 0x101, { first, add } });
    }
    return desc;
}

} // namespace dxtest
