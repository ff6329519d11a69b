// File servers: finds the twelve file-server hosts of three data centres, connects to
// several, makes the fastest ready one current and speaks the file protocol with it
// (batched requests, file headers and data, acknowledgements with an adaptive window,
// keep-alives, time-outs). Only the current server carries transfers.
//
// Wire (little-endian): a 21-byte greeting, then packets {u8 sequence, u8 type, u16
// size of the whole packet} + body, at most 32772 bytes; see fcsrv.cpp for the types.
//
// Any thread. The file client may call in while holding its own lock; calls from here
// into the file client are made with this module's lock released.
#pragma once
#include <cstdint>

const unsigned FILESRV_NAMES        = 12;
const unsigned FILESRV_DATA_CENTRES = 3;
const unsigned FILESRV_BATCH        = 16;     // requests per type 3 packet
const unsigned FILESRV_DEFAULT_PORT = 6112;
const unsigned FILESRV_ALT_PORT     = 80;
const unsigned FILESRV_PACKET_MAX   = 32772;
const unsigned FILESRV_INPLACE_MAX  = 1460;   // larger packets are assembled
const unsigned FILESRV_FILE_MAX     = 0x3F00000;

struct FileSrvRequest {
    uint32_t fileId;
    uint32_t versionHeld;    // the older version kept as a delta base, or 0
};

// fqdn: host names end with a dot.
void     FileSrvStart (bool fqdn);
void     FileSrvShutdown ();
// EFileCliState: connected, connecting, looking up, or no server reachable.
unsigned FileSrvGetStatus ();
unsigned FileSrvGetPort ();
// With a current server only (count 1..16).
void     FileSrvSendRequests (const FileSrvRequest * requests, unsigned count);
void     FileSrvSendCancel ();
void     FileSrvSetBusy (bool busy);
void     FileSrvSetWindowMode (unsigned mode);   // 0: 10-s round-trip target, 1: 500 ms
// A stored file was bad twice: the current server is closed and lost.
void     FileSrvDropCurrent ();
// The file in transfer and the bytes received since the start.
void     FileSrvGetTransfer (uint32_t * fileBytes, uint32_t * fileTransferBytes, uint32_t * totalBytes);

// The data centre of host name number 1..12.
unsigned FileSrvNameDataCentre (unsigned number);

#if defined(VD_TEST_BUILD)
// Test entries: the server choice and the packet parser, on servers without sockets.
struct FileSrvServerForTest {
    unsigned dataCentre;
    unsigned latency;        // ms
    bool     ready;          // its information packet arrived
    unsigned attemptAgeMs;   // since its last attempt
};
// Runs the choice over these servers (replacing none: the table must be empty) with
// servers[current] current (~0u: none); returns the index of the current one after it
// (~0u: none). The file client is told of no ids (the servers carry none).
unsigned FileSrvChooseForTest (const FileSrvServerForTest servers[], unsigned count, unsigned current);
// Feeds data to the parser of a current server, in pieces ending at the offsets
// cuts[0] < cuts[1] < ... (the last piece ends at bytes); the bytes a call leaves
// unconsumed are given again with the next piece, as the socket layer does. Complete
// files go to fileProc (which owns the data). Returns false once the parser failed the
// connection.
typedef bool (* FileSrvFileProc) (uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t transferBytes,
                                  void * data);
bool     FileSrvParseForTest (const void * data, unsigned bytes, const unsigned cuts[], unsigned cutCount,
                              FileSrvFileProc fileProc);
// Called with the server lock released just before a server that became current is
// reported to the file client, on the thread that made it current (null: none).
typedef void (* FileSrvReportHook) ();
void     FileSrvSetReportHookForTest (FileSrvReportHook hook);
#endif
