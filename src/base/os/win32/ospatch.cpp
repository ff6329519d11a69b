#include <windows.h>
#include <atomic>
#include <cstring>
#include "base/os/win32/ospatch.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/ossign.h"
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
// Set by a started patch copy once it holds its own file; the old program holds the copy
// until then, until the copy has ended, or for this long at the most (a copy that hangs
// before it says so). A copy that finds the event gone was let go of too early and
// replaces nothing, so the bound only decides whether a slow start updates or retries.
static const char     PATCH_HELD_EVENT_NAME[] = "TV-Event-OsPatch";
static const unsigned PATCH_HELD_WAIT_MS     = 60000;
// The copy's own signature proves only that someone signed it: the program that begins
// the update hands its signer (the encoded certificate, in hex) to the copy it starts in
// this variable, which the copy reads and clears.
static const wchar_t  PATCH_SIGNER_VARIABLE[] = L"TOLVAREN_PATCH_SIGNER";
static const unsigned PATCH_SIGNER_CHARS     = 32767;  // an environment variable's most
static const unsigned PATCH_PRODUCT_CHARS    = 64;

// Held from OsPatchLock until OsPatchFinish lets go, or until the process ends.
static HANDLE s_mutex;

static std::atomic<unsigned> s_failOpens(0);
static std::atomic<unsigned> s_holdWaitMs(PATCH_HELD_WAIT_MS);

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

#if defined(VD_TEST_BUILD)
void OsPatchSetOpenFailForTest (unsigned opens) {
    s_failOpens = opens;
}

void OsPatchSetHoldWaitForTest (unsigned ms) {
    s_holdWaitMs = ms;
}

static void (* s_replaceHook) (const wchar_t target[]);

void OsPatchSetReplaceHookForTest (void (* hook) (const wchar_t target[])) {
    s_replaceHook = hook;
}
#endif

