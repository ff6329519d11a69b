// The agents' server connection.
#include "engine/agent/agent.h"

// Last connection passed to AgentSetConnection, null before that; one pointer for the process, not
// one per context.
static MsgConn * s_conn;

void AgentSetConnection (MsgConn * conn) {
    s_conn = conn;
}

MsgConn * AgentGetConnection () {
    return s_conn;
}

void AgentClearAll (bool afterUpdate) {
    (void)afterUpdate;
}

void AgentSetWorldRect (const float rect[4]) {
    (void)rect;
}
