// The art helpers' geometry and choices: the loading bar's vertices at several widths, the
// corner shape's vertex table, the highlight that draws nothing and the buttons' images;
// the class-wide image lists' lives.
#include <gtest/gtest.h>
#include "uitest.h"
#include "engine/frame/frameservice.h"
#include "vd/ui/uiart.h"

using namespace uitest;

namespace {

TEST(UiArt, TheBarsCapsAndTextureColumns) {
    struct Case {
        float w;
        float c;    // cap width
        float e;    // texture column of the middle
    } cases[] = {
        { 800, 384, 0.75f },        // a middle of 32
        { 768, 384, 0.75f },        // no middle
        { 600, 300, 0.78125f },
        { 100, 50, 50.0f / 384 },
    };
    for (const Case & c : cases) {
        UiArtBarVertex v[UI_ART_BAR_VERTICES];
        UiArtBuildBar({ c.w, 700 }, 572, v);
        const float xs[4] = { 0, c.c, c.w - c.c, c.w };
        const float us[4] = { 1.0f / 1024, c.e, c.e, 0 };
        for (unsigned column = 0; column < 4; ++column) {
            for (unsigned row = 0; row < 2; ++row) {
                const UiArtBarVertex & vertex = v[column * 2 + row];
                EXPECT_FLOAT_EQ(xs[column], vertex.x) << c.w << " column " << column;
                EXPECT_FLOAT_EQ(us[column], vertex.u) << c.w << " column " << column;
                EXPECT_FLOAT_EQ(row ? 700.0f : 572.0f, vertex.y);
                EXPECT_FLOAT_EQ(row ? 255.0f / 256 : 1.0f / 256, vertex.v);
                EXPECT_EQ(0.0f, vertex.z);
            }
        }
    }
}

TEST(UiArt, TheCornerShape) {
    const FramePointF points[2] = { { 1, 2 }, { 3, 4 } };
    const FramePointF offsets[2] = { { 10, 20 }, { 30, 40 } };
    ASSERT_EQ(14u, UiArtCornerVertexCount(2));
    FramePointF v[14];
    UiArtBuildCornerVertices({ 100, 50 }, 2, points, offsets, v);
    const FramePointF expected[14] = {
        { 50, 25 },                                 // the fan's centre
        { 0, 0 }, { 1, 2 }, { 3, 4 },               // near corner: points as given
        { 100, 0 }, { 11, 2 }, { 33, 4 },           // far in x
        { 100, 50 }, { 11, 22 }, { 33, 44 },        // far in both
        { 0, 50 }, { 1, 22 }, { 3, 44 },            // far in y
        { 0, 0 },                                   // closes the fan
    };
    for (unsigned i = 0; i < 14; ++i) {
        EXPECT_EQ(expected[i].x, v[i].x) << "vertex " << i;
        EXPECT_EQ(expected[i].y, v[i].y) << "vertex " << i;
    }
    // 32 n + 48 bytes of points in the plane.
    EXPECT_EQ(32u * 2 + 48, UiArtCornerVertexCount(2) * sizeof(FramePointF));
}

TEST(UiArt, ButtonImages) {
    struct Case {
        uint32_t styles;
        bool     pushed;
        uint32_t image;
    } windowButtons[] = {
        { 0, false, 0 }, { 0, true, 1 },                                                  // BtnExit
        { UI_WINDOW_BUTTON_STYLE_RESTORE, false, 2 }, { UI_WINDOW_BUTTON_STYLE_RESTORE, true, 3 },
        { UI_WINDOW_BUTTON_STYLE_MIN, false, 4 }, { UI_WINDOW_BUTTON_STYLE_MIN, true, 5 },
    };
    for (const Case & c : windowButtons)
        EXPECT_EQ(c.image, UiWindowButtonImage(c.styles, c.pushed)) << std::hex << c.styles << " " << c.pushed;

    // Small button {enabled, over, checked, pushed}: disabled wins, any of the others lights it.
    EXPECT_EQ(2u, UiSmallButtonImage(false, true, true, true));
    EXPECT_EQ(0u, UiSmallButtonImage(true, false, false, false));
    EXPECT_EQ(1u, UiSmallButtonImage(true, true, false, false));
    EXPECT_EQ(1u, UiSmallButtonImage(true, false, true, false));
    EXPECT_EQ(1u, UiSmallButtonImage(true, false, false, true));
}

TEST(UiArt, AHighlightWithoutStateDrawsNothing) {
    GrModelHandle * out = (GrModelHandle *)1;
    // No frame is needed: nothing is added.
    EXPECT_FALSE(UiArtDrawHighlight(0, { 0, 0, 10, 10 }, 0, false, false, &out));
    EXPECT_EQ((GrModelHandle *)1, out);
}

// One class with two class-wide lists: one cut from art, one its maker makes.
unsigned s_artListsMade;
HFrameImageList ArtMakeEmptyList () {
    ++s_artListsMade;
    return FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, { 8, 8 }, 1);
}
UiArtClassImageList s_artCutList({ UI_FILE_SMALL_BUTTON, GR_FORMAT_DXT5, 7, 0, { 32, 16 }, { 64, 32 }, 3 });
UiArtClassImageList s_artMadeList(ArtMakeEmptyList);

