// The message-of-the-day file (archive file 10): its checksum tells the login server at
// the first hello which file the client holds; the server then streams a new one in
// chunks (message 23), ended by an empty chunk, as {u32 output bytes, u32 CRC-32} and a
// compressed stream. Game thread only.
#include <cstring>
#include "vd/net/cli/gcmsg.h"
#include "base/compress/cmp.h"
#include "base/rtl/crc.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

const uint32_t MOTD_FILE_ID      = 10;
const unsigned MOTD_HEADER_BYTES = 8;
const unsigned MOTD_MAX_BYTES    = 32768;      // of the expanded file
// A stream never needs to be larger than its file stored plain.
const unsigned MOTD_MAX_RECEIVED = MOTD_HEADER_BYTES + MOTD_MAX_BYTES;

} // namespace

struct NetCliMotdBuffer {
    TArray<uint8_t> bytes;
    bool            oversized;     // chunks are ignored up to the empty one
};

static HFile    s_file;            // open from start until the first hello
static uint32_t s_checksum;
static bool     s_ended;         // a file has ended this run: file 10 is what this run keeps

void NetCliMotdOpen () {
    ASSERT(!s_file);
    if (FileHasDefaultArchive())
        s_file = FileOpenStream(nullptr, MOTD_FILE_ID, 0, FILE_OPEN_READ, nullptr);
    g_netCliAccount.motdState = -1;
}

void NetCliMotdClose () {
    if (s_file)
        FileClose(s_file);
    s_file = nullptr;
}

uint32_t NetCliMotdChecksum () {
    if (s_file) {
        unsigned bytes = 0;
        const void * data = FileLock(s_file, &bytes);
        s_checksum = CrcCompute(0, data, bytes);
        FileUnlock(s_file, data);
        NetCliMotdClose();
    }
    return s_checksum;
}

void NetCliMotdFree (NetCliMotdBuffer * buffer) {
    delete buffer;
}

// The received file: checked, expanded and stored; anything wrong leaves file 10 as it was.
static void Finish (const NetCliMotdBuffer & buffer) {
    if (buffer.oversized || buffer.bytes.Count() < MOTD_HEADER_BYTES)
        return;
    const uint8_t * data = buffer.bytes.Ptr();
    const uint32_t outputBytes = MemGetLe32(data);
    const uint32_t crc = MemGetLe32(data + 4);
    if (outputBytes > MOTD_MAX_BYTES) {
        LogMsg(2, "Message of the day of %u bytes dropped", outputBytes);
        return;
    }
    TArray<uint8_t> output;
    output.SetCount(outputBytes);
    if (!CmpDecompress(output.Ptr(), outputBytes, data + MOTD_HEADER_BYTES, buffer.bytes.Count() - MOTD_HEADER_BYTES,
            nullptr, 0))
        return;
    if (CrcCompute(0, output.Ptr(), outputBytes) != crc) {
        LogMsg(2, "Message of the day fails its checksum");
        return;
    }
    if (!FileHasDefaultArchive())
        return;
    // The checksum tells the server which file the client holds: it names the new file
    // only once that is stored. A write that failed may have left anything behind, so
    // the client then claims no file and the next hello gets a new one.
    if (outputBytes) {
        unsigned error = 0;
        HFile file = FileOpenStream(nullptr, MOTD_FILE_ID, 0, FILE_OPEN_WRITE, &error);
        if (!file) {
            LogMsg(2, "Message of the day not stored (error %u)", error);
            return;
        }
        const bool written = FileWrite(file, output.Ptr(), outputBytes) && FileWaitWrites(file);
        FileClose(file);
        if (!written) {
            LogMsg(2, "Message of the day not stored: the write failed");
            s_checksum = 0;
            return;
        }
    }
    else if (!FileDelete(nullptr, MOTD_FILE_ID) && FileExists(nullptr, MOTD_FILE_ID, 0)) {
        LogMsg(2, "Message of the day not deleted");
        return;
    }
    s_checksum = crc;
}

void NetCliMotdChunk (NetCliMotdBuffer ** slot, const uint8_t data[], unsigned bytes) {
    if (!*slot)
        *slot = new NetCliMotdBuffer{ TArray<uint8_t>(), false };
    NetCliMotdBuffer * buffer = *slot;
    if (bytes) {
        if (buffer->oversized)
            return;
        if (buffer->bytes.Count() + bytes > MOTD_MAX_RECEIVED) {
            LogMsg(2, "Message of the day larger than %u bytes dropped", MOTD_MAX_RECEIVED);
            buffer->oversized = true;
            buffer->bytes.Clear();
            return;
        }
        buffer->bytes.AddRange(data, bytes);
        return;
    }
    Finish(*buffer);
    NetCliMotdFree(buffer);
    *slot = nullptr;
    g_netCliAccount.motdState = 0;
    s_ended = true;
    NetCliPostResult(NET_RESULT_MOTD, nullptr, 0);
}

int NetCliRecvMotdChunk (const void * msg, void * userArg) {
    const AuthMotdChunkMsg * chunk = (const AuthMotdChunkMsg *)msg;
    NetCliMotdChunk(NetCliAuthMotdBuffer((NetCliAuthConn *)userArg), chunk->data, chunk->bytes);
    return 1;
}

int NetCliGetNotReady () {
    return !s_ended;
}
