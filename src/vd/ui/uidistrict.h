// District population counts: how many players are in each language's districts of a
// map, asked of the login server and kept for a while, for the district chooser. They
// hang on the UI context: created and destroyed with it, emptied when the account
// changes, purged when a map is left. A reply is broadcast as UI_MSG_DISTRICT_COUNTS.
//
// A request is sent once per (map, kind) while one is pending and younger than
// DISTRICT_COUNTS_RESEND_MS, or while its answer is younger than
// DISTRICT_COUNTS_FRESH_MS. A failed reply ends the pending request and is broadcast
// with the counts held before, so the chooser can ask again.
//
// Threads: the game thread.
#pragma once
#include <cstdint>

const uint32_t UI_MSG_DISTRICT_COUNTS     = 0x1000016E;   // {u32 map, u32 kind}
const unsigned DISTRICT_COUNTS_LANGUAGES  = 11;
const unsigned DISTRICT_COUNTS_STALE_MS   = 30999;        // older answers: status 2
const unsigned DISTRICT_COUNTS_FRESH_MS   = 31000;        // younger answers are not asked again
const unsigned DISTRICT_COUNTS_RESEND_MS  = 31000;        // a request pending this long is sent again
const unsigned DISTRICT_COUNTS_PURGE_MS   = 300999;       // older answers go when a map is left

struct DistrictCountsMsg {
    uint32_t map;
    uint32_t kind;
};

void     DistrictCountsCreate ();
void     DistrictCountsDestroy ();
void     DistrictCountsReset ();          // the account changed: every record goes
void     DistrictCountsPurge ();          // a map was left: old and unanswered records go
void     DistrictCountsRequest (uint32_t map, uint32_t kind);
// 0 no record, 1 pending or answered recently, 2 answered more than 30999 ms ago.
unsigned DistrictCountsGetStatus (uint32_t map, uint32_t kind);
// The count of a language (below 11) of a record that exists (both asserted).
uint32_t DistrictCountsGet (uint32_t map, uint32_t kind, unsigned language);
