/*
 * Drives frames through render ticks on the drawing fixture and checks when their layer models are
 * built, closed, faded, blinked or dimmed. A test gives a procedure letter its drawing behaviour,
 * creates the frame and calls Render, whose argument is the time in seconds that fades, blinking
 * and the dim advance by. Invalidating a layer or changing state between ticks decides what the
 * next Render does. The effects are read back from the rebuild counters, the models held per
 * layer, and their alpha or enabled state.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "engine/frame/framecontent.h"
#include "support/loglines.h"
#include "drawtest.h"

using namespace frametest;

namespace {

class ContentTest : public DrawTest {
protected:
    // Layers is a bit mask, so 0x11 stands for layers 0 and 4. The drawing behaviour is set before
    // Create, so the procedure already has it while the frame is being created. No tick runs here:
    // the caller has to Render before any model exists.
    FrameId Place (FrameId parent, char proc, uint32_t layers, FramePointF at = { 10, 10 }, FrameSizeF size = { 100, 50 },
                   uint32_t styles = 0) {
        DrawLayers(proc, layers);
        const FrameId id = Create(parent, proc, styles);
        FrameSetRect(id, at, size);
        return id;
    }
    // Gives 0 both for a layer without a model array and for an empty array, so a check for 0 does
    // not tell the two apart.
    static unsigned Count (FrameId id, unsigned layer) {
        const FrameLayer * models = Layer(id, layer);
        return models ? models->Count() : 0;
    }
    // Looks at the first submodel alone, so the model must have at least one.
    static bool Enabled (HGrModel model) { return Model(model)->m_submodel.Ptr()[0].enabled != 0; }
};

TEST_F(ContentTest, BuiltAtTheNextTickOrWhenShownAndNeverWithAnEmptyClient) {
    const FrameId a = Place(0, 'A', 0x11);
    const FrameId hidden = Place(0, 'B', 0x1, { 10, 10 }, { 100, 50 }, FRAME_STYLE_HIDDEN);
    // A width of 0 is enough to make the client empty, though the height is 50.
    const FrameId empty = Place(0, 'C', 0x1, { 10, 10 }, { 0, 50 });
    EXPECT_EQ(0u, Rebuilds('A')) << "nothing is built before the tick";
    Render();
    EXPECT_EQ(1u, Rebuilds('A'));
    EXPECT_EQ(1u, Count(a, 0));
    EXPECT_EQ(1u, Count(a, 4));
    EXPECT_EQ(0u, Rebuilds('B'));
    EXPECT_EQ(FRAME_CONTENT_ALL, FrameFromId(hidden)->content.invalid) << "a hidden frame keeps its mask";
    EXPECT_EQ(0u, Rebuilds('C'));
    EXPECT_EQ(0u, Count(empty, 0));

    Render();
    EXPECT_EQ(1u, Rebuilds('A')) << "a valid frame is not built again";
    // The second mask holds the flags to clear, so this shows the frame. Its mask was kept while
    // it was hidden, so no invalidate call is needed before the next tick builds it.
    FrameStateChange(FrameFromId(hidden), 0, FRAME_STATE_HIDDEN, 0);
    Render();
    EXPECT_EQ(1u, Rebuilds('B'));
    EXPECT_EQ(1u, Count(hidden, 0));

    // Hiding closes nothing at once; the rebuild of an invisible frame closes its models.
    FrameInvalidateLayers(a, 0x10);
    FrameStateChange(FrameFromId(a), FRAME_STATE_HIDDEN, 0, 0);
    Render();
    // Only layer 4 was invalidated by hand, yet layer 0 loses its model too. The rebuild count
    // stays at 1 because the drawing procedure is not asked to draw an invisible frame.
    EXPECT_EQ(0u, Count(a, 0));
    EXPECT_EQ(0u, Count(a, 4));
    EXPECT_EQ(1u, Rebuilds('A'));
}

TEST_F(ContentTest, OnlyTheLayersBeingRebuiltTakeModels) {
    const FrameId a = Place(0, 'A', 0x1);
    Render();
    // Replaced only after the first Render has used up the initial mask, so the next render
    // message carries exactly 0x20, layer 5. The append then names layer 3, whose bit 0x8 is not
    // in that mask.
    Behave('A').react = [this] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_RENDER && ((FrameRenderMsg *)data)->layers == 0x20) {
            HGrModel model = Quad({ 0, 0, 1, 1 });
            FrameContentAppendModels(FrameFromId(hdr.frameId), 3, 1, &model, true);
        }
        return 0;
    };
    FrameInvalidateLayers(a, 0x20);
    // The death test renders in a child process, so the failed assertion does not end the test run
    // itself.
    EXPECT_DEATH(Render(), "s_layerInvalid & 1 << layer");
}

TEST_F(ContentTest, ASelfInvalidatingFrameIsRebuiltOncePerTickWithAWarning) {
    const FrameId a = Place(0, 'A', 0);
    Behave('A').react = [this] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_RENDER) {
            // This reaction replaces the one set by DrawLayers, so it has to keep the count that
            // Rebuilds reads: slot 0 for A, 1 for B and 2 for C.
            ++m_rebuilds[0];
            FrameInvalidateLayers(hdr.frameId, 0x2);
        }
        return 0;
    };
    CLogLines log;
    Render();
    EXPECT_EQ(1u, Rebuilds('A'));
    EXPECT_TRUE(log.Saw(L"1:Frame: Cyclical model invalidation detected (layers:2)"));
    Render();
    EXPECT_EQ(2u, Rebuilds('A')) << "the re-invalidation waits for the next tick";
    // Left alive, A would invalidate itself again in each Render below.
    FrameDestroy(a);

    // Two frames that invalidate each other: each once per tick as well.
    FrameId pair[2] = { Place(0, 'B', 0), Place(0, 'C', 0) };
    for (int index = 0; index < 2; ++index) {
        Behave((char)('B' + index)).react = [this, index, &pair] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
            if (hdr.msgId == FRAME_MSG_RENDER) {
                ++m_rebuilds[1 + index];
                // 1 - index picks the other frame: B invalidates C and C invalidates B. The array
                // is captured by reference, so neither frame may be rendered after the test body
                // ends.
                FrameInvalidateLayers(pair[1 - index], 0x2);
            }
            return 0;
        };
    }
    Render();
    Render();
    EXPECT_EQ(2u, Rebuilds('B'));
    EXPECT_EQ(2u, Rebuilds('C'));
    FrameDestroy(pair[0]);
    FrameDestroy(pair[1]);
}

TEST_F(ContentTest, FadesRampFromTheCurrentOpacityAndEndWithTheirFlags) {
    const FrameId a = Place(0, 'A', 0x1);
    const FrameId overlay = Place(a, 'B', 0x1, { 0, 0 }, { 10, 10 }, FRAME_STYLE_OVERLAY);
    const FrameId custom = Place(a, 'C', 0x1, { 0, 0 }, { 10, 10 });
    float told = -1;
    // A copy of the drawing reaction, which the wrapper below calls. Without that call C would
    // have no model for the alpha check further down.
    auto draw = Behave('C').react;
    Behave('C').react = [&told, draw] (const FrameMsgHdr & hdr, void * data, void * result) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_OPACITY)
            told = *(float *)data;
        return draw(hdr, data, result);
    };
    Render();
    FrameStateChange(FrameFromId(custom), FRAME_STATE_CUSTOM_OPACITY, 0, 0);
    // The handle is fetched once and reused, so the alpha checks also rely on the fades leaving
    // the layer's models in place.
    HGrModel model = (*Layer(a, 0))[0];

    // From 0.5 on a ramp 0 -> 1 of 2 s: half the ramp is already behind.
    FrameSetOpacity(a, 0.5f);
    // 0.5 x 255 = 127.5, which rounds up to 128.
    EXPECT_EQ(128, Alpha(model));
    FrameFade(a, 0, 1, 2, 0);
    Render(1.0f);
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(a));
    EXPECT_EQ(255, Alpha(model));

    FrameFade(a, 1, 0, 1, 0);
    Render(0.5f);
    EXPECT_EQ(128, Alpha(model));
    EXPECT_EQ(255, Alpha((*Layer(overlay, 0))[0])) << "an overlay keeps its own opacity";
    EXPECT_FLOAT_EQ(0.5f, told) << "a custom-opacity frame is told instead";
    EXPECT_EQ(255, Alpha((*Layer(custom, 0))[0]));
    Render(0.5f);
    EXPECT_TRUE(FrameFromId(a)->state.Test(FRAME_STATE_TRANSPARENT)) << "alpha 0 counts as invisible";

    // Seconds 0: the target at the next tick, then the end flags; destroyed a tick later.
    FrameFade(a, 0, 1, 0, FRAME_FADE_FLAG_DESTROY | FRAME_FADE_FLAG_FROM_SOURCE);
    // The last fade already left the opacity at 0, so this shows that a fade of 0 seconds does not
    // jump to its target inside the call.
    EXPECT_FLOAT_EQ(0.0f, FrameGetOpacity(a));
    Render();
    EXPECT_FLOAT_EQ(1.0f, FrameGetOpacity(a));
    EXPECT_TRUE(FrameIsValid(a));
    Render();
    EXPECT_FALSE(FrameIsValid(a));
}

TEST_F(ContentTest, AFadeWithTheFocusFlagMovesTheFocusWhenItEnds) {
    const FrameId a = Place(0, 'A', 0x1);
    const FrameId b = Place(0, 'B', 0x1, { 200, 10 });
    const FrameId hidden = Place(0, 'C', 0x1, { 400, 10 });
    std::string heard;
    for (char name : { 'A', 'B', 'C' }) {
        auto draw = Behave(name).react;
        Behave(name).react = [&heard, name, draw] (const FrameMsgHdr & hdr, void * data, void * result) -> uint32_t {
            // Data is non-null when the frame gains the focus and null when it loses it.
            if (hdr.msgId == FRAME_MSG_FOCUS)
                heard += std::string(1, name) + (data ? "+" : "-");
            return draw(hdr, data, result);
        };
    }
    Render();
    FrameFocusSet(FrameFromId(a));
    EXPECT_EQ("A+", heard);
    heard.clear();

    FrameFade(b, 0, 1, 0.5f, FRAME_FADE_FLAG_FOCUS | FRAME_FADE_FLAG_FROM_SOURCE);
    Render(0.25f);
    EXPECT_TRUE(FrameIsFocused(a)) << "not before the fade ends";
    Render(0.25f);
    EXPECT_TRUE(FrameIsFocused(b));
    EXPECT_FALSE(FrameIsFocused(a));
    // The old holder hears of its loss before the new one hears of its gain.
    EXPECT_EQ("A-B+", heard);
    heard.clear();

    FrameStateChange(FrameFromId(hidden), FRAME_STATE_HIDDEN, 0, 0);
    FrameFade(hidden, 0, 1, 0, FRAME_FADE_FLAG_FOCUS);
    Render();
    EXPECT_TRUE(FrameIsFocused(b)) << "a frame that is not visible takes no focus";
    EXPECT_EQ("", heard);
    FrameStateChange(FrameFromId(b), 0, FRAME_STATE_FOCUSED, 0);
}

TEST_F(ContentTest, TheFocusLayerBlinksAndShowsAtOnceOnAFocusChange) {
    const FrameId a = Place(0, 'A', 1u << FRAME_CONTENT_FOCUS_LAYER);
    Frame * frame = FrameFromId(a);
    FrameStateChange(frame, FRAME_STATE_FOCUSED, 0, 0);
    // A step of 0 builds the layer without using up any of the blink time.
    Render(0);
    HGrModel model = (*Layer(a, FRAME_CONTENT_FOCUS_LAYER))[0];
    EXPECT_TRUE(Enabled(model));
    Render(0.45f);
    EXPECT_TRUE(Enabled(model));
    Render(0.1f);
    EXPECT_FALSE(Enabled(model)) << "off after half a second";
    // The layer was seen off at 0.55 s. This step ends at 1.0 s, 0.45 s later, and the next at 1.1
    // s, 0.55 s later, so the two checks lie on either side of the half second.
    Render(0.45f);
    EXPECT_FALSE(Enabled(model));
    Render(0.1f);
    EXPECT_TRUE(Enabled(model)) << "on again after another half second";
    Render(0.51f);
    EXPECT_FALSE(Enabled(model));
    FrameStateChange(frame, 0, FRAME_STATE_FOCUSED, 0);
    // No Render runs between these state changes, so the effect comes from the change itself and
    // not from a tick.
    EXPECT_FALSE(Enabled(model));
    FrameStateChange(frame, FRAME_STATE_FOCUSED, 0, 0);
    EXPECT_TRUE(Enabled(model)) << "a focus change shows the layer at once";
    FrameStateChange(frame, 0, FRAME_STATE_FOCUSED, 0);
}

TEST_F(ContentTest, TheDimOverlayDarkensOverAQuarterSecondAndItsMaterialComesBack) {
    // The second round repeats the checks on a new frame, so a dim material left altered by the
    // first round would show up as a wrong alpha.
    for (int round = 0; round < 2; ++round) {
        const FrameId a = Place(0, 'A', 0x1, { 10, 10 }, { 100, 50 }, FRAME_STYLE_DIM);
        Render(0);
        TArray<HGrModel> models;
        FrameContentCollectLayer(FrameFromId(a), 0, &models);
        ASSERT_EQ(1u, models.Count()) << "the layer's own models without the dim";
        HGrModel dim = FrameContentGetDimModel(FrameFromId(a));
        ASSERT_TRUE(dim);
        EXPECT_NE(models[0], dim);
        EXPECT_EQ(0, Alpha(dim));
        Render(0.125f);
        // Halfway through the quarter second this is 0.15 x 255 = 38.25, cut to 38; the full dim
        // is 0.2 x 255 = 51, and more time does not darken it further.
        EXPECT_EQ(38, Alpha(dim));      // (0.2 - 0.2 x 0.5 x 0.5) x 255
        Render(0.125f);
        EXPECT_EQ(51, Alpha(dim));
        Render(0.5f);
        EXPECT_EQ(51, Alpha(dim));
        GrDeviceFlush(m_device);
        FrameDestroy(a);
    }
}

TEST_F(ContentTest, ElementCodesRebuildOrReproject) {
    const FrameId a = Place(0, 'A', 0x11);
    Render();
    FrameContentInvalidateElement(FrameFromId(a), FRAME_ELEMENT_FRAME_MOVE, 0);
    FrameContentInvalidateElement(FrameFromId(a), FRAME_ELEMENT_CLIENT_MOVE, 0);
    Render();
    EXPECT_EQ(1u, Rebuilds('A')) << "a move only re-projects";
    FrameMove(a, { 30, 30 });
    Render();
    EXPECT_EQ(1u, Rebuilds('A'));
    // The position stays at 30, 30 and only the width changes, from 100 to 120, so the rebuild is
    // due to the size alone.
    FrameSetRect(a, { 30, 30 }, { 120, 50 });
    Render();
    EXPECT_EQ(2u, Rebuilds('A')) << "a size change rebuilds";
    EXPECT_DEATH(FrameContentInvalidateElement(FrameFromId(a), 5, 1),
                 "No valid case for switch variable 'element'");
}

} // namespace
