// The mercenary roster (see gmmercenaryroster.h).
#include "vd/ui/game/gmmercenaryroster.h"
#include <algorithm>
#include <cwchar>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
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
#include "vd/ui/game/gmnameconfirm.h"

namespace {

// Lets the player look through the mercenary slots, hire into an empty one and dismiss an occupied
// one after confirming by name. The roster window holds the selected slot and the chatter choice;
// it pushes the slot to a preview doll and to a picker of icons, and derives the text and the
// enabled buttons from the hero records. The slot contents are not stored here: each redraw reads
// the records again. Hiring and dismissing therefore send their request and then refresh. Preview,
// icons and name prompt are separate window procedures that the roster drives by messages and
// notifications.
const uint32_t TEXT_DISMISS = 93651, TEXT_CANCEL = 24, TEXT_HIRE = 93650, TEXT_OCCUPIED = 8, TEXT_ALREADY = 93733,
               TEXT_EMPTY = 93734, TEXT_PROMPT = 93646, TEXT_OK = 448;
const uint32_t STYLE_DISMISS = 0x20000, STYLE_PREVIEW = 0x1040, STYLE_SPINNER = 0x8000, STYLE_PROMPT = 0x30,
               STYLE_EDIT = 0x2C300, STYLE_OK = 0x24300, STYLE_PROMPT_CANCEL = 0x22300;
const unsigned PROMPT_TEXT_STYLE = 8;
const unsigned TYPED_CHARS = 64;
const uint32_t NOTIFY_CHOICE = 8, NOTIFY_BACK = 6, NOTIFY_FORWARD = 7;
// The number 85 has three meanings, depending on the receiver: select for the picker, show or hide
// for an icon, slot for the preview. Sent to the wrong child it would be taken for something else.
const uint32_t MSG_SELECT = 85, MSG_COUNT = 86, MSG_REFRESH = 87, ICON_MSG_SHOW = 85,
               PREVIEW_MSG_SLOT = 85;
const uint32_t PREVIEW_BACKGROUND = 0xFF808080;
const uint32_t PREVIEW_FRAMING = 6;
// Larger than any slot count, so the tests of m_selected against m_usable also catch the state in
// which nothing is selected.
const uint32_t NO_SLOT = 0xFFFFFFFF;
const uint32_t PART_SLOT_DEFAULT = 43;     // a stored part word whose high half is 0
const uint32_t VIS_COSTUME_BODY = 0x10, VIS_COSTUME_HEAD = 0x40;

// The index, not the text id, is what m_chatter holds and what a hire sends. The ids do not rise
// throughout (93943 is followed by 93895), so sorting the table would pair texts with other
// chatter numbers.
const uint32_t s_chatterTexts[GM_MERC_CHATTERS] = {
    93735, 93751, 93767, 93783, 93799, 93815, 93831, 93847, 93863, 93879, 93927, 93943, 93895, 93911,
};

// Carries a number in a message's pointer argument; the receiver casts it back and must not
// dereference it.
void * P (uint32_t value) {
    return (void *)(uintptr_t)value;
}

// The slot's hero record when it holds a mercenary, else null.
const CharCliHeroData * Mercenary (uint32_t slot) {
    // A hero can have a record and still be no mercenary: a source of 0 counts as an empty slot,
    // just like a missing record.
    const CharCliHeroData * record = CharCliHeroFind(ConstCharGetMercenaryHero(slot));
    return record && record->source ? record : nullptr;
}

void NameOf (const CharCliHeroData & record, wchar_t (&name)[CHAR_HERO_NAME_CHARS + 1]) {
    // The whole fixed-length field is copied and a zero put behind it, so a name that fills the
    // field completely still ends properly. This is why the buffers are one character longer than
    // the field.
    wmemcpy(name, record.name, CHAR_HERO_NAME_CHARS);
    name[CHAR_HERO_NAME_CHARS] = 0;
}

// Shows a slot on a doll: the mercenary's look and stored parts, or (for the preview of
// an empty slot) the player as the would-be mercenary without weapons.
void ShowSlot (FrameId doll, uint32_t slot, bool playerWhenEmpty) {
    if (const CharCliHeroData * record = Mercenary(slot)) {
        FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE, nullptr, nullptr);
        FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, P(record->source), nullptr);
        // The same doll may have shown the player's own items for an empty slot before, so each
        // equipment slot is set to item 0 before the stored parts go on.
        for (uint32_t equip = 0; equip < ITEM_EQUIP_SLOTS; ++equip) {
            const GmDollEquipment none = { 0, equip, 0 };
            FrameSendMsg(doll, DOLL_MSG_SET_EQUIPMENT, (void *)&none, nullptr);
        }
        for (unsigned part = 0; part < CHAR_HERO_BODY_SLOTS; ++part) {
            if (!record->equipment[part])
                continue;
            // A stored part is {part, slot}; a part stored without its slot takes the default one.
            const uint32_t slot = record->equipment[part] >> 16;
            // The low half is the part and the high half its slot: 0x00050123 is part 0x123 in
            // slot 5, while 0x00000123 goes to slot 43. The slot named here is the part's and
            // hides the function's parameter of the same name.
            const GmDollCompositeItem item = { record->equipment[part] & 0xFFFF, slot ? slot : PART_SLOT_DEFAULT,
                                               record->dyes[part] };
            FrameSendMsg(doll, DOLL_MSG_SET_COMPOSITE_ITEM, (void *)&item, nullptr);
        }
        return;
    }
    // Icons stop here with their doll untouched; the picker hides them right afterwards.
    if (!playerWhenEmpty)
        return;
    CompositeSummary summary = {};
    CompositeGetSummary(nullptr, &summary);
    FrameSendMsg(doll, DOLL_MSG_SET_APPEARANCE, P(summary.appearance), nullptr);
    // Without an inventory the id is 0 and the loop sends item 0 for each slot, so the doll shows
    // the bare appearance.
    const uint32_t inventory = ItemCliHasPlayerInventory() ? ItemCliGetPlayerInventoryId() : 0;
    const uint32_t vis = CharCliGetVisFlags();
    for (uint32_t equip = 0; equip < ITEM_EQUIP_SLOTS; ++equip) {
        uint32_t item = inventory ? ItemCliInvGetEquipped(inventory, equip) : 0;
        // Slots 0 and 1 are dropped in every case; 7 and 8 stay only if their visibility bit is
        // set. With flags 0x10 the item in slot 7 is shown and the one in slot 8 is not.
        if (equip < 2 || (equip == 7 && !(vis & VIS_COSTUME_BODY)) || (equip == 8 && !(vis & VIS_COSTUME_HEAD)))
            item = 0;
        // Sent even when the item is 0, because that takes off what the doll wore for the slot
        // shown before.
        const GmDollEquipment equipment = { item, equip, 0 };
        FrameSendMsg(doll, DOLL_MSG_SET_EQUIPMENT, (void *)&equipment, nullptr);
    }
}

