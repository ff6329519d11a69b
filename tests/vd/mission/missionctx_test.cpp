// The mission client's context and its messages through the message layer: the whole
// table on channel 0, the map entries and the ready check, the map load request and what
// a refused load deletes, the player flags, the district, the configuration tables, the
// reset's keep list, the language reports, and a seeded fuzz of every server row.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_local.h"
#include "net/msg/msg.h"
#include "support/diskfile.h"
#include "support/fuzzseed.h"
#include "vd/char/charfeed.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/netcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/uimsg.h"

namespace {

typedef charfeed::Bytes Bytes;
using charfeed::Blob;
using charfeed::Num;
using charfeed::Text;
using charfeed::Value;
using missiontest::RecordSend;
using missiontest::s_sent;

// Copies the bit patterns of the two floats into the first two words, without numeric conversion:
// 1.0f travels as 0x3F800000, not as the integer 1.
Value Vec2 (float x, float y) {
    Value v;
    memcpy(&v.words[0], &x, 4);
    memcpy(&v.words[1], &y, 4);
    return v;
}

// 8 bytes of server time: the local clock, little-endian.
Value Now () {
    // Taking the local clock makes the server time agree with the client's own, so a test can
    // expect an offset near zero after the message is handled.
    const uint64_t now = TimeGetFileTime();
    std::vector<uint8_t> bytes(8);
    for (unsigned i = 0; i < 8; ++i)
        bytes[i] = (uint8_t)(now >> (8 * i));
    return Blob(bytes);
}

// Encodes a map entry without a load. The fixed 4 and 2 are the district and its language, which
// AnObserverKeepsTheMapLastEnteredAsAPlayer reads back, so changing them here means changing that
// test too.
Bytes Enter (uint32_t player, uint32_t mapId, uint32_t kind, uint32_t observer) {
    return charfeed::Encode(414, { Num(player), Num(mapId), Num(kind), Num(4), Num(2), Num(observer) });
}

// Encodes the map entry that also asks for a load. Several fixed fields are expectations
// elsewhere: the start point (100.5, -20), the 9 that comes back as connectFlags, and the name.
// The time goes last and is taken at the call, so build the message just before feeding it.
Bytes EnterLoad (uint32_t player, uint32_t mapId, uint32_t mapFileId, uint32_t facing) {
    return charfeed::Encode(425, { Num(player), Num(mapId), Num(0), Num(4), Num(2), Num(0), Num(mapFileId),
        Vec2(100.5f, -20.0f), Num(3), Num(facing), Num(9), Text(L"Ysolde"), Now() });
}

// Encodes a load request for a map file that names neither player nor map. Tests vary the file id
// alone and set s_mapLoads to choose how the interface answers it.
Bytes Reload (uint32_t mapFileId) {
    return charfeed::Encode(410, { Num(mapFileId), Vec2(1.0f, 2.0f), Num(0), Num(0), Num(0), Now() });
}

// Reduces the recorded messages to their ids, in sending order, since the first word of a record
// is the message id. Comparing the whole list also catches an extra message that a test did not
// expect.
std::vector<uint32_t> SentIds () {
    std::vector<uint32_t> ids;
    for (const std::vector<uint32_t> & record : s_sent)
        ids.push_back(record[0]);
    return ids;
}

// What the interface was told.
struct CtxHeard {
    uint32_t msgId;
    // The message's data argument kept as a plain number. It is 0 for a map load, whose data is
    // copied into load and path instead.
    uintptr_t data;
    UiMsgMapLoad load;
    // A string of its own, so a test can compare the path after the message has returned without
    // relying on the sender's buffer.
    std::wstring path;
};
// Messages in order of arrival. SetUp empties it, and a test that counts what one step causes must
// clear it again just before that step.
std::vector<CtxHeard> s_ctxHeard;
uint32_t           s_mapLoads;      // answer to UI_MSG_MAP_LOAD: 1 loaded

// Plays the interface's part for the three subscribed messages: it records each one and returns 1
// as handled. Other messages go to FrameDefProc, so the frame still gets its normal handling.
uint32_t CtxListener (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_MAP_LOAD: {
            UiMsgMapLoad * load = (UiMsgMapLoad *)data;
            s_ctxHeard.push_back({ hdr.msgId, 0, *load, load->path });
            *load->result = s_mapLoads;
            return 1;
        }
        case UI_MSG_DISTRICT_CHANGED:
        case UI_MSG_PLAYER_FLAGS_CHANGED:
            // The data is stored but not dereferenced: for a district change it is the district
            // number itself, and reading through it as a pointer would crash.
            s_ctxHeard.push_back({ hdr.msgId, (uintptr_t)data, {}, L"" });
            return 1;
    }
    return FrameDefProc(hdr, data, result);
}

