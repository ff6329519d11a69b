// The button control.
#include "engine/controls/ctlbtn.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/str.h"
#include "base/rtl/unicode.h"
#include "engine/controls/ctl_local.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/grbuild.h"

namespace {

// Message 72 returns this bit as it stands, so it has to stay 0x1 for the answer to be 0 or 1.
const uint32_t BTN_STATE_CHECKED = 0x1;
const uint32_t BTN_STATE_BLINK   = 0x2;     // the label is hidden
const uint32_t BTN_STATE_PUSHED  = 0x4;

const unsigned BTN_TEXT_GROWTH = 128;
// Layer numbers, not masks: they are shifted into a bit wherever layers are tested or invalidated,
// so layer 4 is 0x10 and layer 6 is 0x40.
const unsigned BTN_LAYER_IMAGE = 4;
const unsigned BTN_LAYER_LABEL = 6;
const uint32_t BTN_TIMER_BLINK = 0;

// Hotkeys are registered plain and with Alt, ahead of the focus.
const uint32_t BTN_HOTKEY_FLAGS[] = { 0, FRAME_KEY_PRIORITY | FRAME_KEY_ALT };

const uint32_t BTN_COLOR_ON      = 0xFF8080FF;      // checked or pushed
const uint32_t BTN_COLOR_HOVER   = 0xFF808080;
const uint32_t BTN_COLOR_IDLE    = 0xFF404040;
const uint32_t BTN_TEXT_DISABLED = 0xFF808080;
const uint32_t BTN_TEXT_HOVER    = 0xFFFFFFFF;
const uint32_t BTN_TEXT_IDLE     = 0xFFDCDCDC;
const uint32_t BTN_MATERIAL_FLAGS = 0x3E0;
const float    BTN_INSET = 4.0f;

// One instance per button, allocated in CtlBtnCreate, kept in *hdr.param and deleted in
// CtlBtnDestroy.
struct CtlBtn {
    uint32_t        state = 0;
    // The coded label with its terminator from index 0, the decoded label after it;
    // a plain label alone.
    TArray<wchar_t> text { BTN_TEXT_GROWTH };
    // A positive value is the index in text where the decoded label starts. The coded "abc" takes
    // 4 elements with its terminator, so its decoded label starts at 4.
    int             decodedIndex = -1;      // -1 none yet, 0 plain
    // Owned: a duplicate of the handle passed with message 75, destroyed when it is replaced or
    // when the button goes.
    HFrameImageList imageList = nullptr;
    uint32_t        imageIndex = 0;
    // Also the on/off flag of the blink: 0 means no blink is running.
    float           blinkPeriod = 0;
};

// Fetch the instance again after any call that can run foreign code, once FrameIsValid has
// confirmed the frame: the pointer dies with the button.
CtlBtn * Btn (const FrameMsgHdr & hdr) {
    return (CtlBtn *)CtlInstanceGet(hdr);
}

// Null while a coded label still waits for its decoded text. The result points into text, so it
// must not be kept across a change of that array.
const wchar_t * Label (const CtlBtn * btn) {
    return btn->decodedIndex >= 0 ? btn->text.Ptr() + btn->decodedIndex : nullptr;
}

bool HasBox (uint32_t styles) {
    return (styles & (CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_RADIO)) && !(styles & CTLBTN_STYLE_NO_BOX);
}

// Replaces the whole array, the decoded label included. Callers therefore unregister the old
// hotkey first and set decodedIndex to match the new content.
void SetText (CtlBtn * btn, const wchar_t text[]) {
    btn->text.Assign(text, StrLen(text) + 1);
}

// The label's hotkey when it has a key: letters outside A-Z have none, so such a
// hotkey is shown but not registered. 0 for none.
uint32_t HotkeyKey (const CtlBtn * btn) {
    const wchar_t * label = Label(btn);
    const uint32_t key = label ? CtlBtnGetHotkey(label) : 0;
    return key < FRAME_KEYS ? key : 0;
}

// The key is worked out from the current label each time, so unregistering must come before text
// or decodedIndex changes; otherwise the old label's key would stay registered. For "_Save" the
// key is 'S', registered once per entry of BTN_HOTKEY_FLAGS.
void RegisterHotkey (FrameId frameId, const CtlBtn * btn, bool on) {
    const uint32_t key = HotkeyKey(btn);
    if (!key)
        return;
    for (uint32_t flags : BTN_HOTKEY_FLAGS) {
        if (on)
            FrameRegisterKey(frameId, key, flags);
        else
            FrameUnregisterKey(frameId, key, flags);
    }
}

// Whether a key down is one the button registered: a key of its style without
// modifiers, or its hotkey alone or with Alt, and never an auto-repeat (none of its
// registrations asks for repeats). The focus receives every key (Tab, the modifier
// keys themselves, letters), and only these click it.
bool IsOwnKey (const FrameMsgHdr & hdr, const CtlBtn * btn, const FrameKeyMsg & key) {
    if (key.repeat)
        return false;
    if (key.modifiers == CTL_MODIFIER_NONE) {
        const bool enterAndSpace = (hdr.styles & (CTLBTN_STYLE_KEYS | CTLBTN_STYLE_DEFAULT)) != 0;
        if (enterAndSpace && (key.key == CTL_KEY_ENTER || key.key == CTL_KEY_NUMPAD_ENTER || key.key == CTL_KEY_SPACE))
            return true;
        if ((hdr.styles & CTLBTN_STYLE_ESCAPE) && key.key == CTL_KEY_ESCAPE)
            return true;
    }
    // Reached with no modifiers too, since a plain key that matched no style may still be the
    // hotkey. Any other modifier or combination ends here.
    if (key.modifiers != CTL_MODIFIER_NONE && key.modifiers != FRAME_MODIFIER_ALT)
        return false;
    const uint32_t hotkey = HotkeyKey(btn);
    return hotkey && key.key == hotkey;
}

void Invalidate (FrameId frameId, unsigned layer) {
    FrameInvalidateLayers(frameId, 1u << layer);
}

void InvalidateAll (FrameId frameId) {
    FrameInvalidateContent(frameId);
    FrameUpdateLayout(frameId);
}

// The parent's handler may destroy the button, so callers check FrameIsValid before they touch the
// frame or the instance again.
void Notify (FrameId frameId, uint32_t notifyId) {
    FrameNotifyParent(frameId, notifyId, 0, 0);
}

// Changes the bit only; repainting and notifying are left to the caller, which is how message 71
// stays silent while a click notifies.
void SetChecked (CtlBtn * btn, bool checked) {
    btn->state = checked ? btn->state | BTN_STATE_CHECKED : btn->state & ~BTN_STATE_CHECKED;
}

// The radio buttons of the group around frameId, but not frameId, are unchecked.
void UncheckGroup (FrameId frameId) {
    // Read before any message goes out, because the walks below still need the parent after
    // handlers have run.
    const FrameId parentId = FrameGetParent(frameId);
    // A button with the group style is the first of its group, so nothing before it belongs to the
    // group.
    if (!(FrameTestStyles(frameId, CTLBTN_STYLE_GROUP))) {
        // Walks back up to and including the button with the group style. With A (group), B, C, D
        // (group) and a click on C, this loop unchecks B and A, and the forward loop stops at D.
        for (FrameId sib = FrameGetRelative(parentId, FRAME_REL_CHILD_PREV, frameId); sib; ) {
            // A sibling of another class ends the group. A button that is not a radio button is
            // only passed over.
            if (!FrameHasClass(sib, CtlBtnProc))
                break;
            if (FrameTestStyles(sib, CTLBTN_STYLE_RADIO))
                CtlSendMsg71Value(sib, 0);
            // The group style is tested after the uncheck, since the first button is itself a
            // member. The validity tests come first because the message may have destroyed either
            // frame.
            if (!FrameIsValid(frameId) || !FrameIsValid(sib) || FrameTestStyles(sib, CTLBTN_STYLE_GROUP))
                break;
            sib = FrameGetRelative(parentId, FRAME_REL_CHILD_PREV, sib);
        }
    }
    if (!FrameIsValid(frameId))
        return;
    for (FrameId sib = FrameGetRelative(parentId, FRAME_REL_CHILD_NEXT, frameId); sib; ) {
        // Going forward, a button with the group style starts the next group, so the walk stops
        // before touching it.
        if (!FrameHasClass(sib, CtlBtnProc) || FrameTestStyles(sib, CTLBTN_STYLE_GROUP))
            break;
        if (FrameTestStyles(sib, CTLBTN_STYLE_RADIO))
            CtlSendMsg71Value(sib, 0);
        if (!FrameIsValid(frameId) || !FrameIsValid(sib))
            break;
        sib = FrameGetRelative(parentId, FRAME_REL_CHILD_NEXT, sib);
    }
}

// Every route to a click ends here: keys, mouse, message 70 and the click request. The frame may
// be gone on return, as each notification runs the parent's code.
void CtlBtnClick (const FrameMsgHdr & hdr) {
    const FrameId frameId = hdr.frameId;
    if (!FrameIsEnabled(frameId))
        return;
    CtlBtn * btn = Btn(hdr);
    // The check box style wins when the radio style is set as well.
    if (hdr.styles & CTLBTN_STYLE_CHECKBOX) {
        const bool wasChecked = (btn->state & BTN_STATE_CHECKED) != 0;
        // The new state is stored before the parent is told, so a handler that asks with message
        // 72 gets the new value. btn is not used after the notification.
        SetChecked(btn, !wasChecked);
        InvalidateAll(frameId);
        Notify(frameId, wasChecked ? CTLBTN_NOTIFY_UNCHECKED : CTLBTN_NOTIFY_CHECKED);
    }
    else if (hdr.styles & CTLBTN_STYLE_RADIO) {
        // A click on a radio button that is already checked raises no checked notification, but it
        // still unchecks the group and still reports the click.
        if (!(btn->state & BTN_STATE_CHECKED)) {
            SetChecked(btn, true);
            InvalidateAll(frameId);
            // The parent hears this before UncheckGroup runs, so the previously checked button of
            // the group can still read as checked inside the handler.
            Notify(frameId, CTLBTN_NOTIFY_CHECKED);
        }
        if (FrameIsValid(frameId))
            UncheckGroup(frameId);
    }
    // Raised for push buttons as well, and after the checked or unchecked notification.
    if (FrameIsValid(frameId))
        Notify(frameId, CTLBTN_NOTIFY_CLICKED);
}

void CtlBtnCreate (const FrameMsgHdr & hdr, const CtlBtnCreateParam * param) {
    CtlBtn * btn = new CtlBtn;
    *hdr.param = btn;
    const FrameId frameId = hdr.frameId;
    // Without a coded text the array stays empty and decodedIndex stays -1, so there is no label
    // and DecodeAgain has nothing to do.
    if (param && param->codedText) {
        SetText(btn, param->codedText);
        // The decoded text comes back as FRAME_MSG_TEXT_DECODED; ApplyDecodedText then stores it
        // and registers the hotkey, which is why no hotkey is registered here.
        FrameDecodeText(frameId, btn->text.Ptr(), 0);
    }
    // This message is what leads to DecodeAgain.
    FrameSubscribeMsg(frameId, FRAME_MSG_FONT_SET);
    if (hdr.styles & CTLBTN_STYLE_KEYS) {
        FrameRegisterKey(frameId, CTL_KEY_ENTER, 0);
        FrameRegisterKey(frameId, CTL_KEY_NUMPAD_ENTER, 0);
        FrameRegisterKey(frameId, CTL_KEY_SPACE, 0);
    }
    // Only the two Enter keys get priority on a default button; Space is registered plain, as for
    // the keys style. IsOwnKey has to accept every key registered here, or its key down would not
    // click.
    if (hdr.styles & CTLBTN_STYLE_DEFAULT) {
        FrameRegisterKey(frameId, CTL_KEY_ENTER, FRAME_KEY_PRIORITY);
        FrameRegisterKey(frameId, CTL_KEY_NUMPAD_ENTER, FRAME_KEY_PRIORITY);
        FrameRegisterKey(frameId, CTL_KEY_SPACE, 0);
    }
    if (hdr.styles & CTLBTN_STYLE_ESCAPE)
        FrameRegisterKey(frameId, CTL_KEY_ESCAPE, FRAME_KEY_PRIORITY);
}

void CtlBtnDestroy (const FrameMsgHdr & hdr) {
    CtlBtn * btn = Btn(hdr);
    if (btn->imageList)
        FrameImageListDestroy(btn->imageList);
    delete btn;
    *hdr.param = nullptr;
}

// The metrics start at zero and stay so when nobody answers, which gives a box of no size and no
// gap. Sending the message can destroy the frame, so both callers check it before fetching the
// instance.
CtlBtnBoxMetrics BoxMetrics (FrameId frameId) {
    CtlBtnBoxMetrics metrics = { 0, 0, 0 };
    FrameSendMsg(frameId, CTLBTN_MSG_BOX_METRICS, &metrics, nullptr);
    return metrics;
}

// The default look of the background: one rectangle, lit while checked or pushed.
void DrawBackground (FrameId frameId, const FrameMsgContent & request) {
    uint32_t color = BTN_COLOR_IDLE;
    // Asked through messages 72 and 73, since only the frame id is at hand. Checked or pushed
    // takes precedence over the mouse being over.
    if (CtlGetMsg72(frameId) || CtlGetMsg73(frameId))
        color = BTN_COLOR_ON;
    else if (FrameIsMouseOver(frameId))
        color = BTN_COLOR_HOVER;
    HGrMaterial material = GrBuildSolidMaterialEx(color, BTN_MATERIAL_FLAGS, 0);
    const FrameRectF & r = request.rect;
    // The rectangle is drawn one unit inside the requested one on each side: 0..100 by 0..20
    // becomes 1..99 by 1..19.
    FrameContentAddMaterial(frameId, { r.x0 + 1, r.y0 + 1, r.x1 - 1, r.y1 - 1 }, material, { 0, 0 }, { 1, 1 },
        request.layer, request.out);
    // The material was built for this call alone, so its handle is released here.
    HandleClose((HHandle)material);
}

void CtlBtnBuildContent (const FrameMsgHdr & hdr, const FrameRenderMsg & render) {
    const FrameId frameId = hdr.frameId;
    const CtlBtnBoxMetrics metrics = BoxMetrics(frameId);
    if (!FrameIsValid(frameId))
        return;
    // Fetched only now, because the metrics message above could have destroyed the instance.
    CtlBtn * btn = Btn(hdr);
    const bool box = HasBox(hdr.styles);
    const float w = render.width, h = render.height;

    // With neither image nor box this stays empty, and the label then starts at x 0.
    FrameRectF imageRect = { 0, 0, 0, 0 };
    if (btn->imageList) {
        const FrameSizeF dims = FrameImageListGetDims(btn->imageList);
        // Placed at the left edge and centred vertically: with h 40 and an image 16 high, it runs
        // from 12 to 28. An image list replaces the box.
        imageRect = { 0, h / 2 - dims.h / 2, dims.w, h / 2 - dims.h / 2 + dims.h };
    }
    else if (box)
        imageRect = { 0, h / 2 - metrics.boxHeight / 2, metrics.boxWidth, h / 2 + metrics.boxHeight / 2 };

    // The rectangle above is computed even when this layer is not wanted, because the label is
    // placed from its right edge.
    if (render.layers & (1u << BTN_LAYER_IMAGE)) {
        if (btn->imageList)
            FrameContentAddImage(frameId, btn->imageList, btn->imageIndex, imageRect, BTN_LAYER_IMAGE, nullptr);
        else if (box) {
            FrameRequestContent(frameId, CTLBTN_PART_BOX, 0, imageRect, BTN_LAYER_IMAGE, nullptr);
            if (!FrameIsValid(frameId))
                return;
            // The content request may have run a skin's code, so the instance is fetched again
            // before the label is read.
            btn = Btn(hdr);
        }
    }

    const wchar_t * label = Label(btn);
    if ((render.layers & (1u << BTN_LAYER_LABEL)) && label) {
        // The label takes the width right of the image or box. With a box 16 wide, a gap of 4 and
        // w 100, it gets 20..100.
        FrameRectF rect = { imageRect.x1, 0, w, h };
        if (box)
            rect.x0 += metrics.gap;
        const uint32_t formatFlags = box ? FRAME_TEXT_CENTER_V : FRAME_TEXT_CENTER_H | FRAME_TEXT_CENTER_V;
        // Sent as a message so that a skin can draw the label instead; DrawLabel is the default
        // answer. It goes out during the hidden half of a blink too, with the value set to 1.
        FrameSendTextDrawMsg(frameId, CTLBTN_MSG_DRAW_TEXT, label, -1, rect, formatFlags, 2,
            (btn->state & BTN_STATE_BLINK) ? 1 : 0, nullptr, nullptr);
    }
}

void DrawLabel (FrameId frameId, const FrameTextDrawMsg & rec) {
    if (rec.value)
        return;                             // blinking: hidden
    uint32_t color = BTN_TEXT_IDLE;
    // Disabled is tested first, so a disabled button does not light up under the mouse.
    if (!FrameIsEnabled(frameId))
        color = BTN_TEXT_DISABLED;
    else if (FrameIsMouseOver(frameId))
        color = BTN_TEXT_HOVER;
    FrameContentAddText(frameId, rec.text, (unsigned)rec.length, rec.rect, rec.formatFlags, FRAME_TEXT_STYLE_DEFAULT,
        rec.drawFlags, color, (FrameTextParams *)rec.layout[0], (TArray<HGrModel> *)rec.layout[1], BTN_LAYER_LABEL);
}

float MinWidthFactor (uint32_t styles) {
    // The width styles are one two-bit field, not separate flags: the style for 6 has the bits of
    // both others. They must be masked and compared whole; a single-bit test would confuse them.
    switch (styles & CTLBTN_STYLE_WIDTH_MASK) {
        case CTLBTN_STYLE_WIDTH_3:   return 3.0f;
        case CTLBTN_STYLE_WIDTH_4_5: return 4.5f;
        case CTLBTN_STYLE_WIDTH_6:   return 6.0f;
        // Without a width style the button is still at least as wide as it is high.
        default:                     return 1.0f;
    }
}

FrameSizeF CtlBtnMeasure (const FrameMsgHdr & hdr, const FrameMsgMeasure & measure) {
    const FrameId frameId = hdr.frameId;
    const CtlBtnBoxMetrics metrics = BoxMetrics(frameId);
    if (!FrameIsValid(frameId))
        return { 0, 0 };
    const CtlBtn * btn = Btn(hdr);
    const bool box = HasBox(hdr.styles);
    // The space taken by box and gap, passed as the left edge of the text rectangle and added to
    // the width further down.
    const float boxOffset = box ? metrics.gap + metrics.boxWidth : 0;

    FrameSizeF size;
    if (const wchar_t * label = Label(btn)) {
        // Only a label without a box is forced onto a single line.
        size = FrameMeasureText(frameId, label, FRAME_TEXT_ALL, { boxOffset, 0, measure.width, measure.height },
            box ? 0 : FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    }
    else if (btn->imageList)
        size = FrameImageListGetDims(btn->imageList);
    else {
        // With neither label nor image, the button is a square of one text line.
        const float line = FrameGetTextHeight(frameId);
        size = { line, line };
    }
    // Applied before the box is added, so the factor concerns the label alone. A label of 30 by 12
    // with factor 3 becomes 36 wide; a box of 16 and a gap of 4 then make it 56.
    size.w = MathMaxFloat(size.w, size.h * MinWidthFactor(hdr.styles));
    if (box) {
        size.w += metrics.gap + metrics.boxWidth;
        size.h = MathMaxFloat(size.h, metrics.boxHeight);
    }
    return size;
}

void SetCodedText (const FrameMsgHdr & hdr, const wchar_t * codedText) {
    ASSERT(codedText);
    CtlBtn * btn = Btn(hdr);
    // Must come first: the key is read from the label that is about to be replaced.
    RegisterHotkey(hdr.frameId, btn, false);
    SetText(btn, codedText);
    // Marks the decoded text as pending, so ApplyDecodedText will accept it. Until then Label
    // returns null; repaint, layout and the new hotkey wait for that call.
    btn->decodedIndex = -1;
    FrameDecodeText(hdr.frameId, btn->text.Ptr(), 0);
}

void CtlBtnApplyPlainText (const FrameMsgHdr & hdr, const wchar_t * text) {
    ASSERT(text);
    CtlBtn * btn = Btn(hdr);
    RegisterHotkey(hdr.frameId, btn, false);
    // Zero makes the label start at the beginning of text and also makes ApplyDecodedText ignore a
    // decoded text that arrives later.
    btn->decodedIndex = 0;
    SetText(btn, text);
    Invalidate(hdr.frameId, BTN_LAYER_LABEL);
    FrameUpdateLayout(hdr.frameId);
    // Registered last, since the key now has to come from the new label.
    RegisterHotkey(hdr.frameId, btn, true);
}

void ApplyDecodedText (const FrameMsgHdr & hdr, const FrameMsgTextDecoded & decoded) {
    CtlBtn * btn = Btn(hdr);
    if (btn->decodedIndex != -1)
        return;                     // a plain label came after the coded one: it stays
    // Taken before the append, when the count is exactly the length of the coded string with its
    // terminator. The coded string stays in front so that DecodeAgain can use it again.
    btn->decodedIndex = (int)btn->text.Count();
    btn->text.AddRange(decoded.text, StrLen(decoded.text) + 1);
    Invalidate(hdr.frameId, BTN_LAYER_LABEL);
    FrameUpdateLayout(hdr.frameId);
    RegisterHotkey(hdr.frameId, btn, true);
}

// A language change: a coded label is decoded again; a plain one stays.
void DecodeAgain (const FrameMsgHdr & hdr) {
    CtlBtn * btn = Btn(hdr);
    // Nothing was ever set, or the label is plain.
    if (!btn->text.Count() || btn->decodedIndex == 0)
        return;
    if (btn->decodedIndex > 0) {
        // The hotkey goes while the decoded label is still there to read it from; the cut below
        // then leaves just the coded string and its terminator.
        RegisterHotkey(hdr.frameId, btn, false);
        btn->text.SetCount((unsigned)btn->decodedIndex);
    }
    // Needed for ApplyDecodedText to take the new text; with the old index it would be ignored.
    btn->decodedIndex = -1;
    FrameDecodeText(hdr.frameId, btn->text.Ptr(), 0);
}

// Starting a blink hides the label at once; stopping it shows the label. A new period
// while blinking takes effect at the next expiry.
void SetBlink (const FrameMsgHdr & hdr, const float * period) {
    CtlBtn * btn = Btn(hdr);
    // A null pointer, zero or a negative period all stop the blink.
    const bool on = period && *period > 0;
    if (on && btn->blinkPeriod == 0) {
        btn->state |= BTN_STATE_BLINK;
        FrameTimerSet(hdr.frameId, BTN_TIMER_BLINK, *period);
    }
    else if (!on && btn->blinkPeriod != 0) {
        // Cleared explicitly, as the blink may be stopped in its hidden half and the label would
        // otherwise stay invisible.
        btn->state &= ~BTN_STATE_BLINK;
        FrameTimerKill(hdr.frameId, BTN_TIMER_BLINK);
    }
    btn->blinkPeriod = on ? *period : 0;
    Invalidate(hdr.frameId, BTN_LAYER_LABEL);
}

void BlinkStep (const FrameMsgHdr & hdr) {
    CtlBtn * btn = Btn(hdr);
    // An expiry that arrives after the blink was stopped must not hide the label or restart the
    // timer.
    if (btn->blinkPeriod == 0)
        return;
    btn->state ^= BTN_STATE_BLINK;
    // Set again at each expiry with the current period, which is how a changed period takes hold.
    // The period is half a cycle: 0.5 hides the label for half a second and shows it for the next.
    FrameTimerSet(hdr.frameId, BTN_TIMER_BLINK, btn->blinkPeriod);
    Invalidate(hdr.frameId, BTN_LAYER_LABEL);
}

void SetPushed (const FrameMsgHdr & hdr, bool pushed) {
    CtlBtn * btn = Btn(hdr);
    // Without this test the toggle below would invert the state on a repeated call.
    if (((btn->state & BTN_STATE_PUSHED) != 0) == pushed)
        return;
    btn->state ^= BTN_STATE_PUSHED;
    InvalidateAll(hdr.frameId);
}

} // namespace

// Only the first underscore counts: "_open" gives 'O', while "a__b" gives 0 because the character
// after the first underscore is another underscore.
uint32_t CtlBtnGetHotkey (const wchar_t label[]) {
    const wchar_t * underscore = StrChr(label, L'_', -1);
    if (!underscore)
        return 0;
    // At worst this reads the terminator, when the underscore ends the label; that is neither
    // digit nor letter, so the result is 0.
    const wchar_t ch = UnicodeToUpper(underscore[1]);
    if ((ch >= L'0' && ch <= L'9') || UnicodeIsLetter(ch))
        return ch;
    return 0;
}

// The label changes in two steps: SetCodedText stores the string, and the visible label and its
// hotkey follow once the decoded text arrives.
void CtlBtnSetText (FrameId frameId, const wchar_t codedText[]) {
    ASSERT(frameId);
    ASSERT(codedText);
    CtlSendMsg76Ptr(frameId, codedText);
}

// Needs no decoding, so the label and hotkey are replaced while the message is handled.
void CtlBtnSetPlainText (FrameId frameId, const wchar_t text[]) {
    ASSERT(frameId);
    ASSERT(text);
    CtlSendMsg78Ptr(frameId, text);
}

namespace {

// The frame layer's messages: life, drawing, layout, text and the blink.
uint32_t OnFrameMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlDefProc;
            return 0;

