/*
 * Runs the interface for a test inside one process and records what reaches the outside: alerts,
 * opened addresses, district counts. SetUp installs the hooks, resets what earlier tests left and
 * opens a private copy of a content archive that is built once per process. A test then opens an
 * event context through Start or StartRoot and drives it by hand, since Turn, Raise and
 * RaisePosted are what move the clock and deliver events. TearDown undoes this in order: network
 * client, interface and context, loaded data, hooks, then the archive. The free functions read
 * state back through frame lookups, the drawn texts and the realm's control replies.
 */
#include "uitest.h"
#include <windows.h>
#include <cstring>
#include "base/os/win32/install/install.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "engine/gr/ddi.h"
#include "support/diskfile.h"
#include "support/portallogin.h"
#include "support/realm.h"
#include "engine/controls/controls.h"
#include "engine/controls/ctlstatic.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/dlgmsg.h"
#include "vd/chat/chat.h"
#include "vd/download/download.h"
#include "vd/ui/account/actlogin.h"
#include "vd/ui/uierror.h"
#include "vd/ui/uipregame.h"
#include "vd/net/cli/gclocal.h"
#include "vd/net/cli/netcli.h"
#include "support/framesys.h"
#include "vd/composite/composite.h"
#include "vd/composite/data/cpsdata.h"
#include "vd/const/constgamedata.h"
#include "vd/const/consttxt.h"
#include "vd/download/dntrack.h"
#include "vd/ui/loading/uiloading.h"
#include "vd/ui/store/storelocal.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missiontravel.h"
#include "vd/pref/pref.h"
#include "vd/pref/prlocal.h"
#include "vd/mission/missiontest.h"

