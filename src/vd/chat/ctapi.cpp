// The chat's start and stop with the game interface, and name copying (see chat.h).
#include "vd/chat/ctlocal.h"
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "vd/net/cli/netcli.h"

namespace {

bool IsBlank (wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

// Friends coming and going change the completion names.
void OnEditNotify (const EventHandlerHdr & hdr, const void * data) {
    if (!data || hdr.bytes < sizeof(EventNetHdr))
        return;
    EventNetHdr net;
    MemCopy(&net, data, sizeof(net));
    if (!net.key && (net.code == NET_RESULT_FRIEND || net.code == NET_RESULT_FRIEND_INFO))
        ChatEditRebuildNames();
}

} // namespace

void ChatStart () {
    ChatLogCreate();
    ChatEditClear();
    ChatEditRebuildNames();
    EventRegisterHandler(EVENT_NET, OnEditNotify, 0);
    ChatEditFragmentsReset();
}

void ChatStop () {
    ChatLogDestroy();
    ChatEditClear();
    ChatEditRebuildNames();
    EventUnregisterHandler(EVENT_NET, OnEditNotify);
}

// Word by word: each word goes with the blanks before it, until the end, a '(' or '['
// tag, or a full destination.
void ChatCopyName (wchar_t dst[], const wchar_t src[], unsigned chars) {
    ASSERT(dst && src && chars);
    unsigned length = 0;
    const wchar_t * from = src;
    while (length + 1 < chars) {
        const wchar_t * word = from;
        while (IsBlank(*word))
            ++word;
        if (!*word || *word == L'(' || *word == L'[')
            break;
        const wchar_t * end = word;
        while (*end && !IsBlank(*end))
            ++end;
        while (from < end && length + 1 < chars)
            dst[length++] = *from++;
        from = end;
    }
    dst[length] = 0;
}
