/*
 * Checks how the frame cache orders the tree of frames and replays the viewports and draws it
 * keeps for them. The tests place frames whose handlers add content to chosen layers, then look
 * either at the cache's order and depths or at the commands that the recording driver received.
 * Trace shortens those commands to a string, v for a viewport and d for a draw, which ends with
 * the final reset's v.
 */
#include <gtest/gtest.h>
#include <vector>
#include "engine/frame/framecontent.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "support/loglines.h"
#include "drawtest.h"

using namespace frametest;

namespace {

// Order, Depth and InOrder ask the cache itself, while Draws and DrawnModels each render once more
// and read what reached the driver.
class CacheTest : public DrawTest {
protected:
    // The handler is set up before the frame is created, so it is in place from the frame's first
    // message. The mask has one bit for each layer: 0x11 gives content in layers 0 and 4. A parent
    // of 0 puts the frame directly below the root.
    FrameId Place (FrameId parent, char proc, uint32_t layers, FramePointF at = { 10, 10 },
                   FrameSizeF size = { 100, 50 }, uint32_t styles = 0) {
        DrawLayers(proc, layers);
        const FrameId id = Create(parent, proc, styles);
        FrameSetRect(id, at, size);
        return id;
    }
    static std::vector<FrameId> Order () {
        unsigned count = 0;
        Frame * const * frames = FrameCacheGetOrder(&count);
        std::vector<FrameId> ids;
        for (unsigned index = 0; index < count; ++index)
            ids.push_back(FrameGetId(frames[index]));
        return ids;
    }
    static uint32_t Depth (FrameId id) { return FrameCacheGetDepth(FrameFromId(id)); }
    static bool InOrder (FrameId id) {
        for (FrameId entry : Order()) {
            if (entry == id)
                return true;
        }
        return false;
    }
    // The models of every draw batch, as their model ids.
    std::vector<std::vector<uint32_t>> Draws (float seconds = 0.01f);
    // The ids of the models each draw batch holds, in the order the driver saw them.
    std::vector<std::vector<uint32_t>> DrawnModels (float seconds = 0.01f);
};

// A batch command opens a group and the dynaset and geoset commands after it fill that group. Such
// a command ahead of the first batch is skipped, since there is no last group to add it to. The
// driver is cleared first so that earlier renders do not count.
std::vector<std::vector<uint32_t>> CacheTest::DrawnModels (float seconds) {
    m_driver.Clear();
    Render(seconds);
    std::vector<std::vector<uint32_t>> draws;
    for (const ddirec::Record & record : m_driver.Records()) {
        if (record.command == DDI_CMD_DRAW_BATCH)
            draws.emplace_back();
        else if ((record.command == DDI_CMD_DRAW_DYNASET || record.command == DDI_CMD_DRAW_GEOSET) && !draws.empty())
            draws.back().push_back(record.Word(2));
    }
    return draws;
}

// Each batch gives one entry, so the size of the result is the number of draws.
std::vector<std::vector<uint32_t>> CacheTest::Draws (float seconds) {
    std::vector<std::vector<uint32_t>> draws;
    for (const ddirec::Record & record : Rendered(seconds)) {
        if (record.command == DDI_CMD_DRAW_BATCH)
            draws.push_back({ record.Word(2) });
    }
    return draws;
}

TEST_F(CacheTest, DepthsByLayerAndTheOrderOfPopupsAndInvisibleSubtrees) {
    const FrameId a = Place(0, 'A', 0x1);
    const FrameId a1 = Place(a, 'B', 0x1, { 0, 0 }, { 10, 10 });
    const FrameId a2 = Place(a1, 'C', 0x1, { 0, 0 }, { 5, 5 });
    const FrameId b = Place(0, 'D', 0x1);
    const FrameId high = Place(0, 'E', 0x1);
    FrameSetLayer(high, 1);
    Render();
    EXPECT_EQ(0u, Depth(m_root));
    EXPECT_EQ(1u, Depth(a));
    EXPECT_EQ(1u, Depth(b)) << "siblings of one layer share depths";
    EXPECT_EQ(2u, Depth(a1));
    EXPECT_EQ(3u, Depth(a2));
    // The subtree of a takes depths 1 to 3 in layer 0, so layer 1 starts at 4.
    EXPECT_EQ(4u, Depth(high)) << "a higher layer draws above the lower ones' descendants";

    // The second argument sets state bits and the third clears them: this hides a, which takes its
    // whole subtree out of the order, and the same call with the two swapped shows it again.
    FrameStateChange(FrameFromId(a), FRAME_STATE_HIDDEN, 0, 0);
    EXPECT_FALSE(InOrder(a));
    EXPECT_FALSE(InOrder(a1));
    EXPECT_FALSE(InOrder(a2));
    EXPECT_TRUE(InOrder(b));
    FrameStateChange(FrameFromId(a), 0, FRAME_STATE_HIDDEN, 0);

    const FrameId p = Place(0, 'F', 0x1, { 10, 10 }, { 100, 50 }, FRAME_STYLE_POPUP);
    const FrameId q = Place(0, 'G', 0x1, { 10, 10 }, { 100, 50 }, FRAME_STYLE_POPUP);
    EXPECT_EQ(q, Order().back());
    // Popups come after the deepest ordinary frame, at 4, so p gets 5 and q gets 6. Activating p
    // makes them change places, which leaves q at 5.
    EXPECT_EQ(Depth(p) + 1, Depth(q));
    FrameActivate(p);
    EXPECT_EQ(p, Order().back()) << "the activated popup is drawn last";
    EXPECT_EQ(5u, Depth(q));
}

TEST_F(CacheTest, HiddenMarkedFramesLeaveTheirChildrenDrawn) {
    const FrameId a = Place(0, 'A', 0x1);
    const FrameId child = Place(a, 'B', 0x1, { 0, 0 }, { 10, 10 });
    // Clears the mark on the child alone, so a is still marked and is the only one of the two to
    // go when marked frames are not shown. Unlike FRAME_STATE_HIDDEN, the mark does not take the
    // children along.
    FrameStateChange(FrameFromId(child), 0, FRAME_STATE_HIDDEN_MARKED, 0);
    Render();
    EXPECT_FALSE(FrameShowMarked(false));
    EXPECT_FALSE(FrameMarkedShown());
    EXPECT_FALSE(InOrder(a));
    EXPECT_TRUE(InOrder(child));
    EXPECT_EQ(1u, Draws().size());
    // The result is the new setting, not the previous one: the call before this one turned marked
    // frames off, and this one returns true.
    EXPECT_TRUE(FrameShowMarked(true));
    EXPECT_TRUE(InOrder(a));
    // Parent and child lie at different depths, so they need a draw each, where siblings could
    // share one.
    EXPECT_EQ(2u, Draws().size());
}

TEST_F(CacheTest, SameLayerSiblingsShareADrawUnderOneViewport) {
    const FrameId a = Place(0, 'A', 0x1);
    const FrameId b = Place(0, 'B', 0x1, { 200, 10 });
    // The screen as the parent clip, both backgrounds in one draw, the final reset.
    const std::vector<ddirec::Record> records = Rendered();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ((uint32_t)DDI_CMD_DRAW_BATCH, records[1].command);
    EXPECT_EQ(1u, Model((*Layer(a, 0))[0])->m_cachedCount);
    EXPECT_EQ(1u, Model((*Layer(b, 0))[0])->m_cachedCount);
    EXPECT_EQ(1u, Draws().size());
}

TEST_F(CacheTest, ADimDrawsAloneBetweenWhatLiesBehindAndTheDimmingFrame) {
    // Opaque content in layer 0 and translucent content in layer 1 of both frames: a draw
    // that shared the dim with either would order them around it by their sort orders.
    for (char name : { 'A', 'B' }) {
        Behave(name).react = [] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
            if (hdr.msgId != FRAME_MSG_RENDER)
                return 0;
            const FrameRenderMsg & render = *(const FrameRenderMsg *)data;
            for (unsigned layer = 0; layer < 2; ++layer) {
                // The shift binds tighter than the &, so this tests bit 0 for the opaque red of
                // layer 0 and bit 1 for the half transparent white of layer 1. Only the layers
                // that the message asks for get content.
                if (render.layers & 1u << layer)
                    FrameContentAddColor({ hdr.frameId, render.client, 0, layer ? 0x80FFFFFFu : 0xFFFF0000u, layer,
                                           nullptr });
            }
            return 0;
        };
    }
    const FrameId behind = Create(0, 'A', 0);
    FrameSetRect(behind, { 10, 10 }, { 300, 200 });
    const FrameId modal = Create(0, 'B', FRAME_STYLE_DIM);
    FrameSetRect(modal, { 50, 50 }, { 100, 50 });
    FrameSetLayer(modal, 1);
    // The first render builds the content, so the model ids can be read below. Nothing is
    // invalidated after it, and DrawnModels renders the same models again.
    Render(0.25f);
    auto Id = [] (FrameId id, unsigned layer) { return Model((*Layer(id, layer))[0])->GetId(); };
    const uint32_t dim = Model(FrameContentGetDimModel(FrameFromId(modal)))->GetId();
    // One inner list for each draw, in driver order: both layers of the frame behind, the dim
    // alone, then both layers of the dimming frame.
    const std::vector<std::vector<uint32_t>> expected = {
        { Id(behind, 0) }, { Id(behind, 1) }, { dim }, { Id(modal, 0) }, { Id(modal, 1) } };
    EXPECT_EQ(expected, DrawnModels());
    EXPECT_EQ(1u, Model(FrameContentGetDimModel(FrameFromId(modal)))->m_cachedCount);
}

