// Layout builder: places the child frames of one frame in nested rows and columns.
//
// A panel builds the tree once after creating its children: SetFrame names the frame
// whose children are placed, BeginColumn and BeginRow open containers, AddFrame adds a
// child by its child code, AddSpace a fixed gap, and End closes the current container.
// On its layout message (51) the panel calls Arrange with its client rectangle; on its
// measure message (52) it answers Measure of the offered size. Children are finally
// placed with FrameSetMargins, so placement along each axis follows the margin flags.
//
// Placement codes: horizontal 0 left, 1 centre, 2 right, 3 fill; vertical 0 top,
// 1 centre, 2 bottom, 3 fill. With advance a node consumes its container's remaining
// rectangle along the axes it is anchored on: later nodes of a row start after it, later
// nodes of a column below it. A node centred on both axes never advances.
//
// Contract: game thread only. Every misuse (contradictory or missing placement, a fill
// on a spacer, an unbalanced tree, arranging or measuring before SetFrame, an invalid
// rectangle) asserts. Nodes come from one pool shared by all layouts.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "engine/frame/frame.h"

namespace Ui {

// The base of layouts: its spacers use their flags as given.
class CLayoutBase {
public:
    virtual uint32_t FilterMarginFlags (uint32_t marginFlags) const;

protected:
    CLayoutBase () = default;
    ~CLayoutBase () = default;
};

class CLayout : public CLayoutBase {
public:
    // Margin flags, the same bits as FrameSetMargins'.
    static constexpr uint32_t BOTTOM    = FRAME_MARGINS_BOTTOM;
    static constexpr uint32_t CENTER    = FRAME_MARGINS_CENTER;
    static constexpr uint32_t LEFT      = FRAME_MARGINS_LEFT;
    static constexpr uint32_t RIGHT     = FRAME_MARGINS_RIGHT;
    static constexpr uint32_t TOP       = FRAME_MARGINS_TOP;
    static constexpr uint32_t FILL_H    = FRAME_MARGINS_FILL_H;
    static constexpr uint32_t FILL_V    = FRAME_MARGINS_FILL_V;
    static constexpr uint32_t ADVANCE_H = FRAME_MARGINS_ADVANCE_H;
    static constexpr uint32_t ADVANCE_V = FRAME_MARGINS_ADVANCE_V;
    static constexpr uint32_t HORIZONTAL_MASK = CENTER | LEFT | RIGHT | FILL_H;
    static constexpr uint32_t VERTICAL_MASK   = BOTTOM | CENTER | TOP | FILL_V;

    // The size that stands for "unbounded".
    static constexpr float UNBOUNDED = 100000.0f;

    enum EDimsType {
        DIMS_MAXIMUM,           // a component of 0 becomes UNBOUNDED
        DIMS_MINIMUM,
        DIMS_FIXED,             // a component of 0 leaves that axis free
    };

    enum ENodeType {
        CODE_COLUMN,
        CODE_FRAME,
        CODE_SPACE,
        CODE_ROW,
    };

    class SizeNode {
    public:
        virtual void SetDims (const FrameSizeF & dims, unsigned dimsType);
        // {left, bottom, right, top}
        virtual void SetMargins (const FrameRectF & margins);
        // On: the node keeps its space (and its frame is still placed) while the frame is hidden.
        virtual void SetFlag (bool on);

    private:
        friend class CLayout;
        static const uint8_t DIMS_KIND_MAXIMUM = 0x1;
        static const uint8_t DIMS_KIND_MINIMUM = 0x2;
        static const uint8_t DIMS_KIND_FIXED   = 0x4;
        static const uint8_t DIMS_KIND_TYPES   = 0x7;
        static const uint8_t DIMS_KIND_KEEP_SPACE = 0x8;

        SizeNode (ENodeType nodeType, uint32_t marginFlags);
        ~SizeNode () = default;

        union {
            uint32_t childCode;     // frame nodes
            float    size;          // spacers
        }          m_value;
        FrameSizeF m_dims;          // +infinity until set
        uint8_t    m_dimsKind;
        FrameRectF m_margins;       // {left, bottom, right, top}
        uint32_t   m_marginFlags;
        ENodeType  m_nodeType;
    };

    CLayout ();
    CLayout (const CLayout &) = delete;
    CLayout & operator= (const CLayout &) = delete;
    ~CLayout ();

    void       SetFrame (FrameId frameId);
    // Containers and frames start with maximum dims of UNBOUNDED on both axes.
    SizeNode * BeginColumn (unsigned hPlace, unsigned vPlace, bool advance);
    SizeNode * BeginRow (unsigned hPlace, unsigned vPlace, bool advance);
    SizeNode * AddFrame (uint32_t childCode, unsigned hPlace, unsigned vPlace, bool advance);
    // A gap of size units, advancing on the axes it is anchored on. A spacer must have
    // an edge along its container's axis: left or right in a row, top or bottom in a
    // column (arranging one without asserts).
    void       AddSpace (float size, unsigned hPlace, unsigned vPlace);
    void       End ();
    void       Clear ();

    // Places every child inside rect (client units of the frame); nothing without nodes.
    void       Arrange (const FrameRectF & rect);
    // The size the tree needs within maxDims (a component of 0: unbounded); (0, 0)
    // without nodes.
    FrameSizeF Measure (const FrameSizeF & maxDims) const;

    static uint32_t MakeMarginFlags (unsigned hPlace, unsigned vPlace, bool advance);
    static void     ValidateMarginFlags (uint32_t marginFlags);

    // A spacer's advance bits decide its axes: without ADVANCE_H it has no horizontal
    // placement, without ADVANCE_V no vertical one.
    uint32_t FilterMarginFlags (uint32_t marginFlags) const override;

private:
    SizeNode * Push (ENodeType nodeType, uint32_t marginFlags);
    SizeNode * PushPlaced (ENodeType nodeType, unsigned hPlace, unsigned vPlace, bool advance);
    bool       IsPresent (const SizeNode * node) const;
    FrameSizeF MeasureNode (unsigned * index, const FrameSizeF & maxDims, uint32_t advanceMask) const;
    void       ArrangeNode (unsigned * index, FrameRectF * margins, uint32_t advanceMask) const;
    void       SkipChildren (unsigned * index) const;
    const SizeNode * Child (unsigned index) const;    // the end marker gives null
    void       AssertBalanced (unsigned index) const;

    FrameId            m_frameId;
    TArray<SizeNode *> m_nodes;     // pre-order; each container ends with a null marker
};

} // namespace Ui
