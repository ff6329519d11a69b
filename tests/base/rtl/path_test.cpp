/*
 * Checks how paths are joined, split and given new extensions, and how the program's own folder is
 * found. Tables of inputs and expected strings drive most tests, and each result is written to a
 * buffer whose size is given in characters, terminator included. Forward slashes in the input come
 * out as backslashes. Joining may write over either of its inputs, but a null destination, a zero
 * size or an extension that is also the destination must end the process with code 1.
 */
#include <gtest/gtest.h>
#include <string>
#include "base/rtl/path.h"
#include "base/os/win32/ospath.h"

// Cuts each wide character to a char so that failure messages can print the path. This is faithful
// for ASCII, which the tables here keep to.
static std::string Narrow (const wchar_t s[]) {
    std::string out;
    for (; *s; ++s)
        out += (char)*s;
    return out;
}

TEST(Path, CombineJoinsWithOneSeparator) {
    // A separator is added only between two parts that lack one: an empty folder adds none, while
    // an empty name still leaves the folder ending in one.
    static const struct Case { const wchar_t * folder, * name, * expected; } s_cases[] = {
        { L"c:\\game",   L"data.dat",   L"c:\\game\\data.dat" },
        { L"c:\\game\\", L"data.dat",   L"c:\\game\\data.dat" },
        { L"c:\\game",   L"\\data.dat", L"c:\\game\\data.dat" },
        { L"c:/game/",   L"sub/x.dat",  L"c:\\game\\sub\\x.dat" },
        { L"",           L"name",       L"name" },
        { L"dir",        L"",           L"dir\\" },
    };
    for (const Case & c : s_cases) {
        wchar_t dst[PATH_CHARS];
        PathCombine(dst, c.folder, c.name, ARRSIZE(dst));
        EXPECT_STREQ(c.expected, dst) << Narrow(c.folder) << " + " << Narrow(c.name);
    }
}

TEST(Path, CombineInPlaceAndTruncated) {
    wchar_t buffer[PATH_CHARS] = L"c:\\game";
    // The destination is the folder here and the name below, so neither input may be overwritten
    // before it has been read.
    PathCombine(buffer, buffer, L"data.dat", ARRSIZE(buffer));
    EXPECT_STREQ(L"c:\\game\\data.dat", buffer);
    wchar_t name[PATH_CHARS] = L"data.dat";
    PathCombine(name, L"c:\\game", name, ARRSIZE(name));
    EXPECT_STREQ(L"c:\\game\\data.dat", name);

    wchar_t small[8];
    PathCombine(small, L"c:\\game", L"data.dat", ARRSIZE(small));
    EXPECT_STREQ(L"c:\\game", small);       // 7 characters and the terminator
}

TEST(Path, PartsExchanged) {
    // Only a dot after the last separator starts an extension, so a\b.c\d has none, and only the
    // last one counts in z.tar.gz. The new extension may come with or without its dot. The
    // defaulted column changes only names that have no extension.
    static const struct Case {
        const wchar_t * src, * ext;
        const wchar_t * directory, * fileName, * withoutExt, * replaced, * defaulted;
    } s_cases[] = {
        { L"c:\\game\\data.dat", L"ini",  L"c:\\game\\", L"data.dat", L"c:\\game\\data", L"c:\\game\\data.ini", L"c:\\game\\data.dat" },
        { L"a\\b.c\\d",          L"txt",  L"a\\b.c\\",   L"d",        L"a\\b.c\\d",      L"a\\b.c\\d.txt",      L"a\\b.c\\d.txt" },
        { L"x",                  L".ini", L"",           L"x",        L"x",              L"x.ini",              L"x.ini" },
        { L"c:file.txt",         L"bak",  L"c:",         L"file.txt", L"c:file",         L"c:file.bak",         L"c:file.txt" },
        { L"/u/v.w/z.tar.gz",    L"zip",  L"\\u\\v.w\\", L"z.tar.gz", L"\\u\\v.w\\z.tar", L"\\u\\v.w\\z.tar.zip", L"\\u\\v.w\\z.tar.gz" },
        { L"\\\\srv\\share\\f",  L"log",  L"\\\\srv\\share\\", L"f",  L"\\\\srv\\share\\f", L"\\\\srv\\share\\f.log", L"\\\\srv\\share\\f.log" },
    };
    for (const Case & c : s_cases) {
        wchar_t dst[PATH_CHARS];
        PathGetDirectory(dst, c.src, ARRSIZE(dst));
        EXPECT_STREQ(c.directory, dst) << Narrow(c.src);
        PathCopyFileName(dst, c.src, ARRSIZE(dst));
        EXPECT_STREQ(c.fileName, dst) << Narrow(c.src);
        PathRemoveExt(dst, c.src, ARRSIZE(dst));
        EXPECT_STREQ(c.withoutExt, dst) << Narrow(c.src);
        PathReplaceExt(dst, c.src, c.ext, ARRSIZE(dst));
        EXPECT_STREQ(c.replaced, dst) << Narrow(c.src);
        PathAddDefaultExt(dst, c.src, c.ext, ARRSIZE(dst));
        EXPECT_STREQ(c.defaulted, dst) << Narrow(c.src);
    }
}

TEST(Path, ExeDirHoldsTheProgram) {
    wchar_t dir[PATH_CHARS], exe[PATH_CHARS];
    PathGetExeDir(dir, ARRSIZE(dir));
    PathGetExePath(exe, ARRSIZE(exe));
    size_t length = wcslen(dir);
    ASSERT_GT(length, 3u);
    EXPECT_EQ(L'\\', dir[length - 1]);
    EXPECT_EQ(0, wcsncmp(dir, exe, length));
    // The folder is a prefix of the full path, and what follows it is just the program's name.
    EXPECT_STREQ(L"test_base_rtl.exe", exe + length);
}

TEST(PathDeathTest, NullAndAliasedArguments) {
    wchar_t dst[16];
    EXPECT_EXIT(PathCombine(nullptr, L"a", L"b", 4), ::testing::ExitedWithCode(1), "dst");
    EXPECT_EXIT(PathGetDirectory(dst, L"a", 0), ::testing::ExitedWithCode(1), "dstChars");
    EXPECT_EXIT(PathReplaceExt(dst, L"a", dst, ARRSIZE(dst)), ::testing::ExitedWithCode(1), "dst != ext");
}