// The download layer's calls that manifests make: nothing happens.
const MissionCliDownloadOps s_quietDownloads = {
    [] (unsigned, const uint32_t[], unsigned) {},
    [] (MissionCliDoneProc, bool) { return 0; },
    [] (MissionCliDoneProc) {},
    [] () {},
    [] () { return false; },
};

// Gives each test a reset mission context, a feed that plays the server, a record of what the
// client sends (s_sent) and a listener that records what the interface hears (s_ctxHeard). A
// typical test feeds a message and then compares the context and both records.
class MissionCtxTest : public ::testing::Test {
protected:
    void SetUp () override {
        missiontest::RegisterGameRows();
        // An archive of the test's own unless another test left a default one.
        if (!FileHasDefaultArchive()) {
            m_archivePath = diskfile::TempPath(L"mca");
            unsigned error = 0;
            m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_WRITE, &error, nullptr);
            ASSERT_TRUE(m_archive) << error;
            FileSetDefaultArchive(m_archive);
        }
        m_feed.reset(new charfeed::CFeed());
        PrefLoad();
        // The context is reset before the trace is installed and the records are emptied, so a
        // test starts with nothing recorded from the setup itself.
        missiontest::ResetContext();
        MissionCliSetSendTrace(RecordSend);
        MissionCliManifestSetDownloadOps(&s_quietDownloads);
        s_sent.clear();
        s_ctxHeard.clear();
        // Maps load by default; a test of refused loads sets this to 0 itself.
        s_mapLoads = 1;
        FrameRootCreate();
        // The listener needs the root created just above, and it hears only the messages it is
        // subscribed to. A further message needs an entry in the list below as well as a case in
        // CtxListener.
        m_listener = FrameCreate(0, 0, 0, CtxListener, nullptr, nullptr);
        for (uint32_t msgId : { UI_MSG_MAP_LOAD, UI_MSG_DISTRICT_CHANGED, UI_MSG_PLAYER_FLAGS_CHANGED })
            FrameSubscribeMsg(m_listener, msgId);
    }
    // Undoes SetUp: the listener goes before its root, and the trace and download hooks are taken
    // out before the context is reset, so the reset no longer reaches this test's recorder.
    void TearDown () override {
        FrameDestroy(m_listener);
        FrameRootDestroy();
        MissionCliSetSendTrace(nullptr);
        MissionCliManifestSetDownloadOps(nullptr);
        missiontest::ResetContext();
        MissionCliManifestForget();
        m_feed.reset();
        missiontest::UnregisterGameRows();
        // Set only when this test opened the archive itself; a default archive left by another
        // test stays in place. The default is withdrawn before the handle is closed, so nothing
        // can pick up a closed archive.
        if (m_archive) {
            FileSetDefaultArchive(nullptr);
            FileCloseArchive(m_archive);
            // Windows refuses to delete a file that is still open without delete sharing, so the
            // deletion waits until the archive is really closed.
            diskfile::WaitClosed(m_archivePath.c_str());
            DeleteFileW(m_archivePath.c_str());
        }
    }

    // Feeds a message that must be accepted. On failure it names the id from the first two bytes,
    // low byte first: 414 is 0x19E, sent as 9E 01, and 0x9E | 1 << 8 gives 414 again. Tests that
    // expect a message to be dropped call m_feed->Feed directly.
    void Feed (const Bytes & bytes) {
        EXPECT_EQ(1, m_feed->Feed(bytes)) << "message " << (bytes[0] | bytes[1] << 8);
    }

    // Direct access to the live context, for setting state that the tests do not bring about by a
    // message, such as the settled bit, and for members read without an accessor.
    static MissionCliContext & Ctx () {
        return missiontest::Context();
    }

    std::unique_ptr<charfeed::CFeed> m_feed;
    FrameId                          m_listener = 0;
    HArchive                         m_archive = nullptr;
    std::wstring                     m_archivePath;
};

