// The hide-interface button, the expand, arrow and input-method page buttons, the game
// edit box and its input-method windows (see uictlsmall.h).
#include "vd/ui/controls/uictlsmall.h"
#include "base/os/win32/ime/ime.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllayout.h"
#include "engine/event/event.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/text/text.h"
#include "vd/const/constui.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictllocal.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uireconnect.h"

namespace {

//===========================================================================
// Hide-interface button
//===========================================================================
const uint32_t HIDEUI_STYLES_ADDED    = 0x8000;
// HideUi::OnMsg turns these two ids into HideUiArm calls. They are not swallowed: the notification
// still goes on to UiCtlInstance::OnMsg afterwards.
const uint32_t HIDEUI_NOTIFY_CHECKED  = 7;
const uint32_t HIDEUI_NOTIFY_UNCHECKED = 8;
// Any of these counts as the player being active. HideUiListen walks this one list both to
// register and to unregister, so an event added here is handled on both sides.
const unsigned HIDEUI_INPUT_EVENTS[]  = { EVENT_MOUSE_MOVE, EVENT_BUTTON_DOWN, EVENT_KEY_DOWN };
const int      HIDEUI_INPUT_PRIORITY  = 0;

// While armed the control goes through three phases: a delay on a timer, a countdown advanced by
// ticks, and the interface hidden. Input in any phase returns it to the start of the delay
// (HideUiInput), and HideUiArm with false stops the timer, the ticks and the listening.
struct HideUi : public UiCtlInstance {
    void OnCreate (void * data) override;
    void OnDestroy () override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result);

    Ui::CLayout layout;
    // Runs from a negative number of seconds up to zero; it has a meaning only while the control
    // is subscribed to ticks.
    UiCountdown countdown = {};
    // False only between the hiding in the tick handler and the next HideUiShow. It records what
    // this control did, not what the interface looks like, so a control that hid nothing also
    // shows nothing.
    bool        shown = true;       // the interface, as this control left it
    // True while the input handlers are registered; it keeps registering and unregistering in
    // pairs.
    bool        listening = false;
};

// The input handler is a plain function that is given no control, so it finds the control through
// this pointer. OnCreate sets it and OnDestroy clears it.
HideUi * s_instance;

// Puts back the bare label, which drops the remaining time that HideUiCountdownLabel appended.
void HideUiResetLabel (const HideUi & hide) {
    CtlBtnSetText(hide.m_frameId, TextFromId(UI_CTLHIDEUI_TEXT));
}

// Undoes the hiding of the tick handler. It is called on every input event, mouse moves included,
// so the early return also keeps those from calling the frame system each time.
void HideUiShow (HideUi * hide) {
    if (hide->shown)
        return;
    hide->shown = true;
    FrameShowInterface(true);
    FrameShowCursor(true);
}

// Input ends a running countdown, brings back a hidden interface and starts the delay anew. A
// click that unchecks the button works in either order: if it is seen here first, HideUiArm kills
// the timer set below; if the notification came first, listening is already false.
void HideUiInput (const EventHandlerHdr &, const void *) {
    HideUi * hide = s_instance;
    if (!hide || !hide->listening)
        return;
    // Input may also come during the delay, before the timer has subscribed to ticks, so this call
    // is made without knowing whether there is a subscription to end.
    FrameUnsubscribeMsg(hide->m_frameId, FRAME_MSG_TICK);
    HideUiResetLabel(*hide);
    HideUiShow(hide);
    // The delay counts from the latest input, under the same timer code that HideUiArm kills.
    FrameTimerSet(hide->m_frameId, UI_CTLHIDEUI_TIMER_DELAY, UI_CTLHIDEUI_DELAY_S);
}

