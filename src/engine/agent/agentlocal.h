// The agent module's private records: the timer base, the agent object, the grid, the
// notification queues, the tracker and the context that holds two worlds of them.
#pragma once
#include <cmath>
#include "base/rtl/array.h"
#include "engine/agent/agent.h"

class CAgent;
struct AgentContext;

const float    AGENT_CELL_SIZE        = 2048;
const float    AGENT_DEF_SPACING      = 56;
const float    AGENT_WORLD_MARGIN     = 1024;
const uint32_t AGENT_EVENT_NEVER      = 0x1FFFFFFF;   // "no event" as a delay, ms
const uint32_t AGENT_MAX_DURATION_MS  = 0x3FFFFF;     // longest segment or finite rotation
const uint32_t AGENT_EVENT_CAP_MS     = 60000;        // grid and contact events at least this often
const unsigned AGENT_MAX_DETOURS      = 6;
// A timer that keeps firing at one time without moving on: after this many repeats it
// may no longer be queued for that time, and at the limit the queue asserts. Counted per
// timer, as a crowd's timers fire at one time once each.
const unsigned AGENT_TIMER_REPS_LIMIT = 0x1000;
const unsigned AGENT_TIMER_REPS_ERROR = 3072;
const float    AGENT_PI               = 3.1415927f;
const float    AGENT_2PI              = 6.2831855f;

// Internal flags (bits 16..21 survive message 39).
const uint32_t AGENT_SERVER_FLAGS              = 0xFFFF;
const uint32_t INTERNAL_FLAG_DESTROYING        = 0x10000;
const uint32_t INTERNAL_FLAG_IN_WORLD          = 0x20000;
const uint32_t INTERNAL_FLAG_DETOUR_SEGMENT    = 0x40000;
const uint32_t INTERNAL_FLAG_MOVEMENT_STALE    = 0x80000;
const uint32_t AGENT_INTERNAL_FLAGS            = 0x3F0000;

// Time a is due at now when now - a >= 0; 0 is never due.
inline bool AgentTimeDue (uint32_t a, uint32_t now) { return a && (int32_t)(now - a) >= 0; }
inline uint32_t AgentTimeNonZero (uint32_t t) { return t ? t : 1; }
// Grows a plain array with zeros to at least count elements.
template <class T>
void AgentGrowZeroed (TArray<T> * array, unsigned count) {
    const unsigned had = array->Count();
    if (count <= had)
        return;
    array->SetCount(count);
    memset((void *)(array->Ptr() + had), 0, (count - had) * sizeof(T));
}

inline bool AgentSamePoint (const MapPoint & a, const MapPoint & b) { return a.x == b.x && a.y == b.y; }

//============================================================================
// Timers
//============================================================================
class CAgentTimerQueue;

class CAgentTimer {
public:
    virtual ~CAgentTimer ();
    virtual void Fire () = 0;

    bool     IsLinked () const { return m_queue != nullptr; }
    uint32_t GetTargetMs () const { return m_targetMs; }
    // Target := time; an unqueued timer joins the server-confirmed world's queue, a
    // queued one stays in its own.
    void     SetTargetMs (uint32_t time);
    // Target := the earliest of the times whose bit is set in mask (earliest allowing
    // for the clock's wrap-around); a mask of 0 takes the timer out of its queue.
    void     SetTargetEarliest (uint32_t mask, unsigned count, const uint32_t times[]);

    // This timer's repeats at the time `time` (0 for the firing that reached it), counting
    // the one about to come.
    unsigned CountRepeat (uint32_t time);
    // Whether it has repeated at `time` so often that it may not be queued for it again.
    bool     RepeatsTooOftenAt (uint32_t time) const {
        return m_repsTime == time && m_reps >= AGENT_TIMER_REPS_ERROR;
    }

