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

// A guild's cape design as the guild client keeps it: emblem and colours, 28 bytes.
struct GuildCape {
    uint32_t words[7];
};
static_assert(sizeof(GuildCape) == 28, "a cape record is 28 bytes");
// Broadcast (no data) when the guild data change.
const uint32_t UI_MSG_GUILD_CHANGED = 0x100000DE;
// The cape of a guild (0: the player's) when its status is 20 or more; false otherwise.
bool GuildCliGetCape (uint32_t guildId, GuildCape * out);
// Least form: the player's guild cape (null: none).
void GuildCliStandInSetCape (const GuildCape * cape);

// Travel's calls (least forms until the guild client's records come): the value a game
// connection carries for the guild data the client holds (0: none), the player's guild
// forgotten when a game connection is made, and every guild forgotten when it ends.
uint32_t GuildCliGetHighMark ();
void     GuildCliClearPlayerGuild ();
void     GuildCliResetGuilds ();
