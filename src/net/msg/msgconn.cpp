// Message connections: key agreement, RC4 both ways, packing by the channel's
// descriptions, the incremental decoder; and the flush queue.
#include "net/msg/msg.h"
#include "net/msg/msglocal.h"
#include <cstring>
#include <limits>
#include <new>
#include "base/crypt/bignum.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/err.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "net/gamelib/gamelib.h"

typedef uint32_t dword;     // the wire's 32-bit word
typedef uint16_t wchar;     // one UTF-16 unit on the wire

const unsigned MSG_HEADER_BYTES      = 52;      // TCP/IP overhead counted per receive call and send
const unsigned MSG_KEY_MATERIAL      = 20;
const unsigned MSG_PUBLIC_MAX_BYTES  = 64;      // the 512-bit group
const unsigned MSG_KEY_RECORD_VERSION = 1;
const unsigned MSG_KEY_PACKET_BYTES  = 2 + MSG_KEY_MATERIAL;
const unsigned MSG_REFUSAL_MIN_BYTES = 6;       // type, length, u32 code
const unsigned MSG_RECV_CHUNK_BYTES  = 2048;    // decrypted at a time, on the stack
const unsigned MSG_ID_CONTINUE       = 0x8000;

// Handshake packets, in the clear: {type, length of the whole packet, body}.
enum {
    MSG_HANDSHAKE_PUBLIC,   // client: its public value
    MSG_HANDSHAKE_KEY,      // server: 20 bytes of key data
    MSG_HANDSHAKE_REFUSE,   // server: u32 code
};

// Reads whole little-endian values of 8, 16 or 32 bits. A value cut by the end of the
// input keeps its bytes here, and the next read of the same size completes it.
struct MsgBitReader {
    const uint8_t * pos;
    const uint8_t * end;
    uint32_t        acc;
    unsigned        bits;
};

struct MsgConn {
    ExeSocket *     m_sock;             // null: nothing is sent
    unsigned        m_channelId;
    MsgChannel *    m_channel;
    TLink<MsgConn>  m_link;             // the flush queue's list of connections to send
    TLink<MsgConn>  m_attachLink;       // the flush queue's list of attached connections
    MsgFlushQueue * m_queue;

    // Decoder: where the current message stands.
    const MsgDef *  m_recvDef;          // null between messages
    unsigned        m_recvField;        // index of the current field word
    unsigned        m_recvStructField;  // first field word of the struct-array group
    unsigned        m_recvStructCount;  // repetitions still to read after this one
    unsigned        m_recvFieldOffset;  // bytes or words of the current field done
    unsigned        m_recvFieldBytes;   // bytes of the current field
    unsigned        m_recvFieldMaxBytes;// slot bytes of the current field
    bool            m_recvFieldStarted; // a string's length has been read
    unsigned        m_recvWrite;        // write position in the receive area
    bool            m_recvOk;           // cleared for good by the first failure
    MsgBitReader    m_reader;

    bool            m_continue;         // the next id carries bit 15
    unsigned        m_mode;
    MsgConnCallback m_callback;
    uint8_t         m_keyMaterial[MSG_KEY_MATERIAL];
    Rc4State        m_recvState;
    Rc4State        m_sendState;
    unsigned        m_sendBytes;
    uint8_t         m_sendBuffer[MSG_SEND_BUFFER_BYTES];   // plain text until sent
    unsigned        m_recvAreaBytes;
    // The receive area follows the record: one message struct of the channel's largest.
    uint8_t *       RecvArea () { return (uint8_t *)(this + 1); }
};

struct MsgFlushQueue {
    TList<MsgConn> m_conns;             // with messages encoded since the last flush
    TList<MsgConn> m_attached;          // every connection that points at the queue
    unsigned       m_start;             // TimeGetMs of the last flush
    unsigned       m_interval;
};

[[noreturn]] static void MsgDefErr (unsigned messageId, int line) {
    char text[32];
    StrPrintfA(text, sizeof(text), "MsgDefErr: %u", messageId);
    ErrAssert(text, __FILE__, line);
}

//===========================================================================
// Key exchange
//===========================================================================
static void MsgBigNumWipe (CBigNum * value) {
    for (unsigned i = 0; i < value->Count(); ++i)
        (*value)[i] = 0;
}

