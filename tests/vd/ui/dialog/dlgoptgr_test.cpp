// The graphics options pages: the resolution table from the adapter's modes, gamma, the
// quality steps, and the pages on the recording driver (the lists from its modes, a
// windowed entry, the confirmation that reverts at its expiry, a refused validation) and
// the advanced page's lists, changes and automatic detection.
#include "vd/ui/uitest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlslider.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "engine/services/postproc/postproc.h"
#include "vd/agentview/agentview.h"
#include "vd/param/param.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/dialog/dlgoptgr.h"

using namespace uitest;

namespace {

// Index passed to PrefGetFlag. In these tests the flag is expected on at quality step 3 only, and
// off after automatic detection.
const unsigned FLAG_PLAYER_RESOLUTION = 82;

// The modes are given unsorted, so the order in the result has to come from the builder: three
// windowed entries by style 0, 1, 2, then full-screen sizes by width and, at equal width, by
// height. That puts 1024 x 600 ahead of 1024 x 768, although it is the last mode in the input.
TEST(DlgOptGr, TheResolutionTable) {
    const DlgOptGrMode modes[] = {
        { 640, 480, 32, 60 },       // too small
        { 1024, 768, 32, 75 },
        { 800, 600, 16, 60 },       // 16 bits
        { 1280, 1024, 32, 60 },
        { 1024, 768, 32, 60 },
        { 800, 600, 32, 60 },
        { 1280, 720, 32, 60 },
        { 1024, 768, 24, 60 },      // the same rate in another format
        { 1024, 600, 32, 0 },       // at the default rate alone
    };
    // The rates of all entries share one flat array. An entry owns the slice that starts at its
    // firstRefresh and is refreshCount long, so the two arrays are only meaningful together.
    TArray<DlgOptGrResolution> entries;
    TArray<uint32_t> refresh;
    DlgOptGrBuildResolutions(ARRSIZE(modes), modes, &entries, &refresh);
    struct Want {
        uint32_t mode, style, width, height;
        // The slice starts with 0, the default rate, and the real rates follow in rising order.
        // 1024 x 768 is given as 75 then 60 and must come out as 0, 60, 75. A mode reported at
        // rate 0 adds nothing beyond that first item.
        std::vector<uint32_t> rates;
    } want[] = {
        { GR_MODE_WINDOWED, 0, 0, 0, { 0 } }, { GR_MODE_WINDOWED, 1, 0, 0, { 0 } }, { GR_MODE_WINDOWED, 2, 0, 0, { 0 } },
        { GR_MODE_FULLSCREEN, 0, 800, 600, { 0, 60 } },
        { GR_MODE_FULLSCREEN, 0, 1024, 600, { 0 } },
        { GR_MODE_FULLSCREEN, 0, 1024, 768, { 0, 60, 75 } },
        { GR_MODE_FULLSCREEN, 0, 1280, 720, { 0, 60 } },
        { GR_MODE_FULLSCREEN, 0, 1280, 1024, { 0, 60 } },
    };
    // Fatal on purpose: the loop below indexes entries by the length of want, so a shorter result
    // must stop the test here.
    ASSERT_EQ(ARRSIZE(want), entries.Count());
    for (unsigned i = 0; i < ARRSIZE(want); ++i) {
        const DlgOptGrResolution & e = entries[i];
        EXPECT_EQ(want[i].mode, e.mode) << i;
        EXPECT_EQ(want[i].style, e.windowStyle) << i;
        EXPECT_EQ(want[i].width, e.width) << i;
        EXPECT_EQ(want[i].height, e.height) << i;
        // Fatal as well, because the inner loop runs to refreshCount and reads want[i].rates at
        // the same index.
        ASSERT_EQ(want[i].rates.size(), e.refreshCount) << i;
        for (unsigned k = 0; k < e.refreshCount; ++k)
            EXPECT_EQ(want[i].rates[k], refresh[e.firstRefresh + k]) << i << " rate " << k;
    }
}

// The expected values lie on a straight line from 32768 at position 0 to 229376 at 1000, with
// fractions dropped. Position 166 gives 32768 + 166 * 196608 / 1000 = 65404.9, hence 65404;
// position 500 gives exactly 131072.
TEST(DlgOptGr, Gamma) {
    const struct {
        int32_t  position;
        uint32_t gamma;
    } cases[] = { { 1000, 229376 }, { 0, 32768 }, { 166, 65404 }, { 500, 131072 } };
    for (const auto & c : cases)
        EXPECT_EQ(c.gamma, DlgOptGrGammaFromPosition(c.position)) << c.position;
    // 0 reads as 1.0.
    EXPECT_EQ(166, DlgOptGrPositionFromGamma(0));
    // 65536 stands for 1.0 and falls at 166.67 on the slider, which truncates to 166. Turning 166
    // back gives 65404, so 1.0 does not survive a round trip through the slider; the detection
    // test expects 65404 for this reason.
    EXPECT_EQ(166, DlgOptGrPositionFromGamma(65536));
    EXPECT_EQ(1000, DlgOptGrPositionFromGamma(229376));
    EXPECT_EQ(0, DlgOptGrPositionFromGamma(32768));
}

// Fixture that starts each test in a borderless window on a driver with a known mode list. The
// helpers talk to the page's child controls by message and notification, as the controls
// themselves would, so tests need no mouse input or screen positions.
class DlgOptGrTest : public UiTest {
protected:
    static const uint32_t PAGE_CODE = 20;