//===========================================================================
// The table
//===========================================================================
TEST_F(MissionCtxTest, TheWholeTableIsOnChannelZeroOnce) {
    unsigned maxBytes;
    MsgChannel * channel = MsgChannelAcquire(0, nullptr, &maxBytes);
    ASSERT_TRUE(channel);
    for (unsigned id = 142; id <= 157; ++id) {
        // 149 is left out of the check altogether, so the test says nothing about it either way.
        // That differs from 387 below, which must be absent.
        if (id != 149) {
            EXPECT_TRUE(MsgChannelGetSendDef(channel, id)) << id;
        }
    }
    // Compares in both directions: a receive definition must exist for each id from 371 to 438
    // except 387, and for 387 there must be none.
    for (unsigned id = 371; id <= 438; ++id)
        EXPECT_EQ(id != 387, MsgChannelGetRecvDef(channel, id) != nullptr) << id;
    // Balances the acquire at the top of the test.
    MsgChannelRelease(channel);


    // 402 is read and ignored.
    Feed(Enter(5, 20, 0, 0));
    Feed(charfeed::Encode(402, { Num(0xBEEF) }));
    EXPECT_EQ(20u, MissionCliGetMapId());
    EXPECT_EQ(5u, MissionCliGetPlayerId());
}

TEST_F(MissionCtxTest, AMessageBeyondItsLimitsIsDroppedByTheMessageLayer) {
    Feed(charfeed::Encode(386, { Text(L"Ysolde") }));
    // 20 characters: one more than the name may have; the connection goes, the name stays.
    EXPECT_EQ(0, m_feed->Feed(charfeed::Encode(386, { Text(L"ABCDEFGHIJKLMNOPQRST") })));
    EXPECT_STREQ(L"Ysolde", MissionCliGetCharacterName());
    // A map entry cut short is never handed on.
    Bytes cut = Enter(9, 30, 0, 0);
    // Two bytes short, the last field is incomplete. Had the message been handed on, the player id
    // would be 9 instead of the 0 checked below.
    cut.resize(cut.size() - 2);
    m_feed->Feed(cut);
    EXPECT_EQ(0u, MissionCliGetPlayerId());
}

// Every server row of the table through the message layer, random and broken on purpose:
// whatever arrives is taken or dropped, never asserted.
TEST_F(MissionCtxTest, SeededFuzzOfEveryServerRow) {
    const unsigned seed = FuzzSeed();
    printf("VD_FUZZ_SEED=%u\n", seed);
    // Flushed before the first message, so the seed is still in the output if the run crashes, and
    // the same sequence can be repeated from it.
    fflush(stdout);
    std::mt19937 rng(seed);
    // Loads that the random messages ask for are answered as refused, which takes them down the
    // failure path as well.
    s_mapLoads = 0;
    for (unsigned round = 0; round < 40; ++round) {
        for (uint32_t id = 371; id <= 438; ++id) {
            // The table has no receive row for 387, as the first test checks. That leaves 67 rows
            // per round, 2680 messages over the 40 rounds.
            if (id == 387)
                continue;
            missiontest::FeedRandomRow(rng, id, m_feed);
        }
        // Now and then a connection and a settled attempt, so the ready check answers too.
        if (round % 4 == 0)
            Ctx().travelFlags |= MISSION_TRAVEL_SETTLED;
        // Resets come half as often as the settled bit is set. After round 0 the bit is set and
        // wiped at once, but after round 4 it is set without a reset, so round 5 starts settled.
        if (round % 8 == 0)
            missiontest::ResetContext();
    }
    // The last reset in the loop follows round 32, so this one has to cope with whatever rounds 33
    // to 39 left behind.
    MissionCliGameReset();
}

