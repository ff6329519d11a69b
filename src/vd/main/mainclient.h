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

// Start-up on the main thread: the process's folders, texts, log queue, watchdog and
// command line, the install check, the archive and the preferences, then the client's
// event context; when the run is to end instead, EventQuit.
void MainClientInit ();
// Fills the start record from the switches and the preferences.
void MainFillLoginParams (MainLoginParams * params);
// After every event context has ended: downloads, the log queue, the Media Center shell
// and an elevated relaunch.
void MainShutdown ();

// The install-location check: 1 when start-up continues here, 0 when the run ends.
// Least form: this copy is the installed one, and start-up continues.
int  MainInstallCheck (unsigned patch);
// Whether the running copy counts as the installed one (else the start-up download
// treats the run as a new installation).
bool MainIsInstalled ();
