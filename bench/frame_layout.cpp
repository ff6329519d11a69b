// Frame layout: resets and lays out a tree of about 3000 frames (panels placed by a
// code form, rows stacked by margins, items placed by anchors and measured), against a
// plain recursive placement that computes the same rectangles from the records the
// layout left (placement records and form controls) in the same run. Prints
// microseconds per pass, the ratio and how many rectangles differ (0 expected).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>
#include "benchtime.h"
#include "engine/frame/frame_local.h"

namespace {

const unsigned PANELS = 30;
const unsigned ROWS = 10;
const unsigned ITEMS = 9;

uint32_t ItemProc (const FrameMsgHdr & hdr, void * data, void *) {
    if (hdr.msgId == FRAME_MSG_MEASURE)
        *((FrameMsgMeasure *)data)->answer = { 20, 12 };
    return 0;
}

uint32_t PlainProc (const FrameMsgHdr &, void *, void *) {
    return 0;
}

// The reference: each frame from its parent's client rectangle (no insets here).
void PlaceTree (Frame * frame, const FrameRectF & parentClient, std::vector<FrameRectF> * out) {
    const FrameRectPart & part = frame->rect;
    FrameRectF rect;
    const float W = parentClient.x1 - parentClient.x0;
    const float H = parentClient.y1 - parentClient.y0;
    if (part.placement.flags & FRAME_PLACE_FORM) {
        const FrameSizeI ps = { (int)lroundf(W), (int)lroundf(H) };
        const FrameSizeI size = FrameFormGetSize(frame, ps);
        const FramePointI pos = FrameFormGetPosition(frame, { 0, 0 }, ps, size);
        rect.x0 = parentClient.x0 + (float)pos.x;
        rect.y0 = parentClient.y0 + H - (float)pos.y - (float)size.h;
        rect.x1 = rect.x0 + (float)size.w;
        rect.y1 = rect.y0 + (float)size.h;
    }
    else {
        const FrameRectF placed = FrameRectPlace(part.placement, W, H);
        rect = { parentClient.x0 + placed.x0, parentClient.y0 + placed.y0, parentClient.x0 + placed.x1,
                 parentClient.y0 + placed.y1 };
    }
    out->push_back(rect);
    for (Frame * child = FrameRelationGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
        child = FrameRelationGet(frame, FRAME_REL_CHILD_NEXT, child))
        PlaceTree(child, rect, out);
}

void Collect (Frame * frame, std::vector<FrameRectF> * out) {
    out->push_back(frame->rect.outer);
    for (Frame * child = FrameRelationGet(frame, FRAME_REL_CHILD_FIRST, nullptr); child;
        child = FrameRelationGet(frame, FRAME_REL_CHILD_NEXT, child))
        Collect(child, out);
}

} // namespace

int main () {
    FrameSetScreenSize(1920, 1080);
    Frame * root = FrameRootCreate();
    FrameFontRegister(0, 0, 0, 0, 4, 4, 0, nullptr, nullptr);

    std::vector<FrameFormControl> controls;
    std::vector<FrameId> panels;
    for (unsigned p = 0; p < PANELS; ++p) {
        panels.push_back(FrameCreate(0, 0, p + 1, PlainProc, nullptr, nullptr));
        controls.push_back({ p + 1, (p % 6) * 300 + 10, (p / 6) * 200 + 10, 280, 180,
            FRAME_FORM_LEFT | FRAME_FORM_TOP, 0, 0 });
    }
    for (FrameId panel : panels) {
        FrameRectF margins = { 0, 0, 280, 180 };
        for (unsigned r = 0; r < ROWS; ++r) {
            const FrameId row = FrameCreate(panel, 0, r + 1, PlainProc, nullptr, nullptr);
            FrameMarginsParams params = { FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                280, 16, 0, 0, 0, 0 };
            FrameSetMargins(row, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_ADVANCE_V, &margins, &params);
            for (unsigned i = 0; i < ITEMS; ++i) {
                FrameCreate(row, 0, i + 1, ItemProc, nullptr, nullptr);
                FrameAddAnchor(row, i + 1, i ? FRAME_ANCHOR_RIGHT_OF | FRAME_ANCHOR_SPACED : FRAME_ANCHOR_LEFT,
                    FRAME_ANCHOR_SIBLING_PREV);
            }
        }
    }
    FrameFormRegister(FrameGetId(root), L"BenchScreen", { 1920, 1080 }, (unsigned)controls.size(), controls.data());
    FrameLayoutUpdate();

    std::vector<FrameRectF> laidOut;
    std::vector<FrameRectF> reference;
    const double layout = BenchTime([&] {
        FrameRectResetAll();
        FrameLayoutUpdate();
    });
    Collect(root, &laidOut);
    const double plain = BenchTime([&] {
        reference.clear();
        PlaceTree(root, root->rect.outer, &reference);
    });
    // The root is placed over the interface; compare from its children on.
    unsigned differ = 0;
    for (size_t i = 1; i < laidOut.size(); ++i)
        differ += !FrameRectNear(laidOut[i], reference[i]);
    printf("layout of %u frames: %8.1f us/pass, plain recursive placement %8.1f us, ratio %.1f, %u rectangles differ\n",
        (unsigned)laidOut.size(), layout * 1e6, plain * 1e6, layout / plain, differ);
    FrameRootDestroy();
    return differ ? 1 : 0;
}
