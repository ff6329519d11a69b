// The services under both agent worlds: the timer queue that drives them, the coarse
// grid that says which agents may be near one another, and the notification queues.
#include <cmath>
#include "engine/agent/agentlocal.h"

//============================================================================
// Timer queue: a binary min-heap by target time (sign of the difference), then by
// tie-break word
//============================================================================
CAgentTimer::~CAgentTimer () {
    // A timer destroyed while queued would leave a dangling pointer in the heap.
    if (m_queue)
        m_queue->Remove(m_heapIndex);
}

// Counts how often the timer fires at one clock time, starting again at 1 when the time changes.
// Advance uses it to catch a timer that keeps setting itself to the present.
unsigned CAgentTimer::CountRepeat (uint32_t time) {
    if (m_repsTime != time) {
        m_repsTime = time;
        m_reps = 0;
    }
    return ++m_reps;
}

// A linked timer stays in its own queue; one that is in no queue joins the server-confirmed
// world's queue.
void CAgentTimer::SetTargetMs (uint32_t time) {
    CAgentTimerQueue * queue = m_queue ? m_queue : &AgentGetContext()->world[WORLD_SYNC].timerQueue;
    queue->Move(this, time);
}

// Bit i of the mask enables times[i], and an empty mask takes the timer out of its queue. Mask 5
// with times 500, 100, 300 sets 300, as the 100 is not enabled.
void CAgentTimer::SetTargetEarliest (uint32_t mask, unsigned count, const uint32_t times[]) {
    if (!mask) {
        if (m_queue)
            m_queue->Remove(m_heapIndex);
        return;
    }
    bool     found = false;
    uint32_t earliest = 0;
    for (unsigned i = 0; i < count && i < 32; ++i) {
        if (!(mask & (1u << i)))
            continue;
        // The signed difference keeps the order across the wrap: 0xFFFFFFF0 comes 32 ms before
        // 0x10.
        if (!found || (int32_t)(times[i] - earliest) < 0)
            earliest = times[i];
        found = true;
    }
    if (found)
        SetTargetMs(earliest);
}

bool CAgentTimerQueue::Before (const CAgentTimer * a, const CAgentTimer * b) const {
    // Holds only while queued times lie less than 2^31 ms apart. At equal times the lower
    // tie-break word fires first, which keeps the order repeatable.
    const int32_t diff = (int32_t)(a->m_targetMs - b->m_targetMs);
    return diff < 0 || (diff == 0 && a->m_tieBreak < b->m_tieBreak);
}

// Heap slots are written through here so that m_heapIndex stays right; Remove finds a timer by
// that index alone.
void CAgentTimerQueue::Place (CAgentTimer * timer, unsigned index) {
    m_heap[index] = timer;
    timer->m_heapIndex = index;
}

void CAgentTimerQueue::SiftUp (unsigned index) {
    CAgentTimer * timer = m_heap[index];
    while (index) {
        const unsigned parent = (index - 1) / 2;
        if (!Before(timer, m_heap[parent]))
            break;
        Place(m_heap[parent], index);
        index = parent;
    }
    // Needed even if nothing moved, since Insert relies on it to give a new timer its index.
    Place(timer, index);
}

void CAgentTimerQueue::SiftDown (unsigned index) {
    CAgentTimer * timer = m_heap[index];
    const unsigned count = m_heap.Count();
    for (;;) {
        unsigned child = index * 2 + 1;
        if (child >= count)
            break;
        // The earlier child must rise; otherwise it would end up below a later sibling.
        if (child + 1 < count && Before(m_heap[child + 1], m_heap[child]))
            ++child;
        if (!Before(m_heap[child], timer))
            break;
        Place(m_heap[child], index);
        index = child;
    }
    Place(timer, index);
}

