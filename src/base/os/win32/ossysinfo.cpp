/*
 * Gathers facts about the machine into one OsSystemInfo record. OsGetSystemInfo zeroes the record
 * and runs the probes one after another, so a probe that fails leaves zeros or sets an unknown
 * flag. The display, network and DVD probes load their system library at run time and free it
 * again, and the DirectDraw and WinINet calls run under ErrGuardRun, so that an exception there
 * costs only that answer. The sound fields come from statics that OsSystemInfoSetSound has to fill
 * beforehand. Separate functions at the end map the user's code page, language and country to the
 * program's own numbers.
 */
#include <windows.h>
#include <cpuid.h>
#include <x86intrin.h>
#include <d3d8.h>
#include <ddraw.h>
#include <setupapi.h>
#include <winioctl.h>
#include "base/os/win32/ossysinfo.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/exe/errdump/errguard.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

//============================================================================
// Processor
//============================================================================

static bool HasCpuid () {
#if defined(_WIN64)
    return true;
#else
    // CPUID exists when bit 21 of EFLAGS (ID) can be toggled.
    unsigned before, after;
    // The first push keeps the original flags for the last popfl; the second is popped into
    // before. The flags with bit 21 flipped are then loaded and read back into after. On a
    // processor without CPUID the bit does not stick, so before and after agree and the result is
    // false.
    __asm__ __volatile__(
        "pushfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "popfl\n\t"
        : "=&r"(before), "=&r"(after) : : "cc");
    return ((before ^ after) & 0x200000) != 0;
#endif
}

// Without CPUID everything stays zero and present stays false, which OsCpuFeatures takes as no
// features.
void OsReadCpuid (OsCpuid * cpuid) {
    ASSERT(cpuid);
    MemZero(cpuid, sizeof(*cpuid));
    if (!HasCpuid())
        return;
    cpuid->present = true;
    unsigned eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    cpuid->maxLeaf = eax;
    // The vendor text comes back in the order EBX, EDX, ECX: Auth, enti, cAMD.
    MemCopy(cpuid->vendor + 0, &ebx, 4);
    MemCopy(cpuid->vendor + 4, &edx, 4);
    MemCopy(cpuid->vendor + 8, &ecx, 4);
    // A leaf above the reported maximum does not return its own data, so each is asked for only
    // after its maximum was checked.
    if (cpuid->maxLeaf >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        cpuid->leaf1Eax = eax;
        cpuid->leaf1Ecx = ecx;
        cpuid->leaf1Edx = edx;
    }
    __cpuid(0x80000000, eax, ebx, ecx, edx);
    cpuid->maxExtLeaf = eax;
    if (cpuid->maxExtLeaf >= 0x80000001) {
        __cpuid(0x80000001, eax, ebx, ecx, edx);
        cpuid->ext1Edx = edx;
    }
}

uint16_t OsCpuFeatures (const OsCpuid & cpuid) {
    if (!cpuid.present)
        return 0;
    static const struct { uint16_t feature; bool ecx; unsigned bit; } s_leaf1Bits[] = {
        { OS_CPU_CMOV, false, 15 },
        { OS_CPU_EST,  true,  7 },
        { OS_CPU_HTT,  false, 28 },
        { OS_CPU_MMX,  false, 23 },
        { OS_CPU_PSN,  false, 18 },
        { OS_CPU_SSE,  false, 25 },
        { OS_CPU_SSE2, false, 26 },
        { OS_CPU_SSE3, true,  0 },
        { OS_CPU_TSC,  false, 4 },
    };
    uint16_t features = 0;
    // 3DNow! is bit 31 of EDX in the extended leaf and is taken only with AMD's vendor text.
    // Unlike the flags in the table it does not depend on leaf 1.
    if (!MemCmp(cpuid.vendor, "AuthenticAMD", 12) && cpuid.maxExtLeaf >= 0x80000001 && (cpuid.ext1Edx & 0x80000000))
        features |= OS_CPU_3DNOW;
    if (cpuid.maxLeaf >= 1) {
        for (const auto & row : s_leaf1Bits) {
            uint32_t reg = row.ecx ? cpuid.leaf1Ecx : cpuid.leaf1Edx;
            if (reg & (1u << row.bit))
                features |= row.feature;
        }
    }
    return features;
}

