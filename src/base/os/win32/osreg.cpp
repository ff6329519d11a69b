/*
 * Wraps the Windows registry calls so that callers pass wide text on every platform. One flag,
 * worked out during static initialization, picks the wide call or the narrow one, and on the
 * narrow path names and text are converted on the way in and out. Handles come from the open and
 * create functions and belong to the caller, who closes them with OsRegCloseKey. A failed open
 * gives a null key that the reads, writes and close accept, so a caller can chain them without
 * checking each step.
 */
#include <windows.h>
#include <cstring>
#include "base/os/win32/osreg.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

// The Windows 9x family has only the narrow registry functions.
static const bool s_ansiPlatform = (GetVersion() & 0x80000000) != 0;

HOsRegKey OsRegOpenKey (HOsRegKey root, const wchar_t keyName[], unsigned access) {
    if (!root)
        ASSERTMSG("key");
    ASSERT(keyName);
    HKEY key = nullptr;
    LONG result;
    // The converted name is a temporary that lives until the end of the full expression, so its
    // text stays valid for the whole call. Keeping the text pointer beyond the statement would
    // break that.
    if (s_ansiPlatform)
        result = RegOpenKeyExA(root, OsAnsiPath(keyName).text, 0, access, &key);
    else
        result = RegOpenKeyExW(root, keyName, 0, access, &key);
    return result == ERROR_SUCCESS ? key : nullptr;
}

HOsRegKey OsRegCreateKey (HOsRegKey root, const wchar_t keyName[], unsigned access) {
    HKEY key = nullptr;
    if (!root || !keyName)
        return nullptr;
    // Filled by the call but not passed on, so a caller cannot tell a new key from one that
    // already existed.
    DWORD disposition;
    LONG result;
    if (s_ansiPlatform) {
        result = RegCreateKeyExA(root, OsAnsiPath(keyName).text, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
            &key, &disposition);
    }
    else {
        result = RegCreateKeyExW(root, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
            &disposition);
    }
    return result == ERROR_SUCCESS ? key : nullptr;
}

void OsRegCloseKey (HOsRegKey key) {
    if (key)
        RegCloseKey(key);
}

void OsRegDeleteKey (HOsRegKey root, const wchar_t keyName[]) {
    ASSERT(keyName);
    if (!root)
        return;
    if (s_ansiPlatform)
        RegDeleteKeyA(root, OsAnsiPath(keyName).text);
    else
        RegDeleteKeyW(root, keyName);
}

void OsRegDeleteValue (HOsRegKey key, const wchar_t value[]) {
    ASSERT(value);
    if (!key)
        return;
    if (s_ansiPlatform)
        RegDeleteValueA(key, OsAnsiPath(value).text);
    else
        RegDeleteValueW(key, value);
}

void OsRegReadString (HOsRegKey key, const wchar_t value[], unsigned chars, wchar_t string[]) {
    ASSERT(value);
    ASSERT(chars);
    ASSERT(string);
    string[0] = 0;
    if (!key)
        return;
    DWORD type  = REG_NONE;
    if (s_ansiPlatform) {
        char narrow[MAX_PATH * 4];
        // One byte is held back so that even 1039 bytes of unterminated text leave room for the
        // terminator added below.
        DWORD bytes = sizeof(narrow) - 1;
        if (RegQueryValueExA(key, OsAnsiPath(value).text, nullptr, &type, (BYTE *)narrow, &bytes) != ERROR_SUCCESS
            || type != REG_SZ)
            return;
        narrow[bytes < sizeof(narrow) ? bytes : sizeof(narrow) - 1] = 0;
        OsAnsiToWide(string, narrow, chars);
        return;
    }
    // Counts bytes, not characters: the capacity going in, the stored size coming out.
    DWORD bytes = chars * sizeof(wchar_t);
    if (RegQueryValueExW(key, value, nullptr, &type, (BYTE *)string, &bytes) != ERROR_SUCCESS || type != REG_SZ) {
        // A failed query may have left something in the buffer, so it is emptied again.
        string[0] = 0;
        return;
    }
    // Another writer may have stored the text without its terminator.
    unsigned count = bytes / sizeof(wchar_t);
    if (count && !string[count - 1])
        return;
    // With chars 8, "abc" stored as 6 bytes gives count 3 and the terminator goes to string[3].
    // Eight characters without a terminator leave no room for one, so the result is empty rather
    // than cut.
    string[count < chars ? count : 0] = 0;
}

