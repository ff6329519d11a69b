// Sound scripts: script files assembled here from the format, played through the sound
// system; what a script computed is read back through global values.
#include <climits>
#include <random>
#include "base/rtl/path.h"
#include "sndtest.h"

using namespace sndtest;

namespace {

const uint32_t KEY_OUT = 0x1234;   // scripts store their result here (instruction 46)

// Bytecode built one instruction at a time.
struct Code {
    std::vector<uint8_t> bytes;
    Code & Op (uint8_t op) { bytes.push_back(op); return *this; }
    Code & Var (uint8_t op, uint8_t n) { bytes.push_back(op); bytes.push_back(n); return *this; }
    Code & Push (int32_t value) {
        bytes.push_back(2);
        for (unsigned i = 0; i < 4; ++i)
            bytes.push_back((uint8_t)((uint32_t)value >> (8 * i)));
        return *this;
    }
    Code & Jump (uint8_t op, uint16_t target) {
        bytes.push_back(op);
        bytes.push_back((uint8_t)target);
        bytes.push_back((uint8_t)(target >> 8));
        return *this;
    }
    // Pops the top into KEY_OUT.
    Code & Out () { return Push(KEY_OUT).Op(46); }
};

std::wstring FileName (const std::wstring & path) {
    wchar_t name[MAX_PATH];
    PathCopyFileName(name, path.c_str(), MAX_PATH);
    return name;
}

class ScriptTest : public SoundTest {
protected:
    // Plays a script and runs one update; its handle.
    HSound Play (const Code & code, const std::vector<std::wstring> & strings = {}) {
        std::wstring path = files.Disk(ScriptFile(code.bytes, strings));
        HSound sound = SndPlay(path.c_str(), SND_TYPE_EFFECT);
        Update(20);
        return sound;
    }
    int RunFor (const Code & code) {
        SndSetGlobalValue(KEY_OUT, INT_MIN);
        HSound sound = Play(code);
        HandleClose(sound);
        return SndGetGlobalValue(KEY_OUT);
    }
};

TEST_F(ScriptTest, InstructionsComputeWithWrappingArithmetic) {
    Start();
    struct Case { const char * name; Code code; int expected; };
    const Case cases[] = {
        { "add",          Code().Push(5).Push(7).Op(4).Out(), 12 },
        { "sub",          Code().Push(5).Push(7).Op(5).Out(), -2 },
        { "add wraps",    Code().Push(INT_MAX).Push(1).Op(4).Out(), INT_MIN },
        { "sub wraps",    Code().Push(INT_MIN).Push(1).Op(5).Out(), INT_MAX },
        { "less",         Code().Push(3).Push(4).Op(6).Out(), 1 },
        { "equal",        Code().Push(4).Push(4).Op(28).Out(), 1 },
        { "not equal",    Code().Push(4).Push(4).Op(40).Out(), 0 },
        { "variables",    Code().Push(9).Var(1, 31).Op(3).Var(0, 31).Out(), 9 },
        { "jump if zero", Code().Push(0).Jump(7, 19).Push(1).Out().Push(2).Out(), 2 },   // 19: the second push
        { "jump",         Code().Jump(9, 14).Push(1).Out().Push(3).Out(), 3 },
        { "random one",   Code().Push(6).Push(6).Op(12).Out(), 6 },
        { "named",        Code().Push(77).Push(5).Op(44).Push(5).Op(45).Out(), 77 },
        { "named absent", Code().Push(5).Op(45).Out(), 0 },
        { "globals",      Code().Push(42).Push(99).Op(46).Push(99).Op(47).Out(), 42 },
        { "music state",  Code().Push(2).Op(35).Out(), 4 },
        { "priority",     Code().Op(33).Out(), 0 },
    };
    SndSetGlobalValue(SND_KEY_MUSIC_STATE, 6);
    for (const Case & c : cases)
        EXPECT_EQ(c.expected, RunFor(c.code)) << c.name;
}

TEST_F(ScriptTest, FaultsEndTheScriptAfterTheInstruction) {
    Start();
    struct Case { const char * name; Code code; int expected; };
    const Case cases[] = {
        // The result is stored before the fault, or never.
        { "pop of empty",    Code().Op(3).Push(1).Out(), INT_MIN },
        { "variable 32",     Code().Var(0, 32).Push(1).Out(), INT_MIN },
        { "operand cut",     Code().Op(2).Op(0).Op(0), INT_MIN },
        { "opcode 48",       Code().Op(48).Push(1).Out(), INT_MIN },
        { "pan of 101",      Code().Push(101).Op(14).Push(1).Out(), INT_MIN },
        { "wait of 0",       Code().Push(0).Op(11).Push(1).Out(), INT_MIN },
        { "wait too long",   Code().Push(300001).Op(11).Push(1).Out(), INT_MIN },
        { "fade bad type",   Code().Push(0).Push(50).Push(5).Op(41).Push(1).Out(), INT_MIN },
        { "fade bad scale",  Code().Push(0).Push(101).Push(1).Op(41).Push(1).Out(), INT_MIN },
        { "missing string",  Code().Push(0).Op(13).Push(1).Out(), INT_MIN },
        { "jump outside",    Code().Jump(9, 60000).Push(1).Out(), INT_MIN },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.expected, RunFor(c.code)) << c.name;
    // A full stack: the 33rd push ends the script.
    Code full;
    for (unsigned i = 0; i < 33; ++i)
        full.Push(1);
    EXPECT_EQ(INT_MIN, RunFor(full.Push(1).Out()));
    EXPECT_EQ(0u, SndGetStat(SND_STAT_SCRIPTS));
}

TEST_F(ScriptTest, PlayersEndWaitAndAreCapped) {
    Start();
    // Empty code runs the appended end: gone at the first run.
    HSound empty = Play(Code());
    EXPECT_FALSE(SndIsPlaying(empty));
    HandleClose(empty);

    // A wait of 300,000 ms: the player runs again then.
    HSound waiting = Play(Code().Push(300000).Op(11).Push(5).Out());
    EXPECT_TRUE(SndIsPlaying(waiting));
    EXPECT_NE(5, SndGetGlobalValue(KEY_OUT));
    s_clockMs += 299000;
    Update(20);
    EXPECT_NE(5, SndGetGlobalValue(KEY_OUT));
    s_clockMs += 1000;
    Update(20);
    EXPECT_EQ(5, SndGetGlobalValue(KEY_OUT));
    EXPECT_FALSE(SndIsPlaying(waiting));
    HandleClose(waiting);

    // A loop that never waits is ended after 499 instructions: the counter shows it.
    SndSetGlobalValue(KEY_OUT, 0);
    Code loop = Code().Push(1).Push(KEY_OUT).Op(47).Op(4).Out().Push(1).Jump(8, 0);
    HSound looping = Play(loop);
    EXPECT_FALSE(SndIsPlaying(looping));
    EXPECT_EQ(499 / 8, SndGetGlobalValue(KEY_OUT));   // 8 instructions a round, the last one cut
    HandleClose(looping);
}

TEST_F(ScriptTest, NamedVariablesAndChildrenAreCappedPerContext) {
    Start();
    std::wstring child = files.Disk(CorpusFile("m1_44k_mono_32"));
    const std::wstring name = FileName(child);
    // 64 named variables and 64 children fit; the 65th of either ends the script.
    for (const unsigned count : { 64u, 65u }) {
        Code named;
        for (unsigned i = 0; i < count; ++i)
            named.Push((int)i).Push((int)i + 1000).Op(44);
        EXPECT_EQ(count == 64 ? 1 : INT_MIN, RunFor(named.Push(1).Out())) << count;

        Code plays;
        for (unsigned i = 0; i < count; ++i)
            plays.Push(0).Op(13);
        SndSetGlobalValue(KEY_OUT, INT_MIN);
        HSound player = Play(plays.Push(1).Out(), { name });
        EXPECT_EQ(count == 64 ? 1 : INT_MIN, SndGetGlobalValue(KEY_OUT)) << count;
        HandleClose(player);
        SndStopAll(0);
        Update(20);
    }
}

TEST_F(ScriptTest, StartValuesAreSetBeforeTheScriptFirstRuns) {
    Start();
    // The script's first instructions read the named variable 0x77, given with the play
    // (a sound without a handle has no other way to get it).
    const Code code = Code().Push(0x77).Op(45).Out();
    const std::wstring path = files.Disk(ScriptFile(code.bytes, {}));
    SndPlayInfo info;
    info.flags = SND_TYPE_EFFECT;
    info.startValues[0] = { 0x76, 5 };
    info.startValues[1] = { 0x77, 321 };
    info.startValueCount = 2;
    SndSetGlobalValue(KEY_OUT, INT_MIN);
    HSound sound = SndPlayEx(path.c_str(), info);
    Update(20);
    EXPECT_EQ(321, SndGetGlobalValue(KEY_OUT));
    HandleClose(sound);
}

TEST_F(ScriptTest, ChildrenPlayWithFlagsRestoredAfterEachPlay) {
    Start();
    std::wstring child = files.Disk(CorpusFile("m1_44k_mono_32"));
    const std::wstring name = FileName(child);
    // Pan 50, play, play; then wait for the children.
    Code code = Code().Push(50).Op(14).Push(0).Op(13).Push(0).Op(13).Op(27).Push(8).Out();
    device.Take();
    HSound player = Play(code, { name });
    const std::vector<std::string> plays = device.Matching("PlaySound");
    ASSERT_EQ(2u, plays.size());
    unsigned f1 = 0, f2 = 0;
    sscanf(plays[0].c_str(), "PlaySound %*p %x", &f1);
    sscanf(plays[1].c_str(), "PlaySound %*p %x", &f2);
    EXPECT_TRUE(f1 & SND_FLAG_PAN);
    EXPECT_FALSE(f2 & SND_FLAG_PAN);
    EXPECT_TRUE(SndIsPlaying(player));
    EXPECT_NE(8, SndGetGlobalValue(KEY_OUT));
    HandleClose(player);

    // Instruction 27 with a looping child waits until the child is stopped.
    Code looping = Code().Push(0).Op(19).Push(0).Op(13).Op(27).Push(9).Out();
    HSound loopPlayer = Play(looping, { name });
    Run(3000);
    EXPECT_TRUE(SndIsPlaying(loopPlayer));
    EXPECT_NE(9, SndGetGlobalValue(KEY_OUT));
    SndStop(loopPlayer, 0);
    EXPECT_FALSE(SndIsPlaying(loopPlayer));
    HandleClose(loopPlayer);
}

TEST_F(ScriptTest, RandomRangesCoverTheIntRangeAndSkipX) {
    Start();
    // 39 with a = 1, b = 3, x = 2 never gives 2.
    for (unsigned i = 0; i < 40; ++i) {
        const int r = RunFor(Code().Push(2).Push(3).Push(1).Op(39).Out());
        EXPECT_TRUE(r == 1 || r == 3) << r;
    }
    // Whole-range bounds: no overflow, no assertion.
    for (unsigned i = 0; i < 10; ++i) {
        RunFor(Code().Push(INT_MIN).Push(INT_MAX).Op(12).Out());
        RunFor(Code().Push(0).Push(INT_MIN).Push(INT_MAX).Op(39).Out());
    }
}

TEST_F(ScriptTest, FuzzedScriptsNeverAssert) {
    Start();
    std::mt19937 rng(59);
    std::wstring child = files.Disk(CorpusFile("m1_44k_mono_32"));
    const std::wstring name = FileName(child);
    for (unsigned round = 0; round < 150; ++round) {
        std::vector<uint8_t> code(rng() % 64);
        for (uint8_t & b : code)
            b = (uint8_t)(rng() % 52);
        std::vector<std::wstring> strings;
        for (unsigned i = rng() % 3; i; --i)
            strings.push_back(rng() % 2 ? name : std::wstring(rng() % 300, L'x'));
        const unsigned cutText = rng() % 4 ? 0 : 1 + rng() % 3;
        std::wstring path = files.Disk(ScriptFile(code, strings, cutText));
        HSound sound = SndPlay(path.c_str(), SND_TYPE_EFFECT);
        Run(60);
        HandleClose(sound);
        SndResetSettings();
    }
    SndStopAll(0);
    Run(200);
    EXPECT_EQ(0u, SndGetStat(SND_STAT_SCRIPTS));
}

} // namespace