static void MsgKeyExchange (MsgConn * mc, unsigned recordBytes, const void * record) {
    uint8_t packet[2 + MSG_PUBLIC_MAX_BYTES];
    unsigned publicBytes = 0;
    memset(mc->m_keyMaterial, 0, sizeof(mc->m_keyMaterial));
    const uint8_t * rec = (const uint8_t *)record;
    if (rec && recordBytes == MSG_KEY_RECORD_BYTES && MemGetLe32(rec) == MSG_KEY_RECORD_VERSION) {
        CBigNum generator(MemGetLe32(rec + 4));
        CBigNum prime(MSG_PUBLIC_MAX_BYTES, rec + 8);
        CBigNum server(MSG_PUBLIC_MAX_BYTES, rec + 72);
        // The secret comes straight from the system's generator: a seed-driven draw
        // could be replayed by anyone who guesses the seed.
        uint8_t secretBytes[MSG_PUBLIC_MAX_BYTES];
        GameRandomSystemGet(sizeof(secretBytes), secretBytes);
        CBigNum secret(sizeof(secretBytes), secretBytes);
        MemZeroSecure(secretBytes, sizeof(secretBytes));

        CBigNum shared;
        shared.ModExp(server, secret, prime);
        CBigNum publicValue;
        publicValue.ModExp(generator, secret, prime);

        unsigned sharedBytes;
        const void * sharedData = shared.GetData(&sharedBytes);
        memcpy(mc->m_keyMaterial, sharedData, sharedBytes < MSG_KEY_MATERIAL ? sharedBytes : MSG_KEY_MATERIAL);
        const void * publicData = publicValue.GetData(&publicBytes);
        ASSERT(publicBytes <= MSG_PUBLIC_MAX_BYTES);
        memcpy(packet + 2, publicData, publicBytes);
        MsgBigNumWipe(&secret);
        MsgBigNumWipe(&shared);
    }
    packet[0] = MSG_HANDSHAKE_PUBLIC;
    packet[1] = (uint8_t)(publicBytes + 2);
    if (mc->m_sock)
        ExeSocketSend(mc->m_sock, packet, publicBytes + 2);
}

MsgConn * MsgConnCreate (ExeSocket * sock, unsigned channelId, MsgConnCallback callback, unsigned keyRecordBytes,
    const void * keyRecord, unsigned seedBytes, const void * seed) {
    ASSERT(seed || !seedBytes);
    unsigned maxRecvBytes;
    MsgChannel * channel = MsgChannelAcquire(channelId, nullptr, &maxRecvBytes);
    if (!channel)
        return nullptr;
    const unsigned areaBytes = maxRecvBytes > sizeof(dword) ? maxRecvBytes : sizeof(dword);
    void * memory = MemAlloc(sizeof(MsgConn) + areaBytes, MEM_ZERO, __FILE__, __LINE__);
    MsgConn * mc = new (memory) MsgConn();    // value-initialised: every field starts at zero
    mc->m_sock          = sock;
    mc->m_channelId     = channelId;
    mc->m_channel       = channel;
    mc->m_recvOk        = true;
    mc->m_continue      = true;
    mc->m_mode          = MSGCONN_MODE_KEY_EXCHANGE;
    mc->m_callback      = callback;
    mc->m_recvAreaBytes = areaBytes;
    MsgKeyExchange(mc, keyRecordBytes, keyRecord);
    return mc;
}

void MsgConnDestroy (MsgConn * mc, bool releaseSocket, unsigned playerId) {
    ASSERT(mc);
    MsgChannelRelease(mc->m_channel);
    if (releaseSocket && mc->m_sock)
        ExeSocketRelease(mc->m_sock);
    if (playerId)
        MsgPropClearConn(mc, playerId);
    MemZeroSecure(mc->m_keyMaterial, sizeof(mc->m_keyMaterial));
    MemZeroSecure(&mc->m_recvState, sizeof(mc->m_recvState));
    MemZeroSecure(&mc->m_sendState, sizeof(mc->m_sendState));
    mc->~MsgConn();                     // the link leaves the flush queue
    MemFree(mc);
}

//===========================================================================
// Receiving
//===========================================================================
static bool MsgBitReaderRead (MsgBitReader * r, unsigned bits, uint32_t * value) {
    while (r->bits < bits) {
        if (r->pos == r->end)
            return false;
        r->acc |= (uint32_t)*r->pos++ << r->bits;
        r->bits += 8;
    }
    *value = r->acc;
    r->acc = 0;
    r->bits = 0;
    return true;
}

