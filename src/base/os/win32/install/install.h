// Installing and uninstalling the program, and the values other modules read from its
// registry key. Installing runs an ordered list of actions (folders, the program file,
// registry values, shortcuts, the uninstall entry) forward; every registry value and
// shortcut exists twice, once machine-wide and once per user: the first machine-wide
// write that fails switches the rest of the list to the per-user family, and a required
// action that fails undoes everything done before it. Uninstalling undoes the list built
// for the installed path, in the family where "Path" was found. The installed copy is
// started through the self-update (OsPatchApply).
//
// The folder functions propose a folder to install into, let the player choose one and check it.
//
// Start-up thread only; InstallInit first.
#pragma once

struct _GUID;
struct HWND__;
struct _SHELLEXECUTEINFOW;

// Install strings, by index (in the current language).
enum {
    INSTALL_STR_GAME_NAME,          // captions, shortcut and folder names
    INSTALL_STR_LOCATION,           // chooser: location label
    INSTALL_STR_FOLDERS,            // chooser: folders label
    INSTALL_STR_CHOOSER_TITLE,
    INSTALL_STR_BAD_FOLDER,         // caption and prefix of a bad folder name
    INSTALL_STR_CREATE_FAILED,      // prefix of a creation failure; missing-rights message
    INSTALL_STR_OK,
    INSTALL_STR_CANCEL,
    INSTALL_STR_PROGRAM_FILES,      // kept in the table, unused
    INSTALL_STR_WEB_SITE_NAME,
    INSTALL_STR_SUPPORT_NAME,
    INSTALL_STR_WEB_SITE_URL,
    INSTALL_STR_SUPPORT_URL,
    INSTALL_STR_NO_SPACE,           // "%u MB" required, "%u MB" available
    INSTALL_STR_UNINSTALLED,
    INSTALL_STRINGS
};

// Once at start-up: keeps the string pointers (the texts must live as long as the
// process) and the game id.
void InstallInit (const char * const strings[INSTALL_STRINGS], const _GUID & gameId);
const char *    InstallGetString (unsigned index);
const wchar_t * IInStrGetLocalizedGameName ();

// Values of the program key ("Software\Tolvaren\<program name>"), the per-user copy first.
// Path: nonzero with the full canonical program path; empty when absent or not an
// absolute path.
int  InstallGetPath (unsigned chars, wchar_t out[]);
void InstallGetDiscPath (wchar_t out[], unsigned chars);
int  InstallGetTerritory ();                        // -1 when neither root has it
// Written into the family that holds "Path"; nothing when the program is not installed.
void InstallSetTerritory (int territory);
void InstallSetChapter (unsigned chapter);
// Before Windows Vista the program's folder; later the documents folder joined with the game name.
void InstallGetUserDataPath (wchar_t out[], unsigned chars);
// A shell special folder (CSIDL), created when missing; nonzero when found.
int  InstallGetSpecialFolder (int csidl, unsigned chars, wchar_t out[]);

// 1 when the installation may go on now. 0 when it may not: either an elevated restart
// has been arranged (the caller ends the process and calls InstallRelaunchElevated) or
// the player has been told in a message box.
int  InstallHasAdminRights ();
void InstallRelaunchElevated ();     // at process end
bool InstallIsRelaunchWanted ();     // whether InstallHasAdminRights arranged it
void InstallStartMediaCenter ();     // at process end, when started with "-mce"

// Installs data (bytes long) as programPath and starts the installed copy; 1 when it was
// started (the caller ends the process), 0 when nothing is left installed. An image that
// OsPatchCheckProgram refuses is refused before anything is written.
int  InstallProgram (const void * data, unsigned bytes, const wchar_t programPath[], bool image);
// Starts the installed program that "Path" names (program) in this one's place, through
// the self-update, when it is the program's by name and by signer as an uninstall asks;
// held from that check until it has started. True when started (the caller ends the
// process); false (logged) when refused or it did not start.
bool InstallRunInstalled (const wchar_t program[], bool image);
// What an uninstall did.
enum {
    INSTALL_UNINSTALLED,          // removed, and the player told so
    INSTALL_NOT_INSTALLED,        // no "Path" names a file: nothing to remove
    INSTALL_UNINSTALL_REFUSED,    // "Path" names no program of ours: nothing removed (logged)
};
// Removes the installation that "Path" names, then tells the player. "Path" may be set by
// any program of the user: only a file named as the program ("Vd.exe") and signed by the
// running program's own signer counts, and it is held until it is deleted; for any other
// nothing is deleted. Returns what was done.
int  InstallUninstall ();

bool InstallShellExecute (_SHELLEXECUTEINFOW * cmd);
// Sets each control's text (id 0: the dialog's title) to an install string.
void InstallSetDialogTexts (HWND__ * dialog, unsigned count, const unsigned ids[], const unsigned strings[]);

//============================================================================
// Install folder
//============================================================================

// A folder to propose: the installed program's, the running program's (unless it is the
// setup program), or a writable standard folder joined with the game name.
void     InstallGetDefaultFolder (unsigned chars, wchar_t out[]);
// The modal chooser, owned by the main program window, starting from folder: 1 when the
// player pressed OK on a folder InstallCheckFolder accepted (folder then holds it), else 0.
int      InstallBrowseFolder (unsigned chars, wchar_t folder[]);
// 1 when folder (made canonical in place) can be created and written and its drive has
// room; otherwise 0 after a message box. Folders it made are removed again.
int      InstallCheckFolder (HWND__ * owner, unsigned chars, wchar_t folder[]);
// 0 or a Windows error code (3 for an empty name). Creates the folder; made receives the
// canonical path (chars characters), folder too on success.
unsigned InstallTryFolder (unsigned chars, wchar_t folder[], wchar_t made[]);
// Nonzero when folder joined with the game name can be made (it is left in folder).
int      InstallTryDefaultFolder (unsigned chars, wchar_t folder[]);

//============================================================================
// Tests only: the product never calls these, nor has them.
//============================================================================
const unsigned INSTALL_FAIL_MACHINE = 1;   // registry writes under HKEY_LOCAL_MACHINE fail
const unsigned INSTALL_FAIL_USER    = 2;   // ... under HKEY_CURRENT_USER
// Message boxes go to hook (which returns the button) instead of the screen; null: the screen.
typedef int (* InstallMessageBoxHook) (HWND__ * owner, const char text[], const char caption[], unsigned type);
#if defined(VD_TEST_BUILD)
void InstallSetRegistryFailForTest (unsigned roots);
void InstallSetMediaCenterForTest (int present);         // -1: the system's answer
void InstallSetRequiredMbForTest (unsigned mb);          // 0: the system's requirement
void InstallSetMessageBoxHookForTest (InstallMessageBoxHook hook);
// The admin-rights answer from now on (1 or 0), or -1 for the system's again.
void InstallSetAdminRightsForTest (int rights);
// The program key's last name from now on ("Software\Tolvaren\<name>"), so that a test
// owns its key alone; null: the program's name again. After InstallInit.
void InstallSetProgramKeyForTest (const wchar_t name[]);
#endif
