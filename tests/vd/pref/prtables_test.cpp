// The preference tables and their access: defaults, what each setter stores, marks and
// broadcasts, mapped values, the flush timers on a clock the test moves, the chat filter
// level, window placements and the graphics detection over adapter and device answers.
#include "prtest.h"
#include "engine/frame/frame.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlocal.h"
#include "base/rtl/handle.h"
#include "support/death.h"
#include "vd/char/charcli.h"
#include "vd/const/constui.h"
#include "vd/net/cli/gclocal.h"

using namespace prtest;

namespace {

// Adds nothing to PrefTest, so the tests below share its loaded preferences, movable clock and
// message log under a suite name of their own. They lean on Defaults() to get back to a known
// state between table rows, on Advance() and Turn() to move game time, and on Messages() for the
// broadcasts. Tests that alter globals or the default device put them back by hand at their end.
class PrefTableTest : public PrefTest {};

// Compares the coordinates exactly, with no tolerance. That suits the placement round trip, whose
// small whole numbers a float holds without rounding.
bool Same (const PrefWindow & a, const PrefWindow & b) {
    return a.flags == b.flags && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Calls no setter first, so what it reads is what the fixture's load left behind.
TEST_F(PrefTableTest, DefaultsOfTheLoad) {
    struct Value {
        unsigned id;
        uint32_t value;
    };
    // These are client values, not stored ones: party sort reads 1 here although its stored form
    // is 0.
    const Value values[] = {
        { PREF_VALUE_AUTO_TOURN_PARTY_SORT, 1 }, { PREF_VALUE_SKILL_LIST_FILTER_RARITY, 2 },
        { PREF_VALUE_SKILL_LIST_SORT_METHOD, 0 }, { PREF_VALUE_SKILL_LIST_VIEW_MODE, 2 },
        { PREF_VALUE_DISTRICT_LANGUAGE, 18 }, { PREF_VALUE_DISTRICT_TERRITORY, 7 },
        { PREF_VALUE_FLOATER_SCALE, 50 }, { PREF_VALUE_INVENTORY_BAG, 1 }, { PREF_VALUE_SCREEN_SIZE_X, 1024 },
        { PREF_VALUE_SCREEN_SIZE_Y, 768 }, { PREF_VALUE_SOUND_QUALITY, 2 }, { PREF_VALUE_VOL_MASTER, 100 },
        { PREF_VALUE_VOL_UI, 75 }, { PREF_VALUE_CAMERA_FOV, 75 }, { PREF_VALUE_CAMERA_ROTATION_SPEED, 100 },
        { PREF_VALUE_SCREEN_BORDERLESS, 2 }, { PREF_VALUE_WINDOW_SIZE_X, 1024 }, { PREF_VALUE_CLOCK_MODE, 0 },
        // The recording adapter has no video memory: the coarsest textures.
        { PREF_VALUE_TEXTURE_LOD, 2 },
    };
    for (const Value & v : values)
        EXPECT_EQ(v.value, PrefGetValue(v.id)) << "value " << v.id;
    // PrefGetEnum gives the value found in the enum's table, not the index. UiScale index 0 reads
    // as -1 (see the end of the next test), so the default 0 here stands for another index.
    EXPECT_EQ(3, PrefGetEnum(PREF_ENUM_SHADER_QUALITY));
    EXPECT_EQ(0, PrefGetEnum(PREF_ENUM_UI_SCALE));
    EXPECT_EQ(1, PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY));
    // Flags the resets set and clear, and ones no reset touches.
    for (unsigned id : { 18u, 21u, 47u, 79u, 11u, 48u, 19u, 45u, 46u, 65u, 77u })
        EXPECT_TRUE(PrefGetFlag(id)) << "flag " << id;
    for (unsigned id : { 0u, 10u, 22u, 43u, 91u, 49u, 44u, 54u, 84u, 17u, 92u, 20u })
        EXPECT_FALSE(PrefGetFlag(id)) << "flag " << id;
    // Windows 0-50 open by default, the rest closed; both marked as defaults.
    PrefWindow window;
    // 50 and 51 are the two sides of the boundary between open and closed defaults.
    PrefGetWindow(50, &window);
    EXPECT_EQ(PREF_WINDOW_OPEN | PREF_WINDOW_DEFAULT, window.flags);
    PrefGetWindow(51, &window);
    EXPECT_EQ(PREF_WINDOW_DEFAULT, window.flags);
    EXPECT_TRUE(PrefIsWindowDefault(51));
    // The length is in bytes, so the count of keys is multiplied by the size of one entry; the
    // whole map is compared.
    EXPECT_EQ(0, memcmp(ConstKeyGetDefaultMap(), PrefGetKeys(), PREF_KEYS * sizeof(uint32_t)));
}

// What each setter stores, whether it marks its location and what it broadcasts.
TEST_F(PrefTableTest, SettersStoreMarkAndBroadcast) {
    // The captureless lambdas below may name this local because it is a constant. They cannot
    // capture, since act is a plain function pointer.
    const unsigned FLAG = 61;            // account, set by default
    struct Case {
        const char *         what;
        void              (* act) ();
        // PREF_LOCATION_COUNT equals none of the indices the check loops over, so with it every
        // location is expected to be unmarked.
        unsigned             location;   // marked, or PREF_LOCATION_COUNT for none
        // The full list in order: an extra, missing or swapped broadcast fails the case.
        std::vector<Message> messages;
    };
    // The kinds of preference differ when nothing changes: a flag that is already set stays
    // silent, while a value is broadcast again without a mark. Where a setter corrects its input,
    // the message carries the corrected number, so 120 is announced as 50. The string and key
    // cases mark their location at most and broadcast nothing.
    const Case cases[] = {
        { "a flag set to 5 that holds 1", [] { PrefSetFlag(FLAG, 5); }, PREF_LOCATION_COUNT, {} },
        { "a flag cleared", [] { PrefSetFlag(FLAG, 0); }, PREF_LOCATION_ACCT,
          { { UI_MSG_PREF_FLAG_CHANGED, FLAG, 0 } } },
        { "a value set to what it holds", [] { PrefSetValue(PREF_VALUE_CAMERA_FOV, 75); }, PREF_LOCATION_COUNT,
          { { UI_MSG_PREF_VALUE_CHANGED, PREF_VALUE_CAMERA_FOV, 75 } } },
        { "a field of view of 120 becomes 50", [] { PrefSetValue(PREF_VALUE_CAMERA_FOV, 120); }, PREF_LOCATION_LOCAL,
          { { UI_MSG_PREF_VALUE_CHANGED, PREF_VALUE_CAMERA_FOV, 50 } } },
        { "a screen width below 640 becomes 640", [] { PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 300); },
          PREF_LOCATION_LOCAL, { { UI_MSG_PREF_VALUE_CHANGED, PREF_VALUE_SCREEN_SIZE_X, 640 } } },
        { "UiScale 7 is not in its table: index 0", [] { PrefSetEnum(PREF_ENUM_UI_SCALE, 7); }, PREF_LOCATION_LOCAL,
          { { UI_MSG_PREF_ENUM_CHANGED, PREF_ENUM_UI_SCALE, 0 } } },
        { "the e-mail in other letter case", [] { PrefSetString(PREF_STRING_EMAIL, L"ONE@realm.example"); },
          PREF_LOCATION_COUNT, {} },
        { "the slot order in other letter case", [] { PrefSetString(PREF_STRING_SLOT_ORDER, L"ARIA"); },
          PREF_LOCATION_ACCT, {} },
        { "a window moved", [] { PrefSetWindow(2, PrefWindow { 1, 5, 6, 7, 8 }); }, PREF_LOCATION_ACCT,
          { { UI_MSG_PREF_WINDOW_CHANGED, 2, 1 } } },
        { "a window moved less than half a unit", [] {
              // The first move marks the account and broadcasts, so its message and mark are
              // removed before the second. That one shifts x1 from 5 to 5.4, and a difference of
              // 0.4 must leave no trace.
              PrefSetWindow(2, PrefWindow { 1, 5, 6, 7, 8 });
              Messages().clear();
              PrefResetLocation(PREF_LOCATION_ACCT);
              PrefSetWindow(2, PrefWindow { 1, 5.4f, 6, 7, 8 });
          }, PREF_LOCATION_COUNT, {} },
        { "the character's window closed", [] { PrefSetWindowVisible(93, false); }, PREF_LOCATION_COUNT, {} },
        { "window 51 opened", [] { PrefSetWindowVisible(51, true); }, PREF_LOCATION_ACCT,
          { { UI_MSG_PREF_WINDOW_CHANGED, 51, PREF_WINDOW_OPEN | PREF_WINDOW_DEFAULT } } },
        { "a key bound", [] {
              // PrefSetKeys is given a whole map, so the case copies the current one and changes a
              // single entry.
              uint32_t keys[PREF_KEYS];
              memcpy(keys, PrefGetKeys(), sizeof(keys));
              keys[30] = 150;
              PrefSetKeys(PREF_KEYS, keys);
          }, PREF_LOCATION_ACCT, {} },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from the defaults, so no case depends on the one before it. The message
        // log is not cleared here: the cases that expect no message also need the setup to leave
        // it empty.
        Defaults();
        // Gives the two letter case rows something to differ from. The e-mail ignores a change of
        // case, while the slot order takes it as a change.
        PrefSetString(PREF_STRING_EMAIL, L"one@realm.example");
        PrefSetString(PREF_STRING_SLOT_ORDER, L"Aria");
        // Setting the strings may itself mark locations, so the marks are dropped before the act
        // under test.
        for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location)
            PrefResetLocation(location);
        c.act();
        // Checks the unmarked locations as well as the marked one, so a setter that marks too much
        // fails too.
        for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location)
            EXPECT_EQ(location == c.location, PrefIsDirty(location)) << "location " << location;
        EXPECT_EQ(c.messages, Messages());
    }
    // The table above checks marks and messages; from here on the stored results are read back.
    Defaults();
    // The flag must be cleared first: 5 over a flag that holds 1 counts as no change and would not
    // be stored, but 5 over 0 is.
    PrefSetFlag(FLAG, 0);
    PrefSetFlag(FLAG, 5);
    EXPECT_EQ(5u, PrefGetFlag(FLAG)) << "a flag is stored as given";
    PrefSetString(PREF_STRING_EMAIL, L"one@realm.example");
    PrefSetString(PREF_STRING_EMAIL, L"ONE@realm.example");
    // The second spelling was dropped, not merely left unmarked.
    EXPECT_STREQ(L"one@realm.example", PrefGetString(PREF_STRING_EMAIL));
    PrefSetEnum(PREF_ENUM_UI_SCALE, 7);
    EXPECT_EQ(-1, PrefGetEnum(PREF_ENUM_UI_SCALE)) << "UiScale 7 selects index 0";
}

