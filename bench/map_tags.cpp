// The world map's tag refresh on a drag: which of world 0's 362 listed maps get a tag in
// the view as it moves a step (each map's place, its kind, the player's access and the
// icon point against the view), against the access tests of those maps alone, in the same
// run. The realm's game data (written beside the program by the composite benchmark's
// fixture), every map of world 0's list given a place spread over the world and reached.
//   tools/winerun build/win64/bench/bench_map_tags.exe
#include <cstdio>
#include <string>
#include <vector>
#include "benchtime.h"
#include "vd/char/charlocal.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constmission.h"
#include "vd/ui/game/map/gmmaplocal.h"
#include "../tests/support/diskfile.h"

namespace {

const uint32_t WORLD = 0;
const float    WORLD_W = 8192, WORLD_H = 9216;     // gen_gamedata.WORLD_SIZES[0]
const float    VIEW_W = 1024, VIEW_H = 768;        // a view zoomed in, one unit a pixel
const unsigned STEPS = 64;                          // a drag across the world

} // namespace

int main () {
    const std::vector<uint8_t> gameData = diskfile::Read(diskfile::ExeFile(L"composites\\gamedata.bin"));
    if (gameData.empty() || !ConstGameDataLoad(gameData.data(), (unsigned)gameData.size())) {
        fprintf(stderr, "no game data beside the program (build bench_composite_set)\n");
        return 1;
    }
    uint32_t count = 0;
    const uint32_t * listed = ConstMissionGetWorldMissions(WORLD, &count);
    std::vector<uint32_t> maps;
    CharCliContext * c = CharCliGetContext();
    for (uint32_t i = 0; listed && i < count; ++i) {
        const uint32_t map = listed[i];
        if (!map || map >= MISSIONS)
            continue;
        ConstMissionClientData row = ConstMissionGetClientData(map);
        row.world = WORLD;
        row.mapType = 0;
        row.flags = 0;
        row.position[0] = (uint32_t)(i * 2654435761u % (uint32_t)WORLD_W);
        row.position[1] = (uint32_t)(i * 40503u % (uint32_t)WORLD_H);
        ConstMissionStandIn(map, row);
        c->missionBits[4].Set(map);
        maps.push_back(map);
    }

    static bool wanted[MISSIONS];
    unsigned tagged = 0;
    const double refresh = BenchTime([&] {
        tagged = 0;
        for (unsigned s = 0; s < STEPS; ++s) {
            const float x = (WORLD_W - VIEW_W) * (float)s / STEPS, y = (WORLD_H - VIEW_H) * (float)s / STEPS;
            const float area[4] = { x - 200, y - 100, x + VIEW_W + 200, y + VIEW_H + 100 };
            GmMapWorldWantedTags(WORLD, area, wanted);
            for (uint32_t m : maps)
                tagged += wanted[m];
        }
    });
    unsigned open = 0;
    const double access = BenchTime([&] {
        open = 0;
        for (unsigned s = 0; s < STEPS; ++s)
            for (uint32_t m : maps)
                open += (GmMapGetAccess(m) & (GM_MAP_ACCESS_ICON | GM_MAP_ACCESS_NAME)) != 0;
    });
    printf("world %u: %u of %u listed maps with rows; %u tags in view over %u drag steps\n", WORLD,
        (unsigned)maps.size(), count, tagged, STEPS);
    printf("tag refresh a step %8.2f us\naccess tests alone %8.2f us (%u open)\nratio %.2f\n",
        refresh / STEPS * 1e6, access / STEPS * 1e6, open, refresh / access);
    ConstMissionStandInReset();
    ConstGameDataUnload();
    return 0;
}
