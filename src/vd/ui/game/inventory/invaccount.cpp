// Account storage (see inv.h): the storage pages as tabbed bag panes, the storage gold
// with Deposit and Withdraw. The pages are built once; their contents follow the bag
// panes' own messages and the buttons the gold messages.
#include "vd/ui/game/inventory/gminvlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frameimagelist.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmodel.h"
#include "vd/account/accountcli.h"
#include "vd/item/itemcli.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlinstance.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/game/inventory/gmgold.h"
#include "vd/ui/game/inventory/gmitem.h"
#include "vd/ui/uiart.h"
#include "vd/ui/uitip.h"

namespace {

// The account's total for this feature goes into the unlock rule as the number of bought pages.
const uint32_t FEATURE_STORAGE_PAGES = 100;
const uint32_t TEXT_DEPOSIT          = 796;
const uint32_t TEXT_DEPOSIT_OK       = 797;
const uint32_t TEXT_DEPOSIT_PROMPT   = 798;
const uint32_t TEXT_WITHDRAW         = 799;
const uint32_t TEXT_WITHDRAW_OK      = 800;
const uint32_t TEXT_WITHDRAW_PROMPT  = 801;
const uint32_t TEXT_SINGLE_PAGE      = 18434;
// The tab icons: 18 of 32 x 32 in art 256 x 256. Their layer takes its colour and alpha
// from the model's colour (the texture factor, operation 7 with argument 410): a locked
// tab's half opacity lives there. Without the factor arguments the material reads the
// texture alone and a locked tab draws whole.
const UiArtImages TAB_ICONS          = { 277149, GR_FORMAT_ARGB4444, 7, 410, { 32, 32 }, { 256, 256 }, 18 };
const uint32_t TIMER_HOVER           = 0;
// How long a drag must rest on a tab before the tab reports itself clicked, so a dragged item can
// reach a page that is not showing.
const float    HOVER_SECONDS         = 0.5f;
// Height of the bottom row that the gold display and both buttons share. The layout and measure
// cases both reserve it, so they must go on using the same value.
const float    GOLD_HEIGHT           = 24;
const float    BUTTON_WIDTH          = 120;
const uint32_t PAGES_STYLES          = 0x22300;
const uint32_t GOLD_STYLES           = 0x10300;
const uint32_t KEY_FLAG_SPLIT        = 4;

// Tab notifications to the page control.
const uint32_t TAB_NOTIFY_DROP       = 9;   // value1: uint32_t[2] {item, split}
const uint32_t TAB_NOTIFY_PAGE       = 18;  // value2: uint32_t * the tab's page code
const uint32_t TAB_NOTIFY_EXTRA      = 36;  // value2: uint32_t * the extra page flag

// By position 1-15 (index 0 unused).
const uint32_t s_labels[INV_ACCOUNT_POSITIONS + 1] = {
    0, 47760, 47761, 47762, 47763, 87534, 87535, 87536, 87537, 87538, 100282, 100283, 100284, 100285, 100279, 18435,
};
// The image number is not simply the position less one: position 5 uses image 8 and position 9
// uses image 4. The highest entry, 17, is the last of the 18 images in TAB_ICONS.
const uint32_t s_icons[INV_ACCOUNT_POSITIONS + 1] = {
    0, 0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 16, 17,
};

// Each pass clears the lowest set bit, so the loop runs once per set bit: 1100 becomes 1000, then
// 0, which counts 2. A mask of 0 gives 0.
unsigned BitCount (uint32_t mask) {
    unsigned count = 0;
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}

// Asks the mission and account clients afresh on each call and keeps nothing, so a tab that draws
// again uses the counts of that moment.
unsigned Unlocked (bool extra) {
    return InvAccountUnlockedPages(MissionCliGetOwnedCampaignMask(), AccountCliGetFeatureTotal(FEATURE_STORAGE_PAGES),
        extra);
}

//===========================================================================
// Tabs
//===========================================================================
UiArtClassImageList s_iconImageList(TAB_ICONS);

// The parent writes its answer through the address in value2 while the notification runs, which is
// why a local is enough. If nobody answers, the result stays 0, which reads as page 0 or as no
// extra page.
uint32_t AskPages (FrameId tab, uint32_t notifyId) {
    uint32_t answer = 0;
    FrameNotifyParent(tab, notifyId, 0, (uintptr_t)&answer);
    return answer;
}

} // namespace

