// The followers against the exact critically damped motion, and the status controls:
// DnStat's quality by ping, its tooltip, the busy icon and tracker over a download from
// the realm's file servers, and the clock by its preference.
#include "uitest.h"
#include <cmath>
#include <string>
#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "base/os/win32/osutil.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grperf.h"
#include "net/filecli/filecli.h"
#include "support/realm.h"
#include "vd/const/constui.h"
#include "vd/const/consttime.h"
#include "vd/download/download.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/pref/pref.h"
#include "vd/ui/uismooth.h"
#include "vd/ui/uistatus.h"
#include "vd/mission/missiontest.h"

using namespace uitest;

namespace {

// The exact motion of x'' = -omega^2 x - 2 omega x' from (x0, v0), at time t.
void Exact (float smoothTime, float x0, float v0, double t, double * x, double * v) {
    const double omega = 2.0 / smoothTime;
    const double k = v0 + omega * x0;
    const double e = std::exp(-omega * t);
    *x = (x0 + k * t) * e;
    *v = (v0 - omega * k * t) * e;
}

TEST(UiSmooth, FollowersTrackTheExactMotionInSmallSteps) {
    static const struct Case {
        float smoothTime, value, target, velocity, dt;
    } cases[] = {
        { 1.0f, 0.0f, 1.0f, 0.0f, 1.0f / 60 },        // the pre-game camera
        { 1.0f, 100.0f, 85.0f, 30.0f, 1.0f / 60 },     // a zoom already moving
        { 0.1f, 1.0f, 1.2f, 0.0f, 1.0f / 120 },        // a card's scale
        { 0.5f, -0.3f, 0.4f, -2.0f, 0.005f },          // the carousel's scroll
        { 0.2f, 0.0f, 1.0f, 0.0f, 0.002f },            // a card's fade
    };
    for (const Case & c : cases) {
        SmoothFollower one = { c.smoothTime, c.value, c.target, c.velocity };
        SmoothFollower2 two = { c.smoothTime, { c.value, -c.value }, { c.target, -c.target },
                                { c.velocity, -c.velocity } };
        const unsigned steps = (unsigned)(3 * c.smoothTime / c.dt);
        for (unsigned i = 1; i <= steps; ++i) {
            UiSmoothDamp(&one, c.dt);
            UiSmoothDamp2(&two, c.dt);
            double x, v;
            Exact(c.smoothTime, c.value - c.target, c.velocity, i * (double)c.dt, &x, &v);
            ASSERT_NEAR(c.target + x, one.value, 1e-3) << "smooth " << c.smoothTime << " step " << i;
            ASSERT_NEAR(v, one.velocity, 1e-3 * std::max(1.0, (double)std::fabs(c.velocity))) << "step " << i;
            ASSERT_NEAR(c.target + x, two.value.x, 1e-3) << "step " << i;
            ASSERT_NEAR(-c.target - x, two.value.y, 1e-3) << "step " << i;
            ASSERT_NEAR(-v, two.velocity.y, 1e-3 * std::max(1.0, (double)std::fabs(c.velocity))) << "step " << i;
        }
        EXPECT_EQ(one.value, two.value.x) << "one factor for both axes and the single axis";
    }
}

unsigned s_currentPing, s_averagePing;
void Pings (unsigned * current, unsigned * average) {
    *current = s_currentPing;
    *average = s_averagePing;
}

class UiStatusTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        // The pre-game's own DnStat makes way: the controls of these tests are the only
        // ones. As in the program, the file client runs before any DnStat exists.
        FrameDestroy(Child(UI_GAME_CHILD_PREGAME));
        ASSERT_EQ("ok", realm::Control("files reset"));
        DownloadArchiveSet(FileGetExeObject(m_archive));
        FileCliStart(FileGetExeObject(m_archive), false);
        DownloadSetMode(0);
        DnStatSetPingSource(Pings);
        s_currentPing = s_averagePing = 0;
        Turn(1000);
        // What the root asked for is fetched before a test's own DnStat looks: else, on a
        // loaded machine, its tip shows the bytes still to come. No turns meanwhile: the
        // tips count the frames drawn.
        for (const DWORD start = GetTickCount(); DownloadIsBusy() && GetTickCount() - start < UNTIL_MS; Sleep(1))
            ServiceDownloads();
        ASSERT_FALSE(DownloadIsBusy()) << "the root's downloads did not end";
    }
    void TearDown () override {
        DnStatSetPingSource(nullptr);
        DnStatSetEnabled(true);
        missiontest::ResetContext();
        // The file client's writes end before the archive closes.
        FileCliShutdown();
        UiTest::TearDown();
        DownloadArchiveSet(nullptr);
    }
    FrameId DnStat (uint32_t code = 930) {
        return FrameCreate(Root(), 0, code, DnStatProc, nullptr, L"DnStat");
    }
    static std::wstring Tip (FrameId stat) {
        TArray<wchar_t> tip;
        DnStatGetTip(stat, &tip);
        return tip.Count() ? tip.Ptr() : L"";
    }
    // Services the download layer without turns (the interface's clock stands still,
    // however slow the machine) until downloads are over, then one turn; false after a
    // minute.
    bool WhileBusy () {
        const DWORD start = GetTickCount();
        while (DownloadIsBusy()) {
            if (GetTickCount() - start > UNTIL_MS)
                return false;
            DownloadGetProgress(nullptr);
            Sleep(1);
        }
        Turn(1);
        return true;
    }
    static bool BusyShown (FrameId stat) {
        return FrameIsShown(FrameGetChild(stat, DNSTAT_CHILD_BUSY));
    }
};

