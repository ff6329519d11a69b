// The chat folder's fixture (see chattest.h).
#include "chattest.h"
#include "base/os/win32/exe/exeaddr.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/time.h"
#include "vd/pref/pref.h"
#include "vd/chat/chat.h"
#include "vd/net/cli/gclocal.h"
#include "support/realm.h"
#include "support/diskfile.h"
#include "base/rtl/file.h"
#include "engine/frame/frameservice.h"
#include "engine/event/evt_local.h"
#include "vd/ui/uimsg.h"

namespace chattest {

namespace {

// One archive for the program, which the login-server client reads and writes.
class Environment : public ::testing::Environment {
public:
    void SetUp () override {
        unsigned error = 99;
        m_archive = FileOpenArchive(m_path.c_str(), FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_EQ(FILE_SUCCESS, error);
        FileSetDefaultArchive(m_archive);
    }
    void TearDown () override {
        // The default is cleared while the handle is still open, so that no later default lookup
        // finds a closed archive.
        FileSetDefaultArchive(nullptr);
        FileCloseArchive(m_archive);
        // Windows refuses to delete a file that is still open without delete sharing, so the wait
        // has to stand between the close and the delete.
        diskfile::WaitClosed(m_path.c_str());
        DeleteFileW(m_path.c_str());
    }

private:
    std::wstring m_path = diskfile::TempPath(L"cht");
    HArchive     m_archive = nullptr;
};
::testing::Environment * const s_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// At namespace scope because Pump takes a plain function pointer: its captureless lambda and the
// event handler can share state only this way.
bool s_gameConnected;

// Sets the flag and never clears it, so a different network event arriving later in the same turn
// does not hide the connection. The header is copied out since the event's bytes need not be
// aligned for it; null or short data is ignored.
void OnGameConnected (const EventHandlerHdr & hdr, const void * data) {
    EventNetHdr net;
    if (data && hdr.bytes >= sizeof(net)) {
        memcpy(&net, data, sizeof(net));
        s_gameConnected = s_gameConnected || net.code == NET_RESULT_GAME_CONNECTED;
    }
}

} // namespace

// One list for the listener, the fixture and the tests, built on first use. A push may move its
// elements, so keep no reference into it across a Pump; PostsOf gives copies instead.
std::vector<Post> & Posts () {
    static std::vector<Post> s_posts;
    return s_posts;
}

uint32_t ListenerProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // Zeroed, so that fields a message does not carry compare as 0 or empty.
    Post post = {};
    post.msg = hdr.msgId;
    switch (hdr.msgId) {
        case UI_MSG_CHAT_POST: {
            const UiMsgChatPost * p = (const UiMsgChatPost *)data;
            post.channel = p->channel;
            if (p->coded) {                               // a server's empty text comes as null
                post.coded = p->coded;
                ChatLogAdd(p->coded, p->channel);         // as the root frame does
            }
            break;
        }
        case FRIEND_UI_MSG_ADDED: {
            const FriendRecord * r = ((const FriendMsgRecord *)data)->record;
            post.words[0] = r->friendId;
            post.words[1] = r->category;
            post.words[2] = r->status;
            post.name = r->friendName;
            break;
        }
        case FRIEND_UI_MSG_REMOVED:
            post.words[0] = ((const FriendMsgRemoved *)data)->friendId;
            break;
        case FRIEND_UI_MSG_RENAMED:
            post.name = ((const FriendMsgRenamed *)data)->name;
            // This message puts its error in words[0], where the other friend messages put the
            // friend's id.
            post.words[0] = ((const FriendMsgRenamed *)data)->error;
            break;
        case FRIEND_UI_MSG_CHANGED: {
            const FriendMsgChanged * c = (const FriendMsgChanged *)data;
            post.words[0] = c->record->friendId;
            // Category and status come from the message, not from its record, which already holds
            // the new values. After a push to online, the record says FRIEND_STATUS_ONLINE while
            // words[2] still says FRIEND_STATUSES.
            post.words[1] = c->category;
            post.words[2] = c->status;
            post.name = c->record->friendName;
            break;
        }
        case CHAT_UI_MSG_NAMES: {
            const TArray<wchar_t> * names = (const TArray<wchar_t> *)data;
            post.words[0] = names->Count();
            break;
        }
        case FRIEND_UI_MSG_ERROR:
        default:
            // Ids below FRAME_MSG_EX are the frame system's own and go to its default handling
            // unrecorded; the rest are recorded by id alone.
            if (hdr.msgId < FRAME_MSG_EX)
                return FrameDefProc(hdr, data, result);
            break;
    }
    Posts().push_back(post);
    return 0;
}

void CChatTest::SetUp () {
    testinstall::Init("VdChat");
    Posts().clear();
    // The frame system's context, started by its own queued start record: later turns
    // dispatch the queue (the login-server client's posts) as the scheduler would.
    EventSetPlatform(&framesys::Platform());
    EventSetFrameRate(0);
    EventContextCreateParams params = {};
    params.flags = EVENT_CONTEXT_FLAG_INTERACTIVE;
    m_sys.m_context = EventContextInit(params);
    PropContextSet(m_sys.m_context->property);
    EventContextDispatchQueue(m_sys.m_context, false);
    m_sys.m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(m_sys.m_device);
    FrameInit(m_sys.m_device);
    TimeUseContextTime();
    PrefLoad();                                           // the defaults: no archive here
    PathCreateDirectory(UserFolder().c_str(), PATH_CREATE_ALL_LEVELS);
    // Created and subscribed before the friend list and the chat start, so that posts made during
    // their start are recorded too.
    m_listener = FrameCreate(0, 0, 0, ListenerProc, nullptr, nullptr);
    for (uint32_t msg : { UI_MSG_CHAT_POST, FRIEND_UI_MSG_ADDED, FRIEND_UI_MSG_ERROR, FRIEND_UI_MSG_REMOVED,
                          FRIEND_UI_MSG_RENAMED, FRIEND_UI_MSG_CHANGED, CHAT_UI_MSG_NAMES })
        FrameSubscribeMsg(m_listener, msg);
    TradeCliSetPartnerName(nullptr);                      // no trade partner between cases
    ChatFilterReset();
    CommCliRegister();
    FriendStart();
    ChatStart();
}

// Undoes SetUp from the top down: the network first, then the lists, and the frame system only
// once the listener frame is gone.
void CChatTest::TearDown () {
    if (m_net)
        StopNet();
    FriendStop();
    ChatEditTrackOn();
    ChatStop();                                           // the name set empties with the lists
    ChatEditTrackOff();
    CommCliResetHistory();
    TradeCliSetPartnerName(nullptr);                      // no trade partner between cases
    ChatFilterReset();
    FrameDestroy(m_listener);
    m_sys.Stop();
    TimeUseRealTime();
}

// Raises the header and the record as one block, the layout OnGameConnected reads back.
void CChatTest::Notify (uint32_t code, const void * record, unsigned bytes) {
    std::vector<uint8_t> data(sizeof(EventNetHdr) + bytes);
    const EventNetHdr net = { code, 0, bytes };
    memcpy(data.data(), &net, sizeof(net));
    // A notification without a record may pass null, which memcpy must not be given even for zero
    // bytes.
    if (bytes)
        memcpy(data.data() + sizeof(net), record, bytes);
    EventContextRaise(m_sys.m_context, EVENT_NET, (unsigned)data.size(), data.data(), false, true);
}

std::vector<Post> CChatTest::PostsOf (uint32_t msg) const {
    std::vector<Post> out;
    for (const Post & post : Posts()) {
        if (post.msg == msg)
            out.push_back(post);
    }
    return out;
}

std::wstring CChatTest::UserFolder () const {
    wchar_t path[PATH_CHARS];
    InstallGetUserDataPath(path, ARRSIZE(path));
    return path;
}

void CChatTest::StartNet (const char control[]) {
    ASSERT_NE("", realm::Address("auth1")) << "the realm is not running";
    ASSERT_EQ("ok", realm::Control("auth reset"));
    ASSERT_EQ("ok", realm::Control("game reset"));
    // Runs after both resets, so that they cannot undo what it prepares, and before the client
    // connects.
    if (control) {
        ASSERT_EQ("ok", realm::Control(control));
    }
    NetCliForgetRunState();
    memset(&g_netCliAccount, 0, sizeof(g_netCliAccount));
    const std::string address = realm::Address("auth1");
    NetCliSetAuthServer(std::wstring(address.begin(), address.end()).c_str());
    ASSERT_TRUE(NetCliInit(6112));
    CommCliRegister();                                    // a stop before this one took the channel whole
    // Set before the wait: if the login fails, the assertion leaves this function, and TearDown
    // must still stop the client.
    m_net = true;
    ASSERT_TRUE(Pump([] (void *) { return NetCliGetAuthState() == 0; })) << "the login server is not current";
}

void CChatTest::StopNet () {
    NetCliShutdown();
    m_net = false;
}

void CChatTest::ConnectGame () {
    sockaddr_in in;
    ASSERT_TRUE(realm::SplitAddress(realm::Address("game"), &in));
    ExeAddr address;
    // The socket address need not fill an ExeAddr; the rest must not be stack garbage.
    memset(&address, 0, sizeof(address));
    memcpy(&address, &in, sizeof(in));
    ExeAddrSetPort(&address, 7777);                       // the client uses its own
    // Left true by an earlier connection, it would end the wait below before this one is made.
    s_gameConnected = false;
    EventRegisterHandler(EVENT_NET, OnGameConnected, 0);
    NetCliConnectGameServer(1, 2, address, 3, 4, 5);
    const bool connected = Pump([] (void *) { return s_gameConnected; });
    // Taken off before the assertion, which returns on failure and would leave the handler
    // registered for later cases.
    EventUnregisterHandler(EVENT_NET, OnGameConnected);
    ASSERT_TRUE(connected && NetCliGetGameConn());
}

// Asks done() before each turn, so a condition already true costs no turn, and one that counts its
// calls with ++n > 50 gets exactly 50 turns. The limit is real time, while the context's clock
// moves 10 ms a turn however long the turn takes.
bool CChatTest::Pump (bool (* done) (void *), void * param) {
    const DWORD start = GetTickCount();
    while (!done(param)) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        if (GetTickCount() - start > 20000)
            return false;
        // What a turn does for the network: the socket thread's posts, due timers, the flush.
        // The context's own time moves as a tick moves it: timers set during the turn
        // count from it, and a timer that set itself again from an older time would be
        // due at once, for ever.
        m_sys.m_context->gameTime = TimeAdvance(10);
        EventContextDispatchQueue(m_sys.m_context, false);
        EventTimersFire(m_sys.m_context, m_sys.m_context->gameTime);
        NetCliSetFlushInterval(10);
        Sleep(1);                                         // lets the socket thread post
    }
    return true;
}

} // namespace chattest
