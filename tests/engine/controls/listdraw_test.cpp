// The multi-column list's drawing: cells as models of layer 6 moved to their cells, the
// strip of texts still decoding, images while they fit, the text-draw messages, the
// selection highlight and the release of rows scrolled out.
#include <string>
#include <vector>
#include "ctltest.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frameimagelist.h"
#include "engine/gr/grmodellocal.h"

using namespace ctltest;

namespace {

std::vector<std::string> s_drawLog;
CtlListMetrics s_metrics;

std::string RectText (const FrameRectF & r) {
    char text[96];
    snprintf(text, sizeof(text), "%g,%g,%g,%g", r.x0, r.y0, r.x1, r.y1);
    return text;
}

// Answers the metrics and logs the text-draw messages and the highlight request.
uint32_t SkinProc (const FrameMsgHdr & hdr, void * data, void * result) {
    switch (hdr.msgId) {
        case CTL_LIST_MSG_METRICS:
            *(CtlListMetrics *)data = s_metrics;
            return 0;
        case CTL_LIST_MSG_DRAW_TEXT:
        case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
        case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
            const FrameTextDrawMsg & rec = *(const FrameTextDrawMsg *)data;
            s_drawLog.push_back(std::to_string(hdr.msgId) + " " + std::to_string(rec.value) + " " + RectText(rec.rect));
            break;
        }
        case FRAME_MSG_CONTENT: {
            const FrameMsgContent & msg = *(const FrameMsgContent *)data;
            if (msg.selector == 1)
                s_drawLog.push_back("part 1 L" + std::to_string(msg.layer) + " " + RectText(msg.rect));
            break;
        }
    }
    return FrameDefProc(hdr, data, result);
}

// The world translation of a model.
FramePointF Translation (HGrModel model) {
    const GrMatrix * m = IGrModelGetTransform(IGrModelFromHandle(model), 0);
    return { m->m[0][3], m->m[1][3] };
}

class ListDrawTest : public CtlTest {
protected:
    void SetUp () override {
        m_addFiles = false;
        CtlTest::SetUp();
        s_drawLog.clear();
        s_metrics = {};
    }
    FrameId List (uint32_t styles, const CtlListCreate * create = nullptr) {
        const FrameId list = FrameCreate(m_parent, styles, 1, CtlListProc, (void *)create, nullptr);
        FrameAddClass(list, SkinProc, 0);
        FrameSetRect(list, { 100, 100 }, { 300, 200 });
        return list;
    }
    static void AddRow (FrameId list, const wchar_t coded[], uint32_t images = 0, const uint32_t * indexes = nullptr,
        uint32_t mask = 0, uint32_t state = 0) {
        CtlListItem item[2] = {};
        item[0].fieldMask = FIELD_TEXT | mask | (images ? FIELD_IMAGES : 0);
        item[0].text = (wchar_t *)coded;
        item[0].imageCount = images;
        item[0].images = (uint32_t *)indexes;
        item[0].state = state;
        item[0].color = 0xFF112233;
        item[1] = item[0];
        FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, item, nullptr);
    }
    static std::vector<HGrModel> Layer (FrameId list, unsigned layer) {
        return { FrameFromId(list)->content.layers[layer].Ptr(),
                 FrameFromId(list)->content.layers[layer].Ptr() + FrameFromId(list)->content.layers[layer].Count() };
    }
    bool Decoded (FrameId list, uint32_t row) {
        return Until([&] {
            TArray<wchar_t> buffer;
            buffer.SetCount(64);
            CtlListItem item = {};
            item.fieldMask = FIELD_TEXT;
            item.index = row;
            item.text = buffer.Ptr();
            item.textChars = buffer.Count();
            FrameSendMsg(list, CTL_LIST_MSG_GET_ITEM, &item, nullptr);
            return buffer[0] != 0;
        });
    }
};

const float HALF[] = { 0.5f };
const CtlListCreate TWO_COLUMNS = { 2, HALF, nullptr };

TEST_F(ListDrawTest, UndecodedCellsDrawAStripThenTheirTextAtTheirPlace) {
    const FrameId list = List(0, &TWO_COLUMNS);
    AddRow(list, Coded(L"one"));
    AddRow(list, Coded(L"two"));
    Render();
    // Rows 3 high from the top; a strip 1 above each cell's lower edge, moved to the cell.
    const std::vector<HGrModel> strips = Layer(list, 6);
    ASSERT_EQ(4u, strips.size());
    const FramePointF expected[4] = { { 0, 197 }, { 150, 197 }, { 0, 194 }, { 150, 194 } };
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(expected[i].x, Translation(strips[i]).x) << i;
        EXPECT_FLOAT_EQ(expected[i].y, Translation(strips[i]).y) << i;
    }
    EXPECT_TRUE(s_drawLog.empty());

    // Decoded: each text through message 89 in the cell's own rectangle, one line high.
    ASSERT_TRUE(m_files.AddAllFiles());
    ASSERT_TRUE(Decoded(list, 1));
    Render();
    const std::string cell = " " + RectText({ 0, 0, 150, H });
    EXPECT_EQ((std::vector<std::string> { "89 0" + cell, "89 0" + cell, "89 1" + cell, "89 1" + cell }), s_drawLog);
    const std::vector<HGrModel> texts = Layer(list, 6);
    ASSERT_EQ(4u, texts.size());
    EXPECT_FLOAT_EQ(150, Translation(texts[3]).x);
    EXPECT_FLOAT_EQ(200 - 2 * H, Translation(texts[3]).y);

    // The selected row is drawn by 91 and highlighted across the content width in layer 4.
    s_drawLog.clear();
    FrameSendMsg(list, CTL_LIST_MSG_SELECT, (void *)(uintptr_t)1, nullptr);
    Render();
    EXPECT_EQ((std::vector<std::string> { "89 0" + cell, "89 0" + cell, "91 1" + cell, "91 1" + cell,
        "part 1 L4 " + RectText({ 0, 200 - 2 * H, 300, 200 - H }) }), s_drawLog);
}

