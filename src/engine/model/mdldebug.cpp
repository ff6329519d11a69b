// Developer views of a model instance: two material kinds that recolour the whole model
// (its textures' mip levels, and a tint by its number of parts) and effect models drawn
// with it (collision layers and paths, normals, bone influence, bounds, lights, sounds).
// The collision stream is read from the file, so a plane or path record that makes no
// sense is skipped with a log line, never asserted. Game thread only.
#include <cmath>
#include "engine/model/mdlmtl_local.h"
#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgmem.h"

namespace IModel {

namespace {

// Length, in wide characters, of the path buffer that MdlTex has MdlResolvePath fill.
const unsigned PATH_CHARS = 260;
// Half the side of the square that each collision plane starts from. A volume that its planes do
// not close shows polygons reaching out this far.
const float    POLYGON_HALF_SIZE = 100000;
// A corner no further than this from a cutting plane counts as lying on it: it is kept and makes
// no crossing.
const float    CLIP_EPSILON = 1e-8f;
// Largest value that MdlClipCollisionPlanes accepts for d * (1 - n.n), which is zero for a normal
// of exactly unit length.
const float    UNIT_TOLERANCE = 1e-2f;
// Set over the archive file id in SetEffectModel, so a name whose id is 0 still gives its effect
// model a nonzero debug id.
const uint32_t DEBUG_ID_FLAG = 0xD0000000;
const uint32_t CYLINDER_SEGMENTS = 30;

// Mip-view textures per geometry, by texture path.
struct MipViews {
    // The key of the entry, compared as an address only. MdlReleaseDebugTextures has to take the
    // entry out before the geometry goes, or a later geometry at the same address would find these
    // textures.
    const CGeometry *  geometry;
    TArray<HGrTexture> textures;
};
// Owns its entries, at most one per geometry because FindMipViews searches before it adds. There
// is no lock, which holds only while one thread uses it.
TArray<MipViews *> s_mipViews;

// With make set, a geometry met for the first time gets every texture it names loaded and
// recoloured at once; later calls return the same entry. Without make, a missing entry gives null
// and nothing is loaded.
MipViews * FindMipViews (const CGeometry * g, bool make) {
    for (unsigned i = 0; i < s_mipViews.Count(); ++i) {
        if (s_mipViews[i]->geometry == g)
            return s_mipViews[i];
    }
    if (!make)
        return nullptr;
    MipViews * views = new MipViews;
    views->geometry = g;
    // Textures are added in the order of the names, so a layer's path index works for both lists.
    // MdlTex answers a failed load with a solid texture, which keeps the later ones in step.
    for (uint32_t i = 0; i < g->d.textureNames.count; ++i)
        views->textures.Add(MdlTex(g->m_name, g->d.textureNames.names[i]));
    s_mipViews.Add(views);
    return views;
}

// The handle stays owned by the entry and is not duplicated, so the caller must not destroy it. An
// index past the list or an empty slot shows as dark red, which sets it apart from the white that
// MdlTex gives for a file it can't use.
HGrTexture MipViewTexture (const MipViews * views, uint32_t texPathIndex) {
    // The bits outside the mask are no part of the index and would make the range test fail.
    const uint32_t index = texPathIndex & MDL_TEX_PATH_MASK;
    if (index >= views->textures.Count() || !views->textures[index])
        return MdlSolidTexture(MDL_SOLID_DARK_RED);
    return views->textures[index];
}

// One geoset of positions and normals.
struct CMesh {
    TArray<float>    vertices;        // x y z nx ny nz
    // Three per triangle. Being 16 bits wide, they are the reason why those who add vertices stop
    // before the mesh passes 0xFFFF of them.
    TArray<uint16_t> indices;

