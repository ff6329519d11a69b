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
    s_standIn.acctName.name[0] = 0;
}

const CharCliAcctNameData * CharCliGetAcctNameData () {
    return s_standIn.acctName.name[0] ? &s_standIn.acctName : nullptr;
}

const wchar_t * CharCliPlayerGetCharName (uint32_t) {
    return nullptr;
}

uint32_t CharCliAppearanceDecode (unsigned field, uint32_t appearance) {
    // {shift, width} of each field.
    static const uint8_t s_fields[][2] = { { 15, 5 }, { 10, 5 }, { 24, 6 }, { 20, 4 }, { 30, 2 }, { 1, 4 }, { 0, 1 },
                                           { 5, 5 } };
    ASSERT(field < ARRSIZE(s_fields));
    return appearance >> s_fields[field][0] & ((1u << s_fields[field][1]) - 1);
}
