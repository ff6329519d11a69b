// The interface's start and stop: the display mode and its fall-backs, the hardware
// questions, the frame cap, anchor flags, and a stop that leaves nothing behind.
#include "uitest.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "engine/sound/snd.h"
#include "vd/const/constskill.h"
#include "vd/const/consttxt.h"
#include "vd/net/cli/gclocal.h"
#include "vd/param/param.h"
#include "vd/pref/pref.h"

using namespace uitest;

namespace {

// The result RefuseApplies gives a validation that must fail; any apply it lets through answers
// DDI_RESULT_OK instead.
const uint32_t APPLY_REFUSED = DDI_RESULT_NO_MODE;

// Most tests here open a context and call UiCreateDevice themselves, so they see the device before
// any interface exists; the others go through Start or StartRoot. They steer the outcome with
// preferences, switches and the recording driver's answers, all of which outlive a single call and
// so have to be put back.
class UiStartTest : public UiTest {
protected:
    // The hook goes first because its lambda may hold a pointer to this fixture, and commands sent
    // while the base class tears down must not reach it. The preferences and switches follow,
    // since several tests rely on these values without setting them, such as a window by default
    // and a saved size of 1024 x 768.
    void TearDown () override {
        m_driver->onRecord = nullptr;
        UiTest::TearDown();
        ParamSetFlag(PARAM_FLAG_WINDOWED, 0);
        ParamSetFlag(PARAM_FLAG_MCE, 0);
        PrefSetFlag(PREF_FLAG_WINDOWED, 1);
        PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 0);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1024);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, 768);
        PrefSetValue(PREF_VALUE_REFRESH, 0);
        PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, 2);
        PrefSetValue(PREF_VALUE_LAST_DEVICE, 0);
    }
    // The first `refused` validations of the device are refused.
    void RefuseApplies (unsigned refused) {
        // The count restarts here, so a test can compare m_applies with the number of tries made
        // by one UiCreateDevice.
        m_applies = 0;
        // The result is set from inside the hook, so it has to run before the driver answers the
        // same command. The count goes up before it is compared: with refused = 2, applies 1 and 2
        // fail and apply 3 succeeds.
        m_driver->onRecord = [this, refused] (const ddirec::Record & record) {
            if (record.command == DDI_CMD_APPLY)
                m_driver->SetResult(DDI_CMD_APPLY, ++m_applies <= refused ? APPLY_REFUSED : DDI_RESULT_OK);
        };
    }
    // The device's id and its PCI ids, reported as the driver does when it is created.
    void ReportAdapter (uint32_t vendor, uint32_t device) {
        // The hook stays in place over later starts until it is replaced or TearDown clears it.
        // The ids can be reported no earlier than this command, because the device id comes with
        // its record.
        m_driver->onRecord = [this, vendor, device] (const ddirec::Record & record) {
            if (record.command != DDI_CMD_CREATE_DEVICE)
                return;
            // Each mode has its own set of metrics, so the ids are reported for both; whichever
            // mode is asked then gives the same card.
            for (uint32_t mode : { GR_MODE_FULLSCREEN, GR_MODE_WINDOWED }) {
                m_driver->ReportMetric(record.deviceId, mode, GR_METRIC_VENDOR_ID, vendor);
                m_driver->ReportMetric(record.deviceId, mode, GR_METRIC_DEVICE_ID, device);
            }
        };
    }
    // Serves both as an expected row and as what Settings reads back. A refresh of 0 means the
    // default rate.
    struct Mode {
        uint32_t mode, width, height, depth, refresh;
    };
    // The mode the device was left in, with the full-screen settings.
    static Mode Settings (HGrDevice device) {
        // The size, depth and refresh are the full-screen ones even when the device ended as a
        // window. For a window, then, only the mode member says anything about what is on show.
        return { GrDeviceGetMode(device), GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH),
                 GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT),
                 GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_COLOR_BITS),
                 GrDeviceGetModeMetric(device, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE) };
    }

    // Validations seen since RefuseApplies, refused and accepted alike.
    unsigned m_applies = 0;
};

