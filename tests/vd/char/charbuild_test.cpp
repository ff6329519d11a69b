// A character's build and company through the real message layer: attribute states with
// their predicted changes (55-60, client messages 14-16), professions and morale (157,
// 183, 184), the hero pool and pets (98, 99, 102, 114-121, 179-181), the observer focus
// (173, 174), the score (192, 194, 195) and player links (177, 178); what the server may
// not send, and a seeded fuzz of all of them.
#include <cstring>
#include <random>
#include "charagents.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "support/fuzzseed.h"
#include "vd/char/gamedatafile.h"
#include "engine/model/model.h"
#include "vd/composite/composite.h"
#include "vd/const/consthero.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missiontest.h"

using namespace charagents;

namespace {

const uint32_t AGENT = 5;   // an agent with an attribute state

struct Sent {
    std::vector<uint32_t> words;    // id, then the fields' slots
};

std::vector<Post> & BuildPosts () {
    static std::vector<Post> s_posts;
    return s_posts;
}

std::vector<Sent> & SentMsgs () {
    static std::vector<Sent> s_sent;
    return s_sent;
}

void RecordBuildPost (uint32_t msgId, const void * data) {
    Post post = { msgId, {} };
    const uint32_t * words = (const uint32_t *)data;
    switch (msgId) {
        case CHAR_UI_MSG_ATTRIB_UNLISTED:
        case CHAR_UI_MSG_ATTRIB_POINTS:
        case CHAR_UI_MSG_ATTRIB_TOTAL:
        case CHAR_UI_MSG_MORALE:
        case CHAR_UI_MSG_PET_ADDED:
        case CHAR_UI_MSG_PET_AI_MODE:
        case CHAR_UI_MSG_PET_TARGET:
        case CHAR_UI_MSG_SECONDARY_BITS:
            post.words = { words[0], words[1] };
            break;
        case CHAR_UI_MSG_ATTRIB_CHANGED: {
            const CharCliAttribChanged * changed = (const CharCliAttribChanged *)data;
            post.words = { changed->agent, changed->entry->attrib, changed->entry->baseValue, changed->entry->cost };
            break;
        }
        case CHAR_UI_MSG_HERO_DEACTIVATED:
        case CHAR_UI_MSG_HERO_ACTIVATED:
        case CHAR_UI_MSG_HERO_AI_MODE:
            post.words = { words[0], words[1], words[3] };
            break;
        case CHAR_UI_MSG_OBSERVER_TEAMS: {
            const CharCliObserverTeams * teams = (const CharCliObserverTeams *)data;
            post.words.assign(teams->teamTokens, teams->teamTokens + teams->count);
            break;
        }
        case CHAR_UI_MSG_PLAYER_LINK:
        case CHAR_UI_MSG_PET_REMOVED:
        case CHAR_UI_MSG_PET_RENAMED:
            post.words = { (uint32_t)(uintptr_t)data };
            break;
        case CHAR_UI_MSG_SCORE_SLICE:
            post.words = { words[0] };
            break;
        default:
            break;
    }
    BuildPosts().push_back(post);
}

void RecordSend (const void * record, unsigned bytes) {
    Sent sent;
    sent.words.resize(bytes / 4);
    memcpy(sent.words.data(), record, sent.words.size() * 4);
    SentMsgs().push_back(sent);
}

// The controlled player's composite of an appearance, whose summary a mercenary takes:
// made in an interactive context of its own, as models are (no composite data is
// loaded, so it is the placeholder), and let go with it.
class CBuildControlledComposite {
public:
    explicit CBuildControlledComposite (uint32_t appearance) : m_previous(PropContextGet()) {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        // As a game's context, it has its clock: releasing the last model reads it.
        TimeSetContext(TIME_EPOCH_2001, 1000);
        HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, appearance, { 0, 0, 0 },
            nullptr, nullptr);
        CompositeSetControlledPlayer(composite);
        HandleClose((HHandle)composite);
        PropContextSet(m_previous);
    }
    ~CBuildControlledComposite () {
        PropContextSet(m_context);
        CompositeSetControlledPlayer(nullptr);
        CompositeShutdown();
        ModelShutdown();
        PropContextSet(m_previous);
        PropContextDestroy(m_context);
    }
    CBuildControlledComposite (const CBuildControlledComposite &) = delete;
    CBuildControlledComposite & operator= (const CBuildControlledComposite &) = delete;

private:
    PropContext * m_previous;
    PropContext * m_context;
};

