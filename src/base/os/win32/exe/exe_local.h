// Shared by the platform's own modules (threads, workers, timers, files, sockets,
// lookups); not for callers of the platform layer.
#pragma once

// False on a worker thread outside its idle procedures: such a thread must not block
// waiting for other work.
bool ExeCanWait ();
void ExeSetCanWait (bool canWait);

void ExeIoPerfAdd (unsigned id, int delta);   // interlocked

// The file error code of a system error; unexpected ones are logged.
unsigned ExeIoMapSystemError (unsigned error);

// Tests only: the timer module reads ExeTimeGetMs() + skew, so that a test can put its
// timers on either side of the counter's wrap.
void ExeTimerSetClockSkew (unsigned skewMs);
