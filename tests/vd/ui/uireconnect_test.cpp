// The reconnect dialog's countdown (its texts a second apart, one long tick, a longer
// count), its answers, the network wait dialog's delay, tips (their widths and a content
// tip refreshed by a broadcast) and the wizard state's chains.
#include "uitest.h"
#include <string>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "support/death.h"
#include "vd/param/param.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/dialog/dialog.h"
#include "vd/ui/uireconnect.h"
#include "vd/ui/uitip.h"

using namespace uitest;

namespace {

// Builds the expected value in encoded form, so tests compare text ids and parameters and not
// displayed words. Minutes fill the first string parameter and seconds the second; both are passed
// already padded to two digits.
std::wstring CountdownText (const wchar_t minutes[], const wchar_t seconds[]) {
    return TextEncode(UI_TEXT_COUNTDOWN, TEXT_PARAM_STR_FIRST, minutes, TEXT_PARAM_STR_FIRST + 1, seconds, 0);
}

// Shared at file level because DialogParent is a plain function with no access to the fixture.
// SetUp empties it, so the counts checked cover everything a dialog raised since its test began.
std::vector<FrameNotifyMsg> s_dialogNotified;
bool s_focused;

// Plays the dialogs' creator: copies each child notification from FRAME_NOTIFY_EX upwards, leaving
// lower ids out of the counts, then hands every message on to the default procedure.
uint32_t DialogParent (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY && ((const FrameNotifyMsg *)data)->notifyId >= FRAME_NOTIFY_EX)
        s_dialogNotified.push_back(*(const FrameNotifyMsg *)data);
    return FrameDefaultProc(hdr, data, result);
}

class UiDialogTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_dialogNotified.clear();
        m_parent = FrameCreate(Root(), FRAME_STYLE_FILL_PARENT, 910, DialogParent, nullptr, nullptr);
        // One long turn last: the tick's smoothing carries nothing into the counted ones.
        Turn(1000);
    }
    void TearDown () override {
        // The flag outlives a test; left set, it would make the next wait dialog show without its
        // delay.
        ParamSetFlag(PARAM_FLAG_WAIT_AT_ONCE, 0);
        UiTest::TearDown();
    }
    // A countdown of 1 asks for the three-second count, 0 for none. The parameter block lives on
    // this function's stack, so the dialog can read it only while it is being created.
    FrameId Reconnect (uint32_t countdown) {
        DlgReconnectParam param = { countdown, TextFromId(47343) };
        return FrameCreate(m_parent, FRAME_STYLE_POPUP, 9, DlgReconnectProc, &param, nullptr);
    }
    // Needs the timer child to exist, so call it only while the count runs; the dialog removes
    // that child at the end.
    static std::wstring TimerText (FrameId dialog) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(dialog, DLG_RECONNECT_CHILD_TIMER), &coded);
        return coded.Ptr();
    }
    FrameId m_parent = 0;
};

