// What the character client knows of players and the account, for tests of the
// interfaces that ask for it, filled as the game server's messages fill it, in the
// calling thread's character context.
#pragma once
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "vd/char/charlocal.h"
#include "vd/friend/friendcli.h"
#include "vd/net/cli/netcli.h"

// A player row, by the handler of the server's player data (message 89).
inline void CharTestSetPlayer (uint32_t player, const wchar_t name[], uint32_t agent = 0) {
    CharCliPlayerSetData(player, agent, 0, 0, 0, 0, name);
}

// The account name data as the server's message 49 creates it (replacing the name when
// it is there).
inline void CharTestSetAcctName (const wchar_t name[]) {
    CharCliContext * context = CharCliGetContext();
    if (!context->acctNameData)
        context->acctNameData = (CharCliAcctNameData *)MEMALLOC(sizeof(CharCliAcctNameData), MEM_ZERO);
    StrCopy(context->acctNameData->name, name, CHAR_ACCT_NAME_CHARS);
}

inline void CharTestClearAcctName () {
    CharCliContext * context = CharCliGetContext();
    MemFree(context->acctNameData);
    context->acctNameData = nullptr;
}

// The login server's answer that puts a character on the friend list's ignore category,
// handed to the friend list as its event 35 would.
inline void CharTestIgnore (const wchar_t name[]) {
    NetCliFriend result = {};
    result.category = FRIEND_CATEGORY_IGNORED;
    memset(result.friendId, 9, sizeof(result.friendId));
    wcsncpy(result.name, name, NET_NAME_CHARS);
    wcsncpy(result.character, name, NET_NAME_CHARS);
    std::vector<uint8_t> data(sizeof(EventNetHdr) + sizeof(result));
    const EventNetHdr net = { NET_RESULT_FRIEND, 0, sizeof(result) };
    memcpy(data.data(), &net, sizeof(net));
    memcpy(data.data() + sizeof(net), &result, sizeof(result));
    const EventHandlerHdr hdr = { 0, EVENT_NET, (unsigned)data.size(), nullptr, nullptr };
    FriendOnNotify(hdr, data.data());
}