//===========================================================================
// Rules
//===========================================================================
unsigned InvAccountUnlockedPages (uint32_t campaignMask, uint32_t boughtPages, bool extraPage) {
    // Bit 0 is masked out and one is added back, so the result is at least 1 and does not depend
    // on that bit. Mask 1011 leaves 1010, two bits, and gives 3.
    const unsigned campaigns = BitCount(campaignMask & ~1u) + 1;
    // Each source has its own cap, so the sum runs from 1 to 4 + 9 + 1 = 14. Three campaigns, two
    // bought pages and the extra page give 3 + 2 + 1 = 6.
    return (campaigns < 4 ? campaigns : 4) + (boughtPages < 9 ? boughtPages : 9) + (extraPage ? 1 : 0);
}

// Turns a page code, which counts from 0, into the position, from 1, that indexes the label and
// icon tables. The unlocked count must include the extra page, as Unlocked(true) does, because the
// extra page is taken to be the last unlocked one.
uint32_t InvAccountTabPosition (uint32_t page, bool extraPage, unsigned unlocked) {
    // The material page, and any code above it, takes the last position whatever the extra page
    // does.
    if (page >= INV_ACCOUNT_PAGE_MATERIAL)
        return INV_ACCOUNT_POSITIONS;
    if (!extraPage)
        return page + 1;
    // The extra page comes after the regular unlocked ones and takes the position kept
    // for it; the pages after it move down one.
    const uint32_t extra = unlocked ? unlocked - 1 : 0;
    // With 6 unlocked the extra page is page 5 and gets position 14. Page 4 before it keeps
    // position 5, and page 6 after it gets 6, the position page 5 would otherwise have had.
    if (page == extra)
        return INV_ACCOUNT_POSITIONS - 1;
    return page > extra ? page : page + 1;
}

// Position 0 and positions past the table give text id 0 instead of reading outside the array.
uint32_t InvAccountTabLabel (uint32_t position) {
    return position && position <= INV_ACCOUNT_POSITIONS ? s_labels[position] : 0;
}

// Out of range also gives 0 here, but 0 is a real image too, the one of position 1, so a caller
// cannot tell a bad position from the result.
uint32_t InvAccountTabIcon (uint32_t position) {
    return position && position <= INV_ACCOUNT_POSITIONS ? s_icons[position] : 0;
}

// Says only whether some gold can move, for the button's state. The amount is bounded separately
// by GmGoldGetDepositLimit.
bool InvAccountCanDeposit (uint32_t onHand, uint32_t inStorage) {
    return onHand > 0 && inStorage < GM_GOLD_STORAGE_LIMIT;
}

bool InvAccountCanWithdraw (uint32_t onHand, uint32_t inStorage) {
    return inStorage > 0 && onHand < GM_GOLD_CARRY_LIMIT;
}

