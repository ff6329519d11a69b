// The communication client (see commcli.h).
#include "vd/comm/commcli.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "net/msg/msg.h"
#include "vd/char/charcli.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/uimsg.h"

namespace {

const unsigned COMM_CHANNEL_ID = 0;

// A ring of owned strings: a filled slot holds a StrDup copy that FreeSlot releases, null marks an
// empty slot, and next is the slot the following send overwrites.
struct History {
    wchar_t * slots[COMM_HISTORY_SLOTS];
    unsigned  next;
};
History s_history;

// The records of the two messages as the message layer lays them out.
struct SendTextMsg {
    uint32_t id;
    uint32_t target;
    wchar_t  text[COMM_TEXT_CHARS];
};
struct RelayMsg {
    uint32_t id;
    uint32_t slot;
};

// The slot number comes from the server, so it is checked before it indexes the history. A bad or
// empty slot is logged and dropped; the handler returns 1 either way.
int RecvRelay (const void * msg, void *) {
    const RelayMsg * relay = (const RelayMsg *)msg;
    if (relay->slot >= COMM_HISTORY_SLOTS || !s_history.slots[relay->slot]) {
        LogMsg(2, "Relay of comm history slot %u ignored: no text", relay->slot);
        return 1;
    }
    CommCliRelayText(relay->slot);
    return 1;
}

// The field words follow the order of SendTextMsg after its id, and the string length must stay
// equal to the size of its text array.
const uint32_t s_send106[] = { COMM_MSG_SEND_TEXT, MsgFieldWord(MSG_FIELD_DWORD, 0, 0),
    MsgFieldWord(MSG_FIELD_STRING, 1, COMM_TEXT_CHARS) };
const uint32_t s_recv265[] = { COMM_MSG_RELAY, MsgFieldWord(MSG_FIELD_INT, 0, 4) };

const MsgDef s_sendDefs[] = { { s_send106, ARRSIZE(s_send106), nullptr } };
const MsgDef s_recvDefs[] = { { s_recv265, ARRSIZE(s_recv265), RecvRelay } };

// Static initialisation: registering is the one call of the message layer that is safe
// this early.
struct Registration {
    Registration () { CommCliRegister(); }
} s_registration;

void FreeSlot (unsigned slot) {
    MemFree(s_history.slots[slot]);
    // Null is what the relay checks take as empty; without it they would read the freed string.
    s_history.slots[slot] = nullptr;
}

const wchar_t * DisplayName (unsigned player) {
    return CharCliPlayerGetDisplayName(player);
}

} // namespace

void CommCliRegister () {
    unsigned maxBytes;
    MsgChannel * channel = MsgChannelAcquire(COMM_CHANNEL_ID, nullptr, &maxBytes);
    // The relay handler's presence stands for the whole table, so a repeated call does not
    // register it twice.
    const bool registered = channel && MsgChannelGetRecvDef(channel, COMM_MSG_RELAY);
    if (channel)
        MsgChannelRelease(channel);
    if (!registered)
        MsgChannelRegister(COMM_CHANNEL_ID, nullptr, s_sendDefs, ARRSIZE(s_sendDefs), s_recvDefs, ARRSIZE(s_recvDefs));
}

void CommCliSendText (const wchar_t codedText[], uint32_t targetAgent) {
    ASSERT(codedText);
    const unsigned slot = s_history.next;
    FreeSlot(slot);
    // Copied at full length and before the connection check, so a text that is cut or not sent
    // below is still whole in the history.
    s_history.slots[slot] = StrDup(codedText);
    // Slot 15 is followed by (15 + 1) % 16 = 0, so the seventeenth text replaces the first.
    s_history.next = (slot + 1) % COMM_HISTORY_SLOTS;
    MsgConn * conn = NetCliGetGameConn();
    if (!conn)
        return;
    SendTextMsg msg;
    // The record is sent at its full size whatever the text's length, so the bytes after a short
    // text must not be stack leftovers.
    MemZero(&msg, sizeof(msg));
    msg.id = COMM_MSG_SEND_TEXT;
    msg.target = targetAgent;
    StrCopy(msg.text, codedText, COMM_TEXT_CHARS);
    MsgConnSend(conn, sizeof(msg), &msg);
}

void CommCliRelayText (uint32_t slot) {
    if (slot >= COMM_HISTORY_SLOTS || !s_history.slots[slot])
        return;
    NetCliSendCommText(s_history.slots[slot]);   // dropped while the command connection is down
}

void CommCliResetHistory () {
    CommCliFreeHistory();
    s_history.next = 0;
}

void CommCliFreeHistory () {
    for (unsigned slot = 0; slot < COMM_HISTORY_SLOTS; ++slot)
        FreeSlot(slot);
}

const wchar_t * CommCliGetHistory (unsigned slot) {
    ASSERT(slot < COMM_HISTORY_SLOTS);
    return s_history.slots[slot];
}

void CommCliPostText (uint32_t channel, const wchar_t codedText[]) {
    ASSERT(TextValidateCoded(codedText));
    UiMsgChatPost post = { channel, TextFilterParams(codedText, TEXT_PARAM_PLAYER_FIRST, TEXT_PARAM_LAST, DisplayName) };
    FrameBroadcastMsg(UI_MSG_CHAT_POST, &post, nullptr);
}

uint32_t CommCliErrorText (uint32_t error) {
    static const struct { uint32_t error, text; } s_texts[] = {
        { 2, 1646 }, { 118, 1646 }, { 23, 501 }, { 28, 715 }, { 31, 1275 }, { 36, 499 }, { 37, 500 },
        { 44, 1268 }, { 52, 1922 }, { 53, 1920 }, { 54, 1921 }, { 55, 1918 }, { 65, 1924 }, { 91, 502 },
        { 117, 1919 }, { 123, 1294 }, { 231, 83574 },
    };
    // Errors may share a text: 2 and 118 both give 1646. An error not in the table falls through
    // to 0.
    for (const auto & row : s_texts) {
        if (row.error == error)
            return row.text;
    }
    return 0;
}

void CommCliFreeCachedTexts () {
}
