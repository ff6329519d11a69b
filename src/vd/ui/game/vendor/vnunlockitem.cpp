// The item unlock page (service 15): the upgrade components of an item type the account
// can unlock, grouped by profession, their price in reward points or a free unlock, and
// the unlock as a transaction (see vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "vd/account/accountcli.h"
#include "vd/char/charstats.h"
#include "vd/const/constchar.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/gmapi.h"
#include "vd/ui/game/gmtipitem.h"
#include "vd/ui/uiaccount.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

// Codes 9 to 20 must stay contiguous: they make twelve filter buttons, and a code minus 9 indexes
// both TYPES and IMAGES, so a new button needs a new last code and an entry in each table.
const uint32_t UI_CHILD_SUMMARY = VN_UNLOCK_CHILD_SUMMARY, UI_CHILD_UNLOCK = VN_UNLOCK_CHILD_UNLOCK,
               UI_CHILD_CLOSE = VN_UNLOCK_CHILD_CLOSE, UI_CHILD_BOX = 3,
               UI_CHILD_DETAIL = VN_UNLOCK_ITEM_CHILD_DETAIL, UI_CHILD_LIST = VN_UNLOCK_ITEM_CHILD_LIST,
               UI_CHILD_POINTS = 6, UI_CHILD_PRICE = VN_UNLOCK_ITEM_CHILD_PRICE, UI_CHILD_HELP = 8,
               UI_CHILD_FIRST_TYPE = 9, UI_CHILD_LAST_TYPE = 20;
const TextId   TEXT_UNLOCK = 1072, TEXT_CLOSE = 967, TEXT_HELP = 1073, TEXT_TAG = 1076, TEXT_NO_PROFESSION = 61766;
const TextId   TEXT_TIP_PART = 54505, TEXT_TIP_BOTH = 54506;
const unsigned STAT_REWARD_POINTS = 11;
// Plays two parts: a group created with it gets no header, and in Items it is the bound from which
// a profession number counts as out of range.
const uint32_t PROFESSION_NONE = 11;
const uint32_t COLOR_NAME = 0xFFF0F0F0;
const uint32_t ENTRY_CHILD_TAG = 4;
const uint32_t GROUP_CHILD_HEADER = 0, GROUP_CHILD_LIST = 1;
const float    GROUP_HEADER_HEIGHT = 22;
// Kind 0 is a real price kind, so code must compare with VN_REWARD_COST_NONE and not test a kind
// for zero.
const uint32_t COST_KIND_ANY = 0, COST_KIND_COMPONENT = 1;
// Child code c sends the item type TYPES[c - 9] and shows image IMAGES[c - 9].
const uint32_t TYPES[]  = { 0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40 };
// These are the unpushed images; the pushed form of each is the next number. Code 20 has index 11,
// so type 40 shows image 18, or 19 while pushed. The highest number reached is 23, the last of the
// 24 images.
const uint32_t IMAGES[] = { 0, 2, 4, 6, 8, 10, 12, 14, 16, 20, 22, 18 };
const unsigned TYPE_BUTTONS = sizeof(TYPES) / sizeof(TYPES[0]);

// Decides whether a nonzero upgrade target has a price kind. The set is wider than the filter
// buttons: 24, 37, 38, 39 and 41 pass here although TYPES has no button for them. Target 0 is
// dealt with by VnUnlockItemCostKind before it calls this.
bool TargetPricedAsComponent (uint32_t target) {
    switch (target) {
        case 2: case 5: case 12: case 15: case 22: case 24: case 26: case 27: case 32:
            return true;
        default:
            return target >= 35 && target <= 41;
    }
}

//===========================================================================
// The item-type filter button
//===========================================================================
// 24 images of 32 x 32 in 256 x 128.
UiArtClassImageList s_typeImages({ 116980, GR_FORMAT_ARGB8888, 7, 18, { 32, 32 }, { 256, 128 }, 24 });
// One set of check and highlight images for all type buttons; OnClassMsg hands it over together
// with s_typeImages, and the render step draws from it.
VnFilterOverlays s_typeOverlays;

