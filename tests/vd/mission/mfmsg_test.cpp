// Map manifests through the message layer, with a recording twin of the download layer:
// what each manifest type asks for, ranks, the loading screen, map stamps and the
// refresh queue, server faults, and a seeded fuzz.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "net/msg/msg.h"
#include "idlist.h"
#include "support/compositefiles.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "vd/char/charfeed.h"
#include "vd/composite/composite.h"
#include "vd/const/constlocal.h"
#include "vd/const/constskill.h"
#include "vd/download/download.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/gclocal.h"

namespace {

using charfeed::Blob;
using charfeed::Num;

typedef std::vector<uint8_t>  Bytes;
typedef std::vector<uint32_t> Ids;

// What the manifests asked of the download layer.
struct Request {
    Ids      ids;
    unsigned flags;
};
struct Twin {
    std::vector<Request> requests;
    MissionCliDoneProc   done = nullptr;       // kept until the test completes it
    bool                 whenFinished = false;
    unsigned             cancelsWhenDone = 0;
    unsigned             cancelAlls = 0;
    bool                 loadingScreen = false;
} s_twin;

const MissionCliDownloadOps s_twinOps = {
    [] (unsigned count, const uint32_t ids[], unsigned flags) {
        s_twin.requests.push_back({ Ids(ids, ids + count), flags });
    },
    [] (MissionCliDoneProc proc, bool whenFinished) {
        s_twin.done = proc;
        s_twin.whenFinished = whenFinished;
        return 0;
    },
    [] (MissionCliDoneProc proc) {
        ++s_twin.cancelsWhenDone;
        if (s_twin.done == proc)
            s_twin.done = nullptr;
    },
    [] () { ++s_twin.cancelAlls; },
    [] () { return s_twin.loadingScreen; },
};

// What the manifests sent, one line per message: "142", "154 5", "153 <set map ids>".
std::vector<std::string> s_manifestSent;

void RecordManifestSend (unsigned bytes, const void * msg) {
    const uint32_t * words = (const uint32_t *)msg;
    std::string line = std::to_string(words[0]);
    if (words[0] == 154 && bytes >= 8)
        line += " " + std::to_string(words[1]);
    if (words[0] == 153 && bytes >= 8) {
        const uint8_t * mask = (const uint8_t *)(words + 2);
        for (unsigned m = 0; m < words[1] * 8; ++m)
            if (mask[m / 8] >> (m % 8) & 1)
                line += " " + std::to_string(m);
    }
    s_manifestSent.push_back(line);
}

Bytes IdList (const Ids & ids) {
    return idlist::Encode(ids);
}

Bytes Phase (uint32_t phase) {
    return charfeed::Encode(413, { Num(phase) });
}
Bytes Data (const Bytes & bytes) {
    return charfeed::Encode(411, { Blob(bytes) });
}
Bytes End (uint32_t type, uint32_t mapId, uint32_t stamp) {
    return charfeed::Encode(412, { Num(type), Num(mapId), Num(stamp) });
}
Bytes Stamps (const std::vector<std::pair<uint32_t, uint32_t>> & stamps) {
    charfeed::Value v;
    for (const auto & entry : stamps)
        v.groups.push_back({ entry.first, entry.second });
    return charfeed::Encode(420, { v });
}

const uint32_t MAP_FILES[] = { 0x3001, 0x3002, 0x3100 };
// The composite writer's manifest variant: item 1 of files 600 and texture 500, item 2
// of texture 500 and geometry 700, a development item and body part 4 of geometry 610.
const uint32_t ITEM_A = 1, ITEM_B = 2;

class ManifestTest : public ::testing::Test {
protected:
    void SetUp () override {
        missiontest::RegisterGameRows();
        m_feed.reset(new charfeed::CFeed());
        s_twin = Twin();
        s_manifestSent.clear();
        MissionCliManifestSetDownloadOps(&s_twinOps);
        MissionCliSetSendTrace(RecordManifestSend);
        MissionCliManifestForget();
        FileDelete(nullptr, MISSION_CACHE_FILE);
        missiontest::ResetContext();
        SetMap(MISSION_CLI_MAP_OUTPOST);
        m_composites.reset(new compositefiles::CLoadedVariant("manifest"));
    }
    void TearDown () override {
        MissionCliManifestSetDownloadOps(nullptr);
        MissionCliSetSendTrace(nullptr);
        MissionCliManifestForget();
        FileDelete(nullptr, MISSION_CACHE_FILE);
        missiontest::ResetContext();
        m_composites.reset();
        m_feed.reset();
        missiontest::UnregisterGameRows();
    }

