// Profiles: parsing, typed getters and their warnings, saving what reads back the same,
// refused names and values, enumerators, failed saves, and a fuzz of the parser.
#include <gtest/gtest.h>
#include <windows.h>
#include <random>
#include <string>
#include <vector>
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/profile.h"
#include "support/diskfile.h"
#include "support/loglines.h"
#include "support/pageend.h"

namespace {

// A profile file in UTF-16 with its mark.
std::wstring WriteText (const std::wstring & text) {
    // The caller owns the file and has to delete it. The check below is an EXPECT because ASSERT
    // macros cannot be used in a function that returns a value.
    std::wstring path = diskfile::TempPath(L"prf");
    std::wstring content = L"\xFEFF" + text;
    EXPECT_TRUE(diskfile::Write(path, content.data(), content.size() * sizeof(wchar_t)));
    return path;
}

// Adds each text as a file of its own, in order, so later texts override earlier ones. The caller
// closes the returned profile.
HProfile Load (const std::vector<std::wstring> & texts) {
    HProfile profile = ProfileCreate();
    for (const std::wstring & text : texts) {
        std::wstring path = WriteText(text);
        EXPECT_EQ(1, ProfileAddFile(profile, path.c_str()));
        // A result of 1 from ProfileAddFile does not yet mean that the text has been read, so
        // pending parsing is finished before the file is deleted. WaitClosed comes first because
        // Windows may refuse to delete a file that is still open.
        ProfileParsePending(profile);
        diskfile::WaitClosed(path.c_str());
        DeleteFileW(path.c_str());
    }
    return profile;
}

// index picks one value of a comma-separated list. "(none)" comes back for a missing key, a
// missing index and an empty value alike.
std::wstring Get (HProfile profile, const wchar_t section[], const wchar_t key[], unsigned index = 0) {
    return ProfileGetString(profile, section, key, L"(none)", index);
}

} // namespace

TEST(Profile, SectionsKeysAndValues) {
    // The adjacent literals join into a single text, hence a single file. Top stands before any
    // section and is found under the empty section name, and a key may follow the closing bracket
    // on the same line, as in [Tail]x=1.
    HProfile profile = Load({
        L"Top = 1\r\n"
        L"[File]\r\nClientPort = 6112\r\n"
        L"[List]\r\nKey=a, \"b, c\", d\r\nSemi=a; b\r\nComment=a ;b\r\n"
        L"  Blank  =  x  ,  , y \t\r\nEmpty=\r\nQuoted=\" edge \",\"line\nfeed; \"\r\n"
        L"NoValue\r\n; a comment line\r\n[Tail]x=1\r\nUnclosed=\"runs on\r\nNext=2",
    });
    EXPECT_EQ(6112u, ProfileGetUnsigned(profile, L"File", L"ClientPort", 0, 0));
    EXPECT_EQ(6112u, ProfileGetUnsigned(profile, L"FILE", L"CLIENTPORT", 0, 0));
    EXPECT_EQ(L"1", Get(profile, L"", L"Top"));
    // A semicolon starts a comment only at the start of a line or after a blank, so "a; b" is kept
    // whole while "a ;b" ends at a. An empty value keeps its place in the list, which is why y has
    // index 2. Quotes preserve commas, edge blanks, line feeds and semicolons.
    static const struct Case { const wchar_t * key; unsigned index; const wchar_t * value; } s_cases[] = {
        { L"Key", 0, L"a" }, { L"Key", 1, L"b, c" }, { L"Key", 2, L"d" }, { L"Key", 3, L"(none)" },
        { L"Semi", 0, L"a; b" },
        { L"Comment", 0, L"a" }, { L"Comment", 1, L"(none)" },
        { L"Blank", 0, L"x" }, { L"Blank", 1, L"(none)" }, { L"Blank", 2, L"y" },
        { L"Empty", 0, L"(none)" },
        { L"Quoted", 0, L" edge " }, { L"Quoted", 1, L"line\nfeed; " },
        { L"NoValue", 0, L"(none)" },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.value, Get(profile, L"List", c.key, c.index)) << c.key << " " << c.index;
    EXPECT_EQ(L"1", Get(profile, L"Tail", L"x"));
    // Inside quotes the carriage return is dropped and the line feed kept, so the next line
    // becomes part of the value.
    EXPECT_EQ(L"runs on\nNext=2", Get(profile, L"Tail", L"Unclosed"));   // the quote never closes
    ProfileClose(profile);
}