uint32_t ArtListsProc (const FrameMsgHdr & hdr, void * data, void * result) {
    if (UiArtClassImageListMsg(hdr, { &s_artCutList, &s_artMadeList }))
        return 0;
    return FrameDefProc(hdr, data, result);
}

class UiArtClassListTest : public UiTest {};

TEST_F(UiArtClassListTest, ListsLiveFromTheClassRegistrationToItsShutdown) {
    s_artListsMade = 0;
    StartRoot();
    EXPECT_FALSE(s_artCutList.Get());
    const FrameId first = FrameCreate(Root(), 0, 901, ArtListsProc, nullptr, nullptr);
    const FrameId second = FrameCreate(Root(), 0, 902, ArtListsProc, nullptr, nullptr);
    ASSERT_TRUE(s_artCutList.Get());
    ASSERT_TRUE(s_artMadeList.Get());
    const FrameSizeF dims = FrameImageListGetDims(s_artCutList);
    EXPECT_EQ(32.0f, dims.w);
    EXPECT_EQ(16.0f, dims.h);
    EXPECT_EQ(1u, s_artListsMade) << "made once for the class, not for each frame";

    // The lists outlive the class's frames: the class shuts down after the last frame.
    const HFrameImageList cut = s_artCutList;
    FrameDestroy(first);
    FrameDestroy(second);
    Turn();
    EXPECT_EQ(cut, s_artCutList.Get());
    Stop();
    EXPECT_FALSE(s_artCutList.Get());
    EXPECT_FALSE(s_artMadeList.Get());
}

TEST(UiArtClassList, OnlyTheRegistrationAndTheShutdownAreItsMessages) {
    UiArtClassImageList list(UI_ART_HIGHLIGHT_IMAGES);
    for (uint32_t msgId : { FRAME_MSG_BASE_CLASS, FRAME_MSG_CREATE, FRAME_MSG_DESTROY }) {
        FrameMsgHdr hdr = {};
        hdr.msgId = msgId;
        EXPECT_FALSE(list.OnClassMsg(hdr)) << msgId;
        EXPECT_FALSE(UiArtClassImageListMsg(hdr, { &list })) << msgId;
        EXPECT_FALSE(list.Get());
    }
    // A shutdown without a list (its art never made) closes nothing.
    FrameMsgHdr shutdown = {};
    shutdown.msgId = FRAME_MSG_CLASS_SHUTDOWN;
    EXPECT_TRUE(list.OnClassMsg(shutdown));
    EXPECT_FALSE(list.Get());
}

} // namespace
