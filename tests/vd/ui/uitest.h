// The interface tests' fixture: the interface started by UiStart on an event context of
// the test's own (no workers, a clock the test moves, turns raised by the test) over the
// recording driver, with the realm's forms, English strings and art in an archive of the
// test's own. Alerts are answered by the test, web pages recorded instead of opened, the
// store's requests to the login server dropped (storelocal.h's seam).
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "engine/event/evt_local.h"
#include "engine/frame/frame.h"
#include "support/ddirecorder.h"
#include "support/framesys.h"
#include "support/waitscale.h"
#include "vd/main/mainclient.h"
#include "vd/ui/uidistrict.h"
#include "vd/ui/uilocal.h"

namespace uitest {

// The login screen's account label ("TxtAccount") under the pre-game frame, 0 for none.
FrameId LoginLabel (FrameId pregame);

// The text a message box of UiMessageBoxCreate shows so far, empty for none.
std::wstring MessageBoxText (FrameId box);

// The account's unlock counts as a login leaves them: {id, count} in ascending id order.
void SetUnlocks (const std::vector<std::pair<uint16_t, uint16_t>> & unlocks);

// A control command to the realm, which must answer "ok"; what follows the "ok ".
std::string Realm (const std::string & command);
// A field of the login server's "auth info", empty when it has none.
std::string AuthInfo (const char field[]);

// How long Until waits: a minute, grown by the slow machines' factor.
const DWORD UNTIL_MS = waitscale::Ms(60000);

// The password the realm's login server takes for every account (its PORTAL_PASSWORD),
// and the account whose characters the selection screen lists (RealmSelect).
const wchar_t PASSWORD[]       = L"realm-secret";
const wchar_t SELECT_ACCOUNT[] = L"select@realm.example";

// The window's size in pixels.
const uint32_t WIDTH  = 1024;
const uint32_t HEIGHT = 768;

// What the alerts were asked, and the answer to a question.
struct Alerts {
    std::vector<std::string> messages;
    std::vector<unsigned>    pages;
    unsigned                 questions = 0;
    bool                     answer = true;
};
Alerts & GetAlerts ();
// The web addresses opened.
std::vector<std::string> & OpenedUrls ();

// An OS key bound to a key command for the life of the object; the table as it was
// comes back after it.
class CKeyBinding {
public:
    CKeyBinding (uint32_t osKey, uint32_t command) {
        FrameKeyGetRemapTable(FRAME_KEYS, m_saved);
        uint32_t keys[FRAME_KEYS];
        FrameKeyGetRemapTable(FRAME_KEYS, keys);
        keys[osKey] = command;
        FrameKeySetRemapTable(FRAME_KEYS, keys);
    }
    ~CKeyBinding () { FrameKeySetRemapTable(FRAME_KEYS, m_saved); }
    CKeyBinding (const CKeyBinding &) = delete;
    CKeyBinding & operator= (const CKeyBinding &) = delete;
private:
    uint32_t m_saved[FRAME_KEYS];
};

// A notification as a test's parent frame records it.
struct Notified {
    uint32_t  childCode;
    uint32_t  notifyId;
    uintptr_t value1;
};

// The text of a text frame in its coded form, empty for none.
std::wstring CodedText (FrameId text);

// The chat log's lines, oldest first: {comm type, coded text}.
std::vector<std::pair<uint32_t, std::wstring>> ChatLines ();

// What is wrong with the texts drawn now (FrameGetDrawnTexts, front to back down to the
// frontmost modal frame), one line a fault: a text cut by its viewport, taller than the
// frame that draws it (a button's label taller than its button), or overlapping another
// text. Empty when every text reads whole. With within, only the texts of that frame and
// its descendants count (a screen tested beside what earlier tests left on the root).
std::vector<std::string> TextFaults (FrameId within = 0);

// Dispatches the messages waiting for this thread's windows.
void Pump ();

// A frame that records the district counts broadcast (UI_MSG_DISTRICT_COUNTS), in order,
// into DistrictBroadcasts(); the test clears that before it creates the frame.
uint32_t DistrictCountsProc (const FrameMsgHdr & hdr, void * data, void * result);
std::vector<DistrictCountsMsg> & DistrictBroadcasts ();

class UiTest : public ::testing::Test {
protected:
    // realDevice: Wine's Direct3D 9 device in place of the recording driver.
    explicit UiTest (bool realDevice = false);
    void SetUp () override;
    void TearDown () override;

    // A start record with an e-mail address and the given password.
    static MainLoginParams Params (const wchar_t email[] = L"player@realm.example", const wchar_t password[] = L"");
    // An interactive context of the test's own, current on this thread.
    void OpenContext ();
    // UiStart on a new context; its result.
    int  Start (const MainLoginParams & params);
    // The realm's composite set (gen_content.py's composites folder) into the archive and
    // the composite module started on it, as the client's start-up does: for the tests
    // that compose characters. TearDown lets it go.
    void AddComposites ();
    // UiStart and UiCreateRoot, then a turn.
    void StartRoot (const MainLoginParams & params = Params());
    // UiStop, then the context ends.
    void Stop ();
    // A tick and a render of ms.
    void Turn (uint32_t ms = 16);
    void Raise (unsigned id, unsigned bytes, const void * data);
    // A network result, raised as the login client posts it.
    void Post (uint32_t code, const void * payload, uint32_t bytes);
    // The records posted to the context (network results among them), raised as a turn
    // takes them; the start record was raised already.
    void RaisePosted ();
    // Turns until done() holds; false after a minute (a loaded machine decodes slowly).
    template <class Done>
    bool Until (Done done) {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > UNTIL_MS)
                return false;
            Turn();
            Sleep(1);
        }
        return true;
    }

    // Turns with the posted records (network results among them) and the login client's
    // flush until done() holds; false after a minute.
    template <class Done>
    bool UntilPosted (Done done) {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > UNTIL_MS)
                return false;
            Turn();
            RaisePosted();
            Flush();
            Sleep(1);
        }
        return true;
    }
    static void Flush ();

    // The login client against the realm's first login server, with the stand-in login
    // library installed under tag; false when the server did not become current. TearDown
    // then leaves the game server, logs out, stops the client and removes the library.
    bool StartRealmNet (const wchar_t tag[]);

    // Turns, servicing the download layer as the interface does (its batch flushed, its
    // progress taken), until done() holds; false after a minute.
    template <class Done>
    bool UntilStored (Done done) {
        return Until([&done] {
            ServiceDownloads();
            return done();
        });
    }
    static void ServiceDownloads ();

    FrameId Root () const;
    FrameId Game () const;
    FrameId Child (uint32_t code) const;     // of the Game frame, 0 for none
    FrameId RootChild (uint32_t code) const;
    static void Broadcast (uint32_t msgId, const void * data = nullptr);
    // A notification from a child of the Game frame.
    void Notify (uint32_t childCode, uint32_t notifyId, uintptr_t value1 = 0, uintptr_t value2 = 0);

    std::unique_ptr<ddirec::CRecorder> m_driver;
    framesys::CFrameSystem m_sys;
    EventContext *    m_context = nullptr;
    std::wstring      m_archivePath;
    HArchive          m_archive = nullptr;
    bool              m_realmNet = false;
    std::wstring      m_portalFolder;
};

} // namespace uitest
