// Player composites over the realm's composite set: the body built from the appearance,
// the asset search, appearance changes, slots with their links and dyes, costumes and the
// summary.
#include "cpstest.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "vd/char/charcli.h"
#include "vd/const/consthero.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "engine/gr/grcombiner.h"
#include "engine/gr/grmodellocal.h"
#include "engine/model/model_local.h"
#include "vd/agentview/avlocal.h"

using namespace cpstest;

namespace {

uint32_t PlayerAppearance (uint32_t race, uint32_t sex, uint32_t profession, uint32_t height = 0) {
    return CharCliAppearanceEncode(4, race) | CharCliAppearanceEncode(6, sex) | CharCliAppearanceEncode(3, profession)
        | CharCliAppearanceEncode(5, height);
}

// The height scale the rule gives: 0.08 either side of the profession's base (0.06 lower
// for sex 1), in 16 steps of the signed height.
float ReferenceHeightScale (uint32_t profession, uint32_t sex, int height) {
    static const float s_base[] = { 1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f, 1.05f, 1.0f, 1.03f, 1.0f, 1.0f };
    const float base = s_base[profession] - (sex ? 0.06f : 0);
    return base - 0.08f + (height + 8) * 0.16f / 15;
}

// Items the tests wear: the realm's set's items of profession 1 (composite ids from 200)
// and its weapons (model files of their own).
const uint32_t HELM = 200, CHEST = 201, GLOVES = 202, BOOTS = 203, LEGS = 204, DEV_CHEST = 205, CAPE = 206;

class PlayerTest : public CompositeItemTest {
protected:
    static HCompositePlayer Make (uint32_t appearance, HModel * model = nullptr) {
        return CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, appearance, { 0, 0, 0 }, model, nullptr);
    }
    // Polls until nothing is pending (the set's files are all in the archive).
    static void Settle () {
        for (unsigned i = 0; i < 4 && !CompositePendingList().Empty(); ++i)
            CompositePollPending();
    }
    // An item of the item client: a composite id (with the composite flag) or a model file.
    static void Item (uint32_t itemId, uint32_t fileId, bool composite, uint32_t type = 0, uint16_t dye = 0,
                      uint8_t tint = 0) {
        itemfeed::Item(itemId, fileId, composite ? COMPOSITE_ITEM_FLAG_COMPOSITE : 0, type);
        ItemFind(itemId)->m_data.dyeColors = dye;
        ItemFind(itemId)->m_data.material = tint;
    }
    static uint32_t Weapon (const char name[]) { return Facts().Number("weapon", 2, name); }
};

