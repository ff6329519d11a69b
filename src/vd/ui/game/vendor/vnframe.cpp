// The vendor window, its page table and what every transaction page shares (see
// vendor.h).
#include "vd/ui/game/vendor/vnlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlflist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frameservice.h"
#include "vd/item/itemcli.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"
#include "vd/ui/ui.h"
#include "vd/ui/uierror.h"

namespace {

const uint32_t PAGES_STYLES     = 0x2280;
const uint32_t SOUND_BUY        = 144759;
const uint32_t SOUND_COLLECT    = 144760;
const uint32_t SOUND_SELL       = 144761;
const uint32_t SOUND_CUSTOMIZE  = 144762;
const unsigned PLAYER_ITEMS_FIRST = 64;

// The row index is the service kind, so the order of the rows is part of the protocol: a row moved
// or left out would open the wrong page for every kind after it. The empty row keeps kind 8 and
// those behind it at their own index.
const VnPageDef s_vendorPages[CHAR_TRANSACTIONS] = {
    { VnAcctNameSetProc, 58765 },
    { VnBuyPageProc,     964 },
    { VnCollectPageProc, 968 },
    { VnCraftPageProc,   972 },
    { VnCustomizePageProc, 977 },
    { VnGuildAddServiceProc, 980 },
    { VnGuildAdjustFactionProc, 1008 },
    { nullptr,           TEXT_ID_NONE },
    { VnGuildRegisterProc, 1023 },
    { VnGuildTabardProc, 1036 },
    { VnLearnSkillProc,  1038 },
    { VnSellPageProc,    1045 },
    { VnTradeBuyPageProc, 1049 },
    { VnTradeSellPageProc, 1056 },
    { VnUnlockHeroProc,  36206 },
    { VnUnlockItemProc,  1071 },
    { VnUnlockSkillProc, 1077 },
};

//===========================================================================
// The window
//===========================================================================
class CVendor : public UiCtlInstance {
public:
    // The message is consumed here and does not reach the base class. The same pointer is passed
    // on twice, once read as the tab descriptor for its kind and once raw, as the create data of
    // the new page.
    uint32_t OnMsg (const FrameMsgHdr & hdr, void * data, void * result) override {
        if (hdr.msgId == VN_MSG_ADD_SERVICE) {
            if (data)
                AddPage(*(const VnTabDesc *)data, data);
            return 0;
        }
        return UiCtlInstance::OnMsg(hdr, data, result);
    }
    void OnCreate (void *) override {
        FrameCreate(m_frameId, PAGES_STYLES, VN_CHILD_PAGES, UiCtlPagesProc, nullptr, L"Pages");
    }
    // The window has no size of its own: the pages control is given the window's answer pointer
    // and writes the result straight into it. Without that child the answer is left as it was.
    void OnMeasure (void * data) override {
        const FrameMsgMeasure * measure = (const FrameMsgMeasure *)data;
        if (const FrameId pages = FrameGetChild(m_frameId, VN_CHILD_PAGES))
            FrameMeasure(pages, measure->answer, { measure->width, measure->height });
    }
    void OnChildNotify (void * data) override {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        ASSERT(notify.childCode == VN_CHILD_PAGES);
        const FrameId pages = notify.childId;
        if (notify.notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            // AddPage numbers its pages from 0 without gaps, so counting up to m_pageCount reaches
            // each page added. The frame is reset to 0 on each turn, so a code that yields no page
            // is skipped.
            for (uint32_t code = 0; code < m_pageCount; ++code) {
                FrameId page = 0;
                FrameSendMsg(pages, CTL_PAGE_MSG_GET_PAGE, (void *)(uintptr_t)code, &page);
                if (page)
                    FrameSendMsg(page, VN_PAGE_MSG_TAB_CHANGED, nullptr, nullptr);
            }
        }
        else if (notify.notifyId == CTL_PAGE_NOTIFY_PAGE) {
            // A page's own notification arrives wrapped in the pages control's one. A close from a
            // single page destroys the whole window with its other tabs, so nothing here may touch
            // the window after it.
            const CtlPageNotify * page = (const CtlPageNotify *)notify.value1;
            if (page && page->notifyId == VN_PAGE_NOTIFY_CLOSE)
                FrameDestroy(m_frameId);
        }
    }

private:
    // Turns a service descriptor into a tab by way of the page table. The raw pointer goes on to
    // the page's proc, which unpacks it through VnPageDesc.
    void AddPage (const VnTabDesc & desc, void * data) {
        // The table has no row past 16 and no page for kind 7: such a service is not
        // shown.
        const VnPageDef * def = VnPageGetDef(desc.kind);
        if (!def) {
            LogMsg(2, "Vendor: service kind %u has no page; ignored", desc.kind);
            return;
        }
        const FrameId pages = FrameGetChild(m_frameId, VN_CHILD_PAGES);
        // The running count serves as the page's code. It grows only once a service has a page, so
        // an ignored kind leaves no hole: kinds 1, 7 and 11 become codes 0 and 1.
        const CtlPageItem item = { TextFromId(def->title), 0, (int32_t)m_pageCount, def->proc, data };
        FrameId page = 0;
        FrameSendMsg(pages, CTL_PAGE_MSG_ADD, (void *)&item, &page);
        ++m_pageCount;
        FrameUpdateLayout(m_frameId);
    }