    void SetUp () override {
        UiTest::SetUp();
        // After filtering, this list leaves 800 x 600 at 60 and 1024 x 768 at 60 and 75. With the
        // three windowed entries in front, the tests can rely on item 3 being 800 x 600 and item 4
        // being 1024 x 768.
        m_driver->modes = { { 640, 480, 32, 60 }, { 800, 600, 16, 60 }, { 1024, 768, 32, 75 }, { 1024, 768, 32, 60 },
                            { 800, 600, 32, 60 } };
        StartRoot();
        // Window style 2 is what makes item 2 of the resolution list the starting selection, and
        // the item a reverted change must return to.
        GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS, 2);
        GrDeviceSetMode(nullptr, GR_MODE_WINDOWED);
        // The metrics and mode set above are put into effect by the validation. A failure here is
        // fatal, and a fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(GrDeviceValidate(nullptr));
    }
    // An empty command line drops the -fps option that the advanced page test parses, so it cannot
    // reach the next test.
    void TearDown () override {
        UiTest::TearDown();
        ParamParseCommandLine(L"");
    }
    // Uses EXPECT because the fatal ASSERT macros need a function returning void. The turn after
    // creation gives the page its first pass before a test reads its lists.
    FrameId Open () {
        const FrameId page = FrameCreate(Root(), 0, PAGE_CODE, DlgOptGrProc, nullptr, L"Graphics");
        EXPECT_TRUE(page);
        Turn();
        return page;
    }
    // The advanced page is a child of the main page, so opening the main page is enough to reach
    // both.
    static FrameId Advanced (FrameId page) { return FrameGetChild(page, DLG_OPTGR_CHILD_ADVANCED); }
    // The list writes its answer through the pointer. Starting from 0 makes a list that does not
    // answer read as empty.
    static uint32_t Count (FrameId list) {
        uint32_t count = 0;
        FrameSendMsg(list, CTL_DROPLIST_MSG_COUNT, &count, nullptr);
        return count;
    }
    // Starts from the null index so that a missing answer cannot pass for the first item.
    static uint32_t Selected (FrameId list) {
        uint32_t index = CTL_DROPLIST_INDEX_NULL;
        FrameSendMsg(list, CTL_DROPLIST_MSG_GET_SELECTION, &index, nullptr);
        return index;
    }
    // The index travels in and the value comes back in the same struct. Compare values rather than
    // indexes where a list's order differs from its values, as with texture detail, listed 2, 1,
    // 0.
    static uint32_t Value (FrameId list, uint32_t index) {
        CtlMsgValueAnswer msg = { index, 0 };
        FrameSendMsg(list, CTL_DROPLIST_MSG_GET_VALUE, &msg, nullptr);
        return msg.answer;
    }
    // The player picks item index of a list.
    static void Choose (FrameId list, uint32_t index) {
        // Two steps: the message moves the list's own selection, and the notification tells the
        // parent page about the choice. The selection goes first, so a page that reads the list
        // while handling the notification finds the new item.
        FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)index, nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_CHOSEN, index, 0);
    }
    // Same pair of steps as Choose. The cast goes through intptr_t because slider values are
    // signed.
    static void Slide (FrameId slider, int32_t value) {
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, (void *)(intptr_t)value, nullptr);
        FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGED, (uintptr_t)value, 0);
    }
};

