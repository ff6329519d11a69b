// The visibility choice (see inv.h): a drop menu of the four options of one group of the
// player's visibility flags (cape, helm and the two costumes), each option an icon.
#include "vd/ui/game/inventory/gminvlocal.h"
#include <initializer_list>
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/text/text.h"
#include "vd/char/charcli.h"
#include "vd/char/charstats.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

// One two-bit slice of the visibility flags and the four choices over it. The bit pairs of a row
// run through every combination of its mask, so whatever the flags hold, one option matches. With
// flags 0x9, group 1 masks with 0xC, gets 0x8 and so shows option 4.
struct Group {
    uint32_t mask;
    uint32_t options[INV_VIS_OPTIONS_PER_GROUP][2];     // {option, bits}
    uint32_t title;
};
const Group s_groups[INV_VIS_GROUPS] = {
    { 0x3,  { { 0, 0x3 }, { 2, 0x1 }, { 5, 0x2 }, { 6, 0 } }, 810 },
    { 0xC,  { { 0, 0xC }, { 2, 0x4 }, { 4, 0x8 }, { 3, 0 } }, 811 },
    { 0x30, { { 1, 0x30 }, { 2, 0x10 }, { 4, 0x20 }, { 3, 0 } }, 89052 },
    { 0xC0, { { 1, 0xC0 }, { 2, 0x40 }, { 4, 0x80 }, { 3, 0 } }, 89053 },
};
// Indexed by option number, not by position in a group: option 5 reads the sixth entry, 815. The
// order here is therefore tied to the option numbers in s_groups.
const uint32_t s_optionTexts[] = { 812, 89054, 813, 816, 814, 815, 817 };
const uint32_t TEXT_NONE      = 100298;
const uint32_t MENU_STYLES    = 0x280;
const uint32_t CHILD_MENU  = 0;         // the drop menu, the button's only child
const float    SIDE           = 24;

// The icons: eight 24 x 24 of art 128 x 64; their backs: two of art 64 x 32; the highlight.
UiArtClassImageList s_icons({ 157730, GR_FORMAT_ARGB4444, GM_INV_ART_OP, GM_INV_ART_ARG, { 24, 24 }, { 128, 64 }, 8 });
UiArtClassImageList s_backs({ 157732, GR_FORMAT_ARGB4444, GM_INV_ART_OP, GM_INV_ART_ARG, { 24, 24 }, { 64, 32 }, 2 });
UiArtClassImageList s_highlight({ 152636, GR_FORMAT_ARGB4444, GM_INV_ART_OP, GM_INV_ART_ARG, { 32, 32 }, { 32, 32 },
                                  1 });

// The icon of an option: its pair's first image; the second is the pressed look.
uint32_t IconOf (uint32_t option) {
    // The eight icons form four pairs starting at 0, 2, 4 and 6. Options 3 and 6 share a pair, as
    // do 4 and 5, though their texts differ; 0 and 1 take the default. The highest result is 6, so
    // adding 1 for an entry still stays inside the list.
    switch (option) {
        case 2:  return 2;
        case 3:
        case 6:  return 6;
        case 4:
        case 5:  return 4;
        default: return 0;
    }
}

void AddImage (FrameId frame, HFrameImageList list, uint32_t index, const FrameRenderMsg & render, unsigned layer) {
    // The shift binds tighter than the &, so layer 1 tests bit 0x2 of the layers being drawn. A
    // list without a handle draws nothing.
    if (list && (render.layers & 1u << layer))
        FrameContentAddImage(frame, list, index, render.frame, layer, nullptr);
}

// The button shows the current option (its user value, set by message 71).
uint32_t ButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = CtlBtnProc;
            return 0;
        case CTLBTN_MSG_SET_CHECKED:
            // The data pointer is the option number itself, not an address and not a yes or no.
            // Returning here keeps the message from the base button, and the redraw is asked for
            // because the icon is read from the user value at render time.
            FrameSetUserData(hdr.frameId, (uint32_t)(uintptr_t)data);
            FrameInvalidateContent(hdr.frameId);
            return 0;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            AddImage(hdr.frameId, s_backs, 1, render, 0);
            AddImage(hdr.frameId, s_icons, IconOf(FrameGetUserData(hdr.frameId)), render, 1);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            *((const FrameMsgMeasure *)data)->answer = { SIDE, SIDE };
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// An entry's icon: create param the option.
uint32_t EntryIconProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            // At creation data points to the create param, which again holds the option number in
            // place of a pointer.
            FrameSetUserData(hdr.frameId, (uint32_t)(uintptr_t)*(void * const *)data);
            FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFF);
            break;
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            AddImage(hdr.frameId, s_backs, 0, render, 0);
            // Entries draw the second image of the pair and back 0, where the button draws the
            // first image and back 1.
            AddImage(hdr.frameId, s_icons, IconOf(FrameGetUserData(hdr.frameId)) + 1, render, 1);
            return 0;
        }
        case FRAME_MSG_MEASURE:
            *((const FrameMsgMeasure *)data)->answer = { SIDE, SIDE };
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

