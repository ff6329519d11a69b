// The trade client's least form (see tradecli.h).
#include "vd/trade/tradecli.h"

void TradeCliReset () {
}
