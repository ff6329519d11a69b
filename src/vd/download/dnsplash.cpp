// The start-up splash: waits for a file server, fetches and applies a newer program file
// when the server announces one, else fetches the start-up set with its progress shown.
// In install mode it lets the player choose a folder and installs the program file
// there instead of patching in place.
//
// A downloaded program file runs only when it carries a valid signature by the running
// program's own signer and names this product at a build no older than the running one;
// a running program without a valid signature applies nothing.
#include <windows.h>
#include <cstdio>
#include "vd/download/download.h"
#include "vd/download/dndlg.h"
#include "vd/download/dnlocal.h"
#include "vd/download/dntrack.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constmanifest.h"
#include "vd/const/consttxt.h"
#include "net/filecli/filecli.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/exe/exefile.h"
#include "base/os/win32/exe/exetime.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/ospatch.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/ossign.h"
#include "base/os/win32/oswindow.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/program.h"

namespace {

// Carries the start-up from waiting for a server to loaded game data, or to an installed or
// patched program file. DownloadSplashRun loops every 10 ms: it advances its own step, then hands
// the file client's state and progress to the splash dialog, which moves through pages of its own
// and pumps the window. The two meet where a program file has arrived, which is applied only once
// the dialog reports itself ready. The mode, the chosen folder, the refusal text and the dialog
// are file-level state, so one run at a time can use them.
const unsigned SPLASH_FOLDER_CHARS   = 260;
const unsigned SPLASH_TEXT_CHARS     = 64;
const unsigned SPLASH_PASS_MS        = 10;
const unsigned SPLASH_TEXT_MS        = 200;   // the least time between progress texts
const unsigned SPLASH_CONNECTED_MS   = 750;   // the connecting page's least time before connected shows
const unsigned SPLASH_GO_ON_MS       = 500;   // connected shown this long before going on
const unsigned SPLASH_FLAGS_STARTUP  = 0x02;
const unsigned SPLASH_FLAGS_IMAGE    = 0x42;

// Steps of DownloadSplashRun.
enum {
    // The loop tests the steps in this order with separate ifs, so one that finishes can start the
    // next in the same pass. STEP_FAILED has no branch of its own: the loop keeps going so that
    // the dialog can show the failure until it is closed.
    STEP_WAIT_SERVER,
    STEP_PROGRAM,
    STEP_PROGRAM_DONE,
    STEP_DISC,
    STEP_STARTUP_SET,
    STEP_GAME_DATA,
    STEP_DONE,
    STEP_FAILED,
};

// Update splash states.
enum { UPDATE_NEW, UPDATE_PROGRESS, UPDATE_FAILURE, UPDATE_END };
// Install splash states.
enum {
    // INSTALL_CONFIRMED lasts until the next Step, which checks the folder and moves on or goes
    // back to the folder page.
    INSTALL_NEW, INSTALL_CONNECTING, INSTALL_FOLDER, INSTALL_CONFIRMED, INSTALL_DOWNLOADING,
    INSTALL_CONNECT_FAILURE, INSTALL_FAILURE, INSTALL_END
};

// Control ids.
const int ID_GLINT = 1, ID_CHANGE = 2, ID_INSTALL_OK = 3, ID_FAILURE_OK = 4, ID_BAR = 5, ID_UPDATE_OK = 6;
// These repeat numbers from the line above. They do not clash because the update splash alone uses
// them, and the install splash alone uses the 2, 3 and 4 above.
const int ID_PERCENT = 2, ID_STATUS = 3, ID_COUNT = 4;

const char UPDATE_UNSIGNED[] = "Unable To Update\n\nThis copy of Veldrune carries no valid signature, so it cannot "
    "check a new version of itself and does not install one. Please install Veldrune again from its publisher.";
const char UPDATE_REFUSED[]  = "Unable To Update\n\nThe new version of Veldrune that was downloaded does not carry "
    "the publisher's valid signature and was not started. Please try again later.";
const char INSTALL_UNSIGNED[] = "Unable To Install\n\nThis copy of Veldrune carries no valid signature, so it cannot "
    "check the program it downloaded and does not install it. Please install Veldrune from its publisher.";
const char INSTALL_REFUSED[]  = "Unable To Install\n\nThe program that was downloaded does not carry the publisher's "
    "valid signature and was not installed. Please try again later.";
const char UPDATE_NOT_NEWER[] = "Unable To Update\n\nThe program that was downloaded is not this version of Veldrune "
    "or a newer one and was not started. Please try again later.";
const char INSTALL_NOT_NEWER[] = "Unable To Install\n\nThe program that was downloaded is not this version of "
    "Veldrune or a newer one and was not installed. Please try again later.";

void (* s_passHook) ();
void (* s_refusedHook) (unsigned result);

// Set to the default folder when a run starts, then changed by the player's browsing or the folder
// check. The target path of both installing and patching is made from it.
wchar_t      s_folder[SPLASH_FOLDER_CHARS];
unsigned     s_dataRefused;         // the error of a start-up data file refused twice, 0 none
// Kept from the last DownloadSplashRun; Refuse and DownloadSplashApplyProgram read it to choose
// their texts and their way of applying.
bool         s_installMode;
const char * s_refusal;     // why the last program file was not applied, when refused

unsigned Now () {
    return ExeTimeGetMs();
}

//============================================================================
// Dialogs
//============================================================================

class CDnSplashDlg : public CDnPageDlg {
public:
    // Deleting the splash ends the tracking that the run starts after creating one, so a splash
    // made anew after the disc step begins its tracking afresh.
    ~CDnSplashDlg () override { DnTrackStop(); }
    // False once the run is to end (the window went away or the player finished).
    virtual bool Step (EFileCliState state, const FileCliProgress & progress) = 0;
    // Whether a program file that has arrived may be applied now.
    virtual bool IsReady () = 0;
};

// The window of a start-up in place: one page of status text, file count and percentage, over
// which a failure panel is laid. Closing the window or confirming the failure ends the run.
class CDnSplashUpdateDlg : public CDnSplashDlg {
public:
    bool Step (EFileCliState state, const FileCliProgress & progress) override;
    bool IsReady () override { return m_state == UPDATE_PROGRESS; }
    // Replaces the page dialog's rule that a command's id becomes the state, since ids and states
    // are numbered apart: the button is 6, UPDATE_END is 3.
    void OnCommand (int id) override {
        if (id == ID_UPDATE_OK)
            m_state = UPDATE_END;
    }
private:
    void UpdateTexts (EFileCliState state, const FileCliProgress & progress);
    // The signature of the progress last shown. At 0 from the start, so progress with signature 0
    // leaves the first texts standing.
    uint32_t m_lastSignature = 0;
    unsigned m_lastTextMs = 0;
};

// The window of an installation: connecting, then the folder question unless a path is already
// known, then downloading, with a failure page possible on the way. The program file is fetched
// meanwhile, so it can arrive before the folder is settled.
class CDnSplashInstallDlg : public CDnSplashDlg {
public:
    bool Step (EFileCliState state, const FileCliProgress & progress) override;
    // Before this state the folder may be unconfirmed or unchecked, and a file that has arrived
    // waits.
    bool IsReady () override { return m_state == INSTALL_DOWNLOADING; }
    void OnCommand (int id) override;
    void ConnectingPage ();
    void FolderPage ();
    void DownloadingPage (int32_t state);
    void FailurePage (int32_t state, const char text[]);
private:
    bool ConnectingAnimation (bool connected);
    void NewPage ();
    void AddEmblem ();
    void SetBar (uint32_t value);
    // The value the bar shows now; a page with a new bar resets it, and Step redraws only when a
    // new value differs.
    uint32_t m_lastBar = 0;
    // The time of the connecting page's first animation pass, 0 before it. A clock reading of 0 is
    // therefore stored as 1, here and in m_connectMs.
    unsigned m_pageMs = 0;
    unsigned m_connectMs = 0;
};

// Null until a run opens it. A run that returns 1, or one that finished an image, leaves it open
// for DownloadSplashDestroy.
CDnSplashDlg * s_splash;

void SplashDestroy () {
    delete s_splash;
    s_splash = nullptr;
}

//============================================================================
// Update splash
//============================================================================

bool CDnSplashUpdateDlg::Step (EFileCliState state, const FileCliProgress & progress) {
    // The first pass builds the page and goes on into the progress branch below, so the texts are
    // up to date before messages are pumped.
    if (m_state == UPDATE_NEW) {
        AddControls({
            new CAlertText(ID_STATUS, { 28, 234, 484, 254 }, 0xFFE0E0E0, ALERT_TEXT_BOLD, ConstTxtEmbGetString(14)),
            new CAlertText(ID_COUNT, { 28, 234, 484, 254 }, 0xFFE0E0E0, ALERT_TEXT_BOLD | ALERT_TEXT_RIGHT, ""),
            new CDnCtlPercentBar(ID_PERCENT, { 28, 254, 484, 278 }, 0xFF464646, 0xFFE0E0E0),
        });
        OsWindowPrepareDc(this);
        m_state = UPDATE_PROGRESS;
    }
    if (m_state == UPDATE_PROGRESS) {
        UpdateTexts(state, progress);
        // States past FINISHED are failures. After this the state no longer leads to UpdateTexts,
        // so the progress stands still behind the panel.
        if (state > FILECLI_STATE_FINISHED) {
            AddControls({
                new CAlertPanel(0, { 20, 180, 492, 340 }, 0xC0C02040),
                new CDnCtlFrame(0, { 20, 180, 492, 340 }, 0xFFC02040),
                new CAlertText(0, { 24, 184, 470, 334 }, 0xFFFFFFE0, ALERT_TEXT_WRAP | ALERT_TEXT_BOLD,
                    ConstTxtEmbGetString(8)),
                new CDnCtlButton(ID_UPDATE_OK, { 400, 308, 484, 332 }, 0xE0E0E0C0, 0x20202020, ALERT_CTL_DEFAULT,
                    ConstTxtEmbGetString(13)),
            });
            m_state = UPDATE_FAILURE;
        }
    }
    else if (m_state == UPDATE_END)
        return false;
    // A false result ends the run just as the confirmed failure does.
    return OsWindowPumpMessage(false);
}

void CDnSplashUpdateDlg::UpdateTexts (EFileCliState state, const FileCliProgress & progress) {
    DnTrackProgress track;
    DnTrackGetProgress(state, progress, &track);
    const unsigned now = Now();
    // At most one refresh in 200 ms, except that 100 percent shows at once. The signature is
    // stored only when shown, so a change held back here appears on a later pass. The unsigned
    // difference survives a wrap of the clock.
    if ((now - m_lastTextMs < SPLASH_TEXT_MS && track.percent != 100) || track.signature == m_lastSignature)
        return;
    m_lastSignature = track.signature;
    m_lastTextMs    = now;
    SetControlData(ID_PERCENT, &track.percent, sizeof(track.percent));
    char text[SPLASH_TEXT_CHARS];
    text[0] = 0;
    // Rounded to the nearest: 1536 gives 2, 1535 gives 1.
    const unsigned rateK = (track.rate + 512) / 1024;
    const unsigned kb    = track.bytes / 1024;
    switch (track.stage) {
        case DNTRACK_STAGE_CONNECTING:
            snprintf(text, sizeof(text), "%s", ConstTxtEmbGetString(14));
            break;
        case DNTRACK_STAGE_DOWNLOADING:
            // Below 1000 the count is shown whole, above it with one decimal: 2345 is passed as 2
            // and 3. String 18 therefore has to take two unsigned values and string 17 three.
            if (kb < 1000)
                snprintf(text, sizeof(text), ConstTxtEmbGetString(18), kb, rateK);
            else
                snprintf(text, sizeof(text), ConstTxtEmbGetString(17), kb / 1000, (kb / 100) % 10, rateK);
            break;
        case DNTRACK_STAGE_DECOMPRESSING: snprintf(text, sizeof(text), "%s", ConstTxtEmbGetString(19)); break;
        case DNTRACK_STAGE_LOADING:       snprintf(text, sizeof(text), "%s", ConstTxtEmbGetString(20)); break;
        case DNTRACK_STAGE_FAILED:        snprintf(text, sizeof(text), "%s", ConstTxtEmbGetString(21)); break;
        default:                          break;
    }
    SetControlText(ID_STATUS, text);
    text[0] = 0;
    // -1 means no count is known and clears the text; one file has a string of its own, and every
    // other number, 0 included, shares the second.
    if (track.filesLeft != -1)
        snprintf(text, sizeof(text), ConstTxtEmbGetString(track.filesLeft == 1 ? 22 : 23), (unsigned)track.filesLeft);
    SetControlText(ID_COUNT, text);
}

//============================================================================
// Install splash
//============================================================================

void CDnSplashInstallDlg::NewPage () {
    // The old controls go before the background is added, or it would join the old page's list.
    // Until the new page adds its bar, SetBar has no control to find and would assert.
    ClearControls();
    AddBackground();
}

void CDnSplashInstallDlg::AddEmblem () {
    AddControls({ new CDnCtlImage(0, { 415, 292, 495, 356 }, DnGetImage(DN_IMAGE_EMBLEM)) });
}

// Remembers the value along with showing it, so that m_lastBar matches the control. The page has
// to hold a control with ID_BAR.
void CDnSplashInstallDlg::SetBar (uint32_t value) {
    m_lastBar = value;
    SetControlData(ID_BAR, &value, sizeof(value));
}

void CDnSplashInstallDlg::ConnectingPage () {
    NewPage();
    AddControls({
        new CAlertText(0, { 60, 298, 502, 326 }, 0xFF464646, ALERT_TEXT_LARGE, ConstTxtEmbGetString(15)),
        new CDnCtlBar(ID_BAR, { 80, 330, 404, 334 }, 0xFF464646),
    });
    // The new bar has no data yet and draws nothing, which is what 0 stands for.
    m_lastBar = 0;
    m_state   = INSTALL_CONNECTING;
}

void CDnSplashInstallDlg::FolderPage () {
    // Room for three bytes per UTF-16 unit, the most an ANSI code page set to UTF-8 needs. The
    // length -1 below converts the terminator too, and a failed conversion shows an empty path.
    char folder[SPLASH_FOLDER_CHARS * 3];
    if (!WideCharToMultiByte(CP_ACP, 0, s_folder, -1, folder, sizeof(folder), nullptr, nullptr))
        folder[0] = 0;
    NewPage();
    AddEmblem();
    AddControls({
        new CDnCtlShadeImage(0, { 0, 214, 512, 298 }, DnGetImage(DN_IMAGE_BAND)),
        new CAlertPanel(0, { 15, 230, 404, 254 }, 0xFFD4D0C8),
        new CDnCtlFrame(0, { 15, 230, 404, 254 }, 0xFF404040),
        new CDnCtlImage(0, { 22, 234, 38, 252 }, DnGetImage(DN_IMAGE_FOLDER)),
        new CAlertText(0, { 42, 234, 402, 252 }, 0xFF000000, 0, folder),
        new CDnCtlButton(ID_INSTALL_OK, { 417, 258, 496, 282 }, 0xFFD4D0C8, 0xFF000000, ALERT_CTL_DEFAULT,
            ConstTxtEmbGetString(13)),
        new CDnCtlButton(ID_CHANGE, { 417, 230, 496, 254 }, 0xFFD4D0C8, 0xFF000000, 0, ConstTxtEmbGetString(12)),
    });
    OsWindowPrepareDc(this);
    m_state = INSTALL_FOLDER;
}

// Serves two states. INSTALL_CONFIRMED puts the page up before the folder is checked, and
// INSTALL_DOWNLOADING builds it again once the check has passed.
void CDnSplashInstallDlg::DownloadingPage (int32_t state) {
    NewPage();
    AddEmblem();
    AddControls({
        new CAlertText(0, { 60, 298, 502, 326 }, 0xFF464646, ALERT_TEXT_LARGE, ConstTxtEmbGetString(16)),
        new CDnCtlBar(ID_BAR, { 80, 330, 404, 334 }, 0xFF464646),
    });
    m_lastBar = 0;
    OsWindowPrepareDc(this);
    m_state = state;
}

// Step has no branch for either failure state, so the page stays until its button sets INSTALL_END
// or the window closes. Only a failed installation shows the emblem; a failed connection does not.
void CDnSplashInstallDlg::FailurePage (int32_t state, const char text[]) {
    NewPage();
    if (state == INSTALL_FAILURE)
        AddEmblem();
    AddControls({
        new CAlertPanel(0, { 32, 158, 480, 294 }, 0xF0804040),
        new CDnCtlFrame(0, { 32, 158, 480, 294 }, 0xFF000000),
        new CAlertText(0, { 36, 162, 458, 290 }, 0xFFFFFFFF, ALERT_TEXT_WRAP | ALERT_TEXT_BOLD, text),
        new CDnCtlButton(ID_FAILURE_OK, { 388, 258, 468, 282 }, 0xFFD4D0C8, 0xFF000000, 0, ConstTxtEmbGetString(13)),
    });
    OsWindowPrepareDc(this);
    m_state = state;
}

bool CDnSplashInstallDlg::ConnectingAnimation (bool connected) {
    const unsigned now = Now();
    uint32_t value;
    bool redraw = false;
    // A quick connection is held back until the page has been up 750 ms. Connected after 100 ms,
    // the bar keeps growing until 750, then jumps full, and the page can go on at about 1250 ms.
    if (connected && m_pageMs && now - m_pageMs >= SPLASH_CONNECTED_MS) {
        // Done once, when the connection first shows; a second pass would add the emblem and the
        // glint again.
        if (!m_connectMs) {
            m_connectMs = now ? now : 1;
            AddEmblem();
            AddControls({ new CDnCtlGlint(ID_GLINT, { 415, 292, 495, 356 }, 0xFFE0E0E0, 0xFF404040, 0xFF6A6A6A) });
        }
        // One diagonal every 2 ms. After 500 ms the position is 250 and the band's crest 186, past
        // the last diagonal, 142, of the 80 x 64 emblem.
        uint32_t glint = (now - m_connectMs) / 2;
        SetControlData(ID_GLINT, &glint, sizeof(glint));
        value  = DNTRACK_VALUE_MAX;
        redraw = true;
    }
    else {
        if (!m_pageMs)
            m_pageMs = now ? now : 1;
        value = DnSplashConnectingValue(now - m_pageMs);
    }
    if (value != m_lastBar) {
        SetBar(value);
        redraw = true;
    }
    if (redraw)
        OsWindowPrepareDc(this);
    return connected && m_connectMs && now - m_connectMs >= SPLASH_GO_ON_MS;
}

bool CDnSplashInstallDlg::Step (EFileCliState state, const FileCliProgress & progress) {
    if (m_state == INSTALL_NEW)
        ConnectingPage();
    if (m_state == INSTALL_CONNECTING) {
        // The failure is tested first, so a lost connection is not animated further.
        if (state > FILECLI_STATE_FINISHED)
            FailurePage(INSTALL_CONNECT_FAILURE, ConstTxtEmbGetString(8));
        else if (ConnectingAnimation(state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_FINISHED)) {
            wchar_t installed[SPLASH_FOLDER_CHARS];
            // A path that is already known skips the folder question but not the folder check in
            // the next state.
            if (InstallGetPath(ARRSIZE(installed), installed))
                DownloadingPage(INSTALL_CONFIRMED);
            else
                FolderPage();
        }
    }
    else if (m_state == INSTALL_CONFIRMED) {
        // The check gets s_folder as a writable buffer, and a folder that fails it brings the
        // question back.
        if (InstallCheckFolder(nullptr, ARRSIZE(s_folder), s_folder))
            DownloadingPage(INSTALL_DOWNLOADING);
        else
            FolderPage();
    }
    else if (m_state == INSTALL_DOWNLOADING) {
        // A failure that came while the folder page was up shows here, after the player has
        // confirmed, because the folder state does not look at the file client.
        if (state > FILECLI_STATE_FINISHED)
            FailurePage(INSTALL_CONNECT_FAILURE, ConstTxtEmbGetString(8));
        else {
            DnTrackProgress track;
            DnTrackGetProgress(state, progress, &track);
            if (track.value != m_lastBar) {
                SetBar(track.value);
                OsWindowPrepareDc(this);
            }
        }
    }
    else if (m_state == INSTALL_END)
        return false;
    return OsWindowPumpMessage(m_state == INSTALL_FOLDER);
}

void CDnSplashInstallDlg::OnCommand (int id) {
    switch (id) {
        case ID_CHANGE:
            // The page is built again so that it shows the new path; a browse that returns false
            // leaves page and folder alone.
            if (InstallBrowseFolder(ARRSIZE(s_folder), s_folder))
                FolderPage();
            break;
        case ID_INSTALL_OK:
            // Goes to the confirmed state and not straight to downloading, so that Step still
            // checks the folder.
            DownloadingPage(INSTALL_CONFIRMED);
            break;
        case ID_FAILURE_OK:
            m_state = INSTALL_END;
            break;
        default:
            break;
    }
}

//============================================================================
// The patch file beside the running program
//============================================================================

// False when a stale patch copy beside the running program cannot be written and this
// process lacks the rights to do anything about it.
bool PatchFileCheck () {
    // Tries to open each of the two names for writing. A file that opens, or a failure without an
    // error code, settles the matter at once; another error leads to the next name, and only a
    // denied access without administrator rights gives false.
    wchar_t exe[MAX_PATH];
    PathGetExePath(exe, ARRSIZE(exe));
    static const wchar_t * const EXTENSIONS[] = { L".tmp", L".000" };
    for (const wchar_t * extension : EXTENSIONS) {
        wchar_t path[MAX_PATH];
        // Copied afresh for each name, because the extension is overwritten in place below.
        lstrcpynW(path, exe, ARRSIZE(path));
        wchar_t * dot = (wchar_t *)PathGetExt(path);
        // With this test passed, the new extension and its terminator fit in the buffer; a longer
        // path is let through unchecked.
        if ((size_t)(dot - path) + lstrlenW(extension) >= ARRSIZE(path))
            return true;
        lstrcpyW(dot, extension);
        unsigned error = 0;
        HFile file = FileOpen(path, FILE_OPEN_WRITE, &error);
        if (file)
            FileClose(file);
        if (!file && error == FILE_ERROR_ACCESS && !InstallHasAdminRights())
            return false;
        // The copy keeps the access list its folder passes on.
        if (file || !error)
            return true;
    }
    return true;
}

// A refused program file: the install splash says why on its failure page, the update
// in the error window (the tests' hook hears of it instead).
void Refuse (unsigned result, const char text[]) {
    // Stored even when nothing is shown here, since in install mode the run passes it to
    // FailurePage afterwards. Outside it the error window is modal, and this returns only when
    // that is closed.
    s_refusal = text;
    if (s_refusedHook)
        s_refusedHook(result);
    else if (!s_installMode)
        DownloadShowError(s_refusal);
}

// The newest copy of a file in the download layer's archive (*fileId), locked; null
// (logged) when it is missing.
const void * LockNewest (uint32_t baseId, uint32_t * fileId, unsigned * bytes) {
    CExeArchive * archive = DownloadArchiveGet();
    uint32_t lowest;
    bool opened = false;
    // Each call depends on the one before. The newest id goes into *fileId, which the caller needs
    // again for UnlockNewest.
    if (!ExeFileGetIdRange(archive, baseId, &lowest, fileId) ||
        !ExeFileOpen(archive, *fileId, 0, FILE_OPEN_READ, &opened) || !opened) {
        // Only a file that was really opened is closed. On success the file stays open as well as
        // locked, and both are undone in UnlockNewest.
        if (opened)
            ExeFileClose(archive, *fileId, 0, &opened);
        LogMsg(2, "The start-up file %#x is not in the archive", baseId);
        return nullptr;
    }
    return ExeFileLock(archive, *fileId, 0, bytes);
}

// Has to get the id and pointer of the same LockNewest call; the lock is given up before the file
// is closed.
void UnlockNewest (uint32_t fileId, const void * data) {
    bool opened = true;
    ExeFileUnlock(data);
    ExeFileClose(DownloadArchiveGet(), fileId, 0, &opened);
}

// The game-data file's newest copy, loaded into the constant tables; false when it is
// missing or refused.
bool LoadGameData () {
    uint32_t fileId = 0;
    unsigned bytes = 0;
    const void * data = LockNewest(CONST_GAMEDATA_FILE_ID, &fileId, &bytes);
    if (!data)
        return false;
    // LockNewest can return a pointer whose lock failed, so that is tested before the bytes are
    // read. The file is released whether or not the tables took it.
    const bool loaded = !ExeFileLockFailed(data) && ConstGameDataLoad(data, bytes);
    UnlockNewest(fileId, data);
    return loaded;
}

// Removes the newest copy and the file under the base id itself, so that the next load cannot pick
// up the refused copy again.
void DeleteStartupData (uint32_t baseId) {
    CExeArchive * archive = DownloadArchiveGet();
    uint32_t lowest, fileId;
    if (ExeFileGetIdRange(archive, baseId, &lowest, &fileId))
        ExeFileDelete(archive, fileId);
    ExeFileDelete(archive, baseId);
}

// The files the splash loads once the start-up set is in: the game data first, then
// what other modules registered.
struct DnStartupData {
    uint32_t fileId;
    // Finds and reads its own file in the archive, and returns false when that is missing or
    // refused.
    bool     (* load) ();
    // What DnSplashGetDataError reports once the file has been refused twice.
    unsigned error;
};
// The game data takes one entry, so seven more can be registered.
const unsigned STARTUP_DATA_MAX = 8;

struct DnStartupDataList {
    DnStartupData entries[STARTUP_DATA_MAX] = { { CONST_GAMEDATA_FILE_ID, LoadGameData, DOWNLOAD_ERROR_GAME_DATA } };
    unsigned      count = 1;
};

// Built on first use, so that a module may register from a static initialiser whatever the order
// in which files are initialised.
DnStartupDataList & StartupData () {
    static DnStartupDataList s_list;
    return s_list;
}

bool Finished (unsigned state) {
    return state == FILECLI_STATE_FINISHED;
}

// Services the file client and reads a task's state and the progress record.
unsigned TaskPass (unsigned task, FileCliProgress * progress) {
    FileCliUpdate();
    unsigned state = FileCliGetTaskState(task);
    // The state was read before the progress, which may already tell of a later stage. Reading it
    // again keeps the splash from getting an old state with newer progress.
    if (FileCliGetProgress(progress) > FILECLI_STATE_CONNECTED && state < FILECLI_STATE_FINISHED)
        state = FileCliGetTaskState(task);
    return state;
}

}  // namespace