//===========================================================================
// The display mode
//===========================================================================
TEST_F(UiStartTest, TheSavedModeOrEightHundredBySixHundredStartsFullScreen) {
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    // A missing refresh rate costs only the rate: 1024 x 768 at 85 keeps its size and gets refresh
    // 0. A missing size costs both, so 1280 x 1024 at 60 becomes 800 x 600 with refresh 0. Safe
    // mode gives that same result for a saved mode that the first row shows to be usable.
    struct Case {
        uint32_t width, height, refresh;
        bool     safe;
        Mode     expected;
    } cases[] = {
        { 1024, 768, 75, false, { GR_MODE_FULLSCREEN, 1024, 768, 24, 75 } },
        { 1024, 768, 85, false, { GR_MODE_FULLSCREEN, 1024, 768, 24, 0 } },     // no such rate: the default
        { 1280, 1024, 60, false, { GR_MODE_FULLSCREEN, 800, 600, 24, 0 } },     // not offered at 24 bits
        { 1024, 768, 75, true, { GR_MODE_FULLSCREEN, 800, 600, 24, 0 } },       // safe mode
    };
    for (const Case & c : cases) {
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, c.width);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, c.height);
        PrefSetValue(PREF_VALUE_REFRESH, c.refresh);
        OpenContext();
        HGrDevice device = nullptr;
        // A fall-back still counts as success, so the return value is true in all four cases and
        // the settings below tell them apart.
        EXPECT_TRUE(UiCreateDevice(&device, c.safe));
        ASSERT_TRUE(device);
        const Mode got = Settings(device);
        EXPECT_EQ(c.expected.mode, got.mode) << c.width << "x" << c.height << "@" << c.refresh;
        EXPECT_EQ(c.expected.width, got.width) << c.width << "x" << c.height << "@" << c.refresh;
        EXPECT_EQ(c.expected.height, got.height);
        EXPECT_EQ(c.expected.depth, got.depth);
        EXPECT_EQ(c.expected.refresh, got.refresh) << c.width << "x" << c.height << "@" << c.refresh;
        EXPECT_EQ(c.refresh, PrefGetValue(PREF_VALUE_REFRESH)) << "a fall-back changes no preference";
        // The test made this device itself, so it destroys it, and does so before the context it
        // was made in is stopped.
        GrDeviceDestroy(device);
        Stop();
    }
}

TEST_F(UiStartTest, AWindowTakesItsPlacementAndTheOlderSettingBecomesBorderless) {
    PrefSetValue(PREF_VALUE_WINDOW_SIZE_X, 900);
    PrefSetValue(PREF_VALUE_WINDOW_SIZE_Y, 700);
    // Borderless starts at 0 so that the 2 found afterwards can only come from converting the
    // older flag. PREF_FLAG_WINDOWED is not set here; the test counts on it being 1.
    PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, 0);
    PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 1);
    OpenContext();
    HGrDevice device = nullptr;
    EXPECT_TRUE(UiCreateDevice(&device, false));
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(device));
    EXPECT_EQ(900u, GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH));
    EXPECT_EQ(700u, GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT));
    EXPECT_EQ(2u, GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS));
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS));
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN)) << "converted once";
    GrDeviceDestroy(device);
    Stop();
    // TearDown does not cover the window size, so it is put back here.
    PrefSetValue(PREF_VALUE_WINDOW_SIZE_X, 1024);
    PrefSetValue(PREF_VALUE_WINDOW_SIZE_Y, 768);

    // The switch and the Media Center one choose between window and full screen.
    struct Case {
        // Either the preference or the windowed switch is enough for a window, and the Media
        // Center switch overrides both: 1, 1, 1 ends full screen.
        uint32_t windowedPref, windowedSwitch, mce, mode;
    } cases[] = {
        { 0, 0, 0, GR_MODE_FULLSCREEN }, { 0, 1, 0, GR_MODE_WINDOWED }, { 1, 0, 0, GR_MODE_WINDOWED },
        { 1, 1, 1, GR_MODE_FULLSCREEN },
    };
    for (const Case & c : cases) {
        PrefSetFlag(PREF_FLAG_WINDOWED, c.windowedPref);
        ParamSetFlag(PARAM_FLAG_WINDOWED, c.windowedSwitch);
        ParamSetFlag(PARAM_FLAG_MCE, c.mce);
        OpenContext();
        EXPECT_TRUE(UiCreateDevice(&device, false));
        EXPECT_EQ(c.mode, GrDeviceGetMode(device)) << c.windowedPref << c.windowedSwitch << c.mce;
        GrDeviceDestroy(device);
        Stop();
    }
}

