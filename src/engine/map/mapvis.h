// Map visibility: once per frame, conservatively, which cells of the terrain around the
// camera can be seen at all, directly or mirrored in the water. A cell is 2 x 2 tiles
// (192 units); the window is 400 x 400 cells (25 x 25 terrain chunks) with the
// camera's chunk 13th along each axis. From the camera, sight lines run over the cells'
// height ranges to every cell of the window's border; cells that rise above the line
// are seen. The result, cut down to the view frustum's footprint, is published as one
// bit grid per visibility type at five resolutions. Heights are z values that grow
// downward: "above" is a smaller z.
//
// Level L of a type has 400 >> L rows of ((400 >> L) + 31) >> 5 words; cell x of a row
// is bit (x & 31) of word (x >> 5); rows run from the window's top (the map's y1 side)
// down; a level-L bit covers 2^L x 2^L cells. Bits past a row's last cell are 0.
//
// The state is module-wide: one map's visibility at a time. Game thread only.
#pragma once
#include <cstdint>
#include "base/rtl/array.h"
#include "base/rtl/mathutil.h"

struct GrModelHandle;

const unsigned MAP_VIS_TILES_PER_BIT_XY      = 2;
const unsigned MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
const unsigned MAP_VIS_MIP_LEVELS            = 5;
const unsigned MAP_CX                        = 400;     // cells across the window
const unsigned MAP_CY                        = 400;
const unsigned MAP_CX_DWORDS                 = 13;      // words of a level-0 row
const unsigned MAP_VIS_WINDOW_CHUNKS         = 25;
const unsigned MAP_VIS_CAMERA_CHUNK          = 12;      // the camera chunk's place in the window
const float    MAP_VIS_MARGIN_DEFAULT        = 240;

enum EMapVisType {
    MAP_VIS_DIRECT,                         // seen from the camera
    MAP_VIS_REFLECTION,                     // seen in the water mirror
    MAP_VIS_TYPES
};

// Each frame, with the eye and the reflection plane z (the negated water height).
// changed: the window was rebuilt or the sight lines swept again. reflectionVisible:
// some cell is seen in the mirror (the reflection pass is wanted). Needs the current
// map and a view frustum (a graphics device).
void MapVisUpdate (const MathVec3 & eye, float reflectionZ, bool * changed, bool * reflectionVisible);
// The first word of a level's bit grid and (optional) the word after its last.
const uint32_t * MapVisGetLevel (unsigned visType, unsigned level, const uint32_t ** end);
// Every map load, before its chunks are read: forget the cached chunks, force a window
// rebuild and a sweep, margin back to MAP_VIS_MARGIN_DEFAULT.
void MapVisReset ();
// The same within a map, its margin kept: the next update makes the visibility afresh.
void MapVisRefresh ();
// Every bit of every level of both types set (a new map's first frame).
void MapVisSetAllVisible ();
// How far (units) a cell's highest point is raised for the sight lines.
void MapVisSetMargin (float margin);
// Flips whether the map's precomputed visibility data is used, then resets.
void MapToggleVisData ();

// The debug display: a picture of the window (terrain colours, hidden cells darkened)
// and boxes of the cells near the camera. Update after everything else of a frame;
// the two hooks append the overlay and the boxes to a render list.
void MapVisDebugUpdate ();
void MapVisDebugAddOverlay (TArray<GrModelHandle *> * models);
void MapVisDebugAddLines (TArray<GrModelHandle *> * models);
void MapVisDebugRelease ();
