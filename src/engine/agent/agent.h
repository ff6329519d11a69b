// The engine's agents. So far only what the network layer needs of them: the server
// connection on which the agent tracker reports its lag (client messages 12 and 13 of
// message channel 0).
#pragma once

struct MsgConn;

// The game-server connection once the server has welcomed the client, null once it is
// closed. Game thread.
void      AgentSetConnection (MsgConn * conn);
MsgConn * AgentGetConnection ();

// The agents' world. Least form: the agents themselves come with their client; these
// keep only what they were told.
// Destroys every agent of both worlds (afterUpdate: after a zero-time update).
void AgentClearAll (bool afterUpdate);
// Sizes the agents' world to a map rectangle {x0, y0, x1, y1}.
void AgentSetWorldRect (const float rect[4]);