// A button that carries an item type. The page creates it, sends VN_TYPE_MSG_SET once, and later
// reads the type back with VN_TYPE_MSG_GET when the button reports that it was checked. The image
// is not set with the type but worked out at render time, since it also depends on the pushed
// state.
class CTypeButton : public UiCtlInstance {
public:
    // Handles messages for the class as a whole, where no instance exists; that is why the image
    // lists are file statics and not members.
    static uint32_t OnClassMsg (const FrameMsgHdr & hdr, void * data, void * result) {
        if (UiArtClassImageListMsg(hdr, { &s_typeImages, &s_typeOverlays.check, &s_typeOverlays.highlight }))
            return 0;
        return FrameDefProc(hdr, data, result);
    }
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case FRAME_MSG_CREATE:
                // The base handler runs first and the case then returns, so creation does not
                // reach the base call at the end a second time.
                UiCtlInstance::OnMsg(hdr, data, result);
                FrameSetTipOptions(m_frameId, 8, 1, nullptr);
                return 0;
            case FRAME_MSG_MEASURE:
                *((const FrameMsgMeasure *)data)->answer = { 32, 32 };
                return 0;
            case FRAME_MSG_INSETS:
                // Without a place for the answer the message goes on to the base class.
                if (result) {
                    *(FrameRectF *)result = { 0, 0, 0, 0 };
                    return 0;
                }
                break;
            case FRAME_MSG_RENDER: {
                // Starts at 0 so that an unanswered query counts as not pushed.
                uint32_t pushed = 0;
                FrameSendMsg(m_frameId, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
                const uint32_t image = VnUnlockItemTypeImage(m_type) + (pushed ? 1 : 0);
                // The image list and index are sent again only when the image differs from the
                // last one sent, so a repaint with no change of state leaves the button control
                // alone.
                if (image != m_image) {
                    m_image = image;
                    FrameSendMsg(m_frameId, CTLBTN_MSG_SET_IMAGE_LIST, s_typeImages, nullptr);
                    FrameSendMsg(m_frameId, CTLBTN_MSG_SET_IMAGE_INDEX, (void *)(uintptr_t)image, nullptr);
                }
                VnFilterOverlaysRender(m_frameId, *(const FrameRenderMsg *)data, s_typeOverlays);
                break;
            }
            // The type is the return value of the message; result is not used, and Filter's caller
            // relies on that.
            case VN_TYPE_MSG_GET:
                return m_type;
            case VN_TYPE_MSG_SET: {
                m_type = (uint32_t)(uintptr_t)data;
                VnUnlockItemTypeImage(m_type);      // asserts a type without a button
                TArray<wchar_t> tip;
                // When no tip text can be built, the frame's tip is left as it was.
                if (VnUnlockItemTypeTip(m_type, &tip))
                    FrameSetTip(m_frameId, 0, UiTipProc, tip.Ptr(), tip.Bytes());
                FrameInvalidateContent(m_frameId);
                return 0;
            }
            default:
                break;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }

private:
    // Holds no usable type until VN_TYPE_MSG_SET arrives, which the page sends straight after
    // creating the button.
    uint32_t m_type = ITEM_TYPES;
    // Matches no image number, so the first render always sends the image.
    uint32_t m_image = 0xFFFFFFFF;
};

// The steps run in order and the first that returns true ends the handling: the CtlBtnProc base
// first, then the class messages of CTypeButton.
bool TypeButtonPre (const FrameMsgHdr & hdr, void * data, void * result, uint32_t * answer) {
    if (UiCtlBasePre<CtlBtnProc>(hdr, data, result, answer))
        return true;
    return UiCtlClassMsgPre<CTypeButton>(hdr, data, result, answer);
}

uint32_t TypeButtonProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CTypeButton, TypeButtonPre>(hdr, data, result);
}

//===========================================================================
// An entry: one component, tagged once the account has it
//===========================================================================
class CUnlockItem : public VnItem {
public:
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        // Creation is handled completely here and does not go on to VnItem::OnMsg; BuildStandard
        // gets the creation data instead. The tag starts hidden and RefreshDescription decides
        // when it shows.
        if (hdr.msgId == FRAME_MSG_CREATE) {
            const CodedString * tag = TextFromId(TEXT_TAG);
            FrameCreate(m_frameId, 0x88000 | FRAME_STYLE_HIDDEN, ENTRY_CHILD_TAG, CtlTextProc, (void *)&tag, L"TxtTag");
            BuildStandard(data);
            FrameSendMsg(FrameGetChild(m_frameId, VN_ITEM_CHILD_NAME), CTL_TEXTML_MSG_TEXT_COLOR, (void *)&COLOR_NAME,
                nullptr);
            return 0;
        }
        return VnItem::OnMsg(hdr, data, result);
    }
    // Clears bit 0 of the show flags for an item with no cost, which covers both an unlocked
    // component and an entry that holds no known item.
    void AdjustShowFlags (uint32_t * flags) override {
        ASSERT(flags && "itemShowFlags");
        if (!Cost())
            *flags &= ~1u;
    }
    void RefreshDescription (bool fresh) override {
        // A component without a cost is one the account already has. The test of m_itemId is
        // needed because an empty entry, such as the detail before a selection, has cost 0 too and
        // would otherwise wear the tag.
        const bool unlocked = m_itemId && !Cost();
        FrameShow(FrameGetChild(m_frameId, ENTRY_CHILD_TAG), unlocked);
        // The frame name tells the four cases apart, list or detail and locked or unlocked, and is
        // set before the base class refreshes the rest.
        FrameSetName(m_frameId, unlocked ? (IsDetail() ? L"VnUnlockItem-Item-Unlocked-Detail" : L"VnUnlockItem-Item-Unlocked")
                                         : (IsDetail() ? L"VnUnlockItem-Item-Detail" : L"VnUnlockItem-Item"));
        VnItem::RefreshDescription(fresh);
    }
    void SetTooltip () override {
        const uint32_t tip[2] = { m_itemId, 95 };
        FrameSetTip(m_frameId, 0, GmTipItemProc, tip, sizeof(tip));
    }

