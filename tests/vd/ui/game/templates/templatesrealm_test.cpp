// Build templates against the realm's game server: what applying a skill template sends,
// and an agent's build read back as a template.
#include "vd/ui/game/gmviewtest.h"
#include "vd/char/charskill.h"
#include "vd/const/constskill.h"
#include "vd/ui/game/templates/templates.h"

namespace templatesrealmtest {

using namespace gmviewtest;

class GmViewUiTemplatesRealmTest : public GmViewUiTest {
protected:
    // The account's character in the realm's outpost with an attribute state (primary 1)
    // and a bar of its own.
    void EnterWithBuild (const std::string & bar) {
        Enter(GameMap("flat.map"));
        ConnectRealm();
        EnterAgents();
        // The realm's map entry names no map kind: the outpost is the test's.
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        ASSERT_EQ("", Realm("game attribs give 21 1 0 100"));
        ASSERT_EQ("", Realm("game skills bar 21 " + bar));
        ASSERT_TRUE(UntilPosted([] { return CharCliAttribHasState(OWN_AGENT) && CharCliSkillBarFind(OWN_AGENT); }));
        RealmRequests({ "71 ", "16 ", "99 " });
    }
};

TEST_F(GmViewUiTemplatesRealmTest, ASkillTemplateSendsSecondaryRanksAndBarInThatOrder) {
    EnterWithBuild("1,2");
    ASSERT_FALSE(HasFatalFailure());
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1;
    data.profSecondary = 7;
    uint32_t cursor = 0;
    data.attrib[0] = ConstAttribGetNextOfProfession(1, &cursor);
    data.attribValue[0] = 9;
    cursor = 0;
    data.attrib[1] = ConstAttribGetNextOfProfession(7, &cursor);
    data.attribValue[1] = 3;
    data.attribCount = 2;
    const uint32_t skills[ACCOUNT_TEMPLATE_SKILLS] = { 5, 0, 6, 0, 0, 0, 0, 7 };
    std::copy(skills, skills + ACCOUNT_TEMPLATE_SKILLS, data.skill);
    TemplatesSkillsApply(OWN_AGENT, data);
    const std::string a0 = std::to_string(data.attrib[0]), a1 = std::to_string(data.attrib[1]);
    const std::vector<std::string> sent = RealmRequests({ "71 ", "16 ", "99 " });
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ("71 21 7", sent[0]);
    EXPECT_EQ("16 21 " + a0 + "," + a1 + " 9,3", sent[1]);
    EXPECT_EQ("99 21 5,0,6,0,0,0,0,7", sent[2]);

    // Without its secondary in use the template leaves the secondary alone.
    data.attribCount = 1;
    data.skill[7] = 0;
    TemplatesSkillsApply(OWN_AGENT, data);
    const std::vector<std::string> second = RealmRequests({ "71 ", "16 ", "99 " });
    ASSERT_EQ(2u, second.size());
    EXPECT_EQ("16 21 " + a0 + " 9", second[0]);
    EXPECT_EQ("99 21 5,0,6,0,0,0,0,0", second[1]);
}

TEST_F(GmViewUiTemplatesRealmTest, TheBarIsReadBackWithTheStandInAsItsSkill) {
    EnterWithBuild("3068,0,12");
    ASSERT_FALSE(HasFatalFailure());
    AccountTemplateDataSkill data;
    TemplatesSkillsFromAgent(OWN_AGENT, &data);
    EXPECT_EQ(1u, data.profPrimary);
    EXPECT_EQ(0u, data.profSecondary);
    EXPECT_EQ(0u, data.attribCount) << "no rank bought yet";
    EXPECT_EQ(411u, data.skill[0]);
    EXPECT_EQ(0u, data.skill[1]);
    EXPECT_EQ(12u, data.skill[2]);
}

} // namespace templatesrealmtest
