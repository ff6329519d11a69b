// The driver's arithmetic on plain values: presentation settings, gamma ramps, window
// placement, viewports, fog and haze, the cursor mask and the crash section's text.
#include <gtest/gtest.h>
#include <windows.h>
#include <cmath>
#include <cstring>
#include "engine/gr/dx9/dxlocal.h"

// Checks the driver's small calculations by giving them plain structs and numbers and comparing
// the results with literals worked out by hand. No window or Direct3D device is made, so a failure
// here points at the arithmetic itself. Most tests walk a table of cases that do not depend on
// each other; the fog and haze test instead drives one context through a series of calls, and its
// later checks rely on what the earlier calls left in it.
TEST(DxPresentation, MultisampleLevelsAndPresentInterval) {
    // One quality per level, looked up only for the non-maskable type: level 2 gives 1 and level 3
    // gives 2, while the maskable rows of the same levels expect quality 0. Level 0 stays without
    // multisampling even on a non-maskable adapter.
    static const uint32_t s_quality[DX_ANTIALIAS_LEVELS] = { 0, 0, 1, 2, 2 };
    static const struct Case {
        uint32_t            level, compat, nonMaskable;
        D3DMULTISAMPLE_TYPE type;
        DWORD               quality;
    } s_cases[] = {
        { 0, 0, 0, D3DMULTISAMPLE_NONE, 0 },
        { 1, 0, 0, D3DMULTISAMPLE_2_SAMPLES, 0 },
        { 3, 0, 0, D3DMULTISAMPLE_4_SAMPLES, 0 },
        { 4, 0, 0, D3DMULTISAMPLE_8_SAMPLES, 0 },
        { 3, COMPAT_NO_MULTISAMPLE, 0, D3DMULTISAMPLE_NONE, 0 },
        { 0, 0, 1, D3DMULTISAMPLE_NONE, 0 },
        { 3, 0, 1, D3DMULTISAMPLE_NONMASKABLE, 2 },
        { 2, 0, 1, D3DMULTISAMPLE_NONMASKABLE, 1 },
    };
    for (const Case & c : s_cases) {
        // A zeroed adapter for each row, so that a compat flag or the non-maskable setting of one
        // row cannot reach the next.
        DxAdapter adapter = {};
        adapter.compatFlags  = c.compat;
        adapter.nonMaskable  = c.nonMaskable;
        adapter.qualityTable = s_quality;
        D3DMULTISAMPLE_TYPE type;
        DWORD quality;
        DxMultisampleChoose(adapter, c.level, &type, &quality);
        EXPECT_EQ(c.type, type) << "level " << c.level << " compat " << c.compat << " non-maskable " << c.nonMaskable;
        EXPECT_EQ(c.quality, quality) << "level " << c.level << " non-maskable " << c.nonMaskable;
    }
    // With a first argument of false the interval is the default one whatever the second says.
    // With true, 0 presents at once and 2 still waits for just one refresh.
    EXPECT_EQ((UINT)D3DPRESENT_INTERVAL_DEFAULT, DxPresentInterval(false, 0));
    EXPECT_EQ((UINT)D3DPRESENT_INTERVAL_DEFAULT, DxPresentInterval(false, 1));
    EXPECT_EQ((UINT)D3DPRESENT_INTERVAL_IMMEDIATE, DxPresentInterval(true, 0));
    EXPECT_EQ((UINT)D3DPRESENT_INTERVAL_ONE, DxPresentInterval(true, 2));
}

