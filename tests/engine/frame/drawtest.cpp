/*
 * Sets up a device with one plain white material, draws frames through it and reads back what the
 * recording driver saw. A test picks layers with DrawLayers, whose reaction builds models through
 * Quad when a render asks for them. Render drives the passes, and Rendered and Trace narrow the
 * driver's records to those of one render.
 */
#include "drawtest.h"
#include "base/rtl/handle.h"
#include "engine/gr/img/imgmem.h"

namespace frametest {

void DrawTest::SetUp () {
    m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(m_device);
    LayoutTest::SetUp();
    uint32_t texels[16];
    for (uint32_t & texel : texels)
        texel = 0xFFFFFFFF;
    void * bits[1] = { texels };
    m_texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, GR_TEXTURE_BLIT_SOURCE);
    const uint32_t op = 7;
    m_material = GrMaterialCreate(1, &m_texture, &op, nullptr, nullptr, nullptr, 0x3E0, 10);
    ASSERT_TRUE(m_material);
    ASSERT_TRUE(GrDeviceFlush(m_device));
    // Drops what set-up and its flush recorded, so a test starts from an empty record.
    m_driver.Clear();
}

void DrawTest::TearDown () {
    // Models drawn in the last render leave the device's queue with its flush.
    GrDeviceFlush(m_device);
    // The frames go first, while the material and texture their quads use still exist; the device
    // goes last.
    LayoutTest::TearDown();
    GrMaterialDestroy(m_material);
    GrTextureDestroy(m_texture);
    FrameModelCacheClear();
    GrDeviceDestroy(m_device);
}

void DrawTest::Render (float seconds) {
    FrameLayoutUpdate();
    FrameContentTick(seconds);
    FrameCacheRender(seconds);
    EXPECT_TRUE(GrDeviceFlush(m_device));
}

std::vector<ddirec::Record> DrawTest::Rendered (float seconds) {
    m_driver.Clear();
    Render(seconds);
    std::vector<ddirec::Record> records;
    for (const ddirec::Record & record : m_driver.Records()) {
        if (record.command == DDI_CMD_VIEWPORT || record.command == DDI_CMD_DRAW_BATCH)
            records.push_back(record);
    }
    return records;
}

std::string DrawTest::Trace (float seconds) {
    std::string trace;
    // One viewport followed by two batches gives "vdd".
    for (const ddirec::Record & record : Rendered(seconds))
        trace += record.command == DDI_CMD_VIEWPORT ? 'v' : 'd';
    return trace;
}

HGrModel DrawTest::Quad (const FrameRectF & rect) {
    return FrameModelCreateQuad(rect, { 0, 0 }, { 1, 1 }, m_material);
}

void DrawTest::DrawLayers (char name, uint32_t layers) {
    Behave(name).react = [this, name, layers] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId != FRAME_MSG_RENDER)
            return 0;
        // Counted once per render message, however many layers it asks for.
        ++m_rebuilds[name - 'A'];
        const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
        for (unsigned layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
            // The shift binds before the masks: with layers 5 and a render asking for 4, only
            // layer 2 gets a quad.
            if (!(render.layers & layers & 1u << layer))
                continue;
            HGrModel model = Quad(render.client);
            FrameContentAppendModels(FrameFromId(hdr.frameId), layer, 1, &model, true);
        }
        return 0;
    };
}

const FrameLayer * DrawTest::Layer (FrameId id, unsigned layer) {
    const FrameContentPart & content = FrameFromId(id)->content;
    return layer < content.layers.Count() ? content.layers.Ptr() + layer : nullptr;
}

} // namespace frametest