// Each refused validation takes the next fall-back, in order; all refused, none is set.
TEST_F(UiStartTest, RefusedModesFallBackInTurn) {
    // Starting from a window makes the window the first mode validated, with the full-screen
    // fall-backs after it.
    PrefSetFlag(PREF_FLAG_WINDOWED, 1);
    // The index is the number of refusals before the mode is taken: after two refusals the device
    // is left in fallBacks[2], full screen 1024 x 768 at 32 bits. The order of the rows is
    // therefore the order of the tries. For the window row only the mode is compared.
    const Mode fallBacks[] = {
        { GR_MODE_WINDOWED, 800, 600, 24, 0 },       // the window itself
        { GR_MODE_FULLSCREEN, 800, 600, 24, 0 },     // no multi-sampling, full screen, refresh 0
        { GR_MODE_FULLSCREEN, 1024, 768, 32, 0 },
        { GR_MODE_FULLSCREEN, 1024, 768, 16, 0 },
        { GR_MODE_FULLSCREEN, 800, 600, 32, 0 },
        { GR_MODE_FULLSCREEN, 800, 600, 16, 0 },
        { GR_MODE_FULLSCREEN, 640, 480, 16, 0 },
    };
    PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 640);       // not offered: 800 x 600
    // The loop runs one step past the last index on purpose: with 7 refusals all seven modes fail
    // and UiCreateDevice must return false.
    for (unsigned refused = 0; refused <= ARRSIZE(fallBacks); ++refused) {
        OpenContext();
        RefuseApplies(refused);
        HGrDevice device = nullptr;
        const bool set = UiCreateDevice(&device, false);
        EXPECT_EQ(refused < ARRSIZE(fallBacks), set) << refused << " refused";
        // There is one apply for each refusal plus the one accepted, so 2 refusals give 3. When
        // all 7 are refused nothing is left to accept, and the count is 7 + 1 - 1 = 7, which also
        // shows that no eighth mode is tried.
        EXPECT_EQ(refused + 1 - (refused == ARRSIZE(fallBacks) ? 1 : 0), m_applies) << refused << " refused";
        // The hook has to go before the result is set, or the next apply would count on and
        // overwrite it. Without the reset, a pass that ended in a refusal would leave the driver
        // refusing.
        m_driver->onRecord = nullptr;
        m_driver->SetResult(DDI_CMD_APPLY, DDI_RESULT_OK);
        if (set) {
            const Mode expected = fallBacks[refused], got = Settings(device);
            EXPECT_EQ(expected.mode, got.mode) << refused << " refused";
            if (expected.mode == GR_MODE_FULLSCREEN) {
                EXPECT_EQ(expected.width, got.width) << refused << " refused";
                EXPECT_EQ(expected.height, got.height) << refused << " refused";
                EXPECT_EQ(expected.depth, got.depth) << refused << " refused";
                EXPECT_EQ(0u, got.refresh);
                // The window's settings are read although the device is full screen:
                // multi-sampling has to be off there as well.
                EXPECT_EQ(0u, GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_ANTIALIAS));
            }
        }
        GrDeviceDestroy(device);
        Stop();
    }
}

// Full screen refused, the window is tried before the fall-backs, and the older setting
// becomes the borderless window on the way.
TEST_F(UiStartTest, ARefusedFullScreenTriesTheWindowNext) {
    PrefSetFlag(PREF_FLAG_WINDOWED, 0);
    PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 1);
    PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, 0);
    OpenContext();
    RefuseApplies(1);
    HGrDevice device = nullptr;
    EXPECT_TRUE(UiCreateDevice(&device, false));
    // One refused full-screen try and one accepted window; a higher count would mean that another
    // fall-back came between them.
    EXPECT_EQ(2u, m_applies);
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(device));
    EXPECT_EQ(2u, GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS));
    EXPECT_EQ(0u, PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN));
    m_driver->onRecord = nullptr;
    m_driver->SetResult(DDI_CMD_APPLY, DDI_RESULT_OK);
    GrDeviceDestroy(device);
    Stop();
}