TEST_F(CacheTest, ALayersModelsDrawInTheOrderTheyWereAdded) {
    // Two opaque quads in one layer, the lower one first, with the materials made the
    // other way round: sorted by their ids, the upper one would go first.
    HGrMaterial upper = GrBuildSolidMaterial(0xFF00FF00);
    // Made second but added first by the handler below, so the order of creation and the order of
    // adding disagree.
    HGrMaterial lower = GrBuildSolidMaterial(0xFFFF0000);
    Behave('A').react = [lower, upper] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId != FRAME_MSG_RENDER || !(((const FrameRenderMsg *)data)->layers & 1))
            return 0;
        const FrameRectF & client = ((const FrameRenderMsg *)data)->client;
        for (HGrMaterial material : { lower, upper })
            FrameContentAddMaterial(hdr.frameId, client, material, { 0, 0 }, { 1, 1 }, 0, nullptr);
        return 0;
    };
    const FrameId a = Create(0, 'A', 0);
    FrameSetRect(a, { 10, 10 }, { 300, 200 });
    Render();
    ASSERT_EQ(2u, Layer(a, 0)->Count());
    auto Id = [a] (unsigned index) { return Model((*Layer(a, 0))[index])->GetId(); };
    // A single draw holds both models, so their order inside it is what counts here.
    const std::vector<std::vector<uint32_t>> expected = { { Id(0), Id(1) } };
    EXPECT_EQ(expected, DrawnModels());
    // The frame goes before the materials that its content was built with.
    FrameDestroy(a);
    GrMaterialDestroy(upper);
    GrMaterialDestroy(lower);
}