        case FRAME_MSG_CONTENT: {
            const FrameMsgContent * request = (const FrameMsgContent *)data;
            // Selector 0 is the background. Other parts, the box among them, go on to the default
            // handling.
            if (request->selector == 0) {
                DrawBackground(frameId, *request);
                return 0;
            }
            break;
        }

        case FRAME_MSG_RENDER:
            CtlBtnBuildContent(hdr, *(const FrameRenderMsg *)data);
            break;

        case FRAME_MSG_CREATE:
            // data points to the pointer to the create param, and that inner pointer may be null.
            CtlBtnCreate(hdr, *(const CtlBtnCreateParam * const *)data);
            break;

        case FRAME_MSG_DESTROY:
            CtlBtnDestroy(hdr);
            break;

        case FRAME_MSG_ENABLED:
        case FRAME_MSG_SHOWN:
            FrameInvalidateContent(frameId);
            break;

        case FRAME_MSG_CLICK_REQUEST:
            if (((const CtlMsgPair *)data)->b == 1) {
                CtlBtnClick(hdr);
                if (result)
                    *(uint32_t *)result = 1;
            }
            break;

        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { BTN_INSET, BTN_INSET, BTN_INSET, BTN_INSET };
            return 0;

        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
            const FrameSizeF size = CtlBtnMeasure(hdr, *measure);
            // Measuring sends the box metrics message, which can destroy the frame; the answer is
            // then left unwritten.
            if (!FrameIsValid(frameId))
                return 0;
            *measure->answer = size;
            break;
        }

        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateLayers(frameId, (1u << BTN_LAYER_IMAGE) | (1u << BTN_LAYER_LABEL));
            FrameUpdateLayout(frameId);
            break;

