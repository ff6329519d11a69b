// The character client's queries over its context, with the tests' record of preference
// sends (charcli.h).
#include "vd/char/charcli.h"
#include "base/rtl/err.h"
#include "engine/frame/frame.h"
#include "vd/char/chardata.h"
#include "vd/char/charlocal.h"

static CharCliStandIn     s_standIn;
static CharCliUiTraceProc s_uiTrace;

void CharCliSetUiTrace (CharCliUiTraceProc proc) {
    s_uiTrace = proc;
}

void CharCliPost (uint32_t msgId, void * data) {
    if (s_uiTrace)
        s_uiTrace(msgId, data);
    FrameBroadcastMsg(msgId, data, nullptr);
}

CharCliStandIn & CharCliGetStandIn () {
    return s_standIn;
}

void CharCliStandInReset () {
    s_standIn.prefSends = 0;
    s_standIn.lastPrefs.Clear();
}

// {shift, width} of each appearance field.
// The appearance word's fields are the character data's slots.
uint32_t CharCliAppearanceDecode (unsigned field, uint32_t appearance) {
    return CharDataAppearanceDecode(field, appearance);
}

uint32_t CharCliAppearanceEncode (unsigned field, uint32_t value) {
    return CharDataAppearanceEncode(field, value);
}