class CharBuildTest : public CCharAgentsTest {
protected:
    void SetUp () override {
        CCharAgentsTest::SetUp();
        CharCliSetUiTrace(RecordBuildPost);
        CharMsgSetSendTrace(RecordSend);
        BuildPosts().clear();
        SentMsgs().clear();
    }
    void TearDown () override {
        CharMsgSetSendTrace(nullptr);
        CCharAgentsTest::TearDown();
    }
    void Feed (uint32_t id, const std::vector<uint32_t> & words) {
        std::vector<charfeed::Value> values;
        for (uint32_t word : words)
            values.push_back(Num(word));
        ASSERT_EQ(1, Msg(id, values)) << id;
    }
    void Feed59 (uint32_t agent, const std::vector<uint32_t> & words) {
        charfeed::Value v;
        v.elems = words;
        ASSERT_EQ(1, Msg(59, { Num(agent), v }));
    }
    void Move (uint32_t agent, float x, float y) {
        charfeed::Value point;
        point.words[0] = Bits(x);
        point.words[1] = Bits(y);
        ASSERT_EQ(1, Msg(102, { Num(agent), point, Num(1) }));
    }
    // A state of 20 points out of 30 for professions 1 and 2.
    void MakeState (uint32_t agent = AGENT, uint32_t primary = 1, uint32_t secondary = 2) {
        Feed(56, { agent, 20, 30 });
        Feed(184, { agent, primary, secondary, 0 });
        BuildPosts().clear();
    }
    std::vector<uint32_t> Listed (uint32_t agent = AGENT) {
        std::vector<uint32_t> ids;
        unsigned cursor = 0;
        while (const CharCliAttribEntry * entry = CharCliAttribEnum(agent, &cursor))
            ids.push_back(entry->attrib);
        return ids;
    }
    std::vector<Post> Take (uint32_t msgId) {
        std::vector<Post> found;
        for (const Post & post : BuildPosts()) {
            if (post.msgId == msgId)
                found.push_back(post);
        }
        return found;
    }
    const CharCliAttribEntry & Entry (uint32_t attrib) { return *CharCliAttribGet(AGENT, attrib); }
    CharCliAttribState & State () { return Ctx()->attribStates[0]; }
    bool Logged (const std::wstring & text) { return m_log.Saw(text); }
};

//============================================================================
// Attribute states
//============================================================================
// Professions 1 and 2 list 17-21 and the secondary's attributes but its primary-only 23;
// a raise shows at once, goes out with sequence 0 and is paid; confirming frees 0, which
// the next request takes again.
TEST_F(CharBuildTest, RaisesArePredictedSentAndConfirmedInOrder) {
    MakeState();
    EXPECT_EQ((std::vector<uint32_t> { 17, 18, 19, 20, 21, 22, 24, 25 }), Listed());
    EXPECT_EQ(1u, Entry(18).cost);
    CharCliAttribIncrease(AGENT, 18);
    ASSERT_EQ(1u, Take(CHAR_UI_MSG_ATTRIB_CHANGED).size());
    EXPECT_EQ((std::vector<uint32_t> { AGENT, 18, 1, 2 }), Take(CHAR_UI_MSG_ATTRIB_CHANGED)[0].words);
    ASSERT_EQ(1u, SentMsgs().size());
    EXPECT_EQ((std::vector<uint32_t> { 15, AGENT, 0, 18 }), SentMsgs()[0].words);
    EXPECT_EQ(19, CharCliAttribGetPointsAvail(AGENT));
    CharCliAttribIncrease(AGENT, 18);
    EXPECT_EQ((std::vector<uint32_t> { 15, AGENT, 1, 18 }), SentMsgs()[1].words);
    EXPECT_EQ(17, CharCliAttribGetPointsAvail(AGENT));
    EXPECT_EQ(2u, Entry(18).refund);
    Feed(55, { AGENT, 5 });                                                     // out of order
    EXPECT_TRUE(Logged(L"confirms sequence 5 out of order"));
    EXPECT_EQ(2u, State().mods.Count());
    Feed(55, { AGENT, 0 });
    EXPECT_EQ(1u, Entry(18).baseValue);
    EXPECT_EQ(1u, Entry(18).refund);            // the confirmed rank's, shown again
    EXPECT_EQ((std::vector<uint32_t> { AGENT, 18, 1, 2 }), Take(CHAR_UI_MSG_ATTRIB_CHANGED).back().words);
    EXPECT_EQ(18, CharCliAttribGetPointsAvail(AGENT));
    CharCliAttribDecrease(AGENT, 18);
    EXPECT_EQ((std::vector<uint32_t> { 14, AGENT, 0, 18 }), SentMsgs()[2].words);
    EXPECT_EQ(0u, Entry(18).baseValue);
    EXPECT_EQ(19, CharCliAttribGetPointsAvail(AGENT));
}

// Rank 12 cannot go up, a raise above the points and a lower at rank 0 do nothing, an
// attribute the agent may not hold cannot be raised.
TEST_F(CharBuildTest, RaisesAndLowersThatCannotBeDoneSendNothing) {
    MakeState();
    Feed(60, { AGENT, 18, 12, 12 });
    EXPECT_EQ(CHAR_ATTRIB_NO_RAISE, Entry(18).cost);
    EXPECT_EQ(20u, Entry(18).refund);
    Feed(60, { AGENT, 19, 11, 11 });            // 20 points to raise
    Feed(57, { AGENT, 19 });
    BuildPosts().clear();
    CharCliAttribIncrease(AGENT, 18);
    CharCliAttribIncrease(AGENT, 19);
    CharCliAttribDecrease(AGENT, 20);
    CharCliAttribIncrease(AGENT, 30);           // profession 7
    CharCliAttribIncrease(99, 18);              // no state
    EXPECT_TRUE(SentMsgs().empty());
    EXPECT_TRUE(BuildPosts().empty());
    EXPECT_EQ(0u, State().mods.Count());
    CharCliAttribIncrease(AGENT, 20);
    EXPECT_EQ(1u, SentMsgs().size());
}

