// The shore's cell grid: the window of chunks around the eye, kept cells moved with it,
// and the waves.
#include <cmath>
#include "engine/map/shore/shrlocal.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"

namespace {

const float PI = 3.14159265358979f;

// Floors rather than truncates: with an origin of 0, 3071 is chunk 0 and 3072 chunk 1, but -1 is
// chunk -1 and not 0.
int32_t ChunkOf (float coordinate, float origin) {
    return (int32_t)floorf((coordinate - origin) / SHORE_CHUNK_DIMS);
}

bool InWindow (const int32_t w[4], int32_t x, int32_t y) {
    return x >= w[0] && x < w[2] && y >= w[1] && y < w[3];
}

// The negated comparison also turns a NaN into 0, and the upper limit keeps the cast within a
// byte.
uint8_t AlphaByte (float alpha) {
    const float value = alpha * 255;
    return !(value > 0) ? 0 : value >= 255 ? 255 : (uint8_t)floorf(value);
}

void AnimateWave (GrModelHandle * model, uint32_t submodel, float phase, bool layerB, const uint8_t colour[4]) {
    float alpha, offset;
    IShoreWave(phase, &alpha, &offset);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    // An offset of 1 moves the texture by 0.0625 and an offset of 0 by -1. Layer B is also shifted
    // along the shore, so the two layers do not show the same pattern in the same place.
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, { layerB ? SHORE_LAYER_B_OFFSET : 0, offset * 1.0625f - 1, 0 });
    GrModelSetTextureTransform(model, submodel);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    const uint32_t argb = (uint32_t)AlphaByte(alpha) << 24 | (uint32_t)colour[2] << 16 | (uint32_t)colour[1] << 8
        | colour[0];
    GrModelSetSubmodelColor(model, submodel, argb);
}

} // namespace

// At phase 0.25 the first half gives alpha 0.5 + 0.4 * 0.5^8, about 0.502, and offset 0.707; the
// eighth power holds the alpha near 0.5 until late in that half. At 0.75 the second half gives
// about 0.636 and 0.383.
void IShoreWave (float c, float * alpha, float * offset) {
    if (c < 0.5f) {
        *alpha = 0.5f + 0.4f * powf(2 * c, 8);
        *offset = cosf(PI * c);
    }
    else {
        *alpha = 0.9f * sinf(PI * (c - 0.5f));
        *offset = sinf(PI * (c - 0.5f) / 2);
    }
}

CShoreMap::~CShoreMap () {
    for (ShoreCell & cell : grid)
        ReleaseCell(&cell);
}

void CShoreMap::Init (const float mapRect[4]) {
    for (unsigned k = 0; k < 4; ++k)
        rect[k] = mapRect[k];
    const float width = rect[2] - rect[0], height = rect[3] - rect[1];
    // Outside the map, so that the first update builds the window.
    eye = { rect[0] - width, rect[3] + height, 0 };
    bounds[0] = bounds[1] = 0;
    // Rounds to the nearest whole chunk, so an extent that falls slightly short in floating point
    // does not lose its last chunk.
    bounds[2] = (int32_t)lroundf(width / SHORE_CHUNK_DIMS);
    bounds[3] = (int32_t)lroundf(height / SHORE_CHUNK_DIMS);
    // An empty window cannot overlap the next one, so the first update takes the path that builds
    // all the cells afresh.
    window[0] = window[1] = window[2] = window[3] = 0;
    materialFlags = SHORE_MATERIAL_UNTESTED;
    colour[0] = colour[1] = colour[2] = colour[3] = 255;
}

// The pointers are cleared because IShoreBuildCell asserts an empty cell, and because a cell may
// be released again later. An empty cell passes through unchanged.
void CShoreMap::ReleaseCell (ShoreCell * cell) {
    if (cell->modelA)
        HandleClose((HHandle)cell->modelA);
    if (cell->modelB)
        HandleClose((HHandle)cell->modelB);
    cell->modelA = cell->modelB = nullptr;
    cell->recipSpeeds.Clear();
}

// Cells are addressed from the window's corner: with the corner at (3, 4), chunk (5, 5) is cell 1
// * 11 + 2 = 13. A chunk before the corner wraps to a huge unsigned value and trips the asserts.
ShoreCell * CShoreMap::CellOf (int32_t x, int32_t y) {
    const uint32_t ox = (uint32_t)(x - window[0]), oy = (uint32_t)(y - window[1]);
    ASSERT(ox < SHORE_GRID_DIMS);
    ASSERT(oy < SHORE_GRID_DIMS);
    return &grid[oy * SHORE_GRID_DIMS + ox];
}

