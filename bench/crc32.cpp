// CRC-32 throughput against zlib's crc32 on the same buffer in the same run.
//   tools/winerun build/win64/bench/bench_crc32.exe
#include <windows.h>
#include <zlib.h>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "base/rtl/crc.h"
#include "benchtime.h"

// Times a checksum callable over five rounds of repeated calls and keeps the fastest round, in
// units of 2^20 bytes per second. main fills one 16 MiB buffer and runs both implementations over
// prefixes of it. The last checksum comes back through result, so main can compare the two values.
template <class F>
static double BestMBps (F compute, size_t bytes, unsigned repeats, uint32_t * result) {
    double best = 0;
    for (unsigned round = 0; round < 5; ++round) {
        double start = BenchSeconds();
        for (unsigned i = 0; i < repeats; ++i)
            *result = compute();
        double elapsed = BenchSeconds() - start;
        double mbps = (double)bytes * repeats / elapsed / (1024.0 * 1024.0);
        if (mbps > best)
            best = mbps;
    }
    return best;
}

int main () {
    // Repeats fall as the size grows, so that short inputs still fill a measurable round: 64 *
    // 400000 is 25.6 MB.
    static const struct Size { size_t bytes; unsigned repeats; } s_sizes[] = {
        { 64, 400000 }, { 4096, 20000 }, { 1 << 20, 200 }, { 16 << 20, 12 },
    };
    std::vector<uint8_t> buffer(16 << 20);
    uint32_t x = 1;
    for (uint8_t & b : buffer) {
        // Unsigned wraparound is intended; the byte comes from bits 16 to 23 because the low bits
        // of such a generator repeat quickly.
        x = x * 1103515245 + 12345;
        b = (uint8_t)(x >> 16);
    }

    printf("%10s %12s %12s %8s\n", "bytes", "ours MB/s", "zlib MB/s", "ratio");
    for (const Size & size : s_sizes) {
        uint32_t ours = 0, theirs = 0;
        double oursMBps = BestMBps([&] { return CrcCompute(0, buffer.data(), size.bytes); }, size.bytes, size.repeats, &ours);
        double zlibMBps = BestMBps([&] { return (uint32_t)crc32(0, buffer.data(), (uInt)size.bytes); }, size.bytes, size.repeats, &theirs);
        printf("%10zu %12.0f %12.0f %8.2f%s\n", size.bytes, oursMBps, zlibMBps, oursMBps / zlibMBps,
            ours == theirs ? "" : "  MISMATCH");
        if (ours != theirs)
            return 1;
    }
    return 0;
}
