// The guild client's least form (see guildcli.h).
#include "vd/guild/guildcli.h"

static unsigned s_resets;

void GuildCliReset () {
    ++s_resets;
}

unsigned GuildCliGetResetCount () {
    return s_resets;
}
