// Adapter compatibility rules: display adapters and their drivers differ in what they
// get wrong. A device table classifies the adapter's PCI vendor and device, a system
// table the Windows version, and rules map (vendor class, device class, system class,
// driver version range) to the workarounds of the compatibility flags.
#include <windows.h>
#include "engine/gr/dx9/dxlocal.h"

namespace {

// Turns an adapter's identity into workaround flags, two levels and a vendor name. DxCompatApply
// reads the PCI ids, driver version and Windows version, and DxCompatDecide looks them up in
// constant tables without calling Direct3D. Vendor, device and system first become small class
// numbers, where 0 means not classified; each rule that matches the classes and the driver version
// then adds its flags. Device types other than D3DDEVTYPE_HAL get no flags and the default levels.
struct DeviceRow {
    uint32_t vendorId;
    uint32_t firstDevice;
    uint32_t lastDevice;
    uint32_t vendorClass;
    uint32_t deviceClass;
};

// Systems are matched by exact version, not by range. A version without a row, such as 0x0106 for
// 6.1, keeps class 0 and meets only the rules that name no system.
struct OsRow {
    // The low word of GetVersion has this layout, so 5.1 is stored as 0x0105.
    uint16_t osWord;        // major | minor << 8
    uint32_t osClass;
};

// Levels for a device class. A class without a row, and a device that was not classified, keeps
// DEFAULT_LEVEL for both.
struct ClassRow {
    uint32_t deviceClass;
    uint32_t levelA;
    uint32_t levelB;
};

// A class column of 0 matches any class; versions match first <= version < end.
struct RuleRow {
    // The three class columns and the version range must all match for the rule to apply.
    uint32_t vendorClass;
    uint32_t deviceClass;
    uint32_t osClass;
    uint64_t firstVersion;
    uint64_t endVersion;
    // Added to the flags of other matching rules; a rule cannot clear what another one set.
    uint32_t flags;
};

// Packs four parts of 16 bits, the most significant first, so that comparing two numbers compares
// the parts in order. Version(6, 14, 10, 5664) is 0x0006000E000A1620. A part above 65535 would
// spill into its neighbour.
constexpr uint64_t Version (uint64_t product, uint64_t version, uint64_t subVersion, uint64_t build) {
    return product << 48 | version << 32 | subVersion << 16 | build;
}
// Lowest possible version, so a driver that reports 0 is still inside a range starting here.
const uint64_t ANY_FIRST = 0;
// The end of a range is exclusive, so a range up to here takes in each version but the one with
// all bits set.
const uint64_t ANY_END   = ~(uint64_t)0;
// Given to both levels before any lookup, so it also holds for adapters that no table knows.
const uint32_t DEFAULT_LEVEL = 2;

// Searched in order: the first row of the vendor whose range holds the device decides.
const DeviceRow s_devices[] = {
    { 0x121A, 0x0003, 0x0004, 1, 1 },
    { 0x121A, 0x0005, 0x0005, 1, 2 },
    { 0x121A, 0x0007, 0x0007, 1, 3 },
    { 0x121A, 0x0009, 0x0009, 1, 4 },
    { 0x3D3D, 0x0004, 0x0005, 2, 5 },
    { 0x3D3D, 0x1004, 0x1004, 2, 5 },
    { 0x3D3D, 0x0007, 0x0007, 2, 6 },
    { 0x3D3D, 0x0009, 0x0009, 2, 6 },
    { 0x3D3D, 0x0100, 0x0100, 2, 6 },
    { 0x3D3D, 0x0301, 0x0301, 2, 6 },
    { 0x3D3D, 0x3D04, 0x3D07, 2, 6 },
    { 0x3D3D, 0x000A, 0x000A, 2, 7 },
    { 0x1002, 0x4742, 0x4750, 3, 8 },
    { 0x1002, 0x4C47, 0x4C54, 3, 8 },
    { 0x1002, 0x5041, 0x5058, 3, 9 },
    { 0x1002, 0x5245, 0x534E, 3, 9 },
    { 0x1002, 0x4C46, 0x4C46, 3, 9 },
    { 0x1002, 0x4335, 0x4337, 3, 10 },
    { 0x1002, 0x4337, 0x4337, 3, 11 },
    { 0x1002, 0x4C59, 0x4C5A, 3, 11 },
    { 0x1002, 0x4C57, 0x4C57, 3, 12 },
    { 0x1002, 0x4237, 0x4237, 3, 13 },
    { 0x1002, 0x4437, 0x4437, 3, 13 },
    { 0x1002, 0x5159, 0x515A, 3, 13 },
    { 0x1002, 0xCAB3, 0xCAB3, 3, 13 },
    { 0x1002, 0x5144, 0x5144, 3, 14 },
    { 0x1002, 0x5157, 0x5157, 3, 15 },
    { 0x1002, 0x4242, 0x4242, 3, 16 },
    { 0x1002, 0x5148, 0x5155, 3, 16 },
    { 0x1002, 0x4966, 0x496F, 3, 17 },
    { 0x1002, 0x4C64, 0x4C64, 3, 17 },
    { 0x1002, 0x4C66, 0x4C66, 3, 17 },
    { 0x1002, 0x4C67, 0x4C6F, 3, 17 },
    { 0x1002, 0x514D, 0x516D, 3, 18 },
    { 0x1002, 0x5833, 0x5838, 3, 18 },
    { 0x1002, 0x7834, 0x7834, 3, 18 },
    { 0x1002, 0x5960, 0x5964, 3, 19 },
    { 0x1002, 0x5940, 0x5942, 3, 19 },
    { 0x1002, 0x5D44, 0x5D44, 3, 19 },
    { 0x1002, 0x5C41, 0x5C41, 3, 19 },
    { 0x1002, 0x5C43, 0x5C43, 3, 19 },
    { 0x1002, 0x5C61, 0x5C63, 3, 19 },
    { 0x1002, 0x4150, 0x4152, 3, 20 },
    { 0x1002, 0x4E44, 0x4E45, 3, 21 },
    { 0x1002, 0x4E64, 0x4E65, 3, 21 },
    { 0x1002, 0x4E50, 0x4E50, 3, 21 },
    { 0x1002, 0x4148, 0x4148, 3, 22 },
    { 0x1002, 0x4168, 0x4168, 3, 22 },
    { 0x1002, 0x4E48, 0x4E49, 3, 22 },
    { 0x1002, 0x4E4A, 0x4E4B, 3, 22 },
    { 0x1002, 0x4E68, 0x4E6B, 3, 22 },
    { 0x1002, 0x5B60, 0x5B60, 3, 23 },
    { 0x1002, 0x5B70, 0x5B70, 3, 23 },
    { 0x1002, 0x5B64, 0x5B64, 3, 23 },
    { 0x1002, 0x5B74, 0x5B74, 3, 23 },
    { 0x1002, 0x3E50, 0x3E50, 3, 24 },
    { 0x1002, 0x3E70, 0x3E70, 3, 24 },
    { 0x1002, 0x3E54, 0x3E54, 3, 24 },
    { 0x1002, 0x3E74, 0x3E74, 3, 24 },
    { 0x1002, 0x4A48, 0x4A4E, 3, 25 },
    { 0x1002, 0x4A68, 0x4A6E, 3, 25 },
    { 0x1002, 0x5548, 0x5554, 3, 25 },
    { 0x1002, 0x5568, 0x5568, 3, 25 },
    { 0x8086, 0x7800, 0x7800, 4, 26 },
    { 0x8086, 0x7120, 0x712A, 4, 27 },
    { 0x8086, 0x1132, 0x1132, 4, 28 },
    { 0x8086, 0x2562, 0x2562, 4, 29 },
    { 0x8086, 0x2582, 0x2582, 4, 30 },
    { 0x8086, 0x2782, 0x2782, 4, 30 },
    { 0x8086, 0x2592, 0x2592, 4, 30 },
    { 0x8086, 0x2792, 0x2792, 4, 30 },
    { 0x8086, 0x2772, 0x2772, 4, 31 },
    { 0x8086, 0x2776, 0x2776, 4, 31 },
    { 0x8086, 0x27A2, 0x27A2, 4, 31 },
    { 0x8086, 0x27A6, 0x27A6, 4, 31 },
    { 0x8086, 0x2972, 0x2973, 4, 31 },
    { 0x8086, 0x29A2, 0x29A3, 4, 32 },
    { 0x8086, 0x2A02, 0x2A03, 4, 32 },
    { 0x8086, 0x2992, 0x2993, 4, 32 },
    { 0x102B, 0x1000, 0x1001, 5, 33 },
    { 0x102B, 0x0520, 0x0521, 5, 34 },
    { 0x102B, 0x0525, 0x0525, 5, 35 },
    { 0x102B, 0x1525, 0x1525, 5, 36 },
    { 0x102B, 0x1527, 0x1527, 5, 37 },
    { 0x102B, 0x2527, 0x2527, 5, 37 },
    { 0x12D2, 0x0018, 0x0019, 6, 38 },
    { 0x10DE, 0x0020, 0x0020, 6, 39 },
    { 0x10DE, 0x0028, 0x002D, 6, 40 },
    { 0x10DE, 0x00A0, 0x00A0, 6, 40 },
    { 0x10DE, 0x002E, 0x002F, 6, 40 },
    { 0x10DE, 0x0100, 0x010F, 6, 41 },
    { 0x10DE, 0x0110, 0x011F, 6, 42 },
    { 0x10DE, 0x0150, 0x015F, 6, 42 },
    { 0x10DE, 0x0170, 0x0173, 6, 42 },
    { 0x10DE, 0x0174, 0x017C, 6, 45 },
    { 0x10DE, 0x0180, 0x018F, 6, 42 },
    { 0x10DE, 0x0200, 0x020F, 6, 43 },
    { 0x10DE, 0x0250, 0x025F, 6, 44 },
    { 0x10DE, 0x0280, 0x028F, 6, 44 },
    { 0x10DE, 0x0300, 0x030F, 6, 46 },
    { 0x10DE, 0x0310, 0x031F, 6, 46 },
    { 0x10DE, 0x0321, 0x0324, 6, 47 },
    { 0x10DE, 0x0330, 0x0338, 6, 46 },
    { 0x10DE, 0x0341, 0x0343, 6, 46 },
    { 0x10DE, 0x031A, 0x031B, 6, 48 },
    { 0x10DE, 0x0324, 0x032C, 6, 48 },
    { 0x10DE, 0x014F, 0x014F, 6, 49 },
    { 0x10DE, 0x0221, 0x0221, 6, 49 },
    { 0x10DE, 0x00F3, 0x00F3, 6, 49 },
    { 0x10DE, 0x0161, 0x0162, 6, 49 },
    { 0x10DE, 0x0167, 0x0167, 6, 49 },
    { 0x10DE, 0x0164, 0x0164, 6, 49 },
    { 0x10DE, 0x00F1, 0x00F2, 6, 50 },
    { 0x10DE, 0x0140, 0x0148, 6, 50 },
    { 0x10DE, 0x0040, 0x004E, 6, 51 },
    { 0x10DE, 0x00F0, 0x00F0, 6, 51 },
    { 0x10DE, 0x00F9, 0x00F9, 6, 51 },
    { 0x10DE, 0x00C0, 0x00C1, 6, 51 },
    { 0x10DE, 0x00C2, 0x00C2, 6, 51 },
    { 0x10DE, 0x00C8, 0x00C8, 6, 51 },
    { 0x10DE, 0x00C9, 0x00C9, 6, 51 },
    { 0x10DE, 0x0091, 0x0092, 6, 52 },
    { 0x10DE, 0x0099, 0x0099, 6, 52 },
    { 0x5333, 0x8A20, 0x8A21, 7, 53 },
    { 0x5333, 0x8A22, 0x8A23, 7, 54 },
    { 0x5333, 0x8C10, 0x8C12, 7, 54 },
    { 0x5333, 0x9102, 0x9102, 7, 55 },
    { 0x1039, 0x6300, 0x6300, 8, 56 },
    { 0x1023, 0x9880, 0x9800, 9, 57 },
};
// Fixes the number of rows, so that one lost or doubled in an edit stops the build. Adding a row
// means changing the count here; the class and rule tables have the same check.
static_assert(ARRSIZE(s_devices) == 129, "device table rows");

const OsRow s_systems[] = {
    { 0x0004, 1 },     // 4.0
    { 0x0A04, 2 },     // 4.10
    { 0x5A04, 3 },     // 4.90
    { 0x0005, 4 },     // 5.0
    { 0x0105, 5 },     // 5.1
    { 0x0006, 6 },     // 6.0
};

// Searched by device class, with the first match deciding. Class 45, for example, gives levelA 0
// and levelB 1.
const ClassRow s_classes[] = {
    { 13, 1, 0 }, { 14, 1, 0 }, { 15, 1, 0 },
    { 16, 1, 1 }, { 17, 1, 1 }, { 19, 1, 1 }, { 20, 1, 1 }, { 21, 1, 1 }, { 22, 1, 1 }, { 23, 1, 1 }, { 24, 1, 1 },
    { 25, 2, 2 },
    { 26, 0, 0 }, { 27, 0, 0 }, { 28, 0, 0 }, { 29, 0, 0 },
    { 30, 1, 1 }, { 31, 1, 1 }, { 32, 1, 1 },
    { 38, 0, 0 }, { 39, 0, 0 }, { 40, 0, 0 }, { 41, 0, 0 }, { 42, 0, 0 },
    { 43, 1, 1 }, { 44, 1, 1 },
    { 45, 0, 1 },
    { 46, 1, 1 },
    { 47, 0, 1 }, { 48, 0, 1 },
    { 49, 1, 1 },
    { 50, 2, 2 }, { 51, 2, 2 }, { 52, 2, 2 },
};
static_assert(ARRSIZE(s_classes) == 34, "class table rows");

// Vendor names by vendor class.
const wchar_t * const s_vendorNames[] = {
    L"", L"", L"3dlabs", L"ati", L"intel", L"matrox", L"nvidia", L"", L"sis", L"",
};

// Ranges written "a to b" include both ends: their end is b + 1.
const RuleRow s_rules[] = {
    { 3, 8,  0, ANY_FIRST, ANY_END, COMPAT_NO_32_BIT_TEXTURES },                               // 0
    { 3, 9,  0, ANY_FIRST, ANY_END, COMPAT_NO_32_BIT_TEXTURES },
    { 6, 38, 0, ANY_FIRST, ANY_END, COMPAT_RULE_MARK_20 },
    { 6, 0,  0, ANY_FIRST, Version(6, 0, 0, 0), COMPAT_WINDOWED_DEPTH_16 },
    { 6, 0,  0, Version(4, 13, 1, 1240), Version(4, 13, 1, 1241), COMPAT_NO_LOCK_HINTS },
    { 6, 0,  0, Version(5, 13, 1, 1240), Version(5, 13, 1, 1241), COMPAT_NO_LOCK_HINTS },       // 5
    { 6, 0,  0, ANY_FIRST, Version(6, 13, 10, 4072), COMPAT_RENDER_TARGET_DEPTH },
    { 6, 41, 0, ANY_FIRST, ANY_END, COMPAT_NO_DXT1_ALPHA },
    { 6, 42, 0, ANY_FIRST, ANY_END, COMPAT_NO_DXT1_ALPHA },
    { 6, 43, 0, ANY_FIRST, ANY_END, COMPAT_NO_DXT1_ALPHA },
    { 6, 43, 0, ANY_FIRST, ANY_END, COMPAT_NO_BUMP_ENV_MAP },                                  // 10
    { 6, 41, 0, ANY_FIRST, ANY_END, COMPAT_NO_USER_CLIP_PLANES },
    { 6, 42, 0, ANY_FIRST, ANY_END, COMPAT_NO_USER_CLIP_PLANES },
    { 6, 43, 0, ANY_FIRST, ANY_END, COMPAT_NO_USER_CLIP_PLANES },
    { 6, 44, 0, ANY_FIRST, ANY_END, COMPAT_NO_USER_CLIP_PLANES },
    { 6, 0,  0, ANY_FIRST, ANY_END, COMPAT_RULE_MARK_1000000 },                                // 15
    { 3, 13, 0, ANY_FIRST, ANY_END, COMPAT_NO_ANISOTROPY },
    { 3, 14, 0, ANY_FIRST, ANY_END, COMPAT_NO_ANISOTROPY },
    { 3, 15, 0, ANY_FIRST, ANY_END, COMPAT_NO_ANISOTROPY },
    { 6, 46, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), COMPAT_NO_HAZE },
    { 6, 46, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), COMPAT_NO_HAZE },         // 20
    { 6, 47, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), COMPAT_NO_HAZE },
    { 6, 47, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), COMPAT_NO_HAZE },
    { 6, 48, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), COMPAT_NO_HAZE },
    { 6, 48, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), COMPAT_NO_HAZE },
    { 4, 0,  0, ANY_FIRST, ANY_END, COMPAT_RULE_MARK_80 },                                     // 25
    { 6, 0,  2, ANY_FIRST, ANY_END, COMPAT_WINDOW_OWNS_CURSOR },
    { 6, 0,  3, ANY_FIRST, ANY_END, COMPAT_WINDOW_OWNS_CURSOR },
    { 3, 13, 0, Version(4, 14, 10, 6094), Version(4, 14, 10, 6497), COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING },
    { 3, 13, 0, Version(6, 14, 10, 6094), Version(6, 14, 10, 6497), COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING },
    { 3, 10, 0, Version(4, 14, 10, 6094), Version(4, 14, 10, 6497), COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING },  // 30
    { 3, 10, 0, Version(6, 14, 10, 6094), Version(6, 14, 10, 6497), COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING },
    { 4, 27, 0, ANY_FIRST, ANY_END, COMPAT_NO_RENDER_TARGETS },
    { 6, 39, 0, ANY_FIRST, ANY_END, COMPAT_NO_RENDER_TARGETS },
    { 6, 40, 0, ANY_FIRST, ANY_END, COMPAT_NO_RENDER_TARGETS },
    { 6, 0,  0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), COMPAT_NO_MULTISAMPLE },   // 35
    { 6, 0,  0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), COMPAT_NO_MULTISAMPLE },
    { 3, 16, 0, ANY_FIRST, ANY_END, COMPAT_SOFTWARE_SKINNING },
    { 3, 17, 0, ANY_FIRST, ANY_END, COMPAT_SOFTWARE_SKINNING },
    { 3, 18, 0, ANY_FIRST, ANY_END, COMPAT_SOFTWARE_SKINNING },
    { 3, 19, 0, ANY_FIRST, ANY_END, COMPAT_SOFTWARE_SKINNING },                                // 40
    { 4, 30, 0, ANY_FIRST, ANY_END, COMPAT_SOFTWARE_VERTEX_SHADER_11 | COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING },
    { 4, 31, 0, ANY_FIRST, ANY_END, COMPAT_SOFTWARE_VERTEX_SHADER_11 | COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING },
    { 4, 32, 0, ANY_FIRST, ANY_END, COMPAT_SOFTWARE_VERTEX_SHADER_11 | COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING },
    { 4, 26, 0, ANY_FIRST, ANY_END, COMPAT_VIDEO_MEMORY_16_MB },
    { 4, 27, 0, ANY_FIRST, ANY_END, COMPAT_VIDEO_MEMORY_16_MB },                               // 45
    { 4, 28, 0, ANY_FIRST, ANY_END, COMPAT_VIDEO_MEMORY_16_MB },
    { 4, 29, 0, ANY_FIRST, ANY_END, COMPAT_VIDEO_MEMORY_16_MB },
    { 4, 30, 0, ANY_FIRST, ANY_END, COMPAT_VIDEO_MEMORY_64_MB },
    { 4, 31, 0, ANY_FIRST, ANY_END, COMPAT_VIDEO_MEMORY_64_MB },
    { 4, 32, 0, ANY_FIRST, ANY_END, COMPAT_VIDEO_MEMORY_64_MB },                               // 50
    { 3, 0,  1, Version(4, 14, 1, 512), ANY_END, COMPAT_NO_VERTEX_SHADERS | COMPAT_NO_PIXEL_SHADER_11 },
    { 3, 0,  2, Version(4, 14, 1, 512), ANY_END, COMPAT_NO_VERTEX_SHADERS | COMPAT_NO_PIXEL_SHADER_11 },
    { 3, 0,  3, Version(4, 14, 1, 512), ANY_END, COMPAT_NO_VERTEX_SHADERS | COMPAT_NO_PIXEL_SHADER_11 },
    { 0, 0,  1, ANY_FIRST, ANY_END, COMPAT_NO_VERTEX_SHADERS | COMPAT_NO_PIXEL_SHADER_11 },
    { 0, 0,  2, ANY_FIRST, ANY_END, COMPAT_NO_VERTEX_SHADERS | COMPAT_NO_PIXEL_SHADER_11 },     // 55
    { 0, 0,  3, ANY_FIRST, ANY_END, COMPAT_NO_VERTEX_SHADERS | COMPAT_NO_PIXEL_SHADER_11 },
    { 6, 0,  6, ANY_FIRST, ANY_END, COMPAT_RESET_KEEPS_DEVICE },
    { 3, 0,  0, Version(4, 14, 10, 0), Version(4, 14, 10, 9138), COMPAT_OUTDATED_DRIVER },
    { 3, 0,  0, Version(6, 14, 10, 0), Version(6, 14, 10, 6476), COMPAT_OUTDATED_DRIVER },
    { 6, 0,  0, Version(4, 14, 10, 0), Version(4, 14, 10, 6176), COMPAT_OUTDATED_DRIVER },     // 60
    { 6, 0,  0, Version(6, 14, 10, 0), Version(6, 14, 10, 6177), COMPAT_OUTDATED_DRIVER },
};
static_assert(ARRSIZE(s_rules) == 62, "rule table rows");

