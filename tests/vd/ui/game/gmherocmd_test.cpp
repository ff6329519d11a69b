// The hero commander records: slots kept while heroes come and go (the lowest free one for
// a newcomer, never compacted), roster indexes that follow the party with a renumbering
// notice, enumeration in slot order, the sync's quiet removals and its reopening of
// remembered windows, and party data past the seven slots logged, not asserted.
#include "vd/ui/uitest.h"
#include <cstdio>
#include <random>
#include <vector>
#include "vd/char/charlocal.h"
#include "vd/mission/missionlocal.h"
#include "vd/mission/missiontest.h"
#include "net/msg/msg.h"
#include "vd/party/partycli.h"
#include "vd/party/partytest.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/gmherocmd.h"

namespace herocmdtest {

using namespace uitest;

const uint32_t PLAYER    = 1;
const uint32_t OTHER     = 2;
const uint32_t OWN_PARTY = 5;
const uint32_t A = 3, B = 4, C = 6, D = 9;

int Deliver (const MsgDef * defs, unsigned count, std::vector<uint32_t> words) {
    for (unsigned i = 0; i < count; ++i)
        if (defs[i].cmds[0] == words[0])
            return defs[i].dispatch(words.data(), nullptr);
    return -1;
}

std::vector<std::vector<uint32_t>> s_heard;
uint32_t WatcherProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == GM_UI_MSG_HERO_RENUMBERED && data)
        s_heard.push_back({ hdr.msgId, ((const uint32_t *)data)[0] });
    else if (hdr.msgId == GM_UI_MSG_HERO_COMMANDER_OPEN)
        s_heard.push_back({ hdr.msgId, (uint32_t)(uintptr_t)data });
    return FrameDefProc(hdr, data, result);
}

class HeroCommanderTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        PartyCliReset();
        missiontest::Context().playerId = PLAYER;
        partytest::SetOwnParty(OWN_PARTY, { PLAYER, OTHER });
        if (!GmContextGet())
            GmContextCreate();
        GmContextReset();
        for (uint32_t slot = 0; slot < DLG_AGENT_COMMANDERS; ++slot) {
            m_prefs.push_back(PrefGetWindowVisible(GmHeroCommanderWindowPref(slot)));
            PrefSetWindowVisible(GmHeroCommanderWindowPref(slot), false);
        }
        s_heard.clear();
        m_watcher = FrameCreate(Root(), 0, 0x7E51, WatcherProc, nullptr, nullptr);
        FrameSubscribeMsg(m_watcher, GM_UI_MSG_HERO_RENUMBERED);
        FrameSubscribeMsg(m_watcher, GM_UI_MSG_HERO_COMMANDER_OPEN);
    }
    void TearDown () override {
        FrameDestroy(m_watcher);
        for (uint32_t slot = 0; slot < DLG_AGENT_COMMANDERS; ++slot)
            PrefSetWindowVisible(GmHeroCommanderWindowPref(slot), m_prefs[slot] != 0);
        GmContextReset();
        PartyCliReset();
        CharCliContextReset();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    // The hero joins the own party (owned by owner) and is active as agent 40 + hero.
    static void Join (uint32_t hero, uint32_t owner = PLAYER) {
        unsigned count;
        const MsgDef * defs = CharMsgRecvDefs(&count);
        ASSERT_EQ(1, Deliver(defs, count, { 115, hero, 3, 0, 0, 900, 950, 0, 0 }));
        ASSERT_EQ(1, Deliver(defs, count, { 114, hero, 40 + hero, 77, 1 }));
        defs = PartyCliRecvDefs(&count);
        ASSERT_EQ(1, Deliver(defs, count, { 455, OWN_PARTY, owner, 40 + hero, hero, 0 }));
    }
    static void Leave (uint32_t hero, uint32_t owner = PLAYER) {
        unsigned count;
        const MsgDef * defs = PartyCliRecvDefs(&count);
        ASSERT_EQ(1, Deliver(defs, count, { 456, OWN_PARTY, owner, 40 + hero }));
    }
    static uint32_t Slot (uint32_t hero) {
        const GmHeroCommander * record = GmHeroCommanderFind(hero);
        return record ? record->slot : 99;
    }
    static uint32_t Roster (uint32_t hero) {
        const GmHeroCommander * record = GmHeroCommanderFind(hero);
        return record ? record->rosterIndex : 99;
    }

    FrameId               m_watcher = 0;
    std::vector<uint32_t> m_prefs;
};