private:
    // Modifier 614 is the price in reward points. It is read only for an item the client knows;
    // anything else counts as 0.
    uint32_t Cost () const { return VnItemKnown(m_itemId) ? ItemCliGetModifier614(m_itemId) : 0; }
};

// Serves both the entries inside the groups and the page's single detail child.
uint32_t UnlockItemEntryProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CUnlockItem>(hdr, data, result);
}

//===========================================================================
// A group: a profession's components under its header
//===========================================================================
class CItemGroup : public UiCtlInstance {
public:
    // The page drives a group through the VN_UNLOCK_GROUP messages, and the group reports back
    // through OnChildNotify. It holds no state of its own: items and selection live in its inner
    // list, whose entries are keyed by item id.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case VN_UNLOCK_GROUP_MSG_CLEAR_SEL:
                CtlFrameListClearSelection(List());
                return 0;
            case VN_UNLOCK_GROUP_MSG_ADD: {
                // The local copy gives the entry an address to read its item id from while it is
                // being created; the same id is the key for later lookups.
                uint32_t item = (uint32_t)(uintptr_t)data;
                CtlFrameListAddItem(List(), 0x2000, item, UnlockItemEntryProc, &item);
                FrameUpdateLayout(m_frameId);
                return 0;
            }
            // Answers through the return value, unlike the selection query below, which writes to
            // result.
            case VN_UNLOCK_GROUP_MSG_HAS:
                return CtlFrameListGetItemFrameId(List(), (uint32_t)(uintptr_t)data) != 0;
            case VN_UNLOCK_GROUP_MSG_GET_SEL: {
                ASSERT(result);
                uint32_t item = 0;
                *(uint32_t *)result = CtlFrameListGetSelection(List(), &item) ? item : 0;
                return 0;
            }
            // The words are the transaction kind, the old item and the new item. Each group
            // subscribes on its own, so the message reaches groups that do not list the old item;
            // Replace sorts those out.
            case CHAR_UI_MSG_LIST_ITEM_REPLACED: {
                const uint32_t * words = (const uint32_t *)data;
                if (words && words[0] == CHAR_TRANSACTION_UNLOCK_ITEM)
                    Replace(words[1], words[2]);
                return 0;
            }
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    void OnCreate (void * data) override {
        // The creation data points to the pointer given to CtlFrameListAddItem, hence the double
        // dereference. Without data the group is treated as one without a header.
        const uint32_t profession = data ? **(const uint32_t * const *)data : PROFESSION_NONE;
        const uint32_t agent = CharCliAgentGetControlled();
        // The group for profession 0 and the one for the controlled character's primary profession
        // start open. With primary profession 3, the groups of 0 and 3 are open and the others
        // show just their header.
        const bool open = profession == 0 || (agent && profession == CharCliAgentGetPrimaryProfession(agent));
        if (profession != PROFESSION_NONE) {
            const CodedString * title = TextFromId(profession ? ConstCharGetProfessionText(profession) : TEXT_NO_PROFESSION);
            const FrameId header = FrameCreate(m_frameId, 0, GROUP_CHILD_HEADER, UiCtlGroupHeaderProc, (void *)&title,
                L"Header");
            // The header's state must agree with the hidden style given to the list below, or the
            // first click on it would appear to do nothing.
            FrameSendMsg(header, UI_CTLGROUP_MSG_SET_OPEN, (void *)(uintptr_t)open, nullptr);
        }
        // A group without a header has nothing to open it with, so its list is shown whatever the
        // value of open.
        FrameCreate(m_frameId, 0x300 | (open || profession == PROFESSION_NONE ? 0 : FRAME_STYLE_HIDDEN),
            GROUP_CHILD_LIST, CtlFrameListSelProc, nullptr, L"Items");
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_LIST_ITEM_REPLACED);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode == GROUP_CHILD_HEADER) {
            if (notify.notifyId == UI_CTLGROUP_NOTIFY_OPEN) {
                // The list is shown or hidden first because OnMeasure counts its height only while
                // it is shown. The parent needs a new layout as well, since the groups below have
                // to move.
                FrameShow(List(), notify.value1 == 1);
                FrameUpdateLayout(m_frameId);
                FrameInvalidateLayout(FrameGetParent(m_frameId));
            }
            return;
        }
        switch (notify.notifyId) {
            case CTL_FLIST_NOTIFY_SELECTED:
                // The outer list has to learn first that this group is the selected one. The page
                // answers the second notice by refreshing its button, and SelectedItem finds the
                // component by way of the outer list's selected group.
                FrameNotifyParent(m_frameId, CTL_FLIST_ITEM_NOTIFY_SELECT, 0, 0);
                FrameNotifyParent(m_frameId, VN_UNLOCK_GROUP_NOTIFY_SELECTED, notify.value1, 0);
                break;
            case CTL_FLIST_NOTIFY_UNSELECTED:
                FrameNotifyParent(m_frameId, VN_UNLOCK_GROUP_NOTIFY_CLEARED, 0, 0);
                break;
            case CTL_FLIST_NOTIFY_ITEM: {
                // The inner list wraps an entry's own notice: value1 is a pointer to it, and the
                // item id is in the value1 of that inner notice.
                const FrameNotifyMsg * item = (const FrameNotifyMsg *)notify.value1;
                if (item && item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                    FrameNotifyParent(m_frameId, VN_UNLOCK_GROUP_NOTIFY_ACTIVATED, item->value1, 0);
                break;
            }
            default:
                break;
        }
    }
    // The height is the header plus the list, if shown. A list of 60 under a header gives 82, the
    // same group closed gives 22, and a group without a header gives 60.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
        float height = FrameGetChild(m_frameId, GROUP_CHILD_HEADER) ? GROUP_HEADER_HEIGHT : 0;
        if (FrameIsShown(List())) {
            FrameSizeF size = {};
            FrameMeasure(List(), &size, { measure.width, 0 });
            height += size.h;
        }
        *measure.answer = { measure.width, height };
    }
    void OnLayout (void * data) override {
        const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
        float top = 0;
        if (const FrameId header = FrameGetChild(m_frameId, GROUP_CHILD_HEADER)) {
            VnPlaceTop(header, layout.height, 0, 0, layout.width, GROUP_HEADER_HEIGHT);
            top = GROUP_HEADER_HEIGHT;
        }
        // The list takes what the header leaves: in a height of 100 it starts at 22 and is 78
        // high. A group lower than its header gives a height of 0 and not a negative one.
        VnPlaceTop(List(), layout.height, 0, top, layout.width, layout.height - top > 0 ? layout.height - top : 0);
    }