    uint32_t Count () const { return vertices.Count() / 6; }
    // Returns the index of the new vertex, so the first call for a polygon gives the base its
    // triangles count from.
    uint32_t Add (const MathVec3 & p, const MathVec3 & n) {
        const float v[6] = { p.x, p.y, p.z, n.x, n.y, n.z };
        vertices.AddRange(v, 6);
        return Count() - 1;
    }
    // The caller owns the geoset. A mesh without triangles gives null, which callers take as
    // nothing to draw. The six floats of a vertex have to stay in the order of the two format
    // flags, position and then normal.
    HGrGeoset Create () const {
        if (!indices.Count())
            return nullptr;
        return GrGeosetCreate(Count(), GR_FVF_POSITION | GR_FVF_NORMAL, vertices.Ptr(), indices.Count(),
            indices.Ptr(), 0);
    }
};

MathVec3 Cross (const MathVec3 & a, const MathVec3 & b) {
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}
float Dot (const MathVec3 & a, const MathVec3 & b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A vector of no length comes back as it is instead of being divided by zero. Path segments rely
// on this: two equal points, or one straight above the other, lead to zero vectors here.
MathVec3 Normalised (const MathVec3 & v) {
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? MathVec3{ v.x / length, v.y / length, v.z / length } : v;
}

// A geoset and what draws it in an effect model.
struct Part {
    // Owned by the part until CreateModel closes it, so a geoset that belongs to something else
    // must be duplicated before it is put here.
    HGrGeoset   geoset;
    HGrMaterial material;     // borrowed
    uint32_t    color;
};

// The first test that matches wins, so the order matters. Flags 5 give the colour of 0x1; exactly
// 12 has a colour of its own and must be tested before 0x4 and 0x8, which it contains; 0x1C is not
// 12 and takes the colour of 0x4. Only a layer without flags is opaque, the others have alpha
// 0x60.
uint32_t LayerColor (uint32_t flags) {
    if (!flags)
        return 0xFF000000;
    if (flags & 0x1)
        return 0x6000FF00;
    if (flags & 0x2)
        return 0x600000FF;
    if (flags == 12)
        return 0x60CF6060;
    if (flags & 0x4)
        return 0x60FFFF00;
    if (flags & 0x8)
        return 0x6000FFFF;
    return 0x60000000;
}

// Adds one part per collision volume, built from the polygons that MdlClipCollisionPlanes cuts
// from its planes. A model whose collision can't be opened adds none.
void CollisionLayers (const CModel * model, TArray<Part> * parts) {
    HFile file = ModelOpenCollision(model->m_geom->m_name, nullptr);
    if (!file)
        return;
    TArray<uint32_t> flags, counts;
    TArray<MathPlane> planes;
    // Flags and counts go by layer, while the planes of all the layers lie in one list, one layer
    // after another.
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    FileClose(file);
    // Index of the layer's first plane. With counts 6, 0 and 5 the layers start at 0, 6 and 6, and
    // the last one ends at 11.
    uint32_t first = 0;
    for (uint32_t layer = 0; layer < counts.Count(); ++layer) {
        const uint32_t n = counts[layer];
        if (first + n > planes.Count())
            break;
        // A volume of no planes has nothing to draw (and, as the last one, no plane at first).
        if (!n)
            continue;
        TArray<MathVec3> corners;
        TArray<uint32_t> polygonCounts;
        // The cast reads a MathPlane as four floats in a row, the normal and then the distance.
        // One count comes back per plane, zero ones included, so polygonCounts[p] goes with
        // planes[first + p].
        MdlClipCollisionPlanes(n, (const float (*)[4])(const void *)&planes[first], &corners, &polygonCounts);
        CMesh mesh;
        uint32_t at = 0;
        for (uint32_t p = 0; p < n; ++p) {
            const MathPlane & plane = planes[first + p];
            const MathVec3 normal = { plane.nx, plane.ny, plane.nz };
            const uint32_t k = polygonCounts[p];
            // Fewer than three corners make no area, and a polygon that would take the mesh past
            // what 16-bit indices reach is left out whole.
            if (k >= 3 && mesh.Count() + k <= 0xFFFF) {
                const uint32_t base = mesh.Count();
                for (uint32_t c = 0; c < k; ++c)
                    mesh.Add(corners[at + c], normal);
                // A fan around the first corner: five corners give (0,1,2), (0,2,3) and (0,3,4),
                // counted from base. This fills the polygon because clipping a square by planes
                // leaves it convex.
                for (uint32_t i = 2; i < k; ++i) {
                    const uint16_t tri[3] = { (uint16_t)base, (uint16_t)(base + i - 1), (uint16_t)(base + i) };
                    mesh.indices.AddRange(tri, 3);
                }
            }
            // Also steps over the corners of a polygon that was left out, or the next plane would
            // take them for its own.
            at += k;
        }
        if (HGrGeoset geoset = mesh.Create())
            parts->Add({ geoset, MdlBuiltInMaterial(MDL_BUILTIN_PLAIN_WHITE), LayerColor(flags[layer]) });
        first += n;
    }
}

// Path records: byte flags at 1 (0x1 a point, 0x2 the path's last point), class at 2, point at 4.
void CollisionPaths (const CModel * model, CMesh * tall, CMesh * low, CMesh flat[3]) {
    // Builds the walls and the flat marks in one pass, whichever of them the caller shows. When
    // the collision can't be opened the meshes stay empty, and AddMesh then adds nothing for them.
    HFile file = ModelOpenCollision(model->m_geom->m_name, nullptr);
    if (!file)
        return;
    uint32_t skeletonFlags, geometryFlags;
    TArray<ModelCollisionRecord> records;
    TArray<ModelCollisionCylinder> cylinders;
    ModelReadCollisionInfo(file, &skeletonFlags, &geometryFlags, &records, &cylinders);
    FileClose(file);
    // Reads the position without a range check, so i must be below the record count. The one call
    // that looks ahead comes after the test for a next record.
    const auto point = [&] (uint32_t i) {
        return MathVec3{ MdlF32(records[i].bytes + 4), MdlF32(records[i].bytes + 8), MdlF32(records[i].bytes + 12) };
    };
    // Up is towards lower z. It is the normal of the point marks, and crossed with a segment's
    // direction it gives the ribbon's sideways direction.
    const MathVec3 up = { 0, 0, -1 };
    // Each record is joined to the one after it. For A, B, C with C marked as the end, the pairs
    // are A-B and B-C; the step at the bottom then jumps over C, so no segment runs from C into
    // the next path.
    for (uint32_t i = 0; i < records.Count(); ++i) {
        const uint8_t flags = records[i].bytes[1], kind = records[i].bytes[2];
        const MathVec3 p = point(i);
        // A lone point becomes a flat square, 40 units wide, centred on it.
        if (flags & 0x1) {
            const float h = 20;
            CMesh & m = flat[2];
            // The mesh is full for 16-bit indices, so this mark is dropped; the records after it
            // are still read.
            if (m.Count() + 4 > 0xFFFF)
                continue;
            const uint32_t b = m.Add({ p.x - h, p.y - h, p.z }, up);
            m.Add({ p.x + h, p.y - h, p.z }, up);
            m.Add({ p.x + h, p.y + h, p.z }, up);
            m.Add({ p.x - h, p.y + h, p.z }, up);
            // Two triangles that share the diagonal from the first to the third corner.
            const uint16_t quad[6] = { (uint16_t)b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)b,
                                       (uint16_t)(b + 2), (uint16_t)(b + 3) };
            m.indices.AddRange(quad, 6);
            continue;
        }
        // A record marked as an end arrives here only when no segment led to it, since ends of
        // drawn segments are jumped over. It and the very last record have nothing to be joined
        // to.
        if (i + 1 >= records.Count() || (flags & 0x2)) {
            LogMsg(2, "Model effect view: path record %u of %u has no next point", i, records.Count());
            continue;
        }
        const MathVec3 q = point(i + 1);
        // Adds four corners, given in order round the quad, with one shared normal taken from the
        // first three. A segment of no length gives a zero normal, not a division by zero.
        const auto quadOf = [&] (CMesh & m, const MathVec3 a[4]) {
            if (m.Count() + 4 > 0xFFFF)
                return;
            const MathVec3 normal = Normalised(Cross({ a[1].x - a[0].x, a[1].y - a[0].y, a[1].z - a[0].z },
                                                     { a[2].x - a[0].x, a[2].y - a[0].y, a[2].z - a[0].z }));
            const uint32_t b = m.Add(a[0], normal);
            for (unsigned c = 1; c < 4; ++c)
                m.Add(a[c], normal);
            const uint16_t quad[6] = { (uint16_t)b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)b,
                                       (uint16_t)(b + 2), (uint16_t)(b + 3) };
            m.indices.AddRange(quad, 6);
        };
        // For class 0 the wall reaches 100 units to both sides of the path in z; for the others it
        // covers 25 units from the path towards lower z, which is upwards.
        const float l = kind ? 25.0f : 100.0f, u = kind ? 0.0f : 100.0f;
        const MathVec3 wall[4] = { { p.x, p.y, p.z - l }, { p.x, p.y, p.z + u }, { q.x, q.y, q.z + u },
                                   { q.x, q.y, q.z - l } };
        quadOf(kind ? *low : *tall, wall);
        const float w = kind ? 5.0f : 10.0f;
        // The segment's z is left out so that the ribbon is level across its width. A step along
        // +x gives the side (0, 1, 0), and the ribbon then runs from y - w to y + w. A straight
        // vertical step gives a zero side and a ribbon without width.
        const MathVec3 side = Normalised(Cross({ q.x - p.x, q.y - p.y, 0 }, up));
        const MathVec3 ribbon[4] = { { p.x - w * side.x, p.y - w * side.y, p.z }, { p.x + w * side.x, p.y + w * side.y, p.z },
                                     { q.x + w * side.x, q.y + w * side.y, q.z }, { q.x - w * side.x, q.y - w * side.y, q.z } };
        // The flat meshes are 0 for class 0, 1 for the other classes and 2 for the lone points;
        // the effect model of kind 4 gives each its own material.
        quadOf(flat[kind ? 1 : 0], ribbon);
        if (records[i + 1].bytes[1] & 0x2)
            ++i;          // the path ends at the next record
    }
}

void AddMesh (TArray<Part> * parts, const CMesh & mesh, EMdlBuiltIn material, uint32_t color) {
    if (HGrGeoset geoset = mesh.Create())
        parts->Add({ geoset, MdlBuiltInMaterial(material), color });
}

// Uses up the parts: their geoset handles are closed here whether or not a model came back, so a
// list can be turned into a model only once. The materials stay with whoever made them. No parts
// give null.
HGrModel CreateModel (const TArray<Part> & parts) {
    if (!parts.Count())
        return nullptr;
    TArray<HGrGeoset> geosets;
    TArray<HGrMaterial> materials;
    TArray<uint32_t> colors;
    for (unsigned i = 0; i < parts.Count(); ++i) {
        geosets.Add(parts[i].geoset);
        materials.Add(parts[i].material);
        colors.Add(parts[i].color);
    }
    HGrModel model = GrModelCreate(parts.Count(), geosets.Ptr(), materials.Ptr(), nullptr, colors.Ptr());
    for (unsigned i = 0; i < parts.Count(); ++i)
        HandleClose((HHandle)parts[i].geoset);
    return model;
}

// The stored heights have the opposite sign of z. Top 5 and bottom 1 span z from -5 to -1; top 5
// and bottom -1 are cut at 0 and span -5 to 0; top -2 ignores the bottom and spans 0 to 2.
HGrModel BoundsCylinder (const Cylinder & c) {
    float z0, z1;
    if (c.top < 0) {
        z0 = 0;
        z1 = -c.top;
    }
    else {
        z0 = -c.top;
        z1 = c.bottom < 0 ? 0 : -c.bottom;
    }
    HGrMaterial material = GrBuildSolidMaterial(0x80808080);
    HGrModel model = GrBuildCylinderModel(0, 0, c.radius, z0, z1, CYLINDER_SEGMENTS, material);
    GrMaterialDestroy(material);
    return model;
}

// Hands the built model over to the instance. Null leaves the instance as it was, which is how a
// kind with nothing to show ends. An earlier effect model is not closed here, so the field has to
// be empty already.
void SetEffectModel (CModel * model, HGrModel built) {
    if (!built)
        return;
    model->m_grEffectModel = built;
    GrModelSetDebugId(built, ExtractArchiveFileId(model->m_geom->m_name, nullptr) | DEBUG_ID_FLAG);
}

// Where the skeleton's sound events are heard: a small box at each event's point and
// a flat cylinder of its range around it.
bool SoundsModel (CModel * model) {
    // The parts only borrow the two materials made below, so these may be destroyed only after
    // CreateModel has used the parts. A skeleton without sound events gives no model and still
    // counts as success.
    const SkelData & s = model->m_skel->d;
    const float BOX_HALF_SIZE = 5, DEFAULT_RANGE = 1080, CYLINDER_HEIGHT = 50;
    HGrMaterial point = GrBuildSolidMaterialEx(0xA80000FF, 0x180, 0);
    HGrMaterial range = GrBuildSolidMaterialEx(0x7F00FF00, 0x140, 0);
    TArray<Part> parts;
    for (uint32_t i = 0; i < s.soundEventCount; ++i) {
        // Events are 18 bytes each: the range as a float at byte 8 and the position as three
        // signed 16-bit numbers from byte 12. The 64-bit product keeps the offset from wrapping at
        // high event numbers.
        const uint8_t * event = s.soundEvents + 18ull * i;
        // The cast to int16_t brings the sign back: 0xFFF6 is -10, not 65526.
        const MathVec3 p = { (float)(int16_t)MdlU16(event + 12), (float)(int16_t)MdlU16(event + 14),
                          (float)(int16_t)MdlU16(event + 16) };
        float radius = MdlF32(event + 8);
        if (!radius)
            radius = DEFAULT_RANGE;
        // Written as a negated test so that a range that is not a number fails it too. The radius
        // 0 set below then leaves out the cylinder, and the box is still drawn.
        if (!(radius > 0 && radius < 1e7f)) {
            LogMsg(2, "Model effect view: sound event %u has no usable range", i);
            radius = 0;
        }
        const MathVec3 h = { BOX_HALF_SIZE, BOX_HALF_SIZE, BOX_HALF_SIZE };
        if (HGrGeoset box = GrBuildBox({ p.x - h.x, p.y - h.y, p.z - h.z }, { p.x + h.x, p.y + h.y, p.z + h.z }))
            parts.Add({ box, point, 0xFFFFFFFF });
        if (radius > 0) {
            if (HGrGeoset ring = GrBuildCylinder(p.x, p.y, radius, p.z, p.z - CYLINDER_HEIGHT, CYLINDER_SEGMENTS))
                parts.Add({ ring, range, 0xFFFFFFFF });
        }
    }
    SetEffectModel(model, CreateModel(parts));
    GrMaterialDestroy(point);
    GrMaterialDestroy(range);
    return true;
}

// A line per vertex and direction: from the point to 4 units along the direction, as
// a degenerate triangle. Vertices are position and group word.
void AddLine (TArray<uint8_t> * lines, TArray<uint16_t> * indices, const uint8_t * vertex, const float * direction) {
    // Index of the line's first vertex; a vertex takes 16 bytes, 12 of position and 4 of group
    // word.
    const uint32_t first = lines->Count() / 16;
    float end[3];
    memcpy(end, vertex, 12);
    for (unsigned k = 0; k < 3; ++k)
        end[k] += 4 * direction[k];
    lines->AddRange(vertex, 16);
    // The second vertex starts as a copy of the first and only its position is overwritten. Both
    // ends keep the same group word and so move with the same bones.
    const uint32_t at = lines->Count();
    lines->AddRange(vertex, 16);
    memcpy(lines->Ptr() + at, end, 12);
    const uint16_t tri[3] = { (uint16_t)first, (uint16_t)(first + 1), (uint16_t)(first + 1) };
    indices->AddRange(tri, 3);
}

// The grouped geoset of kind 5 (normals, tangents and bitangents as lines) or kind 6
// (the bone count of each vertex's group as its colour) of one mesh with group words.
HGrGeoset PoseFollowingGeoset (const Mesh & mesh, uint32_t kind, const uint32_t bones[]) {
    // Every source format is read through one with all the directions; the loader
    // checked every group word.
    const uint32_t all = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
    // The fixed layout gives the offsets used below: group word at 12, normal at 16, tangent at
    // 28, bitangent at 40. Whether a direction is real has to be asked of mesh.fvf, not of this
    // layout.
    const uint32_t allBytes = GrFvfGetVertexBytes(all);
    TArray<uint8_t> source;
    source.SetCount(allBytes * mesh.vertexCount);
    ConvertFvf(source.Ptr(), 0, all, mesh.vertices, mesh.fvf, mesh.vertexCount, nullptr, false);
    TArray<uint8_t> out;
    TArray<uint16_t> indices;
    uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP;
    if (kind == 5) {
        const float down[3] = { 0, 0, -1 };
        const unsigned lines = 1 + ((mesh.fvf & GR_FVF_TANGENT) ? 1 : 0) + ((mesh.fvf & GR_FVF_BITANGENT) ? 1 : 0);
        // Each line takes two vertices, and 16-bit indices reach 65536 of them. With three lines a
        // vertex, 10922 vertices need 65532 and pass, while 10923 need 65538 and are refused.
        if (2ull * lines * mesh.vertexCount > 0x10000) {
            LogMsg(2, "Model effect view: a mesh of %u vertices has too many normal lines", mesh.vertexCount);
            return nullptr;
        }
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const uint8_t * vertex = source.Ptr() + (size_t)allBytes * v;
            // A mesh without normals still shows one line per vertex, along (0, 0, -1).
            AddLine(&out, &indices, vertex, (mesh.fvf & GR_FVF_NORMAL) ? (const float *)(vertex + 16) : down);
            if (mesh.fvf & GR_FVF_TANGENT)
                AddLine(&out, &indices, vertex, (const float *)(vertex + 28));
            if (mesh.fvf & GR_FVF_BITANGENT)
                AddLine(&out, &indices, vertex, (const float *)(vertex + 40));
        }
    }
    else {
        // The colour goes after the group word, so a vertex is 20 bytes here against 16 for the
        // lines.
        fvf |= GR_FVF_DIFFUSE;
        for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
            const uint8_t * vertex = source.Ptr() + (size_t)allBytes * v;
            const uint32_t color = MdlBoneInfluenceColor(mesh.groups[MdlU32(vertex + 12)]);
            out.AddRange(vertex, 16);
            out.AddRange((const uint8_t *)&color, 4);
        }
        // The vertices keep their number and order in this kind, so the mesh's own triangles fit
        // them unchanged.
        indices.AddRange(mesh.indices[0], mesh.indexCount[0]);
    }
    return GrGeosetCreateGrouped(out.Count() / GrFvfGetVertexBytes(fvf), fvf, out.Ptr(), indices.Count(),
        indices.Ptr(), mesh.groupCount, mesh.groups, mesh.boneCount, bones, 0);
}