//===========================================================================
// The page tab: above the page control's standard tab.
//===========================================================================
uint32_t InvAccountTabProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // A case that returns keeps its message from the standard tab; one that breaks lets
    // UiCtlTabProc handle the same message afterwards. The tab stores nothing of its own: it asks
    // the page control for its page and the extra page flag whenever it needs them.
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_SHUTDOWN:
            // The image list is one static object for all tabs, so it follows the registration and
            // shutdown of the class, not the life of a single tab.
            s_iconImageList.OnClassMsg(hdr);
            break;
        case FRAME_MSG_CREATE: {
            const uint32_t page = AskPages(hdr.frameId, TAB_NOTIFY_PAGE);
            const bool extra = AskPages(hdr.frameId, TAB_NOTIFY_EXTRA) != 0;
            // This question can be answered during creation because the page control stored the
            // flag in its own create message, before BuildPages adds any page.
            const CodedString * label = TextFromId(InvAccountTabLabel(InvAccountTabPosition(page, extra,
                Unlocked(extra))));
            // The tip data is sized in bytes and includes the terminator: 5 characters give (5 +
            // 1) * 2 = 12 bytes where wchar_t takes two. A page without a label gets no tip text.
            if (label)
                FrameSetTip(hdr.frameId, 0, UiTipProc, label, (StrLen(label) + 1) * (unsigned)sizeof(wchar_t));
            FrameSetTipOptions(hdr.frameId, 10, 5, nullptr);
            FrameSetMouseFlags(hdr.frameId, 8, 0);
            FrameSetDragTarget(hdr.frameId, true);
            break;
        }
        case FRAME_MSG_RENDER: {
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            // The icon belongs to layer bit 1 only. For other layers, or without the image list,
            // the standard tab still gets the message.
            if (!(render.layers & 0x1) || !s_iconImageList)
                break;
            const uint32_t page = AskPages(hdr.frameId, TAB_NOTIFY_PAGE);
            const bool extra = AskPages(hdr.frameId, TAB_NOTIFY_EXTRA) != 0;
            const unsigned unlocked = Unlocked(extra);
            // The icon is the largest centred square that fits. In a tab of 43 x 32 the side is
            // 32, and the square runs from 5.5 to 37.5 across and 0 to 32 in height.
            const float side = render.width < render.height ? render.width : render.height;
            const FrameRectF square = { (render.width - side) / 2, (render.height - side) / 2,
                                        (render.width + side) / 2, (render.height + side) / 2 };
            HGrModel model = nullptr;
            FrameContentAddImage(hdr.frameId, s_iconImageList, InvAccountTabIcon(InvAccountTabPosition(page, extra,
                unlocked)), square, 1, &model);
            if (model) {
                // Page codes start at 0, so the first locked page is the one equal to the unlocked
                // count: with 6 unlocked, pages 0 to 5 draw plain and page 6 takes the locked
                // colour. The material page is not part of that count and is never dimmed.
                if (page < INV_ACCOUNT_PAGE_MATERIAL && page >= unlocked)
                    GrModelSetColor(model, INV_ACCOUNT_LOCKED_COLOR);
                // The handle came back through the out parameter and is closed here once the
                // colour is set; without this each render would leave one open.
                HandleClose((HHandle)model);
            }
            break;
        }
        case FRAME_MSG_INSETS:
            *(FrameRectF *)result = { 0, 0, 0, 0 };
            return 0;
        case FRAME_MSG_DROP: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            if (!drag.data)
                break;
            // The split key turns the drop into a request to divide the stack, passed on as 1 or
            // 0.
            const uint32_t split = (drag.modifiers & KEY_FLAG_SPLIT) ? 1 : 0;
            // For a split, the click goes to the page control before the item is handed over, so
            // the page change is asked for first.
            if (split)
                FrameNotifyParent(hdr.frameId, CTLBTN_NOTIFY_CLICKED, 0, 0);
            // The pair lives on the stack. That is enough because the page control hands the
            // pointer on within this notification; a receiver that needs the words later must copy
            // them.
            const uint32_t take[2] = { *(const uint32_t *)drag.data, split };
            FrameNotifyParent(hdr.frameId, TAB_NOTIFY_DROP, (uintptr_t)take, 0);
            // The drag may have started the hover timer on its way in. Left running, it would
            // click the tab after the drop was already done.
            FrameTimerKill(hdr.frameId, TIMER_HOVER);
            return 0;
        }
        // Non-null data starts the wait and null data cancels it, so a drag that only passes over
        // the tabs does not turn pages.
        case FRAME_MSG_DROP_HOVER:
            if (data)
                FrameTimerSet(hdr.frameId, TIMER_HOVER, HOVER_SECONDS);
            else
                FrameTimerKill(hdr.frameId, TIMER_HOVER);
            return 0;
        // Refusal is silent: the answer is written only on acceptance, and each early return
        // leaves it as the sender set it.
        case FRAME_MSG_DROP_QUERY: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            if (drag.value != INV_DRAG_ITEM || !drag.data)
                return 0;
            // Ordinary pages take any dragged item. The material page takes only one whose element
            // is below ITEM_ELEMENTS, and the detail check must stay first because the element is
            // read from that detail.
            const uint32_t item = *(const uint32_t *)drag.data;
            // An item whose detail has not come yet has no element to read.
            if (AskPages(hdr.frameId, TAB_NOTIFY_PAGE) == INV_ACCOUNT_PAGE_MATERIAL
                && (!ItemCliIsDetailKnown(item) || ItemCliGetElement(item) >= ITEM_ELEMENTS))
                return 0;
            *(uint32_t *)drag.answer = INV_ANSWER_ACCEPT;
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The size is fixed, whatever space is offered; its height matches the 32 of one icon
            // image.
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            *measure.answer = { 43, 32 };
            return 0;
        }
        case FRAME_MSG_TIMER:
            // The drag has rested long enough, so the tab reports the same click a mouse press
            // would and the page control handles both alike.
            FrameNotifyParent(hdr.frameId, CTLBTN_NOTIFY_CLICKED, 0, 0);
            return 0;
        default:
            break;
    }
    return UiCtlTabProc(hdr, data, result);
}

