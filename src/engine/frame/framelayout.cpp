// Layout elements: children docked along the left or right edge of their frame's client
// area, such as the scroll bars of lists and edits.
#include <cstdint>
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "engine/frame/frame_local.h"

namespace {

// Keeps a frame's list of docked children and turns it into positions and sizes. Elements hold a
// child code rather than a pointer, so the child is looked up again on each pass. Arranging
// consumes the client width from both sides in list order, while the extent pass measures the same
// children without placing them. Both passes skip absent and hidden children.
const uint32_t FRAME_LAYOUT_EDGES = FRAME_LAYOUT_LEFT | FRAME_LAYOUT_RIGHT;

// The shown child of an element, or null.
Frame * ElementFrame (const Frame * frame, const FrameLayoutElement & element) {
    const FrameId child = FrameGetChild(FrameGetId(frame), element.childCode);
    if (!child || !FrameIsShown(child))
        return nullptr;
    return FrameFromId(child);
}

} // namespace

void FrameAddLayoutElement (FrameId frameId, uint32_t childCode, uint32_t flags, uint32_t index) {
    Frame * frame = FrameFromPublicId(frameId);
    ASSERT((flags & FRAME_LAYOUT_EDGES) == FRAME_LAYOUT_LEFT || (flags & FRAME_LAYOUT_EDGES) == FRAME_LAYOUT_RIGHT);
    TArray<FrameLayoutElement> & elements = frame->layout.elements;
    if (!elements.Count())
        flags |= FRAME_LAYOUT_FIRST;
    // The first-element flag stays with the element that found the list empty, even if a later
    // insert at index 0 goes before it.
    const FrameLayoutElement element = { childCode, flags };
    if (index == 0xFFFFFFFF)
        elements.Add(element);
    else {
        ASSERT(index <= elements.Count());
        elements.Insert(element, index);
    }
    FrameRectInvalidate(frame);
    if (FrameIdIsValid(frameId))
        FrameRectQueue(frame, false);
}

void FrameLayoutElementsArrange (Frame * frame, const FrameSizeF & clientSize) {
    TArray<FrameLayoutElement> & elements = frame->layout.elements;
    const FrameId id = FrameGetId(frame);
    float left = 0, right = clientSize.w;
    // Placing may destroy frames; elements added meanwhile take part.
    for (unsigned index = 0; index < elements.Count() && FrameIdIsValid(id); ++index) {
        // The element is copied because measuring can run handlers that add elements and move the
        // array's storage.
        const FrameLayoutElement element = elements[index];
        Frame * child = ElementFrame(frame, element);
        if (!child)
            continue;
        const FrameSizeF size = FrameRectMeasure(child, { MathMaxFloat(right - left, 0), clientSize.h });
        if (!FrameIdIsValid(id))
            return;
        // With a client width of 200, a left child 50 wide gets x = 0 and a right child 16 wide
        // gets x = 184, leaving 134 for the next element.
        float x;
        if (element.flags & FRAME_LAYOUT_LEFT) {
            x = left;
            left += size.w;
        }
        else {
            right -= size.w;
            x = right;
        }
        FrameRectSetAnchored(child, { x, 0 }, { size.w, clientSize.h }, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
    }
}

FrameSizeF FrameLayoutElementsExtent (Frame * frame, const FrameSizeF & available) {
    TArray<FrameLayoutElement> & elements = frame->layout.elements;
    const FrameId id = FrameGetId(frame);
    FrameSizeF extent = { 0, 0 };
    for (unsigned index = 0; index < elements.Count() && FrameIdIsValid(id); ++index) {
        Frame * child = ElementFrame(frame, elements[index]);
        if (!child)
            continue;
        const FrameSizeF size = FrameRectMeasure(child, available);
        extent.w += size.w;
        extent.h = MathMaxFloat(extent.h, size.h);
    }
    // Widths add up and heights take the maximum: 50x20 and 16x100 within 200x80 give 66x80.
    return { MathMinFloat(extent.w, available.w), MathMinFloat(extent.h, available.h) };
}
