// Cursors on a device over the recording driver: the hardware cursor (command 4) where
// the adapter has one, else the software model drawn over the interface; the built-in
// arrow; the drag frame.
#include "drawtest.h"
#include "engine/gr/img/imgdxt.h"

using namespace frametest;

namespace {

const uint32_t ADAPTER_HARDWARE_CURSOR = 0x40;

class CursorTest : public DrawTest {
protected:
    // The cursor commands and draw batches the driver saw since the last call: "c5 (3,4)"
    // for a cursor with a texture, "c- (0,0)" for none, "d" for a draw.
    std::string Seen () {
        GrDeviceFlush(m_device);
        std::string seen;
        for (const ddirec::Record & record : m_driver.Records()) {
            if (record.command == DDI_CMD_CURSOR) {
                const DdiCmdCursor cursor = record.As<DdiCmdCursor>();
                seen += std::string(seen.empty() ? "" : " ") + (cursor.textureId == DDI_INVALID_ID ? "c-" : "c") + " (" +
                    std::to_string(cursor.hotX) + "," + std::to_string(cursor.hotY) + ")";
            }
            else if (record.command == DDI_CMD_DRAW_BATCH) {
                seen += std::string(seen.empty() ? "" : " ") + "d";
            }
        }
        m_driver.Clear();
        return seen;
    }
    // Frames go and the first one comes again on an adapter with these flags.
    void Restart (uint32_t adapterFlags) {
        m_driver.adapterFlags = adapterFlags;
        FrameRootDestroy();
        FrameIdReclaim();
        m_root = FrameGetId(FrameRootCreate());
        ScreenReset();
        FrameLayoutUpdate();
        Seen();
    }
    void Frame (bool withDraw = false) {
        FrameCursorUpdate();
        if (withDraw)
            FrameCursorDraw();
    }
};

TEST_F(CursorTest, TheHardwareCursorFollowsTheArtShownAndTheCounter) {
    Restart(ADAPTER_HARDWARE_CURSOR);
    Frame(true);
    EXPECT_EQ("c (0,0)", Seen());
    Frame(true);                            // nothing changed: nothing sent, nothing drawn
    EXPECT_EQ("", Seen());

    // Hiding removes the cursor at once; showing hands it over at the next update.
    FrameShowCursor(false);
    EXPECT_EQ("c- (0,0)", Seen());
    FrameShowCursor(false);
    FrameShowCursor(true);
    Frame();
    EXPECT_EQ("", Seen());
    FrameShowCursor(true);
    Frame();
    EXPECT_EQ("c (0,0)", Seen());

    // A frame's own cursor from a file that does not exist: the texture placeholder at
    // the given hot spot, shown at once while the mouse is over the frame.
    const FrameId a = Create(0, 'A');
    FrameCursorActivate(a);
    Frame();
    EXPECT_EQ("", Seen());                  // no own cursor: system cursor 0, already shown
    FrameSetCursorFile(a, L"no such cursor.tga", { 3, 4 });
    Frame();
    EXPECT_EQ("c (3,4)", Seen());
    // Another frame's cursor changes nothing.
    const FrameId b = Create(0, 'B');
    FrameSetCursor(b, 2);
    Frame();
    EXPECT_EQ("", Seen());

    // Destroying the frame shows the current system cursor.
    FrameSetSystemCursorFile(1, L"also missing.tga", { 8, 0 });
    FrameCursorSetSystem(1);
    FrameDestroy(a);
    Frame();
    EXPECT_EQ("c (8,0)", Seen());
}

TEST_F(CursorTest, TheSoftwareCursorIsDrawnWhileTheCounterIsAtLeastZero) {
    Restart(0);
    Frame(true);
    EXPECT_EQ("d", Seen());
    FrameShowCursor(false);
    Frame(true);
    EXPECT_EQ("", Seen());
    FrameShowCursor(true);
    Frame(true);
    EXPECT_EQ("d", Seen());
}

TEST_F(CursorTest, TheFirstFrameLearnsTheKindOfCursorBeforeAnyRender) {
    struct Case {
        uint32_t     adapterFlags;
        const char * hidden;        // what hiding sends at once
        const char * shown;         // and the first render after showing
    };
    const Case cases[] = {
        { ADAPTER_HARDWARE_CURSOR, "c- (0,0)", "c (0,0)" },
        { 0, "", "d" },             // a software cursor: only the counter changes
    };
    for (const Case & c : cases) {
        SCOPED_TRACE(c.adapterFlags);
        Restart(c.adapterFlags);
        FrameShowCursor(false);
        EXPECT_EQ(c.hidden, Seen());
        FrameShowCursor(true);
        Frame(true);
        EXPECT_EQ(c.shown, Seen());
    }
}

TEST_F(CursorTest, TheDragFrameFollowsTheCursorAndTakesNoMouse) {
    FrameCursorMoved({ 0.5f, 0.5f });
    const FrameId drag = FrameDragCreateFrame(0, Proc('D'), nullptr, { 40, 20 }, { 10, 5 });
    ASSERT_TRUE(drag);
    EXPECT_TRUE(FrameTestStyles(drag, FRAME_STYLE_POPUP));
    EXPECT_TRUE(FrameIsDragFrame(FrameFromId(drag)));
    EXPECT_EQ(0u, FrameFromId(drag)->mouse.flags);
    FrameLayoutUpdate();
    // Its top-left corner at the cursor (500, 400) minus the grab offset.
    ExpectRect({ 490, 385, 530, 405 }, Outer(drag));
    FrameCursorMoved({ 0.25f, 0.25f });
    FrameLayoutUpdate();
    ExpectRect({ 240, 185, 280, 205 }, Outer(drag));
    EXPECT_EQ(1u, FrameDragDestroyFrame());
    EXPECT_FALSE(FrameIsValid(drag));
    EXPECT_EQ(0u, FrameDragDestroyFrame());
}

TEST(FrameCursorArrow, IsWhiteOutlinedInBlackWithItsTipAtTheTopLeft) {
    uint32_t texels[32][32];
    unsigned alphaEnc, colorEnc;
    ImgDxtGetCoding(GR_FORMAT_DXT1, &alphaEnc, &colorEnc);
    const uint8_t * blocks = FrameCursorArrowBlocks();
    for (unsigned by = 0; by < 8; ++by) {
        for (unsigned bx = 0; bx < 8; ++bx) {
            uint32_t block[2];
            memcpy(block, blocks + (by * 8 + bx) * 8, 8);
            uint32_t pixels[16];
            ImgDxtDecodeBlock(pixels, block, alphaEnc, colorEnc);
            for (unsigned i = 0; i < 16; ++i)
                texels[by * 4 + i / 4][bx * 4 + i % 4] = pixels[i];
        }
    }
    auto alpha = [](uint32_t texel) { return texel >> 24; };
    auto rgb = [](uint32_t texel) { return texel & 0xFFFFFF; };
    EXPECT_EQ(0xFFu, alpha(texels[0][0]));           // the tip: outline
    EXPECT_EQ(0u, rgb(texels[0][0]));
    EXPECT_EQ(0u, alpha(texels[0][31]));             // beside it: transparent
    EXPECT_EQ(0u, alpha(texels[31][31]));
    // Down the arrow: black at its left edge, white inside, black at its right edge.
    EXPECT_EQ(0u, rgb(texels[12][0]));
    EXPECT_EQ(0xFFFFFFu, rgb(texels[12][4]));
    EXPECT_EQ(0xFFu, alpha(texels[12][4]));
    unsigned right = 0;
    while (right + 1 < 32 && alpha(texels[12][right + 1]))
        ++right;
    EXPECT_EQ(0u, rgb(texels[12][right]));
    EXPECT_EQ(0u, alpha(texels[12][right + 1]));
}

} // namespace
