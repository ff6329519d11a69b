// The message layer: every message between the client and its login and game servers.
//
// Tables. A protocol is a channel (an id and an owner) with a send table and a receive
// table of MsgDef rows indexed by message id. A row describes one message as 32-bit
// words: word 0 the id, then one word per field (type, element size, count). The same
// description says how the message looks in memory (the message struct: u32 id, then
// one slot per field, no padding) and on the wire (u16 id, then the fields packed
// little-endian, no framing). Broken tables are assertions at registration; register
// every table of a channel before its first connection is created.
//
// Connections. A MsgConn sits on one connected socket: a Diffie-Hellman exchange over a
// fixed 512-bit group agrees a key, RC4 then runs both ways, outgoing structs are packed
// into a 1460-byte send buffer (sent when full, or by MsgConnFlush and the flush queue)
// and incoming bytes are decoded incrementally, each handler called as soon as its
// message is complete. Bad server bytes never assert: the receive call returns 0 and
// the owner drops the connection. Malformed sends are assertions.
//
// Threads: registration, acquisition and the statistics are locked; a connection and a
// flush queue belong to one thread (the client's main context) and have no lock.
#pragma once
#include <cstdint>

struct ExeSocket;

//===========================================================================
// Message descriptions
//===========================================================================
enum EMsgField {
    MSG_FIELD_DWORD,            // slot 4, wire 4
    MSG_FIELD_DWORD_X1,         // slot 4, wire 4
    MSG_FIELD_DWORD_X2,         // slot 8, wire 8
    MSG_FIELD_DWORD_X3,         // slot 12, wire 12
    MSG_FIELD_INT,              // slot 4; wire: the low count bytes (1..4)
    MSG_FIELD_BLOB,             // count bytes, slot and wire
    MSG_FIELD_VAR_BLOB,         // after an array count: n x element bytes; slot sized for its maximum
    MSG_FIELD_STRING,           // slot count UTF-16 units with terminator; wire u16 length + units
    MSG_FIELD_INT_B,            // as MSG_FIELD_INT
    MSG_FIELD_BLOB_B,           // as MSG_FIELD_BLOB
    MSG_FIELD_VAR_BLOB_B,       // as MSG_FIELD_VAR_BLOB
    MSG_FIELD_ARRAY_COUNT,      // slot u32 n; wire u16 n (n <= count); element size 1 << index
    MSG_FIELD_STRUCT_ARRAY,     // slot u32 r, then the group laid out for count repetitions;
                                // wire one byte r (r <= count), then the group r times
    MSG_FIELDS
};

// A field word: bits 0-3 the type, 4-7 the base-2 logarithm of the element size,
// 8-31 the count.
#define MSG_FIELD_TYPE_GET(cmd)  ((cmd) & 0xF)
#define MSG_FIELD_INDEX_GET(cmd) (((cmd) >> 4) & 0xF)
#define MSG_FIELD_COUNT_GET(cmd) ((cmd) >> 8)
constexpr uint32_t MsgFieldWord (EMsgField type, unsigned index, unsigned count) {
    return (uint32_t)type | (uint32_t)index << 4 | (uint32_t)count << 8;
}

const unsigned MSG_FIELD_MAX_STRUCT_COUNT = 128;    // repetitions of a struct array
const unsigned MSG_MAX_BUFFER_SIZE        = 8192;   // largest message struct
const unsigned MSG_FIELD_LIMIT_SMALL      = 512;    // largest field the client sends
const unsigned MSG_FIELD_LIMIT_LARGE      = 4096;   // largest field the client receives
const unsigned MSG_CHANNEL_LARGE_SENDS    = 0x80;   // channel id bit: 4096-byte send fields
const unsigned MSG_MAX_ID                 = 0xFFFF;

// Called with the decoded message struct and the receive call's user argument;
// returns 0 to drop the connection.
typedef int (* MsgDispatchProc) (const void * msg, void * userArg);

struct MsgDef {
    const uint32_t * cmds;      // word 0 the id, then one word per field
    unsigned         count;     // words in cmds, the id included (at least 1)
    MsgDispatchProc  dispatch;  // receive rows only
};

// The struct size of a description (4 for the id plus every slot; a struct array's
// group counted maximum + 1 times). Asserts every rule of the description, fields
// above maxFieldBytes and a size above MSG_MAX_BUFFER_SIZE.
unsigned MsgDefValidate (const uint32_t cmds[], unsigned count, unsigned maxFieldBytes);

//===========================================================================
// Channels
//===========================================================================
struct MsgChannel;

// Adds rows to the channel's tables (created on first use). Field limits: sends 512
// bytes unless the owner is set or the id has MSG_CHANNEL_LARGE_SENDS, receives 4096
// unless the owner is set and that bit is clear. Safe from static initialisers.
void MsgChannelRegister (unsigned channelId, const void * owner, const MsgDef sendDefs[], unsigned sendCount,
    const MsgDef recvDefs[], unsigned recvCount);
