// The game view's floating dialogs and HUD windows on the interface's fixture: opening,
// raising and rebuilding a dialog with its labels; the dialogs reopened when the view is
// built; placements kept across views, and window preferences the view cannot use
// falling back to the form's; the movable HUD windows and the customisation record; the
// HUD lists by mode; the start-menu items' actions; closing every dialog.
#include "gmviewtest.h"
#include "base/rtl/log.h"
#include "vd/party/partytest.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "support/charplayers.h"

namespace gmviewtest {
namespace {

const uint32_t HUD_KEY_Q = OS_KEY_A + ('Q' - 'A');

FrameId Dialog (FrameId view, uint32_t row) {
    return FrameGetChild(view, GM_VIEW_DIALOG_CHILD_BASE + row);
}

bool SamePlacement (const FramePlacement & a, const FramePlacement & b) {
    return a.flags == b.flags && a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

// A dialog that refuses to close.
uint32_t HudRefusingProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CLOSE_QUERY) {
        *(uint32_t *)result = 1;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiHudTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        ResetWindows();
        // A map the constant tables know, of no particular type: the start menu's items
        // and the shell read its row.
        ConstMissionStandIn(GM_TEST_MAP, ConstMissionEmptyRow());
        missiontest::Context().mapId = GM_TEST_MAP;
        FrameKeyGetRemapTable(FRAME_KEYS, m_keys);
    }
    void TearDown () override {
        FrameKeySetRemapTable(FRAME_KEYS, m_keys);
        ResetWindows();
        GmViewUiTest::TearDown();
    }
    // Every window preference back to its default: the dialogs' open states would
    // otherwise reopen them in the next view.
    static void ResetWindows () {
        for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref)
            PrefResetWindow(pref);
    }
    void Bind (uint32_t osKey, uint32_t keyCommand) {
        uint32_t table[FRAME_KEYS];
        FrameKeyGetRemapTable(FRAME_KEYS, table);
        table[osKey] = keyCommand;
        FrameKeySetRemapTable(FRAME_KEYS, table);
    }
    static FramePlacement Stored (unsigned pref) {
        PrefWindow window;
        PrefGetWindow(pref, &window);
        FramePlacement placement;
        PrefWindowToPlacement(window, &placement);
        return placement;
    }
    void Moved (FrameId frame) {
        FrameId moved = frame;
        Broadcast(UI_MSG_DIALOG_MOVING, &moved);
    }

    uint32_t m_keys[FRAME_KEYS] = {};
};

//===========================================================================
// Dialogs
//===========================================================================
// A dialog opens as the view's child row + 18 under the dialog class, its title and the
// name of the key bound to its command; opened again it is the same frame unless create
// data rebuilds it. An untitled row stays untitled, a row without a command has no
// hotkey label. A dialog whose code has a hide reason is created hidden.
TEST_F(GmViewUiHudTest, DialogsOpenOnceComeForwardOrRebuildAndCarryTheirLabels) {
    Bind(HUD_KEY_Q, GM_KEY_ATTRIBUTES);
    Enter(GameMap("flat.map"));
    const FrameId view = View();
    const FrameId attributes = GmViewShowDialog(view, DLG_ATTRIBUTES, true, nullptr);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(GM_VIEW_DIALOG_CHILD_BASE + DLG_ATTRIBUTES, FrameGetChildCode(attributes));
    EXPECT_TRUE(FrameHasClass(attributes, UiCtlDlgProc));
    EXPECT_TRUE(Until([&] { return std::wstring(FrameGetHotkeyText(attributes)) == L"Q"; }));
    EXPECT_EQ(PREF_WINDOW_OPEN, PrefGetWindowVisible(54) & PREF_WINDOW_OPEN);

    EXPECT_EQ(attributes, GmViewShowDialog(view, DLG_ATTRIBUTES, true, nullptr));
    uint32_t createData = 7;
    const FrameId rebuilt = GmViewShowDialog(view, DLG_ATTRIBUTES, true, &createData);
    EXPECT_TRUE(rebuilt);
    EXPECT_FALSE(FrameIsValid(attributes));
    EXPECT_EQ(rebuilt, Dialog(view, DLG_ATTRIBUTES));

    // The deck builder's row has no title and a command no key is bound to (the inventory,
    // untitled in its row too, titles itself).
    const FrameId deckBuilder = GmViewShowDialog(view, DLG_DECK_BUILDER, true, nullptr);
    const FrameId announcement = GmViewShowDialog(view, DLG_ANNOUNCEMENT, true, nullptr);
    for (int i = 0; i < 3; ++i)
        Turn();
    EXPECT_STREQ(L"", FrameGetTitleText(deckBuilder));
    EXPECT_STREQ(L"", FrameGetHotkeyText(deckBuilder)) << "its command has no key bound";
    EXPECT_STREQ(L"", FrameGetHotkeyText(announcement)) << "the row has no command";

    GmViewSetHide(view, GM_VIEW_DIALOG_CHILD_BASE + DLG_FRIENDS, false, GM_VIEW_HIDE_PLAYER);
    const FrameId friends = GmViewShowDialog(view, DLG_FRIENDS, true, nullptr);
    EXPECT_FALSE(FrameIsShown(friends));
    GmViewSetHide(view, GM_VIEW_DIALOG_CHILD_BASE + DLG_FRIENDS, true, GM_VIEW_HIDE_PLAYER);
    EXPECT_TRUE(FrameIsShown(friends));

    EXPECT_EQ(0u, GmViewShowDialog(view, DLG_ATTRIBUTES, false, nullptr));
    EXPECT_FALSE(Dialog(view, DLG_ATTRIBUTES));
    EXPECT_EQ(0u, PrefGetWindowVisible(54) & PREF_WINDOW_OPEN);
    GmViewToggleDialog(view, DLG_QUEST, nullptr);
    EXPECT_TRUE(Dialog(view, DLG_QUEST));
    GmViewToggleDialog(view, DLG_QUEST, nullptr);
    EXPECT_FALSE(Dialog(view, DLG_QUEST));
}

