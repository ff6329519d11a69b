/*
 * Tests how an adapter's device type, ids, driver version and system version become compatibility
 * flags, two levels and a vendor name. The first test feeds made-up identities straight to the
 * decision and compares the results with a fixed table. The second reads the real adapter's
 * identity from Direct3D and expects the listed adapter to carry what the same decision gives for
 * it. Both go through Decide, so the second relies on the first for the correctness of the rules
 * themselves.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <cwchar>
#include <string>
#include "engine/gr/dx9/dxlocal.h"
#include "dxtest.h"

namespace {

// Packs four 16-bit parts with the most significant first, so plain integer comparison orders
// versions: 6, 14, 10, 5670 gives 0x0006000E000A1626. A part above 65535 would spill into its
// neighbour.
constexpr uint64_t Version (uint64_t product, uint64_t version, uint64_t subVersion, uint64_t build) {
    return product << 48 | version << 32 | subVersion << 16 | build;
}

// The record starts zeroed, so the levels of 2 expected even for the REF row must be set by
// DxCompatDecide.
DxAdapter Decide (uint32_t deviceType, const DxCompatInput & input) {
    DxAdapter adapter = {};
    adapter.deviceType = deviceType;
    DxCompatDecide(&adapter, input);
    return adapter;
}

} // namespace

TEST(DxCompatDecide, FlagsLevelsAndNameByDeviceDriverAndSystem) {
    // The major version is in the low byte and the minor in the high byte, as in the low word of
    // GetVersion: 0x0A04 is 4.10. These values do not sort by age, since 0x0A04 is greater than
    // 0x0006.
    const uint16_t WIN_40 = 0x0004, WIN_410 = 0x0A04, WIN_51 = 0x0105, WIN_60 = 0x0006;
    // Each HAL row expects 0x1, even for an unknown vendor, while the REF row expects no flags
    // although its ids and driver equal the first row's. Neighbouring builds pin the ends of
    // ranges: 6176 has 0x400000 and 6177 does not; 1240 has 0x100 and 1241 does not.
    static const struct Case {
        const char *  what;
        uint32_t      deviceType;
        DxCompatInput input;
        uint32_t      flags;
        uint32_t      levelA, levelB;
        // Empty, not null, where no name is known; EXPECT_STREQ tells the two apart.
        const wchar_t * vendor;
    } s_cases[] = {
        // 0x0324 lies in two rows: the first (class 47) decides. Rules 15, 22, 36, 61.
        { "nvidia 0324", D3DDEVTYPE_HAL, { 0x10DE, 0x0324, Version(6, 14, 10, 5670), WIN_51 },
          0x1000000 | 0x8 | 0x200 | 0x400000 | 0x1, 0, 1, L"nvidia" },
        // Rules 25, 41, 48.
        { "intel 2592", D3DDEVTYPE_HAL, { 0x8086, 0x2592, Version(6, 14, 10, 4500), WIN_51 },
          0x80 | 0x4000040 | 0x10000000 | 0x1, 1, 1, L"intel" },
        // Rule 55 for any adapter of the system class, of an unknown vendor too.
        { "any on 4.10", D3DDEVTYPE_HAL, { 0x1234, 0x0001, Version(1, 2, 3, 4), WIN_410 }, 0x10800 | 0x1, 2, 2, L"" },
        { "other type", D3DDEVTYPE_REF, { 0x10DE, 0x0324, Version(6, 14, 10, 5670), WIN_410 }, 0, 2, 2, L"" },
        // Rules 51 and 54 (the first version of rule 51 is included).
        { "ati 4.14.1.512", D3DDEVTYPE_HAL, { 0x1002, 0x0000, Version(4, 14, 1, 512), WIN_40 },
          0x10800 | 0x1, 2, 2, L"ati" },
        // Ends: rule 61 holds up to 6.14.10.6176, rule 4 exactly one build.
        { "nvidia 6176", D3DDEVTYPE_HAL, { 0x10DE, 0x0000, Version(6, 14, 10, 6176), WIN_51 },
          0x1000000 | 0x400000 | 0x1, 2, 2, L"nvidia" },
        { "nvidia 6177", D3DDEVTYPE_HAL, { 0x10DE, 0x0000, Version(6, 14, 10, 6177), WIN_51 },
          0x1000000 | 0x1, 2, 2, L"nvidia" },
        { "nvidia 4.13.1.1240", D3DDEVTYPE_HAL, { 0x10DE, 0x0000, Version(4, 13, 1, 1240), WIN_51 },
          0x4000 | 0x100 | 0x800000 | 0x1000000 | 0x1, 2, 2, L"nvidia" },
        { "nvidia 4.13.1.1241", D3DDEVTYPE_HAL, { 0x10DE, 0x0000, Version(4, 13, 1, 1241), WIN_51 },
          0x4000 | 0x800000 | 0x1000000 | 0x1, 2, 2, L"nvidia" },
        // Vista class; a vendor without a name; the empty range of vendor 0x1023.
        { "nvidia on 6.0", D3DDEVTYPE_HAL, { 0x10DE, 0x0040, Version(7, 15, 11, 7000), WIN_60 },
          0x1000000 | 0x2000 | 0x1, 2, 2, L"nvidia" },
        { "s3 8c11", D3DDEVTYPE_HAL, { 0x5333, 0x8C11, Version(7, 15, 11, 7000), WIN_51 }, 0x1, 2, 2, L"" },
        { "trident 9880", D3DDEVTYPE_HAL, { 0x1023, 0x9880, Version(7, 15, 11, 7000), WIN_51 }, 0x1, 2, 2, L"" },
        // ATI class 13: levels 1, 0, no anisotropy, software vertex processing in range.
        { "ati 4237", D3DDEVTYPE_HAL, { 0x1002, 0x4237, Version(6, 14, 10, 6100), WIN_51 },
          0x10 | 0x40 | 0x400000 | 0x1, 1, 0, L"ati" },
    };
    for (const Case & c : s_cases) {
        const DxAdapter adapter = Decide(c.deviceType, c.input);
        EXPECT_EQ(c.flags, adapter.compatFlags) << c.what << std::hex << " got 0x" << adapter.compatFlags;
        EXPECT_EQ(c.levelA, adapter.levelA) << c.what;
        EXPECT_EQ(c.levelB, adapter.levelB) << c.what;
        EXPECT_STREQ(c.vendor, adapter.vendorName) << c.what;
        // The ids are compared for HAL rows only, so the table says nothing about them for other
        // device types.
        if (c.deviceType == D3DDEVTYPE_HAL) {
            EXPECT_EQ(c.input.vendorId, adapter.vendorId) << c.what;
            EXPECT_EQ(c.input.deviceId, adapter.deviceId) << c.what;
        }
    }
}

TEST(DxCompatApply, TheAdapterHereGetsWhatTheTablesGiveForItsIdentifier) {
    IDirect3D9 * d3d = DxBindGet();
    ASSERT_TRUE(d3d);
    ASSERT_LT(0u, DxAdapterCount());
    DxAdapter adapter;
    ASSERT_TRUE(DxAdapterGet(0, &adapter));
    D3DADAPTER_IDENTIFIER9 identifier;
    // Asks by the number stored in the record, which need not equal its index in the list.
    ASSERT_EQ(D3D_OK, d3d->GetAdapterIdentifier(adapter.adapter, 0, &identifier));
    const DxCompatInput input = { identifier.VendorId, identifier.DeviceId,
        (uint64_t)identifier.DriverVersion.QuadPart, LOWORD(GetVersion()) };
    // The expected values come from the same decision code, so this catches a wrong input or a
    // result not stored in the adapter, not a wrong rule.
    const DxAdapter expected = Decide(D3DDEVTYPE_HAL, input);
    EXPECT_EQ(expected.compatFlags, adapter.compatFlags);
    EXPECT_EQ(expected.levelA, adapter.levelA);
    EXPECT_EQ(expected.levelB, adapter.levelB);
    EXPECT_STREQ(expected.vendorName, adapter.vendorName);
    EXPECT_EQ(identifier.VendorId, adapter.vendorId);
    EXPECT_EQ(identifier.DeviceId, adapter.deviceId);
    EXPECT_EQ((uint32_t)D3DDEVTYPE_HAL, adapter.deviceType);
    // DxBindGet was used without an acquire, so there is no release to pair; the reset drops the
    // binding instead.
    DxTestReset();
}
