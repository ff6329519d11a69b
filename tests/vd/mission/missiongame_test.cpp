// What a game shows besides the map: feat lists, observable games, automated tournaments,
// the game's parties and its scores, each through the message layer on the test clock,
// with the interface messages they broadcast and the requests they send; hostile rows and
// a seeded fuzz of their receive procedures.
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_local.h"
#include "engine/text/text.h"
#include "support/fuzzseed.h"
#include "support/loglines.h"
#include "support/testclock.h"
#include "vd/char/charfeed.h"
#include "vd/const/constmission.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"
#include "vd/party/partycli.h"
#include "vd/party/partytest.h"

namespace {

typedef charfeed::Bytes Bytes;
typedef std::vector<std::string> Lines;

const uint32_t GAME_MAP    = 100;
const uint32_t UI_MSG_FIRST = 0x10000000;
const uint32_t MAP_TYPE_15 = 15;

// Wire bytes of a server message written by hand: the groups of 407 and 418 carry texts.
class CWire {
public:
    explicit CWire (uint32_t id) { U16(id); }
    CWire & U8 (uint32_t v)  { return Put(v, 1); }
    CWire & U16 (uint32_t v) { return Put(v, 2); }
    CWire & U32 (uint32_t v) { return Put(v, 4); }
    CWire & Str (const std::wstring & s) {
        U16((uint32_t)s.size());
        for (wchar_t c : s)
            U16(c);
        return *this;
    }
    const Bytes & Get () const { return m_bytes; }
private:
    CWire & Put (uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            m_bytes.push_back((uint8_t)(v >> 8 * i));
        return *this;
    }
    Bytes m_bytes;
};

// What the mission client sent: "id w1 w2 ...".
Lines s_gameSent;
// What the interface was told, one line each.
Lines s_gameHeard;
// The coded text of the last notice heard.
std::wstring s_noticeText;

void RecordGameSend (unsigned bytes, const void * msg) {
    const uint32_t * words = (const uint32_t *)msg;
    std::string line;
    for (unsigned i = 0; i < bytes / 4; ++i)
        line += (i ? " " : "") + std::to_string(words[i]);
    s_gameSent.push_back(line);
}

std::string Narrow (const wchar_t text[]) {
    return std::string(text, text + StrLen(text));
}

std::string Hex (uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "%x", v);
    return text;
}

uint32_t GameListener (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId < UI_MSG_FIRST)
        return FrameDefProc(hdr, data, result);          // the frame's own messages
    std::string line = Hex(hdr.msgId);
    switch (hdr.msgId) {
        case UI_MSG_FEAT_LIST: {
            const UiMsgFeatList & m = *(const UiMsgFeatList *)data;
            line += " " + std::to_string(m.feat) + " " + std::to_string(m.page);
            break;
        }
        case UI_MSG_TOURN_ROUND: {
            const UiMsgTournRound & m = *(const UiMsgTournRound *)data;
            line += " " + std::to_string(m.tournIndex) + " " + std::to_string(m.round);
            break;
        }
        case UI_MSG_TOURN_NOTICE: {
            const UiMsgTournNotice & m = *(const UiMsgTournNotice *)data;
            s_noticeText = m.text ? m.text : L"";
            line += std::string(m.text ? " text" : " none") + " " + std::to_string(m.kind) + " "
                + std::to_string(m.tournIndex) + " " + std::to_string(m.secondsLeft);
            break;
        }
        case UI_MSG_SCORE_SET: {
            const UiMsgScore & m = *(const UiMsgScore *)data;
            line += " " + std::to_string(m.index) + " " + std::to_string(m.values->flags) + " "
                + std::to_string(m.values->duration) + " " + Narrow(m.values->text1) + " "
                + std::to_string(m.values->value1) + " " + Narrow(m.values->text2) + " "
                + std::to_string(m.values->value2) + " " + std::to_string(m.values->value3) + " "
                + std::to_string(m.values->value4);
            break;
        }
        case UI_MSG_SCORE_REMOVED:
            line += " " + std::to_string(*(const uint32_t *)data);
            break;
        default:
            break;
    }
    s_gameHeard.push_back(line);
    return FrameDefProc(hdr, data, result);
}

//===========================================================================
// Messages
//===========================================================================
Bytes FeatEntry (uint32_t feat, uint32_t page, uint32_t index, const std::vector<std::wstring> & names = {}) {
    CWire w(407);
    w.U16(feat).U8(9).U8(page).U8(index).U32(1000 + index).Str(L"Entry " + std::to_wstring(index)).U8((uint32_t)names.size());
    for (const std::wstring & name : names)
        w.Str(name);
    return w.Get();
}

Bytes FeatEnd (uint32_t feat, uint32_t page) {
    return CWire(408).U16(feat).U8(page).Get();
}

struct ObserveTeam {
    uint32_t     flags, color;
    std::wstring name;
};

Bytes ObserveGame (uint32_t key, const std::vector<ObserveTeam> & teams) {
    CWire w(418);
    w.U32(key).U16(GAME_MAP).U16(42).U8(1).U8(2).U8(3).U8((uint32_t)teams.size());
    for (const ObserveTeam & t : teams)
        w.U8(t.flags).U8(t.color).U8(10).U8(11).U8(12).U8(13).U8(14).U16(0x1516).U8(17).Str(t.name);
    return w.Get();
}

Bytes Empty (uint32_t id) {
    return CWire(id).Get();
}

// A tournament: f5 is the server's now (the test clock's seconds), the event at + left.
struct Tourn {
    uint32_t index, type, period, left;
};

