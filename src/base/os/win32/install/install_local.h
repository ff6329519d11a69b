// Shared between the install modules (and their tests).
#pragma once

struct HWND__;

// The answer to the admin-rights question from the facts it rests on.
enum {
    INSTALL_ADMIN_YES,        // go on
    INSTALL_ADMIN_RELAUNCH,   // restart elevated (user account control will ask)
    INSTALL_ADMIN_REFUSED,    // tell the player
};
int InstallAdminDecision (unsigned major, unsigned minor, bool member, unsigned enableLua, bool exeExtension);

// A message box (or the tests' hook); returns the button.
int InstallShowMessage (HWND__ * owner, const char text[], const char caption[], unsigned type);

// The arguments of a command line: what follows its first token (the program, quoted or
// not), leading blanks removed.
const wchar_t * InstallCommandArguments (const wchar_t line[]);

// Deletes the running program's file once this process has ended, then its folder, and
// gives up after `tries` tries a second apart.
const unsigned INSTALL_SELF_DELETE_TRIES = 300;
void InstallScheduleSelfDelete (const wchar_t program[], unsigned tries);

bool InstallIsWindows9x ();
// Appends the game name to folder as its last level.
void InstallJoinGameName (wchar_t folder[], unsigned chars);