TEST_F(PlayerTest, ABodyOfTheRealmsSetIsBuiltAndPainted) {
    HModel model = nullptr;
    float scale = 0;
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, PlayerAppearance(0, 0, 1, 3),
        { 0, 0, 0 }, &model, &scale);
    ASSERT_TRUE(composite);
    ASSERT_TRUE(model);
    EXPECT_FLOAT_EQ(ReferenceHeightScale(1, 0, 3), scale);
    EXPECT_FLOAT_EQ(scale, ModelGetScale(model));
    EXPECT_FALSE(CompositePendingList().Empty()) << "a new composite is queued";
    EXPECT_FALSE(ModelIsLoaded(model)) << "the skeleton alone until the first update";
    Settle();
    EXPECT_TRUE(CompositePendingList().Empty());
    EXPECT_TRUE(ModelIsLoaded(model)) << "the parts joined on the skeleton";
    // Face, hair and the four body parts; the emblem waits for a team colour.
    const CICompositePlayer * player = Player(composite);
    for (uint32_t c : { 0u, 2u, 3u, 4u, 5u, 6u })
        EXPECT_TRUE(player->m_componentBase[c].m_id) << c;
    EXPECT_FALSE(player->m_componentBase[7].m_id);
    // The face's skin lies in its rectangle of the skin texture, the chest's in two.
    HGrTexture skin = BlitTexture(model, COMPOSITE_BLIT_SKIN);
    ASSERT_TRUE(skin);
    const CPixels pixels = Pixels(skin);
    EXPECT_EQ(512u, pixels.dims.x);
    EXPECT_EQ(256u, pixels.dims.y);
    for (const Coord2u & at : { Coord2u { 8, 8 }, Coord2u { 136, 8 }, Coord2u { 264, 8 } })
        EXPECT_NE(0u, pixels.At(at.x, at.y) & 0xFFFFFF) << at.x << ", " << at.y;
    GrTextureDestroy(skin);
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// The realm's body carries the character animation rows: its bank resolves the idle,
// the walk and the runs to sequences of its own, the walk and run with both steps, and
// an attack through the table's fallbacks.
TEST_F(PlayerTest, TheRealmsBodyPlaysTheAnimationRows) {
    HModel model = nullptr;
    HCompositePlayer composite = Make(PlayerAppearance(0, 0, 1), &model);
    EXPECT_EQ(nullptr, AvAnimBankGet(model, false)) << "no bank before the model has loaded";
    Settle();
    ASSERT_TRUE(ModelIsLoaded(model));
    AvAnimBank * bank = AvAnimBankGet(model, false);
    ASSERT_TRUE(bank);
    static const struct Case { uint32_t row; bool steps; } s_cases[] = {
        { 2, false }, { 17, true }, { 24, true }, { 30, true }, { 3, false }, { 41, false }, { 52, false },
    };
    for (uint32_t stance : { 0u, 1u, 11u }) {
        for (const Case & c : s_cases) {
            uint32_t id = 0, position = 0;
            ASSERT_TRUE(AnimBankFindSequence(bank, stance, c.row, &id, &position)) << "row " << c.row;
            ModelSequenceInfo info;
            ModelGetSequenceInfo(model, position, &info);
            EXPECT_EQ(id, info.id) << "row " << c.row;
            uint32_t count = 0;
            const ModelSequenceMarker * markers = ModelGetSequenceMarkers(model, position, &count);
            std::vector<uint32_t> events;
            for (uint32_t i = 0; i < count; ++i)
                events.push_back(markers[i].value);
            if (c.steps) {
                EXPECT_EQ((std::vector<uint32_t> { 2, 6 }), events) << "row " << c.row;
            }
        }
    }
    AvAnimBankRelease(bank);
    AvAnimBanksDestroy();
    HandleClose((HHandle)composite);
    HandleClose((HHandle)model);
}

// Every race's and sex's body posed through each of its motions keeps its joints closed:
// where a bone that nothing moves off its pivot turns, its parent's transform carries the
// pivot to the same point (a skeleton whose bones are not nested would tear the skin at
// every knee and elbow the moment a leg swings).
TEST_F(PlayerTest, TheRealmsBodyKeepsItsJointsInEveryMotion) {
    const uint32_t NO_SLOT = 0x10000000;
    for (uint32_t race = 0; race < 3; ++race) {
        for (uint32_t sex = 0; sex < 2; ++sex) {
            HModel model = nullptr;
            HCompositePlayer composite = Make(PlayerAppearance(race, sex, 1), &model);
            Settle();
            ASSERT_TRUE(ModelIsLoaded(model)) << race << "/" << sex;
            // Each bone's pivot, and its transform slot when it has one.
            const IModel::SkelData & skel = IModel::ModelFromHandle(model)->m_skel->d;
            std::vector<MathVec3> pivots;
            std::vector<int> slotOf;
            for (uint32_t i = 0, slot = 0; i < skel.boneCount; ++i) {
                float pivot[3];
                uint32_t flags;
                memcpy(pivot, skel.bones + 16 * i, 12);
                memcpy(&flags, skel.bones + 16 * i + 12, 4);
                pivots.push_back({ pivot[0], pivot[1], pivot[2] });
                slotOf.push_back(flags & NO_SLOT ? -1 : (int)slot++);
            }
            unsigned checked = 0;
            float worst = 0;
            std::string where;
            for (const auto & motion : Facts().Lines("sequence")) {
                ModelPlaySequence(model, (uint32_t)std::stoul(motion[1]), IModel::MODEL_PLAY_CUT);
                for (unsigned frame = 0; frame < 4; ++frame) {
                    TArray<HGrModel> drawn;
                    ModelAnimate(model, 0.17f, &drawn, 0);
                    TArray<GrMatrix> slots;
                    IGrCombinerSaveTransforms(&IGrModelFromHandle(IModel::ModelFromHandle(model)->m_grModel)->m_combiner,
                        &slots);
                    for (const auto & joint : Facts().Lines("joint")) {
                        if (std::stoul(joint[0]) != race || std::stoul(joint[1]) != sex)
                            continue;
                        const unsigned bone = (unsigned)std::stoul(joint[2]), parent = (unsigned)std::stoul(joint[3]);
                        ASSERT_LT(bone, pivots.size());
                        if (slotOf[bone] < 0 || slotOf[parent] < 0)
                            continue;
                        ASSERT_LT((unsigned)slotOf[bone], slots.Count());
                        const GrMatrix & a = slots[slotOf[bone]], & b = slots[slotOf[parent]];
                        const MathVec3 & p = pivots[bone];
                        for (unsigned r = 0; r < 3; ++r) {
                            const float byBone = a.m[r][0] * p.x + a.m[r][1] * p.y + a.m[r][2] * p.z + a.m[r][3];
                            const float byParent = b.m[r][0] * p.x + b.m[r][1] * p.y + b.m[r][2] * p.z + b.m[r][3];
                            if (std::fabs(byParent - byBone) > worst) {
                                worst = std::fabs(byParent - byBone);
                                where = motion[0] + " frame " + std::to_string(frame) + " bone " + std::to_string(bone)
                                    + " on " + std::to_string(parent);
                            }
                        }
                        ++checked;
                    }
                }
            }
            EXPECT_GT(checked, 100u) << race << "/" << sex;
            EXPECT_LT(worst, 0.05f) << "race " << race << " sex " << sex << ": " << where;
            HandleClose((HHandle)model);
            HandleClose((HHandle)composite);
        }
    }
}