namespace uitest {

namespace {

// Both lists grow together, so messages[i] and pages[i] describe the same alert.
void ShowAlert (const char message[], unsigned pageId) {
    GetAlerts().messages.push_back(message);
    GetAlerts().pages.push_back(pageId);
}

const UiAlertHooks s_alertHooks = {
    ShowAlert,
    [] (const char message[], const char question[], unsigned pageId) {
        (void)question;
        // A question is recorded like a plain alert and also counted, so messages.size() covers
        // both kinds. The answer is read at the time of the call: a test sets it before raising
        // the question.
        ShowAlert(message, pageId);
        ++GetAlerts().questions;
        return GetAlerts().answer;
    },
};

void OpenUrl (const char url[]) {
    OpenedUrls().push_back(url);
}

// A file of the content folder.
std::vector<uint8_t> ReadContent (const char dir[], const std::string & name) {
    const std::string path = std::string(dir) + "\\" + name;
    return diskfile::Read(std::wstring(path.begin(), path.end()));
}

// The content files of the folder VD_UI_CONTENT names (or of its subfolder), into the
// default archive.
bool AddContent (const char subfolder[] = nullptr) {
    char dir[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("VD_UI_CONTENT", dir, MAX_PATH))
        return false;
    // A null subfolder, the default, takes the .bin files directly under the folder itself.
    if (subfolder)
        strcat(strcat(dir, "\\"), subfolder);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((std::string(dir) + "\\*.bin").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool all = true;
    do {
        // strtoul stops at the first character that is no digit, so the leading digits of the name
        // are the file id: "1234.bin" is written as file 1234.
        const uint32_t fileId = (uint32_t)strtoul(found.cFileName, nullptr, 10);
        const std::vector<uint8_t> data = ReadContent(dir, found.cFileName);
        // A file read empty (the folder rewritten under us, say) is content missing, not
        // an empty write: the caller's check names it.
        if (data.empty()) {
            all = false;
            continue;
        }
        unsigned error = 0;
        HFile out = FileOpenById(fileId, FILE_OPEN_WRITE, &error);
        // The chain stops at its first failure. Once all is false, the remaining files are still
        // opened and closed but no longer written, and the result stays false. The wait for the
        // writes comes before the close, so a write that fails late still counts.
        all = all && out && FileWrite(out, data.data(), (unsigned)data.size()) && FileWaitWrites(out);
        if (out)
            FileClose(out);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return all;
}

// The archive of the interface content that each test's archive starts as a copy of:
// written once per process (adding the content file by file took over a second, most of
// a plain test's time) and deleted as the process ends. Empty when it could not be made.
const std::wstring & ContentArchive () {
    struct Template {
        std::wstring path;
        Template () {
            // path is set only at the end, after a complete fill and a finished close, so a
            // non-empty path stands for a usable archive. On a failure it stays empty and the file
            // is deleted here instead of in the destructor.
            const std::wstring made = diskfile::TempPath(L"uic");
            unsigned error = 0;
            HArchive archive = FileOpenArchive(made.c_str(), FILE_OPEN_WRITE, &error, nullptr);
            if (!archive)
                return;
            // AddContent opens files by id alone, naming no archive, so the new one has to be the
            // default while it runs. The default is dropped again before the handle is closed.
            FileSetDefaultArchive(archive);
            const bool added = AddContent();
            FileSetDefaultArchive(nullptr);
            FileCloseArchive(archive);
            // WaitClosed stands first so that it runs even when the fill failed: the branch that
            // deletes the file also needs the archive closed.
            if (diskfile::WaitClosed(made.c_str()) && added)
                path = made;
            else
                DeleteFileW(made.c_str());
        }
        ~Template () {
            if (!path.empty())
                DeleteFileW(path.c_str());
        }
    };
    // Built on the first call and kept until the process ends. A failure is kept as well: later
    // calls return the empty path without trying again, and each test then fails in SetUp.
    static const Template s_template;
    return s_template.path;
}

// The constant tables take the realm's game data, as the start-up does (gen_content.py
// writes it beside the content, outside the archive).
bool LoadContentGameData () {
    char dir[MAX_PATH] = "";
    GetEnvironmentVariableA("VD_UI_CONTENT", dir, MAX_PATH);
    const std::vector<uint8_t> data = ReadContent(dir, "gamedata.dat");
    return ConstGameDataLoad(data.data(), (unsigned)data.size());
}

// The store asks nothing of a login client the tests have not started.
const StoreNetCalls s_quietStoreCalls = {
    [] (uint32_t) {}, [] {}, [] {}, [] (const uint32_t *, const wchar_t * const *) {},
    [] (const wchar_t *, const wchar_t *) {},
    [] (unsigned, const uint32_t *, const uint32_t *, const uint32_t *, const wchar_t * const *) {}, [] {},
    [] (unsigned, const uint32_t *, const uint32_t *) {}, [] (uint32_t, uint32_t) {},
    [] (uint32_t, uint32_t, uint32_t, const wchar_t *) {},
};

} // namespace

// One record for the whole process, shared by the hooks and the tests. SetUp replaces it with a
// fresh one, which also puts the answer back to true.
Alerts & GetAlerts () {
    static Alerts s_alerts;
    return s_alerts;
}

std::vector<std::string> & OpenedUrls () {
    static std::vector<std::string> s_urls;
    return s_urls;
}

std::vector<std::pair<uint32_t, std::wstring>> ChatLines () {
    std::vector<std::pair<uint32_t, std::wstring>> lines;
    // The position is the log's cursor: it starts at 0, is handed back on each call, and a null
    // line ends the loop.
    unsigned position = 0;
    uint32_t type;
    uint64_t time;
    while (const wchar_t * coded = ChatLogGetLine(&position, &type, &time))
        lines.emplace_back(type, coded);
    return lines;
}

std::wstring CodedText (FrameId text) {
    TArray<wchar_t> coded;
    CtlTextGetCodedText(text, &coded);
    // An empty array must not reach the wstring constructor, which needs a terminated string.
    return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
}

// Gathers the drawn texts that count, then checks each against its viewport and its frame's
// height, and against each text after it in the list. Starting j at i + 1 reports an overlapping
// pair once and never compares a text with itself.
std::vector<std::string> TextFaults (FrameId within) {
    TArray<FrameDrawnText> drawn;
    FrameGetDrawnTexts(&drawn);
    TArray<FrameDrawnText> texts;
    for (unsigned i = 0; i < drawn.Count(); ++i) {
        FrameId frame = drawn[i].frameId;
        // Climbs from the drawing frame towards the root. It ends at within, when the text belongs
        // to it, or at 0 when it does not. With within 0 the climb is skipped and the text is
        // taken.
        while (within && frame && frame != within)
            frame = FrameGetParent(frame);
        if (!within || frame)
            texts.Add(drawn[i]);
    }
    // A pixel of slack for rounding: a glyph box touching an edge is not cut.
    const float slack = FrameGetPixelScale();
    // The narrowing to char is for the report only; the checks work on the boxes.
    auto describe = [] (const FrameDrawnText & text) {
        const std::wstring wide(text.text, text.chars);
        std::string name(wide.begin(), wide.end());
        char box[96];
        snprintf(box, sizeof(box), " [%.1f,%.1f,%.1f,%.1f]", (double)text.box.x0, (double)text.box.y0,
            (double)text.box.x1, (double)text.box.y1);
        return "'" + name + "'" + box;
    };
    std::vector<std::string> faults;
    for (unsigned i = 0; i < texts.Count(); ++i) {
        const FrameDrawnText & a = texts[i];
        const FrameRectF & c = a.clip;
        // With a slack of 1 and a clip starting at x 10, a box starting at 9.5 passes, since 9.5
        // is not below 9, while one starting at 8.5 is reported as cut.
        if (a.box.x0 < c.x0 - slack || a.box.y0 < c.y0 - slack || a.box.x1 > c.x1 + slack || a.box.y1 > c.y1 + slack)
            faults.push_back(describe(a) + " is cut by its viewport");
        if (a.box.y1 - a.box.y0 > a.frame.y1 - a.frame.y0 + slack)
            faults.push_back(describe(a) + " is taller than its frame");
        for (unsigned j = i + 1; j < texts.Count(); ++j) {
            const FrameDrawnText & b = texts[j];
            // The boxes must share more than the slack on both axes. With a slack of 1, spans 0 to
            // 50 and 49.5 to 90 only touch, as 49.5 is not below 49; with the second starting at
            // 48 they overlap, if they also do so vertically.
            if (a.box.x0 < b.box.x1 - slack && b.box.x0 < a.box.x1 - slack && a.box.y0 < b.box.y1 - slack
                && b.box.y0 < a.box.y1 - slack)
                faults.push_back(describe(a) + " overlaps " + describe(b));
        }
    }
    return faults;
}

void Pump () {
    MSG msg;
    // A null window takes the messages of every window of this thread. PeekMessageW does not wait,
    // so the loop ends once the queue is empty.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

uint32_t DistrictCountsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    // The subscription is made as the frame is created, so counts broadcast before that are not
    // recorded. Both messages still go on to FrameDefProc.
    if (hdr.msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr.frameId, UI_MSG_DISTRICT_COUNTS);
    if (hdr.msgId == UI_MSG_DISTRICT_COUNTS)
        DistrictBroadcasts().push_back(*(const DistrictCountsMsg *)data);
    return FrameDefProc(hdr, data, result);
}

// Kept for the whole process and, unlike the alerts and addresses, not cleared by SetUp.
std::vector<DistrictCountsMsg> & DistrictBroadcasts () {
    static std::vector<DistrictCountsMsg> s_broadcasts;
    return s_broadcasts;
}

UiTest::UiTest (bool realDevice) {
    // With a real device m_driver stays null, so code that uses the recorder has to test it first,
    // as SetUp does.
    if (!realDevice)
        m_driver.reset(new ddirec::CRecorder);
}

// A failed ASSERT leaves this method at once, but googletest still calls TearDown, which therefore
// has to cope with a missing archive or context.
void UiTest::SetUp () {
    // The install layer's registry folder, as the start-up sets it once per process.
    static const bool s_installed = [] {
        const char * texts[INSTALL_STRINGS];
        for (unsigned i = 0; i < INSTALL_STRINGS; ++i)
            texts[i] = ConstTxtEmbGetString(27 + i);
        const GUID id = {};
        InstallInit(texts, id);
        return true;
    }();
    (void)s_installed;
    GetAlerts() = Alerts();
    OpenedUrls().clear();
    UiSetAlertHooks(&s_alertHooks);
    UiSetUrlOpener(OpenUrl);
    // The loading screen asks nothing of a file client the tests have not started: a
    // test that wants downloads starts one and puts the download layer back.
    static const UiLoadingDownloads s_noDownloads = {
        [] {}, [] {}, [] (bool, bool) {}, [] {},
        [] (DnTrackProgress * out) { *out = DnTrackProgress(); out->filesLeft = -1; },
    };
    UiLoadingSetDownloads(&s_noDownloads);
    StoreSetNetCalls(&s_quietStoreCalls);
    // Nothing of an earlier test's login: no account (its territory names the servers in
    // the error texts), no characters (the select screen would dress them).
    NetCliResetAccountState();
    // No travel of an earlier test: no request, no server block, no calls.
    missiontest::ResetContext();
    MissionCliTravelGetCalls() = MissionCliTravelCalls {};
    PrefLoad();
    // The machine's preferences (graphics, window and screen sizes, volumes, language) as a
    // start-up without a local profile sets them, whatever an earlier test's interface
    // stored: a window an earlier test resized would size this test's device.
    PrefInitDefaults();
    const std::wstring & content = ContentArchive();
    ASSERT_FALSE(content.empty()) << "the interface content of VD_UI_CONTENT";
    m_archivePath = diskfile::TempPath(L"uia");
    // FALSE lets the copy replace a file already at that path. Each test writes to its own copy,
    // so the shared template stays unchanged for the next one.
    ASSERT_TRUE(CopyFileW(content.c_str(), m_archivePath.c_str(), FALSE)) << GetLastError();
    unsigned error = 0;
    m_archive = FileOpenArchive(m_archivePath.c_str(), FILE_OPEN_WRITE, &error, nullptr);
    ASSERT_TRUE(m_archive);
    // AddComposites relies on this default, as its files are opened by id alone.
    FileSetDefaultArchive(m_archive);
    // As at start-up, the download layer serves the archive (the pre-game's status
    // control tracks downloads from its first turn).
    DownloadArchiveSet(FileGetExeObject(m_archive));
    ASSERT_TRUE(LoadContentGameData()) << "the game data of VD_UI_CONTENT";
    if (m_driver)
        m_driver->modes = { { 800, 600, 24, 60 }, { 1024, 768, 24, 60 }, { 1024, 768, 24, 75 }, { 1024, 768, 16, 60 } };
}

// Runs after failed tests too, so each part checks what was really set up. The network client goes
// first, while the context is still open, and the login library is removed only after the client
// has shut down.
void UiTest::TearDown () {
    if (m_realmNet) {
        NetCliCloseGameServer();
        NetCliLogout();
        NetCliShutdown();
        m_realmNet = false;
    }
    Stop();
    CompositeShutdown();
    CompositeDataUnload();
    ConstGameDataUnload();
    UiSetAlertHooks(nullptr);
    UiSetUrlOpener(nullptr);
    DownloadArchiveSet(nullptr);
    UiLoadingSetDownloads(nullptr);
    StoreSetNetCalls(nullptr);
    FileSetDefaultArchive(nullptr);
    if (m_archive) {
        FileCloseArchive(m_archive);
        // The file can be deleted only once the archive has really let go of it, hence the wait
        // between close and delete.
        diskfile::WaitClosed(m_archivePath.c_str());
        DeleteFileW(m_archivePath.c_str());
    }
    m_archive = nullptr;
    // Tested apart from m_realmNet: when the library was installed but NetCliInit failed, the
    // folder still has to be removed.
    if (!m_portalFolder.empty())
        portal::Uninstall(m_portalFolder);
    m_portalFolder.clear();
}

// Needs an open context, because UntilPosted raises turns on m_context and reads its queue. The
// library and the server address are in place before NetCliInit, and the wait ends when the
// authentication state reaches 0.
bool UiTest::StartRealmNet (const wchar_t tag[]) {
    NetCliForgetRunState();
    if (!portal::Install(tag, &m_portalFolder)) {
        ADD_FAILURE() << "the stand-in login library of VD_PORTAL_DIR";
        return false;
    }
    const std::string address = realm::Address("auth1");
    NetCliSetAuthServer(std::wstring(address.begin(), address.end()).c_str());
    m_realmNet = NetCliInit(6112);
    return m_realmNet && UntilPosted([] { return NetCliGetAuthState() == 0; });
}

MainLoginParams UiTest::Params (const wchar_t email[], const wchar_t password[]) {
    MainLoginParams params = {};
    wcscpy(params.email, email);
    wcscpy(params.password, password);
    params.volMaster = params.volMusic = params.volBackground = params.volDialog = params.volEffect = params.volUi = 75;
    params.soundQuality = 2;
    return params;
}

// Call it after SetUp, which opens the archive these files go into. The files must be there before
// CompositeStartup. A failed ASSERT leaves only this method, not the calling test.
void UiTest::AddComposites () {
    ASSERT_TRUE(AddContent("composites")) << "the composite set of VD_UI_CONTENT";
    CompositeStartup();
    ASSERT_TRUE(CompositeDataIsLoaded());
}

int UiTest::Start (const MainLoginParams & params) {
    OpenContext();
    // The window's size as the event layer saw it: the frame system draws from the start.
    const EventScreenSize size = { WIDTH, HEIGHT };
    Raise(EVENT_RESIZED, sizeof(size), &size);
    return UiStart(params);
}

// m_context is borrowed from m_sys, which also closes it. Raise, Turn and RaisePosted need it, so
// this or Start comes before them.
void UiTest::OpenContext () {
    m_sys.OpenContext(EVENT_CONTEXT_FLAG_INTERACTIVE);
    m_context = m_sys.m_context;
    FrameIdReclaim();
    FrameFontSetScale(0);
}

void UiTest::StartRoot (const MainLoginParams & params) {
    ASSERT_EQ(1, Start(params));
    UiCreateRoot();
    Turn();
}

// Without a context this does nothing, so a test may call it itself and TearDown can call it
// again. UiStop and the clearing of fonts and styles come while the context is still open.
void UiTest::Stop () {
    if (!m_context)
        return;
    UiStop();
    FrameFontRegistryClear();
    FrameTextStylesClear();
    m_sys.CloseContext();
    FrameIdReclaim();
    m_context = nullptr;
}

void UiTest::Raise (unsigned id, unsigned bytes, const void * data) {
    EventContextRaise(m_context, id, bytes, data, false, true);
}

// Builds one block with the header first and the payload right behind it; the header's last field
// holds the payload size without the header. With bytes 0 the payload is not touched and may be
// null.
void UiTest::Post (uint32_t code, const void * payload, uint32_t bytes) {
    std::vector<uint8_t> event(sizeof(EventNetHdr) + bytes);
    const EventNetHdr hdr = { code, 0, bytes };
    memcpy(event.data(), &hdr, sizeof(hdr));
    if (bytes)
        memcpy(event.data() + sizeof(hdr), payload, bytes);
    Raise(EVENT_NET, (unsigned)event.size(), event.data());
}

// Packs each pair into four bytes, low byte first: {258, 3} becomes 2, 1, 3, 0. The pairs are
// written in the order given, so the caller must sort them by id.
void SetUnlocks (const std::vector<std::pair<uint16_t, uint16_t>> & unlocks) {
    std::vector<uint8_t> entries;
    for (const auto & unlock : unlocks)
        for (uint16_t word : { unlock.first, unlock.second }) {
            entries.push_back((uint8_t)word);
            entries.push_back((uint8_t)(word >> 8));
        }
    NetCliSetUnlocks(entries.data(), (unsigned)entries.size());
}

// "ok 12" returns "12" and a bare "ok" returns an empty string. EXPECT marks the test as failed
// but does not stop it, so after another reply the caller still gets whatever follows its third
// character.
std::string Realm (const std::string & command) {
    const std::string reply = realm::Control(command);
    EXPECT_EQ(0u, reply.compare(0, 2, "ok")) << command << ": " << reply;
    return reply.size() > 3 ? reply.substr(3) : std::string();
}

std::string AuthInfo (const char field[]) {
    // The leading space lets the first field match like the others, and keeps a field from
    // matching the tail of a longer name. For " users=3 state=ok" and "users", the key is found at
    // 0 with 7 characters, the next space is at 8, and 8 - 0 - 7 = 1 character gives "3". For the
    // last field no space follows, and substr stops at the end of the string.
    const std::string info = " " + Realm("auth info");
    const std::string key = std::string(" ") + field + "=";
    const size_t at = info.find(key);
    return at == std::string::npos ? std::string() : info.substr(at + key.size(), info.find(' ', at + key.size())
        - at - key.size());
}

// Walks down one level at a time and checks each for 0, because FrameGetChild with parent 0 looks
// among the top-level frames, as Root does, and could return an unrelated frame. The current page
// is asked for by message and stays 0 if nobody fills it in.
FrameId LoginLabel (FrameId pregame) {
    const FrameId screen = pregame ? FrameGetChild(pregame, UI_PREGAME_CHILD_LOGIN) : 0;
    const FrameId dialog = screen ? FrameGetChild(screen, ACTFRLOGIN_CHILD_DIALOG + DLG_LOGIN) : 0;
    const FrameId container = dialog ? FrameGetChild(dialog, ACTDLGLOGIN_CHILD_LOGIN) : 0;
    const FrameId pages = container ? FrameGetChild(container, 0) : 0;
    FrameId page = 0;
    if (pages)
        FrameSendMsg(pages, CTL_PAGE_MSG_GET_PAGE, nullptr, &page);
    return page ? FrameGetChild(page, ACTCTLLOGIN_CHILD_TXT_ACCOUNT) : 0;
}

std::wstring MessageBoxText (FrameId box) {
    const FrameId dialog = box ? FrameGetChild(box, UI_ERROR_CHILD_DIALOG) : 0;
    const FrameId view = dialog ? FrameGetChild(dialog, DLG_MSG_CHILD_TEXT) : 0;
    FrameId text = 0;
    if (view)
        FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &text);
    if (!text)
        return std::wstring();
    // The text arrives in an array that may be empty, in which case the result is an empty string.
    TArray<wchar_t> shown;
    FrameSendMsg(text, CTL_TEXTML_MSG_GET_TEXT, nullptr, &shown);
    return shown.Count() ? shown.Ptr() : L"";
}

void UiTest::Flush () {
    NetCliSetFlushInterval(0);
}

void UiTest::ServiceDownloads () {
    DownloadFlushBatch();
    // Called for its effect; the progress itself is not wanted, so no place to store it is given.
    DownloadGetProgress(nullptr);
}

void UiTest::RaisePosted () {
    CEventQueueReader reader(&m_context->queue);
    unsigned id, bytes;
    bool source;
    const void * data;
    // Reads until the queue has no more records. Each record keeps its own source flag, where
    // Raise passes true.
    while (reader.Next(&id, &source, &bytes, &data))
        if (id != EVENT_START)
            EventContextRaise(m_context, id, bytes, data, false, source);
}

void UiTest::Turn (uint32_t ms) {
    // The clock moves before the tick, so handlers that read it see the new time: at 1000,
    // Turn(16) ticks and renders at 1016. This clock is separate from the real one that limits
    // Until, so a long wait may cover any amount of test time.
    framesys::NowMs() += ms;
    Raise(EVENT_TICK, sizeof(ms), &ms);
    Raise(EVENT_RENDER, sizeof(ms), &ms);
}

FrameId UiTest::Root () const {
    return FrameGetChild(0, 0);
}

FrameId UiTest::Game () const {
    const FrameId root = Root();
    // Without this check a missing root would turn into a lookup among the top-level frames. Child
    // and RootChild guard their parent for the same reason.
    return root ? FrameGetChild(root, UI_ROOT_CHILD_GAME) : 0;
}

FrameId UiTest::Child (uint32_t code) const {
    const FrameId game = Game();
    return game ? FrameGetChild(game, code) : 0;
}

FrameId UiTest::RootChild (uint32_t code) const {
    const FrameId root = Root();
    return root ? FrameGetChild(root, code) : 0;
}

void UiTest::Broadcast (uint32_t msgId, const void * data) {
    FrameBroadcastMsg(msgId, (void *)data, nullptr);
}

void UiTest::Notify (uint32_t childCode, uint32_t notifyId, uintptr_t value1, uintptr_t value2) {
    const FrameId child = Child(childCode);
    // Leaves before notifying on behalf of frame 0. Child looks under the Game frame, so that is
    // the parent which receives the notification.
    ASSERT_TRUE(child) << "no child " << childCode;
    FrameNotifyParent(child, notifyId, value1, value2);
}

} // namespace uitest
