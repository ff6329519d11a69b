// Timing shared by the benchmark programs.
#pragma once
#include <windows.h>

inline double BenchSeconds () {
    LARGE_INTEGER now, freq;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&freq);
    return (double)now.QuadPart / (double)freq.QuadPart;
}

// Runs op (once first to warm caches and pages) until `target` seconds have passed;
// returns seconds per run.
template <class Op>
double BenchTime (Op op, double target = 0.25) {
    op();
    unsigned runs = 0;
    const double start = BenchSeconds();
    double elapsed;
    do {
        op();
        ++runs;
        elapsed = BenchSeconds() - start;
    } while (elapsed < target);
    return elapsed / runs;
}