// Copies the rest of a field of `total` bytes to dst, counting in m_recvFieldOffset.
// False while bytes are still due.
static bool MsgConnReadBytes (MsgConn * mc, uint8_t * dst, unsigned total) {
    MsgBitReader * r = &mc->m_reader;
    unsigned want = total - mc->m_recvFieldOffset;
    unsigned have = (unsigned)(r->end - r->pos);
    unsigned take = want < have ? want : have;
    memcpy(dst + mc->m_recvFieldOffset, r->pos, take);
    r->pos += take;
    mc->m_recvFieldOffset += take;
    return mc->m_recvFieldOffset == total;
}

static void MsgConnEndField (MsgConn * mc) {
    mc->m_recvFieldOffset   = 0;
    mc->m_recvFieldBytes    = 0;
    mc->m_recvFieldMaxBytes = 0;
    mc->m_recvFieldStarted  = false;
}

// A field whose length the server gave past its description's limit ends the
// connection; said once, with where the decoder stood.
static bool MsgConnOverLimit (const MsgConn * mc, const char what[], unsigned value, unsigned limit) {
    LogMsg(2, "Channel %u: message %u, field %u: %u %s, at most %u: the connection is dropped", mc->m_channelId,
        mc->m_recvDef->cmds[0], mc->m_recvField, value, what, limit);
    return false;
}