TEST_F(PrefTableTest, MappedValuesKeepTheirStoredForm) {
    // Client value 3 pairs with stored value 7, so reading back both forms shows that the mapping
    // is applied in one direction and undone in the other.
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 3);
    EXPECT_EQ(3u, PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD));
    EXPECT_EQ(7u, PrefGetStoredValue(PREF_VALUE_SKILL_LIST_SORT_METHOD));
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 1);
    EXPECT_EQ(1u, PrefGetStoredValue(PREF_VALUE_SKILL_LIST_SORT_METHOD));
    // The first pair is the default: party sort's client 1 is stored as 0.
    EXPECT_EQ(1u, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    EXPECT_EQ(0u, PrefGetStoredValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    // From a stored value: its pair's client value, or the first pair's when none has it.
    PrefSetStoredValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 4);
    // Stored 4 pairs with client 5, so a mapping skipped on the way in would show as 4.
    EXPECT_EQ(5u, PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD));
    PrefSetStoredValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 99);
    // An unknown stored value is tolerated and becomes the first pair's client value, 0 for this
    // row and 2 for the view mode below. An unknown client value ends the process instead, as the
    // next test shows.
    EXPECT_EQ(0u, PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD));
    PrefSetStoredValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, 99);
    EXPECT_EQ(2u, PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE));
    // Rows without a mapping store what they hold.
    PrefSetValue(PREF_VALUE_VOTE, 12);
    EXPECT_EQ(12u, PrefGetStoredValue(PREF_VALUE_VOTE));
}