//===========================================================================
// The page control: gives its tabs InvAccountTabProc and answers their questions.
//===========================================================================
uint32_t InvAccountPagesProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Stands between the tabs and the bag panes: it answers what a tab asks about itself and
    // passes an item dropped on a tab to the pane of that page. What it does not handle goes on
    // through FrameDefProc.
    switch (hdr.msgId) {
        case FRAME_MSG_BASE_CLASS:
            ((FrameMsgBaseClass *)data)->baseProc = UiCtlPagesProc;
            return 0;
        // BuildPages passes the bool as the value of the create parameter, and data is the address
        // of that parameter. True arrives as a non-null pointer that points at nothing and must
        // only be tested.
        case FRAME_MSG_CREATE:
            // The extra page flag, kept for the tabs.
            FrameSetUserData(hdr.frameId, data && *(void * const *)data ? 1 : 0);
            break;
        case CTL_PAGE_MSG_METRICS: {
            // The base procedure runs first, so the tab class set afterwards is the one that stays
            // in the metrics.
            const uint32_t r = FrameDefProc(hdr, data, result);
            if (result)
                ((CtlPageMetrics *)result)->tabClass = InvAccountTabProc;
            return r;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
            if (!CtlPageIsTabCode(note.childCode))
                break;
            // A tab's child code is the bitwise complement of its page code: 0xFFFFFFFF is page 0
            // and 0xFFFFFFFA is page 5.
            const int32_t page = ~(int32_t)note.childCode;
            switch (note.notifyId) {
                case TAB_NOTIFY_DROP: {
                    // Starts at 0 so that a page the control does not find leaves nothing to send
                    // to, and the drop ends there.
                    FrameId pageFrame = 0;
                    FrameSendMsg(hdr.frameId, CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)page, &pageFrame);
                    if (pageFrame && note.value1)
                        FrameSendMsg(pageFrame, INV_BAG_MSG_TAKE, (void *)note.value1, nullptr);
                    return 0;
                }
                case TAB_NOTIFY_PAGE:
                    *(uint32_t *)note.value2 = (uint32_t)page;
                    return 0;
                case TAB_NOTIFY_EXTRA:
                    *(uint32_t *)note.value2 = FrameGetUserData(hdr.frameId);
                    return 0;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, result);
}