// The wildcard works one way only: a 0 in the rule matches any value, but a value of 0, an unknown
// adapter or system, matches only a rule with 0 in that column.
bool ClassMatches (uint32_t ruleClass, uint32_t value) {
    return !ruleClass || ruleClass == value;
}

} // namespace

// Depends only on the input and adapter->deviceType, which must be set beforehand. The flags are
// cleared first, so a second call replaces the earlier result instead of adding to it.
void DxCompatDecide (DxAdapter * adapter, const DxCompatInput & input) {
    adapter->compatFlags = 0;
    adapter->levelA      = DEFAULT_LEVEL;
    adapter->levelB      = DEFAULT_LEVEL;
    adapter->vendorName[0] = 0;
    // The cleared flags, default levels and empty name set above are the whole result for other
    // device types; deviceId and vendorId are left untouched.
    if (adapter->deviceType != D3DDEVTYPE_HAL)
        return;
    adapter->deviceId = input.deviceId;
    adapter->vendorId = input.vendorId;

    uint32_t vendorClass = 0;
    uint32_t deviceClass = 0;
    for (const DeviceRow & row : s_devices) {
        if (row.vendorId != input.vendorId)
            continue;
        // Set before the device range is tested, so an unlisted device of a known vendor still
        // gets its vendor's rules and name, with device class 0. The search goes on until a range
        // fits: vendor 0x10DE with device 0x0174 passes the row 0x0170 to 0x0173 and stops at the
        // next one with class 45.
        vendorClass = row.vendorClass;
        if (input.deviceId >= row.firstDevice && input.deviceId <= row.lastDevice) {
            deviceClass = row.deviceClass;
            break;
        }
    }
    uint32_t osClass = 0;
    for (const OsRow & row : s_systems) {
        if (row.osWord == input.osWord) {
            osClass = row.osClass;
            break;
        }
    }

    // Goes through the whole table, as several rules can apply at once. Vendor class 6 with device
    // class 46 and driver 6.14.10.5672 gets both COMPAT_NO_HAZE and COMPAT_NO_MULTISAMPLE; with
    // build 5673 it gets neither, since the end is exclusive.
    for (const RuleRow & rule : s_rules) {
        if (ClassMatches(rule.vendorClass, vendorClass) && ClassMatches(rule.deviceClass, deviceClass)
            && ClassMatches(rule.osClass, osClass)
            && rule.firstVersion <= input.driverVersion && input.driverVersion < rule.endVersion)
            adapter->compatFlags |= rule.flags;
    }
    // Set for each hardware adapter, whatever the rules matched.
    adapter->compatFlags |= COMPAT_NO_USER_CLIP_PLANES;

    // Overwrites the default levels only when the device class has a row.
    for (const ClassRow & row : s_classes) {
        if (row.deviceClass == deviceClass) {
            adapter->levelA = row.levelA;
            adapter->levelB = row.levelB;
            break;
        }
    }
    if (vendorClass < ARRSIZE(s_vendorNames))
        wcsncpy(adapter->vendorName, s_vendorNames[vendorClass], DX_VENDOR_NAME_CHARS - 1);
    // wcsncpy writes no terminator when the name fills the given length, so the last element is
    // set by hand.
    adapter->vendorName[DX_VENDOR_NAME_CHARS - 1] = 0;
}