//===========================================================================
// Preview and icons
//===========================================================================
class CPreview : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        const GmDollBackgroundColor background = { PREVIEW_BACKGROUND, 1 };
        // The messages go to the preview's own frame: GmDollProc is its base procedure, and what
        // OnMsg does not handle is passed on.
        FrameSendMsg(m_frameId, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&background, nullptr);
        const GmDollControl control = { 1, 1, PREVIEW_FRAMING };
        FrameSendMsg(m_frameId, DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);
        const GmDollFraming framing = { PREVIEW_FRAMING, 1 };
        FrameSendMsg(m_frameId, DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
        // An empty slot shows the player's current outfit, which has to follow each change of
        // equipment while the roster is open.
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_EQUIPPED);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UNEQUIPPED);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case PREVIEW_MSG_SLOT:
                ASSERT((uintptr_t)data < CONST_CHAR_MERCENARY_SLOTS && "slot < 8");
                m_slot = (uint32_t)(uintptr_t)data;
                ShowSlot(m_frameId, m_slot, true);
                return 0;
            case UI_MSG_ITEM_EQUIPPED:
            case UI_MSG_ITEM_UNEQUIPPED:
                // Equipment messages can arrive between creation and the first slot message, when
                // there is nothing to show yet.
                if (m_slot != NO_SLOT)
                    ShowSlot(m_frameId, m_slot, true);
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }

private:
    uint32_t m_slot = NO_SLOT;
};

