// Least forms of the other clients' queries (see ctstandin.h).
#include "vd/chat/ctstandin.h"
#include <cwchar>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"

namespace {

const uint32_t TEXT_NAME = 8;     // the coded form of a name
ChatStandIn s_standIn;

const ChatStandInPlayer * FindPlayer (unsigned player) {
    for (unsigned i = 0; i < s_standIn.players.Count(); ++i) {
        if (s_standIn.players[i].id == player)
            return &s_standIn.players[i];
    }
    return nullptr;
}

} // namespace

const wchar_t * CharCliPlayerGetDisplayName (unsigned player) {
    const ChatStandInPlayer * found = FindPlayer(player);
    return found ? TextEncode(TEXT_NAME, TEXT_PARAM_STR_FIRST, found->name, 0) : nullptr;
}

const wchar_t * CharCliPlayerGetName (unsigned player) {
    const ChatStandInPlayer * found = FindPlayer(player);
    return found ? found->name : nullptr;
}

uint32_t CharCliPlayerFindByName (const wchar_t name[]) {
    ASSERT(name);
    for (unsigned i = 0; i < s_standIn.players.Count(); ++i) {
        if (!wcscmp(s_standIn.players[i].name, name))
            return s_standIn.players[i].id;
    }
    return 0;
}

bool PartyCliPartyGetPlayer (uint32_t, unsigned, uint32_t *, uint32_t *) {
    return false;
}

bool PartyCliPartyFindPlayer (uint32_t, uint32_t) {
    return false;
}

const wchar_t * GuildCliGetOwnMemberName () {
    return nullptr;
}

bool GuildCliNextMember (uint32_t, unsigned *, const wchar_t **, uint32_t *) {
    return false;
}

bool TradeCliIsPartner (const wchar_t name[]) {
    return name && s_standIn.tradePartner[0] && !wcscmp(name, s_standIn.tradePartner);
}

ChatStandIn & ChatGetStandIn () {
    return s_standIn;
}

void ChatStandInReset () {
    s_standIn.players.Clear();
    s_standIn.tradePartner[0] = 0;
}
