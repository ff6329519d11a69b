// The client's start-up and shutdown around the run loop. main calls them on the main
// thread: MainClientInit before ExeRun, MainShutdown after it.
//
// This build has no game yet: the client's event context shows a message saying so and
// ends when the message is closed.
#pragma once

// The program's exit codes, one per way it ends, for a launcher or a script (the README
// lists them). A failed assertion ends with 1 and a crash with its exception code, from
// the crash report, not from here.
enum EMainExit {
    MAIN_EXIT_OK              = 0,    // the player ended it; or an image run is complete
    MAIN_EXIT_ASSERT          = 1,    // (a failed assertion: the crash report tells)
    MAIN_EXIT_ANOTHER_COPY    = 2,    // another copy runs and was brought to the front
    MAIN_EXIT_ALREADY_RUNNING = 3,    // another copy runs with no window to show: "Already Running"
    MAIN_EXIT_ARCHIVE         = 4,    // the local archive cannot be opened
    MAIN_EXIT_NO_DISPLAY      = 5,    // no window can be opened
    MAIN_EXIT_CLOSED          = 6,    // the player closed the start-up before it ended
    MAIN_EXIT_NO_SERVER       = 7,    // no file server, or the start-up files cannot be had
    MAIN_EXIT_NO_RIGHTS       = 8,    // no rights to write the program's files for an update
    MAIN_EXIT_UPDATE_REFUSED  = 9,    // a downloaded program was refused (its signature or version)
    MAIN_EXIT_UPDATED         = 10,   // a new program was started and goes on in its place
};

// Working folder, log queue, watchdog, command line, log folder, then the client's event
// context (EventContextCreate); on a failure EventQuit.
void MainClientInit ();
// Frees what MainClientInit made.
void MainShutdown ();
// What main returns: MAIN_EXIT_OK unless a failure or a hand-over ended the client.
int  MainGetExitCode ();
