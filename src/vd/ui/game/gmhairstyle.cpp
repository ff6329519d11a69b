// The hair stylist (see gmhairstyle.h).
#include "vd/ui/game/gmhairstyle.h"
#include <algorithm>
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/dlgmsg.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/account/accountcli.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/composite/composite.h"
#include "vd/const/constchar.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmdoll.h"
#include "vd/ui/game/gmdollpicker.h"
#include "vd/ui/ui.h"

namespace {

// Appearance fields the stylist writes.
const unsigned FIELD_FACE = 0, FIELD_HAIR_COLOR = 1, FIELD_HAIR_STYLE = 2, FIELD_PROFESSION = 3, FIELD_HEIGHT = 5,
               FIELD_SEX = 6, FIELD_SKIN = 7;
const uint32_t HEIGHT_MIDDLE = 8;            // the stored field is the choice less 8
const uint32_t NONE = 0xFFFFFFFF;            // "keep the base's value" to the composer

const uint32_t TEXT_APPLY = 87740, TEXT_CANCEL = 24, TEXT_RANDOM = 34, TEXT_COLOR = 84435, TEXT_STYLE = 84434,
               TEXT_SCALE = 84438, TEXT_SKIN = 84437, TEXT_FACE = 84436, TEXT_INFO_CREDITS = 87540,
               TEXT_INFO_NONE = 87739, TEXT_COST_LOOK = 87541, TEXT_COST_SEX = 87542, TEXT_CONFIRM_LOOK = 87543,
               TEXT_CONFIRM_SEX = 87544, TEXT_NO_CREDIT = 87741, TEXT_SEX = 84439, TEXT_HELM = 84440,
               TEXT_YES = 25, TEXT_NO = 26, TEXT_OK = 23;
const uint32_t SOUND_APPLIED = 144759;
const uint32_t CHILD_LABEL_COLOR = 5, CHILD_LABEL_STYLE = 6, CHILD_LABEL_SIZE = 8, CHILD_LABEL_FACE = 9;
const uint32_t STYLE_APPLY = 0x20000, STYLE_PREVIEW = 0x1040, STYLE_CHECK = 0x8100, STYLE_CONFIRM = 0x254000,
               STYLE_NOTICE = 0x88000;
const uint32_t NOTIFY_CONFIRMED = 11;
const wchar_t  FORM_NAME[] = L"GmView-Hair";

// Messages of the preview and pickers (above the doll's).
const uint32_t MSG_BASE = 84, MSG_FACE = 85, MSG_SEX = 86, MSG_COLOR = 87, MSG_STYLE = 88, MSG_HEIGHT = 89,
               MSG_SKIN = 90, MSG_HELM = 91;
// These numbers overlap the preview's; the receiving class decides what they mean, so a message
// must go to the right kind of child.
const uint32_t PICKER_MSG_BASE = 84, PICKER_MSG_SELECT = 85, PICKER_MSG_HIGHEST = 86, PICKER_MSG_SLOT = 87,
               PICKER_MSG_REFRESH = 88;
const uint32_t NOTIFY_CHOICE = GM_DOLL_PICKER_NOTIFY_CHOICE;

const uint32_t PREVIEW_BACKGROUND = 0xFF808080;
const uint32_t FADE_TIMER = 1;
// Serves both as the timer interval in seconds and as the opacity added per step, so changing it
// alters the smoothness but not the one-second length.
const float    FADE_STEP = 1.0f / 60;
const uint32_t ITEM_TYPE_HELM = 16, ITEM_TYPE_HEADGEAR = 45;
const uint32_t VIS_COSTUME_BODY = 0x20, VIS_COSTUME_HEAD = 0x80;
const uint32_t PREVIEW_FRAMING = 3, ICON_FRAMING = 14;

// Carries a plain number in a message's data pointer; the receiving OnMsg casts it back instead of
// following it.
void * P (uint32_t value) {
    return (void *)(uintptr_t)value;
}

// Encoding all ones yields the field's mask, which clears the old bits before the new ones go in.
// This relies on the encoder cutting a value to its field's width, as the negative heights from
// GmStylistComposeAppearance also do.
uint32_t Replace (uint32_t word, unsigned field, uint32_t value) {
    return (word & ~CharCliAppearanceEncode(field, NONE)) | CharCliAppearanceEncode(field, value);
}

// Read afresh on each call, so comparisons and compositions start from the player's present look
// and not from the one the dialog opened with. The zeroed summary makes the word 0 if nothing is
// filled in.
uint32_t PlayerAppearance () {
    CompositeSummary summary = {};
    CompositeGetSummary(nullptr, &summary);
    return summary.appearance;
}

// Fades a doll in from transparent over a second.
struct Fade {
    float alpha = 1;
    void Start (FrameId doll) {
        // Starting again during a fade simply begins over from transparent under the same timer
        // id.
        alpha = 0;
        FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, &alpha, nullptr);
        FrameTimerSet(doll, FADE_TIMER, FADE_STEP);
    }
    void Step (FrameId doll) {
        // The cap absorbs rounding in the repeated 1/60 steps; reaching exactly 1 is also what
        // stops the timer from being set again.
        alpha = std::min(1.0f, alpha + FADE_STEP);
        FrameSendMsg(doll, DOLL_MSG_SET_OPACITY, &alpha, nullptr);
        if (alpha < 1)
            FrameTimerSet(doll, FADE_TIMER, FADE_STEP);
    }
};

