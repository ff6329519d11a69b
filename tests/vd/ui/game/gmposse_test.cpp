// The agent equipment doll, the posse roster and the match introduction over the
// recording driver: the character, item, party and mission clients filled as their
// server messages fill them (records handed to the clients' own receive procedures).
#include "vd/ui/uitest.h"
#include <cmath>
#include <cstring>
#include <vector>
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "support/loglines.h"
#include "vd/char/charlocal.h"
#include "vd/const/constmission.h"
#include "vd/item/itemfeed.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partytest.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/game/gmmatch.h"
#include "vd/ui/game/gmposseroster.h"

using namespace uitest;

namespace gmpossetest {

// SetUp ties this player id to OWN_AGENT through the player's character row; party messages name
// the player, while dolls and selections name the agent.
const uint32_t PLAYER      = 1;
const uint32_t OWN_AGENT   = 21;
const uint32_t HERO_INV    = 77;
const uint32_t OWN_PARTY   = 5;
const uint32_t WEAPON_TYPE = 2;     // worn in slot 0
const uint32_t ARMOUR_TYPE = 4;     // worn in slot 5

// A record {id, then a word per field} to the receive row of that id.
int DeliverTo (const MsgDef * defs, unsigned count, std::vector<uint32_t> words) {
    // A linear search on the first word of each row. The list is taken by value, so dispatch gets
    // an array of its own, and it needs at least the id in it.
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    // No row has that id. The callers assert on 1, so a message the client does not receive fails
    // the test instead of being dropped quietly.
    return -1;
}
int CharMsg (std::vector<uint32_t> words) {
    unsigned count;
    const MsgDef * defs = CharMsgRecvDefs(&count);
    return DeliverTo(defs, count, words);
}
int PartyMsg (std::vector<uint32_t> words) {
    unsigned count;
    const MsgDef * defs = PartyCliRecvDefs(&count);
    return DeliverTo(defs, count, words);
}

// Shared ground for the doll and roster tests: the clients start empty, the player controls
// OWN_AGENT, and every frame a test makes hangs under m_parent.
class GmPosseTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        AddComposites();
        // The item and party clients keep their state outside the fixture, so they are emptied
        // here before a test fills them, and again in TearDown.
        ItemCliReset();
        PartyCliReset();
        missiontest::Context().playerId = PLAYER;
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        // Makes agent 21 the player's own character. The tests of the own doll and of the roster's
        // first doll and default selection rest on this row.
        CharCliPlayerRow(PLAYER)->agent = OWN_AGENT;
        m_parent = FrameCreate(Root(), 0, 960, FrameDefProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 400, 300 });
    }
    void TearDown () override {
        // The frames go first, while the clients they read from are still filled; the resets
        // follow.
        FrameDestroy(m_parent);
        ItemCliReset();
        PartyCliReset();
        CharCliContextReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // A hero of the pool (its two model files in its data) active as the agent.
    static void Hero (uint32_t hero, uint32_t agent) {
        // The pool record comes first, then 114 makes that hero active as the agent. Hero 16 gets
        // the model files 916 and 966. A failed ASSERT leaves only this helper, and the calling
        // test runs on.
        ASSERT_EQ(1, CharMsg({ 115, hero, 3, 0, 0, 900 + hero, 950 + hero, 0, 0 }));
        ASSERT_EQ(1, CharMsg({ 114, hero, agent, HERO_INV, 1 }));
    }
    FrameId AgentDoll (uint32_t agent, uint32_t styles = AGENT_DOLL_STYLE_NAME_TIP) {
        // The child code comes from the agent, so dolls of different agents can stand under one
        // parent: agent 31 gets 0x51F. A second doll for the same agent would repeat the code.
        const FrameId doll = FrameCreate(m_parent, styles, 0x500 + agent, GmAgentDollProc, nullptr, nullptr);
        FrameSetRect(doll, { 0, 0 }, { 60, 90 });
        // The agent travels as the value of the data pointer, not behind it; a null pointer is
        // therefore agent 0.
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
        return doll;
    }
    static GmDollInfo Doll (FrameId agentDoll) {
        // A snapshot of the inner doll, zeroed so that a failed read leaves empty fields. Call
        // again after a change, since an earlier copy does not follow the doll.
        GmDollInfo info = {};
        EXPECT_TRUE(GmDollGetInfo(FrameGetChild(agentDoll, AGENT_DOLL_CHILD_DOLL), &info));
        return info;
    }
    static uint32_t DropAnswer (FrameId doll, uint32_t kind, uint32_t value) {
        // The doll writes its answer through the address carried in the drag record. Starting at 0
        // makes an unanswered query read the same as a refusal. Both locals are only good during
        // the send.
        uint32_t answer = 0;
        FrameDragMsg drag = { 0, 0, kind, &value, (uintptr_t)&answer, 0, 0 };
        FrameMsgSend(FrameFromPublicId(doll), FRAME_MSG_DROP_QUERY, &drag, nullptr);
        return answer;
    }

    FrameId m_parent = 0;
};

