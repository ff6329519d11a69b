// The button control driven by posted input through the frame system: clicks by mouse
// and keys, check boxes and radio groups, colours, hotkeys from decoded labels, blinking
// and measuring.
#include "inputtest.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/text/text.h"
#include "support/death.h"

using namespace ctlinput;

namespace {

const FrameRectF BOX = { 100, 100, 200, 140 };      // the first button
const FramePointF INSIDE = { 150, 120 };

class ButtonTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        m_dialog = Dialog();
    }
    // Buttons side by side from BOX rightward, 110 units apart.
    FrameId Button (uint32_t code, uint32_t styles = 0, const CodedString * label = nullptr) {
        CtlBtnCreateParam param = { label };
        const float dx = 110.0f * (code - 1);
        return Control(m_dialog, CtlBtnProc, styles, code, &param,
            { BOX.x0 + dx, BOX.y0, BOX.x1 + dx, BOX.y1 }, "b");
    }
    static FramePointF At (uint32_t code) {
        return { INSIDE.x + 110.0f * (code - 1), INSIDE.y };
    }
    void ClickOn (uint32_t code) {
        Click(At(code).x, At(code).y);
        Turn();
    }
    // The decoded label of a button appeared (its label is drawn).
    bool Decoded (FrameId button) {
        return TurnUntil([&] { return LayerCount(button, 6) != 0; });
    }
    std::string Clicks () const { return g_log.Of("child"); }

    FrameId m_dialog = 0;
};

TEST_F(ButtonTest, MouseClicks) {
    const FrameId b = Button(1);
    Turn();

    // Press, out (it pops up), back (pushed again), release inside: one click.
    g_log.Clear();
    Press(INSIDE.x, INSIDE.y);
    Move(400, 400, true);
    Turn();
    EXPECT_EQ(0u, CtlGetMsg73(b));
    Move(INSIDE.x, INSIDE.y, true);
    Turn();
    EXPECT_EQ(1u, CtlGetMsg73(b));
    // Message 70 while held does nothing.
    CtlSendMsg70(b);
    Release(INSIDE.x, INSIDE.y);
    Turn();
    EXPECT_EQ(0u, CtlGetMsg73(b));
    EXPECT_EQ("child 1 6 0", Clicks());

    // Released outside: nothing.
    g_log.Clear();
    Press(INSIDE.x, INSIDE.y);
    Move(400, 400, true);
    Release(400, 400);
    Turn();
    EXPECT_EQ("", Clicks());

    // Disabled: pressing, moving back in and message 70 do nothing.
    FrameEnable(b, false);
    Press(INSIDE.x, INSIDE.y);
    Move(INSIDE.x, INSIDE.y, true);
    Release(INSIDE.x, INSIDE.y);
    Turn();
    CtlSendMsg70(b);
    EXPECT_EQ(0u, CtlGetMsg73(b));
    EXPECT_EQ("", Clicks());

    // Pushed and disabled while held: moving back in does not push it again.
    FrameEnable(b, true);
    Press(INSIDE.x, INSIDE.y);
    Turn();
    FrameEnable(b, false);
    Move(400, 400, true);
    Move(INSIDE.x, INSIDE.y, true);
    Release(INSIDE.x, INSIDE.y);
    Turn();
    EXPECT_EQ(0u, CtlGetMsg73(b));
    EXPECT_EQ("", Clicks());
}

TEST_F(ButtonTest, ClickOnPressAndMessages70And15) {
    Button(1, CTLBTN_STYLE_CLICK_ON_DOWN);
    const FrameId plain = Button(2);
    Turn();
    g_log.Clear();
    Press(INSIDE.x, INSIDE.y);
    Turn();
    EXPECT_EQ("child 1 6 0", Clicks());
    Release(INSIDE.x, INSIDE.y);
    Turn();
    EXPECT_EQ("child 1 6 0", Clicks());

    // 70 clicks a button that is not held; 15 clicks with second word 1 and says so.
    g_log.Clear();
    CtlSendMsg70(plain);
    EXPECT_EQ("child 2 6 0", Clicks());
    const uint32_t request[2][2] = { { 0, 0 }, { 0, 1 } };
    for (const auto & words : request) {
        uint32_t answer = 0;
        FrameMsgSend(FrameFromId(plain), FRAME_MSG_CLICK_REQUEST, (void *)words, &answer);
        EXPECT_EQ(words[1], answer);
    }
    EXPECT_EQ("child 2 6 0 | child 2 6 0", Clicks());
}