// Arming can be asked for twice in a row, by the notification and by UI_CTLHIDEUI_MSG_ARM; without
// the check the second request would register each handler again.
void HideUiListen (HideUi * hide, bool on) {
    if (on == hide->listening)
        return;
    hide->listening = on;
    for (unsigned id : HIDEUI_INPUT_EVENTS) {
        if (on)
            EventRegisterHandler(id, HideUiInput, HIDEUI_INPUT_PRIORITY);
        else
            EventUnregisterHandler(id, HideUiInput);
    }
}

// Arming hides nothing yet: it listens and starts the delay, and arming again restarts that delay.
// Disarming has to cover each phase, so it ends both the timer and the ticks without asking which
// of them is in use.
void HideUiArm (HideUi * hide, bool on) {
    if (on) {
        HideUiListen(hide, true);
        FrameTimerSet(hide->m_frameId, UI_CTLHIDEUI_TIMER_DELAY, UI_CTLHIDEUI_DELAY_S);
        return;
    }
    FrameTimerKill(hide->m_frameId, UI_CTLHIDEUI_TIMER_DELAY);
    FrameUnsubscribeMsg(hide->m_frameId, FRAME_MSG_TICK);
    HideUiResetLabel(*hide);
    HideUiListen(hide, false);
}

// The label is built in two steps: the button's text with a literal space after it, then the
// countdown's own text joined to that.
void HideUiCountdownLabel (const HideUi & hide) {
    const CodedString * label = TextConcatEncode(TextFromId(UI_CTLHIDEUI_TEXT), CONST_TEXT_LITERAL,
        TEXT_PARAM_STR_FIRST, L" ", 0);
    CtlBtnSetText(hide.m_frameId, TextConcat(label, UiCountdownText(hide.countdown)));
}

bool IsChecked (FrameId frameId) {
    return UiCtlAnswers(frameId, CTLBTN_MSG_IS_CHECKED);
}

bool IsPushed (FrameId frameId) {
    return UiCtlAnswers(frameId, CTLBTN_MSG_IS_PUSHED);
}

// The base is the ordinary button. The styles are added with an or, so the ones the creator passed
// stay set.
uint32_t HideUi::OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_BASE_CLASS) {
        FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
        base->baseProc = UiCtlBtnProc;
        *base->styles |= HIDEUI_STYLES_ADDED;
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

// One at a time: the newer replaces the older (UiCtlHideUiProc).
void HideUi::OnCreate (void *) {
    layout.SetFrame(m_frameId);
    // Holds because UiCtlHideUiProc destroys the older control before this one is created, and
    // that control's OnDestroy clears the pointer.
    ASSERT(!s_instance);
    s_instance = this;
    HideUiResetLabel(*this);
}

// Both the interface and the cursor come back with the control.
void HideUi::OnDestroy () {
    // The control may go while the interface is hidden, and after that no input handler would be
    // left to show it again.
    HideUiShow(this);
    // The handlers are registered as functions, not for this frame, so they do not end with it.
    // Left in place, they would be registered a second time by the next control that is armed.
    HideUiListen(this, false);
    ASSERT(s_instance == this && "s_instance == this");
    s_instance = nullptr;
}

// The sequence runs through this method: a checked notification or the arm message starts the
// timer, the timer starts the ticks, and the tick that reaches zero hides the interface.
// HideUiInput leads back to the timer from outside.
uint32_t HideUi::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_NOTIFY: {
            const uint32_t notifyId = ((const FrameNotifyMsg *)data)->notifyId;
            if (notifyId == HIDEUI_NOTIFY_CHECKED || notifyId == HIDEUI_NOTIFY_UNCHECKED)
                HideUiArm(this, notifyId == HIDEUI_NOTIFY_CHECKED);
            break;
        }
        case UI_CTLHIDEUI_MSG_ARM:
            // The pointer itself is the flag: anything but null arms, and it is not read through.
            HideUiArm(this, data != nullptr);
            break;
        case FRAME_MSG_TIMER:
            ASSERT(((const FrameMsgTimer *)data)->code == UI_CTLHIDEUI_TIMER_DELAY
                && "msg.code == TIMER_COUNTDOWN_DELAY");
            // UI_CTLHIDEUI_MSG_ARM can arm a button that is not checked. The timer then starts no
            // countdown, but the control goes on listening, so the next input sets the timer again
            // and the button is asked anew.
            if (IsChecked(m_frameId)) {
                // The countdown starts below zero and is advanced upwards; the tick handler takes
                // zero as its end.
                UiCountdownSet(&countdown, -UI_CTLHIDEUI_COUNTDOWN_S);
                // Written at once, since the tick handler writes the label only when the countdown
                // reports a change.
                HideUiCountdownLabel(*this);
                FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
            }
            return 0;
        case FRAME_MSG_TICK: {
            bool changed = false;
            UiCountdownAdvance(&countdown, ((const FrameMsgTick *)data)->smoothed, &changed);
            // Ticks rarely land on zero exactly, so passing it counts too: with 0.02 s left the
            // value is -0.02, and a tick of 0.03 s makes it 0.01, which ends the countdown.
            if (UiCountdownGet(countdown) >= 0) {
                // Without this the finished countdown would be handled again on every tick. The
                // input handlers stay registered, as they are what brings the interface back.
                FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TICK);
                HideUiResetLabel(*this);
                if (shown) {
                    // Has to be set along with the hiding: HideUiShow does nothing while shown is
                    // true, and the interface would stay hidden.
                    shown = false;
                    FrameShowInterface(false);
                    FrameShowCursor(false);
                }
            }
            else if (changed)
                HideUiCountdownLabel(*this);
            break;
        }
        case FRAME_MSG_LAYOUT:
        case FRAME_MSG_MEASURE:
            // What the layout does not take goes on to the base class.
            if (UiCtlLayoutMsg(layout, hdr, data))
                return 0;
            break;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

