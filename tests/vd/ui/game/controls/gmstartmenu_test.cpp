// The start menu: which items a map and the player's state show and allow, and so which
// hotkeys pass; where the list opens by the button's quarter of the screen; a press and
// release that only opens; choosing by dragging from the button; the items' widths; the
// desktop icons' anchors and their stored placement; an icon dropped on the button.
#include <gtest/gtest.h>
#include "gmctltest.h"
#include <cmath>
#include "engine/controls/ctlbtn.h"
#include "support/loglines.h"
#include "vd/party/partytest.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/controls/gmstartmenu.h"
#include "vd/ui/game/gmview.h"

namespace gmstartmenutest {

using namespace gmctltest;

const uint32_t KEY_OBSERVE = 194;
const uint32_t KEY_PARTY   = 191;
const uint32_t KEY_EXIT    = 135;
const uint32_t KEY_OPTIONS = 141;
const uint32_t OS_KEY_FOR_EXIT = 40;
const uint32_t PARENT_CODE = 0x7100;

class GmViewUiStartMenuTest : public GmViewUiControlTest {
protected:
    void SetUp () override {
        GmViewUiControlTest::SetUp();
        FrameKeyGetRemapTable(FRAME_KEYS, m_keys);
    }
    void TearDown () override {
        FrameKeySetRemapTable(FRAME_KEYS, m_keys);
        PartyCliGetContext().m_partyClient = nullptr;
        GmViewUiControlTest::TearDown();
    }
    static void SetState (uint32_t map, bool observer) {
        missiontest::Context().map = map;
        uint32_t & flags = missiontest::Context().playerFlags;
        flags = observer ? flags | MISSION_PLAYER_OBSERVER : flags & ~MISSION_PLAYER_OBSERVER;
    }
    // The start button at a point of the parent (its lower-left corner), laid out.
    FrameId Button (const FramePointF & at) {
        const FrameId button = FrameCreate(m_parent, 0, GM_VIEW_CHILD_START_MENU, GmStartMenuBarProc, nullptr,
            L"StartMenuBar");
        FrameSetRect(button, at, { 84, 21 });
        Turn();
        return button;
    }
    static FrameId List (FrameId button) {
        return FrameGetChild(button, GM_START_MENU_CHILD_LIST);
    }

