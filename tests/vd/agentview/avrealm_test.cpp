// The agent views against the realm's game server, through the message layer: after the
// map entry's players and monster (tests/realm/servers/agents.py) every character agent
// has its view, the controlled one is the focus, the views follow their agents and a
// pick finds the monster; each character has one view that wears the equipment the
// server gives it (an item never reported is logged); gadget and item agents sent on
// command get their views, and the server's values for agents without views change
// nothing.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "avtest.h"
#include "base/rtl/file.h"
#include "engine/model/model_local.h"
#include "vd/char/charlocal.h"
#include "vd/char/charrealmtest.h"
#include "vd/char/charskill.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constskill.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missiontest.h"

using namespace netclitest;

namespace {

const AgentId OWN = 21, OTHER = 22, MONSTER = 23;      // agents.OWN_AGENT, OTHER_AGENT, MONSTER_AGENT
const uint32_t PLAYER = 1, OTHER_PLAYER = 2;            // mapentry.PLAYER_ID, agents.OTHER_PLAYER
const uint32_t SWORD = 9001, SHIELD = 9002, SALVE = 9003;  // items of items.py's fixture

// The game thread is an interactive one, as the game's is: the character views build
// textured models there.
const bool s_interactiveGame = (UseInteractiveContext(), true);

// What the views said while the realm's characters fought: the UI message, its first
// word, the trigger clock and the acting view's row then.
struct FightPost {
    uint32_t msgId;
    uint32_t word;
    double   clock;
    int32_t  row;
};

std::vector<FightPost> & FightPosts () {
    static std::vector<FightPost> s_posts;
    return s_posts;
}

void RecordFight (uint32_t msgId, const void * data) {
    if (msgId != AV_UI_MSG_FLOAT_NUMBER && msgId != AV_UI_MSG_SKILL_STARTED && msgId != AV_UI_MSG_SKILL_DONE)
        return;
    const uint32_t word = *(const uint32_t *)data;
    const CCharView * view = AvFindCharView(word);
    FightPosts().push_back({ msgId, word, TriggerGetClock(), view ? view->m_animation : CHAR_ANIM_NONE });
}

// The views created, by agent (0x10000007 carries the agent).
std::vector<AgentId> & Created () {
    static std::vector<AgentId> s_created;
    return s_created;
}

void CountCreated (uint32_t msgId, const void * data) {
    if (msgId == AV_UI_MSG_VIEW_CREATED)
        Created().push_back((AgentId)(uintptr_t)data);
}

unsigned CreatedCount (AgentId agent) {
    unsigned count = 0;
    for (AgentId created : Created())
        count += created == agent;
    return count;
}

// Message 33: agent of definition and data word standing at (x, y).
std::string CreateAgentCommand (AgentId agent, uint32_t def, uint32_t dataWord, int x, int y) {
    return "game agent 33 " + std::to_string(agent) + " " + std::to_string(dataWord) + " " + std::to_string(def) +
        " 0 " + std::to_string(x) + "," + std::to_string(y) + " 0 1,0 1 200 1 10. 0 0. 0 0 0 0 0,0 0,0 0 0 0,0 0";
}

// What the views played and said about items: the sounds' paths and the picked-up items.
std::vector<std::wstring> & ItemSoundsPlayed () {
    static std::vector<std::wstring> s_sounds;
    return s_sounds;
}

std::vector<uint32_t> & PickedUp () {
    static std::vector<uint32_t> s_items;
    return s_items;
}

unsigned PlayedFile (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    unsigned count = 0;
    for (const std::wstring & played : ItemSoundsPlayed())
        count += played == path;
    return count;
}

bool ItemShown (AgentId item) {
    const CAgentView * view = ManagerFindItem(item);
    return view && (view->m_flags & AV_FLAG_SUBCLASS_A);
}

class AgentViewRealmTest : public CharRealmTest {
protected:
    void SetUp () override {
        CharRealmTest::SetUp();
        avtest::LoadPrefsOnce();
        StartInCharRoom();
        OnGame([] {
            AvCallsReset();
            AvCreate();
        });
    }
    void TearDown () override {
        OnGame([] {
            AvDestroy();
            CharCliContextReset();
            MapUnload();
        });
        CharRealmTest::TearDown();
    }
    CLogLines m_log;
    // Until done, a frame of the views at a time.
    bool UntilFramed (std::function<bool ()> done) {
        return Until([&done] {
            AvUpdate(1.0f / 60);
            return done();
        });
    }
    // The realm's characters entered with their views, the camera over the player's.
    void EnterCharacters () {
        ASSERT_EQ("", Realm("game agents enter -"));
        ASSERT_EQ("", Realm("game agents company"));
        ASSERT_TRUE(Until([] {
            return AvGetType(OWN) == AV_TYPE_CHAR && AvGetType(OTHER) == AV_TYPE_CHAR && AvGetType(MONSTER) == AV_TYPE_CHAR;
        }));
        OnGame([] {
            MathVec3 at;
            AvGetPosition(&at, OWN);
            AvSetCamera({ at.x - 300, at.y, at.z - 100 }, at);
            FightPosts().clear();
            AvSetUiTrace(RecordFight);
        });
    }
    // Where the agent stands in the predicted world, on the game thread.
    static MapPoint Where (AgentId agent) {
        MapPoint p = {};
        AgentGetPosition(&p, agent);
        return p;
    }
};

TEST_F(AgentViewRealmTest, TheMapsCharactersHaveViewsThatFollowAndArePicked) {
    ASSERT_EQ("", Realm("game agents enter -"));
    ASSERT_TRUE(Until([] {
        return AvGetType(OWN) == AV_TYPE_CHAR && AvGetType(OTHER) == AV_TYPE_CHAR && AvGetType(MONSTER) == AV_TYPE_CHAR;
    }));
    ASSERT_TRUE(Until([] { return AvGetFocusAgent() == OWN; }));
    OnGame([] {
        EXPECT_EQ(PLAYER, AvGetPlayerId(OWN));
        EXPECT_EQ(OTHER_PLAYER, AvGetPlayerId(OTHER));
        EXPECT_FALSE(AvIsPlayer(MONSTER));
        EXPECT_TRUE(AvValidate(MONSTER));
        TArray<AgentId> characters;
        AvEnumAgents(AV_TYPE_CHAR, &characters);
        EXPECT_EQ(3u, characters.Count());
    });

    // The monster is put elsewhere: its view follows at the next frame.
    ASSERT_EQ("", Realm("game agent 45 23 1500,700 0"));
    ASSERT_TRUE(Until([] { return Where(MONSTER).x == 1500 && Where(MONSTER).y == 700; }));
    OnGame([] {
        AvUpdate(0.016f);
        MathVec3 at;
        AvGetPosition(&at, MONSTER);
        EXPECT_EQ(1500.0f, at.x);
        EXPECT_EQ(700.0f, at.y);

        // Seen from 2000 units south, level with its middle (beyond the near limit that
        // the focus character far west sets), the monster is picked.
        const float middle = at.z - AvGetHeight(MONSTER) * 0.5f;
        const MathVec3 eye = { at.x, at.y - 2000, middle }, target = { at.x, at.y, middle };
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5707963f, avtest::FAR_DISTANCE, 1, GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, { 0, 0, -1 });
        AvSetCamera(eye, target);
        // The rectangle query marks its views seen, as the drawable pass would.
        TArray<AgentId> around;
        const float rect[4] = { at.x - 100, at.y - 100, at.x + 100, at.y + 100 };
        AvEnumAgentsInRect(rect, AV_TYPE_CHAR, &around);
        ASSERT_EQ(1u, around.Count());
        EXPECT_EQ(MONSTER, around[0]);
        EXPECT_EQ(MONSTER, AvPick(AV_TYPE_CHAR, { 0, 0 }));
        EXPECT_EQ(0u, AvPick(AV_TYPE_GADGET, { 0, 0 }));
    });