//===========================================================================
// Expand and arrow buttons
//===========================================================================
const uint32_t EXPAND_STYLES_ADDED    = 0x18000;

// Four 16 x 16 images of art 32 x 32.
UiArtClassImageList s_imageList({ 193142, GR_FORMAT_DXT3, UI_CTL_ART_OP, UI_CTL_IMAGE_ARG, { 16, 16 }, { 32, 32 }, 4 });

const uint32_t FILE_ARROW_PUSHED      = 134698;     // 32 x 32
const uint32_t FILE_ARROW_HOVER       = 134696;
const Coord2u  ARROW_ART_DIMS         = { 32, 32 };
const uint32_t FILE_CHECK_MARK        = 157942;     // 64 x 64
const Coord2u  CHECK_MARK_ART_DIMS    = { 64, 64 };
// Corners, not a size: x from 32 to 64 and y from 0 to 32, a 32 x 32 quarter of the 64 x 64 art.
const Rect2u   CHECK_MARK_REGION      = { 32, 0, 64, 32 };
// The check mark is put on this fixed layer, while the pushed and hover art uses the layer that
// comes with the message.
const unsigned CHECK_MARK_LAYER       = 4;
const FrameRectF ARROW_INSETS         = { 10, 10, 10, 2 };
const FrameRectF IME_PAGE_INSETS      = { 4, 4, 4, 4 };
// Added to the insets while the button is pushed. The two x values cancel out, as do the two y
// values, so the content moves by 2 without changing size.
const FrameRectF ARROW_PUSHED         = { 2, -2, -2, 2 };
const CtlBtnBoxMetrics ARROW_METRICS  = { 32, 32, 8 };

// For the arrow button { 10, 10, 10, 2 } becomes { 12, 8, 8, 4 } when pushed: the sums stay 20
// across and 12 along y. An offset whose sums are not zero would resize the content on each press.
FrameRectF ButtonInsets (FrameId frameId, const FrameRectF & insets) {
    if (!IsPushed(frameId))
        return insets;
    const FrameRectF & p = ARROW_PUSHED;
    return { insets.x0 + p.x0, insets.y0 + p.y0, insets.x1 + p.x1, insets.y1 + p.y1 };
}