//===========================================================================
// Agent equipment doll
//===========================================================================
TEST_F(GmPosseTest, TheSameAgentTwiceRebuildsNothingAndAgentZeroHidesKeepingTheModel) {
    const FrameId doll = AgentDoll(OWN_AGENT);
    const FrameId inner = FrameGetChild(doll, AGENT_DOLL_CHILD_DOLL);
    GmDollInfo info = Doll(doll);
    ASSERT_TRUE(info.ownComposite && info.model) << "the controlled character: the doll's own composite";
    EXPECT_TRUE(FrameIsShown(inner));
    // Kept from the first setting; the count is read afresh after the second one, and equal counts
    // mean that nothing was rebuilt.
    const unsigned rebuilds = info.rebuilds;
    FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)OWN_AGENT, nullptr);
    EXPECT_EQ(rebuilds, Doll(doll).rebuilds);

    FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, nullptr, nullptr);
    EXPECT_FALSE(FrameIsShown(inner));
    EXPECT_FALSE(FrameHasTip(inner));
    EXPECT_TRUE(Doll(doll).model) << "the last model stays inside the hidden doll";
}

TEST_F(GmPosseTest, HeroSixteenTakesTheAlternateViewArmourIsRefusedOnAHeroAWeaponTaken) {
    Hero(16, 31);
    Hero(4, 32);
    // Hero 4 is the control: made the same way as hero 16, it must keep the ordinary extent.
    const FrameId sixteen = AgentDoll(31), four = AgentDoll(32);
    GmDollInfo info = Doll(sixteen);
    EXPECT_TRUE(info.givenComposite && info.model);
    EXPECT_TRUE(info.alternateExtent) << "hero 16 through message 75";
    EXPECT_TRUE(Doll(four).givenComposite);
    EXPECT_FALSE(Doll(four).alternateExtent);

    // The client must know an item before it can be dropped, which is why 601 and 602 are fed
    // first and 699 never is.
    itemfeed::Item(601, 217, 0, WEAPON_TYPE);
    itemfeed::Item(602, 218, 0, ARMOUR_TYPE);
    EXPECT_EQ(GM_DROP_ANSWER_ITEM, DropAnswer(four, GM_DRAG_KIND_ITEM, 601));
    EXPECT_EQ(0u, DropAnswer(four, GM_DRAG_KIND_ITEM, 602));
    EXPECT_EQ(0u, DropAnswer(four, GM_DRAG_KIND_ITEM, 699)) << "an item the client does not know";

    // The player's own doll takes armour.
    itemfeed::Equip(601, 0);
    // Made after the weapon was equipped, so setting the agent finds 601 already in slot 0.
    const FrameId own = AgentDoll(OWN_AGENT);
    // The same armour piece the hero's doll refused: the answer turns on whose doll it is, not on
    // the item alone.
    EXPECT_EQ(GM_DROP_ANSWER_ITEM, DropAnswer(own, GM_DRAG_KIND_ITEM, 602));
    EXPECT_EQ(601u, Doll(own).items[0]) << "dressed from the player's inventory";
}

