// The exception guard of the driver's risky calls: loading Direct3D (display drivers
// start inside it), the diagnostic provider's video-memory query and device creation.
// It runs them through the platform's one exception guard (errguard.h).
#pragma once

typedef void (* DxGuardProc) (void * param);

// Runs proc(param) on the calling thread. True when proc returned; false when an
// exception ended it, with *code (optional) the exception's code. The frames of proc
// are abandoned without clean-up, so proc must hold nothing the program shares.
bool DxGuardRun (DxGuardProc proc, void * param, unsigned * code);
