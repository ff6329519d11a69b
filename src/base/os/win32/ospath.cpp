/*
 * Takes Windows paths apart, joins and resolves them as text in buffers the caller supplies, and
 * creates, removes and searches folders with the results. DriveLength decides where the drive or
 * share ends, and the splitting, resolving and removing code builds on that one answer. Input may
 * use either separator. Text pieces are written through CopyPart or PathWriter, which cut what
 * does not fit and keep the result terminated, while PathFromString refuses a path that is too
 * long and leaves an empty string. The directory functions first turn their argument into a full
 * path, so later steps do not depend on the working folder.
 */
#include <windows.h>
#include "base/os/win32/ospath.h"
#include "base/os/win32/osansi.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"

static inline bool IsSlash (wchar_t c) {
    return c == '\\' || c == '/';
}

// Folds A to Z alone, independent of locale; other letters, accented ones included, must match
// exactly wherever paths are compared here.
static inline wchar_t FoldAscii (wchar_t c) {
    return (c >= 'A' && c <= 'Z') ? (wchar_t)(c - 'A' + 'a') : c;
}

// Copies count characters (or fewer) into a buffer of chars characters, terminated.
static void CopyPart (wchar_t dst[], unsigned chars, const wchar_t src[], size_t count) {
    // A null destination means the caller does not want this part, which lets PathSplit be called
    // for just some of them.
    if (!dst)
        return;
    // chars must be at least 1: it is unsigned, so 0 would wrap here and lift the limit.
    if (count > chars - 1)
        count = chars - 1;
    MemCopy(dst, src, count * sizeof(wchar_t));
    dst[count] = 0;
}

// The length of a drive at the start of path: a UNC "\\server\share" or "x:".
static size_t DriveLength (const wchar_t path[]) {
    // For "\\server\share\dir" the result is 14, the separator after the share being left to the
    // folder part. A third separator, or nothing after the first two, means this is no UNC name.
    if (IsSlash(path[0]) && IsSlash(path[1]) && path[2] && !IsSlash(path[2])) {
        const wchar_t * p = path + 2;
        while (*p && !IsSlash(*p))
            ++p;
        // The share counts only when it has a name: "\\server\" gives 8, the server part without
        // its last separator.
        if (IsSlash(p[0]) && p[1] && !IsSlash(p[1])) {
            ++p;
            while (*p && !IsSlash(*p))
                ++p;
        }
        return p - path;
    }
    // Whatever character stands before the colon is accepted as a drive; it is not checked to be a
    // letter.
    if (path[0] && path[1] == ':')
        return 2;
    return 0;
}

// Splits so that the four parts joined again give the path, if none was cut: "C:\a.b\file.txt"
// becomes "C:", "\a.b\", "file" and ".txt". Each buffer that is not null must hold
// PATH_COMPONENT_CHARS characters. None may be path itself, which is still being read while the
// parts are written.
void PathSplit (const wchar_t path[], wchar_t drive[], wchar_t dir[], wchar_t fname[], wchar_t ext[]) {
    ASSERT(path);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);

    size_t driveLength = DriveLength(path);
    CopyPart(drive, PATH_COMPONENT_CHARS, path, driveLength);

    const wchar_t * rest = path + driveLength;
    const wchar_t * lastSlash = nullptr;
    const wchar_t * lastDot = nullptr;
    for (const wchar_t * p = rest; *p; ++p) {
        if (IsSlash(*p))
            lastSlash = p;
        else if (*p == '.')
            lastDot = p;
    }
    const wchar_t * name = lastSlash ? lastSlash + 1 : rest;
    CopyPart(dir, PATH_COMPONENT_CHARS, rest, name - rest);

    const wchar_t * end = name + StrLen(name);
    // A dot before the name belongs to a folder, as in "a.b\file", and starts no extension. With
    // several dots the last one counts, and ".name" is all extension with an empty fname.
    if (lastDot && lastDot >= name) {
        CopyPart(fname, PATH_COMPONENT_CHARS, name, lastDot - name);
        CopyPart(ext, PATH_COMPONENT_CHARS, lastDot, end - lastDot);
    }
    else {
        CopyPart(fname, PATH_COMPONENT_CHARS, name, end - name);
        CopyPart(ext, PATH_COMPONENT_CHARS, end, 0);
    }
}