// Decodes what the reader holds. Every slot lies inside the receive area: the channel
// validated each description's struct size, which bounds every count checked below.
// Returns false for a bad stream or a handler's 0; true when the input is used up,
// possibly in the middle of a message, whose state then waits for the next call.
static bool MsgConnDecode (MsgConn * mc, void * userArg) {
    MsgBitReader * r = &mc->m_reader;
    uint8_t * area = mc->RecvArea();
    for (;;) {
        if (!mc->m_recvDef) {
            uint32_t id;
            if (!MsgBitReaderRead(r, 16, &id))
                return true;
            const MsgDef * def = MsgChannelGetRecvDef(mc->m_channel, id);
            if (!def) {
                LogMsg(2, "Channel %u: message %u is unknown: the connection is dropped", mc->m_channelId, id);
                return false;
            }
            mc->m_recvDef         = def;
            mc->m_recvField       = 1;
            mc->m_recvStructField = 0;
            mc->m_recvStructCount = 0;
            mc->m_recvWrite       = sizeof(dword);
            MsgConnEndField(mc);
            MemPutLe32(area, id);
        }
        const MsgDef * def = mc->m_recvDef;
        while (mc->m_recvField < def->count) {
            const uint32_t cmd   = def->cmds[mc->m_recvField];
            const unsigned count = MSG_FIELD_COUNT_GET(cmd);
            uint8_t * slot = area + mc->m_recvWrite;
            switch (MSG_FIELD_TYPE_GET(cmd)) {
                case MSG_FIELD_DWORD:
                case MSG_FIELD_DWORD_X1:
                case MSG_FIELD_DWORD_X2:
                case MSG_FIELD_DWORD_X3: {
                    const unsigned words = MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_DWORD_X2 ? 2
                        : MSG_FIELD_TYPE_GET(cmd) == MSG_FIELD_DWORD_X3 ? 3 : 1;
                    for (; mc->m_recvFieldOffset < words; ++mc->m_recvFieldOffset) {
                        uint32_t value;
                        if (!MsgBitReaderRead(r, 32, &value))
                            return true;
                        MemPutLe32(slot + sizeof(dword) * mc->m_recvFieldOffset, value);
                    }
                    mc->m_recvWrite += words * sizeof(dword);
                    break;
                }
                case MSG_FIELD_INT:
                case MSG_FIELD_INT_B:
                    if (!mc->m_recvFieldOffset)
                        MemPutLe32(slot, 0);                   // the value is zero-extended
                    if (!MsgConnReadBytes(mc, slot, count))
                        return true;
                    mc->m_recvWrite += sizeof(dword);
                    break;
                case MSG_FIELD_BLOB:
                case MSG_FIELD_BLOB_B:
                    if (!MsgConnReadBytes(mc, slot, count))
                        return true;
                    mc->m_recvWrite += count;
                    break;
                case MSG_FIELD_ARRAY_COUNT: {
                    uint32_t n;
                    if (!MsgBitReaderRead(r, 16, &n))
                        return true;
                    if (n > count)
                        return MsgConnOverLimit(mc, "elements", n, count);
                    MemPutLe32(slot, n);
                    mc->m_recvWrite += sizeof(dword);
                    // For the var blob that follows; this field's own state ends here.
                    mc->m_recvFieldBytes    = n << MSG_FIELD_INDEX_GET(cmd);
                    mc->m_recvFieldMaxBytes = count << MSG_FIELD_INDEX_GET(cmd);
                    ++mc->m_recvField;
                    continue;
                }
                case MSG_FIELD_VAR_BLOB:
                case MSG_FIELD_VAR_BLOB_B:
                    if (!MsgConnReadBytes(mc, slot, mc->m_recvFieldBytes))
                        return true;
                    mc->m_recvWrite += mc->m_recvFieldMaxBytes;
                    break;
                case MSG_FIELD_STRING:
                    if (!mc->m_recvFieldStarted) {
                        uint32_t length;
                        if (!MsgBitReaderRead(r, 16, &length))
                            return true;
                        if (length >= count)
                            return MsgConnOverLimit(mc, "characters", length, count - 1);
                        mc->m_recvFieldBytes    = length * sizeof(wchar);
                        mc->m_recvFieldMaxBytes = count * sizeof(wchar);
                        mc->m_recvFieldStarted  = true;
                    }
                    if (!MsgConnReadBytes(mc, slot, mc->m_recvFieldBytes))
                        return true;
                    ASSERT(mc->m_recvFieldOffset + sizeof(wchar) <= mc->m_recvFieldMaxBytes);
                    slot[mc->m_recvFieldOffset] = 0;
                    slot[mc->m_recvFieldOffset + 1] = 0;
                    mc->m_recvWrite += mc->m_recvFieldMaxBytes;
                    break;
                case MSG_FIELD_STRUCT_ARRAY: {
                    uint32_t repeat;
                    if (!MsgBitReaderRead(r, 8, &repeat))
                        return true;
                    if (repeat > count)
                        return MsgConnOverLimit(mc, "groups", repeat, count);
                    MemPutLe32(slot, repeat);
                    mc->m_recvWrite += sizeof(dword);
                    mc->m_recvStructField = mc->m_recvField + 1;
                    if (repeat) {
                        mc->m_recvStructCount = repeat - 1;
                        mc->m_recvField = mc->m_recvStructField;
                    }
                    else {
                        mc->m_recvField = def->count;       // no group: the message is complete
                    }
                    continue;
                }
                default:
                    ASSERT_SWITCH(MSG_FIELD_TYPE_GET(cmd));
            }
            MsgConnEndField(mc);
            ++mc->m_recvField;
        }
        if (mc->m_recvStructCount) {
            --mc->m_recvStructCount;
            mc->m_recvField = mc->m_recvStructField;
            continue;
        }
        mc->m_recvDef = nullptr;
        if (!def->dispatch(area, userArg)) {
            LogMsg(2, "Channel %u: message %u was refused by its handler: the connection is dropped", mc->m_channelId,
                def->cmds[0]);
            return false;
        }
    }
}

static int MsgConnFail (MsgConn * mc) {
    mc->m_recvOk = false;
    return 0;
}

// One handshake packet, which must lie whole in the input.
static int MsgConnHandshake (MsgConn * mc, const uint8_t ** data, unsigned * bytes, void * userArg) {
    const uint8_t * packet = *data;
    if (*bytes < 2 || packet[1] > *bytes || packet[1] < 2)
        return MsgConnFail(mc);
    const unsigned length = packet[1];
    *data += length;
    *bytes -= length;
    switch (packet[0]) {
        case MSG_HANDSHAKE_KEY: {
            if (length != MSG_KEY_PACKET_BYTES)
                return MsgConnFail(mc);
            uint8_t key[MSG_KEY_MATERIAL];
            for (unsigned i = 0; i < MSG_KEY_MATERIAL; ++i)
                key[i] = packet[2 + i] ^ mc->m_keyMaterial[i];
            // One state, copied: both directions start from the same key stream.
            MsgRc4Init(&mc->m_recvState, sizeof(key), key);
            mc->m_sendState = mc->m_recvState;
            MemZeroSecure(key, sizeof(key));
            mc->m_mode = MSGCONN_MODE_ENCRYPTED;
            if (mc->m_callback && !mc->m_callback(userArg, 0))
                return MsgConnFail(mc);
            return 1;
        }
        case MSG_HANDSHAKE_REFUSE:
            if (length >= MSG_REFUSAL_MIN_BYTES && mc->m_callback)
                mc->m_callback(userArg, MemGetLe32(packet + 2));
            return MsgConnFail(mc);
        default:                                    // type 0 is the client's, others unknown
            return MsgConnFail(mc);
    }
}