// The recorded modes: no 640 x 480, no 16-bit mode; 1024 x 768 at 75 and 60 give default,
// 60, 75. A windowed entry disables the refresh list; a full-screen one enables it.
TEST_F(DlgOptGrTest, TheListsFollowTheModes) {
    const FrameId page = Open();
    const FrameId resolutions = FrameGetChild(page, DLG_OPTGR_CHILD_RESOLUTION);
    const FrameId refresh = FrameGetChild(page, DLG_OPTGR_CHILD_REFRESH);
    ASSERT_EQ(DLG_OPTGR_WINDOWED_ENTRIES + 2, Count(resolutions));
    EXPECT_EQ(2u, Selected(resolutions)) << "the borderless window";
    EXPECT_FALSE(FrameIsEnabled(refresh));
    // The one item is the default rate, the only rate a windowed entry has in the resolution
    // table.
    EXPECT_EQ(1u, Count(refresh));

    // Only the selection is moved here, without the notification that Choose sends. The device is
    // then switched by hand, which keeps the confirmation question out of this part of the test.
    FrameSendMsg(resolutions, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)4, nullptr);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 1024);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, 768);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 75);
    GrDeviceSetMode(nullptr, GR_MODE_FULLSCREEN);
    ASSERT_TRUE(GrDeviceValidate(nullptr));
    // The device was changed behind the page's back; the invalidated layout makes the next turn
    // bring the lists in line with it.
    FrameInvalidateLayout(page);
    Turn();
    EXPECT_EQ(4u, Selected(resolutions)) << "1024 x 768 follows 800 x 600";
    ASSERT_EQ(3u, Count(refresh));
    EXPECT_EQ(0u, Value(refresh, 0));
    EXPECT_EQ(60u, Value(refresh, 1));
    EXPECT_EQ(75u, Value(refresh, 2));
    // The device runs at 75, which sits at index 2 after the default and 60.
    EXPECT_EQ(2u, Selected(refresh));
    EXPECT_TRUE(FrameIsEnabled(refresh));

    // Item 0 is the windowed entry of style 0, so the borderless metric and its preference must
    // both drop from 2 to 0.
    Choose(resolutions, 0);
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(nullptr));
    EXPECT_EQ(0u, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_BORDERLESS));
    EXPECT_EQ(0u, PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS));
    EXPECT_FALSE(FrameIsEnabled(refresh));
    EXPECT_FALSE(FrameGetChild(page, DLG_OPTGR_CHILD_CONFIRM)) << "a window needs no confirmation";
    // Goes back to the starting entry, since the choice above also wrote a preference.
    Choose(resolutions, 2);
}

