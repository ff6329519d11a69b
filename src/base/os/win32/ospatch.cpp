#include <windows.h>
#include "base/os/win32/ospatch.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/osstr.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

static const bool s_ansiPlatform = (GetVersion() & 0x80000000) != 0;

static const char     PATCH_MUTEX_NAME[]     = "TV-Mutex-OsPatch";
static const unsigned PATCH_ABANDONED_STEP_MS = 100;
static const unsigned PATCH_WRITE_PIECE      = 65536;
static const unsigned PATCH_SHARING_STEP_MS  = 50;
static const unsigned PATCH_ASIDE_NAMES      = 100;    // ".000" to ".099" when a file is moved aside
static const unsigned PATCH_COPY_NAMES       = 1000;   // ".000" to ".999" for a patch copy
static const unsigned PATCH_REPLACE_WAIT_MS  = 2000;   // for the old program to let go of its file
static const wchar_t  PATCH_SIDE_SUFFIX[]    = L".part";
static const unsigned PATCH_COMMAND_CHARS    = 32767;  // CreateProcess's limit

// Held from OsPatchLock until OsPatchFinish lets go, or until the process ends.
static HANDLE s_mutex;

//============================================================================
// Self-update mutex
//============================================================================

void OsPatchLock () {
    if (s_mutex)
        return;    // this process holds it already
    for (;;) {
        s_mutex = CreateMutexA(nullptr, TRUE, PATCH_MUTEX_NAME);
        ASSERT(s_mutex);
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return;
        DWORD wait = WaitForSingleObject(s_mutex, INFINITE);
        if (wait == WAIT_OBJECT_0)
            return;
        if (wait != WAIT_ABANDONED)
            ExeFatal("OsPatchLock: wait failed [%u]", (unsigned)GetLastError());
        // Its owner died. Let go before making it afresh: a process that still waits on
        // the old one then gets it, and this loop waits for that process in turn.
        ReleaseMutex(s_mutex);
        CloseHandle(s_mutex);
        s_mutex = nullptr;
        Sleep(PATCH_ABANDONED_STEP_MS);
    }
}

static void PatchUnlock () {
    if (!s_mutex)
        return;
    BOOL result = ReleaseMutex(s_mutex);
    ASSERT(result);
    CloseHandle(s_mutex);
    s_mutex = nullptr;
}

//============================================================================
// Files
//============================================================================

static void PathWithNumber (wchar_t dst[], const wchar_t path[], unsigned number) {
    wchar_t ext[8];
    StrPrintf(ext, ARRSIZE(ext), L".%03u", number);
    PathReplaceExt(dst, path, ext, PATH_CHARS);
}

static bool IsRunningProgram (const wchar_t path[]) {
    wchar_t running[PATH_CHARS];
    PathGetExePath(running, ARRSIZE(running));
    return !StrCmpI(path, running);
}

// OsPatchOpenFile; aside receives the name the file was moved to, or stays empty.
static HANDLE OpenPatchFile (const wchar_t path[], bool forWriting, unsigned waitMs, wchar_t aside[]) {
    ASSERT(path);
    aside[0] = 0;
    for (bool first = true;; first = false) {
        HANDLE file = forWriting
            ? OsCreateFile(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
            : OsCreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        DWORD error = GetLastError();
        // A program file in use can still be renamed: move it out of the way once. Only
        // for writing: a file that cannot be read is not helped by another name.
        if (first && forWriting) {
            for (unsigned number = 0; number < PATCH_ASIDE_NAMES; ++number) {
                PathWithNumber(aside, path, number);
                if (!IsRunningProgram(aside)) {
                    OsDeleteFile(aside);
                    if (OsMoveFile(path, aside))
                        break;
                }
                aside[0] = 0;    // nothing was moved there
            }
            continue;
        }
        if (error != ERROR_SHARING_VIOLATION || !waitMs)
            return INVALID_HANDLE_VALUE;
        unsigned step = waitMs < PATCH_SHARING_STEP_MS ? waitMs : PATCH_SHARING_STEP_MS;
        Sleep(step);
        waitMs -= step;
    }
}

void * OsPatchOpenFile (const wchar_t path[], bool forWriting, unsigned waitMs) {
    wchar_t aside[PATH_CHARS];
    return OpenPatchFile(path, forWriting, waitMs, aside);
}

static bool CloseLogged (HANDLE file) {
    if (CloseHandle(file))
        return true;
    LogMsg(2, "OsPatch: close failed [%u]", (unsigned)GetLastError());
    return false;
}

// The whole of data into a new file at path, flushed; false (logged) when any of it failed.
static bool WriteWholeFile (const wchar_t path[], const void * data, unsigned bytes) {
    HANDLE file = OsCreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        LogMsgW(2, L"OsPatch: cannot create '%s' [%u]", path, (unsigned)GetLastError());
        return false;
    }
    bool ok = true;
    const uint8_t * next = (const uint8_t *)data;
    for (unsigned left = bytes; left && ok;) {
        DWORD piece = left < PATCH_WRITE_PIECE ? left : PATCH_WRITE_PIECE;
        DWORD written = 0;
        if (!WriteFile(file, next, piece, &written, nullptr) || written != piece) {
            LogMsg(2, "OsPatch: write failed [%u]", (unsigned)GetLastError());
            ok = false;
        }
        next += piece;
        left -= piece;
    }
    if (ok && !FlushFileBuffers(file)) {
        LogMsg(2, "OsPatch: write failed [%u]", (unsigned)GetLastError());
        ok = false;
    }
    return CloseLogged(file) && ok;
}

