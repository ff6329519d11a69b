#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include "base/os/win32/ospatch.h"
#include "base/os/win32/ospath.h"
#include "support/child.h"
#include "support/pageend.h"

static const char CHAIN_TEST[]      = "OsPatchChain.DISABLED_Step";
static const char CHAIN_FOLDER[]    = "VD_PATCH_FOLDER";   // where the chain writes its notes
static const char CHAIN_DONE[]      = "VD_PATCH_DONE";     // event the new program sets
static const char CHAIN_IMAGE[]     = "VD_PATCH_IMAGE";    // "1": apply with the image flag
static const char CHAIN_TARGET[]    = "VD_PATCH_TARGET";   // file name the first start applies to
static const char CHAIN_APPLY[]     = "VD_PATCH_APPLY";    // the image file the first start applies
static const char CHAIN_SWAP[]      = "VD_PATCH_SWAP";     // an image to swap in for the started copy
static const char CHAIN_LET_GO[]    = "VD_PATCH_LET_GO";   // "1": the first start lets go of the copy at once
static const char CHAIN_SWAP_LAST[] = "VD_PATCH_SWAP_LAST"; // an image to swap in for the replaced program
static const char TAMPERED_TAG[]    = "-- tampered --";    // appended to a signed image, its signature no longer fits

static std::string ThisProgramPath () {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    return exe;
}

