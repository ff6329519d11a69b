// The login-server client's tests: the client runs on a real event context (a background
// context on the platform's workers) with a real archive, against the test realm's login
// and game servers. The test thread hands calls to the game thread and waits, always
// bounded, for their end, for network results and for what the realm saw.
#pragma once

#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "vd/net/cli/gclocal.h"
#include "support/waitscale.h"

namespace netclitest {

const unsigned WAIT_MS = waitscale::Ms(20000);

struct Result {
    unsigned             code;
    std::vector<uint8_t> data;
    uint32_t Word (unsigned index) const;   // the u32 at index * 4; fails the test when short
};

class NetCliTest : public ::testing::Test {
protected:
    void SetUp () override;
    void TearDown () override;

    // Runs fn on the game thread, in a turn of the client's context, and waits for it.
    void OnGame (const std::function<void ()> & fn);
    // Starts the client (NetCliInit) with an optional authsrv text before it.
    void Start (const wchar_t authsrv[] = nullptr);
    // Starts it and waits until the login server is current.
    void StartCurrent ();
    // Shuts it down; checks that nothing of it is left.
    void Stop ();
    // Connects the realm's game server with the values 1 to 5 (the address's port made
    // 7777: the client uses its own) and waits for result 30.
    void ConnectGame (Result * result = nullptr);

    // The next result of that code (others stay queued); false after WAIT_MS.
    bool WaitResult (unsigned code, Result * result = nullptr);
    // Results of that code received so far, without waiting.
    unsigned CountResults (unsigned code);
    // Event 35 codes 4..9 seen so far (before the client handled them).
    unsigned CountNetEvents (unsigned code);

    // The client's state, read on the game thread.
    unsigned AuthState ();

    bool m_started = false;
};

// On the game thread: the client context's timers of handler, as {key, delay in ms}.
struct Timer {
    uint32_t key;
    uint32_t delayMs;
};
std::vector<Timer> TimersOf (EventHandler handler);
// On the game thread: calls a timer's handler as the context would when it fires.
void FireTimer (EventHandler handler, uint32_t key);

// The realm: control replies without "ok ", counters, waits and addresses.
std::string Realm (const std::string & command);
unsigned    RealmCount (const char server[], const char counter[]);
// Waits until the counter reaches target; its value then.
unsigned    RealmWait (const char server[], const char counter[], unsigned target);
// One field of "<server> info" ("-" when not seen).
std::string RealmInfo (const char server[], const char field[]);
ExeAddr     RealmAddr (const char key[]);
std::string RealmHost (const char key[]);      // the dotted address alone

// Called before the program's tests start (by a static initialiser): the client's
// context is an interactive one, as the game's is, so that its turns may make textures
// and models; else it is a background context.
void UseInteractiveContext ();

// Makes archive the default one, which the client reads and writes (null: the program's
// own again); only while the client is not running.
void UseArchive (HArchive archive);

// A stream of an archive file (archive null: the default one); empty when missing.
std::vector<uint8_t> ReadStream (HArchive archive, uint32_t fileId, unsigned stream);

// The archive records of the client (archive file 2).
void WriteRecord (unsigned stream, const void * data, unsigned bytes);
std::vector<uint8_t> ReadRecord (unsigned stream);

} // namespace netclitest
