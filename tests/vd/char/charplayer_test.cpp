// Players, monster classes and character agents: the id tables filled by the server's
// messages through the real message layer, the queries over them, the relations per
// team token and class flag, and the ids a server may not make the client keep.
#include <cwchar>
#include "charagents.h"
#include "engine/text/text.h"
#include "vd/mission/missiontest.h"
#include "vd/char/charcaps.h"

using namespace charagents;

namespace {

const uint32_t MONSTER      = CHAR_CLASS_MONSTER_BASE;
const uint32_t PLAYER_CLASS = CHAR_CLASS_PLAYER_BASE;
const uint32_t TEAM_TOKEN   = 0x7465616D;   // 'team'

class CharPlayerTest : public CCharAgentsTest {
protected:
    // Message 89: player data with the appearance, value and flags given.
    void PlayerData (uint32_t player, uint32_t agent, const std::wstring & name, uint32_t appearance = 0,
            uint32_t value = 0, uint32_t flags = 0) {
        ASSERT_EQ(1, Msg(89, { Num(player), Num(agent), Num(appearance), Num(value), Num(flags), Num(0),
            Text(name) }));
    }
    // Message 86: a monster class row with its class flags (word 4).
    void MonsterClass (uint32_t index, uint32_t flags, uint32_t word2 = 0, uint32_t word7 = 0) {
        ASSERT_EQ(1, Msg(86, { Num(index), Num(10), Num(11), Num(word2), Num(13), Num(flags), Num(15), Num(word7),
            Text(L"") }));
    }
    std::vector<uint32_t> PostIds () {
        std::vector<uint32_t> ids;
        for (const Post & post : Posts())
            ids.push_back(post.msgId);
        Posts().clear();
        return ids;
    }
};

TEST_F(CharPlayerTest, ControlledAgentGrowsThePlayerTableOnlyWithAPlayerId) {
    EXPECT_EQ(0u, CharCliAgentGetControlled());
    EXPECT_EQ(0u, Ctx()->players.Count()) << "no player id: the table is not touched";
    missiontest::Context().playerId = 5;
    EXPECT_EQ(0u, CharCliAgentGetControlled());
    EXPECT_EQ(6u, Ctx()->players.Count());
    EXPECT_EQ(64u, Ctx()->players[5].followers.players.Growth());
    PlayerData(5, 40, L"Mira");
    EXPECT_EQ(40u, CharCliAgentGetControlled());
}

// Every player function refuses an id with class bits, and a server message naming one
// (or an id past the cap) is logged and dropped without growing the table.
TEST_F(CharPlayerTest, PlayerIdsWithClassBitsOrPastTheCapAreRefused) {
    PlayerData(2, 7, L"Ana");
    const uint32_t withBits = PLAYER_CLASS + 2;
    EXPECT_EQ(0u, CharCliPlayerGetAgent(withBits));
    EXPECT_EQ(0u, CharCliPlayerGetData(withBits)->words[3]);
    EXPECT_EQ(nullptr, CharCliPlayerGetName(withBits));
    EXPECT_EQ(nullptr, CharCliPlayerGetCharName(withBits));
    EXPECT_EQ(nullptr, CharCliPlayerGetDisplayName(withBits));
    EXPECT_EQ(0u, CharCliPlayerGetTitle(withBits));
    EXPECT_EQ(nullptr, CharCliPlayerGetRelation(withBits));
    EXPECT_TRUE(m_log.Saw(L"2:Player id 0x30000002 carries class bits"));
    for (uint32_t player : { withBits, CHAR_PLAYER_ID_LIMIT, 0xFFFFFFFFu }) {
        PlayerData(player, 9, L"Bad");
        EXPECT_EQ(1, Msg(88, { Num(player), Text(L"Bad") }));
        EXPECT_EQ(1, Msg(90, { Num(player) }));
    }
    EXPECT_EQ(3u, Ctx()->players.Count());
    EXPECT_EQ(7u, CharCliPlayerGetAgent(2));
    EXPECT_TRUE(m_log.Saw(L"beyond the player table's cap"));
}

TEST_F(CharPlayerTest, NamesAndDisplayNames) {
    missiontest::Context().playerId = 3;
    EXPECT_EQ(1, Msg(88, { Num(0), Text(L"Ann") }));       // row 0 is never a player
    PlayerData(3, 30, L"Ann");
    PlayerData(2, 20, L"Bob");
    PlayerData(4, 40, L"Ann");
    EXPECT_EQ(3u, CharCliPlayerFindByName(L"Ann")) << "the lowest id from 1";
    EXPECT_EQ(0u, CharCliPlayerFindByName(L"ann"));
    EXPECT_EQ(0u, CharCliPlayerFindByName(nullptr));
    EXPECT_STREQ(L"Bob", CharCliPlayerGetName(2));
    EXPECT_EQ(nullptr, CharCliPlayerGetName(9)) << "beyond the table";
    EXPECT_EQ(5u, Ctx()->players.Count()) << "the name getters grow nothing";
    const std::wstring bob = CharCliPlayerGetDisplayName(2);
    EXPECT_EQ(std::wstring(TextEncode(2729, TEXT_PARAM_STR_FIRST, L"Bob", 0)), bob);
    // The override names the local player only; an empty one is kept as empty.
    const std::wstring own = TextEncode(8, TEXT_PARAM_STR_FIRST, L"Me", 0);
    EXPECT_EQ(1, Msg(176, { Text(own) }));
    EXPECT_EQ(own, CharCliPlayerGetDisplayName(3));
    EXPECT_EQ(bob, CharCliPlayerGetDisplayName(2));
    EXPECT_EQ(1, Msg(176, { Text(L"") }));
    ASSERT_TRUE(CharCliGetDisplayNameOverride());
    EXPECT_STREQ(L"", CharCliPlayerGetDisplayName(3));
    // A coded string that is none is dropped: the last one stays.
    EXPECT_EQ(1, Msg(176, { Text(std::wstring(1, wchar_t(1))) }));
    EXPECT_STREQ(L"", CharCliGetDisplayNameOverride());
}

// Message 89 stores the row with flag 8 and appearance slot 3 and hands the view its
// display values when it names an agent; 90 forgets the agent and keeps the names.
TEST_F(CharPlayerTest, PlayerDataAndPlayerLeft) {
    const uint32_t appearance = CharCliAppearanceEncode(CHAR_APPEARANCE_PROFESSION, 6);
    PlayerData(4, 0, L"NoAgent", appearance, 9, 0x800);
    EXPECT_TRUE(TakeCalls().empty()) << "agent 0: the view is told nothing";
    const CharCliClassData & data = *CharCliPlayerGetData(4);
    const uint32_t expected[8] = { 0, 0, 0, appearance, 0x808, 6, 9, 0 };
    EXPECT_EQ(0, memcmp(expected, data.words, sizeof(expected)));
    EXPECT_EQ(0, memcmp(expected, CharCliClassGetData(PLAYER_CLASS + 4)->words, sizeof(expected)));
    missiontest::Context().playerId = 4;
    EXPECT_TRUE(CharCliIsPvpCharacter());

    PlayerData(5, 55, L"Leaver", appearance, 3);
    std::vector<AvCall> calls = TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_SET_PROFESSIONS, calls[0].call);
    EXPECT_EQ(55u, calls[0].agent);
    EXPECT_EQ(6u, calls[0].words[0]);
    EXPECT_EQ(3u, calls[0].words[1]);
    EXPECT_EQ(1, Msg(245, { Num(5), Num(12) }));
    EXPECT_EQ(1, Msg(113, { Num(55) }));
    Posts().clear();
    EXPECT_EQ(1, Msg(90, { Num(5) }));
    EXPECT_STREQ(L"Leaver", CharCliPlayerGetName(5)) << "a departed player's name stays readable";
    EXPECT_NE(nullptr, CharCliPlayerGetDisplayName(5));
    EXPECT_EQ(0u, CharCliPlayerGetAgent(5));
    EXPECT_EQ(0u, CharCliPlayerGetTitle(5));
    EXPECT_EQ(0u, CharCliPlayerGetData(5)->words[3]);
    EXPECT_TRUE(TakeCalls().empty()) << "the views show nothing of a player's leaving";
    EXPECT_EQ(std::vector<uint32_t>({ UI_MSG_CHAR_AGENT_FORGOTTEN }), PostIds());
    unsigned cursor = 0;
    uint32_t agent;
    EXPECT_FALSE(CharCliListedAgentEnum(&cursor, &agent)) << "the forgotten agent left the watch set";
}

