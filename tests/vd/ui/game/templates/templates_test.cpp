// Build templates in the game: the rules that allow a template on a character or hero,
// their reason texts, what an equipment template asks for slot by slot, how the bar's
// skills are kept, and the storage menu's entries.
#include "vd/ui/game/gmviewtest.h"
#include "vd/const/constchar.h"
#include "vd/const/constitem.h"
#include "vd/const/constskill.h"
#include "vd/ui/game/controls/gmctlsklistlocal.h"
#include "vd/ui/game/templates/templateslocal.h"

namespace templatestest {

using namespace gmviewtest;

// The three professions have to stay distinct. Refusal cases swap PRIMARY for OTHER, and the
// locked-secondary case leaves the profession mask at 1 << 1, which lacks bit 7 of SECONDARY. Two
// equal values would turn those refusals into passes.
const uint32_t PRIMARY   = 1;
const uint32_t SECONDARY = 7;   // a profession of campaign 2
const uint32_t OTHER     = 4;
const uint32_t CAMPAIGN  = 1u << 2;

// A skill template of PRIMARY whose secondary is used by an attribute of its own.
AccountTemplateDataSkill SkillTemplate (bool usesSecondary = true) {
    // Zeroed first, so a template made with usesSecondary false still names profession 7 but has
    // attribCount 0. That is how the cases about an unused secondary differ from the rest: the
    // profession is set, yet no attribute needs it.
    AccountTemplateDataSkill data = {};
    data.profPrimary = PRIMARY;
    data.profSecondary = SECONDARY;
    if (usesSecondary) {
        // The cursor starts at 0 to get the first attribute that belongs to SECONDARY. Asking the
        // table instead of writing an attribute number keeps the template valid if the attribute
        // rows are renumbered.
        uint32_t cursor = 0;
        data.attrib[0] = ConstAttribGetNextOfProfession(SECONDARY, &cursor);
        data.attribValue[0] = 3;
        data.attribCount = 1;
    }
    return data;
}

// The controlled character of PRIMARY in an outpost, with every campaign and profession.
TemplatesAgentFacts Facts () {
    // Observer and pvpCharacter stay false from the zeroing. The mask 0x7FF has bits 0 to 10 set,
    // so it holds both bit 1 (PRIMARY) and bit 7 (SECONDARY); 0xF covers campaigns 0 to 3, among
    // them SECONDARY's campaign 2. These facts allow SkillTemplate() with no flag, so a case shows
    // the effect of just what it changes.
    TemplatesAgentFacts facts = {};
    facts.outpost = true;
    facts.controlled = true;
    facts.primary = PRIMARY;
    facts.professionMask = 0x7FF;
    facts.campaignMask = facts.pvpCampaignMask = 0xF;
    return facts;
}

// Tests here overwrite rows of the constant item, unlock and skill tables, which outlive a single
// test. The fixture keeps copies of the rows in use before the test body and writes them back
// afterwards, so tests may stand in rows freely as long as they stay within ROWS and SKILL_ROWS.
class TemplatesTest : public GmViewUiTest {
protected:
    void SetUp () override {
        GmViewUiTest::SetUp();
        // Table rows count from 1 while the arrays count from 0: m_items[0] keeps row 1 and
        // m_items[2] keeps row 3. TearDown has to use the same shift.
        for (uint32_t i = 0; i < ROWS; ++i) {
            m_items[i] = ConstItemPvpGetItem(i + 1);
            m_unlocks[i] = ConstItemPvpGetUnlock(i + 1);
        }
        // A test that stands in a skill outside SKILL_ROWS would leave its row changed for the
        // tests after it, so a new skill id belongs in that list first. The vector starts empty
        // because googletest builds a fresh fixture object for each test.
        for (uint32_t skill : SKILL_ROWS)
            m_skills.push_back(ConstSkillGetData(skill));
    }
    void TearDown () override {
        for (uint32_t i = 0; i < ROWS; ++i) {
            ConstItemPvpStandInItem(i + 1, m_items[i]);
            ConstItemPvpStandInUnlock(i + 1, m_unlocks[i]);
        }
        for (const ConstSkill & row : m_skills)
            ConstSkillStandIn(row);
        // Some tests make an agent the controlled character by writing this shared context. It is
        // cleared here, before the base fixture takes its own state down, so the next test starts
        // with no controlled character.
        CharCliGetContext()->valueAgent = 0;
        GmViewUiTest::TearDown();
    }
    // PvP item and unlock rows 1..3 of the professions given.
    static void StandInItem (uint32_t index, uint32_t profession) {
        // The current row is read first and only its profession is replaced, so the other fields
        // keep their table values and a case differs from the real data in one respect.
        ConstItemPvp row = ConstItemPvpGetItem(index);
        row.profession = profession;
        ConstItemPvpStandInItem(index, row);
    }
    static void StandInUnlock (uint32_t index, uint32_t profession) {
        ConstItemUnlock row = ConstItemPvpGetUnlock(index);
        row.profession = profession;
        ConstItemPvpStandInUnlock(index, row);
    }

