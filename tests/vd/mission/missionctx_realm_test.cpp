// The mission client's context against the realm's game server (tests/realm/servers/
// missionctx.py and mapentry.py): a map entry with load reaches the interface's map loader
// and the entry after it is answered with 152; a reload is reported with 151 carrying the
// greeting's character id; 437 hands the interface the district itself; 393-395 fill the
// configuration tables; a load the interface refuses deletes the map's files, and only
// those, before 146 goes out.
#include <windows.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "base/rtl/exe/exefile.h"
#include "base/rtl/file.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_local.h"
#include "support/diskfile.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionrealm.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netclitest.h"
#include "vd/pref/pref.h"
#include "vd/ui/uimsg.h"

using namespace netclitest;

namespace {

using missiontest::MAP_FILE;

const uint8_t  CHARACTER_ID[16] = { 0xC1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0xC2 };

// What the interface heard, on the game thread; read there too.
struct LoadHeard {
    uint32_t     msgId;
    uintptr_t    data;
    UiMsgMapLoad load;
    std::wstring path;
};
std::vector<LoadHeard> s_loadHeard;
uint32_t               s_loaded;        // the map loader's answer: non-zero loaded
std::atomic<unsigned>  s_loadHeardCount;

uint32_t LoadListener (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_MAP_LOAD: {
            UiMsgMapLoad * load = (UiMsgMapLoad *)data;
            s_loadHeard.push_back({ hdr.msgId, 0, *load, load->path });
            *load->result = s_loaded;
            ++s_loadHeardCount;
            return 1;
        }
        case UI_MSG_DISTRICT_CHANGED:
            s_loadHeard.push_back({ hdr.msgId, (uintptr_t)data, {}, L"" });
            ++s_loadHeardCount;
            return 1;
    }
    return FrameDefProc(hdr, data, result);
}

// A game connection whose greeting carries a character id of the test's own, an archive
// of the test's own, and a frame on the game thread that answers the map loader's message.
class MissionCtxRealmTest : public missiontest::RealmTest {
protected:
    void SetUp () override {
        NetCliTest::SetUp();
        ASSERT_EQ("", Realm("game reset"));
        OpenArchive(L"mcr");
        Start();
        OnGame([] { memcpy(g_netCliAccount.characterId, CHARACTER_ID, sizeof(CHARACTER_ID)); });
        ConnectGame();
        m_faults = RealmCount("game", "faults");
        OnGame([this] {
            PrefLoad();
            missiontest::ResetContext();
            s_loadHeard.clear();
            s_loadHeardCount = 0;
            s_loaded = 1;
            Listen(LoadListener, { UI_MSG_MAP_LOAD, UI_MSG_DISTRICT_CHANGED });
        });
        m_started = true;
    }
    void TearDown () override {
        if (m_started) {
            OnGame([this] {
                StopListening();
                missiontest::ResetContext();
                memset(g_netCliAccount.characterId, 0, sizeof(g_netCliAccount.characterId));
            });
            EXPECT_EQ(m_faults, RealmCount("game", "faults")) << Realm("game faults");
        }
        NetCliTest::TearDown();
        CloseArchive();
    }

    // Until the interface has heard count messages (bounded by WAIT_MS).
    bool WaitHeard (unsigned count) {
        return WaitCount(s_loadHeardCount, count);
    }

    void WriteFile (uint32_t fileId) {
        HFile file = FileOpenById(fileId, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file) << std::hex << fileId;
        ASSERT_TRUE(FileWrite(file, "map", 3) && FileWaitWrites(file)) << std::hex << fileId;
        FileClose(file);
    }

    bool         m_started = false;
    unsigned     m_faults = 0;
};

