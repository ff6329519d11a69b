// Icon caches (eviction, PvP keys, ids outside their tables, skill slots read back by
// layer), item images (digits, key labels, rarity colours, tooltips, the placeholder
// that fades once the model file arrives, redraws without new objects), colour picks
// and guild tabards with their shared cache, on the recording driver.
#include "uitest.h"
#include "vd/composite/cpslocal.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtexlocal.h"
#include "support/loglines.h"
#include "vd/char/charlocal.h"
#include "vd/composite/composite.h"
#include "vd/const/constmission.h"
#include "vd/const/constgamedata.h"
#include "vd/const/constitem.h"
#include "vd/const/constskill.h"
#include "vd/guild/guildcli.h"
#include "vd/guild/guildfeed.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"
#include "vd/pref/pref.h"
#include "vd/ui/game/controls/gmctlitem.h"
#include "vd/ui/game/controls/gmmission.h"
#include "vd/ui/game/gmtipitem.h"
#include "vd/ui/uiicon.h"
#include "vd/ui/uitabard.h"

using namespace uitest;

namespace {

// The test icons the art holds (tests/realm/gen_art.py ICON_ART) and a file that is not
// in the archive until a test writes it.
const uint32_t ICON_RED = 0x7200, ICON_GREEN = 0x7201, ICON_BLUE = 0x7202;
// The same red under a file id of its own, left out of the test content (gen_content.py
// LATE_ART_IDS): the test writes it once a slot has been composed without it.
const uint32_t ICON_RED_UNREAD = 0x72F0;
// Item models whose interface pictures are those colours (tests/vd/ui/gen_content.py
// ICON_MODELS): items show their model's picture.
const uint32_t ITEM_ICON_BLUE = 0x7210, ITEM_ICON_GREEN = 0x7211, ITEM_ICON_RED = 0x7212;
const uint32_t FILE_LATE = 0x73F0;     // in no content (0x7300 is the game data)

// PvP rows with only a model file.
ConstItemPvp PvpItem (uint32_t fileId) {
    ConstItemPvp row = {};
    row.fileId = fileId;
    return row;
}

ConstItemUnlock PvpUnlock (uint32_t fileId) {
    ConstItemUnlock row = {};
    row.fileId = fileId;
    return row;
}

// The frame procedure is a plain function without access to the fixture, so what the parent hears
// is kept here at file scope. It outlives a test, and SetUp clears both lists.
std::vector<Notified> s_iconNotified;
std::vector<uint32_t> s_iconChanged;

// Stands in for the panel that would own the item frames. It only records what reaches it and then
// hands the message to the default procedure, so the parent still behaves as an ordinary frame.
uint32_t IconParentProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (hdr.msgId == FRAME_MSG_CHILD_NOTIFY) {
        const FrameNotifyMsg & notify = *(const FrameNotifyMsg *)data;
        s_iconNotified.push_back({ notify.childCode, notify.notifyId, notify.value1 });
    }
    // The item id travels in the data pointer itself, not behind it, hence the cast instead of a
    // dereference.
    if (hdr.msgId == UI_MSG_ITEM_ICON_CHANGED)
        s_iconChanged.push_back((uint32_t)(uintptr_t)data);
    return FrameDefaultProc(hdr, data, result);
}

// Only the number of live handles matters to the callers. The chunk count is asked for because the
// function gives both.
unsigned LiveHandles () {
    unsigned chunks = 0, live = 0;
    HandleGetCounts(&chunks, &live);
    return live;
}

// Returns a pointer into the frame's own content, or null when the content has fewer layers than
// asked for. Use it at once and do not keep it over a turn, since the content can be built again.
// The id must name a live frame, as it is looked up without a check.
const FrameLayer * Layer (FrameId id, unsigned layer) {
    const FrameContentPart & content = FrameFromId(id)->content;
    return layer < content.layers.Count() ? content.layers.Ptr() + layer : nullptr;
}
// A layer that does not exist and one without models both count 0, so an expected 0 means "nothing
// is drawn there" and does not tell the two apart.
unsigned LayerCount (FrameId id, unsigned layer) {
    const FrameLayer * models = Layer(id, layer);
    return models ? models->Count() : 0;
}

class UiIconTest : public UiTest {
protected:
    // The order matters: the base set-up comes first, the root must exist before the parent frame
    // is created under it, and the lists are cleared before that parent can record anything.
    void SetUp () override {
        UiTest::SetUp();
        // The icons' rows are the tests' own stand-ins over the empty tables.
        ConstGameDataUnload();
        StartRoot();
        s_iconNotified.clear();
        s_iconChanged.clear();
        m_parent = FrameCreate(Root(), 0, 900, IconParentProc, nullptr, nullptr);
        FrameSetRect(m_parent, { 0, 0 }, { 1000, 700 });
        // Without this subscription the parent would not be told of an icon change, and
        // s_iconChanged would stay empty in the cache test.
        FrameSubscribeMsg(m_parent, UI_MSG_ITEM_ICON_CHANGED);
        Turn();
    }
    // The parent goes first, and with it the item and tabard frames, while the icon caches and the
    // client data they were built from still exist. The base tear-down comes last, mirroring
    // SetUp.
    void TearDown () override {
        FrameDestroy(m_parent);
        UiIconDestroyAll();
        ItemCliReset();
        GuildCliReset();
        UiTest::TearDown();
    }
    // The pixel at (x, y) of a texture's level 0, as ARGB.
    uint32_t Texel (CIGrTexture * texture, unsigned x, unsigned y) {
        // Copies the whole level into a tightly packed buffer (the pitch is dims.x * 4 bytes) and
        // picks one pixel at y * dims.x + x. The coordinates are not checked, so they must lie
        // inside the texture.
        const Coord2u dims = texture->m_data->m_dims;
        std::vector<uint32_t> pixels((size_t)dims.x * dims.y);
        m_driver->Callbacks().DdiTextureBlt(texture->m_data->GetId(), pixels.data(), GR_FORMAT_ARGB8888, dims.x * 4, 0);
        return pixels[(size_t)y * dims.x + x];
    }
    // Until a texture's file is read (a material that waits for its textures is ready).
    void WaitLoaded (HGrTexture texture) {
        // The one-layer material serves only as a probe for readiness. A timeout is recorded as a
        // failure but does not stop the caller, and the material is destroyed either way.
        const uint32_t op = 7, flags = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x2, 1);
        EXPECT_TRUE(Until([material] { return GrMaterialIsReady(material); }));
        GrMaterialDestroy(material);
    }
    // The centre texel of each layer of an image of a list.
    std::vector<uint32_t> Layers (HFrameImageList list, uint32_t index) {
        // The image's position and size come as fractions of the texture, and each page is sampled
        // at the same fractions of its own size. With pos.x 0.25, dims.x 0.5 and a page 128 wide,
        // the column read is (0.25 + 0.25) * 128 = 64.
        FramePointF dims, pos;
        HGrMaterial image = FrameImageListGetImage(list, index, &dims, &pos);
        std::vector<uint32_t> out;
        const CIGrMaterial * material = IGrMaterialFromHandle(image);
        for (unsigned i = 0; i < material->m_textureSet->m_textures.Count(); ++i) {
            CIGrTexture * texture = material->m_textureSet->m_textures[i];
            const Coord2u size = texture->m_data->m_dims;
            out.push_back(Texel(texture, (unsigned)((pos.x + dims.x / 2) * size.x), (unsigned)((pos.y + dims.y / 2) * size.y)));
        }
        // The list hands out a material that the caller must destroy. That happens only after the
        // loop, because the texture pointers are reached through it.
        GrMaterialDestroy(image);
        return out;
    }
    // Creates an item frame under the test's parent. The code is both its child code and its place
    // in a grid of 15 columns: code 1 lands at (70, 10) and code 16 at (70, 80). Steps of 60 x 70
    // keep the 52 x 64 frames apart, so each test needs distinct codes.
    FrameId Item (uint32_t itemId, uint32_t flags, uint32_t type = GM_CTL_ITEM_INVENTORY, uint32_t code = 1) {
        GmCtlItemCreate create = { itemId, 0, flags, type };
        const FrameId item = FrameCreate(m_parent, 0, code, GmCtlItemImageProc, &create, nullptr);
        FrameSetRect(item, { 10.0f + 60 * (code % 15), 10.0f + 70 * (code / 15) }, { 52, 64 });
        return item;
    }

    FrameId m_parent = 0;
};

