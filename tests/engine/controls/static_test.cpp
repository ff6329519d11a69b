// Static controls on the frame system: texts decoded from the tests' string files,
// colours and model recolouring, the image-list image and the image control's fill,
// fit, point conversions and measuring.
#include "inputtest.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlstatic.h"
#include "engine/frame/frame_local.h"
#include "engine/frame/frameservice.h"
#include "engine/frame/frametext.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grmodellocal.h"
#include "engine/text/text.h"
#include "support/death.h"

using namespace ctlinput;

namespace {

// Adds to the shared input fixture one dialog per test as the parent of its controls. Results are
// read back two ways: through the controls' own messages, and straight from the frame's content
// layers where no message reports what was built.
class StaticTest : public CtlInputTest {
protected:
    void SetUp () override {
        CtlInputTest::SetUp();
        m_dialog = Dialog();
    }
    // The code is both the child code and the slot: code 1 spans y 60 to 100 and code 2 spans 110
    // to 150, so texts with different codes never overlap. param is a local, valid only while
    // Control runs.
    FrameId Text (uint32_t code, uint32_t styles = 0, const CodedString * coded = nullptr) {
        CtlTextCreateParam param = { coded };
        return Control(m_dialog, CtlTextProc, styles, code, &param, { 10, 10.0f + 50 * code, 310, 50.0f + 50 * code },
            "t");
    }
    // The pointer goes straight into a std::wstring, so this relies on a terminated string coming
    // back even for an empty text.
    static std::wstring Shown (FrameId text) {
        TArray<wchar_t> out;
        CtlTextGetText(text, &out);
        return out.Ptr();
    }
    // The default zero maxDims does not clamp the answer: a plain text still measures wider than
    // zero with it. Pass real limits to see how a control fits itself into an offer.
    static FrameSizeF Measured (FrameId frameId, FrameSizeF maxDims = { 0, 0 }) {
        FrameSizeF size;
        FrameMeasure(frameId, &size, maxDims);
        return size;
    }
    // The colour of every model of layer 6.
    static std::vector<uint32_t> ModelColors (FrameId frameId) {
        std::vector<uint32_t> colors;
        // Layer 6 is indexed without a check and only the first submodel of each model is read, so
        // ask only after a Turn() has rendered the text.
        const FrameLayer & layer = FrameFromId(frameId)->content.layers[6];
        for (unsigned i = 0; i < layer.Count(); ++i)
            colors.push_back(IGrModelFromHandle(layer[i])->m_submodel.Ptr()[0].color);
        return colors;
    }

