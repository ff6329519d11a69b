// Model animation: ModelUpdateAll and ModelAnimate for 300 models of 40 keyed bones,
// each with a linked three-bone arm and a visibility track, against a plain loop that
// samples the same tracks (binary search, lerp, nlerp) and multiplies the same bone
// chains in the same run, and as a share of the 16.7 ms of a 60 Hz frame. Then 300
// models whose sequence has ended: static, each costs one collection. The two loops
// take turns in short rounds and each keeps its fastest; then in three longer turns
// timed by the thread's own processor time. Needs the model
// writer's files (the model tests' fixture writes them under build/win64/modelfiles,
// or VD_MODEL_FILES names them).
//   tools/winerun build/win64/bench/bench_model_anim.exe
#include <windows.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "benchtime.h"
#include "base/rtl/handle.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model_local.h"
#include "../tests/support/modelfiles.h"
#include "../tests/support/testclock.h"

namespace {

const unsigned MODELS   = 300;
const float    FRAME_S  = 1 / 60.0f;
const double   FRAME_MS = 1000 / 60.0;
const uint32_t ARM_KEY  = 0xA4;
const unsigned ROUNDS   = 15;
const double   ROUND_S  = 0.03;

uint32_t TakeEverything (uint32_t, uint32_t, const void *) {
    return 0;
}

// The processor time the calling thread spends in op, in seconds.
template <class Op>
double ThreadSeconds (Op op) {
    auto user = [] {
        FILETIME created, ended, kernel, user;
        GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
        return (double)((uint64_t)user.dwHighDateTime << 32 | user.dwLowDateTime) / 1e7;
    };
    const double start = user();
    op();
    return user() - start;
}

// One bone's tracks copied out of a skeleton, as a plain loop would keep them.
struct PlainTrack {
    std::vector<int32_t> times;
    std::vector<float>   values;    // width floats per key
};
struct PlainBone {
    float      pivot[3];
    uint32_t   step;
    PlainTrack translation, rotation, scale;
};

PlainTrack Copy (const uint8_t ** at, uint32_t count, unsigned width) {
    PlainTrack track;
    track.times.resize(count);
    track.values.resize(count * width);
    memcpy(track.times.data(), *at, 4 * count);
    memcpy(track.values.data(), *at + 4 * count, 4 * count * width);
    *at += count * (4 + 4 * width);
    return track;
}

std::vector<PlainBone> CopyBones (const IModel::SkelData & s) {
    std::vector<PlainBone> bones(s.boneCount);
    for (uint32_t i = 0; i < s.boneCount; ++i) {
        memcpy(bones[i].pivot, s.bones + 16 * i, 12);
        bones[i].step = MdlU32(s.bones + 16 * i + 12) & 0xFF;
        const uint8_t * block = s.boneKeys.items[i];
        const uint8_t * at = block + 6;
        bones[i].translation = Copy(&at, MdlU16(block), 3);
        bones[i].rotation = Copy(&at, MdlU16(block + 2), 4);
        bones[i].scale = Copy(&at, MdlU16(block + 4), 3);
    }
    return bones;
}

// A track without keys gives its default, one key a constant.
void Sample (const PlainTrack & track, int32_t t, unsigned width, const float none[], float out[]) {
    const size_t n = track.times.size();
    if (n < 2) {
        memcpy(out, n ? track.values.data() : none, 4 * width);
        return;
    }
    size_t i = std::upper_bound(track.times.begin(), track.times.end(), t) - track.times.begin();
    i = i ? std::min(i - 1, n - 2) : 0;
    float f = (float)(t - track.times[i]) / (float)(track.times[i + 1] - track.times[i]);
    f = std::max(0.0f, std::min(f, 1.0f));
    const float * a = &track.values[i * width], * b = a + width;
    float sign = 1;
    if (width == 4 && a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] < 0)
        sign = -1;
    float length = 0;
    for (unsigned k = 0; k < width; ++k) {
        out[k] = a[k] + f * (sign * b[k] - a[k]);
        length += out[k] * out[k];
    }
    if (width == 4) {
        const float inverse = 1 / std::sqrt(length);
        for (unsigned k = 0; k < 4; ++k)
            out[k] *= inverse;
    }
}

