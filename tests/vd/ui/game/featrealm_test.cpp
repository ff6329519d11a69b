// The feat board against the realm's game server (tests/realm/servers/missiongames.py):
// the view opens the board on 0x10000042, which asks for the shown list (147); the
// realm's entries (407, 408) fill the tab, and the board asks again every 30 s of the
// test clock, the mission client answering from its table within a minute.
#include "gmviewtest.h"
#include <string>
#include "base/rtl/array.h"
#include "engine/controls/ctlstatic.h"
#include "engine/agent/agent.h"
#include "vd/char/charcli.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/feat/feat.h"
#include "vd/ui/game/gmview.h"

namespace featrealmtest {

using namespace gmviewtest;

const uint32_t PLAY_MAP = 148;          // mapentry.PLAY_MAP
const uint32_t FEAT = 3;
const unsigned REALM_ENTRIES = 3;       // missiongames.FEAT_ENTRIES
const uint32_t NPC_AGENT = 24;          // agents.NPC_AGENT
const uint32_t NPC_NAME_TEXT = 99992;   // strings_en.txt: "Warden Ilse"

class GmViewUiFeatRealmTest : public GmViewUiTest {
protected:
    static unsigned Asked () {
        return (unsigned)std::stoul("0" + Realm("game count m147"));
    }
    static unsigned Entries (FrameId board) {
        FeatBoardProbe probe;
        return FeatBoardProbeForTests(board, &probe) ? probe.entries[0] : 0;
    }
};

TEST_F(GmViewUiFeatRealmTest, TheBoardFillsFromTheRealmAndAsksAgainEveryThirtySeconds) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    MissionCliContext & c = missiontest::Context();
    c.mapId = c.ownMapId = PLAY_MAP;
    c.map = MISSION_CLI_MAP_OUTPOST;
    missiontest::SetInGame(true);

    // The realm's figure, named, shows the board: its name is the board's title.
    ASSERT_EQ("", Realm("game agents company"));
    ASSERT_EQ("", Realm("game agents name " + std::to_string(NPC_AGENT) + " " + std::to_string(NPC_NAME_TEXT)));
    ASSERT_TRUE(UntilPosted([] {
        const wchar_t * name = CharCliAgentGetName(NPC_AGENT);
        return AgentIsValid(NPC_AGENT) && name && name[0];
    }));

    const unsigned before = Asked();
    const uint32_t show[2] = { NPC_AGENT, FEAT };
    FrameBroadcastMsg(CHAR_UI_MSG_SHOW_FEAT, (void *)show, nullptr);
    Turn();
    const FrameId board = FrameGetChild(View(), GM_VIEW_DIALOG_CHILD_BASE + DLG_FEAT_BOARD);
    ASSERT_TRUE(board);
    ASSERT_TRUE(UntilPosted([board] {
        MsgConnFlush(NetCliGetGameConn());
        return Entries(board) == REALM_ENTRIES;
    }));
    EXPECT_EQ(before + 1, Asked()) << "one request for the shown tab";
    ASSERT_TRUE(Until([board] {
        const wchar_t * title = FrameGetTitleText(board);
        return title && std::wstring(title) == L"Warden Ilse";
    })) << "the figure's name as the title";
    // The realm's names are coded literals, shown as their text.
    TArray<wchar_t> name;
    ASSERT_TRUE(Until([&] {
        CtlTextGetText(FrameGetChild(FeatBoardEntryForTests(board, 0, 2), 2), &name);
        return name.Count() && std::wstring(name.Ptr()) == L"Entry 2";
    }));

    // 30 s on: the list is fresh, answered from the table; 60 s on: asked again.
    for (unsigned s = 0; s < 31; ++s)
        Turn(1000);
    EXPECT_EQ(before + 1, Asked());
    for (unsigned s = 0; s < 31; ++s)
        Turn(1000);
    EXPECT_TRUE(UntilPosted([before] {
        MsgConnFlush(NetCliGetGameConn());
        return Asked() == before + 2;
    }));
    EXPECT_TRUE(UntilPosted([board] { return Entries(board) == REALM_ENTRIES; }));
    FrameDestroy(board);
    Turn();
}

} // namespace featrealmtest
