// Helpers of the shader tests: vs_1_1 listings through the system's helper library's
// disassembler, and a reading of a token stream against vs_1_1's limits.
#pragma once
#include <windows.h>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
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
