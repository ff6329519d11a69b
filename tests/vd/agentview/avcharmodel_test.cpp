// Character models and equipment: the weapon set and hit sound of the hands as a table,
// the restart of an idle (not of a walk) on a new set, the sheaths and the weapon
// display modes as tables of what hangs where, an item the item client never reported,
// the composite's slots, the temporary form and the display copy, the map marker, the
// team colour's glow against a glow preset, and a scale no model can have.
#include <cmath>
#include "avtest.h"
#include "vd/agentview/avchar.h"
#include "vd/const/constmission.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missiontest.h"

using namespace avtest;

namespace {

const uint32_t MODEL_FORM_CLASS    = 0x20000002;
const uint32_t MODEL_MARKED_MAP    = 7;

class CharModelTest : public CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        ItemCliReset();
    }
    void TearDown () override {
        ItemCliReset();
        CAgentViewTest::TearDown();
        ConstMissionStandInReset();
        missiontest::ResetContext();
    }
    static CCharView * Char (AgentId agent, uint32_t player = 0) {
        return AddChar(agent, player);
    }
    // An item of a type the item client knows (its id is its type plus 100).
    static uint32_t Weapon (uint32_t type) {
        const uint32_t item = 100 + type;
        itemfeed::Item(item, 5000 + type, 0, type);
        return item;
    }
    static const AvCharLink * Link (const CCharView * view, uint32_t kind) {
        for (const AvCharLink & link : view->m_links)
            if (link.kind == kind)
                return &link;
        return nullptr;
    }
    static uint32_t LinkFile (const CCharView * view, uint32_t kind) {
        const AvCharLink * link = Link(view, kind);
        return link ? link->fileId : 0;
    }
    // Whether a line since the last look holds the text.
    bool Logged (const std::wstring & text) {
        for (const std::wstring & line : m_log.Take())
            if (line.find(text) != std::wstring::npos)
                return true;
        return false;
    }
    static uint32_t Slot (const CCharView * view, unsigned slot) {
        return CompositeGetSlotItem(view->m_composite, slot);
    }
    // The views start again on a map of a type and flags (AvCreate reads the map).
    void EnterMap (uint32_t mapType, uint32_t flags) {
        ConstMissionClientData row = {};
        row.mapType = mapType;
        row.flags = flags;
        ConstMissionStandIn(MODEL_MARKED_MAP, row);
        missiontest::Context().mapId = MODEL_MARKED_MAP;
        AvDestroy();
        AvCreate();
    }
};

struct WeaponRow {
    uint32_t mainType;              // 46: none
    uint32_t offType;
    uint8_t  weaponSet;
    uint8_t  weaponSound;
};

TEST_F(CharModelTest, TheHandsChooseTheWeaponSetAndHitSound) {
    CCharView * view = Char(30);
    const WeaponRow rows[] = {
        { 2, 46, 2, 2 }, { 5, 46, 4, 1 }, { 6, 46, 6, 0 }, { 15, 46, 3, 3 },
        { 22, 46, 7, 3 },                   // the damage type unknown: the plain hit
        { 27, 46, 2, 7 }, { 28, 46, 5, 0 }, { 42, 46, 5, 0 }, { 32, 46, 9, 4 }, { 35, 46, 10, 5 },
        { 36, 46, 11, 6 }, { 46, 46, 0, 0 }, { 9, 46, 0, 0 },
        // A shield makes the set 1, but not beside a staff or a scythe.
        { 2, 24, 1, 2 }, { 22, 24, 7, 3 }, { 36, 24, 11, 6 }, { 46, 24, 1, 0 },
    };
    for (const WeaponRow & row : rows) {
        const uint32_t main = row.mainType == 46 ? 0 : Weapon(row.mainType);
        const uint32_t off = row.offType == 46 ? 0 : Weapon(row.offType);
        AvCharEquip(30, CHAR_HAND_MAIN, main);
        PumpChar(30);
        AvCharEquip(30, CHAR_HAND_OFF, off);
        PumpChar(30);
        EXPECT_EQ(row.weaponSet, view->m_weaponSet) << row.mainType << " " << row.offType;
        EXPECT_EQ(row.weaponSound, view->m_weaponSound) << row.mainType;
        EXPECT_EQ(row.mainType, view->m_mainType);
        EXPECT_EQ(main, Slot(view, CHAR_HAND_MAIN));
        EXPECT_EQ(off, Slot(view, CHAR_HAND_OFF));
    }
}

