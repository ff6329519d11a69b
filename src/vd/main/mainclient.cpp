// Start-up and shutdown of the client, the client context's create and shutdown
// handlers, and the foreground state that sets the sound's focus and the frame cap.
#include <windows.h>
#include <atomic>
#include "vd/main/mainclient_local.h"
#include "base/os/win32/exe/errdump/errdump.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exethread.h"
#include "base/os/win32/install/install.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osprocess.h"
#include "base/os/win32/ossysinfo.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/services/url.h"
#include "engine/agent/agent.h"
#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "engine/model/model.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "net/diaglib/diag.h"
#include "net/filecli/filecli.h"
#include "vd/composite/composite.h"
#include "vd/const/consttxt.h"
#include "vd/const/constui.h"
#include "vd/download/download.h"
#include "vd/net/cli/netcli.h"
#include "vd/param/param.h"
#include "vd/pref/pref.h"
#include "vd/ui/ui.h"

namespace {

const unsigned MAIN_FRAME_RATE        = 60;
const unsigned MAIN_BACKGROUND_CAP    = 60;     // turns a second while not in the foreground
const unsigned MAIN_CRASH_TEXTS       = 10;
const unsigned MAIN_INSTALL_TEXT_FIRST = 27;    // the install layer's texts, in install-string order
const unsigned MAIN_START_HEADER_BYTES = 16;    // of the create event, before the start record
// The loopback login and portal servers of switch 11.
const wchar_t  MAIN_LOOPBACK[]        = L"127.0.0.1";
// The game-shell identifier of the product's installation.
const GUID     MAIN_GAME_ID = { 0x6B1E0C52, 0x93A4, 0x4F7D, { 0xA1, 0x58, 0x2C, 0x47, 0xE9, 0x0D, 0x36, 0xB5 } };

//============================================================================
// The program's own services
//============================================================================

void GetUserDataPath (wchar_t path[], unsigned chars)              { InstallGetUserDataPath(path, chars); }
void SetInstallTexts (const char * const texts[], const void * id) { InstallInit(texts, *(const GUID *)id); }
void CreateContext (MainHandler start, unsigned bytes, const void * params, const wchar_t recordFile[]) {
    EventContextCreate(start, bytes, params, recordFile);
}
bool StartDownload (bool install, const wchar_t image[], bool repair, bool imageFlag, bool fqdn) {
    return DownloadStart(install, image, repair, imageFlag, fqdn);
}
bool IsFullScreen () {
    return GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_FULLSCREEN;
}
void SetSoundOutput (int output) { SndSetDeviceSetting(output); }
unsigned GetUiEnd () { return UiGetEnd(); }

const MainServices s_defaultServices = {
    OsSetCurrentDirToExe,
    OsGetUserLanguage,
    UrlSetLanguage,
    ErrSetDialogText,
    LogQueueCreate,
    ExeWatchdogStart,
    ParamParse,
    EventQuit,
    SetInstallTexts,
    GetUserDataPath,
    OsSetLogDir,
    DiagRun,
    MainInstallCheck,
    NetCliSetAuthServer,
    DownloadSetEnabled,
    DownloadOpenArchive,
    EventContextCreatePlayback,
    ExeQuit,
    PrefLoad,
    OsInputIsKeyDown,
    CreateContext,
    DownloadShutdown,
    LogQueueDestroy,
    InstallStartMediaCenter,
    InstallRelaunchElevated,
    EventRegisterHandler,
    EventSetFrameRate,
    TimeGetFileTime,
    RandSeed,
    TextSetStringCount,
    ModelSetKeepUnusedFiles,
    EventContextIsPlayback,
    ModelEnableHiddenAnimation,
    InstallGetTerritory,
    InstallSetTerritory,
    StartDownload,
    CompositeStartup,
    FileCliGetServerPort,
    NetCliInit,
    UiStart,
    SetSoundOutput,
    SndSetGlobalValue,
    SndLoadCategories,
    SndLoadEnvironments,
    SndInit,
    UiCreateRoot,
    ModelEnableFullDetail,
    DownloadSplashDestroy,
    GetUiEnd,
    PrefFlush,
    UiStop,
    AgentClearAll,
    NetCliShutdown,
    CompositeShutdown,
    ModelShutdown,
    SndShutdown,
    SndSetActive,
    UiSetFrameCap,
    IsFullScreen,
};
static_assert(sizeof(MainServices) == 59 * sizeof(void *), "s_defaultServices fills every slot");

const MainServices * s_services = &s_defaultServices;
CLogQueue *          s_logQueue;
bool                 s_downloadsStarted;
uint32_t             s_foreground;
// The password of the command line between MainClientInit and the create handler.
wchar_t              s_password[MAIN_PASSWORD_CHARS];

const MainServices & Svc () {
    return *s_services;
}

// An archive path of a file id, for the services that take paths.
struct IdPath {
    wchar_t path[FILE_ID_MAX_PATH];
    explicit IdPath (uint32_t fileId) { FileIdToPath(fileId, path); }
};

// The exit code for each way the start-up ends the process.
const EMainExit s_exitByEnd[] = {
    MAIN_EXIT_OK,                   // DOWNLOAD_END_NONE
    MAIN_EXIT_UPDATED,              // DOWNLOAD_END_UPDATED
    MAIN_EXIT_OK,                   // DOWNLOAD_END_IMAGE_DONE
    MAIN_EXIT_ANOTHER_COPY,         // DOWNLOAD_END_ANOTHER_COPY
    MAIN_EXIT_ALREADY_RUNNING,      // DOWNLOAD_END_ALREADY_RUNNING
    MAIN_EXIT_ARCHIVE,              // DOWNLOAD_END_ARCHIVE
    MAIN_EXIT_NO_DISPLAY,           // DOWNLOAD_END_NO_DISPLAY
    MAIN_EXIT_CLOSED,               // DOWNLOAD_END_CLOSED
    MAIN_EXIT_NO_SERVER,            // DOWNLOAD_END_NO_SERVER
    MAIN_EXIT_NO_RIGHTS,            // DOWNLOAD_END_NO_RIGHTS
    MAIN_EXIT_UPDATE_REFUSED,       // DOWNLOAD_END_REFUSED
};
static_assert(ARRSIZE(s_exitByEnd) == DOWNLOAD_ENDS, "s_exitByEnd out of step with EDownloadEnd");

// The exit code for each way the interface ends the client context.
const EMainExit s_exitByUiEnd[] = {
    MAIN_EXIT_OK,                   // UI_END_NONE
    MAIN_EXIT_NO_3D,                // UI_END_NO_DEVICE
    MAIN_EXIT_CARD_DECLINED,        // UI_END_HARDWARE_DECLINED
    MAIN_EXIT_DRIVER_ERROR,         // UI_END_DRIVER_ERROR
};
static_assert(ARRSIZE(s_exitByUiEnd) == UI_ENDS, "s_exitByUiEnd out of step with EUiEnd");

std::atomic<int>     s_exitCode;        // set on the client context, read by main after the run

// The start-up ended the process: the exit code says why.
void EndForDownload () {
    const EDownloadEnd end = DownloadGetEnd();
    ASSERT(end < DOWNLOAD_ENDS);
    s_exitCode = s_exitByEnd[end];
    LogMsg(end == DOWNLOAD_END_NONE || end == DOWNLOAD_END_UPDATED ? 1 : 2,
        "The start-up ends the program (exit code %d)", s_exitCode.load());
}

} // namespace