int MsgConnReceive (MsgConn * mc, const void * data, unsigned bytes, void * userArg) {
    ASSERT(mc);
    ASSERT(data || !bytes);
    if (PropIsInteractive())
        MsgPerfAddBytes(MSG_PERF_RECEIVED, bytes + MSG_HEADER_BYTES);
    if (!mc->m_recvOk)
        return 0;
    const uint8_t * in = (const uint8_t *)data;
    while (bytes && mc->m_mode == MSGCONN_MODE_KEY_EXCHANGE) {
        if (!MsgConnHandshake(mc, &in, &bytes, userArg))
            return 0;
    }
    uint8_t plain[MSG_RECV_CHUNK_BYTES];
    while (bytes) {
        const unsigned n = bytes < sizeof(plain) ? bytes : (unsigned)sizeof(plain);
        Rc4Process(&mc->m_recvState, plain, n, in);
        in += n;
        bytes -= n;
        mc->m_reader.pos = plain;
        mc->m_reader.end = plain + n;
        bool ok = MsgConnDecode(mc, userArg);
        mc->m_reader.pos = mc->m_reader.end = nullptr;
        if (!ok)
            return MsgConnFail(mc);
    }
    return 1;
}

//===========================================================================
// Sending
//===========================================================================
static void MsgConnSendBuffer (MsgConn * mc) {
    const unsigned bytes = mc->m_sendBytes;
    if (!bytes)
        return;
    uint8_t cipher[MSG_SEND_BUFFER_BYTES];
    Rc4Process(&mc->m_sendState, cipher, bytes, mc->m_sendBuffer);
    if (mc->m_sock)
        ExeSocketSend(mc->m_sock, cipher, bytes);
    if (PropIsInteractive())
        MsgPerfAddBytes(MSG_PERF_SENT, bytes + MSG_HEADER_BYTES);
    mc->m_sendBytes = 0;
}

// Copies into the send buffer, which leaves the moment it is full.
static void MsgConnWrite (MsgConn * mc, const void * data, unsigned bytes) {
    const uint8_t * src = (const uint8_t *)data;
    while (bytes) {
        unsigned room = MSG_SEND_BUFFER_BYTES - mc->m_sendBytes;
        unsigned take = bytes < room ? bytes : room;
        memcpy(mc->m_sendBuffer + mc->m_sendBytes, src, take);
        mc->m_sendBytes += take;
        src += take;
        bytes -= take;
        if (mc->m_sendBytes == MSG_SEND_BUFFER_BYTES)
            MsgConnSendBuffer(mc);
    }
}

static void MsgConnWriteValue (MsgConn * mc, uint32_t value, unsigned bytes) {
    uint8_t le[4];
    MemPutLe32(le, value);
    MsgConnWrite(mc, le, bytes);
}

// Where an outgoing message's values come from: a message struct (slots in order,
// bounded by its size) or an argument array (one word per value or pointer).
struct MsgSendSource {
    unsigned        id;
    const uint8_t * data;       // struct form
    unsigned        bytes;
    unsigned        pos;
    const MsgArg *  args;       // argument form
    unsigned        count;
    unsigned        index;
};

static uint32_t MsgSourceValue (MsgSendSource * src) {
    if (src->args) {
        if (src->index >= src->count)
            MsgDefErr(src->id, __LINE__);
        return (uint32_t)src->args[src->index++];
    }
    if (src->bytes - src->pos < sizeof(dword))
        MsgDefErr(src->id, __LINE__);
    uint32_t value = MemGetLe32(src->data + src->pos);
    src->pos += sizeof(dword);
    return value;
}

