// Watching games against the realm's game server (tests/realm/servers/missiongames.py):
// the selection window asks for the observable games (150) when it opens and every 15 s,
// lists the realm's two games, and its observe request (148) is refused by the realm with
// a text and a fresh list, which gives the Observe button back; an observer's party panel
// shows a button per party of the realm's game, the realm's score entries show as its
// score boxes and its score series as the score chart.
#include "gmviewtest.h"
#include <algorithm>
#include <string>
#include <vector>
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "support/loglines.h"
#include "vd/char/charcli.h"
#include "vd/char/charlocal.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/observe/observe.h"
#include "vd/ui/game/party/party.h"
#include "vd/ui/game/score/scorebox.h"
#include "vd/ui/game/score/scorecharttop.h"
#include "vd/const/constcolor.h"
#include "vd/ui/controls/uictl.h"

namespace observerealmtest {

using namespace gmviewtest;

const uint32_t PLAY_MAP = 148;          // mapentry.PLAY_MAP
const unsigned REALM_GAMES = 2;         // missiongames.OBSERVE_KEYS
const unsigned REALM_PARTIES = 3;       // "game games parties"

class GmViewUiObserveRealmTest : public GmViewUiTest {
protected:
    void TearDown () override {
        missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;
        CharCliScore & score = CharCliGetContext()->score;
        score.entries.Clear();
        score.m_timeSliceCount = 0;
        CharCliGetContext()->scoreData.Clear();
        GmViewUiTest::TearDown();
    }
    static unsigned Count (const char counter[]) {
        return (unsigned)std::stoul("0" + Realm(std::string("game count ") + counter));
    }
    void EnterPlayMap () {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        ASSERT_TRUE(UntilPosted([] { return MissionCliIsConnected(); }));
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        MissionCliContext & c = missiontest::Context();
        c.mapId = c.ownMapId = PLAY_MAP;
        c.map = MISSION_CLI_MAP_OUTPOST;
        missiontest::SetInGame(true);
    }
};

TEST_F(GmViewUiObserveRealmTest, TheWindowListsTheRealmsGamesAndARefusedObserveEnds) {
    ASSERT_NO_FATAL_FAILURE(EnterPlayMap());
    const unsigned lists = Count("m150"), observes = Count("m148");
    const FrameId window = GmViewShowDialog(View(), DLG_OBSERVE_SELECT, true, nullptr);
    ASSERT_TRUE(window);
    const FrameId list = FrameGetChild(window, OB_SELECT_CHILD_LIST);
    const FrameId observe = FrameGetChild(window, OB_SELECT_CHILD_OBSERVE);
    const auto listed = [list] {
        std::vector<uint32_t> keys;
        ObCollect all = { OB_COLLECT_ALL, &keys };
        FrameSendMsg(list, OB_LIST_MSG_COLLECT, &all, nullptr);
        return keys.size();
    };
    ASSERT_TRUE(UntilPosted([&] {
        MsgConnFlush(NetCliGetGameConn());
        return listed() == REALM_GAMES && FrameIsEnabled(observe);
    }));
    EXPECT_EQ(lists + 1, Count("m150")) << "asked once on opening";
    EXPECT_TRUE(FrameIsShown(list));

    // 15 s on the window's timer: asked again.
    for (unsigned s = 0; s < 16; ++s)
        Turn(1000);
    EXPECT_TRUE(UntilPosted([&] {
        MsgConnFlush(NetCliGetGameConn());
        return Count("m150") == lists + 2;
    }));

    // Observe: one 148; the realm refuses it, and the button comes back.
    FrameSendMsg(observe, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(observe));
    FrameSendMsg(observe, CTLBTN_MSG_CLICK, nullptr, nullptr);
    ASSERT_TRUE(UntilPosted([&] {
        MsgConnFlush(NetCliGetGameConn());
        return FrameIsEnabled(observe);
    })) << "the refusal ended the request";
    EXPECT_EQ(observes + 1, Count("m148")) << "one request while it was pending";
    GmViewShowDialog(View(), DLG_OBSERVE_SELECT, false, nullptr);
    Turn();
}

TEST_F(GmViewUiObserveRealmTest, AnObserversPanelHasAButtonPerPartyOfTheGame) {
    ASSERT_NO_FATAL_FAILURE(EnterPlayMap());
    MissionCliContext & c = missiontest::Context();
    c.map = MISSION_CLI_MAP_GAME;
    c.playerFlags |= MISSION_PLAYER_OBSERVER;
    ASSERT_EQ("", Realm("game games parties"));
    ASSERT_TRUE(UntilPosted([] { return MissionCliGameGetPartyCount() == REALM_PARTIES; }));
    const FrameId panel = FrameCreate(Root(), 0x300, 944, PtObserveProc, nullptr, nullptr);
    FrameSetRect(panel, { 100, 100 }, { 200, 300 });
    Turn();
    const FrameId buttons = FrameGetChild(panel, PT_OBSERVE_CHILD_SWITCH);
    for (uint32_t party = 1; party <= REALM_PARTIES; ++party)
        EXPECT_TRUE(FrameGetChild(buttons, party + 1)) << party;
    EXPECT_TRUE(FrameGetChild(buttons, PT_OBSERVE_SWITCH_CHILD_LIST));
    uint32_t chosen = 0;
    FrameSendMsg(buttons, PT_OBSERVE_SWITCH_MSG_PARTY, nullptr, &chosen);
    EXPECT_EQ(1u, chosen) << "the first party";
    FrameDestroy(panel);
    Turn();
}

// An observer's party window takes the observed party's team colour and its name with
// its rating as the title, at once and again whenever another party is chosen.
std::vector<uint32_t> s_windowColors;
uint32_t WindowColorSpyProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == UI_CTL_MSG_SET_COLOR && data)
        s_windowColors.push_back(*(const uint32_t *)data);
    return FrameDefProc(hdr, data, result);
}