TEST(Profile, LaterFilesOverrideByKeyAndIndex) {
    // The second text names the same section and key in another case and has one value, so it
    // replaces index 0 and leaves index 1 and the other key alone.
    HProfile profile = Load({ L"[S]\r\nK=one,two\r\nOther=x\r\n", L"[s]\r\nk=uno\r\n" });
    EXPECT_EQ(L"uno", Get(profile, L"S", L"K", 0));
    EXPECT_EQ(L"two", Get(profile, L"S", L"K", 1));
    EXPECT_EQ(L"x", Get(profile, L"S", L"Other"));
    ProfileClose(profile);
}

TEST(Profile, TextWithoutMarkIsIgnoredOrConverted) {
    CLogLines log;
    HProfile profile = ProfileCreate();
    const wchar_t noMark[] = L"[S]\r\nK=v\r\n";
    // The length is in characters and leaves out the terminator.
    ProfileParseText(profile, noMark, ARRSIZE(noMark) - 1);
    EXPECT_TRUE(log.Saw(L"2:Profile: Invalid unicode file"));
    EXPECT_EQ(L"(none)", Get(profile, L"S", L"K"));

    // A file in the ANSI code page arrives with the mark.
    std::wstring path = diskfile::TempPath(L"prf");
    // The 13 bytes are the text without its terminator: 5 for the section line and 8 for the key
    // line.
    ASSERT_TRUE(diskfile::Write(path, "[S]\r\nK=ansi\r\n", 13));
    ASSERT_EQ(1, ProfileAddFile(profile, path.c_str()));
    EXPECT_EQ(L"ansi", Get(profile, L"S", L"K"));
    ProfileClose(profile);
    diskfile::WaitClosed(path.c_str());
    DeleteFileW(path.c_str());
}

TEST(Profile, NumbersAndTheirWarnings) {
    HProfile profile = Load({ L"[N]\r\nHex=0x1F\r\nOct=017\r\nNeg=-5\r\nTrail=12abc\r\nBad=abc\r\nSpace=7  \r\nF=2.5x\r\n" });
    // A value that is no number yields the caller's default and a warning, while a missing key
    // yields the default silently. Integers follow C prefixes, so 017 is 15, whereas the float
    // getter reads it as 17. An asFloat of 0 means that the float getter is not tried for that
    // row.
    static const struct Case { const wchar_t * key; int asInt; unsigned asUnsigned; float asFloat; const wchar_t * warning; } s_cases[] = {
        { L"Hex",   31, 31, 0.0f, nullptr },
        { L"Oct",   15, 15, 17.0f, nullptr },
        { L"Neg",   -5, (unsigned)-5, -5.0f, nullptr },
        { L"Trail", 12, 12, 12.0f, L"1:The profile string [N]:Trail:'12abc' contains trailing non-whitespace characters." },
        { L"Bad",   -1, 99, 9.5f, L"2:The profile string [N]:Bad:'abc' is not a valid " },
        { L"Space", 7, 7, 7.0f, nullptr },
        { L"Gone",  -1, 99, 9.5f, nullptr },
    };
    for (const Case & c : s_cases) {
        SCOPED_TRACE(testing::Message() << c.key);
        // Created anew for each row, so that the lines taken below come from this row's getters
        // alone.
        CLogLines log;
        EXPECT_EQ(c.asInt, ProfileGetInt(profile, L"N", c.key, -1, 0));
        EXPECT_EQ(c.asUnsigned, ProfileGetUnsigned(profile, L"N", c.key, 99, 0));
        if (c.asFloat != 0.0f) {
            EXPECT_EQ(c.asFloat, ProfileGetFloat(profile, L"N", c.key, 9.5f, 0));
        }
        std::vector<std::wstring> lines = log.Take();
        if (c.warning) {
            ASSERT_FALSE(lines.empty());
            // Only the beginning of the first line is compared. That line comes from
            // ProfileGetInt, which is called first.
            EXPECT_EQ(0u, lines[0].find(c.warning)) << lines[0].c_str();
        }
        else {
            EXPECT_TRUE(lines.empty());
        }
    }
    // The lambda confines the log capture to this one call. substr(2) drops the digit and colon in
    // front of the message.
    EXPECT_EQ(L"The profile string [N]:Bad:'abc' is not a valid integer.", [&] {
        CLogLines log;
        ProfileGetInt(profile, L"N", L"Bad", 0, 0);
        return log.Take()[0].substr(2);
    }());
    EXPECT_EQ(2.5f, ProfileGetFloat(profile, L"N", L"F", 0.0f, 0));
    ProfileClose(profile);
}

