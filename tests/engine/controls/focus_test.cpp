// Control conventions: focus travel by posted Tab keys through small dialogs, focus on
// activation, click and focus of a dialog, enabling a dialog's controls, the default
// procedure's content requests, and the generic senders.
#include <cstdarg>
#include <cstring>
#include "inputtest.h"
#include "engine/controls/ctldef.h"
#include "base/rtl/handle.h"
#include "engine/frame/frameservice.h"
#include "support/death.h"

using namespace ctlinput;

namespace {

// The least control: CtlDefProc below, nothing of its own.
uint32_t PlainCtl (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// A frame with a focus-stop style but no control class.
uint32_t NotACtl (const FrameMsgHdr & hdr, void * data, void * result) {
    return FrameDefProc(hdr, data, result);
}

// A dialog whose own class puts the focus on its child 2 when it receives the focus, as
// a login dialog focuses the password of an account already filled in.
uint32_t PlacingDlgProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        ((FrameMsgBaseClass *)data)->baseProc = CtlDefDlgProc;
        return 0;
    }
    if (hdr.msgId == FRAME_MSG_FOCUS && data)
        FrameSetFocus(FrameGetChild(hdr.frameId, 2));
    return FrameDefProc(hdr, data, result);
}

class FocusTest : public CtlInputTest {
protected:
    FrameId Ctl (FrameId parent, uint32_t code, uint32_t styles = CTL_STYLE_FOCUS_STOP, FrameProc proc = PlainCtl) {
        const FrameId id = FrameCreate(parent, styles, code, proc, nullptr, nullptr);
        FrameSetRect(id, { 10.0f * code, 10 }, { 150, 150 });
        return id;
    }
    // The child code of the focus, 0 for none.
    static uint32_t Focus () {
        const FrameId focus = FrameGetFocus();
        return focus ? FrameGetChildCode(focus) : 0;
    }
    // The focus after each press of the key, as child codes: "2 4 8 1".
    std::string Presses (unsigned count, UINT vk, std::initializer_list<UINT> modifiers = {}) {
        std::string out;
        for (unsigned i = 0; i < count; ++i) {
            Key(vk, modifiers);
            out += (out.empty() ? "" : " ") + std::to_string(Focus());
        }
        return out;
    }
};

TEST_F(FocusTest, TabOrdersThroughNestedContainersWithWrap) {
    // a, [b, c disabled, [d]], e hidden, f no stop, g not a control, [h] in a disabled
    // container, i.
    const FrameId dialog = Dialog();
    const FrameId a = Ctl(dialog, 1);
    const FrameId outer = Ctl(dialog, 10, 0);
    Ctl(outer, 2);
    Ctl(outer, 3, CTL_STYLE_FOCUS_STOP | FRAME_STYLE_DISABLED);
    Ctl(Ctl(outer, 11, 0), 4);
    Ctl(dialog, 5, CTL_STYLE_FOCUS_STOP | FRAME_STYLE_HIDDEN);
    Ctl(dialog, 6, 0);
    Ctl(dialog, 7, CTL_STYLE_FOCUS_STOP, NotACtl);
    Ctl(Ctl(dialog, 12, FRAME_STYLE_DISABLED), 8);
    Ctl(dialog, 9);
    Turn();

    FrameSetFocus(a);
    EXPECT_EQ("2 4 9 1 2", Presses(5, VK_TAB));
    FrameSetFocus(a);
    EXPECT_EQ("9 4 2 1 9", Presses(5, VK_TAB, { VK_SHIFT }));

    // Only Shift counts as a modifier of Tab.
    FrameSetFocus(a);
    EXPECT_EQ("1", Presses(1, VK_TAB, { VK_CONTROL }));
    EXPECT_EQ("1", Presses(1, VK_TAB, { VK_MENU }));
}

TEST_F(FocusTest, ALoneStopKeepsTheFocus) {
    const FrameId dialog = Dialog();
    const FrameId only = Ctl(dialog, 1);
    Ctl(dialog, 2, 0);
    Turn();
    FrameSetFocus(only);
    EXPECT_EQ("1 1", Presses(2, VK_TAB));
    EXPECT_EQ("1", Presses(1, VK_TAB, { VK_SHIFT }));

    // Without a dialog above, Tab does nothing.
    const FrameId loose = Ctl(0, 3);
    Ctl(0, 4);
    Turn();
    FrameSetFocus(loose);
    EXPECT_EQ("3", Presses(1, VK_TAB));
}

