// Shader texts beside a module's code and the committed token streams and blobs made of
// them: reading a text, the assembler's entry in Wine's D3DX, and writing words as the
// lines of a committed include file. Header only, for the blob tests.
#pragma once
#include <windows.h>
#include <d3dx9shader.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace shadertext {

using AssembleFn = HRESULT (WINAPI *) (LPCSTR, UINT, const D3DXMACRO *, ID3DXInclude *, DWORD, ID3DXBuffer **,
    ID3DXBuffer **);

// The whole file, empty when it cannot be read.
inline std::string ReadText (const std::string & path) {
    std::string text;
    if (FILE * file = fopen(path.c_str(), "rb")) {
        char buffer[1024];
        for (size_t got; (got = fread(buffer, 1, sizeof(buffer), file)) > 0;)
            text.append(buffer, got);
        fclose(file);
    }
    return text;
}

// Assembles a shader text; false with the assembler's message when it is refused.
inline bool Assemble (AssembleFn assemble, const std::string & source, std::vector<uint32_t> * tokens,
    std::string * message) {
    ID3DXBuffer * code = nullptr, * errors = nullptr;
    const HRESULT result = assemble(source.data(), (UINT)source.size(), nullptr, nullptr, 0, &code, &errors);
    if (errors) {
        *message = (const char *)errors->GetBufferPointer();
        errors->Release();
    }
    if (result != D3D_OK || !code)
        return false;
    const uint32_t * words = (const uint32_t *)code->GetBufferPointer();
    tokens->assign(words, words + code->GetBufferSize() / 4);
    code->Release();
    return !tokens->empty();
}

// Eight words a line, each "0x%08X,".
inline void WriteWords (FILE * file, const uint32_t * words, size_t count) {
    for (size_t i = 0; i < count; ++i)
        fprintf(file, "%s0x%08X,%s", i % 8 ? " " : "    ", words[i], i % 8 == 7 || i + 1 == count ? "\n" : "");
}

} // namespace shadertext