// Entry i is 65535 * (i / 255) raised to 1 / gamma, with the fraction cut off: for gamma 2.0,
// entry 64 comes to 32831.6 and is stored as 32831. When the result equals the ramp passed in as
// the previous one, the lowest bit of the last entry of each colour is flipped, which turns 65535
// into 65534.
TEST(DxGammaRamp, PowerCurveWithTheLastBitFlippedWhenUnchanged) {
    static const struct Case {
        float gamma;
        WORD  entries[7];      // at 0, 1, 64, 128, 200, 254, 255
    } s_cases[] = {
        { 1.0f, { 0, 257, 16448, 32896, 51400, 65278, 65535 } },
        { 2.0f, { 0, 4103, 32831, 46431, 58038, 65406, 65535 } },
        { 0.5f, { 0, 1, 4128, 16512, 40313, 65022, 65535 } },
    };
    static const unsigned s_at[] = { 0, 1, 64, 128, 200, 254, 255 };
    // An all-zero previous ramp differs from the curves built here, so the first build of each
    // case comes out without the flipped bit.
    D3DGAMMARAMP zeros = {};
    for (const Case & c : s_cases) {
        D3DGAMMARAMP ramp;
        DxGammaRampBuild(c.gamma, zeros, &ramp);
        for (unsigned k = 0; k < ARRSIZE(s_at); ++k) {
            EXPECT_EQ(c.entries[k], ramp.red[s_at[k]]) << "gamma " << c.gamma << " entry " << s_at[k];
            EXPECT_EQ(c.entries[k], ramp.green[s_at[k]]);
            EXPECT_EQ(c.entries[k], ramp.blue[s_at[k]]);
        }
        // The same ramp again differs in the lowest bit of the last entries only.
        D3DGAMMARAMP again;
        DxGammaRampBuild(c.gamma, ramp, &again);
        EXPECT_EQ(65534, again.red[255]);
        EXPECT_EQ(65534, again.green[255]);
        EXPECT_EQ(65534, again.blue[255]);
        // With the three last entries put back, one memcmp over the whole structure shows that no
        // other entry moved.
        again.red[255] = again.green[255] = again.blue[255] = 65535;
        EXPECT_EQ(0, memcmp(&ramp, &again, sizeof(ramp)));
    }
    // Gamma 1.0 is the identity at every entry, however the power rounds.
    D3DGAMMARAMP identity;
    // Here the curve is 257 * i exactly. A power that rounds a hair low would be cut to 257 * i -
    // 1, which the seven sampled entries above might miss, so this loop visits all 256.
    DxGammaRampBuild(1.0f, zeros, &identity);
    for (unsigned i = 0; i < 256; ++i)
        ASSERT_EQ(257 * i, identity.red[i]) << i;
}

// Kind 0 is the one that clamps. With a caption height of 20, x may run from 20 - width to 1024 -
// 20, so that 20 pixels stay on the work area: -400 becomes -300 for a width of 320, and 1100
// becomes 1004. y runs from 20 to 740. The height is cut to 740 - 20 = 720, hence a bottom of 60 +
// 720 = 780, or to the full 740 when top is 0.
TEST(DxPlaceWindowed, KindsAndClamps) {
    const RECT monitor = { 0, 0, 1024, 768 };
    // Shorter than the monitor by 28 rows, so that kinds 1 and 2 give different rectangles.
    const RECT work    = { 0, 0, 1024, 740 };
    static const struct Case {
        int32_t  x, y, width, height;
        uint32_t kind;
        int32_t  top;
        bool     monitorKnown, atWorkArea;
        RECT     expected;
    } s_cases[] = {
        // Kind 1 fills the work area, kind 2 the monitor.
        { 50, 60, 320, 240, 1, 20, true, false, { 0, 0, 1024, 740 } },
        { 50, 60, 320, 240, 2, 20, true, false, { 0, 0, 1024, 768 } },
        // Kind 0 keeps a place on the work area.
        { 50, 60, 320, 240, 0, 20, true, false, { 50, 60, 370, 300 } },
        { 50, 5, 320, 240, 0, 20, true, false, { 50, 20, 370, 260 } },              // below the caption's room
        { 50, 900, 320, 240, 0, 20, true, false, { 50, 740, 370, 980 } },           // at most the bottom
        { -400, 60, 320, 240, 0, 20, true, false, { -300, 60, 20, 300 } },          // the caption stays reachable
        { 1100, 60, 320, 240, 0, 20, true, false, { 1004, 60, 1324, 300 } },
        { 1100, 60, 320, 240, 0, 20, false, false, { 1100, 60, 1420, 300 } },       // no monitor: x as given
        { 50, 60, 2000, 2000, 0, 20, true, false, { 50, 60, 1074, 780 } },          // no larger than the work area
        { 50, 60, 320, 240, 0, 20, true, true, { 0, 20, 320, 260 } },               // at the work area's corner
        { 50, 60, 2000, 2000, 0, 0, true, false, { 50, 60, 1074, 800 } },           // a child: no caption
    };
    for (const Case & c : s_cases) {
        DxPlaceInput input = {};
        input.x = c.x;
        input.y = c.y;
        input.width = c.width;
        input.height = c.height;
        input.kind = c.kind;
        input.top = c.top;
        input.monitorKnown = c.monitorKnown;
        input.monitor = monitor;
        input.monitorWork = work;
        // Both work areas are the same rectangle, so a row's expected place does not depend on
        // which of the two is read.
        input.storedWork = work;
        input.atWorkArea = c.atWorkArea;
        RECT rect;
        DxPlaceWindowed(input, &rect);
        // The rows have no names, so the message gives the row's index, from the distance between
        // pointers, and the rectangle that came out.
        EXPECT_TRUE(EqualRect(&c.expected, &rect)) << "case " << &c - s_cases << ": " << rect.left << ", " << rect.top
            << ", " << rect.right << ", " << rect.bottom;
    }
}

