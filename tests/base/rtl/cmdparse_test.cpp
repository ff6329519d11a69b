// Command-line parser: token forms, the abbreviation rule, values and their errors,
// positional arguments, response files, and a fuzz of the token parser.
#include <gtest/gtest.h>
#include <windows.h>
#include <random>
#include <string>
#include <vector>
#include "base/os/win32/exe/exe_local.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/cmdparse.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "support/diskfile.h"
#include "support/pageend.h"

namespace {

enum { FPS = 1, NOSOUND, NOUI, EMAIL, OFFSET, SCALE, SOUND3D, EXIT, TWICE };

const CmdDef s_switches[] = {
    { CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED, L"fps", FPS },
    { CMD_KIND_SWITCH | CMD_TYPE_BOOL, L"nosound", NOSOUND },
    { CMD_KIND_SWITCH | CMD_TYPE_BOOL, L"noui", NOUI },
    { CMD_KIND_SWITCH | CMD_TYPE_STRING, L"email", EMAIL },
    { CMD_KIND_SWITCH | CMD_TYPE_INT, L"offset", OFFSET },
    { CMD_KIND_SWITCH | CMD_TYPE_FLOAT, L"scale", SCALE },
    { CMD_KIND_SWITCH | CMD_TYPE_BOOL | CMD_FLAG_DEFAULT_ON, L"sound3d", SOUND3D },
    { CMD_KIND_SWITCH | CMD_TYPE_BOOL | CMD_FLAG_CASE, L"Exit", EXIT },
    { CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED, L"first", TWICE },
    { CMD_KIND_SWITCH | CMD_TYPE_UNSIGNED, L"second", TWICE },
};

struct Errors {
    std::vector<unsigned>     codes;
    std::vector<std::wstring> messages;
    std::vector<std::wstring> tokens;   // taken by the unknown-argument callback
};

void OnError (const wchar_t message[], unsigned code, const wchar_t[], const wchar_t[], void * user) {
    Errors * errors = (Errors *)user;
    errors->codes.push_back(code);
    errors->messages.push_back(message);
}

// A response file: UTF-16 text after its byte-order mark.
bool WriteMarked (const std::wstring & path, const std::wstring & text) {
    const std::wstring marked = L"\xFEFF" + text;
    return diskfile::Write(path, marked.data(), marked.size() * 2);
}

int TakeAll (const wchar_t token[], void * user) {
    ((Errors *)user)->tokens.push_back(token);
    return 1;
}

struct Parsed {
    int      result;
    Errors   errors;
    unsigned fps, nosound, noui, sound3d, exit;
    int      offset;
    float    scale;
    std::wstring email;
};

Parsed Parse (const wchar_t commandLine[]) {
    HCmdParser parser = CmdParserCreate(s_switches, ARRSIZE(s_switches));
    Parsed p;
    p.result  = CmdParse(parser, nullptr, OnError, commandLine, &p.errors);
    p.fps     = (unsigned)CmdGetValue(parser, FPS);
    p.nosound = (unsigned)CmdGetValue(parser, NOSOUND);
    p.noui    = (unsigned)CmdGetValue(parser, NOUI);
    p.sound3d = (unsigned)CmdGetValue(parser, SOUND3D);
    p.exit    = (unsigned)CmdGetValue(parser, EXIT);
    p.offset  = (int)CmdGetValue(parser, OFFSET);
    p.scale   = CmdGetFloat(parser, SCALE);
    p.email   = CmdGetString(parser, EMAIL);
    CmdParserClose(parser);
    return p;
}

} // namespace

TEST(CmdParse, SwitchForms) {
    static const struct Case { const wchar_t * line; unsigned fps, nosound, noui; } s_cases[] = {
        { L"-fps 60", 60, 0, 0 },
        { L"-fps=60", 60, 0, 0 },
        { L"-fps:60", 60, 0, 0 },
        { L"-fps60", 60, 0, 0 },
        { L"/FPS 0x3C", 60, 0, 0 },
        { L"-fps 074", 60, 0, 0 },
        { L"/nosound", 0, 1, 0 },
        { L"-nosound-", 0, 0, 0 },
        { L"-nosound+", 0, 1, 0 },
        { L"-nosoundui", 0, 1, 1 },
        { L"-nosoundnoui", 0, 1, 1 },
        { L"-nosound-noui", 0, 0, 1 },
        { L"-nosoundfps60", 60, 1, 0 },
        { L"  -noui\t-nosound=+  -fps \"75\"  ", 75, 1, 1 },
        { L"-", 0, 0, 0 },
        { L"", 0, 0, 0 },
    };
    for (const Case & c : s_cases) {
        Parsed p = Parse(c.line);
        EXPECT_EQ(1, p.result) << c.line;
        EXPECT_TRUE(p.errors.codes.empty()) << c.line;
        EXPECT_EQ(c.fps, p.fps) << c.line;
        EXPECT_EQ(c.nosound, p.nosound) << c.line;
        EXPECT_EQ(c.noui, p.noui) << c.line;
    }
}

