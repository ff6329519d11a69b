// Character animation banks: resolving every row in every stance on a fresh bank (the
// first resolutions, through fallbacks and stance orders) and on a warm one (the 16-bit
// cache), against std::lower_bound of the resolved ids over the same sorted ids, in the
// same run. Prints nanoseconds per resolution and the ratios. Needs
// the model writer's "AnimBench.mdl" (the model tests' fixture writes it under
// build/win64/modelfiles, or VD_MODEL_FILES names the folder).
//   tools/winerun build/win64/bench/bench_anim_banks.exe
#include <windows.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "benchagents.h"
#include "benchtime.h"
#include "base/rtl/handle.h"
#include "vd/agentview/avchar.h"
#include "../tests/support/modelfiles.h"
#include "../tests/support/testclock.h"

namespace {

const unsigned BANK_BENCH_PAIRS = AV_ANIM_STANCES * CHAR_ANIMATIONS;

uint32_t ResolveAll (AvAnimBank * bank) {
    uint32_t sink = 0;
    for (uint32_t row = 0; row < CHAR_ANIMATIONS; ++row)
        for (uint32_t stance = 0; stance < AV_ANIM_STANCES; ++stance) {
            uint32_t id, position;
            if (AnimBankFindSequence(bank, stance, row, &id, &position))
                sink += id;
        }
    return sink;
}

} // namespace

int main () {
    const std::wstring path = modelfiles::FolderBesideProgram() + L"AnimBench.mdl";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        fprintf(stderr, "no model files beside the program: run the model tests' fixture first\n");
        return 1;
    }
    CTestClock clock(1000);
    if (!benchagents::CreateWorld({ 0, 0, -60 }, { 1, 0, -60 }))
        return 1;
    HModel model = ModelCreate(path.c_str(), { 0, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    TArray<uint32_t> modelIds;
    ModelGetSequenceIds(model, &modelIds);
    std::vector<uint32_t> ids(modelIds.Ptr(), modelIds.Ptr() + modelIds.Count());
    std::sort(ids.begin(), ids.end());

    // The ids the bank resolves each row and stance to (0 for none), as the reference
    // looks them up.
    std::vector<uint32_t> wanted;
    AvAnimBank * probe = AvAnimBankGet(model, false);
    for (uint32_t row = 0; row < CHAR_ANIMATIONS; ++row)
        for (uint32_t stance = 0; stance < AV_ANIM_STANCES; ++stance) {
            uint32_t id, position;
            wanted.push_back(AnimBankFindSequence(probe, stance, row, &id, &position) ? id : 0);
        }
    AvAnimBankRelease(probe);
    AvAnimBanksDestroy();

    // First resolutions: a fresh bank each round, its creation not counted.
    double firstSeconds = 0;
    unsigned rounds = 0;
    uint32_t sinkFirst = 0;
    while (firstSeconds < 0.25) {
        AvAnimBank * bank = AvAnimBankGet(model, false);
        const double start = BenchSeconds();
        sinkFirst += ResolveAll(bank);
        firstSeconds += BenchSeconds() - start;
        ++rounds;
        AvAnimBankRelease(bank);
        AvAnimBanksDestroy();
    }
    const double nsFirst = firstSeconds / rounds / BANK_BENCH_PAIRS * 1e9;

    AvAnimBank * warm = AvAnimBankGet(model, false);
    uint32_t sinkCached = 0;
    const double nsCached = BenchTime([&] { sinkCached += ResolveAll(warm); }) / BANK_BENCH_PAIRS * 1e9;
    uint32_t sinkRef = 0;
    const double nsRef = BenchTime([&] {
        for (uint32_t id : wanted) {
            auto it = std::lower_bound(ids.begin(), ids.end(), id);
            if (it != ids.end() && *it == id)
                sinkRef += id;
        }
    }) / BANK_BENCH_PAIRS * 1e9;
    AvAnimBankRelease(warm);
    AvAnimBanksDestroy();
    HandleClose((HHandle)model);

    printf("%u sequences, %u resolutions a round (%u rounds of first ones; sinks %u %u %u)\n",
        (unsigned)ids.size(), BANK_BENCH_PAIRS, rounds, sinkFirst & 0xFF, sinkCached & 0xFF, sinkRef & 0xFF);
    printf("%-28s %10s %8s\n", "", "ns each", "ratio");
    printf("%-28s %10.1f %8.2f\n", "first resolution", nsFirst, nsFirst / nsRef);
    printf("%-28s %10.1f %8.2f\n", "cached resolution", nsCached, nsCached / nsRef);
    printf("%-28s %10.1f %8.2f\n", "std::lower_bound of the id", nsRef, 1.0);
    return 0;
}