// The four fractions are left, bottom, right and top, measured from the lower left corner. The
// edges are rounded and the size is the difference between them: half of a width of 5 starts at 2
// and is 5 - 2 = 3 wide, where rounding the size itself would give 2.
TEST(DxViewport, HalvesRoundToEvenAndYPointsUp) {
    static const struct Case {
        float    viewport[4];
        uint32_t width, height;
        DWORD    x, y, w, h;
    } s_cases[] = {
        { { 0, 0, 1, 1 }, 1024, 768, 0, 0, 1024, 768 },
        { { 0, 0.5f, 1, 1 }, 1024, 768, 0, 0, 1024, 384 },
        { { 0, 0, 1, 0.5f }, 1024, 768, 0, 384, 1024, 384 },
        { { 0.5f, 0, 1, 1 }, 5, 3, 2, 0, 3, 3 },          // 2.5 rounds to 2
        { { 0.5f, 0.5f, 1, 1 }, 7, 5, 4, 0, 3, 2 },       // 3.5 rounds to 4, 2.5 to 2
    };
    for (const Case & c : s_cases) {
        const D3DVIEWPORT9 viewport = DxViewportCompute(c.viewport, c.width, c.height);
        EXPECT_EQ(c.x, viewport.X) << "case " << &c - s_cases;
        EXPECT_EQ(c.y, viewport.Y) << "case " << &c - s_cases;
        EXPECT_EQ(c.w, viewport.Width) << "case " << &c - s_cases;
        EXPECT_EQ(c.h, viewport.Height) << "case " << &c - s_cases;
        EXPECT_EQ(0.0f, viewport.MinZ);
        EXPECT_EQ(1.0f, viewport.MaxZ);
    }
}

// The vector holds start, end, 1 / (end - start) and end / (end - start). For 10 and 30 these last
// two are 1/20 and 1.5, so 1.5 - depth / 20 is 1 at the start and 0 at the end.
TEST(DxFogAndHaze, OnOffAndVectors) {
    DxContext context{};
    DxFogSet(&context, 0x00FF8000, 10.0f, 30.0f);
    EXPECT_TRUE(context.fogOn);
    EXPECT_EQ(10.0f, context.fogVector[0]);
    EXPECT_EQ(30.0f, context.fogVector[1]);
    EXPECT_EQ(1.0f / 20.0f, context.fogVector[2]);
    EXPECT_EQ(1.5f, context.fogVector[3]);
    EXPECT_EQ(1.0f, context.fogColor[0]);
    EXPECT_EQ(128.0f / 255.0f, context.fogColor[1]);
    EXPECT_EQ(0.0f, context.fogColor[2]);
    // The colour came in with a top byte of 0, yet its fourth component is 1; the packed value
    // below keeps the byte as given.
    EXPECT_EQ(1.0f, context.fogColor[3]);
    EXPECT_EQ(0x00FF8000u, context.fogColorArgb);
    // Start equal to end is on, with infinite terms; an end of 0 or before the start is
    // off and keeps the last vector.
    DxFogSet(&context, 0, 20.0f, 20.0f);
    EXPECT_TRUE(context.fogOn);
    EXPECT_TRUE(std::isinf(context.fogVector[2]));
    EXPECT_TRUE(std::isinf(context.fogVector[3]));
    DxFogSet(&context, 0, 0.0f, 0.0f);
    EXPECT_FALSE(context.fogOn);
    DxFogSet(&context, 0, 40.0f, 30.0f);
    EXPECT_FALSE(context.fogOn);
    // Still the 20 of the call before last, since the two calls that switched fog off wrote
    // nothing to the vector.
    EXPECT_EQ(20.0f, context.fogVector[0]);

    DxHazeSet(&context, 10.0f, 30.0f);
    EXPECT_TRUE(context.hazeOn);
    EXPECT_EQ(10.0f, context.hazeVector[0]);
    EXPECT_EQ(1.0f / 40.0f, context.hazeVector[1]);
    EXPECT_EQ(1.0f / 20.0f, context.hazeVector[2]);
    EXPECT_EQ(1.5f, context.hazeVector[3]);
    // Unlike fog, haze is switched off when start and end are equal. The vector of the last valid
    // call stays, as the 10 below shows.
    DxHazeSet(&context, 30.0f, 30.0f);
    EXPECT_FALSE(context.hazeOn);
    EXPECT_EQ(10.0f, context.hazeVector[0]);
    // An adapter without haze ignores it.
    context.adapter.compatFlags = COMPAT_NO_HAZE;
    DxHazeSet(&context, 1.0f, 2.0f);
    EXPECT_FALSE(context.hazeOn);
}

