// The game view on the interface's fixture (a desktop, the recording driver): what its
// build sets up, the order of its ticks, the wheel, its size, the hide reasons, the
// projection's check; and the character walking through the realm's game server, which
// names the account's character and walks its copy (tests/realm/servers/walker.py), once
// on Wine's device, leaving the follow camera's settled view after a click-to-move beside
// the program (ui_walk.png, its arguments for tests/realm/mapshot.py in ui_walk.args).
#include "gmviewtest.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/agenttext/atlocal.h"

namespace gmviewtest {

//===========================================================================
// The frame
//===========================================================================
// Built, the view names its form, creates the cinematic effects as child 1, takes the
// camera's observer and outpost requests from the map, and leaves walking off until the
// player is named; walking's keys and the zoom keys reach it; destroyed, it resets both.
TEST_F(GmViewUiTest, BuildSetsUpAndKeysReachWalkingAndTheCamera) {
    GmWalkSetServices(&s_walkRecorder);
    Enter(GameMap("flat.map"));
    EXPECT_TRUE(FrameGetChild(View(), 1));
    EXPECT_EQ(0u, GmCamGetMode(GM_CAM_MODE_OBSERVER));
    // Walking is off until the player is named.
    Key(KEY_W, true);
    Turn();
    EXPECT_TRUE(s_walked.empty());
    Key(KEY_W, false);
    Broadcast(CHAR_UI_MSG_CONTROLLED, (const void *)(uintptr_t)1);
    Key(KEY_W, true);
    Turn();
    EXPECT_EQ((std::vector<std::string> { "face", "dir 1", "cam 4 on" }), s_walked);
    s_walked.clear();
    Key(KEY_W, false);
    Turn();
    EXPECT_EQ((std::vector<std::string> { "report", "cam 4 off" }), s_walked);
    // The zoom keys move the camera a notch.
    GmCamSetAgent(0);
    const float before = CamGetState().m_askedDistance;
    GmViewOnKeyCommand(View(), FrameKeyMsg { GM_KEY_ZOOM_OUT, 0, 0 });
    EXPECT_FLOAT_EQ(before + 93.75f, CamGetState().m_askedDistance);
    GmViewOnKeyCommand(View(), FrameKeyMsg { GM_KEY_ZOOM_IN, 0, 0 });
    EXPECT_FLOAT_EQ(before, CamGetState().m_askedDistance);
    // Left, the view takes walking and the camera with it.
    Broadcast(UI_MSG_MAP_LEFT, nullptr);
    EXPECT_FALSE(View());
    EXPECT_FALSE(CamGetController());
    s_walked.clear();
    Key(KEY_W, true);
    Turn();
    EXPECT_TRUE(s_walked.empty());
    Key(KEY_W, false);
}

// Each turn the camera is updated (tick 60) before the map is (render 67): the map sees
// the camera's view of that turn, following the controlled character.
TEST_F(GmViewUiTest, TheMapIsDrawnFromTheCamerasViewOfTheTurn) {
    AgentMsgRegister();
    CharMsgRegister();
    Enter(GameMap("flat.map"));
    CreateOwnAgent();
    agenttest::Dispatch({ 35, OWN_AGENT, 1 });
    ASSERT_EQ(OWN_AGENT, AvGetFocusAgent());
    ASSERT_TRUE(CamGetController());
    for (int turn = 0; turn < 3; ++turn) {
        CamGetState().m_askedDistance += 50;
        Turn();
        MathVec3 mapEye, mapTarget, eye, target;
        float fov;
        MapGetCamera(&mapEye, &mapTarget);
        GmCamGetView(&eye, &target, &fov);
        EXPECT_EQ(0, memcmp(&mapEye, &eye, sizeof(eye))) << turn;
        EXPECT_EQ(0, memcmp(&mapTarget, &target, sizeof(target))) << turn;
    }
    MathVec3 eye, target;
    float fov;
    GmCamGetView(&eye, &target, &fov);
    EXPECT_NEAR(100, target.x, 1e-3f);
    EXPECT_LT(eye.x, 100 - 300);
}

// Each tick the mission client's progress bars fill by their rates per millisecond.
TEST_F(GmViewUiTest, TicksFillTheProgressBarsByTheMilliseconds) {
    Enter(GameMap("flat.map"));
    MissionCliProgressBars & bars = missiontest::Context().progressBars;
    MissionCliProgressBar * bar = new MissionCliProgressBar {};
    bar->id = 3;
    bar->rate = 0.001f;
    bar->fill = 0.25f;
    while (bars.m_array.Count() <= bar->id)
        bars.m_array.Add(nullptr);
    bars.m_array[bar->id] = bar;
    bars.list.LinkTail(bar);
    for (int i = 0; i < 10; ++i)
        Turn(16);
    MissionCliProgressInfo info;
    ASSERT_TRUE(MissionCliProgressGet(3, &info));
    EXPECT_NEAR(0.25f + 0.001f * 160, info.fill, 0.02f);
}

// Wheel deltas go to the camera in whole notches toward zero: -240 is two out, 119 none.
TEST_F(GmViewUiTest, TheWheelTurnsInWholeNotches) {
    Enter(GameMap("flat.map"));
    GmCamSetAgent(0);
    static const struct { int32_t delta; float change; } s_cases[] = {
        { -240, 187.5f }, { 119, 0 }, { -119, 0 }, { 120, -93.75f },
    };
    for (const auto & c : s_cases) {
        const float before = CamGetState().m_askedDistance;
        Wheel(c.delta);
        EXPECT_FLOAT_EQ(before + c.change, CamGetState().m_askedDistance) << c.delta;
    }
}

// The size is 0 x 0 before the first layout and after the view is gone.
TEST_F(GmViewUiTest, TheSizeIsZeroBeforeTheFirstLayoutAndAfterwards) {
    UiLoadingParams params = { 100, 0, 1 };
    Broadcast(UI_MSG_LOADING, &params);
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    ASSERT_TRUE(View());
    float size[2] = { -1, -1 };
    GmViewGetSize(size);
    EXPECT_EQ(0, size[0]);
    EXPECT_EQ(0, size[1]);
    Turn();
    GmViewGetSize(size);
    EXPECT_GT(size[0], 0);
    EXPECT_GT(size[1], 0);
    Broadcast(UI_MSG_MAP_LEFT, nullptr);
    GmViewGetSize(size);
    EXPECT_EQ(0, size[0]);
    EXPECT_EQ(0, size[1]);
}

// A HUD child shows only while none of its hide reasons holds.
TEST_F(GmViewUiTest, HideReasonsEachHoldAChildBack) {
    Enter(GameMap("flat.map"));
    const uint32_t code = 30;
    const FrameId child = FrameCreate(View(), 0, code, FrameDefProc, nullptr, nullptr);
    GmViewSetHide(View(), code, false, GM_VIEW_HIDE_PLAYER);
    EXPECT_FALSE(FrameIsShown(child));
    GmViewSetHideRange(View(), GM_VIEW_HIDE_WORLD_MAP, false);
    GmViewSetHide(View(), code, true, GM_VIEW_HIDE_PLAYER);
    EXPECT_FALSE(FrameIsShown(child)) << "the world map's reason still holds";
    GmViewSetHideRange(View(), GM_VIEW_HIDE_WORLD_MAP, true);
    EXPECT_TRUE(FrameIsShown(child));
    // The entry cinematic's range reaches codes 10..133, the world map's 11..131.
    GmViewSetHideRange(View(), GM_VIEW_HIDE_CINEMATIC, false);
    EXPECT_NE(0, GmViewGetState().hide[10]);
    EXPECT_NE(0, GmViewGetState().hide[133]);
    GmViewSetHideRange(View(), GM_VIEW_HIDE_WORLD_MAP, false);
    EXPECT_NE(0, GmViewGetState().hide[131] & (1 << GM_VIEW_HIDE_WORLD_MAP));
    EXPECT_EQ(0, GmViewGetState().hide[132] & (1 << GM_VIEW_HIDE_WORLD_MAP));
    EXPECT_EQ(0, GmViewGetState().hide[10] & (1 << GM_VIEW_HIDE_WORLD_MAP));
}

// An eye on its target gives no projection, so nothing is checked; an impossible one is
// logged point by point and the view transform reset.
TEST_F(GmViewUiTest, TheProjectionIsCheckedOnlyWhenThereIsOne) {
    UiLoadingParams params = { 100, 0, 1 };
    Broadcast(UI_MSG_LOADING, &params);
    Broadcast(UI_MSG_AGENT_INIT_REPORTING);
    ASSERT_TRUE(View());
    ASSERT_TRUE(LoadingGone());
    {
        CLogLines log;
        Mouse(EVENT_MOUSE_MOVE, 0.5f, 0.4f, 5, 0);
        Turn();
        EXPECT_FALSE(log.Saw(L"Invalid frustum"));
    }
    GmViewGetState().eye = { 5e8f, 0, 0 };
    GmViewGetState().target = { 0, 0, 0 };
    CLogLines log;
    Mouse(EVENT_MOUSE_MOVE, 0.4f, 0.4f, 5, 0);
    Turn();
    EXPECT_TRUE(log.Saw(L"Invalid frustum:"));
    EXPECT_TRUE(log.Saw(L"Point 7:"));
}

//===========================================================================
// Through the realm's game server
//===========================================================================
// Forward held 2 s walks: the direction order (67) goes out, renewed only once the
// character comes within 256 of its target; the release stops it (77), after which both
// copies agree and the camera stands 400 behind at pitch 0.224. A click on the ground
// sends one move to that point (68).
TEST_F(GmViewUiTest, TheCharacterWalksThroughTheRealm) {
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    for (int i = 0; i < 5; ++i)
        Step(16);
    const MapPoint start = Where(WORLD_ASYNC);
    const size_t before = RealmChars().size();
    // The realm's character faces as the map's start point does; distances along that
    // facing and across it, from the start.
    MathVec2 fwd;
    AvGetDirection(&fwd, OWN_AGENT);
    const auto along = [&](float x, float y) { return (x - start.x) * fwd.x + (y - start.y) * fwd.y; };
    const auto across = [&](float x, float y) { return (y - start.y) * fwd.x - (x - start.x) * fwd.y; };

    // A notch out and back: the wheel was used, so the follow cameras do not pull in.
    Wheel(-120);
    Wheel(120);
    Key(KEY_W, true);
    for (int i = 0; i < 40; ++i)
        Step(50);
    Key(KEY_W, false);
    Step(16);
    MsgConnFlush(NetCliGetGameConn());
    std::vector<std::string> sent;
    const bool stopped = UntilPosted([&] {
        sent = RealmChars();
        return !sent.empty() && sent.back().compare(0, 3, "77 ") == 0;
    });
    ASSERT_TRUE(stopped) << ::testing::PrintToString(sent);
    sent.erase(sent.begin(), sent.begin() + (std::ptrdiff_t)before);
    ASSERT_EQ(3u, sent.size()) << ::testing::PrintToString(sent);
    float x[3], y[3];
    for (unsigned i = 0; i < 3; ++i)
        ASSERT_EQ(2, sscanf(sent[i].c_str() + 3, "%f,%f", &x[i], &y[i])) << sent[i];
    EXPECT_EQ(0u, sent[0].find("67 ")) << sent[0];
    EXPECT_NEAR(0, along(x[0], y[0]), 1);
    unsigned plane = 0;
    MathVec2 order = {};
    ASSERT_EQ(5, sscanf(sent[0].c_str() + 3, "%f,%f %u %f,%f", &x[0], &y[0], &plane, &order.x, &order.y)) << sent[0];
    EXPECT_NEAR(1, order.x * fwd.x + order.y * fwd.y, 1e-4f) << "forward along the facing: " << sent[0];
    EXPECT_EQ(0u, sent[1].find("67 ")) << sent[1];
    EXPECT_GE(along(x[1], y[1]), 768 - 256 - 1) << "renewed only within 256 of the target";
    EXPECT_LT(along(x[1], y[1]), 768 - 256 + 30);
    EXPECT_GE(along(x[2], y[2]), along(x[1], y[1]));
    EXPECT_NEAR(0, across(x[2], y[2]), 1);

    // Stopped, the realm stands its copy where the client reported: both agree.
    ASSERT_TRUE(UntilPosted([&] {
        Step(50);
        const MapPoint a = Where(WORLD_ASYNC), s = Where(WORLD_SYNC);
        return std::fabs(a.x - s.x) < 1 && std::fabs(a.y - s.y) < 1;
    }));
    const MapPoint stood = Where(WORLD_SYNC);
    EXPECT_NEAR(along(x[2], y[2]), along(stood.x, stood.y), 1);

    // The camera stands 400 behind the character at pitch 0.224.
    for (int i = 0; i < 30; ++i)
        Step(50);
    MathVec3 eye, target;
    float fov;
    GmCamGetView(&eye, &target, &fov);
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    EXPECT_NEAR(400, std::sqrt(dx * dx + dy * dy + dz * dz), 1);
    EXPECT_NEAR(0.224f, std::asin(dz / 400), 0.005f);
    EXPECT_GT(dx * fwd.x + dy * fwd.y, 380) << "behind the character, along its facing";
    EXPECT_NEAR(0, dy * fwd.x - dx * fwd.y, 1);

    // A click on the ground ahead (just above the middle, where the character is not;
    // the cinematic effects' layer over the view lets it through): one move to the point.
    const size_t beforeClick = RealmChars().size();
    Mouse(EVENT_MOUSE_MOVE, 0.5f, 0.55f, 5, 0);
    Mouse(EVENT_BUTTON_DOWN, 0.5f, 0.55f, 0, 1);
    Mouse(EVENT_BUTTON_UP, 0.5f, 0.55f, 0, 0);
    Turn(16);
    MsgConnFlush(NetCliGetGameConn());
    ASSERT_TRUE(UntilPosted([&] { return RealmChars().size() > beforeClick; }));
    for (int i = 0; i < 5; ++i)
        Step(16);
    MsgConnFlush(NetCliGetGameConn());
    sent = RealmChars();
    sent.erase(sent.begin(), sent.begin() + (std::ptrdiff_t)beforeClick);
    ASSERT_EQ(1u, sent.size()) << ::testing::PrintToString(sent);
    ASSERT_EQ(0u, sent[0].find("68 "));
    float hx, hy;
    ASSERT_EQ(2, sscanf(sent[0].c_str() + 3, "%f,%f", &hx, &hy));
    EXPECT_GT(along(hx, hy), along(x[2], y[2]) + 50) << "the ground ahead of the character";
    EXPECT_NEAR(across(x[2], y[2]), across(hx, hy), 2);
    EXPECT_EQ("-", Realm("game faults"));
}

//===========================================================================
// On Wine's device
//===========================================================================
std::vector<uint32_t> s_walkPixels;

// Reads each drawn frame's back buffer before it is presented.
uint32_t WalkCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_walkPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_walkPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

class GmViewUiDeviceTest : public GmViewUiTest {
protected:
    GmViewUiDeviceTest () : GmViewUiTest(true) {}
    // The realm's files fetched, then the flat map entered with its agents as "Aria"
    // (race 1, sex 1), whose composite body the character view draws.
    void EnterAsAria (const uint32_t files[], unsigned count) {
        Realm("files reset");
        std::string said;
        ASSERT_TRUE(realm::FetchFiles(m_archive, files, count, &said)) << said;
        CompositeStartup();
        NetCliCharacterInfo * character = NetCliFindOrAddCharacter(L"Aria");
        const uint32_t appearance = CharCliAppearanceEncode(4, 1) | CharCliAppearanceEncode(6, 1);
        character->summaryBytes = sizeof(uint32_t) * 2;
        memcpy(character->summary, &appearance, sizeof(appearance));
        MissionCliSetCharacter(*character);
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
    }
};

// The character walks to a click on the ground and stops; the follow camera settles
// 400 behind it. Where the sky, the ground and the character must show in that view is
// tests/realm/mapshot.py's to compute, from the arguments left beside the picture: the
// character's place, the camera's yaw and the looked-at point's height above the ground.
TEST_F(GmViewUiDeviceTest, AClickToMoveEndsInTheFollowCamerasSettledView) {
    DeleteFileW(diskfile::ExeFile(L"ui_walk.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_walk.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, WalkCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    // The body the view stands at the character: the composite data file with the files
    // it needs (the realm's composite set: race 1, sex 1, 62 units tall).
    const uint32_t bodyFiles[] = { 13290 };
    const float bodyHeight = 62;
    ASSERT_NO_FATAL_FAILURE(EnterAsAria(bodyFiles, ARRSIZE(bodyFiles)));
    Wheel(-120);
    Wheel(120);
    // The camera comes behind the standing character.
    for (int i = 0; i < 30; ++i)
        Step(50);
    const MapPoint start = Where(WORLD_ASYNC);

    Mouse(EVENT_MOUSE_MOVE, 0.5f, 0.55f, 5, 0);
    Mouse(EVENT_BUTTON_DOWN, 0.5f, 0.55f, 0, 1);
    Mouse(EVENT_BUTTON_UP, 0.5f, 0.55f, 0, 0);
    // Walked and stopped, both copies in one place; then the camera settles.
    MathVec3 velocity = {};
    MapPoint a = {}, s = {};
    const bool stopped = UntilPosted([&] {
        Step(50);
        AvGetVelocity(&velocity, OWN_AGENT);
        a = Where(WORLD_ASYNC);
        s = Where(WORLD_SYNC);
        return velocity.x == 0 && velocity.y == 0 && std::hypot(a.x - start.x, a.y - start.y) > 100
            && std::fabs(a.x - s.x) < 1 && std::fabs(a.y - s.y) < 1;
    });
    ASSERT_TRUE(stopped) << "from " << start.x << "," << start.y << " at " << a.x << "," << a.y << " (server " << s.x << "," << s.y
                         << ") moving " << velocity.x << "," << velocity.y << "; sent "
                         << ::testing::PrintToString(RealmChars());
    for (int i = 0; i < 40; ++i)
        Step(50);
    const bool drawn = Until([&] {
        Pump();
        return s_walkPixels.size() == (size_t)WIDTH * HEIGHT;
    });
    ASSERT_TRUE(drawn);

    MathVec3 eye, target;
    float fov;
    GmCamGetView(&eye, &target, &fov);
    const MapPoint stood = Where(WORLD_ASYNC);
    const float ground = MapQueryTerrainAltitude({ stood.x, stood.y }, 0);
    EXPECT_NEAR(stood.x, target.x, 1);
    EXPECT_NEAR(stood.y, target.y, 1);
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_walk.png").c_str(), s_walkPixels.data(), WIDTH, HEIGHT));
    if (FILE * args = _wfopen(diskfile::ExeFile(L"ui_walk.args").c_str(), L"w")) {
        fprintf(args, "--start\n%g\n%g\n--facing\n%g\n--height\n%g\n--look-height\n%g\n", target.x, target.y,
            std::atan2(target.y - eye.y, target.x - eye.x), bodyHeight, ground - target.z);
        fclose(args);
    }
    EXPECT_EQ("-", Realm("game faults"));
}

// The other player and the monster stand where the realm puts them in front of the
// settled camera, the monster hurt to half its health; then the same view with the
// monster targeted. Where each must show, where the monster's bar lies and how far it is
// filled, and where its pointer shows in its name colour, is tests/realm/charshot.py's to
// compute from the arguments left beside the pictures.
TEST_F(GmViewUiDeviceTest, TheOtherPlayerAndTheHurtMonstersBarShowWhereTheyStand) {
    const AgentId other = 22, monster = 23;             // agents.OTHER_AGENT, MONSTER_AGENT
    const float fraction = 0.5f;
    for (const wchar_t * name : { L"ui_chars.png", L"ui_chars_target.png", L"ui_chars.args" })
        DeleteFileW(diskfile::ExeFile(name).c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, WalkCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    // The composite set, and the bar's and the pointer's art (gen_art.py).
    const uint32_t files[] = { 13290, 95099, 104587 };
    ASSERT_NO_FATAL_FAILURE(EnterAsAria(files, ARRSIZE(files)));
    for (int i = 0; i < 30; ++i)
        Step(50);
    MathVec3 eye, target;
    float fov;
    GmCamGetView(&eye, &target, &fov);
    const float facing = std::atan2(target.y - eye.y, target.x - eye.x);
    const MapPoint own = Where(WORLD_ASYNC);
    // Between the camera and the played character, one to each side.
    const float ahead = -150, aside = 70;
    const float fx = std::cos(facing), fy = std::sin(facing);
    const int otherX = (int)std::lround(own.x + ahead * fx - aside * fy);
    const int otherY = (int)std::lround(own.y + ahead * fy + aside * fx);
    const int monsterX = (int)std::lround(own.x + ahead * fx + aside * fy);
    const int monsterY = (int)std::lround(own.y + ahead * fy - aside * fx);
    for (const auto & move : { std::make_pair(other, std::to_string(otherX) + "," + std::to_string(otherY)),
                               std::make_pair(monster, std::to_string(monsterX) + "," + std::to_string(monsterY)) })
        ASSERT_EQ("", Realm("game agent 45 " + std::to_string(move.first) + " " + move.second + " 0"));
    ASSERT_EQ("", Realm("game agents real 34 " + std::to_string(monster) + " " + std::to_string(fraction)));
    const bool placed = UntilPosted([&] {
        Step(50);
        MathVec3 a, b;
        AvGetPosition(&a, other);
        AvGetPosition(&b, monster);
        AvStatRecord health;
        AvGetCharHealth(monster, &health);
        return a.x == (float)otherX && a.y == (float)otherY && b.x == (float)monsterX && b.y == (float)monsterY
            && health.shown == fraction;
    });
    ASSERT_TRUE(placed) << ::testing::PrintToString(RealmChars());
    // A frame drawn after half a second more, written beside the program.
    const auto shoot = [&] (const wchar_t name[]) {
        s_walkPixels.clear();
        for (int i = 0; i < 10; ++i)
            Step(50);
        const bool drawn = Until([&] {
            Pump();
            return s_walkPixels.size() == (size_t)WIDTH * HEIGHT;
        });
        return drawn && pngfile::Write(diskfile::ExeFile(name).c_str(), s_walkPixels.data(), WIDTH, HEIGHT);
    };
    ASSERT_TRUE(shoot(L"ui_chars.png"));

    GmCamGetView(&eye, &target, &fov);
    const float ground = MapQueryTerrainAltitude({ own.x, own.y }, 0);
    uint32_t nameColor = 0;
    AvGetNameColor(&nameColor, monster, 0);
    if (FILE * args = _wfopen(diskfile::ExeFile(L"ui_chars.args").c_str(), L"w")) {
        fprintf(args, "--start\n%g\n%g\n--facing\n%g\n--look-height\n%g\n--other\n%d\n%d\n--monster\n%d\n%d\n"
            "--other-height\n%g\n--monster-height\n%g\n--fraction\n%g\n--name-colour\n0x%08X\n", target.x, target.y,
            std::atan2(target.y - eye.y, target.x - eye.x), ground - target.z, otherX, otherY, monsterX, monsterY,
            AvGetHeight(other), AvGetHeight(monster), fraction, nameColor);
        fclose(args);
    }

    AvSetTarget(monster);
    ASSERT_TRUE(shoot(L"ui_chars_target.png"));
    EXPECT_EQ("-", Realm("game faults"));
}

// Five characters stand close together in front of the settled camera, each a little
// farther than the last, with every name shown: the four others' name tags, each at its
// agent's feet, would overlap and are pushed apart. Where each tag must show is
// tests/vd/ui/game/tagshot.py's to compute from the camera, where the agents stand and
// the tags' sizes; the same view without the tags (ui_tags_bare.png) shows what they cover.
TEST_F(GmViewUiDeviceTest, FiveCharactersStandingTogetherCarryStackedNameTags) {
    const uint32_t PREF_SHOW_NAMES = 89, PREF_SHOW_OTHER_NAMES = 90;
    // The other player, the monster, the non-player character and the foe (agents.py),
    // around the played character: units ahead of it (toward the camera below 0) and to
    // its right.
    static const struct { AgentId agent; float ahead, aside; } s_stand[] = {
        { 22, -45, -10 }, { 23, -38, 10 }, { 24, -31, -10 }, { 25, -24, 10 },
    };
    for (const wchar_t * name : { L"ui_tags.png", L"ui_tags_bare.png", L"ui_tags.args" })
        DeleteFileW(diskfile::ExeFile(name).c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, WalkCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    const uint32_t files[] = { 13290, 95099, 104587 };
    ASSERT_NO_FATAL_FAILURE(EnterAsAria(files, ARRSIZE(files)));
    ASSERT_EQ("", Realm("game agents company"));
    // The monster and the non-player character named (strings_en.txt).
    ASSERT_EQ("", Realm("game agents name 23 99991"));
    ASSERT_EQ("", Realm("game agents name 24 99992"));
    for (int i = 0; i < 30; ++i)
        Step(50);
    MathVec3 eye, target;
    float fov;
    GmCamGetView(&eye, &target, &fov);
    const float facing = std::atan2(target.y - eye.y, target.x - eye.x);
    const MapPoint own = Where(WORLD_ASYNC);
    const float fx = std::cos(facing), fy = std::sin(facing);
    std::vector<std::pair<AgentId, std::pair<int, int>>> stands;
    for (const auto & stand : s_stand) {
        const int x = (int)std::lround(own.x + stand.ahead * fx + stand.aside * fy);
        const int y = (int)std::lround(own.y + stand.ahead * fy - stand.aside * fx);
        stands.push_back({ stand.agent, { x, y } });
        ASSERT_EQ("", Realm("game agent 45 " + std::to_string(stand.agent) + " " + std::to_string(x) + ","
            + std::to_string(y) + " 0"));
    }
    const bool placed = UntilPosted([&] {
        Step(50);
        for (const auto & stand : stands) {
            MathVec3 at;
            if (!AvValidate(stand.first))
                return false;
            AvGetPosition(&at, stand.first);
            if (at.x != (float)stand.second.first || at.y != (float)stand.second.second)
                return false;
        }
        return true;
    });
    ASSERT_TRUE(placed) << ::testing::PrintToString(RealmChars());

    // Every name shown: each other character's tag, placed (the played character's own
    // name never shows).
    PrefSetFlag(PREF_SHOW_NAMES, 1);
    PrefSetFlag(PREF_SHOW_OTHER_NAMES, 1);
    const AgentId agents[] = { 22, 23, 24, 25 };
    auto tagOf = [this] (AgentId agent) { return FrameGetChild(View(), AT_CODE_NAME + agent); };
    const bool tagged = UntilPosted([&] {
        Step(50);
        for (AgentId agent : agents) {
            const CAtBase * tag = tagOf(agent) ? AtFindForTest(tagOf(agent)) : nullptr;
            if (!tag || (tag->m_flags & AT_FLAG_HIDDEN))
                return false;
        }
        return true;
    });
    std::string tags;
    for (AgentId agent : agents)
        tags += " " + std::to_string(agent) + (tagOf(agent) ? "" : "-");
    ASSERT_TRUE(tagged) << "tags (- none):" << tags;
    EXPECT_FALSE(tagOf(OWN_AGENT));
    auto capture = [&] (const wchar_t * name) {
        s_walkPixels.clear();
        for (int i = 0; i < 10; ++i)
            Step(50);
        const bool drawn = Until([&] {
            Pump();
            return s_walkPixels.size() == (size_t)WIDTH * HEIGHT;
        });
        ASSERT_TRUE(drawn);
        ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(name).c_str(), s_walkPixels.data(), WIDTH, HEIGHT));
    };
    ASSERT_NO_FATAL_FAILURE(capture(L"ui_tags.png"));
    GmCamGetView(&eye, &target, &fov);
    float view[2];
    GmViewGetSize(view);
    std::string lines;
    char line[256];
    for (AgentId agent : agents) {
        const FrameId tag = tagOf(agent);
        ASSERT_TRUE(tag);
        FrameSizeF name = {}, whole = {};
        FrameMeasure(FrameGetChild(tag, 0), &name, { 0, 0 });
        FrameGetRects(tag, nullptr, &whole, nullptr, nullptr);
        MathVec3 at;
        AvGetPosition(&at, agent);
        snprintf(line, sizeof(line), "--tag\n%u\n%g\n%g\n%g\n%g\n%g\n%g\n", agent, at.x, at.y, name.w, name.h, whole.w,
            whole.h);
        lines += line;
    }

    // The tags' frames hidden: the same view bare.
    for (AgentId agent : agents)
        FrameShow(tagOf(agent), false);
    ASSERT_NO_FATAL_FAILURE(capture(L"ui_tags_bare.png"));
    const float ground = MapQueryTerrainAltitude({ own.x, own.y }, 0);
    if (FILE * args = _wfopen(diskfile::ExeFile(L"ui_tags.args").c_str(), L"w")) {
        fprintf(args, "--start\n%g\n%g\n--facing\n%g\n--look-height\n%g\n--pixel-scale\n%g\n--view\n%g\n%g\n%s",
            target.x, target.y, std::atan2(target.y - eye.y, target.x - eye.x), ground - target.z, FrameGetPixelScale(),
            view[0], view[1], lines.c_str());
        fclose(args);
    }
    EXPECT_EQ("-", Realm("game faults"));
}

} // namespace gmviewtest
