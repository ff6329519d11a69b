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

// Tests only: the n-th operation of kind NOTIFY_FILE_WRITE or NOTIFY_FILE_FLUSH queued
// on any file from now on (counting from 1) runs through a read-only handle of its
// file, so that the system itself fails it (access denied); n 0 cancels.
void W9xFileFailQueued (unsigned kind, unsigned n);

// The hidden window through which a service thread receives its system answers:
// registers the class and creates a message-only window of that class and title
// (never shown, no desktop needed) owned by the calling thread. windowProc is a
// WNDPROC. Failure is fatal.
void * ExeCreateThreadWindow (const wchar_t className[], void * windowProc);

// The thread-list lock (recursive): held by the deadlock dump while it suspends and dumps
// the named threads, so that none starts or ends meanwhile.
void ExeThreadListLock ();
void ExeThreadListUnlock ();

// Tests only: the watchdog's tick and how long its stop waits for the named threads.
void ExeWatchdogSetTimes (unsigned periodMs, unsigned shutdownWaitMs);

// Tests only: whether ExeIoShutdown has been registered for process exit.
bool ExeIoShutdownRegistered ();