    CAgentTimerQueue * m_queue = nullptr;
    unsigned           m_heapIndex = 0;
    uint32_t           m_targetMs = 0;
    uint32_t           m_tieBreak = 0;
    uint32_t           m_repsTime = 0;      // the time its repeats count at
    unsigned           m_reps = 0;
};

class CAgentTimerQueue {
public:
    uint32_t GetTime () const { return m_time; }
    void     Insert (CAgentTimer * timer);
    void     Remove (unsigned heapIndex);
    void     Move (CAgentTimer * timer, uint32_t targetMs);     // inserts when not queued
    // Fires the timers due within elapsedMs; ms until the next one, -1 when none.
    int      Advance (uint32_t elapsedMs);
    void     SetTime (uint32_t time);
    void     UnlinkAll ();
    unsigned Count () const { return m_heap.Count(); }

    TArray<CAgentTimer *> m_heap;
    uint32_t              m_time = 0;
    bool                  m_advancing = false;

private:
    bool Before (const CAgentTimer * a, const CAgentTimer * b) const;
    void SiftUp (unsigned index);
    void SiftDown (unsigned index);
    void Place (CAgentTimer * timer, unsigned index);
};

//============================================================================
// Grid: cells of 2048 units, each a bit set of agent ids per link layer
//============================================================================
struct AgentCellRect { int8_t x0, y0, x1, y1; };     // x1, y1 exclusive; all zero = empty

const unsigned AGENT_LINKS = 2;

typedef TArray<uint32_t> AgentBitSet;

struct AgentGrid {
    AgentCellRect        m_dims = {};
    TArray<AgentBitSet>  m_cells[AGENT_LINKS];

    ~AgentGrid ();
    void Clear ();
    void Resize (const AgentCellRect & rect);
    // 1 when the agent's rectangle in that link changed.
    bool Relink (unsigned link, AgentId agent, AgentCellRect * stored, AgentCellRect rect);
    void Gather (AgentBitSet * result, unsigned link, AgentCellRect rect) const;
    AgentCellRect Clamp (AgentCellRect rect) const;
};

AgentCellRect AgentCircleCells (const MapPoint & point, float radius);
bool          AgentBitTest (const AgentBitSet & set, AgentId agent);

//============================================================================
// Notifications
//============================================================================
struct AgentNotifyEntry {
    AgentNotifyFunc func;
    void *          object;
};

struct AgentNotifyRecord {
    AgentNotifyFunc   func;
    AgentNotification data;
};

struct AgentNotifications {
    TArray<AgentNotifyEntry>  registry { 21 };
    TArray<AgentNotifyRecord> queues[2] { TArray<AgentNotifyRecord>(7), TArray<AgentNotifyRecord>(7) };
    unsigned                  receiving = 0;

    bool IsEmpty () const { return !queues[0].Count() && !queues[1].Count(); }
};

void AgentNotifyRegister (AgentContext * context, AgentId agent, AgentNotifyFunc func, void * object);
void AgentNotifyUnregister (AgentContext * context, AgentId agent);
void AgentNotifyQueue (AgentContext * context, uint32_t code, CAgent * agent, CAgent * other, uint32_t value);
void AgentNotifyDeliver (AgentContext * context);

//============================================================================
// The agent
//============================================================================
struct AgentCreateParams {
    AgentId  agent;
    uint32_t dataWord, agentDef, flags;
    MapPoint position;
    MathVec2 direction;
    uint32_t facing;
    float    maxSpeed, moveSpeed, boundingRadius;
    uint32_t teamToken;
    float    teamRadius;
    uint32_t stopTime, rotationEnd, referenceTime, detourCount;
    MathVec2 velocity;
    MapPoint target;
    AgentId  targetAgent;
    MapPoint segment;
};

class CAgent : public CAgentTimer {
public:
    CAgent (AgentContext * context, unsigned world, const AgentCreateParams & params);
    ~CAgent () override;
    void Fire () override;

