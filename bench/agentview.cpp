// Agent views: AvUpdate, AvCollectDrawables and a pick (AvPick) over 100, 500 and 2000
// views that follow moving engine agents on an empty map seen whole, on a driver that
// takes every queue and draws nothing, against a plain loop over a std::vector of the
// same views doing the same work (each view's update, its draw and the same ray test)
// in the same run: what the manager's table, partition and stamps cost. Then 1e5 timed
// triggers through the trigger queue's pools against std::priority_queue of records
// made with new and freed with delete. Prints microseconds per call and the ratios.
//   tools/winerun build/win64/bench/bench_agentview.exe
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <queue>
#include <random>
#include <vector>
#include "benchagents.h"
#include "benchtime.h"
#include "engine/agent/agent.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapvis.h"
#include "net/msg/msg.h"
#include "vd/agentview/avlocal.h"
#include "../tests/support/testclock.h"

namespace {

const unsigned TRIGGERS        = 100000;
const float    FRAME_S         = 1 / 60.0f;
const float    SPREAD          = 2400;      // views stand within this of the eye in x and y

// A view that draws nothing but its fade, as the least-form views do.
class CBenchView : public CAgentView {
public:
    explicit CBenchView (AgentId agent) : CAgentView(agent, AV_TYPE_GADGET) { SetPlaceholderBody(); }
    bool Draw (bool culled, float, TArray<HGrModel> *) override {
        if (!culled)
            UpdateFade();
        return false;
    }
};

struct Timing {
    double update, collect, pick;
};

// The manager's frame over its views.
Timing Managed () {
    TArray<HGrModel> models;
    Timing t;
    t.update = BenchTime([] { AvUpdate(FRAME_S); });
    t.collect = BenchTime([&] {
        models.SetCount(0);
        AvCollectDrawables(FRAME_S, &models, nullptr, nullptr);
    });
    t.pick = BenchTime([] { AvPick(AV_TYPE_GADGET, { 0.1f, 0.05f }); });
    return t;
}

// The same work as a plain loop over the views in a vector.
Timing Plain (const std::vector<CAgentView *> & views) {
    TArray<HGrModel> models;
    Timing t;
    t.update = BenchTime([&] {
        AgentUpdate(16);
        for (CAgentView * view : views)
            view->Update(FRAME_S);
    });
    t.collect = BenchTime([&] {
        models.SetCount(0);
        for (CAgentView * view : views)
            view->Draw(false, FRAME_S, &models);
    });
    MathVec3 origin, end, direction;
    GrTransformUnproject(&origin, 0.1f, 0.05f, 0);
    GrTransformUnproject(&end, 0.1f, 0.05f, 1);
    MathVec3Sub(&direction, end, origin);
    MathVec3Normalize(&direction);
    t.pick = BenchTime([&] {
        float best = 5000;
        CAgentView * picked = nullptr;
        for (CAgentView * view : views) {
            float distance = best;
            if (view->HitTest(origin, direction, &distance) && distance <= best) {
                best = distance;
                picked = view;
            }
        }
        (void)picked;
    });
    return t;
}

struct Record {
    float    time;
    uint32_t kind;
};

struct RecordLater {
    bool operator() (const Record * a, const Record * b) const { return a->time > b->time; }
};

unsigned s_fired;

void CountFired (IAgentView::CTrigger *) {
    ++s_fired;
}

} // namespace

int main () {
    CTestClock clock(1000);
    const MathVec3 eye = { 0, 0, -60 }, target = { 1, 0.2f, -60 };
    HGrDevice device = benchagents::CreateWorld(eye, target);
    if (!device)
        return 1;

    printf("views   update us (plain)   collect us (plain)   pick us (plain)   ratios\n");
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-SPREAD, SPREAD), heading(-1, 1);
    for (unsigned n : { 100u, 500u, 2000u }) {
        AvCreate();
        AvSetCamera(eye, target);
        std::vector<CAgentView *> views;
        for (AgentId agent = 1; agent <= n; ++agent) {
            benchagents::CreateAgent(agent, place(rng), place(rng), heading(rng), heading(rng));
            AgentUpdate(0);
            CAgentView * view = new CBenchView(agent);
            ManagerAddView(view);
            views.push_back(view);
        }
        const Timing managed = Managed();
        const Timing plain = Plain(views);
        printf("%5u   %9.1f (%7.1f)   %10.1f (%7.1f)   %7.1f (%7.1f)   %.2f %.2f %.2f\n", n, managed.update * 1e6,
            plain.update * 1e6, managed.collect * 1e6, plain.collect * 1e6, managed.pick * 1e6, plain.pick * 1e6,
            managed.update / plain.update, managed.collect / plain.collect, managed.pick / plain.pick);
        AvDestroy();
    }

    // 1e5 triggers at spread times, all fired: the queue's pools against new and delete.
    AvCreate();
    std::vector<float> delays(TRIGGERS);
    for (float & delay : delays)
        delay = place(rng) + SPREAD;
    const double pooled = BenchTime([&] {
        s_fired = 0;
        for (unsigned i = 0; i < TRIGGERS; ++i)
            TriggerCreateProc(1, delays[i], i, nullptr, CountFired);
        TriggerUpdate(3 * SPREAD);
    }, 1.0);
    const double reference = BenchTime([&] {
        std::priority_queue<Record *, std::vector<Record *>, RecordLater> queue;
        for (unsigned i = 0; i < TRIGGERS; ++i)
            queue.push(new Record{ delays[i], i });
        unsigned fired = 0;
        while (!queue.empty()) {
            Record * first = queue.top();
            queue.pop();
            ++fired;
            delete first;
        }
        s_fired = fired;
    }, 1.0);
    AvDestroy();
    printf("%u triggers: %.2f ms through the trigger queue, %.2f ms std::priority_queue with new/delete, "
        "ratio %.2f (%u fired)\n", TRIGGERS, pooled * 1e3, reference * 1e3, pooled / reference, s_fired);
    MapUnload();
    GrDeviceDestroy(device);
    return 0;
}