    // SetUp saves and TearDown restores rows 1 to ROWS. Standing in item or unlock row 4 would
    // need a higher value here, or the change would leak into later tests.
    static const uint32_t ROWS = 3;
    static constexpr uint32_t SKILL_ROWS[] = { 10, 11, 12, 411, 3068 };
    ConstItemPvp    m_items[ROWS];
    ConstItemUnlock m_unlocks[ROWS];
    std::vector<ConstSkill> m_skills;
};

// Each case starts from facts and a template that pass, applies one change and compares the whole
// flag word. An unexpected extra reason therefore fails as surely as a missing one.
TEST_F(TemplatesTest, SkillRulesOfMapProfessionAndSecondary) {
    // The lambdas capture nothing, so they convert to the plain function pointer the struct holds.
    // They get both the facts and the template, since one case replaces the template itself.
    struct Case {
        const char * name;
        void      (* change) (TemplatesAgentFacts * facts, AccountTemplateDataSkill * data);
        uint32_t     flags;
    };
    // Observing yields the map flag alone although the primary is wrong too, whereas a game map
    // does not end the check: the last case has a game map and still collects the profession and
    // secondary reasons. The role-playing cases show that one of the two campaign masks is enough,
    // while a PvP character is judged by the PvP mask.
    const Case cases[] = {
        { "all fine", [] (TemplatesAgentFacts *, AccountTemplateDataSkill *) {}, 0 },
        // Observing answers at once: the profession is not looked at.
        { "observer", [] (TemplatesAgentFacts * f, AccountTemplateDataSkill *) { f->observer = true; f->primary = OTHER; },
          TEMPLATES_ERROR_MAP },
        { "game map", [] (TemplatesAgentFacts * f, AccountTemplateDataSkill *) { f->outpost = false; }, TEMPLATES_ERROR_MAP },
        { "other primary", [] (TemplatesAgentFacts * f, AccountTemplateDataSkill *) { f->primary = OTHER; },
          TEMPLATES_ERROR_PROFESSION },
        { "PvP character without the PvP campaign",
          [] (TemplatesAgentFacts * f, AccountTemplateDataSkill *) { f->pvpCharacter = true; f->pvpCampaignMask = 0; },
          TEMPLATES_ERROR_SECONDARY_NOT_OWNED_PVP },
        { "PvP character with the PvP campaign only",
          [] (TemplatesAgentFacts * f, AccountTemplateDataSkill *) { f->pvpCharacter = true; f->campaignMask = 0; }, 0 },
        { "role-playing character lacking both",
          [] (TemplatesAgentFacts * f, AccountTemplateDataSkill *) { f->campaignMask = f->pvpCampaignMask = 0; },
          TEMPLATES_ERROR_SECONDARY_NOT_OWNED | TEMPLATES_ERROR_SECONDARY_NOT_OWNED_PVP },
        { "role-playing character with the campaign only",
          [] (TemplatesAgentFacts * f, AccountTemplateDataSkill *) { f->pvpCampaignMask = 0; }, 0 },
        { "secondary not unlocked",
          [] (TemplatesAgentFacts * f, AccountTemplateDataSkill *) { f->professionMask = 1u << PRIMARY; },
          TEMPLATES_ERROR_SECONDARY_LOCKED },
        { "a hero is never refused for its secondary",
          [] (TemplatesAgentFacts * f, AccountTemplateDataSkill *) {
              // The three masks are emptied just as in the last case, where they yield the
              // secondary reasons. With controlled cleared the answer is 0, so it is the missing
              // control that lifts the check, not the masks.
              f->controlled = false; f->professionMask = f->campaignMask = f->pvpCampaignMask = 0; }, 0 },
        { "an unused secondary is not checked",
          [] (TemplatesAgentFacts * f, AccountTemplateDataSkill * d) {
              *d = SkillTemplate(false); f->professionMask = f->campaignMask = f->pvpCampaignMask = 0; }, 0 },
        { "every reason at once",
          [] (TemplatesAgentFacts * f, AccountTemplateDataSkill *) {
              // Five reasons are provoked together: the map, the primary, both campaign reasons
              // and the locked secondary. Their bits add up to 0x1F, which shows that outside of
              // observing one reason does not hide another.
              f->outpost = false; f->primary = OTHER; f->professionMask = f->campaignMask = f->pvpCampaignMask = 0; },
          0x1F },
    };
    // Facts and template are built anew in the loop because a change writes into them; sharing one
    // pair would carry a case's change into the next.
    for (const Case & c : cases) {
        TemplatesAgentFacts facts = Facts();
        AccountTemplateDataSkill data = SkillTemplate();
        c.change(&facts, &data);
        EXPECT_EQ(c.flags, TemplatesSkillsRule(facts, data)) << c.name;
    }
}

TEST_F(TemplatesTest, EquipmentRulesCheckArmourOnlyAndAnswerItsProfession) {
    // The rows pair up with the case table below: item 1 belongs to OTHER and item 2 to anyone;
    // unlock 1 belongs to OTHER, unlock 2 to PRIMARY and unlock 3 to anyone. The facts have
    // PRIMARY as the primary, so rows marked OTHER are the ones that can refuse.
    StandInItem(1, OTHER);                          // armour of another profession
    StandInItem(2, TEMPLATES_PROFESSION_ANY);
    StandInUnlock(1, OTHER);
    StandInUnlock(2, PRIMARY);
    StandInUnlock(3, TEMPLATES_PROFESSION_ANY);
    struct Case {
        const char *        name;
        bool                controlled, pvpCharacter, observer, outpost;
        AccountTemplateItem item;
        bool                allowed;
        uint32_t            flags, profession;
    };
    const AccountTemplateItem none = {};
    // An item reads slot, PvP item, upgrade count, unlocks, colour. For { 3, 0, 2, { 2, 1 }, 0 }
    // there is no item, so the upgrades are read from the back: unlock 1 is OTHER's and sets the
    // refusal, then unlock 2 writes PRIMARY over the profession. The answer is refused, yet with
    // PRIMARY. With a count of 1 in slot 6, unlock 1 is not reached and the item passes. Slot 0
    // holds a weapon, so OTHER's row there does not count.
    const Case cases[] = {
        { "no items", false, false, false, true, none, true, 0, TEMPLATES_PROFESSION_ANY },
        { "a role-playing character: no, without a reason", true, false, false, true, none, false, 0,
          TEMPLATES_PROFESSION_ANY },
        { "a PvP character", true, true, false, true, none, true, 0, TEMPLATES_PROFESSION_ANY },
        { "observer", false, false, true, true, none, false, TEMPLATES_ERROR_MAP, TEMPLATES_PROFESSION_ANY },
        { "game map", false, false, false, false, none, false, TEMPLATES_ERROR_MAP, TEMPLATES_PROFESSION_ANY },
        { "a weapon of another profession", false, false, false, true, { 0, 1, 1, { 1 }, 0 }, true, 0,
          TEMPLATES_PROFESSION_ANY },
        { "armour of another profession", false, false, false, true, { 2, 1, 0, {}, 0 }, false,
          TEMPLATES_ERROR_PROFESSION, OTHER },
        { "armour of any profession", false, false, false, true, { 4, 2, 0, {}, 0 }, true, 0, TEMPLATES_PROFESSION_ANY },
        // Without an item the upgrades tell, the last one first: the first stays.
        { "upgrades: own after another's", false, false, false, true, { 3, 0, 2, { 2, 1 }, 0 }, false,
          TEMPLATES_ERROR_PROFESSION, PRIMARY },
        { "upgrades: another's after any", false, false, false, true, { 5, 0, 2, { 1, 3 }, 0 }, false,
          TEMPLATES_ERROR_PROFESSION, OTHER },
        { "upgrades past the count are not read", false, false, false, true, { 6, 0, 1, { 2, 1 }, 0 }, true, 0,
          PRIMARY },
    };
    for (const Case & c : cases) {
        TemplatesAgentFacts facts = Facts();
        facts.controlled = c.controlled;
        facts.pvpCharacter = c.pvpCharacter;
        facts.observer = c.observer;
        facts.outpost = c.outpost;
        AccountTemplateDataEquip data = {};
        // The cases with none must test a template that has no items. Without this condition they
        // would pass a template with one item of slot 0 and row 0, which is a different input.
        if (c.item.slot || c.item.pvpItem || c.item.upgradeCount) {
            data.items[0] = c.item;
            data.itemCount = 1;
        }
        // Neither output may keep this starting value, which no case expects. A path that answers
        // without writing the flags or the profession thus fails, also for the role-playing
        // character that is refused with flags 0.
        uint32_t flags = 0xDEAD;
        uint32_t profession = 0xDEAD;
        EXPECT_EQ(c.allowed, TemplatesEquipmentRule(facts, data, &flags, &profession)) << c.name;
        EXPECT_EQ(c.flags, flags) << c.name;
        EXPECT_EQ(c.profession, profession) << c.name;
    }
}

TEST_F(TemplatesTest, AnEquipmentItemNeverReplacesAnOrdinaryItem) {
    struct Case {
        const char *       name;
        uint32_t           templateRow;
        bool               controlled;
        TemplatesSlotFacts slot;
        uint32_t           row;
    };
    // The three states a slot can be in: nothing worn, an ordinary item, and a PvP item made from
    // row 7. The 7 differs from the template's row 5, so the result tells which of the two rows
    // was taken.
    const TemplatesSlotFacts empty = {}, ordinary = { 40, false, 0 }, pvp = { 41, true, 7 };
    // Row 0 and TEMPLATES_SKIP_ITEM are separate answers. The controlled character with neither a
    // template row nor a worn PvP item is skipped, while a hero in the same position gets row 0
    // and is still asked. An ordinary item leads to the skip for both, before the template's row
    // is considered.
    const Case cases[] = {
        { "ordinary item, character", 5, true, ordinary, TEMPLATES_SKIP_ITEM },
        { "ordinary item, hero", 5, false, ordinary, TEMPLATES_SKIP_ITEM },
        { "empty slot", 5, true, empty, 5 },
        { "PvP item replaced by the template's", 5, true, pvp, 5 },
        { "no row: the worn PvP item re-dressed", 0, true, pvp, 7 },
        { "no row and nothing worn", 0, true, empty, TEMPLATES_SKIP_ITEM },
        { "a hero is asked even without a row", 0, false, empty, 0 },
        { "a hero's worn PvP item is not taken", 0, false, pvp, 0 },
    };
    for (const Case & c : cases) {
        AccountTemplateItem item = { 2, c.templateRow, 0, {}, 0 };
        EXPECT_EQ(c.row, TemplatesEquipmentItemRow(item, c.controlled, c.slot)) << c.name;
    }
}

TEST_F(TemplatesTest, BarSkillsAreKeptAsTheirTemplateSkill) {
    // Skills 10 and 11 both link to 12, but only 10 has the deck flag. Expecting 12 for the first
    // and 11 for the second shows that the flag, not the link alone, makes the bar's skill give
    // way.
    ConstSkill linked = ConstSkillEmptyRow(10);
    linked.linkedSkill = 12;
    linked.flags = SKILLFLAG_DECK_LINKED;
    ConstSkillStandIn(linked);
    ConstSkill unflagged = ConstSkillEmptyRow(11);
    unflagged.linkedSkill = 12;
    ConstSkillStandIn(unflagged);
    // Skills 3068 and 12 get empty rows so that links or flags in the real table cannot decide the
    // result. Skill 3068 still answers 411, so that pairing does not come from its row.
    ConstSkillStandIn(ConstSkillEmptyRow(3068));
    ConstSkill toStandIn = ConstSkillEmptyRow(12);
    ConstSkillStandIn(toStandIn);
    // Pairs of the bar's skill and the skill kept. The two ends matter as well: 0 stays 0, and the
    // id SKILLS is answered with 0 instead of being passed through.
    const uint32_t cases[][2] = { { 0, 0 }, { 10, 12 }, { 11, 11 }, { 12, 12 }, { 3068, 411 }, { SKILLS, 0 } };
    for (const auto & c : cases)
        EXPECT_EQ(c[1], TemplatesSkillFromBar(c[0])) << c[0];
    // A linked skill that is the bar's stand-in is kept as the skill it stands for.
    linked.linkedSkill = 3068;
    ConstSkillStandIn(linked);
    EXPECT_EQ(411u, TemplatesSkillFromBar(10));
}

TEST_F(TemplatesTest, ReasonTextsFirstRuleWins) {
    const uint32_t agent = 31;
    const uint32_t hero = 32;
    // Both agents get OTHER as their primary while the texts are asked for PRIMARY, so the
    // mismatch text has two different professions to name. Writing valueAgent then makes 31 the
    // controlled character and leaves 32 in the part of a hero.
    CharCliAgentSetProfessions(agent, OTHER, 0, 0);
    CharCliAgentSetProfessions(hero, OTHER, 0, 0);
    CharCliGetContext()->valueAgent = agent;
    // The helper returns a std::wstring copy, so the several texts joined into one message do not
    // depend on how long the returned character pointers stay valid.
    auto Name = [] (uint32_t profession) { return std::wstring(TextFromId(ConstCharGetProfessionText(profession))); };
    const std::wstring campaign = TextFromId(ConstChapterGetMessageText(ConstCharGetProfessionChapter(SECONDARY)));
    auto Secondary = [&] (TextId id) {
        return std::wstring(TextEncode(id, TEXT_PARAM_CODED_FIRST, Name(SECONDARY).c_str(),
            TEXT_PARAM_CODED_FIRST + 1, campaign.c_str(), 0));
    };
    const wchar_t * name = CharCliAgentGetName(agent);
    // The agent's name has text 3 as its fallback. The hero's case below expects this same string,
    // so both agents must produce the same name part; a test that named one of them would need a
    // second expected text.
    const std::wstring mismatch = TextEncode(47356, TEXT_PARAM_CODED_FIRST, Name(PRIMARY).c_str(),
        TEXT_PARAM_CODED_FIRST + 1, Name(OTHER).c_str(), TEXT_PARAM_CODED_FIRST + 2, name ? name : TextFromId(3), 0);
    const std::wstring locked = TextEncode(47352, TEXT_PARAM_CODED_FIRST, Name(SECONDARY).c_str(), 0);
    struct Case {
        uint32_t     agent, flags, secondary;
        std::wstring text;
    };
    // The order of precedence is profession, then campaign, then lock. With 0x1F all reasons are
    // present and the profession text wins. 0x0C is the two not-owned flags together and selects
    // 47353 even with the lock set; one of them alone selects 47354 or 47355. The lock text
    // appears only once both are clear.
    const Case cases[] = {
        { agent, 0x1F, SECONDARY, mismatch },
        { hero, TEMPLATES_ERROR_PROFESSION, SECONDARY, mismatch },
        { agent, 0x0C | TEMPLATES_ERROR_SECONDARY_LOCKED, SECONDARY, Secondary(47353) },
        { agent, TEMPLATES_ERROR_SECONDARY_NOT_OWNED, SECONDARY, Secondary(47354) },
        { agent, TEMPLATES_ERROR_SECONDARY_NOT_OWNED_PVP | TEMPLATES_ERROR_MAP, SECONDARY, Secondary(47355) },
        { agent, TEMPLATES_ERROR_SECONDARY_LOCKED, SECONDARY, locked },
        // No text: the map alone, a hero's secondary, a template without a secondary.
        { agent, TEMPLATES_ERROR_MAP, SECONDARY, L"" },
        { hero, TEMPLATES_ERROR_SECONDARY_NOT_OWNED, SECONDARY, L"" },
        { agent, TEMPLATES_ERROR_SECONDARY_LOCKED, 0, L"" },
        { agent, 0, SECONDARY, L"" },
    };
    for (const Case & c : cases) {
        // A null result and an empty text count as the same answer, no reason to show, since
        // constructing a std::wstring from null has undefined behaviour.
        const CodedString * text = TemplatesGetCanApplyErrorText(c.agent, c.flags, PRIMARY, c.secondary);
        EXPECT_EQ(c.text, text ? std::wstring(text) : std::wstring()) << c.agent << " " << c.flags;
    }
}

TEST_F(TemplatesTest, StorageMenuOffersItsTypesDialogsWhileTheyAreClosed) {
    struct Case {
        const char * name;
        uint32_t     type, agent;
        int          shown;        // a dialog shown, -1 none
        bool         gameMap;
        const char * entries;      // ids in order, a disabled one followed by '-'
    };
    // The digits are entry ids in display order: 1 load, 3 save, 2 manage, 0 code. Thus "1-320"
    // lists four entries with load disabled. A missing agent removes load and save, and a missing
    // type leaves manage alone, whereas an open dialog or a game map disables an entry but keeps
    // its place.
    const Case cases[] = {
        { "no type", TEMPLATES_TYPE_NONE, 21, -1, false, "2" },
        { "no agent", TEMPLATES_TYPE_SKILL, 0, -1, false, "20" },
        { "skills", TEMPLATES_TYPE_SKILL, 21, -1, false, "1320" },
        { "skill load shown", TEMPLATES_TYPE_SKILL, 21, TEMPLATES_DIALOG_LOAD_SKILL, false, "1-320" },
        { "equipment load shown", TEMPLATES_TYPE_SKILL, 21, TEMPLATES_DIALOG_LOAD_EQUIP, false, "1320" },
        { "game map", TEMPLATES_TYPE_SKILL, 21, -1, true, "1-320" },
        { "equipment save shown", TEMPLATES_TYPE_EQUIP, 21, TEMPLATES_DIALOG_SAVE_EQUIP, false, "13-20" },
        { "manager shown", TEMPLATES_TYPE_NONE, 0, TEMPLATES_DIALOG_MANAGE, false, "2-" },
        { "own code window shown", TEMPLATES_TYPE_EQUIP, 21, TEMPLATES_DIALOG_CODE_EQUIP, false, "1320-" },
        { "other code window shown", TEMPLATES_TYPE_EQUIP, 21, TEMPLATES_DIALOG_CODE_SKILL, false, "1320" },
    };
    for (const Case & c : cases) {
        // One flag per dialog, indexed by the dialog's own number, which is why a case names a
        // dialog and uses -1 for none. An open dialog of the other template type must leave the
        // entries enabled.
        bool shown[TEMPLATES_DIALOGS] = {};
        if (c.shown >= 0)
            shown[c.shown] = true;
        TemplatesMenuEntry entries[TEMPLATES_MENU_ENTRIES];
        const unsigned count = TemplatesStorageMenuEntries(c.type, c.agent, shown, c.gameMap, entries);
        std::string got;
        // The ids are joined without a separator, which stays readable because they have one
        // digit. An id of 10 or more would make the expected strings ambiguous.
        for (unsigned i = 0; i < count; ++i)
            got += std::to_string(entries[i].id) + (entries[i].enabled ? "" : "-");
        EXPECT_EQ(c.entries, got) << c.name;
    }
}

TEST_F(TemplatesTest, StorageMenuRebuildsForItsOwnTypesDialogs) {
    // What the data pointer means depends on the message: load, save and manage point to an open
    // request that begins with the type, while the code request begins with the agent. The agent
    // in this code request is 0, so reading its first word as the type would not find the skill
    // type.
    TemplatesOpenRequest skills = { TEMPLATES_TYPE_SKILL, 21 }, equip = { TEMPLATES_TYPE_EQUIP, 21 };
    TemplatesCodeRequest code = { 0, TEMPLATES_TYPE_SKILL, L"", nullptr };
    // The close message carries no structure; the dialog's number itself travels in the pointer.
    // Dereferencing it would be an access to a small, unmapped address.
    auto Dialog = [] (uint32_t d) { return (const void *)(uintptr_t)d; };
    struct Case {
        uint32_t     menuType, msg;
        const void * data;
        bool         concerns;
    };
    // Close and the type-bearing requests concern a menu when they belong to its own type. Manage
    // concerns menus of other types too: the equipment menu answers true for a manage request that
    // names skills, because the manage entry is in every menu.
    const Case cases[] = {
        { TEMPLATES_TYPE_SKILL, TEMPLATES_UI_MSG_CLOSE, Dialog(TEMPLATES_DIALOG_LOAD_SKILL), true },
        { TEMPLATES_TYPE_SKILL, TEMPLATES_UI_MSG_CLOSE, Dialog(TEMPLATES_DIALOG_CODE_SKILL), true },
        { TEMPLATES_TYPE_SKILL, TEMPLATES_UI_MSG_CLOSE, Dialog(TEMPLATES_DIALOG_SAVE_EQUIP), false },
        { TEMPLATES_TYPE_EQUIP, TEMPLATES_UI_MSG_CLOSE, Dialog(TEMPLATES_DIALOG_SAVE_EQUIP), true },
        { TEMPLATES_TYPE_NONE, TEMPLATES_UI_MSG_CLOSE, Dialog(TEMPLATES_DIALOG_MANAGE), true },
        { TEMPLATES_TYPE_NONE, TEMPLATES_UI_MSG_CLOSE, Dialog(TEMPLATES_DIALOG_LOAD_SKILL), false },
        { TEMPLATES_TYPE_SKILL, TEMPLATES_UI_MSG_LOAD, &skills, true },
        { TEMPLATES_TYPE_SKILL, TEMPLATES_UI_MSG_SAVE, &equip, false },
        { TEMPLATES_TYPE_EQUIP, TEMPLATES_UI_MSG_SAVE, &equip, true },
        // The code request names its type in its second word.
        { TEMPLATES_TYPE_SKILL, TEMPLATES_UI_MSG_CODE, &code, true },
        { TEMPLATES_TYPE_EQUIP, TEMPLATES_UI_MSG_CODE, &code, false },
        { TEMPLATES_TYPE_EQUIP, TEMPLATES_UI_MSG_MANAGE, &skills, true },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.concerns, TemplatesStorageMenuConcerns(c.menuType, c.msg, c.data)) << c.menuType << " " << std::hex << c.msg;
}

} // namespace templatestest