TEST_F(UiDialogTest, TheCountdownText) {
    // Seconds are held as a negative number rising to zero, and the text shows the time left: -125
    // is 125 seconds to go, giving 02 and 05.
    static const struct Case {
        int           seconds;
        const wchar_t * minutes;
        const wchar_t * secs;
    } cases[] = { { -3, L"00", L"03" }, { -10, L"00", L"10" }, { -125, L"02", L"05" }, { 0, L"00", L"00" },
                  { -6000, L"10", L"00" } };
    for (const Case & c : cases) {
        UiCountdown countdown;
        UiCountdownSet(&countdown, c.seconds);
        EXPECT_EQ(c.seconds, UiCountdownGet(countdown));
        EXPECT_EQ(CountdownText(c.minutes, c.secs), UiCountdownText(countdown)) << c.seconds;
    }
    UiCountdown countdown;
    UiCountdownSet(&countdown, -3);
    // Starts as true so that the first advance must clear it. Half a second takes -3 to -2.5,
    // whose floor is still -3, so nothing changes; the fraction is kept, and the next half reaches
    // -2 and reports a change.
    bool changed = true;
    UiCountdownAdvance(&countdown, 0.5f, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(-3, UiCountdownGet(countdown)) << "floor of -2.5";
    UiCountdownAdvance(&countdown, 0.5f, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(-2, UiCountdownGet(countdown));
}

TEST_F(UiDialogTest, TheReconnectCountdownASecondApart) {
    const FrameId dialog = Reconnect(1);
    ASSERT_TRUE(dialog);
    const FrameId yes = FrameGetChild(dialog, DLG_RECONNECT_CHILD_YES);
    ASSERT_TRUE(yes && FrameGetChild(dialog, DLG_RECONNECT_CHILD_NO) && FrameGetChild(dialog, DLG_RECONNECT_CHILD_ICON)
                && FrameGetChild(dialog, DLG_RECONNECT_CHILD_MESSAGE));
    EXPECT_FALSE(FrameIsEnabled(yes));
    EXPECT_EQ(CountdownText(L"00", L"03"), TimerText(dialog));
    // Each turn of 1000 ms takes one second off: 03, 02, 01. The third one removes the timer child
    // instead of showing 00, and only then enables Yes.
    Turn(1000);
    EXPECT_EQ(CountdownText(L"00", L"02"), TimerText(dialog));
    Turn(1000);
    EXPECT_EQ(CountdownText(L"00", L"01"), TimerText(dialog));
    EXPECT_FALSE(FrameIsEnabled(yes));
    Turn(1000);
    EXPECT_FALSE(FrameGetChild(dialog, DLG_RECONNECT_CHILD_TIMER));
    EXPECT_TRUE(FrameIsEnabled(yes));

    // The buttons' clicks become Yes (6) and No (7); nothing else is raised.
    FrameSendMsg(yes, CTLBTN_MSG_CLICK, nullptr, nullptr);
    FrameSendMsg(FrameGetChild(dialog, DLG_RECONNECT_CHILD_NO), CTLBTN_MSG_CLICK, nullptr, nullptr);
    // Carries the same id as the answer No, but comes from the Yes button and is no click. The
    // dialog must keep it to itself, so the count below stays at two.
    FrameNotifyParent(yes, FRAME_NOTIFY_EX + 1, 0, 0);
    ASSERT_EQ(2u, s_dialogNotified.size());
    EXPECT_EQ((uint32_t)FRAME_NOTIFY_EX, s_dialogNotified[0].notifyId);
    EXPECT_EQ((uint32_t)FRAME_NOTIFY_EX + 1, s_dialogNotified[1].notifyId);
    // The creator sees the dialog as the sender, not the button inside it.
    EXPECT_EQ(dialog, s_dialogNotified[0].childId);
    FrameDestroy(dialog);
}

TEST_F(UiDialogTest, OneLongTickEndsTheCountdownAndNoFlagNoCountdown) {
    const FrameId dialog = Reconnect(1);
    // Five seconds overshoot the three in one step, so the end must be found by passing zero, not
    // by landing on it.
    Turn(5000);
    EXPECT_FALSE(FrameGetChild(dialog, DLG_RECONNECT_CHILD_TIMER));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dialog, DLG_RECONNECT_CHILD_YES)));
    FrameDestroy(dialog);

    const FrameId plain = Reconnect(0);
    EXPECT_FALSE(FrameGetChild(plain, DLG_RECONNECT_CHILD_TIMER));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(plain, DLG_RECONNECT_CHILD_YES)));
    FrameDestroy(plain);
}