int OsPatch (const wchar_t path[], const void * data, unsigned bytes, unsigned waitMs) {
    ASSERT(path);
    ASSERT(data || !bytes);
    unsigned attributes = OsGetFileAttributes(path);
    bool existed = attributes != INVALID_FILE_ATTRIBUTES;
    if (existed && (attributes & FILE_ATTRIBUTE_READONLY))
        OsSetFileAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY);

    // Opening the file claims it: it is not in use elsewhere (or has been moved aside).
    wchar_t aside[PATH_CHARS];
    HANDLE file = OpenPatchFile(path, true, waitMs, aside);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    if (!bytes) {
        bool ok = SetEndOfFile(file) != 0;
        return CloseLogged(file) && ok;
    }

    // The new content goes to a side file that replaces the old file only once it is
    // whole: a full disk or a failed write leaves the old file as it was.
    wchar_t side[PATH_CHARS] = {};
    bool ok = StrLen(path) + ARRSIZE(PATCH_SIDE_SUFFIX) <= ARRSIZE(side);
    if (ok) {
        StrPrintf(side, ARRSIZE(side), L"%s%s", path, PATCH_SIDE_SUFFIX);
        ok = WriteWholeFile(side, data, bytes);
    }
    else {
        LogMsgW(2, L"OsPatch: path too long '%s'", path);
    }
    CloseHandle(file);
    if (ok && !OsMoveFileReplace(side, path)) {
        LogMsgW(2, L"OsPatch: cannot replace '%s' [%u]", path, (unsigned)GetLastError());
        ok = false;
    }
    if (!ok) {
        if (side[0])
            OsDeleteFile(side);
        // Leave no empty file of our own making in place of none, or of the one moved aside.
        if (!existed || aside[0])
            OsDeleteFile(path);
        if (aside[0])
            OsMoveFile(aside, path);
    }
    return ok;
}

//============================================================================
// Starting a program
//============================================================================

// This process's arguments: the command line after the program name, from the blank
// that ends the name on (empty when there is none).
static const wchar_t * PatchArguments () {
    const wchar_t * line = OsGetCommandLine();
    if (*line == L'"') {
        line = StrChr(line + 1, L'"');
        if (!line)
            return L"";
        ++line;
    }
    while (*line && *line != L' ' && *line != L'\t')
        ++line;
    return line;
}