    static void SetMap (uint32_t map) { missiontest::Context().map = map; }

    void Feed (const Bytes & bytes) { EXPECT_EQ(1, m_feed->Feed(bytes)); }

    // A whole manifest: the composite phase and the file phase when given, then the end.
    void Manifest (uint32_t type, uint32_t mapId, uint32_t stamp, const Ids & files, const Ids & composites = {}) {
        if (!composites.empty()) {
            Feed(Phase(0));
            Feed(Data(IdList(composites)));
        }
        if (!files.empty()) {
            Feed(Phase(1));
            Feed(Data(IdList(files)));
        }
        Feed(End(type, mapId, stamp));
    }

    // The download layer reports the manifest's files in place.
    void Complete () {
        ASSERT_TRUE(s_twin.done);
        MissionCliDoneProc done = s_twin.done;
        s_twin.done = nullptr;
        done();
    }

    static unsigned Running () { return MissionCliGetContext()->download.type; }
    static bool MaskBit (uint32_t mapId) {
        return MissionCliGetContext()->missionCache.mask[mapId / 8] >> (mapId % 8) & 1;
    }

    std::unique_ptr<charfeed::CFeed> m_feed;

    std::unique_ptr<compositefiles::CLoadedVariant> m_composites;
};

// Each type's flags and completion; the map kind decides the composites and the mark.
TEST_F(ManifestTest, EachTypeAsksForItsFilesWithItsFlagsAndCompletes) {
    static const struct Case {
        const char * what;
        uint32_t     type;
        uint32_t     map;
        Ids          files;             // asked for
        unsigned     flags;
        bool         completion;
        bool         whenFinished;
        const char * sent;              // after the completion
        bool         marked;
    } s_cases[] = {
        { "entering an outpost: every composite (textures as their reduced copies), then the listed", 0,
          MISSION_CLI_MAP_OUTPOST, { 0x3001, 0x3002, 0x3100, 600, 501, 501, 700, 610, 600, 500 }, 0x03, true, true,
          "142", false },
        { "entering a game map: the listed composites", 0, MISSION_CLI_MAP_GAME,
          { 0x3001, 0x3002, 0x3100, 600, 500 }, 0x03, true, true, "142", true },
        { "type 1", 1, MISSION_CLI_MAP_OUTPOST, { 0x3001, 0x3002, 0x3100, 600, 500 }, 0x11, true, true, "", false },
        { "type 2: no completion", 2, MISSION_CLI_MAP_GAME, { 0x3001, 0x3002, 0x3100, 600, 500 }, 0x01,
          false, false, "", false },
        { "type 3: the mask follows an empty queue", 3, MISSION_CLI_MAP_OUTPOST,
          { 0x3001, 0x3002, 0x3100, 600, 500 }, 0x09, true, false, "153 9", true },
    };
    for (const Case & c : s_cases) {
        MissionCliManifestForget();
        s_twin = Twin();
        s_manifestSent.clear();
        SetMap(c.map);
        Manifest(c.type, 9, 70, Ids(MAP_FILES, MAP_FILES + ARRSIZE(MAP_FILES)), { ITEM_A });
        ASSERT_EQ(1u, s_twin.requests.size()) << c.what;
        EXPECT_EQ(c.files, s_twin.requests[0].ids) << c.what;
        EXPECT_EQ(c.flags, s_twin.requests[0].flags) << c.what;
        EXPECT_EQ(c.completion, s_twin.done != nullptr) << c.what;
        EXPECT_TRUE(s_manifestSent.empty()) << c.what;
        if (c.completion) {
            EXPECT_EQ(c.whenFinished, s_twin.whenFinished) << c.what;
            EXPECT_EQ(c.type, Running()) << c.what;
            Complete();
        }
        EXPECT_EQ(c.sent, s_manifestSent.empty() ? "" : s_manifestSent[0]) << c.what;
        EXPECT_EQ(c.marked, MaskBit(9)) << c.what;
        EXPECT_EQ(c.marked ? 70u : 0u, MissionCliGetContext()->missionCache.stamps[9]) << c.what;
        EXPECT_EQ(c.completion ? MANIFEST_TYPE_NONE : c.type, Running()) << c.what;
        EXPECT_EQ(0u, MissionCliGetContext()->download.phaseBuffers[0].Count()) << c.what;
        EXPECT_EQ(0u, MissionCliGetContext()->download.phaseBuffers[1].Count()) << c.what;
    }
}

// The game map's files that skills name go to the interface once the map is complete.
TEST_F(ManifestTest, SkillFilesOfAGameMapAreCollectedUntilItsCompletion) {
    ConstSkill & skill = ConstTablesGet().skills[17];
    const ConstSkill saved = skill;
    skill.icon = 0x3002;
    skill.regionalIcon = 0x3100;
    MissionCliBuildSkillFiles();
    skill = saved;
    MissionCliBuildSkillFiles();                    // once a run: still the two
    EXPECT_EQ(2u, MissionCliGetContext()->skillFiles.Count());

    SetMap(MISSION_CLI_MAP_GAME);
    Manifest(2, 9, 1, Ids(MAP_FILES, MAP_FILES + ARRSIZE(MAP_FILES)));
    EXPECT_EQ(0u, MissionCliGetContext()->download.skillFileList.Count()) << "not for type 2";
    Manifest(0, 9, 1, Ids(MAP_FILES, MAP_FILES + ARRSIZE(MAP_FILES)));
    const TArray<uint32_t> & list = MissionCliGetContext()->download.skillFileList;
    ASSERT_EQ(2u, list.Count());
    EXPECT_EQ(0x3002u, list[0]);
    EXPECT_EQ(0x3100u, list[1]);
    Complete();
    EXPECT_EQ(0u, MissionCliGetContext()->download.skillFileList.Count());
    EXPECT_EQ(std::vector<std::string>({ "142" }), s_manifestSent);

    // An outpost's manifest collects none.
    SetMap(MISSION_CLI_MAP_OUTPOST);
    Manifest(0, 10, 1, Ids(MAP_FILES, MAP_FILES + ARRSIZE(MAP_FILES)));
    EXPECT_EQ(0u, MissionCliGetContext()->download.skillFileList.Count());
}

// The connection's end lets go of the download in progress and of a manifest cut off
// halfway, saves the cache and forgets it: nothing of it reaches the next connection.
TEST_F(ManifestTest, ConnectionEndAbandonsTheDownloadAndForgetsAManifestCutOff) {
    SetMap(MISSION_CLI_MAP_GAME);
    Manifest(3, 5, 7, { 0x3001 });
    ASSERT_TRUE(s_twin.done);
    Feed(Phase(0));
    Feed(Data(IdList({ ITEM_A })));                  // cut off here
    MissionCliCacheMarkMap(9, 4);

    MissionCliManifestReset();
    const MissionCliDownload & download = MissionCliGetContext()->download;
    EXPECT_EQ(1u, s_twin.cancelsWhenDone);
    EXPECT_EQ(1u, s_twin.cancelAlls);
    EXPECT_FALSE(s_twin.done);
    EXPECT_EQ(MANIFEST_TYPE_NONE, download.type);
    EXPECT_EQ(MISSIONS, download.mapId);
    EXPECT_EQ(0u, download.stamp);
    EXPECT_EQ(MANIFEST_PHASE_NONE, download.phase);
    EXPECT_EQ(0u, download.phaseBuffers[0].Count());
    EXPECT_FALSE(MissionCliGetContext()->missionCache.loaded);
    EXPECT_TRUE(s_manifestSent.empty()) << "no completion, no mask";

    // The next connection: the cache comes back from its file, and a manifest without
    // composites asks for its own files alone.
    MissionCliCacheLoad();
    EXPECT_EQ(4u, MissionCliGetContext()->missionCache.stamps[9]);
    EXPECT_FALSE(MissionCliGetContext()->missionCache.stamps[5]) << "the abandoned map is not marked";
    Manifest(0, 6, 2, { 0x3005 });
    ASSERT_EQ(2u, s_twin.requests.size());
    EXPECT_EQ(Ids({ 0x3005 }), s_twin.requests[1].ids);
}

// A higher rank replaces the running manifest, a lower one is dropped, an equal one goes on.
TEST_F(ManifestTest, RanksReplaceOrDropTheRunningManifest) {
    static const struct Case {
        uint32_t running, next;
        bool     replaced;              // the running one cancelled
        bool     asked;                 // the next one's files asked for
    } s_cases[] = {
        { 3, 0, true, true }, { 3, 1, true, true }, { 1, 0, true, true }, { 1, 2, true, true },
        { 0, 3, false, false }, { 0, 1, false, false }, { 1, 3, false, false },
        { 0, 2, false, true }, { 2, 0, false, true }, { 0, 0, false, true },
    };
    for (const Case & c : s_cases) {
        const std::string what = std::to_string(c.running) + " then " + std::to_string(c.next);
        MissionCliManifestForget();
        s_twin = Twin();
        s_manifestSent.clear();
        Manifest(c.running, 4, 1, { 0x3001 });
        ASSERT_EQ(c.running, Running()) << what;
        Manifest(c.next, 5, 2, { 0x3002 });
        EXPECT_EQ(c.replaced ? 1u : 0u, s_twin.cancelAlls) << what;
        EXPECT_EQ(c.replaced ? 1u : 0u, s_twin.cancelsWhenDone) << what;
        EXPECT_EQ(c.asked ? 2u : 1u, s_twin.requests.size()) << what;
        EXPECT_EQ(c.asked ? c.next : c.running, Running()) << what;
        EXPECT_EQ(c.asked ? 5u : 4u, MissionCliGetContext()->download.mapId) << what;
        EXPECT_EQ(0u, MissionCliGetContext()->download.phaseBuffers[1].Count()) << what;
    }
}

// A background manifest that ends while the loading screen is up is dropped; the queue
// waits for the next refresh.
TEST_F(ManifestTest, BackgroundManifestUnderTheLoadingScreenIsDroppedAndTheQueueWaits) {
    Feed(Stamps({ { 5, 7 }, { 6, 9 } }));
    EXPECT_EQ(std::vector<std::string>({ "154 5" }), s_manifestSent);
    s_twin.loadingScreen = true;
    Manifest(3, 5, 7, { 0x3001 });
    EXPECT_TRUE(s_twin.requests.empty());
    EXPECT_EQ(MANIFEST_TYPE_NONE, Running());
    EXPECT_EQ(0u, MissionCliGetContext()->download.phaseBuffers[1].Count());
    EXPECT_EQ(1u, s_manifestSent.size());
    // The map entered is not held back.
    Manifest(0, 7, 1, { 0x3001 });
    EXPECT_EQ(1u, s_twin.requests.size());
    Complete();
    // The next map ready (403 in an outpost) goes on with the queue.
    s_twin.loadingScreen = false;
    s_manifestSent.clear();
    Feed(charfeed::Encode(403, {}));
    EXPECT_EQ(std::vector<std::string>({ "154 6" }), s_manifestSent);
}

TEST_F(ManifestTest, MapStampsAskForChangedMapsInTurnThenSendTheMask) {
    MissionCliCacheMarkMap(5, 7);
    MissionCliCacheMarkMap(6, 9);
    MissionCliManifestClearMask();                  // the stamps stay, the mask goes

    // All matching: complete as they are, the mask at once.
    Feed(Stamps({ { 5, 7 }, { 6, 9 } }));
    EXPECT_TRUE(s_twin.requests.empty());
    EXPECT_EQ(std::vector<std::string>({ "153 5 6" }), s_manifestSent);

    // Two changed, one beyond the maps (logged, dropped): asked for one at a time.
    s_manifestSent.clear();
    CLogLines log;
    Feed(Stamps({ { 5, 8 }, { MISSIONS, 1 }, { 6, 9 }, { 12, 4 } }));
    EXPECT_TRUE(log.Saw(L"Map stamp of map 877"));
    EXPECT_EQ(std::vector<std::string>({ "154 5" }), s_manifestSent);
    Manifest(3, 5, 8, { 0x3001 });
    Complete();
    Manifest(3, 12, 4, { 0x3002 });
    Complete();
    EXPECT_EQ(std::vector<std::string>({ "154 5", "154 12", "153 5 6 12" }), s_manifestSent);
    EXPECT_EQ(8u, MissionCliGetContext()->missionCache.stamps[5]);
    EXPECT_EQ(4u, MissionCliGetContext()->missionCache.stamps[12]);

    // 403 reports the mask only in an outpost, and not to an observer.
    static const struct Case {
        uint32_t map;
        bool     observer;
        bool     reported;
    } s_cases[] = {
        { MISSION_CLI_MAP_OUTPOST, false, true }, { MISSION_CLI_MAP_OUTPOST, true, false },
        { MISSION_CLI_MAP_GAME, false, false },
    };
    for (const Case & c : s_cases) {
        s_manifestSent.clear();
        SetMap(c.map);
        if (c.observer)
            missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
        else
            missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;
        Feed(charfeed::Encode(403, {}));
        EXPECT_EQ(c.reported ? 1u : 0u, s_manifestSent.size()) << c.map << " " << c.observer;
    }
}

// Server faults cost the manifest: logged, its buffers freed, nothing asked for, and the
// next manifest goes through.
TEST_F(ManifestTest, ServerFaultsDropTheManifestAndFreeItsBuffers) {
    const Bytes files = IdList({ 0x3001, 0x3002 });
    Bytes fullData(MANIFEST_DATA_BYTES, 0x00);
    std::vector<Bytes> tooBig = { Phase(1) };
    for (unsigned i = 0; i <= MANIFEST_PHASE_BYTES_MAX / MANIFEST_DATA_BYTES; ++i)
        tooBig.push_back(Data(fullData));
    tooBig.push_back(End(0, 5, 1));
    Bytes miscounted = files;
    miscounted[0] = 3;
    static const struct Case {
        const char *        what;
        std::vector<Bytes>  messages;
        const wchar_t *     logged;
    } s_cases[] = {
        { "phase 2", { Phase(2), Data(files), End(0, 5, 1) }, L"invalid manifest phase" },
        { "phase 2 after phase 1 data", { Phase(1), Data(files), Phase(2), Data(files), End(0, 5, 1) },
          L"invalid manifest phase" },
        { "data without a phase", { Data(files), End(0, 5, 1) }, L"outside a manifest phase" },
        { "type 4", { Phase(1), Data(files), End(4, 5, 1) }, L"of no type" },
        { "a file list short of its count", { Phase(1), Data(miscounted), End(0, 5, 1) }, L"malformed" },
        { "a composite list of one byte", { Phase(0), Data({ 1 }), Phase(1), Data(files), End(0, 5, 1) },
          L"malformed" },
        { "a phase past 1 MiB", tooBig, L"more than 1 MiB" },
    };
    SetMap(MISSION_CLI_MAP_GAME);                   // no composites of its own
    for (const Case & c : s_cases) {
        MissionCliManifestForget();
        s_twin = Twin();
        CLogLines log;
        for (const Bytes & message : c.messages)
            Feed(message);
        EXPECT_TRUE(log.Saw(c.logged)) << c.what;
        EXPECT_TRUE(s_twin.requests.empty()) << c.what;
        EXPECT_EQ(MANIFEST_TYPE_NONE, Running()) << c.what;
        EXPECT_EQ(0u, MissionCliGetContext()->download.phaseBuffers[0].Alloc()) << c.what;
        EXPECT_EQ(0u, MissionCliGetContext()->download.phaseBuffers[1].Alloc()) << c.what;
        Manifest(0, 6, 2, { 0x3005 });
        ASSERT_EQ(1u, s_twin.requests.size()) << c.what;
        EXPECT_EQ(Ids({ 0x3005 }), s_twin.requests[0].ids) << c.what;
    }

    // Without a map kind the manifest is dropped too.
    s_twin = Twin();
    SetMap(MISSION_CLI_MAP_NONE);
    CLogLines log;
    Manifest(0, 6, 2, { 0x3005 });
    EXPECT_TRUE(log.Saw(L"without a map"));
    EXPECT_TRUE(s_twin.requests.empty());
}

// Random manifest messages, mostly well formed, some over their limits, cut or flipped:
// the message layer or the handlers drop what is wrong and nothing asserts; whatever
// arrives in between, a whole manifest afterwards still goes through.
TEST_F(ManifestTest, SeededFuzzOfManifestMessagesNeverAsserts) {
    const unsigned seed = FuzzSeed();
    printf("VD_FUZZ_SEED=%u\n", seed);
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    static const uint32_t s_ids[] = { 411, 412, 413, 420, 403 };
    size_t asked = 0;
    for (unsigned step = 0; step < 3000; ++step) {
        asked += s_twin.requests.size();
        s_twin.requests.clear();
        const uint32_t id = s_ids[rng() % ARRSIZE(s_ids)];
        SetMap(rng() % 3);
        s_twin.loadingScreen = rng() % 4 == 0;
        Bytes message = charfeed::RandomMessage(rng, id);
        // Small phases and ends of a real type now and then, so that lists get decoded.
        if (id == 413 && message.size() == 3 && rng() % 2)
            message[2] &= 1;
        if (id == 412 && message.size() == 9 && rng() % 2)
            message[2] &= 3;
        m_feed->Feed(message);
        if (s_twin.done && rng() % 3 == 0)
            Complete();
    }
    EXPECT_LT(0u, asked) << "no manifest went through: the fuzz reached no list";
    // A cut message may be left waiting for its rest: the stream starts again, as it does
    // on a new connection. A manifest that begins with its composites begins afresh
    // whatever came before.
    m_feed.reset(new charfeed::CFeed());
    s_twin = Twin();
    SetMap(MISSION_CLI_MAP_OUTPOST);
    Manifest(0, 6, 2, { 0x3005 }, { ITEM_B });
    ASSERT_EQ(1u, s_twin.requests.size());
    EXPECT_EQ(0x3005u, s_twin.requests[0].ids[0]);
}

// A move order and a map-ready message on no game connection are the server's mistakes:
// neither starts a connection nor keeps a reconnect record (the fuzz's cut messages reach
// them too, on a thread that has no timers).
TEST_F(ManifestTest, AMoveOrAMapReadyWithoutAConnectionIsDropped) {
    MissionCliContext & context = *MissionCliGetContext();
    context.playerFlags &= ~MISSION_PLAYER_CONNECTED;
    context.travelFlags = 0;
    Feed(charfeed::Encode(426, { Blob(Bytes(24, 7)), Num(0x10000), Num(2), Num(148), Num(1), Num(9) }));
    Feed(charfeed::Encode(403, {}));
    EXPECT_EQ(0u, context.travelFlags & (MISSION_TRAVEL_CONNECTING | MISSION_TRAVEL_RECORD_KEPT | MISSION_TRAVEL_MOVE_DEFERRED));
}

} // namespace
