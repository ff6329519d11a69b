// The composite interface: calls without a handle and without a controlled composite,
// types of ids, download lists, the emblem and team colour, masks, refreshed items and the
// start-up without a data file.
#include "cpstest.h"
#include <cstring>
#include "vd/char/charcli.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "support/loglines.h"
#include "vd/item/itemfeed.h"

using namespace cpstest;

namespace {

uint32_t ApiAppearance (uint32_t race, uint32_t sex, uint32_t profession) {
    return CharCliAppearanceEncode(4, race) | CharCliAppearanceEncode(6, sex) | CharCliAppearanceEncode(3, profession);
}

class ApiTest : public CompositeItemTest {};

// Without a handle and without a controlled composite: the item call does nothing, the
// summary is zeroes and 0; with a controlled one both act on it.
TEST_F(ApiTest, CallsWithoutAHandleUseTheControlledComposite) {
    EXPECT_TRUE(CompositeIsControlledPlayer(nullptr));
    CompositeSetItem(nullptr, 201, 5, 0);
    CompositeClearItems(nullptr);
    CompositeSummary summary;
    memset(&summary, 0xEE, sizeof(summary));
    EXPECT_EQ(0u, CompositeGetSummary(nullptr, &summary));
    const CompositeSummary zero = {};
    EXPECT_EQ(0, memcmp(&zero, &summary, sizeof(summary)));

    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, ApiAppearance(0, 0, 1),
        { 0, 0, 0 }, nullptr, nullptr);
    CompositeSetControlledPlayer(composite);
    EXPECT_TRUE(CompositeIsControlledPlayer(composite));
    const int32_t held = CompositeFromHandle(composite)->RefCount();
    HandleClose((HHandle)composite);
    CICompositePlayer * controlled = CompositeControlledPlayer();
    ASSERT_TRUE(controlled) << "held by reference, not by the handle";
    EXPECT_EQ(held - 1, controlled->RefCount());
    CompositeSetItem(nullptr, 201, 5, 0);
    EXPECT_EQ(201u, controlled->m_componentItem[3].m_id);
    EXPECT_EQ(1u, CompositeGetSummary(nullptr, &summary));
    EXPECT_EQ(ApiAppearance(0, 0, 1), summary.appearance);
    float scale = 0;
    EXPECT_EQ(1u, CompositeSetAppearance(nullptr, ApiAppearance(0, 0, 1) | CharCliAppearanceEncode(5, 3), &scale));
    CompositeClearItems(nullptr);
    EXPECT_EQ(0u, controlled->m_componentItem[3].m_id);
    CompositeSetControlledPlayer(nullptr);
    EXPECT_TRUE(CompositeIsControlledPlayer(nullptr));
    EXPECT_TRUE(CompositeAllList().Empty()) << "the last reference went with it";
}

// Types: 20 for 0 and ids outside the file; items are types 14 and up.
TEST_F(ApiTest, TypesOfIds) {
    struct Case {
        uint32_t id, type;
        bool     item;
    } const cases[] = { { 0, 20, false }, { 1, 1, false }, { 2, 2, false }, { 3, 3, false }, { 200, 17, true },
                        { 201, 15, true }, { 206, 19, true }, { 199, 0, false }, { 90000, 20, false } };
    for (const Case & c : cases) {
        EXPECT_EQ(c.type, CompositeGetType(c.id)) << c.id;
        EXPECT_EQ(c.item, CompositeIsItem(c.id)) << c.id;
    }
    EXPECT_TRUE(CompositeIsItemFor(201, 1, 15));
    EXPECT_FALSE(CompositeIsItemFor(201, 2, 15));
    EXPECT_FALSE(CompositeIsItemFor(201, 1, 14));
    EXPECT_FALSE(CompositeIsItemFor(90000, 0, 20));
    unsigned count = 0;
    EXPECT_TRUE(CompositeGetIds(COMPOSITE_TYPE_HAIR_0, 2, 9, &count));
    EXPECT_EQ(4u, count);
}