// Kinds 5 and 6: each mesh whose vertices name their groups drawn as the kind shows it,
// the other meshes as the model draws them; it follows the model's pose.
bool PoseFollowingModel (CModel * model, uint32_t kind) {
    const CGeometry * g = model->m_geom;
    const GeomData & d = g->d;
    const MtlSet * set = model->m_iOpaqueMtls;
    TArray<Part> parts;
    TArray<uint32_t> bones;
    // The parts borrow the materials of the opaque set, and each geoset put into them has to be a
    // handle of its own.
    for (uint32_t i = 0; i < d.meshCount; ++i) {
        const Mesh & mesh = d.meshes[i];
        if (!(mesh.fvf & GR_FVF_GROUP)) {
            const HGrGeoset own = i < g->m_geosets.Count() ? g->m_geosets[i] : nullptr;
            // Duplicated because CreateModel closes the geoset of every part; without that the
            // geometry would lose its own handle.
            if (own && set && mesh.material < set->m_count)
                parts.Add({ (HGrGeoset)HandleDuplicate((HHandle)own), set->m_mtls[mesh.material], 0xFFFFFFFF });
            continue;
        }
        bones.SetCount(mesh.boneCount);
        // A slot without a bone is marked 0xFFFFFFFF, which is no usable index, and takes
        // d.boneNeed instead.
        for (uint32_t b = 0; b < mesh.boneCount; ++b)
            bones[b] = mesh.bones[b] == 0xFFFFFFFF ? d.boneNeed : mesh.bones[b];
        if (HGrGeoset geoset = PoseFollowingGeoset(mesh, kind, bones.Ptr()))
            parts.Add({ geoset, kind == 5 ? MdlBuiltInMaterial(MDL_BUILTIN_WHITE_LINE) : MdlFallbackMaterial(),
                        0xFFFFFFFF });
    }
    HGrModel built = CreateModel(parts);
    // With this flag, switching a mesh on or off is passed on to the effect model as well. The
    // other kinds leave it unset, as their submodels do not stand for the model's meshes.
    if (built)
        model->m_flags |= MODEL_FLAG_HAS_EFFECT_MODEL;
    SetEffectModel(model, built);
    return true;
}

} // namespace