TEST_F(CharPlayerTest, AccountNameData) {
    EXPECT_EQ(1, Msg(50, { Text(L"Early") }));
    EXPECT_EQ(nullptr, CharCliGetAcctNameData());
    EXPECT_TRUE(m_log.Saw(L"2:Account name changed before it was sent"));
    EXPECT_EQ(1, Msg(49, { Text(L"Realm"), Num(1), Num(2), Num(3), Num(4), Num(5), Num(6) }));
    const CharCliAcctNameData * data = CharCliGetAcctNameData();
    ASSERT_TRUE(data);
    EXPECT_STREQ(L"Realm", data->name);
    EXPECT_EQ(6u, data->values[5]);
    EXPECT_EQ(1, Msg(49, { Text(L"Twice"), Num(9), Num(9), Num(9), Num(9), Num(9), Num(9) }));
    EXPECT_STREQ(L"Realm", CharCliGetAcctNameData()->name);
    EXPECT_TRUE(m_log.Saw(L"2:Account name data sent twice"));
    EXPECT_EQ(1, Msg(50, { Text(L"Renamed") }));
    EXPECT_EQ(1, Msg(51, { Num(7), Num(8), Num(9), Num(10), Num(11), Num(12) }));
    EXPECT_STREQ(L"Renamed", data->name);
    EXPECT_EQ(7u, data->values[0]);
    EXPECT_EQ(std::vector<uint32_t>({ UI_MSG_ACCT_NAME_CREATED, UI_MSG_ACCT_NAME_CHANGED,
        UI_MSG_ACCT_VALUES_CHANGED }), PostIds());
}

