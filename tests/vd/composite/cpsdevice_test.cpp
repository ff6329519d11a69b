// A dyed player composite on Wine's Direct3D 9 device under Xvfb: its model drawn until
// the graphics core has run every queued blit and adjustment of its three blit textures,
// which are then read back and held against the reference compositor (compositor.py,
// VD_COMPOSITOR: its scenario and the textures it computed). Each texture is written
// beside the program as "composite-skin.bmp", "composite-armor.bmp" and
// "composite-emblem.bmp" for a person to look at.
#include "cpstest.h"
#include <cstdlib>
#include <fstream>
#include "engine/gr/dx9/dxtest.h"
#include "engine/gr/grtrans.h"
#include "support/screenshot.h"
#include "vd/char/charcli.h"
#include "vd/guild/guildcli.h"
#include "vd/item/itemcli.h"
#include "vd/item/itemfeed.h"

using namespace cpstest;

namespace {

const uint32_t DEVICE_WIDTH = 160, DEVICE_HEIGHT = 120;
const unsigned DEVICE_FRAMES = 600;     // the modification budget spreads the blits over frames
// Every step codes its result into DXT blocks again, their end colours in 5 and 6 bits;
// the set's textures are one colour per block, so no more than a few such roundings
// part the client's channels from the reference's.
const int COMPOSITOR_TOLERANCE = 12;

struct CompositorWorn {
    uint32_t slot, itemId, compositeId, dye, tint;
};

struct CompositorScenario {
    uint32_t                    race = 0, sex = 0, profession = 0;
    std::vector<CompositorWorn> worn;
    GuildCape                   cape = {};
};

std::wstring CompositorFolder () {
    wchar_t dir[MAX_PATH] = L"";
    if (!GetEnvironmentVariableW(L"VD_COMPOSITOR", dir, MAX_PATH))
        return L"";
    return std::wstring(dir) + L"\\";
}

bool ReadScenario (CompositorScenario * scenario) {
    std::ifstream lines((CompositorFolder() + L"scenario.txt").c_str());
    std::string key;
    bool appearance = false;
    while (lines >> key) {
        if (key == "appearance") {
            lines >> scenario->race >> scenario->sex >> scenario->profession;
            appearance = true;
        }
        else if (key == "item") {
            CompositorWorn worn;
            lines >> worn.slot >> worn.itemId >> worn.compositeId >> worn.dye >> worn.tint;
            scenario->worn.push_back(worn);
        }
        else if (key == "cape") {
            for (uint32_t & word : scenario->cape.words)
                lines >> word;
        }
    }
    return appearance;
}

std::vector<uint32_t> ReadReference (const wchar_t name[]) {
    const std::vector<uint8_t> bytes = diskfile::Read(CompositorFolder() + name);
    std::vector<uint32_t> argb(bytes.size() / 4);
    memcpy(argb.data(), bytes.data(), argb.size() * 4);
    return argb;
}

class CompositeDeviceTest : public CompositeDataTest {
protected:
    void SetUp () override {
        m_device = DxTestCoreDevice(DEVICE_WIDTH, DEVICE_HEIGHT);
        ASSERT_TRUE(m_device);
        CompositeDataTest::SetUp();
    }
    void TearDown () override {
        ItemCliReset();
        CompositeDataTest::TearDown();
        if (m_device)
            GrDeviceDestroy(m_device);
        DxTestPump();
    }
    // One frame of the model, looked at from the front.
    void Draw (HModel model) {
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformOrtho(GR_TRANSFORM_PROJECTION, { -60, -80, 60, 10 }, 400);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, { 0, -200, -35 }, { 0, 0, -35 }, { 0, 0, -1 });
        TArray<HGrModel> drawn;
        ModelAnimate(model, 1.0f / 60, &drawn, 0);
        GrModelSetFrustumArray(drawn.Count(), drawn.Ptr());
        GrDeviceClear(m_device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, 0xFF000000);
        GrDeviceDrawModels(m_device, drawn.Count(), drawn.Ptr(), 0);
        GrDeviceFlush(m_device);
        GrDeviceEndFrame(m_device);
        DxTestPump();
    }

    HGrDevice m_device = nullptr;
};