namespace {

//===========================================================================
// The storage pane
//===========================================================================
class CInvAccount : public UiCtlInstance {
public:
    void OnCreate (void * data) override;
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override;
    void OnChildNotify (void * data) override;

private:
    void BuildPages (bool material, bool extra);
    void SetButtons ();
    void Deposit ();
    void Withdraw ();
    void OpenPrompt (uint32_t code, uint32_t styles, uint32_t prompt, uint32_t ok);
};

// Creates the page control, then adds up to three groups: the pages with a storage bag, locked
// places for the rest, and the material page. The page code links them all, since it gives the bag
// slot, the tab code, the label and the value kept in the preference.
void CInvAccount::BuildPages (bool material, bool extra) {
    const FrameId pages = FrameCreate(m_frameId, PAGES_STYLES, INV_ACCOUNT_CHILD_PAGES, InvAccountPagesProc,
        (void *)(uintptr_t)extra, nullptr);
    // The server's count: with none there is nothing to show; past the pages, the pages'
    // bags show.
    uint32_t count = ItemCliHasPlayerInventory() ? ItemCliGetStorageBagCount() : 0;
    // Leaving here also skips the locked places and the material page; the page control itself
    // exists and stays empty.
    if (!count) {
        LogMsg(2, "Account storage: no storage bags, no pages shown");
        return;
    }
    if (count > INV_ACCOUNT_PAGES) {
        LogMsg(2, "Account storage: %u storage bags, the first %u shown", count, INV_ACCOUNT_PAGES);
        count = INV_ACCOUNT_PAGES;
    }
    // One count serves the whole build, so all labels and locks in it agree with each other.
    const unsigned unlocked = Unlocked(extra);
    const uint32_t selected = PrefGetValue(INV_PREF_STORAGE_PAGE);
    // Panes among several pages go without their own panel art. A sole bag with no material page
    // gets style 0, keeps its art and gives the whole pane the single page title below.
    const uint32_t paneStyles = material || count > 1 ? INV_BAG_STYLE_NO_ART : 0;
    for (uint32_t page = 0; page < count; ++page) {
        const uint32_t bagSlot = page + INV_ACCOUNT_FIRST_BAG_SLOT;
        // A bag without cells gets no tab. The locked places further down start at count, so they
        // do not fill this gap either.
        if (!ItemCliInvGetBagCapacity((int)bagSlot))
            continue;
        // The bag slot travels as the value of the pointer parameter, and CInvBag casts it back
        // when it is created.
        const CtlPageItem item = { TextFromId(InvAccountTabLabel(InvAccountTabPosition(page, extra, unlocked))),
                                   paneStyles, (int32_t)page, InvBagProc, (void *)(uintptr_t)bagSlot };
        FrameId pane = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD, (void *)&item, &pane);
        // The bag exists but its page is not unlocked, so the tab stays visible and is disabled.
        // With 4 unlocked, page 4 is the first one affected.
        if (page >= unlocked)
            FrameSendMsg(pages, CTL_PAGE_MSG_DISABLE_TAB, (void *)(uintptr_t)page, nullptr);
        if (!paneStyles)
            FrameSetTitle(m_frameId, TextFromId(TEXT_SINGLE_PAGE));
        // The stored page is selected right after it was added. A preference that names a page not
        // built here selects nothing.
        if (page == selected)
            FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)page, nullptr);
    }
    // The pages the account has no bag for yet, as locked places.
    for (uint32_t page = count; page < INV_ACCOUNT_PAGES; ++page) {
        // These codes go on from the last bag: with 5 bags the first locked place is page 5. The
        // pane is a bare frame, and the tab is disabled whatever the unlocked count says.
        const CtlPageItem item = { TextFromId(InvAccountTabLabel(InvAccountTabPosition(page, extra, unlocked))), 0,
                                   (int32_t)page, FrameDefProc, nullptr };
        FrameId placeholder = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD, (void *)&item, &placeholder);
        FrameSendMsg(pages, CTL_PAGE_MSG_DISABLE_TAB, (void *)(uintptr_t)page, nullptr);
    }
    if (material) {
        // The label uses the last position directly, the same one InvAccountTabPosition gives for
        // this code, so label and icon agree. This tab is not subject to the unlock count.
        const CtlPageItem item = { TextFromId(InvAccountTabLabel(INV_ACCOUNT_POSITIONS)), INV_BAG_STYLE_NO_ART,
                                   (int32_t)INV_ACCOUNT_PAGE_MATERIAL, InvElementBagProc,
                                   (void *)(uintptr_t)INV_BAG_SLOT_MATERIAL };
        FrameId pane = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD, (void *)&item, &pane);
        if (selected == INV_ACCOUNT_PAGE_MATERIAL)
            FrameSendMsg(pages, CTL_PAGE_MSG_SELECT, (void *)(uintptr_t)INV_ACCOUNT_PAGE_MATERIAL, nullptr);
    }
}

void CInvAccount::OnCreate (void * data) {
    // data is the address of the create parameter, and that parameter may itself be null; either
    // way both options are then off.
    const InvAccountCreate * create = data ? *(const InvAccountCreate * const *)data : nullptr;
    const bool material = create && create->materialStorage;
    const bool extra = create && create->extraPage;
    BuildPages(material, extra);
    const FrameId gold = FrameCreate(m_frameId, GOLD_STYLES, INV_ACCOUNT_CHILD_GOLD, GmGoldProc, nullptr, nullptr);
    FrameAddClass(gold, UiCtlBorderProc, 0);
    const CtlBtnCreateParam deposit = { TextFromId(TEXT_DEPOSIT) };
    FrameCreate(m_frameId, 0, INV_ACCOUNT_CHILD_DEPOSIT, UiCtlBtnProc, (void *)&deposit, nullptr);
    const CtlBtnCreateParam withdraw = { TextFromId(TEXT_WITHDRAW) };
    FrameCreate(m_frameId, 0, INV_ACCOUNT_CHILD_WITHDRAW, UiCtlBtnProc, (void *)&withdraw, nullptr);
    FrameSetMouseFlags(m_frameId, 8, 0);
    FrameSetDragTarget(m_frameId, true);
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_GOLD);
    FrameSubscribeMsg(m_frameId, UI_MSG_ITEM_STORAGE_GOLD);
    // Must come after both buttons exist, since it looks them up by child code. It also sets their
    // first state, as the gold messages only report later changes.
    SetButtons();
}

