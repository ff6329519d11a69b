// The character action menu: the mask's actions, labels naming the character (a long
// name cut to 19 characters), a press that drags onto an entry and releases there, a
// release over no entry, a click on an entry, and masks that offer nothing.
#include <gtest/gtest.h>
#include "gmctltest.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlstatic.h"
#include "support/loglines.h"
#include "vd/ui/game/controls/gmcharaction.h"

namespace gmcharactiontest {

using namespace gmctltest;

const uint32_t BUTTON_CODE = 0x7200;
const uint32_t MASK        = 0x2D;          // actions 0, 2, 3 and 5

class GmViewUiCharActionTest : public GmViewUiControlTest {
protected:
    FrameId Button (uint32_t mask, const wchar_t name[]) {
        const GmCharActionParam param = { mask, name };
        const FrameId button = FrameCreate(m_parent, 0, BUTTON_CODE, GmCharActionProc, (void *)&param, nullptr);
        FrameSetRect(button, { 300, 500 }, { 40, 24 });
        Turn();
        return button;
    }
    static FrameId List (FrameId button) {
        return FrameGetChild(button, GM_CHAR_ACTION_CHILD_LIST);
    }
    static std::vector<uint32_t> Actions (FrameId list) {
        std::vector<uint32_t> actions;
        FrameId frame = 0;
        uint32_t action = 0;
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_FIRST, 0, &frame, &action);
        while (frame) {
            actions.push_back(action);
            CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, action, &frame, &action);
        }
        return actions;
    }
    static std::wstring Label (FrameId list, uint32_t action) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(CtlFrameListGetItemFrameId(list, action), 0), &coded);
        return coded.Ptr();
    }
};

TEST_F(GmViewUiCharActionTest, EntriesNameTheCharacterAndAPressDragReleaseChooses) {
    CLogLines log;
    const FrameId button = Button(MASK, L"Abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(log.Saw(L"cut to 19"));
    const FramePointF press = Centre(button);
    Press(press);
    const FrameId list = List(button);
    ASSERT_TRUE(list);
    Turn();
    EXPECT_EQ((std::vector<uint32_t> { 0, 2, 3, 5 }), Actions(list));
    for (uint32_t action : { 0u, 2u, 3u, 5u })
        EXPECT_EQ(std::wstring(GmCharActionLabel(action, L"Abcdefghijklmnopqrs")), Label(list, action)) << action;
    // Directly below the button's client area, left edges aligned.
    const FrameRectF listRect = RootRect(list);
    FramePointF client;
    FrameMapPointBetween(&client, button, { 0, 0 }, 0);
    EXPECT_FLOAT_EQ(client.y, listRect.y1);
    EXPECT_FLOAT_EQ(client.x, listRect.x0);

    // Dragged onto action 3 and let go there: chosen.
    const FramePointF onThree = Centre(CtlFrameListGetItemFrameId(list, 3));
    MoveTo({ press.x, press.y - 2 }, 1);     // within the dead zone: nothing highlighted yet
    MoveTo(onThree, 1);
    Release(onThree);
    EXPECT_EQ(std::vector<uintptr_t> { 3 }, Heard(GM_CHAR_ACTION_NOTIFY_CHOSE));

    // Released beside the list: nothing chosen, the list stays.
    s_notified.clear();
    if (!List(button))
        Press(press);
    else {
        Press(press);       // closes
        Release(press);
        Press(press);       // opens again
    }
    ASSERT_TRUE(List(button));
    Turn();
    const FramePointF beside = { RootRect(List(button)).x1 + 20, Centre(List(button)).y };
    MoveTo(beside, 1);
    Release(beside);
    EXPECT_TRUE(Heard(GM_CHAR_ACTION_NOTIFY_CHOSE).empty());
    EXPECT_TRUE(List(button));

    // A click on an entry, without a drag from the button, chooses it and closes the list.
    const FramePointF onFive = Centre(CtlFrameListGetItemFrameId(List(button), 5));
    Press(onFive);
    Release(onFive);
    EXPECT_EQ(std::vector<uintptr_t> { 5 }, Heard(GM_CHAR_ACTION_NOTIFY_CHOSE));
    Turn();
    EXPECT_FALSE(List(button));
    FrameDestroy(button);
}

// No action of 0..5 in the mask: a press opens nothing (a mask of 0 leaves the button
// disabled too).
TEST_F(GmViewUiCharActionTest, AMaskWithoutActionsOpensNothing) {
    for (uint32_t mask : { 0u, 0xC0u }) {
        const FrameId button = Button(mask, L"Name");
        EXPECT_EQ(mask == 0, !FrameIsEnabled(button)) << mask;
        Press(Centre(button));
        Release(Centre(button));
        EXPECT_FALSE(List(button)) << mask;
        FrameDestroy(button);
        Turn();
    }
    EXPECT_TRUE(Heard(GM_CHAR_ACTION_NOTIFY_CHOSE).empty());
}

} // namespace gmcharactiontest
