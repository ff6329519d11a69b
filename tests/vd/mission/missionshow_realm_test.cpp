// What a game shows against the realm's game server (tests/realm/servers/missionshow.py):
// on a game map a clock, a bar added, changed and removed, a red notice and a result line
// for the player's own party, decoded in English through the realm's strings, and a line
// for every result kind.
#include <windows.h>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_local.h"
#include "engine/text/text.h"
#include "support/diskfile.h"
#include "vd/const/consttxt.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionrealm.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/netclitest.h"
#include "vd/party/partycli.h"
#include "vd/party/partytest.h"

using namespace netclitest;

namespace {

// Sends text commands to the realm's game server and checks what the mission client then tells the
// interface. The fixture fills a fresh archive with string files, starts and connects the client,
// and subscribes a listener frame that records broadcasts in s_shownHeard. That vector belongs to
// the game thread, so the test thread reads it only inside OnGame and polls the atomic count
// beside it instead. A test step is therefore command, wait for the count, then inspect on the
// game thread.
const uint32_t OWN_PARTY = 7;
const uint32_t OWN_KEY   = 0x5EED;
const uint32_t STRING_FILE_FIRST = 0x40000;
// AddStringFiles walks 0x63 = 99 consecutive ids, 0x40000 to 0x40062.
const uint32_t STRING_FILES      = 0x63;

// What the interface heard, on the game thread; read there too.
struct ShownHeard {
    uint32_t     msgId;
    uint32_t     word;          // bar id or colour
    std::wstring text;
};
std::vector<ShownHeard> s_shownHeard;
std::atomic<unsigned>   s_shownHeardCount;

uint32_t ShownListener (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_CLOCK_CHANGED:
            s_shownHeard.push_back({ hdr.msgId, 0, ((const UiMsgClock *)data)->text });
            break;
        case UI_MSG_PROGRESS_ADDED:
        case UI_MSG_PROGRESS_CHANGED:
        case UI_MSG_PROGRESS_REMOVED:
            s_shownHeard.push_back({ hdr.msgId, *(const uint32_t *)data, L"" });
            break;
        case UI_MSG_NOTICE_LINE: {
            const UiMsgNoticeLine & line = *(const UiMsgNoticeLine *)data;
            s_shownHeard.push_back({ hdr.msgId, line.color, line.text });
            break;
        }
        default:
            return FrameDefProc(hdr, data, result);
    }
    // Raised only after the record is pushed, so a test that sees count n finds n complete
    // records. Messages handed to FrameDefProc return earlier and are not counted.
    ++s_shownHeardCount;
    return 1;
}

// param is the address of the string in Decode, filled on the game thread either during TextDecode
// or in a later TextUpdate.
void OnDecoded (void * param, const wchar_t text[]) {
    *(std::wstring *)param = text;
}

void NoDownload (uint32_t) {}

// English string files are read from the archive (the program's one client context
// registers them once).
void UseEnglishStrings () {
    // Outlives each test, so the registration happens once per process. Decode calls this inside
    // OnGame, which keeps the flag on one thread without a lock.
    static bool s_registered = false;
    if (s_registered)
        return;
    s_registered = true;
    TextSetDownloadFunc(NoDownload, CONST_TEXT_STRINGS_PER_FILE);
    TextSetLanguageFiles(0, CONST_TEXT_FILES, ConstTextGetLanguageFiles(0));
    TextSetLanguage(0);
}

