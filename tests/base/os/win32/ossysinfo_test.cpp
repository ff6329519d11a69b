/*
 * Tests the system record and the mappings behind it in two ways. Tables of fixed inputs drive the
 * functions that turn CPUID answers, file versions and locale numbers into feature bits, DirectX
 * levels and small ids. The live record is compared with Linux's cpuinfo, read through drive Z:,
 * and with direct Windows calls. The sound fields are state that outlives a call: the test that
 * sets them clears them again, because the record test expects them to be zero.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include "base/os/win32/ossysinfo.h"

//============================================================================
// Processor features from CPUID answers
//============================================================================

namespace {

// Builds a CPUID answer by hand, so that the feature rules can be tested without depending on the
// processor at hand. The extended arguments default to 0, which means no extended leaves.
OsCpuid Cpuid (const char vendor[12], uint32_t maxLeaf, uint32_t ecx, uint32_t edx, uint32_t maxExt = 0,
    uint32_t ext1Edx = 0) {
    OsCpuid cpuid = {};
    cpuid.present    = true;
    cpuid.maxLeaf    = maxLeaf;
    // Exactly 12 characters are copied, without the literal's terminator, so a vendor string
    // passed here must have at least 12.
    memcpy(cpuid.vendor, vendor, 12);
    cpuid.leaf1Ecx   = ecx;
    cpuid.leaf1Edx   = edx;
    cpuid.maxExtLeaf = maxExt;
    cpuid.ext1Edx    = ext1Edx;
    return cpuid;
}

} // namespace

// The single-bit rows tie each flag to its register bit. The other rows test the conditions: leaf
// 1 counts only if maxLeaf reaches it, and bit 31 of the extended leaf counts only for AMD and
// only if maxExtLeaf is at least 0x80000001. In "other bits ignored", 0xFFFFFF7E leaves out ECX
// bits 0 and 7, and 0xE97B7FEF leaves out EDX bits 4, 15, 18, 23, 25, 26 and 28, so every bit that
// is set must yield nothing.
TEST(OsSysInfo, FeatureBitsFromCpuid) {
    static const struct Case {
        const char * name;
        OsCpuid      cpuid;
        uint16_t     features;
    } s_cases[] = {
        { "no cpuid",           OsCpuid{},                                                      0 },
        { "cmov",               Cpuid("GenuineIntel", 1, 0, 1u << 15),                          OS_CPU_CMOV },
        { "est",                Cpuid("GenuineIntel", 1, 1u << 7, 0),                           OS_CPU_EST },
        { "htt",                Cpuid("GenuineIntel", 1, 0, 1u << 28),                          OS_CPU_HTT },
        { "mmx",                Cpuid("GenuineIntel", 1, 0, 1u << 23),                          OS_CPU_MMX },
        { "psn",                Cpuid("GenuineIntel", 1, 0, 1u << 18),                          OS_CPU_PSN },
        { "sse",                Cpuid("GenuineIntel", 1, 0, 1u << 25),                          OS_CPU_SSE },
        { "sse2",               Cpuid("GenuineIntel", 1, 0, 1u << 26),                          OS_CPU_SSE2 },
        { "sse3",               Cpuid("GenuineIntel", 1, 1u << 0, 0),                           OS_CPU_SSE3 },
        { "tsc",                Cpuid("GenuineIntel", 1, 0, 1u << 4),                           OS_CPU_TSC },
        { "other bits ignored", Cpuid("GenuineIntel", 1, 0xFFFFFF7E, 0xE97B7FEF),               0 },
        { "leaf 1 absent",      Cpuid("GenuineIntel", 0, 0xFFFFFFFF, 0xFFFFFFFF),               0 },
        { "amd 3dnow",          Cpuid("AuthenticAMD", 1, 0, 0, 0x80000001, 0x80000000),         OS_CPU_3DNOW },
        { "amd no ext leaf",    Cpuid("AuthenticAMD", 1, 0, 0, 0x80000000, 0x80000000),         0 },
        { "intel bit 31",       Cpuid("GenuineIntel", 1, 0, 0, 0x80000008, 0x80000000),         0 },
        { "all",                Cpuid("AuthenticAMD", 1, 0x81, 0x1E848010, 0x80000008, 0x80000000), 0x03FF },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.features, OsCpuFeatures(c.cpuid)) << c.name;
}

// The processor as Linux describes it (Wine runs CPUID on the same processor).
static std::map<std::string, std::string> LinuxCpuInfo (unsigned * processors) {
    std::map<std::string, std::string> fields;
    *processors = 0;
    // Wine normally maps Z: to the Unix root. Without that mapping the open fails, and the caller
    // gets an empty map and a count of 0.
    FILE * file = fopen("Z:\\proc\\cpuinfo", "r");
    if (!file)
        return fields;
    // The flags line is long. If a line did not fit, fgets would deliver it in pieces, and words
    // from a later piece would be lost for want of a colon.
    char line[8192];
    while (fgets(line, sizeof(line), file)) {
        char * colon = strchr(line, ':');
        if (!colon)
            continue;
        // Keys are padded with tabs before the colon, so "cpu family\t: 6" has to become "cpu
        // family" and "6" for the lookups to work.
        std::string key(line, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        std::string value(colon + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
            value.pop_back();
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
        if (key == "processor")
            ++*processors;
        // The file repeats its block for each processor. The first value of a key is kept, so the
        // fields describe the first processor while the count covers them all.
        if (!fields.count(key))
            fields[key] = value;
    }
    fclose(file);
    return fields;
}

TEST(OsSysInfo, RecordAgreesWithLinux) {
    unsigned linuxProcessors;
    std::map<std::string, std::string> linux = LinuxCpuInfo(&linuxProcessors);
    ASSERT_FALSE(linux.empty()) << "cannot read Z:\\proc\\cpuinfo";

    OsSystemInfo info;
    // The nonzero fill makes the zero checks below meaningful: a field that OsGetSystemInfo left
    // alone would still hold 0xAB bytes.
    memset(&info, 0xAB, sizeof(info));
    OsGetSystemInfo(&info);
    EXPECT_EQ(3, info.version);
    EXPECT_EQ(92, info.size);
    EXPECT_EQ(0, info.reserved0);
    EXPECT_EQ(0, info.reserved1);

    EXPECT_GE(info.processors, 1);
    EXPECT_LE(info.processors, linuxProcessors);
    // The vendor is compared as exactly 12 characters, so it needs no terminator in the record.
    EXPECT_EQ(linux["vendor_id"], std::string(info.cpuVendor, 12));

    // Base family and model: 4 bits each (Linux adds the extended fields).
    unsigned family = std::stoul(linux["cpu family"]), model = std::stoul(linux["model"]);
    unsigned stepping = std::stoul(linux["stepping"]);
    // The signature holds stepping in bits 0-3, model in bits 4-7 and family in bits 8-11. Linux
    // adds the extended family only to a base of 15, so family 25 must show as 15 here, while
    // family 6 stays 6. The extended model sits above the low four bits, so model 158 (0x9E) must
    // show as 14.
    EXPECT_EQ(family >= 15 ? 15u : family, (info.cpuSignature >> 8) & 0xFu);
    EXPECT_EQ(model & 0xFu, (info.cpuSignature >> 4) & 0xFu);
    EXPECT_EQ(stepping & 0xFu, info.cpuSignature & 0xFu);

    // Whole words are collected so that "sse" cannot be found inside "sse2" or "ssse3".
    std::set<std::string> flags;
    std::istringstream words(linux["flags"]);
    for (std::string word; words >> word;)
        flags.insert(word);
    // Linux has names of its own for some features: SSE3 is "pni" and HTT is "ht".
    static const struct { uint16_t bit; const char * flag; } s_flags[] = {
        { OS_CPU_CMOV, "cmov" }, { OS_CPU_MMX, "mmx" }, { OS_CPU_SSE, "sse" }, { OS_CPU_SSE2, "sse2" },
        { OS_CPU_SSE3, "pni" }, { OS_CPU_TSC, "tsc" }, { OS_CPU_HTT, "ht" }, { OS_CPU_EST, "est" },
        { OS_CPU_3DNOW, "3dnow" },
    };
    // Both sides are reduced to bool, so a flag missing from the record fails just like one that
    // is set without cause.
    for (const auto & f : s_flags)
        EXPECT_EQ(flags.count(f.flag) != 0, (info.cpuFeatures & f.bit) != 0) << f.flag;

    // The clock is measured against the tick count: only its order of magnitude is checked.
    if (info.cpuFeatures & OS_CPU_TSC) {
        double mhz = std::stod(linux["cpu MHz"]);
        // For 3000 MHz in cpuinfo, anything between 750 and 12000 passes, which leaves room for a
        // clock that changes speed between the two readings.
        EXPECT_GT(info.cpuMhz, mhz / 4) << "measured " << info.cpuMhz << " MHz";
        EXPECT_LT(info.cpuMhz, mhz * 4) << "measured " << info.cpuMhz << " MHz";
    }

    MEMORYSTATUSEX memory = {};
    // Windows requires the structure's size to be filled in before the call; the same goes for the
    // version structure below.
    memory.dwLength = sizeof(memory);
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    // Adding half a megabyte before the shift rounds to the nearest one: 511.5 MB gives 512, and
    // one byte less gives 511.
    EXPECT_EQ((memory.ullTotalPhys + 0x80000) >> 20, info.memoryMb);

    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);
    EXPECT_EQ(version.dwMajorVersion, info.windowsMajor);
    EXPECT_EQ(version.dwMinorVersion, info.windowsMinor);

    // A state and its "unknown" flag exclude each other, though both may be clear. The same holds
    // for the DVD pair.
    EXPECT_NE(info.flags & OS_SYSINFO_CONNECTED && info.flags & OS_SYSINFO_CONNECT_UNKNOWN, true);
    EXPECT_NE(info.flags & OS_SYSINFO_DVD && info.flags & OS_SYSINFO_DVD_UNKNOWN, true);
    EXPECT_EQ(0u, info.flags & ~0xFu);
    EXPECT_EQ(OS_DIRECTX_9, info.directXLevel);   // every system that runs the tests has d3d9.dll

    // Nothing of the sound device until the sound system has started.
    static const uint8_t s_zero[44] = {};
    // The 44 bytes run past the name into the fields behind it, so this check depends on the
    // record's layout.
    EXPECT_EQ(0, memcmp(info.soundName, s_zero, sizeof(s_zero)));
}

TEST(OsSysInfo, SoundDeviceIsCutAndPacked) {
    OsSystemInfoSetSound("A sound device name longer than 24", "Text longer than sixteen", 0x12, 0x34, 0x5);
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    // The values are already copied into info, so they can be cleared before the checks, and other
    // tests find no sound device whatever the outcome here.
    OsSystemInfoSetSound("", "", 0, 0, 0);
    // 23 characters and a terminator remain of the name, 15 and a terminator of the text.
    EXPECT_STREQ("A sound device name lon", info.soundName);
    EXPECT_STREQ("Text longer tha", info.soundText);
    // The last argument takes the low 4 bits, the third starts at bit 4 and the fourth at bit 16:
    // 0x12, 0x34 and 0x5 give 0x340125.
    EXPECT_EQ(0x5u | (0x12u | 0x34u << 12) << 4, info.soundValue);
}

//============================================================================
// Versions and DirectX levels
//============================================================================

static uint64_t Version (unsigned a, unsigned b, unsigned c, unsigned d) {
    return (uint64_t)a << 48 | (uint64_t)b << 32 | (uint64_t)c << 16 | d;
}

// The major number must be equal; the rest is compared from left to right. A lower minor therefore
// cannot be made up for by a high build, as 4.7.65535.0 shows.
TEST(OsSysInfo, VersionComparison) {
    static const struct Case {
        uint64_t version;
        unsigned major, minor, build, revision;
        bool     atLeast;
    } s_cases[] = {
        { Version(4, 8, 1, 901),    4, 8, 1, 901,    true },
        { Version(4, 8, 1, 900),    4, 8, 1, 901,    false },
        { Version(4, 8, 2, 0),      4, 8, 1, 901,    true },
        { Version(4, 9, 0, 0),      4, 8, 1, 901,    true },
        { Version(4, 7, 65535, 0),  4, 8, 1, 901,    false },
        { Version(5, 9, 9, 9),      4, 8, 1, 901,    false },   // another major never counts
        { Version(3, 9, 9, 9),      4, 0, 0, 0,      false },
        { Version(5, 1, 2600, 881), 5, 1, 2600, 881, true },
    };
    for (const Case & c : s_cases) {
        EXPECT_EQ(c.atLeast, OsIsVersionAtLeast(c.version, c.major, c.minor, c.build, c.revision))
            << std::hex << c.version << " vs " << std::dec << c.major << "." << c.minor << "." << c.build << "."
            << c.revision;
    }
}

TEST(OsSysInfo, DirectXLevels) {
    static const struct Case {
        uint64_t d3d9, d3d8, ddraw;
        uint16_t level;
    } s_cases[] = {
        { Version(5, 3, 0, 0), 0,                        0,                        OS_DIRECTX_9 },
        { Version(1, 0, 0, 0), Version(4, 8, 1, 901),    Version(4, 8, 0, 400),    OS_DIRECTX_9 },
        { 0,                   Version(4, 8, 1, 901),    0,                        OS_DIRECTX_8_1B },
        { 0,                   Version(5, 1, 2600, 901), 0,                        OS_DIRECTX_8_1B },
        { 0,                   Version(4, 8, 1, 900),    0,                        OS_DIRECTX_8_1 },
        { 0,                   Version(5, 1, 2600, 881), 0,                        OS_DIRECTX_8_1 },
        { 0,                   Version(4, 8, 1, 880),    Version(4, 8, 0, 400),    OS_DIRECTX_8 },
        { 0,                   0,                        Version(5, 1, 2258, 400), OS_DIRECTX_8 },
        { 0,                   Version(6, 0, 0, 0),      Version(6, 0, 0, 0),      OS_DIRECTX_NONE },
        { 0,                   0,                        Version(4, 7, 0, 700),    OS_DIRECTX_NONE },
        { 0,                   0,                        0,                        OS_DIRECTX_NONE },
    };
    for (const Case & c : s_cases) {
        EXPECT_EQ(c.level, OsDirectXLevel(c.d3d9, c.d3d8, c.ddraw))
            << std::hex << c.d3d9 << " " << c.d3d8 << " " << c.ddraw;
    }
}

TEST(OsSysInfo, FileVersion) {
    EXPECT_NE(0u, OsGetFileVersion("kernel32.dll"));
    // A file that cannot be found yields 0, the value the level table above takes as absent.
    EXPECT_EQ(0u, OsGetFileVersion("no-such-library-here.dll"));
}

//============================================================================
// Locale
//============================================================================

TEST(OsSysInfo, LocaleValues) {
    // Code pages outside the seven known ones, such as 437 and 65001, map to 0.
    static const struct { unsigned codePage; int id; } s_codePages[] = {
        { 1252, 1 }, { 949, 2 }, { 950, 3 }, { 936, 4 }, { 932, 5 }, { 1250, 6 }, { 1251, 7 }, { 437, 0 }, { 65001, 0 },
    };
    for (const auto & c : s_codePages)
        EXPECT_EQ(c.id, OsCodePageIdOf(c.codePage)) << c.codePage;

    // The low 10 bits of an lcid are the primary language and the next 6 the sublanguage: 0x0C0C
    // is sublanguage 3 of French (0x0C). The sublanguage matters for Chinese, where it selects
    // traditional or simplified. Catalan, Basque and Galician count as Spanish, and a language
    // without an entry, such as Swedish (0x041D), falls back to English.
    static const struct { unsigned lcid; int language; } s_languages[] = {
        { 0x0409, OS_LANGUAGE_ENGLISH },    { 0x0809, OS_LANGUAGE_ENGLISH },   { 0x0412, OS_LANGUAGE_KOREAN },
        { 0x040C, OS_LANGUAGE_FRENCH },     { 0x0C0C, OS_LANGUAGE_FRENCH },    { 0x0407, OS_LANGUAGE_GERMAN },
        { 0x0410, OS_LANGUAGE_ITALIAN },    { 0x0C0A, OS_LANGUAGE_SPANISH },   { 0x0403, OS_LANGUAGE_SPANISH },
        { 0x042D, OS_LANGUAGE_SPANISH },    { 0x0456, OS_LANGUAGE_SPANISH },
        { 0x0404, OS_LANGUAGE_CHINESE_TRADITIONAL },   // Taiwan
        { 0x0804, OS_LANGUAGE_CHINESE_SIMPLIFIED },    // PRC
        { 0x0C04, OS_LANGUAGE_CHINESE_TRADITIONAL },   // Hong Kong
        { 0x1004, OS_LANGUAGE_CHINESE_SIMPLIFIED },    // Singapore
        { 0x1404, OS_LANGUAGE_CHINESE_TRADITIONAL },   // Macau
        { 0x0004, OS_LANGUAGE_ENGLISH },               // neutral Chinese: sublanguage 0
        { 0x1804, OS_LANGUAGE_ENGLISH },               // sublanguage 6
        { 0x0411, OS_LANGUAGE_JAPANESE },   { 0x0415, OS_LANGUAGE_POLISH },    { 0x0419, OS_LANGUAGE_RUSSIAN },
        { 0x041D, OS_LANGUAGE_ENGLISH },
    };
    for (const auto & c : s_languages)
        EXPECT_EQ(c.language, OsUserLanguageOf(c.lcid)) << std::hex << c.lcid;

    // Group 0 is a valid answer, so a country without a group, including 0, gives -1.
    static const struct { unsigned country; int group; } s_countries[] = {
        { 1, 0 }, { 2, 0 }, { 82, 1 }, { 0, -1 }, { 44, -1 }, { 49, -1 },
    };
    for (const auto & c : s_countries)
        EXPECT_EQ(c.group, OsCountryGroupOf(c.country)) << c.country;

    // The getters must agree with the mappings tested above when those are given what Windows
    // reports, so this holds under any locale.
    EXPECT_EQ(OsCodePageIdOf(GetACP()), OsGetCodePageId());
    EXPECT_EQ(OsUserLanguageOf(GetUserDefaultLCID()), OsGetUserLanguage());
    // The buffer starts zeroed, so if the locale call failed, atoi would read an empty string and
    // yield country 0.
    char country[16] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTCOUNTRY, country, sizeof(country));
    EXPECT_EQ(OsCountryGroupOf(atoi(country)), OsGetCountryGroup());
}