//============================================================================
// Exported
//============================================================================

uint32_t DnSplashConnectingValue (uint32_t t) {
    if (t * DNTRACK_VALUE_MAX < 4000)
        return 0;
    // c / 4096 is the cost of one step in milliseconds, and c grows by about 1/1024 with each
    // step, so later steps take longer. While c is below 4096 a step costs nothing: t = 1 climbs
    // 32 steps free, pays its millisecond on the next, and gives 33.
    uint32_t c = 4000, v = 0;
    while (v < DNTRACK_VALUE_MAX) {
        ++v;
        // Cannot go below 0: the test at the loop's end lets it go on only while t still covers
        // the next cost.
        t -= c / DNTRACK_VALUE_MAX;
        c += c / 1024;
        if (!(t * DNTRACK_VALUE_MAX / c))
            break;
    }
    return v;
}

void DnSplashSetHooks (void (* pass) (), void (* refused) (unsigned result)) {
    s_passHook    = pass;
    s_refusedHook = refused;
}

unsigned DnSplashGetDataError () {
    return s_dataRefused;
}

// Files are loaded in the order registered, after the game data, each only once the one before was
// accepted. Registration has to come before the run gets through its list.
void DownloadRegisterStartupData (uint32_t fileId, bool (* load) (), unsigned error) {
    ASSERT(load);
    DnStartupDataList & list = StartupData();
    ASSERT(list.count < STARTUP_DATA_MAX);      // raise STARTUP_DATA_MAX
    list.entries[list.count++] = { fileId, load, error };
}

