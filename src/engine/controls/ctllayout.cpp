// The layout builder's tree: nodes in pre-order in one array, measured and arranged by
// recursive walks that share one index. A walk starts at a node's index and leaves the
// index on the node's last entry (a container's end marker).
#include "engine/controls/ctllayout.h"
#include <limits>
#include <new>
#include "base/rtl/err.h"
#include "base/rtl/mathutil.h"
#include "base/rtl/pool.h"

namespace Ui {

namespace {

const unsigned LAYOUT_NODE_GROWTH = 64;
// Both advance bits. Walks use it to tell placement from advancing and to strip the advance of the
// axis that the parent does not run along.
const uint32_t ADVANCE_MASK = CLayout::ADVANCE_H | CLayout::ADVANCE_V;

// Every layout's nodes; game thread only, no lock.
CPool s_nodePool;

// Asserts with the text of the contradiction, as written at the call.
#define LAYOUT_ASSERT_NOT_BOTH(flags, a, b)                                                        \
    ((((flags) & (a)) && ((flags) & (b)))                                                        \
        ? ErrAssert("!(((" #flags ") & (" #a ")) && ((" #flags ") & (" #b ")))", __FILE__, __LINE__) \
        : (void)0)

#define IS_TRUE(x) ((x) != 0)

// An empty rectangle is valid; only crossed edges are not.
bool RectIsValid (const FrameRectF & rect) {
    return rect.x1 >= rect.x0 && rect.y1 >= rect.y0;
}

// The input bits of one axis of FrameMarginsParams: exact, minimum, maximum.
struct AxisInputs {
    // The order must match the initializers of the two tables below, which let AxisParams serve
    // width and height alike.
    uint32_t exact, minimum, maximum;
};
const AxisInputs s_widthInputs = { FrameMarginsParams::INPUT_WIDTH_EXACT, FrameMarginsParams::INPUT_WIDTH_MIN,
    FrameMarginsParams::INPUT_WIDTH_MAX };
const AxisInputs s_heightInputs = { FrameMarginsParams::INPUT_HEIGHT_EXACT, FrameMarginsParams::INPUT_HEIGHT_MIN,
    FrameMarginsParams::INPUT_HEIGHT_MAX };

// One axis of a frame node's placement: fixed dims give the exact length, minimum dims
// a minimum, otherwise the dims less the margins are a maximum. Dims of 0 leave the
// axis to the frame. Edges move by FrameMarginsInset, never past the opposite edge.
void AxisParams (float dims, float margins, bool fixed, bool minimum, const AxisInputs & inputs, float * value,
    uint32_t * inputMask) {
    if (dims == 0)
        return;
    // One bit is set per axis, and it is ORed in because both axes share the mask. Exact and
    // minimum values are passed as they are; only the maximum is reduced, so 100 with margins of 8
    // and 4 gives 92. Fixed is tested first, and a caller that clears it for a filled axis gets
    // the maximum.
    if (fixed) {
        *inputMask |= inputs.exact;
        *value = dims;
    }
    else if (minimum) {
        *inputMask |= inputs.minimum;
        *value = dims;
    }
    else {
        *inputMask |= inputs.maximum;
        *value = MathMaxFloat(dims - margins, 0);
    }
}

} // namespace

//===========================================================================
// Spacer flag filters
//===========================================================================
uint32_t CLayoutBase::FilterMarginFlags (uint32_t marginFlags) const {
    return marginFlags;
}

// Drops the placement bits of an axis on which the spacer does not advance. Callers first strip
// the advance bit of the axis across the container, so a spacer marked LEFT and TOP is left with
// LEFT in a row and TOP in a column.
uint32_t CLayout::FilterMarginFlags (uint32_t marginFlags) const {
    if (!(marginFlags & ADVANCE_H))
        marginFlags &= ~HORIZONTAL_MASK;
    if (!(marginFlags & ADVANCE_V))
        marginFlags &= ~VERTICAL_MASK;
    return marginFlags;
}

//===========================================================================
// Nodes
//===========================================================================
CLayout::SizeNode::SizeNode (ENodeType nodeType, uint32_t marginFlags)
    : m_dimsKind(0), m_margins{ 0, 0, 0, 0 }, m_marginFlags(marginFlags), m_nodeType(nodeType) {
    // A new node has no dims kind, so the walks ignore its dims until SetDims is called. Spacers
    // stay that way.
    m_value.childCode = 0;
    m_dims.w = m_dims.h = std::numeric_limits<float>::infinity();
}

// Stores the limits and replaces the kind, so the last call decides. A 0 means the axis is not
// limited: for a maximum it is turned into UNBOUNDED here, while for minimum and fixed dims it
// stays 0 and the walks test for it.
void CLayout::SizeNode::SetDims (const FrameSizeF & dims, unsigned dimsType) {
    m_dims = dims;
    uint8_t kind = 0;
    switch (dimsType) {
        case DIMS_MAXIMUM:
            kind = DIMS_KIND_MAXIMUM;
            if (m_dims.w == 0)
                m_dims.w = UNBOUNDED;
            if (m_dims.h == 0)
                m_dims.h = UNBOUNDED;
            break;
        case DIMS_MINIMUM:
            kind = DIMS_KIND_MINIMUM;
            break;
        case DIMS_FIXED:
            kind = DIMS_KIND_FIXED;
            break;
        default:
            ASSERT_SWITCH(dimsType);
    }
    // Only the type bits are replaced, so the keep-space bit set by SetFlag survives in either
    // order of calls.
    m_dimsKind = (uint8_t)((m_dimsKind & ~DIMS_KIND_TYPES) | kind);
}

void CLayout::SizeNode::SetMargins (const FrameRectF & margins) {
    m_margins = margins;
}

// With the bit on, a hidden frame still counts as present and takes its room; see IsPresent. It
// has no effect on containers and spacers.
void CLayout::SizeNode::SetFlag (bool on) {
    if (on)
        m_dimsKind |= DIMS_KIND_KEEP_SPACE;
    else
        m_dimsKind &= (uint8_t)~DIMS_KIND_KEEP_SPACE;
}

//===========================================================================
// Building
//===========================================================================
CLayout::CLayout () : m_frameId(0), m_nodes(LAYOUT_NODE_GROWTH) {
}

// The nodes come from the shared pool, so they must be given back here; destroying the array alone
// would only drop the pointers.
CLayout::~CLayout () {
    Clear();
}

void CLayout::SetFrame (FrameId frameId) {
    m_frameId = frameId;
}

// Turns the placement codes 0 to 3 into flags. CENTER is one bit for both axes, so centred across
// and at the top gives CENTER and TOP; code that reads the flags must test the edge and fill bits
// of an axis before it takes CENTER to apply.
uint32_t CLayout::MakeMarginFlags (unsigned hPlace, unsigned vPlace, bool advance) {
    uint32_t marginFlags = 0;
    switch (hPlace) {
        case 0: marginFlags |= LEFT;   break;
        case 1: marginFlags |= CENTER; break;
        case 2: marginFlags |= RIGHT;  break;
        case 3: marginFlags |= FILL_H; break;
        default: ASSERT_SWITCH(hPlace);
    }
    switch (vPlace) {
        case 0: marginFlags |= TOP;    break;
        case 1: marginFlags |= CENTER; break;
        case 2: marginFlags |= BOTTOM; break;
        case 3: marginFlags |= FILL_V; break;
        default: ASSERT_SWITCH(vPlace);
    }
    if (advance) {
        // A centred axis never advances, since a centred node uses up neither edge. A call with 1,
        // 0 and advance gives CENTER, TOP and ADVANCE_V only.
        if (hPlace != 1)
            marginFlags |= ADVANCE_H;
        if (vPlace != 1)
            marginFlags |= ADVANCE_V;
    }
    return marginFlags;
}

// Each axis needs a placement, and it may not name both edges or combine an edge with fill,
// because ArrangeNode takes the first match and would silently ignore the rest.
void CLayout::ValidateMarginFlags (uint32_t marginFlags) {
    ASSERT(marginFlags & HORIZONTAL_MASK);
    ASSERT(marginFlags & VERTICAL_MASK);
    LAYOUT_ASSERT_NOT_BOTH(marginFlags, LEFT, RIGHT);
    LAYOUT_ASSERT_NOT_BOTH(marginFlags, BOTTOM, TOP);
    LAYOUT_ASSERT_NOT_BOTH(marginFlags, FILL_H, LEFT | RIGHT);
    LAYOUT_ASSERT_NOT_BOTH(marginFlags, FILL_V, BOTTOM | TOP);
}

// Builds a node in pool memory and appends it. The layout owns it until Clear. The array holds
// pointers, so a node returned to the caller keeps its address when the array grows.
CLayout::SizeNode * CLayout::Push (ENodeType nodeType, uint32_t marginFlags) {
    void * block = s_nodePool.Alloc(sizeof(SizeNode), "Ui::CLayout::SizeNode");
    SizeNode * node = new (block) SizeNode(nodeType, marginFlags);
    m_nodes.Add(node);
    return node;
}

// Containers and frames: checked placement, unbounded maximum dims.
CLayout::SizeNode * CLayout::PushPlaced (ENodeType nodeType, unsigned hPlace, unsigned vPlace, bool advance) {
    const uint32_t marginFlags = MakeMarginFlags(hPlace, vPlace, advance);
    ValidateMarginFlags(marginFlags);
    SizeNode * node = Push(nodeType, marginFlags);
    node->SetDims({ UNBOUNDED, UNBOUNDED }, DIMS_MAXIMUM);
    return node;
}

// Opens a container: the nodes added until the matching End are its children. The returned node
// can be given dims and margins.
CLayout::SizeNode * CLayout::BeginColumn (unsigned hPlace, unsigned vPlace, bool advance) {
    return PushPlaced(CODE_COLUMN, hPlace, vPlace, advance);
}

CLayout::SizeNode * CLayout::BeginRow (unsigned hPlace, unsigned vPlace, bool advance) {
    return PushPlaced(CODE_ROW, hPlace, vPlace, advance);
}

CLayout::SizeNode * CLayout::AddFrame (uint32_t childCode, unsigned hPlace, unsigned vPlace, bool advance) {
    SizeNode * node = PushPlaced(CODE_FRAME, hPlace, vPlace, advance);
    // Only the code is stored. The walks look the child up each time, so it may be created, hidden
    // or destroyed after the layout is built.
    node->m_value.childCode = childCode;
    return node;
}

// A spacer is a leaf and needs no End. It asks to advance on both axes, and the walks keep only
// the axis its container runs along, so the same call works in a row and in a column.
void CLayout::AddSpace (float size, unsigned hPlace, unsigned vPlace) {
    uint32_t marginFlags = MakeMarginFlags(hPlace, vPlace, true);
    if (marginFlags & (LEFT | RIGHT))
        marginFlags |= ADVANCE_H;
    if (marginFlags & (TOP | BOTTOM))
        marginFlags |= ADVANCE_V;
    ASSERT(marginFlags);
    // A filling spacer would have no edge to take its size from.
    ASSERT(!IS_TRUE(marginFlags & (FILL_H | FILL_V)));
    SizeNode * node = Push(CODE_SPACE, marginFlags);
    node->m_value.size = size;
}

void CLayout::End () {
    ASSERT(m_nodes.Count());
    // A null entry closes the innermost open container. The walks have no child counts and rely on
    // these markers to know where a container stops.
    m_nodes.Add(nullptr);
}

void CLayout::Clear () {
    for (unsigned i = 0; i < m_nodes.Count(); ++i) {
        // End markers are null and own nothing. The others were built by placement new, so the
        // destructor is called by hand before the memory returns to the pool.
        if (SizeNode * node = m_nodes[i]) {
            node->~SizeNode();
            s_nodePool.Free(node);
        }
    }
    m_nodes.Clear();
}

//===========================================================================
// Walks
//===========================================================================
bool CLayout::IsPresent (const SizeNode * node) const {
    if (node->m_nodeType != CODE_FRAME)
        return true;
    // Decides whether a frame takes part: a missing child never does, a hidden one only if its
    // node keeps its space. Without this test an absent frame would still add its margins.
    const FrameId child = FrameGetChild(m_frameId, node->m_value.childCode);
    if (!child)
        return false;
    return FrameIsShown(child) || (node->m_dimsKind & SizeNode::DIMS_KIND_KEEP_SPACE);
}

const CLayout::SizeNode * CLayout::Child (unsigned index) const {
    if (index >= m_nodes.Count())
        ASSERTMSG("node == NULL");      // the array ended inside a container
    return m_nodes[index];
}

// Moves the index from a container onto its end marker without measuring anything.
void CLayout::SkipChildren (unsigned * index) const {
    // Counts open containers. For column, row, frame, end, end starting at index 0 the depth goes
    // 2, 2, 1, 0, and the index stops at 4, the column's own marker.
    unsigned depth = 1;
    while (depth) {
        const SizeNode * node = Child(++*index);
        if (!node)
            --depth;
        else if (node->m_nodeType == CODE_ROW || node->m_nodeType == CODE_COLUMN)
            ++depth;
    }
}

void CLayout::AssertBalanced (unsigned index) const {
    // The root's walk must end on the last entry, and that entry must be an end marker. The root
    // therefore has to be a container that encloses everything else, with each Begin matched by an
    // End.
    ASSERT(index == m_nodes.Count() - 1);
    if (m_nodes.Last())
        ASSERTMSG("*m_nodes.Top() == NULL");    // the tree does not end with an end marker
}

// Returns the size a node wants within maxDims, its margins included, and moves the index to the
// node's last entry. advanceMask names the axis the parent runs along and matters only to spacers.
FrameSizeF CLayout::MeasureNode (unsigned * index, const FrameSizeF & maxDims, uint32_t advanceMask) const {
    const SizeNode * thisNode = Child(*index);
    ASSERT(thisNode);
    const uint8_t kind = thisNode->m_dimsKind;
    const FrameSizeF & dims = thisNode->m_dims;

    FrameSizeF limit = maxDims;
    if (kind & SizeNode::DIMS_KIND_MAXIMUM) {
        limit.w = MathMinFloat(limit.w, dims.w);
        limit.h = MathMinFloat(limit.h, dims.h);
    }
    bool skipQuery = false;
    if (kind & SizeNode::DIMS_KIND_FIXED) {
        // One fixed axis replaces the offer on that axis, because the content must still be
        // measured for the other. With both fixed the answer is known and the content is not
        // asked.
        if (dims.w == 0 && dims.h != 0)
            limit.h = dims.h;
        else if (dims.w != 0 && dims.h == 0)
            limit.w = dims.w;
        else if (dims.w != 0 && dims.h != 0)
            skipQuery = true;
    }

    const float marginH = thisNode->m_margins.x0 + thisNode->m_margins.x1;
    const float marginV = thisNode->m_margins.y0 + thisNode->m_margins.y1;
    // Margins larger than the limit leave 0 rather than a negative offer.
    FrameSizeF localMaxDims = { MathMaxFloat(limit.w - marginH, 0), MathMaxFloat(limit.h - marginV, 0) };
    FrameSizeF size = { 0, 0 };
    bool present = true;

    switch (thisNode->m_nodeType) {
        case CODE_ROW:
        case CODE_COLUMN: {
            if (skipQuery) {
                // The children are not measured, but the index must still pass them, or the caller
                // would take the first child for the next sibling.
                SkipChildren(index);
                break;
            }
            const bool row = thisNode->m_nodeType == CODE_ROW;
            const uint32_t childMask = row ? ADVANCE_H : ADVANCE_V;
            // Steps to each child in turn; the recursive call starts on that entry and leaves the
            // index on its last one, so the next increment reaches the sibling or the end marker.
            while (const SizeNode * node = Child(++*index)) {
                FrameSizeF childSize = MeasureNode(index, localMaxDims, childMask);
                // Clipping the child to what is left keeps the subtractions below from going under
                // 0, which the asserts at the end of the loop require.
                childSize.w = MathMinFloat(childSize.w, localMaxDims.w);
                childSize.h = MathMinFloat(childSize.h, localMaxDims.h);
                const bool advances = IS_TRUE(node->m_marginFlags & ADVANCE_MASK);
                if (row) {
                    ASSERT(node->m_marginFlags & HORIZONTAL_MASK);
                    // An advancing child uses up room: a row offered 100 with children of 30 and
                    // 50 is 80 wide and has 20 left. A child without advance lies over the others
                    // and adds no width, though its height still counts.
                    if (advances) {
                        size.w += childSize.w;
                        localMaxDims.w -= childSize.w;
                    }
                    size.h = MathMaxFloat(size.h, childSize.h);
                }
                else {
                    ASSERT(node->m_marginFlags & VERTICAL_MASK);
                    size.w = MathMaxFloat(size.w, childSize.w);
                    if (advances) {
                        size.h += childSize.h;
                        localMaxDims.h -= childSize.h;
                    }
                }
                ASSERT(localMaxDims.w >= 0.0f);
                ASSERT(localMaxDims.h >= 0.0f);
            }
            break;
        }
        case CODE_FRAME:
            // An absent frame keeps a size of 0 and gets neither its dims nor its margins below.
            present = IsPresent(thisNode);
            if (present && !skipQuery)
                FrameMeasure(FrameGetChild(m_frameId, thisNode->m_value.childCode), &size, localMaxDims);
            break;
        case CODE_SPACE: {
            // Spacers are built without dims and AddSpace returns no node, so fixed dims cannot
            // occur here.
            ASSERT(!skipQuery);
            // Clears the advance bit of the axis across the parent, then the placement on that
            // axis. A spacer of 10 marked LEFT and TOP measures 10 by 0 in a row and 0 by 10 in a
            // column.
            const uint32_t g = FilterMarginFlags(thisNode->m_marginFlags & ~(ADVANCE_MASK & ~advanceMask));
            if (g & (LEFT | RIGHT))
                size.w = thisNode->m_value.size;
            else if (g & (TOP | BOTTOM))
                size.h = thisNode->m_value.size;
            break;
        }
        default:
            ASSERT_SWITCH(thisNode->m_nodeType);
    }

    if (present) {
        // Fixed dims replace the measured size and minimum dims only raise it; an axis of 0 keeps
        // what was measured. Margins come on top: measured 30, minimum 50 and margins of 5 and 5
        // give 60.
        if (kind & SizeNode::DIMS_KIND_FIXED) {
            if (dims.w != 0)
                size.w = dims.w;
            if (dims.h != 0)
                size.h = dims.h;
        }
        else if (kind & SizeNode::DIMS_KIND_MINIMUM) {
            if (dims.w != 0)
                size.w = MathMaxFloat(size.w, dims.w);
            if (dims.h != 0)
                size.h = MathMaxFloat(size.h, dims.h);
        }
        size.w += marginH;
        size.h += marginV;
    }
    // No room on an axis (none given, or a row's children used it up): the whole offer.
    if (localMaxDims.w == 0)
        size.w = maxDims.w;
    if (localMaxDims.h == 0)
        size.h = maxDims.h;
    return size;
}

// Places one node in the space its container has left. The rectangle behind margins is both input
// and output: the node takes its share off and the next sibling gets the rest. The index moves as
// in MeasureNode.
void CLayout::ArrangeNode (unsigned * index, FrameRectF * margins, uint32_t advanceMask) const {
    const SizeNode * thisNode = Child(*index);
    ASSERT(thisNode);
    const FrameRectF rect = *margins;
    ASSERT(RectIsValid(rect));
    const FrameSizeF & dims = thisNode->m_dims;
    const uint8_t kind = thisNode->m_dimsKind;
    FrameSizeF available = { rect.x1 - rect.x0, rect.y1 - rect.y0 };
    if (kind & SizeNode::DIMS_KIND_MAXIMUM) {
        available.w = MathMinFloat(available.w, dims.w);
        available.h = MathMinFloat(available.h, dims.h);
    }

    uint32_t flags;
    // A node centred on both axes keeps no advance bits at all. Any other node keeps only the
    // advance along its parent's axis, so it can use up space in one direction only.
    if ((thisNode->m_marginFlags & ~ADVANCE_MASK) == CENTER)
        flags = CENTER;
    else
        flags = thisNode->m_marginFlags & ~(ADVANCE_MASK & ~advanceMask);

    // The rectangle is left untouched, so the next sibling moves up. A frame is a single entry, so
    // the index is already on its last one.
    if (!IsPresent(thisNode))
        return;                 // an absent frame takes no space and is not placed

    const FrameRectF & m = thisNode->m_margins;
    const float marginH = m.x0 + m.x1;
    const float marginV = m.y0 + m.y1;
    FrameRectF localMargins = rect;
    // A node held at an edge takes only the margin on that side now; the opposite margin follows
    // its content and is applied at the end. Centred and filling nodes need both margins at once.
    if (flags & LEFT)
        FrameMarginsInset(m.x0, LEFT, &localMargins);
    else if (flags & RIGHT)
        FrameMarginsInset(m.x1, RIGHT, &localMargins);
    else if (flags & (CENTER | FILL_H)) {
        FrameMarginsInset(m.x0, LEFT, &localMargins);
        FrameMarginsInset(m.x1, RIGHT, &localMargins);
    }
    // y grows upward, so y1 is the top edge and TOP goes with the y1 margin.
    if (flags & TOP)
        FrameMarginsInset(m.y1, TOP, &localMargins);
    else if (flags & BOTTOM)
        FrameMarginsInset(m.y0, BOTTOM, &localMargins);
    else if (flags & (CENTER | FILL_V)) {
        FrameMarginsInset(m.y0, BOTTOM, &localMargins);
        FrameMarginsInset(m.y1, TOP, &localMargins);
    }

    switch (thisNode->m_nodeType) {
        case CODE_ROW:
        case CODE_COLUMN: {
            const bool row = thisNode->m_nodeType == CODE_ROW;
            const uint32_t childMask = row ? ADVANCE_H : ADVANCE_V;
            // Measures the subtree with a copy of the index, because the loop below must still
            // walk the same children to place them.
            unsigned measureIndex = *index;
            FrameSizeF content = MeasureNode(&measureIndex, available, childMask);
            // MeasureNode includes the node's margins, which localMargins has already lost, so
            // they are taken off here to avoid counting them twice.
            content.w = MathMaxFloat(content.w - marginH, 0);
            content.h = MathMaxFloat(content.h - marginV, 0);

            // The children's area. An edge placement shrinks it to the content against that edge:
            // y from 0 to 100, TOP and a height of 30 give 70 to 100. A filled axis keeps the
            // whole length.
            FrameRectF fixedRect = localMargins;
            if (flags & BOTTOM)
                fixedRect.y1 = localMargins.y0 + content.h;
            else if (flags & TOP)
                fixedRect.y0 = localMargins.y1 - content.h;
            else if ((flags & CENTER) && !(flags & FILL_V)) {
                // Half the content goes to each side of the middle: 0 to 100 with a content of 40
                // gives 30 to 70.
                const float middle = 0.5f * (localMargins.y0 + localMargins.y1);
                fixedRect.y0 = middle - 0.5f * content.h;
                fixedRect.y1 = middle + 0.5f * content.h;
            }
            if (flags & LEFT)
                fixedRect.x1 = localMargins.x0 + content.w;
            else if (flags & RIGHT)
                fixedRect.x0 = localMargins.x1 - content.w;
            else if ((flags & CENTER) && !(flags & FILL_H)) {
                const float middle = 0.5f * (localMargins.x0 + localMargins.x1);
                fixedRect.x0 = middle - 0.5f * content.w;
                fixedRect.x1 = middle + 0.5f * content.w;
            }
            ASSERT(RectIsValid(fixedRect));

            // All children share fixedRect, each one cutting its part off, so their order in the
            // array is their order from the edge.
            while (const SizeNode * node = Child(++*index)) {
                ASSERT(thisNode->m_nodeType != CODE_ROW || IS_TRUE(node->m_marginFlags & HORIZONTAL_MASK));
                ASSERT(thisNode->m_nodeType != CODE_COLUMN || IS_TRUE(node->m_marginFlags & VERTICAL_MASK));
                ArrangeNode(index, &fixedRect, childMask);
            }

            // The children only used up fixedRect, so the container's own size is now taken from
            // the parent's rectangle. At most one advance bit is left in flags, hence the else. A
            // filling container has no edge and takes nothing off here.
            if (flags & ADVANCE_V) {
                if (flags & TOP)
                    FrameMarginsInset(content.h, TOP, &localMargins);
                else if (flags & BOTTOM)
                    FrameMarginsInset(content.h, BOTTOM, &localMargins);
            }
            else if (flags & ADVANCE_H) {
                if (flags & LEFT)
                    FrameMarginsInset(content.w, LEFT, &localMargins);
                else if (flags & RIGHT)
                    FrameMarginsInset(content.w, RIGHT, &localMargins);
            }
            break;
        }
        case CODE_FRAME: {
            // Starts with an empty mask, so an axis whose dims are 0 passes no size input at all.
            FrameMarginsParams params = {};
            // Fixed dims on a filled axis act as a maximum.
            const bool fixed = IS_TRUE(kind & SizeNode::DIMS_KIND_FIXED);
            const bool minimum = IS_TRUE(kind & SizeNode::DIMS_KIND_MINIMUM);
            AxisParams(dims.w, marginH, fixed && !(flags & FILL_H), minimum, s_widthInputs, &params.width,
                &params.inputMask);
            AxisParams(dims.h, marginV, fixed && !(flags & FILL_V), minimum, s_heightInputs, &params.height,
                &params.inputMask);
            FrameSetMargins(FrameGetChild(m_frameId, thisNode->m_value.childCode), flags, &localMargins, &params);
            break;
        }
        case CODE_SPACE:
            // A spacer places nothing; it only moves the edge it is held to by its size, along the
            // parent's axis.
            FrameMarginsInset(thisNode->m_value.size, FilterMarginFlags(flags), &localMargins);
            break;
        default:
            ASSERT_SWITCH(thisNode->m_nodeType);
    }

    // The trailing margin of an advancing node; a node that does not advance on an axis
    // leaves the container's rectangle as it was on that axis.
    if (flags & ADVANCE_H) {
        // Completes the share taken by the node. In a row from 0 to 200, a LEFT container 50 wide
        // with margins of 5 and 3 moves the edge to 5, then 55, then 58, where the next child
        // starts.
        if (flags & LEFT)
            FrameMarginsInset(m.x1, LEFT, &localMargins);
        else if (flags & RIGHT)
            FrameMarginsInset(m.x0, RIGHT, &localMargins);
    }
    else if (marginH != 0) {
        // Undoes the margin inset made for this node alone; otherwise the margins across the
        // container would add up from one sibling to the next.
        localMargins.x0 = rect.x0;
        localMargins.x1 = rect.x1;
    }
    if (flags & ADVANCE_V) {
        if (flags & TOP)
            FrameMarginsInset(m.y0, TOP, &localMargins);
        else if (flags & BOTTOM)
            FrameMarginsInset(m.y1, BOTTOM, &localMargins);
    }
    else if (marginV != 0) {
        localMargins.y0 = rect.y0;
        localMargins.y1 = rect.y1;
    }
    ASSERT(RectIsValid(localMargins));
    *margins = localMargins;
}

// Places the tree in rect, working on a copy. An empty layout does nothing. The frame must be set
// first, since children are looked up in it.
void CLayout::Arrange (const FrameRectF & rect) {
    ASSERT(m_frameId);
    if (!m_nodes.Count())
        return;
    FrameRectF margins = rect;
    unsigned index = 0;
    // The root is treated as if it stood in a column, as in Measure, so both walks filter its
    // flags alike.
    ArrangeNode(&index, &margins, ADVANCE_V);
    AssertBalanced(index);
}

FrameSizeF CLayout::Measure (const FrameSizeF & maxDims) const {
    ASSERT(m_frameId);
    if (!m_nodes.Count())
        return { 0, 0 };
    // A 0 from the caller means no limit on that axis. It has to become UNBOUNDED, because inside
    // the walk 0 means that there is no room left.
    const FrameSizeF limit = { maxDims.w != 0 ? maxDims.w : UNBOUNDED, maxDims.h != 0 ? maxDims.h : UNBOUNDED };
    unsigned index = 0;
    const FrameSizeF size = MeasureNode(&index, limit, ADVANCE_V);
    AssertBalanced(index);
    return size;
}

} // namespace Ui
