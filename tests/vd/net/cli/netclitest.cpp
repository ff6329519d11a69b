/*
 * Runs the network client on a single event context that lasts for the whole program, and lets the
 * test thread drive it and watch it. A call goes in as a posted event carrying a pointer, runs on
 * the context's thread, and signals a Win32 event that the test thread is waiting on. Results and
 * network events come back through handlers that store them under s_mutex, where WaitResult,
 * CountResults and CountNetEvents find them. The archive and context must exist before a fixture
 * runs, and each fixture first resets the realm, the stored results and the client's own state.
 * The remaining helpers send text commands to the realm, inspect timers and access archive
 * records.
 */
#include "netclitest.h"
#include <windows.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/install/install.h"
#include "engine/event/evt_local.h"
#include "base/rtl/file.h"
#include "support/diskfile.h"
#include "support/realm.h"

namespace netclitest {

namespace {

const unsigned TEST_KEY       = 0x7E57C0DE;   // a test call posted to the client context
const unsigned TEST_CODE_CALL = 1;
// s_netEvents is indexed by the event code itself, so it needs one slot more than the highest code
// counted.
const unsigned NET_CODES      = NET_EVENT_RESOLVED + 1;
const unsigned IDLE_POLL_MS   = 5;

// Lives on the stack of the thread waiting in RunOnGame; only its address is posted, so it must
// outlast the handler's use of it.
struct Call {
    const std::function<void ()> * fn;
    HANDLE                         done;
};

// Guards s_results and s_netEvents, which the context's handlers write while the test thread reads
// them.
std::mutex               s_mutex;
std::condition_variable  s_changed;
std::deque<Result>       s_results;
unsigned                 s_netEvents[NET_CODES];

EventContext * s_context;
HArchive       s_archive;      // the program's own

// Test calls, and a look at the client's own network events before the client takes them.
void TestNetProc (const EventHandlerHdr & hdr, const void * data) {
    if (hdr.bytes < sizeof(EventNetHdr))
        return;
    const EventNetHdr * net = (const EventNetHdr *)data;
    if (net->key == TEST_KEY && net->code == TEST_CODE_CALL && net->bytes == sizeof(Call *)) {
        Call * call;
        memcpy(&call, net + 1, sizeof(call));
        (*call->fn)();
        // The last use of call: once this is signalled, RunOnGame may return and the Call is gone.
        SetEvent(call->done);
        *hdr.stop = 1;
        return;
    }
    // Only counted, without setting the stop flag, so the event still goes on to the client.
    if (net->code >= NET_EVENT_CONNECT_FAILED && net->code < NET_CODES) {
        std::lock_guard<std::mutex> lock(s_mutex);
        ++s_netEvents[net->code];
    }
}

// The results, as the frames would get them.
void TestResultProc (const EventHandlerHdr & hdr, const void * data) {
    if (hdr.bytes < sizeof(EventNetHdr))
        return;
    const EventNetHdr * net = (const EventNetHdr *)data;
    // A result carries key 0; an event with another key is not one.
    if (net->key)
        return;
    Result result;
    result.code = net->code;
    const uint8_t * bytes = (const uint8_t *)(net + 1);
    // The payload is copied because a test reads it on its own thread, after this handler has
    // returned.
    result.data.assign(bytes, bytes + net->bytes);
    std::lock_guard<std::mutex> lock(s_mutex);
    s_results.push_back(result);
    s_changed.notify_all();
}

// What the user interface does once per frame.
void TestRenderProc (const EventHandlerHdr &, const void *) {
    NetCliSetFlushInterval(0);
}

void TestStartProc (const EventHandlerHdr &, const void *) {
    EventRegisterHandler(EVENT_NET, TestNetProc, 10);
    EventRegisterHandler(EVENT_NET, TestResultProc, 0);
    EventRegisterHandler(EVENT_RENDER, TestRenderProc, 0);
}

// A post to a background context does not wake a sleeping worker: this keeps the
// workers' waits short.
unsigned TestIdleProc (unsigned, unsigned) {
    return IDLE_POLL_MS;
}

// Read once, when the environment creates the context, so setting it later has no effect. Its zero
// initialisation precedes all dynamic initialisers, so one in another file can set it without
// being overwritten.
bool s_interactive;

// Must not be called from inside fn or any other code on the game thread: that thread would then
// wait for a call only it can run, until the timeout aborts the program.
void RunOnGame (const std::function<void ()> & fn) {
    Call call = { &fn, CreateEventW(nullptr, TRUE, FALSE, nullptr) };
    Call * pointer = &call;
    ASSERT_TRUE(EventPost(s_context, TEST_KEY, TEST_CODE_CALL, &pointer, sizeof(pointer)));
    if (WaitForSingleObject(call.done, WAIT_MS) != WAIT_OBJECT_0) {
        // The game thread is stuck: nothing after this could be trusted.
        fprintf(stderr, "the client's game thread did not run a call within %u ms\n", WAIT_MS);
        fflush(stderr);
        // Returning instead would leave a posted pointer to a Call whose stack frame no longer
        // exists.
        abort();
    }
    CloseHandle(call.done);
}

// One archive and one client context for the whole program.
class Environment : public ::testing::Environment {
public:
    void SetUp () override {
        // The system's own answer may arrange an elevated restart or show a message box:
        // tests always give the answer themselves.
        InstallSetAdminRightsForTest(1);
        unsigned error = 99;
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_EQ(FILE_SUCCESS, error);
        FileSetDefaultArchive(m_archive);
        // Kept so that UseArchive(nullptr) can restore it after a test has chosen another archive.
        s_archive = m_archive;
        // The client context is a background one, so that no worker spins between turns;
        // it runs on the platform's workers, which look at it at least every 5 ms.
        ExeIdleProcAdd(TestIdleProc);
        EventContextCreateParams params = {};
        params.flags = s_interactive ? EVENT_CONTEXT_FLAG_INTERACTIVE : 0;
        params.startHandler = TestStartProc;
        s_context = EventContextInit(params);
    }
    void TearDown () override {
        RunOnGame([] { EventContextQuit(); });
        // The quit call's return doesn't show that the context has ended, so its count is polled
        // every 10 ms. The archive is closed only after this wait.
        for (unsigned waited = 0; EventContextCount() && waited < WAIT_MS; waited += 10)
            Sleep(10);
        EXPECT_EQ(0u, EventContextCount());
        ExeIdleProcRemove(TestIdleProc);
        s_context = nullptr;
        s_archive = nullptr;
        FileCloseArchive(m_archive);
        // Windows refuses to delete a file held open without delete sharing, so the wait comes
        // first.
        diskfile::WaitClosed(m_path.c_str());
        DeleteFileW(m_path.c_str());
    }

private:
    std::wstring m_path = diskfile::TempPath(L"ncl");
    HArchive     m_archive = nullptr;
};

// Registers the environment during static initialisation, before the tests run; googletest then
// owns and deletes the object. The comma expression only gives the constant a value.
const bool s_environment = (::testing::AddGlobalTestEnvironment(new Environment), true);

// Every connection the client made is over at the realm too: a connection dropped at
// once (a test that ends before its hello) may be read long after on a loaded machine,
// and its greeting would count in the next test.
void WaitRealmQuiet () {
    EXPECT_EQ("0", Realm("auth quiet"));
    EXPECT_EQ("0", Realm("game quiet"));
}

} // namespace

void UseInteractiveContext () {
    s_interactive = true;
}

uint32_t Result::Word (unsigned index) const {
    uint32_t word = 0;
    // Word 1 needs (1 + 1) * 4 = 8 bytes, so a result of 4 bytes records a failure and yields 0.
    if (data.size() < (index + 1) * 4) {
        ADD_FAILURE() << "result " << code << " has " << data.size() << " bytes, word " << index << " asked";
        return word;
    }
    memcpy(&word, data.data() + index * 4, 4);
    return word;
}

//============================================================================
// The fixture
//============================================================================

void NetCliTest::SetUp () {
    ASSERT_TRUE(s_environment);
    WaitRealmQuiet();
    ASSERT_EQ("", Realm("auth reset"));
    ASSERT_EQ("", Realm("game reset"));
    {
        // Done after the realm is quiet, so results left over from the previous test are dropped
        // as well.
        std::lock_guard<std::mutex> lock(s_mutex);
        s_results.clear();
        memset(s_netEvents, 0, sizeof(s_netEvents));
    }
    OnGame([] {
        NetCliForgetRunState();
        memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
    });
    // The same archive file that WriteRecord writes, so a test must write its records after this
    // point.
    FileDelete(nullptr, 2);         // no client id, no last good address
}

void NetCliTest::TearDown () {
    // A test that called Stop itself has cleared the flag and isn't shut down twice.
    if (m_started)
        Stop();
}

void NetCliTest::OnGame (const std::function<void ()> & fn) {
    RunOnGame(fn);
}

void NetCliTest::Start (const wchar_t authsrv[]) {
    OnGame([authsrv] {
        if (authsrv)
            NetCliSetAuthServer(authsrv);
        EXPECT_TRUE(NetCliInit(6112));
    });
    // Set even when the NetCliInit expectation failed, so TearDown still shuts the client down.
    m_started = true;
}

void NetCliTest::StartCurrent () {
    Start();
    // This takes the hello result off the queue; a later wait for that code needs a new one.
    ASSERT_TRUE(WaitResult(NET_RESULT_HELLO));
    EXPECT_EQ(0u, AuthState());
}

void NetCliTest::Stop () {
    OnGame([] { NetCliShutdown(); });
    m_started = false;
    // Starts at a nonzero value so that the check below can't pass unless the call really stored a
    // count.
    unsigned live = 99;
    OnGame([&live] { live = NetCliConnGetLiveCount(); });
    EXPECT_EQ(0u, live);
    EXPECT_EQ(0u, ExeIoPerfGet(IOPERF_LOOKUPS_RUNNING));
    WaitRealmQuiet();
}

void NetCliTest::ConnectGame (Result * result) {
    ExeAddr address = RealmAddr("game");
    ExeAddrSetPort(&address, 7777);
    OnGame([&address] { NetCliConnectGameServer(1, 2, address, 3, 4, 5); });
    Result connected;
    ASSERT_TRUE(WaitResult(NET_RESULT_GAME_CONNECTED, &connected));
    ASSERT_EQ(0u, connected.Word(0));
    // Reached only when the connection succeeded; after a failed assertion the caller's result is
    // left unchanged.
    if (result)
        *result = connected;
}

// Takes the oldest match, so repeated waits for one code return its results in arrival order. The
// lock is held from the scan until wait_for releases it, so a result can't slip in unnoticed
// between the two.
bool NetCliTest::WaitResult (unsigned code, Result * result) {
    std::unique_lock<std::mutex> lock(s_mutex);
    for (;;) {
        for (auto it = s_results.begin(); it != s_results.end(); ++it) {
            if (it->code == code) {
                if (result)
                    *result = *it;
                s_results.erase(it);
                return true;
            }
        }
        if (s_changed.wait_for(lock, std::chrono::milliseconds(WAIT_MS)) == std::cv_status::timeout) {
            ADD_FAILURE() << "no result " << code << " within " << WAIT_MS << " ms";
            return false;
        }
    }
}

// Results already taken by WaitResult are no longer in the queue and aren't counted.
unsigned NetCliTest::CountResults (unsigned code) {
    std::lock_guard<std::mutex> lock(s_mutex);
    unsigned count = 0;
    for (const Result & result : s_results)
        count += result.code == code;
    return count;
}

unsigned NetCliTest::CountNetEvents (unsigned code) {
    std::lock_guard<std::mutex> lock(s_mutex);
    return code < NET_CODES ? s_netEvents[code] : 0;
}

unsigned NetCliTest::AuthState () {
    unsigned state = 0;
    OnGame([&state] { state = NetCliGetAuthState(); });
    return state;
}

//============================================================================
// Timers
//============================================================================

std::vector<Timer> TimersOf (EventHandler handler) {
    std::vector<Timer> timers;
    EventContext * context = EventContextGetActive();
    EXPECT_EQ(s_context, context);
    for (unsigned i = 0; context && i < context->timers.Count(); ++i) {
        // The delay is the timer's priority, used as its due time, minus the time it was set.
        // Unsigned 32-bit subtraction survives a clock wrap: set at 0xFFFFFFF0 and due at 0x54
        // gives 0x64, or 100 ms.
        const EventTimer * timer = context->timers.At(i);
        if (timer->handler == handler)
            timers.push_back({ timer->key, (uint32_t)timer->Priority() - timer->setTime });
    }
    return timers;
}

void FireTimer (EventHandler handler, uint32_t key) {
    // Killed before the handler runs, so that a timer the handler sets again under the same key
    // survives.
    EventTimerKill(handler, key);
    const EventTimerData data = { key, 0 };
    const EventHandlerHdr hdr = { 0, EVENT_TIMER, sizeof(data), nullptr, nullptr };
    handler(hdr, &data);
}

//============================================================================
// The realm
//============================================================================

std::string Realm (const std::string & command) {
    // A plain "ok" becomes an empty string and "ok 5" becomes "5". Any other reply fails the test
    // and is returned whole, so comparing with "" checks a command that has no value to give.
    std::string reply = realm::Control(command);
    if (reply == "ok")
        return "";
    if (reply.compare(0, 3, "ok ") == 0)
        return reply.substr(3);
    ADD_FAILURE() << command << ": " << reply;
    return reply;
}

unsigned RealmCount (const char server[], const char counter[]) {
    return (unsigned)atoi(Realm(std::string(server) + " count " + counter).c_str());
}

// The value returned may exceed target, so comparing it for equality also catches requests or
// disconnects beyond those expected.
unsigned RealmWait (const char server[], const char counter[], unsigned target) {
    return (unsigned)atoi(Realm(std::string(server) + " wait " + counter + " " + std::to_string(target)).c_str());
}

std::string RealmInfo (const char server[], const char field[]) {
    // The added leading space lets the first field match like the others, and stops a field name
    // from matching the tail of a longer one.
    const std::string info = " " + Realm(std::string(server) + " info");
    const std::string key = std::string(" ") + field + "=";
    size_t at = info.find(key);
    if (at == std::string::npos)
        return std::string();
    at += key.size();
    // In " serial=1 x=2" the value starts at 8 and the next space is at 9, giving "1". For the
    // last field find returns npos, and substr cuts the huge length at the end of the text.
    return info.substr(at, info.find(' ', at) - at);
}

ExeAddr RealmAddr (const char key[]) {
    ExeAddr address;
    memset(&address, 0, sizeof(address));
    sockaddr_in in;
    EXPECT_TRUE(realm::SplitAddress(realm::Address(key), &in)) << key;
    // A raw copy: ExeAddr must share sockaddr_in's layout and be at least as large. Any bytes
    // beyond it stay zero from the memset.
    memcpy(&address, &in, sizeof(in));
    return address;
}

std::string RealmHost (const char key[]) {
    const std::string address = realm::Address(key);
    return address.substr(0, address.rfind(':'));
}

//============================================================================
// Archive records
//============================================================================

void UseArchive (HArchive archive) {
    FileSetDefaultArchive(archive ? archive : s_archive);
}

void WriteRecord (unsigned stream, const void * data, unsigned bytes) {
    HFile file = FileOpenStream(nullptr, 2, stream, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileWrite(file, data, bytes));
    // Waits for the data to be written before closing, so that whoever opens the record next finds
    // it complete.
    EXPECT_TRUE(FileWaitWrites(file));
    FileClose(file);
}

std::vector<uint8_t> ReadStream (HArchive archive, uint32_t fileId, unsigned stream) {
    std::vector<uint8_t> content;
    HFile file = FileOpenStream(archive, fileId, stream, FILE_OPEN_READ, nullptr);
    // A missing stream and an empty one look the same to the caller: both give an empty vector.
    if (!file)
        return content;
    unsigned bytes = 0;
    const uint8_t * data = (const uint8_t *)FileLock(file, &bytes);
    // The bytes must be copied before FileUnlock, after which the locked pointer is no longer ours
    // to read.
    content.assign(data, data + bytes);
    FileUnlock(file, data);
    FileClose(file);
    return content;
}

std::vector<uint8_t> ReadRecord (unsigned stream) {
    return ReadStream(nullptr, 2, stream);
}

} // namespace netclitest
