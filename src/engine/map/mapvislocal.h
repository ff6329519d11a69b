// Inside map visibility: the cell heights and sight-line grids behind the published
// levels, the precomputed visibility data of a map file (chunk kind 20) and what the
// debug display reads.
#pragma once
#include <cstdint>
#include "engine/map/mapvis.h"
#include "engine/map/maplocal.h"

// A cell's height range: lo is its highest point raised by the margin, hi its lowest
// point (z grows downward, so lo <= hi).
struct MapVisCell {
    float lo, hi;
};

const unsigned MAP_CHUNK_SIZE        = 32;           // tiles across a terrain chunk
const unsigned MAP_VIS_GRID_COLUMNS  = 416;          // height-grid row stride
const unsigned MAP_VIS_CHUNK_CELLS   = 16;           // cells across a terrain chunk
const unsigned MAP_VIS_CACHE_SIDE    = 26;
const float    MAP_VIS_EYE_LIFT      = 50;
const unsigned MAP_VIS_SECOND_RAY_STEPS = 10;

// Window facts of the last update, in tiles from the map's left and top edges.
struct MapVisWindow {
    int32_t  originX, originY;              // multiples of 32, may be negative
    uint32_t x0, y0, x1, y1;                // the part inside the map
    uint32_t cameraX, cameraY;              // the camera's cell
};

// Whether the map's precomputed visibility data is used (MapToggleVisData flips it).
bool                IMapVisUsesVisData ();
// The sight lines' result of the last sweep (13 words a row, bits 400-415 zero).
const uint32_t *    IMapVisGetWorking (unsigned visType);
// The cell heights of the window (MAP_VIS_GRID_COLUMNS a row, the first 400 used).
const MapVisCell *  IMapVisGetHeights ();
const MapVisWindow & IMapVisGetWindow ();
// Levels 1-4 of both types again from level 0 as it stands.
void                IMapVisReduce ();

//===========================================================================
// VisData: per terrain chunk a run-length code that lowers cells' lo
//===========================================================================
const uint32_t MAP_VIS_DATA_MAGIC   = 0x44534956;    // "VISD"
const uint32_t MAP_VIS_DATA_VERSION = 0;
const uint32_t MAP_VIS_DATA_NONE    = 0xFFFFFFFF;    // a chunk without an entry

class CMapVisData {
public:
    uint32_t   chunksX = 0;
    uint32_t   chunksY = 0;
    CByteArray data;
};

// Null, logged, for a chunk that cannot be applied safely.
CMapVisData * MapVisDataLoad (const float rect[4], unsigned bytes, const void * data);
// Lowers the lo of the 16 x 16 cells (row-major) of chunk (cx, cy); cells of a chunk
// without an entry are left alone.
void          MapVisDataApply (const CMapVisData * visData, uint32_t cx, uint32_t cy, MapVisCell cells[]);
void          MapVisDataDestroy (CMapVisData * visData);

// The map's routines of chunk kind 20.
void MapVisDataChunkCreate (const MathVec2 & dims, unsigned mapType, unsigned stage, MsProgress * progress, CMap * map);
void MapVisDataChunkDestroy (unsigned stage, CMap * map);
int  MapVisDataChunkLoad (unsigned stage, const wchar_t fileName[], unsigned mapType, unsigned bytes,
    const void * data, const wchar_t names[], MsProgress * progress, CMap * map);

//===========================================================================
// Debug display
//===========================================================================
const unsigned DEBUG_CX = 256;
const unsigned DEBUG_CY = 256;
const uint16_t MAP_VIS_DEBUG_BACKGROUND = 0x5555;
const uint16_t MAP_VIS_DEBUG_UNDERWATER = 13201;

// The 5-6-5 picture the debug display last drew (DEBUG_CX x DEBUG_CY), or null.
const uint16_t * IMapVisDebugGetImage ();
// A pixel darkened as hidden cells are.
uint16_t IMapVisDebugDarken (uint16_t pixel);
float IMapVisGetReflectionZ ();
