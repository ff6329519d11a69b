// Transform stacks and projections. Five stacks place everything in space: the
// projection, the view (world to camera space: x right, y up, z forward), the world
// transform of models, lights and geometry, and two texture-coordinate transforms.
// Builders multiply a stack's top on the right by a translation, rotation, scale,
// look-at, frustum, orthographic or perspective matrix, so the last one built applies
// first. The projection stack keeps its inverse beside it, level for level, in closed
// form: unprojection, screen rays and frustums need it every frame.
//
// A perspective projection built here puts the far plane at w = 1 and the near plane
// at w = 1/1024, so near = far / 1024 always. Screen coordinates are x / w and y / w,
// -1 to 1 across the view.
//
// A frustum object is a reference-counted snapshot of the view and projection with
// its culling planes; models keep one per draw and the driver reads its matrices by
// DDI id. Changing the projection or the view drops the current one; the next request
// builds another (from a pool), which needs a graphics device.
//
// Each stack holds 96 matrices and 29 open pushes; going past either, and every
// misuse below, asserts. Every stack starts as a matrix of zeros and nothing resets
// the stacks: load an identity (or a matrix) before multiplying, and balance pushes
// and pops.
//
// Threads: the rendering thread only; there is one set of stacks per process.
#pragma once
#include <cstdint>
#include "engine/gr/grmatrix.h"
#include "base/rtl/mathutil.h"

const uint32_t GR_TRANSFORM_PROJECTION = 0;
const uint32_t GR_TRANSFORM_VIEW       = 1;
const uint32_t GR_TRANSFORM_WORLD      = 2;
const uint32_t GR_TRANSFORM_TEXTURE    = 3;
const uint32_t GR_TRANSFORM_BUMP       = 4;
const uint32_t GR_TRANSFORMS           = 5;

// What the field of view of a perspective spans.
enum EGrPerspectiveType : uint32_t {
    GR_PERSPECTIVE_FIT,         // the diagonal, for screens no wider than 1.777778
    GR_PERSPECTIVE_HORIZONTAL,
    GR_PERSPECTIVE_VERTICAL,
    GR_PERSPECTIVE_TYPES
};

// GrTransformNormalize: the parts to remove.
const uint32_t GR_NORMALIZE_TRANSLATION = 1;
const uint32_t GR_NORMALIZE_ROTATION    = 2;    // keeps the row lengths as a scale
const uint32_t GR_NORMALIZE_SCALE       = 4;

struct GrRect {
    float x0, y0, x1, y1;
};

//===========================================================================
// Stack operations
//===========================================================================
// Both replace every matrix made since the last push. A projection loaded here gets
// its inverse by inversion (zeros when it has none), and a loaded projection or view
// drops the current frustum object, as every other change of those stacks does.
void GrTransformIdentity (uint32_t transform);
void GrTransformLoad (uint32_t transform, const GrMatrix & matrix);
// top = top x M for each builder's M.
void GrTransformMultiply (uint32_t transform, const float row0[4], const float row1[4], const float row2[4]);
void GrTransformTranslate (uint32_t transform, const MathVec3 & offset);
void GrTransformRotate (uint32_t transform, float angle, const MathVec3 & unitAxis);
// Scales are positive and below 10000 except on the texture stack (the per-axis forms
// also on the bump stack), and never on the view.
void GrTransformScale (uint32_t transform, float scale);
void GrTransformScaleVector (uint32_t transform, const MathVec3 & scale);
void GrTransformScaleTranslate (uint32_t transform, const MathVec3 & scale, const MathVec3 & offset);
void GrTransformLookAt (uint32_t transform, const MathVec3 & eye, const MathVec3 & target, const MathVec3 & unitUp);
// The rectangle spans the view at the far distance (so x / w runs -1..1 over x0..x1).
void GrTransformFrustum (uint32_t transform, const GrRect & rect, float farDistance);
// Depth runs 0 at the camera to 1 at `depth`.
void GrTransformOrtho (uint32_t transform, const GrRect & rect, float depth);
// Aspect is width over height; the screen form takes the default device's current
// mode (1 without a device or a size).
void GrTransformPerspective (uint32_t transform, float fieldOfView, float farDistance, float aspect,
    EGrPerspectiveType type);
