// The client's start-up and shutdown around the run loop. main calls MainClientInit and
// MainShutdown on the main thread, before and after ExeRun; MainClientInit creates the
// client's event context, whose create handler starts every game-side service and the
// interface on the worker thread that runs the game.
#pragma once
#include <cstdint>

// The start record: filled on the main thread, copied into the client context's create
// event, kept by the interface for the whole run. Exactly 1140 bytes, no gaps; wide
// texts are 16-bit characters, cut to their field and always terminated.
const unsigned MAIN_EMAIL_CHARS     = 256;
const unsigned MAIN_PASSWORD_CHARS  = 256;
const unsigned MAIN_CHARACTER_CHARS = 20;
struct MainLoginParams {
    uint32_t flags;                     // bit 0: switch 16; bit 1: switch 24
    uint32_t soundEax;
    uint32_t soundOptimizeStereo;
    wchar_t  email[MAIN_EMAIL_CHARS];   // the switch, else the preference
    uint32_t safeMode;                  // Alt, Ctrl and Shift held at start
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    wchar_t  password[MAIN_PASSWORD_CHARS];
    wchar_t  securityCharacterName[MAIN_CHARACTER_CHARS];
    uint32_t reflections;
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster;                 // 0..100
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};
static_assert(sizeof(MainLoginParams) == 1140, "the start record is 1140 bytes");
static_assert(sizeof(wchar_t) == 2, "the start record's texts are 16-bit");

// The program's exit codes, one per way it ends, for a launcher or a script (docs/running.md
// lists them). A failed assertion ends with 1 and a crash with its exception code, from
// the crash report, not from here.
enum EMainExit {
    MAIN_EXIT_OK              = 0,    // the player ended it (the install check's hand-over and
                                      // uninstall too); or an image run is complete
    MAIN_EXIT_ASSERT          = 1,    // (a failed assertion: the crash report tells)
    MAIN_EXIT_ANOTHER_COPY    = 2,    // another copy runs and was brought to the front
    MAIN_EXIT_ALREADY_RUNNING = 3,    // another copy runs with no window to show: "Already Running"
    MAIN_EXIT_ARCHIVE         = 4,    // the local archive cannot be opened
    MAIN_EXIT_NO_DISPLAY      = 5,    // no window can be opened
    MAIN_EXIT_CLOSED          = 6,    // the player closed the start-up or the install question
    MAIN_EXIT_NO_SERVER       = 7,    // no file server, or the start-up files cannot be had
    MAIN_EXIT_NO_RIGHTS       = 8,    // no rights to write the program's files (an update, the
                                      // login library, the install check's: the failure was shown)
    MAIN_EXIT_UPDATE_REFUSED  = 9,    // a downloaded program was refused (its signature or version)
    MAIN_EXIT_UPDATED         = 10,   // a new program was started and goes on in its place
    MAIN_EXIT_NO_3D           = 11,   // no graphics device could be set up: the failure was shown
    MAIN_EXIT_CARD_DECLINED   = 12,   // the player would not go on with a questioned graphics card
    MAIN_EXIT_DRIVER_ERROR    = 13,   // the graphics driver failed during the run: the failure was shown
    MAIN_EXIT_NOT_UNINSTALLED = 14,   // an uninstall removed nothing: no program of ours is recorded (logged)
};

// Start-up on the main thread: the process's folders, texts, log queue, watchdog and
// command line, the install check, the archive and the preferences, then the client's
// event context; when the run is to end instead, EventQuit.
void MainClientInit ();
// Fills the start record from the switches and the preferences.
void MainFillLoginParams (MainLoginParams * params);
// After every event context has ended: downloads, the log queue, the Media Center shell
// and an elevated relaunch.
void MainShutdown ();
// What main returns: MAIN_EXIT_OK unless a failure or a hand-over ended the client.
int  MainGetExitCode ();

// The install-location check: 1 when start-up continues here, 0 when the run ends. A run
// of the recorded installed copy (any letter case), or of a copy with its own archive
// beside it, continues without a question; any other program file asks the player
// whether to run the installed copy (started in this one's place), install here,
// uninstall (always asked with the "uninstall" switch) or end. patch words the
// question as an update.
int  MainInstallCheck (unsigned patch);
// Whether the running copy counts as the installed one (else the start-up download
// treats the run as a new installation).
bool MainIsInstalled ();
