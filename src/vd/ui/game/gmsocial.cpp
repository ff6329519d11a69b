// The social interface's contexts in their least form (see gmsocial.h).
#include "vd/ui/game/gmsocial.h"

void AtnContextCreate () {}
void AtnContextDestroy () {}
void AtnContextReset () {}
void ObContextCreate () {}
void ObContextDestroy () {}
void ObContextReset () {}
