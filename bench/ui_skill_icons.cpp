// Skill icon cache: the shared icon cache's bookkeeping over 5,000 icon ids (each looked
// up for its texture and released in a shuffled order; then the set preloaded and
// trimmed to 100), against an unordered_map with a std::list as the recency order doing
// the same work with the same textures, in the same run. Prints microseconds per pass
// and the ratio.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <iterator>
#include <list>
#include <random>
#include <unordered_map>
#include <vector>
#include "benchtime.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grtex.h"
#include "vd/ui/game/controls/gmctltexturecache.h"

namespace {

const unsigned IDS   = 5000;
const unsigned KEPT  = 100;
const uint32_t FIRST = 0x80000;

uint32_t DropAll (uint32_t, uint32_t, const void *) {
    return 0;
}

HGrTexture Load (uint32_t fileId) {
    wchar_t path[FILE_ID_MAX_PATH];
    FileIdStreamToPath(fileId, 0, path);
    return GrTextureCreateFromFile(path, GR_TEXTURE_DRIVER_SINGLE | GR_TEXTURE_SINGLE_LEVEL);
}

// The reference: a map to list positions, least recent at the front.
class CListCache {
public:
    struct Record {
        uint32_t   fileId;
        HGrTexture texture;
        uint32_t   references;
    };
    ~CListCache () { Trim(0); }
    Record & FindOrCreate (uint32_t fileId) {
        auto found = m_index.find(fileId);
        if (found != m_index.end())
            return *found->second;
        m_order.push_back({ fileId, Load(fileId), 0 });
        auto last = std::prev(m_order.end());
        m_index.emplace(fileId, last);
        return *last;
    }
    HGrTexture AddRef (uint32_t fileId) {
        auto found = m_index.find(fileId);
        if (found == m_index.end()) {
            FindOrCreate(fileId);
            found = m_index.find(fileId);
        }
        m_order.splice(m_order.end(), m_order, found->second);
        ++found->second->references;
        return (HGrTexture)HandleDuplicate((HHandle)found->second->texture);
    }
    void Release (uint32_t fileId) { --m_index.find(fileId)->second->references; }
    void Trim (size_t limit) {
        size_t toFree = m_order.size() > limit ? m_order.size() - limit : 0;
        for (auto it = m_order.begin(); it != m_order.end() && toFree;) {
            if (it->references) {
                ++it;
                continue;
            }
            HandleClose((HHandle)it->texture);
            m_index.erase(it->fileId);
            it = m_order.erase(it);
            --toFree;
        }
    }

private:
    std::list<Record>                                       m_order;
    std::unordered_map<uint32_t, std::list<Record>::iterator> m_index;
};

} // namespace

int main () {
    IGrDeviceSetDriverEntry(DDI_INTERFACE_DX9, DropAll);
    HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device) {
        printf("no device\n");
        return 1;
    }
    std::vector<uint32_t> ids(IDS);
    for (unsigned n = 0; n < IDS; ++n)
        ids[n] = FIRST + n;
    std::vector<uint32_t> shuffled = ids;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));

    // Lookups over a loaded set.
    Controls::TextureCache cache;
    for (uint32_t id : ids)
        cache.FindOrCreate(id);
    const double cacheFind = BenchTime([&] {
        for (uint32_t id : shuffled) {
            HGrTexture texture;
            cache.AddRef(id, &texture);
            HandleClose((HHandle)texture);
            cache.Release(id);
        }
    });
    CListCache reference;
    for (uint32_t id : ids)
        reference.FindOrCreate(id);
    const double referenceFind = BenchTime([&] {
        for (uint32_t id : shuffled) {
            HandleClose((HHandle)reference.AddRef(id));
            reference.Release(id);
        }
    });

    // The set preloaded (loading the textures again) and trimmed to the kept count.
    const double cacheTrim = BenchTime([&] {
        for (uint32_t id : ids)
            cache.FindOrCreate(id);
        cache.Trim(KEPT);
    });
    const double referenceTrim = BenchTime([&] {
        for (uint32_t id : ids)
            reference.FindOrCreate(id);
        reference.Trim(KEPT);
    });
    cache.Trim(0);
    reference.Trim(0);

    printf("%u ids: find/add/release cache %8.1f us/pass, map+list %8.1f us/pass, ratio %.2f\n", IDS,
        cacheFind * 1e6, referenceFind * 1e6, cacheFind / referenceFind);
    printf("%u ids: preload+trim to %u cache %8.1f us/pass, map+list %8.1f us/pass, ratio %.2f\n", IDS, KEPT,
        cacheTrim * 1e6, referenceTrim * 1e6, cacheTrim / referenceTrim);
    GrDeviceDestroy(device);
    return 0;
}