// Download lists: every file of each id, a file two ids share twice, a development item
// left out, a non-item taken with a line; the whole set with each texture's reduced copy
// in its place.
TEST_F(ApiTest, ManifestsListTheFilesOfTheirIds) {
    compositefiles::CLoadedVariant manifest("manifest");
    CLogLines log;
    const uint32_t ids[] = { 1, 2, 3, 4, 77 };
    TArray<uint32_t> files;
    CompositeAddManifest(ARRSIZE(ids), ids, &files);
    EXPECT_EQ((std::vector<uint32_t> { 600, 500, 500, 700, 610 }), std::vector<uint32_t>(files.Ptr(),
        files.Ptr() + files.Count()));
    EXPECT_TRUE(log.Saw(L"Non-item composite 4 requested for manifest"));
    EXPECT_TRUE(log.Saw(L"Unknown composite 77 requested for manifest"));
    files.Clear();
    CompositeAddAllManifest(&files);
    EXPECT_EQ((std::vector<uint32_t> { 600, 501, 501, 700, 610 }), std::vector<uint32_t>(files.Ptr(),
        files.Ptr() + files.Count()));
    files.Clear();
    CompositeAddManifest(0, nullptr, &files);
    EXPECT_EQ(0u, files.Count());
}

// A team colour composes the emblem texture and the model's colour; a cape with its
// guild's art; clearing takes the emblem part away.
TEST_F(ApiTest, TheEmblemTakesATeamColourOrACape) {
    HModel model = nullptr;
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, ApiAppearance(1, 0, 3),
        { 0, 0, 0 }, &model, nullptr);
    CompositePollPending();
    CICompositePlayer * player = Player(composite);
    EXPECT_FALSE(player->m_componentBase[7].m_id);
    CompositeSetTeamColor(composite, 2);
    EXPECT_EQ(Facts().Number("emblem", 1, "1"), player->m_componentBase[7].m_id);
    EXPECT_TRUE(player->m_geometryChanged & 0x80);
    CompositePollPending();
    HGrTexture emblem = BlitTexture(model, COMPOSITE_BLIT_EMBLEM);
    ASSERT_TRUE(emblem);
    EXPECT_NE(0u, Pixels(emblem).At(200, 100) & 0xFFFFFF) << "the cape art, coloured";
    GrTextureDestroy(emblem);
    const GuildCape tabard = { { 0x41, 0x52, 0x63, 1, 2, 3, 4 } };
    CompositeSetCape(composite, &tabard, 0);
    EXPECT_EQ(0, player->m_geometryChanged & 0x80) << "the same emblem part";
    CompositePollPending();
    CompositeClearEmblem(composite);
    EXPECT_FALSE(player->m_componentBase[7].m_id);
    CompositePollPending();
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

// Part masks show and hide parts of the body and item halves; the changed bits queue
// both kinds of work.
TEST_F(ApiTest, PartMasksHideAndShow) {
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, ApiAppearance(0, 1, 2),
        { 0, 0, 0 }, nullptr, nullptr);
    CompositePollPending();
    CICompositePlayer * player = Player(composite);
    CompositeSetPartMasks(composite, 0, 0x18, 0, 0x08);
    EXPECT_EQ(0xFFE7, player->m_baseVisible);
    EXPECT_EQ(0xFFF7, player->m_itemVisible);
    EXPECT_EQ(0x18, player->m_geometryChanged);
    EXPECT_EQ(0x18, player->m_textureChanged);
    CompositePollPending();
    CompositeSetPartMasks(composite, 0x10, 0, 0, 0);
    EXPECT_EQ(0xFFF7, player->m_baseVisible);
    EXPECT_EQ(0x10, player->m_geometryChanged);
    CompositePollPending();
    HandleClose((HHandle)composite);
}