TEST_F(GmPosseTest, StoredGoldGoesOnlyOntoThePlayersOwnDollWhileSomeCanCome) {
    Hero(4, 32);
    itemfeed::Item(610, 217, 0, WEAPON_TYPE);
    itemfeed::Equip(610, 0);
    const FrameId own = AgentDoll(OWN_AGENT), hero = AgentDoll(32);
    // The dragged value stays 0 in all three queries, so only the stored amount and the doll's
    // owner can change the answer.
    EXPECT_EQ(0u, DropAnswer(own, GM_DRAG_KIND_STORAGE_GOLD, 0)) << "nothing stored";
    // Message 324 brings the stored gold to 500, which the withdraw limit then reports in full.
    ASSERT_EQ(1, itemfeed::Words({ 324, itemfeed::INVENTORY, 500 }));
    EXPECT_EQ(500u, GmGoldGetWithdrawLimit());
    EXPECT_EQ(GM_DROP_ANSWER_GOLD, DropAnswer(own, GM_DRAG_KIND_STORAGE_GOLD, 0));
    EXPECT_EQ(0u, DropAnswer(hero, GM_DRAG_KIND_STORAGE_GOLD, 0));
}


//===========================================================================
// Posse roster
//===========================================================================
class GmPosseRosterTest : public GmPosseTest {
protected:
    void SetUp () override {
        GmPosseTest::SetUp();
        // Has to follow the base SetUp, whose party reset would wipe the party again. Player 2 is
        // there to own heroes that are not the player's.
        partytest::SetOwnParty(OWN_PARTY, { PLAYER, 2 });
    }
    // A hero of the own party, owned by that player.
    static void PartyHero (uint32_t owner, uint32_t agent, uint32_t hero) {
        // The agent comes before the hero id here, the reverse of Hero's arguments; swapping them
        // compiles without a warning.
        ASSERT_EQ(1, PartyMsg({ 455, OWN_PARTY, owner, agent, hero, 0 }));
    }
    FrameId Roster (uint32_t code = 970) {
        const FrameId roster = FrameCreate(m_parent, 0, code, GmPosseRosterProc, nullptr, nullptr);
        FrameSetRect(roster, { 0, 0 }, { 300, 100 });
        return roster;
    }
    static std::vector<uint32_t> Children (FrameId roster) {
        // Codes in sibling order, so comparing the whole list checks the order of dolls and
        // placeholders as well as their number. A zero frame id ends the walk.
        std::vector<uint32_t> codes;
        for (FrameId child = FrameGetRelative(roster, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(roster, FRAME_REL_CHILD_NEXT, child))
            codes.push_back(FrameGetChildCode(child));
        return codes;
    }
    static uint32_t Selected (FrameId roster) {
        // The roster fills this through the data pointer; it stays 0 if nothing is selected or
        // nobody answers.
        uint32_t agent = 0;
        FrameSendMsg(roster, POSSE_MSG_GET_SELECTION, &agent, nullptr);
        return agent;
    }
    // The doll's press as the doll raises it, with that button.
    static void Press (FrameId roster, uint32_t agent, uint32_t button) {
        // Button 0 is the left one and 2 the right. The notice starts at the inner doll and goes
        // to the agent doll, so the test also covers its way up to the roster.
        FrameMouseMsg press = { button, 0, 1, 1, 1, 1, 0 };
        FrameNotifyParent(FrameGetChild(FrameGetChild(roster, POSSE_CHILD_DOLL_FIRST + agent), AGENT_DOLL_CHILD_DOLL),
            6, (uintptr_t)&press, 0);
    }
};

TEST_F(GmPosseRosterTest, APlayerWithoutHeroesShowsOneDollAndSevenPlaceholders) {
    PartyHero(2, 40, 7);                                    // another player's hero
    const FrameId roster = Roster();
    // The own doll first, then placeholders with the codes 0 to 6, which makes eight places. Agent
    // 40 is absent because player 2 owns it.
    const std::vector<uint32_t> expected = { POSSE_CHILD_DOLL_FIRST + OWN_AGENT, 0, 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ(expected, Children(roster));
    EXPECT_EQ(OWN_AGENT, Selected(roster));
    FrameSizeF size;
    FrameMeasure(roster, &size, { 300, 0 });
    // Eight places share the 300 units, 300 / 8 = 37.5 each, and a place is one and a half times
    // as high as wide: 56.25.
    EXPECT_FLOAT_EQ(8 * 37.5f, size.w);
    EXPECT_FLOAT_EQ(1.5f * 37.5f, size.h);
    Turn();
    FramePointF at;
    FrameSizeF edge;
    // Placeholder 3 is the fourth one, but the own doll stands before it, so its left edge is at 4
    // * 37.5 = 150. With y growing upward its lower edge is at 100 - 56.25 = 43.75.
    FrameGetRects(FrameGetChild(roster, 3), &at, &edge, nullptr, nullptr);
    EXPECT_FLOAT_EQ(4 * 37.5f, at.x) << "fifth from the left, no gap";
    EXPECT_FLOAT_EQ(100 - 1.5f * 37.5f, at.y) << "along the upper edge";
    EXPECT_FLOAT_EQ(37.5f, edge.w);
}

TEST_F(GmPosseRosterTest, NineDollsLeaveNoPlaceholdersAndShareTheWidth) {
    for (uint32_t i = 0; i < 8; ++i)
        PartyHero(PLAYER, 41 + i, 1 + i);
    const FrameId roster = Roster();
    std::vector<uint32_t> codes = Children(roster);
    ASSERT_EQ(9u, codes.size());
    // Placeholder codes lie below the first doll code, so this tells that all nine children are
    // dolls: the own character and agents 41 to 48.
    for (uint32_t code : codes)
        EXPECT_GE(code, POSSE_CHILD_DOLL_FIRST);
    FrameSizeF size;
    // An even share would be 900 / 9 = 100, so the limit of 45 decides: 405 wide and 67.5 high.
    FrameMeasure(roster, &size, { 900, 0 });
    EXPECT_FLOAT_EQ(9 * 45.0f, size.w) << "at most 45 wide";
    EXPECT_FLOAT_EQ(67.5f, size.h);
    // Here the share is 270 / 9 = 30, under the limit, so the dolls fill the width and stand 30 *
    // 1.5 = 45 high.
    FrameMeasure(roster, &size, { 270, 0 });
    EXPECT_FLOAT_EQ(270, size.w);
    EXPECT_FLOAT_EQ(45, size.h);
}

TEST_F(GmPosseRosterTest, TwoRostersStayOnOneSelectionARightClickSelectsNothing) {
    PartyHero(PLAYER, 41, 1);
    const FrameId first = Roster(970), second = Roster(971);
    EXPECT_EQ(OWN_AGENT, GmPosseRosterGetSharedSelection());
    Press(first, 41, 2);
    EXPECT_EQ(OWN_AGENT, Selected(first)) << "a right click";
    Press(first, 41, 0);
    EXPECT_EQ(41u, Selected(first));
    EXPECT_EQ(41u, Selected(second));
    // Read from the second roster although the press went to the first, to show that the marking
    // follows the shared selection and leaves the old doll.
    bool highlighted = false, selected = false;
    ASSERT_TRUE(GmAgentDollGetOverlay(FrameGetChild(second, POSSE_CHILD_DOLL_FIRST + 41), &highlighted, &selected));
    EXPECT_TRUE(selected);
    ASSERT_TRUE(GmAgentDollGetOverlay(FrameGetChild(second, POSSE_CHILD_DOLL_FIRST + OWN_AGENT), &highlighted,
        &selected));
    EXPECT_FALSE(selected);
    EXPECT_EQ(0x50u, (unsigned)Doll(FrameGetChild(first, POSSE_CHILD_DOLL_FIRST + 41)).backgroundTarget[0])
        << "the selected colour's blue byte (0xFFF0D050)";

    // The selected hero leaves: back to the player's character, in both.
    ASSERT_EQ(1, PartyMsg({ 456, OWN_PARTY, PLAYER, 41 }));
    EXPECT_EQ(OWN_AGENT, Selected(first));
    EXPECT_EQ(OWN_AGENT, Selected(second));
    EXPECT_FALSE(FrameGetChild(first, POSSE_CHILD_DOLL_FIRST + 41));
    // With two dolls the placeholders ended at code 5. One doll leaves room for seven, so code 6
    // appears again.
    EXPECT_TRUE(FrameGetChild(first, 6)) << "refilled to eight";
    EXPECT_EQ(8u, Children(first).size());
    // The selection is held outside the rosters. It must go with the last one, or a later roster
    // could start on an agent of an earlier test.
    FrameDestroy(first);
    FrameDestroy(second);
    EXPECT_EQ(0u, GmPosseRosterGetSharedSelection()) << "forgotten with the last roster";
}

TEST_F(GmPosseRosterTest, AgentsWithoutADollCodeAndALeavingHeroWithoutADollAreLoggedAndSkipped) {
    // Made before the roster, so that it catches what the roster logs while it builds its dolls.
    CLogLines log;
    PartyHero(PLAYER, 0x1000000 + 5, 1);
    // Comes after the agent that is skipped: its doll shows that the roster carries on past the
    // bad one.
    PartyHero(PLAYER, 42, 2);
    const FrameId roster = Roster();
    EXPECT_TRUE(log.Saw(L"has no doll code"));
    EXPECT_TRUE(FrameGetChild(roster, POSSE_CHILD_DOLL_FIRST + 42));
    // One doll for the player, one for agent 42 and six placeholders; the skipped hero takes no
    // place.
    EXPECT_EQ(8u, Children(roster).size());
    // The party client reports a hero leaving that never had a doll here.
    const uint32_t words[4] = { 0, 77, PLAYER, PLAYER };
    // Sent straight to the frames, since the party client holds no such hero to remove.
    Broadcast(PARTY_UI_MSG_HERO_REMOVED, words);
    EXPECT_TRUE(log.Saw(L"has no doll; skipped"));
    EXPECT_EQ(8u, Children(roster).size());
}

//===========================================================================
// Match introduction
//===========================================================================
struct TeamPartyRecord {
    // Handed to the receive procedure as raw memory, so the order and width of the fields must
    // stay as that procedure reads them. The same holds for the account record below.
    uint32_t id, partyId, teamToken, flags, teamColorId, territory;
    wchar_t  name[MISSION_PARTY_NAME_CHARS];
};
struct TeamAccountRecord {
    uint32_t id, partyId, rating, flags;
    wchar_t  name[MISSION_PARTY_NAME_CHARS];
};

class GmMatchTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        AddComposites();
        ConstMissionStandInSetType(MAP, 12);
        missiontest::Context().mapId = MAP;
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        m_view = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 961, FrameDefProc, nullptr, nullptr);
    }
    void TearDown () override {
        FrameDestroy(m_view);
        MissionCliGameReset();
        ConstMissionStandInReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // A party of one account with its token, colour and rating (0: no record).
    static void Party (uint32_t partyId, uint32_t token, uint32_t color, uint32_t rating) {
        // A rating of 0 stops after this record, which leaves a party without an account and so
        // unrated, not one rated zero.
        TeamPartyRecord party = { 434, partyId, token, TEAM_PARTY_FLAG_ACCOUNT, color, 1, L"Party" };
        MissionCliRecvTeamParty(&party, nullptr);
        if (!rating)
            return;
        TeamAccountRecord account = { 433, partyId, rating, 0x21, L"Ysolde" };
        MissionCliRecvTeamAccount(&account, nullptr);
    }
    std::vector<FrameId> Cards () const {
        // Stays empty when there is no introduction, so a test fails on its count of cards before
        // it indexes any.
        std::vector<FrameId> cards;
        const FrameId intro = FrameGetChild(m_view, GM_MATCH_CHILD_CODE);
        for (FrameId card = intro ? FrameGetRelative(intro, FRAME_REL_CHILD_FIRST, 0) : 0; card;
             card = FrameGetRelative(intro, FRAME_REL_CHILD_NEXT, card))
            cards.push_back(card);
        return cards;
    }
    static GmMatchCardInfo Card (FrameId card) {
        GmMatchCardInfo info = {};
        EXPECT_TRUE(GmMatchGetCardInfo(card, &info));
        return info;
    }
    // The card's centre from the introduction's centre.
    static FramePointF Offset (FrameId card) {
        FramePointF at, centre;
        FrameSizeF size, intro;
        FrameGetRects(card, &at, &size, nullptr, nullptr);
        FrameGetRects(FrameGetParent(card), &centre, &intro, nullptr, nullptr);
        // A card's position is its lower left corner inside the introduction, so half of each size
        // is taken into account to compare centres. A positive y lies above the centre.
        return { at.x + size.w / 2 - intro.w / 2, at.y + size.h / 2 - intro.h / 2 };
    }

    static const uint32_t MAP = 70;
    FrameId m_view = 0;
};

