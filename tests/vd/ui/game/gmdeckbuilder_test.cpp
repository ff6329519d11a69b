// The deck builder on the interface's test fixture: the secondary profession list (the
// player's unlocked ones, a hero's all, professions the client does not know or equal
// ones), the PvP mapping, removals of lost skills (mapped like additions, only when the
// list holds a copy, a refill on kind-5 maps), kind-5 maps leaving the skills alone, the
// agent answer and the drop that clears a bar slot.
#include "vd/ui/game/gmviewtest.h"
#include <cstring>
#include <vector>
#include "vd/char/charskill.h"
#include "vd/const/constskill.h"
#include "vd/pref/pref.h"
#include "engine/controls/ctlbtn.h"
#include "vd/ui/game/controls/gmctlsklist.h"
#include "vd/ui/game/gmdeckbuilder.h"
#include "vd/ui/game/gmskbar.h"

namespace deckbuildertest {

using namespace gmviewtest;

const uint32_t AGENT      = 41;
const uint32_t HERO       = 5;
const uint32_t HERO_AGENT = 42;
const uint32_t SKILL      = 20;
const uint32_t LINKED     = 21;
const uint32_t PLAIN      = 22;
const uint32_t MAP_PVP    = 0x40000;

class DeckBuilderTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        Map(0, 0);
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        CharCliContext * c = CharCliGetContext();
        c->valueAgent = AGENT;
        CharCliActiveHero hero = {};
        hero.hero = HERO;
        hero.agent = HERO_AGENT;
        c->heroes.active.Add(hero);
        for (uint32_t skill : { SKILL, LINKED, PLAIN })
            m_saved.push_back(ConstSkillGetData(skill));
        ConstSkill row = ConstSkillGetData(SKILL);
        row.linkedSkill = LINKED;
        row.flags &= ~SKILLFLAG_DECK_LINKED;
        ConstSkillStandIn(row);
        row = ConstSkillGetData(PLAIN);
        row.linkedSkill = SKILLS;
        ConstSkillStandIn(row);
    }
    void TearDown () override {
        for (FrameId frame : m_frames)
            FrameDestroy(frame);
        for (const ConstSkill & row : m_saved)
            ConstSkillStandIn(row);
        CharCliContext * c = CharCliGetContext();
        c->valueAgent = 0;
        c->heroes.active.Clear();
        ConstMissionStandInReset();
        GmViewUiTest::TearDown();
    }
    static void Map (uint32_t flags, uint32_t campaign) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.flags = flags;
        row.campaign = campaign;
        ConstMissionStandIn(GM_TEST_MAP, row);
        missiontest::Context().mapId = GM_TEST_MAP;
    }
    static void Professions (uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t bits = 0) {
        CharCliAgentSetProfessions(agent, primary, secondary, 0);
        const_cast<CharCliProfessions *>(CharCliProfessionsFind(agent))->secondaryBits = bits;
    }
    static std::vector<uint32_t> Values (const GmDeckProfessions & p) {
        return std::vector<uint32_t>(p.values, p.values + p.count);
    }
    FrameId Panel () {
        const FrameId panel = FrameCreate(Root(), 0, 0x7D01, GmDeckSkillsPanelProc, nullptr, nullptr);
        FrameSetRect(panel, { 50, 50 }, { 400, 500 });
        m_frames.push_back(panel);
        FrameSendMsg(panel, GM_DECK_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
        Turn();
        return panel;
    }
    static uint32_t Copies (FrameId panel, uint32_t skill) {
        uint32_t copies = 0;
        FrameSendMsg(FrameGetChild(panel, GM_DECK_SKILLS_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_COPY_COUNT,
            (void *)(uintptr_t)skill, &copies);
        return copies;
    }
    static void Gained (uint32_t skill) { FrameBroadcastMsg(0x10000051, (void *)&skill, nullptr); }
    static void Lost (uint32_t skill) { FrameBroadcastMsg(0x10000060, (void *)&skill, nullptr); }

    std::vector<ConstSkill> m_saved;
    std::vector<FrameId>    m_frames;
};

TEST_F(DeckBuilderTest, SecondaryProfessionChoices) {
    struct Case {
        const char *          name;
        uint32_t              agent, primary, secondary, bits, map;
        std::vector<uint32_t> values;
        unsigned              selected;
        bool                  enabled;
    };
    const uint32_t GAME = MISSION_CLI_MAP_GAME;
    const uint32_t ALL_HERO[] = { 0, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    const Case cases[] = {
        { "the player's unlocked ones", AGENT, 1, 0, (1u << 2) | (1u << 5) | (1u << 1), 0, { 0, 2, 5 }, 0, true },
        { "the current secondary selected", AGENT, 1, 5, (1u << 2) | (1u << 5), 0, { 2, 5 }, 1, true },
        { "a single entry is disabled", AGENT, 1, 2, 1u << 2, 0, { 2 }, 0, false },
        { "outside an outpost disabled", AGENT, 1, 0, 1u << 2, GAME, { 0, 2 }, 0, false },
        { "a hero: every profession but its primary", HERO_AGENT, 1, 0, 0, 0,
          std::vector<uint32_t>(ALL_HERO, ALL_HERO + 10), 0, true },
        { "an unknown primary", AGENT, 11, 0, 1u << 2, 0, { 0 }, 0, false },
        { "an unknown secondary", AGENT, 1, 11, 1u << 2, 0, { 0 }, 0, false },
        { "primary equal to the secondary", HERO_AGENT, 3, 3, 0, 0, { 0 }, 0, false },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.name);
        missiontest::Context().map = c.map;
        Professions(c.agent, c.primary, c.secondary, c.bits);
        GmDeckProfessions p;
        GmDeckBuilderProfessions(c.agent, &p);
        EXPECT_EQ(c.values, Values(p));
        EXPECT_EQ(c.selected, p.selected);
        EXPECT_EQ(c.enabled, p.enabled);
    }
}

TEST_F(DeckBuilderTest, PvpMapsShowLinkedSkills) {
    EXPECT_EQ(SKILL, GmDeckBuilderMapSkill(SKILL)) << "not a PvP map";
    Map(MAP_PVP, 0);
    EXPECT_EQ(LINKED, GmDeckBuilderMapSkill(SKILL));
    EXPECT_EQ(PLAIN, GmDeckBuilderMapSkill(PLAIN)) << "no linked skill";
    ConstSkill row = ConstSkillGetData(SKILL);
    row.flags |= SKILLFLAG_DECK_LINKED;
    ConstSkillStandIn(row);
    EXPECT_EQ(SKILL, GmDeckBuilderMapSkill(SKILL)) << "deck-linked";
    EXPECT_EQ(0u, GmDeckBuilderMapSkill(SKILLS)) << "out of the table";
}

// A lost skill is removed as it was added (its linked skill on a PvP map), only when the
// list holds a copy; a loss the list never showed changes nothing and ends nothing.
TEST_F(DeckBuilderTest, LostSkillsLeaveAsTheyCame) {
    Professions(AGENT, 1, 0);
    Map(MAP_PVP, 0);
    const FrameId panel = Panel();
    Gained(SKILL);
    Gained(SKILL);
    Gained(PLAIN);
    EXPECT_EQ(2u, Copies(panel, LINKED));
    EXPECT_EQ(0u, Copies(panel, SKILL));

    Lost(SKILL);
    EXPECT_EQ(1u, Copies(panel, LINKED)) << "the mapped skill's copy goes";
    Lost(PLAIN);
    Lost(PLAIN);
    EXPECT_EQ(0u, Copies(panel, PLAIN)) << "a second loss finds no copy and is dropped";
    Lost(LINKED + 100);
    Lost(0);
    Lost(SKILLS + 5);
    EXPECT_EQ(1u, Copies(panel, LINKED));

    // A hero's list does not follow the character's losses.
    FrameSendMsg(panel, GM_DECK_MSG_SET_AGENT, (void *)(uintptr_t)HERO_AGENT, nullptr);
    Lost(SKILL);
}

// Each agent keeps its own list selection: switching to the hero and back restores the
// character's, and back to the hero the hero's (lists of their bars on a kind-5 map).
TEST_F(DeckBuilderTest, EachAgentKeepsItsSelection) {
    Map(0, 5);
    const uint32_t own[2] = { SKILL, PLAIN }, hers[2] = { LINKED, PLAIN };
    for (uint32_t agent : { AGENT, HERO_AGENT }) {
        CharCliHotKeyState * bar = CharCliSkillBarCreate(agent);
        for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k)
            bar->hotKey[k] = {};
        for (uint32_t k = 0; k < 2; ++k)
            bar->hotKey[k].skill = agent == AGENT ? own[k] : hers[k];
    }
    const FrameId panel = Panel();
    const FrameId list = FrameGetChild(panel, GM_DECK_SKILLS_CHILD_LIST);
    auto selected = [list] {
        SkillListEntry entry = {};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SEL, nullptr, &entry);
        return entry.skillId;
    };
    auto show = [panel](uint32_t agent) {
        FrameSendMsg(panel, GM_DECK_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    };
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)(uintptr_t)SKILL, nullptr);
    ASSERT_EQ(SKILL, selected());
    show(HERO_AGENT);
    EXPECT_NE(SKILL, selected()) << "the hero's list has no such skill";
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT, (void *)(uintptr_t)LINKED, nullptr);
    ASSERT_EQ(LINKED, selected());
    show(AGENT);
    EXPECT_EQ(SKILL, selected());
    show(HERO_AGENT);
    EXPECT_EQ(LINKED, selected());
    for (uint32_t agent : { AGENT, HERO_AGENT })
        for (CharCliHotKey & key : CharCliSkillBarCreate(agent)->hotKey)
            key = {};
}

