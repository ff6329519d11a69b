// The start-up's outside calls, one slot each, so that tests run the start-up in a
// process of their own with the calls recorded or answered as they choose. The
// default table holds the program's own services.
#pragma once
#include <cstdint>
#include "vd/main/mainclient.h"

class CLogQueue;
class CBitArray;
struct EventHandlerHdr;
typedef void (* MainHandler) (const EventHandlerHdr & hdr, const void * data);

struct MainServices {
    // MainClientInit.
    void        (* setCurrentDirToExe) ();
    int         (* getUserLanguage) ();
    void        (* setWebLanguage) (int language);
    void        (* setCrashText) (unsigned index, const char text[]);
    CLogQueue * (* createLogQueue) (unsigned flags);
    void        (* startWatchdog) (unsigned set, unsigned clear);
    void        (* parseCommandLine) ();
    void        (* quit) ();
    void        (* setInstallTexts) (const char * const texts[], const void * gameId);
    void        (* getUserDataPath) (wchar_t path[], unsigned chars);
    void        (* setLogDir) (const wchar_t path[]);
    void        (* runDiagnostic) (const wchar_t reportPath[]);
    int         (* installCheck) (unsigned patch);
    void        (* setAuthServer) (const wchar_t text[]);
    void        (* setDownloadEnabled) (bool enable);
    bool        (* openArchive) ();
    void        (* createPlayback) (MainHandler startHandler, const wchar_t fileName[]);
    void        (* exeQuit) ();
    void        (* loadPrefs) ();
    bool        (* isKeyDown) (unsigned key);
    void        (* createContext) (MainHandler startHandler, unsigned bytes, const void * params,
                    const wchar_t recordFile[]);
    // MainShutdown.
    void        (* stopDownloads) ();
    void        (* destroyLogQueue) (CLogQueue * queue);
    void        (* startMediaCenter) ();
    void        (* relaunchElevated) ();
    // MainClientCreate.
    void        (* registerHandler) (unsigned id, MainHandler handler, int priority);
    void        (* setFrameRate) (unsigned rate);
    uint64_t    (* getFileTime) ();
    void        (* seedRandom) (unsigned low, unsigned high);
    void        (* setStringCount) (unsigned count, const CBitArray * encrypted);
    void        (* keepUnusedModels) (bool keep);
    int         (* isPlayback) ();
    void        (* enableHiddenAnimation) (bool enable);
    int         (* getRegistryTerritory) ();
    void        (* setRegistryTerritory) (int territory);
    bool        (* startDownload) (bool install, const wchar_t image[], bool repair, bool imageFlag, bool fqdn);
    void        (* initComposites) ();
    unsigned    (* getServerPort) ();
    bool        (* startNetCli) (unsigned port);
    int         (* startUi) (const MainLoginParams & params);
    void        (* setSoundOutput) (int output);
    int         (* setSoundValue) (uint32_t key, int value);
    void        (* loadSoundCategories) (const wchar_t path[]);
    bool        (* loadSoundEnvironments) (const wchar_t path[]);
    void        (* startSound) (uint32_t seed);
    void        (* createRoot) ();
    void        (* enableFullDetail) (bool enable);
    void        (* closeSplash) ();
    // MainClientDestroy.
    unsigned    (* getUiEnd) ();    // EUiEnd: why the interface ended the context
    void        (* flushPrefs) ();
    void        (* stopUi) ();
    void        (* clearAgents) (bool afterUpdate);
    void        (* stopNetCli) ();
    void        (* stopComposites) ();
    void        (* stopModels) ();
    void        (* stopSound) ();
    // The foreground state.
    void        (* setSoundActive) (bool active);
    void        (* setFrameCap) (unsigned rate);
    bool        (* isFullScreen) ();
};

// The program's own services.
const MainServices & MainGetDefaultServices ();
// Replaces the table (null: the default one); the table must outlive its use.
void MainSetServices (const MainServices * services);

// The client context's handlers.
void MainClientCreate (const EventHandlerHdr & hdr, const void * data);
void MainClientDestroy (const EventHandlerHdr & hdr, const void * data);
void MainOnActivate (const EventHandlerHdr & hdr, const void * data);
void MainOnFocusGained (const EventHandlerHdr & hdr, const void * data);
void MainOnFocusLost (const EventHandlerHdr & hdr, const void * data);
void MainOnUpdate (const EventHandlerHdr & hdr, const void * data);
void MainSetForeground (uint32_t foreground);
bool MainIsForeground ();

// The command line's password is kept apart from the start record until the client
// context's create handler hands it to the interface: a recorded create event never
// holds it. Copies it out and wipes it (empty once taken).
void MainTakePassword (wchar_t password[], unsigned chars);

// The random seed words MainClientCreate derives from a file time (HashU32 of b, then of a).
void MainSeedWords (uint64_t fileTime, uint32_t * first, uint32_t * second);

const uint32_t MAIN_SOUND_CATEGORIES_FILE   = 175192;
const uint32_t MAIN_SOUND_ENVIRONMENTS_FILE = 175191;

// Why the run ends, for main's result; set where a failure or a hand-over ends the client.
void MainSetExitCode (int code);

// The install-location check as run from runningPath (MainInstallCheck passes the
// running program's own path).
int MainInstallCheckAt (const wchar_t runningPath[], unsigned patch);
