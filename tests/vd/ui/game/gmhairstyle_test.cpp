// The hair stylist over the recording driver: the composed appearance word, the wrapping
// choices and their ranges, the cost text and the credit the Apply button spends, and
// the one appearance request a confirmation sends.
#include "vd/ui/uitest.h"
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "base/rtl/handle.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/framerect.h"
#include "vd/account/accountcli.h"
#include "vd/account/accountlocal.h"
#include "vd/char/charcli.h"
#include "vd/char/charlocal.h"
#include "vd/composite/composite.h"
#include "vd/const/constchar.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "engine/model/model.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmdollpicker.h"
#include "vd/ui/game/gmhairstyle.h"

using namespace uitest;

namespace gmhairstyletest {

// Ids of the cost lines, the two confirmations and the notice shown instead of a confirmation. The
// tests resolve them with TextFromId and compare the result with a frame's coded text, so no
// wording is fixed here.
const uint32_t TEXT_COST_LOOK = 87541, TEXT_COST_SEX = 87542, TEXT_CONFIRM_LOOK = 87543, TEXT_CONFIRM_SEX = 87544,
               TEXT_NO_CREDIT = 87741;
// Field numbers given to CharCliAppearanceEncode and CharCliAppearanceDecode. They skip 4, so they
// are not a dense range to loop over.
const unsigned FIELD_FACE = 0, FIELD_COLOR = 1, FIELD_STYLE = 2, FIELD_PROFESSION = 3, FIELD_HEIGHT = 5,
               FIELD_SEX = 6, FIELD_SKIN = 7;

// One entry per traced send, in order. A test that sends more than once must clear it between
// sends, because the checks look at its size and at entry 0.
inline std::vector<std::string> s_sent;

// Turns a sent record into its 32-bit words in decimal, separated by spaces, so a two-word
// appearance request reads "91 " followed by the composed word. A tail shorter than four bytes is
// dropped: 10 bytes give two words.
void OnCharSend (const void * record, unsigned bytes) {
    std::ostringstream line;
    for (unsigned i = 0; i + 4 <= bytes; i += 4) {
        uint32_t word;
        memcpy(&word, (const uint8_t *)record + i, 4);
        line << (i ? " " : "") << word;
    }
    s_sent.push_back(line.str());
}

// ORs the encoded fields together, so a field left out stays 0 and a field listed twice would have
// its bits merged, not replaced.
uint32_t Word (std::initializer_list<std::pair<unsigned, uint32_t>> fields) {
    uint32_t word = 0;
    for (const auto & f : fields)
        word |= CharCliAppearanceEncode(f.first, f.second);
    return word;
}

// A character of profession 3, sex 0, hair style 5, colour 2, face 1, skin 1, height 8
// (field 0).
const uint32_t LOOK = Word({ { FIELD_PROFESSION, 3 }, { FIELD_STYLE, 5 }, { FIELD_COLOR, 2 }, { FIELD_FACE, 1 },
                             { FIELD_SKIN, 1 } });

class GmHairStyleTest : public UiTest {
protected:
    // The root and the composites come before the player, and the player before any dialog, since
    // the expected words all build on its LOOK. The creation handle is closed once the player is
    // the controlled one, so the fixture has no handle to release later.
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        AddComposites();
        HCompositePlayer player = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, LOOK, { 0, 0, 0 }, nullptr,
            nullptr);
        CompositeSetControlledPlayer(player);
        HandleClose((HHandle)player);
        CharMsgSetSendTrace(OnCharSend);
        s_sent.clear();
    }
    // Undoes SetUp and also what single tests change: the account credits and the game master flag
    // in the mission context, which would otherwise carry over into the next test.
    void TearDown () override {
        CharMsgSetSendTrace(nullptr);
        CompositeSetControlledPlayer(nullptr);
        AccountCliReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // Sets both credit counts by dispatching message 16 through the client's own receive table,
    // one message per feature. The reset comes first so that counts from an earlier case do not
    // remain. A failed ASSERT here leaves only this helper, not the calling test.
    static void Credits (uint32_t look, uint32_t sex) {
        AccountCliReset();
        for (const auto & f : { std::make_pair(GM_HAIR_FEATURE_LOOK, look), std::make_pair(GM_HAIR_FEATURE_SEX, sex) }) {
            const uint32_t msg[] = { 16, f.first, f.second, 0 };
            ASSERT_EQ(1, AccountCliRecvDef(16)->dispatch(msg, nullptr));
        }
    }
    // The caller destroys the returned dialog, unless a confirmation has already closed it.
    FrameId Open () {
        const FrameId dialog = FrameCreate(Root(), 0, 963, GmHairStyleProc, nullptr, nullptr);
        FrameSetRect(dialog, { 0, 0 }, { 700, 600 });
        return dialog;
    }
    // Hands the dialog the picker's notification 8 directly, without going through the picker.
    // This lets a test pass a choice outside the picker's range, such as the style count itself or
    // 0xFFFFFFFF.
    static void Pick (FrameId dialog, uint32_t picker, uint32_t choice) {
        FrameNotifyMsg note = { FrameGetChild(dialog, picker), picker, 8, choice, 0, 0 };
        FrameMsgSend(FrameFromPublicId(dialog), FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
    static void Click (FrameId dialog, uint32_t button) {
        FrameSendMsg(FrameGetChild(dialog, button), CTLBTN_MSG_CLICK, nullptr, nullptr);
    }
    // A missing text frame gives an empty string, as does an empty array, whose pointer is never
    // read.
    static std::wstring Coded (FrameId text) {
        TArray<wchar_t> coded;
        if (text)
            FrameSendMsg(text, CTL_TEXTML_MSG_GET_CODED_TEXT, nullptr, &coded);
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    // The coded text of the dialog's confirmation or notice, empty without one.
    static std::wstring PromptText (FrameId dialog) {
        // Walks from the prompt to its scroll view to the page inside it. Each step yields 0 when
        // the one before is missing, and Coded turns that 0 into an empty string.
        const FrameId prompt = FrameGetChild(dialog, GM_HAIR_CHILD_PROMPT);
        const FrameId view = prompt ? FrameGetChild(prompt, DLG_MSG_CHILD_TEXT) : 0;
        FrameId text = 0;
        if (view)
            FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &text);
        return Coded(text);
    }
    // The sex box as a click leaves it: checked or not, then its notification.
    static void Tick (FrameId dialog, bool on) {
        const FrameId box = FrameGetChild(dialog, GM_HAIR_CHILD_SEX);
        // The state is set before the notification because the notification says only that the box
        // was clicked, not whether it is now checked.
        FrameSendMsg(box, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)on, nullptr);
        FrameNotifyMsg note = { box, GM_HAIR_CHILD_SEX, CTLBTN_NOTIFY_CLICKED, 0, 0, 0 };
        FrameMsgSend(FrameFromPublicId(dialog), FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
    static std::wstring Text (uint32_t id) {
        return TextFromId(id);
    }
};

TEST_F(GmHairStyleTest, TheComposedWordKeepsWhatIsOutOfRange) {
    // Larger than any field can hold, so composing with it keeps the field of the base word. In
    // the wrapping table below the same value stands for -1.
    const uint32_t NONE = 0xFFFFFFFF;
    // Height 8 is stored as 0; 0 as 8; 15 as 7.
    for (const auto & h : { std::make_pair(8u, 0u), std::make_pair(0u, 8u), std::make_pair(15u, 7u) })
        EXPECT_EQ(h.second, CharCliAppearanceDecode(FIELD_HEIGHT,
            GmStylistComposeAppearance(LOOK, NONE, NONE, NONE, NONE, h.first, false))) << "height " << h.first;
    // Style 63 and colour 31 are the last values that fit; 64 and 32 are refused further down.
    // Height 16 is already out of range, so LOOK's height stays. The profession is no argument and
    // is carried over from LOOK.
    const uint32_t word = GmStylistComposeAppearance(LOOK, 63, 31, 4, 7, 16, true);
    EXPECT_EQ(63u, CharCliAppearanceDecode(FIELD_STYLE, word));
    EXPECT_EQ(31u, CharCliAppearanceDecode(FIELD_COLOR, word));
    EXPECT_EQ(4u, CharCliAppearanceDecode(FIELD_SKIN, word));
    EXPECT_EQ(7u, CharCliAppearanceDecode(FIELD_FACE, word));
    EXPECT_EQ(CharCliAppearanceDecode(FIELD_HEIGHT, LOOK), CharCliAppearanceDecode(FIELD_HEIGHT, word)) << "16 kept";
    EXPECT_EQ(1u, CharCliAppearanceDecode(FIELD_SEX, word));
    EXPECT_EQ(3u, CharCliAppearanceDecode(FIELD_PROFESSION, word));
    EXPECT_EQ(LOOK, GmStylistComposeAppearance(LOOK, 64, 32, 32, 32, NONE, false)) << "each past its field: kept";

    // The substitute depends on sex as well as profession: style 5 of profession 3 becomes 3 for
    // sex 0 but stays 5 for sex 1.
    const struct { uint32_t profession, sex, style, shown; } s_styles[] = {
        { 3, 0, 5, 3 }, { 3, 1, 5, 5 }, { 4, 0, 19, 15 }, { 1, 1, 20, 10 }, { 9, 0, 3, 2 }, { 9, 1, 3, 3 },
    };
    for (const auto & c : s_styles)
        EXPECT_EQ(c.shown, GmHairStyleSubstituteStyle(c.profession, c.sex, c.style)) << c.profession << "/" << c.sex
            << "/" << c.style;
    // Only the value exactly one past the highest goes to 0. Anything further out goes to the
    // highest, so with a highest of 9, 10 gives 0 while 11 and -1 both give 9.
    const struct { uint32_t value, highest, stored; } s_wraps[] = {
        { 5, 9, 5 }, { 10, 9, 0 }, { 11, 9, 9 }, { NONE, 9, 9 }, { 0, 9, 0 },
    };
    for (const auto & c : s_wraps)
        EXPECT_EQ(c.stored, GmHairStyleWrap(c.value, c.highest)) << c.value << " of " << c.highest;
}

TEST_F(GmHairStyleTest, NothingChangedNothingToApply) {
    // A look credit is present, so a disabled Apply can only come from there being no change.
    Credits(1, 0);
    const FrameId dialog = Open();
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, GM_HAIR_CHILD_APPLY)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(dialog, GM_HAIR_CHILD_COST)));
    // A change and its undoing.
    Pick(dialog, GM_HAIR_CHILD_STYLE_PICKER, 6);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, GM_HAIR_CHILD_APPLY)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(dialog, GM_HAIR_CHILD_COST)));
    // Style 5 is the one in LOOK. Apply follows the difference from the current look, not whether
    // a picker was touched.
    Pick(dialog, GM_HAIR_CHILD_STYLE_PICKER, 5);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, GM_HAIR_CHILD_APPLY)));
    FrameDestroy(dialog);
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(GmHairStyleTest, TheCreditSpentDecidesTheTextsAndWhetherItAsks) {
    // A style change uses a look credit if there is one and otherwise falls back to a sex credit,
    // while the sex box needs a sex credit. A game master without credits sees the look cost but
    // is still asked, with the sex confirmation.
    const struct { const char * what; uint32_t look, sex; bool gameMaster, sexBox; uint32_t cost, prompt; } s_cases[] = {
        { "a look credit, a style change", 1, 0, false, false, TEXT_COST_LOOK, TEXT_CONFIRM_LOOK },
        { "a look credit, the sex box", 1, 0, false, true, TEXT_COST_SEX, TEXT_NO_CREDIT },
        { "only sex credits, a style change", 0, 2, false, false, TEXT_COST_SEX, TEXT_CONFIRM_SEX },
        { "only sex credits, the sex box", 0, 2, false, true, TEXT_COST_SEX, TEXT_CONFIRM_SEX },
        { "no credits", 0, 0, false, false, TEXT_COST_LOOK, TEXT_NO_CREDIT },
        { "no credits, a game master", 0, 0, true, false, TEXT_COST_LOOK, TEXT_CONFIRM_SEX },
    };
    for (const auto & c : s_cases) {
        Credits(c.look, c.sex);
        if (c.gameMaster)
            missiontest::Context().playerFlags |= MISSION_PLAYER_GAME_MASTER;
        else
            missiontest::Context().playerFlags &= ~MISSION_PLAYER_GAME_MASTER;
        const FrameId dialog = Open();
        if (c.sexBox) {
            Tick(dialog, true);
        }
        else {
            Pick(dialog, GM_HAIR_CHILD_STYLE_PICKER, 6);
        }
        EXPECT_EQ(Text(c.cost), Coded(FrameGetChild(dialog, GM_HAIR_CHILD_COST))) << c.what;
        Click(dialog, GM_HAIR_CHILD_APPLY);
        EXPECT_EQ(Text(c.prompt), PromptText(dialog)) << c.what;
        // Only a confirmation's yes sends: the notice's button does nothing.
        FrameNotifyMsg yes = { FrameGetChild(dialog, GM_HAIR_CHILD_PROMPT), GM_HAIR_CHILD_PROMPT, 11, 0, 0, 0 };
        // Sent in every case, even when the prompt is the no-credit notice, to show that the
        // notice cannot trigger a request.
        FrameMsgSend(FrameFromPublicId(dialog), FRAME_MSG_CHILD_NOTIFY, &yes, nullptr);
        const bool sent = c.prompt != TEXT_NO_CREDIT;
        // A confirmed request closes the dialog, so it is destroyed below only if it is still
        // valid.
        EXPECT_EQ(sent, !FrameIsValid(dialog)) << c.what;
        ASSERT_EQ(sent ? 1u : 0u, s_sent.size()) << c.what;
        if (sent) {
            // With the box ticked the style stays at LOOK's 5 and only the sex changes; otherwise
            // the picked style 6 is the only difference. Height 8 is the one LOOK stores as 0.
            const uint32_t expected = c.sexBox ? GmStylistComposeAppearance(LOOK, 5, 2, 1, 1, 8, true)
                                               : GmStylistComposeAppearance(LOOK, 6, 2, 1, 1, 8, false);
            EXPECT_EQ("91 " + std::to_string(expected), s_sent[0]) << c.what;
        }
        s_sent.clear();
        if (FrameIsValid(dialog))
            FrameDestroy(dialog);
    }
}

