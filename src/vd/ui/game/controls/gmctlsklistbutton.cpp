// The skill list's toolbar buttons and the icon painter of their faces and menu entries
// (see gmctlsklistlocal.h).
//
// A button is a drop menu whose face shows the current option's icon; opening it lists
// the options of its menu mode, and a choice is told to the list. The painter draws on
// the toggle base: the frame (parts 1 and 2), the highlight (3) and the icon (4 and 5).
#include "vd/ui/game/controls/gmctlsklistlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/controls/uictlface.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uitip.h"

namespace {

const uint32_t MENU_STYLES       = 0x280;
// This is one past the last index of s_iconImage, so IconImage finds no image for it and the face
// stays without an icon. An option icon added to that table takes index 17, and this value must
// then move up.
const uint32_t ICON_NONE         = 17;          // before a mode is set
const TextId   TEXT_NONE         = 100298;
const TextId   TEXT_DISABLED     = 3;
const uint32_t FILE_BACKGROUND   = 293022;      // 64 x 64: three 24 x 24 frames
const uint32_t FILE_ICONS        = 277156;      // 256 x 128: 36 icons of 24 x 24
const Coord2u  BUTTON_DIMS       = { 24, 24 };
const float    FACE_SIDE         = 23;
const uint32_t ICON_DISABLED_OWN = 2;           // the one option icon with a disabled image
const uint32_t ICON_DISABLED_IMAGE = 11;

// GmCtlSkListGetOption indexes this table by the sort method itself, so row n has to describe
// method n. The assertion below checks the number of rows but not their order.
const GmSkListOption s_sortOptions[] = {
    { 0, 5, 901, 57811 },       // attribute
    { 1, 6, 57812, 57813 },     // campaign
    { 2, 7, 57814, 57815 },     // cost
    { 3, 2, 59867, 59868 },     // elite
    { 4, 8, 57816, 57817 },     // profession
    { 5, 9, 57823, 57824 },     // recharge
    { 6, 10, 57825, 57826 },    // type
    { 7, 11, 57827, 57828 },    // activation
};
static_assert(ARRSIZE(s_sortOptions) == 8, "s_sortOptions out of step with the sort methods");
const GmSkListOption s_viewOptions[] = {
    { 0, 12, 57753, 57754 },
    { 1, 13, 57755, 57756 },
    { 2, 14, 57751, 57752 },
};
static_assert(ARRSIZE(s_viewOptions) == SKILL_LIST_VIEW_MODES, "s_viewOptions out of step with the view modes");
const GmSkListOption s_filterOptions[] = {
    { 0, 16, 89072, 89073 },
    { 1, 15, 89070, 89071 },
};
// The order in which a menu lists its options, apart from the order of the tables above. Each
// number is an option value passed to GmCtlSkListGetOption, so one outside its table asserts when
// the menu opens, and a value left out cannot be picked.
const uint32_t s_sortOrder[]   = { 0, 4, 6, 2, 7, 5, 3, 1 };
const uint32_t s_viewOrder[]   = { 2, 1, 0 };
const uint32_t s_filterOrder[] = { 1, 0 };

// The icons image of each option icon on an enabled face (part 5).
const uint32_t s_iconImage[] = { 16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32 };

// The faces of the buttons and their options: a frame (dark when disabled) and the
// option's icon, its own disabled image or the enabled one dimmed.
class CIconFace : public CUiCtlIconFace {
public:
    CIconFace () : CUiCtlIconFace({ FILE_BACKGROUND, BUTTON_DIMS, { 64, 64 }, 3 },
                                  { FILE_ICONS, BUTTON_DIMS, { 256, 128 }, 36 }, FACE_SIDE) {}
    uint32_t FrameImage (bool on, bool enabled) const override { return !enabled ? 0 : on ? 2 : 1; }
    bool     IconImage (uint32_t icon, bool on, bool enabled, UiCtlFaceIcon * shown) const override {
        // ICON_NONE ends here. The test has to come before GmCtlSkListIconImage, which asserts on
        // the same range.
        if (icon >= ARRSIZE(s_iconImage))
            return false;       // no option yet: an empty face
        // Option icon 2 shows image 12, 13 while on, and its own image 11 undimmed when disabled.
        // Option icon 5 has no such image: it shows 18 or 19 and keeps the same one, dimmed, when
        // disabled.
        if (!enabled && GmCtlSkListIconHasDisabledImage(icon))
            *shown = { ICON_DISABLED_IMAGE, false };
        else
            *shown = { GmCtlSkListIconImage(icon) + (on ? 1 : 0), !enabled };
        return true;
    }
};
// One object paints the button faces and the menu entries alike, so state added to it would be
// shared by all of them.
CIconFace s_iconFace;

//===========================================================================
// Button
//===========================================================================
class CButton : public UiCtlInstance {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void     OnCreate (void * data) override;
    void     OnChildNotify (void * data) override;
    void     OnMeasure (void * data) override;

private:
    FrameId Menu () const { return FrameGetChild(m_frameId, GM_SKLIST_BUTTON_CHILD_MENU); }
    void    SetOption (uint32_t mode, uint32_t value);
    void    Refresh ();
    void    Fill ();

