// Render targets and full-screen passes of post-processing.
#include <cstring>
#include "engine/services/postproc/postproclocal.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"

namespace {

// Draws full-screen passes, each a cached model over the unit square, from source textures into a
// render target or the back buffer. IPostProcSetupTargets chooses the targets,
// IPostProcPrepareTargets creates them or checks them against the device's size and reset count,
// and IPostProcPass then finds its model, binds its target and draws. The calls share s_targets,
// whose active field has to match what the device has bound, so binding goes through BindTarget or
// Validate. IPostProcReleaseTargets drops everything, after which setup has to run again.
const uint32_t TARGETS = 5;
const uint32_t PASS_ENTRIES = 13;
// Vertices along a side, giving 1600 vertices and 39 x 39 cells, well within 16-bit indices.
const uint32_t GRID_SIDE = 40;
const uint32_t PASS_MATERIAL_FLAGS = 0x3E0;
const uint32_t ALL_ONES = 0xFFFFFFFF;

struct TargetSet {
    // Set when creation does not validate; it turns later prepare calls away at once until setup
    // or release clears it.
    bool       failed = false;
    uint32_t   width = 0;
    uint32_t   height = 0;
    HGrTexture texture[TARGETS] = {};
    uint32_t   resetCount = ALL_ONES;
    uint32_t   createMask = 0;
    HGrTexture active = nullptr;            // bound render target, null for the back buffer
};

// A pass's model with the inputs it was built from. EntryModel reuses the model while these match;
// blobs are compared by address, not content.
struct PassEntry {
    const PostProcBlob * blob = nullptr;
    HGrModel             model = nullptr;
    bool                 grid = false;
    HGrTexture           source[2] = {};
};

TargetSet s_targets;
HGrGeoset s_quad;
HGrGeoset s_grid;
PassEntry s_entries[PASS_ENTRIES];

Coord2u TargetDims (uint32_t index) {
    if (index == 1 || index == 2)
        return { s_targets.width >> 2, s_targets.height >> 2 };
    return { s_targets.width, s_targets.height };
}

void CloseTargets () {
    for (HGrTexture & texture : s_targets.texture) {
        GrTextureDestroy(texture);
        texture = nullptr;
    }
    // The zero size makes the next prepare call with a real size create targets again, but with an
    // empty mask it creates none until IPostProcSetupTargets sets the bits.
    s_targets.width = s_targets.height = 0;
    s_targets.createMask = 0;
}

void BindTarget (HGrTexture texture, bool withDepth) {
    if (texture == s_targets.active)
        return;
    // Flushed before the switch, so that pending work still goes to the old target.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, texture, withDepth);
    s_targets.active = texture;
}

// Every existing target takes a draw: a flush that fails means the device cannot.
bool Validate () {
    bool ok = true;
    static const uint32_t ORDER[4] = { 3, 4, 1, 2 };
    for (uint32_t index : ORDER) {
        HGrTexture texture = s_targets.texture[index];
        if (!texture || !ok)
            continue;
        // This flush clears pending work, so that the one after the switch tests the new target
        // alone. After the first failure the remaining targets are skipped.
        ok = GrDeviceFlush(nullptr);
        if (ok) {
            GrDeviceSetRenderTarget(nullptr, texture, false);
            s_targets.active = texture;
            ok = GrDeviceFlush(nullptr);
        }
    }
    // Done on failure too, so the back buffer is bound on return, as IPostProcPrepareTargets
    // asserts on entry.
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    s_targets.active = nullptr;
    return ok;
}

HGrGeoset CreateQuad () {
    static const float VERTICES[12] = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0 };
    // Both triangles wind the same way and share the diagonal from vertex 1 to vertex 2;
    // CreateGrid splits its cells alike.
    static const uint16_t INDICES[6] = { 0, 1, 2, 2, 1, 3 };
    return GrGeosetCreate(4, GR_FVF_POSITION, VERTICES, 6, INDICES, 0);
}