//===========================================================================
// Collision polygons
//===========================================================================
void MdlClipCollisionPlanes (uint32_t planeCount, const float planes[][4], TArray<MathVec3> * corners,
    TArray<uint32_t> * counts) {
    // Each plane starts as a huge square that is cut by the other planes in turn, and what is left
    // is its face of the volume. Corners of all the planes are appended in one run, with one count
    // per plane. The six planes of a cube give six counts of 4 and 24 corners.
    for (uint32_t p = 0; p < planeCount; ++p) {
        const MathVec3 n = { planes[p][0], planes[p][1], planes[p][2] };
        const float d = planes[p][3];
        // The point of the plane nearest to the origin, which is true only for a unit normal; the
        // next lines test just that. A normal (0, 0, 2) with d = 10 gives c = (0, 0, -20) and
        // tdist = -30, and is refused.
        const MathVec3 c = { -d * n.x, -d * n.y, -d * n.z };
        const float tdist = Dot(n, c) + d;
        if (!(std::fabs(tdist) < UNIT_TOLERANCE)) {
            // Not a unit normal (or not a number): no polygon can be placed on it.
            LogMsg(2, "Model effect view: collision plane %u is not of unit length", p);
            // The zero holds the plane's place, so that the counts still go by plane number.
            counts->Add(0);
            continue;
        }
        // The cross product needs an axis well away from the normal. For normals nearly along z
        // the x axis is taken, because crossing with z would leave almost nothing to normalise.
        const MathVec3 reference = std::fabs(-n.z) > 0.95f ? MathVec3{ 1, 0, 0 } : MathVec3{ 0, 0, -1 };
        const MathVec3 u = Normalised(Cross(n, reference));
        const MathVec3 v = Normalised(Cross(n, u));
        TArray<MathVec3> polygon;
        const float s = POLYGON_HALF_SIZE;
        // The signs go round the square, so neighbours in the list are joined by an edge. The
        // clipping below relies on that order and keeps it.
        const float signs[4][2] = { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } };
        for (const auto & sign : signs)
            polygon.Add({ c.x + s * (sign[0] * u.x + sign[1] * v.x), c.y + s * (sign[0] * u.y + sign[1] * v.y),
                          c.z + s * (sign[0] * u.z + sign[1] * v.z) });
        for (uint32_t q = 0; q < planeCount && polygon.Count(); ++q) {
            if (q == p)
                continue;
            const MathVec3 m = { planes[q][0], planes[q][1], planes[q][2] };
            const float e = planes[q][3];
            TArray<float> w;
            bool dropped = false, kept = false;
            for (unsigned i = 0; i < polygon.Count(); ++i) {
                // Distance to the inner side of plane q, positive for what is kept, since the
                // normals point out of the volume. For the plane z = 10, with normal (0, 0, 1) and
                // e = -10, a corner at z = 12 gets -2 and is cut off.
                w.Add(-(Dot(m, polygon[i]) + e));
                dropped = dropped || w[i] < -CLIP_EPSILON;
                kept = kept || w[i] > CLIP_EPSILON;
            }
            if (!dropped)
                continue;
            TArray<MathVec3> clipped;
            // With nothing on the inner side the polygon becomes empty, which ends the loop over
            // the planes and gives a count of 0.
            if (kept) {
                for (unsigned i = 0; i < polygon.Count(); ++i) {
                    const unsigned j = (i + 1) % polygon.Count();
                    // A corner on the plane is kept here and is never part of a crossing, so it
                    // does not come out twice.
                    if (w[i] >= -CLIP_EPSILON)
                        clipped.Add(polygon[i]);
                    const bool cross = (w[i] > CLIP_EPSILON && w[j] < -CLIP_EPSILON)
                                    || (w[i] < -CLIP_EPSILON && w[j] > CLIP_EPSILON);
                    if (cross) {
                        // Where the edge meets the plane: with w 3 and -1 it is three quarters of
                        // the way from a to b. The two have opposite signs here, so the divisor
                        // can't be zero.
                        const float t = w[i] / (w[i] - w[j]);
                        const MathVec3 & a = polygon[i], & b = polygon[j];
                        clipped.Add({ a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z) });
                    }
                }
            }
            polygon = clipped;
        }
        corners->AddRange(polygon.Ptr(), polygon.Count());
        counts->Add(polygon.Count());
    }
}

