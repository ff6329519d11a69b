// Model instances: the placeholder of a file that gives nothing to draw, the build of a
// file with every kind of part (submodels in their order, colours, bindings, layer
// tables, emitters, lights, build-time sounds), geosets shared between instances, and
// composite models.
#include <cmath>
#include "modeltest.h"
#include "engine/gr/grcloudlocal.h"
#include "engine/gr/grgeometry.h"
#include "engine/gr/grmatlocal.h"

using namespace modeltest;

namespace {

class InstanceTest : public ModelTest {
protected:
    // The bounds of a submodel's geoset, from its vertex positions.
    static void Extent (const GrSubmodel & submodel, MathVec3 * low, MathVec3 * high) {
        const GrGeosetData & data = submodel.drawGeoset->Data();
        const uint32_t stride = data.m_stride;
        *low = { HUGE_VALF, HUGE_VALF, HUGE_VALF };
        *high = { -HUGE_VALF, -HUGE_VALF, -HUGE_VALF };
        for (uint32_t v = 0; v < data.m_vertexCount; ++v) {
            float p[3];
            memcpy(p, data.m_vertex + (size_t)v * stride, sizeof(p));
            low->x = std::min(low->x, p[0]), low->y = std::min(low->y, p[1]), low->z = std::min(low->z, p[2]);
            high->x = std::max(high->x, p[0]), high->y = std::max(high->y, p[1]), high->z = std::max(high->z, p[2]);
        }
    }
};

TEST_F(InstanceTest, FileWithoutDrawablePartsShowsThePlaceholder) {
    // Missing, without parts, without sequences, refused: a white cylinder of radius 36
    // from -72 to 0.
    for (const char * file : { "Missing.mdl", "Empty.mdl", "NoSequences.mdl", "MeshMaterial.mdl" }) {
        HModel model = Create(file);
        EXPECT_FALSE(ModelIsLoaded(model)) << file;
        const CIGrModel * graphics = Graphics(model);
        ASSERT_EQ(1u, graphics->m_submodel.Count()) << file;
        MathVec3 low, high;
        Extent(graphics->m_submodel[0], &low, &high);
        EXPECT_NEAR(-36, low.x, 0.01) << file;
        EXPECT_NEAR(36, high.y, 0.01) << file;
        EXPECT_NEAR(-72, low.z, 0.01) << file;
        EXPECT_NEAR(0, high.z, 0.01) << file;
        EXPECT_EQ(0xFFFFFFFFu, graphics->m_submodel[0].color) << file;
        TArray<HGrModel> drawn;
        ModelAnimate(model, 0.1f, &drawn, 0);
        EXPECT_EQ(1u, drawn.Count());
        Close(model);
    }
}

TEST_F(InstanceTest, BuildGivesEveryPartItsSubmodel) {
    HModel model = Create("Full.mdl", MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_MATERIALS_READY);
    ASSERT_TRUE(ModelIsLoaded(model));
    const CModel * m = Object(model);
    const GeomData & d = m->m_geom->d;
    const CIGrModel * graphics = Graphics(model);
    // Meshes, clouds, cloths, lightnings, streaks: 2 + 2 + 2 + 1 + 1.
    ASSERT_EQ(8u, graphics->m_submodel.Count());
    EXPECT_EQ(2u, m->m_clouds.Count());
    EXPECT_EQ(2u, m->m_cloths.Count());
    EXPECT_EQ(1u, m->m_lightnings.Count());
    EXPECT_EQ(1u, m->m_streaks.Count());
    EXPECT_EQ(2u, m->m_lights.Count());
    for (unsigned i = 0; i < graphics->m_submodel.Count(); ++i)
        EXPECT_EQ(0xFF66667Fu, graphics->m_submodel[i].color) << "submodel " << i;
    // Each submodel has the opaque set's material of the index its part names.
    const uint32_t materials[] = { d.meshes[0].material, d.meshes[1].material, 2, 3, 0, 2, 0, 2 };
    for (unsigned i = 0; i < ARRSIZE(materials); ++i) {
        const CIGrMaterial * expected = IGrMaterialFromHandle(m->m_iOpaqueMtls->m_mtls[materials[i]]);
        EXPECT_EQ(expected, graphics->m_submodel[i].material) << "submodel " << i;
    }
    const uint32_t expectedFlags = MODEL_FLAG_LOADED | MODEL_FLAG_ANIMATE_ALWAYS | MODEL_FLAG_COLOR_TRACKS
        | MODEL_FLAG_BINARY_MATERIALS | MODEL_FLAG_BUILD_SOUNDS | MODEL_FLAGS_AT_CREATION;
    EXPECT_EQ(expectedFlags, m->m_flags & expectedFlags);
    EXPECT_EQ(MODEL_FLAG2_LOD_1 | MODEL_FLAG2_MATERIALS_READY, m->m_flags2);
    EXPECT_EQ(0xF0000000u, graphics->m_debugId) << "a disk file has no archive id";
    // The emitters in key order, each in its cloud, shapes through the kind table.
    const CIGrCloud * first = IGrCloudFromHandle(m->m_clouds[0]);
    const CIGrCloud * second = IGrCloudFromHandle(m->m_clouds[1]);
    ASSERT_EQ(3u, first->m_emitters.Count());
    ASSERT_EQ(1u, second->m_emitters.Count());
    EXPECT_EQ(0u, first->m_emitters[0]->shape);      // key 1: kind 0
    EXPECT_EQ(4u, first->m_emitters[1]->shape);      // key 3: kind 7, past the table
    EXPECT_EQ(2u, first->m_emitters[2]->shape);      // key 5: kind 2, the model surface
    EXPECT_EQ(4u, second->m_emitters[0]->shape);     // key 0: kind 3
    EXPECT_EQ(2u, first->m_obstacles.Count());
    EXPECT_EQ(1u, second->m_obstacles.Count());
    EXPECT_EQ(4u * 8, first->m_flipbook.Count()) << "a flipbook of four cells";
    EXPECT_EQ(0u, second->m_flipbook.Count());
    Close(model);
}

TEST_F(InstanceTest, GeometryIsBoundToTheSkeletonOnce) {
    HModel model = Create("Full.mdl");
    const CGeometry * g = Object(model)->m_geom;
    const SkelData & s = Object(model)->m_skel->d;
    ASSERT_TRUE(g->m_bound);
    // The seven layer tables over the layered layers.
    ASSERT_EQ(4u, g->m_layerTexFlags.Count());
    EXPECT_EQ(0x42u, g->m_layerTexFlags[0]);
    EXPECT_EQ(0u, g->m_layerTexArg[0]);
    EXPECT_EQ(0x25u, g->m_layerTexArg[2]);
    EXPECT_EQ(-2, g->m_layerTexArray[2]);
    EXPECT_EQ(0xABCDu, g->m_layerHash[1]);
    EXPECT_EQ(6u, g->m_layerTexOp[1]);
    EXPECT_EQ(0x81u, g->m_layerPath[1]);
    // A hashed layer takes its texture track, which it animates by projection; the
    // generated layer without a transform takes the slot after the reserved identity.
    EXPECT_EQ(0u, g->m_layerAnimSlot[1]);
    EXPECT_EQ(0x20000000u, MdlU32(s.texTracks + 12) & 0x20000000u);
    EXPECT_EQ(2u, g->m_layerAnimSlot[2]);
    EXPECT_EQ(GR_TEXFLAG_TRANSFORM, g->m_layerTexFlags[2] & GR_TEXFLAG_TRANSFORM);
    // Colour tracks by key (their number), constants by kind, track references by hash.
    EXPECT_EQ(1u, g->d.layered[0].colorTrack);
    EXPECT_EQ(0u, g->d.binary[0].colorTrack) << "key 0x222 names no track";
    EXPECT_EQ(1u, g->d.constants[0].track) << "a vector track";
    EXPECT_EQ(1u, g->d.constants[1].track) << "a colour track";
    EXPECT_EQ(0u, g->d.refs[0].transform);
    EXPECT_EQ(2u, g->d.refs[1].transform) << "the projection slot after the identity";
    EXPECT_EQ(3u, g->m_baseTexs.Count());
    Close(model);
}

TEST_F(InstanceTest, InstancesShareGeosetsAndRecords) {
    HModel a = Create("Full.mdl");
    HModel b = Create("Full.mdl");
    const CModel * ma = Object(a);
    const CModel * mb = Object(b);
    EXPECT_EQ(ma->m_geom, mb->m_geom);
    EXPECT_EQ(ma->m_skel, mb->m_skel);
    const CIGrModel * ga = Graphics(a);
    const CIGrModel * gb = Graphics(b);
    EXPECT_NE(ga, gb);
    EXPECT_EQ(ga->m_submodel[0].drawGeoset, gb->m_submodel[0].drawGeoset);
    EXPECT_EQ(ga->m_submodel[1].drawGeoset, gb->m_submodel[1].drawGeoset);
    // Three levels a mesh: the cube's middle level is the finest (same count) by another
    // handle, its coarsest a geoset of its own on the same vertices.
    const CGeometry * g = ma->m_geom;
    ASSERT_EQ(6u, g->m_geosets.Count());
    EXPECT_EQ(IGrGeosetFromHandle(g->m_geosets[0]), IGrGeosetFromHandle(g->m_geosets[2]));
    EXPECT_NE(IGrGeosetFromHandle(g->m_geosets[0]), IGrGeosetFromHandle(g->m_geosets[4]));
    EXPECT_EQ(12u, IGrGeosetGetIndexCount(IGrGeosetFromHandle(g->m_geosets[4])));
    ModelSetKeepUnusedFiles(true);
    Close(a);
    Close(b);
    EXPECT_TRUE(ModelFileIsCached(MDL_KIND_GEOMETRY, File("Full.mdl").c_str())) << "kept on the unused list";
}

TEST_F(InstanceTest, MeshBoundToNoBoneTakesTheSlotAfterTheBones) {
    // A bone-table entry of -1 is read, marks the geometry and needs one bone; the
    // mesh's group is then placed through the slot numbered by the bone need.
    HModel model = Create("UnboundMesh.mdl");
    EXPECT_TRUE(ModelIsLoaded(model));
    const GeomData & d = Object(model)->m_geom->d;
    EXPECT_EQ(MODEL_GEOMETRY_FLAG_UNBOUND, d.geometryFlags & MODEL_GEOMETRY_FLAG_UNBOUND);
    EXPECT_EQ(1u, d.boneNeed);
    const TArray<uint32_t> & slots = Graphics(model)->m_submodel[0].drawGeoset->Data().m_transformIndex;
    EXPECT_EQ(1u, slots.Count());
    EXPECT_EQ(1u, slots.Count() ? slots[0] : ~0u);
    Close(model);
}

TEST_F(InstanceTest, BuildTimeSoundsUnlessAsked) {
    // The event whose sequence index is past the sequences plays at the model's place.
    HModel sounding = ModelCreate(File("Full.mdl").c_str(), { 100, 0, 0 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    const CModel * m = Object(sounding);
    ASSERT_EQ(1u, m->m_buildSounds.Count());
    EXPECT_TRUE(m->m_buildSounds[0].sound);
    EXPECT_EQ(10, m->m_buildSounds[0].offset.x);
    EXPECT_EQ(30, m->m_buildSounds[0].offset.z);
    MathVec3 point = m->m_buildSounds[0].offset;
    MdlPlacePoint(m, &point);
    EXPECT_EQ(110, point.x);
    HModel silent = Create("Full.mdl", MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_NO_SOUNDS);
    EXPECT_EQ(0u, Object(silent)->m_buildSounds.Count());
    EXPECT_EQ(0u, Object(silent)->m_flags & MODEL_FLAG_BUILD_SOUNDS);
    Close(sounding);
    Close(silent);
}

TEST_F(InstanceTest, ImpostorOfTheSkeletonUnlessAsked) {
    HModel wanted = Create("Full.mdl", 0);
    EXPECT_EQ(MODEL_FLAG_IMPOSTOR, Object(wanted)->m_flags & MODEL_FLAG_IMPOSTOR);
    EXPECT_FLOAT_EQ(3000 * 3000, Object(wanted)->m_impostorDistance);
    HModel refused = Create("Full.mdl", MODEL_CREATE_NO_IMPOSTOR);
    EXPECT_EQ(0u, Object(refused)->m_flags & MODEL_FLAG_IMPOSTOR);
    EXPECT_TRUE(std::isinf(Object(refused)->m_impostorDistance));
    Close(wanted);
    Close(refused);
}

TEST_F(InstanceTest, AnimateStandsTheRootAndUnboundSlotsAtThePlacement) {
    HModel model = ModelCreate(File("Full.mdl").c_str(), { 5, 6, 7 },
        MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_MATERIALS_READY, nullptr);
    TArray<HGrModel> drawn;
    ModelAnimate(model, 0.25f, &drawn, 0);
    ASSERT_EQ(1u, drawn.Count());
    TArray<GrMatrix> saved;
    IGrCombinerSaveTransforms(&Graphics(model)->m_combiner, &saved);
    // The root bone stays at its pivot; parts bound to no bone follow the placement.
    const uint32_t unbound = Object(model)->m_geom->d.boneNeed;
    ASSERT_GT(saved.Count(), unbound);
    for (uint32_t slot : { 0u, unbound }) {
        const GrMatrix & matrix = saved[slot];
        EXPECT_FLOAT_EQ(5, matrix.m[0][3]) << slot;
        EXPECT_FLOAT_EQ(7, matrix.m[2][3]) << slot;
    }
    EXPECT_EQ(25000, Object(model)->m_play.time);
    Close(model);
}

TEST_F(InstanceTest, CompositeShowsThePlaceholderAndKeepsItsLinks) {
    HModel composite = ModelCreateComposite(File("Body.mdl").c_str(), { 0, 0, 0 }, 0, nullptr);
    const CModel * m = Object(composite);
    EXPECT_FALSE(ModelIsLoaded(composite));
    ASSERT_TRUE(m->m_skel->m_parent);
    EXPECT_EQ(ModelFileFind(MDL_KIND_SKELETON, File("Body.mdl").c_str()), m->m_skel->m_parent);
    EXPECT_EQ(m->m_skel->m_parent->d.attachPoints, m->m_skel->d.attachPoints) << "the parent's blocks, shared";
    EXPECT_FALSE(ModelFileIsCached(MDL_KIND_GEOMETRY, L""));

    HModel child = Create("Cube.mdl");
    ModelLink(composite, 0xA, child, 0);
    EXPECT_EQ(1u, m->m_linkCount);
    const std::wstring parts[] = { File("Part1.mdl"), File("Part2.mdl") };
    const wchar_t * names[] = { parts[0].c_str(), parts[1].c_str() };
    uint32_t out[2] = { 7, 7 };
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        ModelSetGeometries(composite, 2, names, out);
        // Both parts' meshes carry no group words, so both are left out and the
        // composite stays the placeholder.
        EXPECT_FALSE(ModelIsLoaded(composite));
        EXPECT_EQ(0u, out[0]);
        EXPECT_EQ(1u, Graphics(composite)->m_layer);
        EXPECT_EQ(1u, m->m_linkCount) << "the link's key still exists";
        EXPECT_EQ(MODEL_FLAG_LINKED, Object(child)->m_flags & MODEL_FLAG_LINKED);
    }
    Close(child);
    Close(composite);
}

TEST_F(InstanceTest, CompositeRebuiltWhileFadingInAsksForItsMaterialsAgain) {
    // The materials count as ready from creation; a rebuild keeps that unless a fade-in
    // is pending, which means the old materials were not ready yet.
    const std::wstring part = File("Part1.mdl");
    const wchar_t * names[] = { part.c_str() };
    for (const bool pending : { false, true }) {
        HModel composite = ModelCreateComposite(File("Body.mdl").c_str(), { 0, 0, 0 }, MODEL_CREATE_MATERIALS_READY,
            nullptr);
        CModel * m = Object(composite);
        if (pending)
            m->m_flags2 |= MODEL_FLAG2_FADE_IN_PENDING;
        ModelSetGeometries(composite, 1, names, nullptr);
        EXPECT_EQ(pending ? 0u : MODEL_CREATE_MATERIALS_READY, m->m_flags & MODEL_CREATE_MATERIALS_READY) << pending;
        Close(composite);
    }
}

} // namespace
