// Grid walks: the cells a line crosses, found edge by edge.
#include <cmath>
#include "engine/services/gridwalk.h"
#include "base/rtl/err.h"

namespace {

// A cell index for the clip range; out-of-range values and NaN (no cell) saturate.
int CellIndex (float value) {
    // The negated test lets NaN in as well, where it fails value < 0 and becomes 0. Limiting the
    // value first matters because converting a float that int can't hold is undefined.
    if (!(value > -1e9f))
        return value < 0 ? -1000000000 : 0;
    return value < 1e9f ? (int)value : 1000000000;
}

} // namespace

void CGridWalk::Init (const PartitionRect & rect, unsigned cols, unsigned rows) {
    ASSERT(cols && rows);
    m_clip  = false;
    m_rect  = rect;
    m_cols  = cols;
    m_rows  = rows;
    m_cellW = (rect.x1 - rect.x0) / cols;
    m_cellH = (rect.y1 - rect.y0) / rows;
}

bool CGridWalk::Begin (const MathVec2 & start, const MathVec2 & target) {
    const MathVec2 delta = { target.x - start.x, target.y - start.y };
    m_clip = false;
    // Cross compares its distance with m_remaining, so the direction needs unit length for both to
    // be measured alike.
    MathVec2NormalizeTo(&m_direction, delta);
    m_remaining = sqrtf(delta.x * delta.x + delta.y * delta.y);
    m_point = start;
    return FindStartCell();
}

bool CGridWalk::BeginClipped (const MathVec2 & start, const MathVec2 & direction, const PartitionRect & clip) {
    m_clip = true;
    m_point = start;
    m_direction = direction;
    // A clipped walk has no end point; it stops when a step would leave the clip range.
    m_remaining = INFINITY;
    // Columns count from x0 rightwards but rows from y1 downwards, so the clip's top edge gives
    // the first row. Floor for the first and ceil for the end index make half-open ranges that
    // include partly covered cells: with x0 = 0 and cells 10 wide, a clip from 15 to 32 gives 1
    // and 4, columns 1 to 3.
    m_clipRange[0] = CellIndex(floorf((MathMaxFloat(clip.x0, m_rect.x0) - m_rect.x0) / m_cellW));
    m_clipRange[1] = CellIndex(floorf((m_rect.y1 - MathMinFloat(clip.y1, m_rect.y1)) / m_cellH));
    m_clipRange[2] = CellIndex(ceilf((MathMinFloat(clip.x1, m_rect.x1) - m_rect.x0) / m_cellW));
    m_clipRange[3] = CellIndex(ceilf((m_rect.y1 - MathMaxFloat(clip.y0, m_rect.y0)) / m_cellH));
    return FindStartCell();
}

bool CGridWalk::InClipRange (int col, int row) const {
    // The indices are signed so that a step left from column 0 arrives as -1 and fails.
    if (m_clip)
        return col >= m_clipRange[0] && col < m_clipRange[2] && row >= m_clipRange[1] && row < m_clipRange[3];
    return col >= 0 && col < (int)m_cols && row >= 0 && row < (int)m_rows;
}

// Written so that a NaN anywhere is no crossing.
bool CGridWalk::Cross (const MathVec2 & from, const MathVec2 & along, float * distance) const {
    float t, u;
    if (!MathLineIntersect2(m_point, m_direction, from, along, &t, &u))
        return false;
    if (!(u >= 0 && u <= 1 && t >= 0 && t <= m_remaining))
        return false;
    *distance = t;
    return true;
}

void CGridWalk::Advance (float distance) {
    m_point.x += m_direction.x * distance;
    m_point.y += m_direction.y * distance;
    m_remaining -= distance;
}

bool CGridWalk::FindStartCell () {
    const PartitionRect & r = m_rect;
    const bool inside = m_point.x >= r.x0 && m_point.x < r.x1 && m_point.y >= r.y0 && m_point.y < r.y1;
    if (!inside) {
        if (m_direction.x == 0 && m_direction.y == 0)
            return false;
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        const MathVec2 borders[4][2] = {
            { { r.x0, r.y1 }, { w, 0 } },         // top
            { { r.x1, r.y0 }, { -w, 0 } },        // bottom
            { { r.x0, r.y0 }, { 0, h } },         // left
            { { r.x1, r.y1 }, { 0, -h } },        // right
        };
        bool found = false;
        float nearest = 0;
        for (const auto & border : borders) {
            float distance;
            // A line can cross two borders; the nearer crossing is where it enters the grid.
            if (Cross(border[0], border[1], &distance) && (!found || distance < nearest)) {
                nearest = distance;
                found = true;
            }
        }
        if (!found)
            return false;
        Advance(nearest);
    }
    // Rounding in Advance can leave the entry point slightly outside, which would make an index
    // negative.
    m_point.x = MathMinFloat(MathMaxFloat(m_point.x, r.x0), r.x1);
    m_point.y = MathMinFloat(MathMaxFloat(m_point.y, r.y0), r.y1);
    const float col = floorf((m_point.x - r.x0) / m_cellW);
    const float row = floorf((r.y1 - m_point.y) / m_cellH);
    // A point exactly on the right border belongs to the last column: with 4 columns 10 wide, x =
    // 40 gives 4, which is not below 3, so 3 is used.
    m_col = col < m_cols - 1 ? (unsigned)col : m_cols - 1;
    m_row = row < m_rows - 1 ? (unsigned)row : m_rows - 1;
    return !m_clip || InClipRange((int)m_col, (int)m_row);
}

// Only edges that the direction faces are tried, so the edge just entered through is not crossed
// back. Through a corner the row changes first, and the following call can change the column at
// distance 0. No crossing within m_remaining means that the line ends in this cell.
bool CGridWalk::Next () {
    const PartitionRect cell = GetCellRect();
    int col = (int)m_col, row = (int)m_row;
    float distance;
    if (m_direction.y > 0 && Cross({ cell.x0, cell.y1 }, { m_cellW, 0 }, &distance))
        --row;
    else if (m_direction.y < 0 && Cross({ cell.x1, cell.y0 }, { -m_cellW, 0 }, &distance))
        ++row;
    else if (m_direction.x > 0 && Cross({ cell.x1, cell.y1 }, { 0, -m_cellH }, &distance))
        ++col;
    else if (m_direction.x < 0 && Cross({ cell.x0, cell.y0 }, { 0, m_cellH }, &distance))
        --col;
    else
        return false;
    // Tested before anything is stored, so a failed step leaves point and cell as they were.
    if (!InClipRange(col, row))
        return false;
    Advance(distance);
    m_col = (unsigned)col;
    m_row = (unsigned)row;
    return true;
}

PartitionRect CGridWalk::GetCellRect () const {
    // Computed from the indices rather than from the previous cell, so rounding errors don't add
    // up over a long walk.
    const float x0 = m_rect.x0 + m_col * m_cellW;
    const float y1 = m_rect.y1 - m_row * m_cellH;
    return { x0, y1 - m_cellH, x0 + m_cellW, y1 };
}