TEST_F(ListDrawTest, StyledTextUnselectableRowsAndImagesThatFit) {
    ASSERT_TRUE(m_files.AddAllFiles());
    // Columns of 0.1 x 300 = 30 (two 12-unit images fit, not three) and 270.
    const float widths[] = { 0.1f };
    const CtlListCreate create = { 2, widths, nullptr };
    const FrameId list = List(0, &create);
    // A missing art file gives the loader's placeholder.
    HFrameImageList images = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, { 64, 64 }, { 256, 256 },
                                                  L"art\\missing icons.tga", 16);
    const uint32_t indexes[3] = { 0, 1, 2 };
    FrameSendMsg(list, CTL_LIST_MSG_IMAGE_LIST, images, nullptr);
    FrameImageListDestroy(images);
    AddRow(list, Coded(L""), 3, indexes, FIELD_STYLE);
    AddRow(list, Coded(L"greyed"), 0, nullptr, FIELD_STATE, CTL_LIST_STATE_UNSELECTABLE | CTL_LIST_STATE_SINGLE_LINE);
    AddRow(list, Coded(L"styled"), 0, nullptr, FIELD_STYLE | FIELD_STATE, CTL_LIST_STATE_SINGLE_LINE);
    ASSERT_TRUE(Decoded(list, 1));
    ASSERT_TRUE(Decoded(list, 2));
    Render();
    // Styled rows lay their text out themselves; the unselectable one asks with 90.
    EXPECT_EQ((std::vector<std::string> { "90 1 " + RectText({ 0, 0, 30, H }), "90 1 " + RectText({ 0, 0, 270, H }) }),
        s_drawLog);
    // Row 0 (no text): two images in the narrow cell, where the third would cross its
    // edge, all three in the wide one. Row 2's text is there in both cells.
    unsigned narrow = 0, wide = 0, styled = 0;
    for (HGrModel model : Layer(list, 6)) {
        const FramePointF at = Translation(model);
        if (at.y == 200 - H)
            ++(at.x == 0 ? narrow : wide);
        else if (at.y == 200 - 3 * H)
            ++styled;
    }
    EXPECT_EQ(2u, narrow);
    EXPECT_EQ(3u, wide);
    EXPECT_EQ(2u, styled);
}

TEST_F(ListDrawTest, RowsScrolledOutLoseTheirModelsAndTheBarMayDockLeft) {
    ASSERT_TRUE(m_files.AddAllFiles());
    const FrameId list = List(CTL_LIST_STYLE_SCROLL_ON_LEFT);
    for (unsigned i = 0; i < 40; ++i) {
        CtlListItem item = {};
        item.fieldMask = FIELD_TEXT | FIELD_STATE;
        item.text = (wchar_t *)Coded(L"row");
        item.state = CTL_LIST_STATE_SINGLE_LINE;
        FrameSendMsg(list, CTL_LIST_MSG_ADD_ROW, &item, nullptr);
    }
    ASSERT_TRUE(Decoded(list, 39));
    Render();
    Render();
    const unsigned visible = (unsigned)(200 / H);
    // The bar along the left edge; the cells start past it and a quarter line.
    const FrameId bar = FrameGetChild(list, 0);
    ASSERT_TRUE(FrameIsShown(bar));
    FramePointF barPos;
    FrameSizeF barSize;
    FrameGetRects(bar, &barPos, &barSize, nullptr, nullptr);
    EXPECT_FLOAT_EQ(0, barPos.x);
    EXPECT_FLOAT_EQ(200, barSize.h);
    const std::vector<HGrModel> before = Layer(list, 6);
    ASSERT_EQ(visible, before.size());
    EXPECT_FLOAT_EQ(FrameSnapToPixel(barSize.w + H * 0.25f), Translation(before[0]).x);

    // Scrolled by half a page: the rows that left keep no model of theirs alive.
    CIGrModel * first = IGrModelFromHandle(before[0]);
    first->AddRef();
    FrameSendMsg(list, CTL_LIST_MSG_SCROLL_TO, (void *)(uintptr_t)(visible / 2), nullptr);
    Render();
    EXPECT_EQ(1, first->RefCount());
    first->Release();
    EXPECT_EQ(visible, Layer(list, 6).size());
}

} // namespace
