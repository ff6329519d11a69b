// Helpers of the shader tests (and the shader bench): vs_1_1 listings through the
// system's helper library's disassembler, a reading of a token stream against vs_1_1's
// limits, and "SHAD" program records.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "base/rtl/array.h"

// The helper library's buffer: an IUnknown with its bytes.
struct IDxTestBuffer : public IUnknown {
    virtual void * STDMETHODCALLTYPE GetBufferPointer () = 0;
    virtual DWORD  STDMETHODCALLTYPE GetBufferSize () = 0;
};

// The listing of a token stream, comments and blank lines left out, each line trimmed.
inline std::string DxTestDisassemble (const uint32_t tokens[]) {
    typedef HRESULT (WINAPI * DisassembleProc) (const DWORD * shader, BOOL colors, const char * comments,
        IDxTestBuffer ** listing);
    static HMODULE s_library = LoadLibraryA("d3dx9_43.dll");
    static const DisassembleProc s_disassemble = s_library ?
        (DisassembleProc)(void *)GetProcAddress(s_library, "D3DXDisassembleShader") : nullptr;
    if (!s_disassemble)
        return "no disassembler";
    IDxTestBuffer * buffer = nullptr;
    if (FAILED(s_disassemble((const DWORD *)tokens, FALSE, nullptr, &buffer)) || !buffer)
        return "refused";
    const std::string text((const char *)buffer->GetBufferPointer(), buffer->GetBufferSize());
    buffer->Release();
    std::istringstream lines(text);
    std::string line, out;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0)
            continue;
        const size_t last = line.find_last_not_of(" \t\r\n");
        if (line[last] == '\0')
            continue;
        out += line.substr(first, last - first + 1) + "\n";
    }
    return out;
}
inline std::string DxTestDisassemble (const TArray<uint32_t> & tokens) {
    return DxTestDisassemble(tokens.Ptr());
}

// What a vs_1_1 program uses: instruction slots, temporaries, and the instructions that
// read more than one constant or more than one input register.
struct DxTestShaderUse {
    unsigned slots = 0;
    unsigned temps = 0;
    unsigned constPortFaults = 0;
    unsigned inputPortFaults = 0;
    bool     wellFormed = true;
};
inline DxTestShaderUse DxTestShaderRead (const TArray<uint32_t> & tokens) {
    DxTestShaderUse use;
    const uint32_t * t = tokens.Ptr();
    const unsigned   n = tokens.Count();
    unsigned pos = 1;
    while (pos < n && t[pos] != 0x0000FFFF) {
        const uint32_t opcode = t[pos] & 0xFFFF;
        if (opcode == 31) {                  // dcl
            pos += 3;
            continue;
        }
        if (opcode == 81) {                  // def
            pos += 6;
            continue;
        }
        unsigned params = 0;
        while (pos + 1 + params < n && (t[pos + 1 + params] & 0x80000000))
            ++params;
        if (!params) {
            use.wellFormed = false;
            break;
        }
        use.slots += opcode == 20 ? 4 : opcode == 21 || opcode == 23 ? 3 : 1;
        std::set<uint32_t> consts, inputs;
        for (unsigned p = 0; p < params; ++p) {
            const uint32_t token = t[pos + 1 + p];
            const uint32_t type  = (token >> 28 & 7) | (token >> 8 & 0x18);
            const uint32_t reg   = token & 0x7FF;
            if (type == 0 && reg + 1 > use.temps)
                use.temps = reg + 1;
            if (p == 0)
                continue;
            if (type == 2)
                consts.insert(reg | (token & 0x2000) << 8);
            if (type == 1)
                inputs.insert(reg);
        }
        use.constPortFaults += consts.size() > 1;
        use.inputPortFaults += inputs.size() > 1;
        pos += 1 + params;
    }
    if (pos >= n)
        use.wellFormed = false;
    return use;
}

// A "SHAD" record of tokens and named constants (entries: first register | count << 16).
inline std::vector<uint8_t> ShadRecord (const std::vector<uint32_t> & tokens, const std::vector<uint32_t> & entries,
                                        const std::vector<std::string> & names) {
    std::vector<uint8_t> out(28);
    auto put = [&] (size_t at, uint32_t value) { memcpy(&out[at], &value, 4); };
    auto append = [&] (const void * bytes, size_t count) {
        const size_t at = out.size();
        out.resize(at + count);
        memcpy(&out[at], bytes, count);
        return at;
    };
    memcpy(&out[0], "SHAD", 4);
    put(8, (uint32_t)tokens.size());
    put(12, (uint32_t)(append(tokens.data(), 4 * tokens.size()) - 12));
    put(16, (uint32_t)entries.size());
    put(20, (uint32_t)(append(entries.data(), 4 * entries.size()) - 20));
    const size_t table = out.size();
    out.resize(table + 4 * names.size());
    put(24, (uint32_t)(table - 24));
    for (size_t n = 0; n < names.size(); ++n) {
        const size_t at = append(names[n].c_str(), names[n].size() + 1);
        put(table + 4 * n, (uint32_t)(at - (table + 4 * n)));
    }
    put(4, (uint32_t)(out.size() - 8));
    return out;
}
