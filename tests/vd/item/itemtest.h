// The item client's test fixture: an empty item context for each test, the interface
// messages it posts and the requests it sends captured as text, and its log lines.
#pragma once
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "bagtest.h"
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

// An item's code word: the modifier's id over a 10-bit and an 8-bit argument, or over
// one 18-bit argument (Wide).
inline uint32_t Code (uint32_t modifier, uint32_t arg1 = 0, uint32_t arg2 = 0) {
    return modifier << 20 | (arg1 & 0x3FF) << 8 | (arg2 & 0xFF);
}

inline uint32_t Wide (uint32_t modifier, uint32_t value) {
    return modifier << 20 | (value & 0x3FFFF);
}

class CItemTest : public ::testing::Test {
protected:
    // The player's inventory as the tests that build one make it: its equipment bag and
    // a basic bag in slot 0.
    static constexpr uint32_t INV = 1, EQUIP_BAG = 10, BACKPACK = 11;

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

// Every pointer of the tables reaches a live record and the back-references agree
// (bagtest::Walk); a failure names what broke.
inline void ExpectConsistent () {
    const std::vector<std::string> problems = bagtest::Walk();
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
}

} // namespace itemtest