int OsPatchLaunch (const wchar_t path[], bool image) {
    ASSERT(path);
    static const wchar_t IMAGE_SWITCH[] = L" -image";
    const wchar_t * arguments = PatchArguments();
    TArray<wchar_t> command;
    command.Add(L'"');
    command.AddRange(path, StrLen(path));
    command.Add(L'"');
    command.AddRange(arguments, StrLen(arguments));
    if (image)
        command.AddRange(IMAGE_SWITCH, ARRSIZE(IMAGE_SWITCH) - 1);
    command.Add(0);
    if (command.Count() > PATCH_COMMAND_CHARS) {
        LogMsgW(2, L"OsPatchLaunch: command line too long for '%s'", path);
        return 0;
    }
    // Narrow text for the ANSI forms: a wide character can take two bytes.
    TArray<char> narrow;
    narrow.SetCount(2 * command.Count());
    OsWideToAnsi(narrow.Ptr(), command.Ptr(), narrow.Count());

    PROCESS_INFORMATION process = {};
    BOOL started;
    if (s_ansiPlatform) {
        OsAnsiPath application(path);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        started = CreateProcessA(application.text, narrow.Ptr(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
            &startup, &process);
    }
    else {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        started = CreateProcessW(path, command.Ptr(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
            &startup, &process);
    }
    if (started) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 1;
    }
    LogMsgW(2, L"CreateProcess(%s) failed [%u]", command.Ptr(), (unsigned)GetLastError());
    UINT result = WinExec(narrow.Ptr(), SW_SHOW);
    if (result >= 32)
        return 1;
    LogMsg(2, "WinExec(%s) failed [%u, %u]", narrow.Ptr(), result, (unsigned)GetLastError());
    return 0;
}

//============================================================================
// Program images
//============================================================================

static uint16_t Read16 (const uint8_t * p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

static uint32_t Read32 (const uint8_t * p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The machine and optional-header magic of the running program, from its loaded headers.
static void RunningImageKind (uint16_t * machine, uint16_t * magic) {
    const uint8_t * base = (const uint8_t *)GetModuleHandleW(nullptr);
    const uint8_t * nt   = base + Read32(base + 0x3C);
    *machine = Read16(nt + 4);
    *magic   = Read16(nt + 24);
}

bool OsPatchCheckImage (const void * data, unsigned bytes) {
    // Offsets of the image format: the DOS header's pointer to the NT headers, the file
    // header (20 bytes after the 4-byte signature), the optional header, its data
    // directories (the fifth of which, the signature, holds a file offset) and the
    // 40-byte section headers with their raw-data size and file offset.
    const uint64_t NT_OFFSET_AT = 0x3C, FILE_HEADER = 4, OPTIONAL_HEADER = 24;
    const uint64_t SECTION_BYTES = 40, SECTION_RAW_SIZE = 16, SECTION_RAW_AT = 20;
    const uint16_t EXECUTABLE = 0x0002, LIBRARY = 0x2000, PE32_PLUS = 0x20B;
    const unsigned SIGNATURE_DIRECTORY = 4;

    if (!data || bytes < NT_OFFSET_AT + 4)
        return false;
    const uint8_t * image = (const uint8_t *)data;
    if (image[0] != 'M' || image[1] != 'Z')
        return false;
    uint64_t nt = Read32(image + NT_OFFSET_AT);
    if (nt + OPTIONAL_HEADER + 2 > bytes || Read32(image + nt) != 0x00004550)   // "PE\0\0"
        return false;

    const uint8_t * fileHeader = image + nt + FILE_HEADER;
    uint16_t machine, magic;
    RunningImageKind(&machine, &magic);
    unsigned sections       = Read16(fileHeader + 2);
    uint64_t optionalBytes  = Read16(fileHeader + 16);
    unsigned characteristic = Read16(fileHeader + 18);
    if (Read16(fileHeader) != machine || !sections || !(characteristic & EXECUTABLE) || (characteristic & LIBRARY))
        return false;

    uint64_t optional = nt + OPTIONAL_HEADER;
    uint64_t sectionTable = optional + optionalBytes;
    if (sectionTable + sections * SECTION_BYTES > bytes || Read16(image + optional) != magic)
        return false;
    uint64_t directoryCountAt = magic == PE32_PLUS ? 108 : 92;
    if (directoryCountAt + 4 > optionalBytes || Read32(image + optional + 60) > bytes)   // SizeOfHeaders
        return false;
    uint64_t directories = Read32(image + optional + directoryCountAt);
    if (directories > SIGNATURE_DIRECTORY) {
        uint64_t entry = directoryCountAt + 4 + SIGNATURE_DIRECTORY * 8;
        if (entry + 8 > optionalBytes)
            return false;
        uint64_t at = Read32(image + optional + entry), size = Read32(image + optional + entry + 4);
        if (size && at + size > bytes)
            return false;
    }
    for (unsigned i = 0; i < sections; ++i) {
        const uint8_t * section = image + sectionTable + i * SECTION_BYTES;
        uint64_t size = Read32(section + SECTION_RAW_SIZE), at = Read32(section + SECTION_RAW_AT);
        if (size && at + size > bytes)
            return false;
    }
    return true;
}

//============================================================================
// Self-update
//============================================================================

[[noreturn]] static void PatchFailed (const char format[], const wchar_t path[]) {
    char text[PATH_CHARS + 64];
    StrPrintfA(text, ARRSIZE(text), format, path);
    ErrAssert(text, __FILE__, __LINE__);
}

bool OsPatchApply (const void * data, unsigned bytes, const wchar_t target[], bool image) {
    if (bytes && !OsPatchCheckImage(data, bytes)) {
        LogMsg(2, "OsPatchApply: the new program (%u bytes) is not a whole program image for this machine", bytes);
        return false;
    }
    OsPatchLock();

    wchar_t path[PATH_CHARS];
    if (target && StrLen(target) < ARRSIZE(path) && PathIsFile(target))
        StrCopy(path, target, ARRSIZE(path));
    else
        PathGetExePath(path, ARRSIZE(path));

    if (bytes) {
        wchar_t copy[PATH_CHARS];
        PathReplaceExt(copy, path, L".tmp", ARRSIZE(copy));
        // A name that exists but cannot be written is in use: try the next one. A name
        // that cannot even be made will not be helped by another.
        for (unsigned number = 0; !OsPatch(copy, data, bytes, 0); ++number) {
            if (!PathIsFile(copy) || number == PATCH_COPY_NAMES)
                PatchFailed("Unable to write patch file '%S'", copy);
            PathWithNumber(copy, path, number);
        }
        StrCopy(path, copy, ARRSIZE(path));
    }
    if (!OsPatchLaunch(path, image))
        PatchFailed("Unable to execute patch file '%S'", path);
    // The mutex stays held: the started program waits in its OsPatchFinish until this
    // process has ended.
    return true;
}

// As a patch copy: writes its own image over the real program file and starts it.
static bool ReplaceProgram (const wchar_t running[]) {
    wchar_t target[PATH_CHARS];
    PathReplaceExt(target, running, L".exe", ARRSIZE(target));

    HANDLE file = (HANDLE)OsPatchOpenFile(running, false, 0);
    if (file == INVALID_HANDLE_VALUE) {
        LogMsgW(2, L"OsPatchFinish: cannot read '%s' [%u]", running, (unsigned)GetLastError());
        return false;
    }
    DWORD size = GetFileSize(file, nullptr);
    bool whole = size != INVALID_FILE_SIZE && size < MAX_ALLOC;
    void * contents = whole ? MEMALLOC(size ? size : 1, 0) : nullptr;
    for (DWORD done = 0; whole && done < size;) {
        DWORD read = 0;
        whole = ReadFile(file, (uint8_t *)contents + done, size - done, &read, nullptr) && read;
        done += read;
    }
    CloseHandle(file);

    // The copy's own file is outside data too: a damaged one never replaces the program.
    bool replaced = whole && OsPatchCheckImage(contents, size)
        && OsPatch(target, contents, size, PATCH_REPLACE_WAIT_MS) && OsPatchLaunch(target, false);
    MemFree(contents);
    if (!replaced)
        LogMsgW(2, L"OsPatchFinish: cannot replace '%s'; running as the program", target);
    return replaced;
}

// As the real program: empties the ".tmp" copy and deletes the numbered ones.
static void RemoveCopies (const wchar_t running[]) {
    wchar_t copy[PATH_CHARS];
    PathReplaceExt(copy, running, L".tmp", ARRSIZE(copy));
    OsPatch(copy, nullptr, 0, 0);
    for (unsigned number = 0; number < PATCH_ASIDE_NAMES; ++number) {
        PathWithNumber(copy, running, number);
        if (!OsDeleteFile(copy))
            break;
    }
}

int OsPatchFinish () {
    OsPatchLock();
    wchar_t running[PATH_CHARS];
    PathGetExePath(running, ARRSIZE(running));
    if (StrCmpI(PathGetExt(running), L".exe")) {
        if (ReplaceProgram(running))
            return 0;
    }
    else {
        RemoveCopies(running);
    }
    PatchUnlock();
    return 1;
}