TEST_F(ButtonTest, CheckBoxesAndRadioGroups) {
    const FrameId box = Button(1, CTLBTN_STYLE_CHECKBOX);
    Turn();
    g_log.Clear();
    ClickOn(1);
    ClickOn(1);
    EXPECT_EQ("child 1 7 0 | child 1 6 0 | child 1 8 0 | child 1 6 0", Clicks());
    g_log.Clear();
    CtlSendMsg71Value(box, 1);
    EXPECT_EQ(1u, CtlGetMsg72(box));
    EXPECT_EQ("", Clicks());

    // Two groups: 2-4 and 5-6.
    const uint32_t radio = CTLBTN_STYLE_RADIO;
    FrameId r[8] = {};
    r[2] = Button(2, radio | CTLBTN_STYLE_GROUP);
    r[3] = Button(3, radio);
    r[4] = Button(4, radio);
    r[5] = Button(5, radio | CTLBTN_STYLE_GROUP);
    r[6] = Button(6, radio);
    Turn();
    auto checked = [&] {
        std::string out;
        for (unsigned i = 2; i <= 6; ++i)
            out += CtlGetMsg72(r[i]) ? '1' : '0';
        return out;
    };
    for (unsigned i : { 2, 4, 5 })
        CtlSendMsg71Value(r[i], 1);
    g_log.Clear();
    ClickOn(3);
    EXPECT_EQ("01010", checked());
    EXPECT_EQ("child 3 7 0 | child 3 6 0", Clicks());
    // Already checked: 6 only.
    g_log.Clear();
    ClickOn(3);
    EXPECT_EQ("child 3 6 0", Clicks());
    // The first of the second group unchecks forward only.
    CtlSendMsg71Value(r[6], 1);
    ClickOn(5);
    EXPECT_EQ("01010", checked());
    ClickOn(6);
    EXPECT_EQ("01001", checked());
}

TEST_F(ButtonTest, KeysByStyle) {
    const struct {
        uint32_t styles;
        UINT     vk;
        bool     clicks;
    } cases[] = {
        { CTLBTN_STYLE_DEFAULT, VK_RETURN, true },
        { CTLBTN_STYLE_DEFAULT, VK_SPACE,  true },
        { CTLBTN_STYLE_KEYS,    VK_RETURN, true },
        { CTLBTN_STYLE_KEYS,    VK_SPACE,  true },
        { CTLBTN_STYLE_ESCAPE,  VK_ESCAPE, true },
        { CTLBTN_STYLE_ESCAPE,  VK_RETURN, false },
        { 0,                    VK_RETURN, false },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE(std::to_string(c.styles) + " key " + std::to_string(c.vk));
        const FrameId b = Button(1, c.styles);
        Turn();
        g_log.Clear();
        Key(c.vk);
        EXPECT_EQ(c.clicks ? "child 1 6 0" : "", Clicks());
        FrameDestroy(b);
    }

}

TEST_F(ButtonTest, AFocusedButtonClicksOnlyOnItsOwnKeys) {
    // The focus receives every key: Tab and the modifier keys around it, letters, its
    // own keys with other modifiers and held keys repeating. Only its registered keys
    // click it.
    const FrameId focused = Button(1, CTL_STYLE_FOCUS_STOP | CTLBTN_STYLE_KEYS);
    CtlBtnSetPlainText(focused, L"_Go");
    Button(2, CTL_STYLE_FOCUS_STOP);
    Turn();
    const struct {
        UINT                        vk;
        std::initializer_list<UINT> modifiers;
        bool                        clicks;
    } cases[] = {
        { VK_TAB,    {},             false },
        { VK_TAB,    { VK_SHIFT },   false },
        { VK_TAB,    { VK_CONTROL }, false },
        { VK_TAB,    { VK_MENU },    false },
        { 'Q',       {},             false },
        { VK_LEFT,   {},             false },
        { VK_RETURN, { VK_CONTROL }, false },
        { 'G',       { VK_SHIFT },   false },
        { VK_RETURN, {},             true },
        { VK_SPACE,  {},             true },
        { 'G',       {},             true },
        { 'G',       { VK_MENU },    true },
    };
    for (const auto & c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.vk) + " with " + std::to_string(c.modifiers.size()) + " modifiers");
        FrameSetFocus(focused);
        g_log.Clear();
        Key(c.vk, c.modifiers);
        EXPECT_EQ(c.clicks ? "child 1 6 0" : "", Clicks());
    }
    FrameSetFocus(focused);
    Key(VK_TAB);
    EXPECT_EQ(2u, FrameGetChildCode(FrameGetFocus()));

    // Enter held down: one click, not one per repeat.
    FrameSetFocus(focused);
    g_log.Clear();
    KeyDown(VK_RETURN);
    for (int i = 0; i < 3; ++i)
        PostMessageW(m_window, WM_KEYDOWN, VK_RETURN, (LPARAM)1 << 30 | (LPARAM)MapVirtualKeyW(VK_RETURN, 0) << 16 | 1);
    KeyUp(VK_RETURN);
    Turn();
    EXPECT_EQ("child 1 6 0", Clicks());
}

