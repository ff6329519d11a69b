// The operations on instances: links and their alpha, attachment points, extents and
// file information, effects, parameters, the impostor distance, the collision stream
// of a model file and the collision-layer queries.
#include <cmath>
#include "modeltest.h"
#include "engine/gr/grmatlocal.h"
#include "support/diskfile.h"

using namespace modeltest;

namespace {

// Fixture of the interface tests. A test changes instances through the public calls by handle and
// then looks into the CModel and CIGrModel behind them, because most results, such as flags, link
// lists and applied colours, are state that the calls do not return. The one helper added here
// reads a parent's link lists. The collision stream tests use no instance at all and work on file
// handles.
class InterfaceTest : public ModelTest {
protected:
    // Gives the children linked under a key in their stored order, so that a test can check the
    // order as well as the set. The pointers are borrowed: they take no reference and hold only
    // while a handle or a link keeps the child.
    static std::vector<CModel *> Linked (HModel parent, uint32_t key) {
        std::vector<CModel *> out;
        const CModel * m = Object(parent);
        for (uint32_t a = 0; a < m->m_attachCount; ++a) {
            // An entry without a list is passed over, so a key that is absent or has nothing
            // linked gives an empty vector.
            if (m->m_attach[a].key == key && m->m_attach[a].linked) {
                for (unsigned i = 0; i < m->m_attach[a].linked->Count(); ++i)
                    out.push_back((*m->m_attach[a].linked)[i]);
                // Several entries may carry the same key; the first one that has a list ends the
                // search.
                break;
            }
        }
        return out;
    }
};

const uint32_t KEY = 0xA;           // two attachment points of the complete file
const uint32_t SPHERE = 0x64B0B3FA; // one

TEST_F(InterfaceTest, LinksAndUnlinks) {
    HModel parent = Create("Full.mdl");
    HModel children[3] = { Create("Cube.mdl"), Create("Cube.mdl"), Create("Cube.mdl") };
    for (HModel child : children)
        ModelLink(parent, KEY, child, 0);
    // Links are counted, not keys: three children under one key make three.
    EXPECT_EQ(3u, Object(parent)->m_linkCount);
    // One reference is the handle's, the other the link's.
    EXPECT_EQ(2, Object(children[0])->RefCount()) << "the parent holds its child";
    {
        CLogLines log;
        ModelLink(parent, KEY, children[1], 0);
        // The whole captured log is compared, so a repeated link must give this line and no other.
        EXPECT_EQ(std::vector<std::wstring>{ L"2:ModelLink(): Trying to link model that is already linked" }, log.Take());
        EXPECT_EQ(3u, Object(parent)->m_linkCount);
    }
    {
        CLogLines log;
        HModel stray = Create("Cube.mdl");
        ModelLink(parent, 0xBEEF, stray, 0);
        EXPECT_TRUE(log.Saw(L"1:Model " + File("Full.mdl") + L" missing link location 0xbeef for model " + File("Cube.mdl")));
        // A refused link leaves no mark on the child.
        EXPECT_EQ(0u, Object(stray)->m_flags & MODEL_FLAG_LINKED);
        Close(stray);
    }
    // The last entry moves into the gap of the first.
    ModelUnlink(parent, KEY, children[0]);
    // The list [0, 1, 2] becomes [2, 1], so nothing may rely on link order across an unlink.
    EXPECT_EQ((std::vector<CModel *>{ Object(children[2]), Object(children[1]) }), Linked(parent, KEY));
    // The inheritance flags go with the link flag, otherwise a free model would still count as
    // following a parent.
    EXPECT_EQ(0u, Object(children[0])->m_flags & (MODEL_FLAG_LINKED | MODEL_FLAG_LINK_ALPHA | MODEL_FLAG_LINK_SEQUENCE));
    EXPECT_EQ(2u, Object(parent)->m_linkCount);
    ModelUnlink(parent, KEY, children[0]);                  // not linked: nothing
    ModelUnlink(parent, 0xB, children[1]);                  // another key: nothing
    EXPECT_EQ(2u, Object(parent)->m_linkCount);
    // A child whose handle is gone lives on in its parent's link until the parent goes.
    for (HModel child : children)
        Close(child);
    // The parent and the two children still linked. The first child was unlinked above, so closing
    // its handle released the last reference to it.
    EXPECT_EQ(3u, MdlLiveInstances());
    Close(parent);
}

// Two children of one parent, linked with opposite options, show which link options become
// instance flags and which ones hold inheritance back.
TEST_F(InterfaceTest, LinkPassesSequenceAndFlags) {
    HModel parent = Create("Full.mdl", MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FULL_DETAIL);
    HModel follower = Create("Cube.mdl");
    HModel own = Create("Cube.mdl");
    ModelLink(parent, KEY, follower, MODEL_LINK_ANIMATE_HIDDEN | MODEL_LINK_PLACE_ONLY);
    ModelLink(parent, KEY, own, MODEL_LINK_OWN_SEQUENCE | MODEL_LINK_OWN_ALPHA | MODEL_LINK_ONE_SHOT);
    // The box has no sequence 100: the follower starts its first, cut from its pose.
    EXPECT_EQ(Object(follower)->m_skel->d.sequences, Object(follower)->m_play.sequence);
    // The 2 belongs to the start that the link made; the child with a sequence of its own shows 0.
    EXPECT_EQ(2u, Object(follower)->m_play.flags);
    EXPECT_EQ(0u, Object(own)->m_play.flags);
    const uint32_t followerFlags = Object(follower)->m_flags, ownFlags = Object(own)->m_flags;
    // The link call does not mention full detail. It was given when the parent was created, and is
    // expected on the follower as well.
    EXPECT_EQ(MODEL_FLAG_LINK_ALPHA | MODEL_FLAG_LINK_SEQUENCE | MODEL_FLAG_LINK_ANIMATE_HIDDEN
              | MODEL_FLAG_LINK_PLACE_ONLY | MODEL_CREATE_FULL_DETAIL,
              followerFlags & (MODEL_FLAG_LINK_ALPHA | MODEL_FLAG_LINK_SEQUENCE | MODEL_FLAG_LINK_ANIMATE_HIDDEN
                               | MODEL_FLAG_LINK_PLACE_ONLY | MODEL_CREATE_FULL_DETAIL));
    // The mask also holds the two inheritance flags, so equality proves that they are absent.
    EXPECT_EQ(MODEL_FLAG_LINK_ONE_SHOT, ownFlags & (MODEL_FLAG_LINK_ONE_SHOT | MODEL_FLAG_LINK_ALPHA
                                                    | MODEL_FLAG_LINK_SEQUENCE));
    Close(follower);
    Close(own);
    Close(parent);
}

TEST_F(InterfaceTest, OneShotLinkRefusesAnUnloadedChild) {
    HModel parent = Create("Full.mdl");
    HModel child = Create("Missing.mdl");
    CLogLines log;
    ModelLink(parent, KEY, child, MODEL_LINK_ONE_SHOT);
    EXPECT_TRUE(log.Saw(L"2:Model " + File("Missing.mdl") + L": invalid model file cannot be linked"));
    EXPECT_EQ(0u, Object(parent)->m_linkCount);
    EXPECT_EQ(0u, Object(child)->m_flags & MODEL_FLAG_LINKED);
    // The refusal takes no reference, so closing the handle is enough to free the child.
    EXPECT_EQ(1, Object(child)->RefCount());
    Close(child);
    Close(parent);
}

// The chain parent, child, grandchild must carry an alpha down two levels, while a child with its
// own alpha and an unloaded one stay at 255.
TEST_F(InterfaceTest, AlphaIsInheritedDownTheLinks) {
    HModel parent = Create("Full.mdl");
    HModel child = Create("Full.mdl");
    HModel grandchild = Create("Cube.mdl");
    HModel own = Create("Cube.mdl");
    HModel unloaded = Create("Missing.mdl");
    // Set before linking, so that the first check shows the link itself handing over the alpha,
    // not a later change.
    ModelSetAlpha(parent, 200);
    ModelLink(parent, KEY, child, 0);
    EXPECT_EQ(200u, Object(child)->m_alpha) << "the parent's alpha at once";
    ModelLink(child, KEY, grandchild, 0);
    ModelLink(parent, KEY, own, MODEL_LINK_OWN_ALPHA);
    ModelLink(parent, SPHERE, unloaded, 0);
    // Cleared so that finding these flags below can only come from the alpha change.
    for (HModel model : { child, grandchild })
        Object(model)->m_flags &= ~(MODEL_FLAG_DIRTY | MODEL_FLAG_COLOR_PENDING);
    ModelSetAlpha(parent, 0x1280);                          // the low byte counts
    EXPECT_EQ(0x80u, Object(parent)->m_alpha);
    for (HModel model : { child, grandchild }) {
        EXPECT_EQ(0x80u, Object(model)->m_alpha);
        EXPECT_EQ(MODEL_FLAG_DIRTY | MODEL_FLAG_COLOR_PENDING,
                  Object(model)->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_COLOR_PENDING));
    }
    EXPECT_EQ(255u, Object(own)->m_alpha);
    EXPECT_EQ(255u, Object(unloaded)->m_alpha) << "an unloaded model keeps its alpha";
    // The same alpha again changes nothing anywhere.
    Object(parent)->m_flags &= ~MODEL_FLAG_DIRTY;
    // The child is cleared too: a call that went down the links in spite of an equal alpha would
    // mark it again.
    Object(child)->m_flags &= ~MODEL_FLAG_DIRTY;
    ModelSetAlpha(parent, 0x80);
    EXPECT_EQ(0u, Object(parent)->m_flags & MODEL_FLAG_DIRTY);
    EXPECT_EQ(0u, Object(child)->m_flags & MODEL_FLAG_DIRTY);
    ModelSetAlpha(unloaded, 3);
    EXPECT_EQ(255u, Object(unloaded)->m_alpha);
    // The applied alpha crosses opacity: the faded set goes on the meshes.
    MdlSetAlpha(Object(child), 100, 0);
    const CIGrModel * graphics = Graphics(child);
    // The faded set is indexed by the same material number as the opaque one, so a change of set
    // leaves the number in the mesh data as it is.
    const HGrMaterial faded = Object(child)->m_iFadedMtls->m_mtls[Object(child)->m_geom->d.meshes[0].material];
    EXPECT_EQ(IGrMaterialFromHandle(faded), graphics->m_submodel[0].material);
    // The applied alpha also reaches the grandchild within the call.
    EXPECT_EQ(100u, Object(grandchild)->m_appliedAlpha);
    for (HModel model : { grandchild, own, unloaded, child, parent })
        Close(model);
}