private:
    FrameId List () const { return FrameGetChild(m_frameId, GROUP_CHILD_LIST); }

    // An item of the list became another (the unlocked form, or none): the new one takes
    // the old one's place and, when it was selected, its selection.
    void Replace (uint32_t oldItem, uint32_t newItem) {
        const FrameId list = List();
        // The message goes to all groups, so one that does not hold the old item leaves here
        // without a change.
        if (!oldItem || !CtlFrameListGetItemFrameId(list, oldItem))
            return;
        // The neighbours and the selection must be read before the removal, because afterwards the
        // old item can no longer be used to find them. A neighbour of 0 means there is none on
        // that side.
        uint32_t previous = 0, next = 0, selected = 0;
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_BEFORE, oldItem, nullptr, &previous);
        CtlFrameListGetRelativeItem(list, CTL_FLIST_REL_AFTER, oldItem, nullptr, &next);
        const bool wasSelected = CtlFrameListGetSelection(list, &selected) && selected == oldItem;
        FrameSendMsg(list, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)oldItem, nullptr);
        if (!newItem)
            return;
        // The old entry is already gone at this point, so a rejected replacement leaves the list
        // one shorter. The test for a listed item keeps the item id unique as a key.
        if (!VnItemKnown(newItem) || CtlFrameListGetItemFrameId(list, newItem)) {
            LogMsg(2, "Vendor: unlock item %u replaced by unknown or listed item %u; dropped", oldItem, newItem);
            return;
        }
        uint32_t item = newItem;
        CtlFrameListAddItem(list, 0x2000, newItem, UnlockItemEntryProc, &item);
        // The new entry goes after the old predecessor; the successor serves only when the old
        // item was first. In 5, 7, 9 with 7 replaced by 8, the previous item is 5 and the result
        // is 5, 8, 9. If the old item was alone, no move is needed.
        if (previous)
            CtlFrameListMoveItem(list, newItem, CTL_FLIST_REL_AFTER, previous);
        else if (next)
            CtlFrameListMoveItem(list, newItem, CTL_FLIST_REL_BEFORE, next);
        // Selecting the new entry lets the page follow to the unlocked form, by the same notices
        // as a click in the list.
        if (wasSelected)
            CtlFrameListSelect(list, newItem);
        FrameUpdateLayout(m_frameId);
    }
};