// The target may not lie before the queue's clock, and a timer that has fired too often at the
// present time must be set to a later one.
void CAgentTimerQueue::Insert (CAgentTimer * timer) {
    ASSERT(!timer->IsLinked());
    timer->m_queue = this;
    m_heap.Add(timer);
    SiftUp(m_heap.Count() - 1);
    ASSERT((int32_t)(timer->GetTargetMs() - m_time) >= 0);
    ASSERT(!timer->RepeatsTooOftenAt(m_time) || (int32_t)(timer->GetTargetMs() - m_time) > 0);
}

void CAgentTimerQueue::Remove (unsigned heapIndex) {
    CAgentTimer * timer = m_heap[heapIndex];
    ASSERT(timer->m_queue == this);
    CAgentTimer * last = m_heap.Last();
    m_heap.SetCount(m_heap.Count() - 1);
    // The last timer fills the gap. It may come from another branch and so be earlier than its new
    // parent or later than its new children, hence a sift in both directions.
    if (timer != last) {
        Place(last, heapIndex);
        SiftUp(heapIndex);
        SiftDown(last->m_heapIndex);
    }
    // A null queue is what marks the timer as free to be inserted again.
    timer->m_queue = nullptr;
    timer->m_heapIndex = 0;
}

// Unlinks before changing the time, because the heap is ordered by m_targetMs and a change in
// place would break it. The timer may come from another queue.
void CAgentTimerQueue::Move (CAgentTimer * timer, uint32_t targetMs) {
    if (timer->IsLinked())
        timer->m_queue->Remove(timer->m_heapIndex);
    timer->m_targetMs = targetMs;
    Insert(timer);
}

// Moves the clock from one due timer to the next and fires each at its exact time, then returns
// the ms until the next one, or -1 if none is left. From 1000 with 50 ms to go and timers at 1020
// and 1080, it fires the first at 1020, stops at 1050 and returns 30.
int CAgentTimerQueue::Advance (uint32_t elapsedMs) {
    ASSERT((int32_t)elapsedMs >= 0);
    // A timer or notification function must not advance the queue that is calling it.
    ASSERT(!m_advancing);
    m_advancing = true;
    AgentContext * context = AgentGetContext();
    CAgentTimer * next = nullptr;
    for (;;) {
        // Notification functions may queue or remove timers, so they run before the head of the
        // heap is read.
        AgentNotifyDeliver(context);
        if (!m_heap.Count())
            break;
        CAgentTimer * timer = m_heap[0];
        ASSERT(timer->IsLinked());
        if (timer->GetTargetMs() == m_time) {
            const unsigned repsAtTime = timer->CountRepeat(m_time);
            ASSERT(repsAtTime < AGENT_TIMER_REPS_LIMIT);
            // Fire has to move or unlink the timer, or it stays at the head until the repeat limit
            // asserts. The pointer is not used afterwards.
            timer->Fire();
            continue;
        }
        const uint32_t delay = timer->GetTargetMs() - m_time;
        ASSERT((int32_t)delay >= 0);
        // A timer due exactly at the end of the step still fires in this step.
        if (delay > elapsedMs) {
            next = timer;
            break;
        }
        m_time += delay;
        elapsedMs -= delay;
        timer->m_repsTime = m_time;
        timer->m_reps = 0;
        timer->Fire();
    }
    m_time += elapsedMs;
    m_advancing = false;
    if (!next)
        return -1;
    const uint32_t delay = next->GetTargetMs() - m_time;
    ASSERT(delay);
    return (int)delay;
}

void CAgentTimerQueue::SetTime (uint32_t time) {
    // Targets shift along with the clock, so every remaining delay and the heap order stay as they
    // were: going from 1000 to 5000 turns a target of 1200 into 5200.
    const uint32_t shift = time - m_time;
    for (unsigned i = 0; i < m_heap.Count(); ++i)
        m_heap[i]->m_targetMs += shift;
    m_time = time;
}

void CAgentTimerQueue::UnlinkAll () {
    // Taking timers from the end leaves no gap to fill, so nothing is sifted.
    while (m_heap.Count())
        Remove(m_heap.Count() - 1);
}

