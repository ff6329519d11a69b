// Composite textures: the cache with its download placeholders, the tinted texture's
// size, the team colour and cape texture, the interface textures of items and the
// stand-alone item models.
#include "cpstest.h"
#include <cstdio>
#include <random>
#include "support/fuzzseed.h"
#include "support/oddpicture.h"
#include "vd/const/constcolor.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"

using namespace cpstest;

namespace {

const uint32_t TEX_SPARE = 0x7E300;            // spare ids the tests store copies under
const uint32_t TEX_CHEST = 201, TEX_CAPE = 206;

class TextureTest : public CompositeItemTest {
protected:
    void TearDown () override {
        for (uint32_t id = TEX_SPARE; id < TEX_SPARE + 8; ++id)
            FileDelete(nullptr, id);
        CompositeItemTest::TearDown();
    }
    // A skin texture of the set (the chest's, 256 x 128) and its reduced copy's bytes.
    static uint32_t SkinTexture () { return Facts().Number("skin", 1, "3"); }
    static std::vector<uint8_t> FileBytes (uint32_t fileId) { return Read(std::to_wstring(fileId) + L".bin"); }
    static Coord2u Dims (HGrTexture texture) {
        CIGrTexture2dData * data = IGrTexture2dFromHandle(texture);
        data->Prepare();
        return data->m_dims;
    }
};

// A full texture not stored yet whose reduced copy is stands in as that copy scaled up
// to twice its size; once the file is stored, a request replaces the stand-in.
TEST_F(TextureTest, ThePlaceholderThenTheRealTexture) {
    Store(TEX_SPARE + 1, FileBytes(SkinTexture() + 1));
    bool placeholder = false;
    HGrTexture stand = CompositeCacheGetTexture(TEX_SPARE, COMPOSITE_CACHE_PLACEHOLDER, &placeholder);
    EXPECT_TRUE(placeholder);
    EXPECT_EQ(256u, Dims(stand).x) << "twice the 128 x 64 copy";
    EXPECT_EQ(128u, Dims(stand).y);
    HGrTexture again = CompositeCacheGetTexture(TEX_SPARE, 0, &placeholder);
    EXPECT_TRUE(placeholder) << "still missing: the cached stand-in";
    GrTextureDestroy(again);

    Store(TEX_SPARE, FileBytes(SkinTexture()));
    HGrTexture real = CompositeCacheGetTexture(TEX_SPARE, 0, &placeholder);
    EXPECT_FALSE(placeholder);
    EXPECT_EQ(256u, Dims(real).x);
    EXPECT_NE(IGrTexture2dFromHandle(stand), IGrTexture2dFromHandle(real)) << "the entry was replaced";
    HGrTexture cached = CompositeCacheGetTexture(TEX_SPARE, COMPOSITE_CACHE_PLACEHOLDER, &placeholder);
    EXPECT_FALSE(placeholder);
    EXPECT_EQ(IGrTexture2dFromHandle(real), IGrTexture2dFromHandle(cached));
    for (HGrTexture t : { stand, real, cached })
        GrTextureDestroy(t);
}

// Reduced requests read id + 1; a missing one is logged by that id and answered with the
// graphics core's substitute. Both flags: the full file less its top level.
TEST_F(TextureTest, ReducedRequestsAndTheirMissingFiles) {
    CLogLines log;
    bool placeholder = true;
    HGrTexture missing = CompositeCacheGetTexture(TEX_SPARE + 4, COMPOSITE_CACHE_REDUCED, &placeholder);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(placeholder);
    EXPECT_TRUE(log.Saw(L"Composite texture file " + std::to_wstring(TEX_SPARE + 5) + L" missing."));
    HGrTexture reduced = CompositeCacheGetTexture(SkinTexture(), COMPOSITE_CACHE_REDUCED, nullptr);
    EXPECT_EQ(128u, Dims(reduced).x);
    HGrTexture trimmed = CompositeCacheGetTexture(SkinTexture(), COMPOSITE_CACHE_REDUCED | COMPOSITE_CACHE_PLACEHOLDER,
        nullptr);
    EXPECT_EQ(128u, Dims(trimmed).x) << "the full file's top level removed";
    EXPECT_EQ(64u, Dims(trimmed).y);
    for (HGrTexture t : { missing, reduced, trimmed })
        GrTextureDestroy(t);
}

// A reduced copy of odd sides (the file is outside data): it stands in only when twice
// its sides are a texture's; otherwise the request is logged and answered as a missing
// file is, never reaching the texture's assertion. A table of sides, then a seeded fuzz.
TEST_F(TextureTest, AReducedCopyOfOddSidesNeverReachesAnAssertion) {
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    const std::vector<oddpicture::Sides> sides = oddpicture::TableAndFuzzSides(seed, 40, 300);
    for (const oddpicture::Sides & c : sides) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        CompositeCacheClear();
        Store(TEX_SPARE + 1, oddpicture::Dds(c.w, c.h, 0xFF80C040));
        CLogLines log;
        bool placeholder = false;
        HGrTexture texture = CompositeCacheGetTexture(TEX_SPARE, COMPOSITE_CACHE_PLACEHOLDER, &placeholder);
        ASSERT_TRUE(texture);
        const bool stands = oddpicture::IsTextureSides(2 * c.w, 2 * c.h);
        EXPECT_EQ(stands, placeholder);
        if (stands) {
            EXPECT_EQ(2 * c.w, Dims(texture).x);
            EXPECT_EQ(2 * c.h, Dims(texture).y);
        }
        else {
            EXPECT_TRUE(log.Saw(L"cannot stand in"));
        }
        GrTextureDestroy(texture);
    }
    CompositeCacheClear();
}

