// Walking as tables over the calls it makes: its reach into the character client, the
// camera, the map and the keyboard is one table of services (gmwalklocal.h), which these
// tests replace by a recorder. Keys, renewals, turns, diagonals, double taps, the
// about-face, the mouse and the stick.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>
#include "engine/map/map.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmwalk.h"
#include "vd/ui/game/gmwalklocal.h"

namespace gmwalktest {

// The recorder maps this player to agent 21 and any other id to 0, and only agent 21 passes its
// agent check.
const uint32_t PLAYER = 1;
const float    PI = 3.14159265f;

// What walking sees, and what it asked, as text.
struct World {
    // Milliseconds. Tick moves this clock by hand, so the time limits tested below depend on no
    // real time.
    uint32_t                 now = 1000;
    MathVec3                 position = { 0, 0, -100 };
    MathVec3                 velocity = {};
    MathVec2                 facing = { 1, 0 };
    MathVec3                 look = { 400, 0, 80 };
    bool                     rayHits = true;
    MapPoint                 hit = { 500, 0, 0, 0 };
    std::set<uint32_t>       held;
    std::vector<std::string> calls;
};
// Global because the recorder's entries are plain functions made from lambdas without captures and
// can reach their state no other way.
World s_world;

// Three decimals hide rounding in the computed directions. A tiny negative such as -0.0001 prints
// as "-0.000" and is folded to "0.000", so the sign of a zero never decides a comparison.
std::string Num (float v) {
    char text[32];
    snprintf(text, sizeof(text), "%.3f", (double)v);
    const std::string s = text;
    return s == "-0.000" ? "0.000" : s;
}

std::string Vec (const MathVec2 & v) {
    return Num(v.x) + "," + Num(v.y);
}

void Say (const std::string & call) {
    s_world.calls.push_back(call);
}

// The entries are matched to the members of GmWalkServices by position alone. Neighbours with the
// same signature, such as position and velocity, could be swapped without a compile error, so keep
// the order of the struct.
const GmWalkServices s_recorder = {
    [] () { return s_world.now; },
    [] (uint32_t player) -> uint32_t { return player == PLAYER ? 21 : 0; },
    [] (uint32_t agent) { return agent == 21; },
    [] (MathVec3 * out, uint32_t) { *out = s_world.position; },
    [] (MathVec3 * out, uint32_t) { *out = s_world.velocity; },
    [] (MathVec2 * out) { *out = s_world.facing; },
    [] () { return false; },
    [] (const MathVec2 & direction, float distance, int forward, int strafe, bool send) {
        // The last word keeps the send flag visible: "send" when it is true, "local" when it is
        // false. The drift test tells its cases apart by this word.
        Say("dir " + Vec(direction) + " " + Num(distance) + " " + std::to_string(forward) + " " + std::to_string(strafe)
            + (send ? " send" : " local"));
        return true;
    },
    [] (const MapPoint & point) {
        Say("point " + Vec({ point.x, point.y }) + " " + std::to_string(point.plane));
        return true;
    },
    [] (float rate) { Say("turn " + Num(rate)); },
    [] (const MathVec2 & direction) {
        // Written back so that a later read of the facing in the same tick sees the turn, as the
        // character client would show it.
        s_world.facing = direction;
        Say("face " + Vec(direction));
    },
    [] () { Say("report"); },
    [] (const MathVec2 &, MapPoint * hit) {
        *hit = s_world.hit;
        // The hit point is filled in even when this returns false, so a caller that ignored the
        // result would walk to it and fail the off-the-map check.
        return s_world.rayHits;
    },
    [] (const MapPoint & point) { Say("cursor " + Vec({ point.x, point.y })); },
    [] (MathVec3 * out) { *out = s_world.look; },
    [] () { return false; },
    [] (uint32_t mode, bool on) { Say("cam " + std::to_string(mode) + (on ? " on" : " off")); },
    [] () { Say("note"); },
    [] (uint32_t command) { return s_world.held.count(command) != 0; },
    [] (unsigned slot, float) { Say("tap+ " + std::to_string(slot)); },
    [] (unsigned slot) { Say("tap- " + std::to_string(slot)); },
};

// Expected lists are written in an extra pair of parentheses, since the macros would otherwise
// split them at the commas inside the braces.
typedef std::vector<std::string> Calls;

class GmWalkTest : public ::testing::Test {
protected:
    // Tests with several cases call this again to start each one afresh. The recorder goes in
    // before the first walking call, and the calls are cleared last, so nothing from disabling or
    // enabling shows up in a test's list.
    void SetUp () override {
        s_world = World();
        GmWalkSetServices(&s_recorder);
        GmWalkDisable();
        GmWalkSetDoubleTap(false);
        GmWalkEnable(PLAYER);
        s_world.calls.clear();
    }
    // Walking is disabled while the recorder is still installed, so whatever it calls on the way
    // out lands there.
    void TearDown () override {
        GmWalkDisable();
        GmWalkSetServices(nullptr);
    }
    // A tick ms after the last one, the character moved by (dx, dy); its calls.
    static Calls Tick (uint32_t ms, float dx = 0, float dy = 0) {
        // Anything recorded since the previous tick is dropped here. A test that cares about calls
        // made outside a tick must read them before ticking.
        s_world.calls.clear();
        s_world.now += ms;
        s_world.position.x += dx;
        s_world.position.y += dy;
        GmWalkUpdate(ms / 1000.0f);
        return s_world.calls;
    }
    // The held set changes before the handler runs, so a handler that asks which keys are down
    // already sees the new state. The command must be one walking handles, or the expectation
    // fails.
    static Calls Key (uint32_t command, bool down = true) {
        s_world.calls.clear();
        bool handled = false;
        if (down) {
            s_world.held.insert(command);
            GmWalkOnKeyDown(command, &handled);
        }
        else {
            s_world.held.erase(command);
            GmWalkOnKeyUp(command, &handled);
        }
        EXPECT_TRUE(handled) << command;
        return s_world.calls;
    }
};

TEST_F(GmWalkTest, ForwardWalksWhereTheCameraLooksAndRenewsNearTheTarget) {
    Key(GM_WALK_KEY_FORWARD);
    EXPECT_EQ((Calls { "face 1.000,0.000", "dir 1.000,0.000 768.000 1 0 send", "cam 4 on" }), Tick(16));
    EXPECT_EQ(Calls(), Tick(100, 30));
    EXPECT_EQ(Calls(), Tick(600, 480));                 // 510 of 768: still further than 256
    // Now 540 of 768 are covered and 228 remain, under the 256, so the same order goes out again.
    // Over 700 ms had passed before this without a renewal: with a steady direction it is distance
    // that counts.
    EXPECT_EQ((Calls { "dir 1.000,0.000 768.000 1 0 send" }), Tick(100, 30));
    Key(GM_WALK_KEY_FORWARD, false);
    EXPECT_EQ((Calls { "report", "cam 4 off" }), Tick(16));
}

TEST_F(GmWalkTest, ADriftingDirectionRenewsBySizeAndTime) {
    // (ms since the order, squared drift of the wanted direction) -> what goes out.
    static const struct { uint32_t ms; float driftSq; const char * call; } s_cases[] = {
        { 200, 0.1f, "local" }, { 200, 0.5f, "local" },
        { 300, 0.1f, "local" }, { 300, 0.5f, "send" },
        { 600, 0.1f, "send" }, { 600, 0.0001f, nullptr },
    };
    for (const auto & c : s_cases) {
        SetUp();
        Key(GM_WALK_KEY_FORWARD);
        Tick(16);
        // The squared distance between two unit vectors is 2 - 2 cos(angle), so the angle follows
        // from the drift: 0.5 gives cos 0.75, about 41 degrees.
        const float angle = std::acos(1 - c.driftSq / 2);
        s_world.facing = { std::cos(angle), std::sin(angle) };
        const Calls calls = Tick(c.ms);
        if (!c.call) {
            EXPECT_EQ(Calls(), calls) << c.ms << " ms, " << c.driftSq;
            continue;
        }
        ASSERT_EQ(1u, calls.size()) << c.ms << " ms, " << c.driftSq;
        EXPECT_EQ("dir " + Vec(s_world.facing) + " 768.000 1 0 " + c.call, calls[0]) << c.ms << " ms, " << c.driftSq;
    }
}

TEST_F(GmWalkTest, TurningInPlaceAtOnceAndWhileWalkingRampingUp) {
    Key(GM_WALK_KEY_TURN_PLUS);
    // A tenth of a second, as in Tick(100), at 2.0943952 radians a second: 0.209 radians, or 12
    // degrees.
    const float full = 0.1f * 2.0943952f;
    EXPECT_EQ((Calls { "note", "face " + Vec({ std::cos(full), std::sin(full) }), "turn 1.000", "cam 4 on" }), Tick(100));
    SetUp();
    Key(GM_WALK_KEY_FORWARD);
    Key(GM_WALK_KEY_TURN_MINUS);
    // While walking, the first 100 ms reach a rate of only 0.425, so the turn is about 5.1 degrees
    // instead of 12. The minus is the direction of the key.
    const float ramped = -0.425f * full;
    const MathVec2 f = { std::cos(ramped), std::sin(ramped) };
    // The walk first takes the old facing, then turns, and the order sent uses the turned
    // direction, not the one it started from.
    EXPECT_EQ((Calls { "note", "face 1.000,0.000", "face " + Vec(f), "turn -0.425", "dir " + Vec(f) + " 768.000 1 0 send",
                       "cam 4 on" }), Tick(100));
}

TEST_F(GmWalkTest, DiagonalsWeighForwardTwiceAndBackwardAlike) {
    // With the facing along +x, strafing plus points to -y. Forward and strafe add to (2, -1),
    // scaled to 0.894,-0.447; backward and strafe add to (-1, -1), scaled to -0.707,-0.707.
    static const struct { uint32_t along; int forward; MathVec2 move; } s_cases[] = {
        { GM_WALK_KEY_FORWARD, 1, { 2 / std::sqrt(5.0f), -1 / std::sqrt(5.0f) } },
        { GM_WALK_KEY_BACKWARD, -1, { -std::sqrt(0.5f), -std::sqrt(0.5f) } },
    };
    for (const auto & c : s_cases) {
        SetUp();
        Key(c.along);
        Key(GM_WALK_KEY_STRAFE_PLUS);
        const Calls calls = Tick(16);
        ASSERT_EQ(3u, calls.size());
        // Entry 1 is the order; the facing call comes before it and the camera call after it.
        EXPECT_EQ("dir " + Vec(c.move) + " 768.000 " + std::to_string(c.forward) + " 1 send", calls[1]);
    }
}

TEST_F(GmWalkTest, ReleasingForwardWhileBackwardIsHeldWalksBackward) {
    Key(GM_WALK_KEY_BACKWARD);
    Key(GM_WALK_KEY_FORWARD);
    // Forward was pressed last and wins over the backward key that is still down.
    EXPECT_EQ("dir 1.000,0.000 768.000 1 0 send", Tick(16)[1]);
    Key(GM_WALK_KEY_FORWARD, false);
    EXPECT_EQ((Calls { "dir -1.000,0.000 768.000 -1 0 send" }), Tick(16));
    Key(GM_WALK_KEY_BACKWARD, false);
    EXPECT_EQ((Calls { "report", "cam 4 off" }), Tick(16));
}

TEST_F(GmWalkTest, DoubleTapForwardRunsOn) {
    GmWalkSetDoubleTap(true);
    // The recorder only notes that timer 1 was started and never fires it. The window for a second
    // tap stays open until the test calls GmWalkOnTapTimer.
    EXPECT_EQ((Calls { "tap+ 1" }), Key(GM_WALK_KEY_FORWARD));
    Key(GM_WALK_KEY_FORWARD, false);
    EXPECT_EQ((Calls { "tap- 1" }), Key(GM_WALK_KEY_FORWARD));
    Key(GM_WALK_KEY_FORWARD, false);
    // Auto-run walks on with no key held.
    EXPECT_EQ("dir 1.000,0.000 768.000 1 0 send", Tick(16)[1]);
    EXPECT_EQ(Calls(), Tick(100, 30));

    // A second press after the window is an ordinary one.
    SetUp();
    GmWalkSetDoubleTap(true);
    Key(GM_WALK_KEY_FORWARD);
    Key(GM_WALK_KEY_FORWARD, false);
    // The timer running out closes the window, so the next press opens a new one ("tap+ 1") where
    // a second tap would have cancelled it ("tap- 1").
    GmWalkOnTapTimer(1);
    EXPECT_EQ((Calls { "tap+ 1" }), Key(GM_WALK_KEY_FORWARD));
    // This tick starts the walk, so that the release has something to stop.
    Tick(16);
    Key(GM_WALK_KEY_FORWARD, false);
    EXPECT_EQ((Calls { "report", "cam 4 off" }), Tick(16));
}

TEST_F(GmWalkTest, DoubleTapBackwardTurnsAbout) {
    GmWalkSetDoubleTap(true);
    EXPECT_EQ((Calls { "tap+ 2" }), Key(GM_WALK_KEY_BACKWARD));
    Key(GM_WALK_KEY_BACKWARD, false);
    EXPECT_EQ((Calls { "tap- 2" }), Key(GM_WALK_KEY_BACKWARD));
    Key(GM_WALK_KEY_BACKWARD, false);
    // Two units toward the camera, facing it; the walking camera is held.
    EXPECT_EQ((Calls { "dir -1.000,0.000 2.000 1 0 send", "face -1.000,0.000", "cam 4 on" }), Tick(16));
    GmWalkOnTapTimer(2);
    // The about-face key does it too, once no mouse button is held.
    GmWalkOnButtons(0x4, true);
    Key(GM_WALK_KEY_ABOUT_FACE);
    EXPECT_EQ(Calls(), Tick(16));
}

TEST_F(GmWalkTest, TheMouseClicksHoldsAndSteers) {
    // A click on the ground: the cursor and one point move; the same point again sends nothing.
    const MathVec2 screen = { 0, -0.5f };
    s_world.calls.clear();
    GmWalkClickToMove(screen);
    EXPECT_EQ((Calls { "cursor 500.000,0.000", "point 500.000,0.000 0" }), s_world.calls);
    EXPECT_EQ(Calls(), Tick(500));
    // Let go after 500 ms, short of the 750 that would turn the click into a held walk.
    GmWalkOnPrimaryUp();
    s_world.calls.clear();
    GmWalkClickToMove(screen);
    EXPECT_EQ((Calls { "cursor 500.000,0.000" }), s_world.calls);
    // Held 750 ms, the button walks toward the cursor, renewed every 100 ms, steering.
    EXPECT_EQ(Calls(), Tick(700));
    // 700 + 60 = 760 ms since the click, just past the 750.
    EXPECT_EQ((Calls { "dir 1.000,0.000 768.000 1 0 send", "cam 6 on" }), Tick(60));
    EXPECT_EQ(Calls(), Tick(50, 10));
    s_world.hit = { 500, 300, 0, 0 };
    // The second 50 ms complete the 100 since the last order. From x = 20 to the new hit at (500,
    // 300) the way is (480, 300), which scales to 0.848,0.530, hence the "dir 0.8".
    const Calls renewed = Tick(50, 10);
    ASSERT_EQ(1u, renewed.size());
    EXPECT_EQ(0u, renewed[0].find("dir 0.8"));
    // Let go: the character faces where the camera looks and stops.
    s_world.calls.clear();
    // The release acts at once instead of on the next tick, so the list is cleared by hand and
    // read directly.
    GmWalkOnPrimaryUp();
    EXPECT_EQ((Calls { "face 1.000,0.000", "cam 6 off", "report" }), s_world.calls);
    // Off the map nothing is hit and nothing moves.
    s_world.rayHits = false;
    s_world.calls.clear();
    GmWalkClickToMove(screen);
    EXPECT_EQ(Calls(), s_world.calls);
}

TEST_F(GmWalkTest, TheStickWalksRelativeToTheCamera) {
    GmWalkOnAnalog({ 0, 1 });
    EXPECT_EQ((Calls { "dir 1.000,0.000 768.000 1 0 send", "cam 3 on" }), Tick(16));
    // Stick left becomes a direction of its own, +y, still reported as forward 1 and strafe 0, and
    // it is sent though only 16 ms have passed since the last order.
    GmWalkOnAnalog({ -1, 0 });
    EXPECT_EQ((Calls { "dir 0.000,1.000 768.000 1 0 send" }), Tick(16));
    GmWalkOnAnalog({ 0, 0 });
    EXPECT_EQ((Calls { "face 1.000,0.000", "cam 3 off", "report" }), Tick(16));
}

TEST_F(GmWalkTest, WalkingIsOffWithoutAPlayerAndKeysNotItsOwnAreLeft) {
    GmWalkDisable();
    bool handled = false;
    // Called directly because Key expects the command to be handled.
    GmWalkOnKeyDown(GM_WALK_KEY_FORWARD, &handled);
    EXPECT_EQ(Calls(), Tick(16));
    GmWalkOnKeyDown(206, &handled);
    EXPECT_FALSE(handled);
    GmWalkOnKeyUp(206, &handled);
    EXPECT_FALSE(handled);
}

} // namespace gmwalktest
