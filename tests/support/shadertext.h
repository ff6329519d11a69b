// Shader texts beside a module's code and the committed token streams and blobs made of
// them: reading a text, the assembler's entry in Wine's D3DX, assembling a folder's
// texts, and writing words, token streams and word arrays as committed include files.
// Header only, for the blob tests.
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

// Assembles the texts of a folder by name with Wine's D3DX; false with what went wrong.
inline bool AssembleFiles (const std::string & folder, const char * const names[], size_t count,
    std::vector<uint32_t> tokens[], std::string * message) {
    HMODULE d3dx = LoadLibraryW(L"d3dx9_43.dll");
    const auto assemble = d3dx ? (AssembleFn)(void *)GetProcAddress(d3dx, "D3DXAssembleShader") : nullptr;
    bool assembled = assemble != nullptr;
    if (!assembled)
        *message = "no D3DXAssembleShader in d3dx9_43.dll";
    for (size_t text = 0; text < count && assembled; ++text) {
        const std::string source = ReadText(folder + names[text]);
        assembled = !source.empty() && Assemble(assemble, source, &tokens[text], message);
        if (!assembled)
            *message = std::string(names[text]) + ": " + (source.empty() ? "cannot be read" : *message);
    }
    if (d3dx)
        FreeLibrary(d3dx);
    return assembled;
}

// A committed include of token streams: the comment, then each text's name as a comment
// line and its words in braces.
inline bool WriteTokenStreams (const std::string & path, const char * comment, const char * const names[],
    const std::vector<uint32_t> tokens[], size_t count) {
    FILE * file = fopen(path.c_str(), "w");
    if (!file)
        return false;
    fputs(comment, file);
    for (size_t text = 0; text < count; ++text) {
        fprintf(file, "// %s\n{\n", names[text]);
        WriteWords(file, tokens[text].data(), tokens[text].size());
        fprintf(file, "},\n");
    }
    return fclose(file) == 0;
}

// A committed include of one array of words: the comment, then "const uint32_t NAME[]".
inline bool WriteWordArray (const std::string & path, const char * comment, const char * name,
    const std::vector<uint8_t> & bytes) {
    FILE * file = bytes.size() % 4 ? nullptr : fopen(path.c_str(), "w");
    if (!file)
        return false;
    fprintf(file, "%sconst uint32_t %s[] = {\n", comment, name);
    WriteWords(file, (const uint32_t *)bytes.data(), bytes.size() / 4);
    fprintf(file, "};\n");
    return fclose(file) == 0;
}

} // namespace shadertext