TEST_F(GmViewUiObserveRealmTest, AnObserversPartyWindowShowsTheChosenPartysColourAndRating) {
    ASSERT_NO_FATAL_FAILURE(EnterPlayMap());
    MissionCliContext & c = missiontest::Context();
    c.map = MISSION_CLI_MAP_GAME;
    c.playerFlags |= MISSION_PLAYER_OBSERVER;
    ASSERT_EQ("", Realm("game games parties"));
    ASSERT_TRUE(UntilPosted([] { return MissionCliGameGetPartyCount() == REALM_PARTIES; }));
    auto color = [] (uint32_t party) {
        return (ConstColorGetTeamColor(MissionCliGameGetPartyColor(party)) & 0xFFFFFF) | 0xBE000000;
    };
    ASSERT_NE(color(1), color(3));
    s_windowColors.clear();
    const FrameId window = FrameCreate(Root(), 0, 945, PtFrameProc, nullptr, L"Party");
    FrameAddClass(window, WindowColorSpyProc, 0);
    auto title = [window] { return std::wstring(FrameGetTitleText(window)); };
    auto shown = [&] { const std::wstring t = title(); return std::string(t.begin(), t.end()); };
    // Another party chosen before the first title was decoded: the later title shows.
    const PtObservePlacement third = { { 0, 0, 10, 10 }, 3 }, first = { { 0, 0, 10, 10 }, 1 };
    FrameSendMsg(window, PT_FRAME_MSG_OBSERVE, (void *)&third, nullptr);
    EXPECT_EQ((std::vector<uint32_t> { color(3) }), s_windowColors);
    EXPECT_TRUE(Until([&] { return title() == L"Long Guild of LG (rating 1,800)"; }))
        << shown();
    FrameSendMsg(window, PT_FRAME_MSG_OBSERVE, (void *)&first, nullptr);
    EXPECT_EQ((std::vector<uint32_t> { color(3), color(1) }), s_windowColors);
    EXPECT_TRUE(Until([&] { return title() == L"Ysolde (rating 1,500)"; })) << shown();
    FrameDestroy(window);

    // A roster showing its party's name: the rated name, faint with style 0x4000.
    for (const uint32_t faint : { 0u, PT_ROSTER_STYLE_FAINT }) {
        const FrameId roster = FrameCreate(Root(), PT_ROSTER_STYLE_NAME | faint, 946, PtRosterProc, (void *)(uintptr_t)1,
            nullptr);
        const FrameId name = FrameGetChild(roster, PT_ROSTER_CHILD_NAME);
        ASSERT_TRUE(name);
        EXPECT_EQ(std::wstring(PtUtilGetPartyName(1)), CodedText(name));
        EXPECT_FLOAT_EQ(faint ? 0.7f : 1.0f, FrameGetOpacity(name));
        FrameDestroy(roster);
    }
    Turn();
}

