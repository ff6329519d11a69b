// The guild client. Least form: its reset after a login, and the player's guild status
// as tests set it (none by default).
#pragma once
#include <cstdint>

void     GuildCliReset ();
unsigned GuildCliGetResetCount ();

// The player's guild: its status (40 and above: a member of standing), its counter
// (0: none), its flag 4, and the player's 16-byte guild record.
struct GuildCliStatus {
    uint32_t status;
    uint32_t counter;
    bool     flag4;
    uint32_t record[4];
};
void GuildCliGetStatus (GuildCliStatus * out);
void GuildCliStandInSetStatus (const GuildCliStatus & status);
