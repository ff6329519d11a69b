/*
 * Lets callers work in wide text throughout, calling the wide system function directly or, when
 * s_ansiPlatform is set, its ANSI form. On the ANSI side, paths going in pass through an
 * OsAnsiPath on the stack, and results coming back land in a local ANSI buffer that OsAnsiToWide
 * converts into the caller's. Error texts and the command line do not consult the flag: the first
 * are fetched as ANSI on every system, the second falls back to ANSI only when the wide text is
 * null or empty. Flag and command line are both set during static initialisation, so they must not
 * be relied on from initialisers in other files.
 */
#include <windows.h>
#include <shlobj.h>
#include "base/os/win32/osansi.h"
#include "base/os/win32/osstr.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

// The Windows 9x family sets the top bit of GetVersion.
static const bool s_ansiPlatform = (GetVersion() & 0x80000000) != 0;

// The header spells the size as a plain 260 to do without windows.h, while the constructor passes
// MAX_PATH as the capacity of text; the two must agree or the conversion could overrun the buffer.
static_assert(sizeof(OsAnsiPath::text) == MAX_PATH, "OsAnsiPath out of step with MAX_PATH");

// A null path leaves an empty text. The object does not remember that it was null, which is why
// Get takes the original pointer again.
OsAnsiPath::OsAnsiPath (const wchar_t path[]) {
    if (path)
        OsWideToAnsi(text, path, MAX_PATH);
    else
        text[0] = 0;
}

// The ANSI and wide records differ only in the width of their two name arrays, so the other fields
// are copied as they are and the names converted. The capacities are those of the destination, in
// wide characters.
static void CopyFindData (_WIN32_FIND_DATAW * dst, const WIN32_FIND_DATAA & src) {
    dst->dwFileAttributes = src.dwFileAttributes;
    dst->ftCreationTime = src.ftCreationTime;
    dst->ftLastAccessTime = src.ftLastAccessTime;
    dst->ftLastWriteTime = src.ftLastWriteTime;
    dst->nFileSizeHigh = src.nFileSizeHigh;
    dst->nFileSizeLow = src.nFileSizeLow;
    dst->dwReserved0 = src.dwReserved0;
    dst->dwReserved1 = src.dwReserved1;
    OsAnsiToWide(dst->cFileName, src.cFileName, ARRSIZE(dst->cFileName));
    OsAnsiToWide(dst->cAlternateFileName, src.cAlternateFileName, ARRSIZE(dst->cAlternateFileName));
}

int OsCreateDirectory (const wchar_t path[], _SECURITY_ATTRIBUTES * security) {
    if (!s_ansiPlatform)
        return CreateDirectoryW(path, security);
    OsAnsiPath a(path);
    // Get(path) rather than text, so that a null path reaches the system as null, as on the wide
    // branch, and not as an empty string.
    return CreateDirectoryA(a.Get(path), security);
}

void * OsCreateFile (const wchar_t path[], unsigned access, unsigned share, _SECURITY_ATTRIBUTES * security,
                     unsigned disposition, unsigned flagsAndAttributes, void * templateFile) {
    if (!s_ansiPlatform)
        return CreateFileW(path, access, share, security, disposition, flagsAndAttributes, templateFile);
    OsAnsiPath a(path);
    return CreateFileA(a.Get(path), access, share, security, disposition, flagsAndAttributes, templateFile);
}

int OsRemoveDirectory (const wchar_t path[]) {
    if (!s_ansiPlatform)
        return RemoveDirectoryW(path);
    OsAnsiPath a(path);
    return RemoveDirectoryA(a.Get(path));
}

int OsDeleteFile (const wchar_t path[]) {
    if (!s_ansiPlatform)
        return DeleteFileW(path);
    OsAnsiPath a(path);
    return DeleteFileA(a.Get(path));
}

void * OsFindFirstFile (const wchar_t pattern[], _WIN32_FIND_DATAW * data) {
    if (!s_ansiPlatform)
        return FindFirstFileW(pattern, data);
    OsAnsiPath a(pattern);
    WIN32_FIND_DATAA ansi;
    // The search goes into a local record because the caller's has wide name arrays. On failure
    // the caller's record is left untouched and the result is INVALID_HANDLE_VALUE, not null.
    HANDLE find = FindFirstFileA(a.Get(pattern), &ansi);
    if (find != INVALID_HANDLE_VALUE)
        CopyFindData(data, ansi);
    return find;
}

int OsFindNextFile (void * find, _WIN32_FIND_DATAW * data) {
    if (!s_ansiPlatform)
        return FindNextFileW(find, data);
    WIN32_FIND_DATAA ansi;
    if (!FindNextFileA(find, &ansi))
        return 0;
    CopyFindData(data, ansi);
    return 1;
}