// Relation kind per team token, and for the player's own team per class and class flag.
TEST_F(CharPlayerTest, RelationsPerTokenAndFlag) {
    EXPECT_EQ(1, Msg(243, { Num(TEAM_TOKEN) }));
    static const struct Case {
        uint32_t team;
        uint32_t classWord;
        uint32_t flags;         // of the monster class
        uint32_t kind;
    } s_cases[] = {
        { 0x616E696D, MONSTER + 1, 0, 2 },           // 'anim'
        { 0x6E6F6E63, MONSTER + 2, 0, 6 },           // 'nonc'
        { 0x6E6F6E6E, MONSTER + 3, 0, 6 },           // 'nonn'
        { 0x656E656D, MONSTER + 4, 0x10, 3 },        // another team: flags do not count
        { 0x656E656D, PLAYER_CLASS + 9, 0, 3 },
        { TEAM_TOKEN, PLAYER_CLASS + 9, 0, 1 },
        { TEAM_TOKEN, MONSTER + 5, 0x10, 1 },
        { TEAM_TOKEN, MONSTER + 6, 0x20, 1 },
        { TEAM_TOKEN, MONSTER + 7, 0x200 | 0x100, 6 },
        { TEAM_TOKEN, MONSTER + 8, 0x100, 5 },
        { TEAM_TOKEN, MONSTER + 9, 0x4000, 4 },
    };
    AgentId agent = 10;
    for (const Case & c : s_cases) {
        if ((c.classWord & CHAR_CLASS_BASE_MASK) == MONSTER)
            MonsterClass(c.classWord & CHAR_CLASS_INDEX_MASK, c.flags);
        ASSERT_TRUE(MakeChar(agent, c.classWord, c.team));
        EXPECT_EQ(c.kind, CharCliAgentGetRelation(agent)) << std::hex << c.team << " " << c.classWord;
        ++agent;
    }
    EXPECT_EQ(0u, CharCliAgentGetRelation(999)) << "no character";
    // The override class's flags decide.
    MonsterClass(20, 0x100);
    EXPECT_EQ(1, Msg(175, { Num(16), Num(20) }));           // agent 16: MONSTER + 6, an ally
    EXPECT_EQ(5u, CharCliAgentGetRelation(16));
    for (uint32_t kind = 0; kind < 8; ++kind)
        EXPECT_EQ(kind != 0 && kind != 3 && kind != 7, CharCliRelationIsNonHostile(kind)) << kind;
}