// The tinted texture of any component rectangle the game data may give is a texture's.
TEST(CompositeTextures, TheTintedTextureOfAnyRectangleIsATexturesSides) {
    const unsigned seed = FuzzSeed();
    printf("seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> side(1, 512);
    for (unsigned i = 0; i < 2000; ++i) {
        const uint32_t w = side(random) >> (i % 8), h = side(random) >> (i % 5);
        uint32_t outW = 0, outH = 0;
        Composite::ITintedDims(w, h, &outW, &outH);
        EXPECT_TRUE(oddpicture::IsTextureSides(outW, outH)) << w << " x " << h << " gave " << outW << " x " << outH;
    }
}

TEST(CompositeTextures, TheTintedTextureIsAPowerOfTwoNoNarrowerThanHigh) {
    struct Case {
        uint32_t w, h, outW, outH;
    } const cases[] = { { 100, 60, 128, 64 }, { 30, 100, 128, 128 }, { 256, 128, 256, 128 }, { 64, 256, 256, 256 },
                        { 5, 3, 8, 4 }, { 128, 129, 256, 256 },
                        // A component of a few texels still gets a texture's least sides.
                        { 1, 1, 4, 4 }, { 2, 3, 4, 4 }, { 3, 1, 4, 4 }, { 1, 8, 8, 8 } };
    for (const Case & c : cases) {
        uint32_t w = 0, h = 0;
        Composite::ITintedDims(c.w, c.h, &w, &h);
        EXPECT_EQ(c.outW, w) << c.w << " x " << c.h;
        EXPECT_EQ(c.outH, h) << c.w << " x " << c.h;
    }
}

// The team texture of a cape: the base art, coloured; the design's half darker by a
// quarter of brightness (each channel 64 x the colour's value below) under a team colour,
// and coloured as the cloth when the tabard gives the design the cloth's colour.
TEST_F(TextureTest, ACapesDesignIsAQuarterDarkerUnderATeamColour) {
    // Shape 0, design 0 (the left half), emblem 0 (the corner from 104), no trim.
    const GuildCape tabard = { { 0x35, 0x35, 0x20, 0, 0, 0, 0 } };
    const struct Case {
        uint32_t teamColor;
        float    darker;                    // per channel, by the cloth's value
    } cases[] = { { 2, 64 }, { 0, 0 } };
    for (const Case & c : cases) {
        HGrTexture texture = CompositeCreateTeamTexture(COMPOSITE_RESOLUTION_FULL);
        CompositeBuildTeamTexture(texture, COMPOSITE_RESOLUTION_FULL, &tabard, c.teamColor);
        const CPixels pixels = Pixels(texture);
        ASSERT_EQ(256u, pixels.dims.x);
        float shift[5];
        if (c.teamColor)
            ConstColorGetTeamColorShift(c.teamColor, shift);
        else
            ConstColorGetGuildColor(tabard.words[0], shift);
        // The same cell colour of the checker on both sides, below the emblem.
        const uint32_t design = pixels.At(16, 112), cloth = pixels.At(144, 112);
        for (unsigned channel : { 0u, 8u, 16u }) {
            const float difference = (float)(Channel(cloth, channel) - Channel(design, channel));
            EXPECT_NEAR(c.darker * shift[4], difference, 12) << "team " << c.teamColor << " channel " << channel
                << std::hex << " cloth " << cloth << " design " << design;
        }
        GrTextureDestroy(texture);
    }
}

// A guild's cape without a team colour takes its cloth colour, at either resolution: the
// realm's red cloth turned blue by guild colour 8, the design's half dark red by colour 0
// at 4.
TEST_F(TextureTest, AGuildCapeTakesItsClothAndDesignColours) {
    const GuildCape tabard = { { 8 * 16 + 8, 0 * 16 + 4, 3 * 16 + 14, 0, 0, 0, 0 } };
    for (uint32_t resolution : { COMPOSITE_RESOLUTION_FULL, COMPOSITE_RESOLUTION_REDUCED }) {
        HGrTexture texture = CompositeCreateTeamTexture(resolution);
        CompositeBuildTeamTexture(texture, resolution, &tabard, 0);
        const CPixels pixels = Pixels(texture);
        const unsigned scale = resolution == COMPOSITE_RESOLUTION_FULL ? 1 : 2;
        ASSERT_EQ(256u / scale, pixels.dims.x);
        const uint32_t cloth = pixels.At(144 / scale, 100 / scale), design = pixels.At(16 / scale, 100 / scale);
        EXPECT_GT(Channel(cloth, 0), Channel(cloth, 16) + 40) << std::hex << "cloth " << cloth << " at " << scale;
        EXPECT_GT(Channel(design, 16), Channel(design, 0) + 40) << std::hex << "design " << design << " at " << scale;
        EXPECT_LT(Channel(design, 16), 200) << std::hex << "design " << design << " at " << scale;
        GrTextureDestroy(texture);
    }
}

// Cape fields from servers outside their tables skip their layers, logged.
TEST_F(TextureTest, CapeFieldsOutsideTheirTablesSkipTheirLayers) {
    CLogLines log;
    const GuildCape tabard = { { 1, 2, 3, 9, 32, 174, 14 } };
    HGrTexture texture = CompositeCreateTeamTexture(COMPOSITE_RESOLUTION_REDUCED);
    CompositeBuildTeamTexture(texture, COMPOSITE_RESOLUTION_REDUCED, &tabard, 3);
    EXPECT_TRUE(log.Saw(L"cape shape 9, design 32, emblem 174, trim 14 out of range"));
    EXPECT_EQ(128u, Pixels(texture).dims.x);
    GrTextureDestroy(texture);
}

// Interface textures: an item model's own picture; dyed through its mask into a 64 x 64
// DXT3; the default picture for a model without one; solid white without a geometry.
TEST_F(TextureTest, InterfaceTexturesOfItems) {
    CLogLines log;
    HGrTexture own = CompositeLoadFileUiTexture(TEX_CHEST, ITEM_FLAG_COMPOSITE | COMPOSITE_ITEM_FLAG_CUSTOM_DYE);
    EXPECT_EQ(64u, Dims(own).x);
    HGrTexture dyed = CompositeLoadFileUiTextureDyed(TEX_CHEST, ITEM_FLAG_COMPOSITE, 9, 0);
    EXPECT_EQ(64u, Dims(dyed).x);
    EXPECT_EQ(GR_FORMAT_DXT3, IGrTexture2dFromHandle(dyed)->m_format);
    const CPixels ownPixels = Pixels(own), dyedPixels = Pixels(dyed);
    EXPECT_NE(ownPixels.At(8, 8) & 0xFFFFFF, dyedPixels.At(8, 8) & 0xFFFFFF) << "tinted where the mask is full";
    // Asked without a dye, an item's flags alone make no dye of colour 0.
    HGrTexture undyed = CompositeLoadFileUiTexture(TEX_CHEST, ITEM_FLAG_COMPOSITE);
    EXPECT_NE(GR_FORMAT_DXT3, IGrTexture2dFromHandle(undyed)->m_format) << "not composed with a dye";
    const CPixels undyedPixels = Pixels(undyed);
    for (uint32_t at : { 8u, 40u })
        EXPECT_EQ(ownPixels.At(at, at), undyedPixels.At(at, at)) << at;
    GrTextureDestroy(undyed);

    const uint32_t skeleton = Facts().Number("skeleton", 3, "0");
    HGrTexture standIn = CompositeLoadUiTexture(skeleton);
    EXPECT_TRUE(log.Saw(L"missing ui texture"));
    EXPECT_EQ(64u, Dims(standIn).x) << "the default picture (54560)";

    HGrTexture white = CompositeLoadFileUiTexture(1, ITEM_FLAG_COMPOSITE);
    EXPECT_TRUE(log.Saw(L"Composite id 1 is not an item."));
    EXPECT_TRUE(log.Saw(L"LoadUiTexture(): Composite 1 does not have geometry."));
    const CPixels whitePixels = Pixels(white);
    ASSERT_FALSE(whitePixels.argb.empty());
    EXPECT_EQ(0xFFFFFFFFu, whitePixels.At(0, 0));
    for (HGrTexture t : { own, dyed, standIn, white })
        GrTextureDestroy(t);
}

// A composite item's stand-alone model: on its profession's skeleton with its geometry;
// one of shared geometry is a plain model of that file; a non-item is the placeholder.
TEST_F(TextureTest, ItemModelsStandAlone) {
    itemfeed::Item(150, TEX_CHEST, ITEM_FLAG_COMPOSITE, 0);
    itemfeed::Item(151, TEX_CAPE, ITEM_FLAG_COMPOSITE, 0);
    itemfeed::Item(152, 1, ITEM_FLAG_COMPOSITE, 0);
    CLogLines log;
    HModel chest = CompositeCreateItemModel(150, { 0, 0, 0 });
    EXPECT_TRUE(ModelIsLoaded(chest));
    HModel cape = CompositeCreateItemModel(151, { 0, 0, 0 });
    wchar_t name[64] = {}, expected[FILE_ID_MAX_PATH];
    ModelGetFileName(cape, 64, name);
    FileIdToPath(CompositeDataGetItem(TEX_CAPE)->file[COMPOSITE_FILE_SHARED_GEOMETRY], expected);
    EXPECT_STREQ(expected, name);
    HModel other = CompositeCreateItemModel(152, { 0, 0, 0 });
    EXPECT_FALSE(ModelIsLoaded(other));
    EXPECT_TRUE(log.Saw(L"Composite id 1 is not an item."));
    EXPECT_EQ(CompositeDataGetItem(TEX_CHEST)->file[0], CompositeGetGeometry(TEX_CHEST));
    EXPECT_EQ(CompositeDataGetItem(TEX_CAPE)->file[10], CompositeGetGeometry(TEX_CAPE));
    EXPECT_EQ(0u, CompositeGetGeometry(3));
    for (HModel m : { chest, cape, other })
        HandleClose((HHandle)m);
}

} // namespace