//============================================================================
// Grid
//============================================================================
AgentGrid::~AgentGrid () {
    Clear();
}

void AgentGrid::Clear () {
    for (TArray<AgentBitSet> & cells : m_cells)
        cells.Clear();
}

// Rectangles are half-open, with x1 and y1 outside, so -2..2 on both axes makes 16 cells. All
// links are dropped, but the rectangles stored in the agents are not touched.
void AgentGrid::Resize (const AgentCellRect & rect) {
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    Clear();
    m_dims = rect;
    const unsigned count = (unsigned)(rect.y1 - rect.y0) * (unsigned)(rect.x1 - rect.x0);
    for (TArray<AgentBitSet> & cells : m_cells)
        cells.SetCount(count);
}

// A rectangle wholly outside the world shrinks to an empty one at its edge: with x in 0..4, cells
// 6..8 become 4..4, which the loops skip.
AgentCellRect AgentGrid::Clamp (AgentCellRect rect) const {
    auto clamp = [] (int8_t v, int8_t lo, int8_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    rect.x0 = clamp(rect.x0, m_dims.x0, m_dims.x1);
    rect.x1 = clamp(rect.x1, m_dims.x0, m_dims.x1);
    rect.y0 = clamp(rect.y0, m_dims.y0, m_dims.y1);
    rect.y1 = clamp(rect.y1, m_dims.y0, m_dims.y1);
    ASSERT(rect.x1 >= rect.x0);
    ASSERT(rect.y1 >= rect.y0);
    return rect;
}

static void BitSet (AgentBitSet * set, AgentId agent, bool on) {
    const unsigned word = agent / 32;
    const uint32_t bit = 1u << (agent % 32);
    if (on) {
        // Agent 70 is bit 6 of word 2, so the set needs three words; sets are only as long as
        // their highest agent requires.
        AgentGrowZeroed(set, word + 1);
        (*set)[word] |= bit;
        return;
    }
    if (word >= set->Count())
        return;
    (*set)[word] &= ~bit;
    unsigned count = set->Count();                  // no trailing zero words
    while (count && !(*set)[count - 1])
        --count;
    set->SetCount(count);
}

bool AgentBitTest (const AgentBitSet & set, AgentId agent) {
    const unsigned word = agent / 32;
    return word < set.Count() && (set[word] >> (agent % 32) & 1);
}

static bool SameRect (const AgentCellRect & a, const AgentCellRect & b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Moves the agent's bit from its stored cells to the new ones and returns whether the cells
// changed. Clamping comes first, so the comparison and the stored rectangle use the same form.
bool AgentGrid::Relink (unsigned link, AgentId agent, AgentCellRect * stored, AgentCellRect rect) {
    rect = Clamp(rect);
    if (SameRect(rect, *stored))
        return false;
    const int width = m_dims.x1 - m_dims.x0;
    // The old cells are cleared before the new ones are set; in the other order, cells in both
    // rectangles would lose the agent.
    for (int pass = 0; pass < 2; ++pass) {
        const AgentCellRect & r = pass ? rect : *stored;
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x)
                BitSet(m_cells[link].At((unsigned)((y - m_dims.y0) * width + (x - m_dims.x0))), agent, pass != 0);
        }
    }
    *stored = rect;
    return true;
}

// Replaces the result with the union of the cells, so an agent spread over several cells appears
// once. It is a coarse answer: it can hold agents out of reach and the asking agent itself.
void AgentGrid::Gather (AgentBitSet * result, unsigned link, AgentCellRect rect) const {
    rect = Clamp(rect);
    result->SetCount(0);
    const int width = m_dims.x1 - m_dims.x0;
    for (int y = rect.y0; y < rect.y1; ++y) {
        for (int x = rect.x0; x < rect.x1; ++x) {
            const AgentBitSet & cell = m_cells[link][(unsigned)((y - m_dims.y0) * width + (x - m_dims.x0))];
            AgentGrowZeroed(result, cell.Count());
            for (unsigned w = 0; w < cell.Count(); ++w)
                (*result)[w] |= cell[w];
        }
    }
}