// Whatever the setters accept is saved so that it reads back the same; what the text
// cannot carry is refused and logged, and the old value stays.
TEST(Profile, SavedValuesReadBackTheSame) {
    static const wchar_t * const s_values[] = {
        L"plain", L"a,b", L"a ;b", L"a;b", L" lead", L"trail ", L"\ttab\t", L"line\nfeed", L"x=y", L"[br]",
        L"  ", L"\u00e9\u4e2d", L"; starts", L"=",
    };
    HProfile profile = ProfileCreate();
    // The values go to the even indexes 0 to 26, so the saved list must also carry the empty
    // places between them.
    for (unsigned i = 0; i < ARRSIZE(s_values); ++i)
        EXPECT_TRUE(ProfileSetString(profile, L"Values", L"One", s_values[i], 2 * i));   // empty between
    EXPECT_TRUE(ProfileSetString(profile, L"", L"TopKey", L"top", 0));
    // An equals sign would end the key early on reading, so this key is refused. Blanks and an
    // opening bracket in a section name are fine, as is a semicolon in a key when no blank
    // precedes it.
    EXPECT_TRUE(ProfileSetString(profile, L" spaced [section ", L"key with = no", L"v", 0) == false);
    EXPECT_TRUE(ProfileSetString(profile, L" spaced [section ", L"key;semi", L"v", 0));
    EXPECT_TRUE(ProfileSetString(profile, L"Names", L"", L"empty key", 0));
    // Only index 1 is set, so the number has to be found again behind an empty first value.
    EXPECT_TRUE(ProfileSetUnsigned(profile, L"Names", L"Number", 4000000000u, 1));

    CLogLines log;
    // Each row would read back differently: a quote inside a value would end the quoting, ] would
    // close the section name early, edge blanks of a key would be trimmed, and a leading [ or ;
    // would turn the line into a section or a comment.
    static const struct Refused { const wchar_t * section, * key, * value; } s_refused[] = {
        { L"Values", L"One", L"say \"hi\"" }, { L"Values", L"One", L"cr\r" }, { L"Bad]", L"K", L"v" },
        { L"Values", L" lead", L"v" }, { L"Values", L"trail ", L"v" }, { L"Values", L"[k", L"v" },
        { L"Values", L";k", L"v" }, { L"Values", L"a ;b", L"v" }, { L"Values", L"a=b", L"v" },
        { L"Values", L"line\nkey", L"v" },
    };
    for (const Refused & r : s_refused)
        EXPECT_FALSE(ProfileSetString(profile, r.section, r.key, r.value, 0)) << r.key << " " << r.value;
    EXPECT_TRUE(log.Saw(L"cannot be saved"));
    // The first refused row aimed at this very index, so the earlier value must have survived.
    EXPECT_EQ(L"plain", Get(profile, L"Values", L"One", 0));

    std::wstring path = diskfile::TempPath(L"prs");
    ASSERT_EQ(1, ProfileSave(profile, path.c_str()));
    // The file may stay open briefly after the save returns, so the test waits before reading it
    // again.
    ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
    HProfile reread = ProfileCreate();
    ASSERT_EQ(1, ProfileAddFile(reread, path.c_str()));
    // Runs over twice the number of values to cover the odd indexes too, where both profiles must
    // answer "(none)".
    for (unsigned i = 0; i < 2 * ARRSIZE(s_values); ++i)
        EXPECT_EQ(Get(profile, L"Values", L"One", i), Get(reread, L"Values", L"One", i)) << "index " << i;
    EXPECT_EQ(L"top", Get(reread, L"", L"TopKey"));
    EXPECT_EQ(L"v", Get(reread, L" spaced [section ", L"key;semi"));
    EXPECT_EQ(L"empty key", Get(reread, L"Names", L""));
    EXPECT_EQ(4000000000u, ProfileGetUnsigned(reread, L"Names", L"Number", 0, 1));

    // The key before any section is written under "[]". The reread may still hold the
    // file open for a moment, which would refuse the read.
    ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
    std::vector<uint8_t> disk = diskfile::Read(path);
    // The file is read as bytes, and two of them make one UTF-16 character.
    std::wstring text((const wchar_t *)disk.data(), disk.size() / 2);
    EXPECT_NE(std::wstring::npos, text.find(L"[]\r\nTopKey=top\r\n"));
    // Sections are written in the order they were first set. Empty places appear as bare commas,
    // and only values that need it are quoted: "a,b" for its comma and "a ;b" for its would-be
    // comment.
    EXPECT_EQ(0u, text.find(L"\xFEFF[Values]\r\nOne=plain,,\"a,b\",,\"a ;b\""));
    ProfileClose(profile);
    ProfileClose(reread);
    diskfile::WaitClosed(path.c_str());
    DeleteFileW(path.c_str());
}

