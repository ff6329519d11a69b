// The client's start-up and shutdown around the run loop. main calls them on the main
// thread: MainClientInit before ExeRun, MainShutdown after it.
//
// This build has no game yet: the client's event context shows a message saying so and
// ends when the message is closed.
#pragma once

// Working folder, log queue, watchdog, command line, log folder, then the client's event
// context (EventContextCreate); on a failure EventQuit.
void MainClientInit ();
// Frees what MainClientInit made.
void MainShutdown ();