static int8_t CellCoord (float v) {
    // Positions are clamped into the world, whose cells fit signed bytes; a radius may
    // still reach beyond them.
    return v < -128 ? -128 : v > 127 ? 127 : (int8_t)v;
}

// Cells that the circle covers or touches, so a circle ending exactly on a border takes in the
// next cell too. In cell units, 2.5 with radius 0.75 spans 1.75 to 3.25 and gives 1..4, that is
// cells 1, 2 and 3.
AgentCellRect AgentCircleCells (const MapPoint & point, float radius) {
    return {
        CellCoord(ceilf((point.x - radius) / AGENT_CELL_SIZE) - 1),
        CellCoord(ceilf((point.y - radius) / AGENT_CELL_SIZE) - 1),
        CellCoord(floorf((point.x + radius) / AGENT_CELL_SIZE) + 1),
        CellCoord(floorf((point.y + radius) / AGENT_CELL_SIZE) + 1),
    };
}

// Rounds up and never returns 0, so the caller can use 0 for "no time". 12 units at speed 288 take
// 41.67 ms, which gives 42. The speed must not be 0.
static uint32_t MsUntil (float distance, float speed) {
    if (distance < 0)
        distance = 0;
    const float ms = distance * 1000 / fabsf(speed);
    // Written as a negation so that a NaN also ends at the cap.
    if (!(ms < (float)AGENT_EVENT_CAP_MS))
        return AGENT_EVENT_CAP_MS;
    const uint32_t rounded = (uint32_t)ceilf(ms);
    return rounded ? rounded : 1;
}

// Enters the agent in the cells around point and predicts when its circle will next leave them, so
// the grid need not be updated every frame. Returns whether any cells changed.
bool CAgent::GridUpdate (uint32_t time, const MapPoint & point) {
    m_timeGridEvent = 0;
    AgentGrid & grid = m_context->world[m_world].grid;
    // Half the spacing on each side makes the circles of two agents of one definition overlap
    // whenever they are within their combined radius, so they share a cell.
    const float r0 = m_context->def[m_agentDef].spacing * 0.5f + m_boundingRadius;
    const float r1 = r0;                    // no visibility radius on the client
    const bool visible = !(m_flags & AGENT_FLAG_INVISIBLE);
    // Zero rectangles are empty: an agent that is not placed leaves both links, and an invisible
    // one leaves link 0.
    AgentCellRect rect[AGENT_LINKS] = {};
    const bool placed = !AgentIsInvalidPosition(point) && IsInWorld();
    if (placed) {
        if (visible)
            rect[0] = AgentCircleCells(point, r0);
        rect[1] = AgentCircleCells(point, r1);
    }
    bool changed = grid.Relink(0, m_agent, &m_cellRect[0], rect[0]);
    // |= makes this call run even if the first one reported a change; || would skip it.
    changed |= grid.Relink(1, m_agent, &m_cellRect[1], rect[1]);
    if (!placed)
        return changed;
    uint32_t best = 0;
    const float pos[2] = { point.x, point.y };
    const float vel[2] = { m_velocity.x, m_velocity.y };
    for (int axis = 0; axis < 2; ++axis) {
        if (vel[axis] == 0)
            continue;
        float distance = INFINITY;
        // An invisible agent has no cells in link 0, so only link 1 limits it.
        for (unsigned link = visible ? 0 : 1; link < AGENT_LINKS; ++link) {
            const float r = link ? r1 : r0;
            const AgentCellRect & c = m_cellRect[link];
            const float lo = (axis ? c.y0 : c.x0) * AGENT_CELL_SIZE;
            const float hi = (axis ? c.y1 : c.x1) * AGENT_CELL_SIZE;
            // Only the leading edge matters, as cells left behind merely add candidates. Moving
            // right at 200 with the circle's edge at 380 and the cells ending at 400 leaves 20
            // units, or 100 ms.
            const float d = vel[axis] > 0 ? hi - (pos[axis] + r) : (pos[axis] - r) - lo;
            distance = fminf(distance, d);
        }
        const uint32_t t = MsUntil(distance, vel[axis]);
        if (!best || t < best)
            best = t;
    }
    if (best)
        m_timeGridEvent = AgentTimeNonZero(time + best);
    return changed;
}