class CIcon : public CGmDollIcon {
public:
    void OnCreate (void *) override {
        const GmDollControl control = { 0, 0, 0 };
        FrameSendMsg(m_frameId, DOLL_MSG_SET_CONTROL, (void *)&control, nullptr);
        // An icon starts unselected and hidden, and appears only once the picker reports its slot
        // as occupied.
        Select(false);
        Hide();
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId != ICON_MSG_SHOW)
            return CGmDollIcon::OnMsg(hdr, data, result);
        // An empty slot's icon stays transparent, so a dismissed mercenary does not
        // linger there; an occupied one fades in.
        if (!data) {
            Hide();
            return 0;
        }
        const GmDollFraming framing = { 0, 1 };
        FrameSendMsg(m_frameId, DOLL_MSG_SET_FRAMING, (void *)&framing, nullptr);
        FadeIn();
        return 0;
    }
};

// Turns the roster's three messages into calls on the inherited picker, so that the roster needs
// nothing but the picker's frame id.
class CPicker : public CGmDollPicker {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t value = (uint32_t)(uintptr_t)data;
        switch (hdr.msgId) {
            case MSG_COUNT:
                // Bounds the count by the number of mercenary slots, which keeps the index valid
                // for the refresh loop below.
                SetCount(std::min(value, CONST_CHAR_MERCENARY_SLOTS));
                return 0;
            case MSG_SELECT:
                Select(value);
                return 0;
            case MSG_REFRESH:
                for (uint32_t i = 0; i < Count(); ++i)
                    if (const FrameId icon = Icon(i)) {
                        // The doll is filled before the icon is told to show, so the fade in
                        // starts with the new look. For an empty slot the first call does nothing
                        // and the second, with 0, hides the icon.
                        ShowSlot(icon, i, false);
                        FrameSendMsg(icon, ICON_MSG_SHOW, P(Mercenary(i) != nullptr), nullptr);
                    }
                return 0;
            default:
                return CGmDollPicker::OnMsg(hdr, data, result);
        }
    }

private:
    // Names the procedure for the picker's icons; it has to be one that understands ICON_MSG_SHOW.
    FrameProc IconProc () const override { return GmMercenaryIconProc; }
};

//===========================================================================
// The roster
//===========================================================================
class CRoster : public UiCtlInstance {
public:
    void OnCreate (void *) override {
        Button(GM_MERC_CHILD_DISMISS, STYLE_DISMISS, TEXT_DISMISS, L"Apply");
        Button(GM_MERC_CHILD_CANCEL, 0, TEXT_CANCEL, L"Cancel");
        Button(GM_MERC_CHILD_HIRE, 0, TEXT_HIRE, L"Random");
        const FrameId preview = FrameCreate(m_frameId, STYLE_PREVIEW, GM_MERC_CHILD_PREVIEW, GmMercenaryPreviewProc,
            nullptr, L"Preview");
        FrameAddClass(preview, UiCtlBorderProc, UI_CTLBORDER_OVERLAY);
        FrameCreate(m_frameId, STYLE_SPINNER, GM_MERC_CHILD_SPINNER, UiCtlSpinnerProc, nullptr, L"SpinnerChatter");
        FrameCreate(m_frameId, 0, GM_MERC_CHILD_CHATTER, CtlTextMlProc, nullptr, L"CostText");
        FrameCreate(m_frameId, 0, GM_MERC_CHILD_INFO, CtlTextMlProc, nullptr, L"InfoText");
        const FrameId picker = FrameCreate(m_frameId, 0, GM_MERC_CHILD_PICKER, GmMercenaryPickerProc, nullptr,
            L"RosterPicker");
        m_usable = GmMercenaryUsableSlots(AccountCliGetFeatureTotal(GM_MERC_FEATURE_FIRST),
            AccountCliGetFeatureTotal(GM_MERC_FEATURE_FIRST + 1), AccountCliGetFeatureTotal(GM_MERC_FEATURE_FIRST + 2));
        // The count must reach the picker before the first refresh, which loops over as many icons
        // as the picker has been told of.
        FrameSendMsg(picker, MSG_COUNT, P(m_usable), nullptr);
        m_selected = NO_SLOT;
        m_chatter = 0;
        if (m_usable) {
            // Select writes to the preview, the picker, the info text and the buttons, so it can
            // run only after all of them have been created.
            Select(0);
        }
        else {
            // No slot to act on: neither button, nor the chatter, offers anything.
            FrameEnable(FrameGetChild(m_frameId, GM_MERC_CHILD_DISMISS), false);
            FrameEnable(FrameGetChild(m_frameId, GM_MERC_CHILD_HIRE), false);
            FrameShow(FrameGetChild(m_frameId, GM_MERC_CHILD_SPINNER), false);
            FrameShow(FrameGetChild(m_frameId, GM_MERC_CHILD_CHATTER), false);
        }
        ShowChatter();
        // Select does not fill the icons, so they need this first refresh of their own.
        FrameSendMsg(picker, MSG_REFRESH, nullptr, nullptr);
        // The form places every child; the dialog is its design size.
        FrameSetName(m_frameId, L"GmView-MercenaryRoster");
#if defined(VD_TEST_BUILD)
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
#endif
    }
#if defined(VD_TEST_BUILD)
    // A run driven from outside takes the roster's picture once its preview is loaded and
    // faded in ("roster-settled"), once.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId != FRAME_MSG_TICK)
            return UiCtlInstance::OnMsg(hdr, data, result);
        const FrameId preview = FrameGetChild(m_frameId, GM_MERC_CHILD_PREVIEW);
        GmDollTraceSettled(m_frameId, "roster-settled", GmDollIsSettled(preview));
        return 0;
    }