TEST_F(HeroCommanderTest, SlotsStayWhileRosterIndexesFollowTheParty) {
    for (uint32_t hero : { A, B, C }) {
        Join(hero);
        ASSERT_TRUE(GmHeroCommanderAddHero(hero));
    }
    EXPECT_EQ((std::vector<uint32_t>{ 0, 1, 2 }), (std::vector<uint32_t>{ Slot(A), Slot(B), Slot(C) }));
    EXPECT_EQ(2u, Roster(C));

    // B leaves: C keeps slot 2, its index drops to 1 with one notice; D takes slot 1.
    Leave(B);
    GmHeroCommanderRemove(B);
    EXPECT_EQ(nullptr, GmHeroCommanderFind(B));
    EXPECT_EQ(2u, Slot(C));
    EXPECT_EQ(1u, Roster(C));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{ { GM_UI_MSG_HERO_RENUMBERED, 40 + C } }), s_heard);
    EXPECT_EQ(nullptr, GmHeroCommanderGetBySlot(1));
    EXPECT_EQ(nullptr, GmHeroCommanderGetBySlot(DLG_AGENT_COMMANDERS));
    Join(D);
    GmHeroCommanderAddHero(D);
    EXPECT_EQ(1u, Slot(D));
    EXPECT_EQ(2u, Roster(D));

    // Adding again keeps the slot; removing a hero without a record does nothing.
    GmHeroCommanderAddHero(D);
    EXPECT_EQ(1u, Slot(D));
    GmHeroCommanderRemove(B);

    // In slot order, the cursor one past each returned slot, null with it at 7.
    unsigned cursor = 0;
    std::vector<uint32_t> order, cursors;
    while (const GmHeroCommander * record = GmHeroCommanderEnum(&cursor)) {
        order.push_back(record->hero);
        cursors.push_back(cursor);
    }
    EXPECT_EQ((std::vector<uint32_t>{ A, D, C }), order);
    EXPECT_EQ((std::vector<uint32_t>{ 1, 2, 3 }), cursors);
    EXPECT_EQ(DLG_AGENT_COMMANDERS, cursor);
}

// Other players' heroes count for nothing; the sync removes quietly, gives newcomers the
// lowest free slots, and announces every hero whose window is remembered open.
TEST_F(HeroCommanderTest, SyncFollowsThePartyAndReopensRememberedWindows) {
    Join(A);
    Join(7, OTHER);
    Join(B);
    Join(C);
    GmHeroCommanderSync();
    EXPECT_EQ(nullptr, GmHeroCommanderFind(7));
    EXPECT_EQ(1u, Roster(B)) << "the other player's hero is not counted";
    EXPECT_TRUE(s_heard.empty());

    PrefSetWindowVisible(GmHeroCommanderWindowPref(2), true);
    Leave(A);
    Leave(B);
    Join(D);
    GmHeroCommanderSync();
    EXPECT_EQ(nullptr, GmHeroCommanderFind(A));
    EXPECT_EQ(nullptr, GmHeroCommanderFind(B));
    EXPECT_EQ(0u, Slot(D)) << "the lowest free slot";
    EXPECT_EQ(2u, Slot(C));
    EXPECT_EQ(0u, Roster(C));
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{ { GM_UI_MSG_HERO_COMMANDER_OPEN, C } }), s_heard)
        << "no notice for the removals; C's window is remembered open";
}

