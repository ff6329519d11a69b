// The weapon bar against the realm's game server: a set's key command asks for it (56),
// and the bar shows the set at once and the server's answer (331) makes it current; a refusal (319) brings the
// highlight back; a second request while one is pending sends nothing; cycling skips
// the sets whose preference is off; the slots' layers and tooltips follow the sets'
// items; a bundle is dropped (52) instead of switching to the set already held; a set the
// item client names past the four is logged and dropped. The grid, the key digits and
// the hit area as tables.
#include <gtest/gtest.h>
#include "../gmviewtest.h"
#include "support/loglines.h"
#include "vd/const/constmission.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/controls/gmweaponbar.h"
#include "vd/ui/game/gmkeys.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/uiicon.h"
#include "vd/composite/cpslocal.h"

namespace gmweaponbartest {

using namespace gmviewtest;

const uint32_t INVENTORY      = 1;              // items.INVENTORY
const uint32_t SWORD          = 9001;           // items.FIXTURE
const uint32_t SHIELD         = 9002;
const uint32_t SALVE          = 9003;           // in the backpack
const uint32_t BUNDLE_TYPE    = 6;
const uint32_t KEY_CALLOUT    = 148;
const uint32_t OS_KEY_CALLOUT = OS_KEY_F1 + 10;
const uint32_t OS_KEY_SET     = OS_KEY_F1 + 9;

TEST(GmWeaponBar, GridByTheBarsShape) {
    static const struct Case {
        float    w, h;
        unsigned columns, rows;
        float    cell;
    } s_cases[] = {
        { 100, 0,   4, 1, 0 },          // no height: no cell
        { 96, 32,   4, 1, 96 / 3.25f }, // three times as wide as high: 3 is nearer 4 than 1
        { 100, 100, 2, 2, 100 / 1.75f },
        { 40, 200,  1, 4, 40 },
        { 104, 32,  4, 1, 32 },
    };
    for (const Case & c : s_cases) {
        const GmWeaponBarGrid grid = GmWeaponBarGetGrid(c.w, c.h);
        EXPECT_EQ(c.columns, grid.columns) << c.w << " x " << c.h;
        EXPECT_EQ(c.rows, grid.rows) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(c.cell, grid.cell) << c.w << " x " << c.h;
    }
}

TEST(GmWeaponBar, KeyDigitsAndTheHitArea) {
    static const struct { uint32_t osKey; unsigned cell; } s_digits[] = {
        { 32, 10 }, { 43, 21 }, { 48, 9 }, { 95, 9 }, { 49, 0 }, { 57, 8 }, { 96, 0 }, { 104, 8 },
        { 44, 24 }, { 117, 24 }, { 0, 24 },
    };
    for (const auto & c : s_digits)
        EXPECT_EQ(c.cell, GmWeaponBarDigitCell(c.osKey)) << "OS key " << c.osKey;
    // An inactive slot (0.75) of a 52-unit cell answers only inside its shrunk square.
    static const struct { float x, y, level; bool hit; } s_hits[] = {
        { 26, 26, 0.75f, true }, { 6, 26, 0.75f, false }, { 7, 26, 0.75f, true }, { 6, 26, 1.0f, true },
        { 45, 45, 0.75f, true }, { 46, 45, 0.75f, false },
        { 0, 26, 1.0f, false }, { 51.9f, 51.9f, 1.0f, true },
    };
    for (const auto & c : s_hits)
        EXPECT_EQ(c.hit, GmWeaponBarSlotHit(c.x, c.y, 1, c.level)) << c.x << "," << c.y << " at " << c.level;
}

class GmViewUiWeaponBarTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
            m_prefs[set] = PrefGetFlag(GM_WEAPON_BAR_PREF_FIRST + set);
            PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, 1);
        }
        FrameKeyGetRemapTable(FRAME_KEYS, m_keys);
    }
    void TearDown () override {
        FrameKeySetRemapTable(FRAME_KEYS, m_keys);
        for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set)
            PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + set, m_prefs[set]);
        GmViewUiTest::TearDown();
    }
    // The map, the character and its inventory; the bar the view's HUD holds, or one of
    // the test's where the HUD has none.
    void EnterWithBar () {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        ASSERT_EQ("", Realm("game items enter"));
        ASSERT_TRUE(UntilPosted([] { return ItemCliHasPlayerInventory() && ItemCliGetData(SWORD) != nullptr; }));
        m_bar = FrameGetChild(View(), GM_VIEW_CHILD_WEAPON_BAR);
        if (!m_bar)
            m_bar = FrameCreate(View(), 0, GM_VIEW_CHILD_WEAPON_BAR, GmWeaponBarProc, nullptr, L"WeaponBar");
        ASSERT_TRUE(m_bar);
        Turn();
        Turn();
        Requests();
    }
    void Select (uint32_t set) {
        GmWeaponBarSelectSet(m_bar, set);
    }
    GmWeaponBarSlotState Slot (uint32_t set) {
        GmWeaponBarSlotState state = {};
        EXPECT_TRUE(GmWeaponBarGetSlotState(m_bar, set, &state)) << "slot " << set;
        return state;
    }
    // The set whose slot shows as active, -1 for none or more than one.
    int ActiveSlot () {
        int active = -1;
        for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
            GmWeaponBarSlotState state = {};
            if (GmWeaponBarGetSlotState(m_bar, set, &state) && state.active)
                active = active == -1 ? (int)set : -2;
        }
        return active < 0 ? -1 : active;
    }
    int32_t Pending () {
        uint32_t current;
        int32_t pending;
        GmWeaponBarGetSets(m_bar, &current, &pending);
        return pending;
    }
    uint32_t Current () {
        uint32_t current;
        int32_t pending;
        GmWeaponBarGetSets(m_bar, &current, &pending);
        return current;
    }
    // The weapon-set requests (56, 43 and the bundle drop 52) the realm read since the last batch.
    std::vector<std::string> Requests () {
        return RealmRequests({ "56 ", "43 ", "52" });
    }

    FrameId  m_bar = 0;
    uint32_t m_prefs[ITEM_PLAYER_EQUIP_SETS] = {};
    uint32_t m_keys[FRAME_KEYS] = {};
};

