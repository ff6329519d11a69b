// The six market lists the server sends entry by entry (347) and commits whole (348),
// and the item messages only relayed to the interface.
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "vd/item/itemlocal.h"

using ItemClient::CMarketEntry;
using ItemClient::CMarketList;
using ItemClient::ITEM_MARKET_LISTS;

namespace {

// Fills the market lists in two steps: entries collect in the context's one pending array without
// telling the interface, and the commit moves them into the list it names. Entries carry no list
// index, so those of one list must be committed before another's begin. The interface is sent only
// a list's index and reads the contents back through ItemMarketGetList. The notice procedure keeps
// no state and just turns message ids into interface messages.
const unsigned ITEM_NOTICE_ELEMENTS = 3;

struct MsgMarketEntry {
    uint32_t id, item, value1, value2, age;
};

// Shared by messages of one to three fields: a handler may read only the words its message's row
// defines.
struct MsgWords {
    uint32_t id;
    uint32_t w[3];
};

// 359 and 366: two words, then up to three element words.
struct MsgElements {
    uint32_t id, a, b, count;
    uint32_t values[ITEM_NOTICE_ELEMENTS];
};

void PostList (uint32_t list) {
    ItemPost(UI_MSG_ITEM_MARKET_LIST, 1, &list);
}

// Posts five words whatever the count, with zeros filling the rest: a count of 2 gives a, b, two
// values and 0.
void PostElements (uint32_t msgId, const MsgElements & m) {
    uint32_t words[2 + ITEM_NOTICE_ELEMENTS] = { m.a, m.b };
    for (unsigned i = 0; i < m.count && i < ITEM_NOTICE_ELEMENTS; ++i)
        words[2 + i] = m.values[i];
    ItemPost(msgId, ARRSIZE(words), words);
}

} // namespace

void ItemMarketReset (ItemCliContext * context, bool announce) {
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list) {
        if (CMarketList * entries = context->m_marketLists[list]) {
            // The slot is emptied before the post, so an interface that asks for the list in
            // answer finds none.
            context->m_marketLists[list] = nullptr;
            delete entries;
            if (announce)
                PostList(list);
        }
    }
    context->m_marketPending.Clear();
}

void ItemMarketRemove (uint32_t itemId) {
    ItemCliContext * context = ItemCliGetContext();
    for (uint32_t list = 0; list < ITEM_MARKET_LISTS; ++list) {
        CMarketList * market = context->m_marketLists[list];
        if (!market)
            continue;
        TArray<CMarketEntry> & entries = market->m_entries;
        for (unsigned i = 0; i < entries.Count(); ++i) {
            if (entries[i].m_itemId != itemId)
                continue;
            // The last entry fills the gap, so removal does not keep the order; the break leaves
            // the array alone after the post.
            entries[i] = entries.Last();
            entries.Pop();
            PostList(list);
            break;
        }
    }
}

int ItemRecvMarketEntry (const void * msg, void *) {
    const MsgMarketEntry & m = *(const MsgMarketEntry *)msg;
    const uint32_t now = (uint32_t)TimeGetSeconds();
    // The age becomes a local time: at 1000 seconds an entry aged 40 is stored as 960.
    ItemCliGetContext()->m_marketPending.Add(CMarketEntry{ m.item, m.value1, m.value2, now - m.age });
    return 1;
}

int ItemRecvMarketCommit (const void * msg, void *) {
    const MsgWords & m = *(const MsgWords *)msg;
    const uint32_t list = m.w[0];
    ItemCliContext * context = ItemCliGetContext();
    if (list >= ITEM_MARKET_LISTS) {
        // The entries sent for it belong to no list: they go with it.
        LogMsg(2, "Market list %u past the %u lists: %u entries dropped", list, ITEM_MARKET_LISTS,
            context->m_marketPending.Count());
        context->m_marketPending.Clear();
        return 1;
    }
    CMarketList *& market = context->m_marketLists[list];
    // A commit with nothing pending still creates the list, so ItemMarketGetList tells an empty
    // list (true) from one never committed (false).
    if (!market)
        market = new CMarketList();
    market->m_entries.Assign(context->m_marketPending.Ptr(), context->m_marketPending.Count());
    market->m_value = m.w[1];
    context->m_marketPending.Clear();
    PostList(list);
    return 1;
}

bool ItemMarketGetList (uint32_t list, TArray<CMarketEntry> * entries, uint32_t * value) {
    entries->Clear();
    *value = 0;
    const CMarketList * market = list < ITEM_MARKET_LISTS ? ItemCliGetContext()->m_marketLists[list] : nullptr;
    if (!market)
        return false;
    entries->AddArray(market->m_entries);
    *value = market->m_value;
    return true;
}

int ItemRecvNotice (const void * msg, void *) {
    const MsgWords & m = *(const MsgWords *)msg;
    // Word counts follow the rows in the message table; messages without fields pass null, as
    // nothing follows their id.
    switch (m.id) {
        case 313: ItemPost(UI_MSG_ITEM_NOTICE_F1, 1, m.w); break;
        case 314: ItemPost(UI_MSG_ITEM_BOOK_OPEN, 2, m.w); break;
        case 319:
            if (m.w[0] == 3) {
                const uint32_t words[] = { 0, m.w[1] };
                ItemPost(UI_MSG_ITEM_NOTICE_E8, 2, words);
            }
            break;
        case 320: break;
        case 344: ItemPost(UI_MSG_ITEM_NOTICE_101, 3, m.w); break;
        case 351:
            // Only a non-zero word given twice counts as a change; other pairs are ignored.
            if (m.w[0] && m.w[0] == m.w[1])
                ItemPost(UI_MSG_ITEM_CHANGED, 1, m.w);
            break;
        case 359: PostElements(UI_MSG_ITEM_NOTICE_FB, *(const MsgElements *)msg); break;
        case 360: ItemPost(UI_MSG_ITEM_NOTICE_FC, 0, nullptr); break;
        case 361: ItemPost(UI_MSG_ITEM_NOTICE_FD, 0, nullptr); break;
        case 362: ItemPost(UI_MSG_ITEM_NOTICE_FE, 0, nullptr); break;
        case 363: ItemPost(UI_MSG_ITEM_NOTICE_FF, 1, m.w); break;
        case 365: ItemPost(UI_MSG_ITEM_NOTICE_107, 2, m.w); break;
        case 366: PostElements(UI_MSG_ITEM_NOTICE_106, *(const MsgElements *)msg); break;
        case 367: ItemPost(UI_MSG_ITEM_NOTICE_108, 0, nullptr); break;
        case 368: ItemPost(UI_MSG_ITEM_NOTICE_109, 0, nullptr); break;
        case 369: ItemPost(UI_MSG_ITEM_NOTICE_10A, 1, m.w); break;
        default:
            LogMsg(2, "Item message %u: not relayed: dropped", m.id);
            break;
    }
    return 1;
}
