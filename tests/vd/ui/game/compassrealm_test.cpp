// The compass against the realm's game server (tests/realm/servers/compassflags.py): a
// stroke drawn on the compass reaches the server as 49 with its knots, another drawer's
// stroke (146) and ping (147) show, and the party flag the client asks for (31) comes
// back as the focus point (103) and shows as the flag's icon, until clearing every flag
// sends +infinity and the answer takes the icon away. On Wine's Direct3D 9 device, the
// compass drawn over the realm's map (ui_compass.png for compassshot.py).
#include <cmath>
#include <map>
#include <sstream>
#include "gmviewtest.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grdev.h"
#include "support/diskfile.h"
#include "support/pngfile.h"
#include "support/realmfiles.h"
#include "vd/agentview/avcalls.h"
#include "vd/mission/missiontest.h"
#include "vd/char/charcli.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/mission/missioncli.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/compass/compassint.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmview.h"

namespace compassrealmtest {

using namespace gmviewtest;

class CompassRealmTest : public GmViewUiTest {
protected:
    static void Mouse (FrameId w, uint32_t msgId, float x, float y) {
        FrameMouseMsg m = {};
        m.x = x;
        m.y = y;
        FrameMsgSend(FrameFromPublicId(w), msgId, &m, nullptr);
    }
    // The played character on the realm's flat map, and the view's compass once built.
    void EnterCompass (FrameId * compass) {
        ASSERT_NO_FATAL_FAILURE(ConnectRealm());
        Enter(GameMap("flat.map"));
        ASSERT_NO_FATAL_FAILURE(EnterAgents());
        *compass = FrameGetChild(View(), GM_VIEW_CHILD_COMPASS);
        ASSERT_TRUE(*compass);
        ASSERT_TRUE(UntilPosted([&] { return CompassCanvasForTests(*compass) && CompassTargetForTests(*compass); }));
    }
};

// The knots of "49 ID K,K,..." lines.
std::vector<uint32_t> Knots (const std::vector<std::string> & lines, size_t * longest) {
    std::vector<uint32_t> knots;
    *longest = 0;
    for (const std::string & line : lines) {
        std::istringstream in(line);
        std::string id, stroke, list;
        in >> id >> stroke >> list;
        size_t count = 0;
        std::istringstream elems(list);
        for (std::string k; std::getline(elems, k, ',');) {
            knots.push_back((uint32_t)std::stoul(k));
            ++count;
        }
        *longest = std::max(*longest, count);
    }
    return knots;
}

TEST_F(CompassRealmTest, StrokesPingsAndFlagsGoThroughTheGameServer) {
    FrameId compass = 0;
    ASSERT_NO_FATAL_FAILURE(EnterCompass(&compass));
    CCompassCanvas * canvas = CompassCanvasForTests(compass);
    FrameSizeF size;
    FrameGetRects(compass, nullptr, &size, nullptr, nullptr);
    CompassRect rect;
    CompassRectFromFrame(size.w, size.h, &rect);
    const float cx = rect.x0 + rect.Width() / 2, cy = rect.y0 + rect.Height() / 2, step = rect.Size() / 100;

    // Dots: the character itself, the other player and the monster the realm put beside it
    // (agents.OTHER_AGENT and MONSTER_AGENT), each once, near the disc's centre.
    const CCompassTarget * target = CompassTargetForTests(compass);
    ASSERT_TRUE(target);
    auto dotted = [&] (AgentId agent) {
        unsigned n = 0;
        for (unsigned i = 0; i < target->Agents().Count(); ++i)
            n += target->Agents()[i] == agent ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(UntilPosted([&] {
        Turn(20);
        return dotted(OWN_AGENT) && dotted(22) && dotted(23);
    })) << target->Agents().Count() << " dots";
    for (AgentId agent : { OWN_AGENT, (AgentId)22, (AgentId)23 })
        EXPECT_EQ(1u, dotted(agent)) << agent;
    // North kept up (preference 92): the character's own dot gives way to its arrow, and
    // the disc no longer turns with the view.
    PrefSetFlag(COMPASS_PREF_NORTH_UP, 1);
    Turn(20);
    EXPECT_TRUE(target->ArrowShown());
    EXPECT_EQ(0u, dotted(OWN_AGENT));
    EXPECT_EQ(1u, dotted(22));
    const float * shown = CompassViewForTests(compass);
    ASSERT_TRUE(shown);
    EXPECT_FLOAT_EQ(0, shown[2]);
    EXPECT_FLOAT_EQ(1, shown[3]);
    PrefSetFlag(COMPASS_PREF_NORTH_UP, 0);
    Turn(20);
    EXPECT_FALSE(target->ArrowShown());
    EXPECT_EQ(1u, dotted(OWN_AGENT));

    // A stroke of a dozen knots: every knot reaches the server, in messages of at most 11.
    RealmRequests({ "49" });
    Mouse(compass, FRAME_MSG_BUTTON_DOWN, cx - 20 * step, cy);
    for (int i = 0; i < 12; ++i) {
        Turn(30);
        Mouse(compass, FRAME_MSG_MOUSE_MOVE, cx - 20 * step + 3 * step * (float)i, cy + step * (float)i);
    }
    Mouse(compass, FRAME_MSG_BUTTON_UP, cx + 16 * step, cy + 11 * step);
    for (int i = 0; i < 20; ++i)
        Turn(20);
    size_t longest = 0;
    const std::vector<uint32_t> knots = Knots(RealmRequests({ "49 " }), &longest);
    EXPECT_EQ(14u, knots.size()) << "the start, twelve moves and the end";
    EXPECT_LE(longest, 11u);
    ASSERT_FALSE(knots.empty());
    EXPECT_NE(knots.front(), knots[knots.size() / 2]) << "the knots follow the stroke";

    // Another drawer's stroke and ping.
    ASSERT_EQ("", Realm("game char 146 42 5 0x00010001,0x00020003,0x00030005"));
    ASSERT_TRUE(UntilPosted([&] { return canvas->FindStroke(42, 5) != nullptr; }));
    EXPECT_EQ(3u, canvas->FindStroke(42, 5)->points.Count());
    const unsigned pings = canvas->Pings().Count();
    ASSERT_EQ("", Realm("game char 147 0x00100010 4278255360"));
    ASSERT_TRUE(UntilPosted([&] { return canvas->Pings().Count() > pings; }));
    EXPECT_EQ(0xFF00FF00u, canvas->Pings().Last().color);

    // The party flag: asked for (flags go out on game maps only), answered, shown; cleared
    // the same way.
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    CharCliCompassFlagAll({ 1000, 2000, 0, 0 });
    ASSERT_TRUE(UntilPosted([&] { return canvas->GetFlag(0).model != nullptr; }));
    EXPECT_FLOAT_EQ(1000, canvas->GetFlag(0).x);
    const std::vector<std::string> placed = RealmRequests({ "31 " });
    ASSERT_EQ(1u, placed.size());
    EXPECT_EQ(0u, placed[0].rfind("31 1000", 0)) << placed[0];
    FrameSendMsg(compass, COMPASS_MSG_CLEAR_ALL, nullptr, nullptr);
    ASSERT_TRUE(UntilPosted([&] { return canvas->GetFlag(0).model == nullptr; }));
    const std::vector<std::string> cleared = RealmRequests({ "31 " });
    ASSERT_EQ(1u, cleared.size());
    EXPECT_NE(std::string::npos, cleared[0].find("inf")) << cleared[0];
}

// The plane the server answers a flag with is the plane its ghost stands on in the world
// (a flag on a bridge or an upper floor): the party flag on plane 2, a hero's on plane 3.
TEST_F(CompassRealmTest, AFlagsGhostKeepsThePlaneOfItsPoint) {
    const uint32_t HERO_AGENT = 60;
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const FrameId compass = FrameGetChild(View(), GM_VIEW_CHILD_COMPASS);
    ASSERT_TRUE(compass);
    ASSERT_TRUE(UntilPosted([&] { return CompassCanvasForTests(compass) != nullptr; }));
    CCompassCanvas * canvas = CompassCanvasForTests(compass);
    CharCliContext * c = CharCliGetContext();
    CharCliActiveHero hero = {};
    hero.hero = 5;
    hero.agent = HERO_AGENT;
    hero.movePoint = { INFINITY, INFINITY, 0, 0 };
    c->heroes.active.Add(hero);
    struct HeroesCleared {
        CharCliContext * c;
        ~HeroesCleared () { c->heroes.active.Clear(); }
    } cleared = { c };
    missiontest::Context().map = MISSION_CLI_MAP_GAME;
    AvCallsReset();
    CharCliCompassFlagAll({ 1000, 2000, 2, 0 });
    CharCliCompassFlagAgent(HERO_AGENT, { 1500, 2500, 3, 0 });
    ASSERT_TRUE(UntilPosted([&] { return canvas->GetFlag(0).model && canvas->GetFlag(1).model; }));
    std::map<uint32_t, uint32_t> planes;
    unsigned count = 0;
    const AvCall * calls = AvCallsGet(&count);
    for (unsigned i = 0; i < count; ++i)
        if (calls[i].call == AV_CALL_FLAG_SET)
            planes[calls[i].words[0]] = calls[i].words[1];
    EXPECT_EQ((std::map<uint32_t, uint32_t>{ { 0, 2 }, { 1, 3 } }), planes) << "flag: plane";
    FrameSendMsg(compass, COMPASS_MSG_CLEAR_ALL, nullptr, nullptr);
    ASSERT_TRUE(UntilPosted([&] { return !canvas->GetFlag(0).model && !canvas->GetFlag(1).model; }));
}

// The models the compass draws on its layer of the quest marker and the player's arrow.
unsigned QuestLayerModels (FrameId compass) {
    const unsigned LAYER_QUEST = 8;
    TArray<HGrModel> models;
    FrameContentCollectLayer(FrameFromId(compass), LAYER_QUEST, &models);
    return models.Count();
}

// North kept up (preference 92), the played character's arrow is drawn in place of its
// dot; once the character has left the map there is no focus agent, and no arrow is
// drawn where it last stood.
TEST_F(CompassRealmTest, TheArrowGoesWithTheFocusAgent) {
    FrameId compass = 0;
    ASSERT_NO_FATAL_FAILURE(EnterCompass(&compass));
    const CCompassTarget * target = CompassTargetForTests(compass);
    const uint32_t northUp = PrefGetFlag(COMPASS_PREF_NORTH_UP);
    PrefSetFlag(COMPASS_PREF_NORTH_UP, 1);
    EXPECT_TRUE(Until([&] { Turn(20); return target->ArrowShown() && QuestLayerModels(compass) == 1; }))
        << QuestLayerModels(compass) << " models";
    ASSERT_EQ("", Realm("game agents gone " + std::to_string(OWN_AGENT)));
    ASSERT_TRUE(UntilPosted([] { return AvGetFocusAgent() == 0; }));
    Turn(20);
    Turn(20);
    EXPECT_FALSE(target->ArrowShown());
    EXPECT_EQ(0u, QuestLayerModels(compass)) << "no quest, no arrow";
    PrefSetFlag(COMPASS_PREF_NORTH_UP, northUp);
}

//===========================================================================
// On Wine's Direct3D 9 device
//===========================================================================
// The compass over the realm's flat map with a turned camera, its map picture cut from
// four chunks of one known colour each that meet under the character, a quest far
// outside the disc and a stroke dragged across the disc's lower half (ui_compass.png,
// ui_compass.args), for compassshot.py.
std::vector<uint32_t> s_compassPixels;

uint32_t CompassCaptureProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_AFTER_DRAW) {
        s_compassPixels.assign((size_t)WIDTH * HEIGHT, 0);
        GrDeviceCaptureScreen(nullptr, GR_FORMAT_ARGB8888, { WIDTH, HEIGHT }, s_compassPixels.data());
        return 0;
    }
    return FrameDefProc(hdr, data, result);
}

