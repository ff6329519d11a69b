// Screen sizes, interface units and the pixel scale.
#include <cmath>
#include "frametest.h"

using namespace frametest;

TEST_F(FrameTest, ScreenSizesGiveInterfaceUnits) {
    static const struct Case {
        unsigned w, h;
        int      fontScale;
        // 640 x 480 at nine tenths would give about 711 x 533 units, below the least size, so both
        // sides are stretched by 792 / 640 = 1.2375 and the pixel scale stays 1.
        float    unitsX, unitsY, pixel;
    } s_cases[] = {
        {  640,  480,  0, 792.0f,  594.0f, 1.0f },           // at least 792 x 536 units
        {  800,  480,  0, 893.33f, 536.0f, 1.0f },
        {  800,  600,  0, 888.89f, 666.67f, 1.0f / 0.9f },   // diagonal below 1280: nine tenths
        { 1024,  768,  0, 1024.0f, 768.0f, 1.0f },           // diagonal exactly 1280
        { 1280, 1024,  0, 1280.0f, 1024.0f, 1.0f },
        { 1280, 1024, -1, 1422.2f, 1137.8f, 1.0f / 0.9f },   // a smaller font set
        {  800,  600, -2, 1111.1f, 833.33f, 1.0f / 0.72f },
        { 65536, 65536, 0, 65536.0f, 65536.0f, 1.0f },      // the squared diagonal does not wrap
    };
    for (const Case & c : s_cases) {
        // The font scale has to be set first, because FrameSetScreenSize works out the units from
        // it. 800 x 600 at scale -2 gives 0.9 * 0.8 = 0.72, hence 800 / 0.72 = 1111.1 units.
        FrameFontSetScale(c.fontScale);
        FrameSetScreenSize(c.w, c.h);
        float x, y;
        FrameScreenGetUnits(&x, &y);
        EXPECT_NEAR(c.unitsX, x, 0.05f) << c.w << " x " << c.h << " scale " << c.fontScale;
        EXPECT_NEAR(c.unitsY, y, 0.05f) << c.w << " x " << c.h << " scale " << c.fontScale;
        EXPECT_NEAR(c.pixel, FrameGetPixelScale(), 1e-5f) << c.w << " x " << c.h << " scale " << c.fontScale;
    }
    FrameFontSetScale(0);

    EXPECT_FLOAT_EQ(1.0f, FrameFontGetScale());
    FrameFontSetScale(-5);
    // A negative scale takes off a tenth per step, 1 - 5 * 0.1 = 0.5, while the positive 3 below
    // leaves the factor at 1.
    EXPECT_FLOAT_EQ(0.5f, FrameFontGetScale());
    FrameFontSetScale(3);
    EXPECT_FLOAT_EQ(1.0f, FrameFontGetScale());
    FrameFontSetScale(0);
}

TEST_F(FrameTest, OnlyANewPixelSizeIsBroadcast) {
    FrameSetScreenSize(1001, 701);
    const FrameId listener = Create(0, 'S');
    FrameSubscribeMsg(listener, FRAME_MSG_SCREEN_SIZE);
    g_trace.Clear();
    FrameSetScreenSize(1001, 701);
    EXPECT_EQ(0u, g_trace.Count('S', FRAME_MSG_SCREEN_SIZE));
    FrameSetScreenSize(1002, 701);
    FrameSetScreenSize(1002, 701);
    EXPECT_EQ(1u, g_trace.Count('S', FRAME_MSG_SCREEN_SIZE));

    // A new scale alone changes the units but is no new screen size.
    FrameFontSetScale(-1);
    FrameSetScreenSize(1002, 701);
    FrameFontSetScale(0);
    EXPECT_EQ(1u, g_trace.Count('S', FRAME_MSG_SCREEN_SIZE));
    // The diagonal is about 1223, so 0.9 for the screen times 0.9 for scale -1 gives 0.81. Setting
    // the scale back to 0 has no effect here until the next FrameSetScreenSize.
    EXPECT_NEAR(1.0f / 0.81f, FrameGetPixelScale(), 1e-5f);
}
