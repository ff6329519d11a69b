// Self-update of the executable. A running program cannot overwrite its own file, so a
// new image is written beside it as a patch copy (the target's path with the extension
// ".tmp", or ".000" to ".999" when that one cannot be written) and started; the copy, at
// its own start-up, writes itself over the real program file, starts that and ends; the
// real program, at its next start-up, empties the ".tmp" copy and deletes the numbered
// ones. The named mutex "TV-Mutex-OsPatch" keeps two processes from doing this at once:
// each step waits for the process before it to end.
//
// A new image is outside data: before anything is written it is checked to be a whole
// program image for this machine whose version resource names this product and a build
// no older than the running one (OsPatchCheckProgram). Every whole-file write goes to a
// side file first, which replaces the destination only once it is complete, so a failed
// write never leaves a half-written program in place of a good one; a file moved aside
// to make room is moved back when the write fails. Files keep the access list that
// their folder passes on.
//
// Nothing can take a copy's place between its check and its start: the old program holds
// the copy it wrote (no writers, renames or deletes) until the started copy holds its own
// file (or has ended), which the copy does before it waits for the old program to end.
// The copy then checks what it holds (signed by the signer of the program that began the
// update, which that program hands over, and of its own running version) before that
// replaces the program; a copy that fails, or that cannot tell that the old program still
// held its file when it took it over (the old program gave up waiting, or none started
// it), starts the old program unchanged. The program file the copy writes is held in the
// same way, from the check of what it holds through its move into place to its start.
//
// Start-up thread only (the archive opening and the start-up splash).
#pragma once

// Takes the self-update mutex, waiting without time-out for another process to let go.
// A mutex abandoned by a process that died is let go and made afresh.
void OsPatchLock ();

// Writes data (bytes > 0) to a patch copy of target and starts it; with no data starts
// target itself. A null or missing target stands for the running program's own file.
// The started program gets this process's arguments unchanged, plus " -image" with image.
// True once started: the mutex stays held until this process ends, which the caller
// does at once. False, logged, with nothing written or started and the mutex not taken,
// when OsPatchCheckProgram refuses data; false, logged, with the mutex let go again, when
// a program started without data cannot be started. A copy that cannot be written under
// any name, or a copy written that cannot be started, ends the process with an
// assertion report.
bool OsPatchApply (const void * data, unsigned bytes, const wchar_t target[], bool image);

// The first step of every start. 0 when this process is a patch copy that is done: it
// has replaced the real program file and started it, or, refusing the file it holds, has
// started the old program unchanged; the caller ends the process, keeping the mutex
// until then. 1 otherwise (go on): as the real program, the patch copies are emptied and
// deleted; a copy that could not write the program runs as the program.
int  OsPatchFinish ();

// Writes the whole file: nonzero when all of it was written. 0 bytes empties an existing
// file (or creates an empty one) in place; otherwise the old content stays until the new
// content is complete. Waits up to waitMs while another process holds the file.
int  OsPatch (const wchar_t path[], const void * data, unsigned bytes, unsigned waitMs);

// Starts the program at path with this process's arguments (and " -image" with image).
// Nonzero when it was started; failures are logged.
int  OsPatchLaunch (const wchar_t path[], bool image);

// Opens path without sharing for writing (OPEN_ALWAYS), or shared for reading an
// existing file. When the first open for writing fails, the file is moved aside to a
// ".000" to ".099" name (never the running program's) and the open tried again; after
// that, sharing violations are retried every 50 ms for up to waitMs. A Windows file
// handle, or INVALID_HANDLE_VALUE with a file moved aside moved back.
void * OsPatchOpenFile (const wchar_t path[], bool forWriting, unsigned waitMs);

// True when data is a whole program image (not a library) of this program's machine
// type whose headers, sections and signature lie within bytes.
bool OsPatchCheckImage (const void * data, unsigned bytes);

// Whether a program image may take the running program's place.
enum EOsPatchProgram {
    OS_PATCH_PROGRAM_OK,
    OS_PATCH_PROGRAM_NOT_IMAGE,       // not a whole program image for this machine
    OS_PATCH_PROGRAM_OWN_NO_VERSION,  // the running program has no version to compare with
    OS_PATCH_PROGRAM_NO_VERSION,      // no readable version resource
    OS_PATCH_PROGRAM_OTHER_PRODUCT,   // its product name is not the running program's
    OS_PATCH_PROGRAM_OLDER,           // a build older than the running one
    OS_PATCH_PROGRAMS
};
// "ok", "older build", ... for log lines.
const char * OsPatchProgramResultName (unsigned result);
// OS_PATCH_PROGRAM_OK when data is a whole program image for this machine
// (OsPatchCheckImage) whose version resource names the running program's product
// ("ProductName" of its first string table) and a file version no older than the
// running program's own; the running program's resource, as loaded, is the reference.
unsigned OsPatchCheckProgram (const void * data, unsigned bytes);

#if defined(VD_TEST_BUILD)
// Tests only: the next opens for writing by the self-update fail as refused opens do.
void OsPatchSetOpenFailForTest (unsigned opens);
// Tests only: how long OsPatchApply holds a copy it started for the copy's word that it
// holds its file itself (0: it lets go as soon as the copy is started).
void OsPatchSetHoldWaitForTest (unsigned ms);
// Tests only: called by a patch copy with the program file once it has written it,
// before it starts it (null: none).
void OsPatchSetReplaceHookForTest (void (* hook) (const wchar_t target[]));
#endif
