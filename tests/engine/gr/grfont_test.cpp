#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "engine/gr/grfont.h"
#include "engine/gr/grglyph.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grmodellocal.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "support/ddirecorder.h"
#include "support/diskfile.h"
#include "support/fontline.h"
#include "support/fuzzseed.h"
#include "support/glyphcode.h"
#include "support/loglines.h"
#include "support/pageend.h"
#include "support/scopeddevice.h"
#include "support/testclock.h"

namespace {

// Range files live in a folder beside the test program, named by the test, wherever
// the program runs from.
std::wstring RangePath (const char name[]) {
    std::wstring path = diskfile::ExeFolder(L"font_ranges");
    for (const char * c = name; *c; ++c)
        path += (wchar_t)*c;
    return path + L".bin";
}

std::wstring WriteRange (const char name[], const std::vector<uint8_t> & data) {
    const std::wstring path = RangePath(name);
    FILE * file = _wfopen(path.c_str(), L"wb");
    EXPECT_TRUE(file);
    if (file) {
        fwrite(data.data(), 1, data.size(), file);
        fclose(file);
    }
    return path;
}

// count solid glyphs of width w (rows of 255 with a blank column each side) of a cell h.
std::vector<uint8_t> SolidGlyphs (unsigned count, unsigned w, unsigned h) {
    std::vector<uint8_t> data;
    for (unsigned i = 0; i < count; ++i) {
        std::vector<uint8_t> pixels(w * h, 255);
        for (unsigned y = 0; y < h; ++y)
            pixels[y * w] = pixels[y * w + w - 1] = 0;
        const std::vector<uint8_t> record = glyphcode::Encode(0, w, h, pixels);
        data.insert(data.end(), record.begin(), record.end());
    }
    return data;
}

class GrFontTest : public testing::Test {
protected:
    void SetUp () override { GrFontEndFrame(); }
    // Width in font units (height = cell height).
    float Measure (HGrFont font, const wchar_t text[], uint32_t flags = 0, unsigned * chars = nullptr) {
        uint32_t metrics[2];
        GrFontGetMetrics(metrics, font);
        float width = -1;
        GrFontMeasureText(font, text, (unsigned)wcslen(text), 1e6f, (float)metrics[1], flags, chars, &width);
        return width;
    }

