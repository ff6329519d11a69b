// What the character client's realm tests share: the login-server client's fixture with
// a wait that turns the game thread, delivering the agents' notifications, until a
// condition holds there.
#pragma once
#include <chrono>
#include "engine/agent/agent.h"
#include "vd/net/cli/netclitest.h"

class CharRealmTest : public netclitest::NetCliTest {
protected:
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
