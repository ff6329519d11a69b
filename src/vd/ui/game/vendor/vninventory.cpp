// The player's own items inside a vendor page: the pane, its bag selection row and the
// bag buttons (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "vd/item/itemcli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/game/vendor/vnlist.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

// The order in which sections appear in the list and the button row. VnInvSectionView arrays are
// indexed by position in this table, not by section id, so bag 0 is at index 1; OrderIndex
// converts an id to its position.
const uint32_t SECTION_ORDER[VN_INV_SECTIONS] = { VN_INV_SECTION_EQUIPPED, 0, 1, 2, 3, 4 };
const uint32_t CARRIED_BAGS     = 5;
const uint32_t HEADER_STYLES    = 0xA4000;
const uint32_t GOLD_STYLES      = GM_GOLD_STYLE_NO_DRAG | GM_GOLD_STYLE_ON_HAND;
const uint32_t TEXT_GOLD_STYLES = 0x10000;
const uint32_t LIST_STYLES      = 0x20000;
const TextId   TEXT_EMPTY_BAG = 1041, TEXT_EQUIPPED = 1042, TEXT_GOLD = 1043;
const uint32_t NAME_FLAGS_BAG   = 2;
const uint32_t EQUIPPED_SUBLIST = 7;

const float    BAG_BUTTON_SIZE  = 32;
const unsigned LAYER_HOT        = 5;
const uint32_t TIP_ANCHOR = 10, TIP_ALIGN = 3;

// The bags: 20 images of 32 x 32 in 256 x 128, and the hover art.
UiArtClassImageList s_bagList({ 116978, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 256, 128 }, 20 });
UiArtClassImageList s_bagHotList({ 134700, GR_FORMAT_ARGB8888, 7, 0, { 32, 32 }, { 32, 32 }, 1 });

// Doubles as the validity test for section ids: an id that is not in the table gives
// VN_INV_SECTIONS, which callers treat as "not a section".
unsigned OrderIndex (uint32_t section) {
    for (unsigned i = 0; i < VN_INV_SECTIONS; ++i)
        if (SECTION_ORDER[i] == section)
            return i;
    return VN_INV_SECTIONS;
}
// Headers and sub-lists are items of the same outer list, so their ids must not meet. Headers take
// 0 for equipped and 1 to 5 for the bags; bag 2 has header 3.
uint32_t HeaderId (uint32_t section) {
    return section == VN_INV_SECTION_EQUIPPED ? 0 : section + 1;
}
// Sub-lists take 7 for equipped and 8 to 12 for the bags, clear of the header ids. Bag 2 has
// sub-list 10, and OnChildNotify subtracts the same 8 to get the bag back, so both places must
// change together.
uint32_t SubListId (uint32_t section) {
    return section == VN_INV_SECTION_EQUIPPED ? EQUIPPED_SUBLIST : section + 8;
}

// A null text leaves the frame's current tip as it is. The size passed is in bytes and includes
// the terminator, so a five-character text counts as six wchar_t.
void SetTipText (FrameId frame, const CodedString * text) {
    if (!text)
        return;
    FrameSetTip(frame, 0, UiTipProc, text, (StrLen(text) + 1) * (unsigned)sizeof(wchar_t));
    FrameSetTipOptions(frame, TIP_ANCHOR, TIP_ALIGN, nullptr);
}

// The result is always terminated, and its count includes the terminator. A null text gives a
// single zero, that is, an empty string.
void CopyText (TArray<wchar_t> * out, const wchar_t text[]) {
    const unsigned length = text ? StrLen(text) : 0;
    out->SetCount(length + 1);
    for (unsigned i = 0; i < length; ++i)
        (*out)[i] = text[i];
    (*out)[length] = 0;
}

// Inventory messages carry the inventory id in their first word. The presence test comes before
// the id query, so messages are ignored while the player has no inventory.
bool PlayerInventory (const void * data) {
    return data && ItemCliHasPlayerInventory() && ((const uint32_t *)data)[0] == ItemCliGetPlayerInventoryId();
}

// The position of an item among a section's items, count when absent.
unsigned Position (const VnInvSectionView & s, uint32_t item) {
    for (unsigned i = 0; i < s.count; ++i)
        if (s.items[i] == item)
            return i;
    return s.count;
}

// Scans upward and includes the index from. When from is at or past the count, or nothing after it
// is shown, it returns false and leaves found untouched.
bool FirstShown (const VnInvSectionView & s, unsigned from, uint32_t * found) {
    for (unsigned i = from; i < s.count; ++i)
        if (s.shown[i]) {
            *found = s.items[i];
            return true;
        }
    return false;
}