// Keeps no copy of the choice: Current() works it out from the character's flags whenever it is
// needed. A pick is sent off with CharCliSendMsg93, and the button and tip follow when
// CHAR_UI_MSG_VIS_FLAGS reports a change.
class CInvVisibility : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const uint32_t group = data ? (uint32_t)(uintptr_t)*(void * const *)data : 0;
        // A group out of range falls back to 0, since s_groups is later indexed by m_group without
        // a check.
        m_group = group < INV_VIS_GROUPS ? group : 0;
        const UiCtlDropMenuParam param = { ButtonProc, nullptr };
        const FrameId menu = FrameCreate(m_frameId, MENU_STYLES, CHILD_MENU, UiCtlDropMenuProc, (void *)&param,
            nullptr);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_VIS_FLAGS);
        // Needs the menu made above; without this the button would have no option set until the
        // first flag change.
        FrameSendMsg(menu, UI_CTLMENU_MSG_BUTTON_71, (void *)(uintptr_t)Current(), nullptr);
        Tip();
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == CHAR_UI_MSG_VIS_FLAGS) {
            // Changes to other groups are passed over: with mask 0x30 here, a change mask of 0x3
            // does nothing.
            if (data && (((const CharCliVisFlagsChanged *)data)->mask & s_groups[m_group].mask)) {
                FrameSendMsg(FrameGetChild(m_frameId, CHILD_MENU), UI_CTLMENU_MSG_BUTTON_71,
                    (void *)(uintptr_t)Current(), nullptr);
                Tip();
            }
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
        const Group & group = s_groups[m_group];
        if (note.notifyId == UI_CTLMENU_NOTIFY_OPENED) {
            for (const auto & option : group.options) {
                // The option number serves twice, as the entry's value, which comes back in value1
                // when it is chosen, and as the icon's create param.
                const UiCtlDropMenuItem item = { option[0], { nullptr, EntryIconProc, (void *)(uintptr_t)option[0],
                                                              TextFromId(InvVisibilityOptionText(option[0])) } };
                FrameSendMsg(note.childId, UI_CTLMENU_MSG_ADD, (void *)&item, nullptr);
            }
        }
        else if (note.notifyId == UI_CTLMENU_NOTIFY_CHOSEN && note.value1 != Current()) {
            // Turns the chosen option back into bits. In group 1, option 4 sends 0x8 with mask
            // 0xC. A value that matches no option of the group sends nothing.
            for (const auto & option : group.options)
                if (option[0] == note.value1)
                    CharCliSendMsg93(option[1], group.mask);
        }
    }
    void OnMeasure (void * data) override {
        *((const FrameMsgMeasure *)data)->answer = { SIDE, SIDE };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        FrameSetRect(FrameGetChild(m_frameId, CHILD_MENU), { 0, 0 }, { layout.width, layout.height });
    }

private:
    uint32_t Current () const {
        return InvVisibilityCurrent(m_group, CharCliGetVisFlags());
    }
    void Tip () {
        FrameId button = 0;
        FrameSendMsg(FrameGetChild(m_frameId, CHILD_MENU), UI_CTLMENU_MSG_BUTTON, nullptr, &button);
        // Without a button there is nothing to carry the tip.
        if (!button)
            return;
        const CodedString * text = TextEncode(s_groups[m_group].title, TEXT_PARAM_CODED_FIRST,
            TextFromId(InvVisibilityOptionText(Current())), 0);
        // The size is in bytes and counts the terminator, hence the + 1 before the multiplication.
        FrameSetTip(button, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
    }

    // Below INV_VIS_GROUPS from OnCreate on.
    uint32_t m_group = 0;
};

} // namespace

uint32_t InvVisibilityCurrent (uint32_t group, uint32_t flags) {
    if (group >= INV_VIS_GROUPS)
        return INV_VIS_OPTION_NONE;
    for (const auto & option : s_groups[group].options)
        if (option[1] == (flags & s_groups[group].mask))
            return option[0];
    // Not reached while each group lists all four combinations of its two bits.
    return INV_VIS_OPTION_NONE;
}

uint32_t InvVisibilityOptionText (uint32_t option) {
    // Numbers past the table, such as an unknown option, get TEXT_NONE instead of a read beyond
    // its end.
    return option < sizeof(s_optionTexts) / sizeof(s_optionTexts[0]) ? s_optionTexts[option] : TEXT_NONE;
}

uint32_t InvVisibilityStatusProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            // The lists are shared by all instances, so they follow the class's registration and
            // shutdown and not the life of one control.
            UiArtClassImageListMsg(hdr, { &s_icons, &s_backs, &s_highlight });
            return 0;
        default:
            break;
    }
    return UiCtlInstanceProc<CInvVisibility>(hdr, data, result);
}
