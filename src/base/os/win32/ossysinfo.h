// The machine in one fixed 92-byte record (sent to the login server, read by the login
// library binding, printed in crash reports), and the locale values that choose the
// program's language.
#pragma once
#include <cstddef>
#include <cstdint>

// Little-endian, zero-filled, no pointers: it travels as it is.
struct OsSystemInfo {
    uint8_t  version;            // OS_SYSTEM_INFO_VERSION
    uint8_t  reserved0;
    uint16_t size;               // sizeof(OsSystemInfo)
    uint8_t  processors;         // low byte of the processor count
    uint8_t  reserved1;
    uint16_t cpuFeatures;        // OS_CPU_* bits
    uint16_t cpuMhz;             // 0 without a time-stamp counter
    uint16_t cpuSignature;       // low 12 bits of leaf 1 EAX: family, model, stepping
    char     cpuVendor[12];      // leaf 0 EBX, EDX, ECX; not terminated
    uint8_t  windowsMajor;
    uint8_t  windowsMinor;
    uint16_t memoryMb;           // physical memory, rounded
    uint32_t flags;              // OS_SYSINFO_*
    uint32_t adapterDeviceId;
    uint32_t adapterDriverBuild; // low 16 bits of the driver version's low part
    uint32_t adapterVendorId;
    uint16_t videoMemoryMb;      // rounded
    uint16_t directXLevel;       // OS_DIRECTX_*
    char     soundName[24];      // terminated
    char     soundText[16];      // terminated
    uint32_t soundValue;
};
const unsigned OS_SYSTEM_INFO_VERSION = 3;
const unsigned OS_SYSTEM_INFO_BYTES   = 92;
static_assert(sizeof(OsSystemInfo) == OS_SYSTEM_INFO_BYTES, "OsSystemInfo layout drifted");
static_assert(offsetof(OsSystemInfo, windowsMajor) == 24 && offsetof(OsSystemInfo, flags) == 28
    && offsetof(OsSystemInfo, videoMemoryMb) == 44 && offsetof(OsSystemInfo, soundName) == 48
    && offsetof(OsSystemInfo, soundValue) == 88, "OsSystemInfo layout drifted");

// OsSystemInfo::flags
const uint32_t OS_SYSINFO_CONNECTED       = 1;   // an Internet connection was reported
const uint32_t OS_SYSINFO_CONNECT_UNKNOWN = 2;   // the connection state could not be asked
const uint32_t OS_SYSINFO_DVD             = 4;   // a DVD drive is present
const uint32_t OS_SYSINFO_DVD_UNKNOWN     = 8;   // no drive could be asked

// Processor feature bits
const uint16_t OS_CPU_3DNOW = 0x0001;   // AMD, extended leaf 0x80000001 EDX bit 31
const uint16_t OS_CPU_CMOV  = 0x0002;   // leaf 1 EDX bit 15
const uint16_t OS_CPU_EST   = 0x0004;   // leaf 1 ECX bit 7
const uint16_t OS_CPU_HTT   = 0x0008;   // leaf 1 EDX bit 28
const uint16_t OS_CPU_MMX   = 0x0010;   // leaf 1 EDX bit 23
const uint16_t OS_CPU_PSN   = 0x0020;   // leaf 1 EDX bit 18
const uint16_t OS_CPU_SSE   = 0x0040;   // leaf 1 EDX bit 25
const uint16_t OS_CPU_SSE2  = 0x0080;   // leaf 1 EDX bit 26
const uint16_t OS_CPU_SSE3  = 0x0100;   // leaf 1 ECX bit 0
const uint16_t OS_CPU_TSC   = 0x0200;   // leaf 1 EDX bit 4

// DirectX level codes
const uint16_t OS_DIRECTX_9     = 0x9020;
const uint16_t OS_DIRECTX_8_1B  = 0x8161;
const uint16_t OS_DIRECTX_8_1   = 0x8120;
const uint16_t OS_DIRECTX_8     = 0x8020;
const uint16_t OS_DIRECTX_NONE  = 0;

// Fills every field; takes at least 100 ms with a time-stamp counter, during which the
// process briefly runs at real-time priority.
void OsGetSystemInfo (OsSystemInfo * info);
// Remembered for later records; called by the sound system when its device starts.
void OsSystemInfoSetSound (const char name[], const char text[], unsigned a, unsigned b, unsigned c);

// The raw CPUID answers that the processor part is decoded from.
struct OsCpuid {
    bool     present;       // EFLAGS bit 21 could be toggled
    uint32_t maxLeaf;       // leaf 0 EAX
    char     vendor[12];    // leaf 0 EBX, EDX, ECX
    uint32_t leaf1Eax;      // 0 unless maxLeaf >= 1
    uint32_t leaf1Ecx;
    uint32_t leaf1Edx;
    uint32_t maxExtLeaf;    // leaf 0x80000000 EAX
    uint32_t ext1Edx;       // leaf 0x80000001 EDX, 0 unless maxExtLeaf >= 0x80000001
};
void     OsReadCpuid (OsCpuid * cpuid);
uint16_t OsCpuFeatures (const OsCpuid & cpuid);
// Features, the 12-character vendor text (not terminated) and the 12-bit signature;
// all 0 without CPUID.
void     OsGetCpuInfo (uint16_t * features, char vendor[12], uint16_t * signature);

// The Windows version (RtlGetVersion, which no compatibility shim alters; else GetVersion).
void OsGetWindowsVersion (unsigned * major, unsigned * minor);

// File versions: major.minor in the high 32 bits, build.revision in the low 32 bits.
// 0 when the file has none, or its version block is larger than 8192 bytes.
uint64_t OsGetFileVersion (const char fileName[]);
// False when the major differs; else whether version >= major.minor.build.revision.
bool     OsIsVersionAtLeast (uint64_t version, unsigned major, unsigned minor, unsigned build, unsigned revision);
uint16_t OsDirectXLevel (uint64_t d3d9Version, uint64_t d3d8Version, uint64_t ddrawVersion);

// Return whether the question could be asked at all.
bool OsGetInternetState (bool * connected);
bool OsHasDvdDrive (bool * present);

// Locale values. The Of functions map one system value; the Get functions ask the system.
int OsCodePageIdOf (unsigned ansiCodePage);      // 1252 -> 1, 949 -> 2, ... other -> 0
int OsUserLanguageOf (unsigned lcid);            // OS_LANGUAGE_*
int OsCountryGroupOf (unsigned countryCode);     // 1, 2 -> 0; 82 -> 1; other -> -1
int OsGetCodePageId ();
int OsGetUserLanguage ();
int OsGetCountryGroup ();
// The territory of the user's country (OsGetCountryGroup), -1 for any other country.
inline int OsGetUserCountryTerritory () { return OsGetCountryGroup(); }

enum {
    OS_LANGUAGE_ENGLISH,
    OS_LANGUAGE_KOREAN,
    OS_LANGUAGE_FRENCH,
    OS_LANGUAGE_GERMAN,
    OS_LANGUAGE_ITALIAN,
    OS_LANGUAGE_SPANISH,
    OS_LANGUAGE_CHINESE_TRADITIONAL,
    OS_LANGUAGE_CHINESE_SIMPLIFIED,
    OS_LANGUAGE_JAPANESE,
    OS_LANGUAGE_POLISH,
    OS_LANGUAGE_RUSSIAN,
    OS_LANGUAGES
};