// Scans downward and excludes the index before, so passing the count covers the whole section.
bool LastShown (const VnInvSectionView & s, unsigned before, uint32_t * found) {
    // The test runs before the decrement, so a start of 0 ends at once instead of wrapping the
    // unsigned index.
    for (unsigned i = before; i-- > 0;)
        if (s.shown[i]) {
            *found = s.items[i];
            return true;
        }
    return false;
}

} // namespace

//===========================================================================
// Rules
//===========================================================================
bool VnInvFindNeighbour (const VnInvSectionView sections[VN_INV_SECTIONS], int current, uint32_t item,
        unsigned * section, uint32_t * found) {
    // Forward from the current section to the last, never round to the first again.
    const unsigned start = current < 0 ? 0 : (unsigned)current;
    // Unchecked sections are skipped whole, whatever their items' shown flags say.
    for (unsigned i = start; i < VN_INV_SECTIONS; ++i) {
        const VnInvSectionView & s = sections[i];
        if (!s.checked)
            continue;
        const unsigned pos = Position(s, item);
        // Only the current section starts past the item: with the item at position 1 of 3, the
        // search begins at 2. If the item is no longer there, or for later sections, the search
        // begins at 0.
        const unsigned from = i == start && current >= 0 && pos < s.count ? pos + 1 : 0;
        if (FirstShown(s, from, found)) {
            *section = i;
            return true;
        }
    }
    // With no current section the forward pass began at index 0 and has already looked at every
    // section, so going backward could find nothing new.
    if (current < 0)
        return false;
    // Backward from the current section, round the order until it comes back.
    const VnInvSectionView & own = sections[start];
    const unsigned pos = Position(own, item);
    // If the item is not in its section, pos equals the count and this step is skipped; the
    // forward pass has then already searched that section from its start.
    if (own.checked && pos < own.count && LastShown(own, pos, found)) {
        *section = start;
        return true;
    }
    // Adding VN_INV_SECTIONS before the modulo keeps the unsigned step from wrapping below zero.
    // With six sections and start 2 the walk is 1, 0, 5, 4, 3, and it stops on reaching 2 again.
    // Each section is searched from its end, so the item nearest before the old one wins.
    for (unsigned i = (start + VN_INV_SECTIONS - 1) % VN_INV_SECTIONS; i != start;
            i = (i + VN_INV_SECTIONS - 1) % VN_INV_SECTIONS) {
        if (sections[i].checked && LastShown(sections[i], sections[i].count, found)) {
            *section = i;
            return true;
        }
    }
    return false;
}

// The bag art is laid out in groups of four per base: normal, pushed or disabled, checked, and
// checked while pushed. Slot 2, enabled, pushed and checked, gives 8 + 3 = 11. Slots 0 and 4 share
// a group, so five groups cover the 20 images.
uint32_t VnBagButtonImage (uint32_t slot, bool enabled, bool pushed, bool checked) {
    uint32_t base;
    switch (slot) {
        case 0: case 4: base = 0; break;
        case 1: base = 4; break;
        case 2: base = 8; break;
        case 3: base = 12; break;
        case VN_INV_SECTION_EQUIPPED: base = 16; break;
        // A slot without art gives VN_ENUM_END, which Renew turns into a null image list.
        default: return VN_ENUM_END;
    }
    // Disabled is tested first and overrides pushed and checked, so a disabled button looks the
    // same whether or not it is checked.
    if (!enabled)
        return base + 1;
    if (pushed)
        return base + (checked ? 3 : 1);
    return base + (checked ? 2 : 0);
}

