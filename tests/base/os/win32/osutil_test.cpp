/*
 * Runs the registry, clipboard, time, identity and exception routines against the live system and
 * compares the results with fixed values or with what Win32 itself reports. The registry tests
 * share a fixture that makes a scratch key before each test and removes it afterwards, so they
 * leave each other no values. The clipboard test replaces the user's clipboard text. Checks for
 * failed assertions run in a child process, and the breakpoint tests run their routines under
 * ErrGuardRun so that the exception filter decides what happens next.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <cwchar>
#include <string>
#include "base/os/win32/osreg.h"
#include "base/os/win32/osutil.h"
#include "base/os/win32/exe/errdump/errguard.h"

//============================================================================
// Registry
//============================================================================

namespace {

// A key of its own under HKEY_CURRENT_USER\Software, removed afterwards (one Wine prefix
// is shared by every test program).
class OsRegTest : public ::testing::Test {
protected:
    // The process id and tick count keep programs that share the registry apart. If the key can't
    // be made, the test body is skipped, but TearDown still runs with m_key null.
    void SetUp () override {
        swprintf(m_program, 64, L"VdTest-%lu-%lu", GetCurrentProcessId(), GetTickCount());
        swprintf(m_path, 128, L"Software\\%ls", m_program);
        m_key = OsRegCreateKey(HKEY_CURRENT_USER, m_path, KEY_ALL_ACCESS);
        ASSERT_NE(nullptr, m_key);
    }
    void TearDown () override {
        OsRegCloseKey(m_key);
        typedef LONG (WINAPI * DeleteTreeFn) (HKEY, const wchar_t *);
        // Looked up at run time, so the program still starts where advapi32 lacks this export; the
        // scratch key then stays behind. The cast goes through void (*)() because the types of the
        // two function pointers don't match.
        auto deleteTree = (DeleteTreeFn)(void (*)())GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteTreeW");
        if (deleteTree)
            deleteTree(HKEY_CURRENT_USER, m_path);
    }
    wchar_t   m_program[64];
    wchar_t   m_path[128];
    HOsRegKey m_key = nullptr;
};

TEST_F(OsRegTest, ValuesReadBackOnlyAsTheirType) {
    OsRegWriteString(m_key, L"Text", L"Z:\\Games\\Vd");
    OsRegWriteDword(m_key, L"Number", 0xDEADBEEF);
    // The size is in bytes and includes the terminator: 6 characters and a null, 7 * 2 = 14.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(m_key, L"Expand", 0, REG_EXPAND_SZ, (const BYTE *)L"%TEMP%", 14));
    // Four bytes, the size of a DWORD, so only the stored type can make OsRegReadDword refuse it.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(m_key, L"Binary", 0, REG_BINARY, (const BYTE *)"\x01\x02\x03\x04", 4));
    // Stored without a terminator by another writer.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(m_key, L"Bare", 0, REG_SZ, (const BYTE *)L"abc", 6));

    static const struct Case {
        const wchar_t * value;
        const wchar_t * asString;   // what OsRegReadString gives
        int             isDword;
        unsigned        asDword;
    } s_cases[] = {
        { L"Text",    L"Z:\\Games\\Vd", 0, 0 },
        { L"Number",  L"",              1, 0xDEADBEEF },
        { L"Expand",  L"",              0, 0 },
        { L"Binary",  L"",              0, 0 },
        { L"Bare",    L"abc",           0, 0 },
        { L"Missing", L"",              0, 0 },
    };
    for (const Case & c : s_cases) {
        wchar_t text[64];
        // Filled with x so that an empty result, or the end of "abc", must have been written by
        // the call.
        wmemset(text, L'x', 64);
        OsRegReadString(m_key, c.value, 64, text);
        EXPECT_STREQ(c.asString, text) << c.value;
        // A starting value that no case expects: a failed read has to store 0, not leave the
        // variable alone.
        unsigned number = 12345;
        EXPECT_EQ(c.isDword, OsRegReadDword(m_key, c.value, &number)) << c.value;
        EXPECT_EQ(c.asDword, number) << c.value;
    }

    // A value that does not fit reads as empty, never as a cut path.
    wchar_t small[5] = L"full";
    // The path needs 11 characters and a terminator, and the buffer holds 5.
    OsRegReadString(m_key, L"Text", 5, small);
    EXPECT_STREQ(L"", small);
    // An exact fit: 3 stored characters plus the terminator that the reader has to add.
    OsRegReadString(m_key, L"Bare", 4, small);
    EXPECT_STREQ(L"abc", small);

    OsRegDeleteValue(m_key, L"Text");
    wchar_t text[16];
    OsRegReadString(m_key, L"Text", 16, text);
    EXPECT_STREQ(L"", text);
}

// With a null key the reads still set their outputs: "full" becomes empty and 7 becomes 0.
TEST_F(OsRegTest, NullKeyDoesNothing) {
    wchar_t text[8] = L"full";
    unsigned number = 7;
    OsRegReadString(nullptr, L"Text", 8, text);
    EXPECT_STREQ(L"", text);
    EXPECT_EQ(0, OsRegReadDword(nullptr, L"Number", &number));
    EXPECT_EQ(0u, number);
    OsRegWriteString(nullptr, L"Text", L"x");
    OsRegWriteDword(nullptr, L"Number", 1);
    OsRegDeleteValue(nullptr, L"Text");
    OsRegDeleteKey(nullptr, L"Software");
    OsRegCloseKey(nullptr);
    EXPECT_EQ(nullptr, OsRegOpenKey(HKEY_CURRENT_USER, L"Software\\VdTest-no-such-key", KEY_READ));
}

TEST_F(OsRegTest, KeysAndProgramStrings) {
    // One call makes both levels, Child and the Grandchild below it.
    HOsRegKey child = OsRegCreateKey(m_key, L"Child\\Grandchild", KEY_ALL_ACCESS);
    ASSERT_NE(nullptr, child);
    OsRegCloseKey(child);

    // A key with subkeys stays.
    OsRegDeleteKey(m_key, L"Child");
    HOsRegKey opened = OsRegOpenKey(m_key, L"Child", KEY_READ);
    EXPECT_NE(nullptr, opened);
    // Closed before the deletes below, since Windows keeps a deleted key until its last handle is
    // closed.
    OsRegCloseKey(opened);
    OsRegDeleteKey(m_key, L"Child\\Grandchild");
    OsRegDeleteKey(m_key, L"Child");
    EXPECT_EQ(nullptr, OsRegOpenKey(m_key, L"Child", KEY_READ));

    // Not under HKEY_LOCAL_MACHINE: found under HKEY_CURRENT_USER.
    OsRegWriteString(m_key, L"Path", L"C:\\Vd");
    wchar_t path[32];
    OsRegReadProgramString(m_program, L"Path", path, 32);
    EXPECT_STREQ(L"C:\\Vd", path);
    OsRegReadProgramString(L"VdTest-no-such-program", L"Path", path, 32);
    EXPECT_STREQ(L"", path);
}

// Unlike a null key, a null value name ends the process with code 1 and a message containing
// "value". A valid predefined key is passed so that only the name can be the cause.
TEST(OsRegDeathTest, ArgumentsAreChecked) {
    EXPECT_EXIT({
        unsigned number;
        OsRegReadDword(HKEY_CURRENT_USER, nullptr, &number);
    }, ::testing::ExitedWithCode(1), "value");
}

//============================================================================
// Clipboard
//============================================================================

TEST(OsClipboard, TextIsCopiedAndCut) {
    const wchar_t * text = L"Vd clipboard text";
    OsClipboardSetText(text);
    // maxChars counts the terminator: 1 leaves room for no text, 3 gives "Vd", and 100 holds all
    // 17 characters.
    static const struct { unsigned maxChars; const wchar_t * expect; } s_cases[] = {
        { 1, L"" }, { 3, L"Vd" }, { 100, L"Vd clipboard text" },
    };
    for (const auto & c : s_cases) {
        // A new array for each case, because OsClipboardGetText asserts that the array it fills is
        // empty.
        TArray<wchar_t> got;
        EXPECT_STREQ(c.expect, OsClipboardGetText(c.maxChars, &got)) << c.maxChars;
        EXPECT_EQ(wcslen(c.expect) + 1, got.Count());
    }
    EXPECT_DEATH({
        TArray<wchar_t> used;
        used.Add(L'x');
        OsClipboardGetText(10, &used);
    }, "!text->Count\\(\\)");
}

//============================================================================
// Time and identity
//============================================================================

TEST(OsTime, DayMinuteAndCalendarFields) {
    // Times are in 100 ns units since 1601. The low 16 bits of the argument are days since 1
    // January 1900 and the high 16 bits are minutes of the day. The base is 109207 days *
    // 864000000000; a minute adds 600000000.
    EXPECT_EQ(94354848000000000ull, OsTimeFromDayMinute(0));
    EXPECT_EQ(94354848000000000ull + 600000000ull, OsTimeFromDayMinute(1 << 16));
    EXPECT_EQ(94354848000000000ull + 864000000000ull, OsTimeFromDayMinute(1));

    static const struct Case {
        // Worked values: 1439 is 23 * 60 + 59 and 754 is 12 * 60 + 34. Day 58 is 31 + 27, so 28
        // February, and day 36524 is 100 * 365 + 24 leap days. Weekdays count from Sunday as 0.
        unsigned packed;
        TimeDesc desc;
    } s_cases[] = {
        { 0,                           { 1900, 1, 1, 1, 0, 0, 0 } },      // a Monday
        { (1439u << 16) | 58,          { 1900, 2, 28, 3, 23, 59, 0 } },
        { 59,                          { 1900, 3, 1, 4, 0, 0, 0 } },      // 1900 had no 29 February
        { (754u << 16) | 36524,        { 2000, 1, 1, 6, 12, 34, 0 } },
    };
    for (const Case & c : s_cases) {
        TimeDesc desc;
        OsTimeToDesc(OsTimeFromDayMinute(c.packed), &desc);
        EXPECT_EQ(0, memcmp(&c.desc, &desc, sizeof(desc)))
            << c.packed << ": " << desc.year << "-" << desc.month << "-" << desc.day << " wd " << desc.weekday << " "
            << desc.hour << ":" << desc.minute << ":" << desc.second;
        TimeDesc other = c.desc;
        other.weekday = 0;                 // ignored
        EXPECT_EQ(OsTimeFromDayMinute(c.packed), OsTimeFromDesc(other)) << c.packed;
    }

    // A month, a day and an hour just out of range, 2001 being no leap year. Failure is reported
    // as time 0.
    TimeDesc invalid = { 2001, 13, 1, 0, 0, 0, 0 };
    EXPECT_EQ(0u, OsTimeFromDesc(invalid));
    invalid = { 2001, 2, 29, 0, 0, 0, 0 };
    EXPECT_EQ(0u, OsTimeFromDesc(invalid));
    invalid = { 2001, 1, 1, 0, 24, 0, 0 };
    EXPECT_EQ(0u, OsTimeFromDesc(invalid));

    // Local fields differ from UTC ones by the zone's bias only.
    uint64_t noon = OsTimeFromDayMinute((720u << 16) | 40000);
    TimeDesc local;
    OsTimeToLocalDesc(noon, &local);
    // FileTimeToLocalFileTime applies the bias in force now, not the one for the given date, so a
    // conversion using that date's own daylight rules could differ by an hour here.
    FILETIME utc = { (DWORD)noon, (DWORD)(noon >> 32) }, localTime;
    FileTimeToLocalFileTime(&utc, &localTime);
    SYSTEMTIME system;
    FileTimeToSystemTime(&localTime, &system);
    EXPECT_EQ(system.wHour, local.hour);
    EXPECT_EQ(system.wDay, local.day);
}

TEST(OsTime, FormatFlags) {
    // Bit 1 marks a 24-hour clock, bit 2 a 12-hour clock with its marker, and bit 4 a two-digit
    // hour. So HH gives 4 + 1 = 5, hh with tt gives 4 + 2 = 6, and hh without tt only 4.
    static const struct { const wchar_t * format; unsigned flags; } s_cases[] = {
        { L"HH:mm:ss",      5 },
        { L"H:mm:ss",       1 },
        { L"h:mm:ss tt",    2 },
        { L"hh:mm:ss tt",   6 },
        { L"hh:mm:ss",      4 },
        { L"tt h:mm",       2 },
        { L"H:mm tt",       1 },   // a 24-hour clock ignores the marker
        { L"",              0 },
    };
    for (const auto & c : s_cases)
        EXPECT_EQ(c.flags, OsTimeFormatFlags(c.format)) << c.format;
    wchar_t format[80];
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, format, 80);
    EXPECT_EQ(OsTimeFormatFlags(format), OsTimeGetFormatFlags());
}

TEST(OsTime, CounterConversions) {
    // The frequency is the number of counter ticks in one second, so converting it must give 1000
    // ms.
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(1000u, OsTimeCounterToMs(frequency.QuadPart));
    EXPECT_EQ(1000000u, OsTimeCounterToUs(frequency.QuadPart));
    EXPECT_EQ(2500u, OsTimeCounterToMs(frequency.QuadPart * 5 / 2));
    uint64_t a = OsTimeGetCounter();
    Sleep(20);
    uint64_t b = OsTimeGetCounter();
    // Less than the 20 ms asked for, since Sleep can return up to a timer tick early.
    EXPECT_GE(OsTimeCounterToMs(b - a), 15u);
}

TEST(OsIdentity, GuidAndNames) {
    uint8_t a[16], b[16];
    static const uint8_t s_zero[16] = {};
    ASSERT_EQ(1, OsCreateGuid(a));
    ASSERT_EQ(1, OsCreateGuid(b));
    EXPECT_NE(0, memcmp(a, s_zero, 16));
    EXPECT_NE(0, memcmp(a, b, 16));

    char expect[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof(expect);
    ASSERT_TRUE(GetComputerNameA(expect, &size));
    wchar_t name[64];
    OsGetComputerName(64, name);
    EXPECT_EQ(std::wstring(expect, expect + strlen(expect)), name);
    // The size includes the terminator, so 2 characters remain. A long name is cut here, whereas a
    // registry string that doesn't fit reads as empty.
    OsGetComputerName(3, name);
    EXPECT_EQ(2u, wcslen(name));

    wchar_t user[300];
    OsGetUserName(300, user);
    EXPECT_NE(0u, wcslen(user));
}

//============================================================================
// Exception routines (with the exception guard)
//============================================================================

int s_afterBreakpoint;

// The nop after int3 is what tells this breakpoint from the one in DeliberateBreak. The flag
// becomes 1 only if execution resumes past it.
void StrayBreakpoint (void *) {
    s_afterBreakpoint = 0;
    __asm__ __volatile__("int3\n\tnop");
    s_afterBreakpoint = 1;
}

void DeliberateBreak (void *) {
    DebugBreak();            // int3 followed by a return
}

// Fits OsFilterBreakpoint to the filter signature ErrGuardRun takes, dropping the context pointer.
long BreakpointFilter (_EXCEPTION_POINTERS * pointers, void *) {
    return OsFilterBreakpoint(pointers);
}

TEST(OsExceptionRoutines, StrayBreakpointIsSteppedOver) {
    // Starts nonzero, so the 0 expected below must be stored by ErrGuardRun when the routine
    // finishes.
    unsigned code = 1;
    EXPECT_TRUE(ErrGuardRun(StrayBreakpoint, nullptr, BreakpointFilter, nullptr, &code));
    EXPECT_EQ(1, s_afterBreakpoint);
    EXPECT_EQ(0u, code);

    // A breakpoint followed by a return is handed to the handler.
    EXPECT_FALSE(ErrGuardRun(DeliberateBreak, nullptr, BreakpointFilter, nullptr, &code));
    EXPECT_EQ((unsigned)EXCEPTION_BREAKPOINT, code);

    // An access violation is not a stack overflow, so there is no guard page to restore and the
    // result is 0.
    EXPECT_EQ(0, OsResetStackGuard(EXCEPTION_ACCESS_VIOLATION));
}

} // namespace