// With a pending raise, the server's old base shows base + 1 until the confirmation
// takes the prediction away; 57 with a raise that costs more than the new points cuts
// the stored delta to what is there.
TEST_F(CharBuildTest, ServerValuesKeepPendingChangesOnTop) {
    MakeState();
    CharCliAttribIncrease(AGENT, 18);
    Feed(60, { AGENT, 18, 0, 0 });
    EXPECT_EQ(1u, Entry(18).baseValue);
    Feed(60, { AGENT, 18, 1, 1 });
    EXPECT_EQ(2u, Entry(18).baseValue);
    Feed(55, { AGENT, 0 });
    EXPECT_EQ(1u, Entry(18).baseValue);
    EXPECT_EQ(0u, State().mods.Count());

    Feed(60, { AGENT, 19, 7, 7 });              // 9 to raise
    Feed(57, { AGENT, 20 });
    CharCliAttribIncrease(AGENT, 19);
    EXPECT_EQ(11, CharCliAttribGetPointsAvail(AGENT));
    BuildPosts().clear();
    Feed(57, { AGENT, 5 });
    EXPECT_EQ(0, CharCliAttribGetPointsAvail(AGENT));
    EXPECT_EQ(-5, State().mods[0].pointsDelta);
    ASSERT_EQ(1u, Take(CHAR_UI_MSG_ATTRIB_POINTS).size());
    EXPECT_EQ((std::vector<uint32_t> { AGENT, 5 }), Take(CHAR_UI_MSG_ATTRIB_POINTS)[0].words);
    Feed(58, { AGENT, 40 });
    EXPECT_EQ(40u, CharCliAttribGetPointsTotal(AGENT));
}

// 59 holds three thirds; it forgets what was pending (sequences freed, points back) and
// lists what it names; an attribute id past the table drops it whole.
TEST_F(CharBuildTest, SetAllReplacesEverything) {
    MakeState();
    CharCliAttribIncrease(AGENT, 18);
    CharCliAttribIncrease(AGENT, 19);
    Feed59(AGENT, { 17, 30, 3, 4, 5, 6 });      // 30: profession 7, kept while its base is 4
    EXPECT_EQ(0u, State().mods.Count());
    EXPECT_EQ(20, CharCliAttribGetPointsAvail(AGENT));
    EXPECT_EQ(3u, Entry(17).baseValue);
    EXPECT_EQ(5u, Entry(17).value);
    EXPECT_EQ(4u, Entry(30).baseValue);
    EXPECT_EQ(CHAR_ATTRIB_NO_RAISE, Entry(30).cost);
    EXPECT_EQ(0u, Entry(18).baseValue);
    EXPECT_EQ((std::vector<uint32_t> { 17, 18, 19, 20, 21, 22, 24, 25, 30 }), Listed());
    CharCliAttribIncrease(AGENT, 18);
    EXPECT_EQ(0u, SentMsgs().back().words[2]);  // the first freed (the oldest) comes back first
    Feed59(AGENT, { 17, 51, 0, 0, 0, 0 });
    EXPECT_TRUE(Logged(L"attribute 51 out of range"));
    EXPECT_EQ(3u, Entry(17).baseValue);
    EXPECT_EQ(1u, State().mods.Count());
}

// A lost profession drops its unbought attributes (0x1000002d) and keeps a bought one;
// the new secondary's attributes come in.
TEST_F(CharBuildTest, ProfessionChangeRefreshesTheList) {
    MakeState();
    Feed(60, { AGENT, 22, 2, 2 });
    BuildPosts().clear();
    Feed(184, { AGENT, 1, 3, 0 });
    EXPECT_EQ((std::vector<uint32_t> { 13, 14, 15, 17, 18, 19, 20, 21, 22 }), Listed());
    std::vector<uint32_t> dropped;
    for (const Post & post : Take(CHAR_UI_MSG_ATTRIB_UNLISTED))
        dropped.push_back(post.words[1]);
    EXPECT_EQ((std::vector<uint32_t> { 25, 24 }), dropped);       // last to first
    EXPECT_EQ(CHAR_ATTRIB_NO_RAISE, Entry(22).cost);              // no longer held
    EXPECT_EQ(4u, Take(CHAR_UI_MSG_ATTRIB_CHANGED).size());
}

// Without a state or with a second 56 the server's message changes nothing; 184 without
// a state keeps the professions and skips the refresh; 60 without professions lists only
// what it names.
TEST_F(CharBuildTest, AttributeMessagesOutOfOrderAreDropped) {
    for (uint32_t id : { 57u, 58u, 60u }) {
        Feed(id, id == 60 ? std::vector<uint32_t> { 9, 18, 1, 1 } : std::vector<uint32_t> { 9, 3 });
        EXPECT_TRUE(Logged(L"Attribute message " + std::to_wstring(id) + L" dropped: agent 9 has no attribute state"));
    }
    Feed59(9, { 17, 1, 1 });
    EXPECT_TRUE(Logged(L"Attribute message 59 dropped"));
    Feed(55, { 9, 0 });
    EXPECT_FALSE(CharCliAttribHasState(9));
    Feed(184, { 9, 1, 2, 0 });
    EXPECT_EQ(1u, CharCliAgentGetPrimaryProfession(9));
    EXPECT_TRUE(Logged(L"no attribute state to refresh"));
    EXPECT_FALSE(CharCliAttribHasState(9));

    Feed(56, { AGENT, 4, 6 });
    Feed(56, { AGENT, 9, 9 });
    EXPECT_TRUE(Logged(L"already has an attribute state"));
    EXPECT_EQ(4, CharCliAttribGetPointsAvail(AGENT));
    Feed(60, { AGENT, 18, 1, 1 });
    Feed(60, { AGENT, 70, 1, 1 });
    EXPECT_TRUE(Logged(L"attribute 70 out of range"));
    EXPECT_EQ((std::vector<uint32_t> { 18 }), Listed());
    EXPECT_EQ(CHAR_ATTRIB_NO_RAISE, Entry(18).cost);
}