unsigned OsGetCurrentDirectory (unsigned chars, wchar_t dst[]) {
    if (!s_ansiPlatform)
        return GetCurrentDirectoryW(chars, dst);
    char ansi[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, ansi);
    // A length of MAX_PATH or more is the size the system would need, and the buffer then holds no
    // usable path. It is passed on as is and dst is not written.
    if (!length || length >= MAX_PATH)
        return length;
    return OsAnsiToWide(dst, ansi, chars);
}

unsigned OsGetFileAttributes (const wchar_t path[]) {
    if (!s_ansiPlatform)
        return GetFileAttributesW(path);
    OsAnsiPath a(path);
    return GetFileAttributesA(a.Get(path));
}

unsigned OsGetFullPathName (const wchar_t path[], unsigned chars, wchar_t dst[], wchar_t ** filePart) {
    if (!s_ansiPlatform)
        return GetFullPathNameW(path, chars, dst, filePart);
    OsAnsiPath a(path);
    char ansi[MAX_PATH];
    char * ansiFilePart = nullptr;
    DWORD length = GetFullPathNameA(a.Get(path), MAX_PATH, ansi, &ansiFilePart);
    if (!length || length >= MAX_PATH)
        return length;
    unsigned written = OsAnsiToWide(dst, ansi, chars);
    if (filePart) {
        // Move the file-part pointer into the wide result.
        *filePart = nullptr;
        if (ansiFilePart) {
            // The file part's byte offset cannot be used in the wide text, because a double-byte
            // character is two bytes there but one wide character here. So the text before the
            // file part is copied out, terminated, and measured with a conversion of size 0.
            char head[MAX_PATH];
            MemCopy(head, ansi, ansiFilePart - ansi);
            head[ansiFilePart - ansi] = 0;
            unsigned offset = OsAnsiToWide(dst + 0, head, 0);
            // When dst was too short to reach the file part, the pointer stays null instead of
            // pointing past the converted text.
            if (offset < written)
                *filePart = dst + offset;
        }
    }
    return written;
}

unsigned GetModuleName (HINSTANCE__ * module, wchar_t dst[], unsigned chars) {
    if (!s_ansiPlatform)
        return GetModuleFileNameW(module, dst, chars);
    char ansi[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, ansi, MAX_PATH);
    if (!length)
        return 0;
    return OsAnsiToWide(dst, ansi, chars);
}

unsigned OsGetTempPath (unsigned chars, wchar_t dst[]) {
    if (!s_ansiPlatform)
        return GetTempPathW(chars, dst);
    char ansi[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, ansi);
    if (!length || length >= MAX_PATH)
        return length;
    return OsAnsiToWide(dst, ansi, chars);
}

int OsMoveFile (const wchar_t from[], const wchar_t to[]) {
    if (!s_ansiPlatform)
        return MoveFileW(from, to);
    OsAnsiPath a(from), b(to);
    return MoveFileA(a.Get(from), b.Get(to));
}

int OsMoveFileReplace (const wchar_t from[], const wchar_t to[]) {
    ASSERT(from);
    ASSERT(to);
    if (!s_ansiPlatform)
        return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    OsAnsiPath a(from), b(to);
    // MoveFileA fails when the target exists, so the target goes first. The result is not checked,
    // since having no target to delete is a normal case.
    DeleteFileA(b.text);
    return MoveFileA(a.text, b.text);
}

int OsSetCurrentDirectory (const wchar_t path[]) {
    ASSERT(path);
    if (!s_ansiPlatform)
        return SetCurrentDirectoryW(path);
    OsAnsiPath a(path);
    return SetCurrentDirectoryA(a.text);
}

int OsSetFileAttributes (const wchar_t path[], unsigned attributes) {
    if (!s_ansiPlatform)
        return SetFileAttributesW(path, attributes);
    OsAnsiPath a(path);
    return SetFileAttributesA(a.Get(path), attributes);
}

int OsGetWindowText (HWND__ * window, wchar_t dst[], int chars) {
    ASSERT(chars);
    if (!s_ansiPlatform)
        return GetWindowTextW(window, dst, chars);
    // A double-byte code page may need two bytes per character.
    int bytes = 3 * chars;
    char * ansi = (char *)MEMALLOC(bytes, 0);
    int result = GetWindowTextA(window, ansi, bytes);
    ansi[result > 0 ? result : 0] = 0;
    OsAnsiToWide(dst, ansi, chars);
    MemFree(ansi);
    // The system's count is in bytes of the code page, so the length is taken again from the wide
    // text.
    return result > 0 ? (int)StrLen(dst) : result;
}

int OsSetWindowText (HWND__ * window, const wchar_t text[]) {
    if (!s_ansiPlatform)
        return SetWindowTextW(window, text);
    char measure;                       // a size of 0 writes nothing, but the pointer is checked
    // The first conversion only measures; the second fills a buffer of that size plus one for the
    // terminator.
    unsigned bytes = OsWideToAnsi(&measure, text, 0);
    char * ansi = (char *)MEMALLOC(bytes + 1, 0);
    OsWideToAnsi(ansi, text, bytes + 1);
    int result = SetWindowTextA(window, ansi);
    MemFree(ansi);
    return result;
}