//===========================================================================
// Map entry and the ready check
//===========================================================================
TEST_F(MissionCtxTest, AnObserverKeepsTheMapLastEnteredAsAPlayer) {
    // The rows build on each other in one context and must stay in this order. Row two enters map
    // 30 as an observer and still expects own map 20 from row one; row three enters as a player,
    // which moves the own map to 40.
    const struct Case {
        uint32_t mapId, kind, observer;
        uint32_t ownMapId, ownMap;
        bool     observing;
    } s_cases[] = {
        { 20, MISSION_CLI_MAP_OUTPOST, 0, 20, MISSION_CLI_MAP_OUTPOST, false },
        { 30, MISSION_CLI_MAP_GAME,    1, 20, MISSION_CLI_MAP_OUTPOST, true },
        { 40, MISSION_CLI_MAP_GAME,    0, 40, MISSION_CLI_MAP_GAME,    true },   // the bit stays as it was
    };
    for (const Case & c : s_cases) {
        Feed(Enter(7, c.mapId, c.kind, c.observer));
        EXPECT_EQ(c.mapId, MissionCliGetMapId()) << c.mapId;
        EXPECT_EQ(c.kind, MissionCliGetMap()) << c.mapId;
        EXPECT_EQ(c.ownMapId, MissionCliGetOwnMapId()) << c.mapId;
        EXPECT_EQ(c.ownMap, MissionCliGetOwnMap()) << c.mapId;
        EXPECT_EQ(c.observing, MissionCliIsObserver()) << c.mapId;
        EXPECT_EQ(4u, MissionCliGetDistrict());
        EXPECT_EQ(2u, MissionCliGetDistrictLanguage());
    }
}

TEST_F(MissionCtxTest, TheReadyMessageFollowsTheSettlingAndCarriesAllowedLanguages) {
    PrefSetValue(PREF_VALUE_LANGUAGE, 3);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 5);
    Feed(Enter(7, 20, 0, 0));
    EXPECT_TRUE(s_sent.empty()) << "an entry before the connection settled sends nothing";
    // The bit is set by hand, and the earlier entry has already gone unanswered, so the ready
    // check is called directly to send the pending 152 with the two preferred languages 3 and 5.
    Ctx().travelFlags |= MISSION_TRAVEL_SETTLED;
    MissionCliReadyCheck();
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ((std::vector<uint32_t> { 152, 3, 5 }), s_sent[0]);

    const struct Case {
        // pref10 and pref11 are stored as the text and audio language preferences; first and
        // second are the two words expected after the id 152. In the first row 17 is reported as 0
        // while 7 passes unchanged.
        uint32_t pref10, pref11;
        uint32_t first, second;
    } s_cases[] = {
        // The preferences hold no chat language 7 nor second language 6: the ready
        // check's own filter shows on the extra language 17 only.
        { 17, 7, 0, 7 },
        { 10, 2, 10, 2 },
        { 0, 0, 0, 0 },
    };
    for (const Case & c : s_cases) {
        s_sent.clear();
        PrefSetValue(PREF_VALUE_LANGUAGE, c.pref10);
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, c.pref11);
        Feed(Enter(7, 20, 0, 0));               // once settled, every entry is answered
        ASSERT_EQ(1u, s_sent.size()) << c.pref10;
        EXPECT_EQ((std::vector<uint32_t> { 152, c.first, c.second }), s_sent[0]) << c.pref10 << " " << c.pref11;
    }

    s_sent.clear();
    // Message 398 has no fields. It is answered with 143 alone, without a new 152 although the
    // connection is settled, and it sets the flag checked below.
    Feed(charfeed::Encode(398, {}));
    EXPECT_EQ(std::vector<uint32_t> { 143 }, SentIds()) << "entered without a report";
    EXPECT_TRUE(MissionCliTestGameFlag1());
    PrefSetValue(PREF_VALUE_LANGUAGE, 0);
    PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 0);
}

TEST_F(MissionCtxTest, EntryWithLoadAsksTheInterfaceToLoadTheMap) {
    Feed(EnterLoad(3, 148, 0x304201, 64));
    ASSERT_EQ(1u, s_ctxHeard.size());
    const CtxHeard & heard = s_ctxHeard[0];
    wchar_t path[FILE_ID_MAX_PATH];
    // The expected path is derived from the same file id that went into the message, so the check
    // holds whatever form the paths take.
    FileIdToPath(0x304201, path);
    EXPECT_EQ(std::wstring(path), heard.path);
    EXPECT_EQ(148u, heard.load.mapId);
    EXPECT_EQ(MISSION_CLI_MAP_OUTPOST, heard.load.musicKind);
    EXPECT_FLOAT_EQ(100.5f, heard.load.start.x);
    EXPECT_FLOAT_EQ(-20.0f, heard.load.start.y);
    // The facing arrives as a byte-sized step with 255 as the full turn: 64 / 255 * 2 pi = 1.577.
    // Dividing by 256 would give 1.571, which the tolerance of 0.001 rejects.
    EXPECT_NEAR(1.577f, heard.load.facing, 1e-3f);
    EXPECT_EQ(9u, heard.load.connectFlags);
    EXPECT_STREQ(L"Ysolde", MissionCliGetCharacterName());
    // The offset cannot be exactly 0 because time passes between encoding and handling. In the 100
    // ns units of a Windows file time the bound is 60 seconds, wide enough for a slow machine.
    EXPECT_LT(std::llabs(Ctx().serverTimeOffset), 600000000LL);
    EXPECT_TRUE(s_sent.empty()) << "loaded, and 425 wants no report";
    EXPECT_FALSE(Ctx().travelFlags & MISSION_TRAVEL_ENTERED) << "425 awaits no ready check";
}

