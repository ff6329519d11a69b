// Character action queues: one frame's pump of 500 character views whose queues trail
// the server by 2.5 seconds (each a blow's contact with its damage on the next character,
// two plain actions behind it and a fresh contact), caught up in that frame by firing the
// views' triggers early; against the same actions queued fresh and played the normal
// way (a pump, the due triggers, a pump), in the same run. Only the pumps and the
// triggers are timed; queuing is not. Prints microseconds per frame and the ratio.
//   tools/winerun build/win64/bench/bench_char_actions.exe
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include "benchagents.h"
#include "benchtime.h"
#include "vd/agentview/avchar.h"
#include "vd/pref/prlocal.h"
#include "../tests/support/testclock.h"

namespace {

const uint32_t ACTION_BENCH_CLASS   = 0x20000001;
const unsigned ACTION_BENCH_VIEWS   = 500;
const float    ACTION_BENCH_BACKLOG = 2.5f;
const unsigned ACTION_BENCH_ROUNDS  = 200;

void QueueWork () {
    for (AgentId agent = 1; agent <= ACTION_BENCH_VIEWS; ++agent) {
        AvCharSetStatFraction(agent, AV_CHAR_STAT_HEALTH, 1);
        AvCharQueue0(agent);
        // As an animated attacker's contact leaves it: the reaction played (its spark
        // would read the archive, which the bench does not open).
        AvCharChangeHealth(agent % ACTION_BENCH_VIEWS + 1, agent, -0.001f, 0, CHAR_DAMAGE_REACTED);
        AvCharSetNextActivation(agent, 1);
        AvCharSetNextActivation(agent, 1);
    }
}

void PumpAll () {
    for (AgentId agent = 1; agent <= ACTION_BENCH_VIEWS; ++agent)
        AvFindCharView(agent)->PumpActions();
}

} // namespace

int main () {
    CTestClock clock(1000);
    PrefSetLoaded();
    const MathVec3 eye = { 0, 0, -60 }, target = { 1, 0.2f, -60 };
    HGrDevice device = benchagents::CreateWorld(eye, target);
    if (!device)
        return 1;
    AvCreate();
    AvSetCamera(eye, target);
    for (AgentId agent = 1; agent <= ACTION_BENCH_VIEWS; ++agent) {
        benchagents::CreateAgent(agent, (float)(agent % 40) * 30, (float)(agent / 40) * 30, 0, 0);
        AgentUpdate(0);
        AvCreateCharView(agent, ACTION_BENCH_CLASS);
        AvCharSetStatMax(agent, AV_CHAR_STAT_HEALTH, 500);
    }

    double backlogSeconds = 0, normalSeconds = 0;
    unsigned left = 0;
    for (unsigned round = 0; round < ACTION_BENCH_ROUNDS; ++round) {
        // Behind by the backlog: one pump catches up.
        QueueWork();
        TriggerUpdate(ACTION_BENCH_BACKLOG);
        for (AgentId agent = 1; agent <= ACTION_BENCH_VIEWS; ++agent)
            AvCharQueue0(agent);
        double start = BenchSeconds();
        PumpAll();
        backlogSeconds += BenchSeconds() - start;
        TriggerUpdate(0.001f);
        PumpAll();
        left += AvCharGetActionCount();
        TriggerUpdate(5);

        // The same queued fresh: a pump parks the contacts, the triggers finish them, a
        // pump serves the rest.
        QueueWork();
        start = BenchSeconds();
        PumpAll();
        TriggerUpdate(0.001f);
        PumpAll();
        normalSeconds += BenchSeconds() - start;
        TriggerUpdate(0.001f);
        left += AvCharGetActionCount();
        TriggerUpdate(5);
    }
    const double backlog = backlogSeconds / ACTION_BENCH_ROUNDS, normal = normalSeconds / ACTION_BENCH_ROUNDS;
    printf("%u character views, each %.1f s behind with 4 actions and a damage: %.1f us for the frame that catches "
        "up; the same played the normal way: %.1f us; ratio %.2f (%u actions left over)\n", ACTION_BENCH_VIEWS,
        ACTION_BENCH_BACKLOG, backlog * 1e6, normal * 1e6, backlog / normal, left);
    AvDestroy();
    MapUnload();
    GrDeviceDestroy(device);
    return 0;
}
