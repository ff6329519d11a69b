// Text over agents: floaters, speech bubbles and name tags, kept apart on the screen.
//
// Least form until the overhead texts exist: the game view's calls start, stop and
// update nothing.
//
// Game thread only.
#pragma once

// With the game view: built, destroyed, and once a frame after the camera's update.
void AtStartup ();
void AtShutdown ();
void AtAvoidUpdate ();