TEST_F(MissionCtxRealmTest, EntryWithLoadReachesTheMapLoaderThenTheNextEntryIsAnsweredWith152) {
    const unsigned notLoaded = RealmCount("game", "m146");
    const unsigned ready = RealmCount("game", "m152");
    ASSERT_EQ("", Realm("game map load 3 148 0 0x304201 64 Ysolde"));
    ASSERT_TRUE(WaitHeard(1));
    OnGame([] {
        ASSERT_EQ(1u, s_loadHeard.size());
        const LoadHeard & heard = s_loadHeard[0];
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(MAP_FILE, path);
        EXPECT_EQ(std::wstring(path), heard.path);
        EXPECT_EQ(148u, heard.load.mapId);
        EXPECT_EQ(MISSION_CLI_MAP_OUTPOST, heard.load.musicKind);
        EXPECT_NEAR(1.577f, heard.load.facing, 1e-3f);
        EXPECT_EQ(3u, MissionCliGetPlayerId());
        EXPECT_STREQ(L"Ysolde", MissionCliGetCharacterName());
    });
    // The connection settles and the server enters the player: the ready message follows,
    // after nothing from the load.
    Settle();
    ASSERT_EQ("", Realm("game map enter 3 148 0 0"));
    EXPECT_EQ(ready + 1, RealmWait("game", "m152", ready + 1));
    EXPECT_EQ(notLoaded, RealmCount("game", "m146")) << "the map loaded";
}

TEST_F(MissionCtxRealmTest, AReloadIsReportedWith151CarryingTheGreetingsCharacterId) {
    const unsigned reported = RealmCount("game", "m151");
    const unsigned notLoaded = RealmCount("game", "m146");
    ASSERT_EQ("", Realm("game map enter 3 148 1 0"));
    ASSERT_EQ("", Realm("game mission reload 0x304201 0"));
    EXPECT_EQ(reported + 1, RealmWait("game", "m151", reported + 1));
    EXPECT_EQ("reports=1 matched=1 languages=-,-", Realm("game mission info"));
    OnGame([] {
        ASSERT_EQ(1u, s_loadHeard.size());
        EXPECT_EQ(148u, s_loadHeard[0].load.mapId);
        EXPECT_EQ(MISSION_CLI_MAP_GAME, s_loadHeard[0].load.musicKind);
        EXPECT_FLOAT_EQ(1.5f, s_loadHeard[0].load.start.x);
        EXPECT_FLOAT_EQ(-2.5f, s_loadHeard[0].load.start.y);
        EXPECT_LT(std::llabs(missiontest::Context().serverTimeOffset), 600000000LL);
        s_loaded = 0;
    });
    // A reload the interface refuses is reported as such, not as reloaded.
    ASSERT_EQ("", Realm("game mission reload 0x304201 0"));
    EXPECT_EQ(notLoaded + 1, RealmWait("game", "m146", notLoaded + 1));
    EXPECT_EQ(reported + 1, RealmCount("game", "m151"));
}

TEST_F(MissionCtxRealmTest, DistrictReachesTheInterfaceAsItsDataAndSmallMessagesSetTheirMembers) {
    ASSERT_EQ("", Realm("game mission flags 6"));
    ASSERT_EQ("", Realm("game mission name Brannoc"));
    ASSERT_EQ("", Realm("game mission value 0x1234"));
    ASSERT_EQ("", Realm("game mission district 7"));
    ASSERT_TRUE(WaitHeard(1));
    OnGame([] {
        ASSERT_EQ(1u, s_loadHeard.size());
        EXPECT_EQ(UI_MSG_DISTRICT_CHANGED, s_loadHeard[0].msgId);
        EXPECT_EQ(7u, s_loadHeard[0].data) << "the district itself, not a pointer";
        EXPECT_EQ(7u, MissionCliGetDistrict());
        EXPECT_TRUE(MissionCliIsPrivileged());
        EXPECT_TRUE(MissionCliIsGameMaster());
        EXPECT_STREQ(L"Brannoc", MissionCliGetCharacterName());
        EXPECT_EQ(0x1234u, MissionCliGetMapValue());
    });
}