namespace templatestest {

TEST_F(TemplatesTest, ListSortsParentFoldersUsableUnusableEachByNaturalName) {
    struct Entry {
        uint32_t        group;
        const wchar_t * name;
    };
    // Shuffled; the expected order is the one written in the names' comments.
    const Entry entries[] = {
        { TEMPLATES_LIST_UNUSABLE, L"a1" },        // 8
        { TEMPLATES_LIST_USABLE, L"build 10" },    // 6
        { TEMPLATES_LIST_FOLDER, L"Zeta" },        // 1: capitals first, as plain order has them
        { TEMPLATES_LIST_USABLE, L"build 9" },     // 5
        { TEMPLATES_LIST_PARENT, L".." },          // 0
        { TEMPLATES_LIST_FOLDER, L"alpha" },       // 2
        { TEMPLATES_LIST_USABLE, L"build 2" },     // 3
        { TEMPLATES_LIST_USABLE, L"build 3" },     // 4
        { TEMPLATES_LIST_UNUSABLE, L"0 first" },   // 7
        { TEMPLATES_LIST_USABLE, L"build 100x" },  // 6b: after 10
    };
    // The entries are copied because the table is const. The sort is stable, so names that compare
    // equal would keep the order they were entered in and the expected string would stay
    // predictable.
    std::vector<Entry> sorted(std::begin(entries), std::end(entries));
    std::stable_sort(sorted.begin(), sorted.end(), [] (const Entry & a, const Entry & b) {
        return TemplatesListCompare(a.group, a.name, b.group, b.name) < 0;
    });
    std::wstring got;
    for (const Entry & e : sorted)
        got += std::wstring(e.name) + L"|";
    // The group is compared before the name: "a1" comes after "build 100x" although a precedes b,
    // because it is unusable. Within a group digit runs compare as numbers, so 2, 3, 9, 10 and 100
    // follow each other where a plain character order would put 10 before 2.
    EXPECT_EQ(L"..|Zeta|alpha|build 2|build 3|build 9|build 10|build 100x|0 first|a1|", got);
    // Equal names tie; a leading zero reads the run in octal, so "b010" ties with "b8".
    EXPECT_EQ(0, TemplatesListCompare(TEMPLATES_LIST_USABLE, L"b7", TEMPLATES_LIST_USABLE, L"b7"));
    EXPECT_EQ(0, TemplatesListCompare(TEMPLATES_LIST_USABLE, L"b010", TEMPLATES_LIST_USABLE, L"b8"));
}

TEST_F(TemplatesTest, ATypedNameSelectsAFolderTheParentOrATemplateIgnoringAsciiCase) {
    // Folders 4 and 6 are the same name once ASCII case is ignored, so a lookup has to pick
    // between duplicates. The template 8 shares that name as well, which shows that folders and
    // templates are searched apart.
    const TemplatesNamed folders[] = { { 4, L"Arena" }, { 5, L"\u00c9lite" }, { 6, L"arena" } };
    const TemplatesNamed templates[] = { { 7, L"Healer" }, { 8, L"Arena" }, { 9, L"\u00e9lite" } };
    struct Case {
        const wchar_t *     typed;
        TemplatesLookupKind kind;
        uint32_t            id;
    };
    // A closing backslash asks for a folder and its absence for a template: "arena" finds template
    // 8 although two folders bear the name. The failures differ too. An unmatched folder name
    // answers nothing, while an unmatched template name, such as the beginning of "Healer",
    // answers clear.
    const Case cases[] = {
        { L"ARENA\\", TEMPLATES_LOOKUP_FOLDER, 4 },     // the first match
        { L"arena", TEMPLATES_LOOKUP_TEMPLATE, 8 },
        { L"hEALER", TEMPLATES_LOOKUP_TEMPLATE, 7 },
        { L"..\\", TEMPLATES_LOOKUP_PARENT, 0 },
        { L"Nowhere\\", TEMPLATES_LOOKUP_NOTHING, 0 },
        { L"Heal", TEMPLATES_LOOKUP_CLEAR, 0 },
        { L"", TEMPLATES_LOOKUP_CLEAR, 0 },
        { L"\\", TEMPLATES_LOOKUP_NOTHING, 0 },
        // Only ASCII letters fold: an accented capital is another name.
        { L"\u00e9lite\\", TEMPLATES_LOOKUP_NOTHING, 0 },
        { L"\u00c9LITE", TEMPLATES_LOOKUP_CLEAR, 0 },
        { L"\u00e9LITE", TEMPLATES_LOOKUP_TEMPLATE, 9 },
    };
    for (const Case & c : cases) {
        // The id starts at a value no entry has, so the cases expecting 0 prove that the lookup
        // writes the id even when it finds nothing.
        uint32_t id = 99;
        EXPECT_EQ(c.kind, TemplatesLookupName(c.typed, folders, 3, templates, 3, &id)) << c.typed;
        EXPECT_EQ(c.id, id) << c.typed;
    }
}

TEST_F(TemplatesTest, AttributesLineWritesTheLowestRankFirstAndTiesReversed) {
    AccountTemplateDataSkill data = {};
    // Traced through: rank 0 is at index 4, rank 3 at 2 and 5, rank 8 at 0 and 3, rank 12 at 1.
    // Going up by rank with ties from the back gives 4, then 5 and 2, then 3 and 0, then 1. An
    // attribute of rank 0 keeps its place in the line.
    const uint32_t ranks[] = { 8, 12, 3, 8, 0, 3 };
    data.attribCount = 6;
    for (unsigned i = 0; i < 6; ++i) {
        data.attrib[i] = 20 + i;
        data.attribValue[i] = ranks[i];
    }
    unsigned order[ACCOUNT_TEMPLATE_ATTRIBS];
    ASSERT_EQ(6u, TemplatesAttribLineOrder(data, order));
    EXPECT_EQ((std::vector<unsigned>{ 4, 5, 2, 3, 0, 1 }), std::vector<unsigned>(order, order + 6));
    // The arrays still hold the six attributes here, so an answer of 0 shows that the count alone
    // limits what is read.
    data.attribCount = 0;
    EXPECT_EQ(0u, TemplatesAttribLineOrder(data, order));
}

TEST_F(TemplatesTest, SummaryShowsSealedDeckAndStandInSkillsOnTheirMapsOnly) {
    // Skill 10 links to 12 without the deck flag and 11 links to 12 with it. In the summary the
    // flag has the opposite effect from the bar: there the flagged skill is exchanged for its
    // link, here it is the one that keeps its own id.
    ConstSkill linked = ConstSkillEmptyRow(10);
    linked.linkedSkill = 12;
    ConstSkillStandIn(linked);
    ConstSkill flagged = ConstSkillEmptyRow(11);
    flagged.linkedSkill = 12;
    flagged.flags = SKILLFLAG_DECK_LINKED;
    ConstSkillStandIn(flagged);
    ConstSkillStandIn(ConstSkillEmptyRow(411));
    struct Case {
        uint32_t skill, flags, type, map, shown;
    };
    // The middle columns are map flags, map type and map id. Either flag 0x40000 or type 4 is
    // enough to show skill 12 in place of 10. Skill 411 turns into 3068 on the maps 796, 823 and
    // 836; their neighbours 822 and 837 are listed to show that single ids match, not a range. An
    // empty slot stays 0 even where both replacements would apply.
    const Case cases[] = {
        { 10, 0, 0, 1, 10 },
        { 10, 0x40000, 0, 1, 12 },
        { 10, 0, 4, 1, 12 },
        { 11, 0x40000, 0, 1, 11 },      // the deck flag keeps its own
        { 411, 0, 0, 796, 3068 },
        { 411, 0, 0, 823, 3068 },
        { 411, 0, 0, 836, 3068 },
        { 411, 0, 0, 822, 411 },
        { 411, 0, 0, 837, 411 },
        { 0, 0x40000, 4, 796, 0 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.shown, TemplatesSummarySkill(c.skill, c.flags, c.type, c.map)) << c.skill << " " << c.map;
}

} // namespace templatestest

#include "base/os/win32/install/install.h"
#include "base/os/win32/ospath.h"
#include "vd/account/acctstore.h"

namespace templatestest {

// The list's content over template files in this program's user folder.
class TemplatesFilesTest : public TemplatesTest {
protected:
    // The folder is cleared before the test as well as after it, because an interrupted run may
    // have left files and process ids are reused. Unloading the type drops what an earlier test
    // had loaded, so the store has to look at the files written by this one.
    void SetUp () override {
        TemplatesTest::SetUp();
        wchar_t user[MAX_PATH];
        InstallGetUserDataPath(user, MAX_PATH);
        // A folder of this run's own: other programs may keep templates beside it.
        m_name = L"Files " + std::to_wstring(GetCurrentProcessId());
        m_folder = std::wstring(user) + L"\\Templates\\Skills\\" + m_name;
        RemoveTree(m_folder);
        AccountCliTemplateUnloadType(TEMPLATES_TYPE_SKILL);
    }
    void TearDown () override {
        AccountCliTemplateUnloadType(TEMPLATES_TYPE_SKILL);
        RemoveTree(m_folder);
        TemplatesTest::TearDown();
    }
    // The name is relative to this run's folder and may contain folders of its own, as in "Arena
    // 2\Deep\deepest.txt". The file is written behind the store's back, so tests write before they
    // load the type.
    void Write (const std::wstring & name, const std::string & text) {
        const std::wstring path = m_folder + L"\\" + name;
        // PATH_CREATE_PATH_IS_FILE marks the last component as the file's name. Only the folders
        // above it are created; otherwise a folder would take the name the file needs.
        PathCreateDirectory(path.c_str(), PATH_CREATE_ALL_LEVELS | PATH_CREATE_PATH_IS_FILE);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
        CloseHandle(file);
    }
    // Builds the smallest template: a primary profession with no secondary, attributes or skills.
    // It is enough wherever a test cares about which profession a file belongs to.
    static std::string Code (uint32_t primary) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = primary;
        return Code(data);
    }
    // Each wide character of the code becomes one byte of the file, which keeps its value as long
    // as codes consist of ASCII characters.
    static std::string Code (const AccountTemplateDataSkill & data) {
        wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
        AccountTemplateEncodeSkills(data, code);
        return std::string(code, code + wcslen(code));
    }
    static void RemoveTree (const std::wstring & folder) {
        // Deletes depth first, since RemoveDirectoryW refuses a folder that still has content. A
        // folder that does not exist is harmless: the search yields no handle, the loop is skipped
        // and the removal fails without being reported, which SetUp relies on.
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                // The search also returns the folder itself and its parent. Recursing into them
                // would never end for "." and would delete the neighbouring folders for "..".
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &data));
            // The search handle keeps the directory in use, so it has to be closed before the
            // folder can be removed.
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }
    // Joins the content's items in the order Fill gives them and marks an unusable one with "~".
    // One string comparison thus checks order, presence and grouping together.
    static std::wstring Listed (const CTemplatesListContent & content) {
        std::vector<TemplatesListItem> items;
        content.Fill(&items);
        std::wstring listed;
        for (const TemplatesListItem & item : items)
            listed += item.name + (item.group == TEMPLATES_LIST_UNUSABLE ? L"~" : L"") + L"|";
        return listed;
    }
    // Returns the code that Enter takes for the item of this name. A missing name gives 0xFFFFFFFF
    // and not 0, because Enter(0) means the parent folder and a failed lookup would then silently
    // go up.
    static uint32_t CodeOf (const CTemplatesListContent & content, const wchar_t name[]) {
        std::vector<TemplatesListItem> items;
        content.Fill(&items);
        for (const TemplatesListItem & item : items)
            if (item.name == name)
                return item.code;
        return 0xFFFFFFFF;
    }
    // The id of this run's folder, looked up after a scan (ids are handed out afresh, and
    // the shared prefix may hold other runs' folders).
    uint32_t FolderId () const {
        // The call itself moves the loop on: it reads the last id from the variable and stores the
        // next one there, starting from 0. The result stays 0 if no folder matches, which callers
        // check before using it.
        uint32_t folder = 0;
        for (uint32_t id = 0; AccountCliTemplateGetNextDir(TEMPLATES_TYPE_SKILL, L"", &id); )
            if (m_name == AccountCliTemplateGetDirName(id))
                folder = id;
        return folder;
    }
    // A list control's entries: "..", folders by their code, templates by file name.
    static std::wstring Shown (FrameId list) {
        std::wstring names;
        // The entries are not direct children of the list control. They sit on the page of the
        // view that is its child 0.
        const FrameId entries = CtlViewGetPage(FrameGetChild(list, 0));
        FrameId item = 0;
        uint32_t code = 0;
        // Each step asks for the entry after the last code seen, so the walk follows the displayed
        // order and ends when no item frame comes back.
        for (CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_FIRST, 0, &item, &code); item;
             CtlFrameListGetRelativeItem(entries, CTL_FLIST_REL_AFTER, code, &item, &code)) {
            // The lowest bit of a code tells templates from folders and the rest is the store's
            // id: template 5 has code 11 and folder 5 has code 10. Code 0 remains for the parent
            // entry, so the two kinds of id may overlap without a clash.
            if (code & 1)
                names += AccountCliTemplateGetFileName(code / 2);
            else if (code) {
                // A folder's name is its path within the store, so "Files 12\Arena" is cut to
                // "Arena". For a folder at the top there is no backslash; find_last_of returns
                // npos, adding 1 wraps to 0, and the whole name is kept.
                const std::wstring path = AccountCliTemplateGetDirName(code / 2);
                names += path.substr(path.find_last_of(L'\\') + 1);
            }
            else
                names += L"..";
            names += L"|";
        }
        return names;
    }
    std::wstring m_name;
    std::wstring m_folder;
};