#endif
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
        switch (note.childCode) {
            case GM_MERC_CHILD_DISMISS:
                // The button only opens the name prompt; the dismissal itself waits for the
                // prompt's confirmation further down.
                if (note.notifyId == CTLBTN_NOTIFY_CLICKED)
                    AskName();
                return;
            case GM_MERC_CHILD_CANCEL:
                if (note.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameDestroy(m_frameId);
                return;
            case GM_MERC_CHILD_HIRE:
                if (note.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Hire();
                return;
            case GM_MERC_CHILD_SPINNER:
                if (note.notifyId == NOTIFY_BACK || note.notifyId == NOTIFY_FORWARD) {
                    m_chatter = GmMercenaryStepChatter(m_chatter, note.notifyId == NOTIFY_BACK ? -1 : 1);
                    ShowChatter();
                }
                return;
            case GM_MERC_CHILD_PICKER:
                // Compared with the usable count before it is narrowed to 32 bits, so a choice
                // outside the slots never reaches Select, which asserts its range.
                if (note.notifyId == NOTIFY_CHOICE && note.value1 < m_usable)
                    Select((uint32_t)note.value1);
                return;
            case GM_MERC_CHILD_PROMPT:
                // Other notifications from the prompt change nothing in the roster.
                if (note.notifyId == GMNAMECONFIRM_NOTIFY_CONFIRMED)
                    Dismiss();
                return;
            default:
                return;
        }
    }

private:
    void Button (uint32_t code, uint32_t styles, uint32_t text, const wchar_t * name) {
        const CtlBtnCreateParam param = { TextFromId(text) };
        FrameCreate(m_frameId, styles, code, UiCtlBtnProc, (void *)&param, name);
    }
    void ShowChatter () {
        CtlTextMlSetText(FrameGetChild(m_frameId, GM_MERC_CHILD_CHATTER), TextFromId(GmMercenaryChatterText(m_chatter)));
    }
    // Another usable slot holds the played character.
    bool PlayerIsMercenary (uint32_t except) const {
        // The played character is recognised by name alone. Without a known name the answer is
        // false, so the slot counts as open for hiring.
        const wchar_t * own = CharCliPlayerGetCharName(MissionCliGetPlayerId());
        if (!own || !*own)
            return false;
        for (uint32_t slot = 0; slot < m_usable; ++slot) {
            // The slot in question is passed over, so that a slot holding the character does not
            // count against itself.
            const CharCliHeroData * record = slot == except ? nullptr : Mercenary(slot);
            if (!record)
                continue;
            wchar_t name[CHAR_HERO_NAME_CHARS + 1];
            NameOf(*record, name);
            if (!StrCmp(name, own))
                return true;
        }
        return false;
    }
    void Select (uint32_t slot) {
        // The limit is the fixed number of slots, not the usable ones; callers test against
        // m_usable beforehand.
        ASSERT(slot < CONST_CHAR_MERCENARY_SLOTS && "slot < 8");
        m_selected = slot;
        FrameSendMsg(FrameGetChild(m_frameId, GM_MERC_CHILD_PREVIEW), PREVIEW_MSG_SLOT, P(slot), nullptr);
        FrameSendMsg(FrameGetChild(m_frameId, GM_MERC_CHILD_PICKER), MSG_SELECT, P(slot), nullptr);
        // Logs only a hero without a record. A record whose source is 0 is an ordinary empty slot
        // and passes silently.
        if (!CharCliHeroFind(ConstCharGetMercenaryHero(slot)))
            LogMsg(2, "Mercenary roster: slot %u's hero %u has no record; shown empty", slot,
                ConstCharGetMercenaryHero(slot));
        const FrameId info = FrameGetChild(m_frameId, GM_MERC_CHILD_INFO);
        const CharCliHeroData * record = Mercenary(slot);
        // There are three outcomes. An occupied slot shows the name and allows dismissal; an empty
        // one allows hiring and shows the chatter choice; an empty one while the player's
        // character already fills another slot allows neither.
        bool chatter = false, dismiss = false, hire = false;
        if (record) {
            wchar_t name[CHAR_HERO_NAME_CHARS + 1];
            NameOf(*record, name);
            CtlTextMlSetText(info, TextEncode(TEXT_OCCUPIED, TEXT_PARAM_STR_FIRST, name, 0));
            dismiss = true;
        }
        else if (PlayerIsMercenary(slot)) {
            CtlTextMlSetText(info, TextFromId(TEXT_ALREADY));
        }
        else {
            CtlTextMlSetText(info, TextFromId(TEXT_EMPTY));
            chatter = hire = true;
        }
        FrameShow(FrameGetChild(m_frameId, GM_MERC_CHILD_SPINNER), chatter);
        FrameShow(FrameGetChild(m_frameId, GM_MERC_CHILD_CHATTER), chatter);
        FrameEnable(FrameGetChild(m_frameId, GM_MERC_CHILD_DISMISS), dismiss);
        FrameEnable(FrameGetChild(m_frameId, GM_MERC_CHILD_HIRE), hire);
    }
    void Refresh () {
        FrameSendMsg(FrameGetChild(m_frameId, GM_MERC_CHILD_PICKER), MSG_REFRESH, nullptr, nullptr);
        // Selecting the same slot again recomputes its preview, text and buttons. The selection
        // must be a real slot here, which Hire and Dismiss have checked before they call.
        Select(m_selected);
    }
    void Hire () {
        // The conditions are tested again on the records as they are now, because the button's
        // state dates from the last Select.
        if (m_selected >= m_usable || Mercenary(m_selected) || PlayerIsMercenary(m_selected))
            return;
        // The chatter goes out as its index from 0 to 13.
        CharCliMercenaryHire(ConstCharGetMercenaryHero(m_selected), m_chatter);
        Refresh();
    }
    void AskName () {
        // The range is tested first, so NO_SLOT is never turned into a hero number.
        const CharCliHeroData * record = m_selected < m_usable ? Mercenary(m_selected) : nullptr;
        // While a prompt is up, a second click on the button does not open another under the same
        // child code.
        if (!record || FrameGetChild(m_frameId, GM_MERC_CHILD_PROMPT))
            return;
        wchar_t name[CHAR_HERO_NAME_CHARS + 1];
        NameOf(*record, name);
        // The name lives on this function's stack; that is enough, because the prompt copies it
        // while it is being created.
        const FrameId prompt = FrameCreate(m_frameId, STYLE_PROMPT, GM_MERC_CHILD_PROMPT, GmNameConfirmProc,
            (void *)name, nullptr);
        FrameAddClass(prompt, UiCtlDlgProc, 0);
    }
    void Dismiss () {
        if (m_selected >= m_usable || !Mercenary(m_selected))
            return;
        CharCliMercenaryDismiss(ConstCharGetMercenaryHero(m_selected));
        Refresh();
    }

    uint32_t m_selected = NO_SLOT;
    // Kept when the selection changes, so a chatter chosen at one empty slot also applies to the
    // next.
    uint32_t m_chatter = 0;
    // Read once in OnCreate; selection, hiring and dismissal are all held to it.
    uint32_t m_usable = 0;
};