TEST_F(MissionCtxTest, AReloadedMapIsReportedWithTheConnectionsId) {
    uint8_t id[16];
    NetCliGetConnectionId(id);
    Feed(Reload(0x304201));
    ASSERT_EQ(1u, s_sent.size());
    // One word for the message id and four for the 16 bytes of the connection id, which are
    // compared as raw bytes from the second word on.
    ASSERT_EQ(5u, s_sent[0].size());
    EXPECT_EQ(151u, s_sent[0][0]);
    EXPECT_EQ(0, memcmp(id, &s_sent[0][1], 16));

    s_sent.clear();
    s_mapLoads = 0;
    Feed(Reload(0x304201));
    EXPECT_EQ(std::vector<uint32_t> { 146 }, SentIds()) << "not loaded: no report, 146";
}

// A map that does not load loses its file, never one of the client's own (up to 8191):
// a map file id among them is not even passed on. (The realm test deletes a map file with
// its linked name.)
TEST_F(MissionCtxTest, ARefusedLoadDeletesOnlyTheMapsOwnFiles) {
    s_mapLoads = 0;
    const struct Case {
        // The last two rows sit on either side of the limit: 0x2000 is 8192 and 0x1FFF is 8191.
        // passedOn stands for two results at once, that the interface is asked and that the file
        // is gone afterwards.
        uint32_t mapFile;
        bool     passedOn;
    } s_cases[] = {
        { 0x304201, true  },         // a content file: deleted
        { 0x2000,   true  },         // the first id past the client's own
        { 0x1FFF,   false },         // the client's own: neither loaded nor deleted
    };
    for (const Case & c : s_cases) {
        HFile file = FileOpenById(c.mapFile, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file) << c.mapFile;
        // Stored before anything deletes it, as the download layer stores its files.
        ASSERT_TRUE(FileWrite(file, "map", 3) && FileWaitWrites(file)) << c.mapFile;
        FileClose(file);
        // Cleared inside the loop, after the file is written, so the counts below belong to this
        // row's load alone.
        s_ctxHeard.clear();
        s_sent.clear();
        Feed(EnterLoad(3, 148, c.mapFile, 0));
        EXPECT_EQ(c.passedOn ? 1u : 0u, s_ctxHeard.size()) << c.mapFile;
        // 146 is expected in all three rows: the server hears of the failure even when the file id
        // was turned away before the interface was asked.
        EXPECT_EQ(std::vector<uint32_t> { 146 }, SentIds()) << c.mapFile;
        EXPECT_EQ(!c.passedOn, FileExists(nullptr, c.mapFile, 0)) << c.mapFile;
        // In the last row the file survives the load, so it is removed here and does not stay in
        // the default archive.
        FileDelete(nullptr, c.mapFile);
    }
}

//===========================================================================
// Player flags, district, name, map value
//===========================================================================
TEST_F(MissionCtxTest, PlayerFlagsKeepTheConnectionAndTheObserverBit) {
    // The two bits that message 371 must leave alone. The other three follow the message: 1 sets
    // MISSION_PLAYER_FLAG_1, 2 privileged and 4 game master, so 7 sets them all.
    const uint32_t kept = MISSION_PLAYER_CONNECTED | MISSION_PLAYER_OBSERVER;
    const struct Case {
        uint32_t flags;
        bool     privileged, gameMaster;
        uint32_t bit1;
    } s_cases[] = {
        { 0, false, false, 0 },
        { 1, false, false, MISSION_PLAYER_FLAG_1 },
        { 2, true,  false, 0 },
        { 4, false, true,  0 },
        { 7, true,  true,  MISSION_PLAYER_FLAG_1 },
        { 0, false, false, 0 },
    };
    for (const Case & c : s_cases) {
        // Each row starts with all five bits set, so a flag missing from the message has to be
        // cleared, not merely left unset.
        Ctx().playerFlags = kept | MISSION_PLAYER_FLAG_1 | MISSION_PLAYER_PRIVILEGED | MISSION_PLAYER_GAME_MASTER;
        s_ctxHeard.clear();
        Feed(charfeed::Encode(371, { Num(c.flags) }));
        EXPECT_EQ(c.privileged, MissionCliIsPrivileged()) << c.flags;
        EXPECT_EQ(c.gameMaster, MissionCliIsGameMaster()) << c.flags;
        EXPECT_EQ(c.bit1, Ctx().playerFlags & MISSION_PLAYER_FLAG_1) << c.flags;
        EXPECT_EQ(kept, Ctx().playerFlags & kept) << c.flags;
        // The interface is told once per message, even for the row with 7, which leaves these bits
        // as they were.
        ASSERT_EQ(1u, s_ctxHeard.size());
        EXPECT_EQ(UI_MSG_PLAYER_FLAGS_CHANGED, s_ctxHeard[0].msgId);
    }
}