//===========================================================================
// Mip view and complexity view
//===========================================================================
void MdlMipViewRecolor (EGrFormat format, Coord2u dims, uint32_t levels, void * const bits[]) {
    // Only the two end colours of each block are replaced; the texels' choices between them stay,
    // so the picture's shapes remain visible. Level 0 keeps its colours, and whatever is tinted on
    // screen comes from a smaller level.
    const bool dxt1 = format == GR_FORMAT_DXT1;
    // A DXT1 block is its 8 bytes of colour alone; in DXT3 and DXT5 the colour follows 8 bytes of
    // alpha, which must not be touched.
    const unsigned blockBytes = dxt1 ? 8 : 16, colorAt = dxt1 ? 0 : 8;
    for (uint32_t l = 1; l < levels; ++l) {
        const uint32_t width = dims.x >> l, height = dims.y >> l;
        if (!width || !height)
            break;
        // Levels of fewer than 16 texels keep their colours: 8 by 2 is still painted, 4 by 2 is
        // not.
        if (width * height < 16)
            continue;
        // Two 16-bit colours, the first in the low half: reds for level 1, greens for level 2,
        // blues from level 3 on. In each pair the first is the larger, which in DXT1 selects the
        // mode of four colours.
        const uint32_t c = l == 1 ? 0xF000F800 : l == 2 ? 0x07D007E0 : 0x001E001F;
        // A side below 4 still takes a whole block.
        const uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
        for (uint32_t b = 0; b < blocks; ++b) {
            uint8_t * block = (uint8_t *)bits[l] + blockBytes * b + colorAt;
            uint32_t value = c;
            // DXT1 reads a block whose first colour is not larger than the second as three colours
            // and a transparent one. Swapping the halves keeps that order, so cut-out texels stay
            // transparent. The test has to read the old colours before they are overwritten.
            if (dxt1 && MdlU16(block) <= MdlU16(block + 2))
                value = c << 16 | c >> 16;      // keeps the block's three-colour mode
            memcpy(block, &value, 4);
        }
    }
}