//============================================================================
// Professions and morale
//============================================================================
TEST_F(CharBuildTest, ProfessionsAndMorale) {
    EXPECT_EQ(11u, CharCliAgentGetPrimaryProfession(8));
    EXPECT_EQ(11u, CharCliAgentGetSecondaryProfession(8));
    EXPECT_EQ(0u, CharCliAgentGetMorale(8));
    Feed(183, { 8, 6 });
    EXPECT_TRUE(Logged(L"OnProfessionSecondaryBits (agent 8, secondaryBits 6): Agent not found in sort array"));
    Feed(184, { 8, 4, 6, 3 });
    Feed(183, { 8, 6 });
    EXPECT_EQ(6u, CharCliAgentGetSecondaryBits(8));
    EXPECT_EQ(1u, CharCliAgentIsPvp(8));
    EXPECT_TRUE(CharCliAgentHasProfession(8, 6));
    EXPECT_FALSE(CharCliAgentHasProfession(8, 5));
    Feed(157, { 8, 120 });
    Feed(157, { 8, 90 });
    EXPECT_EQ(90u, CharCliAgentGetMorale(8));
    ASSERT_EQ(2u, Take(CHAR_UI_MSG_MORALE).size());
    EXPECT_EQ((std::vector<uint32_t> { 8, 90 }), Take(CHAR_UI_MSG_MORALE)[1].words);
    Feed(157, { AGENT_MAX_ID, 1 });
    EXPECT_TRUE(Logged(L"Morale message dropped"));
    CharCliAgentRemove(8);
    EXPECT_EQ(11u, CharCliAgentGetPrimaryProfession(8));
    // A reset context goes on taking morale (its table keeps its slots).
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliAgentGetMorale(8));
    Feed(157, { 8, 70 });
    EXPECT_EQ(70u, CharCliAgentGetMorale(8));
}

//============================================================================
// Heroes and pets
//============================================================================
TEST_F(CharBuildTest, HeroesActivateOnceAndDeactivateWithTheirRecord) {
    Feed(115, { 5, 3, 1, 2, 3, 4, 5, 0 });
    ASSERT_NE(nullptr, CharCliHeroFind(5));
    Feed(115, { 5, 9, 0, 0, 0, 0, 0, 1 });
    EXPECT_TRUE(Logged(L"HeroDataAdd (hero 5, level 9): Hero already added"));
    EXPECT_EQ(3u, CharCliHeroFind(5)->level);
    Feed(114, { 5, 12, 77, 1 });
    EXPECT_EQ(12u, CharCliHeroFind(5)->agentId);
    Feed(114, { 5, 12, 78, 2 });
    EXPECT_TRUE(Logged(L"HeroActivate (hero 5, agent 12, inventoryId 78, aiMode 2): Hero already activated"));
    EXPECT_EQ(77u, CharCliHeroFindByAgent(12)->inventory);
    Feed(160, { 37, 12, 14 });                                  // kind 37: the hero's level
    EXPECT_EQ(14u, CharCliHeroFind(5)->level);
    Feed(98, { 12, 2 });
    EXPECT_EQ(2u, CharCliHeroFindByAgent(12)->aiMode);
    Move(12, 10.5f, -3.0f);
    EXPECT_EQ(10.5f, CharCliHeroFindByAgent(12)->movePoint.x);
    EXPECT_EQ(-3.0f, CharCliHeroFindByAgent(12)->movePoint.y);
    Move(13, 1.0f, 2.0f);
    EXPECT_TRUE(Logged(L"CommandMoveToPoint (agent 13, point 1.000000, 2.000000): Hero not activated"));
    BuildPosts().clear();
    Feed(117, { 12 });
    EXPECT_EQ(0u, CharCliHeroFind(5)->agentId);
    EXPECT_EQ(0u, CharCliHeroGetCount());
    ASSERT_EQ(1u, Take(CHAR_UI_MSG_HERO_DEACTIVATED).size());
    EXPECT_EQ((std::vector<uint32_t> { 5, 12, 2 }), Take(CHAR_UI_MSG_HERO_DEACTIVATED)[0].words);
    Feed(117, { 12 });
    EXPECT_TRUE(Logged(L"HeroDeactivate (agent 12): Hero not activated"));
}

TEST_F(CharBuildTest, HeroMessagesTheServerMayNotSendChangeNothing) {
    Feed(114, { 6, 20, 1, 0 });                 // no data
    Feed(115, { 39, 1, 0, 0, 0, 0, 0, 0 });     // past the table
    Feed(115, { 0, 1, 0, 0, 0, 0, 0, 0 });
    Feed(118, { 7 });
    EXPECT_TRUE(Logged(L"HeroDisable (hero 7): Hero not in hero pool"));
    Feed(119, { 7 });
    EXPECT_TRUE(Logged(L"HeroEnable (hero 7): Hero not in hero pool"));
    EXPECT_EQ(0u, CharCliHeroGetCount());
    EXPECT_EQ(0u, CharCliHeroDataGetCount());
    BuildPosts().clear();
    Feed(98, { 30, 1 });                        // neither hero nor pet
    Feed(99, { 30, 2 });
    EXPECT_TRUE(BuildPosts().empty());
}