TEST_F(CharPlayerTest, ClassDataOverrideAndComposites) {
    MonsterClass(3, 0x10, 0x33, 77);
    EXPECT_EQ(1, Msg(87, { Num(3), [] { charfeed::Value v; v.elems = { 100, 101, 102, 103 }; return v; }() }));
    CharCliCharacter * character = MakeChar(5, MONSTER + 3);
    ASSERT_TRUE(character);
    const uint32_t words[8] = { 10, 11, 0x33, 13, 0x10, 15, 0, 77 };
    EXPECT_EQ(0, memcmp(words, CharCliAgentGetClassData(5)->words, sizeof(words)));
    EXPECT_EQ(77u, CharCliAgentGetLabelWord(5));
    EXPECT_EQ(0x33u, CharCliAgentGetCompositeVariant(5));
    // A variant counts only with its top byte set.
    EXPECT_EQ(1, Msg(155, { Num(5), Num(0x00FFFFFF) }));
    EXPECT_EQ(0x33u, CharCliAgentGetCompositeVariant(5));
    EXPECT_EQ(1, Msg(155, { Num(5), Num(0x01000002) }));
    EXPECT_EQ(0x01000002u, CharCliAgentGetCompositeVariant(5));
    // Composite dwords hidden by the mask are skipped.
    character->m_value13 = 0x5;
    std::vector<uint32_t> seen;
    unsigned cursor = 0;
    uint32_t dword;
    while (CharCliCharacterEnumCompositeData(5, &cursor, &dword))
        seen.push_back(dword);
    EXPECT_EQ(std::vector<uint32_t>({ 101, 103 }), seen);

    // 175: the override class and its view; 0 clears it; not a character: logged, dropped.
    MonsterClass(4, 0, 0, 88);
    AvCreateCharView(5, MONSTER + 3);
    EXPECT_EQ(1, Msg(175, { Num(5), Num(4) }));
    EXPECT_EQ(MONSTER + 4, character->m_displayClass);
    EXPECT_EQ(88u, CharCliAgentGetLabelWord(5));
    EXPECT_EQ(10u, CharCliAgentGetBaseClassData(5)->words[0]);
    EXPECT_EQ(1, Msg(175, { Num(5), Num(0) }));
    EXPECT_EQ(0u, character->m_displayClass);
    std::vector<AvCall> calls = TakeCalls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_SET_FORM, calls[1].call);
    EXPECT_EQ(MONSTER + 4, calls[1].words[0]);
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_CLEAR_FORM, calls[2].call);
    EXPECT_EQ(1, Msg(175, { Num(77), Num(4) }));
    EXPECT_TRUE(m_log.Saw(L"2:Override class for agent 77, which is no character"));
    EXPECT_EQ(1, Msg(175, { Num(5), Num(0x20000004) }));
    EXPECT_EQ(0u, character->m_displayClass) << "a class word in place of an index";

    // Class words of another base answer a zero block.
    for (uint32_t classWord : { 0u, 0x10000001u, 0x40000001u, 0xF0000000u })
        EXPECT_EQ(0u, CharCliClassGetData(classWord)->words[0]) << std::hex << classWord;
    EXPECT_TRUE(m_log.Saw(L"2:Class word 0x40000001 of no known base"));
    EXPECT_EQ(0u, CharCliAgentGetClassData(999)->words[4]);
}

// Props read equipment slots 0, 1, 2, 4, 6, 3, 5, 7, 8; a bundle is slot 0 while its
// type is 6.
TEST_F(CharPlayerTest, PropsAndBundle) {
    CharCliCharacter * character = MakeChar(8, PLAYER_CLASS + 1);
    ASSERT_TRUE(character);
    for (uint32_t slot = 0; slot < 9; ++slot)
        character->m_equipment[slot] = 100 + slot;
    const uint32_t slots[CHAR_PROPS] = { 0, 1, 2, 4, 6, 3, 5, 7, 8 };
    for (unsigned prop = 0; prop < CHAR_PROPS; ++prop)
        EXPECT_EQ(100 + slots[prop], CharCliAgentGetProp(8, prop)) << prop;
    EXPECT_EQ(0u, CharCliAgentGetProp(999, 0));
    EXPECT_EQ(0u, CharCliAgentGetBundle(8));
    character->m_weaponType = 6;
    EXPECT_EQ(100u, CharCliAgentGetBundle(8));
    EXPECT_EQ(0u, CharCliAgentGetBundle(999));
}

