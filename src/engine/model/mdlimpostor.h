// Impostors: a far model drawn as one quad with a picture of it, taken from eight
// directions per model kind and facing sector and kept in shared render-target sheets.
// Game thread only. The instance build makes and releases them (MdlImpostorCreate,
// MdlImpostorRelease), placement moves them and the animation asks them every frame
// whether they stand in (model_local.h); this header holds the rest.
#pragma once
#include "engine/model/model_local.h"
#include "engine/gr/grtrans.h"

namespace IModel {

const uint32_t MODEL_IMPOSTOR_ANGLES    = 8;
const int32_t  IMP_FADE_UNITS           = 150000;   // a cross-fade lasts 1.5 s of model time
const uint32_t IMP_STATUS_NOT_AVAILABLE = 0;
const uint32_t IMP_STATUS_HELD          = 1;        // a sheet rectangle holds the picture
const uint32_t IMP_QUERY_NEAR_FALSE     = 0x1;      // a near eye answers false at once
const uint32_t IMP_QUERY_KEEP           = 0x2;      // the fade and the use counts stay
const uint32_t IMP_MATERIAL_FLAGS       = 0x40;
const uint32_t IMP_DUMMY_TEXFLAGS       = 0x12;

// The picture frame of a model kind: the rectangle that holds the model's bounding
// box seen from its camera, at the view depth of the farthest corner.
struct ImpostorFrame {
    GrRect rect;
    float  depth;
};

// The sector (0..7) of a direction in x and y.
uint32_t      ImpostorSector (float x, float y);
ImpostorFrame ImpostorComputeFrame (const Cylinder & cylinder, float impostorDistance);
Coord2u       ImpostorPictureSize (const Cylinder & cylinder);

// Ids start at 1; 0 is none.
uint32_t ImpostorCreate (CGeometry * geometry, CSkeleton * skeleton, const MathVec3 & position,
    const MathVec3 & facing, const MathVec3 & up, uint32_t creationFlag);
bool     ImpostorDestroy (uint32_t impostor);           // false for 0

// The built-in impostor material ("AMAT" data), little-endian words.
const uint32_t * ImpostorGetBlob (unsigned * words);

// For tests: pictures held, where a picture lies (null when none) and the target set.
uint32_t       ImpostorHeldPictures ();
const GrRect * ImpostorPictureRect (uint32_t impostor, uint32_t angle);
uint32_t       ImpostorSetOf (uint32_t impostor);

} // namespace IModel