Bytes TournMsg (uint32_t id, const Tourn & t) {
    const uint32_t now = (uint32_t)TimeGetSeconds();
    // A server clock 500 s ahead of ours: the offset takes it away.
    const uint32_t serverNow = now + 500;
    CWire w(id);
    w.U32(t.index).U8(t.type).U32(5000 + t.index).U32(TEXT_ID_NONE).U32(serverNow).U32(1).U32(2)
        .U32(serverNow + t.left).U8(3).U8(4).U8(7).U8(2).U8(8).U16(6).U16(7).U16(8).U16(9).U16(10).U32(11).U8(13).U8(12)
        .U32(14).U8(t.period);
    return w.Get();
}

Bytes TournIndex (uint32_t id, uint32_t index) {
    return CWire(id).U32(index).Get();
}

Bytes TournEntry (uint32_t id, uint32_t index, uint32_t type, uint32_t state, const std::wstring & name = L"Band") {
    CWire w(id);
    w.U32(index).U16(type);
    if (id != 379)
        w.U8(state).Str(name);
    return w.Get();
}

Bytes Match (uint32_t g1) {
    return CWire(381).U16(g1).Str(L"Opponents").Str(L"OPP").U16(0xFFFF).U8(5).U8(6).U8(7).U8(8).U16(9).U16(10).U8(11)
        .U8(12).U8(13).U8(14).U16(15).U16(16).U32(17).U32(18).U32(19).U8(20).Get();
}

Bytes Round (uint32_t index, uint32_t round, uint32_t value) {
    return CWire(382).U32(index).U16(round).U8(value).Get();
}

Bytes Party (uint32_t partyId, uint32_t token, uint32_t flags, uint32_t color = 3, uint32_t territory = 1) {
    return CWire(434).U16(partyId).U32(token).U8(flags).U8(color).U8(territory).Str(L"Party " + std::to_wstring(partyId))
        .Get();
}

Bytes Account (uint32_t partyId, uint32_t rating) {
    return CWire(433).U16(partyId).U32(rating).U32(0x21).Str(L"Ysolde").Get();
}

Bytes Guild (uint32_t partyId, uint32_t rating) {
    return CWire(435).U16(partyId).U8(1).U8(2).U8(3).U8(4).U8(5).U16(0x606).U8(7).U32(rating).U32(0x42)
        .Str(L"Guild Name Of Thirty-One Chars!").Str(L"TAGSX").Get();
}

Bytes ScoreSet (uint32_t index, uint32_t flags, uint32_t duration) {
    return CWire(427).U8(index).U8(flags).U32(duration).Str(L"Kills").U32(1).Str(L"Deaths").U32(2).U8(3).U8(4).Get();
}

Bytes ScoreMsg (uint32_t id, uint32_t index, uint32_t value = 0) {
    CWire w(id);
    w.U8(index);
    if (id != 428)
        w.U32(value);
    return w.Get();
}

//===========================================================================
// The fixture: a clock of its own (and so a context of its own), a game map of type 15
//===========================================================================
class MissionGameTest : public ::testing::Test {
protected:
    void SetUp () override {
        m_clock.reset(new CTestClock(100000));
        missiontest::RegisterGameRows();
        m_feed.reset(new charfeed::CFeed());
        ConstMissionClientData row = {};
        row.mapType = MAP_TYPE_15;
        ConstMissionStandIn(GAME_MAP, row);
        PartyCliReset();
        MissionCliContext & c = missiontest::Context();
        c.mapId = GAME_MAP;
        c.map = MISSION_CLI_MAP_GAME;
        MissionCliSetSendTrace(RecordGameSend);
        s_gameSent.clear();
        s_gameHeard.clear();
        FrameRootCreate();
        m_listener = FrameCreate(0, 0, 0, GameListener, nullptr, nullptr);
        for (uint32_t msgId : { UI_MSG_FEAT_LIST, UI_MSG_OBSERVE_GAMES, UI_MSG_OBSERVE_ENDED, PARTY_UI_MSG_BATTLES,
                 UI_MSG_TOURN_TABLE,
                 UI_MSG_TOURN_ROUND, UI_MSG_TOURN_NOTICE, UI_MSG_SCORE_SET, UI_MSG_SCORE_REMOVED })
            FrameSubscribeMsg(m_listener, msgId);
    }
    void TearDown () override {
        FrameDestroy(m_listener);
        FrameRootDestroy();
        MissionCliSetSendTrace(nullptr);
        CinematicReset();
        MissionCliContextReset();
        ConstMissionStandInReset();
        PartyCliReset();
        m_feed.reset();
        missiontest::UnregisterGameRows();
        m_clock.reset();
    }

    void Feed (const Bytes & bytes) {
        EXPECT_EQ(1, m_feed->Feed(bytes)) << "message " << (bytes[0] | bytes[1] << 8);
    }
    void Feed (const std::vector<Bytes> & messages) {
        for (const Bytes & bytes : messages)
            Feed(bytes);
    }
    // What was heard and sent since the last call.
    Lines Heard () {
        Lines heard;
        heard.swap(s_gameHeard);
        return heard;
    }
    Lines Sent () {
        Lines sent;
        sent.swap(s_gameSent);
        return sent;
    }
    void Advance (unsigned ms) {
        m_clock->Advance(ms);
    }

    std::unique_ptr<CTestClock>      m_clock;
    std::unique_ptr<charfeed::CFeed> m_feed;
    FrameId                          m_listener = 0;
};