// On a kind-5 map the list holds the bar's skills: a loss refills it from the bar rather
// than removing what the bar still holds.
TEST_F(DeckBuilderTest, KindFiveMapsListTheBarAndRefillOnALoss) {
    Professions(AGENT, 1, 0);
    Map(0, 5);
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    const FrameId panel = Panel();
    uint32_t onBar = 0, copy = 0;
    CharCliSkillBarGetSlot(AGENT, 0, &onBar, &copy);
    Gained(PLAIN);
    EXPECT_EQ(onBar == PLAIN ? 2u : 1u, Copies(panel, PLAIN));
    Lost(PLAIN);
    EXPECT_EQ(onBar == PLAIN ? 1u : 0u, Copies(panel, PLAIN)) << "refilled from the bar";
    EXPECT_TRUE(FrameGetChild(panel, GM_DECK_SKILLS_CHILD_WARNING)) << "warned outside an outpost";
}

// With a sealed-deck seed the list is the deck, not what the character owns: a loss
// rebuilds it (the deck keeps its copies), and a new seed deals a deck of 20.
TEST_F(DeckBuilderTest, SealedDeckLossesRebuildTheDeck) {
    Professions(AGENT, 1, 0);
    const FrameId panel = Panel();
    const uint32_t seed = 1234;
    // As the character client sends it: the seed itself as the data.
    FrameBroadcastMsg(CHAR_UI_MSG_SEALED_SEED, (void *)(uintptr_t)seed, nullptr);
    TArray<uint32_t> deck;
    GmDeckBuilderSkills(AGENT, GmDeckSealed { seed, 20, { 1, 1, 1, 1, 1 }, 0 }, &deck);
    ASSERT_GT(deck.Count(), 0u) << "the primary's base skills at least";
    const uint32_t dealt = deck[0];
    const uint32_t copies = Copies(panel, dealt);
    ASSERT_GT(copies, 0u);

    Lost(dealt);
    EXPECT_EQ(copies, Copies(panel, dealt)) << "the deck is dealt again, not thinned";
    Gained(PLAIN);
    Lost(PLAIN);
    EXPECT_EQ(0u, Copies(panel, PLAIN)) << "a rebuild drops what the deck never dealt";
}