// The tip's lines: the frame rate, then each further line after two breaks (text 2). The
// tip counts the frames of the last second as its timer fires in a render, before that
// frame ends: a tip expected of the next turn is made before the turn.
class CTip {
public:
    CTip () {
        TextEncodeToBufferV(&m_text, 47357, TEXT_PARAM_NUM_FIRST,
            (unsigned)GrPerfGetCounter(GR_COUNTER_FRAMES, GR_PERIOD_LAST_SECOND), 0);
    }
    CTip & Line (const wchar_t coded[]) {
        TextAppendId(&m_text, 2);
        TextAppendId(&m_text, 2);
        TextAppendCoded(&m_text, coded);
        return *this;
    }
    std::wstring Text () const { return m_text.Ptr(); }

private:
    TArray<wchar_t> m_text;
};

TEST_F(UiStatusTest, QualityByTheCurrentPingAndTheTip) {
    static const struct Case {
        unsigned current, average, quality;
    } cases[] = { { 249, 900, 0 }, { 250, 10, 1 }, { 749, 0, 1 }, { 750, 100, 2 }, { 0, 120, 0 }, { 0, 0, 3 } };
    for (const Case & c : cases) {
        s_currentPing = c.current;
        s_averagePing = c.average;
        const FrameId stat = DnStat();
        EXPECT_EQ(DNSTAT_QUALITY_NONE, DnStatGetQuality(stat)) << "no pings taken before the first second";
        CTip expected;
        Turn(1000);
        EXPECT_EQ(c.quality, DnStatGetQuality(stat)) << c.current << " ms";
        if (c.current || c.average)
            expected.Line(TextEncode(47339, 1, c.current, 2, c.average, 0));
        EXPECT_EQ(expected.Text(), Tip(stat)) << c.current << " ms";
        FrameDestroy(stat);
    }

    // The timer asks again each second; the game server's address follows, without its port.
    s_currentPing = 100;
    const FrameId stat = DnStat();
    Turn(1000);
    EXPECT_EQ(0u, DnStatGetQuality(stat));
    s_currentPing = 800;
    ExeAddr & address = missiontest::Context().travel.connect.serverBlock;
    ASSERT_TRUE(ExeAddrFromString(&address, L"127.0.0.9:6112", 6112));
    CTip tip;
    Turn(1000);
    EXPECT_EQ(2u, DnStatGetQuality(stat));
    EXPECT_EQ(tip.Line(TextEncode(47339, 1, 800u, 2, 0u, 0))
                  .Line(TextEncode(47338, TEXT_PARAM_STR_FIRST, L"127.0.0.9", 0)).Text(), Tip(stat));
    FrameDestroy(stat);
}

TEST_F(UiStatusTest, BytesLeftInThousandsThenMegabytesWithOneDecimal) {
    static const struct Case {
        uint32_t bytes;
        TextId   id;
        unsigned whole, tenths;
    } cases[] = { { 1023999, 47336, 999, 0 }, { 1024000, 47337, 1, 0 }, { 2662400, 47337, 2, 6 },
                  { 2048, 47336, 2, 0 }, { 0xFFFFFFFF, 47337, 4194, 3 } };
    for (const Case & c : cases) {
        const std::wstring expected = c.id == 47336 ? TextEncode(c.id, 1, c.whole, 0)
                                                    : TextEncode(c.id, 1, c.whole, 2, c.tenths, 0);
        EXPECT_EQ(expected, DnStatBytesText(c.bytes)) << c.bytes;
    }
}