    CTestClock m_clock { 1000 };
};

TEST_F(GrFontTest, SpacesAndMissingCharactersAdvanceBySpaceWidth) {
    HGrFont font = GrFontCreateBuiltIn();
    const GrFontLevels levels = GrFontGetLevels(font);
    EXPECT_EQ(6u, levels.spaceWidth) << "(21 + 3) / 4";
    EXPECT_EQ(1u, levels.letterSpacing) << "(21 + 23) / 24";
    EXPECT_FLOAT_EQ(6, Measure(font, L" "));
    EXPECT_FLOAT_EQ(12, Measure(font, L"  "));
    EXPECT_FLOAT_EQ(6, Measure(font, L"\x0400"));
    // A non-automatic font keeps its fixed levels whatever the glyphs are.
    EXPECT_EQ(0, levels.level[0]);
    EXPECT_EQ(255, levels.level[1]);
    EXPECT_EQ(255, levels.level[2]);
    EXPECT_EQ(255, levels.level[3]);
    HandleClose((HHandle)font);
}

TEST_F(GrFontTest, MarkersAndMaximumWidth) {
    HGrFont font = GrFontCreateBuiltIn();
    unsigned chars = 0;
    EXPECT_FLOAT_EQ(Measure(font, L"A"), Measure(font, L"_A", GR_FONT_MARKER, &chars)) << "the marker takes no room";
    EXPECT_EQ(2u, chars);
    EXPECT_FLOAT_EQ(Measure(font, L"_"), Measure(font, L"__", GR_FONT_MARKER)) << "\"__\" is one underscore";
    EXPECT_LT(Measure(font, L"AV"), Measure(font, L"AV", GR_FONT_BOLD)) << "bold adds a unit of spacing";

    // A maximum below the first character: nothing fits.
    float width = -1;
    GrFontMeasureText(font, L"W", 1, 0.5f, 21, 0, &chars, &width);
    EXPECT_EQ(0u, chars);
    EXPECT_EQ(0, width);
    // Twice the height: twice the width; a maximum between two characters stops there.
    const float one = Measure(font, L"H");
    GrFontMeasureText(font, L"HHHH", 4, 2 * one + 0.1f, 42, 0, &chars, &width);
    EXPECT_GE(4.0f * one, width);
    EXPECT_EQ(1u, chars) << "two H at double height are wider than twice one";
    HandleClose((HHandle)font);
}

TEST_F(GrFontTest, TwoRangeCacheReloadAndNoRetry) {
    const uint32_t metrics[2] = { 8, 8 };
    HGrFont font = GrFontCreate(false, metrics);
    GrFontAddRange(font, 'A', 'Z' + 1, WriteRange("cache_upper", SolidGlyphs(26, 5, 8)).c_str());
    GrFontAddRange(font, 'a', 'z' + 1, WriteRange("cache_lower", SolidGlyphs(26, 4, 8)).c_str());
    const std::wstring missing = RangePath("cache_missing");
    DeleteFileW(missing.c_str());
    GrFontAddRange(font, '0', '9' + 1, missing.c_str());
    EXPECT_EQ(2u, GrFontGetRangeState(font, 0));

    const unsigned scans = GrFontGetRangeScans();
    Measure(font, L"AaAaAaBbZz");
    EXPECT_EQ(scans + 2, GrFontGetRangeScans()) << "alternating two ranges scans once for each";
    EXPECT_EQ(0u, GrFontGetRangeState(font, 0));
    EXPECT_EQ(0u, GrFontGetRangeState(font, 1));

    // A file that cannot be opened: logged, its characters measure as spaces, no retry.
    CLogLines log;
    EXPECT_FLOAT_EQ(2 * 2, Measure(font, L"12")) << "space width (8 + 3) / 4";
    EXPECT_TRUE(log.Saw(L"2:Failed to load font range 0x30 - 0x3a"));
    EXPECT_EQ(1u, GrFontGetRangeState(font, 2));
    WriteRange("cache_missing", SolidGlyphs(10, 3, 8));
    Measure(font, L"12");
    EXPECT_EQ(1u, GrFontGetRangeState(font, 2)) << "a failed range is never retried";

    // Idle for more than 300000 ms: unloaded, then loaded again on use. The lower
    // range was used just now and stays.
    m_clock.Advance(300000);
    GrFontEndFrame();
    Measure(font, L"a");
    m_clock.Advance(1);
    GrFontEndFrame();
    GrFontUnloadIdleRanges();
    EXPECT_EQ(4u, GrFontGetRangeState(font, 0));
    EXPECT_EQ(0u, GrFontGetRangeState(font, 1));
    const float width = Measure(font, L"A");
    EXPECT_EQ(0u, GrFontGetRangeState(font, 0));
    EXPECT_LT(0, width);

    // The cache flushed: every loaded range goes, however recently used, and loads again.
    GrFontCacheFlush();
    EXPECT_EQ(4u, GrFontGetRangeState(font, 0));
    EXPECT_EQ(4u, GrFontGetRangeState(font, 1));
    EXPECT_EQ(1u, GrFontGetRangeState(font, 2)) << "a failed range stays failed";
    EXPECT_FLOAT_EQ(width, Measure(font, L"A"));
    EXPECT_EQ(0u, GrFontGetRangeState(font, 0));
    HandleClose((HHandle)font);
}

TEST_F(GrFontTest, AutomaticLevelsFromAKnownHistogram) {
    // One glyph: 15 x 0, 10 x 102, 30 x 141, 20 x 198, 5 x 247, 40 x 255.
    std::vector<uint8_t> pixels;
    const struct { uint8_t level; unsigned count; } runs[] = {
        { 0, 15 }, { 102, 10 }, { 141, 30 }, { 198, 20 }, { 247, 5 }, { 255, 40 },
    };
    for (const auto & run : runs)
        pixels.insert(pixels.end(), run.count, run.level);
    const uint32_t metrics[2] = { 10, 24 };
    HGrFont font = GrFontCreate(true, metrics);
    GrFontAddRange(font, 'A', 'B', WriteRange("levels", glyphcode::Encode(0, 8, 15, pixels)).c_str());
    Measure(font, L"A");
    const GrFontLevels levels = GrFontGetLevels(font);
    // Level 2: the mode from the median of 1..254 (141) up; level 1: the 90th
    // percentile of 1..140; level 3: the 95th of 142..255.
    EXPECT_EQ(0, levels.level[0]);
    EXPECT_EQ(102, levels.level[1]);
    EXPECT_EQ(141, levels.level[2]);
    EXPECT_EQ(255, levels.level[3]);
    EXPECT_EQ(51, levels.threshold);
    EXPECT_EQ(1u, levels.letterSpacing);
    EXPECT_EQ(6u, levels.spaceWidth);
    HandleClose((HHandle)font);
}

TEST_F(GrFontTest, CorruptRangeKeepsTheGlyphsBeforeTheFault) {
    const uint32_t metrics[2] = { 8, 8 };
    HGrFont font = GrFontCreate(false, metrics);
    std::vector<uint8_t> data = SolidGlyphs(2, 4, 8);
    data.push_back(0x00);       // a 1 x 1 record of type 5
    data.push_back(0x50);
    const std::vector<uint8_t> more = SolidGlyphs(1, 4, 8);
    data.insert(data.end(), more.begin(), more.end());
    GrFontAddRange(font, 'A', 'Z', WriteRange("corrupt", data).c_str());
    CLogLines log;
    const float ab = Measure(font, L"AB");
    EXPECT_LT(Measure(font, L"A"), ab);
    EXPECT_FLOAT_EQ(2, Measure(font, L"C")) << "from the bad record on: no glyphs";
    EXPECT_EQ(0u, GrFontGetRangeState(font, 0));
    EXPECT_TRUE(log.Saw(L"Corrupt font range 0x41 - 0x5a"));
    HandleClose((HHandle)font);

    // More records than characters: the extra ones are ignored.
    font = GrFontCreate(false, metrics);
    GrFontAddRange(font, 'A', 'C', WriteRange("extra", SolidGlyphs(5, 4, 8)).c_str());
    EXPECT_FLOAT_EQ(2, Measure(font, L"C"));
    EXPECT_LT(2, Measure(font, L"B"));
    HandleClose((HHandle)font);
}

TEST_F(GrFontTest, BuildFrequencyScoreOnTheSetClock) {
    HGrFont font = GrFontCreateBuiltIn();
    const float pos[2] = { 0, 0 }, clip[4] = { 0, 0, 100, 100 };
    auto frame = [&] (unsigned builds, unsigned ms) {
        for (unsigned i = 0; i < builds; ++i)
            HandleClose((HHandle)GrFontBuildModel(font, L"x", 1, 10, pos, clip, 0xFFFFFFFF, 0));
        m_clock.Advance(ms);
        GrFontEndFrame();
    };
    frame(0, 200);
    EXPECT_EQ(0u, GrFontGetScore());
    frame(51, 10);
    EXPECT_EQ(0u, GrFontGetScore()) << "a first frame of more than 50 adds nothing";
    frame(51, 10);
    EXPECT_EQ(50u, GrFontGetScore()) << "a second one adds its 51, less one";
    frame(50, 10);
    EXPECT_EQ(99u, GrFontGetScore());
    frame(0, 101);
    EXPECT_EQ(0u, GrFontGetScore()) << "a gap over 100 ms below 800 resets";

    CLogLines log;
    unsigned frames = 0;
    while (!log.Saw(L"Extremely frequent calls") && frames < 30) {
        frame(50, 20);
        ++frames;
    }
    EXPECT_EQ(17u, frames) << "800 / 49 frames of 50 builds";
    EXPECT_EQ(0u, GrFontGetScore());
    HandleClose((HHandle)font);
}

TEST_F(GrFontTest, SingleBandPagesAreCutToTheirRows) {
    HGrFont font = GrFontCreateBuiltIn();
    const float pos[2] = { 0, 0 }, clip[4] = { -1000, -1000, 1000, 1000 };
    HGrModel model = GrFontBuildModel(font, L"Hi!", 3, 21, pos, clip, 0xFFFFFFFF, 0);
    const GrFontPagePlace * pages;
    ASSERT_EQ(1u, GrFontGetLastPages(&pages));
    EXPECT_EQ(32u, pages[0].pageHeight) << "one band of 22 rows";
    EXPECT_EQ(24u, pages[0].height) << "22 rows up to a multiple of 4";
    EXPECT_EQ(GR_FONT_LAYER, IGrModelFromHandle(model)->m_layer);
    EXPECT_EQ(1u, IGrModelFromHandle(model)->m_submodel.Count());
    HandleClose((HHandle)model);

    // A text longer than a band: pages of several bands keep their full height.
    std::wstring longText(40, L'W');
    model = GrFontBuildModel(font, longText.c_str(), (unsigned)longText.size(), 21, pos, clip, 0xFFFFFFFF, 0);
    ASSERT_EQ(1u, GrFontGetLastPages(&pages));
    EXPECT_EQ(256u, pages[0].width);
    EXPECT_EQ(pages[0].pageHeight, pages[0].height);
    HandleClose((HHandle)model);

    // Empty text and text wholly outside the clip still make a model (of one empty page).
    const float away[2] = { 5000, 5000 };
    for (const float * at : { pos, away }) {
        model = GrFontBuildModel(font, L"", 0, 21, at, clip, 0xFFFFFFFF, 0);
        ASSERT_TRUE(model);
        HandleClose((HHandle)model);
        model = GrFontBuildModel(font, L"Hi", 2, 21, away, clip, 0xFFFFFFFF, GR_FONT_UNDERLINE);
        HandleClose((HHandle)model);
    }
    HandleClose((HHandle)font);
}

//===========================================================================
// On the recording driver: the page in its sheet, the quad's texture coordinates
//===========================================================================
TEST_F(GrFontTest, PagesInSheetsAndQuadsOnTheRecordingDriver) {
    ddirec::CRecorder driver;
    CScopedDevice device(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    ASSERT_TRUE(device);
    HGrFont font = GrFontCreateBuiltIn();
    const float pos[2] = { 0, 0 }, clip[4] = { -1000, -1000, 1000, 1000 };
    const uint32_t color = 0xFFFFFFFF;
    HGrModel model = GrFontBuildModel(font, L"!!", 2, 21, pos, clip, color, 0);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetFrustum(model);
    GrDeviceDrawModels(device, 1, &model, 0);
    ASSERT_TRUE(GrDeviceFlush(device));
    unsigned batches = 0;
    for (const ddirec::Record & record : driver.Records())
        batches += record.command == DDI_CMD_DRAW_BATCH;
    EXPECT_EQ(1u, batches);

    const GrFontPagePlace * pages;
    ASSERT_EQ(1u, GrFontGetLastPages(&pages));
    const GrFontPagePlace page = pages[0];
    const DdiCallbacks & callbacks = driver.Callbacks();
    Coord2u dims;
    uint32_t levels, flags, format, bits;
    callbacks.DdiTextureGetDesc(page.textureId, &dims, &levels, &flags);
    EXPECT_EQ(256u, dims.x);
    EXPECT_EQ(256u, dims.y);
    EXPECT_EQ(1u, levels);
    callbacks.DdiTextureGetFormat(page.textureId, 0, &format, &bits);
    EXPECT_EQ((uint32_t)GR_FORMAT_ARGB4444, format);

    // The sheet as the driver pulls it (slot 31) against a reference composed from
    // the glyph records, the plain ramp of white and the placement: '!' is no letter,
    // so the second starts where the first one's record ends; the band begins one
    // column left of the text.
    std::vector<uint16_t> sheet(256 * 256, 0xDEAD);
    callbacks.DdiTextureBlt(page.textureId, sheet.data(), GR_FORMAT_ARGB4444, 512, 0);
    std::vector<uint8_t> coverage(page.pageWidth * page.pageHeight, 0);
    const uint32_t w = FontLineDraw(coverage.data(), page.pageWidth, 2).glyphWidth;
    // The band is the power of two at least the text's 2w + 2 columns; the page
    // (at least as wide as the band is high) is empty past it.
    uint32_t bandWidth = 4;
    while (bandWidth < 2 * w + 2)
        bandWidth <<= 1;
    unsigned inked = 0;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) {
            const uint8_t level = coverage[y * page.pageWidth + x];
            const uint16_t expected = x >= bandWidth ? 0 : (uint16_t)ImgFmtConvertPixel(GR_FORMAT_ARGB4444,
                GR_FORMAT_ARGB8888, ((uint32_t)level << 24) | (color & 0xFFFFFF));
            inked += level != 0;
            ASSERT_EQ(expected, sheet[(page.y + y) * 256 + page.x + x]) << "page pixel " << x << ", " << y;
        }
    EXPECT_LT(20u, inked);

    // The quad: 2w + 2 clip columns, 21 rows, one unit a pixel; texture coordinates
    // moved into the sheet and nudged by half a texel.
    const CIGrModel * object = IGrModelFromHandle(model);
    ASSERT_EQ(1u, object->m_submodel.Count());
    const GrGeosetData & geo = object->m_submodel[0].drawGeoset->Data();
    ASSERT_EQ(4u, geo.m_vertexCount);
    ASSERT_EQ(6u, geo.m_indexCount);
    ASSERT_EQ(20u, geo.m_stride);
    const float * v = (const float *)geo.m_vertex;
    const float px = (float)page.x, py = (float)page.y, cw = (float)(2 * w + 2), n = 1.0f / 512;
    const float expected[4][5] = {
        { 0, 21, 0, px / 256 + n, py / 256 + n },
        { cw - 1, 21, 0, (px + cw) / 256 - n, py / 256 + n },
        { 0, 0, 0, px / 256 + n, (py + 21) / 256 + n },
        { cw - 1, 0, 0, (px + cw) / 256 - n, (py + 21) / 256 + n },
    };
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned k = 0; k < 5; ++k)
            EXPECT_FLOAT_EQ(expected[i][k], v[i * 5 + k]) << "vertex " << i << " value " << k;

