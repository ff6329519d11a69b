// Test "DX9S" chunks: a small writer that lays out words and links offset fields, and
// a well-formed chunk whose field positions the tests break one at a time.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "engine/gr/dx9/dxlocal.h"

namespace dxtest {

constexpr uint32_t Tag (const char (&text)[5]) {
    return (uint32_t)(uint8_t)text[0] | (uint32_t)(uint8_t)text[1] << 8 | (uint32_t)(uint8_t)text[2] << 16
         | (uint32_t)(uint8_t)text[3] << 24;
}

// Lays out a chunk: words appended in order, offset fields linked to their targets
// once both are placed.
class CChunkWriter {
public:
    size_t Here () const { return m_bytes.size(); }
    size_t Put (uint32_t value) {
        const size_t at = Here();
        m_bytes.resize(at + 4);
        memcpy(&m_bytes[at], &value, 4);
        return at;
    }
    size_t PutName (const char name[]) {
        const size_t at = Here();
        m_bytes.insert(m_bytes.end(), name, name + strlen(name) + 1);
        while (m_bytes.size() % 4)
            m_bytes.push_back(0);
        return at;
    }
    void Set (size_t at, uint32_t value) { memcpy(&m_bytes[at], &value, 4); }
    void Link (size_t field, size_t target) { Set(field, (uint32_t)(int32_t)((int64_t)target - (int64_t)field)); }
    uint32_t Get (size_t at) const { uint32_t value; memcpy(&value, &m_bytes[at], 4); return value; }
    std::vector<uint8_t> & Bytes () { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

inline uint32_t FirstState (uint32_t (* defaultOf) (uint32_t), bool withDefault) {
    for (uint32_t state = 0; state < 64; ++state) {
        if ((defaultOf(state) != NODEF) == withDefault)
            return state;
    }
    ADD_FAILURE() << "no such state";
    return 0;
}
inline uint32_t RsDefault (uint32_t state) { return DxShaderRsDefault(state); }
inline uint32_t SamplerDefault (uint32_t state) { return DxShaderSamplerDefault(state); }

// A chunk with two sampler records, programs ps 1.4 ("TransferAmount" at c0), ps 1.1 and
// vs 1.1 ("grWorldViewProj" at c0-c3), and one technique "high" of two passes (the
// second without vertex program). The positions of its fields are kept for the cases.
struct Chunk {
    CChunkWriter out;
    size_t samplerRecord[2], samplerBlock;
    size_t program[3], tokens[3], entries[3], names[3];
    size_t tech, techName, passTable, pass[2], rsBlock, samplerList, coordWords, transforms;

    Chunk () {
        out.Put(Tag("DX9S"));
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
        out.Put(0);
        out.Put(0);
        for (unsigned index = 0; index < 2; ++index) {
            samplerRecord[index] = out.Here();
            out.Link(samplerTable + 4 * index, samplerRecord[index]);
            out.Put(index);
            out.Put(index ? 0 : 2);
            out.Put(0);
        }
        samplerBlock = out.Here();
        out.Link(samplerRecord[0] + 8, samplerBlock);
        out.Put(1u << minFilter);
        out.Put(1);

        // Programs.
        const uint32_t versions[3] = { 0xFFFF0104, 0xFFFF0101, 0xFFFE0101 };
        const char *   constNames[3] = { "TransferAmount", nullptr, "grWorldViewProj" };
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
            entries[index] = names[index] = 0;
            if (constNames[index]) {
                entries[index] = out.Here();
                out.Link(entriesField, entries[index]);
                out.Put(constEntries[index]);
                names[index] = out.Here();
                out.Link(namesField, names[index]);
                out.Put(0);
                out.Link(names[index], out.PutName(constNames[index]));
            }
            out.Set(sizeField, (uint32_t)(out.Here() - program[index] - 8));
        }

        // Technique "high" (ps 1.4, vs 1.1) with two passes.
        const size_t techTable = out.Here();
        out.Link(techTableField, techTable);
        out.Put(0);
        tech = out.Here();
        out.Link(techTable, tech);
        out.Put(Tag("TECH"));
        out.Put(20);
        const size_t nameField = out.Put(0);
        out.Put(0);
        out.Put(2);
        const size_t passTableField = out.Put(0);
        out.Put(0x0101 << 16 | 0x0104);
        techName = out.PutName("high");
        out.Link(nameField, techName);
        passTable = out.Here();
        out.Link(passTableField, passTable);
        out.Put(0);
        out.Put(0);

        const uint32_t rsState = FirstState(RsDefault, true);
        for (unsigned index = 0; index < 2; ++index) {
            pass[index] = out.Here();
            out.Link(passTable + 4 * index, pass[index]);
            out.Put(Tag("PASS"));
            out.Put(44);
            out.Put(index ? 0 : 3);                     // render-state words
            out.Put(0);
            out.Put(index ? 0 : 2);                     // samplers
            out.Put(0);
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
        out.Put(rsState < 32 ? 1u << rsState : 0);
        out.Put(rsState < 32 ? 0 : 1u << (rsState - 32));
        out.Put(DxShaderRsDefault(rsState));
        samplerList = out.Here();
        out.Link(pass[0] + 20, samplerList);
        out.Put(0);
        out.Put(1);
        coordWords = out.Here();
        out.Link(pass[0] + 36, coordWords);
        out.Put(0);
        out.Put(TEXGEN_NONE);
        transforms = out.Here();
        out.Link(pass[0] + 40, transforms);
        out.Put(0xFFFFFFFF);
        out.Put(0x100);
        out.Set(4, (uint32_t)(out.Here() - 8));
    }

    bool Check () { return DxShaderBinaryCheck(out.Bytes().data(), out.Bytes().size()); }
};

} // namespace dxtest