// Program errors end the process: a strict value out of its range (logged first), a
// mapped value its table lacks, a reader before the preferences are loaded.
TEST_F(PrefTableTest, ProgramErrorsAssert) {
    // EXPECT_EXIT runs the statement in a child process, so the failing set leaves this process's
    // preferences alone. 101 is one above the highest volume accepted, and 100 is taken below.
    // Compare the field of view, which is corrected rather than refused.
    EXPECT_EXIT(PrefSetValue(PREF_VALUE_VOL_BACKGROUND, 101), ::testing::ExitedWithCode(1),
        death::Prints("clampedValue == clientValue"));
    // No pair of this row has client value 8, so the search through the mapping runs to its end.
    EXPECT_EXIT(PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 8), ::testing::ExitedWithCode(1),
        death::Prints("mappingPtr != mappingTerm"));
    PrefSetValue(PREF_VALUE_VOL_BACKGROUND, 100);
    EXPECT_EQ(100u, PrefGetValue(PREF_VALUE_VOL_BACKGROUND)) << "in range it is taken";
}

// A plain TEST, because the fixture would load the preferences and the assertion could not fire.
TEST(PrefBeforeLoad, ReadersAssert) {
    EXPECT_EXIT(PrefGetFlag(0), ::testing::ExitedWithCode(1), death::Prints("s_initialized"));
}

