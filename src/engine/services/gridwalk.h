// A walk along a line through a regular grid of cells: the cells the line enters, in
// order. Rows count from the top of the grid (its y1) down, columns from x0 right. A
// walk ends (false) rather than leave the grid or its clip range; where the line meets
// a cell corner the walk takes the row first.
//
// Threads: the owner's; a walk is a value on the caller's stack.
#pragma once
#include "base/rtl/mathutil.h"
#include "engine/services/partition.h"

class CGridWalk {
public:
    // cols x rows cells over the rectangle; no walk yet.
    void Init (const PartitionRect & rect, unsigned cols, unsigned rows);
    // From start towards target, no further than target. False when the line never
    // enters the grid (a start outside it is first moved to the border it crosses).
    bool Begin (const MathVec2 & start, const MathVec2 & target);
    // From start along a unit direction without end, within the cells that the clip
    // rectangle touches.
    bool BeginClipped (const MathVec2 & start, const MathVec2 & direction, const PartitionRect & clip);
    // Into the next cell; false when the line ends or would leave the grid or clip range.
    bool Next ();

    PartitionRect   GetCellRect () const;
    unsigned        GetCol () const   { return m_col; }
    unsigned        GetRow () const   { return m_row; }
    const MathVec2 & GetPoint () const { return m_point; }   // where the line entered the cell

private:
    bool FindStartCell ();
    bool InClipRange (int col, int row) const;
    // Distance along the line to where it crosses the edge from `from` along `along`
    // within the remaining length, or false.
    bool Cross (const MathVec2 & from, const MathVec2 & along, float * distance) const;
    void Advance (float distance);

    bool          m_clip = false;
    int           m_clipRange[4] = {};          // col0, row0, col1, row1 (exclusive ends)
    float         m_remaining = 0;
    unsigned      m_cols = 0;
    unsigned      m_rows = 0;
    PartitionRect m_rect = {};
    MathVec2      m_point = {};
    MathVec2      m_direction = {};
    unsigned      m_col = 0;
    unsigned      m_row = 0;
    float         m_cellW = 0;
    float         m_cellH = 0;
};