//===========================================================================
// Preview: the composed look in the player's equipment
//===========================================================================
class CPreview : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        // The class steers its doll by sending messages to its own frame: GmStylistPreviewProc
        // layers it over GmDollProc, and OnMsg passes on what it does not handle itself.
        FrameSendMsg(m_frameId, DOLL_MSG_SET_APPEARANCE, P(PlayerAppearance()), nullptr);
        const GmDollBackgroundColor background = { PREVIEW_BACKGROUND, 1 };
        FrameSendMsg(m_frameId, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&background, nullptr);
        const GmDollControl control = { 1, 1, PREVIEW_FRAMING };
        FrameSendMsg(m_frameId, DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);
        const GmDollFraming framing = { PREVIEW_FRAMING, 1 };
        FrameSendMsg(m_frameId, DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
        // Gear changed while the dialog is open must rebuild the doll, since Update reads the
        // equipment only when it runs.
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_EQUIPPED);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UNEQUIPPED);
    }
    // Cases that break store one choice and then rebuild the doll with a fade; cases that return
    // skip that. The choices arrive one at a time, and those not yet sent stay NONE, which keeps
    // the player's own value.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t value = (uint32_t)(uintptr_t)data;
        switch (hdr.msgId) {
            case MSG_FACE:   m_face = value;  break;
            // The value says whether to flip the player's sex, not which sex to show.
            case MSG_SEX:    m_sex = value != 0; break;
            case MSG_COLOR:  m_color = value; break;
            case MSG_STYLE:  m_style = value; break;
            // Height rebuilds without a fade: restarting it would turn the doll transparent at
            // every step of a slider drag.
            case MSG_HEIGHT: m_height = value; Update(false); return 0;
            case MSG_SKIN:   m_skin = value;  break;
            case MSG_HELM:   m_helm = value != 0; break;
            // Nothing to store: Update reads the equipped items again.
            case UI_MSG_ITEM_EQUIPPED:
            case UI_MSG_ITEM_UNEQUIPPED:
                break;
            case FRAME_MSG_TIMER:
                m_fade.Step(m_frameId);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
        Update(true);
        return 0;
    }

private:
    // Rebuilds the whole doll from the player's present gear and look plus the stored choices, so
    // it can run after any change, in any order.
    void Update (bool fade) {
        // Without an inventory the id is 0, and every slot is sent as empty.
        const uint32_t inventory = ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
        const uint32_t vis = CharCliGetVisFlags();
        for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
            uint32_t item = inventory ? ItemCliInvGetEquipped(inventory, slot) : 0;
            // Slots 7 and 8 hold costume pieces, which are left off unless the matching visibility
            // flag is set.
            if ((slot == 7 && !(vis & VIS_COSTUME_BODY)) || (slot == 8 && !(vis & VIS_COSTUME_HEAD)))
                item = 0;
            // Without the helm shown, the headgear goes so that the hair shows.
            const ItemData * data = item && ItemCliIsDetailKnown(item) ? ItemCliGetData(item) : nullptr;
            // An item whose details are not known yet has no data here, so it stays on whatever
            // its type.
            if (!m_helm && data && (data->type == ITEM_TYPE_HELM || data->type == ITEM_TYPE_HEADGEAR))
                item = 0;
            const GmDollEquipment equipment = { item, slot, 0 };
            FrameSendMsg(m_frameId, DOLL_MSG_SET_EQUIPMENT, (void *)&equipment, nullptr);
        }
        // Composed from the player's word and not from the last preview: the sex choice is a flip,
        // and flipping an already flipped word would undo it.
        const uint32_t look = GmStylistComposeAppearance(PlayerAppearance(), m_style, m_color, m_skin, m_face, m_height,
            m_sex);
        FrameSendMsg(m_frameId, DOLL_MSG_SET_APPEARANCE, P(look), nullptr);
        if (fade)
            m_fade.Start(m_frameId);
    }

    uint32_t m_face = NONE, m_color = NONE, m_style = NONE, m_height = NONE, m_skin = NONE;
    // The helm starts hidden, matching a dialog checkbox that has not been ticked.
    bool     m_sex = false, m_helm = false;
    Fade     m_fade;
};

