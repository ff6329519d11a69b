/*
 * Wraps Windows calls so that callers get plain values and a failure comes back as an empty or
 * zero result instead of an error code. Times travel as 64-bit counts of 100 ns, the FILETIME
 * unit, and are split into calendar fields only at the edges. On Windows 9x, the time-format query
 * takes the ANSI call and widens its answer; the name functions do so on every system. The two
 * exception routines work on the faulting thread itself: one edits its saved context, the other
 * rebuilds the guard pages of its stack.
 */
#include <windows.h>
#include "base/os/win32/osutil.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"

// The top bit of GetVersion is set on Windows 9x only. The value is fixed during static
// initialization, so code running before that would read false.
static const bool s_ansiPlatform = (GetVersion() & 0x80000000) != 0;

//============================================================================
// Clipboard
//============================================================================

const wchar_t * OsClipboardGetText (unsigned maxChars, TArray<wchar_t> * text) {
    // A maxChars of 0 would make maxChars - 1 wrap round to the largest unsigned and lift the
    // limit on the copy.
    ASSERT(maxChars);
    ASSERT(text);
    ASSERT(!text->Count());
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const wchar_t * source = (const wchar_t *)GlobalLock(data)) {
                // The block may be larger than its text, or (from a careless writer) lack a terminator.
                unsigned limit = (unsigned)(GlobalSize(data) / sizeof(wchar_t));
                unsigned count = 0;
                // The limit is tested before source[count] is read, so a block without a
                // terminator is not overrun. With maxChars 5 and "abcdefg" the loop stops at 4,
                // leaving room for the terminator added below.
                while (count < limit && count < maxChars - 1 && source[count])
                    ++count;
                text->AddRange(source, count);
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    text->Add(0);
    return text->Ptr();
}

void OsClipboardSetText (const wchar_t text[]) {
    ASSERT(text);
    if (!OpenClipboard(nullptr))
        return;
    if (EmptyClipboard()) {
        size_t bytes = StrBytes(text);
        // SetClipboardData needs a movable block, hence GMEM_MOVEABLE and the lock around the
        // copy.
        if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes)) {
            if (void * dst = GlobalLock(block)) {
                MemCopy(dst, text, bytes);
                GlobalUnlock(block);
                // Once this call succeeds the system owns the block and it must not be freed here;
                // after a failure it is still ours.
                if (!SetClipboardData(CF_UNICODETEXT, block))
                    GlobalFree(block);
            }
            else {
                GlobalFree(block);
            }
        }
    }
    CloseClipboard();
}

//============================================================================
// Time
//============================================================================

uint64_t OsTimeGetCounter () {
    LARGE_INTEGER counter;
    BOOL result = QueryPerformanceCounter(&counter);
    ASSERT(result);
    return (uint64_t)counter.QuadPart;
}

static uint64_t CounterFrequency () {
    LARGE_INTEGER frequency;
    BOOL result = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
    ASSERT(result);
    return (uint64_t)frequency.QuadPart;
}

// Multiplying before dividing keeps the fraction: 25000 ticks at 10 MHz give 2 ms, and the rest is
// dropped. The product must fit 64 bits, so ticks has to stay below 2^64 / 1000.
uint64_t OsTimeCounterToMs (uint64_t ticks) {
    return ticks * 1000 / CounterFrequency();
}

uint64_t OsTimeCounterToUs (uint64_t ticks) {
    return ticks * 1000000 / CounterFrequency();
}

// 1900-01-01 00:00 as a file time, and the units of a day and a minute.
static const uint64_t FILE_TIME_1900      = 94354848000000000ull;
// 24 x 60 x 60 seconds of 10,000,000 units. The 64-bit type of these constants also makes the
// products in OsTimeFromDayMinute 64-bit.
static const uint64_t FILE_TIME_PER_DAY    = 864000000000ull;
static const uint64_t FILE_TIME_PER_MINUTE = 600000000ull;

// For example, 0x003C0001 is day 1 and minute 60, which gives 1900-01-02 01:00.
uint64_t OsTimeFromDayMinute (unsigned packed) {
    return (packed & 0xFFFF) * FILE_TIME_PER_DAY + (packed >> 16) * FILE_TIME_PER_MINUTE + FILE_TIME_1900;
}