const UiStartPos SHOT_START  = { 100, -200, 0, 0 };
const float      SHOT_FACING = 0.6f;
// DXT1 colours (5-6-5) of chunks (0, 0), (1, 0), (0, 1) and (1, 1).
const uint16_t   SHOT_CHUNKS[4] = { 0xF800, 0x07E0, 0x001F, 0xFFE0 };

// Chunks of one colour each, the character's start at the corner where they meet.
class CShotSource : public CCompassMapBits {
public:
    static CCompassMapBits * Make () {
        CShotSource * bits = new CShotSource();
        CompassMapSource s = {};
        const float r[4] = { SHOT_START.x - 512 * 96.0f, SHOT_START.y - 512 * 96.0f, SHOT_START.x + 512 * 96.0f,
                             SHOT_START.y + 512 * 96.0f };
        memcpy(s.mapRect, r, sizeof(r));
        const int32_t g[4] = { 0, 0, 1024, 1024 };
        memcpy(s.region, g, sizeof(g));
        bits->Init(s);
        return bits;
    }
protected:
    bool LoadDxt1 (const wchar_t path[], CompassImage * out) override {
        unsigned chunk;
        if (swscanf(path, L"chunk %u", &chunk) != 1)
            return CCompassMapBits::LoadDxt1(path, out);
        out->width = out->height = 512;
        out->blocks.SetCount(128 * 128 * 8);
        const uint8_t block[8] = { (uint8_t)SHOT_CHUNKS[chunk], (uint8_t)(SHOT_CHUNKS[chunk] >> 8),
                                   (uint8_t)SHOT_CHUNKS[chunk], (uint8_t)(SHOT_CHUNKS[chunk] >> 8), 0, 0, 0, 0 };
        for (unsigned b = 0; b < 128 * 128; ++b)
            memcpy(out->blocks.Ptr() + b * 8, block, 8);
        return true;
    }
    const wchar_t * ChunkFile (uint32_t x, uint32_t y) override {
        m_name = L"chunk " + std::to_wstring(y * 2 + x);
        return x < 2 && y < 2 ? m_name.c_str() : nullptr;
    }
private:
    std::wstring m_name;
};