// The sets by their distance from the one held at the start (an inventory the item client
// kept from an earlier play may hold any).
TEST_F(GmViewUiWeaponBarTest, SwitchesRefusalsAndPendingRequestsThroughTheRealm) {
    ASSERT_NO_FATAL_FAILURE(EnterWithBar());
    const uint32_t held = Current();
    const uint32_t one = (held + 1) % 4, two = (held + 2) % 4, three = (held + 3) % 4;
    EXPECT_EQ((int)held, ActiveSlot());

    // The next set by its key command (129 + set) through the view: shown at once,
    // current once the server answers.
    uint32_t keys[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, keys);
    keys[OS_KEY_SET] = GM_KEY_WEAPON_SET_FIRST + one;
    FrameKeySetRemapTable(FRAME_KEYS, keys);
    Key(OS_KEY_SET, true);
    Key(OS_KEY_SET, false);
    EXPECT_EQ((int)one, ActiveSlot()) << "the bar shows the set before the server answers";
    EXPECT_EQ((int32_t)one, Pending());
    EXPECT_EQ(std::vector<std::string> { "56 " + std::to_string(one) }, Requests());
    ASSERT_TRUE(UntilPosted([this] { return Pending() == -1; }));
    EXPECT_EQ(one, Current());
    EXPECT_EQ(one, ItemCliGetCurrentWeaponSet());
    const std::string switches = Realm("game bags switches");
    EXPECT_EQ(" current=" + std::to_string(one), switches.substr(switches.rfind(' '))) << switches;
    for (int i = 0; i < 20; ++i)
        Turn(50);
    EXPECT_FLOAT_EQ(1.0f, Slot(one).level);
    EXPECT_FLOAT_EQ(0.75f, Slot(held).level);
    EXPECT_EQ(0xFFFFFFFFu, Slot(one).modelColor);
    EXPECT_EQ(0x00FFFFFFu, Slot(held).modelColor);

    // Refused: the second request while the first is pending sends nothing, and the
    // refusal brings the highlight back.
    ASSERT_EQ("", Realm("game bags refuse on"));
    Select(two);
    EXPECT_EQ((int)two, ActiveSlot());
    Select(three);
    EXPECT_EQ((int)two, ActiveSlot()) << "ignored while the other set is asked for";
    EXPECT_EQ(std::vector<std::string> { "56 " + std::to_string(two) }, Requests());
    ASSERT_TRUE(UntilPosted([this] { return Pending() == -1; }));
    EXPECT_EQ((int)one, ActiveSlot());
    EXPECT_EQ(one, Current());
    ASSERT_EQ("", Realm("game bags refuse off"));

    // Cycling skips a set whose preference is off, whose slot goes.
    PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + two, 0);
    Turn();
    GmWeaponBarSlotState gone;
    EXPECT_FALSE(GmWeaponBarGetSlotState(m_bar, two, &gone));
    GmWeaponBarCycleSet(m_bar, true);
    EXPECT_EQ(std::vector<std::string> { "56 " + std::to_string(three) }, Requests());
    ASSERT_TRUE(UntilPosted([this] { return Pending() == -1; }));
    EXPECT_EQ(three, Current());
    PrefSetFlag(GM_WEAPON_BAR_PREF_FIRST + two, 1);
    Turn();
    EXPECT_TRUE(GmWeaponBarGetSlotState(m_bar, two, &gone));

    // The item client names a set that does not exist: logged, the bar unchanged.
    CLogLines log;
    uint32_t bad[] = { INVENTORY, 5 };
    Broadcast(UI_MSG_ITEM_WEAPON_SET, bad);
    EXPECT_TRUE(log.Saw(L"does not exist"));
    EXPECT_EQ(three, Current());
    EXPECT_EQ((int)three, ActiveSlot());
    // A switch the bar did not ask for (the server's own) is the set now held: asking
    // for the one before it is a request again.
    ASSERT_EQ("", Realm("game items send 331 1 " + std::to_string(one)));
    ASSERT_TRUE(UntilPosted([this, one] { return Current() == one; }));
    EXPECT_EQ((int)one, ActiveSlot());
    Select(three);
    EXPECT_EQ(std::vector<std::string> { "56 " + std::to_string(three) }, Requests());
    ASSERT_TRUE(UntilPosted([this] { return Pending() == -1; }));
    EXPECT_EQ("-", Realm("game faults"));
}

