// The message dialog: button sets and their layout order, results that close the
// dialog (or not), the check box, links of its text, the skin classes and the icons.
#include <windows.h>
#include <cstdio>
#include "inputtest.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtex.h"
#include "engine/text/text.h"

using namespace ctlinput;

namespace {

// Read by ParentProc during a notification, so a test sets it before it causes the result.
bool s_destroyOnResult;

// Logs "n <id> <value1>" for the dialog's notifications; destroys it on a result when asked.
uint32_t ParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        // Lower notification ids are not logged, so the expected strings hold the dialog's own
        // results only.
        if (notify.notifyId >= FRAME_NOTIFY_EX) {
            g_log.lines.push_back("n " + std::to_string(notify.notifyId) + " " + std::to_string(notify.value1));
            // The check box's notification is not a result and leaves the dialog alone. For the
            // others the dialog is destroyed inside its own notification, before the call returns
            // to it.
            if (s_destroyOnResult && notify.notifyId != DLG_MSG_NOTIFY_CHECK)
                FrameDestroy(notify.childId);
        }
    }
    // The frame destroyed above is the child, so the parent in hdr is still there for the default
    // procedure.
    return FrameDefProc(hdr, data, result);
}

// Skin classes named by the dialog's message 70: each logs its creation.
uint32_t ButtonSkinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        g_log.lines.push_back("skin " + std::to_string(FrameGetChildCode(hdr.frameId)));
    return FrameDefProc(hdr, data, result);
}

// A dialog class layered over DlgMsgProc: it names that as its base and answers the classes
// message itself, and the rest reaches the real dialog through FrameDefProc. Both entries of the
// answer are the same procedure, so one log shows the children of either kind in the order they
// are created.
uint32_t DialogSkinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = DlgMsgProc;
        return 0;
    }
    if (hdr.msgId == DLG_MSG_MSG_CLASSES) {
        *(DlgMsgClasses *)result = { ButtonSkinProc, ButtonSkinProc };
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class DlgMsgTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        // The flag is static and would carry over from a test that stopped before resetting it.
        s_destroyOnResult = false;
        m_parent = FrameCreate(0, 0, 0, ParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 1000, 800 });
    }
    FrameId Make (uint32_t styles, const wchar_t * codedText = nullptr) {
        // The create parameter is an array of one coded string; a null entry makes a dialog
        // without a text.
        const wchar_t * param[1] = { codedText };
        const FrameId dialog = FrameCreate(m_parent, styles, 1, DlgMsgProc, param, nullptr);
        // Position, then size: the dialog is 500 wide and 300 high, the numbers the layout test
        // computes from.
        FrameSetRect(dialog, { 100, 100 }, { 500, 300 });
        return dialog;
    }
    // The button codes in creation order, "code:styles" (hex).
    static std::string Buttons (FrameId dialog) {
        std::string out;
        for (FrameId child = FrameGetRelative(dialog, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(dialog, FRAME_REL_CHILD_NEXT, child)) {
            const uint32_t code = FrameGetChildCode(child);
            // Codes 0 and 1 are left out. The check box is not, and shows up as code 3.
            if (code < 2)
                continue;
            char text[32];
            // The mask of all ones asks for every style bit, so an expected string pins the
            // child's complete styles.
            snprintf(text, sizeof(text), "%s%u:%x", out.empty() ? "" : " ", code, FrameTestStyles(child, ~0u));
            out += text;
        }
        return out;
    }
    // Models in all content layers.
    static unsigned Models (FrameId frameId) {
        unsigned models = 0;
        for (unsigned layer = 0; layer < 10; ++layer)
            models += LayerCount(frameId, layer);
        return models;
    }
    // The left edge within the parent, not on the screen: a button at the right end of the 500
    // wide dialog gives 380 although the dialog itself lies at 100.
    static float Left (FrameId frameId) {
        FramePointF position;
        FrameGetRects(frameId, &position, nullptr, nullptr, nullptr);
        return position.x;
    }

    FrameId m_parent = 0;
};

// The styles differ by a button's place in the row: 0x4000 marks one end and 0x2000 the other. So
// 224300 and 222300 are the two ends, 220300 is one between them, and a single button has both
// bits, 226300. BUTTON6 alone yields the same lone button 2 as no style at all.
TEST_F(DlgMsgTest, ButtonSetsByStyle) {
    struct Case {
        uint32_t     styles;
        const char * buttons;
    } cases[] = {
        { 0, "2:226300" },
        { DLG_MSG_STYLE_BUTTON5, "5:226300" },
        { DLG_MSG_STYLE_BUTTON5 | DLG_MSG_STYLE_BUTTON2, "5:224300 2:222300" },
        { DLG_MSG_STYLE_BUTTON6 | DLG_MSG_STYLE_BUTTON4, "6:224300 4:222300" },
        { DLG_MSG_STYLE_BUTTON6 | DLG_MSG_STYLE_BUTTON4 | DLG_MSG_STYLE_BUTTON2, "6:224300 4:220300 2:222300" },
        { DLG_MSG_STYLE_BUTTON6, "2:226300" },
        { DLG_MSG_STYLE_BTN_CHECK, "2:226300 3:8300" },
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.styles);
        const FrameId dialog = Make(c.styles);
        EXPECT_EQ(c.buttons, Buttons(dialog));
        EXPECT_EQ(0u, FrameGetChild(dialog, DLG_MSG_CHILD_ICON));
        EXPECT_TRUE(FrameGetChild(dialog, DLG_MSG_CHILD_TEXT));
        FrameDestroy(dialog);
    }
}

