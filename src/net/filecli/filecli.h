// The file client: fetches the content files that the local archive lacks from the
// file servers. Callers ask for base ids (stable names of content files); the client
// expands them through the dependency list into the file versions needed, requests the
// missing ones from the current file server, hands what arrives to the storing pipeline
// and reports each request's completion and the overall progress.
//
// Requests are tasks, one per call, identified by a sequence number of the calling
// property context; a finished task's sequence is signalled in the event context that
// made it (EventContextSignal) and, when asked, posted there as event 35 {key 0, code
// 0, the 4-byte sequence}. FileCliUpdate runs on the client context every frame.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"

class CExeArchive;

enum EFileCliState {
    FILECLI_STATE_LOOKUP,            // looking up servers
    FILECLI_STATE_CONNECTING,
    FILECLI_STATE_CONNECTED,
    FILECLI_STATE_FINISHED,
    FILECLI_STATE_CONNECT_FAILURE,   // no file server reachable
    FILECLI_STATES
};

struct FileCliProgress {
    uint32_t fileBytesReceived;   // of the file in transfer
    uint32_t fileTransferBytes;   // that file's transfer size
    uint32_t downloadIndex;       // files received (or found already arrived)
    uint32_t skippedCount;        // of those, files that needed no transfer
    uint32_t bloatIndex;          // files stored (decompressed and expanded)
    uint32_t totalFileCount;      // files asked for since the start
    uint32_t totalBytesReceived;  // since the start
    uint32_t waiting;             // 1 while a request is not resolved into files yet
};

const unsigned FILECLI_NUM_PRIORITY = 3;
const uint32_t FILECLI_FILE_MAX     = 0x3F00000;     // largest file, either size
const uint32_t FILECLI_PROGRAM_BASE_ID = 4102;

// FileCliRequestFiles flags.
const unsigned FILECLI_FLAG_PRIORITY_MASK = 0x3;      // 0 low, 1 normal, 2 high
const unsigned FILECLI_FLAG_POST          = 0x10;     // post a completion event
const unsigned FILECLI_FLAG_NO_DEPS       = 0x20;     // without dependencies
const unsigned FILECLI_FLAG_ALL           = 0x40;     // the whole dependency list

// FileCliSetMode bits.
const unsigned FILECLI_MODE_THRESHOLD_MASK = 0x3;     // storing threshold priority
const unsigned FILECLI_MODE_YIELD          = 0x40000000;
const unsigned FILECLI_MODE_WINDOW         = 0x80000000;   // window mode 1 (500-ms target)

// Errors that callers can read (FileCliGetError).
enum EFileCliError {
    FILECLI_ERROR_NONE,
    FILECLI_ERROR_DEPENDENCY_LIST,   // the served dependency list failed its checks twice
};

// The calling context becomes the client context (its quit event finishes storing).
// How the storing pipeline expands a downloaded file before it writes it to the archive.
// The download layer, which lies above the file client, registers its expansion as it
// starts (from a static initialiser); without one every file is stored as it came.
const unsigned FILECLI_EXPAND_CLIENT_THREAD = 1;     // only on the client context's thread
const unsigned FILECLI_EXPAND_MAY_YIELD     = 2;     // in steps that may pause
struct FileCliExpansion {
    // FILECLI_EXPAND_* for a file's data.
    unsigned (* flags) (unsigned bytes, const void * data);
    // True when finished (with state: one step at a time, *state non-null until done);
    // *failed when the data cannot be expanded, and the file is fetched again. The
    // expanded form, if any, is appended to newData; with none the data is stored as is.
    bool     (* expand) (uint32_t fileId, unsigned bytes, const void * data, bool * failed, CByteArray * newData,
                 void ** state);
};
void     FileCliSetExpansion (const FileCliExpansion * expansion);    // null: none

void     FileCliStart (CExeArchive * archive, bool fqdn);
void     FileCliShutdown ();
unsigned FileCliRequestFiles (const uint32_t baseIds[], unsigned count, unsigned flags);
unsigned FileCliRequestFile (uint32_t fileId, uint32_t baseId);
unsigned FileCliRequestProgramFile ();
void     FileCliCancel (unsigned sequence);
// FILECLI_STATE_FINISHED once the task is gone (sequence 0: once no task exists),
// else the server status.
unsigned FileCliGetTaskState (unsigned sequence);
// FILECLI_STATE_FINISHED with the program file id when it is known.
unsigned FileCliGetState (uint32_t * fileId);
EFileCliState FileCliGetProgress (FileCliProgress * progress);
unsigned FileCliGetServerPort ();
void     FileCliSetMode (unsigned mode);
// Services the storing pipeline; true when storing work finished.
bool     FileCliUpdate ();
unsigned FileCliGetError ();
