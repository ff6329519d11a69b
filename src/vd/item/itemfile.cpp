// Item timers, world items, item files, books, market lists and the relayed notices.
// Least form: assignments end at once, no file is fetched for an item, the market lists
// stay empty, and of the relayed messages only 351 reaches the interface (character
// creation waits on it); the others are logged and dropped until they are built here.
#include "base/rtl/log.h"
#include "vd/item/itemlocal.h"

using ItemClient::CItem;

namespace {

struct MsgWords {
    uint32_t id;
    uint32_t w[3];
};

} // namespace

void ItemEndAssignment (CItem * item) {
    item->m_state &= ~ITEM_FLAG_INTERNAL_ASSIGNED;
}

void ItemFileRegister (uint32_t, unsigned, const uint32_t[]) {
}

void ItemFileRegisterBook (CItem *) {
}

void ItemFilePrefetchComposite (CItem *) {
}

void ItemFileResetAll (ItemCliContext *) {
}

void ItemCliEnableFileNotify () {
}

void ItemMarketRemove (uint32_t) {
}

void ItemAgentRefresh (CItem *) {
}

void ItemCompositeChanged (CItem *) {
}

int ItemRecvAssign (const void * msg, void *) {
    LogMsg(2, "Item message %u: not handled: dropped", ((const MsgWords *)msg)->id);
    return 1;
}

int ItemRecvNotice (const void * msg, void *) {
    const MsgWords & m = *(const MsgWords *)msg;
    if (m.id == 351) {
        if (m.w[0] && m.w[0] == m.w[1])
            ItemPost(UI_MSG_ITEM_CHANGED, 1, &m.w[0]);
        return 1;
    }
    LogMsg(2, "Item message %u: not handled: dropped", m.id);
    return 1;
}
