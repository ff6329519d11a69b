// Streaks: the frame update of one streak of 128 segments (each segment's four corners
// faded, the vertices written into the dynaset) against writing the same 768 vertices
// into a plain array in the same run. The streak follows the model writer's weapon
// ("Weapon.mdl", its two streak points), laid out in full before the timing; a frame of
// 0.1 ms fades nothing, so the streak stays whole while it is timed.
//   tools/winerun build/win64/bench/bench_streaks.exe Z:\...\build\win64\modelfiles\Weapon.mdl
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "benchagents.h"
#include "benchtime.h"
#include "engine/map/map.h"
#include "vd/agentview/avlocal.h"
#include "../tests/support/testclock.h"

namespace {

const uint32_t STREAK_CLASS = 9;            // 128 segments
const float    LAY_SECONDS  = 1.28f;
const float    TIMED_FRAME  = 0.0001f;

} // namespace

int main (int argc, char ** argv) {
    if (argc != 2) {
        printf("usage: bench_streaks <Weapon.mdl>\n");
        return 2;
    }
    CTestClock clock(1000);
    const MathVec3 eye = { 0, 0, -60 }, target = { 1, 0.2f, -60 };
    HGrDevice device = benchagents::CreateWorld(eye, target);
    if (!device)
        return 1;
    AvCreate();
    std::vector<wchar_t> path(argv[1], argv[1] + strlen(argv[1]) + 1);
    HModel weapon = ModelCreate(path.data(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    ModelPlaySequence(weapon, 1, 0);
    TArray<HGrModel> models;
    ModelAnimate(weapon, 0, &models, 0);
    AvStreakCreate(STREAK_CLASS, weapon, LAY_SECONDS, AV_STREAK_NO_HANDLE);
    for (unsigned frame = 1; frame <= 66; ++frame) {
        ModelSetPositionOnly(weapon, { 10.0f * (float)frame, 0, 0 });
        models.SetCount(0);
        ModelAnimate(weapon, 0, &models, 0);
        AvStreaksAnimate(LAY_SECONDS / 64, &models);
    }
    AvStreakState state = {};
    if (!AvStreakGetState(0, &state) || state.created != 128) {
        printf("the streak did not lay its 128 segments (%u)\n", state.created);
        return 1;
    }
    const double update = BenchTime([&] {
        models.SetCount(0);
        AvStreaksAnimate(TIMED_FRAME, &models);
    });
    unsigned count = 0;
    const AvStreakVertex * source = AvStreakGetVertices(0, &count);
    std::vector<AvStreakVertex> plain(count);
    const double reference = BenchTime([&] {
        for (unsigned i = 0; i < count; ++i)
            plain[i] = source[i];
    });
    printf("128-segment streak update: %.2f us, the same %u vertices into a plain array: %.2f us, ratio %.2f\n",
        update * 1e6, count, reference * 1e6, update / reference);
    HandleClose((HHandle)weapon);
    AvDestroy();
    MapUnload();
    GrDeviceDestroy(device);
    return 0;
}
