// The engine's agents: the moving things of the world that the game server names by an
// AgentId (characters, gadgets, items, cinematic objects). Two copies of the agent world
// live in the thread's property context (slot 2): WORLD_SYNC, the server-confirmed world
// whose clock moves only with the server's time messages, and WORLD_ASYNC, the predicted
// world that the game shows and queries, which runs on local time, takes the local
// player's orders at once and is kept in step with the server by the tracker.
//
// Every query reads the predicted world, except AgentGetDefObject and AgentGetSyncTime.
// Agents are created, moved and removed only by the server's messages (channel 0,
// messages 31..48), each of which is checked before it touches a world: a message the
// worlds cannot take is logged and dropped, so the server can never end the client.
// Calls from the client's own code that break a contract below assert.
//
// Times are u32 milliseconds of a world clock that wrap; two times compare by the sign
// of their difference, and 0 means "no time". Positions are world units.
//
// Threads: the game thread that owns the property context; nothing here locks.
#pragma once
#include <cstdint>
#include "engine/map/map.h"

struct MsgConn;

typedef uint32_t AgentId;

const unsigned WORLD_SYNC  = 0;      // server-confirmed
const unsigned WORLD_ASYNC = 1;      // predicted
const unsigned WORLDS      = 2;

const unsigned AGENT_MAX_DEF_COUNT   = 9;         // definitions 1..8; 0 is never defined
const unsigned AGENT_MAX_ID          = 0x4000;    // ids the server may name: 1..AGENT_MAX_ID - 1
const float    AGENT_MIN_MOVE_SPEED  = 0.01f;
const float    AGENT_MAX_MOVE_SPEED  = 1.0f;
const unsigned AGENT_FACING_MASK     = 15;
const float    AGENT_MIN_ROTATION_RATE = 0.031415928f;   // rad/s, AgentRotate's clamp
const float    AGENT_MAX_ROTATION_RATE = 62.831856f;

// Server flags (bits 0..15; message 39 replaces them).
const uint32_t AGENT_FLAG_SOLID               = 0x1;
const uint32_t AGENT_FLAG_INVISIBLE           = 0x2;
const uint32_t AGENT_FLAG_PERSISTENT_ROTATION = 0x4;
const uint32_t AGENT_FLAG_KEEP_DETOURING      = 0x8;

// Notification codes (the value each carries in brackets).
enum EAgentNotify {
    AGENT_NOTIFY_CREATED,          // server-confirmed copy created (0)
    AGENT_NOTIFY_DESTROYED,        // removed; both copies are freed after the call (0)
    AGENT_NOTIFY_SERVER,           // message 35, the agent itself as other agent (the value)
    AGENT_NOTIFY_TEAM_TOKEN,       // (the new token)
    AGENT_NOTIFY_MOVE_STOPPED,     // stopped or blocked (the move order word)
    AGENT_NOTIFY_MOVE_ENDED,       // reached its target or met its target agent (the move order word)
    AGENT_NOTIFY_ROTATE_STOPPED,   // (the rotation order word)
    AGENT_NOTIFY_ROTATE_ENDED,     // (the rotation order word)
    AGENT_NOTIFICATIONS
};

// What a notification function receives.
struct AgentNotification {
    uint32_t code;
    AgentId  agent;
    uint32_t agentDef;
    void *   object;
    AgentId  otherAgent;
    uint32_t otherAgentDef;
    void *   otherObject;
    uint32_t value;
};
typedef void (* AgentNotifyFunc) (const AgentNotification * notification);

// Called once when the server-confirmed copy of an agent is created; the outputs are
// zeroed before the call. A client accepts no visibility radius: a factory that gives
// one has its agent dropped (logged).
typedef void (* AgentClassFactory) (AgentId agent, uint32_t dataWord, uint32_t reserved, AgentNotifyFunc * notify,
    void ** object, float visibilityRadius[3], uint32_t visibilityDefMask[3]);

// The least position value: x = y = +infinity.
MapPoint AgentInvalidPosition ();
bool     AgentIsInvalidPosition (const MapPoint & point);

//============================================================================
// Set-up
//============================================================================
// Definition 1..8 (asserts otherwise): its factory and the spacing 56.
void AgentDefineClass (uint32_t agentDef, AgentClassFactory factory);
// Sizes both worlds to a map rectangle {x0, y0, x1, y1}, grown by 1024 on every side.
void AgentSetWorldRect (const float rect[4]);
// The game-server connection once the server has welcomed the client, null once it is
// closed: the tracker reports long silences of the server's clock on it (messages 12
// and 13).
void      AgentSetConnection (MsgConn * conn);
MsgConn * AgentGetConnection ();
void      AgentSuppressSyncWarning ();
// Registers the agent messages on game channel 0 unless they are there. A static
// initialiser does it; whoever unregisters the channel and registers it anew calls it
// again.
void      AgentMsgRegister ();
// Once per tick: the lag governor scales elapsedMs, the tracker replays the server's
// movement, then the predicted world's timers run. Returns -1.
int  AgentUpdate (uint32_t elapsedMs);
// Removes every agent of both worlds (afterUpdate: delivers pending notifications
// first and the destroyed notifications after, freeing the agents).
void AgentClearAll (bool afterUpdate);
// Every predicted agent leaves client control and takes its server-confirmed state.
void AgentResyncAll ();
// The agent's predicted copy follows the server history again.
void AgentReleaseControl (AgentId agent);
// Drops the tracker's pending correction of the agent: the server's recorded movement it
// would replay onto the predicted copy, until the agent's next movement. Nothing for a
// client-controlled agent (its history is the client's own prediction) or an unknown one.
void AgentClearCorrection (AgentId agent);

//============================================================================
// Queries (predicted world). A missing agent asserts, except where a default is given.
//============================================================================
void     AgentGetPosition (MapPoint * position, AgentId agent);
void     AgentGetPosition2d (MathVec2 * position, AgentId agent);
void     AgentGetDirection (MathVec2 * direction, AgentId agent);
void     AgentGetVelocity (MathVec2 * velocity, AgentId agent);    // units per second
uint32_t AgentGetTeamToken (AgentId agent);
bool     AgentIsValid (AgentId agent);                             // never asserts
// Server-confirmed world: false with both outputs 0 for an agent that does not exist.
bool     AgentGetDefObject (AgentId agent, uint32_t * agentDef, void ** object);
uint32_t AgentGetSyncTime ();
// The predicted world's clock.
uint32_t AgentGetTime ();

//============================================================================
// Orders of the local player (predicted world); the agent becomes client-controlled.
// The order words come back in the notifications that end the movement (4, 5) or the
// rotation (6, 7).
//============================================================================
void AgentMove (AgentId agent, const MapPoint & target, float moveSpeed, uint32_t facing, uint32_t orderWord);
void AgentSetFacing (AgentId agent, const MathVec2 & direction, uint32_t facing);
// targetAngle in -PI..PI, or infinite to turn without end; rate > 0, clamped into
// AGENT_MIN_ROTATION_RATE..AGENT_MAX_ROTATION_RATE.
void AgentRotate (AgentId agent, float targetAngle, float rotationRate, uint32_t orderWord);
void AgentStop (AgentId agent, uint32_t orderWord);
void AgentStopRotation (AgentId agent, uint32_t orderWord);

//============================================================================
// Timers of other modules: a subclass of CAgentTimer (agentlocal.h) queued in the
// server-confirmed world's queue with CAgentTimer::SetTargetMs.
//============================================================================