TEST_F(CharPlayerTest, DisplayRecordsWatchSetAndAgentNames) {
    MonsterClass(2, 0x4000);
    EXPECT_EQ(1, Msg(171, { Num(9), Num(0x70617274), Num(MONSTER + 2) }));
    EXPECT_EQ(1, Msg(171, { Num(9), Num(0x6F746865), Num(MONSTER + 3) }));   // already listed: kept
    ASSERT_EQ(1u, Ctx()->agentDisplay.Count());
    EXPECT_EQ(0x70617274u, Ctx()->agentDisplay[0].partyKey);
    EXPECT_TRUE(CharCliAgentIsListed(9));
    ASSERT_TRUE(CharCliDisplayGetClass(9));
    EXPECT_EQ(0x4000u, CharCliDisplayGetClass(9)->words[4]);
    EXPECT_EQ(nullptr, CharCliDisplayGetClass(10));
    EXPECT_EQ(1, Msg(171, { Num(11), Num(1), Num(PLAYER_CLASS + 2) }));
    EXPECT_FALSE(CharCliAgentIsListed(11)) << "a display class that is no monster class";

    // 156 posts for a listed agent when its name changes; 113 adds once.
    const std::wstring name = TextEncode(8, TEXT_PARAM_STR_FIRST, L"Guard", 0);
    EXPECT_EQ(1, Msg(156, { Num(9), Text(name) }));
    EXPECT_EQ(1, Msg(156, { Num(9), Text(name) }));
    EXPECT_EQ(1, Msg(156, { Num(12), Text(name) }));
    EXPECT_EQ(1, Msg(113, { Num(30) }));
    EXPECT_EQ(1, Msg(113, { Num(20) }));
    EXPECT_EQ(1, Msg(113, { Num(30) }));
    EXPECT_EQ(std::vector<uint32_t>({ UI_MSG_CHAR_AGENT_NAMED, UI_MSG_CHAR_AGENT_LISTED, UI_MSG_CHAR_AGENT_LISTED }),
        PostIds());
    unsigned cursor = 0;
    uint32_t agent;
    std::vector<uint32_t> listed;
    while (CharCliListedAgentEnum(&cursor, &agent))
        listed.push_back(agent);
    EXPECT_EQ(std::vector<uint32_t>({ 20, 30 }), listed);

    // 62 forgets the display record, the row (name freed) and the watch-set entry.
    EXPECT_EQ(1, Msg(113, { Num(9) }));
    EXPECT_EQ(1, Msg(62, { Num(9) }));
    EXPECT_FALSE(CharCliAgentIsListed(9));
    EXPECT_EQ(nullptr, Ctx()->agents[9].name);
    EXPECT_EQ(nullptr, CharCliDisplayGetClass(9));
}

TEST_F(CharPlayerTest, ControlledValueReintroductionAndTitles) {
    CharCliCharacter * own = MakeChar(3, PLAYER_CLASS + 1);
    ASSERT_TRUE(own);
    AvCreateCharViewFor(4, PLAYER_CLASS + 2, 2);
    EXPECT_EQ(1, Msg(92, { Num(3), Num(4), Num(17) }));            // nobody controlled yet
    Ctx()->playerControlledChar = own;
    EXPECT_EQ(1, Msg(92, { Num(3), Num(4), Num(18) }));
    EXPECT_EQ(1, Msg(92, { Num(4), Num(4), Num(19) }));            // not the controlled character
    EXPECT_EQ(1, Msg(191, { Num(0) }));
    EXPECT_EQ(1, Msg(191, { Num(4) }));
    EXPECT_EQ(1, Msg(191, { Num(3) }));
    Ctx()->playerControlledChar = nullptr;
    const std::vector<AvCall> calls = TakeCalls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_SET_MARK, calls[1].call);
    EXPECT_EQ(4u, calls[1].agent);
    EXPECT_EQ(18u, calls[1].words[0]);
    EXPECT_EQ((uint32_t)AV_CALL_CHAR_UPDATE_APPEARANCE, calls[2].call);
    EXPECT_EQ(4u, calls[2].agent);
    EXPECT_EQ(3u, calls[3].agent);
    EXPECT_EQ(1, Msg(245, { Num(7), Num(33) }));
    EXPECT_EQ(33u, CharCliPlayerGetTitle(7));
    ASSERT_EQ(2u, Posts().size());
    EXPECT_EQ(AV_UI_MSG_VIEW_CREATED, Posts()[0].msgId);
    EXPECT_EQ(std::vector<uint32_t>({ 3 }), Posts()[0].words);
    EXPECT_EQ(std::vector<uint32_t>({ 7, 33 }), Posts()[1].words);
}