TEST_F(InterfaceTest, AttachPointsExtentsAndFileInformation) {
    HModel model = ModelCreate(File("Full.mdl").c_str(), { 1, 2, 3 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    TArray<MathVec3> points, directions;
    ModelGetAttachPoints(model, KEY, &points, &directions);
    ASSERT_EQ(2u, points.Count()) << "before the first pose: the model's place for each point";
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(1, points[i].x);
        EXPECT_EQ(3, points[i].z);
        EXPECT_EQ(1, directions[i].y);
    }
    // No bone of the file declares a point: posed, they still answer the model's place
    // rather than the infinity they start with.
    TArray<HGrModel> drawn;
    ModelAnimate(model, 0, &drawn, 0);
    // Without a pose the checks below would only repeat the unposed case.
    ASSERT_TRUE(Object(model)->m_flags & MODEL_FLAG_POSED);
    // Emptied so that the two points counted below come from the second call alone.
    points.SetCount(0);
    directions.SetCount(0);
    ModelGetAttachPoints(model, KEY, &points, &directions);
    ASSERT_EQ(2u, points.Count());
    for (unsigned i = 0; i < 2; ++i) {
        EXPECT_EQ(1, points[i].x);
        EXPECT_EQ(3, points[i].z);
        EXPECT_EQ(1, directions[i].y);
    }
    TArray<uint32_t> keys;
    ModelGetAttachKeys(model, &keys);
    EXPECT_EQ(3u, keys.Count());
    EXPECT_EQ(0x1234u, ModelGetAttachKey(model));
    float radius, top, bottom;
    ModelGetLayerExtent(model, 1, &radius, &top, &bottom);
    EXPECT_EQ(50, radius);
    EXPECT_EQ(100, top);
    EXPECT_EQ(-10, bottom);
    MathVec3 centre;
    EXPECT_TRUE(ModelGetLayerSphere(model, 2, &centre, &radius));
    EXPECT_EQ(20, radius);
    EXPECT_EQ(2, centre.y);
    // Layer 1 has an extent but no sphere. The result must be checked before the centre and radius
    // are used.
    EXPECT_FALSE(ModelGetLayerSphere(model, 1, &centre, &radius));
    wchar_t name[8];
    // The buffer of 8 takes 7 characters and the terminator: a longer name is cut, not refused.
    ModelGetFileName(model, ARRSIZE(name), name);
    EXPECT_EQ(File("Full.mdl").substr(0, 7), name);
    EXPECT_EQ(0x9000u, ModelGetFileFlags(model));
    EXPECT_EQ(0x70u, ModelGetSkeletonFlags(model));
    EXPECT_EQ(2, ModelGetFileScale(model));
    HModel cube = Create("Cube.mdl");
    EXPECT_EQ(1, ModelGetFileScale(cube)) << "a scale of 0 means 1";
    // Sound records by key, in their order.
    const struct { uint32_t key; std::vector<std::wstring> names; } sounds[] = {
        { 5, { L"step.mp3", L"hum.mp3" } }, { 9, { L"hum.mp3" } }, { 7, {} }, { 0, {} }, { 10, {} },
    };
    // Besides the two keys that have sounds, the cases ask for one below them, one between them
    // and one above them; these give an empty list.
    for (const auto & s : sounds) {
        TArray<const wchar_t *> names;
        ModelGetSoundFiles(model, s.key, &names);
        // The call hands out pointers, so the names are copied into strings to be compared by text
        // and not by address.
        std::vector<std::wstring> got;
        for (unsigned i = 0; i < names.Count(); ++i)
            got.push_back(names[i]);
        EXPECT_EQ(s.names, got) << "key " << s.key;
    }
    Close(cube);
    Close(model);
}

// The effect key packs one id per byte, the largest in the lowest byte. Adding 9, 8, 7, 6 and 5
// gives 0x06070809, as 5 is below the four kept.
TEST_F(InterfaceTest, EffectsKeepTheFourLargestIds) {
    HModel model = Create("Full.mdl");
    for (uint32_t id : { 9u, 8u, 7u, 6u, 5u })
        ModelAddEffect(model, id);
    EXPECT_EQ(0x06070809u, MdlEffectKey(Object(model)));
    ModelAddEffect(model, 10);
    // The 10 enters at the bottom and pushes out the smallest, 6.
    EXPECT_EQ(0x0708090Au, MdlEffectKey(Object(model)));
    const MtlSet * set = Object(model)->m_iOpaqueMtls;
    ModelRemoveEffect(model, 3);
    EXPECT_EQ(set, Object(model)->m_iOpaqueMtls) << "an absent id rebuilds nothing";
    ModelRemoveEffect(model, 9);
    // The 10 stays, 8 and 7 move down a byte and the top byte becomes 0: the ids dropped earlier,
    // 5 and 6, are not remembered and do not come back.
    EXPECT_EQ(0x0007080Au, MdlEffectKey(Object(model)));
    HModel unloaded = Create("Missing.mdl");
    ModelAddEffect(unloaded, 4);
    // An unloaded model takes no effects.
    EXPECT_EQ(0u, MdlEffectKey(Object(unloaded)));
    Close(unloaded);
    Close(model);
}

TEST_F(InterfaceTest, ParametersAndImpostorDistance) {
    HModel model = Create("Full.mdl", 0);
    const uint32_t red[4] = { 0x3F800000, 0, 0, 0x3F800000 };  // 1.0, 0, 0, 1.0
    ModelSetParam(model, 3, red);
    EXPECT_EQ(MODEL_FLAG_COLOR_PENDING, Object(model)->m_flags & MODEL_FLAG_COLOR_PENDING);
    ModelSetMaterialKind(model, 2);
    EXPECT_EQ(MODEL_FLAG_NO_FADED_SET, Object(model)->m_flags & MODEL_FLAG_NO_FADED_SET);
    ModelSetParam(model, 0, red);
    // Four floats, red first, become one packed colour with alpha in the top byte: 1, 0, 0, 1
    // gives 0xFFFF0000.
    EXPECT_EQ(0xFFFF0000u, Graphics(model)->m_submodel[0].color) << "the model colour on the meshes";
    // Submodels 0 and 1 are the two meshes, so 2 is the first cloud; it keeps the colour from the
    // build.
    EXPECT_EQ(0xFF66667Fu, Graphics(model)->m_submodel[2].color) << "not on the clouds";

    ModelSetImpostorDistance(model, -10);
    // The distance is stored squared with its sign kept: -10 becomes -(10 * 10).
    EXPECT_EQ(-100, Object(model)->m_impostorDistance);
    ModelSetImpostorDistance(model, 0);
    // Zero does not mean no distance, it brings back the skeleton's own 3000.
    EXPECT_EQ(3000.0f * 3000.0f, Object(model)->m_impostorDistance);
    ModelSetImpostorDistance(model, HUGE_VALF);
    EXPECT_EQ(0u, Object(model)->m_flags & MODEL_FLAG_IMPOSTOR);
    // Infinity switched the impostor off, but not for good: a finite distance switches it on
    // again.
    ModelSetImpostorDistance(model, 50);
    EXPECT_EQ(MODEL_FLAG_IMPOSTOR, Object(model)->m_flags & MODEL_FLAG_IMPOSTOR);
    // A model whose skeleton wants no impostor keeps its infinite distance.
    HModel cube = Create("Cube.mdl", 0);
    // The cube was created without the flag that refuses impostors, so the refusal here comes from
    // its skeleton.
    ModelSetImpostorDistance(cube, 10);
    EXPECT_TRUE(std::isinf(Object(cube)->m_impostorDistance));
    Close(cube);
    Close(model);
}

TEST_F(InterfaceTest, CollisionStreamFromDisk) {
    const struct { const char * file; unsigned volumes, planes; std::vector<uint32_t> flags, counts; } cases[] = {
        { "Full.col", 3, 3, { 12, 4, 8 }, { 1, 2, 0 } },
        { "BadKind.col", 1, 1, { 12 }, { 1 } },             // stops at a volume of kind 5
        { "CutPlane.col", 1, 1, { 12 }, { 1 } },            // and at one whose planes are cut
    };
    // The planes of all volumes lie in one array and the counts divide it: for the full file 1 + 2
    // + 0 = 3. A damaged volume ends the reading, but those before it are kept.
    for (const auto & c : cases) {
        HFile file = ModelOpenCollision(File(c.file).c_str(), nullptr);
        ASSERT_TRUE(file) << c.file;
        // Started at 1, a value no case expects, so an output left unwritten would show.
        uint32_t skeleton = 1, geometry = 1;
        TArray<ModelCollisionRecord> records;
        TArray<ModelCollisionCylinder> cylinders;
        ModelReadCollisionInfo(file, &skeleton, &geometry, &records, &cylinders);
        // The same for all three files: damage among the volumes does not touch the flags, records
        // or cylinders.
        EXPECT_EQ(0x70u, skeleton) << c.file;
        EXPECT_EQ(0x1000u, geometry) << c.file;
        ASSERT_EQ(2u, records.Count()) << c.file;
        EXPECT_EQ(16, records[1].bytes[0]);
        ASSERT_EQ(2u, cylinders.Count()) << c.file;
        EXPECT_EQ(2u, cylinders[1].layer);
        EXPECT_EQ(10, cylinders[1].radius);
        TArray<uint32_t> flags, counts;
        TArray<MathPlane> planes;
        // Read through the same handle after the info; the archive test below reads the planes
        // without it, so neither call needs the other first.
        ModelReadCollisionPlanes(file, &flags, &counts, &planes);
        EXPECT_EQ(c.flags, std::vector<uint32_t>(flags.Ptr(), flags.Ptr() + flags.Count())) << c.file;
        EXPECT_EQ(c.counts, std::vector<uint32_t>(counts.Ptr(), counts.Ptr() + counts.Count())) << c.file;
        EXPECT_EQ(c.planes, planes.Count()) << c.file;
        FileClose(file);
    }
    // A model file is not a collision stream of its own: nothing is read from it.
    HFile model = ModelOpenCollision(File("Cube.mdl").c_str(), nullptr);
    TArray<ModelCollisionCylinder> cylinders;
    uint32_t skeleton = 5;
    // Null stands for an output that the caller does not want.
    ModelReadCollisionInfo(model, &skeleton, nullptr, nullptr, &cylinders);
    EXPECT_EQ(0u, skeleton) << "cleared without the chunk";
    EXPECT_EQ(0u, cylinders.Count());
    FileClose(model);
    CLogLines log;
    unsigned error = 0;
    EXPECT_EQ(nullptr, ModelOpenCollision(File("Missing.col").c_str(), &error));
    EXPECT_EQ(FILE_ERROR_NOT_FOUND, error);
    EXPECT_TRUE(log.Saw(L"2:Model: collision data for model file '" + File("Missing.col") + L"' could not be opened (2)"));
}

TEST_F(InterfaceTest, CollisionStreamOfAnArchiveFile) {
    const std::wstring path = diskfile::TempPath(L"mdc");
    HArchive archive = FileOpenArchive(path.c_str(), FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    // The stream is opened below with a null archive and the model by an id path, so both depend
    // on this default.
    SetDefaultArchive(archive);
    const std::vector<uint8_t> bytes = modelfiles::Read(L"Full.col");
    HFile write = FileOpenStream(nullptr, 0x600, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr);
    FileWrite(write, bytes.data(), (unsigned)bytes.size());
    // The writes must be finished before the stream is closed and read back.
    FileWaitWrites(write);
    FileClose(write);
    wchar_t idPath[FILE_ID_MAX_PATH];
    FileIdToPath(0x600, idPath);
    HFile file = ModelOpenCollision(idPath, nullptr);
    ASSERT_TRUE(file);
    TArray<uint32_t> flags, counts;
    TArray<MathPlane> planes;
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    EXPECT_EQ(3u, flags.Count());
    FileClose(file);
    CLogLines log;
    // Nothing was written under this id. It shows in the log as the six-digit number that its path
    // stands for.
    FileIdToPath(0x601, idPath);
    EXPECT_EQ(nullptr, ModelOpenCollision(idPath, nullptr));
    EXPECT_TRUE(log.Saw(L"2:Model: collision data for model file '0x000601' could not be opened (2)"));
    // Taken back before the archive closes, so that no later lookup goes to a closed archive.
    SetDefaultArchive(nullptr);
    FileCloseArchive(archive);
    // Windows can refuse to delete a file that is still open, so the deletion waits for the close.
    diskfile::WaitClosed(path.c_str());
    DeleteFileW(path.c_str());
}

TEST_F(InterfaceTest, CollisionLayers) {
    // Layer 1: a ground square at height 0, 200 wide; layer 2: a step at -40, 40 wide.
    HModel model = ModelCreate(File("Full.mdl").c_str(), { 0, 0, 5 }, MODEL_CREATE_NO_IMPOSTOR, nullptr);
    float height = 0;
    // The point lies below the surface, at 0 against 5, and the next one far above its own: the
    // height is found from either side.
    ASSERT_TRUE(ModelGetLayerHeight(model, { 30, -10, 0 }, 1, 0, &height));
    EXPECT_NEAR(5, height, 0.001) << "under the model's placement";
    ASSERT_TRUE(ModelGetLayerHeight(model, { 5, 5, 100 }, 2, 0, &height));
    // The step's -40 raised by the placement's 5.
    EXPECT_NEAR(-35, height, 0.001);
    EXPECT_FALSE(ModelGetLayerHeight(model, { 50, 50, 0 }, 2, 0, &height)) << "beside the step";
    EXPECT_FALSE(ModelGetLayerHeight(model, { 0, 0, 0 }, 3, 0, &height)) << "two layers only";
    // Layers are numbered from 1, so 0 is refused like a number past the last.
    EXPECT_FALSE(ModelGetLayerHeight(model, { 0, 0, 0 }, 0, 0, &height));

    // Layers in their order, the first hit wins.
    float distance = 1000;
    unsigned layer = 9;
    // Going up from -100, the ray would meet the step after 65, yet layer 1 is tried first and
    // wins with 105, from -100 to 5. The distance is the reach on entry and the hit on return.
    EXPECT_TRUE(ModelIntersectLayers(model, { 5, 5, -100 }, { 5, 5, 100 }, 0, &distance, &layer));
    EXPECT_EQ(1u, layer);
    EXPECT_NEAR(105, distance, 0.001);
    // Shorter than the way to either layer, so the ray misses and the layer is reset to 0.
    distance = 50;
    EXPECT_FALSE(ModelIntersectLayers(model, { 5, 5, -100 }, { 5, 5, 100 }, 0, &distance, &layer));
    EXPECT_EQ(0u, layer);

    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0;
    EXPECT_TRUE(ModelCollectLayerTriangles(model, { 30, -10, 0 }, 1, 0, &geoset, &checksum));
    ASSERT_TRUE(geoset);
    EXPECT_NE(0u, checksum);
    const HGrGeoset first = geoset;
    // True means that the triangles changed, not that some were found. The same triangle gives the
    // same checksum, so the caller's geoset is kept and the result is false.
    EXPECT_FALSE(ModelCollectLayerTriangles(model, { 30, -10, 0 }, 1, 0, &geoset, &checksum));
    EXPECT_EQ(first, geoset);
    EXPECT_TRUE(ModelCollectLayerTriangles(model, { -30, 10, 0 }, 1, 0, &geoset, &checksum)) << "the other triangle";
    // Outside the square the set changes from one triangle to none, which is a change too: the
    // geoset becomes null and the checksum 0, leaving the test nothing to release.
    EXPECT_TRUE(ModelCollectLayerTriangles(model, { 500, 500, 0 }, 1, 0, &geoset, &checksum));
    EXPECT_EQ(nullptr, geoset);
    EXPECT_EQ(0u, checksum);
    Close(model);
}

} // namespace