TEST_F(TemplatesFilesTest, FoldersAndTemplatesListedInOrderAndGreyedForTheAgent) {
    // The set covers what the list has to tell apart: numbers that sort differently as text,
    // another profession, a file that is no template, and folders two levels deep. The inner files
    // must not show up in the outer folder's listing.
    Write(L"build 10.txt", Code(PRIMARY));
    Write(L"build 9.txt", Code(PRIMARY));
    Write(L"other.txt", Code(OTHER));
    Write(L"a damaged one.txt", "no code at all");
    Write(L"Arena 2\\inner.txt", Code(PRIMARY));
    Write(L"Arena 2\\Deep\\deepest.txt", Code(PRIMARY));
    Write(L"Arena 10\\x.txt", Code(PRIMARY));
    AccountCliTemplateLoadType(TEMPLATES_TYPE_SKILL);
    ASSERT_TRUE(AccountCliTemplateIsReady(TEMPLATES_TYPE_SKILL));

    // The content is driven without a control, so this checks the listing and the navigation
    // alone. It asks for the parent first, to show that the top refuses to go further up and the
    // later walk starts from a known place.
    CTemplatesListContent content;
    content.SetType(TEMPLATES_TYPE_SKILL);
    EXPECT_FALSE(content.Enter(0)) << "no parent at the top";
    ASSERT_TRUE(content.Enter(CodeOf(content, m_name.c_str())));
    EXPECT_EQ(L"..|Arena 2|Arena 10|a damaged one|build 9|build 10|other|", Listed(content))
        << "without an agent every template is usable";

    // The agent: primary PRIMARY in an outpost; another profession and a damaged file grey.
    const uint32_t agent = 31;
    CharCliAgentSetProfessions(agent, PRIMARY, 0, 0);
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    // Setting the agent regroups what the next Fill returns. "a damaged one" was first among the
    // templates and now follows the usable ones: it has no profession to judge, and "other" is of
    // the wrong one.
    content.SetAgent(agent);
    EXPECT_EQ(L"..|Arena 2|Arena 10|build 9|build 10|a damaged one~|other~|", Listed(content));

    // Into a folder and its folder, and back up.
    EXPECT_FALSE(content.Enter(CodeOf(content, L"build 9"))) << "a template is no folder";
    // Codes are looked up from the current listing before each step down. Paths begin and end with
    // a backslash, so a name can be appended to one directly.
    ASSERT_TRUE(content.Enter(CodeOf(content, L"Arena 2")));
    EXPECT_EQ(L"\\" + m_name + L"\\Arena 2\\", content.Path());
    EXPECT_EQ(L"..|Deep|inner|", Listed(content));
    ASSERT_TRUE(content.Enter(CodeOf(content, L"Deep")));
    EXPECT_EQ(L"\\" + m_name + L"\\Arena 2\\Deep\\", content.Path());
    EXPECT_EQ(L"..|deepest|", Listed(content));
    // Both steps up use code 0, and the path shortens by one folder each time. That shows the
    // content goes to the parent of the folder it is in and not straight to the top.
    EXPECT_TRUE(content.Enter(0));
    EXPECT_EQ(L"\\" + m_name + L"\\Arena 2\\", content.Path());
    EXPECT_TRUE(content.Enter(0));
    EXPECT_EQ(L"\\" + m_name + L"\\", content.Path());

    // A save from elsewhere shows at once, and a new type starts at the top.
    ASSERT_TRUE(content.Enter(CodeOf(content, L"Arena 10")));
    AccountTemplateDataSkill data = {};
    data.profPrimary = PRIMARY;
    uint32_t error = 0;
    // The name given to the store is the path below the type's folder, without an extension. The
    // type is not loaded again, so "Build 1" in the next listing proves that the store adds a
    // saved template to what it has loaded.
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, (m_name + L"\\Arena 10\\Build 1").c_str(), data, &error));
    EXPECT_EQ(L"..|Build 1|x|", Listed(content));
    content.SetType(TEMPLATES_TYPE_NONE);
    EXPECT_EQ(L"\\", content.Path());
    EXPECT_EQ(L"", Listed(content));
}

} // namespace templatestest

#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "vd/ui/controls/uictlsmall.h"

namespace templatestest {

// The list control on the controlled character: a template of a secondary profession it
// has not unlocked sorts last, and moves up once the character unlocks it.
TEST_F(TemplatesFilesTest, AnOpenListRegroupsWhenItsAgentUnlocksAProfession) {
    // The names are chosen so that grouping and alphabet disagree: "a secondary" would come first
    // by name and is last only while its secondary profession is locked. Once it is usable the two
    // entries change places, which makes the regrouping visible.
    Write(L"a secondary.txt", Code(SkillTemplate()));
    Write(L"b plain.txt", Code(PRIMARY));
    const uint32_t agent = 31;
    CharCliAgentSetProfessions(agent, PRIMARY, 0, 0);
    CharCliGetContext()->valueAgent = agent;
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    uint32_t * masks = missiontest::Context().campaignMasks;
    // The masks belong to the shared mission context, so their values are kept and put back at the
    // end of the test.
    const uint32_t kept[] = { masks[MISSION_CAMPAIGN_OWNED], masks[MISSION_CAMPAIGN_PVP], masks[MISSION_CAMPAIGN_EXTRA] };
    // The campaigns are opened completely so that ownership cannot refuse the template. The locked
    // secondary is then the one reason left for its place in the list.
    masks[MISSION_CAMPAIGN_OWNED] = masks[MISSION_CAMPAIGN_PVP] = 0xFF;
    masks[MISSION_CAMPAIGN_EXTRA] = 0;

    const FrameId list = FrameCreate(Root(), 0, 0x7E03, TemplatesListProc, nullptr, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_AGENT, (void *)(uintptr_t)agent, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, (void *)(uintptr_t)TEMPLATES_TYPE_SKILL, nullptr);
    // The type rescans the folders: this run's folder is looked up after it.
    ASSERT_TRUE(AccountCliTemplateIsReady(TEMPLATES_TYPE_SKILL));
    const TemplatesListSel sel = { FolderId(), 0 };
    ASSERT_TRUE(sel.id);
    // A folder is entered in two steps: select the entry, then open the selection. The second word
    // of the selection is 0 for a folder and 1 for a template.
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (void *)&sel, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    auto shown = [list] { return Shown(list); };
    EXPECT_EQ(L"..|b plain|a secondary|", shown()) << "the secondary is locked";

    CharCliAgentPair other = { agent + 1, 1u << SECONDARY };
    FrameBroadcastMsg(CHAR_UI_MSG_SECONDARY_BITS, &other, nullptr);
    // The stored bits change after the other agent's message and before the list's own. The check
    // that follows therefore shows that neither a message about agent 32 nor the changed record
    // moves the entries; only the message naming agent 31 does. The record has to be set first,
    // since the list judges the template by it when it regroups.
    const_cast<CharCliProfessions *>(CharCliProfessionsFind(agent))->secondaryBits = 1u << SECONDARY;
    EXPECT_EQ(L"..|b plain|a secondary|", shown()) << "another agent's unlocks leave the list";
    CharCliAgentPair unlocked = { agent, 1u << SECONDARY };
    FrameBroadcastMsg(CHAR_UI_MSG_SECONDARY_BITS, &unlocked, nullptr);
    EXPECT_EQ(L"..|a secondary|b plain|", shown());

    FrameDestroy(list);
    masks[MISSION_CAMPAIGN_OWNED] = kept[0];
    masks[MISSION_CAMPAIGN_PVP] = kept[1];
    masks[MISSION_CAMPAIGN_EXTRA] = kept[2];
}


// A template saved into another folder than the one an open list shows joins the list
// at once, among the templates; it stays while the folder is shown, goes with its
// removal, and the list shows only its own folder again once another is entered.
TEST_F(TemplatesFilesTest, ATemplateSavedIntoAnotherFolderJoinsAnOpenList) {
    Write(L"Arena\\a inner.txt", Code(PRIMARY));
    Write(L"Other\\c there.txt", Code(PRIMARY));
    const FrameId list = FrameCreate(Root(), 0, 0x7E04, TemplatesListProc, nullptr, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_TYPE, (void *)(uintptr_t)TEMPLATES_TYPE_SKILL, nullptr);
    ASSERT_TRUE(AccountCliTemplateIsReady(TEMPLATES_TYPE_SKILL));
    TemplatesListSel sel = { FolderId(), 0 };
    ASSERT_TRUE(sel.id);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (void *)&sel, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    ASSERT_EQ(L"..|Arena|Other|", Shown(list));
    // The folders directly below this run's folder are walked, and their names are full paths,
    // hence the comparison with the run's name in front. Only the id of the selection is replaced;
    // isTemplate is still 0 from above.
    for (uint32_t id = 0; AccountCliTemplateGetNextDir(TEMPLATES_TYPE_SKILL, (m_name + L"\\").c_str(), &id); )
        if (std::wstring(AccountCliTemplateGetDirName(id)) == m_name + L"\\Arena")
            sel.id = id;
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (void *)&sel, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    ASSERT_EQ(L"..|a inner|", Shown(list));

    AccountTemplateDataSkill data = {};
    data.profPrimary = PRIMARY;
    uint32_t error = 0;
    // The list is showing Arena while this goes to Other. Listing the open folder again would not
    // show the new file, so the list has to remember the saved template as an extra of its own.
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, (m_name + L"\\Other\\b saved").c_str(), data,
        &error));
    EXPECT_EQ(L"..|a inner|b saved|", Shown(list)) << "saved into Other";
    // A save into the shown folder makes the list take in its own content again. The extra from
    // Other must survive that, and "d here" has to be sorted after it.
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, (m_name + L"\\Arena\\d here").c_str(), data,
        &error));
    EXPECT_EQ(L"..|a inner|b saved|d here|", Shown(list)) << "a save into the folder shown keeps the other";
    uint32_t saved = 0;
    // The deletion needs the template's id, which the save did not return. It is found by name in
    // Other, since Arena's own templates do not include it.
    for (uint32_t id = 0; AccountCliTemplateGetNextInDir(TEMPLATES_TYPE_SKILL, (m_name + L"\\Other\\").c_str(), &id); )
        if (std::wstring(AccountCliTemplateGetFileName(id)) == L"b saved")
            saved = id;
    ASSERT_TRUE(saved);
    ASSERT_TRUE(AccountCliTemplateDelete(saved, &error));
    EXPECT_EQ(L"..|a inner|d here|", Shown(list));
    ASSERT_TRUE(AccountCliTemplateSaveSkills(ACCOUNT_TEMPLATE_STORE_LOCAL, (m_name + L"\\Other\\e again").c_str(), data,
        &error));
    EXPECT_EQ(L"..|a inner|d here|e again|", Shown(list));
    // Id 0 that is not a template is the parent entry. Going up and seeing only the two folders
    // shows that "e again" was tied to the folder shown at the time of the save.
    const TemplatesListSel parent = { 0, 0 };
    FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (void *)&parent, nullptr);
    FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    EXPECT_EQ(L"..|Arena|Other|", Shown(list)) << "the folder entered shows its own";
    FrameDestroy(list);
}

// What the storage menu broadcasts, and the dialogs it is told are shown.
struct Heard {
    uint32_t msg;
    // The order of these words depends on the message. Load, save and manage give the type first
    // and the agent second; the code request gives the agent first and the type second. For a
    // close message both stay 0.
    uint32_t word0, word1;
    std::wstring code;
};
// A frame procedure is a plain function with no access to the test object, so it reports through
// these variables. They persist between tests, and whoever uses them has to clear them first.
std::vector<Heard> s_heard;
std::vector<uint32_t> s_shown;

