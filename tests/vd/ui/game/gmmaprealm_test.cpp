// The map windows against the realm's servers, in the realm's play map (148, on world 0 in
// the realm's game data): a privileged Ctrl+Shift click on the map window moves the
// character there (game message 78); a double click on the world map's tag of a reached
// map, between maps, reaches the login server as a map request for that map, and so does
// the port chosen in a harbour's travel dialog; the play map's tag shows its own icon. A
// marker the server places shows on an observer's map window; the travel dialog of the
// player's guild hall asks the login server for the hall by the guild's key.
#include <algorithm>
#include "gmviewtest.h"
#include "support/loglines.h"
#include "support/realmfiles.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodellocal.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/guild/guildcli.h"
#include "vd/mission/missiontest.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "vd/ui/ui.h"

namespace gmmaprealmtest {

using namespace gmviewtest;

const uint32_t PLAY_MAP = 148;          // mapentry.PLAY_MAP
const uint32_t TAG_FIRST = 8;
const uint32_t HARBOUR = 70;            // gen_gamedata.HARBOUR, on world 1
const uint32_t HUB_WORLD_1 = 12;        // chapters 0 and 1's hub
const uint32_t HUB_WORLD_2 = 60;        // chapter 2's hub
const uint32_t GUILD_HALL = 55;         // guild.py's GUILD_MAP, on world 3
const uint32_t WORLD_3_MAP = 130;
const char     GUILD_KEY[] = "0102030405060708090a0b0c0d0e0f10";   // guild.py's own guild
const uint32_t MARKER = 42;
const uint32_t INFO_DISTRICT = 3;       // the travel dialog's district chooser

class GmViewUiMapRealmTest : public GmViewUiTest {
protected:
    void TearDown () override {
        missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;
        GuildCliReset();
        GmViewUiTest::TearDown();
    }
    void EnterPlayMap () {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        // The connection's result reaches the mission client as a posted event: heard after
        // the play map is faked below, it would read as a second connection and end the game
        // state (the observer's and privileged flags with it).
        ASSERT_TRUE(UntilPosted([] { return MissionCliIsConnected(); }));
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
    // The login server's last map request field ("map=" or "mapblock="), once it is not "-".
    std::string AuthField (const std::string & name) {
        std::string info, value;
        UntilPosted([&] {
            info = Realm("auth info");
            const size_t at = info.find(" " + name + "=");
            if (at == std::string::npos)
                return false;
            const size_t from = at + name.size() + 2;
            value = info.substr(from, info.find(' ', from) - from);
            return value != "-";
        });
        return value;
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
    ASSERT_TRUE(FrameGetChild(tag, 0)) << "the tag's icon takes the clicks";
    // The play map's row (an outpost of map type 1) has an icon of its own, list 11's,
    // where a map of type 0 would show the magenta placeholder.
    TArray<GmMapImageToken> tokens(4);
    ASSERT_TRUE(GmMapLocationImageTokensForTests(FrameGetChild(tag, 0), &tokens));
    ASSERT_EQ(1u, tokens.Count());
    EXPECT_EQ(3u, tokens[0].type);
    EXPECT_EQ(11u, tokens[0].listIndex);
    Press(FrameGetChild(tag, 0), 0, 0, 0, 1);
    std::string info;
    EXPECT_TRUE(UntilPosted([&] {
        info = Realm("auth info");
        return info.find("map=-") == std::string::npos && info.find("map=") != std::string::npos;
    }));
    const size_t field = info.find("map=");
    const std::string map = info.substr(field + 4, info.find(" ", field) - field - 4);
    EXPECT_NE(std::string::npos, map.find("/" + std::to_string(PLAY_MAP) + "/")) << map;

    // The realm's harbour on world 1: a role-playing character owning chapter 2 with its
    // hub reached sails from there. A click on the harbour's tag opens the travel dialog
    // on that port; its Travel asks the login server for the port's map.
    GmViewShowWorldMap(View(), false);
    ASSERT_TRUE(Until([this] { return !FrameGetChild(View(), GM_VIEW_CHILD_WORLD_MAP); })) << "faded out";
    c.mapId = c.ownMapId = HUB_WORLD_1;
    c.campaignMasks[MISSION_CAMPAIGN_OWNED] = 0x4;
    CharCliGetContext()->missionBits[4].Set(HUB_WORLD_2);
    GmViewShowWorldMap(View(), true);
    const FrameId world1 = FrameGetChild(View(), GM_VIEW_CHILD_WORLD_MAP);
    ASSERT_TRUE(GmMapWorldProbeForTests(world1, &probe));
    EXPECT_EQ(1u, probe.world);
    // Laid out at the next turns, the world map tags what lies in its view.
    ASSERT_TRUE(Until([&] { return FrameGetChild(world1, TAG_FIRST + HARBOUR) != 0; })) << "the harbour's tag";
    const FrameId harbour = FrameGetChild(world1, TAG_FIRST + HARBOUR);
    ASSERT_TRUE(FrameGetChild(harbour, 0));
    Press(FrameGetChild(harbour, 0), 0, 0, 0);
    const FrameId dialog = FrameGetChild(world1, 5);
    ASSERT_TRUE(dialog);
    GmMapInfoChoice choice = {};
    FrameSendMsg(dialog, GM_MAP_INFO_MSG_CHOICE, nullptr, &choice);
    EXPECT_EQ(HUB_WORLD_2, choice.mapId) << "the port, not the harbour";
    FrameNotifyParent(FrameGetChild(dialog, 2), 6, 0, 0);
    EXPECT_TRUE(UntilPosted([&] {
        info = Realm("auth info");
        return info.find("/" + std::to_string(HUB_WORLD_2) + "/") != std::string::npos;
    })) << info;
}

// A marker the game server places (141) shows on an observer's map window where it was
// placed (its id reaches the windows as the message's data itself), and the observer's
// click on it asks the server to select it (73). The player's guild
// hall (the scripted guild's map) shows on world 3's world map; its travel dialog's Travel
// asks the login server for the hall by the guild's key (a map request with the key in
// its block).
TEST_F(GmViewUiMapRealmTest, AServersMarkerShowsAndGuildHallTravelReachesTheLoginServer) {
    ASSERT_NO_FATAL_FAILURE(EnterPlayMap());
    missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
    const FrameId window = OpenMapWindow();
    GmMapWindow * w = GmMapWindowFindForTests(window);
    ASSERT_TRUE(w);
    // The map point halfway to the window's upper-right corner, as a click there reads it.
    const float nx = 0.5f, ny = 0.5f;
    float middle[2];
    w->camera->FrameToView(middle, nx, ny);
    MapPoint at;
    w->camera->ViewToMap(&at, middle);
    char command[160];
    snprintf(command, sizeof(command), "game char 141 %u %.1f,%.1f 0 0 1 7 Scout", MARKER, at.x, at.y);
    ASSERT_EQ("", Realm(command));
    CharCliMarkerView marker;
    ASSERT_TRUE(UntilPosted([&] { return CharCliMarkerGet(MARKER, &marker); }));
    Turn();
    w->camera->FrameToView(middle, nx, ny);
    EXPECT_EQ(MARKER, GmMapMarkerHitForTests(window, middle)) << "the marker where the server placed it";
    // The observer's click there: no agent's dot lies under it (the dots are asked first,
    // the markers next), so the marker takes it and asks the game server to select it.
    RealmRequests({});
    // The map may have followed the focus meanwhile: the click goes where the marker is now.
    float v[2], size[2], centre[2];
    w->camera->MapToView(v, at);
    w->camera->Visible(size, centre);
    const float px = (v[0] - centre[0]) / (size[0] / 2), py = -(v[1] - centre[1]) / (size[1] / 2);
    Press(window, px, py, 0);
    const std::vector<std::string> selects = RealmRequests({ "73 " });
    EXPECT_EQ(1, std::count(selects.begin(), selects.end(), "73 " + std::to_string(MARKER)))
        << "one select of the marker (73) among " << selects.size();
    FrameDestroy(window);
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;

    // The scripted guild holds map 55; the player has reached it.
    ASSERT_EQ("", Realm("game guild setup"));
    ASSERT_TRUE(UntilPosted([] { return GuildCliGetGuildMapId() == GUILD_HALL; }));
    CharCliGetContext()->missionBits[4].Set(GUILD_HALL);
    MissionCliContext & c = missiontest::Context();
    c.mapId = c.ownMapId = WORLD_3_MAP;
    missiontest::SetInGame(false);
    GmViewShowWorldMap(View(), true);
    const FrameId world = FrameGetChild(View(), GM_VIEW_CHILD_WORLD_MAP);
    GmMapWorldProbe probe = {};
    ASSERT_TRUE(GmMapWorldProbeForTests(world, &probe));
    EXPECT_EQ(3u, probe.world);
    ASSERT_TRUE(Until([&] { return FrameGetChild(world, TAG_FIRST + GUILD_HALL) != 0; })) << "the hall's tag";
    const FrameId hall = FrameGetChild(world, TAG_FIRST + GUILD_HALL);
    ASSERT_TRUE(FrameGetChild(hall, 0));
    Press(FrameGetChild(hall, 0), 0, 0, 0);
    const FrameId dialog = FrameGetChild(world, 5);
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(FrameGetChild(dialog, INFO_DISTRICT)) << "the guild hall's form: no district chooser";
    FrameNotifyParent(FrameGetChild(dialog, 2), 6, 0, 0);
    std::string block;
    EXPECT_TRUE(UntilPosted([&] {
        block = Realm("auth info");
        return block.find(GUILD_KEY) != std::string::npos;
    })) << block;
    const std::string mapblock = AuthField("mapblock");
    EXPECT_NE(std::string::npos, mapblock.find(GUILD_KEY)) << mapblock;
    GmViewShowWorldMap(View(), false);
}

// World 0's detail chunks served 300 texels wide (no texture's sides): the world map,
// zoomed in and explored, leaves them out with a line in the log and settles on the
// parchment and the satellite picture, the program going on.
TEST_F(GmViewUiMapRealmTest, DetailChunksOfOddSidesAreLoggedAndLeftOut) {
    const uint32_t world0 = 0;
    std::vector<uint32_t> files;
    for (uint32_t y = 5; y < 9; ++y)
        for (uint32_t x = 4; x < 8; ++x)
            files.push_back(0x500000 + world0 * 0x10000 + y * 16 + x);
    ASSERT_EQ("", Realm("files oddchunks 300"));
    std::string said;
    const bool fetched = realm::FetchFiles(m_archive, files.data(), (unsigned)files.size(), &said);
    ASSERT_EQ("", Realm("files oddchunks off"));
    ASSERT_TRUE(fetched) << said;
    ASSERT_NO_FATAL_FAILURE(EnterPlayMap());
    CharCliContext * chars = CharCliGetContext();
    struct ExploredReset {
        CharCliContext * chars;
        ~ExploredReset () {
            chars->mapDims[0] = chars->mapDims[1] = 0;
            chars->mapBits.Clear();
        }
    } reset = { chars };
    chars->mapDims[0] = 256;
    chars->mapDims[1] = 512;
    chars->mapBits.SetCount(256 / 32 * 512);
    for (unsigned i = 0; i < chars->mapBits.Count(); ++i)
        chars->mapBits[i] = 0xFFFFFFFF;
    missiontest::SetInGame(false);
    CLogLines log;
    GmViewShowWorldMap(View(), true);
    const FrameId world = FrameGetChild(View(), GM_VIEW_CHILD_WORLD_MAP);
    GmMapWorldProbe probe = {};
    ASSERT_TRUE(GmMapWorldProbeForTests(world, &probe));
    ASSERT_EQ(world0, probe.world);
    EXPECT_TRUE(Until([&] {
        Turn(50);
        return GmMapWorldProbeForTests(world, &probe) && probe.settled;
    })) << "state " << probe.state;
    EXPECT_TRUE(log.Saw(L"300 x 300")) << "the refused chunks are logged";
    GmViewShowWorldMap(View(), false);
}

// An observer's map window marks the focus agent with one half of the highlight's art:
// the right half for the realm's friendly figure (the category of non-players on the
// player's side), the left for the player's own character.
TEST_F(GmViewUiMapRealmTest, TheObserversFocusHighlightShowsOneHalfOfItsArt) {
    const AgentId figure = 24;                  // agents.NPC_AGENT
    ASSERT_NO_FATAL_FAILURE(EnterPlayMap());
    ASSERT_EQ("", Realm("game agents company"));
    ASSERT_TRUE(UntilPosted([&] { return AvValidate(figure); }));
    missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
    const FrameId window = OpenMapWindow();
    const HGrModel highlight = GmMapWindowAgentHighlightForTests(window);
    ASSERT_TRUE(highlight);
    const auto half = [&] (float * scale, float * offset) {
        uint32_t count = 0;
        const GrMatrix * transform = nullptr;
        IGrModelGetTextureTransforms(IGrModelFromHandle(highlight), &count, &transform);
        ASSERT_EQ(1u, count);
        *scale = transform->m[0][0];
        *offset = transform->m[0][3];
    };
    float scale = 0, offset = 0;
    for (const AgentId focus : { figure, OWN_AGENT }) {
        AvSetFocusAgent(focus);
        Turn();
        Turn();
        half(&scale, &offset);
        EXPECT_FLOAT_EQ(0.5f, scale) << "half the art, agent " << focus;
        EXPECT_FLOAT_EQ(focus == figure ? 0.5f : 0.0f, offset) << "agent " << focus;
    }
    FrameDestroy(window);
}

} // namespace gmmaprealmtest