// The scale list: the preset's item above 800 x 600, and the player's choice goes to the
// frames and the preferences; at 800 x 600 it is disabled on its first item.
TEST_F(DlgOptGrTest, TheScaleListNeedsMoreThan800By600) {
    // The list index runs one above the interface size: size 1 shows as item 2, and choosing item
    // 3 sets size 2.
    FrameSetInterfaceSize(1);
    const FrameId page = Open();
    const FrameId scale = FrameGetChild(page, DLG_OPTGR_CHILD_SCALE);
    EXPECT_TRUE(FrameIsEnabled(scale));
    EXPECT_EQ(2u, Selected(scale));
    Choose(scale, 3);
    EXPECT_EQ(2, FrameGetInterfaceSize());
    EXPECT_EQ(2, PrefGetEnum(PREF_ENUM_UI_SCALE));

    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH, 800);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_HEIGHT, 600);
    GrDeviceSetMode(nullptr, GR_MODE_FULLSCREEN);
    ASSERT_TRUE(GrDeviceValidate(nullptr));
    const EventScreenSize small = { 800, 600 };
    // The page learns of the new size from this event. No turn follows, so the list has to be
    // disabled by the time the event has been handled.
    Raise(EVENT_RESIZED, sizeof(small), &small);
    EXPECT_FALSE(FrameIsEnabled(scale));
    EXPECT_EQ(0u, Selected(scale));
    // The size is set without naming a frame, so it is put back to 0 rather than left at the
    // player's choice.
    FrameSetInterfaceSize(0);
}

// Windowed to full screen asks; the question's expiry puts back the lists and the device.
TEST_F(DlgOptGrTest, FullScreenIsRevertedUnlessConfirmed) {
    const FrameId page = Open();
    const FrameId resolutions = FrameGetChild(page, DLG_OPTGR_CHILD_RESOLUTION);
    // Item 4 is 1024 x 768, after three windowed entries and 800 x 600.
    Choose(resolutions, 4);
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(nullptr));
    EXPECT_EQ(1024u, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_WIDTH));
    ASSERT_TRUE(FrameGetChild(page, DLG_OPTGR_CHILD_CONFIRM));

    // Fourteen seconds: still asking.
    for (int second = 0; second < 14; ++second)
        Turn(1000);
    ASSERT_TRUE(FrameGetChild(page, DLG_OPTGR_CHILD_CONFIRM));
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(nullptr));
    // The question has to expire between 14 and 17 seconds. The spare turns keep the test from
    // depending on the exact tick.
    for (int second = 0; second < 3; ++second)
        Turn(1000);
    EXPECT_FALSE(FrameGetChild(page, DLG_OPTGR_CHILD_CONFIRM));
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(nullptr));
    EXPECT_EQ(2u, Selected(resolutions));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, DLG_OPTGR_CHILD_REFRESH)));

    // Kept: the next layout leaves full screen selected.
    Choose(resolutions, 4);
    // The first question is gone, so the new one must be looked up again.
    const FrameId confirm = FrameGetChild(page, DLG_OPTGR_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    // The notification is sent while the question still exists, because it is the sender; only
    // then is its frame destroyed.
    FrameNotifyParent(confirm, DLG_OPTGR_NOTIFY_KEEP, 0, 0);
    FrameDestroy(confirm);
    // The same 17 seconds that brought the revert above. Full screen surviving them shows that
    // keeping the mode also ended the countdown.
    for (int second = 0; second < 17; ++second)
        Turn(1000);
    EXPECT_EQ(GR_MODE_FULLSCREEN, GrDeviceGetMode(nullptr));
    EXPECT_EQ(4u, Selected(resolutions));
    Choose(resolutions, 2);
}

