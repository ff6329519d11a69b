// The cinematic client's least form (see cinematiccli.h).
#include "vd/cinematic/cinematiccli.h"

void CinematicCliReset () {
}

bool CinematicIsRunning () {
    return false;
}
