// The one implementation behind the platform interface table: two worker threads with
// a work queue, disk files whose operations run on the workers, and sockets driven by
// window messages. Reached only through the table (exeio.h).
#pragma once
#include <cstdint>
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/handle.h"

class CCritSect;

// A work object: the items queued for it run through Run, which receives the held
// work lock and must leave it after taking its own lock, so that the items of one
// object run in queue order. Each queued item holds a reference; the last release
// destroys the object.
class CW9xWork : public CRefObject {
public:
    virtual void Run (void * param, CCritSect * workLock, unsigned key) = 0;
    virtual void FreeParam (void * param) = 0;
};

// Queues an item (holding a reference on work) and wakes a worker; returns its key,
// never 0.
unsigned W9xQueueWork (CW9xWork * work, void * param);

// Slots 0 to 5 and 15.
void W9xQuit ();
void W9xRun ();
void W9xWorkersStart ();
void W9xWorkersStop (unsigned timeoutMs);
void W9xSleep (unsigned ms);
void W9xNotImplemented ();
bool W9xWaitWork (ExeIoFile * file, unsigned key, unsigned timeoutMs);

// Slots 6 to 13, 16 and 17.
void *      W9xBufferAlloc (unsigned bytes);
void        W9xBufferFree (void * buffer);
ExeIoFile * W9xFileOpen (const wchar_t path[], ExeIoNotifyProc proc, unsigned * error, unsigned flags,
                void * userParam, uint64_t * size, uint64_t * fileTime);
ExeIoFile * W9xFileOpenEx (const wchar_t path[], ExeIoNotifyProc proc, unsigned * error, unsigned access,
                unsigned disposition, unsigned share, unsigned attributes, void * userParam, uint64_t * size,
                uint64_t * fileTime);
void        W9xFileClose (ExeIoFile * file, uint64_t size);
unsigned    W9xFileRead (ExeIoFile * file, uint64_t offset, void * buffer, unsigned bytes, unsigned flags,
                unsigned param);
unsigned    W9xFileWrite (ExeIoFile * file, uint64_t offset, const void * buffer, unsigned bytes,
                unsigned flags, unsigned param);
unsigned    W9xFileFlush (ExeIoFile * file, uint64_t size, bool notify, unsigned param);
unsigned    W9xFileMarker (ExeIoFile * file, bool notify, unsigned param);
void        W9xFileSetTime (ExeIoFile * file, uint64_t fileTime);

// Slots 18 to 24 and 26.
unsigned W9xSocketConnect (unsigned * key, const ExeAddr & addr, ExeSocketNotifyProc proc, unsigned connectParam,
             const void * data, unsigned bytes, unsigned sendBufBytes, unsigned recvBufBytes);
void     W9xSocketConnectCancel (ExeSocketNotifyProc proc, unsigned key);
bool     W9xSocketSend (ExeSocket * sock, const void * data, unsigned bytes);
bool     W9xSocketSendNotice (ExeSocket * sock, const void * data, unsigned bytes, unsigned param);
void     W9xSocketDisconnect (ExeSocket * sock, bool report);
void     W9xSocketRelease (ExeSocket * sock);
void     W9xSocketSetNotifyProc ();
void     W9xSocketSetDelay (ExeSocket * sock, bool delay);
// Ends the socket thread (from W9xWorkersStop).
void     W9xSocketStop ();