TEST_F(UiDialogTest, TheWaitDialogShowsAfterThreeSeconds) {
    FrameId wait = FrameCreate(m_parent, 0, 2, DlgNetCancelProc, nullptr, nullptr);
    ASSERT_TRUE(wait);
    s_focused = false;
    // The lambda captures nothing, hence the static flag. It is added after creation and counts
    // only focus messages with non-null data, passing each one on so that the dialog still handles
    // it.
    FrameAddClass(wait, [] (const FrameMsgHdr & hdr, void * data, void * result) {
        if (hdr.msgId == FRAME_MSG_FOCUS && data)
            s_focused = true;
        return FrameDefProc(hdr, data, result);
    }, 0);
    // 2900 ms and then 200 ms more put the two checks on either side of the three-second mark.
    Turn(2900);
    EXPECT_FALSE(FrameIsShown(wait));
    EXPECT_FALSE(s_focused);
    Turn(200);
    EXPECT_TRUE(FrameIsShown(wait));
    // The dialog took the focus (and, holding none itself, passed it on to its buttons).
    EXPECT_TRUE(s_focused);
    // Its Cancel reaches the creator, which destroys it: the dialog stays till then.
    FrameSendMsg(FrameGetChild(wait, 2), CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_EQ(1u, s_dialogNotified.size());
    EXPECT_EQ(7u, s_dialogNotified[0].notifyId);
    EXPECT_TRUE(FrameIsValid(wait));
    FrameDestroy(wait);

    // With the flag set, one ordinary turn is enough to show the dialog.
    ParamSetFlag(PARAM_FLAG_WAIT_AT_ONCE, 1);
    wait = FrameCreate(m_parent, 0, 2, DlgNetCancelProc, nullptr, nullptr);
    Turn();
    EXPECT_TRUE(FrameIsShown(wait));
    FrameDestroy(wait);
}

//===========================================================================
// Tips
//===========================================================================
TEST_F(UiDialogTest, TipWidths) {
    // Style 0x1000 gives 200, 0x2000 gives 600 and neither gives 400; with both set, 0x1000 wins.
    // A smaller available width caps the result (600 becomes 300), but an available width of 0
    // means no limit.
    static const struct Case {
        uint32_t styles;
        float    available, width;
    } cases[] = {
        { 0x1000, 1000, 200 }, { 0x2000, 1000, 600 }, { 0, 1000, 400 }, { 0x3000, 1000, 200 },
        { 0x2000, 300, 300 }, { 0, 150, 150 }, { 0x1000, 0, 200 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.width, UiTipWidth(c.styles, c.available)) << std::hex << c.styles << " " << c.available;

    // This tip takes the coded text itself as its create parameter, not a structure around it.
    const CodedString * text = TextFromId(47343);
    const FrameId tip = FrameCreate(Root(), 0x1000, 911, UiTipProc, (void *)text, nullptr);
    ASSERT_TRUE(tip);
    EXPECT_TRUE(FrameHasClass(tip, UiCtlTipProc));
    const FrameId child = FrameGetChild(tip, UI_TIP_CHILD_TEXT);
    ASSERT_TRUE(child);
    FrameDestroy(tip);
}

// The counters are static because the factory's result goes straight to the tip: the test never
// holds the provider and must still read the counts after its deletion.
struct Provider : UiTipProvider {
    static unsigned s_texts, s_messages, s_deleted;
    ~Provider () override { ++s_deleted; }
    const CodedString * GetText () override { ++s_texts; return TextFromId(47344); }
    // A nonzero return, given here only for the subscribed message, goes with the tip fetching its
    // text again.
    uint32_t OnMessage (const FrameMsgHdr & hdr, void *, void *) override {
        ++s_messages;
        return hdr.msgId == FRAME_MSG_GAME + 0x500;
    }
    void GetSubscriptions (TArray<uint32_t> * msgIds) override { msgIds->Add(FRAME_MSG_GAME + 0x500); }
};
unsigned Provider::s_texts, Provider::s_messages, Provider::s_deleted;

TEST_F(UiDialogTest, AContentTipRefreshesOnItsBroadcast) {
    // The head must stay the first member: the tip is given the address of the whole block and
    // reads it as a UiTipContentParam.
    struct Param {
        UiTipContentParam head;
        uint32_t          value;
    } param = { { [] (const UiTipContentParam *) -> UiTipProvider * { return new Provider; } }, 7 };
    // Must come before the creation, which already fetches the text once.
    Provider::s_texts = Provider::s_messages = Provider::s_deleted = 0;
    const FrameId tip = FrameCreate(Root(), 0, 912, UiTipContentProc, &param, nullptr);
    ASSERT_TRUE(tip);
    EXPECT_EQ(1u, Provider::s_texts);
    Broadcast(FRAME_MSG_GAME + 0x501);
    EXPECT_EQ(1u, Provider::s_texts) << "not subscribed";
    Broadcast(FRAME_MSG_GAME + 0x500);
    EXPECT_EQ(2u, Provider::s_texts);
    EXPECT_GE(Provider::s_messages, 1u);
    FrameDestroy(tip);
    // The tip owns the provider its factory made and deletes it exactly once, along with the
    // frame.
    EXPECT_EQ(1u, Provider::s_deleted);
}

// A dialog or tip without its create param is the caller's fault.
TEST_F(UiDialogTest, CreateParamsAreAsserted) {
    // EXPECT_EXIT runs the creation in a child process, so the exit with code 1 doesn't end the
    // test run; the pattern matches the failed condition's printed text.
    EXPECT_EXIT(FrameCreate(m_parent, 0, 9, DlgReconnectProc, nullptr, nullptr), ::testing::ExitedWithCode(1),
                death::Prints("msg\\.createParam"));
    EXPECT_EXIT(FrameCreate(Root(), 0, 911, UiTipProc, nullptr, nullptr), ::testing::ExitedWithCode(1),
                death::Prints("msg\\.createParam"));
    EXPECT_EXIT(FrameCreate(Root(), 0, 912, UiTipContentProc, nullptr, nullptr), ::testing::ExitedWithCode(1),
                death::Prints("msg\\.createParam"));
    // A block that is present but has no factory gets past the first check and stops at the
    // second.
    UiTipContentParam noFactory = { nullptr };
    EXPECT_EXIT(FrameCreate(Root(), 0, 912, UiTipContentProc, &noFactory, nullptr), ::testing::ExitedWithCode(1),
                death::Prints("createParam\\.factory"));
}

//===========================================================================
// Wizard state
//===========================================================================
TEST(UiInterfaceState, NextBackAndJumpChains) {
    enum { A, B, C, D, COUNT };
    UiInterfaceState state(COUNT, A);
    EXPECT_EQ(UiInterfaceState::NONE, state.GetNextState());
    state.SetNextState(B);
    EXPECT_EQ(B, state.GoToNextState());
    EXPECT_EQ(A, state.GetPrevState()) << "going next links back";
    EXPECT_EQ(A, state.GoToPrevState());
    EXPECT_EQ(B, state.GetNextState()) << "the way forward stays";

    // A, B, then a jump from B to C: A leads to C and back.
    state.GoToNextState();
    // C takes B's place in the chain: it inherits B's previous state A, and A's next becomes C, so
    // going back from C skips B.
    EXPECT_EQ(1, state.JumpToState(C));
    EXPECT_EQ(C, state.GetState());
    EXPECT_EQ(A, state.GetPrevState());
    // SetState moves the current state without relinking, which lets the test look at A's next
    // state and then return to C.
    state.SetState(A);
    EXPECT_EQ(C, state.GetNextState());
    state.SetState(C);
    EXPECT_EQ(A, state.GoToPrevState());

    // A jump to the current state changes nothing.
    EXPECT_EQ(0, state.JumpToState(A));
    EXPECT_EQ(A, state.GetState());
    EXPECT_EQ(C, state.GetNextState());

    // A jump from a first state (no previous one) starts a chain at the target.
    UiInterfaceState fresh(COUNT, D);
    EXPECT_EQ(1, fresh.JumpToState(B));
    EXPECT_EQ(UiInterfaceState::NONE, fresh.GetPrevState());
    // Built without a first state, the object starts in one that ValidateState rejects.
    EXPECT_FALSE(UiInterfaceState(COUNT).ValidateState(UiInterfaceState(COUNT).GetState()));
}

} // namespace