TEST_F(MissionCtxTest, SmallMessagesSetTheirMembers) {
    Feed(charfeed::Encode(437, { Num(7) }));
    EXPECT_EQ(7u, MissionCliGetDistrict());
    ASSERT_EQ(1u, s_ctxHeard.size());
    EXPECT_EQ(UI_MSG_DISTRICT_CHANGED, s_ctxHeard[0].msgId);
    EXPECT_EQ(7u, s_ctxHeard[0].data) << "the district itself is the data, not a pointer";

    Feed(charfeed::Encode(386, { Text(L"Brannoc") }));
    EXPECT_STREQ(L"Brannoc", MissionCliGetCharacterName());
    Feed(charfeed::Encode(432, { Num(0x1234) }));
    EXPECT_EQ(0x1234u, MissionCliGetMapValue());
}

//===========================================================================
// Configuration tables
//===========================================================================
TEST_F(MissionCtxTest, ConfigurationValuesByName) {
    // 127 characters is the longest name kept. The lookup with 200 characters further down finds
    // this entry because it is cut to the same 127.
    const std::wstring longName(127, L'n');
    // The three messages fill separate tables: 393 the one searched as MISSION_CONFIG_ONE, 395 the
    // one MissionCliConfigGetValue reads, 394 the texts. The same name can therefore hold 99 in
    // one and 25 in another, and a name missing from the value table yields the caller's default.
    Feed(charfeed::Encode(393, { Text(L"MsgQueueFlushMs"), Num(99) }));
    EXPECT_EQ(16u, MissionCliConfigGetValue("MsgQueueFlushMs", 16)) << "table one is not the value's";
    Feed(charfeed::Encode(395, { Text(L"MsgQueueFlushMs"), Num(40) }));
    Feed(charfeed::Encode(395, { Text(L"CostumeRefreshFix"), Num(0) }));
    Feed(charfeed::Encode(395, { Text(L"MsgQueueFlushMs"), Num(25) }));
    Feed(charfeed::Encode(395, { Text(longName), Num(3) }));
    EXPECT_EQ(25u, MissionCliConfigGetValue("MsgQueueFlushMs", 16)) << "replaced";
    EXPECT_EQ(0u, MissionCliConfigGetValue("CostumeRefreshFix", 1));
    EXPECT_EQ(5u, MissionCliConfigGetValue("msgqueueflushms", 5)) << "names are compared exactly";
    EXPECT_EQ(5u, MissionCliConfigGetValue("MsgQueueFlush", 5)) << "over the whole name";
    EXPECT_EQ(3u, MissionCliConfigGetValue(std::string(127, 'n').c_str(), 0));
    EXPECT_EQ(3u, MissionCliConfigGetValue(std::string(200, 'n').c_str(), 0)) << "a name is cut to 127";
    const CMissionConfigEntry * one = MissionCliConfigFind(MISSION_CONFIG_ONE, "MsgQueueFlushMs");
    ASSERT_TRUE(one);
    // The cast is unchecked, so the table searched must decide the type: numbers come from
    // MISSION_CONFIG_ONE, texts from MISSION_CONFIG_TEXTS.
    EXPECT_EQ(99u, static_cast<const CMissionConfigNumber *>(one)->m_value);

    Feed(charfeed::Encode(394, { Text(L"Motd"), Text(L"Welcome") }));
    Feed(charfeed::Encode(394, { Text(L"Motd"), Text(L"Welcome back") }));
    Feed(charfeed::Encode(394, { Text(L"Empty"), Text(L"") }));
    const CMissionConfigEntry * motd = MissionCliConfigFind(MISSION_CONFIG_TEXTS, "Motd");
    ASSERT_TRUE(motd);
    EXPECT_STREQ(L"Welcome back", static_cast<const CMissionConfigText *>(motd)->m_text);
    const CMissionConfigEntry * empty = MissionCliConfigFind(MISSION_CONFIG_TEXTS, "Empty");
    ASSERT_TRUE(empty);
    // An empty text is stored as a null pointer in an entry that does exist. Code reading m_text
    // must test for null even after a successful find.
    EXPECT_EQ(nullptr, static_cast<const CMissionConfigText *>(empty)->m_text);
    EXPECT_FALSE(MissionCliConfigFind(MISSION_CONFIG_TEXTS, "MsgQueueFlushMs"));

    // The tables outlast the end of the connection.
    MissionCliContextReset();
    EXPECT_EQ(25u, MissionCliConfigGetValue("MsgQueueFlushMs", 16));
}