    HandleClose((HHandle)model);
    HandleClose((HHandle)font);
}

// A cell taller than a band (256 rows): the underline lands on the band's last row,
// inside the page, instead of past the band's rows.
TEST_F(GrFontTest, UnderlineOfACellTallerThanABandStaysInItsRows) {
    ddirec::CRecorder driver;
    CScopedDevice device(GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr));
    ASSERT_TRUE(device);
    uint16_t first;
    const uint8_t * data;
    uint32_t bytes;
    Coord2u cell;
    FontGetBuiltIn(&first, &data, &bytes, &cell);
    const uint32_t metrics[2] = { 18, 300 };
    HGrFont font = GrFontCreate(false, metrics);
    GrFontAddRange(font, first, 127, WriteRange("tall", std::vector<uint8_t>(data, data + bytes)).c_str());
    const float pos[2] = { 0, 0 }, clip[4] = { -1000, -1000, 1000, 1000 };
    HGrModel model = GrFontBuildModel(font, L"!", 1, 300, pos, clip, 0xFFFFFFFF, GR_FONT_UNDERLINE);
    ASSERT_TRUE(model);
    const GrFontPagePlace * pages;
    ASSERT_EQ(1u, GrFontGetLastPages(&pages));
    const GrFontPagePlace page = pages[0];
    ASSERT_EQ(256u, page.height);
    std::vector<uint16_t> sheet(256 * 256, 0xDEAD);
    driver.Callbacks().DdiTextureBlt(page.textureId, sheet.data(), GR_FORMAT_ARGB4444, 512, 0);
    const uint16_t line = (uint16_t)ImgFmtConvertPixel(GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0xFFFFFFFF);
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(line, sheet[(page.y + 255) * 256 + page.x + x]) << "column " << x;
    HandleClose((HHandle)model);
    HandleClose((HHandle)font);
}