// The deck is drawn from the seed and the size alone: the five sealed-deck options the
// list's filter passes along are kept, and changing only them deals the same deck.
TEST_F(DeckBuilderTest, SealedDeckOptionsLeaveTheDeckAsItWas) {
    Professions(AGENT, 1, 0);
    const uint32_t seed = 4321;
    const uint32_t optionSets[][5] = { { 1, 1, 1, 1, 1 }, { 0, 0, 0, 0, 0 }, { 1, 0, 1, 0, 1 } };
    TArray<uint32_t> first, deck;
    GmDeckBuilderSkills(AGENT, GmDeckSealed { seed, 20, { 1, 1, 1, 1, 1 }, 0 }, &first);
    ASSERT_GT(first.Count(), 0u);
    for (const auto & options : optionSets) {
        GmDeckSealed sealed = { seed, 20, {}, 0 };
        memcpy(sealed.options, options, sizeof(sealed.options));
        GmDeckBuilderSkills(AGENT, sealed, &deck);
        EXPECT_EQ(std::vector<uint32_t>(first.Ptr(), first.Ptr() + first.Count()),
                  std::vector<uint32_t>(deck.Ptr(), deck.Ptr() + deck.Count())) << options[1];
    }
    GmDeckBuilderSkills(AGENT, GmDeckSealed { seed, 12, { 1, 1, 1, 1, 1 }, 0 }, &deck);
    EXPECT_NE(first.Count(), deck.Count()) << "the size does change it";

    // Through the filter's message: the panel lists the same deck with other options.
    const FrameId panel = Panel();
    SkillListFilterMsg filter = { seed, 20, { 1, 1, 1, 1, 1 }, 0 };
    FrameBroadcastMsg(UI_MSG_SKILL_LIST_FILTER, &filter, nullptr);
    const uint32_t dealt = first[0], copies = Copies(panel, dealt);
    ASSERT_GT(copies, 0u);
    for (uint32_t & option : filter.flags)
        option = 0;
    FrameBroadcastMsg(UI_MSG_SKILL_LIST_FILTER, &filter, nullptr);
    EXPECT_EQ(copies, Copies(panel, dealt));
}