// An eighth hero of the player, or a hero the party does not list, gets no record and
// nothing asserts.
TEST_F(HeroCommanderTest, PartyDataPastTheSlotsIsLoggedNotAsserted) {
    for (uint32_t hero = 1; hero <= 8; ++hero)
        Join(hero);
    GmHeroCommanderSync();
    EXPECT_EQ(nullptr, GmHeroCommanderFind(8));
    EXPECT_EQ(6u, Slot(7));
    EXPECT_EQ(nullptr, GmHeroCommanderAddHero(8));
    EXPECT_EQ(nullptr, GmHeroCommanderAddHero(20)) << "not in the party";
    EXPECT_EQ(nullptr, GmHeroCommanderCreate(21)) << "every slot taken";
    Leave(3);
    GmHeroCommanderRemove(3);
    EXPECT_EQ(nullptr, GmHeroCommanderFind(3));
    EXPECT_EQ(3u, Roster(5)) << "renumbered from 4";
}

// Seeded: heroes of the player and of another joining and leaving the own party in any
// order (ids past the table, 0, repeats, more than seven), the records following by
// adds, removals and syncs. Nothing asserts, and after every step the records stay
// sorted, at most seven, each in a slot that holds its hero and no slot without one.
TEST_F(HeroCommanderTest, RandomPartyTrafficKeepsTheRecordsWhole) {
    const uint32_t seed = (uint32_t)::testing::UnitTest::GetInstance()->random_seed() * 2654435761u + 155;
    std::printf("fuzz seed %u\n", seed);
    std::mt19937 random(seed);
    auto check = [] (unsigned step) {
        const TArray<GmHeroCommander> & records = GmContextGet()->heroCommanders;
        const uint32_t * slots = GmContextGet()->heroCommanderSlot;
        ASSERT_LE(records.Count(), DLG_AGENT_COMMANDERS) << step;
        for (unsigned i = 0; i < records.Count(); ++i) {
            ASSERT_LT(records[i].slot, DLG_AGENT_COMMANDERS) << step;
            ASSERT_EQ(records[i].hero, slots[records[i].slot]) << step;
            if (i) {
                ASSERT_LT(records[i - 1].hero, records[i].hero) << step;
            }
        }
        unsigned taken = 0;
        for (uint32_t slot = 0; slot < DLG_AGENT_COMMANDERS; ++slot) {
            if (!slots[slot])
                continue;
            ++taken;
            const GmHeroCommander * record = GmHeroCommanderFind(slots[slot]);
            ASSERT_TRUE(record && record->slot == slot) << step;
        }
        ASSERT_EQ(records.Count(), taken) << step;
    };
    for (unsigned step = 0; step < 300; ++step) {
        const uint32_t hero = random() % 4 ? random() % 12 : random() % 48;
        const uint32_t owner = random() % 5 ? PLAYER : OTHER;
        switch (random() % 5) {
            case 0: case 1: {
                // Refused records (a hero past the table) are the client's to drop.
                unsigned count;
                const MsgDef * defs = CharMsgRecvDefs(&count);
                Deliver(defs, count, { 115, hero, 3, 0, 0, 900, 950, 0, 0 });
                Deliver(defs, count, { 114, hero, 40 + hero, 77, 1 });
                defs = PartyCliRecvDefs(&count);
                Deliver(defs, count, { 455, OWN_PARTY, owner, 40 + hero, hero, 0 });
                if (owner == PLAYER)
                    GmHeroCommanderAddHero(hero);
                break;
            }
            case 2: {
                unsigned count;
                const MsgDef * defs = PartyCliRecvDefs(&count);
                Deliver(defs, count, { 456, OWN_PARTY, owner, 40 + hero });
                if (owner == PLAYER)
                    GmHeroCommanderRemove(hero);
                break;
            }
            case 3:
                GmHeroCommanderSync();
                break;
            default:
                GmHeroCommanderCreate(hero);
                break;
        }
        ASSERT_NO_FATAL_FAILURE(check(step));
    }
}

} // namespace herocmdtest