TEST_F(CharModelTest, ANewWeaponSetRestartsAnIdleButNotAWalk) {
    CCharView * view = Char(31);
    ASSERT_EQ(CHAR_ANIM_IDLE, view->m_animation);
    unsigned starts = view->m_rowStarts;
    AvCharEquip(31, CHAR_HAND_MAIN, Weapon(2));
    PumpChar(31);
    EXPECT_EQ(starts + 1, view->m_rowStarts);
    EXPECT_EQ(CHAR_ANIM_IDLE, view->m_animation);
    // The same set again plays nothing new.
    AvCharEquip(31, CHAR_HAND_MAIN, Weapon(27));
    PumpChar(31);
    EXPECT_EQ(starts + 1, view->m_rowStarts);

    const int32_t walk = 20;
    view->m_animation = walk;
    starts = view->m_rowStarts;
    AvCharEquip(31, CHAR_HAND_MAIN, Weapon(32));
    PumpChar(31);
    EXPECT_EQ(9, view->m_weaponSet);
    EXPECT_EQ(starts, view->m_rowStarts);
    EXPECT_EQ(walk, view->m_animation);
}

struct SheathCase {
    uint32_t mainType;
    uint32_t kind;                  // 0: the item stays in the hand
    uint32_t file;
};

TEST_F(CharModelTest, ASheathedWeaponHangsAtItsPointAndLeavesTheHandEmpty) {
    const SheathCase cases[] = {
        { 32, 7, 164529 }, { 2, 9, 153621 }, { 5, 8, 153624 }, { 35, 8, 265607 }, { 36, 9, 265608 },
        { 6, 0, 0 },                        // a bundle is always carried
        { 9, 0, 0 },                        // no sheath for the type: nothing shows
    };
    AgentId agent = 32;
    for (const SheathCase & c : cases) {
        CCharView * view = Char(agent);
        const uint32_t item = Weapon(c.mainType);
        AvCharEquip(agent, CHAR_HAND_MAIN, item);
        PumpChar(agent);
        ASSERT_EQ(item, Slot(view, CHAR_HAND_MAIN));
        AvCharSetStatus(agent, CHAR_STATUS_SHEATHED);
        EXPECT_EQ(c.file, LinkFile(view, c.kind)) << c.mainType;
        if (c.kind) {
            EXPECT_EQ(0u, Slot(view, CHAR_HAND_MAIN)) << c.mainType;
        }
        else if (c.mainType == 6) {
            EXPECT_EQ(item, Slot(view, CHAR_HAND_MAIN));
        }
        // Drawn again: the sheath goes, the hand holds the item.
        AvCharSetStatus(agent, 0);
        EXPECT_TRUE(view->m_links.empty()) << c.mainType;
        EXPECT_EQ(item, Slot(view, CHAR_HAND_MAIN));
        ++agent;
    }
}

TEST_F(CharModelTest, EquippingWhileSheathedSheathesTheNewWeapon) {
    CCharView * view = Char(40);
    AvCharSetStatus(40, CHAR_STATUS_SHEATHED);
    AvCharEquip(40, CHAR_HAND_MAIN, Weapon(32));
    PumpChar(40);
    EXPECT_EQ(164529u, LinkFile(view, 7));
    EXPECT_EQ(0u, Slot(view, CHAR_HAND_MAIN));
    // An empty main hand shows nothing and hangs nothing.
    AvCharRefreshHand(40, CHAR_HAND_MAIN);
    PumpChar(40);
    EXPECT_TRUE(view->m_links.empty());
    EXPECT_EQ(CHAR_ITEM_TYPE_NONE, view->m_mainType);
}

struct DisplayCase {
    uint32_t m, n;
    uint32_t mainType;
    uint8_t  weaponSet;
    uint32_t mainFile;              // kind 9
    uint32_t offKind, offFile;
    bool     mainShown;             // the held item stays in the hand
};