void OsGetCpuInfo (uint16_t * features, char vendor[12], uint16_t * signature) {
    ASSERT(features);
    ASSERT(vendor);
    ASSERT(signature);
    OsCpuid cpuid;
    // The signature keeps the low 12 bits of leaf 1's EAX, that is stepping, model and family:
    // 0x306A9 becomes 0x6A9. The caller's vendor gets 12 bytes and no terminator.
    OsReadCpuid(&cpuid);
    *features  = OsCpuFeatures(cpuid);
    *signature = (uint16_t)(cpuid.leaf1Eax & 0xFFF);
    MemCopy(vendor, cpuid.vendor, 12);
}

// The time-stamp counter's rate over at least 100 ms, with this thread at the highest
// priority there is so that nothing stretches the interval unseen.
static uint16_t MeasureCpuMhz () {
    HANDLE thread  = GetCurrentThread();
    HANDLE process = GetCurrentProcess();
    int   priority = GetThreadPriority(thread);
    DWORD cls      = GetPriorityClass(process);
    SetPriorityClass(process, REALTIME_PRIORITY_CLASS);
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);

    unsigned start = ExeTimeGetMs();
    unsigned from;
    // Waiting for the clock to move on starts the interval on a tick edge; otherwise part of a
    // tick would already have passed unseen.
    while ((from = ExeTimeGetMs()) == start) {
    }
    uint64_t counter0 = __rdtsc();
    unsigned now;
    // Unsigned subtraction gives the right interval even when the millisecond count wraps between
    // the two readings.
    while ((now = ExeTimeGetMs()) - from < 100) {
    }
    uint64_t counter1 = __rdtsc();

    SetThreadPriority(thread, priority);
    SetPriorityClass(process, cls);
    uint64_t ms = now - from;
    // Counts per microsecond are MHz. With ms = 100 and 239,995,000 counts the division is
    // 240,005,000 / 100,000 = 2400: the added 100 * ms lifts a result that falls short by up to
    // 0.1 MHz.
    return (uint16_t)((counter1 - counter0 + 100 * ms) / (1000 * ms));
}

//============================================================================
// Windows, memory, display, DirectX
//============================================================================

typedef LONG (WINAPI * RtlGetVersionFn) (OSVERSIONINFOEXW * info);

void OsGetWindowsVersion (unsigned * major, unsigned * minor) {
    ASSERT(major);
    ASSERT(minor);
    // RtlGetVersion reports the real version, while GetVersion below can report a lower one to a
    // program whose manifest does not name newer Windows releases.
    auto rtlGetVersion = (RtlGetVersionFn)(void (*)())GetProcAddress(GetModuleHandleW(L"ntdll"), "RtlGetVersion");
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (rtlGetVersion && rtlGetVersion(&info) >= 0) {
        *major = info.dwMajorVersion;
        *minor = info.dwMinorVersion;
        return;
    }
    DWORD version = GetVersion();
    *major = version & 0xFF;
    *minor = (version >> 8) & 0xFF;
}

static uint16_t RoundToMb (uint64_t bytes) {
    // Half a megabyte is added to round to the nearest: 0x7FFFF bytes give 0 and 0x80000 give 1.
    // Results too large for 16 bits stop at 65,535 instead of wrapping.
    uint64_t mb = (bytes + 0x80000) >> 20;
    return (uint16_t)(mb < 0xFFFF ? mb : 0xFFFF);
}

typedef IDirect3D8 * (WINAPI * Direct3DCreate8Fn) (UINT sdkVersion);

// Fills the adapter fields only when d3d8.dll loads, the object is created and the identifier is
// read; otherwise they keep the zeros from OsGetSystemInfo.
static void GetDisplayAdapter (OsSystemInfo * info) {
    HMODULE library = LoadLibraryW(L"d3d8.dll");
    if (!library)
        return;
    auto create = (Direct3DCreate8Fn)(void (*)())GetProcAddress(library, "Direct3DCreate8");
    if (IDirect3D8 * d3d = create ? create(120) : nullptr) {
        D3DADAPTER_IDENTIFIER8 id;
        if (SUCCEEDED(d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &id))) {
            info->adapterDeviceId    = id.DeviceId;
            info->adapterDriverBuild = id.DriverVersion.LowPart & 0xFFFF;
            info->adapterVendorId    = id.VendorId;
        }
        d3d->Release();
    }
    FreeLibrary(library);
}