// Disabling and the value; a mercenary cleared outside an outpost sends only 92; 116
// keeps the mercenary's name.
TEST_F(CharBuildTest, HeroFlagsValuesAndMercenaries) {
    charfeed::Value name = Text(L"Mercenary");
    std::vector<charfeed::Value> v116;
    for (uint32_t word : { 8u, 20u, 0u, 0u, 0u, 0u, 0u, 0u, 3u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u })
        v116.push_back(Num(word));
    v116.push_back(name);
    ASSERT_EQ(1, Msg(116, v116));
    const CharCliHeroData * hero = CharCliHeroFind(8);
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(3u, hero->source);
    EXPECT_EQ(5u, hero->equipment[4]);
    EXPECT_EQ(10u, hero->dyes[4]);
    EXPECT_EQ(std::wstring(L"Mercenary"), std::wstring(hero->name, wcsnlen(hero->name, CHAR_HERO_NAME_CHARS)));
    Feed(118, { 8 });
    EXPECT_TRUE(CharCliHeroIsDisabled(8));
    Feed(119, { 8 });
    EXPECT_FALSE(CharCliHeroIsDisabled(8));
    Feed(121, { 8, 44 });
    EXPECT_EQ(44u, hero->data[3]);
    Feed(121, { 9, 44 });                       // a server message: logged at 2 like the others
    EXPECT_TRUE(Logged(L"2:HeroSetValue (hero 9): Hero not in hero pool"));
    SentMsgs().clear();
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    CharCliMercenaryDismiss(8);
    EXPECT_TRUE(CharCliHeroIsDisabled(8));
    EXPECT_EQ(0u, hero->source);
    EXPECT_EQ(0u, hero->equipment[4]);
    ASSERT_EQ(1u, SentMsgs().size());
    EXPECT_EQ((std::vector<uint32_t> { 92, 8, 0 }), SentMsgs()[0].words);
    CharCliMercenaryHire(8, 2);
    EXPECT_EQ((std::vector<uint32_t> { 92, 8, 3 }), SentMsgs().back().words);
    // In an outpost the hero leaves the party first.
    SentMsgs().clear();
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    CharCliMercenaryHire(7, 0);              // not in the pool: a warning, the messages still go
    EXPECT_TRUE(Logged(L"2:HeroSetMercenarySource (hero 7): Hero not in hero pool"));
    CharCliMercenaryDismiss(8);
    ASSERT_EQ(4u, SentMsgs().size());
    EXPECT_EQ((std::vector<uint32_t> { 36, 7 }), SentMsgs()[0].words);
    EXPECT_EQ((std::vector<uint32_t> { 92, 7, 1 }), SentMsgs()[1].words);
    EXPECT_EQ((std::vector<uint32_t> { 36, 8 }), SentMsgs()[2].words);
    EXPECT_EQ((std::vector<uint32_t> { 92, 8, 0 }), SentMsgs()[3].words);
}

// A mercenary takes the local player's summary word as its source and the equipment of
// body slots 2..6 as its look: the item's file below, its variant above, its dye.
TEST_F(CharBuildTest, MercenariesTakeThePlayersLook) {
    Feed(115, { 3, 1, 0, 0, 0, 0, 0, 0 });
    for (uint32_t k = 0; k < 4; ++k) {
        itemfeed::Item(300 + k, 0x10000 + 40 + k, 0, 2);
        ItemFind(300 + k)->m_data.material = (uint8_t)(7 + k);
        ItemFind(300 + k)->m_data.dyeColors = (uint16_t)(0x100 + k);
        itemfeed::Equip(300 + k, 2 + k);            // slot 6 stays empty
    }
    {
        CBuildControlledComposite player(0x4321);
        CharCliMercenaryHire(3, 0);
    }
    const CharCliHeroData * hero = CharCliHeroFind(3);
    EXPECT_EQ(0x4321u, hero->source);
    EXPECT_EQ((7u << 16) | 40, hero->equipment[0]);
    EXPECT_EQ((10u << 16) | 43, hero->equipment[3]);
    EXPECT_EQ(0x103u, hero->dyes[3]);
    EXPECT_EQ(0u, hero->equipment[4]);
    EXPECT_EQ((std::vector<uint32_t> { 92, 3, 1 }), SentMsgs().back().words);
}

// A character hired before its inventory is known still lends the mercenary its name
// (the roster's one-mercenary-per-character rule compares it); nothing is worn, and the
// parts a server record carried do not stay.
TEST_F(CharBuildTest, AMercenaryHiredWithoutAnInventoryStillTakesTheName) {
    ASSERT_FALSE(ItemCliHasPlayerInventory());
    missiontest::Context().playerId = 3;
    ASSERT_EQ(1, Msg(88, { Num(3), Text(L"Tamsin Rook") }));
    std::vector<charfeed::Value> v116;
    for (uint32_t word : { 3u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u })
        v116.push_back(Num(word));
    v116.push_back(Text(L"Old"));
    ASSERT_EQ(1, Msg(116, v116));
    {
        CBuildControlledComposite player(0x4321);
        CharCliMercenaryHire(3, 0);
    }
    const CharCliHeroData * hero = CharCliHeroFind(3);
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(0x4321u, hero->source);
    EXPECT_EQ(std::wstring(L"Tamsin Rook"), std::wstring(hero->name, wcsnlen(hero->name, CHAR_HERO_NAME_CHARS)));
    for (unsigned k = 0; k < CHAR_HERO_BODY_SLOTS; ++k) {
        EXPECT_EQ(0u, hero->equipment[k]) << k;
        EXPECT_EQ(0u, hero->dyes[k]) << k;
    }
}