//===========================================================================
// The name prompt
//===========================================================================
class CNameConfirm : public UiCtlInstance {
public:
    void OnCreate (void * data) override {
        const wchar_t * name = data ? *(const wchar_t * const *)data : nullptr;
        // The creator's buffer does not outlive the call, so the prompt keeps its own copy for
        // later comparison. A null name becomes an empty string.
        StrCopy(m_name, name ? name : L"", ARRSIZE(m_name));
        FrameSetTextStyle(m_frameId, PROMPT_TEXT_STYLE);
        const CtlTextCreateParam question = { TextEncode(TEXT_PROMPT, TEXT_PARAM_STR_FIRST, m_name, 0) };
        FrameCreate(m_frameId, 0, GMNAMECONFIRM_CHILD_TEXT, CtlTextProc, (void *)&question, nullptr);
        const FrameId edit = FrameCreate(m_frameId, STYLE_EDIT, GMNAMECONFIRM_CHILD_EDIT, UiCtlEditBoxProc, nullptr,
            nullptr);
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX_CHARS, P(TYPED_CHARS), nullptr);
        const CtlBtnCreateParam ok = { TextFromId(TEXT_OK) };
        // The button starts disabled, and nothing in this class enables it: OnChildNotify hands
        // each notice, together with the wanted name, to GmNameConfirmNotify.
        FrameEnable(FrameCreate(m_frameId, STYLE_OK, GMNAMECONFIRM_CHILD_CONFIRM, UiCtlBtnProc, (void *)&ok, nullptr),
            false);
        const CtlBtnCreateParam cancel = { TextFromId(TEXT_CANCEL) };
        FrameCreate(m_frameId, STYLE_PROMPT_CANCEL, GMNAMECONFIRM_CHILD_CANCEL, UiCtlBtnProc, (void *)&cancel, nullptr);
        // The edit box gets the focus once all children exist, so the player can type at once.
        FrameSetFocus(edit);
    }
    void OnChildNotify (void * data) override {
        GmNameConfirmNotify(m_frameId, m_name, data);
    }
    void OnLayout (void * data) override {
        GmNameConfirmLayout(m_frameId, data);
    }
    void OnMeasure (void * data) override {
        GmNameConfirmMeasure(m_frameId, data);
    }