TEST(Profile, EnumeratorsKeepTheProfile) {
    // [B] and [b] are one section. It keeps the spelling and position of its first appearance, and
    // the later key w joins the end of its list.
    HProfile profile = Load({ L"[B]\r\nz=1\r\ny=2\r\n[A]\r\nx=3\r\n[b]\r\nw=4\r\n" });
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, L"b");
    HProfKeyEnum none = ProfileKeyEnumCreate(profile, L"Missing");
    // The profile is closed before any enumerator is used, so each enumerator has to keep the
    // contents alive until it is closed itself.
    ProfileClose(profile);
    EXPECT_STREQ(L"B", ProfileSectionEnumNext(sections));
    EXPECT_STREQ(L"A", ProfileSectionEnumNext(sections));
    EXPECT_EQ(nullptr, ProfileSectionEnumNext(sections));
    EXPECT_STREQ(L"z", ProfileKeyEnumNext(keys));
    EXPECT_STREQ(L"y", ProfileKeyEnumNext(keys));
    EXPECT_STREQ(L"w", ProfileKeyEnumNext(keys));
    EXPECT_EQ(nullptr, ProfileKeyEnumNext(keys));
    // A missing section still gives a usable enumerator, which ends at once and must be closed
    // like the others.
    EXPECT_EQ(nullptr, ProfileKeyEnumNext(none));
    ProfileSectionEnumClose(sections);
    ProfileKeyEnumClose(keys);
    ProfileKeyEnumClose(none);
}

// A save whose write the system fails, or whose file cannot be opened, returns 0.
TEST(Profile, FailedSavesReturnZero) {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, L"S", L"K", L"value", 0);
    std::wstring path = diskfile::TempPath(L"prs");
    EXPECT_EQ(1, ProfileSave(profile, path.c_str()));
    // The switch makes queued writes fail until it is set back to 0. It has to be reset, or the
    // later saves would fail as well, and the third save shows that a failure leaves the profile
    // able to be saved.
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 1);
    EXPECT_EQ(0, ProfileSave(profile, path.c_str()));
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 0);
    EXPECT_EQ(1, ProfileSave(profile, path.c_str()));

    // In the archive as well.
    std::wstring archivePath = diskfile::TempPath(L"pra");
    HArchive archive = FileOpenArchive(archivePath.c_str(), FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_NE(nullptr, archive);
    FileSetDefaultArchive(archive);
    wchar_t idPath[FILE_ID_MAX_PATH];
    // This path is made from a file id instead of a disk name, so the save goes to the archive
    // that was made the default above.
    FileIdToPath(2, idPath);
    EXPECT_EQ(1, ProfileSave(profile, idPath));
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 1);
    EXPECT_EQ(0, ProfileSave(profile, idPath));
    W9xFileFailQueued(NOTIFY_FILE_WRITE, 0);
    FileCloseArchive(archive);

    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // The path names a folder, which cannot be opened as a file for writing.
    EXPECT_EQ(0, ProfileSave(profile, folder));
    ProfileClose(profile);
    diskfile::WaitClosed(path.c_str());
    DeleteFileW(path.c_str());
    diskfile::WaitClosed(archivePath.c_str());
    DeleteFileW(archivePath.c_str());
}

