/*
 * Checks how an adapter's capabilities, its video memory and its display modes are worked out. The
 * first tests feed made-up input to DxAdapterSetCaps and DxVideoMemoryParse and compare the
 * outcome with tables of expected values, so they do not depend on the graphics hardware. The
 * later ones load DirectDraw or Direct3D 9 themselves, put the same question to it and compare its
 * answer with the engine's, so they need a working display adapter. The adapter and mode queries
 * go through DxDdiEntry as command records, whose pointers name the variables that receive the
 * results.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>
#include <string>
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxlocal.h"
#include "base/os/win32/osstr.h"
#include "dxtest.h"

namespace {

// The vendor matters only in the non-maskable cases: with two quality levels NVIDIA is expected to
// offer AA1, AA2 and AA3, the other vendor AA1 and AA3 without AA2.
const uint32_t NVIDIA = 0x10DE;
const uint32_t OTHER  = 0x1002;
// What every hardware adapter of the tests below has: the device type, hardware
// rasterisation, and no power-of-two requirement.
const uint32_t BASE = DX_CAPS_ALWAYS | DX_CAPS_HARDWARE_DEVICE | DX_CAPS_HARDWARE_RASTER | DX_CAPS_NON_POW2_TEXTURES;
// The antialiasing flags are neighbouring bits, so a level's flag is AA1 shifted by its index.
// AA3, a shift of 2, is the flag the adapter query test ties to 4 samples.
const uint32_t AA1 = DX_CAPS_ANTIALIAS_1, AA2 = AA1 << 1, AA3 = AA1 << 2, AA4 = AA1 << 3;
const uint32_t PS11 = D3DPS_VERSION(1, 1), PS20 = D3DPS_VERSION(2, 0), VS11 = D3DVS_VERSION(1, 1);
const uint32_t VS = DX_CAPS_VERTEX_SHADER_11 | DX_CAPS_VERTEX_SHADERS_ON;
const uint32_t PS_ALL = DX_CAPS_PIXEL_SHADER_11 | DX_CAPS_PIXEL_SHADER_14 | DX_CAPS_PIXEL_SHADER_20;
// Non-maskable quality by antialiasing level 0..2.
const uint32_t Q_NVIDIA[] = { 0, 0, 1 };
// All zero, yet not the same as having no table: the cases that name it require a table to be
// present with quality 0 at each of these levels.
const uint32_t Q_OTHER[]  = { 0, 0, 0 };

// Calls DxDdiEntry with one record and returns its result.
template <class T>
uint32_t AdapterSend (const T & record) {
    // The size passed is that of the whole record, the same figure callers put in its header. A
    // record built in the call's argument lives until the full expression ends, so it is still
    // valid while the entry point reads it.
    return DxDdiEntry(0, sizeof(T), &record);
}

} // namespace

// Each row sets only the capabilities it is about and leaves the rest zero. The vertex constant
// count is held between 96 and 256: 300 gives 256, 64 gives 96 and 200 stays 200. A device without
// pixel shaders loses its vertex shaders too, but withdrawing pixel shader 1.1 by compatibility
// flag leaves them in place.
TEST(DxAdapterSetCaps, FlagsAndLimitsFromTheCapabilities) {
    static const struct Case {
        const char *  what;
        uint32_t      compat;
        uint32_t      vendor;
        // Versions as the device reports them, 0 for no support. The software vertex shader row
        // reports 0 and still expects the vertex shader flags with 96 constants, because its
        // compatibility flags supply the support.
        uint32_t      psVersion, vsVersion, vsConstants;
        DWORD         filterCaps, maxAnisotropy, textureCaps;
        // Non-maskable multisampling is not always taken up when offered: the "sample counts" row
        // offers three levels beside its ordinary counts and expects nonMaskable 0, while the row
        // with only 8 samples expects 1.
        DxMultisample multisample;
        // Expected capFlags, vsConstants, vsFlag and nonMaskable, in that order. The third is 128
        // in exactly those rows that expect the vertex shader flags.
        uint32_t      flags, words7, word8, word9;
        const uint32_t * quality;    // expected table's first three levels, null for none
    } s_cases[] = {
        { "constants above the limit", 0, OTHER, PS20, VS11, 300, 0, 0, 0, {},
          BASE | PS_ALL | VS, 256, 128, 0, nullptr },
        { "constants below the limit", 0, OTHER, PS11, VS11, 64, 0, 0, 0, {},
          BASE | DX_CAPS_PIXEL_SHADER_11 | VS, 96, 128, 0, nullptr },
        { "vertex shaders without pixel shaders", 0, OTHER, 0, VS11, 256, 0, 0, 0, {}, BASE, 0, 0, 0, nullptr },
        { "no pixel shader 1.1 keeps vertex shaders", COMPAT_NO_PIXEL_SHADER_11, OTHER, PS11, VS11, 200, 0, 0, 0,
          {}, BASE | VS, 200, 128, 0, nullptr },
        { "no vertex shaders", COMPAT_NO_VERTEX_SHADERS, OTHER, PS11, VS11, 200, 0, 0, 0, {},
          BASE | DX_CAPS_PIXEL_SHADER_11, 0, 0, 0, nullptr },
        { "software vertex shader 1.1", COMPAT_SOFTWARE_VERTEX_SHADER_11 | COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
          OTHER, PS11, 0, 0, 0, 0, 0, {}, BASE | DX_CAPS_PIXEL_SHADER_11 | VS | DX_CAPS_HARDWARE_TNL, 96, 128, 0,
          nullptr },
        { "anisotropy 16 and trilinear", 0, OTHER, 0, 0, 0,
          D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFLINEAR, 16, 0, {},
          BASE | DX_CAPS_ANISOTROPY_4 | DX_CAPS_ANISOTROPY_8 | DX_CAPS_ANISOTROPY_16 | DX_CAPS_TRILINEAR, 0, 0, 0,
          nullptr },
        { "anisotropy 8", 0, OTHER, 0, 0, 0, D3DPTFILTERCAPS_MINFANISOTROPIC, 8, 0, {},
          BASE | DX_CAPS_ANISOTROPY_4 | DX_CAPS_ANISOTROPY_8, 0, 0, 0, nullptr },
        { "anisotropy withdrawn", COMPAT_NO_ANISOTROPY, OTHER, 0, 0, 0, D3DPTFILTERCAPS_MINFANISOTROPIC, 16, 0, {},
          BASE, 0, 0, 0, nullptr },
        { "power-of-two textures only", 0, OTHER, 0, 0, 0, 0, 0, D3DPTEXTURECAPS_POW2, {},
          BASE & ~DX_CAPS_NON_POW2_TEXTURES, 0, 0, 0, nullptr },
        { "conditional non-power-of-two", 0, OTHER, 0, 0, 0, 0, 0,
          D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, {}, BASE, 0, 0, 0, nullptr },
        { "sample counts", 0, OTHER, 0, 0, 0, 0, 0, 0, { { true, false, true, true }, true, 3 },
          BASE | AA1 | AA3 | AA4, 0, 0, 0, nullptr },
        { "non-maskable only, nvidia", 0, NVIDIA, 0, 0, 0, 0, 0, 0, { {}, true, 2 },
          BASE | AA1 | AA2 | AA3, 0, 0, 1, Q_NVIDIA },
        { "non-maskable only, nvidia, one level", 0, NVIDIA, 0, 0, 0, 0, 0, 0, { {}, true, 1 },
          BASE | AA1 | AA2, 0, 0, 1, Q_NVIDIA },
        { "non-maskable only, other vendor", 0, OTHER, 0, 0, 0, 0, 0, 0, { {}, true, 2 },
          BASE | AA1 | AA3, 0, 0, 1, Q_OTHER },
        { "non-maskable beside 8 samples", 0, OTHER, 0, 0, 0, 0, 0, 0, { { false, false, false, true }, true, 1 },
          BASE | AA1 | AA3 | AA4, 0, 0, 1, Q_OTHER },
        { "multisampling withdrawn", COMPAT_NO_MULTISAMPLE, NVIDIA, 0, 0, 0, 0, 0, 0, { { true, true, true, true }, true, 2 },
          BASE, 0, 0, 0, nullptr },
    };
    for (const Case & c : s_cases) {
        D3DCAPS9 caps = {};
        // Set for every row, since BASE expects the hardware rasterisation flag throughout.
        caps.DevCaps               = D3DDEVCAPS_HWRASTERIZATION;
        caps.PixelShaderVersion    = c.psVersion;
        caps.VertexShaderVersion   = c.vsVersion;
        caps.MaxVertexShaderConst  = c.vsConstants;
        caps.TextureFilterCaps     = c.filterCaps;
        caps.MaxAnisotropy         = c.maxAnisotropy;
        caps.TextureCaps           = c.textureCaps;
        DxAdapter adapter = {};
        adapter.deviceType  = D3DDEVTYPE_HAL;
        adapter.compatFlags = c.compat;
        adapter.vendorId    = c.vendor;
        // The vertex shader version is held both here and in the caps; the two are kept equal so
        // that a row describes one consistent device.
        adapter.vsVersion   = c.vsVersion;
        DxAdapterSetCaps(&adapter, caps, c.multisample);
        EXPECT_EQ(c.flags, adapter.capFlags) << c.what << std::hex << ": got 0x" << adapter.capFlags << " expected 0x"
            << c.flags;
        EXPECT_EQ(c.words7, adapter.vsConstants) << c.what;
        EXPECT_EQ(c.word8, adapter.vsFlag) << c.what;
        EXPECT_EQ(c.word9, adapter.nonMaskable) << c.what;
        if (c.quality) {
            // An assertion rather than an expectation, because the loop below indexes the table.
            // The table follows the vendor and not the number of levels: NVIDIA with one level
            // still expects quality 1 at level 2, although AA3 is not flagged.
            ASSERT_TRUE(adapter.qualityTable) << c.what;
            for (unsigned level = 0; level < 3; ++level)
                EXPECT_EQ(c.quality[level], adapter.qualityTable[level]) << c.what << " level " << level;
        }
        else {
            EXPECT_EQ(nullptr, adapter.qualityTable) << c.what;
        }
    }
}

// The software vertex shader flag is given without the flag that disables hardware vertex
// processing, a pair the table above always sets together. The call runs in a child process, which
// must exit with code 1 and print the failed condition.
TEST(DxAdapterSetCaps, SoftwareVertexShaderNeedsSoftwareProcessingDeathTest) {
    D3DCAPS9 caps = {};
    DxAdapter adapter = {};
    adapter.compatFlags = COMPAT_SOFTWARE_VERTEX_SHADER_11;
    EXPECT_EXIT(DxAdapterSetCaps(&adapter, caps, DxMultisample()), ::testing::ExitedWithCode(1),
        "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
}

// The number is read with C prefixes, so 0x100 is 256 and 010 is octal 8, and leading spaces are
// skipped. The result is bytes: 256 MB is 256 * 1048576 = 268435456. 4095 MB is the last whole
// megabyte count that fits in 32 bits; 4096 would wrap to 0 and is held at 0xFFF00000 instead. A
// sign, even a plus, or text without a leading number gives 0.
TEST(DxVideoMemoryParse, LeadingNumberInMegabytes) {
    static const struct Case {
        const wchar_t * text;
        uint32_t        bytes;
    } s_cases[] = {
        { L"256 MB", 268435456 },
        { L"4291.8 MB", 0xFFF00000 },        // more than 32 bits of bytes: the largest figure
        { L"4095 MB", 0xFFF00000 },
        { L"4096", 0xFFF00000 },
        { L"99999999999999999999999 MB", 0xFFF00000 },
        { L"0x100 MB", 256u << 20 },
        { L"010", 8u << 20 },
        { L"  64MB", 64u << 20 },
        { L"0 MB", 0 },
        { L"", 0 },
        { L"n/a", 0 },
        { L"-5 MB", 0 },
        { L"+5 MB", 0 },
        { nullptr, 0 },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.bytes, DxVideoMemoryParse(c.text)) << (c.text ? c.text : L"(null)");
}

// The fallback when the diagnostic provider has no figure, against the test's own query.
TEST(DxVideoMemoryFromDirectDraw, TotalForThreeDSurfacesWithinTheLimit) {
    HMODULE module = LoadLibraryA("ddraw.dll");
    ASSERT_TRUE(module);
    typedef HRESULT (WINAPI * CreateFn) (GUID *, IDirectDraw **, IUnknown *);
    CreateFn create = (CreateFn)(void (*)())GetProcAddress(module, "DirectDrawCreate");
    ASSERT_TRUE(create);
    IDirectDraw * ddraw = nullptr;
    ASSERT_EQ(DD_OK, create(nullptr, &ddraw, nullptr));
    // Spelled out here so that the test needs no import library for the interface id.
    const GUID iidDirectDraw7 = { 0x15E65EC0, 0x3B9C, 0x11D2, { 0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B } };
    IDirectDraw7 * ddraw7 = nullptr;
    ASSERT_EQ(S_OK, ddraw->QueryInterface(iidDirectDraw7, (void **)&ddraw7));
    DDSCAPS2 caps = {};
    // Restricts the figure to the card's own memory usable for 3D surfaces, leaving out system
    // memory reached over the bus.
    caps.dwCaps = DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE;
    DWORD total = 0, free = 0;
    ASSERT_EQ(DD_OK, ddraw7->GetAvailableVidMem(&caps, &total, &free));
    // Both interfaces go before the library is unloaded, as their code lives in it.
    ddraw7->Release();
    ddraw->Release();
    FreeLibrary(module);

    const uint32_t limit = DX_VIDEO_MEMORY_MAX_MB << 20;
    EXPECT_NE(0u, total);
    // Only the total is compared; the free amount changes with whatever else is using the card.
    EXPECT_EQ(total < limit ? total : limit, DxVideoMemoryFromDirectDraw());
}

// The queries of commands 26 and 27 against what Direct3D answers the test itself.
TEST(DxAdapterQueries, AnswerWhatDirect3DReports) {
    HMODULE module = LoadLibraryA("d3d9.dll");
    ASSERT_TRUE(module);
    typedef IDirect3D9 * (WINAPI * CreateFn) (UINT);
    CreateFn create = (CreateFn)(void (*)())GetProcAddress(module, "Direct3DCreate9");
    ASSERT_TRUE(create);
    IDirect3D9 * d3d = create(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    const UINT adapters = d3d->GetAdapterCount();
    // Without an adapter the loop below would check nothing and still pass.
    ASSERT_LT(0u, adapters);

    for (UINT ordinal = 0; ordinal < adapters; ++ordinal) {
        D3DADAPTER_IDENTIFIER9 identifier;
        ASSERT_EQ(D3D_OK, d3d->GetAdapterIdentifier(ordinal, 0, &identifier));
        wchar_t expectedName[512];
        OsAnsiToWide(expectedName, identifier.Description, ARRSIZE(expectedName));

        // Starts as a text no adapter is expected to have, so a buffer left unwritten fails the
        // comparison.
        wchar_t  name[512] = L"x";
        uint32_t flags = 0, memory = 0;
        EXPECT_EQ(DDI_RESULT_OK, AdapterSend(DdiCmdAdapterInfo{ { sizeof(DdiCmdAdapterInfo), DDI_CMD_ADAPTER_INFO },
            ordinal, ARRSIZE(name), name, &flags, &memory }));
        EXPECT_STREQ(expectedName, name);
        // Masked to the flags expected of every hardware adapter; the others vary with the
        // machine.
        EXPECT_EQ(DX_CAPS_ALWAYS | DX_CAPS_HARDWARE_DEVICE | DX_CAPS_HARDWARE_RASTER,
            flags & (DX_CAPS_ALWAYS | DX_CAPS_HARDWARE_DEVICE | DX_CAPS_HARDWARE_RASTER));
        // A sample count Direct3D lacks is simply not offered.
        const bool four = SUCCEEDED(d3d->CheckDeviceMultiSampleType(ordinal, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE,
            D3DMULTISAMPLE_4_SAMPLES, nullptr));
        EXPECT_EQ(four, (flags & (DX_CAPS_ANTIALIAS_1 << 2)) != 0);
        EXPECT_EQ(DxVideoMemoryGet(), memory);
        EXPECT_NE(0u, memory);
        // A small buffer gets what fits; null addresses are left alone.
        wchar_t small[4];
        EXPECT_EQ(DDI_RESULT_OK, AdapterSend(DdiCmdAdapterInfo{ { sizeof(DdiCmdAdapterInfo), DDI_CMD_ADAPTER_INFO },
            ordinal, ARRSIZE(small), small, nullptr, nullptr }));
        // Four characters hold three of the name and the terminator.
        EXPECT_EQ(std::wstring(expectedName).substr(0, 3), small);

        const UINT modes = d3d->GetAdapterModeCount(ordinal, D3DFMT_X8R8G8B8);
        EXPECT_LT(0u, modes);
        // Runs one past the last mode on purpose: index == modes must answer DDI_RESULT_NO_MODE,
        // which is how a caller finds the end of the list.
        for (UINT index = 0; index <= modes; ++index) {
            uint32_t width = 0, height = 0, bits = 0, refresh = 0;
            const uint32_t result = AdapterSend(DdiCmdEnumMode{ { sizeof(DdiCmdEnumMode), DDI_CMD_ENUM_MODE }, ordinal,
                index, &width, &height, &bits, &refresh });
            if (index == modes) {
                EXPECT_EQ(DDI_RESULT_NO_MODE, result);
                break;
            }
            D3DDISPLAYMODE mode;
            ASSERT_EQ(D3D_OK, d3d->EnumAdapterModes(ordinal, D3DFMT_X8R8G8B8, index, &mode));
            EXPECT_EQ(DDI_RESULT_OK, result);
            EXPECT_EQ(mode.Width, width) << "mode " << index;
            EXPECT_EQ(mode.Height, height) << "mode " << index;
            // Colour bits only: X8R8G8B8 takes 32 bits a pixel, but 3 * 8 = 24 of them carry
            // colour.
            EXPECT_EQ(24u, bits) << "mode " << index;
            EXPECT_EQ(mode.RefreshRate, refresh) << "mode " << index;
        }
    }
    uint32_t flags = 0;
    // Valid ordinals end at adapters - 1, so the count itself is the first one that must be
    // refused.
    EXPECT_EQ(DDI_RESULT_NO_DEVICE, AdapterSend(DdiCmdAdapterInfo{ { sizeof(DdiCmdAdapterInfo), DDI_CMD_ADAPTER_INFO },
        adapters, 0, nullptr, &flags, nullptr }));
    // Left unset because only the result code is checked.
    uint32_t width, height, bits, refresh;
    EXPECT_EQ(DDI_RESULT_NO_DEVICE, AdapterSend(DdiCmdEnumMode{ { sizeof(DdiCmdEnumMode), DDI_CMD_ENUM_MODE }, adapters,
        0, &width, &height, &bits, &refresh }));
    EXPECT_EQ(DxAdapterCount(), adapters);

    d3d->Release();
    FreeLibrary(module);
    DxTestReset();
}
