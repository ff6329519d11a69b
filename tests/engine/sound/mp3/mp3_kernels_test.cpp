// Processor detection and the kernel choice over forced flags; the SSE windowing
// against the plain one on the corpus.
#include <gtest/gtest.h>
#include <cstdlib>
#include "engine/sound/mp3/mp3.h"
#include "engine/sound/mp3/mp3local.h"
#include "corpus.h"

using namespace IMp3;

// Follows the kernel choice from processor identification to flags, from flags to a kind of kernel
// for each stage, and from there to the function pointers in g_kernels. The first two tests work
// from tables of made-up flags, so the outcome does not depend on the machine, apart from one
// check of the real processor. The tests that switch kernels save g_kernels after Mp3Startup and
// put it back at the end, since the whole process shares it.
TEST(Mp3Kernels, DetectionRule) {
    const uint32_t MMX = 1u << 23, SSE = 1u << 25, NOW = 1u << 31;
    static const struct Case {
        bool hasCpuid; uint32_t features, extMax, extFeatures; unsigned flags;
    } s_cases[] = {
        { false, MMX | SSE, 0x80000001u, NOW, 0 },                   // no identification instruction
        { true,  SSE,       0x80000001u, NOW, 0 },                   // no MMX: nothing else counts
        { true,  MMX,       0,           0,   0 },
        { true,  MMX | SSE, 0x80000000u, NOW, CPU_SSE },             // no extended function 0x80000001
        { true,  MMX | SSE, 0x80000008u, 0,   CPU_SSE },
        { true,  MMX,       0x80000001u, NOW, CPU_3DNOW },
        { true,  MMX | SSE, 0x80000001u, NOW, CPU_SSE | CPU_3DNOW },
    };
    for (const Case & c : s_cases)
        EXPECT_EQ(CpuFlagsFromId(c.hasCpuid, c.features, c.extMax, c.extFeatures), c.flags)
            << c.hasCpuid << " " << std::hex << c.features << " " << c.extMax << " " << c.extFeatures;
    // Every x86-64 processor has SSE.
    EXPECT_TRUE(CpuDetect() & CPU_SSE);
}

TEST(Mp3Kernels, SelectionRule) {
    static const struct Case {
        // One column serves both IMDCT sizes and the DCT, which are expected to agree. SSE changes
        // only the windowing, where it also wins over 3DNow!.
        unsigned flags; EKernel transforms, window;
    } s_cases[] = {
        { 0,                   KERNEL_X87,   KERNEL_X87 },
        { CPU_SSE,             KERNEL_X87,   KERNEL_SSE },
        { CPU_3DNOW,           KERNEL_3DNOW, KERNEL_3DNOW },
        { CPU_3DNOW | CPU_SSE, KERNEL_3DNOW, KERNEL_SSE },
    };
    Mp3Startup();
    const Kernels saved = g_kernels;
    for (const Case & c : s_cases) {
        const KernelChoice choice = ChooseKernels(c.flags);
        EXPECT_EQ(choice.imdct36, c.transforms) << c.flags;
        EXPECT_EQ(choice.imdct12, c.transforms) << c.flags;
        EXPECT_EQ(choice.dct32, c.transforms) << c.flags;
        EXPECT_EQ(choice.window, c.window) << c.flags;
        // No 3DNow! kernels are built: their choice falls to the plain ones.
        SelectKernels(c.flags);
        EXPECT_EQ(g_kernels.imdct36, &Imdct36X87);
        EXPECT_EQ(g_kernels.imdct12, &Imdct12X87);
        EXPECT_EQ(g_kernels.dct32, &Dct32X87);
        // With CPU_3DNOW alone the choice is KERNEL_3DNOW, yet the plain windowing is installed.
        EXPECT_EQ(g_kernels.window, c.window == KERNEL_SSE ? &WindowSse : &WindowX87) << c.flags;
    }
    g_kernels = saved;
}

TEST(Mp3Kernels, SseWindowingAgreesWithPlain) {
    Mp3Startup();
    const Kernels saved = g_kernels;
    static Mp3Stream s_stream;
    const std::vector<corpus::Entry> entries = corpus::List();
    ASSERT_FALSE(entries.empty());
    for (const corpus::Entry & e : entries) {
        const corpus::Bytes data = corpus::Mp3(e);
        // Both passes use the plain transforms, so any difference comes from the windowing.
        SelectKernels(0);
        const std::vector<int16_t> plain = corpus::DecodeAll(&s_stream, data);
        SelectKernels(CPU_SSE);
        const std::vector<int16_t> sse = corpus::DecodeAll(&s_stream, data);
        // The loop below indexes both results by the length of the first.
        ASSERT_EQ(plain.size(), sse.size()) << e.name;
        int worst = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            worst = std::max(worst, abs(plain[i] - sse[i]));
        // The two versions may round differently, so a 16-bit sample may be off by one step.
        EXPECT_LE(worst, 1) << e.name;
    }
    g_kernels = saved;
}
