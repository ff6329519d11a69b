// The roster's and the alliance page's categories (see guildlocal.h).
#include "vd/ui/game/guild/guildlocal.h"
#include <initializer_list>
#include "engine/controls/controls.h"
#include "engine/controls/ctlscroll.h"
#include "vd/ui/controls/uictl.h"
#include "vd/ui/controls/uictlsmall.h"

namespace {

const uint32_t ROWS_STYLES = 0x200;
const uint32_t VIEW_STYLES = 0x20000;

const CtlViewChildParams s_categoryList = { 0, CtlFrameListSelProc, nullptr };

// Compares the sort keys that GuildCategoryListAdd stores as user data, so lower keys come first:
// with keys 2 and 5, only the frame holding 5 sorts after the other. Equal keys give false both
// ways round, so neither is told to follow the other.
bool CategorySortsAfter (FrameId a, FrameId b) {
    return FrameGetUserData(a) > FrameGetUserData(b);
}

} // namespace

//===========================================================================
// Category
//===========================================================================
uint32_t CGuildCategory::OnMsg (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId != GUILD_CAT_MSG_OBJECT)
        return UiCtlCollapsible::OnMsg(hdr, data, result);
    // Stores the pointer as a CGuildCategory, the type GuildCategoryListGet casts it back to, even
    // when the object is of a derived class.
    if (result)
        *(void **)result = this;
    return 0;
}

// Builds an inner list holding just the header and the rows; the info and edit items come and go
// later through SetExtras. rowSort orders the rows inside this category, not the categories
// themselves.
void CGuildCategory::BuildCategory (const CodedString * title, CtlFrameListSortFunc rowSort, bool open) {
    const FrameId inner = FrameCreate(m_frameId, GUILD_CAT_INNER_STYLES, 0, CtlFrameListProc, nullptr, nullptr);
    FrameSendMsg(inner, CTL_FLIST_MSG_LAYOUT_FUNC, (void *)GuildCategoryLayout, nullptr);
    FrameSendMsg(inner, CTL_FLIST_MSG_MEASURE_FUNC, (void *)GuildCategoryMeasure, nullptr);
    // The header proc gets the address of the title pointer, whereas SetTitle sends the pointer
    // itself. The address is that of a parameter, so it is good only during this call.
    const FrameId header = CtlFrameListAddItem(inner, 0, GUILD_CAT_ITEM_HEADER, UiCtlGroupHeaderProc, (void *)&title);
    const FrameId rows = CtlFrameListAddItem(inner, ROWS_STYLES, GUILD_CAT_ITEM_LIST, CtlFrameListSelProc, nullptr);
    CtlFrameListSetSortFunc(rows, rowSort);
    SetOpen(header, open);
}

FrameId CGuildCategory::Item (uint32_t itemId) const {
    return CtlFrameListGetItemFrameId(Inner(), itemId);
}

void CGuildCategory::SetTitle (const CodedString * title) {
    FrameSendMsg(Item(GUILD_CAT_ITEM_HEADER), UI_CTLGROUP_MSG_SET_NAME, (void *)title, nullptr);
}

// The info text is rebuilt on each call, but an edit that is already there and still wanted is
// left alone, so a different editKind has no effect on it. With both extras present the order is
// header, info, edit, rows.
void CGuildCategory::SetExtras (TextId info, bool edit, uintptr_t editKind) {
    const FrameId inner = Inner();
    // The old info item goes first, because its replacement uses the same item id.
    if (Item(GUILD_CAT_ITEM_INFO))
        FrameSendMsg(inner, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)GUILD_CAT_ITEM_INFO, nullptr);
    if (info) {
        const CodedString * text = TextFromId(info);
        CtlFrameListAddItem(inner, GUILD_CAT_INNER_STYLES, GUILD_CAT_ITEM_INFO, CtlTextMlProc, (void *)&text);
        CtlFrameListMoveItem(inner, GUILD_CAT_ITEM_INFO, CTL_FLIST_REL_AFTER, GUILD_CAT_ITEM_HEADER);
    }
    const FrameId oldEdit = Item(GUILD_CAT_ITEM_EDIT);
    if (oldEdit && !edit)
        FrameSendMsg(inner, CTL_FLIST_MSG_REMOVE, (void *)(uintptr_t)GUILD_CAT_ITEM_EDIT, nullptr);
    else if (!oldEdit && edit) {
        CtlFrameListAddItem(inner, GUILD_CAT_INNER_STYLES, GUILD_CAT_ITEM_EDIT, GuildInviteEditProc, &editKind);
        CtlFrameListMoveItem(inner, GUILD_CAT_ITEM_EDIT, CTL_FLIST_REL_BEFORE, GUILD_CAT_ITEM_LIST);
    }
    // Items added above must take on the current state, or a closed category could show them.
    ShowBody(IsOpen());
}

