// The name entry control through the game library's real name rules: the modes a
// territory offers, the rule lines each mode shows, the marks sent to the edit box, the
// summary and the owner's messages.
#include "uitest.h"
#include <cstring>
#include <string>
#include <vector>
#include "engine/controls/controls.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "net/gamelib/gamelib.h"
#include "vd/net/cli/gclocal.h"
#include "vd/ui/uinamecreator.h"

using namespace uitest;

namespace {

// The marks of the latest message, one entry per character, replaced each time and not appended.
// They are globals because the frame procedures below are plain functions with no pointer to the
// fixture.
std::vector<uint32_t> s_marks;
// Counts the messages themselves, so a test can tell an empty set of marks from no message at all.
unsigned s_markMsgs;
unsigned s_changes;

// On top of the edit box: the marks it is sent.
uint32_t MarkSpy (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == CTL_EDIT_MSG_SET_ATTRIBUTES) {
        const CtlEditAttributes & marks = *(const CtlEditAttributes *)data;
        // Copied out here so that a test can read the marks after the message has returned.
        s_marks.assign(marks.attributes, marks.attributes + marks.count);
        ++s_markMsgs;
    }
    // Passed on after recording, so the spy watches the marks without swallowing them.
    return FrameDefProc(hdr, data, result);
}

// Stands in for the screen that owns the control and counts its change notifications; everything
// else gets the default handling.
uint32_t NameOwner (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && ((const FrameNotifyMsg *)data)->notifyId == UI_NAME_CREATOR_NOTIFY_CHANGED)
        ++s_changes;
    return FrameDefProc(hdr, data, result);
}

class UiNameCreatorTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_marks.clear();
        // These outlive a test, so without the reset one test's counts would run into the next.
        s_markMsgs = s_changes = 0;
        m_owner = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 940, NameOwner, nullptr, nullptr);
    }
    void TearDown () override {
        // The account is global too: a territory left set would change the modes offered to a
        // later test.
        g_netCliAccount.accountTerritory = 0;
        UiTest::TearDown();
    }
    // The territory goes in before the control is created, so that the control starts out under
    // it. The name type travels as the creation parameter, an integer cast to a pointer.
    FrameId Create (unsigned territory, uint32_t type) {
        g_netCliAccount.accountTerritory = territory;
        m_control = FrameCreate(m_owner, 0, 0, UiNameCreatorProc, (void *)(uintptr_t)type, nullptr);
        // The spy is added once the edit box exists, so marks sent during creation are not
        // recorded and the first Type in a test gives message number one.
        FrameAddClass(Child(UI_NAME_CREATOR_CHILD_EDIT), MarkSpy, 0);
        FrameSetRect(m_control, { 10, 10 }, { 400, 500 });
        Turn();
        return m_control;
    }
    FrameId Child (uint32_t code) const { return FrameGetChild(m_control, code); }
    // Setting the text does not run the check by itself, so the change notification is sent by
    // hand, as if the user had typed.
    void Type (const wchar_t text[]) {
        const FrameId edit = Child(UI_NAME_CREATOR_CHILD_EDIT);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // The index is the row in the list, not the mode number: in territory 5, which offers modes 0
    // and 2, row 1 is mode 2. The selection is made before the notification, so the list already
    // holds the new row when the control hears of it.
    void ChooseMode (uint32_t index) {
        const FrameId modes = Child(UI_NAME_CREATOR_CHILD_MODES);
        FrameSendMsg(modes, CTL_DROPLIST_MSG_SELECT, (void *)(uintptr_t)index, nullptr);
        FrameNotifyParent(modes, CTL_DROPLIST_NOTIFY_CHOSEN, index, 0);
        Turn();
    }
    // The rule checks of the shown lines, in sibling order.
    std::vector<uint32_t> ShownRules () const {
        std::vector<uint32_t> rules;
        for (FrameId child = FrameGetRelative(m_control, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelative(m_control, FRAME_REL_CHILD_NEXT, child)) {
            const uint32_t code = FrameGetChildCode(child);
            // Keeps the rule lines only: the lower bound also stops the unsigned subtraction below
            // from wrapping. Lines of another mode may still exist while hidden, hence the
            // visibility test. The result is in sibling order, so 4 may come before 2.
            if (code >= UI_NAME_CREATOR_CHILD_RULES && code < CHILD_RULES_CHECK_TERM && FrameIsShown(child))
                rules.push_back(code - UI_NAME_CREATOR_CHILD_RULES);
        }
        return rules;
    }
    // Returns the coded text, not the decoded one, so it can be compared with what Rule builds
    // whatever strings are loaded. The line for this rule must already have been created.
    std::wstring RuleText (uint32_t rulesCheck) const {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(Child(UI_NAME_CREATOR_CHILD_RULES + rulesCheck), UI_NAME_RULE_CHILD_TEXT),
            &coded);
        return coded.Ptr();
    }
    uint32_t RuleImage (uint32_t rulesCheck) const {
        uint32_t image = 0;
        CtlImageListGetImage(FrameGetChild(Child(UI_NAME_CREATOR_CHILD_RULES + rulesCheck), UI_NAME_RULE_CHILD_MARK),
            nullptr, &image);
        return image;
    }
    std::wstring Summary () const {
        TArray<wchar_t> coded;
        FrameSendMsg(Child(UI_NAME_CREATOR_CHILD_SUMMARY), CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? coded.Ptr() : L"";
    }
    uint32_t Valid () const {
        // Neither 0 nor 1, so a message that goes unanswered fails both expectations.
        uint32_t valid = 7;
        FrameSendMsg(m_control, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        return valid;
    }
    // Positions count upwards from the bottom, so the top edge is y plus height and a larger value
    // is higher up. A child at y 470 and 30 high in a control 500 high gives 500, flush with the
    // control's top.
    float Top (FrameId child) const {
        FramePointF position;
        FrameSizeF size;
        FrameGetRects(child, &position, &size, nullptr, nullptr);
        return position.y + size.h;
    }

    FrameId m_owner = 0;
    FrameId m_control = 0;
};

std::wstring Rule (TextId id, unsigned number) {
    return TextEncode(id, TEXT_PARAM_NUM_FIRST, number, 0);
}

TEST_F(UiNameCreatorTest, ASingleModeHidesTheListAndStartsWithTheEditBox) {
    Create(0, UI_NAME_CREATOR_CHARACTER);      // English alone
    EXPECT_FALSE(FrameIsShown(Child(UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_FALSE(FrameIsShown(Child(UI_NAME_CREATOR_CHILD_LABEL)));
    FrameSizeF size;
    FrameGetRects(m_control, nullptr, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.h, Top(Child(UI_NAME_CREATOR_CHILD_EDIT)));
    EXPECT_TRUE(FrameIsShown(Child(UI_NAME_CREATOR_CHILD_HINT))) << "mode 2 has a hint";
    EXPECT_EQ((std::vector<uint32_t>{ 0, 1, 4, 2 }), ShownRules());
    EXPECT_EQ(Rule(1180, 19), RuleText(0)) << "an empty name is not too long: the maximum of mode 2";
    EXPECT_EQ(Rule(1181, 3), RuleText(1)) << "an empty name is short";
    EXPECT_EQ(UI_NAME_RULE_IMAGE_FAILED, RuleImage(1));
    EXPECT_EQ(0u, Valid());
    EXPECT_FLOAT_EQ(size.h, Top(Child(UI_NAME_CREATOR_CHILD_EDIT)));
}

TEST_F(UiNameCreatorTest, ModesChangeTheHintAndTheRuleLines) {
    Create(5, UI_NAME_CREATOR_CHARACTER);      // modes 0 and 2
    EXPECT_TRUE(FrameIsShown(Child(UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_FALSE(FrameIsShown(Child(UI_NAME_CREATOR_CHILD_HINT))) << "mode 0 has no hint";
    EXPECT_EQ((std::vector<uint32_t>{ 0, 1, 3, 5, 2 }), ShownRules());
    EXPECT_FALSE(Child(UI_NAME_CREATOR_CHILD_RULES + 4));
    EXPECT_EQ(Rule(18430, 4294967295u), RuleText(3));
    // Both values are taken in mode 0, to compare with the layout and the frame found after the
    // mode change.
    const float summaryTop = Top(Child(UI_NAME_CREATOR_CHILD_SUMMARY));
    const FrameId lineThree = Child(UI_NAME_CREATOR_CHILD_RULES + 3);

    ChooseMode(1);
    EXPECT_EQ(1u, s_changes);
    const FrameId hint = Child(UI_NAME_CREATOR_CHILD_HINT);
    EXPECT_TRUE(FrameIsShown(hint));
    TArray<wchar_t> coded;
    CtlTextGetCodedText(hint, &coded);
    EXPECT_EQ(std::wstring(TextFromId(1176)), coded.Ptr());
    EXPECT_LT(Top(hint), summaryTop) << "laid out again with the hint below the summary";
    EXPECT_EQ((std::vector<uint32_t>{ 0, 1, 4, 2 }), ShownRules());
    EXPECT_EQ(lineThree, Child(UI_NAME_CREATOR_CHILD_RULES + 3)) << "hidden, not destroyed";
    EXPECT_EQ(Rule(1198, 4294967295u), RuleText(2)) << "mode 2's characters, passed";

    // Back to mode 0: the lines come back in row order, line 4 only hidden.
    ChooseMode(0);
    EXPECT_EQ((std::vector<uint32_t>{ 0, 1, 3, 5, 2 }), ShownRules());
    EXPECT_TRUE(Child(UI_NAME_CREATOR_CHILD_RULES + 4));
    EXPECT_FALSE(FrameIsShown(hint));
}

TEST_F(UiNameCreatorTest, MarksSummaryAndValidity) {
    Create(0, UI_NAME_CREATOR_CHARACTER);
    Type(L"");
    // The count matters here: the marks were already empty after SetUp, so their emptiness alone
    // would not show that a message came.
    EXPECT_EQ(1u, s_markMsgs);
    EXPECT_TRUE(s_marks.empty()) << "no characters, nothing marked";
    EXPECT_EQ(UI_NAME_RULE_IMAGE_FAILED, RuleImage(1));
    EXPECT_EQ(0u, Valid());

    Type(L"Ada Lovelace");
    EXPECT_EQ(std::vector<uint32_t>(12, 0), s_marks);
    EXPECT_EQ(1u, Valid());
    for (uint32_t rule : { 0u, 1u, 4u, 2u })
        EXPECT_EQ(UI_NAME_RULE_IMAGE_PASSED, RuleImage(rule)) << rule;
    EXPECT_EQ(Rule(1180, 19), RuleText(0));
    // The 7 is what the maximum of 19 leaves after the 12 characters typed, the space included.
    EXPECT_EQ(std::wstring(TextEncode(1171, TEXT_PARAM_NUM_FIRST, 7u, 0)), Summary());

    Type(L"Ada L0velace");
    std::vector<uint32_t> digit(12, 0);
    // Counting from 0, A, d, a, the space and L take 0 to 4, so the digit is at 5.
    digit[5] = 1;
    EXPECT_EQ(digit, s_marks);
    EXPECT_EQ(UI_NAME_RULE_IMAGE_FAILED, RuleImage(2));
    EXPECT_EQ(0u, Valid());

    // 25 characters against the maximum of 19: too long, the excess marked; a name
    // longer than the 33 checked characters is marked to its end.
    Type(L"Abcdefghij Klmnopqrstuvwx");
    // Stops the test on a wrong size, because the iterators below reach 19 entries in. The 25
    // characters leave 25 - 19 = 6 marked at the end.
    ASSERT_EQ(25u, s_marks.size());
    EXPECT_EQ(std::vector<uint32_t>(s_marks.begin() + 19, s_marks.end()), std::vector<uint32_t>(6, 1));
    EXPECT_EQ(std::vector<uint32_t>(s_marks.begin(), s_marks.begin() + 19), std::vector<uint32_t>(19, 0));
    EXPECT_EQ(std::wstring(TextFromId(1173)), Summary());
    EXPECT_EQ(UI_NAME_RULE_IMAGE_FAILED, RuleImage(0));
    const std::wstring longName(60, L'a');
    Type(longName.c_str());
    uint32_t length = 0;
    // The length is asked of the control, so the comparison does not assume that the edit box kept
    // all 60 letters.
    FrameSendMsg(m_control, UI_NAME_CREATOR_MSG_GET_LENGTH, nullptr, &length);
    ASSERT_EQ(s_marks.size(), (size_t)length);
    EXPECT_EQ(1u, s_marks.back());

    // 72 answers the last validation: a text set without a notification is not checked.
    Type(L"Ada Lovelace");
    ASSERT_EQ(1u, Valid());
    CtlEditSetText(Child(UI_NAME_CREATOR_CHILD_EDIT), L"x");
    EXPECT_EQ(1u, Valid());
    wchar_t name[4];
    // The buffer's capacity in characters goes in as the parameter and the buffer itself as the
    // result.
    FrameSendMsg(m_control, UI_NAME_CREATOR_MSG_GET_NAME, (void *)(uintptr_t)ARRSIZE(name), name);
    EXPECT_STREQ(L"X", name) << "the edit box capitalises";
}

TEST_F(UiNameCreatorTest, GuildTagsShowNoHintAndTheirOwnTexts) {
    Create(1, UI_NAME_CREATOR_TAG);            // tags: mode 4 alone
    EXPECT_TRUE(FrameTestStyles(Child(UI_NAME_CREATOR_CHILD_EDIT), 0x922300));
    EXPECT_FALSE(FrameTestStyles(Child(UI_NAME_CREATOR_CHILD_EDIT), 0xC000));
    EXPECT_FALSE(FrameIsShown(Child(UI_NAME_CREATOR_CHILD_HINT)));
    EXPECT_FALSE(FrameIsShown(Child(UI_NAME_CREATOR_CHILD_MODES)));
    EXPECT_EQ((std::vector<uint32_t>{ 0, 1, 5, 2 }), ShownRules());
    EXPECT_EQ(Rule(1180, 4), RuleText(0));
    Type(L"ABC");
    EXPECT_EQ(Rule(1204, 4294967295u), RuleText(2));
    EXPECT_EQ(1u, Valid());

    // A guild name in the same territory: the guild lengths of mode 4, and its hint.
    FrameDestroy(m_control);
    Create(1, UI_NAME_CREATOR_GUILD);
    EXPECT_EQ(Rule(1180, 31), RuleText(0));
    const std::wstring chars = RuleText(2);
    EXPECT_TRUE(chars == Rule(1201, 4294967295u) || chars == Rule(1202, 4294967295u));
    EXPECT_TRUE(FrameIsShown(Child(UI_NAME_CREATOR_CHILD_HINT)));
}

// The focus passes from the edit box to the control as both go: nothing is checked then.
TEST_F(UiNameCreatorTest, AFocusedControlCanBeDestroyed) {
    Create(0, UI_NAME_CREATOR_CHARACTER);
    Type(L"Ada Lovelace");
    // Focus given to the control ends up on its edit box, which the next line makes sure of before
    // the destruction is tried.
    FrameSetFocus(m_control);
    ASSERT_TRUE(FrameIsFocused(Child(UI_NAME_CREATOR_CHILD_EDIT)));
    // Read after typing, which may itself have notified the owner, so that only notifications
    // caused by the destruction count.
    const unsigned changes = s_changes;
    FrameDestroy(m_control);
    EXPECT_FALSE(FrameIsValid(m_control));
    EXPECT_EQ(changes, s_changes);
}

} // namespace