    // Values for an agent without a view, and one past the agent ids, change nothing.
    ASSERT_EQ("", Realm("game agents value 1 999 5"));
    ASSERT_EQ("", Realm("game agents value 36 16384 5"));
    ASSERT_EQ("", Realm("game agents value 36 23 7"));
    ASSERT_TRUE(Until([] {
        unsigned count = 0;
        const AvCall * calls = AvCallsGet(&count);
        return count && calls[count - 1].call == AV_CALL_CHAR_SET_LEVEL;
    }));
    OnGame([] {
        unsigned count = 0;
        const AvCall * calls = AvCallsGet(&count);
        EXPECT_EQ(MONSTER, calls[count - 1].agent);
        EXPECT_EQ(7u, calls[count - 1].words[0]);
        EXPECT_EQ(0u, ManagerFindAgent(999) ? 1u : 0u);
    });

    // The agent goes, and its view with it.
    ASSERT_EQ("", Realm("game agent 34 23"));
    ASSERT_TRUE(Until([] { return AvGetType(MONSTER) == 0; }));
    EXPECT_EQ("-", Realm("game faults"));
}

TEST_F(AgentViewRealmTest, EachCharacterHasOneViewThatWearsItsEquipment) {
    OnGame([] {
        Created().clear();
        AvSetUiTrace(CountCreated);
    });
    ASSERT_EQ("", Realm("game items enter"));
    ASSERT_TRUE(Until([] { return ItemCliGetData(SWORD) && ItemCliGetData(SALVE); }));
    ASSERT_EQ("", Realm("game agents enter -"));
    ASSERT_TRUE(Until([] {
        return AvGetType(OWN) == AV_TYPE_CHAR && AvGetType(OTHER) == AV_TYPE_CHAR && AvGetType(MONSTER) == AV_TYPE_CHAR;
    }));
    OnGame([] {
        for (AgentId agent : { OWN, OTHER, MONSTER }) {
            EXPECT_EQ(1u, CreatedCount(agent)) << agent;
            const CCharView * view = AvFindCharView(agent);
            ASSERT_TRUE(view && view->m_model && view->m_composite) << agent;
        }
        EXPECT_TRUE(AvFindCharView(OTHER)->m_playerComposite);
        EXPECT_FALSE(AvFindCharView(MONSTER)->m_playerComposite);
    });

    // The hands, then one more slot (the server's slot 2 is the view's 2).
    ASSERT_EQ("", Realm("game char 109 " + std::to_string(OTHER) + " " + std::to_string(SWORD) + " " +
        std::to_string(SHIELD)));
    ASSERT_EQ("", Realm("game char 111 " + std::to_string(OTHER) + " 2 " + std::to_string(SALVE)));
    ASSERT_TRUE(Until([] {
        AvUpdate(1.0f / 60);
        return CompositeGetSlotItem(AvFindCharView(OTHER)->m_composite, 2) == SALVE;
    }));
    OnGame([] {
        const CCharView * view = AvFindCharView(OTHER);
        EXPECT_EQ(SWORD, CompositeGetSlotItem(view->m_composite, 0));
        EXPECT_EQ(SHIELD, CompositeGetSlotItem(view->m_composite, 1));
        EXPECT_EQ(1, view->m_weaponSet);                // a sword beside a shield
        EXPECT_EQ(2, view->m_weaponSound);
    });

    // An item the item client never heard of: logged, the monster's hand stays empty.
    m_log.Take();
    ASSERT_EQ("", Realm("game char 111 " + std::to_string(MONSTER) + " 0 4242"));
    ASSERT_TRUE(Until([this] {
        AvUpdate(1.0f / 60);
        return m_log.Saw(L"(AgentId=23) equipped unreported item #4242");
    }));
    OnGame([] {
        EXPECT_EQ(0u, CompositeGetSlotItem(AvFindCharView(MONSTER)->m_composite, 0));
        EXPECT_EQ(CHAR_ITEM_TYPE_NONE, AvFindCharView(MONSTER)->m_mainType);
        AvSetUiTrace(nullptr);
    });
    EXPECT_EQ("-", Realm("game faults"));
}