// With the visibility flags 0x10 and 0x40 the costumes in slots 7 and 8 replace the body
// looks (the set's parts 3, 1, 0, 2 for looks 0, 1, 3, 4) and the hat look, in the
// player's primary profession, each with the costume's variant and dye; the player's
// name goes with it, at most 20 units.
TEST_F(CharBuildTest, MercenariesWearThePlayersCostumes) {
    // The costume sets are the realm's game-data file's.
    const std::vector<uint8_t> file = ReadFixture();
    ASSERT_TRUE(ConstGameDataLoad(file.data(), (unsigned)file.size())) << "VD_CHAR_DATA: " << FixtureDir();
    struct Unload { ~Unload () { ConstGameDataUnload(); } } unload;
    RegisterGameRows();
    MakeChar(AGENT, CHAR_CLASS_PLAYER_BASE + 1, 1);
    Feed(160, { CHAR_VALUE_KIND_PLAYER_AGENT, AGENT, 0 });
    Feed(184, { AGENT, 4, 2, 0 });              // profession 4: costume column 3
    missiontest::Context().playerId = 3;
    ASSERT_EQ(1, Msg(88, { Num(3), Text(L"Orsolya Brannigan-Vey") }));
    Feed(115, { 3, 1, 0, 0, 0, 0, 0, 0 });
    for (uint32_t k = 0; k < 5; ++k) {
        itemfeed::Item(300 + k, 40 + k, 0, 2);
        ItemFind(300 + k)->m_data.material = (uint8_t)(7 + k);
        ItemFind(300 + k)->m_data.dyeColors = (uint16_t)(0x100 + k);
        itemfeed::Equip(300 + k, 2 + k);
    }
    itemfeed::Item(310, ConstCostumeGetBodyPart(5, 0, 3), 0, 2);
    ItemFind(310)->m_data.material = 2;
    ItemFind(310)->m_data.dyeColors = 0x222;
    itemfeed::Equip(310, 7);
    itemfeed::Item(311, ConstCostumeGetHat(59, 3), 0, 2);
    ItemFind(311)->m_data.material = 3;
    ItemFind(311)->m_data.dyeColors = 0x333;
    itemfeed::Equip(311, 8);
    const uint32_t body = 2u << 16;
    const uint32_t hat = 3u << 16;
    const struct {
        uint32_t visFlags;
        uint32_t looks[5];
        uint32_t dyes[5];
    } cases[] = {
        { 0x00, { 7u << 16 | 40, 8u << 16 | 41, 9u << 16 | 42, 10u << 16 | 43, 11u << 16 | 44 },
                { 0x100, 0x101, 0x102, 0x103, 0x104 } },
        { 0x10, { ConstCostumeGetBodyPart(5, 3, 3) | body, ConstCostumeGetBodyPart(5, 1, 3) | body, 9u << 16 | 42,
                  ConstCostumeGetBodyPart(5, 0, 3) | body, ConstCostumeGetBodyPart(5, 2, 3) | body },
                { 0x222, 0x222, 0x102, 0x222, 0x222 } },
        { 0x40, { 7u << 16 | 40, 8u << 16 | 41, ConstCostumeGetHat(59, 3) | hat, 10u << 16 | 43, 11u << 16 | 44 },
                { 0x100, 0x101, 0x333, 0x103, 0x104 } },
    };
    CBuildControlledComposite player(0x4321);
    for (const auto & c : cases) {
        SCOPED_TRACE(c.visFlags);
        Ctx()->visFlags = c.visFlags;
        CharCliMercenaryHire(3, 0);
        const CharCliHeroData * hero = CharCliHeroFind(3);
        for (unsigned k = 0; k < 5; ++k) {
            EXPECT_EQ(c.looks[k], hero->equipment[k]) << k;
            EXPECT_EQ(c.dyes[k], hero->dyes[k]) << k;
        }
        EXPECT_EQ(std::wstring(L"Orsolya Brannigan-Ve"), std::wstring(hero->name, CHAR_HERO_NAME_CHARS));
    }
}

TEST_F(CharBuildTest, PetsAreAddedRenamedAndRemoved) {
    ASSERT_EQ(1, Msg(179, { Num(9), Num(4), Text(L"Rex"), Num(1), Num(2), Num(0) }));
    ASSERT_EQ(1, Msg(179, { Num(9), Num(4), Text(L"Rex"), Num(1), Num(2), Num(1) }));
    EXPECT_TRUE(Logged(L"PetAdd (agent 9, aiMode 1): Pet already added"));
    CharCliPetInfo pet;
    ASSERT_TRUE(CharCliPetGet(9, &pet));
    EXPECT_EQ(std::wstring(L"Rex"), std::wstring(pet.name));
    ASSERT_EQ(1, Msg(181, { Num(9), Text(L"Fang") }));
    ASSERT_TRUE(CharCliPetGet(9, &pet));
    EXPECT_EQ(std::wstring(L"Fang"), std::wstring(pet.name));
    ASSERT_EQ(1, Msg(181, { Num(10), Text(L"Nobody") }));
    EXPECT_TRUE(Logged(L"PetRename (agent 10): Pet data not reported"));
    Feed(98, { 9, 2 });
    Feed(99, { 9, 33 });
    ASSERT_TRUE(CharCliPetGet(9, &pet));
    EXPECT_EQ(2u, pet.aiMode);
    EXPECT_EQ(33u, pet.target);
    unsigned cursor = 0;
    EXPECT_EQ(9u, CharCliPetEnum(&cursor));
    EXPECT_EQ(0u, CharCliPetEnum(&cursor));
    Feed(180, { 9 });
    EXPECT_FALSE(CharCliPetGet(9, &pet));
    Feed(180, { 9 });
    EXPECT_TRUE(Logged(L"PetRemove (agent 9): Pet not added"));
}