namespace {
// Appends to a terminated buffer of a fixed size, converting '/' to '\\'.
struct PathWriter {
    wchar_t * dst;
    unsigned  chars;
    unsigned  used;
    PathWriter (wchar_t * d, unsigned c) : dst(d), chars(c), used(0) { dst[0] = 0; }
    // One character is kept back for the terminator, so a buffer of 4 takes 3 characters; further
    // ones are dropped without a report.
    bool Room () const { return used + 1 < chars; }
    void Put (wchar_t c) {
        if (!Room())
            return;
        dst[used++] = (c == '/') ? '\\' : c;
        dst[used] = 0;
    }
    void Append (const wchar_t * s) {
        for (; *s && Room(); ++s)
            Put(*s);
    }
    wchar_t Last () const { return used ? dst[used - 1] : 0; }
};
}

// Joins the parts, each of which may be null or empty, adding the separator after dir and the dot
// before ext when they lack them: "C:", "\a", "file" and "txt" give "C:\a\file.txt".
void PathMake (wchar_t path[], unsigned pathChars, const wchar_t drive[], const wchar_t dir[],
               const wchar_t fname[], const wchar_t ext[]) {
    ASSERT(path);
    ASSERT(pathChars);
    ASSERT(path != drive);
    ASSERT(path != dir);
    ASSERT(path != fname);
    ASSERT(path != ext);

    PathWriter out(path, pathChars);
    if (drive && *drive) {
        // Checked on the drive itself: the output may hold only part of it, or nothing.
        if (IsSlash(drive[StrLen(drive) - 1]))
            ASSERTMSG("!IsSlash(path[-1])");
        out.Append(drive);
    }
    if (dir && *dir) {
        out.Append(dir);
        if (!IsSlash(out.Last()))
            out.Put('\\');
    }
    if (fname && *fname)
        out.Append(IsSlash(fname[0]) ? fname + 1 : fname);
    if (ext && *ext) {
        if (ext[0] != '.')
            out.Put('.');
        out.Append(ext);
    }
}

// Resolves into a local buffer first, so dst may be the same buffer as src and gets either the
// whole path or an empty string, never a part.
int PathFromString (wchar_t dst[], const wchar_t src[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    wchar_t full[PATH_CHARS];
    unsigned length = OsGetFullPathName(src, PATH_CHARS, full, nullptr);
    // A length equal to the buffer size already fails, since the terminator needs a place of its
    // own.
    if (!length || length >= PATH_CHARS || length >= dstChars) {
        dst[0] = 0;
        return 0;
    }
    MemCopy(dst, full, (length + 1) * sizeof(wchar_t));
    return 1;
}

int PathFromStringRelative (wchar_t dst[], const wchar_t path[], unsigned dstChars, const wchar_t baseDir[]) {
    ASSERT(dst);
    ASSERT(path);
    ASSERT(baseDir);
    ASSERT(dstChars);
    // Joined as text and canonicalised: the working folder is shared by every thread, so
    // it is never changed to resolve one path.
    wchar_t base[PATH_CHARS];
    // The base must exist and be a folder; a base that cannot be resolved is given the same value
    // as one that is missing, so a single test refuses both.
    unsigned attributes = PathFromString(base, baseDir, ARRSIZE(base)) ? OsGetFileAttributes(base) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        dst[0] = 0;
        return 0;
    }

    // An absolute path, or "x:name" on a drive other than the base's (relative to that
    // drive's current folder), resolves as it stands.
    size_t baseDrive = DriveLength(base);
    size_t pathDrive = DriveLength(path);
    // A base on a share has a longer drive part, so it never counts as the same drive and "x:name"
    // is then resolved as it stands.
    bool sameDrive = baseDrive == 2 && FoldAscii(base[0]) == FoldAscii(path[0]);
    const wchar_t * resolve = path;
    wchar_t joined[2 * PATH_CHARS];
    int written = 0;
    // A base that ends with a separator (a root always does) gets no second one.
    const wchar_t * join = IsSlash(base[StrLen(base) - 1]) ? L"%s%s" : L"%s\\%s";
    // A drive length of 2 can only be "x:", as the shortest UNC name is 3. With base "C:\work",
    // "c:sub\f" becomes "C:\work\sub\f", while "C:\f" is absolute and skips the join.
    if (pathDrive == 2 && !IsSlash(path[2]) && sameDrive) {
        written = StrPrintf(joined, ARRSIZE(joined), join, base, path + 2);
        resolve = joined;
    }
    else if (!pathDrive && IsSlash(path[0])) {
        // Rooted without a drive: on the base's drive.
        written = StrPrintf(joined, ARRSIZE(joined), L"%.*s%s", (int)baseDrive, base, path);
        // With base "C:\work", "\f" becomes "C:\f"; with base "\\server\share\dir" it becomes
        // "\\server\share\f".
        resolve = joined;
    }
    else if (!pathDrive) {
        written = StrPrintf(joined, ARRSIZE(joined), join, base, path);
        resolve = joined;
    }
    // A joined text that reaches the end of the buffer is treated as cut off and refused, as
    // resolving it could name a different file. A path that was not joined leaves written at 0 and
    // passes.
    if (written >= (int)ARRSIZE(joined) - 1) {
        dst[0] = 0;
        return 0;
    }
    return PathFromString(dst, resolve, dstChars);
}