// At build the rows remembered open come back: those with a start-menu item whose item
// is available, and the party minions (remember bits 3) though it has none. The
// auxiliary bag (remember bit 0 clear), a commander (no item, bit 1 clear) and the dye
// window (nothing remembered) do not, whatever their preferences say.
TEST_F(GmViewUiHudTest, RememberedDialogsReopenWhenTheViewIsBuilt) {
    for (unsigned pref : { 64u, 93u, 65u, 51u, 57u })
        PrefSetWindowVisible(pref, true);
    Enter(GameMap("flat.map"));
    static const struct { uint32_t row; bool open; } s_rows[] = {
        { DLG_INV_AGGREGATE, true }, { DLG_PARTY_MINIONS, true }, { DLG_INV_AUXILIARY, false },
        { DLG_AGENT_COMMANDER_FIRST, false }, { DLG_DYE, false },
    };
    for (const auto & r : s_rows)
        EXPECT_EQ(r.open, Dialog(View(), r.row) != 0) << "row " << r.row;
}

// A dialog moved or resized keeps its placement in its window preference (the
// merchant's in 92, the party window's in 72) and has it again in the next view.
TEST_F(GmViewUiHudTest, PlacementsAreKeptAcrossViews) {
    Enter(GameMap("flat.map"));
    const FramePlacement placed = { FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM, 100, 120, 400, 420 };
    FrameSetPlacement(GmViewShowDialog(View(), DLG_ATTRIBUTES, true, nullptr), placed);
    Moved(Dialog(View(), DLG_ATTRIBUTES));
    EXPECT_TRUE(SamePlacement(placed, Stored(54)));

    const FramePlacement vendor = { FRAME_PLACE_RIGHT | FRAME_PLACE_TOP, 30, 40, 330, 440 };
    FrameSetPlacement(GmViewShowDialog(View(), DLG_VENDOR, true, nullptr), vendor);
    Moved(Dialog(View(), DLG_VENDOR));
    EXPECT_TRUE(SamePlacement(vendor, Stored(92)));
    const FrameId party = FrameCreate(View(), 0, GM_VIEW_CHILD_PARTY, FrameDefProc, nullptr, nullptr);
    const FramePlacement partyPlaced = { FRAME_PLACE_LEFT | FRAME_PLACE_TOP, 10, 20, 210, 320 };
    FrameSetPlacement(party, partyPlaced);
    Moved(party);
    EXPECT_TRUE(SamePlacement(partyPlaced, Stored(72)));
    // A frame that is not the view's dialog changes nothing.
    const FrameId stray = FrameCreate(Root(), 0, GM_VIEW_DIALOG_CHILD_BASE + DLG_QUEST, FrameDefProc, nullptr, nullptr);
    FrameSetPlacement(stray, placed);
    Moved(stray);
    EXPECT_FALSE(SamePlacement(placed, Stored(79)));
    FrameDestroy(stray);

    Broadcast(UI_MSG_MAP_LEFT, nullptr);
    ASSERT_FALSE(View());
    Enter(GameMap("flat.map"));
    const FrameId again = Dialog(View(), DLG_ATTRIBUTES);
    ASSERT_TRUE(again) << "reopened as it was left open";
    FramePlacement now;
    FrameGetPlacement(again, &now);
    EXPECT_TRUE(SamePlacement(placed, now));
}