HGrGeoset CreateGrid () {
    const uint32_t vertexCount = GRID_SIDE * GRID_SIDE;
    const uint32_t cells = GRID_SIDE - 1;
    const uint32_t indexCount = cells * cells * 6;
    float * vertices = (float *)MEMALLOC(vertexCount * 3 * sizeof(float), 0);
    uint16_t * indices = (uint16_t *)MEMALLOC(indexCount * sizeof(uint16_t), 0);
    for (uint32_t row = 0; row < GRID_SIDE; ++row) {
        for (uint32_t column = 0; column < GRID_SIDE; ++column) {
            float * v = vertices + 3 * (row * GRID_SIDE + column);
            v[0] = (float)column / cells;
            v[1] = (float)row / cells;
            v[2] = 0;
        }
    }
    uint16_t * out = indices;
    for (uint32_t row = 0; row < cells; ++row) {
        for (uint32_t column = 0; column < cells; ++column) {
            // The cell's first corner. Row 1, column 2 gives 42, and the triangles 42, 43, 82 and
            // 82, 43, 83.
            const uint16_t i = (uint16_t)(row * GRID_SIDE + column);
            const uint16_t six[6] = { i, (uint16_t)(i + 1), (uint16_t)(i + GRID_SIDE), (uint16_t)(i + GRID_SIDE),
                                      (uint16_t)(i + 1), (uint16_t)(i + GRID_SIDE + 1) };
            memcpy(out, six, sizeof(six));
            out += 6;
        }
    }
    // The buffers go over with the transfer flags and are not freed here.
    return GrGeosetCreate(vertexCount, GR_FVF_POSITION, vertices, indexCount, indices,
        GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
}

HGrModel EntryModel (uint32_t index, const PostProcBlob * blob, bool grid, uint32_t texCount,
                     const HGrTexture textures[]) {
    ASSERT(texCount);
    PassEntry & entry = s_entries[index];
    // The second source is compared only when the pass uses one. Without a model nothing matches,
    // so a creation that failed is tried again on the next call.
    if (entry.model && entry.blob == blob && entry.grid == grid && entry.source[0] == textures[0] &&
        (texCount < 2 || entry.source[1] == textures[1]))
        return entry.model;
    HGrMaterial material = GrMaterialCreateFromData(blob->bytes, blob->data, texCount, textures, 0, nullptr,
        PASS_MATERIAL_FLAGS);
    if (grid && !s_grid)
        s_grid = CreateGrid();
    HGrGeoset geoset = grid ? s_grid : s_quad;
    if (entry.model) {
        GrModelSetSubmodelMaterial(entry.model, 0, material);
        // An existing model keeps its placement and gets a new material; its geometry changes only
        // when the pass switches between quad and grid.
        if (grid != entry.grid)
            GrModelSetSubmodelGeoset(entry.model, 0, geoset);
    }
    else {
        entry.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        if (entry.model)
            IPostProcPlaceModel(entry.model, true);
    }
    // Destroyed on both paths, since the entry keeps only the model and no material handle.
    GrMaterialDestroy(material);
    entry.blob = blob;
    entry.grid = grid;
    entry.source[0] = textures[0];
    entry.source[1] = texCount > 1 ? textures[1] : nullptr;
    return entry.model;
}

} // namespace

void IPostProcPlaceModel (HGrModel model, bool topDown) {
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    // A pass samples its sources at the generated coordinates, which are the quad's
    // positions: y 0 must be the target's top row, as texture v 0 is. A half turn about
    // x takes y to -y (and the quad's depth 0 to itself); the projection's rectangle
    // follows it down.
    if (topDown)
        GrTransformRotate(GR_TRANSFORM_VIEW, 3.1415927f, { 1, 0, 0 });
    // The point (1, 1) has turned to (1, -1), so the top-down rectangle spans y from -1 to 0
    // instead of 0 to 1.
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, topDown ? GrRect{ 0, -1, 1, 0 } : GrRect{ 0, 0, 1, 1 }, 1);
    // These two calls are passed no matrix, so they have to run before the pops, while the
    // transforms set above are current.
    GrModelSetTransform(model, 0);
    GrModelSetFrustum(model);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

//===========================================================================
// Targets
//===========================================================================
void IPostProcSetupTargets () {
    if (!s_quad)
        s_quad = CreateQuad();
    // 14 is binary 1110: targets 1, 2 and 3. Target 4 stays uncreated unless its bit is set as
    // well.
    s_targets.createMask |= 14;
    s_targets.failed = false;
    if (IPostProcPrepareTargets())
        return;
}