// Without an inventory both amounts count as 0, which disables both buttons and avoids asking for
// gold that does not exist.
void CInvAccount::SetButtons () {
    const bool inventory = ItemCliHasPlayerInventory();
    const uint32_t onHand = inventory ? ItemCliGetGold() : 0;
    const uint32_t inStorage = inventory ? ItemCliGetStorageGold() : 0;
    FrameEnable(FrameGetChild(m_frameId, INV_ACCOUNT_CHILD_DEPOSIT), InvAccountCanDeposit(onHand, inStorage));
    FrameEnable(FrameGetChild(m_frameId, INV_ACCOUNT_CHILD_WITHDRAW), InvAccountCanWithdraw(onHand, inStorage));
}

void CInvAccount::OpenPrompt (uint32_t code, uint32_t styles, uint32_t prompt, uint32_t ok) {
    // The child code doubles as the open mark: while a prompt with this code exists, another
    // request does nothing. The entered amount comes back to OnChildNotify under the same code.
    if (FrameGetChild(m_frameId, code))
        return;
    const GmGoldSplit split = { TextFromId(prompt), TextFromId(ok) };
    const FrameId dialog = FrameCreate(m_frameId, styles, code, GmGoldSplitProc, (void *)&split, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, 0);
}

// Callers must have checked that the limit is above 0, as the assertion demands.
void CInvAccount::Deposit () {
    const uint32_t limit = GmGoldGetDepositLimit();
    ASSERT(limit > 0 && "maxDeposit");
    // With a single coin to move there is no amount to ask for, so it moves at once.
    // ItemCliChangeGold takes the two new totals, not a difference: 1 on hand and 50 stored become
    // 0 and 51.
    if (limit == 1) {
        ItemCliChangeGold(ItemCliGetGold() - 1, ItemCliGetStorageGold() + 1);
        return;
    }
    OpenPrompt(INV_ACCOUNT_CHILD_DEPOSIT_PROMPT, GM_GOLD_SPLIT_STYLE_DEPOSIT, TEXT_DEPOSIT_PROMPT, TEXT_DEPOSIT_OK);
}

// The mirror of Deposit, with the same precondition: a button click or a gold drag ends here only
// when the withdraw limit is not 0.
void CInvAccount::Withdraw () {
    const uint32_t limit = GmGoldGetWithdrawLimit();
    ASSERT(limit > 0 && "maxWithdraw");
    if (limit == 1) {
        ItemCliChangeGold(ItemCliGetGold() + 1, ItemCliGetStorageGold() - 1);
        return;
    }
    OpenPrompt(INV_ACCOUNT_CHILD_WITHDRAW_PROMPT, GM_GOLD_SPLIT_STYLE_WITHDRAW, TEXT_WITHDRAW_PROMPT,
        TEXT_WITHDRAW_OK);
}

void CInvAccount::OnChildNotify (void * data) {
    const FrameNotifyMsg & note = *(const FrameNotifyMsg *)data;
    // All children handled here report with this one notification id; the child code then decides
    // what value1 means, such as a page code, a drag message or an amount.
    if (note.notifyId != 6)
        return;
    switch (note.childCode) {
        case INV_ACCOUNT_CHILD_PAGES:
            // Remembers the page code, which BuildPages reads the next time the pane is created.
            PrefSetValue(INV_PREF_STORAGE_PAGE, (uint32_t)note.value1);
            break;
        case INV_ACCOUNT_CHILD_GOLD:
            // A drag of the storage gold out of the display ended on a place that takes it.
            if (note.value1 && ((const FrameDragMsg *)note.value1)->answer && GmGoldGetWithdrawLimit())
                Withdraw();
            break;
        case INV_ACCOUNT_CHILD_DEPOSIT:
            // The button shows the state of the last gold message, while the limit is read at this
            // moment; both must agree, since Deposit asserts on a limit of 0.
            if (FrameIsEnabled(note.childId) && GmGoldGetDepositLimit())
                Deposit();
            break;
        case INV_ACCOUNT_CHILD_WITHDRAW:
            if (FrameIsEnabled(note.childId) && GmGoldGetWithdrawLimit())
                Withdraw();
            break;
        case INV_ACCOUNT_CHILD_DEPOSIT_PROMPT: {
            const uint32_t amount = (uint32_t)note.value1;
            // Both totals are read again because they may have changed while the prompt was open.
            // An amount of 0 or more than is on hand is dropped, as the unsigned subtraction would
            // wrap. Depositing 30 with 80 on hand and 500 stored gives 50 and 530.
            const uint32_t onHand = ItemCliGetGold(), inStorage = ItemCliGetStorageGold();
            if (amount && amount <= onHand)
                ItemCliChangeGold(onHand - amount, inStorage + amount);
            break;
        }
        case INV_ACCOUNT_CHILD_WITHDRAW_PROMPT: {
            const uint32_t amount = (uint32_t)note.value1;
            // The same checks run against the storage: taking 40 with 10 on hand and 200 stored
            // gives 50 and 160, and asking for 201 does nothing.
            const uint32_t onHand = ItemCliGetGold(), inStorage = ItemCliGetStorageGold();
            if (amount && amount <= inStorage)
                ItemCliChangeGold(onHand + amount, inStorage - amount);
            break;
        }
        default:
            break;
    }
}

