// Least forms of the other clients' queries (see ctstandin.h).
#include "vd/chat/ctstandin.h"
#include <cwchar>
#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"

namespace {

ChatStandIn s_standIn;

} // namespace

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
    s_standIn.tradePartner[0] = 0;
}