TEST_F(GmMatchTest, OneParyShowsNothingTwoSitOppositeAtOneHundredAtOnce) {
    // One party has no opponent, so the first call makes no introduction; the second call on the
    // same view does, once party 2 is known.
    Party(1, 0x100, 3, 1500);
    GmMatchShow(m_view);
    EXPECT_FALSE(FrameGetChild(m_view, GM_MATCH_CHILD_CODE));
    Party(2, 0x200, 4, 1400);
    GmMatchShow(m_view);
    Turn();
    const std::vector<FrameId> cards = Cards();
    ASSERT_EQ(2u, cards.size());
    EXPECT_EQ(2u, Card(cards[0]).party) << "the lower rating first";
    // Two cards wait the same time; only from three parties on do the delays differ from card to
    // card.
    for (FrameId card : cards)
        EXPECT_FLOAT_EQ(2.0f, Card(card).delay);
    EXPECT_NEAR(0, Offset(cards[0]).x, 0.01f);
    EXPECT_NEAR(100, Offset(cards[0]).y, 0.01f) << "above the centre";
    EXPECT_NEAR(0, Offset(cards[1]).x, 0.01f);
    EXPECT_NEAR(-100, Offset(cards[1]).y, 0.01f);
}

TEST_F(GmMatchTest, ThreePartiesStaggerOnTheirCircleUnratedLastAndTheIntroductionCloses) {
    Party(1, 0x100, 3, 0);
    Party(2, 0x200, 4, 1800);
    Party(3, 0x300, 0, 1400);                               // no team colour from the server
    GmMatchShow(m_view);
    Turn();
    const std::vector<FrameId> cards = Cards();
    ASSERT_EQ(3u, cards.size());
    // Rising by rating: 1400, then 1800, then the party without one. The order they arrived in, 1,
    // 2, 3, plays no part.
    const uint32_t order[] = { 3, 2, 1 };
    const float delays[] = { 2.0f, 2.2f, 2.4f };
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(order[i], Card(cards[i]).party) << i;
        EXPECT_FLOAT_EQ(delays[i], Card(cards[i]).delay) << i;
        // The cards share the circle evenly, starting at the top and going clockwise. Card 1 sits
        // at 120 degrees: x = 200 * 0.866 = 173.2 and y = 200 * -0.5 = -100.
        const float angle = 2 * 3.14159265f / 3 * (float)i;
        EXPECT_NEAR(200 * sinf(angle), Offset(cards[i]).x, 0.01f) << i;
        EXPECT_NEAR(200 * cosf(angle), Offset(cards[i]).y, 0.01f) << i;
        // One turn has passed, well short of the shortest delay, so the cards are already placed
        // but still invisible.
        EXPECT_EQ(0.0f, FrameGetOpacity(cards[i]));
    }
    // Faded in after its delay, the doll with it.
    for (int i = 0; i < 120; ++i)
        Turn(25);
    // The 120 turns of 25 ms make 3 seconds, enough for the first card's delay of 2 and its fade.
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(cards[0]));
    GmDollInfo doll = {};
    ASSERT_TRUE(GmDollGetInfo(FrameGetChild(cards[0], GM_MATCH_CARD_CHILD_DOLL), &doll));
    EXPECT_GE(doll.modelAlpha, 254u) << "the card's opacity of the last tick";
    EXPECT_EQ(0u, doll.teamColor) << "party 3 has none";
    // Ten seconds and half a second later every card is gone, and the introduction too.
    EXPECT_TRUE(Until([this] { return !FrameGetChild(m_view, GM_MATCH_CHILD_CODE); }));
}

} // namespace gmpossetest