int OsRegReadDword (HOsRegKey key, const wchar_t value[], unsigned * result) {
    ASSERT(value);
    ASSERT(result);
    *result = 0;
    if (!key)
        return 0;
    DWORD type  = REG_NONE;
    DWORD data  = 0;
    DWORD bytes = sizeof(data);
    LONG status;
    if (s_ansiPlatform)
        status = RegQueryValueExA(key, OsAnsiPath(value).text, nullptr, &type, (BYTE *)&data, &bytes);
    else
        status = RegQueryValueExW(key, value, nullptr, &type, (BYTE *)&data, &bytes);
    // The size is checked as well as the type, because the registry does not force a REG_DWORD
    // value to hold four bytes.
    if (status != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof(data))
        return 0;
    *result = data;
    return 1;
}

unsigned OsRegReadBytes (HOsRegKey key, const wchar_t value[], unsigned bytes, void * data) {
    ASSERT(value);
    ASSERT(data);
    if (!key || !bytes)
        return 0;
    // A value longer than the buffer fails: the caller asked for its head only.
    BYTE head[256];
    // The query goes through the local buffer because a direct read into a smaller one would fail
    // instead of giving the first bytes. With bytes 8, a 20-byte value copies 8; with bytes 64 it
    // copies 20.
    DWORD got = sizeof(head);
    LONG status;
    if (s_ansiPlatform)
        status = RegQueryValueExA(key, OsAnsiPath(value).text, nullptr, nullptr, head, &got);
    else
        status = RegQueryValueExW(key, value, nullptr, nullptr, head, &got);
    if (status != ERROR_SUCCESS)
        return 0;
    unsigned copied = got < bytes ? (unsigned)got : bytes;
    memcpy(data, head, copied);
    return copied;
}

void OsRegWriteString (HOsRegKey key, const wchar_t value[], const wchar_t string[]) {
    ASSERT(value);
    ASSERT(string);
    if (!key)
        return;
    if (s_ansiPlatform) {
        char narrow[MAX_PATH * 4];
        OsWideToAnsi(narrow, string, ARRSIZE(narrow));
        // The size is measured on the converted text, whose byte count can differ from that of the
        // wide string.
        RegSetValueExA(key, OsAnsiPath(value).text, 0, REG_SZ, (const BYTE *)narrow, StrBytesA(narrow));
    }
    else {
        RegSetValueExW(key, value, 0, REG_SZ, (const BYTE *)string, StrBytes(string));
    }
}

void OsRegWriteDword (HOsRegKey key, const wchar_t value[], unsigned data) {
    ASSERT(value);
    if (!key)
        return;
    DWORD dword = data;
    if (s_ansiPlatform)
        RegSetValueExA(key, OsAnsiPath(value).text, 0, REG_DWORD, (const BYTE *)&dword, sizeof(dword));
    else
        RegSetValueExW(key, value, 0, REG_DWORD, (const BYTE *)&dword, sizeof(dword));
}

void OsRegReadProgramString (const wchar_t programName[], const wchar_t valueName[], wchar_t dest[], unsigned chars) {
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    wchar_t keyName[MAX_PATH];
    PathCombine(keyName, L"Software", programName, ARRSIZE(keyName));
    // The choice is made by key, not by value: once the machine key opens, the user key is not
    // tried, even if the value is missing there.
    HOsRegKey key = OsRegOpenKey(HKEY_LOCAL_MACHINE, keyName, KEY_READ);
    if (!key)
        key = OsRegOpenKey(HKEY_CURRENT_USER, keyName, KEY_READ);
    dest[0] = 0;
    if (!key)
        return;
    OsRegReadString(key, valueName, chars, dest);
    OsRegCloseKey(key);
}
