// The loading screen on the recording driver: the Game frame's child 0 with its children,
// the realm's file server feeding its tracker,
// the frame-rate metric held at 60 for its lifetime and restored, the server address once
// known, the texts refreshed at most every 100 ms and only on a new stamp (KB to MB at
// 1000 KB), the count hidden when it would overlap the status, the fade, the art by map
// and the snapshot of the current map; and what it does with bad data: a map outside the
// tables, an unknown stage and a background the device refuses.
#include "vd/ui/uitest.h"
#include <string>
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/map/map.h"
#include "net/filecli/filecli.h"
#include "support/realm.h"
#include "vd/download/download.h"
#include "support/loglines.h"
#include "vd/const/constmission.h"
#include "vd/download/dntrack.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/ui/loading/uiloading.h"
#include "vd/mission/missiontest.h"

using namespace uitest;

namespace {

DnTrackProgress s_progress;
unsigned s_trackBegins, s_trackEnds, s_requests;
bool s_hidden;

const UiLoadingDownloads s_fakeDownloads = {
    [] {},
    [] { ++s_requests; },
    [] (bool hidden, bool) { ++s_trackBegins; s_hidden = hidden; },
    [] { ++s_trackEnds; },
    [] (DnTrackProgress * out) { *out = s_progress; },
};

std::wstring Coded (const CodedString * coded) {
    return coded ? std::wstring(coded) : std::wstring(L"<null>");
}

std::wstring ChildCoded (FrameId frame, uint32_t code) {
    TArray<wchar_t> coded;
    CtlTextGetCodedText(FrameGetChild(frame, code), &coded);
    return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
}

std::wstring ChildText (FrameId frame, uint32_t code) {
    TArray<wchar_t> text;
    CtlTextGetText(FrameGetChild(frame, code), &text);
    return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
}

class UiLoadingTest : public UiTest {
protected:
    explicit UiLoadingTest (bool realDevice = false) : UiTest(realDevice) {}
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_progress = DnTrackProgress();
        s_progress.filesLeft = -1;
        s_trackBegins = s_trackEnds = s_requests = 0;
        UiLoadingSetDownloads(&s_fakeDownloads);
    }
    void TearDown () override {
        missiontest::ResetContext();
        ConstMissionStandInReset();
        UiTest::TearDown();
    }
    FrameId Show (uint32_t mapId, uint32_t sameMap = 0, uint32_t tracking = 0) {
        UiLoadingParams params = { mapId, sameMap, tracking };
        Broadcast(UI_MSG_LOADING, &params);
        return Child(UI_GAME_CHILD_LOADING);
    }
    uint32_t BarValue (FrameId loading) {
        uint32_t value = 0;
        FrameSendMsg(FrameGetChild(loading, UI_LOADING_CHILD_BAR), CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &value);
        return value;
    }
};

TEST(UiLoadingTables, ArtByCodeAndSnapshotSides) {
    static const uint32_t s_art[][2] = {
        { 0, 134761 }, { 1, 134767 }, { 2, 134771 }, { 7, 134765 }, { 8, 164522 }, { 12, 205497 }, { 17, 283969 },
        { 21, 293929 }, { 25, 337359 }, { 26, 369352 }, { 27, 134761 }, { 0xFFFFFFFF, 134761 },
    };
    for (const auto & a : s_art)
        EXPECT_EQ(a[1], UiLoadingArtFile(a[0])) << "code " << a[0];
    static const unsigned s_sides[][2] = { { 1, 1 }, { 300, 512 }, { 512, 512 }, { 600, 1024 }, { 768, 1024 },
                                           { 1024, 1024 }, { 1280, 1024 }, { 4096, 1024 } };
    for (const auto & s : s_sides)
        EXPECT_EQ(s[1], UiLoadingSnapshotSide(s[0])) << s[0];
}

