// The download layer: what the rest of the game calls to have content present.
//
// So far: the enabled switch and the local archive's commit switch that the progress
// tracker (dntrack.h) uses.
#pragma once

// The shell disables downloading at start-up when its switches ask for it.
void DownloadSetEnabled (bool enable);
bool DownloadIsEnabled ();

// Commit the local archive after every change (on), or batch changes; switching it off
// also commits what is pending, so the tracker calls it every few seconds while files
// arrive. The archive must be open (asserted).
void DownloadArchiveSetAutoCommit (bool on);