// Whether the tests' seam fails this open for writing, as a refused open would.
static bool SeamFailsOpen () {
    unsigned left = s_failOpens;
    while (left && !s_failOpens.compare_exchange_weak(left, left - 1)) {}
    if (!left)
        return false;
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

// Moves the file at path out of the way to a ".000" to ".099" name (never the running
// program's): a program file in use can be renamed though not written or replaced.
// aside receives the name it went to, or stays empty when it could not be moved.
static void MoveAside (const wchar_t path[], wchar_t aside[]) {
    for (unsigned number = 0; number < PATCH_ASIDE_NAMES; ++number) {
        PathWithNumber(aside, path, number);
        if (!IsRunningProgram(aside)) {
            OsDeleteFile(aside);
            if (OsMoveFile(path, aside))
                return;
        }
    }
    aside[0] = 0;
}

// What was moved aside goes back: a failed replacement leaves no file missing.
static void MoveBack (const wchar_t path[], wchar_t aside[]) {
    if (aside[0] && !OsMoveFile(aside, path))
        LogMsgW(2, L"OsPatch: cannot move '%s' back to '%s' [%u]", aside, path, (unsigned)GetLastError());
    aside[0] = 0;
}

// OsPatchOpenFile; aside receives the name the file was moved to, or stays empty.
static HANDLE OpenPatchFile (const wchar_t path[], bool forWriting, unsigned waitMs, wchar_t aside[]) {
    ASSERT(path);
    aside[0] = 0;
    for (bool first = true;; first = false) {
        HANDLE file = forWriting
            ? (SeamFailsOpen() ? INVALID_HANDLE_VALUE
                : OsCreateFile(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))
            : OsCreateFile(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        DWORD error = GetLastError();
        // A program file in use can still be renamed: move it out of the way once. Only
        // for writing: a file that cannot be read is not helped by another name.
        if (first && forWriting) {
            MoveAside(path, aside);
            continue;
        }
        if (error != ERROR_SHARING_VIOLATION || !waitMs) {
            MoveBack(path, aside);
            return INVALID_HANDLE_VALUE;
        }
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

// OsPatchLaunch; process receives the started process's handle when asked for, or null
// when that is not known (started by WinExec).
static int StartProgram (const wchar_t path[], bool image, HANDLE * process) {
    ASSERT(path);
    if (process)
        *process = nullptr;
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

    PROCESS_INFORMATION started = {};
    BOOL ok;
    if (s_ansiPlatform) {
        OsAnsiPath application(path);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        ok = CreateProcessA(application.text, narrow.Ptr(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
            &startup, &started);
    }
    else {
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        ok = CreateProcessW(path, command.Ptr(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
            &startup, &started);
    }
    if (ok) {
        CloseHandle(started.hThread);
        if (process)
            *process = started.hProcess;
        else
            CloseHandle(started.hProcess);
        return 1;
    }
    LogMsgW(2, L"CreateProcess(%s) failed [%u]", command.Ptr(), (unsigned)GetLastError());
    UINT result = WinExec(narrow.Ptr(), SW_SHOW);
    if (result >= 32)
        return 1;
    LogMsg(2, "WinExec(%s) failed [%u, %u]", narrow.Ptr(), result, (unsigned)GetLastError());
    return 0;
}

int OsPatchLaunch (const wchar_t path[], bool image) {
    return StartProgram(path, image, nullptr);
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
// Version resources
//============================================================================

namespace {

const char * const s_programResultNames[] = {
    "ok",                                   // OS_PATCH_PROGRAM_OK
    "not a whole program for this machine", // OS_PATCH_PROGRAM_NOT_IMAGE
    "the running program has no version",   // OS_PATCH_PROGRAM_OWN_NO_VERSION
    "no version",                           // OS_PATCH_PROGRAM_NO_VERSION
    "another product",                      // OS_PATCH_PROGRAM_OTHER_PRODUCT
    "older build",                          // OS_PATCH_PROGRAM_OLDER
};
static_assert(ARRSIZE(s_programResultNames) == OS_PATCH_PROGRAMS, "s_programResultNames out of step");

// What a version resource says.
struct ProgramVersion {
    wchar_t  product[PATCH_PRODUCT_CHARS];
    uint64_t version;    // the fixed record's file version, most significant half first
};

// A program image as file bytes, or as the loader mapped it (addresses are then offsets).
struct ImageView {
    const uint8_t * data;
    uint64_t        bytes;
    bool            mapped;
};

// Where the need bytes at rva lie in the view; false when not all of them do.
bool RvaToOffset (const ImageView & image, uint64_t rva, uint64_t need, uint64_t * offset) {
    if (image.mapped) {
        *offset = rva;
        return rva + need <= image.bytes;
    }
    const uint8_t * data = image.data;
    const uint64_t nt = Read32(data + 0x3C);
    const uint64_t sectionTable = nt + 24 + Read16(data + nt + 20);
    const unsigned sections = Read16(data + nt + 6);
    for (unsigned i = 0; i < sections; ++i) {
        const uint8_t * section = data + sectionTable + i * 40;
        if (sectionTable + (i + 1) * 40 > image.bytes)
            return false;
        const uint64_t va = Read32(section + 12), rawSize = Read32(section + 16), rawAt = Read32(section + 20);
        if (rva >= va && rva - va + need <= rawSize) {
            *offset = rawAt + (rva - va);
            return *offset + need <= image.bytes;
        }
    }
    return false;
}

// The data of entry number `index`, or of the entry whose id is id, of the resource
// directory at dir (an offset within the resource section [root, root + rootBytes)).
bool ResourceEntry (const uint8_t * root, uint64_t rootBytes, uint64_t dir, uint32_t id, uint32_t * data) {
    const uint32_t ANY = 0xFFFFFFFF, NAMED = 0x80000000;
    if (dir + 16 > rootBytes)
        return false;
    const unsigned entries = Read16(root + dir + 12) + Read16(root + dir + 14);
    for (unsigned i = 0; i < entries; ++i) {
        const uint64_t entry = dir + 16 + i * 8;
        if (entry + 8 > rootBytes)
            return false;
        const uint32_t name = Read32(root + entry);
        if (id == ANY || (!(name & NAMED) && name == id)) {
            *data = Read32(root + entry + 4);
            return true;
        }
    }
    return false;
}

// The first version resource of the image: its bytes.
bool FindVersionResource (const ImageView & image, const uint8_t ** resource, uint64_t * bytes) {
    const uint32_t RT_VERSION_ID = 16, ANY = 0xFFFFFFFF, SUBDIRECTORY = 0x80000000;
    const unsigned RESOURCE_DIRECTORY = 2;
    const uint8_t * data = image.data;
    const uint64_t nt = Read32(data + 0x3C), optional = nt + 24;
    const uint64_t countAt = Read16(data + optional) == 0x20B ? 108 : 92;
    if (countAt + 4 + (RESOURCE_DIRECTORY + 1) * 8 > Read16(data + nt + 20)
        || Read32(data + optional + countAt) <= RESOURCE_DIRECTORY)
        return false;
    const uint64_t directory = optional + countAt + 4 + RESOURCE_DIRECTORY * 8;
    uint64_t root;
    const uint64_t rootBytes = Read32(data + directory + 4);
    if (!rootBytes || !RvaToOffset(image, Read32(data + directory), rootBytes, &root))
        return false;
    const uint8_t * base = data + root;
    // Three levels: the type, the name, the language; the last entry is a leaf.
    uint32_t entry = 0;
    if (!ResourceEntry(base, rootBytes, 0, RT_VERSION_ID, &entry) || !(entry & SUBDIRECTORY)
        || !ResourceEntry(base, rootBytes, entry & ~SUBDIRECTORY, ANY, &entry) || !(entry & SUBDIRECTORY)
        || !ResourceEntry(base, rootBytes, entry & ~SUBDIRECTORY, ANY, &entry) || (entry & SUBDIRECTORY)
        || (uint64_t)entry + 8 > rootBytes)
        return false;
    uint64_t at;
    *bytes = Read32(base + entry + 4);
    if (!RvaToOffset(image, Read32(base + entry), *bytes, &at))
        return false;
    *resource = data + at;
    return true;
}

// A block of a version resource: its key, value and children. Offsets are aligned to
// four bytes from the resource's start.
struct VersionBlock {
    const uint8_t * key;        // UTF-16, terminated
    const uint8_t * value;
    unsigned        valueBytes;
    const uint8_t * children;
    const uint8_t * end;
};

bool ReadBlock (const uint8_t * start, const uint8_t * at, const uint8_t * end, VersionBlock * block) {
    const ptrdiff_t HEADER = 6;
    const unsigned TEXT = 1;
    if (end - at < HEADER)
        return false;
    const unsigned length = Read16(at), valueLength = Read16(at + 2), type = Read16(at + 4);
    if ((ptrdiff_t)length < HEADER || (ptrdiff_t)length > end - at)
        return false;
    block->end = at + length;
    block->key = at + HEADER;
    const uint8_t * ch = block->key;
    while (ch + 2 <= block->end && Read16(ch))
        ch += 2;
    if (ch + 2 > block->end)
        return false;
    block->value = start + ((ch + 2 - start + 3) & ~(ptrdiff_t)3);
    if (block->value > block->end)
        block->value = block->end;
    const unsigned valueBytes = type == TEXT ? 2 * valueLength : valueLength;
    const unsigned room = (unsigned)(block->end - block->value);
    block->valueBytes = valueBytes < room ? valueBytes : room;
    block->children = start + ((block->value + block->valueBytes - start + 3) & ~(ptrdiff_t)3);
    if (block->children > block->end)
        block->children = block->end;
    return true;
}

bool KeyIs (const VersionBlock & block, const wchar_t key[]) {
    const uint8_t * ch = block.key;
    for (; *key; ++key, ch += 2) {
        if (Read16(ch) != (uint16_t)*key)
            return false;
    }
    return !Read16(ch);
}

// The child of parent with the key, or the first child with a null key.
bool FindChild (const uint8_t * start, const VersionBlock & parent, const wchar_t key[], VersionBlock * child) {
    for (const uint8_t * at = parent.children; at < parent.end;) {
        if (!ReadBlock(start, at, parent.end, child))
            return false;
        if (!key || KeyIs(*child, key))
            return true;
        at = start + ((child->end - start + 3) & ~(ptrdiff_t)3);
    }
    return false;
}

bool ReadVersion (const ImageView & image, ProgramVersion * version) {
    const uint32_t FIXED_SIGNATURE = 0xFEEF04BD;
    const unsigned FIXED_BYTES = 52;
    const uint8_t * start;
    uint64_t bytes;
    if (!FindVersionResource(image, &start, &bytes))
        return false;
    VersionBlock root, strings, table, product;
    if (!ReadBlock(start, start, start + bytes, &root) || !KeyIs(root, L"VS_VERSION_INFO")
        || root.valueBytes < FIXED_BYTES || Read32(root.value) != FIXED_SIGNATURE)
        return false;
    version->version = (uint64_t)Read32(root.value + 8) << 32 | Read32(root.value + 12);
    if (!FindChild(start, root, L"StringFileInfo", &strings) || !FindChild(start, strings, nullptr, &table)
        || !FindChild(start, table, L"ProductName", &product))
        return false;
    unsigned chars = 0;
    for (; chars + 1 < ARRSIZE(version->product) && 2 * chars + 2 <= product.valueBytes; ++chars) {
        const wchar_t ch = (wchar_t)Read16(product.value + 2 * chars);
        if (!ch)
            break;
        version->product[chars] = ch;
    }
    version->product[chars] = 0;
    return chars != 0;
}

// The running program as the loader mapped it.
ImageView RunningImage () {
    const uint8_t * base = (const uint8_t *)GetModuleHandleW(nullptr);
    const uint8_t * optional = base + Read32(base + 0x3C) + 24;
    return { base, Read32(optional + 56), true };    // SizeOfImage
}

} // namespace

const char * OsPatchProgramResultName (unsigned result) {
    return result < OS_PATCH_PROGRAMS ? s_programResultNames[result] : "?";
}

unsigned OsPatchCheckProgram (const void * data, unsigned bytes) {
    if (!OsPatchCheckImage(data, bytes))
        return OS_PATCH_PROGRAM_NOT_IMAGE;
    ProgramVersion own, other;
    if (!ReadVersion(RunningImage(), &own))
        return OS_PATCH_PROGRAM_OWN_NO_VERSION;
    if (!ReadVersion({ (const uint8_t *)data, bytes, false }, &other))
        return OS_PATCH_PROGRAM_NO_VERSION;
    if (StrCmp(own.product, other.product))
        return OS_PATCH_PROGRAM_OTHER_PRODUCT;
    if (other.version < own.version)
        return OS_PATCH_PROGRAM_OLDER;
    return OS_PATCH_PROGRAM_OK;
}

//============================================================================
// Self-update
//============================================================================

[[noreturn]] static void PatchFailed (const char format[], const wchar_t path[]) {
    char text[PATH_CHARS + 64];
    StrPrintfA(text, ARRSIZE(text), format, path);
    ErrAssert(text, __FILE__, __LINE__);
}

// The whole file from its start.
static bool ReadWhole (HANDLE file, TArray<uint8_t> * contents) {
    LARGE_INTEGER size, start = {};
    if (!GetFileSizeEx(file, &size) || (uint64_t)size.QuadPart >= MAX_ALLOC || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    contents->SetCount((unsigned)size.QuadPart);
    for (unsigned done = 0; done < contents->Count();) {
        DWORD read = 0;
        if (!ReadFile(file, contents->Ptr() + done, contents->Count() - done, &read, nullptr) || !read)
            return false;
        done += read;
    }
    return true;
}

// Opens path for reading (and with access, for more) and holds it: no writer, rename or
// delete but through this handle until it is closed.
static HANDLE Hold (const wchar_t path[], DWORD access = GENERIC_READ) {
    return OsCreateFile(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Holds the file just written at path, checked to hold the bytes written: nothing put in
// its place in between is ever used. INVALID_HANDLE_VALUE (logged) when it does not.
static HANDLE HoldWritten (const wchar_t path[], const void * data, unsigned bytes, DWORD access) {
    HANDLE held = Hold(path, access);
    TArray<uint8_t> contents;
    if (held != INVALID_HANDLE_VALUE && ReadWhole(held, &contents) && contents.Count() == bytes
        && !memcmp(contents.Ptr(), data, bytes))
        return held;
    LogMsgW(2, L"OsPatch: '%s' is not what was written to it", path);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    return INVALID_HANDLE_VALUE;
}

// Writes a patch copy and holds it, checked: INVALID_HANDLE_VALUE (logged) when that failed.
static HANDLE WriteHeldCopy (const wchar_t path[], const void * data, unsigned bytes) {
    if (!OsPatch(path, data, bytes, 0))
        return INVALID_HANDLE_VALUE;
    return HoldWritten(path, data, bytes, GENERIC_READ);
}

// Renames the file behind held (opened with DELETE access) to path, replacing a file
// there; it is held all along, under its new name after. The system's own call on the
// handle (NtSetInformationFile), as no path-based move keeps it. Its status (0: done).
static LONG RenameHeld (HANDLE held, const wchar_t path[]) {
    const LONG STATUS_NOT_DONE = (LONG)0xC0000001;
    typedef LONG (WINAPI * SetInformationFileFn) (HANDLE file, void * status, void * info, ULONG bytes, int kind);
    static const SetInformationFileFn s_setInformation = (SetInformationFileFn)(void (*)())
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile");
    const int FILE_RENAME_INFORMATION = 10;
    struct {
        BOOLEAN replaceIfExists;
        HANDLE  rootDirectory;
        ULONG   nameBytes;
        wchar_t name[PATH_CHARS + 8];
    } rename = {};
    struct {
        void *    status;
        ULONG_PTR information;
    } io = {};
    wchar_t full[PATH_CHARS];
    const unsigned chars = OsGetFullPathName(path, ARRSIZE(full), full, nullptr);
    if (!s_setInformation || !chars || chars >= ARRSIZE(full))
        return STATUS_NOT_DONE;
    // The system's own form of the name: a share's path as "UNC\server\share\...".
    if (full[0] == L'\\' && full[1] == L'\\' && full[2] == L'?' && full[3] == L'\\')
        StrPrintf(rename.name, ARRSIZE(rename.name), L"\\??\\%s", full + 4);
    else if (full[0] == L'\\' && full[1] == L'\\')
        StrPrintf(rename.name, ARRSIZE(rename.name), L"\\??\\UNC\\%s", full + 2);
    else
        StrPrintf(rename.name, ARRSIZE(rename.name), L"\\??\\%s", full);
    rename.replaceIfExists = TRUE;
    rename.nameBytes = StrLen(rename.name) * sizeof(wchar_t);
    const LONG status = s_setInformation(held, &io, &rename, sizeof(rename), FILE_RENAME_INFORMATION);
    return status >= 0 ? 0 : status;
}

// Puts the file behind held in target's place, waiting up to waitMs while target is in
// use and then moving target aside once; a target moved aside comes back on failure.
static bool ReplaceByHeld (HANDLE held, const wchar_t target[], unsigned waitMs) {
    for (;;) {
        if (!RenameHeld(held, target))
            return true;
        if (!waitMs)
            break;
        const unsigned step = waitMs < PATCH_SHARING_STEP_MS ? waitMs : PATCH_SHARING_STEP_MS;
        Sleep(step);
        waitMs -= step;
    }
    wchar_t aside[PATH_CHARS];
    MoveAside(target, aside);
    const LONG status = RenameHeld(held, target);
    if (!status)
        return true;
    LogMsgW(2, L"OsPatch: cannot put the new file at '%s' [%#x]", target, (unsigned)status);
    MoveBack(target, aside);
    return false;
}

// Hands the running program's signer to the copy about to start (on), or takes it back.
// An unsigned program hands none, and its copy then refuses itself.
static void HandSigner (bool on) {
    if (!on) {
        SetEnvironmentVariableW(PATCH_SIGNER_VARIABLE, nullptr);
        return;
    }
    TArray<uint8_t> signer;
    const unsigned result = OsSignGetProgramSigner(&signer);
    if (result || 2 * signer.Count() >= PATCH_SIGNER_CHARS) {
        LogMsg(2, "OsPatchApply: no signer to hand to the copy (%s)", OsSignResultName(result));
        return;
    }
    TArray<wchar_t> text;
    text.SetCount(2 * signer.Count() + 1);
    for (unsigned i = 0; i < signer.Count(); ++i) {
        text[2 * i]     = StrHexDigit(signer[i] >> 4);
        text[2 * i + 1] = StrHexDigit(signer[i]);
    }
    text[2 * signer.Count()] = 0;
    SetEnvironmentVariableW(PATCH_SIGNER_VARIABLE, text.Ptr());
}

// As a patch copy: the signer that the program which started it handed over (empty when
// none, or not a whole hex text), no longer handed on to what this process starts.
static void TakeHandedSigner (TArray<uint8_t> * signer) {
    signer->Clear();
    TArray<wchar_t> text;
    text.SetCount(PATCH_SIGNER_CHARS);
    const DWORD chars = GetEnvironmentVariableW(PATCH_SIGNER_VARIABLE, text.Ptr(), text.Count());
    SetEnvironmentVariableW(PATCH_SIGNER_VARIABLE, nullptr);
    if (!chars || chars >= text.Count() || (chars & 1))
        return;
    for (DWORD i = 0; i < chars; i += 2) {
        const int high = StrHexValue(text[i]), low = StrHexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            signer->Clear();
            return;
        }
        signer->Add((uint8_t)(high << 4 | low));
    }
}

bool OsPatchApply (const void * data, unsigned bytes, const wchar_t target[], bool image) {
    if (bytes) {
        const unsigned refusal = OsPatchCheckProgram(data, bytes);
        if (refusal) {
            LogMsg(2, "OsPatchApply: the new program (%u bytes) is refused: %s", bytes, OsPatchProgramResultName(refusal));
            return false;
        }
    }
    OsPatchLock();

    wchar_t path[PATH_CHARS];
    if (target && StrLen(target) < ARRSIZE(path) && PathIsFile(target))
        StrCopy(path, target, ARRSIZE(path));
    else
        PathGetExePath(path, ARRSIZE(path));

    HANDLE held = INVALID_HANDLE_VALUE;
    HANDLE copyHolds = nullptr;
    if (bytes) {
        wchar_t copy[PATH_CHARS];
        PathReplaceExt(copy, path, L".tmp", ARRSIZE(copy));
        // A name that exists but cannot be written is in use: try the next one. A name
        // that cannot even be made will not be helped by another.
        for (unsigned number = 0; (held = WriteHeldCopy(copy, data, bytes)) == INVALID_HANDLE_VALUE; ++number) {
            if (!PathIsFile(copy) || number == PATCH_COPY_NAMES)
                PatchFailed("Unable to write patch file '%S'", copy);
            PathWithNumber(copy, path, number);
        }
        StrCopy(path, copy, ARRSIZE(path));
        copyHolds = CreateEventA(nullptr, TRUE, FALSE, PATCH_HELD_EVENT_NAME);
        if (copyHolds)
            ResetEvent(copyHolds);    // left set by an earlier update
    }
    HANDLE started = nullptr;
    if (bytes)
        HandSigner(true);
    const int launched = StartProgram(path, image, copyHolds ? &started : nullptr);
    if (bytes)
        HandSigner(false);
    if (!launched) {
        if (bytes)
            PatchFailed("Unable to execute patch file '%S'", path);
        // An existing program that will not start leaves this one running as it is.
        LogMsgW(2, L"OsPatchApply: '%s' cannot be started", path);
        PatchUnlock();
        return false;
    }
    // The copy is let go only once the started copy holds it itself (or has ended). The
    // event goes before the file: a copy that still finds the event once it holds its
    // file knows that the file was held without a break since it was checked.
    if (copyHolds) {
        const HANDLE waits[] = { copyHolds, started };
        if (WaitForMultipleObjects(started ? 2 : 1, waits, FALSE, s_holdWaitMs) != WAIT_OBJECT_0)
            LogMsgW(2, L"OsPatchApply: '%s' was started but did not say it holds its file", path);
        if (started)
            CloseHandle(started);
        CloseHandle(copyHolds);
    }
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    // The mutex stays held: the started program waits in its OsPatchFinish until this
    // process has ended.
    return true;
}

// A patch copy's own file, held from its start, and its signer as checked then.
struct HeldCopy {
    HANDLE   file;
    unsigned signature;
    bool     unbroken;    // held before the old program let go of it
};

// As a patch copy, before waiting for the old program to end: holds its own file, which
// the old program holds until then, so that nothing can take its place, and checks it
// against the signer that the old program handed over. Then tells the old program. The
// old program closes the event before the file: when the event is gone, the file may
// have been swapped before this copy held it (or no old program started this copy), and
// the file says nothing about the running image.
static HeldCopy HoldOwnFile (const wchar_t running[]) {
    TArray<uint8_t> signer;
    TakeHandedSigner(&signer);
    HeldCopy self = { Hold(running), OS_SIGN_READ_FAILED, false };
    if (self.file == INVALID_HANDLE_VALUE) {
        LogMsgW(2, L"OsPatchFinish: cannot read '%s' [%u]", running, (unsigned)GetLastError());
        return self;
    }
    self.signature = OsSignCheckSigner(self.file, signer);
    if (HANDLE copyHolds = OpenEventA(EVENT_MODIFY_STATE, FALSE, PATCH_HELD_EVENT_NAME)) {
        self.unbroken = true;
        SetEvent(copyHolds);
        CloseHandle(copyHolds);
    }
    else {
        LogMsgW(2, L"OsPatchFinish: '%s' was let go of before this copy held it", running);
    }
    return self;
}

// As a patch copy: writes the file it holds over the real program file and starts that.
// True when this process is done: the program started runs in its place (the old one
// unchanged when the file held is refused).
static bool ReplaceProgram (const wchar_t running[], const HeldCopy & self) {
    wchar_t target[PATH_CHARS];
    PathReplaceExt(target, running, L".exe", ARRSIZE(target));
    TArray<uint8_t> contents;
    if (self.file == INVALID_HANDLE_VALUE || !ReadWhole(self.file, &contents)) {
        LogMsgW(2, L"OsPatchFinish: cannot read '%s'; running as the program", running);
        return false;
    }

    // The copy's file is outside data too: only a program of the signer of the one that
    // began the update, of this product and no older than the image running, replaces it.
    const unsigned program = OsPatchCheckProgram(contents.Ptr(), contents.Count());
    if (!self.unbroken || self.signature != OS_SIGN_OK || program != OS_PATCH_PROGRAM_OK) {
        LogMsg(2, "OsPatchFinish: '%S' is refused (held since its check: %s, signature: %s, program: %s); '%S' runs "
            "unchanged", running, self.unbroken ? "yes" : "no", OsSignResultName(self.signature),
            OsPatchProgramResultName(program), target);
        return OsPatchLaunch(target, false) != 0;
    }
    // The new program file is written beside its place, held and checked to hold what was
    // checked, put in its place through that handle and started while still held: from
    // the check to the start nothing else can take its place.
    wchar_t side[PATH_CHARS];
    HANDLE held = INVALID_HANDLE_VALUE;
    if (StrLen(target) + ARRSIZE(PATCH_SIDE_SUFFIX) <= ARRSIZE(side)) {
        StrPrintf(side, ARRSIZE(side), L"%s%s", target, PATCH_SIDE_SUFFIX);
        if (WriteWholeFile(side, contents.Ptr(), contents.Count()))
            held = HoldWritten(side, contents.Ptr(), contents.Count(), GENERIC_READ | DELETE);
        if (held == INVALID_HANDLE_VALUE || !ReplaceByHeld(held, target, PATCH_REPLACE_WAIT_MS)) {
            if (held != INVALID_HANDLE_VALUE)
                CloseHandle(held);
            held = INVALID_HANDLE_VALUE;
            OsDeleteFile(side);
        }
    }
    if (held == INVALID_HANDLE_VALUE) {
        LogMsgW(2, L"OsPatchFinish: cannot replace '%s'; running as the program", target);
        return false;
    }
#if defined(VD_TEST_BUILD)
    if (s_replaceHook)
        s_replaceHook(target);
#endif
    const bool started = OsPatchLaunch(target, false) != 0;
    CloseHandle(held);
    if (!started)
        LogMsgW(2, L"OsPatchFinish: '%s' replaced the program but cannot be started; running as the program", target);
    return started;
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
    wchar_t running[PATH_CHARS];
    PathGetExePath(running, ARRSIZE(running));
    const bool patchCopy = StrCmpI(PathGetExt(running), L".exe") != 0;
    const HeldCopy self = patchCopy ? HoldOwnFile(running) : HeldCopy{ INVALID_HANDLE_VALUE, OS_SIGN_READ_FAILED, false };
    OsPatchLock();
    if (patchCopy) {
        const bool done = ReplaceProgram(running, self);
        if (self.file != INVALID_HANDLE_VALUE)
            CloseHandle(self.file);
        if (done)
            return 0;
    }
    else {
        RemoveCopies(running);
    }
    PatchUnlock();
    return 1;
}