TEST_F(CharModelTest, TheDisplayModesShowTheirModelsInsteadOfTheItems) {
    const DisplayCase cases[] = {
        { 1, 0, 5, 11, 369360, 0, 0, false },
        { 2, 0, 5, 1, 369359, 10, 369356, false },
        { 3, 0, 2, 1, 14392, 0, 0, false },
        { 3, 0, 5, 4, 0, 0, 0, true },          // only with an axe or a hammer: nothing changes
        { 4, 0, 5, 9, 14392, 8, 158394, false },
        { 5, 0, 5, 2, 14392, 0, 0, false },
        { 0, 1, 5, 4, 0, 8, 175885, true },
        { 0, 2, 2, 9, 0, 8, 230701, true },
        { 0, 2, 5, 4, 0, 0, 0, true },
    };
    AgentId agent = 50;
    for (const DisplayCase & c : cases) {
        CCharView * view = Char(agent);
        const uint32_t item = Weapon(c.mainType);
        AvCharEquip(agent, CHAR_HAND_MAIN, item);
        PumpChar(agent);
        AvCharSetStatus(agent, c.m << 16 | c.n << 24);
        EXPECT_EQ(c.weaponSet, view->m_weaponSet) << c.m << " " << c.n;
        EXPECT_EQ(c.mainFile, LinkFile(view, CHAR_ATTACH_MAIN)) << c.m << " " << c.n;
        if (c.offKind) {
            EXPECT_EQ(c.offFile, LinkFile(view, c.offKind)) << c.m << " " << c.n;
        }
        EXPECT_EQ(c.mainShown ? item : 0, Slot(view, CHAR_HAND_MAIN)) << c.m << " " << c.n;
        // The mode ends: the item is back in the hand with its own set.
        AvCharSetStatus(agent, 0);
        EXPECT_TRUE(view->m_links.empty());
        EXPECT_EQ(item, Slot(view, CHAR_HAND_MAIN));
        ++agent;
    }
}

TEST_F(CharModelTest, AnItemNeverReportedIsLoggedAndChangesNothing) {
    CCharView * view = Char(60);
    const uint32_t axe = Weapon(2);
    AvCharEquip(60, CHAR_HAND_MAIN, axe);
    PumpChar(60);
    m_log.Take();
    AvCharEquip(60, CHAR_HAND_MAIN, 777);
    PumpChar(60);
    AvCharEquip(60, 4, 778);
    PumpChar(60);
    AvCharEquip(60, 9, axe);                    // past the slots
    PumpChar(60);
    const std::vector<std::wstring> lines = m_log.Take();
    for (const wchar_t * text : { L"2:(AgentId=60) equipped unreported item #777",
                                  L"2:(AgentId=60) equipped unreported item #778" }) {
        bool seen = false;
        for (const std::wstring & line : lines)
            seen = seen || line.find(text) != std::wstring::npos;
        EXPECT_TRUE(seen) << text;
    }
    EXPECT_EQ(axe, Slot(view, CHAR_HAND_MAIN));
    EXPECT_EQ(0u, Slot(view, 4));
    EXPECT_EQ(2, view->m_weaponSet);
}

TEST_F(CharModelTest, EquipmentGoesIntoTheCompositeAndAFormHoldsTheHands) {
    CCharView * view = Char(61);
    const uint32_t axe = Weapon(2), shield = Weapon(24), armour = Weapon(4);
    AvCharEquip(61, CHAR_HAND_MAIN, axe);
    PumpChar(61);
    AvCharEquip(61, CHAR_HAND_OFF, shield);
    PumpChar(61);
    AvCharEquip(61, 3, armour);
    PumpChar(61);
    EXPECT_EQ(armour, Slot(view, 3));

    const HModel own = view->m_model;
    AvCharSetForm(61, MODEL_FORM_CLASS);
    EXPECT_EQ(MODEL_FORM_CLASS, view->m_formId);
    ASSERT_TRUE(view->m_formComposite);
    EXPECT_NE(own, view->m_model);
    EXPECT_EQ(axe, CompositeGetSlotItem(view->m_formComposite, CHAR_HAND_MAIN));
    EXPECT_EQ(shield, CompositeGetSlotItem(view->m_formComposite, CHAR_HAND_OFF));
    // The form's model has no row 15 of its own: the idle plays at once.
    EXPECT_EQ(CHAR_ANIM_IDLE, view->m_animation);
    // Emptying a hand in a form empties it in both composites.
    AvCharRefreshHand(61, CHAR_HAND_OFF);
    PumpChar(61);
    EXPECT_EQ(0u, CompositeGetSlotItem(view->m_formComposite, CHAR_HAND_OFF));
    EXPECT_EQ(0u, Slot(view, CHAR_HAND_OFF));
    EXPECT_EQ(2, view->m_weaponSet);

    AvCharClearForm(61);
    EXPECT_EQ(0u, view->m_formId);
    EXPECT_FALSE(view->m_formComposite);
    EXPECT_EQ(axe, Slot(view, CHAR_HAND_MAIN));

    // A rebuild keeps what is worn and plays row 6.
    AvCharUpdateAppearance(61);
    EXPECT_EQ(axe, Slot(view, CHAR_HAND_MAIN));
    EXPECT_EQ(armour, Slot(view, 3));
    EXPECT_EQ(CHAR_ANIM_REBUILT, view->m_animation);
}

