// The environment's per-frame blend with 500 area environments over a 127 x 127-chunk
// map: EnvUpdate at a focus point that walks the map (the partition's candidates only)
// against weighing every environment by brute force at the same points, and against the
// 16 ms frame. No device: the time is the blend's own. Prints microseconds per call.
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>
#include "benchtime.h"
#include "engine/map/environment/envlocal.h"

int main () {
    const float side = 127 * 3072.0f;
    const MapParams params = { 0, 0, side, side, 0, {} };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1);
    CEnvironment * env = new CEnvironment;
    env->global.data = s_envDefault;
    for (unsigned i = 0; i < 500; ++i) {
        EnvRecord * e = new EnvRecord;
        e->data = s_envDefault;
        e->data.centreX = side * unit(rng);
        e->data.centreY = side * unit(rng);
        const float outer = 2000 + 8000 * unit(rng);
        e->data.outerSq = outer * outer;
        e->data.innerSq = outer * outer * 0.25f;
        e->data.mask = rng() & 0x1EF;
        e->data.fogEnd = 20000 * unit(rng);
        e->index = (int32_t)i;
        env->envArray.Add(e);
    }
    EnvInit(env, params, nullptr, nullptr);

    std::vector<MathVec3> points(4096);
    for (MathVec3 & p : points)
        p = { side * unit(rng), side * unit(rng), 0 };
    unsigned next = 0;
    const double update = BenchTime([&] {
        EnvUpdate(env, nullptr, 0.016f, points[next++ & 4095], { 1, 0, 0 });
    });
    float sink = 0;
    next = 0;
    const double brute = BenchTime([&] {
        const MathVec3 & p = points[next++ & 4095];
        float total = 0, fog = 0;
        for (unsigned i = 0; i < env->envArray.Count(); ++i) {
            float w;
            if (EnvRecordWeight(*env->envArray[i], { p.x, p.y }, &w)) {
                total += w;
                fog += w * env->envArray[i]->data.fogEnd;
            }
        }
        sink += fog / (total > 1 ? total : 1);
    });
    printf("EnvUpdate us  brute-force weights us  update/brute  share of a 16 ms frame\n");
    printf("%12.2f  %22.2f  %12.2f  %21.4f%%\n", update * 1e6, brute * 1e6, update / brute, update / 0.016 * 100);
    EnvDestroy(env);
    return sink == 12345.0f;
}