//===========================================================================
// Flush timers: 3 s after a change, 30 s after a window change alone; every change
// restarts the timer with the smallest delay left since the first unwritten change.
//===========================================================================
TEST_F(PrefTableTest, FlushTimersWriteEachLocationOnce) {
    // Flag 11 is set by default, so clearing it below is a real change that starts the timer.
    const unsigned CHAR_FLAG = 11, CHAR_WINDOW = 93;
    struct Case {
        const char * what;
        // 0xFFFFFFFF means there is no window change at all.
        uint32_t     secondAt;      // ms of the window change after the flag's, 0: no flag change
        uint32_t     flushAt;       // ms from the first change
    };
    // In the last row the flag allows 3 s and the window 30 s. The window change at 2000 ms
    // restarts the timer with the smaller delay, so the write comes at 2000 + 3000 = 5000 ms,
    // neither at 3000 nor at 32000.
    const Case cases[] = {
        { "a flag alone", 0xFFFFFFFF, 3000 },
        { "a window alone", 0, 30000 },
        { "a flag, then a window 2 s later", 2000, 5000 },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.what);
        Defaults();
        CharCliStandInReset();
        if (c.secondAt)
            PrefSetFlag(CHAR_FLAG, 0);
        if (c.secondAt != 0xFFFFFFFF) {
            Advance(c.secondAt);
            PrefSetWindow(CHAR_WINDOW, PrefWindow { 0, 1, 2, 3, 4 });
        }
        // The time already spent before the window change counts towards flushAt. In the last row
        // 5000 - 1 - 2000 = 2999 ms remain, and the turn of 1 ms after that reaches the deadline.
        const uint32_t elapsed = c.secondAt == 0xFFFFFFFF ? 0 : c.secondAt;
        Advance(c.flushAt - 1 - elapsed);
        EXPECT_EQ(0u, CharCliGetStandIn().prefSends) << "1 ms before";
        Turn(1);
        EXPECT_EQ(1u, CharCliGetStandIn().prefSends);
        EXPECT_FALSE(PrefIsDirty(PREF_LOCATION_CHAR));
        // 40 s is longer than the longest delay of 30 s, so a timer left running would show up as
        // a second send.
        Advance(40000);
        EXPECT_EQ(1u, CharCliGetStandIn().prefSends) << "nothing more to write";
    }
}