//===========================================================================
// Reset
//===========================================================================
TEST_F(MissionCtxTest, ResetKeepsExactlyItsList) {
    const uint8_t id[16] = { 1, 2, 3 };
    MissionCliSetCharacterId(id);
    MissionCliSetCharacterName(L"Ysolde");
    MissionCliSetLoginText(L"Welcome");
    Feed(charfeed::Encode(395, { Text(L"Kept"), Num(1) }));
    // Entered as a player, not an observer, so map 20 becomes the own map as well. After the reset
    // the own map must remain while the current map is gone.
    Feed(Enter(11, 20, MISSION_CLI_MAP_GAME, 0));
    Feed(charfeed::Encode(437, { Num(3) }));
    Feed(charfeed::Encode(432, { Num(6) }));
    Feed(charfeed::Encode(434, { Num(1), Num(50), Num(TEAM_PARTY_FLAG_ACCOUNT), Num(1), Num(0), Text(L"Blues") }));
    // The reference is held across the reset, and the rows below read through it, so they see the
    // same context object before and after.
    MissionCliContext & c = Ctx();
    // From here members are given values that differ from their reset state. Otherwise a row would
    // pass even if the reset never touched its member.
    c.playerFlags |= MISSION_PLAYER_CONNECTED | MISSION_PLAYER_GAME_MASTER;
    c.travelFlags |= MISSION_TRAVEL_SETTLED | MISSION_TRAVEL_ENTERED;
    c.serverTimeOffset = 12345;
    c.observeRefreshMs = 77;
    c.noticeText.Add(L'x');
    c.campaignMasks[MISSION_CAMPAIGN_OWNED] = 0x6;
    c.download.phaseBuffers[0].AddByte(1);
    c.download.mapId = 20;
    c.download.phase = 0;
    c.missionCache.loaded = true;
    c.missionCache.stamps[20] = 99;
    // Confirms that message 434 really added a party; without it the "teams" row could pass on a
    // table that was empty all along.
    ASSERT_EQ(1u, MissionCliGameGetPartyCount());

    MissionCliContextReset();

    // The checks are stored as functions and run only in the loop after the reset. Each failure is
    // reported by member name and the loop goes on, so one run shows all the differences. A member
    // added to the context belongs in one of the two groups.
    const struct Row {
        const char *          member;
        std::function<bool()> holds;
    } s_rows[] = {
        // Kept.
        { "ownMapId",        [] { return MissionCliGetOwnMapId() == 20; } },
        { "ownMap",          [] { return MissionCliGetOwnMap() == MISSION_CLI_MAP_GAME; } },
        { "playerId",        [] { return MissionCliGetPlayerId() == 11; } },
        { "campaign masks",  [&] { return c.campaignMasks[MISSION_CAMPAIGN_OWNED] == 0x6; } },
        { "characterId",     [&] { return c.characterId[0] == 1 && c.characterId[2] == 3; } },
        { "config",          [] { return MissionCliConfigGetValue("Kept", 0) == 1; } },
        { "phase buffers",   [&] { return c.download.phaseBuffers[0].Count() == 1; } },
        { "mission cache",   [&] { return c.missionCache.loaded && c.missionCache.stamps[20] == 99; } },
        { "loginText",       [] { return !StrCmp(MissionCliGetLoginText(), L"Welcome"); } },
        // Reset.
        { "characterName",   [] { return !MissionCliGetCharacterName()[0]; } },
        { "manifest map",    [&] { return c.download.mapId == MISSIONS; } },
        { "manifest phase",  [&] { return c.download.phase == MANIFEST_PHASE_NONE; } },
        { "manifest type",   [&] { return c.download.type == MANIFEST_TYPE_NONE; } },
        { "travelFlags",     [&] { return c.travelFlags == 0; } },
        { "district",        [] { return MissionCliGetDistrict() == (uint32_t)-1; } },
        { "districtLanguage",[] { return MissionCliGetDistrictLanguage() == 18; } },
        { "mapId",           [] { return MissionCliGetMapId() == MISSIONS; } },
        { "map",             [] { return MissionCliGetMap() == MISSION_CLI_MAP_NONE; } },
        { "no map's row",    [] { return MissionCliGetMapFlags() == 0 && MissionCliGetMapType() == 0
                                     && MissionCliGetMapRegion() == 0 && !MissionCliMapIsKind5(); } },
        { "observeRefreshMs",[&] { return c.observeRefreshMs == 0; } },
        { "playerFlags",     [&] { return c.playerFlags == 0; } },
        { "serverTimeOffset",[&] { return c.serverTimeOffset == 0; } },
        { "mapValue",        [] { return MissionCliGetMapValue() == 0; } },
        { "noticeText",      [&] { return c.noticeText.Count() == 0; } },
        { "teams",           [] { return MissionCliGameGetPartyCount() == 0; } },
    };
    for (const Row & row : s_rows)
        EXPECT_TRUE(row.holds()) << row.member;
}

