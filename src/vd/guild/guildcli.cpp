// The guild client's least form (see guildcli.h).
#include "vd/guild/guildcli.h"
#include "base/rtl/err.h"

namespace {

unsigned       s_resets;
GuildCliStatus s_status;

} // namespace

void GuildCliReset () {
    ++s_resets;
    // Value-initialisation zeroes each field, so the next status query reports counter 0, no
    // guild.
    s_status = GuildCliStatus {};
}

unsigned GuildCliGetResetCount () {
    return s_resets;
}

void GuildCliGetStatus (GuildCliStatus * out) {
    ASSERT(out);
    *out = s_status;
}

void GuildCliStandInSetStatus (const GuildCliStatus & status) {
    s_status = status;
}

namespace {

bool      s_hasCape;
GuildCape s_cape;

} // namespace

bool GuildCliGetCape (uint32_t guildId, GuildCape * out) {
    ASSERT(out);
    // Id 0 alone can succeed: id 5 gives false even while a cape is set, and out is left
    // unwritten.
    if (guildId || !s_hasCape)
        return false;
    *out = s_cape;
    return true;
}

void GuildCliStandInSetCape (const GuildCape * cape) {
    // Null clears just the flag; the old words stay in s_cape, unreachable through
    // GuildCliGetCape.
    s_hasCape = cape != nullptr;
    if (cape)
        s_cape = *cape;
}

// Least forms: the client holds no guild records yet.
uint32_t GuildCliGetHighMark () {
    return 0;
}

void GuildCliClearPlayerGuild () {
}

void GuildCliResetGuilds () {
}
