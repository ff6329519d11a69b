// Character creation's messages of the mission client (see missioncli.h): 145 and 144
// out, 397, 399 and 400 in, on game channel 0.
#include <cstring>
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "net/msg/msg.h"
#include "vd/mission/missioncli.h"
#include "vd/mission/missionlocal.h"
#include "vd/net/cli/netcli.h"

namespace {

const uint32_t MSG_CREATE      = 145;
// Sent as a bare id with no data, in answer to the server opening character creation.
const uint32_t MSG_READY       = 144;
// Broadcast when the server opened character creation (no data).
const uint32_t UI_MSG_CHAR_CREATE_OPEN = 0x10000093;

// The records as the message layer lays them out.
struct CreateMsg {
    uint32_t id;
    wchar_t  name[MISSION_CREATE_NAME_CHARS];
    uint8_t  words[8];
};
struct CreatedMsg {
    uint32_t id;
    uint8_t  block[16];
    wchar_t  name[MISSION_CREATE_NAME_CHARS];
    uint32_t value;
    // Says how much of the fixed-size bytes array below is filled; it is handed on as
    // summaryBytes.
    uint32_t count;
    uint8_t  bytes[MISSION_CREATED_BYTES_MAX];
};
struct RefusedMsg {
    uint32_t id;
    uint32_t code;
};

} // namespace

int MissionCliRecvCharCreated (const void * msg, void *) {
    const CreatedMsg * created = (const CreatedMsg *)msg;
    UiMsgCharCreated data;
    memcpy(data.block, created->block, sizeof(data.block));
    // Only the block is copied. The name and the summary stay pointers into the received message,
    // so a listener that wants them later must take its own copy.
    data.name         = created->name;
    data.value        = created->value;
    data.summaryBytes = created->count;
    data.summary      = created->bytes;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATED, &data, nullptr);
    return 1;
}

int MissionCliRecvCharCreateOpen (const void *, void *) {
    const uint32_t id = MSG_READY;
    MissionCliSend(sizeof(id), &id);
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_OPEN, nullptr, nullptr);
    return 1;
}

int MissionCliRecvCharRefused (const void * msg, void *) {
    // Listeners receive the address of this local, which is gone once the handler returns.
    uint32_t code = ((const RefusedMsg *)msg)->code;
    FrameBroadcastMsg(UI_MSG_CHAR_NAME_REFUSED, &code, nullptr);
    return 1;
}

void MissionCliCreateCharacter (const wchar_t name[], const uint32_t words[2]) {
    ASSERT(name && words);
    MsgConn * conn = NetCliGetGameConn();
    if (!conn) {
        LogMsg(2, "Character creation request without a game server: dropped");
        return;
    }
    CreateMsg msg;
    // The whole record goes out whatever the name's length, so the characters after a short name
    // must be zero and not leftover stack bytes.
    MemZero(&msg, sizeof(msg));
    msg.id = MSG_CREATE;
    StrCopy(msg.name, name, ARRSIZE(msg.name));
    // The size comes from the destination: 8 bytes, which is exactly the caller's two 32-bit
    // words.
    memcpy(msg.words, words, sizeof(msg.words));
    MsgConnSend(conn, sizeof(msg), &msg);
}
