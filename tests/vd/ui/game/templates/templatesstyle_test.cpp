// The template windows' lines in the fonts their look gives them: a summary's title in
// text style 7, the template list's folder path in style 3.
#include "vd/ui/game/gmviewtest.h"
#include "engine/frame/frametext.h"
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

} // namespace templatesstyletest
