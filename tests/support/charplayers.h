// What the character client knows of players and the account, for tests of the
// interfaces that ask for it, filled as the game server's messages fill it, in the
// calling thread's character context.
#pragma once
#include <cstdint>
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "vd/char/charlocal.h"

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
