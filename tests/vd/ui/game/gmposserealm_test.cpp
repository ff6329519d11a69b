// A match from the realm's game server ("game parties match"): a map where parties meet,
// its three parties and the played character's two heroes in its party. The posse roster
// shows the character and the heroes (hero 16 through the alternate view), and the match
// introduction deals its cards by rating.
#include "gmviewtest.h"
#include "vd/party/partycli.h"
#include "vd/ui/game/gmagentdoll.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmmatch.h"
#include "vd/ui/game/gmposseroster.h"

namespace gmposserealmtest {

using namespace gmviewtest;

const uint32_t HERO_16_AGENT = 36;      // party.MATCH_HEROES
const uint32_t HERO_5_AGENT  = 37;
const uint32_t MATCH_MAP     = 149;     // party.MATCH_MAP

class GmViewUiPosseRealmTest : public GmViewUiTest {};

// The test runs in two halves over one realm match: first a roster frame is built and its children
// and dolls read back, then a separate view receives the match introduction and its cards are
// walked. Both halves read client state, so the wait for the match has to come before either.
TEST_F(GmViewUiPosseRealmTest, TheRealmsMatchShowsTheCharactersHeroesAndThreeCardsByRating) {
    ASSERT_NO_FATAL_FAILURE(AddComposites());
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    ASSERT_EQ("", Realm("game parties match"));
    // An empty reply from the realm does not show that the client has handled the match's
    // messages, so this polls until the parties, both hero agents and the own party's two heroes
    // are all there. The party id is tested before it is used to count heroes.
    ASSERT_TRUE(UntilPosted([] {
        const uint32_t party = PartyCliGetPartyId();
        return MissionCliGameGetPartyCount() == 3 && CharCliHeroFindByAgent(HERO_16_AGENT)
            && CharCliHeroFindByAgent(HERO_5_AGENT) && party && PartyCliPartyGetHeroCount(party) == 2;
    }));
    EXPECT_EQ(MISSION_CLI_MAP_GAME, MissionCliGetMap());
    EXPECT_EQ(MATCH_MAP, MissionCliGetMapId());
    EXPECT_EQ(12u, MissionCliGetMapType());

    const FrameId roster = FrameCreate(Root(), 0, 962, GmPosseRosterProc, nullptr, nullptr);
    FrameSetRect(roster, { 0, 0 }, { 360, 80 });
    std::vector<uint32_t> codes;
    // Sibling order is kept, so the comparison below checks the order of the children as well as
    // their codes.
    for (FrameId child = FrameGetRelative(roster, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelative(roster, FRAME_REL_CHILD_NEXT, child))
        codes.push_back(FrameGetChildCode(child));
    // A doll's code is the base plus its agent id, so hero 16 is found at the base plus 36, not
    // plus 16.
    const std::vector<uint32_t> expected = { POSSE_CHILD_DOLL_FIRST + OWN_AGENT, POSSE_CHILD_DOLL_FIRST + HERO_16_AGENT,
                                             POSSE_CHILD_DOLL_FIRST + HERO_5_AGENT, 0, 1, 2, 3, 4 };
    EXPECT_EQ(expected, codes);
    GmDollInfo hero = {};
    // The doll is two levels down: the roster's child for the agent, then the doll inside it.
    ASSERT_TRUE(GmDollGetInfo(FrameGetChild(FrameGetChild(roster, POSSE_CHILD_DOLL_FIRST + HERO_16_AGENT),
        AGENT_DOLL_CHILD_DOLL), &hero));
    EXPECT_TRUE(hero.givenComposite && hero.alternateExtent) << "hero 16";
    GmDollInfo own = {};
    ASSERT_TRUE(GmDollGetInfo(FrameGetChild(FrameGetChild(roster, POSSE_CHILD_DOLL_FIRST + OWN_AGENT),
        AGENT_DOLL_CHILD_DOLL), &own));
    EXPECT_TRUE(own.ownComposite);
    EXPECT_EQ(OWN_AGENT, GmPosseRosterGetSharedSelection());
    FrameDestroy(roster);

    const FrameId view = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 963, FrameDefProc, nullptr, nullptr);
    GmMatchShow(view);
    const FrameId intro = FrameGetChild(view, GM_MATCH_CHILD_CODE);
    ASSERT_TRUE(intro);
    // Ratings 1500, none and 1800: the unrated party last.
    const uint32_t order[] = { 0x3100, 0x3300, 0x3200 };
    // Each card starts 0.2 after the one before: rating 1500 at 2.0, 1800 at 2.2, the unrated
    // party at 2.4.
    const float delays[] = { 2.0f, 2.2f, 2.4f };
    unsigned index = 0;
    for (FrameId card = FrameGetRelative(intro, FRAME_REL_CHILD_FIRST, 0); card;
         card = FrameGetRelative(intro, FRAME_REL_CHILD_NEXT, card), ++index) {
        // A fourth card must end the test here, before the index reads past the two arrays.
        ASSERT_LT(index, 3u);
        EXPECT_EQ(order[index], FrameGetChildCode(card)) << index;
        GmMatchCardInfo info = {};
        ASSERT_TRUE(GmMatchGetCardInfo(card, &info));
        EXPECT_FLOAT_EQ(delays[index], info.delay) << index;
    }
    // Catches too few cards, which the loop alone would let pass.
    EXPECT_EQ(3u, index);
    FrameDestroy(view);
}

} // namespace gmposserealmtest
