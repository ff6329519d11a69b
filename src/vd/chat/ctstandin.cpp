// Least forms of the other clients' queries (see ctstandin.h).
#include "vd/chat/ctstandin.h"
#include "base/rtl/err.h"

bool PartyCliPartyGetPlayer (uint32_t, unsigned, uint32_t *, uint32_t *) {
    return false;
}

bool PartyCliPartyFindPlayer (uint32_t, uint32_t) {
    return false;
}

void ChatStandInReset () {
    TradeCliSetPartnerName(nullptr);
}
