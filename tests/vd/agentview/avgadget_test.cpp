// Gadget and item views, mannequins and map flags over the model writer's gadgets
// ("Gadget.mdl" opens at 0.3 s and launches at 0.4 s, "GadgetNoEvent.mdl" opens without
// event 1): drops that wait for their gadget's opening, launches and arrivals on the
// gadget's triggers finishing the null view's action, parties not in the game; items
// hidden until their spawn, reservations, pick-ups by the focus character and others;
// figures placed, dressed, drawn near the eye and refused past 64; flags replaced and
// absent while selection is off; a seeded fuzz of what the servers hand these views.
#include <random>
#include "avtest.h"
#include "support/fuzzseed.h"
#include "vd/char/charcli.h"

using namespace avtest;

namespace {

const AgentId  GADGET = 30, ITEM = 31, ITEM_2 = 32, CHAR = 33, OTHER_CHAR = 34;
const uint32_t UNKNOWN_KIND = 0xFFFF;         // no kind the client knows: the view keeps the placeholder
const uint32_t ITEM_ID = 777;
const float    OPEN_EVENT = 0.3f;             // modelwriter.py GADGET_OPEN_EVENT
const float    LAUNCH_EVENT = 0.4f;           // GADGET_LAUNCH_EVENT
const uint32_t SOUND_DROP = 91607, SOUND_PICK_UP = 91614;

// The paths played (they live only as long as their model).
std::vector<std::wstring> & ItemSounds () {
    static std::vector<std::wstring> s_sounds;
    return s_sounds;
}

std::wstring IdPath (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    return path;
}

class GadgetItemTest : public CAgentViewTest {
protected:
    void SetUp () override {
        CAgentViewTest::SetUp();
        ItemSounds().clear();
        AvSoundSetTrace([] (const AvSoundPlayed & p) {
            ItemSounds().push_back(p.path);
        });
    }
    void TearDown () override {
        AvSoundSetTrace(nullptr);
        CAgentViewTest::TearDown();
    }
    // A gadget view over an engine agent, carrying a model of the writer's.
    static CAgentView * MakeGadget (const wchar_t file[]) {
        Agent(GADGET, 1500, 1000);
        AvCreateGadgetView(GADGET, UNKNOWN_KIND);
        CAgentView * view = ManagerFindGadget(GADGET);
        EXPECT_NE(nullptr, view);
        HModel model = ModelCreate(modelfiles::Path(file).c_str(), view->m_position, MODEL_CREATE_NO_IMPOSTOR,
            nullptr);
        view->SetModel(model);
        HandleClose((HHandle)model);
        return view;
    }
    static CAgentView * MakeItem (AgentId agent) {
        Agent(agent, 1600, 1000);
        AvCreateItemView(agent, ITEM_ID);
        return ManagerFindItem(agent);
    }
    static bool Shown (AgentId item) {
        const CAgentView * view = ManagerFindItem(item);
        return view && (view->m_flags & AV_FLAG_SUBCLASS_A);
    }
    static unsigned Played (uint32_t fileId) {
        unsigned count = 0;
        for (const std::wstring & path : ItemSounds())
            count += path == IdPath(fileId);
        return count;
    }
};

TEST_F(GadgetItemTest, DropsWaitForTheirGadgetToOpen) {
    const struct {
        const wchar_t * file;
        float           appearsAfter;
    } rows[] = {
        { L"Gadget.mdl", OPEN_EVENT },
        { L"GadgetNoEvent.mdl", 0 },              // no event 1: at once
    };
    for (const auto & row : rows) {
        MakeGadget(row.file);
        // Announced twice before its view exists: hidden, and gone from the waiting list
        // with one construction.
        AvItemDropFrom(ITEM, GADGET);
        AvItemDropFrom(ITEM, GADGET);
        MakeItem(ITEM);
        EXPECT_FALSE(Shown(ITEM));
        EXPECT_EQ(0u, Played(SOUND_DROP));
        AvGadgetOpen(GADGET, 0);
        TriggerUpdate(row.appearsAfter ? row.appearsAfter - 0.05f : 0);
        EXPECT_EQ(row.appearsAfter == 0, Shown(ITEM)) << row.file;
        TriggerUpdate(0.1f);
        EXPECT_TRUE(Shown(ITEM)) << row.file;
        EXPECT_EQ(1u, Played(SOUND_DROP)) << row.file;
        // The same agent made again is not awaited any more.
        AvDestroyView(ITEM);
        MakeItem(ITEM);
        EXPECT_TRUE(Shown(ITEM)) << row.file;
        AvDestroyView(ITEM);
        AvDestroyView(GADGET);
        ItemSounds().clear();
    }
    ItemSounds().clear();
    // An item nobody announced shows at once with its drop sound.
    MakeItem(ITEM_2);
    EXPECT_TRUE(Shown(ITEM_2));
    EXPECT_EQ(1u, Played(SOUND_DROP));
}

// A character's drop waits for its death: hidden and silent until then, shown with its
// drop sound once. A drop of a character already dead shows as it comes; a character
// that goes alive lets its drops show rather than keep them hidden.
TEST_F(GadgetItemTest, ACharactersDropWaitsForItsDeath) {
    AddChar(CHAR);
    AvItemDropFrom(ITEM, CHAR);
    MakeItem(ITEM);
    TriggerUpdate(0.1f);
    EXPECT_FALSE(Shown(ITEM));
    EXPECT_EQ(0u, Played(SOUND_DROP));
    AvCharSetStatus(CHAR, AV_CHAR_STATUS_DEAD);
    EXPECT_TRUE(Shown(ITEM));
    TriggerUpdate(3);                       // the spawn's animation, then the reveal
    EXPECT_EQ(1u, Played(SOUND_DROP));
    AvItemDropFrom(ITEM_2, CHAR);
    MakeItem(ITEM_2);
    EXPECT_TRUE(Shown(ITEM_2)) << "dropped by the dead";
    AvDestroyView(ITEM);
    AvDestroyView(ITEM_2);
    AvDestroyView(CHAR);

    AddChar(OTHER_CHAR);
    AvItemDropFrom(ITEM, OTHER_CHAR);
    MakeItem(ITEM);
    EXPECT_FALSE(Shown(ITEM));
    AvDestroyView(OTHER_CHAR);
    EXPECT_TRUE(Shown(ITEM)) << "its source gone";
}

TEST_F(GadgetItemTest, ALaunchFiresAtItsMomentAndTheArrivalFinishesTheNullViewsAction) {
    MakeGadget(L"Gadget.mdl");
    const unsigned before = AvCharGetActionCount();
    // Queued while the launch animation runs: it waits for the launch's moment (an
    // effect past the table shows no projectile, and says so as it fires).
    const uint32_t noEffect = 2077;
    const std::wstring fired = L"2:(AgentId=30) gadget launch of effect 2077 to (2000,1000) shows no projectile";
    AvGadgetLaunch(GADGET);
    AvGadgetLaunchProjectile(GADGET, { 2000, 1000, 0, 0 }, 1, noEffect, 77);
    TriggerUpdate(LAUNCH_EVENT - 0.05f);
    EXPECT_FALSE(m_log.Saw(fired));
    TriggerUpdate(0.1f);
    EXPECT_TRUE(m_log.Saw(fired));
    TriggerUpdate(2);

    // One projectile a launch moment: a second launch queued on the same moment waits
    // for the next launch's.
    const std::wstring second = L"2:(AgentId=30) gadget launch of effect 2077 to (3000,1000) shows no projectile";
    const std::wstring third = L"2:(AgentId=30) gadget launch of effect 2077 to (4000,1000) shows no projectile";
    AvGadgetLaunch(GADGET);
    AvGadgetLaunchProjectile(GADGET, { 3000, 1000, 0, 0 }, 1, noEffect, 79);
    AvGadgetLaunchProjectile(GADGET, { 4000, 1000, 0, 0 }, 1, noEffect, 80);
    TriggerUpdate(LAUNCH_EVENT + 0.05f);
    EXPECT_TRUE(m_log.Saw(second));
    EXPECT_FALSE(m_log.Saw(third));
    AvGadgetLaunch(GADGET);
    TriggerUpdate(LAUNCH_EVENT - 0.05f);
    EXPECT_FALSE(m_log.Saw(third));
    TriggerUpdate(0.1f);
    EXPECT_TRUE(m_log.Saw(third));
    TriggerUpdate(2);

    // Without a pending launch the next update fires it; the arrival message comes
    // during the flight and the null view's action finishes at the flight's end (1 s).
    AvGadgetLaunch(GADGET);
    TriggerUpdate(LAUNCH_EVENT + 0.01f);
    AvGadgetLaunchProjectile(GADGET, { 2000, 1000, 0, 0 }, 1, 0, 78);
    TriggerUpdate(0.01f);
    AvGadgetProjectileArrives(GADGET, 78, 5);
    EXPECT_EQ(before + 1, AvCharGetActionCount());
    TriggerUpdate(0.5f);
    EXPECT_EQ(before + 1, AvCharGetActionCount());
    TriggerUpdate(0.55f);
    EXPECT_EQ(before, AvCharGetActionCount());

    // Lacking launch sequences and events is logged; a gadget without a model still
    // counts its moment.
    CAgentView * plain = MakeGadget(L"AgentBox.mdl");
    ASSERT_NE(nullptr, plain);
    AvGadgetLaunch(GADGET);
    EXPECT_TRUE(m_log.Saw(L"2:Gadget lacks launch animation"));
    EXPECT_TRUE(m_log.Saw(L"2:Gadget launch animation lacks execute trigger"));
}

TEST_F(GadgetItemTest, APartyNotInTheGameIsLoggedAndIgnored) {
    MakeGadget(L"Gadget.mdl");
    AvGadgetSetParty(GADGET, 99);
    EXPECT_TRUE(m_log.Saw(L"2:(AgentId=30) gadget party 99 is not in the game; ignored"));
    AvGadgetSetTeamColor(GADGET, 3);        // the box has no team slot: nothing to tint
    AvGadgetSetTeamColor(GADGET, 0);
    AvGadgetClose(GADGET, 0);
    EXPECT_FALSE(ManagerFindGadget(GADGET)->m_flags & AV_FLAG_SUBCLASS_A);
    AvGadgetOpen(GADGET, 0);
    EXPECT_TRUE(ManagerFindGadget(GADGET)->m_flags & AV_FLAG_SUBCLASS_A);
    // An unselectable gadget never matches.
    AvGadgetSetUnselectable(GADGET, true);
    EXPECT_FALSE(AvMatch(GADGET, 0xFFFFFFFF));
}

TEST_F(GadgetItemTest, AReservedItemIsOnlyTheOwnersToTake) {
    AddChar(CHAR);
    AddChar(OTHER_CHAR);
    AvSetFocusAgent(CHAR);
    MakeItem(ITEM);
    const struct {
        uint32_t owner;
        bool     takeable;
        bool     noNearName;
    } rows[] = {
        { 0, true, false },
        { OTHER_CHAR, false, true },
        { CHAR, true, false },
    };
    for (const auto & row : rows) {
        AvItemSetOwner(ITEM, row.owner);
        EXPECT_TRUE(AvMatch(ITEM, AV_TYPE_ITEM)) << row.owner;
        EXPECT_EQ(row.takeable, AvMatch(ITEM, AV_TYPE_ITEM | 0x1000000)) << row.owner;
        EXPECT_EQ(row.noNearName, (ManagerFindItem(ITEM)->m_flags & AV_FLAG_NO_NEAR_NAME) != 0) << row.owner;
    }
}

TEST_F(GadgetItemTest, PickUpsHideTheItemAndOnlyTheFocussSoundAndAnnounce) {
    AddChar(CHAR);
    AddChar(OTHER_CHAR);
    AvSetFocusAgent(CHAR);
    const struct {
        AgentId  character;
        unsigned sounds;
    } rows[] = {
        { CHAR, 1 },
        { OTHER_CHAR, 0 },
    };
    for (const auto & row : rows) {
        MakeItem(ITEM);
        ItemSounds().clear();
        TakeBroadcasts();
        AvItemPickedUpBy(ITEM, row.character);
        EXPECT_FALSE(AvMatch(ITEM, AV_TYPE_ITEM));
        AvRemoveItemView(ITEM);                 // ignored: the pick-up removes it
        ASSERT_NE(nullptr, ManagerFindItem(ITEM));
        ItemViewFinishPickUps(row.character);
        EXPECT_EQ(nullptr, ManagerFindItem(ITEM));
        EXPECT_EQ(row.sounds, Played(SOUND_PICK_UP)) << row.character;
        unsigned announced = 0;
        for (const Broadcast & b : TakeBroadcasts())
            announced += b.msgId == AV_UI_MSG_ITEM_PICKED_UP;
        EXPECT_EQ(row.sounds, announced) << row.character;
    }
}

TEST_F(GadgetItemTest, MannequinsStandDressedNearTheEyeAndNumbersPastTheLimitAreDropped) {
    HModel model = nullptr;
    MathVec3 at;
    MathVec2 facing;
    // A place alone makes the record but no figure.
    AvMannequinSetPlace(3, { 1500, 1000, 0 }, { 0, 1 });
    ASSERT_TRUE(AvMannequinGetModel(3, &model, &at, &facing));
    EXPECT_EQ(nullptr, model);
    const uint32_t ids[1] = { 0 };
    const uint16_t colors[1] = { 0 };
    const uint8_t tints[1] = { 0 };
    AvMannequinSetAppearance(3, 0, 0, ids, colors, tints);
    ASSERT_TRUE(AvMannequinGetModel(3, &model, &at, &facing));
    ASSERT_NE(nullptr, model);
    EXPECT_FLOAT_EQ(2.5f, ModelGetScale(model));
    EXPECT_EQ(1500.0f, at.x);
    EXPECT_EQ(1.0f, facing.y);
    // Drawn within 5000 of the eye only, posed without time.
    const struct {
        MathVec3 eye;
        unsigned drawn;
    } rows[] = { { { 1000, 1000, -60 }, 1 }, { { 6600, 1000, -60 }, 0 } };
    for (const auto & row : rows) {
        TArray<HGrModel> models;
        MannequinsDraw(row.eye, &models);
        EXPECT_EQ(row.drawn != 0, models.Count() > 0) << row.eye.x;
    }
    for (uint32_t index : { 64u, 65u, 0xFFFFFFFFu }) {
        AvMannequinSetPlace(index, { 0, 0, 0 }, { 1, 0 });
        AvMannequinSetAppearance(index, 0, 0, ids, colors, tints);
        AvMannequinClear(index);
        EXPECT_FALSE(AvMannequinGetModel(index, &model, &at, &facing)) << index;
    }
    EXPECT_TRUE(m_log.Saw(L"2:Mannequin 64 past the 64 figures: place dropped"));
    // A place that is not a finite point leaves the figure where it stood.
    const float nan = std::nanf("");
    const struct {
        MathVec3 position;
        MathVec2 direction;
    } badPlaces[] = {
        { { nan, 1000, 0 }, { 1, 0 } },
        { { 1500, 1000, INFINITY }, { 1, 0 } },
        { { 1500, 1000, 0 }, { 0, -INFINITY } },
    };
    for (const auto & place : badPlaces) {
        AvMannequinSetPlace(3, place.position, place.direction);
        ASSERT_TRUE(AvMannequinGetModel(3, &model, &at, &facing));
        EXPECT_EQ(1500.0f, at.x);
        EXPECT_EQ(0.0f, at.z);
        EXPECT_EQ(1.0f, facing.y);
    }
    AvMannequinClear(3);
    ASSERT_TRUE(AvMannequinGetModel(3, &model, &at, &facing));
    EXPECT_EQ(nullptr, model);
}

TEST_F(GadgetItemTest, FlagsAreReplacedAndNoneShowsWhileSelectionIsOff) {
    AvFlagSet(2, { 1500, 1000, 0, 0 });
    AvFlagSet(2, { 1700, 1000, 0, 0 });
    CGhost * flag = AvFlagGetGhost(2);
    ASSERT_NE(nullptr, flag);
    EXPECT_EQ(1700.0f, flag->position.x);
    unsigned active, dead, free;
    GhostGetCounts(&active, &dead, &free);
    EXPECT_EQ(1u, active);
    // Selection off: setting it removes the flag and shows none.
    AvDisableSelection();
    AvFlagSet(2, { 1800, 1000, 0, 0 });
    EXPECT_EQ(nullptr, AvFlagGetGhost(2));
    AvEnableSelection();
    AvFlagSet(8, { 1800, 1000, 0, 0 });
    EXPECT_TRUE(m_log.Saw(L"2:Map flag 8 past the 8 flags; dropped"));
    AvFlagSet(0, { 1800, 1000, 0, 0 });
    AvFlagClear(0);
    AvFlagClear(7);
    AvFlagClear(8);
    EXPECT_EQ(nullptr, AvFlagGetGhost(0));
}

// What the servers hand the gadget, item, projectile, streak and mannequin views, at
// random: numbers past their limits, points that are not finite or off the world, unknown
// agents, effects and items, flight times of every kind, with frames between. Nothing
// asserts; what cannot be shown is dropped.
TEST_F(GadgetItemTest, SeededFuzzOfWhatTheServersHandTheViews) {
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    auto real = [&rng] () -> float {
        switch (rng() % 10) {
            case 0: return std::nanf("");
            case 1: return INFINITY;
            case 2: return -INFINITY;
            case 3: return 1e30f;
            case 4: return (float)(rng() % 1000) / 1000;
            case 5: return 0;
            default: return std::uniform_real_distribution<float>(-6000, 6000)(rng);
        }
    };
    auto word = [&rng] () -> uint32_t {
        switch (rng() % 4) {
            case 0: return (uint32_t)rng();
            case 1: return 0;
            case 2: return 0xFFFFFFFF;
            default: return (uint32_t)(rng() % 100);
        }
    };
    auto agent = [&rng] () -> AgentId {
        const AgentId agents[] = { GADGET, ITEM, ITEM_2, CHAR, OTHER_CHAR, 0, 77 };
        return agents[rng() % (sizeof(agents) / sizeof(agents[0]))];
    };
    MakeGadget(L"Gadget.mdl");
    CCharView * hero = AddChar(CHAR);
    HModel weapon = ModelCreate(modelfiles::Path(L"Weapon.mdl").c_str(), { 1500, 1000, 0 }, MODEL_CREATE_NO_IMPOSTOR,
        nullptr);
    hero->SetModel(weapon);
    HandleClose((HHandle)weapon);
    AvSetFocusAgent(CHAR);
    const std::wstring missile = modelfiles::Path(L"Missile.mdl");
    unsigned flown = 0;
    for (unsigned step = 0; step < 3000; ++step) {
        switch (rng() % 11) {
            case 0:
                AvMannequinSetPlace(word() % 80, { real(), real(), real() }, { real(), real() });
                break;
            case 1: {
                uint32_t ids[AV_MANNEQUIN_ITEMS + 2];
                uint16_t colors[AV_MANNEQUIN_ITEMS + 2];
                uint8_t tints[AV_MANNEQUIN_ITEMS + 2];
                for (unsigned i = 0; i < AV_MANNEQUIN_ITEMS + 2; ++i) {
                    ids[i] = rng() % 2 ? 0 : rng() % 400;
                    colors[i] = (uint16_t)rng();
                    tints[i] = (uint8_t)rng();
                }
                AvMannequinSetAppearance(word() % 80, rng() % 2 ? 0 : (uint32_t)rng(), rng() % (AV_MANNEQUIN_ITEMS + 3),
                    ids, colors, tints);
                break;
            }
            case 2:
                AvMannequinClear(word() % 80);
                break;
            case 3:
                AvGadgetLaunchProjectile(agent(), { real(), real(), word() % 3, 0 }, real(), word() % 2100, word());
                break;
            case 4:
                AvGadgetProjectileArrives(agent(), word(), word());
                break;
            case 5:
                if (rng() % 2)
                    AvGadgetLaunch(agent());
                else if (rng() % 2)
                    AvGadgetOpen(agent(), word());
                else
                    AvGadgetClose(agent(), word());
                break;
            case 6: {
                // Mostly flights a server could ask for, now and then a value that is not.
                auto around = [&rng, &real] (float centre, float spread) {
                    return rng() % 8 ? centre + std::uniform_real_distribution<float>(-spread, spread)(rng) : real();
                };
                AvProjectile * p = AvProjectileCreate(missile.c_str(),
                    { around(1500, 100), around(1000, 100), around(-50, 50) },
                    { around(1500, 3000), around(1000, 3000), around(0, 300) }, around(1.5f, 1.5f), word() & 1);
                if (p) {
                    AvProjectileSetStreak(p, rng() % STREAK_CLASSES);
                    ++flown;
                }
                break;
            }
            case 7:
                hero->AddWeaponStreak(word() % 20, real());
                break;
            case 8:
                AvItemDropFrom(agent(), agent());
                break;
            case 9:
                if (rng() % 2) {
                    const AgentId item = rng() % 2 ? ITEM : ITEM_2;
                    if (ManagerFindItem(item))
                        AvDestroyView(item);
                    MakeItem(item);
                }
                else
                    AvItemPickedUpBy(agent(), agent());
                break;
            default:
                ItemViewFinishPickUps(agent());
                break;
        }
        if (step % 16 == 0) {
            // Frames of every length, a second or more among them.
            const float seconds = (float)(rng() % 1500) / 1000;
            TriggerUpdate(seconds);
            TArray<HGrModel> models;
            AvProjectilesAnimate(seconds, &models);
            AvStreaksAnimate(seconds, &models);
            MannequinsDraw({ 1000, 1000, -60 }, &models);
        }
    }
    // The generator is neither all refused nor all shown.
    EXPECT_GT(flown, 0u);
    EXPECT_LT(flown, 3000u / 11);
}

} // namespace