void GrTransformPerspectiveScreen (uint32_t transform, float fieldOfView, float farDistance, EGrPerspectiveType type);
// A 2-D map of the source rectangle onto the destination, scaled by `scale` and moved
// by `offset`. With `homogeneous` the translation goes into the third column, for
// (u, v, 1) coordinates.
void GrTransformRectMap (uint32_t transform, const GrRect & source, const GrRect & dest, const MathVec2 & offset,
    const MathVec2 & scale, int32_t homogeneous);
void GrTransformNormalize (uint32_t transform, uint32_t flags);     // GR_NORMALIZE_*
// top = top x (current view)^-1; the view must be a rotation with a uniform scale.
void GrTransformMultiplyInverseView (uint32_t transform);

void GrTransformPush (uint32_t transform);
// Closes `count` (not 0) push levels; the top saved by the first of them returns.
void GrTransformPop (uint32_t transform, uint32_t count);
// A pop of `count` followed by a push (0: a push).
void GrTransformPopPush (uint32_t transform, uint32_t count);
// Closes one level: the new top is (old top)^-1 x (the matrix saved by the push).
void GrTransformPopInverseMultiply (uint32_t transform);
// Valid until the stack changes.
const GrMatrix * GrTransformGetTop (uint32_t transform);

//===========================================================================
// Queries and conversions
//===========================================================================
// In place, by the top or its inverse (exact on the projection; on the others the
// top must not scale non-uniformly).
void  GrTransformPoints (uint32_t transform, bool inverse, unsigned count, MathVec3 points[]);
void  GrTransformVectors (uint32_t transform, bool inverse, unsigned count, MathVec3 directions[]);
// Homogeneous view-space vectors (x, y, z, 1) to clip space in the driver's
// perspective form: divide by the resulting w.
void  GrTransformClipPlanes (unsigned count, MathVec4 vectors[]);
// The world point under a screen point on the near (or far) plane, and the unit world
// direction of the ray through it. Perspective projections only.
void  GrTransformUnproject (MathVec3 * out, float x, float y, int32_t farPlane);
void  GrTransformScreenRay (MathVec3 * out, float x, float y);
// Half-extents of a frustum over its far distance: (x, y).
void  GrTransformGetFieldOfViewTangents (MathVec2 * out);
float GrTransformConvertFieldOfView (float fieldOfView, float aspect, EGrPerspectiveType from,
    EGrPerspectiveType to);
// normal = unit((c - b) x (a - b)) by the table root, d = -normal . a.
void  MathPlaneFromPoints (MathPlane * out, const MathVec3 & a, const MathVec3 & b, const MathVec3 & c);
// The inverse of a rotation with a uniform scale and a translation, applied to a
// point or a direction.
void  GrMatrixInverseTransformPoint (const GrMatrix & m, MathVec3 * out, float x, float y, float z);
void  GrMatrixInverseTransformVector (const GrMatrix & m, MathVec3 * out, float x, float y, float z);

//===========================================================================
// Frustum objects
//===========================================================================
class CIGrFrustum;

// The current frustum object, built when there is none; no reference is added (a
// holder that keeps it takes one with IGrFrustumAddRef).
CIGrFrustum *    GrTransformGetFrustum ();
void             GrFrustumRelease (CIGrFrustum * frustum);
// Planes: left, bottom, right, top, far, normals pointing out (inside is negative).
// Points: the camera (the near face's centre for an orthographic projection), then the
// far corners at screen (-1, -1), (1, -1), (1, 1), (-1, 1).
void             GrFrustumGetPlanes (const CIGrFrustum * frustum, const MathPlane ** planes, const MathVec3 ** points);
// What GrBoundCullFrustum takes: the depth is the distance from the near face's centre
// to the far face's; occluders come as five planes each.
void             GrFrustumGetCullData (const CIGrFrustum * frustum, uint32_t * id, const MathPlane ** planes,
    float * depth, unsigned * occluderPlaneCount, const MathPlane ** occluderPlanes);
const GrMatrix * GrFrustumGetViewMatrix (const CIGrFrustum * frustum);
// Quads of 4 points that hide what lies behind them from the camera of the current
// frustum object, which keeps them until it is dropped.
void             GrTransformSetOccluders (unsigned quadCount, const MathVec3 quads[]);
