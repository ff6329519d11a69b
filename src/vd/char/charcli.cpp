// The character client's least form (see charcli.h).
#include "vd/char/charcli.h"
#include "base/rtl/err.h"

static CharCliStandIn s_standIn;

void CharCliSendCharPrefs (unsigned bytes, const void * data) {
    ASSERT(data || !bytes);
    s_standIn.lastPrefs.Assign((const uint8_t *)data, bytes);
    ++s_standIn.prefSends;
}

CharCliStandIn & CharCliGetStandIn () {
    return s_standIn;
}

void CharCliStandInReset () {
    s_standIn.prefSends = 0;
    s_standIn.lastPrefs.Clear();
}