TEST_F(FocusTest, ActivationClickAndFocusOfADialog) {
    const FrameId dialog = Dialog(0, FRAME_STYLE_POPUP);
    Ctl(dialog, 1);
    const FrameId b = Ctl(dialog, 2);
    // A popup that is no dialog: activating it moves no focus.
    const FrameId other = FrameCreate(0, FRAME_STYLE_POPUP, 0, PlainCtl, nullptr, nullptr);
    FrameSetRect(other, { 0, 0 }, { 1000, 800 });
    const FrameId outside = Ctl(other, 3);
    Turn();

    // A focus outside moves to the first stop; one inside stays.
    FrameSetFocus(outside);
    ASSERT_EQ(3u, Focus());
    FrameActivate(dialog);
    EXPECT_EQ(1u, Focus());
    FrameSetFocus(b);
    FrameActivate(other);
    FrameActivate(dialog);
    EXPECT_EQ(2u, Focus());

    // A click into the dialog, not on a control.
    FrameSetFocus(outside);
    Click(500, 500);
    Turn();
    EXPECT_EQ(1u, Focus());
    FrameSetFocus(b);
    Click(500, 500);
    Turn();
    EXPECT_EQ(2u, Focus());

    // A click on a focus stop focuses it.
    FrameSetFocus(outside);
    const FramePointF centre = Centre(b);
    Click(centre.x, centre.y);
    Turn();
    EXPECT_EQ(2u, Focus());

    // Focusing the dialog itself passes the focus on, or clears it without stops.
    FrameSetFocus(dialog);
    EXPECT_EQ(1u, Focus());
    const FrameId empty = Dialog();
    Ctl(empty, 4, 0);
    Turn();
    FrameSetFocus(empty);
    EXPECT_EQ(0u, FrameGetFocus());

    // A dialog whose own class placed the focus when it received it keeps it there.
    const FrameId placing = FrameCreate(0, 0, 0, PlacingDlgProc, nullptr, nullptr);
    FrameSetRect(placing, { 0, 0 }, { 1000, 800 });
    Ctl(placing, 1);
    Ctl(placing, 2);
    Turn();
    FrameSetFocus(placing);
    EXPECT_EQ(2u, Focus()) << "not the first stop";
}

TEST_F(FocusTest, EnablingADialogStopsAtTopLevelChildren) {
    const FrameId dialog = Dialog();
    const FrameId own = Ctl(dialog, 1);
    const FrameId inner = Ctl(Ctl(dialog, 10, 0), 2);
    const FrameId popup = Ctl(dialog, 11, FRAME_STYLE_POPUP);
    const FrameId kept = Ctl(popup, 3);
    FrameEnable(own, false);

    FrameEnable(dialog, false);
    EXPECT_FALSE(FrameIsEnabled(own));
    EXPECT_FALSE(FrameIsEnabled(inner));
    EXPECT_TRUE(FrameIsEnabled(popup));
    EXPECT_TRUE(FrameIsEnabled(kept));

    FrameEnable(dialog, true);
    EXPECT_TRUE(FrameIsEnabled(own));       // disabled on its own before, enabled with the dialog
    EXPECT_TRUE(FrameIsEnabled(inner));
}

// On render, asks its own frame for the background and for part 1 into layer 8.
uint32_t RequestingCtl (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_RENDER) {
        HGrModel models[2] = {};
        FrameRequestContent(hdr.frameId, 0, 0, { 0, 0, 8, 8 }, 8, &models[0]);
        FrameRequestContent(hdr.frameId, 1, 0, { 0, 0, 8, 8 }, 8, &models[1]);
        g_log.lines.push_back(std::string("background ") + (models[0] ? "drawn" : "none") + ", part "
            + (models[1] ? "drawn" : "none"));
        for (HGrModel model : models) {
            if (model)
                HandleClose((HHandle)model);
        }
    }
    return PlainCtl(hdr, data, result);
}

TEST_F(FocusTest, ContentRequestsOfTheDefaultProcedure) {
    Ctl(0, 1, 0, RequestingCtl);
    Turn();
    EXPECT_EQ("background none, part drawn", g_log.Of("background"));
}

struct SenderSeen {
    uint32_t  msg;
    uintptr_t data;
    uint32_t  words[5];
    bool      result;
};
SenderSeen s_seen;

// Answers every get with 40 + the message number and records what it was sent.
uint32_t AnsweringCtl (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId >= FRAME_MSG_EX) {
        s_seen = { hdr.msgId, (uintptr_t)data, {}, result != nullptr };
        if (hdr.msgId == 73 && data) {
            va_list & args = *(va_list *)data;
            s_seen.words[0] = va_arg(args, uint32_t);
            s_seen.words[1] = va_arg(args, uint32_t);
        }
        else if (hdr.msgId == 70 && data)
            memcpy(s_seen.words, data, sizeof(CtlMsgFive));
        else if ((hdr.msgId == 71 || hdr.msgId == 77) && data)
            memcpy(s_seen.words, data, hdr.msgId == 77 ? sizeof(CtlMsgTriple) : sizeof(CtlMsgPair));
        if (result)
            *(uint32_t *)result = 40 + hdr.msgId;
        return 0;
    }
    return PlainCtl(hdr, data, result);
}

