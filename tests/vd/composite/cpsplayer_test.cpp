// Player composites over the realm's composite set: the body built from the appearance,
// the asset search, appearance changes, slots with their links, costumes and the
// summary.
#include "cpstest.h"
#include <cmath>
#include "vd/char/charcli.h"
#include "vd/const/constchar.h"
#include "vd/item/itemfeed.h"

using namespace cpstest;

namespace {

uint32_t PlayerAppearance (uint32_t race, uint32_t sex, uint32_t profession, uint32_t height = 0) {
    return CharCliAppearanceEncode(4, race) | CharCliAppearanceEncode(6, sex) | CharCliAppearanceEncode(3, profession)
        | CharCliAppearanceEncode(5, height);
}

class PlayerTest : public CompositeTest {
protected:
    CICompositePlayer * Player (HComposite composite) {
        return dynamic_cast<CICompositePlayer *>(CompositeFromHandle(composite));
    }
    // Polls until nothing is pending (the set's files are all in the archive).
    static void Settle () {
        for (unsigned i = 0; i < 4; ++i)
            CompositePollPending();
    }
};

TEST_F(PlayerTest, ABodyOfTheRealmsSetIsBuiltAndPainted) {
    CLogLines log;
    HModel model = nullptr;
    float scale = 0;
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, PlayerAppearance(0, 0, 1),
        { 0, 0, 0 }, &model, &scale);
    ASSERT_TRUE(composite);
    ASSERT_TRUE(model);
    EXPECT_FALSE(CompositePendingList().Empty()) << "a new composite is queued";
    Settle();
    EXPECT_TRUE(CompositePendingList().Empty());
    EXPECT_TRUE(ModelIsLoaded(model)) << "the parts joined on the skeleton";
    for (const std::wstring & line : log.Take())
        ADD_FAILURE() << std::string(line.begin(), line.end());
    // The face's skin texture lies in its rectangle of the skin texture.
    HGrTexture skin = BlitTexture(model, COMPOSITE_BLIT_SKIN);
    ASSERT_TRUE(skin);
    const CPixels pixels = Pixels(skin);
    EXPECT_EQ(512u, pixels.dims.x);
    EXPECT_EQ(256u, pixels.dims.y);
    EXPECT_NE(0u, pixels.At(8, 8) & 0xFFFFFF);
    for (const std::wstring & line : log.Take())
        ADD_FAILURE() << std::string(line.begin(), line.end());
    GrTextureDestroy(skin);
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

} // namespace