TEST(CmdParse, ValuesOfEachType) {
    Parsed p = Parse(L"\"-email=a b@c.d\" -offset -12 -scale:2.5 -sound3d -Exit");
    EXPECT_EQ(1, p.result);
    EXPECT_EQ(L"a b@c.d", p.email);
    EXPECT_EQ(-12, p.offset);
    EXPECT_EQ(2.5f, p.scale);
    EXPECT_EQ(0u, p.sound3d);   // on by default: given, it goes off
    EXPECT_EQ(1u, p.exit);

    // Values that do not parse are reported and the parse goes on.
    p = Parse(L"-fps 12x -nosound=maybe -email=last -email=later");
    EXPECT_EQ(1, p.result);
    EXPECT_EQ((std::vector<unsigned>{ CMD_ERROR_INVALID_VALUE, CMD_ERROR_INVALID_VALUE }), p.errors.codes);
    EXPECT_EQ(L"Argument fps invalid value: 12x", p.errors.messages[0]);
    EXPECT_EQ(12u, p.fps);
    EXPECT_EQ(0u, p.nosound);
    EXPECT_EQ(L"later", p.email);

    HCmdParser parser = CmdParserCreate(s_switches, ARRSIZE(s_switches));
    EXPECT_EQ(1, CmdParse(parser, nullptr, nullptr, L"-first 1 -second 2", nullptr));
    EXPECT_EQ(2u, CmdGetValue(parser, TWICE));   // the later row of the id
    EXPECT_STREQ(L"", CmdGetString(parser, EMAIL));
    CmdParserClose(parser);
}

TEST(CmdParse, UnknownSwitchesAndArguments) {
    // No positional rows and no callbacks: the parse stops at the unknown switch.
    Parsed p = Parse(L"-bogus -fps 60");
    EXPECT_EQ(0, p.result);
    EXPECT_EQ(0u, p.fps);
    EXPECT_EQ((std::vector<unsigned>{ CMD_ERROR_INVALID_ARGUMENT, CMD_ERROR_TOO_MANY }), p.errors.codes);
    EXPECT_EQ(L"Invalid argument: bogus", p.errors.messages[0]);
    EXPECT_EQ(L"Too many arguments: -bogus", p.errors.messages[1]);

    p = Parse(L"-exit");   // compared with case
    EXPECT_EQ(0, p.result);
    p = Parse(L"-nosoundux");
    EXPECT_EQ(L"Invalid argument: ux", p.errors.messages[0]);
    EXPECT_EQ(1u, p.nosound);   // set before the rest failed to match

    // The unknown-argument callback takes what nothing else does.
    HCmdParser parser = CmdParserCreate(s_switches, ARRSIZE(s_switches));
    Errors errors;
    EXPECT_EQ(1, CmdParse(parser, TakeAll, nullptr, L"extra -bogus -fps 5", &errors));
    EXPECT_EQ((std::vector<std::wstring>{ L"extra", L"-bogus" }), errors.tokens);
    EXPECT_EQ(5u, CmdGetValue(parser, FPS));

    // The process's own command line: its program path is not a token.
    errors.tokens.clear();
    EXPECT_EQ(1, CmdParse(parser, TakeAll, nullptr, nullptr, &errors));
    for (const std::wstring & token : errors.tokens)
        EXPECT_EQ(std::wstring::npos, token.find(L".exe")) << token.c_str();
    CmdParserClose(parser);
}