TEST_F(DlgMsgTest, LayoutPlacesButtonsFromTheRightInOrder2546) {
    const FrameId dialog = Make(DLG_MSG_STYLE_BUTTON6 | DLG_MSG_STYLE_BUTTON4 | DLG_MSG_STYLE_BUTTON2
        | DLG_MSG_STYLE_BTN_CHECK | DLG_MSG_STYLE_ICON1);
    // Positions are valid only after a turn has laid the dialog out.
    Turn();
    const FrameId b2 = FrameGetChild(dialog, 2), b4 = FrameGetChild(dialog, 4), b6 = FrameGetChild(dialog, 6);
    FrameSizeF size;
    FrameGetRects(b2, nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(120, size.w);             // the minimum width
    // The buttons touch, 120 each from the right edge: 500 - 120 = 380, then 260, then 140.
    EXPECT_EQ(380, Left(b2));
    EXPECT_EQ(260, Left(b4));
    EXPECT_EQ(140, Left(b6));
    // The icon at the upper left, 56 square; the check box above the buttons at the left.
    const FrameId icon = FrameGetChild(dialog, DLG_MSG_CHILD_ICON);
    FramePointF position;
    FrameGetRects(icon, &position, &size, nullptr, nullptr);
    EXPECT_EQ(0, position.x);
    // y grows upwards, so the upper edge is at 300 and an icon 56 high starts at 244.
    EXPECT_EQ(300 - 56, position.y);
    EXPECT_EQ(56, size.w);
    FrameSizeF button;
    FrameGetRects(b2, nullptr, &button, nullptr, nullptr);
    FrameGetRects(FrameGetChild(dialog, DLG_MSG_CHILD_CHECK), &position, nullptr, nullptr, nullptr);
    // The icon's 56 and a gap of 10. The same gap separates the check box from the buttons below
    // it.
    EXPECT_EQ(66, position.x);
    EXPECT_EQ(button.h + 10, position.y);

    // Measured: at least 330 x 130; a wide one offers the text more room.
    FrameSizeF measured;
    const FrameId plain = Make(0);
    FrameMeasure(plain, &measured, { 0, 0 });
    EXPECT_EQ(330, measured.w);
    EXPECT_EQ(130, measured.h);
}

// A dialog of the size it measures, three buttons wide with an icon: the buttons' row
// leaves the icon and the text the whole width above it, the text right of the icon and
// on one line when it fits the 360 units a dialog offers.
TEST_F(DlgMsgTest, TheButtonRowLeavesTheTextTheWholeWidthAboveIt) {
    const wchar_t * coded = TextEncode(TEXT_LITERAL, TEXT_PARAM_STR_FIRST, L"The connection to the server was lost.", 0);
    const wchar_t * param[1] = { coded };
    const FrameId dialog = FrameCreate(m_parent, DLG_MSG_STYLE_BUTTON6 | DLG_MSG_STYLE_BUTTON4 | DLG_MSG_STYLE_BUTTON2
        | DLG_MSG_STYLE_ICON1, 1, DlgMsgProc, param, nullptr);
    const FrameId view = FrameGetChild(dialog, DLG_MSG_CHILD_TEXT);
    TArray<FrameDrawnText> texts;
    // The text decodes over several turns and the measured size may change with it, so each pass
    // measures and sizes the dialog again until a text is drawn.
    ASSERT_TRUE(TurnUntil([&] {
        FrameSizeF measured;
        FrameMeasure(dialog, &measured, { 0, 0 });
        FrameSetRect(dialog, { 100, 100 }, measured);
        FrameGetDrawnTexts(&texts);
        return texts.Count() > 0;
    }));
    // The last pass set the rectangle again; one more turn lays the children out in it before they
    // are read.
    Turn();
    FramePointF at;
    FrameSizeF size;
    FrameGetRects(view, &at, &size, nullptr, nullptr);
    EXPECT_EQ(66, at.x) << "right of the icon and its gap";
    EXPECT_EQ(FrameGetTextHeight(view), size.h) << "one line";
    FrameGetRects(dialog, nullptr, &size, nullptr, nullptr);
    // Three buttons of the minimum width: 3 * 120 = 360, above the minimum of 330.
    EXPECT_EQ(360, size.w) << "as wide as the buttons' row";
    FrameDestroy(dialog);
}

TEST_F(DlgMsgTest, OneButtonRaises7AndCloses) {
    const FrameId dialog = Make(0, TextFromId(TEXT_HELLO));
    FrameSendMsg(dialog, DLG_MSG_MSG_LABEL2, (void *)TextFromId(TEXT_SAVE), nullptr);
    FrameSendMsg(dialog, DLG_MSG_MSG_LABEL5, (void *)TextFromId(TEXT_SAVE), nullptr);    // absent: nothing
    Turn();
    const FramePointF centre = Centre(FrameGetChild(dialog, 2));
    Click(centre.x, centre.y);
    Turn();
    // Button 2 raises 7 with value 0. The single entry also shows that closing adds no second
    // result.
    EXPECT_EQ("n 7 0", g_log.Joined());
    EXPECT_FALSE(FrameIsValid(dialog));

    // Escape clicks the single button too; kept open, it stays.
    const FrameId kept = Make(DLG_MSG_STYLE_KEEP_OPEN);
    Turn();
    // Drops the first dialog's entry, so that the same string below can only come from the Escape
    // key.
    g_log.Clear();
    Key(VK_ESCAPE);
    Turn();
    EXPECT_EQ("n 7 0", g_log.Joined());
    EXPECT_TRUE(FrameIsValid(kept));
}

TEST_F(DlgMsgTest, UntouchedOnceItsParentDestroyedIt) {
    // The parent destroys the dialog while its click is still being handled, so the dialog must
    // not touch its frame once the notification returns.
    s_destroyOnResult = true;
    const FrameId dialog = Make(DLG_MSG_STYLE_BUTTON6 | DLG_MSG_STYLE_BUTTON4);
    Turn();
    const FramePointF centre = Centre(FrameGetChild(dialog, 4));
    Click(centre.x, centre.y);
    Turn();
    // A second turn gives anything the dialog had left pending the chance to run on the dead
    // frame.
    Turn();
    // Button 4 raises 9, and only once although the dialog was destroyed on the way.
    EXPECT_EQ("n 9 0", g_log.Joined());
    EXPECT_FALSE(FrameIsValid(dialog));

    // A link of the text: 6 with its value, then closed.
    s_destroyOnResult = false;
    g_log.Clear();
    const FrameId linked = Make(0);
    // Sent in the name of the text child, so no link has to be drawn and clicked. There is no turn
    // afterwards: the result and the closing happen within the call.
    FrameNotifyParent(FrameGetChild(linked, DLG_MSG_CHILD_TEXT), CTL_TEXTML_NOTIFY_CLICKED, 42, 0);
    EXPECT_EQ("n 6 42", g_log.Joined());
    EXPECT_FALSE(FrameIsValid(linked));
}

TEST_F(DlgMsgTest, CheckBoxAndSkins) {
    const FrameId dialog = FrameCreate(m_parent, DLG_MSG_STYLE_BTN_CHECK | DLG_MSG_STYLE_BUTTON5 | DLG_MSG_STYLE_BUTTON2,
        1, DialogSkinProc, nullptr, nullptr);
    FrameSetRect(dialog, { 100, 100 }, { 500, 300 });
    // Children 2, 3 and 5 are created before child 1, and each of them takes its class from the
    // dialog's answer.
    EXPECT_EQ("skin 2 | skin 3 | skin 5 | skin 1", g_log.Joined());
    FrameSendMsg(dialog, DLG_MSG_MSG_SET_CHECK, (void *)1, nullptr);
    EXPECT_EQ(1u, CtlGetMsg71(dialog));
    Turn();
    g_log.Clear();
    const FramePointF centre = Centre(FrameGetChild(dialog, DLG_MSG_CHILD_CHECK));
    Click(centre.x, centre.y);
    Turn();
    Click(centre.x, centre.y);
    Turn();
    // The value is the new state: set to 1 by the message, the first click clears it and the
    // second sets it again. Neither closes the dialog.
    EXPECT_EQ("n 8 0 | n 8 1", g_log.Joined());
    EXPECT_TRUE(FrameIsValid(dialog));
}

TEST_F(DlgMsgTest, IconImageOnlyWithAnImageList) {
    const FrameId bare = Make(DLG_MSG_STYLE_ICON0);
    Turn();
    // The icon child exists but draws nothing. This has to come before the image list is set,
    // because the list is given to all dialogs and not to one.
    EXPECT_EQ(0u, Models(FrameGetChild(bare, DLG_MSG_CHILD_ICON)));

    HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, { 16, 16 }, 3);
    // Images draw once their pages have texels.
    uint32_t texels[16] = {};
    // One texel for each place of the 4 x 4 source texture below.
    void * bits[1] = { texels };
    HGrTexture source = GrTextureCreate(bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, GR_TEXTURE_BLIT_SOURCE);
    for (int i = 0; i < 3; ++i)
        FrameImageListBlit(list, FrameImageListAllocImage(list), { 0, 0 }, source, { 0, 0, 4, 4 }, 0, 0);
    // The blits are done, so the source is no longer needed when the icon draws.
    GrTextureDestroy(source);
    DlgMsgSetImageList(list);
    FrameImageListDestroy(list);        // the dialogs keep their own handle
    const FrameId icon = Make(DLG_MSG_STYLE_ICON2);
    Turn();
    EXPECT_EQ(1u, Models(FrameGetChild(icon, DLG_MSG_CHILD_ICON)));
}

} // namespace