//============================================================================
// Notifications
//============================================================================
void AgentNotifyRegister (AgentContext * context, AgentId agent, AgentNotifyFunc func, void * object) {
    ASSERT(agent);
    ASSERT(func);
    TArray<AgentNotifyEntry> & registry = context->notify.registry;
    // The registry is indexed by agent id; the zeroed gaps read as not registered.
    AgentGrowZeroed(&registry, agent + 1);
    registry[agent] = { func, object };
}

void AgentNotifyUnregister (AgentContext * context, AgentId agent) {
    ASSERT(agent);
    if (agent < context->notify.registry.Count())
        context->notify.registry[agent] = { nullptr, nullptr };
}

// Looks at the server-confirmed copy whichever world the notification comes from.
static bool SyncDestroying (AgentContext * context, AgentId agent) {
    const CAgent * sync = AgentFind(context, WORLD_SYNC, agent);
    return sync && (sync->m_flags & INTERNAL_FLAG_DESTROYING);
}

void AgentNotifyQueue (AgentContext * context, uint32_t code, CAgent * agent, CAgent * other, uint32_t value) {
    ASSERT(agent);
    // Once an agent is being destroyed, nothing more is queued about it, so a record of its
    // removal has to pass through here before the flag is set.
    if (SyncDestroying(context, agent->m_agent) || (other && SyncDestroying(context, other->m_agent)))
        return;
    // Function and object are copied into the record, so unregistering the agent later does not
    // affect what is already queued.
    const AgentNotifyEntry & entry = context->notify.registry[agent->m_agent];
    ASSERT(entry.func);
    AgentNotifyRecord record = {};
    record.func = entry.func;
    record.data.code = code;
    record.data.agent = agent->m_agent;
    record.data.agentDef = agent->m_agentDef;
    record.data.object = entry.object;
    if (other) {
        record.data.otherAgent = other->m_agent;
        record.data.otherAgentDef = other->m_agentDef;
        record.data.otherObject = context->notify.registry[other->m_agent].object;
    }
    record.data.value = value;
    context->notify.queues[context->notify.receiving].Add(record);
}

static void DeliverQueue (AgentContext * context, unsigned index) {
    TArray<AgentNotifyRecord> & queue = context->notify.queues[index];
    // A function may queue further records, which go to the other queue; this one
    // only shrinks here.
    for (unsigned i = 0; i < queue.Count(); ++i) {
        // Copied, so the record stays intact whatever the function does to the queues.
        const AgentNotifyRecord record = queue[i];
        record.func(&record.data);
        // Freed only after the call, so the function can still query the agent while it hears of
        // the removal.
        if (record.data.code == AGENT_NOTIFY_DESTROYED)
            AgentFree(context, record.data.agent);
    }
    queue.SetCount(0);
}

void AgentNotifyDeliver (AgentContext * context) {
    // Two rounds: what the functions queue during the first is delivered in the second;
    // what they queue during the second waits for the next call.
    AgentNotifications & n = context->notify;
    for (int round = 0; round < 2 && n.queues[n.receiving].Count(); ++round) {
        // The switch comes before delivery, so that new records land in the other queue. With
        // receiving at 0 it becomes 1, and queue 0 is delivered.
        n.receiving ^= 1;
        DeliverQueue(context, n.receiving ^ 1);
    }
}
