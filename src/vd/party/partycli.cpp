// The party client's travel requests, least form (see partycli.h).
#include "vd/party/partycli.h"
#include <cstring>
#include "base/rtl/err.h"

namespace {

// Keeps the latest travel request in one shared record. Each request function stores its own
// arguments, then Note counts the request and sets its message number and flag. Arguments of
// earlier requests stay until overwritten or reset, so lastMsg tells which fields belong to the
// latest one.
PartyCliStandIn s_standIn;

void Note (uint32_t msg, uint32_t flag) {
    ++s_standIn.sent;
    s_standIn.lastMsg = msg;
    s_standIn.flag = flag;
}

} // namespace

void PartyCliSendTravelGuildHall (const uint32_t key[4], uint32_t flag) {
    ASSERT(key);
    memcpy(s_standIn.key, key, sizeof(s_standIn.key));
    Note(PARTY_MSG_TRAVEL_GUILD_HALL, flag);
}

void PartyCliSendTravelMap (uint32_t map, int32_t territory, uint32_t district, uint8_t language, uint32_t flag) {
    s_standIn.map = map;
    s_standIn.territory = territory;
    s_standIn.district = district;
    s_standIn.language = language;
    Note(PARTY_MSG_TRAVEL_MAP, flag);
}

void PartyCliSendTravelOutpost (uint32_t flag) {
    Note(PARTY_MSG_TRAVEL_OUTPOST, flag);
}

// Hands out the live record, so a held reference sees later requests and the reset.
PartyCliStandIn & PartyCliGetStandIn () {
    return s_standIn;
}

void PartyCliStandInReset () {
    s_standIn = PartyCliStandIn {};
}