// A refused validation reverts at once and says so with text 1356.
TEST_F(DlgOptGrTest, ARefusedModeRevertsAndTells) {
    const FrameId page = Open();
    unsigned applies = 0;
    // Only the first apply, the player's choice, is refused. Later ones succeed, because the
    // revert needs an apply of its own and would fail too if the refusal stayed in place.
    m_driver->onRecord = [this, &applies] (const ddirec::Record & record) {
        if (record.command == DDI_CMD_APPLY)
            m_driver->SetResult(DDI_CMD_APPLY, ++applies == 1 ? DDI_RESULT_NO_MODE : DDI_RESULT_OK);
    };
    Choose(FrameGetChild(page, DLG_OPTGR_CHILD_RESOLUTION), 3);
    // The hook holds a reference to the local counter, so it must be removed before the test body
    // ends; the driver is still in use during TearDown.
    m_driver->onRecord = nullptr;
    m_driver->SetResult(DDI_CMD_APPLY, DDI_RESULT_OK);
    const FrameId failed = FrameGetChild(page, DLG_OPTGR_CHILD_FAILED);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(FrameHasClass(failed, UiCtlMsgDlgProc)) << "the game's message dialog";
    EXPECT_TRUE(FrameHasClass(failed, UiCtlDlgProc)) << "in the standard dialog class";
    EXPECT_FALSE(FrameGetChild(page, DLG_OPTGR_CHILD_CONFIRM));
    EXPECT_EQ(GR_MODE_WINDOWED, GrDeviceGetMode(nullptr));
    EXPECT_EQ(2u, Selected(FrameGetChild(page, DLG_OPTGR_CHILD_RESOLUTION)));
}

// Each quality step reaches device, map, agent view and preferences, and reads back.
TEST_F(DlgOptGrTest, TheQualitySteps) {
    const FrameId page = Open();
    // One row per slider step. Reduced detail runs the other way from the rest, 1 only at the
    // lowest step. Steps 2 and 3 share terrain quality 3, so reading the step back needs more than
    // the terrain value.
    const struct {
        uint32_t terrain, reflections, shadows, filtering, reducedDetail, playerRes;
    } steps[] = { { 1, 0, 1, 0, 1, 0 }, { 2, 1, 2, 0, 0, 0 }, { 3, 2, 3, 0, 0, 0 }, { 3, 3, 4, 1, 0, 1 } };
    // Starting at 3 and dropping straight to 0 checks that a low step switches off what a high one
    // switched on: filtering and the player resolution flag go from 1 to 0, and post-processing
    // stops.
    for (uint32_t step : { 3u, 0u, 1u, 2u }) {
        Slide(FrameGetChild(page, DLG_OPTGR_CHILD_QUALITY), (int32_t)step);
        const auto & s = steps[step];
        EXPECT_EQ(s.terrain, MapPrefGet(MAP_PREF_TEX_QUALITY)) << step;
        EXPECT_EQ(s.reflections, MapPrefGet(MAP_PREF_REFLECTIONS)) << step;
        EXPECT_EQ(s.shadows, AvPrefGet(AV_PREF_SHADOW_QUALITY)) << step;
        // Both modes must carry the step, whichever one is active, so a later switch between
        // window and full screen keeps the quality.
        for (uint32_t mode : { GR_MODE_FULLSCREEN, GR_MODE_WINDOWED }) {
            EXPECT_EQ(s.terrain, GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_MATERIAL_QUALITY)) << step;
            EXPECT_EQ(s.filtering, GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_FILTER)) << step;
            EXPECT_EQ(s.reducedDetail, GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_TEXTURE_QUALITY)) << step;
        }
        EXPECT_EQ((int32_t)s.terrain, PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY)) << step;
        EXPECT_EQ((int32_t)s.reflections, PrefGetEnum(PREF_ENUM_REFLECTIONS)) << step;
        EXPECT_EQ((int32_t)s.shadows, PrefGetEnum(PREF_ENUM_SHADOW_QUALITY)) << step;
        EXPECT_EQ(s.filtering, PrefGetValue(PREF_VALUE_TEX_FILTER_MODE)) << step;
        EXPECT_EQ(s.reducedDetail, PrefGetValue(PREF_VALUE_TEXTURE_LOD)) << step;
        EXPECT_EQ(s.playerRes, PrefGetFlag(FLAG_PLAYER_RESOLUTION)) << step;
        EXPECT_EQ(step >= 2 ? 1u : 0u, PrefGetFlag(PREF_FLAG_POST_PROCESS)) << step;
        // The preference alone is not enough: post-processing itself must be running at steps 2
        // and 3 and shut down at 0 and 1.
        EXPECT_EQ(step >= 2, PostProcIsInitialized()) << step;
        EXPECT_EQ(step, DlgOptGrQualityFromState()) << step;
        // The advanced page shows the step's shadows.
        const FrameId shadows = FrameGetChild(Advanced(page), DLG_OPTGRADV_CHILD_SHADOWS);
        EXPECT_EQ(s.shadows, Value(shadows, Selected(shadows))) << step;
    }
    Slide(FrameGetChild(page, DLG_OPTGR_CHILD_QUALITY), 1);

    // A stored terrain quality the slider has no step for reads as the lowest step.
    Slide(FrameGetChild(page, DLG_OPTGR_CHILD_QUALITY), 0);
    // The steps use terrain 1 to 3, so 0 and 4 lie just outside on either side. They are written
    // straight to the map, since the slider cannot produce them.
    for (uint32_t terrain : { 0u, 4u }) {
        MapPrefSet(MAP_PREF_TEX_QUALITY, terrain);
        EXPECT_EQ(0u, DlgOptGrQualityFromState()) << terrain;
    }
    MapPrefSet(MAP_PREF_TEX_QUALITY, 2);
}