typedef HRESULT (WINAPI * DirectDrawCreateFn) (GUID * guid, IDirectDraw ** ddraw, IUnknown * outer);

// IID_IDirectDraw7, here so that no GUID library is linked.
static const GUID s_iidDirectDraw7 = { 0x15e65ec0, 0x3b9c, 0x11d2, { 0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b } };

namespace {
struct VideoMemoryQuery {
    HMODULE  library;
    uint64_t bytes;
};
} // namespace

// Guarded: display drivers run inside these calls.
static void QueryVideoMemory (void * param) {
    VideoMemoryQuery * query = (VideoMemoryQuery *)param;
    auto create = (DirectDrawCreateFn)(void (*)())GetProcAddress(query->library, "DirectDrawCreate");
    IDirectDraw * ddraw = nullptr;
    if (!create || FAILED(create(nullptr, &ddraw, nullptr)) || !ddraw)
        return;
    IDirectDraw7 * ddraw7 = nullptr;
    // The plain IDirectDraw interface has no GetAvailableVidMem, so the newer one is asked for.
    // Each holds its own reference and is released separately.
    if (SUCCEEDED(ddraw->QueryInterface(s_iidDirectDraw7, (void **)&ddraw7)) && ddraw7) {
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE;   // local video memory a 3-D device can use
        DWORD total = 0, free = 0;
        if (SUCCEEDED(ddraw7->GetAvailableVidMem(&caps, &total, &free)))
            query->bytes = total;
        ddraw7->Release();
    }
    ddraw->Release();
}

static uint16_t GetVideoMemoryMb () {
    VideoMemoryQuery query = { LoadLibraryW(L"ddraw.dll"), 0 };
    if (!query.library)
        return 0;
    unsigned code;
    if (!ErrGuardRun(QueryVideoMemory, &query, nullptr, nullptr, &code)) {
        LogMsg(2, "Video memory query failed with exception %#x", code);
        // The query may have stored a size before a later call in it threw, so the value is
        // dropped.
        query.bytes = 0;
    }
    FreeLibrary(query.library);
    return RoundToMb(query.bytes);
}

const unsigned VERSION_BLOCK_MAX_BYTES = 8192;

uint64_t OsGetFileVersion (const char fileName[]) {
    ASSERT(fileName);
    DWORD handle = 0;
    DWORD bytes  = GetFileVersionInfoSizeA(fileName, &handle);
    if (!bytes || bytes > VERSION_BLOCK_MAX_BYTES)
        return 0;
    alignas(8) uint8_t block[VERSION_BLOCK_MAX_BYTES];
    if (!GetFileVersionInfoA(fileName, 0, bytes, block))
        return 0;
    VS_FIXEDFILEINFO * fixed = nullptr;
    UINT fixedBytes = 0;
    if (!VerQueryValueA(block, "\\", (void **)&fixed, &fixedBytes) || !fixed || fixedBytes < sizeof(*fixed))
        return 0;
    return ((uint64_t)fixed->dwFileVersionMS << 32) | fixed->dwFileVersionLS;
}

bool OsIsVersionAtLeast (uint64_t version, unsigned major, unsigned minor, unsigned build, unsigned revision) {
    // The major part must match exactly; only the lower 48 bits are compared as at least. So
    // 5.1.2600.881 never passes a 4.x row, and IsRelease needs one row for each major version.
    if ((unsigned)(version >> 48) != major)
        return false;
    uint64_t rest = version & 0xFFFFFFFFFFFFull;
    uint64_t want = ((uint64_t)(minor & 0xFFFF) << 32) | ((build & 0xFFFF) << 16) | (revision & 0xFFFF);
    return rest >= want;
}

// One step of the DirectX ladder: the library's version is at least one of two releases.
static bool IsRelease (uint64_t version, const unsigned (&v4)[4], const unsigned (&v5)[4]) {
    return OsIsVersionAtLeast(version, v4[0], v4[1], v4[2], v4[3])
        || OsIsVersionAtLeast(version, v5[0], v5[1], v5[2], v5[3]);
}