TEST_F(CompositeDeviceTest, ADyedCompositesBlitTexturesMatchTheReferenceCompositor) {
    CompositorScenario scenario;
    ASSERT_TRUE(ReadScenario(&scenario)) << "VD_COMPOSITOR holds no scenario";
    for (const CompositorWorn & worn : scenario.worn) {
        itemfeed::Item(worn.itemId, worn.compositeId, COMPOSITE_ITEM_FLAG_COMPOSITE, 0);
        ItemFind(worn.itemId)->m_data.material = (uint8_t)worn.tint;
    }
    const uint32_t appearance = CharCliAppearanceEncode(4, scenario.race) | CharCliAppearanceEncode(6, scenario.sex)
        | CharCliAppearanceEncode(3, scenario.profession);
    HModel model = nullptr;
    HCompositePlayer composite = CompositePlayerCreate(0, COMPOSITE_RESOLUTION_FULL, appearance, { 0, 0, 0 }, &model,
        nullptr);
    ASSERT_TRUE(composite);
    for (const CompositorWorn & worn : scenario.worn)
        CompositeSetSlotItem(composite, worn.slot, worn.itemId, worn.dye);
    CompositeSetCape(composite, &scenario.cape, 0);
    for (unsigned i = 0; i < 4 && !CompositePendingList().Empty(); ++i)
        CompositePollPending();
    EXPECT_TRUE(CompositePendingList().Empty());

    static const struct Slot {
        unsigned        blitSlot;
        const wchar_t * reference;
        const wchar_t * picture;
        bool            alpha;      // the format keeps more than one bit of alpha
    } slots[] = {
        { COMPOSITE_BLIT_SKIN, L"skin.argb", L"composite-skin.bmp", false },
        { COMPOSITE_BLIT_ARMOR, L"armor.argb", L"composite-armor.bmp", true },
        { COMPOSITE_BLIT_EMBLEM, L"emblem.argb", L"composite-emblem.bmp", true },
    };
    HGrTexture textures[ARRSIZE(slots)] = {};
    for (unsigned i = 0; i < ARRSIZE(slots); ++i) {
        textures[i] = BlitTexture(model, slots[i].blitSlot);
        ASSERT_TRUE(textures[i]) << i;
    }
    // The device takes the textures as they are drawn; their work is done within the frames.
    auto allFinal = [&] {
        for (HGrTexture texture : textures)
            if (!IGrTextureIsFinal(texture))
                return false;
        return true;
    };
    unsigned frames = 0;
    for (; frames < DEVICE_FRAMES && !allFinal(); ++frames)
        Draw(model);
    ASSERT_TRUE(allFinal()) << "after " << frames << " frames";

    for (unsigned i = 0; i < ARRSIZE(slots); ++i) {
        const CPixels pixels = Pixels(textures[i]);
        const std::vector<uint32_t> reference = ReadReference(slots[i].reference);
        ASSERT_EQ(reference.size(), pixels.argb.size()) << "the reference's size, slot " << slots[i].blitSlot;
        screenshot::WriteBesideProgram(slots[i].picture, pixels.argb.data(), pixels.dims.x, pixels.dims.y);
        unsigned wrong = 0;
        int worst = 0;
        for (size_t p = 0; p < reference.size(); ++p) {
            int difference = 0;
            for (unsigned shift : { 0u, 8u, 16u, 24u }) {
                if (shift == 24 && !slots[i].alpha)
                    continue;
                difference = std::max(difference, std::abs(Channel(pixels.argb[p], shift) - Channel(reference[p], shift)));
            }
            worst = std::max(worst, difference);
            if (difference > COMPOSITOR_TOLERANCE && wrong++ < 5)
                ADD_FAILURE() << "slot " << slots[i].blitSlot << " pixel " << p % pixels.dims.x << ", "
                              << p / pixels.dims.x << ": " << std::hex << pixels.argb[p] << " against "
                              << reference[p];
        }
        EXPECT_EQ(0u, wrong) << "slot " << slots[i].blitSlot << ": pixels past the tolerance (worst " << worst << ")";
        RecordProperty(std::string("worst_difference_slot_") + std::to_string(slots[i].blitSlot), worst);
    }
    for (HGrTexture texture : textures)
        GrTextureDestroy(texture);
    HandleClose((HHandle)model);
    HandleClose((HHandle)composite);
}

} // namespace