    uint32_t m_pageCount = 0;
};

} // namespace

uint32_t VnFrameTabsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    return UiCtlInstanceProc<CVendor>(hdr, data, result);
}

// Gives null both for a kind past the table and for a row without a proc. The range test must come
// first because the second test indexes the table: kind 17 stops at the first, kind 7 at the
// second.
const VnPageDef * VnPageGetDef (uint32_t service) {
    if (service >= CHAR_TRANSACTIONS || !s_vendorPages[service].proc)
        return nullptr;
    return &s_vendorPages[service];
}

// Reason 2 is the one whose text depends on the service: 58770 for the account name, 1033 for a
// guild registration and otherwise 1084, the same text the default gives.
TextId VnTransactErrorText (uint32_t service, uint32_t reason) {
    switch (reason) {
        case 1:  return 58771;
        case 2:
            if (service == CHAR_TRANSACTION_ACCOUNT_NAME)
                return 58770;
            return service == CHAR_TRANSACTION_GUILD_REGISTER ? 1033 : 1084;
        case 3:  return 1083;
        case 5:  return 1085;
        case 6:  return 1086;
        case 7:  return 1088;
        case 8:  return 1089;
        case 9:  return 1087;
        case 10: return 1055;
        case 11: return 1064;
        case 12: return 1035;
        case 14: return 1034;
        case 15: return 1091;
        case 17: return 1090;
        case 18: return 1092;
        case 19: return 1093;
        default: return 1084;   // 4, 13, 16 and reasons the client does not know
    }
}

// Returns 0 for a service without a sound, which VnPending::Handle takes as silence. The guild
// services and the account name end there.
uint32_t VnCompletionSound (uint32_t service) {
    switch (service) {
        case CHAR_TRANSACTION_BUY:
        case CHAR_TRANSACTION_TRADE_BUY:
        case CHAR_TRANSACTION_TRADE_SELL:
        case CHAR_TRANSACTION_LEARN_SKILL:
        case CHAR_TRANSACTION_UNLOCK_HERO:
        case CHAR_TRANSACTION_UNLOCK_ITEM:
        case CHAR_TRANSACTION_UNLOCK_SKILL:
            return SOUND_BUY;
        case CHAR_TRANSACTION_COLLECT:
        case CHAR_TRANSACTION_CRAFT:
            return SOUND_COLLECT;
        case CHAR_TRANSACTION_SELL:
            return SOUND_SELL;
        case CHAR_TRANSACTION_CUSTOMIZE:
            return SOUND_CUSTOMIZE;
        default:
            return 0;
    }
}

//===========================================================================
// Transaction pages
//===========================================================================
void VnPending::Subscribe (FrameId page) {
    FrameSubscribeMsg(page, CHAR_UI_MSG_SERVICE_REFUSED);
    FrameSubscribeMsg(page, CHAR_UI_MSG_SERVICE_DONE);
}

// Returns true only when the message answers this page's own outstanding request. Both messages
// carry the service in their first word, and a refusal has its reason in the second.
bool VnPending::Handle (FrameId page, uint32_t msgId, const void * data) {
    if ((msgId != CHAR_UI_MSG_SERVICE_REFUSED && msgId != CHAR_UI_MSG_SERVICE_DONE) || !data)
        return false;
    const uint32_t * words = (const uint32_t *)data;
    if (words[0] != m_service || !m_pending)
        return false;
    // The request is closed before the box or the sound, so one request takes one answer and a
    // repeated message is turned away by the test above.
    m_pending = false;
    if (msgId == CHAR_UI_MSG_SERVICE_REFUSED)
        ShowBox(page, VnTransactErrorText(m_service, words[1]));
    else if (const uint32_t sound = VnCompletionSound(m_service))
        VnPlaySound(sound);
    return true;
}

// The old box is destroyed first because the new one takes the same child code; a second refusal
// replaces the first instead of joining it.
void VnPending::ShowBox (FrameId page, TextId text) const {
    if (const FrameId old = FrameGetChild(page, m_boxCode))
        FrameDestroy(old);
    UiMessageBoxCreate(page, m_boxCode, TextFromId(text), false, false);
}

// The create data is a pointer to the descriptor pointer, hence the double indirection. The kind
// must be that of the calling page, as the page goes on to read the descriptor by its own
// service's layout.
const VnTabDesc * VnPageDesc (void * createData, uint32_t service) {
    const VnTabDesc * desc = createData ? *(const VnTabDesc * const *)createData : nullptr;
    ASSERT(desc && desc->kind == service);
    return desc;
}