void PathGetModulePath (HINSTANCE__ * module, wchar_t dst[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    wchar_t name[PATH_CHARS];
    unsigned length = GetModuleName(module, name, ARRSIZE(name));
    // A length that fills the buffer means the name may have been cut, so it is refused like a
    // failure. The caller sees only an empty dst, as there is no return value.
    if (!length || length >= ARRSIZE(name)) {
        LogMsgW(2, L"GetModuleName() failed %#x", (unsigned)GetLastError());
        dst[0] = 0;
        return;
    }
    if (!PathFromString(dst, name, dstChars)) {
        LogMsgW(2, L"GetFullPathName() failed %#x", (unsigned)GetLastError());
        dst[0] = 0;
    }
}

void PathGetExePath (wchar_t dst[], unsigned dstChars) {
    PathGetModulePath(nullptr, dst, dstChars);
}

void PathGetThisModulePath (wchar_t dst[], unsigned dstChars) {
    PathGetModulePath(OsGetModuleInstance(), dst, dstChars);
}

// Returns the length without the terminator, or 0 with dst emptied when there is no folder or it
// does not fit.
unsigned PathGetPersonalDir (wchar_t dst[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    wchar_t folder[PATH_CHARS];
    unsigned length = OsGetPersonalFolder(ARRSIZE(folder), folder);
    if (!length || length >= dstChars) {
        LogMsgW(2, L"GetPersonalDir() failed %#x", (unsigned)GetLastError());
        dst[0] = 0;
        return 0;
    }
    MemCopy(dst, folder, (length + 1) * sizeof(wchar_t));
    return length;
}

void PathGetTempDir (wchar_t dst[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    unsigned length = OsGetTempPath(dstChars, dst);
    // The fallback is fixed text of 8 characters, cut if dst is smaller; whether that folder
    // exists is not checked here.
    if (!length || length >= dstChars)
        CopyPart(dst, dstChars, L"C:\\temp\\", 8);
}

// "x:name" counts as not relative although Windows resolves it against that drive's current
// folder, and so does "\name". An empty path is relative.
bool PathIsRelative (const wchar_t src[]) {
    ASSERT(src);
    if (!src[0])
        return true;
    return !IsSlash(src[0]) && src[1] != ':';
}

const wchar_t * PathGetFileName (const wchar_t path[]) {
    ASSERT(path);
    const wchar_t * p = path;
    // Steps over the server and share so that "\\server\share" has an empty file name instead of
    // "share".
    if (IsSlash(p[0]) && IsSlash(p[1]))
        p += DriveLength(p);
    const wchar_t * name = p;
    // The colon ends a drive without a separator, so "C:name" gives "name". The result points into
    // path and lives no longer than it.
    for (; *p; ++p)
        if (IsSlash(*p) || *p == ':')
            name = p + 1;
    return name;
}

// Searches the file name alone, so a dot in a folder name is no extension. Without a dot the
// result points at the terminator and is never null.
const wchar_t * PathGetExt (const wchar_t path[]) {
    ASSERT(path);
    const wchar_t * name = PathGetFileName(path);
    const wchar_t * dot = StrRChr(name, '.');
    return dot ? dot : name + StrLen(name);
}

static bool IsExistsError (DWORD error) {
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
}

unsigned PathCreateDirectory (const wchar_t path[], unsigned flags) {
    ASSERT(path);
    wchar_t full[PATH_CHARS];
    if (!PathFromString(full, path, ARRSIZE(full)))
        return (flags & PATH_CREATE_SYSTEM_ERROR) ? (unsigned)GetLastError() : (unsigned)PATH_CREATE_FAILED;
    // The caller passed a file's path: the folder to create is the one that would hold it.
    if (flags & PATH_CREATE_PATH_IS_FILE)
        PathGetDirectory(full, full, ARRSIZE(full));

    // With every level: start past the first component, so the drive is never created.
    wchar_t * p = full + StrLen(full);
    // Without this flag p stays on the terminator, so the loop below runs once and creates the
    // last level alone.
    if (flags & PATH_CREATE_ALL_LEVELS) {
        p = full;
        while (IsSlash(*p))
            ++p;
        while (*p && !IsSlash(*p))
            ++p;
        if (*p)
            ++p;
    }
    BOOL created = FALSE;
    DWORD error = 0;
    // For "C:\a\b" this tries "C:\a" and then "C:\a\b". Failures on the way are passed over, since
    // upper levels usually exist already; the last attempt alone decides the result.
    for (;; ++p) {
        if (*p && !IsSlash(*p))
            continue;
        // The path is cut in place at this separator for the call and mended afterwards, so the
        // next round sees the longer path.
        wchar_t saved = *p;
        *p = 0;
        created = OsCreateDirectory(full, nullptr);
        error = created ? 0 : GetLastError();
        *p = saved;
        if (!saved)
            break;
    }
    if (created)
        return PATH_CREATE_OK;

    if (flags & PATH_CREATE_SYSTEM_ERROR) {
        // A folder that is already there counts as success unless the caller asked otherwise; a
        // file of that name keeps the system error.
        if (IsExistsError(error) && !(flags & PATH_CREATE_EXISTING_FAIL)) {
            unsigned attributes = OsGetFileAttributes(full);
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                return 0;
        }
        return error;
    }
    if (error == ERROR_ACCESS_DENIED)
        return PATH_CREATE_ACCESS_DENIED;
    if (!IsExistsError(error))
        return PATH_CREATE_FAILED;
    // The name is taken, and the error does not tell by what, so the attributes decide between a
    // file and a folder.
    unsigned attributes = OsGetFileAttributes(full);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return PATH_CREATE_FAILED;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return PATH_CREATE_FILE_EXISTS;
    return (flags & PATH_CREATE_EXISTING_FAIL) ? (unsigned)PATH_CREATE_FOLDER_EXISTS : (unsigned)PATH_CREATE_OK;
}

// Removes the folder and, with PATH_CREATE_ALL_LEVELS, then each parent in turn until one cannot
// be removed. A folder that still has content stops the climb, because Windows removes only empty
// ones.
void PathRemoveDirectory (const wchar_t path[], unsigned flags) {
    ASSERT(path);
    wchar_t full[PATH_CHARS];
    if (!PathFromString(full, path, ARRSIZE(full)))
        return;
    if (flags & PATH_CREATE_PATH_IS_FILE)
        PathGetDirectory(full, full, ARRSIZE(full));
    size_t drive = DriveLength(full);
    size_t length = StrLen(full);
    for (;;) {
        unsigned attributes = OsGetFileAttributes(full);
        // Junctions and other reparse points are left in place and end the climb, as do files and
        // missing paths.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)
            || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return;
        if (!OsRemoveDirectory(full) || !(flags & PATH_CREATE_ALL_LEVELS))
            return;
        // Up to the parent: drop trailing separators, the last component and the
        // separators before it. Never walk into the drive or the root.
        size_t cut = length;
        while (cut > drive && IsSlash(full[cut - 1]))
            --cut;
        while (cut > drive && !IsSlash(full[cut - 1]))
            --cut;
        while (cut > drive && IsSlash(full[cut - 1]))
            --cut;
        // From "C:\a\b" (length 6, drive 2) cut falls to 4, leaving "C:\a"; from there it falls to
        // 2, which is the drive, and the climb ends.
        if (cut <= drive || cut >= length)
            return;
        full[cut] = 0;
        length = cut;
    }
}

int PathDeleteFile (const wchar_t path[]) {
    ASSERT(path);
    return OsDeleteFile(path) ? 1 : 0;
}

int PathIsFile (const wchar_t path[]) {
    ASSERT(path);
    unsigned attributes = OsGetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Matches "." and "..", which a search lists in ordinary folders; following them would search the
// same folder again or climb out of it.
static bool IsDotName (const wchar_t name[]) {
    return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

// Hidden and system items must be asked for. The test also applies to folders in the recursive
// pass, so a hidden folder that is not wanted is not entered either.
static bool Wanted (DWORD attributes, unsigned flags) {
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) && !(flags & PATH_FIND_HIDDEN))
        return false;
    if ((attributes & FILE_ATTRIBUTE_SYSTEM) && !(flags & PATH_FIND_SYSTEM))
        return false;
    return true;
}

// Appends matches to entries, keeping what is there. The first pass matches the pattern in its own
// folder and the second repeats it in each accepted subfolder, so a folder's own matches come
// before those from below it.
void PathFindFiles (TArray<PathFindEntry> * entries, const wchar_t pattern[], unsigned flags) {
    ASSERT(entries);
    ASSERT(pattern);
    if (entries->Growth() < 64)
        entries->SetGrowth(64);

    wchar_t folder[PATH_CHARS];
    PathGetDirectory(folder, pattern, ARRSIZE(folder));

    WIN32_FIND_DATAW data;
    HANDLE find = OsFindFirstFile(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            LogMsgW(2, L"PathFindFiles(%s) failed %#x", pattern, (unsigned)error);
        // Puts the search error back, as logging may have replaced it.
        SetLastError(error);
    }
    else {
        do {
            bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // In this loop continue goes on to OsFindNextFile in the condition, so a skipped item
            // still advances the search.
            if (isFolder ? (!(flags & PATH_FIND_FOLDERS) || IsDotName(data.cFileName)) : !(flags & PATH_FIND_FILES))
                continue;
            if (!Wanted(data.dwFileAttributes, flags))
                continue;
            PathFindEntry * entry = entries->AddCount(1);
            entry->flags = isFolder ? PATH_FIND_FOLDERS : PATH_FIND_FILES;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
                entry->flags |= PATH_FIND_HIDDEN;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM)
                entry->flags |= PATH_FIND_SYSTEM;
            entry->unused = 0;
            entry->bytes = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
            entry->lastWriteTime = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) | data.ftLastWriteTime.dwLowDateTime;
            PathCombine(entry->path, folder, data.cFileName, ARRSIZE(entry->path));
        } while (OsFindNextFile(find, &data));
        FindClose(find);
    }

    if (!(flags & PATH_FIND_RECURSIVE) && !StrStr(pattern, L"**"))
        return;
    wchar_t all[PATH_CHARS];
    // Subfolders are listed with "*" because their names need not match the pattern:
    // "C:\src\*.cpp" must still enter "C:\src\base" and look for "C:\src\base\*.cpp" there.
    PathCombine(all, folder, L"*", ARRSIZE(all));
    find = OsFindFirstFile(all, &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    const wchar_t * namePart = PathGetFileName(pattern);
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotName(data.cFileName))
            continue;
        if (!Wanted(data.dwFileAttributes, flags))
            continue;
        wchar_t sub[PATH_CHARS], subPattern[PATH_CHARS];
        PathCombine(sub, folder, data.cFileName, ARRSIZE(sub));
        PathCombine(subPattern, sub, namePart, ARRSIZE(subPattern));
        // The search handle of this level stays open and its path buffers stay on the stack during
        // the call, so both add up with the depth of the tree.
        PathFindFiles(entries, subPattern, flags);
    } while (OsFindNextFile(find, &data));
    FindClose(find);
}