// Ids past a table's cap never size it: monster classes, agents, watch set, display
// records; each is logged.
TEST_F(CharPlayerTest, ServerIdsPastTheCapsAreDropped) {
    EXPECT_EQ(1, Msg(86, { Num(CHAR_MONSTER_CLASS_LIMIT), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0),
        Text(L"") }));
    charfeed::Value dwords;
    dwords.elems = { 1 };
    EXPECT_EQ(1, Msg(87, { Num(0x0FFFFFFF), dwords }));
    // 86 and 87 name a row by its bare index: a class word is an index past the cap.
    EXPECT_EQ(1, Msg(86, { Num(MONSTER + 1), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Text(L"") }));
    EXPECT_EQ(1, Msg(87, { Num(MONSTER + 1), dwords }));
    const std::vector<std::pair<uint32_t, std::vector<charfeed::Value>>> agentMsgs = {
        { 155, { Num(AGENT_MAX_ID), Num(1) } },
        { 156, { Num(AGENT_MAX_ID), Text(L"") } },
        { 113, { Num(AGENT_MAX_ID) } },
        { 62, { Num(0xFFFFFFFF) } },
    };
    for (const auto & m : agentMsgs)
        EXPECT_EQ(1, Msg(m.first, m.second)) << m.first;
    EXPECT_EQ(1, Msg(171, { Num(0xFFFFFFFF), Num(1), Num(MONSTER + 1) }));
    EXPECT_EQ(0u, Ctx()->monsterClasses.Count());
    EXPECT_EQ(0u, Ctx()->agents.Count());
    EXPECT_EQ(0u, Ctx()->listedAgents.Count());
    EXPECT_EQ(0u, Ctx()->agentDisplay.Count());
    EXPECT_TRUE(m_log.Saw(L"beyond the class table's cap"));
    EXPECT_TRUE(m_log.Saw(L"2:Monster class 536870913 beyond the class table's cap"));
    EXPECT_TRUE(m_log.Saw(L"beyond the agent bound"));
}

// On a game map a display record places its agent in every party of the game with its
// party key, and forgetting the agent takes it out of them; elsewhere no party is named.
TEST_F(CharPlayerTest, DisplayRecordsJoinTheGamesParties) {
    const uint32_t key = 0x70617274, other = 0x6F746865;
    MonsterClass(2, 0);
    RegisterGameRows();
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    for (const auto & party : { std::make_pair(4u, key), std::make_pair(5u, other), std::make_pair(6u, key) })
        ASSERT_EQ(1, Msg(434, { Num(party.first), Num(party.second), Num(0), Num(1), Num(0), Text(L"P") }));
    EXPECT_EQ(1, Msg(171, { Num(9), Num(key), Num(MONSTER + 2) }));
    EXPECT_TRUE(PartyCliPartyFindMemberByAgent(4, 9));
    EXPECT_FALSE(PartyCliPartyFindMemberByAgent(5, 9));
    EXPECT_TRUE(PartyCliPartyFindMemberByAgent(6, 9));
    EXPECT_EQ(1, Msg(62, { Num(9) }));
    EXPECT_FALSE(PartyCliPartyFindMemberByAgent(4, 9));
    EXPECT_FALSE(PartyCliPartyFindMemberByAgent(6, 9));
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    EXPECT_EQ(1, Msg(171, { Num(10), Num(key), Num(MONSTER + 2) }));
    EXPECT_TRUE(CharCliAgentIsListed(10));
    EXPECT_FALSE(PartyCliPartyFindMemberByAgent(4, 10));
}

// With every game row registered, a server's frame-rate question parsed while no game
// connection stands is dropped: nothing is sent on a connection that is not there.
TEST_F(CharPlayerTest, FrameRateQuestionWithoutAGameConnectionIsDropped) {
    RegisterGameRows();
    ASSERT_EQ(nullptr, NetCliGetGameConn());
    EXPECT_EQ(1, Msg(12, {}));
    EXPECT_TRUE(m_log.Saw(L"2:Frame rate asked without a game connection"));
}

} // namespace