//===========================================================================
// The chat filter level: the regional territories always filter most; else flags 2
// (strict) and 3 (off).
//===========================================================================
TEST_F(PrefTableTest, ChatFilterLevel) {
    struct Case {
        unsigned territory, strict, off, level;
    };
    // Strict wins when both flags are set, giving 2. Territory 4 still follows the flags, while 5
    // and 6 give 3 whatever the flags say.
    const Case cases[] = {
        { 0, 0, 0, 1 }, { 0, 1, 0, 2 }, { 0, 0, 1, 0 }, { 0, 1, 1, 2 }, { 4, 0, 1, 0 },
        { 5, 0, 1, 3 }, { 6, 1, 0, 3 }, { 6, 0, 0, 3 },
    };
    // The territory is a global outside the preferences, so it is saved here and put back at the
    // end.
    const unsigned saved = g_netCliAccount.accountTerritory;
    for (const Case & c : cases) {
        g_netCliAccount.accountTerritory = c.territory;
        PrefSetFlag(PREF_FLAG_CHAT_FILTER_STRICT, c.strict);
        PrefSetFlag(PREF_FLAG_CHAT_FILTER_OFF, c.off);
        EXPECT_EQ(c.level, PrefGetChatFilterLevel()) << c.territory << " " << c.strict << c.off;
    }
    // The last row left territory 6, under which the level would read 3 whatever is set.
    g_netCliAccount.accountTerritory = 0;
    // Stops at 2: in the rows above, level 3 comes from the territory and not from the flags.
    for (unsigned level = 0; level < 3; ++level) {
        PrefSetChatFilterLevel(level);
        EXPECT_EQ(level, PrefGetChatFilterLevel());
    }
    // The loop ended at level 2, with strict set and off clear. Going to level 0 therefore changes
    // both flags, and strict is announced first.
    Messages().clear();
    PrefSetChatFilterLevel(0);
    const std::vector<Message> changed = {
        { UI_MSG_PREF_FLAG_CHANGED, PREF_FLAG_CHAT_FILTER_STRICT, 0 },
        { UI_MSG_PREF_FLAG_CHANGED, PREF_FLAG_CHAT_FILTER_OFF, 1 },
    };
    EXPECT_EQ(changed, Messages()) << "each flag that changes is broadcast";
    g_netCliAccount.accountTerritory = saved;
}

//===========================================================================
// Placements
//===========================================================================
TEST_F(PrefTableTest, WindowRecordsAndFramePlacements) {
    struct Case {
        uint32_t record, placement;
    };
    // One row for each bit, so that a swapped pair shows, then 0x3E, which is the five bits
    // together.
    const Case cases[] = {
        { 0x02, FRAME_PLACE_FORM }, { 0x04, FRAME_PLACE_LEFT }, { 0x08, FRAME_PLACE_TOP },
        { 0x10, FRAME_PLACE_RIGHT }, { 0x20, FRAME_PLACE_BOTTOM },
        { 0x3E, FRAME_PLACE_FORM | FRAME_PLACE_LEFT | FRAME_PLACE_TOP | FRAME_PLACE_RIGHT | FRAME_PLACE_BOTTOM },
    };
    for (const Case & c : cases) {
        // The open bit is added to the input but not to the expected placement, so it must be
        // dropped on the way.
        const PrefWindow window = { c.record | PREF_WINDOW_OPEN, 1, 2, 3, 4 };
        FramePlacement placement;
        PrefWindowToPlacement(window, &placement);
        EXPECT_EQ(c.placement, placement.flags) << std::hex << c.record;
        // The placement orders the coordinates differently: a is x1, b is y2, c is x2 and d is y1.
        // Four different numbers make a mix-up visible.
        EXPECT_EQ(1.0f, placement.a);
        EXPECT_EQ(4.0f, placement.b);
        EXPECT_EQ(3.0f, placement.c);
        EXPECT_EQ(2.0f, placement.d);
        // Back: the record's open bit is the window's own, the rest the placement's.
        PrefSetWindowVisible(7, false);
        PrefWindow back;
        PrefWindowFromPlacement(7, placement, &back);
        // Window 7 is open by default and was closed just above, so the record comes back without
        // the open bit, although the one that made the placement had it.
        EXPECT_TRUE(Same(PrefWindow { c.record, 1, 2, 3, 4 }, back)) << std::hex << c.record;
    }
}