//===========================================================================
// Icon: one choice as a small doll
//===========================================================================
class CIcon : public CGmDollIcon {
public:
    void OnCreate (void *) override {
        const GmDollControl control = { 0, 0, ICON_FRAMING };
        FrameSendMsg(m_frameId, DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);
        Select(false);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // The base class must take the new appearance first; only then are the framing set and the
        // fade started for the new look. The base's answer is kept and returned to the sender.
        if (hdr.msgId == DOLL_MSG_SET_APPEARANCE) {
            const uint32_t answer = CGmDollIcon::OnMsg(hdr, data, result);
            const GmDollFraming framing = { PREVIEW_FRAMING, 1 };
            FrameSendMsg(m_frameId, DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
            FadeIn();
            return answer;
        }
        return CGmDollIcon::OnMsg(hdr, data, result);
    }
};

//===========================================================================
// Picker: a row of icons, one per choice of one appearance field
//===========================================================================
class CPicker : public CGmDollPicker {
public:
    // Order matters to the sender: the slot first, then the highest choice, then the base word.
    // Refresh uses the slot to know which field to vary and fills only the icons that the count
    // has created.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t value = (uint32_t)(uintptr_t)data;
        switch (hdr.msgId) {
            case PICKER_MSG_SLOT:
                m_slot = value;
                return 0;
            case PICKER_MSG_HIGHEST:
                // An unchanged range leaves the icons alone. As m_highest starts as NONE, the
                // first real range gets through.
                if (value != m_highest) {
                    m_highest = value;
                    // Choices run from 0, so a highest choice of 7 makes 8 icons; NONE makes none.
                    SetCount(m_highest == NONE ? 0 : m_highest + 1);
                }
                return 0;
            case PICKER_MSG_BASE:
                // Refreshes even when the word is the same, so each base message makes the icons
                // load and fade in again.
                m_base = value;
                Refresh();
                return 0;
            case PICKER_MSG_SELECT:
                Select(value);
                return 0;
            case PICKER_MSG_REFRESH:
                // Sent once the selection is in place, so that the row can scroll to it.
                Refresh();
                ScrollToSelected();
                return 0;
            default:
                return CGmDollPicker::OnMsg(hdr, data, result);
        }
    }

private:
    FrameProc IconProc () const override { return GmStylistIconProc; }
    // Each icon: the base word with its own choice in the picker's field.
    void Refresh () {
        for (uint32_t i = 0; i < Count(); ++i) {
            const FrameId icon = Icon(i);
            // An index without an icon frame is passed over; the other icons are still refreshed.
            if (!icon)
                continue;
            uint32_t word = m_base;
            // The icon's index is itself the choice. The composer gets NONE for the other fields,
            // so an icon differs from the base in this field alone; an unlisted slot shows the
            // base unchanged.
            switch (m_slot) {
                case FIELD_FACE:       word = GmStylistComposeAppearance(m_base, NONE, NONE, NONE, i, NONE, false); break;
                case FIELD_HAIR_STYLE: word = GmStylistComposeAppearance(m_base, i, NONE, NONE, NONE, NONE, false); break;
                case FIELD_SKIN:       word = GmStylistComposeAppearance(m_base, NONE, NONE, i, NONE, NONE, false); break;
                case FIELD_HAIR_COLOR: {
                    // Colour icons may show another hair style than the base's: for profession 4,
                    // sex 0, style 19 the table gives 15. Only the icon's word changes, not the
                    // style chosen in the dialog.
                    word = GmStylistComposeAppearance(m_base, NONE, i, NONE, NONE, NONE, false);
                    const uint32_t style = GmHairStyleSubstituteStyle(CharCliAppearanceDecode(FIELD_PROFESSION, word),
                        CharCliAppearanceDecode(FIELD_SEX, word), CharCliAppearanceDecode(FIELD_HAIR_STYLE, word));
                    word = Replace(word, FIELD_HAIR_STYLE, style);
                    break;
                }
                default:
                    break;
            }
            // CIcon answers this message by setting its framing and fading in.
            FrameSendMsg(icon, DOLL_MSG_SET_APPEARANCE, P(word), nullptr);
        }
    }

    uint32_t m_slot = 0;
    uint32_t m_highest = NONE;
    uint32_t m_base = 0;
};