// Plays the view that owns the dialogs: it answers whether a dialog is open from s_shown and
// records the other requests it receives in s_heard.
uint32_t DialogsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Messages below FRAME_MSG_EX are the frame system's own, such as those of creation and
    // layout. They go to the default procedure and must not be recorded as requests.
    if (hdr.msgId < FRAME_MSG_EX)
        return FrameDefProc(hdr, data, result);
    // A question, not a request: the dialog's number comes in the data pointer and the answer goes
    // out through result. It returns before recording, because a menu asks this whenever it builds
    // its entries and the counts of requests in the tests would be off.
    if (hdr.msgId == TEMPLATES_UI_MSG_IS_OPEN) {
        const uint32_t dialog = (uint32_t)(uintptr_t)data;
        *(uint32_t *)result = std::find(s_shown.begin(), s_shown.end(), dialog) != s_shown.end();
        return 0;
    }
    Heard heard = { hdr.msgId, 0, 0, L"" };
    if (hdr.msgId == TEMPLATES_UI_MSG_CODE) {
        const TemplatesCodeRequest & code = *(const TemplatesCodeRequest *)data;
        heard = { hdr.msgId, code.agent, code.type, code.code ? code.code : L"<null>" };
    }
    else if (hdr.msgId != TEMPLATES_UI_MSG_CLOSE) {
        // The save request starts with an open request, so one cast serves load, manage and save
        // alike. The data words that follow exist for save alone and are read only after the
        // message has been checked.
        const TemplatesOpenRequest & open = *(const TemplatesOpenRequest *)data;
        heard = { hdr.msgId, open.type, open.agent, L"" };
        if (hdr.msgId == TEMPLATES_UI_MSG_SAVE) {
            const TemplatesSaveRequest & save = *(const TemplatesSaveRequest *)data;
            // One "x" for each word that is not zero. An empty string then means that the request
            // brought no template data, which is all the tests need to know.
            for (uint32_t word : save.data)
                heard.code += word ? L"x" : L"";
        }
    }
    s_heard.push_back(heard);
    return 0;
}

class TemplatesMenuTest : public TemplatesTest {
protected:
    void SetUp () override {
        TemplatesTest::SetUp();
        s_heard.clear();
        s_shown.clear();
        // The listener exists and is subscribed before the menu is created, so a question from the
        // menu finds an answer. The loop assumes that the message ids from CLOSE to CODE follow
        // one another and that the question about open dialogs lies between them.
        m_dialogs = FrameCreate(Root(), 0, 0x7E01, DialogsProc, nullptr, nullptr);
        for (uint32_t msg = TEMPLATES_UI_MSG_CLOSE; msg <= TEMPLATES_UI_MSG_CODE; ++msg)
            FrameSubscribeMsg(m_dialogs, msg);
        m_menu = FrameCreate(Root(), 0, 0x7E02, TemplatesStorageMenuProc, nullptr, nullptr);
    }
    void TearDown () override {
        FrameDestroy(m_menu);
        FrameDestroy(m_dialogs);
        TemplatesTest::TearDown();
    }
    // The drop-down menu is child 0 of its owner. The storage menu is the default owner; passing
    // another frame lets the same helpers read the skill list's toolbar button.
    FrameId DropMenu (FrameId owner = 0) const { return FrameGetChild(owner ? owner : m_menu, 0); }
    void Open () {
        // Opens the list by sending the button's notification to the drop-down menu, without
        // pointer input or layout. Press is there for the tests in which the button's own state
        // matters.
        FrameNotifyParent(FrameGetChild(DropMenu(), UI_CTLMENU_CHILD_BUTTON), 7, 0, 0);
    }
    // The open list's entry ids in order, a disabled one followed by '-'.
    std::string Entries (FrameId owner = 0) const {
        // The list frame exists only while the menu is open, so a missing child is reported as
        // "closed", a result no list of entries can produce.
        const FrameId list = FrameGetChild(DropMenu(owner), UI_CTLMENU_CHILD_LIST);
        if (!list)
            return "closed";
        std::string entries;
        FrameId item = 0;
        uint32_t itemId = 0;
        for (CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, &item, &itemId); item;
             CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, itemId, &item, &itemId))
            entries += std::to_string(FrameGetUserData(item)) + (FrameIsEnabled(item) ? "" : "-");
        return entries;
    }
    // A click in the middle of a frame, through the input.
    void Press (FrameId frame) {
        // A frame's position is relative to its parent, so it is mapped into the root before half
        // the size is added: a 26 x 24 frame at (200, 200) in the root is hit at (213, 212). Mouse
        // takes fractions of the root's size, hence the division. A turn follows each event so
        // that move, press and release are handled one after the other.
        FramePointF low, position;
        FrameSizeF size, root;
        FrameGetRects(frame, &position, &size, nullptr, nullptr);
        FrameMapPointBetween(&low, FrameGetParent(frame), position, 0);
        FrameGetRootSize(&root);
        const float x = (low.x + size.w / 2) / root.w, y = (low.y + size.h / 2) / root.h;
        Mouse(EVENT_MOUSE_MOVE, x, y, EVENT_BUTTON_NONE, 0);
        Turn();
        Mouse(EVENT_BUTTON_DOWN, x, y, 0, 1);
        Turn();
        Mouse(EVENT_BUTTON_UP, x, y, 0, 0);
        Turn();
    }
    FrameId m_dialogs = 0;
    FrameId m_menu = 0;
};

TEST_F(TemplatesMenuTest, AnOpenListFollowsTheDialogsAndItsAgentAndType) {
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    FrameSendMsg(m_menu, TEMPLATES_MENU_MSG_TYPE, (void *)(uintptr_t)TEMPLATES_TYPE_SKILL, nullptr);
    Open();
    EXPECT_EQ("20", Entries()) << "no agent yet";
    FrameSendMsg(m_menu, TEMPLATES_MENU_MSG_AGENT, (void *)(uintptr_t)21, nullptr);
    EXPECT_EQ("1320", Entries());
    // The skill load dialog opens, then closes; an equipment one concerns another menu.
    s_shown = { TEMPLATES_DIALOG_LOAD_SKILL };
    TemplatesOpenRequest load = { TEMPLATES_TYPE_SKILL, 21 };
    FrameBroadcastMsg(TEMPLATES_UI_MSG_LOAD, &load, nullptr);
    EXPECT_EQ("1-320", Entries());
    // The skill save dialog is added here although the message is about equipment. If the menu
    // rebuilt its entries it would find that dialog open and show "1-3-20", so the unchanged
    // string proves that it did not.
    s_shown = { TEMPLATES_DIALOG_LOAD_SKILL, TEMPLATES_DIALOG_SAVE_SKILL };
    TemplatesOpenRequest equip = { TEMPLATES_TYPE_EQUIP, 21 };
    FrameBroadcastMsg(TEMPLATES_UI_MSG_SAVE, &equip, nullptr);
    EXPECT_EQ("1-320", Entries()) << "not rebuilt for another type";
    s_shown.clear();
    FrameBroadcastMsg(TEMPLATES_UI_MSG_CLOSE, (void *)(uintptr_t)TEMPLATES_DIALOG_LOAD_SKILL, nullptr);
    EXPECT_EQ("1320", Entries());
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    // Changing the map sends nothing to the menu in this test; the new type is what makes it build
    // its entries again, and load is then disabled by the game map.
    FrameSendMsg(m_menu, TEMPLATES_MENU_MSG_TYPE, (void *)(uintptr_t)TEMPLATES_TYPE_EQUIP, nullptr);
    EXPECT_EQ("1-320", Entries()) << "no loading on a game map";
    FrameSendMsg(m_menu, TEMPLATES_MENU_MSG_TYPE, (void *)(uintptr_t)TEMPLATES_TYPE_NONE, nullptr);
    EXPECT_EQ("2", Entries());
}

// The menu's button is a toggle that the menu turns off as its list closes: after an
// entry was chosen the next press opens the list again (a button left on took that press
// to turn itself off, so every other press seemed lost). The skill list's toolbar buttons
// wear the same face.
TEST_F(TemplatesMenuTest, TheButtonOpensTheListAgainAfterAChoice) {
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    FrameSendMsg(m_menu, TEMPLATES_MENU_MSG_TYPE, (void *)(uintptr_t)TEMPLATES_TYPE_SKILL, nullptr);
    FrameSendMsg(m_menu, TEMPLATES_MENU_MSG_AGENT, (void *)(uintptr_t)21, nullptr);
    const FrameId sort = FrameCreate(Root(), 0, 0x7E09, GmCtlSkListButtonProc, nullptr, nullptr);
    FrameSendMsg(sort, GM_SKLIST_BUTTON_MSG_SORT, (void *)(uintptr_t)0, nullptr);
    // The same check runs on two owners of such a button. The strings are the entry ids in order,
    // 1320 for the storage menu and eight sort entries for the skill list.
    const struct { FrameId owner; const char * entries; } cases[] = { { m_menu, "1320" }, { sort, "04627531" } };
    for (const auto & c : cases) {
        SCOPED_TRACE(c.entries);
        // Press goes through real coordinates, so the owner needs a rectangle in the root. After
        // its rounds it is moved to x 600, since the next owner is placed on the same spot and
        // would otherwise share it.
        FrameSetRect(c.owner, { 200, 200 }, { 26, 24 });
        FrameId button = 0;
        FrameSendMsg(DropMenu(c.owner), UI_CTLMENU_MSG_BUTTON, nullptr, &button);
        ASSERT_TRUE(button);
        Turn();
        // A single round would pass even if the button stayed on after the list closed. The second
        // press is the one that would then be used up by switching it off, and the third shows
        // that the state does not alternate.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            Press(button);
            ASSERT_EQ(c.entries, Entries(c.owner));
            FrameSendMsg(DropMenu(c.owner), UI_CTLMENU_MSG_CLOSE, nullptr, nullptr);
            EXPECT_EQ("closed", Entries(c.owner));
            Turn();
        }
        FrameSetRect(c.owner, { 600, 200 }, { 26, 24 });
    }
    FrameDestroy(sort);
}

TEST_F(TemplatesMenuTest, ChosenEntriesAskTheViewForTheirDialogs) {
    FrameSendMsg(m_menu, TEMPLATES_MENU_MSG_TYPE, (void *)(uintptr_t)TEMPLATES_TYPE_EQUIP, nullptr);
    FrameSendMsg(m_menu, TEMPLATES_MENU_MSG_AGENT, (void *)(uintptr_t)21, nullptr);
    // The choice is reported to the menu as its drop-down would report it, so the list need not be
    // open. The order of this loop fixes which index of s_heard belongs to which message.
    for (uint32_t entry : { TEMPLATES_MENU_CODE, TEMPLATES_MENU_LOAD, TEMPLATES_MENU_MANAGE, TEMPLATES_MENU_SAVE })
        FrameNotifyParent(DropMenu(), UI_CTLMENU_NOTIFY_CHOSEN, entry, 0);
    ASSERT_EQ(4u, s_heard.size());
    // The code request carries the agent first and the type second, with an empty code.
    EXPECT_EQ(TEMPLATES_UI_MSG_CODE, s_heard[0].msg);
    EXPECT_EQ(21u, s_heard[0].word0);
    EXPECT_EQ(TEMPLATES_TYPE_EQUIP, s_heard[0].word1);
    EXPECT_EQ(L"", s_heard[0].code);
    EXPECT_EQ(TEMPLATES_UI_MSG_LOAD, s_heard[1].msg);
    EXPECT_EQ(TEMPLATES_TYPE_EQUIP, s_heard[1].word0);
    EXPECT_EQ(21u, s_heard[1].word1);
    EXPECT_EQ(TEMPLATES_UI_MSG_MANAGE, s_heard[2].msg);
    EXPECT_EQ(TEMPLATES_TYPE_EQUIP, s_heard[2].word0);
    EXPECT_EQ(TEMPLATES_UI_MSG_SAVE, s_heard[3].msg);
    EXPECT_EQ(TEMPLATES_TYPE_EQUIP, s_heard[3].word0);
    EXPECT_EQ(21u, s_heard[3].word1);
    EXPECT_EQ(L"", s_heard[3].code) << "no template data: the dialog reads the agent";
}

} // namespace templatestest

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlstatic.h"
#include "vd/comm/commcli.h"