TEST_F(GmHairStyleTest, ChoicesWrapAndTheSexBoxClampsThemToItsRanges) {
    Credits(1, 1);
    const FrameId dialog = Open();
    const uint32_t styles = ConstCharGetHairStyleCount(3, 0), otherStyles = ConstCharGetHairStyleCount(3, 1);
    ASSERT_GT(styles, 1u);
    // One past the highest wraps to 0; -1 to the highest.
    Pick(dialog, GM_HAIR_CHILD_STYLE_PICKER, styles);
    Click(dialog, GM_HAIR_CHILD_APPLY);
    FrameNotifyMsg yes = { FrameGetChild(dialog, GM_HAIR_CHILD_PROMPT), GM_HAIR_CHILD_PROMPT, 11, 0, 0, 0 };
    const auto confirm = [&] {
        // The prompt frame is looked up again at each confirmation, because it belongs to the
        // dialog and exists only after Apply was clicked.
        yes.childId = FrameGetChild(dialog, GM_HAIR_CHILD_PROMPT);
        FrameMsgSend(FrameFromPublicId(dialog), FRAME_MSG_CHILD_NOTIFY, &yes, nullptr);
    };
    // Style 0 sent.
    confirm();
    ASSERT_EQ(1u, s_sent.size());
    EXPECT_EQ("91 " + std::to_string(GmStylistComposeAppearance(LOOK, 0, 2, 1, 1, 8, false)), s_sent[0]);
    s_sent.clear();

    // The highest style of sex 0, or the one just past the other sex's range, then the
    // box ticked and unticked: clamped to the other sex's highest style when its range
    // is smaller (not wrapped to the first), and it stays clamped.
    ASSERT_LT(otherStyles, styles) << "the other sex has fewer styles";
    // The first value wraps to the highest style of sex 0. The second is valid for sex 0 but
    // exactly one past the other range, where wrapping would give 0; only clamping gives
    // otherStyles - 1 for both.
    for (uint32_t picked : { 0xFFFFFFFF, otherStyles }) {
        s_sent.clear();
        const FrameId again = Open();
        Pick(again, GM_HAIR_CHILD_STYLE_PICKER, picked);
        Tick(again, true);
        // Unticking returns to sex 0, where the earlier style would be valid again, so the word
        // sent shows that the clamped style was kept.
        Tick(again, false);
        Click(again, GM_HAIR_CHILD_APPLY);
        yes.childId = FrameGetChild(again, GM_HAIR_CHILD_PROMPT);
        FrameMsgSend(FrameFromPublicId(again), FRAME_MSG_CHILD_NOTIFY, &yes, nullptr);
        ASSERT_EQ(1u, s_sent.size());
        EXPECT_EQ("91 " + std::to_string(GmStylistComposeAppearance(LOOK, otherStyles - 1, 2, 1, 1, 8, false)),
            s_sent[0]) << "picked " << picked << " of " << styles << " styles, " << otherStyles << " for the other sex";
        FrameDestroy(again);
    }
}