// Texts of the characters that steer the parser, ending at an inaccessible page, with
// and without a terminator: nothing is read past the text's end.
TEST(ProfileFuzz, AnyTextParses) {
    const unsigned RUNS = 5000;
    const DWORD LIMIT_MS = 20000;
    // The text includes a null character, a second mark and half of a surrogate pair. Taking
    // ARRSIZE - 1 below leaves out only the literal's final terminator, so the null in the middle
    // can still be drawn.
    static const wchar_t s_alphabet[] = L"[]=,;\" \t\r\n\0abK1\xFEFF\xD800";
    // The fixed seed gives the same texts on each run. Only the time limit can change how many of
    // them are tried.
    std::mt19937 rng(2024);
    CPageEndBuffer page(4096);
    const DWORD start = GetTickCount();
    for (unsigned run = 0; run < RUNS && GetTickCount() - start < LIMIT_MS; ++run) {
        std::wstring text(1, L'\xFEFF');
        // At most 119 characters follow the first one, 240 bytes in all, which fits the 4096-byte
        // buffer.
        const unsigned chars = rng() % 120;
        for (unsigned i = 0; i < chars; ++i)
            text += s_alphabet[rng() % (ARRSIZE(s_alphabet) - 1)];
        // About one text in eight loses its mark, so the path that ignores such text is exercised
        // too.
        if (rng() % 8 == 0)
            text[0] = L'x';
        // The copy ends right at the inaccessible page, so reading even one character too many
        // faults at once. The parser gets the exact length and cannot count on a terminator.
        const wchar_t * placed = (const wchar_t *)page.Place((const uint8_t *)text.data(), text.size() * sizeof(wchar_t));
        HProfile profile = ProfileCreate();
        ProfileParseText(profile, placed, (unsigned)text.size());
        HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
        // Walking every section and key also runs the getters on whatever the parser made of the
        // text, with an index from 0 to 2.
        while (const wchar_t * section = ProfileSectionEnumNext(sections)) {
            HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
            while (const wchar_t * key = ProfileKeyEnumNext(keys))
                ProfileGetInt(profile, section, key, 0, rng() % 3);
            ProfileKeyEnumClose(keys);
        }
        ProfileSectionEnumClose(sections);
        ProfileClose(profile);
    }
}

// Preferences that could not be read are never replaced by the little set since: the
// save is refused (whatever the path's spelling) until the file has been read.
TEST(Profile, NoSaveOverAFileThatCouldNotBeRead) {
    const std::wstring path = WriteText(L"[S]\r\nKept=1\r\n");
    // The exact bytes are kept, so that even a rewrite with equal meaning would be noticed later.
    const std::vector<uint8_t> before = diskfile::Read(path);
    HProfile profile = ProfileCreate();
    CLogLines log;
    W9xFileFailQueued(NOTIFY_FILE_READ, 1);
    // Adding still returns 1, since the failure shows only when the file is read. The switch
    // therefore stays on until the lookup below has forced that read.
    ASSERT_EQ(1, ProfileAddFile(profile, path.c_str()));
    EXPECT_EQ(L"(none)", Get(profile, L"S", L"Kept"));
    W9xFileFailQueued(NOTIFY_FILE_READ, 0);
    EXPECT_TRUE(log.Saw(L"could not be read; it will not be saved over"));
    ProfileSetString(profile, L"S", L"New", L"2", 0);

    std::wstring lower = path;
    for (wchar_t & ch : lower)
        ch = towlower(ch);
    const size_t slash = lower.rfind(L'\\');
    const std::wstring dotted = lower.substr(0, slash) + L"\\.\\" + lower.substr(slash + 1);
    EXPECT_EQ(0, ProfileSave(profile, path.c_str()));
    EXPECT_EQ(0, ProfileSave(profile, dotted.c_str()));
    EXPECT_TRUE(log.Saw(L"was not saved: it could not be read"));
    ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
    EXPECT_EQ(before, diskfile::Read(path));
    std::wstring other = diskfile::TempPath(L"prs");
    // Only the unread file is barred. The same profile may be saved anywhere else.
    EXPECT_EQ(1, ProfileSave(profile, other.c_str()));

    // Read at last: saved with both.
    ASSERT_EQ(1, ProfileAddFile(profile, path.c_str()));
    EXPECT_EQ(L"1", Get(profile, L"S", L"Kept"));
    ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
    EXPECT_EQ(1, ProfileSave(profile, path.c_str()));
    ProfileClose(profile);
    HProfile reread = ProfileCreate();
    ASSERT_TRUE(diskfile::WaitClosed(path.c_str()));
    ASSERT_EQ(1, ProfileAddFile(reread, path.c_str()));
    EXPECT_EQ(L"1", Get(reread, L"S", L"Kept"));
    EXPECT_EQ(L"2", Get(reread, L"S", L"New"));
    ProfileClose(reread);
    for (const std::wstring & p : { path, other }) {
        diskfile::WaitClosed(p.c_str());
        DeleteFileW(p.c_str());
    }
}