//===========================================================================
// Bad range files
//===========================================================================
TEST(GrFontFuzz, CutAndFlippedRangeFiles) {
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    uint16_t first;
    const uint8_t * builtIn;
    uint32_t builtInBytes;
    Coord2u cell;
    FontGetBuiltIn(&first, &builtIn, &builtInBytes, &cell);
    const std::vector<uint8_t> valid(builtIn, builtIn + 600);

    // The glyph code over data ending at a no-access page: every cut and many flips.
    CPageEndBuffer buffer(valid.size());
    std::vector<uint8_t> band(64 * 32);
    uint32_t counts[256];
    auto walk = [&] (const std::vector<uint8_t> & bytes) {
        const uint8_t * data = buffer.Place(bytes.data(), bytes.size());
        const uint8_t * end = data + bytes.size();
        uint32_t offset = 0;
        while (uint32_t length = FontGlyphCheck(data + offset, end)) {
            FontGlyph glyph = {};
            ASSERT_EQ(length, FontGlyphMeasure(&glyph, data, offset, 0));
            FontGlyphAnalyse(&glyph, data, cell, 100, true);
            FontGlyphDraw(glyph, data, band.data(), 64, { 0, 0, 64, 32 });
            offset += length;
        }
        FontHistogram(counts, data, data + offset);
    };
    for (size_t cut = 0; cut <= valid.size(); ++cut)
        walk(std::vector<uint8_t>(valid.begin(), valid.begin() + cut));
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = valid;
        const unsigned flips = 1 + rng() % 4;
        for (unsigned f = 0; f < flips; ++f)
            bytes[rng() % bytes.size()] ^= (uint8_t)(rng() % 2 ? 0x0F : 0xF0) & (uint8_t)rng();
        walk(bytes);
    }

    // Whole fonts on mutated files: loading, measuring and building every character.
    CTestClock clock(1000);
    std::wstring text;
    for (wchar_t ch = 33; ch < 127; ++ch)
        text += ch;
    const float pos[2] = { 0, 0 }, clip[4] = { -1000, -1000, 1000, 1000 };
    for (int round = 0; round < 12; ++round) {
        std::vector<uint8_t> bytes = valid;
        if (round % 3 == 0)
            bytes.resize(rng() % bytes.size());
        else
            for (unsigned f = 0; f < 3; ++f)
                bytes[rng() % bytes.size()] ^= (uint8_t)rng();
        const uint32_t metrics[2] = { 18, 21 };
        HGrFont font = GrFontCreate(round & 1, metrics);
        GrFontAddRange(font, 33, 127, WriteRange("fuzz", bytes).c_str());
        unsigned chars;
        float width;
        GrFontMeasureText(font, text.c_str(), (unsigned)text.size(), 1e6f, 21, GR_FONT_MARKER, &chars, &width);
        EXPECT_EQ(text.size(), chars);
        HandleClose((HHandle)GrFontBuildModel(font, text.c_str(), (unsigned)text.size(), 21, pos, clip, 0xFFFFFFFF,
            GR_FONT_UNDERLINE | GR_FONT_STRIKE));
        HandleClose((HHandle)font);
    }
}

} // namespace
