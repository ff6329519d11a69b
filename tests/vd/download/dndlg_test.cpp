/*
 * Draws the download dialogs' controls into memory buffers and compares the pixels, then tries the
 * dialog around them in a real window. A drawing test builds a control on a rectangle, gives it a
 * data block where the case has one, draws it over a known background and checks the result
 * against rows of characters or computed values. The comparison with Pillow also needs reference
 * files, looked up through an environment variable. The dialog test covers access by control id,
 * text on the bar and device notices, and two checks expect the process to exit.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <dbt.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "vd/download/dndlg.h"
#include "base/os/win32/osinput.h"
#include "support/alertsurface.h"
#include "support/child.h"

using surface::CBuffer;

namespace {

const uint32_t HALF_WHITE = 0x80FFFFFF;    // over black: 128 once, 192 if blended twice
const std::map<char, uint32_t> LEGEND = { { '.', 0 }, { '+', 0x808080 }, { '#', 0xFFFFFF } };

// The data word of a control, as the dialogs set it.
template <class T>
void SetWord (T & control, uint32_t value) {
    // The address is that of a parameter which ends with this call, so the tests depend on SetData
    // not keeping the pointer for the later Draw.
    control.SetData(&value, sizeof(value));
}

} // namespace

// The rectangle is centred in the area first and then moved into the window: a width of 30 in
// 90..100 starts at 90 + (10 - 30) / 2 = 80, would end at 110 and is pushed back to 70..100.
// Moving cannot help a rectangle wider than the window, so there the width is cut, 600 becoming
// 0..512.
TEST(DnCenterRect, CentresAndKeepsInsideTheWindow) {
    static const struct Case {
        const char * what;
        OsRect area;
        int w, h, windowWidth, windowHeight;
        OsRect expected;
    } s_cases[] = {
        { "logo in its area",         { 28, 50, 488, 186 }, 460, 136, 512, 360, { 28, 50, 488, 186 } },
        { "larger logo, pushed in",   { 28, 50, 488, 186 }, 512, 360, 512, 360, { 0, 0, 512, 360 } },
        { "odd halves round down",    { 10, 10, 21, 21 }, 5, 4, 100, 100, { 13, 13, 18, 17 } },
        { "past the right edge",      { 90, 0, 100, 10 }, 30, 4, 100, 100, { 70, 3, 100, 7 } },
        { "wider than the window",    { 0, 0, 512, 360 }, 600, 20, 512, 360, { 0, 170, 512, 190 } },
        { "above the top",            { 0, -40, 10, -20 }, 4, 10, 100, 100, { 3, 0, 7, 10 } },
    };
    for (const Case & c : s_cases) {
        OsRect r = DnCenterRect(c.area, c.w, c.h, c.windowWidth, c.windowHeight);
        EXPECT_EQ(c.expected.left, r.left) << c.what;
        EXPECT_EQ(c.expected.top, r.top) << c.what;
        EXPECT_EQ(c.expected.right, r.right) << c.what;
        EXPECT_EQ(c.expected.bottom, r.bottom) << c.what;
    }
}

// A value of 4096 is the full width, and part columns are dropped: 4095 x 10 / 4096 gives 9, so
// the last column fills only at 4096. Larger values are held at the full width.
TEST(CDnCtlBar, FillsItsShareOfTheWidth) {
    static const struct Case {
        bool hasData;
        uint32_t value;
        const char * row;
    } s_cases[] = {
        { false, 0,    ".........." },
        { true,  0,    ".........." },
        { true,  2048, "#####....." },
        { true,  4095, "#########." },
        { true,  4096, "##########" },
        { true,  5000, "##########" },
    };
    for (const Case & c : s_cases) {
        CDnCtlBar bar(1, OsRect{ 0, 0, 10, 2 }, 0xFFFFFFFF);
        // The case without data must not call SetWord, because a word of 0 is still a data block;
        // both have to leave the bar empty.
        if (c.hasData)
            SetWord(bar, c.value);
        CBuffer buffer(10, 2, 0);
        bar.Draw(buffer.Surface());
        buffer.Expect({ c.row, c.row }, LEGEND, std::to_string(c.value).c_str());
    }
}

// The frame takes 2 pixels on each side, which leaves 10 columns inside, so 50 percent fills 5 of
// them. The colour is half transparent on purpose: a pixel covered by both frame and fill would
// come out as 192, which the legend does not hold. Percentages above 100 must stop at the frame.
TEST(CDnCtlPercentBar, FrameAndFillNeverOverlap) {
    static const struct Case {
        bool hasData;
        uint32_t percent;
        const char * middle;     // rows 2 to 5; the two rows above and below are frame
    } s_cases[] = {
        { false, 0,   "++..........++" },
        { true,  0,   "++..........++" },
        { true,  50,  "+++++++.....++" },
        { true,  100, "++++++++++++++" },
        { true,  250, "++++++++++++++" },
    };
    const std::string full(14, '+');
    for (const Case & c : s_cases) {
        CDnCtlPercentBar bar(2, OsRect{ 0, 0, 14, 8 }, HALF_WHITE, 0xFF000000);
        if (c.hasData)
            SetWord(bar, c.percent);
        CBuffer buffer(14, 8, 0);
        bar.Draw(buffer.Surface());     // no dialog: no text
        buffer.Expect({ full, full, c.middle, c.middle, c.middle, c.middle, full, full }, LEGEND,
            std::to_string(c.percent).c_str());
    }
}

TEST(CDnCtlPattern, RepeatsFromEachRowsStart) {
    const uint32_t colours[] = { 0x00110000, 0xFF002200, 0x80000033, 0xFF444444 };   // alpha ignored
    // Seven columns are not a multiple of four colours, so the second row shows where the pattern
    // starts: carried on from the first row it would begin with d instead of a.
    CDnCtlPattern pattern(0, OsRect{ 2, 1, 9, 3 }, 4, colours);
    CBuffer buffer(10, 3, 0x999999);
    pattern.Draw(buffer.Surface());
    buffer.Expect({
        "..........",
        "..abcdabc.",
        "..abcdabc.",
    }, { { '.', 0x999999 }, { 'a', 0x110000 }, { 'b', 0x002200 }, { 'c', 0x000033 }, { 'd', 0x444444 } }, "pattern");
}

TEST(CDnCtlGlint, ABandOfLightOverPixelsInRange) {
    // Target 126 above a high of 0: ramp[j] = 2j; the band's lit pixels have x + y in
    // P - 127 .. P - 1, the brightest on its centre line x + y = P - 64.
    CDnCtlGlint glint(0, OsRect{ 0, 0, 4, 4 }, 0xFF7E7E7E, 0xFF000000, 0xFF000000);
    CBuffer buffer(4, 4, 0);
    buffer.Set(1, 1, 0x050505);        // outside the colour range: stays
    glint.Draw(buffer.Surface());
    buffer.Expect({ "....", ".x..", "....", "...." }, { { '.', 0 }, { 'x', 0x050505 } }, "no data");

    // At P = 4 the origin gets ramp[4 - 1 - 0] = ramp[3] = 6. Each step in x + y takes off 2,
    // until ramp[0] leaves black at x + y = 3.
    SetWord(glint, 4);
    glint.Draw(buffer.Surface());
    buffer.Expect({
        "642.",
        "4x..",
        "2...",
        "....",
    }, { { '.', 0 }, { '6', 0x060606 }, { '4', 0x040404 }, { '2', 0x020202 }, { 'x', 0x050505 } }, "P 4");

    // A new buffer is needed, since the pixels lit at P 4 are no longer black and so lie outside
    // the colour range.
    CBuffer centre(4, 4, 0);
    // Before the centre line the ramp index is x + y - (P - 127), so the origin gets ramp[61] =
    // 0x7A; past it the index is P - 1 - (x + y), so (3, 3) gets ramp[59] = 0x76.
    SetWord(glint, 66);                // the centre line at x + y = 2: ramp[63]
    glint.Draw(centre.Surface());
    centre.Expect({
        "xyzy",
        "yzyx",
        "zyxw",
        "yxwv",
    }, { { 'z', 0x7E7E7E }, { 'y', 0x7C7C7C }, { 'x', 0x7A7A7A }, { 'w', 0x787878 }, { 'v', 0x767676 } }, "P 66");

    CBuffer none(4, 4, 0);
    // The lit range is now x + y in 73..199, while the largest sum in a 4 x 4 buffer is 6.
    SetWord(glint, 200);               // the band has passed
    glint.Draw(none.Surface());
    none.Expect({ "....", "....", "....", "...." }, { { '.', 0 } }, "P 200");
}

namespace {

// The reference made by tools/gen_dn_images.py --reference: the picture's DXT1 blocks
// behind a DDS header, and Pillow's RGBA decode of that file.
struct Reference {
    std::string dds;
    std::string rgba;
};

// Without VD_DN_IMAGES the files are looked for in the current directory.
Reference LoadReference (const char name[]) {
    const char * folder = getenv("VD_DN_IMAGES");
    std::string base = std::string(folder ? folder : ".") + "\\" + name;
    return Reference{ child::ReadFile(base + ".dds"), child::ReadFile(base + ".rgba") };
}

// A DDS file starts with a 4-byte magic number and a 124-byte header; the blocks follow directly.
const size_t DDS_HEADER_BYTES = 128;
// Stands for "nothing drawn here": a transparent texel must leave this colour, and the shading
// test finds transparent texels by it.
const uint32_t BACKGROUND = 0xFF00FF;

} // namespace

TEST(DnImage, EachPictureDecodesAsPillowDecodesItsBlocks) {
    static const struct Picture {
        EDnImage image;
        const char * name;
    } s_pictures[] = {
        { DN_IMAGE_LOGO, "logo" }, { DN_IMAGE_LOGO_CHT, "logo_cht" }, { DN_IMAGE_EMBLEM, "emblem" },
        { DN_IMAGE_BAND, "band" }, { DN_IMAGE_FOLDER, "folder" },
    };
    for (const Picture & p : s_pictures) {
        const DnImage & image = DnGetImage(p.image);
        Reference reference = LoadReference(p.name);
        // Both sizes are checked before anything is indexed, as the loops below read the reference
        // strings without bounds checks.
        ASSERT_EQ(DDS_HEADER_BYTES + image.decodedBytes, reference.dds.size()) << p.name << ": run the images fixture";
        ASSERT_EQ((size_t)image.width * image.height * 4, reference.rgba.size()) << p.name;

        CDnCtlImage control(0, OsRect{ 0, 0, (int)image.width, (int)image.height }, image);
        ASSERT_EQ(image.decodedBytes, control.m_dataBytes);
        // Comparing the compressed blocks first tells a wrong stored stream from a wrong decode.
        EXPECT_EQ(0, memcmp(control.m_data, reference.dds.data() + DDS_HEADER_BYTES, image.decodedBytes))
            << p.name << ": the stored stream does not give the generator's blocks";

        CBuffer buffer(image.width, image.height, BACKGROUND);
        control.Draw(buffer.Surface());
        const uint8_t * blocks = (const uint8_t *)control.m_data;
        unsigned endpoints = 0, interpolated = 0, transparent = 0, mismatches = 0;
        for (unsigned y = 0; y < image.height; ++y) {
            for (unsigned x = 0; x < image.width; ++x) {
                // A DXT1 block is 8 bytes for 4 x 4 pixels, stored row by row. In a picture 16
                // wide, pixel (5, 6) is in block 1 x 4 + 1 = 5, at byte 40.
                const uint8_t * block = blocks + ((y / 4) * (image.width / 4) + x / 4) * 8;
                const unsigned c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
                // Bytes 4 to 7 hold one pixel row each, two bits per pixel with the leftmost
                // lowest; pixel (5, 6) uses byte 6, shifted right by 2.
                const unsigned index = (block[4 + y % 4] >> (2 * (x % 4))) & 3;
                const uint8_t * pillow = (const uint8_t *)&reference.rgba[(y * image.width + x) * 4];
                const uint32_t got = buffer.At(x, y);
                const int channels[3] = { (int)(got >> 16) & 0xFF, (int)(got >> 8) & 0xFF, (int)got & 0xFF };
                // The order of the two endpoint colours selects the block's mode: only with c0 <=
                // c1 does index 3 mean transparent, otherwise it is an interpolated colour.
                if (index == 3 && c0 <= c1) {
                    ++transparent;
                    mismatches += pillow[3] != 0 || got != BACKGROUND;
                    continue;
                }
                const int slack = index < 2 ? 0 : 1;     // Pillow rounds interpolations down
                (index < 2 ? endpoints : interpolated) += 1;
                bool same = pillow[3] == 255;
                for (int c = 0; c < 3; ++c)
                    same = same && abs(channels[c] - pillow[c]) <= slack;
                // Only the first few differences are printed, but the count goes on for the check
                // after the loops.
                if (!same && mismatches++ < 5) {
                    ADD_FAILURE() << p.name << " pixel " << x << "," << y << " index " << index << " got 0x" << std::hex
                        << got << " Pillow " << (int)pillow[0] << "," << (int)pillow[1] << "," << (int)pillow[2];
                }
            }
        }
        EXPECT_EQ(0u, mismatches) << p.name;
        // These counts make sure that the picture really exercised each kind of texel; a
        // comparison that met none would pass without testing it.
        EXPECT_GT(endpoints, 0u) << p.name;
        EXPECT_GT(interpolated, 0u) << p.name;
        if (p.image != DN_IMAGE_BAND) {
            EXPECT_GT(transparent, 0u) << p.name;
        }
    }
}

TEST(DnImage, TilesWholeBlocksAndShades) {
    const DnImage & folder = DnGetImage(DN_IMAGE_FOLDER);
    CDnCtlImage plain(0, OsRect{ 0, 0, 16, 16 }, folder);
    CBuffer once(16, 16, BACKGROUND);
    plain.Draw(once.Surface());

    // 40 x 22: ten block columns (wrapping at four), five block rows; two rows left bare.
    CDnCtlImage tiled(0, OsRect{ 2, 1, 42, 23 }, folder);
    CBuffer buffer(44, 24, BACKGROUND);
    tiled.Draw(buffer.Surface());
    for (unsigned y = 0; y < 24; ++y) {
        for (unsigned x = 0; x < 44; ++x) {
            bool inside = x >= 2 && x < 42 && y >= 1 && y < 21;
            // The tile origin is the control's corner, not the buffer's: x = 18 shows column 0 of
            // the picture again.
            uint32_t expected = inside ? once.At((x - 2) % 16, (y - 1) % 16) : BACKGROUND;
            ASSERT_EQ(expected, buffer.At(x, y)) << x << "," << y;
        }
    }

    // Shading: each channel becomes (below x texel + 128) / 255; transparent texels leave it.
    CDnCtlShadeImage shade(0, OsRect{ 0, 0, 16, 16 }, folder);
    CBuffer shaded(16, 16, 0xC8C8C8);
    shade.Draw(shaded.Surface());
    for (unsigned y = 0; y < 16; ++y) {
        for (unsigned x = 0; x < 16; ++x) {
            uint32_t texel = once.At(x, y);
            // A texel channel of 128 over 200 gives (25600 + 128) / 255 = 100, and 255 gives 200,
            // so white leaves the pixel as it was.
            uint32_t expected = 0;
            for (int shift = 0; shift < 24; shift += 8)
                expected |= ((200 * ((texel >> shift) & 0xFF) + 128) / 255) << shift;
            ASSERT_EQ(texel == BACKGROUND ? 0xC8C8C8u : expected, shaded.At(x, y)) << x << "," << y;
        }
    }

    // A data block replaced by one too short for the picture draws nothing.
    const uint8_t opaqueBlack[8] = { 0, 0, 0, 0, 0, 0, 0, 0 };
    // This is a single block where a 16 x 16 picture needs sixteen. It decodes to opaque black, so
    // even a partial draw would show against the background.
    plain.SetData(opaqueBlack, sizeof(opaqueBlack));
    CBuffer untouched(16, 16, BACKGROUND);
    plain.Draw(untouched.Surface());
    for (unsigned y = 0; y < 16; ++y) {
        for (unsigned x = 0; x < 16; ++x)
            ASSERT_EQ(BACKGROUND, untouched.At(x, y)) << x << "," << y;
    }
}

namespace {

// Counts the calls of the arrival hook, so that the test can tell which device notices reach it.
class CTestDnDlg : public CDnDlg {
public:
    CTestDnDlg () : CDnDlg("Veldrune", 100, 60, false) {}
    void OnDeviceArrival () override { ++m_arrivals; }
    unsigned m_arrivals = 0;
};

} // namespace

TEST(CDnDlg, PagesControlDataAndTheDeviceHook) {
    CTestDnDlg dialog;
    CDnCtlPercentBar * bar = new CDnCtlPercentBar(2, OsRect{ 0, 0, 100, 30 }, 0xFF464646, 0xFF000000);
    CDnCtlChoice * choice = new CDnCtlChoice(3, OsRect{ 0, 30, 100, 45 }, 0xFFE0E0E0, 0xFFFFFFFF, 0, 0x004, "Run");
    CDnCtlButton * button = new CDnCtlButton(4, OsRect{ 0, 45, 50, 60 }, 0xFFD4D0C8, 0xFF000000, 0, "OK");
    dialog.AddControls({ new CAlertPanel(0, OsRect{ 0, 0, 100, 60 }, 0xFFFFFFFF), bar, choice, button });
    // Focus and default look are masked out, which leaves the flags under test. The 0x004 passed
    // to the choice's constructor must be among its flags.
    EXPECT_EQ(0x01Du, choice->m_flags & ~(ALERT_CTL_FOCUSED | ALERT_CTL_DEFLOOK));
    EXPECT_EQ(0x011u, button->m_flags & ~(ALERT_CTL_FOCUSED | ALERT_CTL_DEFLOOK));
    EXPECT_TRUE(choice->m_flags & ALERT_CTL_FOCUSED);      // the first tab stop

    const uint32_t half = 50;
    dialog.SetControlData(2, &half, sizeof(half));
    EXPECT_EQ(sizeof(half), bar->m_dataBytes);
    dialog.SetControlText(3, "Reinstall");
    EXPECT_STREQ("Reinstall", choice->Text());
    // The text is held as the control's data block, so clearing the block by id also takes the
    // text away.
    dialog.SetControlData(3, nullptr, 0);
    EXPECT_EQ(nullptr, choice->Text());

    // The percentage is written in the middle of the bar.
    surface::PumpAll();
    std::vector<uint32_t> pixels = surface::CaptureClient(OsWindowGetHandle(&dialog), 100, 60);
    // Counts pure black pixels in a 30 x 20 area around the bar's centre (50, 15). The fill is
    // 0x464646, so it adds nothing to the count, and the low limit does not tie the test to exact
    // glyph shapes.
    unsigned ink = 0;
    for (unsigned y = 5; y < 25; ++y) {
        for (unsigned x = 35; x < 65; ++x)
            ink += pixels[y * 100 + x] == 0;
    }
    EXPECT_GT(ink, 10u);

    HWND window = OsWindowGetHandle(&dialog);
    // Device notices carry a pointer, so they are sent, never posted.
    SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
    // SendMessageA returns only after the window has handled the message, so the count can be read
    // at once. The removal notice before it must not add to it.
    SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ(1u, dialog.m_arrivals);

    // The control pointers taken above are not used after this call.
    dialog.ClearControls();
    EXPECT_EQ(0u, dialog.m_controls.Count());
    dialog.m_state = -1;
    // No control has id 9. EXPECT_EXIT runs the call in a child process, which must end with code
    // 1 and write "control" to its error output; this process goes on.
    EXPECT_EXIT(dialog.SetControlText(9, "x"), ::testing::ExitedWithCode(1), "control");
}

TEST(CDnCtlPattern, NeedsAColour) {
    CDnCtlPattern pattern(0, OsRect{ 0, 0, 2, 2 }, 0, nullptr);
    CBuffer buffer(2, 2, 0);
    // The pattern is constructed outside the child's statement, so having no colours must be
    // accepted there and end the process only on drawing.
    EXPECT_EXIT(pattern.Draw(buffer.Surface()), ::testing::ExitedWithCode(1), "patternCount");
}