namespace templatestest {

// The system texts the dialogs post, by text id, with their parameters' words.
struct Posted {
    uint32_t     channel;
    std::wstring coded;
};
// Filled by PostsProc and cleared by the dialogs' fixture. Tests that go through several steps
// clear it between them, so that a count of 1 refers to the last step.
std::vector<Posted> s_posted;

uint32_t PostsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_MSG_CHAT_POST) {
        const UiMsgChatPost & post = *(const UiMsgChatPost *)data;
        // The coded text is copied into the record, because the pointer in the message need not
        // outlive the call.
        s_posted.push_back({ post.channel, post.coded });
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// Whether a coded text is of the text id.
bool IsText (const std::wstring & coded, TextId id) {
    // Compares only the beginning with the bare text of the id, since the parameters, such as a
    // template's name, follow it. A coded text shorter than that beginning does not match.
    const std::wstring head = TextFromId(id);
    return coded.compare(0, head.size(), head) == 0;
}

// The dialogs over real files: a folder of this run's own in the skills store.
class TemplatesDialogsTest : public TemplatesFilesTest {
protected:
    // The post listener is created after the files' fixture has prepared its folder, and TearDown
    // destroys it before that fixture is taken down, so it covers whatever the test body posts.
    void SetUp () override {
        TemplatesFilesTest::SetUp();
        s_posted.clear();
        m_posts = FrameCreate(Root(), 0, 0x7E04, PostsProc, nullptr, nullptr);
        FrameSubscribeMsg(m_posts, UI_MSG_CHAT_POST);
    }
    void TearDown () override {
        FrameDestroy(m_posts);
        TemplatesFilesTest::TearDown();
    }
    // The id of this run's folder at the top of the skills store.
    uint32_t Folder () const {
        for (uint32_t id = 0; AccountCliTemplateGetNextDir(TEMPLATES_TYPE_SKILL, L"", &id); )
            if (m_name == AccountCliTemplateGetDirName(id))
                return id;
        return 0;
    }
    // Looks in this run's folder only, compares the name without extension and with its exact
    // case, and gives 0 when there is none. Tests call it again after a rename or a reload instead
    // of keeping an id, as ids may be handed out anew.
    uint32_t TemplateNamed (const wchar_t name[]) const {
        const std::wstring filter = m_name + L"\\";
        for (uint32_t id = 0; AccountCliTemplateGetNextInDir(TEMPLATES_TYPE_SKILL, filter.c_str(), &id); )
            if (!wcscmp(AccountCliTemplateGetFileName(id), name))
                return id;
        return 0;
    }
    // A list shown in this run's folder, with an entry selected.
    void EnterFolder (FrameId list) {
        // The id is checked before it is used: a selection of 0 that is no template means the
        // parent entry, so a failed lookup would open another folder than the one meant.
        const TemplatesListSel folder = { Folder(), 0 };
        ASSERT_TRUE(folder.id);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (void *)&folder, nullptr);
        FrameSendMsg(list, TEMPLATES_LIST_MSG_OPEN, nullptr, nullptr);
    }
    static void Select (FrameId list, uint32_t id, uint32_t isTemplate) {
        const TemplatesListSel sel = { id, isTemplate };
        FrameSendMsg(list, TEMPLATES_LIST_MSG_SELECT, (void *)&sel, nullptr);
    }
    // Setting the text and telling the dialog are two steps. The notification is what the owner
    // reacts to by looking the name up or enabling its buttons, as it would after a key press.
    static void Type (FrameId edit, const wchar_t text[]) {
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (void *)text, nullptr);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    static void Click (FrameId button) {
        // The notification below would reach the dialog even from a hidden or disabled button, so
        // the state a user would need is checked first.
        ASSERT_TRUE(button && FrameIsShown(button) && FrameIsEnabled(button));
        FrameNotifyParent(button, CTLBTN_NOTIFY_CLICKED, 0, 0);
    }
    bool Exists (const std::wstring & name) const {
        return GetFileAttributesW((m_folder + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    FrameId m_posts = 0;
};

// The store answers "no error" with its own value (3), not 0: a rename that worked is
// told as done, one refused as failed, and the files follow.
TEST_F(TemplatesDialogsTest, RenameTellsWhatTheStoreDid) {
    Write(L"old one.txt", Code(PRIMARY));
    Write(L"taken.txt", Code(PRIMARY));
    AccountCliTemplateLoadType(TEMPLATES_TYPE_SKILL);
    const TemplatesOpenRequest open = { TEMPLATES_TYPE_NONE, 0 };
    const FrameId manage = FrameCreate(Root(), 0, 0x7E05, TemplatesManageProc, (void *)&open, nullptr);
    FrameId page = 0;
    // The manager keeps one page per template type and is asked for the skills page by type. A
    // page is still 0 if it has not been made, so finding one shows which page the type NONE
    // opened.
    FrameSendMsg(FrameGetChild(manage, TEMPLATES_MANAGE_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)TEMPLATES_TYPE_SKILL, &page);
    ASSERT_TRUE(page) << "type NONE opens on the skills page";
    const FrameId list = FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST);
    EnterFolder(list);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, TEMPLATES_PAGE_CHILD_DELETE))) << "nothing selected";

    struct Case { const wchar_t * from; const wchar_t * to; TextId told; bool fromStays; const wchar_t * result; };
    // The cases build on each other: the second starts from the name the first one created. Both
    // files exist after the refused rename, so "New Name.txt" must stay and "taken.txt" must still
    // be there.
    const Case cases[] = {
        { L"old one", L"New Name", 63269, false, L"New Name.txt" },
        { L"New Name", L"taken", 63270, true, L"taken.txt" },       // never over an existing file
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.from, c.from + wcslen(c.from)));
        // Cleared in each round, so exactly one text is expected per rename: a success must not
        // also be followed by a failure text.
        s_posted.clear();
        Select(list, TemplateNamed(c.from), 1);
        Click(FrameGetChild(page, TEMPLATES_PAGE_CHILD_RENAME));
        const FrameId prompt = FrameGetChild(page, TEMPLATES_PAGE_CHILD_PROMPT);
        ASSERT_TRUE(prompt);
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(prompt, TEMPLATES_PROMPT_CHILD_RENAME))) << "empty name";
        Type(FrameGetChild(prompt, TEMPLATES_PROMPT_CHILD_NAME), c.to);
        Click(FrameGetChild(prompt, TEMPLATES_PROMPT_CHILD_RENAME));
        EXPECT_FALSE(FrameGetChild(page, TEMPLATES_PAGE_CHILD_PROMPT)) << "the prompt closes";
        ASSERT_EQ(1u, s_posted.size());
        EXPECT_EQ(10u, s_posted[0].channel);
        EXPECT_TRUE(IsText(s_posted[0].coded, c.told));
        EXPECT_EQ(c.fromStays, Exists(std::wstring(c.from) + L".txt"));
        EXPECT_TRUE(Exists(c.result));
    }
    FrameDestroy(manage);
}

// The page stays usable under an open rename prompt: its template deleted, or the store
// reloaded (every id handed out again), the prompt renames nothing.
TEST_F(TemplatesDialogsTest, ARenamePromptOfATemplateGoneMeanwhileRenamesNothing) {
    Write(L"doomed.txt", Code(PRIMARY));
    Write(L"kept.txt", Code(PRIMARY));
    AccountCliTemplateLoadType(TEMPLATES_TYPE_SKILL);
    const TemplatesOpenRequest open = { TEMPLATES_TYPE_SKILL, 0 };
    const FrameId manage = FrameCreate(Root(), 0, 0x7E05, TemplatesManageProc, (void *)&open, nullptr);
    FrameId page = 0;
    FrameSendMsg(FrameGetChild(manage, TEMPLATES_MANAGE_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)TEMPLATES_TYPE_SKILL, &page);
    const FrameId list = FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST);
    EnterFolder(list);
    // Two ways for the prompt's template to go away, on different files: "doomed" is deleted,
    // while "kept" is still on disk after the reload but its id may now mean something else.
    for (const uint32_t button : { TEMPLATES_PAGE_CHILD_DELETE, TEMPLATES_PAGE_CHILD_RELOAD }) {
        SCOPED_TRACE(button);
        const wchar_t * name = button == TEMPLATES_PAGE_CHILD_DELETE ? L"doomed" : L"kept";
        Select(list, TemplateNamed(name), 1);
        Click(FrameGetChild(page, TEMPLATES_PAGE_CHILD_RENAME));
        const FrameId prompt = FrameGetChild(page, TEMPLATES_PAGE_CHILD_PROMPT);
        ASSERT_TRUE(prompt);
        Type(FrameGetChild(prompt, TEMPLATES_PROMPT_CHILD_NAME), L"renamed");
        Click(FrameGetChild(page, button));
        ASSERT_TRUE(AccountCliTemplateIsReady(TEMPLATES_TYPE_SKILL));
        // Cleared after the button's click because deleting posts a text of its own. What counts
        // from here on is whether the prompt still posts a rename.
        s_posted.clear();
        // The prompt may have been destroyed by the click, so its frame is tested for validity
        // before its button is looked up. If it were still there with an enabled button, pressing
        // it would bring out the unwanted rename.
        if (FrameIsValid(prompt) && FrameIsEnabled(FrameGetChild(prompt, TEMPLATES_PROMPT_CHILD_RENAME)))
            FrameNotifyParent(FrameGetChild(prompt, TEMPLATES_PROMPT_CHILD_RENAME), CTLBTN_NOTIFY_CLICKED, 0, 0);
        EXPECT_FALSE(FrameGetChild(page, TEMPLATES_PAGE_CHILD_PROMPT)) << "the prompt went with its template";
        EXPECT_TRUE(s_posted.empty());
        EXPECT_FALSE(Exists(L"renamed.txt"));
    }
    EXPECT_TRUE(Exists(L"kept.txt"));
    FrameDestroy(manage);
}

TEST_F(TemplatesDialogsTest, DeleteRemovesTheFileAndItsEntry) {
    Write(L"doomed.txt", Code(PRIMARY));
    AccountCliTemplateLoadType(TEMPLATES_TYPE_SKILL);
    const TemplatesOpenRequest open = { TEMPLATES_TYPE_SKILL, 0 };
    const FrameId manage = FrameCreate(Root(), 0, 0x7E05, TemplatesManageProc, (void *)&open, nullptr);
    FrameId page = 0;
    FrameSendMsg(FrameGetChild(manage, TEMPLATES_MANAGE_CHILD_PAGES), CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)TEMPLATES_TYPE_SKILL, &page);
    const FrameId list = FrameGetChild(page, TEMPLATES_PAGE_CHILD_LIST);
    EnterFolder(list);
    // The id is kept from before the deletion, since the name leads to 0 afterwards and the final
    // check needs to recognise the old entry.
    const uint32_t doomed = TemplateNamed(L"doomed");
    Select(list, doomed, 1);
    Click(FrameGetChild(page, TEMPLATES_PAGE_CHILD_DELETE));
    ASSERT_EQ(1u, s_posted.size());
    EXPECT_TRUE(IsText(s_posted[0].coded, 54102));
    EXPECT_FALSE(Exists(L"doomed.txt"));
    EXPECT_FALSE(TemplateNamed(L"doomed"));
    TemplatesListSel sel = {};
    FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SEL, nullptr, &sel);
    // A selection is compared by id only if it is a template. A folder may have the same number,
    // and that would not mean the deleted entry is still selected.
    EXPECT_NE(doomed, sel.isTemplate ? sel.id : 0) << "the entry went with the file";
    FrameDestroy(manage);
}

// Typed names select what they name in the folder shown (ASCII case ignored); save
// writes the folder's path and the typed name through the store, replacing silently.
TEST_F(TemplatesDialogsTest, SaveLooksUpTypedNamesAndWritesIntoTheFolderShown) {
    Write(L"Existing.txt", Code(OTHER));
    Write(L"Sub\\inner.txt", Code(PRIMARY));
    AccountCliTemplateLoadType(TEMPLATES_TYPE_SKILL);
    TemplatesSaveRequest request = {};
    request.open = { TEMPLATES_TYPE_SKILL, 0 };
    AccountTemplateDataSkill data = {};
    data.profPrimary = PRIMARY;
    data.skill[0] = 11;        // of PRIMARY: a code can carry it
    // The request carries the template as raw words behind its open request, so the structure is
    // copied in by bytes. With the agent 0 these words are the source of the build to save.
    memcpy(request.data, &data, sizeof(data));
    const FrameId save = FrameCreate(Root(), 0, 0x7E06, TemplatesSaveProc, (void *)&request, nullptr);
    const FrameId list = FrameGetChild(save, TEMPLATES_SAVE_CHILD_LIST);
    const FrameId edit = FrameGetChild(save, TEMPLATES_SAVE_CHILD_NAME);
    const FrameId button = FrameGetChild(save, TEMPLATES_SAVE_CHILD_SAVE);
    EnterFolder(list);
    auto selection = [list] {
        TemplatesListSel sel = {};
        FrameSendMsg(list, TEMPLATES_LIST_MSG_GET_SEL, nullptr, &sel);
        return sel;
    };
    auto typed = [edit] {
        wchar_t text[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
        FrameSendMsg(edit, CTL_EDIT_MSG_GET_TEXT, (void *)(uintptr_t)ACCOUNT_TEMPLATE_NAME_CHARS, text);
        return std::wstring(text);
    };

    Type(edit, L"EXISTING");
    EXPECT_EQ(TemplateNamed(L"Existing"), selection().id);
    EXPECT_TRUE(FrameIsEnabled(button));
    // The folder is called "Sub", so this also covers the case-insensitive match. While a folder
    // is selected the folder button takes the place of Save, since there is no template name to
    // save under.
    Type(edit, L"sub\\");
    EXPECT_EQ(L"", typed()) << "a folder's name empties the edit";
    EXPECT_EQ(0u, selection().isTemplate);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(save, TEMPLATES_SAVE_CHILD_FOLDER)));
    EXPECT_FALSE(FrameIsShown(button));
    Type(edit, L"..\\");
    EXPECT_EQ(0u, selection().id);
    EXPECT_EQ(0u, selection().isTemplate) << "the parent entry";

    // Save over the existing template in this folder: replaced, told, closed.
    Type(edit, L"existing");
    Click(button);
    ASSERT_EQ(1u, s_posted.size());
    EXPECT_TRUE(IsText(s_posted[0].coded, 50529));
    AccountTemplateDataSkill read = {};
    ASSERT_TRUE(AccountCliTemplateLoadSkills(TemplateNamed(L"Existing"), &read, nullptr));
    EXPECT_EQ(PRIMARY, read.profPrimary);
    EXPECT_EQ(11u, read.skill[0]);
    // The dialog is looked for under the root by its child code and not through the id from its
    // creation, since it should be gone by now. It is destroyed here only if it is still open.
    const FrameId left = FrameGetChild(Root(), 0x7E06);
    EXPECT_FALSE(left) << "the dialog closed itself";
    if (left)
        FrameDestroy(left);
}

} // namespace templatestest

