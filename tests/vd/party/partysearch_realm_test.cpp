// The party-search board against the realm's game server, which speaks the board's
// messages from its own description (tests/realm/servers/partysearch.py): the party's
// advertisement becomes its own entry, an entry is marked both ways, and its removal
// forgets the marks.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "support/realm.h"
#include "vd/chat/chattest.h"
#include "vd/party/partycli.h"

namespace {

std::vector<uint32_t> s_heard;          // the board's interface messages, in order

void Heard (uint32_t msg, const void *) {
    if (msg >= PARTY_UI_MSG_SEARCH_ADDED && msg <= PARTY_UI_MSG_SEARCH_MARKED)
        s_heard.push_back(msg);
}

class PartySearchRealmTest : public chattest::CChatTest {
protected:
    void SetUp () override {
        CChatTest::SetUp();
        PartyCliReset();
        s_heard.clear();
        PartyCliSetTraces(Heard, nullptr);
    }
    void TearDown () override {
        PartyCliSetTraces(nullptr, nullptr);
        PartyCliReset();
        CChatTest::TearDown();
    }
    void Control (const std::string & command) {
        ASSERT_EQ("ok", realm::Control("game " + command)) << command;
    }
    // Turns until the board answers true.
    bool Wait (bool (* done) ()) {
        return Pump([] (void * param) { return (*(bool (**) ())param)(); }, &done);
    }
};

TEST_F(PartySearchRealmTest, AnEntryIsMarkedBothWaysAndItsRemovalForgetsTheMarks) {
    StartNet();
    Control("reset");
    ConnectGame();
    Control("parties own 1");
    ASSERT_TRUE(Wait([] { return PartyCliIsLeader(); }));
    Control("search add 5 2 Looking~for~a~healer");
    Control("search add 6 3 Elite~run");
    ASSERT_TRUE(Wait([] { return PartyCliSearchGet(6) != nullptr; }));
    EXPECT_EQ(std::wstring(L"Looking for a healer"), PartyCliSearchGet(5)->text);
    EXPECT_EQ(std::wstring(L"Realm Party"), PartyCliSearchGet(5)->name);

    // The party's advertisement: the server makes it the own entry.
    PartyCliSearchPost(1, L"Healer here", 0);
    ASSERT_TRUE(Wait([] { return PartyCliSearchGetOwnEntryId() != 0; }));
    const uint32_t own = PartyCliSearchGetOwnEntryId();
    ASSERT_NE(nullptr, PartyCliSearchGet(own));
    EXPECT_EQ(std::wstring(L"Healer here"), PartyCliSearchGet(own)->text);

    // The own entry marks 5, and 5 marks the own entry.
    PartyCliSearchMark(5);
    ASSERT_TRUE(Wait([] { return PartyCliSearchIsMarked(5); }));
    Control("search mark 5 " + std::to_string(own));
    ASSERT_TRUE(Wait([] { return PartyCliSearchIsMarkedBy(5); }));
    EXPECT_FALSE(PartyCliSearchIsMarked(6));
    EXPECT_FALSE(PartyCliSearchIsMarkedBy(6));
    // A mark between two others is none of the board's.
    Control("search mark 6 5");
    PartyCliSearchSetKind(4);
    ASSERT_TRUE(Wait([] { return PartyCliSearchGet(PartyCliSearchGetOwnEntryId())->kind == 4; }));
    EXPECT_FALSE(PartyCliSearchIsMarkedBy(6));

    s_heard.clear();
    Control("search remove 5");
    ASSERT_TRUE(Wait([] { return PartyCliSearchGet(5) == nullptr; }));
    EXPECT_EQ((std::vector<uint32_t> { PARTY_UI_MSG_SEARCH_UNMARKED, PARTY_UI_MSG_SEARCH_REMOVED }), s_heard);
    EXPECT_FALSE(PartyCliSearchIsMarked(5));
    EXPECT_FALSE(PartyCliSearchIsMarkedBy(5));

    EXPECT_EQ("ok 177 1 Healer here 0|179 5|181 4", realm::Control("game search sent"));

    // An own entry the server names before its advertisement: the kind change and the
    // withdrawal are still answered, and the board drops what names no entry of its own.
    Control("search own 9");
    ASSERT_TRUE(Wait([] { return PartyCliSearchGetOwnEntryId() == 9; }));
    PartyCliSearchSetKind(2);
    PartyCliSearchCancel();
    ASSERT_TRUE(Wait([] { return PartyCliSearchGetOwnEntryId() == 0; }));
    EXPECT_EQ(nullptr, PartyCliSearchGet(9));
    EXPECT_EQ("ok -", realm::Control("game faults"));
}

} // namespace
