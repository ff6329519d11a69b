// The download status control "DnStat" of the pre-game and loading screens.
//
// Least form: only whether the status display is enabled is kept; the control itself
// comes with the pre-game screen.
#pragma once

void DnStatSetEnabled (bool enable);
bool DnStatIsEnabled ();