TEST_F(AgentViewRealmTest, GadgetsAndItemsSentOnCommandGetTheirViews) {
    ASSERT_EQ("", Realm("game gadget 266 4 0x7E04 0 100 Great~Door"));
    ASSERT_EQ("", Realm(CreateAgentCommand(30, 2, 4, 600, 600)));
    ASSERT_TRUE(Until([] { return AvGetType(30) == AV_TYPE_GADGET; }));
    ASSERT_EQ("", Realm("game gadget 280 30 0x21"));
    ASSERT_TRUE(Until([] {
        unsigned count = 0;
        const AvCall * calls = AvCallsGet(&count);
        return count && calls[count - 1].call == AV_CALL_GADGET_SET_UNSELECTABLE;
    }));

    ASSERT_EQ("", Realm("game items enter"));
    ASSERT_TRUE(Until([] { return ItemCliGetData(SWORD) != nullptr; }));
    ASSERT_EQ("", Realm(CreateAgentCommand(40, 4, SWORD, 650, 600)));
    ASSERT_TRUE(Until([] { return AvGetType(40) == AV_TYPE_ITEM; }));
    OnGame([] { EXPECT_EQ(SWORD, AvGetItemId(40)); });
    ASSERT_EQ("", Realm("game agent 34 40"));
    ASSERT_TRUE(Until([] { return AvGetType(40) == 0; }));
    EXPECT_EQ("-", Realm("game faults"));
}