TEST_F(GmViewUiWeaponBarTest, SlotsFollowTheSetsItemsAndTheHeldSetDropsABundle) {
    ASSERT_NO_FATAL_FAILURE(EnterWithBar());
    // The held set holds what the hands hold (the sword and the shield): both icons over
    // the background and the pair's tooltip. A set without items: the background alone
    // and no tooltip; with one item, its icon and its tooltip.
    const uint32_t held = Current(), other = (held + 2) % 4, empty = (held + 3) % 4;
    ASSERT_TRUE(UntilPosted([this, held] { return Slot(held).layers == 4; }));
    EXPECT_TRUE(Slot(held).hasTip);
    EXPECT_EQ(2u, Slot(other).layers);
    EXPECT_FALSE(Slot(other).hasTip);
    ASSERT_EQ("", Realm("game items send 330 1 " + std::to_string(other) + " 0 " + std::to_string(SHIELD)));
    ASSERT_TRUE(UntilPosted([this, other] { return Slot(other).hasTip; }));
    EXPECT_EQ(3u, Slot(other).layers);
    EXPECT_EQ(2u, Slot(empty).layers);
    EXPECT_FALSE(Slot(empty).hasTip);

    // The key digit of each slot follows the keys bound to its set.
    uint32_t keys[FRAME_KEYS];
    FrameKeyGetRemapTable(FRAME_KEYS, keys);
    for (uint32_t & key : keys)
        if (key >= 129 && key <= 132)
            key = 0;
    keys[32] = 129;
    keys[49] = 130;
    FrameKeySetRemapTable(FRAME_KEYS, keys);
    Turn();
    EXPECT_EQ(10u, Slot(0).digitCell);
    EXPECT_EQ(0u, Slot(1).digitCell);
    EXPECT_EQ(24u, Slot(2).digitCell);

    // The held set while a bundle is carried: the bundle is dropped, nothing switched.
    CharCliCharacter * own = CharCliCharacterFind(OWN_AGENT);
    ASSERT_TRUE(own);
    const uint32_t weaponType = own->m_weaponType, hand = own->m_equipment[0];
    own->m_weaponType = BUNDLE_TYPE;
    own->m_equipment[0] = SWORD;
    Select(held);
    EXPECT_EQ(std::vector<std::string> { "52" }, Requests());
    own->m_weaponType = weaponType;
    own->m_equipment[0] = hand;

    // With the call-out key held, a switch to a set with items calls it out too.
    keys[OS_KEY_CALLOUT] = KEY_CALLOUT;
    FrameKeySetRemapTable(FRAME_KEYS, keys);
    Key(OS_KEY_CALLOUT, true);
    Turn();
    Select(other);
    Key(OS_KEY_CALLOUT, false);
    Turn();
    const std::vector<std::string> sent = Requests();
    ASSERT_EQ(2u, sent.size()) << ::testing::PrintToString(sent);
    EXPECT_EQ("56 " + std::to_string(other), sent[0]);
    EXPECT_EQ("43 " + std::to_string(OWN_AGENT) + " 0 " + std::to_string(SHIELD), sent[1]);
    EXPECT_EQ("-", Realm("game faults"));
}