TEST_F(GmViewUiObserveRealmTest, TheRealmsScoreEntriesShowAsBoxes) {
    ASSERT_NO_FATAL_FAILURE(EnterPlayMap());
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    const FrameId panel = FrameCreate(Root(), 0x100, 945, ScoreBoxProc, nullptr, nullptr);
    FrameSetRect(panel, { 100, 100 }, ScoreBoxPanelMeasure(false));
    Turn();
    ASSERT_EQ("", Realm("game games score 0 2 0"));
    ASSERT_EQ("", Realm("game games score 1 2 600000"));
    ASSERT_TRUE(UntilPosted([panel] {
        MsgConnFlush(NetCliGetGameConn());
        return FrameGetChild(panel, 0) && FrameGetChild(panel, 1);
    })) << "a box per entry";
    EXPECT_FALSE(FrameGetChild(panel, 2));
    FrameDestroy(panel);
    Turn();
}

// The realm's score series (192 words sent ahead, 194 a table of 60 time slices of teams
// 1 and 2, then 195 one more slice) reach the score chart: a chart 100 units wide takes
// 60 samples as an extent of 28 (its scroll bar's maximum 60), and 63 with the 61st; it
// knows the realm's two teams (a third is logged).
TEST_F(GmViewUiObserveRealmTest, TheRealmsScoreSeriesShowAsTheChart) {
    ASSERT_NO_FATAL_FAILURE(EnterPlayMap());
    const unsigned SLICES = 60, TEAMS = 2;
    std::vector<uint32_t> words;
    for (uint32_t team = 1; team <= TEAMS; ++team)
        for (uint32_t k = 0; k < SLICES; ++k)
            words.insert(words.end(), { team == 1 ? 20 + k : 100u, 0u, 0u });
    const auto sendAhead = [] (const std::vector<uint32_t> & all) {
        for (size_t at = 0; at < all.size(); at += 60) {
            std::string line = "game char 192 ";
            for (size_t i = at; i < std::min(all.size(), at + 60); ++i)
                line += (i > at ? "," : "") + std::to_string(all[i]);
            ASSERT_EQ("", Realm(line));
        }
    };
    ASSERT_NO_FATAL_FAILURE(sendAhead(words));
    ASSERT_EQ("", Realm("game char 194 " + std::to_string(SLICES) + " 6"));
    ASSERT_TRUE(UntilPosted([&] { return CharCliGetContext()->score.m_timeSliceCount == SLICES; }));

    const FrameId chart = FrameCreate(Root(), 0, 946, ScoreChartProc, nullptr, nullptr);
    FrameSetRect(chart, { 100, 100 }, { 140, 320 });
    const FrameId history = FrameGetChild(chart, SCORE_CHART_CHILD_HISTORY);
    const FrameId scrollbar = FrameGetChild(chart, SCORE_CHART_CHILD_SCROLLBAR);
    FrameSetRect(history, { 0, 40 }, { 100, 256 });
    ASSERT_TRUE(UntilPosted([scrollbar] { return CtlScrollGetRange(scrollbar).max == 60; }))
        << CtlScrollGetRange(scrollbar).max;

    ASSERT_NO_FATAL_FAILURE(sendAhead({ 80, 0, 0, 100, 0, 0 }));
    ASSERT_EQ("", Realm("game char 195 " + std::to_string(SLICES) + " 6"));
    ASSERT_TRUE(UntilPosted([scrollbar] { return CtlScrollGetRange(scrollbar).max == 63; }))
        << CtlScrollGetRange(scrollbar).max;

    CLogLines log;
    uint32_t enable[2] = { 1, 0 };
    FrameSendMsg(chart, FRAME_MSG_EX, enable, nullptr);
    enable[0] = TEAMS;
    FrameSendMsg(chart, FRAME_MSG_EX, enable, nullptr);
    EXPECT_TRUE(log.Saw(L"series 2 of 2")) << "the realm's two teams, and no third";
    FrameDestroy(chart);
    Turn();
}

} // namespace observerealmtest
