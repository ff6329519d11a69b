// District population counts: how many players are in each language's districts of a
// map, asked of the login server and kept for a while. They hang on the UI context.
//
// Least form: nothing is asked yet and every count is 0; the records and their purge
// come with the district chooser.
#pragma once
#include <cstdint>

void     DistrictCountsCreate ();
void     DistrictCountsDestroy ();
void     DistrictCountsReset ();          // the account changed
void     DistrictCountsPurge ();          // a map was left
void     DistrictCountsRequest (uint32_t map, uint32_t kind);
// 0 no record, 1 pending or fresh, 2 older than 30999 ms.
unsigned DistrictCountsGetStatus (uint32_t map, uint32_t kind);
uint32_t DistrictCountsGet (uint32_t map, uint32_t kind, unsigned language);
