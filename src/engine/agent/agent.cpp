// The agent context (property-context slot 2) and the agent API the game-state clients
// and the agent presentation use.
#include <cmath>
#include "base/rtl/prop.h"
#include "engine/agent/agentlocal.h"

static void * AgentContextCreate () {
    return new AgentContext;
}

// Tears down in three steps: timers, agents, then the tracking state and the context itself.
static void AgentContextDestroy (void * value) {
    AgentContext * context = (AgentContext *)value;
    // Agents still present are freed without their notifications.
    for (unsigned world = 0; world < WORLDS; ++world)
        context->world[world].timerQueue.UnlinkAll();
    // A second pass over the worlds, so that no agent is deleted while a timer of either world is
    // still queued.
    for (unsigned world = 0; world < WORLDS; ++world) {
        TArray<CAgent *> & agents = context->world[world].agentArray;
        for (unsigned id = 0; id < agents.Count(); ++id) {
            if (CAgent * agent = agents[id]) {
                // The flags change before the delete, so the destructor runs on an agent marked as
                // being destroyed and no longer in the world.
                agent->m_flags = (agent->m_flags | INTERNAL_FLAG_DESTROYING) & ~INTERNAL_FLAG_IN_WORLD;
                delete agent;
            }
        }
    }
    // Needs the context, so it must come before the delete below.
    AgentTrackDestroy(context);
    delete context;
}

// The constructor of this static object registers both procedures during static initialisation, so
// no explicit set-up call is needed.
static struct AgentContextRegistration {
    AgentContextRegistration () {
        PropRegisterCreateProc(PROP_SLOT_AGENT, AgentContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_AGENT, AgentContextDestroy);
    }
} s_registration;

AgentContext * AgentGetContext () {
    AgentContext * context = (AgentContext *)PropGet(PROP_SLOT_AGENT);
    // Only the default context may fill its slot here; in any other context an empty slot is an
    // error and reaches the assertion.
    if (!context && PropIsDefault()) {
        // The process's default context fills its slots on first use; its clean-up
        // at exit calls the destroy procedure.
        context = (AgentContext *)AgentContextCreate();
        // Stored so that the next call finds this context instead of creating another.
        PropSet(PROP_SLOT_AGENT, context);
    }
    ASSERT(context);
    return context;
}

// Shifts a time on the sync clock by the distance between the two clocks. With sync at 1000 and
// the given world at 1200, server time 900 becomes 1100; for the sync world itself the shift is 0.
uint32_t AgentTranslateTime (const AgentContext * context, unsigned world, uint32_t serverTime) {
    // Zero stands for no time and must stay zero. That is also why the sum below goes through
    // AgentTimeNonZero: a real time must not turn into it.
    if (!serverTime)
        return 0;
    return AgentTimeNonZero(serverTime + (context->world[world].timerQueue.GetTime()
        - context->world[WORLD_SYNC].timerQueue.GetTime()));
}

//============================================================================
// Set-up
//============================================================================
void AgentDefineClass (uint32_t agentDef, AgentClassFactory factory) {
    ASSERT(agentDef);
    ASSERT(agentDef < AGENT_MAX_DEF_COUNT);
    // Defining the same number again replaces the earlier factory.
    AgentDef & def = AgentGetContext()->def[agentDef];
    def.classFactoryFunc = factory;
    def.reserved = 0;
    def.spacing = AGENT_DEF_SPACING;
}