bool IPostProcPrepareTargets () {
    ASSERT(!s_targets.active);
    if (s_targets.failed)
        return false;
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    const uint32_t resets = GrDeviceGetResetCount(nullptr);
    if (width == s_targets.width && height == s_targets.height) {
        if (resets == s_targets.resetCount)
            return true;
        // Same size but a reset in between: the existing textures are kept if they still take a
        // draw, otherwise they are rebuilt below.
        if (Validate()) {
            s_targets.resetCount = resets;
            return true;
        }
    }
    // Recorded before the loop because TargetDims works from these fields.
    s_targets.width = width;
    s_targets.height = height;
    s_targets.resetCount = resets;
    // Not counted as a failure: failed stays false, so a later call with a real size creates the
    // targets.
    if (!width || !height)
        return false;
    static const uint32_t ORDER[4] = { 3, 4, 1, 2 };
    for (uint32_t index : ORDER) {
        if (!(s_targets.createMask & (1u << index)))
            continue;
        const Coord2u dims = TargetDims(index);
        // Resizing keeps the handle, so cached passes that sample this texture still match in
        // EntryModel.
        if (s_targets.texture[index])
            GrTextureResizeRenderTarget(s_targets.texture[index], dims, GR_FORMAT_XRGB8888);
        else
            s_targets.texture[index] = GrTextureCreateRenderTargetFormat(dims, GR_FORMAT_XRGB8888, true);
    }
    if (Validate()) {
        GrDeviceReset(nullptr);
        // Read again after the reset just made, so that the next call does not take it for a new
        // one and validate again.
        s_targets.resetCount = GrDeviceGetResetCount(nullptr);
        return true;
    }
    s_targets.failed = true;
    CloseTargets();
    return false;
}

void IPostProcReleaseTargets () {
    // Models are closed before the geosets and textures they were built with. The blank entry also
    // clears the cached inputs, so no later pass can match an old handle.
    for (PassEntry & entry : s_entries) {
        if (entry.model)
            HandleClose((HHandle)entry.model);
        entry = PassEntry();
    }
    if (s_quad)
        HandleClose((HHandle)s_quad);
    if (s_grid)
        HandleClose((HHandle)s_grid);
    s_quad = s_grid = nullptr;
    CloseTargets();
    s_targets = TargetSet();
}

// Index 0 gives null as well, since no texture is ever created for it.
HGrTexture IPostProcTarget (uint32_t index) {
    return index < TARGETS ? s_targets.texture[index] : nullptr;
}

void IPostProcBindBackBuffer () {
    BindTarget(nullptr, true);
}

void IPostProcBindScene () {
    BindTarget(s_targets.texture[3], true);
}

//===========================================================================
// Passes
//===========================================================================
void IPostProcPass (uint32_t entry, const PostProcBlob * blob, bool grid, uint32_t texCount,
                    const HGrTexture sources[], uint32_t target) {
    // Passes that differ in blob, geometry or sources should use different entries; sharing one
    // would rebuild the material at every change.
    HGrModel model = EntryModel(entry, blob, grid, texCount, sources);
    // Target 0 stands for the back buffer, the only one a pass binds with depth.
    BindTarget(target ? s_targets.texture[target] : nullptr, target == 0);
    if (model)
        GrDeviceDrawModels(nullptr, 1, &model, 1);
    // Finishes this pass before a following one samples its target.
    GrDeviceFlush(nullptr);
}

void IPostProcCopyBackBuffer (uint32_t dest) {
    ASSERT(dest < TARGETS && s_targets.texture[dest]);
    const Coord2u dims = TargetDims(dest);
    // The copy is one to one, which rules out the quarter-sized targets 1 and 2.
    ASSERT(dims.x == s_targets.width && dims.y == s_targets.height);
    GrDeviceFlush(nullptr);
    GrDeviceCopyBackBuffer(nullptr, s_targets.texture[dest]);
}

// The quarter sizes use the same shift as TargetDims, so they match the real textures: 1366 x 768
// gives 341 x 192, not 341.5.
void IPostProcTargetDims (float * fullWidth, float * fullHeight, float * quarterWidth, float * quarterHeight) {
    *fullWidth = (float)s_targets.width;
    *fullHeight = (float)s_targets.height;
    *quarterWidth = (float)(s_targets.width >> 2);
    *quarterHeight = (float)(s_targets.height >> 2);
}