//============================================================================
// Score
//============================================================================
TEST_F(CharBuildTest, ScoreTablesTakeExactlyTheirWords) {
    charfeed::Value words;
    for (uint32_t i = 0; i < 24; ++i)
        words.elems.push_back(100 + i);
    ASSERT_EQ(1, Msg(192, { words }));
    Feed(194, { 4, 0x5 });
    EXPECT_EQ(4u, CharCliScoreGetSliceCount());
    EXPECT_EQ(4u, Ctx()->score.entries[0].Count());
    EXPECT_EQ(0u, Ctx()->score.entries[1].Count());
    TArray<uint32_t> column;
    CharCliScoreGetColumn(2, 1, &column);
    ASSERT_EQ(4u, column.Count());
    EXPECT_EQ(113u, column[0]);
    EXPECT_EQ(122u, column[3]);
    unsigned cursor = 1;
    EXPECT_EQ(2u, CharCliScoreEnum(&cursor));
    EXPECT_EQ(0u, CharCliScoreEnum(&cursor));
    EXPECT_EQ(1u, Take(CHAR_UI_MSG_SCORE_SET).size());

    // 23 words for the same table: nothing changes, the words go.
    words.elems.pop_back();
    ASSERT_EQ(1, Msg(192, { words }));
    Feed(194, { 4, 0x5 });
    EXPECT_TRUE(Logged(L"Score message 194 dropped: 23 words sent for 24"));
    EXPECT_EQ(4u, Ctx()->score.entries[2].Count());
    EXPECT_EQ(0u, Ctx()->scoreData.Count());

    // One slice of columns 1 and 2; a slice out of order is dropped.
    words.elems = { 1, 2, 3, 4, 5, 6 };
    ASSERT_EQ(1, Msg(192, { words }));
    Feed(195, { 4, 0x6 });
    EXPECT_EQ(5u, CharCliScoreGetSliceCount());
    ASSERT_EQ(5u, Ctx()->score.entries[1].Count());
    EXPECT_EQ(0u, Ctx()->score.entries[1][0].words[0]);
    EXPECT_EQ(4u, Ctx()->score.entries[2][4].words[0]);
    ASSERT_EQ(1, Msg(192, { words }));
    Feed(195, { 7, 0x6 });
    EXPECT_TRUE(Logged(L"Score message 195 dropped: slice 7 where 5 was next"));
    Feed(194, { 100000, 0 });
    EXPECT_TRUE(Logged(L"Score message 194 dropped: 100000 time slices"));
    EXPECT_EQ(5u, CharCliScoreGetSliceCount());
    // A score whose only column is 0 enumerates as empty.
    Feed(194, { 0, 0x1 });
    cursor = 0;
    EXPECT_EQ(0u, CharCliScoreEnum(&cursor));
}

//============================================================================
// Player links
//============================================================================
TEST_F(CharBuildTest, PlayersAreInOneFollowerListAtATime) {
    const auto list = [this] (uint32_t player) {
        const TArray<uint32_t> & ids = Ctx()->players[player].followers.players;
        return std::vector<uint32_t>(ids.Ptr(), ids.Ptr() + ids.Count());
    };
    Feed(178, { 4, 7 });
    Feed(178, { 4, 9 });
    EXPECT_TRUE(list(7).empty());
    EXPECT_EQ(std::vector<uint32_t> { 4 }, list(9));
    Feed(178, { 4, 0 });
    EXPECT_TRUE(list(9).empty());
    EXPECT_EQ(std::vector<uint32_t> { 4 }, list(0));
    Feed(178, { 4, 9 });
    EXPECT_TRUE(list(0).empty());
    Feed(178, { 5, 9 });
    BuildPosts().clear();
    Feed(177, { 9, 2 });
    EXPECT_EQ(2u, Ctx()->players[9].followers.state);
    const std::vector<Post> posts = Take(CHAR_UI_MSG_PLAYER_LINK);
    ASSERT_EQ(2u, posts.size());
    EXPECT_EQ(4u, posts[0].words[0]);
    EXPECT_EQ(5u, posts[1].words[0]);
}

//============================================================================
// Observer
//============================================================================
// The observed agent the server names may have no view (yet): it becomes the focus, and
// the target it would be is logged and dropped rather than asserted on.
TEST_F(CharBuildTest, AnObservedAgentWithoutAViewIsNoTarget) {
    Feed(173, { 77, 1 });
    EXPECT_TRUE(Logged(L"AvSetTarget of agent 77, which has no such view; dropped"));
    EXPECT_EQ(0u, AvGetManualTarget());
    EXPECT_EQ(77u, Ctx()->observer.m_observedAgent);
    CharCliContextReset();
}