// Window preferences come from the archive and the account block: a value that is not
// finite, or one that puts the window off the screen, is logged and the form places the
// window; a sound one is applied.
TEST_F(GmViewUiHudTest, UnusableWindowPreferencesFallBackToTheFormAndAreLogged) {
    Enter(GameMap("flat.map"));
    const float nan = std::nanf(""), inf = INFINITY;
    const uint32_t anchored = PREF_WINDOW_OPEN | 0x4 | 0x20;       // left and lower edges
    static const struct { PrefWindow window; bool applied; } s_cases[] = {
        { { anchored, nan, 400, 300, 100 }, false },
        { { anchored, 100, 400, inf, 100 }, false },
        { { anchored, -1e30f, 400, -1e30f, 100 }, false },
        { { anchored, 5000, 5400, 5300, 5100 }, false },
        { { anchored, -9000, 400, -8000, 100 }, false },
        { { anchored, 100, 400, 300, 100 }, true },
    };
    for (const auto & c : s_cases) {
        PrefSetWindow(54, c.window);
        CLogLines log;
        const FrameId dialog = GmViewShowDialog(View(), DLG_ATTRIBUTES, true, nullptr);
        FramePlacement placement;
        FrameGetPlacement(dialog, &placement);
        EXPECT_EQ(!c.applied, (placement.flags & FRAME_PLACE_FORM) != 0) << c.window.x1 << " " << c.window.x2;
        EXPECT_EQ(!c.applied, log.Saw(L"Window preference 54")) << c.window.x1;
        GmViewShowDialog(View(), DLG_ATTRIBUTES, false, nullptr);
    }
    // A movable HUD window told of a bad record keeps the form's placement.
    CLogLines log;
    PrefSetWindow(4, { anchored, nan, nan, nan, nan });
    FramePlacement chat;
    FrameGetPlacement(FrameGetChild(View(), GM_VIEW_CHILD_CHAT), &chat);
    EXPECT_NE(0u, chat.flags & FRAME_PLACE_FORM);
    EXPECT_TRUE(log.Saw(L"Window preference 4"));
}

//===========================================================================
// The HUD
//===========================================================================
// A movable window follows its preference's open bit (hide reason 3), at build and
// when the preference changes; an always-shown one stays. The customisation page gets
// the playing set (26 entries) or the observer's (9).
TEST_F(GmViewUiHudTest, MovableWindowsFollowTheirPreferencesAndAlwaysShownOnesStay) {
    PrefSetWindowVisible(4, false);
    PrefSetWindowVisible(26, false);
    PrefSetWindowVisible(3, false);
    Enter(GameMap("flat.map"));
    const FrameId chat = FrameGetChild(View(), GM_VIEW_CHILD_CHAT);
    ASSERT_TRUE(chat);
    EXPECT_FALSE(FrameIsShown(chat));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(View(), GM_VIEW_CHILD_START_MENU)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(View(), GM_VIEW_CHILD_BUNDLE)));
    PrefSetWindowVisible(4, true);
    EXPECT_TRUE(FrameIsShown(chat));
    PrefSetWindowVisible(4, false);
    EXPECT_FALSE(FrameIsShown(chat));

    DlgCustomizeQuery query = {};
    Broadcast(UI_MSG_CUSTOMIZE_QUERY, &query);
    EXPECT_EQ(View(), query.parent);
    ASSERT_EQ(26u, query.count);
    EXPECT_EQ(11u, query.childCodes[0]);
    EXPECT_EQ(113u, query.childCodes[25]);
    EXPECT_EQ(34u, query.prefs[25]);
    EXPECT_EQ(DLG_CUSTOMIZE_NO_BOX, query.flags[20]) << "the start button";
    EXPECT_EQ(135u, query.firstOverlayCode);
    missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
    query = {};
    Broadcast(UI_MSG_CUSTOMIZE_QUERY, &query);
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;
    EXPECT_EQ(9u, query.count);
}