// Unwraps the header's own notification from the one the inner list passes on, and gives null for
// other items. The result points into the caller's message, so use it before that message ends.
const FrameNotifyMsg * CGuildCategory::HeaderNotify (const FrameNotifyMsg & notify) const {
    if (notify.notifyId != CTL_FLIST_NOTIFY_ITEM || !notify.value1)
        return nullptr;
    const FrameNotifyMsg & item = *(const FrameNotifyMsg *)notify.value1;
    return item.childCode == GUILD_CAT_ITEM_HEADER ? &item : nullptr;
}

// Leaves the header out, so that a closed category can still be opened by it. Info and edit are
// optional, hence the check for each item.
void CGuildCategory::ShowBody (bool open) {
    for (uint32_t itemId : { GUILD_CAT_ITEM_INFO, GUILD_CAT_ITEM_EDIT, GUILD_CAT_ITEM_LIST }) {
        if (Item(itemId))
            CtlFrameListShowItem(Inner(), itemId, open);
    }
}

void CGuildCategory::OnLayout (void * data) {
    const FrameMsgLayout & layout = *(const FrameMsgLayout *)data;
    FrameSetRect(Inner(), { 0, 0 }, { layout.width, layout.height });
}

void CGuildCategory::OnMeasure (void * data) {
    const FrameMsgMeasure & measure = *(const FrameMsgMeasure *)data;
    // The inner list writes to the caller's answer directly, so the category adds no size of its
    // own.
    FrameMeasure(Inner(), measure.answer, { measure.width, measure.height });
}

//===========================================================================
// List of categories
//===========================================================================
void GuildCategoryListCreate (FrameId frameId) {
    const FrameId view = FrameCreate(frameId, VIEW_STYLES, 0, UiCtlViewProc, (void *)&s_categoryList, nullptr);
    FrameAddClass(view, UiCtlBorderProc, 0);
    CtlFrameListSetSortFunc(GuildCategoryListPage(frameId), CategorySortsAfter);
}

// Relies on the view being child 0 of the frame, the code GuildCategoryListCreate gives it.
FrameId GuildCategoryListPage (FrameId frameId) {
    return CtlViewGetPage(FrameGetChild(frameId, 0));
}

// Returns null if the page has no item for the key, or if the item's frame doesn't answer the
// message.
CGuildCategory * GuildCategoryListGet (FrameId page, uint32_t key) {
    const FrameId frame = CtlFrameListGetItemFrameId(page, key);
    void * object = nullptr;
    if (frame)
        FrameSendMsg(frame, GUILD_CAT_MSG_OBJECT, nullptr, &object);
    return (CGuildCategory *)object;
}

void GuildCategoryListAdd (FrameId page, uint32_t key, uint32_t sortKey, FrameProc proc) {
    uintptr_t param = key;
    const FrameId frame = CtlFrameListAddItem(page, 0, key, proc, &param);
    FrameSetUserData(frame, sortKey);
    // The item was added before its sort key was set, so it has to be placed again now that
    // CategorySortsAfter can read the key.
    FrameSendMsg(page, CTL_FLIST_MSG_PLACE, (void *)(uintptr_t)key, nullptr);
}
