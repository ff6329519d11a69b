// The reconnect dialog and the countdown (see uireconnect.h).
#include "vd/ui/uireconnect.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uiart.h"

//===========================================================================
// Countdown
//===========================================================================
void UiCountdownSet (UiCountdown * countdown, int seconds) {
    // Nothing is negated here: a caller that wants a countdown of 3 seconds passes -3, as the
    // reconnect dialog does.
    countdown->value = (float)seconds;
}

// Compares whole seconds before and after, so that a caller can redraw only when the shown number
// moves. From -3.0, adding 0.5 gives -2.5, whose floor is still -3: unchanged. Adding 0.6 more
// gives -1.9 with floor -2: changed.
void UiCountdownAdvance (UiCountdown * countdown, float elapsed, bool * changed) {
    const int before = UiCountdownGet(*countdown);
    countdown->value += elapsed;
    *changed = UiCountdownGet(*countdown) != before;
}

int UiCountdownGet (const UiCountdown & countdown) {
    // Floor, not truncation, keeps the countdown running until its full time has passed: -0.2
    // gives -1 here, while a cast to int would give 0 and end it almost a second early.
    return MathFloorToInt(countdown.value);
}

// Works on the absolute whole seconds, so it serves values on both sides of 0. A value of -75
// gives the strings 01 and 15; the last running second, such as -0.2, still shows as 00 and 01.
// The final 0 argument ends the parameter list of TextEncode.
const CodedString * UiCountdownText (const UiCountdown & countdown) {
    int seconds = UiCountdownGet(countdown);
    if (seconds < 0)
        seconds = -seconds;
    // Two characters each: a longer count keeps its first two digits.
    wchar_t minutes[3];
    wchar_t secs[3];
    StrPrintf(minutes, ARRSIZE(minutes), L"%02i", seconds / 60);
    StrPrintf(secs, ARRSIZE(secs), L"%02i", seconds % 60);
    return TextEncode(UI_TEXT_COUNTDOWN, TEXT_PARAM_STR_FIRST, minutes, TEXT_PARAM_STR_FIRST + 1, secs, 0);
}

//===========================================================================
// The dialog
//===========================================================================
namespace {

// The sheet of the message dialogs' icons, of which this dialog shows the second; the
// list keeps the first three, in full colour.
const UiArtImages ICONS            = { 144535, GR_FORMAT_ARGB8888, 7, 0, { 64, 64 }, { 256, 64 }, 3 };
const uint32_t ICON_INDEX          = 1;

const uint32_t STYLE_MODAL         = FRAME_STYLE_MODAL;
const uint32_t STYLE_MESSAGE       = 0x20000;
const uint32_t STYLE_TIMER         = 0x28000;
const uint32_t STYLE_YES           = 0x224000;
const uint32_t STYLE_NO            = 0x222000;
const TextId   TEXT_YES            = 25;
const TextId   TEXT_NO             = 26;

// One list shared by the dialogs of this class. It follows the class messages in OnClassMsg, not
// the life of a single dialog, so a dialog must not free it.
UiArtClassImageList s_imageList(ICONS);

// Tick runs only if OnCreate subscribed to the tick message. Without the countdown flag
// m_countdown stays at zero, no timer child exists and Yes is enabled from the start.
class CReconnect final : public UiCtlInstance {
public:
    // The object is in its slot: the children raise notifications meanwhile. Data: the
    // address of the create param (asserted).
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result);

private:
    // The layout builder's definition: this dialog's form places its children.
    void DefineLayout () {}
    void Tick (const FrameMsgHdr & hdr, float elapsed);

    Ui::CLayout   m_layout;
    UiCountdown   m_countdown = {};
};

