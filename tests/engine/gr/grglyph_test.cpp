/*
 * Checks the engine's font code stage by stage, from nibble-packed glyph records to textured
 * quads. Records come from glyphcode::Encode or are spelled out by hand, then are validated, read
 * run by run, measured into a FontGlyph and drawn as 8-bit levels. Later tests place glyphs with a
 * pen, turn levels into colours through ramps and converters, and split a text rectangle into
 * bands, pages and vertices. Tests build their own input, but the ramp cache and its convert
 * function live outside them, so the ramp test sets both up before it counts tables.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>
#include "engine/gr/grglyph.h"
#include "base/rtl/log.h"
#include "support/death.h"
#include "support/diskfile.h"
#include "support/glyphcode.h"
#include "support/loglines.h"

namespace {

// Begin has to come first, because it points the reader at the record whose top and size are then
// asked for. Next hands out one pixel per call and returns false after width x height of them, so
// the result's size shows whether the runs filled the glyph.
std::vector<uint8_t> Decode (const uint8_t * record, unsigned * top, Coord2u * dims) {
    FontRleReader reader;
    reader.Begin(record);
    *top = reader.Top();
    *dims = { reader.Width(), reader.Height() };
    std::vector<uint8_t> pixels;
    uint8_t level;
    while (reader.Next(&level))
        pixels.push_back(level);
    return pixels;
}

//===========================================================================
// Glyph code
//===========================================================================
TEST(FontGlyphCode, RecordCases) {
    struct Case {
        std::vector<uint8_t> bytes;
        unsigned top, width, height, type;
        std::vector<uint8_t> firstPixels;
        uint32_t length;
    };
    // Nibbles are read low half first: top, width - 1, height - 1, type, then the runs. A header
    // nibble of 8 or more adds a second one worth eight each: 0x19, 0x28 reads 9, 1, 8, 2, so top
    // is 1 + 8 x 1 = 9 and width is 0 + 8 x 2 + 1 = 17.
    const Case cases[] = {
        // One pixel of 255 (type 15, run length nibble 0); three bytes.
        { { 0x00, 0xF0, 0x00 }, 0, 1, 1, 15, { 255 }, 3 },
        // Width 128 by nibbles 15, 15; one row: 0 once, then 255 x 127 (15, seven 15s, 6).
        { { 0xF0, 0x0F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x06 }, 0, 128, 1, 0, { 0, 255, 255 }, 8 },
        // A run of 16 is 15, 0; type 1 with a pixel of level 3 (141) first, top 9 (9, 1).
        { { 0x19, 0x28, 0x10, 0x03, 0x0F }, 9, 17, 1, 1, { 141, 0, 0 }, 5 },
    };
    for (const Case & c : cases) {
        const uint8_t * data = c.bytes.data();
        // The check returns the record's length in bytes, so a caller can step to the next record
        // with it; 0 is kept for a refused record.
        EXPECT_EQ(c.length, FontGlyphCheck(data, data + c.bytes.size()));
        FontRleReader reader;
        reader.Begin(data);
        EXPECT_EQ(c.top, reader.Top());
        EXPECT_EQ(c.width, reader.Width());
        EXPECT_EQ(c.height, reader.Height());
        EXPECT_EQ(c.type, reader.m_rleType);
        for (uint8_t expected : c.firstPixels) {
            // Starts at 1, which none of the cases expects, so a Next that returns true without
            // storing a level is noticed.
            uint8_t level = 1;
            EXPECT_TRUE(reader.Next(&level));
            EXPECT_EQ(expected, level);
        }
        // End gives the end of the whole record, not the read position: in the 128-pixel case it
        // is asked after three pixels and still answers 8 bytes.
        EXPECT_EQ(data + c.length, reader.End());
    }
}

// A run is stored as its length less one, and a nibble of 15 means that another follows. For 31
// the stored 30 is 15 + 15 + 0; without the closing 0 the next nibble of the record would be taken
// as part of the length.
TEST(FontGlyphCode, RunLengthsNeedTheirNibbles) {
    // 31 pixels of one level: 15, 15, 0; width 31 is 14, 3 (6 + 8 x 3).
    glyphcode::CNibbles nibbles;
    nibbles.Run(31);
    EXPECT_EQ((std::vector<uint8_t> { 0xFF, 0x00 }), nibbles.Bytes());
    // All pixels are 255, so the record gets type 15, whose first run is 255. A type 0 record
    // starts with a run of level 0 instead.
    const std::vector<uint8_t> record = glyphcode::Encode(0, 31, 1, std::vector<uint8_t>(31, 255));
    EXPECT_EQ((std::vector<uint8_t> { 0xE0, 0x03, 0xFF, 0x0F }), record);
    FontRleReader reader;
    reader.Begin(record.data());
    uint8_t level;
    uint32_t count;
    // NextRun returns the run whole, although its length is spread over three nibbles; the call
    // after it has to report the end.
    ASSERT_TRUE(reader.NextRun(&level, &count));
    EXPECT_EQ(255, level);
    EXPECT_EQ(31u, count);
    EXPECT_FALSE(reader.NextRun(&level, &count));
}

TEST(FontGlyphCode, RandomGlyphsRoundTripThroughTheReader) {
    // A fixed seed gives the same glyphs on each run, so the round number in a failure message is
    // enough to find the case again.
    std::mt19937 rng(4711);
    for (int round = 0; round < 300; ++round) {
        // The ranges reach both ends of the one- and two-nibble header forms: width 1 to 128 is
        // stored as 0 to 127, and top is stored as it is, 0 to 127.
        const unsigned width = 1 + rng() % 128, height = 1 + rng() % 40, top = rng() % 128;
        const bool twoLevel = rng() & 1;
        std::vector<uint8_t> pixels(width * height);
        uint8_t level = 0;
        for (uint8_t & p : pixels) {
            // The level is reconsidered at one pixel in six, which gives a mix of single pixels
            // and runs long enough to need several length nibbles. Two-level glyphs flip between 0
            // and 255; the others draw from the 16 entries of FONT_LEVELS.
            if (rng() % 6 == 0)
                level = twoLevel ? (uint8_t)(level ^ 0xFF) : FONT_LEVELS[rng() % 16];
            p = level;
        }
        std::vector<uint8_t> record = glyphcode::Encode(top, width, height, pixels);
        const size_t length = record.size();
        record.push_back(0xEE);     // the next record's byte is not part of this one
        ASSERT_EQ(length, FontGlyphCheck(record.data(), record.data() + record.size())) << "round " << round;
        unsigned gotTop;
        Coord2u dims;
        EXPECT_EQ(pixels, Decode(record.data(), &gotTop, &dims)) << "round " << round;
        EXPECT_EQ(top, gotTop);

        // Runs and skips pass the same pixels.
        FontRleReader reader;
        reader.Begin(record.data());
        // Less than the pixel count, so at least one pixel is left to read after the skip.
        const uint32_t skip = rng() % (width * height);
        reader.Skip(skip);
        uint8_t next;
        if (skip < width * height) {
            ASSERT_TRUE(reader.Next(&next));
            EXPECT_EQ(pixels[skip], next);
        }
        // The end must come out the same after a skip that may have stopped in the middle of a
        // run.
        EXPECT_EQ(record.data() + length, reader.End());
    }
}

TEST(FontGlyphCode, CheckRefusesMalformedRecords) {
    const std::vector<uint8_t> good = glyphcode::Encode(2, 3, 2, { 0, 255, 255, 0, 0, 255 });
    // The intact record has to pass first; otherwise the refusals below would prove nothing about
    // the damage done to it.
    ASSERT_EQ(good.size(), FontGlyphCheck(good.data(), good.data() + good.size()));
    // Cut short anywhere.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_EQ(0u, FontGlyphCheck(good.data(), good.data() + cut)) << "cut " << cut;
    // Types other than 0, 1 and 15.
    for (unsigned type = 2; type < 15; ++type) {
        std::vector<uint8_t> bad = good;
        // Top 2, width 3 and height 2 take one nibble each, so the type is the fourth nibble, the
        // high half of byte 1. With a larger size it would sit further on.
        bad[1] = (uint8_t)((bad[1] & 0x0F) | (type << 4));
        EXPECT_EQ(0u, FontGlyphCheck(bad.data(), bad.data() + bad.size())) << "type " << type;
    }
    // A span running past width x height: 1 x 1 with a run of 2.
    const uint8_t overrun[] = { 0x00, 0xF0, 0x01 };
    EXPECT_EQ(0u, FontGlyphCheck(overrun, overrun + sizeof(overrun)));
}

TEST(FontGlyphCode, BuiltInDataDecodesToItsSourceImage) {
    // The build copies the image beside the program.
    const std::wstring path = diskfile::ExeFile(L"builtin_font.pgm");
    FILE * file = _wfopen(path.c_str(), L"rb");
    ASSERT_TRUE(file) << "no builtin_font.pgm beside the test program";
    unsigned imageW = 0, imageH = 0, maxValue = 0;
    ASSERT_EQ(3, fscanf(file, "P5 %u %u %u", &imageW, &imageH, &maxValue));
    // Takes the single whitespace byte that ends a PGM header; the pixels begin right after it,
    // and reading from here would shift the image by one.
    fgetc(file);
    std::vector<uint8_t> image(imageW * imageH);
    ASSERT_EQ(image.size(), fread(image.data(), 1, image.size(), file));
    fclose(file);

    uint16_t first;
    const uint8_t * data;
    uint32_t bytes;
    Coord2u cell;
    FontGetBuiltIn(&first, &data, &bytes, &cell);
    EXPECT_EQ(33, first);
    EXPECT_EQ(18u, cell.x);
    EXPECT_EQ(21u, cell.y);
    ASSERT_EQ(imageH, cell.y);
    // The image holds the characters side by side in one row of cells, so its width gives the
    // count: 94 characters from 33 are codes 33 to 126.
    const unsigned glyphs = imageW / cell.x;
    EXPECT_EQ(94u, glyphs);
    uint32_t offset = 0;
    for (unsigned g = 0; g < glyphs; ++g) {
        // The limit is the end of all the data, not of this glyph, because the length is not known
        // until the record has been walked.
        const uint32_t length = FontGlyphCheck(data + offset, data + bytes);
        ASSERT_TRUE(length) << "glyph " << g;
        FontGlyph glyph = {};
        EXPECT_EQ(length, FontGlyphMeasure(&glyph, data, offset, 0));
        // Zeroed for each glyph, since drawing keeps the larger of the old and new level and
        // leftovers of the previous character would show through.
        std::vector<uint8_t> drawn(cell.x * cell.y, 0);
        FontGlyphDraw(glyph, data, drawn.data(), cell.x, { 0, 0, cell.x, cell.y });
        for (unsigned y = 0; y < cell.y; ++y)
            for (unsigned x = 0; x < cell.x; ++x)
                ASSERT_EQ(image[y * imageW + g * cell.x + x], drawn[y * cell.x + x])
                    << "character " << (char)(first + g) << " at " << x << ", " << y;
        offset += length;
    }
    // The records lie back to back, so the lengths add up to the whole block with no bytes between
    // or after them.
    EXPECT_EQ(bytes, offset);
}

//===========================================================================
// Histogram
//===========================================================================
TEST(FontHistogram, ModePercentileCases) {
    uint32_t counts[256] = {};
    EXPECT_EQ(5, FontHistPercentile(counts, 5, 9, 50)) << "an all-zero range answers first";
    counts[1] = 10;
    counts[2] = 10;
    // The answer is the first level at which the running count exceeds the target. At 50 percent
    // of 20 the target is 10, and the 10 at level 1 do not exceed it; at 49 percent the target is
    // 9 and they do.
    EXPECT_EQ(2, FontHistPercentile(counts, 1, 2, 50));
    EXPECT_EQ(1, FontHistPercentile(counts, 1, 2, 49));
    EXPECT_EQ(2, FontHistPercentile(counts, 1, 2, 100)) << "no level exceeds: the last";
    EXPECT_EQ(1, FontHistMode(counts, 1, 2)) << "the lowest of equal counts";
    counts[7] = 11;
    EXPECT_EQ(7, FontHistMode(counts, 0, 255));
    EXPECT_EQ(2, FontHistMode(counts, 2, 6));

    // Totals from 42949672 on take the hundredth first: for 50000099 at 99 percent the
    // target is 99 x 500000 = 49500000 (exactly it would be 49500098; in 32 bits the
    // product wraps).
    uint32_t big[256] = {};
    big[10] = 49500000;
    big[20] = 50000099 - big[10];
    // The 49500000 at level 10 only equal the target, so the answer moves on to 20. A product
    // wrapped to 32 bits would give a target of about 6.5 million and the answer 10.
    EXPECT_EQ(20, FontHistPercentile(big, 0, 255, 99));
    big[10] = 49500001;
    big[20] = 50000099 - big[10];
    // One more count exceeds the rounded target but not the exact 49500098, so this case tells the
    // two ways of calculating apart.
    EXPECT_EQ(10, FontHistPercentile(big, 0, 255, 99));

    // The histogram counts every run of every record.
    std::vector<uint8_t> data = glyphcode::Encode(0, 4, 1, { 0, 255, 255, 141 });
    const std::vector<uint8_t> second = glyphcode::Encode(0, 2, 2, { 255, 255, 255, 0 });
    data.insert(data.end(), second.begin(), second.end());
    // The array still holds the counts set by hand above, 11 at level 7 among them, which is what
    // makes the last check of this test meaningful.
    FontHistogram(counts, data.data(), data.data() + data.size());
    EXPECT_EQ(2u, counts[0]);
    EXPECT_EQ(5u, counts[255]);
    EXPECT_EQ(1u, counts[141]);
    EXPECT_EQ(0u, counts[7]) << "zeroed first";
}

//===========================================================================
// Glyph records, zones and drawing
//===========================================================================
TEST(FontGlyphRecord, AnalyseZonesAndDraw) {
    // Cell 8 high; glyph 4 x 4 at top 2: rows 2..5 in zones 1, 1, 2, 2.
    const std::vector<uint8_t> pixels = {
        0,   255, 0,   0,
        0,   255, 255, 0,
        102, 0,   0,   0,
        0,   0,   0,   255,
    };
    const std::vector<uint8_t> record = glyphcode::Encode(2, 4, 4, pixels);
    FontGlyph glyph = {};
    // Measuring fills the glyph from the record at the given offset, stores the last argument as
    // the set index and returns the record length.
    EXPECT_EQ(record.size(), FontGlyphMeasure(&glyph, record.data(), 0, 3));
    EXPECT_EQ(3u, glyph.setIndex);
    EXPECT_EQ(4u, FontGlyphGetDims(glyph, record.data()).x);

    // Each of the four zones covers 8 / 4 = 2 cell rows. A zone keeps the extent from its first to
    // its last counted column: zone 1 has ink in columns 1 and 2, so left is 1 and width 2. A zone
    // without ink has left 0xFFFFFFFF and width 0.
    FontGlyphAnalyse(&glyph, record.data(), { 8, 8 }, 128, true);
    const FontGlyphProfile & p = glyph.profile;
    EXPECT_EQ(1u, p.valid);
    EXPECT_EQ(0xFFFFFFFFu, p.left[0]);
    EXPECT_EQ(0u, p.width[0]);
    EXPECT_EQ(1u, p.left[1]);
    EXPECT_EQ(2u, p.width[1]);
    EXPECT_EQ(3u, p.left[2]) << "102 is below the threshold";
    EXPECT_EQ(1u, p.width[2]);
    EXPECT_EQ(0u, p.width[3]);
    FontGlyphAnalyse(&glyph, record.data(), { 8, 8 }, 100, true);
    EXPECT_EQ(0u, glyph.profile.left[2]);
    // With 102 now counted, zone 2 has ink in columns 0 and 3; the width is the span of 4, gaps
    // included.
    EXPECT_EQ(4u, glyph.profile.width[2]);
    FontGlyphAnalyse(&glyph, record.data(), { 8, 8 }, 0, true);    // every pixel counts
    EXPECT_EQ(0u, glyph.profile.left[1]);
    EXPECT_EQ(4u, glyph.profile.width[1]);

    // Not analysed: every zone the whole glyph.
    FontGlyphAnalyse(&glyph, record.data(), { 8, 8 }, 128, false);
    for (unsigned zone = 0; zone < FONT_ZONES; ++zone) {
        EXPECT_EQ(0u, glyph.profile.left[zone]);
        EXPECT_EQ(4u, glyph.profile.width[zone]);
    }
    EXPECT_EQ(0u, glyph.profile.valid);

    // A glyph reaching below a 4-row cell: rows 3..5 all count in the last zone.
    FontGlyphAnalyse(&glyph, record.data(), { 4, 4 }, 128, true);
    EXPECT_EQ(0u, glyph.profile.width[0]);
    EXPECT_EQ(1u, glyph.profile.left[2]);
    EXPECT_EQ(1u, glyph.profile.width[2]);
    EXPECT_EQ(1u, glyph.profile.left[3]);
    EXPECT_EQ(3u, glyph.profile.width[3]);

    // Drawing keeps the larger level and stays inside the clip (columns 1..3, rows 3..5).
    uint8_t image[6 * 5];
    memset(image, 0x77, sizeof(image));
    // The destination pointer stands for the clip's top left corner, not the cell's. Clip row 3
    // less top 2 is glyph row 1, and it is written at row 1, column 1 of the image. The clip's
    // right and bottom edges are exclusive.
    FontGlyphDraw(glyph, record.data(), image + 6 * 1 + 1, 6, { 1, 3, 3, 5 });
    const uint8_t expected[6 * 5] = {
        0x77, 0x77, 0x77, 0x77, 0x77, 0x77,
        0x77, 255,  255,  0x77, 0x77, 0x77,   // glyph row 1, columns 1 and 2
        0x77, 0x77, 0x77, 0x77, 0x77, 0x77,   // glyph row 2: 0 keeps the old value
        0x77, 0x77, 0x77, 0x77, 0x77, 0x77,
        0x77, 0x77, 0x77, 0x77, 0x77, 0x77,
    };
    EXPECT_EQ(0, memcmp(expected, image, sizeof(image)));
    FontGlyphDraw(glyph, record.data(), image, 6, { 2, 2, 2, 6 });   // empty: no write
    EXPECT_EQ(0, memcmp(expected, image, sizeof(image)));
    // A level below the old value leaves it; one above replaces it.
    uint8_t over[4] = { 110, 90, 90, 90 };
    FontGlyphDraw(glyph, record.data(), over, 4, { 0, 4, 4, 5 });     // glyph row 2: 102, 0, 0, 0
    const uint8_t kept[4] = { 110, 90, 90, 90 };
    EXPECT_EQ(0, memcmp(kept, over, sizeof(over)));
    over[0] = 100;
    FontGlyphDraw(glyph, record.data(), over, 4, { 0, 4, 4, 5 });
    EXPECT_EQ(102, over[0]);
}

TEST(FontGlyphTable, ChainsAndOrder) {
    FontGlyphHash table;
    EXPECT_EQ(2047u, table.Mask());
    EXPECT_FALSE(table.Find('A'));
    table.SetSize(0xFFFFFFFF);     // characters are 16-bit: no larger table
    EXPECT_EQ(0xFFFFu, table.Mask());
    // Sizes are rounded up to a power of two, here 128, so that a character can be reduced to its
    // slot with the mask.
    table.SetSize(100);
    EXPECT_EQ(127u, table.Mask());
    FontGlyph a = {}, b = {}, c = {};
    // The offsets serve as name tags, so that a lookup returning another glyph of the same chain
    // is noticed.
    a.offset = 1;
    b.offset = 2;
    c.offset = 3;
    table.Add('A', a);
    table.Add('A' + 128, b);     // same home slot: b heads the chain
    table.Add('A' + 256, c);
    ASSERT_TRUE(table.Find('A'));
    EXPECT_EQ(1u, table.Find('A')->offset);
    EXPECT_EQ(2u, table.Find('A' + 128)->offset);
    EXPECT_EQ(3u, table.Find('A' + 256)->offset);
    // 'A' + 384 shares the home slot with the three glyphs, so the chain has to be followed to its
    // end and each character compared before the answer is no.
    EXPECT_FALSE(table.Find('A' + 384));
    EXPECT_FALSE(table.Find(0));
    uint16_t ch = 0;
    // A null pointer starts the walk; passing back the returned glyph continues it until null
    // comes back. Chained glyphs are visited too, each once.
    const FontGlyph * home = table.Next(nullptr, &ch);
    ASSERT_TRUE(home);
    EXPECT_EQ('A' + 256, ch) << "the newest glyph holds the home slot";
    unsigned seen = 1;
    while ((home = table.Next(home, &ch)))
        ++seen;
    EXPECT_EQ(3u, seen);
}

TEST(FontPen, PlaceAdvanceCases) {
    // An 'L'-like profile: zone 0-2 a stem at column 0, zone 3 a foot 0..5.
    FontGlyphProfile profile = { { 0xFFFFFFFF, 0, 0, 0 }, { 0, 2, 2, 6 }, 1 };
    FontPen pen;
    pen.Clear();
    EXPECT_EQ(0u, pen.Place(profile, 0, true));
    // Each inked zone's right edge becomes x + left + width, here 2 for the stem and 6 for the
    // foot, and the widest edge is returned.
    EXPECT_EQ(6u, pen.Advance(profile, 0));
    EXPECT_EQ(2u, pen.edge[1]);
    EXPECT_EQ(6u, pen.edge[3]);
    // A glyph with ink only up high slides over the foot, but not by more than a
    // third of its extent: x = max(2, 6 - 3).
    FontGlyphProfile high = { { 0, 0, 0xFFFFFFFF, 0xFFFFFFFF }, { 9, 9, 0, 0 }, 1 };
    // The high glyph meets only the stem's edge of 2 in the zones where it has ink, but it may go
    // back from the widest edge 6 by no more than 9 / 3 = 3.
    EXPECT_EQ(3u, pen.Place(high, 0, false));
    // The spacing is added to x before the edges are worked out: placed at 3, plus 1, gives 4.
    EXPECT_EQ(13u, pen.Advance(high, 1)) << "x 4 plus left 0 plus width 9";
    // Adds 5 to the widest edge, 13, and levels all zones to the result, so no later glyph can
    // slide back over what came before.
    pen.AdvanceAll(5);
    EXPECT_EQ(18u, pen.x) << "past the widest zone";
    for (unsigned zone = 0; zone < FONT_ZONES; ++zone)
        EXPECT_EQ(18u, pen.edge[zone]);
    // Without a valid profile and not first: after edge 0, with the spacing.
    FontGlyphProfile plain = { { 0, 0, 0, 0 }, { 4, 4, 4, 4 }, 0 };
    EXPECT_EQ(20u, pen.Place(plain, 2, false));
    EXPECT_EQ(24u, pen.Advance(plain, 0));
}

//===========================================================================
// Ramps and converters
//===========================================================================
uint32_t Identity (EGrFormat, uint32_t argb) {
    return argb;
}

TEST(FontRamp, AlphaLevelsCacheAndAgeing) {
    // Entries are left as plain ARGB, so the checks can read alpha from the top byte.
    FontRampSetConvert(Identity);
    FontRampAge(1);
    const uint8_t alpha[2] = { 10, 20 }, colour[2] = { 200, 250 };
    // Alpha rises from 0 at level 10 to 255 at level 20, so level 15 gives 255 x 5 / 10 = 127,
    // rounded down. The colour pair works on its own range, which is why level 200 is still the
    // base colour.
    const uint32_t * ramp = FontRampGet(GR_FORMAT_ARGB8888, 0xFF204080, alpha, colour);
    EXPECT_EQ(0u, ramp[10] >> 24);
    EXPECT_EQ(127u, ramp[15] >> 24);
    EXPECT_EQ(255u, ramp[20] >> 24);
    EXPECT_EQ(0xFF204080u, ramp[200]) << "the base colour at colour level 0";
    EXPECT_EQ(ramp[FONT_RAMP_NORMAL + 123], ramp[FONT_RAMP_BLENDED_BLACK + 123]) << "row 0 is the plain ramp";
    // Level 5 lies below the alpha range and would be clear by itself; the opacity comes from row
    // 15, the full shadow beneath it.
    EXPECT_EQ(255u, ramp[FONT_RAMP_BLENDED_BLACK + 256 * 15 + 5] >> 24) << "glyph over a full shadow";
    EXPECT_EQ(1u, FontRampGetCount());

    for (int frame = 0; frame < 5000; ++frame)
        FontRampAge(0);
    // Asking for a ramp also restarts its unused time. The 6000 frames below follow 5000 earlier
    // ones, and the first table is kept only because of this call.
    EXPECT_EQ(ramp, FontRampGet(GR_FORMAT_ARGB8888, 0xFF204080, alpha, colour)) << "same key, same table";
    const uint8_t other[2] = { 10, 21 };
    // The alpha pair is part of the key: a single step in its upper level makes a second table.
    FontRampGet(GR_FORMAT_ARGB8888, 0xFF204080, other, colour);
    EXPECT_EQ(2u, FontRampGetCount());
    for (int frame = 0; frame < 6000; ++frame)
        FontRampAge(0);
    EXPECT_EQ(2u, FontRampGetCount()) << "6000 frames unused: kept";
    FontRampAge(0);
    EXPECT_EQ(0u, FontRampGetCount()) << "the 6001st frame frees them";
}

// Runs FontConvert over small bands with a ramp whose entries name themselves. A result below 1000
// came from the plain ramp; 13000 means shadow row 12 with level 0. Such values need two bytes a
// pixel, so one-byte output suits only effects that stay on the plain ramp.
class FontConvertTest : public testing::Test {
protected:
    void SetUp () override {
        // A ramp whose entries tell the converter's choice: row * 1000 + level.
        for (unsigned j = 0; j < 256; ++j)
            m_ramp[j] = j;
        for (unsigned k = 0; k < 16; ++k)
            for (unsigned j = 0; j < 256; ++j)
                m_ramp[FONT_RAMP_BLENDED_BLACK + 256 * k + j] = 1000 * (k + 1) + j;
    }
    std::vector<uint32_t> Convert (const std::vector<uint8_t> & band, Coord2u dims, uint32_t effects, unsigned bytes) {
        // FontConvert takes writable band levels, so it gets a copy and the caller's band can
        // serve for the next effect.
        std::vector<uint8_t> levels = band;
        uint8_t * bandLevels[1] = { levels.data() };
        std::vector<uint8_t> dest(dims.x * dims.y * bytes, 0);
        void * destLevels[1] = { dest.data() };
        FontConvert(destLevels, { 0, 0 }, dims.x, bandLevels, dims, 1, effects, m_ramp, bytes);
        std::vector<uint32_t> out;
        for (unsigned i = 0; i < dims.x * dims.y; ++i) {
            uint32_t v = 0;
            // Copies the pixel into the low bytes of a zeroed value, which relies on a
            // little-endian machine when fewer than four bytes are copied.
            memcpy(&v, dest.data() + i * bytes, bytes);
            out.push_back(v);
        }
        return out;
    }
    uint32_t m_ramp[FONT_RAMP_ENTRIES];
};

TEST_F(FontConvertTest, EffectsAndFallbacks) {
    const std::vector<uint8_t> band = { 0, 0, 0, 200, 100, 0, 0, 0, 0 };
    const Coord2u dims = { 3, 3 };
    CLogLines log;
    const std::vector<uint32_t> plain = { 0, 0, 0, 200, 100, 0, 0, 0, 0 };
    EXPECT_EQ(plain, Convert(band, dims, 0, 2));
    EXPECT_EQ(plain, Convert(band, dims, 0x02, 2));
    EXPECT_EQ(plain, Convert(band, dims, 0x80, 4));
    EXPECT_EQ(plain, Convert(band, dims, 0x00, 1));
    EXPECT_TRUE(log.Take().empty()) << "masked-off bits convert as effects 0 without a line";

    // Each pixel takes the larger of itself and its left neighbour: 100 beside 200 becomes 200,
    // and the empty pixel beside the 100 becomes 100.
    const std::vector<uint32_t> bold = { 0, 0, 0, 200, 200, 100, 0, 0, 0 };
    EXPECT_EQ(bold, Convert(band, dims, 0x03, 2)) << "0x03 converts as bold";
    const std::vector<uint32_t> inverse = { 255, 255, 255, 55, 155, 255, 255, 255, 255 };
    EXPECT_EQ(inverse, Convert(band, dims, 0x04, 1));

    // Bold and inverse together have no converter. The text is still converted as plain, and one
    // line goes to the log, so the earlier cases must have left the log empty.
    EXPECT_EQ(plain, Convert(band, dims, 0x05, 2));
    const std::vector<std::wstring> lines = log.Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"2:FontConvert(): No converter available for effects 0x5", lines[0]);

    // Shadow down and right: the first row and column stay plain.
    const std::vector<uint32_t> shadow = Convert(band, dims, 0x10, 4);
    // The shadow row is the source level / 16: 200 gives row 12 (13000) and 100 gives row 6
    // (7000). Where the source level is 0 the plain entry is expected, not row 0 with its 1000.
    EXPECT_EQ((std::vector<uint32_t> { 0, 0, 0, 200, 100, 0, 0, 1000 * 13 + 0, 1000 * 7 + 0 }), shadow);
    // Shadow up and left: from one down and right.
    EXPECT_EQ((std::vector<uint32_t> { 1000 * 7 + 0, 0, 0, 200, 100, 0, 0, 0, 0 }),
        Convert(band, dims, 0x20, 2));
    // Outline: the 3 x 3 sum 300 picks row 300 / 32 = 9 for every pixel.
    const std::vector<uint32_t> outline = Convert(band, dims, 0x08, 2);
    EXPECT_EQ(1000 * 10 + 200u, outline[3]);
    // 100 / 32 is row 3, which the test ramp numbers as 4000.
    EXPECT_EQ(1000 * 4 + 0u, outline[2]) << "its 3 x 3 holds only the 100";
    // Glow: the 5 x 5 sum 300 (t = 25) picks row 300 / 192 = 1.
    EXPECT_EQ(1000 * 2 + 100u, Convert(band, dims, 0x40, 2)[4]);
}

TEST_F(FontConvertTest, LevelsHalveTheBandAndTheDestination) {
    // All levels hold 9, so an average of four is 9 as well and the checks depend just on where
    // pixels are written. The arrays are 4 x 4, 2 x 2 and 1 x 1, one after the other.
    std::vector<uint8_t> levels(16 + 4 + 1, 9);
    uint8_t * bandLevels[3] = { levels.data(), levels.data() + 16, levels.data() + 20 };
    std::vector<uint8_t> dest(8 * 8 + 4 * 4 + 2 * 2, 0);
    void * destLevels[3] = { dest.data(), dest.data() + 64, dest.data() + 80 };
    // The position halves with each level, (4, 2), (2, 1), (1, 0), and so does the destination row
    // length, 8, 4, 2. Each level must write exactly its own 16, 4 or 1 pixels.
    FontConvert(destLevels, { 4, 2 }, 8, bandLevels, { 4, 4 }, 3, 0, m_ramp, 1);
    unsigned written[3] = {};
    for (unsigned i = 0; i < dest.size(); ++i)
        if (dest[i])
            ++written[i < 64 ? 0 : i < 80 ? 1 : 2];
    EXPECT_EQ(16u, written[0]);
    EXPECT_EQ(4u, written[1]);
    EXPECT_EQ(1u, written[2]);
    EXPECT_EQ(9, dest[2 * 8 + 4]) << "level 0 at (4, 2)";
    EXPECT_EQ(9, dest[64 + 1 * 4 + 2]) << "level 1 at (2, 1)";
    EXPECT_EQ(9, dest[80 + 0 * 2 + 1]) << "level 2 at (1, 0)";
}

//===========================================================================
// Bands, pages and quads
//===========================================================================
FontBand InitBand (float sh, float x, float y, const float clip[4], Coord2u pixels) {
    FontBand band = {};
    const float origin[2] = { x, y };
    // Init also allocates the band's storage, so each caller ends with FontBandFree.
    FontBandInit(&band, sh, origin, clip, pixels);
    return band;
}

TEST(FontBand, ClipCases) {
    struct Case {
        float x, y, sh;
        float clip[4];
        Coord2u pixels;
        Rect2u rect;
    };
    // Clip y runs upwards while rect rows count down from the top. Clip 4 to 18 on a height of 20
    // therefore gives rows 20 - 18 = 2 to 20 - 4 = 16.
    const Case cases[] = {
        { 0, 0, 20, { -1000, -1000, 1000, 1000 }, { 100, 20 }, { 0, 0, 100, 20 } },
        // Clip cutting 10 units left and 5 right (1 unit a pixel), 4 below and 2 above.
        { 0, 0, 20, { 10, 4, 95, 18 }, { 100, 20 }, { 10, 2, 95, 16 } },
        // Fully outside, near and very far (the ratio is clamped before rounding).
        { 500, 0, 20, { 0, 0, 100, 100 }, { 100, 20 }, { 0, 0, 0, 0 } },
        { 0, 0, 20, { 1e9f, 1e9f, 2e9f, 2e9f }, { 100, 20 }, { 0, 0, 0, 0 } },
        { 1e9f, -1e9f, 20, { 0, 0, 10, 10 }, { 100, 20 }, { 0, 0, 0, 0 } },
    };
    for (const Case & c : cases) {
        FontBand band = InitBand(c.sh, c.x, c.y, c.clip, c.pixels);
        EXPECT_EQ(c.rect.x0, band.m_rect.x0) << c.x << ", " << c.clip[0];
        EXPECT_EQ(c.rect.y0, band.m_rect.y0);
        EXPECT_EQ(c.rect.x1, band.m_rect.x1);
        EXPECT_EQ(c.rect.y1, band.m_rect.y1);
        // An empty rect still gets the smallest band, 4 x 4, and has to be freed like any other.
        if (!c.rect.x1) {
            EXPECT_EQ(4u, band.m_bandDims.x);
            EXPECT_EQ(4u, band.m_bandDims.y);
        }
        FontBandFree(&band);
    }
}

TEST(FontBand, BandsAndPages) {
    const float clip[4] = { -1e6f, -1e6f, 1e6f, 1e6f };
    // 300 pixels wide, 15 high: bands of 256 x 16, the second from column 255.
    FontBand band = InitBand(15, 0, 0, clip, { 300, 15 });
    EXPECT_EQ(256u, band.m_bandDims.x);
    EXPECT_EQ(16u, band.m_bandDims.y);
    EXPECT_EQ(9u, band.m_levelCount);
    Coord2u dims;
    FontBandClip bandClip;
    int32_t nextLeft;
    // The rect is widened by one border column on each side, so 300 pixels take columns -1 to 300.
    // Band 0 holds 256 of them, -1 to 254, with the right edge exclusive.
    ASSERT_TRUE(FontBandGetClip(band, 0, &dims, &bandClip, &nextLeft));
    EXPECT_EQ(-1, bandClip.x0);
    EXPECT_EQ(255, bandClip.x1);
    EXPECT_EQ(254, nextLeft);
    ASSERT_TRUE(FontBandGetClip(band, 1, &dims, &bandClip, &nextLeft));
    // Neighbouring bands share a column: 254 is the last of band 0 and the border of band 1, so a
    // full band moves the text on by 255 columns, not 256.
    EXPECT_EQ(254, bandClip.x0) << "band 1 starts at column 255";
    EXPECT_EQ(301, bandClip.x1);
    // 301 - 254 = 47 columns, rounded up to 64.
    EXPECT_EQ(64u, dims.x) << "the last band's width: a power of two";
    EXPECT_FALSE(FontBandGetClip(band, 2, &dims, nullptr, nullptr));
    unsigned pages, fullLevels, page;
    Coord2u full, last, pos;
    // The two bands are stacked, 2 x 16 = 32 rows, and the last page is cut to that height rather
    // than taking the full 256.
    EXPECT_EQ(9u, FontBandLayoutPages(band, &pages, &full, &last, &fullLevels));
    EXPECT_EQ(1u, pages);
    EXPECT_EQ(256u, last.x);
    EXPECT_EQ(32u, last.y);
    FontBandGetPagePos(band, 1, &page, &pos);
    EXPECT_EQ(0u, page);
    EXPECT_EQ(16u, pos.y);
    FontBandFree(&band);

    // A band 32 high: 8 bands a page; 2100 pixels make 9 bands on two pages.
    band = InitBand(31, 0, 0, clip, { 2100, 31 });
    EXPECT_EQ(32u, band.m_bandDims.y);
    // 2102 columns with the border: eight bands reach 8 x 255 + 1 = 2041 of them, so a ninth is
    // needed. One page takes 256 / 32 = 8 bands, and the ninth starts a new page at row 0.
    FontBandLayoutPages(band, &pages, &full, &last, &fullLevels);
    EXPECT_EQ(2u, pages);
    EXPECT_EQ(256u, full.x);
    EXPECT_EQ(256u, full.y);
    FontBandGetPagePos(band, 7, &page, &pos);
    EXPECT_EQ(0u, page);
    EXPECT_EQ(224u, pos.y);
    FontBandGetPagePos(band, 8, &page, &pos);
    EXPECT_EQ(1u, page);
    EXPECT_EQ(0u, pos.y);
    FontBandFree(&band);

    // A single short band 20 wide and 16 high: a page of 32 x 16, at most 6 levels.
    band = InitBand(15, 0, 0, clip, { 18, 15 });
    EXPECT_EQ(20u, band.m_rect.x1 - band.m_rect.x0 + 2);
    EXPECT_GE(6u, FontBandLayoutPages(band, &pages, &full, &last, &fullLevels));
    EXPECT_EQ(32u, last.x);
    EXPECT_EQ(16u, last.y);
    FontBandFree(&band);

    // A band 256 wide and 8 high: the aspect limit makes the page 256 x 32.
    band = InitBand(7, 0, 0, clip, { 254, 7 });
    // 256 / 8 = 32 rows is the least height that keeps the page no more than eight times as wide
    // as it is high.
    FontBandLayoutPages(band, &pages, &full, &last, &fullLevels);
    EXPECT_EQ(256u, last.x);
    EXPECT_EQ(32u, last.y);
    FontBandFree(&band);
}

TEST(FontBand, BandHeightMustDivideThePage) {
    FontBand band = {};
    // Set by hand to get a height that does not divide the page: 47 rows and one extra make 48,
    // five of which fill 240 of the 256 rows.
    band.m_rect = { 0, 0, 10, 47 };
    FontBandAlloc(&band, false);
    EXPECT_EQ(48u, band.m_bandDims.y);
    unsigned pages, levels;
    Coord2u full, last;
    // The statement ends the process, so googletest runs it in a child; the band in this process
    // is untouched and still has to be freed below.
    EXPECT_EXIT(FontBandLayoutPages(band, &pages, &full, &last, &levels), testing::ExitedWithCode(1),
        death::Prints("bandsPerPage \\* band.m_bandDims.y == FONT_MAX_CY"));
    FontBandFree(&band);
}

TEST(FontBand, QuadsOfTwoBands) {
    const float clip[4] = { -1e6f, -1e6f, 1e6f, 1e6f };
    FontBand band = InitBand(30, 10, 20, clip, { 300, 15 });     // 2 units a pixel
    TArray<FontQuadVertex> vertices;
    TArray<uint16_t> indices;
    TArray<uint32_t> pageVertices;
    const float origin[3] = { 10, 20, 0.5f };
    // Pixels are 30 / 15 = 2 units here. Band 0 ends at 10 + 255 x 2 = 520, and band 1 adds its 47
    // columns less the shared one: 520 + 46 x 2 = 612. The edges meet exactly, so no gap shows
    // between the quads.
    FontBuildQuads(30, origin, clip, { 300, 15 }, band, 2, &vertices, &indices, &pageVertices);
    ASSERT_EQ(8u, vertices.Count());
    ASSERT_EQ(12u, indices.Count());
    ASSERT_EQ(2u, pageVertices.Count());
    EXPECT_EQ(0u, pageVertices[0]);
    // Both bands lie on page 0, so its vertices start at 0 and the next entry is their total, 8.
    EXPECT_EQ(8u, pageVertices[1]);
    // Band 0: 256 clip columns, 15 rows: right = left + 255 x 2, top = bottom + 30.
    const FontQuadVertex expected[8] = {
        { 10, 50, 0.5f, 0, 0 }, { 520, 50, 0.5f, 1, 0 }, { 10, 20, 0.5f, 0, 15.0f / 32 }, { 520, 20, 0.5f, 1, 15.0f / 32 },
        // Band 1 (47 clip columns) starts where band 0 ends, 16 rows down the page.
        { 520, 50, 0.5f, 0, 0.5f }, { 612, 50, 0.5f, 47.0f / 256, 0.5f },
        { 520, 20, 0.5f, 0, 31.0f / 32 }, { 612, 20, 0.5f, 47.0f / 256, 31.0f / 32 },
    };
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(expected[i].x, vertices[i].x) << "vertex " << i;
        EXPECT_FLOAT_EQ(expected[i].y, vertices[i].y) << "vertex " << i;
        EXPECT_FLOAT_EQ(expected[i].z, vertices[i].z) << "vertex " << i;
        EXPECT_FLOAT_EQ(expected[i].u, vertices[i].u) << "vertex " << i;
        EXPECT_FLOAT_EQ(expected[i].v, vertices[i].v) << "vertex " << i;
    }
    // Corners go top left, top right, bottom left, bottom right. Two triangles share the diagonal
    // 1-2, and the second quad repeats the pattern with 4 added.
    const uint16_t order[12] = { 0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7 };
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(order[i], indices[i]);
    FontBandFree(&band);
}

} // namespace