    bool     IsMoving () const { return m_timeStopMovement != 0; }
    bool     IsInWorld () const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    unsigned GetWorld () const { return m_world; }
    uint32_t Now () const;

    MapPoint GetPositionAt (uint32_t time) const;
    float    GetAngleAt (uint32_t time);
    void     Commit ();
    // False when the segment could not be walked (stopped where it was, notification 4).
    bool     SetSegment (const MapPoint & point, bool keepTarget, bool setFacing);
    void     StopAt (const MapPoint & point);
    void     SetPosition (const MapPoint & point);
    void     MoveTo (const MapPoint & target, AgentId targetAgent, int plane);
    void     SetMoveSpeed (float moveSpeed, uint32_t facing);
    void     SetMaxSpeed (float maxSpeed);
    void     SetFlags (uint32_t flags);
    void     SetFacing (const MathVec2 & vector, uint32_t facing);
    void     Rotate (float angle, float rate);
    void     StopRotation ();
    void     StopMovement ();
    void     SetTeamToken (uint32_t token);
    void     SetDataWord (uint32_t word) { m_dataWord = word; }
    void     Remove ();
    void     Schedule (uint32_t now);
    bool     GridUpdate (uint32_t time, const MapPoint & point);   // true when a rectangle changed

    // Avoidance (agentavoid.cpp).
    bool     ObstacleTest (uint32_t time, const MapPoint & point);
    bool     ContactTest (uint32_t time, const MapPoint & point, bool recalculate, bool force);
    void     PropagateCollisionTimes (uint32_t time, const MapPoint & point, bool recalculate, bool force);
    bool     PathClear (const MapPoint & from, const MapPoint & to);
    MapPoint FindDetour (const MapPoint & point, const MathVec2 & obstacleCenter, float combinedRadiusSq);

    AgentContext * m_context;
    AgentId  m_agent;
    uint32_t m_dataWord;
    uint32_t m_agentDef;
    uint32_t m_flags;
    uint32_t m_world;
    uint32_t m_timeGridEvent = 0;
    uint32_t m_timeObstacleEvent = 0;
    uint32_t m_timeRadiusEvent = 0;
    uint32_t m_timeStopMovement = 0;
    uint32_t m_timeStopRotation = 0;
    uint32_t m_moveOrder = 0;
    uint32_t m_rotateOrder = 0;
    uint32_t m_time;
    float    m_maxSpeed;
    float    m_moveSpeed;
    uint32_t m_detourCount = 0;
    MapPoint m_point;
    MapPoint m_segmentPoint;
    AgentId  m_targetAgent = 0;
    MapPoint m_targetPoint;
    MathVec2 m_velocity = {};
    float    m_angle;
    MathVec2 m_direction;
    uint32_t m_facing;
    float    m_rotationRate = 0;
    float    m_targetAngle = 0;
    float    m_boundingRadius;
    uint32_t m_teamToken;
    float    m_teamRadius;
    AgentCellRect m_cellRect[AGENT_LINKS] = {};
    AgentBitSet   m_neighbours;

private:
    void QueueMoveNotify (uint32_t code, CAgent * other);
};

// The agent of a world, or null for an id outside the array or an empty slot.
CAgent * AgentFind (AgentContext * context, unsigned world, AgentId agent);
// Creation of both copies; the caller has checked every field. False (logged, nothing
// created) when the class factory asks for what a client cannot do.
bool     AgentCreateBoth (AgentContext * context, const AgentCreateParams & params);
// Frees both copies of an agent whose destroyed notification was delivered.
void     AgentFree (AgentContext * context, AgentId agent);
float    AgentCombinedRadiusSq (const AgentContext * context, const CAgent * a, const CAgent * b);
float    AgentTimeToContact (float d2, float s2, float c, float r2);
// A point clamped into worldDims.
void     AgentClampToWorld (const AgentContext * context, MapPoint * point);
bool     AgentIsInWorldDims (const AgentContext * context, float x, float y);