// The observed agent's team weighs 100; a character at 1250 adds 1, at 1500 0.5, at
// 2001 0.25. The order goes out highest first and comes again every 5 seconds.
TEST_F(CharBuildTest, ObserverWeighsTeamsByDistance) {
    const float xs[] = { 100, 1350, 1600, 2101 };
    for (uint32_t i = 0; i < 4; ++i) {
        agenttest::Create c;
        c.agent = i + 1;
        c.dataWord = CHAR_CLASS_PLAYER_BASE + i + 1;
        c.team = 40 - i;
        c.x = xs[i];
        c.y = 100;
        agenttest::Send(c);
        CharCliPlayerRow(i + 1)->agent = i + 1;
    }
    Feed(174, { 3, 0 });
    EXPECT_TRUE(Logged(L"Observe marker message dropped: marker 3 past the 0 markers"));
    BuildPosts().clear();
    Feed(173, { 1, 1 });
    const std::vector<Post> posts = Take(CHAR_UI_MSG_OBSERVER_TEAMS);
    ASSERT_EQ(1u, posts.size());
    EXPECT_EQ((std::vector<uint32_t> { 40, 39, 38, 37 }), posts[0].words);
    const TArray<CharCliTeamWeight> & weights = Ctx()->observer.m_teamWeights;
    ASSERT_EQ(4u, weights.Count());
    EXPECT_EQ(0.25f, weights[0].weight);        // by token again: 37 first
    EXPECT_EQ(0.5f, weights[1].weight);
    EXPECT_EQ(1.0f, weights[2].weight);
    EXPECT_EQ(100.0f, weights[3].weight);
    EXPECT_EQ(1u, AvGetManualTarget());
    EXPECT_TRUE(Ctx()->observer.IsLinked());
    EXPECT_EQ(AgentGetSyncTime() + 5000, Ctx()->observer.GetTargetMs());

    // The timer weighs again 5 seconds on, and then every 5 seconds.
    BuildPosts().clear();
    agenttest::Time(4999);
    EXPECT_TRUE(Take(CHAR_UI_MSG_OBSERVER_TEAMS).empty());
    agenttest::Time(1);
    EXPECT_EQ(1u, Take(CHAR_UI_MSG_OBSERVER_TEAMS).size());
    EXPECT_EQ(AgentGetSyncTime() + 5000, Ctx()->observer.GetTargetMs());

    // A marker as the focus: the characters from 1350 on are near it; the manual target
    // (agent 1) still weighs 100 in this update and is cleared after it.
    Ctx()->markers.Add(CharCliMarker {});
    Ctx()->markers.Add(CharCliMarker { 1, 2101, 100, 0, 0, 0, 0, 0, 0, nullptr });
    BuildPosts().clear();
    Feed(174, { 1, 0 });
    const std::vector<Post> marked = Take(CHAR_UI_MSG_OBSERVER_TEAMS);
    ASSERT_EQ(1u, marked.size());
    EXPECT_EQ((std::vector<uint32_t> { 40, 37, 38, 39 }), marked[0].words);
    EXPECT_EQ(0u, AvGetManualTarget());
    EXPECT_EQ(0u, Ctx()->observer.m_observedAgent);
    CharCliContextReset();
    EXPECT_FALSE(Ctx()->observer.IsLinked());
}

//============================================================================
// Fuzz
//============================================================================
TEST_F(CharBuildTest, SeededFuzzOfBuildMessages) {
    const unsigned seed = FuzzSeed();
    SCOPED_TRACE("VD_FUZZ_SEED=" + std::to_string(seed));
    RegisterGameRows();
    LoadPrefsOnce();
    std::mt19937 rng(seed);
    for (AgentId agent = 1; agent <= 4; ++agent) {
        MakeChar(agent, CHAR_CLASS_PLAYER_BASE + agent, agent);
        Feed(56, { agent, 10, 10 });
        Feed(184, { agent, agent, agent + 1, 0 });
    }
    static const uint32_t s_ids[] = { 55, 56, 57, 58, 59, 60, 98, 99, 102, 114, 115, 116, 117, 118, 119, 120, 121,
        157, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 192, 193, 194, 195 };
    unsigned kept = 0;
    for (unsigned step = 0; step < 3000; ++step) {
        const uint32_t msgId = s_ids[rng() % (sizeof(s_ids) / sizeof(s_ids[0]))];
        kept += m_feed->Feed(charfeed::RandomMessage(rng, msgId)) == 1;
        if (step % 7 == 0) {
            const uint32_t agent = 1 + rng() % 5;
            if (rng() & 1)
                CharCliAttribIncrease(agent, rng() % CHAR_ATTRIBS);
            else
                CharCliAttribDecrease(agent, rng() % CHAR_ATTRIBS);
        }
    }
    EXPECT_GT(kept, 0u);
    for (unsigned i = 0; i < Ctx()->attribStates.Count(); ++i)
        EXPECT_GE(Ctx()->attribStates[i].attribPointsAvail, 0);
}

// The controlled character lists only the professions its campaign mask holds: the
// role-playing mask, or the PvP mask when its record says so; other agents list all.
TEST_F(CharBuildTest, TheControlledCharacterListsWhatItsCampaignsHold) {
    RegisterGameRows();
    Feed(385, { 0x1, 0x5, 0x0, 0x0 });          // owned: any; PvP: any and campaign 2
    MakeChar(AGENT, CHAR_CLASS_PLAYER_BASE + 1, 1);
    Feed(160, { CHAR_VALUE_KIND_PLAYER_AGENT, AGENT, 0 });
    ASSERT_EQ(AGENT, CharCliAgentGetControlled());
    Feed(56, { AGENT, 20, 30 });
    Feed(184, { AGENT, 7, 1, 0 });
    EXPECT_EQ((std::vector<uint32_t> { 18, 19, 20, 21 }), Listed());
    Feed(184, { AGENT, 7, 1, 1 });
    EXPECT_EQ((std::vector<uint32_t> { 18, 19, 20, 21, 29, 30, 31, 35 }), Listed());
    Feed(56, { 6, 20, 30 });
    Feed(184, { 6, 7, 1, 0 });
    EXPECT_EQ((std::vector<uint32_t> { 18, 19, 20, 21, 29, 30, 31, 35 }), Listed(6));
}

} // namespace