// Compares all four channels, alpha included, and allows each to differ by the tolerance. With the
// default 12, a wanted channel of 0xDC (220) accepts 208 to 232. The channels are taken as signed
// ints so that subtracting the tolerance from a small value cannot wrap.
bool Near (uint32_t got, uint32_t want, int tolerance = 12) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = (int)(got >> shift & 0xFF), b = (int)(want >> shift & 0xFF);
        if (a < b - tolerance || a > b + tolerance)
            return false;
    }
    return true;
}

// The opaque colour of an atlas cell (tests/realm/gen_art.py item_cell_colour).
uint32_t CellColour (uint32_t fileId, uint32_t cell) {
    // Each channel falls between 30 and 229, and cells of one file get different mixes through the
    // factors 61, 29 and 17. File 1, cell 1 gives r = 30 + 62 * 37 % 200 = 124, g = 30 + 30 * 91 %
    // 200 = 160 and b = 30 + 18 * 53 % 200 = 184. A change here must be matched in the art
    // generator, or the layer checks fail.
    const uint32_t r = 30 + (fileId + 61 * cell) * 37 % 200, g = 30 + (fileId + 29 * cell) * 91 % 200;
    const uint32_t b = 30 + (fileId + 17 * cell) * 53 % 200;
    return 0xFF000000 | r << 16 | g << 8 | b;
}

//===========================================================================
// Icon caches
//===========================================================================
TEST_F(UiIconTest, TheItemCacheEvictsTheLeastRecentlyUsedIcon) {
    UiIconCache & cache = UiIconGetCache(UI_ICON_CACHE_ITEM);
    ASSERT_EQ(54u, cache.Capacity());
    // All 56 items show the same model file. The load counts below therefore prove that the cache
    // keeps one entry per item id and does not merge items that share a picture.
    for (uint32_t id = 1; id <= 56; ++id)
        itemfeed::Item(id, ITEM_ICON_RED, 0, 1, 1);
    const unsigned loads = CompositeGetUiTextureLoads();
    // The getter gives the caller a handle of its own, so each is destroyed at once while the
    // cache keeps its entry. Exactly 54 ids fill the cache without evicting anything.
    for (uint32_t id = 1; id <= 54; ++id)
        GrTextureDestroy(UiIconGetItem(id));
    EXPECT_EQ(loads + 54, CompositeGetUiTextureLoads());
    // Item 1 asked again moves to the used end: the 55th evicts item 2.
    HGrTexture held = UiIconGetItem(1);
    GrTextureDestroy(UiIconGetItem(55));
    EXPECT_EQ(54u, cache.Count());
    EXPECT_TRUE(cache.Holds(1));
    EXPECT_FALSE(cache.Holds(2));
    EXPECT_EQ(loads + 55, CompositeGetUiTextureLoads());
    // The cache is full again, so making item 2 anew pushes out the oldest entry, which by now is
    // item 3 (the order was 3 to 54, then 1, then 55).
    GrTextureDestroy(UiIconGetItem(2));
    EXPECT_EQ(loads + 56, CompositeGetUiTextureLoads()) << "an evicted icon is made anew";
    // A duplicate outlives its entry.
    UiIconRelease(1);
    EXPECT_EQ(53u, cache.Count());
    EXPECT_TRUE(held && IGrTextureFromHandle(held));
    GrTextureDestroy(held);
    // Item 3 has already left the cache, yet the change message still goes out, since frames
    // showing the icon must hear of it whether or not it is cached. The list holding only 3 also
    // shows that evictions and UiIconRelease send no such message.
    UiIconInvalidateItem(3);
    EXPECT_FALSE(cache.Holds(3));
    EXPECT_EQ(std::vector<uint32_t>({ 3 }), s_iconChanged);

    // Emptied twice; then it fills to its capacity again before it evicts.
    UiIconDestroyAll();
    UiIconDestroyAll();
    EXPECT_EQ(0u, cache.Count());
    for (uint32_t id = 1; id <= 54; ++id)
        GrTextureDestroy(UiIconGetItem(id));
    // Entries or a count left over from the emptied cache would make it evict too early, and item
    // 1, the oldest, would be the first to go.
    EXPECT_EQ(54u, cache.Count());
    EXPECT_TRUE(cache.Holds(1));
}

// The key of a PvP icon is id * 340 plus the second argument, so different pairs can meet: (1,
// 340) and (2, 0) both give 680. The second request then gets the first one's icon, although the
// two rows name different files. The other half checks that a bad id gives a usable texture and a
// log line, not a null handle.
TEST_F(UiIconTest, PvpKeysWithTheSameSumShareAnEntryAndIdsOutsideTheTablesGiveThePlaceholder) {
    ConstItemPvpStandInItem(1, PvpItem(ITEM_ICON_GREEN));
    ConstItemPvpStandInItem(2, PvpItem(ITEM_ICON_BLUE));
    ConstItemPvpStandInUnlock(5, PvpUnlock(ITEM_ICON_RED));
    const unsigned loads = CompositeGetUiTextureLoads();
    GrTextureDestroy(UiIconGetPvpItem(1, UI_ICON_PVP_KEY_STRIDE));
    GrTextureDestroy(UiIconGetPvpItem(2, 0));
    EXPECT_EQ(loads + 1, CompositeGetUiTextureLoads()) << "1 x 340 + 340 and 2 x 340 + 0 are one key";
    GrTextureDestroy(UiIconGetUnlock(5));
    EXPECT_EQ(loads + 2, CompositeGetUiTextureLoads());

    CLogLines log;
    // Each id is a first step out of range: an item that was never fed, the first index past each
    // PvP table, and the largest 32-bit value, which would slip through a signed comparison as -1.
    static const struct Case {
        uint32_t type, id;
        const wchar_t * line;
    } s_cases[] = {
        { GM_CTL_ITEM_INVENTORY, 777,                    L"Icon cache: no icon for item 777" },
        { GM_CTL_ITEM_PVP,       ITEM_PVP_ITEM_COUNT,   L"Icon cache: PvP item 340 outside its table" },
        { GM_CTL_ITEM_UNLOCK,    ITEM_PVP_UNLOCK_COUNT, L"Icon cache: PvP unlock 390 outside its table" },
        { GM_CTL_ITEM_UNLOCK,    0xFFFFFFFF,             L"Icon cache: PvP unlock 4294967295 outside its table" },
    };
    for (const Case & c : s_cases) {
        // The type picks the getter, in the same order as the rows above. Anything that is neither
        // an inventory nor a PvP item is taken as an unlock.
        HGrTexture texture = c.type == GM_CTL_ITEM_INVENTORY ? UiIconGetItem(c.id) :
            c.type == GM_CTL_ITEM_PVP ? UiIconGetPvpItem(c.id, 0) : UiIconGetUnlock(c.id);
        EXPECT_TRUE(texture) << c.id;
        GrTextureDestroy(texture);
        EXPECT_TRUE(log.Saw(c.line)) << c.id;
    }
}

