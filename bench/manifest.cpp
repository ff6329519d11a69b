// Decoding a map manifest's file-id list of 4711 ids, against copying the same bytes
// with memcpy in the same run.
//   tools/winerun build/win64/bench/bench_manifest.exe
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include "base/rtl/array.h"
#include "benchtime.h"
#include "vd/mission/missionmanifest.h"

namespace {

// Must fit in 16 bits, since Encode stores the count in two bytes.
const unsigned IDS = 4711;

// Steps as a map's files have them: mostly close together, some hundreds apart, a few far.
std::vector<uint32_t> MakeIds () {
    std::vector<uint32_t> ids;
    uint32_t x = 4711, id = 0x3000;
    for (unsigned i = 0; i < IDS; ++i) {
        // Unsigned arithmetic wraps, so the sequence is the same on every run.
        x = x * 1103515245 + 12345;
        const unsigned kind = (x >> 16) % 100;
        // 85% of steps are 1 to 254, 12% are 255 to 60254 and 3% are 70000 or more, so each of
        // Encode's three forms occurs.
        id += kind < 85 ? 1 + (x >> 8) % 254 : kind < 97 ? 255 + (x >> 4) % 60000 : 70000 + (x >> 2) % 1000000;
        ids.push_back(id);
    }
    return ids;
}

// Writes a two-byte count, the first id in four bytes, then one step per further id, low bytes
// first. The list must not be empty, as ids[0] is read unconditionally.
std::vector<uint8_t> Encode (const std::vector<uint32_t> & ids) {
    std::vector<uint8_t> out = { (uint8_t)ids.size(), (uint8_t)(ids.size() >> 8) };
    const auto put = [&out] (uint32_t value, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i)
            out.push_back((uint8_t)(value >> (8 * i)));
    };
    put(ids[0], 4);
    for (size_t i = 1; i < ids.size(); ++i) {
        const uint32_t step = ids[i] - ids[i - 1];
        // Stored as 0 to 253, which leaves 254 and 255 free as markers for the longer forms.
        if (step >= 1 && step <= 254)
            put(step - 1, 1);
        else if (step >= 255 && step <= 255 + 0xFFFF) {
            // A step of 300 becomes 254, 45, 0.
            put(254, 1);
            put(step - 255, 2);
        }
        else {
            // Also takes a step of 0 from a repeated id, and the wrapped difference of a falling
            // one.
            put(255, 1);
            put(step, 4);
        }
    }
    return out;
}

} // namespace

int main () {
    const std::vector<uint32_t> ids = MakeIds();
    const std::vector<uint8_t> bytes = Encode(ids);
    TArray<uint32_t> decoded;
    // The count is tested before memcmp, which would otherwise read past a short list.
    if (!MissionCliDecodeIdList((unsigned)bytes.size(), bytes.data(), &decoded) || decoded.Count() != IDS
            || memcmp(decoded.Ptr(), ids.data(), IDS * sizeof(uint32_t))) {
        printf("MISMATCH: the decoded list is not the encoded one\n");
        return 1;
    }
    std::vector<uint8_t> copy(bytes.size());
    uint32_t sink = 0;                  // printed, so that neither loop is dropped
    const double decode = BenchTime([&] {
        MissionCliDecodeIdList((unsigned)bytes.size(), bytes.data(), &decoded);
        sink += decoded[IDS - 1];
    });
    const double memcopy = BenchTime([&] {
        memcpy(copy.data(), bytes.data(), bytes.size());
        sink += copy[bytes.size() - 1];
    });
    printf("%u ids in %zu bytes\n", IDS, bytes.size());
    printf("%-10s %10s %10s\n", "", "us", "MB/s");
    // Both rates count encoded bytes, not the larger decoded ids.
    printf("%-10s %10.2f %10.0f\n", "decode", decode * 1e6, bytes.size() / decode / (1024.0 * 1024.0));
    printf("%-10s %10.2f %10.0f\n", "memcpy", memcopy * 1e6, bytes.size() / memcopy / (1024.0 * 1024.0));
    printf("decode / memcpy: %.1f (check %u)\n", decode / memcopy, sink);
    return 0;
}