class GmViewUiCompassShotTest : public GmViewUiTest {
protected:
    GmViewUiCompassShotTest () : GmViewUiTest(true) {}
    void TearDown () override {
        CompassSetMapBitsForTests(nullptr);
        GmViewUiTest::TearDown();
    }
};

TEST_F(GmViewUiCompassShotTest, TheDiscShowsTheChunksUnderTheRoseAndTheQuestOnTheRim) {
    DeleteFileW(diskfile::ExeFile(L"ui_compass.png").c_str());
    DeleteFileW(diskfile::ExeFile(L"ui_compass.args").c_str());
    FrameSubscribeMsg(FrameCreate(0, 0, 0, CompassCaptureProc, nullptr, nullptr), FRAME_MSG_AFTER_DRAW);
    // The compass's art, as the start-up set brings it.
    const uint32_t art[] = { 143016, 143015, 143017, 256680, 256681, 256682, 50465, 50466, 50468, 49225, 111829,
                             111831, 23867, 158487, 9153 };
    Realm("files reset");
    std::string said;
    ASSERT_TRUE(realm::FetchFiles(m_archive, art, ARRSIZE(art), &said)) << said;
    CompassSetMapBitsForTests(CShotSource::Make);
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"), SHOT_START, SHOT_FACING);
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const FrameId compass = FrameGetChild(View(), GM_VIEW_CHILD_COMPASS);
    ASSERT_TRUE(compass);
    const float * view = nullptr;
    ASSERT_TRUE(UntilPosted([&] {
        Step(50);
        view = CompassViewForTests(compass);
        return view && std::fabs(view[0] - SHOT_START.x) < 1 && std::fabs(view[1] - SHOT_START.y) < 1;
    }));
    // The camera turned off north (the follow camera keeps a turn the player drags).
    ASSERT_TRUE(UntilPosted([&] {
        GmCamOnDrag(GM_CAM_DRAG_TURN, { 40, 0 });
        Step(50);
        view = CompassViewForTests(compass);
        return std::fabs(view[2]) > 0.5f;
    })) << "looking along " << view[2] << ", " << view[3];
    for (int i = 0; i < 20; ++i)
        Step(50);
    // A quest 20000 units along the map's y axis, far outside the 4500 of the disc.
    const float questX = SHOT_START.x, questY = SHOT_START.y + 20000;
    CharCliQuestMarker quest = { 41, questX, questY, 0, 0, MissionCliGetMapId(), 0 };
    Broadcast(CHAR_UI_MSG_QUEST_MARKED, &quest);
    // The pulse goes after a second; the arrow stays.
    for (int i = 0; i < 30; ++i)
        Step(50);
    // A stroke across the disc's lower half, from left to right, a knot every 30 ms.
    FrameSizeF frameSize;
    FrameGetRects(compass, nullptr, &frameSize, nullptr, nullptr);
    CompassRect disc;
    CompassRectFromFrame(frameSize.w, frameSize.h, &disc);
    const float sx0 = disc.x0 + disc.Width() * 0.25f, sx1 = disc.x0 + disc.Width() * 0.75f;
    const float sy = disc.y0 + disc.Height() * 0.3f;
    const unsigned STROKE_STEPS = 8;
    FrameMouseMsg m = {};
    m.x = sx0;
    m.y = sy;
    FrameMsgSend(FrameFromPublicId(compass), FRAME_MSG_BUTTON_DOWN, &m, nullptr);
    for (unsigned i = 1; i <= STROKE_STEPS; ++i) {
        Step(30);
        m.x = sx0 + (sx1 - sx0) * (float)i / STROKE_STEPS;
        FrameMsgSend(FrameFromPublicId(compass), FRAME_MSG_MOUSE_MOVE, &m, nullptr);
    }
    FrameMsgSend(FrameFromPublicId(compass), FRAME_MSG_BUTTON_UP, &m, nullptr);
    // It stays for seconds (each point fades over five).
    for (int i = 0; i < 30; ++i)
        Step(50);
    const CCompassCanvas * canvas = CompassCanvasForTests(compass);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(1u, canvas->DrawnCounts().Count()) << "the stroke after 1.5 s";
    s_compassPixels.clear();
    ASSERT_TRUE(Until([] {
        Pump();
        return s_compassPixels.size() == (size_t)WIDTH * HEIGHT;
    }));
    view = CompassViewForTests(compass);
    ASSERT_TRUE(view);
    ASSERT_TRUE(pngfile::Write(diskfile::ExeFile(L"ui_compass.png").c_str(), s_compassPixels.data(), WIDTH, HEIGHT));

    // The compass rectangle in the picture's pixels (y down).
    FrameSizeF root, size;
    FrameGetRootSize(&root);
    FramePointF position, low;
    FrameGetRects(compass, &position, &size, nullptr, nullptr);
    FrameMapPointBetween(&low, FrameGetParent(compass), position, 0);
    CompassRect rect;
    CompassRectFromFrame(size.w, size.h, &rect);
    const float scale = WIDTH / root.w;
    FILE * args = _wfopen(diskfile::ExeFile(L"ui_compass.args").c_str(), L"w");
    ASSERT_TRUE(args);
    fprintf(args, "--frame %.2f %.2f %.2f %.2f\n", low.x * scale, HEIGHT - (low.y + size.h) * scale,
        (low.x + size.w) * scale, HEIGHT - low.y * scale);
    fprintf(args, "--rect %.3f %.3f %.3f %.3f\n", rect.x0 * scale, rect.y0 * scale, rect.x1 * scale, rect.y1 * scale);
    fprintf(args, "--view %.3f %.3f %.6f %.6f\n", view[0], view[1], view[2], view[3]);
    fprintf(args, "--corner %.3f %.3f\n", SHOT_START.x, SHOT_START.y);
    for (uint16_t c : SHOT_CHUNKS)
        fprintf(args, "--chunk %u\n", c);
    fprintf(args, "--quest %.3f %.3f\n", questX, questY);
    fprintf(args, "--stroke %.3f %.3f %.3f\n", sx0 * scale, sx1 * scale, sy * scale);
    fclose(args);
}

} // namespace compassrealmtest
