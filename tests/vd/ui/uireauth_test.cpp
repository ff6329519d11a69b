// The re-authentication panel (one login-again dialog at a time, its button back once
// the dialog answers either way, its layout) and the map thumbnail (picture files by map,
// maps outside the table, its children by style, its square measure).
#include "uitest.h"
#include "engine/frame/frameservice.h"
#include "support/loglines.h"
#include "vd/const/constmission.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/uireauth.h"

using namespace uitest;

namespace {

class UiReauthTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
    }
    void TearDown () override {
        ConstMissionStandInReset();
        UiTest::TearDown();
    }
};

TEST_F(UiReauthTest, OneDialogAtATimeAndTheButtonComesBack) {
    const FrameId panel = FrameCreate(Game(), 0, 41, UiReauthProc, nullptr, nullptr);
    const FrameId button = FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON);
    ASSERT_TRUE(button);
    ASSERT_TRUE(FrameGetChild(panel, UI_REAUTH_CHILD_TEXT));
    for (const uint32_t answer : { 6u, 7u }) {
        FrameNotifyParent(button, 6, 0, 0);
        const FrameId dialog = FrameGetChild(panel, UI_REAUTH_CHILD_DIALOG);
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(FrameIsEnabled(button));
        FrameNotifyParent(button, 6, 0, 0);
        EXPECT_EQ(dialog, FrameGetChild(panel, UI_REAUTH_CHILD_DIALOG));
        EXPECT_FALSE(FrameGetRelative(panel, FRAME_REL_CHILD_NEXT, dialog)) << "a second dialog";
        FrameNotifyParent(dialog, answer, 0, 0);
        EXPECT_TRUE(FrameIsEnabled(button)) << "after answer " << answer;
        FrameDestroy(dialog);
    }

    // The text over the upper middle, the button centred a quarter up.
    FrameSetRect(panel, { 0, 0 }, { 400, 200 });
    Turn();
    FramePointF position;
    FrameSizeF size;
    FrameGetRects(FrameGetChild(panel, UI_REAUTH_CHILD_TEXT), &position, &size, nullptr, nullptr);
    EXPECT_NEAR(50, position.x, 0.01);
    EXPECT_NEAR(90, position.y, 0.01);
    EXPECT_NEAR(300, size.w, 0.01);
    EXPECT_NEAR(100, size.h, 0.01);
    FrameGetRects(button, &position, &size, nullptr, nullptr);
    EXPECT_GT(size.w, 0);
    EXPECT_NEAR((400 - size.w) / 2, position.x, 0.01);
    EXPECT_NEAR(50, position.y, 0.01);
}

TEST_F(UiReauthTest, ThumbnailPicturesByMap) {
    ConstMissionStandInSetPicture(60, 0x7200);
    EXPECT_EQ(UI_CTLTHUMB_FILE_MAP0, UiCtlThumbPictureFile(0));
    EXPECT_EQ(0x7200u, UiCtlThumbPictureFile(60));
    EXPECT_EQ(0u, UiCtlThumbPictureFile(61)) << "no picture";
    CLogLines log;
    EXPECT_EQ(0u, UiCtlThumbPictureFile(877));
    EXPECT_EQ(0u, UiCtlThumbPictureFile(0xFFFFFFFF));
    EXPECT_TRUE(log.Saw(L"outside the map table"));

    const FrameId thumb = FrameCreate(Game(), 0, 42, UiCtlThumbProc, (void *)(uintptr_t)60, L"ImgThumb");
    const FrameId picture = FrameGetChild(thumb, UI_CTLTHUMB_CHILD_PICTURE);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(FrameHasClass(picture, UiCtlBorderProc));
    EXPECT_TRUE(FrameGetChild(thumb, UI_CTLTHUMB_CHILD_CAPTION));
    // The caption lies over the picture, last in depth order: drawn after it, not hidden.
    EXPECT_EQ(FrameGetChild(thumb, UI_CTLTHUMB_CHILD_CAPTION), FrameGetRelative(thumb, FRAME_REL_DEPTH_LAST, 0));
    EXPECT_EQ(picture, FrameGetRelative(thumb, FRAME_REL_DEPTH_FIRST, 0));
    FrameSizeF size;
    FrameMeasure(thumb, &size, { 200, 120 });
    EXPECT_EQ(120.0f, size.w);
    EXPECT_EQ(120.0f, size.h);
    // Another map, one without a picture, one from outside the table: no failure.
    for (const uintptr_t map : { 0u, 61u, 5000u })
        FrameSendMsg(thumb, UI_CTLTHUMB_MSG_SET_MAP, (void *)map, nullptr);
    Turn();

    const FrameId plain = FrameCreate(Game(), UI_CTLTHUMB_STYLE_NO_BORDER | UI_CTLTHUMB_STYLE_NO_CAPTION, 43,
        UiCtlThumbProc, (void *)(uintptr_t)877, L"ImgMission");
    ASSERT_TRUE(FrameGetChild(plain, UI_CTLTHUMB_CHILD_PICTURE));
    EXPECT_FALSE(FrameHasClass(FrameGetChild(plain, UI_CTLTHUMB_CHILD_PICTURE), UiCtlBorderProc));
    EXPECT_FALSE(FrameGetChild(plain, UI_CTLTHUMB_CHILD_CAPTION));
    Turn();
}

} // namespace
