// The file client: fetches the content files that the local archive lacks from the
// file servers and reports overall progress. Client context's thread, except where
// noted.
//
// So far only its progress interface, as it reads before the client is started:
// nothing requested, nothing received, looking up servers.
#pragma once
#include <cstdint>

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

// Services the storing pipeline; true when storing work finished.
bool          FileCliUpdate ();
EFileCliState FileCliGetProgress (FileCliProgress * progress);
