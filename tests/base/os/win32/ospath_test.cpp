/*
 * Checks Windows path and folder functions in two ways: tables of strings go through the
 * splitting, joining, naming and relative-path calls, and a fixture runs the calls that touch the
 * disk inside a scratch folder. The fixture builds and clears that folder with PathCombine,
 * PathCreateDirectory and PathFindFiles, which are themselves under test, so a break in one of
 * them can fail every fixture test at once. The last tests read process-wide state such as the
 * executable's name, the temporary folder and the log folder, so they depend on how and where the
 * program runs.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>
#include "base/os/win32/osansi.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osprocess.h"
#include "base/rtl/path.h"

// Keeps the low byte of each character, so messages are readable for ASCII paths. Null gives an
// empty string, which the PathMake table needs because its rows leave parts out.
static std::string Narrow (const wchar_t s[]) {
    std::string out;
    for (; s && *s; ++s)
        out += (char)*s;
    return out;
}

TEST(PathSplit, Table) {
    // The rows fix the split points: a network share counts as the drive, the last dot starts the
    // extension (file.tar.gz gives file.tar and .gz), and a dot inside a folder name does not
    // count, as in a\b.c\d. A name that starts with its last dot is all extension.
    static const struct Case { const wchar_t * path, * drive, * dir, * fname, * ext; } s_cases[] = {
        { L"\\\\srv\\share\\dir\\f.txt", L"\\\\srv\\share", L"\\dir\\",    L"f",      L".txt" },
        { L"c:\\game\\data.dat",         L"c:",             L"\\game\\",   L"data",   L".dat" },
        { L"a\\b.c\\d",                  L"",               L"a\\b.c\\",   L"d",      L"" },
        { L"/x/y.z",                     L"",               L"/x/",        L"y",      L".z" },
        { L"c:file.tar.gz",              L"c:",             L"",           L"file.tar", L".gz" },
        { L"dir\\",                      L"",               L"dir\\",      L"",       L"" },
        { L".profile",                   L"",               L"",           L"",       L".profile" },
        { L"\\\\srv",                    L"\\\\srv",        L"",           L"",       L"" },
        { L"",                           L"",               L"",           L"",       L"" },
    };
    for (const Case & c : s_cases) {
        wchar_t drive[PATH_COMPONENT_CHARS], dir[PATH_COMPONENT_CHARS];
        wchar_t fname[PATH_COMPONENT_CHARS], ext[PATH_COMPONENT_CHARS];
        PathSplit(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(c.drive, drive) << Narrow(c.path);
        EXPECT_STREQ(c.dir, dir) << Narrow(c.path);
        EXPECT_STREQ(c.fname, fname) << Narrow(c.path);
        EXPECT_STREQ(c.ext, ext) << Narrow(c.path);
        // Reassembled, the path comes back with backslashes.
        wchar_t made[PATH_CHARS];
        PathMake(made, ARRSIZE(made), drive, dir, fname, ext);
        std::wstring expected(c.path);
        for (wchar_t & ch : expected)
            if (ch == '/')
                ch = '\\';
        EXPECT_STREQ(expected.c_str(), made) << Narrow(c.path);
    }
    // Outputs are optional.
    wchar_t ext[PATH_COMPONENT_CHARS];
    PathSplit(L"a\\b.c", nullptr, nullptr, nullptr, ext);
    EXPECT_STREQ(L".c", ext);
}

TEST(PathMake, AddsSeparatorsAndDots) {
    // The chars column is the capacity including the terminator: 5 leaves room for abcd, and 3
    // holds c: but not the separator after it. A leading slash on the file name is dropped,
    // whether or not a directory comes before it.
    static const struct Case {
        const wchar_t * drive, * dir, * fname, * ext;
        unsigned chars;
        const wchar_t * expected;
    } s_cases[] = {
        { nullptr, L"a/b",       L"x",      nullptr, PATH_CHARS, L"a\\b\\x" },
        { L"c:",   L"\\game",    L"data",   L"dat",  PATH_CHARS, L"c:\\game\\data.dat" },
        { nullptr, nullptr,      L"\\x",    L".txt", PATH_CHARS, L"x.txt" },
        { nullptr, L"dir\\",     L"/x",     L"",     PATH_CHARS, L"dir\\x" },
        { nullptr, L"abcdefgh",  L"x",      nullptr, 5,          L"abcd" },
        { L"c:",   L"\\",        nullptr,   nullptr, 3,          L"c:" },
    };
    for (const Case & c : s_cases) {
        wchar_t path[PATH_CHARS];
        PathMake(path, c.chars, c.drive, c.dir, c.fname, c.ext);
        EXPECT_STREQ(c.expected, path) << Narrow(c.drive) << "|" << Narrow(c.dir) << "|" << Narrow(c.fname);
    }
}

TEST(PathMake, CutDriveIsNotTakenForASeparator) {
    // The check that a drive does not end with a separator looks at the drive, not at
    // what fitted of it, nor before the buffer when nothing fitted.
    wchar_t buffer[8] = { '\\', 'j', 'u', 'n', 'k' };
    PathMake(buffer + 1, 1, L"c:", L"\\dir", nullptr, nullptr);
    EXPECT_STREQ(L"", buffer + 1);
    // One character fits here, the first backslash of the share name. The output then ends with a
    // separator although the drive itself does not, and the call must still return normally.
    PathMake(buffer, 2, L"\\\\srv\\share", L"\\dir", nullptr, nullptr);
    EXPECT_STREQ(L"\\", buffer);
    wchar_t small[2];
    PathGetDirectory(small, L"\\\\srv\\share\\f.txt", ARRSIZE(small));
    EXPECT_STREQ(L"\\", small);
}

TEST(PathDeathTest, SplitAndMakeMisuse) {
    wchar_t buffer[PATH_CHARS] = L"c:\\a";
    // EXPECT_EXIT runs each call in a child process and matches the text against its error output.
    // Renaming the variables in the checked conditions would therefore fail this test, even with
    // the checks still in place.
    EXPECT_EXIT(PathSplit(buffer, buffer, nullptr, nullptr, nullptr), ::testing::ExitedWithCode(1), "path != drive");
    EXPECT_EXIT(PathMake(buffer, ARRSIZE(buffer), L"c:\\", L"x", nullptr, nullptr), ::testing::ExitedWithCode(1), "IsSlash");
    EXPECT_EXIT(PathMakeRelative(buffer, 0, nullptr, 0, L"x", 4), ::testing::ExitedWithCode(1), "from");
}

TEST(PathQueries, NamesExtensionsAndRelativity) {
    // A drive letter or a leading slash is enough to make a path not relative, so c:name.a.b and
    // /root/f both give false, while an empty path counts as relative. A bare share has no file
    // name, because its last part belongs to the drive.
    static const struct Case { const wchar_t * path, * name, * ext; bool relative; } s_cases[] = {
        { L"C:\\dir.x\\file",          L"file",     L"",     false },
        { L"C:\\dir\\file.txt",        L"file.txt", L".txt", false },
        { L"c:name.a.b",               L"name.a.b", L".b",   false },
        { L"\\\\srv\\share",           L"",         L"",     false },
        { L"\\\\srv\\share\\f.x",      L"f.x",      L".x",   false },
        { L"/root/f",                  L"f",        L"",     false },
        { L"rel/f.y",                  L"f.y",      L".y",   true },
        { L"",                         L"",         L"",     true },
    };
    for (const Case & c : s_cases) {
        EXPECT_STREQ(c.name, PathGetFileName(c.path)) << Narrow(c.path);
        EXPECT_STREQ(c.ext, PathGetExt(c.path)) << Narrow(c.path);
        EXPECT_EQ(c.relative, PathIsRelative(c.path)) << Narrow(c.path);
    }
}

TEST(PathMakeRelative, Table) {
    // Without PATH_REL_FOLDER the last part of the from path is taken as a file and dropped. In
    // the first row the start is C:\game\a\b, the shared part is C:\game, so two steps up and then
    // maps\y. Whole names are compared, ignoring case and slash direction, which is why gamex and
    // game do not match. Different drives, or paths without one, give 0.
    static const struct Case {
        unsigned fromFlags;
        const wchar_t * from, * to;
        int result;
        const wchar_t * expected;
    } s_cases[] = {
        { 0,               L"C:\\game\\a\\b\\x.txt", L"C:\\game\\maps\\y",  1, L"..\\..\\maps\\y" },
        { 0,               L"C:\\game\\a.txt",       L"C:\\game\\b.txt",     1, L".\\b.txt" },
        { 0,               L"c:\\GAME\\a.txt",       L"C:/game/sub/b.txt",   1, L".\\sub\\b.txt" },
        { PATH_REL_FOLDER, L"C:\\game",              L"C:\\game\\b",         1, L".\\b" },
        { PATH_REL_FOLDER, L"C:\\game\\a",           L"C:\\game",            1, L".." },
        { PATH_REL_FOLDER, L"C:\\game\\a\\",         L"C:\\game\\a",         1, L"." },
        { 0,               L"C:\\game\\a.txt",       L"C:\\game\\a.txt",     1, L".\\a.txt" },
        { 0,               L"C:\\gamex\\a.txt",      L"C:\\game\\b.txt",     1, L"..\\game\\b.txt" },
        { PATH_REL_FOLDER, L"C:",                    L"C:\\b",               1, L".\\b" },
        { 0,               L"C:\\x\\y.txt",          L"D:\\x\\y.txt",        0, L"" },
        { 0,               L"a.txt",                 L"b.txt",               0, L"" },
    };
    for (const Case & c : s_cases) {
        // Filled beforehand so that the rows with result 0 prove the output is cleared and not
        // just left alone.
        wchar_t dst[PATH_CHARS] = L"junk";
        EXPECT_EQ(c.result, PathMakeRelative(dst, c.fromFlags, c.from, 0, c.to, ARRSIZE(dst)))
            << Narrow(c.from) << " -> " << Narrow(c.to);
        EXPECT_STREQ(c.expected, dst) << Narrow(c.from) << " -> " << Narrow(c.to);
    }
}

// A scratch folder under the temporary folder, removed with everything in it.
class PathFs : public ::testing::Test {
protected:
    // Full path of the scratch folder, without a trailing separator; the search test skips its
    // length plus one to get relative names.
    wchar_t m_root[PATH_CHARS];

    void SetUp () override {
        wchar_t temp[PATH_CHARS], name[64];
        PathGetTempDir(temp, ARRSIZE(temp));
        // The process id keeps test programs running at the same time out of each other's folder.
        // Ids are reused, so a killed run may have left this folder behind, hence the removal
        // before it is created.
        swprintf(name, ARRSIZE(name), L"vdpath%lu", GetCurrentProcessId());
        PathCombine(m_root, temp, name, ARRSIZE(m_root));
        RemoveTree(m_root);
        ASSERT_EQ(0u, PathCreateDirectory(m_root, PATH_CREATE_ALL_LEVELS));
    }
    void TearDown () override { RemoveTree(m_root); }

    // Returns a string by value, so a pointer from At(...).c_str() lasts until the end of the full
    // expression. Tests that need the path for longer store the string first.
    std::wstring At (const wchar_t relative[]) const {
        wchar_t path[PATH_CHARS];
        PathCombine(path, m_root, relative, ARRSIZE(path));
        return path;
    }
    // The parent folder must already exist. A failed assertion here leaves this helper but not the
    // calling test, which runs on without the file.
    void MakeFile (const wchar_t relative[], unsigned bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
        HANDLE file = CreateFileW(At(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << Narrow(relative);
        std::string data(bytes, 'x');
        DWORD written;
        WriteFile(file, data.data(), bytes, &written, nullptr);
        // The file was opened without sharing, so it has to be closed before a test or RemoveTree
        // can delete it.
        CloseHandle(file);
    }
    static void RemoveTree (const wchar_t folder[]) {
        TArray<PathFindEntry> entries;
        wchar_t pattern[PATH_CHARS];
        PathCombine(pattern, folder, L"*", ARRSIZE(pattern));
        // Hidden and system entries must be asked for too, since one file left behind would keep
        // its folder from being removed.
        PathFindFiles(&entries, pattern, PATH_FIND_FILES | PATH_FIND_FOLDERS | PATH_FIND_HIDDEN
            | PATH_FIND_SYSTEM | PATH_FIND_RECURSIVE);
        for (unsigned i = 0; i < entries.Count(); ++i) {
            if (entries[i].flags & PATH_FIND_FILES) {
                // DeleteFileW refuses read-only files, so the attributes are reset first.
                SetFileAttributesW(entries[i].path, FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(entries[i].path);
            }
        }
        // RemoveDirectoryW takes empty folders only, so files go first and folders follow from the
        // back of the list. A parent is listed before what it holds, so sub\deeper goes before
        // sub. With no entries the loop body does not run.
        for (unsigned i = entries.Count(); i--; )
            if (entries[i].flags & PATH_FIND_FOLDERS)
                RemoveDirectoryW(entries[i].path);
        RemoveDirectoryW(folder);
    }
};

TEST_F(PathFs, CreateDirectoryResults) {
    std::wstring nested = At(L"a\\b\\c");
    EXPECT_EQ((unsigned)PATH_CREATE_FAILED, PathCreateDirectory(nested.c_str(), 0));   // parent missing
    EXPECT_EQ(0u, PathCreateDirectory(nested.c_str(), PATH_CREATE_ALL_LEVELS));
    EXPECT_EQ(0u, PathCreateDirectory(nested.c_str(), 0));                              // exists
    EXPECT_EQ((unsigned)PATH_CREATE_FOLDER_EXISTS, PathCreateDirectory(nested.c_str(), PATH_CREATE_EXISTING_FAIL));
    EXPECT_EQ(0u, PathCreateDirectory(nested.c_str(), PATH_CREATE_SYSTEM_ERROR));
    // The same refusal as PATH_CREATE_FOLDER_EXISTS above, reported as a Windows error code
    // because of PATH_CREATE_SYSTEM_ERROR.
    EXPECT_EQ((unsigned)ERROR_ALREADY_EXISTS,
        PathCreateDirectory(nested.c_str(), PATH_CREATE_SYSTEM_ERROR | PATH_CREATE_EXISTING_FAIL));

    MakeFile(L"file.bin", 3);
    // A file in the way is an error even without PATH_CREATE_EXISTING_FAIL, unlike an existing
    // folder.
    EXPECT_EQ((unsigned)PATH_CREATE_FILE_EXISTS, PathCreateDirectory(At(L"file.bin").c_str(), 0));
    EXPECT_EQ(0, PathIsFile(At(L"a").c_str()));
    EXPECT_EQ(1, PathIsFile(At(L"file.bin").c_str()));

    // A file's path with the file flag creates its folder only.
    std::wstring forFile = At(L"d\\e\\new.txt");
    EXPECT_EQ(0u, PathCreateDirectory(forFile.c_str(), PATH_CREATE_ALL_LEVELS | PATH_CREATE_PATH_IS_FILE));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(At(L"d\\e").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(forFile.c_str()));
}

TEST_F(PathFs, RemoveDirectoryWalksUpWhileEmpty) {
    ASSERT_EQ(0u, PathCreateDirectory(At(L"keep\\x\\y\\z").c_str(), PATH_CREATE_ALL_LEVELS));
    MakeFile(L"keep\\stay.txt", 1);
    // The file named here does not exist; the flag just drops the last part. Removal then takes z,
    // y and x and stops at keep, which still holds stay.txt.
    PathRemoveDirectory(At(L"keep\\x\\y\\z\\file.txt").c_str(), PATH_CREATE_ALL_LEVELS | PATH_CREATE_PATH_IS_FILE);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(At(L"keep\\x").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(At(L"keep").c_str()));   // not empty

    // Without the level flag only the one folder goes.
    ASSERT_EQ(0u, PathCreateDirectory(At(L"p\\q").c_str(), PATH_CREATE_ALL_LEVELS));
    PathRemoveDirectory(At(L"p\\q").c_str(), 0);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(At(L"p\\q").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(At(L"p").c_str()));

    EXPECT_EQ(1, PathDeleteFile(At(L"keep\\stay.txt").c_str()));
    EXPECT_EQ(0, PathDeleteFile(At(L"keep\\stay.txt").c_str()));
}

TEST_F(PathFs, FindFilesFiltersAndRecurses) {
    MakeFile(L"one.dat", 10);
    MakeFile(L"two.txt", 20);
    MakeFile(L"secret.dat", 5, FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(0u, PathCreateDirectory(At(L"sub\\deeper").c_str(), PATH_CREATE_ALL_LEVELS));
    MakeFile(L"sub\\three.dat", 30);
    MakeFile(L"sub\\deeper\\four.dat", 40);

    auto find = [&](const wchar_t pattern[], unsigned flags) {
        TArray<PathFindEntry> entries;
        PathFindFiles(&entries, At(pattern).c_str(), flags);
        // Runs for every search, including the one that finds nothing, so PathFindFiles has to set
        // the growth step whether or not there are matches.
        EXPECT_GE(entries.Growth(), 64u);
        std::string names;
        for (unsigned i = 0; i < entries.Count(); ++i) {
            std::wstring full = entries[i].path;
            // Cuts the root and its separator, leaving names such as sub\three.dat. Every entry
            // ends with a space, which the sorting helper splits on, so test file names must not
            // contain spaces.
            names += Narrow(full.c_str() + wcslen(m_root) + 1);
            names += (entries[i].flags & PATH_FIND_FOLDERS) ? "/ " : " ";
            if (full == At(L"sub\\three.dat")) {
                EXPECT_EQ(30u, entries[i].bytes);
            }
        }
        return names;
    };
    // Enumeration order within a folder is the file system's: compare sorted words.
    auto sorted = [](std::string s) {
        std::vector<std::string> words;
        size_t start = 0, space;
        while ((space = s.find(' ', start)) != std::string::npos) {
            words.push_back(s.substr(start, space - start));
            start = space + 1;
        }
        std::sort(words.begin(), words.end());
        std::string out;
        for (auto & w : words)
            out += w + " ";
        return out;
    };
    EXPECT_EQ("one.dat ", sorted(find(L"*.dat", PATH_FIND_FILES)));
    EXPECT_EQ("one.dat secret.dat ", sorted(find(L"*.dat", PATH_FIND_FILES | PATH_FIND_HIDDEN)));
    EXPECT_EQ("sub/ ", sorted(find(L"*", PATH_FIND_FOLDERS)));
    // Subfolders are entered although their own names do not match *.dat, and the hidden file
    // stays out without its flag.
    EXPECT_EQ("one.dat sub\\deeper\\four.dat sub\\three.dat ", sorted(find(L"*.dat", PATH_FIND_FILES | PATH_FIND_RECURSIVE)));
    // "**" searches subfolders without the flag; a folder's own matches come before
    // those of its subfolders.
    std::string all = find(L"**", PATH_FIND_FILES);
    EXPECT_EQ("one.dat sub\\deeper\\four.dat sub\\three.dat two.txt ", sorted(all));
    // Positions in the unsorted text show the order in which entries were added.
    size_t sub = all.find("sub\\three.dat"), deeper = all.find("sub\\deeper\\four.dat");
    EXPECT_LT(all.find("two.txt"), sub);
    EXPECT_LT(sub, deeper);
    EXPECT_EQ("", find(L"nothing\\*.dat", PATH_FIND_FILES));
}

TEST_F(PathFs, RelativeFullPathLeavesWorkingFolderAlone) {
    ASSERT_EQ(0u, PathCreateDirectory(At(L"base\\inner").c_str(), PATH_CREATE_ALL_LEVELS));
    std::wstring base = At(L"base");
    wchar_t before[PATH_CHARS];
    GetCurrentDirectoryW(ARRSIZE(before), before);

    static const wchar_t * const s_paths[] = {
        L"x\\y.txt", L"..\\z", L"inner\\..\\w", L".\\.\\v", L"\\rooted\\f", L"C:\\abs\\f", L"inner/", L"C:rel\\f",
    };
    for (const wchar_t * path : s_paths) {
        // What resolving from inside the base folder gives, done the old way here,
        // single-threaded, to compare with.
        SetCurrentDirectoryW(base.c_str());
        wchar_t expected[PATH_CHARS];
        GetFullPathNameW(path, ARRSIZE(expected), expected, nullptr);
        // Restored before the call under test, so a function that resolved against the working
        // folder instead of the given base would give a different path.
        SetCurrentDirectoryW(before);

        wchar_t dst[PATH_CHARS];
        EXPECT_EQ(1, PathFromStringRelative(dst, path, ARRSIZE(dst), base.c_str())) << Narrow(path);
        EXPECT_STREQ(expected, dst) << Narrow(path);
        wchar_t now[PATH_CHARS];
        GetCurrentDirectoryW(ARRSIZE(now), now);
        EXPECT_STREQ(before, now);
    }

    // A base that ends with a separator, a root among them, is joined with one only.
    wchar_t joined[PATH_CHARS];
    EXPECT_EQ(1, PathFromStringRelative(joined, L"x\\y.txt", ARRSIZE(joined), (base + L"\\").c_str()));
    EXPECT_STREQ((base + L"\\x\\y.txt").c_str(), joined);
    // The first three characters are the drive root, such as C:\, so the scratch folder has to be
    // on a lettered drive.
    std::wstring root = base.substr(0, 3);
    EXPECT_EQ(1, PathFromStringRelative(joined, L"x\\y.txt", ARRSIZE(joined), root.c_str()));
    EXPECT_STREQ((root + L"x\\y.txt").c_str(), joined);

    wchar_t dst[PATH_CHARS] = L"junk";
    EXPECT_EQ(0, PathFromStringRelative(dst, L"x", ARRSIZE(dst), At(L"missing").c_str()));
    EXPECT_STREQ(L"", dst);
    // Too long for the destination.
    EXPECT_EQ(0, PathFromStringRelative(dst, L"x", 4, base.c_str()));
    EXPECT_STREQ(L"", dst);
}

TEST(PathFolders, ModuleTempPersonalAndCommandLine) {
    wchar_t exe[PATH_CHARS];
    PathGetExePath(exe, ARRSIZE(exe));
    // Tied to the name of the test program; renaming the build target means changing this text and
    // the command line check below.
    EXPECT_STREQ(L"test_base_os_win32.exe", PathGetFileName(exe));
    wchar_t self[PATH_CHARS];
    PathGetThisModulePath(self, ARRSIZE(self));
    EXPECT_STREQ(exe, self);
    EXPECT_NE(nullptr, wcsstr(OsGetCommandLine(), L"test_base_os_win32"));

    wchar_t temp[PATH_CHARS];
    PathGetTempDir(temp, ARRSIZE(temp));
    EXPECT_EQ(L'\\', temp[wcslen(temp) - 1]);
    EXPECT_GT(OsGetDiskFreeSpace(temp), 0u);
    // Room for two characters and the terminator. The expected text holds only where the temporary
    // folder is on drive C.
    PathGetTempDir(temp, 3);
    EXPECT_STREQ(L"C:", temp);          // "C:\temp\" cut to fit

    wchar_t personal[PATH_CHARS];
    unsigned length = PathGetPersonalDir(personal, ARRSIZE(personal));
    EXPECT_EQ(wcslen(personal), length);
    // An empty result is accepted, for accounts without such a folder.
    if (length) {
        EXPECT_EQ(0, PathIsFile(personal));
        // The returned length leaves out the terminator, so passing it as the capacity is one
        // character short.
        EXPECT_EQ(0u, PathGetPersonalDir(personal, length));   // does not fit: empty
        EXPECT_STREQ(L"", personal);
    }

    wchar_t text[256];
    EXPECT_GT(OsGetSystemErrorText(ERROR_FILE_NOT_FOUND, ARRSIZE(text), text), 0u);
    // Windows usually ends its system messages with a line break; the function must return the
    // text without it.
    EXPECT_EQ(nullptr, wcschr(text, '\n'));
    EXPECT_EQ(nullptr, wcschr(text, '\r'));
}

TEST(OsLogDir, DefaultsToExeFolderThenStaysSet) {
    wchar_t exeDir[PATH_CHARS], logDir[PATH_CHARS];
    PathGetExeDir(exeDir, ARRSIZE(exeDir));
    OsGetLogDir(ARRSIZE(logDir), logDir);
    EXPECT_STREQ(exeDir, logDir);
    // Comes after the first read on purpose: the folder handed out then must stay in force. A test
    // that set the log folder earlier in the same process could upset the first comparison.
    OsSetLogDir(L"C:\\somewhere\\else");
    OsGetLogDir(ARRSIZE(logDir), logDir);
    EXPECT_STREQ(exeDir, logDir);
}