TEST_F(UiLoadingTest, StatusTextsSwitchToMegabytesAt1000KB) {
    DnTrackProgress p = {};
    p.stage = DNTRACK_STAGE_DOWNLOADING;
    p.bytes = 1023999;              // 999 KB
    p.bytesLeft = 1048576;          // total 2072575 bytes: (2072575 + 512) / 1024 = 2024 KB
    EXPECT_EQ(Coded(TextEncode(681, 1, 999, 2, 2024, 0)), Coded(UiLoadingStatusText(p)));
    p.bytes = 1024000;              // 1000 KB: 1.0 MB
    EXPECT_EQ(Coded(TextEncode(682, 1, 1, 2, 0, 3, 2024, 0)), Coded(UiLoadingStatusText(p)));
    p.bytes = 3686400;              // 3600 KB: 3.6 MB
    p.bytesLeft = 0;
    EXPECT_EQ(Coded(TextEncode(682, 1, 3, 2, 6, 3, 3600, 0)), Coded(UiLoadingStatusText(p)));
    static const uint32_t s_fixed[][2] = { { DNTRACK_STAGE_CONNECTING, 680 }, { DNTRACK_STAGE_DECOMPRESSING, 683 },
                                           { DNTRACK_STAGE_LOADING, 684 }, { DNTRACK_STAGE_FAILED, 685 } };
    for (const auto & f : s_fixed) {
        p.stage = f[0];
        EXPECT_EQ(Coded(TextFromId(f[1])), Coded(UiLoadingStatusText(p))) << "stage " << f[0];
    }
    for (const uint32_t stage : { 1u, 6u, 0xFFFFFFFFu }) {
        p.stage = stage;
        EXPECT_EQ(nullptr, UiLoadingStatusText(p)) << "stage " << stage;
    }
}

TEST_F(UiLoadingTest, LivesWithItsChildrenAndTheFrameRateMetric) {
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, UI_LOADING_METRIC_FPS, 45);
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, UI_LOADING_METRIC_FPS, 30);
    const FrameId loading = Show(100, 0, 1);
    ASSERT_TRUE(loading);
    EXPECT_EQ(UI_STATE_LOADING, UiGetState());
    EXPECT_EQ(1u, s_requests) << "the base files";
    EXPECT_EQ(1u, s_trackBegins);
    EXPECT_TRUE(s_hidden) << "the tracking flag as the tracker's hidden flag";
    for (uint32_t code : { 0u, 1u, 2u, 3u, 4u, 5u, 6u, 8u })
        EXPECT_TRUE(FrameGetChild(loading, code)) << "child " << code;
    EXPECT_FALSE(FrameGetChild(loading, 7));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(loading, UI_LOADING_CHILD_SERVER_IP))) << "no address yet";
    for (const uint32_t mode : { GR_MODE_FULLSCREEN, GR_MODE_WINDOWED })
        EXPECT_EQ(60u, GrDeviceGetModeMetric(nullptr, mode, UI_LOADING_METRIC_FPS)) << "mode " << mode;
    EXPECT_EQ(Coded(TextFromId(680)), ChildCoded(loading, UI_LOADING_CHILD_STATUS));

    // The "Loading" form places the map's name and the address.
    Turn();
    for (const uint32_t code : { UI_LOADING_CHILD_MISSION, UI_LOADING_CHILD_SERVER_IP }) {
        FrameSizeF size;
        FrameGetRects(FrameGetChild(loading, code), nullptr, &size, nullptr, nullptr);
        EXPECT_GT(size.w, 100.0f) << "child " << code;
        EXPECT_GT(size.h, 0.0f) << "child " << code;
    }

    // The address once the mission client knows it.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(loading, UI_LOADING_CHILD_SERVER_IP)));
    ExeAddr & block = missiontest::Context().travel.connect.serverBlock;
    block.family = 2;
    block.port = (uint16_t)(9112 >> 8 | (9112 & 0xFF) << 8);   // network order
    block.addr = 0x0100007F;                               // 127.0.0.1, network order
    Turn();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(loading, UI_LOADING_CHILD_SERVER_IP)));
    ASSERT_TRUE(Until([&] { return !ChildText(loading, UI_LOADING_CHILD_SERVER_IP).empty(); }));
    EXPECT_EQ(L"127.0.0.1:9112", ChildText(loading, UI_LOADING_CHILD_SERVER_IP));

    // Fading out: 1.5 s, then the frame goes and both metrics take the windowed mode's
    // value from before.
    FrameSendMsg(loading, UI_LOADING_MSG_DONE, nullptr, nullptr);
    for (int i = 0; i < 80 && Child(UI_GAME_CHILD_LOADING); ++i)
        Turn(25);
    EXPECT_FALSE(Child(UI_GAME_CHILD_LOADING));
    for (const uint32_t mode : { GR_MODE_FULLSCREEN, GR_MODE_WINDOWED })
        EXPECT_EQ(30u, GrDeviceGetModeMetric(nullptr, mode, UI_LOADING_METRIC_FPS)) << "mode " << mode;
    EXPECT_EQ(1u, s_trackEnds);
    // A second screen may come now.
    EXPECT_TRUE(Show(101));
}