    FrameId m_dialog = 0;
};

TEST_F(StaticTest, EmptyAndPlainTexts) {
    const FrameId empty = Text(1);
    const FrameId line = Text(2, CTLTEXT_STYLE_SINGLE_LINE);
    Turn();
    EXPECT_EQ(0u, LayerCount(empty, 6));
    EXPECT_EQ(0, Measured(empty).w);
    EXPECT_EQ(0, Measured(empty).h);
    // The single-line style reserves one line's height even with no text, while an empty text
    // without it measures 0 by 0.
    EXPECT_EQ(0, Measured(line).w);
    EXPECT_EQ(FrameGetTextHeight(line), Measured(line).h);
    EXPECT_EQ(L"", Shown(empty));

    CtlTextSetText(empty, L"Plain");
    Turn();
    EXPECT_EQ(L"Plain", Shown(empty));
    EXPECT_NE(0u, LayerCount(empty, 6));
    const FrameSizeF size = Measured(empty);
    EXPECT_GT(size.w, 0);
    EXPECT_EQ(FrameGetTextHeight(empty), size.h);
    // A text set as plain is also reported as the coded text, character for character.
    TArray<wchar_t> coded;
    CtlTextGetCodedText(empty, &coded);
    EXPECT_STREQ(L"Plain", coded.Ptr());
}

TEST_F(StaticTest, UnchangedColourAndFlagsRebuildNothing) {
    const FrameId text = Text(1);
    CtlTextSetText(text, L"Plain");
    Turn();
    const uint32_t red = 0xFFFF0000;
    // Each change is made twice. The first must cause one render and the second, with the same
    // value, none; the log is cleared before each so that the two cannot be confused. The colour
    // message takes the address of the colour, not the colour itself.
    const struct {
        const char * name;
        std::function<void ()> change;
    } changes[] = {
        { "colour", [&] { CtlSendMsg74Value(text, (uintptr_t)&red); } },
        { "draw flags", [&] { CtlSendMsg75Value(text, FRAME_TEXT_BOLD); } },
    };
    for (const auto & c : changes) {
        g_log.Clear();
        c.change();
        Turn();
        EXPECT_EQ("render 1 64", g_log.Of("render")) << c.name;
        g_log.Clear();
        c.change();
        Turn();
        EXPECT_EQ("", g_log.Of("render")) << c.name << " again";
    }
    // The draw flags were changed after the colour, so this also shows that the rebuild for the
    // flags kept the colour.
    EXPECT_EQ(red, CtlGetMsg71(text));
    EXPECT_PRED2(SameColor, red, LayerColor(text, 6));
}

TEST_F(StaticTest, LanguageChangesDecodeCodedTextsAgain) {
    const FrameId coded = Text(1, 0, TextFromId(TEXT_HELLO));
    const FrameId plain = Text(2);
    CtlTextSetText(plain, L"Plain");
    // Decoding finishes at no fixed turn, so the test turns until the text shows instead of
    // counting turns.
    ASSERT_TRUE(TurnUntil([&] { return Shown(coded) == L"Hello"; }));
    // One decode gives one notification. The filter would also match lines of child 2, so the
    // plain text is shown to send none.
    EXPECT_EQ("child 1 6 0", g_log.Of("child"));
    g_log.Clear();
    SetLanguage(1);
    ASSERT_TRUE(TurnUntil([&] { return Shown(coded) == L"Hallo"; }));
    EXPECT_EQ("child 1 6 0", g_log.Of("child"));
    EXPECT_EQ(L"Plain", Shown(plain));
    TArray<wchar_t> codedText;
    CtlTextGetCodedText(coded, &codedText);
    // The coded form is the same in every language; it is what the control decodes again after
    // each change.
    EXPECT_STREQ(TextFromId(TEXT_HELLO), codedText.Ptr());
    SetLanguage(0);
    ASSERT_TRUE(TurnUntil([&] { return Shown(coded) == L"Hello"; }));
}

TEST_F(StaticTest, APlainTextOutlivesAnEarlierDecode) {
    const FrameId text = Text(1, 0, TextFromId(TEXT_HELLO));
    CtlTextSetText(text, L"Plain");
    // A loaded machine may have decoded the first text before the plain one was set;
    // only what arrives after it counts.
    g_log.Clear();
    const FrameId later = Text(2, 0, TextFromId(TEXT_SAVE));
    // This decode was asked for after the first one, so waiting for it and then two more turns
    // gives a late first result its chance to overwrite the plain text.
    ASSERT_TRUE(TurnUntil([&] { return Shown(later) == L"_Save"; }));
    Turns(2);
    EXPECT_EQ(L"Plain", Shown(text));
    EXPECT_EQ("child 2 6 0", g_log.Of("child"));
}

TEST_F(StaticTest, ModelStyleRecoloursWithoutRebuilding) {
    const FrameId text = Text(1, CTLTEXT_STYLE_MODEL);
    CtlTextSetText(text, L"Model");
    Turn();
    ASSERT_FALSE(ModelColors(text).empty());
    for (uint32_t color : ModelColors(text))
        EXPECT_EQ(0xFFFFFFFFu, color);

    const uint32_t green = 0xFF00FF00;
    g_log.Clear();
    // The models that already exist change colour within the message, before any turn. The turn
    // that follows only proves that no render was queued.
    CtlSendMsg73Value(text, (uintptr_t)&green);
    for (uint32_t color : ModelColors(text))
        EXPECT_EQ(green, color);
    Turn();
    EXPECT_EQ("", g_log.Of("render"));

    // A later render keeps its own models, coloured alike.
    CtlTextSetText(text, L"Other");
    Turn();
    EXPECT_EQ("render 1 64", g_log.Of("render"));
    const uint32_t blue = 0xFF0000FF;
    CtlSendMsg73Value(text, (uintptr_t)&blue);
    ASSERT_FALSE(ModelColors(text).empty());
    for (uint32_t color : ModelColors(text))
        EXPECT_EQ(blue, color);
}

TEST_F(StaticTest, ImageFillFitPointsAndMeasure) {
    HGrMaterial material = GrBuildSolidMaterial(0xFFFFFFFF);
    const CtlImgImage image = { material, { 1, 1 }, { 0, 0 }, { 200, 100 } };
    const CtlImgCreateParam param = { &image };
    // Placements of a 200 x 100 image in a 100 x 100 frame. Fill scales by the larger ratio,
    // max(0.5, 1) = 1, and centres the excess width: x from -50 to 150. Fit scales by the smaller,
    // 0.5, giving 100 x 50 centred in y: 25 to 75. Without a style each axis is stretched on its
    // own.
    const struct {
        const char * name;
        uint32_t     styles;
        FrameRectF   placed;
    } cases[] = {
        { "fill",             CTL_IMG_STYLE_FILL,        { -50, 0, 150, 100 } },
        { "fill from origin", CTL_IMG_STYLE_FILL_ORIGIN, { 0, 0, 200, 100 } },
        { "fit",              CTL_IMG_STYLE_FIT,         { 0, 25, 100, 75 } },
        { "stretch",          0,                        { 0, 0, 100, 100 } },
    };
    auto toFrame = [] (FrameId img, FramePointF uv) {
        FramePointF point = { 0, 0 };
        FrameSendMsg(img, CTL_IMG_MSG_IMAGE_TO_FRAME, &uv, &point);
        return point;
    };
    // Starts from -1 so that the 0 expected before the first turn can only come from the control
    // having written an answer.
    auto toImage = [] (FrameId img, FramePointF point) {
        FramePointF uv = { -1, -1 };
        FrameSendMsg(img, CTL_IMG_MSG_FRAME_TO_IMAGE, &point, &uv);
        return uv;
    };
    // Codes run from 1 in table order; the checks after the loop fetch the fill case as child 1
    // and the stretch case as child 4.
    uint32_t code = 1;
    for (const auto & c : cases) {
        SCOPED_TRACE(c.name);
        const FrameId img = Control(m_dialog, CtlImgProc, c.styles, code++, (void *)&param, { 0, 0, 100, 100 }, "i");
        EXPECT_EQ(0, toImage(img, { 10, 10 }).x) << "nothing placed yet";
        Turn();
        EXPECT_EQ(1u, LayerCount(img, 5));
        const FrameRectF & p = c.placed;
        // The image's v axis runs against the frame's y: (0, 0) lands on the (x0, y1) corner and
        // (1, 1) on (x1, y0). For the fit case (0, 0) gives (0, 75), and frame point (100, 25)
        // gives (1, 1).
        const FramePointF corner = toFrame(img, { 0, 0 });
        EXPECT_FLOAT_EQ(p.x0, corner.x);
        EXPECT_FLOAT_EQ(p.y1, corner.y);
        const FramePointF centre = toFrame(img, { 0.5f, 0.5f });
        EXPECT_FLOAT_EQ((p.x0 + p.x1) / 2, centre.x);
        EXPECT_FLOAT_EQ((p.y0 + p.y1) / 2, centre.y);
        const FramePointF uv = toImage(img, { p.x1, p.y0 });
        EXPECT_FLOAT_EQ(1, uv.x);
        EXPECT_FLOAT_EQ(1, uv.y);
    }
    // Measuring keeps the image's proportions within the limit even for a filling image: 200 x 100
    // offered 100 x 100 is halved to 100 x 50.
    const FrameSizeF fitted = Measured(FrameGetChild(m_dialog, 1), { 100, 100 });
    EXPECT_EQ(100, fitted.w);
    EXPECT_EQ(50, fitted.h);

    // Texture transforms go to the model of each draw, per stage.
    const FrameId stretched = FrameGetChild(m_dialog, 4);
    // The leading 1 is the stage, so the model ends up with two transforms and this matrix is the
    // one at index 1.
    const CtlImgTransform transform = { 1, { { 2, 0, 0, 0.5f }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 } } };
    const CtlImgTransformList transforms = { 1, &transform };
    FrameSendMsg(stretched, CTL_IMG_MSG_SET_TRANSFORMS, (void *)&transforms, nullptr);
    Turn();
    ASSERT_EQ(1u, LayerCount(stretched, 5));
    const CIGrModel * model = IGrModelFromHandle(FrameFromId(stretched)->content.layers[5][0]);
    ASSERT_EQ(2u, model->m_textureTransforms.Count());
    EXPECT_EQ(2, model->m_textureTransforms[1].m[0][0]);
    EXPECT_EQ(0.5f, model->m_textureTransforms[1].m[0][3]);