TEST_F(CharModelTest, TheDisplayCopyIsAModelOfItsOwn) {
    CCharView * view = Char(62);
    HModel model = nullptr;
    HComposite composite = nullptr;
    AvCreateCharModel(62, &model, &composite);
    ASSERT_TRUE(model);
    ASSERT_TRUE(composite);
    EXPECT_NE(view->m_model, model);
    EXPECT_NE(view->m_composite, composite);
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
    AvCreateCharModel(63, &model, &composite);          // no view
    EXPECT_FALSE(model);
    EXPECT_FALSE(composite);
}

TEST_F(CharModelTest, PlayersCarryTheMarkerOnMarkedMaps) {
    EnterMap(3, 0);
    CCharView * player = Char(64, 9);
    CCharView * monster = Char(65);
    EXPECT_EQ(14930u, LinkFile(player, CHAR_ATTACH_MAP_MARKER));
    EXPECT_FALSE(Link(monster, CHAR_ATTACH_MAP_MARKER));
    // A form drops it, the own model takes it again.
    AvCharSetForm(64, MODEL_FORM_CLASS);
    EXPECT_FALSE(Link(player, CHAR_ATTACH_MAP_MARKER));
    AvCharClearForm(64);
    EXPECT_EQ(14930u, LinkFile(player, CHAR_ATTACH_MAP_MARKER));
}

TEST_F(CharModelTest, ATeamColourGlowsWhereTheMapShowsItUnlessAPresetHoldsTheGlow) {
    EnterMap(0, 0x40000);
    CCharView * view = Char(66);
    CCharView * fixed = Char(67);
    for (CCharView * v : { view, fixed })
        v->m_flags |= AV_FLAG_ANIMATED;         // colours wait for the first animation
    AvCharSetGlow(67, 2);
    EXPECT_EQ(CHAR_FLAG_GLOW | CHAR_FLAG_GLOW_PRESET, fixed->m_charFlags & (CHAR_FLAG_GLOW | CHAR_FLAG_GLOW_PRESET));
    for (AgentId agent : { 66u, 67u })
        AvCharSetTeamColor(agent, 3);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_GLOW);
    for (AgentId agent : { 66u, 67u })
        AvCharSetTeamColor(agent, 0);
    EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_GLOW);
    EXPECT_TRUE(fixed->m_charFlags & CHAR_FLAG_GLOW);

    // Hidden capes: the colour shows only while the team and the map both have one.
    AvCharSetTeamColor(66, 3);
    AvCharSetCapeShown(66, 0);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_CAPE_MAP);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_GLOW);
    AvCharSetTeamColor(66, 0);
    AvCharSetCapeShown(66, 1);
    EXPECT_FALSE(view->m_charFlags & (CHAR_FLAG_CAPE_MAP | CHAR_FLAG_GLOW));
}

TEST_F(CharModelTest, AScaleNoModelCanHaveIsLoggedAndTakenAsOne) {
    CCharView * view = Char(68);
    const struct {
        float given;
        float taken;
    } rows[] = {
        { 0.05f, 1 }, { 20, 1 }, { 0, 1 }, { -2, 1 }, { NAN, 1 }, { INFINITY, 1 },
        { 0.06f, 0.06f }, { 19.5f, 19.5f }, { 1.25f, 1.25f },
    };
    for (const auto & row : rows) {
        m_log.Take();
        view->SetCheckedScale(row.given);
        EXPECT_EQ(row.taken, view->m_scale) << row.given;
        EXPECT_EQ(row.taken != row.given, Logged(L"out of range; 1 taken")) << row.given;
    }
}

TEST_F(CharModelTest, SlotSoundFlagsMapBitByBit) {
    const uint32_t rows[][2] = {
        { 0, 0x8 }, { 0x4000, 0x200 }, { 0x1 | 0x800, 0x3 }, { 0x400 | 0x2000 | 0x10, 0x34 },
        { 0x8 | 0x80 | 0x100, 0x1C0 }, { 0x2, 0x8 },
    };
    for (const auto & row : rows)
        EXPECT_EQ(row[1], AvCharMapSoundFlags(row[0])) << row[0];
    // A monster's placeholder model has no flags: the default.
    EXPECT_EQ(0x8u, Char(69)->GetSlotSoundFlags(0));
}

} // namespace
