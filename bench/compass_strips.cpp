// The compass picture's strip refill against copying its blocks plainly: one 32-texel step
// of the 128 x 128 DXT1 window refills a strip of 32 x 128 texels (256 blocks) from the
// world map's chunks; the reference copies as many 8-byte blocks with memcpy.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "vd/ui/game/compass/compassint.h"
#include "benchtime.h"

namespace {

class CMemorySource : public CCompassMapBits {
protected:
    bool LoadDxt1 (const wchar_t path[], CompassImage * out) override {
        if (wcsncmp(path, L"chunk", 5))
            return false;
        out->width = out->height = COMPASS_MAP_CHUNK;
        out->blocks.SetCount(COMPASS_MAP_CHUNK / 4 * (COMPASS_MAP_CHUNK / 4) * COMPASS_DXT_BLOCK_BYTES);
        for (unsigned i = 0; i < out->blocks.Count(); ++i)
            out->blocks[i] = (uint8_t)(i * 31 + path[6]);
        return true;
    }
    const wchar_t * ChunkFile (uint32_t x, uint32_t y) override {
        m_name = L"chunk " + std::to_wstring(x) + L" " + std::to_wstring(y);
        return m_name.c_str();
    }
private:
    std::wstring m_name;
};

} // namespace

int main () {
    CMemorySource bits;
    CompassMapSource source = {};
    const float rect[4] = { 0, 0, 1024 * 96.0f, 1024 * 96.0f };
    memcpy(source.mapRect, rect, sizeof(rect));
    const int32_t region[4] = { 0, 0, 1024, 1024 };
    memcpy(source.region, region, sizeof(region));
    bits.Init(source);
    // Between two points a step apart, inside one chunk column pair: every update
    // refills one strip from chunks already cached.
    const float y = 300 * 96.0f, x0 = 400 * 96.0f, x1 = 432 * 96.0f;
    bits.Update(x0, y);
    bool east = true;
    unsigned refills = 0;
    const double stripTime = BenchTime([&] {
        refills += bits.Update(east ? x1 : x0, y) ? 1 : 0;
        east = !east;
    });
    const unsigned blocks = 32 / 4 * (bits.Size() / 4);
    std::vector<uint8_t> from(blocks * COMPASS_DXT_BLOCK_BYTES, 1), to(from.size());
    const double copyTime = BenchTime([&] {
        memcpy(to.data(), from.data(), from.size());
        from[0] = to[1];
    });
    printf("window %u x %u, %u blocks a strip (%u refills)\n", bits.Size(), bits.Size(), blocks, refills);
    printf("strip refill             %8.3f us\n", stripTime * 1e6);
    printf("memcpy of its blocks     %8.3f us\n", copyTime * 1e6);
    printf("ratio                    %8.1f\n", stripTime / copyTime);
    return 0;
}