//===========================================================================
// Hardware
//===========================================================================
TEST_F(UiStartTest, HardwareIsQuestionedByListAndByNewDevice) {
    // The last device is remembered by its device id alone, without the vendor. A card of the
    // always list is questioned without being remembered, so 0x10DE:0x002B leaves the value at 0.
    // Other new cards are remembered even when no question follows, as 0x8086:0x2A42 shows.
    struct Case {
        uint32_t vendor, device, lastDevice;
        bool     questioned;
        uint32_t lastAfter;
    } cases[] = {
        { 0x10DE, 0x0020, 0x0020, true, 0x0020 },      // always questioned, even when seen before
        { 0x10DE, 0x002B, 0, true, 0 },                // a range of the always list
        { 0x5333, 0x8D04, 0, true, 0 },
        { 0x10DE, 0x0110, 0x0110, false, 0x0110 },     // questioned when new, but seen before
        { 0x10DE, 0x0110, 0, true, 0x0110 },           // new: remembered and questioned
        { 0x1002, 0x4C5A, 0, true, 0x4C5A },
        { 0x8086, 0x7125, 0, true, 0x7125 },
        { 0x8086, 0x2A42, 0, false, 0x2A42 },          // a known vendor's other device
        { 0x1234, 0x0001, 0, true, 0x0001 },           // an unknown vendor
        { 0x1234, 0x0001, 0x0001, false, 0x0001 },     // ... seen before
    };
    for (const Case & c : cases) {
        PrefSetValue(PREF_VALUE_LAST_DEVICE, c.lastDevice);
        EXPECT_EQ(c.questioned, UiHardwareIsQuestioned(c.vendor, c.device)) << std::hex << c.vendor << ":" << c.device;
        EXPECT_EQ(c.lastAfter, PrefGetValue(PREF_VALUE_LAST_DEVICE)) << std::hex << c.vendor << ":" << c.device;
    }
}

// The last device is not reset between the two answers, so the card has to be one that is
// questioned even when it was seen before; otherwise the second pass would ask nothing.
TEST_F(UiStartTest, AQuestionedCardStartsOnlyWhenThePlayerGoesOn) {
    for (bool answer : { false, true }) {
        ReportAdapter(0x10DE, 0x0028);
        // Fresh alerts make the question count and message index start at 0 in each pass. The
        // answer is set afterwards because the reset would wipe it.
        GetAlerts() = Alerts();
        GetAlerts().answer = answer;
        EXPECT_EQ(answer ? 1 : 0, Start(Params()));
        ASSERT_EQ(1u, GetAlerts().questions);
        EXPECT_EQ(ConstTxtEmbGetString(TEXTEMB_UNSUPPORTED_VIDEO_CARD), GetAlerts().messages[0]);
        EXPECT_EQ(2u, GetAlerts().pages[0]);
        EXPECT_EQ(!answer, m_context->queue.IsClosed()) << "refused, the context ends";
        EXPECT_EQ(answer ? UI_END_NONE : UI_END_HARDWARE_DECLINED, UiGetEnd());
        Stop();
    }
}

// With no device there is nothing to ask the player: Start returns 0, one message is shown, and
// the end reason is set as the context's queue closes.
TEST_F(UiStartTest, NoDeviceTellsThePlayerAndEndsTheContext) {
    m_driver->SetResult(DDI_CMD_CREATE_DEVICE, DDI_RESULT_NO_DEVICE);
    EXPECT_EQ(0, Start(Params()));
    ASSERT_EQ(1u, GetAlerts().messages.size());
    EXPECT_EQ(ConstTxtEmbGetString(TEXTEMB_NO_3D), GetAlerts().messages[0]);
    EXPECT_EQ(1u, GetAlerts().pages[0]);
    EXPECT_TRUE(m_context->queue.IsClosed());
    EXPECT_EQ(UI_END_NO_DEVICE, UiGetEnd());
    EXPECT_FALSE(FrameIsValid(1)) << "no frame system was started";
    Stop();
    // TearDown does not reset this result, so the test does it once the interface is stopped.
    m_driver->SetResult(DDI_CMD_CREATE_DEVICE, DDI_RESULT_OK);
}