// rect is low x, low y, high x, high y. The margin widens it on all sides, and the result serves
// both as the limits positions are asserted against and as the size of the grids.
void AgentSetWorldRect (const float rect[4]) {
    AgentContext * context = AgentGetContext();
    // Cells are signed bytes: a rectangle beyond what they can name (which no map has)
    // is cut to what they can.
    const float limit = 126 * AGENT_CELL_SIZE;
    for (int i = 0; i < 4; ++i) {
        const float grown = rect[i] + (i < 2 ? -AGENT_WORLD_MARGIN : AGENT_WORLD_MARGIN);
        // The finite test is needed because fminf and fmaxf drop a NaN and would return a limit
        // instead.
        context->worldDims[i] = std::isfinite(grown) ? fmaxf(-limit, fminf(limit, grown)) : 0;
    }
    // floorf rounds down on both sides of zero, so -0.5 cells belongs to cell -1. The high edges
    // take one cell more: at the limit that is 126 + 1 = 127, the largest int8_t.
    const AgentCellRect cells = {
        (int8_t)floorf(context->worldDims[0] / AGENT_CELL_SIZE),
        (int8_t)floorf(context->worldDims[1] / AGENT_CELL_SIZE),
        (int8_t)(floorf(context->worldDims[2] / AGENT_CELL_SIZE) + 1),
        (int8_t)(floorf(context->worldDims[3] / AGENT_CELL_SIZE) + 1),
    };
    for (AgentWorld & world : context->world)
        world.grid.Resize(cells);
}

void AgentSuppressSyncWarning () {
    AgentGetContext()->suppressSyncWarning = true;
}

int AgentUpdate (uint32_t elapsedMs) {
    // Refuses a negative difference that was turned into a huge unsigned number.
    ASSERT((int32_t)elapsedMs >= 0);
    AgentContext * context = AgentGetContext();
    // The async clock advances by what the governor returns, not by elapsedMs itself. The sync
    // clock is not advanced in this function.
    const uint32_t scaled = AgentLagGovernor(context, elapsedMs);
    AgentTrackUpdate(context);
    context->world[WORLD_ASYNC].timerQueue.Advance(scaled);
    return -1;
}

// Removes agents through Remove, unlike the context's destruction, which deletes them directly.
// With afterUpdate an update of 0 ms runs before and after the removal.
void AgentClearAll (bool afterUpdate) {
    AgentContext * context = AgentGetContext();
    if (afterUpdate)
        AgentUpdate(0);
    for (unsigned world = 0; world < WORLDS; ++world) {
        TArray<CAgent *> & agents = context->world[world].agentArray;
        // Counts down from the last id and leaves out id 0: with a count of 4 it visits 3, 2, 1.
        // An empty array ends the loop at once.
        for (unsigned id = agents.Count(); id-- > 1; ) {
            // The slot is read afresh each time, and an agent already being destroyed is not
            // removed twice.
            if (agents[id] && !(agents[id]->m_flags & INTERNAL_FLAG_DESTROYING))
                agents[id]->Remove();
        }
    }
    if (afterUpdate)
        AgentUpdate(0);
}

// Ends the control that AgentMove and AgentSetFacing begin.
void AgentReleaseControl (AgentId agent) {
    AgentTrackEndControl(AgentGetContext(), agent);
}

void AgentClearCorrection (AgentId agent) {
    AgentTrackClearCorrection(AgentGetContext(), agent);
}

//============================================================================
// Queries
//============================================================================
static CAgent * Predicted (AgentId agent) {
    CAgent * ptr = AgentFind(AgentGetContext(), WORLD_ASYNC, agent);
    ASSERT(ptr);
    return ptr;
}

void AgentGetPosition (MapPoint * position, AgentId agent) {
    CAgent * ptr = Predicted(agent);
    *position = ptr->GetPositionAt(ptr->Now());
    // The limits already include the margin added by AgentSetWorldRect.
    const float * d = ptr->m_context->worldDims;
    ASSERT(position->x >= d[0]);
    ASSERT(position->y >= d[1]);
    ASSERT(position->x <= d[2]);
    ASSERT(position->y <= d[3]);
}

void AgentGetPosition2d (MathVec2 * position, AgentId agent) {
    MapPoint point;
    AgentGetPosition(&point, agent);
    *position = { point.x, point.y };
}

void AgentGetDirection (MathVec2 * direction, AgentId agent) {
    CAgent * ptr = Predicted(agent);
    // Zero means no rotation is under way, so the stored direction holds.
    if (!ptr->m_timeStopRotation) {
        *direction = ptr->m_direction;
        return;
    }
    const uint32_t now = ptr->Now();
    // The angle stops changing at the stop time: with a stop at 500, a query at 520 uses 500 and
    // one at 480 uses 480.
    const float angle = ptr->GetAngleAt(AgentTimeDue(ptr->m_timeStopRotation, now) ? ptr->m_timeStopRotation : now);
    *direction = { cosf(angle), sinf(angle) };
}