int MainGetExitCode () {
    return s_exitCode;
}

void MainSetExitCode (int code) {
    s_exitCode = code;
}

const MainServices & MainGetDefaultServices () {
    return s_defaultServices;
}

void MainSetServices (const MainServices * services) {
    s_services = services ? services : &s_defaultServices;
}

//============================================================================
// The start record
//============================================================================

void MainFillLoginParams (MainLoginParams * params) {
    ASSERT(params);
    MemZero(params, sizeof(*params));
    params->flags = (ParamGetFlag(PARAM_FLAG_LOGIN_BIT0) ? 1u : 0u) | (ParamGetFlag(PARAM_FLAG_LOGIN_BIT1) ? 2u : 0u);
    params->soundEax            = PrefGetFlag(PREF_FLAG_SOUND_EAX);
    params->soundOptimizeStereo = PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO);

    const wchar_t * email = ParamGetString(PARAM_STRING_EMAIL);
    ASSERT(email);
    if (!*email)
        email = PrefGetString(PREF_STRING_EMAIL);
    ASSERT(email);
    StrCopy(params->email, email, ARRSIZE(params->email));

    const MainServices & svc = Svc();
    params->safeMode = svc.isKeyDown(OS_KEY_ALT) && svc.isKeyDown(OS_KEY_CTRL) && svc.isKeyDown(OS_KEY_SHIFT);
    params->postProcess      = PrefGetFlag(PREF_FLAG_POST_PROCESS);
    params->soundGlobalFocus = PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS);
    params->soundHardware3d  = PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D);
    StrCopy(params->password, ParamGetString(PARAM_STRING_PASSWORD), ARRSIZE(params->password));

    const wchar_t * securityCharacterName = ParamGetString(PARAM_STRING_CHARACTER);
    ASSERT(securityCharacterName);
    if (!*securityCharacterName)
        securityCharacterName = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
    ASSERT(securityCharacterName);
    StrCopy(params->securityCharacterName, securityCharacterName, ARRSIZE(params->securityCharacterName));

    params->reflections    = (uint32_t)PrefGetEnum(PREF_ENUM_REFLECTIONS);
    params->shadowQuality  = (uint32_t)PrefGetEnum(PREF_ENUM_SHADOW_QUALITY);
    params->terrainQuality = (uint32_t)PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY);
    params->textureLod     = PrefGetValue(PREF_VALUE_TEXTURE_LOD);
    params->noLod          = PrefGetFlag(PREF_FLAG_NO_LOD);
    params->volMaster      = PrefGetValue(PREF_VALUE_VOL_MASTER);
    params->volMusic       = PrefGetValue(PREF_VALUE_VOL_MUSIC);
    params->volBackground  = PrefGetValue(PREF_VALUE_VOL_BACKGROUND);
    params->volDialog      = PrefGetValue(PREF_VALUE_VOL_DIALOG);
    params->volEffect      = PrefGetValue(PREF_VALUE_VOL_EFFECT);
    params->volUi          = PrefGetValue(PREF_VALUE_VOL_UI);
    params->soundQuality   = PrefGetValue(PREF_VALUE_SOUND_QUALITY);
}

