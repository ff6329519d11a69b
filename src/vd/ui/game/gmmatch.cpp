// The match introduction in its least form (see gmmatch.h).
#include "vd/ui/game/gmmatch.h"

void GmMatchShow (FrameId) {}
