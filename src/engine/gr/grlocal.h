// Private interfaces between the modules of the graphics core (not for its callers).
#pragma once
#include <cstdint>
#include <cstring>
#include "engine/gr/ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grlight.h"

class GrIdObject;
class CIGrFrustum;
class CIGrPerfGraph;
class GrDebugDraw;
struct GrPerfRange;
struct Rect2u;

//===========================================================================
// Start-up (grinit.cpp runs these in order before the entry, and the shutdowns in
// reverse at exit)
//===========================================================================
void IGrPerfStartup ();
void IGrPerfShutdown ();
void IGrTransformStartup ();           // the stacks and the frustum pool
void IGrTransformShutdown ();
void IGrIdStartup ();
void IGrIdShutdown ();
void IGrMatConstStartup ();
void IGrMatConstShutdown ();
void IGrGeosetStartup ();              // the hit tests' scratch arrays
void IGrGeosetShutdown ();
void IGrModelStartup ();               // the combiner scratch arrays
void IGrModelShutdown ();
void IGrLightStartup ();               // the 32 driver light slots
void IGrLightShutdown ();
void IGrClothStartup ();               // the cloth output converters and scratch arrays
void IGrClothShutdown ();
void IGrFvfStartup ();                 // the fast vertex converters, in their order
void IGrFvfShutdown ();
void IGrTextureStartup ();             // the file cache and the change and modification lists
void IGrTextureShutdown ();
void IGrTextureCubeStartup ();         // the cube file cache
void IGrTextureCubeShutdown ();
void IGrFontStartup ();                // the empty font list
void IGrFontShutdown ();               // the band and the colour ramps too

//===========================================================================
// Devices
//===========================================================================
const unsigned GR_QUEUES         = 3;
const unsigned GR_QUEUE_DESTROY  = 0;    // resource destructions
const unsigned GR_QUEUE_RESOURCE = 1;    // resource announcements
const unsigned GR_QUEUE_DEVICE   = 2;    // everything else

unsigned IGrDeviceGetCount ();
uint32_t IGrDeviceGetDefaultId ();       // DDI_INVALID_ID without a default device
uint32_t IGrDeviceChooseInterface ();    // decided once: 1 or 2
uint32_t IGrDeviceGetMaterialQuality (uint32_t deviceId);   // metric 9, else 3

// A record of `bytes` bytes appended to a queue of a live device, its size word
// written; the caller writes the rest at once (the queue may move on the next append).
// While the driver reads that queue the record goes to the next one.
void *   IGrDeviceQueueAlloc (uint32_t deviceId, unsigned queue, uint32_t bytes);
inline void IGrDeviceQueueRecord (uint32_t deviceId, unsigned queue, const void * record, uint32_t bytes) {
    memcpy(IGrDeviceQueueAlloc(deviceId, queue, bytes), record, bytes);
}
// Keeps an object alive until the records now queued on the device have reached the
// driver: for records that carry an address inside the object.
void     IGrDeviceHoldUntilFlushed (uint32_t deviceId, GrIdObject * object);

// The capture call-back of command 16: converts the back buffer's overlap with the
// requested dimensions into the caller's format, or zero-fills without rows.
void GrDeviceCaptureConvert (void * callerData, uint32_t callerValue, const uint32_t callerWords[2],
    const void * pixels, uint32_t pixelFormat, const Coord2u * pixelDims, uint32_t pitch);

// Tests only: puts another driver entry in an interface slot and returns the old one;
// the default interface is chosen again afterwards. An empty slot answers
// DDI_RESULT_NO_API.
DdiEntryProc IGrDeviceSetDriverEntry (uint32_t interfaceId, DdiEntryProc entry);

//===========================================================================
// Performance counters and graphs
//===========================================================================
void            IGrPerfAddCounter (uint32_t counter, uint32_t delta);   // any counter
void            GrPerfEndFrame ();
// A graph with one reference held by the caller (IGrPerfGraphRelease drops it).
CIGrPerfGraph * IGrPerfGraphCreate (const wchar_t title[], uint32_t seriesCount, const wchar_t * const seriesName[],
    const uint32_t seriesColor[], const GrPerfRange & range, uint32_t toggleCount, const wchar_t * const toggleName[]);
void            IGrPerfGraphAddSample (CIGrPerfGraph * graph, const float samples[]);
void            IGrPerfGraphRelease (CIGrPerfGraph * graph);

