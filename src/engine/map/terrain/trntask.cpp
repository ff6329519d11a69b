// The terrain's task queues: five first-in first-out queues keyed by the request that
// queued each task. The work of one request runs queue by queue (build, predecimate,
// decimate, light, texture) before any task of a later request.
#include <new>
#include "engine/map/terrain/trnlocal.h"
#include "base/rtl/err.h"

namespace ITerrain {

namespace {

struct PoolName {
    unsigned    bytes;
    const char * name;
};
// Indexed by task type: Alloc takes a task's block size and pool name from its row, so the rows
// must keep the order of ETask. The assert below catches a missing row but not two swapped ones,
// which would hand out blocks of another task's size.
const PoolName s_poolNames[] = {
    { sizeof(BuildTask),       "ITerrain::BuildTask" },         // TASK_BUILD
    { sizeof(PredecimateTask), "ITerrain::PredecimateTask" },   // TASK_PREDECIMATE
    { sizeof(DecimateTask),    "ITerrain::DecimateTask" },      // TASK_DECIMATE
    { sizeof(LightTask),       "ITerrain::LightTask" },         // TASK_LIGHT
    { sizeof(TextureTask),     "ITerrain::TextureTask" },       // TASK_TEXTURE
};
static_assert(ARRSIZE(s_poolNames) == TASKS, "s_poolNames out of step with ETask");

TaskHdr * Alloc (CTaskQueues * queues, uint32_t type) {
    ASSERT(type < TASKS);
    return (TaskHdr *)queues->m_pools[type].Alloc(s_poolNames[type].bytes, s_poolNames[type].name);
}

// The task must already be unlinked. Its link was made by placement new in Append, so it is
// destroyed by hand here before the pool takes the memory back.
void Free (CTaskQueues * queues, uint32_t type, TaskHdr * task) {
    if (type >= TASKS)
        ErrAssert("No valid case for switch variable 'taskType'", __FILE__, __LINE__);
    task->link.~TLink<TaskHdr>();
    queues->m_pools[type].Free(task);
}

void Append (CTaskQueues * queues, uint32_t type, TaskHdr * task) {
    TaskQueue & queue = queues->m_queues[type];
    new (&task->link) TLink<TaskHdr>;
    queue.m_queue.LinkTail(task);
    // The count is tested before it is raised: only a task entering an empty queue becomes the
    // head and sets the head key.
    if (!queue.m_count++)
        queue.m_headKey = task->key;
    ++queues->m_total;
}

// Leaves m_total alone, so callers that go on using the queues lower it themselves. An emptied
// queue gets head key 0, which could also be a real key; readers therefore test m_count first.
void Unlink (CTaskQueues * queues, uint32_t type, TaskHdr * task) {
    TaskQueue & queue = queues->m_queues[type];
    queue.m_queue.Unlink(task);
    --queue.m_count;
    TaskHdr * head = queue.m_queue.Head();
    queue.m_headKey = head ? head->key : 0;
}

// Picks the queue whose head has the lowest key. The comparison is strict, so on a tie the earlier
// queue wins: with head keys 7 for build and 5 for both light and texture, light is chosen with
// key 5. A key of 0xFFFFFFFF can never be chosen.
void Choose (CTaskQueues * queues) {
    if (!queues->m_total) {
        queues->m_activeKey = 0;
        return;
    }
    uint32_t best = TASK_NONE, bestKey = 0xFFFFFFFF;
    if (queues->m_queues[0].m_count) {
        bestKey = queues->m_queues[0].m_headKey;
        if (bestKey != 0xFFFFFFFF)
            best = 0;
    }
    for (uint32_t type = 1; type < TASKS; ++type) {
        const TaskQueue & queue = queues->m_queues[type];
        if (queue.m_count && queue.m_headKey < bestKey) {
            best = type;
            bestKey = queue.m_headKey;
        }
    }
    ASSERT(best != TASK_NONE && "bestTask != TASK_NONE");
    queues->m_activeTask = best;
    queues->m_activeKey = bestKey;
}

// After the active queue lost its head: the next queue with tasks of the active key,
// else a new choice.
void Advance (CTaskQueues * queues) {
    ASSERT(queues->m_activeTask < TASKS);
    // Earlier queues are not looked at again here; a task of the same key added to one of them
    // waits for the next Choose.
    uint32_t type = queues->m_activeTask + 1;
    for (; type < TASKS; ++type) {
        const TaskQueue & queue = queues->m_queues[type];
        if (queue.m_count && queue.m_headKey == queues->m_activeKey)
            break;
    }
    queues->m_activeTask = type;
    ASSERT(queues->m_activeTask <= TASK_NONE && "m_activeTask <= TASK_NONE");
    // The search ends at TASKS when no later queue holds the active key, so this test relies on
    // TASK_NONE having that same value.
    if (type == TASK_NONE) {
        if (queues->m_total)
            Choose(queues);
        else
            queues->m_activeKey = 0;
    }
}

bool NeedsAdvance (const CTaskQueues * queues, uint32_t type) {
    const TaskQueue & queue = queues->m_queues[type];
    return !queue.m_count || queue.m_headKey != queues->m_activeKey;
}

} // namespace

CTaskQueues::CTaskQueues () {
    for (TaskQueue & queue : m_queues)
        queue.m_queue.SetLinkOffset(&TaskHdr::link);
}

CTaskQueues::~CTaskQueues () {
    for (uint32_t type = 0; type < TASKS; ++type) {
        TaskQueue & queue = m_queues[type];
        // The tasks go back to their pools before the pools are destroyed. The totals and the
        // active choice are not kept up, as nothing reads them afterwards.
        while (TaskHdr * task = queue.m_queue.Head()) {
            Unlink(this, type, task);
            Free(this, type, task);
        }
    }
    static const uint32_t s_order[] = { TASK_TEXTURE, TASK_PREDECIMATE, TASK_LIGHT, TASK_DECIMATE, TASK_BUILD };
    for (uint32_t type : s_order)
        m_pools[type].Destroy();
    for (const TaskQueue & queue : m_queues)
        ASSERT(!queue.m_queue.Head() && "!m_queue.Head()");
}

void TaskAdd (CTaskQueues * queues, uint32_t type, uint32_t key, uint32_t x, uint32_t y) {
    switch (type) {
        case TASK_BUILD:
        case TASK_PREDECIMATE:
        case TASK_LIGHT:
        case TASK_TEXTURE:
            break;
        default:
            ErrAssert("No valid case for switch variable 'taskType'", __FILE__, __LINE__);
    }
    TaskChunk * task = (TaskChunk *)Alloc(queues, type);
    task->key = key;
    task->x = x;
    task->y = y;
    // Alloc returns memory on which no constructor has run, so the fields that a resumable task
    // starts from are set here.
    if (type == TASK_BUILD)
        ((BuildTask *)task)->phase = 0;
    else if (type == TASK_TEXTURE) {
        ((TextureTask *)task)->phase = 0;
        ((TextureTask *)task)->step = 0;
    }
    Append(queues, type, task);
}

void TaskAddDecimate (CTaskQueues * queues, uint32_t type, uint32_t key) {
    ASSERT(type == TASK_DECIMATE && "taskType == TASK_DECIMATE");
    DecimateTask * task = (DecimateTask *)Alloc(queues, type);
    task->key = key;
    task->phase = 0;
    Append(queues, type, task);
}

TaskHdr * TaskHead (CTaskQueues * queues, uint32_t type) {
    ASSERT(type < TASKS);
    return queues->m_queues[type].m_queue.Head();
}

// Meant for the active queue, because Advance searches onward from m_activeTask and not from type.
// The task's memory is gone on return.
void TaskPopHead (CTaskQueues * queues, uint32_t type) {
    TaskHdr * task = TaskHead(queues, type);
    if (!task)
        return;
    Unlink(queues, type, task);
    Free(queues, type, task);
    --queues->m_total;
    if (NeedsAdvance(queues, type))
        Advance(queues);
}

void TaskRemoveChunk (CTaskQueues * queues, uint32_t type, uint32_t x, uint32_t y) {
    ASSERT(type < TASKS && type != TASK_DECIMATE);
    TaskQueue & queue = queues->m_queues[type];
    for (TaskHdr * task = queue.m_queue.Head(), * next; task; task = next) {
        // The successor is fetched first, because a match is unlinked and freed below.
        next = queue.m_queue.Next(task);
        const TaskChunk * chunkTask = (const TaskChunk *)task;
        if (chunkTask->x != x || chunkTask->y != y)
            continue;
        Unlink(queues, type, task);
        Free(queues, type, task);
        --queues->m_total;
        // Removing from a waiting queue does not disturb the active choice; only the active queue
        // can lose the head that the choice rests on.
        if (type == queues->m_activeTask && NeedsAdvance(queues, type))
            Advance(queues);
    }
}

// Adding a task never makes a choice, so the first query after the queues ran dry makes it here.
uint32_t TaskActiveKey (CTaskQueues * queues) {
    if (queues->m_total && queues->m_activeTask == TASK_NONE)
        Choose(queues);
    return queues->m_activeKey;
}

} // namespace ITerrain