// The advanced page: texture detail listed 2, 1, 0; a shadow change touches nothing else on
// the device; gamma by its slider; the frame-rate list under the fps switch; detection.
TEST_F(DlgOptGrTest, TheAdvancedPage) {
    // The stored limit and the command line differ on purpose, and both are set before the page
    // opens. The disabled list must still show the stored 2, not the 45 from the switch.
    PrefSetEnum(PREF_ENUM_FPS_LIMIT, 2);
    ParamParseCommandLine(L"-fps 45");
    ASSERT_EQ(45u, ParamGetValue(PARAM_VALUE_FPS));
    const FrameId page = Open();
    const FrameId advanced = Advanced(page);
    ASSERT_TRUE(advanced);
    const FrameId fps = FrameGetChild(advanced, DLG_OPTGRADV_CHILD_FPS);
    EXPECT_FALSE(FrameIsEnabled(fps));
    EXPECT_EQ(2u, Value(fps, Selected(fps)));

    const FrameId texture = FrameGetChild(advanced, DLG_OPTGRADV_CHILD_TEXTURE);
    ASSERT_EQ(3u, Count(texture));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(2 - i, Value(texture, i));

    // Only the shadows change. The page shows the window's settings; the full-screen mode's
    // differ, so any of them applied would show there.
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 1);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA, 70000);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_QUALITY, 1);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MATERIAL_QUALITY, 2);
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_VSYNC, 0);
    // Makes the page read the window's metrics again, so what it shows now differs from the
    // full-screen values set above.
    FrameSendMsg(advanced, DLG_OPTGR_MSG_REFRESH, nullptr, nullptr);
    Choose(FrameGetChild(advanced, DLG_OPTGRADV_CHILD_SHADOWS), 4);
    EXPECT_EQ(4u, AvPrefGet(AV_PREF_SHADOW_QUALITY));
    // The four full-screen values must be the ones set above. If the shadow change applied the
    // whole page, vertical sync, for one, would turn from 0 into the window's 1.
    EXPECT_EQ(70000u, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA));
    EXPECT_EQ(1u, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_TEXTURE_QUALITY));
    EXPECT_EQ(2u, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_MATERIAL_QUALITY));
    EXPECT_EQ(0u, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_VSYNC));

    // Answers outside the lists' tables select their first item.
    const FrameId shaders = FrameGetChild(advanced, DLG_OPTGRADV_CHILD_SHADERS);
    // No item stands for quality 7, so the refresh must fall back to index 0 instead of leaving
    // the list without a selection. Quality 3 then moves it to index 2.
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MATERIAL_QUALITY, 7);
    FrameSendMsg(advanced, DLG_OPTGR_MSG_REFRESH, nullptr, nullptr);
    EXPECT_EQ(0u, Selected(shaders));
    GrDeviceSetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_MATERIAL_QUALITY, 3);
    FrameSendMsg(advanced, DLG_OPTGR_MSG_REFRESH, nullptr, nullptr);
    EXPECT_EQ(2u, Selected(shaders));

    // Gamma by the slider, to both modes and the preference.
    const FrameId gamma = FrameGetChild(advanced, DLG_OPTGRADV_CHILD_GAMMA);
    // The first element spells out the pair type because the type of the list cannot be deduced
    // from bare braces.
    for (const auto & c : { std::pair<int32_t, uint32_t>{ 1000, 229376 }, { 0, 32768 }, { 166, 65404 } }) {
        Slide(gamma, c.first);
        EXPECT_EQ(c.second, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA)) << c.first;
        EXPECT_EQ(c.second, GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, GR_METRIC_GAMMA)) << c.first;
        EXPECT_EQ(c.second, PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA)) << c.first;
    }
}