// A download from the realm: the first DnStat that sees it starts the tracker, both
// show the busy icon; the icons go once nothing is busy and the last change is over 3 s
// old, the tracker with the owner's.
TEST_F(UiStatusTest, ARealmDownloadShowsTheBusyIcon) {
    const FrameId first = DnStat(930);
    EXPECT_FALSE(BusyShown(first));
    EXPECT_FALSE(DnStatGetTrackerOwner());

    const uint32_t base = 0x3014;
    DownloadFiles(1, &base, 0);
    DownloadFlushBatch();       // as the root's frame service does in the program
    ASSERT_TRUE(DownloadIsBusy());
    Turn(1);
    EXPECT_EQ(first, DnStatGetTrackerOwner());
    EXPECT_TRUE(BusyShown(first));
    const FrameId second = DnStat(931);
    Turn(1);
    EXPECT_EQ(first, DnStatGetTrackerOwner());
    EXPECT_TRUE(BusyShown(second) || !DownloadIsBusy());
    ASSERT_TRUE(WhileBusy());
    Turn(2000);
    EXPECT_TRUE(BusyShown(first)) << "within 3 s of the last change";
    EXPECT_EQ(first, DnStatGetTrackerOwner());
    Turn(1100);
    EXPECT_FALSE(BusyShown(first));
    EXPECT_FALSE(BusyShown(second));
    EXPECT_FALSE(DnStatGetTrackerOwner());

    // Disabled: the tracker stops at once and the icon goes with the next tick.
    const uint32_t next = 0x3015;
    DownloadFiles(1, &next, 0);
    DownloadFlushBatch();
    Turn(1);
    ASSERT_TRUE(DnStatGetTrackerOwner());
    DnStatSetEnabled(false);
    EXPECT_FALSE(DnStatGetTrackerOwner());
    Turn(1);
    EXPECT_FALSE(BusyShown(first));
    EXPECT_FALSE(BusyShown(second));
    EXPECT_FALSE(DnStatGetTrackerOwner());
    DnStatSetEnabled(true);

    // An owner that goes away while busy hands the tracker back.
    Turn(1);
    const FrameId owner = DnStatGetTrackerOwner();
    if (owner) {
        FrameDestroy(owner);
        EXPECT_FALSE(DnStatGetTrackerOwner());
    }
    EXPECT_TRUE(WhileBusy());
    if (!owner)
        FrameDestroy(first);
    FrameDestroy(second);
}

TEST_F(UiStatusTest, TheClockFollowsItsPreferenceAtOnce) {
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 0);
    const FrameId clock = FrameCreate(Root(), 0, 932, StClockProc, nullptr, L"StClock");
    const FrameId text = FrameGetChild(clock, STCLOCK_CHILD_TEXT);
    ASSERT_TRUE(text);
    Turn(1000);
    EXPECT_FALSE(FrameIsShown(text));

    PrefSetValue(PREF_VALUE_CLOCK_MODE, 1);
    Turn(1);
    EXPECT_TRUE(FrameIsShown(text)) << "redrawn in the same frame";
    TArray<wchar_t> coded;
    CtlTextGetCodedText(text, &coded);
    EXPECT_EQ(std::wstring(ConstTimeFormatClock(TimeGetFileTime(), OsTimeGetFormatFlags())), coded.Ptr());

    missiontest::Context().serverTimeOffset = 3 * 3600 * (int64_t)TIME_UNITS_PER_SECOND;
    PrefSetValue(PREF_VALUE_CLOCK_MODE, 2);
    Turn(1);
    CtlTextGetCodedText(text, &coded);
    EXPECT_EQ(std::wstring(ConstTimeFormatClock(MissionCliGetServerTime(),
                  OsTimeGetFormatFlags() | CONST_CLOCK_UNIVERSAL)), coded.Ptr());

    PrefSetValue(PREF_VALUE_CLOCK_MODE, 0);
    Turn(1);
    EXPECT_FALSE(FrameIsShown(text));
    FrameDestroy(clock);
}

TEST_F(UiStatusTest, ClockHoursByTheFormatFlags) {
    // 2001-01-01 13:05 and 00:40, universal.
    const uint64_t afternoon = TIME_EPOCH_2001 + (13 * 3600 + 5 * 60) * TIME_UNITS_PER_SECOND;
    const uint64_t night = TIME_EPOCH_2001 + 40 * 60 * TIME_UNITS_PER_SECOND;
    static const struct Case {
        bool afternoon;
        uint32_t flags;
        const wchar_t * hour, * minute;
    } cases[] = {
        { true, CONST_CLOCK_24_HOUR, L"13", L"05" },
        { false, CONST_CLOCK_24_HOUR, L"0", L"40" },
        { false, CONST_CLOCK_24_HOUR | CONST_CLOCK_TWO_DIGIT, L"00", L"40" },
        { true, CONST_CLOCK_AM_PM, L"1", L"05" },
        { false, CONST_CLOCK_AM_PM | CONST_CLOCK_TWO_DIGIT, L"12", L"40" },
        { true, 0, L"1", L"05" },
    };
    // The clock's texts: 12-hour with am/pm, the other layouts, after and before noon.
    const TextId CLOCK_AM_PM = 1634, CLOCK = 100275, AFTER_NOON = 1633, BEFORE_NOON = 1632;
    for (const Case & c : cases)
        EXPECT_EQ(std::wstring(TextEncode((c.flags & CONST_CLOCK_AM_PM) ? CLOCK_AM_PM : CLOCK,
                      TEXT_PARAM_STR_FIRST, c.hour, TEXT_PARAM_STR_FIRST + 1, c.minute,
                      TEXT_PARAM_CODED_FIRST + 2, TextFromId(c.afternoon ? AFTER_NOON : BEFORE_NOON), 0)),
                  ConstTimeFormatClock(c.afternoon ? afternoon : night, c.flags | CONST_CLOCK_UNIVERSAL))
            << c.hour << ":" << c.minute;
}

} // namespace