// The item client tells of an item's files having come (0x10000105) or of its data
// (0x10000104) with a record of the item's id: the icon drawn for it is made again and
// the slot holding it draws the new one (an icon read before its file came showed the
// stand-in for good). News of an item the bar does not show makes no icon of its.
TEST_F(GmViewUiWeaponBarTest, AnItemsFilesOrDataMakeTheSlotDrawItsIconAgain) {
    ASSERT_NO_FATAL_FAILURE(EnterWithBar());
    const uint32_t held = Current();
    ASSERT_TRUE(UntilPosted([this, held] { return Slot(held).layers == 4; }));
    ASSERT_TRUE(UiIconGetCache(UI_ICON_CACHE_ITEM).Holds(SWORD));
    for (uint32_t msg : { UI_MSG_ITEM_FILES_READY, UI_MSG_ITEM_UPDATED }) {
        Turn();
        const unsigned loads = CompositeGetUiTextureLoads();
        const uint32_t salve = SALVE, sword = SWORD;
        Broadcast(msg, &salve);
        Turn();
        EXPECT_EQ(loads, CompositeGetUiTextureLoads()) << std::hex << msg << ": the bar shows no salve";
        Broadcast(msg, &sword);
        EXPECT_EQ(loads + 1, CompositeGetUiTextureLoads()) << std::hex << msg << ": the sword's icon made again";
        EXPECT_TRUE(UiIconGetCache(UI_ICON_CACHE_ITEM).Holds(SWORD));
        Turn();
        EXPECT_EQ(4u, Slot(held).layers);
    }
    // An item removed (0x100000F7, the same record) lets go of its cached icon, and of no
    // other item's (the record's address taken for the id released nothing).
    const uint32_t salve = SALVE, sword = SWORD;
    Broadcast(UI_MSG_ITEM_REMOVED, &salve);
    EXPECT_TRUE(UiIconGetCache(UI_ICON_CACHE_ITEM).Holds(SWORD));
    Broadcast(UI_MSG_ITEM_REMOVED, &sword);
    EXPECT_FALSE(UiIconGetCache(UI_ICON_CACHE_ITEM).Holds(SWORD));
    EXPECT_EQ("-", Realm("game faults"));
}

} // namespace gmweaponbartest
