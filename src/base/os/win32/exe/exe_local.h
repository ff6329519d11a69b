// Shared by the platform's own modules (threads, workers, timers, files, sockets,
// lookups); not for callers of the platform layer.
#pragma once

// False on a worker thread outside its idle procedures: such a thread must not block
// waiting for other work.
bool ExeCanWait ();
void ExeSetCanWait (bool canWait);

void ExeIoPerfAdd (unsigned id, int delta);   // atomic, any thread

// The file error code of a system error; unexpected ones are logged.
unsigned ExeIoMapSystemError (unsigned error);

// Tests only: the timer module reads ExeTimeGetMs() + skew, so that a test can put its
// timers on either side of the counter's wrap.
void ExeTimerSetClockSkew (unsigned skewMs);

// Tests only: moves the process's millisecond counter (ExeTimeGetMs) ahead, as if that
// much time had passed.
void ExeTimeSkip (unsigned ms);

// Tests only: called on the connecting thread by every ExeSocketConnect as soon as a
// cancel can find its record, before the initial data is buffered and the connect
// starts, so that a test can let a cancel finish at that point. Null: none.
typedef void (* ExeSocketConnectHook) (unsigned key);
void ExeSocketSetConnectHook (ExeSocketConnectHook hook);

// Tests only: replaces the system's asynchronous host lookup (WSAAsyncGetHostByName,
// whose arguments and result it takes), so that a test can choose the request handles
// and when and in which order the answers arrive. Null restores the default: the
// system's, and in test builds the test realm's host table before it.
typedef void * (* ExeAddrAsyncLookup) (void * window, unsigned msg, const char name[], char * buffer, int bytes);
void ExeAddrSetAsyncLookup (ExeAddrAsyncLookup lookup);

// Tests only: the n-th operation of kind NOTIFY_FILE_WRITE or NOTIFY_FILE_FLUSH queued
// on any file from now on (counting from 1) runs through a read-only handle of its
// file, so that the system itself fails it (access denied); the n-th NOTIFY_FILE_READ
// gets only the first half of its bytes from the system and reports a short read, as
// at the end of the file. n 0 cancels.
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