namespace templatestest {

// Builds the expected coded text of a profession in the warning colour: opening tag, profession,
// closing tag. The tags are string parameters of text 8, and the three parts are concatenated
// because the test compares the coded strings as a whole.
std::wstring Warned (uint32_t profession) {
    std::wstring text = TextEncode(8, TEXT_PARAM_STR_FIRST, L"<c=@Warning>", 0);
    text = TextConcat(text.c_str(), TextFromId(ConstCharGetProfessionText(profession)));
    return TextConcat(text.c_str(), TextEncode(8, TEXT_PARAM_STR_FIRST, L"</c>", 0));
}

TEST_F(TemplatesTest, ProfessionsLineWarnsTheProfessionEachFlagRefuses) {
    const std::wstring primary = TextFromId(ConstCharGetProfessionText(PRIMARY));
    const std::wstring secondary = TextFromId(ConstCharGetProfessionText(SECONDARY));
    auto both = [] (const std::wstring & a, const std::wstring & b) {
        return std::wstring(TextEncode(767, TEXT_PARAM_CODED_FIRST, a.c_str(), TEXT_PARAM_CODED_FIRST + 1, b.c_str(), 0));
    };
    struct Case { uint32_t flags; bool usesSecondary; std::wstring line; };
    // The flags colour the profession they refuse: the profession flag the primary, a secondary
    // flag the secondary. The map flag is added to one case and changes nothing. In the last case
    // the lock flag is set but the template does not use its secondary, so the line is the bare
    // primary without a warning.
    const Case cases[] = {
        { 0, true, both(primary, secondary) },
        { TEMPLATES_ERROR_PROFESSION, true, both(Warned(PRIMARY), secondary) },
        { TEMPLATES_ERROR_SECONDARY_LOCKED, true, both(primary, Warned(SECONDARY)) },
        { TEMPLATES_ERROR_SECONDARY_NOT_OWNED_PVP | TEMPLATES_ERROR_MAP, true, both(primary, Warned(SECONDARY)) },
        { TEMPLATES_ERROR_SECONDARY_LOCKED, false, primary },      // an unused secondary is not shown
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.line, TemplatesSkillsProfessionsLine(SkillTemplate(c.usesSecondary), c.flags)) << c.flags;
    AccountTemplateDataSkill none = {};
    EXPECT_EQ(std::wstring(TextFromId(3)), TemplatesSkillsProfessionsLine(none, 0));
    EXPECT_EQ(L"", TemplatesSkillsAttribLine(none)) << "no attributes: the line hides";
}

// An equipment record's costumes are no part of a build, and rows the code writer could
// not take (the server's) are dropped rather than reach its assertions.
TEST_F(TemplatesTest, EquipmentFromAnEquipRecordKeepsBuildRowsOnly) {
    uint32_t block[TEMPLATES_EQUIP_WORDS] = {};
    // A row is slot, PvP item, upgrade count, three unlocks and colour. In the first row the count
    // is 1, so 7 is its only unlock and the two 999 are ignored; in the last row 999 is within the
    // count and the row is dropped. Of the seven rows the first and the third remain.
    const uint32_t rows[][7] = {
        { 0, 5, 1, 7, 999, 999, 3 },    // kept: words past its one upgrade are no unlocks
        { 7, 6, 0, 0, 0, 0, 0 },        // costume
        { 2, 8, 0, 0, 0, 0, 1 },        // kept, undyed: colour 1 is no dye and would not read back
        { 8, 9, 0, 0, 0, 0, 0 },        // costume
        { 3, 400, 0, 0, 0, 0, 0 },      // no such PvP item
        { 9, 1, 0, 0, 0, 0, 0 },        // no such slot
        { 4, 2, 1, 999, 0, 0, 0 },      // no such unlock
    };
    // The first word is the number of rows and the rows follow without a gap, seven words each, so
    // a full record takes 1 + 7 x 7 = 50 words.
    block[0] = 7;
    memcpy(block + 1, rows, sizeof(rows));
    // Not cleared here, so the zeros expected below for the unused unlocks and the refused colour
    // have to be written by the conversion.
    AccountTemplateDataEquip data;
    TemplatesEquipFromSpec(block, &data);
    ASSERT_EQ(2u, data.itemCount);
    EXPECT_EQ(5u, data.items[0].pvpItem);
    // The kept rows are packed: row 2 of the record becomes item 1. Words 999 past the upgrade
    // count come out as 0, so they cannot reach the code writer.
    EXPECT_EQ(7u, data.items[0].unlock[0]);
    EXPECT_EQ(0u, data.items[0].unlock[1]);
    EXPECT_EQ(0u, data.items[0].unlock[2]);
    EXPECT_EQ(3u, data.items[0].color);
    EXPECT_EQ(8u, data.items[1].pvpItem);
    EXPECT_EQ(0u, data.items[1].color);
    wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountTemplateEncodeEquipment(data, code);
    AccountTemplateDataEquip read;
    uint32_t error = 0;
    EXPECT_TRUE(AccountTemplateDecodeEquipment(code, &read, &error)) << "the template reads back";
    // The rows stay as they were and only the count is wrong. Taking 1000 literally would read
    // 7000 words from a block of far fewer; cut to 7 it yields the same two items.
    block[0] = 1000;
    TemplatesEquipFromSpec(block, &data);
    EXPECT_EQ(2u, data.itemCount) << "a count past 7 is cut to 7";
}

// The summary of stored templates: a damaged file shows why instead of a panel; a good
// one shows its panel and a code button that opens the code window on its code.
TEST_F(TemplatesDialogsTest, SummaryShowsAStoredTemplateOrWhyItCannot) {
    const AccountTemplateDataSkill data = SkillTemplate();
    Write(L"good.txt", Code(data));
    Write(L"damaged.txt", "no code at all");
    AccountCliTemplateLoadType(TEMPLATES_TYPE_SKILL);
    // The fixture for the dialogs clears s_posted only, so requests recorded by an earlier test
    // have to be removed here before they are counted.
    s_heard.clear();
    const FrameId dialogs = FrameCreate(Root(), 0, 0x7E01, DialogsProc, nullptr, nullptr);
    FrameSubscribeMsg(dialogs, TEMPLATES_UI_MSG_CODE);
    const FrameId summary = FrameCreate(Root(), TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, 0x7E07, TemplatesSummaryProc, nullptr, nullptr);

    // The damaged template comes first, so the step to the good one also shows that the error line
    // is taken away again. The reverse change, from panel to nothing, is checked with id 0 further
    // down.
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED, (void *)(uintptr_t)TemplateNamed(L"damaged"), nullptr);
    const FrameId error = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR);
    ASSERT_TRUE(error);
    TArray<wchar_t> coded;
    CtlTextGetCodedText(error, &coded);
    EXPECT_TRUE(IsText(coded.Ptr(), 47349));
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));

    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED, (void *)(uintptr_t)TemplateNamed(L"good"), nullptr);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR));
    ASSERT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));
    const FrameId code = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE);
    ASSERT_TRUE(code);
    FrameNotifyParent(code, CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(0u, s_heard[0].word0) << "no agent: the code and name come with the request";
    EXPECT_EQ(TEMPLATES_TYPE_SKILL, s_heard[0].word1);
    // The expected code is encoded from the original data and not read from the file, so the whole
    // way through file, store and summary has to preserve the template.
    wchar_t expected[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountTemplateEncodeSkills(data, expected);
    EXPECT_EQ(std::wstring(expected), s_heard[0].code);

    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED, nullptr, nullptr);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS)) << "0 clears";
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_CODE));

    // Equipment data: a costume row and an item without a PvP item show no row.
    AccountTemplateDataEquip equip = {};
    // The panel's rows are numbered from 1 in the order of the items: 1 is the shown item, 2 the
    // costume of slot 7, and 3 has an upgrade but no PvP item.
    equip.itemCount = 3;
    equip.items[0] = { 0, 5, 0, { 0, 0, 0 }, 0 };
    equip.items[1] = { 7, 6, 0, { 0, 0, 0 }, 0 };
    equip.items[2] = { 2, 0, 1, { 4, 0, 0 }, 0 };
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, &equip, nullptr);
    const FrameId panel = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_EQUIP);
    ASSERT_TRUE(panel);
    // A row may be missing or merely hidden; both count as not shown. The null check comes first
    // so that no frame function is asked about id 0.
    auto shown = [panel] (uint32_t code) { const FrameId f = FrameGetChild(panel, code); return f && FrameIsShown(f); };
    EXPECT_TRUE(shown(1));
    EXPECT_FALSE(shown(2)) << "costume";
    EXPECT_FALSE(shown(3)) << "no PvP item";
    EXPECT_FALSE(shown(13));
    FrameDestroy(summary);
    FrameDestroy(dialogs);
}

} // namespace templatestest

#include "vd/ui/game/chat/gmchat.h"

namespace templatestest {

std::vector<std::wstring> s_inserted;

// Records what would be inserted into the chat line and leaves the rest to DialogsProc. One frame
// can thus catch the link in s_inserted and the save request in s_heard.
uint32_t ChatLineProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == GMCHAT_UI_MSG_INSERT) {
        s_inserted.push_back((const wchar_t *)data);
        return 0;
    }
    return DialogsProc(hdr, data, result);
}

// A window opened from a chat link: the link's name in the name edit, its code decoded at
// once; every change decodes again, and a damaged code leaves nothing to save or post.
TEST_F(TemplatesDialogsTest, CodeWindowFromALinkDecodesOnEveryChange) {
    s_inserted.clear();
    s_heard.clear();
    const FrameId chat = FrameCreate(Root(), 0, 0x7E08, ChatLineProc, nullptr, nullptr);
    for (uint32_t msg : { GMCHAT_UI_MSG_INSERT, TEMPLATES_UI_MSG_SAVE })
        FrameSubscribeMsg(chat, msg);
    const AccountTemplateDataSkill data = SkillTemplate();
    wchar_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountTemplateEncodeSkills(data, code);
    // A link name longer than any edit keeps: it only fills the edit.
    const std::wstring longName(400, L'\x263A');
    // With agent 0 the request itself supplies the code and the name. The pointers refer to local
    // storage that has to last at least until the window has been created.
    const TemplatesCodeRequest request = { 0, TEMPLATES_TYPE_SKILL, code, longName.c_str() };
    const FrameId window = FrameCreate(Root(), 0, 0x7E09, TemplatesCodeProc, (void *)&request, nullptr);
    auto enabled = [window] (uint32_t child) { return FrameIsEnabled(FrameGetChild(window, child)); };
    auto edit = [window] (uint32_t child) {
        wchar_t text[ACCOUNT_TEMPLATE_NAME_CHARS] = {};
        FrameSendMsg(FrameGetChild(window, child), CTL_EDIT_MSG_GET_TEXT, (void *)(uintptr_t)ACCOUNT_TEMPLATE_NAME_CHARS, text);
        return std::wstring(text);
    };
    // How much of the name is kept is the edit's affair. The test requires a true beginning of the
    // long name that is shorter than ACCOUNT_TEMPLATE_NAME_CHARS, which leaves room for the
    // terminator.
    const std::wstring name = edit(TEMPLATES_CODE_CHILD_NAME);
    EXPECT_EQ(longName.substr(0, name.size()), name);
    EXPECT_LT(name.size(), ACCOUNT_TEMPLATE_NAME_CHARS);
    EXPECT_EQ(std::wstring(code), edit(TEMPLATES_CODE_CHILD_CODE));
    EXPECT_TRUE(enabled(TEMPLATES_CODE_CHILD_SAVE));
    EXPECT_TRUE(enabled(TEMPLATES_CODE_CHILD_LINK));
    EXPECT_FALSE(enabled(TEMPLATES_CODE_CHILD_APPLY)) << "no controlled character in an outpost";
    const FrameId summary = FrameGetChild(window, TEMPLATES_CODE_CHILD_SUMMARY);
    EXPECT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS));

    Type(FrameGetChild(window, TEMPLATES_CODE_CHILD_NAME), L"Arena");
    // The link consists of the name and the code in brackets with a semicolon between them. The
    // name is the one just typed, so the edit's present text is used and not the name the window
    // was opened with.
    FrameNotifyParent(FrameGetChild(window, TEMPLATES_CODE_CHILD_LINK), CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_EQ(1u, s_inserted.size());
    EXPECT_EQ(L"[Arena;" + std::wstring(code) + L"]", s_inserted[0]);
    FrameNotifyParent(FrameGetChild(window, TEMPLATES_CODE_CHILD_SAVE), CTLBTN_NOTIFY_CLICKED, 0, 0);
    ASSERT_EQ(1u, s_heard.size());
    EXPECT_EQ(TEMPLATES_UI_MSG_SAVE, s_heard[0].msg);
    EXPECT_EQ(0u, s_heard[0].word1) << "no agent: the data goes with the request";
    EXPECT_NE(L"", s_heard[0].code);

    // After the damaged code has disabled both buttons, the good one is typed again to show that
    // the state follows the text in both directions. Removing the name afterwards disables the
    // link although the code is still valid.
    Type(FrameGetChild(window, TEMPLATES_CODE_CHILD_CODE), L"damaged!");
    EXPECT_FALSE(enabled(TEMPLATES_CODE_CHILD_SAVE));
    EXPECT_FALSE(enabled(TEMPLATES_CODE_CHILD_LINK));
    Type(FrameGetChild(window, TEMPLATES_CODE_CHILD_CODE), code);
    EXPECT_TRUE(enabled(TEMPLATES_CODE_CHILD_SAVE));
    Type(FrameGetChild(window, TEMPLATES_CODE_CHILD_NAME), L"");
    EXPECT_FALSE(enabled(TEMPLATES_CODE_CHILD_LINK)) << "a link needs a name";
    FrameDestroy(window);
    FrameDestroy(chat);
}

} // namespace templatestest