// The gadget kinds' scale bytes: 150 draws the gadget half as large again, 100 as it is.
// Through the realm, a gadget's drop announced before its item (364) stays hidden until
// the server opens the gadget (280), then shows with its type's drop sound (the sword, type
// 2); the gadget's projectile (165) and its arrival (168) finish the characters' null
// view's action at the flight's end (1 s); the player's character picks the item up (349,
// then the pick-up, 160 {39}): the type's pick-up sound and 0x100000F4 with the item.
TEST_F(AgentViewRealmTest, AGadgetsDropItsProjectileAndAPickUpGoThroughTheRealm) {
    const AgentId chest = 30, door = 31, sword = 40;
    const uint32_t dropSound = 91612, pickUpSound = 91613;      // type 2's
    EnterCharacters();
    ASSERT_EQ("", Realm("game items enter"));
    ASSERT_TRUE(Until([] { return ItemCliGetData(SWORD) != nullptr; }));
    ASSERT_EQ("", Realm("game gadget 266 4 0x7E04 0 150 Chest"));
    ASSERT_EQ("", Realm("game gadget 266 5 0x7E04 0 100 Door"));
    ASSERT_EQ("", Realm(CreateAgentCommand(chest, 2, 4, 600, 600)));
    ASSERT_EQ("", Realm(CreateAgentCommand(door, 2, 5, 700, 600)));
    ASSERT_TRUE(Until([&] { return AvGetType(chest) == AV_TYPE_GADGET && AvGetType(door) == AV_TYPE_GADGET; }));
    OnGame([&] {
        EXPECT_FLOAT_EQ(1.5f, ManagerFindGadget(chest)->m_scale);
        EXPECT_FLOAT_EQ(1.5f, ModelGetScale(ManagerFindGadget(chest)->m_model));
        EXPECT_FLOAT_EQ(1.0f, ManagerFindGadget(door)->m_scale);
        ItemSoundsPlayed().clear();
        PickedUp().clear();
        AvSoundSetTrace([] (const AvSoundPlayed & p) { ItemSoundsPlayed().push_back(p.path); });
        AvSetUiTrace([] (uint32_t msgId, const void * data) {
            if (msgId == AV_UI_MSG_ITEM_PICKED_UP)
                PickedUp().push_back((uint32_t)(uintptr_t)data);
        });
    });

    ASSERT_EQ("", Realm("game items send 364 " + std::to_string(sword) + " " + std::to_string(chest)));
    ASSERT_EQ("", Realm(CreateAgentCommand(sword, 4, SWORD, 650, 600)));
    ASSERT_TRUE(Until([&] { return AvGetType(sword) == AV_TYPE_ITEM; }));
    OnGame([&] {
        EXPECT_FALSE(ItemShown(sword));
        EXPECT_EQ(0u, PlayedFile(dropSound));
    });
    ASSERT_EQ("", Realm("game gadget 280 30 1"));
    ASSERT_TRUE(UntilFramed([&] { return ItemShown(sword); }));
    OnGame([&] { EXPECT_EQ(1u, PlayedFile(dropSound)); });

    // The launch flies at the next frame (no launch animation pending); the server's
    // arrival comes during the flight and the null view's action waits for its end.
    unsigned before = 0;
    OnGame([&before] { before = AvCharGetActionCount(); });
    ASSERT_EQ("", Realm("game char 165 30 2000,600 0 1065353216 0 90 0"));
    double launched = 0, finished = 0;
    ASSERT_TRUE(UntilFramed([&] {
        unsigned count = 0;
        const AvCall * calls = AvCallsGet(&count);
        for (unsigned i = 0; i < count && !launched; ++i)
            if (calls[i].call == AV_CALL_GADGET_LAUNCH_PROJECTILE)
                launched = TriggerGetClock();
        return launched != 0;
    }));
    ASSERT_EQ("", Realm("game char 168 30 90 5"));
    ASSERT_TRUE(UntilFramed([&] { return AvCharGetActionCount() == before + 1; }));
    ASSERT_TRUE(UntilFramed([&] {
        finished = TriggerGetClock();
        return AvCharGetActionCount() == before;
    }));
    EXPECT_NEAR(1.0, finished - launched, 0.1);

    ASSERT_EQ("", Realm("game items send 349 " + std::to_string(SWORD) + " " + std::to_string(OWN)));
    ASSERT_TRUE(Until([&] { return !AvMatch(sword, AV_TYPE_ITEM); }));
    ASSERT_EQ("", Realm("game char 160 39 " + std::to_string(OWN) + " " + std::to_string(sword)));
    ASSERT_TRUE(UntilFramed([&] { return AvGetType(sword) == 0; }));
    OnGame([&] {
        EXPECT_EQ(1u, PlayedFile(pickUpSound));
        EXPECT_EQ(std::vector<uint32_t>({ SWORD }), PickedUp());
        AvSoundSetTrace(nullptr);
        AvSetUiTrace(nullptr);
    });
    EXPECT_EQ("-", Realm("game faults"));
}