//===========================================================================
// Graphics detection
//===========================================================================
TEST_F(PrefTableTest, DetectGraphicsFromTheAdapterAndTheDevice) {
    struct Case {
        // Chooses the source: true asks the device's metrics, false the adapter's answers.
        bool     device;
        uint32_t caps, memory;
        int32_t  a, b;                // the device's two levels (the adapter counts 1 and 1)
        PrefGraphics expected;        // advanced, post, reflections, shadows, terrain, texture
    };
    const uint32_t MB = 1 << 20;
    // The two device rows with 128 MB differ in their levels alone: 2 and 3 turn the advanced
    // shaders on and give reflections 3, while 1 and 1 leave them off with reflections 2.
    const Case cases[] = {
        { false, 0, 0, 0, 0, { 0, 0, 0, 1, 1, 2 } },
        { false, 0x100, 32 * MB, 0, 0, { 0, 0, 2, 1, 2, 0 } },
        { false, 0x808100, 64 * MB, 0, 0, { 0, 1, 2, 2, 3, 0 } },
        // Megabytes round to nearest: 8.5 MB less a byte is 8, 8.5 MB is 9.
        { false, 0x100, 8 * MB + MB / 2 - 1, 0, 0, { 0, 0, 0, 1, 1, 2 } },
        { false, 0x100, 8 * MB + MB / 2, 0, 0, { 0, 0, 0, 1, 1, 1 } },
        { false, 0x100, 16 * MB, 0, 0, { 0, 0, 0, 1, 2, 1 } },
        { true, 0x808100, 128 * MB, 2, 3, { 1, 1, 3, 2, 3, 0 } },
        { true, 0x808100, 128 * MB, 1, 1, { 0, 1, 2, 2, 3, 0 } },
        { true, 0x100, 64 * MB, 0, 0, { 0, 0, 1, 1, 1, 0 } },
        { true, 0x8100, 33 * MB, 0, 1, { 0, 0, 2, 2, 3, 0 } },
    };
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    // The metrics below are reported for the windowed mode, so the device has to be in that mode.
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    // PrefDetectGraphics is given no device, so the one under test is made the default.
    GrDeviceSetDefault(device);
    // The driver files its metrics under the device's id, which has to be looked up from the
    // handle.
    const uint32_t deviceId = GrIdFromHandle((HHandle)device, HANDLE_KEY_GR_DEVICE, DDI_TYPE_DEVICE)->GetId();
    for (const Case & c : cases) {
        if (c.device) {
            m_driver.ReportMetric(deviceId, GR_MODE_WINDOWED, GR_METRIC_CAPS, c.caps);
            m_driver.ReportMetric(deviceId, GR_MODE_WINDOWED, GR_METRIC_VIDEO_MEMORY, c.memory);
            m_driver.ReportMetric(deviceId, GR_MODE_WINDOWED, GR_METRIC_COMPAT_CLASS, (uint32_t)c.a);
            m_driver.ReportMetric(deviceId, GR_MODE_WINDOWED, GR_METRIC_COMPAT_SUBCLASS, (uint32_t)c.b);
        }
        else {
            m_driver.adapterFlags = c.caps;
            m_driver.videoMemory = c.memory;
        }
        PrefGraphics got;
        PrefDetectGraphics(c.device, &got);
        const PrefGraphics & e = c.expected;
        // Comparing the six levels as one list makes a failure print them all. Both lists must
        // name the fields in the same order.
        EXPECT_EQ(std::vector<int32_t>({ e.advancedShaders, e.postProcess, e.reflections, e.shadowQuality,
                      e.terrainQuality, e.textureLod }),
                  std::vector<int32_t>({ got.advancedShaders, got.postProcess, got.reflections, got.shadowQuality,
                      got.terrainQuality, got.textureLod }))
            << (c.device ? "device" : "adapter") << " caps " << std::hex << c.caps << std::dec << " memory "
            << c.memory << " levels " << c.a << " " << c.b;
    }
    // The fixture's device becomes the default again before this one is destroyed, so the default
    // does not refer to a destroyed device.
    GrDeviceSetDefault(m_sys.m_device);
    GrDeviceDestroy(device);
    m_driver.adapterFlags = 0;
    m_driver.videoMemory = 0;
}

} // namespace
