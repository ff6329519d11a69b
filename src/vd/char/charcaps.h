// The most rows the character client keeps in a table indexed by a server id. The tables
// grow on demand to the id named; an id at or past its cap is the server's fault and the
// message naming it is logged and dropped, so a server cannot size a table. Agent ids are
// capped by the agent layer's own bound (AGENT_MAX_ID).
#pragma once

const unsigned CHAR_PLAYER_ID_LIMIT      = 0x1000;     // player ids 1..limit - 1
const unsigned CHAR_MONSTER_CLASS_LIMIT  = 0x2000;     // monster class indexes 0..limit - 1