uint32_t ItemGroupProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CItemGroup>(hdr, data, result);
}

//===========================================================================
// The page
//===========================================================================
class CUnlockItemPage : public UiCtlInstance {
public:
    // Sorts the subscribed messages. Those with a kind are checked against this page's
    // transaction, because other vendor pages use the same messages.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        switch (hdr.msgId) {
            case CHAR_UI_MSG_LIST:
                if (data && ((const CharCliIntList *)data)->kind == CHAR_TRANSACTION_UNLOCK_ITEM)
                    Items(*(const CharCliIntList *)data);
                return 0;
            case CHAR_UI_MSG_STAT:
                // The stat number travels in the pointer itself, so data must not be dereferenced
                // here. Other stats have no bearing on whether the unlock can be paid.
                if ((uintptr_t)data == STAT_REWARD_POINTS)
                    UpdateUnlockButton();
                return 0;
            case ACCOUNT_UI_MSG_FEATURE:
                // VnUnlockLayout asks the summary whether its features are used up, so a changed
                // feature may show or hide it and move the list.
                FrameInvalidateLayout(m_frameId);
                return 0;
            case CHAR_UI_MSG_SERVICE_DONE:
            case CHAR_UI_MSG_SERVICE_REFUSED:
                // CanUnlock refuses while a transaction is pending, so the button has to be worked
                // out again once Handle reports that the message concerned this page.
                if (m_pending.Handle(m_frameId, hdr.msgId, data))
                    UpdateUnlockButton();
                return 0;
            default:
                return UiCtlInstance::OnMsg(hdr, data, result);
        }
    }
    // Builds the children first, then sets the button state, which needs the list and price
    // children, and subscribes last, so no subscribed message finds a half-built page.
    void OnCreate (void * data) override {
        VnPageDesc(data, CHAR_TRANSACTION_UNLOCK_ITEM);
        const FrameId summary = FrameCreate(m_frameId, 0x1100, UI_CHILD_SUMMARY, VnAccountFeaturesSummaryProc, nullptr,
            L"Summary");
        FrameAddClass(summary, UiCtlBorderProc, 8);
        VnCreateButton(m_frameId, 0x20100, UI_CHILD_UNLOCK, TEXT_UNLOCK, L"BtnUnlock");
        VnCreateButton(m_frameId, 0x20100, UI_CHILD_CLOSE, TEXT_CLOSE, L"BtnClose");
        // The detail is an entry like those in the groups but without an item; it stays hidden
        // until Selected gives it one.
        FrameCreate(m_frameId, 0x1100 | FRAME_STYLE_HIDDEN, UI_CHILD_DETAIL, UnlockItemEntryProc, nullptr, L"Detail");
        VnCreateList(m_frameId, 0x20100, UI_CHILD_LIST, 0x18000, L"ListItems");
        FrameCreate(m_frameId, 0x100 | VN_REWARD_STYLE_SHOW_POINTS, UI_CHILD_POINTS, VnRewardPointsProc, nullptr,
            L"Points");
        FrameCreate(m_frameId, 0x100 | VN_REWARD_STYLE_COLOR_BY_AFFORD | FRAME_STYLE_HIDDEN, UI_CHILD_PRICE,
            VnRewardPointsProc, nullptr, L"Price");
        const FrameId help = FrameCreate(m_frameId, 0x100, UI_CHILD_HELP, CtlTextMlProc, nullptr, L"TxtHelp");
        FrameSendMsg(help, CTL_TEXTML_MSG_SET_TEXT, (void *)TextFromId(TEXT_HELP), nullptr);
        // Counts from 20 down to 9: the test compares before the decrement, so the body never sees
        // 21 or 8. The highest code is created first and is the one with the extra style bit.
        for (uint32_t code = UI_CHILD_LAST_TYPE + 1; code-- > UI_CHILD_FIRST_TYPE;) {
            const FrameId button = FrameCreate(m_frameId, code == UI_CHILD_LAST_TYPE ? 0xC0000 : 0x40000, code,
                TypeButtonProc, nullptr, L"BtnType");
            const uint32_t type = TYPES[code - UI_CHILD_FIRST_TYPE];
            FrameSendMsg(button, VN_TYPE_MSG_SET, (void *)(uintptr_t)type, nullptr);
            // Type 0 has code 9 and so is the last button made. The list, detail and price already
            // exist by then, which Filter needs if the button reports its check.
            if (type == 0)
                FrameSendMsg(button, CTLBTN_MSG_SET_CHECKED, (void *)1, nullptr);
        }
        FrameSetName(m_frameId, L"VnUnlockItem");
        UpdateUnlockButton();
        VnPending::Subscribe(m_frameId);
        FrameSubscribeMsg(m_frameId, ACCOUNT_UI_MSG_FEATURE);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_STAT);
        FrameSubscribeMsg(m_frameId, CHAR_UI_MSG_LIST);
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        if (notify.childCode >= UI_CHILD_FIRST_TYPE && notify.childCode <= UI_CHILD_LAST_TYPE) {
            // Only the button that becomes checked starts a new request; other notices from the
            // filter buttons are dropped here.
            if (notify.notifyId == CTLBTN_NOTIFY_CHECKED)
                Filter(FrameSendMsg(notify.childId, VN_TYPE_MSG_GET, nullptr, nullptr));
            return;
        }
        switch (notify.childCode) {
            case UI_CHILD_LIST:
                // The outer list wraps the notice of a group, so value1 is a pointer to the
                // group's own notice and is tested before use.
                if (notify.notifyId == CTL_FLIST_NOTIFY_ITEM && notify.value1)
                    GroupNotify(*(const FrameNotifyMsg *)notify.value1);
                break;
            case UI_CHILD_UNLOCK:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    Unlock();
                break;
            case UI_CHILD_CLOSE:
                if (notify.notifyId == CTLBTN_NOTIFY_CLICKED)
                    FrameNotifyParent(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
                break;
            default:
                break;
        }
    }
    void OnLayout (void * data) override {
        const VnUnlockCodes codes = { UI_CHILD_LIST, UI_CHILD_DETAIL, UI_CHILD_POINTS, UI_CHILD_PRICE, UI_CHILD_HELP,
                                      UI_CHILD_FIRST_TYPE, UI_CHILD_LAST_TYPE };
        VnUnlockLayout(m_frameId, *(const FrameMsgLayout *)data, codes);
    }

