// What the game view's tests share: the fixture on the interface's test fixture (a
// desktop, the recording driver, or Wine's device), its map entry, input events, the
// realm's login and game servers with the account's character, and the character
// messages the realm logged.
#pragma once
#include "vd/ui/uitest.h"
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/time.h"
#include "engine/agent/agentlocal.h"
#include "engine/agent/agenttest.h"
#include "engine/gr/grdev.h"
#include "engine/map/map.h"
#include "net/msg/msg.h"
#include "support/loglines.h"
#include "support/diskfile.h"
#include "support/pngfile.h"
#include "support/realm.h"
#include "support/realmfiles.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"
#include "vd/composite/composite.h"
#include "vd/const/constmission.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontest.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/game/gmcam.h"
#include "vd/ui/game/gmcamlocal.h"
#include "vd/ui/game/gmview.h"
#include "vd/ui/game/gmviewlocal.h"
#include "vd/ui/game/gmwalk.h"
#include "vd/ui/game/gmwalklocal.h"

using namespace uitest;

namespace gmviewtest {

const AgentId  OWN_AGENT = 21;               // agents.OWN_AGENT
const uint32_t TEAM      = 0x7465616D;       // agents.TEAM
const uint32_t KEY_W     = OS_KEY_A + ('W' - 'A');
const uint32_t GM_TEST_MAP = 860;            // a map row the tests stand in
const TextId   TEXT_LITERAL = 8;             // "%str1%": a literal text coded for the interface

inline std::wstring GameMap (const char name[]) {
    const char * dir = getenv("VD_GAME_MAPS");
    const std::string path = std::string(dir ? dir : "") + "\\" + name;
    return std::wstring(path.begin(), path.end());
}

// Walking's calls, for the tests that only look at the view's routing.
inline std::vector<std::string> s_walked;
inline MathVec3 s_walkLook = { 1, 0, 0 };
inline const GmWalkServices s_walkRecorder = {
    [] () { return TimeGetMs(); },
    [] (uint32_t) -> uint32_t { return OWN_AGENT; },
    [] (uint32_t) { return true; },
    [] (MathVec3 * out, uint32_t) { *out = { 0, 0, 0 }; },
    [] (MathVec3 * out, uint32_t) { *out = { 0, 0, 0 }; },
    [] (MathVec2 * out) { *out = { 1, 0 }; },
    [] () { return false; },
    [] (const MathVec2 &, float, int forward, int, bool) {
        s_walked.push_back("dir " + std::to_string(forward));
        return true;
    },
    [] (const MapPoint &) {
        s_walked.push_back("point");
        return true;
    },
    [] (float) { s_walked.push_back("turn"); },
    [] (const MathVec2 &) { s_walked.push_back("face"); },
    [] () { s_walked.push_back("report"); },
    [] (const MathVec2 &, MapPoint *) { return false; },
    [] (const MapPoint &) {},
    [] (MathVec3 * out) { *out = s_walkLook; },
    [] () { return false; },
    [] (uint32_t mode, bool on) { s_walked.push_back("cam " + std::to_string(mode) + (on ? " on" : " off")); },
    [] () {},
    [] (uint32_t) { return false; },
    [] (unsigned, float) {},
    [] (unsigned) {},
};

inline std::vector<std::string> RealmChars ();

class GmViewUiTest : public UiTest {
protected:
    explicit GmViewUiTest (bool realDevice = false) : UiTest(realDevice) {}
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        s_walked.clear();
        // The orbit state remembers its distance and yaw across views: each test starts
        // from a camera as built.
        GmCamReset();
        CamGetState().~CCamState();
        new (&CamGetState()) CCamState();
        CamGetFirstPerson() = { 0, 0 };
    }
    void TearDown () override {
        GmWalkSetServices(nullptr);
        if (m_netStarted)
            NetCliShutdown();
        UiTest::TearDown();
        missiontest::ResetContext();
    }
    FrameId View () const { return Child(CONTROL_GAME_VIEW); }
    // The map loaded through the Game frame and the view built on it.
    void Enter (const std::wstring & path, const UiStartPos & start = { 100, -200, 0, 0 }, float facing = 0) {
        UiLoadingParams params = { 100, 0, 1 };
        Broadcast(UI_MSG_LOADING, &params);
        uint32_t loaded = 0;
        UiMsgMapLoad load = { path.c_str(), 3, 0, start, facing, 0, &loaded };
        Broadcast(UI_MSG_MAP_LOAD, &load);
        ASSERT_EQ(1u, loaded);
        Broadcast(UI_MSG_AGENT_INIT_REPORTING);
        ASSERT_TRUE(View());
        ASSERT_TRUE(LoadingGone());
    }
    // The loading screen has faded out: input reaches the view.
    bool LoadingGone () {
        return Until([this] { return !Child(UI_GAME_CHILD_LOADING); });
    }
    void Key (uint32_t osKey, bool down) {
        FrameSetFocus(0);
        const EventKeyData key = { osKey, 0, 0 };
        Raise(down ? EVENT_KEY_DOWN : EVENT_KEY_UP, sizeof(key), &key);
    }
    // A mouse event at a point of the window (fractions from its lower-left corner).
    void Mouse (unsigned id, float x, float y, uint32_t button, uint32_t buttons) {
        EventMouseData mouse = { button, 0, x, y, buttons, 0 };
        Raise(id, sizeof(mouse), &mouse);
    }
    void Wheel (int32_t delta) {
        EventMouseData mouse = { (uint32_t)delta, 0, 0.5f, 0.5f, 0, 0 };
        Raise(EVENT_WHEEL, sizeof(mouse), &mouse);
    }

