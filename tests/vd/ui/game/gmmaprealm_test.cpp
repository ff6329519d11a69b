// The map windows against the realm's servers, in the realm's play map (148, on world 0 in
// the realm's game data): a privileged Ctrl+Shift click on the map window moves the
// character there (game message 78); a double click on the world map's tag of a reached
// map, between maps, reaches the login server as a map request for that map.
#include "gmviewtest.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "vd/ui/ui.h"

namespace gmmaprealmtest {

using namespace gmviewtest;

const uint32_t PLAY_MAP = 148;          // mapentry.PLAY_MAP
const uint32_t TAG_FIRST = 8;

class GmViewUiMapRealmTest : public GmViewUiTest {
protected:
    void EnterPlayMap () {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        MissionCliContext & c = missiontest::Context();
        c.mapId = c.ownMapId = PLAY_MAP;
        c.map = MISSION_CLI_MAP_OUTPOST;
        missiontest::SetInGame(true);
    }
    // A mouse message to a window whose mouse runs -1..1 across it.
    static void Press (FrameId w, float x, float y, uint32_t modifiers, uint32_t dbl = 0) {
        FrameMouseMsg m = {};
        m.x = x;
        m.y = y;
        m.flag = dbl;
        m.buttonState = 1;
        m.modifiers = modifiers;
        FrameMsgSend(FrameFromPublicId(w), FRAME_MSG_BUTTON_DOWN, &m, nullptr);
    }
    FrameId OpenMapWindow () {
        const FrameId w = FrameCreate(Root(), 0x20, 964, GmMapWindowProc, nullptr, nullptr);
        FrameSetRect(w, { 100, 100 }, { 400, 300 });
        Turn();
        return w;
    }
};

TEST_F(GmViewUiMapRealmTest, PrivilegedMoveAndWorldMapTravelReachTheServers) {
    ASSERT_NO_FATAL_FAILURE(EnterPlayMap());

    // A privileged player's Ctrl+Shift click on the map window, where the character stands.
    missiontest::Context().playerFlags |= MISSION_PLAYER_PRIVILEGED;
    FrameId window = OpenMapWindow();
    Press(window, 0, 0, 0x2 | 0x4);         // the view's centre: the character, inside the map
    const std::vector<std::string> moves = RealmRequests({ "78 " });
    EXPECT_EQ(1u, moves.size());
    FrameDestroy(window);
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_PRIVILEGED;

    // The server marks the play map reached (154): the world map of its world tags it; a
    // double click on the tag travels there, between maps, by the login server's map
    // request.
    ASSERT_EQ("", Realm("game char 154 " + std::to_string(PLAY_MAP) + " 1"));
    ASSERT_TRUE(UntilPosted([] { return CharCliGetContext()->missionBits[4].Test(PLAY_MAP); }));
    MissionCliContext & c = missiontest::Context();
    c.mapId = c.ownMapId = PLAY_MAP;
    missiontest::SetInGame(false);
    GmViewShowWorldMap(View(), true);
    const FrameId world = FrameGetChild(View(), GM_VIEW_CHILD_WORLD_MAP);
    GmMapWorldProbe probe = {};
    ASSERT_TRUE(GmMapWorldProbeForTests(world, &probe));
    EXPECT_EQ(0u, probe.world);
    const FrameId tag = FrameGetChild(world, TAG_FIRST + PLAY_MAP);
    ASSERT_TRUE(tag);
    Press(tag, 0, 0, 0, 1);
    std::string info;
    EXPECT_TRUE(UntilPosted([&] {
        info = Realm("auth info");
        return info.find("map=-") == std::string::npos && info.find("map=") != std::string::npos;
    }));
    const size_t field = info.find("map=");
    const std::string map = info.substr(field + 4, info.find(" ", field) - field - 4);
    EXPECT_NE(std::string::npos, map.find("/" + std::to_string(PLAY_MAP) + "/")) << map;
}

} // namespace gmmaprealmtest