TEST_F(CacheTest, AStaticTreeIsOnlyReplayed) {
    // Frames that clip their children have a clip of their own.
    const FrameId a = Place(0, 'A', 0x11, { 10, 10 }, { 100, 50 }, FRAME_STYLE_CLIP_CHILDREN);
    const FrameId b = Place(0, 'B', 0x11, { 200, 10 }, { 100, 50 }, FRAME_STYLE_CLIP_CHILDREN);
    // The screen for A's background, A's clip for its layer 4, the screen for B's
    // background, B's clip for its layer 4, the final reset.
    EXPECT_EQ("vdvdvdvdv", Trace());
    EXPECT_EQ(1u, Rebuilds('A'));
    const HGrModel background = (*Layer(a, 0))[0];
    EXPECT_EQ(1u, Model(background)->m_cachedCount);

    // Two renders with no change between them must give the driver the same bytes, record by
    // record, without asking the handlers for content again.
    const std::vector<ddirec::Record> first = Rendered();
    const std::vector<ddirec::Record> second = Rendered();
    ASSERT_EQ(first.size(), second.size());
    for (size_t index = 0; index < first.size(); ++index)
        EXPECT_EQ(first[index].bytes, second[index].bytes) << "record " << index;
    EXPECT_EQ(1u, Rebuilds('A'));
    EXPECT_EQ(1u, Rebuilds('B'));
    EXPECT_EQ(1u, Model(background)->m_cachedCount) << "a replay counts nothing again";
    // Viewports and draws travel in one queue: the render's single flush hands the
    // whole replay to the driver in one buffer.
    unsigned replayBuffers = 0;
    for (const ddirec::Buffer & buffer : m_driver.buffers) {
        for (const ddirec::Record & record : ddirec::CRecorder::Split(buffer)) {
            // The break counts a buffer once, however many viewports and draws it holds.
            if (record.command == DDI_CMD_VIEWPORT || record.command == DDI_CMD_DRAW_BATCH) {
                ++replayBuffers;
                break;
            }
        }
    }
    EXPECT_EQ(1u, replayBuffers);

    // A rebuild closes cached models: the cache lets go of them first.
    FrameInvalidateContent(a);
    FrameInvalidateContent(b);
    EXPECT_EQ("vdvdvdvdv", Trace());
    EXPECT_EQ(2u, Rebuilds('A'));

    const std::vector<ddirec::Record> viewports = Rendered();
    // By the trace above, record 0 is the screen's viewport, record 1 the draw of A's background
    // and record 2 A's own clip.
    const ddirec::Record & own = viewports[2];
    ASSERT_EQ((uint32_t)DDI_CMD_VIEWPORT, own.command);
    const DdiCmdViewport viewport = own.As<DdiCmdViewport>();
    // Viewport edges are fractions of a screen of 1000 by 800. A starts at (10, 10) and measures
    // 100 by 50, so its far edges are 110 / 1000 = 0.11 and 60 / 800 = 0.075.
    EXPECT_FLOAT_EQ(10 / 1000.0f, viewport.x0);
    EXPECT_FLOAT_EQ(10 / 800.0f, viewport.y0);
    EXPECT_FLOAT_EQ(110 / 1000.0f, viewport.x1);
    EXPECT_FLOAT_EQ(60 / 800.0f, viewport.y1);
}