void MsgChannelUnregister (unsigned channelId, const void * owner);
// A reference to the channel, or null (and *maxRecvBytes 0) when none is registered.
MsgChannel *   MsgChannelAcquire (unsigned channelId, const void * owner, unsigned * maxRecvBytes);
void           MsgChannelRelease (MsgChannel * channel);
const MsgDef * MsgChannelGetSendDef (MsgChannel * channel, unsigned messageId);  // asserts an unknown id
const MsgDef * MsgChannelGetRecvDef (MsgChannel * channel, unsigned messageId);  // null for an unknown id

//===========================================================================
// Connections
//===========================================================================
struct MsgConn;
struct MsgFlushQueue;

const unsigned MSGCONN_MODE_KEY_EXCHANGE = 1;
const unsigned MSGCONN_MODE_ENCRYPTED    = 2;
const unsigned MSG_KEY_RECORD_BYTES      = 136;  // version, generator, prime, server value
const unsigned MSG_SEND_BUFFER_BYTES     = 1460;
const unsigned MSG_SEND_NO_CONTINUE      = 0x80000000;  // size or count flag: id without bit 15

// callback(userArg, 0) when the key is agreed, callback(userArg, code) when the server
// refuses the handshake; the result becomes the receive call's (0 drops).
typedef int (* MsgConnCallback) (void * userArg, unsigned code);

// The built-in key-exchange record that both servers use.
const void * MsgKeyExchangeRecord (unsigned * bytes);

// Acquires the channel (null when nothing is registered on it), runs the key exchange
// with a secret exponent from the system's generator and sends handshake packet 0 on
// the socket (null: nothing is ever sent). A record that is not 136 bytes of version 1
// leaves the key material zero: the agreed key is then the server's 20 bytes. The seed
// bytes are accepted for the callers' sake and do not choose the secret.
MsgConn * MsgConnCreate (ExeSocket * sock, unsigned channelId, MsgConnCallback callback, unsigned keyRecordBytes,
    const void * keyRecord, unsigned seedBytes, const void * seed);
// Releases the channel, the socket when releaseSocket is set (it must be disconnected),
// the property-context entry of a non-zero player id and the flush-queue link.
void MsgConnDestroy (MsgConn * conn, bool releaseSocket, unsigned playerId);
// Feeds received bytes; 1 to keep the connection, 0 to drop it (and every later call
// returns 0). userArg goes to the call-back and to every handler.
int  MsgConnReceive (MsgConn * conn, const void * data, unsigned bytes, void * userArg);
// Encodes one message struct of `bytes` bytes (id word included, struct arrays sized
// for their maximum); dropped before the key is agreed.
void MsgConnSend (MsgConn * conn, unsigned bytes, const void * msg);
// The same from count arguments: the id, then per field its value, two or three words
// for the multi-word types, or a pointer for blobs and strings; a struct array's group
// arguments follow its count r times. Arguments are pointer-sized words.
typedef uintptr_t MsgArg;
void MsgConnSendArgs (MsgConn * conn, const MsgArg args[], unsigned count);
void MsgConnFlush (MsgConn * conn);                          // send what the buffer holds
void MsgConnSetSendDelay (MsgConn * conn, bool allowDelay);  // false: TCP_NODELAY
void MsgConnSetFlushQueue (MsgConn * conn, MsgFlushQueue * queue);

//===========================================================================
// Flush queue: connections with unsent bytes, flushed together at an interval so the
// small messages of one frame leave in few segments. One thread.
//===========================================================================
MsgFlushQueue * MsgFlushQueueCreate (unsigned intervalMs);   // due at once
// Detaches every connection (null is ignored).
void            MsgFlushQueueDestroy (MsgFlushQueue * queue);
void            MsgFlushQueueSetInterval (MsgFlushQueue * queue, unsigned intervalMs);
// Seconds until due: +infinity with nothing queued, negative when overdue.
float           MsgFlushQueueGetWait (MsgFlushQueue * queue);
void            MsgFlushQueueFlush (MsgFlushQueue * queue);

//===========================================================================
// Statistics of all connections, any thread. Counters: 0 received, 1 sent; 52 bytes
// of headers are added per receive call and per buffer sent.
//===========================================================================
const unsigned MSG_PERF_RECEIVED = 0;
const unsigned MSG_PERF_SENT     = 1;
const unsigned MSG_PERF_COUNTERS = 2;
void     MsgPerfAddBytes (unsigned counter, unsigned bytes);
unsigned MsgPerfGetBytesPerSec (unsigned counter);            // over the last 4096 ms