// Goes from the newest release to the oldest, since a library that meets a newer row also meets
// the older one. A d3d8.dll of 5.1.2600.881 fails the 901 row and gives 8.1. For 9 any readable
// d3d9.dll version is enough. A version of 0 passes no row, as 0 is not a listed major.
uint16_t OsDirectXLevel (uint64_t d3d9Version, uint64_t d3d8Version, uint64_t ddrawVersion) {
    if (d3d9Version)
        return OS_DIRECTX_9;
    if (IsRelease(d3d8Version, { 4, 8, 1, 901 }, { 5, 1, 2600, 901 }))
        return OS_DIRECTX_8_1B;
    if (IsRelease(d3d8Version, { 4, 8, 1, 881 }, { 5, 1, 2600, 881 }))
        return OS_DIRECTX_8_1;
    if (IsRelease(ddrawVersion, { 4, 8, 0, 400 }, { 5, 1, 2258, 400 }))
        return OS_DIRECTX_8;
    return OS_DIRECTX_NONE;
}

//============================================================================
// Internet connection and DVD drive
//============================================================================

typedef BOOL (WINAPI * InternetGetConnectedStateFn) (DWORD * flags, DWORD reserved);

namespace {
struct ConnectedQuery {
    InternetGetConnectedStateFn fn;
    BOOL  result;
    DWORD flags;
};
} // namespace

static void QueryConnected (void * param) {
    ConnectedQuery * query = (ConnectedQuery *)param;
    query->result = query->fn(&query->flags, 0);
}

// Returns whether the question could be answered, not the answer itself: on false *connected is
// false too, and OsGetSystemInfo sets OS_SYSINFO_CONNECT_UNKNOWN.
bool OsGetInternetState (bool * connected) {
    ASSERT(connected);
    *connected = false;
    HMODULE library = LoadLibraryW(L"wininet.dll");
    if (!library)
        return false;
    ConnectedQuery query = {};
    query.fn = (InternetGetConnectedStateFn)(void (*)())GetProcAddress(library, "InternetGetConnectedState");
    bool asked = false;
    if (query.fn) {
        if (ErrGuardRun(QueryConnected, &query, nullptr, nullptr, nullptr)) {
            *connected = query.result && (query.flags & 1);
            asked = true;
        }
        else {
            LogMsg(2, "InternetGetConnectedState() has thrown an exception.");
        }
    }
    FreeLibrary(library);
    return asked;
}

typedef HDEVINFO (WINAPI * SetupDiGetClassDevsAFn) (const GUID *, const char *, HWND, DWORD);
typedef BOOL (WINAPI * SetupDiEnumDeviceInterfacesFn) (HDEVINFO, SP_DEVINFO_DATA *, const GUID *, DWORD,
    SP_DEVICE_INTERFACE_DATA *);
typedef BOOL (WINAPI * SetupDiGetDeviceInterfaceDetailAFn) (HDEVINFO, SP_DEVICE_INTERFACE_DATA *,
    SP_DEVICE_INTERFACE_DETAIL_DATA_A *, DWORD, DWORD *, SP_DEVINFO_DATA *);
typedef BOOL (WINAPI * SetupDiDestroyDeviceInfoListFn) (HDEVINFO);

static const GUID s_cdromClass     = { 0x4D36E965, 0xE325, 0x11CE, { 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18 } };
static const GUID s_cdromInterface = { 0x53F56308, 0xB6BF, 0x11D0, { 0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B } };

const unsigned DEVICE_TYPE_DVD   = 51;   // FILE_DEVICE_DVD
const unsigned DEVICE_TYPE_CDROM = 2;    // FILE_DEVICE_CD_ROM