private:
    wchar_t m_name[CHAR_HERO_NAME_CHARS + 1] = {};
};

} // namespace

uint32_t GmMercenaryUsableSlots (uint32_t total119, uint32_t total120, uint32_t total121) {
    // Added in 64 bits: totals are the server's.
    const uint64_t sum = (uint64_t)total119 + total120 + total121;
    // Totals of 0xFFFFFFFF, 1 and 0 add up to 4294967296 and give 8; a 32-bit sum would have
    // wrapped to 0 and left no slots.
    return (uint32_t)std::min<uint64_t>(sum, CONST_CHAR_MERCENARY_SLOTS);
}

uint32_t GmMercenaryStepChatter (uint32_t chatter, int step) {
    // The index is pulled into range before the step, which also keeps the cast to int harmless.
    // Past either end it lands on the opposite end: 13 plus 1 gives 0, 0 minus 1 gives 13, and 99
    // plus 1 gives 0. Larger steps do not carry their remainder over.
    const int next = (int)std::min(chatter, GM_MERC_CHATTERS - 1) + step;
    return next < 0 ? GM_MERC_CHATTERS - 1 : next >= (int)GM_MERC_CHATTERS ? 0 : (uint32_t)next;
}

uint32_t GmMercenaryChatterText (uint32_t chatter) {
    // An index past the table gives the last text instead of reading beyond it.
    return s_chatterTexts[std::min(chatter, GM_MERC_CHATTERS - 1)];
}

uint32_t GmMercenaryRosterProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CRoster>(hdr, data, result);
}

uint32_t GmMercenaryPreviewProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The doll procedure as base makes the preview a doll itself, so the roster can send to it
    // directly without a child in between.
    return UiCtlInstanceProc<CPreview, UiCtlBasePre<GmDollProc>>(hdr, data, result);
}

uint32_t GmMercenaryPickerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPicker>(hdr, data, result);
}

uint32_t GmMercenaryIconProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Icons are dolls in the same way, which is why ShowSlot works on a preview and on an icon
    // alike.
    return UiCtlInstanceProc<CIcon, UiCtlBasePre<GmDollProc>>(hdr, data, result);
}

uint32_t GmNameConfirmProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CNameConfirm, UiCtlBasePre<CtlDefProc>>(hdr, data, result);
}
