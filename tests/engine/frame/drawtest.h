// Frames drawing on a device over the recording driver: a render runs the layout
// pass, the content tick and the render cache, then flushes the device so that the
// driver sees the viewports (command 20) and draw batches (command 21).
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "engine/frame/framecontent.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmodellocal.h"
#include "engine/gr/grtex.h"
#include "support/ddirecorder.h"
#include "frametest.h"

namespace frametest {

class DrawTest : public LayoutTest {
protected:
    void SetUp () override;
    void TearDown () override;

    // One render of `seconds`; the driver's records of it.
    void Render (float seconds = 0.01f);
    std::vector<ddirec::Record> Rendered (float seconds = 0.01f);
    // Viewports ('v') and draw batches ('d') in the order the driver saw them.
    std::string Trace (float seconds = 0.01f);

    // A quad of the test material over rect.
    HGrModel Quad (const FrameRectF & rect);
    // Makes procedure `name` add one quad of its client size to each layer of `layers`
    // that is being rebuilt; the rebuilds are counted.
    void DrawLayers (char name, uint32_t layers);
    unsigned Rebuilds (char name) const { return m_rebuilds[name - 'A']; }

    static CIGrModel * Model (HGrModel model) { return IGrModelFromHandle(model); }
    static const FrameLayer * Layer (FrameId id, unsigned layer);
    static uint8_t Alpha (HGrModel model) { return (uint8_t)(Model(model)->m_submodel.Ptr()[0].color >> 24); }

    ddirec::CRecorder m_driver;
    HGrDevice         m_device = nullptr;
    HGrTexture        m_texture = nullptr;
    HGrMaterial       m_material = nullptr;
    unsigned          m_rebuilds[26] = {};
};

} // namespace frametest
