// The chat's reset of what it asks of other clients (see ctstandin.h).
#include "vd/chat/ctstandin.h"
#include "base/rtl/err.h"

void ChatStandInReset () {
    TradeCliSetPartnerName(nullptr);
}
