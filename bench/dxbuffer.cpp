// Vertex buffers and the triangle sort of the Direct3D driver: filling dynamic buffers
// (allocate, lock, copy, unlock, frame end) against a memcpy of the same bytes, and the
// back-to-front triangle sort against std::sort with the same order on the same keys.
// Prints bytes per second and triangles per second.
#include <windows.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include "benchdx.h"
#include "benchtime.h"
#include "engine/gr/dx9/dxlocal.h"

namespace {

void BenchSort () {
    std::mt19937 rng(103);
    const uint32_t vertices = 20000, triangles = 20000;
    std::vector<float> depths(vertices);
    std::uniform_real_distribution<float> unit(0, 100);
    for (float & depth : depths)
        depth = unit(rng);
    std::vector<uint16_t> mesh(triangles * 3);
    // Vertex numbers stay below 20,000, so the cast to 16 bits loses nothing.
    for (uint16_t & index : mesh)
        index = (uint16_t)(rng() % vertices);
    std::vector<uint16_t> work(mesh.size());
    const double sort = BenchTime([&] {
        // The sort reorders its input in place, so each run starts from a fresh copy of the
        // unsorted mesh. Without it, later runs would time already sorted data. The reference
        // likewise rebuilds its items inside the timed call.
        work = mesh;
        DxTriangleSort(work.data(), (uint32_t)work.size(), depths.data(), DX_SORT_SUM_DEPTH);
    });
    std::vector<DxSortTriangle> items(triangles);
    const double reference = BenchTime([&] {
        for (uint32_t t = 0; t < triangles; ++t) {
            memcpy(items[t].index, &mesh[3 * t], 6);
            // The key is the plain sum of the three corner depths, matching DX_SORT_SUM_DEPTH:
            // depths 10, 20 and 30 give 60.
            items[t].key = depths[mesh[3 * t]] + depths[mesh[3 * t + 1]] + depths[mesh[3 * t + 2]];
        }
        std::sort(items.begin(), items.end(), DxTriangleBefore);
    });
    printf("triangle sort, %u triangles: %.1f M/s; std::sort with keys: %.1f M/s; ratio %.2f\n", triangles,
        triangles / sort * 1e-6, triangles / reference * 1e-6, sort / reference);
}

void BenchFill () {
    HWND window = nullptr;
    IDirect3DDevice9 * device = BenchDxDevice(&window);
    if (!device) {
        printf("buffer fill: no device\n");
        return;
    }
    DxContext * context = new DxContext();
    context->device = device;
    const uint32_t stride = 32, count = 2048, items = 16;      // 64 KiB a draw item
    std::vector<uint8_t> source((size_t)stride * count, 0x5A);
    std::vector<uint8_t> dest(source.size());
    const double fill = BenchTime([&] {
        for (uint32_t item = 0; item < items; ++item) {
            DxBufferAlloc * alloc = DxBufferAllocate(context, false, stride, count, true);
            // Only a lock that returned memory is written and unlocked; a null result skips both.
            if (void * data = DxBufferLock(context, alloc)) {
                memcpy(data, source.data(), source.size());
                DxBufferUnlock(alloc);
            }
        }
        // Frame end is part of the timed call, so its cost is spread over the 16 draw items.
        DxBufferFrameEnd(context);
    });
    const double copy = BenchTime([&] {
        for (uint32_t item = 0; item < items; ++item)
            memcpy(dest.data(), source.data(), source.size());
    });
    const double bytes = (double)source.size() * items;
    printf("dynamic buffer fill: %.0f MB/s; memcpy: %.0f MB/s; ratio %.2f\n", bytes / fill * 1e-6,
        bytes / copy * 1e-6, fill / copy);
    // Teardown order matters: the buffers are released while the context still holds a live
    // device, then the device, then the context, and last the window the device was made with.
    DxBufferReleaseAll(context);
    context->device->Release();
    delete context;
    DestroyWindow(window);
}

} // namespace

int main () {
    BenchSort();
    BenchFill();
    return 0;
}