// The window: kind-5 maps keep only the skills panel; it answers its agent, clears a bar
// slot dropped on it in an outpost, and tells its closing.
TEST_F(DeckBuilderTest, WindowAnswersItsAgentAndClearsDroppedSlots) {
    Professions(AGENT, 1, 0, 1u << 2);
    const FrameId window = FrameCreate(Root(), 0, 0x7D02, GmDeckBuilderProc, (void *)(uintptr_t)AGENT, nullptr);
    FrameSetRect(window, { 20, 20 }, { 640, 520 });
    Turn();
    uint32_t answer = 0;
    FrameBroadcastMsg(GM_UI_MSG_DECK_BUILDER_QUERY, (void *)(uintptr_t)AGENT, &answer);
    EXPECT_EQ(AGENT, answer);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(window, GM_DECK_CHILD_ATTRIBS)));

    const GmSkBarDrag fromSlot = { PLAIN, AGENT, 3 };
    const GmSkBarDrag fromList = { PLAIN, AGENT, GM_SKBAR_HOTKEY_LIST };
    EXPECT_EQ(GM_DECK_DROP_CLEARS_SLOT, GmDeckBuilderDropAnswer(GM_SKBAR_DRAG_SKILL, &fromSlot));
    EXPECT_EQ(0u, GmDeckBuilderDropAnswer(GM_SKBAR_DRAG_SKILL, &fromList)) << "a list's skill has no slot to clear";
    EXPECT_EQ(0u, GmDeckBuilderDropAnswer(5, &fromSlot)) << "an item";
    EXPECT_EQ(0u, GmDeckBuilderDropAnswer(GM_SKBAR_DRAG_SKILL, nullptr));
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    EXPECT_EQ(0u, GmDeckBuilderDropAnswer(GM_SKBAR_DRAG_SKILL, &fromSlot)) << "outside an outpost the bar stays";
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    FrameDestroy(window);
    Turn();

    answer = 0;
    FrameBroadcastMsg(GM_UI_MSG_DECK_BUILDER_QUERY, (void *)(uintptr_t)AGENT, &answer);
    EXPECT_EQ(0u, answer) << "closed";

    Map(0, 5);
    const FrameId kind5 = FrameCreate(Root(), 0, 0x7D02, GmDeckBuilderProc, nullptr, nullptr);
    m_frames.push_back(kind5);
    Turn();
    for (uint32_t code : { GM_DECK_CHILD_ATTRIBS, GM_DECK_CHILD_PROFESSIONS, GM_DECK_CHILD_GAP, GM_DECK_CHILD_LABEL,
                           GM_DECK_CHILD_CHOOSER, GM_DECK_CHILD_TEMPLATES })
        EXPECT_FALSE(FrameIsShown(FrameGetChild(kind5, code))) << code;
    EXPECT_TRUE(FrameIsShown(FrameGetChild(kind5, GM_DECK_CHILD_SKILLS)));
}

