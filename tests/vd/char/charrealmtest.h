// What the character client's realm tests share: the login-server client's fixture with
// a wait that turns the game thread, delivering the agents' notifications, until a
// condition holds there.
#pragma once
#include <chrono>
#include <cstdlib>
#include <string>
#include "engine/agent/agent.h"
#include "engine/map/map.h"
#include "vd/net/cli/netclitest.h"

class CharRealmTest : public netclitest::NetCliTest {
protected:
    // The account's character's agent as the realm's agents enter it (agents.OWN_AGENT).
    static constexpr uint32_t OWN_AGENT = 21;

    // The client started and in the game, on the game thread the room map that
    // gen_char_maps.py wrote (a room with a block in the middle) loaded and its
    // rectangle the agents' world.
    void StartInCharRoom () {
        Start();
        ConnectGame();
        OnGame([] {
            const char * dir = getenv("VD_CHAR_MAPS");
            const std::string path = std::string(dir ? dir : "") + "\\charroom.map";
            ASSERT_TRUE(MapLoad(std::wstring(path.begin(), path.end()).c_str(), nullptr, nullptr));
            float rect[4];
            MapGetRect(rect);
            AgentSetWorldRect(rect);
        });
    }
    // Turns of the game thread until done() holds there (false after WAIT_MS: on a busy
    // machine the realm's bytes may take longer than any fixed number of quick turns).
    template <class Done>
    bool Until (Done done) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(netclitest::WAIT_MS)) {
            bool ok = false;
            OnGame([&] {
                AgentUpdate(0);         // delivers the agents' notifications
                ok = done();
            });
            if (ok)
                return true;
        }
        return false;
    }
};