// Every hair colour of the realm's tables leaves the painted hair a colour hair has: its
// hue among the reds, browns and yellows, or too grey to show one (no green or blue hair
// on the creation page).
TEST_F(PlayerTest, HairColoursKeepHairAHairColour) {
    for (uint32_t race = 0; race < 3; ++race) {
        HModel model = nullptr;
        HCompositePlayer composite = Make(PlayerAppearance(race, 0, 1), &model);
        Settle();
        CICompositePlayer * player = Player(composite);
        for (uint32_t color = 0; color < 32; ++color) {
            const uint32_t word = (player->m_appearance & ~CharCliAppearanceEncode(1, 0xFFFFFFFF))
                | CharCliAppearanceEncode(1, color);
            EXPECT_EQ(1u, CompositeSetAppearance(composite, word, nullptr));
            Settle();
            HGrTexture armor = BlitTexture(model, COMPOSITE_BLIT_ARMOR);
            ASSERT_TRUE(armor);
            const CPixels pixels = Pixels(armor);
            GrTextureDestroy(armor);
            ASSERT_GE(pixels.dims.y, 256u);
            // The hair's rectangle of the armour texture: its mean colour.
            double sum[3] = {};
            unsigned n = 0;
            for (uint32_t y = 136; y < 248; y += 4) {
                for (uint32_t x = 8; x < 248; x += 4, ++n) {
                    for (unsigned c = 0; c < 3; ++c)
                        sum[c] += Channel(pixels.At(x, y), 16 - 8 * c);
                }
            }
            const double r = sum[0] / n, g = sum[1] / n, b = sum[2] / n;
            const double top = std::max(r, std::max(g, b)), low = std::min(r, std::min(g, b));
            if (top - low < 0.25 * top || top < 24)
                continue;           // grey, white or near black
            double hue = top == r ? 60 * (g - b) / (top - low) : top == g ? 120 + 60 * (b - r) / (top - low)
                       : 240 + 60 * (r - g) / (top - low);
            if (hue < 0)
                hue += 360;
            EXPECT_TRUE(hue <= 70 || hue >= 340) << "race " << race << " hair colour " << color << ": rgb " << r
                << " " << g << " " << b << ", hue " << hue;
        }
        HandleClose((HHandle)model);
        HandleClose((HHandle)composite);
    }
}