//===========================================================================
// Bag button
//===========================================================================
namespace {

// A checkbox button that picks its picture at render time from its slot and its enabled, pushed
// and checked states. The pushed and checked states are not stored here but asked of the
// underlying button control by message, so the handlers below only need to invalidate the content
// and let the next render call Renew.
class CBagButton : public UiCtlInstance {
public:
    // The two static image lists get the first look at a class message; what they do not take goes
    // to the default frame handler.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (UiArtClassImageListMsg(hdr, { &s_bagList, &s_bagHotList }))
            return 0;
        return FrameDefProc(hdr, data, result);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                UiCtlInstance::OnMsg(hdr, data, result);
                return 0;
            case FRAME_MSG_CONTENT:
                // The art is the whole button: no background under it.
                if (data && ((const FrameMsgContent *)data)->selector == 0)
                    return 0;
                break;
            case FRAME_MSG_INSETS:
                // Without a result there is nowhere to write the zero insets, so the message goes
                // on to the base handling.
                if (result) {
                    *(FrameRectF *)result = { 0, 0, 0, 0 };
                    return 0;
                }
                break;
            case FRAME_MSG_MEASURE:
                *((const FrameMsgMeasure *)data)->answer = { BAG_BUTTON_SIZE, BAG_BUTTON_SIZE };
                return 0;
            case FRAME_MSG_RENDER: {
                // The picture must be brought up to date before the base handles the render, since
                // Renew changes the image list and index on the button itself.
                Renew();
                UiCtlInstance::OnMsg(hdr, data, result);
                const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
                // The hover art goes on its own layer and is added only when this render asks for
                // that layer, here bit 5 of the mask (0x20).
                if (s_bagHotList && FrameIsMouseOver(m_frameId) && (render.layers & (1u << LAYER_HOT)))
                    FrameContentAddImage(m_frameId, s_bagHotList, 0, { 0, 0, BAG_BUTTON_SIZE, BAG_BUTTON_SIZE },
                        LAYER_HOT, nullptr);
                return 0;
            }
            case FRAME_MSG_MOUSE_OVER:
            case FRAME_MSG_ENABLED:
                // The base sees the change first; the invalidation then leads to a new render,
                // which re-evaluates the hover art and the image.
                UiCtlInstance::OnMsg(hdr, data, result);
                FrameInvalidateContent(m_frameId);
                return 0;
            case VN_BAG_BUTTON_MSG_METRICS:
                if (result)
                    *(CtlBtnBoxMetrics *)result = { BAG_BUTTON_SIZE, BAG_BUTTON_SIZE, 0 };
                return 0;
            case VN_BAG_BUTTON_MSG_SET_SLOT:
                // The slot travels in the pointer value itself; data must not be dereferenced
                // here.
                m_slot = (uint32_t)(uintptr_t)data;
                FrameInvalidateContent(m_frameId);
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    void Renew () {
        // Both answers start at 0, so a query that writes nothing reads as not pushed or not
        // checked.
        uint32_t pushed = 0, checked = 0;
        FrameSendMsg(m_frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
        FrameSendMsg(m_frameId, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        const uint32_t image = VnBagButtonImage(m_slot, FrameIsEnabled(m_frameId), pushed != 0, checked != 0);
        // Renew runs on every render, so the button is only sent messages when the picture really
        // changes.
        if (image == m_image)
            return;
        m_image = image;
        // The list is set before the index that refers to it. For a button without art the list is
        // cleared and no index is sent.
        FrameSendMsg(m_frameId, CTLBTN_MSG_SET_IMAGE_LIST, image == VN_ENUM_END ? nullptr : s_bagList.Get(), nullptr);
        if (image != VN_ENUM_END)
            FrameSendMsg(m_frameId, CTLBTN_MSG_SET_IMAGE_INDEX, (void *)(uintptr_t)image, nullptr);
    }

    // Set by VN_BAG_BUTTON_MSG_SET_SLOT, which AddButton sends right after creating the button.
    uint32_t m_slot  = 0xFFFFFFFF;
    // The image last given to the button. It must start at VN_ENUM_END, the "no picture" value, so
    // that the first real image differs and is sent.
    uint32_t m_image = VN_ENUM_END;
};

// Pre-step handed to UiCtlInstanceProc by VnBagButtonProc: the stock button procedure is tried
// first, and the class message step runs only if that did not already settle the message.
template <class T>
bool ClassAndBtnBase (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (UiCtlBasePre<CtlBtnProc>(hdr, data, result, answer))
        return true;
    return UiCtlClassMsgPre<T>(hdr, data, result, answer);
}

//===========================================================================
// Bag selection
//===========================================================================
class CBagSelect : public UiCtlInstance {
public:
    // The row owns one button per section, with the section id as child code, and reports changes
    // to its parent as SHOW and HIDE. The pane keeps no copy of the check marks but asks for them
    // here.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            // The section id is the data value itself, and the answer is the message's return
            // value rather than something written to result. The section must be one that has a
            // button.
            case VN_BAG_SELECT_MSG_IS_CHECKED: {
                const FrameId button = FrameGetChild(m_frameId, (uint32_t)(uintptr_t)data);
                ASSERT(button && "button");
                return Checked(button);
            }
            // Word 0 is the inventory and word 1 the bag slot. The message is answered with 0 even
            // when it concerns another inventory.
            case UI_MSG_ITEM_BAG_ATTACHED:
                if (PlayerInventory(data))
                    Attached(((const uint32_t *)data)[1]);
                return 0;
            case UI_MSG_ITEM_BAG_DETACHED:
                if (PlayerInventory(data))
                    Detached(((const uint32_t *)data)[1]);
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        const FrameId equipped = AddButton(VN_INV_SECTION_EQUIPPED);
        SetTipText(equipped, TextFromId(TEXT_EQUIPPED));
        // The equipped button starts from the row's create style, whereas the bags below start
        // from their saved preferences.
        FrameSendMsg(equipped, CTLBTN_MSG_SET_CHECKED,
            (void *)(uintptr_t)(FrameTestStyles(m_frameId, VN_BAG_SELECT_STYLE_EQUIPPED) != 0), nullptr);
        for (uint32_t bag = 0; bag < CARRIED_BAGS; ++bag) {
            const FrameId button = AddButton(bag);
            // A slot without a bag, or a player without an inventory, gives 0: the button is still
            // created, so the row keeps its width, but it is disabled and has no tip or saved
            // check state until a bag is attached.
            const uint32_t bagItem = ItemCliHasPlayerInventory() ? ItemCliInvGetBagItem((int)bag) : 0;
            FrameEnable(button, bagItem != 0);
            if (!bagItem)
                continue;
            SetTipText(button, ItemCliGetName(bagItem, NAME_FLAGS_BAG, 0));
            const uint32_t pref = VnBagGetSelectPref(bag);
            ASSERT(pref != VN_BAG_PREF_NONE);
            FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, (void *)(uintptr_t)(PrefGetFlag(pref) != 0), nullptr);
        }
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_ATTACHED);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_DETACHED);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.notifyId != CTLBTN_NOTIFY_CHECKED && notify.notifyId != CTLBTN_NOTIFY_UNCHECKED)
            return;
        const bool checked = notify.notifyId == CTLBTN_NOTIFY_CHECKED;
        // The child code is the section id given in AddButton. A section without a preference is
        // not saved, but the parent is still told below.
        const uint32_t pref = VnBagGetSelectPref(notify.childCode);
        if (pref != VN_BAG_PREF_NONE)
            PrefSetFlag(pref, checked ? 1 : 0);
        // The section goes along as the first value, which the pane reads back as value1.
        FrameNotifyParent(m_frameId, checked ? VN_BAG_SELECT_NOTIFY_SHOW : VN_BAG_SELECT_NOTIFY_HIDE,
            notify.childCode, 0);
    }
    void OnMeasure (void * data) override {
        *((const FrameMsgMeasure *)data)->answer = { BAG_BUTTON_SIZE * VN_INV_SECTIONS, BAG_BUTTON_SIZE };
    }
    // Buttons are placed by their position in SECTION_ORDER, not by id: equipped at x = 0, bag 0
    // at 32, bag 4 at 160.
    void OnLayout (void *) override {
        for (unsigned i = 0; i < VN_INV_SECTIONS; ++i)
            if (const FrameId button = FrameGetChild(m_frameId, SECTION_ORDER[i]))
                FrameSetRect(button, { BAG_BUTTON_SIZE * i, 0 }, { BAG_BUTTON_SIZE, BAG_BUTTON_SIZE });
    }

