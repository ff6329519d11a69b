// Character views: AvUpdate and AvCollectDrawables over 500 character views, each with
// the model writer's 40-bone model playing a sequence (half of them hurt, so their
// overhead bars rebuild and draw), on an empty map seen whole and a driver that takes
// every queue and draws nothing; against a plain loop that advances the agents,
// animates the same models and collects them into the same kind of list, in the same
// run: what the views' update, fade, shadows, bars and the manager cost on top of
// animating the models. Prints microseconds per frame and the ratio. Needs the model
// writer's files (the model tests' fixture writes them under build/win64/modelfiles, or
// VD_MODEL_FILES names them).
//   tools/winerun build/win64/bench/bench_char_views.exe
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "benchagents.h"
#include "benchtime.h"
#include "base/rtl/handle.h"
#include "engine/map/map.h"
#include "engine/model/model_local.h"
#include "vd/agentview/avchar.h"
#include "vd/pref/prlocal.h"
#include "../tests/support/modelfiles.h"
#include "../tests/support/testclock.h"

namespace {

const uint32_t CHAR_BENCH_CLASS     = 0x20000001;
const unsigned CHAR_BENCH_VIEWS     = 500;
const uint32_t CHAR_BENCH_SEQUENCE  = 10;
const float    CHAR_BENCH_FRAME_S   = 1 / 60.0f;
const float    CHAR_BENCH_SPREAD    = 1200;     // within the shadow distance of the eye

} // namespace

int main () {
    const std::wstring path = modelfiles::FolderBesideProgram() + L"Bench40.mdl";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "no model files beside the program: run the model tests' fixture first\n");
        return 1;
    }
    CTestClock clock(1000);
    // The shadow distance reads the preferences: their defaults stand.
    PrefSetLoaded();
    const MathVec3 eye = { 0, 0, -60 }, target = { 1, 0.2f, -60 };
    HGrDevice device = benchagents::CreateWorld(eye, target);
    if (!device)
        return 1;
    ModelViewSet(eye, { 1, 0, 0 });

    AvCreate();
    AvSetCamera(eye, target);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-CHAR_BENCH_SPREAD, CHAR_BENCH_SPREAD), heading(-1, 1);
    const uint32_t flags = MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_MATERIALS_READY | MODEL_CREATE_NO_SOUNDS;
    std::vector<HModel> models;
    for (AgentId agent = 1; agent <= CHAR_BENCH_VIEWS; ++agent) {
        benchagents::CreateAgent(agent, place(rng), place(rng), heading(rng), heading(rng));
        AgentUpdate(0);
        AvCreateCharView(agent, CHAR_BENCH_CLASS);
        CCharView * view = AvFindCharView(agent);
        HModel model = ModelCreate(path.c_str(), view->m_position, flags, nullptr);
        ModelPlaySequence(model, CHAR_BENCH_SEQUENCE, 0);
        IModel::ModelFromHandle(model)->m_play.time = (int32_t)(agent * 331 % 100000);
        view->SetModel(model);
        models.push_back(model);
        if (agent % 2)
            AvCharChangeHealth(agent, 0, -0.3f, 0, 0);
    }

    TArray<HGrModel> drawn;
    unsigned viewsDrawn = 0;
    const double views = BenchTime([&] {
        drawn.SetCount(0);
        AvUpdate(CHAR_BENCH_FRAME_S);
        ModelUpdateAll(CHAR_BENCH_FRAME_S);
        AvCollectDrawables(CHAR_BENCH_FRAME_S, &drawn, nullptr, nullptr);
        viewsDrawn = drawn.Count();
    });
    const double plain = BenchTime([&] {
        drawn.SetCount(0);
        AgentUpdate(16);
        ModelUpdateAll(CHAR_BENCH_FRAME_S);
        for (HModel model : models)
            ModelAnimate(model, CHAR_BENCH_FRAME_S, &drawn, 0);
    });
    printf("%u character views: %.1f us a frame updated and drawn (%u graphics models), %.1f us animating and "
        "collecting the same models in a plain loop (%u), ratio %.2f\n", CHAR_BENCH_VIEWS, views * 1e6, viewsDrawn,
        plain * 1e6, drawn.Count(), views / plain);
    for (HModel model : models)
        HandleClose((HHandle)model);
    AvDestroy();
    MapUnload();
    GrDeviceDestroy(device);
    return 0;
}