TEST_F(UiIconTest, SkillSlotsComposeTheirLayers) {
    // The overlays must be set up before any slot is composed, since every skill slot checked
    // below carries a cell of the overlay file.
    UiIconInitSkillOverlays();
    ConstSkill eliteRow = ConstSkillEmptyRow(5);
    eliteRow.icon  = ICON_GREEN;
    eliteRow.flags = SKILLFLAG_ELITE;
    ConstSkillStandIn(eliteRow);
    ConstSkill plain = ConstSkillEmptyRow(6);
    plain.icon = ICON_BLUE;
    ConstSkillStandIn(plain);
    HFrameImageList list = UiIconCreateImageList(6, UI_ICON_LIST_SKILL);
    // The art is read in the background: slots composed before their textures arrive fill
    // in as they do.
    wchar_t locked[FILE_ID_MAX_PATH], overlays[FILE_ID_MAX_PATH];
    FileIdToPath(UI_ICON_FILE_LOCKED, locked);
    FileIdToPath(UI_ICON_FILE_OVERLAYS, overlays);
    // The handles from the cache lookups are duplicated so that all four belong to the test and
    // can be destroyed alike at the end, without touching the cache's own entries.
    HGrTexture sources[4] = { GrTextureDuplicate(UiIconGetCache(UI_ICON_CACHE_SKILL).Lookup(5)),
        GrTextureDuplicate(UiIconGetCache(UI_ICON_CACHE_SKILL).Lookup(6)), GrTextureCreateFromFile(locked, 0),
        GrTextureCreateFromFile(overlays, 0) };
    UiIconSetSkill(list, 0, 5, 0);                                  // elite
    UiIconSetSkill(list, 1, 6, UI_ICON_SKILL_LOCKED);               // locked: the skill is ignored
    UiIconSetSkill(list, 2, 0, 0);                                  // empty
    // Two state overlays at once test the blending order: cells 3 and 4 are opaque, so whichever
    // is drawn last hides the other.
    UiIconSetSkill(list, 3, 6, UI_ICON_SKILL_STATE_3 | UI_ICON_SKILL_STATE_4);
    CLogLines log;
    // SKILLS is the first id past the table. The slot must still be filled, with the placeholder
    // and the frame, which is checked at the end through slot 5.
    UiIconSetSkill(list, 5, SKILLS, 0);                             // past the table
    EXPECT_TRUE(log.Saw(L"Skill icon: skill 3422 outside the skill table"));
    // A list of its own keeps this case out of the six slots whose colours are read back below.
    HFrameImageList spare = UiIconCreateImageList(1, UI_ICON_LIST_SKILL);
    UiIconSetSkill(spare, 0, 7, 0);                                 // a skill without an icon
    EXPECT_TRUE(log.Saw(L"Icon cache: no icon for skill 7"));
    FrameImageListDestroy(spare);
    for (HGrTexture source : sources)
        WaitLoaded(source);
    // Greying reads the slot back, here once the icon is there (before: the next test).
    UiIconSetSkill(list, 4, 6, UI_ICON_SKILL_GREY);
    // Composing into the slots is queued work, so the turns let it land before the texels are
    // read. Reading sooner could find slots that are only partly filled.
    for (int i = 0; i < 5; ++i)
        Turn();
    for (HGrTexture source : sources)
        GrTextureDestroy(source);

    const uint32_t frame = CellColour(UI_ICON_FILE_OVERLAYS, UI_ICON_OVERLAY_FRAME);
    const uint32_t elite = CellColour(UI_ICON_FILE_OVERLAYS, UI_ICON_OVERLAY_ELITE);
    const uint32_t state4 = CellColour(UI_ICON_FILE_OVERLAYS, 4);
    static const uint32_t green = 0xFF28DC28, blue = 0xFF2828DC;
    // Entry 0 is the picture and entry 1 the overlay on top. The elite slot shows the elite cell
    // at its centre, not the frame cell, so the elite overlay was blended after the frame.
    std::vector<uint32_t> got = Layers(list, 0);
    ASSERT_EQ(2u, got.size());
    EXPECT_TRUE(Near(got[0], green)) << std::hex << got[0];
    EXPECT_TRUE(Near(got[1], elite)) << std::hex << got[1] << " elite over the frame";
    got = Layers(list, 1);
    EXPECT_TRUE(Near(got[0], CellColour(UI_ICON_FILE_LOCKED, 0))) << std::hex << got[0];
    EXPECT_TRUE(Near(got[1], frame)) << std::hex << got[1];
    got = Layers(list, 2);
    // Without a picture the image has a single texture, so the overlay's colour moves to entry 0
    // here.
    ASSERT_EQ(1u, got.size()) << "nothing in layer 0";
    EXPECT_TRUE(Near(got[0], CellColour(UI_ICON_FILE_OVERLAYS, UI_ICON_OVERLAY_EMPTY))) << std::hex << got[0];
    got = Layers(list, 3);
    EXPECT_TRUE(Near(got[0], blue)) << std::hex << got[0];
    EXPECT_TRUE(Near(got[1], CellColour(UI_ICON_FILE_OVERLAYS, 3))) << std::hex << got[1] << " 3 blended last";
    EXPECT_FALSE(Near(got[1], state4));
    got = Layers(list, 4);
    // Grey: the frame overlay over the blue icon at a quarter of its saturation.
    const int r = (int)(got[0] >> 16 & 0xFF), b = (int)(got[0] & 0xFF);
    EXPECT_GT(b, r) << std::hex << got[0];
    EXPECT_LT(b - r, 0xDC - 0x28) << std::hex << got[0];
    got = Layers(list, 5);
    EXPECT_EQ(2u, got.size()) << "the placeholder and the frame";
    FrameImageListDestroy(list);
}