// The bytes of a slot of slotBytes (struct form) or the next pointer (argument form).
static const uint8_t * MsgSourceBytes (MsgSendSource * src, unsigned slotBytes) {
    if (src->args) {
        if (src->index >= src->count)
            MsgDefErr(src->id, __LINE__);
        return (const uint8_t *)src->args[src->index++];
    }
    if (src->bytes - src->pos < slotBytes)
        MsgDefErr(src->id, __LINE__);
    const uint8_t * slot = src->data + src->pos;
    src->pos += slotBytes;
    return slot;
}

static void MsgConnEncode (MsgConn * mc, MsgSendSource * src) {
    const MsgDef * def = MsgChannelGetSendDef(mc->m_channel, src->id);
    MsgConnWriteValue(mc, src->id | (mc->m_continue ? MSG_ID_CONTINUE : 0), 2);
    mc->m_continue = true;

    const uint32_t * cmd = def->cmds + 1;
    const uint32_t * end = def->cmds + def->count;
    const uint32_t * group = nullptr;   // first field of the struct-array group
    unsigned structCount = 0, structMax = 0, groupLeft = 0, groupStart = 0;
    uint64_t varBytes = 0, maxVarBytes = 0;
    while (cmd < end) {
        const unsigned count = MSG_FIELD_COUNT_GET(*cmd);
        switch (MSG_FIELD_TYPE_GET(*cmd)) {
            case MSG_FIELD_DWORD:
            case MSG_FIELD_DWORD_X1:
            case MSG_FIELD_DWORD_X2:
            case MSG_FIELD_DWORD_X3: {
                const unsigned words = MSG_FIELD_TYPE_GET(*cmd) == MSG_FIELD_DWORD_X2 ? 2
                    : MSG_FIELD_TYPE_GET(*cmd) == MSG_FIELD_DWORD_X3 ? 3 : 1;
                for (unsigned w = 0; w < words; ++w)
                    MsgConnWriteValue(mc, MsgSourceValue(src), sizeof(dword));
                break;
            }
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_B:
                MsgConnWriteValue(mc, MsgSourceValue(src), count);
                break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_B: {
                const uint8_t * bytes = MsgSourceBytes(src, count);
                ASSERT(bytes);
                MsgConnWrite(mc, bytes, count);
                break;
            }
            case MSG_FIELD_ARRAY_COUNT: {
                const uint32_t n = MsgSourceValue(src);
                varBytes    = (uint64_t)n << MSG_FIELD_INDEX_GET(*cmd);
                maxVarBytes = (uint64_t)count << MSG_FIELD_INDEX_GET(*cmd);
                ASSERT(varBytes <= maxVarBytes);
                MsgConnWriteValue(mc, n, 2);
                break;
            }
            case MSG_FIELD_VAR_BLOB:
            case MSG_FIELD_VAR_BLOB_B: {
                const uint8_t * bytes = MsgSourceBytes(src, (unsigned)maxVarBytes);
                ASSERT(bytes || !varBytes);
                MsgConnWrite(mc, bytes, (unsigned)varBytes);
                break;
            }
            case MSG_FIELD_STRING: {
                const uint8_t * text = MsgSourceBytes(src, count * sizeof(wchar));
                ASSERT(text);
                // Searched within the slot only: an unterminated slot fails the check.
                unsigned strLen = 0;
                while (strLen < count && (text[2 * strLen] || text[2 * strLen + 1]))
                    ++strLen;
                ASSERT(strLen < MSG_FIELD_COUNT_GET(*cmd));
                MsgConnWriteValue(mc, strLen, 2);
                MsgConnWrite(mc, text, strLen * sizeof(wchar));
                break;
            }
            case MSG_FIELD_STRUCT_ARRAY:
                structCount = MsgSourceValue(src);
                ASSERT(structCount <= MSG_FIELD_COUNT_GET(*cmd));
                MsgConnWriteValue(mc, structCount, 1);
                if (!structCount) {
                    if (!src->args)
                        src->pos = src->bytes;      // the group's room counts as consumed
                    cmd = end;
                    continue;
                }
                group      = cmd + 1;
                groupLeft  = structCount;
                groupStart = src->pos;
                structMax  = MSG_FIELD_COUNT_GET(*cmd);
                break;
            default:
                ASSERT_SWITCH(MSG_FIELD_TYPE_GET(*cmd));
        }
        if (++cmd == end && group && --groupLeft)
            cmd = group;
    }

    if (src->args) {
        if (src->index != src->count)
            MsgDefErr(src->id, __LINE__);
        return;
    }
    // The struct holds room for the maximum number of group elements.
    uint64_t consumed = src->pos;
    if (group)
        consumed = groupStart + (uint64_t)(src->pos - groupStart) * structMax / structCount;
    if (consumed != src->bytes)
        MsgDefErr(src->id, __LINE__);
}