//===========================================================================
// Language reports
//===========================================================================
TEST_F(MissionCtxTest, LanguageReportsGoToAConnectedServerAndClearTheMask) {
    // Forgetting and reloading the cache, then saving it, leaves the changed flag clear before the
    // first row, which the check at the end of the loop depends on.
    MissionCliManifestForget();
    MissionCliCacheLoad();
    MissionCliCacheSave();                      // a fresh or stale cache is saved first
    MissionCliCache & cache = Ctx().missionCache;

    const struct Case {
        // second picks the setter: false for the text language, reported with 155, true for the
        // second language, reported with 156. 10 is the highest language accepted; 11 and 17
        // neither send anything nor touch the mask.
        bool     second, connected;
        unsigned language;
        uint32_t sent;              // 0 none
        bool     cleared;
    } s_cases[] = {
        { false, false, 11, 0,   false },   // above 10: ignored
        { true,  true,  17, 0,   false },
        { false, false, 3,  0,   true  },   // not connected: nothing sent
        { false, true,  3,  155, true  },
        { true,  true,  10, 156, true  },
    };
    for (const Case & c : s_cases) {
        // One bit per map: map 20 is bit 4 of byte 2, since 20 / 8 = 2 and 20 % 8 = 4. It is set
        // again for each row because an accepted language clears it.
        cache.mask[20 / 8] |= 1 << (20 % 8);        // map 20 complete, in memory
        s_sent.clear();
        if (c.connected)
            Ctx().playerFlags |= MISSION_PLAYER_CONNECTED;
        else
            Ctx().playerFlags &= ~MISSION_PLAYER_CONNECTED;
        if (c.second)
            MissionCliSetSecondLanguage(c.language);
        else
            MissionCliSetTextLanguage(c.language);
        if (c.sent)
            EXPECT_EQ((std::vector<std::vector<uint32_t>> { { c.sent, c.language } }), s_sent) << c.language;
        else
            EXPECT_TRUE(s_sent.empty()) << c.language;
        // The shift binds tighter than the &, so this picks out map 20's bit alone. The mask is
        // cleared for an accepted language even when no server is connected to hear of it.
        EXPECT_EQ(c.cleared ? 0 : 1, cache.mask[20 / 8] >> (20 % 8) & 1) << c.language;
        // Writing the mask directly above does not set this flag. It must therefore be false for
        // ignored languages too, and for accepted ones it shows that the setter saved the cleared
        // mask itself.
        EXPECT_FALSE(cache.changed) << "saved";
    }
    // What was saved: a fresh load reads a cleared mask.
    MissionCliManifestForget();
    MissionCliCacheLoad();
    EXPECT_EQ(0, Ctx().missionCache.mask[20 / 8] >> (20 % 8) & 1);
}

} // namespace