// Fills the input from the live adapter and leaves the decision to DxCompatDecide. Both
// adapter->adapter and adapter->deviceType must be set. For device types other than D3DDEVTYPE_HAL
// the input stays zero, as DxCompatDecide returns before reading it.
void DxCompatApply (DxAdapter * adapter) {
    DxCompatInput input = {};
    if (adapter->deviceType == D3DDEVTYPE_HAL) {
        // Loads Direct3D if that has not happened yet. The result is null when loading failed, so
        // a hardware adapter must not get here without a working binding.
        IDirect3D9 * d3d = DxBindGet();
        ASSERT(d3d);
        D3DADAPTER_IDENTIFIER9 identifier;
        DX_CHECK(d3d->GetAdapterIdentifier(adapter->adapter, 0, &identifier));
        input.vendorId      = identifier.VendorId;
        input.deviceId      = identifier.DeviceId;
        // The 64-bit driver version holds product, version, subversion and build in 16 bits each
        // from the top, the same layout that Version builds, so the rules can compare it directly.
        input.driverVersion = (uint64_t)identifier.DriverVersion.QuadPart;
        // The low word has the major version in its low byte and the minor in its high byte, as
        // the system table expects.
        input.osWord        = LOWORD(GetVersion());
    }
    DxCompatDecide(adapter, input);
}