private:
    // The section id serves twice, as the child code used for lookups and notifications and,
    // through the slot message, as the choice of art.
    FrameId AddButton (uint32_t section) {
        const CtlBtnCreateParam param = {};
        const FrameId button = FrameCreate(m_frameId, CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_NO_BOX, section,
            VnBagButtonProc, (void *)&param, nullptr);
        FrameSendMsg(button, VN_BAG_BUTTON_MSG_SET_SLOT, (void *)(uintptr_t)section, nullptr);
        return button;
    }
    static bool Checked (FrameId button) {
        uint32_t checked = 0;
        FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
        return checked != 0;
    }
    // Only the carried bags have buttons; other slots are not this row's.
    void Attached (uint32_t slot) {
        const FrameId button = slot < CARRIED_BAGS ? FrameGetChild(m_frameId, slot) : 0;
        if (!button)
            return;
        FrameEnable(button, true);
        // A newly attached bag is always opened. The check mark must be set before the SHOW below,
        // because the pane may then search for an item to select and asks this row which sections
        // are checked.
        FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, (void *)1, nullptr);
        if (const uint32_t bagItem = ItemCliInvGetBagItem((int)slot))
            SetTipText(button, ItemCliGetName(bagItem, NAME_FLAGS_BAG, 0));
        FrameNotifyParent(m_frameId, VN_BAG_SELECT_NOTIFY_SHOW, slot, 0);
    }
    void Detached (uint32_t slot) {
        const FrameId button = slot < CARRIED_BAGS ? FrameGetChild(m_frameId, slot) : 0;
        if (!button)
            return;
        FrameEnable(button, false);
        // An unchecked section is already hidden in the pane, so only a checked one has to be
        // closed.
        if (Checked(button)) {
            // The mark is cleared before HIDE is sent. The pane reacts by looking for a new
            // selection among the checked sections, and with the mark still set it could choose an
            // item of the bag that just went.
            FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, (void *)0, nullptr);
            FrameNotifyParent(m_frameId, VN_BAG_SELECT_NOTIFY_HIDE, slot, 0);
        }
    }
};