// Call-backs of the driver table answered by the core's modules.
void DdiTrace (const char text[]);      // the debug trace hook: ignores its text
void DdiPerfAddCounter (uint32_t counter, uint32_t delta);
void DdiPerfGraphGetInfo (uint32_t graphId, DdiPerfGraphInfo * info);
void DdiPerfGraphSetToggles (uint32_t graphId, uint32_t bits);

//===========================================================================
// Transforms and frustum objects
//===========================================================================
// The top of the projection's inverse stack.
const GrMatrix & IGrTransformGetInverseProjection ();
// Tests only: the slot of a stack's top and its push level.
void IGrTransformGetIndexes (uint32_t transform, uint32_t * matrixIndex, uint32_t * pushIndex);
// Driver forms: the plain transpose (row vectors), and a projection's form (the plain
// one for orthographic projections, else the perspective form with depth 0 at w =
// 1/1024 and 1 at w = 1).
void IGrMatrixToDriver (const GrMatrix & m, DdiMatrix4 * out);
void IGrProjectionToDriver (const GrMatrix & m, DdiMatrix4 * out);
void IGrPerspectiveToDriver (const GrMatrix & m, DdiMatrix4 * out);

// The current frustum object (GrTransformGetFrustum), and dropping it when the
// projection or the view changes.
CIGrFrustum * IGrFrustumGetCurrent ();
void          IGrFrustumInvalidate ();
void          IGrFrustumAddRef (CIGrFrustum * frustum);
// The view matrix of a live frustum object, by DDI id (asserted).
const GrMatrix * IGrFrustumGetView (uint32_t frustumId);
// Releases the current object and destroys the pooled ones: the last device is gone.
void          IGrFrustumShutdown ();
void          IGrFrustumCreatePool ();      // start-up: an empty pool
void          IGrFrustumFreePool ();

// Call-back 38, and the arithmetic of the call-backs that read a model's transforms
// (the model module resolves the model and passes its arrays). Each output lives in
// a static array of its own call-back until that call-back runs again.
void DdiFrustumGetTransforms (uint32_t frustumId, DdiMatrix4 * view, DdiMatrix4 * projection, float eye[3]);
// 39: per world transform, the frustum's w as a plane in that transform's model space.
void IGrTransformDepthPlanes (uint32_t frustumId, unsigned count, const GrMatrix transforms[], const float ** planes);
// 41 and its direct form: each transform in the plain driver form, or as its 12 floats.
void IGrTransformWorldMatrices (unsigned count, const GrMatrix transforms[], const DdiMatrix4 ** matrices);
void IGrTransformWorldMatrices3x4 (unsigned count, const GrMatrix transforms[], const float ** matrices);
// 42 and 43: per stage (coordinate set) the transform that the low 8 bits of its index
// select; an index of -1 leaves that record as the last call left it.
void IGrTransformBumpMatrices (unsigned count, const int32_t indexes[], unsigned transformCount,
    const GrMatrix transforms[], const float ** matrices);
void IGrTransformTextureMatrices (unsigned count, const int32_t indexes[], const int32_t threeD[],
    unsigned transformCount, const GrMatrix transforms[], const DdiMatrix4 ** matrices);

//===========================================================================
// Lights
//===========================================================================
class CGrLightZone;
struct GrBound;

// The zone that models are attached to by default; not counted.
CGrLightZone * GrLightZoneGetCurrent ();
CGrLightZone * IGrLightZoneFromHandle (HGrLightZone zone);
void           IGrLightZoneAddRef (CGrLightZone * zone);
void           IGrLightZoneRelease (CGrLightZone * zone);
// A copy of the zone and its enabled lights, which it owns; one reference for the
// caller.
CGrLightZone * GrLightZoneClone (CGrLightZone * zone);
unsigned       IGrLightGetZoneCount ();              // tests only: zones alive

// The lights of a draw with that bound: the extra zone's, the model's zone's (or the
// current zone's), then the default zone's unless that zone is the default or
// exclusive. Each gets a driver slot outside *batchMask (a light's values are queued
// to the device, command 29, only when it had lost its slot); the slots go into both
// masks. False when the slots ran out: the masks hold what was taken, and the caller
// starts a new batch.
bool     GrLightGather (uint32_t deviceId, CGrLightZone * modelZone, CGrLightZone * extraZone, const GrBound & bound,
    uint32_t includeOmni, uint32_t * drawMask, uint32_t * batchMask);