    uint32_t m_keys[FRAME_KEYS] = {};
};

// Observing, in an outpost and on a game map: the observe items and the party items, and
// whether their shared hotkeys pass through the view or are ignored.
TEST_F(GmViewUiStartMenuTest, ItemsAndHotkeysByMapObserverAndParty) {
    static const struct Case {
        const char * what;
        uint32_t     map;
        bool         observer, party;
        bool         observeShown, observeEnabled, stopShown;
        bool         observeKeyIgnored, partyKeyIgnored;
    } s_cases[] = {
        { "observing on a game map",   MISSION_CLI_MAP_GAME,    true,  false, false, false, true,  false, false },
        { "outpost",                   MISSION_CLI_MAP_OUTPOST, false, false, true,  true,  false, false, true  },
        { "outpost in a party",        MISSION_CLI_MAP_OUTPOST, false, true,  true,  true,  false, false, false },
        { "game map",                  MISSION_CLI_MAP_GAME,    false, false, true,  false, false, true,  false },
    };
    for (const Case & c : s_cases) {
        SetState(c.map, c.observer);
        if (c.party)
            partytest::SetOwnParty(77);
        else
            PartyCliGetContext().m_partyClient = nullptr;
        EXPECT_EQ(c.observeShown, GmStartMenuIsItemShown(START_MENU_OBSERVE)) << c.what;
        EXPECT_EQ(c.observeEnabled, GmStartMenuIsItemEnabled(START_MENU_OBSERVE)) << c.what;
        EXPECT_EQ(c.stopShown, GmStartMenuIsItemShown(START_MENU_STOP_OBSERVE)) << c.what;
        EXPECT_EQ(c.observeKeyIgnored, GmStartMenuIsKeyFiltered(KEY_OBSERVE)) << c.what;
        EXPECT_EQ(c.partyKeyIgnored, GmStartMenuIsKeyFiltered(KEY_PARTY)) << c.what;
        EXPECT_FALSE(GmStartMenuIsKeyFiltered(GM_KEY_FOLLOW)) << c.what << ": a key of no item";
    }
    // A shared key walks its items in item order.
    unsigned n = 0;
    EXPECT_EQ(START_MENU_OBSERVE, GmStartMenuFindItemForKey(KEY_OBSERVE, &n));
    EXPECT_EQ(START_MENU_STOP_OBSERVE, GmStartMenuFindItemForKey(KEY_OBSERVE, &n));
    EXPECT_EQ(START_MENU_ITEM_NONE, GmStartMenuFindItemForKey(KEY_OBSERVE, &n));
    EXPECT_EQ(2u, n);
    SetState(MISSION_CLI_MAP_NONE, false);
}

// A map id that names no row of the map table (none entered yet): an item whose rule
// reads the row is unavailable, logged, and its key ignored; the others are not held back.
TEST_F(GmViewUiStartMenuTest, ItemsThatReadAMissingMapRowAreUnavailable) {
    const uint32_t KEY_MAP_WINDOW = 182;
    CLogLines log;
    missiontest::Context().mapId = MISSIONS;
    static const struct Case {
        uint32_t map;
        uint32_t item;
        bool     available;
    } s_cases[] = {
        { MISSION_CLI_MAP_OUTPOST, START_MENU_MAP,       false },   // the map's type
        { MISSION_CLI_MAP_OUTPOST, START_MENU_INVENTORY, true  },   // its kind only on a game map
        { MISSION_CLI_MAP_GAME,    START_MENU_INVENTORY, false },
        { MISSION_CLI_MAP_GAME,    START_MENU_SCORES,    false },   // its flags on a game map
        { MISSION_CLI_MAP_GAME,    START_MENU_EXIT,      true  },
        { MISSION_CLI_MAP_GAME,    START_MENU_PARTY,     true  },
    };
    for (const Case & c : s_cases) {
        SetState(c.map, false);
        EXPECT_EQ(c.available, GmStartMenuIsItemAvailable(c.item)) << "map " << c.map << ", item " << c.item;
    }
    EXPECT_TRUE(GmStartMenuIsKeyFiltered(KEY_MAP_WINDOW));
    EXPECT_TRUE(GmStartMenuGetItemText(START_MENU_SKILLS));
    EXPECT_TRUE(log.Saw(L"has no row"));
    SetState(MISSION_CLI_MAP_NONE, false);
}

// The list opens toward the screen's middle from each quarter, its wide border next to
// the button; a centre exactly in the middle counts as left and lower.
TEST(GmStartMenu, ListOpeningAndBorderByTheButtonsQuarter) {
    const FrameSizeF screen = { 1000, 800 }, button = { 84, 21 }, list = { 200, 300 };
    static const struct Case {
        FramePointF centre;
        FramePointF origin;
        FrameRectF  border;
    } s_cases[] = {
        { { 900, 100 }, { 84 - 200, 21 - 15 }, { 10, 24, 4, 10 } },     // lower right: upward, right-aligned
        { { 100, 100 }, { 0, 21 - 15 },        { 4, 24, 10, 10 } },     // lower left
        { { 900, 700 }, { 84 - 200, 15 - 300 }, { 10, 10, 4, 24 } },    // upper right: downward
        { { 100, 700 }, { 0, 15 - 300 },       { 4, 10, 10, 24 } },
        { { 500, 400 }, { 0, 21 - 15 },        { 4, 24, 10, 10 } },     // the middle
    };
    for (const Case & c : s_cases) {
        const FramePointF origin = GmStartMenuListOrigin(c.centre, screen, button, list);
        EXPECT_EQ(c.origin.x, origin.x) << c.centre.x << "," << c.centre.y;
        EXPECT_EQ(c.origin.y, origin.y) << c.centre.x << "," << c.centre.y;
        const FrameRectF border = GmStartMenuListBorder(c.centre, screen);
        EXPECT_EQ(c.border.x0, border.x0) << c.centre.x << "," << c.centre.y;
        EXPECT_EQ(c.border.y0, border.y0) << c.centre.x << "," << c.centre.y;
        EXPECT_EQ(c.border.x1, border.x1) << c.centre.x << "," << c.centre.y;
        EXPECT_EQ(c.border.y1, border.y1) << c.centre.x << "," << c.centre.y;
    }
}

// A press and release on the button opens the list and leaves it open, choosing nothing;
// the next press closes it and the button is no longer checked. In the lower-right
// quarter the list opens upward, right-aligned, with the border {10, 24, 4, 10}.
TEST_F(GmViewUiStartMenuTest, PressAndReleaseOpensTheListUpwardFromTheLowerRight) {
    SetState(MISSION_CLI_MAP_OUTPOST, false);
    const FrameId button = Button({ m_root.w - 94, 10 });
    Press(Centre(button));
    Release(Centre(button));
    const FrameId list = List(button);
    ASSERT_TRUE(list);
    EXPECT_TRUE(Heard(GM_START_MENU_NOTIFY_CHOSEN).empty());
    FramePointF at;
    FrameSizeF size;
    FrameGetRects(list, &at, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(84 - size.w, at.x);
    EXPECT_FLOAT_EQ(21 - 15, at.y);
    EXPECT_GE(size.w, 180);
    FrameRectF border;
    FrameGetInsets(&border, list);
    EXPECT_EQ(10, border.x0);
    EXPECT_EQ(24, border.y0);
    EXPECT_EQ(4, border.x1);
    EXPECT_EQ(10, border.y1);

    Press(Centre(button));
    Release(Centre(button));
    EXPECT_FALSE(List(button));
    uint32_t checked = 1;
    FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(0u, checked);
    EXPECT_TRUE(Heard(GM_START_MENU_NOTIFY_CHOSEN).empty());
    SetState(MISSION_CLI_MAP_NONE, false);
}

// An item without a bound key is 24 + its label + 4 wide; one with a key has the key's
// name. A drag from the button released over an enabled item chooses it and closes the
// list; over a disabled one (observing on a game map is not offered in it) the list stays.
TEST_F(GmViewUiStartMenuTest, ItemWidthsAndChoosingByDraggingFromTheButton) {
    SetState(MISSION_CLI_MAP_GAME, false);
    uint32_t keys[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, keys);
    for (uint32_t & key : keys)
        if (key == KEY_OPTIONS || key == KEY_EXIT)
            key = 0;
    keys[OS_KEY_FOR_EXIT] = KEY_EXIT;
    FrameKeySetRemapTable(FRAME_KEYS, keys);

    const FrameId button = Button({ 10, 10 });
    Press(Centre(button));
    Release(Centre(button));
    const FrameId list = List(button);
    ASSERT_TRUE(list);
    Turn();
    const FrameId options = FrameGetChild(list, START_MENU_OPTIONS), exitItem = FrameGetChild(list, START_MENU_EXIT);
    ASSERT_TRUE(options && exitItem);
    EXPECT_FALSE(FrameGetChild(options, GM_START_MENU_ITEM_CHILD_KEY));
    FrameSizeF item = { 0, 0 }, label = { 0, 0 }, key = { 0, 0 };
    FrameMeasure(options, &item, { 0, 0 });
    FrameMeasure(FrameGetChild(options, GM_START_MENU_ITEM_CHILD_LABEL), &label, { 0, 0 });
    EXPECT_FLOAT_EQ(24 + label.w + 4, item.w);
    EXPECT_FLOAT_EQ(24, item.h);
    const FrameId keyName = FrameGetChild(exitItem, GM_START_MENU_ITEM_CHILD_KEY);
    ASSERT_TRUE(keyName);
    FrameMeasure(exitItem, &item, { 0, 0 });
    FrameMeasure(FrameGetChild(exitItem, GM_START_MENU_ITEM_CHILD_LABEL), &label, { 0, 0 });
    FrameMeasure(keyName, &key, { 0, 0 });
    EXPECT_FLOAT_EQ(24 + label.w + 4 + (key.w <= 26 ? 30 : key.w + 8), item.w);
    EXPECT_FALSE(FrameGetChild(list, START_MENU_STOP_OBSERVE)) << "not observing";
    ASSERT_TRUE(FrameGetChild(list, START_MENU_OBSERVE)) << "shown, though not enabled here";
    Press(Centre(button));      // closed again
    ASSERT_FALSE(List(button));
    Release(Centre(button));

    // Down on the button opens; dragged onto the disabled item and let go, nothing.
    Press(Centre(button));
    ASSERT_TRUE(List(button));
    Turn();
    const FramePointF observe = Centre(FrameGetChild(List(button), START_MENU_OBSERVE));
    MoveTo(observe, 1);
    Release(observe);
    EXPECT_TRUE(List(button)) << "a disabled item leaves the list open";
    EXPECT_TRUE(Heard(GM_START_MENU_NOTIFY_CHOSEN).empty());
    Press(Centre(button));
    Release(Centre(button));
    ASSERT_FALSE(List(button));

    Press(Centre(button));
    Turn();
    const FramePointF choose = Centre(FrameGetChild(List(button), START_MENU_OPTIONS));
    MoveTo(choose, 1);
    Release(choose);
    EXPECT_FALSE(List(button));
    EXPECT_EQ(std::vector<uintptr_t> { START_MENU_OPTIONS }, Heard(GM_START_MENU_NOTIFY_CHOSEN));
    SetState(MISSION_CLI_MAP_NONE, false);
}

// A click on an item of the open list (the World Map here) chooses it: the list closes
// under the mouse, and the item hears the mouse leave while it is torn down.
TEST_F(GmViewUiStartMenuTest, AClickOnAnItemChoosesItAndClosesTheList) {
    SetState(MISSION_CLI_MAP_GAME, false);
    const FrameId button = Button({ 10, 10 });
    Press(Centre(button));
    Release(Centre(button));
    ASSERT_TRUE(List(button));
    Turn();
    const FrameId item = FrameGetChild(List(button), START_MENU_WORLD_MAP);
    ASSERT_TRUE(item);
    const FramePointF at = Centre(item);
    MoveTo(at);
    ASSERT_TRUE(FrameIsMouseOver(item) || FrameIsMouseOver(FrameGetChild(item, GM_START_MENU_ITEM_CHILD_ICON)));
    Press(at);
    Release(at);
    EXPECT_FALSE(List(button));
    EXPECT_EQ(std::vector<uintptr_t> { START_MENU_WORLD_MAP }, Heard(GM_START_MENU_NOTIFY_CHOSEN));
    SetState(MISSION_CLI_MAP_NONE, false);
}

// A 24-wide icon dropped at x 10 of a 1000-wide parent keeps to the left edge, at x 960 to
// the right one, at the middle to neither; the same vertically.
TEST(GmStartMenu, IconAnchorsByTheNearestEdgeOrTheCentre) {
    const FrameSizeF icon = { 24, 24 }, parent = { 1000, 700 };
    static const struct Case {
        FramePointF at;
        uint32_t    anchors;
    } s_cases[] = {
        { { 10, 10 },   FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM },
        { { 960, 10 },  FRAME_PLACE_RIGHT | FRAME_PLACE_BOTTOM },
        { { 488, 338 }, 0 },
        { { 10, 670 },  FRAME_PLACE_LEFT | FRAME_PLACE_TOP },
        { { 488, 10 },  FRAME_PLACE_BOTTOM },
        { { 488, 676 }, FRAME_PLACE_TOP },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(c.anchors, GmStartMenuIconAnchors(c.at, icon, parent)) << c.at.x << "," << c.at.y;
    // Stored and read back: the preference's bits against the frame's.
    for (uint32_t anchors : { 0u, 0x2u, 0x8u, 0x4u, 0x10u, 0x2u | 0x10u, 0x8u | 0x4u })
        EXPECT_EQ(anchors, GmStartMenuPrefToPlacement(GmStartMenuPlacementToPref(anchors))) << anchors;
    EXPECT_EQ(FRAME_PLACE_FORM, GmStartMenuPrefToPlacement(3));
}

// Placed, an icon's placement is stored in its item's window preference and comes back
// with the icon; removed, the preference says so (flags 3, zeros) and no icon is placed.
TEST_F(GmViewUiStartMenuTest, DesktopIconsStoreTheirPlacement) {
    const uint32_t item = START_MENU_INVENTORY, pref = GmStartMenuGetWindowPref(item);
    const uint32_t code = GM_VIEW_CHILD_START_ICON_FIRST + item;
    const FrameId parent = FrameCreate(m_parent, 0, PARENT_CODE, RecorderProc, nullptr, nullptr);
    FrameSetRect(parent, { 0, 0 }, { 1000, 700 });
    Turn();
    EXPECT_FALSE(GmStartMenuIsIconPlaced(item)) << "a fresh preference has no icon";

    static const struct Case {
        FramePointF at;
        uint32_t    prefFlags;
    } s_cases[] = {
        { { 10, 300 },  0x1 | 0x4 },
        { { 960, 10 },  0x1 | 0x10 | 0x20 },
        { { 488, 338 }, 0x1 },
    };
    for (const Case & c : s_cases) {
        const FrameId icon = GmStartMenuPlaceIcon(item, parent, code, c.at);
        ASSERT_EQ(icon, FrameGetChild(parent, code));
        PrefWindow stored;
        PrefGetWindow(pref, &stored);
        EXPECT_EQ(c.prefFlags, stored.flags) << c.at.x << "," << c.at.y;
        EXPECT_TRUE(GmStartMenuIsIconPlaced(item));
        Turn();
        const FramePointF placedAt = Centre(icon);
        FramePlacement placed;
        FrameGetPlacement(icon, &placed);

        const FrameId again = GmStartMenuCreateIcon(item, parent, code);
        EXPECT_FALSE(FrameIsValid(icon)) << "the old icon makes way";
        FramePlacement restored;
        FrameGetPlacement(again, &restored);
        EXPECT_EQ(placed.flags, restored.flags);
        EXPECT_EQ(placed.a, restored.a);
        EXPECT_EQ(placed.b, restored.b);
        EXPECT_EQ(placed.c, restored.c);
        EXPECT_EQ(placed.d, restored.d);
        Turn();
        EXPECT_FLOAT_EQ(placedAt.x, Centre(again).x);
        EXPECT_FLOAT_EQ(placedAt.y, Centre(again).y);
    }

    // A stored place no screen holds (the archive's or the account's) is logged and the
    // form places the icon; storing another over it is a change like any other.
    CLogLines log;
    for (float bad : { NAN, 1e9f }) {
        PrefSetWindow(pref, { 0x1 | 0x4, bad, 10, 0, 0 });
        const FrameId icon = GmStartMenuCreateIcon(item, parent, code);
        FramePlacement placed;
        FrameGetPlacement(icon, &placed);
        EXPECT_EQ(FRAME_PLACE_FORM, placed.flags) << bad;
        EXPECT_EQ(0, placed.a) << bad;
    }
    EXPECT_TRUE(log.Saw(L"no place on a screen"));

    GmStartMenuRemoveIcon(item, parent, code);
    EXPECT_FALSE(FrameGetChild(parent, code));
    PrefWindow removed;
    PrefGetWindow(pref, &removed);
    EXPECT_EQ(3u, removed.flags);
    EXPECT_EQ(0, removed.x1 + removed.y1 + removed.x2 + removed.y2);
    EXPECT_FALSE(GmStartMenuIsIconPlaced(item));
    PrefResetWindow(pref);
    FrameDestroy(parent);
}

// A desktop icon dragged onto the start button asks to be removed; dragged elsewhere on
// the view it reports the point it was dropped at.
TEST_F(GmViewUiStartMenuTest, AnIconDroppedOnTheButtonAsksToBeRemoved) {
    const uint32_t item = START_MENU_QUESTS, pref = GmStartMenuGetWindowPref(item);
    const FrameId button = Button({ m_root.w - 94, 10 });
    const FrameId icon = GmStartMenuPlaceIcon(item, m_parent, GM_VIEW_CHILD_START_ICON_FIRST + item, { 300, 300 });
    Turn();
    const FramePointF from = Centre(icon);
    Press(from);
    MoveTo({ from.x + 10, from.y + 10 }, 1);
    MoveTo(Centre(button), 1);
    Release(Centre(button));
    EXPECT_EQ(std::vector<uintptr_t> { 0 }, Heard(GM_START_MENU_ICON_NOTIFY_REMOVE));
    EXPECT_FALSE(List(button)) << "the drop opened nothing";
    PrefResetWindow(pref);
}

} // namespace gmstartmenutest