// Greying reads the slot's pixels back, so it must wait for the icon. If it ran on the still empty
// slot, the icon would later be drawn over it in full colour. The test sets the grey flag first
// and lets the file arrive afterwards.
TEST_F(UiIconTest, ASlotGreyedBeforeItsIconArrivesComesOutGrey) {
    UiIconInitSkillOverlays();
    ConstSkill row = ConstSkillEmptyRow(6);
    row.icon = ICON_RED_UNREAD;
    ConstSkillStandIn(row);
    HFrameImageList list = UiIconCreateImageList(1, UI_ICON_LIST_SKILL);
    UiIconSetSkill(list, 0, 6, UI_ICON_SKILL_GREY);
    HGrTexture icon = GrTextureDuplicate(UiIconGetCache(UI_ICON_CACHE_SKILL).Lookup(6));
    // This guards the test itself: if the icon were already loaded, the late arrival would not be
    // exercised at all.
    EXPECT_TRUE(GrTextureIsPending(icon)) << "the slot was composed before its icon arrived";
    // The icon arrives (as a download would write it): the red's bytes under its id.
    HFile red = FileOpenById(ICON_RED, FILE_OPEN_READ, nullptr);
    ASSERT_TRUE(red);
    unsigned bytes = 0;
    const void * data = FileLock(red, &bytes);
    HFile late = FileOpenById(ICON_RED_UNREAD, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(late);
    // The bytes belong to the lock on the red file, so the writes must be finished before that
    // file is unlocked and closed below.
    EXPECT_TRUE(FileWrite(late, data, bytes) && FileWaitWrites(late));
    FileClose(late);
    FileUnlock(red, data);
    FileClose(red);
    WaitLoaded(icon);
    GrTextureDestroy(icon);
    // Until every queued step of the slot's pages has landed.
    FramePointF dims, pos;
    // The list of pages is a reference into this material, so the material has to stay alive until
    // the wait is over.
    HGrMaterial image = FrameImageListGetImage(list, 0, &dims, &pos);
    const TArray<CIGrTexture *> & pages = IGrMaterialFromHandle(image)->m_textureSet->m_textures;
    // The icon being loaded is not enough: drawing it into the slot and greying it are further
    // queued steps. Every page must have no changes outstanding before its pixels mean anything.
    EXPECT_TRUE(Until([&pages] {
        for (unsigned i = 0; i < pages.Count(); ++i)
            if (!static_cast<CIGrTexture2dData *>(pages[i]->m_data)->IsReadyNoMods())
                return false;
        return true;
    }));
    GrMaterialDestroy(image);

    // At a quarter of its saturation, far from the icon's full red.
    const uint32_t got = Layers(list, 0)[0];
    // Measures the spread between the strongest and weakest of the three colour channels; alpha is
    // left out by stopping at 24 bits. The full red has a spread of 180 and a quarter of that is
    // 45, so the limit of 90 separates greyed from ungreyed with room on both sides.
    int low = 255, high = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        low = std::min(low, (int)(got >> shift & 0xFF));
        high = std::max(high, (int)(got >> shift & 0xFF));
    }
    EXPECT_LT(high - low, (0xDC - 0x28) / 2) << std::hex << got;
    FrameImageListDestroy(list);
}

//===========================================================================
// Item image
//===========================================================================
TEST(GmCtlItem, DigitsKeyCellsColoursAndTips) {
    // Digits come most significant first, and counts of 0 and 1 give none because a single item
    // needs no number.
    static const struct Digits {
        uint32_t count;
        std::vector<unsigned> digits;
    } s_counts[] = {
        { 0, {} }, { 1, {} }, { 2, { 2 } }, { 9, { 9 } }, { 10, { 1, 0 } }, { 250, { 2, 5, 0 } },
        { 1000, { 1, 0, 0, 0 } }, { 9999, { 9, 9, 9, 9 } },
        // Counts come from servers: past four digits they show as 9999.
        { 10000, { 9, 9, 9, 9 } }, { 0xFFFFFFFF, { 9, 9, 9, 9 } },
    };
    for (const Digits & c : s_counts) {
        // The buffer has room for exactly four digits. That is why the function must cap large
        // counts: 0xFFFFFFFF would need ten.
        unsigned digits[4];
        const unsigned n = GmCtlItemCountDigits(c.count, digits);
        EXPECT_EQ(c.digits, std::vector<unsigned>(digits, digits + n)) << c.count;
    }
    // Two key ranges share the same cells: 49 to 57 and 96 to 104 both start at cell 0, so 50 and
    // 97 fall on cell 1. Keys 48 and 95 share cell 9, and the range from 32 to 43 ends at cell 21.
    // The other rows are mostly the neighbours of those ranges, which must give -1.
    static const struct Key {
        uint32_t key;
        int      cell;
    } s_keys[] = {
        { 49, 0 }, { 57, 8 }, { 96, 0 }, { 104, 8 }, { 48, 9 }, { 95, 9 }, { 32, 10 }, { 43, 21 },
        { 0, -1 }, { 31, -1 }, { 44, -1 }, { 47, -1 }, { 58, -1 }, { 94, -1 }, { 105, -1 }, { 0xFFFFFFFF, -1 },
    };
    for (const Key & c : s_keys)
        EXPECT_EQ(c.cell, GmCtlItemKeyCell(c.key)) << c.key;
    // The rows fix which flag wins. 0x400000 beats 0x20000 when both are set, and 0x10 gives green
    // alone but red together with 0x10000000, which has no colour of its own.
    static const struct Colour {
        uint32_t flags, color;
    } s_colours[] = {
        { 0x10, 0xFF00FF00 }, { 0x10000010, 0xFFED1C24 }, { 0x400000, 0xFFAF78FF }, { 0x420000, 0xFFAF78FF },
        { 0x20000, 0xFFFFD232 }, { 0x10000000, 0xFFFFFFFF }, { 0, 0xFFFFFFFF },
    };
    for (const Colour & c : s_colours)
        EXPECT_EQ(c.color, GmCtlItemRarityColor(c.flags)) << std::hex << c.flags;
    // An override selects the flags tooltip only for an inventory item: the PvP row also carries 5
    // and still gets the PvP tooltip. The ALT flag moves the anchor from 12 to 10. Where no
    // tooltip applies, the result must still be filled in, with a null procedure and anchor 0.
    static const struct Tip {
        uint32_t  flags, itemId, type, override;
        FrameProc proc;
        uint32_t  anchor;
    } s_tips[] = {
        { 0, 7, GM_CTL_ITEM_INVENTORY, GM_CTL_ITEM_NO_OVERRIDE, GmTipItemProc, 12 },
        { 0, 7, GM_CTL_ITEM_INVENTORY, 5, GmTipItemFlagsProc, 12 },
        { GM_ITEM_TIP_ALT, 7, GM_CTL_ITEM_PVP, 5, GmTipItemPvpProc, 10 },
        { 0, 7, GM_CTL_ITEM_UNLOCK, GM_CTL_ITEM_NO_OVERRIDE, GmTipItemUnlockProc, 12 },
        { GM_ITEM_FADED, 7, GM_CTL_ITEM_INVENTORY, GM_CTL_ITEM_NO_OVERRIDE, nullptr, 0 },
        { GM_ITEM_NO_TIP, 7, GM_CTL_ITEM_INVENTORY, GM_CTL_ITEM_NO_OVERRIDE, nullptr, 0 },
        { 0, 0, GM_CTL_ITEM_TYPES, GM_CTL_ITEM_NO_OVERRIDE, nullptr, 0 },
    };
    for (const Tip & c : s_tips) {
        GmCtlItemTip tip;
        GmCtlItemChooseTip(c.flags, c.itemId, c.type, c.override, &tip);
        EXPECT_EQ(c.proc, tip.proc) << c.flags << " " << c.type;
        EXPECT_EQ(c.anchor, tip.anchor) << c.flags << " " << c.type;
        // Of the tooltips chosen here, only this one is expected to carry the override, as its
        // second parameter.
        if (c.proc == GmTipItemFlagsProc) {
            EXPECT_EQ(c.override, tip.param[1]);
        }
    }
}