        case FRAME_MSG_TEXT_DECODED:
            ApplyDecodedText(hdr, *(const FrameMsgTextDecoded *)data);
            break;

        case FRAME_MSG_TIMER:
            if (((const FrameMsgTimer *)data)->code == BTN_TIMER_BLINK)
                BlinkStep(hdr);
            break;

        case FRAME_MSG_FONT_SET:
            DecodeAgain(hdr);
            break;

        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Keys, focus and the mouse: pushed while held over, clicked on release or press.
uint32_t OnInputMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_FOCUS:
        // Both the background and label colours depend on the mouse being over, so all content is
        // redrawn.
        case FRAME_MSG_MOUSE_OVER:
            FrameInvalidateContent(frameId);
            break;

        case FRAME_MSG_KEY_DOWN:
            // No test for a disabled button is needed here, as CtlBtnClick makes it.
            if (IsOwnKey(hdr, Btn(hdr), *(const FrameKeyMsg *)data))
                CtlBtnClick(hdr);
            break;

        case FRAME_MSG_BUTTON_DOWN:
            if (((const FrameMouseMsg *)data)->button != 0)
                break;
            if (FrameIsEnabled(frameId))
                SetPushed(hdr, true);
            if (FrameIsValid(frameId) && (hdr.styles & CTLBTN_STYLE_CLICK_ON_DOWN))
                CtlBtnClick(hdr);
            break;