// An item whose data changes is copied into every slot that holds it again.
TEST_F(ApiTest, ARefreshedItemIsCopiedAgain) {
    itemfeed::Item(160, 201, ITEM_FLAG_COMPOSITE, 0);
    HCompositePlayer a = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, ApiAppearance(0, 0, 1), { 0, 0, 0 },
        nullptr, nullptr);
    HCompositePlayer b = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, ApiAppearance(2, 1, 1), { 0, 0, 0 },
        nullptr, nullptr);
    CompositeSetSlotItem(a, 2, 160, 0);
    CompositeSetSlotItem(b, 3, 160, 0);
    CompositePollPending();
    ItemFind(160)->m_data.dyeColors = 0x345;
    CompositeRefreshItem(160);
    EXPECT_EQ(0x345, CompositeFromHandle(a)->m_slotItemData[2].dyeColor);
    EXPECT_EQ(0x345, CompositeFromHandle(b)->m_slotItemData[3].dyeColor);
    EXPECT_FALSE(CompositePendingList().Empty()) << "both repaint";
    CompositePollPending();
    HandleClose((HHandle)a);
    HandleClose((HHandle)b);
}

// The server may describe an item without a file: worn, it shows nothing (logged) and
// the slot still names it, so that taking it off clears the slot.
TEST_F(ApiTest, AnItemWithoutAFileIsWornAsNothing) {
    CLogLines log;
    itemfeed::Item(161, 0, 0, 0);
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, ApiAppearance(0, 0, 1),
        { 0, 0, 0 }, nullptr, nullptr);
    CompositeSetSlotItem(composite, 4, 161, 0);
    EXPECT_EQ(161u, CompositeGetSlotItem(composite, 4));
    EXPECT_TRUE(log.Saw(L"Composite: item in slot 4 has no file; not shown"));
    CompositeSetSlotItem(composite, 4, 0, 0);
    EXPECT_EQ(0u, CompositeGetSlotItem(composite, 4));
    CompositePollPending();
    HandleClose((HHandle)composite);
}

// Every caller's argument that the interface asserts.
TEST_F(ApiTest, CallersArgumentsAssert) {
    static const struct { void (* call) (); const char * text; } s_cases[] = {
        { [] { CompositeGetModel(nullptr); }, "composite" },
        { [] { CompositeSetAppearance(nullptr, 0, nullptr); }, "composite \\|\\| s_controlledPlayer" },
        { [] { CompositeSetItem(nullptr, 0, 0, 0); }, "id" },
        { [] { CompositeGetSummary(nullptr, nullptr); }, "summary" },
        { [] { CompositeAddManifest(1, nullptr, nullptr); }, "!idCount \\|\\| ids" },
        { [] { CompositeBuildTeamTexture(nullptr, 0, nullptr, 0); }, "teamColorId \\|\\| tabard" },
        { [] { CompositeLoadUiTexture(0); }, "fileId" },
        { [] {
              HCompositePlayer c = CompositePlayerCreate(0, 0, 0, { 0, 0, 0 }, nullptr, nullptr);
              CompositeGetSlotItem(c, 9);
          }, "equipSlot < ITEM_EQUIP_SLOTS" },
    };
    for (const auto & c : s_cases)
        EXPECT_DEATH(c.call(), c.text);
}

// A start-up without the data file logs it; composites are then the placeholder.
TEST_F(ApiTest, AStartUpWithoutTheDataFileLeavesThePlaceholder) {
    // The shared archive gets its data file back whatever happens here.
    struct Restore {
        ~Restore () { Store(COMPOSITE_DATA_FILE_ID, Read(L"13290.bin")); }
    } restore;
    ASSERT_TRUE(FileDelete(nullptr, COMPOSITE_DATA_FILE_ID));
    CLogLines log;
    CompositeStartup();
    EXPECT_TRUE(log.Saw(L"every character is the placeholder"));
    HModel model = nullptr;
    HCompositePlayer composite = CompositePlayerCreate(0, 0, ApiAppearance(0, 0, 1), { 0, 0, 0 }, &model, nullptr);
    CompositePollPending();
    EXPECT_FALSE(ModelIsLoaded(model));
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

} // namespace