//===========================================================================
// The pane
//===========================================================================
class CPlayerInventory : public UiCtlInstance {
public:
    // The pane's list is nested: an outer list holds a header and a sub-list per section, and each
    // sub-list holds entries keyed by item id. Item messages carry the inventory, the item and,
    // for bag moves, the bag; they end in Add, Remove or Refilter, which keep headers and
    // selection in step.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        const uint32_t * words = (const uint32_t *)data;
        switch (hdr.msgId) {
            case VN_INV_MSG_ENTRY:
                return EntryOf((uint32_t)(uintptr_t)data);
            case VN_INV_MSG_IS_SHOWN: {
                const uint32_t item = (uint32_t)(uintptr_t)data;
                // EntryOf comes first because it proves that the item is live and in a carried
                // bag; only then is its bag slot usable as a section id.
                return EntryOf(item) && IsShown(ItemCliGetBagSlot(item), item);
            }
            case UI_MSG_ITEM_BAG_ENTERED:
                // Moves into bags beyond the five carried ones have no section here and are
                // dropped.
                if (PlayerInventory(data) && words[2] < CARRIED_BAGS)
                    Add(words[2], words[1]);
                return 0;
            case UI_MSG_ITEM_EQUIPPED:
                if (PlayerInventory(data))
                    Add(VN_INV_SECTION_EQUIPPED, words[1]);
                return 0;
            case UI_MSG_ITEM_BAG_LEFT:
                if (PlayerInventory(data) && words[2] < CARRIED_BAGS)
                    Remove(words[2], words[1]);
                return 0;
            case UI_MSG_ITEM_UNEQUIPPED:
                if (PlayerInventory(data))
                    Remove(VN_INV_SECTION_EQUIPPED, words[1]);
                return 0;
            case UI_MSG_ITEM_UPDATED:
                // This message has the item in word 0 and no inventory id, so PlayerInventory
                // cannot be used; Refilter itself drops items that have no entry.
                if (words)
                    Refilter(words[0]);
                return 0;
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void * data) override {
        // The create data is a pointer to a pointer to the record, hence the double dereference.
        const VnPlayerInventoryCreate * create = data ? *(const VnPlayerInventoryCreate * const *)data : nullptr;
        ASSERT(create && "create");
        // The filter and entry procedure must be stored before the list is filled further down,
        // since Add uses both.
        m_filter = create->filter;
        m_filterValue = create->filterValue;
        m_entryProc = create->entryProc;
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_ENTERED);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_EQUIPPED);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_BAG_LEFT);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UNEQUIPPED);
        FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_UPDATED);
        // The bag row has to exist before the section loop below, which asks it through Checked
        // which sections to open.
        FrameCreate(m_frameId, create->bagStyles, VN_INV_CHILD_BAGS, VnBagSelectProc, nullptr, L"BagSelect");
        FrameCreate(m_frameId, GOLD_STYLES, VN_INV_CHILD_GOLD, GmGoldProc, nullptr, L"GoldInv");
        const FrameId view = FrameCreate(m_frameId, LIST_STYLES, VN_INV_CHILD_LIST, UiCtlViewProc, nullptr,
            L"ListItems");
        // Gives the view a frame list as its page; this is the frame that List returns, so List
        // must not be used earlier.
        CtlViewSetPageParams(view, { 0, CtlFrameListProc, nullptr });
        FrameAddClass(view, UiCtlBorderProc, 0);
        const FrameId label = VnCreateText(m_frameId, TEXT_GOLD_STYLES, VN_INV_CHILD_TEXT, TextFromId(TEXT_GOLD),
            L"TxtGold");
        uint32_t color = GM_GOLD_COLOR;
        FrameSendMsg(label, CTLTEXT_MSG_COLOR, &color, nullptr);

        const FrameId list = List();
        // Items are added in display order, each header directly above its sub-list. A header
        // starts without text and gets it from UpdateHeader.
        for (unsigned i = 0; i < VN_INV_SECTIONS; ++i) {
            const uint32_t section = SECTION_ORDER[i];
            const CodedString * none = nullptr;
            CtlFrameListAddItem(list, HEADER_STYLES, HeaderId(section), UiCtlTextProc, &none);
            CtlFrameListAddItem(list, 0, SubListId(section), CtlFrameListProc, nullptr);
            ShowSection(section, Checked(section));
        }
        // Filling goes through Add, so the parent gets ADDED for each listed item while creation
        // is still running, and SELECTED for the first shown item of a checked section. Equipped
        // items go first and therefore win that first selection.
        if (ItemCliHasPlayerInventory()) {
            const uint32_t inventory = ItemCliGetPlayerInventoryId();
            for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
                if (const uint32_t item = ItemCliInvGetEquipped(inventory, slot))
                    Add(VN_INV_SECTION_EQUIPPED, item);
            TArray<uint32_t> items;
            for (uint32_t bag = 0; bag < CARRIED_BAGS; ++bag) {
                items.Clear();
                ItemCliInvGetBagContents((int)bag, &items);
                for (unsigned i = 0; i < items.Count(); ++i)
                    if (items[i])       // empty cells
                        Add(bag, items[i]);
            }
        }
        FrameSetName(m_frameId, L"VnPlayerInventory");
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == VN_INV_CHILD_BAGS) {
            const uint32_t section = (uint32_t)notify.value1;
            if (OrderIndex(section) == VN_INV_SECTIONS)
                return;
            if (notify.notifyId == VN_BAG_SELECT_NOTIFY_SHOW) {
                ShowSection(section, true);
                // Opening a section never takes the selection away from another item; it only
                // supplies one when there is none.
                if (!m_item)
                    SelectNeighbour();
            }
            else if (notify.notifyId == VN_BAG_SELECT_NOTIFY_HIDE) {
                ShowSection(section, false);
                // Hiding a section matters to the selection only if the selected item is in it.
                if (m_item && (uint32_t)m_section == section)
                    SelectNeighbour();
            }
            return;
        }
        if (notify.childCode != VN_INV_CHILD_LIST || notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
            return;
        // A sub-list's forwarded entry notification.
        const FrameNotifyMsg & sub = *(const FrameNotifyMsg *)notify.value1;
        // Entry notifications arrive wrapped twice, by the sub-list and by the outer list. The
        // sub-list's child code tells the section, and the inner notification's child code is the
        // item id.
        if (sub.notifyId != CTL_FLIST_NOTIFY_ITEM || !sub.value1)
            return;
        const FrameNotifyMsg & entry = *(const FrameNotifyMsg *)sub.value1;
        // Undoes SubListId: code 10 is bag 2. The check below drops codes that lead to no section.
        const uint32_t section = sub.childCode == EQUIPPED_SUBLIST ? VN_INV_SECTION_EQUIPPED : sub.childCode - 8;
        if (OrderIndex(section) == VN_INV_SECTIONS)
            return;
        // A click changes the selection here; a double click only passes the item id on to the
        // parent.
        if (entry.notifyId == VN_ITEM_NOTIFY_CLICK)
            Select(section, entry.childCode);
        else if (entry.notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
            FrameNotifyParent(m_frameId, VN_INV_NOTIFY_ACTIVATED, entry.childCode, 0);
    }

private:
    FrameId List () const {
        const FrameId view = FrameGetChild(m_frameId, VN_INV_CHILD_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }
    FrameId SubList (uint32_t section) const {
        return CtlFrameListGetItemFrameId(List(), SubListId(section));
    }
    // Item 0 means no item and is never looked up.
    FrameId Entry (uint32_t section, uint32_t item) const {
        const FrameId sub = SubList(section);
        return sub && item ? CtlFrameListGetItemFrameId(sub, item) : 0;
    }
    bool Checked (uint32_t section) const {
        const FrameId bags = FrameGetChild(m_frameId, VN_INV_CHILD_BAGS);
        return FrameSendMsg(bags, VN_BAG_SELECT_MSG_IS_CHECKED, (void *)(uintptr_t)section, nullptr) != 0;
    }
    bool IsShown (uint32_t section, uint32_t item) const {
        uint32_t shown = 0;
        FrameSendMsg(SubList(section), CTL_FLIST_MSG_IS_SHOWN, (void *)(uintptr_t)item, &shown);
        return shown != 0;
    }
    // The pages' queries look only in the carried bags.
    // Ids may come from the server (prices): one that is no live item has no entry.
    FrameId EntryOf (uint32_t item) const {
        // The item is validated before its bag is asked for. ITEM_BAG_SLOTS stands for "no bag"
        // and must stay at or above CARRIED_BAGS to fail the next test.
        const uint32_t bag = ItemCliValidate(item) ? ItemCliGetBagSlot(item) : ITEM_BAG_SLOTS;
        return bag < CARRIED_BAGS ? Entry(bag, item) : 0;
    }
    // The filter answers true for items to leave out; without a filter nothing is hidden.
    bool Hidden (uint32_t item) const {
        return m_filter && m_filter(item, m_filterValue);
    }
    // Header and sub-list are switched together so that neither is left alone. Entries keep their
    // own shown state, so a reopened section still honours the filter.
    void ShowSection (uint32_t section, bool show) {
        const FrameId list = List();
        CtlFrameListShowItem(list, HeaderId(section), show);
        CtlFrameListShowItem(list, SubListId(section), show);
        if (show)
            UpdateHeader(section);
    }
    void UpdateHeader (uint32_t section) {
        const FrameId header = CtlFrameListGetItemFrameId(List(), HeaderId(section));
        if (!header)
            return;
        TArray<wchar_t> text;
        if (section == VN_INV_SECTION_EQUIPPED)
            CopyText(&text, TextFromId(TEXT_EQUIPPED));
        else {
            // A slot without a bag keeps what its header showed.
            const uint32_t bagItem = ItemCliHasPlayerInventory() ? ItemCliInvGetBagItem((int)section) : 0;
            const CodedString * name = bagItem ? ItemCliGetName(bagItem, NAME_FLAGS_BAG, 0) : nullptr;
            if (!name)
                return;
            CopyText(&text, name);
        }
        // Only shown entries count: a bag whose three items are all filtered out gets the
        // empty-bag text, built with the bag's name as its argument. Hence each change to entries
        // or their visibility is followed by UpdateHeader.
        uint32_t first = 0;
        CtlFrameListGetRelativeShownItem(SubList(section), CTL_FLIST_REL_FIRST, 0, nullptr, &first);
        CtlTextSetCodedText(header, first ? text.Ptr() : TextEncode(TEXT_EMPTY_BAG, 10, text.Ptr(), 0));
    }
    void Add (uint32_t section, uint32_t item) {
        const ItemData * itemData = ItemCliGetData(item);
        if (!itemData) {
            LogMsg(2, "Vendor: item %u is no live item; not listed", item);
            return;
        }
        if (itemData->type == VN_ITEM_TYPE_HIDDEN)
            return;
        const FrameId sub = SubList(section);
        // An item already listed is removed and built again, so that a repeated message leaves one
        // entry per item in the sub-list.
        if (CtlFrameListGetItemFrameId(sub, item))
            FrameSendMsg(sub, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)item, nullptr);
        uint32_t record = item;
        const FrameId entry = CtlFrameListAddItem(sub, 0, item, m_entryProc, &record);
        // A filtered item still gets an entry, merely hidden, so Refilter can show it later
        // without building it. A rebuilt entry is a new frame and must be told again that it is
        // selected.
        if (Hidden(item))
            CtlFrameListShowItem(sub, item, false);
        else if (item == m_item && (uint32_t)m_section == section)
            FrameSendMsg(entry, VN_ITEM_MSG_SELECT, nullptr, nullptr);
        UpdateHeader(section);
        // The first visible item in a checked section becomes the selection, so the parent hears
        // SELECTED before ADDED for it.
        if (!m_item && Checked(section) && IsShown(section, item))
            Select(section, item);
        FrameNotifyParent(m_frameId, VN_INV_NOTIFY_ADDED, item, 0);
    }
    void Remove (uint32_t section, uint32_t item) {
        const FrameId sub = SubList(section);
        if (!CtlFrameListGetItemFrameId(sub, item))
            return;
        // The neighbour is sought while the entry is still listed, because the search starts from
        // its position. With A, B, C shown and B selected, removing B selects C; removing C when
        // it is selected falls back to B.
        if (item == m_item && (uint32_t)m_section == section)
            SelectNeighbour();
        // If the item is still the selected one here, the selection is cleared before its entry
        // goes.
        if (item == m_item)
            SelectNone();
        FrameSendMsg(sub, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)item, nullptr);
        UpdateHeader(section);
    }
    void Refilter (uint32_t item) {
        const uint32_t bag = ItemCliValidate(item) ? ItemCliGetBagSlot(item) : ITEM_BAG_SLOTS;
        if (bag >= CARRIED_BAGS || !Entry(bag, item))
            return;
        // The filter is asked again, as an update may change its answer; the header follows
        // because the bag may now look empty or no longer so.
        CtlFrameListShowItem(SubList(bag), item, !Hidden(item));
        UpdateHeader(bag);
    }
    void Select (uint32_t section, uint32_t item) {
        // Selecting the same item in the same section again does nothing, so the parent gets no
        // second SELECTED.
        if (item == m_item && (uint32_t)m_section == section)
            return;
        // The new entry is looked up before the old one is touched, so a missing target leaves the
        // current selection intact.
        const FrameId entry = Entry(section, item);
        if (!entry)
            return;
        if (const FrameId old = m_item ? Entry((uint32_t)m_section, m_item) : 0)
            FrameSendMsg(old, VN_ITEM_MSG_DESELECT, nullptr, nullptr);
        FrameSendMsg(entry, VN_ITEM_MSG_SELECT, nullptr, nullptr);
        m_section = (int32_t)section;
        m_item = item;
        // The parent receives the address of this local array, so the contents are valid only
        // during the notification and must be copied if needed later.
        uint32_t info[1] = {};
        CtlGetMsg73Into(entry, info);
        FrameNotifyParent(m_frameId, VN_INV_NOTIFY_SELECTED, (uintptr_t)info, 0);
    }
    // The old entry is found through m_section and m_item, so it is deselected before they are
    // reset. The parent gets SELECTED with 0 in place of the info address and must check for that.
    void SelectNone () {
        if (const FrameId old = m_item ? Entry((uint32_t)m_section, m_item) : 0)
            FrameSendMsg(old, VN_ITEM_MSG_DESELECT, nullptr, nullptr);
        m_section = -1;
        m_item = 0;
        FrameNotifyParent(m_frameId, VN_INV_NOTIFY_SELECTED, 0, 0);
    }
    void SelectNeighbour () {
        // The views below point into these arrays, so the arrays must outlive the neighbour
        // search.
        TArray<uint32_t> items[VN_INV_SECTIONS];
        TArray<bool>     shown[VN_INV_SECTIONS];
        VnInvSectionView views[VN_INV_SECTIONS];
        for (unsigned i = 0; i < VN_INV_SECTIONS; ++i) {
            const FrameId sub = SubList(SECTION_ORDER[i]);
            uint32_t item = 0;
            CtlFrameListGetRelativeItem(sub, CTL_FLIST_REL_FIRST, 0, nullptr, &item);
            // An id of 0 ends the walk. next is reset on each turn, so a call that writes nothing
            // ends the loop instead of repeating an item.
            while (item) {
                items[i].Add(item);
                shown[i].Add(IsShown(SECTION_ORDER[i], item));
                uint32_t next = 0;
                CtlFrameListGetRelativeItem(sub, CTL_FLIST_REL_AFTER, item, nullptr, &next);
                item = next;
            }
            // The pointers are taken only after all items are added, because growing an array may
            // move its storage.
            views[i] = { items[i].Count(), items[i].Ptr(), shown[i].Ptr(), Checked(SECTION_ORDER[i]) };
        }
        const int current = m_section < 0 ? -1 : (int)OrderIndex((uint32_t)m_section);
        unsigned index = 0;
        uint32_t found = 0;
        // If no other item is found, the selection stays while its section is checked; otherwise
        // it is cleared, as when the last open section is hidden.
        if (VnInvFindNeighbour(views, current, m_item, &index, &found) && found != m_item)
            Select(SECTION_ORDER[index], found);
        else if (m_item && (current < 0 || !views[current].checked))
            SelectNone();
    }

    VnInvFilter m_filter = nullptr;
    uint32_t    m_filterValue = 0;
    // OnCreate replaces this default with the procedure from the create record.
    FrameProc   m_entryProc = VnItemProc;
    // The selected section, -1 when there is none. It changes together with m_item, only in Select
    // and SelectNone. Section ids must stay non-negative as int32_t, since SelectNeighbour reads a
    // negative value as no selection.
    int32_t     m_section = -1;
    uint32_t    m_item = 0;
};

} // namespace

uint32_t VnBagButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The extra pre-step puts the stock button control under the class; the other two procedures
    // below need none.
    return UiCtlInstanceProc<CBagButton, ClassAndBtnBase<CBagButton>>(hdr, data, result);
}

uint32_t VnBagSelectProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CBagSelect>(hdr, data, result);
}

uint32_t VnPlayerInventoryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CPlayerInventory>(hdr, data, result);
}