TEST_F(ButtonTest, ColoursOfTheDefaultLook) {
    const FrameId b = Button(1);
    CtlBtnSetPlainText(b, L"Go");
    Turn();
    EXPECT_PRED2(SameColor, 0xFF404040u, LayerColor(b, 0));
    EXPECT_PRED2(SameColor, 0xFFDCDCDCu, LayerColor(b, 6));
    Move(INSIDE.x, INSIDE.y, false);
    Turn();
    EXPECT_PRED2(SameColor, 0xFF808080u, LayerColor(b, 0));
    EXPECT_PRED2(SameColor, 0xFFFFFFFFu, LayerColor(b, 6));
    Press(INSIDE.x, INSIDE.y);
    Turn();
    EXPECT_PRED2(SameColor, 0xFF8080FFu, LayerColor(b, 0));
    Release(400, 400);
    FrameEnable(b, false);
    Turn();
    EXPECT_PRED2(SameColor, 0xFF808080u, LayerColor(b, 6));
}

TEST_F(ButtonTest, HotkeysFromDecodedLabels) {
    // Upper-cased letters and digits after the first underscore.
    const struct {
        const wchar_t * label;
        uint32_t        hotkey;
    } labels[] = {
        { L"_Save", 'S' }, { L"Slot _3", '3' }, { L"End_", 0 }, { L"Ok_!", 0 }, { L"_load _More", 'L' },
        { L"x_\u0436", 0x436 }, { L"", 0 },
    };
    for (const auto & c : labels)
        EXPECT_EQ(c.hotkey, CtlBtnGetHotkey(c.label)) << (int)c.label[0];

    // Labels of the string file: the hotkey clicks plain and with Alt.
    const struct {
        TextId text;
        UINT   key;         // 0: no key clicks
    } decoded[] = {
        { TEXT_SAVE, 'S' }, { TEXT_DIGIT, '3' }, { TEXT_END, 0 }, { TEXT_PUNCT, 0 }, { TEXT_TWO, 'L' },
    };
    for (const auto & c : decoded) {
        SCOPED_TRACE(c.text);
        const FrameId b = Button(1, 0, TextFromId(c.text));
        ASSERT_TRUE(Decoded(b));
        g_log.Clear();
        for (UINT vk : { 'S', '3', 'L', 'M', 'E' })
            Key(vk);
        Key(c.key ? c.key : 'S', { VK_MENU });
        EXPECT_EQ(c.key ? "child 1 6 0 | child 1 6 0" : "", Clicks());
        FrameDestroy(b);
    }

    // A label change moves the hotkey; a letter without a key of its own is not registered.
    const FrameId b = Button(1, 0, TextFromId(TEXT_SAVE));
    ASSERT_TRUE(Decoded(b));
    CtlBtnSetPlainText(b, L"_Go");
    g_log.Clear();
    Key('S');
    EXPECT_EQ("", Clicks());
    Key('G');
    EXPECT_EQ("child 1 6 0", Clicks());
    CtlBtnSetPlainText(b, L"_\u0436");
    g_log.Clear();
    Key('G');
    EXPECT_EQ("", Clicks());
}

TEST_F(ButtonTest, LanguageChangesDecodeAgain) {
    const FrameId coded = Button(1, 0, TextFromId(TEXT_DIGIT));
    const FrameId plain = Button(2);
    CtlBtnSetPlainText(plain, L"_Play");
    ASSERT_TRUE(Decoded(coded));
    SetLanguage(1);
    ASSERT_TRUE(TurnUntil([&] { return g_log.Of("text 1").find("Platz _4") != std::string::npos; }));
    g_log.Clear();
    Key('3');
    Key('4');
    Key('P');
    EXPECT_EQ("child 1 6 0 | child 2 6 0", Clicks());
    SetLanguage(0);
    ASSERT_TRUE(TurnUntil([&] { return g_log.Of("text 1").find("Slot _3") != std::string::npos; }));
}

