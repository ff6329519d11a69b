// The download layer: what the rest of the game calls to have content present. It turns
// lists of base ids into file-client requests, keeps the cancelable ones so that they
// can be dropped, suspended and issued again, batches requests while a batching mode is
// on, drives the file client every frame and tells callers when everything asked for is
// present. It owns the file client's start and shutdown and the local archive.
//
// The client context's thread, except where noted.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "net/filecli/filecli.h"

class CExeArchive;
struct DnTrackProgress;

// DownloadFiles flags.
const unsigned DOWNLOAD_FLAG_CANCELABLE       = 0x1;      // kept in the cancelable list
const unsigned DOWNLOAD_FLAG_SHOW_PROGRESS    = 0x2;      // the tracker shows progress afterwards
const unsigned DOWNLOAD_FLAG_NO_DEPENDENCIES  = 0x4;
const unsigned DOWNLOAD_FLAG_LOW_PRIORITY     = 0x8;      // cancelable requests only, not on the loading screen
const unsigned DOWNLOAD_FLAG_HIGH_PRIORITY    = 0x10;     // wins over low
const unsigned DOWNLOAD_FLAG_ALL_FILES        = 0x20;     // the whole dependency list
const unsigned DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000;  // kept in the extra cancelable list

const unsigned DOWNLOAD_TASK_NONE = 0xFFFFFFFF;           // a kept request not issued (suspended)

const unsigned DOWNLOAD_MODES = 5;                          // batching modes 0..4

// The shell disables downloading at start-up when its switches ask for it; disabling
// frees the kept requests. While disabled, requests are ignored.
void DownloadSetEnabled (bool enable);
bool DownloadIsEnabled ();

// Non-default interactive context: starts the file client on the archive and runs the
// start-up splash with the first four (DownloadSplashRun); false when the process is to
// end (DownloadGetEnd tells why).
bool     DownloadStart (bool install, const wchar_t image[], bool checkArchive, bool imageFlag, bool fqdn);
// Default context: stops the splash, the file client and frees the kept requests.
void     DownloadShutdown ();
void     DownloadFiles (unsigned count, const uint32_t baseIds[], unsigned flags);
// The file client's task sequence, or DOWNLOAD_TASK_NONE for a cancelable request while
// suspended.
unsigned DownloadIssue (unsigned count, const uint32_t baseIds[], unsigned flags);
void     DownloadFlushBatch ();
void     DownloadSetMode (unsigned mode);
void     DownloadUpdate ();
bool     DownloadServiceArchive ();
void     DownloadCancelAll ();
void     DownloadRequestBackground ();
void     DownloadRequestStandardSet ();
bool     DownloadIsBusy ();
void     DownloadSuspend (bool suspend);
// Not busy: calls fn now and returns its result; else keeps fn (once) for when every
// file asked for is stored (whenFinished) or received, and returns 0.
typedef int (* DownloadDoneProc) ();
int      DownloadWhenDone (DownloadDoneProc fn, bool whenFinished);
void     DownloadCancelWhenDone (DownloadDoneProc fn);
void     DownloadGetProgress (DnTrackProgress * out);
// The progress tracker as the status controls drive it: Begin starts it afresh
// (DnTrackStart with the two flags), End stops it, and Poll services the download layer
// as DownloadGetProgress does (completion calls included) and answers the bytes still
// to come: what is left of the file in transfer while files are outstanding, else 0.
void     DownloadTrackBegin (bool hidden, bool loadingScreen);
void     DownloadTrackEnd ();
void     DownloadPoll (uint32_t * bytesLeft);
// The file client's error (EFileCliError) that callers show: a download that cannot
// complete because of bad data from the servers; or the error of the start-up data file
// refused twice that ended the start-up (DOWNLOAD_ERROR_GAME_DATA for the game-data file).
const unsigned DOWNLOAD_ERROR_GAME_DATA      = 0x100;
const unsigned DOWNLOAD_ERROR_COMPOSITE_DATA = 0x101;
unsigned DownloadGetError ();
// A file the start-up splash loads after the game-data file, once the start-up set is
// in (load answers false for a missing or refused copy): a refused copy is deleted and
// fetched once more; refused twice, the start-up ends as one whose files cannot be had,
// with this error. Static initialisers register, in link order.
void     DownloadRegisterStartupData (uint32_t fileId, bool (* load) (), unsigned error);
// Kept requests, for tests: count in the list (extra: the extra list) and the task
// sequence of the index-th.
unsigned DownloadGetKeptCount (bool extra);
unsigned DownloadGetKeptTask (bool extra, unsigned index);

// The start-up splash, once per start on the client context after the file client has
// started: waits for a file server; when it announces another program file than this
// build's (or in install mode) fetches that and applies it (DownloadSplashApplyProgram);
// else installs from discs when asked (checkArchive, or install mode) and fetches the
// start-up set with its progress shown. Nonzero when the client may go on with the
// splash still up (until DownloadSplashDestroy); 0 when the process is to end: a new
// program was started, the player closed the splash or confirmed a failure, rights are
// missing, or the start-up set of an image run (image non-null) is complete.
int  DownloadSplashRun (bool installMode, const wchar_t image[], bool checkArchive, bool imageFlag);
void DownloadSplashDestroy ();
// The program file fileId of the default archive, when signed by the running program's
// own signer, replaces the running program (OsPatchApply) or, in install mode, is
// installed into the chosen folder (InstallProgram). True when a new program was started
// or installed; a refused file is logged and, when updating, the player told why.
bool DownloadSplashApplyProgram (uint32_t fileId, bool image);