// The realm's blow of the other player on the player's character: the attack row on one
// and, at the contact half a second in (interval 1, modifier 1), the spark and the damage
// number over the other, whose bar then shows the loss.
TEST_F(AgentViewRealmTest, TheRealmsBlowLandsAtItsContactWithItsNumber) {
    EnterCharacters();
    float before = 0;
    OnGame([&before] { before = AvCharStatShown(AvFindCharView(OWN)->m_dataVisible.stats[AV_CHAR_STAT_HEALTH]); });
    ASSERT_EQ("", Realm("game agents attack 22 21 -0.1"));
    // The swing began after the last frame that showed none and by the first that shows it
    // (a slow frame under load may hold both its start and its contact).
    double quiet = 0, swing = 0;
    unsigned ghosts = 0;
    ASSERT_TRUE(UntilFramed([&quiet, &swing, &ghosts] {
        const int32_t row = AvFindCharView(OTHER)->m_animation;
        if (row == CHAR_ANIM_WIND_UP || (row >= CHAR_ANIM_ATTACK_FIRST && row <= CHAR_ANIM_ATTACK_LAST)) {
            swing = TriggerGetClock();
            return true;
        }
        quiet = TriggerGetClock();
        unsigned dead = 0, free = 0;
        GhostGetCounts(&ghosts, &dead, &free);          // before the impact's spark
        return false;
    }));
    ASSERT_TRUE(UntilFramed([] {
        for (const FightPost & post : FightPosts())
            if (post.msgId == AV_UI_MSG_FLOAT_NUMBER && post.word == OWN)
                return true;
        return false;
    }));
    OnGame([&] {
        const FightPost & number = FightPosts().back();
        EXPECT_GE(number.clock - 0.5, quiet - 0.05);
        EXPECT_LE(number.clock - 0.5, swing + 0.05);
        unsigned active = 0, dead = 0, free = 0;
        GhostGetCounts(&active, &dead, &free);
        EXPECT_GT(active + dead, ghosts);               // the impact's spark
        EXPECT_NEAR(before - 0.1f, AvCharStatShown(AvFindCharView(OWN)->m_dataVisible.stats[AV_CHAR_STAT_HEALTH]),
            1e-4f);
        EXPECT_EQ(0u, AvCharGetActionCount());
        AvSetUiTrace(nullptr);
    });
    EXPECT_EQ("-", Realm("game faults"));
}

// With a view, the interface reads the character's visible data: the server's blow has
// reached the shared record but waits for its contact, and the bar keeps its health
// until then.
TEST_F(AgentViewRealmTest, WithAViewTheInterfaceReadsTheDataThatWaitsForTheBlow) {
    EnterCharacters();
    AvStatRecord before = {};
    OnGame([&before] { AvGetCharHealth(OWN, &before); });
    ASSERT_EQ("", Realm("game agents attack 22 21 -0.25"));
    // No frame of the views: the damage is on the shared record, the blow still queued.
    ASSERT_TRUE(Until([&before] {
        AvStatRecord shared = {};
        AvCharDataGetStat(OWN, AV_CHAR_STAT_HEALTH, &shared);
        return shared.shown < before.shown - 0.2f;
    }));
    OnGame([&before] {
        AvStatRecord shown = {};
        AvGetCharHealth(OWN, &shown);
        EXPECT_FLOAT_EQ(before.shown, shown.shown) << "the blow has not landed";
    });
    ASSERT_TRUE(UntilFramed([&before] {
        AvStatRecord shown = {};
        AvGetCharHealth(OWN, &shown);
        return shown.shown < before.shown - 0.2f;
    })) << "the blow lands";
    OnGame([] { AvSetUiTrace(nullptr); });
    EXPECT_EQ("-", Realm("game faults"));
}