static void MsgConnQueue (MsgConn * mc) {
    if (mc->m_queue)
        mc->m_queue->m_conns.LinkTail(mc);
}

void MsgConnSend (MsgConn * mc, unsigned bytes, const void * data) {
    ASSERT(mc);
    ASSERT(data);
    if (bytes & MSG_SEND_NO_CONTINUE) {
        mc->m_continue = false;
        bytes &= ~MSG_SEND_NO_CONTINUE;
    }
    ASSERT(bytes >= sizeof(dword));
    if (mc->m_mode != MSGCONN_MODE_ENCRYPTED)
        return;                                     // before the key is agreed: dropped
    MsgSendSource src = {};
    src.data  = (const uint8_t *)data;
    src.bytes = bytes;
    src.id    = MsgSourceValue(&src);
    MsgConnEncode(mc, &src);
    MsgConnQueue(mc);
}

void MsgConnSendArgs (MsgConn * mc, const MsgArg msg[], unsigned count) {
    ASSERT(mc);
    ASSERT(msg);
    if (count & MSG_SEND_NO_CONTINUE) {
        mc->m_continue = false;
        count &= ~MSG_SEND_NO_CONTINUE;
    }
    ASSERT(count);
    if (mc->m_mode != MSGCONN_MODE_ENCRYPTED)
        return;
    MsgSendSource src = {};
    src.args  = msg;
    src.count = count;
    src.id    = MsgSourceValue(&src);
    MsgConnEncode(mc, &src);
    MsgConnQueue(mc);
}

void MsgConnFlush (MsgConn * mc) {
    ASSERT(mc);
    MsgConnSendBuffer(mc);
}

void MsgConnSetSendDelay (MsgConn * mc, bool allowDelay) {
    ASSERT(mc);
    if (mc->m_sock)
        ExeSocketSetDelay(mc->m_sock, allowDelay);
}

void MsgConnSetFlushQueue (MsgConn * mc, MsgFlushQueue * queue) {
    ASSERT(mc);
    if (mc->m_queue != queue) {
        mc->m_link.Unlink();
        mc->m_attachLink.Unlink();
        if (queue)
            queue->m_attached.LinkTail(mc);
    }
    mc->m_queue = queue;
}

//===========================================================================
// Flush queue
//===========================================================================
MsgFlushQueue * MsgFlushQueueCreate (unsigned intervalMs) {
    MsgFlushQueue * queue = new MsgFlushQueue;
    queue->m_conns.SetLinkOffset(&MsgConn::m_link);
    queue->m_attached.SetLinkOffset(&MsgConn::m_attachLink);
    queue->m_interval = intervalMs;
    queue->m_start    = TimeGetMs() - intervalMs - 1;
    return queue;
}

void MsgFlushQueueDestroy (MsgFlushQueue * queue) {
    if (!queue)
        return;
    queue->m_conns.UnlinkAll();
    // Connections outlive their queue: they must not queue themselves on freed memory.
    while (MsgConn * mc = queue->m_attached.Head()) {
        queue->m_attached.Unlink(mc);
        mc->m_queue = nullptr;
    }
    delete queue;
}

void MsgFlushQueueSetInterval (MsgFlushQueue * queue, unsigned intervalMs) {
    ASSERT(queue);
    queue->m_interval = intervalMs;
}

float MsgFlushQueueGetWait (MsgFlushQueue * queue) {
    ASSERT(queue);
    if (queue->m_conns.Empty())
        return std::numeric_limits<float>::infinity();
    return (float)(int32_t)(queue->m_start + queue->m_interval - TimeGetMs()) * 0.001f;
}

void MsgFlushQueueFlush (MsgFlushQueue * msgQ) {
    ASSERT(msgQ);
    if (msgQ->m_conns.Empty())
        return;
    msgQ->m_start = TimeGetMs();
    while (MsgConn * mc = msgQ->m_conns.Head()) {
        MsgConnSendBuffer(mc);
        msgQ->m_conns.Unlink(mc);
    }
}
