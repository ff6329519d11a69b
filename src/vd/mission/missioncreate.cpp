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
#include "vd/net/cli/netcli.h"

namespace {

const uint32_t MSG_CREATE      = 145;
const uint32_t MSG_READY       = 144;
const uint32_t MSG_CREATED     = 397;
const uint32_t MSG_CREATE_OPEN = 399;
const uint32_t MSG_REFUSED     = 400;
// Broadcast when the server opened character creation (no data).
const uint32_t UI_MSG_CHAR_CREATE_OPEN = 0x10000093;

#define FIELD(type, index, count) MsgFieldWord(MSG_FIELD_##type, index, count)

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
    uint32_t count;
    uint8_t  bytes[MISSION_CREATED_BYTES_MAX];
};
struct RefusedMsg {
    uint32_t id;
    uint32_t code;
};

const uint32_t s_send145[] = { MSG_CREATE, FIELD(STRING, 1, MISSION_CREATE_NAME_CHARS), FIELD(BLOB, 0, 8) };
const uint32_t s_send144[] = { MSG_READY };
const uint32_t s_recv397[] = { MSG_CREATED, FIELD(BLOB, 0, 16), FIELD(STRING, 1, MISSION_CREATE_NAME_CHARS),
    FIELD(INT, 0, 2), FIELD(ARRAY_COUNT, 0, MISSION_CREATED_BYTES_MAX), FIELD(VAR_BLOB, 0, MISSION_CREATED_BYTES_MAX) };
const uint32_t s_recv399[] = { MSG_CREATE_OPEN };
const uint32_t s_recv400[] = { MSG_REFUSED, FIELD(INT, 0, 4) };
#undef FIELD

int RecvCreated (const void * msg, void *) {
    const CreatedMsg * created = (const CreatedMsg *)msg;
    UiMsgCharCreated data;
    memcpy(data.block, created->block, sizeof(data.block));
    data.name         = created->name;
    data.value        = created->value;
    data.summaryBytes = created->count;
    data.summary      = created->bytes;
    FrameBroadcastMsg(UI_MSG_CHAR_CREATED, &data, nullptr);
    return 1;
}

int RecvOpen (const void *, void *) {
    if (MsgConn * conn = NetCliGetGameConn()) {
        const uint32_t id = MSG_READY;
        MsgConnSend(conn, sizeof(id), &id);
    }
    FrameBroadcastMsg(UI_MSG_CHAR_CREATE_OPEN, nullptr, nullptr);
    return 1;
}

int RecvRefused (const void * msg, void *) {
    uint32_t code = ((const RefusedMsg *)msg)->code;
    FrameBroadcastMsg(UI_MSG_CHAR_NAME_REFUSED, &code, nullptr);
    return 1;
}

const MsgDef s_sendDefs[] = {
    { s_send144, ARRSIZE(s_send144), nullptr },
    { s_send145, ARRSIZE(s_send145), nullptr },
};
const MsgDef s_recvDefs[] = {
    { s_recv397, ARRSIZE(s_recv397), RecvCreated },
    { s_recv399, ARRSIZE(s_recv399), RecvOpen },
    { s_recv400, ARRSIZE(s_recv400), RecvRefused },
};

void Register () {
    NetCliGameRegisterRows(s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

// Static initialisation: registering is the one call of the message layer that is safe
// this early.
const NetCliGameRegistration s_registration(Register);

} // namespace

void MissionCliCreateCharacter (const wchar_t name[], const uint32_t words[2]) {
    ASSERT(name && words);
    MsgConn * conn = NetCliGetGameConn();
    if (!conn) {
        LogMsg(2, "Character creation request without a game server: dropped");
        return;
    }
    CreateMsg msg;
    MemZero(&msg, sizeof(msg));
    msg.id = MSG_CREATE;
    StrCopy(msg.name, name, ARRSIZE(msg.name));
    memcpy(msg.words, words, sizeof(msg.words));
    MsgConnSend(conn, sizeof(msg), &msg);
}