// A level the server queues (37) behind a blow shows when the blow lands: a guild or team
// colour change that comes meanwhile leaves the shown level as it was.
TEST_F(AgentViewRealmTest, AQueuedLevelWaitsForItsEffectThroughOtherChanges) {
    EnterCharacters();
    uint32_t before = 0;
    OnGame([&before] { before = AvGetCharLevel(OTHER); });
    const uint32_t level = before == 17 ? 18 : 17;
    ASSERT_EQ("", Realm("game agents attack 21 22 -0.01"));
    ASSERT_EQ("", Realm("game agents value 37 22 " + std::to_string(level)));
    ASSERT_EQ("", Realm("game agents value 30 22 5"));
    ASSERT_EQ("", Realm("game agents value 65 22 3"));
    ASSERT_TRUE(Until([] { return AvCharDataGet(OTHER)->teamColor == 3; }));
    OnGame([&] {
        EXPECT_EQ(level, AvCharDataGetLevel(OTHER)) << "the shared record has it";
        EXPECT_EQ(before, AvGetCharLevel(OTHER)) << "the blow has not landed";
    });
    ASSERT_TRUE(UntilFramed([level] { return AvGetCharLevel(OTHER) == level; }));
    OnGame([] { AvSetUiTrace(nullptr); });
    EXPECT_EQ("-", Realm("game faults"));
}

// A dead character with a view reads a full share of the server's, whatever the server
// last said (0.3), with nothing shown and no local rate.
TEST_F(AgentViewRealmTest, ADeadCharacterWithAViewReadsAFullShare) {
    EnterCharacters();
    ASSERT_EQ("", Realm("game char 158 22 0x3E99999A 0"));         // energy share 0.3
    ASSERT_TRUE(Until([] {
        AvStatRecord shared = {};
        AvCharDataGetStat(OTHER, AV_CHAR_STAT_ENERGY, &shared);
        return fabsf(shared.serverFraction - 0.3f) < 1e-4f;
    }));
    ASSERT_EQ("", Realm("game char 241 22 16"));
    ASSERT_TRUE(UntilFramed([] { return (AvGetCharFlags(OTHER) & AV_CHAR_STATUS_DEAD) != 0; }));
    OnGame([] {
        ASSERT_TRUE(AvFindCharView(OTHER));
        AvStatRecord energy = {};
        AvGetCharEnergy(OTHER, &energy);
        EXPECT_EQ(0.0f, energy.shown);
        EXPECT_EQ(0.0f, energy.localRate);
        EXPECT_EQ(1.0f, energy.serverFraction);
        EXPECT_TRUE(energy.status & AV_CHAR_STATUS_DEAD);
        AvSetUiTrace(nullptr);
    });
    ASSERT_EQ("", Realm("game char 241 22 0"));
    EXPECT_EQ("-", Realm("game faults"));
}

// The player's own blow on another character: the number floats over the one struck,
// with the player's character as its source (the fixture enters no map, so the local
// player's id is set here, as a map entry sets it, before the views are made).
TEST_F(AgentViewRealmTest, TheOwnBlowFloatsItsNumberOverTheStruck) {
    OnGame([] { missiontest::Context().playerId = 1; });          // agents.py's own player
    EnterCharacters();
    OnGame([] {
        EXPECT_TRUE(AvFindCharView(OWN)->m_charFlags & CHAR_FLAG_OWN);
        FightPosts().clear();
        AvSetUiTrace(RecordFight);
    });
    ASSERT_EQ("", Realm("game agents attack 21 22 -0.25"));
    const bool floated = UntilFramed([] {
        for (const FightPost & post : FightPosts())
            if (post.msgId == AV_UI_MSG_FLOAT_NUMBER && post.word == OTHER)
                return true;
        return false;
    });
    // The id outlives a context reset: later tests see no own character.
    OnGame([] {
        AvSetUiTrace(nullptr);
        missiontest::Context().playerId = 0;
        missiontest::ResetContext();
    });
    EXPECT_TRUE(floated);
    EXPECT_EQ("-", Realm("game faults"));
}

// A kill (status 241 with the dead bit) shows the fall at the next frame; the body
// stays down at the fall's end, and whatever asks for its idle then gets the dead
// pose; the status without the bit raises the character again.
TEST_F(AgentViewRealmTest, AKillShowsTheFallAndAResurrectionTheRise) {
    EnterCharacters();
    ASSERT_EQ("", Realm("game char 241 22 16"));
    ASSERT_TRUE(UntilFramed([] { return AvFindCharView(OTHER)->m_animation == CHAR_ANIM_DYING; }));
    OnGame([] { EXPECT_TRUE(AvFindCharView(OTHER)->m_charFlags & CHAR_FLAG_DEAD); });
    ASSERT_TRUE(UntilFramed([] { return !(AvFindCharView(OTHER)->m_animState & CHAR_STATE_SEQ_END); }));
    OnGame([] {
        CCharView * view = AvFindCharView(OTHER);
        EXPECT_EQ(CHAR_ANIM_DYING, view->m_animation);      // held at its end, not stood up
        EXPECT_EQ(0u, AvCharGetActionCount());
        view->PlayMoveOrIdle();
        EXPECT_EQ(CHAR_ANIM_DEAD, view->m_animation);
        AvSetUiTrace(nullptr);
    });
    ASSERT_EQ("", Realm("game char 241 22 0"));
    ASSERT_TRUE(UntilFramed([] { return AvFindCharView(OTHER)->m_animation == CHAR_ANIM_RESURRECT; }));
    OnGame([] { EXPECT_FALSE(AvFindCharView(OTHER)->m_charFlags & CHAR_FLAG_DEAD); });
    EXPECT_EQ("-", Realm("game faults"));
}

