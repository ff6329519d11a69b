/*
 * Checks the calls a frame procedure uses to add content, and the switches for frame state and
 * font set. A test gives a procedure letter a reaction, creates a frame with it and calls
 * Render(), which sends FRAME_MSG_RENDER into the reaction, where the content is requested. The
 * resulting models are then read back through the driver's callbacks, as a texel colour and a
 * vertex extent, or counted per layer. Reactions write to locals of the test by reference, so
 * those are meaningful after Render() and not before.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameservice.h"
#include "engine/gr/grmatlocal.h"
#include "engine/gr/grtexlocal.h"
#include "engine/text/text.h"
#include "drawtest.h"

using namespace frametest;

namespace {

// Both helpers look at submodel 0 alone, which is enough for the plain rectangles measured here.
// They need a model that has been built, so tests assert the handle first.
class ServiceTest : public DrawTest {
protected:
    // The first texel of the model's texture and the x, y of its first and last vertex.
    uint32_t Texel (HGrModel model) {
        CIGrTexture * texture = Model(model)->m_submodel.Ptr()[0].material->m_textureSet->m_textures[0];
        // Cleared first, so a copy that wrote nothing reads as 0, a value that none of the
        // expected colours has.
        uint32_t pixels[16] = {};
        m_driver.Callbacks().DdiTextureBlt(texture->m_data->GetId(), pixels, GR_FORMAT_ARGB8888, 16, 0);
        return pixels[0];
    }
    FrameRectF Extent (HGrModel model) {
        const uint32_t geoset = Model(model)->m_submodel.Ptr()[0].geosetId;
        uint32_t count = 0, format = 0;
        const void * data = nullptr;
        m_driver.Callbacks().DdiGeosetGetVertices(geoset, &count, &data, &format);
        // Starts inside out, so the first vertex sets all four edges. With no vertices it stays
        // inside out and cannot match an expected rectangle.
        FrameRectF extent = { 1e9f, 1e9f, -1e9f, -1e9f };
        const float * v = (const float *)data;
        // The step of five floats, with x and y in front, is fixed here and not taken from format,
        // so Extent holds just for models with that vertex layout. It takes the least and greatest
        // over all vertices, so their order does not matter.
        for (uint32_t i = 0; i < count; ++i, v += 5) {
            extent.x0 = std::min(extent.x0, v[0]);
            extent.y0 = std::min(extent.y0, v[1]);
            extent.x1 = std::max(extent.x1, v[0]);
            extent.y1 = std::max(extent.y1, v[1]);
        }
        return extent;
    }
};

TEST_F(ServiceTest, TheBaseProcedureDrawsTheLayersDefaultColourOverTheSnappedRequest) {
    HGrModel out = nullptr;
    Behave('A').react = [&] (const FrameMsgHdr & hdr, void * data, void * result) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_RENDER)
            FrameRequestContent(hdr.frameId, 3, 0, { 0.4f, 1.2f, 20.1f, 9 }, 8, &out);
        // The test class draws nothing: the request ends in the base procedure.
        return hdr.msgId == FRAME_MSG_CONTENT ? FrameDefProc(hdr, data, result) : 0;
    };
    const FrameId id = FrameCreate(0, 0, 0, FrameDefaultProc, nullptr, nullptr);
    // The class is added over FrameDefaultProc, which gives FrameDefProc in the reaction a base
    // procedure to pass the content request to.
    FrameAddClass(id, Proc('A'), 0);
    FrameSetRect(id, { 10, 10 }, { 100, 50 });
    Render();
    ASSERT_TRUE(out);
    ASSERT_EQ(1u, Layer(id, 8)->Count());
    EXPECT_EQ(Model(out), Model((*Layer(id, 8))[0])) << "out holds a handle of its own";
    // Edges are rounded up to whole units: 0.4 becomes 1, 1.2 becomes 2, 20.1 becomes 21, and 9
    // stays.
    ExpectRect({ 1, 2, 21, 9 }, Extent(out));
    EXPECT_EQ(0x20000000u, Texel(out));
    // The reaction asks for layer 8 alone, so this model answers another request made during the
    // same render. Its colour shows that the default depends on the layer.
    ASSERT_EQ(1u, Layer(id, 0)->Count()) << "the background request of layer 0";
    EXPECT_EQ(0xFF000000u, Texel((*Layer(id, 0))[0]));
    HandleClose((HHandle)out);
}

TEST_F(ServiceTest, ContentAddersSnapAndArtEmptyRectanglesAddNothing) {
    // art starts as a non-null dummy, so the check below can tell an out pointer that was cleared
    // from one that was left alone.
    HGrModel color = nullptr, art = (HGrModel)1, outline = nullptr;
    Behave('A').react = [&] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
        if (hdr.msgId != FRAME_MSG_RENDER)
            return 0;
        FrameContentAddColor({ hdr.frameId, { 0.2f, 0.5f, 10.5f, 5 }, 0, 0xFF00FF00, 2, &color });
        // Both x edges are 5, so the rectangle has no width.
        FrameContentAddArt(hdr.frameId, { 5, 5, 5, 20 }, L"art\\none.tga", { 128, 64 }, { 0, 0, 8, 8 }, 0, 0, 3, &art);
        FrameContentAddArtScaled(hdr.frameId, { 0, 0, 30, 30 }, L"art\\none.tga", { 64, 64 }, 0, 0, 3, nullptr);
        // With both pairs of corners swapped the rectangle is reversed but not empty, so it still
        // adds a mirrored model. The next one has equal x edges and adds nothing, which leaves two
        // models in layer 3.
        FrameContentAddArtScaled(hdr.frameId, { 30, 30, 0, 0 }, L"art\\none.tga", { 64, 64 }, 0, 0, 3, nullptr);
        FrameContentAddArtScaled(hdr.frameId, { 30, 0, 30, 30 }, L"art\\none.tga", { 64, 64 }, 0, 0, 3, nullptr);
        FrameContentAddRect(hdr.frameId, { 0, 0, 30, 30 }, 0xFFFFFFFF, 0xFFFFFFFF, 4, &outline);
        return 0;
    };
    const FrameId id = Create(0, 'A');
    FrameSetRect(id, { 10, 10 }, { 100, 50 });
    Render();
    ASSERT_TRUE(color);
    ExpectRect({ 1, 1, 11, 5 }, Extent(color));
    EXPECT_EQ(0xFF00FF00u, Texel(color));
    EXPECT_EQ(nullptr, art) << "an empty rectangle clears out";
    EXPECT_EQ(2u, Layer(id, 3)->Count()) << "the nine-slice and its mirror image, not the flat one";
    EXPECT_EQ(1u, Layer(id, 4)->Count());
    // The out handles are the test's own, apart from those the layers hold. art came back null and
    // has nothing to close.
    HandleClose((HHandle)color);
    HandleClose((HHandle)outline);
}

TEST_F(ServiceTest, ArtSizesMustBePowersOfTwoNoHigherThanWide) {
    Behave('A').react = [&] (const FrameMsgHdr & hdr, void *, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_RENDER)
            FrameContentAddArt(hdr.frameId, { 0, 0, 8, 8 }, L"art\\none.tga", { 64, 128 }, { 0, 0, 8, 8 }, 0, 0, 3,
                nullptr);
        return 0;
    };
    const FrameId id = Create(0, 'A');
    FrameSetRect(id, { 10, 10 }, { 100, 50 });
    // 64 and 128 are both powers of two, so the one rule broken is that the height may not exceed
    // the width. The call under test runs inside Render(), so Render() is the statement that has
    // to die.
    EXPECT_DEATH(Render(), "artDims.x >= artDims.y");
}

TEST_F(ServiceTest, StateSwitchesSendOnlyOnAChange) {
    const FrameId id = Create(0, 'A');
    g_trace.Clear();
    // The return value is the state before the call, so hiding twice gives true and then false.
    // Any non-zero value counts as on: 5 on an enabled frame is no change and sends nothing.
    EXPECT_TRUE(FrameEnable(id, 5));
    EXPECT_TRUE(FrameShow(id, 0));
    EXPECT_FALSE(FrameShow(id, 0));
    EXPECT_TRUE(FrameEnable(id, false));
    EXPECT_FALSE(FrameEnable(id, true));
    // Three of the five calls change something: the first hide, then disable and enable. The
    // repeated hide and the first enable leave no entry.
    EXPECT_EQ("A50:0 A12:0 A12:1", g_trace.WithValues({ FRAME_MSG_ENABLED, FRAME_MSG_SHOWN }));

    FrameSetHiddenMark(id, false);
    EXPECT_FALSE(FrameFromId(id)->state.Test(FRAME_STATE_HIDDEN_MARKED));
    FrameSetCustomOpacity(id, true);
    FrameSuppressCustomDraw(id, true);
    // Test returns those bits of the mask that are set, so comparing with the whole mask requires
    // both, where a plain truth test would pass with one.
    EXPECT_TRUE(FrameFromId(id)->state.Test(FRAME_STATE_CUSTOM_OPACITY | FRAME_STATE_NO_CUSTOM_DRAW)
                == (FRAME_STATE_CUSTOM_OPACITY | FRAME_STATE_NO_CUSTOM_DRAW));
}

TEST_F(ServiceTest, FontSetChangesReLayOutUnlessKeptAndAlwaysBroadcast) {
    // Neither field can be 99 by a broadcast expected here, so a message that did not arrive would
    // show.
    FrameMsgFontSet seen = { 99, 99 };
    unsigned broadcasts = 0;
    Behave('A').react = [&] (const FrameMsgHdr & hdr, void * data, void *) -> uint32_t {
        if (hdr.msgId == FRAME_MSG_FONT_SET) {
            seen = *(const FrameMsgFontSet *)data;
            ++broadcasts;
        }
        return 0;
    };
    const FrameId id = Create(0, 'A');
    FrameSubscribeMsg(id, FRAME_MSG_FONT_SET);
    FrameSetRect(id, { 10, 10 }, { 100, 50 });
    // The frame has to be laid out once, or the check that KEEP preserves FRAME_STATE_LAID_OUT
    // would have nothing to preserve.
    Render();
    FrameSetFontSet(6, FRAME_FONT_SET_KEEP | FRAME_FONT_SET_FLAG);
    EXPECT_EQ(1u, broadcasts);
    EXPECT_EQ(6u, seen.fontSet);
    EXPECT_EQ(1u, seen.flag);
    EXPECT_TRUE(FrameFromId(id)->state.Test(FRAME_STATE_LAID_OUT)) << "kept: no new layout";
    FrameSetFontSet(0, 0);
    EXPECT_EQ(2u, broadcasts);
    EXPECT_EQ(0u, seen.flag);
    EXPECT_FALSE(FrameFromId(id)->state.Test(FRAME_STATE_LAID_OUT)) << "every frame is laid out again";
}

TEST_F(ServiceTest, AFontSetChangeDecodesTheTitlesAgain) {
    // A text context whose strings end before id 1: every decode answers at once, and
    // each answer that reaches a title rebuilds the frame's content.
    PropContext * previous = PropContextGet();
    PropContext * text = PropContextCreate(0);
    PropContextSet(text);
    // With a count of 1 the title's id 2 lies past the end, so its decode needs no string file.
    TextSetStringCount(1, nullptr);
    const FrameId id = Create(0, 'A');
    FrameSetRect(id, { 10, 10 }, { 100, 50 });
    FrameSetTitle(id, TextFromId(2));
    Render();
    // The render has to leave nothing invalid, so that what is found afterwards was caused by the
    // font set change.
    ASSERT_EQ(0u, FrameFromId(id)->content.invalid);
    // KEEP rules out a new layout as the cause, which leaves the title's new decode to invalidate
    // the content.
    FrameSetFontSet(0, FRAME_FONT_SET_KEEP);
    EXPECT_EQ(FRAME_CONTENT_ALL, FrameFromId(id)->content.invalid);
    // The frame goes while its text context is still current, and the previous context is restored
    // before the test's own is destroyed, so the current context is not left pointing at a dead
    // one.
    FrameDestroy(id);
    PropContextSet(previous);
    PropContextDestroy(text);
}

} // namespace
