// The template windows' lines as their look has them: a summary's title in text style 7,
// the template list's folder path in style 3, and a profession the agent cannot take
// drawn in the warning colour (its markup read, never shown as text).
#include "vd/ui/game/gmviewtest.h"
#include "engine/frame/frametext.h"
#include "vd/const/constitem.h"
#include "vd/ui/game/templates/templates.h"

namespace templatesstyletest {

using gmviewtest::TEXT_LITERAL;

class TemplatesStyleTest : public gmviewtest::GmViewUiTest {};

TEST_F(TemplatesStyleTest, TheSummarysTitleAndTheListsPathHaveTheirTextStyles) {
    const FrameId summary = FrameCreate(Root(), 0, 0x7E31, TemplatesSummaryProc, nullptr, nullptr);
    const std::wstring title = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"Build", 0);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TITLE, (void *)title.c_str(), nullptr);
    const FrameId titleText = FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_TITLE);
    ASSERT_TRUE(titleText);
    EXPECT_EQ(7u, FrameGetTextStyle(titleText));
    // A name alone (the code window's link) makes the title as well.
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_TITLE, nullptr, nullptr);
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_NAME, (void *)L"Link", nullptr);
    ASSERT_TRUE(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_TITLE));
    EXPECT_EQ(7u, FrameGetTextStyle(FrameGetChild(summary, TEMPLATES_SUMMARY_CHILD_TITLE)));
    FrameDestroy(summary);

    const FrameId list = FrameCreate(Root(), 0, 0x7E32, TemplatesListProc, nullptr, nullptr);
    const FrameId path = FrameGetChild(list, 1);
    ASSERT_TRUE(path);
    EXPECT_EQ(3u, FrameGetTextStyle(path));
    FrameDestroy(list);
}

// The professions the summary judges for an agent of another primary profession: the
// skill panel's line and the equipment panel's are marked up, so the warning colour
// shows and its tags are never drawn as text.
TEST_F(TemplatesStyleTest, AProfessionTheAgentCannotTakeIsDrawnWithoutItsTags) {
    const uint32_t AGENT = 77;          // no character: no primary profession
    const FrameId summary = FrameCreate(Root(), 0, 0x7E33, TemplatesSummaryProc, nullptr, nullptr);
    FrameSetRect(summary, { 10, 10 }, { 400, 300 });
    FrameSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, (void *)(uintptr_t)AGENT, nullptr);
    AccountTemplateDataSkill skills = {};
    skills.profPrimary = 1;
    uint32_t flags = 0;
    ASSERT_FALSE(TemplatesSkillsCanApply(AGENT, skills, &flags));
    ASSERT_TRUE(flags & TEMPLATES_ERROR_PROFESSION);
    // The equipment template's helm is of profession 1 too.
    AccountTemplateDataEquip equip = {};
    equip.itemCount = 1;
    equip.items[0] = { 4, 1, 0, { 0, 0, 0 }, 0 };
    ConstItemPvp helm = ConstItemPvpGetItem(1);
    const ConstItemPvp saved = helm;
    helm.profession = 1;
    ConstItemPvpStandInItem(1, helm);

    struct Case { const char * name; uint32_t panel, line, msg; const void * data; };
    const Case cases[] = {
        { "skills", TEMPLATES_SUMMARY_CHILD_SKILLS, TEMPLATES_SKILLS_CHILD_PROFESSIONS, TEMPLATES_SUMMARY_MSG_SKILLS, &skills },
        { "equipment", TEMPLATES_SUMMARY_CHILD_EQUIP, TEMPLATES_EQUIP_CHILD_PROFESSION, TEMPLATES_SUMMARY_MSG_EQUIP, &equip },
    };
    for (const Case & c : cases) {
        FrameSendMsg(summary, c.msg, (void *)c.data, nullptr);
        const FrameId panel = FrameGetChild(summary, c.panel);
        ASSERT_TRUE(panel) << c.name;
        const FrameId line = FrameGetChild(panel, c.line);
        ASSERT_TRUE(line && FrameIsShown(line)) << c.name;
        std::wstring drawn;
        ASSERT_TRUE(Until([&] {
            Turn();
            drawn.clear();
            TArray<FrameDrawnText> texts;
            FrameGetDrawnTexts(&texts);
            for (unsigned i = 0; i < texts.Count(); ++i)
                if (texts[i].frameId == line)
                    drawn.append(texts[i].text, texts[i].chars);
            return !drawn.empty();
        })) << c.name << ": the line draws";
        EXPECT_EQ(std::wstring::npos, drawn.find(L'<')) << c.name << ": " << std::string(drawn.begin(), drawn.end());
    }
    ConstItemPvpStandInItem(1, saved);
    FrameDestroy(summary);
}

} // namespace templatesstyletest