// Shared by the arrow button and the two page buttons, which differ only in their insets and, for
// the page buttons, in a label set at creation.
uint32_t ArrowProc (const FrameMsgHdr & hdr, void * data, void * result, const FrameRectF & insets) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlBtnProc;
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            if (content.selector == 0) {
                // Pushed wins over hover, as a button being pressed usually has the mouse over it
                // as well. In the plain state art is 0 and nothing is drawn, but the message still
                // ends here and does not reach the base button.
                const uint32_t art = IsPushed(hdr.frameId) ? FILE_ARROW_PUSHED
                    : FrameIsMouseOver(hdr.frameId) ? FILE_ARROW_HOVER : 0;
                if (art)
                    UiCtlAddArtRegion(hdr.frameId, content.rect, art, ARROW_ART_DIMS, nullptr, content.layer,
                        content.out);
                return 0;
            }
            // An unchecked box draws nothing, and again the base is not asked to draw its own.
            if (content.selector == CTLBTN_PART_BOX) {
                if (IsChecked(hdr.frameId))
                    UiCtlAddArtRegion(hdr.frameId, content.rect, FILE_CHECK_MARK, CHECK_MARK_ART_DIMS,
                        &CHECK_MARK_REGION, CHECK_MARK_LAYER, content.out);
                return 0;
            }
            break;
        }
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = ButtonInsets(hdr.frameId, insets);
            return 0;
        case CTLBTN_MSG_BOX_METRICS:
            *(CtlBtnBoxMetrics *)data = ARROW_METRICS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Only the label is added here; the create message then goes on through ArrowProc to the base like
// any other.
uint32_t ImePageProc (const FrameMsgHdr & hdr, void * data, void * result, const wchar_t label[]) {
    if (hdr.msgId == FRAME_MSG_CREATE)
        CtlBtnSetPlainText(hdr.frameId, label);
    return ArrowProc(hdr, data, result, IME_PAGE_INSETS);
}

//===========================================================================
// Edit box
//===========================================================================
const uint32_t FILE_EDIT_FOCUSED      = 134717;     // 32 x 16
const uint32_t FILE_EDIT              = 134716;
const Coord2u  EDIT_ART_DIMS          = { 32, 16 };
const uint32_t EDIT_CARET_COLOR       = 0xFFF0F0F0;
const uint32_t EDIT_SELECTION_COLOR   = 0x60A096DC;
const FrameRectF EDIT_INSETS          = { 6, 3, 6, 3 };
const uint32_t EDIT_TEXT_COLOR        = 0xFFF0F0F0;
const uint32_t EDIT_TEXT_DISABLED     = 0xFFA0A0A0;
const TextId   EDIT_CAPS_TEXT         = 42;
const unsigned IME_LANG_OTHER         = 5;
const uint32_t IME_STATE_MODE_SHIFT   = 16;
// The value 1 in the field that starts at IME_STATE_MODE_SHIFT: a state below it has nothing set
// in its upper half.
const uint32_t IME_STATE_SIMPLE       = 0x10000;
// The mode added to this is at least 1, so the constant is one less than the first image used: 1 +
// 4 gives image 5 here, and 1 + 15 gives image 16 for IME_FIRST_CHS.
const uint32_t IME_FIRST_CHT          = 4;
const uint32_t IME_FIRST_CHS          = 15;

// The two materials are shared by all edit boxes. They are built when the class is registered and
// destroyed when it shuts down, so a single box must not destroy them.
HGrMaterial s_editCaretMaterial;
HGrMaterial s_editSelectionMaterial;
// The indicators: 24 images of 17 x 17 of art 128 x 128.
UiArtClassImageList s_imeImageList({ 8959, GR_FORMAT_DXT3, UI_CTL_ART_OP, UI_CTL_IMAGE_ARG, { 17, 17 }, { 128, 128 },
                                     UI_CTLEDIT_IMAGES });

