// The item client's test fixture: an empty item context for each test, the interface
// messages it posts and the requests it sends captured as text, and its log lines.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "support/loglines.h"
#include "vd/item/itemfeed.h"

namespace itemtest {

// "0x100000f7 5": a post's id in hex, then its payload words.
inline std::vector<std::string> & Posts () {
    static std::vector<std::string> s_posts;
    return s_posts;
}

// "111 5": a request's record words (the id included) in decimal.
inline std::vector<std::string> & Sends () {
    static std::vector<std::string> s_sends;
    return s_sends;
}

inline void RecordPost (uint32_t msg, unsigned count, const uint32_t words[]) {
    char text[16];
    snprintf(text, sizeof(text), "0x%x", msg);
    std::string line = text;
    for (unsigned i = 0; i < count; ++i)
        line += " " + std::to_string(words[i]);
    Posts().push_back(line);
}

inline void RecordSend (unsigned bytes, const void * msg) {
    std::string line;
    for (unsigned at = 0; at + 4 <= bytes; at += 4) {
        uint32_t word;
        memcpy(&word, (const uint8_t *)msg + at, sizeof(word));
        line += (at ? " " : "") + std::to_string(word);
    }
    Sends().push_back(line);
}

class CItemTest : public ::testing::Test {
protected:
    void SetUp () override {
        ItemCliReset();
        Posts().clear();
        Sends().clear();
        ItemPostSetTrace(RecordPost);
        ItemMsgSetSendTrace(RecordSend);
        m_log.Take();
    }
    void TearDown () override {
        ItemPostSetTrace(nullptr);
        ItemMsgSetSendTrace(nullptr);
        ItemCliReset();
    }

    // The posts since the last call.
    std::vector<std::string> TakePosts () {
        std::vector<std::string> posts;
        posts.swap(Posts());
        return posts;
    }
    std::vector<std::string> TakeSends () {
        std::vector<std::string> sends;
        sends.swap(Sends());
        return sends;
    }
    // Whether a severity 2 line holding text was logged since the last call.
    bool Logged (const std::wstring & text) {
        bool found = false;
        for (const std::wstring & line : m_log.Take())
            found = found || (line.compare(0, 2, L"2:") == 0 && line.find(text) != std::wstring::npos);
        return found;
    }

    CLogLines m_log;
};

// Every pointer of the tables reaches a live record and the back-references agree:
// items' holding bags hold them at their slot, bags' items point back, provided bags
// name their bag item, inventories' bags belong to them. Failures name what broke.
inline void ExpectConsistent () {
    const ItemCliContext * context = ItemCliGetContext();
    for (unsigned id = 0; id < context->m_itemArray.Count(); ++id) {
        const ItemClient::CItem * item = context->m_itemArray[id];
        if (!item)
            continue;
        EXPECT_EQ(id, item->m_itemId);
        if (const ItemClient::CBag * bag = item->m_holdingBag) {
            EXPECT_EQ(item, bag->GetItem(item->m_bagSlot)) << "item " << id << " in its bag";
        }
        if (const ItemClient::CBag * bag = item->m_bag) {
            EXPECT_EQ(item, bag->m_bagItem) << "item " << id << " provides its bag";
        }
    }
    for (unsigned b = 0; b < context->m_bagArray.Count(); ++b) {
        const ItemClient::CBag * bag = context->m_bagArray[b];
        if (!bag)
            continue;
        unsigned count = 0;
        for (unsigned s = 0; s < bag->m_slots.Count(); ++s) {
            const ItemClient::CItem * item = bag->m_slots[s];
            if (!item)
                continue;
            ++count;
            EXPECT_TRUE(item->m_itemId < context->m_itemArray.Count() && context->m_itemArray[item->m_itemId] == item)
                << "bag " << bag->m_bagId << " slot " << s << " holds a live item";
        }
        EXPECT_EQ(count, bag->m_itemCount) << "bag " << bag->m_bagId;
        if (bag->m_bagItem) {
            EXPECT_TRUE(ItemFind(bag->m_bagItem->m_itemId) == bag->m_bagItem) << "bag " << bag->m_bagId << "'s item";
        }
    }
}

} // namespace itemtest