TEST_F(FocusTest, SendersByShape) {
    const FrameId silent = Ctl(0, 1, 0);
    const FrameId answering = Ctl(0, 2, 0, AnsweringCtl);

    // Presetting senders give 0 when no class answers; the five-word record its first word.
    const struct { const char * name; uint32_t (* send) (FrameId); } presetting[] = {
        { "70", CtlGetMsg70OrZero }, { "71", CtlGetMsg71OrZero }, { "72", CtlGetMsg72OrZero },
        { "73", CtlGetMsg73OrZero }, { "74", CtlGetMsg74OrZero }, { "74 data", CtlGetMsg74DataOrZero },
        { "76 data", CtlGetMsg76DataOrZero },
    };
    for (const auto & c : presetting)
        EXPECT_EQ(0u, c.send(silent)) << c.name;
    EXPECT_EQ(0u, CtlGetMsg78Rec(silent, 5));
    EXPECT_EQ(7u, CtlSendMsg70Rec(silent, 7, 1, 2, 3, 4));

    // Plain gets return the control's answer.
    EXPECT_EQ(111u, CtlGetMsg71(answering));
    EXPECT_EQ(117u, CtlGetMsg77(answering));
    EXPECT_EQ(116u, CtlGetMsg76Value(answering, 9));
    EXPECT_EQ(9u, s_seen.data);
    EXPECT_EQ(110u, CtlSendMsg70Rec(answering, 7, 1, 2, 3, 4));
    EXPECT_EQ(4u, s_seen.words[4]);

    // Data shapes.
    CtlSendMsg74Value(answering, 12);
    EXPECT_EQ(74u, s_seen.msg);
    EXPECT_EQ(12u, s_seen.data);
    EXPECT_FALSE(s_seen.result);
    uint32_t answer = 0;
    CtlSendMsg71Pair(answering, 3, &answer, 4);
    EXPECT_EQ(3u, s_seen.words[0]);
    EXPECT_EQ(4u, s_seen.words[1]);
    EXPECT_EQ(111u, answer);
    CtlSendMsg77Triple(answering, 5, 6, 7);
    EXPECT_EQ(7u, s_seen.words[2]);
    CtlSendMsg73Args(answering, 21u, 22u);
    EXPECT_EQ(21u, s_seen.words[0]);
    EXPECT_EQ(22u, s_seen.words[1]);
}

struct CPanel {
    CPanel (const FrameMsgHdr &, void * data) : m_param(*(void **)data) { ++s_live; }
    ~CPanel () { --s_live; }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (hdr.msgId == 70)
            *(uintptr_t *)result = (uintptr_t)m_param;
        return FrameDefProc(hdr, data, result);
    }
    // A control's life of its instance: made on 9, found through CtlInstanceGet in
    // between, freed on 11; the class-wide messages carry no slot.
    static uint32_t Proc (const FrameMsgHdr & hdr, void * data, void * result) {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                *hdr.param = new CPanel(hdr, data);
                return 0;
            case FRAME_MSG_DESTROY:
                delete (CPanel *)CtlInstanceGet(hdr);
                *hdr.param = nullptr;
                return FrameDefProc(hdr, data, result);
            default:
                if (!hdr.param)
                    return 0;
                return ((CPanel *)CtlInstanceGet(hdr))->OnMsg(hdr, data, result);
        }
    }
    void *     m_param;
    static int s_live;
};
int CPanel::s_live;

TEST_F(FocusTest, InstanceLivesFromCreateToDestroy) {
    int param = 0;
    const FrameId panel = FrameCreate(0, 0, 0, CPanel::Proc, &param, nullptr);
    EXPECT_EQ(1, CPanel::s_live);
    uintptr_t answer = 0;
    FrameSendMsg(panel, 70, nullptr, &answer);
    EXPECT_EQ((uintptr_t)&param, answer);
    FrameDestroy(panel);
    EXPECT_EQ(0, CPanel::s_live);
}

TEST_F(FocusTest, MisuseAsserts) {
    // A control's procedure reaching for an instance where its class has no slot.
    static const FrameMsgHdr hdr = { 0, FRAME_MSG_EX, nullptr, 0, 0, 0 };
    EXPECT_EXIT(CtlInstanceGet(hdr), ::testing::ExitedWithCode(1), death::Prints("hdr.param"));
}

} // namespace