// Reads the result from the number of models in each layer: 1 holds the frame art, 2 the item, 4
// the empty look, 5 the mark and key label, and 6 one model per digit of the count.
TEST_F(UiIconTest, AnItemSlotDrawsItsModelsInTheirLayers) {
    itemfeed::Item(21, ITEM_ICON_RED, 0x10, 1, 10000);
    itemfeed::Item(22, ITEM_ICON_GREEN, 0, 1, 1);
    const FrameId full = Item(21, GM_ITEM_COUNT | GM_ITEM_MARK, GM_CTL_ITEM_INVENTORY, 1);
    // Key 50 has a label cell (50 - 49 = 1), so it adds a model to layer 5. Key 200, used further
    // down, is outside every range and must add none.
    FrameSendMsg(full, GM_ITEM_MSG_SET_KEY, (void *)(uintptr_t)50, nullptr);
    const FrameId single = Item(22, GM_ITEM_COUNT | GM_ITEM_NO_FRAME_A, GM_CTL_ITEM_INVENTORY, 2);
    const FrameId empty = Item(0, GM_ITEM_COUNT, GM_CTL_ITEM_INVENTORY, 3);
    const FrameId noKey = Item(22, 0, GM_CTL_ITEM_INVENTORY, 4);
    FrameSendMsg(noKey, GM_ITEM_MSG_SET_KEY, (void *)(uintptr_t)200, nullptr);
    Turn();
    Turn();
    uint32_t answer = 0;
    // The message answers with the true quantity. The cap at 9999 belongs to the drawing alone, so
    // 10000 comes back while four digits are shown.
    FrameSendMsg(full, GM_ITEM_MSG_GET_COUNT, nullptr, &answer);
    EXPECT_EQ(10000u, answer);
    EXPECT_EQ(4u, LayerCount(full, 6)) << "10000 shows four digits (9999)";
    EXPECT_EQ(1u, LayerCount(full, 1));
    EXPECT_EQ(1u, LayerCount(full, 2));
    EXPECT_EQ(2u, LayerCount(full, 5)) << "the mark and the key label";
    EXPECT_EQ(0u, LayerCount(single, 6)) << "a count of 1 shows nothing";
    EXPECT_EQ(0u, LayerCount(single, 1)) << "no frame art";
    EXPECT_EQ(1u, LayerCount(empty, 1));
    EXPECT_EQ(1u, LayerCount(empty, 4)) << "the empty look";
    EXPECT_EQ(0u, LayerCount(empty, 2));
    EXPECT_EQ(0u, LayerCount(noKey, 5)) << "key 200 has no label";
    // An override replaces the quantity; 0xFFFFFFFF falls back to it.
    FrameSendMsg(full, GM_ITEM_MSG_SET_COUNT, (void *)(uintptr_t)250, nullptr);
    // Only the count flag stays set, which takes the mark away. The override 250 then gives three
    // digits in layer 6.
    FrameSendMsg(full, GM_ITEM_MSG_SET_FLAGS, (void *)(uintptr_t)GM_ITEM_COUNT, nullptr);
    Turn();
    EXPECT_EQ(3u, LayerCount(full, 6));
    FrameSendMsg(full, GM_ITEM_MSG_SET_COUNT, (void *)(uintptr_t)GM_CTL_ITEM_NO_OVERRIDE, nullptr);
    FrameSendMsg(full, GM_ITEM_MSG_GET_COUNT, nullptr, &answer);
    EXPECT_EQ(10000u, answer);
    EXPECT_TRUE(FrameHasTip(full));
    // Set to nothing: the tooltip goes, only the empty look stays.
    GmCtlItemSet none = { 0, 0, GM_CTL_ITEM_INVENTORY };
    FrameSendMsg(full, GM_ITEM_MSG_SET_ITEM, &none, nullptr);
    Turn();
    EXPECT_FALSE(FrameHasTip(full));
    EXPECT_EQ(0u, LayerCount(full, 2));
}

// Bad ids split into two outcomes. An unknown id of a known type still draws a model with the
// placeholder icon, while an unknown type draws no item at all and falls back to the empty look.
TEST_F(UiIconTest, ItemsFromServersOutsideTheTablesShowThePlaceholderIcon) {
    CLogLines log;
    const FrameId unknown = Item(4321, 0, GM_CTL_ITEM_INVENTORY, 1);
    const FrameId pvp = Item(ITEM_PVP_ITEM_COUNT + 5, 0, GM_CTL_ITEM_PVP, 2);
    const FrameId unlock = Item(0xFFFFFFF0, 0, GM_CTL_ITEM_UNLOCK, 3);
    const FrameId badType = Item(7, 0, 9, 4);
    const FrameId noFile = Item(8, 0, GM_CTL_ITEM_UNLOCK, 5);       // a row without an icon
    Turn();
    Turn();
    for (FrameId item : { unknown, pvp, unlock, noFile })
        EXPECT_EQ(1u, LayerCount(item, 2)) << item;
    EXPECT_TRUE(log.Saw(L"LoadUiTexture(): Composite 0 does not have geometry.")) << "unlock 8: solid white";
    EXPECT_EQ(0u, LayerCount(badType, 2)) << "an unknown type shows no item";
    EXPECT_EQ(1u, LayerCount(badType, 4));
    EXPECT_TRUE(log.Saw(L"no icon for item 4321"));
    EXPECT_TRUE(log.Saw(L"PvP item 345 outside its table"));
    EXPECT_TRUE(log.Saw(L"outside its table"));
    // A PvP item without a model file shows no item.
    ConstItemPvpStandInItem(3, PvpItem(0));
    GmCtlItemSet set = { 0, 3, GM_CTL_ITEM_PVP };
    FrameSendMsg(pvp, GM_ITEM_MSG_SET_ITEM, &set, nullptr);
    // Preset to a value other than 0, so that the expected 0 can only come from the message's
    // answer and not from a message nobody handled.
    uint32_t id = 1;
    FrameSendMsg(pvp, GM_ITEM_MSG_GET_ID, nullptr, &id);
    EXPECT_EQ(0u, id);
    // Nor does one past the table, which is logged.
    set = { 0, ITEM_PVP_ITEM_COUNT + 7, GM_CTL_ITEM_PVP };
    // The frame was created as an unlock and now becomes a PvP item, so the range check must
    // follow the new type: 340 + 7 = 347 is the id in the log line.
    FrameSendMsg(unlock, GM_ITEM_MSG_SET_ITEM, &set, nullptr);
    id = 1;
    FrameSendMsg(unlock, GM_ITEM_MSG_GET_ID, nullptr, &id);
    EXPECT_EQ(0u, id);
    EXPECT_TRUE(log.Saw(L"Item image: PvP item 347 outside its table"));
}