class MissionShowRealmTest : public missiontest::RealmTest {
protected:
    // The archive is opened and filled before Start, so the string files are in place when the
    // client begins to run.
    void SetUp () override {
        NetCliTest::SetUp();
        ASSERT_EQ("", Realm("game reset"));
        OpenArchive(L"msr");
        AddStringFiles();
        Start();
        ConnectGame();
        // The baseline is taken after connecting; TearDown compares with it, so only faults raised
        // from here on fail the test.
        m_faults = RealmCount("game", "faults");
        OnGame([this] {
            missiontest::ResetContext();
            PartyCliReset();
            s_shownHeard.clear();
            s_shownHeardCount = 0;
            Listen(ShownListener, { UI_MSG_CLOCK_CHANGED, UI_MSG_PROGRESS_ADDED, UI_MSG_PROGRESS_CHANGED,
                UI_MSG_PROGRESS_REMOVED, UI_MSG_NOTICE_LINE });
        });
        // Set last: if the reset command's ASSERT leaves SetUp early, there is no listener frame,
        // and TearDown must not destroy one.
        m_started = true;
    }
    // The listener goes first, while the game thread still takes calls. The archive is closed only
    // after the base TearDown has ended the client that reads from it.
    void TearDown () override {
        if (m_started) {
            OnGame([this] {
                StopListening();
                missiontest::ResetContext();
                PartyCliReset();
            });
            EXPECT_EQ(m_faults, RealmCount("game", "faults")) << Realm("game faults");
        }
        NetCliTest::TearDown();
        CloseArchive();
    }

    // The realm's English string files (the interface's content folder) in the archive.
    void AddStringFiles () {
        char dir[MAX_PATH] = "";
        ASSERT_TRUE(GetEnvironmentVariableA("VD_UI_CONTENT", dir, MAX_PATH)) << "VD_UI_CONTENT";
        for (uint32_t fileId = STRING_FILE_FIRST; fileId < STRING_FILE_FIRST + STRING_FILES; ++fileId) {
            // The file name is the id in decimal, for example 262144.bin for 0x40000.
            const std::string path = std::string(dir) + "\\" + std::to_string(fileId) + ".bin";
            const std::vector<uint8_t> data = diskfile::Read(std::wstring(path.begin(), path.end()));
            // Gaps in the id range are allowed: an id that yields no bytes gets no archive entry.
            if (data.empty())
                continue;
            HFile out = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
            ASSERT_TRUE(out) << fileId;
            // The write is waited for before the handle is closed; a refused write skips the wait
            // and fails the ASSERT.
            ASSERT_TRUE(FileWrite(out, data.data(), (unsigned)data.size()) && FileWaitWrites(out)) << fileId;
            FileClose(out);
        }
    }

    // count is the total since SetUp, not the number of new messages, so successive waits in a
    // test must add up.
    bool WaitHeard (unsigned count) {
        return WaitCount(s_shownHeardCount, count);
    }

    // The English text of a coded string, decoded on the game thread.
    std::wstring Decode (const std::wstring & coded) {
        std::wstring decoded;
        OnGame([&] {
            UseEnglishStrings();
            TextDecode(coded.c_str(), OnDecoded, &decoded);
        });
        // The string files load in the text layer's updates.
        EXPECT_TRUE(WaitGame([&] {
            // Each poll drives the text layer one step. An empty string means "not decoded yet",
            // so a text that decodes to nothing would run into the timeout.
            TextUpdate(10);
            return !decoded.empty();
        })) << "decoding";
        std::wstring out;
        OnGame([&] { out = decoded; });
        return out;
    }

    bool         m_started = false;
    unsigned     m_faults = 0;
};