// An item dropped by two gadgets of the realm (364 from each before the item's agent):
// the chest's opening starts the item's spawn animation (the effect of archive file 84584,
// here the model writer's one-second "ItemSpawn.mdl"); the door's opening half a second
// later starts it again, and the item appears with its drop sound when that second
// animation ends, not when the first would have.
// Views whose models load: a device of the game thread's (the recording driver), which
// outlives the views.
class AgentViewRealmDeviceTest : public AgentViewRealmTest {
protected:
    void SetUp () override {
        AgentViewRealmTest::SetUp();
        OnGame([this] {
            m_driver = std::make_unique<ddirec::CRecorder>();
            m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        });
        ASSERT_TRUE(m_device);
    }
    void TearDown () override {
        OnGame([this] {
            AvDestroy();
            AvCreate();
            if (m_device)
                GrDeviceDestroy(m_device);
            m_driver.reset();
        });
        AgentViewRealmTest::TearDown();
    }
    std::unique_ptr<ddirec::CRecorder> m_driver;
    HGrDevice m_device = nullptr;
};

TEST_F(AgentViewRealmDeviceTest, ASecondSpawnOfAnItemRunsItsWholeAnimation) {
    const AgentId chest = 30, door = 31, sword = 40;
    const uint32_t spawnFile = 84584, dropSound = 91612;
    const float spawnSeconds = 1.0f;            // modelwriter.ITEM_SPAWN_SECONDS
    HModel spawn = nullptr;
    EnterCharacters();
    OnGame([&] {
        const std::vector<uint8_t> model = modelfiles::Read(L"ItemSpawn.mdl");
        ASSERT_FALSE(model.empty());
        HFile file = FileOpenStream(nullptr, spawnFile, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, model.data(), (unsigned)model.size());
        FileWaitWrites(file);
        FileClose(file);
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(spawnFile, path);
        spawn = ModelCreate(path, { 0, 0, 0 }, 2, nullptr);
        ItemSoundsPlayed().clear();
        AvSoundSetTrace([] (const AvSoundPlayed & p) { ItemSoundsPlayed().push_back(p.path); });
    });
    // Loaded before the drop: a spawn effect still loading shows the item at once.
    ASSERT_TRUE(Until([&] { return spawn && ModelIsLoaded(spawn) && AvSeqPickVariant(spawn, 0, 0) >= 0; }));
    ASSERT_EQ("", Realm("game items enter"));
    ASSERT_TRUE(Until([] { return ItemCliGetData(SWORD) != nullptr; }));
    ASSERT_EQ("", Realm("game gadget 266 4 0x7E04 0 100 Chest"));
    ASSERT_EQ("", Realm(CreateAgentCommand(chest, 2, 4, 600, 600)));
    ASSERT_EQ("", Realm(CreateAgentCommand(door, 2, 4, 700, 600)));
    ASSERT_TRUE(Until([&] { return AvGetType(chest) == AV_TYPE_GADGET && AvGetType(door) == AV_TYPE_GADGET; }));
    ASSERT_EQ("", Realm("game items send 364 " + std::to_string(sword) + " " + std::to_string(chest)));
    ASSERT_EQ("", Realm("game items send 364 " + std::to_string(sword) + " " + std::to_string(door)));
    ASSERT_EQ("", Realm(CreateAgentCommand(sword, 4, SWORD, 650, 600)));
    ASSERT_TRUE(Until([&] { return AvGetType(sword) == AV_TYPE_ITEM; }));

    ASSERT_EQ("", Realm("game gadget 280 30 1"));
    ASSERT_TRUE(UntilFramed([&] { return ItemShown(sword); }));
    double second = 0;
    OnGame([&] {
        EXPECT_EQ(0u, PlayedFile(dropSound)) << "the chest's animation runs";
        for (unsigned frame = 0; frame < 30; ++frame)
            AvUpdate(1.0f / 60);
        second = TriggerGetClock();
    });
    ASSERT_EQ("", Realm("game gadget 280 31 1"));
    ASSERT_TRUE(UntilFramed([&] { return PlayedFile(dropSound) != 0; }));
    OnGame([&] {
        EXPECT_GE(TriggerGetClock() - second, spawnSeconds - 0.01) << "the door's animation ran to its end";
        EXPECT_EQ(1u, PlayedFile(dropSound));
        AvSoundSetTrace(nullptr);
        HandleClose((HHandle)spawn);
        FileDelete(nullptr, spawnFile);
    });
    EXPECT_EQ("-", Realm("game faults"));
}