TEST_F(UiIconTest, ThePlaceholderFadesOnceTheModelFileArrives) {
    itemfeed::Item(31, FILE_LATE, 0, 1, 1);
    const FrameId item = Item(31, 0);
    Turn();
    Turn();
    const FrameId pending = FrameGetChild(item, 0);
    ASSERT_TRUE(pending) << "the file is not in the archive";
    // Half a second passes without the file, several times the 0.1 s poll period. The placeholder
    // must stay fully opaque, which proves that the fade starts with the file and not with time.
    for (int i = 0; i < 50; ++i)
        Turn(10);
    EXPECT_TRUE(FrameIsValid(pending));
    EXPECT_FLOAT_EQ(1, FrameGetOpacity(pending));

    // The file arrives: within 0.1 s the fade starts, 0.75 s later the placeholder goes.
    unsigned error = 0;
    HFile file = FileOpenById(FILE_LATE, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    // Four arbitrary bytes are enough, because the placeholder waits for the file to exist and not
    // for a model that can be read.
    const uint8_t bytes[4] = { 1, 2, 3, 4 };
    ASSERT_TRUE(FileWrite(file, bytes, sizeof(bytes)) && FileWaitWrites(file));
    FileClose(file);
    unsigned ms = 0;
    // Validity is tested before the opacity, since the frame may be destroyed during a turn. The
    // 2000 ms cap keeps a fade that never starts from hanging the test.
    while (FrameIsValid(pending) && FrameGetOpacity(pending) > 0 && ms < 2000) {
        Turn(10);
        ms += 10;
    }
    // The upper limit allows one poll period, the fade, and 20 ms for two turns of 10 ms. The
    // lower limit catches a placeholder that vanishes without its full fade.
    EXPECT_LE(ms, 100u + 750u + 20u) << "the poll, then the fade";
    EXPECT_GE(ms, 750u);
    // The frame may still exist at opacity 0. Its removal follows the end of the fade, so it gets
    // two more turns before it must be gone.
    Turn(10);
    Turn(10);
    EXPECT_FALSE(FrameIsValid(pending));
    // The end of the fade reaches the item image as a notification from its child. If the item
    // passed it on, the parent's list would hold an FRAME_NOTIFY_EX.
    bool notified = false;
    for (const Notified & n : s_iconNotified)
        notified = notified || n.notifyId == FRAME_NOTIFY_EX;
    EXPECT_FALSE(notified) << "the placeholder's notification stays with the item image";
    Turn();
    EXPECT_FALSE(FrameGetChild(item, 0)) << "no second placeholder once the file exists";
}

TEST_F(UiIconTest, RedrawingUnchangedItemsAndTabardsMakesNoNewObjects) {
    for (uint32_t i = 0; i < 3; ++i)
        itemfeed::Item(40 + i, ITEM_ICON_BLUE + i % 3, 0, 1, 5 + i);
    std::vector<FrameId> frames;
    // Forty frames show only three items, and the tabards below all use one design, so any object
    // made per frame instead of per item or design shows up clearly in the counts.
    for (uint32_t code = 0; code < 40; ++code)
        frames.push_back(Item(40 + code % 3, GM_ITEM_COUNT, GM_CTL_ITEM_INVENTORY, code + 1));
    const GuildCape cape = { { 1, 0xFF3060A0, 3, 4, 5, 6, 7 } };
    UiTabardDesign design = { 0, &cape };
    for (uint32_t code = 0; code < 5; ++code) {
        const FrameId tabard = FrameCreate(m_parent, 0, 100 + code, UiTabardProc, &design, nullptr);
        FrameSetRect(tabard, { 10.0f + 60 * code, 600 }, { 50, 100 });
        frames.push_back(tabard);
    }
    // The handles of the whole interface are counted: its own screens settle first (their
    // texts are decoded in the background, more slowly on a loaded machine).
    unsigned steady = 0, last = LiveHandles();
    // Ten equal readings in a row count as settled, and any change starts the count again. A
    // baseline taken earlier would let unrelated background work look like handles made by the
    // redraw.
    ASSERT_TRUE(Until([&] {
        const unsigned now = LiveHandles();
        steady = now == last ? steady + 1 : 0;
        last = now;
        return steady >= 10;
    }));
    const unsigned handles = LiveHandles(), loads = CompositeGetUiTextureLoads();
    for (int i = 0; i < 5; ++i)
        Turn();
    // At most, not equal: handles may still be given back meanwhile, but a turn without changes
    // must not add any.
    EXPECT_LE(LiveHandles(), handles);
    // Drawn again from scratch: the icons come from the cache, the tabard from its entry.
    for (FrameId frame : frames)
        FrameInvalidateContent(frame);
    Turn();
    Turn();
    EXPECT_LE(LiveHandles(), handles);
    EXPECT_EQ(loads, CompositeGetUiTextureLoads());
    EXPECT_EQ(1u, TabardCacheCount());
    // An icon made again is fetched again, once for all the slots that show it.
    UiIconInvalidateItem(40);
    Turn();
    EXPECT_EQ(loads + 1, CompositeGetUiTextureLoads());
}

//===========================================================================
// Colour pick
//===========================================================================
TEST_F(UiIconTest, ColourSwatchesAreOneRadioGroupLaidOutInRows) {
    const uint32_t colors[7] = { 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70 };
    // Seven swatches in two rows, with index 3 selected from the start.
    GmColorPickCreate create = { colors, GM_COLOR_KIND_ITEM, 1, 7, 2, 3 };
    const FrameId pick = FrameCreate(m_parent, 0, 5, GmCtlColorPickProc, &create, nullptr);
    FrameSetRect(pick, { 100, 100 }, { 400, 200 });
    Turn();
    Turn();
    // Asks the swatch button itself, found by its index as child code. The answer starts at 0, so
    // a button that does not reply counts as unchecked.
    const auto checked = [pick] (uint32_t i) {
        uint32_t on = 0;
        FrameSendMsg(FrameGetChild(pick, i), CTLBTN_MSG_IS_CHECKED, nullptr, &on);
        return on;
    };
    uint32_t selected = 0;
    FrameSendMsg(pick, GM_COLOR_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(3u, selected);
    EXPECT_EQ(1u, checked(3));
    // Each swatch draws its dyed fill under its ring; the first has none (no colour).
    EXPECT_EQ(0u, LayerCount(FrameGetChild(pick, 0), 0));
    EXPECT_EQ(1u, LayerCount(FrameGetChild(pick, 1), 0));
    EXPECT_EQ(1u, LayerCount(FrameGetChild(pick, 1), 1));
    // Four per row: cells of min(400 / 4, 200 / 2) from the top-left.
    static const struct Place {
        uint32_t index;
        float x, y;
    } s_places[] = { { 0, 0, 100 }, { 3, 300, 100 }, { 4, 0, 0 }, { 6, 200, 0 } };
    for (const Place & c : s_places) {
        FramePointF pos;
        FrameSizeF size;
        FrameGetRects(FrameGetChild(pick, c.index), &pos, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(c.x, pos.x) << c.index;
        EXPECT_FLOAT_EQ(c.y, pos.y) << c.index;
        EXPECT_FLOAT_EQ(100, size.w) << c.index;
    }
    // Selecting another unchecks the first and tells the parent; the same one again
    // checks it again.
    FrameSendMsg(pick, GM_COLOR_MSG_SELECT, (void *)(uintptr_t)5, nullptr);
    EXPECT_EQ(0u, checked(3));
    EXPECT_EQ(1u, checked(5));
    // Stops here if nothing arrived, because back() on an empty vector is undefined.
    ASSERT_FALSE(s_iconNotified.empty());
    EXPECT_EQ(6u, s_iconNotified.back().notifyId);
    EXPECT_EQ(5u, s_iconNotified.back().value1);
    // A plain toggle would switch the swatch off on the second selection. A radio group must keep
    // its one choice.
    FrameSendMsg(pick, GM_COLOR_MSG_SELECT, (void *)(uintptr_t)5, nullptr);
    EXPECT_EQ(1u, checked(5));
    FrameSendMsg(pick, GM_COLOR_MSG_GET_SELECTED, nullptr, &selected);
    EXPECT_EQ(5u, selected);
    // New colours keep the given selection.
    GmColorSetColors set = { colors, 1 };
    FrameSendMsg(pick, GM_COLOR_MSG_SET_COLORS, &set, nullptr);
    EXPECT_EQ(0u, checked(5));
    EXPECT_EQ(1u, checked(1));
    // One row: cells of min(w / count, h).
    GmColorPickCreate row = { colors, GM_COLOR_KIND_GUILD, 0, 7, 1, 0xFFFFFFFF };
    const FrameId line = FrameCreate(m_parent, 0, 6, GmCtlColorPickProc, &row, nullptr);
    FrameSetRect(line, { 100, 400 }, { 700, 50 });
    Turn();
    Turn();
    FrameSizeF size;
    FrameGetRects(FrameGetChild(line, 6), nullptr, &size, nullptr, nullptr);
    // Here the height decides: 700 / 7 would allow 100, but the row is only 50 high.
    EXPECT_FLOAT_EQ(50, size.w);
}

//===========================================================================
// Tabards
//===========================================================================
TEST_F(UiIconTest, TabardsShareTheirDesignsAndReuseFreedIds) {
    const GuildCape cape = { { 9, 0xFF804020, 1, 2, 3, 4, 5 } };
    UiTabardDesign design = { 0, &cape };
    const FrameId a = FrameCreate(m_parent, 0, 1, UiTabardProc, &design, nullptr);
    const FrameId b = FrameCreate(m_parent, 0, 2, UiTabardProc, &design, nullptr);
    const FrameId layered = FrameCreate(m_parent, UI_TABARD_STYLE_OVERLAY, 3, UiTabardProc, &design, nullptr);
    EXPECT_EQ(2u, TabardCacheCount()) << "with and without the overlay: two entries";
    TabardKey key = {};
    key.cape = cape;
    // Acquiring the same key by hand returns the id that a and b already share, and adds a third
    // reference. It is released straight away so that only the frames' own references count from
    // here on.
    const uint32_t shared = TabardCacheAcquire(key);
    EXPECT_EQ(3u, TabardCacheRefCount(shared));
    TabardCacheRelease(shared);
    // Another design for one of them keeps the shared entry for the other.
    UiTabardDesign plain = { 3, nullptr };
    FrameSendMsg(a, UI_TABARD_MSG_SET, &plain, nullptr);
    // Only b still holds the shared design. The three entries are now that one, the overlay
    // variant and the new plain design of a.
    EXPECT_EQ(1u, TabardCacheRefCount(shared));
    EXPECT_EQ(3u, TabardCacheCount());
    // Freed ids come back, the last freed first; 0 is never given.
    FrameDestroy(b);
    FrameDestroy(layered);
    EXPECT_EQ(0u, TabardCacheRefCount(shared));
    TabardKey other = {};
    other.teamColor = 6;
    other.flags = TABARD_FLAG_NO_CAPE;
    const uint32_t reused = TabardCacheAcquire(other);
    EXPECT_NE(0u, reused);
    EXPECT_NE(shared, reused) << "the overlay entry was freed last";
    other.teamColor = 7;
    // From here the old shared id stands for a different design. Whoever keeps an id after
    // releasing it would see someone else's tabard.
    EXPECT_EQ(shared, TabardCacheAcquire(other));
    TabardCacheRelease(shared);
    TabardCacheRelease(reused);
    FrameDestroy(a);
    EXPECT_EQ(0u, TabardCacheCount());
}

TEST_F(UiIconTest, TabardMeasureDrawingAndTheOwnGuild) {
    // A tabard is twice as high as wide and at most 64 x 128. The tighter side decides: width 30
    // gives 30 x 60, height 64 gives 32 x 64. A height of 0 means no limit by height, so 100 x 0
    // still gives the full size.
    static const struct Measure {
        float width, height, w, h;
    } s_measures[] = {
        { 100, 300, 64, 128 }, { 30, 300, 30, 60 }, { 100, 64, 32, 64 }, { 100, 0, 64, 128 },
    };
    for (const Measure & c : s_measures) {
        float w, h;
        UiTabardMeasure(c.width, c.height, &w, &h);
        EXPECT_FLOAT_EQ(c.w, w) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(c.h, h) << c.width << " x " << c.height;
    }
    // A 100 x 100 frame draws a 50 x 100 tabard centred across.
    UiTabardDesign design = { 2, nullptr };
    const FrameId tabard = FrameCreate(m_parent, 0, 1, UiTabardProc, &design, nullptr);
    FrameSetRect(tabard, { 0, 0 }, { 100, 100 });
    Turn();
    Turn();
    ASSERT_EQ(1u, LayerCount(tabard, TABARD_LAYER));
    // The cape texture lies on its side: the model's texture turns it by 90 degrees.
    uint32_t transforms = 0;
    const GrMatrix * transform = nullptr;
    IGrModelGetTextureTransforms(IGrModelFromHandle((*Layer(tabard, TABARD_LAYER))[0]), &transforms, &transform);
    // Must stop the test on failure, since the matrix is read through the returned pointer just
    // below.
    ASSERT_EQ(1u, transforms);
    static const float s_turned[3][4] = { { 0, -1, 0, 0 }, { 1, 0, 0, 0 }, { 0, 0, 1, 0 } };
    // The comparison is byte for byte, so the matrix has to be built from exact values. A rotation
    // computed with sine and cosine would leave tiny remainders, or a negative zero, and fail.
    EXPECT_EQ(0, std::memcmp(s_turned, transform->m, sizeof(s_turned)));
    // Team colour 0 without a cape (from a server, through a panel) is no design: it is
    // logged and the tabard shows nothing.
    {
        // The block limits the log capture to this one case.
        CLogLines log;
        UiTabardDesign nothing = { 0, nullptr };
        FrameSendMsg(tabard, UI_TABARD_MSG_SET, &nothing, nullptr);
        Turn();
        EXPECT_EQ(0u, LayerCount(tabard, TABARD_LAYER));
        EXPECT_TRUE(log.Saw(L"Tabard: a design without a cape nor a team colour"));
    }
    // The player's guild: nothing until the guild client finds a cape.
    const FrameId own = FrameCreate(m_parent, UI_TABARD_STYLE_OWN_GUILD, 2, UiTabardProc, nullptr, nullptr);
    FrameSetRect(own, { 200, 0 }, { 100, 100 });
    Turn();
    EXPECT_EQ(0u, LayerCount(own, TABARD_LAYER));
    const uint32_t guildKey[4] = { 1, 2, 3, 4 }, cape[7] = { 1, 0xFF20A040, 0, 0, 0, 0, 0 };
    guildfeed::JoinGuild(3, GUILD_STATUS_CAPE, guildKey, cape);
    Turn();
    EXPECT_EQ(0u, LayerCount(own, TABARD_LAYER)) << "the joining and the guild's record do not redraw it";
    // The cape is known since the join, but the tabard only picks it up when this later message
    // arrives.
    const uint32_t changed[] = { 311 };
    guildfeed::Feed(changed);
    Turn();
    EXPECT_EQ(1u, LayerCount(own, TABARD_LAYER));
}

TEST_F(UiIconTest, ARefusedOnePassMaterialGivesTheLayeredOne) {
    // Builds the material for one design and reports its shader kind and number of layers. Both
    // are copied out before the material handle and the cache reference are given back, because
    // the raw pointer is only good while they are held.
    const auto bake = [] (uint32_t teamColor, uint32_t flags) {
        TabardKey key = {};
        key.teamColor = teamColor;
        key.flags = TABARD_FLAG_NO_CAPE | flags;
        const uint32_t id = TabardCacheAcquire(key);
        HGrMaterial material = TabardGetMaterial(id);
        EXPECT_TRUE(material);
        const CIGrMaterial * baked = IGrMaterialFromHandle(material);
        const EGrShaderKind kind = baked->m_shader->m_kind;
        const unsigned layers = baked->m_textureSet->m_textures.Count();
        GrMaterialDestroy(material);
        TabardCacheRelease(id);
        return std::make_pair(kind, layers);
    };
    EXPECT_EQ(std::make_pair(GR_SHADER_MULTI_PASS, 2u), bake(4, TABARD_FLAG_OVERLAY)) << "the device takes it";
    EXPECT_EQ(std::make_pair(GR_SHADER_LAYERED, 1u), bake(4, 0)) << "no overlay: one layer";
    m_driver->SetResult(DDI_CMD_PREPARE_SHADER, DDI_RESULT_NOT_SUPPORTED);
    // Uses a team colour not baked so far, so the material has to be made while the driver
    // refuses. The overlay must not get lost: the fallback still has two layers.
    EXPECT_EQ(std::make_pair(GR_SHADER_LAYERED, 2u), bake(5, TABARD_FLAG_OVERLAY)) << "refused: layered";
    // The forced result would otherwise stay in force for every later shader the driver is asked
    // to prepare.
    m_driver->SetResult(DDI_CMD_PREPARE_SHADER, DDI_RESULT_OK);
}

//===========================================================================
// Map tags
//===========================================================================
TEST(GmMission, TagKinds) {
    // The character context is shared by the whole process and this test has no fixture to reset
    // it, so it clears the bits itself after each step.
    CharCliContext * context = CharCliGetContext();
    // An alias for the context's own sets, not a copy: what is set here is what
    // GmMissionGetTagKind reads.
    CBitArray * sets = context->missionBits;
    const auto clear = [context] () {
        for (CBitArray & set : context->missionBits)
            set.Clear();
        context->completedQuests.Clear();
    };
    // Map 38: each of 116, 117 and 118 in set 0 or set 2.
    EXPECT_EQ(GM_MISSION_TAG_LOCKED, GmMissionGetTagKind(38));
    sets[0].Set(116);
    sets[2].Set(117);
    sets[2].Set(118);
    EXPECT_EQ(GM_MISSION_TAG_DONE, GmMissionGetTagKind(38));
    // The copy has to come before the clear, otherwise set 1 would end up empty too. After the
    // next two lines set 2 holds all of 116, 117 and 118 by itself.
    sets[1] = sets[0];
    sets[0].Clear();
    sets[2].Set(116);
    EXPECT_EQ(GM_MISSION_TAG_DONE, GmMissionGetTagKind(38)) << "set 1 does not count for map 38";
    sets[2].Trim(3);
    EXPECT_EQ(GM_MISSION_TAG_LOCKED, GmMissionGetTagKind(38)) << "a set of three words counts for nothing";
    clear();

    // Other maps: locked while their quest is needed and not done, else the row's kind.
    static const struct Case {
        uint32_t region, mapType, flags, questId;
        bool inSet01, questDone;
        uint32_t kind;
    } s_cases[] = {
        { 4, 3, 0x100, 200, false, false, GM_MISSION_TAG_LOCKED },
        { 5, 3, 0x100, 200, false, false, GM_MISSION_TAG_LOCKED },
        { 5, 3, 0x100, 200, false, true,  3 },
        { 5, 3, 0x100, 200, true,  false, 3 },
        { 5, 3, 0x100, CONST_MISSION_NO_QUEST, false, false, 3 },
        { 5, 3, 0, 200, false, false, 3 },
        { 2, 7, 0x100, 200, false, false, 7 },
    };
    for (const Case & c : s_cases) {
        ConstMissionClientData row = ConstMissionEmptyRow();
        row.region  = c.region;
        row.mapType = c.mapType;
        row.flags   = c.flags;
        row.questId = c.questId;
        // Map 300 is replaced for each case, starting from an empty row so that no field carries
        // over from the case before.
        ConstMissionStandIn(300, row);
        if (c.inSet01)
            sets[1].Set(300);
        if (c.questDone)
            context->completedQuests.Set(200);
        EXPECT_EQ(c.kind, GmMissionGetTagKind(300)) << c.region << " " << c.inSet01 << c.questDone;
        // Without this the bits for map 300 and quest 200 would stay set and unlock the cases that
        // follow.
        clear();
    }
    // The replaced row lives in a table shared with other tests, so it must not outlast this one.
    ConstMissionStandInReset();
    CLogLines log;
    // CONST_MAPS is the first id past the table. It must give kind 0 and a log line instead of
    // reading beyond the last row.
    EXPECT_EQ(0u, GmMissionGetTagKind(CONST_MAPS));
    EXPECT_TRUE(log.Saw(L"Mission tag: map 877 outside the map table"));
}

} // namespace