// Playing, the play HUD comes with the rest (the trade button hidden by its own logic,
// no performance panel without its switch, no observer panels); observing, the observer
// panels and the rest without the play HUD.
TEST_F(GmViewUiHudTest, TheHudListsFollowTheMode) {
    Enter(GameMap("flat.map"));
    for (uint32_t code : { 92u, 93u, 11u, 13u, 75u, 95u, 79u, 84u, 101u, 104u, 103u, 108u, 109u, 112u, 113u, 94u, 12u,
                           14u, 77u, 15u, 85u, 96u, 102u, 110u, 111u })
        EXPECT_TRUE(FrameGetChild(View(), code)) << code;
    for (uint32_t code : { 7u, 86u, 88u })
        EXPECT_FALSE(FrameGetChild(View(), code)) << code;
    EXPECT_FALSE(FrameIsShown(FrameGetChild(View(), GM_VIEW_CHILD_TRADE_BUTTON)));
    Broadcast(UI_MSG_MAP_LEFT, nullptr);

    missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
    Enter(GameMap("flat.map"));
    for (uint32_t code : { 86u, 88u, 94u, 12u, 14u, 77u, 15u, 85u, 96u, 102u, 110u, 111u })
        EXPECT_TRUE(FrameGetChild(View(), code)) << code;
    for (uint32_t code : { 92u, 11u, 101u, 108u, 112u, 113u, 76u })
        EXPECT_FALSE(FrameGetChild(View(), code)) << code;
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;
}

// The HUD windows with a place of their own (the panels and queues that cover the view
// are left out) each get a rectangle on the screen from the realm's forms, and none lies
// over another: a window the forms do not name sits in the lower-left corner as wide as
// it measures itself (the warm-up's bar, with its skill's name, across the whole screen
// over the energy bar's value), or shows at no size at all (the skill monitor); a named
// one may still lie under another (the damage rows under the compass).
TEST_F(GmViewUiHudTest, TheHudsPlacedWindowsLieApartOnTheScreen) {
    Enter(GameMap("flat.map"));
    Turn();
    static const struct { uint32_t code; const char * name; } s_windows[] = {
        { GM_VIEW_CHILD_BUNDLE, "bundle" },                     { GM_VIEW_CHILD_COMPASS, "compass" },
        { GM_VIEW_CHILD_DAMAGE_MONITOR, "damage monitor" },     { GM_VIEW_CHILD_CLOCK, "clock" },
        { GM_VIEW_CHILD_LEVEL_PROGRESS, "level progress" },     { GM_VIEW_CHILD_MISSION_PROGRESS, "mission progress" },
        { GM_VIEW_CHILD_MISSION_STATUS, "mission status" },     { GM_VIEW_CHILD_SKILL_BAR, "skill bar" },
        { GM_VIEW_CHILD_SKILL_MONITOR, "skill monitor" },       { GM_VIEW_CHILD_SKILL_WARMUP, "skill warm-up" },
        { GM_VIEW_CHILD_STAT_ENERGY, "energy bar" },            { GM_VIEW_CHILD_STAT_HEALTH, "health bar" },
        { GM_VIEW_CHILD_START_MENU, "start button" },           { GM_VIEW_CHILD_TARGET, "Target panel" },
        { GM_VIEW_CHILD_WEAPON_BAR, "weapon bar" },
    };
    FrameSizeF screen = {};
    FrameGetRootSize(&screen);
    std::vector<FrameRectF> rects;
    for (const auto & w : s_windows) {
        const FrameId frame = FrameGetChild(View(), w.code);
        ASSERT_TRUE(frame) << w.name;
        FramePointF position = {}, at = {};
        FrameSizeF size = {};
        FrameGetRects(frame, &position, &size, nullptr, nullptr);
        FrameMapPointBetween(&at, View(), position, 0);
        const FrameRectF r = { at.x, at.y, at.x + size.w, at.y + size.h };
        EXPECT_TRUE(size.w >= 8 && size.h >= 8) << w.name << ": " << size.w << " x " << size.h;
        EXPECT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= screen.w && r.y1 <= screen.h)
            << w.name << ": " << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1;
        rects.push_back(r);
    }
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            const FrameRectF & a = rects[i];
            const FrameRectF & b = rects[j];
            EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
                << s_windows[i].name << " (" << a.x0 << " " << a.y0 << " " << a.x1 << " " << a.y1 << ") lies over "
                << s_windows[j].name << " (" << b.x0 << " " << b.y0 << " " << b.x1 << " " << b.y1 << ")";
        }
}

