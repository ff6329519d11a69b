// The ideograph-set table shared by the name rules and the chat-text check.
#include "net/gamelib/gamelib.h"
#include "base/rtl/err.h"

namespace {

const unsigned IDEOGRAPH_FIRST = 0x4E00;
const unsigned IDEOGRAPH_LAST  = 0x9FA5;

#include "net/gamelib/gmideograph.inc"
static_assert(ARRSIZE(s_ideographSets) == IDEOGRAPH_LAST - IDEOGRAPH_FIRST + 1, "s_ideographSets out of step with its range");

} // namespace

unsigned IdeographGetSets (wchar_t ch) {
    const unsigned index = (unsigned)ch - IDEOGRAPH_FIRST;
    return index < ARRSIZE(s_ideographSets) ? s_ideographSets[index] : 0;
}