// Without a material the part is left out.
void AddMaterial (FrameId frameId, const FrameMsgContent & content, HGrMaterial material) {
    if (material)
        FrameContentAddMaterial(frameId, content.rect, material, { 0, 0 }, { 1, 1 }, content.layer, content.out);
}

// Draws the four parts that UiCtlEditBoxExProc passes on. Nothing is reported back: the caller
// treats the part as done even when nothing was added.
void EditContent (const FrameMsgHdr & hdr, const FrameMsgContent & content) {
    switch (content.selector) {
        case CTL_EDIT_PART_BACKGROUND: {
            // Starts at 0 so that a query left unanswered counts as not read-only.
            uint32_t readOnly = 0;
            FrameSendMsg(hdr.frameId, CTL_EDIT_MSG_GET_READ_ONLY, nullptr, &readOnly);
            // The focused art tells the player that typing works here, so a read-only box keeps
            // the plain art even with the focus.
            const bool writable = FrameIsFocused(hdr.frameId) && !readOnly;
            // The art is the whole box, as a button's is: the insets keep the text off the
            // art's border. Over the client alone the border would run through the text.
            FrameSizeF size;
            FrameGetRects(hdr.frameId, nullptr, &size, nullptr, nullptr);
            UiCtlAddArt(hdr.frameId, { 0, 0, size.w, size.h }, writable ? FILE_EDIT_FOCUSED : FILE_EDIT,
                EDIT_ART_DIMS, content.layer, content.out);
            break;
        }
        case CTL_EDIT_PART_CARET:
            AddMaterial(hdr.frameId, content, s_editCaretMaterial);
            break;
        case CTL_EDIT_PART_SELECTION:
            AddMaterial(hdr.frameId, content, s_editSelectionMaterial);
            break;
        case CTL_EDIT_PART_INDICATOR: {
            // The input-method language and mode are asked for without naming a frame, so only the
            // box with the focus shows them. The image list is checked because there may be none
            // to draw from.
            if (!FrameIsFocused(hdr.frameId) || !s_imeImageList)
                break;
            const uint32_t image = UiCtlEditImeImage(EventImeGetLanguage(), EventImeGetMode());
            if (image != UI_CTLEDIT_NO_IMAGE)
                FrameContentAddImage(hdr.frameId, s_imeImageList, image, content.rect, content.layer, content.out);
            break;
        }
        default:
            break;
    }
}

//===========================================================================
// Input-method windows
//===========================================================================
const uint32_t IME_BORDER_FLAGS       = UI_CTLBORDER_RAISED;
// The procs are for the parts of the candidate window: next page, previous page, entry, spinner
// and page text. UiCtlImeCandProc hands the whole record over when asked for its metrics.
const CtlImeCandMetrics CAND_METRICS  = { UiCtlImePageNextProc, UiCtlImePagePrevProc, UiCtlImeCandEntryProc,
    UiCtlSpinnerProc, UiCtlImePageTextProc, 2, 3, 6, 16, 60, 24 };
const uint32_t PAGE_TEXT_DRAW_FLAGS   = 17;
const uint32_t CAND_NUMBER_ALIGN_ADD  = 1;

} // namespace

//===========================================================================
// Hide-interface button
//===========================================================================
FrameId UiCtlHideUiGetInstance () {
    // Returns 0 when there is no such control.
    return s_instance ? s_instance->m_frameId : 0;
}

uint32_t UiCtlHideUiProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // One at a time: the newer replaces the older.
    if (hdr.msgId == FRAME_MSG_CREATE && s_instance)
        FrameDestroy(s_instance->m_frameId);
    // FrameDestroy must have run the older control's OnDestroy by now: that shows the interface
    // again, which the new control takes as its starting state, and clears s_instance, which
    // OnCreate asserts.
    return UiCtlInstanceProc<HideUi, UiCtlClassMsgPre<HideUi>>(hdr, data, result);
}