//===========================================================================
// Feat lists
//===========================================================================
TEST_F(MissionGameTest, FeatListsKeepTheirEntriesByIndexAndAreFreshForAMinute) {
    Feed({ FeatEntry(700, 2, 0, { L"Ysolde", L"Bran" }), FeatEntry(700, 2, 5) });
    const MissionCliFeatEntry * first = MissionCliFeatGetEntry(700, 2, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(700u, first->feat);
    EXPECT_EQ(9u, first->smallValue);
    EXPECT_EQ(2u, first->page);
    EXPECT_EQ(1000u, first->value);
    EXPECT_STREQ(L"Entry 0", first->text);
    ASSERT_EQ(2u, first->nameCount);
    EXPECT_STREQ(L"Ysolde", first->names[0]);
    EXPECT_STREQ(L"Bran", first->names[1]);
    EXPECT_EQ(nullptr, first->names[2]);
    for (uint32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(nullptr, MissionCliFeatGetEntry(700, 2, i)) << i;
    EXPECT_TRUE(MissionCliFeatGetEntry(700, 2, 5));
    EXPECT_EQ(nullptr, MissionCliFeatGetEntry(700, 2, 6));
    EXPECT_EQ(nullptr, MissionCliFeatGetEntry(700, 3, 0));
    EXPECT_TRUE(Heard().empty()) << "nothing before the end";

    // Before the end the list is not fresh: a request asks the server.
    MissionCliFeatRequest(700, 2);
    EXPECT_EQ(Lines({ "147 700 2" }), Sent());
    Feed(FeatEnd(700, 2));
    EXPECT_EQ(Lines({ "10000084 700 2" }), Heard());

    // Within a minute the table answers; from a minute on the server does.
    const struct {
        unsigned advanceMs;
        bool     asksServer;
    } requests[] = { { 0, false }, { 59999, false }, { 1, true } };
    for (const auto & r : requests) {
        Advance(r.advanceMs);
        MissionCliFeatRequest(700, 2);
        EXPECT_EQ(r.asksServer ? Lines({ "147 700 2" }) : Lines(), Sent()) << r.advanceMs;
        EXPECT_EQ(r.asksServer ? Lines() : Lines({ "10000084 700 2" }), Heard()) << r.advanceMs;
    }
    // An end for a list never begun does nothing.
    Feed(FeatEnd(1, 1));
    EXPECT_TRUE(Heard().empty());
}

TEST_F(MissionGameTest, AFeatListIsReplacedByTheNextTransmissionAndEmptiedByADoubleEnd) {
    Feed({ FeatEntry(5, 0, 0), FeatEntry(5, 0, 3), FeatEnd(5, 0) });
    EXPECT_EQ(Lines({ "10000084 5 0" }), Heard());
    // A new entry after the end starts the list over: index 3 is gone.
    Feed(FeatEntry(5, 0, 1));
    EXPECT_EQ(nullptr, MissionCliFeatGetEntry(5, 0, 0));
    EXPECT_EQ(nullptr, MissionCliFeatGetEntry(5, 0, 3));
    EXPECT_TRUE(MissionCliFeatGetEntry(5, 0, 1));
    // The same index twice: the later entry holds it.
    Feed(CWire(407).U16(5).U8(1).U8(0).U8(1).U32(77).Str(L"Later").U8(0).Get());
    EXPECT_STREQ(L"Later", MissionCliFeatGetEntry(5, 0, 1)->text);
    Feed({ FeatEnd(5, 0), FeatEnd(5, 0) });
    EXPECT_EQ(nullptr, MissionCliFeatGetEntry(5, 0, 1));
    EXPECT_EQ(Lines({ "10000084 5 0", "10000084 5 0" }), Heard());
}

//===========================================================================
// Observable games
//===========================================================================
TEST_F(MissionGameTest, ObservableGamesAreSwappedInAtTheEndAndRefreshedEveryFifteenSeconds) {
    const struct {
        unsigned advanceMs;
        bool     asksServer;
    } refreshes[] = { { 0, true }, { 10000, false }, { 4999, false }, { 1, true }, { 14999, false } };
    for (const auto & r : refreshes) {
        Advance(r.advanceMs);
        MissionCliObserveRefresh();
        EXPECT_EQ(r.asksServer ? Lines({ "150" }) : Lines(), Sent()) << r.advanceMs;
        EXPECT_EQ(r.asksServer ? Lines() : Lines({ "1000010d" }), Heard()) << r.advanceMs;
    }

    Feed({ ObserveGame(0xA1, { { 0x3, 4, L"Red Lions" }, { 0x0, 5, L"Blue" } }), ObserveGame(0xB2, { { 0x1, 6, L"Alone" } }) });
    EXPECT_EQ(0u, MissionCliObserveGetCount()) << "pending until the end";
    EXPECT_TRUE(Heard().empty());
    Feed(Empty(419));
    EXPECT_EQ(Lines({ "1000010d" }), Heard());
    ASSERT_EQ(2u, MissionCliObserveGetCount());
    const MissionCliObserveInfo * a = MissionCliObserveGetGame(0);
    ASSERT_TRUE(a);
    EXPECT_EQ(0xA1u, a->gameKey);
    EXPECT_EQ(GAME_MAP, a->mapId);
    EXPECT_EQ(42u, a->minutes);
    EXPECT_EQ(3u, a->value3);
    ASSERT_EQ(2u, a->teamCount);
    EXPECT_EQ(4u, a->teams[0].teamColorId);
    EXPECT_EQ(1u, a->teams[0].flag);
    EXPECT_EQ(1u, a->teams[0].guildBlockValid);
    const uint32_t block[7] = { 10, 11, 12, 13, 14, 0x1516, 17 };
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(block[i], a->teams[0].guildBlock[i]) << i;
    EXPECT_STREQ(L"Red Lions", a->teams[0].name);
    EXPECT_STREQ(L"Blue", a->teams[1].name);
    EXPECT_EQ(0u, a->teams[1].guildBlockValid);
    // One team: the second is all zero.
    const MissionCliObserveInfo * b = MissionCliObserveFindGame(0xB2);
    ASSERT_TRUE(b);
    EXPECT_EQ(b, MissionCliObserveGetGame(1));
    EXPECT_EQ(1u, b->teamCount);
    const MissionCliObserveTeam zero = {};
    EXPECT_EQ(0, memcmp(&zero, &b->teams[1], sizeof(zero)));
    EXPECT_EQ(nullptr, MissionCliObserveGetGame(2));

    EXPECT_TRUE(MissionCliObserveGame(0xB2));
    EXPECT_EQ(Lines({ "148 178" }), Sent());
    // The server's text after the request refuses it: the request ends, once.
    Feed(CWire(417).Str(L"No").Get());
    Feed(CWire(417).Str(L"No").Get());
    EXPECT_EQ(Lines({ "1000010b" }), Heard());

    // So does a list instead of a move, but not the list still asked for before the
    // request (the second 150 above), which the server answers first; an end with nothing
    // before it empties the table; the interface's old key is refused.
    EXPECT_TRUE(MissionCliObserveGame(0xB2));
    Sent();
    Feed(Empty(419));
    EXPECT_EQ(Lines({ "1000010d" }), Heard()) << "the earlier list's answer";
    Feed(Empty(419));
    EXPECT_EQ(Lines({ "1000010d", "1000010b" }), Heard());
    EXPECT_EQ(0u, MissionCliObserveGetCount());
    EXPECT_EQ(nullptr, MissionCliObserveFindGame(0xA1));
    EXPECT_FALSE(MissionCliObserveGame(0xB2));
    EXPECT_TRUE(Sent().empty());
}

//===========================================================================
// Tournaments
//===========================================================================
TEST_F(MissionGameTest, ABatchIsReadOldUntilItsEnd) {
    Feed(TournMsg(374, { 3, 2, 0, 100 }));
    EXPECT_EQ(Lines({ "1000015b" }), Heard()) << "outside a batch the shown table changed";
    Feed({ Empty(372), TournMsg(374, { 7, 2, 0, 100 }), TournMsg(374, { 9, 2, 0, 100 }) });
    EXPECT_TRUE(Heard().empty()) << "inside a batch nothing is shown";
    EXPECT_TRUE(MissionCliTournGet(3));
    EXPECT_EQ(nullptr, MissionCliTournGet(7));
    EXPECT_EQ(1u, MissionCliTournGetCount());
    Feed(Empty(373));
    EXPECT_EQ(Lines({ "10000114", "1000015b" }), Heard());
    EXPECT_EQ(nullptr, MissionCliTournGet(3));
    EXPECT_EQ(2u, MissionCliTournGetCount());
    uint32_t it = 0;
    std::vector<uint32_t> seen;
    while (const MissionCliTourn * t = MissionCliTournEnum(&it))
        seen.push_back(t->index);
    EXPECT_EQ(std::vector<uint32_t>({ 7, 9 }), seen);

    // A second 374 at an index replaces without counting; 377 replaces; 375 removes.
    Feed(TournMsg(374, { 7, 2, 3, 100 }));
    EXPECT_EQ(2u, MissionCliTournGetCount());
    EXPECT_EQ(3u, MissionCliTournGet(7)->period);
    Feed(TournMsg(377, { 7, 2, 1, 100 }));
    EXPECT_EQ(2u, MissionCliTournGetCount());
    EXPECT_EQ(1u, MissionCliTournGet(7)->period);
    Feed(TournIndex(375, 9));
    EXPECT_EQ(1u, MissionCliTournGetCount());
    EXPECT_EQ(nullptr, MissionCliTournGet(9));
    EXPECT_EQ(Lines({ "1000015b", "1000015b", "1000015b" }), Heard());

    const MissionCliTourn * t = MissionCliTournGet(7);
    EXPECT_EQ(5007u, t->nameTextId);
    EXPECT_EQ(7u, t->firstNumber);
    EXPECT_EQ(2u, t->value5);
    EXPECT_EQ(8u, t->secondNumber);
    EXPECT_EQ(12u, t->value12);
    EXPECT_EQ(13u, t->value13);
    EXPECT_EQ((uint32_t)-500, t->clockOffset);
}

// What the server gets wrong is logged and dropped: the tables stay as they were and the
// interface hears nothing.
TEST_F(MissionGameTest, HostileTournamentRowsAreDropped) {
    Feed(TournMsg(374, { 3, 2, 0, 100 }));
    Feed(Round(3, 1, 4));
    Heard();
    const struct {
        const char *       what;
        std::vector<Bytes> messages;
    } cases[] = {
        { "an end outside a batch", { Empty(373) } },
        { "a remove of a missing tournament", { TournIndex(375, 4) } },
        { "a round clear of a missing tournament", { TournIndex(376, 4000) } },
        { "a replace of a missing tournament", { TournMsg(377, { 5, 2, 0, 1 }) } },
        { "an index past the bound", { TournMsg(374, { MISSION_TOURN_INDEX_MAX, 2, 0, 1 }) } },
        { "a huge index", { TournMsg(374, { 0xFFFFFFF0, 2, 0, 1 }) } },
        { "a round past the bound", { Match(1), Round(3, MISSION_TOURN_ROUND_MAX, 1) } },
        { "a round of a missing tournament", { Match(1), Round(8, 1, 1) } },
        { "a remove of an entry that is not there", { TournEntry(379, 3, 0, 0) } },
        { "a change of an entry that is not there", { TournEntry(380, 3, 1, 1) } },
    };
    for (const auto & c : cases) {
        Feed(c.messages);
        EXPECT_TRUE(Heard().empty()) << c.what;
        EXPECT_EQ(1u, MissionCliTournGetCount()) << c.what;
        EXPECT_TRUE(MissionCliTournGet(3)) << c.what;
        EXPECT_EQ(0u, MissionCliTournGetMatchCount(3, 1)) << c.what;
    }
    // A begin inside a batch is dropped: one end closes the batch.
    Feed({ Empty(372), Empty(372), TournMsg(374, { 5, 2, 0, 1 }), Empty(373) });
    EXPECT_EQ(1u, MissionCliTournGetCount());
    EXPECT_TRUE(MissionCliTournGet(5));
    // The pending matches of the dropped rounds went with them.
    Feed(Round(5, 2, 1));
    EXPECT_EQ(0u, MissionCliTournGetMatchCount(5, 2));
}

TEST_F(MissionGameTest, RoundsTakeThePendingMatchesAndAreAskedForAtMostEveryTwoSeconds) {
    Feed({ TournMsg(374, { 3, 2, 0, 100 }), Match(21), Match(22), Round(3, 4, 9) });
    EXPECT_EQ("1000015c 3 4", Heard().back());
    ASSERT_EQ(2u, MissionCliTournGetMatchCount(3, 4));
    const MissionCliTournMatch * m = MissionCliTournGetMatch(3, 4, 1);
    ASSERT_TRUE(m);
    EXPECT_EQ(22u, m->g1);
    EXPECT_EQ(2u, m->sequence);
    EXPECT_EQ(1u, MissionCliTournGetMatch(3, 4, 0)->sequence);
    EXPECT_STREQ(L"Opponents", m->name);
    EXPECT_STREQ(L"OPP", m->tag);
    EXPECT_EQ(0xFFFFFFFFu, m->g4);
    EXPECT_EQ(9u, m->g9);
    EXPECT_EQ(10u, m->g10);
    EXPECT_EQ(20u, m->g20);
    EXPECT_EQ(nullptr, MissionCliTournGetMatch(3, 4, 2));
    EXPECT_EQ(nullptr, MissionCliTournGetMatch(3, 5, 0));
    EXPECT_EQ(nullptr, MissionCliTournGetMatch(4, 4, 0));

    // Requests relative to the round's last update (value 9 kept up to 60 s).
    const struct {
        unsigned advanceMs;
        uint32_t round;
        uint32_t returned;
        const char * sent;
    } requests[] = {
        { 1000, 4, 1000, nullptr },             // suppressed: 1 s since the update
        { 1000, 4, 0, "157 3 4 9" },            // 2 s: asked, with the value
        { 1999, 4, 1999, nullptr },             // the request counts as an update
        { 58001, 4, 0, "157 3 4 9" },           // 60 s since the last request: the value still
        { 90000, 4, 0, "157 3 4 0" },           // 90 s: the value is old
        { 0, 6, 0, "157 3 6 0" },               // a round never received
        { 1999, 6, 1999, nullptr },             // nor answered: not asked again within 2 s
        { 1, 6, 0, "157 3 6 0" },
    };
    for (const auto & r : requests) {
        Advance(r.advanceMs);
        EXPECT_EQ(r.returned, MissionCliTournRequestRound(3, r.round)) << r.advanceMs;
        EXPECT_EQ(r.sent ? Lines({ r.sent }) : Lines(), Sent()) << r.advanceMs;
    }
    // A tournament not shown is not asked about, nor a round whose answer would be dropped.
    EXPECT_EQ(0u, MissionCliTournRequestRound(4, 1));
    EXPECT_TRUE(Sent().empty());
    {
        CLogLines log;
        EXPECT_EQ(0u, MissionCliTournRequestRound(3, MISSION_TOURN_ROUND_MAX));
        EXPECT_TRUE(Sent().empty());
        EXPECT_TRUE(log.Saw(L"not asked"));
    }
    // Clearing the rounds frees the matches.
    Feed(TournIndex(376, 3));
    EXPECT_EQ(0u, MissionCliTournGetMatchCount(3, 4));
}

TEST_F(MissionGameTest, EntriesMatchByIndexAndTypeZeroMatchesAny) {
    Feed({ TournEntry(378, 3, 2, 1), TournEntry(378, 3, 5, 4), TournEntry(378, 8, 7, 1) });
    EXPECT_EQ(Lines({ "10000114", "10000114", "10000114" }), Heard());
    EXPECT_EQ(2u, MissionCliTournGetEntryType(3));
    EXPECT_EQ(0u, MissionCliTournGetEntryType(4));
    Feed(TournEntry(379, 3, 5, 0));                 // the first of index 3 with type 5
    EXPECT_EQ(2u, MissionCliTournGetEntryType(3));
    Feed(TournEntry(379, 3, 9, 0));                 // no type 9: nothing
    EXPECT_EQ(Lines({ "10000114" }), Heard());
    Feed(TournEntry(380, 3, 6, 1));
    EXPECT_EQ(6u, MissionCliTournGetEntryType(3));
    Feed(TournEntry(379, 3, 0, 0));                 // any type
    EXPECT_EQ(0u, MissionCliTournGetEntryType(3));
    EXPECT_EQ(7u, MissionCliTournGetEntryType(8));
    EXPECT_EQ(Lines({ "10000114", "10000114" }), Heard());
    // A batch's begin frees the entries.
    Feed(Empty(372));
    EXPECT_EQ(0u, MissionCliTournGetEntryType(8));
}

TEST_F(MissionGameTest, TheNoticeShowsTheNearestEventThatConcernsThePlayer) {
    // Entries first: the notice needs a tournament table to look at.
    Feed({ TournEntry(378, 1, 1, 4), TournEntry(378, 2, 1, 4), TournEntry(378, 3, 1, 1), TournEntry(378, 4, 1, 5) });
    Heard();
    const struct {
        const char * what;
        Tourn        tourn;
        const char * notice;                        // the last notice heard after it, or none
    } steps[] = {
        { "period 1, an hour off", { 1, 2, 1, 3600 }, "1000013b text 4 1 3600" },
        { "period 0 is never a notice", { 2, 2, 0, 60 }, "1000013b text 4 1 3600" },
        { "period 3, nearer", { 2, 2, 3, 60 }, "1000013b text 4 2 60" },
        { "a state without a notice (5)", { 4, 2, 1, 10 }, "1000013b text 4 2 60" },
        { "period 2 with entry state 1", { 3, 2, 2, 30 }, "1000013b text 4 3 30" },
        { "type 1 belongs to map type 4", { 3, 1, 2, 20 }, "1000013b text 4 2 60" },
        { "a passed event wins with 0 left", { 1, 3, 1, 0 }, "1000013b text 4 1 0" },
    };
    for (const auto & s : steps) {
        Feed(TournMsg(s.tourn.index == 3 && s.tourn.type == 1 ? 377 : 374, s.tourn));
        Lines heard = Heard();
        std::string last;
        for (const std::string & line : heard)
            if (line.compare(0, 8, "1000013b") == 0)
                last = line;
        EXPECT_EQ(s.notice, last) << s.what;
    }
    // Period 2 of an entry past state 1: the party's state picks the text and kind.
    Feed({ TournIndex(375, 1), TournIndex(375, 2), TournIndex(375, 3) });
    Heard();
    Feed(TournEntry(378, 6, 1, 7));
    Heard();
    const struct {
        bool     state3, locked, leader;
        uint32_t kind;
    } parties[] = {
        { false, true, true, 5 }, { true, false, true, 4 }, { true, true, false, 4 }, { true, true, true, 6 },
    };
    for (const auto & p : parties) {
        partytest::SetServerState(p.state3, p.locked, p.leader);
        MissionCliTournUpdateNotice();
        Feed(TournMsg(374, { 6, 2, 2, 50 }));
        EXPECT_EQ("1000013b text " + std::to_string(p.kind) + " 6 50", Heard().back());
    }

    // On a map of another type nothing is computed: the notice stays.
    ConstMissionStandInSetType(GAME_MAP, 5);
    Feed(TournEntry(379, 6, 0, 0));
    EXPECT_EQ(Lines({ "10000114" }), Heard());
    // Back on a tournament map the notice is withdrawn once: nothing concerns the player.
    ConstMissionStandInSetType(GAME_MAP, 4);
    MissionCliTournUpdateNotice();
    MissionCliTournUpdateNotice();
    EXPECT_EQ(Lines({ "1000013b none 0 0 0" }), Heard());
}

// The notice's text by period: the tournament's name text, its format's name (kind from
// f12, the round numbers f11 and f13) and, for the party's texts, the entry's name.
TEST_F(MissionGameTest, TheNoticeTextNamesTheTournamentItsFormatAndTheEntry) {
    Feed(TournEntry(378, 6, 1, 7, L"Ysolde's Band"));
    const std::wstring format = ConstTournamentFormatName({ 2, 7, 8 });
    const std::wstring name = TextFromId(5006);
    const struct {
        uint32_t period;
        bool     state3;
        uint32_t textId;
        bool     party;                     // the party texts' parameters
    } cases[] = {
        { 1, false, 59884, false },
        { 3, false, 59901, false },
        { 2, true, 59885, true },
        { 2, false, 61782, true },
    };
    for (const auto & c : cases) {
        partytest::SetServerState(c.state3, false, false);
        s_noticeText.clear();
        Feed(TournMsg(374, { 6, 2, c.period, 50 }));
        std::wstring expected;
        if (c.period == 1)
            expected = TextEncode(c.textId, TEXT_PARAM_CODED_FIRST, name.c_str(), 0);
        else if (!c.party)
            expected = TextEncode(c.textId, TEXT_PARAM_CODED_FIRST, name.c_str(), TEXT_PARAM_CODED_FIRST + 2,
                format.c_str(), TEXT_PARAM_NUM_FIRST, 7, TEXT_PARAM_NUM_FIRST + 1, 8, 0);
        else
            expected = TextEncode(c.textId, TEXT_PARAM_NUM_FIRST, 7, TEXT_PARAM_NUM_FIRST + 1, 8, TEXT_PARAM_CODED_FIRST,
                name.c_str(), TEXT_PARAM_STR_FIRST + 1, L"Ysolde's Band", TEXT_PARAM_CODED_FIRST + 2, format.c_str(), 0);
        EXPECT_EQ(expected, s_noticeText) << "period " << c.period << " text " << c.textId;
    }
}

//===========================================================================
// Game parties
//===========================================================================
TEST_F(MissionGameTest, PartiesByIdAndByTeamToken) {
    Feed({ Party(4, 0x77, TEAM_PARTY_FLAG_ACCOUNT | TEAM_PARTY_FLAG_GUILD), Party(9, 0x77, 0, 5, 2),
        Party(2, 0x88, TEAM_PARTY_FLAG_GUILD | TEAM_PARTY_FLAG_GUILD_INFO) });
    EXPECT_EQ(3u, MissionCliGameGetPartyCount());
    // Two parties share a token: both in the token's chain, then none.
    EXPECT_EQ(4u, MissionCliGameFindParty(0x77, 0));
    EXPECT_EQ(9u, MissionCliGameFindParty(0x77, 1));
    EXPECT_EQ(0u, MissionCliGameFindParty(0x77, 2));
    EXPECT_EQ(2u, MissionCliGameFindParty(0x88, 0));
    EXPECT_TRUE(MissionCliValidateTeam(0x88));
    EXPECT_FALSE(MissionCliValidateTeam(0x99));
    TArray<uint32_t> tokens;
    MissionCliGameEnumParties(&tokens);
    ASSERT_EQ(3u, tokens.Count());
    EXPECT_EQ(0x77u, tokens[0]);
    EXPECT_EQ(0x77u, tokens[1]);
    EXPECT_EQ(0x88u, tokens[2]);

    EXPECT_EQ(5u, MissionCliGameGetPartyColor(9));
    EXPECT_EQ(2u, MissionCliGameGetPartyTerritory(9));
    EXPECT_EQ(7u, MissionCliGameGetPartyTerritory(5));
    EXPECT_EQ(7u, MissionCliGameGetPartyTerritory(70000));
    EXPECT_EQ(0u, MissionCliGameGetPartyColor(5));

    // Ratings before the records came are 0; a party of both kinds reports the account's.
    EXPECT_EQ(0u, MissionCliGameGetPartyRating(4));
    EXPECT_EQ(0u, MissionCliGameGetPartyRating(2));
    EXPECT_EQ(nullptr, MissionCliGameGetPartyGuildInfo(2));
    Feed({ Account(4, 1500), Guild(4, 1700), Guild(2, 1800) });
    EXPECT_EQ(1500u, MissionCliGameGetPartyRating(4));
    EXPECT_EQ(0x21u, MissionCliGameGetPartyFlags(4));
    EXPECT_EQ(1800u, MissionCliGameGetPartyRating(2));
    EXPECT_EQ(0x42u, MissionCliGameGetPartyFlags(2));
    EXPECT_EQ(0u, MissionCliGameGetPartyRating(9));
    EXPECT_EQ(nullptr, MissionCliGameGetPartyGuildInfo(4)) << "no flag 4";
    const GuildCape * cape = MissionCliGameGetPartyGuildInfo(2);
    ASSERT_TRUE(cape);
    const uint32_t block[7] = { 1, 2, 3, 4, 5, 0x606, 7 };
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(block[i], cape->words[i]) << i;
    // The name and the tag (cut to 4) follow the block.
    const wchar_t * name = (const wchar_t *)(cape + 1);
    EXPECT_STREQ(L"Guild Name Of Thirty-One Chars!", name);
    EXPECT_STREQ(L"TAGS", name + 32);

    // Names as coded texts.
    EXPECT_STREQ(TextEncode(8, TEXT_PARAM_STR_FIRST, L"Ysolde", 0), MissionCliGameGetPartyName(4));
    EXPECT_STREQ(TextEncode(2654, TEXT_PARAM_STR_FIRST, L"Guild Name Of Thirty-One Chars!", TEXT_PARAM_STR_FIRST + 1,
        L"TAGS", 0), MissionCliGameGetPartyName(2));
    EXPECT_STREQ(TextEncode(2656, TEXT_PARAM_STR_FIRST, L"Party 9", 0), MissionCliGameGetPartyName(9));
    EXPECT_STREQ(TextFromId(3), MissionCliGameGetPartyName(1));

    // Off a game map the party queries find no party; the team check still answers.
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    EXPECT_EQ(0u, MissionCliGameFindParty(0x77, 0));
    EXPECT_EQ(0u, MissionCliGameGetPartyColor(9));
    EXPECT_EQ(0u, MissionCliGameGetPartyRating(4));
    EXPECT_TRUE(MissionCliValidateTeam(0x77));
    // The connection's end empties the table.
    MissionCliContextReset();
    EXPECT_EQ(0u, MissionCliGameGetPartyCount());
    EXPECT_FALSE(MissionCliValidateTeam(0x77));
}

TEST_F(MissionGameTest, HostilePartyRowsAreDropped) {
    Feed({ Party(4, 0x77, TEAM_PARTY_FLAG_ACCOUNT, 3), Party(2, 0x88, TEAM_PARTY_FLAG_GUILD), Account(4, 10), Guild(2, 20) });
    const struct {
        const char * what;
        Bytes        message;
    } cases[] = {
        { "a second description of a party", Party(4, 0x99, TEAM_PARTY_FLAG_GUILD, 9) },
        { "an account record of a missing party", Account(5, 99) },
        { "an account record of a guild's party", Account(2, 99) },
        { "a guild record of a missing party", Guild(65535, 99) },
        { "a guild record of an account's party", Guild(4, 99) },
    };
    for (const auto & c : cases) {
        Feed(c.message);
        EXPECT_EQ(2u, MissionCliGameGetPartyCount()) << c.what;
        EXPECT_EQ(3u, MissionCliGameGetPartyColor(4)) << c.what;
        EXPECT_EQ(10u, MissionCliGameGetPartyRating(4)) << c.what;
        EXPECT_EQ(20u, MissionCliGameGetPartyRating(2)) << c.what;
        EXPECT_FALSE(MissionCliValidateTeam(0x99)) << c.what;
        EXPECT_EQ(0u, MissionCliGameGetPartyRating(5)) << c.what;
    }
}

//===========================================================================
// Scores
//===========================================================================
TEST_F(MissionGameTest, ScoreClocksRunStopAndRestart) {
    Feed({ ScoreSet(0, 0x2, 0), ScoreSet(3, 0x2, 10000), ScoreSet(1, 0x1, 500) });
    EXPECT_EQ(Lines({ "100000af 0 2 0 Kills 1 Deaths 2 3 4", "100000af 3 2 10000 Kills 1 Deaths 2 3 4",
                  "100000af 1 1 500 Kills 1 Deaths 2 3 4" }), Heard());
    EXPECT_EQ(0u, MissionCliScoreGetTime(1)) << "no clock";
    EXPECT_EQ(0u, MissionCliScoreGetTime(2)) << "no entry";
    const struct {
        Bytes    message;                   // empty: none
        unsigned advanceMs;
        uint32_t up, down;                  // entries 0 (counts up) and 3 (10 s down)
    } steps[] = {
        { Bytes(), 0, 0, 10000 },
        { Bytes(), 4000, 4000, 6000 },
        { ScoreMsg(430, 0, 5000), 0, 5000, 6000 },      // stopped at 5,000
        { Bytes(), 3000, 5000, 3000 },                  // ... stays there
        { ScoreMsg(430, 0, 1), 0, 5000, 3000 },         // a stop of a stopped clock: nothing
        { ScoreMsg(429, 0, 0), 1000, 6000, 2000 },      // runs again from 5,000
        { ScoreMsg(429, 0, 0), 0, 6000, 2000 },         // a start of a running clock: nothing
        { ScoreMsg(430, 3, 9000), 5000, 11000, 1000 },
        { ScoreMsg(429, 3, 0), 2000, 13000, 0 },        // past its duration: 0
        { ScoreMsg(429, 9, 0), 0, 13000, 0 },           // unknown indexes are ignored
    };
    unsigned step = 0;
    for (const auto & s : steps) {
        if (!s.message.empty())
            Feed(s.message);
        Advance(s.advanceMs);
        EXPECT_EQ(s.up, MissionCliScoreGetTime(0)) << "step " << step;
        EXPECT_EQ(s.down, MissionCliScoreGetTime(3)) << "step " << step;
        ++step;
    }
    // A set replaces the entry; a removal broadcasts even for no entry.
    Feed({ ScoreSet(0, 0, 0), ScoreMsg(428, 3), ScoreMsg(428, 200) });
    EXPECT_EQ(0u, MissionCliScoreGetTime(0));
    EXPECT_EQ(0u, MissionCliScoreGetTime(3));
    EXPECT_EQ(Lines({ "100000af 0 0 0 Kills 1 Deaths 2 3 4", "100000b0 3", "100000b0 200" }), Heard());
}

//===========================================================================
// Fuzz
//===========================================================================
// Random and broken messages of these rows, with the queries in between: whatever
// arrives is taken or dropped, never asserted, and the tables stay consistent.
TEST_F(MissionGameTest, SeededFuzzOfTheseReceiveProcedures) {
    const unsigned seed = FuzzSeed();
    printf("VD_FUZZ_SEED=%u\n", seed);
    fflush(stdout);
    std::mt19937 rng(seed);
    const uint32_t ids[] = { 372, 373, 374, 375, 376, 377, 378, 379, 380, 381, 382, 407, 408, 418, 419, 427, 428, 429,
        430, 433, 434, 435 };
    partytest::SetServerState(true, false, false);
    for (unsigned round = 0; round < 3000; ++round) {
        const uint32_t id = ids[rng() % ARRSIZE(ids)];
        Bytes bytes;
        // Small indexes now and then, so that messages meet each other's records.
        if (rng() % 2) {
            switch (id) {
                case 374: case 377: bytes = TournMsg(id, { rng() % 8, rng() % 3, rng() % 5, rng() % 100 }); break;
                case 375: case 376: bytes = TournIndex(id, rng() % 8); break;
                case 378: case 379: case 380: bytes = TournEntry(id, rng() % 8, rng() % 3, rng() % 13); break;
                case 382: bytes = Round(rng() % 8, rng() % 300, rng() % 256); break;
                case 407: bytes = FeatEntry(rng() % 3, rng() % 2, rng() % 256, { L"a", L"b" }); break;
                case 408: bytes = FeatEnd(rng() % 3, rng() % 2); break;
                case 433: bytes = Account(rng() % 8, rng()); break;
                case 434: bytes = Party(rng() % 8, rng() % 4, rng() % 8); break;
                case 435: bytes = Guild(rng() % 8, rng()); break;
                case 427: bytes = ScoreSet(rng() % 8, rng() % 16, rng() % 3 * 1000); break;
                case 429: case 430: bytes = ScoreMsg(id, rng() % 8, rng() % 5000); break;
                default: break;
            }
        }
        if (bytes.empty()) {
            bytes = charfeed::RandomMessage(rng, id);
            if (bytes.size() >= 2) {
                bytes[0] = (uint8_t)id;
                bytes[1] = (uint8_t)(id >> 8);
            }
            m_feed.reset(new charfeed::CFeed());
        }
        m_feed->Feed(bytes);
        Advance(rng() % 3000);
        MissionCliFeatRequest(rng() % 3, rng() % 2);
        MissionCliObserveRefresh();
        MissionCliTournRequestRound(rng() % 8, rng() % 300);
        MissionCliScoreGetTime(rng() % 8);
        MissionCliGameGetPartyName(rng() % 8);
        MissionCliGameGetPartyRating(rng() % 8);
        MissionCliGameFindParty(rng() % 4, rng() % 3);
        if (round % 50 == 0)
            TextRecycleBuffers();
        // The live count is the table's non-empty slots.
        uint32_t it = 0, live = 0;
        while (MissionCliTournEnum(&it))
            ++live;
        ASSERT_EQ(live, MissionCliTournGetCount()) << "round " << round;
        s_gameSent.clear();
        s_gameHeard.clear();
    }
}

} // namespace