// Start-menu items open their dialogs (a second time closes them), the world map, the
// options prompt (an observer's item), and ask the shell for the exit question; an item
// that is not available does nothing. In an outpost, in a party, not observing.
TEST_F(GmViewUiHudTest, StartMenuItemsDoWhatTheyName) {
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    partytest::SetOwnParty(7, { 11 });
    Enter(GameMap("flat.map"));
    static const struct { uint32_t item, row; } s_items[] = {
        { 0, DLG_INV_AGGREGATE }, { 1, DLG_ATTRIBUTES }, { 2, DLG_DECK_BUILDER }, { 4, DLG_FRIENDS },
        { 5, DLG_GUILD }, { 6, DLG_HELP_GUIDE }, { 7, DLG_INVENTORY }, { 9, DLG_MAP_WINDOW },
        { 10, DLG_OBSERVE_SELECT }, { 14, DLG_PARTY_SEARCH }, { 15, DLG_QUEST },
    };
    for (const auto & i : s_items) {
        GmViewActivateStartMenuItem(View(), i.item);
        EXPECT_TRUE(Dialog(View(), i.row)) << "item " << i.item;
        GmViewActivateStartMenuItem(View(), i.item);
        EXPECT_FALSE(Dialog(View(), i.row)) << "item " << i.item;
    }
    GmViewActivateStartMenuItem(View(), 11);
    EXPECT_FALSE(FrameGetChild(View(), GM_VIEW_CHILD_OPTIONS_PROMPT)) << "shown only to observers";
    missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
    GmViewActivateStartMenuItem(View(), 11);
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;
    EXPECT_TRUE(FrameGetChild(View(), GM_VIEW_CHILD_OPTIONS_PROMPT));
    // The world map opens on the world of the last map entered as a player (the realm's
    // map 12 lies on world 1, in region 3).
    missiontest::Context().ownMapId = 12;
    GmViewActivateStartMenuItem(View(), 8);
    EXPECT_TRUE(FrameGetChild(View(), GM_VIEW_CHILD_WORLD_MAP));
    GmMapWorldProbe world = {};
    EXPECT_TRUE(GmMapWorldProbeForTests(FrameGetChild(View(), GM_VIEW_CHILD_WORLD_MAP), &world));
    EXPECT_EQ(1u, world.world);
    missiontest::Context().ownMapId = MISSIONS;
    GmViewActivateStartMenuItem(View(), 3);
    EXPECT_TRUE(RootChild(UI_ROOT_CHILD_EXIT_QUESTION));
    PartyCliReset();
}

// Closing every dialog asks each but the trade dialog, and one may refuse; the chat
// window is told to end its edit line.
TEST_F(GmViewUiHudTest, ClosingAllLeavesTradeAndARefusingDialog) {
    Enter(GameMap("flat.map"));
    // The trade dialog opens as the trade client has it: invited by a player it knows.
    CharTestSetPlayer(5, L"Trader", 0);
    const uint32_t invited[2] = { 1, 5 };
    for (uint32_t row : { DLG_ATTRIBUTES, DLG_INVENTORY, DLG_TRADE, DLG_VOTE })
        GmViewShowDialog(View(), row, true, row == DLG_TRADE ? (void *)invited : nullptr);
    FrameCreate(View(), 0, GM_VIEW_DIALOG_CHILD_BASE + DLG_FRIENDS, HudRefusingProc, nullptr, nullptr);
    GmViewCloseAllDialogs(View());
    for (int i = 0; i < 2; ++i)
        Turn();
    EXPECT_FALSE(Dialog(View(), DLG_ATTRIBUTES));
    EXPECT_FALSE(Dialog(View(), DLG_INVENTORY));
    EXPECT_FALSE(Dialog(View(), DLG_VOTE));
    EXPECT_TRUE(Dialog(View(), DLG_TRADE));
    EXPECT_TRUE(Dialog(View(), DLG_FRIENDS));
}

} // namespace
} // namespace gmviewtest