    // The realm's login and game servers, the game server's connection current.
    void ConnectRealm () {
        const std::string auth = realm::Address("auth1");
        NetCliSetAuthServer(std::wstring(auth.begin(), auth.end()).c_str());
        ASSERT_TRUE(NetCliInit(6112));
        m_netStarted = true;
        ASSERT_TRUE(UntilPosted([] { return NetCliGetAuthState() == 0; }));
        ExeAddr address = {};
        sockaddr_in in;
        ASSERT_TRUE(realm::SplitAddress(realm::Address("game"), &in));
        memcpy(&address, &in, sizeof(in));
        ExeAddrSetPort(&address, 7777);
        // The client holds its connection before the realm has agreed its keys, and
        // until then the realm's commands find no connection (or the last test's): wait
        // for the realm's own count of agreements to pass this one.
        const unsigned agreed = (unsigned)std::stoul("0" + Realm("game count keys"));
        NetCliConnectGameServer(1, 2, address, 3, 4, 5);
        ASSERT_TRUE(UntilPosted([] { return NetCliGetGameConn() != nullptr; }));
        ASSERT_TRUE(UntilPosted([agreed] { return (unsigned)std::stoul("0" + Realm("game count keys")) > agreed; }));
        // The realm keeps every test's character messages: this test's requests, and its
        // fences, are the ones after these (an earlier test's "73 1" is no fence here).
        m_seen = RealmChars().size();
    }
    // The account's character and its agent, named by the realm's game server, which
    // walks the agent's copy on its side; the view follows it.
    void EnterAgents () {
        AgentMsgRegister();
        CharMsgRegister();
        missiontest::Context().playerId = 1;
        ASSERT_EQ("", Realm("game agents enter -"));
        ASSERT_TRUE(UntilPosted([] {
            return CharCliGetContext()->playerControlledChar && AvGetFocusAgent() == OWN_AGENT;
        }));
        EXPECT_EQ("agent=21", Realm("game walk info").substr(0, 8));
    }
    // A turn of ms on both clocks: the realm's server time and the client's.
    void Step (uint32_t ms) {
        ASSERT_EQ("", Realm("game agent 31 " + std::to_string(ms)));
        Turn(ms);
        RaisePosted();
    }
    // The played character's agent at the map's start, made as the engine's agent
    // message would (the agent and character messages registered first).
    static void CreateOwnAgent () {
        CharCliContext * c = CharCliGetContext();
        c->playerTeamToken = TEAM;
        c->playerId = 1;
        agenttest::Create create;
        create.agent = OWN_AGENT;
        create.dataWord = CHAR_CLASS_PLAYER_BASE + 1;
        create.x = 100;
        create.y = -200;
        create.team = TEAM;
        agenttest::Dispatch(create.Record());
    }
    static MapPoint Where (unsigned world) {
        const CAgent * agent = AgentFind(AgentGetContext(), world, OWN_AGENT);
        return agent ? agent->GetPositionAt(agent->Now()) : AgentInvalidPosition();
    }

    // The character messages the realm read since the last call whose lines start with
    // one of the prefixes, up to a fence request (73, which no test here sends otherwise)
    // sent after them.
    std::vector<std::string> RealmRequests (std::initializer_list<const char *> prefixes) {
        CharCliSendMsg73(++m_fence);
        MsgConnFlush(NetCliGetGameConn());
        const std::string fence = "73 " + std::to_string(m_fence);
        std::vector<std::string> all;
        EXPECT_TRUE(UntilPosted([&] {
            all = RealmChars();
            return std::find(all.begin() + (std::ptrdiff_t)std::min(m_seen, all.size()), all.end(), fence) != all.end();
        }));
        std::vector<std::string> picked;
        for (size_t i = m_seen; i < all.size(); ++i)
            for (const char * id : prefixes)
                if (all[i].rfind(id, 0) == 0)
                    picked.push_back(all[i]);
        m_seen = all.size();
        return picked;
    }

    bool     m_netStarted = false;
    uint32_t m_fence = 0;
    size_t   m_seen = 0;
};

// A coded text as the realm's text commands take it: four hex digits a unit.
inline std::string Hex (const std::wstring & text) {
    std::string hex;
    char unit[8];
    for (wchar_t c : text) {
        snprintf(unit, sizeof(unit), "%04x", (unsigned)c);
        hex += unit;
    }
    return hex;
}

// The character messages the realm logged since its reset, oldest first.
inline std::vector<std::string> RealmChars () {
    const std::string all = Realm("game chars");
    std::vector<std::string> lines;
    for (size_t at = 0; all != "-" && at <= all.size(); ) {
        const size_t end = std::min(all.find('|', at), all.size());
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

} // namespace gmviewtest
