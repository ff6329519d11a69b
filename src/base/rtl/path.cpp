#include "base/rtl/path.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "base/os/win32/ospath.h"

namespace {
// The parts of a path; PathSplit cuts each to fit.
struct PathParts {
    wchar_t drive[PATH_COMPONENT_CHARS];
    wchar_t dir[PATH_COMPONENT_CHARS];
    wchar_t fname[PATH_COMPONENT_CHARS];
    wchar_t ext[PATH_COMPONENT_CHARS];
    explicit PathParts (const wchar_t src[]) { PathSplit(src, drive, dir, fname, ext); }
};
}

void PathCombine (wchar_t dst[], const wchar_t folder[], const wchar_t name[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(folder);
    ASSERT(name);
    ASSERT(dstChars);
    // An aliased input is copied first.
    wchar_t copy[PATH_CHARS];
    if (dst == folder || dst == name) {
        StrCopy(copy, dst, ARRSIZE(copy));
        if (dst == folder)
            folder = copy;
        if (dst == name)
            name = copy;
    }
    PathMake(dst, dstChars, nullptr, folder, name, nullptr);
}

void PathGetDirectory (wchar_t dst[], const wchar_t src[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    PathParts parts(src);
    PathMake(dst, dstChars, parts.drive, parts.dir, nullptr, nullptr);
}

void PathGetExeDir (wchar_t dst[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    PathGetExePath(dst, dstChars);
    PathGetDirectory(dst, dst, dstChars);
}

void PathCopyFileName (wchar_t dst[], const wchar_t src[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    PathParts parts(src);
    PathMake(dst, dstChars, nullptr, nullptr, parts.fname, parts.ext);
}

void PathRemoveExt (wchar_t dst[], const wchar_t src[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    PathParts parts(src);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, nullptr);
}

void PathReplaceExt (wchar_t dst[], const wchar_t src[], const wchar_t ext[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    ASSERT(dst != ext);
    PathParts parts(src);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, ext);
}

void PathAddDefaultExt (wchar_t dst[], const wchar_t src[], const wchar_t ext[], unsigned dstChars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(dstChars);
    ASSERT(dst != ext);
    PathParts parts(src);
    PathMake(dst, dstChars, parts.drive, parts.dir, parts.fname, parts.ext[0] ? parts.ext : ext);
}