private:
    FrameId List () const { return VnListPage(m_frameId, UI_CHILD_LIST); }
    FrameId Child (uint32_t code) const { return FrameGetChild(m_frameId, code); }

    // Empties the page at once and asks the server for the type; the components come later in a
    // CHAR_UI_MSG_LIST message, handled by Items. The type is kept to the low 24 bits so that it
    // cannot alter the top byte of the answer code: type 27 adds 0x1B.
    void Filter (uint32_t type) {
        FrameSendMsg(List(), CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        ClearSelection();
        CharCliDialogSendAnswer(VN_ANSWER_UNLOCK_ITEMS | (type & 0xFFFFFF));
    }
    // The merchant's components of the type asked for: what is no component the client
    // knows is the server's mistake.
    void Items (const CharCliIntList & items) {
        const FrameId list = List();
        // Cleared here as well as in Filter, so a list that arrives without a new request replaces
        // the old one and does not add to it.
        FrameSendMsg(list, CTL_FLIST_MSG_REMOVE_ALL, nullptr, nullptr);
        ClearSelection();
        for (uint32_t i = 0; items.values && i < items.count; ++i) {
            const uint32_t item = items.values[i];
            if (!VnItemKnown(item) || ItemCliGetData(item)->type != ITEM_TYPE_UPGRADE) {
                LogMsg(2, "Vendor: unlock list names item %u that is no known component; skipped", item);
                continue;
            }
            // Key 0 is the group for components with a specific target, which has no header. The
            // others get their profession plus 1, so profession 0 does not collide with it:
            // profession 3 has key 4. A profession of 11 or more is filed under 0, key 1.
            uint32_t key = 0, profession = PROFESSION_NONE;
            if (ItemCliGetUpgradeTarget(item) == 0) {
                profession = ItemCliGetProfession(item);
                if (profession >= PROFESSION_NONE)
                    profession = 0;
                key = profession + 1;
            }
            // Groups are made when their first component turns up, so none is empty at first and
            // they stand in the order in which the server's list names them.
            FrameId group = CtlFrameListGetItemFrameId(list, key);
            if (!group)
                group = CtlFrameListAddItem(list, 0, key, ItemGroupProc, &profession);
            // An item always maps to the same group, so asking that one group is enough to find a
            // duplicate.
            if (FrameSendMsg(group, VN_UNLOCK_GROUP_MSG_HAS, (void *)(uintptr_t)item, nullptr)) {
                LogMsg(2, "Vendor: unlock list names item %u twice; skipped", item);
                continue;
            }
            FrameSendMsg(group, VN_UNLOCK_GROUP_MSG_ADD, (void *)(uintptr_t)item, nullptr);
        }
        UpdateUnlockButton();
    }
    void GroupNotify (const FrameNotifyMsg & notify) {
        switch (notify.notifyId) {
            case VN_UNLOCK_GROUP_NOTIFY_SELECTED:
                Selected((uint32_t)notify.value1);
                break;
            case VN_UNLOCK_GROUP_NOTIFY_CLEARED:
                ClearSelection();
                break;
            case VN_UNLOCK_GROUP_NOTIFY_ACTIVATED:
                // A double click presses the Unlock button instead of calling Unlock, so both ways
                // in share the button's own handling.
                FrameSendMsg(Child(UI_CHILD_UNLOCK), CTLBTN_MSG_CLICK, nullptr, nullptr);
                break;
            default:
                break;
        }
    }
    // Keeps the summary and the price on the same kind. This must come before UpdateUnlockButton,
    // because CanUnlock asks the price child whether its current cost can be paid. Without a kind
    // no cost is sent and the price is hidden.
    void SetKind (uint32_t kind, uint32_t cost) {
        FrameSendMsg(Child(UI_CHILD_SUMMARY), VN_FEATURES_MSG_SET_KIND, (void *)(uintptr_t)kind, nullptr);
        FrameSendMsg(Child(UI_CHILD_PRICE), VN_REWARD_MSG_SET_KIND, (void *)(uintptr_t)kind, nullptr);
        if (kind != VN_REWARD_COST_NONE)
            FrameSendMsg(Child(UI_CHILD_PRICE), VN_REWARD_MSG_SET_COST, (void *)(uintptr_t)cost, nullptr);
        FrameShow(Child(UI_CHILD_PRICE), kind != VN_REWARD_COST_NONE);
    }
    void Selected (uint32_t item) {
        if (!VnItemKnown(item)) {
            ClearSelection();
            return;
        }
        // A component that is already unlocked gives the kind for no cost here, so its detail is
        // shown without a price.
        SetKind(VnUnlockItemCostKind(item), ItemCliGetModifier614(item));
        const uint32_t info[1] = { item };
        FrameSendMsg(Child(UI_CHILD_DETAIL), VN_ITEM_MSG_SET_ITEM, (void *)info, nullptr);
        FrameShow(Child(UI_CHILD_DETAIL), true);
        // The layout asks the detail for its item and measures it, so it has to run again after
        // the item has changed; it may also hide the detail if the list would get too small.
        FrameInvalidateLayout(m_frameId);
        UpdateUnlockButton();
    }
    void ClearSelection () {
        SetKind(VN_REWARD_COST_NONE, 0);
        VnClearDetail(m_frameId, UI_CHILD_DETAIL);
        UpdateUnlockButton();
    }
    // Goes through two levels: the outer list names the selected group, and that group names its
    // component. The result is 0 when either has no selection.
    uint32_t SelectedItem () const {
        uint32_t answer[2] = {};
        CtlFrameListSelAnswer sel = {};
        FrameSendMsg(List(), CTL_FLIST_MSG_GET_SEL, nullptr, &sel);
        // The flag is tested and not the id, since 0 is a valid group key.
        if (!sel.selected)
            return 0;
        FrameSendMsg(CtlFrameListGetItemFrameId(List(), sel.itemId), VN_UNLOCK_GROUP_MSG_GET_SEL, nullptr, answer);
        return answer[0];
    }
    // Needs no pending transaction, a known selected item and a cost that is not 0, so unlocked
    // components are refused. The price child has the last word, and affordable stays 0 when it is
    // not asked.
    bool CanUnlock () const {
        const uint32_t item = SelectedItem();
        uint32_t affordable = 0;
        if (!m_pending.IsPending() && VnItemKnown(item) && ItemCliGetModifier614(item))
            FrameSendMsg(Child(UI_CHILD_PRICE), VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
        return affordable != 0;
    }
    void UpdateUnlockButton () {
        FrameEnable(Child(UI_CHILD_UNLOCK), CanUnlock());
    }
    void Unlock () {
        // Checked again at the moment of sending, so the decision does not rest on the button's
        // last state.
        if (!CanUnlock())
            return;
        const uint32_t item = SelectedItem(), quantity = 1;
        // A nonzero answer means that nothing was sent. The page then stays out of the pending
        // state, which no reply would end.
        if (CharCliTransact(CHAR_TRANSACTION_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 1, &item, &quantity) != 0) {
            LogMsg(2, "Vendor: item %u not unlocked: no living character to send for", item);
            return;
        }
        // Set only after a successful send; the refresh that follows disables the button until the
        // service reports done or refused, which blocks a second send.
        m_pending.Set();
        UpdateUnlockButton();
    }

    VnPending m_pending { CHAR_TRANSACTION_UNLOCK_ITEM, UI_CHILD_BOX };
};

} // namespace