// Length of the component starting at s, with its trailing separator.
static size_t ComponentLength (const wchar_t s[]) {
    size_t n = 0;
    while (s[n] && !IsSlash(s[n]))
        ++n;
    return IsSlash(s[n]) ? n + 1 : n;
}

// Finds the leading components both paths share, writes one ".." for each folder component left
// over, then appends the rest of to. dst must not be the same buffer as to, which is still read
// after writing begins.
int PathMakeRelative (wchar_t dst[], unsigned fromFlags, const wchar_t from[], unsigned toFlags,
                      const wchar_t to[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(from);
    ASSERT(to);
    ASSERT(dstChars);
    (void)toFlags;      // to is used as given, folder or file

    wchar_t folder[PATH_CHARS];
    if (fromFlags & PATH_REL_FOLDER)
        CopyPart(folder, ARRSIZE(folder), from, StrLen(from));
    else
        PathGetDirectory(folder, from, ARRSIZE(folder));

    // The common part ends after the last component equal in both, ignoring case and
    // the kind of separator; a component ends at a separator or at the end of its path.
    size_t i = 0, common = 0;
    for (;; ++i) {
        wchar_t a = folder[i], b = to[i];
        bool endA = !a || IsSlash(a), endB = !b || IsSlash(b);
        // common moves only where both components end together, so "C:\ab" and "C:\abc" share just
        // "C:\" and not "C:\ab".
        if (a && b && endA && endB)
            common = i + 1;
        else if (endA && endB && i)
            common = i;
        if (!a || !b || (endA != endB) || (!endA && FoldAscii(a) != FoldAscii(b)))
            break;
    }
    // Nothing shared, as with two different drives: no relative path exists, so dst is emptied and
    // 0 returned.
    if (!common) {
        dst[0] = 0;
        return 0;
    }
    if (common == 2 && folder[1] == ':')
        common = 3;

    PathWriter out(dst, dstChars);
    size_t folderLength = StrLen(folder);
    // common may have been raised to 3 while folder is just "C:", so the start is held to the
    // terminator.
    const wchar_t * rest = folder + (common < folderLength ? common : folderLength);
    if (IsSlash(*rest))
        ++rest;
    // The folder is wholly shared, so the result starts from it: "C:\a" to "C:\a\x" gives ".\x".
    if (!*rest)
        out.Put('.');
    while (*rest) {
        size_t n = ComponentLength(rest);
        rest += n;
        out.Append(*rest ? L"..\\" : L"..");
    }

    size_t toLength = StrLen(to);
    // When to is the folder itself or one above it, nothing is left to append and the dots are the
    // whole result.
    if (toLength > common) {
        const wchar_t * tail = to + common;
        // The last ".." or "." has no separator, so tail must begin with one. From "C:\a\b" to
        // "C:\a\c\x.txt" common is 5, the tail steps back to "\c\x.txt" and the result is
        // "..\c\x.txt".
        if (IsSlash(to[common - 1]))
            --tail;
        else
            ASSERT(IsSlash(to[common]));
        out.Append(tail);
    }
    return 1;
}