//===========================================================================
// Expand and arrow buttons
//===========================================================================
uint32_t UiCtlBtnExpandProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS: {
            FrameMsgBaseClass * base = (FrameMsgBaseClass *)data;
            base->baseProc = UiCtlBtnProc;
            *base->styles |= EXPAND_STYLES_ADDED;
            return 0;
        }
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            // One call serves both messages; the list tells them apart by the header.
            s_imageList.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            if (content.selector == 0) {
                // Checked counts 2 and hover 1, which gives 0 to 3 for the four images: checked
                // with the mouse over it is 3, unchecked with the mouse over it is 1. The art has
                // to keep this order.
                const uint32_t image = (IsChecked(hdr.frameId) ? 2 : 0) + (FrameIsMouseOver(hdr.frameId) ? 1 : 0);
                if (s_imageList)
                    FrameContentAddImage(hdr.frameId, s_imageList, image, content.rect, content.layer, content.out);
                return 0;
            }
            if (content.selector == CTLBTN_PART_BOX)
                return 0;       // the arrow is the box
            break;
        }
        // No insets, so nothing of the button's area is held back.
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { 0, 0, 0, 0 };
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiCtlArrowBtnProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return ArrowProc(hdr, data, result, ARROW_INSETS);
}

uint32_t UiCtlImePageNextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return ImePageProc(hdr, data, result, L">");
}

uint32_t UiCtlImePagePrevProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return ImePageProc(hdr, data, result, L"<");
}

//===========================================================================
// Edit box
//===========================================================================
uint32_t UiCtlEditImeImage (unsigned language, uint32_t state) {
    // These two have no indicator, whatever the state is.
    if (language == IME_LANG_NONE || language == IME_LANG_OTHER)
        return UI_CTLEDIT_NO_IMAGE;
    // State 0 gives image 0 for each remaining language, and another state below 0x10000 gives the
    // language's own number. From 0x10000 on the upper half is the mode: 0x20000 gives 2 + 4 = 6
    // for IME_LANG_CHT and 2 + 15 = 17 for IME_LANG_CHS.
    uint32_t image;
    if (state == 0)
        image = 0;
    else if (state < IME_STATE_SIMPLE)
        image = language;
    else if (language == IME_LANG_CHT)
        image = (state >> IME_STATE_MODE_SHIFT) + IME_FIRST_CHT;
    else if (language == IME_LANG_CHS)
        image = (state >> IME_STATE_MODE_SHIFT) + IME_FIRST_CHS;
    else
        return UI_CTLEDIT_NO_IMAGE;     // a conversion mode only the Chinese methods report
    // The mode comes from outside and has no upper limit here. With the 24 images of the list,
    // mode 8 of IME_LANG_CHS is the last, 23; mode 9 would be 24 and gets no indicator.
    return image < UI_CTLEDIT_IMAGES ? image : UI_CTLEDIT_NO_IMAGE;
}