// Looks the type up in TYPES and gives the image at the same index, so type 12 gives 20. The
// result is the unpushed image; the render step adds 1 for the pushed one.
uint32_t VnUnlockItemTypeImage (uint32_t type) {
    for (unsigned i = 0; i < TYPE_BUTTONS; ++i)
        if (TYPES[i] == type)
            return IMAGES[i];
    ASSERT(!"No valid case for switch variable 'm_itemType'");
    return 0;
}

// Gathers up to two text ids, wraps each one and joins them in tip. Types 40 and 12 have fixed
// texts, the first of them just one; the others ask GmApiGetItemTypeUpgradeText twice. Returns
// false with an empty tip when no text is found.
bool VnUnlockItemTypeTip (uint32_t type, TArray<wchar_t> * tip) {
    TextId parts[2];
    if (type == 40) {
        parts[0] = 39906;
        parts[1] = TEXT_ID_NONE;
    }
    else if (type == 12) {
        parts[0] = 39659;
        parts[1] = 39661;
    }
    else {
        parts[0] = GmApiGetItemTypeUpgradeText(type, 0x10000);
        parts[1] = GmApiGetItemTypeUpgradeText(type, 0x100000);
        // For type 0 the two texts change places, so the one asked for with 0x100000 comes first.
        if (type == 0) {
            const TextId first = parts[0];
            parts[0] = parts[1];
            parts[1] = first;
        }
    }
    TArray<wchar_t> wrapped[2];
    // count also packs the array: if only the second text exists, it lands in wrapped[0], where
    // the single-text case looks for it.
    unsigned count = 0;
    for (TextId part : parts)
        if (part != TEXT_ID_NONE)
            TextEncodeToBufferV(&wrapped[count++], TEXT_TIP_PART, TEXT_PARAM_CODED_FIRST, TextFromId(part), 0);
    tip->Clear();
    if (count == 2)
        TextEncodeToBufferV(tip, TEXT_TIP_BOTH, TEXT_PARAM_CODED_FIRST, wrapped[0].Ptr(), TEXT_PARAM_CODED_FIRST + 1,
            wrapped[1].Ptr(), 0);
    else if (count == 1)
        TextAppendCoded(tip, wrapped[0].Ptr());
    else
        LogMsg(2, "Vendor: item type %u has no upgrade texts for its tip", type);
    return count != 0;
}

// Checks in order: an unknown item, one without a cost or one that is no upgrade has no kind;
// target 0 gives kind 0; a target accepted by TargetPricedAsComponent gives kind 1. Any other
// target is logged and not offered, even though the item has a cost.
uint32_t VnUnlockItemCostKind (uint32_t item) {
    if (!VnItemKnown(item) || !ItemCliGetModifier614(item))
        return VN_REWARD_COST_NONE;
    if (ItemCliGetData(item)->type != ITEM_TYPE_UPGRADE)
        return VN_REWARD_COST_NONE;
    const uint32_t target = ItemCliGetUpgradeTarget(item);
    if (target == 0)
        return COST_KIND_ANY;
    if (TargetPricedAsComponent(target))
        return COST_KIND_COMPONENT;
    LogMsg(2, "Vendor: unlock item %u upgrades item type %u, which has no price; not offered", item, target);
    return VN_REWARD_COST_NONE;
}

uint32_t VnUnlockItemProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CUnlockItemPage>(hdr, data, result);
}