// The caller owns the handle returned. A texture that can't be found, read or recoloured gives a
// duplicate of the solid white one, so every result can be destroyed in the same way.
HGrTexture MdlTex (const wchar_t modelPath[], const wchar_t texturePath[]) {
    wchar_t path[PATH_CHARS];
    void ** bits = nullptr;
    EGrFormat format = GR_FORMATS;
    Coord2u dims = { 0, 0 };
    unsigned levels = 0;
    if (!MdlResolvePath(modelPath, texturePath, path, PATH_CHARS) || !*path)
        return GrTextureDuplicate(MdlSolidTexture(MDL_SOLID_WHITE));
    wchar_t * name = FileDisplayName(path);
    // When the read fails, bits is set to null so that the test further down neither uses nor
    // frees it.
    if (!GrImageReadFile(path, &bits, nullptr, &format, &dims, &levels)) {
        LogMsg(2, "MdlTex: can't load texture '%S'", name);
        bits = nullptr;
    }
    else if (!GrTextureDimsValid(dims)) {
        LogMsgW(2, L"MdlTex: Invalid texture dimensions for '%s'", name);
        MemFree(bits);
        bits = nullptr;
    }
    // Freed only now because both messages above print it.
    MemFree(name);
    // Only these three block formats have the end colours that MdlMipViewRecolor replaces; an
    // image of another format is freed and shown as white.
    if (!bits || (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5)) {
        if (bits)
            MemFree(bits);
        return GrTextureDuplicate(MdlSolidTexture(MDL_SOLID_WHITE));
    }
    // Counts the levels before a side halves to zero, and no more than the file has. An image of
    // 16 by 4 with 5 levels gives 16x4, 8x2 and 4x1, so 3.
    uint32_t reached = 0;
    for (uint32_t w = dims.x, h = dims.y; w && h && reached < levels; w /= 2, h /= 2)
        ++reached;
    MdlMipViewRecolor(format, dims, reached, bits);
    // The texture takes the image's block (ImgAlloc's layout) as it stands.
    return GrTextureCreate(bits, format, dims, reached, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The shift moves a full byte down by one colour channel per bone: 2 bones give red, 3 green, 4
// blue. One bone shifts by nothing, which would be black and is turned into white. The mask makes
// the colours repeat every four counts, so 5 is white again.
uint32_t MdlBoneInfluenceColor (uint32_t bones) {
    const uint32_t color = 0xFF000000u | (0xFF000000u >> ((8 * bones - 8) & 31));
    return color == 0xFF000000u ? 0xFFFFFFFFu : color;
}

// Fifteen steps from white over green and yellow to red, each channel moving by 51 so that five
// steps cover 255. No parts give white, 5 green, 10 yellow, 15 and more red; 7 gives 0xFF66FF00
// and 12 gives 0xFFFF9900.
uint32_t MdlComplexityColor (const CGeometry * g) {
    uint32_t n = g->d.meshCount + g->d.clouds.count + g->d.cloths.count + g->d.lightnings.count
               + g->d.segmentCount;
    if (n > 15)
        n = 15;
    uint32_t r, gr, b;
    if (n <= 5)
        r = b = 255 - 51 * n, gr = 255;
    else if (n <= 10)
        r = 51 * (n - 5), gr = 255, b = 0;
    else
        r = 255, gr = 255 - 51 * (n - 10), b = 0;
    return 0xFF000000 | r << 16 | gr << 8 | b;
}

// Fills the material slots of a set made for one of the debug keys. Layered materials take the
// first d.layeredCount slots and file materials follow, so m_mtls and the constant ranges must
// have room for both.
void MdlFillDebugSet (CGeometry * g, MtlSet * set) {
    const GeomData & d = g->d;
    // The white leaves the tint to the submodel colours, which MdlSetMaterialKind sets.
    if (set->m_key == MDL_KEY_COMPLEXITY) {
        for (uint32_t i = 0; i < set->m_count; ++i)
            set->m_mtls[i] = MdlNewHandle(MdlBuiltInMaterial(MDL_BUILTIN_PLAIN_WHITE));
        return;
    }
    const MipViews * views = FindMipViews(g, true);
    for (uint32_t i = 0; i < d.layeredCount; ++i) {
        const LayeredMtl & mtl = d.layered[i];
        LayerRun run;
        MdlLayeredRun(g, mtl, nullptr, &run);
        for (uint32_t l = 0; l < run.count; ++l) {
            // The run keeps the material's own states and only its textures are exchanged, so the
            // model is blended and lit as usual.
            run.textures[l] = MipViewTexture(views, d.layers[mtl.layerStart + l].texPathIndex);
            run.flags[l] |= 0x10000;
        }
        set->m_mtls[i] = MdlMaterialCreate(run, mtl.flags, mtl.sortOrder);
        if (!set->m_mtls[i])
            ASSERTMSG("newMtls->mtls[i]");
    }
    for (uint32_t i = 0; i < d.binaryCount; ++i) {
        const BinaryMtl & mtl = d.binary[i];
        HGrTexture textures[MDL_MAX_LAYERS];
        // Limits the layer count from the file to the size of the array above.
        const uint32_t layers = mtl.layerCount < MDL_MAX_LAYERS ? mtl.layerCount : MDL_MAX_LAYERS;
        for (uint32_t l = 0; l < layers; ++l)
            textures[l] = MipViewTexture(views, d.binaryLayers[mtl.layerStart + l].texPathIndex);
        TArray<uint32_t> transforms;
        // The second test stops at the end of the reference table when the material's own count
        // goes beyond it.
        for (uint32_t r = 0; r < mtl.refCount && mtl.refStart + r < d.refCount; ++r)
            transforms.Add(d.refs[mtl.refStart + r].transform);
        const wchar_t * file = mtl.amatIndex < d.materialFiles.count ? d.materialFiles.names[mtl.amatIndex] : L"";
        const uint32_t m = d.layeredCount + i;
        set->m_mtls[m] = MdlCreateFileMaterial(g->m_name, file, layers, textures, transforms.Count(),
            transforms.Ptr(), mtl.flags);
        if (!set->m_mtls[m])
            ASSERTMSG("newMtls->mtls[m_layeredMtls.mtlCount + i]");
        // From first to end, the end excluded, is this material's stretch of m_constants; one
        // without constants gets an empty stretch. MdlAnimateMaterialConstants walks it to find
        // what to animate.
        set->m_firstConst[m] = set->m_constants.Count();
        for (uint32_t c = 0; c < mtl.constCount && mtl.constStart + c < d.constCount; ++c)
            set->m_constants.Add(mtl.constStart + c);
        set->m_endConst[m] = set->m_constants.Count();
    }
}

// Closes the textures made for a geometry's mip view and forgets the entry. It may return at the
// first match since a geometry has at most one, and a geometry without an entry is left alone.
void MdlReleaseDebugTextures (CGeometry * g) {
    for (unsigned i = 0; i < s_mipViews.Count(); ++i) {
        if (s_mipViews[i]->geometry != g)
            continue;
        for (unsigned t = 0; t < s_mipViews[i]->textures.Count(); ++t)
            GrTextureDestroy(s_mipViews[i]->textures[t]);
        delete s_mipViews[i];
        s_mipViews.RemoveAt(i);
        return;
    }
}

//===========================================================================
// Kinds
//===========================================================================
bool MdlSetMaterialKind (CModel * model, uint32_t kind) {
    // Indexed by kind. Entry 0 only holds the place, as kind 0 goes back to the key from
    // MdlEffectKey.
    static const uint32_t s_keys[] = { 0, MDL_KEY_MIP_VIEW, MDL_KEY_COMPLEXITY };
    if (kind >= ARRSIZE(s_keys))
        return false;
    // Stored before the test for a loaded model, so the choice is remembered even though nothing
    // can be built yet.
    model->m_materialKind = kind;
    if (!(model->m_flags & MODEL_FLAG_LOADED))
        return true;
    const uint32_t key = kind ? s_keys[kind] : MdlEffectKey(model);
    MdlBuildMaterials(model->m_geom, key, model->m_blitTexs, model->m_skel->d.texTrackCount, &model->m_iOpaqueMtls,
        &model->m_flags);
    if (kind == 2 && model->m_grModel) {
        const uint32_t color = MdlComplexityColor(model->m_geom);
        const GeomData & d = model->m_geom->d;
        for (uint32_t i = 0; i < d.meshCount; ++i)
            GrModelSetSubmodelColor(model->m_grModel, i, color);
        // Cloth submodels are numbered after the meshes and the clouds. Clouds, lightnings and
        // streaks keep their colours, although they count towards the complexity.
        for (uint32_t i = 0; i < d.cloths.count; ++i)
            GrModelSetSubmodelColor(model->m_grModel, d.meshCount + d.clouds.count + i, color);
        // MdlAnimateColors stops at this flag; without it the next colour update would overwrite
        // the tint.
        model->m_flags |= MODEL_FLAG_NO_FADED_SET;
    }
    MdlApplyMaterialSet(model);
    return true;
}

// Builds the effect model of one kind. The answer is false only for kind 0 and kinds above 10; a
// model that is not loaded, or has nothing to show for the kind, still gives true. The instance
// must not have an effect model yet, as its handle would be lost.
bool MdlBuildEffectModel (CModel * model, uint32_t kind) {
    if (model->m_grEffectModel)
        ASSERTMSG("!m_grEffectModel");
    if (!kind || kind > 10)
        return false;
    if (!(model->m_flags & MODEL_FLAG_LOADED))
        return true;
    TArray<Part> parts;
    HGrModel built = nullptr;
    switch (kind) {
        case 1:
            CollisionLayers(model, &parts);
            break;
        case 2:
        case 3:
        case 4: {
            CMesh tall, low, flat[3];
            CollisionPaths(model, &tall, &low, flat);
            if (kind == 4) {
                AddMesh(&parts, flat[0], MDL_BUILTIN_RED, 0xFFFFFFFF);
                AddMesh(&parts, flat[1], MDL_BUILTIN_GREEN, 0xFFFFFFFF);
                AddMesh(&parts, flat[2], MDL_BUILTIN_WHITE, 0xFFFFFFFF);
                break;
            }
            // Kinds 2 and 3 share the collision geosets and the path walls; kind 3 adds the
            // collision layers on top.
            const GeomData & d = model->m_geom->d;
            for (uint32_t i = 0; model->m_geom->m_collisionGeosets && i < d.collisionCount; ++i) {
                // The geometry keeps its own handle; the duplicate is the one that CreateModel
                // closes.
                if (model->m_geom->m_collisionGeosets[i])
                    parts.Add({ (HGrGeoset)HandleDuplicate((HHandle)model->m_geom->m_collisionGeosets[i]),
                                MdlBuiltInMaterial(MDL_BUILTIN_BLUE_60), 0xFFFFFFFF });
            }
            AddMesh(&parts, tall, MDL_BUILTIN_RED_60, 0xFFFFFFFF);
            AddMesh(&parts, low, MDL_BUILTIN_GREEN_60, 0xFFFFFFFF);
            if (kind == 3)
                CollisionLayers(model, &parts);
            break;
        }
        case 7:
        case 8:
            built = BoundsCylinder(model->m_skel->d.cylinders[kind - 7]);
            break;
        case 9:
            if (model->m_geom->d.lightCount) {
                HGrMaterial material = GrBuildSolidMaterialEx(0xA8FFFF00, 0x100, 0);
                // A fixed column through the model's origin, which tells that the geometry has
                // lights but not where they are.
                built = GrBuildCylinderModel(0, 0, 100, -5000, 5000, CYLINDER_SEGMENTS, material);
                GrMaterialDestroy(material);
            }
            break;
        case 5:
        case 6:
            return PoseFollowingModel(model, kind);
        case 10:
            return SoundsModel(model);
        default:
            return true;
    }
    SetEffectModel(model, built ? built : CreateModel(parts));
    return true;
}

// Builds the effect model anew for the kind stored in the instance. The old one is closed and
// cleared first, because MdlBuildEffectModel expects none. With kind 0 nothing is touched.
void MdlRefreshEffectModel (CModel * model) {
    if (!model->m_effectModelKind)
        return;
    if (model->m_grEffectModel) {
        HandleClose((HHandle)model->m_grEffectModel);
        model->m_grEffectModel = nullptr;
    }
    // Cleared because only kinds 5 and 6 set it again.
    model->m_flags &= ~MODEL_FLAG_HAS_EFFECT_MODEL;
    MdlBuildEffectModel(model, model->m_effectModelKind);
}

} // namespace IModel