    // Set by the first sort, view or filter message. The mode picks the option table, the menu
    // order and the notification a choice sends.
    uint32_t m_menuMode = GM_SKLIST_MENU_NONE;
    uint32_t m_value = 0;
    uint32_t m_icon = ICON_NONE;
    TextId   m_label = TEXT_NONE;
    TextId   m_tip = TEXT_NONE;
};

void CButton::OnCreate (void *) {
    const uint32_t face[2] = { 0, ICON_NONE };
    UiCtlDropMenuParam param = { GmCtlSkListIconProc, (void *)face };
    FrameCreate(m_frameId, MENU_STYLES, GM_SKLIST_BUTTON_CHILD_MENU, UiCtlDropMenuProc, &param, nullptr);
    Refresh();
}

// Looks the option up before storing anything, so a bad value asserts with the old option still in
// place. It tells the parent nothing: the list can set an option without hearing it back, and
// OnChildNotify adds the notification for a player's choice.
void CButton::SetOption (uint32_t mode, uint32_t value) {
    const GmSkListOption & option = GmCtlSkListGetOption(mode, value);
    m_menuMode = mode;
    m_value = value;
    m_icon = option.icon;
    m_label = option.label;
    m_tip = option.tip;
    Refresh();
}

void CButton::Refresh () {
    const FrameId menu = Menu();
    // An option set while there is no menu child is still stored in the members; OnCreate ends
    // with a Refresh that shows it.
    if (!menu)
        return;
    FrameSendMsg(menu, UI_CTLMENU_MSG_BUTTON_71, (void *)(uintptr_t)m_icon, nullptr);
    FrameId button = 0;
    // The tip belongs to the button frame inside the drop menu, so the menu is asked for that
    // frame first.
    FrameSendMsg(menu, UI_CTLMENU_MSG_BUTTON, nullptr, &button);
    ASSERT(button && "buttonFrameId");
    const CodedString * tip = TextFromId(FrameIsEnabled(m_frameId) ? m_tip : TEXT_DISABLED);
    // The size is in bytes and counts the terminator, which StrLen leaves out: a tip of 9
    // characters is passed as 10 wchar_t.
    FrameSetTip(button, 0, UiTipProc, tip, (StrLen(tip) + 1) * (unsigned)sizeof(wchar_t));
}

// Adds the options of the current mode in menu order. Each item carries its option value as its
// id, which comes back as value1 of the chosen notification.
void CButton::Fill () {
    unsigned count = 0;
    const uint32_t * order = GmCtlSkListGetMenuOrder(m_menuMode, &count);
    for (unsigned i = 0; i < count; ++i) {
        const GmSkListOption & option = GmCtlSkListGetOption(m_menuMode, order[i]);
        const uint32_t face[2] = { 0, option.icon };
        const UiCtlDropMenuItem item = { option.value, { nullptr, GmCtlSkListIconProc, (void *)face,
                                                         TextFromId(option.label) } };
        FrameSendMsg(Menu(), UI_CTLMENU_MSG_ADD, (void *)&item, nullptr);
    }
}

void CButton::OnChildNotify (void * data) {
    const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
    if (notify.childCode != GM_SKLIST_BUTTON_CHILD_MENU)
        return;
    // The menu tells its closing with the same notification: only an open list is filled.
    if (notify.notifyId == UI_CTLMENU_NOTIFY_OPENED && FrameGetChild(notify.childId, UI_CTLMENU_CHILD_LIST))
        Fill();
    else if (notify.notifyId == UI_CTLMENU_NOTIFY_CHOSEN) {
        // The value is one that Fill put into the menu, so the lookup in SetOption finds it.
        const uint32_t value = (uint32_t)notify.value1;
        const uint32_t mode = m_menuMode;
        SetOption(mode, value);
        // The button already shows the new option when the parent hears of it. View and filter
        // choices share one notification id, so the id alone does not tell them apart. This stays
        // the last step because nothing of the button is read after the parent has answered.
        FrameNotifyParent(m_frameId, mode == GM_SKLIST_MENU_SORT ? GM_SKLIST_BUTTON_NOTIFY_SORT
                                                                 : GM_SKLIST_BUTTON_NOTIFY_OTHER, value, 0);
    }
}

// The button has no size of its own and passes the menu's on; the answer is left untouched when
// there is no menu.
void CButton::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    if (const FrameId menu = Menu())
        FrameMeasure(menu, measure.answer, { measure.width, measure.height });
}

