// Text over agents in its least form (see agenttext.h).
#include "vd/ui/game/agenttext/agenttext.h"

void AtStartup () {}

void AtShutdown () {}

void AtAvoidUpdate () {}
