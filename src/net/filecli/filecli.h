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