// Why the start-up (DownloadOpenArchive, DownloadStart) ended the process, for the
// shell's exit code; DOWNLOAD_END_NONE while it has not. Each call of either sets it.
enum EDownloadEnd {
    DOWNLOAD_END_NONE,
    DOWNLOAD_END_UPDATED,          // a new program was started (patch copy, update, install) and goes on
    DOWNLOAD_END_IMAGE_DONE,       // an image run has its start-up set
    DOWNLOAD_END_ANOTHER_COPY,     // another instance runs: its window was brought to the front
    DOWNLOAD_END_ALREADY_RUNNING,  // another instance runs without a window to show ("Already Running")
    DOWNLOAD_END_ARCHIVE,          // the local archive cannot be opened
    DOWNLOAD_END_NO_DISPLAY,       // the start-up splash cannot open its window
    DOWNLOAD_END_CLOSED,           // the player closed the splash or the disc install
    DOWNLOAD_END_NO_SERVER,        // no file server, or the start-up files cannot be had
    DOWNLOAD_END_NO_RIGHTS,        // no rights to write the program's files for an update or install
    DOWNLOAD_END_REFUSED,          // a downloaded program was refused or could not be installed
    DOWNLOAD_ENDS
};
EDownloadEnd  DownloadGetEnd ();

// The start-up's first step on the default context: the self-update step, the single
// instance check, then the archive. False when the start-up ends here (a patch copy
// that has done its work, another instance running, an archive that cannot be opened:
// the last two say so in the error window; DownloadGetEnd tells which). Every path
// counts one archive reference, which DownloadShutdown releases.
bool          DownloadOpenArchive ();
// Counts a reference; with open, opens the archive (the program's short name with ".dat"
// beside the program) when not open yet, repairing it with a progress window, and makes
// it the file API's default archive. False (after the error window when it is not for
// lack of rights) when it cannot be opened in 10 tries.
bool          DownloadArchiveOpen (bool open);
// Releases a reference (asserted); the last one commits and closes the archive.
void          DownloadArchiveClose ();
bool          DownloadArchiveIsOpen ();
// The progress procedure of the archive's repair: a window from the first report short
// of the total to the last.
void          DownloadArchiveRepairProgress (unsigned done, unsigned total);
// Modal error window: the text with an OK button, until OK or the window goes away.
void          DownloadShowError (const char text[]);

// Installs the data archive from the discs of the install source folder into the local
// archive, asking for each disc in turn, and hands the series' chapter to the program
// installation. True when done or nothing to do, false when the player closed the window.
bool          DownloadInstallFromDisc ();

// The install-choice dialog for a program started outside its installed copy (at
// installedPath): 0 run the installed copy, 1 reinstall, 2 uninstall, 3 closed. With
// uninstall the first choice is not offered; patchMode words it as an update.
int           DnInstallChoiceRun (const wchar_t installedPath[], bool uninstall, bool patchMode);

// For tests: the install source folder (null: the installation's).
void          DownloadInstallSetDiscFolder (const wchar_t folder[]);
// For tests: called with the disc's number whenever a disc is asked for.
void          DownloadInstallSetAskHook (void (* hook) (unsigned number));
// For tests: the archive's path (null: beside the program) and an archive object used
// without opening one.
void          DownloadArchiveSetPath (const wchar_t path[]);
void          DownloadArchiveSet (CExeArchive * archive);
CExeArchive * DownloadArchiveGet ();
// Commit the local archive after every change (on), or batch changes; switching it off
// also commits what is pending, so the tracker calls it every few seconds while files
// arrive. The archive must be open (asserted).
void DownloadArchiveSetAutoCommit (bool on);

// Expansion of downloaded files for storing (any thread but as the flags say), which
// the download layer registers with the file client's storing pipeline.
const unsigned DOWNLOAD_BLOAT_CLIENT_THREAD = FILECLI_EXPAND_CLIENT_THREAD;
const unsigned DOWNLOAD_BLOAT_MAY_YIELD     = FILECLI_EXPAND_MAY_YIELD;
// File types for expansion, from the container type or the first word.
enum EDownloadFileType {
    DOWNLOAD_FILE_PLAIN,            // stored as it is
    DOWNLOAD_FILE_TEXTURE,          // "ATEX": the mip chain is completed, in steps
    DOWNLOAD_FILE_SERVER_MAP,       // refused: never sent to a client
    DOWNLOAD_FILE_CLIENT_MAP,       // converted into stream 1, on the client thread only
    DOWNLOAD_FILE_MODEL,            // expanded by the models, in steps
    DOWNLOAD_FILE_ANIMATION,        // as a model
    DOWNLOAD_FILE_TEXTURE_EXTRA,    // "ATTX": a texture companion
    DOWNLOAD_FILE_STORED,           // a container stored as it is
    DOWNLOAD_FILE_INVALID,          // a container type no file may have: refused
};
EDownloadFileType DownloadFileType (unsigned bytes, const void * data);
unsigned DownloadBloatFlags (unsigned bytes, const void * data);
// True when finished (with state: one step at a time, *state non-null until done);
// *failed when the data cannot be expanded (a refused type too; no state is then kept),
// and the storing pipeline fetches the file again. The expanded form, if any, is appended to
// newData; with none the data is stored as it is.
bool     DownloadBloat (uint32_t fileId, unsigned bytes, const void * data, bool * failed, CByteArray * newData,
             void ** state);
