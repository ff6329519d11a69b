// The match introduction of the game view: the parties of a match, shown as it starts.
//
// Least form until the match panel exists: nothing is shown.
//
// Game thread only.
#pragma once
#include "engine/frame/frame.h"

void GmMatchShow (FrameId view);