// Detection over recorded capability records: the lists take the detected answers, vertical
// sync is switched on and gamma goes to 1.0.
TEST_F(DlgOptGrTest, AutomaticDetection) {
    // Each row is one recorded machine; a and b are reported as the compatibility class and
    // subclass.
    const struct {
        uint32_t caps, memoryMb, a, b;
    } machines[] = { { 0x808100, 128, 2, 2 }, { 0, 8, 0, 0 }, { 0x8100, 24, 1, 1 } };
    for (const auto & m : machines) {
        for (uint32_t mode : { GR_MODE_FULLSCREEN, GR_MODE_WINDOWED }) {
            // The records go in for both modes before detection runs, so the result does not
            // depend on which mode is active.
            m_driver->ReportMetric(1, mode, GR_METRIC_CAPS, m.caps);
            // Megabytes to bytes: 128 << 20 is 134217728, which still fits 32 bits.
            m_driver->ReportMetric(1, mode, GR_METRIC_VIDEO_MEMORY, m.memoryMb << 20);
            m_driver->ReportMetric(1, mode, GR_METRIC_COMPAT_CLASS, m.a);
            m_driver->ReportMetric(1, mode, GR_METRIC_COMPAT_SUBCLASS, m.b);
        }
        PrefGraphics want;
        // The expected answers come from the detection function itself. The test therefore checks
        // that the button carries them to the device, map and agent view, not which answers suit a
        // machine.
        PrefDetectGraphics(true, &want);
        const FrameId page = Open();
        const FrameId advanced = Advanced(page);
        // Switched off first, so the 1 expected below can only come from the detection.
        GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_VSYNC, 0);
        FrameNotifyParent(FrameGetChild(advanced, DLG_OPTGRADV_CHILD_AUTODETECT), CTLBTN_NOTIFY_CLICKED, 0, 0);
        EXPECT_EQ((uint32_t)want.shadowQuality, AvPrefGet(AV_PREF_SHADOW_QUALITY)) << m.caps;
        EXPECT_EQ((uint32_t)want.terrainQuality, MapPrefGet(MAP_PREF_TEX_QUALITY)) << m.caps;
        EXPECT_EQ((uint32_t)want.reflections, MapPrefGet(MAP_PREF_REFLECTIONS)) << m.caps;
        EXPECT_EQ((uint32_t)want.textureLod, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN,
            GR_METRIC_TEXTURE_QUALITY)) << m.caps;
        // The detected shader answer is a yes or no that ends up as 1 or 0 in the texture filter
        // metric.
        EXPECT_EQ(want.advancedShaders ? 1u : 0u, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN,
            GR_METRIC_TEXTURE_FILTER)) << m.caps;
        EXPECT_EQ(1u, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_VSYNC));
        // Gamma 1.0 as the slider can express it: position 166, not the exact 65536.
        EXPECT_EQ(65404u, GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA));
        EXPECT_EQ(0u, PrefGetFlag(FLAG_PLAYER_RESOLUTION));
        // Each machine gets a fresh page, and the old one must go first because the next is
        // created under the same child code.
        FrameDestroy(page);
    }
}

} // namespace