TEST_F(MissionCtxRealmTest, ConfigurationValuesAreReadFromTableTwo) {
    ASSERT_EQ("", Realm("game mission config 393 CostumeRefreshFix 0"));
    ASSERT_EQ("", Realm("game mission config 394 MsgQueueFlushMs seventy"));
    ASSERT_EQ("", Realm("game mission config 395 MsgQueueFlushMs 40"));
    ASSERT_EQ("", Realm("game mission config 395 MsgQueueFlushMs 25"));
    ASSERT_TRUE(WaitGame([] { return MissionCliConfigGetValue("MsgQueueFlushMs", 16) == 25; }));
    OnGame([] {
        EXPECT_EQ(1u, MissionCliConfigGetValue("CostumeRefreshFix", 1)) << "393 fills table one";
        const CMissionConfigEntry * text = MissionCliConfigFind(MISSION_CONFIG_TEXTS, "MsgQueueFlushMs");
        ASSERT_TRUE(text);
        EXPECT_STREQ(L"seventy", static_cast<const CMissionConfigText *>(text)->m_text);
        const CMissionConfigEntry * one = MissionCliConfigFind(MISSION_CONFIG_ONE, "CostumeRefreshFix");
        ASSERT_TRUE(one);
        EXPECT_EQ(0u, static_cast<const CMissionConfigNumber *>(one)->m_value);
    });
}

// The map file's name is linked to its current version; another map's file and the
// client's own files are not the map's. A name linked into the client's own ids loses the
// name alone.
TEST_F(MissionCtxRealmTest, ARefusedLoadDeletesOnlyTheMapsFilesThenSends146) {
    const uint32_t MAP_VERSION  = 0x304202;
    const uint32_t OTHER_MAP    = 0x304301;
    const uint32_t OWN_FILE     = 11;           // the reconnect record
    const uint32_t LINKED_TO_OWN = 0x304401;
    CExeArchive * exe = FileGetExeObject(m_archive);
    for (uint32_t fileId : { MAP_VERSION, OTHER_MAP, OWN_FILE })
        WriteFile(fileId);
    ASSERT_TRUE(ExeFileLink(exe, MAP_FILE, MAP_VERSION));
    ASSERT_TRUE(ExeFileLink(exe, LINKED_TO_OWN, OWN_FILE));
    OnGame([] { s_loaded = 0; });

    const struct Case {
        uint32_t mapFile;
        unsigned heard;             // the map loader asked, in all
        uint32_t gone[2];           // 0: none
        uint32_t kept[3];
    } s_cases[] = {
        { MAP_FILE,      1, { MAP_FILE, MAP_VERSION }, { OTHER_MAP, OWN_FILE, LINKED_TO_OWN } },
        { LINKED_TO_OWN, 2, { LINKED_TO_OWN, 0 },      { OTHER_MAP, OWN_FILE, 0 } },
        { OWN_FILE,      2, { 0, 0 },                  { OTHER_MAP, OWN_FILE, 0 } },   // never a map
    };
    for (const Case & c : s_cases) {
        const unsigned notLoaded = RealmCount("game", "m146");
        ASSERT_EQ("", Realm("game map load 3 148 0 " + std::to_string(c.mapFile) + " 0 Ysolde"));
        // The files are gone by the time the server hears 146.
        ASSERT_EQ(notLoaded + 1, RealmWait("game", "m146", notLoaded + 1)) << std::hex << c.mapFile;
        for (uint32_t fileId : c.gone) {
            if (fileId) {
                EXPECT_FALSE(FileExists(nullptr, fileId, 0)) << std::hex << c.mapFile << " " << fileId;
            }
        }
        for (uint32_t fileId : c.kept) {
            if (fileId) {
                EXPECT_TRUE(FileExists(nullptr, fileId, 0)) << std::hex << c.mapFile << " " << fileId;
            }
        }
        EXPECT_EQ(c.heard, (unsigned)s_loadHeardCount) << std::hex << c.mapFile;
    }
}

} // namespace
