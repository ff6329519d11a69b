/*
 * Checks what the debug-draw modes change in the commands a driver receives. Calls go to the
 * fixture's device, a flush hands the queued records to the recording driver, and the tests read
 * them back by command. The modes are watched at three points: the overlay and clear records, the
 * substitute material that GrDebugGetMaterial gives for an item's flags, and the batches
 * IGrDrawWriteBatches writes with a debug-draw object passed in. The recording lasts for a whole
 * test, so leftovers have to be flushed and cleared before the step being measured.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "engine/gr/grlight.h"
#include "engine/gr/grlocal.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtexlocal.h"
#include "engine/gr/img/imgdxt.h"
#include "support/materialdevice.h"

namespace {

class GrDebugTest : public CMaterialDeviceTest {
protected:
    // Whether a texture of the set, as the driver reads it, is a one-level 4 x 4 DXT1
    // texture of the colour (within the block's 5-6-5 precision).
    bool HasColour (uint32_t textureSetId, uint32_t colour) {
        uint32_t count;
        const uint32_t * ids;
        Cb().DdiTextureSetGetTextures(textureSetId, &count, &ids);
        bool found = false;
        for (uint32_t i = 0; i < count; ++i) {
            auto * data = static_cast<CIGrTexture2dData *>(IGrTextureDataFromId(ids[i]));
            EXPECT_EQ(GR_FORMAT_DXT1, data->m_format);
            EXPECT_EQ(1u, data->m_levels);
            uint32_t pixels[16];
            ImgDxtDecodeBlock(pixels, (const uint32_t *)data->m_bits[0], DXT_ALPHA_BINARY, DXT_COLOR_PLAIN);
            bool close = true;
            // Compares the four bytes of the first texel, alpha included. A 5-bit channel moves in
            // steps of about 8 out of 255, hence the tolerance of 8 each way: 0xE0 may come back
            // as 0xE7 and still match.
            for (unsigned shift = 0; shift < 32; shift += 8) {
                const int expected = (int)((colour >> shift) & 0xFF);
                const int got = (int)((pixels[0] >> shift) & 0xFF);
                close = close && expected - got <= 8 && got - expected <= 8;
            }
            found = found || close;
        }
        return found;
    }
    // Returns the records of one command since the last clear and drops the rest, so a second call
    // for another command finds none of the earlier ones.
    std::vector<ddirec::Record> Flushed (uint32_t command) {
        EXPECT_TRUE(GrDeviceFlush(m_device));
        std::vector<ddirec::Record> records;
        for (const ddirec::Record & record : m_driver.Records()) {
            if (record.command == command)
                records.push_back(record);
        }
        m_driver.Clear();
        return records;
    }
};

TEST_F(GrDebugTest, ModesTheOverlayAndTheForcedClear) {
    Flushed(DDI_CMD_PERF_DISPLAY);
    for (uint32_t mode = 0; mode < GR_DEBUGS; ++mode) {
        GrDeviceSetDebugMode(m_device, mode);
        const std::vector<ddirec::Record> overlay = Flushed(DDI_CMD_PERF_DISPLAY);
        ASSERT_EQ(1u, overlay.size()) << mode;
        // Word 0 is the record's size in bytes: size, command and one payload word make 12, and
        // word 2 is that payload.
        EXPECT_EQ(12u, overlay[0].Word(0));
        EXPECT_EQ(mode == 1 ? 1u : 0u, overlay[0].Word(2)) << mode;

        GrDeviceClear(m_device, 2, 0x123456);
        const std::vector<ddirec::Record> clears = Flushed(DDI_CMD_CLEAR);
        ASSERT_EQ(1u, clears.size());
        // Modes 2 and 3 add the flag 1 to the requested flags, 2 | 1 = 3, and put 0x80 in place of
        // the caller's colour.
        const bool forced = mode == 2 || mode == 3;
        EXPECT_EQ(forced ? 3u : 2u, clears[0].As<DdiCmdClear>().flags) << mode;
        EXPECT_EQ(forced ? 0x80u : 0x123456u, clears[0].As<DdiCmdClear>().color) << mode;
    }
    // Mode 2 then 0 stops the forced clear.
    GrDeviceSetDebugMode(m_device, 2);
    GrDeviceSetDebugMode(m_device, 0);
    GrDeviceClear(m_device, 2, 0x123456);
    EXPECT_EQ(2u, Flushed(DDI_CMD_CLEAR)[0].As<DdiCmdClear>().flags);
}

TEST_F(GrDebugTest, SubstitutesByMaterialAndShaderFlags) {
    // Modes 0 and 1 have no substitute, so there is no object to create; the batch writer accepts
    // a null in its place.
    EXPECT_EQ(nullptr, GrDebugCreate(0));
    EXPECT_EQ(nullptr, GrDebugCreate(1));
    struct Case { uint32_t mode; uint32_t shaderFlags; uint32_t materialFlags; uint32_t colour; bool translucent; };
    // Material bit 0x80 selects the translucent variant. In mode 5 the shader flag 1 << 26 turns
    // the colour red, yet the rows with 0x20000 or 0xC0000 give 0xFFE000E0 first: the last row has
    // bit 26 set and is still not red. In mode 2 that shader bit leaves the colour alone.
    const Case cases[] = {
        { 2, 0, 0, 0xFF202020, false },
        { 2, 1u << 26, 0x80, 0xFF202020, true },
        { 3, 0, 0x80, 0xFF202020, true },
        { 4, 0, 0, 0xFF303040, false },             // the driver sees the second pass's texture
        { 5, 0, 0, 0xFFE0E0E0, false },
        { 5, 0, 0x80, 0xFF00A0FF, true },
        { 5, 1u << 26, 0, 0xFFFF0000, false },
        { 5, 1u << 26, 0x80, 0xFFFF0000, true },      // the fourth entry
        { 5, 0, 0x20000, 0xFFE000E0, false },
        { 5, 1u << 26, 0xC0080, 0xFFE000E0, true },
    };
    for (const Case & c : cases) {
        GrDebugDraw * draw = GrDebugCreate(c.mode);
        ASSERT_TRUE(draw);
        // The flags go in as the item's own and come back as the substitute's, while the two ids
        // are outputs; starting them at 0 lets the check below show that a shader id was written.
        uint32_t shaderId = 0, shaderFlags = c.shaderFlags, textureSetId = 0, materialFlags = c.materialFlags;
        GrDebugGetMaterial(draw, &shaderId, &shaderFlags, &textureSetId, &materialFlags);
        EXPECT_TRUE(HasColour(textureSetId, c.colour))
            << c.mode << " " << std::hex << c.shaderFlags << " " << c.materialFlags;
        EXPECT_TRUE(materialFlags & 0x100);
        EXPECT_EQ(c.translucent, (materialFlags & 0x80) != 0);
        EXPECT_NE(0u, shaderId);
        GrDebugRelease(draw);
    }
}

TEST_F(GrDebugTest, BatchesCarryTheSubstitute) {
    const uint32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, m_tex, &op, nullptr, nullptr, nullptr, 0x80, 12);
    GrSubmodel item{};
    item.modelId = 7;
    item.dynasetId = DDI_INVALID_ID;
    item.geosetId = 3;
    item.sortOrder = 12;
    IGrMaterialGetDrawInfo(Mat(material), &item.shaderId, &item.shaderFlags, &item.textureSetId,
        &item.materialFlags, &item.sortOrder);
    // Set after the material has filled in its flags, or the call above would overwrite it.
    // Together with the material's 0x80 it selects the red translucent substitute of mode 5.
    item.shaderFlags |= 1u << 26;
    item.frustumId = 1;
    item.color = 0xFFFFFFFF;
    item.enabled = 1;
    GrDrawDepths depths;
    depths.shader.SetCount(item.shaderId + 1);
    depths.textureSet.SetCount(item.textureSetId + 1);
    GrSubmodel * items[1] = { &item };

    GrDebugDraw * draw = GrDebugCreate(5);
    // Copies are passed, so the item keeps its own flags and the batch writer has to make the
    // substitution itself.
    uint32_t shaderId = 0, shaderFlags = item.shaderFlags, textureSetId = 0, materialFlags = item.materialFlags;
    GrDebugGetMaterial(draw, &shaderId, &shaderFlags, &textureSetId, &materialFlags);
    Flushed(DDI_CMD_PERF_DISPLAY);
    EXPECT_EQ(1u, IGrDrawWriteBatches(m_deviceId, items, 1, depths, draw));
    EXPECT_TRUE(GrDeviceFlush(m_device));
    std::vector<uint32_t> commands;
    for (const ddirec::Record & record : m_driver.Records()) {
        if (record.command < DDI_CMD_DRAW_BATCH || record.command > DDI_CMD_SHADER)
            continue;
        commands.push_back(record.command);
        if (record.command == DDI_CMD_SHADER) {
            EXPECT_EQ(shaderId, record.As<DdiCmdShader>().shaderId);
            EXPECT_EQ(shaderFlags, record.As<DdiCmdShader>().shaderFlags);
        }
        if (record.command == DDI_CMD_TEXTURE_SET) {
            EXPECT_EQ(textureSetId, record.As<DdiCmdTextureSet>().textureSetId);
        }
        if (record.command == DDI_CMD_DRAW_GEOSET) {
            EXPECT_EQ(materialFlags, record.As<DdiCmdDraw>().materialFlags);
            // The geometry stays the item's own; shader, texture set and material flags are the
            // parts replaced.
            EXPECT_EQ(item.geosetId, record.As<DdiCmdDraw>().geometryId);
        }
    }
    EXPECT_EQ((std::vector<uint32_t>{ DDI_CMD_DRAW_BATCH, DDI_CMD_SHADER, DDI_CMD_TEXTURE_SET, DDI_CMD_DRAW_GEOSET }),
        commands);
    EXPECT_TRUE(HasColour(textureSetId, 0xFFFF0000)) << "the fourth entry, red";
    EXPECT_EQ(0x80u, materialFlags & 0x80) << "the translucent one of the pair";
    m_driver.Clear();
    GrDebugRelease(draw);
    GrMaterialDestroy(material);
}

TEST_F(GrDebugTest, EveryItemTakesLightsUnderADebugMode) {
    // An unlit item in a zone of eight lights: none without a debug-draw object, all
    // eight with one.
    HGrLightZone zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
    std::vector<HGrLight> lights;
    for (unsigned light = 0; light < 8; ++light)
        lights.push_back(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, 0xFF000000 | light, 1));
    GrSubmodel item{};
    item.modelId = 7;
    item.dynasetId = DDI_INVALID_ID;
    item.geosetId = 3;
    item.sortOrder = 12;
    item.shaderId = 1;
    item.textureSetId = 1;
    item.frustumId = 1;
    item.color = 0xFFFFFFFF;
    item.enabled = 1;
    item.lightZone = IGrLightZoneFromHandle(zone);
    GrDrawDepths depths;
    depths.shader.SetCount(2);
    depths.textureSet.SetCount(2);
    memset(depths.shader.Ptr(), 0, 2 * sizeof(float));
    memset(depths.textureSet.Ptr(), 0, 2 * sizeof(float));
    GrSubmodel * items[1] = { &item };
    GrDebugDraw * draw = GrDebugCreate(2);
    for (const GrDebugDraw * debug : { (const GrDebugDraw *)nullptr, (const GrDebugDraw *)draw }) {
        // Clears away whatever creating the lights and the debug object, or the previous pass,
        // left in the queues and the recording.
        EXPECT_TRUE(GrDeviceFlush(m_device));
        m_driver.Clear();
        EXPECT_EQ(1u, IGrDrawWriteBatches(m_deviceId, items, 1, depths, debug));
        const std::vector<ddirec::Record> draws = Flushed(DDI_CMD_DRAW_GEOSET);
        ASSERT_EQ(1u, draws.size());
        // The mask has a bit for each light used, so eight lights count as 8 whichever bits they
        // take.
        EXPECT_EQ(debug ? 8 : 0, __builtin_popcount(draws[0].As<DdiCmdDraw>().lightMask));
    }
    GrDebugRelease(draw);
    for (HGrLight light : lights)
        HandleClose((HHandle)light);
    HandleClose((HHandle)zone);
}

} // namespace
