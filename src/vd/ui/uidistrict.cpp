// District population counts (see uidistrict.h).
#include "vd/ui/uidistrict.h"
#include <cstring>
#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "vd/mission/missioncli.h"
#include "vd/net/cli/netcli.h"
#include "vd/ui/uilocal.h"

namespace DistrictCounts {

// One record per map and kind. The flags are independent: while a repeated request is pending,
// answered stays 1 and the older counts can still be read.
struct QueryRecord {
    uint32_t mapId;
    uint32_t kind;
    uint32_t districtCounts[DISTRICT_COUNTS_LANGUAGES];
    uint32_t answered;
    uint32_t pending;
    uint32_t answerTime;        // TimeGetMs of the reply, -1 before the first
    uint32_t requestTime;       // TimeGetMs of the request
};

struct Context {
    TArray<QueryRecord> records;
};

// Null except between DistrictCountsCreate and DistrictCountsDestroy.
Context * s_context;

QueryRecord * Find (uint32_t map, uint32_t kind) {
    ASSERT(s_context);
    for (unsigned i = 0; i < s_context->records.Count(); ++i) {
        QueryRecord & record = s_context->records[i];
        if (record.mapId == map && record.kind == kind)
            return &record;
    }
    return nullptr;
}

// Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
unsigned Age (uint32_t then) {
    return TimeGetMs() - then;
}

// The event 35 record of a district-count reply: {code, key, bytes} and the result.
const unsigned REPLY_HEADER_WORDS = 3;

void OnNetEvent (const EventHandlerHdr & hdr, const void * data) {
    uint32_t header[REPLY_HEADER_WORDS];
    if (!data || hdr.bytes < sizeof(header))
        return;
    memcpy(header, data, sizeof(header));
    if (header[0] != NET_RESULT_DISTRICT_COUNTS)
        return;
    NetCliDistrictCounts reply;
    // Both the length stated in the header and the size of the event itself must cover the reply
    // before it is copied.
    if (header[2] < sizeof(reply) || hdr.bytes < sizeof(header) + sizeof(reply)) {
        LogMsg(2, "District counts reply of %u bytes dropped", header[2]);
        return;
    }
    memcpy(&reply, (const uint8_t *)data + sizeof(header), sizeof(reply));
    // The request values as sent: game type, map, kind.
    const uint32_t map = reply.values[1], kind = reply.values[2];
    // A reply whose record was purged or reset in the meantime finds nothing here and is dropped
    // without a broadcast.
    QueryRecord * record = Find(map, kind);
    if (!record)
        return;
    // Cleared before the error is looked at, so a failed reply also lets the next request through.
    record->pending = 0;
    if (reply.error)
        LogMsg(2, "District counts of map %u kind %u failed: error %u", map, kind, reply.error);
    else {
        memcpy(record->districtCounts, reply.counts, sizeof(record->districtCounts));
        record->answered = 1;
        record->answerTime = TimeGetMs();
    }
    DistrictCountsMsg msg = { map, kind };
    FrameBroadcastMsg(UI_MSG_DISTRICT_COUNTS, &msg, nullptr);
}

} // namespace DistrictCounts

using namespace DistrictCounts;

void DistrictCountsCreate () {
    ASSERT(!DistrictCounts::s_context);
    // The context must exist before the handler is registered, since OnNetEvent reaches Find,
    // which asserts it. DistrictCountsDestroy undoes the two in reverse.
    s_context = new Context;
    EventRegisterHandler(EVENT_NET, OnNetEvent, 0);
}

void DistrictCountsDestroy () {
    ASSERT(DistrictCounts::s_context);
    EventUnregisterHandler(EVENT_NET, OnNetEvent);
    delete s_context;
    s_context = nullptr;
}

void DistrictCountsReset () {
    ASSERT(DistrictCounts::s_context);
    s_context->records.Clear();
}

void DistrictCountsPurge () {
    ASSERT(DistrictCounts::s_context);
    TArray<QueryRecord> & records = s_context->records;
    // Runs from the last record to the first, so a removal does not disturb the indexes still to
    // be visited. With no records the loop body is not entered.
    for (unsigned i = records.Count(); i--;)
        if (!records[i].answered || Age(records[i].answerTime) > DISTRICT_COUNTS_PURGE_MS)
            records.RemoveAt(i);
}

void DistrictCountsRequest (uint32_t map, uint32_t kind) {
    QueryRecord * record = Find(map, kind);
    if (!record) {
        record = s_context->records.New();
        memset(record, 0, sizeof(*record));
        record->mapId = map;
        record->kind = kind;
        // No code tests for this value; answered decides whether answerTime counts.
        record->answerTime = (uint32_t)-1;
    }
    // A lost reply would keep the record pending for good: it is asked again in time.
    if (record->pending && Age(record->requestTime) < DISTRICT_COUNTS_RESEND_MS)
        return;
    // A request pending for too long skips this test and is sent again. An answer aged 30999 ms is
    // still fresh; at 31000 ms it may be asked again, the same moment DistrictCountsGetStatus
    // turns to 2.
    if (!record->pending && record->answered && Age(record->answerTime) < DISTRICT_COUNTS_FRESH_MS)
        return;
    const UiNetCalls & net = UiGetNetCalls();
    if (!net.isAuthSessionActive())
        net.login();
    // Maps outside the mission table are not looked up; GAME_TYPES, the count, goes out as their
    // game type.
    const uint32_t gameType = map < MISSIONS ? MissionCliGetGameTypeForMap(map) : GAME_TYPES;
    net.requestDistrictCounts(gameType, kind, map);
    record->pending = 1;
    record->requestTime = TimeGetMs();
}

unsigned DistrictCountsGetStatus (uint32_t map, uint32_t kind) {
    const QueryRecord * record = Find(map, kind);
    if (!record)
        return 0;
    // A record that was never answered gives 1, whatever its age.
    if (record->answered && Age(record->answerTime) > DISTRICT_COUNTS_STALE_MS)
        return 2;
    return 1;
}

uint32_t DistrictCountsGet (uint32_t map, uint32_t kind, unsigned language) {
    const QueryRecord * queryRecord = Find(map, kind);
    ASSERT(queryRecord);
    if (language >= ARRSIZE(queryRecord->districtCounts))
        ASSERTMSG("language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    // Reads 0 until the first good reply, as the record is zeroed when it is made.
    return queryRecord->districtCounts[language];
}