TEST_F(CacheTest, OffScreenFramesRecordNothingAndAnInvertedViewportIsLogged) {
    // The screen is 1000 wide, so a frame that starts at 2000 lies wholly outside it.
    Place(0, 'A', 0x11, { 2000, 10 });
    EXPECT_EQ("vv", Trace()) << "only the root's viewport and the final reset";

    const FrameId b = Place(0, 'B', 0x10, { 10, 10 }, { 100, 50 }, FRAME_STYLE_CLIP_CHILDREN);
    // B has content in layer 4 only, so nothing is drawn under the first viewport; its one draw
    // follows its own clip.
    EXPECT_EQ("vvdv", Trace());
    // The frame's own clip moves off the screen without a change the cache sees.
    FrameFromId(b)->rect.clip = { 1200, 10, 1300, 60 };
    // Has to exist before the render whose log line it is to catch.
    CLogLines log;
    EXPECT_EQ("vdv", Trace()) << "the previous viewport stays in force";
    // The left edge is 1200 / 1000 = 1.2, while the right one, 1300 / 1000, is limited to 1.0.
    // Left is then beyond right, and the viewport is dropped, though the draw that follows it is
    // not.
    EXPECT_TRUE(log.Saw(L"1:FrCache: ignored invalid client viewport rect (1.200000,0.012500,1.000000,0.075000)"));
}

TEST_F(CacheTest, CustomDrawFramesHearOfTheirOwnViewport) {
    const FrameId a = Place(0, 'A', 0, { 100, 80 }, { 500, 400 }, FRAME_STYLE_CLIP_CHILDREN);
    std::vector<float> told;
    Behave('A').react = [&told] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_CUSTOM_DRAW) {
            const float * values = (const float *)data;
            told.assign(values, values + 5);
        }
        return 0;
    };
    Render(0.25f);
    // The render's time step comes first, then the frame's edges as fractions of the screen: 100 /
    // 1000, 80 / 800, 600 / 1000 and 480 / 800.
    EXPECT_EQ((std::vector<float>{ 0.25f, 0.1f, 0.1f, 0.6f, 0.6f }), told);
    // Emptied so that values left from the first render cannot pass for a second message.
    told.clear();
    FrameStateChange(FrameFromId(a), FRAME_STATE_NO_CUSTOM_DRAW, 0, 0);
    Render(0.25f);
    EXPECT_TRUE(told.empty());
}

TEST_F(CacheTest, ACustomDrawThatDestroysAFrameEndsTheReplay) {
    const FrameId a = Place(0, 'A', 0x1, { 10, 10 }, { 100, 50 }, FRAME_STYLE_CLIP_CHILDREN);
    const FrameId b = Place(0, 'B', 0x11, { 200, 10 }, { 100, 50 }, FRAME_STYLE_CLIP_CHILDREN);
    Render();
    // A copy of the handler that Place installed. The new one calls it at its end, so A still adds
    // its content and only the destruction of b is new.
    auto draw = Behave('A').react;
    Behave('A').react = [b, draw] (const FrameMsgHdr & hdr, void * data, void * result) -> uint32_t {
        // The message comes again with later renders, so the check keeps b from being destroyed
        // twice.
        if (hdr.msgId == FRAME_MSG_CUSTOM_DRAW && FrameIsValid(b))
            FrameDestroy(b);
        return draw(hdr, data, result);
    };
    // B's models close inside the replay: nothing of its list is drawn after that.
    Render();
    EXPECT_FALSE(FrameIsValid(b));
    // The screen, A's background, A's own clip with no draw in it, and the final reset.
    EXPECT_EQ("vdvv", Trace()) << "the next render rebuilds without B";
    FrameDestroy(a);
}

} // namespace
