// The shore's interface: creation and destruction, the per-frame update, the lighting,
// what is drawn, and chunk kind 16.
#include <cmath>
#include "engine/map/shore/shrlocal.h"
#include "engine/map/maplocal.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "base/rtl/err.h"

namespace {

// Passes the calls on to the CShoreMap inside each CShore and picks the window's cells to draw.
// ShoreUpdate moves the window with the eye; ShoreRender relies on that eye and window, so the
// update comes first in a frame. The chunk routines keep one shore in map->shore, which must be
// null before a create or load.
const unsigned VIS_LEVEL = MAP_VIS_MIP_LEVELS - 1;      // one bit per terrain chunk

uint8_t LitByte (float e, uint8_t diffuse, float a, uint8_t ambient, float b) {
    // The light's cosine e scales the diffuse part, but not the ambient. With e = 0.5, diffuse 255
    // at intensity 1 and no ambient, the value is 127.5 and the byte 127.
    const float value = floorf((e * diffuse * a / 255 + ambient * b / 255) * 255);
    // Clamped before the cast, which is undefined for values outside the byte's range; the negated
    // test sends NaN to 0 as well.
    return !(value > 0) ? 0 : value > 255 ? 255 : (uint8_t)value;
}

} // namespace

// The shore owns its chains.
CShore::~CShore () {
    for (unsigned i = 0; i < chains.Count(); ++i)
        delete chains[i];
}

CShore * ShoreCreate (const float rect[4]) {
    CShore * shore = new CShore;
    shore->map.Init(rect);
    return shore;
}

void ShoreDestroy (CShore * shore) {
    delete shore;
}

unsigned ShoreGetChainCount (const CShore * shore) {
    ASSERT(shore);
    return shore->chains.Count();
}

void ShoreUpdate (CShore * shore, float elapsed, float waterHeight, const MathVec3 & eye) {
    ASSERT(shore);
    // The window moves first, so the waves are animated for the new eye position.
    shore->map.UpdateEye(*shore, eye);
    shore->map.Animate(elapsed, waterHeight);
}

void ShoreSetLighting (CShore * shore, const MathVec3 & lightDirection, const uint8_t diffuse[3],
    float diffuseIntensity, const uint8_t ambient[3], float ambientIntensity) {
    ASSERT(shore);
    CShoreMap & map = shore->map;
    map.lightDirection = lightDirection;
    // The light's part along the downward axis: the cosine of -L against up (0, 0, -1).
    const float e = lightDirection.z;
    for (unsigned k = 0; k < 3; ++k)
        map.colour[k] = LitByte(e, diffuse[k], diffuseIntensity, ambient[k], ambientIntensity);
    map.colour[3] = 255;
}

void ShoreRender (CShore * shore, TArray<GrModelHandle *> * models) {
    ASSERT(shore);
    ASSERT(models);
    CShoreMap & map = shore->map;
    map.visible.Clear();
    // Visibility's window starts 12 chunks before the eye's, rows from the map's top.
    const int32_t eyeX = (int32_t)floorf((map.eye.x - map.rect[0]) / XY_DIST) >> 5;
    const int32_t eyeY = (int32_t)floorf((map.rect[3] - map.eye.y) / XY_DIST) >> 5;
    const int32_t visX0 = eyeX - (int32_t)MAP_VIS_CAMERA_CHUNK, visY0 = eyeY - (int32_t)MAP_VIS_CAMERA_CHUNK;
    const uint32_t * level = MapVisGetLevel(MAP_VIS_DIRECT, VIS_LEVEL, nullptr);
    const uint32_t rowWords = ((MAP_CX >> VIS_LEVEL) + 31) >> 5;
    const int32_t rows = (int32_t)(MAP_CY >> VIS_LEVEL);
    for (int32_t y = map.window[1]; y < map.window[3]; ++y)
        for (int32_t x = map.window[0]; x < map.window[2]; ++x) {
            const int32_t bx = x - visX0;
            // Window rows count the other way from visibility's, so y is flipped: with bounds[3] =
            // 20, row 19 becomes row 0 before the offset.
            const int32_t by = (map.bounds[3] - 1 - y) - visY0;
            // Cells outside visibility's window are not drawn. The test must precede the bit read,
            // where a negative bx would become a huge word index.
            if (bx < 0 || bx >= rows || by < 0 || by >= rows)
                continue;
            if (!(level[by * rowWords + ((uint32_t)bx >> 5)] >> (bx & 31) & 1))
                continue;
            ShoreCell * cell = map.CellOf(x, y);
            // A cell may hold either model, both or none.
            if (cell->modelA)
                map.visible.Add(cell->modelA);
            if (cell->modelB)
                map.visible.Add(cell->modelB);
        }
    // Appended, so models already in the caller's list stay.
    models->AddArray(map.visible);
}

//===========================================================================
// Chunk kind 16
//===========================================================================
void ShoreChunkCreate (const MathVec2 &, unsigned, unsigned, MsProgress *, CMap * map) {
    ASSERT(!map->shore);
    const float rect[4] = { map->params.x0, map->params.y0, map->params.x1, map->params.y1 };
    map->shore = ShoreCreate(rect);
}

void ShoreChunkDestroy (unsigned stage, CMap * map) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_SWITCH(stage);
    ASSERT(map->shore);
    ShoreDestroy(map->shore);
    map->shore = nullptr;
}

int ShoreChunkLoad (unsigned stage, const wchar_t *, unsigned, unsigned bytes, const void * data,
    const wchar_t names[], MsProgress *, CMap * map) {
    if (stage != MAP_STAGE_BLOAT)
        ASSERT_SWITCH(stage);
    ASSERT(!map->shore);
    const float rect[4] = { map->params.x0, map->params.y0, map->params.x1, map->params.y1 };
    map->shore = ShoreImport(rect, bytes, data, names);
    // After a failed import map->shore stays null, and ShoreChunkDestroy asserts that it is set.
    return map->shore != nullptr;
}