void CReconnect::OnCreate (void * data) {
    // The data is the address of the param pointer, so it is dereferenced twice; a null at either
    // level ends in the assertion.
    const DlgReconnectParam * param = data ? *(const DlgReconnectParam * const *)data : nullptr;
    ASSERT(param && "msg.createParam");
    const DlgReconnectParam & createParam = *param;
    m_layout.SetFrame(m_frameId);
    FrameAddClass(m_frameId, UiCtlDlgProc, 0);

    const CtlBtnCreateParam yes = { TextFromId(TEXT_YES) };
    FrameCreate(m_frameId, STYLE_YES, DLG_RECONNECT_CHILD_YES, UiCtlBtnProc, (void *)&yes, L"BtnYes");
    const CtlBtnCreateParam no = { TextFromId(TEXT_NO) };
    FrameCreate(m_frameId, STYLE_NO, DLG_RECONNECT_CHILD_NO, UiCtlBtnProc, (void *)&no, L"BtnNo");
    CtlViewChildParams page = { 0, CtlTextMlProc, nullptr };
    const FrameId view = FrameCreate(m_frameId, STYLE_MESSAGE, DLG_RECONNECT_CHILD_MESSAGE, UiCtlViewProc, &page,
        L"TxtMessage");
    // The message text goes to the page inside the scrolling view, not to the view itself. A null
    // message becomes an empty text.
    if (const FrameId text = CtlViewGetPage(view))
        CtlTextMlSetText(text, createParam.message ? createParam.message : L"");
    // The image lives on the stack and is passed only when the shared list exists; otherwise the
    // icon child is created with no image.
    const CtlImageListImage image = { s_imageList, ICON_INDEX };
    const CtlImageListCreateParam icon = { s_imageList ? &image : nullptr };
    FrameCreate(m_frameId, 0, DLG_RECONNECT_CHILD_ICON, CtlImageListProc, (void *)&icon, L"ImgIcon");

    // Comes after the buttons, because Yes has to exist before it can be disabled. The value is
    // set before the timer child is created, so that its first text already shows the full 3
    // seconds.
    if (createParam.countdown) {
        UiCountdownSet(&m_countdown, -DLG_RECONNECT_COUNTDOWN_S);
        FrameEnable(FrameGetChild(m_frameId, DLG_RECONNECT_CHILD_YES), false);
        const CtlTextCreateParam timer = { UiCountdownText(m_countdown) };
        FrameCreate(m_frameId, STYLE_TIMER, DLG_RECONNECT_CHILD_TIMER, CtlTextProc, (void *)&timer, L"TxtTimer");
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    }

    FrameSetName(m_frameId, L"DlgReconnect");
    DefineLayout();
}

// The countdown ends when the floor reaches 0, so starting from -3 it takes three full seconds of
// elapsed time. The end removes the timer child, enables Yes and drops the tick subscription, so
// this branch does not run again on later ticks. Before that, the text is encoded anew only when
// the whole second changes.
void CReconnect::Tick (const FrameMsgHdr & hdr, float elapsed) {
    bool changed = false;
    UiCountdownAdvance(&m_countdown, elapsed, &changed);
    if (UiCountdownGet(m_countdown) >= 0) {
        if (const FrameId timer = FrameGetChild(hdr.frameId, DLG_RECONNECT_CHILD_TIMER))
            FrameDestroy(timer);
        if (const FrameId yes = FrameGetChild(hdr.frameId, DLG_RECONNECT_CHILD_YES))
            FrameEnable(yes, true);
        FrameUnsubscribeMsg(hdr.frameId, FRAME_MSG_TICK);
    }
    else if (changed) {
        if (const FrameId timer = FrameGetChild(hdr.frameId, DLG_RECONNECT_CHILD_TIMER))
            CtlTextSetCodedText(timer, UiCountdownText(m_countdown));
    }
}

uint32_t CReconnect::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
            if (notify.notifyId == CTLBTN_NOTIFY_CLICKED) {
                // The parent may destroy the dialog inside FrameNotifyParent. For that reason the
                // code after it uses hdr.frameId and not the member, and returns without calling
                // the base class.
                if (notify.childCode == DLG_RECONNECT_CHILD_YES)
                    FrameNotifyParent(hdr.frameId, DLG_RECONNECT_NOTIFY_YES, 0, 0);
                else if (notify.childCode == DLG_RECONNECT_CHILD_NO)
                    FrameNotifyParent(hdr.frameId, DLG_RECONNECT_NOTIFY_NO, 0, 0);
                // The parent destroys the dialog on either answer: this object is gone.
                if (!FrameIsValid(hdr.frameId) || FrameIsDestroying(hdr.frameId))
                    return 0;
            }
            break;
        }
        case FRAME_MSG_LAYOUT: {
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            m_layout.Arrange({ 0, 0, layout.width, layout.height });
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The default handling runs first, and the layout's own size then replaces its answer.
            // A layout that measures 0 by 0 leaves the default answer standing.
            const uint32_t answer = FrameDefProc(hdr, data, result);
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            const FrameSizeF size = m_layout.Measure({ measure.width, measure.height });
            if (size.w != 0 || size.h != 0)
                *measure.answer = size;
            return answer;
        }
        case FRAME_MSG_TICK:
            // Tick may destroy the timer child but not the dialog, so the message can still go on
            // to the base class.
            Tick(hdr, ((const FrameMsgTick *)data)->smoothed);
            break;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

// Static because class messages concern the class and not one dialog. The modal style is added to
// the styles already there, and that message then continues to the default procedure; register and
// shutdown go to the image list and end here.
uint32_t CReconnect::OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            *((FrameMsgBaseClass *)data)->styles |= STYLE_MODAL;
            break;
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            s_imageList.OnClassMsg(hdr);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

uint32_t DlgReconnectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The class message hook stands in front of the instance, so OnClassMsg can take the class
    // messages without needing a CReconnect object.
    return UiCtlInstanceProc<CReconnect, UiCtlClassMsgPre<CReconnect>>(hdr, data, result);
}