// A reduced composite's blit textures are half the size.
TEST_F(PlayerTest, AReducedCompositeHasHalfSizeBlitTextures) {
    HModel model = nullptr;
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_REDUCED, PlayerAppearance(1, 1, 2),
        { 0, 0, 0 }, &model, nullptr);
    Settle();
    const Coord2u expected[] = { { 256, 128 }, { 256, 256 }, { 128, 64 } };
    for (unsigned slot = 0; slot < 3; ++slot) {
        HGrTexture texture = BlitTexture(model, slot);
        ASSERT_TRUE(texture) << slot;
        const CIGrTexture2dData * data = IGrTexture2dFromHandle(texture);
        EXPECT_EQ(expected[slot].x, data->m_dims.x) << slot;
        EXPECT_EQ(expected[slot].y, data->m_dims.y) << slot;
        GrTextureDestroy(texture);
    }
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// An appearance without assets takes the next race, then the other sex, then the next
// profession, with a "Substituting" line; fields outside the tables fail the check. The
// hair and skin colours of professions 7 and 8 are race 1's, of 9 and 10 race 2's.
TEST_F(PlayerTest, TheAssetSearchSubstitutes) {
    struct Case {
        uint32_t      race, sex, profession;
        uint32_t      foundRace, foundSex, foundProfession;
        const wchar_t * first;
    } const cases[] = {
        { 1, 1, 7, 1, 1, 7, nullptr },
        { 2, 0, 10, 2, 0, 10, nullptr },
        { 2, 1, 7, 1, 1, 7, L"[race 2, sex 1, profession 7]" },
        { 0, 0, 0, 0, 0, 1, L"Composite: Missing skeleton [race 0, sex 0, profession 0]" },
        { 3, 1, 4, 0, 1, 4, L"Composite: Appearance out of range [race 3, sex 1, profession 4]" },
        { 1, 0, 12, 1, 0, 1, L"Composite: Appearance out of range [race 1, sex 0, profession 12]" },
    };
    for (const Case & c : cases) {
        CLogLines log;
        HCompositePlayer composite = Make(PlayerAppearance(c.race, c.sex, c.profession));
        const CICompositePlayer * player = Player(composite);
        EXPECT_EQ(c.foundRace, player->m_race) << c.race << c.sex << c.profession;
        EXPECT_EQ(c.foundSex, player->m_sex);
        EXPECT_EQ(c.foundProfession, player->m_profession);
        if (c.first) {
            EXPECT_TRUE(log.Saw(c.first));
            char text[96];
            snprintf(text, sizeof(text), "Composite: Substituting [race %u, sex %u, profession %u]", c.foundRace,
                c.foundSex, c.foundProfession);
            EXPECT_TRUE(log.Saw(std::wstring(text, text + strlen(text))));
        }
        else
            EXPECT_FALSE(log.Saw(L"Substituting"));
        HandleClose((HHandle)composite);
    }
}