TEST_F(UiLoadingTest, TextsFollowTheTrackerAtMostEvery100ms) {
    const FrameId loading = Show(100);
    s_progress.signature = 1;
    s_progress.percent = 40;
    s_progress.stage = DNTRACK_STAGE_DOWNLOADING;
    s_progress.bytes = 2048;
    s_progress.bytesLeft = 4096;
    s_progress.filesLeft = 3;
    for (int i = 0; i < 6; ++i)
        Turn(16);
    EXPECT_EQ(0u, BarValue(loading)) << "96 ms: not yet";
    Turn(16);
    EXPECT_EQ(40u, BarValue(loading));
    EXPECT_EQ(Coded(TextEncode(681, 1, 2, 2, 6, 0)), ChildCoded(loading, UI_LOADING_CHILD_STATUS));
    EXPECT_EQ(Coded(TextEncode(686, 1, 3, 0)), ChildCoded(loading, UI_LOADING_CHILD_COUNT));

    // The same stamp shows nothing new, however long; a new one waits for 100 ms.
    s_progress.percent = 55;
    Turn(200);
    EXPECT_EQ(40u, BarValue(loading));
    s_progress.signature = 2;
    s_progress.filesLeft = -1;
    Turn(200);
    EXPECT_EQ(55u, BarValue(loading));
    EXPECT_EQ(Coded(TextFromId(1)), ChildCoded(loading, UI_LOADING_CHILD_COUNT));
    s_progress.signature = 3;
    s_progress.percent = 60;
    Turn(50);
    EXPECT_EQ(55u, BarValue(loading));
    Turn(50);
    EXPECT_EQ(60u, BarValue(loading));

    // A stage the screen does not know keeps the last text, logged.
    const std::wstring before = ChildCoded(loading, UI_LOADING_CHILD_STATUS);
    CLogLines log;
    s_progress.signature = 4;
    s_progress.stage = 9;
    Turn(100);
    EXPECT_EQ(before, ChildCoded(loading, UI_LOADING_CHILD_STATUS));
    EXPECT_TRUE(log.Saw(L"unknown progress stage 9"));

    // After the fade starts the tick does nothing.
    FrameSendMsg(loading, UI_LOADING_MSG_DONE, nullptr, nullptr);
    s_progress.signature = 5;
    s_progress.percent = 90;
    Turn(200);
    EXPECT_EQ(60u, BarValue(loading));
}

// A new stamp with the same texts leaves them as they are: no new decode (during which
// the text would not be drawn), layout or glyph page.
TEST_F(UiLoadingTest, UnchangedTextsAreNotSetAgain) {
    const FrameId loading = Show(100);
    s_progress.signature = 1;
    s_progress.stage = DNTRACK_STAGE_LOADING;
    s_progress.filesLeft = 2;
    Turn(100);
    ASSERT_TRUE(Until([&] {
        return !ChildText(loading, UI_LOADING_CHILD_STATUS).empty() && !ChildText(loading, UI_LOADING_CHILD_COUNT).empty();
    }));
    const std::wstring status = ChildText(loading, UI_LOADING_CHILD_STATUS), count = ChildText(loading, UI_LOADING_CHILD_COUNT);
    for (uint32_t stamp = 2; stamp < 5; ++stamp) {
        s_progress.signature = stamp;
        s_progress.percent = 10 * stamp;
        Turn(100);
        EXPECT_EQ(10 * stamp, BarValue(loading));
        EXPECT_EQ(0u, FrameTextPendingDecodes()) << stamp;
        EXPECT_EQ(status, ChildText(loading, UI_LOADING_CHILD_STATUS)) << stamp;
        EXPECT_EQ(count, ChildText(loading, UI_LOADING_CHILD_COUNT)) << stamp;
    }
    // A changed one is set.
    s_progress.signature = 5;
    s_progress.filesLeft = 1;
    Turn(100);
    EXPECT_EQ(Coded(TextEncode(686, 1, 1, 0)), ChildCoded(loading, UI_LOADING_CHILD_COUNT));
    EXPECT_EQ(Coded(TextFromId(684)), ChildCoded(loading, UI_LOADING_CHILD_STATUS));
}

