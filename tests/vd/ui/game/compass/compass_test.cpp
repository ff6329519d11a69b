// The compass: its geometry, the map picture's blocks as the window moves, strokes and
// pings, markers and the quest marker, and the hero and party flags, on the interface's
// test fixture (the recording driver).
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "base/rtl/file.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/framemsg.h"
#include "engine/gr/grimage.h"
#include "engine/map/map.h"
#include "vd/agentview/agentview.h"
#include "vd/char/charlocal.h"
#include "vd/char/charquest.h"
#include "vd/const/constmission.h"
#include "vd/mission/missiontest.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/compass/compassint.h"
#include "vd/ui/uitest.h"
#include "support/diskfile.h"

using namespace uitest;

// Named: the program's tests build as one unit.
namespace compasstest {
namespace {

// An infinite coordinate stands for "no point": a hero without a flag, no quest marker, and the
// message that clears a flag.
const float INF = std::numeric_limits<float>::infinity();

//============================================================================
// Geometry
//============================================================================
TEST(CompassGeometry, MeasureKeepsTheFrameATenthTallerThanWide) {
    struct Case { float w, h, outW, outH; };
    // The height is to be 1.1 times the width. 200 x 200 is too short for its width, so the width
    // becomes 200 / 1.1 = 181.818; 100 x 300 keeps its width and the height becomes 110.
    const Case cases[] = {
        { 200, 200, 181.818176f, 200 },     // too short: the height rules
        { 100, 300, 100, 110 },             // too narrow: the width rules
        { 100, 110, 100, 110 },             // just right
    };
    for (const Case & c : cases) {
        float out[2];
        CompassMeasure(c.w, c.h, out);
        EXPECT_NEAR(c.outW, out[0], 0.001f) << c.w << " x " << c.h;
        EXPECT_NEAR(c.outH, out[1], 0.001f) << c.w << " x " << c.h;
    }
    CompassRect r;
    // The square takes the full width of 200, and the remaining 220 - 200 = 20 units of height lie
    // between 0 and y0.
    CompassRectFromFrame(200, 220, &r);
    EXPECT_FLOAT_EQ(0, r.x0);
    EXPECT_FLOAT_EQ(20, r.y0);
    EXPECT_FLOAT_EQ(200, r.x1);
    EXPECT_FLOAT_EQ(220, r.y1);
}

TEST(CompassGeometry, MapAndCompassPointsRoundTripWhateverTheTurn) {
    const CompassRect r = { 0, 20, 200, 220 };
    const MathVec2 pos = { 1000, -2000 };
    for (float angle : { 0.0f, 0.7f, 2.0f, -2.9f }) {
        // The direction is (sin, cos), so angle 0 looks along the map's positive y.
        const MathVec2 dir = { sinf(angle), cosf(angle) };
        for (const MathVec2 & m : { MathVec2{ 1000, -2000 }, MathVec2{ 3000, -1000 }, MathVec2{ -500, 500 } }) {
            float c[2];
            EXPECT_TRUE(CompassToCompass(r, pos, dir, m.x, m.y, COMPASS_DISC_RADIUS, false, c));
            // CompassToCompass answers relative to the square, while CompassToMapAt takes a frame
            // point, so the square's offset y0 must be added between the two.
            const float q[2] = { c[0], c[1] + r.y0 };
            float back[2];
            CompassToMapAt(r, q, pos, dir, back);
            EXPECT_NEAR(m.x, back[0], 0.5f) << angle;
            EXPECT_NEAR(m.y, back[1], 0.5f) << angle;
        }
        // The view direction points up the compass.
        float ahead[2];
        CompassToCompass(r, pos, dir, pos.x + dir.x * 1000, pos.y + dir.y * 1000, COMPASS_DISC_RADIUS, false, ahead);
        EXPECT_NEAR(100, ahead[0], 0.01f);
        EXPECT_GT(ahead[1], 100);
    }
    // Beyond the range: on the rim, in its direction.
    float c[2];
    // 9000 map units are past the range, so the answer is false and the point is put at the draw
    // radius. It lies straight along x, so y stays at the centre, 100.
    EXPECT_FALSE(CompassToCompass(r, pos, { 0, 1 }, pos.x + 9000, pos.y, COMPASS_DRAW_RADIUS, true, c));
    EXPECT_NEAR(100 + COMPASS_DRAW_RADIUS * 200, c[0], 0.01f);
    EXPECT_NEAR(100, c[1], 0.01f);
    EXPECT_TRUE(CompassInDisc(r, 100, 120));
    // 0.41 of the width is already outside, so the disc's radius is less than that.
    EXPECT_FALSE(CompassInDisc(r, 100 + 0.41f * 200, 120));
}

TEST(CompassGeometry, ALookStraightDownKeepsTheTurn) {
    MathVec2 dir = { 0, 1 };
    // Only x and y count, scaled to length 1: (3, 4) has length 5 and gives (0.6, 0.8).
    EXPECT_TRUE(CompassLookDirFrom({ 3, 4, -10 }, &dir));
    EXPECT_FLOAT_EQ(0.6f, dir.x);
    EXPECT_FLOAT_EQ(0.8f, dir.y);
    EXPECT_FALSE(CompassLookDirFrom({ 0.02f, 0.02f, -10 }, &dir)) << "x² + y² = 0.0008";
    // The direction is both input and output: a refused look leaves the old value in place.
    EXPECT_FLOAT_EQ(0.6f, dir.x);
}

//============================================================================
// The map picture's blocks
//============================================================================
// Every source block says where it came from: source, block column and row.
void Tagged (CompassImage * image, uint8_t source, uint32_t w, uint32_t h) {
    image->width = w;
    image->height = h;
    // A DXT1 block covers 4 x 4 texels in 8 bytes, so 64 x 64 texels take 16 x 16 x 8 = 2048
    // bytes. Both sides must be multiples of 4.
    image->blocks.SetCount(w / 4 * (h / 4) * 8);
    for (uint32_t by = 0; by < h / 4; ++by)
        for (uint32_t bx = 0; bx < w / 4; ++bx) {
            uint8_t * b = image->blocks.Ptr() + (by * (w / 4) + bx) * 8;
            const uint8_t tag[8] = { source, (uint8_t)bx, (uint8_t)by, (uint8_t)(bx >> 8), (uint8_t)(by >> 8), 0xA5, 0, 0 };
            memcpy(b, tag, 8);
        }
}

// These must differ from every chunk code the tests use; the largest, for chunk (3, 3), is 1 + 3 +
// 48 = 52.
const uint8_t FALLBACK = 250, OWN = 200;

// Replaces the two places where the map picture reaches for files: ChunkFile names a chunk and
// LoadDxt1 turns a name into tagged blocks. A test sets the sizes first, then calls Init and
// Update and compares the tags.
class CFakeSource : public CCompassMapBits {
public:
    std::map<std::pair<int, int>, uint32_t> chunkSize;     // absent: no file
    std::vector<std::pair<int, int>> loads;
    uint32_t ownSize = 0;                                   // 0: unreadable
    uint32_t fallbackSize = 64;                             // 0: unreadable
    // Chunk (2, 1) gives 1 + 2 + 16 = 19. Adding 1 keeps 0 free, so cleared memory can't pass for
    // chunk (0, 0); cx must stay below 16 for the codes to be distinct.
    static uint8_t Code (int cx, int cy) { return (uint8_t)(1 + cx + cy * 16); }
protected:
    bool LoadDxt1 (const wchar_t path[], CompassImage * out) override {
        wchar_t fallback[FILE_ID_MAX_PATH], own[FILE_ID_MAX_PATH] = L"";
        FileIdToPath(9153, fallback);
        // The map's own image has a path only when the source names one; otherwise the buffer
        // stays empty and the test below skips it.
        if (Source().imageFile)
            FileIdToPath(Source().imageFile, own);
        if (!wcscmp(path, fallback)) {
            if (fallbackSize)
                Tagged(out, FALLBACK, fallbackSize, fallbackSize);
            return fallbackSize != 0;
        }
        if (Source().imageFile && !wcscmp(path, own)) {
            if (ownSize)
                Tagged(out, OWN, ownSize, ownSize);
            return ownSize != 0;
        }
        int cx, cy;
        if (swscanf(path, L"chunk %d %d", &cx, &cy) != 2)
            return false;
        // The loads are kept in order, since the slot test needs to know which chunk came first
        // and which fifth.
        loads.push_back({ cx, cy });
        Tagged(out, Code(cx, cy), chunkSize[{ cx, cy }], chunkSize[{ cx, cy }]);
        return true;
    }
    // Null means that the world has no such chunk. The name lives in m_name, so the pointer holds
    // only until the next call.
    const wchar_t * ChunkFile (uint32_t x, uint32_t y) override {
        if (!chunkSize.count({ (int)x, (int)y }))
            return nullptr;
        m_name = L"chunk " + std::to_wstring(x) + L" " + std::to_wstring(y);
        return m_name.c_str();
    }
private:
    std::wstring m_name;
};

// A map of 1000 x 700 texels lying at (300, 200) on its world map, chunks (0..2, 0..1)
// but (2, 1), which the world lacks.
CompassMapSource WorldSource () {
    CompassMapSource s = {};
    // A texel is 96 map units wide: 1000 texels make 96000 units from -20000 on. The region is the
    // same area in world texels, 1300 - 300 = 1000 by 900 - 200 = 700.
    const float r[4] = { -20000, 5000, -20000 + 1000 * 96.0f, 5000 + 700 * 96.0f };
    memcpy(s.mapRect, r, sizeof(r));
    const int32_t g[4] = { 300, 200, 1300, 900 };
    memcpy(s.region, g, sizeof(g));
    return s;
}

// The block the texture must hold for texel block (x, y) of the map.
std::vector<uint8_t> Expected (const CFakeSource & bits, int32_t x, int32_t y) {
    const CompassMapSource & s = bits.Source();
    const int32_t * b = bits.Bounds();
    // The remainder of a negative number is negative in C++, so it is brought back into range: -4
    // against 128 becomes 124.
    auto mod = [] (int32_t a, int32_t m) { return ((a % m) + m) % m; };
    auto tag = [&] (uint8_t source, int32_t sx, int32_t sy, uint32_t w, uint32_t h) {
        // A picture smaller than the map repeats. In an image of 96 texels, texel 400 falls on 400
        // - 4 x 96 = 16 and so in block column 4.
        const uint32_t bx = (uint32_t)mod(sx, (int32_t)w) / 4, by = (uint32_t)mod(sy, (int32_t)h) / 4;
        return std::vector<uint8_t> { source, (uint8_t)bx, (uint8_t)by, (uint8_t)(bx >> 8), (uint8_t)(by >> 8), 0xA5, 0,
            0 };
    };
    auto fallback = [&] {
        // Eight 0xFF bytes are a fully transparent DXT1 block: with equal colours the format uses
        // its three-colour mode, in which index 3 is transparent.
        return bits.fallbackSize ? tag(FALLBACK, x, y, bits.fallbackSize, bits.fallbackSize)
            : std::vector<uint8_t>(8, 0xFF);
    };
    // Past the map's bounds the fallback shows, and so it does inside them when the map has
    // neither an image of its own nor a width on the world map.
    if (x < b[0] || y < b[1] || x >= b[2] || y >= b[3] || (!s.imageFile && s.region[0] == s.region[2]))
        return fallback();
    if (s.imageFile)
        return bits.ownSize ? tag(OWN, x, y, bits.ownSize, bits.ownSize) : fallback();
    // From map texels to world texels: x = 212 lies at 212 + 300 = 512, the first column of chunk
    // 1.
    const int32_t sx = x + s.region[0], sy = y + s.region[1];
    auto it = bits.chunkSize.find({ sx / 512, sy / 512 });
    // A chunk of another size than 512 counts as missing, even though it could be loaded.
    if (it == bits.chunkSize.end() || it->second != 512)
        return fallback();
    return tag(CFakeSource::Code(sx / 512, sy / 512), sx, sy, 512, 512);
}

// Every block of the window against what it must hold, with wrap-around.
::testing::AssertionResult WindowHolds (const CFakeSource & bits) {
    const int32_t * w = bits.Window();
    const int32_t n = (int32_t)bits.Size();
    // The window is walked block by block, which takes its corners to be multiples of 4.
    for (int32_t y = w[1]; y < w[3]; y += 4)
        for (int32_t x = w[0]; x < w[2]; x += 4) {
            // The texture is a ring in both directions: a block's place follows from its texel
            // modulo the side, not from its distance to the window's corner. With a side of 128,
            // texel -4 is in block column 31. A window that moves can therefore keep the blocks it
            // still needs where they are.
            const uint8_t * got = bits.Bits() + ((((y % n) + n) % n) / 4 * (n / 4) + (((x % n) + n) % n) / 4) * 8;
            const std::vector<uint8_t> want = Expected(bits, x, y);
            if (memcmp(got, want.data(), 8))
                return ::testing::AssertionFailure() << "texel (" << x << ", " << y << "): source " << (int)got[0]
                    << " block (" << (int)got[1] << ", " << (int)got[2] << "), want source " << (int)want[0]
                    << " block (" << (int)want[1] << ", " << (int)want[2] << ")";
        }
    return ::testing::AssertionSuccess();
}

// A map point at texel (tx, ty) of the map.
MathVec2 AtTexel (const CompassMapSource & s, float tx, float ty) {
    // Rows count from the map's upper y edge, so ty grows as y falls. For WorldSource, texel (200,
    // 300) is x = -20000 + 19200 = -800 and y = 72200 - 28800 = 43400.
    return { s.mapRect[0] + tx * 96, s.mapRect[3] - ty * 96 };
}

TEST(CompassMapBits, StripsKeepTheWindowEqualToTheChunksWithWrapAround) {
    CFakeSource bits;
    for (auto c : { std::make_pair(0, 0), std::make_pair(1, 0), std::make_pair(2, 0), std::make_pair(0, 1),
                    std::make_pair(1, 1) })
        bits.chunkSize[c] = 512;
    bits.Init(WorldSource());
    const CompassMapSource & s = bits.Source();
    MathVec2 p = AtTexel(s, 200, 300);
    ASSERT_TRUE(bits.Update(p.x, p.y));
    EXPECT_EQ(128u, bits.Size());
    EXPECT_TRUE(WindowHolds(bits));
    // Less than a step: the same texture.
    MathVec2 q = AtTexel(s, 203, 297);
    EXPECT_FALSE(bits.Update(q.x, q.y));
    // Walks across chunk borders in every direction, then a far jump, then off the map.
    const float walk[][2] = { { 240, 300 }, { 280, 340 }, { 300, 420 }, { 260, 380 }, { 160, 260 }, { 120, 200 },
                              { 700, 560 }, { 740, 600 }, { 980, 690 }, { 20, 10 }, { -30, -40 } };
    for (const auto & t : walk) {
        p = AtTexel(s, t[0], t[1]);
        bits.Update(p.x, p.y);
        EXPECT_TRUE(WindowHolds(bits)) << "at texel " << t[0] << ", " << t[1];
    }
}

TEST(CompassMapBits, TheFifthChunkReplacesTheFirstLoaded) {
    CFakeSource bits;
    for (int cx = 0; cx < 3; ++cx)
        for (int cy = 0; cy < 2; ++cy)
            bits.chunkSize[{ cx, cy }] = 512;
    bits.Init(WorldSource());
    const CompassMapSource & s = bits.Source();
    // Around world texel (512, 512): four chunks at once.
    MathVec2 p = AtTexel(s, 212, 312);
    bits.Update(p.x, p.y);
    ASSERT_EQ(4u, bits.loads.size());
    const std::pair<int, int> first = bits.loads[0];
    // A step east that still uses the first chunk, then one that needs a fifth.
    p = AtTexel(s, 260, 312);
    bits.Update(p.x, p.y);
    EXPECT_EQ(4u, bits.loads.size()) << "hits load nothing";
    // World column 1040 is past 1024, where chunk column 2 begins, so (2, 0) is the fifth load.
    p = AtTexel(s, 740, 312);
    bits.Update(p.x, p.y);
    ASSERT_GT(bits.loads.size(), 4u);
    EXPECT_EQ(std::make_pair(2, 0), bits.loads[4]);
    bool firstKept = false;
    for (unsigned i = 0; i < COMPASS_MAP_SLOTS; ++i)
        firstKept = firstKept || (bits.GetSlot(i).x == first.first && bits.GetSlot(i).y == first.second);
    EXPECT_FALSE(firstKept) << "the slot loaded first goes, used or not";
    EXPECT_TRUE(WindowHolds(bits));
}

TEST(CompassMapBits, FallbacksAtTheEdgeForMissingOddAndUnreadablePictures) {
    struct Case { const char * name; uint32_t fallbackSize; uint32_t chunk10; bool emptyRegion; };
    const Case cases[] = {
        { "a chunk the world lacks", 64, 0, false },
        { "a chunk of 256 x 256", 64, 256, false },
        { "no region on the world map", 64, 512, true },
        { "an unreadable fallback: transparent", 0, 0, false },
        { "a fallback of 96 x 96 (not a power of two): transparent", 96, 0, false },
    };
    for (const Case & c : cases) {
        CFakeSource bits;
        bits.fallbackSize = c.fallbackSize;
        bits.chunkSize[{ 0, 0 }] = 512;
        // A size of 0 leaves the chunk out of the table, which ChunkFile answers with null; a size
        // of 256 gives a chunk that loads but has the wrong size.
        if (c.chunk10)
            bits.chunkSize[{ 1, 0 }] = c.chunk10;
        CompassMapSource source = WorldSource();
        if (c.emptyRegion)
            source.region[2] = source.region[0];
        bits.Init(source);
        // Expected reads fallbackSize too, and 0 makes it ask for transparent blocks. The change
        // comes after Init, so that Init still runs with a fallback of 96.
        if (c.fallbackSize == 96)
            bits.fallbackSize = 0;                          // what the texture must show
        MathVec2 p = AtTexel(bits.Source(), 150, 30);       // chunk (0, 0) and (1, 0), and above the map
        bits.Update(p.x, p.y);
        EXPECT_TRUE(WindowHolds(bits)) << c.name;
        // Makes sure that the window did reach above the map, or the case would not have tried
        // that edge.
        EXPECT_LT(bits.Window()[1], 0) << c.name;
    }
}

TEST(CompassMapBits, AMapsOwnImageTilesAndLeavesTheChunksAlone) {
    CFakeSource bits;
    bits.chunkSize[{ 0, 0 }] = 512;
    // 96 is no power of two: a map's own image may have such a size, while the fallback may not.
    bits.ownSize = 96;
    CompassMapSource source = WorldSource();
    source.imageFile = 777;
    bits.Init(source);
    MathVec2 p = AtTexel(bits.Source(), 400, 300);
    bits.Update(p.x, p.y);
    EXPECT_TRUE(WindowHolds(bits));
    EXPECT_TRUE(bits.loads.empty());
    // A column of -1 marks a slot that holds no chunk.
    for (unsigned i = 0; i < COMPASS_MAP_SLOTS; ++i)
        EXPECT_EQ(-1, bits.GetSlot(i).x);
    // Unreadable: the fallback.
    CFakeSource broken;
    // This source has the same imageFile, but its ownSize stays 0, so the load fails. The first
    // byte of a block tells which picture it came from.
    broken.Init(source);
    broken.Update(p.x, p.y);
    EXPECT_EQ(FALLBACK, broken.Bits()[0]);
}

// There are no expectations on the contents; the test is that Update gets through all these
// inputs. The generator has a fixed seed, so a failing run can be repeated.
TEST(CompassMapBits, SeededFuzzOfMapsAndPositions) {
    std::mt19937 random(161);
    std::uniform_real_distribution<float> any(-3e5f, 3e5f);
    for (unsigned run = 0; run < 60; ++run) {
        CFakeSource bits;
        for (int cx = 0; cx < 4; ++cx)
            for (int cy = 0; cy < 4; ++cy)
                if (random() % 3)
                    bits.chunkSize[{ cx, cy }] = random() % 4 ? 512 : 128;
        CompassMapSource s = {};
        s.mapRect[0] = any(random);
        s.mapRect[1] = any(random);
        s.mapRect[2] = s.mapRect[0] + (float)(random() % 200000);
        s.mapRect[3] = s.mapRect[1] + (float)(random() % 200000);
        // The four numbers are drawn independently from -100 to 1899, so regions can be negative,
        // empty or turned inside out.
        for (int32_t & g : s.region)
            g = (int32_t)(random() % 2000) - 100;
        s.imageFile = random() % 5 ? 0 : 777;
        bits.ownSize = random() % 2 ? 96 : 0;
        bits.Init(s);
        for (unsigned i = 0; i < 20; ++i) {
            // About one x in ten is infinite or 3e38, near the largest float. Neither fits an
            // integer, so such a position must be caught before it is turned into a texel.
            const float x = random() % 10 ? any(random) : (random() % 2 ? INF : 3e38f);
            bits.Update(x, any(random));
        }
    }
}

// Chunk pictures of real DXT1 blocks (two colours and an index pattern that differ from
// block to block) for the Pillow check (compass_model.py).
class CPixelSource : public CCompassMapBits {
public:
    static void Block (int cx, int cy, uint32_t bx, uint32_t by, uint8_t out[8]) {
        // The hash mixes chunk and block position, so a block copied from the wrong place shows up
        // as a different picture.
        const uint32_t h = (uint32_t)(cx * 7919 + cy * 104729) ^ (bx * 2654435761u) ^ (by * 40503u + 12345);
        // c0 has its top bit set and c1 has it clear, so c0 is the larger. That selects DXT1's
        // four-colour mode, in which no texel is transparent.
        uint16_t c0 = (uint16_t)(h | 0x8000), c1 = (uint16_t)((h >> 16) & 0x7FFF);
        const uint32_t indices = h * 2246822519u;
        memcpy(out, &c0, 2);
        memcpy(out + 2, &c1, 2);
        memcpy(out + 4, &indices, 4);
    }
    static void Chunk (int cx, int cy, CompassImage * out) {
        out->width = out->height = 512;
        out->blocks.SetCount(128 * 128 * 8);
        for (uint32_t by = 0; by < 128; ++by)
            for (uint32_t bx = 0; bx < 128; ++bx)
                Block(cx, cy, bx, by, out->blocks.Ptr() + (by * 128 + bx) * 8);
    }
protected:
    bool LoadDxt1 (const wchar_t path[], CompassImage * out) override {
        int cx, cy;
        // Any other path is refused, the fallback's included, so what lies outside the chunks
        // comes out transparent.
        if (swscanf(path, L"chunk %d %d", &cx, &cy) != 2)
            return false;
        Chunk(cx, cy, out);
        return true;
    }
    // Every chunk exists here, also (2, 1), which the tagged source leaves out.
    const wchar_t * ChunkFile (uint32_t x, uint32_t y) override {
        m_name = L"chunk " + std::to_wstring(x) + L" " + std::to_wstring(y);
        return m_name.c_str();
    }
private:
    std::wstring m_name;
};

bool WriteDds (const wchar_t name[], const uint8_t * blocks, uint32_t side) {
    void ** bits = GrImageAlloc(GR_FORMAT_DXT1, { side, side }, 1, nullptr);
    memcpy(bits[0], blocks, side / 4 * (side / 4) * 8);
    // The result is kept rather than returned at once, so the image is freed after a failed write
    // as well.
    const bool written = GrImageWriteFile(diskfile::ExeFile(name).c_str(), bits, nullptr, GR_FORMAT_DXT1,
        { side, side }, 1);
    GrImageFree(bits);
    return written;
}

// The texture after a walk, with the chunks it was cut from; and Catmull-Rom
// coefficients of random knots.
TEST(CompassMapBits, WritesTheTextureItsChunksAndSplinesForTheModel) {
    CPixelSource bits;
    bits.Init(WorldSource());
    const CompassMapSource & s = bits.Source();
    // Short steps back and forth, so the written texture was put together from several strips and
    // has its wrap-around seam inside.
    const float walk[][2] = { { 200, 300 }, { 240, 340 }, { 300, 280 }, { 250, 330 } };
    for (const auto & t : walk) {
        const MathVec2 p = AtTexel(s, t[0], t[1]);
        bits.Update(p.x, p.y);
    }
    ASSERT_TRUE(WriteDds(L"compass_map.dds", bits.Bits(), bits.Size()));
    FILE * f = _wfopen(diskfile::ExeFile(L"compass_map.txt").c_str(), L"w");
    ASSERT_TRUE(f);
    const int32_t * w = bits.Window();
    // The order is what the reader relies on: the side, the window's four edges, the region's
    // origin, then the right and lower bounds.
    fprintf(f, "%u %d %d %d %d %d %d %d %d\n", bits.Size(), w[0], w[1], w[2], w[3], s.region[0], s.region[1],
        bits.Bounds()[2], bits.Bounds()[3]);
    for (int cx = 0; cx < 3; ++cx)
        for (int cy = 0; cy < 2; ++cy) {
            CompassImage chunk;
            // Chunk depends on nothing but the chunk's position, so the pictures written here
            // equal those the texture was cut from.
            CPixelSource::Chunk(cx, cy, &chunk);
            wchar_t name[32];
            swprintf(name, 32, L"compass_chunk_%d_%d.dds", cx, cy);
            ASSERT_TRUE(WriteDds(name, chunk.blocks.Ptr(), 512));
        }
    fclose(f);

    f = _wfopen(diskfile::ExeFile(L"compass_spline.txt").c_str(), L"w");
    ASSERT_TRUE(f);
    std::mt19937 random(107);
    std::uniform_real_distribution<float> coord(-300, 300);
    for (unsigned i = 0; i < 200; ++i) {
        MathVec2 p[4], a, b, c;
        for (MathVec2 & q : p)
            q = { coord(random), coord(random) };
        CompassSplineCoeffs(p[0], p[1], p[2], p[3], &a, &b, &c);
        // Each row has seven points, the four knots and then the three coefficients, so 14
        // numbers. Nine significant digits are enough to read a float back exactly.
        for (const MathVec2 & q : { p[0], p[1], p[2], p[3], a, b, c })
            fprintf(f, "%.9g %.9g ", q.x, q.y);
        fprintf(f, "\n");
    }
    fclose(f);
}

//============================================================================
// The compass frame
//============================================================================
const uint32_t MAP = 860;

// Every message sent since the last clear, as words, with the message id first. Tests clear it in
// mid-course to look at the later sends alone.
std::vector<std::vector<uint32_t>> s_sent;

void OnSend (const void * record, unsigned bytes) {
    const uint32_t * w = (const uint32_t *)record;
    s_sent.emplace_back(w, w + bytes / 4);
}

// The float's bit pattern, to compare it with a word of a sent message; this is exact and works
// for infinity too.
uint32_t Bits (float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

class CompassTest : public UiTest {
protected:
    void SetUp () override {
        UiTest::SetUp();
        StartRoot();
        ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.world = 0;
        const uint32_t m[4] = { 300, 200, 364, 264 };
        for (unsigned i = 0; i < 4; ++i)
            row.rect[0][i] = row.rect[1][i] = m[i];
        ConstMissionStandIn(MAP, row);
        missiontest::Context().mapId = MAP;
        missiontest::Context().map = MISSION_CLI_MAP_GAME;
        CharCliGetContext()->questMarker = { INF, INF, 0, 0 };
        // With north up the compass doesn't turn with the camera, so an offset on the disc is the
        // same direction on the map and the tests can work out points by hand.
        PrefSetFlag(COMPASS_PREF_NORTH_UP, 1);
        s_sent.clear();
        CharMsgSetSendTrace(OnSend);
    }
    void TearDown () override {
        // The frame goes first, while the map and the character context that it reads are still
        // there. The context is shared between tests, so whatever a test may have put into it is
        // emptied afterwards.
        if (m_frame)
            FrameDestroy(m_frame);
        CharMsgSetSendTrace(nullptr);
        PrefSetFlag(COMPASS_PREF_NORTH_UP, 0);
        CharCliContext * c = CharCliGetContext();
        c->heroes.active.Clear();
        c->markers.Clear();
        c->questMarker = { INF, INF, 0, 0 };
        c->mapDims[0] = c->mapDims[1] = 0;
        c->mapBits.Clear();
        missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
        ConstMissionStandInReset();
        MapUnload();
        UiTest::TearDown();
    }
    // A compass of 200 x 220 (its disc's centre at (100, 120)).
    FrameId Open () {
        m_frame = FrameCreate(Root(), 0, 13, CompassProc, nullptr, nullptr);
        FrameSetRect(m_frame, { 10, 10 }, { 200, 220 });
        Turn();
        return m_frame;
    }
    static void Send (FrameId w, uint32_t msgId, void * data) {
        FrameMsgSend(FrameFromPublicId(w), msgId, data, nullptr);
    }
    static void Mouse (FrameId w, uint32_t msgId, float x, float y, uint32_t flag = 0) {
        FrameMouseMsg m = {};
        m.x = x;
        m.y = y;
        m.flag = flag;
        Send(w, msgId, &m);
    }
    // The order of adding gives the hero's number: the first is hero 1, with key, button and flag
    // 1, and 0 is the party. Without x and y the hero has no flag set.
    void AddHero (uint32_t agent, float x = INF, float y = INF) {
        CharCliActiveHero hero = {};
        hero.hero = 1;
        hero.agent = agent;
        hero.movePoint = { x, y, 0, 0 };
        CharCliGetContext()->heroes.active.Add(hero);
    }
    void SetMarker (uint32_t id, float x, float y, uint32_t flags, uint32_t plane = 0) {
        TArray<CharCliMarker> & rows = CharCliGetContext()->markers;
        // The rows are indexed by marker id, so the array grows until the id has a row; id 3 in an
        // empty array also makes blank rows 0 to 2.
        while (rows.Count() <= id)
            *rows.New() = {};
        rows[id] = {};
        rows[id].markerId = id;
        rows[id].x = x;
        rows[id].y = y;
        rows[id].plane = plane;
        // The tests use 0x3 for a marker shown everywhere and 0x2 for one that waits until its
        // place is explored.
        rows[id].param1 = flags;
        rows[id].param2 = 1000 + id;
    }
    std::vector<std::vector<uint32_t>> Sent (uint32_t id) const {
        std::vector<std::vector<uint32_t>> out;
        for (const auto & w : s_sent)
            if (!w.empty() && w[0] == id)
                out.push_back(w);
        return out;
    }
    // Turns until the canvas has sent what is pending (a send every 250 ms).
    void Flush () {
        // 20 turns of 16 ms are 320 ms, more than one sending interval.
        for (unsigned i = 0; i < 20; ++i)
            Turn(16);
    }
    FrameId m_frame = 0;
};

// A knot word of message 49 for map point (x, y).
uint32_t KnotWord (float x, float y) {
    // x is in the low half and y in the high half, in steps of 96 map units: 2769.2 / 96 = 28.8
    // rounds to 29. The casts to 16 bits keep a negative x from spilling into y.
    const int32_t kx = (int32_t)lroundf(x / 96), ky = (int32_t)lroundf(y / 96);
    return (uint32_t)(uint16_t)ky << 16 | (uint16_t)kx;
}

TEST_F(CompassTest, TheFrameMeasuresAndHitsItsDisc) {
    const FrameId f = Open();
    FrameSizeF size = {};
    FrameMsgMeasure measure = { 200, 200, &size };
    Send(f, FRAME_MSG_MEASURE, &measure);
    EXPECT_NEAR(181.818f, size.w, 0.01f);
    EXPECT_FLOAT_EQ(200, size.h);
    struct Case { float x, y; uint32_t hit; };
    // 80 / 200 = 0.40 of the width is still on the disc and 84 / 200 = 0.42 is off it; the last
    // point is in a corner of the square.
    const Case cases[] = { { 100, 120, 1 }, { 100 + 80, 120, 1 }, { 100 + 84, 120, 0 }, { 5, 215, 0 } };
    for (const Case & c : cases) {
        // 7 is neither answer, so a hit test that writes nothing fails.
        uint32_t answer = 7;
        FrameMsgHit hit = { c.x, c.y, 200, 220, &answer };
        Send(f, FRAME_MSG_HIT_CLIENT, &hit);
        EXPECT_EQ(c.hit, answer) << c.x << ", " << c.y;
    }
}

// The ring buttons' art keeps 4 bits a channel (format 2), the flag icons' is DXT3 (17).
TEST_F(CompassTest, TheImageListsKeepTheirArtsFormats) {
    const FrameId f = Open();
    // GR_FORMATS is no real format here, so a value left unset can't pass.
    EGrFormat ring = GR_FORMATS, flags = GR_FORMATS;
    CompassImageFormatsForTests(f, &ring, &flags);
    EXPECT_EQ(GR_FORMAT_ARGB4444, ring);
    EXPECT_EQ(GR_FORMAT_DXT3, flags);
}

TEST_F(CompassTest, AClickIsAPingHereAndOneKnotForTheParty) {
    const FrameId f = Open();
    CCompassCanvas * canvas = CompassCanvasForTests(f);
    ASSERT_TRUE(canvas);
    // (150, 170) is (0.25, 0.25) of the square from the centre: map (2769, 2769).
    Mouse(f, FRAME_MSG_BUTTON_DOWN, 150, 170);
    Turn(10);
    Mouse(f, FRAME_MSG_BUTTON_UP, 150, 170);
    ASSERT_EQ(1u, canvas->Pings().Count());
    EXPECT_EQ(0xFFFF0000u, canvas->Pings()[0].color);
    EXPECT_NEAR(2769.2f, canvas->Pings()[0].x, 0.5f);
    EXPECT_FALSE(canvas->FindStroke(0, 7)) << "a click leaves no stroke";
    Flush();
    const auto sent = Sent(49);
    ASSERT_EQ(1u, sent.size());
    // The words are the message id, the stroke id, the number of knots and the knots. Only these
    // four are compared, since the record may be longer than its one knot.
    EXPECT_EQ((std::vector<uint32_t> { 49, 7, 1, KnotWord(2769.2f, 2769.2f) }),
        std::vector<uint32_t>(sent[0].begin(), sent[0].begin() + 4));
    // The id went back to the queue's end: the next stroke takes 6.
    Mouse(f, FRAME_MSG_BUTTON_DOWN, 100, 120);
    EXPECT_EQ(6u, canvas->CurrentId());
    // The ping lasts three seconds.
    for (unsigned i = 0; i < 40; ++i)
        Turn(80);
    EXPECT_EQ(0u, canvas->Pings().Count());
}

TEST_F(CompassTest, AStrokeGoesOutInBatchesOfAtMostElevenKnotsInOrder) {
    const FrameId f = Open();
    CCompassCanvas * canvas = CompassCanvasForTests(f);
    ASSERT_TRUE(canvas);
    std::vector<uint32_t> drawn;
    float x = 60, y = 120;
    Mouse(f, FRAME_MSG_BUTTON_DOWN, x, y);
    // The expected knots are worked out from the mouse points: x = 60 is 60 / 200 - 0.5 = -0.2 of
    // the unit, and y = 120 less the square's offset of 20 is its middle, 0.
    drawn.push_back(KnotWord((x / 200 - 0.5f) * COMPASS_UNIT, (y - 20) / 200 * COMPASS_UNIT - COMPASS_UNIT / 2));
    // 40 moves of 30 ms take 1.2 s; with a send every 250 ms that makes the four messages or more
    // expected below.
    for (unsigned i = 0; i < 40; ++i) {
        Turn(30);
        x += 2;
        y += (i % 2) ? 1.5f : -1;
        Mouse(f, FRAME_MSG_MOUSE_MOVE, x, y);
        drawn.push_back(KnotWord((x / 200 - 0.5f) * COMPASS_UNIT, ((y - 20) / 200 - 0.5f) * COMPASS_UNIT));
    }
    Mouse(f, FRAME_MSG_BUTTON_UP, x, y);
    // Releasing the button adds the last point once more, so the expected list repeats it.
    drawn.push_back(drawn.back());
    Flush();
    std::vector<uint32_t> got;
    for (const auto & m : Sent(49)) {
        EXPECT_EQ(7u, m[1]);
        EXPECT_LE(m[2], 11u);
        // The knots start at word 3, and word 2 says how many are valid. Joined over all messages
        // they must give the whole stroke without a gap or a repeat.
        got.insert(got.end(), m.begin() + 3, m.begin() + 3 + m[2]);
    }
    EXPECT_GE(Sent(49).size(), 4u);
    EXPECT_EQ(drawn, got);
    // Drawn locally as one ribbon: (4 x points - 3) x 2 vertices.
    const unsigned points = canvas->DrawnCounts().Count() ? canvas->DrawnCounts()[0] : 0;
    EXPECT_GE(points, 40u);
    // 40 points, for example, give (160 - 3) x 2 = 314 vertices.
    EXPECT_EQ((4 * points - 3) * 2, canvas->VertexCount());
    // Everything fades within five seconds; the stroke goes and its id with it.
    for (unsigned i = 0; i < 70; ++i)
        Turn(80);
    EXPECT_EQ(0u, canvas->VertexCount());
    EXPECT_FALSE(canvas->FindStroke(0, 7));
}

TEST_F(CompassTest, MoreThanSixteenPendingKnotsGoInSeveralMessages) {
    // The canvas is built directly on a plain frame, so no compass updates it and the knots pile
    // up until the test calls Update itself.
    const FrameId owner = FrameCreate(Root(), 0, 900, FrameDefProc, nullptr, nullptr);
    CCompassCanvas canvas(owner, { 0, 20, 200, 220 }, nullptr);
    const float q0[2] = { 60, 120 };
    canvas.Begin(q0);
    for (unsigned i = 0; i < 40; ++i) {
        Turn(30);                                   // the canvas is not updated meanwhile
        const float q[2] = { 60 + 2.0f * i, 120 };
        canvas.AddPoint(q);
    }
    // Begin gives one knot and the loop 40. The first of these equals the starting point and still
    // counts.
    EXPECT_EQ(41u, canvas.PendingKnots());
    canvas.Update({ 0, 0 }, { 0, 1 });
    const auto sent = Sent(49);
    // One update sends everything: 41 = 16 + 16 + 9.
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(16u, sent[0][2]);
    EXPECT_EQ(16u, sent[1][2]);
    EXPECT_EQ(9u, sent[2][2]);
    EXPECT_EQ(0u, canvas.PendingKnots());
    FrameDestroy(owner);
}

TEST_F(CompassTest, ReceivedStrokesAppearKnotByKnotAndSingleKnotsArePings) {
    const FrameId f = Open();
    CCompassCanvas * canvas = CompassCanvasForTests(f);
    ASSERT_TRUE(canvas);
    // Knots come in steps of 96 map units, so (10, -5) is the point (960, -480).
    const CharCliMinimapKnot one[1] = { { 10, -5 } };
    CharCliMinimapDrawView ping = { 42, 3, 1, one };
    Broadcast(CHAR_UI_MSG_MINIMAP_DRAW, &ping);
    ASSERT_EQ(1u, canvas->Pings().Count());
    EXPECT_FLOAT_EQ(960, canvas->Pings()[0].x);
    EXPECT_FLOAT_EQ(-480, canvas->Pings()[0].y);
    EXPECT_FALSE(canvas->FindStroke(42, 3));

    CharCliMinimapKnot knots[8];
    for (int i = 0; i < 8; ++i)
        knots[i] = { i, 2 * i };
    CharCliMinimapDrawView stroke = { 42, 4, 8, knots };
    Broadcast(CHAR_UI_MSG_MINIMAP_DRAW, &stroke);
    ASSERT_TRUE(canvas->FindStroke(42, 4));
    EXPECT_EQ(8u, canvas->FindStroke(42, 4)->points.Count());
    // 25 ms apart: the points not yet due are drawn but faded in from 0.
    Turn(60);
    const TArray<float> & level = canvas->Intensities();
    ASSERT_EQ(8u, level.Count());
    // A level that rounds to 1.00, so from 0.995 up, is taken as full.
    EXPECT_FLOAT_EQ(1, std::round(level[0] * 100) / 100 > 0.99f ? 1.0f : level[0]);
    EXPECT_FLOAT_EQ(0, level[7]);
    EXPECT_LT(level[2], 1);

    // Bad strokes are dropped: too many knots, or the local or polyline owners.
    CharCliMinimapKnot many[17] = {};
    // 17 knots are one over the limit, owner 0 is the local player, owner 0xFFFFFFFF is the
    // polyline, and the last row claims two knots but has no array.
    const CharCliMinimapDrawView bad[] = { { 43, 1, 17, many }, { 0, 9, 2, knots }, { 0xFFFFFFFF, 9, 2, knots },
                                           { 44, 1, 2, nullptr } };
    for (const CharCliMinimapDrawView & b : bad)
        Broadcast(CHAR_UI_MSG_MINIMAP_DRAW, &b);
    EXPECT_FALSE(canvas->FindStroke(43, 1));
    EXPECT_FALSE(canvas->FindStroke(0, 9));
    EXPECT_FALSE(canvas->FindStroke(44, 1));
}

TEST_F(CompassTest, TheNinthPingIsDroppedAndThePolylineIsYellow) {
    const FrameId f = Open();
    CCompassCanvas * canvas = CompassCanvasForTests(f);
    ASSERT_TRUE(canvas);
    for (int i = 0; i < 9; ++i) {
        CharCliMinimapPingView ping = { i, i, 0xFF00FF00 };
        Broadcast(CHAR_UI_MSG_MINIMAP_PING, &ping);
    }
    ASSERT_EQ(8u, canvas->Pings().Count());
    // The last ping kept is the eighth sent, at 7 x 96 = 672: a full list refuses the new ping and
    // doesn't push out the oldest.
    EXPECT_FLOAT_EQ(7 * 96, canvas->Pings()[7].x);
    const float points[6] = { 0, 0, 500, 0, 500, 500 };
    CompassPolyline line = { 3, points };
    FrameSendMsg(f, COMPASS_MSG_POLYLINE, &line, nullptr);
    // The polyline is stored as a stroke with reserved numbers for both owner and id, which is why
    // received strokes may not use that owner.
    const CCompassCanvas::Stroke * s = canvas->FindStroke(0xFFFFFFFF, 0xFFFFFFFF);
    ASSERT_TRUE(s);
    EXPECT_EQ(0xFFFFFF20u, s->color);
    EXPECT_EQ(3u, s->points.Count());
    FrameSendMsg(f, COMPASS_MSG_POLYLINE, &line, nullptr);
    unsigned polylines = 0;
    for (const CCompassCanvas::Stroke * t = canvas->FirstStroke(); t; t = canvas->NextStroke(t))
        polylines += t->owner == 0xFFFFFFFF;
    EXPECT_EQ(1u, polylines) << "a new polyline replaces the old";
}

//============================================================================
// Flags
//============================================================================
TEST_F(CompassTest, HeroKeysPlaceOnceAndClearOnADoublePress) {
    AddHero(501, 100, 200);
    AddHero(502);
    const FrameId f = Open();
    ASSERT_TRUE(CompassAiForTests(f));
    // A mode of 8 means that nothing is being placed; 0 is the party flag and 1 to 7 are heroes.
    // The 99 shows a query that got no answer.
    auto mode = [&] { uint32_t m = 99; FrameSendMsg(f, COMPASS_MSG_GET_MODE, nullptr, &m); return m; };
    // One press of hero 2's key: placing starts when the 0.2 s are over.
    FrameSendMsg(f, COMPASS_MSG_KEY, (void *)(uintptr_t)2, nullptr);
    EXPECT_EQ(8u, mode());
    // 16 turns of 16 ms are 256 ms, enough for the 0.2 s in which a second press would count as a
    // double press.
    for (unsigned i = 0; i < 16; ++i)
        Turn(16);
    EXPECT_EQ(2u, mode());
    // Its key once more ends placing.
    FrameSendMsg(f, COMPASS_MSG_KEY, (void *)(uintptr_t)2, nullptr);
    for (unsigned i = 0; i < 16; ++i)
        Turn(16);
    EXPECT_EQ(8u, mode());
    EXPECT_TRUE(Sent(30).empty());
    // Hero 1's key twice within 0.2 s clears his flag.
    FrameSendMsg(f, COMPASS_MSG_KEY, (void *)(uintptr_t)1, nullptr);
    // 50 ms is well inside the 0.2 s, so the second press acts at once and the message is there
    // without a further turn.
    Turn(50);
    FrameSendMsg(f, COMPASS_MSG_KEY, (void *)(uintptr_t)1, nullptr);
    const auto sent = Sent(30);
    ASSERT_EQ(1u, sent.size());
    // Message 30 carries the hero's agent, x, y and plane; infinite coordinates clear the flag.
    EXPECT_EQ((std::vector<uint32_t> { 30, 501, Bits(INF), Bits(INF), 0 }), sent[0]);
    // Hero 3 is no hero of ours: nothing.
    FrameSendMsg(f, COMPASS_MSG_KEY, (void *)(uintptr_t)3, nullptr);
    for (unsigned i = 0; i < 16; ++i)
        Turn(16);
    EXPECT_EQ(8u, mode());
    // A press cancelled before its timer leaves no half of a double press behind: the
    // next press of that key starts placing again.
    FrameSendMsg(f, COMPASS_MSG_KEY, (void *)(uintptr_t)2, nullptr);
    // AI_COMMAND_FLAGS is one past the last flag, so as a key it selects none and drops the
    // pending press.
    FrameSendMsg(f, COMPASS_MSG_KEY, (void *)(uintptr_t)AI_COMMAND_FLAGS, nullptr);
    for (unsigned i = 0; i < 16; ++i)
        Turn(16);
    EXPECT_EQ(8u, mode());
    FrameSendMsg(f, COMPASS_MSG_KEY, (void *)(uintptr_t)2, nullptr);
    for (unsigned i = 0; i < 16; ++i)
        Turn(16);
    EXPECT_EQ(2u, mode());
}

TEST_F(CompassTest, DropsOnTheCompassViewAndMapSendTheFlags) {
    AddHero(501);
    SetMarker(3, 1500, -800, 0x3, 2);
    const FrameId f = Open();
    ASSERT_TRUE(CompassAiForTests(f));
    // One press and then 256 ms of turns, so that the wait for a second press is over and placing
    // has begun before the drop.
    auto startPlacing = [&] (uint32_t flag) {
        FrameSendMsg(f, COMPASS_MSG_KEY, (void *)(uintptr_t)flag, nullptr);
        for (unsigned i = 0; i < 16; ++i)
            Turn(16);
    };
    auto drop = [&] (float x, float y, uint32_t flag = 0) {
        FrameDragMsg d = {};
        d.x = x;
        d.y = y;
        d.flag = flag;
        Send(f, FRAME_MSG_DROP, &d);
        FrameDragCancel();                  // the drop ends the placing drag
    };
    // On the disc: the map point under it.
    startPlacing(0);
    drop(150, 120);
    auto sent = Sent(31);
    ASSERT_EQ(1u, sent.size());
    // Message 31 is the party flag's and has no agent, so x and y are words 1 and 2. (150, 120) is
    // a quarter of the width from the centre, about 2769 map units in x and 0 in y.
    EXPECT_NEAR(2769.2f, *(const float *)&sent[0][1], 0.5f);
    EXPECT_NEAR(0, *(const float *)&sent[0][2], 0.5f);
    // On a marker: its exact point and plane.
    startPlacing(1);
    const CCompassMarkers::Entry * e = CompassMarkersForTests(f)->Find(3);
    ASSERT_TRUE(e);
    // The drop misses the marker's centre by one unit each way, and the marker's own point must
    // still be sent.
    drop(e->x + 1, e->y - 1);
    sent = Sent(30);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((std::vector<uint32_t> { 30, 501, Bits(1500), Bits(-800), 2 }), sent[0]);
    // The map window's drop (71) and none while not placing.
    MapPoint at = { 10, 20, 5, 0 };
    FrameSendMsg(f, COMPASS_MSG_DROP_MAP, &at, nullptr);
    EXPECT_EQ(1u, Sent(31).size()) << "not placing";
    startPlacing(0);
    FrameSendMsg(f, COMPASS_MSG_DROP_MAP, &at, nullptr);
    sent = Sent(31);
    ASSERT_EQ(2u, sent.size());
    // The third number of the dropped point, 5, is not passed on: the message ends in 0.
    EXPECT_EQ((std::vector<uint32_t> { 31, Bits(10), Bits(20), 0 }), sent[1]);
    // The view's drop answers whether a mode was active.
    uint32_t answer = 9;
    FrameDragMsg view = {};
    // The sender puts the address of its answer into the message as a number, and the receiver
    // writes through it. The last drop ended placing, so the answer is 0.
    view.answer = (uintptr_t)&answer;
    FrameSendMsg(f, COMPASS_MSG_DROP_VIEW, &view, nullptr);
    EXPECT_EQ(0u, answer);
    // A double-click drop away from the buttons places nothing: it clears every flag that
    // is set (the hero's), and only those.
    CharCliGetContext()->heroes.active[0].movePoint = { 100, 200, 0, 0 };
    s_sent.clear();
    startPlacing(0);
    // The last argument marks the drop as a double click.
    drop(150, 120, 1);
    EXPECT_TRUE(Sent(31).empty()) << "the party flag is neither placed nor set";
    sent = Sent(30);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(501u, sent[0][1]);
    EXPECT_EQ(Bits(INF), sent[0][2]);
    EXPECT_EQ(Bits(INF), sent[0][3]);
}

TEST_F(CompassTest, ClearAllSendsOnlyTheFlagsThatAreSet) {
    AddHero(501, 100, 200);
    AddHero(502);
    const FrameId f = Open();
    FrameSendMsg(f, COMPASS_MSG_CLEAR_ALL, nullptr, nullptr);
    // The second hero has an infinite point, so nothing is sent for him.
    EXPECT_EQ(1u, Sent(30).size());
    EXPECT_TRUE(Sent(31).empty()) << "the party flag is not set";
    // The hero's point is cleared by hand, so the second call finds no flag to clear.
    CharCliGetContext()->heroes.active[0].movePoint = { INF, INF, 0, 0 };
    s_sent.clear();
    FrameSendMsg(f, COMPASS_MSG_CLEAR_ALL, nullptr, nullptr);
    EXPECT_TRUE(s_sent.empty());
    uint32_t set = 9;
    FrameSendMsg(f, COMPASS_MSG_IS_FLAG_SET, (void *)(uintptr_t)1, &set);
    EXPECT_EQ(0u, set);
}

TEST_F(CompassTest, FlagAnswersShowIconsAndUnknownHeroesAreIgnored) {
    AddHero(501);
    const FrameId f = Open();
    CCompassCanvas * canvas = CompassCanvasForTests(f);
    ASSERT_TRUE(canvas);
    // The message names the hero by agent. 501 was added first, so his icon is flag 1.
    CharCliHeroMovePoint move = { 501, 300, 400, 0, 0 };
    Broadcast(CHAR_UI_MSG_HERO_MOVE_POINT, &move);
    EXPECT_TRUE(canvas->GetFlag(1).model);
    EXPECT_FLOAT_EQ(300, canvas->GetFlag(1).x);
    CharCliHeroMovePoint stranger = { 999, 300, 400, 0, 0 };
    Broadcast(CHAR_UI_MSG_HERO_MOVE_POINT, &stranger);
    for (unsigned i = 2; i < AI_COMMAND_FLAGS; ++i)
        EXPECT_FALSE(canvas->GetFlag(i).model) << i;
    // This message carries the party flag's point, so it shows icon 0.
    CharCliPoint party = { 50, 60, 0, 0 };
    Broadcast(CHAR_UI_MSG_QUEST_FOCUS, &party);
    EXPECT_TRUE(canvas->GetFlag(0).model);
    move.x = move.y = INF;
    Broadcast(CHAR_UI_MSG_HERO_MOVE_POINT, &move);
    EXPECT_FALSE(canvas->GetFlag(1).model);
}

TEST_F(CompassTest, RingButtonsShowTheirStates) {
    AddHero(501, 10, 10);
    // Image of button i: unavailable 20 + i, hovered 4 + i (12 + i when set or placing),
    // placing 16 + i, set 8 + i, else i.
    struct Case { unsigned button, hovered, mode; bool set; uint32_t image; };
    // Hero 1 is the only hero, so button 2 gives 20 + 2 = 22. Button 1 gives 4 + 1 = 5 when
    // hovered, 12 + 1 = 13 when set as well, 16 + 1 = 17 while placing and 8 + 1 = 9 when just
    // set. A hovered or active number of 8 means none.
    const Case cases[] = {
        { 2, 8, 8, false, 22 },             // hero 2 missing
        { 1, 1, 8, false, 5 }, { 1, 1, 8, true, 13 }, { 1, 8, 1, false, 17 }, { 1, 8, 8, true, 9 },
        { 0, 8, 8, false, 0 }, { 0, 0, 0, false, 12 },
    };
    for (const Case & c : cases)
        EXPECT_EQ(c.image, CompassAiButtonImage(c.button, c.hovered, c.mode, c.set)) << c.button;
    missiontest::Context().map = MISSION_CLI_MAP_OUTPOST;
    // In an outpost no button is available, not even hero 1's.
    for (unsigned i = 0; i < COMPASS_AI_BUTTONS; ++i)
        EXPECT_EQ(20 + i, CompassAiButtonImage(i, 8, 8, false)) << "an outpost";
    // The ring: buttons over the upper half, left to right, then clear-all.
    struct Hit { float angle; unsigned button; bool clear; };
    const Hit hits[] = { { 2.35f, 8, false }, { 1.96f, 0, false }, { 1.67f, 1, false }, { 1.37f, 2, false },
                         { 1.07f, 3, false }, { 0.72f, 8, true }, { 0.2f, 8, false } };
    for (const Hit & h : hits) {
        // 0.43 of the width lies just outside the disc, where the ring is. Both ends of the arc
        // hit nothing, which reads as button 8 with clear false.
        const float r = 0.43f * 200;
        unsigned button;
        bool clear;
        CompassAiHitTest(200, 100 + r * cosf(h.angle), 100 - r * sinf(h.angle), &button, &clear);
        EXPECT_EQ(h.button, button) << h.angle;
        EXPECT_EQ(h.clear, clear) << h.angle;
    }
}

// A hero's ring button names the hero in its tooltip as a coded parameter (code 10).
TEST_F(CompassTest, AHerosButtonTipNamesTheHeroAsACodedParameter) {
    AddHero(501);
    const FrameId f = Open();
    const float r = 0.43f * 200;
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 100 + r * cosf(1.67f), 100 - r * sinf(1.67f));
    Turn();
    const FrameTipView tip = FrameTipGetView(FrameFromPublicId(f));
    ASSERT_TRUE(tip.proc) << "button 1 hovered";
    ASSERT_TRUE(tip.param);
    // The agent may have no name, and the expected text then takes an empty one.
    const wchar_t * name = CharCliAgentGetName(501);
    const std::wstring want = TextEncode(50496, TEXT_PARAM_CODED_FIRST, name ? name : L"", 0);
    EXPECT_EQ(want, std::wstring((const wchar_t *)tip.param));
}

//============================================================================
// Markers and the quest
//============================================================================
TEST_F(CompassTest, MarkersFadeTowardsTheCentreAndSitOnTheRimBeyond) {
    struct Case { uint32_t id; float distance; uint32_t alpha; };
    const Case cases[] = {
        { 1, 9000, 191 },                   // beyond the range: on the rim
        { 2, 4200, 159 + 0 },               // g = 0.379: between 158 and 191
        { 3, 2000, 159 },
        { 4, 500, 70 },                     // g = 0.045: floor(g x 158.1 / 0.1015625)
        { 5, 0, 0 },
    };
    for (const Case & c : cases)
        SetMarker(c.id, c.distance, 0, 0x3);
    const FrameId f = Open();
    const CCompassMarkers * markers = CompassMarkersForTests(f);
    ASSERT_TRUE(markers);
    for (const Case & c : cases) {
        const CCompassMarkers::Entry * e = markers->Find(c.id);
        ASSERT_TRUE(e) << c.id;
        const float g = std::min(c.distance / COMPASS_UNIT, COMPASS_DISC_RADIUS);
        uint32_t want = c.alpha;
        if (c.id == 2)
            want = (uint32_t)floorf((g - 0.328125f) / 0.078125f * 33.149994f + 158.1f);
        EXPECT_EQ(want, e->alpha) << c.id;
        EXPECT_NEAR(100 + g * 200, e->x, 0.01f) << c.id;
        EXPECT_NEAR(120, e->y, 0.01f) << c.id;
    }
}

TEST_F(CompassTest, UnexploredMarkersWaitAndTheSeventeenthOpensAPage) {
    // Explored grid of 64 x 8 cells, nothing explored; the map lies at (300, 200).
    CharCliContext * c = CharCliGetContext();
    c->mapDims[0] = 64;
    c->mapDims[1] = 8;
    // 64 x 8 cells are 512 bits, which fill 16 words.
    c->mapBits.SetCount(16);
    memset(c->mapBits.Ptr(), 0, c->mapBits.Bytes());
    float r[4];
    MapGetRect(r);
    // The added 48 is half a texel and puts the point in the middle of texel (30, 10), away from a
    // rounding edge. A cell is 32 texels wide: 330 / 32 = 10 and 210 / 32 = 6.
    SetMarker(1, r[0] + 30 * 96 + 48, r[3] - 10 * 96 - 48, 0x2);            // texel (330, 210): cell (10, 6)
    SetMarker(2, r[0] + 10 * 96, r[3] - 9000 * 96, 0x2);                    // far outside the grid
    SetMarker(3, r[0] + 10 * 96, r[3] - 9000 * 96, 0x3);                    // shown everywhere
    const FrameId f = Open();
    CCompassMarkers * markers = CompassMarkersForTests(f);
    ASSERT_TRUE(markers);
    EXPECT_FALSE(markers->Find(1)->visible);
    EXPECT_FALSE(markers->Find(2)->visible) << "outside the grid: unexplored";
    EXPECT_TRUE(markers->Find(3)->visible);
    // 10 + 6 x 64 = 394, which is bit 10 of word 12, since 12 x 32 = 384. The markers take it up
    // on the broadcast that follows.
    c->mapBits[12] = 1u << 10;                                              // bit 10 + 6 x 64
    Broadcast(CHAR_UI_MSG_EXPLORED_MARKED);
    EXPECT_TRUE(markers->Find(1)->visible);
    EXPECT_EQ(1u, markers->PageCount());
    for (uint32_t id = 4; id <= 17; ++id) {
        SetMarker(id, 0, 0, 0x3);
        // The id itself travels in the data pointer; it is not an address to read from.
        Broadcast(CHAR_UI_MSG_MARKER_CHANGED, (void *)(uintptr_t)id);
    }
    EXPECT_EQ(2u, markers->PageCount()) << "seventeen markers";
}

TEST_F(CompassTest, AQuestOutsideTheDiscIsAnArrowOnTheRim) {
    const FrameId f = Open();
    CCompassTarget * target = CompassTargetForTests(f);
    ASSERT_TRUE(target);
    // 20000 map units in x are far past the range, and y is 0, so the arrow's angle must be 0.
    CharCliQuestMarker quest = { 12, 20000, 0, 0, 0, MAP, 0 };
    Broadcast(CHAR_UI_MSG_QUEST_MARKED, &quest);
    EXPECT_EQ(12u, target->Quest());
    EXPECT_TRUE(FrameGetChild(f, 0)) << "the pulse";
    Turn(16);
    EXPECT_TRUE(target->QuestOutside());
    EXPECT_NEAR(100 + COMPASS_DISC_RADIUS * 200, target->QuestPoint()[0], 0.01f);
    EXPECT_NEAR(0, target->QuestAngle(), 0.001f) << "east";
    EXPECT_NEAR(1.5f, target->QuestPulse(), 0.11f);
    // Inside: the marker, faded near the centre.
    quest.x = 300;
    Broadcast(CHAR_UI_MSG_QUEST_MARKED, &quest);
    Turn(16);
    EXPECT_FALSE(target->QuestOutside());
    // The alpha rises evenly from 0 at the centre to 255 at 0.1015625 of the width; at 300 map
    // units it is about 68.
    EXPECT_EQ((uint32_t)floorf(300 / COMPASS_UNIT * 255 / 0.1015625f), target->QuestAlpha());
    // The pulse is gone after a second.
    for (unsigned i = 0; i < 70; ++i)
        Turn(16);
    EXPECT_FALSE(FrameGetChild(f, 0));
    // Removing another quest leaves it; removing it clears it.
    uint32_t other = 13;
    Broadcast(CHAR_UI_MSG_QUEST_REMOVED, &other);
    EXPECT_EQ(12u, target->Quest());
    uint32_t same = 12;
    Broadcast(CHAR_UI_MSG_QUEST_REMOVED, &same);
    Turn(16);
    EXPECT_TRUE(std::isinf(target->QuestPoint()[0]) || !FrameGetChild(f, 0));
}

// The compass follows the focus: a player's jumps with it, an observer's glides after it
// (a critically damped follower of 0.5 s).
TEST_F(CompassTest, AnObserverGlidesAfterTheFocusAndAPlayerJumps) {
    // Two markers serve as focus points, 3000 map units apart along x, so the view's x alone tells
    // how far the compass has followed.
    SetMarker(4, 0, 0, 0x2);
    SetMarker(5, 3000, 0, 0x2);
    AvSetFocusMarker(4);
    const FrameId f = Open();
    auto x = [&] {
        const float * view = CompassViewForTests(f);
        // With no view yet the answer is infinite, which fails each check below.
        return view ? view[0] : INF;
    };
    Turn(16);
    EXPECT_FLOAT_EQ(0, x());
    AvSetFocusMarker(5);
    Turn(16);
    EXPECT_FLOAT_EQ(3000, x()) << "a player's compass jumps";
    missiontest::Context().playerFlags |= MISSION_PLAYER_OBSERVER;
    AvSetFocusMarker(4);
    Turn(100);
    // The follower starts at rest, so after 0.1 s it must have moved by more than 10 but less than
    // 500 of the 3000 units.
    EXPECT_GT(x(), 2500) << "a tenth of a second in: barely left";
    EXPECT_LT(x(), 2990);
    for (unsigned i = 0; i < 30; ++i)
        Turn(100);
    EXPECT_NEAR(0, x(), 5) << "there after three seconds";
    // The flags are shared state, so the observer bit and the focus are put back for the tests
    // that follow.
    missiontest::Context().playerFlags &= ~MISSION_PLAYER_OBSERVER;
    AvSetFocusAgent(0);
}

// A compass made before its map (the HUD may come first) waits for the map, then shows it.
TEST_F(CompassTest, TheMapPictureWaitsForTheMap) {
    // SetUp has loaded the map already, so it is unloaded to get a compass that comes first.
    MapUnload();
    const FrameId f = Open();
    Turn(16);
    const CCompassMap * map = CompassMapForTests(f);
    ASSERT_TRUE(map);
    EXPECT_EQ(0u, map->TexturesMade());
    ASSERT_TRUE(MapLoad(L"(null)", nullptr, nullptr));
    Turn(16);
    EXPECT_EQ(1u, map->TexturesMade());
    const float * r = map->Bits().Source().mapRect;
    EXPECT_LT(r[0], r[2]) << "the map's rectangle, read once the map is there";
    EXPECT_EQ(300, map->Bits().Source().region[0]);
}

//============================================================================
// Bad input
//============================================================================
TEST_F(CompassTest, SeededFuzzOfStrokesPingsFlagsAndMarkers) {
    // Nothing is expected of the outcome; the compass has to get through 400 random steps. All
    // kinds share one open compass, so they also meet in mixed states.
    AddHero(501);
    const FrameId f = Open();
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> coord(-1e6f, 1e6f);
    for (unsigned i = 0; i < 400; ++i) {
        switch (random() % 6) {
            case 0: {
                CharCliMinimapKnot knots[20];
                for (CharCliMinimapKnot & k : knots)
                    k = { (int32_t)(random() % 65536) - 32768, (int32_t)(random() % 65536) - 32768 };
                CharCliMinimapDrawView v = { (uint32_t)(random() % 4), (uint32_t)(random() % 4),
                                             (uint32_t)(random() % 20), knots };
                Broadcast(CHAR_UI_MSG_MINIMAP_DRAW, &v);
                break;
            }
            case 1: {
                CharCliMinimapPingView v = { (int32_t)random(), (int32_t)random(), (uint32_t)random() };
                Broadcast(CHAR_UI_MSG_MINIMAP_PING, &v);
                break;
            }
            case 2: {
                const float values[] = { coord(random), INF, -INF, std::numeric_limits<float>::quiet_NaN() };
                // About half of the messages name the known hero, the others mostly strangers. x
                // and y are picked separately, so one can be finite while the other is infinite or
                // not a number.
                CharCliHeroMovePoint m = { random() % 2 ? 501u : (uint32_t)random(), values[random() % 4],
                                           values[random() % 4], (uint32_t)(random() % 3), 0 };
                Broadcast(CHAR_UI_MSG_HERO_MOVE_POINT, &m);
                break;
            }
            case 3: {
                // Up to 40 ids take the markers over a page's limit of sixteen, and ids that come
                // up again change an existing marker.
                const uint32_t id = random() % 40;
                SetMarker(id, coord(random), coord(random), (uint32_t)(random() % 4));
                Broadcast(CHAR_UI_MSG_MARKER_CHANGED, (void *)(uintptr_t)id);
                break;
            }
            case 4:
                // Three mouse messages are mixed without order, so a release can come without a
                // press. The points go up to 239, past the frame's 200 x 220.
                Mouse(f, FRAME_MSG_BUTTON_DOWN + (uint32_t)(random() % 3) * 4, (float)(random() % 240),
                    (float)(random() % 240));
                break;
            default:
                // Steps of 0 to 299 ms let strokes, pings and timers run out between the other
                // messages.
                Turn((uint32_t)(random() % 300));
                break;
        }
    }
}

} // namespace
} // namespace compasstest