// Rebuilds cells only when the clamped eye enters another chunk. The window is at most 10 chunks a
// side, which fits the 11 of the grid.
void CShoreMap::UpdateEye (const CShore & shore, const MathVec3 & newEye) {
    const float x = fminf(fmaxf(newEye.x, rect[0]), rect[2]);
    const float y = fminf(fmaxf(newEye.y, rect[1]), rect[3]);
    if (x == eye.x && y == eye.y)
        return;
    const int32_t oldX = ChunkOf(eye.x, rect[0]), oldY = ChunkOf(eye.y, rect[1]);
    eye = { x, y, newEye.z };
    const int32_t cx = ChunkOf(x, rect[0]), cy = ChunkOf(y, rect[1]);
    if (cx == oldX && cy == oldY)
        return;

    int32_t next[4] = { cx - SHORE_WINDOW_REACH, cy - SHORE_WINDOW_REACH, cx + SHORE_WINDOW_REACH,
                        cy + SHORE_WINDOW_REACH };
    // On a map 4 chunks wide with the eye on its right edge, cx is 4: the window -1..9 is cut to
    // 0..4. If the cuts cross, that side becomes empty instead of reversed.
    for (unsigned k = 0; k < 2; ++k) {
        next[k] = next[k] > bounds[k] ? next[k] : bounds[k];
        next[k + 2] = next[k + 2] < bounds[k + 2] ? next[k + 2] : bounds[k + 2];
        if (next[k + 2] < next[k])
            next[k + 2] = next[k];
    }
    const bool overlap = next[0] < window[2] && window[0] < next[2] && next[1] < window[3] && window[1] < next[3];
    if (overlap) {
        // Kept chunks move to their cells under the new corner; the others go.
        ShoreCell moved[SHORE_GRID_DIMS * SHORE_GRID_DIMS];
        // CellOf still works from the old corner here, so the window must not change until this
        // loop is done.
        for (int32_t wy = window[1]; wy < window[3]; ++wy)
            for (int32_t wx = window[0]; wx < window[2]; ++wx) {
                ShoreCell * cell = CellOf(wx, wy);
                if (!InWindow(next, wx, wy)) {
                    ReleaseCell(cell);
                    continue;
                }
                // When the corner goes from 3 to 4, chunk 6 goes from column 3 to column 2.
                ShoreCell & target = moved[(wy - next[1]) * (int32_t)SHORE_GRID_DIMS + (wx - next[0])];
                target.recipSpeeds.AddArray(cell->recipSpeeds);
                target.modelA = cell->modelA;
                target.modelB = cell->modelB;
                // The handles change owner without being reopened. ShoreCell has no destructor
                // that closes them, so the temporary array releases nothing when it goes.
                cell->modelA = cell->modelB = nullptr;
                cell->recipSpeeds.Clear();
            }
        const int32_t old[4] = { window[0], window[1], window[2], window[3] };
        for (unsigned k = 0; k < 4; ++k)
            window[k] = next[k];
        // All cells are overwritten, also those that got nothing, so no stale pointer remains
        // beside its moved copy.
        for (unsigned i = 0; i < SHORE_GRID_DIMS * SHORE_GRID_DIMS; ++i) {
            grid[i].recipSpeeds.Clear();
            grid[i].recipSpeeds.AddArray(moved[i].recipSpeeds);
            grid[i].modelA = moved[i].modelA;
            grid[i].modelB = moved[i].modelB;
        }
        // Builds only chunks that were not in the old window; a kept chunk without strips is not
        // tried again. The window is already the new one, as CellOf needs.
        for (int32_t wy = window[1]; wy < window[3]; ++wy)
            for (int32_t wx = window[0]; wx < window[2]; ++wx)
                if (!InWindow(old, wx, wy))
                    IShoreBuildCell(this, shore, wx, wy, CellOf(wx, wy));
        return;
    }
    for (ShoreCell & cell : grid)
        ReleaseCell(&cell);
    for (unsigned k = 0; k < 4; ++k)
        window[k] = next[k];
    for (int32_t wy = window[1]; wy < window[3]; ++wy)
        for (int32_t wx = window[0]; wx < window[2]; ++wx)
            IShoreBuildCell(this, shore, wx, wy, CellOf(wx, wy));
}

void CShoreMap::Animate (float elapsed, float waterHeight) {
    waveTime += elapsed;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    // A water height above 0 counts as 0.
    GrTransformTranslate(GR_TRANSFORM_WORLD, { 0, 0, waterHeight <= 0 ? waterHeight : 0 });
    for (ShoreCell & cell : grid) {
        if (!cell.modelA)
            continue;
        GrModelSetTransform(cell.modelA, 0);
        GrModelSetTransform(cell.modelB, 0);
        for (unsigned j = 0; j < cell.recipSpeeds.Count(); ++j) {
            const float d = cell.recipSpeeds[j];
            // With a period of 4 seconds at time 5, layer A is at 0.25 and layer B, half a period
            // ahead, at 0.75. A period of 0 would divide by zero, so a still chain gets a fixed
            // phase.
            const float phaseA = d == 0 ? 0.5f : fmodf(waveTime / d, 1);
            const float phaseB = d == 0 ? 0.5f : fmodf((waveTime + d / 2) / d, 1);
            AnimateWave(cell.modelA, j, phaseA, false, colour);
            AnimateWave(cell.modelB, j, phaseB, true, colour);
        }
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}