// The skills panel's view toggle: a check box of its own art (measured 64 by 12), checked
// for the build view; a click switches the remembered view, and its image follows the
// checked state and the mouse.
TEST_F(DeckBuilderTest, TheViewToggleDrawsItsStateAndSwitchesTheView) {
    const uint32_t PREF_LIST_VIEW = 12;
    const bool listView = PrefGetFlag(PREF_LIST_VIEW);
    PrefSetFlag(PREF_LIST_VIEW, false);
    const FrameId panel = Panel();
    const FrameId toggle = FrameGetChild(panel, GM_DECK_SKILLS_CHILD_TOGGLE);
    ASSERT_TRUE(toggle);
    FrameSizeF size = {};
    FrameMeasure(toggle, &size, { 1000, 1000 });
    EXPECT_EQ(64.0f, size.w);
    EXPECT_EQ(12.0f, size.h);
    uint32_t checked = 0;
    FrameSendMsg(toggle, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(1u, checked) << "the build view is shown";

    FrameSendMsg(toggle, CTLBTN_MSG_CLICK, nullptr, nullptr);
    Turn();
    EXPECT_TRUE(PrefGetFlag(PREF_LIST_VIEW));
    FrameSendMsg(toggle, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(0u, checked);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, GM_DECK_SKILLS_CHILD_VIEW))) << "the list view replaces the build view";

    const struct { bool checked, over; uint32_t image; } rows[] = {
        { false, false, 0 }, { false, true, 1 }, { true, false, 2 }, { true, true, 3 } };
    for (const auto & row : rows)
        EXPECT_EQ(row.image, GmDeckViewToggleImage(row.checked, row.over)) << row.checked << row.over;
    PrefSetFlag(PREF_LIST_VIEW, listView);
}

// Opened while the character loads (no controlled character yet): no chooser, no agent,
// and nothing asserts.
TEST_F(DeckBuilderTest, OpensBeforeTheCharacterIsKnown) {
    CharCliGetContext()->valueAgent = 0;
    const FrameId window = FrameCreate(Root(), 0, 0x7D03, GmDeckBuilderProc, nullptr, nullptr);
    m_frames.push_back(window);
    FrameSetRect(window, { 20, 20 }, { 640, 520 });
    Turn();
    EXPECT_FALSE(FrameGetChild(window, GM_DECK_CHILD_CHOOSER));
    uint32_t answer = 7;
    FrameBroadcastMsg(GM_UI_MSG_DECK_BUILDER_QUERY, nullptr, &answer);
    EXPECT_EQ(0u, answer);
}

} // namespace deckbuildertest
