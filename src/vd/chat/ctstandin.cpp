// Least forms of the other clients' queries (see ctstandin.h).
#include "vd/chat/ctstandin.h"
#include "base/rtl/err.h"

const wchar_t * GuildCliGetOwnMemberName () {
    return nullptr;
}

bool GuildCliNextMember (uint32_t, unsigned *, const wchar_t **, uint32_t *) {
    return false;
}

void ChatStandInReset () {
    TradeCliSetPartnerName(nullptr);
}