void MainTakePassword (wchar_t password[], unsigned chars) {
    ASSERT(password && chars);
    StrCopy(password, s_password, chars);
    MemZeroSecure(s_password, sizeof(s_password));
}

//============================================================================
// Start-up and shutdown
//============================================================================

void MainClientInit () {
    const MainServices & svc = Svc();
    svc.setCurrentDirToExe();
    svc.setWebLanguage(svc.getUserLanguage());
    for (unsigned i = 0; i < MAIN_CRASH_TEXTS; ++i)
        svc.setCrashText(i, ConstTxtEmbGetString(TEXTEMB_CRASH_FIRST + i));
    s_logQueue = svc.createLogQueue(0);
    svc.startWatchdog(EXE_WATCHDOG_CHORD, 0);
    svc.parseCommandLine();

    if (ParamGetFlag(PARAM_FLAG_LOOPBACK)) {
        ParamSetString(PARAM_STRING_AUTHSRV, MAIN_LOOPBACK);
        ParamSetString(PARAM_STRING_PORTAL, MAIN_LOOPBACK);
    }
    if (ParamGetFlag(PARAM_FLAG_EXIT)) {
        svc.quit();
        return;
    }

    const char * installTexts[INSTALL_STRINGS];
    for (unsigned i = 0; i < INSTALL_STRINGS; ++i)
        installTexts[i] = ConstTxtEmbGetString(MAIN_INSTALL_TEXT_FIRST + i);
    svc.setInstallTexts(installTexts, &MAIN_GAME_ID);

    wchar_t folder[PATH_CHARS];
    svc.getUserDataPath(folder, ARRSIZE(folder));
    svc.setLogDir(folder);

    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        wchar_t report[PATH_CHARS];
        PathCombine(report, folder, DiagGetLogFileName(), ARRSIZE(report));
        svc.runDiagnostic(report);
        svc.quit();
        return;
    }
    if (!svc.installCheck(0)) {
        svc.quit();
        return;
    }
    if (*ParamGetString(PARAM_STRING_AUTHSRV))
        svc.setAuthServer(ParamGetString(PARAM_STRING_AUTHSRV));

    s_downloadsStarted = true;
    svc.setDownloadEnabled(!ParamGetFlag(PARAM_FLAG_NO_DOWNLOAD));
    if (!svc.openArchive()) {
        EndForDownload();
        svc.quit();
        return;
    }

    if (const wchar_t * playback = ParamGetString(PARAM_STRING_PLAYBACK); *playback) {
        svc.createPlayback(MainClientCreate, playback);
        svc.exeQuit();
        return;
    }
    if (*ParamGetString(PARAM_STRING_NO_CONTEXT))
        return;

    svc.loadPrefs();
    MainLoginParams params;
    MainFillLoginParams(&params);
    // The password never travels in the create event: a recording would keep it. Nor does
    // the switch keep it for the rest of the run: it is held here until the interface takes it.
    StrCopy(s_password, params.password, ARRSIZE(s_password));
    MemZeroSecure(params.password, sizeof(params.password));
    ParamSetString(PARAM_STRING_PASSWORD, L"");
    const wchar_t * recordFile = ParamGetString(PARAM_STRING_RECORD);
    svc.createContext(MainClientCreate, sizeof(params), &params, *recordFile ? recordFile : nullptr);
}