static void DescFromSystemTime (const SYSTEMTIME & time, TimeDesc * desc) {
    desc->year    = time.wYear;
    desc->month   = time.wMonth;
    desc->day     = time.wDay;
    desc->weekday = time.wDayOfWeek;
    desc->hour    = time.wHour;
    desc->minute  = time.wMinute;
    desc->second  = time.wSecond;
}

static FILETIME ToFileTime (uint64_t fileTime) {
    FILETIME result;
    result.dwLowDateTime  = (DWORD)fileTime;
    result.dwHighDateTime = (DWORD)(fileTime >> 32);
    return result;
}

void OsTimeToDesc (uint64_t fileTime, TimeDesc * desc) {
    ASSERT(desc);
    FILETIME time = ToFileTime(fileTime);
    // Stays all zero when the file time is out of range for the conversion, so the caller then
    // gets zero fields.
    SYSTEMTIME system = {};
    FileTimeToSystemTime(&time, &system);
    DescFromSystemTime(system, desc);
}

void OsTimeToLocalDesc (uint64_t fileTime, TimeDesc * desc) {
    ASSERT(desc);
    FILETIME time = ToFileTime(fileTime);
    // Starts as the UTC time, so a failed conversion yields UTC fields instead of uninitialized
    // ones.
    FILETIME local = time;
    FileTimeToLocalFileTime(&time, &local);
    SYSTEMTIME system = {};
    FileTimeToSystemTime(&local, &system);
    DescFromSystemTime(system, desc);
}

uint64_t OsTimeFromDesc (const TimeDesc & desc) {
    // The fields are narrowed to 16 bits below; without this test a month of 65537 would pass as
    // 1.
    if (desc.year > 0xFFFF || desc.month > 0xFFFF || desc.day > 0xFFFF || desc.hour > 0xFFFF
        || desc.minute > 0xFFFF || desc.second > 0xFFFF)
        return 0;
    SYSTEMTIME system = {};
    system.wYear   = (WORD)desc.year;
    system.wMonth  = (WORD)desc.month;
    system.wDay    = (WORD)desc.day;
    system.wHour   = (WORD)desc.hour;
    system.wMinute = (WORD)desc.minute;
    system.wSecond = (WORD)desc.second;
    FILETIME time;
    if (!SystemTimeToFileTime(&system, &time))
        return 0;
    // Some systems roll an impossible day (29 February 2001) over into the next month.
    SYSTEMTIME back = {};
    if (!FileTimeToSystemTime(&time, &back) || back.wYear != system.wYear || back.wMonth != system.wMonth
        || back.wDay != system.wDay)
        return 0;
    return ((uint64_t)time.dwHighDateTime << 32) | time.dwLowDateTime;
}

unsigned OsTimeFormatFlags (const wchar_t format[]) {
    ASSERT(format);
    unsigned flags = 0;
    // The search ignores case, so it finds "hh" and "HH" alike, while the clock kind depends on a
    // capital H. "HH:mm:ss" gives 4 + 1 = 5 and "h:mm:ss tt" gives 2. An H wins over a t marker.
    if (StrStrI(format, L"hh"))
        flags |= OS_TIME_FORMAT_TWO_DIGIT;
    if (StrChr(format, L'H'))
        flags |= OS_TIME_FORMAT_24_HOUR;
    else if (StrChr(format, L't'))
        flags |= OS_TIME_FORMAT_AM_PM;
    return flags;
}

unsigned OsTimeGetFormatFlags () {
    wchar_t format[80] = {};
    // Windows 9x has no working wide version of this call, so the ANSI text is fetched and
    // widened.
    if (s_ansiPlatform) {
        char narrow[80] = {};
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, narrow, ARRSIZE(narrow));
        OsAnsiToWide(format, narrow, ARRSIZE(format));
    }
    else {
        GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format, ARRSIZE(format));
    }
    format[ARRSIZE(format) - 1] = 0;
    return OsTimeFormatFlags(format);
}

//============================================================================
// Identity
//============================================================================

typedef HRESULT (WINAPI * CoCreateGuidFn) (GUID * guid);

// Loaded on first use and kept; the first use is on one thread (the login client's).
static HMODULE        s_ole32;
static CoCreateGuidFn s_coCreateGuid;