int DnSplashGetState () {
    return s_splash ? s_splash->m_state : -1;
}

OsWindow * DnSplashGetWindow () {
    return s_splash;
}

bool DownloadSplashApplyProgram (uint32_t fileId, bool image) {
    // Left null by failures that are not refusals, such as a file that cannot be opened; the
    // install failure page then falls back to string 9.
    s_refusal = nullptr;
    unsigned error = 0;
    HFile file = FileOpenById(fileId, FILE_OPEN_READ, &error);
    if (!file) {
        LogMsg(2, "The program file %08x cannot be opened (file error %u)", fileId, error);
        return false;
    }
    unsigned bytes = 0;
    const void * locked = FileLock(file, &bytes);
    TArray<uint8_t> data;
    // The bytes are copied and the file closed before any check, so the signature check, the
    // program check and the installing or patching all work on the same bytes. They should go on
    // using this copy and not read the file again.
    if (locked && !FileLockFailed(file, locked))
        data.AddRange((const uint8_t *)locked, bytes);
    FileUnlock(file, locked);
    FileClose(file);
    // Covers both a failed lock and an empty file.
    if (!data.Count()) {
        LogMsg(2, "The program file %08x cannot be read", fileId);
        return false;
    }

    // Downloaded code runs only when the running program's own signer made it, and only
    // a build of this program no older than the running one replaces it.
    const unsigned signature = OsSignCheckSameSignerOfImage(data.Ptr(), data.Count());
    // The signature comes first, so the program check below looks only into data that passed it.
    if (signature != OS_SIGN_OK) {
        LogMsg(2, "The program file %08x is not applied: %s", fileId, OsSignResultName(signature));
        // Separates a running program without a signature, which a later download cannot help,
        // from a downloaded file that was refused.
        const bool unsignedProgram = signature == OS_SIGN_PROGRAM_UNSIGNED;
        if (s_installMode)
            Refuse(signature, unsignedProgram ? INSTALL_UNSIGNED : INSTALL_REFUSED);
        else
            Refuse(signature, unsignedProgram ? UPDATE_UNSIGNED : UPDATE_REFUSED);
        return false;
    }
    const unsigned program = OsPatchCheckProgram(data.Ptr(), data.Count());
    if (program != OS_PATCH_PROGRAM_OK) {
        LogMsg(2, "The program file %08x is not applied: %s", fileId, OsPatchProgramResultName(program));
        Refuse(DN_REFUSED_PROGRAM + program, s_installMode ? INSTALL_NOT_NEWER : UPDATE_NOT_NEWER);
        return false;
    }

    wchar_t target[MAX_PATH];
    PathMake(target, ARRSIZE(target), nullptr, s_folder, ProgramGetShortName(), L"exe");
    if (s_installMode)
        return InstallProgram(data.Ptr(), data.Count(), target, image) != 0;
    if (!OsPatchApply(data.Ptr(), data.Count(), target, image)) {
        if (!s_refusedHook)
            DownloadShowError(UPDATE_REFUSED);
        return false;
    }
    return true;
}