void MainShutdown () {
    const MainServices & svc = Svc();
    if (s_downloadsStarted) {
        s_downloadsStarted = false;
        svc.stopDownloads();
    }
    if (s_logQueue) {
        svc.destroyLogQueue(s_logQueue);
        s_logQueue = nullptr;
    }
    if (ParamGetFlag(PARAM_FLAG_MCE))
        svc.startMediaCenter();
    svc.relaunchElevated();
}

//============================================================================
// The client context
//============================================================================

void MainSeedWords (uint64_t fileTime, uint32_t * first, uint32_t * second) {
    ASSERT(first && second);
    const uint32_t lo = (uint32_t)fileTime, hi = (uint32_t)(fileTime >> 32);
    const uint32_t a = ~(hi ^ lo);
    const uint32_t b = (uint32_t)(fileTime >> 10) ^ ~lo;
    *first  = HashU32(b);
    *second = HashU32(a);
}

void MainClientCreate (const EventHandlerHdr & hdr, const void * data) {
    const MainServices & svc = Svc();
    svc.registerHandler(EVENT_QUIT, MainClientDestroy, 0);
    svc.registerHandler(EVENT_ACTIVATE, MainOnActivate, 0);
    svc.registerHandler(EVENT_FOCUS_GAINED, MainOnFocusGained, 0);
    svc.registerHandler(EVENT_FOCUS_LOST, MainOnFocusLost, 0);
    svc.registerHandler(EVENT_TICK, MainOnUpdate, 0);
    svc.setFrameRate(MAIN_FRAME_RATE);
    s_foreground = 0;

    uint32_t seed[2];
    MainSeedWords(svc.getFileTime(), &seed[0], &seed[1]);
    svc.seedRandom(seed[0], seed[1]);
    svc.setStringCount(TEXT_ID_NONE, ConstTextGetStringFlags());
    svc.keepUnusedModels(true);
    if (svc.isPlayback())
        svc.enableHiddenAnimation(true);
    const int territory = svc.getRegistryTerritory();
    if (territory < 0 || territory > 6)
        svc.setRegistryTerritory((int)PrefGetValue(PREF_VALUE_TERRITORY));

    // The start record follows the create event's header. A replayed recording may
    // carry another build's: what does not fit is left out, and is logged.
    MainLoginParams params;
    MemZero(&params, sizeof(params));
    const unsigned bytes = hdr.bytes > MAIN_START_HEADER_BYTES ? hdr.bytes - MAIN_START_HEADER_BYTES : 0;
    if (bytes != sizeof(params))
        LogMsg(2, "Client start record of %u bytes, expected %u", bytes, (unsigned)sizeof(params));
    if (data && bytes)
        MemCopy(&params, (const uint8_t *)data + MAIN_START_HEADER_BYTES, bytes < sizeof(params) ? bytes : sizeof(params));
    MainTakePassword(params.password, ARRSIZE(params.password));

    const bool repair = ParamGetFlag(PARAM_FLAG_UPDATE) || ParamGetFlag(PARAM_FLAG_REPAIR);
    const bool started = svc.startDownload(!MainIsInstalled(), ParamGetFlag(PARAM_FLAG_IMAGE) ? L"" : nullptr,
        repair, false, ParamGetFlag(PARAM_FLAG_FQDN) != 0);
    if (!started) {
        MemZeroSecure(params.password, sizeof(params.password));
        EndForDownload();
        svc.quit();
        return;
    }
    // The string flags come with the game-data file the download has just loaded.
    svc.setStringCount(TEXT_ID_NONE, ConstTextGetStringFlags());
    svc.initComposites();
    if (!svc.startNetCli(svc.getServerPort())) {
        // The login library could not be written for lack of rights (an elevated copy
        // is asked for at shutdown).
        MemZeroSecure(params.password, sizeof(params.password));
        s_exitCode = MAIN_EXIT_NO_RIGHTS;
        LogMsg(2, "The login-server client could not start (exit code %d)", s_exitCode.load());
        svc.quit();
        return;
    }
    const int uiStarted = svc.startUi(params);
    MemZeroSecure(params.password, sizeof(params.password));
    if (!uiStarted)
        return;

    // Sound output, first switch that matches; none leaves it automatic.
    if (ParamGetFlag(PARAM_FLAG_NOSOUND))
        svc.setSoundOutput(SND_DEVICE_NULL);
    else if (ParamGetFlag(PARAM_FLAG_MUTE))
        svc.setSoundOutput(SND_DEVICE_MUTE);
    else if (ParamGetFlag(PARAM_FLAG_DSOUND))
        svc.setSoundOutput(SND_DEVICE_DSOUND);
    else if (ParamGetFlag(PARAM_FLAG_SNDASIO)) {
        svc.setSoundValue(SND_KEY_ASIO, 1);
        svc.setSoundOutput(SND_DEVICE_FMOD);
    }
    else if (ParamGetFlag(PARAM_FLAG_SNDWINMM)) {
        svc.setSoundValue(SND_KEY_WAVE_OUT, 1);
        svc.setSoundOutput(SND_DEVICE_FMOD);
    }
    else if (ParamGetFlag(PARAM_FLAG_SNDFASTBUF))
        svc.setSoundValue(SND_KEY_FAST_BUFFER, 1);
    svc.loadSoundCategories(IdPath(MAIN_SOUND_CATEGORIES_FILE).path);
    svc.loadSoundEnvironments(IdPath(MAIN_SOUND_ENVIRONMENTS_FILE).path);
    svc.startSound(0);

    svc.createRoot();
    if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
        svc.enableFullDetail(true);
        svc.enableHiddenAnimation(true);
    }
    svc.closeSplash();
}