TEST_F(UiStartTest, ADriverFailureTellsThePlayerAndEndsTheContext) {
    StartRoot();
    EXPECT_EQ(UI_END_NONE, UiGetEnd());
    // The event is raised directly and without data, so this tests the interface's handler and not
    // the way the driver comes to report a failure.
    Raise(EVENT_DRIVER_ERROR, 0, nullptr);
    EXPECT_EQ(UI_END_DRIVER_ERROR, UiGetEnd());
    ASSERT_EQ(1u, GetAlerts().messages.size());
    EXPECT_EQ(ConstTxtEmbGetString(TEXTEMB_DRIVER_FAILURE), GetAlerts().messages[0]);
    EXPECT_EQ(6u, GetAlerts().pages[0]);
    EXPECT_TRUE(m_context->queue.IsClosed());
}

// After UiStop no frame, window or handler of the interface is left: the driver-error
// event reaches nobody and the interface starts again as new.
TEST_F(UiStartTest, StopLeavesNothingBehind) {
    // The second run shows that a new start gets as far as the first: the game frame exists again
    // and the state is back at the pre-game login.
    for (int run = 0; run < 2; ++run) {
        StartRoot();
        EXPECT_TRUE(Game()) << "run " << run;
        EXPECT_EQ(UI_STATE_PREGAME_LOGIN, UiGetState()) << "run " << run;
        // UiStop is called by itself, ahead of the fixture's Stop, so the checks that follow see
        // what it alone has cleared.
        UiStop();
        EXPECT_FALSE(FrameIsValid(1));
        EXPECT_EQ(nullptr, SndGetWindow());
        EXPECT_EQ(UI_STATE_NONE, UiGetState());
        // A handler still registered would add a driver-failure message, as the test above shows,
        // so an empty list proves that it is gone.
        Raise(EVENT_DRIVER_ERROR, 0, nullptr);
        EXPECT_TRUE(GetAlerts().messages.empty()) << "the driver-error handler is gone";
        Stop();
    }
}

//===========================================================================
// Frame cap and anchors
//===========================================================================
TEST(UiFrameCap, RateSwitchLimitRefreshAndVerticalSync) {
    // A limit of 1 means 30, 2 means 60, 3 the refresh rate and 0 none. A lower rate wins over the
    // limit: rate 20 with limit 1 gives 20. The result is held between 15 and 400, so rate 5 gives
    // 15. Under vertical sync a cap that is not below the refresh becomes 0, meaning unpaced,
    // while 30 at a refresh of 60 stays 30. Without a device vertical sync does not count.
    struct Case {
        unsigned rate, fps;
        int32_t  limit;
        unsigned refresh;
        bool     device, vsync;
        unsigned expected;
    } cases[] = {
        { 0, 0, 1, 60, true, false, 30 },       // FpsLimit 30
        { 20, 0, 1, 60, true, false, 20 },      // below the limit
        { 0, 10, 1, 60, true, false, 15 },      // fps 10: clamped up
        { 0, 1000, 0, 60, true, false, 400 },   // fps 1000: clamped down
        { 0, 0, 2, 60, true, false, 60 },
        { 0, 0, 3, 75, true, true, 0 },         // the refresh rate with vertical sync: unpaced
        { 0, 0, 3, 75, true, false, 75 },
        { 0, 0, 0, 60, true, true, 0 },         // as fast as allowed under vertical sync
        { 0, 0, 0, 60, false, true, 400 },      // no device
        { 60, 0, 0, 60, true, false, 60 },      // the background cap
        { 5, 0, 0, 60, true, false, 15 },
        { 500, 0, 0, 60, true, false, 400 },
        { 30, 0, 1, 60, true, true, 30 },       // below the refresh: paced
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.expected, UiFrameCapCompute(c.rate, c.fps, c.limit, c.refresh, c.device, c.vsync))
            << "rate " << c.rate << " fps " << c.fps << " limit " << c.limit << " refresh " << c.refresh
            << (c.vsync ? " vsync" : "");
}