//===========================================================================
// The dialog
//===========================================================================
class CHairStyle : public UiCtlInstance {
public:
    // Works in a fixed order: create the children, tell the pickers their fields, compute the
    // ranges, then push the player's look through the setters. The setters look children up by
    // code and wrap against the ranges, so neither step can come after them.
    void OnCreate (void *) override {
        Button(GM_HAIR_CHILD_APPLY, STYLE_APPLY, TEXT_APPLY, L"Apply");
        Button(GM_HAIR_CHILD_CANCEL, 0, TEXT_CANCEL, L"Cancel");
        Button(GM_HAIR_CHILD_RANDOM, 0, TEXT_RANDOM, L"Random");
        const FrameId preview = FrameCreate(m_frameId, STYLE_PREVIEW, GM_HAIR_CHILD_PREVIEW, GmStylistPreviewProc,
            nullptr, L"Preview");
        FrameAddClass(preview, UiCtlBorderProc, UI_CTLBORDER_OVERLAY);
        Label(CHILD_LABEL_COLOR, TEXT_COLOR, L"ColorLabel");
        Label(CHILD_LABEL_STYLE, TEXT_STYLE, L"StyleLabel");
        Label(CHILD_LABEL_SIZE, TEXT_SCALE, L"ScaleLabel");
        Label(CHILD_LABEL_SIZE, TEXT_SKIN, L"SkinColorLabel");
        Label(CHILD_LABEL_FACE, TEXT_FACE, L"FaceLabel");
        const uint32_t look = AccountCliGetFeatureAvailable(GM_HAIR_FEATURE_LOOK);
        const uint32_t sex = AccountCliGetFeatureAvailable(GM_HAIR_FEATURE_SEX);
        const FrameId info = FrameCreate(m_frameId, 0, GM_HAIR_CHILD_INFO, CtlTextMlProc, nullptr, L"InfoText");
        // Both credit counts are shown if either is above 0; otherwise a plain text with no
        // numbers is used.
        CtlTextMlSetText(info, look || sex ? TextEncode(TEXT_INFO_CREDITS, 1, look, 2, sex, 0)
                                           : TextFromId(TEXT_INFO_NONE));
        // Hidden at first; UpdateCost shows it once a choice differs from the player's look.
        FrameShow(FrameCreate(m_frameId, 0, GM_HAIR_CHILD_COST, CtlTextMlProc, nullptr, L"CostText"), false);
        Button(GM_HAIR_CHILD_SEX, STYLE_CHECK, TEXT_SEX, L"CheckboxGender");
        Button(GM_HAIR_CHILD_HELM, STYLE_CHECK, TEXT_HELM, L"CheckboxHelm");
        const struct { uint32_t code, field; const wchar_t * name; } s_pickers[] = {
            { GM_HAIR_CHILD_STYLE_PICKER, FIELD_HAIR_STYLE, L"HairStylePicker" },
            { GM_HAIR_CHILD_COLOR_PICKER, FIELD_HAIR_COLOR, L"HairColorPicker" },
            { GM_HAIR_CHILD_FACE_PICKER,  FIELD_FACE,       L"FacePicker" },
            { GM_HAIR_CHILD_SKIN_PICKER,  FIELD_SKIN,       L"SkinColorPicker" },
        };
        for (const auto & picker : s_pickers) {
            const FrameId frame = FrameCreate(m_frameId, 0, picker.code, GmStylistPickerProc, nullptr, picker.name);
            // The field must be known before UpdateRanges sends a base word, or the picker would
            // vary the field its m_slot starts with, which is 0.
            FrameSendMsg(frame, PICKER_MSG_SLOT, P(picker.field), nullptr);
        }
        const FrameId slider = FrameCreate(m_frameId, 0, GM_HAIR_CHILD_SIZE, UiCtlSliderProc, nullptr, L"SizeSlider");
        const CtlSliderRange range = { 0, (int32_t)GM_HAIR_HEIGHTS - 1 };
        FrameSendMsg(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&range, nullptr);

        // The player's look now; every choice set through its setter from -1 so that each
        // control hears it.
        const uint32_t current = PlayerAppearance();
        SendPreview(MSG_SEX, 0);
        // Must run before the setters: with the highest choices still 0, GmHairStyleWrap would
        // turn every look into choice 0.
        UpdateRanges();
        m_color = m_style = m_skin = m_face = NONE;
        // SetHeight returns early on an unchanged value; NONE lies outside the height range, so
        // the first call reaches the preview and slider.
        m_height = NONE;
        SetFace(CharCliAppearanceDecode(FIELD_FACE, current));
        SetColor(CharCliAppearanceDecode(FIELD_HAIR_COLOR, current));
        SetStyle(CharCliAppearanceDecode(FIELD_HAIR_STYLE, current));
        SetSkin(CharCliAppearanceDecode(FIELD_SKIN, current));
        SetHeight(CurrentHeight());
        // With the player's own look loaded, this normally leaves Apply disabled and the cost
        // hidden.
        UpdateCost();
        for (uint32_t code : PickerCodes())
            FrameSendMsg(FrameGetChild(m_frameId, code), PICKER_MSG_REFRESH, nullptr, nullptr);
        // The form places every child; the dialog is its design size.
        FrameSetName(m_frameId, FORM_NAME);
#if defined(VD_TEST_BUILD)
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
#endif
    }
#if defined(VD_TEST_BUILD)
    // A run driven from outside takes the dialog's picture once its dolls are in: the
    // preview and every icon in view loaded and faded in ("stylist-settled"), once.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId != FRAME_MSG_TICK)
            return UiCtlInstance::OnMsg(hdr, data, result);
        bool settled = GmDollIsSettled(FrameGetChild(m_frameId, GM_HAIR_CHILD_PREVIEW));
        // Once one part is not settled, the && skips asking the remaining pickers.
        for (uint32_t code : PickerCodes())
            settled = settled && GmDollPickerIsSettled(FrameGetChild(m_frameId, code));
        GmDollTraceSettled(m_frameId, "stylist-settled", settled);
        return 0;
    }
