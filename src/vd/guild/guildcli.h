// The guild client. Least form: only its reset after a login.
#pragma once

void     GuildCliReset ();
unsigned GuildCliGetResetCount ();
