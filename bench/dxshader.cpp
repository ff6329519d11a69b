// Shaders of the Direct3D driver: generating a vertex shader per selection key against
// the device creating a shader from the same stream (what a new key costs besides the
// generator), and the program-record hash against FNV-1a over the same bytes.
// Prints microseconds per key and megabytes per second, with the ratios.
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "benchdx.h"
#include "benchtime.h"
#include "../tests/engine/gr/dx9/dxshadergen.h"
#include "engine/gr/dx9/dxlocal.h"

namespace {

struct GenCase {
    uint32_t              key;
    uint32_t              fvf;
    std::vector<uint32_t> words;
};

// A spread of the draws a scene makes: light counts, both hazes, colour and dual
// lighting, skinned and packed formats, generated coordinates.
std::vector<GenCase> Cases () {
    const uint32_t formats[] = { D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 0x8006 | D3DFVF_NORMAL | D3DFVF_TEX1,
        0x48146, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2 };
    const std::vector<uint32_t> words[] = { { 0 }, { 0, TEXGEN_VIEW_REFLECT }, { 0, TEXGEN_VIEW_POSITION | 0x8200 } };
    std::vector<GenCase> out;
    for (uint32_t fvf : formats) {
        for (uint32_t haze = 0; haze < 3; ++haze) {
            for (uint32_t lights = 0; lights < 4; ++lights) {
                for (const auto & set : words) {
                    const uint32_t flags = lights & 1 ? 0x3 : 0x1;
                    out.push_back({ flags << 8 | haze << 6 | lights << 3 | (lights + 1), fvf, set });
                }
            }
        }
    }
    return out;
}

void BenchGenerate () {
    HWND window = nullptr;
    IDirect3DDevice9 * device = BenchDxDevice(&window);
    if (!device) {
        printf("vertex shaders: no device\n");
        return;
    }
    const std::vector<GenCase> cases = Cases();
    TArray<uint32_t> tokens, bindings;
    std::vector<std::vector<uint32_t>> streams;
    for (const GenCase & c : cases) {
        if (DxShaderGenGenerate(&tokens, &bindings, c.key, c.fvf, (uint32_t)c.words.size(), c.words.data(), 67))
            streams.emplace_back(tokens.Ptr(), tokens.Ptr() + tokens.Count());
    }
    const double generate = BenchTime([&] {
        for (const GenCase & c : cases)
            DxShaderGenGenerate(&tokens, &bindings, c.key, c.fvf, (uint32_t)c.words.size(), c.words.data(), 67);
    });
    // Fewer runs: each creation compiles on the device.
    const double create = BenchTime([&] {
        for (const std::vector<uint32_t> & stream : streams) {
            IDirect3DVertexShader9 * shader = nullptr;
            if (SUCCEEDED(device->CreateVertexShader((const DWORD *)stream.data(), &shader)))
                shader->Release();
        }
    }, 1.0);
    const double perGenerate = generate / cases.size() * 1e6;
    const double perCreate   = create / streams.size() * 1e6;
    printf("vertex shader per key (%zu keys, %zu accepted): generate %.2f us; device creation %.1f us; ratio %.4f\n",
        cases.size(), streams.size(), perGenerate, perCreate, perGenerate / perCreate);
    device->Release();
    DestroyWindow(window);
}

uint32_t Fnv1a (const std::vector<uint8_t> & bytes) {
    uint32_t hash = 0x811C9DC5;
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x01000193;
    return hash;
}

void BenchHash () {
    // A pixel program of 256 tokens with 12 named constants, about what a material pass holds.
    std::vector<uint32_t> tokens(256);
    for (uint32_t i = 0; i < tokens.size(); ++i)
        tokens[i] = 0x80000000 | i * 2654435761u >> 8;
    tokens[0] = 0xFFFF0200;
    std::vector<std::string> names;
    for (unsigned n = 0; n < 12; ++n)
        names.push_back("matConstant" + std::to_string(n));
    std::vector<uint32_t> entries;
    for (uint32_t n = 0; n < names.size(); ++n)
        entries.push_back(n | 1 << 16);
    const std::vector<uint8_t> record = ShadRecord(tokens, entries, names);
    // The bytes the record's hash reads, in its order: tokens, entries, names with zeros.
    std::vector<uint8_t> bytes((const uint8_t *)tokens.data(), (const uint8_t *)(tokens.data() + tokens.size()));
    bytes.insert(bytes.end(), (const uint8_t *)entries.data(), (const uint8_t *)(entries.data() + entries.size()));
    for (const std::string & name : names)
        bytes.insert(bytes.end(), name.c_str(), name.c_str() + name.size() + 1);
    const unsigned rounds = 1000;
    uint32_t sinkA = 0, sinkB = 0;
    const double ours = BenchTime([&] {
        for (unsigned r = 0; r < rounds; ++r)
            sinkA += DxShaderCacheHashProgram(record.data());
    });
    const double fnv = BenchTime([&] {
        for (unsigned r = 0; r < rounds; ++r)
            sinkB += Fnv1a(bytes);
    });
    const double total = (double)bytes.size() * rounds;
    printf("program hash (%zu bytes): %.0f MB/s; FNV-1a: %.0f MB/s; ratio %.2f (%08x %08x)\n", bytes.size(),
        total / ours * 1e-6, total / fnv * 1e-6, ours / fnv, sinkA, sinkB);
}

} // namespace

int main () {
    BenchHash();
    BenchGenerate();
    return 0;
}