uint32_t CInvAccount::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case UI_MSG_ITEM_GOLD:
        case UI_MSG_ITEM_STORAGE_GOLD:
            SetButtons();
            return 0;
        case FRAME_MSG_DROP_QUERY: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            // Gold is accepted only while some of it can be deposited; otherwise the answer is
            // left untouched.
            if (drag.value == INV_DRAG_GOLD && GmGoldGetDepositLimit() > 0)
                *(uint32_t *)drag.answer = INV_ANSWER_ACCEPT;
            return 0;
        }
        case FRAME_MSG_DROP: {
            const FrameDragMsg & drag = *(const FrameDragMsg *)data;
            // The limit is tested again because it may have changed since the query, and Deposit
            // must not be entered with 0.
            if (drag.value == INV_DRAG_GOLD && GmGoldGetDepositLimit() > 0)
                Deposit();
            return 0;
        }
        case FRAME_MSG_LAYOUT: {
            // Gold and buttons along the bottom, the pages above them.
            const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
            // Heights count from the bottom here. At 600 x 400 the gold display is 360 wide,
            // Deposit starts at 360, Withdraw at 480, and the pages take 600 x 376 from height 24
            // up. A pane narrower than 240 leaves the gold display no width.
            const float buttons = 2 * BUTTON_WIDTH;
            FrameSetRect(FrameGetChild(m_frameId, INV_ACCOUNT_CHILD_GOLD), { 0, 0 },
                { layout.width > buttons ? layout.width - buttons : 0, GOLD_HEIGHT });
            FrameSetRect(FrameGetChild(m_frameId, INV_ACCOUNT_CHILD_DEPOSIT),
                { layout.width - buttons, 0 }, { BUTTON_WIDTH, GOLD_HEIGHT });
            FrameSetRect(FrameGetChild(m_frameId, INV_ACCOUNT_CHILD_WITHDRAW),
                { layout.width - BUTTON_WIDTH, 0 }, { BUTTON_WIDTH, GOLD_HEIGHT });
            FrameSetRect(FrameGetChild(m_frameId, INV_ACCOUNT_CHILD_PAGES), { 0, GOLD_HEIGHT },
                { layout.width, layout.height > GOLD_HEIGHT ? layout.height - GOLD_HEIGHT : 0 });
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
            FrameSizeF pages = { 0, 0 };
            if (const FrameId child = FrameGetChild(m_frameId, INV_ACCOUNT_CHILD_PAGES))
                FrameMeasure(child, &pages, { measure.width, measure.height - GOLD_HEIGHT });
            // The minimum width of 360 leaves the gold display as much room as one button. Pages
            // of 300 x 200 thus give a pane of 360 x 224, with the gold row added back after being
            // taken off the height offered to them.
            const float width = pages.w > 3 * BUTTON_WIDTH ? pages.w : 3 * BUTTON_WIDTH;
            *measure.answer = { width, pages.h + GOLD_HEIGHT };
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance::OnMsg(hdr, data, result);
}

} // namespace

// The create parameter is a pointer to an InvAccountCreate, or null for storage without the
// material and extra pages.
uint32_t InvAccountProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CInvAccount>(hdr, data, result);
}