    // Mouse input goes to the parent once the image takes the mouse.
    const FrameId img = FrameGetChild(m_dialog, 4);
    // All four images lie on the same spot, but this is the only one the test gives mouse flags.
    FrameSetMouseFlags(img, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    Turn();
    g_log.Clear();
    Click(50, 50);
    Turn();
    EXPECT_NE(std::string::npos, g_log.Of("child 4 7").find("child 4 7"));
    HandleClose((HHandle)material);
}

TEST_F(StaticTest, ImageListImage) {
    const FrameId none = Control(m_dialog, CtlImageListProc, 0, 1, nullptr, { 0, 0, 50, 50 }, "l");
    Turn();
    EXPECT_EQ(0u, LayerCount(none, 5));
    EXPECT_EQ(0, Measured(none).w);
    EXPECT_EQ(CTL_IMAGELIST_NO_INDEX, CtlGetMsg71(none));

    HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, { 16, 8 }, 2);
    const uint32_t index = FrameImageListAllocImage(list);
    // An image draws once its page has texels.
    uint32_t texels[16] = {};
    void * bits[1] = { texels };
    HGrTexture source = GrTextureCreate(bits, GR_FORMAT_ARGB8888, { 4, 4 }, 1, GR_TEXTURE_BLIT_SOURCE);
    FrameImageListBlit(list, index, { 0, 0 }, source, { 0, 0, 4, 4 }, 0, 0);
    GrTextureDestroy(source);
    CtlImageListSetImage(none, list, index);
    Turn();
    EXPECT_EQ(1u, LayerCount(none, 5));
    // The size is that of the list's images, 16 x 8, not of the 4 x 4 area that was blitted.
    EXPECT_EQ(16, Measured(none).w);
    EXPECT_EQ(8, Measured(none).h);
    HFrameImageList got = nullptr;
    uint32_t gotIndex = CTL_IMAGELIST_NO_INDEX;
    // The list handed out is a handle the caller must destroy, separate from the one the test
    // created and from the one the control holds.
    CtlImageListGetImage(none, &got, &gotIndex);
    EXPECT_EQ(index, gotIndex);
    ASSERT_TRUE(got);
    FrameImageListDestroy(got);
    // The control keeps its own handle.
    FrameImageListDestroy(list);
    Turn();
    EXPECT_EQ(16, Measured(none).w);
}

// Each EXPECT_EXIT runs its statement in a child process, so the controls here are untouched by
// the first failure when the second is tried. The first text lacks the model style that message 73
// demands; the second call passes no image list.
TEST_F(StaticTest, MisuseAsserts) {
    const FrameId text = Text(1);
    const FrameId list = Control(m_dialog, CtlImageListProc, 0, 2, nullptr, { 0, 0, 50, 50 }, "l");
    const uint32_t color = 0xFF00FF00;
    EXPECT_EXIT(CtlSendMsg73Value(text, (uintptr_t)&color), ::testing::ExitedWithCode(1),
        death::Prints("FrameTestStyles\\(hdr.frameId, CTLTEXT_STYLE_MODEL\\)"));
    EXPECT_EXIT(CtlSendMsg72Value(list, 0), ::testing::ExitedWithCode(1), death::Prints("imageList"));
}

} // namespace
