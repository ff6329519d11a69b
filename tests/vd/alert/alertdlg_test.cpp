/*
 * Checks the alert's drawing functions and controls pixel by pixel in small memory buffers,
 * without a window. A test fills a CBuffer with a background, draws through its Surface and
 * compares the result with rows of characters, whose legend gives the colour each character stands
 * for. The cases build up from one blended pixel through rectangles, frames and bevels to a whole
 * button; the last test looks at flags and text instead. Colours passed to the drawing carry alpha
 * in the top byte, while the buffer holds 0xRRGGBB, so 0xFFFFFFFF is expected as 0xFFFFFF.
 */
#include <gtest/gtest.h>
#include "vd/alert/alertdlg.h"
#include "support/alertsurface.h"

using surface::CBuffer;

namespace {

const uint32_t WHITE = 0xFFFFFFFF;
// A second blend gives (255*128 + 128*127 + 128) / 255 = 192, so a pixel that two sides of a shape
// both draw stands out from the expected 0x808080.
const uint32_t HALF_WHITE = 0x80FFFFFF;    // over black: 128 once, 192 if blended twice

// Right and bottom are exclusive, so the plain width and height cover the whole buffer.
OsRect Whole (const CBuffer & buffer) {
    return OsRect{ 0, 0, (int)buffer.m_width, (int)buffer.m_height };
}

} // namespace

TEST(AlertBlendPixel, RoundsEachChannelByTheAlpha) {
    static const struct Case {
        uint32_t background;    // 0xRRGGBB
        // 0xAARRGGBB. The sum is cut off after adding 128, not rounded again: in the third case
        // green is (0*128 + 255*127 + 128) / 255 = 127 and blue is (255*128 + 0*127 + 128) / 255 =
        // 128.
        uint32_t colour;
        uint32_t expected;
    } s_cases[] = {
        { 0x64FF00, 0x00C800FF, 0x64FF00 },   // alpha 0: nothing changes
        { 0x64FF00, 0xFFC800FF, 0xC800FF },   // alpha 255: the colour
        { 0x64FF00, 0x80C800FF, 0x967F80 },   // 128: (200*128+100*127+128)/255 = 150, 127, 128
        { 0x000000, 0x01FFFFFF, 0x010101 },   // 1: (255+128)/255 = 1
    };
    for (const Case & c : s_cases) {
        CBuffer buffer(1, 1, c.background);
        AlertBlendPixel(buffer.m_pixels.data(), c.colour);
        EXPECT_EQ(c.expected, buffer.At(0, 0)) << std::hex << c.colour << " over " << c.background;
    }
}

TEST(AlertFillRect, CoversTheRectangleClippedToTheSurface) {
    CBuffer buffer(5, 4, 0);
    // Covers columns 1 and 2 of rows 1 and 2, as right and bottom are exclusive.
    AlertFillRect(buffer.Surface(), WHITE, OsRect{ 1, 1, 3, 3 });
    // Clipping to the 5 x 4 surface leaves column 4 in rows 0 and 1.
    AlertFillRect(buffer.Surface(), HALF_WHITE, OsRect{ 4, -2, 9, 2 });   // partly outside
    buffer.Expect({
        "....+",
        ".##.+",
        ".##..",
        ".....",
    }, { { '.', 0 }, { '#', 0xFFFFFF }, { '+', 0x808080 } }, "fill");
}

TEST(AlertDrawFrame, RowsAndColumnsOfTheThickness) {
    static const struct Case {
        // At 5 wide and 3 thick the sides would be columns 0-2 and 2-4, sharing column 2; at 4 x 3
        // and 2 thick, top and bottom would share row 1. Shared pixels must be blended once only.
        // At 7 wide, column 3 stays open between the sides.
        unsigned width, height, thickness;
        uint32_t colour;
        std::vector<std::string> rows;
    } s_cases[] = {
        { 6, 5, 1, WHITE, { "######", "#....#", "#....#", "#....#", "######" } },
        { 8, 7, 2, WHITE, { "########", "########", "##....##", "##....##", "##....##", "########", "########" } },
        // Thicker than half the width: the sides meet, every pixel blended once.
        { 5, 9, 3, HALF_WHITE, { "+++++", "+++++", "+++++", "+++++", "+++++", "+++++", "+++++", "+++++", "+++++" } },
        { 7, 9, 3, HALF_WHITE, { "+++++++", "+++++++", "+++++++", "+++.+++", "+++.+++", "+++.+++", "+++++++", "+++++++", "+++++++" } },
        // Thicker than the width and than half the height.
        { 3, 10, 4, HALF_WHITE, { "+++", "+++", "+++", "+++", "+++", "+++", "+++", "+++", "+++", "+++" } },
        { 4, 3, 2, HALF_WHITE, { "++++", "++++", "++++" } },
    };
    for (const Case & c : s_cases) {
        CBuffer buffer(c.width, c.height, 0);
        AlertDrawFrame(buffer.Surface(), c.colour, Whole(buffer), c.thickness);
        std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " t" + std::to_string(c.thickness);
        buffer.Expect(c.rows, { { '.', 0 }, { '#', 0xFFFFFF }, { '+', 0x808080 } }, what.c_str());
    }
}