// Returns 1 when the start-up may go on. 0 means the process is to end, with the reason noted
// through DnSetEnd; a finished image also returns 0.
int DownloadSplashRun (bool installMode, const wchar_t image[], bool checkArchive, bool imageFlag) {
    s_installMode = installMode;
    DnSetEnd(DOWNLOAD_END_NONE);
    // Tested before the server is asked or a window opened, so lacking rights ends the run at
    // once.
    if (installMode && !InstallHasAdminRights()) {
        DnSetEnd(DOWNLOAD_END_NO_RIGHTS);
        return 0;
    }
    InstallGetDefaultFolder(ARRSIZE(s_folder), s_folder);

    unsigned step = STEP_WAIT_SERVER;
    // 0 means that no request is out. Each step requests when it finds 0 and clears it on
    // finishing, so the next step makes its own request.
    unsigned task = 0;
    unsigned state = FILECLI_STATE_LOOKUP;
    uint32_t programFileId = 0;
    unsigned dataIndex = 0;                 // the start-up data file being loaded
    // Counts for the current file only and is cleared when a file is accepted, so each has one
    // second try.
    bool dataFetched = false;               // it was fetched once more
    s_dataRefused = 0;
    FileCliProgress progress = {};
    // Holds for a refused start-up data file too, which s_dataRefused tells apart; only a program
    // file that was not applied changes it.
    EDownloadEnd failure = DOWNLOAD_END_NO_SERVER;     // why, once the step is STEP_FAILED
    for (;; ExeSleep(SPLASH_PASS_MS)) {
        if (step == STEP_WAIT_SERVER) {
            FileCliUpdate();
            state = FileCliGetState(&programFileId);
            if (FileCliGetProgress(&progress) > FILECLI_STATE_CONNECTED && state < FILECLI_STATE_FINISHED)
                state = FileCliGetState(&programFileId);
            if (state == FILECLI_STATE_CONNECT_FAILURE)
                step = STEP_FAILED;
            else if (Finished(state)) {
                // Any other id counts as newer here, even an older one. The build is compared
                // later, in DownloadSplashApplyProgram.
                const bool newer = programFileId != ConstManifestGetStamp();
                if (newer && !PatchFileCheck()) {
                    DnSetEnd(DOWNLOAD_END_NO_RIGHTS);
                    return 0;
                }
                // An installation fetches the program file even when its id equals the running
                // program's.
                step = installMode || newer ? STEP_PROGRAM : STEP_DISC;
            }
        }
        if (step == STEP_PROGRAM) {
            if (!task)
                task = FileCliRequestProgramFile();
            state = TaskPass(task, &progress);
            if (Finished(state) || state == FILECLI_STATE_CONNECT_FAILURE) {
                step = Finished(state) ? STEP_PROGRAM_DONE : STEP_FAILED;
                task = 0;
            }
        }
        if (step == STEP_DISC) {
            if (checkArchive || installMode) {
                // The splash is taken down before the disc installation runs; further down the
                // same pass opens a new one.
                SplashDestroy();
                if (!DownloadInstallFromDisc()) {
                    DnSetEnd(DOWNLOAD_END_CLOSED);
                    return 0;
                }
            }
            step = STEP_STARTUP_SET;
        }
        if (step == STEP_STARTUP_SET) {
            if (!task) {
                unsigned count;
                const uint32_t * ids = ConstManifestGet(0, &count);
                task = FileCliRequestFiles(ids, count, image ? SPLASH_FLAGS_IMAGE : SPLASH_FLAGS_STARTUP);
            }
            state = TaskPass(task, &progress);
            if (Finished(state) || state == FILECLI_STATE_CONNECT_FAILURE) {
                // An image run needs only the files themselves and skips loading the game data.
                step = !Finished(state) ? STEP_FAILED : image ? STEP_DONE : STEP_GAME_DATA;
                task = 0;
            }
        }
        if (step == STEP_GAME_DATA) {
            // A task is out here only while a refused file is fetched again. Once it finishes, the
            // same entry is loaded again in this very pass.
            if (task) {
                state = TaskPass(task, &progress);
                if (Finished(state) || state == FILECLI_STATE_CONNECT_FAILURE)
                    task = 0;
                if (state == FILECLI_STATE_CONNECT_FAILURE)
                    step = STEP_FAILED;
            }
            if (!task && step == STEP_GAME_DATA) {
                // A refused copy counts as a corrupt download: deleted and fetched once
                // more; refused again, the start-up cannot go on.
                const DnStartupData & data = StartupData().entries[dataIndex];
                // One entry is loaded per pass, so the splash keeps handling its messages between
                // files.
                if (data.load()) {
                    dataFetched = false;
                    if (++dataIndex == StartupData().count)
                        step = STEP_DONE;
                }
                else if (!dataFetched) {
                    dataFetched = true;
                    DeleteStartupData(data.fileId);
                    task = FileCliRequestFiles(&data.fileId, 1, SPLASH_FLAGS_STARTUP);
                }
                else {
                    LogMsg(2, "The start-up file %#x was refused twice", data.fileId);
                    // Deleted this time too, so that the refused copy does not stay in the archive
                    // for the next start-up.
                    DeleteStartupData(data.fileId);
                    s_dataRefused = data.error;
                    // The file client itself reports no failure here. The state is set by hand
                    // because the dialog shows its failure panel only for a state past FINISHED.
                    state = FILECLI_STATE_CONNECT_FAILURE;
                    step  = STEP_FAILED;
                }
            }
        }

        // Opened only after the steps above, so a run they end at once shows no window. The same
        // branch opens a new one after the disc step.
        if (!s_splash) {
            if (installMode)
                s_splash = new CDnSplashInstallDlg;
            else
                s_splash = new CDnSplashUpdateDlg;
            if (!OsWindowGetHandle(s_splash)) {
                // No desktop to show it on (no display): nothing could be asked or shown.
                LogMsg(2, "The start-up window cannot be opened (error %u)", (unsigned)GetLastError());
                SplashDestroy();
                DnSetEnd(DOWNLOAD_END_NO_DISPLAY);
                return 0;
            }
            DnTrackStart(false, false);
        }
        if (s_passHook)
            s_passHook();
        // Gets the state that this pass has just read. A false result while a step is still under
        // way counts as closed by the player.
        if (!s_splash->Step((EFileCliState)state, progress)) {
            // Closed by the player, or the failure shown was confirmed.
            SplashDestroy();
            DnSetEnd(step == STEP_FAILED ? failure : DOWNLOAD_END_CLOSED);
            return 0;
        }
        // The step waits here, pass after pass, until the dialog is ready: the update splash once
        // its page is up, the install splash once its folder has passed the check.
        if (step == STEP_PROGRAM_DONE && s_splash->IsReady()) {
            if (DownloadSplashApplyProgram(programFileId, imageFlag)) {
                SplashDestroy();
                DnSetEnd(DOWNLOAD_END_UPDATED);
                return 0;
            }
            // The update's refusal has already been shown in the modal error window, so the run
            // ends without another page.
            if (!installMode) {
                SplashDestroy();
                DnSetEnd(DOWNLOAD_END_REFUSED);
                return 0;
            }
            // The cast holds because only install mode gets this far, and in that mode the splash
            // was created as the install dialog.
            static_cast<CDnSplashInstallDlg *>(s_splash)->FailurePage(INSTALL_FAILURE,
                s_refusal ? s_refusal : ConstTxtEmbGetString(9));
            // The loop goes on so that the player can read the page. Confirming it makes Step
            // return false, and the run then ends with the reason set below.
            step = STEP_FAILED;
            failure = DOWNLOAD_END_REFUSED;
        }
        // Reached after the splash was opened or stepped in this pass, so s_splash is not null. It
        // is left open on return.
        if (step == STEP_DONE) {
            OsWindowPrepareDc(s_splash);
            if (image)
                DnSetEnd(DOWNLOAD_END_IMAGE_DONE);
            return image ? 0 : 1;
        }
    }
}

// For the caller to take down the splash that a finished run left open; calling it without one
// does nothing.
void DownloadSplashDestroy () {
    SplashDestroy();
}