TEST(CmdParse, PositionalArguments) {
    static const CmdDef s_rows[] = {
        { CMD_KIND_OPTIONAL_ARG | CMD_TYPE_UNSIGNED, nullptr, 1 },
        { CMD_KIND_REQUIRED_ARG | CMD_TYPE_STRING, nullptr, 2 },
        { CMD_KIND_SWITCH | CMD_TYPE_BOOL, L"v", 3 },
        { CMD_KIND_REQUIRED_ARG | CMD_TYPE_STRING, nullptr, 4 },
    };
    static const struct Case { const wchar_t * line; int result; std::vector<unsigned> codes; const wchar_t * a, * b; unsigned n; } s_cases[] = {
        { L"x y 7", 1, {}, L"x", L"y", 7 },
        { L"x -v y", 1, {}, L"x", L"y", 0 },
        { L"x", 0, { CMD_ERROR_TOO_FEW }, L"x", L"", 0 },
        { L"x y 7 z", 0, { CMD_ERROR_TOO_MANY }, L"x", L"y", 7 },
        { L"x -what y", 1, { CMD_ERROR_INVALID_ARGUMENT, CMD_ERROR_INVALID_VALUE }, L"x", L"-what", 0 },
    };
    for (const Case & c : s_cases) {
        HCmdParser parser = CmdParserCreate(s_rows, ARRSIZE(s_rows));
        Errors errors;
        EXPECT_EQ(c.result, CmdParse(parser, nullptr, OnError, c.line, &errors)) << c.line;
        EXPECT_EQ(c.codes, errors.codes) << c.line;
        EXPECT_STREQ(c.a, CmdGetString(parser, 2)) << c.line;
        EXPECT_STREQ(c.b, CmdGetString(parser, 4)) << c.line;
        EXPECT_EQ(c.n, CmdGetValue(parser, 1)) << c.line;
        CmdParserClose(parser);
    }
}

TEST(CmdParse, ResponseFiles) {
    std::wstring inner = diskfile::TempPath(L"rsp"), wide = diskfile::TempPath(L"rsp");
    std::wstring self = diskfile::TempPath(L"rsp"), loopA = diskfile::TempPath(L"rsp"), loopB = diskfile::TempPath(L"rsp");
    std::wstring ansi = diskfile::TempPath(L"rsp"), empty = diskfile::TempPath(L"rsp");
    // Response files are UTF-16 with their byte-order mark, in either byte order.
    const std::wstring innerText = L"-fps 60\r\n-nosound \"-email=x y\"";
    std::string bigEndian = "\xFE\xFF";
    for (wchar_t ch : innerText) {
        bigEndian += (char)(ch >> 8);
        bigEndian += (char)(ch & 0xFF);
    }
    ASSERT_TRUE(diskfile::Write(inner, bigEndian.data(), bigEndian.size()));
    std::wstring wideText = L"\xFEFF-noui -offset 3 @" + inner;
    ASSERT_TRUE(diskfile::Write(wide, wideText.data(), wideText.size() * 2));
    ASSERT_TRUE(WriteMarked(self, L"-noui @" + self));
    ASSERT_TRUE(WriteMarked(loopA, L"@" + loopB));
    ASSERT_TRUE(WriteMarked(loopB, L"-noui @" + loopA));
    // Text without the mark is no response file, however readable it looks.
    const std::string ansiText = "-fps 60 -nosound";
    ASSERT_TRUE(diskfile::Write(ansi, ansiText.data(), ansiText.size()));
    ASSERT_TRUE(diskfile::Write(empty, "", 0));

    Parsed p = Parse((L"@" + wide).c_str());
    EXPECT_EQ(1, p.result);
    EXPECT_TRUE(p.errors.codes.empty());
    EXPECT_EQ(60u, p.fps);
    EXPECT_EQ(1u, p.nosound);
    EXPECT_EQ(1u, p.noui);
    EXPECT_EQ(3, p.offset);
    EXPECT_EQ(L"x y", p.email);

    // A file that names itself, a loop of two, a missing file, an id path with no
    // archive, a file without the byte-order mark and an empty one: each is an invalid
    // file, and the parse ends.
    std::wstring missing = diskfile::TempPath(L"rsp");
    DeleteFileW(missing.c_str());
    static const wchar_t s_idPath[] = L"@\x0100\x0100";
    for (const std::wstring & line : { L"@" + self, L"@" + loopA, L"@" + missing + L" -fps 1", std::wstring(s_idPath),
                                       L"@" + ansi + L" -fps 1", L"@" + empty + L" -fps 1" }) {
        p = Parse(line.c_str());
        EXPECT_EQ(0, p.result) << line.c_str();
        EXPECT_EQ(0u, p.fps);
        ASSERT_FALSE(p.errors.codes.empty());
        EXPECT_EQ(CMD_ERROR_INVALID_FILE, p.errors.codes.back()) << line.c_str();
        EXPECT_EQ(0u, p.errors.messages.back().find(L"Invalid file: ")) << line.c_str();
    }
    // A file that opens but cannot be read is no empty one: its arguments are not dropped.
    diskfile::WaitClosed(inner.c_str());
    W9xFileFailQueued(NOTIFY_FILE_READ, 1);
    p = Parse((L"@" + inner + L" -fps 1").c_str());
    W9xFileFailQueued(NOTIFY_FILE_READ, 0);
    EXPECT_EQ(0, p.result);
    EXPECT_EQ(0u, p.fps);
    EXPECT_EQ(std::vector<unsigned>{ CMD_ERROR_INVALID_FILE }, p.errors.codes);

    for (const std::wstring & path : { inner, wide, self, loopA, loopB, ansi, empty }) {
        diskfile::WaitClosed(path.c_str());
        DeleteFileW(path.c_str());
    }
}

