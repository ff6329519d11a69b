// The engine's agents. So far only what the network layer needs of them: the server
// connection on which the agent tracker reports its lag (client messages 12 and 13 of
// message channel 0).
#pragma once

struct MsgConn;

// The game-server connection once the server has welcomed the client, null once it is
// closed. Game thread.
void      AgentSetConnection (MsgConn * conn);
MsgConn * AgentGetConnection ();