// With no composite data at all every player is the model layer's placeholder, logged,
// and nothing done to it asserts.
TEST_F(PlayerTest, WithoutAnyAssetsThePlaceholderStands) {
    CompositeDataUnload();
    CLogLines log;
    HModel model = nullptr;
    HCompositePlayer composite = Make(PlayerAppearance(0, 0, 1), &model);
    EXPECT_TRUE(log.Saw(L"Failed to find any composite assets"));
    EXPECT_TRUE(Player(composite)->m_noAssets);
    CompositeSetItem(composite, CHEST, 5, 0);
    EXPECT_TRUE(log.Saw(L"Composite item 201 is not in the composite data"));
    EXPECT_EQ(1u, CompositeSetAppearance(composite, PlayerAppearance(0, 0, 1, 5), nullptr));
    CompositeSetTeamColor(composite, 2);
    Settle();
    EXPECT_FALSE(ModelIsLoaded(model));
    CompositeSummary summary;
    EXPECT_EQ(1u, CompositeGetSummary(composite, &summary));
    EXPECT_EQ(PlayerAppearance(0, 0, 1, 5), summary.appearance);
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// Height, face, hair and colours apply in place; profession, race or sex answer 0 and
// change nothing.
TEST_F(PlayerTest, AppearanceChangesInPlaceOrNeedANewComposite) {
    HModel model = nullptr;
    const uint32_t first = PlayerAppearance(0, 0, 1);
    HCompositePlayer composite = Make(first, &model);
    Settle();
    CICompositePlayer * player = Player(composite);
    struct Case {
        uint32_t    field, value;
        uint32_t    answer;
        uint16_t    geometry, texture;      // change bits queued
    } const cases[] = {
        { 5, 7, 1, 0, 0 },                  // height
        { 5, 9, 1, 0, 0 },
        { 0, 2, 1, 0x1, 0x1 },              // face
        { 1, 3, 1, 0x0, 0x5 },              // hair colour: face and hair repainted
        { 2, 1, 1, 0x4, 0x4 },              // hair style
        { 7, 2, 1, 0x0, 0xFFFF },           // skin colour
        { 3, 2, 0, 0, 0 },                  // profession
        { 4, 1, 0, 0, 0 },                  // race
        { 6, 1, 0, 0, 0 },                  // sex
    };
    for (const Case & c : cases) {
        const uint32_t before = player->m_appearance;
        const uint32_t word = (before & ~CharCliAppearanceEncode(c.field, 0xFFFFFFFF))
            | CharCliAppearanceEncode(c.field, c.value);
        float scale = 0;
        EXPECT_EQ(c.answer, CompositeSetAppearance(composite, word, &scale)) << "field " << c.field;
        EXPECT_EQ(c.geometry, player->m_geometryChanged) << "field " << c.field;
        EXPECT_EQ(c.texture, player->m_textureChanged) << "field " << c.field;
        if (c.answer) {
            EXPECT_EQ(word, player->m_appearance);
            const int height = (int)CharCliAppearanceDecode(5, word);
            EXPECT_FLOAT_EQ(ReferenceHeightScale(1, 0, height >= 8 ? height - 16 : height), scale);
            EXPECT_FLOAT_EQ(scale, ModelGetScale(model));
        }
        else
            EXPECT_EQ(before, player->m_appearance) << "untouched";
        Settle();
    }
    EXPECT_EQ(1u, CompositeSetAppearance(composite, player->m_appearance, nullptr)) << "nothing changed";
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// Items linked at the attachment points by item type; an item of type 32 fills links 0
// and 1 and answers for link 0; a file not in the archive leaves its link empty.
TEST_F(PlayerTest, SlotsLinkTheirItemsByType) {
    Item(101, Weapon("sword"), false, 2);
    Item(102, Weapon("shield"), false, 24);
    Item(103, Weapon("bow"), false, 32);
    Item(104, 0x7E200, false, 5);               // not in the archive
    HModel model = nullptr;
    HCompositePlayer composite = Make(PlayerAppearance(0, 0, 1), &model);
    CompositeSetSlotItem(composite, 0, 101, 0);
    CompositeSetSlotItem(composite, 1, 102, 0);
    Settle();
    const CICompositeBase * object = CompositeFromHandle(composite);
    EXPECT_EQ(0, object->m_linkSlot[1]);
    EXPECT_EQ(1, object->m_linkSlot[3]);
    EXPECT_TRUE(object->m_linkModels[1]);
    EXPECT_TRUE(object->m_linkModels[3]);
    EXPECT_EQ(101u, CompositeGetSlotItem(composite, 0));
    HModel sword = CompositeGetSlotModel(composite, 0);
    ASSERT_TRUE(sword);
    EXPECT_EQ(HandleGetObject((HHandle)object->m_linkModels[1], HANDLE_KEY_MODEL),
        HandleGetObject((HHandle)sword, HANDLE_KEY_MODEL)) << "a new handle of the linked model";
    HandleClose((HHandle)sword);

    // Both hands from slot 2: links 0 and 1, slot 0's sword unlinked.
    CompositeSetSlotItem(composite, 0, 0, 0);
    CompositeSetSlotItem(composite, 2, 103, 0);
    Settle();
    EXPECT_EQ(2, object->m_linkSlot[0]);
    EXPECT_EQ(2, object->m_linkSlot[1]);
    ASSERT_TRUE(object->m_linkModels[0]);
    ASSERT_TRUE(object->m_linkModels[1]);
    HModel both = CompositeGetSlotModel(composite, 2);
    ASSERT_TRUE(both);
    EXPECT_EQ(HandleGetObject((HHandle)object->m_linkModels[0], HANDLE_KEY_MODEL),
        HandleGetObject((HHandle)both, HANDLE_KEY_MODEL)) << "link 0 answers";
    EXPECT_EQ(ModelGetFileFlags(object->m_linkModels[0]), CompositeGetSlotClassFlags(composite, 2));
    HandleClose((HHandle)both);

    // A linked file not stored yet: the link stays empty and the update completes.
    CompositeSetSlotItem(composite, 2, 0, 0);
    CompositeSetSlotItem(composite, 5, 104, 0);
    Settle();
    EXPECT_TRUE(CompositePendingList().Empty());
    EXPECT_EQ(5, object->m_linkSlot[0]);
    EXPECT_FALSE(object->m_linkModels[0]);
    EXPECT_FALSE(CompositeGetSlotModel(composite, 5));
    EXPECT_EQ(0u, CompositeGetSlotClassFlags(composite, 5));
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// A linked item takes the body's height when the body's file sets no scale: 1.0 from 48
// to 96 units, else height / 72 kept within 0.8 .. 1.2.
TEST_F(PlayerTest, LinkedItemsFollowTheBodysHeight) {
    Item(101, Weapon("sword"), false, 2);
    HModel model = nullptr;
    HCompositePlayer composite = Make(PlayerAppearance(0, 0, 1), &model);
    Settle();
    const float body = 70;          // race 0, sex 0
    struct Case {
        float height, scale;
    } const cases[] = { { 60, 1.0f }, { 30, 0.8f }, { 120, 1.2f }, { 50, 1.0f }, { 46, 0.8f }, { 94, 1.0f },
                        { 98, 1.2f } };
    for (const Case & c : cases) {
        ModelSetScale(model, c.height / body);
        CompositeSetSlotItem(composite, 0, 0, 0);
        CompositeSetSlotItem(composite, 0, 101, 0);
        Settle();
        const HModel linked = CompositeFromHandle(composite)->m_linkModels[1];
        ASSERT_TRUE(linked);
        EXPECT_NEAR(c.scale, ModelGetScale(linked), 0.001f) << "height " << c.height;
    }
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// A custom dye tints a linked item's armour texture through its mask; without a dye it
// keeps its own colours.
TEST_F(PlayerTest, LinkedItemsTakeTheirDyeThroughTheirMask) {
    Item(101, Weapon("sword"), false, 2);
    HModel plainModel = nullptr, dyedModel = nullptr;
    HCompositePlayer plain = Make(PlayerAppearance(0, 0, 1), &plainModel);
    HCompositePlayer dyed = Make(PlayerAppearance(0, 0, 1), &dyedModel);
    CompositeSetSlotItem(plain, 0, 101, 0);
    CompositeSetSlotItem(dyed, 0, 101, 9);
    Settle();
    HGrTexture a = BlitTexture(CompositeFromHandle(plain)->m_linkModels[1], COMPOSITE_BLIT_ARMOR);
    HGrTexture b = BlitTexture(CompositeFromHandle(dyed)->m_linkModels[1], COMPOSITE_BLIT_ARMOR);
    ASSERT_TRUE(a && b);
    const CPixels before = Pixels(a), after = Pixels(b);
    ASSERT_EQ(before.argb.size(), after.argb.size());
    // The mask tints the left half fully and leaves a band across the middle alone.
    const uint32_t w = before.dims.x, h = before.dims.y;
    EXPECT_NE(before.At(w / 8, h / 8) & 0xFFFFFF, after.At(w / 8, h / 8) & 0xFFFFFF) << "tinted";
    EXPECT_EQ(before.At(w / 8, h / 2) & 0xFFFFFF, after.At(w / 8, h / 2) & 0xFFFFFF) << "outside the mask";
    GrTextureDestroy(a);
    GrTextureDestroy(b);
    for (HComposite c : { (HComposite)plain, (HComposite)dyed })
        HandleClose((HHandle)c);
    HandleClose((HHandle)plainModel);
    HandleClose((HHandle)dyedModel);
}

// The same item and dye again changes nothing; a new dye repaints without a new geometry.
TEST_F(PlayerTest, TheSameItemTwiceIsNothingAndANewDyeOnlyRepaints) {
    Item(110, CHEST, true);
    HModel model = nullptr;
    HCompositePlayer composite = Make(PlayerAppearance(0, 0, 1), &model);
    CompositeSetSlotItem(composite, 2, 110, 5);
    Settle();
    CICompositePlayer * player = Player(composite);
    EXPECT_EQ(CHEST, player->m_componentItem[3].m_id);
    CompositeSetSlotItem(composite, 2, 110, 5);
    EXPECT_TRUE(CompositePendingList().Empty()) << "nothing queued";
    EXPECT_EQ(0, player->m_textureChanged);
    CompositeSetSlotItem(composite, 2, 110, 6);
    EXPECT_FALSE(CompositePendingList().Empty());
    EXPECT_EQ(0, player->m_geometryChanged) << "no new geometry";
    EXPECT_EQ(1 << 3, player->m_textureChanged) << "the chest repainted";
    Settle();
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// Items the composite refuses: another profession's, a development item's, one without a
// component; each logged, the composite as it was.
TEST_F(PlayerTest, ItemsTheCompositeRefusesAreLogged) {
    HModel model = nullptr;
    HCompositePlayer composite = Make(PlayerAppearance(0, 0, 1), &model);
    Settle();
    struct Case {
        uint32_t        id;
        const wchar_t * line;
    } const cases[] = {
        { 208, L"Composite item 208 is not compatible with character profession 1" },
        { DEV_CHEST, L"Composite item 205 marked with DEV flag used in LIVE build" },
        { 1, L"Composite item 1 is not compatible" },
        { 70000, L"Composite item 70000 is not in the composite data" },
    };
    for (const Case & c : cases) {
        CLogLines log;
        CompositeSetItem(composite, c.id, 0, 0);
        EXPECT_TRUE(log.Saw(c.line)) << c.id;
        for (const CICompositeComponent & item : Player(composite)->m_componentItem)
            EXPECT_FALSE(item.m_id) << c.id;
    }
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// Costume body 2801 hides the face, component 1 and the hair, body and item parts;
// taking it off shows them again. A face-covering headpiece hides the face.
TEST_F(PlayerTest, CostumesHideWhatTheyCover) {
    Item(120, 2801, true);
    Item(121, 2784, true);
    HModel model = nullptr;
    HCompositePlayer composite = Make(PlayerAppearance(0, 0, 1), &model);
    Settle();
    CICompositePlayer * player = Player(composite);
    CompositeSetSlotItem(composite, 7, 120, 0);
    EXPECT_EQ(0, player->m_baseVisible & 0x7);
    EXPECT_EQ(0, player->m_itemVisible & 0x7);
    Settle();
    CompositeSetSlotItem(composite, 7, 0, 0);
    EXPECT_EQ(0x7, player->m_baseVisible & 0x7);
    EXPECT_EQ(0x7, player->m_itemVisible & 0x7);
    Settle();
    CompositeSetSlotItem(composite, 8, 121, 0);
    EXPECT_EQ(0x6, player->m_baseVisible & 0x7) << "the face alone hidden";
    CompositeSetSlotItem(composite, 8, 0, 0);
    EXPECT_EQ(0x7, player->m_baseVisible & 0x7);
    Settle();
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// A costume body in slot 7 puts its set's parts on the body-armour slots (5, 3, 6, 2 take
// parts 0, 1, 2, 3 of the profession) with its dye; a hat in slot 8 its part on slot 4.
TEST_F(PlayerTest, CostumeBodiesAndHatsOverrideTheirSlots) {
    const std::vector<uint8_t> costume = Read(L"costume.bin");
    ASSERT_TRUE(CompositeDataParse(costume.data(), (unsigned)costume.size()));
    const uint32_t body = ConstCostumeGetBodyPart(5, 0, 0), hat = ConstCostumeGetHat(3, 0);
    Item(130, body, true, 0, 0x123, 4);
    Item(131, hat, true, 0, 0x234, 5);
    Item(132, CHEST, true);
    HModel model = nullptr;
    HCompositePlayer composite = Make(PlayerAppearance(0, 0, 1), &model);
    CompositeSetSlotItem(composite, 2, 132, 0);
    CompositeSetSlotItem(composite, 7, 130, 0);
    CompositeSetSlotItem(composite, 8, 131, 0);
    const CICompositeBase * object = CompositeFromHandle(composite);
    const unsigned slots[] = { 5, 3, 6, 2 };
    for (uint32_t part = 0; part < 4; ++part) {
        const unsigned slot = slots[part];
        EXPECT_EQ(ConstCostumeGetBodyPart(5, part, 0), object->m_costumeOverride[slot]) << slot;
        EXPECT_EQ(ConstCostumeGetBodyPart(5, part, 0), object->m_slotItemData[slot].fileId) << slot;
        EXPECT_EQ(COMPOSITE_ITEM_FLAGS_COSTUME, object->m_slotItemData[slot].flags & COMPOSITE_ITEM_FLAGS_COSTUME);
        EXPECT_EQ(0x123, object->m_slotItemData[slot].dyeColor) << "the costume's dye";
        EXPECT_EQ(4, object->m_slotItemData[slot].tint);
    }
    EXPECT_EQ(132u, object->m_slotItemId[2]) << "the chest stays the slot's item";
    EXPECT_EQ(hat, object->m_slotItemData[4].fileId);
    EXPECT_EQ(0x234, object->m_slotItemData[4].dyeColor);
    Settle();
    // Items refreshed under a costume: the body's new dye reaches its parts, the hat's
    // slot 4; an overridden slot's own item keeps the costume's part and dye.
    ItemFind(130)->m_data.dyeColors = 0x777;
    ItemFind(130)->m_data.material = 6;
    ItemFind(131)->m_data.dyeColors = 0x555;
    ItemFind(132)->m_data.dyeColors = 0x999;
    for (uint32_t itemId : { 130u, 131u, 132u })
        CompositeRefreshItem(itemId);
    for (uint32_t part = 0; part < 4; ++part) {
        const CompositeSlotData & data = object->m_slotItemData[slots[part]];
        EXPECT_EQ(ConstCostumeGetBodyPart(5, part, 0), data.fileId) << slots[part];
        EXPECT_EQ(0x777, data.dyeColor) << slots[part];
        EXPECT_EQ(6, data.tint) << slots[part];
    }
    EXPECT_EQ(body, object->m_slotItemData[7].fileId);
    EXPECT_EQ(hat, object->m_slotItemData[4].fileId);
    EXPECT_EQ(0x555, object->m_slotItemData[4].dyeColor);
    EXPECT_FALSE(CompositePendingList().Empty()) << "repainted";
    Settle();
    // Taking the body off gives the slots their own items back.
    CompositeSetSlotItem(composite, 7, 0, 0);
    EXPECT_EQ(CHEST, object->m_slotItemData[2].fileId);
    EXPECT_EQ(0u, object->m_costumeOverride[5]);
    EXPECT_EQ(0u, object->m_slotItemData[5].fileId);
    Settle();
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// The summary lists the composite items of slots 4, 2, 6, 3 and 5 in that order, a
// custom dye with its tint (43 for tint 0); entries past the count are left as they were.
TEST_F(PlayerTest, TheSummaryListsTheWornCompositeItems) {
    Item(140, HELM, true, 0, 0, 0);
    Item(141, CHEST, true, 0, 0, 7);
    Item(142, BOOTS, true, 0, 0, 0);
    Item(143, Weapon("sword"), false, 2);
    HModel model = nullptr;
    HCompositePlayer composite = Make(PlayerAppearance(0, 0, 1, 2), &model);
    CompositeSetSlotItem(composite, 5, 142, 0);
    CompositeSetSlotItem(composite, 2, 141, 9);
    CompositeSetSlotItem(composite, 4, 140, 3);
    CompositeSetSlotItem(composite, 0, 143, 0);
    CompositeSummary summary;
    memset(&summary, 0xEE, sizeof(summary));
    ASSERT_EQ(1u, CompositeGetSummary(composite, &summary));
    EXPECT_EQ(PlayerAppearance(0, 0, 1, 2), summary.appearance);
    ASSERT_EQ(3u, summary.count);
    const uint32_t ids[] = { HELM, CHEST, BOOTS }, dyes[] = { 3, 9, 0 }, tints[] = { 43, 7, 0 };
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(ids[i], summary.compositeId[i]) << i;
        EXPECT_EQ(dyes[i], summary.dyeColor[i]) << i;
        EXPECT_EQ(tints[i], summary.dyeTint[i]) << i;
    }
    EXPECT_EQ(0xEEEEEEEEu, summary.compositeId[3]) << "past the count: as it was";
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

} // namespace