        case FRAME_MSG_MOUSE_MOVE: {
            const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
            // Bit 0 is button 0: moves matter only while it is held.
            if (!(mouse->buttonState & 1))
                break;
            // A disabled button is never pushed again by moving back in.
            const bool pushed = (Btn(hdr)->state & BTN_STATE_PUSHED) != 0;
            // Dragging off the button releases it without a click, and dragging back pushes it
            // again.
            if (mouse->over && !pushed && FrameIsEnabled(frameId))
                SetPushed(hdr, true);
            else if (!mouse->over && pushed)
                SetPushed(hdr, false);
            break;
        }

        case FRAME_MSG_BUTTON_UP: {
            const FrameMouseMsg * mouse = (const FrameMouseMsg *)data;
            // A button that is no longer pushed, for instance after dragging off it, ignores the
            // release.
            if (mouse->button != 0 || !(Btn(hdr)->state & BTN_STATE_PUSHED))
                break;
            // Released before the click, so a parent that asks with message 73 from its handler
            // finds the button up.
            SetPushed(hdr, false);
            // With the click-on-down style the click was already made at the press; a second one
            // here would toggle a check box back.
            if (FrameIsValid(frameId) && mouse->over && !(hdr.styles & CTLBTN_STYLE_CLICK_ON_DOWN))
                CtlBtnClick(hdr);
            break;
        }

        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// The button's own messages.
uint32_t OnBtnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const FrameId frameId = hdr.frameId;
    switch (hdr.msgId) {
        case CTLBTN_MSG_CLICK:
            // A click by message is dropped while the mouse holds the button down.
            if (!(Btn(hdr)->state & BTN_STATE_PUSHED))
                CtlBtnClick(hdr);
            break;

        case CTLBTN_MSG_SET_CHECKED: {
            CtlBtn * btn = Btn(hdr);
            // The value travels in the pointer itself: null is unchecked, anything else is
            // checked.
            const bool checked = data != nullptr;
            // No notification and no UncheckGroup here. UncheckGroup sends this very message to
            // the siblings, so either would spread from button to button.
            if (((btn->state & BTN_STATE_CHECKED) != 0) != checked) {
                SetChecked(btn, checked);
                InvalidateAll(frameId);
            }
            break;
        }

        case CTLBTN_MSG_IS_CHECKED: {
            uint32_t * checked = (uint32_t *)result;
            ASSERT(checked);
            *checked = Btn(hdr)->state & BTN_STATE_CHECKED;
            break;
        }

        case CTLBTN_MSG_IS_PUSHED: {
            uint32_t * pushed = (uint32_t *)result;
            // The pushed bit is 0x4, so unlike the checked bit it is turned into 0 or 1 before it
            // is returned.
            ASSERT(pushed);
            *pushed = (Btn(hdr)->state & BTN_STATE_PUSHED) ? 1 : 0;
            break;
        }

        case CTLBTN_MSG_SET_IMAGE_INDEX:
            Btn(hdr)->imageIndex = (uint32_t)(uintptr_t)data;
            // No layout update, because the size comes from the list and not from the index.
            Invalidate(frameId, BTN_LAYER_IMAGE);
            break;

        case CTLBTN_MSG_SET_IMAGE_LIST: {
            CtlBtn * btn = Btn(hdr);
            if (btn->imageList)
                FrameImageListDestroy(btn->imageList);
            // The caller keeps its own handle; the duplicate belongs to the button. Null removes
            // the image.
            btn->imageList = data ? (HFrameImageList)HandleDuplicate((HHandle)data) : nullptr;
            Invalidate(frameId, BTN_LAYER_IMAGE);
            // The image's size affects how the button is measured, so a new list needs a new
            // layout.
            FrameUpdateLayout(frameId);
            break;
        }

        case CTLBTN_MSG_SET_TEXT:
            SetCodedText(hdr, (const wchar_t *)data);
            break;

        case CTLBTN_MSG_BLINK:
            SetBlink(hdr, (const float *)data);
            break;

        case CTLBTN_MSG_SET_PLAIN_TEXT:
            CtlBtnApplyPlainText(hdr, (const wchar_t *)data);
            break;

        case CTLBTN_MSG_DRAW_TEXT:
            // The default label drawing, used when the message sent by CtlBtnBuildContent gets
            // this far.
            DrawLabel(frameId, *(const FrameTextDrawMsg *)data);
            break;

        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

} // namespace

// The address of this procedure also serves as the class identity: UncheckGroup uses it to tell
// buttons from other siblings.
uint32_t CtlBtnProc (const FrameMsgHdr & hdr, void * data, void * result) {
    static const CtlMsgGroups s_groups = { OnFrameMsg, OnInputMsg, OnBtnMsg };
    return CtlMsgGroupsDispatch(s_groups, hdr, data, result);
}
