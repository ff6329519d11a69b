// The agent views against the realm's game server, through the message layer: after the
// map entry's players and monster (tests/realm/servers/agents.py) every character agent
// has its view, the controlled one is the focus, the views follow their agents and a
// pick finds the monster; each character has one view that wears the equipment the
// server gives it (an item never reported is logged); gadget and item agents sent on
// command get their views, and the server's values for agents without views change
// nothing.
#include <string>
#include <vector>
#include "avtest.h"
#include "vd/char/charlocal.h"
#include "vd/char/charrealmtest.h"
#include "vd/item/itemcli.h"

using namespace netclitest;

namespace {

const AgentId OWN = 21, OTHER = 22, MONSTER = 23;      // agents.OWN_AGENT, OTHER_AGENT, MONSTER_AGENT
const uint32_t PLAYER = 1, OTHER_PLAYER = 2;            // mapentry.PLAYER_ID, agents.OTHER_PLAYER
const uint32_t SWORD = 9001, SHIELD = 9002, SALVE = 9003;  // items of items.py's fixture

// The game thread is an interactive one, as the game's is: the character views build
// textured models there.
const bool s_interactiveGame = (UseInteractiveContext(), true);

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

} // namespace