void AgentGetVelocity (MathVec2 * velocity, AgentId agent) {
    *velocity = Predicted(agent)->m_velocity;
}

uint32_t AgentGetTeamToken (AgentId agent) {
    return Predicted(agent)->m_teamToken;
}

bool AgentIsValid (AgentId agent) {
    const CAgent * ptr = AgentFind(AgentGetContext(), WORLD_ASYNC, agent);
    return ptr && !(ptr->m_flags & INTERNAL_FLAG_DESTROYING);
}

// Looks in the sync world, unlike AgentIsValid, and reports a missing agent by false with both
// outputs cleared instead of asserting.
bool AgentGetDefObject (AgentId agent, uint32_t * agentDef, void ** object) {
    AgentContext * context = AgentGetContext();
    const CAgent * ptr = AgentFind(context, WORLD_SYNC, agent);
    if (!ptr) {
        *agentDef = 0;
        *object = nullptr;
        return false;
    }
    *agentDef = ptr->m_agentDef;
    *object = context->notify.registry[agent].object;
    return true;
}

uint32_t AgentGetSyncTime () {
    return AgentGetContext()->world[WORLD_SYNC].timerQueue.GetTime();
}

uint32_t AgentGetTime () {
    return AgentGetContext()->world[WORLD_ASYNC].timerQueue.GetTime();
}

//============================================================================
// Orders of the local player
//============================================================================
void AgentMove (AgentId agent, const MapPoint & target, float moveSpeed, uint32_t facing, uint32_t orderWord) {
    CAgent * ptr = Predicted(agent);
    ASSERT(!AgentIsInvalidPosition(target));
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED);
    ASSERT(moveSpeed <= AGENT_MAX_MOVE_SPEED);
    ASSERT(AgentIsInWorldDims(ptr->m_context, target.x, target.y));
    AgentTrackBeginControl(ptr->m_context, agent);
    // The facing is masked before the comparison, so extra bits in it do not count as a change.
    if (moveSpeed != ptr->m_moveSpeed || (facing & AGENT_FACING_MASK) != ptr->m_facing)
        ptr->SetMoveSpeed(moveSpeed, facing & AGENT_FACING_MASK);
    // Stored before the movement starts, so that whatever MoveTo sets off already sees the new
    // order word.
    ptr->m_moveOrder = orderWord;
    ptr->MoveTo({ target.x, target.y, target.plane, 0 }, 0, -1);
}

void AgentSetFacing (AgentId agent, const MathVec2 & direction, uint32_t facing) {
    CAgent * ptr = Predicted(agent);
    // Extra bits are an error here, whereas AgentMove masks them off.
    ASSERT(!(facing & ~AGENT_FACING_MASK));
    AgentTrackBeginControl(ptr->m_context, agent);
    ptr->SetFacing(direction, facing);
}

void AgentRotate (AgentId agent, float targetAngle, float rotationRate, uint32_t orderWord) {
    CAgent * ptr = Predicted(agent);
    // An infinite angle is let through on purpose by both checks; a NaN fails them.
    ASSERT(std::isinf(targetAngle) || targetAngle >= -AGENT_PI);
    ASSERT(std::isinf(targetAngle) || targetAngle <= AGENT_PI);
    ASSERT(rotationRate > 0);
    // Any positive rate is accepted and brought into the allowed range.
    rotationRate = fmaxf(AGENT_MIN_ROTATION_RATE, fminf(AGENT_MAX_ROTATION_RATE, rotationRate));
    ptr->m_rotateOrder = orderWord;
    ptr->Rotate(targetAngle, rotationRate);
}

void AgentStop (AgentId agent, uint32_t orderWord) {
    CAgent * ptr = Predicted(agent);
    // As in AgentMove, the order word is in place before the agent's state changes.
    ptr->m_moveOrder = orderWord;
    ptr->StopMovement();
}

void AgentStopRotation (AgentId agent, uint32_t orderWord) {
    CAgent * ptr = Predicted(agent);
    ptr->m_rotateOrder = orderWord;
    ptr->StopRotation();
}