// An emote with a prop (the realm's options 23 {1}, then its sequence 22): the realm's
// character has no such motion, so it goes on standing, and the prop, attached for the
// emote, goes with its flag at that update already; the next emote attaches one again
// (a prop only comes while the flag is clear).
TEST_F(AgentViewRealmTest, AnEmotesPropGoesOnceItsAnimationHasEnded) {
    const auto emotes = [] {
        unsigned calls = 0, count = 0;
        const AvCall * all = AvCallsGet(&count);
        for (unsigned i = 0; i < count; ++i)
            calls += all[i].call == AV_CALL_CHAR_EMOTE && all[i].agent == OWN;
        return calls;
    };
    EnterCharacters();
    for (unsigned round = 1; round <= 2; ++round) {
        ASSERT_EQ("", Realm("game agents value 23 21 1"));
        ASSERT_EQ("", Realm("game agents value 22 21 " + std::to_string(0x9A11C004u)));
        ASSERT_TRUE(UntilFramed([&] { return emotes() == round && AvCharGetActionCount() == 0; }));
        OnGame([&] {
            for (unsigned frame = 0; frame < 3; ++frame)
                AvUpdate(1.0f / 60);
            const CCharView * view = AvFindCharView(OWN);
            EXPECT_NE(CHAR_ANIM_SEQUENCE_ONCE, view->m_animation);
            EXPECT_FALSE(view->m_charFlags & CHAR_FLAG_PROP) << round;
            unsigned props = 0;
            for (const AvCharLink & link : view->m_links)
                props += link.kind == 5 && link.key == 0;
            EXPECT_EQ(0u, props) << "no emote plays, round " << round;
        });
    }
    EXPECT_EQ("-", Realm("game faults"));
}

// The player's skill use: the realm casts it (agent values 60 and 58 between its pending
// and done answers), the view plays the cast and says so (0x10000027), and at the
// activation's end the release (0x10000024).
TEST_F(AgentViewRealmTest, ThePlayersSkillUseIsCastAndReleased) {
    const uint32_t skill = 7;
    OnGame([] {
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        ConstSkill row = ConstSkillEmptyRow(skill);
        row.campaign = 1;
        row.type = 1;
        row.activation = 1.0f;
        ConstSkillStandIn(row);
    });
    EnterCharacters();
    ASSERT_EQ("", Realm("game mask 3 3 3 3"));
    ASSERT_TRUE(Until([] {
        return CharCliGetContext()->playerControlledChar && MissionCliGetCampaignMask() == 3;
    }));
    ASSERT_EQ("", Realm("game skills learn 7:1"));
    ASSERT_EQ("", Realm("game skills bar 21 7"));
    ASSERT_TRUE(Until([] { return CharCliSkillBarFind(OWN) && CharCliSkillGetLearned(skill) == 1; }));
    OnGame([] {
        CharCliSkillUse(OWN, 0, OWN, 0);
        MsgConnFlush(NetCliGetGameConn());
    });
    ASSERT_TRUE(UntilFramed([] {
        for (const FightPost & post : FightPosts())
            if (post.msgId == AV_UI_MSG_SKILL_DONE)
                return true;
        return false;
    }));
    OnGame([] {
        std::vector<FightPost> skills;
        for (const FightPost & post : FightPosts())
            if (post.msgId != AV_UI_MSG_FLOAT_NUMBER && post.word == OWN)
                skills.push_back(post);
        ASSERT_EQ(2u, skills.size());
        EXPECT_EQ(AV_UI_MSG_SKILL_STARTED, skills[0].msgId);
        EXPECT_GE(skills[0].row, 36);                   // a cast or its preparation
        EXPECT_LE(skills[0].row, 52);
        EXPECT_EQ(AV_UI_MSG_SKILL_DONE, skills[1].msgId);
        EXPECT_NEAR(1.0, skills[1].clock - skills[0].clock, 0.05);
        AvSetUiTrace(nullptr);
        ConstGameDataUnload();
        missiontest::ResetContext();
    });
    EXPECT_EQ("uses=1 last=76", Realm("game skills info"));
    EXPECT_EQ("-", Realm("game faults"));
}

} // namespace