// Response files that each name the next a thousand times, eight deep, would be read
// 10^21 times; a line of more arguments than the parser takes would be walked whole; a
// response file of more text than it reads would be taken whole. Each ends in one clear
// error, with nothing after it read.
TEST(CmdParse, FanOutAndLongLinesEndInAnError) {
    const unsigned FILES = 8, NAMES = 1000;
    std::vector<std::wstring> files;
    for (unsigned i = 0; i < FILES; ++i)
        files.push_back(diskfile::TempPath(L"rsp"));
    for (unsigned i = 0; i < FILES; ++i) {
        std::wstring text;
        if (i + 1 == FILES)
            text = L"-noui";
        else
            for (unsigned n = 0; n < NAMES; ++n)
                text += L"@" + files[i + 1] + L"\n";
        ASSERT_TRUE(WriteMarked(files[i], text));
    }
    // Few arguments, but more than a megabyte of text.
    const std::wstring big = diskfile::TempPath(L"rsp");
    ASSERT_TRUE(WriteMarked(big, L"-noui" + std::wstring(600000, L' ') + L"-fps 1"));
    files.push_back(big);
    std::wstring longLine;
    for (unsigned n = 0; n < 5000; ++n)
        longLine += L"-nosound ";

    for (const std::wstring & line : { L"@" + files[0] + L" -fps 1", longLine + L"-fps 1", L"@" + big + L" -fps 1" }) {
        Parsed p = Parse(line.c_str());
        EXPECT_EQ(0, p.result);
        EXPECT_EQ(0u, p.fps) << "nothing after the error is read";
        ASSERT_FALSE(p.errors.codes.empty());
        EXPECT_EQ(CMD_ERROR_TOO_LONG, p.errors.codes.back());
        EXPECT_EQ(0u, p.errors.messages.back().find(L"Command line too long: "));
    }
    for (const std::wstring & path : files) {
        diskfile::WaitClosed(path.c_str());
        DeleteFileW(path.c_str());
    }
}

// Command lines of the characters that steer the parser, their terminator the last
// readable character before an inaccessible page.
TEST(CmdParseFuzz, AnyCommandLineParses) {
    const unsigned RUNS = 5000;
    const DWORD LIMIT_MS = 20000;
    static const wchar_t s_alphabet[] = L"-/=:+\" \t\r\n\x1A" L"fpsnoudiEx0x19.@ab";
    std::mt19937 rng(99);
    CPageEndBuffer page(4096);
    HCmdParser parser = CmdParserCreate(s_switches, ARRSIZE(s_switches));
    const DWORD start = GetTickCount();
    for (unsigned run = 0; run < RUNS && GetTickCount() - start < LIMIT_MS; ++run) {
        std::wstring line;
        const unsigned chars = rng() % 60;
        for (unsigned i = 0; i < chars; ++i) {
            wchar_t ch = s_alphabet[rng() % (ARRSIZE(s_alphabet) - 1)];
            line += ch == '@' ? L'-' : ch;   // no response files: only the text is fuzzed here
        }
        const wchar_t * placed = (const wchar_t *)page.Place((const uint8_t *)line.c_str(), (line.size() + 1) * sizeof(wchar_t));
        Errors errors;
        CmdParse(parser, rng() % 2 ? TakeAll : nullptr, rng() % 2 ? OnError : nullptr, placed, &errors);
    }
    CmdParserClose(parser);
}