// The library is never unloaded, which keeps s_coCreateGuid valid. A failed load is tried again at
// the next call, but a missing entry point is not looked up twice.
int OsCreateGuid (uint8_t guid[16]) {
    ASSERT(guid);
    MemZero(guid, 16);
    if (!s_ole32) {
        s_ole32 = LoadLibraryW(L"ole32.dll");
        if (s_ole32)
            s_coCreateGuid = (CoCreateGuidFn)(void (*)())GetProcAddress(s_ole32, "CoCreateGuid");
    }
    // The GUID is made in a local and copied only on success, so a failure leaves the zeros
    // written above.
    GUID result;
    if (!s_coCreateGuid || FAILED(s_coCreateGuid(&result)))
        return 0;
    MemCopy(guid, &result, 16);
    return 1;
}

void OsGetComputerName (unsigned chars, wchar_t dst[]) {
    ASSERT(dst);
    ASSERT(chars);
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = ARRSIZE(name);
    // The buffer's contents are not defined after a failure, so it is cut to an empty string
    // before the conversion.
    if (!GetComputerNameA(name, &size))
        name[0] = 0;
    name[ARRSIZE(name) - 1] = 0;
    OsAnsiToWide(dst, name, chars);
}

void OsGetUserName (unsigned chars, wchar_t dst[]) {
    ASSERT(dst);
    ASSERT(chars);
    char name[257];   // the longest user name and its terminator
    DWORD size = ARRSIZE(name);
    if (!GetUserNameA(name, &size))
        name[0] = 0;
    name[ARRSIZE(name) - 1] = 0;
    OsAnsiToWide(dst, name, chars);
}

//============================================================================
// Exception routines
//============================================================================

long OsFilterBreakpoint (_EXCEPTION_POINTERS * pointers) {
    ASSERT(pointers);
    if (pointers->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT)
        return EXCEPTION_EXECUTE_HANDLER;
    // An int3 followed by a return or another int3 is a deliberate stop (a debug break
    // routine, padding between functions): let the handler have it.
    const uint8_t * code = (const uint8_t *)pointers->ExceptionRecord->ExceptionAddress;
    // The second byte is read only when the first is an int3. CC 90 is stepped over; CC C3 and CC
    // CC go to the handler.
    if (code[0] != 0xCC || code[1] == 0xC3 || code[1] == 0xCC)
        return EXCEPTION_EXECUTE_HANDLER;
#if defined(_WIN64)
    // The saved instruction pointer is moved past the one-byte int3; otherwise resuming would hit
    // the same breakpoint again.
    pointers->ContextRecord->Rip = (DWORD64)(code + 1);
#else
    pointers->ContextRecord->Eip = (DWORD)(code + 1);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

typedef BOOL (WINAPI * SetThreadStackGuaranteeFn) (ULONG * bytes);

int OsResetStackGuard (unsigned exceptionCode) {
    if (exceptionCode != (unsigned)STATUS_STACK_OVERFLOW)
        return 0;
    // Asking about a local variable returns the region of this thread's own stack; its
    // AllocationBase is the lowest address reserved for the stack.
    MEMORY_BASIC_INFORMATION stack = {};
    if (!VirtualQuery(&stack, &stack, sizeof(stack)))
        return 0;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    uintptr_t page = system.dwPageSize;

    ULONG guarantee = 0;
    if (!s_ansiPlatform) {
        auto fn = (SetThreadStackGuaranteeFn)(void (*)())
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadStackGuarantee");
        if (!fn || !fn(&guarantee))   // 0 asks for the current guarantee
            guarantee = 0;
    }
    // Rounds the guarantee up to whole pages, adds one page if there is a guarantee, and uses at
    // least two pages. With 4096-byte pages, 5000 becomes 8192 + 4096 = 12288, and 0 becomes 8192.
    uintptr_t size = (guarantee + page - 1) / page * page;
    if (guarantee)
        size += page;
    if (size < 2 * page)
        size = 2 * page;

    uintptr_t current = (uintptr_t)&stack / page * page;
    uintptr_t base    = (uintptr_t)stack.AllocationBase;
    // The first test keeps the subtraction from wrapping; the second leaves the lowest page of the
    // stack untouched. The caller must have unwound far enough for the guard to fit, else the
    // result is 0.
    if (current < size || current - size < base + page)
        return 0;
    void * address = (void *)(current - size);
    DWORD old;
    // The pages must be committed before their protection can change. A guard page raises its
    // exception once and then loses the guard, so this is needed after every caught overflow.
    return VirtualAlloc(address, size, MEM_COMMIT, PAGE_READWRITE)
        && VirtualProtect(address, size, PAGE_READWRITE | PAGE_GUARD, &old);
}
