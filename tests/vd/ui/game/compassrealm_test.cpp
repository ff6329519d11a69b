// The compass against the realm's game server (tests/realm/servers/compassflags.py): a
// stroke drawn on the compass reaches the server as 49 with its knots, another drawer's
// stroke (146) and ping (147) show, and the party flag the client asks for (31) comes
// back as the focus point (103) and shows as the flag's icon, until clearing every flag
// sends +infinity and the answer takes the icon away.
#include <sstream>
#include "gmviewtest.h"
#include "vd/mission/missiontest.h"
#include "vd/char/charcli.h"
#include "vd/ui/game/compass/compassint.h"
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
    ASSERT_NO_FATAL_FAILURE(ConnectRealm());
    Enter(GameMap("flat.map"));
    ASSERT_NO_FATAL_FAILURE(EnterAgents());
    const FrameId compass = FrameGetChild(View(), GM_VIEW_CHILD_COMPASS);
    ASSERT_TRUE(compass);
    ASSERT_TRUE(UntilPosted([&] { return CompassCanvasForTests(compass) != nullptr; }));
    CCompassCanvas * canvas = CompassCanvasForTests(compass);
    FrameSizeF size;
    FrameGetRects(compass, nullptr, &size, nullptr, nullptr);
    CompassRect rect;
    CompassRectFromFrame(size.w, size.h, &rect);
    const float cx = rect.x0 + rect.Width() / 2, cy = rect.y0 + rect.Height() / 2, step = rect.Size() / 100;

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

} // namespace compassrealmtest