void Multiply (const float a[12], const float b[12], float out[12]) {
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 4; ++c)
            out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] + (c == 3 ? a[4 * r + 3] : 0);
    }
}

// The plain loop: every bone sampled and multiplied onto its parent; returns a checksum.
float PlainPose (const std::vector<PlainBone> & bones, int32_t t, std::vector<float> * slots) {
    float stack[32][12];
    unsigned depth = 0;
    float top[12] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0 };
    for (size_t i = 0; i < bones.size(); ++i) {
        const PlainBone & bone = bones[i];
        if (bone.step) {
            depth -= bone.step;
            memcpy(top, stack[depth], sizeof(top));
        }
        memcpy(stack[depth++], top, sizeof(top));
        float p[3], q[4], s[3];
        static const float s_zero[3] = { 0, 0, 0 }, s_identity[4] = { 0, 0, 0, 1 }, s_one[3] = { 1, 1, 1 };
        Sample(bone.translation, t, 3, s_zero, p);
        Sample(bone.rotation, t, 4, s_identity, q);
        Sample(bone.scale, t, 3, s_one, s);
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        const float local[12] = {
            (1 - 2 * y * y - 2 * z * z) * s[0], (2 * x * y + 2 * z * w) * s[1], (2 * x * z - 2 * y * w) * s[2],
            p[0] + bone.pivot[0],
            (2 * x * y - 2 * z * w) * s[0], (1 - 2 * x * x - 2 * z * z) * s[1], (2 * y * z + 2 * x * w) * s[2],
            p[1] + bone.pivot[1],
            (2 * x * z + 2 * y * w) * s[0], (2 * y * z - 2 * x * w) * s[1], (1 - 2 * x * x - 2 * y * y) * s[2],
            p[2] + bone.pivot[2],
        };
        float posed[12];
        Multiply(top, local, posed);
        const float back[12] = { 1, 0, 0, -bone.pivot[0], 0, 1, 0, -bone.pivot[1], 0, 0, 1, -bone.pivot[2] };
        Multiply(posed, back, top);
        memcpy(&(*slots)[12 * i], top, sizeof(top));
    }
    return top[3];
}

} // namespace