//============================================================================
// Tracker
//============================================================================
struct AgentHistoryNode {
    uint32_t           time;
    AgentHistoryNode * older;
    MapPoint           point;
    MathVec2           velocity;
    float              maxSpeed;
    float              moveSpeed;
    uint32_t           facing;
};

const unsigned AGENT_HISTORY_BLOCK = 256;

struct AgentHistoryBlock {
    unsigned         alloc = 0;
    AgentHistoryNode history[AGENT_HISTORY_BLOCK];
};

struct AgentTrackState {
    uint32_t           clientControlled;
    AgentHistoryNode * history;
    MapPoint           lastPoint;
    uint32_t           stopTime;
};

struct AgentTracker {
    uint32_t                   m_agentCount = 0;
    uint32_t                   rateRemainder = 0;
    TArray<AgentHistoryBlock *> blocks;          // oldest first
    AgentId                    lastClientControlled = 0;
    uint32_t                   lastSilence = 0;
    MsgConn *                  connection = nullptr;
    TArray<AgentTrackState>    states { 9 };
};

const uint32_t AGENT_TOLERANCE_TIME   = 250;
const uint32_t AGENT_RATE_DENOM       = 32;
const uint32_t AGENT_SILENCE_SLOW_MS  = 1250;
const uint32_t AGENT_SILENCE_STOP_MS  = 3250;
const uint32_t AGENT_HISTORY_REFRESH_MS = 3333;
const uint32_t AGENT_RECORD_MERGE_MS  = 2500;
const uint32_t AGENT_BLOCK_REUSE_MS   = 5000;
const float    AGENT_REPLAY_DISTANCE  = 25;
const float    AGENT_MATCH_TOLERANCE  = 100;
const float    AGENT_MATCH_DISTANCE   = 300;
const uint32_t AGENT_MSG_SILENT       = 12;
const uint32_t AGENT_MSG_RESUMED      = 13;

void     AgentTrackAdd (AgentContext * context, AgentId agent);
void     AgentTrackRemove (AgentContext * context, AgentId agent);
void     AgentTrackBeginControl (AgentContext * context, AgentId agent);
void     AgentTrackEndControl (AgentContext * context, AgentId agent);
// Drops the server history a server-driven agent's predicted copy would replay, until its
// next movement.
void     AgentTrackClearCorrection (AgentContext * context, AgentId agent);
bool     AgentTrackIsClientControlled (const AgentContext * context, AgentId agent);
void     AgentTrackMovementChange (CAgent * agent);
void     AgentTrackUpdate (AgentContext * context);
uint32_t AgentLagGovernor (AgentContext * context, uint32_t elapsedMs);
void     AgentResync (AgentContext * context, CAgent * predicted, bool keepFacing);
void     AgentTrackDestroy (AgentContext * context);

//============================================================================
// The context (property-context slot 2)
//============================================================================
struct AgentDef {
    AgentClassFactory classFactoryFunc;
    uint32_t          reserved;
    float             spacing;
};

struct AgentWorld {
    TArray<CAgent *>  agentArray { 64 };
    AgentGrid         grid;
    CAgentTimerQueue  timerQueue;
};

struct AgentContext {
    AgentBitSet        scratchA { 64 };
    AgentDef           def[AGENT_MAX_DEF_COUNT] = {};
    AgentBitSet        scratchB { 64 };
    AgentNotifications notify;
    AgentWorld         world[WORLDS];
    float              worldDims[4] = {};
    int32_t            lag = 0;
    uint32_t           silence = 0;
    bool               suppressSyncWarning = false;
    AgentTracker       tracker;
};

AgentContext * AgentGetContext ();
// Clock translation of a server time into a world's clock (0 stays 0, a result of 0 is 1).
uint32_t AgentTranslateTime (const AgentContext * context, unsigned world, uint32_t serverTime);