// What a run driven from outside waits for before the stylist's picture: every icon in a
// row's view loaded and faded in, those scrolled out of it aside (they never draw). An
// icon scrolled into view is waited for from the layout that brings it in, before it has
// drawn once.
TEST_F(GmHairStyleTest, APickerIsSettledByTheIconsInItsViewAlone) {
    const uint32_t PICKER_MSG_BASE = 84, PICKER_MSG_SELECT = 85, PICKER_MSG_HIGHEST = 86, PICKER_MSG_SLOT = 87,
                   PICKER_MSG_REFRESH = 88;
    // Choices 0 to 5 make six icons in a row four icons wide, so two are always out of view.
    const uint32_t LAST = 5, SHOWN = 4;
    const FrameId picker = FrameCreate(Root(), 0, GM_HAIR_CHILD_FACE_PICKER, GmStylistPickerProc, nullptr,
        L"FacePicker");
    FrameSetRect(picker, { 100, 100 }, { SHOWN * GM_DOLL_ICON_SIZE, GM_DOLL_ICON_SIZE + 16 + 4 });
    FrameSendMsg(picker, PICKER_MSG_SLOT, (void *)(uintptr_t)FIELD_FACE, nullptr);
    FrameSendMsg(picker, PICKER_MSG_HIGHEST, (void *)(uintptr_t)LAST, nullptr);
    FrameSendMsg(picker, PICKER_MSG_BASE, (void *)(uintptr_t)LOOK, nullptr);
    // Selecting the last choice brings the end of the row into view, leaving icons 0 and 1 outside
    // it.
    FrameSendMsg(picker, PICKER_MSG_SELECT, (void *)(uintptr_t)LAST, nullptr);
    FrameSendMsg(picker, PICKER_MSG_REFRESH, nullptr, nullptr);
    EXPECT_FALSE(GmDollPickerIsSettled(picker)) << "nothing loaded yet";
    // Until the bodies load (read in the background) and fade in, turn by turn.
    const auto settle = [this, picker] {
        // Each turn takes in finished background loads and advances the models by 0.016 seconds
        // before asking again. The same lambda serves after the scroll, when only drawing is still
        // due.
        return Until([picker] {
            CompositePollPending();
            ModelUpdateAll(0.016f);
            return GmDollPickerIsSettled(picker);
        });
    };
    ASSERT_TRUE(settle());
    // Scrolled to the last choice: the first two are out of view and never drew.
    for (uint32_t i = 0; i <= LAST; ++i) {
        const FrameId icon = GmDollPickerIcon(picker, i);
        GmDollInfo info = {};
        ASSERT_TRUE(GmDollGetInfo(icon, &info)) << i;
        // The limit is 5 + 1 - 4 = 2: icons 2 to 5 are visible and have drawn, 0 and 1 are
        // neither.
        EXPECT_EQ(i >= LAST + 1 - SHOWN, FrameIsVisible(icon)) << i;
        EXPECT_EQ(i >= LAST + 1 - SHOWN, info.renders != 0) << i;
    }

    // Scrolled back to the row's start (the bar, as the player would): the first two come
    // into view, not drawn yet, their bodies long faded in.
    const FrameId view = FrameGetChild(picker, GM_DOLL_PICKER_CHILD_ICONS);
    CtlViewScrollToRect(view, { 0, 0, GM_DOLL_ICON_SIZE, GM_DOLL_ICON_SIZE });
    // Applies the scroll without running a drawing turn, which gives the state under test: visible
    // but not yet drawn.
    FrameLayoutUpdate();
    ASSERT_TRUE(FrameIsVisible(GmDollPickerIcon(picker, 0)));
    GmDollInfo first = {};
    GmDollGetInfo(GmDollPickerIcon(picker, 0), &first);
    // With no renders and full alpha, the missing draw is the only thing that can keep this icon
    // from being settled.
    ASSERT_EQ(0u, first.renders);
    ASSERT_EQ(255u, first.modelAlpha);
    EXPECT_FALSE(GmDollPickerIsSettled(picker)) << "the icons scrolled in have not drawn";
    EXPECT_TRUE(settle());
    FrameDestroy(picker);
}

} // namespace gmhairstyletest