#include <fstream>
#include <random>

namespace templatestest {

// The list's name order against natsort's (natorder.py, in the game files' folder): the
// same for names whose numbers have no leading zero and are followed by the same text;
// the pairs where the engine's natural order is known to differ are noted with the
// engine's answer and checked to differ from natsort's.
TEST(TemplatesNaturalOrderTest, NamesSortAsNatsortSaveWhereTheEnginesOrderIsKnownToDiffer) {
    // The expected order comes from a data file outside the sources. Without the variable or the
    // file the test fails, so a missing file is not mistaken for agreement.
    const char * dir = getenv("VD_GAME_MAPS");
    ASSERT_TRUE(dir) << "VD_GAME_MAPS names the game files' folder";
    std::ifstream in(std::string(dir) + "\\natorder.txt");
    ASSERT_TRUE(in.good());
    auto wide = [] (const std::string & text) { return std::wstring(text.begin(), text.end()); };   // ASCII names
    std::vector<std::wstring> natsorted;
    struct Pair { std::wstring a, b; int natsortSign; };
    std::vector<Pair> pairs;
    for (std::string line; std::getline(in, line); ) {
        std::vector<std::string> fields;
        // Splits at tabs and keeps empty fields. For the last field tab is npos, so the length
        // passed to substr is npos as well and the rest of the line is taken. "pair", "b010", "b8"
        // and a sign make four fields.
        for (size_t start = 0;;) {
            const size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        // The number of fields is checked together with the kind, so a cut-off line is reported
        // with its text and does not lead to reading past the vector.
        if (fields[0] == "plain" && fields.size() == 2)
            natsorted.push_back(wide(fields[1]));
        else if (fields[0] == "pair" && fields.size() == 4)
            pairs.push_back({ wide(fields[1]), wide(fields[2]), std::stoi(fields[3]) });
        else
            ADD_FAILURE() << line;
    }
    // The comparison below loops over what was read and would pass on an empty list; this bound
    // makes sure there is something to compare.
    ASSERT_GT(natsorted.size(), 500u);

    std::vector<std::wstring> listed = natsorted;
    // The shuffle keeps the stable sort from passing merely because its input was in order
    // already. The seed is fixed, so a failure comes back on the next run.
    std::shuffle(listed.begin(), listed.end(), std::mt19937(1357));
    std::stable_sort(listed.begin(), listed.end(), [] (const std::wstring & a, const std::wstring & b) {
        return TemplatesListCompare(TEMPLATES_LIST_USABLE, a.c_str(), TEMPLATES_LIST_USABLE, b.c_str()) < 0;
    });
    for (size_t i = 0; i < listed.size(); ++i)
        ASSERT_EQ(natsorted[i], listed[i]) << "at " << i;

    // A leading zero reads as octal ("010" is 8: a tie with "8", before "9"); differing
    // numbers followed by differing text are decided by the text.
    const struct { const wchar_t * a; const wchar_t * b; int engine; } noted[] = {
        { L"b010", L"b8", 0 }, { L"b010", L"b9", -1 }, { L"a2b", L"a10a", 1 }, { L"x9 z", L"x10 a", 1 },
    };
    // The pairs are matched by position, so this table and the file must list the same pairs in
    // the same order. The two checks in the loop point out a pair that was moved or changed.
    ASSERT_EQ(ARRSIZE(noted), pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << i);
        ASSERT_EQ(noted[i].a, pairs[i].a);
        ASSERT_EQ(noted[i].b, pairs[i].b);
        EXPECT_EQ(noted[i].engine, TemplatesListCompare(TEMPLATES_LIST_USABLE, noted[i].a, TEMPLATES_LIST_USABLE, noted[i].b));
        EXPECT_NE(noted[i].engine, pairs[i].natsortSign) << "natsort agrees: no longer a difference to note";
    }
}

} // namespace templatestest

namespace templatestest {

// A build holding a skill no template may hold cannot be read back from its code: Save
// writes nothing, keeps the file of that name as it was and says the template was not
// saved (not that the file could not be written).
TEST_F(TemplatesDialogsTest, ABuildHoldingANonTemplateSkillIsNotSavedAndSaysSo) {
    Write(L"Kept.txt", Code(PRIMARY));
    AccountCliTemplateLoadType(TEMPLATES_TYPE_SKILL);
    // Skill 12's real row is kept apart from the flag that permits it in templates, so that flag
    // is the sole cause of the refusal. Skill 12 is among SKILL_ROWS, and the fixture restores it.
    ConstSkill row = ConstSkillGetData(12);
    row.templateFlag = 0;
    ConstSkillStandIn(row);
    TemplatesSaveRequest request = {};
    request.open = { TEMPLATES_TYPE_SKILL, 0 };
    AccountTemplateDataSkill data = {};
    data.profPrimary = PRIMARY;
    data.skill[0] = 12;
    memcpy(request.data, &data, sizeof(data));
    const FrameId save = FrameCreate(Root(), 0, 0x7E06, TemplatesSaveProc, (void *)&request, nullptr);
    EnterFolder(FrameGetChild(save, TEMPLATES_SAVE_CHILD_LIST));
    // The typed name matches "Kept" when case is ignored, so a save that went through would
    // overwrite that file. This makes the file's content a witness for whether something was
    // written.
    Type(FrameGetChild(save, TEMPLATES_SAVE_CHILD_NAME), L"kept");
    Click(FrameGetChild(save, TEMPLATES_SAVE_CHILD_SAVE));
    ASSERT_EQ(1u, s_posted.size());
    EXPECT_TRUE(IsText(s_posted[0].coded, 54104));
    AccountCliTemplateUnloadType(TEMPLATES_TYPE_SKILL);      // read from the file, not the cache
    AccountCliTemplateLoadType(TEMPLATES_TYPE_SKILL);
    AccountTemplateDataSkill read = {};
    ASSERT_TRUE(AccountCliTemplateLoadSkills(TemplateNamed(L"Kept"), &read, nullptr));
    // The file was written from a template without skills, so 0 is its old content and 12 would be
    // the refused build.
    EXPECT_EQ(0u, read.skill[0]) << "the old build stays";
    // Unlike after a successful save, the test does not prescribe whether the dialog stays open.
    // It is looked up by its code and removed if it does.
    if (const FrameId left = FrameGetChild(Root(), 0x7E06))
        FrameDestroy(left);
}

} // namespace templatestest

namespace templatestest {

// A frame's rectangle in root units: x0, y0 (its low corner), x1, y1.
struct Box {
    float x0, y0, x1, y1;
    bool Inside (const Box & outer) const {
        // Half a unit of tolerance on each side, so that edges rounded during layout do not count
        // as outside.
        const float slack = 0.5f;
        return x0 >= outer.x0 - slack && y0 >= outer.y0 - slack && x1 <= outer.x1 + slack && y1 <= outer.y1 + slack;
    }
    bool Overlaps (const Box & other) const {
        // The comparisons are strict, so two boxes that merely share an edge do not overlap. The
        // list and the summary may therefore touch.
        return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
    }
};
// Lets failure messages print the boxes. It stands in the same namespace as Box so that
// googletest's streams find it by argument-dependent lookup.
std::ostream & operator<< (std::ostream & out, const Box & box) {
    return out << "(" << box.x0 << ", " << box.y0 << ", " << box.x1 << ", " << box.y1 << ")";
}
Box BoxOf (FrameId frame) {
    // The position is relative to the parent and is mapped into the root; the size is added
    // unchanged. Boxes of frames with different parents become comparable this way, provided no
    // scale lies between a frame and the root.
    FramePointF position, low;
    FrameSizeF size;
    FrameGetRects(frame, &position, &size, nullptr, nullptr);
    FrameMapPointBetween(&low, FrameGetParent(frame), position, 0);
    return { low.x, low.y, low.x + size.w, low.y + size.h };
}

// A selected template's summary takes room of its own inside the dialog: the list gives
// it the height it measures, and its title, lines and skill images lie within it (a
// summary measured 0 high drew them over whatever lay above the dialog).
TEST_F(TemplatesDialogsTest, TheLoadDialogMakesRoomForTheSelectedTemplatesSummary) {
    Write(L"Arena 2.txt", Code(SkillTemplate()));
    AccountCliTemplateLoadType(TEMPLATES_TYPE_SKILL);
    const TemplatesOpenRequest request = { TEMPLATES_TYPE_SKILL, 21 };
    const FrameId load = FrameCreate(Root(), 0, 0x7E08, TemplatesLoadProc, (void *)&request, nullptr);
    FrameSetRect(load, { 100, 100 }, { 360, 420 });
    const FrameId list = FrameGetChild(load, TEMPLATES_LOAD_CHILD_LIST);
    const FrameId summary = FrameGetChild(load, TEMPLATES_LOAD_CHILD_SUMMARY);
    EnterFolder(list);
    // A turn lets the layout settle before anything is measured. The list's height without a
    // selection is the reference for both later checks: smaller with a summary, the same again
    // without one.
    Turn();
    const float listAlone = BoxOf(list).y1 - BoxOf(list).y0;

    // Selected as a click selects: the list tells the dialog.
    Select(list, TemplateNamed(L"Arena 2"), 1);
    FrameNotifyParent(list, TEMPLATES_LIST_NOTIFY_SEL, TemplateNamed(L"Arena 2"), 1);
    Turn();
    const Box dialog = BoxOf(load), listBox = BoxOf(list), summaryBox = BoxOf(summary);
    EXPECT_FALSE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_ERROR));
    const FrameId panel = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_SKILLS);
    ASSERT_TRUE(panel);
    FrameSizeF wanted = {};
    // Measured with the dialog's width, since the height of the lines and images depends on the
    // width they get. The result is compared with the height the layout really gave, so a right
    // measurement that is not used would fail too.
    FrameMeasure(summary, &wanted, { dialog.x1 - dialog.x0, 0 });
    EXPECT_GE(wanted.h, 40.0f) << "title, professions and a row of images";
    EXPECT_NEAR(wanted.h, summaryBox.y1 - summaryBox.y0, 0.5f);
    EXPECT_TRUE(summaryBox.Inside(dialog)) << summaryBox << " in " << dialog;
    EXPECT_FALSE(summaryBox.Overlaps(listBox)) << summaryBox << " and the list " << listBox;
    EXPECT_LT(listBox.y1 - listBox.y0, listAlone) << "the list gave up the summary's room";
    // The first and last skill images stand for the row between them, as their child codes are 0
    // and ACCOUNT_TEMPLATE_SKILLS - 1. A part needs a height above 0 as well, because an empty box
    // would lie inside the summary without showing anything.
    std::vector<FrameId> parts = { FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_TITLE), panel,
                                   FrameGetChild(panel, TEMPLATES_SKILLS_CHILD_PROFESSIONS), FrameGetChild(panel, 0),
                                   FrameGetChild(panel, ACCOUNT_TEMPLATE_SKILLS - 1) };
    for (FrameId part : parts) {
        ASSERT_TRUE(part);
        const Box box = BoxOf(part);
        EXPECT_GT(box.y1 - box.y0, 0.0f) << FrameGetChildCode(part);
        EXPECT_TRUE(box.Inside(summaryBox)) << FrameGetChildCode(part) << ": " << box << " in " << summaryBox;
    }

    // Nothing selected: the list has its height back.
    Select(list, 0, 1);
    FrameNotifyParent(list, TEMPLATES_LIST_NOTIFY_CHANGED, TemplateNamed(L"Arena 2"), 0);
    Turn();
    EXPECT_NEAR(listAlone, BoxOf(list).y1 - BoxOf(list).y0, 0.5f);
    FrameDestroy(load);
}

} // namespace templatestest