int main () {
    using namespace IModel;
    const std::wstring folder = modelfiles::FolderBesideProgram();
    const std::wstring bench = folder + L"Bench40.mdl", arm = folder + L"Arm.mdl";
    if (GetFileAttributesW(bench.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "no model files in %ls: run the model tests' fixture first\n", folder.c_str());
        return 1;
    }
    // The game thread's kind of context, with a clock of its own.
    CTestClock clock(1000);
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, TakeEverything);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);

    const uint32_t flags = MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_MATERIALS_READY | MODEL_CREATE_NO_SOUNDS;
    std::vector<HModel> models, still;
    for (unsigned i = 0; i < MODELS; ++i) {
        const MathVec3 at = { (float)(i % 20) * 50, (float)(i / 20) * 50, 0 };
        HModel model = ModelCreate(bench.c_str(), at, flags, nullptr);
        HModel child = ModelCreate(arm.c_str(), at, flags, nullptr);
        ModelLink(model, ARM_KEY, child, 0);
        HandleClose((HHandle)child);
        ModelPlaySequence(model, 10, 0);
        // Spread the models over the sequence.
        ModelFromHandle(model)->m_play.time = (int32_t)(i * 331 % 100000);
        models.push_back(model);
        HModel held = ModelCreate(arm.c_str(), at, flags, nullptr);
        ModelPlaySequence(held, 30, 2);       // no length: static after its first frame
        still.push_back(held);
    }
    ModelViewSet({ 500, 500, -300 }, { 0, 0.7071f, 0.7071f });

    TArray<HGrModel> drawn;
    auto animate = [&] {
        drawn.SetCount(0);
        ModelUpdateAll(FRAME_S);
        for (HModel model : models)
            ModelAnimate(model, FRAME_S, &drawn, 0);
    };
    animate();
    const unsigned drawnCount = drawn.Count();

    // The plain loop over the same bones: the bench model's and the arm's.
    const CModel * first = ModelFromHandle(models[0]);
    const std::vector<PlainBone> benchBones = CopyBones(first->m_skel->d);
    const std::vector<PlainBone> armBones = CopyBones(first->m_attach[0].linked->Last()->m_skel->d);
    std::vector<float> slots(12 * benchBones.size());
    int32_t now = 0;
    float sum = 0;
    auto plainLoop = [&] {
        now += 1666;
        for (unsigned i = 0; i < MODELS; ++i) {
            const int32_t t = (int32_t)((i * 331 + now) % 100000);
            sum += PlainPose(benchBones, t, &slots);
            sum += PlainPose(armBones, t, &slots);
        }
    };
    // The two take turns in short rounds, so that the other builds on a shared machine
    // weigh on both alike; each keeps its fastest round, the ratio is of those and the
    // rounds' own ratios give its spread.
    double animated = 1e9, plain = 1e9;
    std::vector<double> ratios;
    for (unsigned round = 0; round < ROUNDS; ++round) {
        const double a = BenchTime(animate, ROUND_S), p = BenchTime(plainLoop, ROUND_S);
        animated = std::min(animated, a);
        plain = std::min(plain, p);
        ratios.push_back(a / p);
    }
    std::sort(ratios.begin(), ratios.end());
    // The same in the thread's own processor time over longer turns, which the other
    // programs of a loaded machine sway far less than the wall clock.
    const unsigned CPU_TURNS = 3, CPU_FRAMES = 1000;
    double cpuRatios[CPU_TURNS];
    for (unsigned turn = 0; turn < CPU_TURNS; ++turn) {
        const double a = ThreadSeconds([&] {
            for (unsigned n = 0; n < CPU_FRAMES; ++n)
                animate();
        });
        const double p = ThreadSeconds([&] {
            for (unsigned n = 0; n < CPU_FRAMES; ++n)
                plainLoop();
        });
        cpuRatios[turn] = p > 0 ? a / p : 0;
    }

    for (HModel model : still) {
        drawn.SetCount(0);
        ModelAnimate(model, FRAME_S, &drawn, 0);
    }
    const double held = BenchTime([&] {
        drawn.SetCount(0);
        for (HModel model : still)
            ModelAnimate(model, FRAME_S, &drawn, 0);
    });
    const bool allStatic = std::all_of(still.begin(), still.end(), [] (HModel model) {
        return !(ModelFromHandle(model)->m_flags & MODEL_FLAGS_MOVING);
    });

    printf("%u models of %zu bones, each with a linked arm of %zu bones (%u graphics models drawn)\n", MODELS,
        benchBones.size(), armBones.size(), drawnCount);
    printf("ModelUpdateAll + ModelAnimate: %.3f ms a frame, %.1f %% of %.1f ms\n", animated * 1000,
        100 * animated * 1000 / FRAME_MS, FRAME_MS);
    printf("plain sample-and-pose loop:    %.3f ms a frame (ratio %.2f)   [checksum %g]\n", plain * 1000,
        animated / plain, sum);
    printf("ratio of %u rounds: lowest %.2f, median %.2f, highest %.2f\n", ROUNDS, ratios.front(),
        ratios[ROUNDS / 2], ratios.back());
    printf("ratio in thread time, %u turns of %u frames each: %.2f, %.2f, %.2f\n", CPU_TURNS, CPU_FRAMES, cpuRatios[0],
        cpuRatios[1], cpuRatios[2]);
    printf("%u static models: %.3f ms a frame, %.3f us each (%s static)\n", MODELS, held * 1000,
        held * 1e6 / MODELS, allStatic ? "all" : "NOT all");

    for (HModel model : models)
        HandleClose((HHandle)model);
    for (HModel model : still)
        HandleClose((HHandle)model);
    ModelShutdown();
    GrDeviceDestroy(device);
    return 0;
}