uint32_t UiCtlEditBoxProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlEditProc;
            return 0;
        case FRAME_MSG_CREATE:
            // The game's look is a class added on top of the plain edit control, so this proc only
            // picks the base and adds it. The create message still goes on to the edit control.
            FrameAddClass(hdr.frameId, UiCtlEditBoxExProc, 0);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiCtlEditBoxExProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            // Registering twice without a shutdown between would overwrite the handles and lose
            // the first materials.
            ASSERT(!s_editCaretMaterial && "!s_editCaretMaterial");
            s_editCaretMaterial = GrBuildSolidMaterial(EDIT_CARET_COLOR);
            s_editSelectionMaterial = GrBuildSolidMaterial(EDIT_SELECTION_COLOR);
            s_imeImageList.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_CLASS_SHUTDOWN:
            if (s_editCaretMaterial)
                GrMaterialDestroy(s_editCaretMaterial);
            if (s_editSelectionMaterial)
                GrMaterialDestroy(s_editSelectionMaterial);
            // Cleared so that the class can be registered again past the assert, and so that
            // AddMaterial does not use a destroyed material.
            s_editCaretMaterial = s_editSelectionMaterial = nullptr;
            s_imeImageList.OnClassMsg(hdr);
            return 0;
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & content = *(const FrameMsgContent *)data;
            // Only these four parts are replaced; any other is left to the edit control.
            switch (content.selector) {
                case CTL_EDIT_PART_BACKGROUND:
                case CTL_EDIT_PART_CARET:
                case CTL_EDIT_PART_SELECTION:
                case CTL_EDIT_PART_INDICATOR:
                    EditContent(hdr, content);
                    return 0;
                default:
                    break;
            }
            break;
        }
        case FRAME_MSG_ENABLED:
            // The text colour depends on whether the box is enabled, so the content already built
            // is out of date. The message then goes on to the base.
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = EDIT_INSETS;
            return 0;
        // The colour is picked each time the text is drawn, so nothing has to be stored when the
        // box is enabled or disabled.
        case CTL_EDIT_MSG_DRAW_TEXT:
            UiCtlAddLabel(hdr.frameId, *(const FrameTextDrawMsg *)data, 0, 0,
                FrameIsEnabled(hdr.frameId) ? EDIT_TEXT_COLOR : EDIT_TEXT_DISABLED);
            return 0;
        case CTL_EDIT_MSG_CAPS_HINT:
            *(CtlEditCapsHint *)data = { TextFromId(EDIT_CAPS_TEXT), UiCtlTipProc };
            break;
        case CTL_EDIT_MSG_IME_PROCS:
            // The record belongs to the sender and is filled in place, so it must be there. Unlike
            // the insets, the message then still goes on to the base.
            ASSERT(data && "param");
            *(CtlEditImeProcs *)data = { UiCtlImeCandProc, UiCtlImeReadingProc, UiCtlSpinnerProc };
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Input-method windows
//===========================================================================
uint32_t UiCtlImeCandProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlImeCandProc;
            return 0;
        case FRAME_MSG_CREATE:
            // The border is a class of its own, added once at creation; the message goes on so
            // that the base can set itself up.
            FrameAddClass(hdr.frameId, UiCtlBorderProc, IME_BORDER_FLAGS);
            break;
        // Ends here, so the base window is not given this message.
        case FRAME_MSG_RENDER:
            return 0;
        case CTL_IME_CAND_MSG_METRICS:
            ASSERT(data && "param");
            *(CtlImeCandMetrics *)data = CAND_METRICS;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiCtlImeReadingProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlImeReadingProc;
            return 0;
        case FRAME_MSG_CREATE:
            FrameAddClass(hdr.frameId, UiCtlBorderProc, IME_BORDER_FLAGS);
            break;
        case FRAME_MSG_CONTENT:
            // Only part 0 is held back; the other parts are drawn by the base.
            if (((const FrameMsgContent *)data)->selector == 0)
                return 0;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

uint32_t UiCtlImeCandEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == CTL_TEXTSEL_MSG_DRAW_NUMBER) {
        // The message is changed in a copy, so the sender's record stays as it was. The copy lives
        // on the stack, so UiCtlSelectTextProc must be finished with it when it returns.
        FrameTextDrawMsg rec = *(const FrameTextDrawMsg *)data;
        // Added to the flags already set, and only for the entry's number; the entry's other
        // messages pass through unchanged.
        rec.formatFlags |= CAND_NUMBER_ALIGN_ADD;
        return UiCtlSelectTextProc(hdr, &rec, result);
    }
    return UiCtlSelectTextProc(hdr, data, result);
}

uint32_t UiCtlImePageTextProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlTextProc;
            return 0;
        case FRAME_MSG_CREATE:
            // The flags travel in the pointer value itself, not behind an address.
            FrameSendMsg(hdr.frameId, CTLTEXT_MSG_DRAW_FLAGS, (void *)(uintptr_t)PAGE_TEXT_DRAW_FLAGS, nullptr);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}