unsigned OsGetPersonalFolder (unsigned chars, wchar_t dst[]) {
    // SHGetFolderPath takes no buffer size and may write up to MAX_PATH characters, so the
    // capacity has to be checked here.
    ASSERT(chars>=MAX_PATH);
    dst[0] = 0;
    if (!s_ansiPlatform) {
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, dst))) {
            dst[0] = 0;
            return 0;
        }
        return StrLen(dst);
    }
    char ansi[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, ansi)))
        return 0;
    return OsAnsiToWide(dst, ansi, chars);
}

unsigned OsGetSystemErrorText (unsigned error, unsigned chars, wchar_t dst[]) {
    ASSERT(chars);
    char ansi[1024];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, ansi, ARRSIZE(ansi), nullptr);
    if (!length) {
        dst[0] = 0;
        return 0;
    }
    // Ends the text in the last byte whatever the system wrote, since the loop below runs until it
    // meets a zero.
    ansi[ARRSIZE(ansi) - 1] = 0;
    for (char * c = ansi; *c; ++c)
        if (*c == '\r' || *c == '\n')
            *c = ' ';
    return OsAnsiToWide(dst, ansi, chars);
}

typedef BOOL (WINAPI * GetDiskFreeSpaceExWFn) (LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
typedef BOOL (WINAPI * GetDiskFreeSpaceExAFn) (LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

uint64_t OsGetDiskFreeSpace (const wchar_t path[]) {
    // Holds a path cut to 259 characters, an added separator and the terminator: 261 in all. "C:"
    // becomes "C:\", and an empty path becomes "\", the root of the current drive.
    wchar_t root[MAX_PATH + 1];
    size_t length = StrLen(path);
    if (length >= MAX_PATH)
        length = MAX_PATH - 1;
    MemCopy(root, path, length * sizeof(wchar_t));
    if (!length || (root[length - 1] != '\\' && root[length - 1] != '/'))
        root[length++] = '\\';
    root[length] = 0;
    OsAnsiPath ansi(root);

    // The extended call is missing on the oldest systems: fall back to clusters.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    ULARGE_INTEGER toCaller, total, totalFree;
    BOOL ok = FALSE;
    bool found = false;
    if (!s_ansiPlatform) {
        // Looked up at run time, because a direct import would keep the program from loading on a
        // system that lacks the function.
        GetDiskFreeSpaceExWFn fn = (GetDiskFreeSpaceExWFn)(void (*)(void))GetProcAddress(kernel, "GetDiskFreeSpaceExW");
        if (fn) {
            found = true;
            ok = fn(root, &toCaller, &total, &totalFree);
        }
    }
    else {
        GetDiskFreeSpaceExAFn fn = (GetDiskFreeSpaceExAFn)(void (*)(void))GetProcAddress(kernel, "GetDiskFreeSpaceExA");
        if (fn) {
            found = true;
            ok = fn(ansi.text, &toCaller, &total, &totalFree);
        }
    }
    if (found && ok)
        return toCaller.QuadPart < totalFree.QuadPart ? toCaller.QuadPart : totalFree.QuadPart;

    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    ok = s_ansiPlatform
        ? GetDiskFreeSpaceA(ansi.text, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)
        : GetDiskFreeSpaceW(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters);
    if (!ok)
        return 0;
    // The cast makes the whole product 64-bit. With 8 sectors of 512 bytes and 2,000,000 free
    // clusters it is 8,192,000,000, which would wrap in 32 bits.
    return (uint64_t)sectorsPerCluster * bytesPerSector * freeClusters;
}

HINSTANCE__ * OsGetModuleInstance () {
    return nullptr;
}

// The command line is captured before main; an ANSI copy is freed at exit.
namespace {
// text is what callers read; owned is set only when an ANSI copy had to be made, and stays null
// when text points at the system's own string.
struct CommandLine {
    const wchar_t * text = nullptr;
    wchar_t *       owned = nullptr;
    CommandLine () {
        text = GetCommandLineW();
        if (text && *text)
            return;
        const char * ansi = GetCommandLineA();
        ASSERT(ansi);
        ASSERT(*ansi);
        // Converting never yields more wide characters than there were bytes, so the byte length
        // plus a terminator is enough.
        unsigned chars = StrLenA(ansi) + 1;
        owned = (wchar_t *)MEMALLOC(chars * sizeof(wchar_t), 0);
        OsAnsiToWide(owned, ansi, chars);
        text = owned;
    }
    ~CommandLine () { MemFree(owned); }
};
}
static CommandLine s_commandLine;

const wchar_t * OsGetCommandLine () {
    return s_commandLine.text;
}