TEST_F(ButtonTest, BlinkingHidesTheLabel) {
    const FrameId b = Button(1);
    CtlBtnSetPlainText(b, L"Go");
    Turn();
    g_log.Clear();
    const float period = 0.1f;
    CtlSendMsg77Value(b, (uintptr_t)&period);
    Turn();
    EXPECT_EQ("text 1 'Go' 0,0,100,40 f5 d2 v1", g_log.Of("text"));
    EXPECT_EQ(0u, LayerCount(b, 6));
    ASSERT_TRUE(TurnUntil([&] { return LayerCount(b, 6) != 0; }));
    ASSERT_TRUE(TurnUntil([&] { return LayerCount(b, 6) == 0; }));
    ASSERT_TRUE(TurnUntil([&] { return LayerCount(b, 6) != 0; }));
    // Stopped while the label shows, it stays shown.
    CtlSendMsg77Value(b, 0);
    Turns(20);
    EXPECT_NE(0u, LayerCount(b, 6));
    // Stopped while hidden, it shows again.
    CtlSendMsg77Value(b, (uintptr_t)&period);
    Turn();
    EXPECT_EQ(0u, LayerCount(b, 6));
    CtlSendMsg77Value(b, 0);
    Turn();
    EXPECT_NE(0u, LayerCount(b, 6));

    // A new period while blinking counts from the next expiry: the running one ends as set.
    const float slow = 10;
    CtlSendMsg77Value(b, (uintptr_t)&period);
    CtlSendMsg77Value(b, (uintptr_t)&slow);
    Turns(10);                  // 160 ms of game time
    EXPECT_NE(0u, LayerCount(b, 6));
    Turns(20);
    EXPECT_NE(0u, LayerCount(b, 6));
}

TEST_F(ButtonTest, MeasureAndBoxes) {
    const FrameId wide = Button(1, CTLBTN_STYLE_WIDTH_6);
    CtlBtnSetPlainText(wide, L"Go");
    FrameSizeF size;
    FrameMeasure(wide, &size, { 0, 0 });
    EXPECT_GE(size.w, 6 * (size.h - 8) + 8);       // the content, without the insets of 4

    // A check box asks its skin for the box and puts the label after it.
    g_skin = { 10, 12, 3 };
    const FrameId box = Button(2, CTLBTN_STYLE_CHECKBOX);
    CtlBtnSetPlainText(box, L"Go");
    g_log.Clear();
    Turn();
    EXPECT_EQ("req 2 1 L4 0,15,12,25", g_log.Of("req 2 1"));
    EXPECT_EQ("text 2 'Go' 15,0,100,40 f4 d2 v0", g_log.Of("text 2"));
    FrameSizeF boxed, plain;
    FrameMeasure(box, &boxed, { 0, 0 });
    const FrameId unboxed = Button(3);
    CtlBtnSetPlainText(unboxed, L"Go");
    FrameMeasure(unboxed, &plain, { 0, 0 });
    EXPECT_FLOAT_EQ(plain.w + 15, boxed.w);
}

TEST_F(ButtonTest, MissingAnswerPointersAssert) {
    const FrameId b = Button(1);
    EXPECT_EXIT(FrameSendMsg(b, CTLBTN_MSG_IS_CHECKED, nullptr, nullptr), ::testing::ExitedWithCode(1),
        death::Prints("Assertion failed: checked"));
}

TEST_F(ButtonTest, APlainLabelOutlivesAnEarlierDecode) {
    // A plain label set while the coded one is still decoding stays, with its hotkey.
    const FrameId b = Button(1, 0, TextFromId(TEXT_SAVE));
    CtlBtnSetPlainText(b, L"_Go");
    const FrameId later = Button(2, 0, TextFromId(TEXT_DIGIT));
    ASSERT_TRUE(Decoded(later));
    Turns(2);
    g_log.Clear();
    FrameInvalidateContent(b);
    Key('S');
    EXPECT_EQ("", Clicks());
    Key('G');
    EXPECT_EQ("child 1 6 0", Clicks());
    EXPECT_EQ("text 1 '_Go' 0,0,100,40 f5 d2 v0", g_log.Of("text 1"));
}

} // namespace