// Returns whether an answer was found, as OsGetInternetState does. When no drive interface is
// listed the result is false, which OsGetSystemInfo records as unknown and not as no drive.
bool OsHasDvdDrive (bool * present) {
    ASSERT(present);
    *present = false;
    HMODULE library = LoadLibraryW(L"setupapi.dll");
    if (!library)
        return false;
    auto getClassDevs  = (SetupDiGetClassDevsAFn)(void (*)())GetProcAddress(library, "SetupDiGetClassDevsA");
    auto enumInterfaces = (SetupDiEnumDeviceInterfacesFn)(void (*)())GetProcAddress(library, "SetupDiEnumDeviceInterfaces");
    auto getDetail = (SetupDiGetDeviceInterfaceDetailAFn)(void (*)())
        GetProcAddress(library, "SetupDiGetDeviceInterfaceDetailA");
    auto destroyList = (SetupDiDestroyDeviceInfoListFn)(void (*)())GetProcAddress(library, "SetupDiDestroyDeviceInfoList");
    bool hasProperty = GetProcAddress(library, "SetupDiGetDeviceRegistryPropertyA") != nullptr;
    if (!getClassDevs || !enumInterfaces || !getDetail || !destroyList || !hasProperty) {
        FreeLibrary(library);
        return false;
    }

    bool answered = false;
    HDEVINFO classSet = getClassDevs(&s_cdromClass, nullptr, nullptr, DIGCF_PRESENT);
    HDEVINFO interfaceSet = INVALID_HANDLE_VALUE;
    if (classSet != INVALID_HANDLE_VALUE)
        interfaceSet = getClassDevs(&s_cdromInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // Stops at the first drive taken for a DVD drive, so *present is false at the start of each
    // pass.
    for (DWORD index = 0; interfaceSet != INVALID_HANDLE_VALUE && !*present; ++index) {
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof(data);
        if (!enumInterfaces(interfaceSet, nullptr, &s_cdromInterface, index, &data))
            break;
        DWORD needed = 0;
        // This call is expected to fail: without a buffer it only reports the size, which varies
        // with the length of the device path.
        getDetail(interfaceSet, &data, nullptr, 0, &needed, nullptr);
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
            continue;
        auto detail = (SP_DEVICE_INTERFACE_DETAIL_DATA_A *)MEMALLOC(needed, MEM_ZERO);
        // cbSize is the size of the fixed structure, not of the allocation; SetupAPI checks it and
        // refuses other values.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (getDetail(interfaceSet, &data, detail, needed, nullptr, nullptr)) {
            // The name is a first guess that stands when the drive cannot be opened or asked. The
            // device type overrides it: a path with dvd in it whose type is DEVICE_TYPE_CDROM ends
            // as false, and the search goes on with the next drive.
            if (StrStrIA(detail->DevicePath, "dvd")) {
                *present = true;
                answered = true;
            }
            HANDLE device = CreateFileA(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (device != INVALID_HANDLE_VALUE) {
                alignas(8) uint8_t buffer[2048];
                DWORD bytes = 0;
                if (DeviceIoControl(device, IOCTL_STORAGE_GET_MEDIA_TYPES_EX, nullptr, 0, buffer, sizeof(buffer),
                        &bytes, nullptr) && bytes >= sizeof(DWORD)) {
                    DWORD type = ((GET_MEDIA_TYPES *)buffer)->DeviceType;
                    if (type == DEVICE_TYPE_DVD)
                        *present = true;
                    else if (type == DEVICE_TYPE_CDROM)
                        *present = false;
                    answered = true;
                }
                CloseHandle(device);
            }
        }
        MemFree(detail);
    }
    if (interfaceSet != INVALID_HANDLE_VALUE)
        destroyList(interfaceSet);
    if (classSet != INVALID_HANDLE_VALUE)
        destroyList(classSet);
    FreeLibrary(library);
    return answered;
}

//============================================================================
// The record
//============================================================================

// Written once by the sound system when its device starts.
static char     s_soundName[24];
static char     s_soundText[16];
static uint32_t s_soundValue;

void OsSystemInfoSetSound (const char name[], const char text[], unsigned a, unsigned b, unsigned c) {
    StrCopyA(s_soundName, name ? name : "", ARRSIZE(s_soundName));
    StrCopyA(s_soundText, text ? text : "", ARRSIZE(s_soundText));
    // c takes bits 0 to 3, a bits 4 to 15 and b the bits from 16 up: a = 1, b = 2, c = 3 gives
    // 0x20013. Nothing is masked, so a must stay below 0x1000 and c below 0x10 or they run into
    // the next field.
    s_soundValue = c | (a | b << 12) << 4;
}

// Takes at least 100 ms on a processor with a time-stamp counter, because MeasureCpuMhz spins that
// long at raised priority.
void OsGetSystemInfo (OsSystemInfo * info) {
    ASSERT(info);
    MemZero(info, sizeof(*info));
    info->version = OS_SYSTEM_INFO_VERSION;
    info->size    = OS_SYSTEM_INFO_BYTES;

    SYSTEM_INFO system;
    GetSystemInfo(&system);
    info->processors = (uint8_t)system.dwNumberOfProcessors;
    OsGetCpuInfo(&info->cpuFeatures, info->cpuVendor, &info->cpuSignature);
    // Without this feature RDTSC would fault; cpuMhz then stays 0.
    if (info->cpuFeatures & OS_CPU_TSC)
        info->cpuMhz = MeasureCpuMhz();

    unsigned major, minor;
    OsGetWindowsVersion(&major, &minor);
    info->windowsMajor = (uint8_t)major;
    info->windowsMinor = (uint8_t)minor;

    MEMORYSTATUS memory = {};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    info->memoryMb = RoundToMb(memory.dwTotalPhys);

    bool connected, dvd;
    if (!OsGetInternetState(&connected))
        info->flags |= OS_SYSINFO_CONNECT_UNKNOWN;
    else if (connected)
        info->flags |= OS_SYSINFO_CONNECTED;
    if (!OsHasDvdDrive(&dvd))
        info->flags |= OS_SYSINFO_DVD_UNKNOWN;
    else if (dvd)
        info->flags |= OS_SYSINFO_DVD;

    GetDisplayAdapter(info);
    info->videoMemoryMb = GetVideoMemoryMb();
    info->directXLevel  = OsDirectXLevel(OsGetFileVersion("d3d9.dll"), OsGetFileVersion("d3d8.dll"),
        OsGetFileVersion("ddraw.dll"));

    // The sizes come from the record, so the statics must be at least as large as its fields.
    // Until OsSystemInfoSetSound is called they are zero, and so are the fields.
    MemCopy(info->soundName, s_soundName, sizeof(info->soundName));
    MemCopy(info->soundText, s_soundText, sizeof(info->soundText));
    info->soundValue = s_soundValue;
}

//============================================================================
// Locale
//============================================================================

int OsCodePageIdOf (unsigned ansiCodePage) {
    switch (ansiCodePage) {
        case 1252: return 1;
        case 949:  return 2;
        case 950:  return 3;
        case 936:  return 4;
        case 932:  return 5;
        case 1250: return 6;
        case 1251: return 7;
        default:   return 0;
    }
}

int OsUserLanguageOf (unsigned lcid) {
    unsigned language = PRIMARYLANGID(LANGIDFROMLCID(lcid));
    unsigned sub      = SUBLANGID(LANGIDFROMLCID(lcid));
    switch (language) {
        case LANG_KOREAN:   return OS_LANGUAGE_KOREAN;
        case LANG_FRENCH:   return OS_LANGUAGE_FRENCH;
        case LANG_GERMAN:   return OS_LANGUAGE_GERMAN;
        case LANG_ITALIAN:  return OS_LANGUAGE_ITALIAN;
        case LANG_SPANISH:
        case LANG_CATALAN:
        case LANG_BASQUE:
        case LANG_GALICIAN: return OS_LANGUAGE_SPANISH;
        case LANG_CHINESE:
            // Simplified must be tested first: the Traditional range below runs from 1 to 5 and
            // also holds Simplified (2) and Singapore (4). LCID 0x0C04 has sublanguage 3 and comes
            // out as Traditional; a neutral sublanguage of 0 falls to English.
            if (sub == SUBLANG_CHINESE_SIMPLIFIED || sub == SUBLANG_CHINESE_SINGAPORE)
                return OS_LANGUAGE_CHINESE_SIMPLIFIED;
            if (sub >= SUBLANG_CHINESE_TRADITIONAL && sub <= SUBLANG_CHINESE_MACAU)
                return OS_LANGUAGE_CHINESE_TRADITIONAL;
            return OS_LANGUAGE_ENGLISH;
        case LANG_JAPANESE: return OS_LANGUAGE_JAPANESE;
        case LANG_POLISH:   return OS_LANGUAGE_POLISH;
        case LANG_RUSSIAN:  return OS_LANGUAGE_RUSSIAN;
        default:            return OS_LANGUAGE_ENGLISH;
    }
}

int OsCountryGroupOf (unsigned countryCode) {
    switch (countryCode) {
        case 1:
        case 2:  return 0;    // United States, Canada
        case 82: return 1;    // Korea
        default: return -1;
    }
}

int OsGetCodePageId () {
    return OsCodePageIdOf(GetACP());
}

int OsGetUserLanguage () {
    return OsUserLanguageOf(GetUserDefaultLCID());
}

int OsGetCountryGroup () {
    char text[16] = {};
    // A failed query passes 0, which is no listed code, so the result is -1 just as for an
    // unlisted country.
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTCOUNTRY, text, ARRSIZE(text)))
        return OsCountryGroupOf(0);
    return OsCountryGroupOf(StrToUnsignedA(text, nullptr, 10));
}
