// The guild client's least form (see guildcli.h).
#include "vd/guild/guildcli.h"
#include "base/rtl/err.h"

namespace {

unsigned       s_resets;
GuildCliStatus s_status;

} // namespace

void GuildCliReset () {
    ++s_resets;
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