void MainClientDestroy (const EventHandlerHdr &, const void *) {
    const MainServices & svc = Svc();
    // An interface that gave up (no device, a declined card, a failed driver) has told
    // the player why; the exit code says it too.
    const unsigned uiEnd = svc.getUiEnd();
    ASSERT(uiEnd < UI_ENDS);
    if (uiEnd != UI_END_NONE) {
        s_exitCode = s_exitByUiEnd[uiEnd];
        LogMsg(2, "The interface ended the program (exit code %d)", s_exitCode.load());
    }
    svc.flushPrefs();
    svc.stopUi();
    svc.clearAgents(true);
    svc.stopNetCli();
    svc.stopComposites();
    svc.stopModels();
    svc.stopSound();
}

//============================================================================
// The foreground state: the sound's focus, and the frame cap (as fast as allowed in the
// foreground, 60 turns a second behind other windows).
//============================================================================

void MainSetForeground (uint32_t foreground) {
    if ((foreground != 0) == (s_foreground != 0))
        return;
    s_foreground = foreground ? 1 : 0;
    Svc().setSoundActive(s_foreground != 0);
    Svc().setFrameCap(s_foreground ? 0 : MAIN_BACKGROUND_CAP);
}

bool MainIsForeground () {
    return s_foreground != 0;
}

void MainOnFocusGained (const EventHandlerHdr &, const void *) {
    if (s_foreground)
        return;
    s_foreground = 1;
    Svc().setSoundActive(true);
    Svc().setFrameCap(0);
}

void MainOnFocusLost (const EventHandlerHdr &, const void *) {
    if (!s_foreground)
        return;
    s_foreground = 0;
    Svc().setSoundActive(false);
    Svc().setFrameCap(MAIN_BACKGROUND_CAP);
}

// Activation counts only in full screen; a window's focus events move the flag there.
void MainOnActivate (const EventHandlerHdr & hdr, const void * data) {
    uint32_t active;
    if (hdr.bytes < sizeof(active) || !data)
        return;
    MemCopy(&active, data, sizeof(active));
    if (Svc().isFullScreen())
        MainSetForeground(active);
}

// Every turn: a changed frame limit, refresh rate or vertical sync takes effect at once.
void MainOnUpdate (const EventHandlerHdr &, const void *) {
    Svc().setFrameCap(s_foreground ? 0 : MAIN_BACKGROUND_CAP);
}