// A set mask bit means transparent. In 0x9F, binary 10011111, the two clear bits are pixels 1 and
// 2, while pixel 0 with alpha 127 falls just under the limit of 128. Transparent pixels also have
// their colour zeroed.
TEST(DxCursorMask, AlphaBelowHalfIsTransparent) {
    uint8_t alpha[DX_CURSOR_SIZE * DX_CURSOR_SIZE] = {};
    uint8_t color[DX_CURSOR_SIZE * DX_CURSOR_SIZE * 2];
    // A non-zero fill, so that colours that were zeroed can be told from those left alone.
    memset(color, 0x5A, sizeof(color));
    alpha[0] = 127;
    alpha[1] = 128;
    alpha[2] = 255;
    alpha[DX_CURSOR_SIZE + 7] = 200;
    uint8_t mask[DX_CURSOR_SIZE * 4];
    DxCursorMask(alpha, color, 2, { DX_CURSOR_SIZE, DX_CURSOR_SIZE }, mask);
    EXPECT_EQ(0x9F, mask[0]);                        // pixels 1 and 2 opaque, most significant first
    EXPECT_EQ(0xFF, mask[1]);
    EXPECT_EQ(0xFE, mask[4]);                        // row 1, pixel 7
    EXPECT_EQ(0, color[0] | color[1]);
    EXPECT_EQ(0x5A, color[2]);
    EXPECT_EQ(0x5A, color[(DX_CURSOR_SIZE + 7) * 2]);
    EXPECT_EQ(0, color[(DX_CURSOR_SIZE + 6) * 2]);
}

// A mask row ends on a 16-bit word whatever the width; the planes' rows are packed.
TEST(DxCursorMask, RowsOfOtherWidthsEndOnAWord) {
    // 17 pixels need 17 bits, which round up to 32 bits or 4 bytes; a single pixel still takes 2
    // bytes.
    EXPECT_EQ(2u, DxCursorMaskRowBytes(1));
    EXPECT_EQ(4u, DxCursorMaskRowBytes(17));
    EXPECT_EQ(8u, DxCursorMaskRowBytes(64));
    const Coord2u dims = { 17, 2 };
    uint8_t alpha[17 * 2];
    memset(alpha, 255, sizeof(alpha));
    // The alpha and colour rows follow each other without padding, so row 1 starts at pixel 17,
    // while in the mask it starts at byte 4. Its pixel 16 is the top bit of that row's third byte,
    // mask[6].
    alpha[17 + 16] = 0;                              // row 1, the last pixel
    uint8_t color[17 * 2 * 4];
    memset(color, 0x5A, sizeof(color));
    uint8_t mask[4 * 2];
    DxCursorMask(alpha, color, 4, dims, mask);
    EXPECT_EQ(0, mask[0] | mask[1] | mask[2] | mask[3]);
    EXPECT_EQ(0, mask[4] | mask[5]);
    EXPECT_EQ(0x80, mask[6]);
    EXPECT_EQ(0, color[(17 + 16) * 4]);
    EXPECT_EQ(0x5A, color[(17 + 15) * 4]);
}

// The version is four 16-bit numbers from the top down: 0x0006, 0x000E, 0x000B and 0x0A3F print as
// 6.14.0011.2623, the third padded to four digits. The memory is 255.5 MB and comes out as 256.
TEST(DxDeviceInfo, SectionText) {
    DxAdapter adapter = {};
    adapter.vendorId    = 0x10DE;
    adapter.deviceId    = 0x2C2;
    adapter.compatFlags = 0x40200;
    adapter.videoMemory = 255u * 1024 * 1024 + 0x80000;        // rounds up
    char text[512];
    DxDeviceInfoFormat(text, sizeof(text), adapter, 0x0006000E000B0A3FULL, "Test adapter");
    EXPECT_STREQ("VendorId    = 0x10de\r\nDeviceId    = 0x02c2\r\nVersion     = 6.14.0011.2623\r\n"
        "Description = Test adapter\r\nCompat      = 0x00040200\r\nVidMem      = 256 MB\r\n", text);
}