TEST_F(MissionShowRealmTest, AGameMapShowsAClockBarsANoticeAndResults) {
    ASSERT_EQ("", Realm("game map enter 3 148 1 0"));
    ASSERT_EQ("", Realm("game party 434 7 0x5EED 0 0 1 Wardens"));
    // The commands return before the client has handled their messages, so both the map and the
    // party must be seen before the own party is set.
    ASSERT_TRUE(WaitGame([] { return MissionCliGetMap() == MISSION_CLI_MAP_GAME && MissionCliGameGetPartyCount(); }));
    // Must name the party id 7 of the 434 command above; its token 0x5EED then makes the keyed
    // results below the player's own.
    OnGame([] { partytest::SetOwnParty(OWN_PARTY); });

    ASSERT_EQ("", Realm("game show clock 2000 600000 2 Hold_the_relic"));
    ASSERT_EQ("", Realm("game show bar add 2 0.25 0.25 1 - tip"));
    ASSERT_EQ("", Realm("game show bar update 2 0.5 0.5 -1"));
    ASSERT_TRUE(WaitHeard(3));
    OnGame([] {
        uint32_t remaining = 0;
        EXPECT_TRUE(MissionCliClockGetRemaining(&remaining));
        // 600000 ms less the 2000 already elapsed leaves at most 598000; the lower bound allows 98
        // seconds of test delay.
        EXPECT_LE(remaining, 598000u);
        EXPECT_GT(remaining, 500000u);
        MissionCliProgressInfo bar;
        ASSERT_TRUE(MissionCliProgressGet(2, &bar));
        EXPECT_EQ((uint32_t)-1, bar.orientation);
        EXPECT_FLOAT_EQ(0.5f, bar.fill);
        EXPECT_STREQ(L"tip", bar.text2);
        EXPECT_EQ(nullptr, bar.text1);
        // Fill 0.5 plus rate 0.5 times the step 0.5 gives 0.75.
        MissionCliProgressUpdate(0.5f);
        MissionCliProgressGet(2, &bar);
        EXPECT_FLOAT_EQ(0.75f, bar.fill) << "the fill advanced";
    });
    ASSERT_EQ("", Realm("game show bar remove 2"));
    ASSERT_EQ("", Realm("game show notice red The_relic_ is_lost"));
    ASSERT_EQ("", Realm("game show result 2 0x5EED 77"));
    // Three earlier messages plus the removal, the notice and the result.
    ASSERT_TRUE(WaitHeard(6));

    std::wstring notice, result;
    OnGame([&] {
        // A failing ASSERT leaves only the lambda; notice and result then stay empty.
        ASSERT_EQ(6u, s_shownHeard.size());
        const uint32_t ids[] = { UI_MSG_CLOCK_CHANGED, UI_MSG_PROGRESS_ADDED, UI_MSG_PROGRESS_CHANGED,
            UI_MSG_PROGRESS_REMOVED, UI_MSG_NOTICE_LINE, UI_MSG_NOTICE_LINE };
        for (unsigned i = 0; i < 6; ++i)
            EXPECT_EQ(ids[i], s_shownHeard[i].msgId) << i;
        // The command's underscores arrive as spaces, wrapped as the literal parameter of string
        // 8.
        EXPECT_EQ(std::wstring(TextEncode(8, TEXT_PARAM_STR_FIRST, L"Hold the relic", 0)), s_shownHeard[0].text)
            << "the clock's text is a coded string";
        EXPECT_EQ(2u, s_shownHeard[1].word);
        EXPECT_EQ(2u, s_shownHeard[3].word);
        MissionCliProgressInfo bar;
        EXPECT_FALSE(MissionCliProgressGet(2, &bar));
        EXPECT_EQ(MISSION_COLOR_RED, s_shownHeard[4].word);
        EXPECT_EQ(MISSION_COLOR_GREEN, s_shownHeard[5].word) << "the player's own party won";
        EXPECT_EQ(std::wstring(TextFromId(2630)), s_shownHeard[5].text);
        notice = s_shownHeard[4].text;
        result = s_shownHeard[5].text;
    });
    EXPECT_EQ(L"The relic is lost", Decode(notice));
    EXPECT_EQ(L"Your party won (2630)", Decode(result));

    // Every kind for the player's own party: all but kind 13 show a line.
    ASSERT_EQ("", Realm("game show results 0x5EED"));
    // Kinds 0 to 17 are 18 results; without kind 13 that makes 17 lines on top of the six already
    // heard.
    ASSERT_TRUE(WaitHeard(6 + 17));
    OnGame([] { EXPECT_EQ(6u + 17u, s_shownHeard.size()); });
}

} // namespace