#endif
    // The hub for the children: a choice goes through its setter, which updates the preview and
    // the control, and then UpdateCost compares the whole set with the player's look. The setters
    // do not update the cost themselves, so a new path that calls one has to do it.
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
        const uint32_t value = (uint32_t)note.value1;
        switch (note.childCode) {
            case GM_HAIR_CHILD_APPLY:
                if (note.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Apply();
                return;
            case GM_HAIR_CHILD_CANCEL:
                // Destroying the dialog ends the handling of this message; members must not be
                // touched afterwards.
                if (note.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameDestroy(m_frameId);
                return;
            case GM_HAIR_CHILD_RANDOM:
                if (note.notifyId == CTLBTN_NOTIFY_CLICKED) {
                    Random();
                    UpdateCost();
                }
                return;
            case GM_HAIR_CHILD_SEX:
                // The state is read from the checkbox after the click rather than toggled here, so
                // the flag and the visible tick cannot drift apart.
                if (note.notifyId == CTLBTN_NOTIFY_CLICKED)
                    SexChange(Checked(GM_HAIR_CHILD_SEX));
                return;
            case GM_HAIR_CHILD_HELM:
                // The helm is a matter of preview only: it is neither kept in the dialog nor
                // counted as a change.
                if (note.notifyId == CTLBTN_NOTIFY_CLICKED)
                    SendPreview(MSG_HELM, Checked(GM_HAIR_CHILD_HELM));
                return;
            case GM_HAIR_CHILD_STYLE_PICKER:
            case GM_HAIR_CHILD_COLOR_PICKER:
            case GM_HAIR_CHILD_FACE_PICKER:
            case GM_HAIR_CHILD_SKIN_PICKER:
                if (note.notifyId != NOTIFY_CHOICE)
                    return;
                if (note.childCode == GM_HAIR_CHILD_STYLE_PICKER)
                    SetStyle(value);
                else if (note.childCode == GM_HAIR_CHILD_COLOR_PICKER)
                    SetColor(value);
                else if (note.childCode == GM_HAIR_CHILD_FACE_PICKER)
                    SetFace(value);
                else
                    SetSkin(value);
                UpdateCost();
                return;
            case GM_HAIR_CHILD_SIZE:
                // A release usually repeats the last reported value, which SetHeight then ignores.
                if (note.notifyId == CTL_SLIDER_NOTIFY_CHANGED || note.notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                    SetHeight(value);
                    UpdateCost();
                }
                return;
            case GM_HAIR_CHILD_PROMPT:
                // The same child code serves the question and the no-credit notice; m_confirming
                // tells them apart, so confirming the notice sends nothing.
                if (note.notifyId == NOTIFY_CONFIRMED && m_confirming)
                    Send();
                return;
            default:
                return;
        }
    }

private:
    static std::initializer_list<uint32_t> PickerCodes () {
        // An initializer_list does not own its elements. The list must be static so that the array
        // behind it outlives the call; returning a temporary list would leave the callers' loops
        // reading dead storage.
        static const std::initializer_list<uint32_t> s_codes = { GM_HAIR_CHILD_STYLE_PICKER, GM_HAIR_CHILD_COLOR_PICKER,
                                                                 GM_HAIR_CHILD_FACE_PICKER, GM_HAIR_CHILD_SKIN_PICKER };
        return s_codes;
    }
    void Button (uint32_t code, uint32_t styles, uint32_t text, const wchar_t * name = nullptr) {
        const CtlBtnCreateParam param = { TextFromId(text) };
        FrameCreate(m_frameId, styles, code, UiCtlBtnProc, (void *)&param, name);
    }
    void Label (uint32_t code, uint32_t text, const wchar_t * name) {
        const CtlTextCreateParam param = { TextFromId(text) };
        FrameCreate(m_frameId, 0, code, CtlTextProc, (void *)&param, name);
    }
    bool Checked (uint32_t code) const {
        // Starts at 0, so a message that gets no answer counts as unticked.
        uint32_t checked = 0;
        FrameSendMsg(FrameGetChild(m_frameId, code), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    // A preview that does not exist is skipped, so the setters can run without checking for it.
    void SendPreview (uint32_t msg, uint32_t value) {
        if (const FrameId preview = FrameGetChild(m_frameId, GM_HAIR_CHILD_PREVIEW))
            FrameSendMsg(preview, msg, P(value), nullptr);
    }
    void SendPicker (uint32_t code, uint32_t msg, uint32_t value) {
        if (const FrameId picker = FrameGetChild(m_frameId, code))
            FrameSendMsg(picker, msg, P(value), nullptr);
    }
    // Undoes the composer's shift. With 16 heights, choice 3 is stored as 3 - 8, which is 11 in
    // four bits, and 11 - 8 gives 3 again; a stored 0 is choice 8. The mask works only while
    // GM_HAIR_HEIGHTS is a power of two.
    static uint32_t CurrentHeight () {
        return (CharCliAppearanceDecode(FIELD_HEIGHT, PlayerAppearance()) - HEIGHT_MIDDLE) & (GM_HAIR_HEIGHTS - 1);
    }
    // The sex the result will have: the player's own, flipped while the change is ticked. Ranges
    // and random picks depend on this one.
    uint32_t Sex () const {
        return CharCliAppearanceDecode(FIELD_SEX, PlayerAppearance()) ^ (m_sexChange ? 1 : 0);
    }
    // An empty list gives 0 like a list of one, avoiding the unsigned wrap of 0 - 1; callers
    // cannot tell the two apart.
    static uint32_t Highest (uint32_t count) {
        return count ? count - 1 : 0;
    }
    // The setter pattern for the four pickers: bring the value into range, then tell the preview
    // and the picker. As it does not stop on an unchanged value, choosing the same face again
    // still makes the preview rebuild and fade.
    void SetFace (uint32_t value) {
        m_face = GmHairStyleWrap(value, m_highFace);
        SendPreview(MSG_FACE, m_face);
        SendPicker(GM_HAIR_CHILD_FACE_PICKER, PICKER_MSG_SELECT, m_face);
    }
    void SetColor (uint32_t value) {
        m_color = GmHairStyleWrap(value, m_highColor);
        SendPreview(MSG_COLOR, m_color);
        SendPicker(GM_HAIR_CHILD_COLOR_PICKER, PICKER_MSG_SELECT, m_color);
    }
    void SetStyle (uint32_t value) {
        m_style = GmHairStyleWrap(value, m_highStyle);
        SendPreview(MSG_STYLE, m_style);
        SendPicker(GM_HAIR_CHILD_STYLE_PICKER, PICKER_MSG_SELECT, m_style);
    }
    void SetSkin (uint32_t value) {
        m_skin = GmHairStyleWrap(value, m_highSkin);
        SendPreview(MSG_SKIN, m_skin);
        SendPicker(GM_HAIR_CHILD_SKIN_PICKER, PICKER_MSG_SELECT, m_skin);
    }
    // Unlike the other setters it stops when nothing changes, which also ends the round trip if
    // the slider reports back the value set on it below.
    void SetHeight (uint32_t value) {
        const uint32_t height = GmHairStyleWrap(value, GM_HAIR_HEIGHTS - 1);
        if (height == m_height)
            return;
        m_height = height;
        SendPreview(MSG_HEIGHT, m_height);
        if (const FrameId slider = FrameGetChild(m_frameId, GM_HAIR_CHILD_SIZE))
            FrameSendMsg(slider, CTL_SLIDER_MSG_SET_VALUE, P(m_height), nullptr);
    }
    // Works out how many choices the profession and the resulting sex allow, and passes that to
    // the pickers. It does not adjust the choices already made: a caller has to run the setters
    // afterwards.
    void UpdateRanges () {
        const uint32_t profession = CharCliAppearanceDecode(FIELD_PROFESSION, PlayerAppearance());
        const uint32_t sex = Sex();
        // Faces are counted over chapters 0 to 2 and numbered in one run: counts of 5, 3 and 2
        // give choices 0 to 9, so the highest is 9.
        uint32_t faces = 0;
        for (uint32_t chapter = 0; chapter < 3; ++chapter)
            faces += ConstCharGetAppearanceCount(CHAR_APPEARANCE_FACE, chapter, profession, sex);
        m_highFace = Highest(faces);
        m_highStyle = Highest(ConstCharGetHairStyleCount(profession, sex));
        m_highColor = Highest(ConstCharGetHairColorCount(profession));
        m_highSkin = Highest(ConstCharGetSkinColorCount(profession));
        // Logged and carried on: the highest face is then 0, so the face picker still gets one
        // icon.
        if (!faces)
            LogMsg(2, "Hair stylist: profession %u has no looks to offer", profession);
        // The icons must show the sex the result will have, so the field is replaced while the
        // rest of the player's word stays.
        const uint32_t base = Replace(PlayerAppearance(), FIELD_SEX, sex);
        const struct { uint32_t code, highest; } s_ranges[] = {
            { GM_HAIR_CHILD_STYLE_PICKER, m_highStyle }, { GM_HAIR_CHILD_COLOR_PICKER, m_highColor },
            { GM_HAIR_CHILD_FACE_PICKER, m_highFace }, { GM_HAIR_CHILD_SKIN_PICKER, m_highSkin },
        };
        for (const auto & range : s_ranges) {
            // The count goes first because the base message fills only icons that already exist.
            SendPicker(range.code, PICKER_MSG_HIGHEST, range.highest);
            SendPicker(range.code, PICKER_MSG_BASE, base);
        }
    }
    void SexChange (bool ticked) {
        // Must be set before UpdateRanges, which reads it through Sex().
        m_sexChange = ticked;
        SendPreview(MSG_SEX, ticked);
        UpdateRanges();
        // A choice past the new range becomes its last: the nearest look the player
        // keeps, where the setters' wrap (one past the end to the first) serves the
        // pickers' stepping.
        SetFace(std::min(m_face, m_highFace));
        SetColor(std::min(m_color, m_highColor));
        // With a new highest style of 9, a style of 10 would wrap to 0 in the setter; the min
        // makes it 9.
        SetStyle(std::min(m_style, m_highStyle));
        SetSkin(std::min(m_skin, m_highSkin));
        UpdateCost();
        const uint32_t current = PlayerAppearance();
        // Replaces the base that UpdateRanges has just sent. Style, colour, skin and face are the
        // player's own again, so what differs is the height, set to choice 8 and thus stored as 0,
        // and the sex, flipped if ticked. Choices pending in the dialog do not appear in the
        // icons' other fields.
        const uint32_t base = GmStylistComposeAppearance(current, CharCliAppearanceDecode(FIELD_HAIR_STYLE, current),
            CharCliAppearanceDecode(FIELD_HAIR_COLOR, current), CharCliAppearanceDecode(FIELD_SKIN, current),
            CharCliAppearanceDecode(FIELD_FACE, current), HEIGHT_MIDDLE, ticked);
        for (uint32_t code : PickerCodes())
            SendPicker(code, PICKER_MSG_BASE, base);
    }
    // Rolls face, hair colour, hair style and skin; sex and height stay as they are. The values go
    // through the setters, so the preview and the pickers follow and a roll above the picker's
    // range is brought back into it.
    void Random () {
        const uint32_t profession = CharCliAppearanceDecode(FIELD_PROFESSION, PlayerAppearance());
        const uint32_t sex = Sex();
        const uint32_t kinds[] = { CHAR_APPEARANCE_FACE, CHAR_APPEARANCE_HAIR_COLOR, CHAR_APPEARANCE_HAIR_STYLE,
                                   CHAR_APPEARANCE_SKIN_COLOR };
        for (uint32_t kind : kinds) {
            uint32_t count = 0;
            for (uint32_t chapter = 0; chapter < 3; ++chapter)
                count += ConstCharGetAppearanceCount(kind, chapter, profession, sex);
            // Without choices the field keeps its value, and the modulo below is not run with 0.
            if (!count)
                continue;
            const uint32_t value = RandGet() % count;
            switch (kind) {
                case CHAR_APPEARANCE_FACE:       SetFace(value); break;
                case CHAR_APPEARANCE_HAIR_COLOR: SetColor(value); break;
                case CHAR_APPEARANCE_HAIR_STYLE: SetStyle(value); break;
                // Skin is the remaining kind; another entry in kinds would need its own case, or
                // it would be set as skin.
                default:                         SetSkin(value); break;
            }
        }
    }
    // Compares with the player's present look, so choosing the old values again counts as no
    // change. A ticked sex change counts by itself. If a setter had to pull the player's own value
    // into range, that counts as a change as well.
    bool Changed () const {
        const uint32_t current = PlayerAppearance();
        return m_sexChange || m_face != CharCliAppearanceDecode(FIELD_FACE, current)
            || m_color != CharCliAppearanceDecode(FIELD_HAIR_COLOR, current)
            || m_style != CharCliAppearanceDecode(FIELD_HAIR_STYLE, current)
            || m_skin != CharCliAppearanceDecode(FIELD_SKIN, current) || m_height != CurrentHeight();
    }
    void UpdateCost () {
        const bool changed = Changed();
        const FrameId cost = FrameGetChild(m_frameId, GM_HAIR_CHILD_COST);
        FrameShow(cost, changed);
        // Apply can be clicked only while something differs from the player's look.
        FrameEnable(FrameGetChild(m_frameId, GM_HAIR_CHILD_APPLY), changed);
        CtlTextMlSetText(cost, TextFromId(GmHairStyleCostText(m_sexChange,
            AccountCliGetFeatureAvailable(GM_HAIR_FEATURE_LOOK), AccountCliGetFeatureAvailable(GM_HAIR_FEATURE_SEX))));
    }
    void Apply () {
        // At most one prompt may hang under this child code, since lookups and notifications go by
        // the code.
        if (const FrameId old = FrameGetChild(m_frameId, GM_HAIR_CHILD_PROMPT))
            FrameDestroy(old);
        // A sex change needs the sex credit; another change uses the look credit if there is one
        // and falls back to the sex credit. With 0 look and 2 sex credits, a new hair colour goes
        // to the sex credit.
        const uint32_t feature = m_sexChange || !AccountCliGetFeatureAvailable(GM_HAIR_FEATURE_LOOK)
                               ? GM_HAIR_FEATURE_SEX : GM_HAIR_FEATURE_LOOK;
        // Decides which prompt appears, and is kept so that OnChildNotify knows later whether a
        // confirmation may send. A game master gets the question even without a credit.
        m_confirming = AccountCliGetFeatureAvailable(feature) || MissionCliIsGameMaster();
        const CodedString * text = TextFromId(m_confirming ? feature == GM_HAIR_FEATURE_LOOK ? TEXT_CONFIRM_LOOK
                                                                                             : TEXT_CONFIRM_SEX
                                                           : TEXT_NO_CREDIT);
        const FrameId prompt = FrameCreate(m_frameId, m_confirming ? STYLE_CONFIRM : STYLE_NOTICE, GM_HAIR_CHILD_PROMPT,
            UiCtlMsgDlgProc, (void *)&text, nullptr);
        FrameAddClass(prompt, UiCtlDlgProc, 0);
        if (m_confirming) {
            FrameSendMsg(prompt, DLG_MSG_MSG_LABEL6, (void *)TextFromId(TEXT_YES), nullptr);
            FrameSendMsg(prompt, DLG_MSG_MSG_LABEL4, (void *)TextFromId(TEXT_NO), nullptr);
        }
        else {
            FrameSendMsg(prompt, DLG_MSG_MSG_LABEL5, (void *)TextFromId(TEXT_OK), nullptr);
        }
    }
    void Send () {
        // Composed at the moment of confirmation from the player's present word, so fields the
        // stylist does not offer, such as the profession, keep their current values.
        CharCliChangeAppearance(GmStylistComposeAppearance(PlayerAppearance(), m_style, m_color, m_skin, m_face,
            m_height, m_sexChange));
        wchar_t path[FILE_ID_MAX_PATH];
        FileIdToPath(SOUND_APPLIED, path);
        UiPlaySound(path, false);
        // The dialog closes straight after the request without waiting for an outcome. This must
        // stay the last step, as it ends the object's frame.
        FrameDestroy(m_frameId);
    }

    uint32_t m_color = NONE, m_style = NONE, m_skin = NONE, m_face = NONE, m_height = NONE;
    bool     m_sexChange = false;
    bool     m_confirming = false;
    // Highest valid choices, not counts; filled by UpdateRanges and read by the setters.
    uint32_t m_highColor = 0, m_highStyle = 0, m_highSkin = 0, m_highFace = 0;
};

} // namespace

// Fields are replaced one by one, and a value at or above its limit leaves the base's bits alone.
// That is how NONE works: as 0xFFFFFFFF it fails each comparison. So style 64 or colour 32 is
// ignored, not cut down to fit.
uint32_t GmStylistComposeAppearance (uint32_t base, uint32_t hairStyle, uint32_t hairColor, uint32_t skinColor,
             uint32_t face, uint32_t height, bool sexChange) {
    uint32_t word = base;
    if (hairStyle < 64)
        word = Replace(word, FIELD_HAIR_STYLE, hairStyle);
    if (hairColor < 32)
        word = Replace(word, FIELD_HAIR_COLOR, hairColor);
    if (skinColor < 32)
        word = Replace(word, FIELD_SKIN, skinColor);
    if (face < 32)
        word = Replace(word, FIELD_FACE, face);
    // The subtraction may go below zero: choice 3 becomes -5 as an unsigned word, and the encoder
    // keeps the field's low bits. Choice 8 is stored as 0.
    if (height < GM_HAIR_HEIGHTS)
        word = Replace(word, FIELD_HEIGHT, (height & (GM_HAIR_HEIGHTS - 1)) - HEIGHT_MIDDLE);
    // Flips the sex found in the word instead of setting one, so the base must not be flipped
    // already.
    if (sexChange)
        word = Replace(word, FIELD_SEX, CharCliAppearanceDecode(FIELD_SEX, word) ^ 1);
    return word;
}

// Looks for an exact match of all three values and otherwise returns the style unchanged:
// profession 3, sex 0, style 5 gives 3, while the same style with sex 1 stays 5. The substitute is
// not looked up again.
uint32_t GmHairStyleSubstituteStyle (uint32_t profession, uint32_t sex, uint32_t style) {
    static const struct { uint8_t profession, sex, style, substitute; } s_rows[] = {
        { 4, 0, 19, 15 }, { 3, 0, 0, 3 }, { 3, 0, 4, 3 }, { 3, 0, 5, 3 }, { 3, 0, 6, 3 }, { 3, 0, 7, 3 },
        { 3, 0, 8, 3 }, { 3, 0, 17, 3 }, { 3, 0, 18, 3 }, { 3, 0, 19, 3 }, { 3, 1, 4, 3 }, { 1, 0, 0, 3 },
        { 1, 0, 1, 3 }, { 1, 0, 21, 3 }, { 1, 1, 20, 10 }, { 2, 0, 17, 4 }, { 2, 0, 20, 4 }, { 2, 1, 22, 2 },
        { 10, 0, 1, 0 }, { 10, 1, 6, 3 }, { 8, 0, 2, 3 }, { 9, 0, 3, 2 },
    };
    // Stops the build if a row is added or dropped without the count being updated as well.
    static_assert(sizeof(s_rows) / sizeof(s_rows[0]) == 22, "22 substitute rows");
    for (const auto & row : s_rows)
        if (row.profession == profession && row.sex == sex && row.style == style)
            return row.substitute;
    return style;
}

// One past the end goes to the first choice, and anything further goes to the last. With highest
// 9, 10 gives 0, 11 gives 9 and 4 stays 4. A step below 0 arrives as 0xFFFFFFFF and so lands on 9.
// With highest 0 the result is 0 for any input.
uint32_t GmHairStyleWrap (uint32_t value, uint32_t highest) {
    if (value == highest + 1)
        return 0;
    return value > highest ? highest : value;
}

// Names the sex credit for a sex change, or when it is the only kind left: look 0 and sex 1 give
// the sex text, while look 0 and sex 0 give the look text.
uint32_t GmHairStyleCostText (bool sexChange, uint32_t lookCredits, uint32_t sexCredits) {
    return sexChange || (!lookCredits && sexCredits) ? TEXT_COST_SEX : TEXT_COST_LOOK;
}

uint32_t GmHairStyleProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CHairStyle>(hdr, data, result);
}

// Layered over GmDollProc, which handles the doll messages that CPreview sends to its own frame.
uint32_t GmStylistPreviewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPreview, UiCtlBasePre<GmDollProc>>(hdr, data, result);
}

uint32_t GmStylistPickerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPicker>(hdr, data, result);
}

// Also layered over the doll, since each icon is a small doll; CPicker names this proc in
// IconProc.
uint32_t GmStylistIconProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CIcon, UiCtlBasePre<GmDollProc>>(hdr, data, result);
}