static bool Exists (const std::string & path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

static void WriteText (const std::string & path, const std::string & text, const char mode[] = "wb") {
    FILE * file = fopen(path.c_str(), mode);
    ASSERT_NE(nullptr, file) << path;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

static std::wstring Wide (const std::string & text) {
    return std::wstring(text.begin(), text.end());
}

static std::string EnvVar (const char name[]) {
    char value[MAX_PATH] = {};
    GetEnvironmentVariableA(name, value, sizeof(value));
    return value;
}

static bool EndsWith (const std::string & text, const std::string & tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A build of this program made by the build: "newer", "older", "product" (another
// product's name) and "other" (another signer); tests/support/portal/portal.cmake.
static std::string PatchImage (const char name[]) {
    return EnvVar("VD_PATCH_IMAGES") + "\\" + name + ".exe";
}

//============================================================================
// Program images
//============================================================================

static uint32_t Get32 (const std::string & image, size_t at) {
    uint32_t value;
    memcpy(&value, image.data() + at, 4);
    return value;
}

static void Put16 (std::string & image, size_t at, uint16_t value) {
    memcpy(&image[at], &value, 2);
}

static void Put32 (std::string & image, size_t at, uint32_t value) {
    memcpy(&image[at], &value, 4);
}

TEST(OsPatchCheckImage, RefusesWhatIsNotAWholeProgramForThisMachine) {
    const std::string good = child::ReadFile(ThisProgramPath());
    ASSERT_GT(good.size(), 4096u);
    const size_t nt = Get32(good, 0x3C), fileHeader = nt + 4, optional = nt + 24;
    const size_t sectionTable = optional + (uint16_t)Get32(good, fileHeader + 16);
    const size_t signatureEntry = optional + 112 + 4 * 8;    // this test program is PE32+
    const uint16_t otherMachine = (uint16_t)Get32(good, fileHeader) == 0x8664 ? 0x014C : 0x8664;

    static const struct Case {
        const char * name;
        bool         expected;
        void      (* make) (std::string & image, size_t nt, size_t fileHeader, size_t sectionTable,
                            size_t signatureEntry, uint16_t otherMachine);
    } s_cases[] = {
        { "whole", true, [](std::string &, size_t, size_t, size_t, size_t, uint16_t) {} },
        { "with data appended", true, [](std::string & i, size_t, size_t, size_t, size_t, uint16_t) { i += "tail"; } },
        { "empty", false, [](std::string & i, size_t, size_t, size_t, size_t, uint16_t) { i.clear(); } },
        { "shorter than the DOS header", false, [](std::string & i, size_t, size_t, size_t, size_t, uint16_t) { i.resize(60); } },
        { "headers only", false, [](std::string & i, size_t, size_t, size_t, size_t, uint16_t) { i.resize(1024); } },
        { "cut in half", false, [](std::string & i, size_t, size_t, size_t, size_t, uint16_t) { i.resize(i.size() / 2); } },
        { "not MZ", false, [](std::string & i, size_t, size_t, size_t, size_t, uint16_t) { i[0] = 'Z'; } },
        { "NT headers past the end", false, [](std::string & i, size_t, size_t, size_t, size_t, uint16_t) {
            Put32(i, 0x3C, 0xFFFFFFF0); } },
        { "no PE signature", false, [](std::string & i, size_t nt, size_t, size_t, size_t, uint16_t) { i[nt] = 'X'; } },
        { "other machine", false, [](std::string & i, size_t, size_t fh, size_t, size_t, uint16_t other) {
            Put16(i, fh, other); } },
        { "a library", false, [](std::string & i, size_t, size_t fh, size_t, size_t, uint16_t) {
            Put16(i, fh + 18, (uint16_t)(Get32(i, fh + 18) | 0x2000)); } },
        { "no sections", false, [](std::string & i, size_t, size_t fh, size_t, size_t, uint16_t) { Put16(i, fh + 2, 0); } },
        { "section table past the end", false, [](std::string & i, size_t, size_t fh, size_t, size_t, uint16_t) {
            Put16(i, fh + 2, 0xFFFF); } },
        { "optional header past the end", false, [](std::string & i, size_t, size_t fh, size_t, size_t, uint16_t) {
            Put16(i, fh + 16, 0xFFFF); } },
        { "section data past the end", false, [](std::string & i, size_t, size_t, size_t st, size_t, uint16_t) {
            Put32(i, st + 20, 0xFFFFFF00); Put32(i, st + 16, 0x1000); } },
        { "signature past the end", false, [](std::string & i, size_t, size_t, size_t, size_t se, uint16_t) {
            Put32(i, se, (uint32_t)i.size() - 8); Put32(i, se + 4, 64); } },
    };
    std::string folder = child::MakeTempFolder("VdPatchCheck");
    std::wstring target = Wide(folder + "\\Vd.exe");
    WriteText(folder + "\\Vd.exe", "old program");
    for (const Case & c : s_cases) {
        std::string image = good;
        c.make(image, nt, fileHeader, sectionTable, signatureEntry, otherMachine);
        EXPECT_EQ(c.expected, OsPatchCheckImage(image.data(), (unsigned)image.size())) << c.name;
        if (!c.expected && !image.empty()) {
            // Refused before anything is written or started (no data would start the target).
            EXPECT_FALSE(OsPatchApply(image.data(), (unsigned)image.size(), target.c_str(), false)) << c.name;
            EXPECT_FALSE(Exists(folder + "\\Vd.tmp")) << c.name;
            EXPECT_FALSE(Exists(folder + "\\Vd.tmp.part")) << c.name;
        }
    }
    EXPECT_FALSE(OsPatchCheckImage(nullptr, 4096));
    EXPECT_EQ("old program", child::ReadFile(folder + "\\Vd.exe"));
    child::RemoveFolder(folder);
}

// Signed builds of this program by the same signer: only this product at this build or a
// newer one may take the program's place. The version check does not ask for the signer.
TEST(OsPatchCheckProgram, RefusesOtherProductsAndOlderBuilds) {
    const std::string own = child::ReadFile(ThisProgramPath());
    static const struct Case { const char * image; unsigned expected; } s_cases[] = {
        { "newer",   OS_PATCH_PROGRAM_OK },
        { "other",   OS_PATCH_PROGRAM_OK },
        { "older",   OS_PATCH_PROGRAM_OLDER },
        { "product", OS_PATCH_PROGRAM_OTHER_PRODUCT },
    };
    EXPECT_EQ((unsigned)OS_PATCH_PROGRAM_OK, OsPatchCheckProgram(own.data(), (unsigned)own.size()));
    std::string folder = child::MakeTempFolder("VdPatchVersion");
    std::wstring target = Wide(folder + "\\Vd.exe");
    WriteText(folder + "\\Vd.exe", "old program");
    for (const Case & c : s_cases) {
        const std::string image = child::ReadFile(PatchImage(c.image));
        ASSERT_FALSE(image.empty()) << PatchImage(c.image);
        const unsigned result = OsPatchCheckProgram(image.data(), (unsigned)image.size());
        EXPECT_EQ(c.expected, result) << c.image << ": " << OsPatchProgramResultName(result);
        if (c.expected) {
            // Refused before anything is written or started.
            EXPECT_FALSE(OsPatchApply(image.data(), (unsigned)image.size(), target.c_str(), false)) << c.image;
            EXPECT_FALSE(Exists(folder + "\\Vd.tmp")) << c.image;
        }
    }
    EXPECT_EQ("old program", child::ReadFile(folder + "\\Vd.exe"));
    child::RemoveFolder(folder);

    // No version resource to read: its key changed, or its root block longer than the
    // resource. The resource's key is the one the fixed record's signature follows.
    const std::string versionKey("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32);
    size_t key = own.find(versionKey);
    while (key != std::string::npos && own.compare(key + 34, 4, "\xBD\x04\xEF\xFE") != 0)
        key = own.find(versionKey, key + 1);
    ASSERT_NE(std::string::npos, key);
    std::string noKey = own;
    noKey[key] = 'W';
    EXPECT_EQ((unsigned)OS_PATCH_PROGRAM_NO_VERSION, OsPatchCheckProgram(noKey.data(), (unsigned)noKey.size()));
    std::string tooLong = own;
    Put16(tooLong, key - 6, 0xFFF0);
    EXPECT_EQ((unsigned)OS_PATCH_PROGRAM_NO_VERSION, OsPatchCheckProgram(tooLong.data(), (unsigned)tooLong.size()));
}

// A downloaded image's resources are outside data: changed bytes in the resource section
// give an answer, never a read outside the image.
TEST(OsPatchCheckProgram, ChangedResourcesNeverReadOutside) {
    std::string image = child::ReadFile(PatchImage("newer"));
    ASSERT_FALSE(image.empty());
    const size_t nt = Get32(image, 0x3C), optional = nt + 24;
    const size_t sectionTable = optional + (uint16_t)Get32(image, nt + 20);
    const uint32_t resourceRva = Get32(image, optional + 112 + 2 * 8);    // PE32+ resource directory
    size_t start = 0, bytes = 0;
    for (unsigned i = 0; i < (uint16_t)Get32(image, nt + 6); ++i) {
        const size_t section = sectionTable + i * 40;
        if (Get32(image, section + 12) == resourceRva) {
            start = Get32(image, section + 20);
            bytes = Get32(image, section + 16);
        }
    }
    ASSERT_TRUE(bytes) << "no section starts at the resource directory";
    // The image ends where an inaccessible page begins: a read past its end faults.
    CPageEndBuffer page(image.size());
    uint8_t * placed = page.Tail(image.size());
    memcpy(placed, image.data(), image.size());
    std::mt19937 rng(115);
    for (unsigned run = 0; run < 3000; ++run) {
        const unsigned flips = 1 + rng() % 4;
        size_t at[4];
        for (unsigned i = 0; i < flips; ++i) {
            at[i] = start + rng() % bytes;
            placed[at[i]] = (uint8_t)rng();
        }
        const unsigned result = OsPatchCheckProgram(placed, (unsigned)image.size());
        ASSERT_LT(result, (unsigned)OS_PATCH_PROGRAMS) << "run " << run;
        for (unsigned i = flips; i-- > 0;)
            placed[at[i]] = (uint8_t)image[at[i]];
    }
}

//============================================================================
// Whole-file writes
//============================================================================

TEST(OsPatch, WritesWholeFilesAndEmptiesWithNoData) {
    std::string folder = child::MakeTempFolder("VdPatchWrite");
    std::string path = folder + "\\file.bin";
    std::wstring wide = Wide(path);

    // Several 64 KB pieces and a partial one, over an older longer read-only file.
    std::string data(3 * 65536 + 123, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (char)(i * 7 + i / 251);
    WriteText(path, std::string(data.size() + 5000, 'x'));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(OsPatch(wide.c_str(), data.data(), (unsigned)data.size(), 0));
    EXPECT_TRUE(child::ReadFile(path) == data);
    EXPECT_FALSE(Exists(path + ".part"));

    EXPECT_TRUE(OsPatch(wide.c_str(), nullptr, 0, 0));
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ("", child::ReadFile(path));

    std::string created = folder + "\\created.bin";
    EXPECT_TRUE(OsPatch(Wide(created).c_str(), nullptr, 0, 0));
    EXPECT_TRUE(Exists(created));
    child::RemoveFolder(folder);
}

TEST(OsPatch, FailedWriteLeavesTheOldFile) {
    std::string folder = child::MakeTempFolder("VdPatchFail");
    std::string path = folder + "\\Vd.exe", missing = folder + "\\new.exe";
    WriteText(path, "good program");
    // A folder where the side file would go: the new content cannot be written.
    CreateDirectoryA((path + ".part").c_str(), nullptr);
    CreateDirectoryA((missing + ".part").c_str(), nullptr);
    EXPECT_FALSE(OsPatch(Wide(path).c_str(), "new", 3, 0));
    EXPECT_EQ("good program", child::ReadFile(path));
    EXPECT_FALSE(OsPatch(Wide(missing).c_str(), "new", 3, 0));
    EXPECT_FALSE(Exists(missing));     // no empty file left in place of none
    RemoveDirectoryA((path + ".part").c_str());
    RemoveDirectoryA((missing + ".part").c_str());

    // A file moved aside to make room comes back when the open after the move fails too.
    for (bool patch : { true, false }) {
        OsPatchSetOpenFailForTest(2);
        if (patch)
            EXPECT_FALSE(OsPatch(Wide(path).c_str(), "new", 3, 0));
        else
            EXPECT_EQ(INVALID_HANDLE_VALUE, OsPatchOpenFile(Wide(path).c_str(), true, 0));
        OsPatchSetOpenFailForTest(0);
        EXPECT_EQ("good program", child::ReadFile(path)) << (patch ? "OsPatch" : "OsPatchOpenFile");
        EXPECT_FALSE(Exists(folder + "\\Vd.000"));
    }

    // A file another process holds without sharing stays as it is, with no wait.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(INVALID_HANDLE_VALUE, OsPatchOpenFile(Wide(path).c_str(), true, 0));
    EXPECT_FALSE(OsPatch(Wide(path).c_str(), "new", 3, 0));
    CloseHandle(held);
    EXPECT_EQ("good program", child::ReadFile(path));
    EXPECT_FALSE(Exists(folder + "\\Vd.000"));
    child::RemoveFolder(folder);
}

//============================================================================
// The update chain: old program, patch copy, new program
//============================================================================

// Waits (bounded) for the chain's first process, the first line of "pids", to end.
static void WaitForFirstStep (const std::string & folder) {
    const DWORD id = (DWORD)std::stoul(child::ReadFile(folder + "\\pids"));
    if (HANDLE process = child::OpenProcessIn(id, folder)) {
        WaitForSingleObject(process, child::CHILD_WAIT_MS);
        CloseHandle(process);
    }
}

// One start of the program under update (a copy of this signed test program named
// "Vd.exe"). The first start applies the image CHAIN_APPLY names, or its own with a tag
// appended ("tampered"); the copy replaces the program; the new program writes what it
// finds and sets the event. With CHAIN_SWAP, the first start and then the copy before
// it holds its own file try to put that image in the copy's place, as another process
// could: the copy is renamed and the image written under its name; each notes whether
// that worked. With CHAIN_LET_GO the first start lets go of the copy as soon as it is
// started, and the copy swaps only once the first start has ended. With CHAIN_SWAP_LAST,
// the copy tries the same with the program file once it has replaced it, before it starts it.
TEST(OsPatchChain, DISABLED_Step) {
    std::string folder = EnvVar(CHAIN_FOLDER);
    WriteText(folder + "\\pids", std::to_string(GetCurrentProcessId()) + "\n", "ab");
    std::string exe = ThisProgramPath();
    std::string swap = EnvVar(CHAIN_SWAP);
    auto trySwap = [&folder, &swap] (const char who[]) {
        std::string copy = folder + "\\Vd.tmp";
        bool renamed = MoveFileA(copy.c_str(), (folder + "\\Vd.moved").c_str()) != 0;
        bool written = CopyFileA(swap.c_str(), copy.c_str(), FALSE) != 0;
        WriteText(folder + "\\swaps", std::string(who) + (renamed ? " renamed" : " kept") + (written ? " written\n" : " refused\n"), "ab");
    };
    const bool letGo = EnvVar(CHAIN_LET_GO) == "1";
    if (!swap.empty() && EndsWith(exe, "Vd.tmp")) {
        if (letGo)
            WaitForFirstStep(folder);
        trySwap("copy");
    }
    if (!EnvVar(CHAIN_SWAP_LAST).empty() && EndsWith(exe, "Vd.tmp")) {
        OsPatchSetReplaceHookForTest([] (const wchar_t target[]) {
            const std::string folder = EnvVar(CHAIN_FOLDER);
            char path[MAX_PATH];
            snprintf(path, sizeof(path), "%ls", target);
            const bool renamed = MoveFileA(path, (folder + "\\Vd.moved").c_str()) != 0;
            const bool written = CopyFileA(EnvVar(CHAIN_SWAP_LAST).c_str(), path, FALSE) != 0;
            WriteText(folder + "\\swaps", std::string("last") + (renamed ? " renamed" : " kept")
                + (written ? " written\n" : " refused\n"), "ab");
        });
    }
    if (!OsPatchFinish())
        ExitProcess(0);    // the patch copy, done

    std::string stage = folder + "\\applied";
    if (!Exists(stage)) {
        WriteText(stage, "");
        std::string apply = EnvVar(CHAIN_APPLY);
        std::string image = apply == "tampered" ? child::ReadFile(exe) + TAMPERED_TAG : child::ReadFile(apply);
        std::wstring target = Wide(folder + "\\" + EnvVar(CHAIN_TARGET));
        if (letGo)
            OsPatchSetHoldWaitForTest(0);
        bool started = OsPatchApply(image.data(), (unsigned)image.size(), target.c_str(), EnvVar(CHAIN_IMAGE) == "1");
        if (started && !swap.empty())
            trySwap("old");
        ExitProcess(started ? 0 : 3);
    }

    const wchar_t * line = GetCommandLineW();
    const wchar_t * arguments = wcschr(line + 1, L'"') + 1;
    char name[MAX_PATH];
    snprintf(name, sizeof(name), "%ls", PathGetFileName(Wide(exe).c_str()));
    char args[4096];
    snprintf(args, sizeof(args), "%ls", arguments);
    WIN32_FILE_ATTRIBUTE_DATA tmp = {};
    bool tmpFound = GetFileAttributesExA((folder + "\\Vd.tmp").c_str(), GetFileExInfoStandard, &tmp);
    std::string report = std::string("program ") + name + "\ntmp " + (tmpFound ? std::to_string(tmp.nFileSizeLow) : "none")
        + "\nnumbered " + (Exists(folder + "\\Vd.000") || Exists(folder + "\\Vd.001") ? "left" : "gone")
        + "\nargs" + args + "\n";
    WriteText(folder + "\\report", report);
    HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, EnvVar(CHAIN_DONE).c_str());
    SetEvent(done);
    ExitProcess(0);
}

// How a chain is run: the target the first start names and the image it applies, "Vd.tmp"
// kept open without sharing as another process would, a folder in the way of the patch
// copy's write of "Vd.exe", an image to swap in for the copy.
struct ChainSetup {
    const char * target       = "Vd.exe";
    std::string  apply        = PatchImage("newer");
    bool         holdTmp      = false;
    bool         blockReplace = false;
    bool         image        = false;
    const char * arguments    = "";
    std::string  swap;
    bool         letGo        = false;
    std::string  swapLast;
};

// Runs the chain in a fresh folder. Returns the new program's report ("" when it never came).
static std::string RunChain (const std::string & folder, const ChainSetup & setup) {
    std::string exe = folder + "\\Vd.exe";
    if (!CopyFileA(ThisProgramPath().c_str(), exe.c_str(), FALSE))
        return "";
    HANDLE held = INVALID_HANDLE_VALUE;
    if (setup.holdTmp)
        held = CreateFileA((folder + "\\Vd.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (setup.blockReplace)
        CreateDirectoryA((exe + ".part").c_str(), nullptr);
    std::string eventName = "VdPatchDone-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());

    child::Process first = child::StartProgram(exe.c_str(), CHAIN_TEST, setup.arguments,
        { { CHAIN_FOLDER, folder }, { CHAIN_DONE, eventName }, { CHAIN_IMAGE, setup.image ? "1" : "0" },
          { CHAIN_TARGET, setup.target }, { CHAIN_APPLY, setup.apply }, { CHAIN_SWAP, setup.swap },
          { CHAIN_LET_GO, setup.letGo ? "1" : "0" }, { CHAIN_SWAP_LAST, setup.swapLast } });
    DWORD firstCode = child::Wait(first);
    bool finished = firstCode == 0 && WaitForSingleObject(done, child::CHILD_WAIT_MS) == WAIT_OBJECT_0;
    CloseHandle(done);

    // Every process of the chain has ended (or is ended now) before the folder goes.
    std::string pids = child::ReadFile(folder + "\\pids");
    for (size_t at = 0; at < pids.size();) {
        size_t end = pids.find('\n', at);
        DWORD id = (DWORD)std::stoul(pids.substr(at, end - at));
        at = end + 1;
        if (HANDLE process = child::OpenProcessIn(id, folder)) {
            if (WaitForSingleObject(process, finished ? child::CHILD_WAIT_MS : 0) != WAIT_OBJECT_0)
                TerminateProcess(process, STILL_ACTIVE);
            WaitForSingleObject(process, child::CHILD_WAIT_MS);
            CloseHandle(process);
        }
    }
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    if (setup.blockReplace)
        RemoveDirectoryA((exe + ".part").c_str());
    EXPECT_EQ(0u, firstCode);
    return finished ? child::ReadFile(folder + "\\report") : "";
}

static std::string Arguments (const char extra[]) {
    return std::string("args --gtest_brief=1 --gtest_also_run_disabled_tests --gtest_filter=") + CHAIN_TEST + extra + "\n";
}

TEST(OsPatchChain, NewProgramReplacesTheOldAndCleansUp) {
    std::string folder = child::MakeTempFolder("VdPatchChain");
    ChainSetup setup;
    setup.arguments = " alpha \"b c\"  -x";
    std::string report = RunChain(folder, setup);
    EXPECT_EQ("program Vd.exe\ntmp 0\nnumbered gone\n" + Arguments(setup.arguments), report);
    EXPECT_TRUE(child::ReadFile(folder + "\\Vd.exe") == child::ReadFile(setup.apply));
    EXPECT_FALSE(Exists(folder + "\\Vd.exe.part"));
    child::RemoveFolder(folder);
}

TEST(OsPatchChain, HeldTmpCopyGivesNumberedCopyAndImageSwitch) {
    std::string folder = child::MakeTempFolder("VdPatchHeld");
    // A target that does not exist stands for the running program's own file.
    ChainSetup setup;
    setup.target  = "Missing.exe";
    setup.holdTmp = true;
    setup.image   = true;
    std::string report = RunChain(folder, setup);
    // The held ".tmp" stays (empty, as it was made); the ".000" copy that ran is gone.
    EXPECT_EQ("program Vd.exe\ntmp 0\nnumbered gone\n" + Arguments(" -image"), report);
    EXPECT_TRUE(child::ReadFile(folder + "\\Vd.exe") == child::ReadFile(setup.apply));
    EXPECT_FALSE(Exists(folder + "\\Missing.exe"));
    EXPECT_FALSE(Exists(folder + "\\Missing.tmp"));
    child::RemoveFolder(folder);
}

TEST(OsPatchChain, CopyThatCannotReplaceRunsAsTheProgram) {
    std::string folder = child::MakeTempFolder("VdPatchKept");
    const std::string old = ThisProgramPath();
    ChainSetup setup;
    setup.blockReplace = true;
    std::string report = RunChain(folder, setup);
    // The copy let go of the mutex and ran on; the old program file is as it was.
    const std::string tmpSize = std::to_string(child::ReadFile(setup.apply).size());
    EXPECT_EQ("program Vd.tmp\ntmp " + tmpSize + "\nnumbered gone\n" + Arguments(""), report);
    EXPECT_TRUE(child::ReadFile(folder + "\\Vd.exe") == child::ReadFile(old));
    child::RemoveFolder(folder);
}

// A copy whose own file fails its checks (here a signed image with bytes appended, which
// the first step did not check for a signature) replaces nothing: the old program is
// started unchanged in its place.
TEST(OsPatchChain, CopyRefusingItsOwnFileStartsTheOldProgram) {
    std::string folder = child::MakeTempFolder("VdPatchRefused");
    const std::string old = ThisProgramPath();
    ChainSetup setup;
    setup.apply = "tampered";
    std::string report = RunChain(folder, setup);
    EXPECT_EQ("program Vd.exe\ntmp 0\nnumbered gone\n" + Arguments(""), report);
    EXPECT_TRUE(child::ReadFile(folder + "\\Vd.exe") == child::ReadFile(old));
    child::RemoveFolder(folder);
}

// Another program puts a foreign image (signed by another signer) in the started copy's
// place: while the old program waits for the copy to hold its file, and while the copy
// waits for the old program to end. Neither can rename the copy or write its name, and
// only the checked image replaces the program.
TEST(OsPatchChain, SwapAfterTheCheckStartsNothingForeign) {
    std::string folder = child::MakeTempFolder("VdPatchSwap");
    ChainSetup setup;
    setup.swap = PatchImage("other");
    std::string report = RunChain(folder, setup);
    EXPECT_EQ("program Vd.exe\ntmp 0\nnumbered gone\n" + Arguments(""), report);
    const std::string swaps = child::ReadFile(folder + "\\swaps");
    EXPECT_NE(std::string::npos, swaps.find("copy kept refused\n")) << swaps;
    EXPECT_NE(std::string::npos, swaps.find("old kept refused\n")) << swaps;
    EXPECT_TRUE(child::ReadFile(folder + "\\Vd.exe") == child::ReadFile(setup.apply));
    EXPECT_FALSE(Exists(folder + "\\Vd.moved"));
    child::RemoveFolder(folder);
}

// The same swap once the old program has let go of the copy before the copy held its file
// (as when the copy is slow to start): the copy can no longer tell that the file it holds
// is the one written and checked for it, so it replaces nothing and starts the old
// program unchanged.
TEST(OsPatchChain, CopyLetGoBeforeItHeldItsFileReplacesNothing) {
    std::string folder = child::MakeTempFolder("VdPatchLetGo");
    const std::string old = ThisProgramPath();
    ChainSetup setup;
    setup.apply = old;                     // this build: the other signer's is no older
    setup.swap  = PatchImage("other");
    setup.letGo = true;
    std::string report = RunChain(folder, setup);
    const std::string swaps = child::ReadFile(folder + "\\swaps");
    EXPECT_NE(std::string::npos, swaps.find("renamed written\n")) << "the swap was made: " << swaps;
    EXPECT_EQ("program Vd.exe\ntmp 0\nnumbered gone\n" + Arguments(""), report);
    EXPECT_TRUE(child::ReadFile(folder + "\\Vd.exe") == child::ReadFile(old));
    child::RemoveFolder(folder);
}

// The copy checks its own file against the signer of the program that started the update,
// which that program hands over: a copy signed by anyone else (here the other signer's
// build of this program) replaces nothing, and the old program is started unchanged.
TEST(OsPatchChain, CopySignedByAnotherSignerReplacesNothing) {
    std::string folder = child::MakeTempFolder("VdPatchSigner");
    const std::string old = ThisProgramPath();
    ChainSetup setup;
    setup.apply = PatchImage("other");
    std::string report = RunChain(folder, setup);
    EXPECT_EQ("program Vd.exe\ntmp 0\nnumbered gone\n" + Arguments(""), report);
    EXPECT_TRUE(child::ReadFile(folder + "\\Vd.exe") == child::ReadFile(old));
    child::RemoveFolder(folder);
}

// Another program tries to put a foreign image in place of the program file the copy has
// just written, before the copy starts it: the copy holds that file from its check to its
// start, so nothing can rename or write it, and the program started is the one checked.
TEST(OsPatchChain, SwapAtTheLastHopStartsNothingForeign) {
    std::string folder = child::MakeTempFolder("VdPatchLastHop");
    ChainSetup setup;
    setup.swapLast = PatchImage("other");
    std::string report = RunChain(folder, setup);
    EXPECT_EQ("program Vd.exe\ntmp 0\nnumbered gone\n" + Arguments(""), report);
    const std::string swaps = child::ReadFile(folder + "\\swaps");
    EXPECT_NE(std::string::npos, swaps.find("last kept refused\n")) << swaps;
    EXPECT_TRUE(child::ReadFile(folder + "\\Vd.exe") == child::ReadFile(setup.apply));
    EXPECT_FALSE(Exists(folder + "\\Vd.moved"));
    child::RemoveFolder(folder);
}

//============================================================================
// The self-update mutex
//============================================================================

static const char LOCK_MODE[] = "VD_PATCH_LOCK_MODE";    // "end": end holding the mutex

// What another thread of this process sees when it waits for the mutex (let go again at once).
static DWORD WaitFromOtherThread (DWORD timeoutMs) {
    DWORD seen = WAIT_FAILED;
    std::thread([&seen, timeoutMs] {
        HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "TV-Mutex-OsPatch");
        if (!mutex)
            return;
        seen = WaitForSingleObject(mutex, timeoutMs);
        if (seen == WAIT_OBJECT_0 || seen == WAIT_ABANDONED)
            ReleaseMutex(mutex);
        CloseHandle(mutex);
    }).join();
    return seen;
}

// Takes the mutex and checks that it is held; then either ends holding it (which leaves it
// abandoned while any other handle is open) or finishes the start and checks it is free.
TEST(OsPatchLockChild, DISABLED_Run) {
    OsPatchLock();
    bool held = WaitFromOtherThread(0) == WAIT_TIMEOUT;
    if (EnvVar(LOCK_MODE) == "end")
        ExitProcess(held ? 0 : 4);
    bool goOn = OsPatchFinish() == 1;
    bool freed = WaitFromOtherThread(child::CHILD_WAIT_MS / 4) == WAIT_OBJECT_0;
    ExitProcess(held && goOn && freed ? 0 : 4);
}

TEST(OsPatchLock, AbandonedMutexIsTakenOverAndStartCleansUp) {
    std::string folder = child::MakeTempFolder("VdPatchLock");
    std::string exe = folder + "\\Vd.exe";
    ASSERT_TRUE(CopyFileA(ThisProgramPath().c_str(), exe.c_str(), FALSE));
    // Copies left by earlier updates: numbered ones are deleted up to the first gap.
    for (const char * name : { "Vd.tmp", "Vd.000", "Vd.001", "Vd.003" })
        WriteText(folder + "\\" + name, "old copy");
    // An open handle keeps the mutex alive when its owner ends: it is then abandoned.
    HANDLE watch = CreateMutexA(nullptr, FALSE, "TV-Mutex-OsPatch");
    ASSERT_NE(nullptr, watch);
    child::Process first = child::StartProgram(exe.c_str(), "OsPatchLockChild.DISABLED_Run", "", { { LOCK_MODE, "end" } });
    EXPECT_EQ(0u, child::Wait(first));
    child::Process second = child::StartProgram(exe.c_str(), "OsPatchLockChild.DISABLED_Run", "", { { LOCK_MODE, "finish" } });
    EXPECT_EQ(0u, child::Wait(second));
    CloseHandle(watch);
    EXPECT_TRUE(Exists(folder + "\\Vd.tmp"));
    EXPECT_EQ("", child::ReadFile(folder + "\\Vd.tmp"));
    EXPECT_FALSE(Exists(folder + "\\Vd.000"));
    EXPECT_FALSE(Exists(folder + "\\Vd.001"));
    EXPECT_TRUE(Exists(folder + "\\Vd.003"));
    child::RemoveFolder(folder);
}