uint32_t IGrLightGetBatchWord ();                   // the ambient word of a batch
// Forgets the owners of the slots handed out since the last release (the driver's
// lights are gone after a flush, a capture or a change of render target).
void     GrLightReleaseSlots ();
void     GrLightEndFrame ();                         // the frame's statistic to the counters

//===========================================================================
// Vertex conversion
//===========================================================================
// A fast converter: a straight loop over one pair of formats that writes exactly what
// the general path writes, ending at destTerm (asserted).
typedef void (* GrFvfConvertProc) (uint8_t * dest, uint8_t * destTerm, const uint8_t * source, uint32_t count,
    const GrMatrix * matrices);
struct GrFvfConverter {
    uint32_t         destFvf;
    uint32_t         sourceFvf;
    uint32_t         transform;
    GrFvfConvertProc convert;
};
const unsigned GR_FVF_FAST_CONVERTERS = 44;

// Every fast converter in the order of registration; the one for exactly that triple
// or null; and the general path, for comparing the two.
const GrFvfConverter * IGrFvfGetConverters ();
const GrFvfConverter * IGrFvfFindConverter (uint32_t destFvf, uint32_t sourceFvf, bool transform);
void IGrFvfConvertGeneral (void * dest, uint32_t destFvf, const void * source, uint32_t sourceFvf, uint32_t count,
    const GrMatrix * matrices, bool transform);

// Call-backs 14 and 15. Depths take the plane (4 floats) of the vertex's whole group
// word, or the first plane without groups.
void DdiFvfPlaneDistances (float * distances, const void * vertices, uint32_t format, uint32_t count,
    const float * planes);
void DdiFvfConvert (void * dest, uint32_t destFormat, const void * source, uint32_t sourceFormat, uint32_t count,
    const GrMatrix * transforms);

//===========================================================================
// Textures (grtex2d, grtexmod, grtexcube)
//===========================================================================
void GrTextureResetBudget ();            // the modification budget of the frame
void GrTextureEndFrame ();               // file loading, then the modification walk
void GrTextureCubeLoadPending ();
void IGrTextureFlushChanges ();          // re-announces changed rectangles (command 34)
// The texture data (DDI type 10) behind a texture handle, and making its bits final
// (file loaded, queued modifications applied).
GrIdObject * IGrTextureGetData (HGrTexture texture);
void         IGrTexturePrepare (HGrTexture texture);

// Call-backs 30 to 37.
void     DdiTextureReleaseBits (uint32_t textureId);
void     DdiTextureBlt (uint32_t textureId, void * destBits, uint32_t destFormat, uint32_t destPitch, uint32_t level);
void     DdiTextureBltRect (uint32_t textureId, void * const destBits[], uint32_t destFormat, const Coord2u * destPos,
    const Coord2u * destDims, const uint32_t destPitches[], const Rect2u * sourceRect, uint32_t levels);
void     DdiTextureCubeBlt (uint32_t textureId, uint32_t face, void * destBits, uint32_t destFormat,
    uint32_t destPitch, uint32_t level);
void     DdiTextureGetDesc (uint32_t textureId, Coord2u * dims, uint32_t * levels, uint32_t * flags);
uint32_t DdiTextureGetFormat (uint32_t textureId, uint32_t index, uint32_t * format, uint32_t * bitsPerPixel);
uint32_t DdiTextureGetType (uint32_t textureId);
uint32_t DdiTextureExists (uint32_t textureId);

// Finishes material files whose asynchronous reads have completed (grmatbin.cpp); the
// device calls it each frame.
void IGrMaterialPollFiles ();

//===========================================================================
// Debug drawing (grdebug.cpp): a device with a debug mode draws every submodel with a
// substitute material and may force its clears
//===========================================================================
// Null for modes without a debug-draw object. Queues command 14 (the performance
// overlay, on for mode 1 only) to queue 1 of the default device.
GrDebugDraw * GrDebugCreate (uint32_t mode);
void          GrDebugRelease (GrDebugDraw * draw);                  // null is ignored
void          GrDebugFilterClear (GrDebugDraw * draw, uint32_t * flags, uint32_t * color);
// The substitute for a drawn material: chosen by the material flags and the shader
// flags, whose stored shader id, shader flags, texture-set id and material flags
// replace the drawn ones.
void          GrDebugGetMaterial (const GrDebugDraw * draw, uint32_t * shaderId, uint32_t * shaderFlags,
    uint32_t * textureSetId, uint32_t * materialFlags);