TEST(UiAnchors, TheNearerEdgesUnlessCentred) {
    // Positions are measured from the lower left corner, so a small y lies near the bottom edge.
    const FrameSizeF container = { 1000, 800 };
    // Each axis is decided separately by the nearest of its two edges and the centre. At 890, 690
    // with size 100 x 100 the right edge is 1000 - 890 - 100 = 10 away and the top 800 - 690 - 100
    // = 10, which gives right and top. At 890, 350 the frame's middle is at height 400, exactly
    // the container's, so no vertical flag is set. With noCentre the two equal distances of 450 go
    // to the left, and those of 350 to the bottom.
    struct Case {
        FramePointF position;
        FrameSizeF  size;
        bool        noCentre;
        uint32_t    expected;
    } cases[] = {
        { { 450, 350 }, { 100, 100 }, false, 0 },
        { { 450, 350 }, { 100, 100 }, true, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM },
        { { 10, 10 }, { 100, 100 }, false, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM },
        { { 890, 690 }, { 100, 100 }, false, FRAME_PLACE_RIGHT | FRAME_PLACE_TOP },
        { { 890, 350 }, { 100, 100 }, false, FRAME_PLACE_RIGHT },
        { { 450, 10 }, { 100, 100 }, false, FRAME_PLACE_BOTTOM },
        // Filling it, every distance is 0: the centre is not strictly nearer.
        { { 0, 0 }, { 1000, 800 }, false, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.expected, UiGetAnchorFlags(c.position, c.size, container, c.noCentre))
            << c.position.x << "," << c.position.y << " " << c.size.w << "x" << c.size.h << (c.noCentre ? " no centre" : "");
}

TEST(UiServices, TerritoryTextsAndWikiAddresses) {
    // Territories 5 and 6 share a text. -2 has one of its own while -1 has none, so negative
    // numbers cannot be treated alike.
    const struct { int territory; TextId text; } texts[] = {
        { 0, 2576 }, { 1, 2580 }, { 2, 2578 }, { 3, 2581 }, { 4, 2579 }, { 5, 2577 }, { 6, 2577 }, { -2, 2575 },
        { 7, TEXT_ID_NONE }, { -1, TEXT_ID_NONE },
    };
    for (const auto & t : texts)
        EXPECT_EQ(t.text, UiGetTerritoryTextId(t.territory)) << t.territory;
    // Both addresses belong to the same domain; being on it is not enough to count as the wiki.
    EXPECT_TRUE(UiUrlIsWiki("http://wiki.vd-online.example/Main"));
    EXPECT_FALSE(UiUrlIsWiki("http://www.vd-online.example/"));
}

// A skill's icon: the regional one in login territories 5 and 6 when the skill has one.
TEST(UiServices, SkillIconsByLoginTerritory) {
    ConstSkill regional = ConstSkillEmptyRow(12);
    regional.icon         = 1001;
    regional.regionalIcon = 2002;
    ConstSkillStandIn(regional);
    ConstSkill plain = ConstSkillEmptyRow(13);
    plain.icon = 1003;
    ConstSkillStandIn(plain);
    // The territory is global state that the lookup reads at the time of the call, so each case
    // sets it first and the saved value is put back after the loop.
    const unsigned saved = g_netCliAccount.accountTerritory;
    const struct { unsigned territory; uint32_t skill, icon; } cases[] = {
        { 0, 12, 1001 }, { 4, 12, 1001 }, { 7, 12, 1001 }, { 5, 12, 2002 }, { 6, 12, 2002 },
        { 5, 13, 1003 },        // no regional icon
        { 6, 14, 0 },           // a skill without icons
    };
    for (const auto & c : cases) {
        g_netCliAccount.accountTerritory = c.territory;
        EXPECT_EQ(c.icon, UiSkillGetTerritoryInfo(c.skill)) << "territory " << c.territory << " skill " << c.skill;
    }
    g_netCliAccount.accountTerritory = saved;
    ConstSkillStandIn(ConstSkillEmptyRow(12));
    ConstSkillStandIn(ConstSkillEmptyRow(13));
}

} // namespace