TEST(AlertDrawFocusRect, EveryOtherBorderPixelWithoutCorners) {
    static const struct Case {
        // Dots sit at odd offsets from the top left, stopping before the far corner. At width 6
        // that gives x 1 and 3, as 5 is a corner; at height 4 only y 1, as 3 is one.
        unsigned width, height;
        std::vector<std::string> rows;
    } s_cases[] = {
        { 6, 5, { ".#.#..", "#....#", "......", "#....#", ".#.#.." } },
        { 7, 2, { ".#.#.#.", ".#.#.#." } },
        { 7, 4, { ".#.#.#.", "#.....#", ".......", ".#.#.#." } },
        { 1, 1, { "." } },
    };
    for (const Case & c : s_cases) {
        CBuffer buffer(c.width, c.height, 0);
        AlertDrawFocusRect(buffer.Surface(), WHITE, Whole(buffer));
        std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        buffer.Expect(c.rows, { { '.', 0 }, { '#', 0xFFFFFF } }, what.c_str());
    }
    CBuffer empty(3, 3, 0);
    // One rectangle has no width, the other has its bottom above its top; neither may leave a dot.
    AlertDrawFocusRect(empty.Surface(), WHITE, OsRect{ 2, 0, 2, 3 });
    AlertDrawFocusRect(empty.Surface(), WHITE, OsRect{ 0, 2, 3, 1 });
    empty.Expect({ "...", "...", "..." }, { { '.', 0 } }, "empty rectangles");
}

TEST(AlertDrawBevel, EdgesFaceAndHalfDarkOuterLines) {
    static const struct Case {
        const char * what;
        // The edge colours keep this alpha, so with alpha 0 the edges vanish together with the
        // face.
        uint32_t colour;
        // Thickness of the two edges, followed by what is added to each channel for them, clamped
        // to 0-255. For raised, 0x80 + 64 = 0xC0 and 0x80 - 32 = 0x60. With a dark edge of 2, its
        // outer line has half the dark colour, 0x30 here, and leaves as many background pixels
        // free at the bottom left as the light edge is thick. With a dark edge of 1 there is no
        // outer line.
        unsigned light, dark;
        int lightDelta, darkDelta;
        std::map<char, uint32_t> legend;
        std::vector<std::string> rows;
    } s_cases[] = {
        { "raised", 0xFF808080, 1, 2, 64, -32,
          { { '.', 0x123456 }, { 'L', 0xC0C0C0 }, { 'F', 0x808080 }, { 'D', 0x606060 }, { 'H', 0x303030 } },
          { "LLLLDH", "LFFFDH", "LFFFDH", "LDDDDH", ".HHHHH" } },
        { "pressed", 0xFF808080, 2, 2, -64, -64,
          { { '.', 0x123456 }, { 'L', 0x404040 }, { 'F', 0x808080 }, { 'D', 0x404040 }, { 'H', 0x202020 } },
          { "LLLL..", "LLLLDH", "LLFFDH", "LLDDDH", "..HHHH" } },
        { "pressed default", 0xFF808080, 1, 1, -64, -64,
          { { '.', 0x123456 }, { 'L', 0x404040 }, { 'F', 0x808080 }, { 'D', 0x404040 } },
          { "LLLLLD", "LFFFFD", "LFFFFD", "LFFFFD", "LDDDDD" } },
        { "clamped", 0xFFF0F0F0, 1, 2, 64, -64,
          { { '.', 0x123456 }, { 'L', 0xFFFFFF }, { 'F', 0xF0F0F0 }, { 'D', 0xB0B0B0 }, { 'H', 0x585858 } },
          { "LLLLDH", "LFFFDH", "LFFFDH", "LDDDDH", ".HHHHH" } },
        { "invisible", 0x00808080, 1, 2, 64, -64,
          { { '.', 0x123456 } },
          { "......", "......", "......", "......", "......" } },
    };
    for (const Case & c : s_cases) {
        // The background differs from every colour a bevel draws here, so a dot in the rows means
        // the pixel was not touched.
        CBuffer buffer(6, 5, 0x123456);
        AlertDrawBevel(buffer.Surface(), c.colour, Whole(buffer), c.light, c.dark, c.lightDelta, c.darkDelta);
        buffer.Expect(c.rows, c.legend, c.what);
    }
}