const CharCliDialogBody * VnPageBody (const VnTabDesc * desc) {
    // The server may open an item-list service with any dialog message; only a body
    // post carries goods.
    if (!CharCliDialogIsBody()) {
        LogMsg(2, "Vendor: service %u opened without a list; shown empty", desc->kind);
        return nullptr;
    }
    // The descriptor and the body are read from the same address, so the cast holds only for a
    // pointer that came with the dialog the test above speaks of.
    return (const CharCliDialogBody *)desc;
}

// Lists the inventory into a buffer that doubles until the answer leaves room to spare. A full
// buffer cannot be told from a cut list: with exactly 64 items the first try returns 64 of 64, the
// second 64 of 128, and the list is trimmed to 64.
void VnPlayerItems (TArray<uint32_t> * itemIds) {
    itemIds->Clear();
    if (!ItemCliHasPlayerInventory())
        return;
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    for (unsigned room = PLAYER_ITEMS_FIRST;; room *= 2) {
        itemIds->SetCount(room);
        unsigned count = 0;
        ItemCliInvListItems(inventory, room, itemIds->Ptr(), &count);
        if (count < room) {
            itemIds->SetCount(count);
            return;
        }
    }
}

// Id 0 means no item and is ruled out before the item client is asked.
bool VnItemKnown (uint32_t itemId) {
    return itemId && ItemCliIsDetailKnown(itemId);
}

void VnPlaySound (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

// Returns the list inside the scrolling view, not the view itself. List messages go to that inner
// page, while layout places the view, which is the child found under the code.
FrameId VnCreateList (FrameId parent, uint32_t styles, uint32_t code, uint32_t pageStyles, const wchar_t name[]) {
    const FrameId view = FrameCreate(parent, styles, code, UiCtlViewProc, nullptr, name);
    CtlViewSetPageParams(view, { pageStyles, CtlFrameListSelProc, nullptr });
    FrameAddClass(view, UiCtlBorderProc, 0);
    return CtlViewGetPage(view);
}

FrameId VnListPage (FrameId parent, uint32_t code) {
    const FrameId view = FrameGetChild(parent, code);
    return view ? CtlViewGetPage(view) : 0;
}

FrameId VnCreateButton (FrameId parent, uint32_t styles, uint32_t code, TextId text, const wchar_t name[]) {
    const CtlBtnCreateParam param = { TextFromId(text) };
    return FrameCreate(parent, styles, code, UiCtlBtnProc, (void *)&param, name);
}

// The text control gets the address of the local pointer, so it has to read it while it is being
// created. The pointer may be null for a text that is filled in later.
FrameId VnCreateText (FrameId parent, uint32_t styles, uint32_t code, const CodedString coded[], const wchar_t name[]) {
    return FrameCreate(parent, styles, code, CtlTextProc, (void *)&coded, name);
}

// The item id doubles as the entry's code in the list, which is how a repeated id is noticed: for
// goods 5, 5, 9 the second 5 finds the first one's frame and is skipped. A missing body leaves the
// list empty.
void VnAddEntries (FrameId list, const CharCliDialogBody * body, FrameProc proc, uint32_t styles) {
    if (!body || !list)
        return;
    if (body->count && !body->values) {
        LogMsg(2, "Vendor: %u goods without ids; none shown", body->count);
        return;
    }
    for (uint32_t i = 0; i < body->count; ++i) {
        // A local copy, because the add message carries its address as the new entry's create
        // data.
        uint32_t itemId = body->values[i];
        uint32_t frame = 0;
        FrameSendMsg(list, CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)itemId, &frame);
        if (!VnItemKnown(itemId) || frame) {
            LogMsg(2, "Vendor: goods item %u unknown or listed twice; skipped", itemId);
            continue;
        }
        const CtlFrameListAddMsg add = { styles, itemId, proc, &itemId };
        FrameSendMsg(list, CTL_FLIST_MSG_ADD, (void *)&add, nullptr);
    }
}

// The detail is filled from the list entry of the item, not from the item client. An item without
// an entry leaves the detail as it was, neither changed nor shown.
void VnFillDetail (FrameId page, uint32_t listCode, uint32_t detailCode, uint32_t itemId) {
    const FrameId list = VnListPage(page, listCode), detail = FrameGetChild(page, detailCode);
    FrameId entry = 0;
    FrameSendMsg(list, CTL_FLIST_MSG_ITEM_FRAME, (void *)(uintptr_t)itemId, &entry);
    if (!entry || !detail)
        return;
    uint32_t info[1] = {};
    CtlGetMsg73Into(entry, info);
    FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, info, nullptr);
    FrameShow(detail, true);
}

void VnClearDetail (FrameId page, uint32_t detailCode) {
    if (const FrameId detail = FrameGetChild(page, detailCode)) {
        FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
        FrameShow(detail, false);
    }
}