TEST_F(UiLoadingTest, TheCountGivesWayToTheStatus) {
    const FrameId loading = Show(100);
    s_progress.signature = 1;
    s_progress.stage = DNTRACK_STAGE_DECOMPRESSING;
    s_progress.filesLeft = 12;
    Turn(100);
    ASSERT_TRUE(Until([&] {
        return !ChildText(loading, UI_LOADING_CHILD_STATUS).empty() && !ChildText(loading, UI_LOADING_CHILD_COUNT).empty();
    }));
    const FrameId count = FrameGetChild(loading, UI_LOADING_CHILD_COUNT);
    UiLoadingLayout({ 1024, 768 });
    EXPECT_TRUE(FrameIsShown(count));
    UiLoadingLayout({ 150, 768 });
    EXPECT_FALSE(FrameIsShown(count)) << "status and count would overlap under a bar of 120";
    UiLoadingLayout({ 1024, 768 });
    EXPECT_TRUE(FrameIsShown(count));
}

TEST_F(UiLoadingTest, BackgroundIsTheMapsArtOrItsSnapshot) {
    ConstMissionClientData row = ConstMissionEmptyRow();
    row.region = 3;
    row.nameText = 691;
    ConstMissionStandIn(100, row);
    FrameId loading = Show(100, 0);
    EXPECT_FALSE(UiLoadingIsSnapshot());
    EXPECT_TRUE(FrameGetChild(loading, UI_LOADING_CHILD_BACKGROUND));
    EXPECT_EQ(Coded(TextFromId(691)), ChildCoded(loading, UI_LOADING_CHILD_MISSION));

    // The same map with a capturing device: the current view, drawn once and captured.
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    MathVec3 direction;
    MapUpdate(0, { 100, 100, -500 }, { 300, 300, 0 }, { 0, 0, -1 }, &direction);
    const uint32_t mode = GrDeviceGetMode(nullptr);
    m_driver->ReportMetric(1, mode, GR_METRIC_CAPS, UI_LOADING_CAPTURE_CAP);
    loading = Show(100, 1);
    EXPECT_TRUE(UiLoadingIsSnapshot());
    // Map 855 always shows its art; a device without capture too.
    loading = Show(UI_LOADING_NO_SNAPSHOT_MAP, 1);
    EXPECT_FALSE(UiLoadingIsSnapshot());
    m_driver->ReportMetric(1, mode, GR_METRIC_CAPS, 0);
    loading = Show(100, 1);
    EXPECT_FALSE(UiLoadingIsSnapshot());
    MapUnload();
}

TEST_F(UiLoadingTest, BadMapsAndRefusedMaterialsAreLoggedNotFatal) {
    CLogLines log;
    const FrameId loading = Show(5000);
    ASSERT_TRUE(loading);
    EXPECT_TRUE(log.Saw(L"map 5000, outside the map tables"));
    EXPECT_EQ(L"", ChildCoded(loading, UI_LOADING_CHILD_MISSION)) << "no name";

    // A device that cannot prepare the background's material (the snapshot's, whose
    // texture is ready at once): the background stays empty.
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    MathVec3 direction;
    MapUpdate(0, { 100, 100, -500 }, { 300, 300, 0 }, { 0, 0, -1 }, &direction);
    m_driver->ReportMetric(1, GrDeviceGetMode(nullptr), GR_METRIC_CAPS, UI_LOADING_CAPTURE_CAP);
    m_driver->SetResult(DDI_CMD_PREPARE_SHADER, DDI_RESULT_UNKNOWN_COMMAND);
    EXPECT_TRUE(Show(100, 1));
    EXPECT_TRUE(log.Saw(L"cannot draw the background"));
    EXPECT_FALSE(UiLoadingIsSnapshot());
    m_driver->SetResult(DDI_CMD_PREPARE_SHADER, DDI_RESULT_OK);
    Turn();
    MapUnload();
}

// The realm's file servers feed the tracker: the screen counts a download of the realm's
// files through to its end, where the bar is full and the status says the files load.
class UiLoadingRealmTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ASSERT_EQ("ok", realm::Control("files reset"));
        DownloadArchiveSet(FileGetExeObject(m_archive));
        FileCliStart(FileGetExeObject(m_archive), false);
        DownloadSetMode(0);
        UiLoadingSetDownloads(nullptr);
        Turn(1000);
    }
    void TearDown () override {
        if (const FrameId loading = Child(UI_GAME_CHILD_LOADING))
            FrameDestroy(loading);
        FileCliShutdown();
        UiTest::TearDown();
        DownloadArchiveSet(nullptr);
    }
};