TEST(CAlertButton, DefaultFocusedLookAndSizeLimits) {
    // Default look: a black frame around the bevel inset by 1, and the focus rectangle
    // inset by 4 (here 4 x 2 pixels: two dots).
    CAlertButton button(1, OsRect{ 0, 0, 12, 10 }, 0xFF808080, 0xFF000000, ALERT_CTL_DEFAULT, nullptr);
    // The first argument holds the new values, the second the mask of flags to change.
    button.SetFlags(ALERT_CTL_DEFLOOK | ALERT_CTL_FOCUSED, ALERT_CTL_DEFLOOK | ALERT_CTL_FOCUSED);
    CBuffer buffer(12, 10, 0x123456);
    // An inset of 4 leaves columns 4-7 and rows 4-5 for the focus rectangle. Its only odd offset
    // before the corner is 1, so the dots fall on x 5 in both rows.
    button.Draw(buffer.Surface());
    buffer.Expect({
        "KKKKKKKKKKKK",
        "KLLLLLLLLDHK",
        "KLFFFFFFFDHK",
        "KLFFFFFFFDHK",
        "KLFFFKFFFDHK",
        "KLFFFKFFFDHK",
        "KLFFFFFFFDHK",
        "KLDDDDDDDDHK",
        "K.HHHHHHHHHK",
        "KKKKKKKKKKKK",
    }, { { '.', 0x123456 }, { 'K', 0 }, { 'L', 0xC0C0C0 }, { 'F', 0x808080 }, { 'D', 0x404040 }, { 'H', 0x202020 } },
       "default focused");

    // Too small for anything, and too small for the focus rectangle.
    CAlertButton thin(1, OsRect{ 0, 0, 1, 5 }, 0xFF808080, 0xFF000000, 0, nullptr);
    // Even when pressed and focused, a button 1 pixel wide must leave the surface as it was.
    thin.SetFlags(ALERT_CTL_PRESSED | ALERT_CTL_FOCUSED, ALERT_CTL_PRESSED | ALERT_CTL_FOCUSED);
    CBuffer untouched(1, 5, 0x123456);
    thin.Draw(untouched.Surface());
    untouched.Expect({ ".", ".", ".", ".", "." }, { { '.', 0x123456 } }, "1 pixel wide");

    CAlertButton small(1, OsRect{ 0, 0, 8, 8 }, 0xFF808080, 0xFF000000, 0, nullptr);
    // An inset of 4 on each side of 8 pixels leaves nothing for the focus rectangle.
    small.SetFlags(ALERT_CTL_FOCUSED, ALERT_CTL_FOCUSED);
    CBuffer face(8, 8, 0x123456);
    small.Draw(face.Surface());
    // Columns and rows 1 to 5 are the face: the light edge takes 0, the dark edge 6 and 7.
    for (unsigned y = 1; y < 6; ++y) {
        for (unsigned x = 1; x < 6; ++x)
            EXPECT_EQ(0x808080u, face.At(x, y)) << "no focus dots at " << x << "," << y;
    }
}

TEST(CAlertCtl, FlagsAndOwnedText) {
    char text[] = "copied";
    CAlertText control(7, OsRect{ 1, 2, 11, 22 }, 0xFF000000, ALERT_TEXT_WRAP, text);
    // Changing the source afterwards shows that the control keeps its own copy.
    text[0] = 'X';
    EXPECT_STREQ("copied", control.Text());
    // Six letters and the terminating zero.
    EXPECT_EQ(7u, control.m_dataBytes);
    EXPECT_EQ(10, control.m_width);
    EXPECT_EQ(20, control.m_height);
    control.SetFlags(0x0F0, 0x0FF);
    EXPECT_EQ(0x0F0u, control.m_flags);
    // Bits outside the mask stay. From 0x0F0, the mask 0x180 clears 0x080, leaving 0x070, and the
    // value sets 0x100: 0x170.
    control.SetFlags(0x100, 0x180);
    EXPECT_EQ(0x170u, control.m_flags);

    // Null text stays null with a size of zero; it does not become an empty string.
    CAlertText none(0, OsRect{ 0, 0, 1, 1 }, 0, 0, nullptr);
    EXPECT_EQ(nullptr, none.Text());
    EXPECT_EQ(0u, none.m_dataBytes);
    CAlertButton button(2, OsRect{}, 0, 0, ALERT_CTL_DEFAULT, "OK");
    EXPECT_EQ(0x01Du, button.m_flags);
    // Underlining is not passed in: the link adds it to the text flags it is given, and it sets
    // control flags of its own as well.
    CAlertLink link(1, OsRect{}, 0, 0, ALERT_TEXT_BOLD, "x");
    EXPECT_EQ(0x019u, link.m_flags);
    EXPECT_EQ(ALERT_TEXT_UNDERLINE | ALERT_TEXT_BOLD, link.m_textFlags);
}
