// The agents' server connection.
#include "engine/agent/agent.h"

static MsgConn * s_conn;

void AgentSetConnection (MsgConn * conn) {
    s_conn = conn;
}

MsgConn * AgentGetConnection () {
    return s_conn;
}
