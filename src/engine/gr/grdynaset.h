// Dynasets: geometry whose vertices and 16-bit indices the game rewrites as often as
// every frame. Lock the vertex or index storage, write exactly the locked count,
// unlock (vertices with the box of the written positions); the driver reads the data
// when it draws a later batch.
//
// Threads: the rendering thread only. Handles are created only in an interactive
// property context; close them with HandleClose.
#pragma once
#include <cstdint>
#include "base/rtl/mathutil.h"

struct GrDynasetHandle;
typedef GrDynasetHandle * HGrDynaset;

// Vertices of fvf (engine/gr/grfvf.h), one group following world transform
// transformIndex.
HGrDynaset GrDynasetCreate (uint32_t fvf, uint32_t transformIndex);
// Storage for count vertices (contents kept up to the new count); a second lock
// before the unlock asserts.
void *     GrDynasetLockVertices (HGrDynaset dynaset, uint32_t count);
// The box of the written positions becomes the bound; a box reaching past a million
// units on any axis, or not finite, leaves it empty (no extent for culling).
void       GrDynasetUnlockVertices (HGrDynaset dynaset, const MathVec3 & minimum, const MathVec3 & maximum);
// Storage for count indices, contents kept (new ones unset).
uint16_t * GrDynasetLockIndices (HGrDynaset dynaset, uint32_t count);
void       GrDynasetUnlockIndices (HGrDynaset dynaset);
// A copy of count indices, whatever the locks; 0 frees the storage.
void       GrDynasetSetIndices (HGrDynaset dynaset, uint32_t count, const uint16_t indices[]);