TEST_F(UiLoadingRealmTest, TheRealmsFilesFeedTheTracker) {
    UiLoadingParams params = { 100, 0, 0 };
    Broadcast(UI_MSG_LOADING, &params);
    const FrameId loading = Child(UI_GAME_CHILD_LOADING);
    ASSERT_TRUE(loading);
    const uint32_t files[2] = { 0x3014, 0x3015 };
    DownloadFiles(2, files, DOWNLOAD_FLAG_SHOW_PROGRESS);
    DownloadFlushBatch();
    const FrameId bar = FrameGetChild(loading, UI_LOADING_CHILD_BAR);
    uint32_t value = 0;
    const std::wstring loadingText = Coded(TextFromId(684));
    ASSERT_TRUE(Until([&] {
        Turn(100);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &value);
        return value == 100 && ChildCoded(loading, UI_LOADING_CHILD_STATUS) == loadingText;
    })) << "bar " << value;
    EXPECT_FALSE(DownloadIsBusy());
    EXPECT_EQ(Coded(TextEncode(686, 1, 0, 0)), ChildCoded(loading, UI_LOADING_CHILD_COUNT)) << "none left";
}


// On Wine's Direct3D 9 device, read from the graphics core's counters: once its art and
// texts are up, a screen whose texts do not change uploads no texels, however many
// progress reports come (each a new stamp); a new text uploads its glyphs. The bar's
// percentage is a text of its own ("10%"): a report that moves the bar draws it anew.
class UiLoadingDeviceTest : public UiLoadingTest {
protected:
    UiLoadingDeviceTest () : UiLoadingTest(true) {}
    void TearDown () override {
        UiLoadingReleaseArt();
        UiLoadingTest::TearDown();
    }
    static uint32_t Texels () {
        return GrPerfGetStat(GR_STAT_TEXTURE_UPLOAD_TEXELS, GR_PERIOD_TOTAL);
    }
    // Turns until frames for twice the texts' interval upload nothing (the art is read in
    // the background, the texts are set at most every 100 ms), each with a new stamp.
    bool Settle () {
        unsigned quiet = 0;
        uint32_t last = Texels();
        return Until([&] {
            ++s_progress.signature;
            const uint32_t now = Texels();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
            return quiet * 16 >= 2 * UI_LOADING_TEXT_MIN_MS;
        });
    }
};

TEST_F(UiLoadingDeviceTest, AnUnchangedScreenUploadsNoTexels) {
    ASSERT_TRUE(Show(100));
    s_progress.stage = DNTRACK_STAGE_DOWNLOADING;
    s_progress.bytes = 2048;
    s_progress.bytesLeft = 4096;
    s_progress.filesLeft = 3;
    s_progress.percent = 10;
    ASSERT_TRUE(Settle()) << "uploads on every frame";

    const uint32_t settled = Texels();
    for (unsigned report = 0; report < 10; ++report) {
        ++s_progress.signature;
        Turn(200);
    }
    EXPECT_EQ(settled, Texels()) << "ten reports with the same texts and the bar where it was";

    ++s_progress.signature;
    s_progress.bytes = 3072;
    Turn(200);
    Turn(16);
    EXPECT_LT(settled, Texels()) << "a new status text";
}

// The next screen (travel from map to map) finds the last screen's bar art and, in the
// same region, its background: neither is read nor uploaded again. The bar art with its
// levels is most of a first screen's texels; the texts' glyphs and the strip are left.
TEST_F(UiLoadingDeviceTest, TheNextScreenUploadsNoArtAgain) {
    ConstMissionClientData row = ConstMissionEmptyRow();
    row.region = 3;
    ConstMissionStandIn(100, row);
    auto shown = [&] {
        if (const FrameId old = Child(UI_GAME_CHILD_LOADING))
            FrameDestroy(old);
        Turn();
        const uint32_t before = Texels();
        EXPECT_TRUE(Show(100));
        EXPECT_TRUE(Settle());
        return Texels() - before;
    };
    const uint32_t first = shown();
    const uint32_t again = shown();
    EXPECT_LT(again * 2, first) << "the art uploaded again";
}

} // namespace