uint32_t CButton::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    const uint32_t value = (uint32_t)(uintptr_t)data;
    switch (hdr.msgId) {
        case GM_SKLIST_BUTTON_MSG_SORT:
            SetOption(GM_SKLIST_MENU_SORT, value);
            return 0;
        case GM_SKLIST_BUTTON_MSG_VIEW:
            SetOption(GM_SKLIST_MENU_VIEW, value);
            return 0;
        case GM_SKLIST_BUTTON_MSG_FILTER:
            SetOption(GM_SKLIST_MENU_FILTER, value);
            return 0;
        // The menu follows the button's state, and Refresh switches the tip between the option's
        // text and the disabled one. Unlike the option messages, this one goes on to the base
        // class.
        case FRAME_MSG_ENABLED:
            if (const FrameId menu = Menu())
                FrameEnable(menu, data != nullptr);
            Refresh();
            break;
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

// The code relies on ErrAssert not returning: the range checks stand directly before the array
// reads, and the default case has no value to give back.
const GmSkListOption & GmCtlSkListGetOption (uint32_t menuMode, uint32_t value) {
    switch (menuMode) {
        case GM_SKLIST_MENU_SORT:
            if (value >= ARRSIZE(s_sortOptions))
                ErrAssert("No valid case for switch variable 'sortMethod'", __FILE__, __LINE__);
            return s_sortOptions[value];
        case GM_SKLIST_MENU_VIEW:
            if (value >= ARRSIZE(s_viewOptions))
                ErrAssert("No valid case for switch variable 'viewMode'", __FILE__, __LINE__);
            return s_viewOptions[value];
        case GM_SKLIST_MENU_FILTER:
            if (value >= ARRSIZE(s_filterOptions))
                ErrAssert("No valid case for switch variable 'filter'", __FILE__, __LINE__);
            return s_filterOptions[value];
        default:
            ErrAssert("No valid case for switch variable 'm_menuMode'", __FILE__, __LINE__);
    }
}

// Unlike GmCtlSkListGetOption, an unknown mode is answered with no options instead of an
// assertion, so Fill adds nothing for a button whose mode is not set yet.
const uint32_t * GmCtlSkListGetMenuOrder (uint32_t menuMode, unsigned * count) {
    switch (menuMode) {
        case GM_SKLIST_MENU_SORT:   *count = ARRSIZE(s_sortOrder);   return s_sortOrder;
        case GM_SKLIST_MENU_VIEW:   *count = ARRSIZE(s_viewOrder);   return s_viewOrder;
        case GM_SKLIST_MENU_FILTER: *count = ARRSIZE(s_filterOrder); return s_filterOrder;
        default:
            *count = 0;
            return nullptr;
    }
}

// Gives the image of the icon in its off state; IconImage adds 1 for the on state, so the image
// after each one listed must be its on version.
uint32_t GmCtlSkListIconImage (uint32_t optionIcon) {
    ASSERT(optionIcon < ARRSIZE(s_iconImage));
    return s_iconImage[optionIcon];
}

bool GmCtlSkListIconHasDisabledImage (uint32_t optionIcon) {
    return optionIcon == ICON_DISABLED_OWN;
}

uint32_t GmCtlSkListIconProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return s_iconFace.Proc(hdr, data, result);
}

uint32_t GmCtlSkListButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CButton>(hdr, data, result);
}
